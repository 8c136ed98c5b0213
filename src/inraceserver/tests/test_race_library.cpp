// The race server's script library against a running race: the eight names bound on the parser,
// the natives called directly and from a compiled script that declares them extern, and what
// they refuse (no owner, no race, teams beyond the valid ones, negative or non-finite speeds).
#include "ClockRaceSupport.h"
#include "inraceserver/IRS2_Library.h"
#include "inraceserver/IRS2_Team.h"
#include "net/Net_Argument.h"
#include "virtualmachine/VM_External.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include <cmath>
#include <limits>

using namespace IRS_Test;

namespace
{
// The three exported functions wrap the natives so that a test can drive them through the parser.
// TakeControl fixes button 0, state 0, index 1 and value 0.0 and leaves team and mask open. Speed
// returns 1 whatever SetRaceSpeed does with the number, so a refused speed still shows that the
// script ran to its end. Others returns AIFall(2) + 7, which is 7 just when AIFall gives 0.
const char *const s_szScript = R"(
extern func void RemoveClient();
extern func void StartClient();
extern func i32x IndividualOrder(i32x team, i32x mask, i32x button, i32x state, i32x index, f32x value);
extern func void AIBreak();
extern func void AIWithdrawal();
extern func void AIAllWithdrawal();
extern func i32x AIFall(i32x rider);
extern func void SetRaceSpeed(f32x speed);

export func i32x TakeControl(i32x team, i32x mask) {
    return IndividualOrder(team, mask, 0, 0, 1, 0.0);
}
export func i32x Speed(f32x speed) {
    SetRaceSpeed(speed);
    return 1;
}
export func i32x Others() {
    RemoveClient(); StartClient(); AIBreak(); AIWithdrawal(); AIAllWithdrawal();
    return AIFall(2) + 7;
}
)";

// The order counts here: the binding test compares entry i with the library's own name at index i,
// so a new native must be entered at the same position in both.
const char *const s_a8_szNames[] = {"RemoveClient", "StartClient", "IndividualOrder", "AIBreak",
                                    "AIWithdrawal", "AIAllWithdrawal", "AIFall",        "SetRaceSpeed"};

// Builds an integer argument in place, so that argument lists for Call and Script can be written
// as braces.
Net_CArgument I(i32x _iValue)
{
    Net_CArgument oArg;
    oArg.Set_i32Value(_iValue);
    return oArg;
}
// The f32x counterpart of I, needed where a native or script function declares an f32x parameter,
// such as speed.
Net_CArgument F(f32x _fValue)
{
    Net_CArgument oArg;
    oArg.Set_f32Value(_fValue);
    return oArg;
}

// Hands the library whatever race pointer it holds at the moment of the call. Setting m_poRace to
// null later therefore gives the case of an owner without a race, with no new owner to install.
struct COwner : public IRS2_ILibraryOwner
{
    IRS2_CAbstractRace *m_poRace = nullptr;
    IRS2_CAbstractRace *m_fn_poGetInRaceServer() override { return m_poRace; }
};

// Where every rider is, how fast, who steers him, and the race's clock and speed.
struct SRaceState
{
    // One entry per valid cyclist, in the manager's order; m_vecComputer below runs parallel to
    // it.
    std::vector<f32x> m_vecPositions;
    std::vector<i32x> m_vecComputer;
    f32x m_fRaceTime, m_fRaceSpeed;
    // The defaulted comparison is exact, floats included, so a rider who moves by the smallest
    // amount makes two states differ. The tests rely on that when they claim that nothing
    // happened.
    bool operator==(const SRaceState &) const = default;
};

// The fixture holds a running race of three teams with three riders, a parser with the compiled
// script and the library that joins the two through m_oOwner.
class RaceLibrary : public CTest
{
protected:
    SRaceDatabase m_oDb;
    // Built from m_oDb, so it has to stay declared after it.
    CSignalRecorder m_oSignals{m_oDb.get()};
    // Members are destroyed in reverse order of declaration: the library goes before the parser it
    // was made on, and the race before the day whose setup created it. Keep that order when adding
    // members.
    std::unique_ptr<SRaceDay> m_poDay;
    std::unique_ptr<IRS2_CAbstractRace> m_poRace;
    VM_CParser m_oParser;
    std::unique_ptr<IRS2_Library> m_poLibrary;
    COwner m_oOwner;

