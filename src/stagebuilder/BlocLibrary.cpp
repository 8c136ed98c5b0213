// The bloc banks: static set-up and the background chain, kits, and the per-stage indexing and
// first-time pre-processing of every bank.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiNode.h"
#include "gameframework/GFHardDriveCache.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/BlocManagerStream.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageSceneWalks.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <climits>
#include <memory>
#include <cstring>
#include <strings.h>

namespace
{
// Key of the extra data that marks a bank root as already pre-processed. Only its presence and
// integer type are tested, not its value.
const char *const s_szPreProcess = "PreProcess";
const char *const s_szRoadsFile = "Blocs\\Roads\\bloc_roads.nif";
// The files of the chain after the roads, in order.
const char *const s_a5_szChainFile[5] = {"Blocs\\Borders\\bloc_borders.nif", "Blocs\\Borders\\audience.nif",
                                         "Blocs\\Roads\\bloc_streets.nif", "Blocs\\Roads\\bloc_streets_villages.nif",
                                         "Blocs\\Sprints\\bloc_sprints.nif"};
// Added to the ramp length in fnIndexSprints: 1.37 + 1.789 moves a time-trial start 3.159 along Y.
const f32x s_fRampOffset = 1.37f;
const f32x s_fRampLength = 1.789f;

// Process-wide state shared by the static functions and by successive BlocManager objects. The
// streams keep the loaded banks between stages, so a new manager normally indexes roots that an
// earlier one has marked, and skips the one-time work on them.
struct SStaticState
{
    // Set only when s_fn_vInit created the cache itself, so that shutdown does not delete a cache
    // installed by someone else.
    bool m_bOwnsCache = false;
    BlocManagerStream *m_a6_poBank[BlocManager_C_iNumBankStreams] = {};
    // Slot 0 takes the villages file and slot 1 + i takes city file i. The constructor reads the
    // roots back with the same offsets.
    BlocManagerStream *m_a4_poKit[BlocManager_C_iNumKitStreams] = {};
    BlocDdsTexturePalettePtr m_spKitPalette;
    std::string m_oKit;
    // Counts chains started (roads or kit), not files: the streams that follow through fnSetNext
    // add nothing here.
    ui32x m_uiLoadsStarted = 0;
    // Counts first-time passes over roots that carry the marker. The borders bank, tracked by
    // pointer below, is not included.
    ui32x m_uiPreProcessed = 0;
    // The border bank root already pre-processed. The bank carries no marker, and flattening
    // it again is not neutral (each pass re-attaches the blocs' children in reversed order and
    // grows their child arrays), so a later stage would see other skins than the first.
    NiAVObjectPtr m_spBordersPreProcessed;
};

SStaticState &fn_roState()
{
    // Allocated on first use and never deleted, so no static destructor touches streams or scene
    // objects at process exit. Releasing them is the job of s_fn_vShutdown.
    static SStaticState *s_poState = new SStaticState();
    return *s_poState;
}

bool fn_bCityOn()
{
    return fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_City) != 0;
}

bool fn_bNoPreload()
{
    return fn_iGetStageBuilderDebug(StageBuilder_EDebug_NoPreload) != 0;
}

void fn_vStartRoads()
{
    SStaticState &roState = fn_roState();
    // Only the head of the chain is started here. The other banks follow by the links that
    // s_fn_vInit set with fnSetNext, so those links must exist before this call.
    BlocManagerStream *poRoads = roState.m_a6_poBank[BlocManager_EBank_Roads];
    if (!poRoads)
        return;
    NiStaticString oPath = fn_GetBasePath() + s_szRoadsFile;
    Log::m_fn_poPrintLine("[BlocManager] starting background loading bloc_roads");
    roState.m_uiLoadsStarted++;
    poRoads->BackgroundLoadBegin(oPath.c_str());
}

void fn_vDeleteKitStreams()
{
    SStaticState &roState = fn_roState();
    for (BlocManagerStream *&rpoStream : roState.m_a4_poKit)
    {
        // The worker must be done with the stream before it is deleted. Going in array order
        // follows the kit chain, where finishing one stream can start the next, which the
        // following turn of the loop then waits for.
        if (rpoStream)
            rpoStream->BackgroundLoadFinish();
        delete rpoStream;
        rpoStream = nullptr;
    }
}

// The stream's first object as a bank root: null when the stream is absent, its last load
// failed, or that object is not a node.
NiNode *fn_pkBankRoot(BlocManagerStream *_poStream)
{
    // Blocks until the load is over, and its result tells whether it succeeded. The tests run left
    // to right, so the object count is read only after a successful load.
    if (!_poStream || !_poStream->BackgroundLoadFinish() || _poStream->GetRootObjectCount() == 0)
        return nullptr;
    return NiDynamicCast<NiNode>(_poStream->GetRootObjectAt(0));
}

// True when the root already carried the marker; the marker is there afterwards either way.
bool fn_bTakeMarker(NiNode *_pkRoot)
{
    if (NiDynamicCast<NiIntegerExtraData>(_pkRoot->GetExtraData(s_szPreProcess)))
        return true;
    // A marker of another kind counts as absent and makes room for the real one.
    _pkRoot->RemoveExtraData(s_szPreProcess);
    // The marker sits on the root itself, so it lasts exactly as long as the loaded bank: a
    // freshly loaded root has none and gets the one-time work again.
    _pkRoot->AddExtraDataByKey(s_szPreProcess, new NiIntegerExtraData(0));
    return false;
}

