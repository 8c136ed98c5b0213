// The particle library's start-up and shutdown. The table keeps the library's own order of
// class names; a class joins it where its name falls in that order.
#include "engine/particle/NiParticleLibrary.h"
#include "engine/main/NiOptimize.h"
#include "engine/main/NiStream.h"
#include "engine/particle/NiMeshParticleSystem.h"
#include "engine/particle/NiPSysColliders.h"
#include "engine/particle/NiPSysColorModifier.h"
#include "engine/particle/NiPSysControllers.h"
#include "engine/particle/NiPSysEmitter.h"
#include "engine/particle/NiPSysEmitterCtlr.h"
#include "engine/particle/NiPSysFieldModifiers.h"
#include "engine/particle/NiPSysForceModifiers.h"
#include "engine/particle/NiPSysLifeModifiers.h"
#include "engine/particle/NiPSysMeshEmitter.h"
#include "engine/particle/NiPSysModifierCtlr.h"
#include "engine/particle/NiParticleSystem.h"

namespace
{
// Makes the particle classes creatable by name from a scene stream and protects the scene objects
// that modifiers refer to. One table of names and factories feeds the registration, its removal
// and the name queries, so a class is added in one place. The start-up also gives the optimiser a
// callback that walks a system's modifiers and marks the objects they point to. This flag pairs
// start-up with shutdown: it starts false, and each of the two functions returns at once when its
// work is already done.
bool s_bInitialized;

// One row of the table. The name is the key for both registering and unregistering the factory,
// and as a string literal it stays valid for the whole run.
struct NiParticleLoader
{
    const char *m_pcName;
    NiStream::CreateFunction m_pfnCreate;
};

// Do not sort this table: the order is not plainly alphabetical. NiPSysAirFieldModifier stands
// before NiPSysAgeDeathModifier, and NiPSysGravityModifier before NiPSysGravityFieldModifier.
// NiParticleLibraryGetClassName shows the order to callers by index. Abstract classes such as
// NiPSysModifierFloatCtlr have no row, since they cannot be constructed.
const NiParticleLoader s_akLoaders[] = {
    {"NiMeshParticleSystem", &NiMeshParticleSystem::CreateObject},
    {"NiMeshPSysData", &NiMeshPSysData::CreateObject},
    {"NiParticleSystem", &NiParticleSystem::CreateObject},
    {"NiPSysAirFieldAirFrictionCtlr", &NiPSysAirFieldAirFrictionCtlr::CreateObject},
    {"NiPSysAirFieldInheritVelocityCtlr", &NiPSysAirFieldInheritVelocityCtlr::CreateObject},
    {"NiPSysAirFieldModifier", &NiPSysAirFieldModifier::CreateObject},
    {"NiPSysAirFieldSpreadCtlr", &NiPSysAirFieldSpreadCtlr::CreateObject},
    {"NiPSysAgeDeathModifier", &NiPSysAgeDeathModifier::CreateObject},
    {"NiPSysBombModifier", &NiPSysBombModifier::CreateObject},
    {"NiPSysBoundUpdateModifier", &NiPSysBoundUpdateModifier::CreateObject},
    {"NiPSysBoxEmitter", &NiPSysBoxEmitter::CreateObject},
    {"NiPSysColliderManager", &NiPSysColliderManager::CreateObject},
    {"NiPSysColorModifier", &NiPSysColorModifier::CreateObject},
    {"NiPSysCylinderEmitter", &NiPSysCylinderEmitter::CreateObject},
    {"NiPSysData", &NiPSysData::CreateObject},
    {"NiPSysDragFieldModifier", &NiPSysDragFieldModifier::CreateObject},
    {"NiPSysDragModifier", &NiPSysDragModifier::CreateObject},
    {"NiPSysEmitterCtlr", &NiPSysEmitterCtlr::CreateObject},
    {"NiPSysEmitterCtlrData", &NiPSysEmitterCtlrData::CreateObject},
    {"NiPSysEmitterDeclinationCtlr", &NiPSysEmitterDeclinationCtlr::CreateObject},
    {"NiPSysEmitterInitialRadiusCtlr", &NiPSysEmitterInitialRadiusCtlr::CreateObject},
    {"NiPSysEmitterLifeSpanCtlr", &NiPSysEmitterLifeSpanCtlr::CreateObject},
    {"NiPSysEmitterPlanarAngleCtlr", &NiPSysEmitterPlanarAngleCtlr::CreateObject},
    {"NiPSysEmitterSpeedCtlr", &NiPSysEmitterSpeedCtlr::CreateObject},
    {"NiPSysFieldAttenuationCtlr", &NiPSysFieldAttenuationCtlr::CreateObject},
    {"NiPSysFieldMagnitudeCtlr", &NiPSysFieldMagnitudeCtlr::CreateObject},
    {"NiPSysFieldMaxDistanceCtlr", &NiPSysFieldMaxDistanceCtlr::CreateObject},
    {"NiPSysGravityModifier", &NiPSysGravityModifier::CreateObject},
    {"NiPSysGravityFieldModifier", &NiPSysGravityFieldModifier::CreateObject},
    {"NiPSysGravityStrengthCtlr", &NiPSysGravityStrengthCtlr::CreateObject},
    {"NiPSysGrowFadeModifier", &NiPSysGrowFadeModifier::CreateObject},
    {"NiPSysMeshEmitter", &NiPSysMeshEmitter::CreateObject},
    {"NiPSysMeshUpdateModifier", &NiPSysMeshUpdateModifier::CreateObject},
    {"NiPSysModifierActiveCtlr", &NiPSysModifierActiveCtlr::CreateObject},
    {"NiPSysPlanarCollider", &NiPSysPlanarCollider::CreateObject},
    {"NiPSysPositionModifier", &NiPSysPositionModifier::CreateObject},
    {"NiPSysRadialFieldModifier", &NiPSysRadialFieldModifier::CreateObject},
    {"NiPSysResetOnLoopCtlr", &NiPSysResetOnLoopCtlr::CreateObject},
    {"NiPSysRotationModifier", &NiPSysRotationModifier::CreateObject},
    {"NiPSysSpawnModifier", &NiPSysSpawnModifier::CreateObject},
    {"NiPSysSphereEmitter", &NiPSysSphereEmitter::CreateObject},
    {"NiPSysSphericalCollider", &NiPSysSphericalCollider::CreateObject},
    {"NiPSysTurbulenceFieldModifier", &NiPSysTurbulenceFieldModifier::CreateObject},
    {"NiPSysUpdateCtlr", &NiPSysUpdateCtlr::CreateObject},
    {"NiPSysVortexFieldModifier", &NiPSysVortexFieldModifier::CreateObject},
};
// The scene objects a system's modifiers name by pointer only: the optimiser must keep them.
void fn_vKeepModifierObjects(NiAVObject *_pkObject, NiOptimize::KeepSet &_rkKeep)
{
    // The cast gives null for an object that is not a particle system. The loop condition tests
    // pkSystem before it asks for the count, so such an object passes through with nothing kept.
    NiParticleSystem *pkSystem = NiDynamicCast<NiParticleSystem>(_pkObject);
    // Drops null here, so the branches below can pass on whatever a modifier returns, including an
    // object that was never set.
    auto fnKeep = [&_rkKeep](const NiAVObject *_pkKept) {
        if (_pkKept)
            _rkKeep.SetAt(_pkKept, true);
    };
    for (ui32x ui = 0; pkSystem && ui < pkSystem->GetModifierCount(); ui++)
    {
        NiPSysModifier *pkModifier = pkSystem->GetModifierAt(ui);
        // At most one branch runs for a modifier, and a modifier that matches none adds nothing. A
        // new modifier class that points to a scene object needs a branch here, placed before that
        // of any base class already tested, or the optimiser will not learn of the object.
        if (NiPSysBombModifier *pkBomb = NiDynamicCast<NiPSysBombModifier>(pkModifier))
            fnKeep(pkBomb->GetBombObj());
        else if (NiPSysColliderManager *pkManager = NiDynamicCast<NiPSysColliderManager>(pkModifier))
        {
            // A loaded chain never loops; one built in code is bounded by the walk's count.
            ui32x uiSteps = 0;
            // Colliders hang in a chain under their manager and are not in the system's modifier
            // list, so they need a walk of their own. A chain of three ends at null after three
            // steps, while a ring of two is visited 65536 times in all and then left.
            for (NiPSysCollider *pk = pkManager->GetColliders(); pk && uiSteps < 65536; pk = pk->GetNext(), uiSteps++)
            {
                if (NiPSysPlanarCollider *pkPlane = NiDynamicCast<NiPSysPlanarCollider>(pk))
                    fnKeep(pkPlane->GetColliderObj());
                else if (NiPSysSphericalCollider *pkSphere = NiDynamicCast<NiPSysSphericalCollider>(pk))
                    fnKeep(pkSphere->GetColliderObj());
            }
        }
        else if (NiPSysGravityModifier *pkGravity = NiDynamicCast<NiPSysGravityModifier>(pkModifier))
            fnKeep(pkGravity->GetGravityObj());
        else if (NiPSysMeshEmitter *pkMesh = NiDynamicCast<NiPSysMeshEmitter>(pkModifier))
        {
            // A mesh emitter can refer to several objects, one per slot, so each slot is asked in
            // turn. A slot that returns null is dropped by fnKeep.
            for (ui32x uiMesh = 0; uiMesh < pkMesh->GetGeometryEmitterSlotCount(); uiMesh++)
                fnKeep(pkMesh->GetGeometryEmitter(uiMesh));
        }
        else if (NiPSysVolumeEmitter *pkVolume = NiDynamicCast<NiPSysVolumeEmitter>(pkModifier))
            fnKeep(pkVolume->GetEmitterObj());
        else if (NiPSysFieldModifier *pkField = NiDynamicCast<NiPSysFieldModifier>(pkModifier))
            fnKeep(pkField->GetFieldObj());
    }
}
} // namespace

