// The quad tree's walk: the items of the cells in view with their squared distance, hidden
// cells, planes cleared for the cells below one wholly inside, and items at one place.
#include "engine/main/NiInit.h"
#include "stagebuilder/QuadTree.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace
{

std::vector<CQuadTreeItem> fn_vecGrid(i32x _iSide, f32x _fStep)
{
    std::vector<CQuadTreeItem> vecItems;
    for (i32x x = 0; x < _iSide; ++x)
        for (i32x y = 0; y < _iSide; ++y)
            vecItems.push_back({f32x(x) * _fStep, f32x(y) * _fStep, 0.0f, x * _iSide + y});
    return vecItems;
}

// The world bound of every cell node: the circle around its rectangle, at z 0.
void fn_vSetBounds(CQuadTreeCell &_roCell)
{
    NiPoint3 kCentre((_roCell.oMin.x + _roCell.oMax.x) / 2, (_roCell.oMin.y + _roCell.oMax.y) / 2, 0.0f);
    f32x dx = (_roCell.oMax.x - _roCell.oMin.x) / 2, dy = (_roCell.oMax.y - _roCell.oMin.y) / 2;
    NiBound kBound;
    kBound.SetCenterAndRadius(kCentre, std::sqrt(dx * dx + dy * dy));
    _roCell.m_spNode->SetWorldBound(kBound);
    if (_roCell.m_a_poChildren)
        for (i32x i = 0; i < 4; ++i)
            fn_vSetBounds(_roCell.m_a_poChildren[i]);
}

// The box [x0, x1] x [y0, y1] x [-1000, 1000] as six planes facing inwards.
CQuadTreeCuller fn_oBox(f32x _x0, f32x _x1, f32x _y0, f32x _y1)
{
    CQuadTreeCuller oCuller;
    oCuller.m_kPosition = NiPoint3(0.0f, 0.0f, 10.0f);
    oCuller.m_a6_kPlanes[0] = NiPlane(NiPoint3(1, 0, 0), _x0);
    oCuller.m_a6_kPlanes[1] = NiPlane(NiPoint3(-1, 0, 0), -_x1);
    oCuller.m_a6_kPlanes[2] = NiPlane(NiPoint3(0, 1, 0), _y0);
    oCuller.m_a6_kPlanes[3] = NiPlane(NiPoint3(0, -1, 0), -_y1);
    oCuller.m_a6_kPlanes[4] = NiPlane(NiPoint3(0, 0, 1), -1000.0f);
    oCuller.m_a6_kPlanes[5] = NiPlane(NiPoint3(0, 0, -1), -1000.0f);
    oCuller.m_uiActiveMask = CQuadTreeCuller::ms_uiAllPlanes;
    return oCuller;
}

std::set<i32x> fn_oPayloads(const std::vector<CQuadTreeCollected> &_rvec)
{
    std::set<i32x> o;
    for (const CQuadTreeCollected &r : _rvec)
        o.insert(r.m_iPayload);
    return o;
}

class QuadTreeWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        // 32 x 32 items over [0, 62]: the root splits and each child again.
        m_oTree.fnBuild(fn_vecGrid(32, 2.0f), 200);
        fn_vSetBounds(*m_oTree.m_poRoot);
    }
    CQuadTree m_oTree;
};

TEST_F(QuadTreeWalk, NoActivePlaneCollectsEveryItemWithItsSquaredDistance)
{
    CQuadTreeCuller oCuller = fn_oBox(-1, 1, -1, 1);
    oCuller.m_uiActiveMask = 0;
    oCuller.m_kPosition = NiPoint3(1.0f, 2.0f, 3.0f);
    std::vector<CQuadTreeCollected> vecOut;
    m_oTree.fnCollectByDistance(m_oTree.m_poRoot, oCuller, vecOut);
    ASSERT_EQ(vecOut.size(), 1024u);
    for (const CQuadTreeCollected &r : vecOut)
    {
        f32x x = f32x(r.m_iPayload / 32) * 2.0f, y = f32x(r.m_iPayload % 32) * 2.0f;
        EXPECT_FLOAT_EQ(r.m_fSquaredDistance, (x - 1) * (x - 1) + (y - 2) * (y - 2) + 9.0f);
    }
    EXPECT_EQ(oCuller.m_uiActiveMask, 0u);
}

