// The race server's enumerations: fixed values and the tables of their names.
#include "inraceserver/IRS2_Enums.h"
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{
// Checks that the race enumerations keep their numbers and that their name tables match them. The
// first test walks the rows of tables, comparing the enum's own count with a literal one and then
// checking the names' prefix and uniqueness. The second pins chosen enumerators to literal numbers
// and looks their names up by value, so a table that is complete but out of order also fails. The
// third covers the lookup's answer for an index outside the table and for a null table.
struct STable
{
    const char *const *m_a_szNames;
    i32x m_iCount;
    // Written as a literal, so an enumerator added or removed fails the test until this number is
    // changed as well.
    i32x m_iExpectedCount;
    const char *m_szPrefix;
};

const STable s_a_oTables[] = {
    {g_a22_szAI_TacticName, eAI_Tactic_Number, 22, "eAI_Tactic_"},
    {g_a32_szAI_RoleName, eAI_Role_Number, 32, "eAI_Role_"},
    {g_a35_szAI_ActionName, eAI_Action_Number, 35, "eAI_Action_"},
    {g_a24_szPropertyTypeName, ePropertyType_Number, 24, "ePropertyType_"},
    {g_a11_szLeaderTypeName, eLeaderType_Number, 11, "eLeaderType_"},
    {g_a17_szRaceLeaderTypeName, eRaceLeaderType_Number, 17, "eRaceLeaderType_"},
    {g_a6_szRatingTypeName, eRatingType_Number, 6, "eRatingType_"},
    {g_a3_szSensationTypeName, eSensationType_Number, 3, "eSensationType_"},
    {g_a21_szAIActionName, eAIAction_Number, 21, "eAIAction_"},
    {g_a13_szNetActionName, eNetAction_Number, 13, "eNetAction_"},
    {g_a5_szAIRuleTypeStageName, eAIRuleType_Stage_Number, 5, "eAIRuleType_Stage_"},
    {g_a2_szAIRuleTypeRaceName, eAIRuleType_Race_Number, 2, "eAIRuleType_Race_"},
    {g_a4_szRunningModeName, InRaceServer_C_eRunningMode_Number, 4, "InRaceServer_C_eRunningMode_"},
};
} // namespace

TEST(RaceEnums, EveryTableNamesEachValueOnceWithItsPrefix)
{
    for (const STable &roTable : s_a_oTables)
    {
        EXPECT_EQ(roTable.m_iCount, roTable.m_iExpectedCount) << roTable.m_szPrefix;
        std::set<std::string> setNames;
        for (i32x i = 0; i < roTable.m_iCount; ++i)
        {
            // A std::string can't be built from a null pointer, so the table needs a real string
            // at each index below m_iCount.
            const std::string oName = roTable.m_a_szNames[i];
            // With a start of 0, rfind can match at index 0 or not at all, so the result is 0 when
            // the name begins with the prefix and npos otherwise.
            EXPECT_EQ(oName.rfind(roTable.m_szPrefix, 0), 0u) << oName;
            EXPECT_GT(oName.size(), std::string(roTable.m_szPrefix).size()) << oName;
            setNames.insert(oName);
        }
        // A repeated name collapses in the set: 22 names with one duplicate leave 21 entries.
        EXPECT_EQ(setNames.size(), size_t(roTable.m_iCount)) << roTable.m_szPrefix;
    }
}

