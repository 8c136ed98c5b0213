// The race line-up: jersey holders and jersey kinds (with their log lines as Windows-1252
// bytes), the "-testmaillot" table, the texture mode, the limits of the line-up and the sprint
// list, texture paths, a server deleted before its client, and the same riders from the same
// seed.
#include "IRC_TestSupport.h"
#include "databaseserver/DBS_TableData.h"
#include "inraceserver/IRS2_Cyclist.h"
#include "stagebuilder/Spline.h"
#include <cmath>
#include <cstring>

using namespace IRC_Test;

namespace
{
// Builds the day's race from a stage of type 1 and checks what the client race makes of its
// riders. Enter puts riders into the database and creates a server race once; Client then builds a
// race from the same SRaceDay, so tables, options and switches have to be set before Client is
// called. The jersey rules are also tested without a database, by filtering a rider's marks and
// then choosing the kind. Log texts are read through a CLogCapture opened before the call that
// writes them.
class LineUp : public IRC_Test::CTest
{
protected:
    // One stage serves the whole fixture, so the race key used when writing classifications and
    // categories is the one the client is later built for.
    const WG_SStage &Stage() const { return fn_roStageOfType(1); }
    // The stage's riders as the server lines them up: (teams x riders).
    std::unique_ptr<SRaceDay> Enter(i32x _iTeams, i32x _iPerTeam)
    {
        // The riders have to be in the tables before the server race is created, because that
        // creation lines them up.
        fn_aiEnterRace(Db(), Stage().m_iRace, _iTeams, _iPerTeam);
        auto poDay = Day(Stage());
        // The server race is destroyed at once; what counts is the line-up its creation leaves
        // behind. Tests can therefore pass nullptr as the server and still get a full race.
        IRS2_fn_poCreateRace(1, poDay->m_oSetup).reset();
        return poDay;
    }
    // Adds one ranking row to the columns 0xC400 to 0xC407. Call it before Client, which reads the
    // holders while it is built.
    void AddClassification(i32x _iCyclist, i32x _iType, i32x _iRank)
    {
        DBS_CAccessor oKey(Db(), 0xC400);
        // The new key is one above the highest in use, so rows already present are not hit: keys 3
        // and 7 give 8, and an empty table gives 1.
        i32x iKey = 1;
        for (i32x i = 0; i < oKey.GetNumRows(); ++i)
            iKey = std::max(iKey, oKey.iGet(EROW_Index, i) + 1);
        // The returned row number addresses the other columns through EROW_Index; the key itself
        // is not used again.
        const i32x iRow = oKey.AddRow(EROW_Index, iKey);
        // A failed ASSERT leaves this helper but not the calling test, which would go on without
        // the row.
        ASSERT_GE(iRow, 0);
        DBS_CAccessor(Db(), 0xC401).iSet(EROW_Index, iRow, Stage().m_iRace);
        DBS_CAccessor(Db(), 0xC402).iSet(EROW_Index, iRow, _iCyclist);
        DBS_CAccessor(Db(), 0xC404).iSet(EROW_Index, iRow, _iType);
        // This value grows with the rank, 1000 for rank 1 and 2000 for rank 2, so ordering the
        // rows by either column gives the same result.
        DBS_CAccessor(Db(), 0xC405).iSet(EROW_Index, iRow, 1000 * _iRank);
        DBS_CAccessor(Db(), 0xC406).iSet(EROW_Index, iRow, _iRank);
        DBS_CAccessor(Db(), 0xC407).iSet(EROW_Index, iRow, 1);
    }
    // Looks the name up by rider key, not by row, so it takes the same numbers that the holder
    // array contains.
    std::string LastName(i32x _iCyclist) const { return DBS_CAccessor(Db(), 0x111D).szGet(EROW_Key, _iCyclist); }
};

struct SKind
{
    const char *m_szCase;
    i32x m_iHolder; // the jersey the rider holds (index), -1 none
    // The marks before filtering; the loop passes them through IRC2_fn_oFilterMarks with the
    // category and the time-trial flag of the same case.
    IRC2_SChampionMarks m_oMarks;
    i32x m_iCategory, m_bTimeTrial;
    i32x m_iKind;
    // With nullptr the case demands that no line containing " porte le " is written at all.
    const char *m_szLine; // expected log line, without the name
};
} // namespace

