#include "tools/gamerun/GR_Run.h"
#include "platform/Plat_Path.h"
#include "platform/Plat_Random.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "data/File.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_Manager.h"
#include "gamemanager/BonusSprint.h"
#include "gamemanager/CareerTools.h"
#include "gamemanager/GameModes.h"
#include "gamemanager/ClassificationChecker.h"
#include "gamemanager/Process_Finance.h"
#include "inraceserver/IRS2_Races.h"
#include "stagebuilder/StageData.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace
{
// Whole decimal numbers only, no sign and no space, within [0, max].
bool fn_bParseNumber(const char *_szText, ui64x _ullMax, ui64x &_rullValue)
{
    if (!_szText || !*_szText)
        return false;
    ui64x ullValue = 0;
    for (const char *p = _szText; *p; p++)
    {
        if (*p < '0' || *p > '9')
            return false;
        ullValue = ullValue * 10 + ui64x(*p - '0');
        if (ullValue > _ullMax)
            return false;
    }
    _rullValue = ullValue;
    return true;
}

i32x fn_iModeOfName(const char *_szName)
{
    static const std::pair<const char *, i32x> s_a[] = {
        {"career", GM2_MODE_Career}, {"race", GM2_MODE_Race}, {"classic", GM2_MODE_Classic}, {"season", GM2_MODE_Season}};
    for (const auto &ro : s_a)
        if (_szName && std::strcmp(ro.first, _szName) == 0)
            return ro.second;
    return 0;
}

constexpr i32x s_iStandInBaseTime = 4 * 3600 * 1000;
constexpr i32x s_iRaceType_TeamTimeTrial = 3;

// Sprint type codes of the finish lines: the last record must be one of them.
bool fn_bIsFinishType(i32x _iType)
{
    return (_iType >= 8 && _iType <= 16) || _iType == 18 || _iType == 19;
}

// A weighted order without repetition: each rider's key is u^(1/w), highest first.
std::vector<i32x> fn_aiWeightedOrder(const std::vector<std::pair<i32x, f32x>> &_raoWeighted)
{
    CRandom *poRandom = fn_poGetRandom();
    std::vector<std::pair<f64x, i32x>> aoKeys;
    for (const auto &roEntry : _raoWeighted)
    {
        const f64x dU = std::max(1e-9, f64x(poRandom->m_fn_fRand01()));
        aoKeys.push_back({std::pow(dU, 1.0 / std::max(0.1, f64x(roEntry.second))), roEntry.first});
    }
    std::stable_sort(aoKeys.begin(), aoKeys.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<i32x> aiOrder;
    for (const auto &ro : aoKeys)
        aiOrder.push_back(ro.second);
    return aiOrder;
}

// The stage description of a stage, null (logged) when it cannot be read.
StageDataPtr fn_spLoadStage(DBS_CDatabase *_poDatabase, i32x _iStage)
{
    const char *szFile = DBS_CAccessor(_poDatabase, 0x9529).szGet(EROW_Key, _iStage);
    const std::string oName = szFile ? szFile : "";
    if (oName.empty() || oName.find('/') != std::string::npos || oName.find('\\') != std::string::npos || oName.find("..") != std::string::npos)
    {
        Log::m_fn_poPrintLine("[gamerun] stage %d: no usable stage file name", _iStage);
        return nullptr;
    }
    StageDataPtr spStage = new StageData();
    const std::string oPath = std::string(fn_szGetRootDirectory()) + "/ZV_Stages/" + oName;
    if (LoadStageXml(spStage, oPath.c_str()) != 0)
    {
        Log::m_fn_poPrintLine("[gamerun] stage %d: could not read %s", _iStage, oPath.c_str());
        return nullptr;
    }
    return spStage;
}

// Sprint type codes of the stage description, in route order; empty when it cannot be read.
std::vector<i32x> fn_aiStageSprints(DBS_CDatabase *_poDatabase, i32x _iStage)
{
    std::vector<i32x> aiTypes;
    StageDataPtr spStage = fn_spLoadStage(_poDatabase, _iStage);
    if (!spStage)
        return aiTypes;
    for (ui32x i = 0; i < spStage->fnGetNbSprints(); i++)
        aiTypes.push_back(CBonusSprint::m_fn_iGetSprintTypeFromName(spStage->fnGetSprint(i)->fnGetType().c_str()));
    return aiTypes;
}
} // namespace

const char *GR_fn_szUsage()
{
    return "usage: gamerun [--content FOLDER] --out FOLDER [--mode season|race|classic|career] [--seed N]\n"
           "               [--days N] [--race N] [--stage N] [--start-day N] [--no-check] [--quiet]\n"
           "  Plays the game headless on a content folder (default \"content\"), one day turn at a time,\n"
           "  simulating every raced stage with the race server's quick simulation (a seeded stand-in\n"
           "  races a stage whose description cannot be read), until game over or N day turns (default 1000),\n"
           "  and writes database.cdb (the game) and local.cdb into the output folder.\n"
           "  Season: BuildRaceStructure, then Init. Race: SelectRace (--race, default the first race in\n"
           "  date order). Classic: SelectStage (--stage, default the first stage). Career: SelectStartDate\n"
           "  1/1/2005 (or --start-day N days later, N below 365), then Init. After each stage the classification invariants are checked, and in the\n"
           "  Career the accounts after each day turn (--no-check skips both). Exit 0 on success, 1 on a\n"
           "  failed run, 2 on a bad command line.\n";
}

bool GR_fn_bParseCommandLine(int _iArgc, const char *const *_aszArgv, GR_SOptions &_roOptions)
{
    _roOptions = GR_SOptions();
    for (int i = 1; i < _iArgc; i++)
    {
        const char *szArg = _aszArgv[i];
        const char *szValue = i + 1 < _iArgc ? _aszArgv[i + 1] : nullptr;
        ui64x ullValue = 0;
        if (!szArg)
            return false;
        if (std::strcmp(szArg, "--no-check") == 0)
            _roOptions.m_bCheck = false;
        else if (std::strcmp(szArg, "--quiet") == 0)
            _roOptions.m_bQuiet = true;
        else if (!szValue || !*szValue)
            return false;
        else if (std::strcmp(szArg, "--mode") == 0 && (_roOptions.m_iMode = fn_iModeOfName(szValue)) != 0)
            i++;
        else if (std::strcmp(szArg, "--seed") == 0 && fn_bParseNumber(szValue, 0xFFFFFFFFull, ullValue))
            _roOptions.m_uiSeed = ui32x(ullValue), i++;
        else if (std::strcmp(szArg, "--days") == 0 && fn_bParseNumber(szValue, 100000, ullValue))
            _roOptions.m_iDays = i32x(ullValue), i++;
        else if (std::strcmp(szArg, "--race") == 0 && fn_bParseNumber(szValue, 0x7FFFFFFF, ullValue))
            _roOptions.m_iRace = i32x(ullValue), i++;
        else if (std::strcmp(szArg, "--stage") == 0 && fn_bParseNumber(szValue, 0x7FFFFFFF, ullValue))
            _roOptions.m_iStage = i32x(ullValue), i++;
        else if (std::strcmp(szArg, "--start-day") == 0 && fn_bParseNumber(szValue, 364, ullValue))
            _roOptions.m_iStartDay = i32x(ullValue), i++;
        else if (std::strcmp(szArg, "--content") == 0)
            _roOptions.m_oContent = szValue, i++;
        else if (std::strcmp(szArg, "--out") == 0)
            _roOptions.m_oOut = szValue, i++;
        else
            return false;
    }
    return !_roOptions.m_oOut.empty() && !_roOptions.m_oContent.empty();
}

void GR_fn_vRunStandInRace(GM2_CAbstractGameManager &_roManager, DBS_CDatabase *_poDatabase, GM2_CFinishRecords &_roRecord)
{
    _roRecord.m_aoSprints.clear();
    const i32x iStage = _roManager.GetCurrentStageID();
    const i32x iRace = _roManager.GetCurrentRaceID();
    DBS_CAccessor oKey(_poDatabase, 0x1100), oRaceOf(_poDatabase, 0x1101), oWithdrawn(_poDatabase, 0x1130), oTeam(_poDatabase, 0x1105);
    std::vector<std::pair<i32x, f32x>> aoRiders;
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        if (oRaceOf.iGet(EROW_Index, i) != iRace || oWithdrawn.iGet(EROW_Index, i) != 0)
            continue;
        const i32x iCyclist = oKey.iGet(EROW_Index, i);
        aoRiders.push_back({iCyclist, _roManager.GetRendement(_poDatabase, iCyclist, iStage, 75.0f, 0) - 80.0f});
    }

    std::vector<i32x> aiFinish;
    if (DBS_CAccessor(_poDatabase, 0x9505).iGet(EROW_Key, iStage) == s_iRaceType_TeamTimeTrial)
    {
        // Teams in an order weighted by their riders' mean; each team's riders together.
        std::map<i32x, std::pair<f32x, i32x>> oTeams;
        for (const auto &ro : aoRiders)
        {
            auto &roTeam = oTeams[oTeam.iGet(EROW_Key, ro.first)];
            roTeam.first += ro.second;
            roTeam.second++;
        }
        std::vector<std::pair<i32x, f32x>> aoTeams;
        for (const auto &ro : oTeams)
            aoTeams.push_back({ro.first, ro.second.first / f32x(ro.second.second)});
        for (i32x iTeam : fn_aiWeightedOrder(aoTeams))
        {
            std::vector<std::pair<i32x, f32x>> aoMembers;
            for (const auto &ro : aoRiders)
                if (oTeam.iGet(EROW_Key, ro.first) == iTeam)
                    aoMembers.push_back(ro);
            for (i32x iCyclist : fn_aiWeightedOrder(aoMembers))
                aiFinish.push_back(iCyclist);
        }
    }
    else
        aiFinish = fn_aiWeightedOrder(aoRiders);
    if (aiFinish.size() > IRS2_MAX_SPRINT_CYCLISTS)
        aiFinish.resize(IRS2_MAX_SPRINT_CYCLISTS);

    std::vector<i32x> aiTypes = fn_aiStageSprints(_poDatabase, iStage);
    if (aiTypes.empty() || !fn_bIsFinishType(aiTypes.back()))
    {
        const i32x iType = DBS_CAccessor(_poDatabase, 0x9505).iGet(EROW_Key, iStage);
        aiTypes.push_back(iType == 2 ? 18 : iType == 3 ? 19 : 16);
    }
    CRandom *poRandom = fn_poGetRandom();
    const size_t uiNumSprints = aiTypes.size();
    for (size_t s = 0; s < uiNumSprints; s++)
    {
        const bool bFinish = s + 1 == uiNumSprints;
        GM2_CFinishRecord oSprint;
        oSprint.m_iType = aiTypes[s];
        const std::vector<i32x> aiOrder = bFinish ? aiFinish : fn_aiWeightedOrder(aoRiders);
        i32x iTime = i32x(i64x(s_iStandInBaseTime) * i64x(s + 1) / i64x(uiNumSprints));
        i32x iPreviousTeam = -1;
        for (size_t k = 0; k < aiOrder.size() && k < IRS2_MAX_SPRINT_CYCLISTS; k++)
        {
            const i32x iTeam = oTeam.iGet(EROW_Key, aiOrder[k]);
            // A team in a team time trial shares its time.
            if (!(uiNumSprints && DBS_CAccessor(_poDatabase, 0x9505).iGet(EROW_Key, iStage) == s_iRaceType_TeamTimeTrial && iTeam == iPreviousTeam))
                iTime += 1 + i32x(poRandom->m_fn_uiRand(2999));
            iPreviousTeam = iTeam;
            oSprint.m_fn_bRecord(aiOrder[k], iTime);
        }
        _roRecord.m_aoSprints.push_back(oSprint);
    }
    DBS_CAccessor oEffort20(_poDatabase, 0x116E), oEffort21(_poDatabase, 0x115D);
    for (i32x iCyclist : aiFinish)
    {
        const f32x fEffort = 0.5f + 0.5f * poRandom->m_fn_fRand01();
        oEffort20.fSet(EROW_Key, iCyclist, fEffort * 20.0f);
        oEffort21.fSet(EROW_Key, iCyclist, std::min(fEffort * 21.0f, 100.0f));
    }
}

