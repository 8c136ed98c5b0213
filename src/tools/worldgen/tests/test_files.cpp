// The stage descriptions and classification definitions of the world, read back with TinyXML:
// only the elements and attributes their readers know, sprint and classification names from
// their tables, paved sections that open and close; then each file through the stage reader,
// whose route must fit its profile.
#include "basic/Assert.h"
#include "stagebuilder/Road.h"
#include "stagebuilder/RoadNetwork.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include "tools/worldgen/WG_Schema.h"
#include "tools/worldgen/tests/test_world_fixture.h"
#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace
{
TestWG_SWorld &World()
{
    return TestWG_fn_roWorld();
}

// A null _szText matches nothing, so the result of Attribute() can be passed straight in: a
// missing attribute counts as an unknown name and fails the EXPECT_TRUE around the call.
bool fn_bIn(const char *_szText, std::initializer_list<const char *> _oNames)
{
    for (const char *szName : _oNames)
        if (_szText && std::strcmp(_szText, szName) == 0)
            return true;
    return false;
}

// The names a stage file may use, which are not quite those of a classification definition:
// "finish_flatstage" and "finish_hillstage" here are "finish_flat" and "finish_hill" in the table
// below, and "null" exists only here. A stage name is therefore never compared directly with a
// definition's name; the classification test goes through the sprint-type code.
const std::initializer_list<const char *> s_oStageSprintTypes = {
    "null", "mountain_hc", "mountain_1", "mountain_2", "mountain_3", "mountain_4", "sprint_bonif",
    "timetrial_split", "finish_classic", "finish_flatstage", "finish_hillstage", "finish_mountainstage",
    "finish_mountain_hc", "finish_mountain_1", "finish_mountain_2", "finish_mountain_3", "finish_race",
    "ladder_bonus", "finish_itt", "finish_ttt"};

// Names of the sprint-type codes 1..19 in classification definitions (17 is built in).
const char *const s_aszDefinitionSprintTypes[20] = {
    "",                   "mountain_hc",       "mountain_1",        "mountain_2",        "mountain_3",
    "mountain_4",         "sprint_bonif",      "timetrial_split",   "finish_classic",    "finish_flat",
    "finish_hill",        "finish_mountainstage", "finish_mountain_hc", "finish_mountain_1", "finish_mountain_2",
    "finish_mountain_3",  "finish_race",       "ladder_bonus",      "finish_itt",        "finish_ttt"};

// What one pass of fn_vReadStage gathers from a file. The reader only adds to it (flags are
// raised, lengths summed, sprints appended), so each file needs a fresh object.
struct SStageFile
{
    bool m_bCircuit = false;
    i32x m_iLoops = 0;
    bool m_bPaved = false;
    bool m_bTimeTrialStart = false;
    bool m_bSea = false;
    f64x m_dLength = 0.0; // world units, one lap
    // In document order, so the last entry is the sprint that the tests take for the finish.
    std::vector<std::string> m_oSprints;
};

// Reads a stage file the way the stage reader counts distances, checking its structure.
void fn_vReadStage(const std::string &_roPath, SStageFile &_roStage)
{
    tinyxml2::XMLDocument oDocument;
    // A failed ASSERT returns from this helper only, not from the test that called it, and leaves
    // _roStage partly filled. gtest allows ASSERT only in functions that return void, which is why
    // the result travels through a reference parameter.
    ASSERT_EQ(oDocument.LoadFile(_roPath.c_str()), tinyxml2::XML_SUCCESS) << _roPath;
    const tinyxml2::XMLElement *poRoot = oDocument.RootElement();
    ASSERT_NE(poRoot, nullptr);
    bool bProfile = false, bTop = false;
    for (const tinyxml2::XMLElement *poChild = poRoot->FirstChildElement(); poChild; poChild = poChild->NextSiblingElement())
    {
        EXPECT_TRUE(fn_bIn(poChild->Name(), {"profile", "top", "roads", "landscape", "other"})) << poChild->Name();
        // One constraint with a non-zero "sea" is enough to mark the whole stage; a constraint
        // without the attribute reads as 0 and changes nothing.
        if (std::strcmp(poChild->Name(), "landscape") == 0)
            for (const tinyxml2::XMLElement *po = poChild->FirstChildElement("constraint"); po; po = po->NextSiblingElement("constraint"))
                _roStage.m_bSea |= po->IntAttribute("sea", 0) != 0;
        if (std::strcmp(poChild->Name(), "profile") == 0)
        {
            bProfile = true;
            // Tracks whether a paved stretch is open at this point of the profile. Two begins in a
            // row, an end without a begin, and a stretch still open after the last element each
            // fail, so paved stretches can neither nest nor overlap.
            bool bOpen = false;
            for (const tinyxml2::XMLElement *po = poChild->FirstChildElement(); po; po = po->NextSiblingElement())
            {
                const char *szName = po->Name();
                ASSERT_TRUE(fn_bIn(szName, {"circuit", "section", "start", "checkpoint", "pavement_begin", "pavement_end",
                                            "sound", "sprint"}))
                    << szName;
                if (std::strcmp(szName, "circuit") == 0)
                {
                    _roStage.m_bCircuit = true;
                    // A missing or unreadable "loop" gives 0 and fails the next check, so a
                    // circuit must state its laps.
                    _roStage.m_iLoops = po->IntAttribute("loop", 0);
                    EXPECT_GT(_roStage.m_iLoops, 0);
                }
                else if (std::strcmp(szName, "section") == 0)
                {
                    // The default of 0 makes a missing or unreadable length fail here as well as a
                    // zero or negative one.
                    EXPECT_GT(po->DoubleAttribute("length", 0.0), 0.0);
                    EXPECT_NE(po->Attribute("slope"), nullptr);
                    // Kilometres become metres and then units of ten metres, so 1 km is 100 units:
                    // a 12.5 km section adds 1250. The stage test multiplies the sum by 0.01 to
                    // get kilometres back.
                    _roStage.m_dLength += po->DoubleAttribute("length", 0.0) * 1000.0 * 0.1;
                }
                else if (std::strcmp(szName, "start") == 0)
                    _roStage.m_bTimeTrialStart = po->IntAttribute("itt", 0) != 0;
                else if (std::strcmp(szName, "pavement_begin") == 0)
                {
                    EXPECT_FALSE(bOpen) << "pavement_end missing";
                    bOpen = true;
                    _roStage.m_bPaved = true;
                }
                else if (std::strcmp(szName, "pavement_end") == 0)
                {
                    EXPECT_TRUE(bOpen) << "pavement_begin missing";
                    bOpen = false;
                }
                else if (std::strcmp(szName, "sprint") == 0)
                {
                    const char *szType = po->Attribute("type");
                    EXPECT_TRUE(fn_bIn(szType, s_oStageSprintTypes)) << (szType ? szType : "(none)");
                    // A sprint without a type is still stored, as an empty string, so that the
                    // number of sprints and the position of the last one stay true to the file.
                    _roStage.m_oSprints.push_back(szType ? szType : "");
                }
            }
            EXPECT_FALSE(bOpen) << "pavement_end missing";
        }
        else if (std::strcmp(poChild->Name(), "top") == 0)
        {
            bTop = true;
            // insert().second is false for a number already seen. A point without the attribute
            // reads as 0, so two unnumbered points collide as well.
            std::set<i32x> oNumbers;
            for (const tinyxml2::XMLElement *po = poChild->FirstChildElement(); po; po = po->NextSiblingElement())
            {
                ASSERT_STREQ(po->Name(), "point");
                ASSERT_NE(po->Attribute("x"), nullptr);
                ASSERT_NE(po->Attribute("y"), nullptr);
                EXPECT_TRUE(oNumbers.insert(po->IntAttribute("waypoint", 0)).second) << "waypoint numbers differ";
            }
        }
    }
    // Both blocks are required; the other child elements accepted above are optional for this
    // check.
    EXPECT_TRUE(bProfile && bTop);
}

// The game's own reader takes the file without a report, and the top-view route fits its profile
// as the stage build fits it: an open route's profile with the build's run-out of 200 (the
// sample stages have no finish monument).
void fn_vExpectStageLoadsAndFits(const std::string &_roPath)
{
    // The counter is compared rather than reset: any report raised between here and the end of the
    // function, by the load, the added run-out or the fit, shows up as a difference.
    ui32x uiReports = fn_uiAssertGetReportCount();
    StageDataPtr spStage = new StageData();
    ASSERT_EQ(LoadStageXml(spStage, _roPath.c_str()), 0);
    // A circuit has no run-out and is fitted as it was read. The test for an empty profile
    // protects the back() calls below, which are undefined on an empty vector.
    if (!spStage->fnIsCircuit() && !spStage->m_vecProfileLength.empty())
    {
        // Lengths and points have to grow together, one entry each. The new point lies 200 further
        // along y at the same z, so the run-out is level: a profile that ends at 15000 now ends at
        // 15200. At 100 units per kilometre that is 2 km.
        spStage->m_vecProfileLength.push_back(spStage->m_vecProfileLength.back() + 200.0f);
        const NiPoint3 kLast = spStage->m_vecProfilePoint.back();
        spStage->m_vecProfilePoint.push_back(NiPoint3(0.0f, kLast.y + 200.0f, kLast.z));
    }
    EXPECT_TRUE(spStage->fnFitRouteToProfile()) << "every stretch of the route fits the profile";
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports) << "no report while reading and fitting";
}

