// The normal race's team strategy: ratings and ranks of the riders for the stage, their leader
// types, and the race and team properties the AI rules read. A race of one stage goes by the
// stage's profile; a race of several stages by the classifications and the stages to come.
#include "inraceserver/IRS2_Race_Normal.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "databaseserver/DBS_Accessor.h"
#include <climits>
#include <cstdlib>

namespace
{
f32x fn_fRand01()
{
    return fn_poGetRandom()->m_fn_fRand01();
}
ui32x fn_uiRandInt()
{
    return fn_poGetRandom()->m_fn_uiRandRaw();
}
// Gives how far _fX lies from _fA to _fB, held to 0..1, so scores built on it level off outside
// the interval instead of growing. For example (300, 0, 600) gives 0.5 and (900, 0, 600) gives 1.
f32x fn_fStepRatio(f32x _fX, f32x _fA, f32x _fB)
{
    // An empty interval is a step: never 0 / 0.
    if (_fB == _fA)
        return _fX <= _fA ? 0.0f : 1.0f;
    return std::clamp((_fX - _fA) / (_fB - _fA), 0.0f, 1.0f);
}
// _fT is not clamped here; the callers pass the result of fn_fStepRatio, which is. 0 returns _fA
// exactly and 1 returns _fB exactly.
f32x fn_fLerp(f32x _fT, f32x _fA, f32x _fB)
{
    return (1.0f - _fT) * _fA + _fT * _fB;
}
// Turns a type number into its mask bit, so several types fit in one i32x: type 0 gives 1, type 3
// gives 8. The number must be below 31 to stay a positive int.
constexpr i32x fn_iBit(i32x _iType)
{
    return 1 << _iType;
}

// One (score, manager index) pair of the rankings.
struct SScore
{
    // The score travels with the rider's index so that, after sorting, score and rank can be
    // written back to arrays addressed by that index.
    f32x m_fScore;
    i32x m_iIndex;
};

// Manager indexes are slots of 200; a rider outside them takes no part in a ranking.
bool fn_bSlot(const IRS2_CAbstractCyclist *_poCyclist)
{
    // Accepts null and answers false for it. The ranking arrays are addressed by m_iIndex without
    // another check, so each rider passes through here before being read or written there.
    return _poCyclist && _poCyclist->m_iIndex >= 0 && _poCyclist->m_iIndex < MAX_MANAGED_CYCLISTS;
}

// ---- the criteria rows of the race strategy ----

enum : i32x
{
    // Short names for the rule table and the criteria rows. The fixed i32x base lets them serve
    // directly as bit numbers and as indexes into s_a16_oTypeRule, so the order of that table has
    // to follow these values.
    LACF = eRaceLeaderType_LACF,
    LDEO = eRaceLeaderType_LDEO,
    LCO1 = eRaceLeaderType_LCO1,
    LCO2 = eRaceLeaderType_LCO2,
    LTEM = eRaceLeaderType_LTEM,
    LELI = eRaceLeaderType_LELI,
    CAMG = eRaceLeaderType_CAMG,
    CAPT = eRaceLeaderType_CAPT,
    SDEO = eRaceLeaderType_SDEO,
    ETSP = eRaceLeaderType_ETSP,
    ETPI = eRaceLeaderType_ETPI,
    AEQU = eRaceLeaderType_AEQU,
    AELI = eRaceLeaderType_AELI,
    AMAR = eRaceLeaderType_AMAR,
    RDEO = eRaceLeaderType_RDEO,
    RABO = eRaceLeaderType_RABO
};
// Upper rank limit for rows open to the whole field: ranks stay below MAX_MANAGED_CYCLISTS, so the
// exclusive upper test cannot reject anyone.
constexpr i32x s_iAll = INT_MAX;

using SCriterion = IRS2_CNormalRace::SCriterionRow;

// This wrapper and the three after it give the ability scores the two-argument form a criteria row
// expects. The race is ignored, so these scores do not change with the classifications or the
// stages to come.
f32x fn_fSprinter(const IRS2_CNormalRace &, IRS2_CAbstractCyclist *_poCyclist)
{
    return IRS2_CNormalRace::s_fn_fScoreTourSprinter(_poCyclist);
}
f32x fn_fRouleur(const IRS2_CNormalRace &, IRS2_CAbstractCyclist *_poCyclist)
{
    return IRS2_CNormalRace::s_fn_fScoreTourRouleur(_poCyclist);
}
f32x fn_fHill(const IRS2_CNormalRace &, IRS2_CAbstractCyclist *_poCyclist)
{
    return IRS2_CNormalRace::s_fn_fScoreTourHill(_poCyclist);
}
f32x fn_fMountain(const IRS2_CNormalRace &, IRS2_CAbstractCyclist *_poCyclist)
{
    return IRS2_CNormalRace::s_fn_fScoreTourMountain(_poCyclist);
}

// Per type: the cap per team (0 for none), the existing bits a rider may hold already, and the
// types a team must not hold.
const IRS2_CNormalRace::SRaceTypeRule s_a16_oTypeRule[16] = {
    /* LACF */ {0, fn_iBit(LTEM) | fn_iBit(CAMG) | fn_iBit(SDEO) | fn_iBit(ETSP), fn_iBit(LCO1) | fn_iBit(LCO2)},
    /* LDEO */ {0, fn_iBit(LTEM) | fn_iBit(SDEO) | fn_iBit(ETSP), fn_iBit(LCO1) | fn_iBit(LCO2) | fn_iBit(AMAR)},
    /* LCO1 */ {0, fn_iBit(LTEM) | fn_iBit(SDEO) | fn_iBit(ETSP), fn_iBit(LACF) | fn_iBit(LDEO)},
    /* LCO2 */ {0, fn_iBit(LTEM) | fn_iBit(CAMG) | fn_iBit(SDEO) | fn_iBit(ETSP), fn_iBit(LACF) | fn_iBit(LDEO)},
    /* LTEM */
    {0, fn_iBit(LACF) | fn_iBit(LDEO) | fn_iBit(LCO1) | fn_iBit(LCO2) | fn_iBit(CAMG) | fn_iBit(CAPT) | fn_iBit(SDEO) | fn_iBit(ETSP), 0},
    /* LELI */ {0, fn_iBit(CAMG), 0},
    /* CAMG */ {1, fn_iBit(LACF) | fn_iBit(LCO2) | fn_iBit(LTEM) | fn_iBit(LELI), 0},
    /* CAPT */ {1, fn_iBit(LTEM) | fn_iBit(SDEO) | fn_iBit(ETSP), 0},
    /* SDEO */
    {1, fn_iBit(LACF) | fn_iBit(LDEO) | fn_iBit(LCO1) | fn_iBit(LCO2) | fn_iBit(LTEM) | fn_iBit(CAPT), fn_iBit(AELI) | fn_iBit(AMAR)},
    /* ETSP */ {1, fn_iBit(LACF) | fn_iBit(LDEO) | fn_iBit(LCO1) | fn_iBit(LCO2) | fn_iBit(LTEM) | fn_iBit(CAPT), 0},
    /* ETPI */ {1, 0, 0},
    /* AEQU */ {0, 0, 0},
    /* AELI */ {2, 0, fn_iBit(SDEO)},
    /* AMAR */ {3, 0, fn_iBit(LDEO) | fn_iBit(SDEO)},
    /* RDEO */ {0, -1, 0},
    /* RABO */ {0, -1, 0}};

} // namespace

