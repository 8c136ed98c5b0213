// Tests of nativedecl: the committed declarations name exactly what the program entry binds,
// a name bound twice is a conflict, and the declarations' text.
#include "tools/nativedecl/ND_Natives.h"
#include "basic/tests/TempFolder.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <set>

// These tests work at two levels. Some run the program entry on the real content folder through
// ND_fn_bCollectNatives and compare the names it reports with the committed "natives.cnd" and with
// the typed declaration tables. The others pass short fixed name lists to the conflict and text
// functions, so they need no content. A new or changed native therefore has to agree in three
// places: what start-up binds, what the tables say, and what the committed text holds.
TEST(Nativedecl, TheCommittedDeclarationsNameWhatTheStartUpBinds)
{
    std::vector<std::string> oNames;
    std::string oError;
    // The later checks mean nothing without the names, so a failed collection ends the test here
    // and prints the reason.
    ASSERT_TRUE(ND_fn_bCollectNatives(ZV_CONTENT_DIR, oNames, oError)) << oError;
    // Every library of the start-up is there, each name once.
    EXPECT_GT(oNames.size(), 600u);
    // A set keeps one copy of each name, so the sizes differ as soon as one name occurs twice.
    EXPECT_EQ(std::set<std::string>(oNames.begin(), oNames.end()).size(), oNames.size());
    for (const char *sz : {"LOG", "Join", "NewObject", "GameManager_DoAction", "GameManager_GetMachineState", "CreateTimer2", "CreateSingle", "LoadSound"})
        EXPECT_NE(std::find(oNames.begin(), oNames.end(), sz), oNames.end()) << sz;
    // The whole text is compared, so binding order, result types, parameters and the leading
    // comment all count. Reordering two bindings is enough to make the committed file out of date.
    EXPECT_EQ(ND_fn_oDeclarations(oNames),
              Test_CTempFolder::s_fn_oReadFile(std::string(ZV_CONTENT_DIR) + "/Sources/ZV/scripts/natives.cnd"))
        << "run scripts/worldgen";
}

TEST(Nativedecl, ANameBoundByTwoLibrariesIsAConflict)
{
    EXPECT_TRUE(ND_fn_aoFindConflicts({"a", "b", "c"}).empty());
    // "a" is bound again at index 2 and "b" at index 4, which gives the order a, b. The third "a"
    // at index 5 adds nothing, because a name is listed once however often it returns.
    EXPECT_EQ(ND_fn_aoFindConflicts({"a", "b", "a", "c", "b", "a"}), (std::vector<std::string>{"a", "b"}));
}

TEST(Nativedecl, DeclarationsCarryTheResultTypes)
{
    // The list mixes names that have a typed declaration with one that has none. The searches
    // below include the closing ";\n", so a parameter too many or a missing ".." fails, while the
    // position of the line in the text is left free.
    const std::string oText = ND_fn_oDeclarations({"itoa", "AbsPosX", "GameManager_DoAction", "CreateSingle", "GetThis", "SetText", "IRC_Unknown"});
    EXPECT_NE(oText.find("extern func szx itoa(i32x value);\n"), std::string::npos);
    EXPECT_NE(oText.find("extern func i32x GameManager_DoAction(i32x action);\n"), std::string::npos);
    // A name no library table gives is an integer function taking any list.
    EXPECT_NE(oText.find("extern func i32x IRC_Unknown(..);\n"), std::string::npos);
    // The menu and GUI libraries' functions carry their parameters; optional ones end in "..".
    EXPECT_NE(oText.find("extern func f32x AbsPosX(i32x component);\n"), std::string::npos);
    EXPECT_NE(oText.find("extern func i32x CreateSingle(szx file, f32x width, f32x height, ..);\n"), std::string::npos);
    // A native without parameters is declared with empty brackets, which differs from "(..)", the
    // form for any list.
    EXPECT_NE(oText.find("extern func i32x GetThis();\n"), std::string::npos);
    EXPECT_NE(oText.find("extern func i32x SetText(i32x sprite, szx text);\n"), std::string::npos);
    // Searching backwards from position 0 can only match at the very start, so this requires the
    // text to open with a comment.
    EXPECT_EQ(oText.rfind("//", 0), 0u);
}

