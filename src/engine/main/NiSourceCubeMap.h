// NiSourceCubeMap: a source texture of six face images. The inherited file name, platform
// file name and pixel data always mirror the current face.
#pragma once
#include "engine/main/NiSourceTexture.h"

class NiRenderer;

class NiSourceCubeMap : public NiSourceTexture
{
    NiDeclareRTTI;

public:
    static constexpr ui32x FACE_COUNT = 6;

    NiSourceCubeMap();
    ~NiSourceCubeMap() override;

    static NiObject *CreateObject();

    // Face names copied and converted to platform names, face 0 current. With a renderer,
    // null (the cube map destroyed) when it refuses the cube-map data.
    static NiSourceCubeMap *Create(const char *const _apcFileNames[FACE_COUNT], NiRenderer *_pkRenderer,
                                   const FormatPrefs &_rkPrefs = FormatPrefs());

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;

    // Reads the current face's platform file into that face's pixel data.
    void LoadFromFile() override;
    // The current face's pixel data and the inherited one.
    void ReleasePixelData() override;
    bool BuildRendererData() override;

    // Makes face i current (ignored beyond the six faces).
    void SelectFace(ui32x _uiFace);
    ui32x GetCurrentFace() const { return m_uiCurrentFace; }
    const char *GetFaceFilename(ui32x _uiFace) const { return _uiFace < FACE_COUNT ? m_apcFaceNames[_uiFace] : nullptr; }
    const char *GetFacePlatformFilename(ui32x _uiFace) const
    {
        return _uiFace < FACE_COUNT ? m_apcFacePlatformNames[_uiFace] : nullptr;
    }
    NiPixelData *GetFacePixelData(ui32x _uiFace) const { return _uiFace < FACE_COUNT ? m_aspFacePixels[_uiFace] : nullptr; }
    // The current face's pixel data is mirrored at once.
    void SetFacePixelData(ui32x _uiFace, NiPixelData *_pkPixelData);

private:
    void SetFaceName(ui32x _uiFace, const char *_pcFileName);
    // The inherited names and pixel data become copies of the current face's.
    void MirrorCurrentFace();

    ui32x m_uiCurrentFace;
    char *m_apcFaceNames[FACE_COUNT];
    char *m_apcFacePlatformNames[FACE_COUNT];
    NiPixelDataPtr m_aspFacePixels[FACE_COUNT];
};

typedef NiPointer<NiSourceCubeMap> NiSourceCubeMapPtr;
