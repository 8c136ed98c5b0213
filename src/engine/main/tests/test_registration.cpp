// The scene library's registration and static data: every registered name and the class it
// creates, the old names read as current classes, start-up and shutdown, the type records as
// a kind-of table, the pixel-format presets, the constants and the log channel table.
#include "TestGeometry.h"
#include "engine/main/NiBSPNode.h"
#include "engine/main/NiBltSource.h"
#include "engine/main/NiCursor.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiPalette.h"
#include "engine/main/NiParticles.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiRenderedTexture.h"
#include "engine/main/NiScreenGeometry.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiScreenSpaceCamera.h"
#include "engine/main/NiScreenTexture.h"
#include "engine/main/NiSourceCubeMap.h"
#include "engine/main/NiSwitchNode.h"
#include "engine/main/NiTexturingProperty.h"
#include "engine/main/NiTriStrips.h"
#include "engine/system/EngineLog.h"
#include <cfloat>
#include <cmath>

namespace
{
// One row of the table that the name tests walk. Type records are compared by address, so a name
// that creates a base or a derived class of the expected one fails just as an unrelated class
// would.
struct NameAndClass
{
    // Serves three ends: the argument of CreateByClassName, the class name that fn_kOneBlock
    // writes into a file, and the trace text of a failure.
    const char *m_pcName;
    // Differs from the name's own spelling where an old name is read as a current class:
    // "NiClusterAccumulator" expects NiAlphaAccumulator and "NiCollisionSwitch" expects NiNode.
    const NiRTTI *m_pkCreated;
};

// The names the scene library registers, in registration order, with the class each creates.
// NiDefaultAVObjectPalette joins with its class.
const NameAndClass s_akNames[] = {
    {"NiAlphaAccumulator", NiGetRTTI(NiAlphaAccumulator)},
    {"NiAlphaProperty", NiGetRTTI(NiAlphaProperty)},
    {"NiAmbientLight", NiGetRTTI(NiAmbientLight)},
    {"NiAutoNormalParticles", NiGetRTTI(NiParticles)},
    {"NiAutoNormalParticlesData", NiGetRTTI(NiParticlesData)},
    {"NiBillboardNode", NiGetRTTI(NiBillboardNode)},
    {"NiBinaryExtraData", NiGetRTTI(NiBinaryExtraData)},
    {"NiBltSource", NiGetRTTI(NiBltSource)},
    {"NiBooleanExtraData", NiGetRTTI(NiBooleanExtraData)},
    {"NiBSPNode", NiGetRTTI(NiBSPNode)},
    {"NiCamera", NiGetRTTI(NiCamera)},
    {"NiScreenSpaceCamera", NiGetRTTI(NiScreenSpaceCamera)},
    {"NiClusterAccumulator", NiGetRTTI(NiAlphaAccumulator)},
    {"NiCollisionSwitch", NiGetRTTI(NiNode)},
    {"NiColorExtraData", NiGetRTTI(NiColorExtraData)},
    {"NiDirectionalLight", NiGetRTTI(NiDirectionalLight)},
    {"NiDitherProperty", NiGetRTTI(NiDitherProperty)},
    {"NiExtraData", NiGetRTTI(NiExtraData)},
    {"NiFloatExtraData", NiGetRTTI(NiFloatExtraData)},
    {"NiFloatsExtraData", NiGetRTTI(NiFloatsExtraData)},
    {"NiFogProperty", NiGetRTTI(NiFogProperty)},
    {"NiIntegerExtraData", NiGetRTTI(NiIntegerExtraData)},
    {"NiIntegersExtraData", NiGetRTTI(NiIntegersExtraData)},
    {"NiLODNode", NiGetRTTI(NiLODNode)},
    {"NiLines", NiGetRTTI(NiLines)},
    {"NiLinesData", NiGetRTTI(NiLinesData)},
    {"NiMaterialProperty", NiGetRTTI(NiMaterialProperty)},
    {"NiNode", NiGetRTTI(NiNode)},
    {"NiPalette", NiGetRTTI(NiPalette)},
    {"NiParticleMeshes", NiGetRTTI(NiParticleMeshes)},
    {"NiParticleMeshesData", NiGetRTTI(NiParticleMeshesData)},
    {"NiParticles", NiGetRTTI(NiParticles)},
    {"NiParticlesData", NiGetRTTI(NiParticlesData)},
    {"NiPixelData", NiGetRTTI(NiPixelData)},
    {"NiPointLight", NiGetRTTI(NiPointLight)},
    {"NiRangeLODData", NiGetRTTI(NiRangeLODData)},
    {"NiRendererSpecificProperty", NiGetRTTI(NiRendererSpecificProperty)},
    {"NiRotatingParticles", NiGetRTTI(NiParticles)},
    {"NiRotatingParticlesData", NiGetRTTI(NiParticlesData)},
    {"NiScreenLODData", NiGetRTTI(NiScreenLODData)},
    {"NiScreenGeometry", NiGetRTTI(NiScreenGeometry)},
    {"NiScreenGeometryData", NiGetRTTI(NiScreenGeometryData)},
    {"NiScreenPolygon", NiGetRTTI(NiScreenPolygon)},
    {"NiScreenTexture", NiGetRTTI(NiScreenTexture)},
    {"NiShadeProperty", NiGetRTTI(NiShadeProperty)},
    {"NiSkinData", NiGetRTTI(NiSkinData)},
    {"NiSkinInstance", NiGetRTTI(NiSkinInstance)},
    {"NiSkinPartition", NiGetRTTI(NiSkinPartition)},
    {"NiSortAdjustNode", NiGetRTTI(NiSortAdjustNode)},
    {"NiSourceTexture", NiGetRTTI(NiSourceTexture)},
    {"NiSourceCubeMap", NiGetRTTI(NiSourceCubeMap)},
    {"NiSpecularProperty", NiGetRTTI(NiSpecularProperty)},
    {"NiSpotLight", NiGetRTTI(NiSpotLight)},
    {"NiStencilProperty", NiGetRTTI(NiStencilProperty)},
    {"NiStringExtraData", NiGetRTTI(NiStringExtraData)},
    {"NiStringsExtraData", NiGetRTTI(NiStringsExtraData)},
    {"NiSwitchNode", NiGetRTTI(NiSwitchNode)},
    {"NiSwitchStringExtraData", NiGetRTTI(NiSwitchStringExtraData)},
    {"NiTextureEffect", NiGetRTTI(NiTextureEffect)},
    {"NiTexturingProperty", NiGetRTTI(NiTexturingProperty)},
    {"NiTriShape", NiGetRTTI(NiTriShape)},
    {"NiTriShapeData", NiGetRTTI(NiTriShapeData)},
    {"NiTriShapeDynamicData", NiGetRTTI(NiTriShapeDynamicData)},
    {"NiTriStrips", NiGetRTTI(NiTriStrips)},
    {"NiTriStripsData", NiGetRTTI(NiTriStripsData)},
    {"NiVectorExtraData", NiGetRTTI(NiVectorExtraData)},
    {"NiVertexColorProperty", NiGetRTTI(NiVertexColorProperty)},
    {"NiVertWeightsExtraData", NiGetRTTI(NiVertWeightsExtraData)},
    {"NiWireframeProperty", NiGetRTTI(NiWireframeProperty)},
    {"NiZBufferProperty", NiGetRTTI(NiZBufferProperty)},
};

// A file of one object of the class: its first field (a string for the named classes) is
// never reached when the class cannot be created.
std::string fn_kOneBlock(const char *_pcClass)
{
    // The calls below append to one byte string, so they must come in file order: header, class
    // table, object, roots. The object count given to Header, the index list given to Tables and
    // the number of objects written have to agree, here one of each.
    SceneBytes kBytes(NifVersion(10, 2, 0, 0));
    kBytes.Header(1).Tables({_pcClass}, {0}).Object(_pcClass);
    // These are a node's fields, whichever class was asked for. The result therefore suits a load
    // that must fail at the class name; a load that should succeed needs the fields of its own
    // class.
    kBytes.Named("x", {}).AV(0).NodeLinks({});
    kBytes.Roots({0});
    return kBytes.Bytes();
}

// Follows the base links upwards, starting at the record itself, so a class counts as a kind of
// itself. NiLODNode reaches NiObject through NiSwitchNode, NiNode, NiAVObject and NiObjectNET. A
// null record skips the loop and gives false, and the walk relies on each chain ending in null.
bool fn_bKindOf(const NiRTTI *_pkRecord, const NiRTTI *_pkBase)
{
    for (const NiRTTI *pk = _pkRecord; pk; pk = pk->GetBaseRTTI())
    {
        // Comparing addresses is enough because a class is known by its one record; names are not
        // looked at.
        if (pk == _pkBase)
            return true;
    }
    return false;
}
} // namespace

