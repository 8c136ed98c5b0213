// The bloc library's prefix indexing, weights, random choices, locality tables and podium list,
// on small indexes built in code. The banks themselves are tested with the generator's output.
#include "stagebuilder/BlocManager.h"
#include "basic/Assert.h"
#include "basic/Random.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiInit.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/tests/BlocFixture.h"
#include <gtest/gtest.h>
#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Returns a raw pointer to a fresh node, so the caller must put it in a smart pointer or attach it
// to a parent. The quad gives the bloc some geometry below its name.
NiNode *fn_pkBloc(const char *_szName)
{
    NiNode *pkBloc = BlocFixture::fn_pkNode(_szName);
    pkBloc->AttachChild(BlocFixture::fn_pkQuad());
    return pkBloc;
}

void fn_vSetPriority(NiAVObject *_pkBloc, i32x _iPriority)
{
    // The type of the extra data matters as much as its key: the weight test below gives a float
    // under "priority" the weight of a bloc that has none.
    _pkBloc->AddExtraDataByKey("priority", new NiIntegerExtraData(_iPriority));
}

void fn_vSetSlope(NiAVObject *_pkBloc, i32x _iSlope)
{
    _pkBloc->AddExtraDataByKey("slope_max", new NiIntegerExtraData(_iSlope));
}

// Flattens an index into "key=name" strings in the index's own order, so one comparison checks the
// keys, the blocs and their order together. A null name becomes an empty string, because building
// a std::string from null is undefined.
std::vector<std::string> fn_vecKeys(const tdBlocIndex &_roIndex)
{
    std::vector<std::string> vecKeys;
    for (const auto &roEntry : _roIndex)
        vecKeys.push_back(roEntry.first + "=" + (roEntry.second->GetName() ? roEntry.second->GetName() : ""));
    return vecKeys;
}

// A manager over no banks (nothing set up: every bank counts as not loaded), whose indexes the
// tests fill themselves.
class BlocLibraryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        // The configuration comes from text in memory, an element with no content, so the tests do
        // not depend on a settings file on disk. The 4 is the length of that text.
        fn_vReadStageBuilderConfigText("<c/>", 4);
        m_poManager = std::make_unique<BlocManager>(nullptr);
    }
    // A city file holding the given buildings of each size (weights from their priorities).
    void FillCityFile(i32x _iFile, const std::vector<std::vector<NiAVObjectPtr>> &_rvecBySize)
    {
        BlocManager_SCityFile &roFile = m_poManager->m_aoCityFiles[_iFile];
        for (const std::vector<NiAVObjectPtr> &rvecSize : _rvecBySize)
        {
            // Counts entries, not buildings. A building of priority 4 next to one without a
            // priority gives 1 + 16 = 17 for that size.
            i32x iCount = 0;
            for (const NiAVObjectPtr &rspBuilding : rvecSize)
            {
                i32x iWeight = BlocManager::s_fn_iPriorityWeight(rspBuilding);
                // Weighting is done by repetition: a building of weight 16 takes 16 slots, so an
                // even draw over the slots picks it 16 times as often as one of weight 1. The
                // sizes must be filled in ascending order, since a draw for size n covers the
                // slots from the start of the vector.
                roFile.m_vecBuildings.insert(roFile.m_vecBuildings.end(), size_t(iWeight), rspBuilding);
                iCount += iWeight;
            }
            // Each size gets its own count, not a running total, and a size without buildings
            // still gets a 0. Position i in the counts therefore stands for size i + 1 even when
            // there are gaps.
            roFile.m_veciSizeCounts.push_back(iCount);
        }
    }
    std::unique_ptr<BlocManager> m_poManager;
};

