// Scenes built in code are written, read and written again: the bytes stay the same and
// the scene read equals the one built; prelit animations change on load as the scene's
// post-load steps say.
#include "MshTestTools.h"
#include "memory/Mem_Block.h"
#include <cstdio>
#include <cstdlib>

using namespace msh_test;

namespace
{
// A MATRIX module: one mesh moved by one matrix per frame.
void BuildMatrixModule(Msh_CModule *_poModule, const std::vector<ui32x> &_roFormats, i32x _iFrames, bool _bCompress)
{
    // The module is built as a mesh module first and turned into a matrix module afterwards.
    // Packing has to come before the switch, since Compress leaves matrix modules as they are.
    BuildFormatsModule(_poModule, _roFormats, 5, 1);
    if (_bCompress)
        _poModule->Compress(8, 8, 5);
    _poModule->m_eFrameType = Msh_EFrameType_MATRIX;
    // The matrix array made for the single built frame is released to the block of the same scene,
    // and the pointer cleared, before SetNumFrames sets up one matrix for each of the new frames.
    Msh_fn_vFree(_poModule->m_poScene->GetMemoryBlock(), _poModule->m_doFrameMatrices);
    _poModule->m_doFrameMatrices = nullptr;
    _poModule->SetNumFrames(_iFrames);
    for (i32x f = 0; f < _iFrames; ++f)
    {
        // Every frame gets different values, so a lost or swapped matrix shows up: frame 2 has 4
        // in element 13 and 3 in element 0.
        _poModule->GetFrameMatrix(f)->m_a16_fData[13] = 2.0f * f;
        _poModule->GetFrameMatrix(f)->m_a16_fData[0] = 1.0f + f;
    }
    // The frame pointers and the bounding box are refreshed last, once the frame count and the
    // matrices are final.
    _poModule->InitMeshFrames();
    _poModule->ComputeBoundingBox();
}

i32x AddLod(Msh_CAnimation *_poAnimation, i32x _iLevel, i32x _iFrames, f32x _fRate)
{
    i32x iLod = _poAnimation->AddLod(_iLevel);
    Msh_CAnimationLod *poLod = _poAnimation->GetLod(iLod);
    poLod->SetNumFrames(_iFrames);
    poLod->SetFrameRate(_fRate);
    // The upper X bound grows with the level, so two LODs read in the wrong order would not
    // compare equal.
    poLod->SetBoundingBox(-1.0f, -2.0f, -3.0f, 4.0f + _iLevel, 5.0f, 6.0f);
    return iLod;
}

// Every combination of the UV, colour and normal bits, so that each wedge size from 12 to 36 bytes
// is written and read.
const std::vector<ui32x> s_oAllFormats = {0, 1, 2, 3, 4, 5, 6, 7};

// Every record the loader reads: wedge formats, module kinds, LODs, attribute forms,
// materials of 0-3 stages, plain, relative and special textures, lights and meshes.
void BuildRichScene(Msh_Scene &_roScene, const char *_szDirectory)
{
    i32x t = _roScene.AddTexture("stone", 0);
    _roScene.GetTexture(t)->SetFile("stone.tga", 0);
    t = _roScene.AddTexture("water", 0);
    // Three file slots are made before slots 1 and 2 are filled. Slot 0 holds a plain name and the
    // others are relative to the directory, so both forms occur in one texture.
    _roScene.GetTexture(t)->AllocFiles(3);
    _roScene.GetTexture(t)->SetFile("w0.tga", 0);
    _roScene.GetTexture(t)->SetRelativeFile(_szDirectory, "w1.tga", 1);
    _roScene.GetTexture(t)->SetRelativeFile(_szDirectory, "sub/w2.tga", 2);
    t = _roScene.AddTexture("glow", 0);
    _roScene.GetTexture(t)->SetFile("glow.tga", 0);
    _roScene.GetTexture(t)->m_bSpecial = 1;
    // A texture without a name checks that a missing string survives the round trip.
    t = _roScene.AddTexture(nullptr, 0);
    _roScene.GetTexture(t)->SetFile("plain.tga", 0);

    for (i32x iStages = 0; iStages <= 3; ++iStages)
    {
        char a_cName[8];
        snprintf(a_cName, sizeof(a_cName), "m%d", iStages);
        Msh_Material *poMaterial = _roScene.GetMaterial(_roScene.AddMaterial(a_cName));
        poMaterial->SetNumStages(iStages);
        poMaterial->SetBlendingMode(iStages * 3);
        for (i32x s = 0; s < iStages; ++s)
        {
            Msh_SMaterialStage *po = poMaterial->GetStage(s);
            // Stays within the four textures added above: with three stages the indices are 3, 0
            // and 1.
            po->m_iTextureIndex = (s + iStages) % 4;
            po->m_iAddressMode1 = s;
            po->m_iAddressMode2 = 5 - s;
            po->m_iShadingMode = 11 - s;
            // Sets a different flag in each stage. The stage index is at most 2, so it stays
            // inside the three flags.
            po->m_a3_iFlag[s] = 1;
            po->m_iTexCoordGen = s + 1;
        }
    }

    Msh_CLight *poSun = _roScene.GetLight(_roScene.AddLight("sun"));
    poSun->SetType(3);
    poSun->SetDirection(0.0f, -1.0f, 0.0f);
    poSun->SetAmbient(0.2f, 0.3f, 0.4f);
    poSun->SetDiffuse(0.5f, 0.5f, 0.5f);
    Msh_CLight *poLamp = _roScene.GetLight(_roScene.AddLight("lamp"));
    poLamp->SetType(1);
    poLamp->GetPosition()[1] = 10.0f;
    poLamp->GetExtraColour()[2] = 0.25f;

    _roScene.AllocMeshes(2);
    for (i32x i = 0; i < 2; ++i)
    {
        // The mesh is built apart from the scene and its elements are then exchanged with those of
        // the slot made by AllocMeshes. Pointer, count and capacity are swapped together, so
        // FreeMesh releases what the slot held before and the scene keeps the built elements. The
        // name is read before the mesh is freed.
        Msh_Mesh *poBuilt = MakeMesh(_roScene, i ? "ball" : "box", {i, 2}, i == 1, 6, 10 * i);
        Msh_Mesh *poMesh = _roScene.GetMesh(i);
        poMesh->SetName(poBuilt->GetName());
        std::swap(poMesh->m_dpoElements, poBuilt->m_dpoElements);
        std::swap(poMesh->m_iNumElements, poBuilt->m_iNumElements);
        std::swap(poMesh->m_iMaxElements, poBuilt->m_iMaxElements);
        FreeMesh(_roScene, poBuilt);
        poMesh->m_a3_uiLocator[0] = 5 + i;
        poMesh->m_a3_uiLocator[2] = 7;
        poMesh->m_a3_fBoxMin[0] = -1.0f;
        poMesh->m_a3_fBoxMax[2] = 3.0f;
        // Only the second mesh has lights, and their indices run backwards, so both an empty list
        // and the order of a filled one are checked.
        if (i == 1)
        {
            poMesh->SetNumLights(2);
            poMesh->SetLightIndex(0, 1);
            poMesh->SetLightIndex(1, 0);
        }
    }

    Msh_CAnimation *poWalk = _roScene.GetAnimation(_roScene.AddAnimation("walk"));
    poWalk->SetDuration(2.5f);
    poWalk->GetTransform().m_a16_fData[14] = 9.0f;
    poWalk->AllocAttributes(5);
    // The attributes together cover text, negative integers, floats and a comment. The text of
    // 1500 characters makes one record much longer than the rest.
    poWalk->GetAttribute(4)->SetName("long text");
    poWalk->GetAttribute(4)->SetString(std::string(1500, 'z').c_str());
    poWalk->GetAttribute(0)->SetName("ostr_zv2_cullingdesc");
    poWalk->GetAttribute(0)->SetString("sphere 2.0");
    poWalk->GetAttribute(1)->SetName("frames");
    poWalk->GetAttribute(1)->SetInt(-12);
    poWalk->GetAttribute(2)->SetName("speed");
    poWalk->GetAttribute(2)->SetFloat(1.5f);
    poWalk->GetAttribute(3)->SetName("noted");
    poWalk->GetAttribute(3)->SetInt(3);
    poWalk->GetAttribute(3)->SetComment("a comment");
    // The three LODs of this animation hold a raw mesh module, a raw matrix module and a packed
    // mesh module; the packed matrix module follows in the second animation.
    Msh_CAnimationLod *poLod = poWalk->GetLod(AddLod(poWalk, 0, 2, 24.0f));
    BuildFormatsModule(poLod->GetModule(poLod->AddModule("raw mesh")), s_oAllFormats, 5, 2);
    poLod->GetModule(0)->SetNumLights(1);
    poLod->GetModule(0)->SetLightIndex(0, 1);
    poLod = poWalk->GetLod(AddLod(poWalk, 1, 3, 12.0f));
    BuildMatrixModule(poLod->GetModule(poLod->AddModule("raw matrix")), {3, 7, 0}, 3, false);
    poLod = poWalk->GetLod(AddLod(poWalk, 2, 2, 6.0f));
    Msh_CModule *poPacked = poLod->GetModule(poLod->AddModule("packed mesh"));
    BuildFormatsModule(poPacked, s_oAllFormats, 4, 2);
    poPacked->Compress(10, 8, 4);

    Msh_CAnimation *poSpin = _roScene.GetAnimation(_roScene.AddAnimation("spin"));
    poLod = poSpin->GetLod(AddLod(poSpin, 0, 2, 1.0f));
    BuildMatrixModule(poLod->GetModule(poLod->AddModule("packed matrix")), {3, 1}, 2, true);
    // An unnamed module with frames and nothing else.
    poLod->GetModule(poLod->AddModule(nullptr))->SetNumFrames(2);

    i32x a = _roScene.AddAttribute("scene int");
    _roScene.GetAttribute(a)->SetInt(77);
    a = _roScene.AddAttribute("scene text");
    _roScene.GetAttribute(a)->SetString("hello");
    _roScene.GetAttribute(a)->SetComment("about it");
    a = _roScene.AddAttribute("scene real");
    _roScene.GetAttribute(a)->SetFloat(-0.25f);
}

// The parameter tells whether the whole file is written compressed. It is separate from the
// packing of wedges inside a module, which is present in both runs.
class MshRoundTrip : public ::testing::TestWithParam<bool>
{
};
} // namespace

