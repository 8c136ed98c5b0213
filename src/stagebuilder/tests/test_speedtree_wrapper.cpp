// Tree kind geometry: the parts, levels and nodes a loaded tree builds, the level of detail
// shown per frame, instances sharing the loaded tree's data, and damaged or refused trees.
#include "stagebuilder/SpeedTreeWrapper.h"
#include "basic/Assert.h"
#include "platform/Plat_Debug.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
// Loads small text trees from a temporary folder and compares the nodes, shapes and vertex data
// the wrapper builds with what the tree library reports for the same tree. A typical test writes
// and loads a description, runs one frame for a camera distance, and lists the shapes left
// visible. The camera and two hooks that spoil the library's output are static in the library: the
// hooks must be set before a load, and the fixture clears them afterwards. Instances are checked
// for nodes and shapes of their own over geometry data shared with the loaded tree.
typedef CSpeedTreeRT::SGeometry SGeometry;

// Four different components, so that swapped channels would show on the billboard vertices.
const f32x s_a4_fColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};

// Tests rely on the three branch and three leaf levels here, and on the billboard rectangles being
// present. The leaf colour has three different channels, so a wrong byte order would be noticed.
const char *const s_szOak = "height 10\ntrunk_radius 0.4\ncrown_radius 3\nbranch_levels 2\nbranch_count 4\n"
                            "branch_segments 12\nbranch_lods 3\nfrond_count 6\nfrond_lods 2\nleaf_count 100\n"
                            "leaf_size 0.5\nleaf_lods 3\nleaf_color 51 102 204\nbillboard_rect 0 0.5 0.25 1\n"
                            "billboard_rect 0.25 0.5 0.5 1\nbillboard_rect 0.5 0.5 0.75 1\nbillboard_rect 0.75 0.5 1 1\n";

class SpeedTreeWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        m_oDir = fs::temp_directory_path() / ("tree_wrapper_" + std::to_string(::getpid()));
        fs::create_directories(m_oDir);
        fn_vAssertResetSites();
    }
    void TearDown() override
    {
        // Cleared here rather than at the end of a test, because a failed ASSERT leaves the test
        // early. Level -1 matches no branch level.
        CSpeedTreeRT::TestHook_SetNonFiniteLeaves(false);
        CSpeedTreeRT::TestHook_SetBranchLevelWithoutStrips(-1);
        // With an error code the removal reports failure without throwing out of TearDown.
        std::error_code oError;
        fs::remove_all(m_oDir, oError);
    }

    // Returns the path of the written file. The stream is a temporary and closes at the end of its
    // statement, so the file is complete on return. A second call with the same name overwrites
    // the first file.
    std::string File(const std::string &_szText, const char *_szName = "tree.spt")
    {
        fs::path oPath = m_oDir / _szName;
        std::ofstream(oPath, std::ios::binary) << _szText;
        return oPath.string();
    }

    // ASSERT cannot be used in a function that returns a value, so a failed load is reported here
    // and the wrapper returned all the same.
    std::unique_ptr<SpeedTreeWrapper> Load(const std::string &_szText)
    {
        auto p = std::make_unique<SpeedTreeWrapper>();
        EXPECT_TRUE(p->fnLoad(File(_szText).c_str(), s_a4_fColor, 1, -1.0f, -1.0f)) << CSpeedTreeRT::GetCurrentError();
        return p;
    }

    fs::path m_oDir;
};

f32x Height(const SpeedTreeWrapper &_ro)
{
    f32x fW, fD, fH;
    _ro.fnGetSize(fW, fD, fH);
    return fH;
}

// The camera at a distance along -y from the origin, looking at it; then one frame's update
// of a tree standing at the origin.
void Frame(SpeedTreeWrapper &_ro, f32x _fDistance, const f32x *_pfPosition = nullptr)
{
    const f32x a3_fCamera[3] = {0.0f, -_fDistance, 0.0f};
    const f32x a3_fDirection[3] = {0.0f, 1.0f, 0.0f};
    // The camera belongs to the library and not to one tree. Camera and position both have to be
    // set before fnUpdateLod, which picks the levels from the distance between them.
    CSpeedTreeRT::SetCamera(a3_fCamera, a3_fDirection);
    const f32x a3_fOrigin[3] = {0.0f, 0.0f, 0.0f};
    _ro.fnSetPosition(_pfPosition ? _pfPosition : a3_fOrigin, 1.0f);
    _ro.fnUpdateLod();
}