void fn_vLogResult(const char *_szLabel, bool _bLoaded)
{
    Log::m_fn_poPrintLine("[BlocManager] loading %s %s", _szLabel, _bLoaded ? "ok" : "failed");
}

bool fn_bGetInteger(NiAVObject *_pkObject, const char *_szName, i32x &_riValue)
{
    auto *pkExtra = NiDynamicCast<NiIntegerExtraData>(_pkObject->GetExtraData(_szName));
    // On failure _riValue keeps what the caller put there. s_fn_iPriorityWeight relies on this for
    // its default of 0.
    if (!pkExtra)
        return false;
    _riValue = pkExtra->m_iValue;
    return true;
}

bool fn_bGetFloat(NiAVObject *_pkObject, const char *_szName, f32x &_rfValue)
{
    auto *pkExtra = NiDynamicCast<NiFloatExtraData>(_pkObject->GetExtraData(_szName));
    if (!pkExtra)
        return false;
    _rfValue = pkExtra->m_fValue;
    return true;
}

std::vector<NiAVObjectPtr> fn_vecEntries(const tdBlocIndex &_roIndex, const std::string &_roKey)
{
    // Returns a copy, so callers can edit the blocs or the index while looping over the result. An
    // unknown key gives an empty vector.
    std::vector<NiAVObjectPtr> vecEntries;
    auto oRange = _roIndex.equal_range(_roKey);
    for (auto oIt = oRange.first; oIt != oRange.second; ++oIt)
        vecEntries.push_back(oIt->second);
    return vecEntries;
}

// Names of the corner blocs to look for. An unmarked root has three, such as "corner90_primaire"
// for the suffix "_primaire". A marked root has six, first the N side and then the S side, such as
// "corner90N_primaire". fnIndexVillages depends on this grouping by side, three names at a time.
std::vector<std::string> fn_vecCornerPrefixes(bool _bMarked, const char *_szSuffix)
{
    static const char *const s_a3_szCorner[3] = {"corner90", "corner45", "corner135"};
    std::vector<std::string> vecPrefixes;
    for (const char *szSide : _bMarked ? std::vector<const char *>{"N", "S"} : std::vector<const char *>{""})
        for (const char *szCorner : s_a3_szCorner)
            vecPrefixes.push_back(std::string(szCorner) + szSide + _szSuffix);
    return vecPrefixes;
}
} // namespace

// ---- static part ----

void BlocManager::s_fn_vInit()
{
    // The order matters: workers are stopped, old streams deleted, the palette replaced, new
    // streams created and linked, and only then is the first load started. It can be called again
    // without a shutdown in between.
    SStaticState &roState = fn_roState();
    const NiStaticString oBase = fn_GetBasePath();
    if (!m_poHDCache)
    {
        NiStaticString oFolder = oBase + ".\\Cache";
        NiStaticString oRoot = oBase + ".\\";
        m_poHDCache = new GFHardDriveCache(oFolder.c_str(), oRoot.c_str(), 536870912u);
        roState.m_bOwnsCache = true;
        bool bInitialized = m_poHDCache->Initialize();
        ZV_ASSERT(bInitialized, "Unable to initialize the cache : no space on hard drive or unable to access path");
    }
    // A second set-up must not leave a worker running on a stream it forgets.
    for (BlocManagerStream *&rpoStream : roState.m_a6_poBank)
    {
        if (rpoStream)
            rpoStream->BackgroundLoadFinish();
    }
    fn_vDeleteKitStreams();
    // Deletion needs its own loop after the waiting one. Finishing a stream may start its
    // successor, so none is freed until the whole chain is idle.
    for (BlocManagerStream *&rpoStream : roState.m_a6_poBank)
    {
        delete rpoStream;
        rpoStream = nullptr;
    }

    // A new palette for each set-up, installed before the streams are created because each of them
    // is handed it below.
    s_fn_vSetTexturePalette(new BlocDdsTexturePalette);
    roState.m_spKitPalette = nullptr;
    // Forgetting the name makes the next s_fn_iLoadKit load its kit even if it is the one used
    // before; its streams were deleted above.
    roState.m_oKit.clear();
    roState.m_spBordersPreProcessed = nullptr;

    BlocDdsTexturePalettePtr spPalette = s_fn_GetTexturePalette();
    for (BlocManagerStream *&rpoStream : roState.m_a6_poBank)
    {
        rpoStream = new BlocManagerStream();
        rpoStream->SetTextureTable(spPalette);
    }
    // File i of the chain is loaded into stream i + 1: for i = 0, finishing the roads starts
    // bloc_borders.nif in stream 1. The last stream gets no successor, which ends the chain. The
    // order of s_a5_szChainFile must therefore match the bank numbers.
    for (i32x i = 0; i + 1 < BlocManager_C_iNumBankStreams; i++)
    {
        NiStaticString oNext = oBase + s_a5_szChainFile[i];
        roState.m_a6_poBank[i]->fnSetNext(roState.m_a6_poBank[i + 1], oNext.c_str());
    }

    fn_vReadStageBuilderConfig();
    // Read now that the base path is known, before any stage names its isolated buildings.
    fn_vLoadNotVerticalList();
    // When preloading is switched off, the BlocManager constructor starts the chain instead.
    if (!fn_bNoPreload())
        fn_vStartRoads();
}

