// The morale rules. Every value is read from and written to the game database that
// "GetGameManagerDB" answers; the tables of bounds are the game's own balance.
#include "gamemanager/CyclistMoral.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "gamemanager/GameManager_Abstract.h"
#include <algorithm>
#include <climits>
#include <initializer_list>
#include <utility>

namespace
{
using Band = std::pair<f32x, i32x>;

// Asked for on each use, like the riders' tables, so nothing from an earlier database is kept
// between calls.
DBS_CDatabase *s_fn_poDatabase()
{
    return RegFire0(GetGameManagerDB);
}

// Integer part of a float read from the database, saturated.
i32x s_fn_iTruncate(f32x _fValue)
{
    // NaN becomes 0 here because neither comparison below would catch it.
    if (!(_fValue == _fValue))
        return 0;
    if (_fValue >= 2147483520.0f)
        return INT_MAX;
    if (_fValue <= -2147483648.0f)
        return INT_MIN;
    return i32x(_fValue);
}

// The first band whose bound is at least x, else the last value.
i32x s_fn_iAtMost(f32x _fX, std::initializer_list<Band> _oBands, i32x _iElse)
{
    // The first match wins, so the bounds must be listed in ascending order and each belongs to
    // its own band. With {390, 60}, {400, 70} and 85 as the last value, 390 gives 60, 390.5 gives
    // 70 and 401 gives 85.
    for (const Band &roBand : _oBands)
        if (_fX <= roBand.first)
            return roBand.second;
    return _iElse;
}

// The first band whose bound is below x, else the last value.
i32x s_fn_iAbove(f32x _fX, std::initializer_list<Band> _oBands, i32x _iElse)
{
    // Here the bounds must descend, and a value equal to a bound falls to the next band. With {83,
    // 2}, {80, 0}, {77, -2}, a value of 80 gives -2 and 80.5 gives 0.
    for (const Band &roBand : _oBands)
        if (_fX > roBand.first)
            return roBand.second;
    return _iElse;
}

// Only divisions 10 and 11 have tables. Callers use the false answer to fall back on a neutral
// value: 50 for a base, 0 for an effect.
bool s_fn_bKnownDivision(i32x _iDivision, i32x _iCyclist)
{
    if (_iDivision == 10 || _iDivision == 11)
        return true;
    ZV_ASSERT(false, fn_szFormat("Unknown divison ID %d for team of cyclist ID %d", _iDivision, _iCyclist));
    return false;
}

i32x s_fn_iRank(DBS_CDatabase *_poDatabase, i32x _iKey)
{
    return DBS_CAccessor(_poDatabase, 0x5401).iGet(EROW_Key, _iKey);
}

// Bonus of a leader (statuts 1, 2, 3) for a team-mate of statut 5.
i32x s_fn_iLeaderBonus(const GM2_CCyclistMoral::SRider &_roT, const GM2_CCyclistMoral::SRider &_roO)
{
    // The leader's value must be strictly above 410, so one at exactly 410 brings nothing.
    if (_roO.m_iS != 5 || !(_roT.m_fV > 410.0f))
        return 0;
    const f32x vO = _roO.m_fV;
    if (_roT.m_iA == 1)
    {
        if (vO > 360.0f && vO <= 362.0f)
            return 10;
        return s_fn_iAtMost(vO, {{365, 20}, {367, 40}, {370, 55}, {380, 65}, {390, 75}}, 0);
    }
    if (_roT.m_iA == 2)
    {
        if (vO > 365.0f && vO <= 367.0f)
            return 5;
        return s_fn_iAtMost(vO, {{370, 15}, {380, 25}, {390, 35}}, 0);
    }
    // Only 1 and 2 in m_iA bring a bonus.
    return 0;
}
} // namespace

GM2_CCyclistMoral::GM2_CCyclistMoral()
{
    // The three methods are reached through signals. SetIACyclistStatut itself fires
    // SetCyclistStatut that way, so its choices take effect only while this slot is connected.
    m_oSlotSetCyclistStatut.Bind2(this, &GM2_CCyclistMoral::SetCyclistStatut, "SetCyclistStatut");
    RegSignal_SetCyclistStatut()->Connect(&m_oSlotSetCyclistStatut);
    m_oSlotSetIACyclistStatut.Bind0(this, &GM2_CCyclistMoral::SetIACyclistStatut, "SetIACyclistStatut");
    RegSignal_SetIACyclistStatut()->Connect(&m_oSlotSetIACyclistStatut);
    m_oSlotValidCyclistsStatut.Bind1(this, &GM2_CCyclistMoral::ValidCyclistsStatut, "ValidCyclistsStatut");
    RegSignal_ValidCyclistsStatut()->Connect(&m_oSlotValidCyclistsStatut);
}