TEST_F(QuadTreeWalk, CellsOutsideAPlaneAreSkippedAndTheMaskIsRestored)
{
    // Only the cells near the origin corner lie inside x, y <= 10.
    CQuadTreeCuller oCuller = fn_oBox(-1000, 10, -1000, 10);
    std::vector<CQuadTreeCollected> vecOut;
    m_oTree.fnCollectByDistance(m_oTree.m_poRoot, oCuller, vecOut);
    EXPECT_EQ(oCuller.m_uiActiveMask, CQuadTreeCuller::ms_uiAllPlanes);
    ASSERT_FALSE(vecOut.empty());
    EXPECT_LT(vecOut.size(), 1024u);
    std::set<i32x> oGot = fn_oPayloads(vecOut);
    EXPECT_TRUE(oGot.count(0));   // (0, 0)
    EXPECT_FALSE(oGot.count(1023)); // (62, 62)
    // Culled at the root: nothing, and the mask still restored.
    CQuadTreeCuller oAway = fn_oBox(500, 600, 500, 600);
    vecOut.clear();
    m_oTree.fnCollectByDistance(m_oTree.m_poRoot, oAway, vecOut);
    EXPECT_TRUE(vecOut.empty());
    EXPECT_EQ(oAway.m_uiActiveMask, CQuadTreeCuller::ms_uiAllPlanes);
}

TEST_F(QuadTreeWalk, HiddenCellGivesNothingNorDoItsChildren)
{
    CQuadTreeCuller oCuller = fn_oBox(-1000, 1000, -1000, 1000);
    CQuadTreeCell &roChild = m_oTree.m_poRoot->m_a_poChildren[3];
    ASSERT_NE(roChild.m_a_poChildren, nullptr);
    roChild.m_spNode->SetAppCulled(true);
    std::vector<CQuadTreeCollected> vecOut;
    m_oTree.fnCollectByDistance(m_oTree.m_poRoot, oCuller, vecOut);
    EXPECT_EQ(vecOut.size(), 768u);
    EXPECT_FALSE(fn_oPayloads(vecOut).count(1023));
    // A hidden root hides everything, with or without active planes.
    m_oTree.m_poRoot->m_spNode->SetAppCulled(true);
    oCuller.m_uiActiveMask = 0;
    vecOut.clear();
    m_oTree.fnCollectByDistance(m_oTree.m_poRoot, oCuller, vecOut);
    EXPECT_TRUE(vecOut.empty());
}

TEST_F(QuadTreeWalk, CellWhollyInsideLetsItsDescendantsSkipThePlaneTests)
{
    CQuadTreeCuller oCuller = fn_oBox(-1000, 1000, -1000, 1000);
    // A grandchild whose bound claims to lie far outside: tested, it would be culled.
    CQuadTreeCell &roGrandChild = m_oTree.m_poRoot->m_a_poChildren[1].m_a_poChildren[2];
    NiBound kFar;
    kFar.SetCenterAndRadius(NiPoint3(5000.0f, 0.0f, 0.0f), 1.0f);
    roGrandChild.m_spNode->SetWorldBound(kFar);
    EXPECT_TRUE(m_oTree.fnIsCellCulled(&roGrandChild, oCuller));
    oCuller.m_uiActiveMask = CQuadTreeCuller::ms_uiAllPlanes;

    // The root lies inside all six planes: it clears every bit and reports not culled.
    CQuadTreeCuller oCopy = oCuller;
    EXPECT_FALSE(m_oTree.fnIsCellCulled(m_oTree.m_poRoot, oCopy));
    EXPECT_EQ(oCopy.m_uiActiveMask, 0u);

    std::vector<CQuadTreeCollected> vecOut;
    m_oTree.fnCollectByDistance(m_oTree.m_poRoot, oCuller, vecOut);
    EXPECT_EQ(vecOut.size(), 1024u);
    EXPECT_EQ(oCuller.m_uiActiveMask, CQuadTreeCuller::ms_uiAllPlanes);
}

