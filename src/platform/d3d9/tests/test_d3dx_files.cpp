// D3DX's file doors: every texture format and level count the device makes is saved as DDS and
// reads back byte for byte; a saved texture loads from disk through D3DXCreateTextureFromFile.
#include "D3D9_TestSupport.h"
#include "basic/tests/TempFolder.h"
#include "platform/d3d9/D3D9_Format.h"
#include "platform/d3d9/D3DX_Image.h"
#include <vector>

namespace {

// Fills every level of every face with bytes that differ per level, face and position.
template <class FLock, class FUnlock>
void s_fn_vFill(D3DFORMAT _eFormat, ui32x _uiEdge, ui32x _uiLevels, ui32x _uiFaces, FLock _fnLock, FUnlock _fnUnlock,
                std::vector<std::vector<ui8x>> &_roExpected)
{
    // Faces form the outer loop and levels the inner one, so the entry for face f and level l
    // lands at f * levels + l. The comparison after reading back relies on this order.
    for (ui32x f = 0; f < _uiFaces; ++f)
        for (ui32x l = 0; l < _uiLevels; ++l) {
            // The edge halves per level and never drops below 1: 8, 4, 2, 1 for four levels.
            ui32x uiEdge = std::max(_uiEdge >> l, 1u);
            // The row size and count come from the format, not from the edge times a pixel size,
            // because the DXT formats store rows of 4 by 4 blocks.
            ui32x uiRow = D3D9_fn_uiRowPitch(_eFormat, uiEdge), uiRows = D3D9_fn_uiRowCount(_eFormat, uiEdge);
            std::vector<ui8x> oBytes((size_t)uiRow * uiRows);
            // The offsets for level and face make swapped images visible: the first byte is 1 for
            // face 0 level 0, 32 for level 1 and 68 for face 1. Sums above 255 wrap in the cast.
            for (size_t i = 0; i < oBytes.size(); ++i)
                oBytes[i] = (ui8x)(i * 7 + l * 31 + f * 67 + 1);
            D3DLOCKED_RECT oLock = {};
            // ASSERT returns from this helper only; the calling test goes on, and the shorter list
            // of expected levels then shows in its size check.
            ASSERT_EQ(_fnLock(f, l, &oLock), D3D_OK);
            // Copies row by row since the pitch of a locked level may be larger than the bytes in
            // a row.
            for (ui32x y = 0; y < uiRows; ++y)
                std::memcpy((ui8x *)oLock.pBits + (size_t)y * oLock.Pitch, oBytes.data() + (size_t)y * uiRow, uiRow);
            _fnUnlock(f, l);
            _roExpected.push_back(oBytes);
        }
}

// Loads the whole file into memory and decodes it from there. A failure is recorded with EXPECT,
// because ASSERT cannot be used in a function that returns a value, and the image is returned in
// either case for the caller to check.
D3DX_SImage s_fn_oReadBack(const std::string &_roPath)
{
    std::string oBytes = Test_CTempFolder::s_fn_oReadFile(_roPath);
    D3DX_SImage oImage;
    EXPECT_EQ(D3DX_fn_hReadImage(oBytes.data(), oBytes.size(), oImage), D3D_OK) << _roPath;
    return oImage;
}

} // namespace

