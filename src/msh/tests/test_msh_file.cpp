// The MSH file as the loader reads it: record forms, order rules, repetitions and the
// edge cases of each record kind, from files made by hand with the chunk writer.
#include "MshTestTools.h"
#include "basic/Assert.h"
#include "memory/Mem_Block.h"

using namespace msh_test;

namespace
{
// One animation whose LOD chunks carry their index as level tag; the record is written by
// the step after the LOD array.
Bytes AnimationFile(i32x _iLods, const std::function<void(Chk_CSave &)> &_roAfter = nullptr,
                    const std::function<void(Chk_CSave &, i32x)> &_roInLod = nullptr)
{
    // The callback writes the content of a single animation record. The LOD array is complete
    // before _roAfter runs, which lets a test place a chunk behind the LODs.
    return TopLevel(8, 176, 1, [&](Chk_CSave &roSave, i32x) {
        roSave.vOpenChunk(177);
        // With _iLods at 0 the array is still written, but empty, so the loader meets an LOD chunk
        // without any LOD.
        roSave.vOpenArray((ui32x)_iLods);
        for (i32x i = 0; i < _iLods; ++i)
        {
            roSave.vOpenChunk(192);
            // The tag records the original position, so a test can tell which LODs remain after
            // the finer ones are dropped.
            Int(roSave, 193, i);
            // Both steps are optional: an empty std::function tests as false, and calling it would
            // throw.
            if (_roInLod)
                _roInLod(roSave, i);
            roSave.vCloseChunk(192);
        }
        roSave.vCloseArray();
        roSave.vCloseChunk(177);
        if (_roAfter)
            _roAfter(roSave);
    });
}
} // namespace

TEST(MshFileLayout, AnOuterChunkOfAnyIdWithoutContentIsAnEmptyScene)
{
    for (ui32x uiId : {0u, 1u, 12345u, 0xFFFFFFF0u})
    {
        // The id of the outer chunk is varied from 0 to a very large number, since the loader is
        // expected to accept whatever id it finds there.
        Bytes oBytes = Craft([&](Chk_CSave &roSave) { Empty(roSave, uiId, "outer"); });
        Msh_Scene oScene(nullptr);
        EXPECT_EQ(Load(oScene, oBytes), 0);
        EXPECT_EQ(oScene.GetNumAnimations() + oScene.GetNumMeshes() + oScene.GetNumMaterials() + oScene.GetNumLights(), 0);
    }
    Msh_Scene oScene(nullptr);
    // Bytes without an outer chunk differ from an outer chunk without content: the former are
    // damage, the latter an empty scene.
    EXPECT_EQ(Load(oScene, Bytes()), MSH_C_iLoadErrorDamaged) << "no outer chunk at all";
}

