// One generated scene holding an object of every class the scene library registers, each
// with values of its own: it saves, loads back equal and saves again to the same bytes.
#include "TestGeometry.h"
#include "TestTextures.h"
#include "engine/main/NiBSPNode.h"
#include "engine/main/NiBltSource.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiPalette.h"
#include "engine/main/NiParticles.h"
#include "engine/main/NiScreenGeometry.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiScreenSpaceCamera.h"
#include "engine/main/NiScreenTexture.h"
#include "engine/main/NiSourceCubeMap.h"
#include "engine/main/NiSwitchNode.h"
#include "engine/main/NiTexturingProperty.h"
#include "engine/main/NiTriStrips.h"
#include <set>
#include <string>

namespace
{
// Names an object and hands back the same pointer with its full type, so that an object can be
// created, named and attached in one expression.
template <class T>
T *fn_pkNamed(T *_pkObject, const char *_pcName)
{
    _pkObject->SetName(_pcName);
    return _pkObject;
}

// Builds data for two particles, plain or with meshes. The result has the base type in both cases,
// so a caller that passes true has to cast it back to reach the container node.
NiParticlesData *fn_pkParticleData(bool _bMeshes)
{
    NiPoint3 *pkVertex = NewArray<NiPoint3>({{1, 2, 3}, {4, 5, 6}});
    NiQuaternion *pkRotations = NewArray<NiQuaternion>({NiQuaternion(1, 0, 0, 0), NiQuaternion(0, 1, 0, 0)});
    // The two branches have different pointer types; the derived one converts to NiParticlesData,
    // which gives the expression its type.
    NiParticlesData *pkData = _bMeshes ? new NiParticleMeshesData(2, pkVertex, nullptr, nullptr, pkRotations)
                                       : new NiParticlesData(2, pkVertex, nullptr, nullptr, pkRotations);
    // Radius and size are changed on different particles, so the two arrays cannot be mistaken for
    // each other when the loaded data is compared.
    pkData->GetRadii()[1] = 3.0f;
    pkData->GetSizes()[0] = 0.5f;
    // One active particle out of two keeps the active count different from the full count, so
    // mixing them up would show.
    pkData->SetActiveVertexCount(1);
    return pkData;
}

// The scene, and the objects saved beside it as further top-level objects.
std::vector<NiObjectPtr> fn_kEveryClass(NiSourceTexture *_pkTexture)
{
    NiNodePtr spRoot = fn_pkNamed(new NiNode, "root");
    // The root node has to stay the first entry: the test casts entry 0 to NiNode and updates it.
    std::vector<NiObjectPtr> kRoots = {NiObjectPtr(spRoot)};

    // Properties, one per type, each on a node of its own.
    NiAlphaProperty *pkAlpha = new NiAlphaProperty;
    pkAlpha->SetAlphaBlending(true);
    NiZBufferProperty *pkZ = new NiZBufferProperty;
    pkZ->SetZBufferWrite(false);
    NiVertexColorProperty *pkVertexColor = new NiVertexColorProperty;
    pkVertexColor->SetFlags(5);
    NiWireframeProperty *pkWire = new NiWireframeProperty;
    pkWire->SetWireframe(true);
    NiMaterialProperty *pkMaterial = new NiMaterialProperty;
    pkMaterial->SetAlpha(0.5f);
    NiStencilProperty *pkStencil = new NiStencilProperty;
    pkStencil->SetStencilOn(true);
    NiFogProperty *pkFog = new NiFogProperty;
    pkFog->SetDepth(0.25f);
    NiDitherProperty *pkDither = new NiDitherProperty;
    pkDither->SetDithering(true);
    NiShadeProperty *pkShade = new NiShadeProperty;
    pkShade->SetSmooth(false);
    NiSpecularProperty *pkSpecular = new NiSpecularProperty;
    pkSpecular->SetSpecular(true);
    NiTexturingProperty *pkTexturing = new NiTexturingProperty;
    // The texture used here also goes into the screen texture further down. Two links in the file
    // therefore lead to one object.
    pkTexturing->SetBaseMap(new NiTexturingProperty::Map(_pkTexture, 0));
    // The array gives all properties one base type, so a single loop can name and attach them. A
    // new property type is added here.
    NiProperty *apkProperties[] = {pkAlpha, pkZ, pkVertexColor, pkWire, pkMaterial, pkStencil, pkFog, pkDither, pkShade, pkSpecular,
                                   pkTexturing, new NiRendererSpecificProperty};
    for (NiProperty *pk : apkProperties)
    {
        NiNode *pkHolder = new NiNode;
        // The holder and its property both take their names from the class, so the two are easy to
        // find in a dump of the file.
        pkHolder->SetName((std::string("holder ") + pk->GetRTTI()->GetName()).c_str());
        pk->SetName(pk->GetRTTI()->GetName());
        pkHolder->AttachProperty(pk);
        spRoot->AttachChild(pkHolder);
    }

    // Extra data of every class on the root.
    spRoot->AddExtraData(fn_pkNamed(new NiExtraData, "base"));
    spRoot->AddExtraData(fn_pkNamed(new NiBinaryExtraData(2, new char[2]{'\x01', '\x7f'}), "binary"));
    spRoot->AddExtraData(fn_pkNamed(new NiBooleanExtraData(true), "boolean"));
    NiColorExtraData *pkColor = new NiColorExtraData;
    pkColor->SetValue(0.25f, 0.5f, 0.75f, 1.0f);
    spRoot->AddExtraData(fn_pkNamed(pkColor, "colour"));
    spRoot->AddExtraData(fn_pkNamed(new NiFloatExtraData(2.5f), "float"));
    const f32x afFloats[] = {1, 2};
    spRoot->AddExtraData(fn_pkNamed(new NiFloatsExtraData(2, afFloats), "floats"));
    spRoot->AddExtraData(fn_pkNamed(new NiIntegerExtraData(-3), "integer"));
    const i32x aiIntegers[] = {4, -5};
    spRoot->AddExtraData(fn_pkNamed(new NiIntegersExtraData(2, aiIntegers), "integers"));
    spRoot->AddExtraData(fn_pkNamed(new NiStringExtraData("text"), "string"));
    const char *const apcStrings[] = {"a", "b"};
    spRoot->AddExtraData(fn_pkNamed(new NiStringsExtraData(2, apcStrings), "strings"));
    // Shares the string array with the entry above and selects index 1, which is "b".
    spRoot->AddExtraData(fn_pkNamed(new NiSwitchStringExtraData(2, apcStrings, 1), "switch"));
    NiVectorExtraData *pkVector = new NiVectorExtraData;
    pkVector->m_afVector[2] = 9.0f;
    spRoot->AddExtraData(fn_pkNamed(pkVector, "vector"));
    // Goes into the list of top-level objects instead of onto the root node, so the stream saves
    // it directly.
    kRoots.push_back(NiObjectPtr(new NiVertWeightsExtraData));

    // Nodes.
    NiBillboardNode *pkBillboard = fn_pkNamed(new NiBillboardNode, "billboard");
    pkBillboard->SetMode(NiBillboardNode::RIGID_FACE_CAMERA);
    spRoot->AttachChild(pkBillboard);
    NiBSPNode *pkBSP = fn_pkNamed(new NiBSPNode, "bsp");
    pkBSP->SetModelPlane(NiPlane(NiPoint3::UNIT_Y, 2.0f));
    spRoot->AttachChild(pkBSP);
    NiSortAdjustNode *pkSort = fn_pkNamed(new NiSortAdjustNode, "sort");
    pkSort->SetSortingMode(NiSortAdjustNode::SORTING_SUBSORT);
    // The accumulator gets into the file only through this node; nothing else in the scene refers
    // to one.
    pkSort->SetAccumulator(new NiAlphaAccumulator);
    spRoot->AttachChild(pkSort);
    NiSwitchNode *pkSwitch = fn_pkNamed(new NiSwitchNode, "switch");
    // Selects child 0 before there is one. The dynamic shape attached further down is the first
    // child and takes that place.
    pkSwitch->SetIndex(0);
    spRoot->AttachChild(pkSwitch);
    NiLODNode *pkRangeLOD = fn_pkNamed(new NiLODNode, "range lod");
    NiRangeLODData *pkRanges = new NiRangeLODData;
    // Parallel arrays, one entry per level: the first level spans 0 to 10 and the second 10 to 50.
    // Both need as many entries as the count given to SetRanges.
    const f32x afNear[] = {0, 10}, afFar[] = {10, 50};
    pkRanges->SetRanges(2, afNear, afFar);
    pkRangeLOD->SetLODData(pkRanges);
    spRoot->AttachChild(pkRangeLOD);
    NiLODNode *pkScreenLOD = fn_pkNamed(new NiLODNode, "screen lod");
    NiScreenLODData *pkProportions = new NiScreenLODData;
    const f32x afProportions[] = {0.5f};
    pkProportions->SetProportions(1, afProportions);
    pkScreenLOD->SetLODData(pkProportions);
    spRoot->AttachChild(pkScreenLOD);

    // Geometry of every kind with its data.
    NiTriShape *pkShape = fn_pkNamed(new NiTriShape(MakeQuadData()), "shape");
    // Placed in slot 1 explicitly. Slot 0 gets no child here, so the node's children are not
    // simply filled from the front.
    pkBSP->SetAt(1, pkShape);
    // Three vertices and one triangle of three indices. The closing 3 and 1 equal those two
    // counts, so the whole shape is in use.
    NiTriShapeDynamicData *pkDynamic = new NiTriShapeDynamicData(3, NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), nullptr, nullptr,
                                                                 nullptr, 0, 0, 1, NewArray<ui16x>({0, 1, 2}), 3, 1);
    pkSwitch->AttachChild(fn_pkNamed(new NiTriShape(pkDynamic), "dynamic"));
    // One strip of four indices gives 4 - 2 = 2 triangles, which is why the counts before the
    // arrays are 2 and 1. The strip's length and its index list must agree with them.
    NiTriStripsData *pkStripsData = new NiTriStripsData(4, NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}), nullptr, nullptr,
                                                        nullptr, 0, 0, 2, 1, NewArray<ui16x>({4}), NewArray<ui16x>({0, 1, 2, 3}));
    pkSort->AttachChild(fn_pkNamed(new NiTriStrips(pkStripsData), "strips"));
    pkRangeLOD->AttachChild(fn_pkNamed(new NiLines(2, NewArray<NiPoint3>({{0, 0, 0}, {0, 0, 1}}), nullptr, nullptr, 0, 0, nullptr), "lines"));
    pkScreenLOD->AttachChild(fn_pkNamed(new NiParticles(fn_pkParticleData(false)), "particles"));
    // The cast is valid because passing true makes the function create a NiParticleMeshesData.
    NiParticleMeshesData *pkMeshData = static_cast<NiParticleMeshesData *>(fn_pkParticleData(true));
    // The mesh hangs in the data's container node, so it is saved through the data and not as a
    // child of the particle object.
    pkMeshData->GetContainerNode()->SetAt(0, fn_pkNamed(new NiTriShape(MakeQuadData(NiPoint3(0, 0, 1))), "particle mesh"));
    spRoot->AttachChild(fn_pkNamed(new NiParticleMeshes(pkMeshData), "meshes"));
    NiScreenGeometryData *pkScreenData = new NiScreenGeometryData;
    pkScreenData->SetPixelAccurate(true);
    pkScreenData->Insert(1, 2, 30, 40, nullptr, nullptr, 0);
    // Runs after the insert so that the geometry built from the elements includes the rectangle
    // just added.
    pkScreenData->RebuildFromElements();
    NiScreenSpaceCamera *pkScreenCamera = fn_pkNamed(new NiScreenSpaceCamera, "screen camera");
    // The overlay hangs under the camera's own scene root and not under the main root. The stream
    // gets to it through the camera, which is attached below.
    pkScreenCamera->GetSceneRoot()->AttachChild(fn_pkNamed(new NiScreenGeometry(pkScreenData), "overlay"));
    spRoot->AttachChild(pkScreenCamera);
    SkinnedMesh kMesh = MakeSkinnedMesh(2, 2);
    NiSkinPartition *pkPartition = new NiSkinPartition;
    // The skin instance is the only holder of the partition, so without this line no
    // NiSkinPartition would be in the file.
    kMesh.m_spShape->GetSkinInstance()->SetSkinPartition(pkPartition);
    // kMesh is local to this function. Attaching its root lets the scene hold the mesh after the
    // function returns.
    spRoot->AttachChild(kMesh.m_spRoot);

    // Camera, lights, texture effect, overlays.
    NiCamera *pkCamera = fn_pkNamed(new NiCamera, "camera");
    pkCamera->SetViewVolume(NiFrustum(-1, 1, 1, -1, 1, 500));
    NiScreenPolygon *pkPolygon = new NiScreenPolygon;
    pkPolygon->AttachProperty(new NiMaterialProperty);
    // The polygon and the screen texture belong to the camera's own lists and not to its children,
    // so they test that the camera saves those lists too.
    pkCamera->AddScreenPolygon(pkPolygon);
    NiScreenTexture *pkScreenTexture = new NiScreenTexture(_pkTexture);
    pkScreenTexture->AppendRectangle(1, 2, 3, 4, 5, 6);
    pkCamera->AddScreenTexture(pkScreenTexture);
    spRoot->AttachChild(pkCamera);
    NiPointLight *pkPoint = fn_pkNamed(new NiPointLight, "point");
    NiSpotLight *pkSpot = fn_pkNamed(new NiSpotLight, "spot");
    NiDirectionalLight *pkDirectional = fn_pkNamed(new NiDirectionalLight, "directional");
    NiAmbientLight *pkAmbient = fn_pkNamed(new NiAmbientLight, "ambient");
    NiTextureEffect *pkEffect = fn_pkNamed(new NiTextureEffect, "effect");
    pkEffect->SetTextureType(NiTextureEffect::ENVIRONMENT_MAP);
    // Each effect is attached twice, as a child and as an effect of the root, so the file has to
    // keep both relations to the same object. The casts give the braced list one element type.
    for (NiDynamicEffect *pk : {static_cast<NiDynamicEffect *>(pkPoint), static_cast<NiDynamicEffect *>(pkSpot),
                                static_cast<NiDynamicEffect *>(pkDirectional), static_cast<NiDynamicEffect *>(pkAmbient),
                                static_cast<NiDynamicEffect *>(pkEffect)})
    {
        spRoot->AttachChild(pk);
        spRoot->AttachEffect(pk);
    }

    // Textures, pixel data, palette, blt source.
    const char *apcFaces[6] = {"px.dds", "nx.dds", "py.dds", "ny.dds", "pz.dds", "nz.dds"};
    NiSourceCubeMap *pkCube = NiSourceCubeMap::Create(apcFaces, nullptr);
    pkCube->SetName("cube");
    kRoots.push_back(NiObjectPtr(pkCube));
    const NiPalette::PaletteEntry akEntries[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    kRoots.push_back(NiObjectPtr(new NiPalette(true, 2, akEntries)));
    kRoots.push_back(NiObjectPtr(MakePixels(2, 2, 7)));
    // This pixel data is an object of its own, apart from the entry before it, and is saved
    // through the blt source.
    kRoots.push_back(NiObjectPtr(new NiBltSource(MakePixels(2, 1, 3))));
    return kRoots;
}
} // namespace