GM2_CCyclistMoral::~GM2_CCyclistMoral()
{
    m_oSlotValidCyclistsStatut.DisconnectAll();
    m_oSlotSetIACyclistStatut.DisconnectAll();
    m_oSlotSetCyclistStatut.DisconnectAll();
}

// Returns a copy of the team's riders as they stand now. Later writes to the database don't show
// in it, which SetCyclistStatut relies on to find the old morale and SetIACyclistStatut has to
// work round. Without a database the list is empty.
std::vector<GM2_CCyclistMoral::SRider> GM2_CCyclistMoral::m_fn_oReadTeam(i32x _iTeam)
{
    std::vector<SRider> oTeam;
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return oTeam;
    DBS_CAccessor oKey(poDatabase, 0x1100), oTeamOf(poDatabase, 0x1105), oC(poDatabase, 0x1106),
        oS(poDatabase, 0x110E), oP(poDatabase, 0x110F), oD(poDatabase, 0x1110), oA(poDatabase, 0x1111),
        oB(poDatabase, 0x1112), oAge(poDatabase, 0x1126), oClass(poDatabase, 0x1153), oV(poDatabase, 0x1154),
        oMorale(poDatabase, 0x1159);
    const i32x iNumRows = oKey.GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
    {
        if (oTeamOf.iGet(EROW_Index, i) != _iTeam)
            continue;
        // The values are matched to SRider's fields by position, so this order and the order of
        // the struct must change together.
        oTeam.push_back(SRider{oKey.iGet(EROW_Index, i), oC.iGet(EROW_Index, i), oS.iGet(EROW_Index, i),
                               oP.iGet(EROW_Index, i), oD.iGet(EROW_Index, i), oA.iGet(EROW_Index, i),
                               oB.iGet(EROW_Index, i), oAge.iGet(EROW_Index, i), oClass.iGet(EROW_Index, i),
                               oV.fGet(EROW_Index, i), oMorale.fGet(EROW_Index, i)});
    }
    // Sorting by key makes the result independent of the order of the rows in the table.
    std::stable_sort(oTeam.begin(), oTeam.end(), [](const SRider &a, const SRider &b) { return a.m_iKey < b.m_iKey; });
    return oTeam;
}

