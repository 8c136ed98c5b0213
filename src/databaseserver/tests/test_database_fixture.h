// Small databases built in code for the database tests, and a canonical text form of a
// database's content used to compare two databases.
#pragma once
#include "databaseserver/DBS_Database.h"
#include "data/ChunkFile.h"
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using Test_SColumn = DBS_SColumnDefinition;

// Passes the table straight to DefineTable and returns what that gives, so callers can write a
// table as one braced list. The slot and the table id are separate numbers: riders sit in slot 0
// under id 0x11, teams in slot 1 under id 0x2D.
inline DBS_CTableData *Test_fn_poDefineTable(DBS_CDatabaseData &_roDatabase, i32x _iIndex, const char *_szName,
                                             i32x _iTableId, std::initializer_list<Test_SColumn> _oColumns)
{
    return _roDatabase.DefineTable(_iIndex, _szName, _iTableId, _oColumns);
}

// Two tables: riders (0x11) with every column type and a "local_" column, teams (0x2D).
// Riders 1..3 belong to teams 2, 1, 2; team states are 10 * key.
inline std::unique_ptr<DBS_CDatabaseData> Test_fn_poMakeDatabase()
{
    auto poDatabase = std::make_unique<DBS_CDatabaseData>(nullptr);
    poDatabase->SetName("DATABASE_TEST");
    // The two slots must exist before the tables are defined into indexes 0 and 1.
    poDatabase->AllocateTables(2);
    // 0x30 lies above both table ids, 0x11 and 0x2D, although two tables are allocated.
    poDatabase->SetNumOriginalTables(0x30);
    DBS_CTableData *poRiders = Test_fn_poDefineTable(*poDatabase, 0, "DYN_cyclist", 0x11,
                                                     {{"IDcyclist", EDATATYPE_Int, 0},
                                                      {"gene_sz_name", EDATATYPE_String, 1},
                                                      {"fkIDteam", EDATATYPE_Int, 2},
                                                      {"gene_f_weight", EDATATYPE_Float, 3},
                                                      {"gene_il_results", EDATATYPE_ListInt, 4},
                                                      {"gene_fl_times", EDATATYPE_ListFloat, 5},
                                                      {"local_selected", EDATATYPE_Int, 6}});
    DBS_CTableData *poTeams = Test_fn_poDefineTable(*poDatabase, 1, "DYN_team", 0x2D,
                                                    {{"IDteam", EDATATYPE_Int, 0},
                                                     {"gene_sz_name", EDATATYPE_String, 1},
                                                     {"fkIDteam_state", EDATATYPE_Int, 2}});
    const char *a_szTeams[] = {"Alpha", "Beta"};
    for (i32x t = 0; t < 2; t++)
    {
        // AddRow chooses the key and returns the row index. The loops here never write column 0,
        // so the keys 1, 2, 3 come from the order in which rows are added.
        i32x iRow = poTeams->AddRow(EROW_Index, 0);
        poTeams->GetColumn(1)->SetString(iRow, a_szTeams[t], false);
        poTeams->GetColumn(2)->SetInt(iRow, 10 * (t + 1), false);
    }
    const char *a_szRiders[] = {"Anna", "Bert", "Carla"};
    const i32x a_iTeams[] = {2, 1, 2};
    // Values grow with r so that no two riders look alike: Carla (r = 2) gets weight 62.5, results
    // 200 and 201, and times 1 and -1.25.
    for (i32x r = 0; r < 3; r++)
    {
        i32x iRow = poRiders->AddRow(EROW_Index, 0);
        poRiders->GetColumn(1)->SetString(iRow, a_szRiders[r], false);
        poRiders->GetColumn(2)->SetInt(iRow, a_iTeams[r], false);
        poRiders->GetColumn(3)->SetFloat(iRow, 60.5f + f32x(r), false);
        // The size must be set before elements are written. Anna (r = 0) keeps an empty list,
        // which covers the case of no elements.
        poRiders->GetColumn(4)->SetListSize(iRow, r, false);
        for (i32x j = 0; j < r; j++)
            poRiders->GetColumn(4)->SetListInt(iRow, j, 100 * r + j, false);
        poRiders->GetColumn(5)->SetListSize(iRow, 2, false);
        poRiders->GetColumn(5)->SetListFloat(iRow, 0, 0.5f * f32x(r), false);
        poRiders->GetColumn(5)->SetListFloat(iRow, 1, -1.25f, false);
    }
    return poDatabase;
}

