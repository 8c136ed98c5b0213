// The audience controller: its species pools and quad tree, the nearest spectators shown each
// frame up to the level's limit, the culling log line and its virtual operations.
#include "stagebuilder/RoadBorderAudienceControler.h"
#include "basic/Assert.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiProperty.h"
#include "stagebuilder/QuadTree.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/tests/RoadFixture.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace
{
using RoadFixture::CLogCapture;

// Replaces the global switches with a text that sets just the audience level. A controller takes
// its limit from them in its constructor, so the level has to be set before the controller is
// made; changing it later is not expected to resize one that exists.
void fn_vSetAudienceLevel(i32x _iLevel)
{
    const std::string oText = "<stagebuilder><generate audience=\"" + std::to_string(_iLevel) + "\"/></stagebuilder>";
    fn_vReadStageBuilderConfigText(oText.c_str(), oText.size());
}

// The model has a child so that cloning it has a small tree to copy, not a lone node. It comes
// back as a raw pointer with no reference held, so the caller must store it in a smart pointer, as
// Data does.
NiNode *fn_pkModel(const std::string &_roName)
{
    NiNode *pkNode = new NiNode;
    pkNode->SetName(_roName.c_str());
    pkNode->AttachChild(new NiNode);
    return pkNode;
}

// Each test gets a camera and an empty target node. The usual order is Make for the controller,
// fnSetAudienceData with the records from Data, then Update, after which the children of the
// species roots are the spectators shown.
class AudienceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The engine must be up before the first node is made. The culling log state is static and
        // outlives a controller, so it is reset here; otherwise the update count of one test would
        // shift the log lines expected in the next.
        NiInit();
        fn_vAssertResetSites();
        RoadBorderAudienceControler::s_fn_vResetCullingLog();
        m_spTarget = new NiNode;
        m_spTarget->SetName("AudienceControlerNode");
        // At 10 m over the origin, looking along +x.
        m_spCamera = new NiCamera;
        // One unit to each side at distance 1 gives 45 degrees either way, so a point is in view
        // when its sideways and vertical offsets are smaller than its distance ahead. The far
        // plane at 5000 lies well beyond the 300 m at which spectators stop being collected.
        m_spCamera->SetViewVolume(NiFrustum(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 5000.0f));
        m_spCamera->SetTranslate(NiPoint3(0.0f, 0.0f, 10.0f));
        // The world position must be current before aiming, because the direction is taken from
        // it. The aim point has the camera's own height, which keeps the view level.
        m_spCamera->Update(0.0f);
        m_spCamera->AimAtWorldPoint(NiPoint3(100.0f, 0.0f, 10.0f), NiPoint3(0.0f, 0.0f, 1.0f));
    }
    void TearDown() override
    {
        // Unlinks the controller from its target while both still exist, before the fixture's
        // members are released.
        if (m_spController)
            m_spController->SetTarget(nullptr);
        // The switches are global, so the level goes back to 0 for whatever test runs next.
        fn_vSetAudienceLevel(0);
    }
    // Species are dealt out in turn: with two species, records 0, 2 and 4 get species 0 and
    // records 1 and 3 get species 1. A species count of 0 is replaced by 1 in the remainder to
    // avoid dividing by zero. The rotation is the identity.
    RoadBorderAudienceData *Data(const std::vector<NiPoint3> &_rvecAt, ui32x _uiSpecies)
    {
        RoadBorderAudienceData *poData = new RoadBorderAudienceData;
        for (ui32x i = 0; i < _uiSpecies; i++)
            poData->m_AudienceGfxObjects.push_back(fn_pkModel("spectator_" + std::to_string(i)));
        for (size_t i = 0; i < _rvecAt.size(); i++)
            poData->m_vecAudience.push_back(fn_oMakeAudienceRecord(ui32x(i % (_uiSpecies ? _uiSpecies : 1)), _rvecAt[i],
                                                                   NiMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1)));
        return poData;
    }
    // The level comes first because the constructor reads it. The target is set here, before any
    // audience data, because set-up hangs the species roots under it and reports an assertion when
    // there is none.
    void Make(i32x _iLevel)
    {
        fn_vSetAudienceLevel(_iLevel);
        m_spController = new RoadBorderAudienceControler;
        m_spController->fnSetCamera(m_spCamera);
        m_spController->SetTarget(m_spTarget);
    }
    // Counts clones attached to the species roots. Set-up leaves whole pools attached, so before
    // the first working Update this is the pool size and not the number of spectators in view.
    ui32x Shown() const
    {
        ui32x uiShown = 0;
        for (const NiNodePtr &rspRoot : m_spController->m_vecSpeciesRoots)
            uiShown += rspRoot->GetChildCount();
        return uiShown;
    }

    // Members are destroyed in reverse order, so the controller goes before the camera and the
    // target it works with.
    NiNodePtr m_spTarget;
    NiCameraPtr m_spCamera;
    RoadBorderAudienceControlerPtr m_spController;
};

