// A small normal race for the AI rules' tests: a few teams of the sample world on a straight
// route of the test's length (flat, with an optional climb and cobbles), riders placed by the
// test at chosen positions with chosen gaps, actions, roles, leader types, ratings and records,
// sprints ahead of the test's choosing, then the groups and ranks rebuilt as the race does.
#pragma once
#include "ClockRaceSupport.h"
#include "inraceserver/CyclistPhysio.h"
#include "inraceserver/IRS2_AiRules.h"
#include "inraceserver/IRS2_Peloton.h"
#include "inraceserver/IRS2_Team.h"
#include <cmath>
#include <cstring>

namespace IRS_Test
{
// The normal race with the few settings a test chooses that the race reads from its stage.
class CRuleRace : public IRS2_CNormalRace
{
public:
    explicit CRuleRace(const IRS2_SRaceSetup &_roSetup) : IRS2_CNormalRace(_roSetup, 0) {}
    void SetTime(f32x _fTime) { m_fRaceTime = _fTime; }
    void SetAttackFactor(f32x _fFactor) { m_fRandomDraw = _fFactor; }
    void SetProfile(i32x _iKind) { m_iProfileKind = _iKind; }
    void SetRuleType(i32x _iType) { m_eRuleType_Race = _iType; }
    void SetEndOfTour(bool _bEnd) { m_bEndOfTour = _bEnd; }
    // Type 1 general, 2 mountain, 3 points.
    IRS2_SClassificationBlock &Block(i32x _iType) { return m_poClassifications[_iType - 1]; }
};

// A physiology whose boost and slider the test sets.
class CRulePhysio : public CyclistPhysio
{
public:
    i32x m_fn_iInitPhysio(f32x, f32x, f32x, f32x, f32x, f32x) override { return 1; }
    void m_fn_vUpdatePhysio(f32x, f32x, eAI_Action, i32x, eSensationType, f32x, f32x, f32x, f32x, f32x) override {}
    i32x m_fn_bCheck(i32x) override { return 0; }
    f32x m_fn_fGetValue(i32x _iKind) override { return _iKind == IRS2_PHYSIO_VALUE_SliderHigh ? m_fSliderHigh : 50.0f; }
    i32x m_fn_iGetValue(i32x) override { return 0; }
    f32x m_fn_fGetEnergy() override { return 100.0f; }
    f32x m_fn_fGetBoost() override { return m_fBoost; }
    f32x m_fn_fGetDefaillance() override { return 0.0f; }
    f32x m_fn_fGetSprint() override { return 10.0f; }
    f32x m_fn_fGetHeartRateValue(i32x) override { return 0.0f; }
    f32x m_fBoost = 50.0f;
    f32x m_fSliderHigh = 80.0f;
};

// One sprint ahead: its share of the route, type (1..5 a climb prize, 6 intermediate), scoring
// places and launch length.
struct SRuleSprint
{
    f32x m_fPercent;
    i32x m_iType;
    i32x m_iPlaces;
    f32x m_fLaunch;
    f32x m_fPoints = 10.0f;
};

// The route of a test: its length, an optional climb and cobbled section (shares of the route).
struct SRuleRoute
{
    f32x m_fLength = 20000.0f;
    f32x m_fClimbFrom = -1.0f, m_fClimbTo = -1.0f;
    f32x m_fGrade = 0.16f;
    f32x m_fPavedFrom = -1.0f, m_fPavedTo = -1.0f;
};

class CAiRulesTest : public CTest
{
protected:
    SRaceDatabase m_oDb;
    CSignalRecorder m_oSignals{m_oDb.get()};
    std::unique_ptr<SRaceDay> m_poDay;
    std::unique_ptr<CRuleRace> m_poRace;
    std::vector<IRS2_CAbstractCyclist *> m_vecRiders;
    CRulePhysio m_a200_oPhysio[MAX_MANAGED_CYCLISTS];
    std::map<const IRS2_CAbstractCyclist *, f32x> m_mapGap;
    i32x m_iPerTeam = 0, m_iTeams = 0, m_iProfile = 0, m_iRuleType = 0;
    SRuleRoute m_oRoute;
    static constexpr f32x ms_fLeadIn = 100.0f;
    static constexpr f32x ms_fSpeed = 10.0f; // m/s of the default gaps

