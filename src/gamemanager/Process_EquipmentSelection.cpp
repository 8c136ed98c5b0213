/*
 * Gives each rider entered in a stage's race a helmet, a frame and two wheels, and stores their
 * keys in the rider's equipment row. The stage's kind and relief decide between time trial and
 * road equipment and the column by which pieces are compared. For each rider, candidate lists are
 * filled, sorted best first and handed to pickers that depend on the team's division. The lists
 * and the database pointer are members shared by these steps, so the pointer must be set before
 * any helper runs. An empty list leads to a fixed fallback key.
 */
#include "gamemanager/Process_EquipmentSelection.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/Common.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include "platform/Plat_Random.h"
#include <algorithm>
#include <cstring>

namespace
{
const i32x s_iTypeFrame = 1;
const i32x s_iTypeWheel = 2;
const i32x s_iTypeHelmet = 3;
// Teams of this division get the weights that favour the head of a list.
const i32x s_iFirstDivision = 10;

// Maps a random integer of 0 to 32767 onto 0 to 1 with both ends included, so a draw of exactly
// 1.0 can occur and the weighted draw has to cope with it.
f32x fn_fDraw()
{
    return f32x(Plat_fn_iRand()) / 32767.0f;
}

bool fn_bMountain(i32x _iRelief)
{
    return _iRelief == 3 || _iRelief == 4;
}

// The column a road piece is sorted by: flat delta, mountain delta, else the rating (0).
i32x fn_iRoadSortJoin(i32x _iRelief)
{
    return _iRelief == 1 ? 0x590A : fn_bMountain(_iRelief) ? 0x5908 : 0;
}
} // namespace

// The flag keeps teams with a user to unlocked equipment; without it, the lock column is ignored
// for all teams.
GM2_CGameProcess_EquipmentSelection::GM2_CGameProcess_EquipmentSelection(bool _bLocked) : m_bLocked(_bLocked)
{
    m_fn_vSetName("Select equipment");
    m_oSlotSelectEquipment.Bind1(this, &GM2_CGameProcess_EquipmentSelection::m_fn_vSelectEquipment);
}

GM2_CGameProcess_EquipmentSelection::~GM2_CGameProcess_EquipmentSelection()
{
    // Cuts the connections so that no signal can call the bound method on a destroyed object.
    m_oSlotSelectEquipment.DisconnectAll();
}

// Turns a draw into an index by subtracting weights until the rest fits the current one. With
// weights 0.1, 0.45, 0.45 and a draw of 0.5, 0.4 is left after the first, which fits the second:
// index 1. Returns -1 when there is nothing to choose from.
i32x GM2_CGameProcess_EquipmentSelection::s_fn_iWeightedDraw(i32x _iNum, const std::vector<f32x> &_roWeights, f32x _fDraw)
{
    if (_iNum <= 0)
        return -1;
    f32x u = _fDraw;
    i32x i = 0;
    // Positions past the end of the weights count as 0, so a remainder left by float rounding runs
    // on to the last candidate.
    while (i < _iNum && u > (size_t(i) < _roWeights.size() ? _roWeights[size_t(i)] : 0.0f))
    {
        u -= size_t(i) < _roWeights.size() ? _roWeights[size_t(i)] : 0.0f;
        i++;
    }
    // With fewer candidates than weights, the last one takes the surplus. Two candidates and a
    // draw of 0.9 on the weights above end at index 2, which becomes 1.
    return std::min(i, _iNum - 1);
}

// The value that orders a candidate: the piece's integer rating for join 0, otherwise a float
// column reached through 0x5A01.
f32x GM2_CGameProcess_EquipmentSelection::m_fn_fSortValue(i32x _iKey, i32x _iSortJoin) const
{
    if (_iSortJoin == 0)
        return f32x(DBS_CAccessor(m_poDatabase, 0x590E).iGet(EROW_Key, _iKey));
    return DBS_CAccessor(m_poDatabase, _iSortJoin, 0x5A01).fGet(EROW_Key, _iKey);
}

