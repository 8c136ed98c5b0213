// The stage shader library loader: its paths, its shader class hook, its library callback,
// and a load from a shader folder through the engine's shader factory.
#include "basic/Assert.h"
#include "engine/binaryshader/NSBShaderLib.h"
#include "engine/binaryshader/NiBinaryShader.h"
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiDX9RendererLibrary.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiMemStream.h"
#include "gfshader/GFBinaryShader.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/ZV_ShaderLib.h"
#include <gtest/gtest.h>
#include <cstdio>

namespace
{
// Checks how shader paths follow a shared base path, which object a class name yields, how the
// library callback refuses a foreign name, and a load from a temporary folder. The base path, the
// shader maker and the creation callback are static state, so the fixture clears them after a
// test, before the engine shuts down. The load test writes a shader file by the engine's own
// serialiser, starts the loader on it and looks up the result through the engine's factory. The
// derived shader declared here adds nothing but a distinct type, by which a dynamic_cast tells
// whose maker ran.
class FrameworkShader : public NiBinaryShader
{
};
NiBinaryShader *MakeFrameworkShader()
{
    return new FrameworkShader;
}

class ShaderLibTest : public ::testing::Test
{
protected:
    void SetUp() override { NiInit(); }
    void TearDown() override
    {
        // These settings outlive the fixture object; left set, the maker or the base path would
        // leak into the next test.
        ZV_ShaderLib::s_fn_vSetFrameworkShaderMaker(nullptr);
        NSBShader::SetCreateNiBinaryShaderCallback(nullptr);
        fn_roShaderLibBasePath() = "";
        NiShutdown();
    }
};
} // namespace

TEST_F(ShaderLibTest, PathsFollowTheBasePath)
{
    struct Case
    {
        const char *m_szBase, *m_szRoot, *m_szPrograms, *m_szLibrary;
    };
    // The base is put in front as it stands, so it brings its own slash: "C:/Game/" gives
    // "C:/Game/Shaders". The root has no slash at its end, while the program directory has one.
    const Case aoCases[] = {
        {"", "Shaders", "Shaders/Data/DX9/", "Shaders/Lib/VC71/ShadersLib.nl9"},
        {"C:/Game/", "C:/Game/Shaders", "C:/Game/Shaders/Data/DX9/", "C:/Game/Shaders/Lib/VC71/ShadersLib.nl9"},
    };
    for (const Case &ro : aoCases)
    {
        fn_roShaderLibBasePath() = ro.m_szBase;
        EXPECT_EQ(ZV_ShaderLib::s_fn_oGetShaderRoot(), ro.m_szRoot);
        EXPECT_EQ(ZV_ShaderLib::s_fn_oGetProgramDirectory(), ro.m_szPrograms);
        EXPECT_EQ(ZV_ShaderLib::s_fn_oGetLibraryFile(), ro.m_szLibrary);
    }
}

TEST_F(ShaderLibTest, TheShaderClassHookAndTheLibraryCallback)
{
    // The framework's binary shader by default, any case of the class name.
    for (const char *sz : {"Hk_ShaderClass", "hk_shaderclass"})
    {
        // Read anew in each pass: the smart pointer of the pass before has let go of its shader by
        // now, so the count must rise by exactly one.
        const i32x iLive = GFBinaryShader::GetLiveCount();
        NiBinaryShaderPtr sp = ZV_ShaderLib::s_fn_poCreateShaderClass(sz);
        // The conversion is spelled out because dynamic_cast needs a raw pointer and does not
        // apply the smart pointer's conversion itself.
        auto *po = dynamic_cast<GFBinaryShader *>(sp.operator NiBinaryShader *());
        ASSERT_NE(po, nullptr) << sz;
        EXPECT_EQ(GFBinaryShader::GetLiveCount(), iLive + 1);
        EXPECT_EQ(po->GetTemplate(), nullptr);
        EXPECT_EQ(po->GetPrograms(), nullptr);
    }
    ZV_ShaderLib::s_fn_vSetFrameworkShaderMaker(&MakeFrameworkShader);
    for (const char *sz : {"Hk_ShaderClass", "hk_shaderclass", "HK_SHADERCLASS"})
    {
        NiBinaryShaderPtr sp = ZV_ShaderLib::s_fn_poCreateShaderClass(sz);
        EXPECT_NE(dynamic_cast<FrameworkShader *>(sp.operator NiBinaryShader *()), nullptr) << sz;
    }
    // With a maker set, an unknown name and a null name still give null.
    EXPECT_EQ(ZV_ShaderLib::s_fn_poCreateShaderClass("Other"), nullptr);
    EXPECT_EQ(ZV_ShaderLib::s_fn_poCreateShaderClass(nullptr), nullptr);
    // A null maker brings the default class back.
    ZV_ShaderLib::s_fn_vSetFrameworkShaderMaker(nullptr);
    NiBinaryShaderPtr spAgain = ZV_ShaderLib::s_fn_poCreateShaderClass("HK_SHADERCLASS");
    EXPECT_NE(dynamic_cast<GFBinaryShader *>(spAgain.operator NiBinaryShader *()), nullptr);

    // A non-null start value that is not dereferenced here; it shows that a refusal writes null to
    // the out argument instead of leaving it alone.
    NiShaderLibrary *poLibrary = reinterpret_cast<NiShaderLibrary *>(this);
    const char *apsz[] = {"."};
    EXPECT_FALSE(ZV_ShaderLib::s_fn_bCreateLibrary("OtherLib", nullptr, 1, apsz, true, poLibrary));
    EXPECT_EQ(poLibrary, nullptr);
}

