// Scene objects in files: a whole tree saved, loaded back equal and saved again byte for byte;
// the old flag layouts, billboard and camera forms and link orders; the selective-update flags
// of old scenes; and damaged files that must fail.
#include "TestScene.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiScreenTexture.h"
#include "engine/main/NiSourceTexture.h"
#include <functional>

namespace
{
// The order of the attach calls fixes the child positions that the round-trip test relies on: root
// holds world at 0, the lamp at 1, the ambient light at 2 and the camera at 3, and world holds the
// leaf at 0 and the billboard at 1. A child attached earlier would shift the later positions and
// make the casts in that test pick the wrong objects.
NiNodePtr fn_spBuildScene()
{
    NiNodePtr spRoot = new NiNode;
    spRoot->SetName("root");
    // Attached B then A: the list holds A then B, head to tail.
    NiPointer<NiMaterialProperty> spB = new NiMaterialProperty;
    spB->SetAlpha(0.25f);
    NiPointer<NiAlphaProperty> spA = new NiAlphaProperty;
    spA->SetAlphaBlending(true);
    spRoot->AttachProperty(spB);
    spRoot->AttachProperty(spA);

    NiNodePtr spWorld = new NiNode;
    spWorld->SetName("world");
    NiPointer<TestLeaf> spLeaf = new TestLeaf(NiBound(NiPoint3(1, 2, 3), 4.0f));
    spLeaf->SetTranslate(NiPoint3(5, 0, -1));
    // The new object is reached through the leaf afterwards, not through a pointer kept here. The
    // round-trip test checks the tie from both ends.
    new TestCollisionObject(spLeaf);
    spWorld->AttachChild(spLeaf);
    NiPointer<NiBillboardNode> spBillboard = new NiBillboardNode;
    spBillboard->SetMode(NiBillboardNode::RIGID_FACE_CENTER);
    spBillboard->AttachChild(new TestLeaf);
    spWorld->AttachChild(spBillboard);
    // World has children at 0 and 1 only, so setting slot 4 leaves a gap at 2 and 3. The saved
    // child list must keep such empty slots for the second save to give the same bytes.
    spWorld->SetAt(4, new TestLeaf);
    spRoot->AttachChild(spWorld);

    NiPointer<NiPointLight> spLamp = new NiPointLight;
    spLamp->SetQuadraticAttenuation(0.5f);
    // This link goes sideways in the tree, from a light under root to a node under world, so it is
    // not covered by the parent and child links.
    spLamp->AddUnaffectedNode(spBillboard);
    spRoot->AttachChild(spLamp);
    // The lamp is both a child and an effect of the same node, while the ambient light below is a
    // child of root and an effect of world. Either way one object is reached by two links and must
    // come back as one object, not as two copies.
    spRoot->AttachEffect(spLamp);
    NiPointer<NiAmbientLight> spAmbient = new NiAmbientLight;
    spRoot->AttachChild(spAmbient);
    spWorld->AttachEffect(spAmbient);

    NiCameraPtr spCamera = new NiCamera;
    // The last argument makes the volume orthographic, which differs from the zero byte that the
    // damaged-file camera writes, so the flag is seen to survive the round trip.
    spCamera->SetViewVolume(NiFrustum(-0.4f, 0.4f, 0.3f, -0.3f, 1.0f, 500.0f, true));
    spCamera->SetViewPort({0.1f, 0.9f, 0.8f, 0.2f});
    spCamera->SetCameraFlags(0x55);
    spCamera->SetLODAdjust(2.0f);
    // World is a sibling of the camera, not a node above it. A camera whose scene contains the
    // camera itself makes a loop, which the damaged-file test expects to fail.
    spCamera->SetScene(spWorld);
    NiPoint3 akVertices[3] = {NiPoint3(0, 0, 0), NiPoint3(10, 0, 0), NiPoint3(0, 10, 0)};
    NiPoint2 akTextures[3] = {NiPoint2(0, 0), NiPoint2(1, 0), NiPoint2(0, 1)};
    NiColorA akColors[3] = {NiColorA(1, 0, 0, 1), NiColorA(0, 1, 0, 1), NiColorA(0, 0, 1, 0.5f)};
    NiPointer<NiScreenPolygon> spFull = new NiScreenPolygon(3, akVertices, akTextures, akColors);
    // The alpha property is already on root, so this makes it shared between a node and a screen
    // polygon.
    spFull->AttachProperty(spA);
    spCamera->AddScreenPolygon(spFull);
    // The null arrays give a polygon with vertices only, so the tree holds both the full form and
    // the one without texture coordinates and colors.
    spCamera->AddScreenPolygon(new NiScreenPolygon(3, akVertices, nullptr, nullptr));
    NiPointer<NiScreenTexture> spOverlay = new NiScreenTexture(NiSourceTexture::Create("overlay.tga"));
    spOverlay->AppendRectangle(4, 8, 16, 32, 1, 2, NiColorA(1, 1, 1, 0.5f));
    // The negative top position shows that rectangle positions are signed: the test reads -4 back
    // from rectangle 1. This call also leaves out the color that the first rectangle gives.
    spOverlay->AppendRectangle(-4, 0, 1, 1, 0, 0);
    spCamera->AddScreenTexture(spOverlay);
    spRoot->AttachChild(spCamera);
    return spRoot;
}
} // namespace

