// The stage builder's own files: every generate switch on, sky lights whose skies and sea
// reflections exist and load, the roads' transparency; a bad command line and a run that
// cannot place its files.
#include "tools/blocgen/BG_Blocs.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "engine/main/NiStream.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/ForestController.h"
#include "stagebuilder/ForestDesc.h"
#include "stagebuilder/SkyLights.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace
{

// The returned map is keyed by relative path, so of two files with the same path the later one
// stays. The EXPECT does not end the calling test when building fails; the caller then gets
// whatever was built, and its own ASSERT on a path has to stop it.
std::map<std::string, std::string> fn_mapFiles()
{
    std::vector<BG_SFile> vecFiles;
    std::string oError;
    EXPECT_TRUE(BG_fn_bBuildFiles(BG_DEFAULT_SEED, vecFiles, oError)) << oError;
    std::map<std::string, std::string> mapFiles;
    // The bytes are moved rather than copied, so vecFiles must not be read for contents after this
    // loop.
    for (BG_SFile &roFile : vecFiles)
        mapFiles[roFile.m_oPath] = std::move(roFile.m_oBytes);
    return mapFiles;
}

// Creates the parent folders first, which lets a test lay out a tree from nothing but file paths.
// False means a folder, the file or some of its bytes could not be written.
bool fn_bWrite(const std::string &_roPath, const std::string &_roBytes)
{
    const size_t uiSlash = _roPath.rfind('/');
    if (uiSlash != std::string::npos && !Plat_fn_bMakeDirectories(_roPath.substr(0, uiSlash).c_str()))
        return false;
    FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "wb");
    if (!pFile)
        return false;
    const bool bWritten = std::fwrite(_roBytes.data(), 1, _roBytes.size(), pFile) == _roBytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write;
    // its result counts because buffered bytes may only reach the disk at that point.
    return std::fclose(pFile) == 0 && bWritten;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. Comparing with
// a non-empty text therefore also proves that the file is still there.
std::string fn_oRead(const std::string &_roPath)
{
    std::string oBytes;
    FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "rb");
    if (!pFile)
        return oBytes;
    char a_cBuffer[4096];
    for (size_t ui; (ui = std::fread(a_cBuffer, 1, sizeof(a_cBuffer), pFile)) > 0;)
        oBytes.append(a_cBuffer, ui);
    std::fclose(pFile);
    return oBytes;
}

TEST(StageFiles, TheSwitchesFileTurnsEveryGenerateSwitchOn)
{
    auto mapFiles = fn_mapFiles();
    ASSERT_TRUE(mapFiles.count("Blocs/config/StageBuilder.xml"));
    const std::string &roText = mapFiles["Blocs/config/StageBuilder.xml"];
    // The settings belong to the process, not to an object: the getters below take only an index.
    // The generated text goes through the game's own reader, so a misspelt switch name would show
    // up here.
    fn_vReadStageBuilderConfigText(roText.c_str(), roText.size());
    for (i32x iSwitch : {StageBuilder_EGenerate_Landscape, StageBuilder_EGenerate_Border, StageBuilder_EGenerate_City,
                         StageBuilder_EGenerate_Sky, StageBuilder_EGenerate_Isolated})
        EXPECT_GE(fn_iGetStageBuilderGenerate(iSwitch), 1) << iSwitch;
    EXPECT_EQ(fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Forests), 2);
    EXPECT_EQ(fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Audience), 2);
    for (i32x iDebug = 0; iDebug < StageBuilder_C_iDebugCount; iDebug++)
        EXPECT_EQ(fn_iGetStageBuilderDebug(iDebug), 0) << iDebug;
    // Replaces the generated switches before another test in the same process runs.
    fn_vReadStageBuilderConfigText("", 0);
}