// Comparing the scenes shows that nothing is lost on reading. Comparing the bytes of the two saves
// also covers anything the scene comparison does not look at.
TEST_P(MshRoundTrip, WrittenReadAndWrittenAgainGivesTheSameBytesAndScene)
{
    const bool bCompress = GetParam();
    Msh_Scene oBuilt(nullptr);
    BuildRichScene(oBuilt, "models/");
    // Compress can decline without an error, so these checks make sure that packed modules really
    // take part in the round trip.
    ASSERT_TRUE(oBuilt.GetAnimation(0)->GetLod(2)->GetModule(0)->m_bCompression);
    ASSERT_TRUE(oBuilt.GetAnimation(1)->GetLod(0)->GetModule(0)->m_bCompression);
    Bytes oFirst = Save(oBuilt, bCompress);
    if (bCompress)
    {
        ui32x uiMarker;
        memcpy(&uiMarker, oFirst.data(), 4);
        EXPECT_EQ(uiMarker, (ui32x)Chk_Compressed);
    }

    Msh_Scene oRead(nullptr);
    // The folder part of the path matches the directory given to BuildRichScene, so the relative
    // texture files resolve to the same names as in the scene built.
    ASSERT_EQ(Load(oRead, oFirst, "models/test.msh"), 0);
    ExpectSameScene(oBuilt, oRead);
    // The load adds one instance per animation, placed by its transform.
    ASSERT_EQ(oRead.GetNumAnimationInstances(), 2);
    for (i32x i = 0; i < 2; ++i)
    {
        EXPECT_EQ(oRead.GetAnimationInstance(i)->GetAnimationIndex(), i);
        EXPECT_EQ(0, memcmp(&oRead.GetAnimationInstance(i)->GetMatrix(), &oRead.GetAnimation(i)->GetTransform(), sizeof(CMatrix)));
    }
    // The scene built has no instances, which shows that they come from loading. As the second
    // save must equal the first, they must not reach the written bytes either.
    EXPECT_EQ(oBuilt.GetNumAnimationInstances(), 0);
    // Relative files follow the scene's directory; plain ones stay as written.
    EXPECT_STREQ(oRead.GetTexture(1)->GetStoredFile(2), "models/sub/w2.tga");
    EXPECT_STREQ(oRead.GetTexture(1)->GetFile(2), "sub/w2.tga");
    EXPECT_STREQ(oRead.GetTexture(0)->GetStoredFile(0), "stone.tga");

    Bytes oSecond = Save(oRead, bCompress);
    EXPECT_EQ(oFirst, oSecond);
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressed, MshRoundTrip, ::testing::Values(false, true));