// Sends each row through the by-name factory, then looks closer at two names whose rows expect the
// same class.
TEST_F(SceneTest, EveryRegisteredNameCreatesItsClass)
{
    // Pins the length of the table itself, so a row dropped or added by accident is noticed; the
    // loop would simply check fewer or more names.
    EXPECT_EQ(std::size(s_akNames), 70u);
    for (const NameAndClass &rk : s_akNames)
    {
        // The checks below do not mention the row, so the trace is what tells which name failed.
        SCOPED_TRACE(rk.m_pcName);
        NiObjectPtr spObject = NiStream::CreateByClassName(rk.m_pcName);
        // Must be an assertion that stops the test, since the next line follows the pointer. The
        // first name that creates nothing hides the results of the rows after it.
        ASSERT_TRUE(spObject);
        // Asks for the exact class of the object, which is stricter than a kind-of test.
        EXPECT_EQ(spObject->GetRTTI(), rk.m_pkCreated);
    }
    // Rotating-particle data carries rotations in every version; the auto-normal kind does not.
    NiParticlesDataPtr spRotating = NiDynamicCast<NiParticlesData>(NiStream::CreateByClassName("NiRotatingParticlesData"));
    // To the table both names are plain NiParticlesData. HasRotationsClass is what shows that the
    // name used for creation left its mark on the object.
    NiParticlesDataPtr spPlain = NiDynamicCast<NiParticlesData>(NiStream::CreateByClassName("NiAutoNormalParticlesData"));
    // Covers both a name that creates nothing and a cast to the wrong class, as either leaves a
    // null pointer.
    ASSERT_TRUE(spRotating && spPlain);
    EXPECT_TRUE(spRotating->HasRotationsClass());
    EXPECT_FALSE(spPlain->HasRotationsClass());
}

