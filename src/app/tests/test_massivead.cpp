// The advertising zone and its elements driven by a scripted library in a temporary root:
// the state sequence, the file written, every failure branch with its log lines.
#include "app/MassiveAdClient.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "data/File.h"
#include "platform/Plat_Debug.h"
#include "platform/m4d/MMT_Test.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The game's zone of a test: every element shows the given targets.
class CTestZone : public CMassiveAdClient
{
public:
    using CMassiveAdClient::CMassiveAdClient;
    // Copied into an element whenever it asks for its visibility. A test may therefore fill this
    // after adding the element, as long as it does so before the updates.
    std::vector<MMT_STarget> m_oTargets;
    i32x m_iVisibilityCalls = 0;
    // One entry per finished download, so an element that rotates to a second creative appears
    // twice.
    std::vector<std::string> m_oDownloaded;
    void GetVisibility(CInventoryElement *_poElement) override
    {
        ++m_iVisibilityCalls;
        _poElement->m_fn_roGetTargets() = m_oTargets;
    }
    // Records the name first and then lets the base class do its own work, so the test sees the
    // normal behaviour as well.
    void OnElementDownloaded(CInventoryElement *_poElement) override
    {
        m_oDownloaded.push_back(_poElement->m_fn_roGetName());
        CMassiveAdClient::OnElementDownloaded(_poElement);
    }
};

struct MassiveAdTest : testing::Test
{
    Test_CTempFolder m_oRoot;
    MMT_CScriptedLibrary m_oLibrary;
    std::vector<std::string> m_oLog;
    std::string m_oSavedRoot;
    // The root is moved to the temporary folder before the log opens there, and the library is set
    // last. A test body therefore starts with both log and files inside m_oRoot.
    void SetUp() override
    {
        // Kept as a string of its own, because TearDown needs the old path after the override has
        // replaced it.
        m_oSavedRoot = fn_szGetRootDirectory();
        fn_vOverrideRootDirectory(m_oRoot.m_fn_roGet().c_str());
        Log::m_fn_vOpen(m_oRoot.m_fn_oPath("game").c_str(), 1, 1);
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) { m_oLog.push_back(_szText); });
        MMT_fn_vSetLibrary(&m_oLibrary);
    }
    // Undoes SetUp in reverse order. The hook captures this fixture and the library pointer refers
    // to one of its members, so both have to be withdrawn before the fixture is destroyed.
    void TearDown() override
    {
        MMT_fn_vSetLibrary(nullptr);
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
        fn_vOverrideRootDirectory(m_oSavedRoot.c_str());
    }
    // Log lines written since the last call.
    std::vector<std::string> m_fn_oTakeLog()
    {
        std::vector<std::string> oLines;
        // The swap leaves m_oLog empty. Tests also call this and ignore the result, simply to drop
        // the lines written during their preparation.
        oLines.swap(m_oLog);
        return oLines;
    }
    // Takes a path relative to the temporary root, such as "MassiveAd/poster_1.jpg".
    std::string m_fn_oRead(const char *_szPath) const { return Test_CTempFolder::s_fn_oReadFile(m_oRoot.m_fn_oPath(_szPath)); }
};

// The second line of most log pairs once both handles are known. It holds as long as the element
// is named "E" and the scripted library hands out 100 for the element and 500 for the creative.
const std::string s_oHandles = "[IE Name = E; IE Handle = 100; CREX Handle = 500]\n";
} // namespace

