// The generated banks: byte-identical output for one seed, the committed content regenerated,
// and the bloc library set up, loading kits and indexing stages on them.
#include "tools/blocgen/BG_Blocs.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiDefaultTexturePalette.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiStream.h"
#include "gameframework/GFHardDriveCache.h"
#include "platform/Plat_Debug.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/BlocManagerStream.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{
std::string fn_oRead(const std::string &_roPath)
{
    return Test_CTempFolder::s_fn_oReadFile(_roPath);
}

// Creates the folder from everything before the last '/', so the path must contain one. Opening
// with "wb" replaces a file that is already there, which is how tests plant altered banks and
// configs.
bool fn_bWrite(const std::string &_roPath, const std::string &_roBytes)
{
    std::string oFolder = _roPath.substr(0, _roPath.rfind('/'));
    Plat_fn_bMakeDirectories(oFolder.c_str());
    FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "wb");
    if (!pFile)
        return false;
    fwrite(_roBytes.data(), 1, _roBytes.size(), pFile);
    fclose(pFile);
    return true;
}

// An index may hold several blocs under one key; the set folds them together, so a comparison
// checks which keys exist and not how many blocs each has.
std::set<std::string> fn_setKeys(const tdBlocIndex &_roIndex)
{
    std::set<std::string> setKeys;
    for (const auto &roEntry : _roIndex)
        setKeys.insert(roEntry.first);
    return setKeys;
}

// Keeps duplicates and the index's own order along with the bloc pointers, so two equal results
// mean the same objects were indexed in the same sequence, not just equal names.
std::vector<std::pair<std::string, NiAVObject *>> fn_vecEntries(const tdBlocIndex &_roIndex)
{
    std::vector<std::pair<std::string, NiAVObject *>> vecEntries;
    for (const auto &roEntry : _roIndex)
        vecEntries.push_back({roEntry.first, roEntry.second});
    return vecEntries;
}

// Builds all files in memory three times, with seeds 7, 7 and 8, and compares them position by
// position. Nothing is written to disk.
TEST(BlocGen, OneSeedGivesTheSameBytesAndAnotherSeedOtherBytes)
{
    std::vector<BG_SFile> vecFirst, vecSecond, vecOther;
    std::string oError;
    ASSERT_TRUE(BG_fn_bBuildFiles(7, vecFirst, oError)) << oError;
    ASSERT_TRUE(BG_fn_bBuildFiles(7, vecSecond, oError)) << oError;
    ASSERT_TRUE(BG_fn_bBuildFiles(8, vecOther, oError)) << oError;
    // The sizes are asserted before the loop because it uses one index for all three vectors.
    ASSERT_EQ(vecFirst.size(), vecSecond.size());
    ASSERT_EQ(vecFirst.size(), vecOther.size());
    for (size_t i = 0; i < vecFirst.size(); i++)
    {
        EXPECT_EQ(vecFirst[i].m_oPath, vecSecond[i].m_oPath);
        // EXPECT_TRUE on the comparison rather than EXPECT_EQ keeps a failure from printing whole
        // binary files; the path is enough to find the culprit.
        EXPECT_TRUE(vecFirst[i].m_oBytes == vecSecond[i].m_oBytes) << vecFirst[i].m_oPath;
        // The debug cone is a fixed marker: it draws nothing from the seed.
        if (vecFirst[i].m_oPath.size() > 4 && vecFirst[i].m_oPath.compare(vecFirst[i].m_oPath.size() - 4, 4, ".nif") == 0 &&
            vecFirst[i].m_oPath != "StageEditor/cone.nif")
        {
            // Only .nif files must differ between seeds 7 and 8. Other files, such as the XML
            // configs, may be the same for every seed, so they are left out.
            EXPECT_FALSE(vecFirst[i].m_oBytes == vecOther[i].m_oBytes) << vecFirst[i].m_oPath;
        }
    }
}

// Ties the generator to the content folder of the source tree: a change that alters any generated
// byte fails here until the regenerated files are committed with it.
TEST(BlocGen, TheCommittedContentIsWhatTheDefaultSeedWrites)
{
    std::vector<BG_SFile> vecFiles;
    std::string oError;
    ASSERT_TRUE(BG_fn_bBuildFiles(BG_DEFAULT_SEED, vecFiles, oError)) << oError;
    for (const BG_SFile &roFile : vecFiles)
        EXPECT_TRUE(fn_oRead(std::string(ZV_CONTENT_DIR) + "/" + roFile.m_oPath) == roFile.m_oBytes)
            << roFile.m_oPath << ": run blocgen --out content";
}

TEST(BlocGen, GenerationRenamesIntoPlaceAndKeepsOtherFiles)
{
    Test_CTempFolder oFolder;
    const std::string oContent = oFolder.m_fn_oPath("content");
    // Two files stand in the folder beforehand: a stage the generator does not write, which must
    // survive, and a roads bank it does write, whose "old" bytes must be replaced.
    ASSERT_TRUE(fn_bWrite(oContent + "/Blocs/CityMap/Small/small_1.xml", "<stage/>"));
    ASSERT_TRUE(fn_bWrite(oContent + "/Blocs/Roads/bloc_roads.nif", "old"));
    std::string oError;
    ASSERT_TRUE(BG_fn_bGenerate(oContent.c_str(), 3, oError)) << oError;
    EXPECT_EQ(fn_oRead(oContent + "/Blocs/CityMap/Small/small_1.xml"), "<stage/>");
    EXPECT_NE(fn_oRead(oContent + "/Blocs/Roads/bloc_roads.nif"), "old");
    // The new files are put together beside the content folder under this suffix; nothing of that
    // name may remain once generation has succeeded.
    EXPECT_FALSE(Plat_fn_bFileExists((oContent + ".blocgen-new").c_str()));
    EXPECT_EQ(fn_oRead(oContent + "/Blocs/IsolatedBuildings/IsolatedConfig.xml"), BG_fn_oIsolatedConfigXml());
}

