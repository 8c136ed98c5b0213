// Tree strips and tree groups: chunks of ten thousand trees, rows as textured quads rising
// s x H, the seed restarting per cell and per group, and shapes within 16-bit indices.
#include "stagebuilder/ForestTreeGroup.h"
#include "stagebuilder/tests/ForestFixture.h"
#include <functional>
#include <vector>

using namespace ForestFixture;

namespace
{

// Checks the geometry of the far trees: groups with one quad per tree, and strips with one quad
// per row of trees. The fixture prepares a controller with a light, a target node and the kit's
// kinds, which must exist before groups or strips are made from a kind's index. Tests then read
// vertices, texture coordinates and indices back from the shapes, found through the tree groups or
// by walking the strips node. Two tests build a ForestTreeGroup directly, without going through
// the controller.
class TreeGroupTest : public ForestTest
{
protected:
    void SetUp() override
    {
        ForestTest::SetUp();
        // Must come before the controller is constructed. Switch 1 gives no live trees and a
        // single tree per kind, which is all the far geometry needs.
        fn_vSwitch(1);
        m_spForests = new NiNode;
        m_spForests->SetName("Forests");
        m_spController = new ForestController(nullptr);
        m_spController->fnSetLight(s_fn_spSun());
        m_spController->SetTarget(m_spForests);
        ForestDesc oDesc;
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can index
        // kind 0 without asking.
        ASSERT_NE(m_spController->fnCreateForests(oDesc, "Plain"), nullptr);
    }
    // The unscaled height of kind 0. Compare it only with geometry made for index 0, since another
    // kind can have another height.
    f32x fn_fHeight()
    {
        f32x fWidth, fDepth, fHeight;
        m_spController->fnGetKind(0)->m_vecInstances[0]->fnGetSize(fWidth, fDepth, fHeight);
        return fHeight;
    }
    // The strip shapes below "Tree Strips", children first as they were made.
    std::vector<NiTriShape *> fn_vecStripShapes()
    {
        std::vector<NiTriShape *> vecShapes;
        // A std::function, because a plain lambda has no name by which to call itself. An empty
        // slot gives null, both casts then give null, and the walk stops there.
        std::function<void(NiAVObject *)> fn_vWalk = [&](NiAVObject *_pkObject) {
            if (NiTriShape *pkShape = NiDynamicCast<NiTriShape>(_pkObject))
                vecShapes.push_back(pkShape);
            if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
                for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
                    fn_vWalk(pkNode->GetAt(ui));
        };
        fn_vWalk(m_spController->fnGetStripsNode());
        return vecShapes;
    }
    // The cast is unchecked: pass a shape that exists and carries triangle data.
    static NiTriShapeData *Data(NiTriShape *_pkShape) { return static_cast<NiTriShapeData *>(_pkShape->GetModelData()); }