// Returns the indexes of the visible shapes in rising order. A null entry, standing for a level
// without geometry, counts as not shown. The result can thus be compared directly with a list of
// library levels.
template <class T>
std::vector<int> Shown(const std::vector<T> &_rvec)
{
    std::vector<int> ai;
    for (size_t l = 0; l < _rvec.size(); l++)
        if (_rvec[l] && !_rvec[l]->GetAppCulled())
            ai.push_back(int(l));
    return ai;
}

// Alpha is cut by a threshold, without blending. The ASSERT leaves this helper alone, so the
// caller still goes on after a null property.
void ExpectAlphaTest(NiAlphaProperty *_pk)
{
    ASSERT_NE(_pk, nullptr);
    EXPECT_FALSE(_pk->GetAlphaBlending());
    EXPECT_TRUE(_pk->GetAlphaTesting());
    EXPECT_EQ(_pk->GetTestMode(), NiAlphaProperty::TEST_GREATER);
}
} // namespace

TEST_F(SpeedTreeWrapperTest, LoadBuildsEveryPartPerLevelUnderItsNode)
{
    auto p = Load(s_szOak);
    CSpeedTreeRT *pkTree = p->fnGetTree();
    ASSERT_EQ(p->fnGetBranchShapes().size(), size_t(pkTree->GetNumBranchLodLevels()));
    ASSERT_EQ(p->fnGetFrondShapes().size(), size_t(pkTree->GetNumFrondLodLevels()));
    ASSERT_EQ(p->fnGetLeafShapes().size(), 3u);

    // Brings the three parts, whose shape vectors have different element types, into one form, so
    // that a single loop checks them. The raw pointers are owned by the wrapper, which outlives
    // the table.
    struct Part
    {
        NiNode *m_pkNode;
        const char *m_szName;
        std::vector<NiGeometry *> m_apkShapes;
        std::vector<NiAlphaProperty *> m_apkAlphas;
        ui16x m_usConsistency;
    };
    // A generic lambda, since branches, fronds and leaves are held in vectors of different smart
    // pointers.
    auto Shapes = [](const auto &_rvec) {
        std::vector<NiGeometry *> a;
        for (const auto &rsp : _rvec)
            a.push_back(rsp);
        return a;
    };
    auto Alphas = [](const std::vector<NiAlphaPropertyPtr> &_rvec) {
        std::vector<NiAlphaProperty *> a;
        for (const auto &rsp : _rvec)
            a.push_back(rsp);
        return a;
    };
    // The consistency tells the renderer how often the data changes. Leaves are VOLATILE: the
    // loaded tree rewrites their positions as the camera moves, which the instance test shows.
    Part aoParts[] = {
        {p->fnGetBranchNode(), "Tree branch", Shapes(p->fnGetBranchShapes()), Alphas(p->fnGetBranchAlphas()), NiGeometryData::STATIC},
        {p->fnGetFrondNode(), "Tree frond", Shapes(p->fnGetFrondShapes()), Alphas(p->fnGetFrondAlphas()), NiGeometryData::MUTABLE},
        {p->fnGetLeafNode(), "Tree leaves", Shapes(p->fnGetLeafShapes()), Alphas(p->fnGetLeafAlphas()), NiGeometryData::VOLATILE},
    };
    for (const Part &ro : aoParts)
    {
        SCOPED_TRACE(ro.m_szName);
        ASSERT_NE(ro.m_pkNode, nullptr);
        EXPECT_STREQ(ro.m_pkNode->GetName(), ro.m_szName);
        // Children and levels agree in number because no level of this tree is empty; a level
        // without geometry would have an entry but no child.
        EXPECT_EQ(ro.m_pkNode->GetChildCount(), ro.m_apkShapes.size());
        for (size_t l = 0; l < ro.m_apkShapes.size(); l++)
        {
            ASSERT_NE(ro.m_apkShapes[l], nullptr);
            EXPECT_EQ(ro.m_apkShapes[l]->GetParent(), ro.m_pkNode);
            // Level 0 alone is visible straight after loading, before a first update.
            EXPECT_EQ(ro.m_apkShapes[l]->GetAppCulled(), l != 0);
            EXPECT_EQ(ro.m_apkShapes[l]->GetProperty(NiProperty::ALPHA), ro.m_apkAlphas[l]);
            ExpectAlphaTest(ro.m_apkAlphas[l]);
            // The threshold set by the load; updates replace it with the library's value for the
            // level.
            EXPECT_EQ(ro.m_apkAlphas[l]->GetTestRef(), 84);
            NiGeometryData *pkData = ro.m_apkShapes[l]->GetModelData();
            EXPECT_EQ(pkData->GetConsistency(), ro.m_usConsistency);
            EXPECT_EQ(pkData->GetTextureSets(), 1);
            EXPECT_EQ(pkData->GetNormals(), nullptr);
            for (ui16x v = 0; v < pkData->GetVertexCount(); v++)
                ASSERT_EQ(pkData->GetColors()[v].a, 1.0f);
        }
    }

    // Fronds draw both faces.
    auto *pkStencil = static_cast<NiStencilProperty *>(p->fnGetFrondNode()->GetProperty(NiProperty::STENCIL));
    // The property sits on the node, so it reaches the shapes of the frond levels below it. The
    // stencil test stays off; the property is there for its draw mode.
    ASSERT_NE(pkStencil, nullptr);
    EXPECT_FALSE(pkStencil->GetStencilOn());
    EXPECT_EQ(pkStencil->GetDrawMode(), NiStencilProperty::DRAW_BOTH);

    // Each level's strip data: the first strip, c - 2 triangles, the library's indices.
    SGeometry sGeometry;
    for (size_t l = 0; l < p->fnGetBranchShapes().size(); l++)
    {
        // Asks for branch level l alone; the arguments for the other parts stay at -1.
        pkTree->GetGeometry(sGeometry, CSpeedTreeRT::BRANCH_GEOMETRY, i16x(l), -1, -1);
        auto *pkData = static_cast<NiTriStripsData *>(p->fnGetBranchShapes()[l]->GetModelData());
        i32x iCount = sGeometry.m_sBranches.m_pStripLengths[0];
        ASSERT_EQ(pkData->GetStripCount(), 1);
        EXPECT_EQ(pkData->GetStripLengths()[0], iCount);
        EXPECT_EQ(pkData->GetTriangleCount(), iCount - 2);
        EXPECT_EQ(pkData->GetVertexCount(), sGeometry.m_sBranches.m_iVertexCount);
        EXPECT_EQ(0, memcmp(pkData->GetStripLists(), sGeometry.m_sBranches.m_ppStrips[0], sizeof(ui16x) * size_t(iCount)));
        // The library's coordinates are a flat x, y, z list, so index 17 = 5 * 3 + 2 is the z of
        // vertex 5.
        EXPECT_EQ(pkData->GetVertices()[5].z, sGeometry.m_sBranches.m_pCoords[17]);
    }

    // Leaves: four vertices and two triangles per card, the leaf's colour over 255.
    pkTree->GetGeometry(sGeometry, CSpeedTreeRT::LEAF_GEOMETRY, -1, -1, 1);
    auto *pkLeaves = static_cast<NiTriShapeData *>(p->fnGetLeafShapes()[1]->GetModelData());
    const i32x iLeaves = sGeometry.m_asLeaves[0].m_iLeafCount;
    ASSERT_EQ(pkLeaves->GetVertexCount(), 4 * iLeaves);
    ASSERT_EQ(pkLeaves->GetTriangleCount(), 2 * iLeaves);
    // Leaf 2 has the vertices from 4 * 2 = 8 to 11 and its indexes from 6 * 2 = 12 on. Its two
    // triangles share the edge between vertices 9 and 11.
    const ui16x a6_usLeaf2[6] = {8, 9, 11, 11, 9, 10};
    EXPECT_EQ(0, memcmp(pkLeaves->GetTriList() + 12, a6_usLeaf2, sizeof(a6_usLeaf2)));
    const ui32x uiColor = sGeometry.m_asLeaves[0].m_pColors[2];
    // A black leaf would match zero-filled vertex colours, so the check needs a colour to be
    // present.
    ASSERT_NE(uiColor & 0xFFFFFF, 0u);
    // The card's four corners share the leaf's one colour. Red is in the lowest byte, and the
    // factor is 1 / 255: a byte of 51 becomes 0.2.
    for (int j = 8; j < 12; j++)
    {
        EXPECT_FLOAT_EQ(pkLeaves->GetColors()[j].r, f32x(uiColor & 0xFF) * 0.003921569f);
        EXPECT_FLOAT_EQ(pkLeaves->GetColors()[j].g, f32x((uiColor >> 8) & 0xFF) * 0.003921569f);
        EXPECT_FLOAT_EQ(pkLeaves->GetColors()[j].b, f32x((uiColor >> 16) & 0xFF) * 0.003921569f);
    }
    // Vertex 9 is corner 1 of leaf 2. A leaf takes 4 corners * 2 = 8 floats, so its u is at 2 * 8
    // + 2 = 18.
    EXPECT_EQ(pkLeaves->GetTextures()[9].x, sGeometry.m_asLeaves[0].m_pTexCoords[8 * 2 + 2]);

    // The billboard: turned up about x, rotating about the up axis, hidden until far.
    NiNode *pkBillboard = p->fnGetBillboardNode();
    ASSERT_TRUE(NiIsKindOf<NiBillboardNode>(pkBillboard));
    EXPECT_STREQ(pkBillboard->GetName(), "Tree billboard");
    EXPECT_EQ(static_cast<NiBillboardNode *>(pkBillboard)->GetMode(), NiBillboardNode::ROTATE_ABOUT_UP);
    EXPECT_TRUE(pkBillboard->GetAppCulled());
    NiMatrix3 kTurn;
    kTurn.MakeXRotation(-1.5707964f);
    EXPECT_EQ(pkBillboard->GetRotate(), kTurn);
    // With -1 in row 1, column 2, this quarter turn takes the card's y to the world's z: a corner
    // at y = 10 ends up 10 high.
    EXPECT_NEAR(pkBillboard->GetRotate().GetEntry(1, 2), -1.0f, 1e-6f);
    ASSERT_EQ(pkBillboard->GetChildCount(), 2u);
    for (int k = 0; k < 2; k++)
    {
        NiTriShape *pkShape = p->fnGetBillboardShapes()[k];
        ASSERT_NE(pkShape, nullptr);
        ExpectAlphaTest(p->fnGetBillboardAlphas()[k]);
        EXPECT_EQ(pkShape->GetProperty(NiProperty::ALPHA), p->fnGetBillboardAlphas()[k]);
        NiGeometryData *pkData = pkShape->GetModelData();
        ASSERT_EQ(pkData->GetVertexCount(), 4);
        EXPECT_EQ(pkData->GetConsistency(), NiGeometryData::MUTABLE);
        for (int j = 0; j < 4; j++)
        {
            // The card lies flat in its own x-y plane, and the node's turn is what stands it up.
            EXPECT_EQ(pkData->GetVertices()[j].z, 0.0f);
            // The colour handed to fnLoad arrives unchanged on the vertices.
            EXPECT_EQ(pkData->GetColors()[j], NiColorA(0.25f, 0.5f, 0.75f, 1.0f));
        }
        // The library's z is the card's y: the card spans the tree's height.
        EXPECT_NEAR(pkData->GetVertices()[2].y - pkData->GetVertices()[0].y, Height(*p), 1e-4f);
    }
}