// Each case fills at most one holder slot, filters the marks and compares both the kind and the
// log line. The name and the country are passed in as plain strings, so no database is needed.
TEST(LineUpJerseys, KindsFollowTheHoldersThenTheChampionMarks)
{
    IRC2_SChampionMarks oNone, oWorld, oWorldTT, oNational, oFormerWorld, oFormerWorldTT, oFormerNational, oAll;
    oWorld.m_bWorld = 1;
    oWorldTT.m_bWorldTimeTrial = 1;
    oNational.m_bNational = 1;
    oFormerWorld.m_bFormerWorld = 1;
    oFormerWorldTT.m_bFormerWorldTimeTrial = 1;
    oFormerNational.m_bFormerNational = 1;
    oAll = {1, 1, 1, 1, 1, 1};
    // The cases also fix the precedence. A general holder with every mark still gets kind 1, and a
    // rider with every mark in a time trial gets 7, not 8. The general holder in category 12 has
    // his line logged although his kind is 0. In the strings, \xe9 ends at the n or r after it; a
    // following letter from a to f would be read as part of the escape.
    const SKind a_oCases[] = {
        {"general holder", 0, oAll, 1, 0, 1, " porte le maillot g\xe9n\xe9ral au temps"},
        {"points holder", 1, oWorld, 1, 0, 2, " porte le maillot g\xe9n\xe9ral aux points"},
        {"mountains holder", 2, oNone, 1, 0, 3, " porte le maillot g\xe9n\xe9ral de la montagne"},
        {"young holder", 3, oNone, 1, 0, 4, " porte le maillot g\xe9n\xe9ral de jeunes"},
        {"pro tour leader", 4, oNone, 22, 0, 5, " porte le maillot du pro tour"},
        {"continental leader", 5, oNone, 26, 0, 6, " porte le maillot du classement continental"},
        {"world champion", -1, oAll, 1, 1, 7, " porte le maillot de champion du monde"},
        {"world time-trial champion in a time trial", -1, oWorldTT, 1, 1, 8, " porte le maillot de champion du monde ITT"},
        {"world time-trial champion in a road race", -1, oWorldTT, 1, 0, 0, nullptr},
        {"national champion", -1, oNational, 1, 0, 9, " porte le maillot de champion national de son pays (Pays)"},
        {"national champion in a category 12 race", -1, oNational, 12, 0, 0, nullptr},
        {"national champion in a category 14 race", -1, oNational, 14, 0, 0, nullptr},
        {"world champion in a category 13 race", -1, oWorld, 13, 0, 0, nullptr},
        {"former world champion", -1, oFormerWorld, 1, 0, 11, " porte le lisere d ancien champion du monde"},
        {"former world time-trial champion", -1, oFormerWorldTT, 1, 0, 11, " porte le lisere d ancien champion du monde ITT"},
        {"former national champion", -1, oFormerNational, 1, 0, 10, " porte le lisere d ancien champion national de son pays"},
        {"general holder in a category 12 race", 0, oNone, 12, 0, 0, " porte le maillot g\xe9n\xe9ral au temps"},
        {"nothing", -1, oNone, 1, 0, 0, nullptr},
    };
    for (const SKind &roCase : a_oCases)
    {
        // Zero stands for a jersey without a holder. The rider's key is 42, so he matches no slot
        // except the one set for him.
        i32x a6_iHolders[IRC2_NUM_JERSEY_HOLDERS] = {};
        if (roCase.m_iHolder >= 0)
            a6_iHolders[roCase.m_iHolder] = 42;
        // A fresh capture for each case keeps the line of an earlier case from satisfying a later
        // one.
        CLogCapture oLog;
        // Filtering comes before choosing: the world time-trial mark alone gives kind 8 in a time
        // trial and 0 in a road race, with the same holders and the same category.
        const IRC2_SChampionMarks oMarks = IRC2_fn_oFilterMarks(roCase.m_oMarks, roCase.m_iCategory, roCase.m_bTimeTrial);
        EXPECT_EQ(IRC2_fn_iChooseJerseyKind(42, a6_iHolders, oMarks, roCase.m_iCategory, "Name", "Pays"), roCase.m_iKind)
            << roCase.m_szCase;
        if (roCase.m_szLine)
            EXPECT_TRUE(oLog.Has(std::string("Name") + roCase.m_szLine + "\n")) << roCase.m_szCase << ": " << oLog.m_oText;
        else
            EXPECT_FALSE(oLog.Has(" porte le ")) << roCase.m_szCase;
    }
}