std::vector<i32x> fn_oStageKeys()
{
    std::vector<i32x> oKeys;
    // A join id with the table id 0x95 in its high byte and 0xFF where a column id would stand.
    // With no database or no table the key list stays empty; the stage test then fails on its
    // closing checks for a circuit, a paved section and a sea instead of passing without having
    // looked at anything.
    DBS_CTable *poStages = World().m_poGame ? World().m_poGame->GetTable(0x95FF) : nullptr;
    for (i32x r = 0; poStages && r < poStages->GetNumRows(); r++)
        oKeys.push_back(poStages->GetKeyFromIndex(r));
    return oKeys;
}
} // namespace

// Walks the stage rows of the database and opens the file each one names, so that file and row are
// checked against each other. The three flags gather over all files, because a circuit, cobbles
// and a sea need to occur only somewhere in the world.
TEST(StageFiles, EveryStageFileHasTheStructureItsReaderExpects)
{
    ASSERT_TRUE(World().m_bWritten) << World().m_oError;
    DBS_CDatabaseData *poGame = World().m_poGame;
    ASSERT_NE(poGame, nullptr);
    std::set<std::string> oFiles;
    bool bCircuit = false, bPaved = false, bSea = false;
    for (i32x iStage : fn_oStageKeys())
    {
        std::string oFile = poGame->GetStringData("STA_stage.gene_sz_file", EROW_Key, iStage);
        SCOPED_TRACE(oFile);
        EXPECT_EQ(oFile, poGame->GetStringData("STA_stage.gene_sz_file_ladder", EROW_Key, iStage));
        // Stages may share a file. The name comparison above runs for every stage, everything
        // below once per file.
        if (!oFiles.insert(oFile).second)
            continue;
        SStageFile oStage;
        fn_vReadStage(World().m_oRoot + "/ZV_Stages/" + oFile, oStage);
        // Needed because an ASSERT inside fn_vReadStage ends only that function; without this the
        // checks below would run on a half-read stage.
        if (HasFatalFailure())
            return;
        fn_vExpectStageLoadsAndFits(World().m_oRoot + "/ZV_Stages/" + oFile);
        bCircuit |= oStage.m_bCircuit;
        bSea |= oStage.m_bSea;
        bPaved |= oStage.m_bPaved;
        // The database agrees with the file: length in km, cobbles, the kind of stage.
        f64x dKm = oStage.m_dLength * 0.01 * (oStage.m_bCircuit ? oStage.m_iLoops : 1);
        // The tolerance is 50 m over the whole distance, laps included: a 20 km lap is 2000 units,
        // and five laps must be stored as 100 km.
        EXPECT_NEAR(poGame->GetFloatData("STA_stage.gene_f_length", EROW_Key, iStage), dKm, 0.05);
        EXPECT_EQ(poGame->GetIntData("STA_stage.gene_b_cobbles", EROW_Key, iStage), oStage.m_bPaved ? 1 : 0);
        i32x iType = poGame->GetIntData("STA_stage.fkIDstage_type", EROW_Key, iStage);
        // Holds in both directions: an individual time trial (type 2) must have the "itt" start,
        // and every other type, the team time trial (3) included, must not.
        EXPECT_EQ(oStage.m_bTimeTrialStart, iType == 2);
        // Has to stop the test, since back() on an empty vector is undefined.
        ASSERT_FALSE(oStage.m_oSprints.empty());
        const std::string &roFinish = oStage.m_oSprints.back();
        EXPECT_EQ(roFinish.compare(0, 7, "finish_"), 0) << "the last sprint is the finish";
        // A race keeps 15 sprints at most, finish included; a circuit repeats its others every lap.
        const size_t uiLaps = oStage.m_bCircuit ? size_t(oStage.m_iLoops) : 1u;
        // The finish is counted once and the other sprints once per lap. Three intermediate
        // sprints on four laps give 3 * 4 + 1 = 13 and pass; on five laps they give 16 and fail.
        EXPECT_LE((oStage.m_oSprints.size() - 1) * uiLaps + 1, 15u);
        if (iType == 2)
        {
            EXPECT_EQ(roFinish, "finish_itt");
        }
        if (iType == 3)
        {
            EXPECT_EQ(roFinish, "finish_ttt");
        }
    }
    EXPECT_TRUE(bCircuit) << "a circuit";
    EXPECT_TRUE(bPaved) << "a paved section";
    EXPECT_TRUE(bSea) << "a sea";
    EXPECT_EQ(oFiles.count("top_france_grandtour_stage_9.xml"), 1u);
    EXPECT_EQ(oFiles.count("top_france_grandtour_stage_10.xml"), 1u);
    // Every file of the folder belongs to a stage.
    std::vector<Plat_SDirEntry> oEntries;
    ASSERT_TRUE(Plat_fn_bListDirectory((World().m_oRoot + "/ZV_Stages").c_str(), oEntries));
    // Comparing the counts is enough: the names in oFiles are distinct and each was opened from
    // this folder, so equal numbers leave no room for a stray file.
    EXPECT_EQ(oEntries.size(), oFiles.size());
}

