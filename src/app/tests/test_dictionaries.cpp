// The game world's dictionaries: one load per scene file, the stored object first and clones
// after, "ClearDicos" reloading, a missing file, names of the same key kept apart, and the font
// keys with their dictionary answering the stored font.
#include "app/GameWorldDictionary.h"
#include "basic/Assert.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiStream.h"
#include <cstring>
#include <gtest/gtest.h>

namespace
{
// Gives each test its own temporary folder and its own set of dictionaries, so entry and creation
// counts start from nothing. The tests write small scene files into the folder, then ask for
// objects only by firing the game world's signals. The dictionaries made in SetUp are then
// inspected through their counters. Those counters separate a real load from a copy, which the
// returned objects alone could not show.
class Dictionaries : public testing::Test
{
protected:
    Test_CTempFolder m_oFolder;
    std::unique_ptr<CGameWorldDictionaries> m_poDictionaries;

    void SetUp() override
    {
        NiInit();
        m_poDictionaries = std::make_unique<CGameWorldDictionaries>();
    }
    // Runs before the fixture's members are destroyed, so the dictionaries go while the temporary
    // folder still exists.
    void TearDown() override { m_poDictionaries.reset(); }

    // Writes a scene file holding one named node and returns its full path, which the tests use as
    // the dictionary name. Calling it again with the same file name replaces the content, so the
    // node's name tells which version of the file was read. A failed save is reported but does not
    // stop the test.
    std::string m_fn_oSaveNode(const char *_szFile, const char *_szName)
    {
        NiPointer<NiNode> spNode = new NiNode();
        spNode->SetName(_szName);
        const std::string oPath = m_oFolder.m_fn_oPath(_szFile);
        NiStream kStream;
        kStream.InsertObject(spNode);
        EXPECT_TRUE(kStream.Save(oPath.c_str()));
        return oPath;
    }
    // Asks for a scene object as the game does, through the signal and not through the dictionary
    // object. The result goes into _rspOut; the return value is 1 when an object was given and 0
    // when there was none.
    i32x m_fn_iScene(NiObjectPtr &_rspOut, const std::string &_roName)
    {
        return GameWorldSignal_GetSceneObject()->Fire2(&_rspOut, _roName.c_str());
    }
};
} // namespace

TEST_F(Dictionaries, SceneObjectLoadedOnceThenCloned)
{
    const std::string oPath = m_fn_oSaveNode("rider.nif", "Rider");
    NiObjectPtr spFirst, spSecond, spThird;
    EXPECT_EQ(m_fn_iScene(spFirst, oPath), 1);
    EXPECT_EQ(m_fn_iScene(spSecond, oPath), 1);
    EXPECT_EQ(m_fn_iScene(spThird, oPath), 1);
    // Three requests but one creation: the second and third objects did not come from the file.
    EXPECT_EQ(m_poDictionaries->m_fn_roSceneObjects().m_fn_iGetNumCreated(), 1);
    ASSERT_TRUE(spFirst && spSecond && spThird);
    EXPECT_NE(spFirst.GetRaw(), spSecond.GetRaw());
    EXPECT_NE(spSecond.GetRaw(), spThird.GetRaw());
    EXPECT_STREQ(static_cast<NiNode *>(spSecond.GetRaw())->GetName(), "Rider") << "clones keep the names";
    // A file changed on disk is not read again until the dictionaries are cleared.
    m_fn_oSaveNode("rider.nif", "Changed");
    NiObjectPtr spFourth;
    m_fn_iScene(spFourth, oPath);
    EXPECT_STREQ(static_cast<NiNode *>(spFourth.GetRaw())->GetName(), "Rider");
    GameWorldSignal_ClearDicos()->Fire0();
    // Clearing drops the entries but not the creation count, which is why the count reaches 2
    // after the reload below and not 1.
    EXPECT_EQ(m_poDictionaries->m_fn_roSceneObjects().m_fn_iGetNumEntries(), 0);
    NiObjectPtr spReloaded;
    EXPECT_EQ(m_fn_iScene(spReloaded, oPath), 1);
    EXPECT_EQ(m_poDictionaries->m_fn_roSceneObjects().m_fn_iGetNumCreated(), 2);
    EXPECT_STREQ(static_cast<NiNode *>(spReloaded.GetRaw())->GetName(), "Changed");
    // What was handed out stays valid.
    EXPECT_STREQ(static_cast<NiNode *>(spFirst.GetRaw())->GetName(), "Rider");
}