TEST(LineUpJerseys, TheTestJerseyModeGivesJerseysByRiderKey)
{
    // Expected kind for each rider key. 130 gives kind 1 like 13 and 26, although 10 and 20 give
    // 0, so the last digit alone does not decide. 16 and 17 both end at kind 11.
    const struct
    {
        i32x m_iKey;
        i32x m_iKind;
    } a_oCases[] = {{13, 1}, {26, 1}, {130, 1}, {21, 2}, {12, 3}, {23, 4}, {14, 5}, {15, 6},
                    {16, 11}, {17, 11}, {18, 10}, {19, 7}, {20, 0}, {10, 0}};
    for (const auto &roCase : a_oCases)
    {
        // Holders and marks start empty for each key, since IRC2_fn_vTestJersey writes into them
        // and leftovers would dress the next rider.
        i32x a6_iHolders[IRC2_NUM_JERSEY_HOLDERS] = {};
        IRC2_SChampionMarks oMarks;
        IRC2_fn_vTestJersey(roCase.m_iKey, a6_iHolders, oMarks);
        // The result goes through the same filter and choice as a normal rider, here for category
        // 1 outside a time trial. The names are empty because the log is not checked.
        EXPECT_EQ(IRC2_fn_iChooseJerseyKind(roCase.m_iKey, a6_iHolders, IRC2_fn_oFilterMarks(oMarks, 1, 0), 1, "", ""), roCase.m_iKind)
            << roCase.m_iKey;
    }
}

