// A small world for the accessor, subset, query and manager tests: riders with a team key,
// an age, a weight and a list of race keys; teams with a state key; team states; races.
#pragma once
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "basic/Assert.h"
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Packed ids of the world.
enum : i32x
{
    // A packed id has the table id in the high byte and the column id in the low byte, so
    // C_TEAM_STATE is 0x2D02. Tests put 0xFF in the low byte to mean the whole table. The table
    // ids must match those passed in TestQ_fn_poMakeWorld.
    T_RIDER = 0x11 << 8,
    T_TEAM = 0x2D << 8,
    T_STATE = 0x2E << 8,
    T_RACE = 0x05 << 8,
    // The low bytes repeat the column ids of the table definitions below, so both have to change
    // together. Id 0 is the key column in each table and has no constant here.
    C_RIDER_NAME = T_RIDER | 1,
    C_RIDER_TEAM = T_RIDER | 2,
    C_RIDER_AGE = T_RIDER | 3,
    C_RIDER_WEIGHT = T_RIDER | 4,
    C_RIDER_RACES = T_RIDER | 5,
    C_RIDER_TIMES = T_RIDER | 6,
    C_TEAM_NAME = T_TEAM | 1,
    C_TEAM_STATE = T_TEAM | 2,
    // TestQ_fn_poMakeWorld leaves this column unfilled; it gives tests a place to copy counts and
    // positions into.
    C_TEAM_RIDERS = T_TEAM | 3,
    C_STATE_NAME = T_STATE | 1,
    C_STATE_LEVEL = T_STATE | 2,
    C_RACE_NAME = T_RACE | 1,
    C_RACE_LENGTH = T_RACE | 2,
};

using TestQ_SColumn = DBS_SColumnDefinition;

// The input for one rider row. There is no key in it: keys are given out in the order of the list,
// so the first rider gets key 1.
struct TestQ_SRider
{
    const char *m_szName;
    // A team key that is stored unchecked, so 0 and keys without a row are allowed and serve to
    // test broken walks.
    i32x m_iTeam;
    i32x m_iAge;
    f32x m_fWeight;
    std::vector<i32x> m_aiRaces;
};

inline DBS_CTableData *TestQ_fn_poDefineTable(DBS_CDatabaseData &_roDatabase, i32x _iIndex, const char *_szName,
                                              i32x _iTableId, std::initializer_list<TestQ_SColumn> _oColumns)
{
    // The index is the slot that GetTableData takes, while the table id is the high byte of packed
    // ids; the two are independent. The database owns the table, so the pointer is good only as
    // long as the database is.
    return _roDatabase.DefineTable(_iIndex, _szName, _iTableId, _oColumns);
}