TEST(MshFileLayout, UnknownIdsAreSkippedAndRecordsTakeTheirChunksInAnyOrder)
{
    Bytes oBytes = Craft([](Chk_CSave &roSave) {
        // The outer id is itself an unusual one, and the lights come before the materials, so
        // neither the outer id nor the order of the tables may matter.
        roSave.vOpenChunk(7777);
        Int(roSave, 77, 5); // unknown top-level chunk
        roSave.vOpenChunk(7);
        roSave.vOpenArray(1);
        roSave.vOpenChunk(160, "lamp");
        Floats(roSave, 166, {7, 8, 9});
        // An unknown id inside a record must be skipped without losing the chunks after it;
        // direction and type follow here.
        Int(roSave, 199, 1);
        Floats(roSave, 163, {0, 0, -1});
        Int(roSave, 161, 2);
        Floats(roSave, 166, {1, 2, 3}); // repeated: the last one wins
        roSave.vCloseChunk(160);
        roSave.vCloseArray();
        roSave.vCloseChunk(7);
        roSave.vOpenChunk(3);
        roSave.vOpenArray(1);
        roSave.vOpenChunk(48, "mat");
        Int(roSave, 50, 1);
        roSave.vOpenChunk(53);
        roSave.vOpenArray(1);
        roSave.vOpenChunk(144);
        Int(roSave, 999, 4);
        Int(roSave, 146, 5);
        roSave.vCloseChunk(144);
        roSave.vCloseArray();
        roSave.vCloseChunk(53);
        // The blending mode comes after the stage array, so reading the stages must not end the
        // material record.
        Int(roSave, 49, 6);
        roSave.vCloseChunk(48);
        roSave.vCloseArray();
        roSave.vCloseChunk(3);
        roSave.vCloseChunk(7777);
    });
    Msh_Scene oScene(nullptr);
    ASSERT_EQ(Load(oScene, oBytes), 0);
    ASSERT_EQ(oScene.GetNumLights(), 1);
    Msh_CLight *poLight = oScene.GetLight(0);
    EXPECT_STREQ(poLight->GetName(), "lamp");
    EXPECT_EQ(poLight->GetType(), 2);
    EXPECT_EQ(poLight->GetDirection()[2], -1.0f);
    // The first component is 1 from the second colour chunk; a value of 7 would mean that the
    // first one had been kept.
    EXPECT_EQ(poLight->GetExtraColour()[0], 1.0f);
    ASSERT_EQ(oScene.GetNumMaterials(), 1);
    EXPECT_EQ(oScene.GetMaterial(0)->GetBlendingMode(), 6);
    // The stage value 5 is 1 + 4, so the flags at positions 0 and 2 are set.
    EXPECT_EQ(oScene.GetMaterial(0)->GetStage(0)->m_a3_iFlag[0], 1);
    EXPECT_EQ(oScene.GetMaterial(0)->GetStage(0)->m_a3_iFlag[2], 1);
}

TEST(MshFileLayout, RepeatedTopLevelChunksResizeOrAppend)
{
    // Writes one texture table whose file names are the given prefix plus the slot number. The
    // prefix shows later which table a surviving name came from.
    auto oTextureArray = [](Chk_CSave &roSave, i32x _iCount, const char *_szFile) {
        roSave.vOpenChunk(2);
        roSave.vOpenArray((ui32x)_iCount);
        for (i32x i = 0; i < _iCount; ++i)
        {
            roSave.vOpenChunk(64);
            std::string oName = std::string(_szFile) + std::to_string(i);
            roSave.vOpenArray((ui32x)oName.size() + 1);
            // The size is one more than the text length so that the terminating zero from c_str is
            // written as well.
            roSave.vWrite(oName.c_str(), (ui32x)oName.size() + 1);
            roSave.vCloseArray();
            roSave.vCloseChunk(64);
        }
        roSave.vCloseArray();
        roSave.vCloseChunk(2);
    };
    auto oLights = [](Chk_CSave &roSave, i32x _iCount) {
        roSave.vOpenChunk(7);
        roSave.vOpenArray((ui32x)_iCount);
        for (i32x i = 0; i < _iCount; ++i)
            Empty(roSave, 160, "l");
        roSave.vCloseArray();
        roSave.vCloseChunk(7);
    };
    Bytes oBytes = Craft([&](Chk_CSave &roSave) {
        roSave.vOpenChunk(1);
        oTextureArray(roSave, 3, "first");
        oTextureArray(roSave, 0, "none");   // n = 0: the table stays as it is
        oTextureArray(roSave, 2, "second"); // resized to 2, the slots keep their first names
        // Light tables add up instead of resizing: 2 + 0 + 1 gives the three lights expected
        // below.
        oLights(roSave, 2);
        oLights(roSave, 0);
        oLights(roSave, 1);
        roSave.vCloseChunk(1);
    });
    Msh_Scene oScene(nullptr);
    ASSERT_EQ(Load(oScene, oBytes), 0);
    ASSERT_EQ(oScene.GetNumTextures(), 2);
    // Slot 0 keeps "first0" although the last table offered "second0", because a slot that already
    // has a name is not renamed.
    EXPECT_STREQ(oScene.GetTexture(0)->GetFile(0), "first0");
    EXPECT_STREQ(oScene.GetTexture(1)->GetFile(0), "first1");
    EXPECT_EQ(oScene.GetNumLights(), 3);
}

