// The race commentary's event table from "SoundEvents.xml" or the database, its language
// folders, rider-name sentences and named samples, refused requests, and hostile input.
#include "IRC_SoundSupport.h"
#include "IRC_TestSupport.h"
#include "inraceclient/IRC2_SoundEvent.h"
#include "inraceserver/tests/RaceFrameSupport.h"
#include "platform/Plat_Random.h"
#include <gtest/gtest.h>

using namespace IRC_Test;

namespace
{
// Riders (key 7 "Durand") and the table "SoundEvents": three rows, the first with Desc1, Desc2
// and Desc4 (Desc3 empty), the second with all twenty descriptions.
std::unique_ptr<DBS_CDatabaseData> fn_poMakeCommentaryDatabase(const char *_szLastName = "Durand")
{
    auto poDatabase = std::make_unique<DBS_CDatabaseData>(nullptr);
    poDatabase->SetName("COMMENTARY_TEST");
    // Two slots are reserved because the riders go in at index 0 and the events at index 1 in the
    // DefineTable calls below.
    poDatabase->AllocateTables(2);
    poDatabase->SetNumOriginalTables(0x100);
    DBS_CTableData *poRiders = poDatabase->DefineTable(0, "DYN_cyclist", 0x11, {{"IDcyclist", EDATATYPE_Int, 0},
                                                                                {"gene_sz_lastname", EDATATYPE_String, 0x1D}});
    // Key 7 is the rider key the tests send with an event; the row index returned here, not the
    // key, addresses the cells.
    const i32x iRow = poRiders->AddRow(EROW_Index, 7);
    poRiders->GetColumn(1)->SetString(iRow, _szLastName, false);
    std::vector<DBS_SColumnDefinition> vecColumns = {{"IDSoundEvents", EDATATYPE_Int, 0},
                                                     {"Name", EDATATYPE_String, 2},
                                                     {"IntervalMin", EDATATYPE_Int, 3},
                                                     {"WaitMax", EDATATYPE_Int, 4},
                                                     {"Proba", EDATATYPE_Int, 5}};
    static std::vector<std::string> s_vecNames;
    s_vecNames.clear();
    for (i32x k = 1; k <= 20; ++k)
        s_vecNames.push_back("Desc" + std::to_string(k));
    // Needs a loop of its own after the names are complete: the definitions hold raw c_str
    // pointers, and a push_back that reallocates the vector would invalidate pointers taken
    // earlier.
    for (i32x k = 0; k < 20; ++k)
        vecColumns.push_back({s_vecNames[size_t(k)].c_str(), EDATATYPE_String, 6 + k});
    DBS_CTableData *poEvents = poDatabase->DefineTable(1, "SoundEvents", 0xD1, vecColumns.data(), i32x(vecColumns.size()));
    for (i32x r = 1; r <= 3; ++r)
    {
        const i32x iEvent = poEvents->AddRow(EROW_Index, r);
        poEvents->GetColumn(1)->SetString(iEvent, ("Db" + std::to_string(r)).c_str(), false);
        // These integers come out of the manager scaled: 2000 is read back as 2.0, 5000 as 5.0 and
        // the 25 of Proba as 0.25.
        poEvents->GetColumn(2)->SetInt(iEvent, 2000, false);
        poEvents->GetColumn(3)->SetInt(iEvent, 5000, false);
        poEvents->GetColumn(4)->SetInt(iEvent, 25, false);
        for (i32x k = 0; k < 20; ++k)
        {
            // k counts from 0, so in row 1 the values 0, 1 and 3 fill Desc1, Desc2 and Desc4 and
            // leave the gap at Desc3. Row 3 matches neither condition and gets empty descriptions
            // throughout.
            const bool bSet = r == 2 || (r == 1 && (k == 0 || k == 1 || k == 3));
            // GetColumn takes the position in vecColumns: five columns precede Desc1, so Desc1 is
            // at 5 and Desc20 at 24. The temporary string lives until the end of the full
            // expression, so its pointer is valid during the call.
            poEvents->GetColumn(5 + k)->SetString(iEvent, bSet ? ("d" + std::to_string(k + 1)).c_str() : "", false);
        }
    }
    return poDatabase;
}

// Sixty events "E1" .. "E60" whose event 2 is "Attaque", each with one sentence "s".
std::vector<std::string> fn_vecSixtyEvents()
{
    std::vector<std::string> vecRows;
    // Ids run from 1 without a gap. Event 2 needs the name "Attaque" because the rider recordings
    // in the tests start with that word.
    for (i32x i = 1; i <= 60; ++i)
        vecRows.push_back(CCommentaryFolder::s_fn_oRow(i, i == 2 ? "Attaque" : "E" + std::to_string(i)));
    return vecRows;
}

// Fixture that gives each test a comment folder, a rider and event database, client options and a
// device that records calls instead of playing. A test writes its files first and then calls
// Manager(), since the event table is already filled when the constructor returns.
class Commentary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed seed makes draws from the platform generator the same on each run.
        Plat_fn_vSrand(1);
        // Option 27 selects the language; 1 gives "eng", which is why the tests put their
        // recordings under "eng/".
        m_oSignals.m_mapOptions[27] = 1.0f;
    }
    std::unique_ptr<IRC2_CSoundEventManager> Manager() { return std::make_unique<IRC2_CSoundEventManager>(&m_oDevice); }
    // Looks for a fragment anywhere in the recorded "open " calls, so a path cut off at "Durand-0"
    // matches both variant 01 and variant 02.
    bool Opened(const std::string &_roText) const
    {
        for (const std::string &roCall : m_oDevice.m_fn_vecCalls("open "))
            if (roCall.find(_roText) != std::string::npos)
                return true;
        return false;
    }

    CCommentaryFolder m_oFolder;
    std::unique_ptr<DBS_CDatabaseData> m_poDb = fn_poMakeCommentaryDatabase();
    // Must stay declared after m_poDb: members are initialised in declaration order, and this
    // initialiser takes the pointer from it.
    CClientSignals m_oSignals{m_poDb.get()};
    CSoundRecorder m_oDevice;
};
} // namespace

