// The server rider: reading it from the database, its race reset, its answers to the packets
// and the sprint lines it crosses.
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_CyclistCeiling.h"
#include "inraceserver/IRS2_RaceMath.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "inraceserver/CyclistNormalPhysio.h"
#include "inraceserver/CyclistPhysio.h"
#include "inraceserver/IRS2_Race_Abstract.h"
#include "inraceserver/IRS2_Sprint.h"
#include "inraceserver/CyclistInfosPacket.h"
#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>

namespace
{
// Stands for "no limit" wherever a duration is stored. The tactic timer starts from its negative
// instead, so it already reads as run out.
const f32x s_fNoTime = FLT_MAX;

// NaN and both infinities become 0, so one bad database cell cannot spread through the rider's
// sums. The closing clamp of m_fn_vApplyHandicap would not stop a NaN: every comparison with it is
// false, and std::clamp hands it back unchanged.
f32x fn_fFinite(f32x _fValue)
{
    return std::isfinite(_fValue) ? _fValue : 0.0f;
}

// Nothing is clamped: a _fT outside 0..1 goes on past _fA or _fB, so a caller that needs the ends
// held must bound _fT first.
f32x fn_fLerp(f32x _fT, f32x _fA, f32x _fB)
{
    return _fA + (_fB - _fA) * _fT;
}

using IRS2_RaceMath::fn_fRatio;
// The ceiling made without calls, shared with the mover.
using IRS2_CyclistCeiling::fn_bComputeMaxPowerWithoutCall;
using IRS2_CyclistCeiling::fn_fDefaillanceFactor;
using IRS2_CyclistCeiling::fn_fTerrainAbility;

// Raw columns in the raw record's order.
const i32x s_a12_iRawColumn[IRS2_CAbstractCyclist::NUM_CHARACS] = {0x113A, 0x113C, 0x113E, 0x1144, 0x114A, 0x114C,
                                                                   0x114E, 0x1151, 0x1146, 0x1142, 0x1150, 0x1140};
// Positions in m_afRawCarac. They must stay in the order of s_a12_iRawColumn, which fills that
// array by index: RAW_SPRINT is 3, so it reads what column 0x1144 gave.
enum
{
    RAW_FLAT,
    RAW_MOUNTAIN,
    RAW_DESCENT,
    RAW_SPRINT,
    RAW_ENDURANCE,
    RAW_RECOVERY,
    RAW_RECUP,
    RAW_BAROUDEUR,
    RAW_ACCELERATION,
    RAW_TIMETRIAL,
    RAW_HILL,
    RAW_COBBLE
};

// Reads the characteristics as an array that begins at m_fFlat. This holds while SCarac is an
// unbroken run of f32x fields in the order of the eCarac_ indices; a field moved or inserted
// shifts the loops over NUM_CHARACS and the maps in m_fn_vInit.
f32x &fn_rfCarac(IRS2_CAbstractCyclist::SCarac &_roCarac, i32x _iIndex)
{
    return (&_roCarac.m_fFlat)[_iIndex];
}
} // namespace

// Turns seconds into whole ten-thousandths of a second, cut toward zero: 12.5 gives 125000. The
// product is made in f64x, which keeps the digits an f32x product would round away. Converting a
// floating value that does not fit an integer is undefined in C++, so NaN gives 0 and the two ends
// saturate; the upper one is reached at about 214748 seconds.
i32x fn_iSplitTime(f32x _fSeconds)
{
    const f64x dTime = std::trunc(f64x(_fSeconds) * 10000.0);
    // Only NaN differs from itself, so this is the NaN test. It has to come first, since both
    // range tests below are false for NaN and would let it reach the conversion.
    if (!(dTime == dTime))
        return 0;
    if (dTime >= 2147483647.0)
        return 2147483647;
    if (dTime <= -2147483648.0)
        return i32x(-2147483647 - 1);
    return i32x(dTime);
}

// ---- Construction ----

IRS2_CAbstractCyclist::IRS2_CAbstractCyclist(i32x _iRaceKind)
    : IRS2_CSplineActor(eSplineActorKind_Cyclist, 0.7f, 0.7f, 1.0f, 1.5f)
{
    m_iRaceKind = _iRaceKind;
    m_iIdCyclist = -1;
    std::fill(std::begin(m_afRawCarac), std::end(m_afRawCarac), 0.0f);
    m_fMountainBeforeBlend = 0.0f;
    m_oCarac = SCarac{};
    m_iNextSprint = 0;
    m_poInRace = nullptr;
    m_poPhysio = nullptr;
    // Sets the episode count to 0 and the start bound to infinity. The fill that follows only
    // gives the unused slots a known content; the count alone decides which slots are read.
    m_fn_vClearFormEpisodes();
    for (SFormEpisode &roEpisode : m_a7_oFormEpisode)
        roEpisode = SFormEpisode{0.0f, 0.0f, eSensationType_Normal};
    m_iHandicapRow = 0;
    m_fTimeTrialDayFactor = 1.0f;
    m_poGroup = nullptr;
    m_poTeam = nullptr;
    m_iTeam = 0;
    m_iSortedRank = 0;
    m_iRankInGroup = 0;
    m_iSprintSlot = -1;
    m_iIndex = 0;
    m_fCurrentPower = 0.0f;
    m_fMaxPower = 0.0f;
    m_eSensation = eSensationType_Normal;
    m_fPowerCoeff = 1.0f;
    m_bLockWish = 0;
    m_oOrderInterface.m_fn_vBind(this);
    m_iGroupDistanceToMain = 0;
    m_iRidersAheadOfGroup = 0;
    m_bExhaustionAnnounced = 0;
    m_fExhaustionTime = 0.0f;
    m_iGroupSize = 1;
    m_iLeaderTypeBits = 0;
    std::fill(std::begin(m_a6_fRating), std::end(m_a6_fRating), 0.0f);
    std::fill(std::begin(m_a6_iRatingRank), std::end(m_a6_iRatingRank), 0);
    m_eTactic = eAI_Tactic_NotInitialized;
    m_fTacticTimeLeft = -s_fNoTime;
    m_bTacticTimed = 0;
    m_fTacticIntensity = 0.0f;
    m_poTacticTarget = nullptr;
    m_eRole = eAI_Role_RaceNotStarted;
    m_eRequestedRole = eAI_Role_RaceNotStarted;
    m_fRoleDelay = 0.0f;
    m_fRequestedEffort = 0.0f;
    m_fRequestedDuration = s_fNoTime;
    m_poRequestedTarget = nullptr;
    m_bRequestPending = 0;
    m_eAction = eAI_Action_RaceNotStarted;
    m_iActionParameter = 0;
    m_fActionMaxTime = s_fNoTime;
    m_fActionTimeLeft = s_fNoTime;
    m_fAttackCheckCountdown = 0.0f;
    m_poActionTarget = nullptr;
    std::fill(std::begin(m_a4_fActionParameter), std::end(m_a4_fActionParameter), 0.0f);
    m_bWishComputed = 0;
    std::fill(std::begin(m_a4_fWishCache), std::end(m_a4_fWishCache), 0.0f);
    m_fStartTime = 0.0f;
    m_fHeadWind = 0.0f;
    m_fWindSensitivity = 0.0f;
    m_fOne = 1.0f;
    m_fAttackPower = 0.0f;
    m_fDraftingFactor = 0.0f;
    m_fGroupRoadWidth = 0.0f;
    m_fCurveFactor = 0.0f;
    m_fAttackTimeLeft = 0.0f;
    m_fSprintTacticTimeLeft = 0.0f;
    m_iSprintLaunchStyle = 0;
    m_iProtectorCount = 0;
    m_fProtectionTimer = 0.0f;
}

IRS2_CAbstractCyclist::~IRS2_CAbstractCyclist() = default;

IRS2_CTimeTrialCyclist::IRS2_CTimeTrialCyclist() : IRS2_CAbstractCyclist(1)
{
    // A rider has a good or a bad day against the clock; one in twenty an exceptional one.
    const f32x fU1 = fn_poGetRandom()->m_fn_fRand01();
    // Both draws are made whatever the first one says, so each rider takes two numbers from the
    // shared generator. With 0.03 and 0.75 the day is exceptional and the factor is 0.94 + 0.12 *
    // 0.75 = 1.03; with 0.5 and 0.75 it is 0.98 + 0.04 * 0.75 = 1.01.
    const f32x fU2 = fn_poGetRandom()->m_fn_fRand01();
    m_fTimeTrialDayFactor = fU1 < 0.05f ? fn_fLerp(fU2, 0.94f, 1.06f) : fn_fLerp(fU2, 0.98f, 1.02f);
}

// ---- Reading a rider ----

