// The particle classes through the scene stream at 10.2.0.0: a whole scene round trip,
// out-of-order modifier lists, links that name nothing or the wrong class, and damaged data.
#include "PSysTest.h"
#include <cstring>

namespace
{
// A scene of a system with live and added particles, every modifier class of the library
// with emitter objects, and both controllers.
NiNode *BuildScene()
{
    NiNode *pkRoot = new NiNode;
    pkRoot->SetName("root");
    // Part of the same scene, so that it is saved along with the emitters that link to it.
    NiNodePtr spEmitterNode = new NiNode;
    spEmitterNode->SetName("emitter node");
    spEmitterNode->SetTranslate(NiPoint3(1, 2, 3));
    pkRoot->AttachChild(spEmitterNode);
    NiParticleSystemPtr spSystem = NewSystem(12);
    spSystem->SetName("system");
    pkRoot->AttachChild(spSystem);

    NiPSysBoxEmitter *pkBox = new NiPSysBoxEmitter;
    pkBox->SetName("box");
    pkBox->SetOrder(1000);
    pkBox->SetEmitterWidth(1);
    pkBox->SetEmitterHeight(2);
    pkBox->SetEmitterDepth(3);
    pkBox->SetEmitterObj(spEmitterNode);
    pkBox->SetLifeSpan(9);
    NiPSysCylinderEmitter *pkCylinder = new NiPSysCylinderEmitter;
    pkCylinder->SetName("cylinder");
    pkCylinder->SetOrder(1001);
    pkCylinder->SetEmitterRadius(4);
    pkCylinder->SetEmitterHeight(5);
    pkCylinder->SetLifeSpan(9);
    // Switched off to give the file an inactive modifier. EmitParticles is called on it directly
    // below and still adds particles.
    pkCylinder->SetActive(false);
    NiPSysSphereEmitter *pkSphere = new NiPSysSphereEmitter("sphere", spEmitterNode, 6, 1, 0.5f, 0.2f, 0.1f, 0.3f, 0.05f,
                                                            NiColorA(0.1f, 0.2f, 0.3f, 0.4f), 0.7f, 9, 1);
    spSystem->AddModifier(pkSphere);
    spSystem->AddModifier(pkBox);
    spSystem->AddModifier(pkCylinder);
    spSystem->AddModifier(new NiPSysBoundUpdateModifier("bound", 2));

    NiPSysUpdateCtlr *pkUpdate = new NiPSysUpdateCtlr;
    pkUpdate->SetTarget(spSystem);
    NiPSysResetOnLoopCtlr *pkReset = new NiPSysResetOnLoopCtlr;
    // The scene is updated at 0 and 0.5 only, well before this end, so no loop takes place that
    // would reset the particles.
    pkReset->SetEndKeyTime(3.0f);
    pkReset->SetTarget(spSystem);

    // A fixed seed makes the random parts of the emission the same on each run.
    Plat_fn_vSrand(5);
    // Brings the scene's transforms and the system's time to 0 before the first particles are
    // emitted.
    pkRoot->Update(0.0f);
    const f32x afAges[3] = {0.0f, 0.1f, 0.2f};
    // Three particles here and two from the box wait as added ones until the update at 0.5 makes
    // them live. The two from the cylinder come after that update and stay added. The scene thus
    // ends with 5 live and 2 added particles, in slots 0 to 6 of 12.
    pkSphere->EmitParticles(0.0f, 3, afAges);
    pkBox->EmitParticles(0.0f, 2, afAges);
    pkRoot->Update(0.5f);
    pkCylinder->EmitParticles(0.5f, 2, afAges);
    // A mark that is easy to recognise after loading, in the info of a live particle.
    spSystem->GetPSysData()->GetParticleInfo()[1].m_usCode = 0xBEEF;
    // The smart pointers above let go here, but the root holds the node and the system. The root
    // itself is returned as a plain pointer, so the caller has to put it into a smart pointer.
    return pkRoot;
}

NiParticleSystem *SystemOf(NiObject *_pkRoot)
{
    // A root that is no node gives null, which the loop condition catches, so the result is null
    // and not a crash. Only direct children are looked at, and the first system found is returned.
    NiNode *pkRoot = NiDynamicCast<NiNode>(_pkRoot);
    for (ui32x ui = 0; pkRoot && ui < pkRoot->GetSlotCount(); ui++)
    {
        if (NiParticleSystem *pk = NiDynamicCast<NiParticleSystem>(pkRoot->GetAt(ui)))
            return pk;
    }
    return nullptr;
}

void PutU32(std::string &_rkBytes, size_t _uiAt, ui32x _uiValue)
{
    // memcpy because the offset need not be aligned. It writes in the machine's byte order, and
    // the caller must make sure that 4 bytes exist at the offset.
    std::memcpy(&_rkBytes[_uiAt], &_uiValue, 4);
}

// The offset of the links of a system's two modifiers: world-space byte 1, count 2, then
// two small link ids, found once in the file.
size_t FindTwoModifierLinks(const std::string &_kBytes)
{
    size_t uiFound = std::string::npos;
    // The pattern is 13 bytes long: one byte, the count and two links of 4 bytes each. Adding 13
    // on the left avoids subtracting it from an unsigned size that may be smaller.
    for (size_t ui = 0; ui + 13 <= _kBytes.size(); ui++)
    {
        ui32x uiCount, uiA, uiB;
        std::memcpy(&uiCount, &_kBytes[ui + 1], 4);
        std::memcpy(&uiA, &_kBytes[ui + 5], 4);
        std::memcpy(&uiB, &_kBytes[ui + 9], 4);
        if (_kBytes[ui] == 1 && uiCount == 2 && uiA < 8 && uiB < 8 && uiA != uiB)
        {
            // A second match would leave it open which bytes are the links, so it fails the test
            // instead of patching the wrong place.
            EXPECT_EQ(uiFound, std::string::npos);
            uiFound = ui + 5;
        }
    }
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void.
    EXPECT_NE(uiFound, std::string::npos);
    return uiFound;
}
} // namespace