// Rebuilds one candidate list from the whole equipment table. The filter receives a piece's key,
// and the result is in falling order, which the pickers rely on when they treat index 0 as the
// best.
template <class TFilter>
void GM2_CGameProcess_EquipmentSelection::m_fn_vFill(CCandidates &_roSet, bool _bUnlockedOnly, i32x _iSortJoin, TFilter _oFilter)
{
    // The list is a member reused for each rider, so the previous rider's pieces must go first.
    _roSet.clear();
    DBS_CAccessor oKey(m_poDatabase, 0x5900), oLocked(m_poDatabase, 0x5902);
    const i32x iNumRows = DBS_CAccessor(m_poDatabase, 0x59FF).GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
    {
        if (_bUnlockedOnly && oLocked.iGet(EROW_Index, i) != 0)
            continue;
        const i32x iKey = oKey.iGet(EROW_Index, i);
        if (_oFilter(iKey))
            _roSet.push_back({iKey, m_fn_fSortValue(iKey, _iSortJoin)});
    }
    // A stable sort keeps pieces of equal value in table order, so the same table gives the same
    // list.
    std::stable_sort(_roSet.begin(), _roSet.end(), [](const SCandidate &a, const SCandidate &b) { return a.m_fSort > b.m_fSort; });
}

// Picks a helmet or a frame from a sorted list. In a time trial there is no chance involved:
// division 10 takes the best piece and the others the last one. On the road the piece is drawn by
// weight.
i32x GM2_CGameProcess_EquipmentSelection::m_fn_iPickEquipment(i32x, i32x, i32x _iDivision, bool _bTimeTrial, i32x _iRelief,
                                                             CCandidates &_roCandidates, i32x _iFallback)
{
    const i32x iNumRows = i32x(_roCandidates.size());
    if (_bTimeTrial)
    {
        ZV_ASSERT(iNumRows > 0, "No matos selected !");
        if (iNumRows <= 0)
            return _iFallback;
        return _iDivision == s_iFirstDivision ? _roCandidates.front().m_iKey : _roCandidates.back().m_iKey;
    }
    static const std::vector<f32x> s_oTopSharp = {0.8f, 0.2f}, s_oSharp = {0.1f, 0.45f, 0.45f};
    static const std::vector<f32x> s_oTopOther = {0.5f, 0.5f}, s_oOther = {0.15f, 0.35f, 0.5f};
    // On flat or mountain relief the list is sorted by a column for that terrain, and these
    // weights apply; on other relief it is sorted by the general rating and drawn with the other
    // set.
    const bool bSharp = _iRelief == 1 || fn_bMountain(_iRelief);
    const bool bTop = _iDivision == s_iFirstDivision;
    const std::vector<f32x> &roWeights = bSharp ? (bTop ? s_oTopSharp : s_oSharp) : (bTop ? s_oTopOther : s_oOther);
    // For example, a draw of 0.7 on flat relief gives division 10 the first piece, as 0.7 is below
    // 0.8. Another division goes past 0.1 and 0.45 and gets the third.
    const i32x i = s_fn_iWeightedDraw(iNumRows, roWeights, fn_fDraw());
    ZV_ASSERT(i >= 0, "no matos in subset");
    return i >= 0 ? _roCandidates[size_t(i)].m_iKey : _iFallback;
}