// The rows in processing order for a stage rule type (the first stage of a race has no LTEM row).
i32x IRS2_CNormalRace::s_fn_iGetCriteria(i32x _iRuleType, bool _bFirstStage, SCriterionRow *_a32_oRows)
{
    using R = IRS2_CNormalRace;
    // Rows are handed out in this order and a type given by an early row can block a later one, so
    // moving a row changes who gets what, even with its limits untouched.
    i32x n = 0;
    // The caller's array holds MAX_CRITERIA rows. A row too many trips the assert and is dropped,
    // so the array is not overrun when asserts are compiled out.
    const auto fn_vAdd = [&](const SCriterion &_roRow) {
        ZV_ASSERT(n < MAX_CRITERIA, "too many values");
        if (n < MAX_CRITERIA)
            _a32_oRows[n++] = _roRow;
    };
    // A row reads: type, race score with its rank range, team score with its rank range. Low is
    // inclusive and high exclusive, counted from 0, so 0, 1 is the best alone and 1, 2 the second
    // alone. A null score switches that test off. This row takes the race's best, who is then also
    // the best of his team.
    fn_vAdd({LDEO, R::s_fn_fScoreGeneral, 0, 1, R::s_fn_fScoreGeneral, 0, 1});
    // Runs before the wider LDEO row on purpose of the exclusions: if a team's second rider is in
    // the top 9, the team now holds LCO2, which bars LDEO and LACF. Its best rider then falls
    // through to the LCO1 row. With riders ranked 1 and 6 in the race, counted from 0, the result
    // is LCO1 and LCO2.
    fn_vAdd({LCO2, R::s_fn_fScoreGeneral, 0, 9, R::s_fn_fScoreGeneral, 1, 2});
    fn_vAdd({LDEO, R::s_fn_fScoreGeneral, 0, 3, R::s_fn_fScoreGeneral, 0, 1});
    fn_vAdd({LCO2, R::s_fn_fScoreGeneral, 0, 20, R::s_fn_fScoreGeneral, 1, 2});
    // Every rank is accepted, so the best rider of a team gets LACF unless the team holds LCO1 or
    // LCO2, or he already has a type that LACF does not tolerate, such as LDEO.
    fn_vAdd({LACF, R::s_fn_fScoreGeneral, 0, s_iAll, R::s_fn_fScoreGeneral, 0, 1});
    fn_vAdd({LCO1, R::s_fn_fScoreGeneral, 0, 20, R::s_fn_fScoreGeneral, 0, 1});
    // Goes to the smallest time gap alone, which means nothing before a first stage has been
    // ridden. The rule for LTEM tolerates the leader types given above, so the same rider can hold
    // both.
    if (!_bFirstStage)
        fn_vAdd({LTEM, R::s_fn_fScoreTimeGap, 0, 1, nullptr, 0, 0});
    // Two passes for one type: the top 6 qualify whatever their place in the team, then the top 12
    // only as best of their team. The cap of one per team makes the second pass serve teams still
    // without a CAPT. The CAMG pair below works the same way with 10 and 30.
    fn_vAdd({CAPT, R::s_fn_fScorePointsClassification, 0, 6, nullptr, 0, 0});
    fn_vAdd({CAPT, R::s_fn_fScorePointsClassification, 0, 12, R::s_fn_fScorePointsClassification, 0, 1});
    fn_vAdd({CAMG, R::s_fn_fScoreMountainClassification, 0, 10, nullptr, 0, 0});
    fn_vAdd({CAMG, R::s_fn_fScoreMountainClassification, 0, 30, R::s_fn_fScoreMountainClassification, 0, 1});
    // Only the types that depend on the day's profile are chosen here. Both flat kinds share the
    // sprint rows, while hill and mountain days have none, so SDEO, ETSP and ETPI are not given
    // there.
    switch (_iRuleType)
    {
    case eAIRuleType_Stage_Flat:
    case eAIRuleType_Stage_Cobble_Flat:
        fn_vAdd({LELI, R::s_fn_fScoreGeneral, 0, 40, R::s_fn_fScoreGeneral, 0, 2});
        fn_vAdd({SDEO, fn_fSprinter, 0, 3, fn_fSprinter, 0, 1});
        fn_vAdd({ETSP, fn_fSprinter, 3, 10, fn_fSprinter, 0, 1});
        // Takes the second and third sprinters of a team. It has to follow the CAPT, SDEO and ETSP
        // rows, because the assignment refuses ETPI to a team that holds none of those three.
        fn_vAdd({ETPI, fn_fSprinter, 10, 30, fn_fSprinter, 1, 3});
        fn_vAdd({AELI, fn_fRouleur, 0, 15, fn_fRouleur, 0, 2});
        fn_vAdd({AELI, R::s_fn_fScoreClimberStages, 0, 35, nullptr, 0, 0});
        // Race rank comes from the reversed general score, so it is the 100 weakest on the general
        // score who qualify, and among them the five best of each team on the day's ability. The
        // rule then caps the team at three and bars teams holding LDEO or SDEO.
        fn_vAdd({AMAR, R::s_fn_fScoreGeneralReversed, 0, 100, fn_fRouleur, 0, 5});
        break;
    case eAIRuleType_Stage_Hill:
    case eAIRuleType_Stage_Cobble_Hill:
        fn_vAdd({AELI, fn_fHill, 0, 15, fn_fHill, 0, 2});
        fn_vAdd({AELI, R::s_fn_fScoreClimberStages, 0, 35, nullptr, 0, 0});
        fn_vAdd({AMAR, R::s_fn_fScoreGeneralReversed, 0, 100, fn_fHill, 0, 5});
        break;
    case eAIRuleType_Stage_Mountain:
        fn_vAdd({AELI, fn_fMountain, 0, 15, fn_fMountain, 0, 2});
        fn_vAdd({AELI, R::s_fn_fScoreClimberStages, 0, 35, nullptr, 0, 0});
        fn_vAdd({AMAR, R::s_fn_fScoreGeneralReversed, 0, 100, fn_fMountain, 0, 5});
        break;
    default: break;
    }
    // Catches the riders left over: no score is tested, and the rule for AEQU tolerates no profile
    // or classification type already held. It must therefore stay behind the rows that give those.
    fn_vAdd({AEQU, nullptr, 0, s_iAll, nullptr, 0, 0});
    // These two come last and tolerate any existing type, so they add a second label instead of
    // competing for the first. Ranks 0 to 19 get RDEO and 20 to 49 get RABO.
    fn_vAdd({RDEO, R::s_fn_fScoreDeclaredLeader, 0, 20, nullptr, 0, 0});
    fn_vAdd({RABO, R::s_fn_fScoreDeclaredLeader, 20, 50, nullptr, 0, 0});
    return n;
}

// A type outside 0..15 is clamped to the nearest row, so the returned reference is valid for any
// input; -1 reads the rule of type 0.
const IRS2_CNormalRace::SRaceTypeRule &IRS2_CNormalRace::s_fn_roGetRaceTypeRule(i32x _iType)
{
    return s_a16_oTypeRule[std::clamp(_iType, 0, 15)];
}

// ---------------------------------------------------------------- rating functions

f32x IRS2_CNormalRace::s_fn_fRatingFlatLeader(IRS2_CAbstractCyclist *_poCyclist)
{
    // The stage ratings are weighted sums of abilities scaled by 0.01, so abilities of 0 to 100
    // land in the 0..1 range that m_fn_vComputeRatings asserts. Here the weights add up to 0.95: a
    // rider with 100 everywhere gets 0.95. Only the order matters later, as leader types are found
    // by rank.
    const IRS2_CAbstractCyclist::SCarac &c = _poCyclist->m_oCarac;
    return (0.5f * c.m_fEndurance + 0.1f * c.m_fAcceleration + 0.35f * c.m_fFlat) * 0.01f;
}

f32x IRS2_CNormalRace::s_fn_fRatingFlatSprinter(IRS2_CAbstractCyclist *_poCyclist)
{
    const IRS2_CAbstractCyclist::SCarac &c = _poCyclist->m_oCarac;
    return (0.1f * (c.m_fEndurance + c.m_fFlat) + 0.7f * c.m_fSprint) * 0.01f;
}

f32x IRS2_CNormalRace::s_fn_fRatingHill(IRS2_CAbstractCyclist *_poCyclist)
{
    // Weights add up to 1, so new ones must keep that sum or stay below it. The climbing part
    // reads m_fMountainBeforeBlend, a value kept apart from m_oCarac.m_fMountain.
    const IRS2_CAbstractCyclist::SCarac &c = _poCyclist->m_oCarac;
    return (0.05f * (c.m_fSprint + c.m_fFlat) + 0.25f * c.m_fEndurance + 0.55f * c.m_fHill +
            0.1f * _poCyclist->m_fMountainBeforeBlend) *
           0.01f;
}

f32x IRS2_CNormalRace::s_fn_fRatingMountain(IRS2_CAbstractCyclist *_poCyclist)
{
    // Three quarters of the rating is m_fMountainBeforeBlend. With that at 80 and recovery,
    // endurance and acceleration at 70, the result is (14 + 3.5 + 60) * 0.01 = 0.775.
    const IRS2_CAbstractCyclist::SCarac &c = _poCyclist->m_oCarac;
    return (0.1f * (c.m_fRecovery + c.m_fEndurance) + 0.05f * c.m_fAcceleration + 0.75f * _poCyclist->m_fMountainBeforeBlend) *
           0.01f;
}