// Takes an old class name through a whole load and save: the block must become a real NiNode with
// its name, position and child intact, and the saved file must carry the current name.
TEST_F(SceneTest, ACollisionSwitchBlockLoadsAsANodeAndSavesAsOne)
{
    SceneBytes kBytes(NifVersion(10, 2, 0, 0));
    // Two objects and two class names; the index list {0, 1} gives the first object the first name
    // and the second object the second.
    kBytes.Header(2).Tables({"NiCollisionSwitch", "TestLeaf"}, {0, 1}).Object("NiCollisionSwitch");
    // The link {1} points forward to the leaf, which is written after this node, so the child can
    // be attached only once both blocks have been read.
    kBytes.Named("switch", {}).AV(0x0008, {}, NiPoint3(1, 2, 3)).NodeLinks({1});
    kBytes.Object("TestLeaf").Named("leaf", {}).AV(0);
    kBytes.Roots({0});
    NiNodePtr spNode = LoadRoot<NiNode>(kBytes.Bytes());
    ASSERT_TRUE(spNode);
    // The exact record is compared, since a class derived from NiNode would also pass the typed
    // load.
    EXPECT_EQ(spNode->GetRTTI(), NiGetRTTI(NiNode));
    EXPECT_STREQ(spNode->GetName(), "switch");
    EXPECT_EQ(spNode->GetTranslate(), NiPoint3(1, 2, 3));
    // One child shows that the forward link was resolved to the leaf.
    EXPECT_EQ(spNode->GetChildCount(), 1u);
    std::string kSaved = SaveBytes({spNode});
    // Searches the raw bytes of the saved file, where class names stand as plain text. The
    // object's own name "switch" cannot give a false hit, because the whole class name is looked
    // for.
    EXPECT_EQ(kSaved.find("NiCollisionSwitch"), std::string::npos);
    EXPECT_NE(kSaved.find("NiNode"), std::string::npos);
}

