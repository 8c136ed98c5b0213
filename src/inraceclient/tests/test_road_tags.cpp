// The road tags: their texts, one tag per 30 m of a climbing zone (at most 199), quads that keep
// inside the road 3 cm above it, text textures drawn with an NFF font into DXT5 textures, and
// the tag root built from a database's five names.
#include "IRC_ShapeSupport.h"
#include "IRC_TestSupport.h"
#include "engine/dx9renderer/NiDX9TextureData.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "engine/dx9renderer/tests/TestScenes.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "inraceclient/IRC2_RoadTags.h"
#include "inraceclient/IRC2_World.h"
#include "inraceserver/SplineInfo.h"
#include "inraceserver/tests/RaceFrameSupport.h"
#include "platform/d3d9/D3D9_Format.h"
#include "stagebuilder/Spline.h"
#include <cmath>
#include "IRC_Pictures.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using IRS_Test::CLogCapture;
using IRC_Test::fn_vExpectNear;

namespace
{
// An NFF font of the 96 characters from 32, each glyph an 8 x 16 cell of a 128 x 128 texture
// whose inner 6 x 12 texels are opaque white.
std::string fn_oFontFile()
{
    std::string oBytes;
    // Appends the four raw bytes of a value in the machine's own order. The length is given, so
    // zero bytes are kept in the string.
    auto fn_vU32 = [&](ui32x _ui) { oBytes.append(reinterpret_cast<const char *>(&_ui), 4); };
    auto fn_vF32 = [&](f32x _f) { oBytes.append(reinterpret_cast<const char *>(&_f), 4); };
    fn_vU32(0x0046464Eu);
    fn_vU32(1);
    fn_vU32(16), fn_vU32(16), fn_vU32(0), fn_vU32(96);
    // The characters 32 to 127 in order: glyph i belongs to character 32 + i, and the rectangles
    // below follow the same order.
    for (i32x i = 0; i < 96; ++i)
        oBytes.push_back(char(32 + i));
    fn_vU32(128), fn_vU32(128), fn_vF32(1.0f);
    for (i32x i = 0; i < 96; ++i)
    {
        // Sixteen glyphs to a row. 'A' is 65, so i = 33, column 1 and row 2: its cell starts at
        // texel (8, 32) and spans 0.0625 to 0.125 across and 0.25 to 0.375 down.
        const f32x fX = f32x(8 * (i % 16)), fY = f32x(16 * (i / 16));
        fn_vF32(fX / 128.0f), fn_vF32(fY / 128.0f), fn_vF32((fX + 8.0f) / 128.0f), fn_vF32((fY + 16.0f) / 128.0f);
    }
    for (i32x i = 0; i < 4; ++i)
        fn_vU32(0);
    fn_vU32(128), fn_vU32(128), fn_vU32(32);
    // Columns 1 to 6 and rows 2 to 13 of a cell are white. The empty border separates neighbouring
    // glyphs and leaves the corner of a drawn text clear, which the texture test checks.
    for (ui32x y = 0; y < 128; ++y)
        for (ui32x x = 0; x < 128; ++x)
            fn_vU32(x % 8 >= 1 && x % 8 <= 6 && y % 16 >= 2 && y % 16 <= 13 ? 0xFFFFFFFFu : 0u);
    return oBytes;
}

// Returns void because ASSERT needs that. A failed open ends this helper and marks the test as
// failed, but the caller goes on.
void fn_vWriteFile(const std::string &_roPath, const std::string &_roBytes)
{
    FILE *pf = Plat_fn_pfOpen(_roPath.c_str(), "wb");
    ASSERT_NE(pf, nullptr) << _roPath;
    // The length comes from the string, as the font's bytes contain zeros.
    fwrite(_roBytes.data(), 1, _roBytes.size(), pf);
    fclose(pf);
}

// Makes a texture from pixels in memory, so no file is needed. The shape test compares the pointer
// and not the picture, which is why the pixels are left unset.
NiTexturePtr fn_spTexture(ui32x _uiWidth, ui32x _uiHeight)
{
    NiPixelDataPtr spImage = new NiPixelData(_uiWidth, _uiHeight, NiPixelLayout::RGBA32);
    return NiSourceTexture::Create(spImage);
}

// A world placing things on a straight road 8 m wide and 600 m long.
class RoadTagQuads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        // The world is handed a raw pointer to the route, so the route is kept in the fixture for
        // as long as the world exists.
        m_oRoute = IRS_Test::fn_oProfileRoute({{600.0f, 0.0f}}, 8.0f);
        m_poWorld = std::make_unique<IRC2_CWorld>(1);
        m_poWorld->m_fn_vInit(m_oRoute.get(), nullptr, 1, 0, 0, 0);
    }
    void TearDown() override
    {
        // The world lets go of its scene objects and is destroyed before NiShutdown, while the
        // route it was given is still there.
        m_poWorld->m_fn_vRelease();
        m_poWorld.reset();
        NiShutdown();
    }
    // Declared before the world, so the route is destroyed after it.
    IRS_Test::SRoute m_oRoute;
    std::unique_ptr<IRC2_CWorld> m_poWorld;
};
} // namespace