TEST(MshFileLayout, TheFirstLodSettingDropsTheFinerLods)
{
    struct SCase
    {
        i32x m_iLods, m_iFirstLod;
        std::vector<i32x> m_oTags;
    };
    // The first LOD kept is the smaller of the setting and the last index. Four LODs from 9 leave
    // the one tagged 3, and one LOD from 3 leaves the one tagged 0, so at least one LOD remains
    // when the file has any.
    const SCase a_oCases[] = {{4, 0, {0, 1, 2, 3}}, {4, 2, {2, 3}}, {4, 9, {3}}, {4, 4, {3}}, {1, 3, {0}}};
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(testing::Message() << roCase.m_iLods << " LODs from " << roCase.m_iFirstLod);
        Msh_Scene oScene(nullptr);
        // The setting must be made before Load, because it decides which LODs are kept while
        // reading.
        oScene.SetFirstLod(roCase.m_iFirstLod);
        ASSERT_EQ(Load(oScene, AnimationFile(roCase.m_iLods)), 0);
        Msh_CAnimation *po = oScene.GetAnimation(0);
        ASSERT_EQ(po->GetNumLods(), (i32x)roCase.m_oTags.size());
        for (size_t i = 0; i < roCase.m_oTags.size(); ++i)
            EXPECT_EQ(po->GetLod((i32x)i)->GetLevel(), roCase.m_oTags[i]);
    }
    Msh_Scene oScene(nullptr);
    // The report counter is cumulative, so the test compares it with its value before the load. A
    // file without LODs loads with result 0 but raises a report.
    ui32x uiBefore = fn_uiAssertGetReportCount();
    ASSERT_EQ(Load(oScene, AnimationFile(0)), 0);
    EXPECT_EQ(oScene.GetAnimation(0)->GetNumLods(), 0);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiBefore) << "pb with lod";
}