TEST_F(SpeedTreeWrapperTest, LevelOfDetailLimitsComeFromTheTreeHeight)
{
    // No leaves and no branch levels keep the height close to the 10 asked for. The limits below
    // still use the measured height, because it need not be exactly 10.
    auto p = Load("height 10\nleaf_count 0\nbranch_levels 0\n");
    const f32x fHeight = Height(*p);
    ASSERT_NEAR(fHeight, 10.0f, 0.5f);
    CSpeedTreeRT *pkTree = p->fnGetTree();
    // Nearest level at and inside 5 h, the billboard from 18 h on, half way between.
    const struct
    {
        f32x m_fDistance, m_fLod;
    } aoCases[] = {{0.0f, 1.0f}, {5.0f * fHeight, 1.0f}, {11.5f * fHeight, 0.5f}, {18.0f * fHeight, 0.0f}, {40.0f * fHeight, 0.0f}};
    // Between the limits the level falls in a straight line, (18 h - d) / 13 h: at 11.5 h that is
    // 6.5 / 13 = 0.5. Nearer than 5 h it is held at 1, and beyond 18 h at 0.
    for (const auto &ro : aoCases)
    {
        Frame(*p, ro.m_fDistance);
        EXPECT_NEAR(pkTree->GetLodLevel(), ro.m_fLod, 1e-4f) << ro.m_fDistance;
    }
    // Half a unit past the near limit the level has already begun to fall: for h = 10 it is (180 -
    // 50.5) / 130, about 0.996. This pins the limit itself, which the cases above would allow to
    // lie a little further out.
    Frame(*p, 5.0f * fHeight + 0.5f);
    EXPECT_LT(pkTree->GetLodLevel(), 1.0f);
}

