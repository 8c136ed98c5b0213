// Custom tours: the default tour, the tour file written and read back, and every tour file
// turned into race and stage rows, all or nothing, then copied to the server database.
#include "data/File.h"
#include "basic/tests/support/CommaLocale.h"
#include "gamemanager/CustomTour.h"
#include "gamemanager/tests/GM_Fixture.h"
#include "stagebuilder/StageData.h"
#include <clocale>
#include <climits>
#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
// The sections add up to 3 here and to 2 in the cobbled stage, so the finish sprint lies further
// out. LoadAllTurnsToursIntoRacesAndStages needs that difference when it compares the two lengths.
const char *s_szFlatStage = "<stage><profile><section length=\"1\" slope=\"0\"/><sprint type=\"sprint_bonif\" name=\"S\"/>"
                            "<section length=\"2\" slope=\"1\"/><sprint type=\"finish_flat\" name=\"F\"/></profile></stage>";
// The pavement markers enclose only the first section. This is the one description for which the
// tests expect 1 in stage column 0x23.
const char *s_szCobbleStage = "<stage><profile><pavement_begin/><section length=\"1\" slope=\"0\"/><pavement_end/>"
                              "<section length=\"1\" slope=\"0\"/><sprint type=\"finish_flat\" name=\"F\"/></profile></stage>";
// There is no sprint at all, so the finish, and with it the stage length, must come from the
// reader's default.
const char *s_szBareStage = "<stage><profile><section length=\"1\" slope=\"0\"/></profile></stage>";

// Each test gets three fresh databases. The local one has its own schema and holds the tour being
// edited (tables 0xD5 and 0xD6); the game and server ones share a schema and take the race and
// stage rows (0x85 and 0x95).
struct CustomTourTest : public ::testing::Test
{
    Test_CTempFolder m_oFolder;
    std::string m_oOldRoot;
    DBS_CDatabaseData m_oLocal{nullptr}, m_oGame{nullptr}, m_oServer{nullptr};
    // Row passes this counter to each WG_CRow it makes. Check that it is still 0 after laying
    // rows, or a bad table or column could go unnoticed.
    i32x m_iFailures = 0;

    // The old root is saved before anything that can fail, because an ASSERT here ends SetUp early
    // and TearDown still runs and restores it.
    void SetUp() override
    {
        m_oOldRoot = fn_szGetRootDirectory();
        fn_vOverrideRootDirectory(m_oFolder.m_fn_roGet().c_str());
        ASSERT_TRUE(WG_fn_bDefineSchema(m_oLocal, WG_EDATABASE_Local));
        for (DBS_CDatabaseData *poDatabase : {&m_oGame, &m_oServer})
        {
            ASSERT_TRUE(WG_fn_bDefineSchema(*poDatabase, WG_EDATABASE_Game));
            // An ordinary race with one stage, then the templates.
            Row(*poDatabase, 0x85, 1).i(0x01, 1).s(0x1D, "Classic");
            // The date columns 0x02 and 0x03 hold day 3, month 4. This stage belongs to race 1, so
            // replacing the custom races must leave it alone.
            Row(*poDatabase, 0x95, 1).i(0x01, 1).i(0x02, 3).i(0x03, 4);
            // Country 2 must give way to the tour's own IDcountry, while column 0x03 must reach
            // the new race as 5.
            Row(*poDatabase, 0x85, WG_RACE_TEMPLATE).i(0x01, 2).i(0x03, 5).i(0x17, 4);
            // Day 30 of month 6 is the base of the tour's dates: stage 1 is expected on 1 July,
            // stage 2 on 2 July and stage 5 on 5 July. Columns 0x28 and 0x35 are filled so that a
            // plain copy of the template would show: the new stages must hold 101, 102 or 105 and
            // an empty text there.
            Row(*poDatabase, 0x95, WG_STAGE_TEMPLATE).i(0x01, WG_RACE_TEMPLATE).i(0x02, 30).i(0x03, 6).i(0x28, 100).s(0x35, "ladder.xml");
        }
        ASSERT_EQ(m_iFailures, 0);
        // An output stream creates no folders, so the whole path must exist before the first
        // Write.
        Plat_fn_bMakeDirectories(m_oFolder.m_fn_oPath("ZV_Stages/CustomTour").c_str());
        Write("ZV_Stages/flat.xml", s_szFlatStage);
        Write("ZV_Stages/cobbles.xml", s_szCobbleStage);
        Write("ZV_Stages/bare.xml", s_szBareStage);
    }
    // The root directory outlives the fixture, so it is put back before the temporary folder goes
    // away and the next test starts.
    void TearDown() override { fn_vOverrideRootDirectory(m_oOldRoot.c_str()); }