void BlocManager::s_fn_vShutdown()
{
    SStaticState &roState = fn_roState();
    // The bank streams may still have workers running, so they are waited for before anything is
    // deleted. fn_vDeleteKitStreams does its own waiting for the kit.
    s_fn_vWaitBackgroundLoads();
    fn_vDeleteKitStreams();
    for (BlocManagerStream *&rpoStream : roState.m_a6_poBank)
    {
        delete rpoStream;
        rpoStream = nullptr;
    }
    roState.m_spKitPalette = nullptr;
    roState.m_oKit.clear();
    roState.m_spBordersPreProcessed = nullptr;
    s_fn_vSetTexturePalette(nullptr);
    if (roState.m_bOwnsCache)
    {
        // The pointer is cleared after the deletion because s_fn_vInit and s_fn_bIsOlderThanBanks
        // both test it to know whether a cache exists.
        delete m_poHDCache;
        m_poHDCache = nullptr;
        roState.m_bOwnsCache = false;
    }
}

std::vector<std::string> BlocManager::s_fn_vecGetBankFiles()
{
    const std::string oBase = fn_GetBasePath().c_str();
    // Roads first, then the chain files, giving full paths in loading order. A bank added to the
    // chain list is thus taken into account by the cache age test too.
    std::vector<std::string> vecFiles{oBase + s_szRoadsFile};
    for (const char *szFile : s_a5_szChainFile)
        vecFiles.push_back(oBase + szFile);
    return vecFiles;
}

bool BlocManager::s_fn_bIsOlderThanBanks(const char *_szEntry)
{
    // Without a cache or an entry name there is nothing to compare, and the answer is false.
    if (!m_poHDCache || !_szEntry)
        return false;
    // One newer bank is enough to make the entry stale. The search stops there, so the log names
    // only the first such bank.
    for (const std::string &roBank : s_fn_vecGetBankFiles())
        if (m_poHDCache->IsEntryOlderThan(_szEntry, roBank.c_str()))
        {
            Log::m_fn_poPrintLine("* cache entry %s is older than %s: built again", _szEntry, roBank.c_str());
            return true;
        }
    return false;
}

void BlocManager::s_fn_vWaitBackgroundLoads()
{
    // The chain order: a finished stream has already started the next one.
    for (BlocManagerStream *poStream : fn_roState().m_a6_poBank)
        if (poStream)
            poStream->BackgroundLoadFinish();
}

// Replaces the loaded kit by the named one and starts its chain in the background. The result is 0
// on every path, so it says nothing about success; callers wait with s_fn_vFinishStreams and then
// look at the roots.
i32x BlocManager::s_fn_iLoadKit(const char *_szKit)
{
    if (!fn_bCityOn())
        return 0;
    s_fn_vFinishStreams();
    SStaticState &roState = fn_roState();
    const std::string oKit = _szKit ? _szKit : "";
    // The same kit keeps its streams and roots, so the markers and the pre-processing done for an
    // earlier stage are reused.
    if (oKit == roState.m_oKit)
        return 0;
    // The name comes from the stage file and names a folder: it must not lead out of the banks.
    if (oKit.find_first_of("/\\") != std::string::npos || oKit == "." || oKit == "..")
    {
        Log::m_fn_poPrintLine("[BlocManager] kit name %s refused: not a plain name", oKit.c_str());
        return 0;
    }
    roState.m_oKit = oKit;
    roState.m_spKitPalette = nullptr;
    fn_vDeleteKitStreams();

    // The kit has a palette of its own, shared by its streams and separate from that of the banks,
    // so it can be dropped with the kit while the banks stay loaded.
    roState.m_spKitPalette = new BlocDdsTexturePalette;
    for (BlocManagerStream *&rpoStream : roState.m_a4_poKit)
    {
        rpoStream = new BlocManagerStream();
        rpoStream->SetTextureTable(roState.m_spKitPalette);
    }
    const NiStaticString oBase = fn_GetBasePath();
    // City file i goes into stream i + 1, after the villages in stream 0. The kit name appears
    // twice in the path, as the folder and as the file's ending: kit "abc" gives
    // Blocs\Cities\abc\, then the town file name, then "_abc.nif".
    for (i32x i = 0; i < BlocManager_C_iNumCityFiles; i++)
    {
        std::string oFile = std::string(oBase.c_str()) + "Blocs\\Cities\\" + oKit + "\\" +
                            CStageConstant::m_a3_szTownBlocFile[i] + "_" + oKit + ".nif";
        roState.m_a4_poKit[i]->fnSetNext(roState.m_a4_poKit[i + 1], oFile.c_str());
    }
    std::string oVillages = std::string(oBase.c_str()) + "Blocs\\Villages\\" + oKit + "\\bloc_village_" + oKit + ".nif";
    roState.m_uiLoadsStarted++;
    // Started last, once the links are set. This single start brings in the villages and then the
    // city files one after another.
    roState.m_a4_poKit[0]->BackgroundLoadBegin(oVillages.c_str());
    return 0;
}

