// NiRenderedCubeMap: a cube texture the renderer draws into, one face at a time: the face
// selected here is the one a render target set from this texture draws into.
#pragma once
#include "engine/main/NiRenderedTexture.h"

class NiRenderedCubeMap : public NiRenderedTexture
{
    NiDeclareRTTI;

public:
    // Faces in the order of the device's cube faces.
    enum FaceID : ui32x
    {
        FACE_POS_X = 0,
        FACE_NEG_X = 1,
        FACE_POS_Y = 2,
        FACE_NEG_Y = 3,
        FACE_POS_Z = 4,
        FACE_NEG_Z = 5,
        FACE_NUM = 6,
    };

    // Null unless the edge is a non-zero power of two and a renderer is given, or when the
    // renderer refuses the cube's render-target data (the cube map is then destroyed).
    static NiRenderedCubeMap *Create(ui32x _uiEdge, NiRenderer *_pkRenderer, const FormatPrefs &_rkPrefs = FormatPrefs());

    ui32x GetSize() const { return m_uiWidth; }
    FaceID GetCurrentCubeFace() const { return m_eFace; }
    // False, and the face kept, for a face outside 0..5.
    bool SetCurrentCubeFace(ui32x _uiFace);

protected:
    explicit NiRenderedCubeMap(ui32x _uiEdge);

    FaceID m_eFace = FACE_POS_X;
};

typedef NiPointer<NiRenderedCubeMap> NiRenderedCubeMapPtr;