TEST(BlocGen, CommandLine)
{
    // Starts from 0 and an empty string so that the defaults found afterwards must have been set
    // by the parser itself.
    ui32x uiSeed = 0;
    std::string oOut;
    const char *a_szDefault[] = {"blocgen"};
    ASSERT_TRUE(BG_fn_bParseCommandLine(1, a_szDefault, uiSeed, oOut));
    EXPECT_EQ(uiSeed, BG_DEFAULT_SEED);
    EXPECT_EQ(oOut, "content");
    // Options may repeat and the last one wins: 12 gives way to 4294967295, the largest value of
    // 32 bits.
    const char *a_szBoth[] = {"blocgen", "--seed", "12", "--out", "x", "--seed", "4294967295"};
    ASSERT_TRUE(BG_fn_bParseCommandLine(7, a_szBoth, uiSeed, oOut));
    EXPECT_EQ(uiSeed, 4294967295u);
    EXPECT_EQ(oOut, "x");
    // Refused in turn: an option without its value, a negative seed, a seed one past the 32-bit
    // maximum (which must not wrap to 0), an empty output folder, and an argument that belongs to
    // no option.
    for (const std::vector<const char *> &rvecBad :
         {std::vector<const char *>{"blocgen", "--seed"}, {"blocgen", "--seed", "-1"}, {"blocgen", "--seed", "4294967296"},
          {"blocgen", "--out", ""}, {"blocgen", "extra"}})
        EXPECT_FALSE(BG_fn_bParseCommandLine(int(rvecBad.size()), rvecBad.data(), uiSeed, oOut)) << rvecBad.back();
}

// The banks of the default seed in a folder of their own, the bloc library set up on them.
class BankTest : public testing::Test
{
protected:
    // Leaves BlocManager::s_fn_vInit to each test, because set-up reads the config and may start
    // loading at once. A test that needs another config, a damaged bank or a second kit has to
    // write it before that call.
    void SetUp() override
    {
        NiInit();
        std::string oError;
        ASSERT_TRUE(BG_fn_bGenerate(Base().c_str(), BG_DEFAULT_SEED, oError)) << oError;
        WriteConfig(1, 0);
        // The library opens its files by paths relative to this base, so it must point at the
        // generated content before any set-up.
        fn_SetBasePath(Base().c_str());
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("game").c_str(), 1, 1);
        // Collects the library's log lines for TakeLog. The banks load on worker threads, so text
        // can arrive from several threads and the vector is filled under the mutex.
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) {
            std::lock_guard<std::mutex> kLock(m_kLogMutex);
            if (const char *szLine = std::strstr(_szText, "[BlocManager] "))
            {
                // Drops everything up to and including the tag, and the line end below, so that
                // tests can compare with plain literals.
                std::string oLine = szLine + std::strlen("[BlocManager] ");
                while (!oLine.empty() && (oLine.back() == '\n' || oLine.back() == '\r'))
                    oLine.pop_back();
                m_vecLog.push_back(oLine);
            }
        });
    }
    // The library shuts down first, while the log, the hook and the base path it may still use are
    // in place. The hook holds this fixture's address, so it has to be gone before the fixture is
    // destroyed.
    void TearDown() override
    {
        BlocManager::s_fn_vShutdown();
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
        fn_SetBasePath("");
        // Feeds the config reader a document without any of the settings, so that the last config
        // read in the process is not this test's; 4 is the length of the text.
        fn_vReadStageBuilderConfigText("<c/>", 4);
    }
    std::string Base() const { return m_oFolder.m_fn_oPath("content"); }
    void WriteConfig(i32x _iCity, i32x _iNoPreload)
    {
        // city='0' keeps the kit's village and building banks from loading; no_preload='1' makes
        // set-up leave the loading to the first constructor.
        std::string oText = "<StageBuilder><generate city='" + std::to_string(_iCity) + "'/><debug no_preload='" +
                            std::to_string(_iNoPreload) + "'/></StageBuilder>";
        ASSERT_TRUE(fn_bWrite(Base() + "/Blocs/config/StageBuilder.xml", oText));
    }
    // A copy of the kit's banks under another kit name.
    void CopyKit(const char *_szKit)
    {
        // The kit name appears twice in each path, as folder and as file suffix: "Other" gives
        // Villages/Other/bloc_village_Other.nif and Cities/Other/bloc_buildings1_Other.nif to
        // bloc_buildings3_Other.nif. These four files make up a kit, and must exist before a stage
        // names it.
        const std::string oKit = _szKit, oFrom = Base() + "/Blocs/";
        fn_bWrite(oFrom + "Villages/" + oKit + "/bloc_village_" + oKit + ".nif",
                  fn_oRead(oFrom + "Villages/Center/bloc_village_Center.nif"));
        for (i32x i = 1; i <= 3; i++)
            fn_bWrite(oFrom + "Cities/" + oKit + "/bloc_buildings" + std::to_string(i) + "_" + oKit + ".nif",
                      fn_oRead(oFrom + "Cities/Center/bloc_buildings" + std::to_string(i) + "_Center.nif"));
    }
    // Stands in for building a stage: only the kit name is set. The constructor is where the kit
    // gets loaded if it is not the current one, the banks are pre-processed and the indexes are
    // filled.
    std::unique_ptr<BlocManager> Construct(const char *_szKit = "Center")
    {
        StageDataPtr spStage = new StageData();
        spStage->m_szKit = _szKit;
        return std::make_unique<BlocManager>(spStage);
    }
    // Swapping hands over the lines gathered so far and leaves the list empty, so a second call
    // returns only what was logged in between.
    std::vector<std::string> TakeLog()
    {
        std::lock_guard<std::mutex> kLock(m_kLogMutex);
        std::vector<std::string> vecLines;
        vecLines.swap(m_vecLog);
        return vecLines;
    }

    // Each test gets a fixture object of its own, hence a content folder of its own. Declared
    // first, the folder is destroyed after the log members.
    Test_CTempFolder m_oFolder;
    std::mutex m_kLogMutex;
    std::vector<std::string> m_vecLog;
};

