// Shared by the renderer's creation and frame tests: the engine started, a fresh Direct3D
// interface per test on a stand-in machine profile with the three adapter formats the renderer
// library registers at its start, and a check that nothing is left on the device afterwards.
#pragma once
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "platform/d3d9/D3D9_Test.h"
#include <gtest/gtest.h>

// Whether this machine can make a device at all (a GL context): tests that need one skip
// cleanly without it.
inline bool Test_fn_bHaveDevice()
{
    static const bool s_bHave = [] {
        D3D9_SProfile kSaved = D3D9_fn_roCurrentProfile();
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
        IDirect3D9 *pkD3D = Direct3DCreate9(D3D_SDK_VERSION);
        bool bHave = false;
        if (pkD3D)
        {
            D3DPRESENT_PARAMETERS k = {};
            k.BackBufferWidth = k.BackBufferHeight = 4;
            k.BackBufferFormat = D3DFMT_X8R8G8B8;
            k.BackBufferCount = 1;
            k.SwapEffect = D3DSWAPEFFECT_DISCARD;
            k.Windowed = TRUE;
            IDirect3DDevice9 *pkDevice = nullptr;
            bHave = SUCCEEDED(pkD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &k, &pkDevice)) && pkDevice;
            if (pkDevice)
                pkDevice->Release();
            pkD3D->Release();
        }
        D3D9_fn_vSetProfile(kSaved);
        D3D9_fn_vResetHooks();
        return bHave;
    }();
    return s_bHave;
}

class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Test_fn_bHaveDevice())
            GTEST_SKIP() << "no GL context for a Direct3D device on this machine";
        NiInit();
        NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
        D3D9_fn_vResetHooks();
        UseProfile(D3D9_fn_roPreset("sm3"));
    }
    void TearDown() override
    {
        if (!Test_fn_bHaveDevice())
            return;
        m_spRenderer = nullptr;
        NiDX9Renderer::ReleaseDirect3D();
        ExpectNothingLive();
        D3D9_fn_vSetModuleMissing("D3D9.DLL", false);
        D3D9_fn_vSetModuleMissing("Direct3DCreate9", false);
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
        NiShutdown();
    }
    // The next creation answers from this profile.
    static void UseProfile(const D3D9_SProfile &_rkProfile)
    {
        NiDX9Renderer::ReleaseDirect3D();
        D3D9_fn_vSetProfile(_rkProfile);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_R5G6B5);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X1R5G5B5);
    }
    static void ExpectNothingLive()
    {
        const D3D9_STestHooks &rk = D3D9_fn_roHooks();
        for (ui32x ui = 0; ui < 4; ui++)
            EXPECT_EQ(rk.m_aLive[ui], 0u) << "pool " << ui;
        EXPECT_EQ(rk.m_iLiveGlObjects, 0);
    }
    static NiDX9Renderer::CreateParams Params(ui32x _uiWidth = 32, ui32x _uiHeight = 16)
    {
        NiDX9Renderer::CreateParams k;
        k.m_uiWidth = _uiWidth;
        k.m_uiHeight = _uiHeight;
        return k;
    }
    NiDX9Renderer *Create(const NiDX9Renderer::CreateParams &_rk)
    {
        m_spRenderer = nullptr;
        m_spRenderer = NiDX9Renderer::Create(_rk);
        return m_spRenderer;
    }
    static ui32x Calls(const char *_pc) { return D3D9_fn_uiCalls(_pc); }

    NiDX9RendererPtr m_spRenderer;
};