TEST(RaceEnums, ValuesThatOtherPartsAndPacketsCarry)
{
    struct SCase
    {
        i32x m_iValue;
        const char *m_szName;
        const char *const *m_a_szTable;
        i32x m_iCount;
    };
    const SCase a_oCases[] = {
        {eAI_Tactic_Sprint, "eAI_Tactic_Sprint", g_a22_szAI_TacticName, 22},
        {eAI_Tactic_FollowPilote, "eAI_Tactic_FollowPilote", g_a22_szAI_TacticName, 22},
        {eAI_Tactic_NotInitialized, "eAI_Tactic_NotInitialized", g_a22_szAI_TacticName, 22},
        {eAI_Role_FallLGoodUp, "eAI_Role_FallLGoodUp", g_a32_szAI_RoleName, 32},
        {eAI_Action_FreeEffort, "eAI_Action_FreeEffort", g_a35_szAI_ActionName, 35},
        {eAI_Action_Sprint, "eAI_Action_Sprint", g_a35_szAI_ActionName, 35},
        {eAI_Action_EndingRace, "eAI_Action_EndingRace", g_a35_szAI_ActionName, 35},
        {ePropertyType_LeadersBitField, "ePropertyType_LeadersBitField", g_a24_szPropertyTypeName, 24},
        {ePropertyType_RatonCounterAttack, "ePropertyType_RatonCounterAttack", g_a24_szPropertyTypeName, 24},
        {eLeaderType_SprinterPilote, "eLeaderType_SprinterPilote", g_a11_szLeaderTypeName, 11},
        {eLeaderType_None, "eLeaderType_None", g_a11_szLeaderTypeName, 11},
        {eRaceLeaderType_ETPI, "eRaceLeaderType_ETPI", g_a17_szRaceLeaderTypeName, 17},
        {eRaceLeaderType_None, "eRaceLeaderType_None", g_a17_szRaceLeaderTypeName, 17},
        {eSensationType_Defaillance, "eSensationType_Defaillance", g_a3_szSensationTypeName, 3},
        {eAIAction_TBB, "eAIAction_TBB", g_a21_szAIActionName, 21},
        {eAIAction_RaceNotStarted, "eAIAction_RaceNotStarted", g_a21_szAIActionName, 21},
        {eNetAction_OrderEat, "eNetAction_OrderEat", g_a13_szNetActionName, 13},
        {eNetAction_CantFollow, "eNetAction_CantFollow", g_a13_szNetActionName, 13},
        {eAIRuleType_Stage_Cobble_Hill, "eAIRuleType_Stage_Cobble_Hill", g_a5_szAIRuleTypeStageName, 5},
        {eAIRuleType_Race_Tour, "eAIRuleType_Race_Tour", g_a2_szAIRuleTypeRaceName, 2},
        {InRaceServer_C_eRunningMode_Waiting, "InRaceServer_C_eRunningMode_Waiting", g_a4_szRunningModeName, 4},
    };
    // Paired with a_oCases by index, so a case inserted above needs its number at the same place
    // here. The third entry, 21, belongs to eAI_Tactic_NotInitialized, the last index of a 22-name
    // table.
    const i32x a_iValues[] = {0, 13, 21, 31, 2, 16, 34, 12, 23, 5, 10, 10, 16, 2, 19, 20, 5, 12, 4, 1, 3};
    // Stops the test on unequal lengths, before the loop could read past the end of a_iValues.
    ASSERT_EQ(sizeof(a_iValues) / sizeof(a_iValues[0]), sizeof(a_oCases) / sizeof(a_oCases[0]));
    for (size_t i = 0; i < sizeof(a_oCases) / sizeof(a_oCases[0]); ++i)
    {
        EXPECT_EQ(a_oCases[i].m_iValue, a_iValues[i]) << a_oCases[i].m_szName;
        EXPECT_STREQ(IRS2_fn_szGetName(a_oCases[i].m_a_szTable, a_oCases[i].m_iCount, a_oCases[i].m_iValue),
                     a_oCases[i].m_szName);
    }
}

TEST(RaceEnums, AValueOutsideItsTableHasNoName)
{
    EXPECT_STREQ(IRS2_fn_szGetName(g_a4_szRunningModeName, -1), "?");
    // The table has four names, indexes 0 to 3, so 4 is the first index past its end.
    EXPECT_STREQ(IRS2_fn_szGetName(g_a4_szRunningModeName, 4), "?");
    EXPECT_STREQ(IRS2_fn_szGetName(g_a35_szAI_ActionName, 35), "?");
    // Index 0 lies inside the stated count of 3, so the null table alone must lead to the question
    // mark.
    EXPECT_STREQ(IRS2_fn_szGetName(nullptr, 3, 0), "?");
    EXPECT_STREQ(IRS2_fn_szGetName(g_a4_szRunningModeName, 0), "InRaceServer_C_eRunningMode_Running");
}
