// The stage build driver on sample-world stages, headless: the scene it leaves, the switches,
// the temporary road, the run-out and the scaling, the debug saves, the sky light choice, a
// missing border blocks file, the hard-drive cache and repeated builds.
#include "stagebuilder/tests/StageBuildFixture.h"
#include "stagebuilder/tests/RoadFixture.h"
#include "stagebuilder/RoadBorderAudienceControler.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/BlocManagerStream.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace StageBuildFixture;

namespace
{
// A name relative to the sample world's stage folder, as fnLoad and fnStagePath take it. Tests
// that need other text write a second file and leave this one's contents alone.
const char *const s_szStage = "tour_of_ostel_stage_1.xml";

// The saved bytes of the loaded border bank; empty when there is none.
std::string fn_oBankBytes()
{
    // BlocManager keeps the stream, so the pointer is only borrowed here. The root count is tested
    // before GetRootObjectAt(0) is called, and only the first root is turned into bytes.
    BlocManagerStream *poStream = BlocManager::s_fn_poGetBankStream(BlocManager_EBank_Borders);
    if (!poStream || poStream->GetRootObjectCount() == 0)
        return std::string();
    return fn_oSaveBytes(NiDynamicCast<NiAVObject>(poStream->GetRootObjectAt(0)));
}

// Copies the positions by value, so a list taken before a build keeps its numbers while the build
// rescales the same waypoint objects.
std::vector<NiPoint3> fn_vecWaypoints(const StageData *_poStage)
{
    std::vector<NiPoint3> vecPoints;
    for (const CWaypointPtr &rspWaypoint : _poStage->m_vecWaypoints)
        vecPoints.push_back(rspWaypoint->fnGetPosition());
    return vecPoints;
}

// Returns a difference, not a total: with 3 reports before the call and 5 after it, the result is
// 2. The sites are reset before the base count is read.
ui32x fn_uiReportsOf(const std::function<void()> &_oCall)
{
    fn_vAssertResetSites();
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    _oCall();
    return fn_uiAssertGetReportCount() - uiBefore;
}

// gtest constructs a new fixture object for each TEST_F, so each test has its own m_oWorld. Within
// one test the blocks share it: switches, files and cache entries left by one block are still
// there in the next.
class StageBuildTest : public testing::Test
{
protected:
    CSampleWorld m_oWorld;
};
} // namespace

