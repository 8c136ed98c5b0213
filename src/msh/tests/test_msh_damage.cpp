// MSH files are outside input: damaged files fail with the loader's own code and leave
// the scene with its file name only; over-limit items are read past, not stored.
#include "MshTestTools.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"

using namespace msh_test;

namespace
{
// Builds a small valid scene in memory, saves it to bytes, changes the bytes and checks what
// loading them returns. BuildSmallScene and SmallFile supply the starting file, with a mesh or
// compressed module on request. The damage tests overwrite a word, rename count tables or cut the
// file short, then expect the damaged code and, through ExpectOnlyTheName, a scene holding just
// its file name. The over-limit tests expect the opposite: the load succeeds and the excess text
// or light index is absent. Chunks are found by id in the saved bytes, so the tests depend on
// which chunks the builder causes to be written.
void BuildSmallScene(Msh_Scene &_roScene, bool _bMesh, bool _bCompress)
{
    _roScene.GetTexture(_roScene.AddTexture("t", 0))->SetFile("t.tga", 0);
    _roScene.AddMaterial("m");
    _roScene.AddLight("l");
    if (_bMesh)
    {
        _roScene.AllocMeshes(1);
        Msh_Mesh *poBuilt = MakeMesh(_roScene, "mesh", {0}, false, 4, 1);
        // The element array and its count must be swapped together. The scene's own mesh then owns
        // the built elements, and FreeMesh releases the temporary mesh with whatever the slot held
        // before.
        std::swap(_roScene.GetMesh(0)->m_dpoElements, poBuilt->m_dpoElements);
        std::swap(_roScene.GetMesh(0)->m_iNumElements, poBuilt->m_iNumElements);
        FreeMesh(_roScene, poBuilt);
        // One light index is needed so that the mesh light chunk has an entry for the damage table
        // to overwrite.
        _roScene.GetMesh(0)->SetNumLights(1);
    }
    Msh_CAnimation *po = _roScene.GetAnimation(_roScene.AddAnimation("a"));
    // Attribute chunk ids are those of the compression fields: only one of them per file.
    if (!_bCompress)
    {
        po->AllocAttributes(1);
        po->GetAttribute(0)->SetName("s");
        po->GetAttribute(0)->SetString("value");
    }
    Msh_CAnimationLod *poLod = po->GetLod(po->AddLod(0));
    poLod->SetNumFrames(1);
    Msh_CModule *poModule = poLod->GetModule(poLod->AddModule("module"));
    BuildFormatsModule(poModule, {3, 7}, 4, 1);
    poModule->SetNumLights(1);
    // Compression comes last because it works on the wedges that BuildFormatsModule has just
    // created.
    if (_bCompress)
        poModule->Compress(10, 8, 4);
}

// A new scene is built and saved on each call, so a test can damage the bytes without affecting
// the next case.
Bytes SmallFile(bool _bMesh, bool _bCompress)
{
    Msh_Scene oScene(nullptr);
    BuildSmallScene(oScene, _bMesh, _bCompress);
    return Save(oScene);
}

void ExpectOnlyTheName(const Msh_Scene &_roScene, const char *_szName)
{
    EXPECT_STREQ(_roScene.GetFileName(), _szName);
    // The counts are added up so that one check covers seven tables. A failure shows how many
    // items were left behind, but not in which table.
    EXPECT_EQ(_roScene.GetNumAnimations() + _roScene.GetNumAnimationInstances() + _roScene.GetNumMeshes() +
                  _roScene.GetNumMaterials() + _roScene.GetNumTextures() + _roScene.GetNumLights() + _roScene.GetNumAttributes(),
              0);
}
} // namespace

// This is the control for the damage tests: if an undamaged file failed to load, they would pass
// for the wrong reason. Kind 0 is the plain file, 1 adds the mesh and 2 uses the compressed
// module.
TEST(MshDamage, SmallFilesLoadBeforeTheyAreDamaged)
{
    for (i32x iKind = 0; iKind < 3; ++iKind)
    {
        Msh_Scene oScene(nullptr);
        EXPECT_EQ(Load(oScene, SmallFile(iKind == 1, iKind == 2)), 0);
        EXPECT_EQ(oScene.GetNumAnimations(), 1);
    }
}