std::unique_ptr<IRS2_CAbstractRace> GR_fn_poSimulateRace(GM2_CAbstractGameManager &_roManager, DBS_CDatabase *_poDatabase,
                                                        CBonusSprint &_roBonus, StageDataPtr &_rspStage)
{
    const i32x iStage = _roManager.GetCurrentStageID();
    const i32x iType = DBS_CAccessor(_poDatabase, 0x9505).iGet(EROW_Key, iStage);
    if (!IRS2_fn_bCanSimulateStageType(iType))
    {
        Log::m_fn_poPrintLine("[gamerun] stage %d: no quick simulation of stage type %d, the stand-in races it", iStage, iType);
        return nullptr;
    }
    _rspStage = fn_spLoadStage(_poDatabase, iStage);
    if (!_rspStage || _rspStage->fnGetNbSprints() == 0)
    {
        Log::m_fn_poPrintLine("[gamerun] stage %d: no stage description with a finish, the stand-in races it", iStage);
        return nullptr;
    }
    // As the game object creates a simulated race: no route spline, the quick-simulation flag.
    IRS2_SRaceSetup oSetup;
    oSetup.m_poStage = _rspStage;
    oSetup.m_poSprintBonus = &_roBonus;
    oSetup.m_iStageId = iStage;
    oSetup.m_bQuickSimulation = 1;
    std::unique_ptr<IRS2_CAbstractRace> poRace = IRS2_fn_poCreateRace(iType, oSetup);
    if (poRace->m_fn_eGetRunningMode() != InRaceServer_C_eRunningMode_Stopped)
    {
        Log::m_fn_poPrintLine("[gamerun] stage %d: the race did not stop, the stand-in races it", iStage);
        return nullptr;
    }
    return poRace;
}

