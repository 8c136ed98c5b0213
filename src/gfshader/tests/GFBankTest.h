// Shared by the shader bank, pass and content tests: a renderer with the framework's shader
// library loaded from the content folder, the program linker installed, the shader factory's
// reports recorded, and the bank, pass manager and rendering context put back afterwards.
#pragma once
#include "engine/binaryshader/NSBShaderLib.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "gfshader/GFBinaryShader.h"
#include "gfshader/GFPassManager.h"
#include "gfshader/tests/GFShaderTest.h"
#include "platform/Plat_Path.h"
#include "platform/d3d9/D3D9_Shader.h"

inline std::vector<std::string> &GFBankTest_Reports()
{
    static std::vector<std::string> s_k;
    return s_k;
}

class GFBankTest : public GFRendererTest
{
protected:
    void SetUp() override
    {
        GFRendererTest::SetUp();
        if (IsSkipped())
            return;
        m_sSavedDirectory = Plat_fn_oGetCurrentDirectory();
        GFBankTest_Reports().clear();
        D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
        NiShaderFactory::RegisterErrorCallback([](const char *_pc, ui32x, bool) { GFBankTest_Reports().push_back(_pc ? _pc : ""); });
        fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog);
        ASSERT_NE(Make(D3D9_fn_roPreset("sm3"), 32, 32), nullptr);
        ASSERT_EQ(GFD3D::InitDeviceCaps(), 1);
        m_oContext.m_oPSProfile = "ps_2_0";
        m_oContext.m_oVSProfile = "vs_2_0";
        GFContext::SetCurrent(&m_oContext);
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            GFPassManager::DeleteInstance();
            GFShaderBank::DeleteInstance();
            GFPassManager::SetRenormalizationMap(nullptr);
            if (NiD3DShaderFactory *pk = NiD3DShaderFactory::GetD3DInstance())
                pk->RemoveAllLibraries();
            GFContext::SetCurrent(nullptr);
            GFShaderBank::SetProgramsRoot("Shaders/Data/DX9/Programs/");
            GFShaderBank::SetProgramsPrefix("");
            NiShaderFactory::RegisterErrorCallback(nullptr);
            D3D9_fn_vSetShaderLinker(nullptr);
            Plat_fn_bChangeDirectory(m_sSavedDirectory.c_str());
        }
        GFRendererTest::TearDown();
    }
    // The game's set-up: the content folder as the root, its shader library loaded, the
    // programs under "./Shaders/Data/DX9/".
    void UseContent()
    {
        ASSERT_TRUE(Plat_fn_bChangeDirectory(ZV_CONTENT_DIR));
        const char *apc[] = {"./Shaders"};
        NSBShaderLib *pkLibrary = nullptr;
        ASSERT_TRUE(NSBShaderLib::Create(m_spRenderer, 1, apc, true, pkLibrary));
        NiD3DShaderFactory::GetD3DInstance()->InsertLibrary(pkLibrary);
        GFShaderBank::SetProgramsRoot("./Shaders/Data/DX9/");
    }
    static bool Reported(const std::string &_rs)
    {
        for (const std::string &r : GFBankTest_Reports())
            if (r.find(_rs) != std::string::npos)
                return true;
        return false;
    }

    GFContext m_oContext;
    std::string m_sSavedDirectory;
};
