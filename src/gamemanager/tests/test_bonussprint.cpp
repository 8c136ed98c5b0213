// Classification definitions: names to codes, value units, the built-in ladder rule, first list
// wins, lookups, one read per race, and what a broken document leaves behind.
#include "data/File.h"
#include "gamemanager/BonusSprint.h"
#include "gamemanager/tests/GM_Fixture.h"
#include "platform/Plat_Path.h"
#include <fstream>

namespace
{
// Ranks are written in the vector's order, so the first value belongs to rank 0, the winner. The
// names go into the attributes unescaped, so a quote or an ampersand in one would break the
// document rather than test a name.
std::string Rule(const char *_szIn, const char *_szTypeIn, const char *_szOut, const char *_szTypeOut, const std::vector<i32x> &_raiBonus)
{
    std::string oText = std::string("<sprint_bonus source_in=\"") + _szIn + "\" type_in=\"" + _szTypeIn + "\" source_out=\"" + _szOut +
                        "\" type_out=\"" + _szTypeOut + "\">";
    for (i32x iBonus : _raiBonus)
        oText += "<rank bonus=\"" + std::to_string(iBonus) + "\"/>";
    return oText + "</sprint_bonus>";
}
std::string Type(const char *_szType, const std::string &_roRules)
{
    return std::string("<sprint_type type=\"") + _szType + "\">" + _roRules + "</sprint_type>";
}
std::string Doc(const std::string &_roBody) { return "<classifications>" + _roBody + "</classifications>"; }
// The length is handed over with the pointer, so an empty string arrives as a text of size 0 and
// not as a null pointer.
bool Load(CBonusSprint &_roBonus, const std::string &_roText) { return _roBonus.m_fn_bLoadFromText(_roText.data(), _roText.size()); }

// Uses find and not operator[], because a subscript would insert an empty list and spoil later
// checks on the map's size or on a missing key. The result -999 stands for "no such sprint type or
// no such rule", which keeps it apart from a rule that exists with an empty list.
std::vector<i32x> Bonuses(CBonusSprint &_roBonus, i32x _iSprintType, size_t _uiRule = 0)
{
    auto oIt = _roBonus.oMapRaceBonus.find(_iSprintType);
    if (oIt == _roBonus.oMapRaceBonus.end() || oIt->second.size() <= _uiRule)
        return {-999};
    return oIt->second[_uiRule].m_aiBonus;
}
} // namespace

TEST(BonusSprint, NameLookupsAreExactAndCaseSensitive)
{
    // Sources and types are two separate vocabularies, so each name is tried in both lookups.
    // TIME, for example, is type 1 but source 0, and 0 is the answer for a name that the lookup
    // does not know. The last entries show that a different case, a trailing blank and an empty
    // name all count as unknown.
    struct SCase
    {
        const char *m_szName;
        i32x m_iSource, m_iType;
    } const aCases[] = {
        {"SPRINT", 1, 0}, {"STAGE", 2, 0},   {"RACE", 3, 0},  {"RACE_FINAL", 4, 0}, {"TIME", 0, 1},  {"MOUNTAIN", 0, 2},
        {"POINTS", 0, 3}, {"YOUNG", 0, 4},   {"TEAM", 0, 5},  {"MONEY", 0, 6},      {"LADDER", 0, 11}, {"time", 0, 0},
        {"RACE ", 0, 0},  {"", 0, 0},
    };
    for (const SCase &roCase : aCases)
    {
        EXPECT_EQ(CBonusSprint::m_fn_iGetSourceFromName(roCase.m_szName), roCase.m_iSource) << roCase.m_szName;
        EXPECT_EQ(CBonusSprint::m_fn_iGetTypeFromName(roCase.m_szName), roCase.m_iType) << roCase.m_szName;
    }
    EXPECT_EQ(CBonusSprint::m_fn_iGetSourceFromName(nullptr), 0);
    EXPECT_EQ(CBonusSprint::m_fn_iGetSprintTypeFromName("finish_ttt"), 19);
    EXPECT_EQ(CBonusSprint::m_fn_iGetSprintTypeFromName("finish_race"), 16);
    // The two misses differ: -1 marks a name whose definitions the loader drops, while 0 is the
    // code of an unknown name, under which a list can still be stored.
    EXPECT_EQ(CBonusSprint::m_fn_iGetSprintTypeFromName("ladder_bonus"), -1);
    EXPECT_EQ(CBonusSprint::m_fn_iGetSprintTypeFromName("Mountain_hc"), 0);
}

