// End to end: emitted particles fall under gravity onto a planar collider, die and spawn
// children, grow, fade, colour and spin, updated through the scene graph for 300 frames.
#include "PSysScene.h"
#include <cmath>
#include <map>

namespace
{
// The checksum of the final live arrays after seed 2005. Any change of draw order or of update
// order changes it.
constexpr ui64x FALLING_CHECKSUM = 0x8eb26cd21018f55bull;

std::string RunFalling(ui32x _uiSeed, ui32x _uiFrames = 300, ui32x _uiAgeOrder = FallingScene::AGE)
{
    FallingScene kScene(_uiAgeOrder);
    Plat_fn_vSrand(_uiSeed);
    for (ui32x ui = 0; ui < _uiFrames; ui++)
        kScene.Frame(ui);
    return LiveBytes(kScene.Data());
}
} // namespace

TEST_F(PSysTest, AFallingSceneEvolvesBitIdenticallyForASeed)
{
    std::string kFirst = RunFalling(2005);
    EXPECT_EQ(RunFalling(2005), kFirst);
    EXPECT_NE(RunFalling(2006), kFirst);
    EXPECT_EQ(Checksum(kFirst), FALLING_CHECKSUM);
}

TEST_F(PSysTest, FallingParticlesBounceOffTheFloorAndNeverEndBelowIt)
{
    FallingScene kScene;
    // Velocities just before the collider manager, then the particles it hit.
    std::vector<NiParticleInfo> kBefore;
    ui32x uiHits = 0, uiBounces = 0, uiChildren = 0, uiMaxActive = 0;
    f32x fLastTime = 0.0f;
    kScene.m_pkSystem->AddModifier(new ProbeModifier("before", FallingScene::COLLIDERS - 1, [&](f32x, NiPSysData *_pkData) {
        fLastTime = kScene.m_pkSystem->GetLastTime();
        kBefore.assign(_pkData->GetParticleInfo(), _pkData->GetParticleInfo() + _pkData->GetActiveVertexCount());
    }));
    kScene.m_pkSystem->AddModifier(new ProbeModifier("after", FallingScene::COLLIDERS + 1, [&](f32x _fTime, NiPSysData *_pkData) {
        ASSERT_EQ(kBefore.size(), _pkData->GetActiveVertexCount());
        for (ui32x ui = 0; ui < kBefore.size(); ui++)
        {
            const NiParticleInfo &rkInfo = _pkData->GetParticleInfo()[ui];
            if (rkInfo.m_fLastUpdate == fLastTime)
                continue;
            uiHits++;
            // Hit: on the floor, leaving with the reflected velocity times the bounce (or, hit at
            // the end of the update, with the normal part removed).
            EXPECT_NEAR(_pkData->GetVertices()[ui].z, 0.0f, 0.001f);
            NiPoint3 kV = kBefore[ui].m_kVelocity;
            NiPoint3 kExpected = rkInfo.m_fLastUpdate == _fTime && kV.z < 0.001f ? NiPoint3(kV.x, kV.y, 0.0f)
                                                                                   : NiPoint3(kV.x, kV.y, -kV.z) * 0.5f;
            uiBounces += rkInfo.m_fLastUpdate != _fTime;
            EXPECT_NEAR(rkInfo.m_kVelocity.x, kExpected.x, 1e-5f);
            EXPECT_NEAR(rkInfo.m_kVelocity.y, kExpected.y, 1e-5f);
            EXPECT_NEAR(rkInfo.m_kVelocity.z, kExpected.z, 1e-5f);
        }
    }));
    Plat_fn_vSrand(11);
    for (ui32x uiFrame = 0; uiFrame < 300; uiFrame++)
    {
        kScene.Frame(uiFrame);
        NiPSysData *pkData = kScene.Data();
        uiMaxActive = std::max<ui32x>(uiMaxActive, pkData->GetActiveVertexCount());
        for (ui32x ui = 0; ui < pkData->GetActiveVertexCount(); ui++)
        {
            const NiParticleInfo &rkInfo = pkData->GetParticleInfo()[ui];
            const NiPoint3 &rkP = pkData->GetVertices()[ui];
            uiChildren += rkInfo.m_usGeneration > 0;
            // Emitted particles start above the floor and stay over it.
            ASSERT_LT(std::fabs(rkP.x), FallingScene::FLOOR_HALF);
            ASSERT_LT(std::fabs(rkP.y), FallingScene::FLOOR_HALF);
            if (rkInfo.m_usGeneration == 0)
            {
                ASSERT_GE(rkP.z, -0.001f) << "frame " << uiFrame << " particle " << ui;
            }
            f32x fSize = pkData->GetSizes()[ui];
            ASSERT_GE(fSize, 0.0001f);
            ASSERT_LE(fSize, 1.0f);
        }
    }
    EXPECT_GT(uiHits, 100u);
    EXPECT_GT(uiBounces, 50u);
    EXPECT_GT(uiChildren, 0u);
    EXPECT_LT(uiMaxActive, ui32x(FallingScene::CAPACITY));
}

