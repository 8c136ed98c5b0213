// The headless Career on a freshly generated sample world: 120 day turns end with exit 0, the
// run's checks of the accounts hold, no career process reports a row or an assumption, staff
// and wages are what the economy promises, and one seed writes one database.
#include "basic/tests/TempFolder.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "tools/gamerun/GR_Run.h"
#include "tools/worldgen/WG_World.h"
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace
{
// Runs the Career for some days on a content folder into an output folder; the runner enters
// the content folder, so the working folder is restored afterwards.
int fn_iRunCareer(const std::string &_roContent, const std::string &_roOut, const char *_szDays)
{
    const std::filesystem::path oHere = std::filesystem::current_path();
    const char *aszArgv[] = {"gamerun", "--content", _roContent.c_str(), "--out", _roOut.c_str(), "--mode", "career", "--days", _szDays, "--seed", "3", "--quiet"};
    const int iResult = GR_fn_iMain(int(sizeof(aszArgv) / sizeof(aszArgv[0])), aszArgv);
    std::filesystem::current_path(oHere);
    return iResult;
}

// What the career processes say when a row or an assumption of theirs does not hold.
const char *const s_aszReports[] = {"[team manager]", "[finance]", "[staff]", "[sponsor]", "[young sponsor]", "[scout]", "[training camps]",
                                    "Two costs for Race", "No costs for Race", "Manager firing is not yet coded", "Comment ca il avait",
                                    "Unknown BMSC", "Free cyclist", "invalid fame", "invalid rating", "invalid amount", "pas cool",
                                    "more than one trainer", "Wrong training", "Wrong forme", "Unknown financial situation",
                                    "Unknown budget case", "Problem with sponsor", "Already 3 secondary", "Invalid min riders",
                                    "Unknown fame", "Unknown rider type", "Invalid training camp length", "Invalid program for pre-season",
                                    "invalid bonus ID", "Invalid team to scout", "Invalid staff for scout", "Invalid area to scout",
                                    "Invalid Team ID", "Invalid Race ID"};
} // namespace

TEST(GameRunCareer, OneHundredTwentyDaysRunCleanAndOneSeedWritesOneDatabase)
{
    Test_CTempFolder oFolder;
    const std::string oContent = oFolder.m_fn_oPath("content");
    std::string oError;
    ASSERT_TRUE(WG_fn_bGenerate(oContent.c_str(), 2005, oError)) << oError;
    ASSERT_EQ(fn_iRunCareer(oContent, oFolder.m_fn_oPath("a"), "120"), 0);
    ASSERT_EQ(fn_iRunCareer(oContent, oFolder.m_fn_oPath("b"), "120"), 0);
    const std::string oA = Test_CTempFolder::s_fn_oReadFile(oFolder.m_fn_oPath("a/database.cdb"));
    ASSERT_FALSE(oA.empty());
    EXPECT_TRUE(oA == Test_CTempFolder::s_fn_oReadFile(oFolder.m_fn_oPath("b/database.cdb"))) << "two runs of one seed differ";

    const std::string oLog = Test_CTempFolder::s_fn_oReadFile(oFolder.m_fn_oPath("a/gamerun.log"));
    EXPECT_NE(oLog.find("starting process 'Finance'"), std::string::npos);
    for (const char *szReport : s_aszReports)
        EXPECT_EQ(oLog.find(szReport), std::string::npos) << szReport;

    DBS_CDatabaseData oGame(nullptr);
    ASSERT_TRUE(oGame.Load(oFolder.m_fn_oPath("a/database.cdb").c_str()));
    // Each active trade team: one trainer, one doctor, one supervisor.
    DBS_CAccessor oTeam(&oGame, 0x2D00), oState(&oGame, 0x2D01), oNational(&oGame, 0x2D42);
    DBS_CAccessor oStaffTeam(&oGame, 0x2B01), oRole(&oGame, 0x2B03);
    std::map<i32x, std::map<i32x, i32x>> oRoles;
    for (i32x i = 0; i < oStaffTeam.GetNumRows(); i++)
        oRoles[oStaffTeam.iGet(EROW_Index, i)][oRole.iGet(EROW_Index, i)]++;
    i32x iNumTeams = 0;
    for (i32x i = 0; i < oTeam.GetNumRows(); i++)
    {
        const i32x iTeam = oTeam.iGet(EROW_Index, i);
        if (iTeam == 61 || iTeam == 62 || oNational.iGet(EROW_Index, i) != 0 || oState.iGet(EROW_Index, i) != 1)
            continue;
        iNumTeams++;
        EXPECT_EQ(oRoles[iTeam][5], 1) << iTeam;
        EXPECT_EQ(oRoles[iTeam][4], 1) << iTeam;
        EXPECT_EQ(oRoles[iTeam][14], 1) << iTeam;
    }
    EXPECT_GT(iNumTeams, 10);
    // The run ended on 1 May: each team's month holds May's wages once.
    const i32x iMay = DBS_CAccessor(&oGame, 0x361A).iGet(EROW_Index, 0);
    DBS_CAccessor oCyclist(&oGame, 0x0F01), oWage(&oGame, 0x0F04), oEnd(&oGame, 0x0F05), oStart(&oGame, 0x0F0B), oActive(&oGame, 0x0F0A),
        oTeamOf(&oGame, 0x1105), oMonthWages(&oGame, 0x2D98), oStaffWage(&oGame, 0x2B07), oMonthStaff(&oGame, 0x2D96);
    std::map<i32x, f64x> oRiderWages, oStaffWages;
    for (i32x i = 0; i < oCyclist.GetNumRows(); i++)
        if (oActive.iGet(EROW_Index, i) == 1 && oStart.iGet(EROW_Index, i) <= iMay && iMay < oEnd.iGet(EROW_Index, i))
            oRiderWages[oTeamOf.iGet(EROW_Key, oCyclist.iGet(EROW_Index, i))] += oWage.fGet(EROW_Index, i);
    for (i32x i = 0; i < oStaffTeam.GetNumRows(); i++)
        oStaffWages[oStaffTeam.iGet(EROW_Index, i)] += oStaffWage.fGet(EROW_Index, i);
    for (i32x i = 0; i < oTeam.GetNumRows(); i++)
    {
        const i32x iTeam = oTeam.iGet(EROW_Index, i);
        if (iTeam == 61 || iTeam == 62 || oNational.iGet(EROW_Index, i) != 0 || oState.iGet(EROW_Index, i) != 1)
            continue;
        EXPECT_NEAR(-oMonthWages.fGet(EROW_Index, i), oRiderWages[iTeam], 1.0 + 1e-6 * oRiderWages[iTeam]) << iTeam;
        EXPECT_NEAR(-oMonthStaff.fGet(EROW_Index, i), oStaffWages[iTeam], 1.0) << iTeam;
        EXPECT_GT(oRiderWages[iTeam], 0.0) << iTeam;
    }
}