// Calls no fnSetSwitches, so it relies on the world starting with the switches off. The stage is
// loaded here and handed to CBuild so that its figures can be noted before the build changes them.
TEST_F(StageBuildTest, AllSwitchesOffBuildsRoadsBordersAndPodiumOnly)
{
    StageDataPtr spStage = m_oWorld.fnLoad(s_szStage);
    const std::vector<NiPoint3> vecBefore = fn_vecWaypoints(spStage);
    const size_t uiProfileEntries = spStage->m_vecProfileLength.size();
    const f32x fProfile = spStage->GetProfileLength();
    CBuild oBuild(m_oWorld, s_szStage, spStage);

    NiNode *pkRoot = oBuild.m_spRoot;
    // Gamebryo skips an app-culled node with everything below it, so a root left culled would hide
    // a scene whose nodes are all present.
    EXPECT_FALSE(pkRoot->GetAppCulled());
    ASSERT_NE(pkRoot->FindByName("Sun"), nullptr);
    ASSERT_NE(pkRoot->FindByName("sky"), nullptr);
    NiNode *pkStage = oBuild.Stage();
    ASSERT_NE(pkStage, nullptr);
    for (const char *szGroup : {"road", "city_village_street", "city", "village", "street", "landscape_transition",
                                "border", "sprint", "Intersection", "IntersectionTransition"})
        EXPECT_NE(pkStage->FindByName(szGroup), nullptr) << szGroup;
    // Searched from the root rather than the stage node, so a node hung elsewhere in the scene
    // would be noticed too.
    for (const char *szAbsent : {"Isolated", "Terrain", "AudienceControlerNode"})
        EXPECT_EQ(pkRoot->FindByName(szAbsent), nullptr) << szAbsent;
    EXPECT_EQ(spStage->m_spIsolatedRoot, nullptr);
    EXPECT_EQ(spStage->m_spAudienceController, nullptr);

    // Roads, border objects and the podium are built.
    NiNode *pkRoad = NiDynamicCast<NiNode>(pkStage->FindByName("road"));
    // An ASSERT, since the cast gives null for a missing or differently typed node and the next
    // line dereferences it.
    ASSERT_NE(pkRoad, nullptr);
    EXPECT_GT(pkRoad->GetChildCount(), 2u);
    NiNode *pkBorder = NiDynamicCast<NiNode>(pkStage->FindByName("border"));
    ASSERT_NE(pkBorder, nullptr);
    EXPECT_GT(pkBorder->GetChildCount(), 0u);
    EXPECT_NE(pkStage->FindByName(CStageConstant::m_szPodiumNode), nullptr);

    // The route: every 2 m over the profile with its 200 m run-out.
    EXPECT_EQ(spStage->m_vecProfileLength.size(), uiProfileEntries + 1);
    // The run-out is one extra profile entry, which is why the count grows by one while the length
    // grows by 200 m.
    EXPECT_EQ(spStage->GetProfileLength(), fProfile + 200.0f);
    // Counts steps of 2 m, leaving three points out: 1003 points give 1000 steps, or 2000 m. A
    // size below 3 would wrap in the unsigned subtraction and fail the next check.
    const f32x fRoute = 2.0f * f32x(spStage->fnGetSpline().size() - 3);
    // Two percent either way: a 10000 m profile accepts a route between 9800 m and 10200 m.
    EXPECT_NEAR(fRoute, spStage->GetProfileLength(), 0.02f * spStage->GetProfileLength());
    // The last sprint lies near the route's end, the first inside it.
    ASSERT_EQ(spStage->fnGetNbSprints(), 2u);
    EXPECT_GT(spStage->fnGetSprint(0)->fnGetPosition(), 0.0f);
    EXPECT_LT(spStage->fnGetSprint(0)->fnGetPosition(), spStage->fnGetSprint(1)->fnGetPosition());

    // Back at the description's scale; the build-time members are gone.
    const std::vector<NiPoint3> vecAfter = fn_vecWaypoints(spStage);
    // The build may add waypoints, so the lists are compared at their ends and not item by item.
    // This also keeps front() and back() valid whenever the first list had entries.
    ASSERT_GE(vecAfter.size(), vecBefore.size());
    // Half a unit leaves room for float rounding when the stage is scaled and scaled back. A stage
    // left at another scale would miss by much more, unless its coordinate lies near zero.
    EXPECT_NEAR(vecAfter.front().x, vecBefore.front().x, 0.5f);
    EXPECT_NEAR(vecAfter.back().x, vecBefore.back().x, 0.5f);
    EXPECT_NEAR(vecAfter.back().y, vecBefore.back().y, 0.5f);
    // After a build these pointers are null, so code that runs later must not count on them.
    EXPECT_EQ(spStage->m_poBorderObjContainer, nullptr);
    EXPECT_EQ(spStage->m_poBorderObjRoadBuilderNetwork, nullptr);
    EXPECT_EQ(spStage->m_poRoadBorderData, nullptr);
    EXPECT_EQ(spStage->m_bBuilt, 1);
    for (const RoadPtr &rspRoad : spStage->m_poRoadNetwork->m_vecRoads)
        EXPECT_EQ(rspRoad->m_pkRoadTemp, nullptr);
}

// Cuts the roads out of a copy of the stage text, then checks both sides of the temporary road's
// life: it leaves the road network again, but its geometry and the route made from it remain.
TEST_F(StageBuildTest, AStageWithoutRoadsGetsATemporaryRoad)
{
    std::string oText = fn_oRead(m_oWorld.fnStagePath(s_szStage));
    const size_t uiBegin = oText.find("<roads>"), uiEnd = oText.find("</roads>");
    ASSERT_NE(uiBegin, std::string::npos);
    // The 8 is the length of the closing roads tag, so the tag goes too: with a begin of 100 and
    // an end of 500, 408 characters are erased from position 100.
    oText.erase(uiBegin, uiEnd + 8 - uiBegin);
    fn_vWrite(m_oWorld.fnStagePath("noroads.xml"), oText);
    StageDataPtr spStage = m_oWorld.fnLoad("noroads.xml");
    // Confirms that loading alone adds no road, so a count of zero after the build has something
    // to be compared with.
    ASSERT_EQ(spStage->m_poRoadNetwork->fnGetNbRoads(), 0u);
    CBuild oBuild(m_oWorld, "", spStage);
    EXPECT_EQ(spStage->m_poRoadNetwork->fnGetNbRoads(), 0u) << "removed after the build";
    NiNode *pkRoad = NiDynamicCast<NiNode>(oBuild.Stage()->FindByName("road"));
    ASSERT_NE(pkRoad, nullptr);
    EXPECT_GT(pkRoad->GetChildCount(), 2u) << "its geometry stays";
    // At 2 m a step, more than 100 points means roughly 200 m of route that outlived the road it
    // came from.
    EXPECT_GT(spStage->fnGetSpline().size(), 100u);
}