TEST_F(SpeedTreeWrapperTest, UpdateShowsTheLevelsTheLibraryReports)
{
    auto p = Load(s_szOak);
    CSpeedTreeRT *pkTree = p->fnGetTree();
    const f32x fHeight = Height(*p);
    // The middle distance is 30 percent into the 13 h wide range, 8.9 h away, for a level of
    // detail of 0.7. The others lie on the near and far side of the range.
    const f32x afDistances[] = {2.0f * fHeight, 5.0f * fHeight + 0.3f * 13.0f * fHeight, 30.0f * fHeight};
    for (int i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        // The frame comes first: the geometry asked for next has to describe the levels just
        // chosen, not those of the distance before.
        Frame(*p, afDistances[i]);
        SGeometry sGeometry;
        pkTree->GetGeometry(sGeometry, CSpeedTreeRT::LEAF_GEOMETRY | CSpeedTreeRT::BILLBOARD_GEOMETRY);

        std::vector<int> aiLeaves;
        for (const auto &rs : sGeometry.m_asLeaves)
            if (rs.m_bIsActive)
            {
                aiLeaves.push_back(rs.m_iLevel);
                // The library gives the threshold as a float, and the property takes it with the
                // fraction cut off.
                EXPECT_EQ(p->fnGetLeafAlphas()[size_t(rs.m_iLevel)]->GetTestRef(), int(rs.m_fAlphaTestValue));
            }
        // Sorted because Shown lists the levels in rising order, and the library's slots need not.
        std::sort(aiLeaves.begin(), aiLeaves.end());
        EXPECT_EQ(Shown(p->fnGetLeafShapes()), aiLeaves);
        // Near the tree one leaf level is active, in the middle range two at once, and far away
        // none.
        EXPECT_EQ(aiLeaves.size(), i == 1 ? 2u : i == 0 ? 1u : 0u);

        // Branches and fronds show one level at a time, unlike leaves. A negative level means that
        // the part is not drawn, so the expected list is empty.
        i32x iBranch = pkTree->GetDiscreteBranchLodLevel();
        i32x iFrond = pkTree->GetDiscreteFrondLodLevel();
        EXPECT_EQ(Shown(p->fnGetBranchShapes()), iBranch < 0 ? std::vector<int>{} : std::vector<int>{iBranch});
        EXPECT_EQ(Shown(p->fnGetFrondShapes()), iFrond < 0 ? std::vector<int>{} : std::vector<int>{iFrond});

        bool bFar = i == 2;
        EXPECT_EQ(iBranch < 0, bFar);
        // At the two nearer distances the billboard node is hidden as a whole, whatever its shapes
        // say.
        EXPECT_EQ(p->fnGetBillboardNode()->GetAppCulled(), !bFar);
        for (int k = 0; k < 2; k++)
        {
            EXPECT_EQ(p->fnGetBillboardShapes()[k]->GetAppCulled(), !sGeometry.m_asBillboards[k].m_bIsActive);
            // Nothing is expected of the threshold and texture of an image that is not in use.
            if (!sGeometry.m_asBillboards[k].m_bIsActive)
                continue;
            EXPECT_EQ(p->fnGetBillboardAlphas()[k]->GetTestRef(), int(sGeometry.m_asBillboards[k].m_fAlphaTestValue));
            // The image seen from this side.
            const NiPoint2 *pkTexture = p->fnGetBillboardShapes()[k]->GetModelData()->GetTextureSet(0);
            for (int j = 0; j < 4; j++)
                EXPECT_EQ(pkTexture[j], NiPoint2(sGeometry.m_asBillboards[k].m_pTexCoords[2 * j],
                                                 sGeometry.m_asBillboards[k].m_pTexCoords[2 * j + 1]));
        }
    }
}

