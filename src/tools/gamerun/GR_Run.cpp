/*
 * Plays one game mode without a view, from the command line to two saved databases. After the
 * options are parsed, the runner enters the content folder, loads the databases, starts the mode's
 * manager and then alternates day turns with raced stages until game over or the day limit. A
 * stage is prepared, its riders and bonuses are set, it is simulated, and its sprint records go
 * back to the manager, in that order. Manager, simulation and checks share the game database,
 * which is saved only after the loop, so an earlier failure writes no database.
 */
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
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace
{
// Whole decimal numbers only, no sign and no space, within [0, max].
bool fn_bParseNumber(const char *_szText, ui64x _ullMax, ui64x &_rullValue)
{
    // Without this test an empty text would pass the loop untouched and count as 0.
    if (!_szText || !*_szText)
        return false;
    ui64x ullValue = 0;
    for (const char *p = _szText; *p; p++)
    {
        if (*p < '0' || *p > '9')
            return false;
        ullValue = ullValue * 10 + ui64x(*p - '0');
        // Testing after each digit keeps the value within the limit before the next
        // multiplication, so a long text cannot overflow. With a limit of 364, "365" goes 3, 36,
        // 365 and is refused at the last digit.
        if (ullValue > _ullMax)
            return false;
    }
    // The output is written only on success; a refused text leaves the caller's value as it was.
    _rullValue = ullValue;
    return true;
}

// Returns 0 for null or an unknown name. The command line parser takes 0 as a refusal, so no mode
// in the table may have that value.
i32x fn_iModeOfName(const char *_szName)
{
    static const std::pair<const char *, i32x> s_a[] = {
        {"career", GM2_MODE_Career}, {"race", GM2_MODE_Race}, {"classic", GM2_MODE_Classic}, {"season", GM2_MODE_Season}};
    for (const auto &ro : s_a)
        if (_szName && std::strcmp(ro.first, _szName) == 0)
            return ro.second;
    return 0;
}

// The stage description of a stage; null, with the reason, when it cannot be read.
StageDataPtr fn_spLoadStage(DBS_CDatabase *_poDatabase, i32x _iStage, std::string &_roFailure)
{
    const char *szFile = DBS_CAccessor(_poDatabase, 0x9529).szGet(EROW_Key, _iStage);
    const std::string oName = szFile ? szFile : "";
    // The name comes from the database and must be a plain file name, so that the path built below
    // stays directly inside ZV_Stages. "a/b.xml" is refused, and so is a name such as "a..b" that
    // merely contains two dots.
    if (oName.empty() || oName.find('/') != std::string::npos || oName.find('\\') != std::string::npos || oName.find("..") != std::string::npos)
    {
        _roFailure = "no usable stage file name";
        return nullptr;
    }
    StageDataPtr spStage = new StageData();
    // Uses the root directory in force at the time of the call; GR_fn_iMain sets it to the content
    // folder before any stage is loaded.
    const std::string oPath = std::string(fn_szGetRootDirectory()) + "/ZV_Stages/" + oName;
    if (LoadStageXml(spStage, oPath.c_str()) != 0)
    {
        _roFailure = "could not read " + oPath;
        return nullptr;
    }
    return spStage;
}

// An option of the local database as the game reads it: its value, or its default when the
// value is negative.
f32x fn_fReadOption(DBS_CDatabase *_poLocal, i32x _iKey)
{
    DBS_CAccessor oValue(_poLocal, 0xD302);
    if (!_poLocal || !oValue.IsKey(_iKey))
        return 0.0f;
    const f32x fValue = oValue.fGet(EROW_Key, _iKey);
    // Only a value below zero selects the default, which is looked up under the same key in
    // another column; 0 is a value in its own right and is returned as it is.
    return fValue < 0.0f ? DBS_CAccessor(_poLocal, 0xD305).fGet(EROW_Key, _iKey) : fValue;
}
} // namespace

