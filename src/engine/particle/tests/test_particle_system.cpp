// The particle system: modifier order and names, resolving added particles, resets, world
// space, clones and the library's registration.
#include "../../main/tests/TestNif.h"
#include "PSysTest.h"
#include "engine/particle/NiMeshParticleSystem.h"
#include "engine/particle/NiPSysColliders.h"
#include "engine/particle/NiPSysColorModifier.h"
#include "engine/particle/NiPSysEmitterCtlr.h"
#include "engine/particle/NiPSysLifeModifiers.h"
#include "engine/particle/NiPSysMeshEmitter.h"
#include "engine/main/NiCloningProcess.h"
#include <cfloat>

TEST_F(PSysTest, ModifiersRunByOrderThenByAddingAndTheMapTakesTheLastOfAName)
{
    // Declared before the system so that it is destroyed after it: the modifiers write into this
    // log through a pointer.
    std::vector<std::string> kLog;
    NiParticleSystemPtr spSystem = NewSystem(4);
    LogModifier *pkA = new LogModifier("a", 500, &kLog);
    LogModifier *pkB = new LogModifier("b", 500, &kLog);
    LogModifier *pkC = new LogModifier("c", 100, &kLog);
    LogModifier *pkD = new LogModifier("d", 7000, &kLog);
    // As a signed number this order would be negative and would run before all the others, so it
    // tells the two comparisons apart.
    LogModifier *pkSame1 = new LogModifier("same", 0x80000000u, &kLog);
    LogModifier *pkSame2 = new LogModifier("same", 0x80000000u, &kLog);
    for (NiPSysModifier *pk : std::vector<NiPSysModifier *>{pkA, pkB, pkC, pkD, pkSame1, pkSame2})
        spSystem->AddModifier(pk);
    EXPECT_EQ(pkA->GetSystemPointer(), spSystem);
    spSystem->UpdateSystem(0.0f);
    // The order is compared unsigned: 0x80000000 runs after 7000.
    EXPECT_EQ(kLog, (std::vector<std::string>{"c:update", "a:update", "b:update", "d:update", "same:update", "same:update"}));
    // Both modifiers of this name stay in the list and are updated, as the log and the count of 6
    // show. The name lookup, however, knows just the one added last.
    EXPECT_EQ(spSystem->GetModifierByName("same"), pkSame2);
    EXPECT_EQ(spSystem->GetModifierByName("missing"), nullptr);
    EXPECT_EQ(spSystem->GetModifierCount(), 6u);
}

TEST_F(PSysTest, InactiveAndNamelessModifiers)
{
    std::vector<std::string> kLog;
    NiParticleSystemPtr spSystem = NewSystem(4);
    LogModifier *pkOff = new LogModifier("off", 1, &kLog);
    pkOff->SetActive(false);
    // A modifier without a name appears in the log as "?".
    LogModifier *pkNameless = new LogModifier(nullptr, 2, &kLog);
    spSystem->AddModifier(pkOff);
    spSystem->AddModifier(pkNameless);
    // The first update is no step back in time, so there is no reset in the log, and the inactive
    // modifier leaves no entry.
    spSystem->UpdateSystem(1.0f);
    EXPECT_EQ(kLog, (std::vector<std::string>{"?:update"}));
    // Inactive modifiers are still reset and still prepare new particles.
    kLog.clear();
    // 0.5 lies before the last time of 1, so the system resets before it updates. The resets of
    // both modifiers come first in the log, then the update of the active one.
    spSystem->UpdateSystem(0.5f);
    spSystem->InitializeNewParticle(3);
    EXPECT_EQ(kLog, (std::vector<std::string>{"off:reset", "?:reset", "?:update", "off:init", "?:init"}));
    // A null name finds nothing and removes nothing, although a modifier without a name is in the
    // list.
    EXPECT_EQ(spSystem->GetModifierByName(nullptr), nullptr);
    EXPECT_FALSE(spSystem->RemoveModifierByName(nullptr));
}

