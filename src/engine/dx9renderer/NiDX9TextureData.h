// Texture renderer data of the Direct3D 9 renderer: the Direct3D texture behind an engine
// texture with its format, size and levels. Source textures upload their pixel data (or load a
// ".bmp", ".tga" or ".dds" file directly through D3DX) into a managed texture and show a
// fallback image when their image cannot be used; rendered textures own a render-target texture
// and its render target, rendered cube maps a render-target cube texture and a target per face. The texture manager gives shaders the Direct3D texture of an engine
// texture, creating and updating its data on the way.
#pragma once
#include "engine/dx9renderer/NiDX9PixelFormat.h"
#include "engine/dx9renderer/NiDX9RenderTargetData.h"
#include "engine/main/NiBltSource.h"
#include "engine/main/NiPalette.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiTexture.h"

class NiDX9Renderer;
class NiDX9RenderedTextureData;
class NiDX9SourceTextureData;
class NiRenderedCubeMap;
class NiRenderedTexture;
class NiSourceCubeMap;
class NiSourceTexture;

// Texture renderer data that owns a render target (rendered textures and cube maps): what
// SetRenderTarget binds.
class NiDX9RenderTargetOwner
{
public:
    virtual ~NiDX9RenderTargetOwner() = default;
    virtual NiDX9RenderTargetData *GetRenderTarget() const = 0;
};

class NiDX9TextureData : public NiTexture::RendererData
{
public:
    // The render-state cache forgets the Direct3D texture before it is released.
    ~NiDX9TextureData() override;

    virtual bool HasD3DTexture() const { return m_pkD3DTexture != nullptr; }
    const NiDX9PixelFormat *GetPixelFormat() const { return &m_kFormat; }
    ui32x GetLevels() const { return m_uiLevels; }
    IDirect3DBaseTexture9 *GetD3DTexture() const { return m_pkD3DTexture; }
    virtual NiDX9RenderedTextureData *GetAsRendered() { return nullptr; }
    virtual NiDX9SourceTextureData *GetAsSource() { return nullptr; }

    // Levels, and from level 0 the size and format record; P8 and A8P8 textures are refused.
    // The data keeps the texture (and its reference) on success.
    bool InitializeFromD3DTexture(IDirect3DBaseTexture9 *_pkTexture, ui32x *_puiSize = nullptr);

    // Copies one image level into a surface: whole rows up to the shorter height, quarter
    // block rows for DXT formats, never beyond the level's bytes.
    static bool CopyLevel(const NiPixelData *_pkImage, ui32x _uiLevel, IDirect3DSurface9 *_pkSurface, const char *_pcWho);

protected:
    NiDX9TextureData(NiTexture *_pkTexture, NiDX9Renderer *_pkRenderer) : NiTexture::RendererData(_pkTexture, 0, 0), m_pkRenderer(_pkRenderer) {}

    NiDX9Renderer *m_pkRenderer;
    NiDX9PixelFormat m_kFormat;
    ui32x m_uiLevels = 0;
    IDirect3DBaseTexture9 *m_pkD3DTexture = nullptr;
};

class NiDX9SourceTextureData : public NiDX9TextureData
{
public:
    // Never fails for a bad image: the data then shows a fallback image. Null only without a
    // texture or renderer.
    static NiDX9SourceTextureData *Create(NiSourceTexture *_pkTexture, NiDX9Renderer *_pkRenderer);
    // Re-uploads the pixel data when its revision or palette changed.
    virtual void Update();
    // Direct load of ".bmp", ".tga" and ".dds" files through D3DX.
    bool LoadTextureFile(const char *_pcFileName, const NiTextureFormatPrefs &_rkPrefs);

    NiDX9SourceTextureData *GetAsSource() override { return this; }
    bool GetFallback() const { return m_bFallback; }
    bool GetMipmapped() const { return m_bMipmapped; }
    ui32x GetSize() const { return m_uiSize; }
    ui32x GetSkippedLevels() const { return m_uiSkippedLevels; }
    ui32x GetRevision() const { return m_uiRevision; }

protected:
    NiDX9SourceTextureData(NiTexture *_pkTexture, NiDX9Renderer *_pkRenderer) : NiDX9TextureData(_pkTexture, _pkRenderer) {}
    void CreateSurf(const NiPixelData *_pkImage);
    void CopyDataToSurface(const NiPixelData *_pkImage);

    bool m_bFallback = false;
    bool m_bMipmapped = false;
    ui32x m_uiSize = 0;
    NiPalettePtr m_spPalette;
    ui32x m_uiPaletteRevision = 0;
    ui32x m_uiSkippedLevels = 0;
    ui32x m_uiRevision = 0;
};

// The six faces of a source cube map in one managed cube texture. A face that cannot be used
// makes every face show a fallback image.
class NiDX9SourceCubeMapData : public NiDX9SourceTextureData
{
public:
    // Null when the device takes no cube-map format or the cube texture cannot be made.
    static NiDX9SourceCubeMapData *Create(NiSourceCubeMap *_pkCube, NiDX9Renderer *_pkRenderer);
    // Re-uploads the faces whose pixel data changed.
    void Update() override;

private:
    NiDX9SourceCubeMapData(NiTexture *_pkTexture, NiDX9Renderer *_pkRenderer) : NiDX9SourceTextureData(_pkTexture, _pkRenderer) {}
    void CopyFace(ui32x _uiFace, const NiPixelData *_pkImage);

    ui32x m_auiFaceRevisions[6] = {};
};