// The factory passed in lets the game's own creation code build a CTestZone. The zone belongs to
// the caller, who deletes it at the end, and the deletion must also clear s_poCurrentGameZone.
TEST_F(MassiveAdTest, GameZoneRegistersTheTwentySevenElementsAndRequestsTheZone)
{
    CMassiveAdClient *poZone = MassiveAd_fn_poCreateGameZone([](const char *_szName, const char *_szDirectory) {
        return new CTestZone(_szName, _szDirectory);
    });
    ASSERT_NE(poZone, nullptr);
    EXPECT_EQ(CMassiveAdClient::s_poCurrentGameZone, poZone);
    EXPECT_EQ(poZone->m_fn_roGetName(), "Ruvuroz_Race");
    EXPECT_EQ(poZone->m_fn_roGetDirectory(), "MassiveAd");
    ASSERT_EQ(poZone->m_fn_iGetNumElements(), 27);
    // Pairs of index and expected name, taken at the first and last index of each kind of element.
    // Names count from 1 and indices from 0, so index 7 is "Ruvuroz_Ad_08_Logo" and index 8 starts
    // the banners.
    const char *a_szSome[][2] = {{"0", "Ruvuroz_Ad_01_Logo"}, {"7", "Ruvuroz_Ad_08_Logo"}, {"8", "Ruvuroz_Ad_09_Banner"},
                                 {"15", "Ruvuroz_Ad_16_Banner"}, {"16", "Ruvuroz_Ad_17_Board"}, {"22", "Ruvuroz_Ad_23_Board"},
                                 {"23", "Ruvuroz_Ad_24_Panel"}, {"26", "Ruvuroz_Ad_27_Panel"}};
    for (auto &roName : a_szSome)
        EXPECT_EQ(poZone->m_fn_poGetElement(std::stoi(roName[0]))->m_fn_roGetName(), roName[1]);
    // Front and back fix the order: initialisation comes before any other library call, and the
    // zone request comes after everything else.
    EXPECT_EQ(m_oLibrary.m_oCalls.front(), "MMT_Initialize zelvane_pc_eu 0");
    EXPECT_EQ(m_oLibrary.m_oCalls.back(), "MMT_GetZoneHeaders Ruvuroz_Race");
    EXPECT_EQ(poZone->m_fn_hGetHandle(), 1u);
    std::vector<std::string> oLog = m_fn_oTakeLog();
    // Compares the last four lines alone, so whatever creation logs before them does not matter
    // here.
    EXPECT_EQ(std::vector<std::string>(oLog.end() - 4, oLog.end()),
              (std::vector<std::string>{"MMT_Initialize: The AdClient library was successfully initialized.", "[SKU ID = zelvane_pc_eu]\n",
                                        "MMT_GetZoneHeaders: Request for Zone information successfully submitted.\n",
                                        "[Zone Name = Ruvuroz_Race; m_hHandle = 1]\n"}));
    delete poZone;
    EXPECT_EQ(CMassiveAdClient::s_poCurrentGameZone, nullptr);
}

TEST_F(MassiveAdTest, OfflineLibraryStopsAtTheStartAndLogsNothingPerFrame)
{
    // Replaces the fixture's scripted library with none. The expected lines show what is left:
    // initialisation still succeeds, while the zone request fails.
    MMT_fn_vSetLibrary(nullptr);
    ui32x uiAsserts = fn_uiAssertGetReportCount();
    CMassiveAdClient *poZone = MassiveAd_fn_poCreateGameZone([](const char *_szName, const char *_szDirectory) {
        return new CTestZone(_szName, _szDirectory);
    });
    // The library initialises; only the service behind it is out of reach.
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiAsserts);
    std::vector<std::string> oLog = m_fn_oTakeLog();
    // Stops the test before the lines are indexed from the end.
    ASSERT_GE(oLog.size(), 4u);
    EXPECT_EQ(oLog.front(), "MMT_Initialize: The AdClient library was successfully initialized.");
    EXPECT_EQ(oLog.back(), "[Zone Name = Ruvuroz_Race]\n");
    EXPECT_EQ(oLog[oLog.size() - 2], "MMT_GetZoneHeaders: ERROR. Request for Zone information failed.\n");
    // The failure was logged once at the request. Fifty updates must add nothing, since a line per
    // frame would flood the game's log.
    for (i32x i = 0; i < 50; ++i)
        poZone->m_fn_vUpdate();
    EXPECT_TRUE(m_fn_oTakeLog().empty());
    EXPECT_EQ(poZone->m_fn_poGetElement(0)->m_fn_iGetState(), INVENTORYELEMENT_eStart);
    delete poZone;
}