void BlocManager::s_fn_vFinishStreams()
{
    if (!fn_bCityOn())
        return;
    for (BlocManagerStream *poStream : fn_roState().m_a4_poKit)
        if (poStream)
            poStream->BackgroundLoadFinish();
}

NiPointer<BlocDdsTexturePalette> BlocManager::s_fn_GetKitTexturePalette()
{
    // Null until a kit has been loaded, and again after a set-up or a shutdown.
    return fn_roState().m_spKitPalette;
}

const char *BlocManager::s_fn_szGetKitName()
{
    // Points into the stored string. Copy it if it must outlive the next kit change, set-up or
    // shutdown.
    return fn_roState().m_oKit.c_str();
}

BlocManagerStream *BlocManager::s_fn_poGetBankStream(i32x _iBank)
{
    // Null for a number out of range, and also before set-up or after shutdown, when the slots are
    // empty.
    if (_iBank < 0 || _iBank >= BlocManager_C_iNumBankStreams)
        return nullptr;
    return fn_roState().m_a6_poBank[_iBank];
}

BlocManagerStream *BlocManager::s_fn_poGetKitStream(i32x _iStream)
{
    if (_iStream < 0 || _iStream >= BlocManager_C_iNumKitStreams)
        return nullptr;
    return fn_roState().m_a4_poKit[_iStream];
}

ui32x BlocManager::s_fn_uiGetLoadsStarted()
{
    // A running total: neither set-up nor shutdown resets it, so compare two readings rather than
    // expecting it to start from 0.
    return fn_roState().m_uiLoadsStarted;
}

ui32x BlocManager::s_fn_uiGetBanksPreProcessed()
{
    return fn_roState().m_uiPreProcessed;
}

// ---- indexing ----

NiAVObject *BlocManager::s_fn_pkLowerBound(const tdBlocIndex &_roIndex, const std::string &_roName)
{
    // Gives the first entry whose key is not below the name, which is not necessarily an exact
    // match. With the keys "corner45" and "street", asking for "corner90" returns the "street"
    // bloc. Null means only that no key lies at or after the name.
    auto oIt = _roIndex.lower_bound(_roName);
    return oIt == _roIndex.end() ? nullptr : oIt->second;
}

// Files the direct children of the root under the prefix their name starts with, ignoring case.
// The key is the prefix as written in the list, not the child's name: "Building1_shop" goes under
// "building1_". The first prefix that fits wins, so where one prefix begins another, the longer
// one must come first. Deeper descendants are not looked at.
void BlocManager::fn_vIndexChildrenByPrefix(NiAVObject *_pkRoot, const std::vector<std::string> &_rvecPrefixes,
                                            tdBlocIndex &_roIndex)
{
    NiNode *pkRoot = NiDynamicCast<NiNode>(_pkRoot);
    if (!pkRoot)
        return;
    for (ui32x i = 0; i < pkRoot->GetSlotCount(); i++)
    {
        // A node's child array can contain empty slots, so the slot count may exceed the number of
        // children.
        NiAVObject *pkChild = pkRoot->GetAt(i);
        if (!pkChild)
            continue;
        const char *szName = pkChild->GetName() ? pkChild->GetName() : "";
        const size_t uiLength = std::strlen(szName);
        const std::string *poKey = nullptr;
        for (const std::string &roPrefix : _rvecPrefixes)
            if (roPrefix.size() <= uiLength && strncasecmp(roPrefix.c_str(), szName, roPrefix.size()) == 0)
            {
                poKey = &roPrefix;
                break;
            }
        // A child that fits no prefix is still indexed, under "default", and loops over the whole
        // index will meet it.
        _roIndex.emplace(poKey ? *poKey : std::string("default"), pkChild);
    }
}

i32x BlocManager::s_fn_iPriorityWeight(NiAVObject *_pkBloc)
{
    // A missing or null bloc keeps this 0 and so gets the highest weight, 16.
    i32x iPriority = 0;
    if (_pkBloc)
        fn_bGetInteger(_pkBloc, "priority", iPriority);
    // Below 0 has no weight of its own: it counts as the most frequent class.
    iPriority = std::clamp(iPriority, 0, 4);
    // Each step of priority halves the weight: 0, 1, 2, 3 and 4 give 16, 8, 4, 2 and 1. A priority
    // of 9 is clamped to 4 and weighs 1. The clamp also keeps the shift count valid, as a negative
    // one is undefined. The callers insert a bloc this many times into their lists.
    return 16 >> iPriority;
}