// The morale a rider would have from his own statut, value, character and rivals, before the
// team-mates' effects. The result isn't bounded and can be below 0 or above 100; SetCyclistStatut
// does the clamping.
i32x GM2_CCyclistMoral::m_fn_iBase(const SRider &_roRider, const std::vector<SRider> &_roTeam, i32x _iDivision)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    const SRider &R = _roRider;
    const f32x v = R.m_fV;
    const bool b10 = _iDivision == 10;
    // Indexed directly by statut 1 to 5, so element 0 stays unused. The rider himself is left out
    // of the counts: N1 > 0 means that someone else has statut 1.
    i32x a6_iN[6] = {0, 0, 0, 0, 0, 0};
    for (const SRider &roOther : _roTeam)
        if (roOther.m_iKey != R.m_iKey && roOther.m_iS >= 1 && roOther.m_iS <= 5)
            a6_iN[roOther.m_iS]++;
    const i32x N1 = a6_iN[1], N2 = a6_iN[2], N3 = a6_iN[3], N5 = a6_iN[5];
    // The first term of a statut's base, 50 in an unknown division.
    auto Term = [&](std::initializer_list<Band> _o10, i32x _iElse10, std::initializer_list<Band> _o11, i32x _iElse11,
                    bool _bAbove) {
        if (!s_fn_bKnownDivision(_iDivision, R.m_iKey))
            return 50;
        // Statut 3 is judged on characteristic 6 and not on the general value. Its bounds are
        // listed from high to low, hence the switch to s_fn_iAbove.
        const f32x x = _bAbove ? RegFire2(GetCyclistCarac, 6, R.m_iKey) : v;
        if (_bAbove)
            return b10 ? s_fn_iAbove(x, _o10, _iElse10) : s_fn_iAbove(x, _o11, _iElse11);
        return b10 ? s_fn_iAtMost(x, _o10, _iElse10) : s_fn_iAtMost(x, _o11, _iElse11);
    };

    i32x iBase = 0;
    switch (R.m_iS)
    {
    case 1:
        // Example in division 10: value 405 gives 85, then m_iA 1 adds 10, m_iB 3 adds 5 and m_iP
        // 6 adds 10, which makes 110. Another rider of statut 1 takes off 35 and leaves 75.
        iBase = Term({{390, 60}, {400, 70}}, 85,
                     {{365, 70}, {370, 85}, {375, 100}, {380, 85}, {385, 75}, {390, 60}, {400, 50}, {410, 40}}, 20, false);
        iBase += R.m_iA == 1 ? 10 : R.m_iA == 3 ? -15 : 0;
        iBase += R.m_iB == 3 ? 5 : R.m_iB == 1 ? -10 : 0;
        iBase += (R.m_iP == 2 || R.m_iP == 3) ? 5 : R.m_iP == 6 ? 10 : 0;
        if (R.m_iA == 1)
        {
            iBase += (N1 > 0 ? -35 : 0) + (N2 == 2 ? -10 : N2 > 2 ? -20 : 0);
            // Team-mates of statut 5 count in the base only from a value of 410, and only from
            // three of them upwards.
            if (v >= 410.0f)
                iBase += N5 >= 5 ? 10 : N5 == 4 ? 8 : N5 == 3 ? 5 : 0;
        }
        else if (R.m_iA == 2)
            iBase += (N1 > 0 ? -20 : 0) + (N2 == 2 ? -5 : N2 > 2 ? -10 : 0);
        else
            iBase += (N1 > 0 ? -15 : 0) + (N2 > 2 ? -5 : 0);
        break;
    case 2:
        // Both tables rise to 90 and fall again, so a rider too strong for the statut is unhappy
        // with it too. In division 10 the peak lies above 380 and up to 385.
        iBase = Term({{370, 70}, {375, 80}, {380, 85}, {385, 90}, {390, 75}, {395, 60}, {400, 50}, {410, 40}}, 25,
                     {{370, 70}, {375, 80}, {380, 90}, {385, 75}, {390, 55}, {395, 50}, {400, 40}, {410, 30}}, 10, false);
        // The test on m_iB takes precedence: a rider with m_iB 1 gains 10 even when m_iA is 1, and
        // the loss of 15 applies only to the others with m_iA 1.
        if (R.m_iA == 1 && R.m_iB != 1)
            iBase -= 15;
        else if (R.m_iB == 1)
            iBase += 10;
        iBase += R.m_iP == 1 ? -10 : (R.m_iP == 4 || R.m_iP == 5) ? 5 : (R.m_iP == 6 || R.m_iP == 8) ? 10 : 0;
        // The ranks of the two statuts are compared, not their numbers. The penalty applies when
        // the rank of m_iD is the lower one.
        if (poDatabase && s_fn_iRank(poDatabase, R.m_iD) < s_fn_iRank(poDatabase, 2))
            iBase -= 15;
        iBase += N2 == 3 ? -6 : N2 == 4 ? -15 : N2 > 4 ? -25 : 0;
        // An extra loss for a strong rider with m_iA 1 who has someone of statut 1 beside him. It
        // grows with his value: 15 at 392, and 50 above 410.
        if (N1 > 0 && R.m_iA == 1 && v > 380.0f)
            iBase += s_fn_iAtMost(v, {{385, -5}, {390, -10}, {395, -15}, {400, -20}, {410, -35}}, -50);
        break;
    case 3:
        // The base is the sum of two readings, this one on characteristic 6 and the next on the
        // general value. In division 10, characteristic 81 gives 68 and value 372 adds 14, so 82
        // before the other adjustments.
        iBase = Term({{84, 75}, {82, 70}, {80, 68}, {78, 65}, {76, 60}, {74, 55}, {72, 50}, {70, 45}, {68, 40}, {66, 35}}, 15,
                     {{82, 70}, {80, 80}, {77, 75}, {74, 70}, {72, 62}, {70, 56}, {68, 50}, {66, 44}, {64, 35}}, 20, true);
        if (b10)
            iBase += s_fn_iAtMost(v, {{365, 8}, {370, 12}, {375, 14}, {380, 18}, {385, 20}}, 22);
        else if (_iDivision == 11)
            iBase += s_fn_iAtMost(v, {{340, 0}, {350, 5}, {355, 10}, {360, 15}, {365, 20}, {370, 15}, {380, 5}}, 0);
        else
            s_fn_bKnownDivision(_iDivision, R.m_iKey);
        iBase += R.m_iP == 1 ? -10 : R.m_iP == 4 ? 10 : R.m_iP == 5 ? 5 : (R.m_iP == 6 || R.m_iP == 8) ? 15 : 0;
        if (R.m_iA == 1)
            iBase += 5;
        if (poDatabase && s_fn_iRank(poDatabase, R.m_iD) < s_fn_iRank(poDatabase, 3))
            iBase -= 10;
        if (R.m_iA == 1)
            iBase += N3 == 2 ? -5 : N3 > 2 ? -15 : 0;
        break;
    case 4:
        // The peak of 90 is above 365 and up to 370 in division 10, and ten lower in division 11.
        // Past the last bound nothing is left.
        iBase = Term({{360, 80}, {365, 85}, {370, 90}, {375, 70}, {377, 60}, {380, 55}, {382, 45}, {385, 35}, {390, 30}, {400, 15}}, 0,
                     {{350, 80}, {355, 85}, {360, 90}, {362, 70}, {365, 60}, {370, 55}, {372, 45}, {375, 35}, {380, 25}, {385, 15}}, 0,
                     false);
        break;
    case 5:
        // The tables only go down: the lower the value, the happier the rider is with statut 5.
        iBase = Term({{355, 100}, {360, 90}, {362, 80}, {365, 70}, {367, 50}, {370, 35}, {380, 25}, {390, 15}}, 0,
                     {{345, 100}, {350, 90}, {352, 80}, {355, 70}, {357, 50}, {360, 35}, {365, 25}, {370, 15}}, 0, false);
        break;
    case 6:
        // One table serves both divisions and the division adds a fixed amount afterwards. An
        // unknown division therefore adds 0 here and raises no assertion.
        iBase = s_fn_iAtMost(v, {{350, 75}, {360, 70}, {365, 65}, {370, 60}, {375, 55}, {380, 50}, {385, 45}, {390, 35}, {400, 25}}, 15);
        iBase += b10 ? 10 : _iDivision == 11 ? 4 : 0;
        iBase += R.m_iClass == 6 ? 2 : R.m_iClass == 7 ? 6 : R.m_iClass == 8 ? 10 : 0;
        break;
    case 7:
        iBase = Term({{350, 100}, {360, 90}, {365, 80}, {370, 70}, {375, 60}, {380, 55}, {385, 45}, {390, 35}, {395, 20}, {400, 10}}, 0,
                     {{335, 100}, {340, 90}, {345, 75}, {350, 65}, {355, 55}, {360, 45}, {365, 30}, {370, 20}, {375, 10}}, 0, false);
        break;
    case 8:
        // The last value is negative, so the further deductions below can take the base far under
        // 0. It is brought back into range only after the effects are added.
        iBase = Term({{344, 75}, {347, 70}, {350, 65}, {353, 60}, {356, 55}, {359, 40}, {362, 25}, {365, 20}, {370, 10}, {480, 0}}, -50,
                     {{330, 75}, {335, 70}, {340, 65}, {345, 55}, {350, 50}, {355, 40}, {360, 30}, {365, 20}, {370, 0}}, -50, false);
        // Up to the age of 25, the higher the class, the more statut 8 costs, up to 40 points for
        // class 8.
        if (R.m_iAge <= 25)
            iBase += R.m_iClass == 4 ? -5 : R.m_iClass == 5 ? -10 : R.m_iClass == 6 ? -20 : R.m_iClass == 7 ? -30 : R.m_iClass == 8 ? -40 : 0;
        iBase += R.m_iD == 1 ? -50 : (R.m_iD == 2 || R.m_iD == 3) ? -40 : R.m_iD == 4 ? -35 : (R.m_iD == 5 || R.m_iD == 6) ? -25 : R.m_iD == 7 ? -15 : 0;
        iBase += R.m_iP == 1 ? -20 : (R.m_iP == 2 || R.m_iP == 3) ? -15 : R.m_iP == 4 ? -10 : (R.m_iP >= 5 && R.m_iP <= 7) ? -5 : 0;
        if (R.m_iB == 1)
            iBase += 10;
        break;
    case 9:
        // A constant, matching SetCyclistStatut, which also forces 50 for statut 9 after all the
        // adjustments.
        iBase = 50;
        break;
    default:
        ZV_ASSERT(false, fn_szFormat("Unknown statut ID %d for cyclist ID %d", R.m_iS, R.m_iKey));
        iBase = 0;
        break;
    }
    return iBase;
}