// Each update moves the element on by at most one state. Without waiting it reaches its showing
// state on the seventh update; the one pending answer makes that the eighth, and the ninth
// performs the first target update, which is why its log line closes the expected list.
TEST_F(MassiveAdTest, AnElementGoesThroughEveryStateAndWritesItsFile)
{
    CTestZone oZone("Z", "MassiveAd");
    oZone.m_fn_vAddInventoryElement("E");
    oZone.m_oTargets = {CInventoryElement::s_fn_oNewTarget()};
    // The answers are used up in order: the first poll of handle 100 gets 2 and leaves the element
    // where it is, the next gets 1 and lets it go on.
    m_oLibrary.m_oStatuses[100] = {2, 1}; // the element: pending once
    m_oLibrary.m_oStatuses[500] = {1};
    m_oLibrary.m_oCreatives[500].m_szName = "poster_1";
    m_oLibrary.m_oCreatives[500].m_iType = 1001;
    // The length is given explicitly because of the zero byte in the middle: 4 + 1 + 4 = 9. A file
    // written as a C string would stop after "JPEG" and fail the comparison below.
    m_oLibrary.m_oCreatives[500].m_oData = std::string("JPEG\0data", 9);
    CInventoryElement *poElement = oZone.m_fn_poGetElement(0);
    // Starts with the state before the first update. The loop adds a state only when it changes,
    // so the pending frame leaves no duplicate.
    std::vector<i32x> oStates = {poElement->m_fn_iGetState()};
    m_fn_oTakeLog();
    for (i32x i = 0; i < 9; ++i)
    {
        oZone.m_fn_vUpdate();
        if (oStates.back() != poElement->m_fn_iGetState())
            oStates.push_back(poElement->m_fn_iGetState());
    }
    EXPECT_EQ(oStates, (std::vector<i32x>{0, 1, 3, 4, 6, 7, 9, 10}));
    EXPECT_EQ(m_fn_oRead("MassiveAd/poster_1.jpg"), std::string("JPEG\0data", 9));
    EXPECT_EQ(poElement->m_fn_roGetMediaFile(), "MassiveAd/poster_1.jpg");
    EXPECT_EQ(oZone.m_oDownloaded, std::vector<std::string>{"E"});
    // The pending poll has no line of its own here; the log goes straight from the request to the
    // retrieved data.
    EXPECT_EQ(m_fn_oTakeLog(),
              (std::vector<std::string>{
                  "MMT_GetTargetHandle: Request for Inventory Element information succeeded.\n", "[IE Name = E; IE Handle = 100]\n",
                  "MMT_GetTargetHandle: Request for Inventory Element successfully retrieved data.\n",
                  "MMT_GetTargetMedia: Request for Creative Execution information succeeded.\n", s_oHandles,
                  "MMT_GetTargetMedia: Request for Creative Execution successfully retrieved data.\n", s_oHandles,
                  "MMT_RequestMediaData: Request for Ad Media information succeeded.\n", s_oHandles,
                  "MMT_RequestMediaData: Request for Ad Media successfully retrieved data.\n", s_oHandles,
                  "MMT_GetAdvertData:  Retrieval for Ad Media Data successful.\n", s_oHandles, "Wrote Ad Media data to file.\n",
                  "[IE Name = E; IE Handle = 100; CREX Handle = 500; CREX Name = poster_1.jpg]\n",
                  "MMT GameZone Z : Inventory Element E successfully downloaded in file MassiveAd/poster_1.jpg\n",
                  "MMT_UpdateTarget: MMT_UpdateTarget successfully executing...\n", s_oHandles}));
    // Showing: one target update per frame, logged only when the result changes.
    oZone.m_fn_vUpdate();
    EXPECT_TRUE(m_fn_oTakeLog().empty());
    // One call from the ninth update of the loop and one from the update just above, the second
    // without a log line because its result was the same.
    EXPECT_EQ(m_oLibrary.m_fn_iCount("MMT_UpdateTarget 100 500"), 2);
    // The next update call returns 3 instead of success. That is a change of result, so it is
    // logged again.
    m_oLibrary.m_oResults["MMT_UpdateTarget"] = {3};
    oZone.m_fn_vUpdate();
    EXPECT_EQ(m_fn_oTakeLog(), (std::vector<std::string>{"MMT_UpdateTarget: ERROR. MMT_UpdateTarget execution failing...\n", s_oHandles}));
    // The test sets no screen width itself, so 640 was filled in for it before the target reached
    // the library.
    EXPECT_EQ(m_oLibrary.m_oTargets.back().m_iScreenWidth, 640);
}