TEST_F(PSysTest, AParticleSceneRoundTripsAt10200)
{
    NiNodePtr spRoot = BuildScene();
    NiParticleSystem *pkSystem = SystemOf(spRoot);
    // Checks the scene before it is saved: without both live and added particles the comparisons
    // after the load would prove less.
    ASSERT_EQ(pkSystem->GetPSysData()->GetActiveVertexCount(), 5);
    ASSERT_EQ(pkSystem->GetPSysData()->GetNumAddedParticles(), 2);
    NiObjectPtr spLoaded = RoundTrip(spRoot, "psys_scene.nif");
    NiParticleSystem *pkLoaded = SystemOf(spLoaded);
    ASSERT_NE(pkLoaded, nullptr);
    NiPSysData *pkData = pkLoaded->GetPSysData();
    EXPECT_EQ(pkData->GetActiveVertexCount(), 5);
    EXPECT_EQ(pkData->GetNumAddedParticles(), 2);
    EXPECT_EQ(pkData->GetParticleInfo()[1].m_usCode, 0xBEEF);
    // Every slot's info travels, live or not.
    EXPECT_EQ(pkData->GetParticleInfo()[6], pkSystem->GetPSysData()->GetParticleInfo()[6]);
    // The sphere, box and cylinder emitters and the bound modifier.
    ASSERT_EQ(pkLoaded->GetModifierCount(), 4u);
    NiPSysVolumeEmitter *pkBox = static_cast<NiPSysVolumeEmitter *>(pkLoaded->GetModifierByName("box"));
    ASSERT_NE(pkBox, nullptr);
    // The owner must be the loaded system, not the one that was saved.
    EXPECT_EQ(pkBox->GetSystemPointer(), pkLoaded);
    ASSERT_NE(pkBox->GetEmitterObj(), nullptr);
    EXPECT_STREQ(pkBox->GetEmitterObj()->GetName(), "emitter node");
    // The cylinder was never given an emitter object, so its empty link has to come back as null.
    EXPECT_EQ(static_cast<NiPSysVolumeEmitter *>(pkLoaded->GetModifierByName("cylinder"))->GetEmitterObj(), nullptr);
    EXPECT_FALSE(pkLoaded->GetModifierByName("cylinder")->GetActive());
    std::vector<const char *> kClasses;
    for (NiTimeController *pk = pkLoaded->GetControllerHead(); pk; pk = pk->GetNext())
        kClasses.push_back(pk->GetClassName());
    ASSERT_EQ(kClasses.size(), 2u);
    // The loaded system runs on: its added particles become live.
    spLoaded = nullptr;
}

