// The transfer market on a game database whose rows come from the input, as the scripts and
// the players' screens would write them: teams, riders and contracts, negotiations in any
// state, recruitment plans and the offers riders weigh; the transfer processes' day turns run
// on the dates of their yearly work, and their registry functions are fired.
#include "FuzzInput.h"
#include "basic/Assert.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/Process_RiderType.h"
#include "gamemanager/Process_Transfer.h"
#include "tools/worldgen/WG_Rows.h"
#include "tools/worldgen/WG_Schema.h"

namespace
{
// Supplies the answers the abstract manager leaves open, the same for any race or stage, so that
// the input decides only the rows.
class Fuzz_CManager : public GM2_CAbstractGameManager
{
public:
    explicit Fuzz_CManager(DBS_CDatabase *_poDatabase) : GM2_CAbstractGameManager(_poDatabase) {}
    i32x GetMaxTeamForRace(i32x) override { return 20; }
    bool m_fn_bIsStagePlayable(i32x) override { return true; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    // Rows with arbitrary values can break what the game code asserts, so both kinds are only
    // logged; this is set once, on the first call.
    static const bool s_bLogMode = (fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog),
                                    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeLog), true);
    (void)s_bLogMode;
    Fuzz_CInput oIn{_pData, _uiSize};
    DBS_CDatabaseData oDatabase(nullptr);
    // The tables must be defined before any row can go in; without them there is nothing to run.
    if (!WG_fn_bDefineSchema(oDatabase, WG_EDATABASE_Game))
        return 0;
    i32x iFailures = 0;
    // The one row that does not depend on the input, present in every run.
    WG_CRow(oDatabase, 0x36, 1, iFailures).i(0x01, 1);
    // Up to seven rows. Each chained call takes its value from the input in the order written, so
    // adding, removing or moving a field changes how the bytes after it are read, and saved inputs
    // then build other databases. Field 0x08 is held to 9 through 12.
    for (i32x i = oIn.Byte() % 8; i > 0; i--)
        WG_CRow(oDatabase, 0x2D, oIn.Small(), iFailures)
            .i(0x01, oIn.Small() % 3)
            .i(0x08, 9 + oIn.Byte() % 4)
            .i(0x0A, oIn.Small())
            .i(0x22, oIn.Small())
            .i(0x23, oIn.Small())
            .i(0x40, oIn.Byte() & 1)
            .i(0x42, oIn.Byte() & 1)
            .li(0x6A, oIn.List(4))
            .i(0x6E, oIn.Small())
            .i(0x70, oIn.Small())
            .i(0x73, oIn.Small())
            .i(0x74, oIn.Small());
    // Up to fifteen rows. The number given to a row comes from the input here too, so one number
    // can turn up twice in a table, and the rows that refer to it may find nothing.
    for (i32x i = oIn.Byte() % 16; i > 0; i--)
        WG_CRow(oDatabase, 0x11, oIn.Small(), iFailures)
            .i(0x05, oIn.Small())
            .i(0x08, oIn.Small())
            .i(0x0A, oIn.Small())
            .i(0x0B, oIn.Small())
            .i(0x11, oIn.Small())
            .i(0x12, oIn.Small())
            .i(0x14, oIn.Small())
            .i(0x26, oIn.Small())
            .i(0x2C, oIn.Small())
            .i(0x53, oIn.Small())
            .f(0x54, oIn.Float())
            .f(0x59, oIn.Float())
            .i(0x70, oIn.Small())
            .i(0x71, oIn.Small())
            .i(0x77, oIn.Small())
            .i(0x78, oIn.Small())
            .i(0x7F, oIn.Small())
            .i(0x82, oIn.Small())
            .i(0x84, oIn.Small())
            .i(0x85, oIn.Small())
            .i(0x86, oIn.Small());
    // Up to nine rows; 0x05 and 0x0B are drawn with Int() instead of Small(), so that arithmetic
    // on them meets large values too.
    for (i32x i = oIn.Byte() % 10; i > 0; i--)
        WG_CRow(oDatabase, 0x0F, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x02, oIn.Small())
            .f(0x04, oIn.Float())
            .i(0x05, oIn.Int())
            .i(0x0A, oIn.Byte() & 1)
            .i(0x0B, oIn.Int());
    // Built like the table before, again with up to nine rows; its references need not match any
    // row made above.
    for (i32x i = oIn.Byte() % 10; i > 0; i--)
        WG_CRow(oDatabase, 0xB8, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x02, oIn.Small())
            .i(0x03, oIn.Small())
            .i(0x04, oIn.Int())
            .i(0x05, oIn.Small())
            .f(0x06, oIn.Float())
            .i(0x07, oIn.Small())
            .i(0x0A, oIn.Int())
            .f(0x0B, oIn.Float())
            .i(0x0C, oIn.Small())
            .i(0x0D, oIn.Small())
            .i(0x0F, oIn.Int())
            .i(0x10, oIn.Byte() & 1);
    for (i32x i = oIn.Byte() % 8; i > 0; i--)
        WG_CRow(oDatabase, 0xC2, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x03, oIn.Small())
            .i(0x04, oIn.Int())
            .i(0x05, oIn.Small())
            .i(0x06, oIn.Byte() & 1);
    for (i32x i = oIn.Byte() % 8; i > 0; i--)
        WG_CRow(oDatabase, 0xC3, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x02, oIn.Small())
            .i(0x03, oIn.Small())
            .i(0x04, oIn.Int())
            .i(0x05, oIn.Int())
            .i(0x06, oIn.Small())
            .i(0x07, oIn.Small());

    // Made after the rows are in place and declared after the database, so it is destroyed before
    // the database it points to. The processes below come later still and go first.
    Fuzz_CManager oManager(&oDatabase);
    GM2_CGameProcess_RiderType oRiderType;
    GM2_CGameProcess_Transfer oTransfer;
    GM2_CGameProcess_Transfer_IA oTransferIA;
    // Runs once before the first day turn, so whatever it works out is there for the transfer
    // processes.
    oRiderType.m_oSlotCompute.Call0();
    // Day first, then month: {25, 7} is 25 July.
    static const i32x s_a8x2_iDates[8][2] = {{1, 3}, {25, 7}, {26, 7}, {1, 8}, {15, 9}, {30, 10}, {1, 11}, {10, 12}};
    // One to four turns, each with its own date, so a date can repeat or the calendar can go back,
    // for example from 10 December to 1 March.
    for (i32x n = 1 + oIn.Byte() % 4; n > 0; n--)
    {
        const i32x d = oIn.Byte() % 8;
        oManager.SelectStartDate(s_a8x2_iDates[d][0], s_a8x2_iDates[d][1], 2005);
        // Fetched after the start date is set; both processes then get the same date, and the
        // second sees what the first has changed in the database.
        const Timer_CTime &roDate = oManager.m_fn_roGetCalendar();
        oTransfer.m_oSlotDay.Call1(&roDate);
        oTransferIA.m_oSlotDay.Call1(&roDate);
    }
    // Fired after the day turns, so the functions answer from the contracts and negotiations those
    // have left. Their arguments come from the input and may name a rider or team that has no row.
    RegFire1(GetCyclistSignNow, oIn.Small());
    RegFire1(IsCyclistGotAContractForNextYear, oIn.Small());
    RegFire1(GetTeamCyclistGotANewContractForNextYear, oIn.Small());
    RegFire1(GetCyclistContractBreakUpValue, oIn.Small());
    RegFire2(IsTeamOkForContractBreakup, oIn.Small(), oIn.Small());
    return 0;
}
