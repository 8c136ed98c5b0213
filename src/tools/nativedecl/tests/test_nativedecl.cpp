// Tests of nativedecl: the committed declarations name exactly what the program entry binds,
// a name bound twice is a conflict, and the declarations' text.
#include "tools/nativedecl/ND_Natives.h"
#include "basic/tests/TempFolder.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <set>

TEST(Nativedecl, TheCommittedDeclarationsNameWhatTheStartUpBinds)
{
    std::vector<std::string> oNames;
    std::string oError;
    ASSERT_TRUE(ND_fn_bCollectNatives(ZV_CONTENT_DIR, oNames, oError)) << oError;
    // Every library of the start-up is there, each name once.
    EXPECT_GT(oNames.size(), 600u);
    EXPECT_EQ(std::set<std::string>(oNames.begin(), oNames.end()).size(), oNames.size());
    for (const char *sz : {"LOG", "Join", "NewObject", "GameManager_DoAction", "GameManager_GetMachineState", "CreateTimer2", "CreateSingle", "LoadSound"})
        EXPECT_NE(std::find(oNames.begin(), oNames.end(), sz), oNames.end()) << sz;
    EXPECT_EQ(ND_fn_oDeclarations(oNames),
              Test_CTempFolder::s_fn_oReadFile(std::string(ZV_CONTENT_DIR) + "/Sources/ZV/scripts/natives.cnd"))
        << "run scripts/worldgen";
}

TEST(Nativedecl, ANameBoundByTwoLibrariesIsAConflict)
{
    EXPECT_TRUE(ND_fn_aoFindConflicts({"a", "b", "c"}).empty());
    EXPECT_EQ(ND_fn_aoFindConflicts({"a", "b", "a", "c", "b", "a"}), (std::vector<std::string>{"a", "b"}));
}

TEST(Nativedecl, DeclarationsCarryTheResultTypes)
{
    const std::string oText = ND_fn_oDeclarations({"itoa", "AbsPosX", "GameManager_DoAction", "CreateSingle", "GetThis", "SetText"});
    EXPECT_NE(oText.find("extern func szx itoa(..);\n"), std::string::npos);
    EXPECT_NE(oText.find("extern func i32x GameManager_DoAction(..);\n"), std::string::npos);
    // The menu and GUI libraries' functions carry their parameters; optional ones end in "..".
    EXPECT_NE(oText.find("extern func f32x AbsPosX(i32x component);\n"), std::string::npos);
    EXPECT_NE(oText.find("extern func i32x CreateSingle(szx file, f32x width, f32x height, ..);\n"), std::string::npos);
    EXPECT_NE(oText.find("extern func i32x GetThis();\n"), std::string::npos);
    EXPECT_NE(oText.find("extern func i32x SetText(i32x sprite, szx text);\n"), std::string::npos);
    EXPECT_EQ(oText.rfind("//", 0), 0u);
}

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
        EXPECT_STREQ(oResult.c_str(), ND_fn_szResultType(roName)) << roName;
    }
}

TEST(Nativedecl, AMissingContentFolderFails)
{
    Test_CTempFolder oFolder;
    std::vector<std::string> oNames;
    std::string oError;
    EXPECT_FALSE(ND_fn_bCollectNatives(oFolder.m_fn_oPath("nothing"), oNames, oError));
    EXPECT_FALSE(oError.empty());
}
