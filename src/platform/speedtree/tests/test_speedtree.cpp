// Tree library stand-in: what each tree file asks for, levels of detail against distance,
// billboards turning with the camera, instances sharing their model, and refused files.
#include "platform/speedtree/SpeedTreeRT.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
typedef CSpeedTreeRT::SGeometry SGeometry;

// Loads the text and builds it with the seed, in that order, as Compute answers false before a
// load. The checks are EXPECT, so a refused text is reported with the library's error while the
// caller still gets a tree object, though one without geometry.
std::unique_ptr<CSpeedTreeRT> Tree(const std::string &_szText, ui32x _uiSeed = 1)
{
    auto po = std::make_unique<CSpeedTreeRT>();
    EXPECT_TRUE(po->LoadTreeFromText(_szText.data(), _szText.size())) << CSpeedTreeRT::GetCurrentError();
    EXPECT_TRUE(po->Compute(nullptr, _uiSeed, true));
    return po;
}

// Sets the camera for the whole library, so each tree queried afterwards sees it. Without a
// direction the camera looks back at the origin: from (30, 0, 0) it looks along (-30, 0, 0), which
// is not normalised, and from the origin itself the direction is zero.
void LookFrom(f32x _fX, f32x _fY, f32x _fZ, const f32x *_pfDirection = nullptr)
{
    const f32x a3_fPosition[3] = {_fX, _fY, _fZ};
    f32x a3_fDirection[3] = {-_fX, -_fY, -_fZ};
    if (_pfDirection)
        for (int i = 0; i < 3; i++)
            a3_fDirection[i] = _pfDirection[i];
    CSpeedTreeRT::SetCamera(a3_fPosition, a3_fDirection);
}

// Several tests rely on these numbers: 100 leaves over three levels give 100, 50 and 25, and the
// left edges of the four images, 0, 0.25, 0.5 and 0.75, tell which image a view has picked.
const char *const s_szOak = "height 10\ntrunk_radius 0.4\ncrown_radius 3\nbranch_levels 2\nbranch_count 4\n"
                            "branch_segments 12\nbranch_lods 3\nfrond_count 6\nfrond_lods 2\nleaf_count 100\n"
                            "leaf_size 0.5\nleaf_lods 3\nbillboard_rect 0 0.5 0.25 1\nbillboard_rect 0.25 0.5 0.5 1\n"
                            "billboard_rect 0.5 0.5 0.75 1\nbillboard_rect 0.75 0.5 1 1\n";
} // namespace