TEST_F(PSysTest, RemovingAModifierByNameTakesItOutOfListAndMap)
{
    std::vector<std::string> kLog;
    NiParticleSystemPtr spSystem = NewSystem(4);
    // Held by a smart pointer so that the modifier outlives its removal and its cleared system
    // pointer can still be read.
    NiPointer<LogModifier> spKeep = new LogModifier("gone", 1, &kLog);
    spSystem->AddModifier(spKeep);
    spSystem->AddModifier(new LogModifier("kept", 2, &kLog));
    EXPECT_TRUE(spSystem->RemoveModifierByName("gone"));
    // The second removal fails because the first took the name out of the map as well.
    EXPECT_FALSE(spSystem->RemoveModifierByName("gone"));
    EXPECT_EQ(spSystem->GetModifierByName("gone"), nullptr);
    EXPECT_EQ(spKeep->GetSystemPointer(), nullptr);
    spSystem->UpdateSystem(0.0f);
    EXPECT_EQ(kLog, (std::vector<std::string>{"kept:update"}));
}

TEST_F(PSysTest, AddedParticlesResolveWithoutHoles)
{
    struct Case
    {
        // Of the 5 live and 2 added particles, the removals take live ones, so the result is 5 -
        // removals + 2. With 3 removals 2 live ones remain, and the added ones in slots 5 and 6
        // have to move down to slots 2 and 3.
        ui16x m_usRemovals;
        ui16x m_usLive;
    };
    // Capacity 10, 5 live, 2 added in slots 5 and 6, then removals of live particles.
    for (const Case &rkCase : {Case{0, 7}, Case{1, 6}, Case{3, 4}, Case{5, 2}})
    {
        SCOPED_TRACE(rkCase.m_usRemovals);
        NiParticleSystemPtr spOwner = NewSystem(10);
        NiPSysData *spData = spOwner->GetPSysData();
        MakeLive(spData, 5);
        // The age is set to the slot number as a tag, which should equal the particle's x
        // position. The two added particles get 100 and 200 in both places, so a move that takes
        // only one of the arrays shows up as a mismatch.
        for (ui16x us = 0; us < 5; us++)
            spData->GetParticleInfo()[us].m_fAge = f32x(us);
        EXPECT_EQ(AddAt(spData, NiPoint3(100, 0, 0)), 5);
        EXPECT_EQ(AddAt(spData, NiPoint3(200, 0, 0)), 6);
        spData->GetParticleInfo()[5].m_fAge = 100;
        spData->GetParticleInfo()[6].m_fAge = 200;
        // Added particles do not count as live until they are resolved.
        EXPECT_EQ(spData->GetActiveVertexCount(), 5);
        // Always slot 0, whichever particle is there by then, which opens a gap between the live
        // particles and the added ones.
        for (ui16x us = 0; us < rkCase.m_usRemovals; us++)
            spData->RemoveParticle(0);
        spData->ResolveAddedParticles();
        ASSERT_EQ(spData->GetActiveVertexCount(), rkCase.m_usLive);
        EXPECT_EQ(spData->GetNumAddedParticles(), 0);
        // The base moves to the end of the live particles, so the next particle added goes
        // directly behind them.
        EXPECT_EQ(spData->GetAddedParticlesBase(), rkCase.m_usLive);
        // Both new particles are live, and the info moved with each position.
        ui32x uiNew = 0;
        for (ui16x us = 0; us < rkCase.m_usLive; us++)
        {
            f32x fX = spData->GetVertices()[us].x;
            EXPECT_EQ(spData->GetParticleInfo()[us].m_fAge, fX);
            // An x of 100 or more marks an added particle. They are only counted, so the test does
            // not fix the order in which they fill the gap.
            uiNew += fX >= 100 ? 1 : 0;
        }
        EXPECT_EQ(uiNew, 2u);
    }
}

