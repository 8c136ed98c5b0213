// The race client's script library: the 109 names bound in order, the game's declarations of
// them, every function with no race view and no owner, scripts compiled by the project's
// compiler calling each group against a running client race (tables of expected results), the
// edge cases of groups, the camera, viewports and statuses, and the advertising record.
#include "IRC_TestSupport.h"
#include "inraceserver/tests/RaceFrameSupport.h"
#include "engine/main/NiInit.h"
#include "inraceclient/IRC2_Sound.h"
#include "inraceclient/InRaceClient_Library.h"
#include "net/Net_Argument.h"
#include "stagebuilder/Spline.h"
#include "virtualmachine/VM_External.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <gtest/gtest.h>

using namespace IRC_Test;

namespace
{
// The names in the order the library binds them.
const char *const s_a109_szNames[] = {
    "IRC_HighlightCyclist", "IRC_PickCyclist", "IRC_SelectCyclistInWindow", "IRC_GetSelectionBitField", "IRC_SetSelectionBitField",
    "IRC_IsClientRunning", "IRC_RunInRaceClient", "IRC_StopInRaceClient", "IRC_ShowPodium", "IRC_PodiumSetCyclist", "IRC_GetMSSpeed",
    "IRC_ToggleDisplayArrow", "IRC_GetClientLag", "IRC_GetActiveCyclistAIState", "IRC_IsAIDebug", "IRC_GoToNextCyclist",
    "IRC_GoToPreviousCyclist", "IRC_GoToNextCyclistInTeam", "IRC_GoToPreviousCyclistInTeam", "IRC_SetUserTeam", "IRC_GetNbCyclists",
    "IRC_GetActiveCyclistIndex", "IRC_SetActiveCyclist", "IRC_GetCyclistIDFromIndex", "IRC_GetTeamNumCyclists", "IRC_GetTeamIdFromIndex",
    "IRC_GetCyclistIndexFromTeamAndIndexInTeam", "IRC_GetCyclistTeamIndexFromIndex", "IRC_GetCyclistIndexInTeam",
    "IRC_GetInTeamSortedCyclistIndexInTeam", "IRC_SetViewPort", "IRC_GetCyclistPosXInViewport", "IRC_GetCyclistPosYInViewport",
    "IRC_GetCyclistPosZInViewport", "IRC_GetCyclistZBufferInViewport", "IRC_IsCyclistInViewport", "IRC_CyclistSelectedInWindow",
    "IRC_GetNbGroups", "IRC_GetGroupName", "IRC_GetGroupNameFromCyclistIndex", "IRC_GetGroupFromCyclistIndex",
    "IRC_GetFirstCyclistPreRaceIndexFromGroup", "IRC_GetActiveGroupIndex", "IRC_GetGroupTimeAdvance", "IRC_GetNbCyclistsInGroup",
    "IRC_GetNbCyclistsInGroupFromTeam", "IRC_GetGroupSplinePercentageDone", "IRC_GetNbSprints", "IRC_GetSprintDistance",
    "IRC_GetStartOfRace", "IRC_GetEndOfRace", "IRC_GetWindSpeed", "IRC_GetWeather", "IRC_GetAltitudeFromSplinePercentageDone",
    "IRC_GetAltitudeFromGroup", "IRC_GetActiveCyclistSplineAngle", "IRC_GetCyclistSplinePosition", "IRC_GetCyclistFirstName",
    "IRC_GetCyclistName", "IRC_GetCyclistTeamName", "IRC_GetCyclistTeamNameAbbreviation", "IRC_GetCyclistFlatCarac",
    "IRC_GetCyclistMountainCarac", "IRC_GetCyclistDescentCarac", "IRC_GetCyclistSprintCarac", "IRC_GetCyclistEnduranceCarac",
    "IRC_GetCyclistRecoveryCarac", "IRC_GetCyclistRecupCarac", "IRC_GetCyclistBaroudeurCarac", "IRC_GetCyclistAccelerationCarac",
    "IRC_GetCyclistFormeCarac", "IRC_GetDisplayNames", "IRC_GetCyclistCanSprint", "IRC_GetCyclistCanFollowSprinter",
    "IRC_GetCyclistCanAttack", "IRC_GetCyclistSplineAngle", "IRC_GetCyclistElapsedTime", "IRC_GetCyclistEffort", "IRC_GetCyclistHRValue",
    "IRC_GetCyclistNumSupplies", "IRC_GetCyclistHandicap", "IRC_GetCyclistRegimeAuto", "IRC_GetCyclistPlateau", "IRC_GetCyclistPignon",
    "IRC_GetCyclistFrequence", "IRC_GetCyclistEnergy", "IRC_GetCyclistBoost", "IRC_GetCyclistDefaillance", "IRC_GetCyclistSprint",
    "IRC_GetCyclistSpeedValue", "IRC_IsCyclistLeavingRelay", "IRC_IsCyclistTakingRelay", "IRC_IsCyclistRunning", "IRC_GetCyclistAction",
    "IRC_IsAttackingCyclist", "IRC_GetCyclistSensation", "IRC_PlaySoundEvent", "IRC_PlayTTStartBip", "IRC_UpdateEffectVolume",
    "IRC_MMT_DebugVersion", "IRC_MMT_GetScreenWidth", "IRC_MMT_GetScreenHeight", "IRC_MMT_GetNumIE", "IRC_MMT_GetIEInfo",
    "IRC_MMT_GotoNextPub", "IRC_StartHandshake", "IRC_CameraZoom", "IRC_CameraRoll", "IRC_CameraTurn"};
// The tests index the array from 0 to 108 with a fixed bound, so a name added or dropped has to
// stop the build here rather than shift a loop past the end.
static_assert(sizeof(s_a109_szNames) / sizeof(s_a109_szNames[0]) == 109, "the Part lists 109 names");

// These names are bound like the others but leave the result argument untouched. The lifecycle
// test calls each with mixed arguments and expects no type back, so a name that gains a real
// answer must leave this set.
const std::set<std::string> s_oEmpty = {"IRC_ToggleDisplayArrow", "IRC_GetClientLag", "IRC_GetCyclistPosZInViewport",
                                        "IRC_CyclistSelectedInWindow", "IRC_GetNbCyclistsInGroupFromTeam", "IRC_GetWeather",
                                        "IRC_GetAltitudeFromSplinePercentageDone", "IRC_GetCyclistEffort", "IRC_GetCyclistRegimeAuto"};

// The setter used here also fixes the argument's type, and RunTable picks its comparison from that
// type: I(1) asks for an exact integer match, F(1.0f) for a float within a tolerance, S for equal
// text.
Net_CArgument I(i32x _iValue)
{
    Net_CArgument o;
    o.Set_i32Value(_iValue);
    return o;
}
Net_CArgument F(f32x _fValue)
{
    Net_CArgument o;
    o.Set_f32Value(_fValue);
    return o;
}
Net_CArgument S(const char *_szValue)
{
    Net_CArgument o;
    o.Set_szValue(_szValue);
    return o;
}

// The declarations as the generated include writes them, from the library's own table.
std::string fn_oDeclarations()
{
    // Each extern is declared with (..) as its parameter list, so one declaration serves wrappers
    // of differing parameter kinds, and the script compiler does not check the arguments against
    // the native.
    std::string oText;
    for (i32x i = 0; i < InRaceClient_Library::s_fn_iGetNumFunctions(); ++i)
    {
        const char *szName = InRaceClient_Library::s_fn_szGetFunctionName(i);
        oText += std::string("extern func ") + InRaceClient_Library::s_fn_szGetResultType(szName) + " " + szName + "(..);\n";
    }
    return oText;
}

struct SAdElement
{
    std::string m_oName;
    // Each pair is a target's size and its facing. A size of 0 marks a target that is not visible:
    // it still counts as a target but gets no pair in the script's record.
    std::vector<std::pair<i32x, f32x>> m_vecTargets;
};

// Stands in for the program that owns the race view. It hands out raw pointers it does not own,
// and both stay null until Race() fills them, which is how a test gets an owner without a race.
class COwner : public InRaceClient_ILibraryOwner
{
public:
    IRC2_CAbstractRace *m_poRace = nullptr;
    CSpline *m_poSpline = nullptr;
    i32x m_iRuns = 0, m_iStops = 0, m_iTours = 0;
    std::vector<SAdElement> m_vecAds;