TEST(SpeedTreeStandIn, EachFileGivesWhatItAsksFor)
{
    // Keys missing from a file take defaults, and the expected values include them: the second
    // file names no frond_lods and still has 2 frond levels, the third names no branch_lods and
    // has 3.
    struct Case
    {
        const char *m_szFile;
        int m_iBranchLods, m_iFrondLods, m_iLeafLods;
        // One entry per leaf level, since the loop below indexes it up to m_iLeafLods. Each level
        // halves the count and rounds down, but a tree with leaves keeps at least one: 5 gives 2,
        // 1, 1. A count of 0 stays 0.
        std::vector<int> m_aiLeavesPerLevel;
        // Fronds are expected only where frond_count is given. The number of frond levels is no
        // sign of them: the second file has 2 levels and no strips in either.
        bool m_bFronds, m_bBillboards;
    } aoCases[] = {
        {s_szOak, 3, 2, 3, {100, 50, 25}, true, true},
        {"branch_lods 1\nleaf_lods 1\nleaf_count 7\n", 1, 2, 1, {7}, false, false},
        {"leaf_count 0\nleaf_lods 2\nfrond_count 3\nfrond_lods 4\n# only fronds\n", 3, 4, 2, {0, 0}, true, false},
        {"leaf_count 5\nleaf_lods 4\nbillboard_rect 0 0 1 1\n", 3, 2, 4, {5, 2, 1, 1}, false, true},
    };
    for (const Case &ro : aoCases)
    {
        auto poTree = Tree(ro.m_szFile);
        SCOPED_TRACE(ro.m_szFile);
        // These are ASSERTs because the counts bound the loops below, which ask for levels by
        // number and index the expected leaf counts.
        ASSERT_EQ(poTree->GetNumBranchLodLevels(), ro.m_iBranchLods);
        ASSERT_EQ(poTree->GetNumFrondLodLevels(), ro.m_iFrondLods);
        ASSERT_EQ(poTree->GetNumLeafLodLevels(), ro.m_iLeafLods);

        // One strip per branch level, fewer indices at each lower level, every index a vertex.
        SGeometry sGeometry;
        // Larger than the strip lengths met here, so the first level passes the "fewer than
        // before" check.
        int iPrevious = 1 << 30;
        for (int l = 0; l < ro.m_iBranchLods; l++)
        {
            // Naming the level makes the answer independent of the camera and of the tree's
            // current level of detail.
            poTree->GetGeometry(sGeometry, CSpeedTreeRT::BRANCH_GEOMETRY, (i16x)l);
            const SGeometry::SIndexed &rs = sGeometry.m_sBranches;
            ASSERT_EQ(rs.m_iLevel, l);
            ASSERT_EQ(rs.m_iStripCount, 1);
            int iLength = rs.m_pStripLengths[0];
            EXPECT_LT(iLength, iPrevious);
            iPrevious = iLength;
            for (int i = 0; i < iLength; i++)
                ASSERT_LT(rs.m_ppStrips[0][i], rs.m_iVertexCount);
        }
        for (int l = 0; l < ro.m_iFrondLods; l++)
        {
            poTree->GetGeometry(sGeometry, CSpeedTreeRT::FROND_GEOMETRY, -1, (i16x)l);
            EXPECT_EQ(sGeometry.m_sFronds.m_iStripCount, ro.m_bFronds ? 1 : 0);
            // With no strips there is no first length to read, so the index check below must be
            // skipped.
            if (!ro.m_bFronds)
                continue;
            for (int i = 0; i < sGeometry.m_sFronds.m_pStripLengths[0]; i++)
            {
                ASSERT_LT(sGeometry.m_sFronds.m_ppStrips[0][i], sGeometry.m_sFronds.m_iVertexCount);
            }
        }
        for (int l = 0; l < ro.m_iLeafLods; l++)
        {
            poTree->GetGeometry(sGeometry, CSpeedTreeRT::LEAF_GEOMETRY, -1, -1, (i16x)l);
            EXPECT_EQ(sGeometry.m_asLeaves[0].m_iLeafCount, ro.m_aiLeavesPerLevel[l]) << l;
            // A query for a named level fills the first slot alone. The second slot serves the
            // cross-fade between two levels, which depends on the current level of detail.
            EXPECT_FALSE(sGeometry.m_asLeaves[1].m_bIsActive);
        }
        // At level 0 the tree is down to its billboard. Corners must be present exactly when the
        // file has a billboard_rect line, and one is enough, as the last case shows.
        poTree->SetLodLevel(0.0f);
        poTree->GetGeometry(sGeometry, CSpeedTreeRT::BILLBOARD_GEOMETRY);
        EXPECT_EQ(sGeometry.m_pBillboardCoords != nullptr, ro.m_bBillboards);

        f32x a6_fBox[6];
        poTree->GetBoundingBox(a6_fBox);
        // Strictly less on each axis, so the box has volume even for the tree without leaves.
        for (int i = 0; i < 3; i++)
            EXPECT_LT(a6_fBox[i], a6_fBox[3 + i]);
    }
}

