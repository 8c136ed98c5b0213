// The world's files: the local database, the stage descriptions, the classification
// definitions, and the writer that builds them in a temporary folder and swaps them in.
#include "platform/Plat_Path.h"
#include "tools/worldgen/WG_Rows.h"
#include "tools/worldgen/WG_Schema.h"
#include "tools/worldgen/WG_World.h"
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <set>

const char *const WG_g_aszWorldFolders[WG_NB_WORLD_FOLDERS] = {"database", "ZV_Stages", "Classifications",
                                                                "Blocs/CityMap"};
const char *const WG_g_aszKeptFolders[WG_NB_KEPT_FOLDERS] = {"ZV_Stages/textures"};
const char *const WG_g_szVillageMap = "village_1.xml";
const char *const WG_g_szSmallCityMap = "small_1.xml";
bool (*WG_g_pfnMayWrite)(const std::string &_roPath) = nullptr;

bool WG_fn_bFillLocalDatabase(DBS_CDatabaseData &_roDatabase)
{
    i32x iFailures = 0;
    auto Row = [&](i32x _iTable, i32x _iKey) { return WG_CRow(_roDatabase, _iTable, _iKey, iFailures); };
    // Options: the value -1 takes the default; row 29 asks for the first-run defaults and the
    // detection. The defaults are what the framework takes without "GraphicConfig.xml" (shader
    // model 3, a window): the first run writes them into that file, so they decide the start.
    struct SOption { i32x m_iKey; const char *m_szName; f32x m_fDefault; };
    const SOption aOptions[] = {{1, "shader_model", 3.0f},    {3, "rider_detail", 2.0f},   {5, "rider_lod", 2.0f},
                                {8, "border_detail", 2.0f},   {9, "audience_detail", 2.0f}, {10, "forest_detail", 2.0f},
                                {11, "screen_width", 1024.0f}, {12, "screen_height", 768.0f}, {13, "bit_depth", 32.0f},
                                {16, "city_detail", 1.0f},    {17, "race_time_factor", 2.0f}, {18, "race_switch_a", 0.0f},
                                {19, "race_switch_b", 0.0f},  {20, "race_switch_c", 1.0f},  {23, "kept_a", 1.0f},
                                {24, "kept_b", 1.0f},         {25, "kept_c", 1.0f},         {27, "language", 1.0f},
                                {29, "first_run", 1.0f},      {30, "full_screen", 0.0f},    {32, "jersey_textures", 0.0f},
                                {33, "multisample_type", 0.0f}, {34, "hardware_mouse", 1.0f}};
    for (const SOption &roOption : aOptions)
        Row(0xD3, roOption.m_iKey)
            .s(0x01, roOption.m_szName)
            .f(0x02, roOption.m_iKey == 29 ? 1.0f : -1.0f)
            .f(0x05, roOption.m_fDefault)
            .f(0x06, 0.0f);
    for (i32x a = 1; a <= 37; a++)
        Row(0xB3, a).s(0x01, a == 26 ? std::string("SimulatingRace") : "Action" + std::to_string(a));
    for (i32x s = 1; s <= 30; s++)
        Row(0xB4, s).s(0x01, "State" + std::to_string(s));
    const f32x afFactors[] = {0.5f, 1.0f, 2.0f, 4.0f};
    for (i32x f = 1; f <= 4; f++)
        Row(0x86, f).f(0x01, afFactors[f - 1]);
    const char *const aszLanguages[] = {"English", "French",  "German", "Dutch",  "Italian", "Spanish",
                                        "Danish",  "Polish",  "",       "",       "Portuguese"};
    for (i32x l = 1; l <= 11; l++)
        if (*aszLanguages[l - 1])
            Row(0x6E, l).s(0x01, aszLanguages[l - 1]).i(0x03, l == 1 ? 1 : 0);
    // The custom tour being edited: the defaults of a new tour.
    Row(0xD5, 1).s(0x01, "Custom Tour").i(0x02, 21).i(0x03, 1).i(0x04, 2).s(0x09, "CustomTour.xml");
    for (i32x k = 1; k <= 21; k++)
        Row(0xD6, k)
            .s(0x01, "Stage " + std::to_string(k))
            .s(0x02, "top_france_grandtour_stage_10.xml")
            .i(0x03, 4)
            .i(0x04, 1)
            .i(0x05, 4)
            .f(0x06, 1.0f)
            .i(0x08, k)
            .i(0x09, 20);
    return iFailures == 0;
}

