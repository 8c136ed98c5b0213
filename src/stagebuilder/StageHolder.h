// The stage being prepared or raced, one per program: loaded by name on demand and kept
// until another stage is asked for or it is deleted.
#pragma once
#include "stagebuilder/NiStaticString.h"

class StageData;

// Null gives the current stage (or null); the current name gives the current stage; any
// other name replaces the current stage by that file, loaded anew.
StageData *fn_poGetStageData(const char *_szFileName);
void fn_vDeleteStageData();
NiStaticString fn_oGetCurrentStageName();
void fn_vSetCurrentStageName(const char *_szName);

// Makes the named stage the current one and answers whether it has paved sections.
bool fn_bStageHasPavedSections(const char *_szFileName);
