// The season processes on a game database whose values come from the input: riders with
// leader types, states and race points, team-race rows and their rosters, leader programmes,
// programme tables and palmares, then young-rider areas, names and contracts; every process
// slot is fired on it.
#include "FuzzGameDatabase.h"
#include "FuzzInput.h"
#include "basic/Assert.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/Process_FindLeaderTypes.h"
#include "gamemanager/Process_InscriptionSeason.h"
#include "gamemanager/Process_InterSeason.h"
#include "gamemanager/Process_ProgramLeader.h"
#include "gamemanager/Process_RosterClassic.h"
#include "gamemanager/Process_RosterRace.h"
#include "gamemanager/Process_RosterSeason.h"
#include "tools/worldgen/WG_Rows.h"
#include "tools/worldgen/WG_Schema.h"
#include <cstring>
#include <vector>

namespace
{
// Fills a game database with rows whose keys and values are mostly drawn from the input, puts a
// manager over it, and calls the slots of the season processes directly in a fixed sequence. All
// of them work on that one database, so what one writes the next can read. The inter-season rows
// are added after the roster processes have run, and its slot is called last. The draws share one
// reader, so adding, removing or reordering one changes what the later ones receive. This subclass
// gives the manager an input-driven team limit and makes every stage playable.
class Fuzz_CManager : public GM2_CAbstractGameManager
{
public:
    Fuzz_CManager(DBS_CDatabase *_poDatabase, i32x _iMaxTeams) : GM2_CAbstractGameManager(_poDatabase), m_iMaxTeams(_iMaxTeams) {}
    // The limit is the same whatever the race. It is drawn from 0 to 29, so a race that takes no
    // team is covered.
    i32x GetMaxTeamForRace(i32x) override { return m_iMaxTeams; }
    bool m_fn_bIsStagePlayable(i32x) override { return true; }
    i32x m_iMaxTeams;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    Fuzz_CInput oIn{_pData, _uiSize};
    DBS_CDatabaseData oDatabase(nullptr);
    if (!Fuzz_fn_bDefineGameDatabase(oDatabase))
        return 0;
    i32x iFailures = 0;
    WG_CRow(oDatabase, 0x36, 1, iFailures).i(0x01, oIn.Byte() % 7);
    // Rows 2 to 10 are written for every input and only their flag varies, unlike the tables
    // below, whose row count is drawn too.
    for (i32x s = 2; s <= 10; s++)
        WG_CRow(oDatabase, WG_T_INVITATION_STATE, s, iFailures).i(0x01, oIn.Byte() & 1);
    // The count is drawn once, in the loop's initialiser, then counted down: a byte of 7 gives 7 %
    // 4 = 3 rows. Keys are drawn as well, so two rows may ask for the same one.
    for (i32x s = oIn.Byte() % 4; s > 0; s--)
        WG_CRow(oDatabase, 0x53, oIn.Small(), iFailures).i(0x01, oIn.Byte() & 1).i(0x05, oIn.Byte() & 1).i(0x06, oIn.Byte() & 1);
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
        WG_CRow(oDatabase, 0x4E, oIn.Small(), iFailures).i(0x04, oIn.Small());
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
        WG_CRow(oDatabase, 0x41, oIn.Small(), iFailures).i(0x01, oIn.Small()).i(0x0A, oIn.Byte() & 1).i(0x0D, oIn.Small());
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
        WG_CRow(oDatabase, 0x16, oIn.Small(), iFailures).i(0x01, oIn.Small());
    // Columns 0x02 and 0x03 run from 0 to 31 and 0 to 12, so the processes also meet zero there.
    for (i32x i = oIn.Byte() % 8; i > 0; i--)
        WG_CRow(oDatabase, 0x95, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x02, oIn.Byte() % 32)
            .i(0x03, oIn.Byte() % 13)
            .i(0x04, oIn.Int())
            .i(0x05, oIn.Small())
            .i(0x06, oIn.Small())
            .i(0x28, oIn.Small());
    // A first byte below 128 leaves the key to a free draw; otherwise it is 25, 135 or 245, so
    // these three keys come up often.
    for (i32x i = oIn.Byte() % 5; i > 0; i--)
        WG_CRow(oDatabase, 0x85, oIn.Byte() < 128 ? oIn.Small() : 25 + 110 * (oIn.Byte() % 3), iFailures)
            .i(0x01, oIn.Small())
            .i(0x03, oIn.Small())
            .i(0x0B, oIn.Small())
            .i(0x0C, oIn.Small())
            .i(0x17, oIn.Small())
            .i(0x18, oIn.Small())
            .li(0x1B, oIn.List(60));
    for (i32x i = oIn.Byte() % 10; i > 0; i--)
        WG_CRow(oDatabase, 0x2D, oIn.Small(), iFailures)
            .i(0x01, oIn.Small() % 3)
            .i(0x08, 9 + oIn.Byte() % 4)
            .i(0x0A, oIn.Small())
            .i(0x21, oIn.Small())
            .i(0x22, oIn.Small())
            .i(0x40, oIn.Byte() & 1)
            .i(0x42, oIn.Byte() & 1)
            .i(0x5A, oIn.Small())
            .i(0x86, oIn.Byte() & 1);
    for (i32x i = oIn.Byte() % 8; i > 0; i--)
        WG_CRow(oDatabase, 0x2E, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x02, oIn.Small())
            .i(0x03, oIn.Small())
            .li(0x04, oIn.List(60));
    for (i32x i = oIn.Byte() % 12; i > 0; i--)
        WG_CRow(oDatabase, 0x11, oIn.Small(), iFailures)
            .i(0x05, oIn.Small())
            .i(0x08, oIn.Small())
            .i(0x0A, oIn.Small())
            .i(0x0B, oIn.Small())
            .i(0x17, oIn.Small())
            .i(0x21, oIn.Small())
            .i(0x35, oIn.Small())
            .i(0x6F, oIn.Small())
            .i(0x7F, oIn.Byte() & 1)
            .f(0x3C, oIn.Float())
            .f(0x54, oIn.Float())
            .f(0x55, oIn.Float())
            .f(0x58, oIn.Float());
    for (i32x i = oIn.Byte() % 6; i > 0; i--)
        WG_CRow(oDatabase, 0x1D, oIn.Small(), iFailures).i(0x01, oIn.Small()).i(0x02, oIn.Small());
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
        WG_CRow(oDatabase, 0x1A, oIn.Small(), iFailures).i(0x01, oIn.Small());
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
        WG_CRow(oDatabase, 0xCF, oIn.Small(), iFailures).li(0x01, oIn.List(40)).f(0x02, oIn.Float());
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
        WG_CRow(oDatabase, 0xCE, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x02, oIn.Byte() % 13)
            .f(0x03, oIn.Float())
            .f(0x04, oIn.Float())
            .li(0x05, oIn.List(40));
    // Column 0x08 gets 2004 to 2007 while the start date below falls in 2005 to 2008, so the value
    // can lie before, in or after the starting year.
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
        WG_CRow(oDatabase, 0x21, oIn.Small(), iFailures)
            .i(0x02, oIn.Small())
            .i(0x03, oIn.Small())
            .i(0x04, oIn.Small())
            .i(0x05, 1)
            .i(0x08, 2004 + oIn.Byte() % 4)
            .i(0x09, oIn.Small());