// Runs through the library's life in a fixed order: a repeated start-up, a shutdown, checks on the
// stopped library, one measured start and stop, and a last start-up. The steps share global state,
// so moving one changes what the later ones see.
TEST_F(SceneTest, StartUpOnceAndShutdownUnregistersEveryName)
{
    // A second start-up changes nothing.
    NiProperty *pkDefault = NiGetDefaultProperty(NiProperty::ALPHA);
    // Without this check a null default before and after the second start-up would compare equal
    // and prove nothing.
    ASSERT_TRUE(pkDefault);
    // The single NiShutdown below still stops the library after this second call, so start-ups are
    // not counted and need no matching number of shutdowns.
    NiInit();
    EXPECT_EQ(NiGetDefaultProperty(NiProperty::ALPHA), pkDefault);

    NiShutdown();
    // Taken with the library stopped, so the later comparison is against whatever objects remain
    // at that point and does not assume zero.
    ui32x uiBefore = NiRefObject::GetTotalObjectCount();
    for (const NameAndClass &rk : s_akNames)
    {
        SCOPED_TRACE(rk.m_pcName);
        EXPECT_EQ(NiStream::CreateByClassName(rk.m_pcName), nullptr);
        // A fresh stream for each name, so the error read below can come from this load alone.
        NiStream kStream;
        // Tries the file route as well as the direct call above: both have to refuse a name once
        // its loader is gone.
        EXPECT_FALSE(LoadBytes(kStream, fn_kOneBlock(rk.m_pcName)));
        EXPECT_EQ(kStream.GetLastError(), 5u);
    }
    // Goes through the whole range of property types, so a default kept alive in one slot is
    // found.
    for (i32x i = 0; i < NiProperty::MAX_TYPES; i++)
        EXPECT_EQ(NiGetDefaultProperty(i), nullptr);
    // A whole start-up and shutdown leaves no engine object behind.
    NiInit();
    // Shows that start-up really moves the counter; otherwise the equality after the shutdown
    // would hold even if nothing were counted.
    EXPECT_GT(NiRefObject::GetTotalObjectCount(), uiBefore);
    NiShutdown();
    EXPECT_EQ(NiRefObject::GetTotalObjectCount(), uiBefore);
    // Leaves the library started, as the test found it. The two test classes are not part of the
    // library, so start-up does not register them and their loaders are put back by hand.
    NiInit();
    NiStream::RegisterLoader("TestNamed", &TestNamed::CreateObject);
    NiStream::RegisterLoader("TestLeaf", &TestLeaf::CreateObject);
}