namespace
{
// Stand-in for the missing "Update cyclist race" process: the riders of the current race's
// rosters ride it, nobody else rides anything.
void fn_vPlaceRosterRiders(DBS_CDatabase *_poDatabase, i32x _iRace)
{
    DBS_CAccessor oRaceOf(_poDatabase, 0x1101);
    for (i32x i = 0; i < oRaceOf.GetNumRows(); i++)
        oRaceOf.iSet(EROW_Index, i, 0);
    DBS_CAccessor oTeamRaceRace(_poDatabase, 0x2E02), oRoster(_poDatabase, 0x2E04), oCyclist(_poDatabase, 0x11FF);
    for (i32x i = 0; i < oTeamRaceRace.GetNumRows(); i++)
    {
        if (oTeamRaceRace.iGet(EROW_Index, i) != _iRace)
            continue;
        for (i32x k = 0; k < oRoster.GetListSize(EROW_Index, i); k++)
        {
            const i32x iCyclist = oRoster.iListGet(EROW_Index, i, k);
            if (oCyclist.IsKey(iCyclist))
                oRaceOf.iSet(EROW_Key, iCyclist, _iRace);
        }
    }
}

int fn_iFail(const char *_szMessage)
{
    std::fprintf(stderr, "gamerun: %s\n", _szMessage);
    return 1;
}
} // namespace