TEST(BlocIndex, PrefixesAreTriedInOrderIgnoringCaseAndTheRestGoesToDefault)
{
    // The names cover the matching rules: a prefix counts only at the start of a name, so the
    // intersection bloc does not fall under "Nationale", and "Pav" is shorter than "Pave" and so
    // lands in "default".
    NiNodePtr spRoot = BlocFixture::fn_pkNode("bank");
    for (const char *szName : {"intersection_Nationale_Locale_2", "Nationale", "PAVE_1", "pave", "Nationale_big",
                               "Locale", "other", "Pav"})
        spRoot->AttachChild(fn_pkBloc(szName));
    spRoot->AttachChild(BlocFixture::fn_pkQuad()); // unnamed: the empty name
    // Slot 0 held the first intersection bloc, which is why a bloc of the same name is attached
    // again on the next line. Only that second one may appear in the index.
    spRoot->SetAt(0, nullptr);                      // an empty slot is skipped
    spRoot->AttachChild(fn_pkBloc("intersection_Nationale_Locale_2"));

    tdBlocIndex mapIndex;
    BlocManager::fn_vIndexChildrenByPrefix(spRoot, {"Pave", "Nationale", "intersection_Nationale_Locale", "Locale"},
                                           mapIndex);
    // Keys take the spelling of the prefix list, not of the child: "PAVE_1" is filed under "Pave".
    // They sort by byte, so capitals come before "default" and "intersection". Entries with equal
    // keys keep the order of the children.
    EXPECT_EQ(fn_vecKeys(mapIndex),
              (std::vector<std::string>{"Locale=Locale", "Nationale=Nationale", "Nationale=Nationale_big",
                                        "Pave=PAVE_1", "Pave=pave", "default=other", "default=Pav", "default=",
                                        "intersection_Nationale_Locale=intersection_Nationale_Locale_2"}));

    // Not a node, or nothing: nothing indexed.
    tdBlocIndex mapNone;
    NiAVObjectPtr spShape = BlocFixture::fn_pkQuad();
    BlocManager::fn_vIndexChildrenByPrefix(spShape, {"Pave"}, mapNone);
    BlocManager::fn_vIndexChildrenByPrefix(nullptr, {"Pave"}, mapNone);
    EXPECT_TRUE(mapNone.empty());
}

TEST(BlocIndex, LowerBoundGivesTheFirstKeyNotBelowTheNameOrNull)
{
    tdBlocIndex mapIndex;
    NiAVObjectPtr spA = fn_pkBloc("a"), spB = fn_pkBloc("b"), spC = fn_pkBloc("c");
    mapIndex.emplace("Locale", spA);
    mapIndex.emplace("Locale", spB);
    mapIndex.emplace("Nationale", spC);
    EXPECT_EQ(BlocManager::s_fn_pkLowerBound(mapIndex, "Locale"), spA) << "equal keys keep their insertion order";
    // "M" matches no key but sorts between "Locale" and "Nationale", so the bloc of "Nationale"
    // comes back. A non-null answer is therefore no proof that the name exists; null only means
    // that no key sorts at or after it.
    EXPECT_EQ(BlocManager::s_fn_pkLowerBound(mapIndex, "M"), spC);
    EXPECT_EQ(BlocManager::s_fn_pkLowerBound(mapIndex, "Z"), nullptr);
}

TEST(BlocIndex, PriorityWeights)
{
    // The expected weights are 16 halved once per priority step, with the priority held to 0..4.
    // Priority 3 gives 16 / 8 = 2, priority 7 counts as 4 and gives 1, and -3 counts as 0 and
    // gives 16.
    const struct
    {
        i32x m_iPriority; // -100: absent; -200: a float extra data
        i32x m_iWeight;
    } a_oCases[] = {{-100, 16}, {0, 16}, {1, 8}, {2, 4}, {3, 2}, {4, 1}, {7, 1}, {-3, 16}, {-200, 16}};
    for (const auto &roCase : a_oCases)
    {
        // A new bloc for each case keeps the extra data of one case from reaching the next.
        NiNodePtr spBloc = fn_pkBloc("building1_");
        if (roCase.m_iPriority == -200)
            spBloc->AddExtraDataByKey("priority", new NiFloatExtraData(3.0f));
        else if (roCase.m_iPriority != -100)
            fn_vSetPriority(spBloc, roCase.m_iPriority);
        EXPECT_EQ(BlocManager::s_fn_iPriorityWeight(spBloc), roCase.m_iWeight) << roCase.m_iPriority;
    }
}

