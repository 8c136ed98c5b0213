// The update and loop-reset controllers, the landscape's fog particles built the way the
// builder builds them, determinism of emission and drawing on the recording renderer.
#include "PSysTest.h"
#include "engine/main/NiOptimize.h"
#include "engine/main/tests/RecordingRenderer.h"
#include <cfloat>
#include <cstring>

namespace
{
// Copies the object's controller list from head to tail, so that one comparison checks order as
// well as membership. An object without controllers gives an empty vector.
std::vector<NiTimeController *> Controllers(NiObjectNET *_pkObject)
{
    std::vector<NiTimeController *> kList;
    for (NiTimeController *pk = _pkObject->GetControllerHead(); pk; pk = pk->GetNext())
        kList.push_back(pk);
    return kList;
}

// Records the live count of each particle object it is asked to draw.
class CountingRenderer : public RecordingRenderer
{
public:
    // The base is called first so that its call log still receives the draw. The count is stored
    // as a number at that moment, so later changes to the system don't alter earlier entries.
    void RenderPoints(NiParticles *_pkParticles) override
    {
        RecordingRenderer::RenderPoints(_pkParticles);
        m_kDrawn.push_back(_pkParticles->GetModelData()->GetActiveVertexCount());
    }
    // One entry per draw request, in order, including the draws that found nothing live.
    std::vector<ui16x> m_kDrawn;
};
} // namespace

TEST_F(PSysTest, TheUpdateControllerRunsLastAndOncePerTime)
{
    std::vector<std::string> kLog;
    NiParticleSystemPtr spSystem = NewSystem(4);
    LogModifier *pkLog = new LogModifier("log", 0, &kLog);
    spSystem->AddModifier(pkLog);
    NiTimeControllerPtr spBefore = new NiPSysResetOnLoopCtlr;
    spBefore->SetTarget(spSystem);
    NiPointer<NiPSysUpdateCtlr> spUpdate = new NiPSysUpdateCtlr;
    EXPECT_EQ(spUpdate->GetBeginKeyTime(), 0.0f);
    EXPECT_EQ(spUpdate->GetEndKeyTime(), 0.0f);
    spUpdate->SetTarget(spSystem);
    // The reset controller was attached first and the update controller still comes after it in
    // the list.
    EXPECT_EQ(Controllers(spSystem), (std::vector<NiTimeController *>{spBefore, spUpdate}));
    NiTimeControllerPtr spAfter = new NiPSysResetOnLoopCtlr;
    spAfter->SetTarget(spSystem);
    // A later controller goes in at the head, so the update controller keeps the tail. The
    // system's step then comes after the other controllers have had their turn.
    EXPECT_EQ(Controllers(spSystem), (std::vector<NiTimeController *>{spAfter, spBefore, spUpdate}));
    EXPECT_TRUE(spUpdate->AcceptsTarget(spSystem));
    EXPECT_FALSE(spUpdate->AcceptsTarget(NiNodePtr(new NiNode)));

    // Frequency 2: the system runs at the unwrapped scaled time, once per time.
    spUpdate->SetFrequency(2.0f);
    // The scaled time is 3 * 2 = 6. The key range is 0 to 0 and the cycle type is CLAMP, so a
    // clamped time would have logged 0. The second call has the same time and must add no entry.
    spSystem->Update(3.0f);
    spSystem->Update(3.0f);
    EXPECT_EQ(pkLog->m_kUpdateTimes, (std::vector<f32x>{6.0f}));
    EXPECT_EQ(spUpdate->GetBeginKeyTime(), 0.0f);
    EXPECT_EQ(spUpdate->GetCycleType(), NiTimeController::CLAMP);
    spUpdate->SetActive(false);
    spSystem->Update(4.0f);
    EXPECT_EQ(pkLog->m_kUpdateTimes.size(), 1u);
    spUpdate->SetActive(true);
    // Time 4 was already offered while the controller was inactive. It must still run now, as 4 *
    // 2 = 8, so a skipped update may not count as done.
    spSystem->Update(4.0f);
    EXPECT_EQ(pkLog->m_kUpdateTimes, (std::vector<f32x>{6.0f, 8.0f}));

    // Without a target nothing runs; the list loses the controller.
    spUpdate->SetTarget(nullptr);
    EXPECT_EQ(Controllers(spSystem), (std::vector<NiTimeController *>{spAfter, spBefore}));
    // The controller is called directly because the system's list no longer leads to it; the
    // missing target alone has to stop the step.
    spUpdate->Update(9.0f);
    EXPECT_EQ(pkLog->m_kUpdateTimes.size(), 2u);
}