// Makes sure the banks and the stage's kit are loaded, then builds this manager's own indexes from
// the shared roots. The indexes are made anew for each manager, while the changes to the scene
// objects are made once per loaded root.
BlocManager::BlocManager(const StageData *_poStage)
    : m_poRandom(new CRandomUnique(1)), m_fMaxVillageSlope(0.0f), m_fMinVillageLength(FLT_MAX), m_fVillageWidth(0.0f)
{
    if (fn_bNoPreload())
        fn_vStartRoads();
    s_fn_vWaitBackgroundLoads();
    s_fn_iLoadKit(_poStage ? _poStage->m_szKit.c_str() : "");
    // s_fn_iLoadKit only starts the loads. The kit roots read further down need them finished.
    s_fn_vFinishStreams();

    SStaticState &roState = fn_roState();
    fnIndexRoads(fn_pkBankRoot(roState.m_a6_poBank[BlocManager_EBank_Roads]));
    fnIndexBorders(BlocManager_EBank_Borders, m_spBordersRoot, "Blocs/Roads/bloc_borders.nif");
    fnIndexBorders(BlocManager_EBank_Audience, m_spAudienceRoot, "Blocs/Roads/audience.nif");
    fnIndexSprints(fn_pkBankRoot(roState.m_a6_poBank[BlocManager_EBank_Sprints]));
    fnIndexStreets(fn_pkBankRoot(roState.m_a6_poBank[BlocManager_EBank_Streets]), m_mapStreets,
                   "Blocs/Roads/bloc_streets.nif");
    fnIndexStreets(fn_pkBankRoot(roState.m_a6_poBank[BlocManager_EBank_VillageStreets]), m_mapVillageStreets,
                   "Blocs/Roads/bloc_streets_villages.nif");

    m_fMaxVillageSlope = 0.0f;
    // Starting value for a minimum. It is still FLT_MAX after indexing if no village bloc has both
    // a length and a width.
    m_fMinVillageLength = FLT_MAX;
    m_fVillageWidth = 0.0f;
    // With the city switch off no kit is loaded, so the village and city indexes stay empty.
    if (fn_bCityOn())
    {
        fnIndexVillages(fn_pkBankRoot(roState.m_a4_poKit[0]));
        for (i32x i = 0; i < BlocManager_C_iNumCityFiles; i++)
            fnIndexCityFile(i, fn_pkBankRoot(roState.m_a4_poKit[1 + i]));
    }
}

BlocManager::~BlocManager()
{
    delete m_poRandom;
}

// Indexes the road bank by road type, intersection and paving. On a first visit it then flattens
// only chosen parts of the blocs, not the whole bank as the other files do.
void BlocManager::fnIndexRoads(NiAVObject *_pkRoot)
{
    SStaticState &roState = fn_roState();
    Log::m_fn_poPrintLine("[BlocManager] loading Blocs/Roads/bloc_roads.nif...");
    NiNode *pkRoot = NiDynamicCast<NiNode>(_pkRoot);
    if (pkRoot)
    {
        // Taken before the work it guards. Its answer must be kept, since asking again would
        // return true.
        const bool bMarked = fn_bTakeMarker(pkRoot);
        std::vector<std::string> vecPrefixes = {"Pave"};
        for (i32x t = 0; t < CStageConstant_ERoadType_Count; t++)
        {
            vecPrefixes.push_back(CStageConstant::m_a7_szRoadTypeName[t]);
            // Starting at t gives each unordered pair once, lower type first: three types would
            // give 0-0, 0-1, 0-2, 1-1, 1-2 and 2-2. fnGetIntersectionBloc builds its key in the
            // same order.
            for (i32x u = t; u < CStageConstant_ERoadType_Count; u++)
                vecPrefixes.push_back(std::string("intersection_") + CStageConstant::m_a7_szRoadTypeName[t] + "_" +
                                      CStageConstant::m_a7_szRoadTypeName[u]);
        }
        // Has to precede the pre-processing, which finds its blocs through this index.
        fn_vIndexChildrenByPrefix(pkRoot, vecPrefixes, m_mapRoads);
        if (!bMarked)
        {
            for (i32x t = 0; t < CStageConstant_ERoadType_Count; t++)
            {
                NiAVObjectPtr spBloc = fnGetRoadTypeBloc(t, false);
                // Only the child named "main" of a road type's bloc is flattened; its siblings
                // stay as authored.
                if (spBloc && NiIsKindOf<NiNode>(spBloc))
                    if (NiAVObject *pkMain = spBloc->FindByName("main"))
                        fn_vPreProcessBank(pkMain);
            }
            // The paved bloc is flattened whole. With true as second argument the road type passed
            // here plays no part in the lookup.
            fn_vPreProcessBank(fnGetRoadTypeBloc(CStageConstant_ERoadType_Speciale, true));
            roState.m_uiPreProcessed++;
        }
    }
    fn_vLogResult("Blocs/Roads/bloc_roads.nif", pkRoot != nullptr);
}

// Serves the borders and the audience banks, which are kept as whole roots rather than indexed by
// name. When the load failed, _rspRoot is left as it was.
void BlocManager::fnIndexBorders(i32x _iBank, NiAVObjectPtr &_rspRoot, const char *_szLabel)
{
    Log::m_fn_poPrintLine("[BlocManager] loading %s...", _szLabel);
    NiNode *pkRoot = fn_pkBankRoot(fn_roState().m_a6_poBank[_iBank]);
    if (pkRoot)
    {
        _rspRoot = pkRoot;
        SStaticState &roState = fn_roState();
        if (_iBank == BlocManager_EBank_Borders)
        {
            // Once per loaded root: a later construction finds it as the first one left it.
            if (roState.m_spBordersPreProcessed != pkRoot)
            {
                fn_vPreProcessBank(pkRoot);
                // Holding a counted reference, not a bare address, keeps the old root alive, so a
                // newly loaded root can never have the same address and be taken for it.
                roState.m_spBordersPreProcessed = pkRoot;
            }
        }
        else
            fn_vWalkNodes(pkRoot, fn_iKeepEverything);
    }
    else if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0)
    {
        const bool bSuccess = false;
        // The chain list starts at the bank after the roads, hence the - 1: bank 1 is file 0. The
        // message is put together only when assertions are on.
        std::string oMessage = std::string("Border objects error: Unable to load file ") + fn_GetBasePath().c_str() +
                               s_a5_szChainFile[_iBank - 1];
        ZV_ASSERT(bSuccess, oMessage.c_str());
    }
    fn_vLogResult(_szLabel, pkRoot != nullptr);
}

