// Helpers of the career processes: draws, team loops, dates and bad-row reports.
#include "gamemanager/CareerTools.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic/SystemTime.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_Table.h"
#include "gamemanager/Common.h"
#include "platform/Plat_Random.h"
#include <cmath>

// Gives the career processes their random draws, their choice of teams, conversions of dates and
// amounts, and quick reads of the player's own rows. The functions keep no state of their own: the
// draws advance shared generators, and the database is handed in by the caller. The single-team
// test and the team list apply the same exclusions, so a change to one belongs in the other too.
f32x GM2_fn_fPercent()
{
    return fn_poGetRandom()->m_fn_fRandRange(0.0f, 100.0f);
}

i32x GM2_fn_iDraw(i32x _iMin, i32x _iMax)
{
    return fn_poGetRandom()->m_fn_iRandRange(_iMin, _iMax);
}

f32x GM2_fn_fCPercent()
{
    return f32x(Plat_fn_iRand()) / 32767.0f * 100.0f;
}

bool GM2_fn_bIsCareerTeam(DBS_CDatabase *_poDatabase, i32x _iTeam)
{
    // The order matters: the null test precedes the accessors, and the national flag is read only
    // for a key that exists.
    return _poDatabase && _iTeam > 0 && _iTeam != 61 && _iTeam != 62 && DBS_CAccessor(_poDatabase, 0x2D00).IsKey(_iTeam) &&
           DBS_CAccessor(_poDatabase, 0x2D42).iGet(EROW_Key, _iTeam) == 0;
}

std::vector<i32x> GM2_fn_aiGetCareerTeams(DBS_CDatabase *_poDatabase, bool _bActiveOnly)
{
    std::vector<i32x> aiTeams;
    if (!_poDatabase)
        return aiTeams;
    // The three accessors cover columns of one table, so row index i means the same team in each.
    DBS_CAccessor oKey(_poDatabase, 0x2D00), oNational(_poDatabase, 0x2D42), oState(_poDatabase, 0x2D01);
    const i32x iNumRows = oKey.GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
    {
        const i32x iTeam = oKey.iGet(EROW_Index, i);
        if (iTeam <= 0 || iTeam == 61 || iTeam == 62 || oNational.iGet(EROW_Index, i) != 0)
            continue;
        if (_bActiveOnly && oState.iGet(EROW_Index, i) != 1)
            continue;
        aiTeams.push_back(iTeam);
    }
    return aiTeams;
}

i32x GM2_fn_iDateOf(i32x _iDay, i32x _iMonth, i32x _iYear)
{
    return fn_iMakeDate(_iDay, _iMonth, _iYear);
}

void GM2_fn_vSplitDate(i32x _iDate, i32x &_riDay, i32x &_riMonth, i32x &_riYear)
{
    Timer_CTime oTime;
    oTime.m_fn_vSetLocalTime(_iDate);
    _riDay = oTime.m_fn_iGetMDay();
    _riMonth = oTime.m_fn_iGetMonth();
    _riYear = oTime.m_fn_iGetYear();
}

i32x GM2_fn_iToInt(f32x _fValue)
{
    // NaN is the only value unequal to itself. It fails both range tests below, so it must be
    // caught before the cast, which is undefined for it.
    if (!(_fValue == _fValue))
        return 0;
    // 2147483520 is the largest float below 2^31; the next one no longer fits an int.
    if (_fValue >= 2147483520.0f)
        return 2147483520;
    if (_fValue <= -2147483520.0f)
        return -2147483520;
    return i32x(_fValue);
}

i32x GM2_fn_iRound250(f32x _fAmount)
{
    const i32x iAmount = GM2_fn_iToInt(_fAmount);
    // The remainder takes the sign of the amount, so 1130 becomes 1000 and -1130 becomes -1000.
    return iAmount - iAmount % 250;
}

void GM2_fn_vReportRow(const char *_szProcess, const char *_szText)
{
    LOG_LINE("[%s] %s", _szProcess, _szText);
}

i32x GM2_fn_iPlayerManager(DBS_CDatabase *_poDatabase)
{
    DBS_CAccessor oKey(_poDatabase, 0x1E00);
    return _poDatabase && oKey.GetNumRows() > 0 ? oKey.iGet(EROW_Index, 0) : 0;
}

i32x GM2_fn_iPlayerTeam(DBS_CDatabase *_poDatabase)
{
    DBS_CAccessor oTeam(_poDatabase, 0x3A0B);
    return _poDatabase && oTeam.GetNumRows() > 0 ? oTeam.iGet(EROW_Index, 0) : 0;
}

i32x GM2_fn_iTableJoin(DBS_CDatabase *_poDatabase, const char *_szTable)
{
    DBS_CTable *poTable = _poDatabase ? _poDatabase->GetTableByName(_szTable) : nullptr;
    return poTable ? (poTable->GetTableId() << 8) | 0xFF : 0;
}
