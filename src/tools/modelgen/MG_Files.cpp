// The files of the sample models: scenes and sequences through the engine's NIF writer, animation
// sets as KFM text, pictures through the TGA writer; their writing through a temporary folder, and
// the command line.
#include "tools/modelgen/MG_Models.h"
#include "tools/worldgen/WG_World.h"
#include "data/Pic_Tga.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStream.h"
#include "platform/Plat_Path.h"
#include <cstdio>
#include <functional>

// Builds the complete set of sample files in memory and only then puts them on disk. MG_fn_iMain
// parses the options and calls MG_fn_bGenerate, which has MG_fn_bBuildFiles fill a list of
// MG_SFile entries, each holding raw bytes or an image and a path relative to the content folder.
// Scenes and sequences become bytes in MG_fn_bSaveObjects, while images stay pixels until
// MG_fn_bWriteFile runs. WG_fn_bPlaceFiles gets the paths and a callback that finds an entry by
// index, so both lists must keep the same order. A failed build returns before the placing starts.
std::string MG_fn_oKfmText(const std::string &_roModelFile, const std::string &_roModelRoot, const std::vector<MG_SKfmSequence> &_rvecSequences)
{
    // The text form the engine reads; its lines end with "\r\n" as the format's tools wrote them.
    std::string oText = ";Tolvanek KFM File Version 1.1\r\n"
                        "DEFAULTPATHS#1\r\n"
                        "DEFAULTNIFPATH#NULL\r\n"
                        "DEFAULTKFPATH#NULL\r\n";
    oText += "MODEL#" + _roModelFile + "#" + _roModelRoot + "\r\n";
    // The event code identifies the sequence and INDEX is its position in the KF, so the two may
    // differ. Code 0 at position 0 of cycliste2.kf gives "ANIMATION#EVENTCODE
    // 0#name#cycliste2.kf#INDEX 0".
    for (const MG_SKfmSequence &roSequence : _rvecSequences)
        oText += "ANIMATION#EVENTCODE " + std::to_string(roSequence.m_iCode) + "#" + roSequence.m_oName + "#" + roSequence.m_oKfFile + "#INDEX " +
                 std::to_string(roSequence.m_iIndex) + "\r\n";
    oText += "END_KFM_FILE\r\n";
    return oText;
}

// Turns the objects into one NIF stream held in a string. A null object fails the call before
// anything is saved, and _roBytes is assigned only after a successful save.
bool MG_fn_bSaveObjects(const std::vector<NiObject *> &_rvecObjects, std::string &_roBytes)
{
    NiStream kStream;
    for (NiObject *pkObject : _rvecObjects)
    {
        if (!pkObject)
            return false;
        // The objects go in by list order, which the INDEX values of the KFM rely on for the
        // sequences.
        kStream.InsertObject(pkObject);
    }
    // Starts as null so that the delete[] below is harmless when the save hands back no buffer.
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    const bool bSaved = kStream.Save(pcBuffer, uiSize);
    kStream.RemoveAllObjects();
    // The length is passed explicitly because the stream is binary and may contain zero bytes.
    if (bSaved && pcBuffer)
        _roBytes.assign(pcBuffer, uiSize);
    delete[] pcBuffer;
    return bSaved && !_roBytes.empty();
}

