// The sample world: a season calendar planned from a seed, the game and local databases filled
// through the database code, the stage descriptions and classification definitions, and the
// writer that puts them all in a content folder.
#pragma once
#include <functional>
#include "databaseserver/DBS_Database.h"
#include <string>
#include <vector>

// One stretch of a stage profile.
struct WG_SSection
{
    f32x m_fLengthKm = 0.0f;
    f32x m_fSlope = 0.0f;        // percent
    bool m_bPavedBegin = false;  // a paved section opens before this stretch
    bool m_bPavedEnd = false;    // and closes after it
    bool m_bCheckpoint = false;  // a checkpoint after this stretch
    const char *m_szSprint = nullptr; // a sprint after this stretch (and its checkpoint)
};

struct WG_SStage
{
    i32x m_iKey = 0;
    i32x m_iRace = 0;
    i32x m_iNumber = 0;  // within the race, 1 for the first
    i32x m_iDay = 0;
    i32x m_iMonth = 0;
    i32x m_iType = 1;    // 1 road, 2 individual time trial, 3 team time trial
    i32x m_iRelief = 1;  // 1 flat .. 4 mountain
    i32x m_iLoops = 0;   // laps of a circuit, 0 when not a circuit
    bool m_bPaved = false;
    // A sea by the road (one flat stage of the world, so that the sample world shows one).
    bool m_bSea = false;
    f32x m_fStartAltitude = 0.0f;
    std::string m_oName;
    std::string m_oFile;
    std::vector<WG_SSection> m_oSections;

    // Road length of the profile in km (one lap on a circuit).
    f32x GetLapLengthKm() const;
    f32x GetLengthKm() const { return GetLapLengthKm() * f32x(m_iLoops > 0 ? m_iLoops : 1); }
};

enum WG_ERACE : i32x
{
    WG_ERACE_OneDay = 0,
    WG_ERACE_StageRace = 1,
    WG_ERACE_National = 2,
    WG_ERACE_WorldRoad = 3,
    WG_ERACE_WorldTimeTrial = 4
};

struct WG_SRace
{
    i32x m_iKey = 0;
    WG_ERACE m_eKind = WG_ERACE_OneDay;
    i32x m_iClass = 0;   // STA_UCI_class key
    i32x m_iCountry = 0;
    std::string m_oName;
    std::string m_oClassificationFile;
    std::vector<i32x> m_oStages; // stage keys in order
    bool m_bLate = false;        // added after the first calendar: its draws come from its own stream
};

struct WG_SWorld
{
    ui32x m_uiSeed = 0;
    std::vector<std::string> m_oCountries; // country key = index + 1
    std::vector<WG_SRace> m_oRaces;
    std::vector<WG_SStage> m_oStages;

    const WG_SStage *FindStage(i32x _iKey) const;
    const WG_SRace *FindRace(i32x _iKey) const;
};

// Numbers of the world that tests and readers rely on.
#define WG_NUM_COUNTRIES 12
#define WG_NUM_TRADE_TEAMS 20 // the human team is team 1
#define WG_HUMAN_TEAM 1
#define WG_FIRST_NATIONAL_TEAM 21
#define WG_SEASON_YEAR 2005
#define WG_DEFAULT_SEED 2005u

// The calendar and the stage profiles of a seed.
WG_SWorld WG_fn_oPlanWorld(ui32x _uiSeed);

// Time value of a calendar day: seconds from 1 January 1970 to noon of that day.
i32x WG_fn_iGetDate(i32x _iDay, i32x _iMonth, i32x _iYear);

// An empty data database made the game or the local database of a seed, in memory: the
// fixtures of tests that need the whole world.
bool WG_fn_bBuildGameDatabase(DBS_CDatabaseData &_roDatabase, ui32x _uiSeed);
bool WG_fn_bBuildLocalDatabase(DBS_CDatabaseData &_roDatabase);

// Fill databases whose schema the manifest defined (WG_fn_bDefineSchema).
bool WG_fn_bFillGameDatabase(DBS_CDatabaseData &_roDatabase, const WG_SWorld &_roWorld);
bool WG_fn_bFillLocalDatabase(DBS_CDatabaseData &_roDatabase);

// The documents, as the bytes written to the files.
std::string WG_fn_oStageXml(const WG_SStage &_roStage);
// The ladder digest of a stage file as the stage table stores it: the file's MD5 text with
// each character XOR the game's 4-byte key.
std::string WG_fn_oLadderDigest(const std::string &_roFileBytes);
std::string WG_fn_oClassificationXml(const WG_SRace &_roRace);
// A city map of the settlement size (2 a village, 3 a small city), in the stage file's format.
std::string WG_fn_oCityMapXml(i32x _iSize);
// The city maps that every stage's roads name, under "Blocs/CityMap/Village" and ".../Small".
extern const char *const WG_g_szVillageMap;
extern const char *const WG_g_szSmallCityMap;

// Writes the whole world under _szFolder, which must not exist yet: "database/original/
// database.cdb", "database/local.cdb", "ZV_Stages/*.xml", "Classifications/*.xml" and the city
// maps under "Blocs/CityMap". On
// failure _roError says why.
bool WG_fn_bWriteWorld(const char *_szFolder, ui32x _uiSeed, std::string &_roError);

// Regenerates the world's part of a content folder: everything is written to a temporary
// folder beside it first, and the world's folders are swapped in only once all is written,
// so that a failed run leaves the content folder as it was.
bool WG_fn_bGenerate(const char *_szContentFolder, ui32x _uiSeed, std::string &_roError);

// Test hook: asked before each file of the world is written; false makes that write fail.
extern bool (*WG_g_pfnMayWrite)(const std::string &_roPath);

// The command line: "--seed N" (decimal, 0..4294967295) and "--out FOLDER" (a repeated option
// takes its last value); false for anything else.
bool WG_fn_bParseCommandLine(int _iArgc, const char *const *_aszArgv, ui32x &_ruiSeed, std::string &_roOut);

// Removes a file, or a folder with everything below it; true when nothing is left.
bool WG_fn_bRemoveTree(const std::string &_roPath);
// A generator's files reach the content folder whole: each is written by _rfnWrite (index, path)
// into "<content><temporary suffix>" first (a leftover of an interrupted run is removed), then
// every one is renamed into place, so a failed run never leaves a half-written file behind.
// False with the reason when a write or a move fails.
bool WG_fn_bPlaceFiles(const std::string &_roContent, const char *_szTemporarySuffix,
                       const std::vector<std::string> &_rvecPaths,
                       const std::function<bool(size_t, const std::string &)> &_rfnWrite, std::string &_roError);

// The program: parses the command line and generates; 0 on success, 1 when the generation
// failed, 2 (after the usage text) for a bad command line.
int WG_fn_iMain(int _iArgc, const char *const *_aszArgv);

// The world's folders inside a content folder.
#define WG_NB_WORLD_FOLDERS 4
extern const char *const WG_g_aszWorldFolders[WG_NB_WORLD_FOLDERS];
// Folders inside the world's folders that another generator writes (blocgen's landscape
// textures): a regeneration keeps them as they are.
#define WG_NB_KEPT_FOLDERS 1
extern const char *const WG_g_aszKeptFolders[WG_NB_KEPT_FOLDERS];