// Needs no fixture, because the records are static data that can be read without starting the
// library.
TEST(StaticData, TypeRecordsFormTheClassTree)
{
    // Pairs a type record with the record its base link must point at. Checking one link per row
    // is enough to fix the whole tree, since longer chains are made of these links.
    struct Record
    {
        const NiRTTI *m_pkRecord;
        // Null marks a root. NiObject, NiShader and NiCursor are the rows without a base.
        const NiRTTI *m_pkBase;
    } akRecords[] = {
        {NiGetRTTI(NiObject), nullptr},
        {NiGetRTTI(NiObjectNET), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiAVObject), NiGetRTTI(NiObjectNET)},
        {NiGetRTTI(NiNode), NiGetRTTI(NiAVObject)},
        {NiGetRTTI(NiCamera), NiGetRTTI(NiAVObject)},
        {NiGetRTTI(NiScreenSpaceCamera), NiGetRTTI(NiCamera)},
        {NiGetRTTI(NiRenderer), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiShader), nullptr},
        {NiGetRTTI(NiAccumulator), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiBackToFrontAccumulator), NiGetRTTI(NiAccumulator)},
        {NiGetRTTI(NiAlphaAccumulator), NiGetRTTI(NiBackToFrontAccumulator)},
        {NiGetRTTI(NiProperty), NiGetRTTI(NiObjectNET)},
        {NiGetRTTI(NiTexturingProperty), NiGetRTTI(NiProperty)},
        {NiGetRTTI(NiVertexColorProperty), NiGetRTTI(NiProperty)},
        {NiGetRTTI(NiAlphaProperty), NiGetRTTI(NiProperty)},
        {NiGetRTTI(NiZBufferProperty), NiGetRTTI(NiProperty)},
        {NiGetRTTI(NiWireframeProperty), NiGetRTTI(NiProperty)},
        {NiGetRTTI(NiMaterialProperty), NiGetRTTI(NiProperty)},
        {NiGetRTTI(NiStencilProperty), NiGetRTTI(NiProperty)},
        {NiGetRTTI(NiFogProperty), NiGetRTTI(NiProperty)},
        {NiGetRTTI(NiDitherProperty), NiGetRTTI(NiProperty)},
        {NiGetRTTI(NiRendererSpecificProperty), NiGetRTTI(NiProperty)},
        {NiGetRTTI(NiShadeProperty), NiGetRTTI(NiProperty)},
        {NiGetRTTI(NiSpecularProperty), NiGetRTTI(NiProperty)},
        {NiGetRTTI(NiExtraData), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiFloatExtraData), NiGetRTTI(NiExtraData)},
        {NiGetRTTI(NiIntegerExtraData), NiGetRTTI(NiExtraData)},
        {NiGetRTTI(NiStringExtraData), NiGetRTTI(NiExtraData)},
        {NiGetRTTI(NiFloatsExtraData), NiGetRTTI(NiExtraData)},
        {NiGetRTTI(NiColorExtraData), NiGetRTTI(NiExtraData)},
        {NiGetRTTI(NiVertWeightsExtraData), NiGetRTTI(NiExtraData)},
        {NiGetRTTI(NiBinaryExtraData), NiGetRTTI(NiExtraData)},
        {NiGetRTTI(NiVectorExtraData), NiGetRTTI(NiExtraData)},
        {NiGetRTTI(NiStringsExtraData), NiGetRTTI(NiExtraData)},
        {NiGetRTTI(NiIntegersExtraData), NiGetRTTI(NiExtraData)},
        {NiGetRTTI(NiBooleanExtraData), NiGetRTTI(NiExtraData)},
        {NiGetRTTI(NiTexture), NiGetRTTI(NiObjectNET)},
        {NiGetRTTI(NiSourceTexture), NiGetRTTI(NiTexture)},
        {NiGetRTTI(NiSourceCubeMap), NiGetRTTI(NiSourceTexture)},
        {NiGetRTTI(NiRenderedTexture), NiGetRTTI(NiTexture)},
        {NiGetRTTI(NiPixelData), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiPalette), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiGeometryData), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiTriBasedGeomData), NiGetRTTI(NiGeometryData)},
        {NiGetRTTI(NiTriShapeData), NiGetRTTI(NiTriBasedGeomData)},
        {NiGetRTTI(NiTriShapeDynamicData), NiGetRTTI(NiTriShapeData)},
        {NiGetRTTI(NiScreenGeometryData), NiGetRTTI(NiTriShapeData)},
        {NiGetRTTI(NiTriStripsData), NiGetRTTI(NiTriBasedGeomData)},
        {NiGetRTTI(NiLinesData), NiGetRTTI(NiGeometryData)},
        {NiGetRTTI(NiParticlesData), NiGetRTTI(NiGeometryData)},
        {NiGetRTTI(NiParticleMeshesData), NiGetRTTI(NiParticlesData)},
        {NiGetRTTI(NiGeometry), NiGetRTTI(NiAVObject)},
        {NiGetRTTI(NiTriBasedGeom), NiGetRTTI(NiGeometry)},
        {NiGetRTTI(NiTriShape), NiGetRTTI(NiTriBasedGeom)},
        {NiGetRTTI(NiScreenGeometry), NiGetRTTI(NiTriShape)},
        {NiGetRTTI(NiTriStrips), NiGetRTTI(NiTriBasedGeom)},
        {NiGetRTTI(NiLines), NiGetRTTI(NiGeometry)},
        {NiGetRTTI(NiParticles), NiGetRTTI(NiGeometry)},
        {NiGetRTTI(NiParticleMeshes), NiGetRTTI(NiParticles)},
        {NiGetRTTI(NiDynamicEffect), NiGetRTTI(NiAVObject)},
        {NiGetRTTI(NiTextureEffect), NiGetRTTI(NiDynamicEffect)},
        {NiGetRTTI(NiLight), NiGetRTTI(NiDynamicEffect)},
        {NiGetRTTI(NiDirectionalLight), NiGetRTTI(NiLight)},
        {NiGetRTTI(NiPointLight), NiGetRTTI(NiLight)},
        {NiGetRTTI(NiAmbientLight), NiGetRTTI(NiLight)},
        {NiGetRTTI(NiSpotLight), NiGetRTTI(NiPointLight)},
        {NiGetRTTI(NiTimeController), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiBillboardNode), NiGetRTTI(NiNode)},
        {NiGetRTTI(NiSwitchNode), NiGetRTTI(NiNode)},
        {NiGetRTTI(NiSortAdjustNode), NiGetRTTI(NiNode)},
        {NiGetRTTI(NiBSPNode), NiGetRTTI(NiNode)},
        {NiGetRTTI(NiLODNode), NiGetRTTI(NiSwitchNode)},
        {NiGetRTTI(NiLODData), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiScreenLODData), NiGetRTTI(NiLODData)},
        {NiGetRTTI(NiRangeLODData), NiGetRTTI(NiLODData)},
        {NiGetRTTI(NiSkinInstance), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiSkinData), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiSkinPartition), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiCollisionObject), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiScreenPolygon), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiScreenTexture), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiBltSource), NiGetRTTI(NiObject)},
        {NiGetRTTI(NiCursor), nullptr},
    };
    for (const Record &rk : akRecords)
    {
        // The record's own name is added to the message, as no trace names the row here.
        EXPECT_EQ(rk.m_pkRecord->GetBaseRTTI(), rk.m_pkBase) << rk.m_pkRecord->GetName();
        // Every record but the roots without a base is a kind of NiObject.
        EXPECT_EQ(fn_bKindOf(rk.m_pkRecord, NiGetRTTI(NiObject)), rk.m_pkBase != nullptr || rk.m_pkRecord == NiGetRTTI(NiObject));
    }
    // The switch-string data shares the strings data's code, so it sits one level lower.
    EXPECT_TRUE(fn_bKindOf(NiGetRTTI(NiSwitchStringExtraData), NiGetRTTI(NiExtraData)));
    // Spot checks of the stored name, on a root without a base and on a class five links below
    // NiObject.
    EXPECT_STREQ(NiGetRTTI(NiCursor)->GetName(), "NiCursor");
    EXPECT_STREQ(NiGetRTTI(NiLODNode)->GetName(), "NiLODNode");
}