// Every case bends one library answer, runs just far enough to meet it and compares the state and
// the last log lines. Three further updates then show that the state reached does not change.
TEST_F(MassiveAdTest, EveryFailureEndsInItsStateWithItsLogLines)
{
    struct SCase
    {
        const char *m_szName;
        // Changes the case's own library before the zone exists, so the altered answer is in place
        // from the first call.
        std::function<void(MMT_CScriptedLibrary &)> m_fnScript;
        // Updates needed to reach the failure; some cases run a little longer than that, which
        // does no harm because the end state is final.
        i32x m_iFrames;
        i32x m_iState;
        std::vector<std::string> m_oLastLines;
    };
    const std::string s_oNoCreative = "[IE Name = E; IE Handle = 100; CREX Handle = 0]\n";
    // The position of the 1 in an MMT_GetStatus script counts every status call, and the zone is
    // polled once per update too. Update 1 polls the zone (call 1), update 2 the zone and the
    // element (2, 3), update 3 the zone (4), update 4 the zone and the creative (5, 6), update 5
    // the zone (7), update 6 the zone and the media (8, 9). Hence the failing calls 3, 6 and 9. A
    // further status poll anywhere would shift them.
    const SCase a_oCases[] = {
        {"element handle refused", [](MMT_CScriptedLibrary &_r) { _r.m_oResults["MMT_GetTargetHandle"] = {1}; }, 3, INVENTORYELEMENT_eFailed,
         {"MMT_GetTargetHandle: ERROR. Request for Inventory Element information failed.\n", "[IE Name = E]\n"}},
        {"element status call fails", [](MMT_CScriptedLibrary &_r) { _r.m_oResults["MMT_GetStatus"] = {0, 0, 1}; }, 3, INVENTORYELEMENT_eFailed,
         {"MMT_GetStatus: ERROR. Failed while getting status of a Inventory Element handle.\n", "[IE Name = E; IE Handle = 100]\n"}},
        {"element without valid data", [](MMT_CScriptedLibrary &_r) { _r.m_oStatuses[100] = {3}; }, 3, INVENTORYELEMENT_eFailed,
         {"MMT_GetTargetHandle: STATUS. Request for Inventory Element did not return valid data.\n", "[IE Name = E; IE Handle = 100]\n"}},
        {"no creative", [](MMT_CScriptedLibrary &_r) { _r.m_oResults["MMT_GetCurrentTargetMedia"] = {1}; }, 3, INVENTORYELEMENT_eShowingNoCreative,
         {"MMT_GetTargetMedia: ERROR. Request for Creative Execution information failed.\n", "[IE Name = E; IE Handle = 100]\n"}},
        {"creative status call fails", [](MMT_CScriptedLibrary &_r) { _r.m_oResults["MMT_GetStatus"] = {0, 0, 0, 0, 0, 1}; }, 4,
         INVENTORYELEMENT_eShowingNoCreative,
         {"MMT_GetStatus: ERROR. Failed while getting status of a Creative Execution handle.\n", s_oHandles}},
        {"creative without valid data", [](MMT_CScriptedLibrary &_r) { _r.m_oStatuses[500] = {4}; }, 4, INVENTORYELEMENT_eShowingNoCreative,
         {"MMT_GetTargetHeaders: STATUS. Request for Creative Execution did not return valid data.\n", s_oHandles}},
        {"media request refused", [](MMT_CScriptedLibrary &_r) { _r.m_oResults["MMT_RequestMediaData"] = {1}; }, 5, INVENTORYELEMENT_eShowingNoData,
         {"MMT_RequestMediaData: ERROR. Request for Ad Media information failed.\n", s_oHandles}},
        {"media status call fails", [](MMT_CScriptedLibrary &_r) { _r.m_oResults["MMT_GetStatus"] = {0, 0, 0, 0, 0, 0, 0, 0, 1}; }, 6,
         INVENTORYELEMENT_eShowingNoData,
         {"MMT_GetStatus: ERROR. Failed while getting status of a Creative Execution handle.\n", s_oHandles}},
        {"media without valid data", [](MMT_CScriptedLibrary &_r) { _r.m_oStatuses[500] = {1, 5}; }, 6, INVENTORYELEMENT_eShowingNoData,
         {"MMT_RequestMediaData: STATUS. Request for Ad Media did not return valid data.\n", s_oHandles}},
        {"media data refused", [](MMT_CScriptedLibrary &_r) { _r.m_oResults["MMT_GetAdvertData"] = {1}; }, 7, INVENTORYELEMENT_eShowingNoData,
         {"MMT_GetAdvertData: ERROR. Retrieval for Ad Media Data failed.\n", s_oHandles}},
        {"a creative without a name", [](MMT_CScriptedLibrary &_r) { _r.m_oCreatives[500].m_szName = nullptr; }, 7, INVENTORYELEMENT_eShowing,
         {"ERROR: Creative Execution has no name related to it.  Could not create file.\n", s_oHandles}},
        {"a name with a separator", [](MMT_CScriptedLibrary &_r) { _r.m_oCreatives[500].m_szName = "../../outside"; }, 7, INVENTORYELEMENT_eShowing,
         {"ERROR: Creative Execution name is not a plain file name.  Could not create file.\n", s_oHandles}},
        {"an absolute name", [](MMT_CScriptedLibrary &_r) { _r.m_oCreatives[500].m_szName = "/tmp/x"; }, 7, INVENTORYELEMENT_eShowing,
         {"ERROR: Creative Execution name is not a plain file name.  Could not create file.\n", s_oHandles}},
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szName);
        // A new library per case keeps scripted answers from leaking into the next one and lets
        // the handles start at 100 and 500 again, as the expected lines require.
        MMT_CScriptedLibrary oLibrary;
        oLibrary.m_oCreatives[500].m_oData = "x";
        roCase.m_fnScript(oLibrary);
        MMT_fn_vSetLibrary(&oLibrary);
        {
            // Declared in an inner block, so the zone is destroyed while the library it talks to
            // still exists.
            CTestZone oZone("Z", "MassiveAd");
            oZone.m_fn_vAddInventoryElement("E");
            m_fn_oTakeLog();
            for (i32x i = 0; i < roCase.m_iFrames; ++i)
                oZone.m_fn_vUpdate();
            EXPECT_EQ(oZone.m_fn_poGetElement(0)->m_fn_iGetState(), roCase.m_iState);
            std::vector<std::string> oLog = m_fn_oTakeLog();
            // Needed before the iterator arithmetic below, which would step in front of the first
            // line if the log were shorter than expected.
            ASSERT_GE(oLog.size(), roCase.m_oLastLines.size());
            EXPECT_EQ(std::vector<std::string>(oLog.end() - i32x(roCase.m_oLastLines.size()), oLog.end()), roCase.m_oLastLines);
            // Holds for the cases that end in INVENTORYELEMENT_eShowing as well: a creative whose
            // name is refused is shown without counting as downloaded.
            EXPECT_TRUE(oZone.m_oDownloaded.empty());
            // Final: nothing more happens but target updates.
            for (i32x i = 0; i < 3; ++i)
                oZone.m_fn_vUpdate();
            EXPECT_EQ(oZone.m_fn_poGetElement(0)->m_fn_iGetState(), roCase.m_iState);
        }
        std::vector<Plat_SDirEntry> oEntries;
        Plat_fn_bListDirectory(m_oRoot.m_fn_oPath("MassiveAd").c_str(), oEntries);
        // The root folder is shared by all cases, so a file left behind by one of them would make
        // the later ones fail here too.
        EXPECT_TRUE(oEntries.empty());
        // Covers the absolute name, which would lead outside the temporary root if it were used as
        // a path.
        EXPECT_FALSE(Plat_fn_bFileExists("/tmp/x.png"));
    }
    // The last case's library has been destroyed by now, so the global pointer goes back to the
    // fixture's.
    MMT_fn_vSetLibrary(&m_oLibrary);
}

