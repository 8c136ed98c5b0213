// Classifications. The rank column doubles as the tie-break key: computations write a key there
// and the ranking sorts stably on it before the value. The finish record is outside input from
// the race server: it is read up to its count and 200 riders, and unknown riders are dropped.
#include "gamemanager/Process_Classification.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "gamemanager/BonusSprint.h"
#include "gamemanager/IRS2_SprintRecord.h"
#include "gamemanager/SeasonTables.h"
#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>

namespace
{
// These numbers form the low byte of a column code, with the table number above it. Number 0 is
// missing from the list because CTable uses the bare table code for the row key.
enum
{
    // Holds a stage key in the stage table and a race key in the race table.
    COL_Owner = 1,
    // A row belongs either to a rider or to a team: the rows created here fill one of these two
    // columns and leave the other at 0, and the lookups rely on that.
    COL_Cyclist = 2,
    COL_Team = 3,
    COL_Type = 4,
    // For the time types this is a time in thousandths of a second, whose last three digits can
    // briefly hold a counter that keeps riders of one group apart. Zero means no result, and the
    // ranking skips it.
    COL_Value = 5,
    COL_Rank = 6,
    COL_State = 7,
    // Links a stage row to the race row that its result is added to; it is written for the stage
    // table only.
    COL_RaceRow = 8,
};

void s_fn_vReport(const char *_szMessage)
{
    // The text is copied before it is used twice, so the log line stays the same even if the
    // caller's format buffer is reused in between. A null message becomes an empty one. Callers do
    // not count on this function to stop them: each goes on with its own return, skip or repair.
    const std::string oMessage = _szMessage ? _szMessage : "";
    ZV_ASSERT(false, oMessage.c_str());
    LOG_LINE("[Process_Classification] %s", oMessage.c_str());
}

i32x s_fn_iAdd(i32x _iA, i32x _iB)
{
    // The sum is made in 64 bits and then held within the i32x range, so 2147483000 + 1000 gives
    // 2147483647 and does not wrap to a negative value that would rank first among times.
    return i32x(std::clamp<i64x>(i64x(_iA) + i64x(_iB), INT_MIN, INT_MAX));
}

// One of the two classification tables, addressed by row key.
class CTable
{
public:
    CTable(DBS_CDatabase *_poDatabase, i32x _iTable) : m_poDatabase(_poDatabase), m_iTable(_iTable) {}

    // Table number and column are packed into one code, so column 5 of a table ends in the byte
    // 05. The accessor is built anew for each call, which keeps this class free of cached state.
    i32x Get(i32x _iColumn, i32x _iKey) { return DBS_CAccessor(m_poDatabase, (m_iTable << 8) | _iColumn).iGet(EROW_Key, _iKey); }
    void Set(i32x _iColumn, i32x _iKey, i32x _iValue)
    {
        DBS_CAccessor(m_poDatabase, (m_iTable << 8) | _iColumn).iSet(EROW_Key, _iKey, _iValue);
    }
    // Keys of the rows of an owner (stage or race) and a type, in table order.
    std::vector<i32x> Rows(i32x _iOwner, i32x _iType)
    {
        // The keys are collected into a list of their own, so callers may change or add rows while
        // they walk the result. Each call scans the whole table.
        std::vector<i32x> aiKeys;
        DBS_CAccessor oKey(m_poDatabase, m_iTable << 8), oOwner(m_poDatabase, (m_iTable << 8) | COL_Owner),
            oType(m_poDatabase, (m_iTable << 8) | COL_Type);
        const i32x iNumRows = oKey.GetNumRows();
        for (i32x i = 0; i < iNumRows; i++)
            if (oOwner.iGet(EROW_Index, i) == _iOwner && oType.iGet(EROW_Index, i) == _iType)
                aiKeys.push_back(oKey.iGet(EROW_Index, i));
        return aiKeys;
    }
    // The row of a rider (or, with _bTeam, of a team); 0 when none.
    i32x Find(i32x _iOwner, i32x _iType, i32x _iId, bool _bTeam = false)
    {
        // When several rows match, the first in table order wins. A team lookup also demands a
        // cyclist of 0, so that a rider's row can never stand in for the team's.
        for (i32x iKey : Rows(_iOwner, _iType))
            if (Get(_bTeam ? COL_Team : COL_Cyclist, iKey) == _iId && (!_bTeam || Get(COL_Cyclist, iKey) == 0))
                return iKey;
        return 0;
    }
    i32x Add(i32x _iOwner, i32x _iCyclist, i32x _iTeam, i32x _iType, i32x _iRank, i32x _iValue, i32x _iState, i32x _iRaceRow = 0)
    {
        const i32x iKey = DBS_CAccessor(m_poDatabase, m_iTable << 8).AddRow(EROW_Key, 0);
        Set(COL_Owner, iKey, _iOwner);
        Set(COL_Cyclist, iKey, _iCyclist);
        Set(COL_Team, iKey, _iTeam);
        Set(COL_Type, iKey, _iType);
        Set(COL_Rank, iKey, _iRank);
        Set(COL_Value, iKey, _iValue);
        Set(COL_State, iKey, _iState);
        // The race table has no such link, so the argument is ignored there.
        if (m_iTable == GM2_CLASSIF_TABLE_Stage)
            Set(COL_RaceRow, iKey, _iRaceRow);
        return iKey;
    }

private:
    DBS_CDatabase *m_poDatabase;
    i32x m_iTable;
};

bool s_fn_bTimeType(i32x _iType)
{
    // For these types the lowest value is best; the others, such as points and mountain, rank the
    // highest value first.
    return _iType == STA_classification_type_zvm5_TIME || _iType == STA_classification_type_zvm5_YOUNG ||
           _iType == STA_classification_type_zvm5_TEAM;
}

// These are the types carried from stage to race by m_fn_vAddStageToRace. The ladder type is
// absent, so its race values change only through the bonus rules.
const i32x s_aiRankedTypes[] = {STA_classification_type_zvm5_TIME, STA_classification_type_zvm5_MOUNTAIN,
                                STA_classification_type_zvm5_POINTS, STA_classification_type_zvm5_YOUNG,
                                STA_classification_type_zvm5_TEAM};

// Riders of a race in table order.
std::vector<i32x> s_fn_aiRaceCyclists(DBS_CDatabase *_poDatabase, i32x _iRace)
{
    std::vector<i32x> aiCyclists;
    DBS_CAccessor oKey(_poDatabase, 0x1100), oRace(_poDatabase, 0x1101);
    const i32x iNumRows = oKey.GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
        if (oRace.iGet(EROW_Index, i) == _iRace)
            aiCyclists.push_back(oKey.iGet(EROW_Index, i));
    return aiCyclists;
}

i32x s_fn_iPromisePenalty(i32x _iClass)
{
    // The result is a negative morale change taken from a fixed list, not computed from the class
    // number: 26 costs 6, 28 costs 7 and 29 costs 5. An unlisted class is reported and costs
    // nothing.
    switch (_iClass)
    {
    case 20: return -20;
    case 21: return -15;
    case 22:
    case 23: return -12;
    case 24: return -10;
    case 25: return -8;
    case 26: return -6;
    case 28: return -7;
    case 29: return -5;
    default: s_fn_vReport("Unknown UCI class"); return 0;
    }
}
} // namespace

