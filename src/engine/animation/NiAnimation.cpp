// The animation library's start-up and shutdown: key tables first, then the class names.
#include "engine/animation/NiAnimation.h"
#include "engine/animation/NiAnimationKey.h"
#include "engine/animation/NiBlendAccumTransformInterpolator.h"
#include "engine/animation/NiBlendInterpolator.h"
#include "engine/animation/NiBoneLODController.h"
#include "engine/animation/NiBoolData.h"
#include "engine/animation/NiControllerManager.h"
#include "engine/animation/NiInterpController.h"
#include "engine/animation/NiKFMActorManager.h"
#include "engine/animation/NiKeyData.h"
#include "engine/animation/NiKeyframeManager.h"
#include "engine/animation/NiLookAt.h"
#include "engine/animation/NiMorph.h"
#include "engine/animation/NiPalettes.h"
#include "engine/animation/NiPath.h"
#include "engine/animation/NiPropertyControllers.h"
#include "engine/animation/NiSequence.h"
#include "engine/animation/NiSimpleControllers.h"
#include "engine/animation/NiTextKeyExtraData.h"
#include "engine/animation/NiTransformController.h"
#include "engine/animation/NiUVController.h"
#include "engine/animation/NiValueInterpolators.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiOptimize.h"
#include "engine/main/NiStream.h"

namespace
{
// Connects the animation classes to the scene stream and the optimiser, and disconnects them again
// at shutdown. The init fills the key function tables, walks s_akLoaders to register a creator
// under each class name, then installs a post-process function and two optimiser callbacks. The
// shutdown walks the same table to remove the names and takes the callbacks out. The flag below
// guards both directions, so repeated calls in either direction do nothing. The two callbacks work
// on an object's controller list: one protects look-at targets, the other renumbers texture sets.
bool s_bInitialized;

// Pairs a class name with the function that creates the object. The name is the key for
// registering and for unregistering, and two names may share one creator, as "NiVisData" and
// "NiBoolData" do.
struct NiAnimationLoader
{
    const char *m_pcName;
    NiStream::CreateFunction m_pfnCreate;
};

// In the library's registration order; "NiVisData", "NiKeyframeController" and
// "NiKeyframeData" are the old names of boolean data and of the transform classes.
const NiAnimationLoader s_akLoaders[] = {
    {"NiAlphaController", &NiAlphaController::CreateObject},
    {"NiBlendAccumTransformInterpolator", &NiBlendAccumTransformInterpolator::CreateObject},
    {"NiBlendBoolInterpolator", &NiBlendBoolInterpolator::CreateObject},
    {"NiBlendColorInterpolator", &NiBlendColorInterpolator::CreateObject},
    {"NiBlendFloatInterpolator", &NiBlendFloatInterpolator::CreateObject},
    {"NiBlendPoint3Interpolator", &NiBlendPoint3Interpolator::CreateObject},
    {"NiBlendQuaternionInterpolator", &NiBlendQuaternionInterpolator::CreateObject},
    {"NiBlendTransformInterpolator", &NiBlendTransformInterpolator::CreateObject},
    {"NiBoneLODController", &NiBoneLODController::CreateObject},
    {"NiBoolData", &NiBoolData::CreateObject},
    {"NiBoolInterpolator", &NiBoolInterpolator::CreateObject},
    {"NiBoolTimelineInterpolator", &NiBoolTimelineInterpolator::CreateObject},
    {"NiColorData", &NiColorData::CreateObject},
    {"NiColorExtraDataController", &NiColorExtraDataController::CreateObject},
    {"NiColorInterpolator", &NiColorInterpolator::CreateObject},
    {"NiControllerManager", &NiControllerManager::CreateObject},
    {"NiControllerSequence", &NiControllerSequence::CreateObject},
    {"NiFlipController", &NiFlipController::CreateObject},
    {"NiFloatData", &NiFloatData::CreateObject},
    {"NiFloatExtraDataController", &NiFloatExtraDataController::CreateObject},
    {"NiFloatInterpolator", &NiFloatInterpolator::CreateObject},
    {"NiFloatsExtraDataController", &NiFloatsExtraDataController::CreateObject},
    {"NiGeomMorpherController", &NiGeomMorpherController::CreateObject},
    {"NiKeyframeController", &NiTransformController::CreateObject},
    {"NiKeyframeData", &NiTransformData::CreateObject},
    {"NiKeyframeManager", &NiKeyframeManager::CreateObject},
    {"NiLightColorController", &NiLightColorController::CreateObject},
    {"NiLookAtController", &NiLookAtController::CreateObject},
    {"NiLookAtInterpolator", &NiLookAtInterpolator::CreateObject},
    {"NiMaterialColorController", &NiMaterialColorController::CreateObject},
    {"NiMorphData", &NiMorphData::CreateObject},
    {"NiMultiTargetTransformController", &NiMultiTargetTransformController::CreateObject},
    {"NiPathController", &NiPathController::CreateObject},
    {"NiPathInterpolator", &NiPathInterpolator::CreateObject},
    {"NiPoint3Interpolator", &NiPoint3Interpolator::CreateObject},
    {"NiPosData", &NiPosData::CreateObject},
    {"NiQuaternionInterpolator", &NiQuaternionInterpolator::CreateObject},
    {"NiRollController", &NiRollController::CreateObject},
    {"NiRotData", &NiRotData::CreateObject},
    {"NiSequence", &NiSequence::CreateObject},
    {"NiSequenceStreamHelper", &NiSequenceStreamHelper::CreateObject},
    {"NiStringPalette", &NiStringPalette::CreateObject},
    {"NiTextKeyExtraData", &NiTextKeyExtraData::CreateObject},
    {"NiTextureTransformController", &NiTextureTransformController::CreateObject},
    {"NiTransformController", &NiTransformController::CreateObject},
    {"NiTransformData", &NiTransformData::CreateObject},
    {"NiTransformInterpolator", &NiTransformInterpolator::CreateObject},
    {"NiUVController", &NiUVController::CreateObject},
    {"NiUVData", &NiUVData::CreateObject},
    {"NiVisController", &NiVisController::CreateObject},
    {"NiVisData", &NiBoolData::CreateObject},
    // The managers' object palette lives with them; the scene library does not know it.
    {"NiDefaultAVObjectPalette", &NiDefaultAVObjectPalette::CreateObject},
};
// The optimiser must not remove what a look-at aims at: it is named by pointer only.
void fn_vKeepLookAtTargets(NiAVObject *_pkObject, NiOptimize::KeepSet &_rkKeep)
{
    // Walks the whole controller list, because an object can carry several look-ats and each
    // target has to be kept.
    for (NiTimeController *pkController = _pkObject->GetControllerHead(); pkController;
         pkController = pkController->GetNext())
    {
        // A look-at comes in two forms: a controller of its own, or an interpolator inside a
        // transform controller. The second form is tested below when this cast fails.
        if (NiLookAtController *pkLookAt = NiDynamicCast<NiLookAtController>(pkController))
        {
            // A look-at without a target adds nothing, so no null pointer enters the keep set.
            if (pkLookAt->GetLookAt())
                _rkKeep.SetAt(pkLookAt->GetLookAt(), true);
        }
        else if (NiTransformController *pkTransform = NiDynamicCast<NiTransformController>(pkController))
        {
            // Looks at the interpolator with index 0 of the transform controller. An interpolator
            // of another type fails the cast and the controller is passed over.
            NiLookAtInterpolator *pkInterp = NiDynamicCast<NiLookAtInterpolator>(pkTransform->GetInterpolator(0));
            if (pkInterp && pkInterp->GetLookAt())
                _rkKeep.SetAt(pkInterp->GetLookAt(), true);
        }
    }
}

// UV controllers follow their coordinate set when the optimiser renumbers the sets.
void fn_vRemapUVControllers(NiGeometry *_pkGeometry, const ui32x *_puiRemap, ui32x _uiOldCount)
{
    // Several UV controllers may sit on one geometry, so the walk goes on after a match.
    for (NiTimeController *pkController = _pkGeometry->GetControllerHead(); pkController;
         pkController = pkController->GetNext())
    {
        NiUVController *pkUV = NiDynamicCast<NiUVController>(pkController);
        // The remap table is indexed by the old set number, so a number at or past the old count
        // is left as it is. With an old count of 2 and a remap of {1, 0}, set 0 becomes 1 and set
        // 5 stays 5.
        if (pkUV && pkUV->GetTextureSet() < _uiOldCount)
            pkUV->SetTextureSet(ui16x(_puiRemap[pkUV->GetTextureSet()]));
    }
}
} // namespace

