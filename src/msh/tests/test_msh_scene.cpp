// The scene: its tables, the crowd blending fix, the scene directory, the progress
// listener, and the conversions of plain meshes into animations.
#include "MshTestTools.h"
#include "basic/Assert.h"

using namespace msh_test;

// One saved scene is loaded under several names, and the name alone decides whether the material
// at index 1 comes back with blending mode 10 instead of its saved 3. The match is case sensitive
// and looks at the end of the name, so a folder in front does not matter.
TEST(MshScene, TheCrowdFileGetsItsBlendingFix)
{
    struct SCase
    {
        const char *m_szName;
        bool m_bFixed;
    };
    // "OtherPeopleAnims.msh" counts as a match because its last characters are the wanted name,
    // while "eopleAnims.msh" is one letter short and the ".bak" name ends differently.
    const SCase a_oCases[] = {
        {"PeopleAnims.msh", true},         {"data/crowd/PeopleAnims.msh", true}, {"C:\\game\\PeopleAnims.msh", true},
        {"PeopleAnims.msh.bak", false},    {"peopleanims.msh", false},           {"PeopleAnims.MSH", false},
        {"OtherPeopleAnims.msh", true},    {"eopleAnims.msh", false},
    };
    Msh_Scene oBuilt(nullptr);
    for (i32x i = 0; i < 4; ++i)
        oBuilt.GetMaterial(oBuilt.AddMaterial(nullptr))->SetBlendingMode(i + 2);
    Bytes oBytes = Save(oBuilt);
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szName);
        Msh_Scene oScene(nullptr);
        ASSERT_EQ(Load(oScene, oBytes, roCase.m_szName), 0);
        EXPECT_EQ(oScene.GetMaterial(0)->GetBlendingMode(), 2);
        EXPECT_EQ(oScene.GetMaterial(1)->GetBlendingMode(), roCase.m_bFixed ? 10 : 3);
        EXPECT_EQ(oScene.GetMaterial(2)->GetBlendingMode(), 4);
    }
}

// Mode 1 keeps the folder part of the scene's name as it was written. Mode 2 puts the root
// directory in front and first drops a drive or a server name: "C:\game\models\scene.msh" loses
// "C:" and its first backslash and becomes root + "/game\models\". Separators inside the rest keep
// their own direction.
TEST(MshScene, TheDirectoryFollowsTheModeTheFolderAndTheName)
{
    const std::string oRoot = fn_szGetRootDirectory();
    struct SCase
    {
        i32x m_iMode;
        const char *m_szName;
        std::string m_oExpected;
    };
    const SCase a_oCases[] = {
        {1, "scene.msh", ""},
        {1, "models/cars/scene.msh", "models/cars/"},
        {1, "models\\cars\\scene.msh", "models\\cars\\"},
        {1, "C:\\game\\scene.msh", "C:\\game\\"},
        {1, "\\\\server\\share\\scene.msh", "\\\\server\\share\\"},
        {2, "scene.msh", oRoot + "/"},
        {2, "models/scene.msh", oRoot + "/models/"},
        {2, "C:\\game\\models\\scene.msh", oRoot + "/game\\models\\"},
        {2, "\\\\server\\share\\scene.msh", oRoot + "/share\\"},
        {2, "//server/share/sub/scene.msh", oRoot + "/share/sub/"},
    };
    Msh_Scene oBuilt(nullptr);
    oBuilt.GetTexture(oBuilt.AddTexture("t", 0))->SetRelativeFile("", "tex.tga", 0);
    Bytes oPlain = Save(oBuilt);
    // Written with chunk 69 by hand: an empty directory makes the built file plain.
    Bytes oRelative = TopLevel(2, 65, 1, [](Chk_CSave &roSave, i32x) {
        // One texture record whose chunk 69 holds "tex.tga" with its terminator, 7 + 1 = 8 bytes.
        // The loader has to join the scene's directory to this relative name.
        roSave.vOpenArray(1);
        roSave.vOpenChunk(66);
        Array(roSave, 69, 8, "tex.tga", 8);
        roSave.vCloseChunk(66);
        roSave.vCloseArray();
    });
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << roCase.m_iMode << " " << roCase.m_szName);
        Msh_Scene oScene(nullptr);
        oScene.SetDirectoryMode(roCase.m_iMode);
        ASSERT_EQ(Load(oScene, oRelative, roCase.m_szName), 0);
        EXPECT_EQ(std::string(oScene.GetDirectory()), roCase.m_oExpected);
        // The stored file is the directory followed by the relative name, whereas GetFile gives
        // the relative name back in both modes. For mode 1 and "models/cars/scene.msh" they are
        // "models/cars/tex.tga" and "tex.tga".
        EXPECT_EQ(std::string(oScene.GetTexture(0)->GetStoredFile(0)), roCase.m_oExpected + "tex.tga");
        EXPECT_STREQ(oScene.GetTexture(0)->GetFile(0), "tex.tga");
    }

    // With a folder the directory starts with it, a separator between them.
    std::string oFolder = ::testing::TempDir() + "msh_directory";
    fn_iCreateDirectory(oFolder.c_str(), 0);
    fn_iCreateDirectory((oFolder + "/sub").c_str(), 0);
    ASSERT_EQ(Msh_CWriter::m_fn_iSave(&oBuilt, (oFolder + "/sub/scene.msh").c_str(), false), 0);
    for (const std::string &roFolder : {oFolder, oFolder + "/"})
    {
        Msh_Scene oScene(nullptr);
        ASSERT_EQ(oScene.m_fn_iLoad("sub/scene.msh", roFolder.c_str()), 0);
        EXPECT_EQ(std::string(oScene.GetDirectory()), oFolder + "/sub/");
    }
    Msh_Scene oRooted(nullptr);
    oRooted.SetDirectoryMode(2);
    // The file is still opened below the given folder, but in mode 2 the recorded directory is
    // built from the root and the scene's name alone, so the folder does not appear in it.
    ASSERT_EQ(oRooted.m_fn_iLoad("sub/scene.msh", oFolder.c_str()), 0);
    EXPECT_EQ(std::string(oRooted.GetDirectory()), oRoot + "/sub/");
    (void)oPlain;
}

