// D3DX's box-filtered mip chains in plain and DXT textures, and loads from a render target into
// a DXT5 texture through the shared block encoder.
#include "D3D9_TestSupport.h"
#include "platform/Plat_DXTEncoder.h"
#include "platform/d3d9/D3D9_Format.h"
#include "platform/d3d9/D3DX9.h"
#include <cstring>
#include <vector>

namespace {
// Returns one texel as a raw 32-bit value. It steps 4 bytes per texel, so it suits only 32-bit
// formats, and it locks and unlocks the level itself, so the caller must not hold that level
// locked.
ui32x s_fn_uiTexel(IDirect3DTexture9 *_poTexture, ui32x _uiLevel, ui32x _uiX, ui32x _uiY)
{
    D3DLOCKED_RECT oLock = {};
    EXPECT_EQ(_poTexture->LockRect(_uiLevel, &oLock, nullptr, D3DLOCK_READONLY), D3D_OK);
    ui32x ui = 0;
    memcpy(&ui, (const ui8x *)oLock.pBits + (size_t)_uiY * oLock.Pitch + 4 * _uiX, 4);
    _poTexture->UnlockRect(_uiLevel);
    return ui;
}
} // namespace

// Fills the top level by hand, filters the chain down from it and reads the lower levels back.
TEST_F(D3D9Test, D3DXFilterTextureBoxFiltersEveryLevelFromTheOneAbove)
{
    m_fn_vCreate();
    IDirect3DTexture9 *poTexture = nullptr;
    // A level count of 0 asks for the full chain: 4x2, 2x1 and 1x1.
    ASSERT_EQ(D3DXCreateTexture(m_poDevice, 4, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &poTexture), D3D_OK);
    ASSERT_EQ(poTexture->GetLevelCount(), 3u);
    D3DLOCKED_RECT oLock = {};
    ASSERT_EQ(poTexture->LockRect(0, &oLock, nullptr, 0), D3D_OK);
    // Left half black, right half white; alpha 0x40 everywhere.
    for (ui32x y = 0; y < 2; ++y)
        for (ui32x x = 0; x < 4; ++x) {
            const ui32x ui = x < 2 ? 0x40000000u : 0x40FFFFFFu;
            // Rows are stepped by the lock's Pitch, which may be larger than the 16 bytes of four
            // texels.
            memcpy((ui8x *)oLock.pBits + y * oLock.Pitch + 4 * x, &ui, 4);
        }
    poTexture->UnlockRect(0);
    ASSERT_EQ(D3DXFilterTexture(poTexture, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    EXPECT_EQ(s_fn_uiTexel(poTexture, 1, 0, 0), 0x40000000u);
    EXPECT_EQ(s_fn_uiTexel(poTexture, 1, 1, 0), 0x40FFFFFFu);
    // Level 1 has one black and one white texel; their mean of 127.5 is expected to round up to
    // 0x80. The equal alphas stay at 0x40.
    EXPECT_EQ(s_fn_uiTexel(poTexture, 2, 0, 0), 0x40808080u);
    // A source level past the chain is refused.
    EXPECT_EQ(D3DXFilterTexture(poTexture, nullptr, 3, D3DX_FILTER_BOX), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXFilterTexture(nullptr, nullptr, 0, D3DX_FILTER_BOX), D3DERR_INVALIDCALL);
    poTexture->Release();
}

// Checks the first made level of a DXT1 chain byte for byte against the encoder, then takes a
// render target through DXT5 and checks the decoded colours of the chain.
TEST_F(D3D9Test, D3DXDxtChainsAndRenderTargetLoadsUseTheSharedEncoder)
{
    m_fn_vCreate();
    // An 8 x 8 image of four flat quadrants: each DXT1 level is what the shared encoder makes
    // of the box-filtered image.
    const ui32x a4_uiQuadrant[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    // Each quadrant is 4x4, the size of one block, so every DXT1 block of the top level is a
    // single pure colour.
    std::vector<ui32x> oImage(64);
    for (ui32x y = 0; y < 8; ++y)
        for (ui32x x = 0; x < 8; ++x)
            oImage[y * 8 + x] = a4_uiQuadrant[(y / 4) * 2 + x / 4];
    IDirect3DTexture9 *poTexture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(m_poDevice, 8, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &poTexture), D3D_OK);
    ASSERT_EQ(poTexture->GetLevelCount(), 4u);
    IDirect3DSurface9 *poTop = nullptr;
    ASSERT_EQ(poTexture->GetSurfaceLevel(0, &poTop), D3D_OK);
    const RECT oAll = {0, 0, 8, 8};
    // The source pitch is 8 texels * 4 bytes = 32. Source and target have the same size, so
    // D3DX_FILTER_NONE does no scaling.
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(poTop, nullptr, nullptr, oImage.data(), D3DFMT_A8R8G8B8, 32, nullptr, &oAll,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    poTop->Release();
    ASSERT_EQ(D3DXFilterTexture(poTexture, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    // Level 1 (4 x 4) keeps the four quadrants as 2 x 2 squares: one block.
    std::vector<ui32x> oLevel1(16);
    // Each 2x2 box lies inside one quadrant, so averaging leaves its colour unchanged and the
    // expected level can be written down directly.
    for (ui32x y = 0; y < 4; ++y)
        for (ui32x x = 0; x < 4; ++x)
            oLevel1[y * 4 + x] = a4_uiQuadrant[(y / 2) * 2 + x / 2];
    ui8x a8_ucWanted[8];
    // A 4x4 image is one DXT1 block of 8 bytes; the source pitch is 4 * 4 = 16.
    Plat_fn_vEncodeDXTImage(PLAT_DXT1, (const ui8x *)oLevel1.data(), 16, 4, 4, a8_ucWanted);
    D3DLOCKED_RECT oLock = {};
    ASSERT_EQ(poTexture->LockRect(1, &oLock, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(memcmp(oLock.pBits, a8_ucWanted, 8), 0);
    poTexture->UnlockRect(1);
    poTexture->Release();

    // A render target cleared to one colour, loaded into a DXT5 texture of its size.
    IDirect3DTexture9 *poTarget = nullptr;
    ASSERT_EQ(m_poDevice->CreateTexture(8, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &poTarget, nullptr), D3D_OK);
    IDirect3DSurface9 *poTargetSurface = nullptr;
    ASSERT_EQ(poTarget->GetSurfaceLevel(0, &poTargetSurface), D3D_OK);
    // The current target is fetched to be put back after the clear. GetRenderTarget adds a
    // reference, which is released once the target is restored.
    IDirect3DSurface9 *poBack = nullptr;
    ASSERT_EQ(m_poDevice->GetRenderTarget(0, &poBack), D3D_OK);
    ASSERT_EQ(m_poDevice->SetRenderTarget(0, poTargetSurface), D3D_OK);
    // Alpha 0x80 with white gives colour and alpha different values, so the check below can tell
    // them apart.
    ASSERT_EQ(m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80FFFFFFu, 1.0f, 0), D3D_OK);
    m_poDevice->SetRenderTarget(0, poBack);
    poBack->Release();
    IDirect3DTexture9 *poDxt5 = nullptr;
    ASSERT_EQ(D3DXCreateTexture(m_poDevice, 8, 4, 0, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &poDxt5), D3D_OK);
    IDirect3DSurface9 *poDxt5Top = nullptr;
    ASSERT_EQ(poDxt5->GetSurfaceLevel(0, &poDxt5Top), D3D_OK);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(poDxt5Top, nullptr, nullptr, poTargetSurface, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    ASSERT_EQ(D3DXFilterTexture(poDxt5, nullptr, 0, D3DX_DEFAULT), D3D_OK);
    // The chain is 8x4, 4x2, 2x1 and 1x1. Filtering a flat image must leave the colour the same at
    // each level, down to those smaller than a block.
    for (ui32x uiLevel = 0; uiLevel < poDxt5->GetLevelCount(); ++uiLevel) {
        D3DSURFACE_DESC oDesc = {};
        poDxt5->GetLevelDesc(uiLevel, &oDesc);
        ASSERT_EQ(poDxt5->LockRect(uiLevel, &oLock, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<f32x> oRgba(4 * oDesc.Width * oDesc.Height);
        // Decodes into its own floats while the level is locked, so the lock can be dropped before
        // the comparison.
        D3D9_fn_vDecode(D3DFMT_DXT5, (const ui8x *)oLock.pBits, (ui32x)oLock.Pitch, oDesc.Width, oDesc.Height, oRgba.data());
        poDxt5->UnlockRect(uiLevel);
        for (size_t i = 0; i < oRgba.size(); i += 4) {
            EXPECT_NEAR(oRgba[i], 1.0f, 1e-3f) << uiLevel;
            // 0x80 is 128 / 255, about 0.502; the margin of 0.01 is some two and a half steps of
            // an 8-bit alpha.
            EXPECT_NEAR(oRgba[i + 3], 128.0f / 255.0f, 1e-2f) << uiLevel;
        }
    }
    // Surfaces of different sizes are refused.
    IDirect3DSurface9 *poSmall = nullptr;
    // Level 1 is 4x2 while the render target is 8x4, so with no filter the sizes cannot be
    // matched.
    ASSERT_EQ(poDxt5->GetSurfaceLevel(1, &poSmall), D3D_OK);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(poSmall, nullptr, nullptr, poTargetSurface, nullptr, nullptr, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    poSmall->Release();
    poDxt5Top->Release();
    poDxt5->Release();
    poTargetSurface->Release();
    poTarget->Release();
}

// Loads the same colours once as bytes and once as floats and demands identical blocks, for four
// byte layouts and two block formats.
TEST_F(D3D9Test, EightBitImagesLoadIntoBlocksAsTheirFloatValuesDo)
{
    m_fn_vCreate();
    // A 12 x 8 image of scattered colours: each 8-bit layout gives the blocks that the same
    // colours given as floats give.
    const ui32x uiWidth = 12, uiHeight = 8;
    std::vector<ui8x> oRgba(4 * uiWidth * uiHeight);
    ui32x uiSeed = 12345;
    // A linear congruential generator with a fixed seed gives the same image on each run. Its
    // lowest bits repeat after short periods, so the byte is taken from bits 16 to 23.
    for (ui8x &ruc : oRgba) {
        uiSeed = uiSeed * 1103515245u + 12345u;
        ruc = ui8x(uiSeed >> 16);
    }
    // Maps channels to byte positions in memory. In little-endian A8R8G8B8 blue is byte 0 and red
    // byte 2, hence {2, 1, 0, 3}.
    struct SLayout {
        D3DFORMAT m_eFormat;
        i32x m_a4_iByte[4]; // where r, g, b and a go in a texel; -1: no alpha (read as 255)
    } const a4_oLayouts[4] = {{D3DFMT_A8R8G8B8, {2, 1, 0, 3}}, {D3DFMT_X8R8G8B8, {2, 1, 0, -1}},
                              {D3DFMT_A8B8G8R8, {0, 1, 2, 3}}, {D3DFMT_X8B8G8R8, {0, 1, 2, -1}}};
    // Makes a one-level texture, loads the pixels and returns a copy of its blocks. The result is
    // empty if the texture could not be made, which the caller checks before comparing.
    auto fn_oLoad = [&](D3DFORMAT _eTarget, D3DFORMAT _eSource, const void *_pvPixels, ui32x _uiPitch) {
        IDirect3DTexture9 *poTexture = nullptr;
        EXPECT_EQ(D3DXCreateTexture(m_poDevice, uiWidth, uiHeight, 1, 0, _eTarget, D3DPOOL_MANAGED, &poTexture), D3D_OK);
        std::vector<ui8x> oBlocks;
        if (!poTexture)
            return oBlocks;
        IDirect3DSurface9 *poSurface = nullptr;
        EXPECT_EQ(poTexture->GetSurfaceLevel(0, &poSurface), D3D_OK);
        const RECT oAll = {0, 0, LONG(uiWidth), LONG(uiHeight)};
        EXPECT_EQ(D3DXLoadSurfaceFromMemory(poSurface, nullptr, nullptr, _pvPixels, _eSource, _uiPitch, nullptr, &oAll,
                                            D3DX_FILTER_NONE, 0),
                  D3D_OK);
        poSurface->Release();
        D3DLOCKED_RECT oLock = {};
        EXPECT_EQ(poTexture->LockRect(0, &oLock, nullptr, D3DLOCK_READONLY), D3D_OK);
        // 12x8 texels are 3 * 2 = 6 blocks: 48 bytes for DXT1 and 96 for DXT5. They are copied as
        // one run, which needs a pitch of exactly three blocks.
        const size_t uiBytes = (uiWidth / 4) * (uiHeight / 4) * (_eTarget == D3DFMT_DXT1 ? 8 : 16);
        oBlocks.assign((const ui8x *)oLock.pBits, (const ui8x *)oLock.pBits + uiBytes);
        poTexture->UnlockRect(0);
        poTexture->Release();
        return oBlocks;
    };
    for (const SLayout &roLayout : a4_oLayouts)
        for (D3DFORMAT eTarget : {D3DFMT_DXT1, D3DFMT_DXT5}) {
            SCOPED_TRACE(testing::Message() << roLayout.m_eFormat << " into " << eTarget);
            // The texels in the layout, in rows with 8 bytes of padding; and as floats.
            const ui32x uiPitch = 4 * uiWidth + 8;
            // The filler stays in the row padding and in the unused X bytes. A loader that took X
            // for alpha would read 0xCD where 255 is expected.
            std::vector<ui8x> oPacked(uiPitch * uiHeight, 0xCD);
            std::vector<f32x> oFloats(4 * uiWidth * uiHeight);
            for (ui32x i = 0; i < uiWidth * uiHeight; ++i) {
                // With a pitch of 4 * 12 + 8 = 56, texel 13 is row 1, column 1, at byte 60.
                ui8x *puc = oPacked.data() + (i / uiWidth) * uiPitch + 4 * (i % uiWidth);
                for (i32x c = 0; c < 4; ++c) {
                    const i32x iByte = roLayout.m_a4_iByte[c];
                    if (iByte >= 0)
                        puc[iByte] = oRgba[4 * i + c];
                    // Dividing by 255 gives the exact counterpart of the byte; a layout without
                    // alpha gets 1.0, the same as 255.
                    oFloats[4 * i + c] = iByte >= 0 ? f32x(oRgba[4 * i + c]) / 255.0f : 1.0f;
                }
            }
            const std::vector<ui8x> oFromBytes = fn_oLoad(eTarget, roLayout.m_eFormat, oPacked.data(), uiPitch);
            // Without this, two failed loads would both return empty vectors and compare as equal.
            ASSERT_FALSE(oFromBytes.empty());
            // Four floats are 16 bytes a texel, so the rows are 192 bytes with no padding.
            EXPECT_EQ(oFromBytes, fn_oLoad(eTarget, D3DFMT_A32B32G32R32F, oFloats.data(), 16 * uiWidth));
        }
}