TEST_F(BankTest, TheBanksLoadInTheChainsOrderAndIndexWithoutAReport)
{
    // The report count runs on for the whole process, so tests compare it with a value taken
    // beforehand and never with a fixed number.
    const ui32x uiReports = fn_uiAssertGetReportCount();
    BlocManager::s_fn_vInit();
    ASSERT_TRUE(BlocManager::m_poHDCache);
    EXPECT_TRUE(BlocManager::m_poHDCache->IsInitialized());
    EXPECT_TRUE(BlocManager::s_fn_GetTexturePalette());
    // Set-up makes the shared texture palette only. The kit's palette comes with the kit, which is
    // unknown until a stage names one.
    EXPECT_FALSE(BlocManager::s_fn_GetKitTexturePalette());
    std::unique_ptr<BlocManager> poBlocs = Construct();
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports);
    EXPECT_TRUE(BlocManager::s_fn_GetKitTexturePalette());
    EXPECT_STREQ(BlocManager::s_fn_szGetKitName(), "Center");

    // The comparison is exact, so it also proves that banks load one after another, that each "ok"
    // precedes the next start, and that construction returns only when the last one is in. The
    // names are log labels, not always paths: the audience bank is logged under Blocs/Roads but
    // lies in Blocs/Borders.
    const std::vector<std::string> vecExpected = {
        "starting background loading bloc_roads",
        "loading Blocs/Roads/bloc_roads.nif...",
        "loading Blocs/Roads/bloc_roads.nif ok",
        "loading Blocs/Roads/bloc_borders.nif...",
        "loading Blocs/Roads/bloc_borders.nif ok",
        "loading Blocs/Roads/audience.nif...",
        "loading Blocs/Roads/audience.nif ok",
        "loading Blocs/Sprints/bloc_sprints.nif...",
        "loading Blocs/Sprints/bloc_sprints.nif ok",
        "loading Blocs/Roads/bloc_streets.nif...",
        "loading Blocs/Roads/bloc_streets.nif ok",
        "loading Blocs/Roads/bloc_streets_villages.nif...",
        "loading Blocs/Roads/bloc_streets_villages.nif ok",
        "loading Blocs/Villages...",
        "loading Blocs/Villages/ ok",
        "loading Blocs/Cities/bloc_buildings 1/3...",
        "loading Blocs/Cities/bloc_buildings 1/3 ok",
        "loading Blocs/Cities/bloc_buildings 2/3...",
        "loading Blocs/Cities/bloc_buildings 2/3 ok",
        "loading Blocs/Cities/bloc_buildings 3/3...",
        "loading Blocs/Cities/bloc_buildings 3/3 ok"};
    EXPECT_EQ(TakeLog(), vecExpected);

    // Step 4's list: Pave, the seven road types and the 28 intersections; nothing by default.
    std::set<std::string> setRoads = {"Pave"};
    // Each pair of types is listed once, lower index first, a type with itself included: 7 * 8 / 2
    // = 28 intersections, which with 7 types and Pave makes the 36 below. A name with its types
    // the other way round would be an unexpected key.
    for (i32x t = 0; t < CStageConstant_ERoadType_Count; t++)
    {
        setRoads.insert(CStageConstant::m_a7_szRoadTypeName[t]);
        for (i32x u = t; u < CStageConstant_ERoadType_Count; u++)
            setRoads.insert(std::string("intersection_") + CStageConstant::m_a7_szRoadTypeName[t] + "_" +
                            CStageConstant::m_a7_szRoadTypeName[u]);
    }
    EXPECT_EQ(setRoads.size(), 36u);
    EXPECT_EQ(fn_setKeys(poBlocs->m_mapRoads), setRoads);
    // The same six corners are keys in the street banks and the city files; the village bank has
    // each of them twice, with a suffix.
    const std::set<std::string> setCorners = {"corner135N", "corner135S", "corner45N", "corner45S", "corner90N", "corner90S"};
    std::set<std::string> setStreets = setCorners;
    setStreets.insert("street");
    EXPECT_EQ(fn_setKeys(poBlocs->m_mapStreets), setStreets);
    EXPECT_EQ(fn_setKeys(poBlocs->m_mapVillageStreets), setStreets);
    // A bloc's closing number is not part of its key: village_1 to village_6 all sit under
    // "village_". With the six corners in two variants the index has 13 keys.
    std::set<std::string> setVillages = {"village_"};
    for (const std::string &roCorner : setCorners)
        for (const char *szSuffix : {"_primaire", "_secondaire"})
            setVillages.insert(roCorner + szSuffix);
    EXPECT_EQ(fn_setKeys(poBlocs->m_mapVillages), setVillages);
    EXPECT_EQ(fn_setKeys(poBlocs->m_mapSprints),
              (std::set<std::string>{"Arrivee_", "Ban_", "DKM_", "Depart_", "departCLM_"}));
    // Each of the three files must offer every size by itself: six corners and "building1_" to
    // "building8_", 14 keys.
    for (const BlocManager_SCityFile &roFile : poBlocs->m_aoCityFiles)
    {
        std::set<std::string> setCity = setCorners;
        for (i32x n = 1; n <= 8; n++)
            setCity.insert("building" + std::to_string(n) + "_");
        EXPECT_EQ(fn_setKeys(roFile.m_mapIndex), setCity);
    }
    ASSERT_TRUE(poBlocs->fnGetBordersRoot());
    ASSERT_TRUE(poBlocs->fnGetAudienceRoot());

    // The isolated buildings: every model loads, and set-up read which ones follow the ground.
    for (const char *szModel : BG_g_aszIsolatedModels)
    {
        EXPECT_TRUE(poBlocs->fnGetIsolatedBuilding(szModel)) << szModel;
        // strcmp gives 0 for one name only, so all models except BG_g_szNotVerticalModel are
        // expected to be vertical.
        EXPECT_EQ(BlocManager::s_fn_bIsVertical(szModel), std::strcmp(szModel, BG_g_szNotVerticalModel) != 0) << szModel;
    }
    std::vector<std::string> vecPodiums;
    fn_vListPodiums(vecPodiums);
    EXPECT_EQ(vecPodiums, (std::vector<std::string>{"Podium_Commun_Large.nif", "Podium_Commun_Small.nif"}));
    EXPECT_EQ(fn_vGetPodiumName(1), CStageConstant::m_szDefaultPodium);
}