TEST(SpeedTreeStandIn, LevelOfDetailFallsWithDistance)
{
    // This setting belongs to the library, not to one tree, so it is made explicitly before the
    // far distances below expect billboards.
    CSpeedTreeRT::SetDropToBillboard(true);
    auto poTree = Tree(s_szOak);
    poTree->SetLodLimits(50.0f, 180.0f);
    poTree->SetTreePosition(0, 0, 0);
    // Above the highest level of detail, 1, so the first distance passes. The -1 below does the
    // same for branch levels, which start at 0.
    f32x fPrevious = 2.0f;
    int iPreviousBranch = -1;
    bool bSawTwoLeafLevels = false;
    // The distances must rise, as each result is compared with the one before. 50 and 180 are the
    // limits themselves, which pins down that both belong to the outer ranges: fully near at 50,
    // billboard only at 180.
    for (f32x fDistance : {0.0f, 30.0f, 50.0f, 60.0f, 90.0f, 115.0f, 140.0f, 179.0f, 180.0f, 400.0f})
    {
        LookFrom(fDistance, 0, 0);
        // The level must be computed after the camera moves and before the query, because
        // GetGeometry is called without levels here and so answers for the current one.
        poTree->ComputeLodLevel();
        f32x fLod = poTree->GetLodLevel();
        EXPECT_LE(fLod, fPrevious) << fDistance;
        fPrevious = fLod;
        SGeometry sGeometry;
        poTree->GetGeometry(sGeometry, CSpeedTreeRT::LEAF_GEOMETRY | CSpeedTreeRT::BILLBOARD_GEOMETRY);
        int iBranch = poTree->GetDiscreteBranchLodLevel(fLod);
        if (fDistance <= 50.0f)
        {
            // At or inside the near limit: the nearest level alone, fully shown.
            EXPECT_EQ(fLod, 1.0f);
            EXPECT_EQ(iBranch, 0);
            EXPECT_EQ(sGeometry.m_asLeaves[0].m_iLevel, 0);
            EXPECT_EQ(sGeometry.m_asLeaves[0].m_fAlphaTestValue, 84.0f);
            EXPECT_FALSE(sGeometry.m_asLeaves[1].m_bIsActive);
        }
        // Not an else: distances up to 50 pass through this block as well as the one above.
        if (fDistance < 180.0f)
        {
            EXPECT_FALSE(sGeometry.m_asBillboards[0].m_bIsActive) << fDistance;
            // A higher number is a coarser level, so moving away may only keep the number or raise
            // it.
            EXPECT_GE(iBranch, iPreviousBranch);
            iPreviousBranch = iBranch;
            EXPECT_TRUE(sGeometry.m_asLeaves[0].m_bIsActive);
            if (sGeometry.m_asLeaves[1].m_bIsActive)
            {
                // Two levels cross-fade: one fading out as the next fades in.
                bSawTwoLeafLevels = true;
                EXPECT_EQ(sGeometry.m_asLeaves[1].m_iLevel, sGeometry.m_asLeaves[0].m_iLevel + 1);
                // The value is a threshold: 84 shows a level fully and 255 hides it. The pair
                // always adds up to 339, so a level at 100 goes with one at 239.
                EXPECT_NEAR(sGeometry.m_asLeaves[0].m_fAlphaTestValue + sGeometry.m_asLeaves[1].m_fAlphaTestValue,
                            84.0f + 255.0f, 1e-3f);
            }
        }
        else
        {
            // Beyond the far limit only the billboards remain.
            EXPECT_EQ(fLod, 0.0f);
            EXPECT_EQ(iBranch, -1);
            EXPECT_EQ(poTree->GetDiscreteFrondLodLevel(), -1);
            EXPECT_FALSE(sGeometry.m_asLeaves[0].m_bIsActive);
            EXPECT_TRUE(sGeometry.m_asBillboards[0].m_bIsActive);
            EXPECT_LE(sGeometry.m_asBillboards[0].m_fAlphaTestValue, sGeometry.m_asBillboards[1].m_fAlphaTestValue);
        }
    }
    // The cross-fade checks run only when a second leaf level is active. Without this flag they
    // could be passed over at every distance unnoticed.
    EXPECT_TRUE(bSawTwoLeafLevels);
}

