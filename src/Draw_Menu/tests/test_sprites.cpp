// Menu sprites on the recording device: text and row layout, fitting, colour, depth,
// clipping, text measures, maps attached and the untransformed sprite's world matrix.
#include "Draw_Menu/tests/MenuTestTools.h"
#include <cmath>

using namespace menu_test;

namespace
{
// Drives 2D sprites through a recording device and checks the vertices, commands and use counts
// that come out. The fixture builds a small glyph map by hand, attaches it and a test container to
// one sprite, and each test then changes the container or sprite and draws again. Draw() executes
// the sprite's display list and hands back the vertices of the last triangle list, four per quad,
// with the top-left corner first and the bottom-right last. Container changes show up only at the
// next Draw(), so expectations on scales or vertices have to follow one. Expected positions sit
// half a pixel left of and above the layout position.
struct Sprites : EngineFixture
{
    // A map of 64 x 64 units: line breaks 4 x 20 pixels, A 8 x 16, B 16 x 8, C 4 x 16.
    Menu_CSpriteMap m_oMap{&m_oEngine, nullptr, nullptr};
    TestContainer m_oContainer;
    Menu_CSprite2D *m_poSprite = nullptr;

    void SetUp() override
    {
        EngineFixture::SetUp();
        // Four values per area: left, top, right and bottom as fractions of the map. With the 64 x
        // 64 size set below, the second area's 0.125 by 0.25 becomes 8 x 16 pixels.
        const f32x a16_f[16] = {0, 0, 0.0625f, 0.3125f, 0, 0, 0.125f, 0.25f, 0.25f, 0, 0.5f, 0.125f, 0.5f, 0, 0.5625f, 0.25f};
        m_oMap.m_fn_vSetAreas(a16_f, 4);
        m_oMap.m_fn_vSetMapSize(64.0f, 64.0f);
        // Carriage return and line feed share area 0, so each yields a quad of its own and "\r\n"
        // counts as two line breaks.
        m_oMap.m_a256_ucCharTable[13] = m_oMap.m_a256_ucCharTable[10] = 0;
        m_oMap.m_a256_ucCharTable[(ui8x)'A'] = 1;
        m_oMap.m_a256_ucCharTable[(ui8x)'B'] = 2;
        m_oMap.m_a256_ucCharTable[(ui8x)'C'] = 3;
        m_poSprite = m_oEngine.m_fn_poNewSprite2D();
        m_poSprite->m_fn_vSetSpriteMap(&m_oMap);
        m_poSprite->m_fn_vSetContainer(&m_oContainer);
    }
    // The map and container are fixture members, so they outlive the sprite released here. A test
    // that releases m_poSprite itself must put a live sprite back first.
    void TearDown() override { m_oEngine.m_fn_vReleaseSprite(m_poSprite); }

    // The vertices of the last draw, or none.
    std::vector<DLC_SScreenVertex> Draw(Menu_CSprite *_poSprite = nullptr)
    {
        // Without this clear, a sprite that draws nothing would return the vertices of an earlier
        // draw.
        m_oDevice.m_fn_vClear();
        m_oDevice.m_fn_vExecuteDisplayList((_poSprite ? _poSprite : m_poSprite)->m_fn_poGetDisplayList());
        std::vector<DLC_SScreenVertex> o;
        if (const DLC_SRecordedCommand *po = Last(DLC_Cmd_DrawIndexedTriangleList))
        {
            o.resize(po->m_oVertexBytes.size() / sizeof(DLC_SScreenVertex));
            memcpy(o.data(), po->m_oVertexBytes.data(), o.size() * sizeof(DLC_SScreenVertex));
        }
        return o;
    }
};
} // namespace