// Riders (keys 1..6): Anna team 2 age 22, Bert team 1 age 30, Carla team 2 age 24,
// Dirk team 0 (none) age 21, Emma team 3 age 19, Fritz team 99 (dangling) age 27.
// Teams 1 "Alpha" state 1, 2 "Beta" state 2, 3 "Gamma" state 0 (none).
// States 1 "pro" level 5, 2 "conti" level 3. Races 1..3 "R1".."R3" length 100, 200, 300.
inline std::unique_ptr<DBS_CDatabaseData> TestQ_fn_poMakeWorld(const std::vector<TestQ_SRider> *_paoRiders = nullptr)
{
    auto poDatabase = std::make_unique<DBS_CDatabaseData>(nullptr);
    poDatabase->SetName("DATABASE_TEST");
    // The four slots have to exist before tables can be defined in them at indexes 0 to 3.
    poDatabase->AllocateTables(4);
    // Table ids are looked up below this number, so it has to be larger than the highest one used,
    // 0x2E.
    poDatabase->SetNumOriginalTables(0x30);
    DBS_CTableData *poRiders = TestQ_fn_poDefineTable(*poDatabase, 0, "DYN_cyclist", 0x11,
                                                      {{"IDcyclist", EDATATYPE_Int, 0},
                                                       {"gene_sz_name", EDATATYPE_String, 1},
                                                       {"fkIDteam", EDATATYPE_Int, 2},
                                                       {"gene_i_age", EDATATYPE_Int, 3},
                                                       {"gene_f_weight", EDATATYPE_Float, 4},
                                                       {"gene_il_races", EDATATYPE_ListInt, 5},
                                                       {"gene_fl_times", EDATATYPE_ListFloat, 6}});
    DBS_CTableData *poTeams = TestQ_fn_poDefineTable(*poDatabase, 1, "DYN_team", 0x2D,
                                                     {{"IDteam", EDATATYPE_Int, 0},
                                                      {"gene_sz_name", EDATATYPE_String, 1},
                                                      {"fkIDteam_state", EDATATYPE_Int, 2},
                                                      {"gene_i_riders", EDATATYPE_Int, 3}});
    DBS_CTableData *poStates = TestQ_fn_poDefineTable(*poDatabase, 2, "DYN_team_state", 0x2E,
                                                      {{"IDteam_state", EDATATYPE_Int, 0},
                                                       {"gene_sz_state", EDATATYPE_String, 1},
                                                       {"gene_i_level", EDATATYPE_Int, 2}});
    DBS_CTableData *poRaces = TestQ_fn_poDefineTable(*poDatabase, 3, "STA_race", 0x05,
                                                     {{"IDrace", EDATATYPE_Int, 0},
                                                      {"gene_sz_name", EDATATYPE_String, 1},
                                                      {"gene_i_length", EDATATYPE_Int, 2}});
    const char *a_szStates[] = {"pro", "conti"};
    const i32x a_iLevels[] = {5, 3};
    for (i32x s = 0; s < 2; s++)
    {
        // Key 0 asks for the next free key, and the answer is wanted as an index. Rows added to an
        // empty table this way get keys 1, 2, 3, so the key is the index plus 1, and the foreign
        // keys below rely on it.
        i32x iRow = poStates->AddRow(EROW_Index, 0);
        poStates->GetColumn(1)->SetString(iRow, a_szStates[s], false);
        poStates->GetColumn(2)->SetInt(iRow, a_iLevels[s], false);
    }
    const char *a_szTeams[] = {"Alpha", "Beta", "Gamma"};
    // The state keys of the teams in the same order. Gamma's 0 makes a walk that breaks at its
    // second step.
    const i32x a_iStates[] = {1, 2, 0};
    for (i32x t = 0; t < 3; t++)
    {
        i32x iRow = poTeams->AddRow(EROW_Index, 0);
        poTeams->GetColumn(1)->SetString(iRow, a_szTeams[t], false);
        poTeams->GetColumn(2)->SetInt(iRow, a_iStates[t], false);
    }
    for (i32x r = 0; r < 3; r++)
    {
        i32x iRow = poRaces->AddRow(EROW_Index, 0);
        // Name and length both follow from the key: race 2 is "R2" with length 200.
        std::string oName = "R" + std::to_string(r + 1);
        poRaces->GetColumn(1)->SetString(iRow, oName.c_str(), false);
        poRaces->GetColumn(2)->SetInt(iRow, 100 * (r + 1), false);
    }
    // Besides ordinary rows the lists hold the edge cases: an empty list, a 0 between two keys for
    // Dirk, and the same race twice for Emma.
    static const std::vector<TestQ_SRider> s_aoDefault = {
        {"Anna", 2, 22, 61.5f, {1, 3}}, {"Bert", 1, 30, 70.0f, {2}},      {"Carla", 2, 24, 55.25f, {}},
        {"Dirk", 0, 21, 80.0f, {3, 0, 1}}, {"Emma", 3, 19, 58.0f, {2, 2}}, {"Fritz", 99, 27, 66.0f, {}}};
    // Only a null pointer selects the default riders; a pointer to an empty list gives a world
    // without riders.
    const std::vector<TestQ_SRider> &raoRiders = _paoRiders ? *_paoRiders : s_aoDefault;
    for (const TestQ_SRider &roRider : raoRiders)
    {
        i32x iRow = poRiders->AddRow(EROW_Index, 0);
        poRiders->GetColumn(1)->SetString(iRow, roRider.m_szName, false);
        poRiders->GetColumn(2)->SetInt(iRow, roRider.m_iTeam, false);
        poRiders->GetColumn(3)->SetInt(iRow, roRider.m_iAge, false);
        poRiders->GetColumn(4)->SetFloat(iRow, roRider.m_fWeight, false);
        // The list gets its size first, because the elements can only be set once they exist.
        poRiders->GetColumn(5)->SetListSize(iRow, i32x(roRider.m_aiRaces.size()), false);
        for (size_t j = 0; j < roRider.m_aiRaces.size(); j++)
            poRiders->GetColumn(5)->SetListInt(iRow, i32x(j), roRider.m_aiRaces[j], false);
        // Each rider gets two times, but only the first is written, as half the weight: 30.75 for
        // Anna.
        poRiders->GetColumn(6)->SetListSize(iRow, 2, false);
        poRiders->GetColumn(6)->SetListFloat(iRow, 0, roRider.m_fWeight / 2, false);
    }
    return poDatabase;
}

// Counts assertion reports made while a statement runs.
inline ui32x TestQ_fn_uiReportsSince(ui32x _uiBefore)
{
    // The subtraction is unsigned, so the difference stays right even if the counter has wrapped
    // in between.
    return fn_uiAssertGetReportCount() - _uiBefore;
}

// The names of a table's rows (through its name column) in local index order.
inline std::string TestQ_fn_oNames(DBS_CTable *_poTable, EROW _eOrder = EROW_Index)
{
    std::string oText;
    // A null table gives a text that no list of names would match by accident, so a comparison
    // fails readably instead of crashing.
    if (!_poTable)
        return "<none>";
    // A negative index means that the table has no name column; the loop then writes keys instead.
    i32x iColumn = _poTable->GetColumnIndex("gene_sz_name", true);
    DBS_CCell oCell;
    for (i32x i = 0; i < _poTable->GetNumRows(); i++)
    {
        // For other orders, i is a position in that order and has to be turned into a local index,
        // because the cell and key lookups below take an index.
        i32x iIndex = _eOrder == EROW_Index ? i : _poTable->GetRow(i, _eOrder, EROW_Index);
        if (iColumn < 0)
        {
            oText += std::to_string(_poTable->GetKeyFromIndex(iIndex)) + " ";
            continue;
        }
        _poTable->GetCell(iColumn, iIndex, oCell);
        oText += std::string(oCell.szGet()) + " ";
    }
    // Removes the space after the last name. The check is needed because pop_back on an empty
    // string is undefined, which a table without rows would reach.
    if (!oText.empty())
        oText.pop_back();
    return oText;
}