    // The builder is returned by value, and its calls chain, one column each. Table and column are
    // separate here, while the accessors take them joined: column 0x12 of table 0x95 is 0x9512.
    WG_CRow Row(DBS_CDatabaseData &_roDatabase, i32x _iTable, i32x _iKey) { return WG_CRow(_roDatabase, _iTable, _iKey, m_iFailures); }
    void Write(const std::string &_roName, const std::string &_roText)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be loaded on the next line. Binary mode keeps the bytes as given.
        std::ofstream(m_oFolder.m_fn_oPath(_roName), std::ios::binary) << _roText;
    }
    std::string Read(const std::string &_roName) { return Test_CTempFolder::s_fn_oReadFile(m_oFolder.m_fn_oPath(_roName)); }
    bool Exists(const std::string &_roName) { return Plat_fn_bFileExists(m_oFolder.m_fn_oPath(_roName).c_str()); }

    // A tour file: a race element and the given stage elements.
    static std::string Tour(const std::string &_roRaceAttributes, const std::vector<std::string> &_roStages)
    {
        // The stage count is not worked out from the list: the caller gives numStages among the
        // race attributes, which lets a test make the two disagree.
        std::string oText = "<CustomTour><race " + _roRaceAttributes + ">";
        for (const std::string &roStage : _roStages)
            oText += "<stage " + roStage + "/>";
        return oText + "</race></CustomTour>";
    }
    // The number also makes the name, S5 for stage 5. The fixed values 2, 30 and 1.25 are looked
    // for again in the stage rows, and 1.25 is exact in binary, so it can be compared with
    // EXPECT_EQ.
    static std::string Stage(i32x _iNumber, const std::string &_roFile = "flat.xml", i32x _iRelief = 1)
    {
        return "name=\"S" + std::to_string(_iNumber) + "\" stagenumber=\"" + std::to_string(_iNumber) + "\" file=\"" +
               _roFile + "\" IDrelief=\"" + std::to_string(_iRelief) + "\" IDstage_type=\"1\" ravitos=\"2\" timegap=\"30\" mountain=\"1.25\"";
    }
    // A race is custom when column 0x2A holds 1. SetUp leaves that column unset on the ordinary
    // race and the template, so the count starts at 0.
    i32x CustomRaces(DBS_CDatabase &_roDatabase)
    {
        DBS_CAccessor oCustom(&_roDatabase, 0x852A);
        i32x iCount = 0;
        for (i32x i = 0; i < oCustom.GetNumRows(); i++)
            iCount += oCustom.iGet(EROW_Index, i) == 1;
        return iCount;
    }
    // The table number moves up one byte and 0xFF fills the column byte, so 0x95 opens 0x95FF. The
    // count includes the rows laid by SetUp, such as the template.
    i32x Rows(DBS_CDatabase &_roDatabase, i32x _iTable) { return DBS_CAccessor(&_roDatabase, (_iTable << 8) | 0xFF).GetNumRows(); }
    i32x I(DBS_CDatabase &_roDatabase, i32x _iJoin, i32x _iKey) { return DBS_CAccessor(&_roDatabase, _iJoin).iGet(EROW_Key, _iKey); }
    f32x F(DBS_CDatabase &_roDatabase, i32x _iJoin, i32x _iKey) { return DBS_CAccessor(&_roDatabase, _iJoin).fGet(EROW_Key, _iKey); }
    std::string S(DBS_CDatabase &_roDatabase, i32x _iJoin, EROW _eKind, i32x _iRow)
    {
        // A std::string must not be built from a null pointer, so a null text is returned as an
        // empty one.
        const char *szText = DBS_CAccessor(&_roDatabase, _iJoin).szGet(_eKind, _iRow);
        return szText ? szText : "";
    }
    // The key of the custom race of a name in a database, 0 when none.
    i32x RaceNamed(DBS_CDatabase &_roDatabase, const char *_szName)
    {
        // The search goes through name column 0x21. SetUp names its race only in 0x1D, so
        // "Classic" is not found here.
        DBS_CAccessor oName(&_roDatabase, 0x8521);
        for (i32x i = 0; i < oName.GetNumRows(); i++)
            if (S(_roDatabase, 0x8521, EROW_Index, i) == _szName)
                return oName.GetRow(i, EROW_Index, EROW_Key);
        return 0;
    }
};
} // namespace