TEST_F(StageBuildTest, RunOutOnlyWithoutCircuitOrFinishMonument)
{
    // A circuit stage gets none.
    StageDataPtr spCircuit = m_oWorld.fnLoad("tendartol_criterium.xml");
    // Without this the unchanged entry count below could come from a stage that is no circuit, and
    // would prove nothing about circuits.
    ASSERT_TRUE(spCircuit->fnIsCircuit());
    const size_t uiEntries = spCircuit->m_vecProfileLength.size();
    CBuild oCircuit(m_oWorld, "", spCircuit);
    // The same count as before, where an ordinary stage gains one entry for its run-out.
    EXPECT_EQ(spCircuit->m_vecProfileLength.size(), uiEntries);

    // A stage ending on a monument gets none either.
    std::string oText = fn_oRead(m_oWorld.fnStagePath(s_szStage));
    // The main road's last node (ID 5), whatever its position.
    const size_t uiAt = oText.find("<point ID=\"5\"");
    // A failed first search is passed on as npos, so the single ASSERT below covers both a missing
    // point and a missing tag end.
    const size_t uiEnd = uiAt == std::string::npos ? uiAt : oText.find("/>", uiAt);
    ASSERT_NE(uiEnd, std::string::npos);
    // Inserted right before the tag's closing characters, so the attribute joins those the point
    // already has.
    oText.insert(uiEnd, " monument=\"5\"");
    fn_vWrite(m_oWorld.fnStagePath("monument.xml"), oText);
    StageDataPtr spMonument = m_oWorld.fnLoad("monument.xml");
    const size_t uiMonumentEntries = spMonument->m_vecProfileLength.size();
    CBuild oMonument(m_oWorld, "", spMonument);
    // Equals the value written into the attribute, which shows that the edit reached the stage and
    // that the unchanged count is not due to a lost monument.
    EXPECT_EQ(spMonument->m_iFinishKind, 5);
    EXPECT_EQ(spMonument->m_vecProfileLength.size(), uiMonumentEntries);
}

TEST_F(StageBuildTest, DebugSavesAreWrittenTheLastAtTheDescriptionsScale)
{
    m_oWorld.fnSetSwitches("", "save_xml='1'");
    StageDataPtr spStage = m_oWorld.fnLoad(s_szStage);
    // Read before the build, which works on these same waypoint objects and rescales them.
    const NiPoint3 kLast = spStage->m_vecWaypoints.back()->fnGetPosition();
    CBuild oBuild(m_oWorld, "", spStage);
    for (const char *szFile : {"AfterCity.xml", "AfterCityScale.xml", "AfterCityScaleMonument.xml"})
        EXPECT_TRUE(std::filesystem::exists(m_oWorld.m_oFolder.m_fn_oPath(szFile))) << szFile;
    StageDataPtr spSaved = new StageData();
    // The save is loaded into a fresh StageData, so the positions come from the file and not from
    // memory. A result of 0 means it loaded. Only this last save has its contents checked; the
    // other two need only exist.
    ASSERT_EQ(LoadStageXml(spSaved, m_oWorld.m_oFolder.m_fn_oPath("AfterCityScaleMonument.xml").c_str()), 0);
    EXPECT_NEAR(spSaved->m_vecWaypoints.back()->fnGetPosition().x, kLast.x, 0.5f);
    EXPECT_NEAR(spSaved->m_vecWaypoints.back()->fnGetPosition().y, kLast.y, 0.5f);
}

TEST(StageBuildSwitches, AudienceLevelFactorIsClamped)
{
    // The cases cover both ends and one step beyond: -3 is treated as 0, and 7 as 5. The
    // comparison is exact.
    const std::pair<i32x, f32x> a_oCases[] = {{-3, 0.0f}, {0, 0.0f}, {1, 0.3f}, {4, 3.0f}, {5, 10.0f}, {7, 10.0f}};
    for (const auto &roCase : a_oCases)
        EXPECT_EQ(StageData::s_fn_fAudienceLevelFactor(roCase.first), roCase.second) << roCase.first;
}