// Checks that no lookup a stage can make by sprint kind, road type or pair of road types comes
// back empty on the generated banks.
TEST_F(BankTest, EverySprintKindRoadTypeAndIntersectionFindsABloc)
{
    BlocManager::s_fn_vInit();
    std::unique_ptr<BlocManager> poBlocs = Construct();
    EXPECT_EQ(poBlocs->m_mapSprintKinds.size(), 23u);
    // The loop runs over a copy, so whatever choosing a bloc does inside the manager cannot
    // disturb the iteration.
    const std::vector<std::pair<std::string, std::string>> vecKinds(poBlocs->m_mapSprintKinds.begin(),
                                                                  poBlocs->m_mapSprintKinds.end());
    for (const auto &roKind : vecKinds)
    {
        NiAVObject *pkBloc = poBlocs->fnChooseSprintBloc(roKind.first.c_str());
        ASSERT_TRUE(pkBloc) << roKind.first;
        // A kind maps to the start of a bloc's name, not to the whole of it: "start_clm" maps to
        // "departCLM_", so the first 10 characters are compared and any number may follow.
        EXPECT_EQ(std::strncmp(pkBloc->GetName(), roKind.second.c_str(), roKind.second.size()), 0) << roKind.first;
    }
    EXPECT_EQ(poBlocs->m_mapSprintKinds.at("start_clm"), "departCLM_");
    EXPECT_EQ(poBlocs->m_mapSprintKinds.at("mountain_last_km"), "DKM_");
    EXPECT_EQ(poBlocs->m_mapSprintKinds.at("ladder_bonus"), "Ban_");
    EXPECT_EQ(poBlocs->m_mapSprintKinds.at("finish_ttt"), "Arrivee_");
    for (i32x t = 0; t < CStageConstant_ERoadType_Count; t++)
    {
        NiAVObject *pkType = poBlocs->fnGetRoadTypeBloc(t, false);
        ASSERT_TRUE(pkType) << t;
        EXPECT_STREQ(pkType->GetName(), CStageConstant::m_a7_szRoadTypeName[t]);
        EXPECT_TRUE(pkType->FindByName("loop")) << t;
        EXPECT_TRUE(pkType->FindByName("loop_High")) << t;
        for (i32x u = t; u < CStageConstant_ERoadType_Count; u++)
        {
            NiAVObject *pkCross = poBlocs->fnGetIntersectionBloc(t, u);
            ASSERT_TRUE(pkCross);
            EXPECT_EQ(std::string(pkCross->GetName()), std::string("intersection_") + CStageConstant::m_a7_szRoadTypeName[t] +
                                                            "_" + CStageConstant::m_a7_szRoadTypeName[u]);
        }
    }
    // The second argument asks for the paved variant. It is a bloc of its own with a begin, a loop
    // and an end, where the plain types have loop and loop_High.
    NiAVObject *pkPaved = poBlocs->fnGetRoadTypeBloc(CStageConstant_ERoadType_Speciale, true);
    ASSERT_TRUE(pkPaved);
    for (const char *szPiece : {"begin", "loop", "end"})
        EXPECT_TRUE(pkPaved->FindByName(szPiece)) << szPiece;
    EXPECT_TRUE(poBlocs->fnGetDefaultStreetBloc(CStageConstant_ELocality_Large));
    EXPECT_TRUE(poBlocs->fnGetDefaultStreetBloc(CStageConstant_ELocality_Village));
}