namespace
{
std::string fn_oFormat(const char *_szFormat, ...) __attribute__((format(printf, 1, 2)));
std::string fn_oFormat(const char *_szFormat, ...)
{
    char szBuffer[512];
    va_list oArgs;
    va_start(oArgs, _szFormat);
    std::vsnprintf(szBuffer, sizeof(szBuffer), _szFormat, oArgs);
    va_end(oArgs);
    return szBuffer;
}

const char *fn_szSprintName(const char *_szType)
{
    if (std::string(_szType).compare(0, 6, "finish") == 0)
        return "Finish";
    if (std::string(_szType).compare(0, 8, "mountain") == 0)
        return "Summit";
    if (std::string(_szType) == "timetrial_split")
        return "Split";
    return "Sprint";
}

// One bonus rule of a classification definition.
std::string fn_oRule(const char *_szSourceIn, const char *_szTypeIn, const char *_szSourceOut, const char *_szTypeOut,
                     std::initializer_list<i32x> _oBonuses)
{
    std::string oText = fn_oFormat("\t\t<sprint_bonus source_in=\"%s\" type_in=\"%s\" source_out=\"%s\" type_out=\"%s\">\n",
                                   _szSourceIn, _szTypeIn, _szSourceOut, _szTypeOut);
    for (i32x iBonus : _oBonuses)
        oText += fn_oFormat("\t\t\t<rank bonus=\"%d\"/>\n", iBonus);
    return oText + "\t\t</sprint_bonus>\n";
}

std::string fn_oSprintType(const char *_szType, const std::string &_roRules)
{
    return fn_oFormat("\t<sprint_type type=\"%s\">\n", _szType) + _roRules + "\t</sprint_type>\n";
}

// A sprint type declared without rules: its sprints give no bonus, and the race server, which
// looks every sprint of a stage up, still finds it.
std::string fn_oSprintTypeWithoutBonus(const char *_szType) { return fn_oFormat("\t<sprint_type type=\"%s\"/>\n", _szType); }

std::string fn_oRoadPoint(f64x _dX, f64x _dY, i32x _iID, const std::string &_roExtra = "")
{
    return fn_oFormat("\t\t\t<point ID=\"%d\" x=\"%.1f\" y=\"%.1f\"%s/>\n", _iID, _dX, _dY, _roExtra.c_str());
}

// The roads of a stage: a national road through every waypoint (the waypoints' own texts, so
// that the stage reader links them) and a local road leaving it at the middle waypoint, to its
// right (outwards on a circuit, which turns left). The local road crosses the national road (X)
// on stages of even key and ends on it (T) on the others; a small city and, further out, a
// village stand on it, far enough from every plain node for the city-distance check.
//
// A road never closes on itself (two nodes of one road on one spot are a fault) and never ends
// on another road's end, so a circuit's lap is two national roads: one through the first
// waypoint, where the lap's route begins and ends without a seam, ending on the other at a
// quarter of the lap either side; the other runs through the rest of the lap and a short
// straight way on past both junctions.
std::string fn_oRoads(const WG_SStage &_roStage, const std::vector<std::pair<f64x, f64x>> &_roWaypoints)
{
    const size_t uiCount = _roWaypoints.size();
    const size_t uiCross = uiCount / 2;
    std::string oText = "\t<roads>\n";
    i32x iID = 0;
    // The file ID of the node that the local road meets.
    i32x iCrossID = 0;
    if (_roStage.m_iLoops > 0 && uiCount >= 4)
    {
        // Junctions on either side of the first waypoint, within half a lap of it, so that each
        // stretch through it runs the short way round; the middle waypoint lies between them.
        const size_t uiFirst = std::max<size_t>(1, uiCount / 4), uiLast = uiCount - uiFirst;
        // Well beyond the 20 units a junction takes off each segment that meets it.
        const f64x dRunOn = 80.0;
        auto Beyond = [&](size_t _uiEnd, size_t _uiInner, i32x _iID) {
            f64x dDX = _roWaypoints[_uiEnd].first - _roWaypoints[_uiInner].first;
            f64x dDY = _roWaypoints[_uiEnd].second - _roWaypoints[_uiInner].second;
            const f64x dLength = std::sqrt(dDX * dDX + dDY * dDY);
            return fn_oRoadPoint(_roWaypoints[_uiEnd].first + dDX / dLength * dRunOn,
                                 _roWaypoints[_uiEnd].second + dDY / dLength * dRunOn, _iID);
        };
        oText += "\t\t<road type=\"0\">\n";
        oText += Beyond(uiFirst, uiFirst + 1, ++iID);
        const i32x iFirstJunction = iID + 1;
        for (size_t w = uiFirst; w <= uiLast; ++w)
        {
            oText += fn_oRoadPoint(_roWaypoints[w].first, _roWaypoints[w].second, ++iID);
            if (w == uiCross)
                iCrossID = iID;
        }
        const i32x iLastJunction = iID;
        oText += Beyond(uiLast, uiLast - 1, ++iID);
        oText += "\t\t</road>\n\t\t<road type=\"0\">\n";
        for (size_t w = uiLast; w != uiFirst + 1; w = (w + 1) % uiCount)
        {
            const bool bJunction = w == uiLast || w == uiFirst;
            oText += fn_oRoadPoint(_roWaypoints[w].first, _roWaypoints[w].second, ++iID,
                                   bJunction ? fn_oFormat(" intersect_road=\"%d\"", w == uiLast ? iLastJunction : iFirstJunction)
                                             : std::string());
        }
        oText += "\t\t</road>\n";
    }
    else
    {
        oText += "\t\t<road type=\"0\">\n";
        for (const auto &roWaypoint : _roWaypoints)
            oText += fn_oRoadPoint(roWaypoint.first, roWaypoint.second, ++iID);
        oText += "\t\t</road>\n";
        iCrossID = i32x(uiCross + 1);
    }
    const auto &roPrevious = _roWaypoints[(uiCross + uiCount - 1) % uiCount];
    const auto &roNext = _roWaypoints[(uiCross + 1) % uiCount];
    f64x dDX = roNext.first - roPrevious.first, dDY = roNext.second - roPrevious.second;
    const f64x dLength = std::sqrt(dDX * dDX + dDY * dDY);
    dDX /= dLength;
    dDY /= dLength;
    const f64x dX = _roWaypoints[uiCross].first, dY = _roWaypoints[uiCross].second;
    auto Out = [&](f64x _dDistance, i32x _iID, const std::string &_roExtra) {
        return fn_oRoadPoint(dX + dDY * _dDistance, dY - dDX * _dDistance, _iID, _roExtra);
    };
    oText += "\t\t<road type=\"2\">\n";
    if (_roStage.m_iKey % 2 == 0)
        oText += Out(-150.0, ++iID, "");
    oText += fn_oRoadPoint(dX, dY, ++iID, fn_oFormat(" intersect_road=\"%d\"", iCrossID));
    oText += Out(700.0, ++iID, fn_oFormat(" city=\"3\" city_xml=\"%s\"", WG_g_szSmallCityMap));
    oText += Out(1400.0, ++iID, fn_oFormat(" city=\"2\" city_xml=\"%s\" city_side=\"left\"", WG_g_szVillageMap));
    oText += Out(1800.0, ++iID, "");
    return oText + "\t\t</road>\n\t</roads>\n";
}

bool fn_bMayWrite(const std::string &_roPath)
{
    return !WG_g_pfnMayWrite || WG_g_pfnMayWrite(_roPath);
}

bool fn_bWriteText(const std::string &_roPath, const std::string &_roText)
{
    if (!fn_bMayWrite(_roPath))
        return false;
    FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "wb");
    if (!pFile)
        return false;
    bool bOk = std::fwrite(_roText.data(), 1, _roText.size(), pFile) == _roText.size();
    return std::fclose(pFile) == 0 && bOk;
}