TEST(MshFileLayout, PerFramePositionsSetTheFrameCountAndTheTranslation)
{
    // Fifteen floats are five positions of three components, hence the count of 5 in the array and
    // five frames after loading.
    const f32x a15_fPositions[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    CMatrix oTransform;
    oTransform.m_fn_vSetIdentity();
    oTransform.m_a16_fData[12] = 100.0f;
    // A scale entry other than 1 shows whether the positions replace just the translation or the
    // whole matrix.
    oTransform.m_a16_fData[0] = 2.0f;
    auto oPositions = [&](Chk_CSave &roSave, i32x) { Array(roSave, 196, 5, a15_fPositions, sizeof(a15_fPositions)); };
    auto oTransformChunk = [&](Chk_CSave &roSave) {
        roSave.vOpenChunk(181);
        roSave.vWrite(&oTransform, 64);
        roSave.vCloseChunk(181);
    };
    // The transform chunk before the LODs: the positions then overwrite its translation.
    Bytes oBefore = TopLevel(8, 176, 1, [&](Chk_CSave &roSave, i32x) {
        // Order decides the result here: this matrix is read first, and the first frame position
        // then replaces its translation of 100, 0, 0 by 1, 2, 3.
        oTransformChunk(roSave);
        roSave.vOpenChunk(177);
        roSave.vOpenArray(1);
        roSave.vOpenChunk(192);
        oPositions(roSave, 0);
        roSave.vCloseChunk(192);
        roSave.vCloseArray();
        roSave.vCloseChunk(177);
    });
    Msh_Scene oScene(nullptr);
    ASSERT_EQ(Load(oScene, oBefore), 0);
    Msh_CAnimation *po = oScene.GetAnimation(0);
    EXPECT_EQ(po->GetLod(0)->GetNumFrames(), 5);
    EXPECT_EQ(po->GetTransform().m_a16_fData[12], 1.0f);
    EXPECT_EQ(po->GetTransform().m_a16_fData[13], 2.0f);
    EXPECT_EQ(po->GetTransform().m_a16_fData[14], 3.0f);
    EXPECT_EQ(po->GetTransform().m_a16_fData[0], 2.0f);
    // The file contains no instance record, yet instance 0 exists after loading and holds the same
    // 64 bytes as the final transform, translation included.
    EXPECT_EQ(0, memcmp(&oScene.GetAnimationInstance(0)->GetMatrix(), &po->GetTransform(), 64));

    Msh_Scene oAfter(nullptr);
    ASSERT_EQ(Load(oAfter, AnimationFile(1, oTransformChunk, oPositions)), 0);
    // With the matrix behind the LODs, the whole transform is overwritten last and the 100 stays.
    // The frame count still comes from the positions.
    EXPECT_EQ(oAfter.GetAnimation(0)->GetTransform().m_a16_fData[12], 100.0f);
    EXPECT_EQ(oAfter.GetAnimation(0)->GetLod(0)->GetNumFrames(), 5);
}

TEST(MshFileLayout, AttributeFormsAndTheirNames)
{
    Bytes oBytes = TopLevel(8, 176, 1, [](Chk_CSave &roSave, i32x) {
        roSave.vOpenChunk(178);
        roSave.vOpenArray(5);
        roSave.vOpenChunk(224, "text");
        // The length counts the terminator: three letters plus the zero make 4.
        i32x iLength = 4;
        roSave.vWrite(&iLength, 4);
        roSave.vWrite("abc", 4);
        roSave.vCloseChunk(224);
        Int(roSave, 225, 0); // no description: an unnamed attribute
        roSave.vOpenChunk(226, "real");
        f32x f = 0.5f;
        roSave.vWrite(&f, 4);
        roSave.vCloseChunk(226);
        // A 228 record holds its name in its own description and its value in a nested chunk. When
        // the nested text chunk has no body, the value is taken from that chunk's description.
        roSave.vOpenChunk(228, "record");
        Empty(roSave, 224, "from the description");
        Empty(roSave, 227, "remark");
        roSave.vCloseChunk(228);
        roSave.vOpenChunk(228, "twice");
        // Two values in one record are tolerated: the load succeeds, a report is raised and the
        // later value, 2, is kept.
        Int(roSave, 225, 1);
        Int(roSave, 225, 2);
        roSave.vCloseChunk(228);
        roSave.vCloseArray();
        roSave.vCloseChunk(178);
    });
    Msh_Scene oScene(nullptr);
    // Two things in this file raise reports, the second value and the absence of LODs, so the test
    // asks for an increase and not for an exact number.
    ui32x uiBefore = fn_uiAssertGetReportCount();
    ASSERT_EQ(Load(oScene, oBytes), 0);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiBefore) << "second value and missing LOD reported";
    Msh_CAnimation *po = oScene.GetAnimation(0);
    ASSERT_EQ(po->GetNumAttributes(), 5);
    EXPECT_STREQ(po->FindAttribute("text")->GetString(), "abc");
    // Without a description the name is a null pointer, not an empty string, so this attribute has
    // to be reached by its index.
    EXPECT_EQ(po->GetAttribute(1)->GetName(), nullptr);
    EXPECT_EQ(po->GetAttribute(1)->GetInt(), 0);
    EXPECT_EQ(po->FindAttribute("real")->GetFloat(), 0.5f);
    EXPECT_STREQ(po->FindAttribute("record")->GetString(), "from the description");
    EXPECT_STREQ(po->FindAttribute("record")->GetComment(), "remark");
    EXPECT_EQ(po->FindAttribute("twice")->GetInt(), 2);
    EXPECT_EQ(po->FindAttribute("missing"), nullptr);
}