// Three meshes join two existing animations: afterwards the scene has 2 + 3 = 5 animations, no
// meshes, and 2 + 5 = 7 instances, because the conversion appends an instance for each of the five
// and leaves the two present after loading in place.
TEST(MshScene, ConvertingMeshesMakesOneAnimationEach)
{
    Msh_Scene oBuilt(nullptr);
    oBuilt.AddMaterial("a");
    oBuilt.AddMaterial("b");
    oBuilt.AllocMeshes(3);
    for (i32x i = 0; i < 3; ++i)
    {
        Msh_Mesh *poBuilt = MakeMesh(oBuilt, ("mesh" + std::to_string(i)).c_str(), {1, 0}, i == 2, 4 + i, i);
        Msh_Mesh *poMesh = oBuilt.GetMesh(i);
        poMesh->SetName(poBuilt->GetName());
        // The mesh is built apart and its element array is swapped into the scene's own slot.
        // FreeMesh then releases the temporary mesh with whatever the slot held before, and the
        // elements keep one owner; copying the pointer instead would leave the slot pointing at
        // freed elements.
        std::swap(poMesh->m_dpoElements, poBuilt->m_dpoElements);
        std::swap(poMesh->m_iNumElements, poBuilt->m_iNumElements);
        FreeMesh(oBuilt, poBuilt);
        poMesh->m_a3_fBoxMax[0] = (f32x)i;
    }
    for (i32x i = 0; i < 2; ++i)
    {
        Msh_CAnimation *po = oBuilt.GetAnimation(oBuilt.AddAnimation(("anim" + std::to_string(i)).c_str()));
        po->GetTransform().m_a16_fData[12] = 5.0f + i;
        po->AddLod(0);
    }
    Bytes oBytes = Save(oBuilt);
    Msh_Scene oScene(nullptr);
    ASSERT_EQ(Load(oScene, oBytes), 0);
    ASSERT_EQ(oScene.GetNumAnimationInstances(), 2);
    oScene.ConvertMeshesToAnimations();
    EXPECT_EQ(oScene.GetNumMeshes(), 0);
    ASSERT_EQ(oScene.GetNumAnimations(), 5);
    ASSERT_EQ(oScene.GetNumAnimationInstances(), 2 + 5);
    for (i32x i = 0; i < 5; ++i)
    {
        // The two instances from loading come first, so the one for animation i sits at 2 + i. Its
        // matrix must equal the animation's transform bit for bit: 16 floats, 64 bytes.
        Msh_CAnimationInstance *po = oScene.GetAnimationInstance(2 + i);
        EXPECT_EQ(po->GetAnimationIndex(), i);
        EXPECT_EQ(0, memcmp(&po->GetMatrix(), &oScene.GetAnimation(i)->GetTransform(), 64));
    }
    for (i32x i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        Msh_CAnimation *po = oScene.GetAnimation(2 + i);
        EXPECT_STREQ(po->GetName(), ("mesh" + std::to_string(i)).c_str());
        ASSERT_EQ(po->GetNumLods(), 1);
        Msh_CAnimationLod *poLod = po->GetLod(0);
        EXPECT_EQ(poLod->GetNumFrames(), 1);
        EXPECT_EQ(poLod->m_oBoundingBox.m_a6_fValue[3], (f32x)i);
        Msh_CModule *poModule = poLod->GetModule(0);
        EXPECT_STREQ(poModule->GetName(), po->GetName());
        EXPECT_EQ(poModule->GetFrameType(), Msh_EFrameType_MESH);
        EXPECT_EQ(poModule->GetNumFrames(), 1);
        // Only the third mesh was made with the flag set, and the conversion must carry that
        // difference into the module's wedge format, 7 against 3.
        EXPECT_EQ(poModule->GetWedgeFormat(0), i == 2 ? 7u : 3u);
        EXPECT_EQ(poModule->GetMaterial(0), 1);
        EXPECT_EQ(poModule->GetFrame(0)->GetNumWedges(1), 4 + i);
        EXPECT_EQ(poModule->GetFrame(0)->GetNumFaces(1), 2 + i);
    }
    Msh_Scene oAgain(nullptr);
    Bytes oConverted = Save(oScene);
    ASSERT_EQ(Load(oAgain, oConverted), 0);
    ExpectSameScene(oScene, oAgain);
}

