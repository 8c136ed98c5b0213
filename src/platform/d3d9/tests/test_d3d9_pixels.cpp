// The stand-in's pixels: orientation and Direct3D's conventions, then the fixed-function pipeline
// feature by feature on a small target, with values worked out by hand.
#include "D3D9_TestSupport.h"
#include <cmath>
#include <vector>

TEST_F(D3D9Test, ClearFillsTheBackBufferAndRowZeroIsTheTop)
{
    m_fn_vCreate(8, 4);
    ASSERT_EQ(m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    RECT oTop = {0, 0, 8, 1};
    ASSERT_EQ(m_poDevice->Clear(1, &oTop, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    D3D9_SImage oImage = m_fn_oBackBuffer();
    ASSERT_EQ(oImage.m_uiWidth, 8u);
    EXPECT_EQ(oImage.m_fn_uiAt(3, 0), 0xFFFF0000u);
    EXPECT_EQ(oImage.m_fn_uiAt(3, 1), 0xFF102030u);
    EXPECT_EQ(oImage.m_fn_uiAt(7, 3), 0xFF102030u);
}

TEST_F(D3D9Test, RhwQuadShiftedByHalfAPixelReproducesItsTexels)
{
    m_fn_vCreate(4, 4);
    ui32x aTexels[16];
    for (ui32x i = 0; i < 16; ++i)
        aTexels[i] = 0xFF000000 | (i * 16) << 16 | (255 - i * 16) << 8 | (i * 7);
    IDirect3DTexture9 *poTexture = m_fn_poTexture(4, 4, D3DFMT_A8R8G8B8, aTexels, 16);
    ASSERT_EQ(m_poDevice->BeginScene(), D3D_OK);
    m_poDevice->SetTexture(0, poTexture);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_poDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_fn_vQuad(4, 4);
    ASSERT_EQ(m_poDevice->EndScene(), D3D_OK);
    D3D9_SImage oImage = m_fn_oBackBuffer();
    for (ui32x i = 0; i < 16; ++i)
        EXPECT_EQ(oImage.m_oPixels[i], aTexels[i]) << "texel " << i;
    m_poDevice->SetTexture(0, nullptr);
    poTexture->Release();
}
