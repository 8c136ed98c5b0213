// AI rule containers and the merged evaluation, with small rules of the test's own: priority
// order, rules shared by two sets, the five-set limit, a null place, a full container, no
// allocation while evaluating, and a team's leaders evaluated by the race.
#include "ClockRaceSupport.h"
#include "inraceserver/IRS2_RulesContainer.h"
#include "inraceserver/IRS2_Team.h"
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

// The counting allocator below pairs malloc with free itself; g++ cannot see that through inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace
{
// These operators replace the global ones for the whole test program, so the count is gated by a
// flag. Both variables are atomic because operator new can be called from any thread.
std::atomic<bool> g_bCountAllocations{false};
std::atomic<i32x> g_iAllocations{0};
} // namespace

// Allocations counted while a test asks for it.
void *operator new(std::size_t _uiSize)
{
    if (g_bCountAllocations)
        ++g_iAllocations;
    // malloc may answer null for a size of zero, which would be taken for a failure here, so at
    // least one byte is asked for.
    if (void *p = std::malloc(_uiSize ? _uiSize : 1))
        return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted there, once.
void *operator new[](std::size_t _uiSize) { return operator new(_uiSize); }
void *operator new(std::size_t _uiSize, const std::nothrow_t &) noexcept
{
    if (g_bCountAllocations)
        ++g_iAllocations;
    // A failure is passed on as null, since this form must not throw; zero bytes become one as
    // above.
    return std::malloc(_uiSize ? _uiSize : 1);
}
void *operator new[](std::size_t _uiSize, const std::nothrow_t &_roTag) noexcept { return operator new(_uiSize, _roTag); }
// Every form of delete ends in free because every form of new above takes its memory from malloc.
// Replacing only some of them could hand memory from one allocator to another.
void operator delete(void *_p) noexcept { std::free(_p); }
void operator delete[](void *_p) noexcept { std::free(_p); }
void operator delete(void *_p, std::size_t) noexcept { std::free(_p); }
void operator delete[](void *_p, std::size_t) noexcept { std::free(_p); }
void operator delete(void *_p, const std::nothrow_t &) noexcept { std::free(_p); }
void operator delete[](void *_p, const std::nothrow_t &) noexcept { std::free(_p); }

using namespace IRS_Test;

namespace
{
// The trace: one letter for each rule run, in running order. Evaluate clears it; a test that calls
// the evaluation directly has to clear it itself.
std::string g_oRun;
// The target an answering rule gives out. It points to a test's local rider, so that test sets it
// back to null before it ends.
IRS2_CAbstractCyclist *g_poTarget = nullptr;

// Each pair of letter and answer makes a separate function with its own address, while the same
// pair used in two containers is the same function. That is how the tests below build shared and
// repeated rules.
template <char tName, eAI_Tactic tAnswer>
eAI_Tactic fn_eRule(IRS2_CNormalRace *, IRS2_CAbstractCyclist *, f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget)
{
    // Written before answering, so a rule that declines shows in the trace too.
    g_oRun += tName;
    // A declining rule still writes both outputs, 1.0 and null, so a test can notice if they get
    // through to the caller.
    _rfIntensity = tAnswer == eAI_Tactic_NotInitialized ? 1.0f : 0.75f;
    _rpoTarget = tAnswer == eAI_Tactic_NotInitialized ? nullptr : g_poTarget;
    return tAnswer;
}
constexpr eAI_Tactic s_eNo = eAI_Tactic_NotInitialized;

// Runs up to three containers and returns the letters of the rules that ran; the tactic comes back
// only if asked for. Race and cyclist are null, which the rules of this file allow because they
// use neither.
std::string Evaluate(const IRS2_CRulesContainer *_po1, const IRS2_CRulesContainer *_po2 = nullptr,
                     const IRS2_CRulesContainer *_po3 = nullptr, eAI_Tactic *_peResult = nullptr)
{
    g_oRun.clear();
    IRS2_CAbstractCyclist *poTarget = nullptr;
    f32x fIntensity = -1.0f;
    const eAI_Tactic eResult = IRS2_CRulesContainer::s_fn_eEvaluateRules(nullptr, nullptr, poTarget, fIntensity, _po1, _po2, _po3);
    if (_peResult)
        *_peResult = eResult;
    return g_oRun;
}
} // namespace

TEST(RulesContainer, PriorityOrderWithTheLaterOfEqualRulesFirst)
{
    IRS2_CRulesContainer oRules;
    EXPECT_EQ(oRules.m_fn_iGetNumRules(), 0);
    // With no rule at the index the priority reads -1.
    EXPECT_EQ(oRules.m_fn_fGetPriority(0), -1.0f);
    oRules.m_fn_vAddRule(fn_eRule<'a', s_eNo>, 5.0f, "a");
    oRules.m_fn_vAddRule(fn_eRule<'b', s_eNo>, 7.0f, "b");
    oRules.m_fn_vAddRule(fn_eRule<'c', s_eNo>, 5.0f, "c");
    oRules.m_fn_vAddRule(fn_eRule<'d', s_eNo>, 1.0f, "d");
    // b leads with 7, c and a share 5 with the later added c first, and d closes with 1.
    EXPECT_EQ(Evaluate(&oRules), "bcad");
    // Indexes follow the sorted order, not the order of adding: 0 is b and 1 is c.
    EXPECT_EQ(oRules.m_fn_roGetName(1), "c");
}

TEST(RulesContainer, TheFirstAnsweringRuleWinsAndNamesItself)
{
    IRS2_CRulesContainer oRules;
    oRules.m_fn_vAddRule(fn_eRule<'a', s_eNo>, 9.0f, "declines");
    oRules.m_fn_vAddRule(fn_eRule<'b', eAI_Tactic_Attack>, 8.0f, "attacks");
    oRules.m_fn_vAddRule(fn_eRule<'c', eAI_Tactic_Sprint>, 7.0f, "sprints");
    IRS2_CNormalCyclist oRider;
    IRS2_CNormalCyclist oOther;
    g_poTarget = &oOther;
    // The evaluation is called directly here, so the trace is cleared by hand.
    g_oRun.clear();
    IRS2_CAbstractCyclist *poTarget = nullptr;
    f32x fIntensity = 0.0f;
    EXPECT_EQ(IRS2_CRulesContainer::s_fn_eEvaluateRules(nullptr, &oRider, poTarget, fIntensity, &oRules), eAI_Tactic_Attack);
    // a declines, b answers, and c at priority 7 is not run any more.
    EXPECT_EQ(g_oRun, "ab");
    EXPECT_EQ(poTarget, &oOther);
    EXPECT_EQ(fIntensity, 0.75f);
    // The winning rule's name is left in the rider's text.
    EXPECT_EQ(oRider.m_oText, "attacks");
    // No rule answers: the outputs stay as they were.
    IRS2_CRulesContainer oNone;
    oNone.m_fn_vAddRule(fn_eRule<'a', s_eNo>, 1.0f, "declines");
    poTarget = nullptr;
    // 3.0 differs from the 1.0 a declining rule writes, so finding it again afterwards shows that
    // the rule's value was not passed on.
    fIntensity = 3.0f;
    EXPECT_EQ(IRS2_CRulesContainer::s_fn_eEvaluateRules(nullptr, &oRider, poTarget, fIntensity, &oNone), eAI_Tactic_NotInitialized);
    EXPECT_EQ(fIntensity, 3.0f);
    // The text does not keep the earlier "attacks": an evaluation without an answer empties it.
    EXPECT_EQ(oRider.m_oText, "");
    g_poTarget = nullptr;
}

TEST(RulesContainer, MergedSetsRunASharedRuleOnceButAlternatingPairsTwice)
{
    IRS2_CRulesContainer oFirst, oSecond;
    oFirst.m_fn_vAddRule(fn_eRule<'x', s_eNo>, 4.0f, "x");
    oFirst.m_fn_vAddRule(fn_eRule<'s', s_eNo>, 3.0f, "shared");
    oSecond.m_fn_vAddRule(fn_eRule<'s', s_eNo>, 3.0f, "shared");
    oSecond.m_fn_vAddRule(fn_eRule<'y', s_eNo>, 2.0f, "y");
    // Merged by priority the rules are x 4, s 3, s 3, y 2. The two s are the same function side by
    // side, so the second is skipped.
    EXPECT_EQ(Evaluate(&oFirst, &oSecond), "xsy");

    IRS2_CRulesContainer oPairA, oPairB;
    for (IRS2_CRulesContainer *po : {&oPairA, &oPairB})
    {
        po->m_fn_vAddRule(fn_eRule<'B', s_eNo>, 5.0f, "B");
        po->m_fn_vAddRule(fn_eRule<'A', s_eNo>, 5.0f, "A");
    }
    // Each set alone is A, B, since the later add comes first. The second set's pair goes before
    // the first's on equal priority, giving A, B, A, B: no copy stands next to its twin, so none
    // is skipped.
    EXPECT_EQ(Evaluate(&oPairA, &oPairB), "ABAB");
    // On equal priority the later container's rule comes before the ones already merged.
    IRS2_CRulesContainer oLater;
    oLater.m_fn_vAddRule(fn_eRule<'z', s_eNo>, 3.0f, "z");
    // x leads with 4; z and s both have 3, and z comes from the later container.
    EXPECT_EQ(Evaluate(&oFirst, &oLater), "xzs");
    // A null place ends the list.
    EXPECT_EQ(Evaluate(&oFirst, nullptr, &oLater), "xs");
}

TEST(RulesContainer, OneSetRunsAsTheSameSetMergedWithAnEmptyOne)
{
    // One set alone is run in place; merged with an empty set it goes through the merge: both
    // run the same rules in the same order, a rule added twice next to itself once.
    // A set with no skipped rule runs without the skip test: the sets below also reach that
    // state and leave it by their adds and clears.
    IRS2_CRulesContainer oEmpty, oTwice, oMixed, oNull, oLateTwice, oRefilled;
    oTwice.m_fn_vAddRule(fn_eRule<'t', s_eNo>, 2.0f, "t");
    oTwice.m_fn_vAddRule(fn_eRule<'t', s_eNo>, 2.0f, "t");
    oTwice.m_fn_vAddRule(fn_eRule<'u', s_eNo>, 1.0f, "u");
    oMixed.m_fn_vAddRule(fn_eRule<'a', s_eNo>, 5.0f, "a");
    oMixed.m_fn_vAddRule(fn_eRule<'b', eAI_Tactic_Attack>, 3.0f, "b");
    oMixed.m_fn_vAddRule(fn_eRule<'c', s_eNo>, 5.0f, "c");
    oMixed.m_fn_vAddRule(fn_eRule<'d', s_eNo>, 1.0f, "d");
    oNull.m_fn_vAddRule(fn_eRule<'n', s_eNo>, 3.0f, "n");
    // A null function takes a place between n and o and must be passed over without being called.
    oNull.m_fn_vAddRule(nullptr, 2.0f, "null");
    oNull.m_fn_vAddRule(fn_eRule<'o', eAI_Tactic_Attack>, 1.0f, "o");
    // Plain after its first two adds; the third lands next to its own copy.
    oLateTwice.m_fn_vAddRule(fn_eRule<'p', s_eNo>, 3.0f, "p");
    oLateTwice.m_fn_vAddRule(fn_eRule<'q', eAI_Tactic_Attack>, 1.0f, "q");
    // Evaluated before the third add, so the container has already run in its plain state when the
    // repeat arrives.
    EXPECT_EQ(Evaluate(&oLateTwice), "pq");
    // Priority 2 puts this copy between p at 3 and q at 1, directly after its twin, so the trace
    // stays "pq".
    oLateTwice.m_fn_vAddRule(fn_eRule<'p', s_eNo>, 2.0f, "p");
    // Not plain, then cleared and filled again with the repeat only.
    oRefilled.m_fn_vAddRule(fn_eRule<'r', s_eNo>, 2.0f, "r");
    oRefilled.m_fn_vAddRule(fn_eRule<'r', s_eNo>, 2.0f, "r");
    oRefilled.m_fn_vClear();
    oRefilled.m_fn_vAddRule(fn_eRule<'s', s_eNo>, 2.0f, "s");
    oRefilled.m_fn_vAddRule(fn_eRule<'r', s_eNo>, 1.0f, "r");
    oRefilled.m_fn_vAddRule(fn_eRule<'r', s_eNo>, 1.0f, "r");
    EXPECT_EQ(Evaluate(&oTwice), "tu");
    // Sorted as c 5, a 5, b 3, d 1; b answers, so d does not run.
    EXPECT_EQ(Evaluate(&oMixed), "cab");
    EXPECT_EQ(Evaluate(&oNull), "no");
    EXPECT_EQ(Evaluate(&oLateTwice), "pq");
    EXPECT_EQ(Evaluate(&oRefilled), "sr");
    // The empty set is in the list too, merged with itself.
    for (const IRS2_CRulesContainer *po : {&oEmpty, &oTwice, &oMixed, &oNull, &oLateTwice, &oRefilled})
    {
        eAI_Tactic eAlone = eAI_Tactic_Number, eMerged = eAI_Tactic_Number;
        const std::string oAlone = Evaluate(po, nullptr, nullptr, &eAlone);
        EXPECT_EQ(oAlone, Evaluate(po, &oEmpty, nullptr, &eMerged));
        EXPECT_EQ(eAlone, eMerged);
    }
}

TEST(RulesContainer, TheSixtyFifthRuleIsReportedAndRefused)
{
    IRS2_CRulesContainer oRules;
    // Priorities 0 to 63, all with one function: repeats still take up places, although an
    // evaluation would run them once.
    for (i32x i = 0; i < DEF_MAX_RULES; ++i)
        oRules.m_fn_vAddRule(fn_eRule<'r', s_eNo>, f32x(i), "r");
    // Reports are compared as a difference, so earlier ones do not matter.
    const ui32x uiReports = fn_uiReports();
    // At priority 1000 this rule would head the list if it were taken, so 63 at index 0 shows that
    // it was not.
    oRules.m_fn_vAddRule(fn_eRule<'l', s_eNo>, 1000.0f, "last");
    EXPECT_EQ(fn_uiReports(), uiReports + 1);
    EXPECT_EQ(oRules.m_fn_iGetNumRules(), DEF_MAX_RULES);
    EXPECT_EQ(oRules.m_fn_fGetPriority(0), 63.0f);
}

TEST(RulesContainer, EvaluatingAllocatesNothing)
{
    IRS2_CRulesContainer a5_oRules[5];
    // Two functions alternate under only seven priorities, so the merge meets many ties. The
    // 21-character name is longer than some standard libraries hold inside a string, where copying
    // it would allocate.
    for (i32x c = 0; c < 5; ++c)
        for (i32x i = 0; i < DEF_MAX_RULES; ++i)
            a5_oRules[c].m_fn_vAddRule(i % 2 ? fn_eRule<'p', s_eNo> : fn_eRule<'q', s_eNo>, f32x(i % 7), "rule with a long name");
    IRS2_CNormalCyclist oRider;
    IRS2_CAbstractCyclist *poTarget = nullptr;
    f32x fIntensity = 0.0f;
    // The rules append to the trace while allocations are counted. Five sets of 64 add at most 320
    // letters, so with this reserve the trace itself does not grow.
    g_oRun.reserve(1000);
    g_iAllocations = 0;
    g_bCountAllocations = true;
    const eAI_Tactic eResult = IRS2_CRulesContainer::s_fn_eEvaluateRules(nullptr, &oRider, poTarget, fIntensity, &a5_oRules[0],
                                                                        &a5_oRules[1], &a5_oRules[2], &a5_oRules[3], &a5_oRules[4]);
    // Switched off before the checks, whose own allocations must not count.
    g_bCountAllocations = false;
    EXPECT_EQ(eResult, eAI_Tactic_NotInitialized);
    EXPECT_EQ(g_iAllocations, 0);
    EXPECT_FALSE(g_oRun.empty());
    // The count does see an allocation.
    g_bCountAllocations = true;
    ::operator delete(::operator new(16));
    g_bCountAllocations = false;
    EXPECT_EQ(g_iAllocations, 1);
}

namespace
{
std::string g_oSets;
// Always declines, so every set chosen for the leader gets to run and leaves its digit.
template <char tSet>
eAI_Tactic fn_eSetRule(IRS2_CNormalRace *, IRS2_CAbstractCyclist *, f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget)
{
    g_oSets += tSet;
    _rfIntensity = 1.0f;
    _rpoTarget = nullptr;
    return eAI_Tactic_NotInitialized;
}

class RaceRules : public CTest
{
};
} // namespace

TEST_F(RaceRules, TheRaceEvaluatesALeadersFiveLowestRuleSetsAndFallsBackToFollow)
{
    SRaceDatabase oDb;
    CSignalRecorder oSignals(oDb.get());
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; });
    fn_aiEnterRace(oDb.get(), poStage->m_iRace, 2, 3);
    SRaceDay oDay(*poStage, false);
    fn_vCutRoute(oDay, 2000.0f);
    auto poRace = IRS2_fn_poCreateRace(1, oDay.m_oSetup);
    // Casting to a reference throws if the race is of another class, so the test fails here
    // instead of going on with a null pointer.
    auto &roRace = dynamic_cast<IRS2_CNormalRace &>(*poRace);
    roRace.m_fn_vSetRuleTypeRace(eAIRuleType_Race_Classic);
    static const IRS2_tdRule s_a7_pfnRule[7] = {fn_eSetRule<'0'>, fn_eSetRule<'1'>, fn_eSetRule<'2'>, fn_eSetRule<'3'>,
                                                fn_eSetRule<'4'>, fn_eSetRule<'5'>, fn_eSetRule<'6'>};
    // Set k gets priority 10 - k, from 10 for set 0 down to 4 for set 6, so the digits appear in
    // ascending order whichever sets are merged.
    for (i32x k = 0; k < 7; ++k)
        roRace.m_fn_poGetClassicRules(k)->m_fn_vAddRule(s_a7_pfnRule[k], f32x(10 - k), "set rule");
    IRS2_CTeam *poTeam = poRace->m_fn_poGetTeamManager()->m_fn_poGetValidTeam(0);
    poTeam->m_fn_vResetStrategicGroups();
    IRS2_CStrategicGroup *poGroup = poTeam->m_fn_poGetStrategicGroup(0);
    IRS2_CAbstractCyclist *poLeader = poTeam->m_fn_poGetCyclist(0);
    poGroup->m_fn_vSetLeader(poLeader);
    poGroup->m_fn_bAddTeammate(poTeam->m_fn_poGetCyclist(1));
    struct SCase
    {
        i32x m_iBits;
        const char *m_szSets;
    };
    // Bit k picks set k. 0x7F has bits 0 to 6, of which the lowest five run; 0x44 is 64 + 4, bits
    // 6 and 2, giving "26"; bit 10 belongs to none of the seven sets and gives the same as no
    // bits.
    for (const SCase &ro : {SCase{0x7F, "01234"}, SCase{0x44, "26"}, SCase{0, ""}, SCase{1 << 10, ""}})
    {
        g_oSets.clear();
        poLeader->m_iLeaderTypeBits = ro.m_iBits;
        // Set to something other than Follow before each case, so the check below sees that the
        // evaluation wrote it.
        poGroup->m_eTactic = eAI_Tactic_Attack;
        roRace.m_fn_vEvaluateTeamRules(0);
        EXPECT_EQ(g_oSets, ro.m_szSets) << ro.m_iBits;
        EXPECT_EQ(poGroup->m_eTactic, eAI_Tactic_Follow) << ro.m_iBits;
        EXPECT_EQ(poLeader->m_eTactic, eAI_Tactic_Follow) << ro.m_iBits;
    }
    // A forced tactic bypasses the rules.
    g_oSets.clear();
    // Bit 0 would pick set 0 and leave a "0" in the trace, so an empty trace below means that its
    // rule was not run.
    poLeader->m_iLeaderTypeBits = 1;
    poLeader->m_fn_vSetLeaderTypeWithTactic(1, eAI_Tactic_Escape, 30.0f);
    roRace.m_fn_vEvaluateTeamRules(0);
    EXPECT_EQ(g_oSets, "");
    EXPECT_EQ(poGroup->m_eTactic, eAI_Tactic_Escape);
}