// The second call must find the tour already there: one tour row and one full set of stage rows,
// not two.
TEST_F(CustomTourTest, InitWritesTheDefaultTour)
{
    GameManager_InitCustomTour(&m_oLocal);
    GameManager_InitCustomTour(&m_oLocal);
    ASSERT_EQ(Rows(m_oLocal, 0xD5), 1);
    // The stage rows are all made at once, whatever the tour's length. How many are in use is kept
    // apart in 0xD502, 2 by default.
    ASSERT_EQ(Rows(m_oLocal, 0xD6), GM2_MAX_CUSTOM_STAGES);
    EXPECT_EQ(S(m_oLocal, 0xD501, EROW_Index, 0), "CustomTour");
    EXPECT_EQ(S(m_oLocal, 0xD509, EROW_Index, 0), "CustomTour.xml");
    EXPECT_EQ(DBS_CAccessor(&m_oLocal, 0xD502).iGet(EROW_Index, 0), 2);
    EXPECT_EQ(DBS_CAccessor(&m_oLocal, 0xD503).iGet(EROW_Index, 0), 3);
    EXPECT_EQ(DBS_CAccessor(&m_oLocal, 0xD504).iGet(EROW_Index, 0), 20);
    // Index 20 is the last of the 21 rows. Names and numbers count from 1, hence "Stage 21" and
    // 21.
    EXPECT_EQ(S(m_oLocal, 0xD601, EROW_Index, 20), "Stage 21");
    EXPECT_EQ(S(m_oLocal, 0xD602, EROW_Index, 0), "top_france_grandtour_stage_10.xml");
    EXPECT_EQ(DBS_CAccessor(&m_oLocal, 0xD608).iGet(EROW_Index, 20), 21);
    EXPECT_EQ(DBS_CAccessor(&m_oLocal, 0xD606).fGet(EROW_Index, 3), 1.0f);
}

TEST_F(CustomTourTest, SaveWritesTheDocumentAndItsDefaultName)
{
    GameManager_InitCustomTour(&m_oLocal);
    // Raising the count alone brings the third prepared row into the saved document.
    DBS_CAccessor(&m_oLocal, 0xD502).iSet(EROW_Index, 0, 3);
    // Only the type changes on stages 2 and 3, yet the expected document gives both a timegap of
    // 0, against 20 for stage 1 of type 1.
    DBS_CAccessor(&m_oLocal, 0xD604).iSet(EROW_Index, 1, 2);
    DBS_CAccessor(&m_oLocal, 0xD604).iSet(EROW_Index, 2, 3);
    // An empty name and a bare extension must both fall back to CustomTour.xml.
    for (const char *szName : {"", ".xml"})
    {
        // The file of the previous pass is removed first, otherwise its presence would prove
        // nothing about this save.
        Plat_fn_bRemoveFile(m_oFolder.m_fn_oPath("ZV_Stages/CustomTour/CustomTour.xml").c_str());
        DBS_CAccessor(&m_oLocal, 0xD509).szSet(EROW_Index, 0, szName);
        EXPECT_EQ(GameManager_SaveCustomRace(&m_oLocal), 1);
        EXPECT_TRUE(Exists("ZV_Stages/CustomTour/CustomTour.xml")) << "name \"" << szName << "\"";
    }
    // The last pass used ".xml", and the filename attribute repeats it unchanged: the default name
    // serves for the path only. The text is compared whole, so indentation, attribute order and
    // the six decimals of the mountain factor are all part of the contract.
    EXPECT_EQ(Read("ZV_Stages/CustomTour/CustomTour.xml"),
              "<CustomTour>\n"
              "    <race filename=\".xml\" name=\"CustomTour\" numStages=\"3\" IDcountry=\"3\" IDnewUCI_class=\"20\">\n"
              "        <stage name=\"Stage 1\" stagenumber=\"1\" file=\"top_france_grandtour_stage_10.xml\" IDrelief=\"4\" "
              "IDstage_type=\"1\" ravitos=\"4\" timegap=\"20\" mountain=\"1.000000\"/>\n"
              "        <stage name=\"Stage 2\" stagenumber=\"2\" file=\"top_france_grandtour_stage_10.xml\" IDrelief=\"4\" "
              "IDstage_type=\"2\" ravitos=\"4\" timegap=\"0\" mountain=\"1.000000\"/>\n"
              "        <stage name=\"Stage 3\" stagenumber=\"3\" file=\"top_france_grandtour_stage_10.xml\" IDrelief=\"4\" "
              "IDstage_type=\"3\" ravitos=\"4\" timegap=\"0\" mountain=\"1.000000\"/>\n"
              "    </race>\n"
              "</CustomTour>\n");
}