TEST_F(PSysTest, AddingIntoAFullSystemFailsQuietly)
{
    NiParticleSystemPtr spSystem = NewSystem(3);
    NiPSysData *pkData = spSystem->GetPSysData();
    MakeLive(pkData, 2);
    // Two live and one added particle fill the three slots, so room is measured with the added
    // ones included.
    EXPECT_EQ(AddAt(pkData, NiPoint3()), 2);
    // The refusal is a return value and must leave the count of added particles at 1.
    EXPECT_EQ(pkData->AddParticle(), NiPSysData::INVALID_PARTICLE);
    EXPECT_EQ(pkData->GetNumAddedParticles(), 1);
    pkData->ResolveAddedParticles();
    // Resolving turns the added particle into a live one and frees no slot, so the system is still
    // full.
    EXPECT_EQ(pkData->AddParticle(), NiPSysData::INVALID_PARTICLE);
    EXPECT_EQ(pkData->GetActiveVertexCount(), 3);
}

TEST_F(PSysTest, TimeGoingBackOrAResetRequestEmptiesTheSystemBeforeTheModifiers)
{
    std::vector<std::string> kLog;
    NiParticleSystemPtr spSystem = NewSystem(8);
    LogModifier *pkLog = new LogModifier("m", 1, &kLog);
    spSystem->AddModifier(pkLog);
    // The lowest float as the starting time means that no first update can count as going back.
    EXPECT_EQ(spSystem->GetLastTime(), -FLT_MAX);
    MakeLive(spSystem->GetPSysData(), 4);
    spSystem->UpdateSystem(5.0f);
    // The same time twice is not a step back: the particles stay and no reset is logged.
    spSystem->UpdateSystem(5.0f);
    EXPECT_EQ(kLog, (std::vector<std::string>{"m:update", "m:update"}));
    EXPECT_EQ(spSystem->GetPSysData()->GetActiveVertexCount(), 4);

    kLog.clear();
    // With an added particle waiting as well, the reset has to clear the live ones and the added
    // one.
    AddAt(spSystem->GetPSysData(), NiPoint3());
    spSystem->UpdateSystem(2.0f);
    EXPECT_EQ(kLog, (std::vector<std::string>{"m:reset", "m:update"}));
    // The modifier notes the live count it finds during its update. A 0 shows that the system was
    // emptied before the modifiers ran, not after.
    EXPECT_EQ(pkLog->m_usActiveAtUpdate, 0);
    EXPECT_EQ(spSystem->GetPSysData()->GetNumAddedParticles(), 0);
    EXPECT_EQ(spSystem->GetLastTime(), 2.0f);
    EXPECT_NE(spSystem->GetPSysData()->GetDirtyFlags() & 0x0007, 0);

    kLog.clear();
    MakeLive(spSystem->GetPSysData(), 2);
    spSystem->SetResetSystem(true);
    // Time moves forward here, from 2 to 3, so the reset comes from the request alone. The request
    // is used up by the update, so the next one does not reset again.
    spSystem->UpdateSystem(3.0f);
    EXPECT_FALSE(spSystem->GetResetSystem());
    EXPECT_EQ(kLog, (std::vector<std::string>{"m:reset", "m:update"}));
    EXPECT_EQ(pkLog->m_usActiveAtUpdate, 0);
}

