// The headless game runner: the shell's race lifecycle without the 3D view, for the Season,
// Race, Classic and Career modes on a content folder; every stage is simulated at once by the
// race server, as the game does for a race the player simulates.
#pragma once
#include "gamemanager/FinishRecord.h"
#include "platform/Types.h"
#include "stagebuilder/StageData.h"
#include <memory>
#include <string>
#include <vector>

class DBS_CDatabase;
class GM2_CAbstractGameManager;

struct GR_SOptions
{
    i32x m_iMode = 4;
    ui32x m_uiSeed = 1;
    // Day turns at most; the run stops there when the game is not over.
    i32x m_iDays = 1000;
    // Race mode: the race; Classic: the stage (0: the first raced one).
    i32x m_iRace = 0;
    i32x m_iStage = 0;
    // Career: the start date in days after 1 January 2005 (0 to 364).
    i32x m_iStartDay = 0;
    bool m_bCheck = true;
    bool m_bQuiet = false;
    std::string m_oContent = "content";
    std::string m_oOut;
};

// False on anything but the documented options (the usage text then goes to stderr).
bool GR_fn_bParseCommandLine(int _iArgc, const char *const *_aszArgv, GR_SOptions &_roOptions);
const char *GR_fn_szUsage();

// The stand-in race of the current stage, for a stage the race server cannot simulate: the race's riders in a seeded order weighted by
// their performance, increasing times, one record per sprint of the stage description with
// the finish last; team time trials go by team. Writes the two per-rider race values.
void GR_fn_vRunStandInRace(GM2_CAbstractGameManager &_roManager, DBS_CDatabase *_poDatabase, GM2_CFinishRecords &_roRecord);

// The current stage simulated at once by the race server of its race type, stopped; null (logged)
// when it cannot be simulated: the stand-in then races it. The stage description stays alive
// in _rspStage as long as the race.
class CBonusSprint;
class IRS2_CAbstractRace;
std::unique_ptr<IRS2_CAbstractRace> GR_fn_poSimulateRace(GM2_CAbstractGameManager &_roManager, DBS_CDatabase *_poDatabase,
                                                        CBonusSprint &_roBonus, StageDataPtr &_rspStage);

int GR_fn_iMain(int _iArgc, const char *const *_aszArgv);