// Race rows and stage rows are both created from this list, which is what makes them match. A
// change here therefore affects both, and races already under way may then lack race rows for the
// new types.
std::vector<i32x> GM2_fn_aiRiderClassificationTypes(DBS_CDatabase *_poDatabase, i32x _iRace, i32x _iCyclist)
{
    std::vector<i32x> aiTypes = {STA_classification_type_zvm5_TIME};
    if (DBS_CAccessor(_poDatabase, "STA_race.fkIDnewUCI_class.STA_UCI_class.gene_b_secondary_classifications").iGet(EROW_Key, _iRace) != 0)
    {
        aiTypes.push_back(STA_classification_type_zvm5_MOUNTAIN);
        aiTypes.push_back(STA_classification_type_zvm5_POINTS);
        // The limit is inclusive: a value of 25 still gets a young row, 26 does not. Without the
        // secondary classifications flag there is no young row at all.
        if (DBS_CAccessor(_poDatabase, 0x1126).iGet(EROW_Key, _iCyclist) <= 25)
            aiTypes.push_back(STA_classification_type_zvm5_YOUNG);
    }
    return aiTypes;
}

// Binds the nine slots to this object's methods. Three of them are also connected to their
// registry signals right here, each after its Bind so that a fired signal finds its target ready;
// the other six are only bound.
GM2_CGameProcess_Classification::GM2_CGameProcess_Classification()
{
    m_fn_vSetName("Classif");
    m_oSlotEndStage.Bind4(this, &GM2_CGameProcess_Classification::m_fn_vEndStage);
    m_oSlotCreateStageRows.Bind1(this, &GM2_CGameProcess_Classification::m_fn_vCreateStageRows);
    m_oSlotCreateRaceRows.Bind1(this, &GM2_CGameProcess_Classification::m_fn_vCreateRaceRows);
    m_oSlotExportLastResults.Bind1(this, &GM2_CGameProcess_Classification::m_fn_vExportLastResults, "ExportLastResults");
    RegSignal_ExportLastResults()->Connect(&m_oSlotExportLastResults);
    m_oSlotCleanUpClassifications.Bind1(this, &GM2_CGameProcess_Classification::m_fn_vCleanUpClassifications);
    m_oSlotRecordSeasonRankings.Bind0(this, &GM2_CGameProcess_Classification::m_fn_vRecordSeasonRankings);
    m_oSlotClearClassifications.Bind1(this, &GM2_CGameProcess_Classification::m_fn_vClearClassifications);
    m_oSlotGeneratePipo.Bind0(this, &GM2_CGameProcess_Classification::m_fn_vGeneratePipoNationalChampions, "GeneratePipoNationalChampions");
    RegSignal_GeneratePipoNationalChampions()->Connect(&m_oSlotGeneratePipo);
    m_oSlotGetJournalTitle.Bind0(this, &GM2_CGameProcess_Classification::m_fn_iGetJournalTitleFormated, "GetJournalTitleFormated");
    RegSignal_GetJournalTitleFormated()->Connect(&m_oSlotGetJournalTitle);
}

// Each slot is disconnected before the object goes away, otherwise a later signal would call a
// method on a destroyed process.
GM2_CGameProcess_Classification::~GM2_CGameProcess_Classification()
{
    m_oSlotEndStage.DisconnectAll();
    m_oSlotCreateStageRows.DisconnectAll();
    m_oSlotCreateRaceRows.DisconnectAll();
    m_oSlotExportLastResults.DisconnectAll();
    m_oSlotCleanUpClassifications.DisconnectAll();
    m_oSlotRecordSeasonRankings.DisconnectAll();
    m_oSlotClearClassifications.DisconnectAll();
    m_oSlotGeneratePipo.DisconnectAll();
    m_oSlotGetJournalTitle.DisconnectAll();
}

// The database is fetched on each call and may be null. The signal handlers test it first, and the
// stage methods that do not test it rely on m_fn_vEndStage having done so.
DBS_CDatabase *GM2_CGameProcess_Classification::m_fn_poGetDatabase() const
{
    return GM2_fn_poGetDatabase();
}

// ------------------------------------------------------------------------------------------
// Rows