namespace
{
// A model and its sequences, as a NIF, a KF holding every sequence in order, and the KFM.
bool fn_bAnimated(const std::string &_roFolder, const std::string &_roName, NiNode *_pkScene,
                  const std::vector<std::pair<i32x, NiControllerSequencePtr>> &_rvecSequences, std::vector<MG_SFile> &_rvecFiles,
                  std::string &_roError)
{
    MG_SFile oNif, oKf, oKfm;
    oNif.m_oPath = _roFolder + "/" + _roName + ".nif";
    oKf.m_oPath = _roFolder + "/" + _roName + ".kf";
    oKfm.m_oPath = _roFolder + "/" + _roName + ".kfm";
    std::vector<NiObject *> vecSequences;
    std::vector<MG_SKfmSequence> vecEntries;
    for (const auto &roSequence : _rvecSequences)
    {
        // The index is the size of vecSequences before the push below, so the first sequence gets
        // 0. Keep these two pushes in this order.
        vecEntries.push_back({roSequence.first, roSequence.second->GetName(), _roName + ".kf", i32x(vecSequences.size())});
        // Only a raw pointer is stored here; the smart pointers in _rvecSequences keep the
        // sequences alive through the save.
        vecSequences.push_back(roSequence.second);
    }
    if (!MG_fn_bSaveObjects({_pkScene}, oNif.m_oBytes) || !MG_fn_bSaveObjects(vecSequences, oKf.m_oBytes))
    {
        _roError = "cannot save " + oNif.m_oPath;
        return false;
    }
    // The NIF and KF are named without their folder, and both animated models get the same root
    // name, Bip01.
    oKfm.m_oBytes = MG_fn_oKfmText(_roName + ".nif", "Bip01", vecEntries);
    // Nothing joins the list until both saves have succeeded, so a failed model leaves none of its
    // three files behind.
    _rvecFiles.push_back(std::move(oNif));
    _rvecFiles.push_back(std::move(oKf));
    _rvecFiles.push_back(std::move(oKfm));
    return true;
}
} // namespace