TEST_F(StageBuildTest, SkyLightByNameByIndexOrNone)
{
    // The two lights differ in file, weather and ambient, so whichever is chosen can be
    // recognised. The list is written once and serves all three blocks below.
    fn_vWrite(m_oWorld.m_oFolder.m_fn_oPath("Blocs/sky/lights.xml"),
              R"(<lights><light><sky file="a.nif" weather="good"/><ambient r="0.1" g="0.1" b="0.1"/></light>
                 <light><sky file="b.nif" weather="snow"/><ambient r="0.2" g="0.2" b="0.2"/></light></lights>)");
    {
        // By name: the stage's weather.
        StageDataPtr spStage = m_oWorld.fnLoad(s_szStage);
        // Set on the loaded object, replacing what the stage file gave, and before the build that
        // reads it.
        spStage->m_szWeather = "snow";
        CBuild oBuild(m_oWorld, "", spStage);
        ASSERT_NE(spStage->m_poSkyLight, nullptr);
        EXPECT_STREQ(spStage->m_poSkyLight->m_szSky.c_str(), "b.nif");
        // Looks at the scene as well as the record: the chosen light's ambient must have reached
        // the sun node.
        NiDirectionalLight *pkSun = NiDynamicCast<NiDirectionalLight>(oBuild.m_spRoot->FindByName("Sun"));
        ASSERT_NE(pkSun, nullptr);
        EXPECT_FLOAT_EQ(pkSun->GetAmbientColor().r, 0.2f);
    }
    {
        // By index: no weather word, switch "skylight" 3 taken modulo 2.
        m_oWorld.fnSetSwitches("", "skylight='3'");
        StageDataPtr spStage = m_oWorld.fnLoad(s_szStage);
        // Emptied so that no name can match and the switch has to decide.
        spStage->m_szWeather = "";
        CBuild oBuild(m_oWorld, "", spStage);
        ASSERT_NE(spStage->m_poSkyLight, nullptr);
        EXPECT_STREQ(spStage->m_poSkyLight->m_szSky.c_str(), "b.nif");
    }
    {
        // None: a name the list lacks keeps the defaults.
        m_oWorld.fnSetSwitches("");
        StageDataPtr spStage = m_oWorld.fnLoad(s_szStage);
        spStage->m_szWeather = "verybad";
        CBuild oBuild(m_oWorld, "", spStage);
        // Null is a regular outcome here, so users of m_poSkyLight must check it before reading.
        EXPECT_EQ(spStage->m_poSkyLight, nullptr);
    }
}

TEST_F(StageBuildTest, AMissingBorderBlocksFileIsReportedAndTheBuildGoesOn)
{
    std::filesystem::remove(m_oWorld.m_oFolder.m_fn_oPath("Blocs/Borders/bloc_borders_village.xml"));
    RoadFixture::CLogCapture oLog;
    // Declared outside the lambda so that the scene outlives the call and can be inspected
    // afterwards.
    std::unique_ptr<CBuild> poBuild;
    fn_uiReportsOf([&] { poBuild = std::make_unique<CBuild>(m_oWorld, s_szStage); });
    // The message and the file name are looked for separately, so the text between them may change
    // without breaking the test.
    EXPECT_TRUE(oLog.Has("Border objects error: Unable to load file")) << oLog.m_oText;
    EXPECT_TRUE(oLog.Has("bloc_borders_village.xml"));
    EXPECT_EQ(poBuild->m_spStage->m_bBuilt, 1);
    EXPECT_NE(poBuild->Stage()->FindByName("border"), nullptr);
}

