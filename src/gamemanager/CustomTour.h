// Custom tours: a stage race of the player's own, edited in two tables of the local database,
// saved to and loaded from an XML file under "ZV_Stages/CustomTour/", and turned into race and
// stage rows at the start of a game. These are the script library's five functions, called
// natively; the databases are given by the caller.
#pragma once
#include "platform/Types.h"
#include <cstddef>

class DBS_CDatabase;

#define GM2_MAX_CUSTOM_STAGES 21
#define GM2_CUSTOM_TOUR_FOLDER "ZV_Stages/CustomTour/"
#define GM2_CUSTOM_TOUR_DEFAULT_FILE "CustomTour.xml"

void GameManager_InitCustomTour(DBS_CDatabase *_poLocal);
i32x GameManager_SaveCustomRace(DBS_CDatabase *_poLocal);
i32x GameManager_LoadCustomRace(DBS_CDatabase *_poLocal, const char *_szFileName);
i32x GameManager_LoadAllCustomTourXMLInLocalDB(DBS_CDatabase *_poLocal);
i32x GameManager_LoadAllCustomTourXMLInServerDB(DBS_CDatabase *_poLocal, DBS_CDatabase *_poServer);

// Every tour file of the folder into race and stage rows of a database; false on the first
// failure, which may leave the rows added so far.
bool GM2_fn_bLoadAllCustomTourXMLInDB(DBS_CDatabase *_poDB);
// Deletes the custom races, their stages and the stages without a race.
void GM2_fn_vRemoveCustomRaces(DBS_CDatabase *_poDB);
// A name under the tour or stage folder: relative, without "..".
bool GM2_fn_bIsSafeFileName(const char *_szName);

// The attribute readers, with the C run-time's atoi and atof rules in the C locale, saturated.
i32x GM2_fn_iReadInt(const char *_szText);
f32x GM2_fn_fReadFloat(const char *_szText);