// What rider T, through his statut, brings to or takes from the morale of team-mate O. The effect
// runs one way, so the caller has to ask for each ordered pair.
i32x GM2_CCyclistMoral::m_fn_iEffect(const SRider &T, const SRider &O, i32x _iDivision)
{
    const f32x vT = T.m_fV;
    const bool b10 = _iDivision == 10;
    auto Term = [&](f32x _fX, std::initializer_list<Band> _o10, i32x _iElse10, std::initializer_list<Band> _o11, i32x _iElse11) {
        if (!s_fn_bKnownDivision(_iDivision, O.m_iKey))
            return 0;
        return b10 ? s_fn_iAbove(_fX, _o10, _iElse10) : s_fn_iAbove(_fX, _o11, _iElse11);
    };
    // A team-mate with m_iB 3 isn't affected by T's character; for the others m_iA 1 helps and 3
    // harms.
    auto Character = [&](i32x _iGood, i32x _iBad) { return O.m_iB != 3 ? (T.m_iA == 1 ? _iGood : T.m_iA == 3 ? _iBad : 0) : 0; };

    i32x iEffect = 0;
    switch (T.m_iS)
    {
    case 1:
        // Example in division 10: T at 402 gives 4, his m_iA 1 adds 8 for an O whose m_iB is 2,
        // and O's m_iC 3 adds 2, so 14. The leader bonus stays 0, as 402 isn't above 410.
        iEffect = Term(vT, {{410, 10}, {405, 6}, {400, 4}, {395, 2}, {390, 0}, {385, -5}, {380, -10}, {370, -30}}, -50,
                       {{375, 10}, {370, 5}, {365, 0}, {360, -10}, {355, -30}}, -50);
        iEffect += Character(8, -8);
        iEffect += O.m_iC >= 5 ? 3 : (O.m_iC == 3 || O.m_iC == 4) ? 2 : O.m_iC < 1 ? -3 : 0;
        iEffect += s_fn_iLeaderBonus(T, O);
        break;
    case 2:
        iEffect = Term(vT, {{380, 5}, {375, 2}, {370, 0}, {365, -5}, {360, -15}}, -25,
                       {{365, 5}, {360, 2}, {355, 0}, {350, -5}, {340, -15}}, -25);
        iEffect += Character(5, -5) + s_fn_iLeaderBonus(T, O);
        break;
    case 3:
    {
        // The characteristic is asked for only in a known division. Otherwise Term returns 0
        // whatever the value passed.
        const f32x sT = (b10 || _iDivision == 11) ? RegFire2(GetCyclistCarac, 6, T.m_iKey) : 0.0f;
        iEffect = Term(sT, {{83, 2}, {80, 0}, {77, -2}, {74, -5}}, -10, {{80, 3}, {77, 1}, {74, 0}, {72, -2}, {70, -5}}, -10);
        iEffect += Character(5, -5) + s_fn_iLeaderBonus(T, O);
        break;
    }
    case 4:
        iEffect = Term(vT, {{370, 2}, {365, 0}, {360, -2}, {355, -5}, {350, -15}}, -25,
                       {{355, 2}, {350, 0}, {345, -2}, {335, -5}, {330, -15}}, -25);
        break;
    case 5:
        iEffect = Term(vT, {{365, 3}, {360, 2}, {355, 1}, {350, 0}, {345, -2}, {340, -5}, {330, -10}}, -20,
                       {{350, 3}, {345, 2}, {340, 1}, {332, 0}, {325, -2}, {320, -5}, {315, -10}}, -20);
        break;
    case 7:
    {
        // A team-mate with m_iB 3 gets nothing at all from a rider of statut 7.
        if (O.m_iB == 3)
            break;
        iEffect += T.m_iA == 1 ? 1 : T.m_iA == 3 ? -1 : 0;
        iEffect += T.m_iB == 1 ? 1 : T.m_iB == 3 ? -3 : 0;
        // Indexed by class 1 to 8 with an unused element 0. The range test below keeps other
        // classes from reading outside the table.
        static const i32x s_a9_iClass[9] = {0, -10, -6, -4, -2, 0, 1, 2, 3};
        if (T.m_iClass >= 1 && T.m_iClass <= 8)
            iEffect += s_a9_iClass[T.m_iClass];
        iEffect += T.m_iC == 0 ? -2 : T.m_iC == 1 ? -1 : T.m_iC == 3 ? 1 : T.m_iC == 4 ? 2 : T.m_iC > 4 ? 3 : 0;
        // Riders up to 25 gain from a statut 7 team-mate of class 3 or more, on top of the class
        // table. For class 8 that makes 3 and 4, so 7 in all.
        if (O.m_iAge <= 25)
            iEffect += T.m_iClass == 6 ? 2 : T.m_iClass == 7 ? 3 : T.m_iClass == 8 ? 4 : (T.m_iClass >= 3 && T.m_iClass <= 5) ? 1 : 0;
        break;
    }
    default:
        break;
    }
    return iEffect;
}