TEST(QuadTreeCull, SphereAgainstOnePlane)
{
    NiInit();
    CQuadTree oTree;
    struct SCase
    {
        f32x m_fCentreX;
        bool m_bCulled;
        ui32x m_uiMaskAfter;
    } a_oCases[] = {
        {-20.0f, true, 1u},  // wholly behind x >= 0
        {-5.0f, true, 1u},   // t = -5 = -r: culled
        {0.0f, false, 1u},   // straddling
        {5.0f, false, 0u},   // t = r: wholly inside, bit cleared
        {20.0f, false, 0u},
    };
    for (const SCase &roCase : a_oCases)
    {
        NiBound kBound;
        kBound.SetCenterAndRadius(NiPoint3(roCase.m_fCentreX, 0.0f, 0.0f), 5.0f);
        oTree.m_poRoot->m_spNode->SetWorldBound(kBound);
        CQuadTreeCuller oCuller;
        oCuller.m_a6_kPlanes[0] = NiPlane(NiPoint3(1, 0, 0), 0.0f);
        oCuller.m_uiActiveMask = 1;
        EXPECT_EQ(oTree.fnIsCellCulled(oTree.m_poRoot, oCuller), roCase.m_bCulled) << roCase.m_fCentreX;
        EXPECT_EQ(oCuller.m_uiActiveMask, roCase.m_uiMaskAfter) << roCase.m_fCentreX;
    }
}

TEST(QuadTreeBuild, EdgeCasesOfTheSplit)
{
    NiInit();
    // Ten items with limit 200: no split.
    CQuadTree oTen;
    oTen.fnBuild(fn_vecGrid(4, 1.0f), 200);
    EXPECT_EQ(oTen.m_poRoot->m_vecItems.size(), 16u);
    EXPECT_EQ(oTen.m_poRoot->m_a_poChildren, nullptr);

    // 1000 spread evenly (a 40 x 25 grid), limit 200: about 250 per child, each split again.
    std::vector<CQuadTreeItem> vecItems;
    for (i32x i = 0; i < 1000; ++i)
        vecItems.push_back({f32x(i % 40), f32x(i / 40) * 1.6f, 0.0f, i});
    CQuadTree oEven;
    oEven.fnBuild(vecItems, 200);
    ASSERT_NE(oEven.m_poRoot->m_a_poChildren, nullptr);
    EXPECT_TRUE(oEven.m_poRoot->m_vecItems.empty());
    for (i32x i = 0; i < 4; ++i)
        EXPECT_NE(oEven.m_poRoot->m_a_poChildren[i].m_a_poChildren, nullptr) << i;
}

TEST(QuadTreeBuild, ItemsAtOnePlaceStayInOneCell)
{
    NiInit();
    // Two trees at one place and one elsewhere, capacity 1: the pair's cell keeps both.
    CQuadTree oTrees;
    oTrees.fnBuild({{3.0f, 3.0f, 0.0f, 0}, {3.0f, 3.0f, 1.0f, 1}, {10.0f, 10.0f, 0.0f, 2}}, 1);
    ASSERT_NE(oTrees.m_poRoot->m_a_poChildren, nullptr);
    CQuadTreeCell &roChild0 = oTrees.m_poRoot->m_a_poChildren[0];
    EXPECT_EQ(roChild0.m_vecItems.size(), 2u);
    EXPECT_EQ(roChild0.m_a_poChildren, nullptr);
    EXPECT_EQ(oTrees.m_poRoot->m_a_poChildren[3].m_vecItems.size(), 1u);

    // Four spectators at one seat among others, capacity 2.
    std::vector<CQuadTreeItem> vecItems(4, CQuadTreeItem{1.0f, 1.0f, 0.0f, 7});
    for (i32x i = 0; i < 6; ++i)
        vecItems.push_back({f32x(i * 10), 50.0f, 0.0f, i});
    CQuadTree oSeats;
    oSeats.fnBuild(vecItems, 2);
    size_t uiTotal = 0, uiDeepest = 0;
    std::function<void(const CQuadTreeCell &, size_t)> fn_vWalk = [&](const CQuadTreeCell &_roCell, size_t _uiDepth) {
        uiTotal += _roCell.m_vecItems.size();
        uiDeepest = std::max(uiDeepest, _uiDepth);
        if (_roCell.m_a_poChildren)
            for (i32x i = 0; i < 4; ++i)
                fn_vWalk(_roCell.m_a_poChildren[i], _uiDepth + 1);
    };
    fn_vWalk(*oSeats.m_poRoot, 0);
    EXPECT_EQ(uiTotal, 10u);
    EXPECT_LT(uiDeepest, 10u);
}

} // namespace