TEST_F(LineUp, HoldersPassOverRidersWhoAlreadyHoldAJersey)
{
    auto poDay = Enter(3, 3);
    std::vector<i32x> vecRiders;
    for (i32x i : fn_aiRowsWhere(Db(), 0x1101, Stage().m_iRace))
        vecRiders.push_back(i);
    // Three riders get rankings; a fourth at least is needed so that the loop below also meets
    // someone with kind 0.
    ASSERT_GE(vecRiders.size(), 4u);
    const i32x iA = vecRiders[0], iB = vecRiders[1], iC = vecRiders[2];
    // Type 2 is the mountains ranking and type 3 the points ranking, while the jersey kinds run
    // the other way: 2 for points, 3 for mountains. A leads everywhere, so points pass to B at
    // rank 2 and mountains to C at rank 3.
    AddClassification(iA, 1, 1); // general: A
    AddClassification(iA, 3, 1); // points: A (holds), then B
    AddClassification(iB, 3, 2);
    AddClassification(iA, 2, 1); // mountains: A and B hold, C third
    AddClassification(iB, 2, 2);
    AddClassification(iC, 2, 3);
    AddClassification(iA, 4, 1); // young: only A, taken although he holds
    // Category 1 has to be in place before the client is built; in category 12 a general holder
    // would end with kind 0.
    DBS_CAccessor(Db(), 0x8503).iSet(EROW_Key, Stage().m_iRace, 1);
    // Opened before Client, because the holder lines are written during construction.
    CLogCapture oLog;
    auto poClient = Client(*poDay, 1, nullptr);
    const i32x *piHolders = poClient->m_fn_piGetJerseyHolders();
    EXPECT_EQ(piHolders[IRC2_JERSEY_GENERAL], iA);
    EXPECT_EQ(piHolders[IRC2_JERSEY_POINTS], iB);
    EXPECT_EQ(piHolders[IRC2_JERSEY_MOUNTAINS], iC);
    EXPECT_EQ(piHolders[IRC2_JERSEY_YOUNG], iA);
    EXPECT_EQ(piHolders[IRC2_JERSEY_PROTOUR], 0);
    EXPECT_EQ(piHolders[IRC2_JERSEY_CONTINENTAL], 0);
    // The six lines in order, each naming its holder.
    const std::string a6_oLine[6] = {
        LastName(iA) + " doit porter le maillot g\xe9n\xe9ral au temps\n",
        LastName(iB) + " doit porter le maillot g\xe9n\xe9ral au points\n",
        LastName(iC) + " doit porter le maillot g\xe9n\xe9ral de la montagne\n",
        LastName(iA) + " doit porter le maillot g\xe9n\xe9ral des jeunes\n",
        "pas de maillot de leader au pro tour\n",
        "pas de maillot de leader continental\n"};
    size_t uiAt = 0;
    for (const std::string &roLine : a6_oLine)
    {
        // The search starts behind the previous hit, so a line that is present but too early
        // counts as missing.
        const size_t uiFound = oLog.m_oText.find(roLine, uiAt);
        ASSERT_NE(uiFound, std::string::npos) << roLine << oLog.m_oText;
        uiAt = uiFound + roLine.size();
    }
    // The riders wear them: A the general jersey, B the points jersey, C the mountains jersey.
    for (i32x k = 0; k < poClient->m_fn_iGetNumCyclists(); ++k)
    {
        IRC2_CCyclist *poCyclist = poClient->m_fn_poGetCyclist(k);
        const i32x iKey = poCyclist->m_fn_iGetKey();
        // A holds the general and the young jersey but wears kind 1: the general jersey comes
        // first when one rider holds several.
        EXPECT_EQ(poCyclist->m_iJerseyKind, iKey == iA ? 1 : iKey == iB ? 2 : iKey == iC ? 3 : 0) << iKey;
    }
    EXPECT_TRUE(oLog.Has(LastName(iA) + " porte le maillot g\xe9n\xe9ral au temps\n"));
}

