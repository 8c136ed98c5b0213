// Screen textures and screen polygons: rectangles and their growth, equality, the property
// state saved with every default, and the optional arrays' stream forms; the collision-object
// base's tie to its scene object and the collision settings of old files.
#include "TestScene.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiScreenTexture.h"
#include "engine/main/NiSourceTexture.h"
#include <algorithm>

TEST_F(SceneTest, ScreenTextureRectanglesGrowByDoubling)
{
    NiPointer<NiScreenTexture> spTexture = new NiScreenTexture(NiSourceTexture::Create("font.tga"));
    ASSERT_TRUE(spTexture->GetTexturingProperty());
    EXPECT_EQ(spTexture->GetTexturingProperty()->GetBaseMap()->GetClampMode(), NiTexturingProperty::CLAMP_S_CLAMP_T);
    EXPECT_EQ(spTexture->GetNumScreenRects(), 0u);
    RecordingRenderer kRenderer;
    // Drawing reaches the renderer even with no rectangles. It also precedes the destruction
    // below, where the renderer is told to purge what it keeps for this texture.
    spTexture->Draw(&kRenderer);
    ASSERT_EQ(kRenderer.m_kCalls.size(), 1u);
    EXPECT_EQ(kRenderer.m_kCalls[0].m_kName, "RenderScreenTexture");

    struct Step
    {
        // The capacity expected after each append. Index 2 finds 2 places full and doubles them to
        // 4, index 3 still fits, and index 4 doubles them again to 8.
        ui32x m_uiIndex, m_uiCapacity;
    } akSteps[] = {{0, 1}, {1, 2}, {2, 4}, {3, 4}, {4, 8}};
    for (const Step &rk : akSteps)
    {
        EXPECT_EQ(spTexture->AppendRectangle(i16x(rk.m_uiIndex), 0, 8, 8, 0, 0), rk.m_uiIndex);
        EXPECT_EQ(spTexture->GetScreenRectCapacity(), rk.m_uiCapacity);
    }
    spTexture->RemoveAllRectangles();
    EXPECT_EQ(spTexture->GetNumScreenRects(), 0u);
    // Removing the rectangles resets only their number; the storage of 8 stays for the next
    // appends.
    EXPECT_EQ(spTexture->GetScreenRectCapacity(), 8u);
    // The address is kept only to be compared with the recorded purge call and is never followed,
    // since the next statement drops the last pointer to the texture.
    NiScreenTexture *pkGone = spTexture;
    spTexture = nullptr;
    RecordingRenderer::Call kPurge{"PurgeScreenTextureRendererData", pkGone};
    EXPECT_NE(std::find(kRenderer.m_kCalls.begin(), kRenderer.m_kCalls.end(), kPurge), kRenderer.m_kCalls.end());
}

TEST_F(SceneTest, ScreenTexturesDifferingInOneValueAreUnequal)
{
    NiPointer<NiTexture> spImage = NiSourceTexture::Create("font.tga");
    // All textures made here share one image, so a difference can come only from the width or the
    // colour passed in.
    auto fn_spMake = [&](ui16x _usWidth, const NiColorA &_rkColor) {
        NiPointer<NiScreenTexture> spTexture = new NiScreenTexture(spImage);
        spTexture->AppendRectangle(1, 2, _usWidth, 4, 5, 6, _rkColor);
        return spTexture;
    };
    NiPointer<NiScreenTexture> spBase = fn_spMake(3, NiColorA(1, 1, 1, 1));
    EXPECT_TRUE(spBase->IsEqual(fn_spMake(3, NiColorA(1, 1, 1, 1))));
    EXPECT_FALSE(spBase->IsEqual(fn_spMake(4, NiColorA(1, 1, 1, 1)))) << "width";
    EXPECT_FALSE(spBase->IsEqual(fn_spMake(3, NiColorA(1, 1, 1, 0.5f)))) << "colour";
    NiPointer<NiObject> spClone = spBase->Clone();
    EXPECT_TRUE(spBase->IsEqual(spClone));
    // The clone copies its rectangles by value but shares the texturing property with the
    // original, so a change to that property shows in both.
    EXPECT_EQ(static_cast<NiScreenTexture *>(spClone.GetRaw())->GetTexturingProperty(), spBase->GetTexturingProperty());
}