TEST(BonusSprint, ValuesAreConvertedByOutputType)
{
    CBonusSprint oBonus;
    // One rule for each output type, read back below by its position in the document. TIME and
    // TEAM values are seconds in the document and milliseconds in memory, so -10 becomes -10000
    // and 3 becomes 3000. POINTS and MONEY stay as written.
    ASSERT_TRUE(Load(oBonus, Doc(Type("finish_flat", Rule("SPRINT", "TIME", "STAGE", "TIME", {-10, 20}) +
                                                          Rule("SPRINT", "TIME", "STAGE", "TEAM", {3}) +
                                                          Rule("SPRINT", "TIME", "STAGE", "LADDER", {10, 10, 10, 10, 10, 10, 10}) +
                                                          Rule("SPRINT", "TIME", "STAGE", "POINTS", {25, 20}) +
                                                          Rule("SPRINT", "TIME", "STAGE", "MONEY", {-4})))));
    EXPECT_EQ(Bonuses(oBonus, 9, 0), (std::vector<i32x>{-10000, 20000}));
    EXPECT_EQ(Bonuses(oBonus, 9, 1), (std::vector<i32x>{3000}));
    // In a LADDER rule the first five ranks are overwritten with 5, 4, 3, 2, 1, whatever the
    // document says. Ranks beyond the fifth keep their written value, hence the two trailing tens.
    EXPECT_EQ(Bonuses(oBonus, 9, 2), (std::vector<i32x>{5, 4, 3, 2, 1, 10, 10}));
    EXPECT_EQ(Bonuses(oBonus, 9, 3), (std::vector<i32x>{25, 20}));
    EXPECT_EQ(Bonuses(oBonus, 9, 4), (std::vector<i32x>{-4}));
    // A child of any name counts as a rank; one without the attribute gives 0.
    ASSERT_TRUE(Load(oBonus, Doc(Type("mountain_1", "<sprint_bonus source_in=\"SPRINT\" type_in=\"TIME\" source_out=\"RACE\" "
                                                    "type_out=\"MOUNTAIN\"><a bonus=\"10\"/><b/><c bonus=\"x\"/></sprint_bonus>"))));
    // Text that is no number also gives 0. Children without a usable value still take up a rank,
    // so a later rank never moves forward.
    EXPECT_EQ(Bonuses(oBonus, 2), (std::vector<i32x>{10, 0, 0}));
}

TEST(BonusSprint, FirstListOfASprintTypeWinsAndTheLadderRuleIsBuiltIn)
{
    CBonusSprint oBonus;
    // The second finish_flat list is dropped whole, not merged with the first. ladder_bonus is
    // refused because its name maps to -1, nonsense is stored under key 0, and the element called
    // other is not read at all although its type is a known name.
    ASSERT_TRUE(Load(oBonus, Doc(Type("finish_flat", Rule("SPRINT", "TIME", "STAGE", "POINTS", {1})) +
                                 Type("finish_flat", Rule("SPRINT", "TIME", "STAGE", "POINTS", {2})) +
                                 Type("ladder_bonus", Rule("SPRINT", "TIME", "STAGE", "LADDER", {9})) +
                                 Type("nonsense", Rule("SPRINT", "TIME", "STAGE", "POINTS", {3})) +
                                 "<other type=\"mountain_hc\"/>")));
    EXPECT_EQ(Bonuses(oBonus, 9), (std::vector<i32x>{1}));
    EXPECT_EQ(oBonus.oMapRaceBonus[9].size(), 1u);
    EXPECT_EQ(Bonuses(oBonus, 0), (std::vector<i32x>{3}));
    // Count is needed here: a subscript on key 1 would create the entry whose absence is being
    // checked.
    EXPECT_EQ(oBonus.oMapRaceBonus.count(1), 0u);
    // Stops the test if the list does not hold exactly one rule, since the next line binds a
    // reference to its first element.
    ASSERT_EQ(oBonus.oMapRaceBonus[17].size(), 1u);
    const stSprintBonus &roLadder = oBonus.oMapRaceBonus[17][0];
    EXPECT_EQ(roLadder.m_iSource_in, 1);
    EXPECT_EQ(roLadder.m_iType_in, 1);
    EXPECT_EQ(roLadder.m_iSource_out, 2);
    EXPECT_EQ(roLadder.m_iType_out, 11);
    EXPECT_EQ(roLadder.m_aiBonus, (std::vector<i32x>{5, 4, 3, 2, 1}));
}