// Compares quad corners first, then redraws the same text in mode 3 to read the block size back
// from the scales. With spacing 2, B starts at 8 + 2 = 10 and the break at 10 + 16 + 2 = 28. The
// block is as wide as its last line, so "AB\nC" measures 4 + 2 = 6, yet a trailing break keeps the
// 28 and adds no height. The quad after a tab starts 10 further on with either spacing.
TEST_F(Sprites, TextLayoutPlacesCharactersLineByLine)
{
    struct
    {
        const char *m_szText;
        f32x m_fSpacing;
        std::vector<std::array<f32x, 2>> m_oCorners; // top-left of each quad
        f32x m_fWidth, m_fHeight;                    // the laid-out block
    } a_oCases[] = {
        {"AB\nC", 2, {{0, 0}, {10, 0}, {28, 0}, {0, 20}}, 6, 40},
        {"AB\r\nC", 2, {{0, 0}, {10, 0}, {28, 0}, {0, 20}, {0, 40}}, 6, 60},
        {"AB\n", 2, {{0, 0}, {10, 0}, {28, 0}}, 28, 20},
        {"A\tB", 2, {{0, 0}, {10, 0}, {20, 0}}, 38, 20},
        {"A\tB", 5, {{0, 0}, {13, 0}, {23, 0}}, 44, 20},
    };
    for (auto &c : a_oCases)
    {
        m_oContainer.m_fOffsetX = c.m_fSpacing;
        m_oContainer.m_iHAlign = m_oContainer.m_iVAlign = 0;
        m_poSprite->m_fn_vSetText(c.m_szText);
        std::vector<DLC_SScreenVertex> o = Draw();
        ASSERT_EQ(o.size(), 4 * c.m_oCorners.size()) << c.m_szText;
        for (size_t i = 0; i < c.m_oCorners.size(); ++i)
        {
            EXPECT_EQ(o[4 * i].m_fX, c.m_oCorners[i][0] - 0.5f) << c.m_szText << " quad " << i;
            EXPECT_EQ(o[4 * i].m_fY, c.m_oCorners[i][1] - 0.5f) << c.m_szText << " quad " << i;
        }
        // Mode 3 scales the block to the container: the scale tells the block's size.
        m_oContainer.m_iHAlign = m_oContainer.m_iVAlign = 3;
        Draw();
        EXPECT_FLOAT_EQ(m_poSprite->m_fScaleX, 100.0f / c.m_fWidth) << c.m_szText;
        EXPECT_FLOAT_EQ(m_poSprite->m_fScaleY, 100.0f / c.m_fHeight) << c.m_szText;
    }
    m_oContainer.m_iHAlign = m_oContainer.m_iVAlign = 0;
    m_oContainer.m_fOffsetX = 0;
    m_oContainer.m_fOffsetY = 3;
    m_poSprite->m_fn_vSetText("A\nA");
    std::vector<DLC_SScreenVertex> o = Draw();
    // Vertex 8 opens the third quad, the second A: 20 for the line plus 3 of spacing, less the
    // half pixel, gives 22.5.
    EXPECT_EQ(o[8].m_fY, 22.5f) << "the line spacing joins the base line height";
}