    IRC2_CAbstractRace *m_fn_poGetInRaceClient() override { return m_poRace; }
    void m_fn_vRunInRaceClient() override { ++m_iRuns; }
    void m_fn_vStopInRaceClient() override { ++m_iStops; }
    CSpline *m_fn_poGetRaceSpline() override { return m_poSpline; }
    i32x m_fn_iGetScreenWidth() override { return 1024; }
    i32x m_fn_iGetScreenHeight() override { return 768; }
    i32x m_fn_iGetNumAdElements() override { return i32x(m_vecAds.size()); }
    // The index is checked by at(), which throws when it is out of range. An element number of -1
    // or 1 from a script must therefore be rejected by the library before it asks for the name, or
    // the test fails on the exception.
    const char *m_fn_szGetAdElementName(i32x _i) override { return m_vecAds.at(size_t(_i)).m_oName.c_str(); }
    i32x m_fn_iGetAdElementNumTargets(i32x _i) override { return i32x(m_vecAds.at(size_t(_i)).m_vecTargets.size()); }
    bool m_fn_bGetAdElementTarget(i32x _i, i32x _t, i32x &_riSize, f32x &_rfFacing) override
    {
        const auto &ro = m_vecAds.at(size_t(_i)).m_vecTargets.at(size_t(_t));
        _riSize = ro.first, _rfFacing = ro.second;
        return true;
    }
    // The counter is raised before it is returned, so the first call with an advertisement present
    // gives 1. With an empty list it stays at 0 and so does the answer.
    i32x m_fn_iGotoNextPub() override { return m_vecAds.empty() ? 0 : ++m_iTours; }
};

// The two cameras differ by viewport: g_spSquare answers for viewport 1 and g_spMain for any other
// number. As global reference-counted pointers they outlive a test unless cleared, so TearDown
// sets them to null before the engine shuts down.
NiCameraPtr g_spMain, g_spSquare;

NiCamera *fn_poMakeCamera()
{
    NiCamera *poCamera = new NiCamera;
    // The frustum starts at 1 by 0.75 on either side of the axis, a 4:3 shape with the near plane
    // at 1. The viewport test relies on these numbers, both for the change it looks for and for
    // the projection through the main camera.
    poCamera->SetViewVolume(NiFrustum(-1.0f, 1.0f, 0.75f, -0.75f, 1.0f, 1000.0f));
    poCamera->Update(0.0f);
    return poCamera;
}

// One script call of a table: the native, the script's parameter kinds (i, f, s), the
// arguments, and the result expected (untyped: the native sets none).
struct SCallCase
{
    const char *m_szName;
    // One letter per argument, in the same order as m_vecArgs: "sis" goes with a string, an
    // integer and a string. The letters shape the wrapper's signature, while the number of
    // arguments passed comes from the vector, so the two have to agree.
    const char *m_szKinds;
    std::vector<Net_CArgument> m_vecArgs;
    Net_CArgument m_oExpected;
};

// Compile and RunTable both build the wrapper's name here, which keeps definition and call in
// step. The kinds are part of the name so that one native can have several signatures:
// IRC_SetViewPort with "iffff" becomes IRC_SetViewPort_iffff, and a native without parameters ends
// in _v.
std::string fn_oWrapper(const char *_szName, const char *_szKinds)
{
    return std::string(_szName) + "_" + (*_szKinds ? _szKinds : "v");
}

class ScriptLibrary : public IRC_Test::CTest
{
protected:
    void SetUp() override
    {
        IRC_Test::CTest::SetUp();
        NiInit();
        g_spMain = fn_poMakeCamera();
        g_spSquare = fn_poMakeCamera();
        // The race and the world find their cameras through static function pointers, so these
        // hooks last beyond one test. They are set before a race is created and cleared again in
        // TearDown.
        IRC2_CAbstractRace::s_pfnGetMainCamera = [](CGameWorld *) -> NiCamera * { return g_spMain; };
        IRC2_CWorld::s_pfnGetCamera = [](i32x _iViewport) -> NiCamera * { return _iViewport == 1 ? g_spSquare : g_spMain; };
    }
    void TearDown() override
    {
        // The order matters: the library was built on the parser's pointer and goes first, then
        // the parser, then the race. The camera hooks are cleared before the cameras are released,
        // and the cameras go before NiShutdown ends the engine they belong to.
        m_poLibrary.reset();
        m_poParser.reset();
        m_poClient.reset();
        IRC2_CAbstractRace::s_pfnGetMainCamera = nullptr;
        IRC2_CWorld::s_pfnGetCamera = nullptr;
        g_spMain = g_spSquare = nullptr;
        NiShutdown();
        IRC_Test::CTest::TearDown();
    }
    // Enters three teams of three riders, prepares the day and creates the client on it. Call it
    // before building a table, because the expected values are read from the live race, and before
    // Spread, which works on m_poClient.
    IRC2_CAbstractRace &Race()
    {
        const WG_SStage &roStage = fn_roStageOfType(1);
        fn_aiEnterRace(Db(), roStage.m_iRace, 3, 3);
        m_poDay = Day(roStage, 3000.0f);
        // The server's race object is destroyed as soon as it is built. Nothing here keeps it; the
        // client is created only after this step has run.
        IRS2_fn_poCreateRace(1, m_poDay->m_oSetup).reset();
        m_poClient = Client(*m_poDay, 1, nullptr);
        // The owner is given plain pointers, while the fixture keeps the client and the day alive.
        // The library asks the owner for the race, so setting these fields is enough whether
        // Compile runs before or after.
        m_oOwner.m_poRace = m_poClient.get();
        m_oOwner.m_poSpline = m_poDay->m_oRoute.get();
        return *m_poClient;
    }
    // Compiles the declarations and one wrapper per native and kind list, and binds the library.
    void Compile(const std::vector<SCallCase> &_rvecCases, const std::string &_roMore = "")
    {
        std::set<std::string> oDone;
        std::string oScript = fn_oDeclarations();
        for (const SCallCase &ro : _rvecCases)
        {
            const std::string oWrapper = fn_oWrapper(ro.m_szName, ro.m_szKinds);
            // Tables repeat a native to follow its state, as with IRC_GetActiveCyclistIndex after
            // each move. Only the first row of a given name and kind list writes a wrapper,
            // otherwise the script would define the same function twice.
            if (!oDone.insert(oWrapper).second)
                continue;
            std::string oParams, oArgs;
            // Parameters are named by position. For "sis" the loop builds "szx a0, i32x a1, szx
            // a2" as the signature and "a0, a1, a2" as the arguments handed on. A letter other
            // than i or f is taken as a string.
            for (const char *p = ro.m_szKinds; *p; ++p)
            {
                const std::string oName = "a" + std::to_string(p - ro.m_szKinds);
                oParams += std::string(oParams.empty() ? "" : ", ") + (*p == 'i' ? "i32x " : *p == 'f' ? "f32x " : "szx ") + oName;
                oArgs += (oArgs.empty() ? "" : ", ") + oName;
            }
            const char *szType = InRaceClient_Library::s_fn_szGetResultType(ro.m_szName);
            // The wrapper only forwards, under the result type the library reports.
            // IRC_SetActiveCyclist with "i" becomes IRC_SetActiveCyclist_i(i32x a0), whose body
            // returns IRC_SetActiveCyclist(a0), so a table row crosses the virtual machine both
            // ways.
            oScript += std::string("export func ") + szType + " " + oWrapper + "(" + oParams + ") { return " + ro.m_szName + "(" + oArgs + "); }\n";
        }
        oScript += _roMore;
        m_poParser = std::make_unique<VM_CParser>();
        m_poParser->m_fn_vSetSizes(0x20000, 0x1000, 4096);
        ASSERT_TRUE(m_poParser->m_fn_bCompileText("irc.cnd", oScript.c_str(), oScript.size())) << m_poParser->m_fn_szGetLastError();
        // The library is built after the compile because it binds to the extern functions that the
        // script text has just declared in the parser.
        m_poLibrary = std::make_unique<InRaceClient_Library>(m_poParser.get());
        m_poLibrary->m_fn_vSetOwner(&m_oOwner);
    }
    // Takes the arguments by value because the parser is given a pointer it may write through; the
    // caller's table row keeps its own values. The name must be one exported by the compiled text,
    // not the bare name of a native.
    Net_CArgument Script(const char *_szFunction, std::vector<Net_CArgument> _vecArgs)
    {
        Net_CArgument oResult;
        m_poParser->m_fn_iCallFunction(_szFunction, ui32x(_vecArgs.size()), _vecArgs.data(), &oResult);
        return oResult;
    }
    // Rows run in order against one race, so an earlier row's effect is the next row's starting
    // point. Compile must have been given these cases first, since each row calls the wrapper made
    // for it.
    void RunTable(const std::vector<SCallCase> &_rvecCases)
    {
        for (const SCallCase &ro : _rvecCases)
        {
            const std::string oWrapper = fn_oWrapper(ro.m_szName, ro.m_szKinds);
            SCOPED_TRACE(oWrapper);
            Net_CArgument oResult = Script(oWrapper.c_str(), ro.m_vecArgs);
            // The expected value's type selects the check. An untyped expectation falls to the
            // default branch, where the call is made but its result is not looked at.
            switch (ro.m_oExpected.GetType())
            {
            case Net_CArgument::i32t:
                EXPECT_EQ(oResult.Get_i32Value(), ro.m_oExpected.Get_i32Value());
                break;
            case Net_CArgument::f32t:
                // The tolerance is absolute. Near 900, neighbouring 32-bit floats are about
                // 0.00006 apart, so a position there may be off by one step; for values of several
                // thousand it amounts to an exact match.
                EXPECT_NEAR(oResult.Get_f32Value(), ro.m_oExpected.Get_f32Value(), 1e-4f);
                break;
            case Net_CArgument::szt:
                // The text is read from a copy because the row is const. The temporary copy lives
                // until the comparison has finished.
                EXPECT_STREQ(oResult.Get_szValue(), Net_CArgument(ro.m_oExpected).Get_szValue());
                break;
            default:
                break;
            }
        }
    }
    // Goes straight to the library by name and skips the virtual machine, so it needs no wrapper
    // and can pass arguments of the wrong number or type. The name itself must be known, since
    // m_fn_bCall returns false for one that is not.
    Net_CArgument Call(const char *_szName, std::vector<Net_CArgument> _vecArgs)
    {
        Net_CArgument oResult;
        EXPECT_TRUE(m_poLibrary->m_fn_bCall(_szName, ui32x(_vecArgs.size()), _vecArgs.data(), &oResult)) << _szName;
        return oResult;
    }
    // Riders along the road in three groups (more than 10 m apart), sorted as the packets do.
    void Spread()
    {
        IRC2_CAbstractRace &roRace = *m_poClient;
        // The gaps of 295 m and 296 m split the riders into groups of two, three and four, while
        // neighbours inside a group are at most 5 m apart. With nine riders each takes one entry,
        // and rider 0 leads at 900 m.
        static const f32x s_a9_fAt[9] = {900.0f, 895.0f, 600.0f, 598.0f, 596.0f, 300.0f, 299.0f, 298.0f, 297.0f};
        for (i32x i = 0; i < roRace.m_fn_iGetNumCyclists(); ++i)
        {
            IRC2_CCyclist *po = roRace.m_fn_poGetCyclist(i);
            // Both positions get the same value, so the place shown and the place last received
            // agree.
            po->m_fPosition = po->m_fReceivedPosition = s_a9_fAt[i % 9];
        }
        // Must follow the position changes: the tests read the road order and the groups from the
        // cyclist manager after this sort.
        roRace.m_fn_vSortCyclists();
    }
    // Scripts name a rider by race index, but several natives answer with this number from the
    // client database instead. Expected values for IRC_GetActiveCyclistIndex must go through here;
    // m_iRaceIndex is only for the arguments.
    i32x PreRace(const IRC2_CCyclist *_po) const { return IRC2_fn_iGetClientInt(Db(), _po->m_iKey, 0x112F); }