    // Declared after the database it points to, and so destroyed before it.
    Fuzz_CManager oManager(&oDatabase, oIn.Byte() % 30);
    // A day from 1 to 28 exists in every month, so each draw makes a valid date.
    oManager.SelectStartDate(1 + oIn.Byte() % 28, 1 + oIn.Byte() % 12, 2005 + oIn.Byte() % 4);
    oManager.UpdateTeamRaceParticipation();
    const Timer_CTime &roDate = oManager.m_fn_roGetCalendar();

    GM2_CGameProcess_FindLeaderTypes oLeaderTypes;
    oLeaderTypes.m_oSlotFindLeaderTypes.Call0();
    GM2_CGameProcess_ProgramLeader oProgram;
    oProgram.m_oSlotInit.Call0();
    oProgram.m_oSlotDay.Call1(&roDate);
    oProgram.m_oSlotMonth.Call1(&roDate);
    GM2_CGameProcess_InscriptionSeason oInscription;
    oInscription.m_oSlotInit.Call0();
    oInscription.m_fn_vSetDate(roDate);
    // One draw names the race for the inscription step and for the roster processes, so they work
    // on the same race. Nothing here ensures that a row with that key exists.
    const i32x iRace = oIn.Small();
    // One of the five steps runs per input, so each can meet a race on which the others have not
    // run.
    switch (oIn.Byte() % 5)
    {
    case 0: oInscription.m_fn_vOpenWildcards(iRace); break;
    case 1: oInscription.m_fn_vAskWildcards(iRace); break;
    case 2: oInscription.m_fn_vDecideWildcards(iRace, &GM2_CGameProcess_InscriptionSeason::m_fn_iGetWildcardScoreMajor); break;
    case 3: oInscription.m_fn_vPreselectNationalTeams(iRace); break;
    default: oInscription.m_fn_vSelectNationalTeams(iRace); break;
    }
    GM2_CGameProcess_FinalInscription oFinal;
    oFinal.m_oSlotPrepareRace.Call2(iRace, 0);
    GM2_CGameProcess_RosterRace oRace;
    oRace.m_oSlotPrepareRace.Call2(iRace, 0);
    GM2_CGameProcess_RosterClassic oClassic;
    // The second argument is drawn here, where the other PrepareRace calls pass 0.
    oClassic.m_oSlotPrepareRace.Call2(iRace, oIn.Small());
    GM2_CGameProcess_RosterSeason oSeason;
    oSeason.m_oSlotPrepareRace.Call2(iRace, 0);