// Mode 0 starts at position plus hotspot (110, 55). Mode 1 adds half the free space, (200 - 8) / 2
// = 96, and mode 2 the whole 192. Mode 3 stretches each axis, 200 / 8 = 25 and 100 / 16 = 6.25.
// Mode 4 gives both axes the smaller scale, which is 1 when the other axis is in mode 0. Mode 5
// stays at 1 for k = 1, but k = 50 gives 25 / 50 = 0.5 and 6.25 / 50 = 0.125.
TEST_F(Sprites, FitModesPerAxis)
{
    m_oContainer.m_fPosX = 100, m_oContainer.m_fPosY = 50;
    m_oContainer.m_fSizeX = 200, m_oContainer.m_fSizeY = 100;
    m_oContainer.m_fHotspotX = 10, m_oContainer.m_fHotspotY = 5;
    m_poSprite->m_fn_vSetArea(1); // 8 x 16 pixels
    struct
    {
        i32x h, v;
        // k is the container's scale, sx and sy the resulting sprite scales, X and Y the top-left
        // corner before the half-pixel shift. Free space is measured after scaling: at k = 2 the
        // mode 2 offset is 200 - 16 = 184, hence 294.
        f32x k, sx, sy, X, Y;
    } a_oCases[] = {
        {0, 0, 1, 1, 1, 110, 55},     {1, 1, 1, 1, 1, 206, 97},         {2, 2, 1, 1, 1, 302, 139},
        {3, 3, 1, 25, 6.25f, 110, 55}, {4, 0, 1, 1, 1, 110, 55},         {4, 3, 1, 6.25f, 6.25f, 110, 55},
        {3, 4, 1, 6.25f, 6.25f, 110, 55}, {5, 5, 1, 1, 1, 110, 55},      {5, 5, 50, 0.5f, 0.125f, 110, 55},
        {0, 0, 2, 2, 2, 110, 55},      {2, 1, 2, 2, 2, 294, 89},
    };
    for (auto &c : a_oCases)
    {
        m_oContainer.m_iHAlign = c.h, m_oContainer.m_iVAlign = c.v, m_oContainer.m_fScale = c.k;
        std::vector<DLC_SScreenVertex> o = Draw();
        ASSERT_EQ(o.size(), 4u);
        EXPECT_FLOAT_EQ(m_poSprite->m_fScaleX, c.sx) << c.h << c.v << " " << c.k;
        EXPECT_FLOAT_EQ(m_poSprite->m_fScaleY, c.sy) << c.h << c.v << " " << c.k;
        EXPECT_FLOAT_EQ(o[0].m_fX, c.X - 0.5f) << c.h << c.v << " " << c.k;
        EXPECT_FLOAT_EQ(o[0].m_fY, c.Y - 0.5f) << c.h << c.v << " " << c.k;
        EXPECT_FLOAT_EQ(o[3].m_fX, 8 * c.sx + c.X - 0.5f) << c.h << c.v << " " << c.k;
        EXPECT_FLOAT_EQ(o[3].m_fY, 16 * c.sy + c.Y - 0.5f) << c.h << c.v << " " << c.k;
    }
    // Texts land on whole pixels, pictures do not.
    m_oContainer = TestContainer{};
    m_oContainer.m_fPosX = 100.3f, m_oContainer.m_fPosY = 50.7f;
    std::vector<DLC_SScreenVertex> o = Draw();
    EXPECT_FLOAT_EQ(o[0].m_fX, 99.8f);
    EXPECT_FLOAT_EQ(o[0].m_fY, 50.2f);
    // Switching from an area to a text turns on the rounding: 100.3 becomes 100 and 50.7 becomes
    // 51, then the half pixel comes off.
    m_poSprite->m_fn_vSetText("A");
    o = Draw();
    EXPECT_EQ(o[0].m_fX, 99.5f);
    EXPECT_EQ(o[0].m_fY, 50.5f);
}

TEST_F(Sprites, ColourProductAndDepthValue)
{
    m_poSprite->m_fn_vSetText("AB");
    std::vector<DLC_SScreenVertex> o = Draw();
    for (const DLC_SScreenVertex &v : o)
    {
        EXPECT_EQ(v.m_uiColour, 0xFFFFFFFFu);
        EXPECT_EQ(v.m_fZ, 0.01f) << "depth off: the quad's own z";
    }
    m_oContainer.m_uiColor = 0xFF808080u;
    m_oContainer.m_uiEffective = 0x80FFFFFFu;
    // The out-of-range value is reported but still stored, and reaches the vertices once the depth
    // mode is set below.
    m_poSprite->m_fn_vSetZValue(1.5f);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("Sprite2D : Bad ZBuffer value 1.5"));
    EXPECT_EQ(m_poSprite->m_fZValue, 1.5f);
    m_poSprite->m_fn_vSetZBufferMode(1, 4);
    o = Draw();
    ASSERT_EQ(o.size(), 8u);
    for (const DLC_SScreenVertex &v : o)
    {
        // The two container colours multiply channel by channel, with FF as one: alpha FF x 80 and
        // each colour channel 80 x FF all give 80.
        EXPECT_EQ(v.m_uiColour, 0x80808080u);
        EXPECT_EQ(v.m_fZ, 1.5f);
    }
    m_oContainer.m_uiColor = 0xFFFFFFFFu;
    m_oContainer.m_uiEffective = 0x00FF0000u;
    // An effective alpha of zero does not suppress the draw; the quads still come out, with alpha
    // 0.
    EXPECT_EQ(Draw()[0].m_uiColour, 0x00FF0000u);
}