TEST(RoadTags, TextsCountsAndSizes)
{
    // Null and empty texts become "?". Only a to z are raised: byte 0xE9 lies outside ASCII and
    // comes through unchanged, so "\xe9t\xe9" changes in its middle letter alone.
    const struct
    {
        const char *m_szText, *m_szPainted;
    } a_oTexts[] = {{"", "?"}, {nullptr, "?"}, {"Dupont", "DUPONT"}, {"van der Berg-2", "VAN DER BERG-2"}, {"\xe9t\xe9", "\xe9T\xe9"}};
    for (const auto &roCase : a_oTexts)
        EXPECT_EQ(IRC2_fn_oGetTagText(roCase.m_szText), roCase.m_szPainted);
    // The zone's length over 30, cut to a whole number: 29.9 m gives 0, 30 m gives 1 and 59.9 m
    // still 1. A reversed zone and NaN give 0. The count is not limited here, so 6000 m gives 200;
    // the shape builder does the limiting.
    const struct
    {
        f32x m_fStart, m_fEnd;
        i32x m_iCount;
    } a_oCounts[] = {{100.0f, 129.9f, 0}, {100.0f, 130.0f, 1}, {0.0f, 59.9f, 1}, {0.0f, 90.0f, 3},
                     {0.0f, 6000.0f, 200}, {50.0f, 10.0f, 0}, {0.0f, std::nanf(""), 0}};
    for (const auto &roCase : a_oCounts)
        EXPECT_EQ(IRC2_fn_iGetTagCount(roCase.m_fStart, roCase.m_fEnd), roCase.m_iCount) << roCase.m_fEnd - roCase.m_fStart;
    // The size is the smaller of the wanted one and twice the distance to the nearer border. At
    // 0.4 that is min(0.9, 0.8) = 0.8, at 0.9 it is 0.2, at the middle the wanted 0.9 fits, and on
    // the border nothing is left.
    const struct
    {
        f32x m_fFraction, m_fSize, m_fEffective;
    } a_oSizes[] = {{0.1f, 0.9f, 0.2f}, {0.9f, 0.9f, 0.2f}, {0.5f, 0.9f, 0.9f}, {0.4f, 0.9f, 0.8f}, {0.3f, 0.45f, 0.45f}, {0.0f, 0.9f, 0.0f}};
    for (const auto &roCase : a_oSizes)
        EXPECT_NEAR(IRC2_fn_fGetTagSize(roCase.m_fFraction, roCase.m_fSize), roCase.m_fEffective, 1e-6f) << roCase.m_fFraction;
}

