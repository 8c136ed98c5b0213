// Bone LOD controller: levels switch the bones' selective update and which skinned
// geometries show with which skin instances; streams and clones re-apply the level.
#include "AnimTest.h"
#include "engine/animation/NiBoneLODController.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiSkinInstance.h"
#include <cstring>

namespace
{
struct LodScene
{
    NiPointer<NiNode> m_spRoot = new NiNode;
    NiNode *m_apkBones[3];
    NiTriShape *m_apkSkins[2];
    NiPointer<NiSkinInstance> m_aspInstances[2];
    NiBoneLODController *m_pkCtlr = new NiBoneLODController;

    explicit LodScene(ui32x _uiNumLODs = 2, ui32x _uiSkinSets = 2, bool _bInstances = true)
    {
        m_spRoot->SetName("root");
        const char *apcBones[] = {"b0", "b1", "b2"};
        for (ui32x ui = 0; ui < 3; ui++)
        {
            m_apkBones[ui] = new NiNode;
            m_apkBones[ui]->SetName(apcBones[ui]);
            m_spRoot->AttachChild(m_apkBones[ui]);
        }
        const char *apcSkins[] = {"skin0", "skin1"};
        for (ui32x ui = 0; ui < 2; ui++)
        {
            m_apkSkins[ui] = new NiTriShape;
            m_apkSkins[ui]->SetName(apcSkins[ui]);
            m_spRoot->AttachChild(m_apkSkins[ui]);
            if (_bInstances)
                m_aspInstances[ui] = new NiSkinInstance;
            m_pkCtlr->AddSkinnedGeometry(m_apkSkins[ui]);
        }
        m_pkCtlr->SetNumLODs(_uiNumLODs);
        m_pkCtlr->AddBone(0, m_apkBones[0]);
        m_pkCtlr->AddBone(1, m_apkBones[1]);
        m_pkCtlr->AddBone(1, m_apkBones[2]);
        for (ui32x ui = 0; ui < _uiSkinSets; ui++)
            m_pkCtlr->AddSkin(ui, m_apkSkins[ui], m_aspInstances[ui]);
        m_pkCtlr->SetTarget(m_spRoot);
    }
    bool Shown(ui32x _uiSkin) const
    {
        return !m_apkSkins[_uiSkin]->GetAppCulled() && m_apkSkins[_uiSkin]->GetSelectiveUpdate();
    }
};
} // namespace

class BoneLOD : public AnimTest
{
};

TEST_F(BoneLOD, LevelsShowTheirBonesAndSkins)
{
    LodScene kScene;
    struct Row
    {
        i32x m_iLOD;
        bool m_bApplied;
        bool m_abBones[3];
        bool m_abShown[2];
    };
    const Row akRows[] = {
        {0, true, {true, true, true}, {true, false}},
        {0, false, {true, true, true}, {true, false}},
        {1, true, {false, true, true}, {false, true}},
        {2, false, {false, true, true}, {false, true}},
        {-2, false, {false, true, true}, {false, true}},
        {-1, true, {false, false, false}, {false, false}},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_iLOD);
        EXPECT_EQ(kScene.m_pkCtlr->SetLOD(rkRow.m_iLOD), rkRow.m_bApplied);
        for (ui32x ui = 0; ui < 3; ui++)
            EXPECT_EQ(kScene.m_apkBones[ui]->GetSelectiveUpdate(), rkRow.m_abBones[ui]) << ui;
        for (ui32x ui = 0; ui < 2; ui++)
            EXPECT_EQ(kScene.Shown(ui), rkRow.m_abShown[ui]) << ui;
    }
    kScene.m_pkCtlr->SetLOD(1);
    EXPECT_EQ(kScene.m_apkSkins[1]->GetSkinInstance(), kScene.m_aspInstances[1]);

    // A level without a skin set shows nothing.
    LodScene kShort(3, 1);
    ASSERT_TRUE(kShort.m_pkCtlr->SetLOD(2));
    EXPECT_FALSE(kShort.Shown(0));
    EXPECT_FALSE(kShort.Shown(1));
    ASSERT_TRUE(kShort.m_pkCtlr->SetLOD(0));
    EXPECT_TRUE(kShort.Shown(0));

    // No levels: nothing applies.
    NiPointer<NiBoneLODController> spEmpty = new NiBoneLODController;
    EXPECT_FALSE(spEmpty->SetLOD(-1));
    EXPECT_FALSE(spEmpty->SetLOD(0));
}