// Replaces the contents of _rvecFiles with the whole set for one seed. On failure it sets _roError
// and returns false with the files made so far still in the list, so the caller must drop a
// partial list.
bool MG_fn_bBuildFiles(ui32x _uiSeed, std::vector<MG_SFile> &_rvecFiles, std::string &_roError)
{
    // The engine has to be initialised before the first of its objects is created below.
    NiInit();
    _rvecFiles.clear();
    // The rider and its 59 sequences.
    NiNodePtr spRider = MG_fn_spRider(_uiSeed);
    std::vector<std::pair<i32x, NiControllerSequencePtr>> vecSequences;
    // Codes are added in rising order from 0, so for the rider each event code equals its INDEX in
    // the KF.
    for (i32x iCode = 0; iCode < MG_NUM_RIDER_CODES; ++iCode)
        vecSequences.push_back({iCode, MG_fn_spRiderSequence(spRider, _uiSeed, iCode)});
    if (!fn_bAnimated("ZV_Meshes/Cycliste", "cycliste2", spRider, vecSequences, _rvecFiles, _roError))
        return false;
    // The hostess and her sequence 0.
    NiNodePtr spHostess = MG_fn_spHostess(_uiSeed);
    if (!fn_bAnimated("ZV_Meshes/Hotesse", "Hotesse", spHostess, {{0, MG_fn_spHostessSequence(spHostess, _uiSeed)}}, _rvecFiles, _roError))
        return false;
    // The single scenes.
    const std::vector<std::pair<std::string, std::function<NiNodePtr()>>> vecScenes = {
        {"ZV_Meshes/Cycliste/roue2.nif", [] { return MG_fn_spWheel(); }},
        {"ZV_Meshes/Cycliste/shadow.nif", [] { return MG_fn_spShadow(); }},
        {"ZV_Meshes/Selection/Picked.nif", [] { return MG_fn_spMarker(0); }},
        {"ZV_Meshes/Selection/NotSelected.nif", [] { return MG_fn_spMarker(1); }},
        {"ZV_Meshes/Selection/Selected.nif", [] { return MG_fn_spMarker(2); }},
        {"ZV_Meshes/Selection/wind.nif", [] { return MG_fn_spWindSock(); }},
    };
    for (const auto &roScene : vecScenes)
    {
        MG_SFile oFile;
        oFile.m_oPath = roScene.first;
        // The builder runs here and not when the table is filled, so one scene is alive at a time
        // and a failure skips the rest.
        NiNodePtr spScene = roScene.second();
        if (!MG_fn_bSaveObjects({spScene}, oFile.m_oBytes))
        {
            _roError = "cannot save " + roScene.first;
            return false;
        }
        _rvecFiles.push_back(std::move(oFile));
    }
    // The pictures.
    const std::vector<std::pair<std::string, MG_SImage>> vecImages = {
        {"ZV_Textures/Cycliste/cycliste_ref_d.tga", MG_fn_oRiderMap(_uiSeed, 'd')},
        {"ZV_Textures/Cycliste/cycliste_ref_n.tga", MG_fn_oRiderMap(_uiSeed, 'n')},
        {"ZV_Textures/Cycliste/cycliste_ref_s.tga", MG_fn_oRiderMap(_uiSeed, 's')},
        {MG_g_szShadowTexture, MG_fn_oShadowImage()},
        {MG_g_szWheelTexture, MG_fn_oWheelImage()},
    };
    for (const auto &roImage : vecImages)
    {
        MG_SFile oFile;
        oFile.m_oPath = roImage.first;
        // This flag makes MG_fn_bWriteFile take the TGA branch; m_oBytes stays empty for pictures.
        oFile.m_bImage = true;
        oFile.m_oImage = roImage.second;
        _rvecFiles.push_back(std::move(oFile));
    }
    // KitSnap's sample: run in that folder, it writes one preview per jersey.
    const std::string oKitSnap = MG_g_szKitSnapFolder;
    MG_SFile oBust, oList;
    oBust.m_oPath = oKitSnap + "/ZV_Meshes/Cycliste/Buste.nif";
    // The temporary smart pointer lives to the end of this condition, which keeps the bust alive
    // while it is saved.
    if (!MG_fn_bSaveObjects({MG_fn_spBust()}, oBust.m_oBytes))
    {
        _roError = "cannot save " + oBust.m_oPath;
        return false;
    }
    _rvecFiles.push_back(std::move(oBust));
    oList.m_oPath = oKitSnap + "/kit_snap_input.txt";
    // The count matches the three colour schemes of MG_fn_oJersey. Files are numbered from 1, so i
    // = 0 writes Maillot1.tga and the list line "Maillot1.tga:Apercu1.tga".
    for (i32x i = 0; i < 3; ++i)
    {
        MG_SFile oJersey;
        oJersey.m_oPath = oKitSnap + "/Maillot" + std::to_string(i + 1) + ".tga";
        oJersey.m_bImage = true;
        oJersey.m_oImage = MG_fn_oJersey(i);
        _rvecFiles.push_back(std::move(oJersey));
        oList.m_oBytes += "Maillot" + std::to_string(i + 1) + ".tga:Apercu" + std::to_string(i + 1) + ".tga\n";
    }
    // The list goes in last because the loop above fills it, one line per jersey.
    _rvecFiles.push_back(std::move(oList));
    return true;
}

namespace
{
// Cuts at the last '/', so "content/KitSnap/Maillot1.tga" gives "content/KitSnap"; a bare file
// name gives the current folder.
std::string fn_oParent(const std::string &_roPath)
{
    const size_t uiSlash = _roPath.rfind('/');
    return uiSlash == std::string::npos ? std::string(".") : _roPath.substr(0, uiSlash);
}

// Returns exit code 2, which keeps a bad command line apart from the 1 of a failed generation.
int fn_iUsage()
{
    std::fprintf(stderr, "usage: modelgen [--seed N] [--out FOLDER]\n"
                         "  writes the rider, hostess, wheel, shadow, selection markers and wind sock under\n"
                         "  FOLDER/ZV_Meshes and their textures under FOLDER/ZV_Textures/Cycliste\n"
                         "  and KitSnap's sample bust, jerseys and list under FOLDER/KitSnap\n"
                         "  (default \"content\"); N is a whole number 0..4294967295 (default %u)\n",
                 MG_DEFAULT_SEED);
    return 2;
}
} // namespace