TEST_F(Commentary, TheConfigFileGivesTheEventsInSecondsAndShares)
{
    std::string oTen;
    for (i32x k = 1; k <= 10; ++k)
        oTen += "<Desc" + std::to_string(k) + ">p" + std::to_string(k) + "</Desc" + std::to_string(k) + ">";
    // Id 2 is written before Id 1 on purpose: the checks expect "Depart" at position 0 and
    // "Attaque" at position 1, so the place in the table follows the Id and not the order in the
    // file.
    m_oFolder.m_fn_vWriteEvents({CCommentaryFolder::s_fn_oRow(2, "Attaque", 1500, 3000, 50, oTen), CCommentaryFolder::s_fn_oRow(1, "Depart")});
    // Has to exist before the manager, because the messages checked below are logged during
    // construction.
    CLogCapture oLog;
    auto poManager = Manager();
    ASSERT_EQ(poManager->m_oEvents.size(), 2u);
    const SoundManagerEvent &roAttack = poManager->m_oEvents[1];
    EXPECT_EQ(roAttack.m_oName, "Attaque");
    EXPECT_FLOAT_EQ(roAttack.m_fIntervalMin, 1.5f);
    EXPECT_FLOAT_EQ(roAttack.m_fWaitMax, 3.0f);
    EXPECT_FLOAT_EQ(roAttack.m_fProbability, 0.5f);
    EXPECT_EQ(roAttack.m_oSentences.size(), 9u); // Desc1 to Desc9
    EXPECT_EQ(poManager->m_oEvents[0].m_oName, "Depart");
    EXPECT_TRUE(oLog.Has("Load sounds from config file")) << oLog.m_oText;
    EXPECT_TRUE(oLog.Has("Load config file ./../Sound/Comment//SoundEvents.xml")) << oLog.m_oText;
    EXPECT_FALSE(oLog.Has("Load sounds from database"));
    EXPECT_EQ(poManager->m_iCapacity, 8);
    EXPECT_EQ(poManager->m_bVariantNumbering, 0);
}