void IRS2_CAbstractCyclist::m_fn_vInit(i32x _iIdCyclist, i32x _iIdStage, i32x _iRuleFlag, DBS_CDatabase *_poDatabase)
{
    // The id is kept even without a database; the rest of the rider then stays as the constructor
    // left it. The steps below build on one another: raw values, rendement, morale, equipment, the
    // stage's blend, and last the handicap with its clamp.
    m_iIdCyclist = _iIdCyclist;
    ZV_ASSERT(_poDatabase, "poDatabase");
    if (!_poDatabase)
        return;
    const char *szFirst = DBS_CAccessor(_poDatabase, 0x111E).szGet(EROW_Key, _iIdCyclist);
    const char *szLast = DBS_CAccessor(_poDatabase, 0x111D).szGet(EROW_Key, _iIdCyclist);
    // A null from the database is stored as an empty name, so later readers need no null test.
    m_oFirstName = szFirst ? szFirst : "";
    m_oLastName = szLast ? szLast : "";

    for (i32x i = 0; i < NUM_CHARACS; ++i)
        m_afRawCarac[i] = fn_fFinite(DBS_CAccessor(_poDatabase, s_a12_iRawColumn[i]).fGet(EROW_Key, _iIdCyclist));

    // Characteristics of the day: the game manager's rendement of the rider for this stage.
    struct SMap
    {
        i32x m_iRaw;
        i32x m_iCarac;
    };
    // The raw record and SCarac are ordered differently, so each pair names both positions. These
    // nine and the three of the next table fill the twelve characteristics; one left out of both
    // would keep its old value.
    static const SMap s_a9_oRendement[] = {
        {RAW_FLAT, eCarac_Flat},       {RAW_MOUNTAIN, eCarac_Mountain},         {RAW_DESCENT, eCarac_Descent},
        {RAW_SPRINT, eCarac_Sprint},   {RAW_ACCELERATION, eCarac_Acceleration}, {RAW_HILL, eCarac_Hill},
        {RAW_COBBLE, eCarac_Cobble},   {RAW_BAROUDEUR, eCarac_Baroudeur},       {RAW_TIMETRIAL, eCarac_TimeTrial}};
    static const SMap s_a3_oEndurance[] = {
        {RAW_RECUP, eCarac_Recup}, {RAW_ENDURANCE, eCarac_Endurance}, {RAW_RECOVERY, eCarac_Recovery}};
    for (const SMap &roMap : s_a9_oRendement)
    {
        const f32x fRaw = m_afRawCarac[roMap.m_iRaw];
        const f32x fRendement = RegFire5(GetRendement, _poDatabase, _iIdCyclist, _iIdStage, fRaw, _iRuleFlag);
        fn_rfCarac(m_oCarac, roMap.m_iCarac) = fn_fFinite(RegFire2(GetCharacWithRendement, fRaw, fRendement));
    }
    // For these three the rendement is asked without the raw value: it depends on the rider, the
    // stage and the rule flag alone. The raw value enters only when the two are combined.
    for (const SMap &roMap : s_a3_oEndurance)
    {
        const f32x fRaw = m_afRawCarac[roMap.m_iRaw];
        const f32x fRendement = RegFire4(GetRendementEndurance, _poDatabase, _iIdCyclist, _iIdStage, _iRuleFlag);
        fn_rfCarac(m_oCarac, roMap.m_iCarac) = fn_fFinite(RegFire2(GetCharacWithRendement, fRaw, fRendement));
    }

    // A human manager's riders feel their morale.
    DBS_CAccessor oGameMode(_poDatabase, 0x3601);
    // The row count is tested first, because an empty table has no row 0 to read. Both branches
    // read the team from the same column; only the first goes on to morale.
    if (oGameMode.GetNumRows() > 0 && oGameMode.iGet(EROW_Index, 0) == 1)
    {
        m_iTeam = DBS_CAccessor(_poDatabase, 0x1105).iGet(EROW_Key, _iIdCyclist);
        if (RegFire1(IsHumanTeam, m_iTeam))
        {
            const f32x fMorale = fn_fFinite(DBS_CAccessor(_poDatabase, 0x1159).fGet(EROW_Key, _iIdCyclist));
            // Morale works on the values the rendement has already changed, and before the
            // equipment is added, so the pieces' deltas are not scaled by it.
            for (i32x i = 0; i < NUM_CHARACS; ++i)
                fn_rfCarac(m_oCarac, i) = fn_fFinite(RegFire2(GetCharacWithMoral, fn_rfCarac(m_oCarac, i), fMorale));
        }
    }
    else
        m_iTeam = DBS_CAccessor(_poDatabase, 0x1105).iGet(EROW_Key, _iIdCyclist);

    // Equipment: four pieces of the set, each with flat, mountain and time-trial deltas.
    const bool bTimeTrial = m_iRaceKind != 0;
    // The race kind picks which of two sets the rider wears: any kind other than 0 takes the
    // time-trial one.
    const i32x iSetColumn = bTimeTrial ? 0x1132 : 0x1131;
    for (i32x iPiece = 0x1801; iPiece <= 0x1804; ++iPiece)
    {
        m_oCarac.m_fFlat += fn_fFinite(DBS_CAccessor(_poDatabase, iSetColumn, iPiece, 0x590A, 0x5A01).fGet(EROW_Key, _iIdCyclist));
        // The mountain delta is kept in a local because it serves twice: there is no separate hill
        // delta, and hill gets the same gain. The blend further down therefore mixes two values
        // that both include it.
        const f32x fMountain = fn_fFinite(DBS_CAccessor(_poDatabase, iSetColumn, iPiece, 0x5908, 0x5A01).fGet(EROW_Key, _iIdCyclist));
        m_oCarac.m_fMountain += fMountain;
        m_oCarac.m_fHill += fMountain;
        m_oCarac.m_fTimeTrial +=
            fn_fFinite(DBS_CAccessor(_poDatabase, iSetColumn, iPiece, 0x5909, 0x5A01).fGet(EROW_Key, _iIdCyclist));
    }
    // Against the clock the flat value is replaced by the time-trial one. This must wait until the
    // loop has added all four pieces; done earlier, the flat deltas would land on top of the
    // time-trial value.
    if (bTimeTrial)
        m_oCarac.m_fFlat = m_oCarac.m_fTimeTrial;

    // The stage's blend: its climbs are mountains (1) or hills (0).
    m_fMountainBeforeBlend = m_oCarac.m_fMountain;
    // The blend weighs hill against mountain: with 0.25, hill 70 and mountain 78, mountain becomes
    // 70 + 8 * 0.25 = 72. A value that is not finite counts as 0, which is all hill. The copy in
    // m_fMountainBeforeBlend is taken before the handicap and its clamp, so it carries neither.
    const f32x fBlend = fn_fFinite(DBS_CAccessor(_poDatabase, 0x9522).fGet(EROW_Key, _iIdStage));
    m_oCarac.m_fMountain = fn_fLerp(fBlend, m_oCarac.m_fHill, m_fMountainBeforeBlend);

    // Called even for row 0, since its last loop is what brings all the characteristics back into
    // 0..100.
    m_fn_vApplyHandicap(_poDatabase, DBS_CAccessor(_poDatabase, 0x1194).iGet(EROW_Key, _iIdCyclist));
}

// Scales eight characteristics by the handicap's row, then clamps all of them. The factors
// multiply the values in place, so a second call scales them again; m_fn_vInit has to rebuild the
// characteristics first. Row 0 or a null database skips the scaling but not the clamp. The row
// kept in m_iHandicapRow is also what m_fn_bStatusFlag reports.
void IRS2_CAbstractCyclist::m_fn_vApplyHandicap(DBS_CDatabase *_poDatabase, i32x _iRow)
{
    m_iHandicapRow = _iRow;
    if (m_iHandicapRow != 0 && _poDatabase)
    {
        DBS_CAccessor oHandicap(_poDatabase, 0xD0FF);
        if (oHandicap.GetRow(m_iHandicapRow, EROW_Key, EROW_Index) < 0)
        {
            // A handicap that names no row counts as none.
            LOG_LINE("cyclist %d: handicap %d not found", m_iIdCyclist, m_iHandicapRow);
            m_iHandicapRow = 0;
        }
        else
        {
            // The order matches the columns 0xD00B to 0xD012, one step per entry: endurance is
            // read from the first and sprint from the last. Reordering the list would give a
            // characteristic another one's factor.
            f32x *a8_pfHandicapped[] = {&m_oCarac.m_fEndurance, &m_oCarac.m_fRecovery, &m_oCarac.m_fAcceleration,
                                        &m_oCarac.m_fMountain,  &m_oCarac.m_fHill,     &m_oCarac.m_fFlat,
                                        &m_oCarac.m_fCobble,    &m_oCarac.m_fSprint};
            for (i32x i = 0; i < 8; ++i)
            {
                // The stored value maps to a factor of 2x - 1: 1.0 leaves the characteristic
                // alone, 0.9 multiplies it by 0.8 and 0.5 brings it to 0. Below 0.5 the product
                // turns negative and the clamp below makes it 0.
                const f32x fX = fn_fFinite(DBS_CAccessor(_poDatabase, 0xD00B + i).fGet(EROW_Key, m_iHandicapRow));
                *a8_pfHandicapped[i] *= 2.0f * fX - 1.0f;
            }
            ZV_ASSERT(0.0f < m_oCarac.m_fEndurance && m_oCarac.m_fEndurance < 100.0f, "bad carac");
        }
    }
    // Needed without a handicap too: rendement, morale and equipment can each carry a value
    // outside the range.
    for (i32x i = 0; i < NUM_CHARACS; ++i)
        fn_rfCarac(m_oCarac, i) = std::clamp(fn_rfCarac(m_oCarac, i), 0.0f, 100.0f);
}

// Ties the rider to a race and its route; null unties both. m_fn_vResetForRace clears m_poInRace,
// so this has to be called after the reset, not before. Planning form episodes also needs the race
// set first, as it asks for the route's length.
void IRS2_CAbstractCyclist::m_fn_vSetRace(IRS2_CCyclistRace *_poRace)
{
    m_poInRace = _poRace;
    m_poRouteRace = _poRace;
    m_poRoute = _poRace ? _poRace->m_fn_poGetFixedRoute() : nullptr;
    // A new race's route may sit where an old one was freed.
    m_bTerrainKept = false;
    m_poWidthRoute = nullptr;
}

// Only the pointer is kept here. With _bInit the physiology starts from the characteristics of the
// day, so m_fn_vInit must have run; without it the physiology is attached with the state it
// already has. The reset drops the pointer, so this too comes after it.
void IRS2_CAbstractCyclist::m_fn_vSetPhysio(CyclistPhysio *_poPhysio, i32x _bInit)
{
    m_poPhysio = _poPhysio;
    if (_bInit && _poPhysio)
        _poPhysio->m_fn_iInitPhysio(m_oCarac.m_fEndurance, m_oCarac.m_fRecovery, m_oCarac.m_fSprint,
                                    m_oCarac.m_fAcceleration, 70.0f, 1.0f);
}

// Puts back what a race changes: tactic, roles, action, neighbours, links to other riders and form
// episodes. The characteristics and the handicap stay, so a rider can be reset without reading the
// database again. Race and physiology are dropped and must be set anew. The launch style is drawn
// again, which takes one random number per rider.
void IRS2_CAbstractCyclist::m_fn_vResetForRace()
{
    m_eTactic = eAI_Tactic_NotInitialized;
    m_fTacticTimeLeft = -s_fNoTime;
    m_bTacticTimed = 0;
    m_eAction = eAI_Action_WaitingForStartRace;
    m_eRole = eAI_Role_WaitingForStartRace;
    m_eRequestedRole = eAI_Role_WaitingForStartRace;
    m_fRoleDelay = 0.0f;
    m_fRequestedEffort = 0.0f;
    m_poRequestedTarget = nullptr;
    m_fRequestedDuration = s_fNoTime;
    m_iActionParameter = 0;
    m_fActionMaxTime = s_fNoTime;
    m_fActionTimeLeft = s_fNoTime;
    m_fAttackCheckCountdown = 0.0f;
    m_poActionTarget = nullptr;
    m_fCurrentPower = 0.0f;
    m_fSmoothedRepulsionX = 0.0f;
    m_fSmoothedRepulsionY = 0.0f;
    m_fShelter = 0.0f;
    // A rider with no neighbour is given one 200 away and no pointer. The two arrays must agree:
    // 40000 is 200 squared, so tests on either give the same answer.
    for (i32x i = 0; i < 4; ++i)
    {
        m_apoNeighbour[i] = nullptr;
        m_afNeighbourDistance[i] = 200.0f;
        m_afNeighbourSquaredDistance[i] = 40000.0f;
    }
    m_fPowerCoeff = 1.0f;
    m_eSensation = eSensationType_Normal;
    m_bLockWish = 0;
    m_fn_vClearFormEpisodes();
    m_poGroup = nullptr;
    m_oStrategic = IRS2_SStrategicMembership{};
    m_oText.clear();
    // Bit 10 alone, so m_fn_eGetLeaderType answers 10 until other bits are given.
    m_iLeaderTypeBits = 1024;
    m_poInRace = nullptr;
    m_poPhysio = nullptr;
    m_fn_vSetCyclistProperty(ePropertyType_Pilote, nullptr);
    m_fn_vSetCyclistProperty(ePropertyType_WantedPilote, nullptr);
    m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, nullptr);
    m_fn_vSetCyclistProperty(ePropertyType_ProtectedCyclist, nullptr);
    m_fn_vSetIntProperty(ePropertyType_MountainClassif, 2147483647);
    m_fn_vSetIntProperty(ePropertyType_RatonCounterAttack, 0);
    m_fn_vDrawLaunchStyle();
    m_fProtectionTimer = 0.0f;
}

// Loads the rider's standing in three classifications, type t into slot t - 1. The records are
// cleared first, so a null database or a missing row leaves default ones rather than those of an
// earlier stage. The clearing also drops what m_fn_vCheckSprint has added to m_fGained.
void IRS2_CAbstractCyclist::m_fn_vReadRaceClassifications(DBS_CDatabase *_poDatabase, i32x _iIdStage)
{
    for (IRS2_SRaceClassification &roRecord : m_a3_oClassification)
        roRecord = IRS2_SRaceClassification{};
    if (!_poDatabase)
        return;
    const i32x iRace = DBS_CAccessor(_poDatabase, 0x9501).iGet(EROW_Key, _iIdStage);
    DBS_CAccessor oRace(_poDatabase, 0xC401), oCyclist(_poDatabase, 0xC402), oType(_poDatabase, 0xC404);
    DBS_CAccessor oValue(_poDatabase, 0xC405), oSecond(_poDatabase, 0xC406);
    const i32x iRows = oRace.GetNumRows();
    for (i32x iType : {1, 3, 2})
    {
        i32x iFound = -1;
        // The scan stops at the first row where race, rider and type all match, so a duplicate
        // further down is ignored.
        for (i32x iRow = 0; iRow < iRows && iFound < 0; ++iRow)
            if (oRace.iGet(EROW_Index, iRow) == iRace && oCyclist.iGet(EROW_Index, iRow) == m_iIdCyclist &&
                oType.iGet(EROW_Index, iRow) == iType)
                iFound = iRow;
        IRS2_SRaceClassification &roRecord = m_a3_oClassification[iType - 1];
        if (iFound < 0)
        {
            // Only a missing type 1 row is reported; for the other two types an absent row simply
            // leaves the default record.
            if (iType == 1)
                ZV_ASSERT(iFound > 0, fn_szFormat("cannot find time race classfication for cyclist ID %d", m_iIdCyclist));
            continue;
        }
        const i32x iValue = oValue.iGet(EROW_Index, iFound);
        // Times are kept in milliseconds, the race counts seconds.
        roRecord.m_fStanding = iType == 1 ? f32x(iValue) * 0.001f : f32x(iValue);
        roRecord.m_iSecond = oSecond.iGet(EROW_Index, iFound);
    }
}