    const WG_SStage &Stage() const { return *fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; }); }

    // A race of _iTeams teams of _iPerTeam riders on the route; every rider at the back of the
    // field (far behind), computer-controlled, racing with action FollowCyclist, no leader type,
    // no team, no strategic group. Sprints: the finish only.
    void MakeRace(i32x _iTeams, i32x _iPerTeam, const SRuleRoute &_roRoute = SRuleRoute{})
    {
        // The same race again is only reset: building one takes a while.
        const bool bSame = m_poRace && _iTeams == m_iTeams && _iPerTeam == m_iPerTeam &&
                           std::memcmp(&_roRoute, &m_oRoute, sizeof(SRuleRoute)) == 0;
        if (!bSame)
            Construct(_iTeams, _iPerTeam, _roRoute);
        Reset();
    }

    void Construct(i32x _iTeams, i32x _iPerTeam, const SRuleRoute &_roRoute)
    {
        m_poRace.reset();
        m_iTeams = _iTeams;
        m_oRoute = _roRoute;
        fn_aiEnterRace(m_oDb.get(), Stage().m_iRace, _iTeams, _iPerTeam);
        m_poDay = std::make_unique<SRaceDay>(Stage(), false);
        StageData *poStage = m_poDay->m_oRoute.m_spStage;
        poStage->m_iStartKind = 0;
        poStage->fnSetStartOffset(ms_fLeadIn);
        const f32x fStart = poStage->fnGetStartOffset();
        const f32x fSample = CStageConstant::m_fSplineSample;
        std::vector<f32x> vecHeights(size_t((fStart + _roRoute.m_fLength + 400.0f) / fSample), 0.0f);
        const f32x fClimbFrom = fStart + _roRoute.m_fClimbFrom * 0.01f * _roRoute.m_fLength;
        const f32x fClimbTo = fStart + _roRoute.m_fClimbTo * 0.01f * _roRoute.m_fLength;
        for (size_t i = 0; i < vecHeights.size(); ++i)
        {
            const f32x x = f32x(i) * fSample;
            if (_roRoute.m_fClimbFrom >= 0.0f && x > fClimbFrom)
                vecHeights[i] = _roRoute.m_fGrade * (std::min(x, fClimbTo) - fClimbFrom);
        }
        // The rules read slopes and cobbles at the places a case chooses, with exact grades:
        // a road of its own, which no sample route gives. No race is ridden on it.
        fn_vLaySyntheticRoad(poStage, vecHeights, 8.0f);
        poStage->m_vecPavementSection.clear();
        if (_roRoute.m_fPavedFrom >= 0.0f)
        {
            const StageData::tdRange oPaved{fStart + _roRoute.m_fPavedFrom * 0.01f * _roRoute.m_fLength,
                                            fStart + _roRoute.m_fPavedTo * 0.01f * _roRoute.m_fLength};
            poStage->m_vecPavementSection = {oPaved};
            poStage->fnSetPavementSection3D({oPaved});
        }
        for (ui32x i = 0; i < poStage->fnGetNbSprints(); ++i)
            poStage->fnGetSprint(i)->fnSetPosition(fStart + _roRoute.m_fLength);
        m_poDay->m_oRoute.m_poSpline = std::make_unique<CSpline>(poStage, 0);
        m_poDay->m_oSetup.m_poSpline = m_poDay->m_oRoute.get();
        m_poRace = std::make_unique<CRuleRace>(m_poDay->m_oSetup);
        m_iProfile = m_poRace->m_fn_iGetProfileKind();
        m_iRuleType = m_poRace->m_fn_iGetRuleTypeRace();
        m_iPerTeam = _iPerTeam;
        m_vecRiders.clear();
        EXPECT_LE(_iPerTeam, i32x(IRS2_MAX_CYCLISTS_PER_TEAM));
        IRS2_CTeamManager *poTeams = m_poRace->m_fn_poGetTeamManager();
        for (i32x t = 0; t < poTeams->m_fn_iGetNumValidTeam(); ++t)
            for (i32x i = 0; i < poTeams->m_fn_poGetValidTeam(t)->m_fn_iGetNumCyclists(); ++i)
                m_vecRiders.push_back(poTeams->m_fn_poGetValidTeam(t)->m_fn_poGetCyclist(i));
    }

    // Every rider at the start, computer-controlled, following, without type, record or
    // property; no strategic group; the race's fields and distances set to neutral values.
    void Reset()
    {
        m_poRace->SetTime(5000.0f);
        m_poRace->SetProfile(m_iProfile);
        m_poRace->SetRuleType(m_iRuleType);
        m_poRace->SetEndOfTour(false);
        // No climb finish unless a test asks for one.
        DBS_CAccessor(m_oDb.get(), 0x9518).fSet(EROW_Key, m_poRace->m_fn_iGetStageId(), 20.0f);
        const f32x fStart = m_poRace->m_fn_fGetRouteStart();
        m_poRace->SetAttackFactor(0.0f);
        IRS2_CTeamManager *poTeams = m_poRace->m_fn_poGetTeamManager();
        for (i32x t = 0; t < poTeams->m_fn_iGetNumValidTeam(); ++t)
        {
            IRS2_CTeam *poTeam = poTeams->m_fn_poGetValidTeam(t);
            poTeam->m_iLeaderTypes = 0;
            poTeam->m_fn_vSetIntProperty(ePropertyType_SendMarlou, 0);
            poTeam->m_fn_vSetIntProperty(ePropertyType_StrongTeam, 0);
            for (i32x g = 0; g < IRS2_MAX_STRATEGIC_GROUPS; ++g)
            {
                poTeam->m_fn_poGetStrategicGroup(g)->m_fn_vClearLock();
                poTeam->m_fn_poGetStrategicGroup(g)->m_fn_vResetIfUnlocked();
            }
        }
        for (size_t i = 0; i < m_vecRiders.size(); ++i)
        {
            IRS2_CAbstractCyclist *R = m_vecRiders[i];
            m_a200_oPhysio[i] = CRulePhysio{};
            R->m_fn_vSetPhysio(&m_a200_oPhysio[i], 0);
            R->m_fn_roGetOrderInterface().m_fn_vSetHandler(nullptr);
            R->m_oStrategic = IRS2_SStrategicMembership{};
            R->m_fn_vSetCyclistProperty(ePropertyType_Pilote, nullptr);
            R->m_fn_vSetCyclistProperty(ePropertyType_WantedPilote, nullptr);
            R->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, nullptr);
            R->m_fn_vSetCyclistProperty(ePropertyType_ProtectedCyclist, nullptr);
            R->m_fn_vSetIntProperty(ePropertyType_MountainClassif, IRS2_NO_MOUNTAIN_CLASSIF);
            R->m_fn_vSetIntProperty(ePropertyType_RatonCounterAttack, 0);
            R->m_iRankInGroup = 0;
            R->m_iActionParameter = 0;
            R->m_fSplinePosition = fStart + 1.0f + 0.5f * f32x(i);
            R->m_eAction = eAI_Action_FollowCyclist;
            R->m_eRole = eAI_Role_Follower;
            R->m_iLeaderTypeBits = 0;
            R->m_eSensation = eSensationType_Normal;
            R->m_fAttackTimeLeft = 0.0f;
            R->m_fSprintTacticTimeLeft = 0.0f;
            R->m_bTacticTimed = 0;
            R->m_eTactic = eAI_Tactic_NotInitialized;
            R->m_oCarac.m_fSprint = R->m_oCarac.m_fAcceleration = R->m_oCarac.m_fHill = R->m_oCarac.m_fMountain = 60.0f;
            R->m_oCarac.m_fCobble = R->m_oCarac.m_fBaroudeur = 60.0f;
            for (i32x k = 0; k < IRS2_CAbstractCyclist::NUM_RATINGS; ++k)
                R->m_a6_iRatingRank[k] = 100 + i32x(i);
            for (IRS2_SRaceClassification &roRecord : R->m_a3_oClassification)
                roRecord = IRS2_SRaceClassification{};
        }
        for (i32x k = 1; k <= 3; ++k)
            m_poRace->Block(k).m_iCount = 0;
        for (ePropertyType e : {ePropertyType_LeadersBitField, ePropertyType_DangerousLeadersBitField,
                                ePropertyType_SprintersBitField, ePropertyType_DangerousSprintersBitField,
                                ePropertyType_MarlousBitField, ePropertyType_TachesBitField, ePropertyType_NoTrainReturn})
            m_poRace->m_fn_vSetIntProperty(e, 0);
        m_poRace->m_fn_vSetFloatProperty(ePropertyType_DistanceToComeBack, 1.0e9f);
        m_poRace->m_fn_vSetFloatProperty(ePropertyType_StartTrainReturn, 4000.0f);
        m_poRace->m_fn_vSetFloatProperty(ePropertyType_EndTrainReturn, 500.0f);
        m_poRace->m_fn_vSetFloatProperty(ePropertyType_MaintainPressure, 0.5f);
        Sprints({});
        m_mapGap.clear();
    }

    IRS2_CNormalRace *Race() const { return m_poRace.get(); }
    // Rider i of team t.
    IRS2_CAbstractCyclist *Rider(i32x _iTeam, i32x _i) const { return m_vecRiders.at(size_t(_iTeam * m_iPerTeam + _i)); }
    IRS2_CTeam *Team(i32x _iTeam) const { return m_poRace->m_fn_poGetTeamManager()->m_fn_poGetValidTeam(_iTeam); }
    f32x Start() const { return m_poRace->m_fn_fGetRouteStart(); }
    f32x End() const { return m_poRace->m_fn_fGetRouteEnd(); }
    // The position at a share of the route done.
    f32x At(f32x _fPercent) const { return Start() + _fPercent * 0.01f * (End() - Start()); }

    // The intermediate sprints and climb prizes ahead, then the finish at the route's end.
    void Sprints(const std::vector<SRuleSprint> &_rvecSprints, i32x _iFinishPlaces = 3, f32x _fFinishLaunch = 250.0f)
    {
        IRS2_CSprintManager *poSprints = m_poRace->m_fn_poGetSprintManager();
        poSprints->m_fn_vSetNumSprints(i32x(_rvecSprints.size()) + 1);
        for (i32x i = 0; i <= i32x(_rvecSprints.size()); ++i)
        {
            const bool bFinish = i == i32x(_rvecSprints.size());
            const SRuleSprint o = bFinish ? SRuleSprint{100.0f, 6, _iFinishPlaces, _fFinishLaunch, 0.0f} : _rvecSprints[size_t(i)];
            IRS2_CSprint *poSprint = poSprints->m_fn_poGetSprint(i);
            poSprint->m_fn_vClearBonus();
            poSprint->m_fn_vSetSprint(At(o.m_fPercent), o.m_iType);
            poSprint->m_fLaunchDistance = o.m_fLaunch;
            std::vector<i32x> vecValues(size_t(o.m_iPlaces), 1);
            const i32x iKind = o.m_iType >= 1 && o.m_iType <= 5 ? eSprintBonusKind_Mountain : eSprintBonusKind_Points;
            poSprint->m_fn_vSetBonusRow(iKind, vecValues.data(), o.m_iPlaces);
            poSprint->m_fn_vSetBonusTotal(iKind, o.m_fPoints);
        }
    }

    // Puts a rider at a share of the route, with a gap of his own (else one from his distance).
    IRS2_CAbstractCyclist *Put(IRS2_CAbstractCyclist *_poRider, f32x _fPercent, f32x _fGap = -1.0f)
    {
        _poRider->m_fSplinePosition = At(_fPercent);
        if (_fGap >= 0.0f)
            m_mapGap[_poRider] = _fGap;
        else
            m_mapGap.erase(_poRider);
        return _poRider;
    }
    IRS2_CAbstractCyclist *PutAt(IRS2_CAbstractCyclist *_poRider, f32x _fPosition)
    {
        _poRider->m_fSplinePosition = _fPosition;
        m_mapGap.erase(_poRider);
        return _poRider;
    }
    void PlayerControls(IRS2_CAbstractCyclist *_poRider)
    {
        _poRider->m_fn_roGetOrderInterface().m_fn_vSetHandler(&_poRider->m_fn_roGetOrderInterface().m_fn_roGetIndividualHandler());
    }
    CRulePhysio &Physio(IRS2_CAbstractCyclist *_poRider)
    {
        for (size_t i = 0; i < m_vecRiders.size(); ++i)
            if (m_vecRiders[i] == _poRider)
                return m_a200_oPhysio[i];
        return m_a200_oPhysio[0];
    }
    // A strategic group of the team's rider as leader with the given team-mates.
    IRS2_CStrategicGroup &Strategic(IRS2_CAbstractCyclist *_poLeader, std::initializer_list<IRS2_CAbstractCyclist *> _aoMates, i32x _iSlot = 0)
    {
        IRS2_CStrategicGroup &roGroup = *_poLeader->m_poTeam->m_fn_poGetStrategicGroup(_iSlot);
        roGroup.m_fn_vClearLock();
        roGroup.m_fn_vResetIfUnlocked();
        roGroup.m_fn_vSetLeader(_poLeader);
        for (IRS2_CAbstractCyclist *poMate : _aoMates)
            roGroup.m_fn_bAddTeammate(poMate);
        return roGroup;
    }

    // The race's groups, ranks and time track from the riders' positions, as the race's update
    // builds them; every rider's next sprint is the first one ahead of him.
    void Build()
    {
        IRS2_CAbstractCyclistManager *poManager = m_poRace->m_fn_poGetCyclistManager();
        poManager->m_fn_vSortCyclists(0, 0);
        poManager->m_fn_vBuildGroups(0.0f);
        for (i32x g = 0; g < poManager->m_fn_iGetNumGroups(); ++g)
            poManager->m_fn_poGetGroup(g)->m_fn_vSortBySprint();
        const f32x T = 5000.0f;
        m_poRace->SetTime(T);
        CSpline *poSpline = m_poRace->m_fn_poGetSpline();
        const i32x n = poManager->m_fn_iGetNumValidCyclist();
        // A rider without a gap of his own is as far behind the rider ahead of him in time as
        // on the road at the test's speed, so the track stays smooth between chosen gaps.
        std::vector<f32x> vecGap(size_t(n), 0.0f);
        for (i32x r = 0; r < n; ++r)
        {
            const IRS2_CAbstractCyclist *R = poManager->m_fn_poGetSortedCyclist(r);
            auto it = m_mapGap.find(R);
            if (it != m_mapGap.end())
                vecGap[size_t(r)] = it->second;
            else if (r > 0)
            {
                const IRS2_CAbstractCyclist *A = poManager->m_fn_poGetSortedCyclist(r - 1);
                vecGap[size_t(r)] = vecGap[size_t(r - 1)] + (A->m_fSplinePosition - R->m_fSplinePosition) / ms_fSpeed;
            }
        }
        poSpline->fnRecordTrackValue(1, 0.0f, 0.0f);
        for (i32x r = n - 1; r >= 0; --r)
            poSpline->fnRecordTrackValue(1, poManager->m_fn_poGetSortedCyclist(r)->m_fSplinePosition, T - vecGap[size_t(r)]);
        IRS2_CSprintManager *poSprints = m_poRace->m_fn_poGetSprintManager();
        for (IRS2_CAbstractCyclist *R : m_vecRiders)
        {
            R->m_iNextSprint = poSprints->m_fn_iGetNumSprints();
            for (i32x k = 0; k < poSprints->m_fn_iGetNumSprints(); ++k)
                if (poSprints->m_fn_poGetSprint(k)->m_fn_fGetPosition() >= R->m_fSplinePosition)
                {
                    R->m_iNextSprint = k;
                    break;
                }
        }
        for (i32x t = 0; t < m_poRace->m_fn_poGetTeamManager()->m_fn_iGetNumValidTeam(); ++t)
            const_cast<IRS2_CNormalRace::STeamSituation &>(m_poRace->m_fn_roGetTeamSituation(t)).m_iKey = -1;
    }
    // The rule for a rider as the evaluation runs it: his team's summary refreshed first.
    struct SAnswer
    {
        eAI_Tactic m_eTactic;
        f32x m_fIntensity;
        IRS2_CAbstractCyclist *m_poTarget;
    };
    SAnswer Run(IRS2_tdRule _pfnRule, IRS2_CAbstractCyclist *_poRider)
    {
        if (_poRider->m_poTeam)
        {
            const_cast<IRS2_CNormalRace::STeamSituation &>(m_poRace->m_fn_roGetTeamSituation(_poRider->m_poTeam->m_iValidIndex)).m_iKey = -1;
            m_poRace->m_fn_vRefreshTeamSituation(_poRider->m_poTeam->m_iValidIndex, _poRider);
        }
        SAnswer o{eAI_Tactic_NotInitialized, std::nanf(""), reinterpret_cast<IRS2_CAbstractCyclist *>(0x1)};
        o.m_eTactic = _pfnRule(m_poRace.get(), _poRider, o.m_fIntensity, o.m_poTarget);
        return o;
    }
    f32x Gap(const IRS2_CAbstractCyclist *_poRider) const { return IRS2_fn_fAiGap(m_poRace.get(), _poRider); }
};
} // namespace IRS_Test