i32x GM2_CGameProcess_Classification::m_fn_vCreateRaceRows(i32x /*_iRace*/)
{
    DBS_CDatabase *poDatabase = m_fn_poGetDatabase();
    // The race comes from the registry, not from the argument, which is ignored. With no current
    // race nothing is touched.
    const i32x iRace = RegFire0(GetCurrentRaceID);
    if (!poDatabase || iRace == 0)
        return 0;
    m_fn_vLogStart();
    DBS_CAccessor(poDatabase, "STA_race.fkIDleader").iSet(EROW_Key, iRace, 0);
    std::vector<i32x> aiCyclists = s_fn_aiRaceCyclists(poDatabase, iRace);
    DBS_CAccessor oWithdrawal(poDatabase, 0x1130), oTeam(poDatabase, 0x1105), oName(poDatabase, 0x111D), oBib(poDatabase, 0x11A0);
    DBS_CAccessor oOrder(poDatabase, "DYN_cyclist.fkIDstatut_valid.STA_cyclist_statut.gene_i_order");
    // Old withdrawal flags must go before the first stage, because m_fn_vCreateStageRows skips
    // flagged riders and the race ranking leaves them out.
    for (i32x iCyclist : aiCyclists)
        oWithdrawal.iSet(EROW_Key, iCyclist, 0);
    struct SRider
    {
        i32x m_iCyclist, m_iTeam, m_iOrder;
        std::string m_oName;
    };
    std::vector<SRider> aoRiders;
    for (i32x iCyclist : aiCyclists)
    {
        const char *szName = oName.szGet(EROW_Key, iCyclist);
        // A missing name is replaced by an empty one, since a std::string may not be built from a
        // null pointer.
        aoRiders.push_back({iCyclist, oTeam.iGet(EROW_Key, iCyclist), oOrder.iGet(EROW_Key, iCyclist), szName ? szName : ""});
    }
    // Riders are grouped by team, then ordered by the status order and by name. The bib numbering
    // below depends on the grouping, because it sees a new team only when the team changes from
    // one rider to the next.
    std::stable_sort(aoRiders.begin(), aoRiders.end(), [](const SRider &a, const SRider &b) {
        if (a.m_iTeam != b.m_iTeam)
            return a.m_iTeam < b.m_iTeam;
        if (a.m_iOrder != b.m_iOrder)
            return a.m_iOrder < b.m_iOrder;
        return a.m_oName < b.m_oName;
    });

    CTable oRaceTable(poDatabase, GM2_CLASSIF_TABLE_Race);
    const bool bLadder = RegFire0(GetLadderMode) != 0;
    std::vector<i32x> aiTeams;
    i32x iBib = 0;
    for (const SRider &roRider : aoRiders)
    {
        if (aiTeams.empty() || aiTeams.back() != roRider.m_iTeam)
        {
            aiTeams.push_back(roRider.m_iTeam);
            // Each team starts a new block of ten: the first team wears 1, 2, 3 and so on, the
            // second starts at 11, the third at 21. The blocks stay apart for teams of up to ten
            // riders.
            iBib = 10 * i32x(aiTeams.size() - 1);
        }
        oBib.iSet(EROW_Key, roRider.m_iCyclist, ++iBib);
        // Rows start with value 0, which m_fn_vRank treats as no result, so nobody is placed until
        // a stage has been added.
        for (i32x iType : GM2_fn_aiRiderClassificationTypes(poDatabase, iRace, roRider.m_iCyclist))
            oRaceTable.Add(iRace, roRider.m_iCyclist, 0, iType, 0, 0, GM2_CLASSIF_STATE_In);
        if (bLadder)
            oRaceTable.Add(iRace, roRider.m_iCyclist, 0, STA_classification_type_zvm5_LADDER, 0, 0, GM2_CLASSIF_STATE_In);
    }
    for (i32x iTeam : std::set<i32x>(aiTeams.begin(), aiTeams.end()))
        oRaceTable.Add(iRace, 0, iTeam, STA_classification_type_zvm5_TEAM, 0, 0, GM2_CLASSIF_STATE_In);
    m_fn_vLogEnd();
    return 0;
}