TEST_F(PSysTest, AWorldSpaceSystemDropsItsNodesTranslationAndRotation)
{
    NiNodePtr spNode = new NiNode;
    spNode->SetTranslate(NiPoint3(10, 0, 0));
    // The scale differs from 1 because it is the one part of the node's transform that a
    // world-space system keeps.
    spNode->SetScale(2.0f);
    NiMatrix3 kTurn;
    kTurn.MakeZRotation(0.5f);
    spNode->SetRotate(kTurn);
    NiParticleSystemPtr spSystem = NewSystem(4);
    spNode->AttachChild(spSystem);
    NiPSysData *pkData = spSystem->GetPSysData();
    pkData->SetBound(NiBound(NiPoint3(1, 2, 3), 4));
    spNode->Update(0.0f);
    EXPECT_EQ(spSystem->GetWorldTranslate(), NiPoint3(0, 0, 0));
    EXPECT_EQ(spSystem->GetWorldRotate(), NiMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_EQ(spSystem->GetWorldScale(), 2.0f);
    // The bound is changed by the scale alone: the centre (1, 2, 3) doubles to (2, 4, 6) and the
    // radius 4 to 8. The node's offset of 10 and its rotation do not show.
    EXPECT_EQ(spSystem->GetWorldBound(), NiBound(NiPoint3(2, 4, 6), 8));

    // Local particles take the node's whole transform.
    spSystem->SetWorldSpace(false);
    // The switch to local space shows in the world transform after this update, which calculates
    // it again.
    spNode->Update(0.0f);
    EXPECT_EQ(spSystem->GetWorldTranslate(), NiPoint3(10, 0, 0));
    EXPECT_EQ(spSystem->GetWorldScale(), 2.0f);

    // Both flags start with the opposite of the expected result, so the call must have written
    // them.
    bool bSelective = false, bRigid = true;
    spSystem->SetPartialUpdateFlags(bSelective, false, bRigid);
    EXPECT_TRUE(bSelective);
    EXPECT_FALSE(bRigid);
    EXPECT_TRUE(spSystem->GetSelectiveUpdateTransforms());
    EXPECT_FALSE(spSystem->GetSelectiveUpdateRigid());
}

TEST_F(PSysTest, AClonesModifiersAndParticlesAreItsOwn)
{
    NiNodePtr spRoot = new NiNode;
    NiNodePtr spEmitterNode = new NiNode;
    // The emitter object is under the same root as the system, so cloning the root copies both.
    spRoot->AttachChild(spEmitterNode);
    NiParticleSystemPtr spSystem = NewSystem(6);
    spRoot->AttachChild(spSystem);
    NiPSysSphereEmitter *pkEmitter = new NiPSysSphereEmitter("emit", spEmitterNode, 1, 0, 0, 0, 0, 0, 0, NiColorA(1, 1, 1, 1), 1, 10, 0);
    spSystem->AddModifier(pkEmitter);
    spSystem->AddModifier(new NiPSysBoundUpdateModifier("bound", 1));
    MakeLive(spSystem->GetPSysData(), 2);
    // Gives the system a last time other than its starting value, so the check on the clone's time
    // means something.
    spSystem->UpdateSystem(1.0f);

    // The clone is held by a smart pointer, which keeps the plain pointers found in it below
    // valid.
    NiNodePtr spRootClone = static_cast<NiNode *>(spRoot->Clone());
    NiParticleSystem *pkClone = nullptr;
    for (ui32x ui = 0; ui < spRootClone->GetSlotCount(); ui++)
    {
        if (NiParticleSystem *pk = NiDynamicCast<NiParticleSystem>(spRootClone->GetAt(ui)))
            pkClone = pk;
    }
    ASSERT_NE(pkClone, nullptr);
    EXPECT_TRUE(spSystem->IsEqual(pkClone));
    EXPECT_NE(pkClone->GetPSysData(), spSystem->GetPSysData());
    EXPECT_EQ(pkClone->GetLastTime(), 1.0f);
    ASSERT_EQ(pkClone->GetModifierCount(), 2u);
    for (ui32x ui = 0; ui < 2; ui++)
    {
        // A modifier shared between the two systems could have just one owner, so the clone needs
        // its own, and each must point back to the clone.
        EXPECT_NE(pkClone->GetModifierAt(ui), spSystem->GetModifierAt(ui));
        EXPECT_EQ(pkClone->GetModifierAt(ui)->GetSystemPointer(), pkClone);
    }
    // The clone's name lookup must lead to its own modifiers, not to the originals.
    EXPECT_EQ(pkClone->GetModifierByName("emit"), pkClone->GetModifierAt(0));
    EXPECT_EQ(pkClone->GetModifierByName("bound"), pkClone->GetModifierAt(1));
    // The emitter object was cloned with the scene: the cloned emitter follows the clone.
    NiPSysSphereEmitter *pkEmitterClone = static_cast<NiPSysSphereEmitter *>(pkClone->GetModifierAt(0));
    // Different from the original node and not null together mean that the link was moved to the
    // copied node and not dropped.
    EXPECT_NE(pkEmitterClone->GetEmitterObj(), spEmitterNode);
    EXPECT_NE(pkEmitterClone->GetEmitterObj(), nullptr);

    f32x fAge = 0.0f;
    // Emits into the clone alone. The update at 2 turns the added particle into a live one, so the
    // clone has 2 + 1 = 3, while the original keeps 2 live and none added.
    pkEmitterClone->EmitParticles(1.0f, 1, &fAge);
    pkClone->UpdateSystem(2.0f);
    EXPECT_EQ(pkClone->GetPSysData()->GetActiveVertexCount(), 3);
    EXPECT_EQ(spSystem->GetPSysData()->GetActiveVertexCount(), 2);
    EXPECT_EQ(spSystem->GetPSysData()->GetNumAddedParticles(), 0);

    // An emitter object outside the cloned scene stays shared.
    NiParticleSystemPtr spAlone = static_cast<NiParticleSystem *>(spSystem->Clone());
    // Here the system is cloned by itself, so there is no copy of the node to move the link to and
    // it keeps the original.
    EXPECT_EQ(static_cast<NiPSysVolumeEmitter *>(spAlone->GetModifierAt(0))->GetEmitterObj(), spEmitterNode);
}

TEST_F(PSysTest, TheLibraryRegistersItsClassesInItsOrder)
{
    EXPECT_TRUE(NiParticleLibraryIsInitialized());
    // Compared position by position, and the sequence is not strictly alphabetical:
    // NiPSysAirFieldSpreadCtlr stands before NiPSysAgeDeathModifier. A newly registered class has
    // to be entered here at its own position, not sorted in.
    const std::vector<std::string> kExpected = {
        "NiMeshParticleSystem", "NiMeshPSysData", "NiParticleSystem",
        "NiPSysAirFieldAirFrictionCtlr", "NiPSysAirFieldInheritVelocityCtlr", "NiPSysAirFieldModifier",
        "NiPSysAirFieldSpreadCtlr", "NiPSysAgeDeathModifier", "NiPSysBombModifier",
        "NiPSysBoundUpdateModifier", "NiPSysBoxEmitter", "NiPSysColliderManager",
        "NiPSysColorModifier", "NiPSysCylinderEmitter", "NiPSysData",
        "NiPSysDragFieldModifier", "NiPSysDragModifier", "NiPSysEmitterCtlr",
        "NiPSysEmitterCtlrData", "NiPSysEmitterDeclinationCtlr", "NiPSysEmitterInitialRadiusCtlr",
        "NiPSysEmitterLifeSpanCtlr", "NiPSysEmitterPlanarAngleCtlr", "NiPSysEmitterSpeedCtlr",
        "NiPSysFieldAttenuationCtlr", "NiPSysFieldMagnitudeCtlr", "NiPSysFieldMaxDistanceCtlr",
        "NiPSysGravityModifier", "NiPSysGravityFieldModifier", "NiPSysGravityStrengthCtlr",
        "NiPSysGrowFadeModifier", "NiPSysMeshEmitter", "NiPSysMeshUpdateModifier",
        "NiPSysModifierActiveCtlr", "NiPSysPlanarCollider", "NiPSysPositionModifier",
        "NiPSysRadialFieldModifier", "NiPSysResetOnLoopCtlr", "NiPSysRotationModifier",
        "NiPSysSpawnModifier", "NiPSysSphereEmitter", "NiPSysSphericalCollider",
        "NiPSysTurbulenceFieldModifier", "NiPSysUpdateCtlr", "NiPSysVortexFieldModifier",
    };
    // Asserted so that the loop does not ask for an index beyond the registered classes.
    ASSERT_EQ(NiParticleLibraryGetClassCount(), kExpected.size());
    for (ui32x ui = 0; ui < kExpected.size(); ui++)
    {
        EXPECT_EQ(NiParticleLibraryGetClassName(ui), kExpected[ui]);
        // Creating by name and reading the class name back shows that each name leads to its own
        // class and not to another one's create function.
        NiObjectPtr spObject = NiStream::CreateByClassName(kExpected[ui].c_str());
        ASSERT_NE(spObject, nullptr);
        EXPECT_EQ(spObject->GetClassName(), kExpected[ui]);
    }
    // These classes serve only as bases, so no create function is registered for them and the
    // result is null.
    for (const char *pcAbstract : {"NiPSysModifier", "NiPSysEmitter", "NiPSysVolumeEmitter", "NiPSysFieldModifier", "NiPSysCollider",
                                   "NiPSysModifierCtlr", "NiPSysModifierBoolCtlr", "NiPSysModifierFloatCtlr"})
        EXPECT_EQ(NiObjectPtr(NiStream::CreateByClassName(pcAbstract)), nullptr);
    // Shuts down the whole engine, not just this library, so no engine object of this test may
    // still be held. The objects made above were released at the end of each pass.
    NiShutdown();
    EXPECT_FALSE(NiParticleLibraryIsInitialized());
    // After the shutdown a file naming any of them fails with a missing create function.
    for (const std::string &rkName : kExpected)
    {
        // The smallest file that gets as far as creating an object: one class name, one object of
        // that class and one root link to it.
        NifBytes kBytes(NifVersion(10, 2, 0, 0));
        kBytes.Header(1).Tables({rkName}, {0}).Object(rkName.c_str()).Roots({0});
        NiStream kStream;
        EXPECT_FALSE(Load(kStream, kBytes.Bytes())) << rkName;
        EXPECT_EQ(kStream.GetLastError(), 5u) << rkName;
    }
    // Later tests in the same process need the engine running again. The checks since the shutdown
    // are EXPECTs, so a failed one does not leave the test before this call.
    NiInit();
}

TEST_F(PSysTest, TheLibrarysTypeRecordsFormItsClassTree)
{
    struct Record
    {
        const NiRTTI *m_pkRTTI;
        const char *m_pcBase;
    };
// The class has to exist because its type record is used. The base is merely turned into text, so
// a wrong base still compiles and shows up in the name comparison below.
#define NI_RECORD(CLASS, BASE) {&CLASS::ms_RTTI, #BASE}
    const Record akRecords[] = {
        NI_RECORD(NiParticleSystem, NiParticles), NI_RECORD(NiMeshParticleSystem, NiParticleSystem), NI_RECORD(NiPSysData, NiParticlesData),
        NI_RECORD(NiMeshPSysData, NiPSysData), NI_RECORD(NiPSysModifier, NiObject), NI_RECORD(NiPSysEmitter, NiPSysModifier),
        NI_RECORD(NiPSysVolumeEmitter, NiPSysEmitter), NI_RECORD(NiPSysSphereEmitter, NiPSysVolumeEmitter),
        NI_RECORD(NiPSysCylinderEmitter, NiPSysVolumeEmitter), NI_RECORD(NiPSysBoxEmitter, NiPSysVolumeEmitter),
        NI_RECORD(NiPSysMeshEmitter, NiPSysEmitter), NI_RECORD(NiPSysFieldModifier, NiPSysModifier),
        NI_RECORD(NiPSysVortexFieldModifier, NiPSysFieldModifier), NI_RECORD(NiPSysTurbulenceFieldModifier, NiPSysFieldModifier),
        NI_RECORD(NiPSysRadialFieldModifier, NiPSysFieldModifier), NI_RECORD(NiPSysGravityFieldModifier, NiPSysFieldModifier),
        NI_RECORD(NiPSysDragFieldModifier, NiPSysFieldModifier), NI_RECORD(NiPSysAirFieldModifier, NiPSysFieldModifier),
        NI_RECORD(NiPSysBoundUpdateModifier, NiPSysModifier), NI_RECORD(NiPSysSpawnModifier, NiPSysModifier),
        NI_RECORD(NiPSysRotationModifier, NiPSysModifier), NI_RECORD(NiPSysPositionModifier, NiPSysModifier),
        NI_RECORD(NiPSysMeshUpdateModifier, NiPSysModifier), NI_RECORD(NiPSysGrowFadeModifier, NiPSysModifier),
        NI_RECORD(NiPSysGravityModifier, NiPSysModifier), NI_RECORD(NiPSysDragModifier, NiPSysModifier),
        NI_RECORD(NiPSysColorModifier, NiPSysModifier), NI_RECORD(NiPSysColliderManager, NiPSysModifier),
        NI_RECORD(NiPSysBombModifier, NiPSysModifier), NI_RECORD(NiPSysAgeDeathModifier, NiPSysModifier),
        NI_RECORD(NiPSysCollider, NiObject), NI_RECORD(NiPSysSphericalCollider, NiPSysCollider),
        NI_RECORD(NiPSysPlanarCollider, NiPSysCollider), NI_RECORD(NiPSysUpdateCtlr, NiTimeController),
        NI_RECORD(NiPSysResetOnLoopCtlr, NiTimeController), NI_RECORD(NiPSysModifierCtlr, NiSingleInterpController),
        NI_RECORD(NiPSysModifierBoolCtlr, NiPSysModifierCtlr), NI_RECORD(NiPSysModifierFloatCtlr, NiPSysModifierCtlr),
        NI_RECORD(NiPSysEmitterCtlr, NiPSysModifierCtlr), NI_RECORD(NiPSysModifierActiveCtlr, NiPSysModifierBoolCtlr),
        NI_RECORD(NiPSysGravityStrengthCtlr, NiPSysModifierFloatCtlr), NI_RECORD(NiPSysFieldMaxDistanceCtlr, NiPSysModifierFloatCtlr),
        NI_RECORD(NiPSysFieldMagnitudeCtlr, NiPSysModifierFloatCtlr), NI_RECORD(NiPSysFieldAttenuationCtlr, NiPSysModifierFloatCtlr),
        NI_RECORD(NiPSysEmitterSpeedCtlr, NiPSysModifierFloatCtlr), NI_RECORD(NiPSysEmitterPlanarAngleCtlr, NiPSysModifierFloatCtlr),
        NI_RECORD(NiPSysEmitterLifeSpanCtlr, NiPSysModifierFloatCtlr), NI_RECORD(NiPSysEmitterInitialRadiusCtlr, NiPSysModifierFloatCtlr),
        NI_RECORD(NiPSysEmitterDeclinationCtlr, NiPSysModifierFloatCtlr), NI_RECORD(NiPSysAirFieldSpreadCtlr, NiPSysModifierFloatCtlr),
        NI_RECORD(NiPSysAirFieldInheritVelocityCtlr, NiPSysModifierFloatCtlr), NI_RECORD(NiPSysAirFieldAirFrictionCtlr, NiPSysModifierFloatCtlr),
        NI_RECORD(NiPSysEmitterCtlrData, NiObject),
    };
#undef NI_RECORD
    // The 45 classes that can be created by name and the 8 abstract ones make 53. A new class in
    // the library needs a record here and a new count.
    EXPECT_EQ(std::size(akRecords), 53u);
    for (const Record &rkRecord : akRecords)
    {
        // Asserted because the next line reads the base's name. A class that is its own root has
        // no base record and does not belong in this table.
        ASSERT_NE(rkRecord.m_pkRTTI->GetBaseRTTI(), nullptr) << rkRecord.m_pkRTTI->GetName();
        EXPECT_STREQ(rkRecord.m_pkRTTI->GetBaseRTTI()->GetName(), rkRecord.m_pcBase) << rkRecord.m_pkRTTI->GetName();
    }
}