    // The inter-season on areas, names, rider types, contracts and riders of the input.
    for (i32x i = oIn.Byte() % 4; i > 0; i--)
    {
        // The row object is named so that the loop can go on filling it: 0x06 to 0x13 makes 14
        // float columns.
        WG_CRow oArea(oDatabase, 0x76, oIn.Small(), iFailures);
        oArea.li(0x02, oIn.List(6)).i(0x04, oIn.Byte() % 6).i(0x05, oIn.Byte() % 6);
        for (i32x c = 0x06; c <= 0x13; c++)
            oArea.f(c, oIn.Float());
    }
    // Each of the two tables draws its own row count. An odd byte gives an empty name.
    for (i32x iTable : {0x78, 0x79})
        for (i32x i = oIn.Byte() % 6; i > 0; i--)
            WG_CRow(oDatabase, iTable, oIn.Small(), iFailures).s(0x01, oIn.Byte() & 1 ? "" : "Name").i(0x02, oIn.Small());
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
    {
        WG_CRow oType(oDatabase, 0xAA, oIn.Small(), iFailures);
        for (i32x c = 0x0C; c <= 0x26; c++)
            oType.f(c, oIn.Float());
    }
    for (i32x i = oIn.Byte() % 6; i > 0; i--)
        WG_CRow(oDatabase, 0x0F, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x02, oIn.Small())
            .i(0x05, oIn.Int())
            .i(0x07, oIn.Int())
            .i(0x0A, oIn.Byte() & 1);
    // A second batch for table 0x11 with keys moved up by 100: a draw of 5 gives 105, where the
    // first batch would have used 5. An odd byte sets column 0x05 to 62, so that several rows can
    // share it.
    for (i32x i = oIn.Byte() % 6; i > 0; i--)
        WG_CRow(oDatabase, 0x11, 100 + oIn.Small(), iFailures)
            .i(0x05, oIn.Byte() & 1 ? 62 : oIn.Small())
            .i(0x0A, oIn.Small())
            .i(0x14, oIn.Small())
            .i(0x26, oIn.Small())
            .i(0x27, oIn.Small())
            .i(0x53, oIn.Small())
            .i(0x70, oIn.Small())
            .i(0x82, oIn.Byte() & 1)
            .f(0x3C, oIn.Float())
            .f(0x54, oIn.Float());
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
        WG_CRow(oDatabase, 0x25, oIn.Small(), iFailures).i(0x01, oIn.Small());
    GM2_CGameProcess_InterSeason oInterSeason;
    oInterSeason.m_oSlotInterSeason.Call0();
    return 0;
}
