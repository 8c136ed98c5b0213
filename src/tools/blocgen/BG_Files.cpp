// The files of the sample banks, their writing through a temporary folder, and the command line.
#include "tools/blocgen/BG_Blocs.h"
#include "tools/blocgen/BG_BorderBlocks.h"
#include "tools/worldgen/WG_World.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStream.h"
#include "platform/Plat_Path.h"
#include <cstdio>
#include <cstring>
#include <functional>

// Serialises a scene into memory rather than to a file. A null root or a failed save returns
// false, and a null root leaves _roBytes untouched.
bool BG_fn_bSaveScene(NiObject *_pkRoot, std::string &_roBytes)
{
    if (!_pkRoot)
        return false;
    NiStream kStream;
    kStream.InsertObject(_pkRoot);
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    const bool bSaved = kStream.Save(pcBuffer, uiSize);
    // The stream lets go of the scene as soon as the bytes exist; the caller's own pointer keeps
    // the root alive.
    kStream.RemoveAllObjects();
    // Copied with an explicit length, because scene data is binary and may hold zero bytes.
    if (bSaved && pcBuffer)
        _roBytes.assign(pcBuffer, uiSize);
    // The buffer that Save hands back belongs to this function. Deleting a null pointer does
    // nothing, so a save that gave no buffer needs no branch of its own.
    delete[] pcBuffer;
    return bSaved;
}