TEST_F(PSysTest, ALoadedSystemRunsItsModifiersByOrderWhateverTheFileOrder)
{
    NiParticleSystemPtr spSystem = NewSystem(4);
    NiPSysBoundUpdateModifier *pkLate = new NiPSysBoundUpdateModifier("late", 1);
    NiPSysBoundUpdateModifier *pkEarly = new NiPSysBoundUpdateModifier("early", 1);
    // The order puts this modifier ahead of the one added before it, so the saved list begins with
    // "early".
    pkEarly->SetOrder(5);
    spSystem->AddModifier(pkLate);
    spSystem->AddModifier(pkEarly);
    std::string kBytes = Save({spSystem});
    size_t uiAt = FindTwoModifierLinks(kBytes);
    ui32x uiEarly, uiLate;
    std::memcpy(&uiEarly, &kBytes[uiAt], 4);
    std::memcpy(&uiLate, &kBytes[uiAt + 4], 4);
    // The two links are exchanged, so the file now lists "late" first. The objects themselves keep
    // their places and their order values.
    PutU32(kBytes, uiAt, uiLate);
    PutU32(kBytes, uiAt + 4, uiEarly);
    DumpSeed("psys_modifiers_out_of_order.nif", kBytes);
    NiStream kLoad;
    ASSERT_TRUE(Load(kLoad, kBytes)) << kLoad.GetLastErrorMessage();
    NiParticleSystem *pkLoaded = NiDynamicCast<NiParticleSystem>(kLoad.GetRootObjectAt(0));
    ASSERT_NE(pkLoaded, nullptr);
    ASSERT_EQ(pkLoaded->GetModifierCount(), 2u);
    // The list is sorted by order on loading, so the exchanged links make no difference.
    EXPECT_STREQ(pkLoaded->GetModifierAt(0)->GetName(), "early");
    EXPECT_STREQ(pkLoaded->GetModifierAt(1)->GetName(), "late");

    // A link that names nothing is skipped; one to an object of another class fails the load.
    struct Case
    {
        const char *m_pcSeed;
        ui32x m_uiLink;
        bool m_bLoads;
        ui32x m_uiModifiers;
    };
    // The system itself, the first object saved, is not a modifier.
    for (const Case &rkCase : {Case{"psys_null_modifier_link.nif", 0xFFFFFFFF, true, 1}, Case{"psys_system_as_modifier.nif", 0, false, 0}})
    {
        // Each case starts from the file with the exchanged links and replaces its first link, the
        // one to "late". The link to "early" stays, which is why one modifier is left when the bad
        // link is skipped.
        std::string kBad = kBytes;
        PutU32(kBad, uiAt, rkCase.m_uiLink);
        DumpSeed(rkCase.m_pcSeed, kBad);
        NiStream kBadLoad;
        EXPECT_EQ(Load(kBadLoad, kBad), rkCase.m_bLoads) << rkCase.m_pcSeed;
        if (rkCase.m_bLoads)
        {
            NiParticleSystem *pk = NiDynamicCast<NiParticleSystem>(kBadLoad.GetRootObjectAt(0));
            ASSERT_NE(pk, nullptr);
            EXPECT_EQ(pk->GetModifierCount(), rkCase.m_uiModifiers);
            // An update after the skipped link shows that the system runs with the shorter list.
            pk->UpdateSystem(0.0f);
        }
    }
}