    // Members are destroyed in reverse order, so the library goes before the parser, the client
    // before its day, and the owner that the library points to goes last.
    COwner m_oOwner;
    std::unique_ptr<SRaceDay> m_poDay;
    std::unique_ptr<IRC2_CAbstractRace> m_poClient;
    std::unique_ptr<VM_CParser> m_poParser;
    std::unique_ptr<InRaceClient_Library> m_poLibrary;
};
} // namespace

TEST_F(ScriptLibrary, The109NamesAreBoundInThePartsOrder)
{
    // An empty table still compiles the extern declarations, which is all that binding needs.
    Compile({});
    ASSERT_EQ(InRaceClient_Library::s_fn_iGetNumFunctions(), 109);
    VM_CMemory *poMemory = m_poParser->m_fn_poGetMemory();
    std::set<std::string> oSeen;
    for (i32x i = 0; i < 109; ++i)
    {
        EXPECT_STREQ(InRaceClient_Library::s_fn_szGetFunctionName(i), s_a109_szNames[i]);
        // insert() reports false for a name already in the set, which catches a duplicate in the
        // list itself.
        EXPECT_TRUE(oSeen.insert(s_a109_szNames[i]).second) << s_a109_szNames[i];
        // The lookup has two steps, name to index and index to function object. A null result must
        // end the test, because the next checks dereference it.
        VM_CExternalFunction *poFunction = poMemory->m_fn_poGetExternalFunction(poMemory->m_fn_iFindExternalFunction(s_a109_szNames[i]));
        ASSERT_NE(poFunction, nullptr) << s_a109_szNames[i];
        EXPECT_EQ(poFunction->m_fn_pGetOwner(), m_poLibrary.get()) << s_a109_szNames[i];
        EXPECT_NE(poFunction->m_fn_GetCallback(), nullptr) << s_a109_szNames[i];
    }
    // Valid indices are 0 to 108, so 109 is the first one past the end and gives null rather than
    // a name.
    EXPECT_EQ(InRaceClient_Library::s_fn_szGetFunctionName(109), nullptr);
    EXPECT_EQ(InRaceClient_Library::s_fn_szGetResultType("IRC_Nothing"), nullptr);
    Net_CArgument oResult;
    EXPECT_FALSE(m_poLibrary->m_fn_bCall("IRC_Nothing", 0, nullptr, &oResult));
}