// The type is forced into 1..3, so 0 answers as 1 and 7 as 3. A reference is returned, and this
// keeps it inside the array whatever the caller asks.
const IRS2_SRaceClassification &IRS2_CAbstractCyclist::m_fn_roGetClassification(i32x _iType) const
{
    return m_a3_oClassification[std::clamp(_iType, 1, 3) - 1];
}

// ---- Queries ----

i32x IRS2_CAbstractCyclist::m_fn_eGetLeaderType() const
{
    // The lowest bit set wins: with bits 10 and 12 both set the answer is 10. No bit set gives 0,
    // the same answer as bit 0 set, so a caller cannot tell the two apart.
    for (i32x i = 0; i <= 16; ++i)
        if (m_iLeaderTypeBits & (1 << i))
            return i;
    return 0;
}

// The race holds a mask of the types that count as leaders, and one bit shared with the rider's
// own is enough. Without a race nobody is a leader. m_fn_bIsMarlou does the same with the race's
// other mask.
bool IRS2_CAbstractCyclist::m_fn_bIsLeader() const
{
    return m_poInRace && (m_poInRace->m_fn_iGetBitField(ePropertyType_LeadersBitField) & m_iLeaderTypeBits) != 0;
}

bool IRS2_CAbstractCyclist::m_fn_bIsMarlou() const
{
    return m_poInRace && (m_poInRace->m_fn_iGetBitField(ePropertyType_MarlousBitField) & m_iLeaderTypeBits) != 0;
}

// The same lock that m_fn_vSetRole applies: once FRWFB or FLWFB is requested, only TBB may replace
// it. The two tests must stay alike, or a caller told yes here would have its request dropped
// there.
bool IRS2_CAbstractCyclist::m_fn_bCanRequestRole(eAI_Role _eRole) const
{
    if (_eRole == eAI_Role_TBB)
        return true;
    return m_eRequestedRole != eAI_Role_FRWFB && m_eRequestedRole != eAI_Role_FLWFB;
}

namespace
{
// The race's sprints, from the race's fixed answer when it keeps one.
IRS2_CSprintManager *fn_poRaceSprints(const IRS2_CCyclistRace *_poRace)
{
    if (!_poRace)
        return nullptr;
    return _poRace->m_poFixedSprints ? _poRace->m_poFixedSprints : _poRace->m_fn_poGetSprints();
}


// The next sprint of a rider in a race, inline where the ceiling asks it every step.
[[gnu::always_inline]] inline IRS2_CSprint *fn_poNextSprint(const IRS2_CCyclistRace *_poRace, i32x _iNextSprint)
{
    // An index past the end is an ordinary case: m_fn_vCheckSprint moves it there when the last
    // line is crossed, and from then on the rider has no next sprint.
    IRS2_CSprintManager *poSprints = fn_poRaceSprints(_poRace);
    if (!poSprints || _iNextSprint < 0 || _iNextSprint >= poSprints->m_fn_iGetNumSprints())
        return nullptr;
    return poSprints->m_fn_poGetSprint(_iNextSprint);
}
} // namespace

IRS2_CSprint *IRS2_CAbstractCyclist::m_fn_poGetNextSprint() const
{
    return fn_poNextSprint(m_poInRace, m_iNextSprint);
}

f32x IRS2_CAbstractCyclist::m_fn_fGetDistanceToNextSprint() const
{
    // No next sprint gives 0, which also is the answer on the line itself; callers that care must
    // ask m_fn_poGetNextSprint. Beyond a line not yet counted the distance is negative.
    const IRS2_CSprint *poSprint = m_fn_poGetNextSprint();
    return poSprint ? poSprint->m_fn_fGetPosition() - m_fSplinePosition : 0.0f;
}

f32x IRS2_CAbstractCyclist::m_fn_fGetSplineActorRacePercentageDone() const
{
    if (!m_poInRace)
        return 0.0f;
    // The share of the route covered, measured from its start: with a route from 1000 to 11000,
    // position 3500 gives 25. It is not clamped, so before the start it is negative and after the
    // end above 100. A route without length gives 0 instead of a division by zero.
    const f32x fStart = m_poInRace->m_fn_fGetRouteStart();
    const f32x fLength = m_poInRace->m_fn_fGetRouteEnd() - fStart;
    return fLength > 0.0f ? (m_fSplinePosition - fStart) * 100.0f / fLength : 0.0f;
}

bool IRS2_CAbstractCyclist::m_fn_bIsNextSprintFinish() const
{
    // True only while the last sprint is still ahead. Once it is crossed the index equals the
    // count and the answer is false again, unlike m_fn_bIsClimbFinish, which stays true.
    IRS2_CSprintManager *poSprints = fn_poRaceSprints(m_poInRace);
    return poSprints && poSprints->m_fn_iGetNumSprints() == m_iNextSprint + 1;
}

bool IRS2_CAbstractCyclist::m_fn_bIsNearNextSprint(f32x _fLengths) const
{
    IRS2_CSprintManager *poSprints = fn_poRaceSprints(m_poInRace);
    if (!poSprints || m_iNextSprint >= poSprints->m_fn_iGetNumSprints())
        return false;
    const IRS2_CSprint *poSprint = m_fn_poGetNextSprint();
    // A negative index counts as 5000 m away from a sprint of length 0.
    if (!poSprint)
        return false;
    // The reach is counted in the sprint's own launch distances: 1.5 with a launch distance of
    // 2000 means within 3000. A line already behind gives a negative distance and still counts as
    // near.
    return poSprint->m_fn_fGetPosition() - m_fSplinePosition <= _fLengths * poSprint->m_fn_fGetLaunchDistance();
}

bool IRS2_CAbstractCyclist::m_fn_bIsClimbFinish() const
{
    IRS2_CSprintManager *poSprints = m_poInRace ? m_poInRace->m_fn_poGetSprints() : nullptr;
    return poSprints && m_iNextSprint >= poSprints->m_fn_iGetNumSprints() - 1 && m_poInRace->m_fn_bIsClimbFinish();
}

// Choosing the sprint tactic restarts its five-second timer each time, even if the rider already
// had it. Other tactics leave that timer as it is.
void IRS2_CAbstractCyclist::m_fn_vSetTactic(eAI_Tactic _eTactic)
{
    m_eTactic = _eTactic;
    if (_eTactic == eAI_Tactic_Sprint)
        m_fSprintTacticTimeLeft = 5.0f;
}

// Gives a tactic for a limited time. The general setter does not touch m_fTacticTimeLeft or the
// flag, so both are set here; m_fn_vTickTactic later takes the flag away.
void IRS2_CAbstractCyclist::m_fn_vSetLeaderTypeWithTactic(i32x _iLeaderBits, eAI_Tactic _eTactic, f32x _fDuration)
{
    m_iLeaderTypeBits = _iLeaderBits;
    m_fn_vSetTactic(_eTactic);
    m_fTacticTimeLeft = _fDuration;
    m_bTacticTimed = 1;
}

// When the time is up only the flag falls; the tactic itself stays until something sets another.
void IRS2_CAbstractCyclist::m_fn_vTickTactic(f32x _fSeconds)
{
    m_fTacticTimeLeft -= _fSeconds;
    if (m_fTacticTimeLeft <= 0.0f)
        m_bTacticTimed = 0;
}

// Stores the request as given. Unlike m_fn_vSetRole it neither honours the FRWFB and FLWFB lock,
// nor adjusts the effort, nor raises m_bRequestPending and m_bOrderGiven. A caller that must
// respect the lock asks m_fn_bCanRequestRole first.
void IRS2_CAbstractCyclist::m_fn_vRequestRole(eAI_Role _eRole, f32x _fEffort, f32x _fDuration,
                                              IRS2_CAbstractCyclist *_poTarget)
{
    if (_eRole != m_eRequestedRole)
        m_eRequestedRole = _eRole;
    m_fRequestedEffort = _fEffort;
    m_fRequestedDuration = _fDuration;
    m_poRequestedTarget = _poTarget;
}

f32x IRS2_CAbstractCyclist::m_fn_fGetPowerFromSlider(f32x _fSlider)
{
    // The physiology's two effort levels; the normal physiology's when there is none yet.
    f32x fL1 = 50.0f, fL2 = 80.0f;
    if (m_poPhysio)
    {
        fL1 = m_poPhysio->m_fn_fGetValue(IRS2_PHYSIO_VALUE_SliderLow);
        fL2 = m_poPhysio->m_fn_fGetValue(IRS2_PHYSIO_VALUE_SliderHigh);
    }
    // The slider is cut into four straight pieces that meet at 30, 50 and 70, so the power has no
    // jump there. With the default levels 50 and 80, a slider at 60 gives 65, at 85 gives 90, and
    // at 30 gives 0; below 30 the power goes down to the stop power. A NaN slider counts as 0 and
    // so asks the rider to stop.
    const f32x fU = fn_fFinite(_fSlider);
    f32x fPower;
    if (fU > 70.0f)
        fPower = fn_fLerp(fn_fRatio(fU, 70.0f, 100.0f), fL2, 100.0f);
    else if (fU > 50.0f)
        fPower = fn_fLerp(fn_fRatio(fU, 50.0f, 70.0f), fL1, fL2);
    else if (fU > 30.0f)
        fPower = fn_fLerp(fn_fRatio(fU, 30.0f, 50.0f), 0.0f, fL1);
    else
        fPower = fn_fLerp(fn_fRatio(fU, 0.0f, 30.0f), IRS2_CAbstractCyclist_STOP_POWER, 0.0f);
    return m_fn_fAdjustEffort(fPower);
}

// Fits an effort to what the rider is doing now, which is m_eAction and not the role being
// requested. Sprints and attacks replace the effort by a value of their own, the rest is capped at
// 100 while negative stopping powers pass through. Races other than kind 0 get the effort back
// untouched.
f32x IRS2_CAbstractCyclist::m_fn_fAdjustEffort(f32x _fEffort)
{
    if (m_iRaceKind != 0)
        return _fEffort;
    // Within the last kilometre an attack is only worth its full power on a climb.
    f32x fB = 1.0f;
    // Outside an attack fB stays 1. In one, it goes from 1 at 1000 before the end to the slope's
    // share at 500. With 750 left and a slope of 0.025 both ratios are 0.5, so fB is 0.5 + 0.5 *
    // 0.5 = 0.75; an attack power of 120 then gives 100 + 20 * 0.75 = 115.
    if (m_poInRace && m_fn_bIsAttacking())
        fB = fn_fLerp(fn_fRatio(m_poInRace->m_fn_fGetRouteEnd() - m_fSplinePosition, 500.0f, 1000.0f),
                      fn_fRatio(m_fn_fGetSlopeAt(m_fSplinePosition), 0.0f, 0.05f), 1.0f);
    switch (m_eAction)
    {
    case eAI_Action_SprintAndFollow:
    case eAI_Action_Sprint: {
        // The sprint reserve lifts the effort above 115: a reserve of 50 gives 125, and a rider
        // without physiology gets the bare 115.
        const f32x fReserve = m_poPhysio ? m_poPhysio->m_fn_fGetSprint() : 0.0f;
        return 115.0f + 0.2f * fReserve;
    }
    case eAI_Action_Attack: return fn_fLerp(fB, 100.0f, m_fAttackPower);
    case eAI_Action_AttackCounter: return fn_fLerp(fB, 100.0f, 1.1f * m_fAttackPower);
    default: return std::min(_fEffort, 100.0f);
    }
}