// Pre-processing alters the loaded banks in place, so it must happen once per bank however many
// stages are built. The test counts loads and processed banks around two constructions and then
// compares everything they indexed.
TEST_F(BankTest, AFirstConstructionPreProcessesAndMarksALaterOneOnlyIndexes)
{
    BlocManager::s_fn_vInit();
    // Taken after set-up, so the load that set-up started is already counted and only the kit's
    // remains to be added.
    const ui32x uiLoads = BlocManager::s_fn_uiGetLoadsStarted();
    const ui32x uiDone = BlocManager::s_fn_uiGetBanksPreProcessed();
    std::unique_ptr<BlocManager> poFirst = Construct();
    EXPECT_EQ(BlocManager::s_fn_uiGetLoadsStarted(), uiLoads + 1) << "the kit";
    // Four of the eight are the kit's own (one village bank and three building banks); the other
    // four belong to the chain that set-up loads. The kit counts as a single load all the same.
    EXPECT_EQ(BlocManager::s_fn_uiGetBanksPreProcessed(), uiDone + 8);

    // Buildings 4 deep accept 50 percent; a village without buildings has no limit.
    NiAVObject *pkFirstVillage = nullptr;
    bool bSawUnlimited = false;
    for (const auto &roEntry : poFirst->m_mapVillages)
    {
        if (roEntry.first != "village_")
            continue;
        // No "slope_max" on a village means that it accepts any slope, so a null here is a valid
        // result and not a failure.
        auto *pkSlope = NiDynamicCast<NiIntegerExtraData>(roEntry.second->GetExtraData("slope_max"));
        if (std::strcmp(roEntry.second->GetName(), "village_1") == 0)
        {
            pkFirstVillage = roEntry.second;
            ASSERT_TRUE(pkSlope);
            EXPECT_EQ(pkSlope->m_iValue, 50);
        }
        bSawUnlimited = bSawUnlimited || !pkSlope;
    }
    // Without this a bank lacking village_1 would pass, since the check of its 50 percent inside
    // the loop would never run.
    EXPECT_TRUE(pkFirstVillage);
    EXPECT_TRUE(bSawUnlimited);
    // The bloc carries percent, the manager a ratio: 50 becomes 0.5. Villages without a limit do
    // not raise this maximum.
    EXPECT_FLOAT_EQ(poFirst->m_fMaxVillageSlope, 0.5f);
    EXPECT_LT(poFirst->m_fMinVillageLength, 120.0f);
    EXPECT_EQ(poFirst->m_fVillageWidth, 40.0f);
    // Priorities 0..4 over six villages: 16 + 8 + 4 + 2 + 1 + 16.
    EXPECT_EQ(poFirst->m_vecVillages.size(), 47u);

    // One shared "building size" per size, and the weights counted per size.
    for (const BlocManager_SCityFile &roFile : poFirst->m_aoCityFiles)
    {
        ASSERT_EQ(roFile.m_veciSizeCounts.size(), 8u);
        size_t uiTotal = 0;
        // Sizes run from 1 to 8 while the counts are indexed from 0, so size n is found at n - 1.
        for (i32x n = 1; n <= 8; n++)
        {
            NiExtraData *pkShared = nullptr;
            i32x iWeights = 0;
            auto oRange = roFile.m_mapIndex.equal_range("building" + std::to_string(n) + "_");
            for (auto oIt = oRange.first; oIt != oRange.second; ++oIt)
            {
                NiExtraData *pkSize = oIt->second->GetExtraData("building size");
                auto *pkInteger = NiDynamicCast<NiIntegerExtraData>(pkSize);
                ASSERT_TRUE(pkInteger);
                EXPECT_EQ(pkInteger->m_iValue, n);
                // Compares addresses: all blocs of one size must hold the very same extra data
                // object, not equal copies. The first bloc only sets the reference.
                EXPECT_TRUE(!pkShared || pkShared == pkSize);
                pkShared = pkSize;
                iWeights += BlocManager::s_fn_iPriorityWeight(oIt->second);
            }
            // A size's count is the sum of its blocs' weights, not the number of blocs. A building
            // stands in m_vecBuildings as many times as its weight, so the eight sums together
            // give that vector's length, checked after the loop.
            EXPECT_EQ(roFile.m_veciSizeCounts[size_t(n - 1)], iWeights);
            uiTotal += size_t(iWeights);
        }
        EXPECT_EQ(roFile.m_vecBuildings.size(), uiTotal);
    }

    // The border bank has no marker; a later construction must still leave it as it is.
    auto fnBorderBytes = [](const BlocManager &_roBlocs) {
        // Saves the bank to memory to compare its full contents, since a change inside the bank
        // would not show in its root pointer. Save allocates the buffer and the caller has to
        // delete[] it.
        NiStream kStream;
        kStream.InsertObject(_roBlocs.fnGetBordersRoot());
        char *pcBuffer = nullptr;
        ui32x uiSize = 0;
        EXPECT_TRUE(kStream.Save(pcBuffer, uiSize));
        std::string oBytes(pcBuffer ? pcBuffer : "", uiSize);
        delete[] pcBuffer;
        return oBytes;
    };
    ASSERT_TRUE(poFirst->fnGetBordersRoot());
    const std::string oBorders = fnBorderBytes(*poFirst);

    NiAVObject *pkStart = BlocManager::s_fn_pkLowerBound(poFirst->m_mapSprints, "departCLM_");
    ASSERT_TRUE(pkStart);
    // A copy of the position, not a reference, so that it still holds the value from the first
    // construction when the second one has run.
    const NiPoint3 kMoved = pkStart->GetTranslate();
    // Pre-processing moves this bloc to y = 3.159. Were the second construction to process the
    // bank again, the move would be applied on top of that and the comparison below would fail.
    EXPECT_FLOAT_EQ(kMoved.y, 1.37f + 1.789f);

    std::unique_ptr<BlocManager> poSecond = Construct();
    EXPECT_EQ(BlocManager::s_fn_uiGetLoadsStarted(), uiLoads + 1) << "no load";
    EXPECT_EQ(BlocManager::s_fn_uiGetBanksPreProcessed(), uiDone + 8) << "no pre-processing";
    EXPECT_EQ(pkStart->GetTranslate(), kMoved) << "moved once";
    EXPECT_EQ(poSecond->fnGetBordersRoot(), poFirst->fnGetBordersRoot());
    EXPECT_TRUE(fnBorderBytes(*poSecond) == oBorders) << "the border bank changed";
    // The entries hold pointers, so equality from here on shows that the second manager indexed
    // the same loaded objects in the same order, with nothing cloned or reloaded.
    EXPECT_EQ(fn_vecEntries(poSecond->m_mapRoads), fn_vecEntries(poFirst->m_mapRoads));
    EXPECT_EQ(fn_vecEntries(poSecond->m_mapStreets), fn_vecEntries(poFirst->m_mapStreets));
    EXPECT_EQ(fn_vecEntries(poSecond->m_mapVillageStreets), fn_vecEntries(poFirst->m_mapVillageStreets));
    EXPECT_EQ(fn_vecEntries(poSecond->m_mapVillages), fn_vecEntries(poFirst->m_mapVillages));
    EXPECT_EQ(fn_vecEntries(poSecond->m_mapSprints), fn_vecEntries(poFirst->m_mapSprints));
    for (i32x i = 0; i < 3; i++)
    {
        EXPECT_EQ(fn_vecEntries(poSecond->m_aoCityFiles[i].m_mapIndex), fn_vecEntries(poFirst->m_aoCityFiles[i].m_mapIndex));
        EXPECT_EQ(poSecond->m_aoCityFiles[i].m_vecBuildings, poFirst->m_aoCityFiles[i].m_vecBuildings);
        EXPECT_EQ(poSecond->m_aoCityFiles[i].m_veciSizeCounts, poFirst->m_aoCityFiles[i].m_veciSizeCounts);
    }
    EXPECT_EQ(poSecond->m_vecVillages, poFirst->m_vecVillages);
    EXPECT_EQ(poSecond->m_fMaxVillageSlope, poFirst->m_fMaxVillageSlope);
    EXPECT_EQ(poSecond->m_fMinVillageLength, poFirst->m_fMinVillageLength);
}