TEST_F(BlocLibraryTest, AManagerOverNoBanksAnswersNullEverywhere)
{
    EXPECT_EQ(m_poManager->fnGetBordersRoot(), nullptr);
    EXPECT_EQ(m_poManager->fnGetAudienceRoot(), nullptr);
    EXPECT_EQ(m_poManager->fnGetRoadTypeBloc(0, false), nullptr);
    EXPECT_EQ(m_poManager->fnGetRoadTypeBloc(3, true), nullptr);
    EXPECT_EQ(m_poManager->fnGetIntersectionBloc(0, 2), nullptr);
    EXPECT_EQ(m_poManager->fnGetDefaultStreetBloc(4), nullptr);
    EXPECT_TRUE(m_poManager->m_mapSprintKinds.empty());
    EXPECT_EQ(m_poManager->fnChooseSprintBloc("start"), nullptr);
    EXPECT_EQ(m_poManager->fnChooseBuilding(nullptr, 2, 1, 0, 0.0f), nullptr);
    // FLT_MAX is the neutral start for a minimum, as any real length is smaller. With no village
    // it stays there, so it must not be taken for a length.
    EXPECT_EQ(m_poManager->m_fMinVillageLength, FLT_MAX);
    EXPECT_TRUE(m_poManager->m_vecVillages.empty());
}

TEST_F(BlocLibraryTest, StreetsComeFromTheCityBankFromLocalitySizeThree)
{
    // Both maps use the same key, so the bloc returned shows which map was read: sizes 0 to 2 read
    // the village map, sizes 3 and up the city map.
    NiAVObjectPtr spCity = fn_pkBloc("street_c"), spVillage = fn_pkBloc("street_v");
    m_poManager->m_mapStreets.emplace("street", spCity);
    m_poManager->m_mapVillageStreets.emplace("street", spVillage);
    for (i32x iSize = 0; iSize < CStageConstant_ELocality_Count; iSize++)
        EXPECT_EQ(m_poManager->fnGetDefaultStreetBloc(iSize), iSize >= 3 ? spCity : spVillage) << iSize;
}

TEST_F(BlocLibraryTest, AnIntersectionAskedInReverseOrderIsReportedAndLookedUpAsGiven)
{
    NiAVObjectPtr spCross = fn_pkBloc("intersection_Nationale_Locale");
    m_poManager->m_mapRoads.emplace("intersection_Nationale_Locale", spCross);
    // This key sorts after "intersection_Nationale_Locale", so it gives a lookup that lands too
    // far along something wrong to return.
    m_poManager->m_mapRoads.emplace("intersection_Nationale_Nationale", fn_pkBloc("nn"));
    // The report count runs on through the whole process, so the tests compare against a snapshot
    // instead of against zero.
    ui32x uiReports = fn_uiAssertGetReportCount();
    EXPECT_EQ(m_poManager->fnGetIntersectionBloc(0, 2), spCross);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports);
    // "intersection_Locale_Nationale" names no entry: the next key answers.
    EXPECT_EQ(m_poManager->fnGetIntersectionBloc(2, 0), spCross);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
    // "intersection_SmallRiver_Nationale" sorts after every key.
    EXPECT_EQ(m_poManager->fnGetIntersectionBloc(4, 0), nullptr);
}

TEST_F(BlocLibraryTest, VillageCornersDrawAmongTheCornerKeyAndReportWhenThereIsNone)
{
    NiAVObjectPtr spA = fn_pkBloc("a"), spB = fn_pkBloc("b");
    m_poManager->m_mapVillages.emplace("corner90N_primaire", spA);
    m_poManager->m_mapVillages.emplace("corner90N_primaire", spB);
    // A second generator with the manager's seed, 1, predicts each draw: the raw value modulo the
    // two candidates, even for the first inserted and odd for the second. One extra draw inside
    // the method would shift the sequence and fail the test.
    CRandomUnique oExpected(1);
    for (i32x i = 0; i < 20; i++)
        EXPECT_EQ(m_poManager->fnChooseCornerBuilding("corner90N_primaire", 2), oExpected.m_fn_uiRandRaw() % 2 ? spB : spA);
    ui32x uiReports = fn_uiAssertGetReportCount();
    // This key sorts just before "corner90N_primaire", so a lower bound would have returned spA.
    // Null shows that corners need an exact key, unlike streets and intersections.
    EXPECT_EQ(m_poManager->fnChooseCornerBuilding("corner45N_primaire", 1), nullptr);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
}

