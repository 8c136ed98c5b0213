// The bloc library. Its static part loads the bloc banks once, in the background, and keeps
// them with the stage builder's hard-drive cache for the program's life; one object per stage
// build indexes the banks by name prefix (pre-processing a bank the first time) and answers
// the builders' lookups and random choices. Also: the isolated-building models and the list of
// those that follow the ground, and the audience placements kept in the cache.
#pragma once
#include "engine/main/NiPointer.h"
#include "stagebuilder/BlocPreProcess.h"
#include "stagebuilder/NiStaticString.h"
#include "engine/main/NiAVObject.h"
#include <cstddef>
#include <map>
#include <string>
#include <vector>

class GFHardDriveCache;
class RoadBorderData;
class BlocDdsTexturePalette;
class BlocManagerStream;
class CRandomUnique;
class NiNode;
class NiTexture;
class StageData;

enum
{
    BlocManager_C_iNumCityFiles = 3,
    BlocManager_C_iNumBuildingSizes = 8,
    BlocManager_C_iNumBankStreams = 6,
    BlocManager_C_iNumKitStreams = 4
};

// The bank streams, in the order of their chain.
enum
{
    BlocManager_EBank_Roads = 0,
    BlocManager_EBank_Borders,
    BlocManager_EBank_Audience,
    BlocManager_EBank_Streets,
    BlocManager_EBank_VillageStreets,
    BlocManager_EBank_Sprints
};

struct BlocManager_SCityFile
{
    tdBlocIndex m_mapIndex;
    // The buildings of size 1 repeated by their weight, then those of size 2, ... up to 8.
    std::vector<NiAVObjectPtr> m_vecBuildings;
    std::vector<i32x> m_veciSizeCounts;
};

class BlocManager
{
public:
    // Waits for the banks, loads the stage's kit and indexes every bank; a bank indexed for
    // the first time is pre-processed and marked. Null reads as a stage without a kit.
    explicit BlocManager(const StageData *_poStage = nullptr);
    ~BlocManager();
    BlocManager(const BlocManager &) = delete;
    BlocManager &operator=(const BlocManager &) = delete;

    // ---- static part: the banks ----
    // Creates the cache (once), the shared palette and the six chained bank streams, and
    // starts the chain unless "no_preload" is set.
    static void s_fn_vInit();
    // Finishes every stream and frees the static state (the cache too when set-up made it).
    static void s_fn_vShutdown();
    static void s_fn_vWaitBackgroundLoads();
    // The bank files the road, border and sprint blocs come from (full paths).
    static std::vector<std::string> s_fn_vecGetBankFiles();
    // True (and logged) when the cache entry is older than one of those banks: what it holds was
    // made of older blocs (a content update) and is built again.
    static bool s_fn_bIsOlderThanBanks(const char *_szEntry);
    static i32x s_fn_iLoadKit(const char *_szKit);
    static void s_fn_vFinishStreams();
    static NiPointer<BlocDdsTexturePalette> s_fn_GetKitTexturePalette();
    static const char *s_fn_szGetKitName();
    // The streams as they stand (null when absent): for callers that watch the chain.
    static BlocManagerStream *s_fn_poGetBankStream(i32x _iBank);
    static BlocManagerStream *s_fn_poGetKitStream(i32x _iStream);
    // How many background loads set-up, kit loading and construction started (the chain's own
    // starts not counted), and how many banks were pre-processed, since start.
    static ui32x s_fn_uiGetLoadsStarted();
    static ui32x s_fn_uiGetBanksPreProcessed();

    // ---- lookups ----
    NiAVObject *fnGetBordersRoot() const { return m_spBordersRoot; }
    NiAVObject *fnGetAudienceRoot() const { return m_spAudienceRoot; }
    NiAVObject *fnGetRoadTypeBloc(i32x _iRoadType, bool _bPaved) const;
    NiAVObject *fnGetIntersectionBloc(i32x _iRoadType1, i32x _iRoadType2) const;
    NiAVObject *fnGetStreetBloc(i32x _iLocalitySize, const char *_szName) const;
    NiAVObject *fnGetDefaultStreetBloc(i32x _iLocalitySize) const;

    // ---- town variants of the road bank's blocs, kept under their parent bloc ----
    // Neither flag: the bloc itself; otherwise its "_city", "_leftcity" or "_rightcity" variant,
    // dressed on the first request. Null (after the assertion) for a missing bloc.
    static NiNode *fnGetRoadBloc(NiNode *_pkParent, const char *_szName, bool _bLeft, bool _bRight);
    // A variant dressed on chosen quarters of its bank pieces ("_L0", "_L1", "_R0", "_R1"),
    // made from the bloc's "_quarter" copy; four equal flags give fnGetRoadBloc's answer.
    static NiNode *fnGetQuarterRoadBloc(NiNode *_pkParent, const char *_szName, bool _bL0, bool _bR0, bool _bL1,
                                        bool _bR1, i32x _iSplitMode);