// Checks each preset against its written-out masks and against a layout built afresh from those
// masks, so a slip in the static data and a slip in the building code both show.
TEST(StaticData, PixelFormatPresets)
{
    struct Preset
    {
        const char *m_pcWhat;
        // A reference, so the test reads the static preset itself and not a copy of it.
        const NiPixelLayout &m_rkLayout;
        ui32x m_uiBits;
        // In the order red, green, blue, alpha; for the bump layout the first two are du and dv. A
        // zero mask means the layout lacks that channel.
        ui32x m_auiMasks[4];
        // Picks the builder used for comparison and the format expected below.
        bool m_bBump;
    } akPresets[] = {
        {"RGB 8-8-8", NiPixelLayout::RGB24, 24, {0xFF, 0xFF00, 0xFF0000, 0}, false},
        {"RGBA 8-8-8-8", NiPixelLayout::RGBA32, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, false},
        {"bump du/dv", NiPixelLayout::BUMP16, 16, {0xFF, 0xFF00, 0, 0}, true},
        {"RGBA 5-5-5-1, red low", NiPixelLayout::RGBA5551, 16, {0x1F, 0x3E0, 0x7C00, 0x8000}, false},
        {"RGBA 5-5-5-1, blue low", NiPixelLayout::BGRA5551, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}, false},
    };
    for (const Preset &rk : akPresets)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        const NiPixelLayout &rkL = rk.m_rkLayout;
        EXPECT_EQ(rkL.GetBitsPerPixel(), rk.m_uiBits);
        for (ui32x ui = 0; ui < 4; ui++)
            EXPECT_EQ(rkL.GetMask(ui), rk.m_auiMasks[ui]) << ui;
        // The bump builder takes two direction masks and is given zero for its third; the other
        // builder takes the four colour masks as they stand.
        NiPixelLayout kBuilt = rk.m_bBump ? NiPixelLayout::CreateFromBumpMasks(rk.m_uiBits, rk.m_auiMasks[0], rk.m_auiMasks[1], 0)
                                          : NiPixelLayout::CreateFromRGBAMasks(rk.m_uiBits, rk.m_auiMasks[0], rk.m_auiMasks[1],
                                                                              rk.m_auiMasks[2], rk.m_auiMasks[3]);
        // Without bump the format depends on the alpha mask: RGB24 has none and expects 0, RGBA32
        // has 0xFF000000 and expects 1. The cast gives both arms of the choice the same type.
        EXPECT_EQ(rkL.GetFormat(), rk.m_bBump ? ui32x(NiPixelLayout::FORMAT_BUMP) : (rk.m_auiMasks[3] ? 1u : 0u));
        EXPECT_EQ(rkL.GetPacked1(), kBuilt.GetPacked1());
        EXPECT_EQ(rkL.GetPacked2(), kBuilt.GetPacked2());
    }
    // The packed words hold each channel's width and lowest bit.
    EXPECT_EQ(NiPixelLayout::BGRA5551.GetBits(NiPixelLayout::CHANNEL_RED), 5u);
    // Red is 0x7C00 here, which is bits 10 to 14: five bits wide with the lowest at 10.
    EXPECT_EQ(NiPixelLayout::BGRA5551.GetShift(NiPixelLayout::CHANNEL_RED), 10u);
    // 0xFF000000 begins at bit 24.
    EXPECT_EQ(NiPixelLayout::RGBA32.GetShift(NiPixelLayout::CHANNEL_ALPHA), 24u);
    // 0x8000 is a single bit.
    EXPECT_EQ(NiPixelLayout::RGBA5551.GetBits(NiPixelLayout::CHANNEL_ALPHA), 1u);
}

