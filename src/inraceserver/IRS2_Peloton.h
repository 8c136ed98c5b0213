// A group of riders on the road (the peloton, a breakaway, stragglers), rebuilt every step
// by the cyclist manager: the statistics the AI reads (roles, teams, leader types, attackers,
// sprinters, road width and slope), its coefficients, and the operations that arrange its
// riders: formation distances, followers, the relay rotation and the sending of a marlou.
#pragma once
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_CyclistList.h"
#include "inraceserver/IRS2_Enums.h"
#include "inraceserver/IRS2_Team.h"

class IRS2_CAbstractCyclist;
class IRS2_CCyclistRace;

class IRS2_CPeloton final : public IRS2_CCyclistList
{
public:
    IRS2_CPeloton();
    ~IRS2_CPeloton() override = default;

    // Appends the rider and takes him into the group's statistics.
    bool m_fn_bAddCyclist(IRS2_CAbstractCyclist *_poCyclist) override;
    // The same, with the leaders' bit field of _poRace read once by the caller for the whole
    // build: a rider of that race is a leader by it (what his own test answers while the race's
    // field stays as it is); a rider of another race asks his own.
    bool m_fn_bAddCyclist(IRS2_CAbstractCyclist *_poCyclist, const IRS2_CCyclistRace *_poRace, i32x _iLeadersBitField);
    // A run of riders in road order, each taken as the call above takes him (same statistics,
    // same riders' fields, same refusals), with the group's sums held in registers over the run:
    // the manager adds every rider every step. Answers the riders taken.
    i32x m_fn_iAddCyclists(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount, const IRS2_CCyclistRace *_poRace,
                           i32x _iLeadersBitField);
    // The manager's run of one group (the group empty before it): each rider is first given
    // the run as his group (this group, the run's length as its size, his sorted rank less
    // _iFirstRank as his rank in it) and his attack and sprint timers counted down by _fDt, then
    // taken as above, in the same pass: the lines of his object the two read are fetched once.
    // Adds to _riRacing the riders not out; answers the riders taken. Each rider is also given
    // to _poTeams, when there is one, with his team (in the run's order). _pfPositions, when
    // given, holds the riders' positions in the run's order, readable for eight past its last.
    i32x m_fn_iTakeGroupRun(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount, const IRS2_CCyclistRace *_poRace,
                            i32x _iLeadersBitField, i32x _iFirstRank, f32x _fDt, i32x &_riRacing,
                            IRS2_CTeamManager::CSortedTeams *_poTeams = nullptr, const f32x *_pfPositions = nullptr);
    // Whether runs are taken by the AVX2 build (where the processor has it, the default); tests
    // narrow it to compare the two. Answers the previous choice.
    static bool s_fn_bUseWideAdd(bool _bWide);
    void m_fn_vReset() override;
    // The sorted rank of the first rider: the riders ahead of the group (0 when empty, which is
    // reported). Every rider asks it every step: the read is inline.
    i32x m_fn_iGetNumCyclistsAhead() const
    {
        return m_iNumCyclists > 0 ? m_a200_poCyclists[0]->m_iSortedRank : m_fn_iReportNoCyclistAhead();
    }
    // The riders in road order, m_fn_iGetNumCyclists() of them: a group never holds a null.
    IRS2_CAbstractCyclist *const *m_fn_ppoGetCyclists() const { return m_a200_poCyclists; }
    // Per team, the leader types of the other teams in the group.
    void m_fn_vClose();
    void m_fn_vComputeParameters();
    // The same but for the riders' group sizes, for a builder that has written them.
    void m_fn_vComputeFactors();
    f32x m_fn_fGetCoefficient();
    f32x m_fn_fGetSprintGapFactor(f32x _fSprint);
    f32x m_fn_fGetFormationDistance(const IRS2_CAbstractCyclist *_poCyclist, i32x _iPlace) const;
    IRS2_CAbstractCyclist *m_fn_poGetRelayTail() const;
    IRS2_CAbstractCyclist *m_fn_poGetRelayHead() const { return m_poRelayHead; }
    i32x m_fn_iGetTeamAttackers(const IRS2_CAbstractCyclist *_poCyclist) const;
    void m_fn_vSortBySprint();
    IRS2_CAbstractCyclist *m_fn_poGetCyclistBySprint(i32x _iIndex) const;
    void m_fn_vSendMarlou(IRS2_CAbstractCyclist *_poCyclist);
    void m_fn_vArrangeFollowers(eAI_Action _eAction, f32x _fDt);
    // The attack positions, then the followers: what the two calls above give in turn.
    void m_fn_vArrangeAllFollowers(f32x _fDt);
    void m_fn_vOrganizeRelay(eAI_Role _eRole, f32x _fDt);
    // The relay factor of the last organisation (2.5 for one strong relayer, 1 from three on).
    f32x m_fn_fGetRelayFactor() const { return m_fRelayFactor; }
    // Formation spacing of a place behind the relay tail, before the road-width factor.
    static f32x s_fn_fGetFormationSpacing(i32x _iPlace);
    // Rank of each score: the better scores and the equal ones before it (the relay and attack
    // position order). _iLanes picks the way for tests: 4 or 8 lanes of the pairwise count (8
    // where the processor has them), 1 the sort where every score is a number; 0 the fastest.
    static void s_fn_vRankScores(const f32x *_pfScore, i32x _iCount, i32x *_piRank, i32x _iLanes = 0);