// The checked way to request a role. It only stores the request and raises the flags; the role
// itself changes when m_fn_vChangeRole runs the request through the transition table.
void IRS2_CAbstractCyclist::m_fn_vSetRole(eAI_Role _eRole, IRS2_CAbstractCyclist *_poTarget, f32x _fPower,
                                          f32x _fDuration, f32x _fFactor, f32x)
{
    if ((_eRole == eAI_Role_FollowPilote || _eRole == eAI_Role_SprintAndFollow) && !_poTarget)
        ZV_ASSERT(false, "target is null");
    // A locked rider drops the request without a word and keeps the older one whole, including its
    // target and duration.
    if (_eRole != eAI_Role_TBB && (m_eRequestedRole == eAI_Role_FRWFB || m_eRequestedRole == eAI_Role_FLWFB))
        return;
    ZV_ASSERT(_fPower >= IRS2_CAbstractCyclist_STOP_POWER, "invalid effort...");
    ZV_ASSERT(_fDuration >= 0.0f, "invalid duration...");
    m_eRequestedRole = _eRole;
    // The factor is applied before the adjustment. While the rider sprints or attacks, the
    // adjustment ignores its input, so neither power nor factor then changes the result.
    m_fRequestedEffort = m_fn_fAdjustEffort(_fPower * _fFactor);
    m_fRequestedDuration = _fDuration;
    m_poRequestedTarget = _poTarget;
    m_bRequestPending = 1;
    m_bOrderGiven = 1;
}

void IRS2_CAbstractCyclist::m_fn_vSetRoleWithSlider(eAI_Role _eRole, IRS2_CAbstractCyclist *_poTarget, f32x _fSlider,
                                                    f32x _fDuration, f32x _fFactor, f32x _fDt)
{
    // An out-of-range slider is only warned about, not corrected, and goes on to the conversion as
    // it is.
    ZV_WARNING(0.0f <= _fSlider && _fSlider <= 100.0f, "slider out of range");
    m_fn_vSetRole(_eRole, _poTarget, m_fn_fGetPowerFromSlider(_fSlider), _fDuration, _fFactor, _fDt);
}

// ---- Packets ----

void IRS2_CAbstractCyclist::m_fn_vNotOnServer()
{
    ZV_ASSERT(false, "not useful on server");
}

// This setter and the three after it belong to the interface shared with riders that are told
// where they are. The server's rider is moved by the server itself, so a call asserts and changes
// nothing.
void IRS2_CAbstractCyclist::m_fn_vSetPosition(f32x)
{
    m_fn_vNotOnServer();
}
void IRS2_CAbstractCyclist::m_fn_vSetSpeed(f32x)
{
    m_fn_vNotOnServer();
}
void IRS2_CAbstractCyclist::m_fn_vSetAcceleration(f32x)
{
    m_fn_vNotOnServer();
}
void IRS2_CAbstractCyclist::m_fn_vSetLine(f32x)
{
    m_fn_vNotOnServer();
}

// Translates the server's action to the packet's own numbering, so either enumeration can change
// without the other. An action without a case, such as the relay ones, is sent as DontCare: a new
// action that clients must see needs a line here.
i32x IRS2_CAbstractCyclist::m_fn_iGetAIAction()
{
    switch (m_eAction)
    {
    case eAI_Action_WaitingForStartRace: return eAIAction_WaitingForStartRace;
    case eAI_Action_WFB: return eAIAction_WFB;
    case eAI_Action_FallRBad: return eAIAction_FallRBad;
    case eAI_Action_FallLBad: return eAIAction_FallLBad;
    case eAI_Action_FRWFB: return eAIAction_FRWFB;
    case eAI_Action_FLWFB: return eAIAction_FLWFB;
    case eAI_Action_FlatTire: return eAIAction_FlatTire;
    case eAI_Action_FallRGood: return eAIAction_FallRGood;
    case eAI_Action_FallLGood: return eAIAction_FallLGood;
    case eAI_Action_FallLGoodUp: return eAIAction_FallLGoodUp;
    case eAI_Action_FallRGoodUp: return eAIAction_FallRGoodUp;
    case eAI_Action_Attack: return eAIAction_Attack;
    case eAI_Action_AttackCounter: return eAIAction_AttackCounter;
    case eAI_Action_Sprint: return eAIAction_Sprint;
    case eAI_Action_SprintAndFollow: return eAIAction_SprintAndFollow;
    case eAI_Action_Stopping: return eAIAction_Stopping;
    case eAI_Action_EndingRace: return eAIAction_EndingRace;
    case eAI_Action_EndOfRace: return eAIAction_EndOfRace;
    case eAI_Action_TBB: return eAIAction_TBB;
    case eAI_Action_RaceNotStarted: return eAIAction_RaceNotStarted;
    default: return eAIAction_DontCare;
    }
}

// Asked of every rider at every infos packet: inline, the player's order out of line.
template <typename tdPhysio>
inline i32x IRS2_CAbstractCyclist::m_fn_iNetActionOf(tdPhysio *_poPhysio, bool _bHuman)
{
    // The order of the tests is the priority. Eating hides exhaustion, and both hide the order the
    // player gave. These two are also told for the computer's riders, while orders are told only
    // for a human's. A rider without physiology skips straight to the orders.
    if (!m_fn_bIsRacing())
        return eNetAction_DontCare;
    if (_poPhysio && _poPhysio->m_fn_bCheck(IRS2_PHYSIO_CHECK_Eating))
        return eNetAction_OrderEat;
    if (_poPhysio && _poPhysio->m_fn_bCheck(IRS2_PHYSIO_CHECK_Exhausted))
        return eNetAction_CantFollow;
    if (!_bHuman)
        return eNetAction_DontCare;
    return m_fn_iNetOrderAction();
}

i32x IRS2_CAbstractCyclist::m_fn_iNetOrderAction()
{
    i32x iResult;
    switch (m_oOrderInterface.m_fn_eGetCurrentOrder())
    {
    case IRS_eIndivOrderTypeAttack: iResult = 3; break;
    case IRS_eIndivOrderTypeAttackCounter: iResult = 4; break;
    case IRS_eIndivOrderTypeSprint: iResult = 1; break;
    case IRS_eIndivOrderTypeSprintAndFollow: iResult = 2; break;
    case IRS_eIndivOrderTypeRelay: iResult = 6; break;
    case IRS_eIndivOrderTypeInfiniteRelay: iResult = 7; break;
    case IRS_eIndivOrderTypeSupply: iResult = 5; break;
    case IRS_eIndivOrderTypeAttackPosition: iResult = 9; break;
    case IRS_eIndivOrderTypeFreeEffort: iResult = 8; break;
    case IRS_eIndivOrderTypeFollowPilote: iResult = 11; break;
    case IRS_eIndivOrderTypeProtectCyclist: iResult = 10; break;
    default: iResult = 0; break;
    }
    // A counter-attack shows as one only once the rider rides it.
    if (iResult == 4 && m_eAction != eAI_Action_AttackCounter)
        iResult = 3;
    return iResult;
}

i32x IRS2_CAbstractCyclist::m_fn_iNetAction(bool _bHuman)
{
    return m_fn_iNetActionOf(m_poPhysio, _bHuman);
}

// A human manager sees each sensation of his riders; of a computer's rider only the defaillance is
// told. A rider who is not racing shows none.
i32x IRS2_CAbstractCyclist::m_fn_iSensation(bool _bHuman)
{
    if (m_poInRace && m_poInRace->m_fn_bGetFlagA())
        return 0;
    if (!_bHuman && m_eSensation != eSensationType_Defaillance)
        return 0;
    if (!m_fn_bIsRacing())
        return 0;
    return m_eSensation;
}

f32x IRS2_CAbstractCyclist::m_fn_fGetHeartRate()
{
    return m_poPhysio ? m_poPhysio->m_fn_fGetValue(IRS2_PHYSIO_VALUE_HeartRate) : 0.0f;
}

// Scales a percentage to the gauge's range: 100 gives 7. m_fn_vPutRoadInfos and m_fn_vGetInfos
// repeat this factor for the normal physiology, so it has to change in all three places. Any slot
// past the third falls to the sprint gauge.
f32x IRS2_CAbstractCyclist::m_fn_fGauge(i32x _iSlot)
{
    if (!m_fn_bIsRacing() || !m_poPhysio)
        return 0.0f;
    f32x fPercent = 0.0f;
    switch (_iSlot - IRS2_PHYSIO_GAUGE_FIRST_SLOT)
    {
    case 0: fPercent = m_poPhysio->m_fn_fGetEnergy(); break;
    case 1: fPercent = m_poPhysio->m_fn_fGetBoost(); break;
    case 2: fPercent = m_poPhysio->m_fn_fGetDefaillance(); break;
    default: fPercent = m_poPhysio->m_fn_fGetSprint(); break;
    }
    return 0.07f * fPercent;
}

i32x IRS2_CAbstractCyclist::m_fn_iPhysioLevel(bool _bHuman)
{
    if (!_bHuman || !m_fn_bIsRacing() || !m_poPhysio)
        return 0;
    return m_poPhysio->m_fn_iGetValue(IRS2_PHYSIO_VALUE_SuppliesLeft);
}

i32x IRS2_CAbstractCyclist::m_fn_bStatusFlag(bool _bHuman)
{
    return _bHuman && m_fn_bIsRacing() && m_iHandicapRow != 0;
}

// Unlike its neighbours this does not ask whether the rider is racing: a human's rider counts as
// active unless he is dropping back or following in the relay.
i32x IRS2_CAbstractCyclist::m_fn_bRelayActive(bool _bHuman)
{
    return _bHuman && m_eAction != eAI_Action_RelayDescend && m_eAction != eAI_Action_RelayFollow;
}

// Any property value but 1 counts as skipping, one that was never set to 1 included.
i32x IRS2_CAbstractCyclist::m_fn_bSkipsRelays(bool _bHuman)
{
    return _bHuman && m_fn_bIsRacing() && m_fn_iGetIntProperty(ePropertyType_TeamTTRelayer) != 1;
}

// Only a gear handler knows about gears, so it is asked what it is before its values are read, and
// other handlers give 0. The handler is used without a null test: the order interface must have
// one by now. The sprocket and cadence below follow the same rule.
i32x IRS2_CAbstractCyclist::m_fn_iGetChainring()
{
    const IRS2_COrderHandler *poHandler = m_oOrderInterface.m_fn_poGetHandler();
    return poHandler->m_fn_bIsGearHandler() && m_fn_bIsRacing() ? poHandler->m_fn_iGetChainring() : 0;
}

i32x IRS2_CAbstractCyclist::m_fn_iGetSprocket()
{
    const IRS2_COrderHandler *poHandler = m_oOrderInterface.m_fn_poGetHandler();
    return poHandler->m_fn_bIsGearHandler() && m_fn_bIsRacing() ? poHandler->m_fn_iGetSprocket() : 0;
}

i32x IRS2_CAbstractCyclist::m_fn_iGetCadence()
{
    const IRS2_COrderHandler *poHandler = m_oOrderInterface.m_fn_poGetHandler();
    return poHandler->m_fn_bIsGearHandler() && m_fn_bIsRacing() ? poHandler->m_fn_iGetCadence() : 0;
}

namespace
{
// The infos the road race's packet asks of every rider every send.
constexpr ui32x s_uiRoadPacketInfos = (1u << eCyclistInfo_AIAction) | (1u << eCyclistInfo_NetAction) | (1u << eCyclistInfo_Sensation) |
                                      (1u << eCyclistInfo_HeartRate) | (1u << eCyclistInfo_PhysioGauge1) |
                                      (1u << eCyclistInfo_PhysioGauge2) | (1u << eCyclistInfo_PhysioGauge3) |
                                      (1u << eCyclistInfo_PhysioGauge4) | (1u << eCyclistInfo_PhysioLevel) |
                                      (1u << eCyclistInfo_StatusFlag);
// The last info's number serves as the number of rows. That is right while the infos run without a
// gap from eCyclistInfo_AIAction to eCyclistInfo_StatusFlag and start at 1; changing the numbering
// breaks the test in m_fn_vGetInfosAcross.
constexpr i32x s_iRoadPacketInfos = eCyclistInfo_StatusFlag;
} // namespace