TEST_F(PSysTest, TheLoopResetControllerAsksForAResetWhenItsTimeWraps)
{
    NiParticleSystemPtr spSystem = NewSystem(4);
    NiPointer<NiPSysResetOnLoopCtlr> spReset = new NiPSysResetOnLoopCtlr;
    // The range of 0 to 2 sets the loop length on which the step times below depend.
    spReset->SetBeginKeyTime(0.0f);
    spReset->SetEndKeyTime(2.0f);
    spReset->SetTarget(spSystem);
    struct Step
    {
        f32x m_fTime;
        bool m_bReset;
    };
    // With a loop of 2 the times map to 1.9, 1.95, 0.1, 0.5 and 0.2. A reset is due where the
    // mapped time falls below the one before it: 0.1 after 1.95, and 0.2 after 0.5. The first step
    // has nothing to compare with and asks for none.
    for (const Step &rkStep : {Step{1.9f, false}, Step{1.95f, false}, Step{2.1f, true}, Step{2.5f, false}, Step{4.2f, true}})
    {
        // The flag lives on the system and would stay set from the step before, so it is cleared
        // to make each check stand for one update.
        spSystem->SetResetSystem(false);
        spReset->Update(rkStep.m_fTime);
        EXPECT_EQ(spSystem->GetResetSystem(), rkStep.m_bReset) << rkStep.m_fTime;
        EXPECT_EQ(spReset->GetCycleType(), NiTimeController::LOOP);
    }
    // A clone starts without a last time: its first update never resets.
    NiPointer<NiPSysResetOnLoopCtlr> spClone = static_cast<NiPSysResetOnLoopCtlr *>(spReset->Clone());
    // The clone gets a system of its own, so a flag found there can't come from the original
    // controller.
    NiParticleSystemPtr spOther = NewSystem(4);
    spClone->SetTarget(spOther);
    spClone->Update(0.5f);
    EXPECT_FALSE(spOther->GetResetSystem());
}

TEST_F(PSysTest, TheFogParticlesKeepTheirBoundOnceTheBoundModifierIsGone)
{
    NiNodePtr spScene = new NiNode;
    NiNodePtr spFogEmitterNode = new NiNode;
    spFogEmitterNode->SetName("Fog Emitter Pos");
    spFogEmitterNode->SetTranslate(NiPoint3(100, -50, 20));
    spFogEmitterNode->SetScale(2.0f);
    spScene->AttachChild(spFogEmitterNode);
    NiNodePtr spCell = new NiNode;
    spFogEmitterNode->AttachChild(spCell);
    spScene->Update(0.0f);

    const std::vector<NiPoint3> kItems = {NiPoint3(10, 20, 30), NiPoint3(-5, 4, 12), NiPoint3(40, -8, 33), NiPoint3(0, 0, 0)};
    const ui16x usCount = ui16x(kItems.size());
    const f32x fRadius = 6.0f;
    NiPoint3 *pkPositions = new NiPoint3[usCount];
    NiColorA *pkColors = new NiColorA[usCount];
    // These starting values are overwritten, since the first emitted particle takes slot 0.
    pkPositions[0] = NiPoint3(12, 12, 40);
    pkColors[0] = NiColorA(0, 0, 0, 1);
    NiParticleSystemPtr spSystem = new NiParticleSystem(usCount, pkPositions, pkColors, nullptr, new NiParticleInfo[usCount], true);
    NiPointer<NiPSysUpdateCtlr> spUpdate = new NiPSysUpdateCtlr;
    spUpdate->SetTarget(spSystem);
    // The volume radius, speed and life span are 0 and the particle radius is 6. An age of 0 is
    // not older than a life span of 0, so the particles are still emitted.
    NiPSysSphereEmitter *pkEmitter = new NiPSysSphereEmitter("ParticleFogEmitter", spFogEmitterNode, 0.0f, 0, 0, 0, 0, 0, 0,
                                                             NiColorA(1, 1, 1, 1), fRadius, 0, 0);
    spSystem->AddModifier(pkEmitter);
    spSystem->AddModifier(new NiPSysBoundUpdateModifier("FogBound", 1));

    NiPSysData *pkData = spSystem->GetPSysData();
    for (ui16x us = 0; us < usCount; us++)
    {
        f32x fAge = 0.0f;
        pkEmitter->EmitParticles(0.0f, 1, &fAge);
        ASSERT_EQ(pkData->GetNumAddedParticles(), us + 1);
        // Added particles wait behind the live ones, so the newest is at base + count - 1. With
        // nothing live the base is 0, and the third particle gets slot 0 + 3 - 1 = 2.
        ui16x usSlot = ui16x(pkData->GetAddedParticlesBase() + pkData->GetNumAddedParticles() - 1);
        // Replaces the emitted position by the item's, raised by half the radius: (10, 20, 30)
        // becomes (10, 20, 33).
        pkData->GetVertices()[usSlot] = kItems[us] + NiPoint3(0, 0, fRadius / 2);
        pkData->GetColors()[usSlot] = NiColorA(0.8f, 0.8f, 0.8f, 0.5f);
    }
    // This has to follow the position writes: it makes the added particles live and lets the bound
    // modifier measure them where they now are.
    spSystem->Update(0.0f);
    ASSERT_EQ(pkData->GetActiveVertexCount(), usCount);
    // A copy, not a reference, so that the comparison after the later update is against the old
    // value.
    const NiBound kBound = pkData->GetBound();
    for (ui16x us = 0; us < usCount; us++)
    {
        NiPoint3 kP = pkData->GetVertices()[us];
        // The whole ball around a particle must fit, not just its centre; the factor leaves room
        // for float rounding.
        EXPECT_LE((kP - kBound.GetCenter()).Length() + fRadius, kBound.GetRadius() * 1.0001f) << us;
    }
    EXPECT_TRUE(spSystem->RemoveModifierByName("FogBound"));
    EXPECT_EQ(spSystem->GetModifierCount(), 1u);
    // Clearing the target takes the update controller off the system, so the scene update below no
    // longer steps the particles.
    spUpdate->SetTarget(nullptr);
    EXPECT_EQ(spSystem->GetControllerHead(), nullptr);
    spCell->AttachChild(spSystem);
    spScene->Update(0.0f);
    EXPECT_EQ(pkData->GetBound(), kBound);
    // The scale of 2 from the emitter node reaches the world bound, centre included, but its
    // translation (100, -50, 20) does not, as the system is in world space.
    EXPECT_EQ(spSystem->GetWorldBound(), NiBound(kBound.GetCenter() * 2.0f, kBound.GetRadius() * 2.0f));
    EXPECT_EQ(spSystem->GetWorldTranslate(), NiPoint3(0, 0, 0));
}