TEST(BonusSprint, LookupsAnswerFromTheFirstRuleOfTheOutputType)
{
    CBonusSprint oBonus;
    // Both rules give POINTS, so the second one with 7 and 6 can never answer a lookup for that
    // output type.
    ASSERT_TRUE(Load(oBonus, Doc(Type("sprint_bonif", Rule("SPRINT", "TIME", "STAGE", "POINTS", {20, 15, 10}) +
                                                           Rule("STAGE", "TIME", "RACE", "POINTS", {7, 6})))));
    struct SCase
    {
        // Ranks count from 0 and a rank outside the list gives 0: of the three values 20, 15, 10,
        // rank 2 gives 10, while ranks 3 and -1 give 0. The remaining rows cover an output type
        // without a rule, a sprint type without a list and the built-in ladder rule.
        i32x m_iSprintType, m_iSource, m_iTypeOut, m_iRank, m_iExpected;
    } const aCases[] = {
        {6, 1, 3, 0, 20}, {6, 1, 3, 2, 10}, {6, 1, 3, 3, 0}, {6, 1, 3, -1, 0},
        {6, 2, 3, 0, 20}, // the input source is not used
        {6, 1, 1, 0, 0},  {5, 1, 3, 0, 0},  {17, 1, 11, 0, 5},
    };
    for (const SCase &roCase : aCases)
        EXPECT_EQ(oBonus.m_fn_iGetSprintBonusValue(roCase.m_iSprintType, roCase.m_iSource, roCase.m_iTypeOut, roCase.m_iRank), roCase.m_iExpected)
            << roCase.m_iSprintType << " " << roCase.m_iSource << " " << roCase.m_iTypeOut << " " << roCase.m_iRank;
    EXPECT_TRUE(oBonus.m_fn_bIsValidSprintClassif(6, 3));
    EXPECT_FALSE(oBonus.m_fn_bIsValidSprintClassif(4, 3));
    // The lookup of an unknown sprint type leaves an empty list behind.
    EXPECT_EQ(oBonus.oMapRaceBonus.count(4), 1u);
    // Reads the entry after the count above has proved that the lookup made it, because this
    // subscript would create it too.
    EXPECT_TRUE(oBonus.oMapRaceBonus[4].empty());
}

TEST(BonusSprint, ElementsLackingAnAttributeAreSkippedWithAReport)
{
    CBonusSprint oBonus;
    // The report counter keeps running over the whole test program, so only the difference from
    // this value means anything.
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    // Two elements are defective: the first sprint_type has no type, and the first rule of
    // finish_hill has no source_out. Each must cost one report and nothing more, so the complete
    // rule beside the second one has to survive.
    ASSERT_TRUE(Load(oBonus, Doc("<sprint_type><sprint_bonus source_in=\"SPRINT\" type_in=\"TIME\" source_out=\"STAGE\" type_out=\"POINTS\">"
                                 "<r bonus=\"1\"/></sprint_bonus></sprint_type>" +
                                 Type("finish_hill", "<sprint_bonus source_in=\"SPRINT\" type_in=\"TIME\" type_out=\"POINTS\"><r bonus=\"1\"/>"
                                                     "</sprint_bonus>" +
                                                         Rule("SPRINT", "TIME", "STAGE", "POINTS", {4})))));
    EXPECT_GE(fn_uiAssertGetReportCount() - uiBefore, 2u);
    // A missing type differs from an unknown one: the element is skipped and is not filed under
    // key 0.
    EXPECT_EQ(oBonus.oMapRaceBonus.count(0), 0u);
    EXPECT_EQ(Bonuses(oBonus, 10), (std::vector<i32x>{4}));
    EXPECT_EQ(oBonus.oMapRaceBonus[10].size(), 1u);

    // Not XML, or no root element: only the ladder rule stays.
    for (const char *szText : {"", "<a><b>", "   "})
    {
        // The object still holds the finish_hill list from the load above, so a size of 1 also
        // proves that a failed load throws the old definitions away.
        EXPECT_FALSE(Load(oBonus, szText)) << szText;
        EXPECT_EQ(oBonus.oMapRaceBonus.size(), 1u) << szText;
    }
    // A rule giving on a sprint classification is reported and kept; unknown names keep code 0.
    ASSERT_TRUE(Load(oBonus, Doc(Type("mountain_hc", Rule("SPRINT", "TIME", "SPRINT", "POINTS", {1}) + Rule("BOGUS", "TIME", "STAGE", "ODD", {2})))));
    ASSERT_EQ(oBonus.oMapRaceBonus[1].size(), 2u);
    EXPECT_EQ(oBonus.oMapRaceBonus[1][0].m_iSource_out, 1);
    EXPECT_EQ(oBonus.oMapRaceBonus[1][1].m_iSource_in, 0);
    EXPECT_EQ(oBonus.oMapRaceBonus[1][1].m_iType_out, 0);
}