void BlocManager::fnIndexSprints(NiAVObject *_pkRoot)
{
    Log::m_fn_poPrintLine("[BlocManager] loading Blocs/Sprints/bloc_sprints.nif...");
    NiNode *pkRoot = NiDynamicCast<NiNode>(_pkRoot);
    if (pkRoot)
    {
        const bool bMarked = fn_bTakeMarker(pkRoot);
        fn_vIndexChildrenByPrefix(pkRoot, {"DKM_", "Depart_", "Arrivee_", "Ban_", "departCLM_"}, m_mapSprints);
        static const char *const s_a2_a25_szKind[][2] = {
            {"start_clm", "departCLM_"},           {"last_km", "DKM_"},
            {"mountain_last_km", "DKM_"},          {"start", "Depart_"},
            {"mountain_hc", "Ban_"},               {"mountain_1", "Ban_"},
            {"mountain_2", "Ban_"},                {"mountain_3", "Ban_"},
            {"mountain_4", "Ban_"},                {"sprint_bonif", "Ban_"},
            {"timetrial_split", "Ban_"},           {"ladder_bonus", "Ban_"},
            {"finish_classic", "Arrivee_"},        {"finish_flatstage", "Arrivee_"},
            {"finish_hillstage", "Arrivee_"},      {"finish_mountainstage", "Arrivee_"},
            {"finish_mountain_hc", "Arrivee_"},    {"finish_mountain_1", "Arrivee_"},
            {"finish_mountain_2", "Arrivee_"},     {"finish_mountain_3", "Arrivee_"},
            {"finish_race", "Arrivee_"},           {"finish_itt", "Arrivee_"},
            {"finish_ttt", "Arrivee_"}};
        // Maps the kind names to the prefixes used as keys just above. Several kinds share one set
        // of blocs: "mountain_hc" and "sprint_bonif" both lead to "Ban_". A new kind needs a
        // prefix that is in the indexed list.
        for (const auto &roKind : s_a2_a25_szKind)
            m_mapSprintKinds[roKind[0]] = roKind[1];
        // The shift of the start blocs below is relative to their current place, so it too belongs
        // under this test: repeated for each manager it would add another 3.159 every time.
        if (!bMarked)
        {
            fn_vPreProcessBank(pkRoot);
            fn_roState().m_uiPreProcessed++;
            // Time-trial starts stand on the ramp's end. Moved after flattening, which sets
            // every bloc's own translation back to the origin.
            for (const NiAVObjectPtr &rspStart : fn_vecEntries(m_mapSprints, "departCLM_"))
                rspStart->SetTranslate(rspStart->GetTranslate() + NiPoint3(0.0f, s_fRampOffset + s_fRampLength, 0.0f));
        }
    }
    fn_vLogResult("Blocs/Sprints/bloc_sprints.nif", pkRoot != nullptr);
}

void BlocManager::fnIndexStreets(NiAVObject *_pkRoot, tdBlocIndex &_roIndex, const char *_szLabel)
{
    Log::m_fn_poPrintLine("[BlocManager] loading %s...", _szLabel);
    NiNode *pkRoot = NiDynamicCast<NiNode>(_pkRoot);
    if (pkRoot)
    {
        const bool bMarked = fn_bTakeMarker(pkRoot);
        // The marker decides which corner names to expect: plain ones on a fresh root, N and S
        // ones on a root that has been through the first-time steps.
        std::vector<std::string> vecPrefixes = fn_vecCornerPrefixes(bMarked, "");
        vecPrefixes.push_back("street");
        fn_vIndexChildrenByPrefix(pkRoot, vecPrefixes, _roIndex);
        if (!bMarked)
        {
            // Works from the index, so it follows the indexing, and comes before the flattening of
            // the root it is given.
            fn_vMakeCornerVariants(_roIndex, pkRoot, "");
            fn_vPreProcessBank(pkRoot);
            fn_roState().m_uiPreProcessed++;
        }
    }
    fn_vLogResult(_szLabel, pkRoot != nullptr);
}