// Works race by race in two steps: the race's definition file is parsed the first time it is met,
// then the sprints of the race's stages are looked up among the types that the file declares.
TEST(ClassificationFiles, EveryDefinitionParsesAndCoversItsStagesFinishes)
{
    DBS_CDatabaseData *poGame = World().m_poGame;
    ASSERT_NE(poGame, nullptr);
    DBS_CTable *poRaces = poGame->GetTable(0x85FF);
    // Sprint types declared by each definition file. Races that share a file reuse its entry, and
    // the number of entries is compared with the folder's content at the end.
    std::map<std::string, std::set<std::string>> oTypesOfFile;
    for (i32x r = 0; r < poRaces->GetNumRows(); r++)
    {
        i32x iRace = poRaces->GetKeyFromIndex(r);
        std::string oFile = poGame->GetStringData("STA_race.gene_sz_classification_file", EROW_Key, iRace);
        SCOPED_TRACE(oFile);
        if (oTypesOfFile.find(oFile) == oTypesOfFile.end())
        {
            std::set<std::string> &roTypes = oTypesOfFile[oFile];
            tinyxml2::XMLDocument oDocument;
            ASSERT_EQ(oDocument.LoadFile((World().m_oRoot + "/Classifications/" + oFile).c_str()), tinyxml2::XML_SUCCESS);
            ASSERT_NE(oDocument.RootElement(), nullptr);
            for (const tinyxml2::XMLElement *poType = oDocument.RootElement()->FirstChildElement(); poType;
                 poType = poType->NextSiblingElement())
            {
                ASSERT_STREQ(poType->Name(), "sprint_type");
                const char *szType = poType->Attribute("type");
                ASSERT_NE(szType, nullptr);
                bool bKnown = false;
                // Entry 0 is the empty string that pads the table so that the index equals the
                // code; it is skipped so that an empty "type" does not pass as known.
                for (const char *szName : s_aszDefinitionSprintTypes)
                    bKnown |= *szName && std::strcmp(szName, szType) == 0;
                EXPECT_TRUE(bKnown) << szType;
                EXPECT_TRUE(roTypes.insert(szType).second) << "a repeated sprint type is dropped: " << szType;
                // A sprint type may carry no rules: declared, it gives no bonus (a time-trial
                // split, a championship's intermediate sprint); a finish always has some.
                if (std::strncmp(szType, "finish", 6) == 0)
                    EXPECT_NE(poType->FirstChildElement("sprint_bonus"), nullptr) << szType;
                for (const tinyxml2::XMLElement *poRule = poType->FirstChildElement(); poRule; poRule = poRule->NextSiblingElement())
                {
                    ASSERT_STREQ(poRule->Name(), "sprint_bonus");
                    for (const char *szAttribute : {"source_in", "source_out"})
                        EXPECT_TRUE(fn_bIn(poRule->Attribute(szAttribute), {"SPRINT", "STAGE", "RACE", "RACE_FINAL"})) << szAttribute;
                    for (const char *szAttribute : {"type_in", "type_out"})
                        EXPECT_TRUE(fn_bIn(poRule->Attribute(szAttribute), {"TIME", "MOUNTAIN", "POINTS", "YOUNG", "TEAM", "MONEY", "LADDER"}))
                            << szAttribute;
                    // SPRINT is allowed as the source of a rule but not as its target. A missing
                    // "source_out" would pass this line, but it has already failed in the loop
                    // above.
                    EXPECT_FALSE(fn_bIn(poRule->Attribute("source_out"), {"SPRINT"})) << "no bonus on a sprint classification";
                    // A rule must list at least one rank.
                    ASSERT_NE(poRule->FirstChildElement(), nullptr);
                    for (const tinyxml2::XMLElement *poRank = poRule->FirstChildElement(); poRank; poRank = poRank->NextSiblingElement())
                        EXPECT_NE(poRank->Attribute("bonus"), nullptr);
                }
            }
        }
        // Every sprint of every stage of the race is declared (the race server looks each one
        // up when it starts): the stage's sprint name, turned into its code by the sprint-type
        // table, names a sprint type of the definition.
        const std::set<std::string> &roTypes = oTypesOfFile[oFile];
        // Steps through the keys from first to last inclusive, so a race's stages must have
        // consecutive keys.
        for (i32x iStage = poGame->GetIntData("STA_race.fkIDfirst_stage", EROW_Key, iRace);
             iStage <= poGame->GetIntData("STA_race.fkIDlast_stage", EROW_Key, iRace); iStage++)
        {
            std::string oStageFile = poGame->GetStringData("STA_stage.gene_sz_file", EROW_Key, iStage);
            SStageFile oStage;
            fn_vReadStage(World().m_oRoot + "/ZV_Stages/" + oStageFile, oStage);
            ASSERT_FALSE(oStage.m_oSprints.empty());
            for (const std::string &roSprint : oStage.m_oSprints)
            {
                i32x iCode = poGame->FindKeyFromString("STA_sprint_type.gene_sz_name", roSprint.c_str(), EROW_Key);
                // The range check also guards the index into the 20-entry name table on the next
                // line, so it has to be fatal.
                ASSERT_TRUE(iCode >= 1 && iCode <= 19) << roSprint;
                // If the table gives "finish_flatstage" the code 9, the definition must declare
                // entry 9, "finish_flat". The two spellings meet only through the code.
                EXPECT_EQ(roTypes.count(s_aszDefinitionSprintTypes[iCode]), 1u) << oStageFile << ": " << s_aszDefinitionSprintTypes[iCode];
            }
        }
    }
    std::vector<Plat_SDirEntry> oEntries;
    ASSERT_TRUE(Plat_fn_bListDirectory((World().m_oRoot + "/Classifications").c_str(), oEntries));
    EXPECT_EQ(oEntries.size(), oTypesOfFile.size());
}