TEST_F(Sprites, ClippingCutsQuadsAndTheirTextureCoordinates)
{
    m_poSprite->m_fn_vSetText("AAAA"); // quads from x -0.5 to 31.5, y -0.5 to 15.5
    m_oContainer.m_bClip = true;
    // Left, top, right, bottom in pixels before the half-pixel shift, so a cut at 12 lands on
    // 11.5.
    m_oContainer.m_oClip = Menu_SRect{12, 4, 28, 10};
    std::vector<DLC_SScreenVertex> o = Draw();
    ASSERT_EQ(o.size(), 12u) << "the first quad lies left of the rectangle";
    EXPECT_EQ(m_poSprite->m_uiDrawnQuads, 3u);
    const f32x fTexel = 1.0f / 64.0f;
    EXPECT_EQ(o[0].m_fX, 11.5f);
    // The second A spans 8 to 16 and is cut at 12, so its u moves in by the same 4 pixels, keeping
    // the texture unstretched.
    EXPECT_FLOAT_EQ(o[0].m_fU, 4 * fTexel);
    EXPECT_EQ(o[1].m_fX, 15.5f);
    EXPECT_FLOAT_EQ(o[1].m_fU, 0.125f) << "the right edge inside keeps its u";
    // Vertex 9 is the top-right corner of the fourth A, which spans 24 to 32 and loses 4 pixels at
    // 28.
    EXPECT_EQ(o[9].m_fX, 27.5f);
    EXPECT_FLOAT_EQ(o[9].m_fU, 0.125f - 4 * fTexel);
    for (i32x q = 0; q < 3; ++q)
    {
        EXPECT_EQ(o[4 * q].m_fY, 3.5f);
        EXPECT_FLOAT_EQ(o[4 * q].m_fV, 4 * fTexel);
        EXPECT_EQ(o[4 * q + 3].m_fY, 9.5f);
        EXPECT_FLOAT_EQ(o[4 * q + 3].m_fV, 0.25f - 6 * fTexel);
    }
    struct
    {
        Menu_SRect m_oRect;
    } a_oOutside[] = {{{100, 0, 200, 50}}, {{-100, 0, -50, 50}}, {{0, 40, 50, 80}}, {{0, -80, 50, -40}}};
    // Rectangles to the right, left, below and above the text: a fully clipped sprite issues no
    // draw command, not an empty one.
    for (auto &c : a_oOutside)
    {
        m_oContainer.m_oClip = c.m_oRect;
        EXPECT_TRUE(Draw().empty()) << c.m_oRect.m_fLeft << "," << c.m_oRect.m_fTop;
        EXPECT_EQ(Count(DLC_Cmd_DrawIndexedTriangleList), 0u);
    }
    m_oContainer.m_bClip = false;
    EXPECT_EQ(Draw().size(), 16u) << "a container that does not clip";
}

// The plain width is that of the last line, while the maximum runs over the lines. A break's own 4
// pixels count towards the line after it, so "A\nAB" has a maximum of 4 + 24 = 28, but "AB\nA"
// stays at 24 because 4 + 8 is less. Height is 20 per line, and "\r\n" makes two breaks, hence 60.
TEST_F(Sprites, TextMeasures)
{
    struct
    {
        const char *m_szText;
        f32x m_fWidth, m_fMaxWidth, m_fHeight;
    } a_oCases[] = {
        {"AB", 24, 24, 20},   {"AB\nA", 8, 24, 40},       {"A\nAB", 24, 28, 40},
        {"A\r\nB", 16, 20, 60}, {"", 0, 0, 0},            {"zA", 8, 8, 20},
    };
    m_oMap.m_a256_ucCharTable[(ui8x)'z'] = 7; // past the areas: measures 0
    for (auto &c : a_oCases)
    {
        EXPECT_EQ(m_poSprite->m_fn_fPrecalcTextWidth(c.m_szText), c.m_fWidth) << c.m_szText;
        EXPECT_EQ(m_poSprite->m_fn_fPrecalcMaxTextWidth(c.m_szText), c.m_fMaxWidth) << c.m_szText;
        EXPECT_EQ(m_poSprite->m_fn_fPrecalcTextHeight(c.m_szText), c.m_fHeight) << c.m_szText;
    }
    EXPECT_EQ(m_poSprite->m_fn_fPrecalcTextWidth(nullptr), 0.0f);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("MenuEngine : Bad parameters"));
}