std::string fn_oParentFolder(const std::string &_roPath)
{
    const size_t uiSlash = _roPath.rfind('/');
    return uiSlash == std::string::npos ? std::string(".") : _roPath.substr(0, uiSlash);
}
} // namespace

bool WG_fn_bRemoveTree(const std::string &_roPath)
{
    if (!Plat_fn_bIsDirectory(_roPath.c_str()))
        return !Plat_fn_bFileExists(_roPath.c_str()) || Plat_fn_bRemoveFile(_roPath.c_str());
    std::vector<Plat_SDirEntry> oEntries;
    if (!Plat_fn_bListDirectory(_roPath.c_str(), oEntries))
        return false;
    for (const Plat_SDirEntry &roEntry : oEntries)
        if (!WG_fn_bRemoveTree(_roPath + "/" + roEntry.m_oName))
            return false;
    return Plat_fn_bRemoveDirectory(_roPath.c_str());
}

bool WG_fn_bPlaceFiles(const std::string &_roContent, const char *_szTemporarySuffix,
                       const std::vector<std::string> &_rvecPaths,
                       const std::function<bool(size_t, const std::string &)> &_rfnWrite, std::string &_roError)
{
    const std::string oNew = _roContent + _szTemporarySuffix;
    // A leftover of an interrupted run is only ever our own temporary folder.
    if (!WG_fn_bRemoveTree(oNew))
    {
        _roError = "cannot remove the leftover " + oNew;
        return false;
    }
    for (size_t ui = 0; ui < _rvecPaths.size(); ui++)
    {
        const std::string oPath = oNew + "/" + _rvecPaths[ui];
        if (!Plat_fn_bMakeDirectories(fn_oParentFolder(oPath).c_str()) || !_rfnWrite(ui, oPath))
        {
            _roError = "cannot write " + oPath;
            WG_fn_bRemoveTree(oNew);
            return false;
        }
    }
    // Every file is complete before the first one moves: each rename replaces one file whole.
    for (const std::string &roPath : _rvecPaths)
    {
        const std::string oTarget = _roContent + "/" + roPath;
        if (!Plat_fn_bMakeDirectories(fn_oParentFolder(oTarget).c_str()) ||
            !Plat_fn_bRenameFile((oNew + "/" + roPath).c_str(), oTarget.c_str()))
        {
            _roError = "cannot move " + roPath + " into " + _roContent;
            WG_fn_bRemoveTree(oNew);
            return false;
        }
    }
    WG_fn_bRemoveTree(oNew);
    return true;
}

