// The intersection transparency pass and the per-road marking texture pass.
#include "stagebuilder/RoadTextureSlots.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiShader.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/BlocManagerStream.h"
#include "stagebuilder/tests/BlocFixture.h"
#include <gtest/gtest.h>
#include <string>

using namespace BlocFixture;

namespace
{

// Each test builds a small scene, runs a pass over it and reads the shader maps back through
// MapFile. The palette is program-wide state, so every test gets a new one and leaves none behind.
class RoadTextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        BlocManager::s_fn_vSetTexturePalette(new BlocDdsTexturePalette);
    }
    void TearDown() override { BlocManager::s_fn_vSetTexturePalette(nullptr); }

    // A null shader or material name leaves that part out. The texturing property is handed back
    // as a plain pointer; the shape it is attached to keeps it alive, so the shape must stay in
    // the scene while the pointer is used.
    static NiTriShape *Shape(const char *_szShader, const char *_szMaterial, NiTexturingProperty *&_rpkTexturing)
    {
        NiTriShape *pkShape = fn_pkQuad();
        if (_szShader)
            pkShape->SetShader(new NiShader(_szShader));
        if (_szMaterial)
        {
            auto *pkMaterial = new NiMaterialProperty;
            pkMaterial->SetName(_szMaterial);
            pkShape->AttachProperty(pkMaterial);
        }
        _rpkTexturing = new NiTexturingProperty;
        pkShape->AttachProperty(_rpkTexturing);
        return pkShape;
    }
    static std::string MapFile(NiTexturingProperty *_pkTexturing, ui32x _uiSlot)
    {
        auto *pkMap = _pkTexturing->FindShaderMap(_uiSlot);
        auto *pkSource = pkMap ? NiDynamicCast<NiSourceTexture>(pkMap->GetTexture()) : nullptr;
        return pkSource && pkSource->GetFilename() ? pkSource->GetFilename() : "<none>";
    }
};

TEST_F(RoadTextureTest, IntersectionsGetTheTransparencyMapInEachEmptySlot)
{
    NiNodePtr spRoot = fn_pkNode("roads");
    NiTexturingProperty *pkFull, *pkHalf, *pkOther;
    spRoot->AttachChild(Shape("Route_Intersection", nullptr, pkFull));
    spRoot->AttachChild(Shape("Route_Intersection", nullptr, pkHalf));
    spRoot->AttachChild(Shape("Route_Intersection2", nullptr, pkOther));
    // Unlike the shapes from Shape, this one is given no texturing property here; the pass only
    // has to get past it.
    NiTriShape *pkBare = fn_pkQuad();
    pkBare->SetShader(new NiShader("Route_Intersection"));
    spRoot->AttachChild(pkBare);
    NiSourceTexturePtr spOwn = NiSourceTexture::Create("own.dds");
    // Only slot 4 is filled, so the two slots of one shape must be decided separately. The ID of 7
    // shows later that the very map was kept.
    pkHalf->AssignShaderMap(4, new NiTexturingProperty::ShaderTextureMap(spOwn, 1, 7));

    fn_vSetIntersectionTransparency(spRoot);
    EXPECT_EQ(MapFile(pkFull, 3), "Blocs/Roads/transparence.dds");
    EXPECT_EQ(MapFile(pkFull, 4), "Blocs/Roads/transparence.dds");
    auto *pkMap = pkFull->FindShaderMap(4);
    // The texture index follows the slot number, here 4.
    EXPECT_EQ(pkMap->GetTextureIndex(), 4u);
    EXPECT_EQ(pkMap->GetClampMode(), NiTexturingProperty::WRAP_S_WRAP_T);
    EXPECT_EQ(pkMap->GetFilterMode(), NiTexturingProperty::FILTER_BILERP);
    EXPECT_EQ(pkMap->GetID(), 0u);
    EXPECT_EQ(pkFull->FindShaderMap(3)->GetTexture(), pkMap->GetTexture()) << "one texture through the palette";

    EXPECT_EQ(MapFile(pkHalf, 4), "own.dds") << "an occupied slot is kept";
    EXPECT_EQ(pkHalf->FindShaderMap(4)->GetID(), 7u);
    EXPECT_EQ(MapFile(pkHalf, 3), "Blocs/Roads/transparence.dds");
    // "Route_Intersection2" starts with the wanted name, so a match on the beginning alone would
    // fail here.
    EXPECT_EQ(pkOther->GetShaderMapCount(), 0u) << "other shaders are left alone";
}