TEST(MshFileLayout, TexturesAndTheirFiles)
{
    Bytes oBytes = TopLevel(2, 65, 1, [](Chk_CSave &roSave, i32x) {
        roSave.vOpenArray(2);
        roSave.vOpenChunk(66);
        // Six bytes are the five letters of "a.tga" and the terminator.
        Array(roSave, 67, 6, "a.tga", 6);
        Array(roSave, 67, 6, "b.tga", 6); // the slot keeps its first name
        // This chunk has no body; its presence alone sets m_bSpecial.
        Empty(roSave, 68);
        roSave.vCloseChunk(66);
        roSave.vOpenChunk(66);
        // Chunk 69 holds a name relative to the scene file, unlike chunk 67, whose name is used as
        // it stands.
        Array(roSave, 69, 6, "c.tga", 6);
        roSave.vCloseChunk(66);
        roSave.vCloseArray();
    }, "tex");
    Msh_Scene oScene(nullptr);
    // The scene name contains directories so that the relative file gets a visible prefix: "c.tga"
    // is stored as "a/b/c.tga", while GetFile still returns the short form.
    ASSERT_EQ(Load(oScene, oBytes, "a/b/scene.msh"), 0);
    Msh_Texture *po = oScene.GetTexture(0);
    EXPECT_STREQ(po->GetName(), "tex");
    EXPECT_EQ(po->m_bSpecial, 1);
    EXPECT_STREQ(po->GetFile(0), "a.tga");
    EXPECT_STREQ(po->GetStoredFile(1), "a/b/c.tga");
    EXPECT_STREQ(po->GetFile(1), "c.tga");

    // A copy into another scene keeps the directory and the display name apart.
    Msh_Scene oOther(nullptr);
    Msh_Texture *poCopy = oOther.GetTexture(oOther.AddTexture(nullptr, 9));
    // The copy must take over the stored path as it is. The other scene has loaded no file, so it
    // has no directory of its own from which to rebuild it.
    poCopy->CopyFrom(po);
    EXPECT_STREQ(poCopy->GetName(), "tex");
    EXPECT_EQ(poCopy->m_bSpecial, 1);
    EXPECT_STREQ(poCopy->GetStoredFile(1), "a/b/c.tga");
    EXPECT_STREQ(poCopy->GetFile(1), "c.tga");
    EXPECT_FALSE(poCopy->IsRelativeFile(0));

    // No file record: "Null.tga", one file to draw.
    Bytes oEmpty = TopLevel(2, 65, 1, [](Chk_CSave &roSave, i32x) {
        roSave.vOpenArray(0);
        roSave.vCloseArray();
    });
    Msh_Scene oNone(nullptr);
    ASSERT_EQ(Load(oNone, oEmpty), 0);
    // The texture has no file of its own, but drawing code gets a count of 1 and a fallback name,
    // so it need not handle an empty texture.
    EXPECT_EQ(oNone.GetTexture(0)->GetNumFilesForDrawing(), 1);
    EXPECT_STREQ(oNone.GetTexture(0)->GetFile(0), "Null.tga");

    // An element of another kind leaves its texture empty.
    Bytes oOtherKind = TopLevel(2, 70, 2, [](Chk_CSave &roSave, i32x) { Int(roSave, 1, 1); });
    Msh_Scene oSkipped(nullptr);
    ASSERT_EQ(Load(oSkipped, oOtherKind), 0);
    // The table size comes from the array count, so skipped elements still occupy their slots and
    // the indices of later textures do not shift.
    EXPECT_EQ(oSkipped.GetNumTextures(), 2);
    EXPECT_EQ(oSkipped.GetTexture(1)->GetNumFiles(), 0);
}