// Makes every file in memory and writes none of them to disk. On false, _roError says why and the
// vector may hold the files made so far, so a caller must drop it rather than write it.
bool BG_fn_bBuildFiles(ui32x _uiSeed, std::vector<BG_SFile> &_rvecFiles, std::string &_roError)
{
    // Comes before the scene builders run, since they create engine objects.
    NiInit();
    _rvecFiles.clear();
    const std::string oKit = BG_g_szKit;
    // The table holds builders, not scenes: each runs only when the loop below reaches it, so this
    // function holds one root at a time. The seed is captured by reference, which works because
    // the builders all run before the function returns.
    std::vector<std::pair<std::string, std::function<NiNodePtr()>>> vecScenes = {
        {"Blocs/Roads/bloc_roads.nif", [&] { return BG_fn_spRoadsBank(_uiSeed); }},
        {"Blocs/Roads/bloc_streets.nif", [&] { return BG_fn_spStreetsBank(_uiSeed, false); }},
        {"Blocs/Roads/bloc_streets_villages.nif", [&] { return BG_fn_spStreetsBank(_uiSeed, true); }},
        {"Blocs/Borders/bloc_borders.nif", [&] { return BG_fn_spBordersBank(_uiSeed); }},
        {"Blocs/Borders/audience.nif", [&] { return BG_fn_spAudienceBank(_uiSeed); }},
        {"Blocs/Sprints/bloc_sprints.nif", [&] { return BG_fn_spSprintsBank(_uiSeed); }},
        {"Blocs/Villages/" + oKit + "/bloc_village_" + oKit + ".nif", [&] { return BG_fn_spVillageBank(_uiSeed); }},
    };
    // i is captured by value. The builders run after this loop has ended, when a reference to i
    // would dangle. The same 1 to 3 goes into the file name and to the bank builder.
    for (i32x i = 1; i <= 3; i++)
        vecScenes.push_back({"Blocs/Cities/" + oKit + "/bloc_buildings" + std::to_string(i) + "_" + oKit + ".nif",
                             [&, i] { return BG_fn_spCityBank(_uiSeed, i); }});
    for (i32x i = 0; i < 2; i++)
        vecScenes.push_back({std::string("Blocs/Podiums/") + BG_g_aszPodiums[i] + ".nif",
                             [&, i] { return BG_fn_spPodium(_uiSeed, i); }});
    for (i32x i = 0; i < 4; i++)
        vecScenes.push_back({std::string("Blocs/IsolatedBuildings/") + BG_g_aszIsolatedModels[i] + ".nif",
                             [&, i] { return BG_fn_spIsolatedModel(_uiSeed, i); }});
    // The cone takes no seed, so the seed has no part in its file.
    vecScenes.push_back({"StageEditor/cone.nif", [] { return BG_fn_spCone(); }});
    for (const auto &roScene : vecScenes)
    {
        BG_SFile oFile;
        oFile.m_oPath = roScene.first;
        NiNodePtr spRoot = roScene.second();
        // A builder that returns null also ends here, since the save refuses a null root; the
        // error then names the path.
        if (!BG_fn_bSaveScene(spRoot, oFile.m_oBytes))
        {
            _roError = "cannot save the scene of " + roScene.first;
            return false;
        }
        // The bytes are moved, not copied, and oFile is not used afterwards.
        _rvecFiles.push_back(std::move(oFile));
    }
    _rvecFiles.push_back({"Blocs/IsolatedBuildings/IsolatedConfig.xml", BG_fn_oIsolatedConfigXml()});

    // The forests: the description, then each kind's folder "N/" with "N.spt" and its pictures.
    _rvecFiles.push_back({"Blocs/Trees/ForestDesc.xml", BG_fn_oForestDescXml(_uiSeed)});
    for (const BG_STreeKind &roKind : BG_g_aoTreeKinds)
    {
        // The name appears twice, as folder and as file stem: a kind named 3 gives
        // Blocs/Trees/3/3, then 3.spt and 3Bark.dds, with no separator before the suffix.
        const std::string oStem = std::string("Blocs/Trees/") + roKind.m_szName + "/" + roKind.m_szName;
        BG_SImage oComposite(1, 1), oBark(1, 1), oBillboard(1, 1);
        // Runs before any file of this kind is added, so a refused tree leaves none of its files
        // in the vector.
        if (!BG_fn_bTreePictures(roKind, _uiSeed, oComposite, oBark, oBillboard))
        {
            _roError = "the tree library refuses the tree file of " + std::string(roKind.m_szName);
            return false;
        }
        _rvecFiles.push_back({oStem + ".spt", BG_fn_oTreeFile(roKind)});
        _rvecFiles.push_back({oStem + "CompositeMap.dds", BG_fn_oDdsBytes(oComposite, BG_EDxt_Dxt1, true)});
        _rvecFiles.push_back({oStem + "Bark.dds", BG_fn_oDdsBytes(oBark, BG_EDxt_Dxt1, true)});
        _rvecFiles.push_back({oStem + "Billboard.dds", BG_fn_oDdsBytes(oBillboard, BG_EDxt_Dxt1, true)});
    }

    // The landscape: each default climate texture, and the ".dds" copy the terrain draws with.
    for (i32x i = 0; i < 5; i++)
    {
        // One picture feeds both encodings below, so the BMP and the DDS show the same texture.
        const BG_SImage oClimate = BG_fn_oClimateTexture(_uiSeed, i);
        const std::string oPath = std::string("ZV_Stages/textures/") + BG_g_aszClimateTextures[i];
        _rvecFiles.push_back({oPath, BG_fn_oBmpBytes(oClimate)});
        // Cuts the last four characters, so each climate name must end in a three-letter
        // extension: Default_Sand.bmp becomes Default_Sand.dds.
        _rvecFiles.push_back({oPath.substr(0, oPath.size() - 4) + ".dds", BG_fn_oDdsBytes(oClimate, BG_EDxt_Dxt1, true)});
    }
    _rvecFiles.push_back({"StageEditor/SeaBump2.tga", BG_fn_oTgaBytes(BG_fn_oSeaBump(_uiSeed))});
    // DXT5 here because the cloud's alpha fades smoothly towards its edge; the other pictures made
    // in this function use DXT1.
    _rvecFiles.push_back({"StageEditor/MountainCloud.dds", BG_fn_oDdsBytes(BG_fn_oMountainCloud(_uiSeed), BG_EDxt_Dxt5, true)});
    _rvecFiles.push_back({"StageEditor/detail1024.dds", BG_fn_oDdsBytes(BG_fn_oDetailTexture(_uiSeed), BG_EDxt_Dxt1, true)});

    // The border rows of each environment kind.
    BG_fn_vAddBorderBlocksFiles(_rvecFiles);
    return BG_fn_bAddStageFiles(_uiSeed, _rvecFiles, _roError);
}

namespace
{
// Returns 2 so that a script can tell a bad command line from a failed run, which exits with 1.
int fn_iUsage()
{
    std::fprintf(stderr, "usage: blocgen [--seed N] [--out FOLDER]\n"
                         "  writes the bloc banks, podiums, isolated buildings, forests, skies and the stage\n"
                         "  builder's switches under FOLDER/Blocs,\n"
                         "  and the landscape's textures under FOLDER/ZV_Stages/textures and FOLDER/StageEditor\n"
                         "  (default \"content\"); N is a whole number 0..4294967295 (default %u)\n",
                 BG_DEFAULT_SEED);
    return 2;
}
} // namespace