TEST_F(LineUp, UciLeadersGiveTheProTourAndContinentalJerseys)
{
    // One rider per team, so that the first two riders lead to different rows when their levels
    // are written below.
    auto poDay = Enter(3, 1);
    DBS_CAccessor oRank(Db(), "DYN_cyclist.rank_i_UCI"), oScore(Db(), "DYN_cyclist.score_f_UCI"), oKey(Db(), 0x1100);
    // Puts every row at rank 5 first, so that no leader remains except those set to rank 1
    // afterwards.
    oRank.iSetAllRows(5);
    std::vector<i32x> vecRows; // rows of the three riders, in row order
    for (i32x i = 0; i < oKey.GetNumRows() && vecRows.size() < 3; ++i)
        if (DBS_CAccessor(Db(), 0x1101).iGet(EROW_Index, i) == Stage().m_iRace)
            vecRows.push_back(i);
    ASSERT_EQ(vecRows.size(), 3u);
    DBS_CAccessor(Db(), 0x8503).iSet(EROW_Key, Stage().m_iRace, 22);
    DBS_CAccessor(Db(), 0x3601).iSet(EROW_Index, 0, 1);
    const i32x iFirst = oKey.iGet(EROW_Index, vecRows[0]), iSecond = oKey.iGet(EROW_Index, vecRows[1]);
    // The level is stored behind the key found in the rider's 0x1105 column. If both riders led to
    // the same row, the second write would replace 11 with 10.
    DBS_CAccessor(Db(), 0x2D08).iSet(EROW_Key, DBS_CAccessor(Db(), 0x1105).iGet(EROW_Key, iFirst), 11);
    DBS_CAccessor(Db(), 0x2D08).iSet(EROW_Key, DBS_CAccessor(Db(), 0x1105).iGet(EROW_Key, iSecond), 10);
    for (i32x i = 0; i < 3; ++i)
    {
        // Equal rank and equal score make a true tie between the three, so row order decides which
        // two are used.
        oRank.iSet(EROW_Index, vecRows[size_t(i)], 1);
        oScore.fSet(EROW_Index, vecRows[size_t(i)], 100.0f);
    }
    // Three leaders: reported, the first two rows used; the first one's level 11 makes him the
    // continental leader, whose jersey does not count in a category 22 race.
    const ui32x uiReports = fn_uiReports();
    auto poClient = Client(*poDay, 1, nullptr);
    EXPECT_GT(fn_uiReports(), uiReports);
    EXPECT_EQ(poClient->m_fn_piGetJerseyHolders()[IRC2_JERSEY_PROTOUR], iSecond);
    EXPECT_EQ(poClient->m_fn_piGetJerseyHolders()[IRC2_JERSEY_CONTINENTAL], 0);
    // Assignment alone would build the new race before destroying the old one. Resetting first
    // keeps one client alive at a time and frees the tables for changes.
    poClient.reset();
    // One leader in game mode 4: the pro tour leader.
    oRank.iSet(EROW_Index, vecRows[1], 2);
    oRank.iSet(EROW_Index, vecRows[2], 2);
    // The first rider still has level 11, which made him the continental leader above; with game
    // mode 4 and no tie he gets the pro tour jersey.
    DBS_CAccessor(Db(), 0x3601).iSet(EROW_Index, 0, 4);
    poClient = Client(*poDay, 1, nullptr);
    EXPECT_EQ(poClient->m_fn_piGetJerseyHolders()[IRC2_JERSEY_PROTOUR], iFirst);
    // Outside categories 20 to 24 the pro tour jersey does not count.
    poClient.reset();
    // 19 lies just below the accepted range, so the same leader now leaves the slot at 0.
    DBS_CAccessor(Db(), 0x8503).iSet(EROW_Key, Stage().m_iRace, 19);
    poClient = Client(*poDay, 1, nullptr);
    EXPECT_EQ(poClient->m_fn_piGetJerseyHolders()[IRC2_JERSEY_PROTOUR], 0);
}

TEST_F(LineUp, OptionRow32ChoosesOneTexturePerRider)
{
    auto poDay = Enter(2, 2);
    // Starts at 1 so that the 0 expected below proves the client wrote it. The switch keeps this
    // variable's address, and poClient, declared later, is destroyed before it.
    i32x bShared = 1;
    IRC2_CAbstractRace::s_oSwitches.m_pbSharedTeamTextures = &bShared;
    m_oClient.m_mapOptions[32] = 1.0f;
    auto poClient = Client(*poDay, 1, nullptr);
    EXPECT_EQ(bShared, 0);
    // Two teams of two riders give four progress lines, one per rider and none for a team.
    ASSERT_EQ(m_oClient.m_vecProgress.size(), 4u);
    for (const std::string &roLine : m_oClient.m_vecProgress)
        EXPECT_EQ(roLine.find("team texture"), std::string::npos) << roLine;
    poClient.reset();
    m_oClient.m_mapOptions[32] = 0.0f;
    // The progress lines pile up in the vector, so the first race's four have to go before the
    // second is counted.
    m_oClient.m_vecProgress.clear();
    poClient = Client(*poDay, 1, nullptr);
    EXPECT_EQ(bShared, 1);
    // The four riders plus one line for each of the two teams.
    EXPECT_EQ(m_oClient.m_vecProgress.size(), 6u);
}