// An index past the areas still takes up a quad, so "zA" gives eight vertices although z has no
// size. With an empty map the callback runs but draws nothing.
TEST_F(Sprites, MapsWithoutAreasOrCharactersPastThemDrawNothing)
{
    m_oMap.m_a256_ucCharTable[(ui8x)'z'] = 200;
    m_poSprite->m_fn_vSetText("zA");
    std::vector<DLC_SScreenVertex> o = Draw();
    ASSERT_EQ(o.size(), 8u);
    EXPECT_EQ(o[0].m_fX, o[3].m_fX) << "an empty quad";
    EXPECT_EQ(o[4].m_fX, -0.5f) << "that advances by nothing";

    Menu_CSpriteMap oEmpty(&m_oEngine, nullptr, nullptr);
    m_poSprite->m_fn_vSetSpriteMap(&oEmpty);
    m_poSprite->m_fn_vSetText("AB");
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(Count(DLC_Cmd_Callback), 1u);
    EXPECT_EQ(m_poSprite->m_fn_fPrecalcTextHeight("A\nB"), 0.0f);
    // Also detaches oEmpty, a local that is destroyed before TearDown releases the sprite.
    m_poSprite->m_fn_vSetSpriteMap(nullptr);
    EXPECT_EQ(m_poSprite->m_fn_poGetDisplayList()[0].m_iType, DLC_Cmd_None);
    EXPECT_EQ(m_poSprite->m_fn_poGetDisplayList()[0].m_poNext, nullptr);
    EXPECT_TRUE(Draw().empty());
    EXPECT_TRUE(Types().empty()) << "the display list ends at its first node";
}

TEST_F(Sprites, ASpriteDrawsAtMostTheQuadsSixteenBitIndicesReach)
{
    // 20000 quads would need 80000 vertices, more than the 65536 a 16-bit index can address, so
    // the draw is cut to the batch limit.
    std::string o(20000, 'A');
    m_poSprite->m_fn_vSetText(o.c_str());
    EXPECT_EQ(Draw().size(), 4u * MENU_C_iMaxBatchQuads);
    EXPECT_EQ(m_oEngine.m_uiTransformedCapacity, (ui32x)MENU_C_iMaxBatchQuads);
    EXPECT_STREQ(m_poSprite->m_fn_szGetText(), o.c_str()) << "the text itself is kept whole";
}

TEST_F(Sprites, DisplayListAndTheSameMapAttachedTwice)
{
    std::vector<i32x> oExpected = {66, 51, 56, 103};
    m_poSprite->m_fn_vSetText("A");
    Draw();
    EXPECT_EQ(Types(), (std::vector<i32x>{66, 51, 56, 103, 85}));
    EXPECT_EQ(m_oDevice.m_oCommands[0].m_oMaterial.m_iBlendMode, m_oMap.m_oMaterial.m_iBlendMode);

    Test_CTempFolder oFolder;
    std::string oPath = WriteKit(oFolder, {{"Font", 64, 64, {{0, 0, 1, 1}}}}, "kit.msh");
    Menu_CMaterialKit *poKit = m_oEngine.m_fn_poLoadMaterialKit(oPath.c_str(), 1, 0);
    Menu_CSpriteMap *poMap = poKit->m_fn_poGetMap(0);
    m_poSprite->m_fn_vSetSpriteMap(poMap);
    // Attaching the map already held must not count it again, or one detach would leave it marked
    // as in use.
    m_poSprite->m_fn_vSetSpriteMap(poMap);
    EXPECT_EQ(poMap->m_fn_iGetUseCount(), 1);
    EXPECT_EQ(poMap->m_bUsed, 1);
    EXPECT_EQ(m_poSprite->m_bHoldsMap, 1);
    m_poSprite->m_fn_vSetSpriteMap(&m_oMap);
    EXPECT_EQ(poMap->m_fn_iGetUseCount(), 0);
    EXPECT_EQ(m_poSprite->m_bHoldsMap, 0) << "a map without a kit is not counted";
    m_poSprite->m_fn_vSetSpriteMap(poMap);
    // Cleared so that the release command is the only one recorded when Types() is checked.
    m_oDevice.m_fn_vClear();
    m_oEngine.m_fn_vReleaseSprite(m_poSprite);
    EXPECT_EQ(poMap->m_fn_iGetUseCount(), 0) << "reset gives the map back";
    EXPECT_EQ(Types(), (std::vector<i32x>{DLC_Cmd_ReleaseVertexList}));
    // TearDown releases m_poSprite, so it needs a live sprite again; this one must start without a
    // map or text.
    m_poSprite = m_oEngine.m_fn_poNewSprite2D();
    EXPECT_EQ(m_poSprite->m_poMap, nullptr);
    EXPECT_EQ(m_poSprite->m_iLength, 0);
    // Deleted last, once no sprite holds a map of this kit.
    m_oEngine.m_fn_vDeleteKit(poKit);
}