TEST_F(RoadTextureTest, RoadTexturesReplaceMapThreeOfTheMatchingSurfacesOnly)
{
    NiNodePtr spRoot = fn_pkNode("road");
    NiTexturingProperty *pkD, *pkN, *pkNoSource, *pkNoMap;
    spRoot->AttachChild(Shape(nullptr, "D_asphalte", pkD));
    spRoot->AttachChild(Shape(nullptr, "N_asphalte", pkN));
    spRoot->AttachChild(Shape(nullptr, "D_berge", pkNoSource));
    spRoot->AttachChild(Shape(nullptr, "D_transition", pkNoMap));
    // Index 2, ID 5 and the clamp and filter modes are set so that the checks below can tell which
    // values the new map takes over: all but the ID, which becomes 0.
    auto *pkOld = new NiTexturingProperty::ShaderTextureMap(NiSourceTexture::Create("old.dds"), 2, 5);
    pkOld->SetClampMode(NiTexturingProperty::CLAMP_S_WRAP_T);
    pkOld->SetFilterMode(NiTexturingProperty::FILTER_TRILERP);
    pkD->AssignShaderMap(3, pkOld);
    pkN->AssignShaderMap(3, new NiTexturingProperty::ShaderTextureMap(NiSourceTexture::Create("old.dds"), 0, 0));
    // This slot holds a map with no texture, while slot 3 of pkNoMap stays empty. Neither may gain
    // a texture, since the pass replaces one and does not add any.
    pkNoSource->AssignShaderMap(3, new NiTexturingProperty::ShaderTextureMap(nullptr, 0, 0));

    fn_vSetRoadTextureOnNode(1, "", spRoot);
    EXPECT_EQ(MapFile(pkD, 3), "old.dds") << "an empty name changes nothing";
    // Type 7 matches none of these surfaces. Both calls without effect must come before the real
    // one, while "old.dds" is still in place to be checked.
    fn_vSetRoadTextureOnNode(7, "marks", spRoot);
    EXPECT_EQ(MapFile(pkD, 3), "old.dds");

    fn_vSetRoadTextureOnNode(1, "marks", spRoot);
    // The name is given bare: "marks" becomes "Blocs/Roads/marks.dds".
    EXPECT_EQ(MapFile(pkD, 3), "Blocs/Roads/marks.dds");
    auto *pkNew = pkD->FindShaderMap(3);
    EXPECT_EQ(pkNew->GetTextureIndex(), 2u);
    EXPECT_EQ(pkNew->GetClampMode(), NiTexturingProperty::CLAMP_S_WRAP_T);
    EXPECT_EQ(pkNew->GetFilterMode(), NiTexturingProperty::FILTER_TRILERP);
    EXPECT_EQ(pkNew->GetID(), 0u);
    EXPECT_EQ(MapFile(pkN, 3), "old.dds") << "another road type";
    EXPECT_EQ(MapFile(pkNoSource, 3), "<none>");
    EXPECT_EQ(pkNoMap->FindShaderMap(3), nullptr);
}

TEST_F(RoadTextureTest, PaletteTexturesAreCreatedOnceAndWithoutAPaletteStillCreated)
{
    // Holding spA to the end keeps the first texture alive, so its address cannot be reused and
    // the later comparison with spB means two separate objects.
    NiTexturePtr spA = BlocManager::s_fn_GetPaletteTexture("Blocs/Roads/a.dds");
    ASSERT_TRUE(spA);
    EXPECT_EQ(BlocManager::s_fn_GetPaletteTexture("Blocs/Roads/a.dds"), spA);
    BlocManager::s_fn_vSetTexturePalette(nullptr);
    EXPECT_FALSE(BlocManager::s_fn_GetTexturePalette());
    NiTexturePtr spB = BlocManager::s_fn_GetPaletteTexture("Blocs/Roads/a.dds");
    ASSERT_TRUE(spB);
    EXPECT_NE(spB, spA);
    // A null name gives no texture, although a real name still does without a palette.
    EXPECT_FALSE(BlocManager::s_fn_GetPaletteTexture(nullptr));
}

} // namespace
