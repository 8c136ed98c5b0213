// The program-wide switches the command line sets and the service pointers the program entry
// publishes; the other parts of the game read them directly.
#pragma once
#include "platform/Types.h"

class VM_CParser;
class Net_CManager;
class Net_CLibrary;
class Gui_CWindowManager;
class Menu_CEngine;
class NiGuiDevice;
class DBS_CManager;
class DBS_CDatabaseData;
class Timer_CLibrary;
class Sound_CMultiAPI;

extern i32x g_bNoJournal;
extern i32x g_bLadderSeason;
extern i32x g_bLaunchDebugRace;
extern i32x g_bAdVerbose;
extern i32x g_bSharedTeamTextures;
extern i32x g_bUseXml;
extern i32x g_bTestJersey;
extern i32x g_bMiniRace;
extern i32x g_bDisplayDebugPanels;
extern i32x g_bLoadSave;

extern VM_CParser *g_poParser;
extern Net_CManager *g_poNetManager;
extern Net_CLibrary *g_poNetLibrary;
extern Gui_CWindowManager *g_poGuiManager;
extern Menu_CEngine *g_poMenuEngine;
extern NiGuiDevice *g_poDrawDevice;
extern DBS_CManager *g_poDatabaseManager;
extern DBS_CDatabaseData *g_poLocalDatabase;
extern DBS_CDatabaseData *g_poServerDatabase;
extern DBS_CDatabaseData *g_poClientDatabase;
extern Timer_CLibrary *g_poTimerLibrary;
extern Sound_CMultiAPI *g_poSoundDevice;
// 1-based handle of "DATABASE_LOCAL", -1 until the databases exist.
extern i32x g_iLocalDatabaseHandle;

// Back to the values the program starts with (the entry runs more than once in tests).
void Zvm_fn_vResetGlobals();