TEST_F(Dictionaries, MissingFileGivesBothAssertionsAndNothing)
{
    fn_vAssertResetSites();
    // The report count goes on across tests, so only the difference is checked: one missing file
    // must add exactly two reports.
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    NiObjectPtr spOut;
    EXPECT_EQ(m_fn_iScene(spOut, m_oFolder.m_fn_oPath("missing.nif")), 0);
    EXPECT_FALSE(spOut);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 2);
    EXPECT_EQ(m_poDictionaries->m_fn_roSceneObjects().m_fn_iGetNumEntries(), 0);
    // Nothing was stored: the file is tried again once it exists.
    m_fn_oSaveNode("missing.nif", "Late");
    // This request uses the same path as the failed one. It would still give 0 if the failure had
    // been remembered under that name.
    EXPECT_EQ(m_fn_iScene(spOut, m_oFolder.m_fn_oPath("missing.nif")), 1);
}

TEST_F(Dictionaries, NamesOfTheSameKeyGetTheirOwnProducts)
{
    EXPECT_EQ(GameWorld_fn_uiHashKey("!!"), GameWorld_fn_uiHashKey("\"'"));
    EXPECT_EQ(GameWorld_fn_uiHashKey(""), 0u);
    // As a signed byte \xff is -1, which widens to 0xFFFFFFFF; as an unsigned byte it would enter
    // the key as 255.
    EXPECT_EQ(GameWorld_fn_uiHashKey("\xff"), 0xFFFFFFFFu) << "characters are signed bytes";
    // Two scene files whose paths differ only in the last two characters, chosen to collide.
    const std::string oFolder = m_oFolder.m_fn_roGet() + "/";
    m_fn_oSaveNode("!!", "First");
    m_fn_oSaveNode("\"'", "Second");
    // Fatal on purpose: if the full paths did not share a key, the checks below would pass without
    // testing a collision at all.
    ASSERT_EQ(GameWorld_fn_uiHashKey((oFolder + "!!").c_str()), GameWorld_fn_uiHashKey((oFolder + "\"'").c_str()));
    NiObjectPtr spFirst, spSecond;
    EXPECT_EQ(m_fn_iScene(spFirst, oFolder + "!!"), 1);
    EXPECT_EQ(m_fn_iScene(spSecond, oFolder + "\"'"), 1);
    EXPECT_STREQ(static_cast<NiNode *>(spFirst.GetRaw())->GetName(), "First");
    EXPECT_STREQ(static_cast<NiNode *>(spSecond.GetRaw())->GetName(), "Second");
    // One key but two entries, so the key alone does not decide which product is answered; the
    // name counts too.
    EXPECT_EQ(m_poDictionaries->m_fn_roSceneObjects().m_fn_iGetNumEntries(), 2);
}