TEST_F(CustomTourTest, NamesThatLeaveTheFoldersAreRefused)
{
    GameManager_InitCustomTour(&m_oLocal);
    Write("outside.xml", Tour("name=\"Out\" numStages=\"1\"", {Stage(1)}));
    // One name for each way out of the folder: a parent step at the start, an absolute path, a
    // leading backslash, a drive letter, and parent steps hidden behind a subfolder, where
    // "a/../../x.xml" goes down one level and up two.
    for (const char *szName : {"../outside.xml", "/etc/x.xml", "\\x.xml", "C:x.xml", "a/../../x.xml"})
    {
        DBS_CAccessor(&m_oLocal, 0xD509).szSet(EROW_Index, 0, szName);
        EXPECT_EQ(GameManager_SaveCustomRace(&m_oLocal), 0) << szName;
        EXPECT_EQ(GameManager_LoadCustomRace(&m_oLocal, szName), 0) << szName;
        EXPECT_EQ(S(m_oLocal, 0xD501, EROW_Index, 0), "CustomTour") << "nothing read through " << szName;
    }
    EXPECT_EQ(GameManager_LoadCustomRace(&m_oLocal, nullptr), 0);
    // Here the tour file itself is in its place, and only the stage it names points outside. The
    // load must refuse the tour before the stored name changes.
    Write("ZV_Stages/CustomTour/escape.xml", Tour("name=\"Esc\" numStages=\"1\"", {Stage(1, "../../outside.xml")}));
    EXPECT_EQ(GameManager_LoadCustomRace(&m_oLocal, "escape.xml"), 0);
    EXPECT_EQ(S(m_oLocal, 0xD501, EROW_Index, 0), "CustomTour") << "a tour with a stage outside is refused whole";
    // The file escape.xml is still in the folder, so loading all tours meets it as well and must
    // fail without adding a race.
    EXPECT_EQ(GameManager_LoadAllCustomTourXMLInLocalDB(&m_oGame), 0);
    EXPECT_EQ(CustomRaces(m_oGame), 0);
}

TEST_F(CustomTourTest, LoadReadsAtMostTwentyOneStages)
{
    GameManager_InitCustomTour(&m_oLocal);
    std::vector<std::string> oStages;
    // Numbers run from 101 to 122, apart from the default 1 to 21, so a stored number shows
    // whether it came from the file and from which element.
    for (i32x i = 1; i <= 22; i++)
        oStages.push_back(Stage(100 + i));
    // The file holds 22 stage elements both times, and only numStages changes. With 22 the load
    // returns 0 and reports once, yet the first 21 stages and the names are stored; with 21 the
    // extra element is ignored and the load succeeds.
    for (i32x iNumStages : {22, 21})
    {
        Write("ZV_Stages/CustomTour/long.xml", Tour("name=\"Long\" IDcountry=\"3\" IDnewUCI_class=\"20\" numStages=\"" + std::to_string(iNumStages) + "\"", oStages));
        // The report counter runs on through the whole process, so only its growth is compared.
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        EXPECT_EQ(GameManager_LoadCustomRace(&m_oLocal, "long.xml"), iNumStages == 21 ? 1 : 0);
        EXPECT_EQ(fn_uiAssertGetReportCount() - uiBefore, iNumStages == 21 ? 0u : 1u);
        EXPECT_EQ(Rows(m_oLocal, 0xD6), 21);
        // Index 20 must hold the 21st element, 101 + 20 = 121.
        EXPECT_EQ(DBS_CAccessor(&m_oLocal, 0xD608).iGet(EROW_Index, 20), 121);
        EXPECT_EQ(S(m_oLocal, 0xD501, EROW_Index, 0), "Long");
        EXPECT_EQ(S(m_oLocal, 0xD509, EROW_Index, 0), "long.xml");
    }
    EXPECT_EQ(GameManager_LoadCustomRace(&m_oLocal, "missing.xml"), 0);
    // Cut off inside a tag, this is no readable document, while norace.xml below is well formed
    // but has nothing to load.
    Write("ZV_Stages/CustomTour/broken.xml", "<CustomTour><race");
    EXPECT_EQ(GameManager_LoadCustomRace(&m_oLocal, "broken.xml"), 0);
    Write("ZV_Stages/CustomTour/norace.xml", "<CustomTour/>");
    EXPECT_EQ(GameManager_LoadCustomRace(&m_oLocal, "norace.xml"), 0);
}