void NiAnimationLibraryInit()
{
    // A second start-up would register the names and the callbacks again.
    if (s_bInitialized)
        return;
    s_bInitialized = true;
    // No key may be loaded before the tables are filled.
    NiKeyFunctionTables::RegisterAll();
    // The shutdown walks the same table, so one new row in s_akLoaders covers both registration
    // and removal.
    for (const NiAnimationLoader &rkLoader : s_akLoaders)
        NiStream::RegisterLoader(rkLoader.m_pcName, rkLoader.m_pfnCreate);
    // The shutdown removes this function and the keep collector by their addresses, so both places
    // must name the same functions.
    NiStream::RegisterPostProcessFunction(&NiConvertOldAnimation);
    NiOptimize::AddKeepCollector(&fn_vKeepLookAtTargets);
    // This is a single slot that is set, not a list that is added to; the shutdown empties it by
    // setting null.
    NiOptimize::SetUVSetRemapper(&fn_vRemapUVControllers);
}

void NiAnimationLibraryShutdown()
{
    // Without a preceding init there is nothing to take out. Clearing the flag next lets a later
    // init register everything again.
    if (!s_bInitialized)
        return;
    s_bInitialized = false;
    // The key function tables are not emptied here. Their own registration flags stay set too, so
    // a later init finds them still filled.
    for (const NiAnimationLoader &rkLoader : s_akLoaders)
        NiStream::UnregisterLoader(rkLoader.m_pcName);
    NiStream::UnregisterPostProcessFunction(&NiConvertOldAnimation);
    NiOptimize::RemoveKeepCollector(&fn_vKeepLookAtTargets);
    NiOptimize::SetUVSetRemapper(nullptr);
    // The event pool is released here although the init has no matching step that creates it.
    NiKFMActorManager::FreeEventPool();
}

bool NiAnimationLibraryIsInitialized()
{
    return s_bInitialized;
}