f32x IRS2_CNormalRace::s_fn_fRatingCobbleFlat(IRS2_CAbstractCyclist *_poCyclist)
{
    const IRS2_CAbstractCyclist::SCarac &c = _poCyclist->m_oCarac;
    return (0.25f * c.m_fEndurance + 0.6f * c.m_fCobble + 0.15f * c.m_fFlat) * 0.01f;
}

f32x IRS2_CNormalRace::s_fn_fRatingCobbleHill(IRS2_CAbstractCyclist *_poCyclist)
{
    const IRS2_CAbstractCyclist::SCarac &c = _poCyclist->m_oCarac;
    return (0.25f * c.m_fEndurance + 0.45f * c.m_fCobble + 0.3f * c.m_fHill) * 0.01f;
}

f32x IRS2_CNormalRace::s_fn_fRatingRandom(IRS2_CAbstractCyclist *)
{
    // Has the signature of the other ratings so that a random order of the riders can go through
    // the same rating and rank code; the rider is not looked at.
    return fn_fRand01();
}

f32x IRS2_CNormalRace::s_fn_fScoreTourSprinter(IRS2_CAbstractCyclist *_poCyclist)
{
    // The scores of a race of several stages keep the 0..100 scale of the abilities, unlike the
    // 0..1 stage ratings, because they are mixed with recovery and classification values on that
    // scale.
    return (3.0f * _poCyclist->m_oCarac.m_fSprint + _poCyclist->m_oCarac.m_fEndurance) / 4.0f;
}

f32x IRS2_CNormalRace::s_fn_fScoreTourRouleur(IRS2_CAbstractCyclist *_poCyclist)
{
    const IRS2_CAbstractCyclist::SCarac &c = _poCyclist->m_oCarac;
    // Climbing counts against the rider: 100 minus mountain is one of five equal shares. Mountain
    // 60, flat 80 and endurance 70 give (40 + 240 + 70) / 5 = 70.
    return (100.0f - c.m_fMountain + 3.0f * c.m_fFlat + c.m_fEndurance) / 5.0f;
}

f32x IRS2_CNormalRace::s_fn_fScoreTourHill(IRS2_CAbstractCyclist *_poCyclist)
{
    return (3.0f * _poCyclist->m_oCarac.m_fHill + _poCyclist->m_oCarac.m_fEndurance) / 4.0f;
}

f32x IRS2_CNormalRace::s_fn_fScoreTourMountain(IRS2_CAbstractCyclist *_poCyclist)
{
    return (3.0f * _poCyclist->m_fMountainBeforeBlend + _poCyclist->m_oCarac.m_fEndurance) / 4.0f;
}

f32x IRS2_CNormalRace::s_fn_fScoreStageMix(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist)
{
    // Averages the rider's ability over the stages to come, each weighted by how much it should
    // count. A flat stage with ability 70 and a mountain one with 80 give (1 * 70 + 25 * 80) / 26
    // = 79.6, so one mountain stage outweighs many flat ones.
    const IRS2_CAbstractCyclist::SCarac &c = _poCyclist->m_oCarac;
    f32x fSum = 0.0f, fWeights = 0.0f;
    for (i32x i = 0; i < _roRace.m_iNumNextStages; ++i)
    {
        f32x fValue = 0.0f, fWeight = 0.0f;
        // The kind is tested before the relief, so kinds 2 and 3 use the time trial ability
        // whatever the terrain. Any relief other than 1 or 2 counts as mountain, the heaviest
        // weight.
        const i32x iKind = _roRace.m_a30_iNextStageKind[i], iRelief = _roRace.m_a30_iNextStageRelief[i];
        if (iKind == 2)
            fValue = c.m_fTimeTrial, fWeight = 6.0f;
        else if (iKind == 3)
            fValue = c.m_fTimeTrial, fWeight = 1.0f;
        else if (iRelief == 1)
            fValue = c.m_fFlat, fWeight = 1.0f;
        else if (iRelief == 2)
            fValue = c.m_fHill, fWeight = 12.0f;
        else
            fValue = _poCyclist->m_fMountainBeforeBlend, fWeight = 25.0f;
        ZV_ASSERT(fValue > 0.0f, "value not computed bordel de merde");
        fSum += fWeight * fValue;
        fWeights += fWeight;
    }
    // With no stage listed there are no weights, and 0 is returned instead of dividing by zero.
    return fWeights > 0.0f ? fSum / fWeights : 0.0f;
}

namespace
{
// Seconds behind the best standing time.
f32x fn_fTimeGap(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist)
{
    // Classification 1 is a time, where less is better, so the rider's value comes first in the
    // subtraction. In the two points classifications below the leader's value comes first, as more
    // is better there.
    return _poCyclist->m_fn_roGetClassification(1).m_fStanding - _roRace.m_fn_fGetClassificationValue(1, 0);
}
f32x fn_fNumNextStages(const IRS2_CNormalRace &_roRace)
{
    // The stage count steers the weights of the scores below and has to include the stage of the
    // day, which m_fn_vReadNextStages sees to. If a count of 0 gets past the assert, the step
    // ratios clamp it to the same weights as one stage.
    ZV_ASSERT(_roRace.m_fn_iGetNumNextStages() > 0, "_poCyclist->m_poInRace->m_iNumNextStages>0");
    return f32x(_roRace.m_fn_iGetNumNextStages());
}
// The weight of the classification against the rider's ability: none from ten stages to come.
f32x fn_fClassificationWeight(f32x _fNumStages)
{
    // Falls evenly from 10 with one stage left to 0 at ten: with four left the ratio is 3 / 9 and
    // the weight 6.67. The callers weigh ability with a fixed 5, so their divisor stays at 5 or
    // more.
    return fn_fLerp(fn_fStepRatio(_fNumStages, 1.0f, 10.0f), 10.0f, 0.0f);
}
} // namespace

f32x IRS2_CNormalRace::s_fn_fScoreGeneral(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist)
{
    // Blends recovery (E), time already lost (F) and fitness for the stages left (G). Late in a
    // race the gap dominates: with one stage left the weights are 2, 5 and 1. From fifteen stages
    // on they are 10, 1 and 5, so recovery and fitness decide.
    const f32x NS = fn_fNumNextStages(_roRace);
    const f32x m = s_fn_fScoreStageMix(_roRace, _poCyclist);
    const f32x G = fn_fLerp(fn_fStepRatio(NS, 1.0f, 15.0f), 1.0f, 5.0f);
    const f32x F = fn_fLerp(fn_fStepRatio(NS, 1.0f, 15.0f), 5.0f, 1.0f);
    const f32x E = fn_fLerp(fn_fStepRatio(NS, 4.0f, 10.0f), 2.0f, 10.0f);
    const f32x fGap = fn_fTimeGap(_roRace, _poCyclist);
    // The first ten minutes cost 20 points, the next twenty cost 80. A gap of 0 is worth 100, 600
    // s is worth 80, 1200 s is worth 40, and from 1800 s it is 0.
    const f32x v = 20.0f * (1.0f - fn_fStepRatio(fGap, 0.0f, 600.0f)) + 80.0f * (1.0f - fn_fStepRatio(fGap, 600.0f, 1800.0f));
    return (E * _poCyclist->m_oCarac.m_fRecovery + F * v + G * m) / (E + F + G);
}

f32x IRS2_CNormalRace::s_fn_fScoreGeneralReversed(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist)
{
    // Mirrors the general score so that a descending sort puts the weakest first; the AMAR rows
    // use it to pick from the bottom of the field.
    return 100.0f - s_fn_fScoreGeneral(_roRace, _poCyclist);
}

f32x IRS2_CNormalRace::s_fn_fScoreTimeGap(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist)
{
    // m_iSecond counts as hundredths of a second added to the gap, so it mainly separates riders
    // level on time. From half an hour behind the score is 0 for all, and the comparison by index
    // decides.
    const f32x c = f32x(_poCyclist->m_fn_roGetClassification(1).m_iSecond);
    return 100.0f * (1.0f - fn_fStepRatio(fn_fTimeGap(_roRace, _poCyclist) + 0.01f * c, 0.0f, 1800.0f));
}