TEST_F(ScriptLibrary, TheGamesNativesIncludeDeclaresEveryNameExternWithItsType)
{
    std::ifstream oFile(std::filesystem::path(ZV_INRACECLIENT_CONTENT_DIR) / "Sources/ZV/scripts/natives.cnd");
    ASSERT_TRUE(oFile.good());
    std::stringstream oText;
    oText << oFile.rdbuf();
    size_t uiLast = 0;
    for (const char *szName : s_a109_szNames)
    {
        // The arguments are the include's own; the result type is the library's.
        const std::string oLine = std::string("extern func ") + InRaceClient_Library::s_fn_szGetResultType(szName) + " " + szName + "(";
        // The searched text ends with the opening parenthesis so that a name cannot match a longer
        // one. Without it, IRC_GetCyclistSprint would be found at the earlier line of
        // IRC_GetCyclistSprintCarac and the order check below would fail.
        const size_t uiAt = oText.str().find(oLine);
        ASSERT_NE(uiAt, std::string::npos) << oLine;
        // The search starts from the top of the file each time, so a declaration standing before
        // its predecessor gives a smaller offset and fails. As uiLast starts at 0, the first
        // declaration cannot be at the very beginning of the file.
        EXPECT_GT(uiAt, uiLast) << szName; // in binding order
        uiLast = uiAt;
    }
}

TEST_F(ScriptLibrary, WithNoRaceViewNothingChangesAndOnlyTheLifecycleAndAdvertisingAnswer)
{
    Compile({});
    // The first pass has no owner at all; the second has one whose race pointer is still null,
    // because Race() is not called in this test.
    for (bool bOwner : {false, true})
    {
        SCOPED_TRACE(bOwner);
        m_poLibrary->m_fn_vSetOwner(bOwner ? &m_oOwner : nullptr);
        for (const char *szName : s_a109_szNames)
        {
            // The same five integers go to each native, whatever it takes. Five is what
            // IRC_SetViewPort needs, and natives that expect floats, strings or a record receive
            // the wrong types on purpose.
            std::vector<Net_CArgument> vecArgs = {I(0), I(1), I(2), I(3), I(4)};
            const Net_CArgument oResult = Call(szName, vecArgs);
            const std::string oName = szName;
            // Two names answer in both passes, with 0 and an empty string. With an owner six more
            // answer: four give 0, among them the advertising counts since the list is empty, and
            // two give the owner's screen size. The rest must leave the result without a type.
            if (oName == "IRC_IsAIDebug")
                EXPECT_EQ(oResult.Get_i32Value(), 0);
            else if (oName == "IRC_GetActiveCyclistAIState")
                EXPECT_STREQ(Net_CArgument(oResult).Get_szValue(), "");
            else if (bOwner && (oName == "IRC_IsClientRunning" || oName == "IRC_MMT_DebugVersion" || oName == "IRC_MMT_GetNumIE" ||
                                oName == "IRC_MMT_GotoNextPub"))
                EXPECT_EQ(oResult.Get_i32Value(), 0) << szName;
            else if (bOwner && oName == "IRC_MMT_GetScreenWidth")
                EXPECT_EQ(oResult.Get_i32Value(), 1024);
            else if (bOwner && oName == "IRC_MMT_GetScreenHeight")
                EXPECT_EQ(oResult.Get_i32Value(), 768);
            else
                EXPECT_EQ(oResult.GetType(), Net_CArgument::eNoType) << szName;
        }
    }
    // Without a race the view can still be started, and stopped.
    EXPECT_EQ(m_oOwner.m_iRuns, 1);
    // One call each, not two: the pass without an owner had nobody to forward the request to.
    EXPECT_EQ(m_oOwner.m_iStops, 1);
}

TEST_F(ScriptLibrary, LifecycleSelectionAndNavigationFromScripts)
{
    IRC2_CAbstractRace &roRace = Race();
    Spread();
    roRace.m_fn_vSetTimeFactor(3.5f);
    IRC2_CCyclist *poFirst = roRace.m_fn_roGetCyclistManager().m_poFirstInRoadOrder;
    ASSERT_NE(poFirst, nullptr);
    IRC2_CCyclist *poSecond = poFirst->m_poNextInRoadOrder;
    const std::vector<IRC2_CTeam *> &rvecTeams = roRace.m_fn_roGetTeams();
    // The rows form a sequence. The camera's target moves from the leader to the second rider and
    // back, then two requests that cannot be met leave it in place. A user team is chosen before
    // the selection bits are written and read back, and the pick is made far outside the window,
    // so it hits nobody.
    std::vector<SCallCase> vecCases = {
        {"IRC_IsClientRunning", "", {}, I(1)},
        {"IRC_GetMSSpeed", "", {}, F(3.5f)},
        {"IRC_GetDisplayNames", "", {}, I(1)},
        {"IRC_StartHandshake", "sis", {S("127.0.0.1"), I(9), S("player")}, I(0)},
        {"IRC_SetActiveCyclist", "i", {I(poFirst->m_iRaceIndex)}, Net_CArgument()},
        {"IRC_GetActiveCyclistIndex", "", {}, I(PreRace(poFirst))},
        {"IRC_GoToNextCyclist", "", {}, Net_CArgument()},
        {"IRC_GetActiveCyclistIndex", "", {}, I(PreRace(poSecond))},
        {"IRC_GoToPreviousCyclist", "", {}, Net_CArgument()},
        {"IRC_GetActiveCyclistIndex", "", {}, I(PreRace(poFirst))},
        {"IRC_GoToPreviousCyclist", "", {}, Net_CArgument()}, // nobody ahead: stays
        {"IRC_GetActiveCyclistIndex", "", {}, I(PreRace(poFirst))},
        {"IRC_SetActiveCyclist", "i", {I(99)}, Net_CArgument()}, // names nobody: stays
        {"IRC_GetActiveCyclistIndex", "", {}, I(PreRace(poFirst))},
        {"IRC_SetUserTeam", "i", {I(1)}, Net_CArgument()},
        {"IRC_SetSelectionBitField", "i", {I(5)}, Net_CArgument()},
        {"IRC_GetSelectionBitField", "", {}, I(5)},
        {"IRC_SetUserTeam", "i", {I(-1)}, Net_CArgument()}, // names no team: none
        {"IRC_PickCyclist", "iii", {I(0), I(-5000), I(-5000)}, I(0)},
    };
    Compile(vecCases);
    RunTable(vecCases);
    // Team 1 was set earlier in the table, so null here shows that -1 cleared the choice rather
    // than being ignored.
    EXPECT_EQ(roRace.m_fn_poGetUserTeam(), nullptr);

    // The team variants walk the road order the other way, restricted to the team.
    IRC2_CCyclist *poLast = poFirst;
    while (poLast->m_poNextInRoadOrder)
        poLast = poLast->m_poNextInRoadOrder;
    roRace.m_oCamera.m_poTarget = poLast;
    // The script knows a team by its position in the race's list, so the leader's team pointer is
    // turned into that index.
    const i32x iTeam = i32x(std::find(rvecTeams.begin(), rvecTeams.end(), poFirst->m_poTeam) - rvecTeams.begin());
    IRC2_CCyclist *poExpected = nullptr;
    // Looks for the nearest rider of the leader's team ahead of the last one. The search cannot
    // come back empty, because at the latest it reaches the leader himself.
    for (IRC2_CCyclist *po = poLast->m_poPreviousInRoadOrder; po && !poExpected; po = po->m_poPreviousInRoadOrder)
        if (po->m_poTeam == poFirst->m_poTeam)
            poExpected = po;
    Call("IRC_GoToNextCyclistInTeam", {I(iTeam)});
    EXPECT_EQ(roRace.m_oCamera.m_poTarget, poExpected);
    roRace.m_oCamera.m_poTarget = poFirst;
    Call("IRC_GoToNextCyclistInTeam", {I(iTeam)}); // nobody of the team ahead of the leader
    EXPECT_EQ(roRace.m_oCamera.m_poTarget, poFirst);
    // Previous in the team walks back down the road. The leader has two team mates behind him, so
    // the target must change and still belong to his team.
    Call("IRC_GoToPreviousCyclistInTeam", {I(iTeam)});
    EXPECT_EQ(roRace.m_oCamera.m_poTarget->m_poTeam, poFirst->m_poTeam);
    EXPECT_NE(roRace.m_oCamera.m_poTarget, poFirst);
    // The nine names kept for the scripts leave the result unset, whatever they are given.
    for (const std::string &roName : s_oEmpty)
        EXPECT_EQ(Call(roName.c_str(), {I(0), F(1.5f), S("x")}).GetType(), Net_CArgument::eNoType) << roName;
    EXPECT_EQ(s_oEmpty.size(), 9u);
    // The lifecycle reaches the owner.
    Call("IRC_StopInRaceClient", {});
    Call("IRC_RunInRaceClient", {});
    EXPECT_EQ(m_oOwner.m_iStops, 1);
    EXPECT_EQ(m_oOwner.m_iRuns, 1);
}

