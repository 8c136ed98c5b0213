// Fuzz target: accessor paths from description texts and packed ids as scripts pass them,
// walked from arbitrary row kinds and rows, on a data database and on a subset of it, and
// query conditions built from the same texts. Nothing may read or write outside a table.
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_DatabaseSubset.h"
#include "databaseserver/DBS_Query.h"
#include "basic/Assert.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

namespace
{
using SColumn = DBS_SColumnDefinition;

// Builds a three-table database in memory and lets the input bytes drive up to 64 operations on it
// through one accessor. CReader turns the bytes into small or arbitrary integers, row numbers and
// texts, and a switch in the entry point spends them on paths, reads, writes, sorting, copies and
// queries. The accessor, the database, the subset over it and the query live through all steps of
// a run, so a step meets whatever earlier steps left behind. The world is built anew for each
// input, which makes a failing input repeatable on its own.
DBS_CTableData *fn_poDefine(DBS_CDatabaseData &_roDatabase, i32x _iIndex, const char *_szName, i32x _iId,
                            std::initializer_list<SColumn> _oColumns)
{
    return _roDatabase.DefineTable(_iIndex, _szName, _iId, _oColumns);
}

// Riders (table 1) point at teams (table 2) by an int and at races (table 3) by an int list;
// teams point back at riders. Some foreign keys are 0 or dangling on purpose.
std::unique_ptr<DBS_CDatabaseData> fn_poMakeWorld()
{
    auto poDatabase = std::make_unique<DBS_CDatabaseData>(nullptr);
    poDatabase->AllocateTables(3);
    poDatabase->SetNumOriginalTables(4);
    DBS_CTableData *poRiders = fn_poDefine(*poDatabase, 0, "R", 1,
                                           {{"id", EDATATYPE_Int, 0},
                                            {"n", EDATATYPE_String, 1},
                                            {"t", EDATATYPE_Int, 2},
                                            {"f", EDATATYPE_Float, 3},
                                            {"l", EDATATYPE_ListInt, 4},
                                            {"g", EDATATYPE_ListFloat, 5}});
    DBS_CTableData *poTeams = fn_poDefine(*poDatabase, 1, "T", 2,
                                          {{"id", EDATATYPE_Int, 0}, {"n", EDATATYPE_String, 1}, {"r", EDATATYPE_Int, 2}});
    // Column v is declared with 7 though it is listed second, so here the number in a definition
    // and the place in the list differ, unlike in the other two tables. The loop that fills it
    // asks for GetColumn(1).
    DBS_CTableData *poRaces = fn_poDefine(*poDatabase, 2, "X", 3, {{"id", EDATATYPE_Int, 0}, {"v", EDATATYPE_Int, 7}});
    for (i32x i = 0; i < 5; i++)
    {
        i32x iRow = poRiders->AddRow(EROW_Index, 0);
        poRiders->GetColumn(1)->SetString(iRow, i % 2 ? "b" : "a", false);
        // Gives the five riders the teams 1, 2, 1, 0 and 77: two ordinary links, a repeat, an
        // empty link and one far beyond the two teams added below.
        poRiders->GetColumn(2)->SetInt(iRow, i == 3 ? 0 : (i == 4 ? 77 : 1 + i % 2), false);
        poRiders->GetColumn(3)->SetFloat(iRow, f32x(i) * 1.5f, false);
        // List length follows the rider's index, so rider 0 has an empty list. Rider 4 gets 1, 0,
        // 3, 4: entry 1 is zero in lists long enough to have it, the others run from 1 to 4.
        poRiders->GetColumn(4)->SetListSize(iRow, i, false);
        for (i32x j = 0; j < i; j++)
            poRiders->GetColumn(4)->SetListInt(iRow, j, j == 1 ? 0 : 1 + (i + j) % 4, false);
        poRiders->GetColumn(5)->SetListSize(iRow, 1, false);
    }
    for (i32x i = 0; i < 2; i++)
    {
        i32x iRow = poTeams->AddRow(EROW_Index, 0);
        poTeams->GetColumn(2)->SetInt(iRow, 2 + i, false);
    }
    for (i32x i = 0; i < 3; i++)
        poRaces->GetColumn(1)->SetInt(poRaces->AddRow(EROW_Index, 0), i * 10, false);
    return poDatabase;
}

class CReader
{
public:
    CReader(const uint8_t *_pData, size_t _uiSize) : m_pData(_pData), m_uiSize(_uiSize) {}
    bool More() const { return m_uiPos < m_uiSize; }
    // Past the end this yields 0 and leaves m_uiPos alone, so the position never exceeds the size
    // and a step begun on the last byte can still finish.
    ui8x Byte() { return More() ? m_pData[m_uiPos++] : 0; }
    i32x Int()
    {
        // Lowest byte first: 01 02 00 00 gives 513. The unsigned value keeps the shift by 24 from
        // overflowing a signed int.
        ui32x uiValue = 0;
        for (i32x i = 0; i < 4; i++)
            uiValue |= ui32x(Byte()) << (8 * i);
        return i32x(uiValue);
    }
    // Small ints stay in the interesting range most of the time.
    i32x Row()
    {
        ui8x uiKind = Byte();
        // Kinds below 200 give -2 to 9, so negative and too large rows turn up beside valid ones:
        // 14 gives 0, 11 gives 9. From 200 up, four more bytes supply an arbitrary int.
        return uiKind < 200 ? i32x(uiKind % 12) - 2 : Int();
    }
    std::string Text()
    {
        std::string oText;
        // The length is at most 255 and the text ends early with the input. It may contain zero
        // bytes; callers pass c_str(), so what is read as a C string ends at the first of them.
        ui8x uiLength = Byte();
        while (uiLength-- > 0 && More())
            oText += char(Byte());
        return oText;
    }

private:
    const uint8_t *m_pData;
    size_t m_uiSize;
    size_t m_uiPos = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    // Invalid paths and rows are ordinary input here, so failed assertions and warnings must not
    // end the run.
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff);
    if (_uiSize > 4096)
        return 0;
    std::unique_ptr<DBS_CDatabaseData> poWorld = fn_poMakeWorld();
    // Packed ids hold the table above the low byte: 0x1FF names table 1 and, on the next line,
    // 0x2FF names table 2. Races, table 3, are not named at the start. The subset points into
    // poWorld and is declared after it, so it is destroyed first.
    DBS_CDatabaseSubset oSubset(nullptr, poWorld.get(), (1 << 8) | 0xFF);
    oSubset.SelectTableId((2 << 8) | 0xFF);
    DBS_CDatabase *a_poDatabases[2] = {poWorld.get(), &oSubset};
    // Starts without a path; the cast names the constructor taking a text, as against the packed
    // id used for oOther.
    DBS_CAccessor oAccessor(poWorld.get(), static_cast<const char *>(nullptr));
    DBS_CAccessor oOther(poWorld.get(), (1 << 8) | 2);
    std::unique_ptr<DBS_CQuery> poQuery;
    CReader oInput(_pData, _uiSize);
    for (i32x iStep = 0; iStep < 64 && oInput.More(); iStep++)
    {
        ui8x uiOp = oInput.Byte();
        // Read before the switch, so a step spends its operation byte and a row value even where
        // the case ignores the kind. The cast lets through numbers that match no EROW value.
        EROW eKind = EROW(oInput.Row());
        switch (uiOp % 14)
        {
        case 0:
            oAccessor.SetDesc(oInput.Text().c_str());
            break;
        case 1:
        {
            i32x a_iIds[8] = {};
            i32x iCount = oInput.Byte() % 9;
            // About half the ids combine a table from 0 to 4 with any low byte, so undefined
            // tables 0 and 4 occur too; the rest are arbitrary ints. Slots from iCount on stay 0.
            for (i32x i = 0; i < iCount; i++)
                a_iIds[i] = oInput.Byte() < 128 ? (i32x(oInput.Byte() % 5) << 8) | oInput.Byte() : oInput.Int();
            oAccessor.SetJoins(a_iIds[0], a_iIds[1], a_iIds[2], a_iIds[3], a_iIds[4], a_iIds[5], a_iIds[6],
                               a_iIds[7]);
            break;
        }
        case 2:
            oAccessor.AddJoin(oInput.Int());
            break;
        case 3:
            oAccessor.SetDatabase(a_poDatabases[oInput.Byte() % 2]);
            break;
        case 4:
        {
            i32x iRow = oInput.Row();
            // The same cell is read as int, float, text and list whatever its column's type, so
            // mismatched reads are covered as well.
            oAccessor.iGet(eKind, iRow);
            oAccessor.fGet(eKind, iRow);
            // strlen walks the text to its terminator, so a stale or unterminated result is
            // actually read; volatile keeps the call from being optimised away. A null result
            // would crash here.
            volatile size_t uiText = std::strlen(oAccessor.szGet(eKind, iRow));
            (void)uiText;
            oAccessor.GetListSize(eKind, iRow);
            oAccessor.iListGet(eKind, iRow, oInput.Row());
            oAccessor.fListGet(eKind, iRow, oInput.Row());
            break;
        }
        case 5:
        {
            i32x iRow = oInput.Row();
            oAccessor.GetTargetRow(iRow, eKind, EROW(oInput.Row()));
            oAccessor.GetThroughListSize(eKind, iRow);
            oAccessor.GetCount(iRow, eKind);
            oAccessor.GetRow(iRow, eKind, EROW(oInput.Row()));
            oAccessor.IsKey(iRow);
            break;
        }
        case 6:
            oAccessor.SetListIndex(oInput.Row());
            break;
        case 7:
        {
            i32x iRow = oInput.Row();
            // These writes change the database the subset and later steps also see.
            oAccessor.iSet(eKind, iRow, oInput.Int());
            oAccessor.fSet(eKind, iRow, f32x(oInput.Row()));
            oAccessor.szSet(eKind, iRow, oInput.Text().c_str());
            oAccessor.iAdd(eKind, iRow, oInput.Int());
            // List sizes stay small: a size is an allocation, not outside input of its own.
            oAccessor.SetListSize(eKind, iRow, oInput.Byte() % 8);
            // The index is mostly -2 to 9 while the size just requested is 0 to 7, so indices
            // outside the list are common.
            oAccessor.iListSet(eKind, iRow, oInput.Row(), oInput.Row());
            break;
        }
        case 8:
            oAccessor.Sort(oInput.Int());
            break;
        case 9:
            oAccessor.Count();
            oAccessor.Copy(oInput.Row(), oInput.Row());
            break;
        case 10:
        {
            oAccessor.iFind(eKind, oInput.Row());
            oAccessor.szFind(eKind, oInput.Text().c_str());
            oAccessor.GetTableName(oInput.Row());
            oAccessor.GetDataType();
            volatile size_t uiDesc = std::strlen(oAccessor.GetDataDesc());
            (void)uiDesc;
            break;
        }
        case 11:
            oOther = oAccessor;
            // The source is the accessor oOther has just been assigned from, so a row may be
            // copied onto itself.
            oOther.CopyRow(&oAccessor, eKind, oInput.Row(), EROW(oInput.Row()), oInput.Row());
            break;
        case 12:
            // The query is created once, on the subset and with the main accessor selected; later
            // visits add further conditions to the same root operator. Being declared after both,
            // it is destroyed before them.
            if (!poQuery)
            {
                poQuery = std::make_unique<DBS_CQuery>(&oSubset);
                poQuery->Select(&oAccessor);
            }
            poQuery->GetRootOperator()->AddCondition(
                poQuery->CreateCondition(oInput.Text().c_str(), ECONDITIONTYPE(oInput.Byte() % 11),
                                         EDATATYPE(oInput.Byte() % 13), oInput.Row(), 0.5f, oInput.Text().c_str()));
            break;
        case 13:
            // Before the first condition step there is no query, and this case merely changes the
            // subset's selection. Afterwards the selection made here applies to a later execution.
            if (poQuery)
                poQuery->Execute(oInput.Byte() % 2 != 0);
            oSubset.SelectAllRows((i32x(oInput.Byte() % 5) << 8) | 0xFF);
            break;
        }
    }
    return 0;
}