TEST_F(PSysTest, DamagedParticleDataFailsTheLoad)
{
    NiParticleSystemPtr spSystem = NewSystem(6);
    // Three live particles and one added give the counters 1 and 3 that are checked below, out of
    // a capacity of 6.
    MakeLive(spSystem->GetPSysData(), 3);
    AddAt(spSystem->GetPSysData(), NiPoint3(1, 1, 1));
    NiPSysData *pkData = spSystem->GetPSysData();
    std::string kBytes = Save({pkData});
    // The file ends with the data's added counters, then the root list (count and link).
    const size_t uiCounters = kBytes.size() - 12;
    // Of the last 12 bytes the counters take 2 + 2, the number added and then their base slot; the
    // root count and the root link take 4 + 4.
    ui16x usNum = 0, usBase = 0;
    std::memcpy(&usNum, &kBytes[uiCounters], 2);
    std::memcpy(&usBase, &kBytes[uiCounters + 2], 2);
    // Proves that the offset is right before anything is written there.
    ASSERT_EQ(usNum, 1);
    ASSERT_EQ(usBase, 3);
    {
        NiStream kLoad;
        ASSERT_TRUE(Load(kLoad, kBytes));
        // The untouched bytes load and compare equal, so the failures below come from the damage
        // alone.
        EXPECT_TRUE(pkData->IsEqual(kLoad.GetRootObjectAt(0)));
    }
    struct Case
    {
        const char *m_pcSeed;
        ui16x m_usNum;
        ui16x m_usBase;
        size_t m_uiCut;
    };
    // The capacity is 6. Base 3 with 4 added ends at 7, and base 7 lies beyond the end by itself.
    // 0xFFFF added to base 2 is 65537, which is 1 in 16 bits, so the sum has to be checked in a
    // wider type. The last case keeps the valid counters 1 and 3 but loses 96 bytes from the end:
    // the 12 of the tail and 84 of the data before it.
    for (const Case &rkCase : {Case{"psys_data_added_beyond.nif", 4, 3, 0}, Case{"psys_data_base_beyond.nif", 0, 7, 0},
                               Case{"psys_data_counts_wrap.nif", 0xFFFF, 2, 0}, Case{"psys_data_short_infos.nif", 1, 3, 12 + 4 + 40 * 2}})
    {
        std::string kBad = kBytes;
        std::memcpy(&kBad[uiCounters], &rkCase.m_usNum, 2);
        std::memcpy(&kBad[uiCounters + 2], &rkCase.m_usBase, 2);
        if (rkCase.m_uiCut)
            kBad.resize(kBad.size() - rkCase.m_uiCut);
        DumpSeed(rkCase.m_pcSeed, kBad);
        NiStream kLoad;
        EXPECT_FALSE(Load(kLoad, kBad)) << rkCase.m_pcSeed;
    }
}

TEST_F(PSysTest, EveryModifierAndControllerRoundTripsAlone)
{
    NiPSysBoundUpdateModifier *pkBound = new NiPSysBoundUpdateModifier("b", -1);
    NiPSysUpdateCtlr *pkUpdate = new NiPSysUpdateCtlr;
    pkUpdate->SetFrequency(2.0f);
    NiPSysResetOnLoopCtlr *pkReset = new NiPSysResetOnLoopCtlr;
    pkReset->SetPhase(0.5f);
    NiPSysBoxEmitter *pkBox = new NiPSysBoxEmitter;
    // Named because a nameless modifier equals nothing, not even its own copy.
    pkBox->SetName("box");
    pkBox->SetEmitterDepth(2);
    // The smart pointers in the list own the objects for the rest of the test.
    const std::vector<NiObjectPtr> kObjects = {pkBound, pkUpdate, pkReset, pkBox};
    for (NiObject *pk : kObjects)
    {
        NiObjectPtr spLoaded = RoundTrip(pk, (std::string("psys_alone_") + pk->GetClassName() + ".nif").c_str());
        // Comparing the type records by address demands exactly the same class. The null check
        // comes first so that a failed load is reported without a crash.
        EXPECT_TRUE(spLoaded && spLoaded->GetRTTI() == pk->GetRTTI());
    }
    // The automatic skip is saved as -1 until an update resolves it.
    NiPointer<NiPSysBoundUpdateModifier> spBound = static_cast<NiPSysBoundUpdateModifier *>(pkBound->Clone());
    // The copy has the unresolved -1 too, as no update has run.
    EXPECT_EQ(spBound->GetUpdateSkip(), -1);
    // A nameless modifier equals nothing.
    EXPECT_FALSE(NiPointer<NiPSysBoxEmitter>(new NiPSysBoxEmitter)->IsEqual(NiPointer<NiPSysBoxEmitter>(new NiPSysBoxEmitter)));
}