// Indexes the village blocs, gives them a slope limit on the first visit, and gathers the limits
// and sizes that the manager keeps. The measuring belongs to the first visit only; the gathering
// and the weighted list are redone for each manager, because they fill its own members.
void BlocManager::fnIndexVillages(NiAVObject *_pkRoot)
{
    Log::m_fn_poPrintLine("[BlocManager] loading Blocs/Villages...");
    NiNode *pkRoot = NiDynamicCast<NiNode>(_pkRoot);
    if (pkRoot)
    {
        const bool bMarked = fn_bTakeMarker(pkRoot);
        if (!bMarked)
        {
            // Brings the world transforms up to date before the walks and the measuring that
            // follow.
            pkRoot->Update(0.0f, false);
            fn_vWalkNodes(pkRoot, fn_iShowNode);
            fn_vWalkNodes(pkRoot, fn_oAlphaReference(127));
            fn_vWalkNodes(pkRoot, fn_bParseUserProperties);
        }
        std::vector<std::string> vecPrefixes = fn_vecCornerPrefixes(bMarked, "_primaire");
        std::vector<std::string> vecSecondary = fn_vecCornerPrefixes(bMarked, "_secondaire");
        // Primary corners of a side, then its secondary ones.
        std::vector<std::string> vecOrdered;
        // Must equal the number of corner names in fn_vecCornerPrefixes, because the two lists are
        // cut into slices of this size. A marked root has 6 / 3 = 2 sides, ordered N primary, N
        // secondary, S primary, S secondary; an unmarked one has a single group of each.
        const size_t uiPerSide = 3;
        for (size_t uiSide = 0; uiSide < vecPrefixes.size() / uiPerSide; uiSide++)
        {
            vecOrdered.insert(vecOrdered.end(), vecPrefixes.begin() + i64x(uiSide * uiPerSide),
                              vecPrefixes.begin() + i64x((uiSide + 1) * uiPerSide));
            vecOrdered.insert(vecOrdered.end(), vecSecondary.begin() + i64x(uiSide * uiPerSide),
                              vecSecondary.begin() + i64x((uiSide + 1) * uiPerSide));
        }
        vecOrdered.push_back("village_");
        fn_vIndexChildrenByPrefix(pkRoot, vecOrdered, m_mapVillages);
        if (!bMarked)
        {
            fn_vMakeCornerVariants(m_mapVillages, pkRoot, "_primaire");
            fn_vMakeCornerVariants(m_mapVillages, pkRoot, "_secondaire");
            for (const NiAVObjectPtr &rspVillage : fn_vecEntries(m_mapVillages, "village_"))
            {
                CBuildingMeasure oMeasure;
                // Passed by reference so that the walk fills this very object; a copy would keep
                // the result to itself.
                fn_vWalkNodes(rspVillage, std::ref(oMeasure));
                // A flat building gives no limit: the slope would be infinite.
                if (!oMeasure.m_bFound || !(oMeasure.m_fMaxDepth > 0.0f))
                    continue;
                // The limit is a whole percentage, 2 divided by the measured depth: a depth of 8
                // gives 25 and a depth of 3 gives 66, the fraction being cut off.
                const f64x dSlope = std::trunc(2.0 / f64x(oMeasure.m_fMaxDepth) * 100.0);
                // A tiny depth can give a value too large for an integer, and converting it would
                // be undefined, so it is capped first.
                i32x iSlope = dSlope >= f64x(INT_MAX) ? INT_MAX : i32x(dSlope);
                i32x iOld;
                // A limit already on the bloc can only tighten the computed one: 40 stored and 25
                // computed give 25, while 10 stored stays 10.
                if (fn_bGetInteger(rspVillage, "slope_max", iOld))
                    iSlope = std::min(iSlope, iOld);
                // The old value is removed first so that the bloc ends with a single "slope_max".
                rspVillage->RemoveExtraData("slope_max");
                rspVillage->AddExtraDataByKey("slope_max", new NiIntegerExtraData(iSlope));
            }
        }
        for (const auto &roEntry : m_mapVillages)
        {
            NiAVObject *pkBloc = roEntry.second;
            i32x iSlope;
            // Turns the percentage back into a ratio, 25 becoming 0.25, and keeps the steepest
            // limit found. Blocs without a limit do not count.
            if (fn_bGetInteger(pkBloc, "slope_max", iSlope))
                m_fMaxVillageSlope = std::max(m_fMaxVillageSlope, f32x(iSlope) * 0.01f);
            f32x fLength, fWidth;
            // Both sizes are required, otherwise neither is used. The length kept is the smallest
            // one, but the width is simply that of the last such bloc in index order.
            if (fn_bGetFloat(pkBloc, "length", fLength) && fn_bGetFloat(pkBloc, "width", fWidth))
            {
                m_fMinVillageLength = std::min(m_fMinVillageLength, fLength);
                m_fVillageWidth = fWidth;
            }
        }
        if (!bMarked)
        {
            fn_vPreProcessBank(pkRoot);
            fn_roState().m_uiPreProcessed++;
        }
        for (const NiAVObjectPtr &rspVillage : fn_vecEntries(m_mapVillages, "village_"))
            m_vecVillages.insert(m_vecVillages.end(), size_t(s_fn_iPriorityWeight(rspVillage)), rspVillage);
    }
    Log::m_fn_poPrintLine("[BlocManager] loading Blocs/Villages/ %s", pkRoot ? "ok" : "failed");
}