i32x GM2_CGameProcess_Classification::m_fn_vCreateStageRows(i32x _iStage)
{
    DBS_CDatabase *poDatabase = m_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    const i32x iRace = RegFire0(GetCurrentRaceID);
    m_fn_vLogStart();
    CTable oStageTable(poDatabase, GM2_CLASSIF_TABLE_Stage), oRaceTable(poDatabase, GM2_CLASSIF_TABLE_Race);
    DBS_CAccessor oWithdrawal(poDatabase, 0x1130), oTeam(poDatabase, 0x1105), oRaceOf(poDatabase, 0x1101);
    const bool bLadder = RegFire0(GetLadderMode) != 0;
    const std::vector<i32x> aiRaceCyclists = s_fn_aiRaceCyclists(poDatabase, iRace);
    std::set<i32x> oTeams;
    for (i32x iCyclist : aiRaceCyclists)
    {
        // Withdrawn riders get no stage rows, and their team is not noted either unless another
        // member still rides.
        if (oWithdrawal.iGet(EROW_Key, iCyclist) != 0)
            continue;
        if (oRaceOf.iGet(EROW_Key, iCyclist) != iRace)
        {
            s_fn_vReport(fn_szFormat("Cyclist ID %d is not in Race ID %d and we're trying to create his classification rows", iCyclist, iRace));
            continue;
        }
        oTeams.insert(oTeam.iGet(EROW_Key, iCyclist));
        std::vector<i32x> aiTypes = GM2_fn_aiRiderClassificationTypes(poDatabase, iRace, iCyclist);
        if (bLadder)
            aiTypes.push_back(STA_classification_type_zvm5_LADDER);
        for (i32x iType : aiTypes)
        {
            i32x iRaceRow = oRaceTable.Find(iRace, iType, iCyclist);
            // A missing race row is reported and then created, so that the stage result has
            // somewhere to go. The ladder is the exception: the rider simply gets no ladder row
            // for this stage.
            if (iRaceRow == 0)
            {
                s_fn_vReport(fn_szFormat("Can't find race classification row for cyclist ID %d with classification type %d", iCyclist, iType));
                if (iType == STA_classification_type_zvm5_LADDER)
                    continue;
                iRaceRow = oRaceTable.Add(iRace, iCyclist, 0, iType, 0, 0, GM2_CLASSIF_STATE_In);
            }
            // The state is read once, before it is changed. A row marked Withdrew after an earlier
            // stage becomes Out now, and in both cases the rider gets no stage row of this type.
            const i32x iState = oRaceTable.Get(COL_State, iRaceRow);
            if (iState == GM2_CLASSIF_STATE_Withdrew)
                oRaceTable.Set(COL_State, iRaceRow, GM2_CLASSIF_STATE_Out);
            if (iState == GM2_CLASSIF_STATE_Withdrew || iState == GM2_CLASSIF_STATE_Out)
                continue;
            // The rank starts as Out, so a rider who never reaches the finish keeps it; finishers
            // have it overwritten at the end of the stage.
            oStageTable.Add(_iStage, iCyclist, 0, iType, GM2_CLASSIF_RANK_Out, 0, GM2_CLASSIF_STATE_In, iRaceRow);
        }
    }
    for (i32x iTeam : oTeams)
    {
        // Unlike riders, teams start at rank 0. At the end of an individual stage, a rank still at
        // 0 is how m_fn_vAddStageToRace recognises a team without any finisher.
        const i32x iStageRow = oStageTable.Add(_iStage, 0, iTeam, STA_classification_type_zvm5_TEAM, 0, 0, GM2_CLASSIF_STATE_In);
        i32x iRaceRow = oRaceTable.Find(iRace, STA_classification_type_zvm5_TEAM, iTeam, true);
        if (iRaceRow == 0)
        {
            s_fn_vReport(fn_szFormat("Can't find race classification row for team ID %d ", iTeam));
            iRaceRow = oRaceTable.Add(iRace, 0, iTeam, STA_classification_type_zvm5_TEAM, 0, 0, GM2_CLASSIF_STATE_In);
        }
        oStageTable.Set(COL_RaceRow, iStageRow, iRaceRow);
    }

    // The following is done for the first stage of a race only. Two float columns of the starters
    // are reset, then riders promised this race but absent from it lose morale.
    if (DBS_CAccessor(poDatabase, 0x9512).iGet(EROW_Key, _iStage) == 1)
    {
        DBS_CAccessor oPrevious(poDatabase, 0x115B), oAccumulated(poDatabase, 0x115C), oMorale(poDatabase, 0x1159);
        for (i32x iCyclist : aiRaceCyclists)
        {
            oPrevious.fSet(EROW_Key, iCyclist, 0.0f);
            oAccumulated.fSet(EROW_Key, iCyclist, 0.0f);
        }
        const std::set<i32x> oRiders(aiRaceCyclists.begin(), aiRaceCyclists.end());
        DBS_CAccessor oPromiseCyclist(poDatabase, "DYN_promesse_course.fkIDcyclist"), oPromiseRace(poDatabase, "DYN_promesse_course.fkIDrace");
        const i32x iClass = DBS_CAccessor(poDatabase, 0x8503).iGet(EROW_Key, iRace);
        for (i32x i = 0; i < oPromiseCyclist.GetNumRows(); i++)
        {
            const i32x iCyclist = oPromiseCyclist.iGet(EROW_Index, i);
            // Promises for other races, and those kept because the rider is at the start, cost
            // nothing.
            if (oPromiseRace.iGet(EROW_Index, i) != iRace || oRiders.count(iCyclist))
                continue;
            // With class 24 a morale of 50 drops to 40; with class 20 a morale of 10 would reach
            // -10 and is held at 0.
            const f32x fMorale = oMorale.fGet(EROW_Key, iCyclist) + f32x(s_fn_iPromisePenalty(iClass));
            oMorale.fSet(EROW_Key, iCyclist, std::max(fMorale, 0.0f));
        }
    }
    m_fn_vLogEnd();
    return 0;
}

// ------------------------------------------------------------------------------------------
// Rankings

void GM2_CGameProcess_Classification::m_fn_vRank(i32x _iTable, i32x _iOwner, i32x _iType)
{
    // Ranks one type for one stage or race by collecting the eligible rows, sorting them and
    // writing 1, 2, 3 and so on into the rank column. Equal values still get different ranks. The
    // new ranks are the tie-break key of the next call, so ranking again without a change of
    // values keeps the order.
    DBS_CDatabase *poDatabase = m_fn_poGetDatabase();
    if (!poDatabase)
        return;
    const bool bRace = _iTable == GM2_CLASSIF_TABLE_Race;
    CTable oTable(poDatabase, _iTable);
    DBS_CAccessor oWithdrawal(poDatabase, 0x1130);
    struct SRow
    {
        i32x m_iKey, m_iRank, m_iValue;
    };
    std::vector<SRow> aoRows;
    const std::vector<i32x> aiKeys = oTable.Rows(_iOwner, _iType);
    // An Out state excludes a row in the race table only; Withdrew excludes it in both tables.
    auto bOut = [&](i32x _iState) { return _iState == GM2_CLASSIF_STATE_Withdrew || (bRace && _iState == GM2_CLASSIF_STATE_Out); };
    for (i32x iKey : aiKeys)
    {
        const i32x iValue = oTable.Get(COL_Value, iKey), iCyclist = oTable.Get(COL_Cyclist, iKey);
        // A row with value 0 is left out and keeps the rank it had, unless its state makes it Out
        // below.
        if (iValue == 0 || bOut(oTable.Get(COL_State, iKey)))
            continue;
        // Team rankings take only rows with a team and no rider, and the other types only rows
        // with a rider.
        if (_iType == STA_classification_type_zvm5_TEAM ? (iCyclist != 0 || oTable.Get(COL_Team, iKey) == 0) : iCyclist == 0)
            continue;
        if (bRace && iCyclist != 0 && oWithdrawal.iGet(EROW_Key, iCyclist) == 1)
            continue;
        aoRows.push_back({iKey, oTable.Get(COL_Rank, iKey), iValue});
    }
    const bool bAscending = s_fn_bTimeType(_iType);
    // Two stable sorts: the value decides, then the previous rank key, then table order.
    std::stable_sort(aoRows.begin(), aoRows.end(), [](const SRow &a, const SRow &b) { return a.m_iRank < b.m_iRank; });
    // For time values 100, 90, 100 with rank keys 5, 7, 3 the first sort gives keys 3, 5, 7. This
    // one moves 90 to the front and leaves key 3 before key 5, so the rows end as 7, 3, 5. It must
    // stay stable, or the first sort is lost.
    std::stable_sort(aoRows.begin(), aoRows.end(), [bAscending](const SRow &a, const SRow &b) {
        return bAscending ? a.m_iValue < b.m_iValue : a.m_iValue > b.m_iValue;
    });
    for (size_t i = 0; i < aoRows.size(); i++)
        oTable.Set(COL_Rank, aoRows[i].m_iKey, i32x(i + 1));
    for (i32x iKey : aiKeys)
        if (bOut(oTable.Get(COL_State, iKey)))
            oTable.Set(COL_Rank, iKey, GM2_CLASSIF_RANK_Out);
}

