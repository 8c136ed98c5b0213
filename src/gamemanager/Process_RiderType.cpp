/*
 * Ranks the riders once under seven criteria and stores for each the criterion where he stands
 * best, his place there and the stars that place earns. The monthly slot and the direct slot both
 * end in m_fn_vCompute, which rewrites the three columns from the fresh ranking; s_fn_iLevel turns
 * type and place into stars.
 */
#include "gamemanager/Process_RiderType.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/Common.h"
#include "gamemanager/CyclistRanks.h"
#include "gamemanager/SeasonTables.h"

GM2_CGameProcess_RiderType::GM2_CGameProcess_RiderType()
{
    m_fn_vSetName("RiderType");
    m_oSlotMonth.Bind1(this, &GM2_CGameProcess_RiderType::m_fn_vMonth);
    m_oSlotCompute.Bind0(this, &GM2_CGameProcess_RiderType::m_fn_vCompute);
}

GM2_CGameProcess_RiderType::~GM2_CGameProcess_RiderType()
{
    m_oSlotMonth.DisconnectAll();
    m_oSlotCompute.DisconnectAll();
}

i32x GM2_CGameProcess_RiderType::s_fn_iLevel(i32x _iType, i32x _iPlace)
{
    static const i32x s_a7x6_iBounds[7][6] = {{3, 7, 15, 30, 50, 80},  {5, 12, 20, 32, 55, 70}, {4, 12, 20, 30, 40, 65},
                                              {4, 10, 15, 25, 45, 75}, {4, 10, 20, 35, 50, 70}, {3, 8, 15, 25, 40, 65},
                                              {5, 10, 20, 30, 45, 60}};
    if (_iType < 1 || _iType > 7)
    {
        ZV_ASSERT(false, fn_szFormat("Unknown Cyclist rider type : %d", _iType));
        return 0;
    }
    // The bounds rise along a row, so the first one that holds gives the most stars. Type 1, place
    // 10: above 3 and 7 but within 15, so k = 2 and 4 stars; place 81 gets 0.
    for (i32x k = 0; k < 6; k++)
        if (_iPlace <= s_a7x6_iBounds[_iType - 1][k])
            return 6 - k;
    return 0;
}

i32x GM2_CGameProcess_RiderType::m_fn_vMonth(const Timer_CTime *)
{
    return m_fn_vCompute();
}

i32x GM2_CGameProcess_RiderType::m_fn_vCompute()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    m_fn_vLogStart();
    DBS_CAccessor oType(poDatabase, 0x1171), oPlace(poDatabase, 0x1181), oStar(poDatabase, 0x1184);
    CCyclistRanks oRanks;
    oRanks.m_fn_vCompute(&oType, GM2_fn_fCriteriumRiderType, 15000, 7);
    oRanks.m_fn_vAssign();
    for (i32x i = 0; i < oRanks.m_fn_iGetNumCyclists(); i++)
    {
        const i32x iCyclist = oRanks.m_fn_iGetCyclist(i);
        i32x iBest = -1, iPlace = 10000;
        for (i32x j = 0; j < 7; j++)
        {
            // A negative rank means no standing in that criterion. The strict comparison leaves a
            // tie to the lower type.
            const i32x f = oRanks.m_fn_iGetRank(i, j);
            if (f >= 0 && f < iPlace)
                iBest = j, iPlace = f;
        }
        // A rider ranked nowhere keeps his stored type, place and stars.
        if (iBest < 0)
        {
            ZV_ASSERT(oType.iGet(EROW_Key, iCyclist) != 0, "ca pue du cul pour les type rider");
            continue;
        }
        // Types and places are stored from 1, while criteria and ranks count from 0.
        oType.iSet(EROW_Key, iCyclist, iBest + 1);
        oPlace.iSet(EROW_Key, iCyclist, iPlace + 1);
        oStar.iSet(EROW_Key, iCyclist, s_fn_iLevel(iBest + 1, iPlace + 1));
    }
    m_fn_vLogEnd();
    return 0;
}