std::string WG_fn_oStageXml(const WG_SStage &_roStage)
{
    std::string oText = "<stage>\n\t<profile>\n";
    if (_roStage.m_iLoops > 0)
        oText += fn_oFormat("\t\t<circuit loop=\"%d\"/>\n", _roStage.m_iLoops);
    oText += fn_oFormat("\t\t<start altitude=\"%.1f\"%s/>\n", f64x(_roStage.m_fStartAltitude),
                        _roStage.m_iType == 2 ? " itt=\"1\"" : "");
    for (const WG_SSection &roSection : _roStage.m_oSections)
    {
        if (roSection.m_bPavedBegin)
            oText += "\t\t<pavement_begin/>\n";
        oText += fn_oFormat("\t\t<section length=\"%.1f\" slope=\"%.1f\"/>\n", f64x(roSection.m_fLengthKm),
                            f64x(roSection.m_fSlope));
        if (roSection.m_bPavedEnd)
            oText += "\t\t<pavement_end/>\n";
        if (roSection.m_bCheckpoint)
            oText += "\t\t<checkpoint/>\n";
        if (roSection.m_szSprint)
            oText += fn_oFormat("\t\t<sprint type=\"%s\" name=\"%s\"/>\n", roSection.m_szSprint,
                                fn_szSprintName(roSection.m_szSprint));
    }
    oText += "\t</profile>\n\t<top>\n";
    // The route seen from above: one waypoint at the start and one at the end of every
    // section, each stretch as long as its section on the road (100 world units a kilometre),
    // turning at every waypoint so that no stretch is straight. A circuit is a regular polygon
    // whose last corner closes on the first.
    const f64x dPi = 3.14159265358979323846;
    size_t uiCount = _roStage.m_oSections.size();
    bool bCircuit = _roStage.m_iLoops > 0;
    f64x dX = 0.0;
    f64x dY = 0.0;
    f64x dHeading = 0.3;
    std::vector<std::pair<f64x, f64x>> oWaypoints;
    for (size_t w = 0; w <= uiCount; w++)
    {
        if (bCircuit && w == uiCount)
            break;
        bool bCheckpoint = w > 0 && _roStage.m_oSections[w - 1].m_bCheckpoint;
        oText += fn_oFormat("\t\t<point x=\"%.1f\" y=\"%.1f\" waypoint=\"%d\"%s/>\n", dX, dY, i32x(w + 1),
                            bCheckpoint ? " checkpoint=\"1\"" : "");
        oWaypoints.push_back({dX, dY});
        if (w == uiCount)
            break;
        f64x dLength = f64x(_roStage.m_oSections[w].m_fLengthKm) * 100.0;
        // An open route runs on past the finish as far as the stage builder's run-out (200),
        // which it adds to the profile: route and profile then have the same length, and every
        // stretch between checkpoints keeps its own length when fitted to the profile.
        if (!bCircuit && w + 1 == uiCount)
            dLength += 200.0;
        dX += std::cos(dHeading) * dLength;
        dY += std::sin(dHeading) * dLength;
        dHeading += bCircuit ? 2.0 * dPi / f64x(uiCount) : (w % 2 ? 0.45 : -0.45);
    }
    oText += "\t</top>\n" + fn_oRoads(_roStage, oWaypoints);
    if (_roStage.m_bSea)
    {
        // A sea level over a hollow that the stage builder's terrain has beside this stage's
        // start, clear of the roads: the hollow floods and the roads stay dry.
        oText += "\t<landscape>\n\t\t<constraint x=\"830.0\" y=\"1800.0\" z=\"575.0\" radius_m=\"1000.0\" sea=\"1\"/>\n"
                 "\t</landscape>\n";
    }
    oText += "\t<other>\n\t\t<kit name=\"Center\"/>\n\t\t<audience density=\"normal\"/>\n"
             "\t\t<forest density=\"1\"/>\n\t</other>\n</stage>\n";
    return oText;
}