TEST_F(MassiveAdTest, TheZoneStatusFailureLinesStandAsTheyAre)
{
    CTestZone oZone("Z", "MassiveAd");
    oZone.m_fn_vAddInventoryElement("E");
    // The first status call of an update is the one for the zone, so this single failure hits the
    // zone and not the element.
    m_oLibrary.m_oResults["MMT_GetStatus"] = {1};
    m_fn_oTakeLog();
    oZone.m_fn_vUpdate();
    // The handle is 0 because this test never requests the zone. The three strings are compared
    // exactly as they are logged.
    EXPECT_EQ(m_fn_oTakeLog(), (std::vector<std::string>{"MMT_GetStatus: ERROR. Failed while getting status of a zone handle.\n",
                                                         "m_hHandle = 0]\n", "m_sName = Z]\n"}));
    EXPECT_EQ(oZone.m_fn_poGetElement(0)->m_fn_iGetState(), INVENTORYELEMENT_eStart);
}

TEST_F(MassiveAdTest, AFailingNetUpdateOrAPendingZoneStepsNoElement)
{
    CTestZone oZone("Z", "MassiveAd");
    oZone.m_fn_vAddInventoryElement("E");
    // Two failing results for the two updates that follow. Each must end its update before the
    // zone's status is asked for, hence the count of 0 below.
    m_oLibrary.m_oResults["MMT_NetUpdate"] = {1, 1};
    oZone.m_fn_vUpdate();
    oZone.m_fn_vUpdate();
    EXPECT_EQ(m_oLibrary.m_fn_iCount("MMT_GetStatus"), 0);
    EXPECT_EQ(m_oLibrary.m_fn_iCount("MMT_GetTargetHandle"), 0);
    oZone.m_fn_vRequestZone();
    // One entry is enough for all twenty polls: the zone stays pending throughout, and the element
    // never leaves its start state.
    m_oLibrary.m_oStatuses[1] = {2};
    for (i32x i = 0; i < 20; ++i)
        oZone.m_fn_vUpdate();
    EXPECT_EQ(m_oLibrary.m_fn_iCount("MMT_GetStatus 1"), 20);
    EXPECT_EQ(oZone.m_fn_poGetElement(0)->m_fn_iGetState(), INVENTORYELEMENT_eStart);
    // 2 failed updates + 20 pending ones: the elapsed time is passed on in every update, whatever
    // comes of it.
    EXPECT_EQ(m_oLibrary.m_oElapsed.size(), 22u);
}