// Loads each stage file of the folder and follows its road network in the order the calls need:
// the route's segments, the crossing of the local road, the road checks, and last the insertion of
// the city maps, which adds roads and would upset the counts made before it.
TEST(StageFiles, EveryStageHasItsRoadsCrossingAndTowns)
{
    ASSERT_TRUE(World().m_bWritten) << World().m_oError;
    std::vector<Plat_SDirEntry> oEntries;
    ASSERT_TRUE(Plat_fn_bListDirectory((World().m_oRoot + "/ZV_Stages").c_str(), oEntries));
    // The city maps are named relative to the content folder ("Blocs/CityMap/..."), so the base
    // path must point at the generated world before fnInsertCityMaps runs.
    fn_SetBasePath(World().m_oRoot.c_str());
    i32x aiCrossings[2] = {0, 0}; // X, T
    for (const Plat_SDirEntry &roEntry : oEntries)
    {
        SCOPED_TRACE(roEntry.m_oName);
        const ui32x uiReports = fn_uiAssertGetReportCount();
        StageDataPtr spStage = new StageData();
        ASSERT_EQ(LoadStageXml(spStage, (World().m_oRoot + "/ZV_Stages/" + roEntry.m_oName).c_str()), 0);
        RoadNetwork &roNetwork = *spStage->m_poRoadNetwork;
        const bool bCircuit = spStage->fnIsCircuit();
        // A circuit's lap is two national roads; the local road comes last.
        const ui32x uiRoads = bCircuit ? 3u : 2u;
        // Fatal, because the local road is fetched by the index uiRoads - 1 right after.
        ASSERT_EQ(roNetwork.fnGetNbRoads(), uiRoads);
        const Road &roLocal = *roNetwork.fnGetRoad(uiRoads - 1);
        // Every stretch of the route, the closing one on a circuit too, is a segment of a
        // national road in route order; on a circuit the first waypoint is no road's end, so
        // that the lap's route runs through it.
        const ui32x uiWaypoints = spStage->fnGetNbWaypoints();
        // An open route of n waypoints has n - 1 stretches, a circuit n. With 5 waypoints an open
        // route runs w = 0..3, while a circuit adds w = 4, which the modulo closes from 4 to 0.
        // With no waypoints the loop is not entered, so the modulo never divides by zero.
        for (ui32x w = 0; w + 1 < uiWaypoints + (bCircuit ? 1u : 0u); ++w)
        {
            const i32x iFrom = i32x(w), iTo = i32x((w + 1) % uiWaypoints);
            ui32x uiFound = 0;
            for (ui32x r = 0; r + 1 < uiRoads; ++r)
            {
                const Road &roRoad = *roNetwork.fnGetRoad(r);
                EXPECT_EQ(roRoad.fnGetRoadType(), 0);
                // Only a pair of neighbouring points in route direction counts; a segment drawn
                // backwards does not. Points with waypoint ID 0 are ruled out explicitly, so the
                // index returned for ID 0 does not matter.
                for (ui32x i = 0; i + 1 < roRoad.fnGetNbPoints(); ++i)
                    if (fn_iFindWaypointIndex(spStage, roRoad.m_vecPoints[i]->m_iWaypointID) == iFrom &&
                        roRoad.m_vecPoints[i]->m_iWaypointID != 0 &&
                        fn_iFindWaypointIndex(spStage, roRoad.m_vecPoints[i + 1]->m_iWaypointID) == iTo &&
                        roRoad.m_vecPoints[i + 1]->m_iWaypointID != 0)
                        ++uiFound;
            }
            // Zero would be a gap in the road under the route, two or more a stretch covered
            // twice.
            EXPECT_EQ(uiFound, 1u) << "the stretch from waypoint " << iFrom;
        }
        if (bCircuit)
            for (ui32x r = 0; r + 1 < uiRoads; ++r)
            {
                const Road &roRoad = *roNetwork.fnGetRoad(r);
                // The first and the last point, the two ends of the road.
                for (ui32x i : {0u, roRoad.fnGetNbPoints() - 1})
                {
                    const i32x iWaypoint = roRoad.m_vecPoints[i]->m_iWaypointID;
                    EXPECT_FALSE(iWaypoint != 0 && fn_iFindWaypointIndex(spStage, iWaypoint) == 0) << "road " << r;
                }
            }
        // Finds the first point of the local road that is tied to a node of another road; 0 marks
        // a point without one. The ASSERT after the loop turns "none found" into a failure before
        // the index is used.
        ui32x uiCrossing = 0;
        while (uiCrossing < roLocal.fnGetNbPoints() && roLocal.m_vecPoints[uiCrossing]->m_iIntersectingNode == 0)
            ++uiCrossing;
        ASSERT_LT(uiCrossing, roLocal.fnGetNbPoints());
        // A local road whose very first point is the crossing starts on the other road, a T; one
        // that meets it at a later point runs through it, an X.
        aiCrossings[uiCrossing == 0 ? 1 : 0]++;
        const RoadNode *poCrossed = RoadNode::s_fn_Find(roLocal.m_vecPoints[uiCrossing]->m_iIntersectingNode);
        ASSERT_NE(poCrossed, nullptr);
        const Road *poCrossedRoad = Road::s_fn_Find(poCrossed->m_iRoadID);
        ASSERT_NE(poCrossedRoad, nullptr);
        // The kind is read again from the crossed road's side, at its own point of the crossing,
        // and must agree with the position on the local road: 2 for a T, 0 for an X.
        EXPECT_EQ(poCrossedRoad->fnGetIntersectionType(poCrossedRoad->fnGetPointIndex(poCrossed->m_ID)),
                  uiCrossing == 0 ? 2 : 0);
        roNetwork.fnCheckRoads(spStage);
        EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports) << "the roads load and pass their checks quietly";
        // Both towns find their city maps and put their streets in place.
        Road::s_fn_vCreateRandom();
        roNetwork.fnInsertCityMaps(spStage);
        Road::s_fn_vDestroyRandom();
        EXPECT_EQ(roNetwork.m_iCityMapInstance, 2);
        // An open stage ends with 4 roads and a circuit with 5. The village therefore adds no road
        // of its own.
        EXPECT_EQ(roNetwork.fnGetNbRoads(), uiRoads + 2u) << "the small city's two side streets";
        EXPECT_EQ(roNetwork.fnGetRoad(uiRoads - 1)->fnGetNbPoints(), roLocal.fnGetNbPoints());
    }
    fn_SetBasePath("");
    // Each stage has one crossing of either kind, so only the world as a whole can be asked to
    // show both.
    EXPECT_GT(aiCrossings[0], 0) << "an X crossing";
    EXPECT_GT(aiCrossings[1], 0) << "a T crossing";
}