// Draws the front wheel by weight but chooses the rear one without chance, by the team's wheel
// brand.
void GM2_CGameProcess_EquipmentSelection::m_fn_vPickTimeTrialWheels(i32x, i32x _iDivision, i32x _iRelief, CCandidates &_roFront,
                                                                    CCandidates &_roRear, i32x &_riFront, i32x &_riRear,
                                                                    i32x _iFrontFallback, i32x _iRearFallback, i32x _iBrand)
{
    const bool bTop = _iDivision == s_iFirstDivision;
    static const std::vector<f32x> s_oFlatTop = {0.9f, 0.1f}, s_oFlat = {0.3f, 0.7f}, s_oTop = {1.0f}, s_oOther = {0.25f, 0.75f};
    const std::vector<f32x> &roWeights = _iRelief == 1 ? (bTop ? s_oFlatTop : s_oFlat) : (bTop ? s_oTop : s_oOther);
    const i32x i = s_fn_iWeightedDraw(i32x(_roFront.size()), roWeights, fn_fDraw());
    ZV_ASSERT(i >= 0, "no matos in subset");
    _riFront = i >= 0 ? _roFront[size_t(i)].m_iKey : _iFrontFallback;

    DBS_CAccessor oBrand(m_poDatabase, 0x5914);
    // The rear list is sorted best first, so the first wheel of the brand is also the best of that
    // brand.
    for (const SCandidate &roRear : _roRear)
        if (oBrand.iGet(EROW_Key, roRear.m_iKey) == _iBrand)
        {
            _riRear = roRear.m_iKey;
            return;
        }
    // With no rear wheel of the brand, the brand id itself selects a place, so a team gets the
    // same wheel each time from the same list. Brand 7 with 5 wheels gives place 2, and so does
    // brand -3.
    const i32x iNumRows = i32x(_roRear.size());
    ZV_ASSERT(iNumRows > 0, "No rear wheels found");
    if (iNumRows <= 0)
    {
        _riRear = _iRearFallback;
        return;
    }
    // A brand id may be negative in a damaged table: keep the position within the set.
    const i32x iPos = ((_iBrand % iNumRows) + iNumRows) % iNumRows;
    _riRear = _roRear[size_t(iPos)].m_iKey;
}

// Chooses the rear wheel first, because the front one depends on it: it is either drawn separately
// or matched to the rear by name.
void GM2_CGameProcess_EquipmentSelection::m_fn_vPickRoadWheels(i32x, i32x _iDivision, i32x _iRelief, CCandidates &_roFront,
                                                               CCandidates &_roRear, i32x &_riFront, i32x &_riRear,
                                                               i32x _iFrontFallback, i32x _iRearFallback)
{
    const bool bTop = _iDivision == s_iFirstDivision;
    const bool bSharp = _iRelief == 1 || fn_bMountain(_iRelief);
    static const std::vector<f32x> s_oSharpTop = {1.0f}, s_oSharp = {0.15f, 0.35f, 0.5f};
    static const std::vector<f32x> s_oOtherTop = {0.5f, 0.5f}, s_oOther = {0.05f, 0.15f, 0.5f, 0.3f};
    const std::vector<f32x> &roRear = bSharp ? (bTop ? s_oSharpTop : s_oSharp) : (bTop ? s_oOtherTop : s_oOther);
    const i32x iRear = s_fn_iWeightedDraw(i32x(_roRear.size()), roRear, fn_fDraw());
    ZV_ASSERT(iRear >= 0, "no matos in subset");
    _riRear = iRear >= 0 ? _roRear[size_t(iRear)].m_iKey : _iRearFallback;

    // A separate draw for the front needs a rear wheel with column 0x5919 set and a division other
    // than 11. The test on the index comes first, so a fallback rear wheel does not enter this
    // branch.
    if (iRear >= 0 && DBS_CAccessor(m_poDatabase, 0x5919).iGet(EROW_Key, _riRear) != 0 && _iDivision != 11)
    {
        static const std::vector<f32x> s_oFrontSharp = {0.8f, 0.2f}, s_oFrontOther = {0.5f, 0.5f};
        const i32x i = s_fn_iWeightedDraw(i32x(_roFront.size()), bSharp ? s_oFrontSharp : s_oFrontOther, fn_fDraw());
        ZV_ASSERT(i >= 0, "no matos in subset");
        _riFront = i >= 0 ? _roFront[size_t(i)].m_iKey : _iFrontFallback;
        return;
    }
    // Set before the search so that it stands when no front wheel has the rear wheel's name.
    _riFront = _iFrontFallback;
    if (iRear < 0)
        return;
    DBS_CAccessor oName(m_poDatabase, 0x5905);
    // The name is copied into a string because further names are read in the loop; a null name
    // becomes an empty one.
    const std::string oRearName = oName.szGet(EROW_Key, _riRear) ? oName.szGet(EROW_Key, _riRear) : "";
    for (const SCandidate &roFront : _roFront)
    {
        const char *szName = oName.szGet(EROW_Key, roFront.m_iKey);
        if (szName && oRearName == szName)
        {
            _riFront = roFront.m_iKey;
            return;
        }
    }
}