// Gives the base alone, without effects, team adjustments or clamping, so it can differ from the
// morale stored for the same rider. An unknown rider gives 0, which is also a possible base.
i32x GM2_CCyclistMoral::m_fn_iGetBase(i32x _iCyclist)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase || !DBS_CAccessor(poDatabase, 0x1100).IsKey(_iCyclist))
        return 0;
    const i32x iTeam = DBS_CAccessor(poDatabase, 0x1105).iGet(EROW_Key, _iCyclist);
    const i32x iDivision = DBS_CAccessor(poDatabase, 0x2D08).iGet(EROW_Key, iTeam);
    const std::vector<SRider> oTeam = m_fn_oReadTeam(iTeam);
    for (const SRider &roRider : oTeam)
        if (roRider.m_iKey == _iCyclist)
            return m_fn_iBase(roRider, oTeam, iDivision);
    return 0;
}

// Changing one statut recalculates the morale of the whole team, because the counts in the bases
// and the effects between team-mates depend on everyone's statut. A first pass collects bases and
// effects, a second one writes the results.
void GM2_CCyclistMoral::SetCyclistStatut(i32x _iCyclist, i32x _iStatut)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase || !DBS_CAccessor(poDatabase, 0x1100).IsKey(_iCyclist))
    {
        ZV_ASSERT(false, fn_szFormat("SetCyclistStatut : no cyclist ID %d", _iCyclist));
        return;
    }
    // Must be written before m_fn_oReadTeam, so that the copy below already holds the new statut.
    // The morale in that copy is still the old one.
    DBS_CAccessor(poDatabase, 0x110E).iSet(EROW_Key, _iCyclist, _iStatut);
    const i32x iTeam = DBS_CAccessor(poDatabase, 0x1105).iGet(EROW_Key, _iCyclist);
    const i32x iDivision = DBS_CAccessor(poDatabase, 0x2D08).iGet(EROW_Key, iTeam);
    const bool bHuman = RegFire1(IsHumanTeam, iTeam) != 0;
    const std::vector<SRider> oTeam = m_fn_oReadTeam(iTeam);
    const size_t n = oTeam.size();

    std::vector<i32x> oBase(n, 0), oEffect(n, 0);
    i32x iNumLeaders = 0, iNumLow = 0;
    DBS_CAccessor oMorale(poDatabase, 0x1159), oChange(poDatabase, 0x118A);
    for (size_t r = 0; r < n; r++)
    {
        const SRider &R = oTeam[r];
        oBase[r] = m_fn_iBase(R, oTeam, iDivision);
        oMorale.fSet(EROW_Key, R.m_iKey, f32x(oBase[r]));
        // Effects between team-mates are worked out only for human teams, and only from the
        // statuts m_fn_iEffect handles. Riders of statut 9 receive none.
        if (bHuman && ((R.m_iS >= 1 && R.m_iS <= 5) || R.m_iS == 7))
            for (size_t o = 0; o < n; o++)
                if (o != r && oTeam[o].m_iS != 9)
                    oEffect[o] += m_fn_iEffect(R, oTeam[o], iDivision);
        if (R.m_iS != 9)
        {
            if (R.m_iS == 1 || R.m_iS == 2)
                iNumLeaders++;
            if (R.m_iC <= 1)
                iNumLow++;
        }
    }

    bool bNoLeader = false;
    // Only division 10 cares about a missing leader. The best rider by value who is neither statut
    // 3 nor 9 decides: at 376 or less nobody is fit to lead, and the whole team gets the bonus
    // below.
    if (iNumLeaders == 0 && iDivision == 10)
    {
        std::vector<size_t> oByValue(n);
        for (size_t r = 0; r < n; r++)
            oByValue[r] = r;
        std::stable_sort(oByValue.begin(), oByValue.end(), [&](size_t a, size_t b) { return oTeam[a].m_fV > oTeam[b].m_fV; });
        for (size_t r : oByValue)
            if (oTeam[r].m_iS != 3 && oTeam[r].m_iS != 9)
            {
                bNoLeader = oTeam[r].m_fV <= 376.0f;
                break;
            }
    }
    // True when at least half of the team has m_iC 1 or less, for example 10 of 20. Riders of
    // statut 9 count in the team's size but not among the low ones.
    const bool bCrowd = f32x(n) * 0.5f <= f32x(iNumLow);

    for (size_t r = 0; r < n; r++)
    {
        const SRider &R = oTeam[r];
        i32x iMorale = oBase[r] + oEffect[r];
        // Compensation for a team without a possible leader, largest for m_iB 1.
        if (bNoLeader)
            iMorale += R.m_iB == 1 ? 12 : R.m_iB == 2 ? 8 : 5;
        if (bCrowd)
            iMorale -= 5;
        // Placed after the adjustments so that none of them reaches statut 9.
        if (R.m_iS == 9)
            iMorale = 50;
        const f32x fMorale = f32x(std::clamp(iMorale, 0, 100));
        oMorale.fSet(EROW_Key, R.m_iKey, fMorale);
        // The change is measured from the morale in the copy, because the stored column has been
        // overwritten by now.
        oChange.fSet(EROW_Key, R.m_iKey, fMorale - R.m_fMorale);
    }
}