TEST_F(BlocLibraryTest, CityFileProbabilitiesDecideWhereCornersAndBuildingsComeFrom)
{
    // Each file gets a corner and a building of its own, so the pointer returned tells which file
    // the choice came from.
    NiAVObjectPtr a_spCorner[3], a_spBuilding[3];
    for (i32x i = 0; i < 3; i++)
    {
        a_spCorner[i] = fn_pkBloc(("corner" + std::to_string(i)).c_str());
        a_spBuilding[i] = fn_pkBloc(("building" + std::to_string(i)).c_str());
        m_poManager->m_aoCityFiles[i].m_mapIndex.emplace("corner90N", a_spCorner[i]);
        FillCityFile(i, {{a_spBuilding[i]}});
    }
    i32x a_iCorners[3] = {}, a_iBuildings[3] = {};
    for (i32x i = 0; i < 300; i++)
    {
        NiAVObject *pkCorner = m_poManager->fnChooseCornerBuilding("corner90N", CStageConstant_ELocality_Small);
        NiAVObject *pkBuilding = m_poManager->fnChooseBuilding(nullptr, CStageConstant_ELocality_Small, 1, 0, 0.0f);
        for (i32x f = 0; f < 3; f++)
        {
            // The comparison adds 1 when the pointers match and 0 otherwise, which makes each
            // array a tally per file over 300 choices.
            a_iCorners[f] += pkCorner == a_spCorner[f];
            a_iBuildings[f] += pkBuilding == a_spBuilding[f];
        }
    }
    EXPECT_EQ(a_iCorners[0], 300) << "small cities take every corner from file 1";
    EXPECT_EQ(a_iBuildings[2], 0) << "and no building from file 3";
    // Files 1 and 2 share all 300 buildings, with the larger part from file 1. Only the order is
    // checked, so the exact probabilities can change without touching this line.
    EXPECT_GT(a_iBuildings[0], a_iBuildings[1]);
    EXPECT_EQ(a_iBuildings[0] + a_iBuildings[1], 300);
}

TEST_F(BlocLibraryTest, CityBuildingsDrawAmongTheFirstSizesAndAvoidThePreviousChoice)
{
    NiAVObjectPtr spSmall = fn_pkBloc("building1_a"), spOther = fn_pkBloc("building1_b");
    NiAVObjectPtr spLarge = fn_pkBloc("building2_a");
    fn_vSetPriority(spSmall, 4); // one entry against sixteen
    // All three files get the same content, so the result does not depend on which file the
    // locality size selects.
    for (i32x f = 0; f < 3; f++)
        FillCityFile(f, {{spSmall, spOther}, {spLarge}});
    // Size 1 holds 1 + 16 entries and size 2 holds 16, which makes 33 in all. A request for size 1
    // may only draw among the first 17.
    EXPECT_EQ(m_poManager->m_aoCityFiles[0].m_veciSizeCounts, (std::vector<i32x>{17, 16}));
    EXPECT_EQ(m_poManager->m_aoCityFiles[0].m_vecBuildings.size(), 33u);
    bool bSawOther = false;
    for (i32x i = 0; i < 200; i++)
    {
        NiAVObject *pkChoice = m_poManager->fnChooseBuilding(spSmall, CStageConstant_ELocality_Large, 1, 0, 0.0f);
        ASSERT_NE(pkChoice, spLarge) << "n = 1 draws only among size 1";
        EXPECT_EQ(pkChoice, spOther) << "64 draws are enough to leave the previous choice here";
        bSawOther = bSawOther || pkChoice == spOther;
    }
    EXPECT_TRUE(bSawOther);
    // A file holding only the previous choice gives it back after 64 draws.
    BlocManager oOnly(nullptr);
    for (BlocManager_SCityFile &roFile : oOnly.m_aoCityFiles)
    {
        // Every slot holds the previous choice, so no redraw can avoid it. The limit on draws is
        // what ends the search, and a caller must accept a repeat.
        roFile.m_vecBuildings.assign(16, spSmall);
        roFile.m_veciSizeCounts = {16};
    }
    EXPECT_EQ(oOnly.fnChooseBuilding(spSmall, CStageConstant_ELocality_Medium, 1, 0, 0.0f), spSmall);
}