// Every table, column and row (in storage order) as text: "table#id|col#id:type=value;...".
inline std::string Test_fn_oDump(DBS_CDatabase &_roDatabase)
{
    // Two databases compare equal as text only if tables, columns and rows also stand in the same
    // order, because nothing is sorted here. Ids are printed in decimal, so the team table begins
    // "DYN_team#45".
    std::string oText;
    char szBuffer[64];
    for (i32x t = 0; t < _roDatabase.GetNumTables(); t++)
    {
        DBS_CTable *poTable = _roDatabase.GetTableByIndex(t);
        DBS_CTableData *poData = poTable->GetTableData();
        oText += std::string(poTable->GetName()) + "#" + std::to_string(poTable->GetTableId()) + "\n";
        for (i32x c = 0; c < poTable->GetNumColumns(); c++)
            oText += std::string(" ") + poTable->GetColumnName(c) + "#" + std::to_string(poTable->GetColumnId(c)) + ":" +
                     std::to_string(poTable->GetColumnDataType(c));
        oText += "\n";
        for (i32x r = 0; r < poTable->GetNumRows(); r++)
        {
            for (i32x c = 0; c < poTable->GetNumColumns(); c++)
            {
                // Names, ids and counts come from the table and the values from its table data,
                // both addressed with the same c and r.
                const DBS_CColumn *poColumn = poData->GetColumn(c);
                switch (poColumn->GetDataType())
                {
                case EDATATYPE_Int:
                    oText += std::to_string(poColumn->GetInt(r));
                    break;
                case EDATATYPE_Float:
                    // %g keeps six significant digits, so 60.5 prints as "60.5" while floats that
                    // differ beyond the sixth digit give the same text.
                    std::snprintf(szBuffer, sizeof(szBuffer), "%g", f64x(poColumn->GetFloat(r)));
                    oText += szBuffer;
                    break;
                case EDATATYPE_String:
                    // The quotes keep an empty string visible as '' and separate text from
                    // numbers.
                    oText += std::string("'") + poColumn->GetString(r) + "'";
                    break;
                case EDATATYPE_ListInt:
                    // A comma follows each element, so Carla's results print as (200,201,) and an
                    // empty list as ().
                    oText += "(";
                    for (i32x j = 0; j < poColumn->GetListSize(r); j++)
                        oText += std::to_string(poColumn->GetListInt(r, j)) + ",";
                    oText += ")";
                    break;
                case EDATATYPE_ListFloat:
                    oText += "(";
                    for (i32x j = 0; j < poColumn->GetListSize(r); j++)
                    {
                        std::snprintf(szBuffer, sizeof(szBuffer), "%g,", f64x(poColumn->GetListFloat(r, j)));
                        oText += szBuffer;
                    }
                    oText += ")";
                    break;
                default:
                    // A column type not handled above prints "?" for its cells, so differences
                    // between their values do not show in a comparison.
                    oText += "?";
                    break;
                }
                oText += " ";
            }
            oText += "\n";
        }
    }
    return oText;
}

// Bytes of an in-memory chunk file written by _fnWrite.
template <typename F> std::vector<ui8x> Test_fn_oWriteMemory(F _fnWrite, bool _bCompress = false)
{
    Chk_CSave oSave;
    // The file name is only a label for a save that is read back through its memory buffer below.
    oSave.vOpenFile("memory.cdb", _bCompress, true);
    _fnWrite(oSave);
    // Compression comes after the last write and before the pointer and size are read, so both
    // describe the finished content.
    if (_bCompress)
        oSave.vCompress();
    const ui8x *pData = static_cast<const ui8x *>(oSave.pGetMemoryBuffer());
    // The bytes are copied while the save is still open, because pData points into its buffer and
    // is not used once the file is closed.
    std::vector<ui8x> oBytes(pData, pData + oSave.uiGetSize());
    oSave.vCloseFile();
    return oBytes;
}
