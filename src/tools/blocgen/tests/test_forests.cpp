// The generated forests: the forest description reads cleanly and names only trees whose files
// exist, every tree file grows within the tree library's limits into tree kind geometry, and
// the composite maps hold their pictures where the tree files say.
#include "tools/blocgen/BG_Blocs.h"
#include "basic/Assert.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/ForestDesc.h"
#include "stagebuilder/SpeedTreeWrapper.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace
{
// The default seed's files, generated once for the suite.
class ForestFilesTest : public testing::Test
{
protected:
    // Generation runs once because the tests only read the files. Its result is kept in a static
    // flag, which SetUp asserts, so a failed generation stops each test before it looks for files.
    static void SetUpTestSuite()
    {
        NiInit();
        s_poFolder = new Test_CTempFolder;
        std::string oError;
        s_bGenerated = BG_fn_bGenerate(Content().c_str(), BG_DEFAULT_SEED, oError);
        EXPECT_TRUE(s_bGenerated) << oError;
    }
    static void TearDownTestSuite()
    {
        delete s_poFolder;
        s_poFolder = nullptr;
    }
    // Points the engine at the generated content and installs a converter that can decode
    // pictures. Both are process-wide settings, so TearDown has to put them back for the tests
    // that follow.
    void SetUp() override
    {
        ASSERT_TRUE(s_bGenerated);
        fn_vAssertResetSites();
        m_oOldBase = fn_GetBasePath();
        fn_SetBasePath((Content() + "/").c_str());
        NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
    }
    void TearDown() override
    {
        NiPictureConverter::SetPictureConverter(new NiPictureConverter);
        fn_SetBasePath(m_oOldBase.c_str());
    }
    static std::string Content() { return s_poFolder->m_fn_oPath("content"); }
    // The kind's name serves as both folder and file prefix: kind "X" with suffix "Bark.dds" gives
    // "Blocs/Trees/X/XBark.dds" under the content folder.
    static std::string TreeFile(const char *_szKind, const char *_szSuffix)
    {
        return Content() + "/Blocs/Trees/" + _szKind + "/" + _szKind + _szSuffix;
    }

    static Test_CTempFolder *s_poFolder;
    static bool s_bGenerated;
    // The base path in force before the test, kept for TearDown to restore.
    NiStaticString m_oOldBase;
};
Test_CTempFolder *ForestFilesTest::s_poFolder = nullptr;
bool ForestFilesTest::s_bGenerated = false;

// Suffixes are joined straight to the kind's name, which is why the first brings its own dot and
// the others have no separator.
const char *const s_a4_szTreeFiles[4] = {".spt", "CompositeMap.dds", "Bark.dds", "Billboard.dds"};

// The picture decoded by the engine's converter into 8-bit red, green, blue, alpha.
NiPixelDataPtr fn_spReadRgba(const std::string &_roPath)
{
    NiPictureConverter *pkConverter = NiPictureConverter::GetPictureConverter();
    NiPixelDataPtr spPicture = pkConverter->ReadPicture(_roPath.c_str(), nullptr);
    if (!spPicture)
        return nullptr;
    return pkConverter->ConvertPixels(spPicture, NiPixelLayout::RGBA32, nullptr, false);
}

// Expects four bytes per texel with alpha last, as fn_spReadRgba yields, and does not check the
// coordinates. In a picture 128 wide, texel (2, 1) has its alpha at byte (128 + 2) * 4 + 3 = 523.
ui8x fn_ucAlpha(const NiPixelData *_pkRgba, ui32x _uiX, ui32x _uiY)
{
    return _pkRgba->GetPixels()[(size_t(_uiY) * _pkRgba->GetWidth() + _uiX) * 4 + 3];
}
} // namespace