void GM2_CGameProcess_Classification::m_fn_vRankStage(i32x _iType)
{
    // The stage and race ranked by these two wrappers are the members set by m_fn_vEndStage, so
    // they are meaningful only after it has started.
    m_fn_vRank(GM2_CLASSIF_TABLE_Stage, m_iStage, _iType);
}

void GM2_CGameProcess_Classification::m_fn_vRankRace(i32x _iType)
{
    m_fn_vRank(GM2_CLASSIF_TABLE_Race, m_iRace, _iType);
}

void GM2_CGameProcess_Classification::m_fn_vCleanUpTime(i32x _iSource, i32x _iType)
{
    if (_iSource != STA_classification_source_zvm5_STAGE && _iSource != STA_classification_source_zvm5_RACE)
    {
        s_fn_vReport(fn_szFormat("Invalid source to clean up time : %d (not stage or race)", _iSource));
        return;
    }
    const bool bStage = _iSource == STA_classification_source_zvm5_STAGE;
    CTable oTable(m_fn_poGetDatabase(), bStage ? GM2_CLASSIF_TABLE_Stage : GM2_CLASSIF_TABLE_Race);
    for (i32x iKey : oTable.Rows(bStage ? m_iStage : m_iRace, _iType))
    {
        const i32x iValue = oTable.Get(COL_Value, iKey);
        // Drops the last three digits: 5400002 becomes 5400000. Riders of one group then share the
        // same time, while their order lives on in the rank column. This must therefore come after
        // the ranking that uses the counters.
        oTable.Set(COL_Value, iKey, iValue - iValue % 1000);
    }
}

void GM2_CGameProcess_Classification::m_fn_vYoungFromTime(i32x _iTable, i32x _iOwner)
{
    CTable oTable(m_fn_poGetDatabase(), _iTable);
    for (i32x iKey : oTable.Rows(_iOwner, STA_classification_type_zvm5_YOUNG))
    {
        // The young value is always a fresh copy of the rider's time in the same table, so the
        // time rows must be up to date first. A rider without a time row gets 0 and stays
        // unranked.
        const i32x iTimeRow = oTable.Find(_iOwner, STA_classification_type_zvm5_TIME, oTable.Get(COL_Cyclist, iKey));
        oTable.Set(COL_Value, iKey, iTimeRow ? oTable.Get(COL_Value, iTimeRow) : 0);
    }
    m_fn_vRank(_iTable, _iOwner, STA_classification_type_zvm5_YOUNG);
}

// ------------------------------------------------------------------------------------------
// The end of a stage

std::vector<GM2_CGameProcess_Classification::SFinisher> GM2_CGameProcess_Classification::m_fn_aoReadFinish()
{
    std::vector<SFinisher> aoFinish;
    if (!m_poSprintManager)
        return aoFinish;
    const i32x iNumSprints = m_poSprintManager->m_fn_iGetNumSprints();
    // The last sprint of the stage serves as the finish line. Without a manager, sprints or finish
    // record the list is empty, and the stage then adds no times.
    IRS2_CSprint *poFinish = iNumSprints > 0 ? m_poSprintManager->m_fn_poGetSprint(iNumSprints - 1) : nullptr;
    if (!poFinish)
        return aoFinish;
    // The count is limited to the array size, so a bad number cannot lead to reads past the end.
    const i32x iCount = std::clamp(poFinish->m_iNumCyclistRecorded, 0, IRS2_MAX_SPRINT_CYCLISTS);
    DBS_CAccessor oCyclist(m_fn_poGetDatabase(), 0x1100);
    for (i32x i = 0; i < iCount; i++)
    {
        const i32x iCyclist = poFinish->m_a_iCyclists[i];
        if (!oCyclist.IsKey(iCyclist))
        {
            s_fn_vReport(fn_szFormat("Unknown cyclist ID %d in the finish record", iCyclist));
            continue;
        }
        // The place is the position in the record, so a dropped rider leaves a gap: if the second
        // entry is unknown, the others get places 1, 3, 4.
        aoFinish.push_back({iCyclist, poFinish->m_a_iValues[i], i + 1});
    }
    return aoFinish;
}

// Entry point for a finished stage. The two untyped pointers must really be a sprint manager and a
// bonus table, as they are cast without a check. They are stored in members because the reading
// and bonus methods take them from there, and this class does not own them as far as this method
// goes.
i32x GM2_CGameProcess_Classification::m_fn_vEndStage(i32x _iStage, void *_poSprintManager, i32x /*_iUnused*/, void *_poBonus)
{
    DBS_CDatabase *poDatabase = m_fn_poGetDatabase();
    m_iStage = _iStage;
    m_poSprintManager = static_cast<IRS2_CSprintManager *>(_poSprintManager);
    m_poBonus = static_cast<CBonusSprint *>(_poBonus);
    if (!poDatabase)
        return 0;
    m_iRace = DBS_CAccessor(poDatabase, 0x9501).iGet(EROW_Key, _iStage);
    m_fn_vLogStart();
    // Values 1 and 2 are scored rider by rider and 3 by team. Other values add no results, but the
    // work after the stage still runs.
    switch (DBS_CAccessor(poDatabase, 0x9505).iGet(EROW_Key, _iStage))
    {
    case 1:
    case 2: m_fn_vIndividualStage(); break;
    case 3: m_fn_vTeamTimeTrialStage(); break;
    default: break;
    }
    m_fn_vAfterStage();
    m_fn_vLogEnd();
    return 0;
}