// Goes through a real file instead of a byte buffer, and loads it into scenes that take their
// memory from two kinds of block.
TEST(MshRoundTripFile, SavedOnDiskLoadsFromItsFolder)
{
    Msh_Scene oBuilt(nullptr);
    BuildRichScene(oBuilt, "");
    std::string oFolder = ::testing::TempDir() + "msh_roundtrip";
    // The result is not checked, because the folder may remain from an earlier run; a folder that
    // cannot be used makes the save below fail.
    fn_iCreateDirectory(oFolder.c_str(), 0);
    std::string oPath = oFolder + "/scene.msh";
    ASSERT_EQ(Msh_CWriter::m_fn_iSave(&oBuilt, oPath.c_str(), true), 0);
    // The block is declared before the scene that uses it. Locals are destroyed in reverse order,
    // so the scene is gone before its memory.
    Mem_CBlock oBlock(MEM_eBlockMode_WithFree, 1 << 20, oPath.c_str());
    Msh_Scene oRead(&oBlock);
    ASSERT_EQ(oRead.m_fn_iLoad("scene.msh", oFolder.c_str()), 0);
    // The folder is passed without a closing slash, and the scene adds one.
    EXPECT_EQ(std::string(oRead.GetDirectory()), oFolder + "/");
    EXPECT_EQ(oRead.GetNumAnimations(), 2);
    EXPECT_EQ(oRead.GetNumMeshes(), 2);
    EXPECT_NE(oRead.m_fn_iLoad("missing.msh", oFolder.c_str()), 0);
    // The file name is taken over even when the load fails, so it does not prove that a scene was
    // read.
    EXPECT_STREQ(oRead.GetFileName(), "missing.msh");

    // A block that never frees serves a scene as well.
    Mem_CBlock oPool(MEM_eBlockMode_WithoutFree, 4 << 20, "pool");
    Msh_Scene oPooled(&oPool);
    ASSERT_EQ(oPooled.m_fn_iLoad("scene.msh", oFolder.c_str()), 0);
    ExpectSameScene(oBuilt, oPooled);
}