TEST(SpeedTreeStandIn, BillboardsTurnWithTheCamera)
{
    auto poTree = Tree(s_szOak);
    // Sets the level directly, so distance plays no part and only the camera's direction changes
    // what is answered.
    poTree->SetLodLevel(0.0f);
    SGeometry sGeometry;
    struct View
    {
        // The direction is where the camera looks, not where it stands: looking along +y means
        // seeing the tree from -y.
        f32x m_a3_fDirection[3];
        f32x m_fU0; // left edge of the nearest image
    } aoViews[] = {
        {{0, 1, 0}, 0.0f},     // from -y: the first image
        {{-1, 0, 0}, 0.25f},   // from +x: a quarter round
        {{0, -1, 0}, 0.5f},    // from +y
        {{1, 0, 0}, 0.75f},    // from -x
    };
    std::vector<f32x> afFirstCornerX;
    for (const View &ro : aoViews)
    {
        LookFrom(0, 0, 0, ro.m_a3_fDirection);
        poTree->GetGeometry(sGeometry, CSpeedTreeRT::BILLBOARD_GEOMETRY);
        ASSERT_NE(sGeometry.m_pBillboardCoords, nullptr);
        EXPECT_EQ(sGeometry.m_asBillboards[0].m_pTexCoords[0], ro.m_fU0);
        // Seen straight on, one image is fully shown at 84 and its neighbour fully faded at 255.
        EXPECT_EQ(sGeometry.m_asBillboards[0].m_fAlphaTestValue, 84.0f);
        EXPECT_EQ(sGeometry.m_asBillboards[1].m_fAlphaTestValue, 255.0f);
        afFirstCornerX.push_back(sGeometry.m_pBillboardCoords[0]);
        // The card's corners stand across the view: perpendicular to it.
        const f32x *pf = sGeometry.m_pBillboardCoords;
        // Dot product of the edge from the first corner to the second with the view direction,
        // zero when they are perpendicular. Corners take three floats each, so pf[3] and pf[4] are
        // the second corner's x and y. The z term is left out because these views are level.
        f32x fAlong = (pf[3] - pf[0]) * ro.m_a3_fDirection[0] + (pf[4] - pf[1]) * ro.m_a3_fDirection[1];
        EXPECT_NEAR(fAlong, 0.0f, 1e-4f);
    }
    EXPECT_NE(afFirstCornerX[0], afFirstCornerX[1]);
    // Views 0 and 2 look in opposite directions, so the card's first corner changes sides and its
    // x changes sign.
    EXPECT_NEAR(afFirstCornerX[0], -afFirstCornerX[2], 1e-4f);

    // Half-way between two images both show, crossing over evenly.
    const f32x a3_fDiagonal[3] = {-0.70710678f, 0.70710678f, 0};
    LookFrom(0, 0, 0, a3_fDiagonal);
    poTree->GetGeometry(sGeometry, CSpeedTreeRT::BILLBOARD_GEOMETRY);
    EXPECT_TRUE(sGeometry.m_asBillboards[1].m_bIsActive);
    EXPECT_NEAR(sGeometry.m_asBillboards[0].m_fAlphaTestValue, sGeometry.m_asBillboards[1].m_fAlphaTestValue, 1e-2f);
}