TEST_F(CustomTourTest, AttributesReadAsTheRunTimeReadsThemAndSaturate)
{
    // Both readers skip leading blanks and stop at the first character that does not fit, so
    // "12abc" gives 12 and "abc" gives 0. The integer reader stops at a point or an exponent:
    // "1.5" and "1e60" both give 1, while the float reader takes the exponent and saturates at
    // FLT_MAX. "2147483648" is one above INT_MAX and is held there, and "nan" gives 0 in both.
    struct SCase
    {
        const char *m_szText;
        i32x m_iInt;
        f32x m_fFloat;
    } a_oCases[] = {
        {"12", 12, 12.0f},          {"  -7x", -7, -7.0f},     {"12abc", 12, 12.0f},   {"abc", 0, 0.0f},
        {"", 0, 0.0f},              {"+3", 3, 3.0f},          {"1.5", 1, 1.5f},       {"99999999999", INT_MAX, 99999999999.0f},
        {"-99999999999", INT_MIN, -99999999999.0f},           {"1e60", 1, FLT_MAX},   {"-1e60", -1, -FLT_MAX},
        {"nan", 0, 0.0f},           {"2147483648", INT_MAX, 2147483648.0f},
    };
    for (const SCase &roCase : a_oCases)
    {
        EXPECT_EQ(GM2_fn_iReadInt(roCase.m_szText), roCase.m_iInt) << roCase.m_szText;
        EXPECT_EQ(GM2_fn_fReadFloat(roCase.m_szText), roCase.m_fFloat) << roCase.m_szText;
    }
    // An attribute that is absent may arrive as a null pointer, and it reads as zero like an empty
    // one.
    EXPECT_EQ(GM2_fn_iReadInt(nullptr), 0);
    EXPECT_EQ(GM2_fn_fReadFloat(nullptr), 0.0f);

    GameManager_InitCustomTour(&m_oLocal);
    // The same rules seen through a whole load. This stage has no file attribute, and the load
    // still succeeds.
    Write("ZV_Stages/CustomTour/odd.xml", "<CustomTour><race name=\"Odd\" numStages=\"1\"><stage stagenumber=\"x\" "
                                          "IDrelief=\"99999999999\" mountain=\"1e60\"/></race></CustomTour>");
    EXPECT_EQ(GameManager_LoadCustomRace(&m_oLocal, "odd.xml"), 1);
    EXPECT_EQ(DBS_CAccessor(&m_oLocal, 0xD608).iGet(EROW_Index, 0), 0);
    EXPECT_EQ(DBS_CAccessor(&m_oLocal, 0xD603).iGet(EROW_Index, 0), INT_MAX);
    EXPECT_EQ(DBS_CAccessor(&m_oLocal, 0xD606).fGet(EROW_Index, 0), FLT_MAX);
    EXPECT_EQ(DBS_CAccessor(&m_oLocal, 0xD605).iGet(EROW_Index, 0), 0) << "absent";
    EXPECT_EQ(S(m_oLocal, 0xD601, EROW_Index, 0), "") << "an absent text is empty";
}