// Each case overwrites one 32-bit word in a new file and leaves the chunk sizes alone, so the
// failure must come from the value itself.
TEST(MshDamage, InconsistentValuesAreDamage)
{
    struct SCase
    {
        const char *m_szWhat;
        bool m_bMesh, m_bCompress;
        ui32x m_uiChunk;
        i32x m_iWordOffset; // from the chunk body, in bytes
        // Unsigned, so that 0xFFFFFFFF can stand for the bit pattern of -1 in the negative cases.
        ui32x m_uiValue;
    };
    // In an array chunk the count is at offset 4 and the first entry at offset 8. The module light
    // case thus turns the single light index into 1 while light 0 is the last one. The value
    // 0x00040004 puts 4 into two neighbouring 16-bit face indices, one past the last index of an
    // element with four wedges.
    const SCase a_oCases[] = {
        {"module material beyond the materials", false, false, 0x23, 0, 1},
        {"negative module material", false, false, 0x23, 0, 0xFFFFFFFF},
        {"wedge format 8", false, false, 0x25, 0, 8},
        {"stage texture beyond the textures", false, false, 145, 0, 1},
        {"module light beyond the lights", false, false, 0xD7, 8, 1},
        {"module face index beyond its wedges", false, false, 0xD5, 8, 0x00040004},
        {"wedge counts beyond the wedges", false, false, 0xD2, 0, 1000},
        {"face counts beyond the faces", false, false, 0xD3, 4, 1000},
        {"negative wedge count", false, false, 0xD2, 0, 0xFFFFFFFF},
        {"frame type 3", false, false, 0xD8, 0, 3},
        {"frame count beyond its module", false, false, 198, 0, 1000000},
        {"negative frame count", false, false, 198, 0, 0xFFFFFFFF},
        {"raw wedge count beyond the chunk", false, false, 0xD4, 4, 0x10000000},
        {"face count beyond the chunk", false, false, 0xD5, 4, 0x7FFFFFFF},
        {"element count beyond the chunk", false, false, 0xD1, 4, 5000},
        {"animation count beyond the chunk", false, false, 8, 4, 0xFFFFFFFF},
        {"attribute text beyond its chunk", false, false, 224, 0, 0x40000000},
        {"negative attribute text", false, false, 224, 0, 0xFFFFFFF0},
        {"position field of 30 bits", false, true, 0xE0, 0, 20},
        {"negative precision", false, true, 0xE0, 4, 0xFFFFFFFF},
        {"colour field of 9 bits", false, true, 0xE1, 0, 9},
        {"no colour bit", false, true, 0xE1, 0, 0},
        {"uv field of 25 bits", false, true, 0xE2, 0, 17},
        {"records shorter than the wedges", false, true, 0xDA, 4, 8},
        {"element material beyond the materials", true, false, 35, 0, 2},
        {"mesh light beyond the lights", true, false, 21, 8, 3},
        {"mesh face index beyond its wedges", true, false, 33, 8, 0x00050000},
        {"mesh wedges beyond the chunk", true, false, 34, 4, 100000},
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szWhat);
        Bytes oBytes = SmallFile(roCase.m_bMesh, roCase.m_bCompress);
        size_t uiBody = FindChunkBody(oBytes, roCase.m_uiChunk);
        // A result of 0 means the chunk was not found. Going on would overwrite the start of the
        // file, and the load could then fail for an unrelated reason.
        ASSERT_NE(uiBody, 0u);
        PutWord(oBytes, uiBody + (size_t)roCase.m_iWordOffset, roCase.m_uiValue);
        Msh_Scene oScene(nullptr);
        EXPECT_EQ(Load(oScene, oBytes, "bad.msh"), MSH_C_iLoadErrorDamaged);
        ExpectOnlyTheName(oScene, "bad.msh");
    }
}

TEST(MshDamage, MissingCountTablesAreDamage)
{
    Bytes oBytes = SmallFile(false, false);
    // Renaming hides the table behind an id the loader skips, while sizes and positions stay as
    // they were. The result of 1 confirms that exactly one chunk was renamed.
    EXPECT_EQ(RenameChunks(oBytes, 0xD3, 0x1D3), 1);
    Msh_Scene oFaceless(nullptr);
    EXPECT_EQ(Load(oFaceless, oBytes), 0) << "no face counted: nothing drawn, nothing read beyond";
    // The same bytes are changed again, so the second load lacks both the face and the wedge count
    // tables.
    EXPECT_EQ(RenameChunks(oBytes, 0xD2, 0x1D2), 1);
    Msh_Scene oScene(nullptr);
    EXPECT_EQ(Load(oScene, oBytes), MSH_C_iLoadErrorDamaged);
}