// Chooses the statuts of the computer's teams in division 10, then validates every computer team.
// Each choice goes through SetCyclistStatut, so the team's morale is recalculated after each
// rider.
void GM2_CCyclistMoral::SetIACyclistStatut()
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return;
    DBS_CAccessor oTeamKey(poDatabase, 0x2D00), oDivision(poDatabase, 0x2D08);
    std::vector<i32x> oValidated;
    for (i32x i = 0; i < oTeamKey.GetNumRows(); i++)
    {
        const i32x iTeam = oTeamKey.iGet(EROW_Index, i);
        if (RegFire1(IsHumanTeam, iTeam) || RegFire1(IsNationalTeam, iTeam) || iTeam == DYN_team_LOOSER_TEAM ||
            iTeam == DYN_team_YOUNG_FREE_RIDERS)
            continue;
        // Recorded before the division test: teams outside division 10 keep the statuts they have,
        // but are still validated at the end.
        oValidated.push_back(iTeam);
        if (oDivision.iGet(EROW_Index, i) != 10)
            continue;
        const std::vector<SRider> oTeam = m_fn_oReadTeam(iTeam);
        for (const SRider &R : oTeam)
        {
            const f32x v = R.m_fV;
            const i32x iClass = R.m_iClass, iAge = R.m_iAge;
            i32x m;
            if (v > 350.0f)
            {
                // Riders up to 25, with a value up to 370 and a class above 4, get statut 6 before
                // their strength is looked at.
                if (iAge <= 25 && v <= 370.0f && iClass > 4)
                    m = 6;
                else if (RegFire2(GetCyclistCarac, 6, R.m_iKey) <= 78.0f)
                    m = v > 410.0f ? 1 : v > 380.0f ? 2 : v > 365.0f ? 4 : 5;
                else
                    m = v > 370.0f ? 3 : 4;
            }
            else if (iAge > 25)
            {
                // Statut 8 is the default for a rider over 25 at 350 or less. Statut 7 replaces it
                // only for a class above 4 with characteristic 14 above 9, and only while no
                // team-mate holds it.
                m = 8;
                if (iClass > 4 && RegFire2(GetCyclistCarac, 14, R.m_iKey) > 9.0f)
                {
                    // The statuts as they stand now: earlier choices of this loop count.
                    bool bTaken = false;
                    // Read from the database because oTeam was copied before the loop and would
                    // still show the old statuts.
                    DBS_CAccessor oStatut(poDatabase, 0x110E);
                    for (const SRider &roOther : oTeam)
                        if (roOther.m_iKey != R.m_iKey && oStatut.iGet(EROW_Key, roOther.m_iKey) == 7)
                        {
                            bTaken = true;
                            break;
                        }
                    if (!bTaken)
                        m = 7;
                }
            }
            else
                m = ((v > 330.0f && iClass > 4) || (v <= 330.0f && iClass > 6)) ? 6 : 8;
            RegFire2(SetCyclistStatut, R.m_iKey, m);
        }
    }
    // Validation waits until every choice is made, so levels and points come from the final morale
    // and not from one halfway through the team.
    for (i32x iTeam : oValidated)
        ValidCyclistsStatut(iTeam);
}