std::string WG_fn_oCityMapXml(i32x _iSize)
{
    // Made for the road it replaces a node of: the main road runs along +x through the map's
    // middle, its route as long on the map as in the profile. The village is one street with
    // its houses left to the corner rule; the small city has two side streets.
    const bool bVillage = _iSize <= 2;
    const f64x dHalf = bVillage ? 100.0 : 150.0;
    std::string oText = fn_oFormat("<stage>\n\t<profile>\n\t\t<section length=\"%.1f\" slope=\"0.0\"/>\n"
                                   "\t</profile>\n\t<top>\n",
                                   dHalf * 2.0 / 100.0);
    oText += fn_oFormat("\t\t<point x=\"%.1f\" y=\"0.0\" waypoint=\"1\"/>\n\t\t<point x=\"%.1f\" y=\"0.0\" waypoint=\"2\"/>\n",
                        -dHalf, dHalf);
    oText += fn_oFormat("\t</top>\n\t<roads>\n\t\t<road type=\"%d\">\n", bVillage ? 2 : 1);
    if (bVillage)
        oText += fn_oRoadPoint(-dHalf, 0.0, 1) + fn_oRoadPoint(0.0, 0.0, 2) + fn_oRoadPoint(dHalf, 0.0, 3) + "\t\t</road>\n";
    else
        oText += fn_oRoadPoint(-dHalf, 0.0, 1) + fn_oRoadPoint(-50.0, 0.0, 2) + fn_oRoadPoint(50.0, 0.0, 3) +
                 fn_oRoadPoint(dHalf, 0.0, 4) + "\t\t</road>\n\t\t<road type=\"2\">\n" +
                 fn_oRoadPoint(-50.0, 0.0, 5, " intersect_road=\"2\"") + fn_oRoadPoint(-50.0, 120.0, 6) +
                 fn_oRoadPoint(-20.0, 200.0, 7) + "\t\t</road>\n\t\t<road type=\"2\">\n" +
                 fn_oRoadPoint(50.0, 0.0, 8, " intersect_road=\"3\"") + fn_oRoadPoint(50.0, -150.0, 9) +
                 "\t\t</road>\n";
    return oText + "\t</roads>\n</stage>\n";
}

