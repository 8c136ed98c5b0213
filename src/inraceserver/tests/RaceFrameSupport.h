// What the race frame's and the quick simulation's tests share: a fresh sample-world database
// per test (the frame writes indexes and results into it), riders entered into a race, the
// creator's setup of a sample stage, and a capture of the log.
#pragma once
#include "IRS_TestSupport.h"
#include "inraceserver/IRS2_Races.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/BonusSprint.h"
#include "platform/Plat_Debug.h"
#include <algorithm>
#include <functional>
#include <unistd.h>

namespace IRS_Test
{
// Text the log receives while it lives.
class CLogCapture
{
public:
    CLogCapture()
    {
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("race").c_str(), 1, 4);
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) { m_oText += _szText ? _szText : ""; });
    }
    ~CLogCapture()
    {
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
    }
    size_t Count(const std::string &_roText) const
    {
        size_t uiCount = 0;
        for (size_t p = m_oText.find(_roText); p != std::string::npos; p = m_oText.find(_roText, p + 1))
            ++uiCount;
        return uiCount;
    }
    bool Has(const std::string &_roText) const { return Count(_roText) > 0; }
    std::string m_oText;

private:
    Test_CTempFolder m_oFolder;
};

// A port of this test program's own for the race's actor server.
inline ui32x fn_uiTestPort()
{
    return 20000u + ui32x(getpid()) % 30000u;
}

// A sample-world game database of the test's own.
struct SRaceDatabase
{
    std::unique_ptr<DBS_CDatabaseData> m_poDb = std::make_unique<DBS_CDatabaseData>(nullptr);
    bool m_bBuilt = WG_fn_bBuildGameDatabase(*m_poDb, WG_DEFAULT_SEED);
    DBS_CDatabase *get() const { return m_poDb.get(); }
};

// Keys of a table's rows whose column holds a value, ascending.
inline std::vector<i32x> fn_aiRowsWhere(DBS_CDatabase *_poDb, i32x _iColumn, i32x _iValue)
{
    std::vector<i32x> aiKeys;
    DBS_CAccessor oColumn(_poDb, _iColumn), oKey(_poDb, _iColumn & ~0xFF);
    for (i32x i = 0; i < oColumn.GetNumRows(); ++i)
        if (oColumn.iGet(EROW_Index, i) == _iValue)
            aiKeys.push_back(oKey.iGet(EROW_Index, i));
    std::sort(aiKeys.begin(), aiKeys.end());
    return aiKeys;
}

// The first _iTeams trade teams ride the race with at most _iPerTeam riders each (lowest ids);
// nobody else rides it. Answers the riders entered.
inline std::vector<i32x> fn_aiEnterRace(DBS_CDatabase *_poDb, i32x _iRace, i32x _iTeams, i32x _iPerTeam)
{
    DBS_CAccessor(_poDb, 0x2D0B).iSetAllRows(0);
    DBS_CAccessor(_poDb, 0x1101).iSetAllRows(0);
    DBS_CAccessor(_poDb, 0x1130).iSetAllRows(0);
    DBS_CAccessor oTeamRace(_poDb, 0x2D0B), oRiderRace(_poDb, 0x1101);
    std::vector<i32x> aiRiders;
    for (i32x iTeam = 1; iTeam <= _iTeams; ++iTeam)
    {
        oTeamRace.iSet(EROW_Key, iTeam, _iRace);
        std::vector<i32x> aiTeam = fn_aiRowsWhere(_poDb, 0x1105, iTeam);
        if (i32x(aiTeam.size()) > _iPerTeam)
            aiTeam.resize(size_t(_iPerTeam));
        for (i32x iCyclist : aiTeam)
        {
            oRiderRace.iSet(EROW_Key, iCyclist, _iRace);
            aiRiders.push_back(iCyclist);
        }
    }
    return aiRiders;
}

// As fn_aiEnterRace, and each entered rider gets the race classification rows the game manager
// writes before the start (the time row is the one the riders read).
inline void fn_vEnterRaceWithClassification(DBS_CDatabase *_poDb, i32x _iRace, i32x _iTeams, i32x _iPerTeam)
{
    DBS_CAccessor(_poDb, 0xC400).DeleteAllRows();
    i32x iKey = 1;
    for (i32x iCyclist : fn_aiEnterRace(_poDb, _iRace, _iTeams, _iPerTeam))
    {
        const i32x iRow = DBS_CAccessor(_poDb, 0xC400).AddRowEx(iKey++);
        DBS_CAccessor(_poDb, 0xC401).iSet(EROW_Index, iRow, _iRace);
        DBS_CAccessor(_poDb, 0xC402).iSet(EROW_Index, iRow, iCyclist);
        DBS_CAccessor(_poDb, 0xC404).iSet(EROW_Index, iRow, 1);
        DBS_CAccessor(_poDb, 0xC405).iSet(EROW_Index, iRow, 0);
    }
}

// The first stage of the sample world that satisfies the test.
inline const WG_SStage *fn_poFindStage(const std::function<bool(const WG_SStage &)> &_rfnWanted)
{
    for (const WG_SStage &roStage : fn_roWorld().m_oPlan.m_oStages)
        if (_rfnWanted(roStage))
            return &roStage;
    return nullptr;
}

// A race day of a sample stage as the game object creates it: the stage read from its file,
// no route spline when simulated, sprint definitions that declare the recorder's type 8.
struct SRaceDay
{
    SRoute m_oRoute;
    CBonusSprint m_oBonus;
    IRS2_SRaceSetup m_oSetup;

    SRaceDay(const WG_SStage &_roStage, bool _bQuick)
    {
        m_oRoute = fn_oSampleRoute(_roStage, !_bQuick);
        m_oBonus.oMapRaceBonus[8];
        m_oSetup.m_poSpline = _bQuick ? nullptr : m_oRoute.get();
        m_oSetup.m_poStage = m_oRoute.m_spStage;
        m_oSetup.m_poSprintBonus = &m_oBonus;
        m_oSetup.m_iStageId = _roStage.m_iKey;
        m_oSetup.m_uiPort = fn_uiTestPort();
        m_oSetup.m_bQuickSimulation = _bQuick ? 1 : 0;
    }
};

// The arrival record of a stopped race: (cyclist id, time) in recording order.
inline std::vector<std::pair<i32x, i32x>> fn_aoArrival(IRS2_CAbstractRace &_roRace)
{
    std::vector<std::pair<i32x, i32x>> aoRows;
    IRS2_CSprintManager *poSprints = _roRace.m_fn_poGetSprintManager();
    const i32x iNum = poSprints->m_fn_iGetNumSprints();
    const IRS2_CSprintRecord *poArrival = iNum > 0 ? poSprints->m_fn_poGetSprintRecord(iNum - 1) : nullptr;
    for (i32x k = 0; poArrival && k < poArrival->m_fn_iGetNumCyclistRecorded(); ++k)
        aoRows.push_back({poArrival->m_fn_iGetRecordedCyclistId(k), poArrival->m_fn_iGetRecordedValue(k)});
    return aoRows;
}
} // namespace IRS_Test
