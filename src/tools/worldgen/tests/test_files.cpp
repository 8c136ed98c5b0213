// The stage descriptions and classification definitions of the world, read back with TinyXML:
// only the elements and attributes their readers know, sprint and classification names from
// their tables, paved sections that open and close, and a top-view route whose checkpoints
// pair with the profile's so that every stretch can be fitted to it.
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

bool fn_bIn(const char *_szText, std::initializer_list<const char *> _oNames)
{
    for (const char *szName : _oNames)
        if (_szText && std::strcmp(_szText, szName) == 0)
            return true;
    return false;
}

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

struct SStageFile
{
    bool m_bCircuit = false;
    i32x m_iLoops = 0;
    bool m_bPaved = false;
    bool m_bTimeTrialStart = false;
    f64x m_dLength = 0.0; // world units, one lap
    std::vector<f64x> m_oProfileCheckpoints;
    std::vector<std::string> m_oSprints;
    std::vector<f64x> m_oX, m_oY;
    std::vector<bool> m_oIsCheckpoint;
};

// Reads a stage file the way the stage reader counts distances, checking its structure.
void fn_vReadStage(const std::string &_roPath, SStageFile &_roStage)
{
    tinyxml2::XMLDocument oDocument;
    ASSERT_EQ(oDocument.LoadFile(_roPath.c_str()), tinyxml2::XML_SUCCESS) << _roPath;
    const tinyxml2::XMLElement *poRoot = oDocument.RootElement();
    ASSERT_NE(poRoot, nullptr);
    bool bProfile = false, bTop = false;
    for (const tinyxml2::XMLElement *poChild = poRoot->FirstChildElement(); poChild; poChild = poChild->NextSiblingElement())
    {
        EXPECT_TRUE(fn_bIn(poChild->Name(), {"profile", "top", "other"})) << poChild->Name() << " (no roads yet)";
        if (std::strcmp(poChild->Name(), "profile") == 0)
        {
            bProfile = true;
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
                    _roStage.m_iLoops = po->IntAttribute("loop", 0);
                    EXPECT_GT(_roStage.m_iLoops, 0);
                }
                else if (std::strcmp(szName, "section") == 0)
                {
                    EXPECT_GT(po->DoubleAttribute("length", 0.0), 0.0);
                    EXPECT_NE(po->Attribute("slope"), nullptr);
                    _roStage.m_dLength += po->DoubleAttribute("length", 0.0) * 1000.0 * 0.1;
                }
                else if (std::strcmp(szName, "start") == 0)
                    _roStage.m_bTimeTrialStart = po->IntAttribute("itt", 0) != 0;
                else if (std::strcmp(szName, "checkpoint") == 0)
                    _roStage.m_oProfileCheckpoints.push_back(_roStage.m_dLength);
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
                    _roStage.m_oSprints.push_back(szType ? szType : "");
                }
            }
            EXPECT_FALSE(bOpen) << "pavement_end missing";
        }
        else if (std::strcmp(poChild->Name(), "top") == 0)
        {
            bTop = true;
            std::set<i32x> oNumbers;
            for (const tinyxml2::XMLElement *po = poChild->FirstChildElement(); po; po = po->NextSiblingElement())
            {
                ASSERT_STREQ(po->Name(), "point");
                ASSERT_NE(po->Attribute("x"), nullptr);
                ASSERT_NE(po->Attribute("y"), nullptr);
                EXPECT_TRUE(oNumbers.insert(po->IntAttribute("waypoint", 0)).second) << "waypoint numbers differ";
                _roStage.m_oX.push_back(po->DoubleAttribute("x"));
                _roStage.m_oY.push_back(po->DoubleAttribute("y"));
                _roStage.m_oIsCheckpoint.push_back(po->Attribute("checkpoint") != nullptr);
            }
        }
    }
    EXPECT_TRUE(bProfile && bTop);
}