std::string WG_fn_oClassificationXml(const WG_SRace &_roRace)
{
    std::string oText = "<classifications>\n";
    const std::string oMoney = fn_oRule("STAGE", "TIME", "STAGE", "MONEY", {8000, 4000, 2000, 1000, 500});
    if (_roRace.m_eKind == WG_ERACE_StageRace)
    {
        const std::string oTime = fn_oRule("SPRINT", "TIME", "STAGE", "TIME", {20, 12, 8});
        const std::string oFlatPoints = fn_oRule("SPRINT", "TIME", "STAGE", "POINTS", {35, 30, 26, 24, 22, 20, 18, 16, 14, 12});
        const std::string oHillPoints = fn_oRule("SPRINT", "TIME", "STAGE", "POINTS", {25, 22, 20, 18, 16, 14, 12, 10});
        oText += fn_oSprintType("mountain_hc", fn_oRule("SPRINT", "TIME", "STAGE", "MOUNTAIN", {20, 15, 12, 10, 8, 6, 4, 2}));
        oText += fn_oSprintType("mountain_1", fn_oRule("SPRINT", "TIME", "STAGE", "MOUNTAIN", {15, 12, 10, 8, 6, 4}));
        oText += fn_oSprintType("mountain_2", fn_oRule("SPRINT", "TIME", "STAGE", "MOUNTAIN", {10, 8, 6, 4}));
        oText += fn_oSprintType("mountain_3", fn_oRule("SPRINT", "TIME", "STAGE", "MOUNTAIN", {4, 2, 1}));
        oText += fn_oSprintType("mountain_4", fn_oRule("SPRINT", "TIME", "STAGE", "MOUNTAIN", {1}));
        oText += fn_oSprintType("sprint_bonif", fn_oRule("SPRINT", "TIME", "STAGE", "TIME", {6, 4, 2}) +
                                                    fn_oRule("SPRINT", "TIME", "STAGE", "POINTS", {6, 4, 2}));
        oText += fn_oSprintType("finish_flat", oTime + oFlatPoints + oMoney);
        oText += fn_oSprintType("finish_hill", oTime + oHillPoints + oMoney);
        oText += fn_oSprintType("finish_mountain_1",
                                oTime + fn_oRule("SPRINT", "TIME", "STAGE", "MOUNTAIN", {30, 24, 20, 16, 12, 8}) +
                                    oHillPoints + oMoney);
        oText += fn_oSprintType("finish_race",
                                oTime + oHillPoints + oMoney +
                                    fn_oRule("RACE", "TIME", "RACE_FINAL", "MONEY", {100000, 50000, 25000}));
        oText += fn_oSprintType("finish_itt", fn_oRule("STAGE", "TIME", "STAGE", "POINTS", {15, 12, 10, 8, 6}) + oMoney);
        oText += fn_oSprintType("finish_ttt", fn_oRule("STAGE", "TEAM", "STAGE", "MONEY", {20000, 10000, 5000}));
        oText += fn_oSprintTypeWithoutBonus("timetrial_split");
    }
    else if (_roRace.m_eKind == WG_ERACE_OneDay)
    {
        oText += fn_oSprintType("mountain_2", fn_oRule("SPRINT", "TIME", "STAGE", "MOUNTAIN", {10, 8, 6, 4}));
        oText += fn_oSprintType("mountain_3", fn_oRule("SPRINT", "TIME", "STAGE", "MOUNTAIN", {4, 2, 1}));
        oText += fn_oSprintType("sprint_bonif", fn_oRule("SPRINT", "TIME", "STAGE", "POINTS", {6, 4, 2}));
        oText += fn_oSprintType("finish_classic", fn_oRule("SPRINT", "TIME", "STAGE", "POINTS", {25, 20, 16, 13, 11}) +
                                                      fn_oRule("STAGE", "TIME", "RACE_FINAL", "MONEY", {20000, 10000, 5000}));
    }
    else
    {
        oText += fn_oSprintType("finish_classic", fn_oRule("STAGE", "TIME", "RACE_FINAL", "MONEY", {15000, 8000, 4000}));
        oText += fn_oSprintType("finish_itt", fn_oRule("STAGE", "TIME", "RACE_FINAL", "MONEY", {10000, 5000, 2500}));
        oText += fn_oSprintType("mountain_3", fn_oRule("SPRINT", "TIME", "STAGE", "MOUNTAIN", {3, 2, 1}));
        oText += fn_oSprintTypeWithoutBonus("sprint_bonif");
        oText += fn_oSprintTypeWithoutBonus("timetrial_split");
    }
    return oText + "</classifications>\n";
}