TEST(SpeedTreeStandIn, InstancesShareTheModelAndSeedsRepeat)
{
    auto poTree = Tree(s_szOak, 7);
    // The caller owns what MakeInstance returns, hence the unique_ptr.
    std::unique_ptr<CSpeedTreeRT> poInstance(poTree->MakeInstance());
    ASSERT_NE(poInstance, nullptr);
    SGeometry sTree, sInstance;
    poTree->GetGeometry(sTree, CSpeedTreeRT::BRANCH_GEOMETRY | CSpeedTreeRT::LEAF_GEOMETRY, 0, -1, 0);
    poInstance->GetGeometry(sInstance, CSpeedTreeRT::BRANCH_GEOMETRY | CSpeedTreeRT::LEAF_GEOMETRY, 0, -1, 0);
    // Addresses are compared, not contents: equal values in separate copies would fail. Both
    // queries name the same levels, as otherwise the arrays could differ.
    EXPECT_EQ(sTree.m_sBranches.m_pCoords, sInstance.m_sBranches.m_pCoords);
    EXPECT_EQ(sTree.m_asLeaves[0].m_pCenters, sInstance.m_asLeaves[0].m_pCenters);
    // Placed and levelled on its own.
    poTree->SetLodLimits(10, 20);
    poInstance->SetLodLimits(10, 20);
    poTree->SetTreePosition(0, 0, 0);
    poInstance->SetTreePosition(100, 0, 0);
    // The camera is 5 from the tree, inside the near limit of 10, and about 100 from the instance,
    // beyond the far limit of 20. One camera thus gives levels 1 and 0.
    LookFrom(0, 0, 5);
    poTree->ComputeLodLevel();
    poInstance->ComputeLodLevel();
    EXPECT_EQ(poTree->GetLodLevel(), 1.0f);
    EXPECT_EQ(poInstance->GetLodLevel(), 0.0f);
    // An instance outlives its model's first owner.
    poTree.reset();
    poInstance->GetGeometry(sInstance, CSpeedTreeRT::BRANCH_GEOMETRY, 0);
    EXPECT_GT(sInstance.m_sBranches.m_iVertexCount, 0);

    // The same file and seed give the same tree; another seed another.
    auto Coords = [](ui32x _uiSeed) {
        auto po = Tree(s_szOak, _uiSeed);
        SGeometry s;
        po->GetGeometry(s, CSpeedTreeRT::BRANCH_GEOMETRY, 0);
        return std::vector<f32x>(s.m_sBranches.m_pCoords, s.m_sBranches.m_pCoords + 3 * s.m_sBranches.m_iVertexCount);
    };
    EXPECT_EQ(Coords(3), Coords(3));
    EXPECT_NE(Coords(3), Coords(4));
    // A tree size scales the whole tree.
    CSpeedTreeRT oSized;
    ASSERT_TRUE(oSized.LoadTreeFromText(s_szOak, strlen(s_szOak)));
    // Set before Compute, which builds the tree. The file asks for a height of 10, so a box over
    // 19 tall can only come from the size of 20; a variance of 0 keeps chance out of it.
    oSized.SetTreeSize(20.0f, 0.0f);
    ASSERT_TRUE(oSized.Compute(nullptr, 1, true));
    f32x a6_fBox[6];
    oSized.GetBoundingBox(a6_fBox);
    EXPECT_GT(a6_fBox[5] - a6_fBox[2], 19.0f);
}