class NiDX9RenderedTextureData : public NiDX9TextureData, public NiDX9RenderTargetOwner
{
public:
    // Null when no render-target format fits the preferences or the texture or its target
    // cannot be made.
    static NiDX9RenderedTextureData *Create(NiRenderedTexture *_pkTexture, NiDX9Renderer *_pkRenderer);
    // The back buffer becomes current again when this target was.
    ~NiDX9RenderedTextureData() override;

    NiDX9RenderedTextureData *GetAsRendered() override { return this; }
    NiDX9RenderTargetData *GetRenderTarget() const override { return m_pkTarget; }

    // The kinds tried, in order, for the preferences.
    static const ui32x *GetKindOrder(const NiTextureFormatPrefs &_rkPrefs, ui32x &_ruiCount);
    // The first format of a render-target table that the preferences accept, or null.
    static const NiDX9PixelFormat *FindTargetFormat(NiDX9Renderer *_pkRenderer, ui32x _uiUsage, const NiTextureFormatPrefs &_rkPrefs,
                                                    ui32x &_ruiKind);

protected:
    NiDX9RenderedTextureData(NiTexture *_pkTexture, NiDX9Renderer *_pkRenderer) : NiDX9TextureData(_pkTexture, _pkRenderer) {}
    NiDX9TextureRenderTarget *m_pkTarget = nullptr;
};

// A cube texture the device draws into: one target per face, the six sharing one depth
// surface. The target bound for the cube map is the face its owner has selected.
class NiDX9RenderedCubeMapData : public NiDX9RenderedTextureData
{
public:
    // Null when no cube render-target format fits the preferences or the cube or a face
    // target cannot be made.
    static NiDX9RenderedCubeMapData *Create(NiRenderedCubeMap *_pkCube, NiDX9Renderer *_pkRenderer);
    // The back buffer becomes current again when a face of this cube was.
    ~NiDX9RenderedCubeMapData() override;

    NiDX9RenderTargetData *GetRenderTarget() const override;
    NiDX9TextureRenderTarget *GetFaceTarget(ui32x _uiFace) const { return _uiFace < 6 ? m_apkFaces[_uiFace] : nullptr; }

private:
    NiDX9RenderedCubeMapData(NiTexture *_pkTexture, NiDX9Renderer *_pkRenderer) : NiDX9RenderedTextureData(_pkTexture, _pkRenderer) {}
    NiDX9TextureRenderTarget *m_apkFaces[6] = {};
};

// An engine texture around a Direct3D texture made outside the engine.
class NiDX9Direct3DTexture : public NiTexture
{
    NiDeclareRTTI;

public:
    // Preferences: pixel layout 6, mipmap mode 2, alpha format 3; listed like every texture.
    static NiDX9Direct3DTexture *Create(NiDX9Renderer *_pkRenderer);
    ui32x GetWidth() const override { return m_uiWidth; }
    ui32x GetHeight() const override { return m_uiHeight; }
    void SetSize(ui32x _uiWidth, ui32x _uiHeight)
    {
        m_uiWidth = _uiWidth;
        m_uiHeight = _uiHeight;
    }

private:
    NiDX9Direct3DTexture() = default;
    ui32x m_uiWidth = 0;
    ui32x m_uiHeight = 0;
};

class NiDX9Direct3DTextureData : public NiDX9TextureData
{
public:
    // Takes a reference on the texture; null for a palettized or unreadable one.
    static NiDX9Direct3DTextureData *Create(NiDX9Direct3DTexture *_pkTexture, NiDX9Renderer *_pkRenderer, IDirect3DBaseTexture9 *_pkD3DTexture);

private:
    NiDX9Direct3DTextureData(NiTexture *_pkTexture, NiDX9Renderer *_pkRenderer) : NiDX9TextureData(_pkTexture, _pkRenderer) {}
};

// A blt source's image in a system-memory surface of the back buffer's format, ready to be
// copied into a render target.
class NiDX9BltSourceData : public NiBltSource::RendererData
{
public:
    // Null without an image, when it cannot be converted or the surface cannot be made.
    static NiDX9BltSourceData *Create(NiBltSource *_pkSource, NiDX9Renderer *_pkRenderer);
    ~NiDX9BltSourceData() override;
    IDirect3DSurface9 *GetSurface() const { return m_pkSurface; }

private:
    NiDX9BltSourceData(ui32x _uiWidth, ui32x _uiHeight) : NiBltSource::RendererData(_uiWidth, _uiHeight) {}
    IDirect3DSurface9 *m_pkSurface = nullptr;
};

class NiDX9TextureManager
{
public:
    NiDX9TextureManager(NiDX9Renderer *_pkRenderer, IDirect3DDevice9 *_pkDevice);
    ~NiDX9TextureManager();

    IDirect3DBaseTexture9 *PrepareTextureForRendering(NiTexture *_pkTexture, bool &_rbChanged, bool &_rbMipmapped);
    bool PrecacheTexture(NiTexture *_pkTexture);
    // NiDX9PixelFormat::TEX_KIND_NONE when the texture has no usable data.
    ui32x GetFormatKind(NiTexture *_pkTexture);

private:
    // Source data for a texture without data (under the renderer's lock); null for other kinds.
    NiDX9TextureData *GetOrCreateData(NiTexture *_pkTexture, bool &_rbCreated);

    NiDX9Renderer *m_pkRenderer;
    IDirect3DDevice9 *m_pkDevice;
};