    void SetUp() override
    {
        CTest::SetUp();
        // The stage is looked up by type 1, the same number that is passed to IRS2_fn_poCreateRace
        // below.
        const WG_SStage &roStage = *fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; });
        // The tests depend on the two threes: they expect three valid teams, so that index 3 is
        // the first one refused, and three riders per team, so that mask 7 names a whole team.
        fn_aiEnterRace(m_oDb.get(), roStage.m_iRace, 3, 3);
        m_poDay = std::make_unique<SRaceDay>(roStage, false);
        fn_vCutRoute(*m_poDay, 2000.0f);
        m_poRace = IRS2_fn_poCreateRace(1, m_poDay->m_oSetup);
        // Running, past the start countdown.
        m_poRace->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
        // 1100 steps of 0.02 make 22 seconds of simulation before a test body starts.
        for (i32x i = 0; i < 1100; ++i)
            m_poRace->m_fn_iPhysicTick(0.02f);
        m_oParser.m_fn_vSetSizes(0x8000, 0x800, 2048);
        // The script is compiled before the library is made, so its extern declarations are
        // already in the parser when the library is constructed on it. A failed compile ends SetUp
        // here, and googletest then skips the test body, which would otherwise use a null library.
        ASSERT_TRUE(m_oParser.m_fn_bCompileText("race.cnd", s_szScript, strlen(s_szScript))) << m_oParser.m_fn_szGetLastError();
        m_poLibrary = std::make_unique<IRS2_Library>(&m_oParser);
        // The library gets the address of the member m_oOwner, so a test can change the race
        // behind it without calling m_fn_vSetOwner again.
        m_oOwner.m_poRace = m_poRace.get();
        m_poLibrary->m_fn_vSetOwner(&m_oOwner);
    }
    IRS2_CTeam *Team(i32x _iIndex) const { return m_poRace->m_fn_poGetTeamManager()->m_fn_poGetValidTeam(_iIndex); }
    SRaceState State() const
    {
        // The braces fill the fields in declaration order: two empty vectors, then race time and
        // race speed. The loop appends to the vectors afterwards.
        SRaceState o{{}, {}, m_poRace->m_fn_fGetRaceTime(), m_poRace->m_fn_fGetRaceSpeed()};
        IRS2_CAbstractCyclistManager *poManager = m_poRace->m_fn_poGetCyclistManager();
        for (i32x i = 0; i < poManager->m_fn_iGetNumValidCyclist(); ++i)
        {
            IRS2_CAbstractCyclist *poCyclist = poManager->m_fn_poGetActiveCyclist(i);
            o.m_vecPositions.push_back(poCyclist->m_fSplinePosition);
            o.m_vecComputer.push_back(poCyclist->m_fn_roGetOrderInterface().m_fn_bIsComputerControlled());
        }
        return o;
    }
    // Calls a native by name, without the parser. The expectation checks that the name was found,
    // not that the native did anything: it also holds when there is no owner. Whether a value came
    // back is read from the result's type.
    Net_CArgument Call(const char *_szName, std::vector<Net_CArgument> _aoArgs)
    {
        Net_CArgument oResult;
        EXPECT_TRUE(m_poLibrary->m_fn_bCall(_szName, ui32x(_aoArgs.size()), _aoArgs.data(), &oResult)) << _szName;
        return oResult;
    }
    // Runs an exported function of s_szScript. Unlike Call it checks nothing itself, so callers
    // judge by the returned value, such as the 1 of Speed or the 7 of Others.
    Net_CArgument Script(const char *_szName, std::vector<Net_CArgument> _aoArgs)
    {
        Net_CArgument oResult;
        m_oParser.m_fn_iCallFunction(_szName, ui32x(_aoArgs.size()), _aoArgs.data(), &oResult);
        return oResult;
    }
    // Looks the extern up in two steps, name to index and index to object, to reach the owner and
    // callback that the library bound to it.
    VM_CExternalFunction *Function(const char *_szName)
    {
        VM_CMemory *poMemory = m_oParser.m_fn_poGetMemory();
        return poMemory->m_fn_poGetExternalFunction(poMemory->m_fn_iFindExternalFunction(_szName));
    }
};
} // namespace