TEST_F(ScriptLibrary, RidersTeamsAndTheirStateFromScripts)
{
    IRC2_CAbstractRace &roRace = Race();
    Spread();
    IRC2_CCyclist *po = roRace.m_fn_poGetCyclist(4);
    // The fraction makes the conversion visible: 171.9 has to reach the script as 171, cut off and
    // not rounded to 172.
    po->m_fValueA = 171.9f;
    // The four values differ so that a swapped index shows up. In array order they come back as
    // energy 6.5, boost 1.25, defaillance 2.5 and sprint 3.75.
    po->m_a4_fValue[0] = 6.5f, po->m_a4_fValue[1] = 1.25f, po->m_a4_fValue[2] = 2.5f, po->m_a4_fValue[3] = 3.75f;
    // Gives the seven integers the values 10 to 16. The table expects them back in this order:
    // supplies, handicap, leaving relay, taking relay, plateau, pignon and frequence.
    for (i32x k = 0; k < 7; ++k)
        po->m_a7_iFurther[k] = 10 + k;
    po->m_iRole = 3;
    // 12.5 m/s times 3.6 is exactly 45 km/h, the integer the script is expected to read.
    po->m_fSpeed = 12.5f;
    po->m_iAction = 12, po->m_iStatus = 4;
    IRC2_CTeam *poTeam = roRace.m_fn_roGetTeams()[1];
    const i32x iKey = po->m_iKey;
    // Besides plain reads, the rows fix what happens at the limits. Rider 9 and team 3 are one
    // past the end and give 0, place 8 in a team of three is clamped to place 2, rider -1 has an
    // empty name, and rider 77, who does not exist, still counts as running.
    std::vector<SCallCase> vecCases = {
        {"IRC_GetNbCyclists", "", {}, I(9)},
        {"IRC_GetCyclistIDFromIndex", "i", {I(4)}, I(iKey)},
        {"IRC_GetCyclistIDFromIndex", "i", {I(9)}, I(0)},
        {"IRC_GetTeamNumCyclists", "i", {I(1)}, I(3)},
        {"IRC_GetTeamNumCyclists", "i", {I(3)}, I(0)},
        {"IRC_GetTeamIdFromIndex", "i", {I(1)}, I(poTeam->m_iKey)},
        {"IRC_GetCyclistIndexFromTeamAndIndexInTeam", "ii", {I(1), I(2)}, I(PreRace(poTeam->m_fn_poGetCyclist(2)))},
        {"IRC_GetCyclistIndexFromTeamAndIndexInTeam", "ii", {I(1), I(8)}, I(PreRace(poTeam->m_fn_poGetCyclist(2)))}, // clamped
        {"IRC_GetCyclistTeamIndexFromIndex", "i", {I(4)}, I(IRC2_fn_iGetClientInt(Db(), po->m_poTeam->m_iKey, 0x2D3C))},
        {"IRC_GetCyclistIndexInTeam", "i", {I(4)}, I(po->m_fn_iGetIndexInTeam())},
        {"IRC_GetInTeamSortedCyclistIndexInTeam", "ii", {I(1), I(0)}, I(poTeam->m_fn_iGetRoadOrderEntry(0))},
        {"IRC_GetCyclistFirstName", "i", {I(4)}, S(po->m_oFirstName.c_str())},
        {"IRC_GetCyclistName", "i", {I(4)}, S(po->m_oLastName.c_str())},
        {"IRC_GetCyclistTeamName", "i", {I(4)}, S(po->m_poTeam->m_oName.c_str())},
        {"IRC_GetCyclistTeamNameAbbreviation", "i", {I(4)}, S(po->m_poTeam->m_oAbbreviation.c_str())},
        {"IRC_GetCyclistName", "i", {I(-1)}, S("")},
        {"IRC_GetCyclistHRValue", "i", {I(4)}, I(171)},
        {"IRC_GetCyclistEnergy", "i", {I(4)}, F(6.5f)},
        {"IRC_GetCyclistBoost", "i", {I(4)}, F(1.25f)},
        {"IRC_GetCyclistDefaillance", "i", {I(4)}, F(2.5f)},
        {"IRC_GetCyclistSprint", "i", {I(4)}, F(3.75f)},
        {"IRC_GetCyclistNumSupplies", "i", {I(4)}, I(10)},
        {"IRC_GetCyclistHandicap", "i", {I(4)}, I(11)},
        {"IRC_IsCyclistLeavingRelay", "i", {I(4)}, I(12)},
        {"IRC_IsCyclistTakingRelay", "i", {I(4)}, I(13)},
        {"IRC_GetCyclistPlateau", "i", {I(4)}, I(14)},
        {"IRC_GetCyclistPignon", "i", {I(4)}, I(15)},
        {"IRC_GetCyclistFrequence", "i", {I(4)}, I(16)},
        {"IRC_GetCyclistSensation", "i", {I(4)}, I(3)},
        {"IRC_GetCyclistSpeedValue", "i", {I(4)}, I(45)},
        {"IRC_IsCyclistRunning", "i", {I(4)}, I(1)},
        {"IRC_IsCyclistRunning", "i", {I(77)}, I(1)},
        {"IRC_IsAttackingCyclist", "i", {I(4)}, I(1)},
        {"IRC_GetCyclistAction", "i", {I(4)}, I(1)},
        {"IRC_GetCyclistCanAttack", "i", {I(4)}, I(1)},
        {"IRC_GetCyclistElapsedTime", "i", {I(4)}, F(po->m_fn_fGetElapsedTime())},
        {"IRC_GetCyclistFlatCarac", "i", {I(4)}, I(i32x(IRC2_fn_fGetClientFloat(Db(), iKey, 0x113A)))},
        {"IRC_GetCyclistFormeCarac", "i", {I(4)}, I(i32x(IRC2_fn_fGetClientFloat(Db(), iKey, 0x1155)))},
        {"IRC_GetCyclistSprintCarac", "i", {I(4)}, I(i32x(IRC2_fn_fGetClientFloat(Db(), iKey, 0x1144)))},
    };
    Compile(vecCases);
    RunTable(vecCases);
    // Makes sure the flat rating in the table was a real value; if the database field were
    // missing, 0 compared with 0 would pass unnoticed.
    EXPECT_GT(IRC2_fn_fGetClientFloat(Db(), iKey, 0x113A), 0.0f);

    // Actions end a rider's run; statuses map to the scripts' actions.
    struct
    {
        // Statuses 0 to 12 each have a fixed answer. The last two rows, 13 and -1, lie outside
        // that range and give 23, the same as status 0.
        i32x m_iStatus, m_iAction;
    } a_oStatuses[] = {{0, 23}, {1, 2}, {2, 3}, {3, 0}, {4, 1}, {5, 6}, {6, 4}, {7, 5}, {8, 9}, {9, 8}, {10, 21}, {11, 20}, {12, 14}, {13, 23}, {-1, 23}};
    for (const auto &ro : a_oStatuses)
    {
        po->m_iStatus = ro.m_iStatus;
        EXPECT_EQ(Script("IRC_GetCyclistAction_i", {I(4)}).Get_i32Value(), ro.m_iAction) << ro.m_iStatus;
    }
    struct
    {
        // Two separate rules show in these rows. Running depends on the action: 18 and 20 end it,
        // while 19 between them does not. Attacking depends on the status: with action 13, status
        // 3 counts and status 12 does not.
        i32x m_iAction, m_iStatus, m_bRunning, m_bAttacking;
    } a_oActions[] = {{18, 0, 0, 0}, {20, 0, 0, 0}, {19, 0, 1, 0}, {12, 5, 1, 0}, {13, 12, 1, 0}, {13, 3, 1, 1}};
    for (const auto &ro : a_oActions)
    {
        po->m_iAction = ro.m_iAction, po->m_iStatus = ro.m_iStatus;
        EXPECT_EQ(Call("IRC_IsCyclistRunning", {I(4)}).Get_i32Value(), ro.m_bRunning) << ro.m_iAction;
        EXPECT_EQ(Call("IRC_IsAttackingCyclist", {I(4)}).Get_i32Value(), ro.m_bAttacking) << ro.m_iAction;
    }
    // Floats that are not numbers or do not fit 32 bits give 0.
    for (f32x fBad : {std::numeric_limits<f32x>::quiet_NaN(), std::numeric_limits<f32x>::infinity(), 3.0e9f, -3.0e9f})
    {
        // Converting a float outside the 32-bit range to an integer is undefined in C++, so the
        // range has to be tested before the cast. 3.0e9 exceeds the largest value, 2147483647, and
        // a NaN fails ordinary comparisons, so it needs to be caught as well.
        po->m_fValueA = fBad, po->m_fSpeed = fBad;
        EXPECT_EQ(Call("IRC_GetCyclistHRValue", {I(4)}).Get_i32Value(), 0) << fBad;
        EXPECT_EQ(Call("IRC_GetCyclistSpeedValue", {I(4)}).Get_i32Value(), 0) << fBad;
    }
    // A negative team: the assertion, and 0.
    const ui32x uiReports = fn_uiAssertGetReportCount();
    EXPECT_EQ(Call("IRC_GetTeamNumCyclists", {I(-1)}).Get_i32Value(), 0);
    // Exactly one report more: the negative index is noticed once, and the call still returns
    // instead of reading the list.
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
}