TEST_F(MassiveAdTest, TypesGiveTheirExtensionAndEmptyDataAnEmptyFile)
{
    struct SCase
    {
        i32x m_iType;
        const char *m_szData;
        const char *m_szFile;
    };
    // Known types choose the extension, and 999 shows the fallback to ".bin". Type 1002 carries no
    // data, yet its file must still be created. Names contain the type, so the cases don't
    // overwrite each other in the shared folder.
    const SCase a_oCases[] = {{1006, "dds", "MassiveAd/c1006.dds"}, {999, "bin", "MassiveAd/c999.bin"}, {1002, "", "MassiveAd/c1002.png"},
                              {1007, "t", "MassiveAd/c1007.tga"}, {1008, "g", "MassiveAd/c1008.gif"}, {1003, "b", "MassiveAd/c1003.bmp"}};
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_iType);
        MMT_CScriptedLibrary oLibrary;
        // A variable of its own because the creative below is given a pointer to these characters,
        // which must stay valid through the updates.
        std::string oName = "c" + std::to_string(roCase.m_iType);
        oLibrary.m_oCreatives[500] = {oName.c_str(), roCase.m_iType, roCase.m_szData, false};
        MMT_fn_vSetLibrary(&oLibrary);
        CTestZone oZone("Z", "MassiveAd");
        oZone.m_fn_vAddInventoryElement("E");
        m_fn_oTakeLog();
        // Seven updates are just enough when nothing is pending; the last of them fetches the data
        // and writes the file.
        for (i32x i = 0; i < 7; ++i)
            oZone.m_fn_vUpdate();
        // Checked apart from the contents, since an empty string alone would not prove that the
        // file for 1002 exists.
        EXPECT_TRUE(Plat_fn_bFileExists(m_oRoot.m_fn_oPath(roCase.m_szFile).c_str()));
        EXPECT_EQ(m_fn_oRead(roCase.m_szFile), roCase.m_szData);
        std::vector<std::string> oLog = m_fn_oTakeLog();
        // Expected for the empty string alone, recognised two lines on by its first character
        // being the terminator.
        bool bZeroLine = std::find(oLog.begin(), oLog.end(), "MMT_GetAdvertData:  0 length data.\n") != oLog.end();
        EXPECT_EQ(bZeroLine, *roCase.m_szData == 0);
    }
    MMT_fn_vSetLibrary(&m_oLibrary);
}

