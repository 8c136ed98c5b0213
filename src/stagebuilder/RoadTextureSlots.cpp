// The intersection transparency pass and the road texture pass.
#include "stagebuilder/RoadTextureSlots.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/BlocPreProcess.h"
#include "stagebuilder/StageConstant.h"
#include <cstring>
#include <string>

namespace
{
// Walks a built subtree and fills or replaces shader maps on the geometry it recognises, by shader
// name for intersections and by material-name prefix for roads. The transparency pass only fills
// empty slots, while the marking pass only replaces a map that is already there. Both touch slot
// 3, so their order matters for geometry that matches both.
NiTexturingProperty *fn_pkTexturing(NiGeometry *_pkGeometry)
{
    return static_cast<NiTexturingProperty *>(_pkGeometry->GetProperty(NiProperty::TEXTURING));
}

void fn_vPutTransparency(NiTexturingProperty *_pkTexturing, ui32x _uiSlot)
{
    // An occupied slot is left alone, so a second pass over the same geometry adds nothing.
    if (_pkTexturing->FindShaderMap(_uiSlot))
        return;
    auto *pkMap = new NiTexturingProperty::ShaderTextureMap(
        BlocManager::s_fn_GetPaletteTexture("Blocs/Roads/transparence.dds"), _uiSlot, 0);
    pkMap->SetClampMode(NiTexturingProperty::WRAP_S_WRAP_T);
    pkMap->SetFilterMode(NiTexturingProperty::FILTER_BILERP);
    _pkTexturing->AssignShaderMap(_uiSlot, pkMap);
}
} // namespace

void fn_vSetIntersectionTransparency(NiAVObject *_pkObject)
{
    fn_vWalkNodes(_pkObject, [](NiAVObject *_pkVisited) -> i32x {
        NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkVisited);
        // The shader and its name are tested for null first because strcmp needs a valid string.
        if (!pkGeometry || !pkGeometry->GetShader() || !pkGeometry->GetShader()->GetName() ||
            std::strcmp(pkGeometry->GetShader()->GetName(), "Route_Intersection") != 0)
            return 1;
        NiTexturingProperty *pkTexturing = fn_pkTexturing(pkGeometry);
        if (!pkTexturing)
            return 1;
        fn_vPutTransparency(pkTexturing, RoadTexture_C_uiTransparencySlotB);
        fn_vPutTransparency(pkTexturing, RoadTexture_C_uiTransparencySlotA);
        return 1;
    });
}

void fn_vSetRoadTextureOnNode(i32x _iPrefix, const char *_szTexture, NiAVObject *_pkObject)
{
    // Must come before the prefix lookup, which the index would otherwise leave; an empty name
    // would ask for "Blocs/Roads/.dds".
    if (!_szTexture || !_szTexture[0] || _iPrefix < 0 || _iPrefix >= CStageConstant_ERoadPrefix_Count)
        return;
    const char *szPrefix = CStageConstant::m_a5_szRoadTypePrefix[_iPrefix];
    const std::string oFile = std::string("Blocs/Roads/") + _szTexture + ".dds";
    fn_vWalkNodes(_pkObject, [&](NiAVObject *_pkVisited) -> i32x {
        NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkVisited);
        if (!pkGeometry)
            return 1;
        NiTexturingProperty *pkTexturing = fn_pkTexturing(pkGeometry);
        NiProperty *pkMaterial = pkGeometry->GetProperty(NiProperty::MATERIAL);
        if (!pkTexturing || !pkMaterial || !pkMaterial->GetName() ||
            std::strncmp(pkMaterial->GetName(), szPrefix, std::strlen(szPrefix)) != 0)
            return 1;
        NiTexturingProperty::ShaderTextureMap *pkOld = pkTexturing->FindShaderMap(RoadTexture_C_uiMarkingSlot);
        // Geometry without a map in this slot gets none, and one whose texture is not a
        // NiSourceTexture keeps it.
        if (!pkOld || !NiIsKindOf<NiSourceTexture>(pkOld->GetTexture()))
            return 1;
        // The new map takes over the old one's texture index, clamp and filter modes, so only the
        // image changes. They are read before AssignShaderMap puts the new map in the old one's
        // slot.
        auto *pkMap = new NiTexturingProperty::ShaderTextureMap(BlocManager::s_fn_GetPaletteTexture(oFile.c_str()),
                                                                pkOld->GetTextureIndex(), 0);
        pkMap->SetClampMode(pkOld->GetClampMode());
        pkMap->SetFilterMode(pkOld->GetFilterMode());
        pkTexturing->AssignShaderMap(RoadTexture_C_uiMarkingSlot, pkMap);
        return 1;
    });
}