TEST_F(BlocLibraryTest, CityChoicesOutsideTheDataModelGiveNullWithAReport)
{
    // Files without buildings (a bank that did not load).
    ui32x uiReports = fn_uiAssertGetReportCount();
    EXPECT_EQ(m_poManager->fnChooseBuilding(nullptr, CStageConstant_ELocality_Medium, 3, 0, 0.0f), nullptr);
    // A size past Large.
    EXPECT_EQ(m_poManager->fnChooseBuilding(nullptr, CStageConstant_ELocality_Count, 3, 0, 0.0f), nullptr);
    EXPECT_EQ(m_poManager->fnChooseCornerBuilding("corner90N", 9), nullptr);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 2);

    // Sizes of 0 or 12 are clamped to 1 and 8.
    NiAVObjectPtr spOne = fn_pkBloc("building1_a"), spEight = fn_pkBloc("building8_a");
    // Only sizes 1 and 8 have buildings, so the counts are 16, six zeros and 16. Size 0, held to
    // 1, sees the first 16 entries, while size 12, held to 8, sees all 32.
    std::vector<std::vector<NiAVObjectPtr>> vecSizes(8);
    vecSizes[0] = {spOne};
    vecSizes[7] = {spEight};
    for (i32x f = 0; f < 3; f++)
        FillCityFile(f, vecSizes);
    for (i32x i = 0; i < 20; i++)
        EXPECT_EQ(m_poManager->fnChooseBuilding(nullptr, CStageConstant_ELocality_Small, 0, 0, 0.0f), spOne);
    // A request for size 8 also draws among the smaller sizes, so half of the entries are still
    // spOne. The loop therefore asks for one sighting in up to 40 draws, not for spEight each
    // time.
    bool bSawEight = false;
    for (i32x i = 0; i < 40; i++)
        bSawEight = bSawEight || m_poManager->fnChooseBuilding(nullptr, CStageConstant_ELocality_Small, 12, 0, 0.0f) == spEight;
    EXPECT_TRUE(bSawEight);
}

TEST_F(BlocLibraryTest, VillageChoicesFollowTheSlopeAndStepPastThePreviousChoice)
{
    NiAVObjectPtr spFree = fn_pkBloc("village_free"), spSteep = fn_pkBloc("village_steep");
    NiAVObjectPtr spFlat = fn_pkBloc("village_flat"), spWrongKind = fn_pkBloc("village_float");
    fn_vSetSlope(spSteep, 30);
    fn_vSetSlope(spFlat, 5);
    spWrongKind->AddExtraDataByKey("slope_max", new NiFloatExtraData(1.0f)); // counts as absent
    // All four share one key, so only their slope tolerance can separate them.
    for (const NiAVObjectPtr &rspVillage : {spFree, spSteep, spFlat, spWrongKind})
        m_poManager->m_mapVillages.emplace("village_", rspVillage);
    // Set by hand because the villages went straight into the map, without the bank loading.
    m_poManager->m_fMaxVillageSlope = 0.3f;

    // A slope above every tolerance leaves those without one and the most tolerant.
    for (i32x i = 0; i < 50; i++)
    {
        NiAVObject *pkChoice = m_poManager->fnChooseBuilding(nullptr, CStageConstant_ELocality_Village, 1, 0, 0.9f);
        EXPECT_NE(pkChoice, spFlat);
        ASSERT_NE(pkChoice, nullptr);
    }
    // The previous choice as the only candidate comes back.
    m_poManager->m_mapVillages.clear();
    m_poManager->m_mapVillages.emplace("village_", spFlat);
    // With spFlat as the only village, a slope of 0.01 is within its tolerance and it is returned
    // although it was the previous choice. At 0.5 it is ruled out and the answer is null: slope
    // comes before having something to place.
    m_poManager->m_fMaxVillageSlope = 0.3f;
    EXPECT_EQ(m_poManager->fnChooseBuilding(spFlat, CStageConstant_ELocality_Village, 1, 0, 0.01f), spFlat);
    EXPECT_EQ(m_poManager->fnChooseBuilding(spFlat, CStageConstant_ELocality_Village, 1, 0, 0.5f), nullptr);

    // Two candidates: the previous one is never repeated.
    m_poManager->m_mapVillages.emplace("village_", spFree);
    // A draw that hits the previous choice moves on to the other candidate, so all 20 calls must
    // give spFlat. City buildings redraw instead, up to a limit.
    for (i32x i = 0; i < 20; i++)
        EXPECT_EQ(m_poManager->fnChooseBuilding(spFree, CStageConstant_ELocality_Locality, 1, 0, 0.01f), spFlat);
}