    // ---- random choices, drawn from this stage's own generator ----
    NiAVObject *fnChooseCornerBuilding(const char *_szCorner, i32x _iLocalitySize);
    NiAVObject *fnChooseBuilding(NiAVObject *_pkPrevious, i32x _iLocalitySize, i32x _iSizes, i32x _iUnused, f32x _fSlope);
    NiAVObject *fnChooseSprintBloc(const char *_szKind);

    // The entry of the index at the lower bound of the name; null at the end.
    static NiAVObject *s_fn_pkLowerBound(const tdBlocIndex &_roIndex, const std::string &_roName);
    // Inserts every child of the root under the first prefix that begins its name, ignoring
    // case, or under "default".
    static void fn_vIndexChildrenByPrefix(NiAVObject *_pkRoot, const std::vector<std::string> &_rvecPrefixes,
                                          tdBlocIndex &_roIndex);
    // Copies of a bloc by its "priority": 16, 8, 4, 2, 1 for 0 to 4.
    static i32x s_fn_iPriorityWeight(NiAVObject *_pkBloc);

    BlocManager_SCityFile m_aoCityFiles[BlocManager_C_iNumCityFiles];
    CRandomUnique *m_poRandom;
    tdBlocIndex m_mapVillages;
    tdBlocIndex m_mapStreets;
    tdBlocIndex m_mapVillageStreets;
    tdBlocIndex m_mapSprints;
    tdBlocIndex m_mapRoads;
    NiAVObjectPtr m_spBordersRoot;
    NiAVObjectPtr m_spAudienceRoot;
    // The isolated building model of that name, loaded and flattened on first demand and kept
    // for this stage; null when its file does not load (a later request tries again).
    NiAVObjectPtr fnGetIsolatedBuilding(const char *_szModel);
    std::map<NiStaticString, NiAVObjectPtr> m_mapIsolated;
    std::map<std::string, std::string> m_mapSprintKinds;
    f32x m_fMaxVillageSlope;
    f32x m_fMinVillageLength;
    f32x m_fVillageWidth;
    std::vector<NiAVObjectPtr> m_vecVillages;

    // True unless the name is in the not-vertical list (exact comparison).
    static bool s_fn_bIsVertical(const char *_szModel);
    static std::vector<NiStaticString> &s_fn_roGetNotVerticalList();

    // Writes the border data's audience records as one entry of 56 bytes per record.
    static bool s_fn_bStoreAudienceCache(const char *_szEntry, const RoadBorderData *_poBorder);
    // Replaces the records by the entry's, each model index reduced modulo the current model
    // count. False, the records untouched, when the entry is absent or unusable.
    static bool s_fn_bLoadAudienceCache(const char *_szEntry, RoadBorderData *_poBorder);

    // The palette the banks and the builders' streams share; null before it is set.
    static NiPointer<BlocDdsTexturePalette> s_fn_GetTexturePalette();
    static void s_fn_vSetTexturePalette(BlocDdsTexturePalette *_poPalette);
    // The palette's texture of that name; on a miss it is created from the base path and the
    // name and stored under the name (without a palette, only created).
    static NiPointer<NiTexture> s_fn_GetPaletteTexture(const char *_szName);

    // Reads "Blocs\IsolatedBuildings\IsolatedConfig.xml" under the base path into the
    // not-vertical list the first time; later calls do nothing.
    static void fn_vLoadNotVerticalList();
    // Appends the model names of an IsolatedConfig.xml document; false when it does not parse.
    static bool s_fn_bReadNotVerticalList(const char *_szText, size_t _uiLength, std::vector<NiStaticString> &_rvecList);

    // Made by set-up when none was given; whoever gave one keeps it.
    static GFHardDriveCache *m_poHDCache;

    // The constructor's steps for one bank, on the root of its last load (null, or an object
    // that is no node, when it did not load): index, and pre-process and mark the first time.
    void fnIndexRoads(NiAVObject *_pkRoot);
    void fnIndexSprints(NiAVObject *_pkRoot);
    void fnIndexStreets(NiAVObject *_pkRoot, tdBlocIndex &_roIndex, const char *_szLabel);
    void fnIndexVillages(NiAVObject *_pkRoot);
    void fnIndexCityFile(i32x _iFile, NiAVObject *_pkRoot);

private:
    void fnIndexBorders(i32x _iBank, NiAVObjectPtr &_rspRoot, const char *_szLabel);
    NiAVObject *fnChooseCityBuilding(NiAVObject *_pkPrevious, i32x _iLocalitySize, i32x _iSizes);
};

// Distances the road builder scales by settlement size (index 0 to 3).
f32x fn_fGetLocalityTableValue(i32x _iLocalitySize, i32x _iIndex);
// The names of the files under the base path that match the pattern, sorted ignoring case.
void fn_vListFiles(const char *_szPattern, std::vector<std::string> &_rvecList);
void fn_vListPodiums(std::vector<std::string> &_rvecList);
// The podium file at the index, "" beyond the list.
std::string fn_vGetPodiumName(i32x _iIndex);