// One function or more of each library, as its table gives it: texts, floats, optional
// identifiers, any list, and results left unset declared as integers.
TEST(Nativedecl, EachLibraryDeclaresItsFunctionsArguments)
{
    // Each case pairs a name with its declaration, without the "extern func " in front and the ";"
    // behind, which the loop adds.
    const struct
    {
        const char *m_szName;
        const char *m_szDeclaration;
    } aoCases[] = {
        {"substring", "szx substring(szx text, i32x start, i32x count)"},
        {"GetHMS", "szx GetHMS(f32x seconds)"},
        {"itof", "i32x itof(i32x value)"},
        {"getevolution", "f32x getevolution(f32x from, f32x to, f32x range, f32x x)"},
        {"LOG_DEBUG", "i32x LOG_DEBUG(..)"},
        {"fopen", "i32x fopen(szx name, i32x mode, i32x location)"},
        {"freadline", "szx freadline(i32x file)"},
        {"NetClient_Create", "i32x NetClient_Create(szx address, i32x port, i32x receiver)"},
        {"NetClient_Send", "i32x NetClient_Send(..)"},
        {"Join", "i32x Join(i32x db, i32x id, ..)"},
        {"Join_fSet", "i32x Join_fSet(i32x join, i32x kind, i32x row, f32x value)"},
        {"Database_GetStringData", "szx Database_GetStringData(i32x db, szx description, i32x kind, i32x row)"},
        {"Query_SelectWhereStringEqual", "i32x Query_SelectWhereStringEqual(i32x q, szx description, szx text)"},
        {"CreateTimer2", "i32x CreateTimer2(f32x period, i32x component, i32x repeat)"},
        {"GetPerformanceTimer", "f32x GetPerformanceTimer()"},
        {"GameManager_GetSprintName", "szx GameManager_GetSprintName(i32x stage, i32x sprint)"},
        {"GameManager_GetNumTrainingPointsForLevels", "f32x GameManager_GetNumTrainingPointsForLevels(f32x level)"},
        {"IndividualOrder", "i32x IndividualOrder(i32x team, i32x riders, i32x button, i32x order, i32x index, f32x value)"},
        {"AIBreak", "i32x AIBreak(..)"},
        {"EvalFormatedStringMarkupped", "szx EvalFormatedStringMarkupped(szx text, i32x maximum, i32x receiver)"},
        {"PlayStream", "i32x PlayStream(szx name, f32x volume, f32x fade)"},
        {"GetMusicVolume", "f32x GetMusicVolume()"},
        {"RegisterAndLinkMsg", "i32x RegisterAndLinkMsg(i32x component, szx name, szx format, f32x event)"},
        {"IRC_RunInRaceClient", "i32x IRC_RunInRaceClient()"},
        {"IRC_StartHandshake", "i32x IRC_StartHandshake(szx address, i32x unused, szx login)"},
        {"IRC_SetViewPort", "i32x IRC_SetViewPort(i32x viewport, f32x x, f32x y, f32x width, f32x height)"},
        {"IRC_GetCyclistTeamName", "szx IRC_GetCyclistTeamName(i32x rider)"},
        {"IRC_GetCyclistPosYInViewport", "f32x IRC_GetCyclistPosYInViewport(i32x rider, i32x viewport)"},
        {"IRC_CameraZoom", "i32x IRC_CameraZoom(f32x delta)"},
        {"IRC_MMT_GetIEInfo", "i32x IRC_MMT_GetIEInfo(..)"},
        {"IRC_GetCyclistPosZInViewport", "i32x IRC_GetCyclistPosZInViewport(..)"},
        {"IRC_GetActiveCyclistAIState", "szx IRC_GetActiveCyclistAIState(..)"},
    };
    // The text for an empty list is just what precedes the first declaration, so cutting off that
    // length leaves the declaration alone. For "itof" the rest must be exactly "extern func i32x
    // itof(i32x value);" and a line end. This relies on the leading text being the same for every
    // list.
    for (const auto &ro : aoCases)
        EXPECT_EQ(ND_fn_oDeclarations({ro.m_szName}).substr(ND_fn_oDeclarations({}).size()),
                  std::string("extern func ") + ro.m_szDeclaration + ";\n");
}