// The pairing and stretch conditions under which the route fits its profile.
void fn_vExpectRouteFitsProfile(const SStageFile &_roStage)
{
    size_t n = _roStage.m_oX.size();
    ASSERT_GE(n, 3u);
    auto Segment = [&](size_t a, size_t b) { return std::hypot(_roStage.m_oX[b] - _roStage.m_oX[a], _roStage.m_oY[b] - _roStage.m_oY[a]); };
    f64x dRoute = 0.0;
    std::vector<f64x> oA;
    for (size_t w = 1; w < n; w++)
    {
        dRoute += Segment(w - 1, w);
        if (_roStage.m_oIsCheckpoint[w])
            oA.push_back(dRoute);
    }
    if (_roStage.m_bCircuit)
        dRoute += Segment(n - 1, 0);
    ASSERT_FALSE(oA.empty()) << "the route has checkpoints";
    if (!_roStage.m_oIsCheckpoint[n - 1])
        oA.push_back(dRoute);
    std::vector<f64x> oB = _roStage.m_oProfileCheckpoints;
    if (oB.empty() || std::fabs(oB.back() - _roStage.m_dLength) > 1e-3)
        oB.push_back(_roStage.m_dLength);
    ASSERT_EQ(oA.size(), oB.size()) << "checkpoints of the top view and of the profile pair up";
    f64x c = oB.back() / dRoute;
    EXPECT_NEAR(c, 1.0, 0.01) << "the route is drawn at the profile's scale";
    // Each stretch: at least one waypoint between its checkpoints, and a target no shorter than
    // its chord.
    size_t uiStart = 0;
    size_t uiStretch = 0;
    for (size_t j = 1; j < n; j++)
    {
        if (!_roStage.m_oIsCheckpoint[j] && j != n - 1)
            continue;
        size_t uiEnd = (_roStage.m_bCircuit && j == n - 1) ? 0 : j;
        size_t uiPoints = j - uiStart + 1 + (uiEnd == 0 ? 1 : 0);
        f64x dTarget = uiStretch == 0 ? oB[0] : oB[uiStretch] - oB[uiStretch - 1];
        EXPECT_GE(uiPoints, 3u) << "stretch " << uiStretch;
        EXPECT_GE(dTarget + 1e-3, Segment(uiStart, uiEnd) * c) << "stretch " << uiStretch;
        uiStart = j;
        uiStretch++;
    }
    EXPECT_EQ(uiStretch, oB.size());
}

std::vector<i32x> fn_oStageKeys()
{
    std::vector<i32x> oKeys;
    DBS_CTable *poStages = World().m_poGame ? World().m_poGame->GetTable(0x95FF) : nullptr;
    for (i32x r = 0; poStages && r < poStages->GetNumRows(); r++)
        oKeys.push_back(poStages->GetKeyFromIndex(r));
    return oKeys;
}
} // namespace