// Handles one stage: settles what applies to the whole race, then equips its riders one by one and
// sends a single synchronization at the end.
i32x GM2_CGameProcess_EquipmentSelection::m_fn_vSelectEquipment(i32x _iStage)
{
    // Stored in the member because m_fn_vFill, m_fn_fSortValue and the wheel pickers read it from
    // there.
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    m_fn_vLogStart();
    DBS_CDatabase *poDatabase = m_poDatabase;
    const i32x iRace = DBS_CAccessor(poDatabase, 0x9501).iGet(EROW_Key, _iStage);
    const i32x iKind = DBS_CAccessor(poDatabase, 0x9505).iGet(EROW_Key, _iStage);
    const i32x R = DBS_CAccessor(poDatabase, 0x9506).iGet(EROW_Key, _iStage);
    // A time trial in the mountains is ridden on ordinary equipment.
    const bool T = iKind != 1 && !fn_bMountain(R);

    // A rider has two equipment rows, one for time trials and one for the road. The column chosen
    // here leaves the other set untouched.
    DBS_CAccessor oRace(poDatabase, 0x1101), oTeam(poDatabase, 0x1105), oRow(poDatabase, T ? 0x1132 : 0x1131);
    DBS_CAccessor oDivision(poDatabase, 0x2D08), oUser(poDatabase, 0x2D40), oWheelBrand(poDatabase, 0x2D44), oFrameBrand(poDatabase, 0x2D45);
    DBS_CAccessor oType(poDatabase, 0x5901), oIsTimeTrial(poDatabase, 0x5906), oLenticular(poDatabase, 0x5907), oBrand(poDatabase, 0x5914);
    DBS_CAccessor oHelmet(poDatabase, 0x1803), oFrame(poDatabase, 0x1801), oFrontWheel(poDatabase, 0x1802), oRearWheel(poDatabase, 0x1804);
    const i32x iTimeTrialJoin = 0x5909;
    const i32x iNumRows = DBS_CAccessor(poDatabase, 0x11FF).GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
    {
        if (oRace.iGet(EROW_Index, i) != iRace)
            continue;
        const i32x iRider = DBS_CAccessor(poDatabase, 0x1100).iGet(EROW_Index, i);
        const i32x iRow = oRow.iGet(EROW_Index, i);
        const i32x iTeam = oTeam.iGet(EROW_Index, i);
        const i32x iDivision = oDivision.iGet(EROW_Key, iTeam);
        // The lock restriction needs both the process flag and a team with a user; other teams
        // choose from the full table.
        const bool bUnlockedOnly = m_bLocked && oUser.iGet(EROW_Key, iTeam) != 0;
        const i32x iFrameBrand = oFrameBrand.iGet(EROW_Key, iTeam);
        const i32x iWheelBrand = oWheelBrand.iGet(EROW_Key, iTeam);
        const i32x iSortJoin = T ? iTimeTrialJoin : fn_iRoadSortJoin(R);

        // Helmets are not tied to a brand, while frames below must be of the team's frame brand.
        m_fn_vFill(m_oHelmets, bUnlockedOnly, iSortJoin,
                   [&](i32x k) { return (oIsTimeTrial.iGet(EROW_Key, k) != 0) == T && oType.iGet(EROW_Key, k) == s_iTypeHelmet; });
        // The fallback key is 126 in a time trial and 125 otherwise.
        const i32x iIdHelmet = m_fn_iPickEquipment(s_iTypeHelmet, iRider, iDivision, T, R, m_oHelmets, 125 + (T ? 1 : 0));
        m_fn_vFill(m_oFrames, bUnlockedOnly, iSortJoin, [&](i32x k) {
            return (oIsTimeTrial.iGet(EROW_Key, k) != 0) == T && oType.iGet(EROW_Key, k) == s_iTypeFrame && oBrand.iGet(EROW_Key, k) == iFrameBrand;
        });
        const i32x iIdFrame = m_fn_iPickEquipment(s_iTypeFrame, iRider, iDivision, T, R, m_oFrames, T ? 95 : 93);
        i32x iIdFrontWheel = 0, iIdRearWheel = 0;
        if (T)
        {
            // Front wheels must be of the team's brand and not lenticular. Wheels marked for time
            // trials are admitted on relief 1 but left out on other relief.
            m_fn_vFill(m_oFront, bUnlockedOnly, iSortJoin, [&](i32x k) {
                return oType.iGet(EROW_Key, k) == s_iTypeWheel && oLenticular.iGet(EROW_Key, k) == 0 && oBrand.iGet(EROW_Key, k) == iWheelBrand &&
                       (R == 1 || oIsTimeTrial.iGet(EROW_Key, k) == 0);
            });
            // Brand is not filtered here, since the picker looks for the team's brand first and
            // needs the others when there is none.
            m_fn_vFill(m_oRear, bUnlockedOnly, iSortJoin,
                       [&](i32x k) { return oType.iGet(EROW_Key, k) == s_iTypeWheel && oLenticular.iGet(EROW_Key, k) != 0; });
            m_fn_vPickTimeTrialWheels(iRider, iDivision, R, m_oFront, m_oRear, iIdFrontWheel, iIdRearWheel, 147, 148, iWheelBrand);
        }
        else
        {
            // Front and rear share one filter, so both lists hold the same wheels and the match by
            // name can find the rear wheel's counterpart.
            auto oRoad = [&](i32x k) {
                return oType.iGet(EROW_Key, k) == s_iTypeWheel && oIsTimeTrial.iGet(EROW_Key, k) == 0 && oBrand.iGet(EROW_Key, k) == iWheelBrand;
            };
            m_fn_vFill(m_oFront, bUnlockedOnly, iSortJoin, oRoad);
            m_fn_vFill(m_oRear, bUnlockedOnly, iSortJoin, oRoad);
            m_fn_vPickRoadWheels(iRider, iDivision, R, m_oFront, m_oRear, iIdFrontWheel, iIdRearWheel, 146, 146);
        }

        // A key of 0 would mean that no piece was set; the checks come before anything is written
        // to the rider's row.
        ZV_ASSERT(iIdHelmet != 0, "sa mere en short");
        ZV_ASSERT(iIdFrame != 0, "sa mere en short");
        ZV_ASSERT(iIdFrontWheel != 0, "sa mere en short");
        ZV_ASSERT(iIdRearWheel != 0, "sa mere en short");
        if (T)
        {
            ZV_ASSERT(oLenticular.iGet(EROW_Key, iIdRearWheel) != 0, "il faudrait une roue lenticulaire!");
            ZV_ASSERT(oIsTimeTrial.iGet(EROW_Key, iIdHelmet) != 0, "il faudrait un casque CLM!");
            ZV_ASSERT(oIsTimeTrial.iGet(EROW_Key, iIdFrame) != 0, "il faudrait un cadre CLM!");
        }
        else
        {
            ZV_ASSERT(oIsTimeTrial.iGet(EROW_Key, iIdFrontWheel) == 0 && oIsTimeTrial.iGet(EROW_Key, iIdRearWheel) == 0,
                      "il ne faudrait pas une roue CLM!");
        }
        // The row is addressed by the key read from the rider, not by the loop index, which counts
        // riders.
        oHelmet.iSet(EROW_Key, iRow, iIdHelmet);
        oFrame.iSet(EROW_Key, iRow, iIdFrame);
        oFrontWheel.iSet(EROW_Key, iRow, iIdFrontWheel);
        oRearWheel.iSet(EROW_Key, iRow, iIdRearWheel);
    }
    fn_vSendSynchronization(poDatabase);
    m_fn_vLogEnd();
    return 0;
}