TEST_F(ScriptLibrary, GroupsRouteAndWeatherFromScripts)
{
    IRC2_CAbstractRace &roRace = Race();
    Spread();
    IRC2_CCyclistManager &roManager = roRace.m_fn_roGetCyclistManager();
    // The test stops here if the spread did not give three groups, because the lines below take
    // the first rider of groups 0, 1 and 2 without checking.
    ASSERT_EQ(roManager.m_fn_iGetNumGroups(), 3);
    IRC2_CGroup *poMiddle = roManager.m_fn_poGetGroup(1);
    IRC2_CCyclist *poHead = roManager.m_fn_poGetGroup(0)->m_vecCyclists[0];
    IRC2_CCyclist *poMiddleHead = poMiddle->m_vecCyclists[0];
    IRC2_CCyclist *poTailHead = roManager.m_fn_poGetGroup(2)->m_vecCyclists[0];
    // The natives about the active rider and the active group follow the camera's target, so
    // aiming at the head of the middle group makes the expected group index 1.
    roRace.m_oCamera.m_poTarget = poMiddleHead;
    // Only the first two components count towards the speed: the square root of 9 + 16 is 5.
    // Including the 9 would give about 10.3.
    roRace.m_fn_vSetWind(CVector{3.0f, 4.0f, 9.0f});
    CSpline *poSpline = m_poDay->m_oRoute.get();
    // A group's advance is measured against the head of the group behind it. Group 0 is compared
    // with group 1 here, and group 2, with nobody behind, is expected to give 0.
    const f32x fAdvance = poMiddleHead->m_fn_fGetTimeAdvance() - poHead->m_fn_fGetTimeAdvance();
    // Group names count from 1, so index 1 is E2 and index 2 is E3, while indices outside the list
    // give an empty name or a count of 0. Both angle natives give half the road's slope, and the
    // one for the active rider uses the camera's target whatever argument it gets.
    std::vector<SCallCase> vecCases = {
        {"IRC_GetNbGroups", "", {}, I(3)},
        {"IRC_GetGroupName", "i", {I(1)}, S("E2")},
        {"IRC_GetGroupName", "i", {I(3)}, S("")},
        {"IRC_GetGroupName", "i", {I(-1)}, S("")},
        {"IRC_GetGroupNameFromCyclistIndex", "i", {I(poTailHead->m_iRaceIndex)}, S("E3")},
        {"IRC_GetGroupFromCyclistIndex", "i", {I(poTailHead->m_iRaceIndex)}, I(2)},
        {"IRC_GetActiveGroupIndex", "", {}, I(1)},
        {"IRC_GetFirstCyclistPreRaceIndexFromGroup", "i", {I(1)}, I(PreRace(poMiddleHead))},
        {"IRC_GetNbCyclistsInGroup", "i", {I(1)}, I(i32x(poMiddle->m_vecCyclists.size()))},
        {"IRC_GetNbCyclistsInGroup", "i", {I(-2)}, I(0)},
        {"IRC_GetNbCyclistsInGroup", "i", {I(500)}, I(0)},
        {"IRC_GetGroupTimeAdvance", "i", {I(0)}, F(fAdvance)},
        {"IRC_GetGroupTimeAdvance", "i", {I(2)}, F(0.0f)},
        {"IRC_GetGroupSplinePercentageDone", "i", {I(0)}, F(poSpline->m_fn_fGetPercentageDone(poHead->m_fPosition))},
        {"IRC_GetAltitudeFromGroup", "i", {I(2)}, F(poSpline->fnGetAltitude(poTailHead->m_fPosition))},
        {"IRC_GetNbSprints", "", {}, I(roRace.m_fn_roGetSprints().m_fn_iGetNumSprints())},
        {"IRC_GetSprintDistance", "i", {I(0)}, F(roRace.m_fn_roGetSprints().m_fn_poGetSprint(0)->m_fPosition)},
        {"IRC_GetStartOfRace", "", {}, F(poSpline->m_vecRaceMarks.front())},
        {"IRC_GetEndOfRace", "", {}, F(poSpline->m_vecRaceMarks.back())},
        {"IRC_GetWindSpeed", "", {}, F(5.0f)},
        {"IRC_GetCyclistSplinePosition", "i", {I(poTailHead->m_iRaceIndex)}, F(poTailHead->m_fPosition)},
        {"IRC_GetCyclistSplineAngle", "i", {I(poHead->m_iRaceIndex)}, F(0.5f * poSpline->fnGetSlope(poHead->m_fPosition))},
        {"IRC_GetActiveCyclistSplineAngle", "i", {I(0)}, F(0.5f * poSpline->fnGetSlope(poMiddleHead->m_fPosition))},
    };
    Compile(vecCases);
    RunTable(vecCases);
    // An index from a script never creates groups up to it.
    Call("IRC_GetNbCyclistsInGroup", {I(200)});
    Call("IRC_GetGroupName", {I(60)});
    // Still three after asking for groups 60, 200 and, in the table, 500.
    EXPECT_EQ(roManager.m_fn_iGetNumGroups(), 3);
    // An out-of-range sprint raises the list's assertion and gives 0.
    EXPECT_EQ(Call("IRC_GetSprintDistance", {I(99)}).Get_f32Value(), 0.0f);
}