TEST_F(ForestFilesTest, TheDescriptionReadsWithoutAReportAndNamesOnlyTreesThatExist)
{
    // Taken before the description is constructed, so reports made while it is read are counted.
    // The comparison at the end of the test covers the lookups and the walk through the borders as
    // well.
    const ui32x uiReports = fn_uiAssertGetReportCount();
    ForestDesc oDesc;
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports);
    EXPECT_EQ(oDesc.fnGetDefaultKitName(), BG_g_szForestKit);
    EXPECT_EQ(oDesc.fnGetKitNameOfStage(BG_g_szKit), BG_g_szForestKit) << "the sample stages' bloc kit";
    // Equal sizes here, together with the lookup of each kind by name further down, mean that the
    // description and the table hold the same trees.
    ASSERT_EQ(oDesc.m_TreesDesc.size(), std::size(BG_g_aoTreeKinds));
    ASSERT_FALSE(oDesc.m_oKits.empty());

    // Names gathered over all kits. Each is checked to be a described tree, so when the set is as
    // large as the description, no tree is left out of the kits.
    std::set<std::string> setUsed;
    for (const auto &roKit : oDesc.m_oKits)
    {
        SCOPED_TRACE(roKit.first);
        EXPECT_GT(roKit.second.m_fDensity, 0.0f);
        for (const std::string &roTree : roKit.second.m_aszTreeNames)
        {
            setUsed.insert(roTree);
            EXPECT_EQ(oDesc.m_TreesDesc.count(roTree), 1u) << roTree;
            for (const char *szSuffix : s_a4_szTreeFiles)
                EXPECT_TRUE(Plat_fn_bFileExists(TreeFile(roTree.c_str(), szSuffix).c_str())) << roTree << szSuffix;
        }
        // Bands one above the other from the sea up, each drawing every tree it lists.
        f32x fFloor = 0.0f;
        ASSERT_FALSE(roKit.second.m_aoClimates.empty());
        for (const ForestClimate &roClimate : roKit.second.m_aoClimates)
        {
            // The comparison is exact: the first band starts at 0 and each later one at the very
            // value where the last ended, leaving neither gap nor overlap.
            EXPECT_EQ(roClimate.m_fAltitudeMin, fFloor);
            EXPECT_GT(roClimate.m_fAltitudeMax, roClimate.m_fAltitudeMin);
            fFloor = roClimate.m_fAltitudeMax;
            ASSERT_FALSE(roClimate.m_afCumulProportions.empty());
            // The proportions are running sums. Shares of 0.5, 0.3 and 0.2 are held as 0.5, 0.8
            // and 1.0, so the last must reach 1 and none may be below the one before.
            EXPECT_FLOAT_EQ(roClimate.m_afCumulProportions.back(), 1.0f);
            EXPECT_TRUE(std::is_sorted(roClimate.m_afCumulProportions.begin(), roClimate.m_afCumulProportions.end()));
            EXPECT_GT(roClimate.m_afCumulProportions.front(), 0.0f);
        }
    }
    EXPECT_EQ(setUsed.size(), oDesc.m_TreesDesc.size()) << "every described tree grows somewhere";
    for (const BG_STreeKind &roKind : BG_g_aoTreeKinds)
    {
        // A kind missing from the description makes at() throw, which fails the test instead of
        // adding an empty entry.
        const TreeDesc &roTree = oDesc.m_TreesDesc.at(roKind.m_szName);
        EXPECT_EQ(roTree.m_szUKName, roKind.m_szUKName);
        EXPECT_FLOAT_EQ(f32x(roTree.m_dRadius), roKind.m_fRadius);
        EXPECT_EQ(roTree.m_aiSeeds.size(), 3u);
    }

    // The borders' tree markers name trees of the sample kit.
    const ForestKit *poKit = oDesc.fnGetKit(oDesc.fnGetKitNameOfStage(BG_g_szKit));
    ASSERT_TRUE(poKit);
    i32x iMarkers = 0;
    NiNodePtr spBorders = BG_fn_spBordersBank(BG_DEFAULT_SEED);
    // Held in a std::function so that the lambda can call itself by name. It handles the object
    // first and then its children, passing over empty slots.
    std::function<void(NiAVObject *)> fn_vWalk = [&](NiAVObject *_pkObject) {
        auto *pkText = NiDynamicCast<NiStringExtraData>(_pkObject->GetExtraData("instance"));
        // An object without the "instance" text, or with a null one, counts as empty text, since a
        // std::string must not be built from a null pointer.
        const std::string oText = pkText && pkText->GetValue() ? pkText->GetValue() : "";
        // The prefix is six characters long, so "tree::X" leaves "X" to look up in the kit. Text
        // shorter than the prefix simply compares unequal.
        if (oText.compare(0, 6, "tree::") == 0)
        {
            iMarkers++;
            EXPECT_GE(poKit->fnGetTreeIndex(oText.substr(6)), 0) << oText;
        }
        if (auto *pkNode = NiDynamicCast<NiNode>(_pkObject))
            for (ui32x i = 0; i < pkNode->GetSlotCount(); i++)
                if (NiAVObject *pkChild = pkNode->GetAt(i))
                    fn_vWalk(pkChild);
    };
    fn_vWalk(spBorders);
    // Without this, a bank with no markers at all would pass the walk.
    EXPECT_GT(iMarkers, 0);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports);
}