TEST_F(StageBuildTest, TheCacheGivesTheGroupsBackUntilTheStageOrTheSwitchesChange)
{
    // Each fnSetSwitches call replaces the switches set before. Both are on here because the
    // blocks below expect border objects and audience data from the cache.
    m_oWorld.fnSetSwitches("border='1' audience='2'");
    std::vector<StageData::tdPointPair> vecFirstRoute;
    {
        // The inner block destroys this build before the next one starts. What the second build
        // reuses must therefore come from the cache, which belongs to m_oWorld.
        CBuild oFirst(m_oWorld, s_szStage);
        vecFirstRoute = oFirst.m_spStage->fnGetSpline();
        EXPECT_NE(oFirst.m_spStage->m_spAudienceController, nullptr);
    }
    // Returns the flags for groups 0, 5 and 6 in that order, so element 2 is the border group.
    auto fnCachedGroups = [&](CBuild &_roBuild) {
        std::vector<bool> vecCached;
        for (ui32x g : {0u, 5u, 6u})
            vecCached.push_back(_roBuild.m_spStage->m_poRoadNetwork->fnIsGroupCached(g));
        return vecCached;
    };
    {
        RoadFixture::CLogCapture oLog;
        CBuild oSecond(m_oWorld, s_szStage);
        EXPECT_EQ(fnCachedGroups(oSecond), (std::vector<bool>{true, true, true}));
        EXPECT_TRUE(oLog.Has("* using road nif cache"));
        EXPECT_TRUE(oLog.Has("* using border object nif cache"));
        EXPECT_TRUE(oLog.Has("* using audience data cache"));
        // The missing creation message shows that the border work was really skipped, not done
        // again beside the cache.
        EXPECT_FALSE(oLog.Has("creating border objects.."));
        // A group served from the cache has no node in the road network, so code that asks for one
        // must accept null.
        EXPECT_EQ(oSecond.m_spStage->m_poRoadNetwork->fnGetGroupNode(0, false), nullptr);
        EXPECT_TRUE(oSecond.m_spStage->fnGetSpline() == vecFirstRoute);
        EXPECT_NE(oSecond.m_spStage->m_spAudienceController, nullptr);
    }
    {
        // The border switch off: the border group is built again.
        m_oWorld.fnSetSwitches("audience='2'");
        CBuild oBuild(m_oWorld, s_szStage);
        EXPECT_FALSE(fnCachedGroups(oBuild)[2]);
    }
    {
        // A ".border.nif" without its ".audience".
        m_oWorld.fnSetSwitches("border='1' audience='2'");
        { CBuild oRefill(m_oWorld, s_szStage); }
        StageDataPtr spStage = m_oWorld.fnLoad(s_szStage);
        // The key is the cache signature, the stage's file name and the suffix, joined without
        // separators. If one part differed, Delete would find nothing and the ASSERT would stop
        // the test.
        const std::string oEntry = std::string(fn_GetCacheSignature().c_str()) + spStage->m_szFileName.c_str() + ".audience";
        ASSERT_TRUE(m_oWorld.m_poCache->Delete(oEntry.c_str())) << oEntry;
        CBuild oBuild(m_oWorld, "", spStage);
        // Border objects are taken from the cache only together with their audience data. Losing
        // that one entry rebuilds group 6 and leaves groups 0 and 5 cached.
        EXPECT_EQ(fnCachedGroups(oBuild), (std::vector<bool>{true, true, false}));
    }
    {
        // Newer banks (a content update): the groups made of their blocs are built again.
        { CBuild oRefill(m_oWorld, s_szStage); }
        // The entries and the stage an hour old, the banks as they are.
        const auto kNow = std::filesystem::file_time_type::clock::now();
        for (const auto &roFile : std::filesystem::directory_iterator(m_oWorld.m_oFolder.m_fn_oPath("Cache")))
            std::filesystem::last_write_time(roFile.path(), kNow - std::chrono::hours(1));
        // One hour older than the entries, which gives the order stage, entries, banks. With a
        // newer stage file the cache would be refused for that reason, and the test could not tell
        // the banks' effect apart.
        std::filesystem::last_write_time(m_oWorld.fnStagePath(s_szStage), kNow - std::chrono::hours(2));
        RoadFixture::CLogCapture oLog;
        CBuild oBuild(m_oWorld, s_szStage);
        EXPECT_EQ(fnCachedGroups(oBuild), (std::vector<bool>{false, false, false}));
        EXPECT_TRUE(oLog.Has("bloc_roads.nif: built again")) << oLog.m_oText;
        EXPECT_NE(oBuild.Stage()->FindByName("Intersection"), nullptr);
        // Written again, the entries are newer than the banks and serve the next build.
        CBuild oNext(m_oWorld, s_szStage);
        EXPECT_EQ(fnCachedGroups(oNext), (std::vector<bool>{true, true, true}));
    }
    {
        // A newer stage file: everything is built again.
        const auto kLater = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
        std::filesystem::last_write_time(m_oWorld.fnStagePath(s_szStage), kLater);
        CBuild oBuild(m_oWorld, s_szStage);
        EXPECT_EQ(fnCachedGroups(oBuild), (std::vector<bool>{false, false, false}));
        EXPECT_NE(oBuild.Stage()->FindByName("Intersection"), nullptr);
    }
}

