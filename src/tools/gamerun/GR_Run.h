// The headless game runner: the shell's race lifecycle without the 3D view, for the Season,
// Race, Classic and Career modes on a content folder; every stage is simulated at once by the
// race server, as the game does for a race the player simulates.
#pragma once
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

// What the game object gives the race server it creates, from the local database's options:
// the time factor of table 0x86 at the key of option 17 (1.0 without that key) and the
// switches of options 18, 19 and 20 (on when the option is 1). An option whose value is
// negative takes its default; a missing database or option reads as 0.
struct GR_SRaceSettings
{
    f32x m_fTimeFactor = 1.0f;
    bool m_bSwitch18 = false; // back to normal speed on race events
    bool m_bSwitch19 = false; // flag A of the road race
    bool m_bSwitch20 = false;
};
GR_SRaceSettings GR_fn_oReadRaceSettings(DBS_CDatabase *_poLocal);

// The current stage simulated at once by the race server of its race type, as the game object
// does for a simulated race: no route spline, the quick-simulation flag, the settings. Null
// when the stage cannot be simulated, with the reason in _roFailure: no race server for its
// type, a stage description that cannot be read or has no arrival, or a race that would need
// the real-time server. The stage description stays alive in _rspStage as long as the race.
class CBonusSprint;
class IRS2_CAbstractRace;
std::unique_ptr<IRS2_CAbstractRace> GR_fn_poSimulateRace(GM2_CAbstractGameManager &_roManager, DBS_CDatabase *_poDatabase,
                                                        const GR_SRaceSettings &_roSettings, CBonusSprint &_roBonus,
                                                        StageDataPtr &_rspStage, std::string &_roFailure);

int GR_fn_iMain(int _iArgc, const char *const *_aszArgv);