TEST_F(Commentary, WithoutTheFileTheDatabaseGivesTheEventsUpToTheFirstEmptyDescription)
{
    CLogCapture oLog;
    auto poManager = Manager();
    EXPECT_TRUE(oLog.Has("Could not load config file")) << oLog.m_oText;
    EXPECT_TRUE(oLog.Has("Load sounds from database"));
    ASSERT_EQ(poManager->m_oEvents.size(), 3u);
    EXPECT_EQ(poManager->m_oEvents[0].m_oName, "Db1");
    EXPECT_FLOAT_EQ(poManager->m_oEvents[0].m_fIntervalMin, 2.0f);
    EXPECT_FLOAT_EQ(poManager->m_oEvents[0].m_fWaitMax, 5.0f);
    EXPECT_FLOAT_EQ(poManager->m_oEvents[0].m_fProbability, 0.25f);
    EXPECT_EQ(poManager->m_oEvents[0].m_oSentences.size(), 2u); // Desc3 is empty: Desc4 is not read
    // The database path takes all twenty descriptions, whereas the config file path in the test
    // above stops after Desc9.
    EXPECT_EQ(poManager->m_oEvents[1].m_oSentences.size(), 20u);
    // An event without any sentence still keeps its place in the table, so later positions would
    // not shift.
    EXPECT_EQ(poManager->m_oEvents[2].m_oSentences.size(), 0u);
}

TEST_F(Commentary, TheLanguageOptionChoosesTheFolders)
{
    const struct
    {
        f32x m_fOption;
        const char *m_szLanguage;
    } a_oCases[] = {{2, "fra"}, {3, "ger"}, {6, "esp"}, {9, "rus"}, {0, "eng"}, {1, "eng"}, {4, "eng"}, {27, "eng"}};
    // One manager serves all the cases, which shows that the language option is read on each call
    // and not fixed at construction.
    auto poManager = Manager();
    for (const auto &roCase : a_oCases)
    {
        m_oSignals.m_mapOptions[27] = roCase.m_fOption;
        EXPECT_EQ(poManager->m_fn_vGetFolder("NAMES"), std::string("Data/./../Sound/Comment/") + roCase.m_szLanguage + "/NAMES")
            << roCase.m_fOption;
    }
}

TEST_F(Commentary, RiderEventsPlayTheRidersNameSentencesOrTheGenericEvent)
{
    m_oFolder.m_fn_vWriteEvents(fn_vecSixtyEvents());
    // The recording's name joins the name of event 2, the rider's last name and a two-digit
    // variant number, inside a folder named after the rider.
    m_oFolder.m_fn_vWrite("eng/NAMES/Durand/Attaque_Durand-01.ogg");
    m_oFolder.m_fn_vWrite("eng/NAMES/Durand/Attaque_Durand-02.ogg");
    for (const char *szEvent : {"E4", "Attaque", "E5", "E14"})
        m_oFolder.m_fn_vWrite(std::string("eng/") + szEvent + "/01-s.ogg");
    const struct
    {
        i32x m_iEvent;
        i32x m_iKey;
        const char *m_szOpened;
    } a_oCases[] = {
        {4, 7, "/eng/NAMES/Durand/Attaque_Durand-0"}, // event 4 speaks with event 2's sentences
        {5, 7, "/eng/NAMES/Durand/Attaque_Durand-0"},
        {4, 0, "/eng/E4/01-s.ogg"},                   // no rider: the generic event
        {4, 99, "/eng/E4/01-s.ogg"},                  // a rider without recordings
        {14, 7, "/eng/E14/01-s.ogg"},                 // his name is not recorded for event 14
        {55, 0, "/eng/Attaque/01-s.ogg"},             // 55 plays as 2
        {1, 7, "/eng/E1/01-s.ogg"},                   // not a rider event: generic
    };
    for (const auto &roCase : a_oCases)
    {
        SCOPED_TRACE(testing::Message() << "event " << roCase.m_iEvent << " key " << roCase.m_iKey);
        // A fresh manager per case keeps requests and playing state of the previous case from
        // affecting this one.
        auto poManager = Manager();
        // The recorder is shared by the cases; without clearing it, Opened would also find the
        // paths of earlier ones.
        m_oDevice.m_vecCalls.clear();
        poManager->m_fn_vSendEvent(roCase.m_iEvent, roCase.m_iKey);
        // Sending puts a request in the queue; the update is what takes it up and opens the
        // sample.
        poManager->m_fn_vUpdate(0.1f);
        EXPECT_TRUE(Opened(roCase.m_szOpened)) << testing::PrintToString(m_oDevice.m_vecCalls);
        // Checks the other direction too: for event 14 the expected path has no "NAMES", so no
        // name recording may have been opened, not even before the generic one.
        EXPECT_EQ(Opened("/NAMES/"), std::string(roCase.m_szOpened).find("NAMES") != std::string::npos);
    }
    // The function is static and needs no table, so 79 can count as a rider event although the
    // table here ends at 60.
    EXPECT_TRUE(IRC2_CSoundEventManager::s_fn_bIsCyclistEvent(79));
    EXPECT_FALSE(IRC2_CSoundEventManager::s_fn_bIsCyclistEvent(8));
}

