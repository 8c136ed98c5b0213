// modelgen: the sample models of the race view, built in code and saved through the engine's NIF
// writer, their animation sets as KFM text, and their textures through the TGA writer. Every
// file is the same for the same seed, so a fresh run can be compared with content/ byte for byte.
#pragma once
// The animation library registers its key types and classes with the engine at NiInit.
#include "engine/animation/NiAnimation.h"
#include "engine/animation/NiControllerSequence.h"
#include "engine/main/NiNode.h"
#include "platform/Types.h"
#include <string>
#include <vector>

#define MG_DEFAULT_SEED 2005u

// ---- the rider ----
// Sequence codes 0 to 58 of the rider's animation set.
enum : i32x
{
    MG_NUM_RIDER_CODES = 59
};
// The rider on its bicycle: the skeleton under "Bip01", the bicycle under "Dummy_Velo", the five
// skinned bodies under "LODGroup01" and the rigid parts on their nodes, named so that the race
// client's renaming gives its 19 part names.
NiNodePtr MG_fn_spRider(ui32x _uiSeed);
// The sequence of a code, its controllers bound by target name (the scene is only read).
NiControllerSequencePtr MG_fn_spRiderSequence(NiNode *_pkRider, ui32x _uiSeed, i32x _iCode);
// The length of a code's sequence in seconds.
f32x MG_fn_fRiderSequenceLength(i32x _iCode);
// The name a code's sequence has in the KF file and the KFM.
std::string MG_fn_oRiderSequenceName(i32x _iCode);

// ---- the hostess ----
NiNodePtr MG_fn_spHostess(ui32x _uiSeed);
NiControllerSequencePtr MG_fn_spHostessSequence(NiNode *_pkHostess, ui32x _uiSeed);

// ---- the small models ----
// "roue2.nif": the wheel "Roue_av_LOD3", a textured disc in the yz plane turning about x.
NiNodePtr MG_fn_spWheel();
// "shadow.nif": the ground blob "Editable Mesh".
NiNodePtr MG_fn_spShadow();
// The selection markers: 0 "Picked", 1 "NotSelected", 2 "Selected".
NiNodePtr MG_fn_spMarker(i32x _iKind);
// "wind.nif": a pole with a sock blowing along +x.
NiNodePtr MG_fn_spWindSock();

// KitSnap's sample working folder under the content folder: "kit_snap_input.txt", the jerseys it
// lists and the bust "ZV_Meshes/Cycliste/Buste.nif".
extern const char *const MG_g_szKitSnapFolder;
// The bust: head, neck, shoulders and torso, its texture coordinates wrapping one jersey round it.
NiNodePtr MG_fn_spBust();

// The texture files the models name, under the content folder.
extern const char *const MG_g_szWheelTexture;
extern const char *const MG_g_szShadowTexture;

// ---- textures: 32-bit pixels 0xAARRGGBB, top row first ----
struct MG_SImage
{
    i32x m_iWidth = 0;
    i32x m_iHeight = 0;
    std::vector<ui32x> m_vecPixels;
};
// The rider's reference maps: 'd' the blank jersey and the colours of everything the merged rider
// shows, 'n' its normal map, 's' its specular map (512 x 512).
MG_SImage MG_fn_oRiderMap(ui32x _uiSeed, char _cKind);
MG_SImage MG_fn_oShadowImage();
MG_SImage MG_fn_oWheelImage();
// KitSnap's sample jerseys 0 to 2 (256 x 128): stripes, hoops, a chest band.
MG_SImage MG_fn_oJersey(i32x _iKind);

// The texture atlas of the rider's reference maps: rectangles in pixels of the 512 x 512 image.
enum MG_EAtlas : i32x
{
    MG_ATLAS_JERSEY_FRONT,
    MG_ATLAS_JERSEY_BACK,
    MG_ATLAS_SLEEVE,
    MG_ATLAS_SHORTS,
    MG_ATLAS_SKIN,
    MG_ATLAS_FACE,
    MG_ATLAS_HELMET,
    MG_ATLAS_GLOVES,
    MG_ATLAS_FRAME,
    MG_ATLAS_METAL,
    MG_ATLAS_BOTTLE,
    MG_ATLAS_COUNT
};
struct MG_SRect
{
    i32x m_iX, m_iY, m_iW, m_iH;
};
extern const MG_SRect MG_g_a_oAtlas[MG_ATLAS_COUNT];

// ---- KFM text ----
struct MG_SKfmSequence
{
    i32x m_iCode;
    std::string m_oName;
    std::string m_oKfFile;
    i32x m_iIndex;
};
// The text form of an animation set: the model and its root, then one line per sequence.
std::string MG_fn_oKfmText(const std::string &_roModelFile, const std::string &_roModelRoot,
                           const std::vector<MG_SKfmSequence> &_rvecSequences);

// ---- the files ----
// One file of the output: its path under the content folder (forward slashes) and its bytes, or
// for a picture its pixels (written by the TGA writer).
struct MG_SFile
{
    std::string m_oPath;
    std::string m_oBytes;
    bool m_bImage = false;
    MG_SImage m_oImage;
};
// Every file of a seed, in a fixed order; false (with the reason) when a scene does not save.
bool MG_fn_bBuildFiles(ui32x _uiSeed, std::vector<MG_SFile> &_rvecFiles, std::string &_roError);
// The bytes the engine's writer gives for some top-level objects.
bool MG_fn_bSaveObjects(const std::vector<NiObject *> &_rvecObjects, std::string &_roBytes);
// Writes one file (a picture through the TGA writer), making its folders.
bool MG_fn_bWriteFile(const std::string &_roPath, const MG_SFile &_roFile);

// Writes every file into a temporary folder beside the content folder, then renames each one into
// place: a failed run leaves the content folder as it was, and nothing else in it is touched.
bool MG_fn_bGenerate(const char *_szContentFolder, ui32x _uiSeed, std::string &_roError);

// "--seed N" and "--out FOLDER" (the last of a repeated option holds); false for anything else.
bool MG_fn_bParseCommandLine(int _iArgc, const char *const *_aszArgv, ui32x &_ruiSeed, std::string &_roOut);
// 0 on success, 1 when the generation failed, 2 (after the usage text) for a bad command line.
int MG_fn_iMain(int _iArgc, const char *const *_aszArgv);