TEST_F(CustomTourTest, LoadAllTurnsToursIntoRacesAndStages)
{
    // The numbers skip from 2 to 5, so that a date or number taken from the position in the list
    // would come out as 3 and fail.
    Write("ZV_Stages/CustomTour/a.xml",
          Tour("name=\"Alpha\" numStages=\"3\" IDcountry=\"4\"", {Stage(1, "flat.xml", 1), Stage(2, "cobbles.xml", 2), Stage(5, "bare.xml", 4)}));
    // A stage element is present, but numStages decides, so this tour counts as empty. In c.xml
    // the count is absent and reads as 0, with the same result.
    Write("ZV_Stages/CustomTour/b.xml", Tour("name=\"Empty\" numStages=\"0\"", {Stage(1)}));
    Write("ZV_Stages/CustomTour/c.xml", Tour("name=\"NoCount\"", {Stage(1)}));
    // Only tour files may be picked up: this text, parsed as one, would make the whole load fail.
    Write("ZV_Stages/CustomTour/notes.txt", "not a tour");
    const i32x iStagesBefore = Rows(m_oGame, 0x95);
    EXPECT_EQ(GameManager_LoadAllCustomTourXMLInLocalDB(&m_oGame), 1);
    ASSERT_EQ(CustomRaces(m_oGame), 1) << "tours without stages add no race";
    const i32x iRace = RaceNamed(m_oGame, "Alpha");
    ASSERT_GT(iRace, 0);
    EXPECT_EQ(S(m_oGame, 0x851D, EROW_Key, iRace), "Alpha") << "both name columns";
    EXPECT_EQ(I(m_oGame, 0x8501, iRace), 4);
    EXPECT_EQ(I(m_oGame, 0x8503, iRace), 5) << "copied from the template";
    // The number of stages, not the last stage number, which is 5.
    EXPECT_EQ(I(m_oGame, 0x8512, iRace), 3);
    EXPECT_EQ(I(m_oGame, 0x8513, iRace), 1);
    EXPECT_EQ(I(m_oGame, 0x8514, iRace), 1);
    EXPECT_EQ(I(m_oGame, 0x8515, iRace), 1);
    ASSERT_EQ(Rows(m_oGame, 0x95), iStagesBefore + 3);

    // The length is the distance of the description's last sprint x 0.01; the reader gives a
    // description without sprints a default finish.
    auto Length = [&](const char *_szFile) {
        // The expected length is worked out from the same description with the same multiplication
        // by 0.01f, so the two floats can be compared exactly. Taking sprint count minus one needs
        // at least one sprint, which the reader's default finish provides for bare.xml.
        StageDataPtr poStage = new StageData();
        EXPECT_EQ(LoadStageXml(poStage, m_oFolder.m_fn_oPath(std::string("ZV_Stages/") + _szFile).c_str()), 0);
        return poStage->fnGetSprint(poStage->fnGetNbSprints() - 1)->m_fFirstValue * 0.01f;
    };
    // Makes sure the lengths really differ, since a constant result would also pass the
    // comparisons below.
    EXPECT_GT(Length("flat.xml"), Length("cobbles.xml"));

    // Columns 0x0B and 0x0C hold the keys of the race's first and last stage. They are compared
    // with the rows of stages 1 and 5 at the end of the loop.
    const i32x iFirst = I(m_oGame, 0x850B, iRace), iLast = I(m_oGame, 0x850C, iRace);
    struct SCase
    {
        i32x m_iNumber, m_iDay, m_iMonth, m_iCobbles, m_iRelief;
        const char *m_szFile;
    } a_oCases[] = {{1, 1, 7, 0, 1, "flat.xml"}, {2, 2, 7, 1, 2, "cobbles.xml"}, {5, 5, 7, 0, 4, "bare.xml"}};
    DBS_CAccessor oStageRace(&m_oGame, 0x9501);
    // New rows come after the existing ones, so the old row count is the index of the first new
    // stage. The index is turned into a key before any column is read.
    i32x iIndex = iStagesBefore;
    for (const SCase &roCase : a_oCases)
    {
        const i32x iStage = oStageRace.GetRow(iIndex++, EROW_Index, EROW_Key);
        SCOPED_TRACE(roCase.m_szFile);
        EXPECT_EQ(I(m_oGame, 0x9501, iStage), iRace);
        EXPECT_EQ(S(m_oGame, 0x952A, EROW_Key, iStage), "S" + std::to_string(roCase.m_iNumber));
        EXPECT_EQ(I(m_oGame, 0x9505, iStage), 1);
        EXPECT_EQ(I(m_oGame, 0x9506, iStage), roCase.m_iRelief);
        EXPECT_EQ(I(m_oGame, 0x9512, iStage), roCase.m_iNumber);
        EXPECT_EQ(I(m_oGame, 0x9523, iStage), roCase.m_iCobbles);
        EXPECT_EQ(I(m_oGame, 0x9517, iStage), 2);
        EXPECT_EQ(F(m_oGame, 0x9518, iStage), 30.0f);
        EXPECT_EQ(F(m_oGame, 0x9522, iStage), 1.25f);
        EXPECT_EQ(I(m_oGame, 0x9528, iStage), 100 + roCase.m_iNumber);
        EXPECT_EQ(S(m_oGame, 0x9529, EROW_Key, iStage), roCase.m_szFile);
        EXPECT_EQ(S(m_oGame, 0x9535, EROW_Key, iStage), "");
        EXPECT_EQ(I(m_oGame, 0x9502, iStage), roCase.m_iDay);
        EXPECT_EQ(I(m_oGame, 0x9503, iStage), roCase.m_iMonth);
        // The packed date must agree with the day and month columns above; it is stored separately
        // and could drift from them.
        EXPECT_EQ(I(m_oGame, 0x9504, iStage), TestGM_fn_iDate(roCase.m_iDay, roCase.m_iMonth, 2005));
        EXPECT_EQ(F(m_oGame, 0x9513, iStage), Length(roCase.m_szFile));
        if (roCase.m_iNumber == 1)
        {
            EXPECT_EQ(iStage, iFirst);
        }
        if (roCase.m_iNumber == 5)
        {
            EXPECT_EQ(iStage, iLast);
        }
    }

    // Loading again replaces the custom races rather than adding more.
    EXPECT_EQ(GameManager_LoadAllCustomTourXMLInLocalDB(&m_oGame), 1);
    EXPECT_EQ(CustomRaces(m_oGame), 1);
    EXPECT_EQ(Rows(m_oGame, 0x95), iStagesBefore + 3);
    // The ordinary race, the template and Alpha.
    EXPECT_EQ(Rows(m_oGame, 0x85), 3);
}

