// Seas: the flood fill, the shore marks, the raised bottom and the "Sea" nodes.
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiTexturingProperty.h"
#include "basic/tests/TempFolder.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/tests/LandscapeFixture.h"
#include <cstdio>
#include <cmath>
#include <vector>

using namespace LandscapeFixture;

namespace
{

// Each test starts from flat ground at 100. Tests then lower vertices or name a set of tiles, and
// get a sea either straight from fnCreateSeaGeometry or through fnAddSeaPoint and
// fnBuildJunctionsAndSea, which hangs its nodes in m_spScene.
class SeaTest : public LandscapeTest
{
protected:
    void SetUp() override
    {
        LandscapeTest::SetUp();
        m_poLandscape = fn_poMake();
        // A level of 50 lies under this ground, so a fill needs a dug basin; a level of 150 covers
        // it without digging.
        fn_vFlat(*m_poLandscape, 100.0f);
    }
    // Vertices [x0, x1] x [y0, y1] at the height.
    void fn_vDig(i32x _iX0, i32x _iX1, i32x _iY0, i32x _iY1, f32x _fHeight)
    {
        // Both ends are included and the numbers are vertices, not tiles. A vertex is a corner of
        // up to four tiles, so digging x0..x1 touches the tiles x0 - 1..x1.
        for (i32x x = _iX0; x <= _iX1; ++x)
            for (i32x y = _iY0; y <= _iY1; ++y)
                m_poLandscape->fnSetHeight(x, y, _fHeight);
    }
    // Turns tile units into world units at 20 per tile, with the sea level as z. A half keeps the
    // point inside a tile: 40.5 becomes 810, in tile 40.
    NiPoint3 fn_kAt(f32x _fLX, f32x _fLY, f32x _fLevel) const { return NiPoint3(_fLX * 20.0f, _fLY * 20.0f, _fLevel); }
    std::vector<NiTriShape *> fn_vecShapes(NiNode *_pkSea)
    {
        std::vector<NiTriShape *> vecShapes;
        for (ui32x i = 0; i < _pkSea->GetSlotCount(); ++i)
            if (NiTriShape *pkShape = NiDynamicCast<NiTriShape>(_pkSea->GetAt(i)))
                vecShapes.push_back(pkShape);
        return vecShapes;
    }
    std::vector<NiNode *> fn_vecSeaNodes()
    {
        std::vector<NiNode *> vecNodes;
        for (ui32x i = 0; i < m_spScene->GetSlotCount(); ++i)
            if (NiNode *pkNode = NiDynamicCast<NiNode>(m_spScene->GetAt(i)))
                if (std::string(pkNode->GetName() ? pkNode->GetName() : "") == "Sea")
                    vecNodes.push_back(pkNode);
        return vecNodes;
    }