// Computes the ten road infos once for both packet layouts; _fnPut decides where each value lands.
// _poNormal must not be null. The values have to match those of the general path in
// m_fn_vGetInfos, or a rider would show differently depending on which infos were asked.
template <class tdPhysio, class tdPut>
inline void IRS2_CAbstractCyclist::m_fn_vPutRoadInfos(tdPhysio *_poNormal, bool _bHuman, tdPut _fnPut)
{
    // Without a test per info, each as m_fn_vGetInfos's tests would write it.
    _fnPut(eCyclistInfo_AIAction, f32x(m_fn_iGetAIAction()));
    _fnPut(eCyclistInfo_NetAction, f32x(m_fn_iNetActionOf(_poNormal, _bHuman)));
    _fnPut(eCyclistInfo_Sensation, f32x(m_fn_iSensation(_bHuman)));
    _fnPut(eCyclistInfo_HeartRate, _poNormal->m_fn_fGetValue(IRS2_PHYSIO_VALUE_HeartRate));
    const bool bGauges = m_fn_bIsRacing();
    _fnPut(eCyclistInfo_PhysioGauge1, bGauges ? 0.07f * _poNormal->m_fn_fGetEnergy() : 0.0f);
    _fnPut(eCyclistInfo_PhysioGauge2, bGauges ? 0.07f * _poNormal->m_fn_fGetBoost() : 0.0f);
    _fnPut(eCyclistInfo_PhysioGauge3, bGauges ? 0.07f * _poNormal->m_fn_fGetDefaillance() : 0.0f);
    _fnPut(eCyclistInfo_PhysioGauge4, bGauges ? 0.07f * _poNormal->m_fn_fGetSprint() : 0.0f);
    _fnPut(eCyclistInfo_PhysioLevel, f32x(m_fn_iPhysioLevel(_bHuman)));
    _fnPut(eCyclistInfo_StatusFlag, f32x(m_fn_bStatusFlag(_bHuman)));
}

// Writes one rider's infos down a column of a table, one row per info. The first info goes to row
// 0, and the one two numbers later to element 2 * MAX_MANAGED_CYCLISTS from _pfColumn. Any other
// mask, count, stride or physiology goes to the base class's general version.
void IRS2_CAbstractCyclist::m_fn_vGetInfosAcross(ui32x _uiInfos, f32x *_pfColumn, i32x _iStride, i32x _iCount)
{
    CyclistNormalPhysio *poNormal = CyclistNormalPhysio::s_fn_poOf(m_poPhysio);
    // The packet's rows only: a fixed stride makes each value one store.
    if (!poNormal || _uiInfos != s_uiRoadPacketInfos || _iCount != s_iRoadPacketInfos || _iStride != MAX_MANAGED_CYCLISTS)
    {
        CCyclistInfosInterface::m_fn_vGetInfosAcross(_uiInfos, _pfColumn, _iStride, _iCount);
        return;
    }
    m_fn_vPutRoadInfos(poNormal, m_fn_bIsHuman(), [_pfColumn](i32x _iInfo, f32x _fValue) {
        _pfColumn[(_iInfo - eCyclistInfo_AIAction) * MAX_MANAGED_CYCLISTS] = _fValue;
    });
}

// Here a value is stored at the info's own number, not counted from the first info as in
// m_fn_vGetInfosAcross, so _pfValues must reach up to the highest number asked. On both paths
// entries not asked for are left as they were.
void IRS2_CAbstractCyclist::m_fn_vGetInfos(ui32x _uiInfos, f32x *_pfValues)
{
    const bool bHuman = m_fn_bIsHuman();
    CyclistNormalPhysio *poNormal = CyclistNormalPhysio::s_fn_poOf(m_poPhysio);
    if (poNormal && _uiInfos == s_uiRoadPacketInfos)
    {
        m_fn_vPutRoadInfos(poNormal, bHuman, [_pfValues](i32x _iInfo, f32x _fValue) { _pfValues[_iInfo] = _fValue; });
        return;
    }
    // One test per info, in the order of their numbers: cheaper than a loop over the bits.
    const auto fn_bAsked = [_uiInfos](eCyclistInfo _eInfo) { return ((_uiInfos >> _eInfo) & 1u) != 0; };
    if (fn_bAsked(eCyclistInfo_AIAction))
        _pfValues[eCyclistInfo_AIAction] = f32x(m_fn_iGetAIAction());
    if (fn_bAsked(eCyclistInfo_NetAction))
        _pfValues[eCyclistInfo_NetAction] = f32x(poNormal ? m_fn_iNetActionOf(poNormal, bHuman) : m_fn_iNetAction(bHuman));
    if (fn_bAsked(eCyclistInfo_Sensation))
        _pfValues[eCyclistInfo_Sensation] = f32x(m_fn_iSensation(bHuman));
    // The road race's physiology (a final class) answers the heart rate and the gauges through
    // direct calls, the gauges' common test made once: the packet asks every rider every send.
    if (poNormal)
    {
        if (fn_bAsked(eCyclistInfo_HeartRate))
            _pfValues[eCyclistInfo_HeartRate] = poNormal->m_fn_fGetValue(IRS2_PHYSIO_VALUE_HeartRate);
        const bool bGauges = m_fn_bIsRacing();
        if (fn_bAsked(eCyclistInfo_PhysioGauge1))
            _pfValues[eCyclistInfo_PhysioGauge1] = bGauges ? 0.07f * poNormal->m_fn_fGetEnergy() : 0.0f;
        if (fn_bAsked(eCyclistInfo_PhysioGauge2))
            _pfValues[eCyclistInfo_PhysioGauge2] = bGauges ? 0.07f * poNormal->m_fn_fGetBoost() : 0.0f;
        if (fn_bAsked(eCyclistInfo_PhysioGauge3))
            _pfValues[eCyclistInfo_PhysioGauge3] = bGauges ? 0.07f * poNormal->m_fn_fGetDefaillance() : 0.0f;
        if (fn_bAsked(eCyclistInfo_PhysioGauge4))
            _pfValues[eCyclistInfo_PhysioGauge4] = bGauges ? 0.07f * poNormal->m_fn_fGetSprint() : 0.0f;
    }
    else
    {
        if (fn_bAsked(eCyclistInfo_HeartRate))
            _pfValues[eCyclistInfo_HeartRate] = m_fn_fGetHeartRate();
        if (fn_bAsked(eCyclistInfo_PhysioGauge1))
            _pfValues[eCyclistInfo_PhysioGauge1] = m_fn_fGauge(IRS2_PHYSIO_GAUGE_FIRST_SLOT);
        if (fn_bAsked(eCyclistInfo_PhysioGauge2))
            _pfValues[eCyclistInfo_PhysioGauge2] = m_fn_fGauge(IRS2_PHYSIO_GAUGE_FIRST_SLOT + 1);
        if (fn_bAsked(eCyclistInfo_PhysioGauge3))
            _pfValues[eCyclistInfo_PhysioGauge3] = m_fn_fGauge(IRS2_PHYSIO_GAUGE_FIRST_SLOT + 2);
        if (fn_bAsked(eCyclistInfo_PhysioGauge4))
            _pfValues[eCyclistInfo_PhysioGauge4] = m_fn_fGauge(IRS2_PHYSIO_GAUGE_FIRST_SLOT + 3);
    }
    if (fn_bAsked(eCyclistInfo_PhysioLevel))
        _pfValues[eCyclistInfo_PhysioLevel] = f32x(m_fn_iPhysioLevel(bHuman));
    if (fn_bAsked(eCyclistInfo_StatusFlag))
        _pfValues[eCyclistInfo_StatusFlag] = f32x(m_fn_bStatusFlag(bHuman));
    if (fn_bAsked(eCyclistInfo_RelayActive))
        _pfValues[eCyclistInfo_RelayActive] = f32x(m_fn_bRelayActive(bHuman));
    if (fn_bAsked(eCyclistInfo_SkipsRelays))
        _pfValues[eCyclistInfo_SkipsRelays] = f32x(m_fn_bSkipsRelays(bHuman));
    if (fn_bAsked(eCyclistInfo_Chainring))
        _pfValues[eCyclistInfo_Chainring] = f32x(m_fn_iGetChainring());
    if (fn_bAsked(eCyclistInfo_Sprocket))
        _pfValues[eCyclistInfo_Sprocket] = f32x(m_fn_iGetSprocket());
    if (fn_bAsked(eCyclistInfo_Cadence))
        _pfValues[eCyclistInfo_Cadence] = f32x(m_fn_iGetCadence());
}

// ---- Sprint lines ----

void IRS2_CAbstractCyclist::m_fn_vCheckSprint(f32x _fNewPosition)
{
    // Called with the position the rider is about to have. One line at most is counted per call:
    // if a step passes two, the second is found by the next call, since the index then points to
    // it.
    IRS2_CSprintManager *poSprints = fn_poRaceSprints(m_poInRace);
    if (!poSprints)
        return;
    const i32x iNumSprints = poSprints->m_fn_iGetNumSprints();
    if (m_iNextSprint < 0 || m_iNextSprint >= iNumSprints)
        return;
    IRS2_CSprint *poSprint = poSprints->m_fn_poGetSprint(m_iNextSprint);
    // The line must be passed, not just reached. Written as a negated "greater than", the test
    // also turns a NaN position away.
    if (!poSprint || !(_fNewPosition > poSprint->m_fn_fGetPosition()))
        return;
    // The index moves on before anything below can return, so a line is counted once for this
    // rider even when the sprint gives him no rank.
    const i32x iSprint = m_iNextSprint++;
    // Time runs from the rider's own start, which matters where riders leave one after another.
    const f32x fElapsed = m_poInRace->m_fn_fGetRaceTime() - m_fStartTime;
    // The same time is kept in two units. For 100 seconds this is 1000000, in ten-thousandths; the
    // record time below is made from a tenth of the seconds and comes out as 100000, in
    // milliseconds.
    const i32x iTime = fn_iSplitTime(fElapsed);
    // The season reads sprint records in milliseconds.
    const i32x iRecordTime = fn_iSplitTime(fElapsed * 0.1f);
    const i32x iRank = poSprint->m_fn_iRecordCyclist(this, m_iIdCyclist, iRecordTime);
    if (iRank < 0)
        return;
    const i32x iRaceKind = m_poInRace->m_fn_iGetRaceKind();
    // In kind 0 races only the first three are announced, in the others everyone ranked. Rank and
    // sprint share one number, the rank in the low eight bits: rank 2 at sprint 3 is 2 + 3 * 256 =
    // 770.
    if (iRank < 3 || iRaceKind != 0)
        RegFire5(SendEvent, 7, m_iIdCyclist, iRank | (iSprint << 8), iTime, "");
    const bool bLast = iSprint == iNumSprints - 1;
    if (bLast && iRank == 0 && iRaceKind == 0)
        RegFire4(TakeFirstCyclistScreenShot, 10.0f, 0.0f, 5.0f, "./Gui/temp/arrivalscreenshot2.tga");
    // The gains add up over the stage's sprints and stay apart from the standing read at the
    // start. A type's slot is its number less one, as in m_fn_vReadRaceClassifications.
    for (i32x iType : {2, 3, 1})
        m_a3_oClassification[iType - 1].m_fGained += poSprint->m_fn_fGetBonusValue(iType, iRank);

    DBS_CDatabase *poDatabase = m_poInRace->m_fn_poGetDatabase();
    ZV_ASSERT(poDatabase, "Aucune DB");
    if (poDatabase && iRaceKind == 1)
        m_fn_vWriteTimeTrialSplit(poDatabase, iSprint, iTime);
    if (poDatabase && iRaceKind == 2)
        m_fn_vWriteTeamSplit(poDatabase, iSprint, iTime);

    if (bLast && iRank == 0 && iRaceKind == 0)
    {
        // The group's distance to the main group says whether the winner came from a break.
        i32x iCue = 73;
        // Below 1 the winner's group was not ahead of the main group. Ahead of it, a winner riding
        // alone gets cue 75, and one who came with others keeps 73.
        if (m_iGroupDistanceToMain < 1)
            iCue = 76;
        else if (m_iGroupSize == 1)
            iCue = 75;
        m_poInRace->m_fn_vSendSoundEvent(iCue, 1);
    }
}