TEST(StageFiles, EveryWeatherHasALightWhoseSkyAndReflectionLoad)
{
    NiInit();
    Test_CTempFolder oFolder;
    const std::string oBase = oFolder.m_fn_oPath("content");
    std::string oError;
    ASSERT_TRUE(BG_fn_bGenerate(oBase.c_str(), BG_DEFAULT_SEED, oError)) << oError;
    fn_SetBasePath((oBase + "/").c_str());
    // ReadPicture below goes through this global converter, so it has to be installed before the
    // loop; the end of the test puts a plain NiPictureConverter in its place.
    NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);

    CSkyLights oLights;
    oLights.fnLoad();
    for (const char *szWeather : {"verygood", "good", "bad", "verybad", "snow"})
    {
        const CSkyLight *poLight = oLights.fnGetByName(szWeather);
        ASSERT_NE(poLight, nullptr) << szWeather;
        const std::string oSky = poLight->m_szSky.c_str();
        // A new stream for each weather; pkSky and pkDome are raw pointers into what it loaded, so
        // they are used only inside this pass.
        NiStream kStream;
        ASSERT_TRUE(kStream.Load((oBase + "/Blocs/Sky/" + oSky).c_str())) << oSky;
        NiNode *pkSky = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
        ASSERT_NE(pkSky, nullptr) << oSky;
        NiGeometry *pkDome = NiDynamicCast<NiGeometry>(pkSky->FindByName("ciel"));
        ASSERT_NE(pkDome, nullptr) << oSky;
        EXPECT_NE(pkDome->GetModelData()->GetColors(), nullptr);
        // The sea's reflection of that sky.
        const std::string oReflection = oBase + "/" + Landscape::s_fn_oReflectionFile(oSky.c_str()).c_str();
        NiPixelDataPtr spReflection = NiPictureConverter::GetPictureConverter()->ReadPicture(oReflection.c_str(), nullptr);
        ASSERT_TRUE(spReflection) << oReflection;
        EXPECT_EQ(spReflection->GetWidth(), 64u);
        // The sun shines from above.
        EXPECT_LT(poLight->m_spSun->GetWorldDirection().z, 0.0f) << szWeather;
    }
    // The roads' transparency: opaque along the middle, clear at the edges.
    NiPictureConverter *pkConverter = NiPictureConverter::GetPictureConverter();
    NiPixelDataPtr spTransparency = pkConverter->ReadPicture((oBase + "/Blocs/Roads/transparence.dds").c_str(), nullptr);
    ASSERT_TRUE(spTransparency);
    NiPixelDataPtr spRgba = pkConverter->ConvertPixels(spTransparency, NiPixelLayout::RGBA32, nullptr, false);
    ASSERT_TRUE(spRgba);
    const ui8x *pucPixels = spRgba->GetPixels();
    // Four bytes a pixel with alpha last, 64 pixels a row: row 32, column 32 is byte (2048 + 32) *
    // 4 + 3 = 8323, and column 0 of the same row is byte 8195. Another texture width would make
    // these indices point at other pixels.
    EXPECT_GT(pucPixels[(32 * 64 + 32) * 4 + 3], 240);
    EXPECT_LT(pucPixels[(32 * 64 + 0) * 4 + 3], 64);

    // The sample kit's trees all load as forest kinds.
    fn_vReadStageBuilderConfigText("<c><generate forests='1'/></c>", 30);
    ForestDesc oDesc;
    ForestControllerPtr spController = new ForestController(nullptr);
    const ForestKit *poKit = spController->fnCreateForests(oDesc, oDesc.fnGetKitNameOfStage(BG_g_szKit));
    ASSERT_NE(poKit, nullptr);
    // Comparing the counts catches a tree name of the kit that did not become a kind, which the
    // null check on the kit alone would miss.
    EXPECT_EQ(spController->fnGetKindCount(), poKit->m_aszTreeNames.size());
    fn_vReadStageBuilderConfigText("", 0);
    fn_SetBasePath("");
    NiPictureConverter::SetPictureConverter(new NiPictureConverter);
}

TEST(StageFiles, ABadCommandLineGivesTheUsageAndAnError)
{
    const char *a_szBad[] = {"blocgen", "--what"};
    // The count includes the program name. The code 2 keeps a command line error apart from the 1
    // that a failed run returns in the next test.
    EXPECT_EQ(BG_fn_iMain(2, a_szBad), 2);
    const char *a_szMissing[] = {"blocgen", "--out"};
    EXPECT_EQ(BG_fn_iMain(2, a_szMissing), 2);
}

// A plain file sits where a folder is needed, which makes placing fail without depending on
// permissions. The old road file shows whether existing content was overwritten, the absent Trees
// folder whether anything new was left behind, and the absent .blocgen-new whether the temporary
// output was removed.
TEST(StageFiles, ARunThatCannotPlaceItsFilesLeavesTheContentAsItWas)
{
    Test_CTempFolder oFolder;
    const std::string oContent = oFolder.m_fn_oPath("content");
    // A file where the skies' folder goes.
    ASSERT_TRUE(fn_bWrite(oContent + "/Blocs/Sky", "not a folder"));
    ASSERT_TRUE(fn_bWrite(oContent + "/Blocs/Roads/bloc_roads.nif", "old"));
    std::string oError;
    EXPECT_FALSE(BG_fn_bGenerate(oContent.c_str(), BG_DEFAULT_SEED, oError));
    EXPECT_NE(oError.find("Blocs/Sky"), std::string::npos) << oError;
    EXPECT_EQ(fn_oRead(oContent + "/Blocs/Roads/bloc_roads.nif"), "old");
    EXPECT_EQ(fn_oRead(oContent + "/Blocs/Sky"), "not a folder");
    EXPECT_FALSE(Plat_fn_bFileExists((oContent + "/Blocs/Trees").c_str()));
    EXPECT_FALSE(Plat_fn_bFileExists((oContent + ".blocgen-new").c_str()));
    const std::string oOut = oContent;
    const char *a_szArgs[] = {"blocgen", "--out", oOut.c_str()};
    // The same failure through the command line, on the same untouched folder, must give exit code
    // 1.
    EXPECT_EQ(BG_fn_iMain(3, a_szArgs), 1);
    EXPECT_EQ(fn_oRead(oContent + "/Blocs/Roads/bloc_roads.nif"), "old");
}

} // namespace