f32x IRS2_CNormalRace::s_fn_fScoreMountainClassification(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist)
{
    const IRS2_CAbstractCyclist::SCarac &c = _poCyclist->m_oCarac;
    const f32x fRaw = _poCyclist->m_fMountainBeforeBlend;
    // Pure ability: the hill and mountain mixes count one share each and m_fBaroudeur six, out of
    // eight.
    const f32x b = ((3.0f * c.m_fHill + c.m_fEndurance) / 4.0f + (c.m_fEndurance + 3.0f * fRaw) / 4.0f + 6.0f * c.m_fBaroudeur) / 8.0f;
    const f32x fBehind = _roRace.m_fn_fGetClassificationValue(2, 0) - _poCyclist->m_fn_roGetClassification(2).m_fStanding;
    // Fifty points behind the leader already means 0. With one stage left, 10 points behind and an
    // ability of 60, f is 80 and the score (10 * 80 + 5 * 60) / 15 = 73.3.
    const f32x f = 100.0f * (1.0f - fn_fStepRatio(fBehind, 0.0f, 50.0f));
    const f32x M = fn_fClassificationWeight(fn_fNumNextStages(_roRace));
    return (M * f + 5.0f * b) / (M + 5.0f);
}

f32x IRS2_CNormalRace::s_fn_fScorePointsClassification(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist)
{
    // Same blend as the mountain score, on classification 3 and with sprint ability in place of
    // climbing. From ten stages to come M is 0 and only the sprint mix counts.
    const IRS2_CAbstractCyclist::SCarac &c = _poCyclist->m_oCarac;
    const f32x fBehind = _roRace.m_fn_fGetClassificationValue(3, 0) - _poCyclist->m_fn_roGetClassification(3).m_fStanding;
    const f32x h = 100.0f * (1.0f - fn_fStepRatio(fBehind, 0.0f, 50.0f));
    const f32x M = fn_fClassificationWeight(fn_fNumNextStages(_roRace));
    return (5.0f * (3.0f * c.m_fSprint + c.m_fEndurance) / 4.0f + M * h) / (M + 5.0f);
}

f32x IRS2_CNormalRace::s_fn_fScoreClimberStages(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist)
{
    const f32x NS = fn_fNumNextStages(_roRace);
    const f32x m = s_fn_fScoreStageMix(_roRace, _poCyclist);
    // F is at least 1, so the divisor below cannot be 0 even when H is. Up to four stages left H
    // is 0 and the stage mix alone decides; from ten on recovery weighs 8 and takes the larger
    // part.
    const f32x F = fn_fLerp(fn_fStepRatio(NS, 1.0f, 15.0f), 1.0f, 5.0f);
    const f32x H = fn_fLerp(fn_fStepRatio(NS, 4.0f, 10.0f), 0.0f, 8.0f);
    return (H * _poCyclist->m_oCarac.m_fRecovery + F * m) / (H + F);
}

f32x IRS2_CNormalRace::s_fn_fScoreDeclaredLeader(const IRS2_CNormalRace &_roRace, IRS2_CAbstractCyclist *_poCyclist)
{
    DBS_CDatabase *poDatabase = _roRace.m_fn_poGetDatabase();
    // The code is looked up by the rider's database id. Without a database each code reads as 0,
    // leaving m_fRecup alone to order the riders.
    const i32x iCode = poDatabase ? DBS_CAccessor(poDatabase, 0x116D).iGet(EROW_Key, _poCyclist->m_iIdCyclist) : 0;
    f32x fScore = 0.0f;
    switch (iCode)
    {
    case 1: fScore = 100.0f; break;
    case 2: fScore = 90.0f; break;
    case 3: fScore = 70.0f; break;
    case 4:
    case 5:
    // The -1 keeps the total negative as long as m_fRecup is below 100, and the assignment skips
    // negative scores, so these riders get neither RDEO nor RABO however few candidates there are.
    case 6: fScore = -1.0f; break;
    case 7: fScore = 60.0f; break;
    default: break;
    }
    // Adds at most 1 for a value up to 100, which orders riders with the same code without lifting
    // them over the next one, as the codes' scores lie at least 10 apart.
    return fScore + _poCyclist->m_oCarac.m_fRecup * 0.01f;
}

// ---------------------------------------------------------------- ratings and ranks

void IRS2_CNormalRace::m_fn_vComputeRatings(tdRating _pfnRating, i32x _iCriterium, i32x _iColumn)
{
    // Works only in a classic race and leaves ratings and ranks untouched otherwise. The column is
    // checked because it indexes both per-rider arrays.
    if (m_eRuleType_Race != eAIRuleType_Race_Classic || !_pfnRating || _iColumn < 0 || _iColumn >= eRatingType_None)
        return;
    const i32x n = m_poCyclistManager->m_fn_iGetNumValidCyclist();
    for (i32x i = 0; i < n; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
        const f32x fRating = _pfnRating(poCyclist);
        ZV_ASSERT(0.0f <= fRating && fRating <= 1.0f, fn_szFormat("bad rating %f for cyclist %d", double(fRating), poCyclist->m_iIdCyclist));
        poCyclist->m_a6_fRating[_iColumn] = fRating;
    }
    // The ranks are simply the positions after this sort, so the criterion passed in must order by
    // the column just filled, and all ratings must be written before it runs. A mismatched pair
    // would store ranks of another rating.
    m_poCyclistManager->m_fn_vSortCyclists(_iCriterium, 0);
    for (i32x i = 0; i < n; ++i)
        m_poCyclistManager->m_fn_poGetSortedCyclist(i)->m_a6_iRatingRank[_iColumn] = i;
}

i32x IRS2_CNormalRace::m_fn_iGetLeaderType(const IRS2_CAbstractCyclist *_poCyclist) const
{
    if (m_eRuleType_Race != eAIRuleType_Race_Classic || !_poCyclist)
        return eLeaderType_None;
    // The type comes from the rider's rank against windows given as shares of the field. Ranks
    // must have been computed and the windows set before the first call.
    const f32x N = f32x(m_poCyclistManager->m_fn_iGetNumValidCyclist());
    for (i32x iType = 0; iType < eLeaderType_None; ++iType)
    {
        const SLeaderFinderInfo &roInfo = m_a11_oLeaderFinder[iType];
        // A window of 0 to 0 marks a type not in use on this stage. Without the skip it would
        // match the rider ranked 0.
        if ((roInfo.m_fLow == 0.0f && roInfo.m_fHigh == 0.0f) || roInfo.m_iRating < 0 || roInfo.m_iRating >= eRatingType_Number)
            continue;
        const i32x r = _poCyclist->m_a6_iRatingRank[roInfo.m_iRating];
        // Both ends are inclusive after truncation, so neighbouring windows share a rank and the
        // type with the lower number wins it. With 180 riders a window of 0 to 0.028 covers ranks
        // 0 to 5, and 0.028 to 0.083 covers ranks 5 to 14.
        if (i32x(N * roInfo.m_fLow) <= r && r <= i32x(N * roInfo.m_fHigh))
            return iType;
    }
    return eLeaderType_None;
}

// Takes the type from up to _iCount riders in team order and returns how many are still to be
// removed, so calls can be chained. A missing team returns the count unchanged.
i32x IRS2_CNormalRace::m_fn_vRemoveLeaderType(i32x _iTeam, i32x _iLeaderType, i32x _iCount)
{
    IRS2_CTeam *poTeam = m_poTeamManager->m_fn_poGetValidTeam(_iTeam);
    for (i32x i = 0; poTeam && i < poTeam->m_fn_iGetNumCyclists() && _iCount > 0; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = poTeam->m_fn_poGetCyclist(i);
        // The test goes by rank, not by the bits being cleared, so a rider already stripped still
        // matches. Calling this twice for the same team and type would count the same riders
        // again.
        if (m_fn_iGetLeaderType(poCyclist) != _iLeaderType)
            continue;
        poCyclist->m_iLeaderTypeBits = fn_iBit(eLeaderType_None);
        --_iCount;
    }
    return _iCount;
}

void IRS2_CNormalRace::m_fn_vRemoveLeaders(i32x _iTeam, i32x _iCount)
{
    // Starts with the type whose rank window lies furthest back, so the best riders keep their
    // role longest. With two LeaderElectron, one LeaderOutsider and two Leader, removing two
    // strips both LeaderElectron and leaves the rest.
    for (i32x iType : {eLeaderType_LeaderElectron, eLeaderType_LeaderOutsider, eLeaderType_Leader})
        _iCount = m_fn_vRemoveLeaderType(_iTeam, iType, _iCount);
    ZV_ASSERT(_iCount == 0, "wrong number of leaders to remove");
}