TEST_F(MassiveAdTest, RotationOnTheSecondOfThreeTargetsAsksForTheNextCreative)
{
    CTestZone oZone("Z", "MassiveAd");
    oZone.m_fn_vAddInventoryElement("E");
    MMT_STarget oTarget = CInventoryElement::s_fn_oNewTarget();
    oZone.m_oTargets = {oTarget, oTarget, oTarget};
    // Marks the second target, so that the calls recorded by the library can be told apart below.
    oZone.m_oTargets[1].m_iSize = 42;
    m_oLibrary.m_oCreativeOrder = {500, 501};
    // Seven updates to reach the showing state and an eighth that makes the first round of target
    // updates.
    for (i32x i = 0; i < 8; ++i)
        oZone.m_fn_vUpdate();
    CInventoryElement *poElement = oZone.m_fn_poGetElement(0);
    ASSERT_EQ(poElement->m_fn_iGetState(), INVENTORYELEMENT_eShowing);
    // One answer per target of the next round: the rotation comes in the middle, so the test can
    // tell whether the third target is still updated after it.
    m_oLibrary.m_oUpdateStatuses = {-1, MMT_STATUS_ROTATE, -1};
    m_fn_oTakeLog();
    i32x iUpdates = m_oLibrary.m_fn_iCount("MMT_UpdateTarget");
    oZone.m_fn_vUpdate();
    EXPECT_EQ(m_oLibrary.m_fn_iCount("MMT_UpdateTarget") - iUpdates, 3) << "all three targets are updated";
    // Size 0 belongs to the unmarked third target and 42, one call earlier, to the second, which
    // confirms the order of the updates.
    EXPECT_EQ(m_oLibrary.m_oTargets.back().m_iSize, 0);
    EXPECT_EQ(m_oLibrary.m_oTargets[m_oLibrary.m_oTargets.size() - 2].m_iSize, 42);
    EXPECT_EQ(poElement->m_fn_iGetState(), INVENTORYELEMENT_eCreativeWanted);
    EXPECT_EQ(m_fn_oTakeLog(), (std::vector<std::string>{"MMT_UpdateTarget: Rotate ad.\n", s_oHandles}));
    // The request names the creative being replaced, 500, and the library answers with the next in
    // its order, 501.
    oZone.m_fn_vUpdate();
    EXPECT_EQ(m_oLibrary.m_oCalls.back(), "MMT_GetNextTargetMedia 100 500");
    EXPECT_EQ(poElement->m_fn_hGetCreative(), 501u);
    // The same four steps as for the first creative: its status, the media request, the media
    // status and the data. The second download is then counted.
    for (i32x i = 0; i < 4; ++i)
        oZone.m_fn_vUpdate();
    EXPECT_EQ(poElement->m_fn_iGetState(), INVENTORYELEMENT_eShowing);
    EXPECT_EQ(oZone.m_oDownloaded.size(), 2u);
}