    std::unique_ptr<Landscape> m_poLandscape;
};

TEST_F(SeaTest, NoCornerBelowTheLevelSelectsNothing)
{
    fn_vDig(20, 30, 20, 30, 0.0f);
    Landscape::tdTileSet oSet;
    // The point's own tile (40, 40) lies at 100, above the level, even though the basin is near.
    m_poLandscape->fnSelectQuadsBelow(fn_kAt(40.5f, 40.5f, 50.0f), oSet, 0xFFFFFFFFu);
    EXPECT_TRUE(oSet.empty());
    // An empty set gives a null node rather than an empty one, so callers have to test the result.
    EXPECT_EQ(m_poLandscape->fnCreateSeaGeometry(oSet, 50.0f), nullptr);
    m_poLandscape->fnAddSeaPoint(fn_kAt(40.5f, 40.5f, 50.0f));
    m_poLandscape->fnBuildJunctionsAndSea();
    EXPECT_TRUE(fn_vecSeaNodes().empty());
    EXPECT_NE(m_poLandscape->m_pTileNormals, nullptr);
}

TEST_F(SeaTest, FloodFillFollowsSharedCornersAndSkipsTheLastColumn)
{
    // Vertices 250..256 x 100..104 under the sea: tiles 249..255 x 99..104 touch them.
    fn_vDig(250, 256, 100, 104, 0.0f);
    Landscape::tdTileSet oSet;
    m_poLandscape->fnSelectQuadsBelow(fn_kAt(252.5f, 102.5f, 50.0f), oSet, 0xFFFFFFFFu);
    ASSERT_FALSE(oSet.empty());
    for (const Landscape::tdTile &roTile : oSet)
    {
        // Column 255 has low corners too (vertices 255 and 256) but stays out of the fill, so 254
        // is the last column taken.
        EXPECT_LT(roTile.first, 255);
        EXPECT_GE(roTile.first, 249);
        EXPECT_GE(roTile.second, 99);
        EXPECT_LE(roTile.second, 104);
    }
    EXPECT_TRUE(oSet.count({254, 102}));
    EXPECT_TRUE(oSet.count({249, 99})); // a corner tile, reached diagonally through its one low corner
    EXPECT_FALSE(oSet.count({255, 102}));

    // A limit stops the fill.
    Landscape::tdTileSet oLimited;
    m_poLandscape->fnSelectQuadsBelow(fn_kAt(252.5f, 102.5f, 50.0f), oLimited, 5);
    // The limit counts tiles. Columns 249..254 by rows 99..104 offer 36, so the fill has to stop
    // early to end at five.
    EXPECT_EQ(oLimited.size(), 5u);
}

TEST_F(SeaTest, AlphaByDepthAndTheRaisedBottom)
{
    fn_vDig(10, 11, 10, 11, 45.0f);  // depth 5 under level 50
    fn_vDig(12, 13, 10, 11, -100.0f); // depth 150
    Landscape::tdTileSet oSet;
    m_poLandscape->fnSelectQuadsBelow(fn_kAt(10.5f, 10.5f, 50.0f), oSet, 0xFFFFFFFFu);
    // This call also changes the landscape: it lifts the deep vertices, so the heights read
    // further down are those after the raise.
    NiNodePtr spSea = m_poLandscape->fnCreateSeaGeometry(oSet, 50.0f);
    ASSERT_TRUE(spSea);
    std::vector<NiTriShape *> vecShapes = fn_vecShapes(spSea);
    ASSERT_EQ(vecShapes.size(), 1u);
    NiGeometryData *pkData = vecShapes[0]->GetModelData();
    bool bShallow = false, bDeep = false;
    for (ui32x v = 0; v < pkData->GetVertexCount(); ++v)
    {
        EXPECT_EQ(pkData->GetVertices()[v].z, 50.0f);
        f32x fAlpha = pkData->GetColors()[v].a;
        // Depth 5 gives sqrt(5 / 100), about 0.22, and depth 150 gives a full 1. The deep vertex
        // ends only 10 under the level, which by the same root would be about 0.32, so alpha has
        // to come from the depth before the raise.
        bShallow = bShallow || std::fabs(fAlpha - std::sqrt(0.05f)) < 1e-6f;
        bDeep = bDeep || fAlpha == 1.0f;
        // The texture follows world position, not the tile: 0.0025 per unit is one repeat every
        // 400 units, or 20 tiles, so neighbouring tiles join without a seam.
        EXPECT_FLOAT_EQ(pkData->GetTextures()[v].x, pkData->GetVertices()[v].x * 0.0025f);
    }
    EXPECT_TRUE(bShallow);
    EXPECT_TRUE(bDeep);
    for (const Landscape::tdTile &roTile : oSet)
        for (i32x i = 0; i < 2; ++i)
            for (i32x j = 0; j < 2; ++j)
                EXPECT_LE(50.0f - m_poLandscape->fnGetHeight(roTile.first + i, roTile.second + j), 10.0f);
    // The bottom is lifted to 10 below the level: -100 becomes 40, while 45 is shallow enough to
    // stay.
    EXPECT_EQ(m_poLandscape->fnGetHeight(12, 10), 40.0f);
    EXPECT_EQ(m_poLandscape->fnGetHeight(10, 10), 45.0f);
}

TEST_F(SeaTest, ShapesOfAtMost8192Tiles)
{
    Landscape::tdTileSet oSet;
    for (i32x i = 0; i < 20000; ++i)
        oSet.emplace(i / 200, i % 200);
    NiNodePtr spSea = m_poLandscape->fnCreateSeaGeometry(oSet, 150.0f);
    std::vector<NiTriShape *> vecShapes = fn_vecShapes(spSea);
    ASSERT_EQ(vecShapes.size(), 3u);
    // 20000 tiles split into two full shapes of 8192 and a rest of 20000 - 16384 = 3616. A full
    // shape has 32768 vertices, which the 16-bit triangle indices can address.
    const ui32x a_uiTiles[3] = {8192, 8192, 3616};
    for (ui32x i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(vecShapes[i]->GetName(), "Sea geom");
        EXPECT_EQ(vecShapes[i]->GetModelData()->GetVertexCount(), a_uiTiles[i] * 4);
        EXPECT_EQ(NiDynamicCast<NiTriShapeData>(vecShapes[i]->GetModelData())->GetTriangleCount(), a_uiTiles[i] * 2);
    }
    // The first tile's corners in order (x, y), (x, y+1), (x+1, y), (x+1, y+1) and its two triangles.
    NiTriShapeData *pkData = NiDynamicCast<NiTriShapeData>(vecShapes[0]->GetModelData());
    EXPECT_EQ(pkData->GetVertices()[1].y, 20.0f);
    EXPECT_EQ(pkData->GetVertices()[2].x, 20.0f);
    ui16x a, b, c;
    pkData->GetTriangleIndices(0, a, b, c);
    // The two triangles share the diagonal between corners 1 and 2 and wind the same way,
    // counter-clockwise seen from above. Swapping two indices in one of them would turn that half
    // of the tile over.
    EXPECT_EQ((std::vector<ui16x>{a, b, c}), (std::vector<ui16x>{0, 2, 1}));
    pkData->GetTriangleIndices(1, a, b, c);
    EXPECT_EQ((std::vector<ui16x>{a, b, c}), (std::vector<ui16x>{1, 2, 3}));
}

TEST_F(SeaTest, PropertiesAttachedInOrder)
{
    Landscape::tdTileSet oSet{{5, 5}};
    NiNodePtr spSea = m_poLandscape->fnCreateSeaGeometry(oSet, 150.0f);
    std::vector<i32x> vecTypes;
    NiPropertyList &rkList = spSea->GetPropertyList();
    // The list is read from tail to head, so the expected order begins with the property at the
    // tail and ends with texturing at the head.
    for (NiTListIterator kPos = rkList.GetTailPos(); kPos;)
        vecTypes.push_back(rkList.GetPrev(kPos)->Type());
    EXPECT_EQ(vecTypes, (std::vector<i32x>{NiProperty::VERTEX_COLOR, NiProperty::ALPHA, NiProperty::MATERIAL,
                                           NiProperty::TEXTURING}));
    auto *pkColor = NiDynamicCast<NiVertexColorProperty>(spSea->GetProperty(NiProperty::VERTEX_COLOR));
    EXPECT_EQ(pkColor->GetSourceMode(), NiVertexColorProperty::SOURCE_EMISSIVE);
    // The vertex colours feed the emissive term and lighting uses that term alone, so the stage's
    // lights don't shade the sea.
    EXPECT_EQ(pkColor->GetLightingMode(), NiVertexColorProperty::LIGHTING_E);
    auto *pkAlpha = NiDynamicCast<NiAlphaProperty>(spSea->GetProperty(NiProperty::ALPHA));
    EXPECT_TRUE(pkAlpha->GetAlphaBlending());
    EXPECT_FALSE(pkAlpha->GetAlphaTesting());
    EXPECT_EQ(pkAlpha->GetSrcBlendMode(), NiAlphaProperty::ALPHA_SRCALPHA);
    // Ordinary blending: sea x alpha + ground x (1 - alpha). The depth alpha in the vertices
    // therefore lets the bottom show through near the shore.
    EXPECT_EQ(pkAlpha->GetDestBlendMode(), NiAlphaProperty::ALPHA_INVSRCALPHA);
    // Neither the bump map nor the reflection exists here: the sea is built without them.
    auto *pkTexturing = NiDynamicCast<NiTexturingProperty>(spSea->GetProperty(NiProperty::TEXTURING));
    EXPECT_EQ(pkTexturing->GetBumpMap(), nullptr);
}

TEST_F(SeaTest, ShoreCodesComeFromTheGrownSetAndEveryPointMakesANode)
{
    fn_vDig(31, 33, 31, 33, 0.0f);
    m_poLandscape->fnAddSeaPoint(fn_kAt(31.5f, 31.5f, 50.0f));
    // The second point lies in the same basin. Seas aren't merged, so two nodes with equal
    // vertices are expected. The raise leaves the bottom at 40, still under 50, so a later fill
    // finds the same tiles.
    m_poLandscape->fnAddSeaPoint(fn_kAt(32.5f, 32.5f, 50.0f));
    Landscape::tdTileSet oSet;
    m_poLandscape->fnSelectQuadsBelow(fn_kAt(31.5f, 31.5f, 50.0f), oSet, 0xFFFFFFFFu);
    m_poLandscape->fnBuildJunctionsAndSea();

    std::vector<NiNode *> vecSeas = fn_vecSeaNodes();
    ASSERT_EQ(vecSeas.size(), 2u);
    ASSERT_EQ(fn_vecShapes(vecSeas[0]).size(), 1u);
    NiGeometryData *pkFirst = fn_vecShapes(vecSeas[0])[0]->GetModelData();
    NiGeometryData *pkSecond = fn_vecShapes(vecSeas[1])[0]->GetModelData();
    ASSERT_EQ(pkFirst->GetVertexCount(), pkSecond->GetVertexCount());
    // Tiles don't share vertices: the low vertices 31..33 touch 4 x 4 tiles, which makes 64
    // vertices.
    EXPECT_EQ(pkFirst->GetVertexCount(), oSet.size() * 4);
    for (ui32x v = 0; v < pkFirst->GetVertexCount(); ++v)
        EXPECT_EQ(pkFirst->GetVertices()[v], pkSecond->GetVertices()[v]);

    Landscape::tdTileSet oGrown = oSet;
    m_poLandscape->fnGrowQuadSet(oGrown);
    EXPECT_GT(oGrown.size(), oSet.size());
    // The window reaches past the basin's tiles 30..33 on all sides, so it checks marked quads as
    // well as quads the sea must leave alone.
    for (i32x x = 25; x < 40; ++x)
        for (i32x y = 25; y < 40; ++y)
        {
            const QuadRecord *poQuad = m_poLandscape->fnGetQuad(x, y);
            bool bShore = oGrown.count({x, y}) != 0;
            EXPECT_EQ(poQuad->m_iClimate, bShore ? 0 : 7) << x << "," << y;
            EXPECT_EQ(poQuad->m_fSeaLevel, bShore ? 50.0f : 0.0f);
        }
}

TEST(LandscapeSeaReflection, PathFromTheSkyFileName)
{
    struct
    {
        // The last four characters are cut off by count, whatever they are: "a.dd" leaves an empty
        // stem, and a name shorter than four gives an empty path, as null does.
        const char *m_szSky, *m_szExpected;
    } a_oCases[] = {{"Sunny01.nif", "Blocs/Sky/Sunny01_R.dds"}, {"a.dd", "Blocs/Sky/_R.dds"}, {"abc", ""}, {"", ""}};
    for (const auto &roCase : a_oCases)
        EXPECT_STREQ(Landscape::s_fn_oReflectionFile(roCase.m_szSky).c_str(), roCase.m_szExpected) << roCase.m_szSky;
    EXPECT_STREQ(Landscape::s_fn_oReflectionFile(nullptr).c_str(), "");
}

}