// The text repeats numbers held elsewhere: the 1000 day turns are the default of m_iDays and the
// start day limit is the 364 in the parser. A change to one needs the other.
const char *GR_fn_szUsage()
{
    return "usage: gamerun [--content FOLDER] --out FOLDER [--mode season|race|classic|career] [--seed N]\n"
           "               [--days N] [--race N] [--stage N] [--start-day N] [--no-check] [--quiet]\n"
           "  Plays the game headless on a content folder (default \"content\"), one day turn at a time,\n"
           "  simulating every raced stage with the race server's quick simulation, until game over or N\n"
           "  day turns (default 1000), and writes database.cdb (the game) and local.cdb into the output\n"
           "  folder. A stage that cannot be simulated (its description unreadable or without an arrival)\n"
           "  stops the run with exit 1 and writes nothing.\n"
           "  Season: BuildRaceStructure, then Init. Race: SelectRace (--race, default the first race in\n"
           "  date order). Classic: SelectStage (--stage, default the first stage). Career: SelectStartDate\n"
           "  1/1/2005 (or --start-day N days later, N below 365), then Init. After each stage the classification invariants are checked, and in the\n"
           "  Career the accounts after each day turn (--no-check skips both). Exit 0 on success, 1 on a\n"
           "  failed run, 2 on a bad command line.\n";
}

