// Shared by the Direct3D 9 stand-in's tests: a device on a small headless back buffer, vertices,
// and pixel reading helpers.
#pragma once
#include "platform/d3d9/D3D9_Test.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

// Gives each test a headless Direct3D 9 device and the means to draw on it and compare pixels. A
// test derives from D3D9Test, makes its device with m_fn_vCreate, draws, then reads the result
// through m_fn_oBackBuffer and compares colours channel by channel. Vertices in STestVertexRhw are
// already in screen space, and TEST_FVF_RHW describes their layout, so the two must change
// together. SetUp picks the "sm3" profile before any device exists, and TearDown expects the
// device's last reference to go, so tests must unbind and release what they create.
struct STestVertexRhw {
    f32x x, y, z, rhw;
    D3DCOLOR c;
    f32x u, v;
};
constexpr DWORD TEST_FVF_RHW = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

inline DWORD Test_fn_dwF(f32x _f)
{
    DWORD dw;
    std::memcpy(&dw, &_f, 4);
    return dw;
}

inline D3DMATRIX Test_fn_oIdentity()
{
    D3DMATRIX o = {};
    o.m[0][0] = o.m[1][1] = o.m[2][2] = o.m[3][3] = 1.0f;
    return o;
}

// Channel c (0 blue, 8 green, 16 red, 24 alpha) of a D3DCOLOR.
inline i32x Test_fn_iChannel(ui32x _uiColour, i32x _iShift) { return (i32x)((_uiColour >> _iShift) & 255); }

inline ::testing::AssertionResult Test_fn_bNear(ui32x _uiActual, ui32x _uiExpected, i32x _iTolerance)
{
    // Steps through blue, green, red and alpha and fails at the first channel that is off by more
    // than the tolerance, so alpha counts as much as colour.
    for (i32x c = 0; c < 32; c += 8)
        if (std::abs(Test_fn_iChannel(_uiActual, c) - Test_fn_iChannel(_uiExpected, c)) > _iTolerance) {
            char a[64];
            std::snprintf(a, sizeof(a), "0x%08X, expected 0x%08X", _uiActual, _uiExpected);
            return ::testing::AssertionFailure() << a;
        }
    return ::testing::AssertionSuccess();
}

class D3D9Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        D3D9_fn_vResetHooks();
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
    }
    void TearDown() override
    {
        // A count other than 0 means that the test still holds a reference somewhere.
        if (m_poDevice) {
            EXPECT_EQ(m_poDevice->Release(), 0u);
        }
        if (m_poD3D)
            m_poD3D->Release();
        // A test may have switched to another profile.
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
    }
    D3DPRESENT_PARAMETERS m_fn_oParams(UINT _uiWidth = 16, UINT _uiHeight = 16)
    {
        D3DPRESENT_PARAMETERS o = {};
        o.BackBufferWidth = _uiWidth;
        o.BackBufferHeight = _uiHeight;
        o.BackBufferFormat = D3DFMT_A8R8G8B8;
        o.BackBufferCount = 1;
        o.SwapEffect = D3DSWAPEFFECT_DISCARD;
        o.Windowed = TRUE;
        o.EnableAutoDepthStencil = TRUE;
        o.AutoDepthStencilFormat = D3DFMT_D24S8;
        o.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        return o;
    }
    void m_fn_vCreate(UINT _uiWidth = 16, UINT _uiHeight = 16, DWORD _dwBehaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING)
    {
        m_poD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_poD3D, nullptr);
        D3DPRESENT_PARAMETERS oParams = m_fn_oParams(_uiWidth, _uiHeight);
        ASSERT_EQ(m_poD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, _dwBehaviour, &oParams, &m_poDevice), D3D_OK);
    }
    D3D9_SImage m_fn_oBackBuffer()
    {
        D3D9_SImage oImage;
        IDirect3DSurface9 *poBack = nullptr;
        EXPECT_EQ(m_poDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &poBack), D3D_OK);
        EXPECT_TRUE(D3D9_fn_bReadSurface(poBack, oImage));
        poBack->Release();
        return oImage;
    }
    // A quad covering the whole w x h target, texels mapped 1:1.
    void m_fn_vQuad(ui32x _uiWidth, ui32x _uiHeight, D3DCOLOR _c = 0xFFFFFFFF, f32x _fZ = 0.5f)
    {
        // Pixel centres lie on whole coordinates here, so a 4-pixel quad runs from -0.5 to 3.5;
        // pixel 0 then reads u = 0.5 / 4 = 0.125, the middle of texel 0.
        f32x w = (f32x)_uiWidth - 0.5f, h = (f32x)_uiHeight - 0.5f;
        STestVertexRhw a[4] = {{-0.5f, -0.5f, _fZ, 1, _c, 0, 0},
                               {w, -0.5f, _fZ, 1, _c, 1, 0},
                               {-0.5f, h, _fZ, 1, _c, 0, 1},
                               {w, h, _fZ, 1, _c, 1, 1}};
        ASSERT_EQ(m_poDevice->SetFVF(TEST_FVF_RHW), D3D_OK);
        ASSERT_EQ(m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, a, sizeof(STestVertexRhw)), D3D_OK);
    }
    IDirect3DTexture9 *m_fn_poTexture(ui32x _uiWidth, ui32x _uiHeight, D3DFORMAT _eFormat, const void *_pData,
                                      ui32x _uiRowBytes, D3DPOOL _ePool = D3DPOOL_MANAGED)
    {
        IDirect3DTexture9 *poTexture = nullptr;
        EXPECT_EQ(m_poDevice->CreateTexture(_uiWidth, _uiHeight, 1, 0, _eFormat, _ePool, &poTexture, nullptr), D3D_OK);
        if (!poTexture)
            return nullptr;
        D3DLOCKED_RECT oLocked;
        EXPECT_EQ(poTexture->LockRect(0, &oLocked, nullptr, 0), D3D_OK);
        // Compressed formats store rows of 4 x 4 blocks, so a height of 4 is one row to copy and a
        // height of 8 is two; _uiRowBytes then counts a row of blocks.
        ui32x uiRows = (_eFormat == D3DFMT_DXT1 || _eFormat == D3DFMT_DXT3 || _eFormat == D3DFMT_DXT5) ? (_uiHeight + 3) / 4
                                                                                                      : _uiHeight;
        // Goes row by row because the locked pitch may be larger than the source's row.
        for (ui32x y = 0; y < uiRows; ++y)
            std::memcpy((ui8x *)oLocked.pBits + y * oLocked.Pitch, (const ui8x *)_pData + y * _uiRowBytes, _uiRowBytes);
        EXPECT_EQ(poTexture->UnlockRect(0), D3D_OK);
        return poTexture;
    }
    IDirect3D9 *m_poD3D = nullptr;
    IDirect3DDevice9 *m_poDevice = nullptr;
};