TEST(MshFileLayout, MaterialShortcutsAndStageArrays)
{
    struct SCase
    {
        const char *m_szWhat;
        std::function<void(Chk_CSave &)> m_oBody;
        // These are the expected results: the stage count, then the texture, shading mode and
        // first two flags of stage 0.
        i32x m_iStages, m_iTexture, m_iShading, m_iFlag0, m_iFlag1;
    };
    auto oStages = [](i32x _iCount) {
        // The count is captured by value because the returned function runs after oStages has
        // ended.
        return [_iCount](Chk_CSave &roSave) {
            roSave.vOpenChunk(53);
            roSave.vOpenArray((ui32x)_iCount);
            for (i32x i = 0; i < _iCount; ++i)
            {
                roSave.vOpenChunk(144);
                // The fourth stage names texture 9 although the scene has one texture. The load
                // may succeed only because that stage is read past and its index is not checked.
                Int(roSave, 145, i == 3 ? 9 : 0);
                // The second byte arrives as m_iAddressMode2 and the third as the shading mode, so
                // stage 0 gets 5 and 7. The shading value grows with the stage, which would expose
                // stages stored in the wrong slot.
                ui8x a4_ui8[4] = {2, 5, (ui8x)(7 + i), 1};
                roSave.vOpenChunk(147);
                roSave.vWrite(a4_ui8, 4);
                roSave.vCloseChunk(147);
                roSave.vCloseChunk(144);
            }
            roSave.vCloseArray();
            roSave.vCloseChunk(53);
        };
    };
    // The shortcuts create one stage without a stage array: a single texture also sets shading
    // mode 4, and the flag value 3 sets the first two flags. An empty stage array leaves zero
    // stages.
    const SCase a_oCases[] = {
        {"single texture", [](Chk_CSave &roSave) { Int(roSave, 51, 0); }, 1, 0, 4, 0, 0},
        {"flags", [](Chk_CSave &roSave) { Int(roSave, 52, 3); }, 1, 0, 0, 1, 1},
        {"no stage", oStages(0), 0, 0, 0, 0, 0},
        {"two stages", oStages(2), 2, 0, 7, 0, 0},
        {"a fourth stage is read past", oStages(4), 3, 0, 7, 0, 0},
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szWhat);
        Msh_Scene oScene(nullptr);
        // The texture must exist before loading, since a stage with texture index 0 would
        // otherwise point beyond the table and count as damage.
        oScene.AddTexture("t", 0);
        ASSERT_EQ(Load(oScene, TopLevel(3, 48, 1, [&](Chk_CSave &roSave, i32x) { roCase.m_oBody(roSave); })), 0);
        ASSERT_EQ(oScene.GetNumMaterials(), 1);
        const Msh_Material *po = oScene.GetMaterial(0);
        EXPECT_EQ(po->GetNumStages(), roCase.m_iStages);
        EXPECT_EQ(po->GetStage(0)->m_iTextureIndex, roCase.m_iTexture);
        EXPECT_EQ(po->GetStage(0)->m_iShadingMode, roCase.m_iShading);
        EXPECT_EQ(po->GetStage(0)->m_a3_iFlag[0], roCase.m_iFlag0);
        EXPECT_EQ(po->GetStage(0)->m_a3_iFlag[1], roCase.m_iFlag1);
        // A stage beyond the count can still be read and holds its defaults: 4 for the second
        // stage here, 3 for the first in the line below.
        EXPECT_EQ(po->GetStage(1)->m_iAddressMode2, roCase.m_iStages >= 2 ? 5 : 4);
        // Shading mode 7 occurs just in the cases with a filled stage array. The two shortcuts
        // also have one stage, but write no address modes and must show the default 3.
        EXPECT_EQ(po->GetStage(0)->m_iAddressMode2, roCase.m_iStages >= 1 && roCase.m_iShading == 7 ? 5 : 3);
    }
}