TEST_F(AudienceTest, LevelsGiveTheMostSpectatorsShown)
{
    // Pairs of level and expected limit. From level 1 the limit doubles, 75 times 2 to the power
    // of level minus 1, so level 5 gives 75 * 16 = 1200. Levels below 0 count as 0 and levels
    // above 5 count as 5.
    const i32x a_a2_iCases[][2] = {{-2, 0}, {0, 0}, {1, 75}, {2, 150}, {3, 300}, {4, 600}, {5, 1200}, {7, 1200}};
    for (const auto &roCase : a_a2_iCases)
    {
        EXPECT_EQ(RoadBorderAudienceControler::s_fn_iMaxShownForLevel(roCase[0]), roCase[1]);
        fn_vSetAudienceLevel(roCase[0]);
        RoadBorderAudienceControlerPtr spController = new RoadBorderAudienceControler;
        EXPECT_EQ(spController->m_iMaxShown, roCase[1]) << roCase[0];
        EXPECT_EQ(spController->GetFlags(), 12u);
        EXPECT_EQ(spController->GetFrequency(), 1.0f);
    }
}

TEST_F(AudienceTest, SetUpClonesEveryPoolAndBuildsTheTreeWithABillboardPerSpectator)
{
    Make(1);
    std::vector<NiPoint3> vecAt;
    // Eight columns by five rows, x from 20 to 41 and y from -8 to 8: forty distinct points,
    // enough to force the tree to split.
    for (i32x i = 0; i < 40; i++)
        vecAt.push_back(NiPoint3(20.0f + f32x(i % 8) * 3.0f, f32x(i / 8) * 4.0f - 8.0f, 0.0f));
    m_spController->fnSetAudienceData(Data(vecAt, 2));
    ASSERT_EQ(m_spController->m_vecSpeciesRoots.size(), 2u);
    for (ui32x i = 0; i < 2; i++)
    {
        EXPECT_EQ(std::string(m_spController->m_vecSpeciesRoots[i]->GetName()), "Audience root " + std::to_string(i));
        EXPECT_EQ(m_spController->m_vecSpeciesRoots[i]->GetParent(), m_spTarget.GetRaw());
        // Each pool is sized by the limit of 75, not by the 20 records its species has, and the
        // whole pool starts out attached and counted as shown.
        EXPECT_EQ(m_spController->m_vecSpecies[i].size(), 75u);
        EXPECT_EQ(m_spController->m_vecShown[i], 75u);
        EXPECT_EQ(m_spController->m_vecSpeciesRoots[i]->GetChildCount(), 75u);
        // The pool holds copies; the model itself stays in the audience data.
        EXPECT_NE(m_spController->m_vecSpecies[i][0].GetRaw(), m_spController->fnGetQuadTree()->m_AudienceGfxObjects[i].GetRaw());
    }
    CQuadTreeCell *poRoot = m_spController->m_QTAudience->m_poRoot;
    EXPECT_STREQ(poRoot->m_spNode->GetName(), "QT Audience");
    ASSERT_NE(poRoot->m_a_poChildren, nullptr);
    // Every spectator has a billboard in a leaf, half a metre above it, kept by the optimiser.
    ui32x uiBillboards = 0;
    // Walks the tree with an explicit stack. Inner cells only push their four children; the checks
    // are made on leaves.
    std::vector<CQuadTreeCell *> vecCells = {poRoot};
    while (!vecCells.empty())
    {
        CQuadTreeCell *poCell = vecCells.back();
        vecCells.pop_back();
        if (poCell->m_a_poChildren)
        {
            for (i32x i = 0; i < 4; i++)
                vecCells.push_back(&poCell->m_a_poChildren[i]);
            continue;
        }
        EXPECT_LE(poCell->m_vecItems.size(), 3u);
        for (size_t i = 0; i < poCell->m_vecItems.size(); i++)
        {
            // Child i of a leaf's node belongs to item i of the leaf, so the two lists must keep
            // the same order.
            NiBillboardNode *pkBillboard = NiDynamicCast<NiBillboardNode>(poCell->m_spNode->GetAt(ui32x(i)));
            ASSERT_NE(pkBillboard, nullptr);
            const CQuadTreeItem &roItem = poCell->m_vecItems[i];
            EXPECT_EQ(pkBillboard->GetTranslate(), NiPoint3(roItem.x, roItem.y, roItem.z + 0.5f));
            EXPECT_NE(pkBillboard->GetExtraData("NiOptimizeKeep"), nullptr);
            // Compares pointers: the billboards of one cell share a single extra data object.
            EXPECT_EQ(pkBillboard->GetExtraData("NiOptimizeKeep"), poCell->m_spNode->GetAt(0)->GetExtraData("NiOptimizeKeep"));
            uiBillboards++;
        }
    }
    // A total equal to the record count shows that splitting neither lost a spectator nor put one
    // in two leaves.
    EXPECT_EQ(uiBillboards, 40u);
}