i32x IRS2_CNormalRace::s_fn_iCompareRatingDesc(const void *_pvA, const void *_pvB)
{
    const SScore &a = *static_cast<const SScore *>(_pvA), &b = *static_cast<const SScore *>(_pvB);
    // Larger scores come first. qsort does not keep the order of equal elements, so ties are
    // settled by the higher index to make the ranking repeatable.
    if (a.m_fScore != b.m_fScore)
        return a.m_fScore > b.m_fScore ? -1 : 1;
    return a.m_iIndex > b.m_iIndex ? -1 : a.m_iIndex < b.m_iIndex ? 1 : 0;
}

void IRS2_CNormalRace::m_fn_vRankAllCyclists(tdRaceScore _pfnScore, f32x *_a200_fScores, i32x *_a200_iRanks) const
{
    // On a wrong race type or a null score the output arrays are left as they were. A caller
    // looping over criteria must therefore check the score pointer before reading them, or it
    // would see the ranks of an earlier row.
    if (m_eRuleType_Race != eAIRuleType_Race_Tour || !_pfnScore)
        return;
    SScore a200_oScores[MAX_MANAGED_CYCLISTS];
    i32x n = 0;
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
        if (fn_bSlot(poCyclist))
            a200_oScores[n++] = SScore{_pfnScore(*this, poCyclist), poCyclist->m_iIndex};
    }
    qsort(a200_oScores, size_t(n), sizeof(SScore), s_fn_iCompareRatingDesc);
    for (i32x r = 0; r < n; ++r)
    {
        // Results go to the rider's slot, not to his place in the sort. Slots that no ranked rider
        // holds are not written.
        _a200_fScores[a200_oScores[r].m_iIndex] = a200_oScores[r].m_fScore;
        _a200_iRanks[a200_oScores[r].m_iIndex] = r;
    }
}

void IRS2_CNormalRace::m_fn_vRankCyclistsInTeams(tdRaceScore _pfnScore, f32x *_a200_fScores, i32x *_a200_iRanks) const
{
    if (m_eRuleType_Race != eAIRuleType_Race_Tour || !_pfnScore)
        return;
    // Same ranking with the count starting again at 0 in each team, so a team rank of 0 means best
    // of his own team. Only riders belonging to a valid team get a value.
    for (i32x t = 0; t < m_poTeamManager->m_fn_iGetNumValidTeam(); ++t)
    {
        const IRS2_CTeam *poTeam = m_poTeamManager->m_fn_poGetValidTeam(t);
        SScore a10_oScores[IRS2_MAX_CYCLISTS_PER_TEAM];
        i32x n = 0;
        for (i32x i = 0; poTeam && i < poTeam->m_fn_iGetNumCyclists() && n < IRS2_MAX_CYCLISTS_PER_TEAM; ++i)
        {
            IRS2_CAbstractCyclist *poCyclist = poTeam->m_fn_poGetCyclist(i);
            if (fn_bSlot(poCyclist))
                a10_oScores[n++] = SScore{_pfnScore(*this, poCyclist), poCyclist->m_iIndex};
        }
        qsort(a10_oScores, size_t(n), sizeof(SScore), s_fn_iCompareRatingDesc);
        for (i32x r = 0; r < n; ++r)
        {
            _a200_fScores[a10_oScores[r].m_iIndex] = a10_oScores[r].m_fScore;
            _a200_iRanks[a10_oScores[r].m_iIndex] = r;
        }
    }
}

// ---------------------------------------------------------------- stage strategy

void IRS2_CNormalRace::m_fn_vSetTrainReturn(f32x _fLow1, f32x _fSpan1, f32x _fLow2, f32x _fSpan2)
{
    // A and B are the lengths remaining at the start and end of the route, and H the part between.
    // Without spline information all are 0 and both properties become 0.
    const f32x A = m_poSplineInfo ? m_poSplineInfo->m_fn_fGetRemainingLength(m_fn_fGetRouteStart(), 3) : 0.0f;
    const f32x B = m_poSplineInfo ? m_poSplineInfo->m_fn_fGetRemainingLength(m_fn_fGetRouteEnd(), 3) : 0.0f;
    const f32x H = A - B;
    const f32x g1 = _fLow1 + _fSpan1 * fn_fRand01();
    const f32x g2 = _fLow2 + _fSpan2 * fn_fRand01();
    // The share is of road covered while the property holds road remaining, hence 1 - g1. With A
    // at 200, B at 0 and g1 at 0.4, the value is 120.
    m_fn_vSetFloatProperty(ePropertyType_StartTrainReturn, B + (1.0f - g1) * H);
    m_fn_vSetFloatProperty(ePropertyType_EndTrainReturn, B + (1.0f - g2) * H);
}

// Last step of both strategies, called once the leader types, weights and bit fields are in place.
void IRS2_CNormalRace::m_fn_vSetTacticRules()
{
    m_fn_vInitClassicRules();
    m_fn_vInitTourRules();
}