TEST_F(ForestFilesTest, EveryTreeFileGrowsWithinTheLibrarysLimits)
{
    for (const BG_STreeKind &roKind : BG_g_aoTreeKinds)
    {
        SCOPED_TRACE(roKind.m_szName);
        CSpeedTreeRT oTree;
        ASSERT_TRUE(oTree.LoadTree(TreeFile(roKind.m_szName, ".spt").c_str())) << CSpeedTreeRT::GetCurrentError();
        // The library builds the tree's geometry here from the loaded description; the levels and
        // shapes read below exist only after it.
        ASSERT_TRUE(oTree.Compute(nullptr, 1, true));
        ASSERT_EQ(oTree.GetNumBranchLodLevels(), 3);
        ASSERT_EQ(oTree.GetNumLeafLodLevels(), 3);
        CSpeedTreeRT::SGeometry sGeometry;
        for (i32x l = 0; l < 3; l++)
        {
            // Branches are asked for at levels 0, 1 and 2, but fronds stop at level 1, so the last
            // two rounds pair different branches with the same fronds.
            oTree.GetGeometry(sGeometry, CSpeedTreeRT::BRANCH_GEOMETRY | CSpeedTreeRT::FROND_GEOMETRY, i16x(l),
                              i16x(std::min(l, 1)), -1);
            for (const CSpeedTreeRT::SGeometry::SIndexed *ps : {&sGeometry.m_sBranches, &sGeometry.m_sFronds})
            {
                // Vertex counts and strip lengths have to fit in 16 bits, as the engine's strips
                // index with 16-bit numbers.
                ASSERT_LE(ps->m_iVertexCount, 65535);
                // A kind may have no fronds and so no strip; its strip arrays must not be read
                // then.
                if (ps->m_iStripCount < 1)
                    continue;
                ASSERT_LE(ps->m_pStripLengths[0], 65535);
                for (i32x i = 0; i < ps->m_pStripLengths[0]; i++)
                    ASSERT_LT(ps->m_ppStrips[0][i], ps->m_iVertexCount);
            }
            // Three indices make the shortest strip that draws a triangle, so the branches stay
            // visible even at the coarsest level.
            EXPECT_GE(sGeometry.m_sBranches.m_pStripLengths[0], 3) << l;
        }
        oTree.GetGeometry(sGeometry, CSpeedTreeRT::LEAF_GEOMETRY, -1, -1, 0);
        EXPECT_EQ(sGeometry.m_asLeaves[0].m_iLeafCount, roKind.m_iLeafCount);
        // A leaf is a card of four vertices, so the 16-bit limit allows at most 16383 leaves: 4 *
        // 16383 = 65532.
        EXPECT_LE(4 * sGeometry.m_asLeaves[0].m_iLeafCount, 65535);
        f32x a6_fBox[6];
        oTree.GetBoundingBox(a6_fBox);
        // The box holds the minimum x, y, z and then the maximum, so [5] - [2] is the height. A
        // kind with height 10 and crown radius 3 may measure 10 to 13: the crown can rise above
        // the nominal height by at most its radius.
        EXPECT_GE(a6_fBox[5] - a6_fBox[2], roKind.m_fHeight);
        EXPECT_LE(a6_fBox[5] - a6_fBox[2], roKind.m_fHeight + roKind.m_fCrownRadius);
        // Level 0 is the farthest view, where the library replaces the geometry with billboards.
        oTree.SetLodLevel(0.0f);
        oTree.GetGeometry(sGeometry, CSpeedTreeRT::BILLBOARD_GEOMETRY);
        EXPECT_TRUE(sGeometry.m_pBillboardCoords);
        EXPECT_TRUE(sGeometry.m_asBillboards[0].m_bIsActive && sGeometry.m_asBillboards[1].m_bIsActive);

        // As a tree kind: every part's level has its shape, with no report.
        const ui32x uiReports = fn_uiAssertGetReportCount();
        const f32x a4_fColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        SpeedTreeWrapper oKind;
        ASSERT_TRUE(oKind.fnLoad(TreeFile(roKind.m_szName, ".spt").c_str(), a4_fColor, 1, -1.0f, -1.0f));
        EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports);
        for (const NiTriStripsPtr &rspShape : oKind.fnGetBranchShapes())
        {
            EXPECT_TRUE(rspShape);
        }
        for (const NiTriShapePtr &rspShape : oKind.fnGetLeafShapes())
        {
            EXPECT_TRUE(rspShape);
        }
        for (const NiTriStripsPtr &rspShape : oKind.fnGetFrondShapes())
        {
            // Null is the right result for a kind without fronds, and wrong for one with them.
            EXPECT_EQ(rspShape != nullptr, roKind.m_iFrondCount > 0);
        }
        EXPECT_TRUE(oKind.fnGetBillboardShapes()[0] && oKind.fnGetBillboardShapes()[1]);
        f32x fWidth, fDepth, fHeight;
        oKind.fnGetSize(fWidth, fDepth, fHeight);
        // Both heights come from the same tree file, so they are compared exactly.
        EXPECT_EQ(fHeight, a6_fBox[5] - a6_fBox[2]);
    }
}