TEST_F(ScriptLibrary, ViewportsAndTheRaceCameraFromScripts)
{
    IRC2_CAbstractRace &roRace = Race();
    Spread();
    // The viewport row is in pixels: left, top, width and height of a quarter of the 1024 by 768
    // screen. The three camera rows deliberately overshoot, so that the limits on zoom and pitch
    // come into play.
    std::vector<SCallCase> vecCases = {
        {"IRC_SetViewPort", "iffff", {I(1), F(0.0f), F(0.0f), F(512.0f), F(384.0f)}, Net_CArgument()},
        {"IRC_CameraZoom", "f", {F(100.0f)}, I(0)},
        {"IRC_CameraRoll", "f", {F(5.0f)}, I(0)},
        {"IRC_CameraTurn", "f", {F(-10.0f)}, I(0)},
    };
    Compile(vecCases);
    // Read before the table runs, because setting the viewport rewrites the camera's view volume
    // and these two planes must survive it.
    const f32x fNear = g_spSquare->GetViewVolume().m_fNear, fFar = g_spSquare->GetViewVolume().m_fFar;
    roRace.m_oCamera.m_fHeading = 1.0f;
    RunTable(vecCases);
    // The port is in fractions of the screen with the vertical axis pointing up. 512 of 1024 gives
    // a right edge of 0.5; a top at pixel 0 becomes 1, and 384 of 768 puts the bottom at 1 - 0.5 =
    // 0.5.
    const NiRendererRect &roPort = g_spSquare->GetPortRect();
    EXPECT_FLOAT_EQ(roPort.m_fLeft, 0.0f);
    EXPECT_FLOAT_EQ(roPort.m_fRight, 0.5f);
    EXPECT_FLOAT_EQ(roPort.m_fTop, 1.0f);
    EXPECT_FLOAT_EQ(roPort.m_fBottom, 0.5f);
    // The half width is now 0.5, and the half height follows the shape of the window: 0.5 times
    // 384 / 512 is 0.375.
    const NiFrustum &roFrustum = g_spSquare->GetViewVolume();
    EXPECT_FLOAT_EQ(roFrustum.m_fLeft, -0.5f);
    EXPECT_FLOAT_EQ(roFrustum.m_fRight, 0.5f);
    EXPECT_FLOAT_EQ(roFrustum.m_fTop, 0.375f);
    EXPECT_FLOAT_EQ(roFrustum.m_fBottom, -0.375f);
    EXPECT_EQ(roFrustum.m_fNear, fNear);
    EXPECT_EQ(roFrustum.m_fFar, fFar);
    EXPECT_FALSE(roFrustum.m_bOrtho);
    // A width or height of 0 or less changes nothing.
    for (const auto &roBad : {std::vector<f32x>{0, 0, 0, 384}, std::vector<f32x>{0, 0, 512, 0}, std::vector<f32x>{0, 0, -5, 100}})
    {
        Script("IRC_SetViewPort_iffff", {I(1), F(roBad[0]), F(roBad[1]), F(roBad[2]), F(roBad[3])});
        EXPECT_FLOAT_EQ(g_spSquare->GetPortRect().m_fRight, 0.5f);
        EXPECT_FLOAT_EQ(g_spSquare->GetViewVolume().m_fTop, 0.375f);
    }
    // Following a rider the zoom stops at 25; the pitch at a quarter turn; the heading is free.
    EXPECT_FLOAT_EQ(roRace.m_oCamera.m_fDistance, 25.0f);
    EXPECT_FLOAT_EQ(roRace.m_oCamera.m_fPitch, 1.5707964f);
    EXPECT_FLOAT_EQ(roRace.m_oCamera.m_fHeading, -9.0f);
    // The pitch stood at its upper limit of about 1.57, so -9 overshoots the other way and stops
    // at the lower limit, 0.
    Script("IRC_CameraRoll_f", {F(-9.0f)});
    EXPECT_FLOAT_EQ(roRace.m_oCamera.m_fPitch, 0.0f);
    // With a look-at point the zoom is not clamped.
    roRace.m_oCamera.m_fn_vSetLookAt(NiPoint3(0, 0, 0), NiPoint3(30, 40, 0));
    // Read after the look-at point is set, because the zoom adds to the distance the camera has at
    // that moment.
    const f32x fBefore = roRace.m_oCamera.m_fDistance;
    Script("IRC_CameraZoom_f", {F(100.0f)});
    EXPECT_FLOAT_EQ(roRace.m_oCamera.m_fDistance, fBefore + 100.0f);

    // A rider straight ahead of the main camera, in the full viewport: the middle, near 0.5.
    IRC2_CCyclist *po = roRace.m_fn_poGetCyclist(0);
    // The rider stands 50 m along x but 1.5 m below the camera, and is still expected in the
    // middle, so the projected point lies 1.5 m above his position. Without that height he would
    // appear 1.5 / 37.5 = 0.04 of the half height too low, which is 0.02 of the viewport and far
    // beyond the tolerance.
    po->m_a3_fWorldPosition[0] = 50.0f, po->m_a3_fWorldPosition[1] = 0.0f, po->m_a3_fWorldPosition[2] = -1.5f;
    NiRendererRect oFull{0.0f, 1.0f, 1.0f, 0.0f};
    g_spMain->SetViewPort(oFull);
    g_spMain->SetTranslate(NiPoint3(0, 0, 0));
    // The three vectors are the matrix columns, which for this engine's cameras are the view
    // direction, up and right. The camera thus looks along +x with +z up.
    g_spMain->SetRotate(NiMatrix3(NiPoint3(1, 0, 0), NiPoint3(0, 0, 1), NiPoint3(0, -1, 0)));
    // Position and rotation take effect in the projection only after this update.
    g_spMain->Update(0.0f);
    EXPECT_NEAR(Call("IRC_GetCyclistPosXInViewport", {I(0), I(0)}).Get_f32Value(), 0.5f, 1e-4f);
    EXPECT_NEAR(Call("IRC_GetCyclistPosYInViewport", {I(0), I(0)}).Get_f32Value(), 0.5f, 1e-4f);
    const f32x fDepth = Call("IRC_GetCyclistZBufferInViewport", {I(0), I(0)}).Get_f32Value();
    EXPECT_GE(fDepth, 0.0f);
    EXPECT_LE(fDepth, 1.0f);
    // Behind the camera it does not project.
    po->m_a3_fWorldPosition[0] = -50.0f;
    // -1 is the answer for a rider who cannot be projected. It lies outside the 0 to 1 range of a
    // visible position, so a script can tell the two apart.
    EXPECT_EQ(Call("IRC_GetCyclistPosXInViewport", {I(0), I(0)}).Get_f32Value(), -1.0f);
    // This native takes no viewport number, and its answer follows whether the rider has a scene
    // node: he is still behind the camera here.
    EXPECT_EQ(Call("IRC_IsCyclistInViewport", {I(0)}).Get_i32Value(), po->m_poNode ? 1 : 0);
}