TEST_F(PSysTest, EmissionAndUpdateAreDeterministicForASeed)
{
    auto fnRun = [](ui32x _uiSeed) {
        // Seeding comes before the scene is built and before any draw, so a run depends on its
        // seed and not on the runs before it.
        Plat_fn_vSrand(_uiSeed);
        NiNodePtr spRoot = new NiNode;
        NiNodePtr spEmitterNode = new NiNode;
        spEmitterNode->SetTranslate(NiPoint3(3, 4, 5));
        spRoot->AttachChild(spEmitterNode);
        NiParticleSystemPtr spSystem = NewSystem(200);
        spRoot->AttachChild(spSystem);
        NiPSysCylinderEmitter *pkEmitter = new NiPSysCylinderEmitter;
        pkEmitter->SetEmitterRadius(2.0f);
        pkEmitter->SetEmitterHeight(3.0f);
        pkEmitter->SetEmitterObj(spEmitterNode);
        pkEmitter->SetSpeed(4.0f);
        pkEmitter->SetSpeedVar(1.0f);
        pkEmitter->SetDeclinationVar(0.5f);
        pkEmitter->SetPlanarAngleVar(3.0f);
        pkEmitter->SetLifeSpan(2.0f);
        pkEmitter->SetLifeSpanVar(1.0f);
        spSystem->AddModifier(pkEmitter);
        spSystem->AddModifier(new NiPSysBoundUpdateModifier("bound", -1));
        NiPointer<NiPSysUpdateCtlr> spUpdate = new NiPSysUpdateCtlr;
        spUpdate->SetTarget(spSystem);
        NiPSysData *pkData = spSystem->GetPSysData();
        // The 300 frames ask for 900 particles against a capacity of 200, so the run can cover a
        // full system as well as a filling one.
        for (ui32x uiFrame = 0; uiFrame < 300; uiFrame++)
        {
            const f32x afAges[3] = {0.0f, 0.01f, 0.02f};
            pkEmitter->EmitParticles(f32x(uiFrame) * 0.1f, 3, afAges);
            spRoot->Update(f32x(uiFrame) * 0.1f);
            // The count is tested before it serves as the divisor of the remainder. The index
            // comes from the same generator as the emission, so each removal also shifts the draws
            // of later frames.
            if (uiFrame % 2 && pkData->GetActiveVertexCount())
                pkData->RemoveParticle(ui16x(Plat_fn_iRand() % pkData->GetActiveVertexCount()));
        }
        // Takes the raw bytes of all 200 slots, dead ones included, so leftovers past the live
        // count must repeat too. The explicit length keeps zero bytes from ending the string
        // early.
        std::string kBytes(reinterpret_cast<const char *>(pkData->GetVertices()), 200 * sizeof(NiPoint3));
        kBytes.append(reinterpret_cast<const char *>(pkData->GetParticleInfo()), 200 * sizeof(NiParticleInfo));
        kBytes.append(reinterpret_cast<const char *>(&pkData->GetBound()), sizeof(NiBound));
        return kBytes;
    };
    std::string kFirst = fnRun(1);
    EXPECT_EQ(fnRun(1), kFirst);
    // A different seed must change the bytes; otherwise the equality above would also hold for a
    // run that ignores the generator.
    EXPECT_NE(fnRun(2), kFirst);
}