    NiNodePtr m_spForests;
    ForestControllerPtr m_spController;
};

// Columns of 200, five units apart: index 199 is at (995, 0, 1) and index 200 at (0, 5, 1). No two
// positions are the same, so comparing one position is enough to tell which tree it is.
std::vector<NiPoint3> fn_vecGrid(i32x _iCount)
{
    std::vector<NiPoint3> vecPositions;
    for (i32x i = 0; i < _iCount; i++)
        vecPositions.emplace_back(f32x(i % 200) * 5.0f, f32x(i / 200) * 5.0f, 1.0f);
    return vecPositions;
}

TEST_F(TreeGroupTest, GroupsOfTenThousand)
{
    // 25000 leaves a remainder of 5000, exactly 10000 must not add an empty second group, and 0
    // makes no group at all. A full group has 40000 vertices, which still fits 16-bit indices.
    const struct
    {
        i32x m_iTrees;
        std::vector<size_t> m_vecGroups;
    } a_oCases[] = {{25000, {10000, 10000, 5000}}, {10000, {10000}}, {1, {1}}, {0, {}}};
    for (const auto &roCase : a_oCases)
    {
        // A new controller and target for each case, as groups add up in a controller and would
        // spoil the counts of the next case.
        ForestControllerPtr spController = new ForestController(nullptr);
        NiNodePtr spTarget = new NiNode;
        spController->SetTarget(spTarget);
        ForestDesc oDesc;
        ASSERT_NE(spController->fnCreateForests(oDesc, "Plain"), nullptr);
        const std::vector<NiPoint3> vecPositions = fn_vecGrid(roCase.m_iTrees);
        spController->fnCreateTreeGroups(vecPositions, 1);
        const auto &rvecGroups = spController->fnGetTreeGroups();
        ASSERT_EQ(rvecGroups.size(), roCase.m_vecGroups.size()) << roCase.m_iTrees;
        // Index of the first position the next group should hold: 0, 10000 and 20000 for 25000
        // trees. At the end it must equal the number of positions, so none is dropped or used
        // twice.
        size_t uiFirst = 0;
        for (size_t g = 0; g < rvecGroups.size(); g++)
        {
            const ForestTreeGroup &roGroup = *rvecGroups[g];
            ASSERT_EQ(roGroup.m_vecPositions.size(), roCase.m_vecGroups[g]);
            // In order, every position in exactly one group.
            EXPECT_EQ(roGroup.m_vecPositions.front(), vecPositions[uiFirst]);
            uiFirst += roGroup.m_vecPositions.size();
            NiTriShapeData *pkData = Data(roGroup.m_spShape);
            EXPECT_EQ(pkData->GetVertexCount(), 4 * roCase.m_vecGroups[g]);
            EXPECT_EQ(pkData->GetTriangleCount(), 2 * roCase.m_vecGroups[g]);
            EXPECT_EQ(pkData->GetConsistency(), NiGeometryData::STATIC);
            EXPECT_EQ(roGroup.m_spShape->GetParent(), spTarget.GetRaw());
            // Stencil and alpha, then the composite map's texturing and vertex colours.
            EXPECT_EQ(roGroup.m_spShape->GetPropertyList().GetSize(), 4u);
            EXPECT_NE(roGroup.m_spShape->GetProperty(NiProperty::TEXTURING), nullptr);
            EXPECT_NE(roGroup.m_spShape->GetProperty(NiProperty::STENCIL), nullptr);
        }
        EXPECT_EQ(uiFirst, vecPositions.size());
    }
}

TEST_F(TreeGroupTest, AGroupsQuadsStandOnTheirTreesInTheTreeColour)
{
    const std::vector<NiPoint3> vecPositions = {NiPoint3(100, 200, 3), NiPoint3(-50, 10, 7)};
    m_spController->fnCreateTreeGroups(vecPositions, 0);
    ASSERT_EQ(m_spController->fnGetTreeGroups().size(), 1u);
    const ForestTreeGroup &roGroup = *m_spController->fnGetTreeGroups()[0];
    NiTriShapeData *pkData = Data(roGroup.m_spShape);
    const f32x H = fn_fHeight();
    for (size_t t = 0; t < 2; t++)
    {
        // Each tree owns four vertices in a row, so tree 1 starts at vertex 4. Here 0 and 1 are
        // the floor corners and 2 is at the top; the strips have it the other way round.
        const NiPoint3 *pkV = pkData->GetVertices() + 4 * t;
        // The card's floor corners are at the tree's foot, its top up to 1.2 H above.
        EXPECT_NEAR((pkV[0] + pkV[1]).x * 0.5f, vecPositions[t].x, 1e-3f);
        EXPECT_NEAR((pkV[0] + pkV[1]).y * 0.5f, vecPositions[t].y, 1e-3f);
        // The height varies per tree by a factor from 0.8 to 1.2, so only the range can be tested,
        // with a little room for rounding.
        EXPECT_GE(pkV[2].z - vecPositions[t].z, 0.8f * H - 1e-3f);
        EXPECT_LE(pkV[2].z - vecPositions[t].z, 1.2f * H + 1e-3f);
        EXPECT_EQ(pkData->GetColors()[4 * t], m_spController->fnGetTreeColor());
    }
    const ui16x *pus = pkData->GetTriList();
    // Two triangles per quad, 0 1 2 and 0 2 3; the second quad repeats the pattern with 4 added.
    EXPECT_EQ(std::vector<ui16x>(pus, pus + 12), (std::vector<ui16x>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // The bound covers every vertex.
    const NiBound &rkBound = pkData->GetBound();
    for (ui32x v = 0; v < 8; v++)
        EXPECT_LE((pkData->GetVertices()[v] - rkBound.GetCenter()).Length(), rkBound.GetRadius() + 1e-3f);
}

TEST_F(TreeGroupTest, TheSamePositionsTwiceGiveTheSameGeometry)
{
    const std::vector<NiPoint3> vecPositions = fn_vecGrid(300);
    ForestTreeGroup oA, oB;
    // Both groups are built from one tree, so a difference could not come from the source. Were
    // the random sequence to run on from the first build into the second, the heights would
    // differ.
    CSpeedTreeRT *poTree = m_spController->fnGetKind(0)->m_vecInstances[0]->fnGetTree();
    NiTriShapeData *pkA = Data(oA.fnBuild(poTree, vecPositions, NiColorA(0.5f, 0.5f, 0.5f, 1.0f)));
    NiTriShapeData *pkB = Data(oB.fnBuild(poTree, vecPositions, NiColorA(0.5f, 0.5f, 0.5f, 1.0f)));
    ASSERT_EQ(pkA->GetVertexCount(), pkB->GetVertexCount());
    for (ui32x v = 0; v < pkA->GetVertexCount(); v++)
    {
        // Exact equality, with no tolerance: the same seed and input must repeat every step of the
        // arithmetic.
        ASSERT_EQ(pkA->GetVertices()[v], pkB->GetVertices()[v]) << v;
        ASSERT_EQ(pkA->GetTextureSet(0)[v].x, pkB->GetTextureSet(0)[v].x) << v;
        ASSERT_EQ(pkA->GetTextureSet(0)[v].y, pkB->GetTextureSet(0)[v].y) << v;
    }
    EXPECT_EQ(oA.m_fBoundRadius, oB.m_fBoundRadius);
}

TEST_F(TreeGroupTest, ATreeWithoutBillboardsGetsEmptyQuads)
{
    const ui32x uiReports = fn_uiAssertGetReportCount();
    ForestTreeGroup oGroup;
    // With no tree to read images from, the three quads still get their 3 x 4 = 12 vertices, but
    // all at the origin, so they cover no area. The missing tree shows up as a report and not as a
    // failed build.
    NiTriShapeData *pkData = Data(oGroup.fnBuild(nullptr, fn_vecGrid(3), NiColorA(1, 1, 1, 1)));
    EXPECT_EQ(pkData->GetVertexCount(), 12u);
    for (ui32x v = 0; v < 12; v++)
        EXPECT_EQ(pkData->GetVertices()[v], NiPoint3(0, 0, 0));
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
}

TEST_F(TreeGroupTest, ARowOfThreeRepeatsTheImageThreeTimes)
{
    // The row goes from (0, 0, 5) to (30, 0, 8), and its third value, 3, is how often the image
    // repeats along it.
    m_spController->fnCreateStrips({LandscapeTreeRow{NiPoint3(0, 0, 5), NiPoint3(30, 0, 8), 3.0f}}, 0);
    // The strips node goes under the target once.
    EXPECT_EQ(m_spController->fnGetStripsNode()->GetParent(), m_spForests.GetRaw());
    const std::vector<NiTriShape *> vecShapes = fn_vecStripShapes();
    ASSERT_EQ(vecShapes.size(), 1u);
    NiTriShapeData *pkData = Data(vecShapes[0]);
    ASSERT_EQ(pkData->GetVertexCount(), 4u);
    const NiPoint2 *pkUV = pkData->GetTextureSet(0);
    EXPECT_EQ(pkUV[0], NiPoint2(0.0f, 0.0f));
    EXPECT_EQ(pkUV[1], NiPoint2(3.0f, 0.0f));
    EXPECT_EQ(pkUV[2], NiPoint2(3.0f, 1.0f));
    EXPECT_EQ(pkUV[3], NiPoint2(0.0f, 1.0f));
    const NiPoint3 *pkV = pkData->GetVertices();
    // Vertices 2 and 3 are the row's end and start unchanged, so the foot follows the slope from 5
    // to 8 instead of being levelled.
    EXPECT_EQ(pkV[2], NiPoint3(30, 0, 8));
    EXPECT_EQ(pkV[3], NiPoint3(0, 0, 5));
    EXPECT_EQ(pkData->GetColors()[0], m_spController->fnGetTreeColor());
    // Stencil and alpha, then the billboard's texturing and vertex colours.
    EXPECT_EQ(vecShapes[0]->GetPropertyList().GetSize(), 4u);
    const ui16x *pus = pkData->GetTriList();
    EXPECT_EQ(std::vector<ui16x>(pus, pus + 6), (std::vector<ui16x>{0, 1, 2, 0, 2, 3}));
    // No rows, no strips.
    m_spController->fnCreateStrips({}, 1);
    // The empty call adds nothing, and the one shape counted is still that of the first call.
    EXPECT_EQ(fn_vecStripShapes().size(), 1u);
}

TEST_F(TreeGroupTest, StripHeightsRestartWithTheSeedInEveryCell)
{
    // Two clusters of 1500 rows far apart: two cells of the same size.
    std::vector<LandscapeTreeRow> vecRows;
    for (i32x c = 0; c < 2; c++)
        for (i32x i = 0; i < 1500; i++)
        {
            // Each cluster is 40 columns wide at a step of 20, about 780 by 740 units, while the
            // clusters are 10000 apart on both axes. The foot height changes with i % 7, so
            // heights have to be measured from each row's own foot.
            const NiPoint3 kStart(f32x(c) * 10000.0f + f32x(i % 40) * 20.0f, f32x(c) * 10000.0f + f32x(i / 40) * 20.0f,
                                  f32x(i % 7));
            vecRows.push_back({kStart, kStart + NiPoint3(10.0f, 0.0f, 1.0f), 2.0f});
        }
    m_spController->fnCreateStrips(vecRows, 0);
    const std::vector<NiTriShape *> vecShapes = fn_vecStripShapes();
    ASSERT_EQ(vecShapes.size(), 2u);
    const f32x H = fn_fHeight();
    std::vector<f32x> a2_vecScales[2];
    for (size_t s = 0; s < 2; s++)
    {
        NiTriShapeData *pkData = Data(vecShapes[s]);
        ASSERT_EQ(pkData->GetVertexCount(), 6000u);
        const NiPoint3 *pkV = pkData->GetVertices();
        for (ui32x k = 0; k < 1500; k++)
        {
            // Vertex 4k stands over 4k + 3 at the row's start, and 4k + 1 over 4k + 2 at its end.
            // Dividing the rise by H gives the random scale, which must be the same at both ends.
            const f32x fScale = (pkV[4 * k].z - pkV[4 * k + 3].z) / H;
            EXPECT_NEAR(pkV[4 * k + 1].z - pkV[4 * k + 2].z, fScale * H, 1e-3f);
            ASSERT_TRUE(fScale >= 0.8f - 1e-4f && fScale <= 1.2f + 1e-4f) << fScale;
            a2_vecScales[s].push_back(fScale);
        }
    }
    // Row k of one cell must have the scale of row k in the other. If the seed were not set again,
    // the second cell would go on with the sequence where the first stopped.
    for (size_t k = 0; k < 1500; k++)
        ASSERT_NEAR(a2_vecScales[0][k], a2_vecScales[1][k], 1e-4f) << k;
}

TEST_F(TreeGroupTest, ACellOfTooManyRowsIsCutIntoShapesWithinSixteenBits)
{
    // Rows all about one midpoint never split into cells.
    std::vector<LandscapeTreeRow> vecRows(20000, LandscapeTreeRow{NiPoint3(-5, 0, 0), NiPoint3(5, 0, 0), 1.0f});
    m_spController->fnCreateStrips(vecRows, 0);
    const std::vector<NiTriShape *> vecShapes = fn_vecStripShapes();
    // 20000 rows need 80000 vertices, while a shape within 65535 has room for 16383 rows at most,
    // so it takes two shapes.
    ASSERT_EQ(vecShapes.size(), 2u);
    ui32x uiRows = 0;
    for (NiTriShape *pkShape : vecShapes)
    {
        NiTriShapeData *pkData = Data(pkShape);
        EXPECT_LE(pkData->GetVertexCount(), 65535u);
        EXPECT_EQ(pkData->GetTriangleCount(), pkData->GetVertexCount() / 2);
        const ui16x *pus = pkData->GetTriList();
        // Indices count from 0 in each shape; one carried over from the shape before would reach
        // past this shape's own vertices.
        for (ui32x i = 0; i < 3u * pkData->GetTriangleCount(); i++)
            ASSERT_LT(pus[i], pkData->GetVertexCount());
        uiRows += pkData->GetVertexCount() / 4;
    }
    // The cut must neither lose a row nor put it in both shapes.
    EXPECT_EQ(uiRows, 20000u);
}

} // namespace