TEST_F(SceneTest, SceneTreesRoundTripAndSaveAgainByteForByte)
{
    NiNodePtr spRoot = fn_spBuildScene();
    // The braces make a list of roots. Only the root node is passed, so everything else gets into
    // the file through links from it.
    std::string kBytes = SaveBytes({spRoot});
    NifDumpSeed("scene_tree.nif", kBytes);
    NiNodePtr spLoaded = LoadRoot<NiNode>(kBytes);
    ASSERT_TRUE(spLoaded);
    EXPECT_TRUE(spRoot->IsEqual(spLoaded));
    // Equality is asked from both sides, since each call runs the comparison from a different
    // object and could miss something that only the other tree holds.
    EXPECT_TRUE(spLoaded->IsEqual(spRoot));
    // Equal bytes are a stricter check than IsEqual: the order of objects, links and list entries
    // must come out the same as well.
    EXPECT_EQ(SaveBytes({spLoaded}), kBytes);

    // Properties keep their order, head to tail.
    NiPropertyList &rkProperties = spLoaded->GetPropertyList();
    ASSERT_EQ(rkProperties.GetSize(), 2u);
    EXPECT_TRUE(NiIsKindOf<NiAlphaProperty>(rkProperties.GetHead()));
    EXPECT_TRUE(NiIsKindOf<NiMaterialProperty>(rkProperties.GetTail()));
    // The camera's scene is the loaded world node, and the collision object is tied both ways.
    NiCamera *pkCamera = NiDynamicCast<NiCamera>(spLoaded->GetAt(3));
    ASSERT_TRUE(pkCamera);
    EXPECT_EQ(pkCamera->GetScene(), spLoaded->GetAt(0));
    EXPECT_TRUE(pkCamera->GetViewVolume().m_bOrtho);
    EXPECT_EQ(pkCamera->GetCameraFlags(), 0x55);
    NiAVObject *pkLeaf = NiDynamicCast<NiNode>(spLoaded->GetAt(0))->GetAt(0);
    ASSERT_TRUE(pkLeaf->GetCollisionObject());
    EXPECT_EQ(pkLeaf->GetCollisionObject()->GetSceneObject(), pkLeaf);
    NiScreenTexture *pkOverlay = pkCamera->GetScreenTextureAt(0);
    ASSERT_TRUE(pkOverlay && pkOverlay->GetTexturingProperty() && pkOverlay->GetTexturingProperty()->GetBaseTexture());
    EXPECT_EQ(pkOverlay->GetScreenRect(1).m_sPixTop, -4);

    // A clone that keeps the names is equal as well, once no effect names unaffected nodes
    // (clones do not copy the node lists).
    NiNode *pkWorld = NiDynamicCast<NiNode>(spRoot->GetAt(0));
    NiDynamicCast<NiPointLight>(spRoot->GetAt(1))->RemoveUnaffectedNode(NiDynamicCast<NiNode>(pkWorld->GetAt(1)));
    NiCloningProcess kCloning;
    kCloning.m_eCopyType = NiCloningProcess::COPY_EXACT;
    NiPointer<NiObject> spClone = spRoot->CloneWithProcess(kCloning);
    EXPECT_TRUE(spRoot->IsEqual(spClone));

    // Changing one field anywhere makes the trees unequal.
    NiDynamicCast<NiBillboardNode>(NiDynamicCast<NiNode>(spLoaded->GetAt(0))->GetAt(1))->SetMode(NiBillboardNode::ALWAYS_FACE_CAMERA);
    EXPECT_FALSE(spRoot->IsEqual(spLoaded));
}