TEST_F(RaceLibrary, TheEightNamesAreBoundInOrderAndTheFiveEmptyOnesShareOneNative)
{
    // Fatal, because the loop below runs over exactly eight names.
    ASSERT_EQ(IRS2_Library::s_fn_iGetNumFunctions(), 8);
    for (i32x i = 0; i < 8; ++i)
    {
        EXPECT_STREQ(IRS2_Library::s_fn_szGetFunctionName(i), s_a8_szNames[i]);
        VM_CExternalFunction *poFunction = Function(s_a8_szNames[i]);
        ASSERT_NE(poFunction, nullptr) << s_a8_szNames[i];
        EXPECT_EQ(poFunction->m_fn_pGetOwner(), m_poLibrary.get());
        EXPECT_NE(poFunction->m_fn_GetCallback(), nullptr);
    }
    // Index 8 is one past the last name and must give null instead of reading on.
    EXPECT_EQ(IRS2_Library::s_fn_szGetFunctionName(8), nullptr);
    // These four are compared with RemoveClient, the fifth function without an effect. AIFall
    // needs a callback of its own because it returns a value.
    for (const char *szName : {"StartClient", "AIBreak", "AIWithdrawal", "AIAllWithdrawal"})
        EXPECT_EQ(Function(szName)->m_fn_GetCallback(), Function("RemoveClient")->m_fn_GetCallback()) << szName;
    EXPECT_NE(Function("AIFall")->m_fn_GetCallback(), Function("RemoveClient")->m_fn_GetCallback());
    Net_CArgument oResult;
    // The name begins with the bound name SetRaceSpeed, so a lookup that compared just a prefix
    // would wrongly find it.
    EXPECT_FALSE(m_poLibrary->m_fn_bCall("SetRaceSpeedy", 0, nullptr, &oResult));
}

TEST_F(RaceLibrary, IndividualOrderWithMask5OrdersRiders0And2OfTheTeam)
{
    // The direct pass uses team 1 and the script pass team 2. The first pass leaves riders 0 and 2
    // of its team with the player, so a second pass on the same team would prove nothing.
    for (bool bScript : {false, true})
    {
        SCOPED_TRACE(bScript ? "from a script" : "called directly");
        IRS2_CTeam *poTeam = Team(bScript ? 2 : 1);
        ASSERT_EQ(poTeam->m_fn_iGetNumCyclists(), 3);
        // Button 0 state 0 index 1: the player takes the rider in hand.
        const Net_CArgument oResult = bScript ? Script("TakeControl", {I(bScript ? 2 : 1), I(5)})
                                              : Call("IndividualOrder", {I(1), I(5), I(0), I(0), I(1), F(0.0f)});
        EXPECT_EQ(oResult.GetType(), Net_CArgument::i32t);
        EXPECT_EQ(oResult.Get_i32Value(), 0);
        EXPECT_EQ(poTeam->m_fn_poGetCyclist(0)->m_fn_roGetOrderInterface().m_fn_bIsComputerControlled(), 0);
        // Mask 5 is binary 101: bits 0 and 2 are set and bit 1 is clear, so the middle rider has
        // to stay with the computer.
        EXPECT_EQ(poTeam->m_fn_poGetCyclist(1)->m_fn_roGetOrderInterface().m_fn_bIsComputerControlled(), 1);
        EXPECT_EQ(poTeam->m_fn_poGetCyclist(2)->m_fn_roGetOrderInterface().m_fn_bIsComputerControlled(), 0);
    }
    // Mask bits beyond the team's riders are ignored; the other teams are untouched.
    Call("IndividualOrder", {I(0), I(-8), I(0), I(0), I(1), F(0.0f)});
    // -8 has bits 0 to 2 clear and the higher ones set, so for a team of three it names nobody.
    // Team 0 was not ordered before, hence its riders must still be the computer's.
    for (i32x i = 0; i < 3; ++i)
        EXPECT_EQ(Team(0)->m_fn_poGetCyclist(i)->m_fn_roGetOrderInterface().m_fn_bIsComputerControlled(), 1) << i;
    // Button 0 state 1 gives the rider back to the computer.
    Call("IndividualOrder", {I(1), I(1), I(0), I(1), I(0), F(0.0f)});
    EXPECT_EQ(Team(1)->m_fn_poGetCyclist(0)->m_fn_roGetOrderInterface().m_fn_bIsComputerControlled(), 1);
}