void IRS2_CNormalRace::m_fn_vComputeStageStrategy()
{
    if (m_eRuleType_Race != eAIRuleType_Race_Classic)
        return;
    const i32x iRuleType = m_iProfileKind;
    // Only the plain flat stage counts as flat here. A cobbled flat one goes through bClimbs with
    // its own rating, unlike in m_fn_vComputeRaceStrategy, where both are flat.
    const bool bFlat = iRuleType == eAIRuleType_Stage_Flat;
    // A range test on the enum: it relies on Hill to Cobble_Hill being consecutive, as does the
    // rating table further down.
    const bool bClimbs = iRuleType >= eAIRuleType_Stage_Hill && iRuleType <= eAIRuleType_Stage_Cobble_Hill;

    Log::m_fn_poPrint("[server] \t\t- compute random ratings\n");
    m_fn_vComputeRatings(s_fn_fRatingRandom, eSortCriterium_Random, eRatingType_Random);

    Log::m_fn_poPrint("[server] \t\t- init leader types\n");
    IRS2_CStrategicGroup::s_fn_vInitLeaderTypes();

    Log::m_fn_poPrint("[server] \t\t- set attack range\n");
    IRS2_CStrategicGroup::s_fn_vSetAttackRange(eLeaderType_Marlou, 0.0f, 0.3f);
    IRS2_CStrategicGroup::s_fn_vSetAttackRange(eLeaderType_PuncherOutsider, 0.6f, 0.9f);
    IRS2_CStrategicGroup::s_fn_vSetAttackRange(eLeaderType_PuncherDemenageur, 0.3f, 0.6f);
    IRS2_CStrategicGroup::s_fn_vSetAttackRange(eLeaderType_LeaderElectron, 0.4f, 0.7f);
    IRS2_CStrategicGroup::s_fn_vSetAttackRange(eLeaderType_LeaderOutsider, 0.6f, 1.0f);

    Log::m_fn_poPrint("[server] \t\t- compute ratings\n");
    if (bFlat)
    {
        // Puncher and Leader share one formula and AttackPosition and Sprinter another, but each
        // column needs its own call since ranks are stored per column. The leader types found
        // below read these ranks, so this has to come first.
        m_fn_vComputeRatings(s_fn_fRatingFlatLeader, eSortCriterium_Puncher, eRatingType_Puncher);
        m_fn_vComputeRatings(s_fn_fRatingFlatSprinter, eSortCriterium_AttackPosition, eRatingType_AttackPosition);
        m_fn_vComputeRatings(s_fn_fRatingFlatSprinter, eSortCriterium_Sprinter, eRatingType_Sprinter);
        m_fn_vComputeRatings(s_fn_fRatingFlatLeader, eSortCriterium_Leader, eRatingType_Leader);
    }
    else if (bClimbs)
    {
        // Indexed by the stage rule type, so its order must follow the enum. The flat entry is
        // null because flat stages take the other branch.
        static const tdRating s_a5_pfnRating[eAIRuleType_Stage_Number] = {
            nullptr, s_fn_fRatingHill, s_fn_fRatingMountain, s_fn_fRatingCobbleFlat, s_fn_fRatingCobbleHill};
        m_fn_vComputeRatings(s_a5_pfnRating[iRuleType], eSortCriterium_Leader, eRatingType_Leader);
        m_fn_vComputeRatings(s_a5_pfnRating[iRuleType], eSortCriterium_AttackPosition, eRatingType_AttackPosition);
    }

    Log::m_fn_poPrint("[server] \t\t- set ranks\n");
    // Clears the weights first, so a type given none in the branch below stays at 0 instead of
    // keeping the value of an earlier stage.
    for (i32x i = 0; i < NUM_CLASSIC_RULE_SETS; ++i)
        m_a17_fLeaderTypeWeight[i] = 0.0f;
    const i32x iSprinters = fn_iBit(eLeaderType_Sprinter) | fn_iBit(eLeaderType_SprinterOutsider);
    const i32x iPunchers = fn_iBit(eLeaderType_Puncher) | fn_iBit(eLeaderType_PuncherOutsider);
    const i32x iLeaders = fn_iBit(eLeaderType_Leader) | fn_iBit(eLeaderType_LeaderOutsider);
    if (bFlat)
    {
        // Bounds are shares of the field and each window starts where the one before ends. Sprint
        // and puncher windows read different columns, so a rider can fit both; m_fn_iGetLeaderType
        // then takes the lower type number.
        m_fn_vSetLeaderFinderInfo(eLeaderType_Sprinter, eRatingType_Sprinter, 0.0f, 0.028f);
        m_fn_vSetLeaderFinderInfo(eLeaderType_SprinterOutsider, eRatingType_Sprinter, 0.028f, 0.083f);
        m_fn_vSetLeaderFinderInfo(eLeaderType_SprinterPilote, eRatingType_Sprinter, 0.083f, 0.166f);
        m_fn_vSetLeaderFinderInfo(eLeaderType_Puncher, eRatingType_Puncher, 0.0f, 0.045f);
        m_fn_vSetLeaderFinderInfo(eLeaderType_PuncherOutsider, eRatingType_Puncher, 0.045f, 0.14f);
        m_fn_vSetLeaderFinderInfo(eLeaderType_PuncherDemenageur, eRatingType_Puncher, 0.14f, 0.335f);
        m_fn_vSetLeaderFinderInfo(eLeaderType_Marlou, eRatingType_Puncher, 0.6f, 0.8f);
        m_a17_fLeaderTypeWeight[eLeaderType_Sprinter] = 12.0f;
        m_a17_fLeaderTypeWeight[eLeaderType_SprinterOutsider] = 3.0f;
        m_a17_fLeaderTypeWeight[eLeaderType_Puncher] = 6.0f;
        m_a17_fLeaderTypeWeight[eLeaderType_PuncherOutsider] = 2.0f;
        IRS2_CStrategicGroup::s_fn_vSetSupporterWindow(eLeaderType_Marlou, iSprinters | iPunchers, 0.3f, 1.0f);
        IRS2_CStrategicGroup::s_fn_vSetSupporterWindow(eLeaderType_PuncherDemenageur, fn_iBit(eLeaderType_Sprinter), 0.0f, 1.0f);
        IRS2_CStrategicGroup::s_fn_vSetSupporterWindow(eLeaderType_PuncherOutsider, fn_iBit(eLeaderType_Sprinter), 0.0f, 1.0f);
        IRS2_CStrategicGroup::s_fn_vSetSupporterWindow(eLeaderType_SprinterPilote, fn_iBit(eLeaderType_Sprinter), 0.0f, 0.8f);
    }
    else if (bClimbs)
    {
        // Cobbles narrow the group behind the leaders and move Marlou to the back of the ranking.
        // With 180 riders LeaderElectron covers ranks 17 to 33 on cobbles and 20 to 40 otherwise.
        const bool bCobbles = iRuleType == eAIRuleType_Stage_Cobble_Flat || iRuleType == eAIRuleType_Stage_Cobble_Hill;
        const f32x a = bCobbles ? 0.095f : 0.115f, b = bCobbles ? 0.185f : 0.225f;
        const f32x c = bCobbles ? 0.75f : 0.55f, d = bCobbles ? 1.0f : 0.85f;
        m_fn_vSetLeaderFinderInfo(eLeaderType_Leader, eRatingType_Leader, 0.0f, 0.035f);
        m_fn_vSetLeaderFinderInfo(eLeaderType_LeaderOutsider, eRatingType_Leader, 0.035f, a);
        m_fn_vSetLeaderFinderInfo(eLeaderType_LeaderElectron, eRatingType_Leader, a, b);
        m_fn_vSetLeaderFinderInfo(eLeaderType_Marlou, eRatingType_Leader, c, d);
        m_a17_fLeaderTypeWeight[eLeaderType_Leader] = 12.0f;
        m_a17_fLeaderTypeWeight[eLeaderType_LeaderOutsider] = 3.0f;
        IRS2_CStrategicGroup::s_fn_vSetSupporterWindow(eLeaderType_Marlou, iLeaders, 0.3f, 1.0f);
        IRS2_CStrategicGroup::s_fn_vSetSupporterWindow(eLeaderType_LeaderElectron, fn_iBit(eLeaderType_Leader), 0.6f, 1.0f);
        IRS2_CStrategicGroup::s_fn_vSetSupporterWindow(eLeaderType_LeaderOutsider, fn_iBit(eLeaderType_Leader), 0.75f, 1.0f);
    }

    Log::m_fn_poPrint("[server] \t\t- set categories\n");
    m_fn_vSetIntProperty(ePropertyType_MarlousBitField, fn_iBit(eLeaderType_Marlou));
    m_fn_vSetIntProperty(ePropertyType_SprintersBitField, iSprinters);
    m_fn_vSetIntProperty(ePropertyType_DangerousSprintersBitField, fn_iBit(eLeaderType_Sprinter));
    if (bFlat)
    {
        m_fn_vSetIntProperty(ePropertyType_DangerousLeadersBitField, fn_iBit(eLeaderType_Puncher));
        m_fn_vSetIntProperty(ePropertyType_LeadersBitField, iSprinters | iPunchers);
        // The complement of the leader types, so each type is in exactly one of the two fields and
        // the None bit falls on this side. A change to LeadersBitField has to be made here too.
        m_fn_vSetIntProperty(ePropertyType_TachesBitField, ~(iSprinters | iPunchers));
    }
    else if (bClimbs)
    {
        m_fn_vSetIntProperty(ePropertyType_DangerousLeadersBitField, fn_iBit(eLeaderType_Leader));
        m_fn_vSetIntProperty(ePropertyType_LeadersBitField, iLeaders);
        m_fn_vSetIntProperty(ePropertyType_TachesBitField, ~iLeaders);
    }

    Log::m_fn_poPrint("[server] \t\t- set loosers\n");
    // Each rider is drawn separately with a chance of 0.3, so the number of riders concerned
    // varies from stage to stage.
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
        m_poCyclistManager->m_fn_poGetActiveCyclist(i)->m_fn_vSetIntProperty(ePropertyType_DontFollow, fn_fRand01() < 0.3f ? 1 : 0);

    Log::m_fn_poPrint("[server] \t\t- set strong teams\n");
    const i32x T = m_poTeamManager->m_fn_iGetNumValidTeam();
    for (i32x t = 0; t < T; ++t)
        m_poTeamManager->m_fn_poGetValidTeam(t)->m_fn_vSetIntProperty(ePropertyType_StrongTeam, fn_fRand01() < 0.1f ? 1 : 0);

    Log::m_fn_poPrint("[server] \t\t- set pressure ratio\n");
    {
        static const f32x s_a5_fValue[5] = {0.0f, 0.05f, 0.1f, 0.15f, 0.2f};
        static const f32x s_a5_fProbability[5] = {0.5f, 0.2f, 0.15f, 0.1f, 0.05f};
        const f32x r = fn_fRand01();
        // Walks the running sums 0.5, 0.7, 0.85, 0.95 and 1 until they reach the draw; 0.8 stops
        // at the third and gives 0.1. Starting from the last value covers a draw just above a
        // total that rounding left short of 1.
        f32x fCumulated = 0.0f, fPressure = s_a5_fValue[4];
        for (i32x i = 0; i < 5; ++i)
        {
            fCumulated += s_a5_fProbability[i];
            if (r <= fCumulated)
            {
                fPressure = s_a5_fValue[i];
                break;
            }
        }
        m_fn_vSetFloatProperty(ePropertyType_MaintainPressure, fPressure);
    }

    Log::m_fn_poPrint("[server] \t\t- set no marlou teams\n");
    // Every team is set to 1 first, because the draw below recognises teams still to be picked by
    // this value.
    for (i32x t = 0; t < T; ++t)
        m_poTeamManager->m_fn_poGetValidTeam(t)->m_fn_vSetIntProperty(ePropertyType_SendMarlou, 1);
    if (T > 0)
    {
        // k lies from a quarter up to just under three quarters of the teams, and k + 1 teams are
        // cleared. Twenty teams give k from 5 to 14, so 6 to 15 teams. When both bounds meet, as
        // with one team, the modulo by 0 is avoided by taking a.
        const i32x a = T / 4, b = (3 * T) / 4;
        const i32x k = a < b ? a + i32x(fn_uiRandInt() % ui32x(b - a)) : a;
        for (i32x iSet = 0; iSet < k + 1 && iSet < T;)
        {
            IRS2_CTeam *poTeam = m_poTeamManager->m_fn_poGetValidTeam(i32x(fn_uiRandInt() % ui32x(T)));
            // A team already cleared is drawn again without counting, so k + 1 different teams are
            // hit. The limit of T in the loop condition keeps it from searching for a team that no
            // longer exists.
            if (poTeam->m_fn_iGetIntProperty(ePropertyType_SendMarlou) == 0)
                continue;
            poTeam->m_fn_vSetIntProperty(ePropertyType_SendMarlou, 0);
            ++iSet;
        }
    }

    Log::m_fn_poPrint("[server] \t\t- set train return\n");
    m_fn_vSetTrainReturn(0.3f, 0.2f, 0.85f, 0.2f);

    for (i32x t = 0; t < T; ++t)
    {
        IRS2_CTeam *poTeam = m_poTeamManager->m_fn_poGetValidTeam(t);
        i32x a11_iCount[eLeaderType_Number] = {};
        for (i32x i = 0; i < poTeam->m_fn_iGetNumCyclists(); ++i)
        {
            IRS2_CAbstractCyclist *poCyclist = poTeam->m_fn_poGetCyclist(i);
            const i32x iType = m_fn_iGetLeaderType(poCyclist);
            ++a11_iCount[iType];
            // The whole team gets its bits before any are taken away: the removals below overwrite
            // them, and the counts they rely on must be complete.
            poCyclist->m_iLeaderTypeBits = fn_iBit(iType);
        }
        const i32x iLeaderClass =
            a11_iCount[eLeaderType_Leader] + a11_iCount[eLeaderType_LeaderOutsider] + a11_iCount[eLeaderType_LeaderElectron];
        // At most three riders of a team keep one of the three leader types, and only the surplus
        // is removed: five found means two stripped.
        if (iLeaderClass > 3)
            m_fn_vRemoveLeaders(t, iLeaderClass - 3);
        if (a11_iCount[eLeaderType_Marlou] > 3)
            m_fn_vRemoveLeaderType(t, eLeaderType_Marlou, a11_iCount[eLeaderType_Marlou] - 3);
        // A SprinterPilote has nobody to work for when the team has neither Sprinter nor
        // SprinterOutsider, so all of them lose the type.
        if (a11_iCount[eLeaderType_Sprinter] == 0 && a11_iCount[eLeaderType_SprinterOutsider] == 0 &&
            a11_iCount[eLeaderType_SprinterPilote] > 0)
            m_fn_vRemoveLeaderType(t, eLeaderType_SprinterPilote, a11_iCount[eLeaderType_SprinterPilote]);
    }

    Log::m_fn_poPrint("[server] \t\t- set tactic rules\n");
    m_fn_vSetTacticRules();
}