// ---------------------------------------------------------------------------------------
// Old forms

namespace
{
// A file of one object (a node, a billboard node or a camera) with the given raw flags.
std::string fn_kOneObject(ui32x _uiVersion, const char *_pcClass, ui16x _usFlags)
{
    SceneBytes kBytes(_uiVersion);
    // The file has a single class and a single object, so link 0 anywhere in it means the object
    // itself.
    kBytes.Header(1).Tables({_pcClass}, {0}).Object(_pcClass).Named("one", {});
    kBytes.AV(_usFlags);
    if (std::strcmp(_pcClass, "NiCamera") != 0)
    {
        kBytes.NodeLinks({}, {});
        if (std::strcmp(_pcClass, "NiBillboardNode") == 0 && _uiVersion >= NifVersion(10, 0, 1, 2))
            kBytes.U16(0x0003);
    }
    else
    {
        if (_uiVersion >= NifVersion(10, 0, 1, 2))
            kBytes.U16(0x0077);
        kBytes.Floats({-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 50.0f});
        if (_uiVersion >= NifVersion(10, 0, 1, 5))
            kBytes.U8(1);
        // The first four floats are the view port and the last, 1.5, is the LOD adjust that the
        // test reads back.
        kBytes.Floats({0, 1, 1, 0, 1.5f});
        // The scene link is null and the polygon list holds one null link. The tests expect a
        // polygon count of 1, so a null entry still counts.
        kBytes.U32(NiStream::NULL_LINK).Links({NiStream::NULL_LINK});
        if (_uiVersion >= NifVersion(4, 1, 0, 4))
            kBytes.Links({});
        if (_uiVersion >= NifVersion(10, 0, 1, 7) && _uiVersion <= NifVersion(10, 0, 1, 14))
            kBytes.Links({NiStream::NULL_LINK, 0});
    }
    kBytes.Roots({0});
    return kBytes.Bytes();
}
} // namespace