// The shared buffer must hold the largest element that is ever unpacked. Raw modules do not count:
// their format 7 elements would need 5 * 36 = 180 bytes and would show up as a larger result.
TEST(MshRoundTripFile, TheLargestPackedElementSizesTheSharedBuffer)
{
    Msh_Scene oBuilt(nullptr);
    BuildRichScene(oBuilt, "");
    Msh_Scene oRead(nullptr);
    ASSERT_EQ(Load(oRead, Save(oBuilt)), 0);
    // Packing strips the normals: the packed mesh's elements are 4 wedges of at most 24
    // bytes, the packed matrix module's first element 5 wedges of 24; raw modules count 0.
    EXPECT_EQ(oRead.GetMaxElementBytes(), 5 * 24);
    // Releasing drops the raw wedges and faces but keeps the packed records, so elements can still
    // be unpacked and the buffer size has to stay the same.
    oRead.ReleaseGeometry(false, true);
    Msh_CModule *poRaw = oRead.GetAnimation(0)->GetLod(0)->GetModule(0);
    EXPECT_EQ(poRaw->m_doWedges, nullptr);
    EXPECT_EQ(poRaw->m_doFaces, nullptr);
    EXPECT_NE(oRead.GetAnimation(0)->GetLod(2)->GetModule(0)->m_pcCompressionWedges, nullptr) << "packed records stay";
    EXPECT_EQ(oRead.GetMaxElementBytes(), 5 * 24);
}

