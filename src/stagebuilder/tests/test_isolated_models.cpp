// Isolated building models loaded on demand, and the list of models that follow the ground.
#include "stagebuilder/BlocManager.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStream.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/tests/BlocFixture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace BlocFixture;

namespace
{

// Each test works in its own temporary folder, which takes the place of the program's base path,
// so models and configuration are looked up there.
class IsolatedModelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        // Kept as a string of its own, because the base path is about to be replaced.
        m_oSavedBase = fn_GetBasePath().c_str();
        Plat_fn_bMakeDirectory(m_oFolder.m_fn_oPath("Blocs").c_str());
        Plat_fn_bMakeDirectory(m_oFolder.m_fn_oPath("Blocs/IsolatedBuildings").c_str());
        fn_SetBasePath(m_oFolder.m_fn_roGet().c_str());
    }
    // The base path is shared by the whole program; left unrestored, later tests would look in
    // this test's folder.
    void TearDown() override { fn_SetBasePath(m_oSavedBase.c_str()); }
    // A model: a node translated off the origin with one shape below a sub-node.
    void SaveModel(const char *_szName)
    {
        NiNodePtr spModel = fn_pkNode(_szName);
        // Both the root and the sub-node are moved off their origins, so a model that was loaded
        // without being flattened shows itself in the translation and in the extra node.
        spModel->SetTranslate(NiPoint3(4, 5, 6));
        NiNode *pkSub = fn_pkNode("sub");
        pkSub->SetTranslate(NiPoint3(1, 0, 0));
        pkSub->AttachChild(fn_pkQuad());
        spModel->AttachChild(pkSub);
        NiStream kStream;
        kStream.InsertObject(spModel);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(kStream.Save(m_oFolder.m_fn_oPath(std::string("Blocs/IsolatedBuildings/") + _szName + ".nif").c_str()));
    }
    Test_CTempFolder m_oFolder;
    std::string m_oSavedBase;
};

TEST_F(IsolatedModelTest, AModelLoadsOnceFlattenedAndAMissingOneIsTriedAgain)
{
    SaveModel("church");
    BlocManager oLibrary;
    NiAVObjectPtr spChurch = oLibrary.fnGetIsolatedBuilding("church");
    ASSERT_TRUE(spChurch);
    EXPECT_EQ(spChurch->GetTranslate(), NiPoint3(0, 0, 0)) << "flattened";
    auto *pkNode = NiDynamicCast<NiNode>(spChurch);
    ASSERT_TRUE(pkNode);
    EXPECT_EQ(pkNode->FindByName("sub"), nullptr);
    // The quad now hangs directly below the root, where "sub" used to be.
    EXPECT_EQ(pkNode->GetChildCount(), 1u);

    // With the file gone, a second request can only succeed from the library's own map.
    Plat_fn_bRemoveFile(m_oFolder.m_fn_oPath("Blocs/IsolatedBuildings/church.nif").c_str());
    EXPECT_EQ(oLibrary.fnGetIsolatedBuilding("church"), spChurch) << "kept, not loaded again";

    EXPECT_FALSE(oLibrary.fnGetIsolatedBuilding("mill"));
    // count() is used because operator[] would itself create the entry whose absence is being
    // checked.
    EXPECT_EQ(oLibrary.m_mapIsolated.count(NiStaticString("mill")), 0u) << "a failure stores nothing";
    SaveModel("mill");
    EXPECT_TRUE(oLibrary.fnGetIsolatedBuilding("mill")) << "tried again";
    // A null name gives a null model.
    EXPECT_FALSE(oLibrary.fnGetIsolatedBuilding(nullptr));

    // The map belongs to one BlocManager. church.nif has been deleted by now, so a new library has
    // nowhere to get the model from.
    BlocManager oNextStage;
    EXPECT_FALSE(oNextStage.fnGetIsolatedBuilding("church")) << "each stage loads its own";
}

// The names are those of the child elements, gathered in document order from all not_vertical
// elements, with repeats kept. Text between them is skipped, the element name is compared with
// case, and text that does not parse gives false with an empty list.
TEST(NotVerticalList, ModelNamesComeFromEveryNotVerticalElement)
{
    struct SCase
    {
        const char *m_szText;
        bool m_bParsed;
        std::vector<std::string> m_vecNames;
    };
    const SCase a_oCases[] = {
        {"<config><not_vertical><Barn/><Silo/></not_vertical></config>", true, {"Barn", "Silo"}},
        {"<c><not_vertical><Barn/></not_vertical><other><Mill/></other><not_vertical><Barn/><Tower/></not_vertical></c>",
         true,
         {"Barn", "Barn", "Tower"}},
        {"<c><NOT_VERTICAL><Barn/></NOT_VERTICAL><not_vertical>text<Shed/></not_vertical></c>", true, {"Shed"}},
        {"<c/>", true, {}},
        {"<c><not_vertical>", false, {}},
        {"", false, {}},
    };
    for (const SCase &roCase : a_oCases)
    {
        std::vector<NiStaticString> vecList;
        // The length is passed separately and leaves out the terminating zero.
        EXPECT_EQ(BlocManager::s_fn_bReadNotVerticalList(roCase.m_szText, std::strlen(roCase.m_szText), vecList),
                  roCase.m_bParsed)
            << roCase.m_szText;
        std::vector<std::string> vecNames;
        for (const NiStaticString &roName : vecList)
            vecNames.push_back(roName.c_str());
        EXPECT_EQ(vecNames, roCase.m_vecNames) << roCase.m_szText;
    }
}

TEST_F(IsolatedModelTest, TheConfigurationIsReadOnceAndComparedExactly)
{
    FILE *pFile = Plat_fn_pfOpen(m_oFolder.m_fn_oPath("Blocs/IsolatedBuildings/IsolatedConfig.xml").c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    fputs("<isolated><not_vertical><Barn/><Barn/></not_vertical><not_vertical><Silo/></not_vertical></isolated>", pFile);
    fclose(pFile);
    // The list is static, so a copy is taken here and put back at the end for whichever test runs
    // next.
    std::vector<NiStaticString> vecSaved = BlocManager::s_fn_roGetNotVerticalList();

    BlocManager::fn_vLoadNotVerticalList();
    EXPECT_FALSE(BlocManager::s_fn_bIsVertical("Barn"));
    EXPECT_FALSE(BlocManager::s_fn_bIsVertical("Silo"));
    // Unlike the folder of a building's file, the name is not lower-cased here, so "barn" does not
    // match "Barn".
    EXPECT_TRUE(BlocManager::s_fn_bIsVertical("barn")) << "case counts";
    EXPECT_TRUE(BlocManager::s_fn_bIsVertical("Church"));

    // The second load runs without a file, and the list from the first load has to stay in place.
    Plat_fn_bRemoveFile(m_oFolder.m_fn_oPath("Blocs/IsolatedBuildings/IsolatedConfig.xml").c_str());
    BlocManager::fn_vLoadNotVerticalList();
    EXPECT_FALSE(BlocManager::s_fn_bIsVertical("Barn")) << "read once for the program";
    BlocManager::s_fn_roGetNotVerticalList() = vecSaved;
}

} // namespace