TEST_F(ForestFilesTest, CompositeMapsHoldThePicturesWhereTheTreeFilesSay)
{
    for (const BG_STreeKind &roKind : BG_g_aoTreeKinds)
    {
        SCOPED_TRACE(roKind.m_szName);
        NiPictureConverter *pkConverter = NiPictureConverter::GetPictureConverter();
        // Read once undecoded to see the stored format and levels, then again as RGBA to look at
        // texels.
        NiPixelDataPtr spFile = pkConverter->ReadPicture(TreeFile(roKind.m_szName, "CompositeMap.dds").c_str(), nullptr);
        ASSERT_TRUE(spFile);
        // DXT1 has at most one bit of alpha, so decoded texels are either 0 or 255 and the checks
        // below can compare with those exact values.
        EXPECT_EQ(spFile->GetPixelFormat(), NiPixelLayout::DXT1);
        // Eight levels make the full chain of a 128-texel square, from 128 down to 1.
        EXPECT_EQ(spFile->GetNumMipmapLevels(), 8u);
        NiPixelDataPtr spRgba = fn_spReadRgba(TreeFile(roKind.m_szName, "CompositeMap.dds"));
        ASSERT_TRUE(spRgba);
        const ui32x uiSize = spRgba->GetWidth();
        // One size then serves to scale both u and v.
        ASSERT_EQ(spRgba->GetHeight(), uiSize);

        // The billboard images the library hands out as the camera goes round the tree: each
        // shows a tree standing on the image's floor, with clear sky in its top corners.
        CSpeedTreeRT oTree;
        ASSERT_TRUE(oTree.LoadTree(TreeFile(roKind.m_szName, ".spt").c_str()));
        ASSERT_TRUE(oTree.Compute(nullptr, 1, true));
        oTree.SetLodLevel(0.0f);
        std::set<std::pair<ui32x, ui32x>> setImages;
        for (i32x iView = 0; iView < 4; iView++)
        {
            // Four looks along the ground, a quarter turn apart. The camera is static in the
            // library, so it is set anew before each request for the billboard.
            const f32x a4_fDirection[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}};
            const f32x a3_fOrigin[3] = {0.0f, 0.0f, 0.0f};
            CSpeedTreeRT::SetCamera(a3_fOrigin, a4_fDirection[iView]);
            CSpeedTreeRT::SGeometry sGeometry;
            oTree.GetGeometry(sGeometry, CSpeedTreeRT::BILLBOARD_GEOMETRY);
            const f32x *pfTex = sGeometry.m_asBillboards[0].m_pTexCoords;
            ASSERT_TRUE(pfTex);
            // Taking the minimum and maximum of opposite corners gives the rectangle even if the
            // image is mirrored. Adding 0.5 rounds to the nearest texel: 31.999 becomes 32, not
            // 31. The right and bottom edges are exclusive.
            const ui32x uiX0 = ui32x(std::min(pfTex[0], pfTex[2]) * f32x(uiSize) + 0.5f);
            const ui32x uiX1 = ui32x(std::max(pfTex[0], pfTex[2]) * f32x(uiSize) + 0.5f);
            const ui32x uiY0 = ui32x(std::min(pfTex[1], pfTex[5]) * f32x(uiSize) + 0.5f);
            const ui32x uiY1 = ui32x(std::max(pfTex[1], pfTex[5]) * f32x(uiSize) + 0.5f);
            setImages.insert({uiX0, uiY0});
            // Also keeps the rectangle from being empty, which would make the texel checks below
            // meaningless.
            ASSERT_LT(uiX0 + 4, uiX1);
            EXPECT_EQ(fn_ucAlpha(spRgba, uiX0, uiY0), 0) << iView;
            EXPECT_EQ(fn_ucAlpha(spRgba, uiX1 - 1, uiY0), 0) << iView;
            // Opaque texels in the bottom row show that the trunk reaches the ground; those in the
            // whole rectangle show that the crown fills enough of it. At 32 by 64 texels, more
            // than 2048 / 8 = 256 must be opaque.
            i32x iFloor = 0, iOpaque = 0;
            for (ui32x x = uiX0; x < uiX1; x++)
                iFloor += fn_ucAlpha(spRgba, x, uiY1 - 1) == 255;
            for (ui32x y = uiY0; y < uiY1; y++)
                for (ui32x x = uiX0; x < uiX1; x++)
                    iOpaque += fn_ucAlpha(spRgba, x, y) == 255;
            EXPECT_GT(iFloor, 0) << "the trunk, in view " << iView;
            EXPECT_GT(iOpaque, i32x((uiX1 - uiX0) * (uiY1 - uiY0) / 8)) << "the crown, in view " << iView;
        }
        EXPECT_EQ(setImages.size(), 4u) << "four images round the tree";

        // The leaf card's image: a spray with gaps the alpha test cuts out.
        i32x iLeaf = 0;
        // The leaf image takes the top left quarter of the map. For a 128-texel map that is 4096
        // texels, and the opaque count must lie strictly between 0 and 4096: neither empty nor a
        // solid square.
        for (ui32x y = 0; y < uiSize / 2; y++)
            for (ui32x x = 0; x < uiSize / 2; x++)
                iLeaf += fn_ucAlpha(spRgba, x, y) == 255;
        EXPECT_GT(iLeaf, 0);
        EXPECT_LT(iLeaf, i32x(uiSize * uiSize / 4));

        // The bark is opaque; the strips' billboard is one standing tree.
        NiPixelDataPtr spBark = fn_spReadRgba(TreeFile(roKind.m_szName, "Bark.dds"));
        ASSERT_TRUE(spBark);
        for (ui32x y = 0; y < spBark->GetHeight(); y++)
            for (ui32x x = 0; x < spBark->GetWidth(); x++)
                ASSERT_EQ(fn_ucAlpha(spBark, x, y), 255);
        NiPixelDataPtr spBillboard = fn_spReadRgba(TreeFile(roKind.m_szName, "Billboard.dds"));
        ASSERT_TRUE(spBillboard);
        // The image is twice as high as wide. Its top corner is clear sky, and the middle of its
        // bottom row is trunk.
        EXPECT_EQ(spBillboard->GetHeight(), 2 * spBillboard->GetWidth());
        EXPECT_EQ(fn_ucAlpha(spBillboard, 0, 0), 0);
        EXPECT_EQ(fn_ucAlpha(spBillboard, spBillboard->GetWidth() / 2, spBillboard->GetHeight() - 1), 255);
    }
}