// The check runs both ways: the first loop finds table entries that start-up does not bind, the
// last loop finds bound names without a table entry.
TEST(Nativedecl, EveryTypedDeclarationNamesABoundNativeOnce)
{
    std::vector<std::string> oNames;
    std::string oError;
    ASSERT_TRUE(ND_fn_bCollectNatives(ZV_CONTENT_DIR, oNames, oError)) << oError;
    const std::set<std::string> oBound(oNames.begin(), oNames.end());
    const std::vector<std::string> oTyped = ND_fn_aoTypedNames();
    EXPECT_GT(oTyped.size(), 200u);
    for (const std::string &roName : oTyped)
    {
        EXPECT_EQ(oBound.count(roName), 1u) << roName << " is declared but not bound";
        std::string oResult, oParameters;
        ASSERT_TRUE(ND_fn_bTypedDeclaration(roName, oResult, oParameters));
        EXPECT_TRUE(oResult == "i32x" || oResult == "f32x" || oResult == "szx") << roName;
        // The result type is available from two functions, and they must agree. The texts are
        // compared, not the pointers.
        EXPECT_STREQ(oResult.c_str(), ND_fn_szResultType(roName)) << roName;
        // Each parameter is a type and a name that is no keyword; ".." comes last.
        std::set<std::string> oParameterNames;
        size_t uiStart = 0;
        // For "i32x sprite, szx text" (21 characters) the first pass ends at 11 and the next
        // starts at 13; the second ends at 21 and sets the start to 23, which stops the loop. The
        // "<=" matters for a list ending in ", ": the start then equals the size, and one more
        // pass sees an empty parameter, which fails below.
        while (!oParameters.empty() && uiStart <= oParameters.size())
        {
            // Without a further separator find returns npos, the largest value, so the minimum is
            // the end of the list.
            const size_t uiEnd = std::min(oParameters.find(", ", uiStart), oParameters.size());
            const std::string oParameter = oParameters.substr(uiStart, uiEnd - uiStart);
            uiStart = uiEnd + 2;
            if (oParameter == "..")
            {
                // After the last parameter the start lies past the end of the list; anything
                // smaller means that more text follows the "..".
                EXPECT_GE(uiStart, oParameters.size()) << roName << ": \"..\" is not last";
                continue;
            }
            // Only the first blank splits type from name. A second one would end up in the name
            // and fail the character check.
            const size_t uiBlank = oParameter.find(' ');
            ASSERT_NE(uiBlank, std::string::npos) << roName << ": " << oParameter;
            const std::string oType = oParameter.substr(0, uiBlank), oName = oParameter.substr(uiBlank + 1);
            EXPECT_TRUE(oType == "i32x" || oType == "f32x" || oType == "szx") << roName << ": " << oParameter;
            EXPECT_TRUE(!oName.empty() && oName.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") == std::string::npos)
                << roName << ": " << oParameter;
            for (const char *szKeyword : {"var", "func", "message", "class", "method", "new", "delete", "send", "interface", "struct"})
                EXPECT_NE(oName, szKeyword) << roName;
            // The insertion reports false when the name is already in the set, that is, when two
            // parameters share it.
            EXPECT_TRUE(oParameterNames.insert(oName).second) << roName << ": " << oName << " twice";
        }
    }
    // Every bound library has its table.
    for (const std::string &roName : oNames)
    {
        // The texts are only needed for the call. The check does not stop the test, so one run
        // lists every bound name without a declaration.
        std::string oResult, oParameters;
        EXPECT_TRUE(ND_fn_bTypedDeclaration(roName, oResult, oParameters)) << roName << " has no declaration";
    }
}

TEST(Nativedecl, AMissingContentFolderFails)
{
    Test_CTempFolder oFolder;
    std::vector<std::string> oNames;
    std::string oError;
    // The path lies inside a fresh temporary folder where nothing creates it. The call has to give
    // a reason as well as fail, but its wording is left open.
    EXPECT_FALSE(ND_fn_bCollectNatives(oFolder.m_fn_oPath("nothing"), oNames, oError));
    EXPECT_FALSE(oError.empty());
}
