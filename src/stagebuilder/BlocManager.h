// The bloc library. So far: the list of isolated-building models that follow the ground
// instead of standing upright (empty until its configuration is read), the stage builder's
// hard-drive cache and the audience placements kept in it.
#pragma once
#include "engine/main/NiPointer.h"
#include "stagebuilder/NiStaticString.h"
#include "engine/main/NiAVObject.h"
#include <cstddef>
#include <map>
#include <vector>

class GFHardDriveCache;
class RoadBorderData;
class BlocDdsTexturePalette;
class NiTexture;

class BlocManager
{
public:
    // The isolated building model of that name, loaded and flattened on first demand and kept
    // for this stage; null when its file does not load (a later request tries again).
    NiAVObjectPtr fnGetIsolatedBuilding(const char *_szModel);
    std::map<NiStaticString, NiAVObjectPtr> m_mapIsolated;

    // True unless the name is in the not-vertical list (exact comparison).
    static bool s_fn_bIsVertical(const char *_szModel);
    static std::vector<NiStaticString> &s_fn_roGetNotVerticalList();

    // Writes the border data's audience records as one entry of 56 bytes per record.
    static bool s_fn_bStoreAudienceCache(const char *_szEntry, const RoadBorderData *_poBorder);
    // Replaces the records by the entry's, each model index reduced modulo the current model
    // count. False, the records untouched, when the entry is absent or unusable.
    static bool s_fn_bLoadAudienceCache(const char *_szEntry, RoadBorderData *_poBorder);

    // The palette the banks and the builders' streams share; null before it is set.
    static NiPointer<BlocDdsTexturePalette> s_fn_GetTexturePalette();
    static void s_fn_vSetTexturePalette(BlocDdsTexturePalette *_poPalette);
    // The palette's texture of that name; on a miss it is created from the base path and the
    // name and stored under the name (without a palette, only created).
    static NiPointer<NiTexture> s_fn_GetPaletteTexture(const char *_szName);

    // Reads "Blocs\IsolatedBuildings\IsolatedConfig.xml" under the base path into the
    // not-vertical list the first time; later calls do nothing.
    static void fn_vLoadNotVerticalList();
    // Appends the model names of an IsolatedConfig.xml document; false when it does not parse.
    static bool s_fn_bReadNotVerticalList(const char *_szText, size_t _uiLength, std::vector<NiStaticString> &_rvecList);

    // Not owned here: whoever sets up the bloc library creates and deletes it.
    static GFHardDriveCache *m_poHDCache;
};