TEST_F(AudienceTest, NearestFirstUpToTheLimitWithTiesInRecordOrder)
{
    Make(3);
    // 1000 spectators in front of the camera, in mirrored pairs at equal distances.
    std::vector<NiPoint3> vecAt;
    // x falls from 250 to about 25, so the nearest spectators are the last records and taking the
    // first 300 would fail. Each pair differs in the sign of y alone, which gives exact ties. All
    // of them are within 300 m and in view, hence 1000 collected.
    for (i32x i = 0; i < 500; i++)
    {
        const f32x x = 250.0f - f32x(i) * 0.45f, y = f32x(i % 7);
        vecAt.push_back(NiPoint3(x, y, 0.0f));
        vecAt.push_back(NiPoint3(x, -y, 0.0f));
    }
    m_spController->fnSetAudienceData(Data(vecAt, 1));
    m_spController->Update(0.0f);
    EXPECT_EQ(m_spController->m_vecQuery.size(), 1000u);
    ASSERT_EQ(Shown(), 300u);

    std::vector<size_t> vecOrder(vecAt.size());
    for (size_t i = 0; i < vecOrder.size(); i++)
        vecOrder[i] = i;
    const NiPoint3 kEye(0.0f, 0.0f, 10.0f);
    // The expected order is worked out independently. A stable sort keeps equal distances in
    // record order, which is the tie rule the controller has to match.
    std::stable_sort(vecOrder.begin(), vecOrder.end(),
                     [&](size_t a, size_t b) { return (vecAt[a] - kEye).SqrLength() < (vecAt[b] - kEye).SqrLength(); });
    NiNode *pkRoot = m_spController->m_vecSpeciesRoots[0];
    // With one species, child k of its root must be the k-th nearest record, so the order of the
    // children is checked as well as the choice.
    for (ui32x k = 0; k < 300; k++)
    {
        ASSERT_NE(pkRoot->GetAt(k), nullptr);
        EXPECT_EQ(pkRoot->GetAt(k)->GetTranslate(), vecAt[vecOrder[k]]) << k;
    }
    // The clones were placed in the world by the target's update.
    EXPECT_EQ(pkRoot->GetAt(0)->GetWorldTranslate(), vecAt[vecOrder[0]]);
}