void GM2_CGameProcess_Classification::m_fn_vIndividualStage()
{
    DBS_CDatabase *poDatabase = m_fn_poGetDatabase();
    CTable oStageTable(poDatabase, GM2_CLASSIF_TABLE_Stage), oRaceTable(poDatabase, GM2_CLASSIF_TABLE_Race);
    // The gap is stored in seconds and turned into thousandths, the unit of the recorded times:
    // 1.0 becomes 1000.
    const f32x fGap = DBS_CAccessor(poDatabase, 0x9518).fGet(EROW_Key, m_iStage) * 1000.0f;
    DBS_CAccessor oTeam(poDatabase, 0x1105);

    // Sums up the first three finishers of a team: how many were counted, their total time and the
    // sum of their places, which breaks ties.
    struct STeam
    {
        i32x m_iNum = 0, m_iTime = 0, m_iKey = 0;
    };
    std::map<i32x, STeam> oTeams;
    const std::vector<SFinisher> aoFinish = m_fn_aoReadFinish();
    i32x iGroupTime = 0, iGroupCounter = 0, iPrevious = 0;
    for (size_t i = 0; i < aoFinish.size(); i++)
    {
        const i32x iRecorded = aoFinish[i].m_iTime;
        i32x iTime;
        // The first rider opens a group with his time cut to whole seconds. Later riders join
        // while they are within the gap of the rider just ahead, and get the group time plus a
        // counter. With a gap of 1000, the times 5400300, 5400900, 5401800 and 5403000 become
        // 5400000, 5400001, 5400002 and 5403000. A gap below one thousandth turns grouping off.
        if (i == 0 || fGap < 1.0f)
        {
            iTime = iGroupTime = iRecorded - iRecorded % 1000;
            iGroupCounter = 0;
        }
        else if (f32x(iRecorded) < f32x(iPrevious) + fGap)
            iTime = s_fn_iAdd(iGroupTime, ++iGroupCounter);
        else
        {
            iGroupCounter = 0;
            iTime = iGroupTime = iRecorded - iRecorded % 1000;
        }
        // The raw time is kept, not the group time, so a long unbroken line of riders counts as
        // one group however far it stretches.
        iPrevious = iRecorded;
        const i32x iCyclist = aoFinish[i].m_iCyclist, iRank = i32x(i + 1);
        const i32x iRow = oStageTable.Find(m_iStage, STA_classification_type_zvm5_TIME, iCyclist);
        if (iRow == 0)
            s_fn_vReport(fn_szFormat("Can't find stage classif for cyclist ID %d", iCyclist));
        else
        {
            oStageTable.Set(COL_Value, iRow, iTime);
            oStageTable.Set(COL_Rank, iRow, iRank);
        }
        STeam &roTeam = oTeams[oTeam.iGet(EROW_Key, iCyclist)];
        if (roTeam.m_iNum < 3)
        {
            roTeam.m_iNum++;
            // The counters are summed too, but cause no harm: with at most 200 finishers three of
            // them stay below 600, so the later clean-up removes them without touching the
            // seconds.
            roTeam.m_iTime = s_fn_iAdd(roTeam.m_iTime, iTime);
            roTeam.m_iKey += iRank;
        }
    }
    m_fn_vRankStage(STA_classification_type_zvm5_TIME);
    // This runs while the times still hold their counters, so young riders of one group keep their
    // finishing order.
    m_fn_vYoungFromTime(GM2_CLASSIF_TABLE_Stage, m_iStage);

    for (auto &[iTeam, roTeam] : oTeams)
    {
        const i32x iRow = oStageTable.Find(m_iStage, STA_classification_type_zvm5_TEAM, iTeam, true);
        if (iRow == 0)
        {
            s_fn_vReport(fn_szFormat("Ca commence mal, y'a pas d'enregistrement dans les classifs stage pour la team %d", iTeam));
            continue;
        }
        // A team with fewer than three finishers leaves the team classification, in the stage and
        // in the whole race, even though its riders carry on.
        if (roTeam.m_iNum < 3)
        {
            oStageTable.Set(COL_Value, iRow, 0);
            oStageTable.Set(COL_Rank, iRow, GM2_CLASSIF_RANK_Out);
            oStageTable.Set(COL_State, iRow, GM2_CLASSIF_STATE_Withdrew);
            if (const i32x iRaceRow = oStageTable.Get(COL_RaceRow, iRow))
                oRaceTable.Set(COL_State, iRaceRow, GM2_CLASSIF_STATE_Withdrew);
        }
        else
        {
            oStageTable.Set(COL_Value, iRow, roTeam.m_iTime);
            // The sum of places goes into the rank column as a tie-break key; the real team rank
            // is written further down.
            oStageTable.Set(COL_Rank, iRow, roTeam.m_iKey);
        }
    }
    // Stage bonuses find their riders through the ranks just written, so they cannot come before
    // the ranking.
    m_fn_vApplyBonuses(STA_classification_source_zvm5_SPRINT);
    m_fn_vApplyBonuses(STA_classification_source_zvm5_STAGE);
    // The counters must be gone before the stage is added to the race, otherwise they would pile
    // up in the totals from stage to stage.
    for (i32x iSource : {STA_classification_source_zvm5_STAGE, STA_classification_source_zvm5_RACE})
        for (i32x iType : {STA_classification_type_zvm5_TIME, STA_classification_type_zvm5_YOUNG, STA_classification_type_zvm5_TEAM})
            m_fn_vCleanUpTime(iSource, iType);
    m_fn_vAddStageToRace(true);
    m_fn_vYoungFromTime(GM2_CLASSIF_TABLE_Race, m_iRace);
    // Team ranking waits until the stage has been added to the race. Done earlier, it would
    // replace the sums of places by 1, 2, 3, and the race would lose its tie-break key.
    m_fn_vRankStage(STA_classification_type_zvm5_TEAM);
    // Race bonuses look riders up by race rank, so they need the race ranked with this stage
    // included.
    m_fn_vApplyBonuses(STA_classification_source_zvm5_RACE);
    m_fn_vApplyBonuses(STA_classification_source_zvm5_RACE_FINAL);
}