int GR_fn_iMain(int _iArgc, const char *const *_aszArgv)
{
    GR_SOptions oOptions;
    if (!GR_fn_bParseCommandLine(_iArgc, _aszArgv, oOptions))
    {
        std::fputs(GR_fn_szUsage(), stderr);
        return 2;
    }
    std::error_code oError;
    const std::filesystem::path oOut = std::filesystem::absolute(oOptions.m_oOut, oError);
    std::filesystem::create_directories(oOut, oError);
    if (oError || !std::filesystem::is_directory(oOut))
        return fn_iFail(fn_szFormat("cannot create the output folder %s", oOptions.m_oOut.c_str()));
    // The game reads its files under its root directory, the folder it starts in.
    if (!Plat_fn_bChangeDirectory(oOptions.m_oContent.c_str()))
        return fn_iFail(fn_szFormat("cannot enter the content folder %s", oOptions.m_oContent.c_str()));
    // The root was taken where the runner started; the stage and classification files lie under
    // the content folder, as they would under a game started there.
    const std::string oRoot = Plat_fn_oGetCurrentDirectory();
    if (oRoot.empty() || oRoot.size() >= PLAT_C_uiMaxRootDirectory)
        return fn_iFail("the content folder's path is too long");
    Plat_fn_vSetRootDirectory(oRoot.c_str());
    const std::string oLog = (oOut / "gamerun").string(); // the log adds ".log"
    if (oOptions.m_bQuiet)
        Log::m_fn_vOpen(oLog.c_str(), 0, 0);

    fn_poGetRandom()->m_fn_vSetSeed(oOptions.m_uiSeed);
    Plat_fn_vSrand(oOptions.m_uiSeed);

    DBS_CManager oDatabases(nullptr);
    if (!oDatabases.CreateNamedDatabases("database/local.cdb"))
        return fn_iFail("cannot read database/local.cdb");
    const i32x iServer = oDatabases.FindDatabase(DBS_DATABASE_SERVER);
    DBS_CDatabaseData *poGame = oDatabases.GetDatabaseData(iServer);
    if (!poGame || !poGame->Load("database/original/database.cdb"))
        return fn_iFail("cannot read database/original/database.cdb");
    DBS_CAccessor oMode(poGame, 0x3601);
    if (oMode.GetNumRows() < 1)
        return fn_iFail("the game database has no game state row");
    oMode.iSet(EROW_Index, 0, oOptions.m_iMode);

    std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(oOptions.m_iMode, poGame);
    GM2_CModeGameManager *poMode = static_cast<GM2_CModeGameManager *>(poManager.get());
    if (!poManager)
        return fn_iFail("no game manager for this mode");
    // The inter-season process reseeds the C run-time generator with 0 when it is created.
    Plat_fn_vSrand(oOptions.m_uiSeed);
    const bool bPlaceRiders = poMode->m_fn_poGetProcess("Update cyclist race") == nullptr;
    const bool bClassification = poMode->m_fn_poGetProcess("Classif") != nullptr;
    if (bPlaceRiders)
        std::printf("gamerun: note: no \"Update cyclist race\" process yet; the runner puts the roster riders into each race\n");
    if (!bClassification)
        std::printf("gamerun: note: no classification process; stages are raced without classification\n");

    switch (oOptions.m_iMode)
    {
    case GM2_MODE_Season:
        poManager->m_fn_vBuildRaceStructure();
        poManager->m_fn_vInit();
        break;
    case GM2_MODE_Race:
    case GM2_MODE_Classic:
    {
        const i32x iFirstStage = poManager->m_fn_iGetStageAt(0);
        if (oOptions.m_iMode == GM2_MODE_Race)
            RegFire1(SelectRace, oOptions.m_iRace > 0 ? oOptions.m_iRace : DBS_CAccessor(poGame, 0x9501).iGet(EROW_Key, iFirstStage));
        else
            RegFire1(SelectStage, oOptions.m_iStage > 0 ? oOptions.m_iStage : iFirstStage);
        poManager->m_fn_vSubscribeTeamsToCurrentRace(1, 7);
        poManager->m_fn_vInit();
        break;
    }
    default:
    {
        Timer_CTime oStart;
        oStart.m_fn_vSetLocalTime(GM2_fn_iDateOf(1, 1, 2005));
        oStart.m_fn_vAddDays(oOptions.m_iStartDay);
        poManager->SelectStartDate(oStart.m_fn_iGetMDay(), oStart.m_fn_iGetMonth(), oStart.m_fn_iGetYear());
        poManager->m_fn_vInit();
        break;
    }
    }

    // The stages to race, in date order.
    DBS_CAccessor oSelected(poGame, 0x951B), oGameOver(poGame, 0x360B);
    std::vector<i32x> aiExpected;
    for (i32x i = 0; i < poManager->m_fn_iGetNumStages(); i++)
        if (poManager->m_fn_bIsStagePlayable(poManager->m_fn_iGetStageAt(i)) && (oOptions.m_iMode == GM2_MODE_Career || oSelected.iGet(EROW_Key, poManager->m_fn_iGetStageAt(i)) != 0))
            aiExpected.push_back(poManager->m_fn_iGetStageAt(i));

    std::vector<i32x> aiRaced;
    GM2_CFinishRecords oRecord;
    CBonusSprint oBonus;
    i32x iDays = 0;
    bool bGameOver = false;
    i32x iCheckFailures = 0;
    while (!bGameOver && iDays < oOptions.m_iDays)
    {
        if (!poManager->m_fn_bIsRaceDateReached())
        {
            const i32x iBefore = poManager->GetCurrentDate();
            poManager->m_fn_vSafeRun(1);
            iDays++;
            if (poManager->GetCurrentDate() == iBefore && !poManager->m_fn_bIsRaceDateReached())
                return fn_iFail("the calendar does not advance");
            if (oOptions.m_bCheck && oOptions.m_iMode == GM2_MODE_Career)
                for (const std::string &roFailure : GM2_fn_aoCheckFinance(poGame))
                {
                    std::fprintf(stderr, "gamerun: day %d: accounts: %s\n", iDays, roFailure.c_str());
                    iCheckFailures++;
                }
            continue;
        }
        poManager->m_fn_vSafePrepareStage();
        const i32x iStage = poManager->GetCurrentStageID();
        const i32x iRace = poManager->GetCurrentRaceID();
        oBonus.m_fn_vLoadRaceBonus(iRace, poGame);
        if (bPlaceRiders)
            fn_vPlaceRosterRiders(poGame, iRace);
        poManager->m_fn_vPrestage();
        StageDataPtr spStage;
        std::unique_ptr<IRS2_CAbstractRace> poRace = GR_fn_poSimulateRace(*poManager, poGame, oBonus, spStage);
        i32x iFinishers = 0;
        if (poRace)
        {
            // The stopped server's sprints go to the end of stage, as the game object hands them over.
            IRS2_CSprintRecords *poRecords = poRace->m_fn_poGetSprintManager();
            const IRS2_CSprintRecord *poArrival = poRecords->m_fn_poGetSprintRecord(poRecords->m_fn_iGetNumSprints() - 1);
            iFinishers = poArrival ? poArrival->m_fn_iGetNumCyclistRecorded() : 0;
            poManager->m_fn_vEndStage(poRecords, 0, &oBonus);
            poRace.reset();
        }
        else
        {
            GR_fn_vRunStandInRace(*poManager, poGame, oRecord);
            iFinishers = oRecord.m_aoSprints.empty() ? 0 : oRecord.m_aoSprints.back().m_iNumCyclistRecorded;
            poManager->m_fn_vEndStage(static_cast<IRS2_CSprintRecords *>(&oRecord), 0, &oBonus);
        }
        aiRaced.push_back(iStage);
        if (!oOptions.m_bQuiet)
            std::printf("gamerun: raced stage %d of race %d: %d riders\n", iStage, iRace, iFinishers);
        if (oOptions.m_bCheck && bClassification)
            for (const std::string &roFailure : GM2_fn_aoCheckClassifications(poGame))
            {
                std::fprintf(stderr, "gamerun: stage %d: classification: %s\n", iStage, roFailure.c_str());
                iCheckFailures++;
            }
        bGameOver = oGameOver.iGet(EROW_Index, 0) == 1;
        if (aiRaced.size() > aiExpected.size() + 1000)
            return fn_iFail("stages keep being raced");
    }

    const std::string oGamePath = (oOut / "database.cdb").string();
    const std::string oLocalPath = (oOut / "local.cdb").string();
    DBS_CDatabaseData *poLocal = oDatabases.GetDatabaseData(oDatabases.FindDatabase(DBS_DATABASE_LOCAL));
    if (!poGame->Save(oGamePath.c_str(), false) || !poLocal || !poLocal->Save(oLocalPath.c_str(), false))
        return fn_iFail("cannot write the databases");
    std::printf("gamerun: %d day turns, %zu stages raced, %s; databases written to %s\n", iDays, aiRaced.size(),
                bGameOver ? "game over" : "stopped before game over", oOut.string().c_str());

    if (iCheckFailures > 0)
        return fn_iFail(fn_szFormat("%d classification or account invariant failures", iCheckFailures));
    if (oOptions.m_iMode != GM2_MODE_Career)
    {
        if (!bGameOver)
            return fn_iFail("no game over within the day turns");
        // Every raced stage once, in date order.
        std::vector<i32x> aiWanted = aiExpected;
        if (oOptions.m_iMode == GM2_MODE_Classic)
            aiWanted.resize(std::min<size_t>(aiWanted.size(), 1));
        if (aiRaced != aiWanted)
        {
            std::string oText;
            for (i32x i : aiRaced)
            {
                oText += ' ';
                oText.append(std::to_string(i));
            }
            return fn_iFail(fn_szFormat("the raced stages (%s) are not the %zu playable stages in date order", oText.c_str(), aiWanted.size()));
        }
    }
    return 0;
}