TEST(SpeedTreeStandIn, RefusedFilesSayWhy)
{
    struct Case
    {
        // A std::string, because one case holds a zero byte: its explicit length of 11 keeps the
        // "x" and line end after it, and a loader that stopped at the zero would wrongly accept
        // "height 1". The leaf_count of 16384 is one too many: four vertices each make 65536, past
        // 16 bits.
        std::string m_szFile;
        const char *m_szError;
    } aoCases[] = {
        {"height 10\nbark 3\n", "line 2: unknown key 'bark'"},
        {"height ten\n", "line 1: bad value for 'height'"},
        {"height 0\n", "line 1: bad value for 'height'"},
        {"leaf_count 2.5\n", "line 1: bad value for 'leaf_count'"},
        {"leaf_count 16384\n", "line 1: bad value for 'leaf_count'"},
        {"leaf_color 1 2\n", "line 1: 'leaf_color' takes 3 value(s)"},
        {"height nan\n", "line 1: bad value for 'height'"},
        {std::string("height 1\0x\n", 11), "line 1: bad value for 'height'"},
        {"branch_levels 3\nbranch_count 64\n", "too many branches"},
    };
    for (const Case &ro : aoCases)
    {
        CSpeedTreeRT oTree;
        EXPECT_FALSE(oTree.LoadTreeFromText(ro.m_szFile.data(), ro.m_szFile.size())) << ro.m_szFile;
        // rfind from position 0 finds a match only at the start, so the message must begin with
        // the expected text and may go on after it.
        EXPECT_EQ(std::string(CSpeedTreeRT::GetCurrentError()).rfind(ro.m_szError, 0), 0u)
            << CSpeedTreeRT::GetCurrentError();
        // A refused load leaves nothing to build from, so Compute fails and no instance can be
        // made.
        EXPECT_FALSE(oTree.Compute(nullptr, 1, true));
        EXPECT_EQ(std::unique_ptr<CSpeedTreeRT>(oTree.MakeInstance()), nullptr);
    }
    CSpeedTreeRT oMissing;
    EXPECT_FALSE(oMissing.LoadTree("/nonexistent/tree.spt"));
    EXPECT_NE(std::string(CSpeedTreeRT::GetCurrentError()).find("cannot open"), std::string::npos);

    // A file on disk loads as the same text does.
    std::string szPath = (std::filesystem::temp_directory_path() / ("tree_" + std::to_string(getpid()) + ".spt")).string();
    FILE *pFile = fopen(szPath.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    fputs(s_szOak, pFile);
    fclose(pFile);
    CSpeedTreeRT oFromFile;
    EXPECT_TRUE(oFromFile.LoadTree(szPath.c_str()));
    EXPECT_TRUE(oFromFile.Compute(nullptr, 1, true));
    EXPECT_EQ(oFromFile.GetNumLeafLodLevels(), 3);
    std::filesystem::remove(szPath);
}

TEST(SpeedTreeStandIn, TheLargestFilesStillFitSixteenBitIndices)
{
    // Just inside the limits: every strip index and every leaf vertex count fits 16 bits.
    auto poTree = Tree("branch_levels 2\nbranch_count 12\nbranch_segments 8\nbranch_lods 1\nleaf_count 16383\n"
                       "leaf_lods 1\nfrond_count 1024\nfrond_lods 1\n");
    SGeometry s;
    poTree->GetGeometry(s, CSpeedTreeRT::BRANCH_GEOMETRY | CSpeedTreeRT::FROND_GEOMETRY | CSpeedTreeRT::LEAF_GEOMETRY,
                        0, 0, 0);
    EXPECT_LE(s.m_sBranches.m_iVertexCount, 65535);
    EXPECT_LE(s.m_sBranches.m_pStripLengths[0], 65535);
    EXPECT_LE(s.m_sFronds.m_iVertexCount, 65535);
    // Four card corners per leaf: 16383 leaves make 65532 vertices, just under the limit of 65535.
    EXPECT_LE(4 * s.m_asLeaves[0].m_iLeafCount, 65535);

    // The test hook makes leaf centres that are not finite; the box stays finite.
    CSpeedTreeRT::TestHook_SetNonFiniteLeaves(true);
    // The hook acts while a tree is computed, so it must be on during this call. It is global, so
    // it is switched off straight after; the tree already built keeps its damaged centres.
    auto poBroken = Tree(s_szOak);
    CSpeedTreeRT::TestHook_SetNonFiniteLeaves(false);
    poBroken->GetGeometry(s, CSpeedTreeRT::LEAF_GEOMETRY, -1, -1, 0);
    EXPECT_TRUE(std::isnan(s.m_asLeaves[0].m_pCenters[0]));
    f32x a6_fBox[6];
    poBroken->GetBoundingBox(a6_fBox);
    for (f32x f : a6_fBox)
        EXPECT_TRUE(std::isfinite(f));
}