TEST_F(SceneTest, OldFlagLayoutsConvert)
{
    // Expected object flags after the load (old scenes up to 4.1.0.11 then get the selective
    // flags), and the flags the camera and the billboard take from the converted word.
    struct Case
    {
        const char *m_pcWhat;
        ui32x m_uiVersion;
        ui16x m_usRaw;
        ui16x m_usFlags;
        ui16x m_usCameraFlags;
        ui16x m_usBillboardFlags;
    } akCases[] = {
        {"10.0.1.2 keeps its own flags", NifVersion(10, 0, 1, 2), 0x001B, 0x001B, 0x0077, 0x0003},
        {"10.0.1.1 keeps bits 0-5; camera bits 6-14", NifVersion(10, 0, 1, 1), 0x1234, 0x0034, 0x0048, 0x0012},
        {"5.0.0.19 has no old collision settings", NifVersion(5, 0, 0, 19), 0xFFD5, 0x0015, 0x01FF, 0x00FF},
        {"5.0.0.18 loses the propagation mode", NifVersion(5, 0, 0, 18), 0x0025, 0x0005, 0x0000, 0x0000},
        {"4.2.0.3 inserts bit 8", NifVersion(4, 2, 0, 3), 0x1204, 0x0000, 0x0090, 0x0024},
        {"4.2.0.2 inserts bit 13 for the billboard", NifVersion(4, 2, 0, 2), 0x1204, 0x0000, 0x0090, 0x0044},
        {"4.1.0.12 inserts bit 8 only", NifVersion(4, 1, 0, 12), 0x0005, 0x0001, 0x0000, 0x0000},
        {"4.1.0.11 sets bits 4-6; selective flags after the load", NifVersion(4, 1, 0, 11), 0x0035, 0x000F, 0x0019, 0x0006},
        {"4.1.0.10 inserts bit 3 first", NifVersion(4, 1, 0, 10), 0x0015, 0x000F, 0x0011, 0x0004},
        {"4.1.0.3 without screen textures", NifVersion(4, 1, 0, 3), 0x00C4, 0x000E, 0x00C1, 0x0050},
    };
    for (const Case &rk : akCases)
    {
        // The object flags must come out the same whichever class reads them, so each row is
        // loaded three times from the same raw word.
        for (const char *pcClass : {"NiNode", "NiBillboardNode", "NiCamera"})
        {
            std::string kBytes = fn_kOneObject(rk.m_uiVersion, pcClass, rk.m_usRaw);
            NiStream kStream;
            ASSERT_TRUE(LoadBytes(kStream, kBytes)) << rk.m_pcWhat << " " << pcClass << ": " << kStream.GetLastErrorMessage();
            NiAVObject *pkObject = NiDynamicCast<NiAVObject>(kStream.GetRootObjectAt(0));
            ASSERT_TRUE(pkObject);
            EXPECT_EQ(pkObject->GetFlags(), rk.m_usFlags) << rk.m_pcWhat << " " << pcClass;
            // The cast gives null for the other classes, so the camera checks run only for the
            // camera file, and the billboard checks below work the same way.
            if (NiCamera *pkCamera = NiDynamicCast<NiCamera>(pkObject))
            {
                EXPECT_EQ(pkCamera->GetCameraFlags(), rk.m_usCameraFlags) << rk.m_pcWhat;
                EXPECT_EQ(pkCamera->GetViewVolume().m_bOrtho, rk.m_uiVersion >= NifVersion(10, 0, 1, 5)) << rk.m_pcWhat;
                EXPECT_EQ(pkCamera->GetViewVolume().m_fFar, 50.0f) << rk.m_pcWhat;
                EXPECT_EQ(pkCamera->GetLODAdjust(), 1.5f) << rk.m_pcWhat;
                EXPECT_EQ(pkCamera->GetScreenPolygonCount(), 1u) << rk.m_pcWhat;
            }
            if (NiBillboardNode *pkBillboard = NiDynamicCast<NiBillboardNode>(pkObject))
            {
                EXPECT_EQ(pkBillboard->GetBillboardFlags(), rk.m_usBillboardFlags) << rk.m_pcWhat;
            }
            NifDumpSeed(std::string("scene_old_") + pcClass + "_" + std::to_string(rk.m_uiVersion) + ".nif", kBytes);
        }
    }
}

TEST_F(SceneTest, CameraExtraListOfTheMiddleVersionsIsReadAndDropped)
{
    // The four versions sit on both sides of each end of the range that has the extra list. If the
    // list were not read where it exists, its bytes would be taken for what follows it in the
    // file.
    for (ui32x uiVersion : {NifVersion(10, 0, 1, 6), NifVersion(10, 0, 1, 7), NifVersion(10, 0, 1, 14), NifVersion(10, 0, 1, 15)})
    {
        NiPointer<NiCamera> spCamera = LoadRoot<NiCamera>(fn_kOneObject(uiVersion, "NiCamera", 0));
        ASSERT_TRUE(spCamera) << std::hex << uiVersion;
        EXPECT_EQ(spCamera->GetScreenPolygonCount(), 1u);
        // The extra list holds two links, so a count of 0 shows that they did not end up among the
        // screen textures.
        EXPECT_EQ(spCamera->GetScreenTextureCount(), 0u);
    }
}