void GM2_CGameProcess_Classification::m_fn_vAddStageToRace(bool _bTeamRankZeroRule)
{
    DBS_CDatabase *poDatabase = m_fn_poGetDatabase();
    CTable oStageTable(poDatabase, GM2_CLASSIF_TABLE_Stage), oRaceTable(poDatabase, GM2_CLASSIF_TABLE_Race);
    for (i32x iType : s_aiRankedTypes)
    {
        for (i32x iRow : oStageTable.Rows(m_iStage, iType))
        {
            const i32x iRaceRow = oStageTable.Get(COL_RaceRow, iRow);
            // With the rule on, a team row still at rank 0 had no finisher and is put out of stage
            // and race. With the rule off it stays in and adds nothing.
            if (_bTeamRankZeroRule && iType == STA_classification_type_zvm5_TEAM && oStageTable.Get(COL_Rank, iRow) == 0)
            {
                oStageTable.Set(COL_Rank, iRow, GM2_CLASSIF_RANK_Out);
                oStageTable.Set(COL_State, iRow, GM2_CLASSIF_STATE_Withdrew);
                if (iRaceRow)
                {
                    oRaceTable.Set(COL_State, iRaceRow, GM2_CLASSIF_STATE_Withdrew);
                    oRaceTable.Set(COL_Rank, iRaceRow, GM2_CLASSIF_RANK_Out);
                }
            }
            if (iRaceRow)
            {
                oRaceTable.Set(COL_Value, iRaceRow, s_fn_iAdd(oRaceTable.Get(COL_Value, iRaceRow), oStageTable.Get(COL_Value, iRow)));
                // Ranks are added as well as values: a rider third in the race and twelfth today
                // gets the key 15, which decides between equal totals. The ranking after the loop
                // then turns these keys back into places. Large Out ranks are why the sum must not
                // wrap.
                oRaceTable.Set(COL_Rank, iRaceRow, s_fn_iAdd(oRaceTable.Get(COL_Rank, iRaceRow), oStageTable.Get(COL_Rank, iRow)));
            }
        }
        m_fn_vRankRace(iType);
    }
}

void GM2_CGameProcess_Classification::m_fn_vTeamTimeTrialStage()
{
    DBS_CDatabase *poDatabase = m_fn_poGetDatabase();
    CTable oStageTable(poDatabase, GM2_CLASSIF_TABLE_Stage);
    const f32x fGap = DBS_CAccessor(poDatabase, 0x9518).fGet(EROW_Key, m_iStage) * 1000.0f;
    DBS_CAccessor oTeam(poDatabase, 0x1105);
    std::map<i32x, std::vector<SFinisher>> oTeams;
    // Riders are grouped by team in finishing order, so index 4 below is the fifth rider of the
    // team across the line. Each group holds at least one rider.
    for (const SFinisher &roFinisher : m_fn_aoReadFinish())
        oTeams[oTeam.iGet(EROW_Key, roFinisher.m_iCyclist)].push_back(roFinisher);

    for (auto &[iTeam, raoRiders] : oTeams)
    {
        // The team's time is that of its fifth rider. With four or fewer the last rider's time
        // counts plus 300000 thousandths, which is five minutes: a last time of 3600000 gives
        // 3900000.
        const i32x iTeamTime =
            raoRiders.size() > 4 ? raoRiders[4].m_iTime : s_fn_iAdd(raoRiders.back().m_iTime, 300000);
        i32x iKey = 0, iPrevious = 0, iGroupTime = 0, iGroupCounter = 0;
        for (size_t i = 0; i < raoRiders.size(); i++)
        {
            // The first four riders are given the team time even if they crossed the line earlier;
            // from the fifth on a rider's own time is the starting point.
            i32x iTime = i < 4 ? iTeamTime : raoRiders[i].m_iTime;
            iTime -= iTime % 1000;
            if (i > 0 && f32x(iTime) < f32x(iPrevious) + fGap)
                iTime = s_fn_iAdd(iGroupTime, iGroupCounter++);
            else
            {
                iGroupTime = iTime;
                iGroupCounter = 0;
            }
            iPrevious = iTime;
            // The places of all the team's riders are summed, not just five, as the tie-break key
            // between teams.
            iKey += raoRiders[i].m_iPlace;
            const i32x iRow = oStageTable.Find(m_iStage, STA_classification_type_zvm5_TIME, raoRiders[i].m_iCyclist);
            if (iRow == 0)
            {
                s_fn_vReport(fn_szFormat("Can't find stage classif for cyclist ID %d", raoRiders[i].m_iCyclist));
                continue;
            }
            oStageTable.Set(COL_Value, iRow, iTime);
            // The place in the record is a temporary key, which the time ranking below replaces by
            // the final rank.
            oStageTable.Set(COL_Rank, iRow, raoRiders[i].m_iPlace);
        }
        const i32x iRow = oStageTable.Find(m_iStage, STA_classification_type_zvm5_TEAM, iTeam, true);
        if (iRow == 0)
        {
            s_fn_vReport(fn_szFormat("Ca commence mal, y'a pas d'enregistrement dans les classifs stage pour la team %d", iTeam));
            continue;
        }
        oStageTable.Set(COL_Value, iRow, iTeamTime);
        oStageTable.Set(COL_Rank, iRow, iKey);
    }
    m_fn_vRankStage(STA_classification_type_zvm5_TIME);
    m_fn_vYoungFromTime(GM2_CLASSIF_TABLE_Stage, m_iStage);
    m_fn_vApplyBonuses(STA_classification_source_zvm5_STAGE);
    m_fn_vAddStageToRace(false);
    m_fn_vYoungFromTime(GM2_CLASSIF_TABLE_Race, m_iRace);
    // As in an individual stage, this follows the addition to the race so that the sums of places
    // are still there to be added.
    m_fn_vRankStage(STA_classification_type_zvm5_TEAM);
    m_fn_vApplyBonuses(STA_classification_source_zvm5_RACE);
    m_fn_vApplyBonuses(STA_classification_source_zvm5_RACE_FINAL);
}

// ------------------------------------------------------------------------------------------
// Bonuses