// Adds one row per rider and line crossed. The time goes in as ten-thousandths of a second. A
// negative row means none could be added, and nothing is written then.
void IRS2_CAbstractCyclist::m_fn_vWriteTimeTrialSplit(DBS_CDatabase *_poDatabase, i32x _iSprint, i32x _iTime)
{
    DBS_CAccessor oTable(_poDatabase, 0x09FF);
    const i32x iRow = oTable.AddRow(EROW_Index, 0);
    if (iRow < 0)
        return;
    DBS_CAccessor(_poDatabase, 0x0902).iSet(EROW_Index, iRow, m_iIdCyclist);
    DBS_CAccessor(_poDatabase, 0x0901).iSet(EROW_Index, iRow, _iSprint);
    DBS_CAccessor(_poDatabase, 0x0903).fSet(EROW_Index, iRow, f32x(_iTime));
}

void IRS2_CAbstractCyclist::m_fn_vWriteTeamSplit(DBS_CDatabase *_poDatabase, i32x _iSprint, i32x _iTime)
{
    const bool bNational = m_poInRace->m_fn_bRidesForNationalTeams();
    // The team comes from another column when the race is ridden for national teams, so the splits
    // are grouped by the jerseys of this race.
    const i32x iTeam = DBS_CAccessor(_poDatabase, bNational ? 0x1135 : 0x1105).iGet(EROW_Key, m_iIdCyclist);
    DBS_CAccessor oTeam(_poDatabase, 0x0801), oSprint(_poDatabase, 0x0802), oTime(_poDatabase, 0x0803),
        oCount(_poDatabase, 0x0804);
    const i32x iRows = oTeam.GetNumRows();
    i32x iFirst = -1;
    for (i32x iRow = 0; iRow < iRows && iFirst < 0; ++iRow)
        if (oTeam.iGet(EROW_Index, iRow) == iTeam)
            iFirst = iRow;
    i32x iFound = -1;
    // Only the sprint is compared here, not the team. That works because a team's rows are added
    // together, one for each sprint in order, so the first match from the team's first row on is
    // still its own.
    for (i32x iRow = std::max(iFirst, 0); iFirst >= 0 && iRow < iRows && iFound < 0; ++iRow)
        if (oSprint.iGet(EROW_Index, iRow) == _iSprint)
            iFound = iRow;
    if (iFound < 0)
    {
        DBS_CAccessor oTable(_poDatabase, 0x08FF);
        const i32x iNumSprints = m_poInRace->m_fn_poGetSprints()->m_fn_iGetNumSprints();
        // The first rider of a team to cross a line creates the rows of all the sprints at once,
        // which is what keeps them together for the search above. If a row cannot be added, this
        // rider's crossing goes unrecorded.
        for (i32x i = 0; i < iNumSprints; ++i)
        {
            const i32x iRow = oTable.AddRow(EROW_Index, 0);
            if (iRow < 0)
                return;
            oTeam.iSet(EROW_Index, iRow, iTeam);
            oSprint.iSet(EROW_Index, iRow, i);
            oCount.iSet(EROW_Index, iRow, 0);
            oTime.fSet(EROW_Index, iRow, 0.0f);
            if (i == _iSprint)
                iFound = iRow;
        }
        if (iFound < 0)
            return;
    }
    // The team's time is its fifth rider's: the count reaching 5 writes it and closes the row.
    const i32x iCount = oCount.iGet(EROW_Index, iFound);
    // The first four riders find counts 0 to 3 and only raise them. The fifth finds 4, stores his
    // time and sets the count to 6; the sixth and later ones find 6, match neither test and change
    // nothing.
    if (iCount < 4)
        oCount.iSet(EROW_Index, iFound, iCount + 1);
    else if (iCount == 4)
    {
        oCount.iSet(EROW_Index, iFound, 6);
        oTime.fSet(EROW_Index, iFound, f32x(_iTime));
    }
}

// ---- Roles and actions ----

eAI_Role IRS2_CAbstractCyclist::s_a32_a32_eRoleTransition[eAI_Role_Number][eAI_Role_Number];
f32x IRS2_CAbstractCyclist::s_a32_fRoleDelay[eAI_Role_Number];

// Builds the table that m_fn_vChangeRole looks up, indexed by the requested role and then the
// current one. By default the request wins. A good fall leads only to getting up, EndOfRace and
// TBB are never left, and WFB, FRWFB and FLWFB give way to TBB alone.
void IRS2_CAbstractCyclist::s_fn_vInitRiderTables()
{
    for (i32x iRequested = 0; iRequested < eAI_Role_Number; ++iRequested)
        for (i32x iCurrent = 0; iCurrent < eAI_Role_Number; ++iCurrent)
        {
            eAI_Role eResult = eAI_Role(iRequested);
            switch (iCurrent)
            {
            case eAI_Role_FallRGood: eResult = eAI_Role_FallRGoodUp; break;
            case eAI_Role_FallLGood: eResult = eAI_Role_FallLGoodUp; break;
            case eAI_Role_EndOfRace:
            case eAI_Role_TBB: eResult = eAI_Role(iCurrent); break;
            case eAI_Role_WFB:
            case eAI_Role_FRWFB:
            case eAI_Role_FLWFB:
                if (iRequested != eAI_Role_TBB)
                    eResult = eAI_Role(iCurrent);
                break;
            default: break;
            }
            s_a32_a32_eRoleTransition[iRequested][iCurrent] = eResult;
        }
    // The seconds a role holds the rider: 8 for a flat tyre or a fall, 3 for getting up again,
    // nothing for the others.
    for (i32x i = 0; i < eAI_Role_Number; ++i)
        s_a32_fRoleDelay[i] = 0.0f;
    for (eAI_Role eRole : {eAI_Role_FlatTire, eAI_Role_FallRGood, eAI_Role_FallLGood, eAI_Role_FallRBad, eAI_Role_FallLBad})
        s_a32_fRoleDelay[eRole] = 8.0f;
    s_a32_fRoleDelay[eAI_Role_FallRGoodUp] = 3.0f;
    s_a32_fRoleDelay[eAI_Role_FallLGoodUp] = 3.0f;
}

namespace
{
// Fills the tables while the program's static objects are built, before main begins. Until then
// they hold zeros, and C++ fixes no order between source files here, so no static object elsewhere
// may change a rider's role.
struct SRiderTables
{
    SRiderTables() { IRS2_CAbstractCyclist::s_fn_vInitRiderTables(); }
};
const SRiderTables s_oRiderTables;
} // namespace

// Carries out the requested role through the transition table, then tells the race. Both roles are
// clamped so that an odd value cannot index outside the table. The delay is set again even if the
// role does not change, but sounds and incidents are given only on a real change and only in a
// race.
void IRS2_CAbstractCyclist::m_fn_vChangeRole()
{
    const eAI_Role eOld = m_eRole;
    const i32x iRequested = std::clamp(i32x(m_eRequestedRole), 0, i32x(eAI_Role_Number) - 1);
    const i32x iCurrent = std::clamp(i32x(m_eRole), 0, i32x(eAI_Role_Number) - 1);
    m_eRole = s_a32_a32_eRoleTransition[iRequested][iCurrent];
    m_fRoleDelay = s_a32_fRoleDelay[m_eRole];
    if (m_eRole == eOld || !m_poInRace)
        return;
    IRS2_CCyclistRace &roRace = *m_poInRace;
    switch (m_eRole)
    {
    case eAI_Role_TBB:
        // The last time is kept by the race, not by the rider, so the sound comes at most once in
        // 120 seconds however many riders change bicycles. The incident is recorded each time.
        if (roRace.m_fn_fGetRaceTime() - roRace.m_fLastBikeChangeSound >= 120.0f)
        {
            roRace.m_fn_vSendSoundEvent(1, 1);
            roRace.m_fLastBikeChangeSound = roRace.m_fn_fGetRaceTime();
        }
        // A bicycle change is told as a flat tyre.
        roRace.m_fn_vRecordIncident(this, 14, false);
        break;
    case eAI_Role_FlatTire:
        // The count is read before it is raised: the race's first three flat tyres use cue 56, the
        // fourth and later ones 57.
        roRace.m_fn_vSendSoundEvent(roRace.m_iFlatTires > 2 ? 57 : 56, 1);
        ++roRace.m_iFlatTires;
        roRace.m_fn_vRecordIncident(this, 14, false);
        break;
    case eAI_Role_FallRGood:
    case eAI_Role_FallLGood: roRace.m_fn_vRecordIncident(this, 4, false); break;
    case eAI_Role_FallRBad:
    case eAI_Role_FallLBad: roRace.m_fn_vRecordIncident(this, 4, true); break;
    default: break;
    }
}

bool IRS2_CAbstractCyclist::m_fn_bGetDistanceFromGroupHead(f32x &_rfDistance) const
{
    // Without a group the answer is false and _rfDistance keeps what the caller put in it.
    if (!m_poGroup)
        return false;
    _rfDistance = m_fDistanceFromGroupHead;
    return true;
}

void IRS2_CAbstractCyclist::m_fn_vCheckAttackRecord()
{
    // Only a rider at the front of a group at or ahead of the main group is told as attacking.
    if (m_fDistanceFromGroupHead < 6.0f && m_iGroupDistanceToMain >= 0 && m_poInRace)
    {
        m_poInRace->m_fn_vRecordAttack(this);
        // The ten-second wait begins only once the attack has been told; a rider who fails the
        // test keeps his countdown as it was.
        m_fAttackCheckCountdown = 10.0f;
    }
}

// Only the two good falls end by themselves, each in its own getting-up role. The 3 seconds match
// the delay of those roles in s_a32_fRoleDelay. Slider 0 stands for the stop power, so the rider
// does not pedal meanwhile.
void IRS2_CAbstractCyclist::m_fn_vActionTimeRanOut(f32x _fDt)
{
    if (m_eAction == eAI_Action_FallRGood)
        m_fn_vSetRoleWithSlider(eAI_Role_FallRGoodUp, nullptr, 0.0f, 3.0f, 1.0f, _fDt);
    else if (m_eAction == eAI_Action_FallLGood)
        m_fn_vSetRoleWithSlider(eAI_Role_FallLGoodUp, nullptr, 0.0f, 3.0f, 1.0f, _fDt);
}

// ---- The effort ceiling ----