TEST_F(LineUp, AnEmptyLineUpBuildsARaceWithoutCameraTarget)
{
    auto poDay = Day(Stage());
    // A position of -1 takes a rider out of the line-up. Nobody was entered, and clearing the
    // column also removes what the sample data holds.
    DBS_CAccessor(Db(), 0x112F).iSetAllRows(-1);
    DBS_CAccessor(Db(), 0x2D3C).iSetAllRows(-1);
    CLogCapture oLog;
    auto poClient = Client(*poDay, 1, nullptr);
    EXPECT_EQ(poClient->m_fn_iGetNumCyclists(), 0);
    EXPECT_EQ(poClient->m_oCamera.m_poTarget, nullptr);
    EXPECT_TRUE(poClient->m_fn_roGetTeams().empty());
    // Sorting and placing have to cope with zero riders: the road order stays without a first
    // rider and no group is formed.
    poClient->m_fn_vSortCyclists();
    EXPECT_EQ(poClient->m_fn_roGetCyclistManager().m_poFirstInRoadOrder, nullptr);
    EXPECT_EQ(poClient->m_fn_roGetCyclistManager().m_fn_iGetNumGroups(), 0);
    poClient->m_fn_vInitCyclistPositions();
    EXPECT_TRUE(oLog.Has("[client] inrace client created!"));
}

TEST_F(LineUp, TheLineUpKeepsTwoHundredRiders)
{
    auto poDay = Day(Stage());
    DBS_CAccessor oIndex(Db(), 0x112F), oKey(Db(), 0x1100);
    // 205 rows are needed to go five over the limit of 200.
    ASSERT_GE(oIndex.GetNumRows(), 205);
    oIndex.iSetAllRows(-1);
    // Positions run against the rows, row 0 getting 204 and row 204 getting 0. Riders taken in row
    // order would therefore fail the check on position k.
    for (i32x i = 0; i < 205; ++i)
        oIndex.iSet(EROW_Index, i, 204 - i);
    CLogCapture oLog;
    const ui32x uiReports = fn_uiReports();
    auto poClient = Client(*poDay, 1, nullptr);
    EXPECT_GT(fn_uiReports(), uiReports);
    ASSERT_EQ(poClient->m_fn_iGetNumCyclists(), 200);
    // One line for each rider beyond the limit, 205 - 200 = 5.
    EXPECT_EQ(oLog.Count("left out: the race holds 200 riders"), 5u);
    // Rider k is the one whose line-up position is k.
    for (i32x k = 0; k < 200; k += 37)
        EXPECT_EQ(oIndex.iGet(EROW_Key, poClient->m_fn_poGetCyclist(k)->m_fn_iGetKey()), k);
    EXPECT_EQ(poClient->m_fn_poGetPositionPacket()->m_fn_iGetNumActors(), 200);
    EXPECT_EQ(i32x(poClient->m_vecGlassesDraws.size()), 200);
    // Runs the sort once with the line-up at its full size.
    poClient->m_fn_vSortCyclists();
}

TEST_F(LineUp, AStageWithMoreThanFifteenSprintsKeepsItsFinish)
{
    auto poDay = Enter(1, 2);
    StageData *poStage = poDay->m_oRoute.m_spStage;
    ASSERT_GE(poStage->fnGetNbSprints(), 1u);
    // The last sprint is the finish. It is taken out and put back behind the added ones, so it
    // stays last in a list of 20.
    CStageSprintPtr spFinish = poStage->m_vecSprint.back();
    poStage->m_vecSprint.pop_back();
    while (poStage->m_vecSprint.size() < 19)
    {
        // A new object for each entry; adding the same pointer repeatedly would give them all one
        // position.
        CStageSprintPtr spSprint = new CStageSprint();
        spSprint->fnCopy(*spFinish);
        // Positions rise with the list length: with 5 sprints present the next one lies at 100 +
        // 50 = 150.
        spSprint->fnSetPosition(100.0f + 10.0f * f32x(poStage->m_vecSprint.size()));
        poStage->m_vecSprint.push_back(spSprint);
    }
    poStage->m_vecSprint.push_back(spFinish);
    CLogCapture oLog;
    auto poClient = Client(*poDay, 1, nullptr);
    const IRC2_CSprintManager &roSprints = poClient->m_fn_roGetSprints();
    ASSERT_EQ(roSprints.m_fn_iGetNumSprints(), 15);
    // The last kept slot holds the finish, which stood at index 19 of the stage's list; simply
    // cutting after 15 would have lost it.
    EXPECT_EQ(roSprints.m_fn_poGetSprint(14)->m_fPosition, spFinish->fnGetPosition());
    EXPECT_TRUE(oLog.Has("[client] stage has 20 sprints, only 15 are kept"));
}