TEST_F(SceneTest, OldFilesKeepPropertyAndEffectLinksInFileOrder)
{
    // A node with an alpha then a material property and two point lights, in that file order.
    auto fn_kFile = [](ui32x _uiVersion) {
        SceneBytes kBytes(_uiVersion);
        kBytes.Header(5).Tables({"NiNode", "NiAlphaProperty", "NiMaterialProperty", "NiPointLight"}, {0, 1, 2, 3, 3});
        // Links are object positions: 1 is the alpha property, 2 the material, 3 and 4 the lights.
        // The lights are given twice, as children and as effects.
        kBytes.Object("NiNode").Named("node", {}).AV(4, {1, 2}).NodeLinks({3, 4}, {3, 4});
        // Before 10.0.1.2 this is the property's old flags word, which the alpha flags come from.
        kBytes.Object("NiAlphaProperty").Named(nullptr, {}).U16(0x00EC).U8(0);
        kBytes.Object("NiMaterialProperty").Named(nullptr, {});
        if (_uiVersion < NifVersion(10, 0, 1, 2))
            kBytes.U16(0);
        kBytes.Floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1});
        // The two dimmers are the only difference between the lights, and so tell which of them
        // ends up at the head of the effect list.
        for (f32x fDimmer : {0.25f, 0.75f})
        {
            kBytes.Object("NiPointLight").Named(nullptr, {}).AV(4).EffectPart().LightPart(fDimmer);
            kBytes.Floats({0, 1, 0});
        }
        kBytes.Roots({0});
        return kBytes.Bytes();
    };
    struct Case
    {
        ui32x m_uiVersion;
        bool m_bFileOrder;
    } akCases[] = {{NifVersion(4, 1, 0, 7), true}, {NifVersion(4, 1, 0, 8), false}, {NifVersion(10, 2, 0, 0), false}};
    for (const Case &rk : akCases)
    {
        NiStream kStream;
        std::string kBytes = fn_kFile(rk.m_uiVersion);
        ASSERT_TRUE(LoadBytes(kStream, kBytes)) << std::hex << rk.m_uiVersion << ": " << kStream.GetLastErrorMessage();
        NiNode *pkNode = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
        ASSERT_TRUE(pkNode);
        NiProperty *pkHead = pkNode->GetPropertyList().GetHead();
        EXPECT_EQ(NiIsKindOf<NiAlphaProperty>(pkHead), rk.m_bFileOrder) << std::hex << rk.m_uiVersion;
        NiLight *pkFirst = NiDynamicCast<NiLight>(pkNode->GetEffectList().GetHead());
        ASSERT_TRUE(pkFirst);
        // The light with 0.25 comes first in the file, so it is the head when file order is kept,
        // and the one with 0.75 is the head otherwise.
        EXPECT_EQ(pkFirst->GetDimmer(), rk.m_bFileOrder ? 0.25f : 0.75f) << std::hex << rk.m_uiVersion;
        EXPECT_EQ(pkNode->GetChildCount(), 2u);
        NifDumpSeed("scene_link_order_" + std::to_string(rk.m_uiVersion) + ".nif", kBytes);
    }
}

TEST_F(SceneTest, OldScenesGetSelectiveUpdateFlagsDownTheTree)
{
    for (ui32x uiVersion : {NifVersion(4, 1, 0, 11), NifVersion(4, 1, 0, 12)})
    {
        SceneBytes kBytes(uiVersion);
        kBytes.Header(3);
        // The three objects form a chain, 0 to 1 to 2, so the leaf is two levels down and gets its
        // flags only if the update walks the whole tree.
        kBytes.Object("NiNode").Named("root", {}).AV(4).NodeLinks({1});
        kBytes.Object("NiNode").Named("inner", {}).AV(4).NodeLinks({2});
        kBytes.Object("TestLeaf").Named("leaf", {}).AV(4);
        kBytes.Roots({0});
        NiStream kStream;
        ASSERT_TRUE(LoadBytes(kStream, kBytes.Bytes())) << kStream.GetLastErrorMessage();
        NiNode *pkRoot = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
        ASSERT_TRUE(pkRoot);
        NiAVObject *pkLeaf = pkRoot->FindByName("leaf");
        ASSERT_TRUE(pkLeaf);
        bool bOld = uiVersion <= NifVersion(4, 1, 0, 11);
        for (NiAVObject *pk : {static_cast<NiAVObject *>(pkRoot), pkLeaf})
        {
            // For the old version all three flags must be set. For the newer one the combined
            // value must be false, which means that at least one is not set.
            EXPECT_EQ(pk->GetSelectiveUpdate() && pk->GetSelectiveUpdateTransforms() && pk->GetSelectiveUpdatePropertyControllers(), bOld);
            EXPECT_FALSE(pk->GetSelectiveUpdateRigid());
        }
    }
}

// ---------------------------------------------------------------------------------------
// Damaged files