    f32x m_fSpeedSum;
    i32x m_a6_iBestRank[eRatingType_Number];
    i32x m_a32_iRoleCount[eAI_Role_Number];
    IRS2_CAbstractCyclist *m_a35_poFirstOfAction[eAI_Action_Number];
    IRS2_CAbstractCyclist *m_a32_poFirstOfRole[eAI_Role_Number];
    i32x m_a25_iTeamLeaderTypes[IRS2_MAX_TEAMS];
    i32x m_a25_iOtherTeamsLeaderTypes[IRS2_MAX_TEAMS];
    i32x m_a25_iTeamCyclists[IRS2_MAX_TEAMS];
    i32x m_iMostTeamCyclists;
    i32x m_a25_iTeamAttackers[IRS2_MAX_TEAMS];
    i32x m_iNumAttackers;
    i32x m_iNumSprinters;
    IRS2_CAbstractCyclist *m_poLastAttacker;
    IRS2_CAbstractCyclist *m_poLastSprinter;
    f32x m_fCoefficient;
    f32x m_fRoadWidthSum;
    f32x m_fHalfSlopeSum;
    f32x m_fBendValue;
    f32x m_a2_fPowerRange[2];
    f32x m_a2_fSprintRange[2];
    i32x m_iDistanceToMain;
    i32x m_iGroupIndex;
    i32x m_iNumLeaders;
    f32x m_a2_fLateralBand[2];
    i32x m_iMarlousSent;
    f32x m_fSizeFactor;
    f32x m_fSlopeFactor;
    f32x m_fRelayerFactor;
    f32x m_fStretch;
    IRS2_CAbstractCyclist *m_poRelayTail;
    IRS2_CAbstractCyclist *m_poRelayHead;
    f32x m_fRelayFactor;

private:
    // The placements of the riders of one action, collected in road order.
    void m_fn_vPlaceFollowers(IRS2_CAbstractCyclist *const *_ppoCollected, i32x _iCollected);
    void m_fn_vPlaceAttackPositions(IRS2_CAbstractCyclist *const *_ppoCollected, i32x _iCollected);
    i32x m_fn_iReportNoCyclistAhead() const;
    bool m_fn_bTakeCyclist(IRS2_CAbstractCyclist *_poCyclist, bool _bLeader);
    // The one way riders are taken into the group's statistics; _fnLeader tells a leader.
    // _oBestRanks keeps the best rating ranks over the run.
    // _rfnEach is given each rider first, before the group reads him.
    // _roBends answers the bend ahead of each rider on his route.
    template <class tdLeader, class tdRanks, class tdEach, class tdBends>
    i32x m_fn_iTakeRun(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount, tdLeader _fnLeader, tdRanks _oBestRanks,
                       tdEach &_rfnEach, tdBends &_roBends);
    // The run of m_fn_iAddCyclists, built twice: plain, and for AVX2 (the integer minimum for the
    // ranks, and three-operand forms that spare the copies of the sums' registers).
    i32x m_fn_iAddCyclistsPlain(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount, const IRS2_CCyclistRace *_poRace,
                                i32x _iLeadersBitField);
#if defined(__x86_64__)
    __attribute__((target("avx2")))
#endif
    i32x m_fn_iAddCyclistsWide(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount, const IRS2_CCyclistRace *_poRace,
                               i32x _iLeadersBitField);
    // The same two builds of m_fn_iTakeGroupRun.
    i32x m_fn_iTakeGroupRunPlain(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount, const IRS2_CCyclistRace *_poRace,
                                 i32x _iLeadersBitField, i32x _iFirstRank, f32x _fDt, i32x &_riRacing,
                                 IRS2_CTeamManager::CSortedTeams *_poTeams);
#if defined(__x86_64__)
    __attribute__((target("avx2")))
#endif
    i32x m_fn_iTakeGroupRunWide(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount, const IRS2_CCyclistRace *_poRace,
                                i32x _iLeadersBitField, i32x _iFirstRank, f32x _fDt, i32x &_riRacing,
                                IRS2_CTeamManager::CSortedTeams *_poTeams, const f32x *_pfPositions);
    // Whether the last sprint order is the order of these keys (one per rider, all different).
    bool m_fn_bKeptSprintOrderHolds(const ui64x *_puiKey) const;
    void m_fn_vOrganizeTeamTimeTrialRelay(IRS2_CAbstractCyclist **_ppoLine, i32x _iCount, f32x _fDt);

    IRS2_CAbstractCyclist *m_a200_poCyclists[MAX_MANAGED_CYCLISTS];
    IRS2_CAbstractCyclist *m_a200_poBySprint[MAX_MANAGED_CYCLISTS];
    i32x m_iNumBySprint;
    // The riders of the last sprint order while it stands (0 when there is none): a reset keeps
    // it, for the next sort to check.
    i32x m_iKeptBySprint;
};