TEST_F(ScriptLibrary, SoundsPlayThroughTheRaceSound)
{
    IRC2_CAbstractRace &roRace = Race();
    ASSERT_NE(roRace.m_fn_poGetSound(), nullptr);
    // Option 23 holds the effect volume as a percentage, so 40 must arrive at the race sound as
    // 0.4.
    m_oClient.m_mapOptions[23] = 40.0f;
    // These natives return nothing, so the rows only show that the calls run. The one effect
    // checked is the volume, read from the sound object afterwards.
    std::vector<SCallCase> vecCases = {
        {"IRC_UpdateEffectVolume", "", {}, Net_CArgument()},
        {"IRC_PlaySoundEvent", "ii", {I(3), I(1)}, Net_CArgument()},
        {"IRC_PlayTTStartBip", "", {}, Net_CArgument()},
    };
    Compile(vecCases);
    RunTable(vecCases);
    EXPECT_FLOAT_EQ(roRace.m_fn_poGetSound()->m_fEffectVolume, 0.4f);
}

TEST_F(ScriptLibrary, TheAdvertisingRecordTakesNoMorePairsThanAskedOrThanTheListHolds)
{
    // Four targets, of which the second has size 0. A count of targets therefore gives 4, while at
    // most three pairs can be written.
    m_oOwner.m_vecAds = {{"Ruvuroz_Ad_01_Logo", {{120, 0.5f}, {0, 0.9f}, {80, 0.25f}, {64, 1.0f}}}};
    // The library fills the record by position, so the order of the members in Info matters: name,
    // capacity, targets, list, written. Fill packs two answers into one number, written times 1000
    // plus targets, and sets written to -1 beforehand so that an untouched record can be
    // recognised. The room argument is the number of list slots, and each pair takes two of them.
    const std::string oInfo = R"(
class Info { var szx name; var i32x capacity; var i32x targets; var i32x list[]; var i32x written; };
export func i32x Fill(i32x element, i32x capacity, i32x room) {
    var Info info;
    info = new Info;
    info.list = new i32x[room];
    info.capacity = capacity;
    info.written = -1;
    IRC_MMT_GetIEInfo(element, info);
    return info.written * 1000 + info.targets;
}
export func i32x Pair(i32x capacity, i32x room, i32x index) {
    var Info info;
    info = new Info;
    info.list = new i32x[room];
    info.capacity = capacity;
    IRC_MMT_GetIEInfo(0, info);
    return info.list[index];
}
export func f32x Facing(i32x capacity, i32x room, i32x index) {
    var Info info;
    var f32x f;
    info = new Info;
    info.list = new i32x[room];
    info.capacity = capacity;
    IRC_MMT_GetIEInfo(0, info);
    f = info.list[index];
    return f;
}
export func szx Name() {
    var Info info;
    info = new Info;
    info.list = new i32x[2];
    info.capacity = 1;
    IRC_MMT_GetIEInfo(0, info);
    return info.name;
}
)";
    // There are no table rows here, so no wrappers are made and the script's own functions are
    // called by their plain names.
    Compile({}, oInfo);
    // Capacity 2 of three visible targets: two pairs, value 5 is 2; value 3 counts every record.
    EXPECT_EQ(Script("Fill", {I(0), I(2), I(8)}).Get_i32Value(), 2004);
    EXPECT_EQ(Script("Pair", {I(2), I(8), I(0)}).Get_i32Value(), 120);
    // Slot 2 is the size in the second pair. It holds 80 and not 0, because the target of size 0
    // was skipped and did not take a pair.
    EXPECT_EQ(Script("Pair", {I(2), I(8), I(2)}).Get_i32Value(), 80);
    // Slot 3 is the facing in the second pair. The list is declared with integers, yet the slot
    // carries a float, and Facing passes it through a float variable to return 0.25 whole.
    EXPECT_FLOAT_EQ(Script("Facing", {I(2), I(8), I(3)}).Get_f32Value(), 0.25f);
    // The pairs beyond the visible ones up to the capacity are zeroed.
    EXPECT_EQ(Script("Fill", {I(0), I(4), I(8)}).Get_i32Value(), 3004);
    // Three pairs fill slots 0 to 5, so slot 6 opens the fourth pair, which the capacity of 4
    // allows but no visible target fills.
    EXPECT_EQ(Script("Pair", {I(4), I(8), I(6)}).Get_i32Value(), 0);
    // A list of three slots holds one pair, whatever the capacity says.
    EXPECT_EQ(Script("Fill", {I(0), I(50), I(3)}).Get_i32Value(), 1004);
    // A negative capacity counts as none: no pair is written, and 0 times 1000 plus 4 targets
    // gives 4.
    EXPECT_EQ(Script("Fill", {I(0), I(-3), I(8)}).Get_i32Value(), 4);
    EXPECT_STREQ(Script("Name", {}).Get_szValue(), "Ruvuroz_Ad_01_Logo");
    // An element that does not exist leaves the record alone.
    for (i32x iElement : {-1, 1})
        EXPECT_EQ(Script("Fill", {I(iElement), I(2), I(8)}).Get_i32Value(), -1000) << iElement;
    // Not a record at all: nothing written, nothing read.
    Net_CArgument oResult = Call("IRC_MMT_GetIEInfo", {I(0), I(5)});
    EXPECT_EQ(oResult.GetType(), Net_CArgument::eNoType);
    EXPECT_EQ(Call("IRC_MMT_GetNumIE", {}).Get_i32Value(), 1);
    // The list has one element, so the owner moves on and returns its first tour number.
    EXPECT_EQ(Call("IRC_MMT_GotoNextPub", {}).Get_i32Value(), 1);
}