TEST_F(StageBuildTest, TwoBuildsOfOneFileAreIdentical)
{
    m_oWorld.fnSetSwitches("audience='3'");
    const char *const a_szGroups[] = {"road", "city_village_street", "landscape_transition", "sprint", "border"};
    std::vector<std::string> a2_vecTrees[2];
    std::vector<StageData::tdPointPair> a2_vecRoute[2];
    std::vector<SAudienceRecord> a2_vecAudience[2];
    ui32x a2_uiBorderObjects[2] = {0, 0};
    for (i32x i = 0; i < 2; ++i)
    {
        // Nothing from the cache: each build makes everything.
        BlocManager::m_poHDCache = nullptr;
        m_oWorld.m_poCache.reset();
        std::filesystem::remove_all(m_oWorld.m_oFolder.m_fn_oPath("Cache"));
        m_oWorld.m_poCache = std::make_unique<GFHardDriveCache>(m_oWorld.m_oFolder.m_fn_oPath("Cache").c_str(),
                                                                m_oWorld.m_oFolder.m_fn_roGet().c_str(), 256u << 20);
        ASSERT_TRUE(m_oWorld.m_poCache->Initialize());
        // Handed over only after Initialize has succeeded; if it fails, the ASSERT leaves the
        // pointer null.
        BlocManager::m_poHDCache = m_oWorld.m_poCache.get();
        Plat_fn_vSetTimeGetTime(777);
        // Clock and seed are set inside the loop, because the first build may use up random
        // numbers and the second must start from the same state.
        Plat_fn_vSrand(5);
        // The border bank as the bloc library leaves it, before and after the build.
        std::string a2_oBank[2];
        {
            // A BlocManager of its own, gone at the end of this block, gives the bank's bytes
            // before any build has touched them.
            BlocManager oLoaded;
            a2_oBank[0] = fn_oBankBytes();
        }
        CBuild oBuild(m_oWorld, s_szStage);
        a2_oBank[1] = fn_oBankBytes();
        // Two empty strings would also be equal, so the size is checked before the comparison
        // means anything.
        EXPECT_GT(a2_oBank[0].size(), 100u);
        // Compared inside EXPECT_TRUE, which keeps a failure from printing two whole binary banks.
        EXPECT_TRUE(a2_oBank[0] == a2_oBank[1]) << "build " << i << " changed the border bank";
        for (const char *szGroup : a_szGroups)
            a2_vecTrees[i].push_back(fn_oSaveBytes(oBuild.Stage()->FindByName(szGroup)));
        fn_vWalkNodes(oBuild.Stage()->FindByName("border"), [&](NiAVObject *) -> i32x {
            a2_uiBorderObjects[i]++;
            return 1;
        });
        a2_vecRoute[i] = oBuild.m_spStage->fnGetSpline();
        ASSERT_NE(oBuild.m_spStage->m_spAudienceController, nullptr);
        RoadBorderAudienceData *poData = oBuild.m_spStage->m_spAudienceController->fnGetQuadTree();
        ASSERT_NE(poData, nullptr);
        // A copy, like the route above, because oBuild and its data are gone at the end of this
        // pass.
        a2_vecAudience[i] = poData->m_vecAudience;
    }
    Plat_fn_vEndTimeGetTimeOverride();
    for (size_t g = 0; g < a2_vecTrees[0].size(); ++g)
    {
        EXPECT_GT(a2_vecTrees[0][g].size(), 100u) << a_szGroups[g];
        EXPECT_TRUE(a2_vecTrees[0][g] == a2_vecTrees[1][g]) << a_szGroups[g];
    }
    // The border objects: the same count, and (in the trees above) the same skins.
    EXPECT_GT(a2_uiBorderObjects[0], 10u);
    EXPECT_EQ(a2_uiBorderObjects[0], a2_uiBorderObjects[1]);
    EXPECT_TRUE(a2_vecRoute[0] == a2_vecRoute[1]);
    // The memcmp below reads the first list's length from both lists, so unequal sizes have to
    // stop the test here.
    ASSERT_EQ(a2_vecAudience[0].size(), a2_vecAudience[1].size());
    EXPECT_GT(a2_vecAudience[0].size(), 0u);
    // Compares raw bytes, so any padding inside a record has to match as well as its fields.
    EXPECT_EQ(std::memcmp(a2_vecAudience[0].data(), a2_vecAudience[1].data(),
                          a2_vecAudience[0].size() * sizeof(SAudienceRecord)),
              0);
}