// Saves the generated scene, loads it, compares each top-level object with its original and saves
// the loaded ones again. It then looks for each expected class name in the bytes.
TEST_F(SceneTest, AnObjectOfEveryRegisteredClassRoundTrips)
{
    // Made before the first texture and held until the test ends, so the renderer exists during
    // creation, saving and loading.
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    NiSourceTexturePtr spTexture = NiSourceTexture::Create(MakePixels(4, 4, 1));
    spTexture->SetName("inline");
    std::vector<NiObjectPtr> kObjects = fn_kEveryClass(spTexture);
    // Brings the world data up to date before the first save, so the bytes hold values derived
    // from the transforms. The cast relies on the root being the first entry.
    static_cast<NiNode *>(kObjects[0].GetRaw())->Update(0.0f);
    // Plain pointers for SaveBytes. kObjects goes on holding the objects, so it has to outlive
    // this list.
    std::vector<NiObject *> kRaw;
    for (const NiObjectPtr &sp : kObjects)
        kRaw.push_back(sp);
    std::string kBytes = SaveBytes(kRaw);
    NifDumpSeed("every_scene_class.nif", kBytes);

    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kBytes)) << kStream.GetLastErrorMessage();
    // Stops the test on a mismatch, because the loop below uses the stream's count to index
    // kObjects.
    ASSERT_EQ(kStream.GetRootObjectCount(), kObjects.size());
    std::vector<NiObject *> kLoaded;
    for (ui32x ui = 0; ui < kStream.GetRootObjectCount(); ui++)
    {
        kLoaded.push_back(kStream.GetRootObjectAt(ui));
        // Objects are paired by position, so the order of the top-level objects must survive the
        // file. The message names the class of the top-level object, even if the difference lies
        // deeper in its tree.
        EXPECT_TRUE(kObjects[ui]->IsEqual(kLoaded.back())) << kObjects[ui]->GetRTTI()->GetName();
    }
    EXPECT_EQ(SaveBytes(kLoaded), kBytes);

    // Every class the scene library registers is in the file's class table (the old names
    // load as one of these).
    const char *apcClasses[] = {"NiAlphaAccumulator", "NiAlphaProperty", "NiAmbientLight", "NiBillboardNode", "NiBinaryExtraData",
                                "NiBltSource", "NiBooleanExtraData", "NiBSPNode", "NiCamera", "NiScreenSpaceCamera", "NiColorExtraData",
                                "NiDirectionalLight", "NiDitherProperty", "NiExtraData", "NiFloatExtraData", "NiFloatsExtraData",
                                "NiFogProperty", "NiIntegerExtraData", "NiIntegersExtraData", "NiLODNode", "NiLines", "NiLinesData",
                                "NiMaterialProperty", "NiNode", "NiPalette", "NiParticleMeshes", "NiParticleMeshesData", "NiParticles",
                                "NiParticlesData", "NiPixelData", "NiPointLight", "NiRangeLODData", "NiRendererSpecificProperty",
                                "NiScreenLODData", "NiScreenGeometry", "NiScreenGeometryData", "NiScreenPolygon", "NiScreenTexture",
                                "NiShadeProperty", "NiSkinData", "NiSkinInstance", "NiSkinPartition", "NiSortAdjustNode",
                                "NiSourceTexture", "NiSourceCubeMap", "NiSpecularProperty", "NiSpotLight", "NiStencilProperty",
                                "NiStringExtraData", "NiStringsExtraData", "NiSwitchNode", "NiSwitchStringExtraData", "NiTextureEffect",
                                "NiTexturingProperty", "NiTriShape", "NiTriShapeData", "NiTriShapeDynamicData", "NiTriStrips",
                                "NiTriStripsData", "NiVectorExtraData", "NiVertexColorProperty", "NiVertWeightsExtraData",
                                "NiWireframeProperty", "NiZBufferProperty"};
    // The names are written out by hand and not taken from the registry. A newly registered class
    // needs an object in fn_kEveryClass and its name in this list.
    for (const char *pcClass : apcClasses)
    {
        // Builds the name as the file stores it: a four-byte length, lowest byte first, then the
        // letters. NiNode becomes 6, 0, 0, 0 and its text. One byte is enough for the length, as
        // the names are all far shorter than 128 letters. The length also keeps NiLines, with 7,
        // from matching the start of NiLinesData, with 11.
        std::string kEntry = std::string(1, char(std::strlen(pcClass))) + std::string(3, '\0') + pcClass;
        EXPECT_NE(kBytes.find(kEntry), std::string::npos) << pcClass;
    }
}