// Choices must depend on the stage alone. If any state carried over from one manager to the next,
// the second recording would differ.
TEST_F(BankTest, TheSameStageBuiltTwiceMakesTheSameChoices)
{
    BlocManager::s_fn_vInit();
    auto Record = [this]() {
        std::unique_ptr<BlocManager> poBlocs = Construct();
        std::vector<NiAVObject *> vecChoices;
        NiAVObject *pkPrevious = nullptr;
        for (i32x i = 0; i < 40; i++)
        {
            // Odd turns ask for a plain corner with 3 to 5 as second argument, even turns for a
            // "_primaire" corner with 2, so both the city files' keys and the village bank's keys
            // are used.
            vecChoices.push_back(poBlocs->fnChooseCornerBuilding(i % 2 ? "corner90N" : "corner45S_primaire", i % 2 ? 3 + i % 3 : 2));
            // Each building is chosen with the previous one as input, so a single different choice
            // affects those after it. The sizes go round 1 to 8 and the last argument runs from 0
            // to 0.6.
            pkPrevious = poBlocs->fnChooseBuilding(pkPrevious, i % 6, 1 + i % 8, 0, 0.1f * f32x(i % 7));
            vecChoices.push_back(pkPrevious);
            vecChoices.push_back(poBlocs->fnChooseSprintBloc(i % 3 ? "sprint_bonif" : "finish_itt"));
        }
        return vecChoices;
    };
    const std::vector<NiAVObject *> vecFirst = Record();
    // Two recordings full of nulls would be equal as well, so all 120 choices must be real blocs
    // before they are compared.
    for (NiAVObject *pkChoice : vecFirst)
        ASSERT_TRUE(pkChoice);
    EXPECT_EQ(Record(), vecFirst);
}