bool WG_fn_bBuildGameDatabase(DBS_CDatabaseData &_roDatabase, ui32x _uiSeed)
{
    return WG_fn_bDefineSchema(_roDatabase, WG_EDATABASE_Game) &&
           WG_fn_bFillGameDatabase(_roDatabase, WG_fn_oPlanWorld(_uiSeed));
}

bool WG_fn_bBuildLocalDatabase(DBS_CDatabaseData &_roDatabase)
{
    return WG_fn_bDefineSchema(_roDatabase, WG_EDATABASE_Local) && WG_fn_bFillLocalDatabase(_roDatabase);
}

bool WG_fn_bWriteWorld(const char *_szFolder, ui32x _uiSeed, std::string &_roError)
{
    std::string oRoot = _szFolder ? _szFolder : "";
    if (oRoot.empty() || Plat_fn_bFileExists(oRoot.c_str()))
    {
        _roError = "the output folder \"" + oRoot + "\" must not exist";
        return false;
    }
    for (const char *szFolder : {"/database/original", "/ZV_Stages", "/Classifications", "/Blocs/CityMap/Village",
                                 "/Blocs/CityMap/Small"})
        if (!Plat_fn_bMakeDirectories((oRoot + szFolder).c_str()))
        {
            _roError = "cannot create " + oRoot + szFolder;
            return false;
        }

    WG_SWorld oWorld = WG_fn_oPlanWorld(_uiSeed);
    {
        DBS_CDatabaseData oGame(nullptr);
        oGame.SetName("DATABASE_SERVER");
        std::string oPath = oRoot + "/database/original/database.cdb";
        if (!WG_fn_bDefineSchema(oGame, WG_EDATABASE_Game) || !WG_fn_bFillGameDatabase(oGame, oWorld))
        {
            _roError = "the game database does not match its schema";
            return false;
        }
        if (!fn_bMayWrite(oPath) || !oGame.Save(oPath.c_str(), false))
        {
            _roError = "cannot write " + oPath;
            return false;
        }
    }
    {
        DBS_CDatabaseData oLocal(nullptr);
        oLocal.SetName("DATABASE_LOCAL");
        std::string oPath = oRoot + "/database/local.cdb";
        if (!WG_fn_bDefineSchema(oLocal, WG_EDATABASE_Local) || !WG_fn_bFillLocalDatabase(oLocal))
        {
            _roError = "the local database does not match its schema";
            return false;
        }
        if (!fn_bMayWrite(oPath) || !oLocal.Save(oPath.c_str(), false))
        {
            _roError = "cannot write " + oPath;
            return false;
        }
    }
    std::set<std::string> oWritten;
    for (const WG_SStage &roStage : oWorld.m_oStages)
    {
        if (!oWritten.insert(roStage.m_oFile).second)
            continue;
        std::string oPath = oRoot + "/ZV_Stages/" + roStage.m_oFile;
        if (!fn_bWriteText(oPath, WG_fn_oStageXml(roStage)))
        {
            _roError = "cannot write " + oPath;
            return false;
        }
    }
    for (const auto &roMap : {std::make_pair("Village/", WG_g_szVillageMap), std::make_pair("Small/", WG_g_szSmallCityMap)})
    {
        std::string oPath = oRoot + "/Blocs/CityMap/" + roMap.first + roMap.second;
        if (!fn_bWriteText(oPath, WG_fn_oCityMapXml(roMap.first[0] == 'V' ? 2 : 3)))
        {
            _roError = "cannot write " + oPath;
            return false;
        }
    }
    oWritten.clear();
    for (const WG_SRace &roRace : oWorld.m_oRaces)
    {
        if (!oWritten.insert(roRace.m_oClassificationFile).second)
            continue;
        std::string oPath = oRoot + "/Classifications/" + roRace.m_oClassificationFile;
        if (!fn_bWriteText(oPath, WG_fn_oClassificationXml(roRace)))
        {
            _roError = "cannot write " + oPath;
            return false;
        }
    }
    return true;
}