// The three meshes become frames of one module in one animation, in their table order, and the
// mesh table is empty afterwards. Frame 2 is compared with the bytes of the last mesh to show that
// the order was kept.
TEST(MshScene, AFlipBookTakesTheMeshesAsFrames)
{
    Msh_Scene oScene(nullptr);
    oScene.AddMaterial("a");
    oScene.AllocMeshes(3);
    for (i32x i = 0; i < 3; ++i)
    {
        Msh_Mesh *poBuilt = MakeMesh(oScene, "frame", {0}, false, 5, 10 * i);
        std::swap(oScene.GetMesh(i)->m_dpoElements, poBuilt->m_dpoElements);
        std::swap(oScene.GetMesh(i)->m_iNumElements, poBuilt->m_iNumElements);
        FreeMesh(oScene, poBuilt);
        oScene.GetMesh(i)->m_a3_fBoxMin[1] = -(f32x)i;
        oScene.GetMesh(i)->m_a3_fBoxMax[1] = (f32x)i;
    }
    Msh_Mesh *poLast = oScene.GetMesh(2);
    // The wedges, 5 of 24 bytes each, are copied out before the conversion because it empties the
    // mesh table, and the mesh pointer must not be used after that.
    std::vector<ui8x> oLastWedges(poLast->GetElement(0)->m_doWedges, poLast->GetElement(0)->m_doWedges + 5 * 24);
    oScene.ConvertMeshesToFlipBook("animation", "module", 24.0f);
    EXPECT_EQ(oScene.GetNumMeshes(), 0);
    ASSERT_EQ(oScene.GetNumAnimations(), 1);
    Msh_CAnimation *po = oScene.GetAnimation(0);
    EXPECT_STREQ(po->GetName(), "animation");
    EXPECT_EQ(po->GetDuration(), 72.0f);
    Msh_CAnimationLod *poLod = po->GetLod(0);
    EXPECT_EQ(poLod->GetFrameRate(), 24.0f);
    EXPECT_EQ(poLod->GetNumFrames(), 3);
    EXPECT_EQ(poLod->m_oBoundingBox.m_a6_fValue[1], -2.0f);
    EXPECT_EQ(poLod->m_oBoundingBox.m_a6_fValue[4], 2.0f);
    Msh_CModule *poModule = poLod->GetModule(0);
    EXPECT_STREQ(poModule->GetName(), "module");
    EXPECT_EQ(poModule->GetNumMesh(), 3);
    EXPECT_EQ(0, memcmp(poModule->GetFrame(2)->GetWedges(0), oLastWedges.data(), oLastWedges.size()));
    EXPECT_EQ(oScene.GetNumAnimationInstances(), 1);
    // Nothing left to convert: nothing happens.
    oScene.ConvertMeshesToFlipBook("again", "module", 24.0f);
    EXPECT_EQ(oScene.GetNumAnimations(), 1);
}