// Registers the rows in table order, then the optimiser callback. The guard keeps a repeated call
// from registering either of them twice. The flag is a plain bool without locking, so start-up and
// shutdown must not run at the same time on different threads.
void NiParticleLibraryInit()
{
    if (s_bInitialized)
        return;
    s_bInitialized = true;
    for (const NiParticleLoader &rkLoader : s_akLoaders)
        NiStream::RegisterLoader(rkLoader.m_pcName, rkLoader.m_pfnCreate);
    NiOptimize::AddKeepCollector(&fn_vKeepModifierObjects);
}

// Undoes the start-up by name, row by row. Clearing the flag allows a later NiParticleLibraryInit
// to register everything again, and a call without a start-up before it changes nothing.
void NiParticleLibraryShutdown()
{
    if (!s_bInitialized)
        return;
    s_bInitialized = false;
    for (const NiParticleLoader &rkLoader : s_akLoaders)
        NiStream::UnregisterLoader(rkLoader.m_pcName);
    // Must be given the same function as AddKeepCollector, since the address is all that
    // identifies the callback.
    NiOptimize::RemoveKeepCollector(&fn_vKeepModifierObjects);
}

bool NiParticleLibraryIsInitialized()
{
    return s_bInitialized;
}

// Counts the table's rows and does not look at the flag, so the answer is the same before the
// start-up and after the shutdown, when the classes are not registered.
ui32x NiParticleLibraryGetClassCount()
{
    return ui32x(std::size(s_akLoaders));
}

// Valid indices run from 0 to the class count minus one, and others give null. The index is
// unsigned, so a -1 passed by mistake becomes a huge number and gives null too.
const char *NiParticleLibraryGetClassName(ui32x _uiIndex)
{
    return _uiIndex < std::size(s_akLoaders) ? s_akLoaders[_uiIndex].m_pcName : nullptr;
}