TEST_F(BlocLibraryTest, AnUnknownSprintKindGivesNullWithoutADraw)
{
    NiAVObjectPtr spBan = fn_pkBloc("Ban_1");
    m_poManager->m_mapSprints.emplace("Ban_", spBan);
    // A sprint choice takes two steps: the kind gives a key such as "Ban_", and that key gives the
    // candidates. A kind missing from the first map ends the search before the random generator is
    // used.
    m_poManager->m_mapSprintKinds["mountain_1"] = "Ban_";
    EXPECT_EQ(m_poManager->fnChooseSprintBloc("no_such_kind"), nullptr);
    EXPECT_EQ(m_poManager->fnChooseSprintBloc(nullptr), nullptr);
    EXPECT_EQ(m_poManager->fnChooseSprintBloc("mountain_1"), spBan);
    CRandomUnique oExpected(1);
    // Skips the one draw made for "mountain_1", which is made even with a single candidate. If the
    // two null answers had drawn as well, the next values would differ.
    oExpected.m_fn_uiRandRaw();
    EXPECT_EQ(m_poManager->m_poRandom->m_fn_uiRandRaw(), oExpected.m_fn_uiRandRaw()) << "one draw so far";
}

TEST(BlocLocality, TablesBySettlementSize)
{
    // Sizes 0 to 2 read the first row and larger ones the second, the same split at size 3 as for
    // the streets.
    const f32x a_fVillage[4] = {0, 40, 32, 40}, a_fCity[4] = {0, 20, 7, 6};
    for (i32x iSize = 0; iSize < CStageConstant_ELocality_Count; iSize++)
        for (i32x i = 0; i < 4; i++)
            EXPECT_EQ(fn_fGetLocalityTableValue(iSize, i), iSize < 3 ? a_fVillage[i] : a_fCity[i]) << iSize << " " << i;
    ui32x uiReports = fn_uiAssertGetReportCount();
    // Index 4 is the first one past the four columns. It gives 0 and a report instead of reading
    // beyond the row.
    EXPECT_EQ(fn_fGetLocalityTableValue(3, 4), 0.0f);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
}

TEST(BlocPodiums, ListedIgnoringCaseFromTheBasePath)
{
    Test_CTempFolder oFolder;
    // Creates the parent folders too. "sub.nif" is itself a folder, which must stay out of the
    // list although its name has the right ending.
    ASSERT_TRUE(Plat_fn_bMakeDirectories(oFolder.m_fn_oPath("Blocs/Podiums/sub.nif").c_str()));
    for (const char *szName : {"b.nif", "A.NIF", "c.txt", "Podium_Commun_Small.nif"})
    {
        FILE *pFile = Plat_fn_pfOpen(oFolder.m_fn_oPath(std::string("Blocs/Podiums/") + szName).c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        fclose(pFile);
    }
    fn_SetBasePath(oFolder.m_fn_roGet().c_str());
    // The old entry must be gone afterwards: the list is replaced, not added to.
    std::vector<std::string> vecPodiums = {"stale"};
    fn_vListPodiums(vecPodiums);
    // In byte order "Podium_Commun_Small.nif" would come before "b.nif", so this order shows that
    // case is ignored. "A.NIF" shows the same for the extension.
    EXPECT_EQ(vecPodiums, (std::vector<std::string>{"A.NIF", "b.nif", "Podium_Commun_Small.nif"}));
    EXPECT_EQ(fn_vGetPodiumName(2), "Podium_Commun_Small.nif");
    // An index outside the list, 3 of 3 or -1, gives an empty name, so callers need no range check
    // of their own.
    EXPECT_EQ(fn_vGetPodiumName(3), "");
    EXPECT_EQ(fn_vGetPodiumName(-1), "");
    // The base path is shared by the whole process. Left set, it would send later tests to this
    // test's folder.
    fn_SetBasePath("");
}
} // namespace
