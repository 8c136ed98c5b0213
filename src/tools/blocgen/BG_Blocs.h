// blocgen: the sample bloc banks and stage assets, built in code and saved through the engine's
// NIF writer; the forest description with its tree files and pictures; the landscape's default
// textures. Everything is the same for the same seed, so the files are byte for byte the same.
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
// The race client's podium names: "PodiumCyclisteDummy", "PodiumHotesseDummy01" and "02",
// "PodiumCamera1" to "PodiumCamera6".
void BG_fn_vAddPodiumCeremony(NiNode *_pkPodium, f32x _fScale);
NiNodePtr BG_fn_spIsolatedModel(ui32x _uiSeed, i32x _iModel);
// "StageEditor/cone.nif": the debug marker the stage places at the sprints and the start line.
NiNodePtr BG_fn_spCone();

// The podium files and the isolated building models written.
extern const char *const BG_g_aszPodiums[2];
extern const char *const BG_g_aszIsolatedModels[4];
// The models that follow the ground, and the configuration document that lists them.
extern const char *const BG_g_szNotVerticalModel;
std::string BG_fn_oIsolatedConfigXml();

// ---- pictures ----
// 32-bit texels, rows top-down: blue in bits 0-7, green 8-15, red 16-23, alpha 24-31.
struct BG_SImage
{
    BG_SImage(ui32x _uiWidth, ui32x _uiHeight);
    ui32x m_fn_uiAt(ui32x _uiX, ui32x _uiY) const { return m_vecTexels[size_t(_uiY) * m_uiWidth + _uiX]; }
    void m_fn_vSet(ui32x _uiX, ui32x _uiY, ui32x _uiTexel) { m_vecTexels[size_t(_uiY) * m_uiWidth + _uiX] = _uiTexel; }

    ui32x m_uiWidth, m_uiHeight;
    std::vector<ui32x> m_vecTexels;
};
// Channels clamped to 0..255.
ui32x BG_fn_uiArgb(i32x _iRed, i32x _iGreen, i32x _iBlue, i32x _iAlpha = 255);
// A value in [0, 1) for each lattice point.
f32x BG_fn_fLatticeValue(ui32x _uiSeed, i32x _iX, i32x _iY);
// Smooth value noise in [0, 1] over the unit square, repeating every whole unit of u and v.
f32x BG_fn_fTileNoise(ui32x _uiSeed, f32x _fU, f32x _fV, i32x _iCells);
// Octaves of the noise, each twice as fine and half as strong; still in [0, 1].
f32x BG_fn_fTileFractal(ui32x _uiSeed, f32x _fU, f32x _fV, i32x _iCells, i32x _iOctaves);

enum BG_EDxt
{
    BG_EDxt_Dxt1, // texels with alpha below 128 become transparent
    BG_EDxt_Dxt5
};
// A DDS file of one compressed texture, with the whole chain of box-filtered levels when asked.
std::string BG_fn_oDdsBytes(const BG_SImage &_roImage, BG_EDxt _eKind, bool _bMipmaps);
// 24-bit files; the alpha channel is left out.
std::string BG_fn_oBmpBytes(const BG_SImage &_roImage);
std::string BG_fn_oTgaBytes(const BG_SImage &_roImage);

// ---- trees and the landscape's textures ----
struct BG_STreeKind
{
    const char *m_szName;   // the kind's name: its folder, files and "tree::" markers
    const char *m_szUKName;
    f32x m_fRadius;         // ground each tree covers when forests are planted
    i32x m_iCrown;          // BG_ECrown
    f32x m_fHeight, m_fTrunkRadius, m_fCrownRadius;
    i32x m_iBranchLevels, m_iBranchCount;
    i32x m_iFrondCount;
    i32x m_iLeafCount;
    f32x m_fLeafSize;
    i32x m_a3_iLeaf[3], m_a3_iFrond[3], m_a3_iBark[3];
};
enum BG_ECrown
{
    BG_ECrown_Round,
    BG_ECrown_Column,
    BG_ECrown_Cone
};
extern const BG_STreeKind BG_g_aoTreeKinds[5];
// The forest kit of the sample bloc kit and the forest description naming it.
extern const char *const BG_g_szForestKit;
std::string BG_fn_oForestDescXml(ui32x _uiSeed);
// A kind's file in the tree library's text format.
std::string BG_fn_oTreeFile(const BG_STreeKind &_roKind);
// The composite map (leaf, frond and four billboard images at the file's rectangles), the bark
// and the single billboard image of the tree strips; false when the tree file does not load.
bool BG_fn_bTreePictures(const BG_STreeKind &_roKind, ui32x _uiSeed, BG_SImage &_roComposite, BG_SImage &_roBark,
                         BG_SImage &_roBillboard);
// The landscape's default climate textures ("Default_*.bmp"), in the order of their names.
extern const char *const BG_g_aszClimateTextures[5];
BG_SImage BG_fn_oClimateTexture(ui32x _uiSeed, i32x _iTexture);
// The sea's bump map, a height map in its red channel, and the mountain clouds' puff.
BG_SImage BG_fn_oSeaBump(ui32x _uiSeed);
BG_SImage BG_fn_oMountainCloud(ui32x _uiSeed);
// The terrain's detail map: a grey grain around 128.
BG_SImage BG_fn_oDetailTexture(ui32x _uiSeed);

// ---- the stage builder's own files ----
// "Blocs/config/StageBuilder.xml": every generate switch on (forests and audience at 2).
std::string BG_fn_oStageBuilderXml();
// "Blocs/Sky/lights.xml": one light per weather word, each naming one of the sky domes.
std::string BG_fn_oSkyLightsXml();
i32x BG_fn_iSkyCount();
const char *BG_fn_szSkyFile(i32x _iSky);
// A dome of vertex colours named "ciel" under a root named after its file.
NiNodePtr BG_fn_spSky(ui32x _uiSeed, i32x _iSky);
// The sea's reflection of a sky ("<sky>_R.dds"), a sphere map.
BG_SImage BG_fn_oSkyReflection(ui32x _uiSeed, i32x _iSky);
// "Blocs/Roads/transparence.dds": the alpha that fades an intersection's edges.
BG_SImage BG_fn_oRoadTransparency();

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

// Appends the stage builder's own files (switches, skies, road transparency).
bool BG_fn_bAddStageFiles(ui32x _uiSeed, std::vector<BG_SFile> &_rvecFiles, std::string &_roError);

// Writes every file into a temporary folder beside the content folder, then renames each one
// into place: a failed run leaves the content folder as it was, and other files under "Blocs"
// (the city maps) are not touched.
bool BG_fn_bGenerate(const char *_szContentFolder, ui32x _uiSeed, std::string &_roError);

// "--seed N" and "--out FOLDER" (the last of a repeated option holds); false for anything else.
bool BG_fn_bParseCommandLine(int _iArgc, const char *const *_aszArgv, ui32x &_ruiSeed, std::string &_roOut);
// 0 on success, 1 when the generation failed, 2 (after the usage text) for a bad command line.
int BG_fn_iMain(int _iArgc, const char *const *_aszArgv);