TEST_F(SpeedTreeWrapperTest, SwitchesHideTheirParts)
{
    auto p = std::make_unique<SpeedTreeWrapper>();
    // Set before loading, because the load itself already decides which shapes are visible; no
    // update runs before the first checks.
    p->m_bShowBranches = false;
    p->m_bShowFronds = false;
    ASSERT_TRUE(p->fnLoad(File(s_szOak).c_str(), s_a4_fColor, 1, -1.0f, -1.0f));
    EXPECT_TRUE(Shown(p->fnGetBranchShapes()).empty());
    EXPECT_TRUE(Shown(p->fnGetFrondShapes()).empty());
    // The leaf switch was left alone, so level 0 of the leaves shows as usual.
    EXPECT_EQ(Shown(p->fnGetLeafShapes()), std::vector<int>{0});

    // Changed after loading, a switch takes effect with the next frame's update.
    p->m_bShowLeaves = false;
    p->m_bShowBillboards = false;
    Frame(*p, 1.0f);
    EXPECT_TRUE(Shown(p->fnGetLeafShapes()).empty());
    EXPECT_TRUE(Shown(p->fnGetBranchShapes()).empty());
    // Well beyond 18 times the height of about 10, where the billboard would otherwise be shown.
    Frame(*p, 1000.0f);
    EXPECT_TRUE(p->fnGetBillboardNode()->GetAppCulled());
    EXPECT_TRUE(p->fnGetBillboardShapes()[0]->GetAppCulled());

    // Hidden leaves do not stop the other parts' update.
    p->m_bShowBranches = true;
    // The leaf switch is still off here, so the branches have to come back without it.
    Frame(*p, 1.0f);
    EXPECT_EQ(Shown(p->fnGetBranchShapes()), std::vector<int>{0});
}

