// Shader-scene preparation: the renormalisation cube map and the walk that hands it out.
#include "gameframework/GFShaderScene.h"
#include "basic/Log.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiTexturingProperty.h"
#include <cstring>

// Loads one cube map into a static reference and walks a scene graph, running a replaceable step
// on each object. Prepare sets the map before the walk because the built-in step reads it to fill
// the texturing properties. The reference lasts until the next Prepare or an explicit release.
NiSourceCubeMapPtr GFShaderScene::m_spCubeMapRenormalization;

const char *const GFShaderScene::ms_apcNormalCubeMapFaces[NiSourceCubeMap::FACE_COUNT] = {
    "ZV_Textures/FX/NormalCubemapPositiveX.tga", "ZV_Textures/FX/NormalCubemapNegativeX.tga",
    "ZV_Textures/FX/NormalCubemapPositiveY.tga", "ZV_Textures/FX/NormalCubemapNegativeY.tga",
    "ZV_Textures/FX/NormalCubemapPositiveZ.tga", "ZV_Textures/FX/NormalCubemapNegativeZ.tga",
};

namespace
{
// Walk calls this without a test, so it must not be null; SetRenormalizationStep turns null into
// the built-in step.
GFShaderScene::ObjectStep s_pfnStep = &GFShaderScene::AssignRenormalizationMap;
}

void GFShaderScene::SetRenormalizationStep(ObjectStep _pfnStep)
{
    s_pfnStep = _pfnStep ? _pfnStep : &GFShaderScene::AssignRenormalizationMap;
}

bool GFShaderScene::AssignRenormalizationMap(NiAVObject *_pkObject)
{
    NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject);
    NiShader *pkShader = pkGeometry ? pkGeometry->GetShader() : nullptr;
    const char *szName = pkShader ? pkShader->GetName() : nullptr;
    if (!szName || (std::strcmp(szName, "HLSL_Dot3BumpMap") != 0 && std::strcmp(szName, "Route_Intersection") != 0))
        return true;
    // A geometry with a matching shader but no texturing property is left as it is.
    auto *pkTexturing = static_cast<NiTexturingProperty *>(pkGeometry->GetProperty(NiProperty::TEXTURING));
    if (!pkTexturing)
        return true;
    // An occupied slot has its map changed in place, so preparing a scene again updates the entry
    // instead of adding another.
    if (NiTexturingProperty::ShaderTextureMap *pkMap = pkTexturing->FindShaderMap(RENORMALIZATION_SLOT))
    {
        pkMap->SetTexture(m_spCubeMapRenormalization);
        pkMap->SetID(RENORMALIZATION_MAP_ID);
    }
    else
    {
        pkTexturing->AssignShaderMap(RENORMALIZATION_SLOT, new NiTexturingProperty::ShaderTextureMap(
                                                               m_spCubeMapRenormalization, 0, RENORMALIZATION_MAP_ID));
    }
    return true;
}

void GFShaderScene::Prepare(NiAVObject *_pkScene, const char *const _apcFaces[NiSourceCubeMap::FACE_COUNT])
{
    m_spCubeMapRenormalization = NiSourceCubeMap::Create(_apcFaces, NiRenderer::GetRenderer());
    // A failed load is logged and the walk still runs, so the built-in step then assigns a null
    // texture.
    if (!m_spCubeMapRenormalization)
    {
        Log::m_fn_poSetLocation(__LINE__, "gameframework/GFShaderScene");
        Log::m_fn_poPrintLine("\n m_spCubeMapRenormalization: Not found");
    }
    Walk(_pkScene);
}

void GFShaderScene::Walk(NiAVObject *_pkObject)
{
    // Also covers empty child slots, which the loop below passes on unchecked.
    if (!_pkObject)
        return;
    s_pfnStep(_pkObject);
    if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
    {
        for (ui32x ui = pkNode->GetSlotCount(); ui-- > 0;)
            Walk(pkNode->GetAt(ui));
    }
}
