// Terrain geometry: the block shapes under "Terrain", removed quads as degenerate triangles,
// the shared terrain properties, the per-vertex sun colour and the "TopView" camera.
#include "basic/RegSignal.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiTexturingProperty.h"
#include "stagebuilder/tests/LandscapeFixture.h"
#include <cstring>
#include <string>
#include <vector>

using namespace LandscapeFixture;

namespace
{

// Builds terrain geometry on flat landscapes and reads the resulting shapes, properties, camera
// and vertex colours back through the engine's own accessors. Configuration text is read before
// the landscape is made, and heights, tile normals and removed marks are set before
// fnCreateGeometry, which turns them into vertices and triangles. A recorder bound to the task
// progress signal keeps the order of the build's steps. The fixture's scene is the meeting point:
// the build hangs its nodes there and the tests find them by name, so the test that builds twice
// swaps in a fresh root.
struct GeometryProgress
{
    i32x m_fn_iProgress(i32x _iStep, i32x, f32x, f32x, const char *_szName)
    {
        // Number and name go into one string, so a single vector comparison checks order, step
        // number and label together.
        m_vecCalls.push_back(std::to_string(_iStep) + " " + _szName);
        return 0;
    }
    std::vector<std::string> m_vecCalls;
    // Declared after m_vecCalls and so destroyed before it: the list outlives the slot whose
    // callback writes to it.
    RegSlot(TaskProgress) m_oSlot;
};

// Half the length of the cross product of two edges. Corners (0,0,0), (20,0,0), (0,20,0) give 400
// / 2 = 200. A repeated corner makes one edge zero or both edges equal, and the area is 0.
f32x s_fn_fArea(const NiPoint3 &a, const NiPoint3 &b, const NiPoint3 &c)
{
    NiPoint3 n = (b - a).Cross(c - a);
    return n.Length() * 0.5f;
}

class GeometryTest : public LandscapeTest
{
protected:
    // Searches the current m_spScene on each call, so it follows a root that a test has replaced.
    NiNode *fn_pkTerrain() { return NiDynamicCast<NiNode>(m_spScene->FindByName("Terrain")); }
};

TEST_F(GeometryTest, BlocksShapesCameraAndFlags)
{
    GeometryProgress oRecorder;
    oRecorder.m_oSlot.Bind5(&oRecorder, &GeometryProgress::m_fn_iProgress, "TaskProgress");
    RegSignal_TaskProgress()->Connect(&oRecorder.m_oSlot, true);
    const char szConfig[] = "<c><generate forests='1'/></c>";
    fn_vReadStageBuilderConfigText(szConfig, std::strlen(szConfig));
    auto poLandscape = fn_poMake(5120.0f);
    fn_vFlat(*poLandscape, 12.0f);
    poLandscape->fnComputeTileNormals();
    // With 64 quads per block side this is cell (0, 63) of block (1, 2): 64 * 1 + 0 and 64 * 2 +
    // 63.
    poLandscape->fnGetQuad(64 + 0, 128 + 63)->m_ucRemoved = 1;
    poLandscape->fnSetCacheFlags(6);
    // Drops whatever the earlier steps reported, so the list compared below holds the calls of
    // fnCreateGeometry alone.
    oRecorder.m_vecCalls.clear();
    poLandscape->fnCreateGeometry();
    EXPECT_EQ(oRecorder.m_vecCalls, (std::vector<std::string>{"9 Landscape::Forests", "10 Landscape::Texture",
                                                              "11 Landscape::Clouds", "12 Landscape::Geometry"}));
    EXPECT_EQ(poLandscape->fnGetCacheFlags(), 0u);

    NiNode *pkTerrain = fn_pkTerrain();
    ASSERT_NE(pkTerrain, nullptr);
    // 5120 units at 20 per quad are 256 quads a side, or 4 blocks of 64 each way.
    ASSERT_EQ(pkTerrain->GetChildCount(), 16u);
    for (ui32x s = 0; s < 16; ++s)
    {
        NiGeometry *pkShape = NiDynamicCast<NiGeometry>(pkTerrain->GetAt(s));
        ASSERT_NE(pkShape, nullptr);
        NiTriShapeData *pkData = static_cast<NiTriShapeData *>(pkShape->GetModelData());
        // 65 * 65 vertices and 64 * 64 * 2 triangles. The counts are the same for the block with
        // the hole, because a removed quad keeps its index slots.
        ASSERT_EQ(pkData->GetVertexCount(), 4225);
        ASSERT_EQ(pkData->GetTriangleCount(), 8192);
        EXPECT_EQ(pkData->GetNormals(), nullptr);
        EXPECT_EQ(pkData->GetTextureSets(), 2);
        EXPECT_EQ(pkData->GetConsistency(), NiGeometryData::STATIC);
        EXPECT_EQ(pkShape->GetPropertyList().GetSize(), 2u);
        // Blocks run bx-major then by: block (1, 2) is shape 6.
        const NiPoint3 *pkV = pkData->GetVertices();
        EXPECT_EQ(pkV[0], NiPoint3(1280.0f * f32x(s / 4), 1280.0f * f32x(s % 4), 12.0f));
        // Vertices run x-major with 65 per column, so index 65 * 3 + 5 is 3 steps along x (60
        // units) and 5 along y (100 units).
        EXPECT_EQ(pkV[65 * 3 + 5], NiPoint3(1280.0f * f32x(s / 4) + 60.0f, 1280.0f * f32x(s % 4) + 100.0f, 12.0f));
        // The second set is scaled from the world position, not from the block's corner: y = 2580
        // in shape 6 gives 103.2.
        EXPECT_FLOAT_EQ(pkData->GetTextureSet(1)[1].y, pkV[1].y * 0.04f);
        ui32x uiDegenerate = 0;
        const ui16x *pus = pkData->GetTriList();
        for (ui32x t = 0; t < 8192; ++t)
            if (s_fn_fArea(pkV[pus[3 * t]], pkV[pus[3 * t + 1]], pkV[pus[3 * t + 2]]) == 0.0f)
                ++uiDegenerate;
        EXPECT_EQ(uiDegenerate, s == 6 ? 2u : 0u) << s;
        // Cells run x-major too, 64 per column with six indices each, so cell (0, 63) starts at 6
        // * 63. Both triangles repeat their last corner, which collapses them to lines.
        if (s == 6)
        {
            // Cell (0, 63): a = 63, b = 63 + 65.
            EXPECT_EQ(pus[6 * 63 + 0], 63);
            EXPECT_EQ(pus[6 * 63 + 1], 128);
            EXPECT_EQ(pus[6 * 63 + 2], 128);
            EXPECT_EQ(pus[6 * 63 + 3], 64);
            EXPECT_EQ(pus[6 * 63 + 4], 129);
            EXPECT_EQ(pus[6 * 63 + 5], 129);
        }
    }

    NiCamera *pkCamera = NiDynamicCast<NiCamera>(m_spScene->FindByName("TopView"));
    ASSERT_NE(pkCamera, nullptr);
    EXPECT_EQ(pkCamera->GetWorldTranslate(), NiPoint3(0.0f, 0.0f, 2000.0f));
    EXPECT_FLOAT_EQ(pkCamera->GetViewVolume().m_fFar, 11000.0f);
    NiPoint3 kDirection;
    // A NiCamera looks along its model x axis, so column 0 is the view direction and column 1 is
    // up.
    pkCamera->GetWorldRotate().GetCol(0, kDirection);
    EXPECT_EQ(kDirection, NiPoint3(0.0f, 0.0f, -1.0f));
    NiPoint3 kUp;
    pkCamera->GetWorldRotate().GetCol(1, kUp);
    EXPECT_EQ(kUp, NiPoint3(0.0f, 1.0f, 0.0f));
}

TEST_F(GeometryTest, TerrainPropertiesWithAndWithoutSaveAsNif)
{
    for (bool bSaveAsNif : {false, true})
    {
        const char *szConfig = bSaveAsNif ? "<c><debug save_as_nif='1'/></c>" : "<c/>";
        fn_vReadStageBuilderConfigText(szConfig, std::strlen(szConfig));
        auto poLandscape = fn_poMake(320.0f, 16);
        NiTexturePtr spColour = poLandscape->m_spColorTexture;
        poLandscape->fnCreateGeometry();
        // With save_as_nif the texturing property is left out. The vertex colour property is last
        // in both cases, which is why back() finds it.
        ASSERT_EQ(poLandscape->m_vecTerrainProperties.size(), bSaveAsNif ? 1u : 2u);
        EXPECT_TRUE(NiIsKindOf<NiVertexColorProperty>(poLandscape->m_vecTerrainProperties.back().GetRaw()));
        auto *pkColour = static_cast<NiVertexColorProperty *>(poLandscape->m_vecTerrainProperties.back().GetRaw());
        // Emissive source and E lighting show the vertex colours as they are, without scene
        // lights; the sun is already in them.
        EXPECT_EQ(pkColour->GetSourceMode(), NiVertexColorProperty::SOURCE_EMISSIVE);
        EXPECT_EQ(pkColour->GetLightingMode(), NiVertexColorProperty::LIGHTING_E);
        NiGeometry *pkShape = NiDynamicCast<NiGeometry>(fn_pkTerrain()->GetAt(0));
        EXPECT_EQ(pkShape->GetPropertyList().GetSize(), bSaveAsNif ? 1u : 2u);
        // Without layers the colour texture becomes the base map and the landscape lets it go.
        EXPECT_FALSE(poLandscape->m_spColorTexture);
        if (!bSaveAsNif)
        {
            auto *pkTexturing = NiDynamicCast<NiTexturingProperty>(poLandscape->m_vecTerrainProperties[0].GetRaw());
            ASSERT_NE(pkTexturing, nullptr);
            ASSERT_NE(pkTexturing->GetBaseMap(), nullptr);
            EXPECT_EQ(pkTexturing->GetBaseMap()->GetClampMode(), NiTexturingProperty::CLAMP_S_CLAMP_T);
            EXPECT_EQ(pkTexturing->GetDetailMap(), nullptr); // no detail file under this base path
        }
        // A fresh root, so that the next pass cannot find this pass's "Terrain" by name.
        m_spScene = new NiNode;
    }
}

TEST_F(GeometryTest, SunColourIsAmbientPlusLitDiffuse)
{
    NiNodePtr spRoot = new NiNode;
    NiDirectionalLight *pkSun = new NiDirectionalLight;
    pkSun->SetName("Sun");
    pkSun->SetAmbientColor(NiColor(0.2f, 0.1f, 0.0f));
    pkSun->SetDiffuseColor(NiColor(0.5f, 1.0f, 0.25f));
    // The light shines along its model x axis: turned to shine straight down.
    pkSun->SetRotate(NiMatrix3(NiPoint3(0, 0, -1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0)));
    spRoot->AttachChild(pkSun);
    spRoot->AttachChild(m_spScene);
    // World direction comes from the world transform, which is only current after an Update from
    // the root.
    spRoot->Update(0.0f, true);
    Landscape oLandscape(nullptr, 0);
    // Only the scene is handed over while the light is its sibling, so the search has to go
    // through the scene's parent.
    oLandscape.fnSetSunLight(m_spScene);
    ASSERT_EQ(pkSun->GetWorldDirection(), NiPoint3(0, 0, -1));
    // Starting from 9 in each component shows that all four are overwritten, alpha included.
    NiColorA kColor(9, 9, 9, 9);
    oLandscape.fnComputeSunColor(NiPoint3(0, 0, 1), kColor);
    // A normal facing the light takes the full diffuse: 0.2 + 0.5 = 0.7, 0.1 + 1.0 is capped at
    // 1.0, and 0.0 + 0.25 = 0.25.
    EXPECT_EQ(kColor, NiColorA(0.7f, 1.0f, 0.25f, 1.0f));
    oLandscape.fnComputeSunColor(NiPoint3(0, 0, -1), kColor);
    // Facing away, the diffuse part is cut off at zero instead of being subtracted, which leaves
    // the ambient colour.
    EXPECT_EQ(kColor, NiColorA(0.2f, 0.1f, 0.0f, 1.0f));

    Landscape oDark(nullptr, 0);
    NiColorA kUnchanged(0.0f, 0.0f, 0.0f, 0.0f);
    // No sun was set on this landscape, so the caller's colour stays as it was, alpha included.
    oDark.fnComputeSunColor(NiPoint3(0, 0, 1), kUnchanged);
    EXPECT_EQ(kUnchanged, NiColorA(0.0f, 0.0f, 0.0f, 0.0f));
}

}