TEST_F(PSysTest, AgesStandStillWithAgeingAfterThePositionModifier)
{
    FallingScene kScene(FallingScene::POSITION + 1);
    Plat_fn_vSrand(3);
    for (ui32x uiFrame = 0; uiFrame < 300; uiFrame++)
        kScene.Frame(uiFrame);
    // The position modifier brings every last update to the update time first: nobody ages,
    // nobody dies, and the system fills up.
    NiPSysData *pkData = kScene.Data();
    EXPECT_EQ(pkData->GetActiveVertexCount(), FallingScene::CAPACITY);
    for (ui32x ui = 0; ui < pkData->GetActiveVertexCount(); ui++)
    {
        ASSERT_LE(pkData->GetParticleInfo()[ui].m_fAge, 2.0f / 90.0f + 1e-6f);
        ASSERT_EQ(pkData->GetParticleInfo()[ui].m_usGeneration, 0);
    }
}

TEST_F(PSysTest, AControlledSceneEvolvesAlikeSavedLoadedAndCloned)
{
    FallingScene kScene;
    kScene.AddControllers();
    // Saved and cloned before the system's first update.
    std::string kBytes = Save({kScene.m_spRoot});
    DumpSeed("psys_controlled_scene.nif", kBytes);
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kBytes)) << kStream.GetLastErrorMessage();
    NiNodePtr spLoaded = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
    ASSERT_NE(spLoaded, nullptr);
    EXPECT_TRUE(spLoaded->IsEqual(kScene.m_spRoot));
    NiNodePtr spClone = ExactClone<NiNode>(kScene.m_spRoot);
    auto fnSystem = [](NiNode *_pkRoot) { return static_cast<NiParticleSystem *>(_pkRoot->GetAt(3)); };

    std::vector<std::string> kFinal;
    std::vector<ui32x> kBornWhileOff;
    for (NiNode *pkRoot : {static_cast<NiNode *>(kScene.m_spRoot), static_cast<NiNode *>(spLoaded), static_cast<NiNode *>(spClone)})
    {
        NiParticleSystem *pkSystem = fnSystem(pkRoot);
        ASSERT_NE(pkSystem, nullptr);
        Plat_fn_vSrand(2005);
        ui32x uiMax = 0, uiBornOff = 0;
        for (ui32x uiFrame = 0; uiFrame < 300; uiFrame++)
        {
            FallingScene::ControlledFrame(pkRoot, uiFrame);
            f32x fTime = f32x(uiFrame) / 30.0f;
            NiPSysData *pkData = pkSystem->GetPSysData();
            uiMax = std::max<ui32x>(uiMax, pkData->GetActiveVertexCount());
            // No emitted particle is younger than the time since the run ended.
            for (ui32x ui = 0; ui < pkData->GetActiveVertexCount(); ui++)
            {
                const NiParticleInfo &rkInfo = pkData->GetParticleInfo()[ui];
                bool bOff = (fTime > 3.1f && fTime < 5.0f) || fTime > 8.1f;
                if (bOff && rkInfo.m_usGeneration == 0 && rkInfo.m_fAge < 0.05f)
                    uiBornOff++;
            }
        }
        EXPECT_GT(uiMax, 50u);
        kBornWhileOff.push_back(uiBornOff);
        kFinal.push_back(LiveBytes(pkSystem->GetPSysData()));
    }
    EXPECT_EQ(kBornWhileOff[0], 0u);
    EXPECT_EQ(kFinal[1], kFinal[0]);
    EXPECT_EQ(kFinal[2], kFinal[0]);
    // The animated parameters reached their keys' values.
    EXPECT_FLOAT_EQ(static_cast<NiPSysGravityModifier *>(fnSystem(spClone)->GetModifierByName("gravity"))->GetStrength(), 1.0f + 299.0f / 300.0f);
}