TEST_F(LineUp, TexturePathsAreFolderAndFileOrEmptyWhenTooLong)
{
    DBS_CDatabaseData oTextures(nullptr);
    oTextures.AllocateTables(2);
    oTextures.SetNumOriginalTables(0x60);
    // The accessor codes join table number and column: 0x3F with column 2 is 0x3F02, and 0x57 with
    // column 1 is 0x5701.
    DBS_CTableData *poTexture = oTextures.DefineTable(0, "STA_texture", 0x3F,
                                                      {{"IDtexture", EDATATYPE_Int, 0}, {"fkIDfolder", EDATATYPE_Int, 1},
                                                       {"gene_sz_file", EDATATYPE_String, 2}});
    DBS_CTableData *poFolder = oTextures.DefineTable(1, "STA_texture_folder", 0x57,
                                                     {{"IDfolder", EDATATYPE_Int, 0}, {"gene_sz_path", EDATATYPE_String, 1}});
    ASSERT_TRUE(poTexture && poFolder);
    // A path may have 1023 characters. "abc" and the slash take 4, so a file name of 1019 fits and
    // 1020 does not; with an empty folder the slash takes 1, so 1022 fits and 1023 does not.
    const struct
    {
        const char *m_szFolder;
        std::string m_oFile;
        std::string m_oPath;
    } a_oCases[] = {
        {"ZV_Textures/roues", "roue_carbone.tga", "ZV_Textures/roues/roue_carbone.tga"},
        {"abc", std::string(1019, 'f'), std::string("abc/").append(1019, 'f')},
        {"abc", std::string(1020, 'f'), ""},
        {"", std::string(1022, 'x'), std::string("/").append(1022, 'x')},
        {"", std::string(1023, 'x'), ""},
    };
    // Lends the local tables to the client interface, which outlives them; the pointer is set to
    // nullptr before the test ends.
    m_oClient.m_poDatabase = &oTextures;
    i32x iKey = 1;
    for (const auto &roCase : a_oCases)
    {
        // Folder and texture share one key per case. The rows have to exist before the EROW_Key
        // writes, which find them by that key.
        DBS_CAccessor(&oTextures, 0x5700).AddRow(EROW_Index, iKey);
        DBS_CAccessor(&oTextures, 0x5701).szSet(EROW_Key, iKey, roCase.m_szFolder);
        DBS_CAccessor(&oTextures, 0x3F00).AddRow(EROW_Index, iKey);
        DBS_CAccessor(&oTextures, 0x3F01).iSet(EROW_Key, iKey, iKey);
        DBS_CAccessor(&oTextures, 0x3F02).szSet(EROW_Key, iKey, roCase.m_oFile.c_str());
        CLogCapture oLog;
        // Copied into a string at once, so the comparison does not depend on the returned pointer.
        const std::string oPath = fn_szGetTexturePath(iKey);
        EXPECT_EQ(oPath, roCase.m_oPath) << roCase.m_szFolder;
        EXPECT_EQ(oLog.Has("does not fit"), roCase.m_oPath.empty());
        ++iKey;
    }
    // An identifier naming no row gives neutral parts; no database at all too.
    EXPECT_STREQ(fn_szGetTexturePath(999), "/");
    m_oClient.m_poDatabase = nullptr;
    EXPECT_STREQ(fn_szGetTexturePath(1), "/");
}