// Creating a second zone is reported but still takes effect. The first is destroyed while it is
// not current and must leave the pointer alone; destroying the second, which is current, clears
// it.
TEST_F(MassiveAdTest, ASecondZoneAssertsAndBecomesCurrent)
{
    ui32x uiAsserts = fn_uiAssertGetReportCount();
    auto poFirst = std::make_unique<CTestZone>("First", "MassiveAd");
    auto poSecond = std::make_unique<CTestZone>("Second", "MassiveAd");
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiAsserts + 1);
    EXPECT_EQ(CMassiveAdClient::s_poCurrentGameZone, poSecond.get());
    poFirst->m_fn_vAddInventoryElement("A"); // not current: asserted, added all the same
    EXPECT_EQ(poFirst->m_fn_iGetNumElements(), 1);
    poSecond->m_fn_vAddInventoryElement("A");
    poSecond->m_fn_vAddInventoryElement("A");
    EXPECT_EQ(poSecond->m_fn_iGetNumElements(), 1) << "a name already present is not added again";
    poFirst.reset();
    EXPECT_EQ(CMassiveAdClient::s_poCurrentGameZone, poSecond.get());
    poSecond.reset();
    EXPECT_EQ(CMassiveAdClient::s_poCurrentGameZone, nullptr);
    // One report comes from creating the second zone and one from adding to the first while it was
    // not current; the other two arise in the steps after that.
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiAsserts + 4);
}

// Needs no fixture, as the check works on the text alone. Two dots in a row are refused even
// inside a name, as in "a..b", whereas a single dot may stand anywhere, including in front.
TEST(InventoryElementNames, OnlyPlainNamesAreFileNames)
{
    struct SCase
    {
        const char *m_szName;
        bool m_bPlain;
    };
    const SCase a_oCases[] = {{"poster_1", true}, {"a-b.c", true}, {"", false},          {"..", false},      {"a..b", false},
                              {"a/b", false},     {"a\\b", false}, {"/etc/x", false},    {"C:x", false},     {"a b", false},
                              {nullptr, false},   {".hidden", true}, {"\xE9t\xE9", false}};
    // A null name is swapped for "(null)" in the message, because streaming a null character
    // pointer is undefined.
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(InventoryElement_fn_bIsPlainName(roCase.m_szName), roCase.m_bPlain) << (roCase.m_szName ? roCase.m_szName : "(null)");
    // Made of an allowed letter throughout, so the length of 129 is the one thing that can cause
    // the refusal.
    EXPECT_FALSE(InventoryElement_fn_bIsPlainName(std::string(129, 'a').c_str()));
}