TEST_F(PSysTest, ASystemDrawsOnlyItsLiveParticles)
{
    CountingRenderer kRenderer;
    NiParticleSystemPtr spSystem = NewSystem(10);
    NiPSysSphereEmitter *pkEmitter = new NiPSysSphereEmitter("e", nullptr, 1, 0, 0, 0, 0, 0, 0, NiColorA(1, 1, 1, 1), 1, 5, 0);
    spSystem->AddModifier(pkEmitter);
    NiPointer<NiPSysUpdateCtlr> spUpdate = new NiPSysUpdateCtlr;
    spUpdate->SetTarget(spSystem);
    spSystem->Update(0.0f);
    spSystem->DrawImmediate(&kRenderer);
    const f32x afAges[4] = {};
    pkEmitter->EmitParticles(0.5f, 4, afAges);
    spSystem->DrawImmediate(&kRenderer);
    spSystem->Update(1.0f);
    spSystem->DrawImmediate(&kRenderer);
    pkEmitter->EmitParticles(1.5f, 2, afAges);
    // Removes a live particle while two added ones are still waiting; both must survive to the
    // next update.
    spSystem->GetPSysData()->RemoveParticle(0);
    spSystem->DrawImmediate(&kRenderer);
    spSystem->Update(2.0f);
    spSystem->DrawImmediate(&kRenderer);
    // The draws see 0 in the empty system, 0 while four particles are only added, 4 after the
    // update, 3 after the removal with two more waiting, and 3 + 2 = 5 after the last update. The
    // life span of 5 outlasts the final time of 2.
    EXPECT_EQ(kRenderer.m_kDrawn, (std::vector<ui16x>{0, 0, 4, 3, 5}));
    ASSERT_EQ(kRenderer.m_kCalls.size(), 5u);
    EXPECT_EQ(kRenderer.m_kCalls[0], (RecordingRenderer::Call{"RenderPoints", spSystem}));
}

TEST_F(PSysTest, TheOptimiserKeepsAnEmittersObjectAndNothingElseOfTheSystem)
{
    NiNodePtr spRoot = new NiNode;
    NiNode *pkEmitterNode = new NiNode;
    NiNode *pkBystander = new NiNode;
    spRoot->AttachChild(pkEmitterNode);
    spRoot->AttachChild(pkBystander);
    NiParticleSystemPtr spSystem = NewSystem(4);
    spRoot->AttachChild(spSystem);
    spSystem->AddModifier(new NiPSysSphereEmitter("Emitter", pkEmitterNode, 1.0f, 0, 0, 0, 0, 0, 0, NiColorA(1, 1, 1, 1), 1.0f, 1.0f, 0));
    spSystem->AddModifier(new NiPSysBoundUpdateModifier("Bound", 1));

    NiOptimize::KeepSet kKeep;
    NiOptimize::CollectObjectsToKeep(spRoot, kKeep);
    bool b = false;
    // GetAt's return value tells whether the node is in the set; the value written to b is not
    // looked at.
    EXPECT_TRUE(kKeep.GetAt(pkEmitterNode, b));
    EXPECT_FALSE(kKeep.GetAt(pkBystander, b));
    // A childless emitter node survives the pass that removes childless nodes.
    NiOptimize::RemoveChildlessNodes(spRoot, kKeep);
    // The node has no children, so its place in the keep set is what holds it under the root.
    EXPECT_EQ(pkEmitterNode->GetParent(), spRoot);
}
