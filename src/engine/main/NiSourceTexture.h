// NiSourceTexture: a texture made from an image file or from pixel data in memory. Loading
// one from a scene file finds the image through the stream's search path and shares it
// through the stream's texture palette, so scenes that name one file get one texture.
#pragma once
#include "engine/main/NiTexture.h"

class NiSourceTexture : public NiTexture
{
    NiDeclareRTTI;

public:
    NiSourceTexture();
    ~NiSourceTexture() override;

    static NiObject *CreateObject();

    // A new texture for the file (its platform name made from it). Null, and no texture left
    // in the global list, when the current renderer refuses to build its data.
    static NiSourceTexture *Create(const char *_pcFileName, const FormatPrefs &_rkPrefs = FormatPrefs(), bool _bLoadDirectly = false);
    // The same from pixel data.
    static NiSourceTexture *Create(NiPixelData *_pkPixelData, const FormatPrefs &_rkPrefs = FormatPrefs());

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    // Builds the renderer data inside the stream lock.
    void PostLinkObject(NiStream &_rkStream) override;

    // The renderer data's size, else the pixel data's top level, else 0.
    ui32x GetWidth() const override;
    ui32x GetHeight() const override;

    // With a file name and no pixel data yet: the current image converter reads the
    // platform file into pixel data.
    virtual void LoadFromFile();
    virtual void ReleasePixelData();
    // False when the current renderer refuses; true without a renderer.
    virtual bool BuildRendererData();

    const char *GetFilename() const { return m_pcFileName; }
    const char *GetPlatformFilename() const { return m_pcPlatformFileName; }
    NiPixelData *GetPixelData() const { return m_spPixelData; }
    bool GetStatic() const { return m_bStatic != 0; }
    void SetStatic(bool _bStatic) { m_bStatic = _bStatic ? 1 : 0; }
    bool GetLoadDirectly() const { return m_bLoadDirectly != 0; }
    void SetLoadDirectly(bool _bLoadDirectly) { m_bLoadDirectly = _bLoadDirectly ? 1 : 0; }

protected:
    // Under the list lock, because palettes compare the file names of listed textures.
    void SetFileName(const char *_pcFileName);
    void SetPlatformFileName(const char *_pcPlatformFileName);
    // Looks the loaded texture up in the stream's palette (a hit stands in for this one in
    // the stream) or registers it there.
    void ShareThroughPalette(NiStream &_rkStream, bool _bExternal);

    char *m_pcFileName;
    char *m_pcPlatformFileName;
    NiPixelDataPtr m_spPixelData;
    ui8x m_bStatic;
    ui8x m_bLoadDirectly;
    // While loading: a pixel-data link was read; the palette's texture took this one's place.
    bool m_bLinkPending;
    bool m_bReplaced;
};

typedef NiPointer<NiSourceTexture> NiSourceTexturePtr;