TEST(MshFileLayout, MeshElementsLightsAndLights)
{
    // The buffer is sized for the larger wedge: 24 bytes without normals and 36 with them, so it
    // serves both layouts.
    std::vector<ui8x> oWedges(3 * 36, 0);
    const ui16x a3_uiFace[3] = {0, 1, 2};
    auto oElement = [&](Chk_CSave &roSave, bool _bNormalsFirst) {
        roSave.vOpenChunk(20);
        roSave.vOpenArray(1);
        roSave.vOpenChunk(32);
        // The empty chunk switches the element to wedges with normals. It has to come before the
        // wedge array, because the wedge size is fixed when that array is read.
        if (_bNormalsFirst)
            Empty(roSave, 36);
        Int(roSave, 35, 0);
        Array(roSave, 33, 1, a3_uiFace, 6);
        // The count is 3 in both layouts and only the byte size differs, 108 or 72, to match the
        // wedge size in force at this point.
        Array(roSave, 34, 3, oWedges.data(), _bNormalsFirst ? 3 * 36 : 3 * 24);
        if (!_bNormalsFirst)
            Empty(roSave, 36);
        roSave.vCloseChunk(32);
        roSave.vCloseArray();
        roSave.vCloseChunk(20);
    };
    // The first two entries, 2 and 0, differ from their positions, so the checks can tell stored
    // indices from default ones.
    const i32x a3_iLights[3] = {2, 0, 1};
    auto oFile = [&](bool _bNormalsFirst, i32x _iLights) {
        return Craft([&](Chk_CSave &roSave) {
            roSave.vOpenChunk(1);
            roSave.vOpenChunk(7);
            roSave.vOpenArray(3);
            for (i32x i = 0; i < 3; ++i)
            {
                roSave.vOpenChunk(160);
                Int(roSave, 161, 3);
                Floats(roSave, 163, {0, -1, 0});
                roSave.vCloseChunk(160);
            }
            roSave.vCloseArray();
            roSave.vCloseChunk(7);
            roSave.vOpenChunk(1);
            roSave.vOpenArray(1);
            roSave.vOpenChunk(16, "m");
            oElement(roSave, _bNormalsFirst);
            Array(roSave, 21, (ui32x)_iLights, a3_iLights, 4 * (ui32x)_iLights);
            roSave.vCloseChunk(16);
            roSave.vCloseArray();
            roSave.vCloseChunk(1);
            roSave.vCloseChunk(1);
        });
    };
    Msh_Scene oScene(nullptr);
    ASSERT_EQ(Load(oScene, oFile(true, 2)), 0);
    Msh_Mesh *poMesh = oScene.GetMesh(0);
    EXPECT_EQ(poMesh->GetNumLights(), 2);
    // The second index is 0, as written, not 1 as its slot number would suggest.
    EXPECT_EQ(poMesh->GetLightIndex(1), 0);
    EXPECT_EQ(poMesh->GetElement(0)->GetWedgeSize(), 36);
    EXPECT_EQ(poMesh->GetElement(0)->m_iNumWedges, 3);
    // A light with only a type and a direction has no colour.
    for (i32x k = 0; k < 3; ++k)
        EXPECT_EQ(oScene.GetLight(0)->GetAmbient()[k] + oScene.GetLight(0)->GetDiffuse()[k] + oScene.GetLight(0)->GetExtraColour()[k], 0.0f);

    // A third light index is read past.
    Msh_Scene oThree(nullptr);
    ASSERT_EQ(Load(oThree, oFile(true, 3)), 0);
    EXPECT_EQ(oThree.GetMesh(0)->GetNumLights(), 2);
    EXPECT_EQ(oThree.GetMesh(0)->GetLightIndex(0), 2);

    // Normals marked after the wedges were read leave wedges of the wrong size: damaged.
    Msh_Scene oLate(nullptr);
    // Three wedges were read at 24 bytes each, 72 in all. The late mark raises the wedge size to
    // 36, for which three wedges would need 108 bytes, so the element is refused.
    EXPECT_EQ(Load(oLate, oFile(false, 1)), MSH_C_iLoadErrorDamaged);
    EXPECT_EQ(oLate.GetNumMeshes(), 0);
}

TEST(MshElement, AllocationsReplaceTheirBuffers)
{
    Msh_Scene oScene(nullptr);
    Msh_Element oElement(&oScene);
    oElement.AllocFaces(3);
    oElement.AllocFaces(5);
    EXPECT_EQ(oElement.m_iNumFaces, 5);
    // Face 4 exists only in the second buffer of five faces, and its zero shows that a new buffer
    // is cleared.
    EXPECT_EQ(oElement.GetFace(4)[2], 0);
    oElement.AllocWedges(2);
    EXPECT_EQ(oElement.m_iWedgeBytes, 48);
    // Marking normals changes the wedge size from 24 to 36 but leaves the buffer alone. Wedge 1
    // would then span bytes 36 to 72 of a 48-byte buffer, so GetWedge must return null until the
    // wedges are allocated again.
    oElement.SetNormals();
    EXPECT_FALSE(oElement.HasWholeWedges());
    EXPECT_EQ(oElement.GetWedge(1), nullptr) << "no wedge beyond the buffer";
    oElement.AllocWedges(2);
    EXPECT_EQ(oElement.m_iWedgeBytes, 72);
    Msh_SWorkingWedge oWedge;
    // Clear must come before the fields are set; it also supplies the colour byte of 255 checked
    // at offset 24.
    oWedge.Clear();
    oWedge.m_a3_fNormal[1] = 1.0f;
    oWedge.m_a2_fUV[0] = 0.5f;
    oElement.SetWedge(1, oWedge);
    ui8x *p = oElement.GetWedge(1);
    EXPECT_EQ(p[24], 255);
    f32x f;
    // The normal starts at byte 12, so its second component is at 16; the texture coordinates
    // start at 28, behind the four colour bytes. memcpy reads the floats without casting the byte
    // pointer.
    memcpy(&f, p + 16, 4);
    EXPECT_EQ(f, 1.0f);
    memcpy(&f, p + 28, 4);
    EXPECT_EQ(f, 0.5f);
}