// Indexes one city file of the kit into its own slot, with the buildings repeated by weight and
// grouped by size. When the root is null the slot stays as it was, without any size counts.
void BlocManager::fnIndexCityFile(i32x _iFile, NiAVObject *_pkRoot)
{
    if (_iFile < 0 || _iFile >= BlocManager_C_iNumCityFiles)
        return;
    Log::m_fn_poPrintLine("[BlocManager] loading Blocs/Cities/bloc_buildings %d/%d...", _iFile + 1,
                          BlocManager_C_iNumCityFiles);
    BlocManager_SCityFile &roFile = m_aoCityFiles[_iFile];
    NiNode *pkRoot = NiDynamicCast<NiNode>(_pkRoot);
    if (pkRoot)
    {
        const bool bMarked = fn_bTakeMarker(pkRoot);
        if (!bMarked)
            fn_vWalkNodes(pkRoot, fn_bParseUserProperties);
        std::vector<std::string> vecPrefixes = fn_vecCornerPrefixes(bMarked, "");
        // The closing underscore keeps the sizes apart: "building1" alone would also fit a name
        // starting with "building10_".
        for (i32x n = 1; n <= BlocManager_C_iNumBuildingSizes; n++)
            vecPrefixes.push_back("building" + std::to_string(n) + "_");
        fn_vIndexChildrenByPrefix(pkRoot, vecPrefixes, roFile.m_mapIndex);
        if (!bMarked)
        {
            fn_vMakeCornerVariants(roFile.m_mapIndex, pkRoot, "");
            fn_vPreProcessBank(pkRoot);
            fn_roState().m_uiPreProcessed++;
        }
        for (i32x n = 1; n <= BlocManager_C_iNumBuildingSizes; n++)
        {
            const std::vector<NiAVObjectPtr> vecBuildings =
                fn_vecEntries(roFile.m_mapIndex, "building" + std::to_string(n) + "_");
            if (!bMarked)
            {
                // One extra data object is shared by the buildings of this size, so changing its
                // value through one of them changes it for the others.
                NiExtraDataPtr spSize = new NiIntegerExtraData(n);
                spSize->SetName("building size");
                for (const NiAVObjectPtr &rspBuilding : vecBuildings)
                {
                    // Removing any earlier value keeps a single "building size" on the bloc.
                    rspBuilding->RemoveExtraData("building size");
                    rspBuilding->AddExtraData(spSize);
                }
            }
            i32x iCount = 0;
            for (const NiAVObjectPtr &rspBuilding : vecBuildings)
            {
                const i32x iWeight = s_fn_iPriorityWeight(rspBuilding);
                roFile.m_vecBuildings.insert(roFile.m_vecBuildings.end(), size_t(iWeight), rspBuilding);
                iCount += iWeight;
            }
            // One count per size, pushed even when it is 0, so size n stands at index n - 1. The
            // counts include the repetitions and cut m_vecBuildings into ranges: with counts 24, 0
            // and 4, size 3 occupies entries 24 to 27.
            roFile.m_veciSizeCounts.push_back(iCount);
        }
    }
    Log::m_fn_poPrintLine("[BlocManager] loading Blocs/Cities/bloc_buildings %d/%d %s", _iFile + 1,
                          BlocManager_C_iNumCityFiles, pkRoot ? "ok" : "failed");
}

// ---- lookups ----

NiAVObject *BlocManager::fnGetRoadTypeBloc(i32x _iRoadType, bool _bPaved) const
{
    // The paved bloc is the same for every road type, so _iRoadType is neither used nor checked in
    // this case.
    if (_bPaved)
        return s_fn_pkLowerBound(m_mapRoads, "Pave");
    if (_iRoadType < 0 || _iRoadType >= CStageConstant_ERoadType_Count)
        return nullptr;
    return s_fn_pkLowerBound(m_mapRoads, CStageConstant::m_a7_szRoadTypeName[_iRoadType]);
}

NiAVObject *BlocManager::fnGetIntersectionBloc(i32x _eRoadType1, i32x _eRoadType2) const
{
    if (_eRoadType1 < 0 || _eRoadType1 >= CStageConstant_ERoadType_Count || _eRoadType2 < 0 ||
        _eRoadType2 >= CStageConstant_ERoadType_Count)
        return nullptr;
    const char *szName1 = CStageConstant::m_a7_szRoadTypeName[_eRoadType1];
    const char *szName2 = CStageConstant::m_a7_szRoadTypeName[_eRoadType2];
    // Intersections are indexed with the lower type first, so callers must pass them in that
    // order: 2 and 5, not 5 and 2. The types are not swapped here.
    if (_eRoadType1 > _eRoadType2 && g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0)
    {
        std::string oMessage = std::string("intersection does not exist ") + szName1 + "/" + szName2;
        ZV_ASSERT(_eRoadType1<=_eRoadType2, oMessage.c_str());
    }
    return s_fn_pkLowerBound(m_mapRoads, std::string("intersection_") + szName1 + "_" + szName2);
}

NiAVObject *BlocManager::fnGetStreetBloc(i32x _iLocalitySize, const char *_szName) const
{
    // Localities from Small upwards use the streets bank, and lower sizes use the village streets.
    const tdBlocIndex &roIndex = _iLocalitySize >= CStageConstant_ELocality_Small ? m_mapStreets : m_mapVillageStreets;
    return s_fn_pkLowerBound(roIndex, _szName ? _szName : "");
}

NiAVObject *BlocManager::fnGetDefaultStreetBloc(i32x _iLocalitySize) const
{
    // "street" is the key shared by the children whose names begin with it, and the lookup returns
    // the first of them.
    return fnGetStreetBloc(_iLocalitySize, "street");
}