namespace
{
// The post-load steps of a prelit animation, applied by hand to the scene built.
void Prelight(Msh_Scene &_roScene, i32x _iAnimation, const Msh_CLight *_poLight)
{
    // The order matters. Lighting needs the normals, so it comes before they are stripped, and
    // both work on the raw wedges, which are gone after packing.
    Msh_CAnimation *poAnimation = _roScene.GetAnimation(_iAnimation);
    poAnimation->ComputeLighting(_poLight);
    poAnimation->StripNormals();
    poAnimation->Compress(8, 8, 4);
}

void BuildPrelitScene(Msh_Scene &_roScene, bool _bLights, i32x _eValueType)
{
    _roScene.AddMaterial("only");
    if (_bLights)
    {
        // The two lights differ in direction and in blue ambient, so using the second in place of
        // light 0 would give other colours.
        for (i32x i = 0; i < 2; ++i)
        {
            Msh_CLight *po = _roScene.GetLight(_roScene.AddLight(i ? "second" : "first"));
            po->SetType(3);
            po->SetDirection(i ? 1.0f : 0.0f, i ? 0.0f : -1.0f, 0.0f);
            po->SetAmbient(0.1f, 0.2f, 0.3f + i);
            po->SetDiffuse(0.6f, 0.5f, 0.4f);
        }
    }
    for (i32x a = 0; a < 2; ++a)
    {
        Msh_CAnimation *po = _roScene.GetAnimation(_roScene.AddAnimation(a ? "lit" : "plain"));
        // Only the second animation carries the attribute; the first shows that animations without
        // it stay raw.
        if (a == 1)
        {
            po->AllocAttributes(1);
            po->GetAttribute(0)->SetName("ostr_prelight");
            // The values are 0, "no" and 0.0, or none at all for the null type. The animation is
            // prelit in each case, so the name of the attribute decides and its value does not
            // matter.
            if (_eValueType == Msh_EAttributeType_INT)
                po->GetAttribute(0)->SetInt(0);
            else if (_eValueType == Msh_EAttributeType_STRING)
                po->GetAttribute(0)->SetString("no");
            else if (_eValueType == Msh_EAttributeType_FLOAT)
                po->GetAttribute(0)->SetFloat(0.0f);
        }
        i32x iLod = AddLod(po, 0, 2, 10.0f);
        Msh_CAnimationLod *poLod = po->GetLod(iLod);
        // The formats mix elements with normals and colour, with colour only and with normals
        // only, so lighting meets elements it can and cannot write to.
        BuildFormatsModule(poLod->GetModule(poLod->AddModule("m")), {7, 6, 3, 5}, 4, 2);
    }
}
} // namespace

// Loading should give the same result as applying the steps by hand. Each case saves the unlit
// scene, prelights the built one and compares it with the scene read.
TEST(MshPrelight, AnAnimationNamedForPrelightingIsLitStrippedAndCompressedOnLoad)
{
    struct SCase
    {
        bool m_bLights;
        i32x m_eValueType;
    };
    const SCase a_oCases[] = {{true, Msh_EAttributeType_INT},
                              {false, Msh_EAttributeType_STRING},
                              {true, Msh_EAttributeType_FLOAT},
                              {false, Msh_EAttributeType_NULL}};
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(testing::Message() << "lights " << roCase.m_bLights << " value type " << roCase.m_eValueType);
        Msh_Scene oBuilt(nullptr);
        BuildPrelitScene(oBuilt, roCase.m_bLights, roCase.m_eValueType);
        // Saved before Prelight changes the scene, so the bytes hold raw, unlit wedges and all the
        // work is left to the load.
        Bytes oBytes = Save(oBuilt);

        // Light 0 of the scene, or the default light: directional (1, -0.6, 0), white
        // diffuse, half-grey ambient.
        Msh_CLight oDefault(&oBuilt);
        oDefault.SetType(3);
        oDefault.SetDirection(1.0f, -0.6f, 0.0f);
        oDefault.SetDiffuse(1.0f, 1.0f, 1.0f);
        oDefault.SetAmbient(0.5f, 0.5f, 0.5f);
        Prelight(oBuilt, 1, roCase.m_bLights ? oBuilt.GetLight(0) : &oDefault);

        Msh_Scene oRead(nullptr);
        ASSERT_EQ(Load(oRead, oBytes), 0);
        ExpectSameScene(oBuilt, oRead);
        Msh_CModule *poLit = oRead.GetAnimation(1)->GetLod(0)->GetModule(0);
        EXPECT_TRUE(poLit->m_bCompression);
        EXPECT_EQ(poLit->m_iXYZFloatPrecision, 8);
        EXPECT_EQ(poLit->m_iUVFloatPrecision, 8);
        EXPECT_EQ(poLit->m_iColourBits, 4);
        for (i32x e = 0; e < poLit->GetNumElements(); ++e)
            EXPECT_FALSE(poLit->HasNormals(e));
        EXPECT_FALSE(oRead.GetAnimation(0)->GetLod(0)->GetModule(0)->m_bCompression);
        // First wedge, normal (0, 1, 0): light 0 gives 0.1 + 0.6, 0.2 + 0.5, 0.3 + 0.4 = 0.7
        // each (178, packed in 4 bits as 10, unpacked as 170); the default light gives
        // 0.5 + 0.6 each, clamped to 255.
        ui8x a28_ui8Wedges[4 * 28];
        // Element 1 had format 6 and keeps position and colour after stripping, so its colour
        // starts at offset 12. Its four wedges take 4 * 16 = 64 bytes, which fits the larger
        // buffer.
        poLit->Decompress(0, 1, a28_ui8Wedges);
        ui8x ui8Expected = roCase.m_bLights ? 170 : 255;
        EXPECT_EQ(a28_ui8Wedges[12], ui8Expected);
        EXPECT_EQ(a28_ui8Wedges[13], ui8Expected);
        EXPECT_EQ(a28_ui8Wedges[14], ui8Expected);
    }
}