TEST(MshAnimationOps, FillLevelMergeAndCopy)
{
    Msh_Scene oScene(nullptr);
    Msh_CAnimation *poSource = oScene.GetAnimation(oScene.AddAnimation("source"));
    Msh_CAnimationLod *poLod = poSource->GetLod(poSource->AddLod(0));
    // The two modules differ in format and wedge count, so that the merged module has to handle
    // both wedge sizes, 24 and 36 bytes.
    BuildFormatsModule(poLod->GetModule(poLod->AddModule("a")), {3}, 4, 1);
    BuildFormatsModule(poLod->GetModule(poLod->AddModule("b")), {7}, 3, 1);

    Msh_CAnimation *poTarget = oScene.GetAnimation(oScene.AddAnimation("target"));
    poTarget->AddLod(0);
    poTarget->GetLod(0)->AddModule(nullptr);
    // The source has a single LOD, while the target must reach index 3. The new LODs 1 to 3 are
    // all tagged with level 3, but just the last one receives the elements of the source modules.
    poTarget->FillLevel(poSource, 3);
    ASSERT_EQ(poTarget->GetNumLods(), 4);
    for (i32x i = 1; i < 4; ++i)
        EXPECT_EQ(poTarget->GetLod(i)->GetLevel(), 3);
    Msh_CModule *poMerged = poTarget->GetLod(3)->GetModule(0);
    EXPECT_EQ(poMerged->GetNumElements(), 2);
    EXPECT_EQ(poTarget->GetLod(2)->GetModule(0)->GetNumElements(), 0);
    // The order matters: FillLevel sets up the elements, PrepareForMerging follows, and
    // MergeIntoLevel then brings in the source data. The element count is 2 before and after, so
    // merging does not add them a second time.
    poTarget->PrepareForMerging();
    poTarget->MergeIntoLevel(poSource, 3);
    EXPECT_EQ(poMerged->GetNumElements(), 2);
    // The wedge buffer is measured in bytes: four wedges of 24 and three of 36 make 204.
    EXPECT_EQ(poMerged->m_iAllocatedWedges, 4 * 24 + 3 * 36);
    EXPECT_EQ(poMerged->GetWedgeFormat(1), 7u);
    EXPECT_EQ(poTarget->GetLod(0)->GetModule(0)->GetNumElements(), 0) << "merged into LOD 3 only";

    Msh_CAnimation *poCopy = oScene.GetAnimation(oScene.AddAnimation(nullptr));
    // A second LOD is added to the source before copying, so the test also covers more than one
    // LOD and the order of their modules.
    poSource->AddLod(1);
    poSource->GetLod(1)->AddModule("c");
    poCopy->CopyFrom(poSource);
    EXPECT_STREQ(poCopy->GetName(), "source");
    EXPECT_EQ(poCopy->GetNumAttributes(), 0);
    ASSERT_EQ(poCopy->GetNumLods(), 2);
    EXPECT_STREQ(poCopy->GetLod(0)->GetModule(1)->GetName(), "b");
    EXPECT_STREQ(poCopy->GetLod(1)->GetModule(0)->GetName(), "c");
    EXPECT_EQ(poCopy->GetLod(1)->GetLevel(), 1);
    // Names and counts could match while the geometry differs, so the contents of the first module
    // are compared as well.
    ExpectSameModule(poSource->GetLod(0)->GetModule(0), poCopy->GetLod(0)->GetModule(0));
}
