// The stage builder's switches ("generate" and "debug" rows of "Blocs\config\StageBuilder.xml"
// under the base path), the base path itself and the cache signature that prefixes the names
// of cached build results.
#pragma once
#include "stagebuilder/NiStaticString.h"

enum
{
    StageBuilder_C_iGenerateCount = 9,
    StageBuilder_C_iDebugCount = 12
};

enum
{
    StageBuilder_EGenerate_Landscape = 1,
    StageBuilder_EGenerate_Border = 2,
    StageBuilder_EGenerate_City = 3,
    StageBuilder_EGenerate_Sky = 4,
    StageBuilder_EGenerate_Forests = 6,
    StageBuilder_EGenerate_Isolated = 7,
    StageBuilder_EGenerate_Audience = 8
};

enum
{
    StageBuilder_EDebug_SaveAsNif = 1,
    StageBuilder_EDebug_NoCloning = 2,
    StageBuilder_EDebug_SaveXml = 3,
    StageBuilder_EDebug_NoPreload = 4,
    StageBuilder_EDebug_NoOptimize = 5,
    StageBuilder_EDebug_NoRandomWeather = 7,
    StageBuilder_EDebug_DebugSprint = 8,
    StageBuilder_EDebug_DebugReview = 9,
    StageBuilder_EDebug_DebugPodium = 10,
    StageBuilder_EDebug_Skylight = 11
};

// Zeroes both rows, then reads the file; a missing or malformed file leaves them all 0.
void fn_vReadStageBuilderConfig();
// The same from a document already in memory (switches zeroed first).
void fn_vReadStageBuilderConfigText(const char *_szText, size_t _uiLength);
// An index outside the row is reported and reads as 0.
i32x fn_iGetStageBuilderGenerate(i32x _iIndex);
i32x fn_iGetStageBuilderDebug(i32x _iIndex);

// Stored with a trailing backslash; an empty path stays empty (the current folder).
void fn_SetBasePath(const char *_szPath);
NiStaticString fn_GetBasePath();

// Forms the signature from the "generate" switches, stores it and returns a copy.
NiStaticString fn_GetCacheSignature();
// The stored signature: "InvalidKey" at start, "Invalid" after a stage is constructed.
NiStaticString &fn_roCacheSignature();