TEST_F(BoneLOD, TheGlobalLevel)
{
    LodScene kScene;
    kScene.m_pkCtlr->SetLOD(1);
    kScene.m_pkCtlr->Update(0.0f);
    EXPECT_EQ(kScene.m_pkCtlr->GetLOD(), 1);
    NiBoneLODController::ms_iGlobalLOD = 5;
    kScene.m_pkCtlr->Update(1.0f);
    EXPECT_EQ(kScene.m_pkCtlr->GetLOD(), 1);
    NiBoneLODController::ms_iGlobalLOD = 0;
    kScene.m_pkCtlr->Update(2.0f);
    EXPECT_EQ(kScene.m_pkCtlr->GetLOD(), 0);
    NiBoneLODController::ms_iGlobalLOD = -1;
}

TEST_F(BoneLOD, StreamsAndClonesApplyTheStoredLevel)
{
    // Skin sets without skin instances: a skin instance needs skin data to be saved.
    LodScene kFile(2, 2, false);
    kFile.m_pkCtlr->SetLOD(1);
    std::string kBytes = RoundTrip(kFile.m_spRoot, "anim_bone_lod.nif");
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kBytes));
    NiNode *pkRoot = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkRoot);
    NiBoneLODController *pkLoaded = NiDynamicCast<NiBoneLODController>(pkRoot->GetControllerHead());
    ASSERT_TRUE(pkLoaded);
    EXPECT_EQ(pkLoaded->GetLOD(), 1);
    EXPECT_TRUE(pkRoot->GetAt(1)->GetSelectiveUpdate());
    EXPECT_FALSE(pkRoot->GetAt(0)->GetSelectiveUpdate());
    EXPECT_TRUE(pkRoot->GetAt(3)->GetAppCulled());
    EXPECT_FALSE(pkRoot->GetAt(4)->GetAppCulled());

    LodScene kScene;
    kScene.m_pkCtlr->SetLOD(1);
    NiPointer<NiNode> spClone = static_cast<NiNode *>(kScene.m_spRoot->Clone());
    NiBoneLODController *pkClone = NiDynamicCast<NiBoneLODController>(spClone->GetControllerHead());
    ASSERT_TRUE(pkClone);
    EXPECT_EQ(pkClone->GetLOD(), 1);
    ASSERT_TRUE(pkClone->SetLOD(0));
    NiGeometry *pkCloneSkin = NiDynamicCast<NiGeometry>(spClone->GetAt(3));
    ASSERT_TRUE(pkCloneSkin);
    EXPECT_FALSE(pkCloneSkin->GetAppCulled());
    // A skin instance outside the cloned skeleton is shared, as skin cloning does.
    EXPECT_EQ(pkCloneSkin->GetSkinInstance(), kScene.m_aspInstances[0]);
    // The original keeps its level.
    EXPECT_EQ(kScene.m_pkCtlr->GetLOD(), 1);
    EXPECT_TRUE(kScene.m_apkSkins[0]->GetAppCulled());

    // Damaged counts and links of another class fail the load.
    AnimNif kBad(NiStream::MakeVersion(10, 2, 0, 0));
    kBad.OneObject("NiBoneLODController").Controller(0x0008, 0.0f, 0.0f).U32(0).U32(1).U32(70000000).Root();
    NiStream kBadStream;
    EXPECT_FALSE(Load(kBadStream, kBad.Bytes()));
    AnimNif kWrong(NiStream::MakeVersion(10, 2, 0, 0));
    kWrong.Objects({"NiBoneLODController", "NiFloatData"});
    kWrong.ObjectStart().Controller(0x0008, 0.0f, 0.0f).U32(0).U32(1).U32(1).U32(1).U32(1).U32(0).U32(0);
    kWrong.ObjectStart().U32(0);
    kWrong.Root();
    NiStream kWrongStream;
    EXPECT_FALSE(Load(kWrongStream, kWrong.Bytes()));
    // The same failure with the controller's next link on itself: the load that fails must
    // still free it (the leak check at exit catches a loop left standing).
    AnimNif kLoop(NiStream::MakeVersion(10, 2, 0, 0));
    kLoop.Objects({"NiBoneLODController", "NiFloatData"});
    kLoop.ObjectStart().U32(0).U16(0x0008).F32(1.0f).F32(0.0f).F32(0.0f).F32(0.0f).U32(0xFFFFFFFF);
    kLoop.U32(0).U32(1).U32(1).U32(1).U32(1).U32(0).U32(0);
    kLoop.ObjectStart().U32(0);
    kLoop.Root();
    NiStream kLoopStream;
    EXPECT_FALSE(Load(kLoopStream, kLoop.Bytes()));
}