// Each option tests its name and its value in one condition, so a known name with a bad value
// falls through to the final return false, just like an unknown name. The i++ steps over the value
// that was used. When an option is repeated the last one wins, and after a false return the
// options may be partly filled.
bool GR_fn_bParseCommandLine(int _iArgc, const char *const *_aszArgv, GR_SOptions &_roOptions)
{
    // Starts from the defaults, so nothing remains from an earlier use of the same structure.
    _roOptions = GR_SOptions();
    for (int i = 1; i < _iArgc; i++)
    {
        const char *szArg = _aszArgv[i];
        const char *szValue = i + 1 < _iArgc ? _aszArgv[i + 1] : nullptr;
        ui64x ullValue = 0;
        if (!szArg)
            return false;
        // The two switches without a value are tested before the check for a missing value;
        // otherwise neither could stand last on the command line.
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
    // The content folder has a default but the output folder has none, which is what makes --out
    // mandatory.
    return !_roOptions.m_oOut.empty() && !_roOptions.m_oContent.empty();
}

GR_SRaceSettings GR_fn_oReadRaceSettings(DBS_CDatabase *_poLocal)
{
    GR_SRaceSettings oSettings;
    if (!_poLocal)
        return oSettings;
    // Option 17 holds a row key, not the factor itself: a stored 2.0 becomes key 2, and the factor
    // is then read from that row.
    const i32x iFactorKey = i32x(fn_fReadOption(_poLocal, 17));
    DBS_CAccessor oFactor(_poLocal, 0x8601);
    oSettings.m_fTimeFactor = oFactor.IsKey(iFactorKey) ? oFactor.fGet(EROW_Key, iFactorKey) : 1.0f;
    oSettings.m_bSwitch18 = fn_fReadOption(_poLocal, 18) == 1.0f;
    oSettings.m_bSwitch19 = fn_fReadOption(_poLocal, 19) == 1.0f;
    oSettings.m_bSwitch20 = fn_fReadOption(_poLocal, 20) == 1.0f;
    return oSettings;
}

// Works on the manager's current stage, so the stage must have been prepared first. The stage type
// is tested before the description is read, and the description before the race is built; each
// refusal fills _roFailure and returns null.
std::unique_ptr<IRS2_CAbstractRace> GR_fn_poSimulateRace(GM2_CAbstractGameManager &_roManager, DBS_CDatabase *_poDatabase,
                                                        const GR_SRaceSettings &_roSettings, CBonusSprint &_roBonus,
                                                        StageDataPtr &_rspStage, std::string &_roFailure)
{
    const i32x iStage = _roManager.GetCurrentStageID();
    const i32x iType = DBS_CAccessor(_poDatabase, 0x9505).iGet(EROW_Key, iStage);
    if (!IRS2_fn_bCanSimulateStageType(iType))
    {
        _roFailure = fn_szFormat("no race server for stage type %d", iType);
        return nullptr;
    }
    _rspStage = fn_spLoadStage(_poDatabase, iStage, _roFailure);
    if (!_rspStage)
        return nullptr;
    // The race server would record nothing and the stage would end without a result.
    if (_rspStage->fnGetNbSprints() == 0)
    {
        _roFailure = "the stage description has no sprint (arrival)";
        return nullptr;
    }
    // As the game object creates a simulated race: no route spline, the quick-simulation flag.
    IRS2_SRaceSetup oSetup;
    oSetup.m_poStage = _rspStage;
    // The setup keeps the address of the caller's object, so the bonuses must live as long as the
    // race that uses them.
    oSetup.m_poSprintBonus = &_roBonus;
    oSetup.m_iStageId = iStage;
    oSetup.m_fFloatSetting = _roSettings.m_fTimeFactor;
    oSetup.m_bNormalSpeedOnEvents = _roSettings.m_bSwitch18;
    oSetup.m_bFlag = _roSettings.m_bSwitch20;
    oSetup.m_bQuickSimulation = 1;
    // Type 1 is constructed directly because switch 19 is an extra constructor argument that the
    // general creation call has no parameter for.
    std::unique_ptr<IRS2_CAbstractRace> poRace =
        iType == 1 ? std::make_unique<IRS2_CNormalRace>(oSetup, _roSettings.m_bSwitch19) : IRS2_fn_poCreateRace(iType, oSetup);
    // A race the quick simulation refuses would run in real time, which a headless run cannot.
    if (!poRace->m_fn_bCanQuickSimulate() || poRace->m_fn_eGetRunningMode() != InRaceServer_C_eRunningMode_Stopped)
    {
        _roFailure = "the race needs the real-time race server";
        return nullptr;
    }
    // The race has already run by now: the test above found it stopped although nothing here
    // started it. The caller can read its sprint records at once.
    return poRace;
}

namespace
{
// Stand-in for the missing "Update cyclist race" process: the riders of the current race's
// rosters ride it, nobody else rides anything.
void fn_vPlaceRosterRiders(DBS_CDatabase *_poDatabase, i32x _iRace)
{
    DBS_CAccessor oRaceOf(_poDatabase, 0x1101);
    // Clears every rider first, by row index, or riders of an earlier race would still be marked
    // as riding it.
    for (i32x i = 0; i < oRaceOf.GetNumRows(); i++)
        oRaceOf.iSet(EROW_Index, i, 0);
    // The race column and the roster list belong to the same table, so row i gives both the race
    // and the riders of one entry. Several rows can match the race, so the loop runs over the
    // whole table.
    DBS_CAccessor oTeamRaceRace(_poDatabase, 0x2E02), oRoster(_poDatabase, 0x2E04), oCyclist(_poDatabase, 0x11FF);
    for (i32x i = 0; i < oTeamRaceRace.GetNumRows(); i++)
    {
        if (oTeamRaceRace.iGet(EROW_Index, i) != _iRace)
            continue;
        for (i32x k = 0; k < oRoster.GetListSize(EROW_Index, i); k++)
        {
            const i32x iCyclist = oRoster.iListGet(EROW_Index, i, k);
            // A roster id without a cyclist row is skipped, since the write below addresses the
            // row by key.
            if (oCyclist.IsKey(iCyclist))
                oRaceOf.iSet(EROW_Key, iCyclist, _iRace);
        }
    }
}

// Returns the exit code of a failed run, which lets callers report and leave in one statement.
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
    // Made absolute before the directory changes below; a relative "out" would otherwise be looked
    // up inside the content folder when the databases are saved.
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
    // Checked before the root is set, because the stage paths are built on it. A length equal to
    // the limit is refused too.
    if (oRoot.empty() || oRoot.size() >= PLAT_C_uiMaxRootDirectory)
        return fn_iFail("the content folder's path is too long");
    Plat_fn_vSetRootDirectory(oRoot.c_str());
    const std::string oLog = (oOut / "gamerun").string(); // the log adds ".log"
    if (oOptions.m_bQuiet)
        Log::m_fn_vOpen(oLog.c_str(), 0, 0);

    // The game's generator and the C run-time one are separate, so both need the seed for a run to
    // be repeatable.
    fn_poGetRandom()->m_fn_vSetSeed(oOptions.m_uiSeed);
    Plat_fn_vSrand(oOptions.m_uiSeed);

    // Declared before the manager and therefore destroyed after it; poGame, which the manager is
    // given, is a raw pointer obtained from here.
    DBS_CManager oDatabases(nullptr);
    if (!oDatabases.CreateNamedDatabases("database/local.cdb"))
        return fn_iFail("cannot read database/local.cdb");
    const i32x iServer = oDatabases.FindDatabase(DBS_DATABASE_SERVER);
    DBS_CDatabaseData *poGame = oDatabases.GetDatabaseData(iServer);
    // The original database is loaded into the server slot and played in memory; the result is
    // saved to the output folder, not back to this path. The relative path depends on the
    // directory change above.
    if (!poGame || !poGame->Load("database/original/database.cdb"))
        return fn_iFail("cannot read database/original/database.cdb");
    DBS_CAccessor oMode(poGame, 0x3601);
    if (oMode.GetNumRows() < 1)
        return fn_iFail("the game database has no game state row");
    // Stored before the manager is created, so that the database and the manager agree on the mode
    // from the start.
    oMode.iSet(EROW_Index, 0, oOptions.m_iMode);

    std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(oOptions.m_iMode, poGame);
    // The cast relies on every mode's manager deriving from GM2_CModeGameManager. A null pointer
    // stays null through it, and poMode is first used after the check below.
    GM2_CModeGameManager *poMode = static_cast<GM2_CModeGameManager *>(poManager.get());
    if (!poManager)
        return fn_iFail("no game manager for this mode");
    // The inter-season process reseeds the C run-time generator with 0 when it is created.
    Plat_fn_vSrand(oOptions.m_uiSeed);
    // Asks the manager whether it has the process, so the runner stops placing riders by itself as
    // soon as a process of that name exists.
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
        // An id of 0 counts as not given: Race then takes the race of this first stage, Classic
        // the stage itself. Selecting comes before subscribing the teams, which works on the
        // current race, and Init comes last.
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
        // Adding days to a real date carries over the months: start day 31 gives 1 February 2005,
        // and the highest, 364, gives 31 December 2005.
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
    // Collected after the mode's selection, since outside the Career only stages marked as
    // selected count. The list serves twice: it bounds the loop below and is the order the raced
    // stages are compared with at the end.
    std::vector<i32x> aiExpected;
    for (i32x i = 0; i < poManager->m_fn_iGetNumStages(); i++)
        if (poManager->m_fn_bIsStagePlayable(poManager->m_fn_iGetStageAt(i)) && (oOptions.m_iMode == GM2_MODE_Career || oSelected.iGet(EROW_Key, poManager->m_fn_iGetStageAt(i)) != 0))
            aiExpected.push_back(poManager->m_fn_iGetStageAt(i));

    std::vector<i32x> aiRaced;
    CBonusSprint oBonus;
    // Read once before the loop, so all stages of a run are simulated with the same settings.
    const GR_SRaceSettings oSettings =
        GR_fn_oReadRaceSettings(oDatabases.GetDatabaseData(oDatabases.FindDatabase(DBS_DATABASE_LOCAL)));
    i32x iDays = 0;
    bool bGameOver = false;
    i32x iCheckFailures = 0;
    // Each pass either runs one day turn or races one stage. Only day turns count towards the
    // limit, so several stages can be raced without using it up.
    while (!bGameOver && iDays < oOptions.m_iDays)
    {
        if (!poManager->m_fn_bIsRaceDateReached())
        {
            const i32x iBefore = poManager->GetCurrentDate();
            poManager->m_fn_vSafeRun(1);
            iDays++;
            // An unchanged date is fine when the turn made a stage ready to race. With neither,
            // further turns would only use up the day limit.
            if (poManager->GetCurrentDate() == iBefore && !poManager->m_fn_bIsRaceDateReached())
                return fn_iFail("the calendar does not advance");
            // Failures are counted rather than ending the run, so that all of them are listed and
            // the databases still get written.
            if (oOptions.m_bCheck && oOptions.m_iMode == GM2_MODE_Career)
                for (const std::string &roFailure : GM2_fn_aoCheckFinance(poGame))
                {
                    std::fprintf(stderr, "gamerun: day %d: accounts: %s\n", iDays, roFailure.c_str());
                    iCheckFailures++;
                }
            continue;
        }
        // The stage and race ids are read after this call, and the bonuses and riders are set for
        // that race before the prestage step.
        poManager->m_fn_vSafePrepareStage();
        const i32x iStage = poManager->GetCurrentStageID();
        const i32x iRace = poManager->GetCurrentRaceID();
        oBonus.m_fn_vLoadRaceBonus(iRace, poGame);
        if (bPlaceRiders)
            fn_vPlaceRosterRiders(poGame, iRace);
        poManager->m_fn_vPrestage();
        // Declared before the race, so the stage description is still alive when the race is
        // destroyed, on the failure path as well.
        StageDataPtr spStage;
        std::string oFailure;
        std::unique_ptr<IRS2_CAbstractRace> poRace = GR_fn_poSimulateRace(*poManager, poGame, oSettings, oBonus, spStage, oFailure);
        if (!poRace)
        {
            // No result is made up for a stage the race server cannot simulate.
            Log::m_fn_poPrintLine("[gamerun] stage %d: %s", iStage, oFailure.c_str());
            return fn_iFail(fn_szFormat("stage %d of race %d cannot be simulated: %s", iStage, iRace, oFailure.c_str()));
        }
        // The stopped server's sprints go to the end of stage, as the game object hands them over.
        IRS2_CSprintRecords *poRecords = poRace->m_fn_poGetSprintManager();
        // The arrival is the last sprint: with three sprints it is index 2. The number of riders
        // taken from it is used only for the printed line.
        const IRS2_CSprintRecord *poArrival = poRecords->m_fn_poGetSprintRecord(poRecords->m_fn_iGetNumSprints() - 1);
        const i32x iFinishers = poArrival ? poArrival->m_fn_iGetNumCyclistRecorded() : 0;
        poManager->m_fn_vEndStage(poRecords, 0, &oBonus);
        // Only released after the end of stage, because poRecords and poArrival point into the
        // race.
        poRace.reset();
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
        // Guards against a date that keeps offering stages, which the day limit would not notice.
        // With 20 expected stages the run stops at the 1021st raced one.
        if (aiRaced.size() > aiExpected.size() + 1000)
            return fn_iFail("stages keep being raced");
    }

    const std::string oGamePath = (oOut / "database.cdb").string();
    const std::string oLocalPath = (oOut / "local.cdb").string();
    DBS_CDatabaseData *poLocal = oDatabases.GetDatabaseData(oDatabases.FindDatabase(DBS_DATABASE_LOCAL));
    // The game database is written first; if that fails, the local one is not attempted.
    if (!poGame->Save(oGamePath.c_str(), false) || !poLocal || !poLocal->Save(oLocalPath.c_str(), false))
        return fn_iFail("cannot write the databases");
    std::printf("gamerun: %d day turns, %zu stages raced, %s; databases written to %s\n", iDays, aiRaced.size(),
                bGameOver ? "game over" : "stopped before game over", oOut.string().c_str());

    // Reported after saving, so exit code 1 here still leaves both databases in the output folder
    // for inspection.
    if (iCheckFailures > 0)
        return fn_iFail(fn_szFormat("%d classification or account invariant failures", iCheckFailures));
    // A Career may end at the day limit and still succeed; the other modes must reach game over
    // and race exactly the expected stages.
    if (oOptions.m_iMode != GM2_MODE_Career)
    {
        if (!bGameOver)
            return fn_iFail("no game over within the day turns");
        // Every raced stage once, in date order.
        std::vector<i32x> aiWanted = aiExpected;
        // Classic races a single stage. The minimum keeps an empty list empty, where a plain
        // resize to 1 would add a stage 0.
        if (oOptions.m_iMode == GM2_MODE_Classic)
            aiWanted.resize(std::min<size_t>(aiWanted.size(), 1));
        // Comparing whole lists covers number, order and repeats: for wanted stages 5 and 7, raced
        // stages 5, 5, 7 fail just as 7, 5 do.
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