namespace
{
// Objects at 10.2.0.0 written by a callback, then the roots.
std::string fn_kFile(const std::vector<std::string> &_kClasses, const std::vector<ui16x> &_kIndexes,
                     const std::function<void(SceneBytes &)> &_kObjects, const std::vector<ui32x> &_kRoots = {0})
{
    SceneBytes kBytes(NiStream::WRITE_VERSION);
    // Each entry of the index list is one object and names its class by position in the class
    // list, so the list's size is also the object count. The callback must write exactly that many
    // object bodies, in the same order.
    kBytes.Header(ui32x(_kIndexes.size())).Tables(_kClasses, _kIndexes);
    _kObjects(kBytes);
    kBytes.Roots(_kRoots);
    return kBytes.Bytes();
}

void fn_vNode(SceneBytes &_rk, const std::vector<ui32x> &_kChildren, const std::vector<ui32x> &_kEffects = {},
              const std::vector<ui32x> &_kProperties = {}, ui32x _uiCollision = NiStream::NULL_LINK)
{
    // The body is well formed whatever links are passed, so a case that uses it is damaged only by
    // where its links point. The links are object positions in the file.
    _rk.Named("n", {}).AV(0, _kProperties, NiPoint3::ZERO, _uiCollision).NodeLinks(_kChildren, _kEffects);
}

void fn_vLight(SceneBytes &_rk, const std::vector<ui32x> &_kUnaffected = {})
{
    _rk.Named("l", {}).AV(0).EffectPart(_kUnaffected).LightPart().Floats({0, 1, 0});
}

void fn_vCamera(SceneBytes &_rk, ui32x _uiScene, const std::vector<ui32x> &_kPolygons, const std::vector<ui32x> &_kTextures = {})
{
    // This follows the newest camera layout: its own flags word, the orthographic byte after the
    // view volume, and a screen texture list, but not the extra list of the middle versions.
    _rk.Named("c", {}).AV(0).U16(0).Floats({-0.5f, 0.5f, 0.5f, -0.5f, 1, 2}).U8(0).Floats({0, 1, 1, 0, 1});
    _rk.U32(_uiScene).Links(_kPolygons).Links(_kTextures);
}

void fn_vMaterial(SceneBytes &_rk)
{
    _rk.Named(nullptr, {}).Floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1});
}
} // namespace