TEST_F(RoadTagQuads, AQuadKeepsInsideTheRoadThreeCentimetresAboveIt)
{
    auto poArrays = std::make_unique<IRC2_CTagArrays>();
    // Quad 2, 250 m along the road, a tenth of the width from the border, with a wanted size of
    // 0.9 and an aspect of 2. The border limits the size to 0.2.
    poArrays->m_fn_vSetQuad(250.0f, 0.1f, 0.9f, 2, 2.0f);
    // Quad 2 starts at position 2 x 4 = 8.
    const NiPoint3 *po = poArrays->m_a800_oPositions + 8;
    const f32x fWidth = IRC2_CWorld::s_fn_fGetRoadWidth(250.0f);
    // The lengths below are multiples of the width, so a width near zero would let them pass
    // without showing anything.
    ASSERT_GT(fWidth, 1.0f);
    // 0.2 road widths across, twice that times the aspect along.
    EXPECT_NEAR(std::sqrt((po[1] - po[0]).SqrLength()), 0.2f * fWidth, 1e-3f);
    // On a road 8 m wide the tag is 1.6 m across and 2 x 1.6 x 2 = 6.4 m along.
    EXPECT_NEAR(std::sqrt((po[2] - po[0]).SqrLength()), 2.0f * 0.2f * fWidth * 2.0f, 1e-3f);
    NiPoint3 oRoad, oPosition;
    NiMatrix3 oRotation;
    IRC2_CWorld::s_fn_vGetSplinePoint(250.0f, 0.1f, oRoad);
    // The rotation supplies the road's own axes at the tag: x across the road and z as its normal.
    IRC2_CWorld::s_fn_vGetSplineTransform(1.0f, oPosition, oRotation, 250.0f, 0.1f, 0.0f, 0.0f);
    const NiPoint3 oUp = oRotation * NiPoint3(0, 0, 1);
    // The corners form a rectangle, so their mean is its centre.
    const NiPoint3 oCentre = (po[0] + po[1] + po[2] + po[3]) * 0.25f;
    fn_vExpectNear(oCentre, oRoad + oUp * 0.03f, 1e-3f);
    // The quad stays on the road: its outer edge reaches the border at most.
    NiPoint3 oBorder;
    // Fraction 0 is the border on the tag's own side, the one it could cross.
    IRC2_CWorld::s_fn_vGetSplinePoint(250.0f, 0.0f, oBorder);
    f32x fNearest = 1e9f;
    for (i32x c = 0; c < 4; ++c)
    {
        // The product with the across axis drops the part that runs along the road and leaves the
        // distance from the border.
        const f32x fAcross = std::fabs((po[c] - oBorder) * (oRotation * NiPoint3(1, 0, 0)));
        EXPECT_LE(fAcross, 0.2f * fWidth + 1e-3f) << c;
        fNearest = std::min(fNearest, fAcross);
        fn_vExpectNear(poArrays->m_a800_oNormals[8 + c], oUp);
    }
    // The centre is 0.1 widths in and half the tag is 0.1 widths, so its outer corners lie on the
    // border itself and the inner ones 0.2 widths from it.
    EXPECT_NEAR(fNearest, 0.0f, 1e-3f);
    // The first coordinate runs from 1 to 0 between corners 0 and 1, and the second from 0 to 1
    // between the pairs, in the order the corners are stored.
    const NiPoint2 a4_oUVs[4] = {NiPoint2(1, 0), NiPoint2(0, 0), NiPoint2(1, 1), NiPoint2(0, 1)};
    for (i32x c = 0; c < 4; ++c)
        EXPECT_TRUE(poArrays->m_a800_oUVs[8 + c].x == a4_oUVs[c].x && poArrays->m_a800_oUVs[8 + c].y == a4_oUVs[c].y) << c;
    // Quad 2 owns indices 12 to 17. Its triangles are corners 0, 1, 2 and 1, 3, 2, offset by 8.
    EXPECT_EQ(std::vector<ui16x>(poArrays->m_a1200_usIndices + 12, poArrays->m_a1200_usIndices + 18),
              (std::vector<ui16x>{8, 9, 10, 9, 11, 10}));
    // An index outside the arrays writes nothing.
    poArrays->m_fn_vSetQuad(250.0f, 0.5f, 0.9f, iMaxTagsInGeometry, 1.0f);
    poArrays->m_fn_vSetQuad(250.0f, 0.5f, 0.9f, -1, 1.0f);
}