TEST_F(Dictionaries, FontKeysAndTheStoredFont)
{
    struct SCase
    {
        i32x m_iHeight, m_iWeight;
        ui8x m_uiItalic, m_uiUnderline, m_uiStrikeOut, m_uiQuality;
        const char *m_szKey;
    };
    // The height is written with its sign, then an underscore and the style letters in the order
    // B, I, U, S, A, or no underscore when no style applies. B starts at weight 700, as 699 gives
    // none, and A appears for quality 4 but not for 3. For example, 12, 700, italic, quality 4
    // gives "Arial12_BIA.NFF".
    const SCase a_oCases[] = {
        {-12, 400, 0, 0, 0, 0, "Arial-12.NFF"}, {12, 400, 0, 0, 0, 0, "Arial12.NFF"},  {12, 700, 1, 0, 0, 4, "Arial12_BIA.NFF"},
        {12, 699, 0, 1, 1, 3, "Arial12_US.NFF"}, {0, 900, 1, 1, 1, 4, "Arial0_BIUSA.NFF"},
    };
    for (const SCase &roCase : a_oCases)
    {
        GameWorld_SFontDescription oFont;
        std::strcpy(oFont.lfFaceName, "Arial");
        oFont.lfHeight = roCase.m_iHeight;
        oFont.lfWeight = roCase.m_iWeight;
        oFont.lfItalic = roCase.m_uiItalic;
        oFont.lfUnderline = roCase.m_uiUnderline;
        oFont.lfStrikeOut = roCase.m_uiStrikeOut;
        oFont.lfQuality = roCase.m_uiQuality;
        EXPECT_EQ(GameWorld_fn_oFontKeyText(oFont), roCase.m_szKey);
    }
    // A face name that fills its field is read within it.
    GameWorld_SFontDescription oLong;
    // Leaves no terminating zero in the field, so the key must stop at the field's 32 characters.
    // The other members are left as constructed and must give height 0 and no style letters.
    std::memset(oLong.lfFaceName, 'x', sizeof(oLong.lfFaceName));
    EXPECT_EQ(GameWorld_fn_oFontKeyText(oLong), std::string(32, 'x') + "0.NFF");

    // Without a font creator nothing is answered; with one, heights -12 and 12 make two fonts
    // and each request of a key answers its stored font.
    GameWorld_SFontDescription oFont;
    std::strcpy(oFont.lfFaceName, "Arial");
    oFont.lfHeight = -12;
    NiObjectPtr spNone;
    EXPECT_EQ(GameWorldSignal_GetFont()->Fire2(&spNone, &oFont), 0);
    std::vector<i32x> aiHeights;
    // The creator is static, so it is shared by all dictionaries, and this one refers to the local
    // aiHeights. It must be taken away again before the test returns.
    CGameWorldDictionaries::s_fn_vSetFontCreator([&](const GameWorld_SFontDescription &_roFont) {
        // Records the size without its sign, so both fonts appear as 12 and the length of the list
        // counts the creator calls.
        aiHeights.push_back(_roFont.lfHeight < 0 ? -_roFont.lfHeight : _roFont.lfHeight);
        return NiObjectPtr(new NiNode());
    });
    NiObjectPtr spA, spB, spC;
    EXPECT_EQ(GameWorldSignal_GetFont()->Fire2(&spA, &oFont), 1);
    EXPECT_EQ(GameWorldSignal_GetFont()->Fire2(&spB, &oFont), 1);
    oFont.lfHeight = 12;
    EXPECT_EQ(GameWorldSignal_GetFont()->Fire2(&spC, &oFont), 1);
    CGameWorldDictionaries::s_fn_vSetFontCreator(nullptr);
    // Unlike scene objects, fonts are not cloned: both requests for height -12 receive the same
    // object.
    EXPECT_EQ(spA.GetRaw(), spB.GetRaw());
    EXPECT_NE(spA.GetRaw(), spC.GetRaw());
    // Three requests made two fonts: -12 was created once and then answered from the store, and 12
    // has a key of its own.
    EXPECT_EQ(aiHeights, (std::vector<i32x>{12, 12}));
}

TEST_F(Dictionaries, ActorManagerMadeFromItsKfmOnceThenCloned)
{
    // The model lies beside the KFM file, which names it without a folder. The node's name must
    // match the last field of the MODEL line below.
    m_fn_oSaveNode("rider_model.nif", "Bip01");
    const std::string oKfm = m_oFolder.m_fn_oPath("rider.kfm");
    // Binary mode keeps the \r\n line ends exactly as written.
    FILE *pfFile = std::fopen(oKfm.c_str(), "wb");
    ASSERT_NE(pfFile, nullptr);
    std::fputs(";Tolvanek KFM File Version 1.1\r\nMODEL#rider_model.nif#Bip01\r\n", pfFile);
    std::fclose(pfFile);
    NiPointer<NiKFMActorManager> spFirst, spSecond;
    EXPECT_EQ(GameWorldSignal_GetActorManager()->Fire2(&spFirst, oKfm.c_str()), 1);
    EXPECT_EQ(GameWorldSignal_GetActorManager()->Fire2(&spSecond, oKfm.c_str()), 1);
    EXPECT_EQ(m_poDictionaries->m_fn_roActorManagers().m_fn_iGetNumCreated(), 1);
    ASSERT_TRUE(spFirst && spSecond);
    EXPECT_NE(spFirst.GetRaw(), spSecond.GetRaw());
    ASSERT_TRUE(spFirst->GetNIFRoot() && spSecond->GetNIFRoot());
    // Different managers could still share one model, so the roots are compared as well.
    EXPECT_NE(spFirst->GetNIFRoot(), spSecond->GetNIFRoot()) << "each clone has its own model";
    EXPECT_STREQ(spSecond->GetNIFRoot()->GetName(), "Bip01");
    // A file that is not there gives no manager and nothing stored.
    NiPointer<NiKFMActorManager> spMissing;
    EXPECT_EQ(GameWorldSignal_GetActorManager()->Fire2(&spMissing, m_oFolder.m_fn_oPath("none.kfm").c_str()), 0);
    EXPECT_EQ(spMissing, nullptr);
    // The one entry is the rider's; the missing file added none.
    EXPECT_EQ(m_poDictionaries->m_fn_roActorManagers().m_fn_iGetNumEntries(), 1);
}