TEST_F(D3D9Test, D3DXSavesEveryTextureFormatAndLevelCountAsDdsThatReadsBackExactly)
{
    m_fn_vCreate();
    Test_CTempFolder oFolder;
    const D3DFORMAT a_eFormats[] = {
        D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8,
        D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_V8U8, D3DFMT_L6V5U5, D3DFMT_X8L8V8U8, D3DFMT_Q8W8V8U8,
        D3DFMT_V16U16, D3DFMT_L8, D3DFMT_A8L8, D3DFMT_A8, D3DFMT_G16R16, D3DFMT_A16B16G16R16, D3DFMT_R16F,
        D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F};
    // 25 formats with three level counts, as 2D and as cube texture, make 150 round trips. An edge
    // of 8 has four levels down to 1 by 1, so a count of 4 is the complete chain.
    for (D3DFORMAT eFormat : a_eFormats)
        for (ui32x uiLevels : {1u, 2u, 4u})
            for (bool bCube : {false, true}) {
                SCOPED_TRACE(testing::Message() << "format " << (ui32x)eFormat << " levels " << uiLevels
                                                << (bCube ? " cube" : " 2D"));
                std::vector<std::vector<ui8x>> oExpected;
                IDirect3DBaseTexture9 *poBase = nullptr;
                if (bCube) {
                    IDirect3DCubeTexture9 *poCube = nullptr;
                    // Managed textures can be locked directly on every level, which a plain
                    // texture in the default pool does not allow.
                    ASSERT_EQ(m_poDevice->CreateCubeTexture(8, uiLevels, 0, eFormat, D3DPOOL_MANAGED, &poCube, nullptr),
                              D3D_OK);
                    s_fn_vFill(
                        eFormat, 8, uiLevels, 6,
                        [&](ui32x f, ui32x l, D3DLOCKED_RECT *p) {
                            return poCube->LockRect((D3DCUBEMAP_FACES)f, l, p, nullptr, 0);
                        },
                        [&](ui32x f, ui32x l) { poCube->UnlockRect((D3DCUBEMAP_FACES)f, l); }, oExpected);
                    poBase = poCube;
                } else {
                    IDirect3DTexture9 *poTexture = nullptr;
                    ASSERT_EQ(m_poDevice->CreateTexture(8, 8, uiLevels, 0, eFormat, D3DPOOL_MANAGED, &poTexture, nullptr),
                              D3D_OK);
                    // A 2D texture has a single face, so these lambdas ignore the face number that
                    // the cube version casts to D3DCUBEMAP_FACES.
                    s_fn_vFill(
                        eFormat, 8, uiLevels, 1,
                        [&](ui32x, ui32x l, D3DLOCKED_RECT *p) { return poTexture->LockRect(l, p, nullptr, 0); },
                        [&](ui32x, ui32x l) { poTexture->UnlockRect(l); }, oExpected);
                    poBase = poTexture;
                }
                std::string oPath = oFolder.m_fn_oPath("t.dds");
                ASSERT_EQ(D3DXSaveTextureToFile(oPath.c_str(), D3DXIFF_DDS, poBase, nullptr), D3D_OK);
                // Released before the file is read, so the comparison rests on the file and the
                // recorded bytes alone.
                poBase->Release();
                D3DX_SImage oImage = s_fn_oReadBack(oPath);
                EXPECT_EQ(oImage.m_eFormat, eFormat);
                EXPECT_EQ(oImage.m_uiLevels, uiLevels);
                EXPECT_EQ(oImage.m_uiFaces, bCube ? 6u : 1u);
                // Must stop on a mismatch, since the loop below indexes both lists with the same
                // i.
                ASSERT_EQ(oImage.m_oLevels.size(), oExpected.size());
                for (size_t i = 0; i < oExpected.size(); ++i)
                    EXPECT_EQ(oImage.m_oLevels[i].m_oData, oExpected[i]) << "level " << i;
            }
}