TEST(MshScene, TablesFindersAndGetters)
{
    Msh_Scene oScene(nullptr);
    for (i32x i = 0; i < 40; ++i)
        EXPECT_EQ(oScene.AddLight(nullptr), i);
    EXPECT_EQ(oScene.m_iMaxLights, 64) << "32, then twice that";
    oScene.AddMaterial(nullptr);
    oScene.AddMaterial("stone");
    oScene.AddMaterial("stone");
    // Two materials share the name "stone", at 1 and 2, and the search returns the first. Material
    // 0 was added without a name, yet a null name must not match it.
    EXPECT_EQ(oScene.FindMaterial("stone"), 1);
    EXPECT_EQ(oScene.FindMaterial("Stone"), -1);
    EXPECT_EQ(oScene.FindMaterial(nullptr), -1);
    oScene.AddTexture("t", 7);
    EXPECT_EQ(oScene.FindTexture("t"), 0);
    EXPECT_EQ(oScene.GetTexture(0)->m_uiUserWord, 7u);
    oScene.AddAnimation("walk");
    EXPECT_EQ(oScene.FindAnimation("walk"), 0);
    // Four reports come from the five calls below: one for the null name and three for the indices
    // 40, 0 and 0, which equal the counts of their tables. The index -1 returns null silently.
    ui32x uiBefore = fn_uiAssertGetReportCount();
    EXPECT_EQ(oScene.FindAnimation(nullptr), -1);
    EXPECT_EQ(oScene.GetLight(40), nullptr);
    EXPECT_EQ(oScene.GetMaterial(-1), nullptr);
    EXPECT_EQ(oScene.GetMesh(0), nullptr);
    EXPECT_EQ(oScene.GetAnimationInstance(0), nullptr);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 4) << "each out-of-range index reported (the negative one is not)";
    // Shrinking from 3 to 1 drops the entries past the new count. Growing from 1 to 3 must keep
    // what is there, which the user word 7 of texture 0 shows.
    oScene.SetNumMaterials(1);
    EXPECT_EQ(oScene.GetNumMaterials(), 1);
    oScene.SetNumTextures(3);
    EXPECT_EQ(oScene.GetNumTextures(), 3);
    EXPECT_EQ(oScene.GetTexture(0)->m_uiUserWord, 7u);
    Msh_Material *poMaterial = oScene.GetMaterial(0);
    EXPECT_EQ(poMaterial->GetNumStages(), 1);
    EXPECT_EQ(poMaterial->GetStage(0)->m_iAddressMode1, 1);
    EXPECT_EQ(poMaterial->GetStage(0)->m_iAddressMode2, 3);
    EXPECT_EQ(poMaterial->GetStage(2)->m_iAddressMode2, 4);
    EXPECT_EQ(poMaterial->GetStage(3), nullptr);
}

// Mode 0 leaves the listener alone, mode 1 announces a total of 0 and makes no steps, and mode 2
// gives the number of animations and one step for each, here 3 and 3.
TEST(MshScene, TheProgressListenerHearsEachAnimationInModeTwo)
{
    struct SListener : Msh_CProgressListener
    {
        // -1 stands for "not called"; starting at 0 would make that look the same as the total of
        // 0 that mode 1 announces.
        i32x m_iBegin = -1, m_iSteps = 0;
        void m_fn_vBegin(i32x _iTotal) override { m_iBegin = _iTotal; }
        void m_fn_vStep() override { ++m_iSteps; }
    };
    Msh_Scene oBuilt(nullptr);
    for (i32x i = 0; i < 3; ++i)
        oBuilt.GetAnimation(oBuilt.AddAnimation("a"))->AddLod(0);
    Bytes oBytes = Save(oBuilt);
    for (i32x iMode = 0; iMode < 3; ++iMode)
    {
        SListener oListener;
        oListener.m_iMode = iMode;
        Msh_Scene oScene(nullptr);
        oScene.SetProgressListener(&oListener);
        ASSERT_EQ(Load(oScene, oBytes), 0);
        EXPECT_EQ(oListener.m_iBegin, iMode == 2 ? 3 : iMode == 1 ? 0 : -1);
        EXPECT_EQ(oListener.m_iSteps, iMode == 2 ? 3 : 0);
    }
}

