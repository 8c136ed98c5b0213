// The headless Career on a freshly generated sample world: 120 day turns end with exit 0, the
// run's checks of the accounts hold, no career process reports a row or an assumption, staff
// and wages are what the economy promises, and one seed writes one database.
#include "basic/SystemTime.h"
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

namespace
{
struct SRiders
{
    std::map<i32x, i32x> m_oTeams;
    i32x m_iRetired = 0;
};

SRiders fn_oRiders(DBS_CDatabaseData &_roGame)
{
    SRiders oRiders;
    DBS_CAccessor oKey(&_roGame, 0x1100), oTeam(&_roGame, 0x1105), oState(&_roGame, 0x110A);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        oRiders.m_oTeams[oKey.iGet(EROW_Index, i)] = oTeam.iGet(EROW_Index, i);
        oRiders.m_iRetired += oState.iGet(EROW_Index, i) == 5;
    }
    return oRiders;
}
} // namespace

// From 20 July to the next January: the end-of-season market, the signings of 30 October, the
// inter-season and the roster filling of 10 December, on the generated world. The whole year
// from 1 January runs the same way (the benchmark does it); this shorter span keeps CI quick.
TEST(GameRunCareer, TheMarketAndTheInterSeasonOfAYear)
{
    Test_CTempFolder oFolder;
    const std::string oContent = oFolder.m_fn_oPath("content");
    std::string oError;
    ASSERT_TRUE(WG_fn_bGenerate(oContent.c_str(), 2005, oError)) << oError;
    const std::filesystem::path oHere = std::filesystem::current_path();
    auto fnRun = [&](const char *_szOut) {
        const std::string oOut = oFolder.m_fn_oPath(_szOut);
        const char *aszArgv[] = {"gamerun", "--content", oContent.c_str(), "--out", oOut.c_str(), "--mode", "career", "--start-day", "200",
                                 "--days", "170", "--seed", "5", "--quiet"};
        const int iResult = GR_fn_iMain(int(sizeof(aszArgv) / sizeof(aszArgv[0])), aszArgv);
        std::filesystem::current_path(oHere);
        return iResult;
    };
    ASSERT_EQ(fnRun("a"), 0);
    ASSERT_EQ(fnRun("b"), 0);
    const std::string oA = Test_CTempFolder::s_fn_oReadFile(oFolder.m_fn_oPath("a/database.cdb"));
    EXPECT_TRUE(oA == Test_CTempFolder::s_fn_oReadFile(oFolder.m_fn_oPath("b/database.cdb"))) << "two runs of one seed differ";

    DBS_CDatabaseData oStart(nullptr), oGame(nullptr);
    ASSERT_TRUE(oStart.Load((oContent + "/database/original/database.cdb").c_str()));
    ASSERT_TRUE(oGame.Load(oFolder.m_fn_oPath("a/database.cdb").c_str()));
    // The year turned.
    Timer_CTime oToday;
    oToday.m_fn_vSetLocalTime(DBS_CAccessor(&oGame, 0x361A).iGet(EROW_Index, 0));
    EXPECT_EQ(oToday.m_fn_iGetYear(), 2006);

    // On 1 November the inter-season's processes start in the schedule's order, after the day
    // turn and before the next one.
    const std::string oLog = Test_CTempFolder::s_fn_oReadFile(oFolder.m_fn_oPath("a/gamerun.log"));
    const size_t uiInter = oLog.find("start intersaison...");
    ASSERT_NE(uiInter, std::string::npos);
    size_t uiAt = uiInter;
    for (const char *szProcess : {"Inter season", "Team manager", "Find leader types", "RiderType", "Init forme"})
    {
        const size_t uiNext = oLog.find(std::string("starting process '") + szProcess + "'", uiAt);
        ASSERT_NE(uiNext, std::string::npos) << szProcess;
        EXPECT_LT(uiNext, oLog.find("intersaison ok!", uiInter)) << szProcess;
        uiAt = uiNext;
    }
    for (const char *szReport : {"[Transfer]", "[Transfer_IA]", "Unknown budget", "ca pue du cul", "Unknown Cyclist rider type",
                                 "On m'explique", "effectif maximum", "Y'a comme un probleme"})
        EXPECT_EQ(oLog.find(szReport), std::string::npos) << szReport;

    // The inter-season retired riders and generated young ones; transfers moved riders.
    const SRiders oBefore = fn_oRiders(oStart), oAfter = fn_oRiders(oGame);
    EXPECT_GT(oAfter.m_iRetired, oBefore.m_iRetired);
    EXPECT_GT(oAfter.m_oTeams.size(), oBefore.m_oTeams.size());
    i32x iMoved = 0;
    for (const auto &[iRider, iTeam] : oBefore.m_oTeams)
        if (oAfter.m_oTeams.count(iRider) && iTeam != 61 && iTeam != 62 && oAfter.m_oTeams.at(iRider) != 61 && oAfter.m_oTeams.at(iRider) != iTeam)
            iMoved++;
    EXPECT_GT(iMoved, 0);
    // Transfers with a price were booked (news 152) and those without (news 678).
    DBS_CAccessor oNewsText(&oGame, 0x1F01);
    i32x iPaid = 0, iFree = 0;
    for (i32x i = 0; i < oNewsText.GetNumRows(); i++)
        iPaid += oNewsText.iGet(EROW_Index, i) == 152, iFree += oNewsText.iGet(EROW_Index, i) == 678;
    EXPECT_GT(iPaid + iFree, 0);

    // Every rider of a team holds one active contract, with that team, his current one.
    DBS_CAccessor oKey(&oGame, 0x1100), oTeam(&oGame, 0x1105), oCurrent(&oGame, 0x1114);
    DBS_CAccessor oContractRider(&oGame, 0x0F01), oContractTeam(&oGame, 0x0F02), oActive(&oGame, 0x0F0A), oContractKey(&oGame, 0x0F00);
    std::map<i32x, std::vector<i32x>> oActiveContracts;
    for (i32x i = 0; i < oContractRider.GetNumRows(); i++)
        if (oActive.iGet(EROW_Index, i) == 1)
            oActiveContracts[oContractRider.iGet(EROW_Index, i)].push_back(oContractKey.iGet(EROW_Index, i));
    DBS_CAccessor oNational(&oGame, 0x2D42);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iRider = oKey.iGet(EROW_Index, i), iTeam = oTeam.iGet(EROW_Index, i);
        if (iTeam == 61 || iTeam == 62)
            continue;
        const std::vector<i32x> &raiContracts = oActiveContracts[iRider];
        ASSERT_EQ(raiContracts.size(), 1u) << "rider " << iRider;
        EXPECT_EQ(raiContracts[0], oCurrent.iGet(EROW_Index, i)) << "rider " << iRider;
        EXPECT_EQ(oContractTeam.iGet(EROW_Key, raiContracts[0]), iTeam) << "rider " << iRider;
    }
}