TEST(MshDamage, EveryTruncationFails)
{
    for (bool bCompress : {false, true})
    {
        Msh_Scene oBuilt(nullptr);
        BuildSmallScene(oBuilt, true, false);
        // The flag here packs the whole file on saving. It is separate from module compression,
        // which is off for both rounds.
        Bytes oWhole = Save(oBuilt, bCompress);
        // Every word boundary of the plain file, and a spread of cuts through the packed one.
        size_t uiStep = bCompress ? oWhole.size() / 40 + 1 : 4;
        // Cut 0 gives an empty file, and the complete size is left out because that file is valid.
        // For a packed file of 2000 bytes the step is 2000 / 40 + 1 = 51, which makes 40 cuts; the
        // + 1 keeps the step above zero for very short files.
        for (size_t uiCut = 0; uiCut < oWhole.size(); uiCut += uiStep)
        {
            Bytes oPart(oWhole.begin(), oWhole.begin() + (ptrdiff_t)uiCut);
            Msh_Scene oScene(nullptr);
            i32x iResult = Load(oScene, oPart, "cut.msh");
            // ASSERT ends the test at the first wrong cut, since the loop may otherwise repeat the
            // same failure for hundreds of positions.
            ASSERT_EQ(iResult, MSH_C_iLoadErrorDamaged) << "cut at " << uiCut << " of " << oWhole.size();
            ExpectOnlyTheName(oScene, "cut.msh");
        }
    }
}

TEST(MshDamage, ADamagedFileLogsTheFailedLine)
{
    Test_CTempFolder oFolder;
    std::string oBase = oFolder.m_fn_oPath("msh");
    Log::m_fn_vOpen(oBase.c_str(), 1, 128);
    Bytes oBytes = SmallFile(false, false);
    PutWord(oBytes, FindChunkBody(oBytes, 0x25), 9);
    Msh_Scene oScene(nullptr);
    EXPECT_EQ(Load(oScene, oBytes, "broken.msh"), MSH_C_iLoadErrorDamaged);
    // The good file is loaded after the broken one, so a failure state carried over from the first
    // load would show up in its log line.
    Msh_Scene oGood(nullptr);
    EXPECT_EQ(Load(oGood, SmallFile(false, false), "good.msh"), 0);
    // The log is flushed and closed before its file is read back, otherwise the lines may not have
    // reached the disk.
    Log::m_fn_poFlush();
    Log::m_fn_vClose();
    std::string oText = Test_CTempFolder::s_fn_oReadFile(oBase + ".log");
    EXPECT_NE(oText.find("[msh] broken.msh : Reading scene data... FAILED!"), std::string::npos) << oText;
    EXPECT_NE(oText.find("[msh] good.msh : Reading scene data... OK"), std::string::npos);
    EXPECT_EQ(oText.find("[msh] good.msh : Reading scene data... FAILED!"), std::string::npos);
}

TEST(MshOverLimit, TextsOf1024BytesAndMoreAreReadPastNotStored)
{
    struct SCase
    {
        std::string m_oText;
        bool m_bTerminate;
        const char *m_szExpected; // null: not stored
    };
    // With its terminator this text takes 1024 bytes, the first length that is refused. The case
    // before it takes 1023 and is still stored.
    const std::string oLong(1023, 'x');
    const SCase a_oCases[] = {
        {std::string(1022, 'y'), true, nullptr},
        {oLong, true, nullptr},
        {"abc", false, "abc"},
        {"", true, ""},
    };
    for (i32x iCase = 0; iCase < 4; ++iCase)
    {
        const SCase &roCase = a_oCases[iCase];
        // A std::string must not be built from a null pointer, so null becomes an empty text here.
        std::string oExpected = roCase.m_szExpected ? roCase.m_szExpected : "";
        if (iCase == 0)
            oExpected = roCase.m_oText; // 1023 bytes with the terminator: stored
        // The terminator is added as a string of one zero character, because appending an empty
        // literal would add nothing. The "abc" case goes without it and must still be read back as
        // "abc".
        std::string oBody = roCase.m_oText + (roCase.m_bTerminate ? std::string(1, '\0') : std::string());
        SCOPED_TRACE(testing::Message() << oBody.size() << " bytes");
        // The same text is written in three forms: the file record of a named texture, a bare
        // texture chunk, and an attribute that stores its length before the characters.
        Bytes oBytes = Craft([&](Chk_CSave &roSave) {
            roSave.vOpenChunk(1);
            roSave.vOpenChunk(2);
            roSave.vOpenArray(2);
            roSave.vOpenChunk(65, "named");
            roSave.vOpenArray(1);
            roSave.vOpenChunk(66);
            Array(roSave, 67, (ui32x)oBody.size(), oBody.data(), (ui32x)oBody.size());
            roSave.vCloseChunk(66);
            roSave.vCloseArray();
            roSave.vCloseChunk(65);
            Array(roSave, 64, (ui32x)oBody.size(), oBody.data(), (ui32x)oBody.size());
            roSave.vCloseArray();
            roSave.vCloseChunk(2);
            roSave.vOpenChunk(12);
            roSave.vOpenArray(1);
            roSave.vOpenChunk(228, "attribute");
            roSave.vCloseChunk(228);
            roSave.vCloseArray();
            roSave.vCloseChunk(12);
            roSave.vOpenChunk(8);
            roSave.vOpenArray(1);
            roSave.vOpenChunk(176);
            roSave.vOpenChunk(178);
            roSave.vOpenArray(1);
            roSave.vOpenChunk(224, "text");
            i32x iLength = (i32x)oBody.size();
            roSave.vWrite(&iLength, 4);
            roSave.vWrite(oBody.data(), (ui32x)oBody.size());
            roSave.vCloseChunk(224);
            roSave.vCloseArray();
            roSave.vCloseChunk(178);
            roSave.vCloseChunk(176);
            roSave.vCloseArray();
            roSave.vCloseChunk(8);
            roSave.vCloseChunk(1);
        });
        Msh_Scene oScene(nullptr);
        ASSERT_EQ(Load(oScene, oBytes), 0);
        // Case 1, with 1024 bytes, is the single one whose text is dropped; its load must succeed
        // all the same.
        bool bStored = iCase != 1;
        const char *szFile = oScene.GetTexture(0)->GetStoredFile(0);
        EXPECT_EQ(szFile != nullptr, bStored);
        if (szFile)
        {
            EXPECT_EQ(std::string(szFile), oExpected);
        }
        EXPECT_EQ(oScene.GetTexture(1)->GetNumFiles(), bStored ? 1 : 0);
        Msh_CAttribute *poText = oScene.GetAnimation(0)->FindAttribute("text");
        ASSERT_NE(poText, nullptr);
        // The attribute keeps its name and place when the text is too long, but has no value, so
        // its type is NULL.
        EXPECT_EQ(poText->GetType(), bStored ? Msh_EAttributeType_STRING : Msh_EAttributeType_NULL);
        if (bStored)
        {
            EXPECT_EQ(std::string(poText->GetString()), oExpected);
        }
    }
}