void IRS2_CAbstractCyclist::s_fn_vGetAbilities(const SCarac &_roCarac, SAbilities &_roAbilities)
{
    // Maps the flat characteristic from 50..85 to 65..77. The curves below are sums of pieces:
    // each ratio is held to 0..1, so a piece adds nothing below its range and its full height
    // above it.
    _roAbilities.m_fFlat = fn_fLerp(fn_fRatio(_roCarac.m_fFlat, 50.0f, 85.0f), 65.0f, 77.0f);
    // The heights add up to 100. A mountain of 72.5 gives 44 + 14 = 58, 80 gives 72, and 90 gives
    // 95. The curve is steepest between 80 and 85, at 2.8 for each point, so small changes there
    // count most.
    const f32x fM = _roCarac.m_fMountain;
    _roAbilities.m_fMountain = fn_fLerp(fn_fRatio(fM, 50.0f, 65.0f), 35.0f, 44.0f) + fn_fLerp(fn_fRatio(fM, 65.0f, 80.0f), 0.0f, 28.0f) +
                               fn_fLerp(fn_fRatio(fM, 80.0f, 85.0f), 0.0f, 14.0f) + fn_fLerp(fn_fRatio(fM, 85.0f, 90.0f), 0.0f, 9.0f) +
                               fn_fLerp(fn_fRatio(fM, 90.0f, 100.0f), 0.0f, 5.0f);
    const f32x fC = _roCarac.m_fCobble;
    _roAbilities.m_fCobble = fn_fLerp(fn_fRatio(fC, 50.0f, 60.0f), 20.0f, 40.0f) + fn_fLerp(fn_fRatio(fC, 60.0f, 70.0f), 0.0f, 25.0f) +
                             fn_fLerp(fn_fRatio(fC, 70.0f, 80.0f), 0.0f, 25.0f) + fn_fLerp(fn_fRatio(fC, 80.0f, 85.0f), 0.0f, 10.0f);
    // Runs from 20 to 45 + 25 + 20 + 10 = 100, reached at 90. A sprint of 80 gives 45 + 25 + 10 =
    // 80.
    const f32x fS = _roCarac.m_fSprint;
    _roAbilities.m_fSprint = fn_fLerp(fn_fRatio(fS, 40.0f, 60.0f), 20.0f, 45.0f) + fn_fLerp(fn_fRatio(fS, 60.0f, 75.0f), 0.0f, 25.0f) +
                             fn_fLerp(fn_fRatio(fS, 75.0f, 85.0f), 0.0f, 20.0f) + fn_fLerp(fn_fRatio(fS, 85.0f, 90.0f), 0.0f, 10.0f);
}

// Recomputes the abilities only when one of the four characteristics they come from has changed.
// Bits are compared rather than values, so even a NaN matches itself and is not recomputed at each
// call. If s_fn_vGetAbilities ever reads a fifth characteristic, it must be added to m_a4_fFrom.
// Setting the kept ceiling's generation to 0 drops it, as no race facts are stamped 0. The method
// is const but writes these kept values.
const IRS2_CAbstractCyclist::SAbilities &IRS2_CAbstractCyclist::m_fn_roGetAbilities() const
{
    const auto fn_bSame = [](f32x _fA, f32x _fB) { return std::bit_cast<ui32x>(_fA) == std::bit_cast<ui32x>(_fB); };
    SAbilities &ro = m_oAbilities;
    if (!(m_bAbilitiesKept && fn_bSame(ro.m_a4_fFrom[0], m_oCarac.m_fFlat) && fn_bSame(ro.m_a4_fFrom[1], m_oCarac.m_fMountain) &&
          fn_bSame(ro.m_a4_fFrom[2], m_oCarac.m_fCobble) && fn_bSame(ro.m_a4_fFrom[3], m_oCarac.m_fSprint)))
    {
        s_fn_vGetAbilities(m_oCarac, ro);
        ro.m_a4_fFrom[0] = m_oCarac.m_fFlat;
        ro.m_a4_fFrom[1] = m_oCarac.m_fMountain;
        ro.m_a4_fFrom[2] = m_oCarac.m_fCobble;
        ro.m_a4_fFrom[3] = m_oCarac.m_fSprint;
        m_bAbilitiesKept = true;
        // The kept ceiling was made from the abilities as they were.
        m_oKeptCeiling.m_uiFactsGeneration = 0;
    }
    return ro;
}

// Works from bare characteristics, without a rider and so without kept abilities: they are
// computed at each call. Use the overload below when they are at hand.
f32x IRS2_CAbstractCyclist::s_fn_fTerrainAbility(const SCarac &_roCarac, f32x _fSlope, f32x _fDistance)
{
    SAbilities oAbilities;
    s_fn_vGetAbilities(_roCarac, oAbilities);
    return s_fn_fTerrainAbility(_roCarac, oAbilities, _fSlope, _fDistance);
}

f32x IRS2_CAbstractCyclist::s_fn_fTerrainAbility(const SCarac &_roCarac, const SAbilities &_roAbilities, f32x _fSlope,
                                                 f32x _fDistance)
{
    return fn_fTerrainAbility(_roCarac, _roAbilities, _fSlope, _fDistance);
}

namespace
{
// The highest position from _fFrom down (a few steps of one unit in the last place at most)
// where _fnHolds does, -inf where none is found. _fnHolds must hold everywhere below a
// position where it holds.
template <class tdHolds>
f32x fn_fHighestWhere(f32x _fFrom, tdHolds _fnHolds)
{
    // Rounding can put the starting sum just on the wrong side of the caller's test. The start and
    // the seven values below it are tried; if none holds, minus infinity says that no position
    // qualifies.
    f32x fPosition = _fFrom;
    for (i32x i = 0; i < 8; ++i, fPosition = std::nextafter(fPosition, -std::numeric_limits<f32x>::infinity()))
        if (_fnHolds(fPosition))
            return fPosition;
    return -std::numeric_limits<f32x>::infinity();
}

// Generations are unique over the process: a rider's kept ceiling never matches another race's.
std::atomic<ui32x> s_uiLastGeneration{0};
} // namespace

// Gives the race's facts a generation number that changes only when a fact the ceiling reads has
// changed, and works out below which positions the ceiling does not depend on position. Kept
// ceilings carrying the same number remain valid, so a new fact read by the ceiling must also be
// compared and stored here.
void IRS2_CyclistCeiling::fn_vStampFacts(SRaceFacts &_roFacts)
{
    IRS2_SCeilingStamp &ro = _roFacts.m_poUsable->m_oCeilingStamp;
    IRS2_CSprintManager *poSprints = _roFacts.m_poSprints;
    const i32x iNumSprints = std::clamp(poSprints->m_fn_iGetNumSprints(), 0, i32x(MAX_SPRINTS));
    const ui32x uiRouteStart = std::bit_cast<ui32x>(_roFacts.m_fRouteStart);
    // Generation 0 means never stamped and so never matches. Facts are compared by their bits, as
    // an exact repeat is what lets the kept ceilings stand. The sprints are compared only if all
    // this holds.
    bool bSame = ro.m_uiGeneration != 0 && ro.m_poSprints == poSprints &&
                 ro.m_uiRouteStart == uiRouteStart && ro.m_uiComputerFactor == std::bit_cast<ui32x>(_roFacts.m_fComputerFactor) &&
                 ro.m_iNumSprints == iNumSprints;
    for (i32x i = 0; bSame && i < iNumSprints; ++i)
    {
        const IRS2_CSprint *poSprint = poSprints->m_fn_poGetSprint(i);
        bSame = ro.m_a16_uiPosition[size_t(i)] == std::bit_cast<ui32x>(poSprint->m_fn_fGetPosition()) &&
                ro.m_a16_uiLaunch[size_t(i)] == std::bit_cast<ui32x>(poSprint->m_fn_fGetLaunchDistance());
    }
    if (!bSame)
    {
        ui32x uiGeneration = s_uiLastGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
        // After wrapping round, the counter gives 0, which is reserved for "nothing kept", so
        // another number is drawn.
        if (uiGeneration == 0)
            uiGeneration = s_uiLastGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
        ro.m_uiGeneration = uiGeneration;
        ro.m_poSprints = poSprints;
        ro.m_uiRouteStart = uiRouteStart;
        ro.m_uiComputerFactor = std::bit_cast<ui32x>(_roFacts.m_fComputerFactor);
        ro.m_iNumSprints = iNumSprints;
        // The ceiling reads the distance from the route start only beyond 15 km, and a sprint's
        // line only short of 1.5 launch distances: below both the position does not count. Each
        // test is the ceiling's own, on a value that does not fall as the position falls.
        const f32x fStart = _roFacts.m_fRouteStart;
        ro.m_fBelowNoSprint = fn_fHighestWhere(fStart + 15000.0f, [fStart](f32x _fPosition) { return !(_fPosition - fStart > 15000.0f); });
        for (i32x i = 0; i < iNumSprints; ++i)
        {
            const IRS2_CSprint *poSprint = poSprints->m_fn_poGetSprint(i);
            const f32x fLine = poSprint->m_fn_fGetPosition(), fL = poSprint->m_fn_fGetLaunchDistance();
            ro.m_a16_uiPosition[size_t(i)] = std::bit_cast<ui32x>(fLine);
            ro.m_a16_uiLaunch[size_t(i)] = std::bit_cast<ui32x>(fL);
            const f32x fNear = 0.8f * fL, fFar = 1.5f * fL;
            // Closer to the line the weight grows (a longer far end than near end), or the line is
            // all there is: elsewhere the position always counts.
            f32x fBelow = -std::numeric_limits<f32x>::infinity();
            // With a line at 10000 and a launch distance of 1000, the near end is 800 and the far
            // end 1500, so the sprint has no weight up to 8500. For a line at 40000 that would be
            // 38500, but with a route starting at 0 the bound of 15000 is lower and is the one
            // kept.
            if (fFar == fNear || fFar - fNear > 0.0f)
                fBelow = fn_fHighestWhere(fLine - fFar, [fLine, fNear, fFar](f32x _fPosition) {
                    return IRS2_CyclistCeiling::fn_fCeilingRatio(fLine - _fPosition, fNear, fFar) == 1.0f;
                });
            ro.m_a16_fBelow[size_t(i)] = std::min(fBelow, ro.m_fBelowNoSprint);
        }
    }
    // Copied out whether the stamp was renewed or not. m_pfBelow points into the stamp's own
    // array, so it is valid only as long as the stamp lives, and the next renewal writes over it.
    _roFacts.m_uiGeneration = ro.m_uiGeneration;
    _roFacts.m_pfBelow = ro.m_a16_fBelow.data();
    _roFacts.m_iNumSprints = iNumSprints;
    _roFacts.m_fBelowNoSprint = ro.m_fBelowNoSprint;
}

f32x IRS2_CAbstractCyclist::s_fn_fDefaillanceFactor(f32x _fRatio)
{
    ZV_WARNING(0.0f <= _fRatio && _fRatio <= 1.0f, "Defaillance Duration Ratio out of range");
    return fn_fDefaillanceFactor(_fRatio);
}

f32x IRS2_CAbstractCyclist::m_fn_fComputeMaxPower(f32x _fPosition)
{
    // The slope is looked up only for a kind 0 rider in a race; otherwise 0 is passed, and the
    // time-trial branch takes its gradient from the position instead.
    return m_fn_fComputeMaxPower(_fPosition, m_iRaceKind == 0 && m_poInRace ? m_poInRace->m_fn_fGetHalfSlope(_fPosition) : 0.0f);
}

f32x IRS2_CAbstractCyclist::m_fn_fComputeMaxPower(f32x _fPosition, f32x _fSlope)
{
    f32x fValue;
    // The shortcut answers when it can do without calls; otherwise the full computation below
    // runs. Both must give the same ceiling, so a change to the formula belongs in both places.
    if (fn_bComputeMaxPowerWithoutCall(*this, _fPosition, _fSlope, fValue))
        return fValue;
    return m_fn_fComputeMaxPowerAsked(_fPosition, _fSlope);
}