// With the switch on, the default light has half the diffuse and slightly more ambient, 0.55 in
// place of 0.5. The scene is built without lights, because a light of its own would be used
// instead.
TEST(MshPrelight, TheDimSwitchDimsTheDefaultLight)
{
    for (i32x bDim = 0; bDim < 2; ++bDim)
    {
        Msh_Scene oBuilt(nullptr);
        BuildPrelitScene(oBuilt, false, Msh_EAttributeType_INT);
        Bytes oBytes = Save(oBuilt);
        Msh_CLight oDefault(&oBuilt);
        oDefault.SetDirection(1.0f, -0.6f, 0.0f);
        oDefault.SetDiffuse(bDim ? 0.5f : 1.0f, bDim ? 0.5f : 1.0f, bDim ? 0.5f : 1.0f);
        oDefault.SetAmbient(bDim ? 0.55f : 0.5f, bDim ? 0.55f : 0.5f, bDim ? 0.55f : 0.5f);
        Prelight(oBuilt, 1, &oDefault);
        Msh_Scene oRead(nullptr);
        // The switch has to be set before loading, since the lighting is worked out during the
        // load and the normals are stripped straight after.
        oRead.m_bDimLight = bDim;
        ASSERT_EQ(Load(oRead, oBytes), 0);
        ExpectSameScene(oBuilt, oRead);
    }
}

// The fuzz target's seeds are written by the scene writer: with ZV_MSH_SEED_DIR set this
// test writes them there; otherwise it only checks that each seed loads.
TEST(MshSeeds, SeedScenesLoad)
{
    struct SSeed
    {
        const char *m_szName;
        // Fills an empty scene, so each seed can call its own builder with its own arguments.
        std::function<void(Msh_Scene &)> m_oBuild;
        bool m_bCompress;
    };
    const SSeed a_oSeeds[] = {
        {"rich", [](Msh_Scene &_ro) { BuildRichScene(_ro, "models/"); }, false},
        {"rich-packed", [](Msh_Scene &_ro) { BuildRichScene(_ro, ""); }, true},
        {"prelit", [](Msh_Scene &_ro) { BuildPrelitScene(_ro, true, Msh_EAttributeType_INT); }, false},
        {"meshes",
         [](Msh_Scene &_ro) {
             _ro.AddMaterial("m");
             _ro.AllocMeshes(2);
             for (i32x i = 0; i < 2; ++i)
             {
                 // One mesh has normals and the other has none, which puts both wedge sizes into a
                 // scene that has no animations.
                 Msh_Mesh *poBuilt = MakeMesh(_ro, "frame", {0}, i == 0, 5, i);
                 std::swap(_ro.GetMesh(i)->m_dpoElements, poBuilt->m_dpoElements);
                 std::swap(_ro.GetMesh(i)->m_iNumElements, poBuilt->m_iNumElements);
                 FreeMesh(_ro, poBuilt);
             }
         },
         false},
    };
    // Returns null when the variable is not set, and then no file is written. The folder has to
    // exist already, as fopen does not create one.
    const char *szDirectory = getenv("ZV_MSH_SEED_DIR");
    for (const SSeed &roSeed : a_oSeeds)
    {
        Msh_Scene oScene(nullptr);
        roSeed.m_oBuild(oScene);
        Bytes oBytes = Save(oScene, roSeed.m_bCompress);
        Msh_Scene oRead(nullptr);
        EXPECT_EQ(Load(oRead, oBytes), 0) << roSeed.m_szName;
        if (szDirectory)
        {
            FILE *pFile = fopen((std::string(szDirectory) + "/" + roSeed.m_szName).c_str(), "wb");
            // Ends the test at the first file that cannot be opened, before fwrite would be handed
            // a null pointer.
            ASSERT_NE(pFile, nullptr);
            fwrite(oBytes.data(), 1, oBytes.size(), pFile);
            fclose(pFile);
        }
    }
}