TEST(MshOverLimit, AThirdModuleLightIndexIsReadPast)
{
    Msh_Scene oBuilt(nullptr);
    BuildSmallScene(oBuilt, false, false);
    oBuilt.AddLight("second");
    oBuilt.AddLight("third");
    Msh_CModule *po = oBuilt.GetAnimation(0)->GetLod(0)->GetModule(0);
    po->SetNumLights(2);
    // The indices 2 and 1 differ from each other and from their slot numbers, so swapped or
    // default entries would be noticed.
    po->SetLightIndex(0, 2);
    po->SetLightIndex(1, 1);
    Bytes oBytes = Save(oBuilt);
    // Make the light array three long, the third index out of any table.
    size_t uiBody = FindChunkBody(oBytes, 0xD7);
    // The body holds the array start, the count, two indices and the end mark, four bytes each.
    // The first 16 bytes are kept, 99 and a new end mark follow, and copying resumes at 20, behind
    // the old end mark.
    Bytes oLonger(oBytes.begin(), oBytes.begin() + (ptrdiff_t)uiBody + 16);
    ui32x a2_uiTail[2] = {99, Chk_Array_End};
    oLonger.insert(oLonger.end(), (ui8x *)a2_uiTail, (ui8x *)a2_uiTail + 8);
    oLonger.insert(oLonger.end(), oBytes.begin() + (ptrdiff_t)uiBody + 20, oBytes.end());
    PutWord(oLonger, uiBody + 4, 3);
    // Every enclosing chunk grows by the four bytes.
    for (size_t i = 0; i < uiBody; i += 4)
    {
        ui32x a3_ui[3];
        memcpy(a3_ui, &oLonger[i], 12);
        // A chunk that starts before the light array and reaches past its body start contains it,
        // or is the light chunk itself. Earlier neighbours end sooner and keep their size. A chunk
        // at 40 with size 100 and a body start of 120 becomes 104.
        if (a3_ui[0] == Chk_Begin && i + a3_ui[1] > uiBody)
            PutWord(oLonger, i + 4, a3_ui[1] + 4);
    }
    Msh_Scene oScene(nullptr);
    ASSERT_EQ(Load(oScene, oLonger), 0);
    Msh_CModule *poRead = oScene.GetAnimation(0)->GetLod(0)->GetModule(0);
    // Index 99 would count as damage in one of the two stored slots; as a third entry it is
    // dropped without being checked.
    EXPECT_EQ(poRead->GetNumLights(), 2);
    EXPECT_EQ(poRead->GetLightIndex(0), 2);
    EXPECT_EQ(poRead->GetLightIndex(1), 1);
}
