// blocgen: the sample bloc banks and stage assets, built in code and saved through the engine's
// NIF writer. Every scene is the same for the same seed, so the files are byte for byte the same.
#pragma once
#include "engine/main/NiNode.h"
#include "platform/Types.h"
#include <string>
#include <vector>

#define BG_DEFAULT_SEED 2005u
// The kit whose village and city banks are written.
extern const char *const BG_g_szKit;

// ---- the scenes: each bank is a root node with one child per bloc ----
// Road types by their names, each with "main" holding "loop" and "loop_High"; the paved bloc
// "Pave" with "begin", "loop" and "end"; the 28 intersections.
NiNodePtr BG_fn_spRoadsBank(ui32x _uiSeed);
// Barriers carrying the 27 advertising surfaces, "spectator" and "tree::" instances.
NiNodePtr BG_fn_spBordersBank(ui32x _uiSeed);
NiNodePtr BG_fn_spAudienceBank(ui32x _uiSeed);
// Corners of 45, 90 and 135 degrees and streets; village streets when asked.
NiNodePtr BG_fn_spStreetsBank(ui32x _uiSeed, bool _bVillage);
// Every sprint bloc prefix: "DKM_", "Depart_", "Arrivee_", "Ban_", "departCLM_".
NiNodePtr BG_fn_spSprintsBank(ui32x _uiSeed);
// Primary and secondary corners and "village_" blocs, their numbers as user properties.
NiNodePtr BG_fn_spVillageBank(ui32x _uiSeed);
// City file 1 to 3: corners and "building1_" to "building8_", weighted by "priority".
NiNodePtr BG_fn_spCityBank(ui32x _uiSeed, i32x _iFile);
NiNodePtr BG_fn_spPodium(ui32x _uiSeed, i32x _iPodium);
NiNodePtr BG_fn_spIsolatedModel(ui32x _uiSeed, i32x _iModel);

// The podium files and the isolated building models written.
extern const char *const BG_g_aszPodiums[2];
extern const char *const BG_g_aszIsolatedModels[4];
// The models that follow the ground, and the configuration document that lists them.
extern const char *const BG_g_szNotVerticalModel;
std::string BG_fn_oIsolatedConfigXml();

// One file of the output: its path under the content folder (forward slashes) and its bytes.
struct BG_SFile
{
    std::string m_oPath;
    std::string m_oBytes;
};
// Every file of a seed, in a fixed order; false (with the reason) when a scene does not save.
bool BG_fn_bBuildFiles(ui32x _uiSeed, std::vector<BG_SFile> &_rvecFiles, std::string &_roError);
// The bytes the engine's writer gives for a scene.
bool BG_fn_bSaveScene(NiObject *_pkRoot, std::string &_roBytes);

// Writes every file into a temporary folder beside the content folder, then renames each one
// into place: a failed run leaves the content folder as it was, and other files under "Blocs"
// (the city maps) are not touched.
bool BG_fn_bGenerate(const char *_szContentFolder, ui32x _uiSeed, std::string &_roError);

// "--seed N" and "--out FOLDER" (the last of a repeated option holds); false for anything else.
bool BG_fn_bParseCommandLine(int _iArgc, const char *const *_aszArgv, ui32x &_ruiSeed, std::string &_roOut);
// 0 on success, 1 when the generation failed, 2 (after the usage text) for a bad command line.
int BG_fn_iMain(int _iArgc, const char *const *_aszArgv);