TEST_F(ShaderLibTest, LoadsTheFoldersShadersOrAssertsWithout)
{
    std::string oBase = Plat_fn_oMakeTempFile("shaderlib");
    // The temporary name is reused for a directory, so a file of that name has to go first.
    Plat_fn_bRemoveFile(oBase.c_str());
    ASSERT_TRUE(Plat_fn_bMakeDirectories((oBase + "/Shaders/Deep").c_str()));
    // The loader appends "Shaders" directly, hence the slash at the end.
    oBase += "/";

    // Nothing to load: 0 and the assertion.
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog);
    ui32x uiReports = fn_uiAssertGetReportCount();
    EXPECT_EQ(ZV_ShaderLib::s_fn_iInit(oBase.c_str()), 0);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);
    // The base path is stored even when nothing was found.
    EXPECT_STREQ(fn_roShaderLibBasePath().c_str(), oBase.c_str());

    // One shader file in a subfolder of the root: found by the recursive scan.
    NSBShaderPtr spSource = new NSBShader;
    spSource->m_kName = "Terrain";
    auto spImplementation = std::make_unique<NSBImplementation>();
    // The class name that the shader class hook answers to.
    spImplementation->m_kClassName = "Hk_ShaderClass";
    spSource->m_kImplementations.push_back(std::move(spImplementation));
    NiMemStream oOut;
    ASSERT_TRUE(spSource->SaveBinary(oOut));
    const std::string oFile = oBase + "Shaders/Deep/Terrain.nsb";
    FILE *pf = Plat_fn_pfOpen(oFile.c_str(), "wb");
    ASSERT_NE(pf, nullptr);
    std::fwrite(oOut.GetBuffer(), 1, oOut.GetSize(), pf);
    // Closed before the load, so that buffered bytes are on disk when the folder is scanned.
    std::fclose(pf);
    EXPECT_EQ(ZV_ShaderLib::s_fn_iInit(oBase.c_str()), 1);
    auto *poLibrary = dynamic_cast<NSBShaderLib *>(NiD3DShaderFactory::GetD3DInstance()->FindLibrary("NSBShaderLib"));
    ASSERT_NE(poLibrary, nullptr);
    EXPECT_NE(poLibrary->FindShader("Terrain"), nullptr);
    EXPECT_EQ(NSBShader::GetCreateNiBinaryShaderCallback(), &ZV_ShaderLib::s_fn_poCreateShaderClass);
    const std::string oPrograms = oBase + "Shaders/Data/DX9/";
    std::string oListed;
    // Joined into one string so that a single search covers the list. The search text uses
    // backslashes, unlike the forward slashes of the loader's own path.
    for (const std::string &ro : NiD3DProgramFactory::GetInstance()->GetProgramDirectories())
        oListed += ro;
    EXPECT_NE(oListed.find("Shaders\\Data\\DX9"), std::string::npos) << oListed;
    NiD3DShaderFactory::GetD3DInstance()->RemoveLibrary("NSBShaderLib");

    // Removed from the inside out, since a directory has to be empty before it can go.
    Plat_fn_bRemoveFile(oFile.c_str());
    Plat_fn_bRemoveDirectory((oBase + "Shaders/Deep").c_str());
    Plat_fn_bRemoveDirectory((oBase + "Shaders").c_str());
    Plat_fn_bRemoveDirectory(oBase.c_str());
}
