// GFShaderScene: prepares a scene for the framework's bump-mapping shaders by loading the normal
// renormalisation cube map and handing it to the geometries whose shader needs it.
#pragma once
#include "engine/main/NiSourceCubeMap.h"

class NiAVObject;

class GFShaderScene
{
public:
    // The step run at each object of a prepared scene; false stops nothing (the walk continues).
    typedef bool (*ObjectStep)(NiAVObject *_pkObject);

    // Faces in the order +X, -X, +Y, -Y, +Z, -Z. The walk visits each object before its
    // children, and a node's children from the last to the first.
    static void Prepare(NiAVObject *_pkScene, const char *const _apcFaces[NiSourceCubeMap::FACE_COUNT]);

    // The pass manager's renormalisation step plugs in here; null restores the built-in one.
    static void SetRenormalizationStep(ObjectStep _pfnStep);
    // Built-in: a geometry whose shader is named exactly "HLSL_Dot3BumpMap" or
    // "Route_Intersection" gets the cube map in shader-map slot 2 with map id 1.
    static bool AssignRenormalizationMap(NiAVObject *_pkObject);

    static NiSourceCubeMap *GetCubeMapRenormalization() { return m_spCubeMapRenormalization; }
    static void ReleaseCubeMapRenormalization() { m_spCubeMapRenormalization = nullptr; }

    // The faces the race client prepares its scenes with.
    static const char *const ms_apcNormalCubeMapFaces[NiSourceCubeMap::FACE_COUNT];

    static constexpr ui32x RENORMALIZATION_SLOT = 2;
    static constexpr ui32x RENORMALIZATION_MAP_ID = 1;

private:
    static void Walk(NiAVObject *_pkObject);

    static NiSourceCubeMapPtr m_spCubeMapRenormalization;
};
