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
    const std::string oText = ND_fn_oDeclarations({"itoa", "AbsPosX", "GameManager_DoAction"});
    EXPECT_NE(oText.find("extern func szx itoa(..);\n"), std::string::npos);
    EXPECT_NE(oText.find("extern func f32x AbsPosX(..);\n"), std::string::npos);
    EXPECT_NE(oText.find("extern func i32x GameManager_DoAction(..);\n"), std::string::npos);
    EXPECT_EQ(oText.rfind("//", 0), 0u);
}

TEST(Nativedecl, AMissingContentFolderFails)
{
    Test_CTempFolder oFolder;
    std::vector<std::string> oNames;
    std::string oError;
    EXPECT_FALSE(ND_fn_bCollectNatives(oFolder.m_fn_oPath("nothing"), oNames, oError));
    EXPECT_FALSE(oError.empty());
}
