// The career's economic and training processes on a game database whose values come from the
// input, as the scripts and the players' screens would write them: teams and their accounts,
// riders and contracts, staff, sponsors and requests, manager applications, scout missions,
// training camps and bonuses; every slot and registry function is fired on it.
#include "FuzzInput.h"
#include "basic/Assert.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/Process_Finance.h"
#include "gamemanager/Process_Scout.h"
#include "gamemanager/Process_Sponsor.h"
#include "gamemanager/Process_Staff.h"
#include "gamemanager/Process_TeamManager.h"
#include "gamemanager/Process_Training.h"
#include "gamemanager/Process_TrainingCamps.h"
#include "gamemanager/Process_YoungSponsor.h"
#include "tools/worldgen/WG_Rows.h"
#include "tools/worldgen/WG_Schema.h"

namespace
{
// Turns the input into the rows of an in-memory game database, then runs the career processes over
// it. The manager is created on the filled database, the start-up slots fire next, and one to
// three rounds of dated slots follow. Single events, registered functions and a closing finance
// check come last and work on the state the rounds left. Input is consumed in sequence, so what a
// byte means depends on what was read before it.
class Fuzz_CManager : public GM2_CAbstractGameManager
{
public:
    explicit Fuzz_CManager(DBS_CDatabase *_poDatabase) : GM2_CAbstractGameManager(_poDatabase) {}
    // Both overrides ignore their argument and give a fixed answer, so neither the race nor the
    // stage asked about changes the outcome.
    i32x GetMaxTeamForRace(i32x) override { return 20; }
    bool m_fn_bIsStagePlayable(i32x) override { return true; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    // The comma expression runs once per process and sets both modes; its final true only gives
    // the static a value.
    static const bool s_bLogMode = (fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog),
                                    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeLog), true);
    (void)s_bLogMode;
    Fuzz_CInput oIn{_pData, _uiSize};
    DBS_CDatabaseData oDatabase(nullptr);
    // Tables have to be defined before rows can be put into them, so without the schema there is
    // nothing to run.
    if (!WG_fn_bDefineSchema(oDatabase, WG_EDATABASE_Game))
        return 0;
    // Passed to each row and not tested afterwards, so a row that cannot be filled does not end
    // the run.
    i32x iFailures = 0;
    WG_CRow(oDatabase, 0x36, 1, iFailures).i(0x01, oIn.Byte() % 6);
    WG_CRow(oDatabase, 0x3A, 1, iFailures).i(0x0B, oIn.Small()).i(0x14, oIn.Small());
    // This pattern repeats for the tables below: one byte, read once before the loop, sets the
    // number of rows. A byte of 7 gives 7 % 3 = 1 row, and a remainder of 0 adds none. Row ids
    // come from the input too, so the same id can be asked for twice in one table.
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
        WG_CRow(oDatabase, 0x53, oIn.Small(), iFailures).i(0x02, oIn.Byte() & 1);
    for (i32x i = oIn.Byte() % 5; i > 0; i--)
        WG_CRow(oDatabase, 0x85, oIn.Small(), iFailures).i(0x01, oIn.Small()).i(0x03, oIn.Small()).i(0x0C, oIn.Small()).i(0x33, oIn.Small());
    for (i32x i = oIn.Byte() % 4; i > 0; i--)
        WG_CRow(oDatabase, 0x95, oIn.Small(), iFailures).i(0x01, oIn.Small());
    // Chained calls read the input from left to right, as C++17 guarantees, so adding, dropping or
    // moving a column changes the value of everything read later and gives saved inputs another
    // meaning. Column 0x08 is held to a narrow range: a byte of 7 gives 9 + 3 = 12.
    for (i32x i = oIn.Byte() % 10; i > 0; i--)
        WG_CRow(oDatabase, 0x2D, oIn.Small(), iFailures)
            .i(0x01, oIn.Small() % 3)
            .i(0x08, 9 + oIn.Byte() % 4)
            .i(0x0A, oIn.Small())
            .i(0x0B, oIn.Small())
            .i(0x21, oIn.Small())
            .i(0x22, oIn.Small())
            .i(0x23, oIn.Small())
            .i(0x40, oIn.Byte() & 1)
            .i(0x42, oIn.Byte() & 1)
            .i(0x56, oIn.Small())
            .li(0x6A, oIn.List(5))
            .i(0x6E, oIn.Small())
            .i(0x73, oIn.Small())
            .i(0x74, oIn.Small())
            .i(0x75, oIn.Small())
            .f(0x88, oIn.Float())
            .f(0x89, oIn.Float())
            .i(0x8B, oIn.Small())
            .i(0x8C, oIn.Small())
            .i(0x8D, oIn.Small())
            .i(0x8E, oIn.Int())
            .i(0x8F, oIn.Int())
            .f(0x97, oIn.Float())
            .f(0xA6, oIn.Float())
            .i(0xA8, oIn.Small())
            .f(0xAA, oIn.Float());
    // Ids and most columns are drawn with the same Small(), so a value stored here can equal the
    // id of a row in another table, or match no row at all. The processes have to cope with both.
    for (i32x i = oIn.Byte() % 12; i > 0; i--)
        WG_CRow(oDatabase, 0x11, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x05, oIn.Small())
            .i(0x08, oIn.Small())
            .i(0x0A, oIn.Small())
            .i(0x18, oIn.Small())
            .f(0x19, oIn.Float())
            .f(0x1A, oIn.Float())
            .i(0x26, oIn.Small())
            .i(0x27, oIn.Small())
            .i(0x28, oIn.Small())
            .i(0x34, oIn.Small())
            .f(0x3A, oIn.Float())
            .f(0x3C, oIn.Float())
            .f(0x3B, oIn.Float())
            .i(0x53, oIn.Small())
            .f(0x55, oIn.Float())
            .f(0x56, oIn.Float())
            .f(0x58, oIn.Float())
            .f(0x59, oIn.Float())
            .f(0x5A, oIn.Float())
            .i(0x70, oIn.Small())
            .i(0x71, oIn.Small())
            .i(0x72, oIn.Small())
            .i(0x78, oIn.Small())
            .i(0xAA, oIn.Small());
    // Columns 0x05 and 0x0B take Int() as it comes, with no limit applied here, while 0x0A is cut
    // down to 0 or 1.
    for (i32x i = oIn.Byte() % 6; i > 0; i--)
        WG_CRow(oDatabase, 0x0F, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .f(0x04, oIn.Float())
            .i(0x05, oIn.Int())
            .i(0x0A, oIn.Byte() & 1)
            .i(0x0B, oIn.Int());
    for (i32x i = oIn.Byte() % 8; i > 0; i--)
        WG_CRow(oDatabase, 0x2B, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x03, oIn.Small())
            .i(0x04, oIn.Small())
            .i(0x05, oIn.Small())
            .f(0x07, oIn.Float())
            .f(0x08, oIn.Float())
            .i(0x09, oIn.Int())
            .i(0x0A, oIn.Byte() & 1);
    for (i32x i = oIn.Byte() % 4; i > 0; i--)
        WG_CRow(oDatabase, 0x1E, oIn.Small(), iFailures).i(0x11, oIn.Small()).i(0x12, oIn.Small()).i(0x13, oIn.Small()).i(0x16, oIn.Small());
    // Column 0x03 is kept near the start date chosen below: a byte of 5 gives 2004 + 2 = 2006, a
    // value SelectStartDate can also receive.
    for (i32x i = oIn.Byte() % 4; i > 0; i--)
        WG_CRow(oDatabase, 0x10, oIn.Small(), iFailures).i(0x01, oIn.Small()).i(0x02, oIn.Small()).i(0x03, 2004 + oIn.Byte() % 3).i(0x04, oIn.Small()).i(0x05, oIn.Byte() & 1);
    for (i32x i = oIn.Byte() % 4; i > 0; i--)
        WG_CRow(oDatabase, WG_T_BUDGET, oIn.Small(), iFailures).f(0x01, oIn.Float());
    for (i32x i = oIn.Byte() % 6; i > 0; i--)
        WG_CRow(oDatabase, WG_T_SECONDARY_SPONSOR, oIn.Small(), iFailures)
            .i(0x02, oIn.Small())
            .i(0x03, oIn.Small())
            .i(0x06, oIn.Small())
            .i(0x07, oIn.Int())
            .i(0x08, oIn.Small())
            .i(0x0A, oIn.Small())
            .i(0x0B, oIn.Small())
            .i(0x0C, oIn.Int())
            .li(0x0D, oIn.List(6))
            .i(0x0E, oIn.Small());
    for (i32x i = oIn.Byte() % 4; i > 0; i--)
        WG_CRow(oDatabase, WG_T_SECONDARY_SPONSOR_NEGOCIATION, oIn.Small(), iFailures).i(0x01, oIn.Small()).i(0x02, oIn.Small());
    for (i32x i = oIn.Byte() % 4; i > 0; i--)
        WG_CRow(oDatabase, WG_T_MANAGER_APPLICATION, oIn.Small(), iFailures).i(0x01, oIn.Small()).i(0x02, oIn.Small()).i(0x03, oIn.Int());
    for (i32x i = oIn.Byte() % 4; i > 0; i--)
        WG_CRow(oDatabase, WG_T_SCOUT_MISSION, oIn.Small(), iFailures).i(0x01, oIn.Small()).i(0x02, oIn.Small()).i(0x03, oIn.Small()).i(0x04, oIn.Int());
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
        WG_CRow(oDatabase, 0x76, oIn.Small(), iFailures).i(0x03, oIn.Small());
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
        WG_CRow(oDatabase, 0x9E, oIn.Small(), iFailures).i(0x02, oIn.Small()).i(0x05, oIn.Small());
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
        WG_CRow(oDatabase, 0xA1, oIn.Small(), iFailures).i(0x01, oIn.Small()).i(0x02, oIn.Small()).i(0x0C, oIn.Small());
    // The two lists are read separately, so nothing ties the contents of one to the other.
    for (i32x i = oIn.Byte() % 4; i > 0; i--)
        WG_CRow(oDatabase, 0x2F, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x04, oIn.Small())
            .li(0x05, oIn.List(8))
            .li(0x06, oIn.List(4))
            .i(0x07, oIn.Small())
            .i(0x08, oIn.Int())
            .i(0x09, oIn.Int())
            .i(0x0A, oIn.Small());
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
        WG_CRow(oDatabase, 0x30, oIn.Small(), iFailures).i(0x01, oIn.Small()).f(0x04, oIn.Float()).i(0x07, oIn.Int());

    // All rows are in place by now, so whatever the manager reads from the database sees the full
    // set. The database is declared earlier and the processes later, so on return the processes
    // are destroyed first, then the manager, then the database.
    Fuzz_CManager oManager(&oDatabase);
    // Stopping at 28 keeps the first argument a day that exists in each month, February included:
    // a byte of 30 gives 1 + 2 = 3.
    oManager.SelectStartDate(1 + oIn.Byte() % 28, 1 + oIn.Byte() % 12, 2005 + oIn.Byte() % 3);
    // One reference serves all the dated slots. The loop does not advance the calendar itself, so
    // its rounds see the same date unless a process moves it.
    const Timer_CTime &roDate = oManager.m_fn_roGetCalendar();
    GM2_CGameProcess_Staff oStaff;
    GM2_CGameProcess_Finance oFinance;
    GM2_CGameProcess_TeamManager oTeamManager;
    GM2_CGameProcess_Sponsor oSponsor;
    GM2_CGameProcess_YoungSponsor oYoung;
    GM2_CGameProcess_Scout oScout;
    GM2_CGameProcess_Training oTraining;
    GM2_CGameProcess_XPYoung oXPYoung;
    GM2_CGameProcess_TrainingCamps oCamps;
    // These slots fire once and before any dated one, so the rounds start from initialised
    // processes.
    oStaff.m_oSlotInit.Call0();
    oFinance.m_oSlotInit.Call0();
    oTeamManager.m_oSlotInit.Call0();
    oSponsor.m_oSlotOpeningSigning.Call0();
    // A byte of 5 gives 1 + 2 = 3 rounds. From the second round on, each process meets the state
    // that it and the others left in the round before.
    for (i32x n = 1 + oIn.Byte() % 3; n > 0; n--)
    {
        // The finance year slot opens the round and the sponsor year slot closes it, so the two
        // yearly steps see the database before and after the monthly, weekly and daily work.
        oFinance.m_oSlotYear.Call1(&roDate);
        oTeamManager.m_oSlotMonth.Call1(&roDate);
        oSponsor.m_oSlotMonth.Call1(&roDate);
        oFinance.m_oSlotMonth.Call1(&roDate);
        oFinance.m_oSlotWeek.Call1(&roDate);
        oTeamManager.m_oSlotDay.Call1(&roDate);
        oTraining.m_oSlotDay.Call1(&roDate);
        oSponsor.m_oSlotDay.Call1(&roDate);
        oYoung.m_oSlotDay.Call1(&roDate);
        oCamps.m_oSlotDay.Call1(&roDate);
        oScout.m_oSlotDay.Call1(&roDate);
        oStaff.m_oSlotDay.Call1(&roDate);
        oSponsor.m_oSlotYear.Call1(&roDate);
    }
    // The argument comes straight from the input and is not matched against existing rows, so the
    // slot must also handle an unknown value.
    oTeamManager.m_oSlotRaceStart.Call1(oIn.Small());
    oTeamManager.m_oSlotInterSeason.Call0();
    // Only the first argument carries input; the slot must accept null pointers and a zero for the
    // others.
    oXPYoung.m_oSlotEndStage.Call4(oIn.Small(), nullptr, 0, nullptr);
    // From here the entry points are registered functions instead of slots. Their arguments are
    // again unchecked input, including the two Int() values given to SignASponsorWithTeam.
    RegFire0(MakeTeamPreInterSeasonProcess);
    RegFire2(AskingForSecondarySponsor, oIn.Small(), oIn.Small());
    RegFire4(SignASponsorWithTeam, oIn.Small(), oIn.Small(), oIn.Int(), oIn.Int());
    RegFire3(OfferYoungSponsor, oIn.Small(), oIn.Small(), oIn.Small());
    RegFire2(SendScoutToTeam, oIn.Small(), oIn.Small());
    RegFire2(SendScoutToArea, oIn.Small(), oIn.Small());
    RegFire1(GetTeamSumWages, oIn.Small());
    // Comes last so that it goes over the accounts after all the slots and functions have changed
    // them.
    GM2_fn_aoCheckFinance(&oDatabase);
    return 0;
}
