// A renderer on a chosen stand-in profile for the binary shader tests, with the shader
// factory's reports and the library's debug texts recorded.
#pragma once
#include "../../dx9renderer/tests/RendererTest.h"
#include "NSBTestFiles.h"
#include "engine/binaryshader/NSBShaderLib.h"
#include "engine/binaryshader/NiBinaryShader.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiDX9RendererLibrary.h"
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/d3d9/D3DX9.h"
#include <string>
#include <vector>

// A static inside an inline function gives one list for the whole test program, filled by both the
// debug hook and the factory's error callback in order of arrival.
inline std::vector<std::string> &NSBTest_Messages()
{
    static std::vector<std::string> s_k;
    return s_k;
}

// Matches any part of a message, case-sensitively.
inline bool NSBTest_HasMessage(const std::string &_rkPart)
{
    for (const std::string &rk : NSBTest_Messages())
    {
        if (rk.find(_rkPart) != std::string::npos)
            return true;
    }
    return false;
}

class NSBRendererTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // The base may skip the test; the hooks are then not installed, though TearDown still
        // resets them.
        if (IsSkipped())
            return;
        // The list outlives each test, so the previous test's messages are removed here.
        NSBTest_Messages().clear();
        D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
        // The hook is a plain function pointer, so the lambda cannot capture and writes to the
        // shared list.
        NSBSetDebugHook([](const char *_pc) { NSBTest_Messages().push_back(_pc); });
        NiShaderFactory::RegisterErrorCallback([](const char *_pc, ui32x, bool) { NSBTest_Messages().push_back(_pc); });
    }
    void TearDown() override
    {
        // These settings are global and would otherwise reach the next test.
        NSBSetDebugHook(nullptr);
        D3D9_fn_vSetShaderLinker(nullptr);
        NSBShader::SetCreateNiBinaryShaderCallback(nullptr);
        RendererTest::TearDown();
    }
    NiDX9Renderer *Make(const char *_pcProfile, ui32x _uiKind = NiDX9Renderer::DEVDESC_HAL_HWVERTEX, ui32x _uiWidth = 32,
                        ui32x _uiHeight = 16)
    {
        // Drops the previous renderer before the profile changes.
        m_spRenderer = nullptr;
        UseProfile(D3D9_fn_roPreset(_pcProfile));
        NiDX9Renderer::CreateParams k = Params(_uiWidth, _uiHeight);
        k.m_uiDeviceKind = _uiKind;
        NiDX9Renderer *pk = Create(k);
        // EXPECT_NE does not stop the test, so null can be returned and the caller has to check
        // it.
        EXPECT_NE(pk, nullptr) << _pcProfile << ": " << NiDX9Renderer::GetLastErrorString();
        return pk;
    }
};