namespace
{
// A caller's handler whose answer the test switches.
class CSwitchingHandler : public IRS2_CComputerOrderHandler
{
public:
    i32x m_fn_bIsComputerControlled() const override { return m_bComputer; }
    // Changed directly by the test, without telling the interface. 0 stands for the player, 1 for
    // the computer.
    i32x m_bComputer = 0;
};
} // namespace

TEST_F(RaceLibrary, ARidersHumanTestFollowsEveryChangeOfHisControl)
{
    IRS2_CAbstractCyclist *poCyclist = Team(1)->m_fn_poGetCyclist(0);
    IRS2_CCyclistInterface &roInterface = poCyclist->m_fn_roGetOrderInterface();
    // The rider's own answer, the race's and the handler's, after each change.
    const auto fn_vExpect = [&](bool _bHuman, const char *_szStep) {
        // The four answers are reached by different calls and have to agree after each change; one
        // that kept an old value would show up here with the name of the step.
        EXPECT_EQ(poCyclist->m_fn_bIsHuman(), _bHuman) << _szStep;
        EXPECT_EQ(m_poRace->m_fn_bIsHumanCyclist(poCyclist), _bHuman) << _szStep;
        EXPECT_EQ(roInterface.m_fn_bIsComputerControlled(), _bHuman ? 0 : 1) << _szStep;
        EXPECT_EQ(roInterface.m_fn_poGetHandler()->m_fn_bIsComputerControlled(), _bHuman ? 0 : 1) << _szStep;
    };
    fn_vExpect(false, "at the start");
    Call("IndividualOrder", {I(1), I(1), I(0), I(0), I(1), F(0.0f)});
    fn_vExpect(true, "taken by the player");
    // A race step between the order and the next check shows that the player's control outlasts
    // the simulation's own update.
    m_poRace->m_fn_iPhysicTick(0.02f);
    fn_vExpect(true, "a step later");
    Call("IndividualOrder", {I(1), I(1), I(0), I(1), I(0), F(0.0f)});
    fn_vExpect(false, "given back");
    // Control can also be given with another race form as the third argument. The rider goes back
    // to the computer after each form, so the second one starts from the same state as the first.
    for (i32x iForm : {IRS2_RACE_FORM_TimeTrial, IRS2_RACE_FORM_TeamTimeTrial})
    {
        roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, iForm, 0.0f);
        fn_vExpect(true, "the player's control of another race form");
        roInterface.m_fn_vGiveOrder(IRS_eControlMode, 1, 0, 0.0f);
        fn_vExpect(false, "the computer's again");
    }
    // A caller's handler is asked every time.
    CSwitchingHandler oHandler;
    // The handler stays the caller's object, and the interface is not told when its answer
    // changes. The next checks would fail if the answer were stored at this point.
    roInterface.m_fn_vSetHandler(&oHandler);
    fn_vExpect(true, "a caller's handler of the player");
    oHandler.m_bComputer = 1;
    fn_vExpect(false, "the same handler now the computer's");
    oHandler.m_bComputer = 0;
    fn_vExpect(true, "and the player's again");
    // Passing null brings back the computer's handler. It also has to happen before the test ends,
    // since oHandler is a local that dies before the fixture's race does.
    roInterface.m_fn_vSetHandler(nullptr);
    fn_vExpect(false, "the computer's handler put back");
}