TEST_F(SpeedTreeWrapperTest, PositionMovesTheNodesAndTheLevelOfDetail)
{
    auto p = Load(s_szOak);
    const f32x a3_fFar[3] = {5000.0f, 0.0f, 0.0f};
    // The camera stays 1 unit from the origin while the tree stands 5000 away. The billboard
    // showing below proves that the distance is measured to the tree and not to the origin.
    Frame(*p, 1.0f, a3_fFar);
    for (NiNode *pkNode : {p->fnGetBranchNode().GetRaw(), p->fnGetFrondNode().GetRaw(), p->fnGetLeafNode().GetRaw(),
                           p->fnGetBillboardNode().GetRaw()})
    {
        EXPECT_EQ(pkNode->GetTranslate(), NiPoint3(5000.0f, 0.0f, 0.0f));
        EXPECT_EQ(pkNode->GetScale(), 1.0f);
    }
    EXPECT_FALSE(p->fnGetBillboardNode()->GetAppCulled());
    // The sign of the scale is dropped: -1.5 becomes 1.5 on the node.
    p->fnSetPosition(a3_fFar, -1.5f);
    EXPECT_EQ(p->fnGetLeafNode()->GetScale(), 1.5f);
}

TEST_F(SpeedTreeWrapperTest, BranchLevelWithoutStripsHasNoShape)
{
    // Set before the load, because the shapes are built there and not in the update.
    CSpeedTreeRT::TestHook_SetBranchLevelWithoutStrips(1);
    auto p = Load(s_szOak);
    const auto &rvecShapes = p->fnGetBranchShapes();
    // The empty level keeps its place as a null entry, so an index into the vector still equals
    // the library's level. The node gets 2 children for 3 entries.
    ASSERT_EQ(rvecShapes.size(), 3u);
    EXPECT_NE(rvecShapes[0], nullptr);
    EXPECT_EQ(rvecShapes[1], nullptr);
    EXPECT_EQ(p->fnGetBranchAlphas()[1], nullptr);
    EXPECT_NE(rvecShapes[2], nullptr);
    EXPECT_EQ(p->fnGetBranchNode()->GetChildCount(), 2u);

    // The library's level 1 shows nothing; the other levels one at a time.
    CSpeedTreeRT *pkTree = p->fnGetTree();
    const f32x fHeight = Height(*p);
    // From 1 down to 1 / 13, these distances cover nearly the whole range of the level of detail.
    // The expectation follows whichever branch level the library picks, with an empty list for
    // level 1.
    for (f32x fDistance : {fHeight, 12.0f * fHeight, 17.0f * fHeight})
    {
        Frame(*p, fDistance);
        i32x iLevel = pkTree->GetDiscreteBranchLodLevel();
        EXPECT_EQ(Shown(rvecShapes), iLevel == 1 ? std::vector<int>{} : std::vector<int>{iLevel}) << fDistance;
    }
    // An instance takes over the gap instead of making a shape without data.
    auto pInstance = p->fnMakeInstance();
    EXPECT_EQ(pInstance->fnGetBranchShapes()[1], nullptr);
    EXPECT_NE(pInstance->fnGetBranchShapes()[2], nullptr);
}

TEST_F(SpeedTreeWrapperTest, NonFiniteLeafBoundGetsRadiusThree)
{
    CSpeedTreeRT::TestHook_SetNonFiniteLeaves(true);
    ui32x uiBefore = fn_uiAssertGetReportCount();
    auto p = Load(s_szOak);
    // Checked as more than before and not as one more, because the number of reports is not fixed
    // here.
    EXPECT_GT(fn_uiAssertGetReportCount(), uiBefore);
    ASSERT_FALSE(p->fnGetLeafShapes().empty());
    for (const NiTriShapePtr &rsp : p->fnGetLeafShapes())
    {
        ASSERT_NE(rsp, nullptr);
        // A bound worked out from non-finite positions would be useless for culling, so the leaf
        // shapes get a fixed sphere about the origin instead.
        EXPECT_EQ(rsp->GetModelData()->GetBound(), NiBound(NiPoint3(0.0f, 0.0f, 0.0f), 3.0f));
    }
    // The branches are sound and keep their own bound.
    EXPECT_TRUE(std::isfinite(p->fnGetBranchShapes()[0]->GetModelData()->GetBound().GetRadius()));
    // The update must also get through with such leaves; running to the end is the whole check.
    Frame(*p, 1.0f);
}