bool MG_fn_bWriteFile(const std::string &_roPath, const MG_SFile &_roFile)
{
    if (!Plat_fn_bMakeDirectories(fn_oParent(_roPath).c_str()))
        return false;
    if (_roFile.m_bImage)
    {
        const MG_SImage &roImage = _roFile.m_oImage;
        // The writer is given a mutable copy because the image in _roFile is const.
        std::vector<ui32x> vecPixels = roImage.m_vecPixels;
        Pic_CTga oTga;
        // Success is judged below by the file's size: a 256 x 128 jersey must come to 18 + 4 *
        // 32768 = 131090 bytes.
        oTga.m_fn_vSaveFlipped(_roPath.c_str(), 0, vecPixels.data(), roImage.m_iWidth, roImage.m_iHeight, 0);
        // The writer reports nothing: a complete file has its header and every pixel.
        return Plat_fn_llGetFileSize(_roPath.c_str()) == 18 + 4 * i64x(roImage.m_iWidth) * roImage.m_iHeight;
    }
    // Binary mode keeps the C library from translating line ends, which would damage the NIF bytes
    // and the "\r\n" of the KFM.
    FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "wb");
    if (!pFile)
        return false;
    const bool bWritten = std::fwrite(_roFile.m_oBytes.data(), 1, _roFile.m_oBytes.size(), pFile) == _roFile.m_oBytes.size();
    // The close comes first in the condition so that it happens even after a short write, and its
    // own failure to flush also counts.
    return std::fclose(pFile) == 0 && bWritten;
}

bool MG_fn_bGenerate(const char *_szContentFolder, ui32x _uiSeed, std::string &_roError)
{
    std::string oContent = _szContentFolder ? _szContentFolder : "";
    // "content//" becomes "content", while a lone "/" is kept because the loop stops at one
    // character. A null or empty folder is refused below.
    while (oContent.size() > 1 && oContent.back() == '/')
        oContent.pop_back();
    if (oContent.empty())
    {
        _roError = "no content folder";
        return false;
    }
    std::vector<MG_SFile> vecFiles;
    if (!MG_fn_bBuildFiles(_uiSeed, vecFiles, _roError))
        return false;
    std::vector<std::string> vecPaths;
    for (const MG_SFile &roFile : vecFiles)
        vecPaths.push_back(roFile.m_oPath);
    // The callback writes to the path it is handed, not to m_oPath, and uses the index only to
    // find the contents.
    return WG_fn_bPlaceFiles(oContent, ".modelgen-new", vecPaths, [&](size_t _uiFile, const std::string &_roPath) {
        return MG_fn_bWriteFile(_roPath, vecFiles[_uiFile]);
    }, _roError);
}

// The same options as worldgen's, with the same default seed and folder.
bool MG_fn_bParseCommandLine(int _iArgc, const char *const *_aszArgv, ui32x &_ruiSeed, std::string &_roOut)
{
    // The parser is shared, while the usage text prints MG_DEFAULT_SEED; the build stops if the
    // two defaults drift apart.
    static_assert(MG_DEFAULT_SEED == WG_DEFAULT_SEED);
    return WG_fn_bParseCommandLine(_iArgc, _aszArgv, _ruiSeed, _roOut);
}

int MG_fn_iMain(int _iArgc, const char *const *_aszArgv)
{
    ui32x uiSeed = 0;
    std::string oOut;
    if (!MG_fn_bParseCommandLine(_iArgc, _aszArgv, uiSeed, oOut))
        return fn_iUsage();
    std::string oError;
    if (!MG_fn_bGenerate(oOut.c_str(), uiSeed, oError))
    {
        std::fprintf(stderr, "modelgen: %s\n", oError.c_str());
        return 1;
    }
    std::printf("modelgen: wrote the models of seed %u into %s\n", uiSeed, oOut.c_str());
    return 0;
}