// Works in three stages: build everything in memory, check the target folders, then place the
// files. A failure in the first two returns before this function has written anything.
bool BG_fn_bGenerate(const char *_szContentFolder, ui32x _uiSeed, std::string &_roError)
{
    std::string oContent = _szContentFolder ? _szContentFolder : "";
    // Trailing slashes go, so content// becomes content, but a lone / stays because of the size
    // test. Null and empty both end in the error below.
    while (oContent.size() > 1 && oContent.back() == '/')
        oContent.pop_back();
    if (oContent.empty())
    {
        _roError = "no content folder";
        return false;
    }
    std::vector<BG_SFile> vecFiles;
    if (!BG_fn_bBuildFiles(_uiSeed, vecFiles, _roError))
        return false;
    // Must keep the order of vecFiles, because the writer below finds its bytes by the path's
    // index.
    std::vector<std::string> vecPaths;
    for (const BG_SFile &roFile : vecFiles)
        vecPaths.push_back(roFile.m_oPath);
    // A file where a folder goes (or the reverse) would stop the renames halfway, with some
    // files replaced and others not: such a run fails before anything moves.
    if (Plat_fn_bFileExists(oContent.c_str()) && !Plat_fn_bIsDirectory(oContent.c_str()))
    {
        _roError = oContent + " is not a folder";
        return false;
    }
    for (const std::string &roPath : vecPaths)
    {
        // Each parent folder is tested from the top: for Blocs/Roads/bloc_roads.nif, first Blocs,
        // then Blocs/Roads. Folders that do not exist yet pass.
        std::string oSoFar = oContent;
        for (size_t uiSlash = roPath.find('/'); uiSlash != std::string::npos; uiSlash = roPath.find('/', uiSlash + 1))
        {
            oSoFar = oContent + "/" + roPath.substr(0, uiSlash);
            if (Plat_fn_bFileExists(oSoFar.c_str()) && !Plat_fn_bIsDirectory(oSoFar.c_str()))
            {
                _roError = oSoFar + " is a file where a folder goes";
                return false;
            }
        }
        const std::string oTarget = oContent + "/" + roPath;
        if (Plat_fn_bIsDirectory(oTarget.c_str()))
        {
            _roError = oTarget + " is a folder where a file goes";
            return false;
        }
    }
    // The writer opens the path it is given, not the file's own m_oPath, so the placing function
    // decides where the bytes land first.
    return WG_fn_bPlaceFiles(oContent, ".blocgen-new", vecPaths, [&](size_t _uiFile, const std::string &_roPath) {
        const std::string &roBytes = vecFiles[_uiFile].m_oBytes;
        FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "wb");
        if (!pFile)
            return false;
        // The result is kept so that the file is closed even after a short write. fclose counts
        // too, as buffered data may fail to reach the disk only then.
        const bool bWritten = std::fwrite(roBytes.data(), 1, roBytes.size(), pFile) == roBytes.size();
        return std::fclose(pFile) == 0 && bWritten;
    }, _roError);
}

// The same options as worldgen's, with the same default seed and folder.
bool BG_fn_bParseCommandLine(int _iArgc, const char *const *_aszArgv, ui32x &_ruiSeed, std::string &_roOut)
{
    // Parsing is left to worldgen's function while the usage text prints BG_DEFAULT_SEED; if the
    // two defaults drift apart, the build stops here.
    static_assert(BG_DEFAULT_SEED == WG_DEFAULT_SEED);
    return WG_fn_bParseCommandLine(_iArgc, _aszArgv, _ruiSeed, _roOut);
}

int BG_fn_iMain(int _iArgc, const char *const *_aszArgv)
{
    ui32x uiSeed = 0;
    std::string oOut;
    if (!BG_fn_bParseCommandLine(_iArgc, _aszArgv, uiSeed, oOut))
        return fn_iUsage();
    std::string oError;
    if (!BG_fn_bGenerate(oOut.c_str(), uiSeed, oError))
    {
        std::fprintf(stderr, "blocgen: %s\n", oError.c_str());
        return 1;
    }
    std::printf("blocgen: wrote the bloc banks, forests, skies, stage builder switches and landscape textures of seed %u into %s\n", uiSeed,
                oOut.c_str());
    return 0;
}