TEST(StageFiles, EveryStageFileHasTheStructureItsReaderExpects)
{
    ASSERT_TRUE(World().m_bWritten) << World().m_oError;
    DBS_CDatabaseData *poGame = World().m_poGame;
    ASSERT_NE(poGame, nullptr);
    std::set<std::string> oFiles;
    bool bCircuit = false, bPaved = false;
    for (i32x iStage : fn_oStageKeys())
    {
        std::string oFile = poGame->GetStringData("STA_stage.gene_sz_file", EROW_Key, iStage);
        SCOPED_TRACE(oFile);
        EXPECT_EQ(oFile, poGame->GetStringData("STA_stage.gene_sz_file_ladder", EROW_Key, iStage));
        if (!oFiles.insert(oFile).second)
            continue;
        SStageFile oStage;
        fn_vReadStage(World().m_oRoot + "/ZV_Stages/" + oFile, oStage);
        if (HasFatalFailure())
            return;
        fn_vExpectRouteFitsProfile(oStage);
        bCircuit |= oStage.m_bCircuit;
        bPaved |= oStage.m_bPaved;
        // The database agrees with the file: length in km, cobbles, the kind of stage.
        f64x dKm = oStage.m_dLength * 0.01 * (oStage.m_bCircuit ? oStage.m_iLoops : 1);
        EXPECT_NEAR(poGame->GetFloatData("STA_stage.gene_f_length", EROW_Key, iStage), dKm, 0.05);
        EXPECT_EQ(poGame->GetIntData("STA_stage.gene_b_cobbles", EROW_Key, iStage), oStage.m_bPaved ? 1 : 0);
        i32x iType = poGame->GetIntData("STA_stage.fkIDstage_type", EROW_Key, iStage);
        EXPECT_EQ(oStage.m_bTimeTrialStart, iType == 2);
        ASSERT_FALSE(oStage.m_oSprints.empty());
        const std::string &roFinish = oStage.m_oSprints.back();
        EXPECT_EQ(roFinish.compare(0, 7, "finish_"), 0) << "the last sprint is the finish";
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
    EXPECT_EQ(oFiles.count("top_france_grandtour_stage_9.xml"), 1u);
    EXPECT_EQ(oFiles.count("top_france_grandtour_stage_10.xml"), 1u);
    // Every file of the folder belongs to a stage.
    std::vector<Plat_SDirEntry> oEntries;
    ASSERT_TRUE(Plat_fn_bListDirectory((World().m_oRoot + "/ZV_Stages").c_str(), oEntries));
    EXPECT_EQ(oEntries.size(), oFiles.size());
}

TEST(ClassificationFiles, EveryDefinitionParsesAndCoversItsStagesFinishes)
{
    DBS_CDatabaseData *poGame = World().m_poGame;
    ASSERT_NE(poGame, nullptr);
    DBS_CTable *poRaces = poGame->GetTable(0x85FF);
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
                for (const char *szName : s_aszDefinitionSprintTypes)
                    bKnown |= *szName && std::strcmp(szName, szType) == 0;
                EXPECT_TRUE(bKnown) << szType;
                EXPECT_TRUE(roTypes.insert(szType).second) << "a repeated sprint type is dropped: " << szType;
                ASSERT_NE(poType->FirstChildElement("sprint_bonus"), nullptr);
                for (const tinyxml2::XMLElement *poRule = poType->FirstChildElement(); poRule; poRule = poRule->NextSiblingElement())
                {
                    ASSERT_STREQ(poRule->Name(), "sprint_bonus");
                    for (const char *szAttribute : {"source_in", "source_out"})
                        EXPECT_TRUE(fn_bIn(poRule->Attribute(szAttribute), {"SPRINT", "STAGE", "RACE", "RACE_FINAL"})) << szAttribute;
                    for (const char *szAttribute : {"type_in", "type_out"})
                        EXPECT_TRUE(fn_bIn(poRule->Attribute(szAttribute), {"TIME", "MOUNTAIN", "POINTS", "YOUNG", "TEAM", "MONEY", "LADDER"}))
                            << szAttribute;
                    EXPECT_FALSE(fn_bIn(poRule->Attribute("source_out"), {"SPRINT"})) << "no bonus on a sprint classification";
                    ASSERT_NE(poRule->FirstChildElement(), nullptr);
                    for (const tinyxml2::XMLElement *poRank = poRule->FirstChildElement(); poRank; poRank = poRank->NextSiblingElement())
                        EXPECT_NE(poRank->Attribute("bonus"), nullptr);
                }
            }
        }
        // The finish of every stage of the race has its rules: the stage's sprint name, turned
        // into its code by the sprint-type table, names a sprint type of the definition.
        const std::set<std::string> &roTypes = oTypesOfFile[oFile];
        for (i32x iStage = poGame->GetIntData("STA_race.fkIDfirst_stage", EROW_Key, iRace);
             iStage <= poGame->GetIntData("STA_race.fkIDlast_stage", EROW_Key, iRace); iStage++)
        {
            std::string oStageFile = poGame->GetStringData("STA_stage.gene_sz_file", EROW_Key, iStage);
            SStageFile oStage;
            fn_vReadStage(World().m_oRoot + "/ZV_Stages/" + oStageFile, oStage);
            ASSERT_FALSE(oStage.m_oSprints.empty());
            i32x iCode = poGame->FindKeyFromString("STA_sprint_type.gene_sz_name", oStage.m_oSprints.back().c_str(), EROW_Key);
            ASSERT_TRUE(iCode >= 1 && iCode <= 19) << oStage.m_oSprints.back();
            EXPECT_EQ(roTypes.count(s_aszDefinitionSprintTypes[iCode]), 1u) << oStageFile << ": " << s_aszDefinitionSprintTypes[iCode];
        }
    }
    std::vector<Plat_SDirEntry> oEntries;
    ASSERT_TRUE(Plat_fn_bListDirectory((World().m_oRoot + "/Classifications").c_str(), oEntries));
    EXPECT_EQ(oEntries.size(), oTypesOfFile.size());
}