namespace
{

// The sea reflects the sky of the stage's chosen sky light.
TEST_F(LandscapeTest, SeaReflectionComesFromTheStagesSkyLight)
{
    Test_CTempFolder oFolder;
    fn_SetBasePath(oFolder.m_fn_roGet().c_str());
    Plat_fn_bMakeDirectory(oFolder.m_fn_oPath("Blocs").c_str());
    Plat_fn_bMakeDirectory(oFolder.m_fn_oPath("Blocs/Sky").c_str());
    FILE *pFile = Plat_fn_pfOpen(oFolder.m_fn_oPath("Blocs/Sky/Sunny01_R.dds").c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    // Four bytes are no usable image, yet an effect is expected below, so what decides is that the
    // file is there.
    fputs("DDS ", pFile);
    fclose(pFile);

    NiPointer<StageData> spStage = new StageData;
    CSkyLight oSky;
    oSky.m_szSky = "Sunny01.nif";
    // A new landscape is made on each call, so a reflection found for one sky can't carry over to
    // the next check. The smart pointer keeps the sea alive while its children are searched.
    auto fn_bReflects = [&](StageData *_poStage) {
        auto poLandscape = fn_poMake(5120.0f, 0, 0, _poStage);
        fn_vFlat(*poLandscape, 100.0f);
        NiNodePtr spSea = poLandscape->fnCreateSeaGeometry(Landscape::tdTileSet{{5, 5}}, 150.0f);
        for (ui32x ui = 0; ui < spSea->GetSlotCount(); ++ui)
            if (NiDynamicCast<NiTextureEffect>(spSea->GetAt(ui)))
                return true;
        return false;
    };
    EXPECT_FALSE(fn_bReflects(nullptr));
    EXPECT_FALSE(fn_bReflects(spStage)); // no sky light chosen yet
    spStage->m_poSkyLight = &oSky;
    EXPECT_TRUE(fn_bReflects(spStage));
    // The stage points at oSky, so changing the name here is enough. It leads to Rain01_R.dds,
    // which wasn't written, and the sea is built without an effect.
    oSky.m_szSky = "Rain01.nif";
    EXPECT_FALSE(fn_bReflects(spStage));
    // The base path outlives the test, so it is reset for those that follow.
    fn_SetBasePath("");
}

} // namespace