struct BonusSprintFileTest : public ::testing::Test
{
    Test_CTempFolder m_oFolder;
    std::string m_oOldRoot;
    TestGM_CWorld m_oWorld{GM2_MODE_Career};

    // The four rows cover a name that matches its file, a name that differs from its file by case,
    // a path that climbs out of the folder and a file that does not exist. The old root is copied
    // into a string before the override, so that TearDown can put it back.
    void SetUp() override
    {
        m_oOldRoot = fn_szGetRootDirectory();
        fn_vOverrideRootDirectory(m_oFolder.m_fn_roGet().c_str());
        Plat_fn_bMakeDirectories(m_oFolder.m_fn_oPath("Classifications").c_str());
        m_oWorld.Row(0x85, 7).s(0x32, "race7.xml");
        m_oWorld.Row(0x85, 8).s(0x32, "Race8.xml");
        m_oWorld.Row(0x85, 9).s(0x32, "../escape.xml");
        m_oWorld.Row(0x85, 10).s(0x32, "missing.xml");
        ASSERT_EQ(m_oWorld.m_iFailures, 0);
        Write("race7.xml", Doc(Type("finish_flat", Rule("SPRINT", "TIME", "STAGE", "TIME", {10}))));
        Write("race8.xml", Doc(Type("finish_hill", Rule("SPRINT", "TIME", "STAGE", "TIME", {6}))));
    }
    void TearDown() override { fn_vOverrideRootDirectory(m_oOldRoot.c_str()); }
    void Write(const std::string &_roName, const std::string &_roText)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of the statement
        // and a load on the next line sees the full text. Opening it again replaces the old
        // content.
        std::ofstream(m_oFolder.m_fn_oPath("Classifications/" + _roName), std::ios::binary) << _roText;
    }
};

TEST_F(BonusSprintFileTest, ARaceIsReadOnceAndAnotherRaceReplacesIt)
{
    CBonusSprint oBonus;
    oBonus.m_fn_vLoadRaceBonus(7, m_oWorld.Get());
    EXPECT_EQ(oBonus.m_iLoadedRace, 7);
    EXPECT_EQ(oBonus.m_iNumFileReads, 1);
    EXPECT_EQ(oBonus.m_fn_iGetSprintBonusValue(9, 1, 1, 0), 10000);
    // An edit of the loaded race's file is not seen.
    Write("race7.xml", Doc(Type("finish_flat", Rule("SPRINT", "TIME", "STAGE", "TIME", {99}))));
    oBonus.m_fn_vLoadRaceBonus(7, m_oWorld.Get());
    EXPECT_EQ(oBonus.m_iNumFileReads, 1);
    EXPECT_EQ(oBonus.m_fn_iGetSprintBonusValue(9, 1, 1, 0), 10000);
    // Another race empties the map first; file names resolve without regard to case.
    oBonus.m_fn_vLoadRaceBonus(8, m_oWorld.Get());
    EXPECT_EQ(oBonus.m_iNumFileReads, 2);
    EXPECT_EQ(oBonus.oMapRaceBonus.count(9), 0u);
    EXPECT_EQ(oBonus.m_fn_iGetSprintBonusValue(10, 1, 1, 0), 6000);
}

TEST_F(BonusSprintFileTest, AFailedLoadKeepsOnlyTheLadderRuleAndIsNotRetried)
{
    for (i32x iRace : {9, 10, 55})
    {
        // Race 7 is loaded first so that the failing load has a finish_flat list to throw away.
        // The counter is taken after it, which leaves the one report of the failure as the whole
        // difference.
        CBonusSprint oBonus;
        oBonus.m_fn_vLoadRaceBonus(7, m_oWorld.Get());
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        oBonus.m_fn_vLoadRaceBonus(iRace, m_oWorld.Get());
        EXPECT_EQ(fn_uiAssertGetReportCount() - uiBefore, 1u) << iRace;
        // The race counts as loaded even though its load failed. That is what makes the second
        // call below return without another attempt and without another report.
        EXPECT_EQ(oBonus.m_iLoadedRace, iRace);
        ASSERT_EQ(oBonus.oMapRaceBonus.size(), 1u) << iRace;
        EXPECT_EQ(oBonus.oMapRaceBonus.count(17), 1u);
        oBonus.m_fn_vLoadRaceBonus(iRace, m_oWorld.Get());
        EXPECT_EQ(fn_uiAssertGetReportCount() - uiBefore, 1u) << iRace;
    }
    CBonusSprint oBonus;
    // Without a database no file name can be found, and the built-in rule is still there.
    oBonus.m_fn_vLoadRaceBonus(7, nullptr);
    EXPECT_EQ(oBonus.oMapRaceBonus.size(), 1u);
}