TEST_F(CustomTourTest, AFailureMidwayLeavesNoCustomRace)
{
    Write("ZV_Stages/CustomTour/a.xml", Tour("name=\"Alpha\" numStages=\"1\"", {Stage(1)}));
    // In order: a stage file that does not exist, a count of 3 with two stages, a count of 2 with
    // none, and a document cut off before its closing tags. The good a.xml lies beside each, so
    // its race must be dropped too.
    const std::vector<std::string> a_oBad = {
        Tour("name=\"Beta\" numStages=\"2\"", {Stage(1), Stage(2, "missing.xml")}),
        Tour("name=\"Beta\" numStages=\"3\"", {Stage(1), Stage(2)}),
        Tour("name=\"Beta\" numStages=\"2\"", {}),
        "<CustomTour><race name=\"Beta\" numStages=\"2\">",
    };
    for (const std::string &roBad : a_oBad)
    {
        Write("ZV_Stages/CustomTour/b.xml", roBad);
        // Counted afresh for each bad file, so rows left behind by one case are caught in that
        // case.
        const i32x iRaces = Rows(m_oGame, 0x85), iStages = Rows(m_oGame, 0x95);
        EXPECT_EQ(GameManager_LoadAllCustomTourXMLInLocalDB(&m_oGame), 0) << roBad;
        EXPECT_EQ(CustomRaces(m_oGame), 0) << roBad;
        EXPECT_EQ(Rows(m_oGame, 0x85), iRaces);
        EXPECT_EQ(Rows(m_oGame, 0x95), iStages);
    }
    EXPECT_EQ(GameManager_LoadAllCustomTourXMLInLocalDB(nullptr), 0);
    EXPECT_FALSE(GM2_fn_bLoadAllCustomTourXMLInDB(nullptr));
}

TEST_F(CustomTourTest, NoTourFileIsSuccess)
{
    EXPECT_EQ(GameManager_LoadAllCustomTourXMLInLocalDB(&m_oGame), 1);
    EXPECT_EQ(CustomRaces(m_oGame), 0);
}