TEST_F(RoadTagQuads, ShapesHoldTheirCountOfQuadsAndAtMost199)
{
    NiTexturePtr spTexture = fn_spTexture(64, 16);
    // 199 is the largest count built whole. From 200 on the shape keeps 199 quads and the log gets
    // a message, while a count of 0 gives no shape and no message.
    const struct
    {
        i32x m_iCount, m_iQuads;
        bool m_bAssert;
    } a_oCases[] = {{1, 1, false}, {10, 10, false}, {199, 199, false}, {200, 199, true}, {5000, 199, true}, {0, 0, false}};
    for (const auto &roCase : a_oCases)
    {
        // A new capture for each row, so a message from one count is not found again under the
        // next.
        CLogCapture oLog;
        NiPointer<NiTriShape> spShape = IRC2_fn_spBuildTagShape(spTexture, 100.0f, 400.0f, roCase.m_iCount);
        EXPECT_EQ(oLog.Has("Too Much Tags!"), roCase.m_bAssert) << roCase.m_iCount;
        if (roCase.m_iQuads == 0)
        {
            EXPECT_EQ(spShape, nullptr);
            continue;
        }
        ASSERT_NE(spShape, nullptr);
        NiTriShapeData *poData = NiDynamicCast<NiTriShapeData>(spShape->GetModelData());
        // At the limit this is 4 x 199 = 796 vertices, which fits the tag arrays of 800.
        EXPECT_EQ(poData->GetVertexCount(), 4 * roCase.m_iQuads);
        EXPECT_EQ(poData->GetTriangleCount(), 2 * roCase.m_iQuads);
        // Every quad lies on the zone, above the road.
        for (i32x i = 0; i < poData->GetVertexCount(); ++i)
        {
            // The route is flat at height 0 and the tags lie 3 cm above it, so the heights fall
            // between 0 and 0.1.
            EXPECT_GT(poData->GetVertices()[i].z, 0.0f);
            EXPECT_LT(poData->GetVertices()[i].z, 0.1f);
        }
        NiTexturingProperty *poTexturing = static_cast<NiTexturingProperty *>(spShape->GetProperty(NiProperty::TEXTURING));
        ASSERT_NE(poTexturing, nullptr);
        // The same texture object, not a copy: one text texture can serve several shapes.
        EXPECT_EQ(poTexturing->GetBaseTexture(), spTexture);
        EXPECT_EQ(poTexturing->GetBaseMap()->GetFilterMode(), NiTexturingProperty::FILTER_TRILERP);
    }
    // The count of 10 is a good one, so the null comes from the missing texture.
    EXPECT_EQ(IRC2_fn_spBuildTagShape(nullptr, 100.0f, 400.0f, 10), nullptr);
}