// Compares floats with plain equality on purpose: a constant that is off in its last bit counts as
// wrong here.
TEST(StaticData, ConstantsAreBitExact)
{
    // Worked out in double and rounded once at the end, so no rounding of intermediate floats
    // creeps in.
    EXPECT_EQ(NI_PI, f32x(4.0 * std::atan2(1.0, 1.0)));
    EXPECT_EQ(NI_TWO_PI, 6.2831855f);
    EXPECT_EQ(NI_HALF_PI, 1.5707964f);
    EXPECT_EQ(NI_DEGREES_TO_RADIANS, 0.017453292f);
    // The reciprocal is taken of the already rounded float, so the two conversion factors belong
    // together bit for bit.
    EXPECT_EQ(NI_RADIANS_TO_DEGREES, 1.0f / 0.017453292f);
    // Narrowed to float before use, since the results below depend on the rounded value.
    const f32x fCentre = f32x(0.959066);
    // K0 and K1 are the value and the slope of 1/sqrt(x) at this centre, both scaled by 1.000311,
    // so together they describe a straight line that follows 1/sqrt(x) close to it.
    EXPECT_EQ(NiQuaternion::GetSlerpK0(), 1.000311f / std::sqrt(fCentre));
    EXPECT_EQ(NiQuaternion::GetSlerpK1(), 1.000311f * (-0.5f / (std::sqrt(fCentre) * fCentre)));
    // Plain numbers as a second opinion on the formulas: sqrt(0.959066) is about 0.97932, and
    // 1.000311 divided by that gives 1.02143.
    EXPECT_NEAR(NiQuaternion::GetSlerpK0(), 1.0214351f, 1e-6f);
    EXPECT_NEAR(NiQuaternion::GetSlerpK1(), -0.5325156f, 1e-6f);
    // The square of this range still fits a float. The next float above it is 2 to the power 64,
    // whose square would overflow.
    EXPECT_EQ(NiGetUnlimitedLightRange(), f32x(std::sqrt(double(FLT_MAX))));
    EXPECT_EQ(NiGetUnlimitedLightRange(), 1.8446743e19f);
}

// A channel with no log bound to it reads as -1. The loop covers channels 0 to 31 and prints the
// index of one that fails.
TEST_F(SceneTest, EngineLogChannelsStartUnbound)
{
    for (i32x i = 0; i < EngineLog::MAX_CHANNELS; i++)
        EXPECT_EQ(EngineLog::GetChannelLog(i), -1) << i;
    EXPECT_EQ(EngineLog::MAX_CHANNELS, 32);
}