TEST_F(RaceLibrary, InAQuickSimulationNoRiderIsHuman)
{
    const WG_SStage &roStage = *fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; });
    // The second argument is true here and false in SetUp; it makes the race created from this
    // setup a quick simulation. The fixture's own race plays no part in this test.
    SRaceDay oDay(roStage, true);
    std::unique_ptr<IRS2_CAbstractRace> poQuick = IRS2_fn_poCreateRace(1, oDay.m_oSetup);
    ASSERT_TRUE(poQuick->m_fn_bIsQuickSimulation());
    IRS2_CAbstractCyclist *poCyclist = poQuick->m_fn_poGetTeamManager()->m_fn_poGetValidTeam(0)->m_fn_poGetCyclist(0);
    ASSERT_NE(poCyclist, nullptr);
    poCyclist->m_fn_roGetOrderInterface().m_fn_vGiveOrder(IRS_eControlMode, 0, 1, 0.0f);
    // The order did take effect, since the interface no longer reports the computer. The two
    // checks below must be false all the same, so being human depends on the kind of race as well
    // as on the handler.
    EXPECT_EQ(poCyclist->m_fn_roGetOrderInterface().m_fn_bIsComputerControlled(), 0);
    EXPECT_FALSE(poCyclist->m_fn_bIsHuman());
    EXPECT_FALSE(poQuick->m_fn_bIsHumanCyclist(poCyclist));
}

TEST_F(RaceLibrary, ATeamIndexFromTheValidTeamsUpIsIgnoredAndLogged)
{
    ASSERT_EQ(m_poRace->m_fn_poGetTeamManager()->m_fn_iGetNumValidTeam(), 3);
    const SRaceState oBefore = State();
    // 3 is the first index past the valid teams, and the smallest i32x covers the far negative
    // end.
    for (i32x iTeam : {3, 10, 24, 25, -1, std::numeric_limits<i32x>::min()})
    {
        CLogCapture oLog;
        // Mask -1 has all bits set, so if a bad index did reach a team, its riders would change
        // hands and the state comparison at the end would fail.
        const Net_CArgument oResult = Call("IndividualOrder", {I(iTeam), I(-1), I(0), I(0), I(1), F(0.0f)});
        EXPECT_EQ(oResult.Get_i32Value(), 0) << iTeam;
        EXPECT_TRUE(oLog.Has("IndividualOrder: no team " + std::to_string(iTeam))) << iTeam;
    }
    EXPECT_EQ(State(), oBefore);
}

TEST_F(RaceLibrary, SetRaceSpeedTruncatesToTenthsAndRefusesNegativeAndNonFiniteSpeeds)
{
    struct SCase
    {
        f32x m_fSpeed;
        f32x m_fExpected;
        bool m_bRefused;
    };
    // The order of the cases matters, because a refused speed leaves the last accepted one in
    // force: the row with 1.0 comes just before the refused ones, which therefore expect 1.0. 2.57
    // becomes 25.7 tenths, cut to 25, hence 2.5. -0.01 would be cut to 0 tenths, so the sign has
    // to be tested before truncating. The closing 0.0 leaves the race stopped for the part after
    // the loop.
    const SCase a_oCases[] = {{2.57f, 2.5f, false},
                              {0.05f, 0.0f, false},
                              {1.0f, 1.0f, false},
                              {-0.5f, 1.0f, true},
                              {std::numeric_limits<f32x>::quiet_NaN(), 1.0f, true},
                              {std::numeric_limits<f32x>::infinity(), 1.0f, true},
                              {-std::numeric_limits<f32x>::infinity(), 1.0f, true},
                              {3.0e38f, 1.0f, true}, // its tenths overflow
                              {-0.01f, 1.0f, true},
                              {0.0f, 0.0f, false}};
    for (bool bScript : {false, true})
        for (const SCase &c : a_oCases)
        {
            SCOPED_TRACE(std::to_string(c.m_fSpeed) + (bScript ? " from a script" : ""));
            // A new capture for each case, so that a message from an earlier refusal cannot count
            // for this one.
            CLogCapture oLog;
            if (bScript)
            {
                // The script's 1 comes back for refused speeds too: a refusal does not abort the
                // script.
                EXPECT_EQ(Script("Speed", {F(c.m_fSpeed)}).Get_i32Value(), 1);
            }
            else
            {
                // The native returns nothing, and it must not leave a value in the result.
                EXPECT_EQ(Call("SetRaceSpeed", {F(c.m_fSpeed)}).GetType(), Net_CArgument::eNoType);
            }
            EXPECT_FLOAT_EQ(m_poRace->m_fn_fGetRaceSpeed(), c.m_fExpected);
            EXPECT_EQ(oLog.Has("SetRaceSpeed: speed"), c.m_bRefused);
        }
    // At 0 the race stands still until a new speed is set.
    const SRaceState oStill = State();
    for (i32x i = 0; i < 50; ++i)
        m_poRace->m_fn_iPhysicTick(0.02f);
    // The comparison includes the race time, so the clock has to stop along with the riders.
    EXPECT_EQ(State(), oStill);
    Call("SetRaceSpeed", {F(1.0f)});
    for (i32x i = 0; i < 50; ++i)
        m_poRace->m_fn_iPhysicTick(0.02f);
    // 50 steps of 0.02 at speed 1 add 1.0 to the race time. The tolerance allows for the rounding
    // of repeated float additions.
    EXPECT_NEAR(m_poRace->m_fn_fGetRaceTime(), oStill.m_fRaceTime + 1.0f, 1e-3f);
}