TEST_F(BoneLOD, LinksOutsideTheTargetsTreeAreCutOnLoad)
{
    // A skin beside the skeleton, under the same scene root, is kept; a geometry that only
    // the controller links to is freed by the stream at the end of the load, so the link to
    // it must not survive (cloning or a level change would touch freed memory).
    NiPointer<NiNode> spScene = new NiNode;
    NiNode *pkSkeleton = new NiNode;
    NiNode *pkBone = new NiNode;
    NiTriShape *pkBeside = new NiTriShape;
    NiPointer<NiTriShape> spLoose = new NiTriShape;
    spScene->AttachChild(pkSkeleton);
    spScene->AttachChild(pkBeside);
    pkSkeleton->AttachChild(pkBone);
    NiBoneLODController *pkCtlr = new NiBoneLODController;
    pkCtlr->SetNumLODs(2);
    pkCtlr->AddBone(0, pkBone);
    pkCtlr->AddSkinnedGeometry(pkBeside);
    pkCtlr->AddSkinnedGeometry(spLoose);
    pkCtlr->AddSkin(0, pkBeside, nullptr);
    pkCtlr->AddSkin(1, spLoose, nullptr);
    pkCtlr->SetTarget(pkSkeleton);

    // Saved with the loose geometry as a second root, then that root is dropped from the
    // file's root list (its last link), as a damaged or hostile file would have it.
    std::string kBytes = Save({spScene, spLoose});
    ASSERT_GE(kBytes.size(), 8u);
    ui32x uiRoots = 0;
    std::memcpy(&uiRoots, kBytes.data() + kBytes.size() - 12, 4);
    ASSERT_EQ(uiRoots, 2u);
    uiRoots = 1;
    kBytes.resize(kBytes.size() - 4);
    std::memcpy(&kBytes[kBytes.size() - 8], &uiRoots, 4);

    NiPointer<NiNode> spLoaded;
    {
        NiStream kStream;
        ASSERT_TRUE(Load(kStream, kBytes)) << kStream.GetLastErrorMessage();
        ASSERT_EQ(kStream.GetRootObjectCount(), 1u);
        spLoaded = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
    }
    ASSERT_TRUE(spLoaded);
    NiNode *pkLoadedSkeleton = NiDynamicCast<NiNode>(spLoaded->GetAt(0));
    ASSERT_TRUE(pkLoadedSkeleton);
    NiBoneLODController *pkLoaded = NiDynamicCast<NiBoneLODController>(pkLoadedSkeleton->GetControllerHead());
    ASSERT_TRUE(pkLoaded);
    NiPointer<NiNode> spClone = static_cast<NiNode *>(spLoaded->Clone());
    ASSERT_TRUE(pkLoaded->SetLOD(1));
    ASSERT_TRUE(pkLoaded->SetLOD(0));
    // The skin beside the skeleton still follows the levels.
    EXPECT_FALSE(spLoaded->GetAt(1)->GetAppCulled());
    ASSERT_TRUE(pkLoaded->SetLOD(1));
    EXPECT_TRUE(spLoaded->GetAt(1)->GetAppCulled());
}