TEST_F(BankTest, AnotherKitReplacesTheKitBanksAndTheSameKitKeepsThem)
{
    CopyKit("Other");
    BlocManager::s_fn_vInit();
    std::unique_ptr<BlocManager> poCenter = Construct("Center");
    const ui32x uiLoads = BlocManager::s_fn_uiGetLoadsStarted();
    const ui32x uiDone = BlocManager::s_fn_uiGetBanksPreProcessed();
    // This reference keeps the old village alive after its kit is replaced. Otherwise its memory
    // could be reused for a village of the new kit, and the inequality below would compare against
    // a recycled address.
    NiAVObjectPtr spCenterVillage = poCenter->m_vecVillages.front();

    std::unique_ptr<BlocManager> poOther = Construct("Other");
    EXPECT_STREQ(BlocManager::s_fn_szGetKitName(), "Other");
    EXPECT_EQ(BlocManager::s_fn_uiGetLoadsStarted(), uiLoads + 1);
    // Only the kit's banks are new; the chain's banks stay loaded and processed, so the count
    // rises by 4 and not by 8.
    EXPECT_EQ(BlocManager::s_fn_uiGetBanksPreProcessed(), uiDone + 4) << "the new kit's four banks";
    ASSERT_FALSE(poOther->m_vecVillages.empty());
    EXPECT_NE(poOther->m_vecVillages.front(), spCenterVillage);
    for (i32x i = 0; i < BlocManager_C_iNumKitStreams; i++)
        EXPECT_TRUE(BlocManager::s_fn_poGetKitStream(i));

    // The kit is compared by name with the one already loaded, so nothing is loaded or processed
    // and the villages are the same objects.
    std::unique_ptr<BlocManager> poAgain = Construct("Other");
    EXPECT_EQ(BlocManager::s_fn_uiGetLoadsStarted(), uiLoads + 1);
    EXPECT_EQ(BlocManager::s_fn_uiGetBanksPreProcessed(), uiDone + 4);
    EXPECT_EQ(poAgain->m_vecVillages, poOther->m_vecVillages);

    // A kit name from a stage file that is no plain name is refused; the kit stays.
    for (const char *szKit : {"../Center", "..", "a\\b", "Other/"})
    {
        // The kit name becomes part of a path, so separators and ".." are not accepted.
        // Construction still succeeds and indexes the kit that was there.
        std::unique_ptr<BlocManager> poRefused = Construct(szKit);
        EXPECT_STREQ(BlocManager::s_fn_szGetKitName(), "Other") << szKit;
        EXPECT_EQ(poRefused->m_vecVillages, poOther->m_vecVillages) << szKit;
    }
    // Checked after all four names: not one of them even started a load.
    EXPECT_EQ(BlocManager::s_fn_uiGetLoadsStarted(), uiLoads + 1);
}

TEST_F(BankTest, WithCityGenerationOffNoKitIsLoaded)
{
    WriteConfig(0, 0);
    BlocManager::s_fn_vInit();
    const ui32x uiLoads = BlocManager::s_fn_uiGetLoadsStarted();
    std::unique_ptr<BlocManager> poBlocs = Construct();
    EXPECT_EQ(BlocManager::s_fn_uiGetLoadsStarted(), uiLoads);
    EXPECT_TRUE(poBlocs->m_mapVillages.empty());
    EXPECT_TRUE(poBlocs->m_vecVillages.empty());
    for (const BlocManager_SCityFile &roFile : poBlocs->m_aoCityFiles)
    {
        EXPECT_TRUE(roFile.m_mapIndex.empty());
        EXPECT_TRUE(roFile.m_veciSizeCounts.empty());
    }
    // This is FLT_MAX, the starting value of the minimum. With no village to lower it, no length
    // reaches it, just as the greatest slope stays at 0.
    EXPECT_EQ(poBlocs->m_fMinVillageLength, 3.4028235e38f);
    EXPECT_EQ(poBlocs->m_fMaxVillageSlope, 0.0f);
    EXPECT_FALSE(BlocManager::s_fn_poGetKitStream(0));
    EXPECT_FALSE(poBlocs->m_mapRoads.empty());
    // The search is case-sensitive, so the chain's own "bloc_streets_villages" lines do not match;
    // only the kit's "Blocs/Villages" lines would.
    for (const std::string &roLine : TakeLog())
        EXPECT_EQ(roLine.find("Villages"), std::string::npos) << roLine;
}

TEST_F(BankTest, WithNoPreloadTheFirstConstructorStartsTheChain)
{
    WriteConfig(1, 1);
    BlocManager::s_fn_vInit();
    const ui32x uiLoads = BlocManager::s_fn_uiGetLoadsStarted();
    // The stream exists after set-up but is idle and empty, and nothing has been logged: only the
    // start of the load is put off.
    BlocManagerStream *poRoads = BlocManager::s_fn_poGetBankStream(BlocManager_EBank_Roads);
    ASSERT_TRUE(poRoads);
    EXPECT_EQ(poRoads->GetBackgroundLoadState(), NiStream::IDLE);
    EXPECT_EQ(poRoads->GetRootObjectCount(), 0u);
    EXPECT_TRUE(TakeLog().empty());

    std::unique_ptr<BlocManager> poBlocs = Construct();
    // The chain counts as one load, started by its first bank; the banks that follow in it add
    // nothing to the count.
    EXPECT_EQ(BlocManager::s_fn_uiGetLoadsStarted(), uiLoads + 2) << "the roads and the kit";
    std::vector<std::string> vecLog = TakeLog();
    ASSERT_FALSE(vecLog.empty());
    EXPECT_EQ(vecLog.front(), "starting background loading bloc_roads");
    EXPECT_TRUE(poBlocs->fnGetRoadTypeBloc(0, false));
    EXPECT_TRUE(poBlocs->fnChooseSprintBloc("start")) << "the chain's last bank is there";
}