TEST_F(AudienceTest, FewerInViewThanTheLimitShowsThemAllAndTheFarPlaneIsPutBack)
{
    Make(2);
    // Record 1 is behind the camera and record 3 is at 400 m; both are of species 1, which
    // therefore shows nobody. Record 2, at about 299.002 m, is just inside the limit.
    std::vector<NiPoint3> vecAt = {NiPoint3(50.0f, 0.0f, 0.0f), NiPoint3(-50.0f, 0.0f, 0.0f), NiPoint3(299.0f, 1.0f, 10.0f),
                                   NiPoint3(400.0f, 0.0f, 10.0f), NiPoint3(60.0f, 5.0f, 0.0f)};
    m_spController->fnSetAudienceData(Data(vecAt, 2));
    // Copied before Update for the comparison below: narrowing the view to 300 m must leave no
    // trace on a camera that others may use.
    const NiPlane kFar = m_spCamera->GetWorldPlane(NiCamera::FAR_PLANE);
    m_spController->Update(0.0f);
    // Behind the camera and beyond 300 m: not collected.
    EXPECT_EQ(m_spController->m_vecQuery.size(), 3u);
    EXPECT_EQ(Shown(), 3u);
    EXPECT_EQ(m_spController->m_vecShown, (std::vector<ui32x>{3, 0})) << "records 0, 2 and 4 are of species 0";
    EXPECT_EQ(m_spCamera->GetWorldPlane(NiCamera::FAR_PLANE), kFar);
}

TEST_F(AudienceTest, LevelZeroShowsNothingAndUpdateDoesNothing)
{
    Make(0);
    m_spController->fnSetAudienceData(Data({NiPoint3(20.0f, 0.0f, 0.0f)}, 1));
    EXPECT_EQ(m_spController->m_vecSpecies[0].size(), 0u);
    m_spController->m_vecQuery.push_back({0, 1.0f});
    m_spController->Update(0.0f);
    EXPECT_EQ(m_spController->m_vecQuery.size(), 1u) << "untouched";
    EXPECT_EQ(Shown(), 0u);

    // No camera or no target: nothing either.
    Make(2);
    m_spController->fnSetAudienceData(Data({NiPoint3(20.0f, 0.0f, 0.0f)}, 1));
    // The camera is taken away after set-up. An Update that went ahead would leave one spectator
    // for the single record, so the 150 still attached show that it returned early.
    m_spController->fnSetCamera(nullptr);
    m_spController->Update(0.0f);
    EXPECT_EQ(Shown(), 150u) << "as set-up left them";
}

TEST_F(AudienceTest, ASecondSetUpReportsAndRebuilds)
{
    Make(1);
    m_spController->fnSetAudienceData(Data({NiPoint3(20.0f, 0.0f, 0.0f), NiPoint3(30.0f, 0.0f, 0.0f)}, 2));
    CQuadTree *poFirst = m_spController->m_QTAudience.get();
    // Opened after the first set-up, so the message looked for below can come from the second one
    // alone.
    CLogCapture oLog;
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    m_spController->fnSetAudienceData(Data({NiPoint3(25.0f, 0.0f, 0.0f)}, 1));
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1);
    EXPECT_TRUE(oLog.Has("On passe 2x dans setaudience data"));
    EXPECT_NE(m_spController->m_QTAudience.get(), nullptr);
    (void)poFirst;
    // A single spectator needs no split, so it stays in the root cell.
    EXPECT_EQ(m_spController->m_QTAudience->m_poRoot->m_vecItems.size(), 1u);
    EXPECT_EQ(m_spController->fnGetQuadTree()->m_vecAudience.size(), 1u);
    EXPECT_EQ(m_spTarget->GetChildCount(), 1u) << "the first set-up's species roots are gone";
    m_spController->Update(0.0f);
    EXPECT_EQ(Shown(), 1u);
}

TEST_F(AudienceTest, WithoutATargetTheSetUpIsReported)
{
    // Make is not used because it would set a target. The missing target costs one report, and the
    // pool of 75 is still filled.
    fn_vSetAudienceLevel(1);
    RoadBorderAudienceControlerPtr spController = new RoadBorderAudienceControler;
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    spController->fnSetAudienceData(Data({NiPoint3(20.0f, 0.0f, 0.0f)}, 1));
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1);
    EXPECT_EQ(spController->m_vecSpecies[0].size(), 75u);
}