namespace
{
// The five riders of the first row of table 0x2C, by their last names, answering "GetClientDB".
class CTagNames
{
public:
    CTagNames()
    {
        m_oDatabase.AllocateTables(2);
        m_oDatabase.SetNumOriginalTables(0x30);
        // The number after the type is the column's code. An accessor joins it to the table's
        // code, so the last name is 0x11 with 0x1D, written 0x111D below.
        m_oDatabase.DefineTable(0, "DYN_cyclist", 0x11, {{"IDcyclist", EDATATYPE_Int, 0}, {"gene_sz_lastname", EDATATYPE_String, 0x1D}});
        m_oDatabase.DefineTable(1, "DYN_favorites", 0x2C,
                                {{"IDfavorites", EDATATYPE_Int, 0}, {"c1", EDATATYPE_Int, 1}, {"c2", EDATATYPE_Int, 2}, {"c3", EDATATYPE_Int, 3},
                                 {"c4", EDATATYPE_Int, 4}, {"c5", EDATATYPE_Int, 5}});
        // The second name is empty so that one tag shows "?", and the last is in lower case so
        // that it has to be raised.
        const char *a5_szNames[5] = {"Anquetil", "", "Coppi", "Hinault", "merckx"};
        // Row 7 is the favourites row. Its columns c1 to c5 get the cyclist keys 20 to 24 in the
        // loop.
        DBS_CAccessor(&m_oDatabase, 0x2C00).AddRow(EROW_Index, 7);
        for (i32x i = 0; i < 5; ++i)
        {
            // The cyclist's row has to exist before the next line can find it by its key to write
            // the name.
            DBS_CAccessor(&m_oDatabase, 0x1100).AddRow(EROW_Index, 20 + i);
            DBS_CAccessor(&m_oDatabase, 0x111D).szSet(EROW_Key, 20 + i, a5_szNames[i]);
            // Adding i to 0x2C01 steps through c1 to c5.
            DBS_CAccessor(&m_oDatabase, 0x2C01 + i).iSet(EROW_Key, 7, 20 + i);
        }
    }

private:
    // Declared before the signals, which are given its address, so the database is also destroyed
    // after them.
    DBS_CDatabaseData m_oDatabase{nullptr};
    IRC_Test::CClientSignals m_oSignals{&m_oDatabase};
};

class RoadTagTextures : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop as
        // well or it would try to create a renderer.
        if (IsSkipped())
            return;
        ASSERT_NE(Create(Params(64, 64)), nullptr);
        fn_vWriteFile(m_oFolder.m_fn_oPath("tag2.NFF"), fn_oFontFile());
        m_spFont = NiFont::Create(m_spRenderer, m_oFolder.m_fn_oPath("tag2.NFF").c_str());
        ASSERT_NE(m_spFont, nullptr);
    }
    void TearDown() override
    {
        // The font was created with the renderer, so it is let go before the base class tears the
        // renderer down.
        m_spFont = nullptr;
        RendererTest::TearDown();
    }
    // The decoded top level of a DXT5 texture, RGBA floats.
    static std::vector<f32x> TopLevel(NiTexture *_poTexture, ui32x &_ruiWidth, ui32x &_ruiHeight, ui32x &_ruiLevels)
    {
        // A texture without Direct3D data gives an empty result, and the size check in the texture
        // test then fails instead of a null being read.
        NiDX9TextureData *poData = dynamic_cast<NiDX9TextureData *>(_poTexture->GetRendererData());
        IDirect3DTexture9 *poD3D = poData ? static_cast<IDirect3DTexture9 *>(poData->GetD3DTexture()) : nullptr;
        if (!poD3D)
            return {};
        D3DSURFACE_DESC oDesc = {};
        poD3D->GetLevelDesc(0, &oDesc);
        EXPECT_EQ(oDesc.Format, D3DFMT_DXT5);
        // Sizes and levels go out through the references; the return value holds just the pixels.
        _ruiWidth = oDesc.Width, _ruiHeight = oDesc.Height, _ruiLevels = poD3D->GetLevelCount();
        D3DLOCKED_RECT oLock = {};
        EXPECT_EQ(poD3D->LockRect(0, &oLock, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<f32x> vecRgba(4 * size_t(oDesc.Width) * oDesc.Height);
        // The pitch is passed on because rows of a locked surface may lie further apart than their
        // data is long.
        D3D9_fn_vDecode(D3DFMT_DXT5, static_cast<const ui8x *>(oLock.pBits), ui32x(oLock.Pitch), oDesc.Width, oDesc.Height, vecRgba.data());
        poD3D->UnlockRect(0);
        return vecRgba;
    }
    Test_CTempFolder m_oFolder;
    NiFontPtr m_spFont;
};
} // namespace

