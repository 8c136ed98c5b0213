// The game manager on a game database whose values come from the input (stage dates, races and
// their team lists, teams, team-race rows with their rosters, salary grids, riders), driven
// through a start date, the race structure, a few days, a stage and the table functions.
#include "FuzzGameDatabase.h"
#include "FuzzInput.h"
#include "basic/Assert.h"
#include "gamemanager/GameManager_Abstract.h"
#include "tools/worldgen/WG_Rows.h"
#include "tools/worldgen/WG_Schema.h"
#include <cstring>
#include <vector>

namespace
{
// Gives the manager its two overridden answers: one team limit for whatever race is asked, fixed
// when the object is made, and a playable test that depends on the game mode.
class Fuzz_CManager : public GM2_CAbstractGameManager
{
public:
    Fuzz_CManager(DBS_CDatabase *_poDatabase, i32x _iMaxTeams) : GM2_CAbstractGameManager(_poDatabase), m_iMaxTeams(_iMaxTeams) {}
    i32x GetMaxTeamForRace(i32x) override { return m_iMaxTeams; }
    bool m_fn_bIsStagePlayable(i32x _iStage) override
    {
        // Career accepts every stage without reading the table. In the other modes the stage's row
        // decides through column 0x1B of table 0x95, which the rows below fill with 0 or 1.
        return GetGameMode() == GM2_MODE_Career || DBS_CAccessor(m_poDatabase, 0x951B).iGet(EROW_Key, _iStage) != 0;
    }
    i32x m_iMaxTeams;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    Fuzz_CInput oIn{_pData, _uiSize};
    DBS_CDatabaseData oDatabase(nullptr);
    if (!Fuzz_fn_bDefineGameDatabase(oDatabase))
        return 0;
    // Nothing here reads this count afterwards. Keys are drawn from the input and may repeat, and
    // the run goes on whatever the rows report.
    i32x iFailures = 0;
    WG_CRow(oDatabase, 0x36, 1, iFailures).i(0x01, oIn.Byte() % 7).i(0x04, oIn.Small());
    // Up to 11 stage rows. For columns 0x02 and 0x03 a first byte below 220 keeps the value near a
    // calendar range: bytes 10 and 40 give 40 % 32 = 8. A first byte of 230 takes a whole integer
    // instead, so wild values turn up too.
    for (i32x i = oIn.Byte() % 12; i > 0; i--)
        WG_CRow(oDatabase, 0x95, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x02, oIn.Byte() < 220 ? oIn.Byte() % 32 : oIn.Int())
            .i(0x03, oIn.Byte() < 220 ? oIn.Byte() % 13 : oIn.Int())
            .i(0x12, oIn.Small())
            .i(0x1B, oIn.Byte() & 1)
            .i(0x1E, oIn.Small())
            .i(0x1F, oIn.Small());
    // Keys and references are drawn independently in each table, so a reference can name a row
    // that exists or one that does not.
    for (i32x i = oIn.Byte() % 5; i > 0; i--)
        WG_CRow(oDatabase, 0x85, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x03, oIn.Small())
            .i(0x0B, oIn.Small())
            .i(0x17, oIn.Small())
            .li(0x1B, oIn.List(60));
    for (i32x i = oIn.Byte() % 10; i > 0; i--)
        WG_CRow(oDatabase, 0x2D, oIn.Small(), iFailures)
            .i(0x08, oIn.Small())
            .i(0x0A, oIn.Small())
            .i(0x40, oIn.Byte() & 1)
            .i(0x42, oIn.Byte() & 1)
            .i(0x43, oIn.Small())
            .i(0x6E, oIn.Small());
    for (i32x i = oIn.Byte() % 8; i > 0; i--)
        WG_CRow(oDatabase, 0x2E, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x02, oIn.Small())
            .i(0x03, oIn.Small())
            .li(0x04, oIn.List(60));
    for (i32x i = oIn.Byte() % 3; i > 0; i--)
        WG_CRow(oDatabase, 0xBA, oIn.Small(), iFailures).li(0x01, oIn.List(30));
    for (i32x i = oIn.Byte() % 6; i > 0; i--)
        WG_CRow(oDatabase, 0x11, oIn.Small(), iFailures)
            .i(0x01, oIn.Small())
            .i(0x05, oIn.Small())
            .i(0x08, oIn.Small())
            .i(0x0A, oIn.Small())
            .i(0x23, oIn.Small())
            .i(0x24, oIn.Small())
            .i(0x6D, oIn.Small())
            .f(0x55, oIn.Float())
            .f(0x54, oIn.Float())
            .li(0x36, oIn.List(40));

    // Made after all the rows are written, so it starts on a filled database. The team limit runs
    // from 0 to 29, so a race that admits no team is covered.
    Fuzz_CManager oManager(&oDatabase, oIn.Byte() % 30);
    oManager.m_fn_vSetJumpToRaceDate(oIn.Byte() & 1);
    oManager.m_fn_vSetRaceStart(oIn.Byte() & 1);
    // The year stays within 2005 to 2008, while the other two values are not tied to the calendar.
    oManager.SelectStartDate(oIn.Small(), oIn.Small(), 2005 + oIn.Byte() % 4);
    // An odd byte builds the structure; an even one leaves it out, so the calls below run in both
    // states.
    if (oIn.Byte() & 1)
        oManager.m_fn_vBuildRaceStructure();
    oManager.m_fn_vInit();
    for (i32x i = oIn.Byte() % 4; i > 0; i--)
        oManager.m_fn_vSafeRun(0);
    // These follow even when the loop above ran zero times, so a stage can end without one day
    // having been run.
    oManager.m_fn_vPrestage();
    oManager.m_fn_vEndStage(nullptr, 0, nullptr);
    oManager.CyclistWithdrawal(oIn.Small(), oIn.Small(), oIn.Small());
    oManager.SubscribeTeams(oIn.Small(), oIn.Byte() % 3, oIn.Byte() % 12);
    // Copied into a local first, so SetRoster receives an object that belongs to this function and
    // not a pointer handed out by the manager.
    GM2_CRoster oRoster = *oManager.GetRoster2(oIn.Small());
    oManager.SetRoster(oIn.Small(), oIn.Small(), &oRoster);
    oManager.SetInvitationState(oIn.Small(), oIn.Small(), oIn.Small());
    oManager.GetCyclistGrilleSalaire(oIn.Small(), oIn.Small());
    oManager.GetRendement(&oDatabase, oIn.Small(), oIn.Small(), oIn.Float(), oIn.Byte() & 1);
    oManager.GetRendementEndurance(&oDatabase, oIn.Small(), oIn.Small(), oIn.Byte() & 1);
    oManager.GetCharacWithMoral(oIn.Float(), oIn.Float());
    oManager.GetCyclistCurrentStageID(oIn.Small());
    // These two are raised through the RegFire macros by name, not called on oManager.
    RegFire1(IsPotentialReached, oIn.Small());
    RegFire2(UpdateTeamRank, "score_i_UCI", "rank_i_UCI");
    GM2_fn_fCriteriumRiderType(oIn.Small(), oIn.Small());
    return 0;
}