// Puts the chosen statuts in force, derives each rider's level and cap from his morale, and totals
// the points of the team's manager.
void GM2_CCyclistMoral::ValidCyclistsStatut(i32x _iTeam)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return;
    const std::vector<SRider> oTeam = m_fn_oReadTeam(_iTeam);
    DBS_CAccessor oInForce(poDatabase, 0x110D), oPrevious(poDatabase, 0x110F), oLevel(poDatabase, 0x1183),
        oCap(poDatabase, 0x115A);
    // (morale above, points, level, cap)
    static const f32x s_a7x4_fLevels[7][4] = {{90, 12, 7, 99}, {75, 8, 6, 99}, {60, 5, 5, 90}, {45, 0, 4, 75},
                                              {30, 2, 3, 60},  {15, 1, 2, 45}, {-1e30f, 0, 1, 30}};
    // The total starts from 0 and replaces the manager's counter at the end, the same one that
    // discussions and objectives add to.
    i32x iPoints = 0;
    f32x fSum = 0.0f;
    for (const SRider &R : oTeam)
    {
        // Must come before the next line, which overwrites the statut in force. Validating twice
        // in a row therefore makes the previous statut equal to the current one.
        oPrevious.iSet(EROW_Key, R.m_iKey, oInForce.iGet(EROW_Key, R.m_iKey));
        oInForce.iSet(EROW_Key, R.m_iKey, R.m_iS);
        // The rows run from high to low and the first match wins. Morale 75 isn't above 75, so it
        // takes the next row: 5 points, level 5, cap 90. The second test makes the last row catch
        // whatever is left.
        for (const auto &rafLevel : s_a7x4_fLevels)
            if (R.m_fMorale > rafLevel[0] || rafLevel[0] < -1e29f)
            {
                iPoints += i32x(rafLevel[1]);
                oLevel.iSet(EROW_Key, R.m_iKey, i32x(rafLevel[2]));
                oCap.fSet(EROW_Key, R.m_iKey, rafLevel[3]);
                break;
            }
        fSum += R.m_fMorale;
    }
    if (!oTeam.empty())
    {
        const f32x fAverage = fSum / f32x(oTeam.size());
        // The team bonus starts at an average of 60.
        if (fAverage >= 60.0f)
        {
            // The factor is 1/99. An average of 80 gives about 0.808, and 150 times that adds 121
            // points.
            const f32x t = fAverage * 0.01010101f;
            ZV_ASSERT(t <= 1.0f, "Bad parameter.");
            // Added in 64 bits and then clamped, so the sum can't overflow a 32-bit integer.
            iPoints = i32x(std::clamp<i64x>(i64x(iPoints) + s_fn_iTruncate(150.0f * t), INT_MIN, INT_MAX));
        }
    }
    // The points go to the manager of the team validated, not to the first manager row.
    if (RegFire1(IsHumanTeam, _iTeam))
        DBS_CAccessor(poDatabase, 0x2D40, 0x3A14, 0x1E0F).iSet(EROW_Key, _iTeam, iPoints);
}