// ---------------------------------------------------------------- race strategy

f32x IRS2_CNormalRace::m_fn_fGetStageShare() const
{
    if (!m_poDatabase)
        return 0.0f;
    // Counts the stages of the race by scanning the race column, then divides the number stored
    // for the current stage by it: number 12 of 21 gives 0.57. No database or no matching row
    // gives 0, which the caller treats as the first half.
    DBS_CAccessor oRace(m_poDatabase, 0x9501);
    i32x iStages = 0;
    for (i32x i = 0; i < oRace.GetNumRows(); ++i)
        iStages += oRace.iGet(EROW_Index, i) == m_iRaceId ? 1 : 0;
    const i32x iNumber = DBS_CAccessor(m_poDatabase, 0x9512).iGet(EROW_Key, m_iStageId);
    return iStages > 0 ? f32x(iNumber) / f32x(iStages) : 0.0f;
}

void IRS2_CNormalRace::m_fn_vSetNextStages(i32x _iCount, const i32x *_piKinds, const i32x *_piReliefs)
{
    // A count above MAX_NEXT_STAGES is cut and a negative one becomes 0, in which case the
    // pointers are not read. The race strategy refills this list from the database, replacing what
    // was set here.
    m_iNumNextStages = std::clamp(_iCount, 0, i32x(MAX_NEXT_STAGES));
    for (i32x i = 0; i < m_iNumNextStages; ++i)
    {
        m_a30_iNextStageKind[i] = _piKinds[i];
        m_a30_iNextStageRelief[i] = _piReliefs[i];
    }
}

void IRS2_CNormalRace::m_fn_vReadNextStages()
{
    // Reset before the database check, so without a database the list ends up empty and does not
    // keep old stages.
    m_iNumNextStages = 0;
    if (!m_poDatabase)
        return;
    DBS_CAccessor oKey(m_poDatabase, 0x9500), oRace(m_poDatabase, 0x9501), oDate(m_poDatabase, 0x9504);
    DBS_CAccessor oKind(m_poDatabase, 0x9505), oRelief(m_poDatabase, 0x9506);
    const i32x iDate = oDate.iGet(EROW_Key, m_iStageId);
    for (i32x i = 0; i < oRace.GetNumRows(); ++i)
    {
        // Keeps stages of this race dated from the current one on. The comparison lets the current
        // stage itself through, so on the last day the count is still 1, as the scores need. Rows
        // are kept in table order, which does not matter to a weighted average.
        if (oRace.iGet(EROW_Index, i) != m_iRaceId || oDate.iGet(EROW_Index, i) < iDate)
            continue;
        // A race holds at most as many stages as it has days; more are logged and left out.
        if (m_iNumNextStages >= MAX_NEXT_STAGES)
        {
            Log::m_fn_poPrint("[server] stage %d beyond the %d next stages left out\n", oKey.iGet(EROW_Index, i), i32x(MAX_NEXT_STAGES));
            continue;
        }
        m_a30_iNextStageKind[m_iNumNextStages] = oKind.iGet(EROW_Index, i);
        m_a30_iNextStageRelief[m_iNumNextStages] = oRelief.iGet(EROW_Index, i);
        ++m_iNumNextStages;
    }
}