TEST_F(SpeedTreeWrapperTest, InstancesShareDataAndShowTheLoadedTreesLeaves)
{
    auto pLoaded = Load(s_szOak);
    // Changed before the instance is made, to show that the instance takes over the switches as
    // they stand at that moment.
    pLoaded->m_bShowFronds = false;
    auto pInstance = pLoaded->fnMakeInstance();
    ASSERT_TRUE(pInstance->fnHasTree());
    EXPECT_TRUE(pInstance->fnIsInstance());
    EXPECT_FALSE(pInstance->m_bShowFronds);
    // With a library tree of its own, the instance can have another position and level of detail
    // than the loaded tree.
    EXPECT_NE(pInstance->fnGetTree(), pLoaded->fnGetTree());
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(pInstance->fnGetBoundingBox()[i], pLoaded->fnGetBoundingBox()[i]);

    // Own shapes, nodes and alpha properties over the loaded tree's data.
    auto ExpectShared = [](const auto &_rvecA, const auto &_rvecB) {
        // The lengths are checked first because the loop indexes both vectors together. The
        // entries are dereferenced, so this suits trees without empty levels, such as the one used
        // here.
        ASSERT_EQ(_rvecA.size(), _rvecB.size());
        for (size_t l = 0; l < _rvecA.size(); l++)
        {
            EXPECT_NE(_rvecA[l], _rvecB[l]);
            EXPECT_EQ(_rvecA[l]->GetModelData(), _rvecB[l]->GetModelData());
            EXPECT_NE(_rvecA[l]->GetProperty(NiProperty::ALPHA), _rvecB[l]->GetProperty(NiProperty::ALPHA));
        }
    };
    ExpectShared(pInstance->fnGetBranchShapes(), pLoaded->fnGetBranchShapes());
    ExpectShared(pInstance->fnGetFrondShapes(), pLoaded->fnGetFrondShapes());
    ExpectShared(pInstance->fnGetLeafShapes(), pLoaded->fnGetLeafShapes());
    for (int k = 0; k < 2; k++)
        EXPECT_EQ(pInstance->fnGetBillboardShapes()[k]->GetModelData(), pLoaded->fnGetBillboardShapes()[k]->GetModelData());
    EXPECT_NE(pInstance->fnGetLeafNode(), pLoaded->fnGetLeafNode());
    EXPECT_STREQ(pInstance->fnGetLeafNode()->GetName(), "Tree leaves");

    // The loaded tree writes the leaf positions for the camera it saw last; the instance
    // leaves them as they are.
    NiGeometryData *pkLeaves = pLoaded->fnGetLeafShapes()[0]->GetModelData();
    // Copies the positions out, so that a later rewrite of the shared vertices can be noticed by
    // comparison.
    auto Positions = [&] { return std::vector<NiPoint3>(pkLeaves->GetVertices(), pkLeaves->GetVertices() + pkLeaves->GetVertexCount()); };
    Frame(*pLoaded, 3.0f);
    std::vector<NiPoint3> akFromFront = Positions();
    const f32x a3_fSide[3] = {-3.0f, 0.0f, 0.0f}, a3_fLookX[3] = {1.0f, 0.0f, 0.0f};
    CSpeedTreeRT::SetCamera(a3_fSide, a3_fLookX);
    // The instance is updated first under the new camera. Were the loaded tree updated before it,
    // the positions would have changed already and the next check would prove nothing about the
    // instance.
    pInstance->fnUpdateLod();
    EXPECT_EQ(Positions(), akFromFront);
    pLoaded->fnUpdateLod();
    // Now the owner of the data turns the leaves towards the new camera, which shows that the
    // camera move was large enough to matter.
    EXPECT_NE(Positions(), akFromFront);
    EXPECT_EQ(Shown(pInstance->fnGetLeafShapes()), std::vector<int>{0});

    // The instance's shapes keep the shared data alive after the loaded tree goes.
    pLoaded.reset();
    // Runs a whole frame on the instance alone, so its nodes, its library tree and the shared data
    // must all work without the loaded tree.
    Frame(*pInstance, 3.0f);
    EXPECT_EQ(pInstance->fnGetLeafShapes()[0]->GetModelData()->GetVertexCount(), akFromFront.size());
}