TEST_F(LineUp, AServerDeletedBeforeItsClientLeavesNothingBorrowed)
{
    auto poDay = Enter(2, 2);
    auto poServer = IRS2_fn_poCreateRace(1, poDay->m_oSetup);
    // Here the client gets a live server, unlike the tests that pass nullptr, so there are
    // borrowed pointers to give up.
    auto poClient = Client(*poDay, 1, poServer.get());
    poServer->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    // 100 ticks of 0.02 are two seconds of race, enough for the four lowest packet bits to be set.
    for (i32x i = 0; i < 100; ++i)
        poServer->m_fn_iPhysicTick(0.02f);
    ASSERT_EQ(poClient->m_fn_uiGetReceivedPackets(), 0xFu);
    const f32x fPosition = poClient->m_fn_poGetCyclist(0)->m_fReceivedPosition;
    poServer.reset();
    EXPECT_EQ(poClient->m_fn_poGetLocalServer(), nullptr);
    // Besides the server pointer, the packet reader must let go of its buffer, since reading
    // through it would otherwise touch freed memory.
    EXPECT_EQ(poClient->m_fn_poGetPositionPacket()->m_fn_poGetReader()->pGetBuffer(), nullptr);
    // Reading again, deliberately: nothing of the freed server is touched (ASan).
    poClient->m_fn_poGetPositionPacket()->m_fn_vReadActors();
    poClient->m_fn_poGetCyclistInfosPacket()->m_fn_vReadActors();
    // The last received position stays a usable number after the server has gone and the packets
    // were read again.
    EXPECT_TRUE(std::isfinite(poClient->m_fn_poGetCyclist(0)->m_fReceivedPosition));
    (void)fPosition;
    // Opened just before the client is destroyed, so a "not freed" line can come from that
    // destruction alone.
    CLogCapture oLog;
    const ui32x uiReports = fn_uiReports();
    poClient.reset();
    EXPECT_EQ(fn_uiReports(), uiReports);
    EXPECT_FALSE(oLog.Has("not freed"));
}

TEST_F(LineUp, TheSameSeedGivesTheSameLineUp)
{
    auto poDay = Enter(3, 3);
    auto fn_vecRun = [&] {
        // Both generators are seeded again inside the lambda, for every run; seeding once outside
        // would let the second run continue where the first stopped.
        Plat_fn_vSrand(5);
        fn_vSeedGenerator(99);
        auto poClient = Client(*poDay, 1, nullptr);
        std::vector<f32x> vecValues;
        for (i32x k = 0; k < poClient->m_fn_iGetNumCyclists(); ++k)
        {
            IRC2_CCyclist *poCyclist = poClient->m_fn_poGetCyclist(k);
            // Seven values per rider, followed by one animation code per slot. With 3 x 3 riders
            // this gives the 9 * (7 + slots) checked below, so an empty line-up cannot pass as
            // equal.
            vecValues.insert(vecValues.end(), {f32x(poCyclist->m_fn_iGetKey()), poCyclist->m_fSpeedFactor, poCyclist->m_fUpperEffortThreshold,
                                               poCyclist->m_fLowerEffortThreshold, f32x(poCyclist->m_iFrontWheelKey),
                                               f32x(poCyclist->m_iRearWheelKey), f32x(poCyclist->m_iGlassesKey)});
            for (i32x s = 0; s < IRC2_NUM_ANIM_SLOTS; ++s)
                vecValues.push_back(f32x(poCyclist->m_fn_iGetAnimCode(s)));
        }
        return vecValues;
    };
    const std::vector<f32x> vecFirst = fn_vecRun();
    EXPECT_EQ(vecFirst.size(), 9u * (7u + IRC2_NUM_ANIM_SLOTS));
    // Compared exactly, without a tolerance: equal seeds must lead to the same sequence of draws.
    EXPECT_EQ(fn_vecRun(), vecFirst);
}