i32x GM2_CGameProcess_Classification::m_fn_iFindPlaced(i32x _iSource, i32x _iTypeIn, i32x _iSprint, i32x _iRank)
{
    // Ranks count from 1, and the sprint lookup below subtracts 1 to get an index. A return of 0
    // means that nobody holds the place, and the caller skips it.
    if (_iRank < 1)
    {
        s_fn_vReport(fn_szFormat("Invalid ranking : %d (start at 1...)", _iRank));
        return 0;
    }
    switch (_iSource)
    {
    case STA_classification_source_zvm5_SPRINT:
    {
        if (_iTypeIn != STA_classification_type_zvm5_TIME)
        {
            s_fn_vReport("Attention, y'a un bonus basé sur un resultat sprint autre que le classement temps");
            return 0;
        }
        IRS2_CSprint *poSprint = m_poSprintManager ? m_poSprintManager->m_fn_poGetSprint(_iSprint) : nullptr;
        // The recorded count is limited here as well, so a rank beyond the riders present gives 0
        // instead of a read outside the array.
        if (!poSprint || _iRank > std::clamp(poSprint->m_iNumCyclistRecorded, 0, IRS2_MAX_SPRINT_CYCLISTS))
            return 0;
        return poSprint->m_a_iCyclists[_iRank - 1];
    }
    case STA_classification_source_zvm5_STAGE:
    case STA_classification_source_zvm5_RACE:
    case STA_classification_source_zvm5_RACE_FINAL:
    {
        const bool bStage = _iSource == STA_classification_source_zvm5_STAGE;
        CTable oTable(m_fn_poGetDatabase(), bStage ? GM2_CLASSIF_TABLE_Stage : GM2_CLASSIF_TABLE_Race);
        i32x iFound = 0, iMatches = 0;
        for (i32x iKey : oTable.Rows(bStage ? m_iStage : m_iRace, _iTypeIn))
        {
            const i32x iState = oTable.Get(COL_State, iKey);
            // Team rows have no rider and can never match, nor can rows that are out of the
            // classification.
            if (oTable.Get(COL_Cyclist, iKey) == 0 || oTable.Get(COL_Rank, iKey) != _iRank || iState == GM2_CLASSIF_STATE_Withdrew ||
                (!bStage && iState == GM2_CLASSIF_STATE_Out))
                continue;
            iFound = oTable.Get(COL_Cyclist, iKey);
            iMatches++;
        }
        // The place must be held by exactly one rider. If two rows carry the same rank, neither is
        // chosen and no bonus is paid.
        return iMatches == 1 ? iFound : 0;
    }
    default: s_fn_vReport(fn_szFormat("Invalid Source : %d", _iSource)); return 0;
    }
}

void GM2_CGameProcess_Classification::m_fn_vApplyBonuses(i32x _iSource)
{
    DBS_CDatabase *poDatabase = m_fn_poGetDatabase();
    if (!poDatabase || !m_poBonus || !m_poSprintManager)
        return;
    // Final bonuses are paid only when this stage is the one the race names in column 0x850C; on
    // other stages the call does nothing.
    if (_iSource == STA_classification_source_zvm5_RACE_FINAL && DBS_CAccessor(poDatabase, 0x850C).iGet(EROW_Key, m_iRace) != m_iStage)
        return;
    const bool bLadder = RegFire0(GetLadderMode) != 0;
    CTable oStageTable(poDatabase, GM2_CLASSIF_TABLE_Stage), oRaceTable(poDatabase, GM2_CLASSIF_TABLE_Race);
    DBS_CAccessor oTeam(poDatabase, 0x1105), oPeriod(poDatabase, 0x2D84), oSeason(poDatabase, 0x2D85);
    const i32x iNumSprints = std::clamp(m_poSprintManager->m_fn_iGetNumSprints(), 0, 16);
    // Rules are found through the type of each sprint, so stage and race rules are also reached by
    // this loop and apply once for each sprint whose type carries them.
    for (i32x iSprint = 0; iSprint < iNumSprints; iSprint++)
    {
        IRS2_CSprint *poSprint = m_poSprintManager->m_fn_poGetSprint(iSprint);
        if (!poSprint)
            continue;
        // A copy, so that the rules stay put while the map is looked up again.
        const std::vector<stSprintBonus> aoRules = m_poBonus->oMapRaceBonus[poSprint->m_iType];
        for (const stSprintBonus &roRule : aoRules)
        {
            if (roRule.m_iSource_in != _iSource)
                continue;
            // Outside ladder mode the rider rows of this type are not created, so its rules are
            // passed over.
            if (roRule.m_iType_out == STA_classification_type_zvm5_LADDER && !bLadder)
                continue;
            // An output source other than STAGE is written to the race table.
            const bool bStageOut = roRule.m_iSource_out == STA_classification_source_zvm5_STAGE;
            CTable &roOut = bStageOut ? oStageTable : oRaceTable;
            const i32x iOwner = bStageOut ? m_iStage : m_iRace;
            // k is the place and k - 1 the index of its bonus: with bonuses 10, 6, 4 the first
            // rider gets 10 and the third 4. Only values change within this loop, so the ranks
            // used for the lookup stay fixed until all places are served.
            for (size_t k = 1; k <= roRule.m_aiBonus.size(); k++)
            {
                const i32x iCyclist = m_fn_iFindPlaced(_iSource, roRule.m_iType_in, iSprint, i32x(k));
                if (iCyclist == 0)
                    continue;
                const i32x iBonus = roRule.m_aiBonus[k - 1];
                // Money goes to the rider's team, added to two float columns, and leaves no mark
                // in the classifications.
                if (roRule.m_iType_out == STA_classification_type_zvm5_MONEY)
                {
                    const i32x iTeam = oTeam.iGet(EROW_Key, iCyclist);
                    oPeriod.fAdd(EROW_Key, iTeam, f32x(iBonus));
                    oSeason.fAdd(EROW_Key, iTeam, f32x(iBonus));
                    continue;
                }
                // A rider without a row of the output type gets nothing, for instance a points
                // bonus in a race that has no points classification.
                if (const i32x iRow = roOut.Find(iOwner, roRule.m_iType_out, iCyclist))
                    roOut.Set(COL_Value, iRow, s_fn_iAdd(roOut.Get(COL_Value, iRow), iBonus));
            }
            // Ranking once per rule lets the next rule see the new order. Money has no rows to
            // rank.
            if (roRule.m_iType_out != STA_classification_type_zvm5_MONEY)
                m_fn_vRank(bStageOut ? GM2_CLASSIF_TABLE_Stage : GM2_CLASSIF_TABLE_Race, iOwner, roRule.m_iType_out);
        }
    }
}
