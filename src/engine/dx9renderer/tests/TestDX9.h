// Shared by the Direct3D 9 renderer's tests: the engine started with the standard picture
// converter, a Direct3D interface and device on a stand-in machine profile, texture format
// tables built from what the profile offers, and float bits.
#pragma once
#include "engine/dx9renderer/NiDX9PixelFormat.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "platform/d3d9/D3D9_Test.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>

inline DWORD Test_fn_dwF(f32x _f)
{
    DWORD dw;
    std::memcpy(&dw, &_f, 4);
    return dw;
}

// One texture format table (plain textures) as the renderer fills it: an entry per kind whose
// format the profile accepts for 2D textures on its desktop format.
struct TestFormatTable
{
    std::unique_ptr<NiDX9PixelFormat> m_aspOwned[NiDX9PixelFormat::TEX_KIND_COUNT];
    NiDX9PixelFormat *m_apkTable[NiDX9PixelFormat::TEX_KIND_COUNT] = {};

    void Fill(IDirect3D9 *_pkD3D, D3DFORMAT _eAdapterFormat, DWORD _dwUsage = 0, D3DRESOURCETYPE _eType = D3DRTYPE_TEXTURE)
    {
        for (ui32x uiKind = 0; uiKind < NiDX9PixelFormat::TEX_KIND_COUNT; uiKind++)
        {
            m_aspOwned[uiKind].reset();
            m_apkTable[uiKind] = nullptr;
            D3DFORMAT eFormat = NiDX9PixelFormat::GetKindFormat(uiKind);
            if (eFormat == D3DFMT_UNKNOWN ||
                FAILED(_pkD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, _eAdapterFormat, _dwUsage, _eType, eFormat)))
                continue;
            m_aspOwned[uiKind] = std::make_unique<NiDX9PixelFormat>(eFormat);
            m_aspOwned[uiKind]->SetTextureFormatKind(uiKind);
            m_apkTable[uiKind] = m_aspOwned[uiKind].get();
        }
    }
};

class DX9Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
        D3D9_fn_vResetHooks();
        UseProfile(D3D9_fn_roPreset("sm3"));
    }
    void TearDown() override
    {
        ReleaseDevice();
        if (m_pkD3D)
            m_pkD3D->Release();
        m_pkD3D = nullptr;
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
        NiShutdown();
    }
    // A fresh Direct3D interface answering from the profile.
    void UseProfile(const D3D9_SProfile &_rkProfile)
    {
        ReleaseDevice();
        if (m_pkD3D)
            m_pkD3D->Release();
        D3D9_fn_vSetProfile(_rkProfile);
        m_pkD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_pkD3D, nullptr);
    }
    D3DPRESENT_PARAMETERS Params(UINT _uiWidth = 16, UINT _uiHeight = 16)
    {
        D3DPRESENT_PARAMETERS k = {};
        k.BackBufferWidth = _uiWidth;
        k.BackBufferHeight = _uiHeight;
        // Formats every profile offers windowed: its desktop format and 16-bit depth.
        k.BackBufferFormat = D3D9_fn_roCurrentProfile().m_oDesktop.Format;
        k.BackBufferCount = 1;
        k.SwapEffect = D3DSWAPEFFECT_DISCARD;
        k.Windowed = TRUE;
        k.EnableAutoDepthStencil = TRUE;
        k.AutoDepthStencilFormat = D3DFMT_D16;
        k.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        return k;
    }
    void CreateDevice(DWORD _dwBehaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING, UINT _uiWidth = 16, UINT _uiHeight = 16)
    {
        m_kParams = Params(_uiWidth, _uiHeight);
        ASSERT_EQ(m_pkD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, _dwBehaviour, &m_kParams, &m_pkDevice), D3D_OK);
    }
    void ReleaseDevice()
    {
        if (m_pkDevice)
        {
            EXPECT_EQ(m_pkDevice->Release(), 0u);
        }
        m_pkDevice = nullptr;
    }
    D3DCAPS9 Caps()
    {
        D3DCAPS9 k;
        EXPECT_EQ(m_pkD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &k), D3D_OK);
        return k;
    }
    static ui32x Calls(const char *_pcMethod) { return D3D9_fn_uiCalls(_pcMethod); }
    static ui32x StateSets(D3DRENDERSTATETYPE _eState) { return D3D9_fn_roHooks().m_aRenderStateSets[_eState]; }

    IDirect3D9 *m_pkD3D = nullptr;
    IDirect3DDevice9 *m_pkDevice = nullptr;
    D3DPRESENT_PARAMETERS m_kParams = {};
};

// A profile copy without the given formats.
inline D3D9_SProfile Test_fn_kWithout(const char *_pcPreset, std::initializer_list<D3DFORMAT> _kDropped)
{
    D3D9_SProfile k = D3D9_fn_roPreset(_pcPreset);
    std::erase_if(k.m_oFormats, [&](const D3D9_SFormatRule &_rkRule) {
        for (D3DFORMAT e : _kDropped)
            if (_rkRule.m_eFormat == e)
                return true;
        return false;
    });
    return k;
}