void IRS2_CNormalRace::m_fn_vAssignRaceLeaderTypes()
{
    SCriterionRow a32_oRows[MAX_CRITERIA];
    const i32x iRows = s_fn_iGetCriteria(m_iProfileKind, m_bFirstStage, a32_oRows);
    const i32x n = m_poCyclistManager->m_fn_iGetNumValidCyclist();
    const i32x T = m_poTeamManager->m_fn_iGetNumValidTeam();
    // Exclusions are tested against the team's types, so leftovers from an earlier run would block
    // rows. The riders' own bits are expected to be cleared by the caller.
    for (i32x t = 0; t < T; ++t)
        m_poTeamManager->m_fn_poGetValidTeam(t)->m_iLeaderTypes = 0;
    i32x a25_a16_iCount[IRS2_MAX_TEAMS][16] = {};
    f32x a200_fRaceScore[MAX_MANAGED_CYCLISTS], a200_fTeamScore[MAX_MANAGED_CYCLISTS];
    i32x a200_iRaceRank[MAX_MANAGED_CYCLISTS], a200_iTeamRank[MAX_MANAGED_CYCLISTS];
    // One pass over all riders per row, in manager order and not in rank order. When a capped type
    // has more candidates in a team than places, the rider who comes first in that order gets it.
    for (i32x iRow = 0; iRow < iRows; ++iRow)
    {
        const SCriterionRow &roRow = a32_oRows[iRow];
        const SRaceTypeRule &roRule = s_a16_oTypeRule[roRow.m_iType];
        const i32x iBit = fn_iBit(roRow.m_iType);
        m_fn_vRankAllCyclists(roRow.m_pfnRace, a200_fRaceScore, a200_iRaceRank);
        m_fn_vRankCyclistsInTeams(roRow.m_pfnTeam, a200_fTeamScore, a200_iTeamRank);
        for (i32x i = 0; i < n; ++i)
        {
            IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
            IRS2_CTeam *poTeam = poCyclist->m_poTeam;
            // Riders without a valid team or slot are passed over: the counts are indexed by the
            // team and the rankings by the slot.
            const i32x t = poTeam ? poTeam->m_fn_iGetValidIndex() : -1;
            if (!fn_bSlot(poCyclist) || t < 0 || t >= IRS2_MAX_TEAMS)
                continue;
            const i32x k = poCyclist->m_iIndex;
            // The null test comes first because the arrays hold nothing for this row when there is
            // no score. A negative score rules a rider out whatever his rank.
            if (roRow.m_pfnRace &&
                (a200_fRaceScore[k] < 0.0f || a200_iRaceRank[k] < roRow.m_iRaceLow || a200_iRaceRank[k] >= roRow.m_iRaceHigh))
                continue;
            if (roRow.m_pfnTeam &&
                (a200_fTeamScore[k] < 0.0f || a200_iTeamRank[k] < roRow.m_iTeamLow || a200_iTeamRank[k] >= roRow.m_iTeamHigh))
                continue;
            if (roRule.m_iCap > 0 && a25_a16_iCount[t][roRow.m_iType] >= roRule.m_iCap)
                continue;
            // RDEO and RABO never stand in the way of another type. Apart from those two, no type
            // lists itself as tolerated, so a second row for the same type skips a rider who
            // already has it and does not use up the cap twice.
            const i32x iAllowed = roRule.m_iAllowed | fn_iBit(RDEO) | fn_iBit(RABO);
            if ((poCyclist->m_iLeaderTypeBits & ~iAllowed) != 0 || (poTeam->m_iLeaderTypes & roRule.m_iExcluded) != 0)
                continue;
            if (roRow.m_iType == ETPI && !(poTeam->m_iLeaderTypes & (fn_iBit(CAPT) | fn_iBit(SDEO) | fn_iBit(ETSP))))
                continue;
            // Rider, team and count are updated at once, so the next rider in the same pass
            // already meets the new caps and exclusions.
            poCyclist->m_iLeaderTypeBits |= iBit;
            poTeam->m_iLeaderTypes |= iBit;
            ++a25_a16_iCount[t][roRow.m_iType];
        }
    }
}

void IRS2_CNormalRace::m_fn_vComputeRaceStrategy()
{
    if (m_eRuleType_Race != eAIRuleType_Race_Tour)
        return;
    const i32x iRuleType = m_iProfileKind;
    const bool bFlat = iRuleType == eAIRuleType_Stage_Flat || iRuleType == eAIRuleType_Stage_Cobble_Flat;
    // Has to come before the assignment: the general, classification and climber scores all read
    // the list of stages to come.
    m_fn_vReadNextStages();
    m_fn_vSetTrainReturn(0.45f, 0.15f, 0.85f, 0.2f);

    i32x bNoTrainReturn = 0;
    // Only in the second half of the race. The chance is then one in three on flat stages, one in
    // four on hills and one in eight in the mountains; any other profile leaves uiModulo at 0 and
    // skips the draw.
    if (m_fn_fGetStageShare() > 0.5f)
    {
        ui32x uiModulo = 0;
        if (bFlat)
            uiModulo = 3;
        else if (iRuleType == eAIRuleType_Stage_Hill || iRuleType == eAIRuleType_Stage_Cobble_Hill)
            uiModulo = 4;
        else if (iRuleType == eAIRuleType_Stage_Mountain)
            uiModulo = 8;
        if (uiModulo)
            bNoTrainReturn = fn_uiRandInt() % uiModulo == 0 ? 1 : 0;
    }
    m_fn_vSetIntProperty(ePropertyType_NoTrainReturn, bNoTrainReturn);
    {
        const f32x A = m_poSplineInfo ? m_poSplineInfo->m_fn_fGetRemainingLength(m_fn_fGetRouteStart(), 3) : 0.0f;
        const f32x B = m_poSplineInfo ? m_poSplineInfo->m_fn_fGetRemainingLength(m_fn_fGetRouteEnd(), 3) : 0.0f;
        // Length remaining once 30 percent of the route is covered: from 200 down to 0 it gives
        // 140.
        m_fn_vSetFloatProperty(ePropertyType_DistanceToComeBack, B + 0.7f * (A - B));
    }

    const i32x iSprinters = fn_iBit(CAPT) | fn_iBit(SDEO) | fn_iBit(ETSP);
    m_fn_vSetIntProperty(ePropertyType_DangerousSprintersBitField, iSprinters);
    m_fn_vSetIntProperty(ePropertyType_SprintersBitField, iSprinters);
    m_fn_vSetIntProperty(ePropertyType_MarlousBitField, fn_iBit(AMAR));
    m_fn_vSetIntProperty(ePropertyType_DangerousLeadersBitField, fn_iBit(LDEO));
    m_fn_vSetIntProperty(ePropertyType_LeadersBitField, fn_iBit(LACF) | fn_iBit(LDEO) | fn_iBit(LCO1) | fn_iBit(LCO2) | fn_iBit(LELI));

    // The assignment refuses a type when the rider holds one it does not tolerate, so bits from an
    // earlier stage must go first.
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
        m_poCyclistManager->m_fn_poGetActiveCyclist(i)->m_iLeaderTypeBits = 0;
    m_fn_vAssignRaceLeaderTypes();
    // The team's types are its riders' (the assignment kept them as it went).
    for (i32x t = 0; t < m_poTeamManager->m_fn_iGetNumValidTeam(); ++t)
    {
        IRS2_CTeam *poTeam = m_poTeamManager->m_fn_poGetValidTeam(t);
        poTeam->m_iLeaderTypes = 0;
        for (i32x i = 0; i < poTeam->m_fn_iGetNumCyclists(); ++i)
            poTeam->m_iLeaderTypes |= poTeam->m_fn_poGetCyclist(i)->m_iLeaderTypeBits;
    }

    for (f32x &rfWeight : m_a17_fLeaderTypeWeight)
        rfWeight = 0.0f;
    m_a17_fLeaderTypeWeight[LACF] = 7.0f;
    m_a17_fLeaderTypeWeight[LDEO] = 25.0f;
    m_a17_fLeaderTypeWeight[LCO1] = 3.0f;
    m_a17_fLeaderTypeWeight[LCO2] = 1.0f;
    m_a17_fLeaderTypeWeight[LTEM] = 25.0f;
    m_a17_fLeaderTypeWeight[LELI] = 0.0f;
    m_a17_fLeaderTypeWeight[CAMG] = 1.0f;
    // The sprint weights go by the plain flat stage alone. A cobbled flat stage takes the lower
    // values, although bFlat above covers it.
    m_a17_fLeaderTypeWeight[CAPT] = iRuleType == eAIRuleType_Stage_Flat ? 2.0f : 1.0f;
    m_a17_fLeaderTypeWeight[SDEO] = iRuleType == eAIRuleType_Stage_Flat ? 9.0f : 0.0f;
    m_a17_fLeaderTypeWeight[ETSP] = iRuleType == eAIRuleType_Stage_Flat ? 7.0f : 0.0f;

    const i32x iLeaders = fn_iBit(10) - 1; // types 0 to 9
    IRS2_CStrategicGroup::s_fn_vInitLeaderTypes();
    // From here the calls pass every type below 10 as the leaders, including the sprint and
    // classification types, a wider set than LeadersBitField.
    IRS2_CStrategicGroup::s_fn_vSetSupporterWindow(AMAR, iLeaders, 0.3f, 1.0f);
    IRS2_CStrategicGroup::s_fn_vSetSupporterWindow(AELI, iLeaders, 0.0f, 0.4f);
    IRS2_CStrategicGroup::s_fn_vSetSupporterWindow(RDEO, iLeaders, 0.0f, 1.0f);
    IRS2_CStrategicGroup::s_fn_vSetSupporterWindow(RABO, iLeaders, 0.0f, 1.0f);
    IRS2_CStrategicGroup::s_fn_vSetValueThreshold(ETPI, iLeaders, 2000.0f, 0);
    IRS2_CStrategicGroup::s_fn_vSetValueThreshold(CAMG, iLeaders, 2000.0f, 1);
    IRS2_CStrategicGroup::s_fn_vSetValueThreshold(RDEO, iLeaders, 0.0f, 0);
    IRS2_CStrategicGroup::s_fn_vSetValueThreshold(RABO, iLeaders, 0.0f, 0);

    m_fn_vSetTacticRules();
}