TEST_F(Sprites, UntransformedSpriteComposesItsWorldMatrix)
{
    Menu_CSprite2DUT *po = m_oEngine.m_fn_poNewSprite2DUT();
    po->m_fn_vSetSpriteMap(&m_oMap);
    po->m_fn_vSetContainer(&m_oContainer);
    Draw(po);
    EXPECT_EQ(Types(), (std::vector<i32x>{66, 51, 56})) << "without data: no world matrix, no callback";
    po->m_fn_vSetText("A");
    m_oContainer.m_fPosX = 100, m_oContainer.m_fPosY = 50, m_oContainer.m_fHotspotX = 10, m_oContainer.m_fHotspotY = 5;
    m_oContainer.m_fScale = 2;
    Draw(po);
    EXPECT_EQ(Types(), (std::vector<i32x>{66, 51, 56, 35, 103, 85}));
    // Row-vector convention: the point multiplies from the left and row 3 holds the translation.
    auto Apply = [](const CMatrix &m, f32x x, f32x y, f32x z) {
        std::array<f32x, 3> o;
        for (i32x j = 0; j < 3; ++j)
            o[(size_t)j] = x * m(0, j) + y * m(1, j) + z * m(2, j) + m(3, j);
        return o;
    };
    // Scale 2, pivot offset (-10, 5), placement at (110, 768 - 55).
    std::array<f32x, 3> a = Apply(po->m_oWorldMatrix, 1, 1, 0);
    // Scale comes before the pivot offset: x is 1 * 2 - 10 + 110 = 102 and y is 1 * 2 + 5 + 713 =
    // 720.
    EXPECT_FLOAT_EQ(a[0], 102.0f);
    EXPECT_FLOAT_EQ(a[1], 720.0f);
    const DLC_SRecordedCommand *poDraw = Last(DLC_Cmd_DrawIndexedTriangleList);
    ASSERT_EQ(poDraw->m_oVertexBytes.size(), 4u * 24u);
    f32x a6_f[6];
    // Vertices are 24 bytes here, so offset 72 is the fourth one, the bottom-right corner. Its y
    // is negative because y points up in this space.
    memcpy(a6_f, poDraw->m_oVertexBytes.data() + 72, 24);
    EXPECT_EQ(a6_f[0], 8.0f);
    EXPECT_EQ(a6_f[1], -16.0f) << "quads hang below their origin";

    // Turned about z first, then y, then x: (1, 0, 0) goes to (0, 1, 0), stays, then to (0, 0, 1).
    const f32x fQuarter = 1.5707964f;
    po->m_fn_vRotate(fQuarter, fQuarter, fQuarter);
    a = Apply(po->m_oRotationMatrix, 1, 0, 0);
    EXPECT_NEAR(a[0], 0.0f, 1e-6f);
    EXPECT_NEAR(a[1], 0.0f, 1e-6f);
    EXPECT_NEAR(a[2], 1.0f, 1e-6f);
    po->m_fn_vRotate(0, 0, fQuarter);
    a = Apply(po->m_oRotationMatrix, 1, 0, 0);
    EXPECT_NEAR(a[1], 1.0f, 1e-6f);

    // Without a container the world matrix is plain identity, even though a rotation is still set
    // on the sprite.
    po->m_fn_vSetContainer(nullptr);
    Draw(po);
    for (i32x i = 0; i < 16; ++i)
        EXPECT_EQ(po->m_oWorldMatrix.m_a16_fData[i], (i % 5 == 0) ? 1.0f : 0.0f);
    m_oEngine.m_fn_vReleaseSprite(po);
}