TEST_F(SceneTest, ScreenPolygonsSaveEveryPropertyOfTheirState)
{
    NiPoint3 akVertices[4] = {NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(1, 1, 0), NiPoint3(0, 1, 0)};
    NiColorA akColors[4] = {NiColorA(1, 0, 0, 1), NiColorA(0, 1, 0, 1), NiColorA(0, 0, 1, 1), NiColorA(1, 1, 1, 1)};
    NiPointer<NiScreenPolygon> spPlain = new NiScreenPolygon(4, akVertices, nullptr, nullptr);
    NiPointer<NiMaterialProperty> spMaterial = new NiMaterialProperty;
    spMaterial->SetAlpha(0.5f);
    // The material is the only property set by hand. The saved state holds the remaining types as
    // defaults, which is why the loop below can expect an object in each slot.
    spPlain->AttachProperty(spMaterial);

    std::string kBytes = SaveBytes({spPlain});
    NifDumpSeed("scene_screen_polygon.nif", kBytes);
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kBytes));
    NiScreenPolygon *pkLoaded = NiDynamicCast<NiScreenPolygon>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkLoaded);
    EXPECT_TRUE(spPlain->IsEqual(pkLoaded));
    EXPECT_EQ(SaveBytes({pkLoaded}), kBytes);
    // Every slot comes back by type, the defaults included (the texturing one too).
    for (i32x i = 0; i < NiProperty::MAX_TYPES; i++)
    {
        NiProperty *pkProperty = pkLoaded->GetPropertyState()->GetProperty(i);
        ASSERT_TRUE(pkProperty) << i;
        EXPECT_EQ(pkProperty->Type(), i);
        // Loaded defaults are separate objects, so changing one on this polygon cannot alter the
        // default that other objects use.
        EXPECT_NE(pkProperty, NiGetDefaultProperty(i)) << "loaded as objects of the file";
    }
    EXPECT_EQ(static_cast<NiMaterialProperty *>(pkLoaded->GetPropertyState()->GetProperty(NiProperty::MATERIAL))->GetAlpha(), 0.5f);
    EXPECT_EQ(pkLoaded->GetColors(), nullptr);

    // Colours cost exactly their floats: the has-colours byte is there either way.
    NiPointer<NiScreenPolygon> spColoured = new NiScreenPolygon(4, akVertices, nullptr, akColors);
    spColoured->AttachProperty(spMaterial);
    // Four vertices with four floats of 4 bytes each add 4 * 16 = 64 bytes. The sum works only
    // because both polygons carry the same material.
    EXPECT_EQ(SaveBytes({spColoured}).size(), kBytes.size() + 4 * 16);
    EXPECT_FALSE(spPlain->IsEqual(spColoured));
    NiPointer<NiObject> spClone = spColoured->Clone();
    EXPECT_TRUE(spColoured->IsEqual(spClone));
    // Unlike the screen texture's property, the property state is not shared: the clone gets its
    // own.
    EXPECT_NE(static_cast<NiScreenPolygon *>(spClone.GetRaw())->GetPropertyState(), spColoured->GetPropertyState());
}

TEST_F(SceneTest, OldScreenPolygonsMarkTheirArraysWithPointerWords)
{
    for (ui32x uiVersion : {NifVersion(4, 0, 0, 2), NifVersion(4, 1, 0, 0)})
    {
        SceneBytes kBytes(uiVersion);
        kBytes.Header(1).Object("NiScreenPolygon").U16(2).Floats({0, 0, 0, 5, 5, 0});
        bool bWords = uiVersion < NifVersion(4, 1, 0, 0);
        if (bWords)
            kBytes.U32(0x12345678);
        else
            kBytes.U8(1);
        // Two vertices with two coordinates each. The marker that follows is zero, so no colours
        // come after it and GetColors has to be null.
        kBytes.Floats({0, 0, 1, 1});
        if (bWords)
            kBytes.U32(0);
        else
            kBytes.U8(0);
        kBytes.Links({});
        kBytes.Roots({0});
        NiPointer<NiScreenPolygon> spPolygon = LoadRoot<NiScreenPolygon>(kBytes.Bytes());
        ASSERT_TRUE(spPolygon) << std::hex << uiVersion;
        ASSERT_TRUE(spPolygon->GetTextures());
        EXPECT_EQ(spPolygon->GetTextures()[1], NiPoint2(1, 1));
        EXPECT_EQ(spPolygon->GetColors(), nullptr);
    }
}

// ---------------------------------------------------------------------------------------
// Collision-object base