bool WG_fn_bGenerate(const char *_szContentFolder, ui32x _uiSeed, std::string &_roError)
{
    std::string oContent = _szContentFolder ? _szContentFolder : "";
    while (oContent.size() > 1 && oContent.back() == '/')
        oContent.pop_back();
    if (oContent.empty())
    {
        _roError = "no content folder";
        return false;
    }
    std::string oNew = oContent + ".worldgen-new";
    std::string oOld = oContent + ".worldgen-old";
    // Leftovers of an interrupted run are only ever our own temporary folders.
    if (!WG_fn_bRemoveTree(oNew) || !WG_fn_bRemoveTree(oOld))
    {
        _roError = "cannot remove the leftovers " + oNew + " and " + oOld;
        return false;
    }
    if (!WG_fn_bWriteWorld(oNew.c_str(), _uiSeed, _roError))
    {
        WG_fn_bRemoveTree(oNew);
        return false;
    }
    if (!Plat_fn_bMakeDirectories(oContent.c_str()) || !Plat_fn_bMakeDirectory(oOld.c_str()))
    {
        _roError = "cannot create " + oContent;
        WG_fn_bRemoveTree(oNew);
        return false;
    }
    // The swap: the old folders move aside, the new ones in; a failure puts the old ones back.
    std::vector<std::string> oMoved;
    for (const char *szFolder : WG_g_aszWorldFolders)
    {
        std::string oCurrent = oContent + "/" + szFolder;
        // A nested world folder ("Blocs/CityMap") moves inside parents that may hold other content.
        for (const std::string &roBase : {oContent, oOld})
        {
            std::string oTarget = roBase + "/" + szFolder;
            Plat_fn_bMakeDirectories(oTarget.substr(0, oTarget.rfind('/')).c_str());
        }
        if (Plat_fn_bFileExists(oCurrent.c_str()) && !Plat_fn_bRenameFile(oCurrent.c_str(), (oOld + "/" + szFolder).c_str()))
        {
            _roError = "cannot move " + oCurrent + " aside";
            break;
        }
        if (!Plat_fn_bRenameFile((oNew + "/" + szFolder).c_str(), oCurrent.c_str()))
        {
            _roError = "cannot move the new " + std::string(szFolder) + " into " + oContent;
            break;
        }
        oMoved.push_back(szFolder);
    }
    if (oMoved.size() != WG_NB_WORLD_FOLDERS)
    {
        for (const std::string &roFolder : oMoved)
            Plat_fn_bRenameFile((oContent + "/" + roFolder).c_str(), (oNew + "/" + roFolder).c_str());
        for (const char *szFolder : WG_g_aszWorldFolders)
        {
            std::string oAside = oOld + "/" + szFolder;
            if (Plat_fn_bFileExists(oAside.c_str()))
                Plat_fn_bRenameFile(oAside.c_str(), (oContent + "/" + szFolder).c_str());
        }
        WG_fn_bRemoveTree(oNew);
        WG_fn_bRemoveTree(oOld);
        return false;
    }
    // The kept folders moved aside with their world folder; they come back into the new one.
    for (const char *szKept : WG_g_aszKeptFolders)
    {
        std::string oAside = oOld + "/" + szKept, oTarget = oContent + "/" + szKept;
        if (Plat_fn_bFileExists(oAside.c_str()) && !Plat_fn_bFileExists(oTarget.c_str()) &&
            !Plat_fn_bRenameFile(oAside.c_str(), oTarget.c_str()))
        {
            // The old folder stays where it is, so nothing of it is lost.
            _roError = "cannot move " + oAside + " back into " + oContent;
            WG_fn_bRemoveTree(oNew);
            return false;
        }
    }
    WG_fn_bRemoveTree(oNew);
    WG_fn_bRemoveTree(oOld);
    return true;
}