TEST_F(SpeedTreeWrapperTest, RefusedTreesFailAndTheirInstancesStayAway)
{
    // Three ways to be refused: a file that does not exist, a height that is no number, and a leaf
    // count that is too large.
    const std::string aszFiles[] = {(m_oDir / "missing.spt").string(), File("height tall\n", "bad.spt"),
                                    File("leaf_count 99999\n", "huge.spt")};
    for (const std::string &rsz : aszFiles)
    {
        SCOPED_TRACE(rsz);
        // Reset for each file, so that an assertion site already used by the file before can
        // report again and the count below stays at exactly one.
        fn_vAssertResetSites();
        ui32x uiBefore = fn_uiAssertGetReportCount();
        SpeedTreeWrapper o;
        EXPECT_FALSE(o.fnLoad(rsz.c_str(), s_a4_fColor, 1, -1.0f, -1.0f));
        EXPECT_EQ(fn_uiAssertGetReportCount() - uiBefore, 1u);
        EXPECT_STRNE(CSpeedTreeRT::GetCurrentError(), "");
        EXPECT_EQ(o.fnGetBranchNode(), nullptr);

        // Making an instance of a wrapper without a tree shows one message box and still returns
        // an object, so callers get an empty instance and not null.
        ui32x uiBoxes = Plat_fn_uiGetMessageBoxCount();
        auto pInstance = o.fnMakeInstance();
        ASSERT_NE(pInstance, nullptr);
        EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiBoxes + 1);
        EXPECT_FALSE(pInstance->fnHasTree());
        EXPECT_EQ(pInstance->fnGetLeafNode(), nullptr);
        // An instance without a tree has to put up with positioning, an update and a size query;
        // the size comes back as 0.
        Frame(*pInstance, 1.0f);
        f32x fW, fD, fH;
        pInstance->fnGetSize(fW, fD, fH);
        EXPECT_EQ(fH, 0.0f);
        // An instance of the instance is refused as well, without touching the library.
        EXPECT_FALSE(pInstance->fnMakeInstance()->fnHasTree());
    }
}

TEST_F(SpeedTreeWrapperTest, TreeWithoutBillboardImagesHasNoBillboardShapes)
{
    ui32x uiBefore = fn_uiAssertGetReportCount();
    auto p = Load("leaf_count 20\n");
    // Missing billboard images are reported once but do not make the load fail, which Load itself
    // checks.
    EXPECT_EQ(fn_uiAssertGetReportCount() - uiBefore, 1u);
    EXPECT_EQ(p->fnGetBillboardShapes()[0], nullptr);
    EXPECT_EQ(p->fnGetBillboardShapes()[1], nullptr);
    // The node is made even without shapes to put under it.
    ASSERT_NE(p->fnGetBillboardNode(), nullptr);
    EXPECT_EQ(p->fnGetBillboardNode()->GetChildCount(), 0u);
    // The rest of the tree is whole.
    EXPECT_EQ(p->fnGetLeafNode()->GetChildCount(), p->fnGetLeafShapes().size());
    auto pInstance = p->fnMakeInstance();
    EXPECT_EQ(pInstance->fnGetBillboardShapes()[0], nullptr);
    // At this distance the billboard would take over, but with no images the node stays hidden.
    // The instance goes through the same update with its null shapes.
    Frame(*p, 1.0e5f);
    Frame(*pInstance, 1.0e5f);
    EXPECT_TRUE(p->fnGetBillboardNode()->GetAppCulled());
}

TEST_F(SpeedTreeWrapperTest, LeafLevelsWithoutLeavesHaveNoShape)
{
    auto p = Load("leaf_count 0\nleaf_lods 2\nfrond_count 3\nbillboard_rect 0 0 1 1\n");
    // Two levels are declared with no leaves in them, so the vector has two entries, both expected
    // to be null, and the node has no children.
    ASSERT_EQ(p->fnGetLeafShapes().size(), 2u);
    EXPECT_EQ(p->fnGetLeafShapes()[0], nullptr);
    EXPECT_EQ(p->fnGetLeafNode()->GetChildCount(), 0u);
    Frame(*p, 1.0f);
    // The update steps over the null leaf shapes and still reaches the fronds.
    EXPECT_EQ(Shown(p->fnGetFrondShapes()), std::vector<int>{0});
    auto pInstance = p->fnMakeInstance();
    EXPECT_EQ(pInstance->fnGetLeafShapes()[1], nullptr);
    // The instance holds the same null entries and has to get through an update as well.
    Frame(*pInstance, 1.0f);
}