TEST_F(AudienceTest, NoCloneIsMadeOrDroppedAfterSetUp)
{
    Make(2);
    std::vector<NiPoint3> vecAt;
    for (i32x i = 0; i < 400; i++)
        vecAt.push_back(NiPoint3(10.0f + f32x(i % 40) * 5.0f, f32x(i / 40) * 3.0f - 15.0f, 0.0f));
    m_spController->fnSetAudienceData(Data(vecAt, 3));
    // Raw pointers hold no references, so this copy cannot keep a clone alive and hide its
    // release.
    std::vector<std::vector<NiAVObject *>> vecPools;
    for (const auto &rvecPool : m_spController->m_vecSpecies)
    {
        vecPools.emplace_back();
        for (const NiAVObjectPtr &rspClone : rvecPool)
            vecPools.back().push_back(rspClone);
    }
    // Taken once set-up is complete. The camera then moves 15 m a frame through the crowd, so the
    // spectators shown change while the object total must not.
    const ui32x uiObjects = NiRefObject::GetTotalObjectCount();
    for (i32x iFrame = 0; iFrame < 12; iFrame++)
    {
        m_spCamera->SetTranslate(NiPoint3(f32x(iFrame) * 15.0f, 0.0f, 10.0f));
        m_spCamera->Update(0.0f);
        m_spController->Update(f32x(iFrame));
        EXPECT_LE(Shown(), 150u * 3u);
    }
    EXPECT_EQ(NiRefObject::GetTotalObjectCount(), uiObjects);
    // Each clone must also keep its slot in its pool; showing and hiding attaches and detaches
    // clones without reordering the pool.
    for (size_t i = 0; i < vecPools.size(); i++)
        for (size_t k = 0; k < vecPools[i].size(); k++)
            EXPECT_EQ(m_spController->m_vecSpecies[i][k].GetRaw(), vecPools[i][k]);
}

TEST_F(AudienceTest, SpeciesWithoutAPoolAreSkipped)
{
    Make(1);
    RoadBorderAudienceData *poData = Data({NiPoint3(20.0f, 0.0f, 0.0f), NiPoint3(21.0f, 0.0f, 0.0f), NiPoint3(22.0f, 0.0f, 0.0f)}, 2);
    // Two ways to have no pool: species 1 has no model, and the third record names model 9 where
    // only 0 and 1 exist. Both are changed before set-up, which is when the pools are built.
    poData->m_AudienceGfxObjects[1] = nullptr;
    poData->m_vecAudience[2].m_uiModel = 9;
    m_spController->fnSetAudienceData(poData);
    EXPECT_EQ(m_spController->m_vecSpecies[1].size(), 0u);
    m_spController->Update(0.0f);
    // All three are still collected. The ones without a pool are passed over later, when clones
    // are handed out, so just the first record is shown.
    EXPECT_EQ(m_spController->m_vecQuery.size(), 3u);
    EXPECT_EQ(m_spController->m_vecShown, (std::vector<ui32x>{1, 0}));
}

TEST_F(AudienceTest, FourSpectatorsAtOnePointStillBuild)
{
    Make(1);
    // Four is more than the three a leaf normally holds, but no split can separate equal points,
    // so the root keeps them all.
    m_spController->fnSetAudienceData(Data(std::vector<NiPoint3>(4, NiPoint3(30.0f, 2.0f, 1.0f)), 1));
    EXPECT_EQ(m_spController->m_QTAudience->m_poRoot->m_vecItems.size(), 4u);
    m_spController->Update(0.0f);
    EXPECT_EQ(Shown(), 4u);

    // Four at one point beside a fifth on the same line: halving ends when the floats cannot.
    std::vector<NiPoint3> vecAt(4, NiPoint3(30.0f, 2.0f, 1.0f));
    vecAt.push_back(NiPoint3(13.144604f, 2.0f, 1.0f));
    m_spController->fnSetAudienceData(Data(vecAt, 1));
    m_spController->Update(0.0f);
    EXPECT_EQ(Shown(), 5u);
}