// Builds the ceiling in steps whose order matters: terrain or time-trial ability, cobbles, the
// coming sprint, the computer's factor and the defaillance. The last two multiply the blended
// result, so they weigh on the cobble and sprint shares as well.
f32x IRS2_CAbstractCyclist::m_fn_fComputeMaxPowerAsked(f32x _fPosition, f32x _fSlope)
{
    // The abilities are asked once: the road race reads them for the terrain, then the cobbles
    // and the next sprint read them again, and nothing in between changes the characteristics.
    const SAbilities *poAbilities = nullptr;
    const auto fn_roAbilities = [&]() -> const SAbilities & {
        if (!poAbilities)
            poAbilities = &m_fn_roGetAbilities();
        return *poAbilities;
    };
    // A race frame's route answers are its own final reads, made here without the calls.
    const IRS2_CAbstractRace *poFrame = m_poInRace ? m_poInRace->m_poRaceFrame : nullptr;
    f32x fValue;
    if (m_iRaceKind != 0)
    {
        // Against the clock the day's form counts only for the computer's riders.
        const f32x fTimeTrial = m_oCarac.m_fTimeTrial * (m_fn_bIsHuman() ? 1.0f : m_fTimeTrialDayFactor);
        fValue = IRS2_CTimeTrialCyclist::s_fn_fBlendByGradient(_fPosition, m_oCarac.m_fMountain, fTimeTrial,
                                                              m_oCarac.m_fDescent);
    }
    else
    {
        const f32x fStart = poFrame ? poFrame->m_fn_fGetRouteStart() : m_poInRace ? m_poInRace->m_fn_fGetRouteStart() : 0.0f;
        fValue = fn_fTerrainAbility(m_oCarac, fn_roAbilities(), _fSlope, _fPosition - fStart);
    }
    if (poFrame ? poFrame->m_fn_bHasPavedSections() : m_poInRace && m_poInRace->m_fn_bHasPavedSections())
    {
        // On a cobbled stage the cobble ability weighs even between the sections.
        const f32x fK = m_fn_bIsPavedAt(_fPosition) ? 0.85f : 0.35f;
        fValue = fn_fLerp(fK, fValue, fn_roAbilities().m_fCobble);
    }
    const IRS2_CSprint *poSprint = m_iRaceKind == 0 ? fn_poNextSprint(m_poInRace, m_iNextSprint) : nullptr;
    if (poSprint)
    {
        // Nearing a sprint that is not a mountain prize the sprint ability takes over. Far from
        // the line its weight is nought whatever the prize, so the finish is not looked up.
        const f32x fL = poSprint->m_fn_fGetLaunchDistance();
        // The weight grows from 0 at 1.5 launch distances to 3 at 0.8. With a launch distance of
        // 1000 and 1150 to go, the ratio is 0.5 and fK is 1.5; a sprint ability of 90 and a
        // terrain value of 70 then give (135 + 70) / 2.5 = 82. Within 800 it is (270 + 70) / 4 =
        // 85. A mountain prize or climb finish has weight 0 and changes nothing.
        const f32x fFar = fn_fRatio(poSprint->m_fn_fGetPosition() - _fPosition, 0.8f * fL, 1.5f * fL);
        const f32x fW = fFar < 1.0f && (poSprint->m_fn_bIsMountainSprint() || m_fn_bIsClimbFinish()) ? 0.0f : 3.0f;
        const f32x fK = fW * (1.0f - fFar);
        fValue = (fK * fn_roAbilities().m_fSprint + fValue) / (fK + 1.0f);
    }
    if (m_poInRace && !m_fn_bIsHuman())
        fValue *= poFrame ? poFrame->m_fn_fGetComputerFactor() : m_poInRace->m_fn_fGetComputerFactor();
    // The factor 0.04 turns the time left into a share of 25 seconds, so 25 seconds left is a
    // ratio of 1.
    if (m_iRaceKind == 0)
        fValue *= s_fn_fDefaillanceFactor(m_fDefaillanceTimeLeft * 0.04f);
    return fValue;
}

bool IRS2_CAbstractCyclist::m_fn_bCanAttack() const
{
    // Starting an attack takes a boost above 5, but one under way goes on down to 1. The gap keeps
    // a rider near the limit from starting and stopping at each step. Without physiology the boost
    // counts as 0 and the answer is no.
    const f32x fBoost = m_poPhysio ? m_poPhysio->m_fn_fGetBoost() : 0.0f;
    const bool bAttacking = m_eAction == eAI_Action_Attack || m_eAction == eAI_Action_AttackCounter;
    return fBoost > 5.0f || (bAttacking && fBoost > 1.0f);
}

bool IRS2_CAbstractCyclist::m_fn_bBeatsInSprint(const IRS2_CAbstractCyclist *_poOther) const
{
    // One step of launch style is worth four points of sprint, while the draw can add no more than
    // two. Two new numbers are drawn on each call, so asking again may give another answer; ask
    // once and keep it. _poOther must not be null.
    const f32x fA = 0.25f * m_oCarac.m_fSprint + 0.5f * fn_poGetRandom()->m_fn_fRand01() + f32x(m_iSprintLaunchStyle);
    const f32x fB = 0.25f * _poOther->m_oCarac.m_fSprint + 0.5f * fn_poGetRandom()->m_fn_fRand01() +
                    f32x(_poOther->m_iSprintLaunchStyle);
    return fB < fA;
}

void IRS2_CAbstractCyclist::m_fn_vDrawLaunchStyle()
{
    // Style 2 comes up three times in ten, style 1 six times and style 0 once.
    const f32x fU = fn_poGetRandom()->m_fn_fRand01();
    m_iSprintLaunchStyle = fU < 0.3f ? 2 : fU < 0.9f ? 1 : 0;
}

namespace
{
// The rider a pilot leads out, while that rider still has him as pilot: a link left behind by a
// follower who has since taken another pilot (or none) leads nobody out.
IRS2_CAbstractCyclist *fn_poLedOutBy(IRS2_CAbstractCyclist *_poPilote)
{
    auto *poFollower = static_cast<IRS2_CAbstractCyclist *>(_poPilote->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter));
    return poFollower && poFollower->m_fn_poGetCyclistProperty(ePropertyType_Pilote) == _poPilote ? poFollower : nullptr;
}
} // namespace

// Places the rider in a sprint train, which is linked both ways: ePropertyType_Pilote points
// forward and ePropertyType_FollowingSprinter back. The old pilot's back link is cleared only if
// it still names this rider, as another may have taken the place. A null pilot or the rider
// himself just leaves him without one.
void IRS2_CAbstractCyclist::m_fn_vSetPilote(IRS2_CAbstractCyclist *_poPilote, i32x _iCpt)
{
    ZV_ASSERT(_iCpt <= MAX_MANAGED_CYCLISTS, "infinite recursion");
    if (auto *poOld = static_cast<IRS2_CAbstractCyclist *>(m_fn_poGetCyclistProperty(ePropertyType_Pilote)))
        if (poOld->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter) == this)
            poOld->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, nullptr);
    m_fn_vSetCyclistProperty(ePropertyType_Pilote, nullptr);
    if (!_poPilote || _poPilote == this)
        return;
    // A pilot who rides in this rider's own train (led out by him, or further back) would close
    // the train into a ring: the rider lets his follower go, and the train behind him stands alone.
    i32x iSteps = 0;
    // Walks back through the riders behind this one. The step limit ends the walk even if the
    // links already form a ring.
    for (IRS2_CAbstractCyclist *poBehind = fn_poLedOutBy(this); poBehind && iSteps <= MAX_MANAGED_CYCLISTS;
         poBehind = fn_poLedOutBy(poBehind), ++iSteps)
        if (poBehind == _poPilote)
        {
            // The follower's forward link must go first: fn_poLedOutBy finds him through this
            // rider's back link and would return null once that is cleared.
            fn_poLedOutBy(this)->m_fn_vSetCyclistProperty(ePropertyType_Pilote, nullptr);
            m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, nullptr);
            break;
        }
    auto *poFollower = fn_poLedOutBy(_poPilote);
    // The pilot already leads someone out, so the two compete for the wheel. The loser tries again
    // one place further back, which repeats down the train until a rider without a follower is
    // found. _iCpt counts these moves and ends them.
    if (poFollower && poFollower != this && _iCpt <= MAX_MANAGED_CYCLISTS)
    {
        // A rider 5 or more behind the pilot does not contest the place and goes on to the back of
        // the follower.
        const f32x fAhead = _poPilote->m_fSplinePosition - m_fSplinePosition;
        if (fAhead < 5.0f && m_fn_bBeatsInSprint(poFollower))
        {
            // The follower steps back behind this rider, who takes the pilot.
            _poPilote->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, nullptr);
            // The new links are complete before the follower is moved. He still names the old
            // pilot at that moment, and his own call finds that pilot's back link pointing to this
            // rider, so it leaves the new link alone.
            m_fn_vSetCyclistProperty(ePropertyType_Pilote, _poPilote);
            _poPilote->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, this);
            poFollower->m_fn_vSetPilote(this, _iCpt + 1);
            return;
        }
        m_fn_vSetPilote(poFollower, _iCpt + 1);
        return;
    }
    // Reached with a follower only when _iCpt is beyond its limit: the rider then stays without a
    // pilot instead of breaking the link between two others.
    if (poFollower && poFollower != this)
        return;
    m_fn_vSetCyclistProperty(ePropertyType_Pilote, _poPilote);
    _poPilote->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, this);
}

void IRS2_CAbstractCyclist::m_fn_vPlanFormEpisode(eSensationType _eKind)
{
    // A full list returns before the draws, so it takes no random numbers.
    if (m_iNumFormEpisodes >= MAX_FORM_EPISODES)
        return;
    const f32x fU1 = fn_poGetRandom()->m_fn_fRand01();
    const f32x fU2 = fn_poGetRandom()->m_fn_fRand01();
    // The episode lasts 25 to 35 seconds and starts anywhere from 0 to 100 before the route's
    // length: with draws of 0.5 and 0.5 on a length of 10100 it lasts 30 and starts at 5000. The
    // race must be set by now, as without one the length counts as 0.
    const f32x fLength = m_poInRace ? m_poInRace->m_fn_fGetRouteEnd() - m_poInRace->m_fn_fGetRouteStart() : 0.0f;
    m_fn_vAddFormEpisode(SFormEpisode{25.0f + 10.0f * fU1, fn_fLerp(fU2, 0.0f, fLength - 100.0f), _eKind});
}

// Beyond MAX_FORM_EPISODES the episode is dropped. m_fFormEpisodesFrom is the lowest start among
// episodes with time left: a rider who has not passed it has no episode under way.
void IRS2_CAbstractCyclist::m_fn_vAddFormEpisode(const SFormEpisode &_roEpisode)
{
    if (m_iNumFormEpisodes >= MAX_FORM_EPISODES)
        return;
    m_a7_oFormEpisode[m_iNumFormEpisodes++] = _roEpisode;
    // A NaN start is never passed: it bounds nothing.
    if (_roEpisode.m_fDuration > 0.0f && _roEpisode.m_fPosition < m_fFormEpisodesFrom)
        m_fFormEpisodesFrom = _roEpisode.m_fPosition;
}

void IRS2_CAbstractCyclist::m_fn_vClearFormEpisodes()
{
    m_iNumFormEpisodes = 0;
    // Infinity is never passed, so an empty list reads as having nothing ahead.
    m_fFormEpisodesFrom = std::numeric_limits<f32x>::infinity();
}

// Gives the sensation for this step and uses up its time. The first episode in the list that has
// started and has time left counts, and only that one loses time, so overlapping episodes follow
// one another instead of running together.
eSensationType IRS2_CAbstractCyclist::m_fn_eStepFormEpisodes(f32x _fDt)
{
    eSensationType eKind = eSensationType_Normal;
    for (i32x i = 0; i < m_iNumFormEpisodes; ++i)
    {
        SFormEpisode &roEpisode = m_a7_oFormEpisode[i];
        if (roEpisode.m_fPosition < m_fSplinePosition && roEpisode.m_fDuration > 0.0f)
        {
            eKind = roEpisode.m_eSensation;
            // The time may drop below 0: with 0.05 left and a step of 0.1, this step still gives
            // the sensation and the next one finds the episode over.
            roEpisode.m_fDuration -= _fDt;
            break;
        }
    }
    // The bound again from the episodes left (one may just have run out).
    f32x fFrom = std::numeric_limits<f32x>::infinity();
    // All the episodes are looked at again because the bound may have to rise when the earliest
    // one ends, which the simple comparison in m_fn_vAddFormEpisode can't do. With none left it
    // returns to infinity.
    for (i32x i = 0; i < m_iNumFormEpisodes; ++i)
        if (m_a7_oFormEpisode[i].m_fDuration > 0.0f && m_a7_oFormEpisode[i].m_fPosition < fFrom)
            fFrom = m_a7_oFormEpisode[i].m_fPosition;
    m_fFormEpisodesFrom = fFrom;
    return eKind;
}