TEST_F(RoadTagTextures, TextsBecomePowerOfTwoDxt5TexturesWithMipmaps)
{
    // Glyphs are 8 x 16 and sides round up to a power of two: "abc" is 24 wide and becomes 32,
    // "Dupont" is 48 and becomes 64. The levels run down to 1 x 1, so 64 wide has 7. A line break
    // adds 16 to the height, and the empty text is a single "?".
    const struct
    {
        const char *m_szText;
        ui32x m_uiWidth, m_uiHeight, m_uiLevels;
    } a_oCases[] = {{"", 8, 16, 5}, {"abc", 32, 16, 6}, {"Dupont", 64, 16, 7}, {"MERCKXX", 64, 16, 7}, {"ab\ncd", 16, 32, 6}};
    for (const auto &roCase : a_oCases)
    {
        NiTexturePtr spTexture = IRC2_fn_spMakeTextTexture(m_spFont, roCase.m_szText);
        ASSERT_NE(spTexture, nullptr) << roCase.m_szText;
        ui32x uiWidth = 0, uiHeight = 0, uiLevels = 0;
        const std::vector<f32x> vecRgba = TopLevel(spTexture, uiWidth, uiHeight, uiLevels);
        EXPECT_EQ(uiWidth, roCase.m_uiWidth) << roCase.m_szText;
        EXPECT_EQ(uiHeight, roCase.m_uiHeight) << roCase.m_szText;
        EXPECT_EQ(uiLevels, roCase.m_uiLevels) << roCase.m_szText;
        // White glyphs on transparent black: the corner is clear, the middle of the text drawn.
        ASSERT_EQ(vecRgba.size(), 4 * size_t(uiWidth) * uiHeight);
        // Element 3 is the alpha of the first texel, which lies in the empty border of the first
        // glyph.
        EXPECT_LT(vecRgba[3], 0.1f) << roCase.m_szText;
        f32x fMaxAlpha = 0.0f;
        for (size_t i = 3; i < vecRgba.size(); i += 4)
            fMaxAlpha = std::max(fMaxAlpha, vecRgba[i]);
        EXPECT_GT(fMaxAlpha, 0.9f) << roCase.m_szText;
    }
    // Lower case is drawn as upper case; the empty text as "?".
    ui32x uiW = 0, uiH = 0, uiL = 0;
    EXPECT_EQ(TopLevel(IRC2_fn_spMakeTextTexture(m_spFont, "ab"), uiW, uiH, uiL),
              TopLevel(IRC2_fn_spMakeTextTexture(m_spFont, "AB"), uiW, uiH, uiL));
    EXPECT_EQ(TopLevel(IRC2_fn_spMakeTextTexture(m_spFont, ""), uiW, uiH, uiL),
              TopLevel(IRC2_fn_spMakeTextTexture(m_spFont, "?"), uiW, uiH, uiL));
    // No font, a text without glyphs, a text wider than any texture: no texture.
    CLogCapture oLog;
    EXPECT_EQ(IRC2_fn_spMakeTextTexture(nullptr, "abc"), nullptr);
    // The font covers 32 to 127, so byte 0xE9 has no glyph.
    EXPECT_EQ(IRC2_fn_spMakeTextTexture(m_spFont, "\xe9\xe9"), nullptr);
    // 4000 glyphs of 8 texels make 32000, the case that writes the log message checked next.
    EXPECT_EQ(IRC2_fn_spMakeTextTexture(m_spFont, std::string(4000, 'W').c_str()), nullptr);
    EXPECT_TRUE(oLog.Has("is wider than the largest texture"));
}