TEST_F(CustomTourTest, ServerCopiesPointAtTheNewRaceKeys)
{
    Write("ZV_Stages/CustomTour/a.xml", Tour("name=\"Alpha\" numStages=\"2\"", {Stage(1), Stage(2)}));
    // The server load copies races that the game database already holds and does not read the
    // folder into it, so it fails until the local load has run.
    EXPECT_EQ(GameManager_LoadAllCustomTourXMLInServerDB(&m_oGame, &m_oServer), 0) << "no custom race yet";
    ASSERT_EQ(GameManager_LoadAllCustomTourXMLInLocalDB(&m_oGame), 1);
    // The server already holds more stages, so that its new keys differ from the local ones.
    Row(m_oServer, 0x95, 605).i(0x01, 1);
    Row(m_oServer, 0x95, 606).i(0x01, 1);
    ASSERT_EQ(m_iFailures, 0);
    // The second pass must replace the first copy: still one custom race and six stages, with the
    // links checked again on the new rows.
    for (i32x iPass = 0; iPass < 2; iPass++)
    {
        EXPECT_EQ(GameManager_LoadAllCustomTourXMLInServerDB(&m_oGame, &m_oServer), 1);
        EXPECT_EQ(CustomRaces(m_oServer), 1);
        const i32x iRace = RaceNamed(m_oServer, "Alpha");
        ASSERT_GT(iRace, 0);
        // These keys are looked up in the server's own stage table. Left at the local values, they
        // would miss the copied stages or land on rows 605 and 606, which belong to race 1.
        const i32x iFirst = I(m_oServer, 0x850B, iRace), iLast = I(m_oServer, 0x850C, iRace);
        EXPECT_EQ(I(m_oServer, 0x9501, iFirst), iRace);
        EXPECT_EQ(I(m_oServer, 0x9501, iLast), iRace);
        EXPECT_EQ(I(m_oServer, 0x9512, iFirst), 1);
        EXPECT_EQ(I(m_oServer, 0x9512, iLast), 2);
        EXPECT_EQ(Rows(m_oServer, 0x95), 6) << "stages 1, 604, 605, 606 and the tour's two";
    }
    EXPECT_EQ(GameManager_LoadAllCustomTourXMLInServerDB(nullptr, &m_oServer), 0);
}

namespace
{
// Under a numeric locale whose decimal separator is a comma.
class CustomTourCommaLocale : public CustomTourTest
{
protected:
    // Built with the fixture, so the comma is in force before SetUp runs and until the fixture is
    // destroyed.
    TestSupport_CCommaLocale m_oLocale;
    const bool &m_bActive = m_oLocale.m_bActive;
};
} // namespace

TEST_F(CustomTourCommaLocale, AMountainFactorRoundTripsWithAPoint)
{
    ASSERT_TRUE(m_bActive) << "the comma locale could not be made";
    char a32_cText[32];
    // Proves that C formatting really writes a comma now; without it the test could pass under an
    // ordinary locale.
    std::snprintf(a32_cText, sizeof(a32_cText), "%.1f", 1.5);
    ASSERT_STREQ(a32_cText, "1,5") << "the locale is in force";
    GameManager_InitCustomTour(&m_oLocal);
    DBS_CAccessor(&m_oLocal, 0xD502).iSet(EROW_Index, 0, 1);
    DBS_CAccessor(&m_oLocal, 0xD606).fSet(EROW_Index, 0, 1.5f);
    DBS_CAccessor(&m_oLocal, 0xD509).szSet(EROW_Index, 0, "comma.xml");
    ASSERT_EQ(GameManager_SaveCustomRace(&m_oLocal), 1);
    EXPECT_NE(Read("ZV_Stages/CustomTour/comma.xml").find("mountain=\"1.500000\""), std::string::npos);
    // Clears the stored factor, so the 1.5 at the end can only come from the file. A reader that
    // expected a comma would stop at the point and give 1.
    DBS_CAccessor(&m_oLocal, 0xD606).fSet(EROW_Index, 0, 0.0f);
    ASSERT_EQ(GameManager_LoadCustomRace(&m_oLocal, "comma.xml"), 1);
    EXPECT_EQ(DBS_CAccessor(&m_oLocal, 0xD606).fGet(EROW_Index, 0), 1.5f);
}

// The local schema has no race or stage tables. With no tour file that does not matter, but as
// soon as one has to be added both loads must return 0, and the server must stay untouched.
TEST_F(CustomTourTest, ADatabaseWithoutRaceTablesTakesNoTour)
{
    EXPECT_EQ(GameManager_LoadAllCustomTourXMLInLocalDB(&m_oLocal), 1) << "no tour file, nothing to add";
    Write("ZV_Stages/CustomTour/a.xml", Tour("name=\"Alpha\" numStages=\"1\"", {Stage(1)}));
    EXPECT_EQ(GameManager_LoadAllCustomTourXMLInLocalDB(&m_oLocal), 0);
    EXPECT_EQ(GameManager_LoadAllCustomTourXMLInServerDB(&m_oLocal, &m_oServer), 0);
    EXPECT_EQ(CustomRaces(m_oServer), 0);
}
