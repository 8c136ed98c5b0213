// What the game adds around the engine's renderer: the mouse cursor drawn by the graphics card
// or by the engine, an image converter that makes DXT textures through DirectDraw, the stream
// loaders of the framework's shader-constant-map extra data, and the renderer's signals.
#pragma once
#include "basic/Signal.h"
#include "basic/RegSignal.h"
#include "engine/main/NiCursor.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "gfshader/GFContext.h"
#include "platform/Types.h"

class NiDX9Renderer;
class NiNode;
struct IDirectDraw7;

class GFCursor
{
public:
    virtual ~GFCursor() = default;
    virtual bool Create(NiDX9Renderer *_pkRenderer, const char *_pcImageFile, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiHotSpotX,
                        ui32x _uiHotSpotY) = 0;
    virtual void Show(bool _bShow) = 0;
    virtual void Draw() = 0;
    virtual void SetPosition(f32x _fX, f32x _fY) = 0;
};

class GFHardwareCursor : public GFCursor
{
public:
    // Each failed step raises its assertion and stops creation.
    bool Create(NiDX9Renderer *_pkRenderer, const char *_pcImageFile, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiHotSpotX,
                ui32x _uiHotSpotY) override;
    void Show(bool _bShow) override;
    void Draw() override {}
    void SetPosition(f32x, f32x) override {}

private:
    NiDX9Renderer *m_pkRenderer = nullptr;
};

class GFSoftwareCursor : public GFCursor
{
public:
    bool Create(NiDX9Renderer *_pkRenderer, const char *_pcImageFile, ui32x _uiWidth, ui32x _uiHeight, ui32x _uiHotSpotX,
                ui32x _uiHotSpotY) override;
    void Show(bool _bShow) override;
    void Draw() override;
    void SetPosition(f32x _fX, f32x _fY) override;
    NiCursor *GetCursor() const { return m_spCursor; }

private:
    NiCursorPtr m_spCursor;
};

// The cursor on the window's signals: "MouseMove" moves it, "ShowMouse" shows it and
// "PostRenderTick" draws it. The cursor stays the caller's.
class GFCursorLink
{
public:
    explicit GFCursorLink(GFCursor *_poCursor);
    ~GFCursorLink();

private:
    i32x MouseMove(f32x _fX, f32x _fY);
    i32x ShowMouse(i32x _iShow);
    i32x PostRenderTick(f32x _fTime);

    GFCursor *m_poCursor;
    RegSlot(MouseMove) m_oSlotMouseMove;
    RegSlot(ShowMouse) m_oSlotShowMouse;
    RegSlot(PostRenderTick) m_oSlotPostRenderTick;
};

// The hardware variant when the configuration asks for it, else the software one.
GFCursor *GFRenderer_fn_poNewCursor(const GFContext &_rkContext);

class GFImageConverter : public NiStandardPictureConverter
{
public:
    // Null when "DDRAW.DLL", its export or a DirectDraw 7 object at the normal cooperative
    // level is not available; the engine's converter then stays.
    static GFImageConverter *Create();
    ~GFImageConverter() override;

    // 32 bits, blue in bits 0-7, green 8-15, red 16-23, alpha 24-31.
    static const NiPixelLayout &IntermediateFormat() { return ARGB8888; }

    bool CanConvertPixels(const NiPixelLayout &_rkSource, const NiPixelLayout &_rkDest) const override;
    NiPixelDataPtr ConvertPixels(NiPixelData *_pkSource, const NiPixelLayout &_rkDestFormat, NiPixelData *_pkOptDest, bool _bMipmap) override;
    bool ConvertLevels(NiPixelData *_pkDest, const NiPixelData *_pkSource, i32x _iLevel) override;
    bool ClosestPixelLayout(ui32x _uiKind, const NiTextureFormatPrefs &_rkPrefs, const NiPixelLayout &_rkSource,
                            NiPixelLayout &_rkResult) const override;

    // Levels 0 to the destination's last (or the one level _iLevel) compressed from a source
    // in the intermediate format; false on any mismatch or DirectDraw failure.
    bool CompressLevels(NiPixelData *_pkDest, const NiPixelData *_pkSource, i32x _iLevel);

private:
    GFImageConverter(IDirectDraw7 *_pkDirectDraw, HMODULE _hModule) : m_pkDirectDraw(_pkDirectDraw), m_hModule(_hModule) {}
    bool CompressLevel(NiPixelData *_pkDest, const NiPixelData *_pkSource, ui32x _uiLevel, ui32x _uiFourCC);

    IDirectDraw7 *m_pkDirectDraw;
    HMODULE m_hModule;
};

// "NiMapSCMExtraData" (the framework's map) and "NiSCMExtraData" (read as plain extra data).
void GFRegisterExtraDataLoaders();
// The debug display's "DrawLine3D" becomes the line signal of GFD3D::DrawFrustum, and its
// texture grid and "DrawCircleZ" the ones the framework passes fire.
void GFRenderer_fn_vConnectDebugLines();

// Signals of the renderer module. A scene dictionary fills the reference with the scene of
// the file and answers non-zero on success.
typedef Signal<GFContext *> GFGetRenderingContextSignal;
typedef Signal<i32x> GFCreateCursorSignal;
typedef Signal<i32x, NiPointer<NiNode> *, const char *> GFSceneDicoSignal;
typedef Signal<i32x> GFClearDicosSignal;
GFGetRenderingContextSignal *GFSignal_GetRenderingContext();
GFCreateCursorSignal *GFSignal_CreateCursor();
GFSceneDicoSignal *GFSignal_GetSceneFromDico();
GFSceneDicoSignal *GFSignal_GetSceneFromDico2();
GFSceneDicoSignal *GFSignal_GetSceneFromDico3();
GFClearDicosSignal *GFSignal_ClearDicos();