TEST_F(RoadTagTextures, ClimbingZonesGetTagsOfTheFiveNames)
{
    CTagNames oNames;
    // The font is found under "./ZV_Gui" of the working folder.
    char a1024_cWorking[1024];
    // The working folder is kept, because the process moves into the temporary one while the tags
    // are built.
    ASSERT_NE(getcwd(a1024_cWorking, sizeof(a1024_cWorking)), nullptr);
    Plat_fn_bMakeDirectory(m_oFolder.m_fn_oPath("ZV_Gui").c_str());
    fn_vWriteFile(m_oFolder.m_fn_oPath("ZV_Gui/tag2.NFF"), fn_oFontFile());
    ASSERT_EQ(chdir(m_oFolder.m_fn_roGet().c_str()), 0);

    IRS_Test::SRoute oRoute = IRS_Test::fn_oProfileRoute({{1000.0f, 0.0f}}, 8.0f);
    CSplineInfo oZones(oRoute.get());
    oZones.m_fn_vAddZone(eZoneType_Flat, 0.0f, 100.0f);
    oZones.m_fn_vAddZone(eZoneType_Climb, 100.0f, 220.0f); // 4 tags
    oZones.m_fn_vAddZone(eZoneType_Descent, 220.0f, 500.0f);
    oZones.m_fn_vAddZone(eZoneType_Climb, 500.0f, 520.0f); // none
    // The length is 380 m, and 380 / 30 = 12.67 is cut to 12.
    oZones.m_fn_vAddZone(eZoneType_Climb, 520.0f, 900.0f); // 12 tags
    IRC2_CWorld oWorld(1);
    oWorld.m_fn_vInit(oRoute.get(), nullptr, 1, 0, 0, 0);
    oWorld.m_fn_vBuildRoadTags(&oZones, 0);
    // Moved back before the checks, since a failed ASSERT below would otherwise leave the later
    // tests in a folder that is about to be deleted.
    ASSERT_EQ(chdir(a1024_cWorking), 0);

    NiNode *poRoot = oWorld.m_fn_spGetRoadTagsRoot();
    // Zones from the last: five shapes of 12 quads, then five of 4.
    ASSERT_EQ(poRoot->GetChildCount(), 10u);
    for (ui32x ui = 0; ui < 10; ++ui)
    {
        NiTriShape *poShape = NiDynamicCast<NiTriShape>(poRoot->GetAt(ui));
        ASSERT_NE(poShape, nullptr);
        // 12 tags make 48 vertices and 4 tags make 16. The zones of 20 m and of other types add no
        // child.
        EXPECT_EQ(poShape->GetModelData()->GetVertexCount(), ui < 5 ? 48 : 16) << ui;
    }
    // Blending, depth and material sit on the root, from where the ten shapes inherit them.
    NiAlphaProperty *poAlpha = static_cast<NiAlphaProperty *>(poRoot->GetProperty(NiProperty::ALPHA));
    ASSERT_NE(poAlpha, nullptr);
    EXPECT_TRUE(poAlpha->GetAlphaBlending());
    EXPECT_TRUE(poAlpha->GetAlphaTesting());
    NiZBufferProperty *poDepth = static_cast<NiZBufferProperty *>(poRoot->GetProperty(NiProperty::ZBUFFER));
    ASSERT_NE(poDepth, nullptr);
    EXPECT_FALSE(poDepth->GetZBufferWrite());
    EXPECT_NE(poRoot->GetProperty(NiProperty::MATERIAL), nullptr);
    // The second name is empty: its texture shows "?" (8 texels wide), the others their names.
    NiTexturingProperty *poSecond = static_cast<NiTexturingProperty *>(poRoot->GetAt(1)->GetProperty(NiProperty::TEXTURING));
    ASSERT_NE(poSecond, nullptr);
    EXPECT_EQ(poSecond->GetBaseTexture()->GetWidth(), 8u);
    // "merckx" is 6 glyphs, 48 texels wide, and rounds up to 64.
    NiTexturingProperty *poFifth = static_cast<NiTexturingProperty *>(poRoot->GetAt(4)->GetProperty(NiProperty::TEXTURING));
    EXPECT_EQ(poFifth->GetBaseTexture()->GetWidth(), 64u);
    oWorld.m_fn_vRelease();
}