TEST_F(BankTest, AFailedBankLogsFailedAndOnlyBorderBanksReport)
{
    // All three banks are spoiled before set-up, which starts reading them: two are missing and
    // the third can be read but holds the wrong kind of object.
    ASSERT_TRUE(Plat_fn_bRemoveFile((Base() + "/Blocs/Borders/audience.nif").c_str()));
    ASSERT_TRUE(Plat_fn_bRemoveFile((Base() + "/Blocs/Sprints/bloc_sprints.nif").c_str()));
    // A street bank whose first object is no node counts as not loaded.
    {
        NiStream kStream;
        kStream.InsertObject(new NiIntegerExtraData(3));
        ASSERT_TRUE(kStream.Save((Base() + "/Blocs/Roads/bloc_streets.nif").c_str()));
    }
    BlocManager::s_fn_vInit();
    // Of the three failures only the audience bank may raise a report; the sprint and street banks
    // are just logged as failed.
    const ui32x uiReports = fn_uiAssertGetReportCount();
    std::unique_ptr<BlocManager> poBlocs = Construct();
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1) << "the audience bank";
    std::vector<std::string> vecLog = TakeLog();
    auto Has = [&vecLog](const char *_szLine) { return std::find(vecLog.begin(), vecLog.end(), _szLine) != vecLog.end(); };
    EXPECT_TRUE(Has("loading Blocs/Roads/audience.nif failed"));
    EXPECT_TRUE(Has("loading Blocs/Sprints/bloc_sprints.nif failed"));
    EXPECT_TRUE(Has("loading Blocs/Roads/bloc_streets.nif failed"));
    EXPECT_TRUE(Has("loading Blocs/Roads/bloc_streets_villages.nif ok")) << "the chain goes on past a failure";
    EXPECT_FALSE(poBlocs->fnGetAudienceRoot());
    EXPECT_TRUE(poBlocs->m_mapSprints.empty());
    EXPECT_TRUE(poBlocs->m_mapStreets.empty());
    // With the sprint bank gone the choice gives null rather than a bloc from elsewhere, so
    // callers have to expect it.
    EXPECT_FALSE(poBlocs->fnChooseSprintBloc("start"));
    EXPECT_TRUE(poBlocs->fnGetBordersRoot());
    // Every "ok" line names a bank that loaded.
    for (const std::string &roLine : vecLog)
    {
        if (roLine.size() > 3 && roLine.compare(roLine.size() - 3, 3, " ok") == 0)
        {
            // "bloc_streets.nif" is searched with its extension because "bloc_streets_villages.nif
            // ok" is a correct line here.
            EXPECT_TRUE(roLine.find("audience") == std::string::npos && roLine.find("sprints") == std::string::npos &&
                        roLine.find("bloc_streets.nif") == std::string::npos)
                << roLine;
        }
    }
}

// Run once under ThreadSanitizer as well: the chain's workers load while the main thread makes
// textures and scenes of its own.
TEST_F(BankTest, SetUpKitLoadAndConstructionRunWhileTheMainThreadWorks)
{
    BlocManager::s_fn_vInit();
    // Starts the kit before any stage asks for it, so the chain and the kit can both be loading
    // while the loop below runs.
    BlocManager::s_fn_iLoadKit("Center");
    NiDefaultTexturePalettePtr spMain = new NiDefaultTexturePalette(true);
    std::vector<NiNodePtr> vecScenes;
    // Seven names are set over and over, looked up in upper case and removed on every third turn,
    // so the palette keeps changing. Turns 0, 50, 100 and 150 also build a whole scene, and the
    // vector keeps these alive.
    for (i32x i = 0; i < 200; i++)
    {
        std::string oName = "main" + std::to_string(i % 7) + ".tga";
        NiSourceTexturePtr spTexture = NiSourceTexture::Create(oName.c_str());
        spMain->SetTexture(oName.c_str(), spTexture);
        spMain->GetTexture(("MAIN" + std::to_string(i % 5) + ".TGA").c_str(), nullptr);
        if (i % 3 == 0)
            spMain->RemoveTexture(oName.c_str(), spTexture);
        if (i % 50 == 0)
            vecScenes.push_back(BG_fn_spAudienceBank(ui32x(i)));
    }
    // Construction has to wait for whatever is still loading; the checks after it cover banks from
    // the chain and the last of the kit's files.
    std::unique_ptr<BlocManager> poBlocs = Construct();
    EXPECT_FALSE(poBlocs->m_mapRoads.empty());
    EXPECT_FALSE(poBlocs->m_vecVillages.empty());
    EXPECT_FALSE(poBlocs->m_aoCityFiles[2].m_vecBuildings.empty());
    EXPECT_TRUE(poBlocs->fnChooseSprintBloc("finish_race"));
}

TEST_F(BankTest, ACacheThatCannotStartIsReportedOnceAndKept)
{
    // A plain file with the folder's name keeps the cache folder from being made, which is a way
    // to force the failure on any platform.
    ASSERT_TRUE(fn_bWrite(Base() + "/Cache", "a file where the cache folder goes"));
    const ui32x uiReports = fn_uiAssertGetReportCount();
    BlocManager::s_fn_vInit();
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
    // The cache object stays in place even though it did not start, so code that uses it must ask
    // IsInitialized and not just test the pointer.
    ASSERT_TRUE(BlocManager::m_poHDCache);
    EXPECT_FALSE(BlocManager::m_poHDCache->IsInitialized());
    // A second set-up keeps the cache it has.
    GFHardDriveCache *poCache = BlocManager::m_poHDCache;
    // Set-up may run again without a shutdown between: it neither replaces the cache nor tries and
    // reports a second time.
    BlocManager::s_fn_vInit();
    EXPECT_EQ(BlocManager::m_poHDCache, poCache);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
    // The banks do not depend on the cache; a stage can still be built without it.
    std::unique_ptr<BlocManager> poBlocs = Construct();
    EXPECT_TRUE(poBlocs->fnGetRoadTypeBloc(0, false));
}
} // namespace