TEST_F(AudienceTest, CullingLineOnlyWhenTheCountChangesAtMostOncePer21Updates)
{
    Make(1);
    std::vector<NiPoint3> vecAt;
    for (i32x i = 0; i < 30; i++)
        vecAt.push_back(NiPoint3(20.0f + f32x(i) * 8.0f, 0.0f, 0.0f));
    m_spController->fnSetAudienceData(Data(vecAt, 2));
    CLogCapture oLog;
    // Counts the lines printed so far by looking for their first word, moving one character past
    // each match.
    auto fn_iLines = [&]() {
        i32x iCount = 0;
        for (size_t uiAt = oLog.m_oText.find("Culling "); uiAt != std::string::npos; uiAt = oLog.m_oText.find("Culling ", uiAt + 1))
            iCount++;
        return iCount;
    };
    // The first line is due on update 21, so 20 updates print nothing and the next one does.
    for (i32x i = 0; i < 20; i++)
        m_spController->Update(0.0f);
    EXPECT_EQ(fn_iLines(), 0);
    m_spController->Update(0.0f);
    EXPECT_EQ(fn_iLines(), 1);
    EXPECT_TRUE(oLog.Has("Culling 30 spectators, number of species 2"));
    // The same count: never logged again.
    for (i32x i = 0; i < 50; i++)
        m_spController->Update(0.0f);
    EXPECT_EQ(fn_iLines(), 1);
    // The count changes every frame: one line per 21 updates.
    for (i32x i = 0; i < 63; i++)
    {
        // On odd frames the camera stands at x = 100 with at least the ten spectators from 20 to
        // 92 behind it. As 21 is odd, updates 21 apart see different counts, so each due line has
        // a change to log: 63 / 21 = 3 more, 4 in all.
        m_spCamera->SetTranslate(NiPoint3(f32x(i % 2) * 100.0f, 0.0f, 10.0f));
        m_spCamera->Update(0.0f);
        m_spController->Update(0.0f);
    }
    EXPECT_EQ(fn_iLines(), 4);
}

TEST_F(AudienceTest, VirtualOperationsAnswerAsTheControllerDefinesThem)
{
    Make(1);
    RoadBorderAudienceControler *poController = m_spController;
    EXPECT_STREQ(poController->GetRTTI()->GetName(), "RoadBorderAudienceControler");
    EXPECT_TRUE(NiIsKindOf<NiTimeController>(poController));
    NiCloningProcess kCloning;
    // Cloning gives back the controller itself, not a copy.
    EXPECT_EQ(poController->CreateClone(kCloning), poController);
    EXPECT_EQ(poController->GetBlockAllocationSize(), 0u);
    EXPECT_EQ(poController->GetGroup(), nullptr);
    EXPECT_FALSE(poController->AffectsTransform());
    EXPECT_FALSE(poController->AffectsVertices());
    EXPECT_TRUE(poController->IsStreamable());
    EXPECT_TRUE(poController->AcceptsTarget(m_spTarget));
    NiPropertyPtr spProperty = new NiAlphaProperty;
    EXPECT_FALSE(poController->AcceptsTarget(spProperty));
    EXPECT_FALSE(poController->AcceptsTarget(nullptr));

    const ui32x uiBefore = fn_uiAssertGetReportCount();
    NiNodePtr spOther = new NiNode;
    EXPECT_FALSE(poController->IsEqual(spOther));
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1) << "compared with another kind";
    // The twin needs the same level before it is made and the same target afterwards to compare
    // equal. Comparing two controllers adds no report, unlike the comparison with a node above.
    fn_vSetAudienceLevel(1);
    RoadBorderAudienceControlerPtr spTwin = new RoadBorderAudienceControler;
    spTwin->SetTarget(m_spTarget);
    EXPECT_TRUE(poController->IsEqual(spTwin));
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1);
    // TearDown unlinks just the fixture's own controller, so the twin is taken off the shared
    // target here.
    spTwin->SetTarget(nullptr);
}

} // namespace
