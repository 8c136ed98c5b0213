// NiRenderedCubeMap: creation through the renderer's cube render-target data, and the face drawn.
#include "engine/main/NiRenderedCubeMap.h"
#include "engine/main/NiRenderer.h"

// Create builds a square cube texture and hands it to the renderer for its target data, and
// SetCurrentCubeFace then chooses the face drawn.
NiImplementRTTI(NiRenderedCubeMap, NiRenderedTexture);

NiRenderedCubeMap::NiRenderedCubeMap(ui32x _uiEdge) : NiRenderedTexture(_uiEdge, _uiEdge) {}

NiRenderedCubeMap *NiRenderedCubeMap::Create(ui32x _uiEdge, NiRenderer *_pkRenderer, const FormatPrefs &_rkPrefs)
{
    if (!_pkRenderer || !NiPixelData::IsPowerOfTwo(_uiEdge))
        return nullptr;
    NiRenderedCubeMap *pkCube = new NiRenderedCubeMap(_uiEdge);
    // Set before the renderer call, so the preferences are already on the cube when its data is
    // created.
    pkCube->m_kFormatPrefs = _rkPrefs;
    if (!_pkRenderer->CreateRenderedCubeMapRendererData(pkCube))
    {
        delete pkCube;
        return nullptr;
    }
    return pkCube;
}

bool NiRenderedCubeMap::SetCurrentCubeFace(ui32x _uiFace)
{
    // Checked before the cast, so 6 is refused and m_eFace stays a real face.
    if (_uiFace >= FACE_NUM)
        return false;
    m_eFace = FaceID(_uiFace);
    return true;
}