TEST_F(RaceLibrary, AIFallAndTheFiveEmptyFunctionsLeaveTheRaceUnchanged)
{
    const SRaceState oBefore = State();
    for (const char *szName : s_a8_szNames)
    {
        // These two do change the race and have their own tests; the other six remain.
        if (std::string(szName) == "IndividualOrder" || std::string(szName) == "SetRaceSpeed")
            continue;
        // All six get the same three arguments, more than their declarations name, and must cope
        // with the surplus when called directly.
        const Net_CArgument oResult = Call(szName, {I(2), I(7), F(1.5f)});
        EXPECT_EQ(oResult.GetType(), std::string(szName) == "AIFall" ? Net_CArgument::i32t : Net_CArgument::eNoType) << szName;
    }
    // 7 means that AIFall returned 0 and that the five calls before it let the script go on.
    EXPECT_EQ(Script("Others", {}).Get_i32Value(), 7);
    EXPECT_EQ(State(), oBefore);
}

TEST_F(RaceLibrary, WithoutAnOwnerOrARaceNothingHappens)
{
    const SRaceState oBefore = State();
    // Case 0 has no owner at all; case 1 has an owner whose race is null. Both have to be caught
    // before a team or a speed is touched.
    for (i32x iCase = 0; iCase < 2; ++iCase)
    {
        if (iCase == 0)
            m_poLibrary->m_fn_vSetOwner(nullptr);
        else
        {
            m_poLibrary->m_fn_vSetOwner(&m_oOwner);
            m_oOwner.m_poRace = nullptr;
        }
        // With a race, mask 7 would take all three riders of team 1 and the call would return an
        // i32x. Here the missing type shows that the native left before setting a result.
        EXPECT_EQ(Call("IndividualOrder", {I(1), I(7), I(0), I(0), I(1), F(0.0f)}).GetType(), Net_CArgument::eNoType);
        EXPECT_EQ(Call("SetRaceSpeed", {F(3.0f)}).GetType(), Net_CArgument::eNoType);
        EXPECT_EQ(Call("AIFall", {I(1)}).GetType(), Net_CArgument::eNoType);
        // The script still receives 0 from the extern, although the native supplied no value.
        EXPECT_EQ(Script("TakeControl", {I(1), I(7)}).Get_i32Value(), 0);
        EXPECT_EQ(Script("Speed", {F(3.0f)}).Get_i32Value(), 1);
    }
    // State reads the fixture's own m_poRace, not the owner's pointer, so the race can still be
    // compared after the owner has lost it.
    EXPECT_EQ(State(), oBefore);
    // A library made without a parser binds nothing and still answers calls by name.
    IRS2_Library oLoose(nullptr);
    oLoose.m_fn_vSetOwner(&m_oOwner);
    Net_CArgument oResult;
    // True again means just that the name was found. The owner's race is still null from the
    // second case, so the empty argument list does no harm here.
    EXPECT_TRUE(oLoose.m_fn_bCall("SetRaceSpeed", 0, nullptr, &oResult));
}