TEST_F(Commentary, ANamedSampleWithoutItsSecondFileOnlyPlaysTheFirst)
{
    m_oFolder.m_fn_vWriteEvents(fn_vecSixtyEvents());
    m_oFolder.m_fn_vWrite("eng/XMLSOUND/Col-01.ogg");
    // Number 02 is left out, so 03 stands behind a gap and must not be reached.
    m_oFolder.m_fn_vWrite("eng/XMLSOUND/Col-03.ogg");
    m_oFolder.m_fn_vWrite("eng/XMLSOUND/Sprint-01.ogg");
    m_oFolder.m_fn_vWrite("eng/XMLSOUND/Sprint-02.ogg");
    auto poManager = Manager();
    std::set<std::string> setPlayed;
    // Repeated so that the choice between variants has room to show; the set then reduces the
    // twenty plays to the distinct files.
    for (i32x i = 0; i < 20; ++i)
        EXPECT_TRUE(poManager->m_fn_bPlayNamedSound("Col"));
    for (const std::string &roCall : m_oDevice.m_fn_vecCalls("talk "))
        setPlayed.insert(roCall);
    EXPECT_EQ(setPlayed, std::set<std::string>({"talk Col-01.ogg"}));
    for (i32x i = 0; i < 20; ++i)
        EXPECT_TRUE(poManager->m_fn_bPlayNamedSound("Sprint"));
    EXPECT_EQ(m_oDevice.m_fn_vecCalls("talk Sprint-02.ogg").empty(), false);
    EXPECT_FALSE(poManager->m_fn_bPlayNamedSound("Missing"));
    // The path would lead back to the existing Col-01.ogg, so the refusal comes from the form of
    // the name and not from a lacking file.
    EXPECT_FALSE(poManager->m_fn_bPlayNamedSound("../XMLSOUND/Col"));
}

TEST_F(Commentary, RequestsAreRefusedWithoutCommentaryVolumeOrOutsideTheTable)
{
    m_oFolder.m_fn_vWriteEvents(fn_vecSixtyEvents());
    auto poManager = Manager();
    const struct
    {
        f32x m_fVolume;
        i32x m_iEvent;
        // The cases sit on the edges of the sixty events: 60 is the last accepted number, 61 and 0
        // are the first ones outside. Event 5 appears with volume 1 and 0, so there the volume
        // alone decides.
        bool m_bQueued;
    } a_oCases[] = {{1.0f, 5, true}, {1.0f, 60, true}, {0.0f, 5, false}, {1.0f, 0, false}, {1.0f, 61, false}, {1.0f, -3, false}};
    for (const auto &roCase : a_oCases)
    {
        m_oDevice.m_fTalkVolume = roCase.m_fVolume;
        poManager->m_oRequests.clear();
        // No update follows, so an accepted request is still in the queue when its size is
        // checked.
        poManager->m_fn_vSendEvent(roCase.m_iEvent, 0);
        EXPECT_EQ(poManager->m_oRequests.size(), roCase.m_bQueued ? 1u : 0u) << roCase.m_iEvent << " " << roCase.m_fVolume;
    }
    poManager->m_oRequests.clear();
    // Arguments after the event number are stored as decimal text in call order, and a negative
    // one keeps its sign.
    poManager->m_fn_vSendEvent(5, 12);
    poManager->m_fn_vSendEvent2(6, 3, -4);
    ASSERT_EQ(poManager->m_oRequests.size(), 2u);
    EXPECT_EQ(poManager->m_oRequests.front().m_oParameters, SoundManager_tdParameters({"12"}));
    EXPECT_EQ(poManager->m_oRequests.back().m_oParameters, SoundManager_tdParameters({"3", "-4"}));
}

