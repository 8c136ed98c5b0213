// The program-wide switches and service pointers, with their start values (the GUI manager's
// pointer belongs to the GUI).
#include "app/Zvm_Globals.h"

// Holds the switches set from the command line and the pointers through which the program reaches
// its shared services. Zvm_fn_vResetGlobals repeats these start values, so a changed default has
// to be changed there too.
i32x g_bNoJournal = 0;
i32x g_bLadderSeason = 0;
i32x g_bLaunchDebugRace = 0;
i32x g_bAdVerbose = 0;
// The one switch that starts on; "-onetexturepercyclist" clears it.
i32x g_bSharedTeamTextures = 1;
i32x g_bUseXml = 0;
i32x g_bTestJersey = 0;
i32x g_bMiniRace = 0;
i32x g_bDisplayDebugPanels = 0;
i32x g_bLoadSave = 0;

VM_CParser *g_poParser = nullptr;
Net_CManager *g_poNetManager = nullptr;
Net_CLibrary *g_poNetLibrary = nullptr;
Menu_CEngine *g_poMenuEngine = nullptr;
NiGuiDevice *g_poDrawDevice = nullptr;
DBS_CManager *g_poDatabaseManager = nullptr;
DBS_CDatabaseData *g_poLocalDatabase = nullptr;
DBS_CDatabaseData *g_poServerDatabase = nullptr;
DBS_CDatabaseData *g_poClientDatabase = nullptr;
Timer_CLibrary *g_poTimerLibrary = nullptr;
Sound_CMultiAPI *g_poSoundDevice = nullptr;
i32x g_iLocalDatabaseHandle = -1;

// Only forgets the services: nothing is deleted here, so whoever owns them has to release them
// separately.
void Zvm_fn_vResetGlobals()
{
    g_bNoJournal = g_bLadderSeason = g_bLaunchDebugRace = g_bAdVerbose = 0;
    g_bSharedTeamTextures = 1;
    g_bUseXml = g_bTestJersey = g_bMiniRace = g_bDisplayDebugPanels = g_bLoadSave = 0;
    g_poParser = nullptr;
    g_poNetManager = nullptr;
    g_poNetLibrary = nullptr;
    // Defined with the GUI but reset here along with the rest.
    g_poGuiManager = nullptr;
    g_poMenuEngine = nullptr;
    g_poDrawDevice = nullptr;
    g_poDatabaseManager = nullptr;
    g_poLocalDatabase = g_poServerDatabase = g_poClientDatabase = nullptr;
    g_poTimerLibrary = nullptr;
    g_poSoundDevice = nullptr;
    g_iLocalDatabaseHandle = -1;
}