TEST_F(RoadTagTextures, TagsOnAClimbMatchTheirPicture)
{
    // Seen from 14 m above the road, 25 m before the middle of a 120 m climb on an 8 m road.
    m_spFont = nullptr;
    // Replaces the 64 x 64 renderer from SetUp. The font made with that one was dropped just
    // before.
    ASSERT_NE(Create(Params(320, 240)), nullptr);
    CTagNames oNames;
    char a1024_cWorking[1024];
    ASSERT_NE(getcwd(a1024_cWorking, sizeof(a1024_cWorking)), nullptr);
    Plat_fn_bMakeDirectory(m_oFolder.m_fn_oPath("ZV_Gui").c_str());
    fn_vWriteFile(m_oFolder.m_fn_oPath("ZV_Gui/tag2.NFF"), fn_oFontFile());
    ASSERT_EQ(chdir(m_oFolder.m_fn_roGet().c_str()), 0);
    IRS_Test::SRoute oRoute = IRS_Test::fn_oProfileRoute({{1000.0f, 0.0f}}, 8.0f);
    CSplineInfo oZones(oRoute.get());
    // One climb of 120 m gives 4 tags for each of the five names, 20 quads in the picture.
    oZones.m_fn_vAddZone(eZoneType_Climb, 100.0f, 220.0f);
    // Seeded before the world is built, so whatever the build draws at random comes out the same
    // on each run and the picture can be compared.
    fn_poGetRandom()->m_fn_vSetSeed(11);
    IRC2_CWorld oWorld(1);
    oWorld.m_fn_vInit(oRoute.get(), nullptr, 1, 0, 0, 0);
    oWorld.m_fn_vBuildRoadTags(&oZones, 0);
    ASSERT_EQ(chdir(a1024_cWorking), 0);

    NiNodePtr spScene = new NiNode;
    spScene->AttachChild(oWorld.m_fn_spGetRoadTagsRoot());
    TestScene_fn_vLights(spScene);
    spScene->Update(0.0f);
    spScene->RefreshProperties();
    spScene->RefreshEffects();
    NiPoint3 oEye, oMiddle;
    IRC2_CWorld::s_fn_vGetSplinePoint(135.0f, 0.5f, oEye);
    IRC2_CWorld::s_fn_vGetSplinePoint(165.0f, 0.5f, oMiddle);
    NiPointer<NiCamera> spCamera = TestScene_fn_pkCamera(oEye + NiPoint3(0.0f, 0.0f, 14.0f), oMiddle);
    spCamera->SetScene(spScene);
    spCamera->SetRenderer(m_spRenderer);
    m_spRenderer->SetBackgroundColor(NiColor(0.25f, 0.25f, 0.27f));
    ASSERT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
    m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
    spCamera->Click();
    IDirect3DSurface9 *poBack = nullptr;
    ASSERT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &poBack), D3D_OK);
    D3D9_SImage oImage;
    EXPECT_TRUE(D3D9_fn_bReadSurface(poBack, oImage));
    poBack->Release();
    // The camera holds the scene and the scene holds the tag root, so the references are dropped
    // from the outside in, before the world releases its own.
    spCamera = nullptr;
    spScene = nullptr;
    oWorld.m_fn_vRelease();
    std::string oReport;
    // oImage holds its own copy of the pixels, so the comparison can wait until the scene and the
    // world are gone.
    EXPECT_TRUE(D3D9_fn_bComparePicture(oImage, IRC_Test::fn_oPictureDir() + "/road_tags.png", 3, 0.01f, oReport)) << oReport;
}