TEST_F(D3D9Test, D3DXTextureFilesLoadFromDiskAndRefuseWhatCannotBeWritten)
{
    m_fn_vCreate();
    Test_CTempFolder oFolder;
    // The alpha values differ, and one texel has colour under zero alpha, so a loader that dropped
    // alpha or multiplied colour by it would be noticed.
    const ui32x a_uiTexels[4] = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0};
    IDirect3DTexture9 *poTexture = m_fn_poTexture(2, 2, D3DFMT_A8R8G8B8, a_uiTexels, 8);
    ASSERT_NE(poTexture, nullptr);
    ASSERT_EQ(D3DXSaveTextureToFile(oFolder.m_fn_oPath("saved.dds").c_str(), D3DXIFF_DDS, poTexture, nullptr), D3D_OK);
    poTexture->Release();

    IDirect3DTexture9 *poLoaded = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFile(m_poDevice, oFolder.m_fn_oPath("saved.dds").c_str(), &poLoaded), D3D_OK);
    D3DSURFACE_DESC oDesc = {};
    poLoaded->GetLevelDesc(0, &oDesc);
    EXPECT_EQ(oDesc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(oDesc.Width, 2u);
    D3DLOCKED_RECT oLock = {};
    ASSERT_EQ(poLoaded->LockRect(0, &oLock, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Pitch counts bytes, so the row is found through a byte pointer before it is read as 32-bit
    // texels.
    for (ui32x y = 0; y < 2; ++y)
        for (ui32x x = 0; x < 2; ++x)
            EXPECT_EQ(((const ui32x *)((const ui8x *)oLock.pBits + y * oLock.Pitch))[x], a_uiTexels[y * 2 + x]);
    poLoaded->UnlockRect(0);
    poLoaded->Release();

    // Missing files, other file formats, a depth texture and a short write all fail.
    IDirect3DTexture9 *poNone = nullptr;
    // A file that is not there has an error code of its own, and the output pointer stays null.
    EXPECT_EQ(D3DXCreateTextureFromFile(m_poDevice, oFolder.m_fn_oPath("missing.dds").c_str(), &poNone),
              D3DERR_NOTFOUND);
    EXPECT_EQ(poNone, nullptr);
    IDirect3DTexture9 *poSmall = m_fn_poTexture(2, 2, D3DFMT_A8R8G8B8, a_uiTexels, 8);
    EXPECT_EQ(D3DXSaveTextureToFile(oFolder.m_fn_oPath("x.jpg").c_str(), D3DXIFF_JPG, poSmall, nullptr),
              D3DERR_INVALIDCALL);
    // Makes the write of the next save come up short. The save has to report the failure and must
    // not leave a partial file behind, which the file check afterwards confirms.
    Plat_fn_vInjectShortWrite(10);
    EXPECT_EQ(D3DXSaveTextureToFile(oFolder.m_fn_oPath("short.dds").c_str(), D3DXIFF_DDS, poSmall, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_FALSE(Plat_fn_bFileExists(oFolder.m_fn_oPath("short.dds").c_str()));
    poSmall->Release();
    IDirect3DTexture9 *poDepth = nullptr;
    // Depth formats are created in the default pool with the depth-stencil usage. The texture
    // itself is valid; only saving it is refused.
    ASSERT_EQ(m_poDevice->CreateTexture(4, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT, &poDepth, nullptr),
              D3D_OK);
    EXPECT_EQ(D3DXSaveTextureToFile(oFolder.m_fn_oPath("d.dds").c_str(), D3DXIFF_DDS, poDepth, nullptr),
              D3DERR_INVALIDCALL);
    poDepth->Release();
}

TEST_F(D3D9Test, D3DXSavesOnePictureAsTgaOrBmp)
{
    m_fn_vCreate();
    Test_CTempFolder oFolder;
    // A render target cleared to one colour: its pixels are only reached through a read-back.
    IDirect3DTexture9 *poTarget = nullptr;
    ASSERT_EQ(m_poDevice->CreateTexture(4, 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &poTarget, nullptr),
              D3D_OK);
    IDirect3DSurface9 *poTargetSurface = nullptr;
    ASSERT_EQ(poTarget->GetSurfaceLevel(0, &poTargetSurface), D3D_OK);
    IDirect3DSurface9 *poBack = nullptr;
    // GetRenderTarget adds a reference to the old target. It is kept so that it can be put back
    // before the texture is saved, and both surfaces are released afterwards.
    ASSERT_EQ(m_poDevice->GetRenderTarget(0, &poBack), D3D_OK);
    ASSERT_EQ(m_poDevice->SetRenderTarget(0, poTargetSurface), D3D_OK);
    // All four channels differ, so swapped channels would show, and the alpha of 0x80 tests that
    // the TGA file carries alpha as well.
    ASSERT_EQ(m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80C04020, 1.0f, 0), D3D_OK);
    m_poDevice->SetRenderTarget(0, poBack);
    poBack->Release();
    poTargetSurface->Release();
    std::string oTga = oFolder.m_fn_oPath("journal.tga");
    ASSERT_EQ(D3DXSaveTextureToFile(oTga.c_str(), D3DXIFF_TGA, poTarget, nullptr), D3D_OK);
    poTarget->Release();
    IDirect3DTexture9 *poLoaded = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFile(m_poDevice, oTga.c_str(), &poLoaded), D3D_OK);
    D3DSURFACE_DESC oDesc = {};
    poLoaded->GetLevelDesc(0, &oDesc);
    EXPECT_EQ(oDesc.Width, 4u);
    EXPECT_EQ(oDesc.Height, 2u);
    D3DLOCKED_RECT oLock = {};
    ASSERT_EQ(poLoaded->LockRect(0, &oLock, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Checks the first texel of row 0 and the last of row 1, two opposite corners of the 4 by 2
    // picture.
    EXPECT_EQ(((const ui32x *)oLock.pBits)[0], 0x80C04020u);
    EXPECT_EQ(((const ui32x *)((const ui8x *)oLock.pBits + oLock.Pitch))[3], 0x80C04020u);
    poLoaded->UnlockRect(0);
    poLoaded->Release();

    // A rectangle of a system-memory surface as BMP: 24-bit rows bottom-up, padded to 4 bytes.
    IDirect3DSurface9 *poSurface = nullptr;
    ASSERT_EQ(m_poDevice->CreateOffscreenPlainSurface(4, 3, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &poSurface, nullptr), D3D_OK);
    ASSERT_EQ(poSurface->LockRect(&oLock, nullptr, 0), D3D_OK);
    // Each pixel names its own place: red is y, green is x and blue is a constant 0x7F. The byte
    // checks below can so tell which pixel was stored where.
    for (ui32x y = 0; y < 3; ++y)
        for (ui32x x = 0; x < 4; ++x)
            ((ui32x *)((ui8x *)oLock.pBits + y * oLock.Pitch))[x] = 0xFF000000u | (y << 16) | (x << 8) | 0x7F;
    poSurface->UnlockRect();
    // Right and bottom are exclusive: columns 1 to 3 and rows 1 to 2, a picture of 3 by 2.
    const RECT oRect = {1, 1, 4, 3};
    std::string oBmp = oFolder.m_fn_oPath("ZVE0001.bmp");
    ASSERT_EQ(D3DXSaveSurfaceToFile(oBmp.c_str(), D3DXIFF_BMP, poSurface, nullptr, &oRect), D3D_OK);
    std::string oRead = Test_CTempFolder::s_fn_oReadFile(oBmp);
    std::vector<ui8x> oBytes(oRead.begin(), oRead.end());
    // 54 bytes are the 14-byte file header and the 40-byte info header. A row has 3 * 3 = 9 bytes,
    // padded to 12, and there are two of them, 78 bytes in all.
    ASSERT_EQ(oBytes.size(), 54u + 2 * 12);
    EXPECT_EQ(oBytes[0], 'B');
    EXPECT_EQ(oBytes[18], 3);  // width
    EXPECT_EQ(oBytes[22], 2);  // height
    EXPECT_EQ(oBytes[28], 24); // bits
    // The first stored row is the rectangle's bottom row (y = 2); pixel x = 1 is B, G, R.
    EXPECT_EQ(oBytes[54], 0x7F);
    // Green 1 and red 2 identify pixel x = 1, y = 2, the bottom left corner of the rectangle.
    EXPECT_EQ(oBytes[55], 1);
    EXPECT_EQ(oBytes[56], 2);
    // Skips the headers, one padded row and two pixels of three bytes, then one byte past blue:
    // offset 73. Without the padding the second row would begin at 63 instead of 66.
    EXPECT_EQ(oBytes[54 + 12 + 3 * 2 + 1], 3); // top row, x = 3: green
    EXPECT_EQ(oBytes[54 + 12 + 3 * 2 + 2], 1); // red = y

    // Rectangles outside the surface or empty, and other formats, are refused.
    for (const RECT &roBad : {RECT{0, 0, 5, 3}, RECT{-1, 0, 2, 2}, RECT{2, 2, 2, 3}})
        EXPECT_EQ(D3DXSaveSurfaceToFile(oFolder.m_fn_oPath("bad.bmp").c_str(), D3DXIFF_BMP, poSurface, nullptr, &roBad),
                  D3DERR_INVALIDCALL);
    // The surface and its whole area are valid here, so the file format alone causes the refusal.
    EXPECT_EQ(D3DXSaveSurfaceToFile(oFolder.m_fn_oPath("x.png").c_str(), D3DXIFF_PNG, poSurface, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    // A refused rectangle must not leave even an empty file behind.
    EXPECT_FALSE(Plat_fn_bFileExists(oFolder.m_fn_oPath("bad.bmp").c_str()));
    poSurface->Release();
}

TEST(D3DXVertex, VertexSizesOfFlexibleFormats)
{
    // The sizes add up from the parts: XYZRHW takes 16 bytes, XYZ and a normal 12 each, a colour
    // or point size 4, a blend weight 4 and a texture set 8 unless its size is given. XYZB2 with a
    // normal is 12 + 8 + 12 = 32; the sets of three and one floats give 12 + 12 + 4 = 28. Formats
    // that are not valid yield 0.
    const struct {
        DWORD m_dwFvf;
        UINT m_uiSize;
    } aCases[] = {
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, 24},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 36},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, 36},
        {D3DFVF_XYZB2 | D3DFVF_NORMAL, 32},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE1(1), 28},
        {D3DFVF_XYZW | D3DFVF_PSIZE, 20},
        {D3DFVF_NORMAL, 0},              // no position
        {D3DFVF_XYZ | 0x900, 0},         // nine texture sets
    };
    for (const auto &roCase : aCases)
        EXPECT_EQ(D3DXGetFVFVertexSize(roCase.m_dwFvf), roCase.m_uiSize) << std::hex << roCase.m_dwFvf;
}