TEST_F(SceneTest, DamagedSceneFilesFail)
{
    struct Case
    {
        const char *m_pcWhat;
        std::string m_kBytes;
    } akCases[] = {
        {"a node that is its own child", fn_kFile({"NiNode"}, {0}, [](SceneBytes &_rk) { fn_vNode(_rk, {0}); })},
        {"two nodes that hold each other", fn_kFile({"NiNode"}, {0, 0}, [](SceneBytes &_rk) {
             // Object 0 has object 1 as its child and the other way round, so the loop shows only
             // once both nodes are linked.
             fn_vNode(_rk, {1});
             fn_vNode(_rk, {0});
         })},
        {"a child that is a property", fn_kFile({"NiNode", "NiMaterialProperty"}, {0, 1}, [](SceneBytes &_rk) {
             fn_vNode(_rk, {1});
             fn_vMaterial(_rk);
         })},
        {"a property that is a node", fn_kFile({"NiNode"}, {0, 0}, [](SceneBytes &_rk) {
             fn_vNode(_rk, {}, {}, {1});
             fn_vNode(_rk, {});
         })},
        {"an effect that is a node", fn_kFile({"NiNode"}, {0, 0}, [](SceneBytes &_rk) {
             fn_vNode(_rk, {}, {1});
             fn_vNode(_rk, {});
         })},
        {"an unaffected node that is a light", fn_kFile({"NiPointLight"}, {0, 0}, [](SceneBytes &_rk) {
             fn_vLight(_rk, {1});
             fn_vLight(_rk);
         })},
        {"a collision object that is a node", fn_kFile({"NiNode"}, {0, 0}, [](SceneBytes &_rk) {
             // The link is to an existing object, but one of the wrong class. The type check must
             // refuse it, as a range check on the link would not.
             fn_vNode(_rk, {}, {}, {}, 1);
             fn_vNode(_rk, {});
         })},
        {"a camera scene that is a property", fn_kFile({"NiCamera", "NiMaterialProperty"}, {0, 1}, [](SceneBytes &_rk) {
             fn_vCamera(_rk, 1, {});
             fn_vMaterial(_rk);
         })},
        {"a camera that is its own scene", fn_kFile({"NiCamera"}, {0}, [](SceneBytes &_rk) { fn_vCamera(_rk, 0, {}); })},
        {"a camera whose scene is its parent", fn_kFile({"NiNode", "NiCamera"}, {0, 1}, [](SceneBytes &_rk) {
             // The loop uses two kinds of link: the node holds the camera as a child, and the
             // camera points back to the node as its scene.
             fn_vNode(_rk, {1});
             fn_vCamera(_rk, 0, {});
         })},
        {"two cameras each in the other's scene", fn_kFile({"NiNode", "NiCamera"}, {0, 1, 0, 1}, [](SceneBytes &_rk) {
             // The loop runs through all four objects, 0 to 1 to 2 to 3 and back to 0, changing
             // between child and scene links. Neither camera is inside its own scene directly, so
             // looking only at a camera's parents would miss it.
             fn_vNode(_rk, {1});
             fn_vCamera(_rk, 2, {});
             fn_vNode(_rk, {3});
             fn_vCamera(_rk, 0, {});
         })},
        {"a camera loop and a later damaged link", fn_kFile({"NiCamera", "NiNode", "NiMaterialProperty"}, {0, 1, 2}, [](SceneBytes &_rk) {
             // Two faults in one file: camera 0 is its own scene, and node 1 has a material as its
             // child. The load must still end with the ordinary damaged-file error.
             fn_vCamera(_rk, 0, {});
             fn_vNode(_rk, {2});
             fn_vMaterial(_rk);
         })},
        {"a screen polygon that is a node", fn_kFile({"NiCamera", "NiNode"}, {0, 1}, [](SceneBytes &_rk) {
             fn_vCamera(_rk, NiStream::NULL_LINK, {1});
             fn_vNode(_rk, {});
         })},
        {"a screen texture that is a node", fn_kFile({"NiCamera", "NiNode"}, {0, 1}, [](SceneBytes &_rk) {
             fn_vCamera(_rk, NiStream::NULL_LINK, {}, {1});
             fn_vNode(_rk, {});
         })},
        {"a screen texture's property that is a material", fn_kFile({"NiScreenTexture", "NiMaterialProperty"}, {0, 1}, [](SceneBytes &_rk) {
             // The first number is the rectangle count, here none, and the second is the property
             // link, which points to the material.
             _rk.U32(0).U32(1);
             fn_vMaterial(_rk);
         })},
        {"more rectangles than bytes", fn_kFile({"NiScreenTexture"}, {0}, [](SceneBytes &_rk) { _rk.U32(1000).U16(1).U32(NiStream::NULL_LINK); })},
        {"more vertices than bytes", fn_kFile({"NiScreenPolygon"}, {0}, [](SceneBytes &_rk) { _rk.U16(500).Floats({1, 2, 3}).U8(0).U8(0).U32(0); })},
        {"more property links than bytes", fn_kFile({"NiScreenPolygon"}, {0}, [](SceneBytes &_rk) { _rk.U16(0).U8(0).U8(0).U32(0x10000000); })},
        {"more node properties than bytes", fn_kFile({"NiNode"}, {0}, [](SceneBytes &_rk) {
             // The node is written by hand up to its property count: flags, then 13 floats for
             // translation, rotation and scale. At four bytes a link, 0x40000000 links take 2^32
             // bytes, which becomes 0 in 32-bit arithmetic, so a size check must not multiply in
             // 32 bits.
             _rk.Named("n", {}).U16(0).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1}).U32(0x40000000);
         })},
        {"a texture effect's texture that is a node", fn_kFile({"NiTextureEffect", "NiNode"}, {0, 1}, [](SceneBytes &_rk) {
             // The last number on this line is the texture link, and object 1 is a node.
             _rk.Named("t", {}).AV(0).EffectPart().Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}).U32(0).U32(3).U32(0).U32(0).U32(1);
             _rk.U8(0).Floats({1, 0, 0, 0}).U16(0).U16(0);
             fn_vNode(_rk, {});
         })},
    };
    for (const Case &rk : akCases)
    {
        // Each case gets a new stream, so the error and the root count belong to that file alone.
        NiStream kStream;
        EXPECT_FALSE(LoadBytes(kStream, rk.m_kBytes)) << rk.m_pcWhat;
        EXPECT_EQ(kStream.GetLastError(), ui32x(NiStream::DAMAGED_FILE)) << rk.m_pcWhat;
        // A failed load must leave no roots behind, not even the objects that were read before the
        // damage was found.
        EXPECT_EQ(kStream.GetRootObjectCount(), 0u) << rk.m_pcWhat;
    }
}