TEST_F(SceneTest, CollisionObjectsTieThemselvesToTheirSceneObject)
{
    NiPointer<TestLeaf> spLeaf = new TestLeaf;
    NiPointer<TestCollisionObject> spCollision = new TestCollisionObject(spLeaf);
    // The constructor ties both directions at once: the leaf holds the collision object, and the
    // collision object points back at the leaf.
    EXPECT_EQ(spLeaf->GetCollisionObject(), spCollision.GetRaw());
    EXPECT_EQ(spCollision->GetSceneObject(), spLeaf.GetRaw());
    NiPointer<TestCollisionObject> spLoose = new TestCollisionObject(nullptr);
    EXPECT_EQ(spLoose->GetSceneObject(), nullptr);
    EXPECT_FALSE(spCollision->IsEqual(spLoose));
    NiPointer<TestCollisionObject> spOtherLoose = new TestCollisionObject;
    EXPECT_TRUE(spLoose->IsEqual(spOtherLoose));

    // The world-data update reaches it; replacing it lets the old one go free.
    spLeaf->Update(0.0f);
    EXPECT_EQ(spCollision->m_uiWorldUpdates, 1u);
    spLeaf->SetCollisionObject(spLoose);
    // The replaced object is still alive through spCollision, so it can be seen that its pointer
    // back to the leaf was cleared and did not stay behind.
    EXPECT_EQ(spCollision->GetSceneObject(), nullptr);
    EXPECT_EQ(spLoose->GetSceneObject(), spLeaf.GetRaw());
    // This drops the last pointer to the leaf. The collision object outlives it through spLoose,
    // so the leaf has to clear the pointer back as it goes.
    spLeaf = nullptr;
    EXPECT_EQ(spLoose->GetSceneObject(), nullptr) << "a dead scene object is not pointed at";
}

TEST_F(SceneTest, CollisionObjectPointingAtAnotherSceneObjectIsLetGoAfterTheLoad)
{
    // Node 0 holds the collision object; the collision object names node 1, which does not.
    SceneBytes kBytes(NiStream::WRITE_VERSION);
    // Objects 0 and 1 are nodes and object 2 is the collision object. Node 0 links to 2, while
    // object 2 names node 1, so the two directions disagree.
    kBytes.Header(3).Tables({"NiNode", "TestCollisionObject"}, {0, 0, 1});
    kBytes.Named("a", {}).AV(0, {}, NiPoint3::ZERO, 2).NodeLinks({});
    kBytes.Named("b", {}).AV(0).NodeLinks({});
    kBytes.U32(1);
    kBytes.Roots({0, 2});
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kBytes.Bytes())) << kStream.GetLastErrorMessage();
    // The roots are objects 0 and 2, so root 1 is the collision object.
    NiCollisionObject *pkCollision = NiDynamicCast<NiCollisionObject>(kStream.GetRootObjectAt(1));
    ASSERT_TRUE(pkCollision);
    EXPECT_EQ(pkCollision->GetSceneObject(), nullptr);
    // The pointer keeps the collision object alive while the stream drops its objects, the nodes
    // among them. The save then shows that nothing in it still leads to a node.
    NiPointer<NiObject> spKeep = pkCollision;
    kStream.RemoveAllObjects();
    // Saving it registers no dead scene object.
    EXPECT_FALSE(SaveBytes({spKeep}).empty());
}

TEST_F(SceneTest, OldCollisionSettingsNeedTheCollisionDataClass)
{
    // A leaf of 5.0.0.18 with a bounding volume flag set.
    SceneBytes kBytes(NifVersion(5, 0, 0, 18));
    kBytes.Header(1).Tables({"TestLeaf"}, {0}).Object("TestLeaf").Named("leaf", {});
    kBytes.AV(4, {}, NiPoint3::ZERO, NiStream::NULL_LINK, true);
    kBytes.Roots({0});
    NiStream kStream;
    // No loader is registered for NiCollisionData yet, so the old settings have nowhere to go and
    // the whole load fails instead of dropping them quietly.
    EXPECT_FALSE(LoadBytes(kStream, kBytes.Bytes()));
    EXPECT_EQ(kStream.GetLastError(), ui32x(NiStream::NO_CREATE_FUNCTION));
    EXPECT_STREQ(kStream.GetLastErrorMessage(), "NiCollisionData: cannot find create function.");

    // Once the class exists it is handed the old settings and converts them for the version.
    NiStream::RegisterLoader("NiCollisionData", &TestCollisionObject::CreateObject);
    NiPointer<TestLeaf> spLeaf = LoadRoot<TestLeaf>(kBytes.Bytes());
    // The loader is removed before the first check. A failed ASSERT leaves the test at once and
    // would otherwise leave the class registered for the tests that follow.
    NiStream::UnregisterLoader("NiCollisionData");
    ASSERT_TRUE(spLeaf);
    TestCollisionObject *pkCollision = NiDynamicCast<TestCollisionObject>(spLeaf->GetCollisionObject());
    ASSERT_TRUE(pkCollision);
    EXPECT_EQ(pkCollision->GetSceneObject(), spLeaf.GetRaw());
    EXPECT_EQ(pkCollision->m_uiOldMode, 2u);
    EXPECT_TRUE(pkCollision->m_bOldVolume);
    // The object receives the version of the file, not the current one, as the conversion depends
    // on which form the settings had.
    EXPECT_EQ(pkCollision->m_uiConvertedFor, NifVersion(5, 0, 0, 18));
}