TEST_F(Commentary, ALastNameThatIsNoPlainNameNeverEntersAPath)
{
    m_oFolder.m_fn_vWriteEvents(fn_vecSixtyEvents());
    m_oFolder.m_fn_vWrite("eng/E4/01-s.ogg");
    // Covers both slashes, a drive colon, the parent folder, a control character and the empty
    // name.
    for (const char *szName : {"../../x", "a/b", "a\\b", "C:", "..", "x\x01y", ""})
    {
        SCOPED_TRACE(szName);
        m_poDb = fn_poMakeCommentaryDatabase(szName);
        // The assignment above destroyed the previous database, so the signals must point to the
        // new one before a manager uses them.
        m_oSignals.m_poDatabase = m_poDb.get();
        auto poManager = Manager();
        m_oDevice.m_vecCalls.clear();
        CLogCapture oLog;
        poManager->m_fn_vSendEvent(4, 7);
        poManager->m_fn_vUpdate(0.1f);
        EXPECT_TRUE(Opened("/eng/E4/01-s.ogg"));
        EXPECT_FALSE(Opened("NAMES"));
        EXPECT_TRUE(oLog.Has("[sound] rider 7: name not usable in a file path")) << oLog.m_oText;
    }
}

TEST_F(Commentary, AHostileConfigFileLoadsItsValidRowsOrFallsBackToTheDatabase)
{
    const std::string oGood = CCommentaryFolder::s_fn_oRow(1, "Good");
    // Three events starting with "Db1" mean that no row of the file was usable. With one good row
    // of two the table still has size 2, as the skipped row counts towards its size. A row with
    // just a valid Id is accepted and has an empty name.
    const struct
    {
        const char *m_szWhat;
        std::vector<std::string> m_vecRows;
        size_t m_uiEvents;   // events in the table afterwards
        const char *m_szFirst; // the first event's name
    } a_oCases[] = {
        {"huge Id", {"<Id>99999999999</Id><Name>H</Name>"}, 3, "Db1"},
        {"Id past the rows", {"<Id>2</Id><Name>H</Name>"}, 3, "Db1"},
        {"negative Id", {"<Id>-3</Id><Name>N</Name>"}, 3, "Db1"},
        {"no Id", {"<Name>N</Name>"}, 3, "Db1"},
        {"Id not a number", {"<Id>one</Id><Name>N</Name>"}, 3, "Db1"},
        {"negative interval", {CCommentaryFolder::s_fn_oRow(1, "N", -5)}, 3, "Db1"},
        {"negative wait", {CCommentaryFolder::s_fn_oRow(1, "N", 0, -1)}, 3, "Db1"},
        {"negative probability", {CCommentaryFolder::s_fn_oRow(1, "N", 0, 100, -50)}, 3, "Db1"},
        {"one good row of two", {"<Id>-1</Id>", oGood}, 2, "Good"},
        {"only an Id", {"<Id>1</Id>"}, 1, ""},
        {"no rows", {}, 3, "Db1"},
    };
    for (const auto &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szWhat);
        m_oFolder.m_fn_vWriteEvents(roCase.m_vecRows);
        CLogCapture oLog;
        auto poManager = Manager();
        ASSERT_EQ(poManager->m_oEvents.size(), roCase.m_uiEvents);
        EXPECT_EQ(poManager->m_oEvents[0].m_oName, roCase.m_szFirst);
        // "Db1" can serve as the mark of the fallback because no row in the cases uses that name.
        const bool bFellBack = std::string(roCase.m_szFirst) == "Db1";
        EXPECT_EQ(oLog.Has("Load sounds from database"), bFellBack);
        // A file with no rows also falls back, but has nothing to skip, so the message is not
        // asked for there.
        if (bFellBack && !roCase.m_vecRows.empty())
        {
            EXPECT_TRUE(oLog.Has("rows of SoundEvents.xml skipped")) << oLog.m_oText;
        }
    }
    // Broken text: whatever the parser keeps, the manager ends with a table.
    for (const char *szText : {"<Root><Zelvane5><SoundEvents><row><Id>1</Id><Name>A", "<Root><<>>", "\xff\xfe<", ""})
    {
        m_oFolder.m_fn_vWrite("SoundEvents.xml", szText);
        auto poManager = Manager();
        // The bound allows both outcomes: one event kept from the broken text, or the three from
        // the database.
        EXPECT_GE(poManager->m_oEvents.size(), 1u) << szText;
    }
}