TEST(MshScene, ModuleRecordsWithoutABoxGetOneComputed)
{
    Msh_Scene oBuilt(nullptr);
    oBuilt.AddMaterial("m");
    Msh_CAnimation *po = oBuilt.GetAnimation(oBuilt.AddAnimation("a"));
    Msh_CAnimationLod *poLod = po->GetLod(po->AddLod(0));
    poLod->SetNumFrames(3);
    Msh_CModule *poModule = poLod->GetModule(poLod->AddModule("m"));
    BuildFormatsModule(poModule, {3}, 4, 3); // frame f moved by f along x
    // The stored box is not the one the vertices give, so a kept box and a computed one cannot be
    // confused.
    const f32x a6_fStored[6] = {-9, -9, -9, 9, 9, 9};
    memcpy(&poModule->m_oBoundingBox, a6_fStored, 24);
    Bytes oWithBox = Save(oBuilt);
    Bytes oWithout = oWithBox;
    // Renaming the box chunk gives the loader an id it does not use here, so the record is passed
    // over and the module arrives without a box. The result 1 makes sure that one box chunk was
    // really renamed.
    ASSERT_EQ(RenameChunks(oWithout, 0xD9, 0x1D9), 1);
    Msh_Scene oKept(nullptr), oComputed(nullptr);
    ASSERT_EQ(Load(oKept, oWithBox), 0);
    ASSERT_EQ(Load(oComputed, oWithout), 0);
    EXPECT_EQ(0, memcmp(&oKept.GetAnimation(0)->GetLod(0)->GetModule(0)->m_oBoundingBox, a6_fStored, 24));
    Msh_CModule *poRead = oComputed.GetAnimation(0)->GetLod(0)->GetModule(0);
    poModule->ComputeBoundingBox();
    EXPECT_EQ(0, memcmp(&poRead->m_oBoundingBox, &poModule->m_oBoundingBox, 24));
    // Positions of frame 0 start at x = -3 and frame 2 is moved by 2 on top of its own.
    EXPECT_EQ(poRead->m_oBoundingBox.m_a6_fValue[0], -3.0f);
    EXPECT_GT(poRead->m_oBoundingBox.m_a6_fValue[3], 2.0f);
}

TEST(MshScene, MatrixRecordsOnlyFillMatricesThatExist)
{
    // A module whose LOD has no frames meets a matrix chunk: it becomes a matrix module
    // and nothing is written into matrices it does not have.
    Bytes oBytes = TopLevel(8, 176, 1, [](Chk_CSave &roSave, i32x) {
        roSave.vOpenChunk(177);
        roSave.vOpenArray(1);
        roSave.vOpenChunk(192);
        roSave.vOpenChunk(197);
        roSave.vOpenArray(1);
        roSave.vOpenChunk(208, "m");
        std::vector<f32x> oMatrix(16, 1.0f);
        Floats(roSave, 0xD6, oMatrix);
        roSave.vCloseChunk(208);
        roSave.vCloseArray();
        roSave.vCloseChunk(197);
        Int(roSave, 198, 3); // too late: the module was made with the count before it
        roSave.vCloseChunk(192);
        roSave.vCloseArray();
        roSave.vCloseChunk(177);
    });
    Msh_Scene oScene(nullptr);
    ASSERT_EQ(Load(oScene, oBytes), 0);
    // The LOD ends with 3 frames while its module stays at 0, since a later count does not resize
    // modules already made. A loader that went by the LOD's count when storing the matrix would
    // write through a null pointer.
    EXPECT_EQ(oScene.GetAnimation(0)->GetLod(0)->GetNumFrames(), 3);
    Msh_CModule *po = oScene.GetAnimation(0)->GetLod(0)->GetModule(0);
    EXPECT_EQ(po->GetFrameType(), Msh_EFrameType_MATRIX);
    EXPECT_EQ(po->GetNumFrames(), 0);
    EXPECT_EQ(po->m_doFrameMatrices, nullptr);
    EXPECT_EQ(po->GetNumMesh(), 0);
}
