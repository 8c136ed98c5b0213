// Resources and device life: locks of every pool and kind, DISCARD and NOOVERWRITE, ranges,
// draws held inside their buffers, references and GL objects, reset, loss and injected failures.
#include "D3D9_TestSupport.h"
#include "platform/d3d9/D3D9_Shader.h"
#include <epoxy/gl.h>
#include <dirent.h>
#include <vector>

namespace {

// The layout has to match D3DFVF_XYZ | D3DFVF_DIFFUSE: the position in bytes 0 to 11 and the
// colour in bytes 12 to 15. The byte counts in the draw tests rest on a size of 16.
struct SVertex {
    f32x x, y, z;
    D3DCOLOR c;
};

// Byte i becomes seed + 7 * i, cut to 8 bits. As 7 is odd, the pattern repeats only after 256
// bytes, which is longer than any block filled here, so data shifted by a few bytes is noticed.
// s_fn_bFilled has to use the same formula and seed.
void s_fn_vFill(void *_p, size_t _uiBytes, ui8x _ucSeed)
{
    for (size_t i = 0; i < _uiBytes; ++i)
        ((ui8x *)_p)[i] = (ui8x)(_ucSeed + i * 7);
}

bool s_fn_bFilled(const void *_p, size_t _uiBytes, ui8x _ucSeed)
{
    for (size_t i = 0; i < _uiBytes; ++i)
        if (((const ui8x *)_p)[i] != (ui8x)(_ucSeed + i * 7))
            return false;
    return true;
}

// Threads of this process now.
i32x s_fn_iThreads()
{
    i32x iThreads = 0;
    // This path exists on Linux, with one entry per thread. If it cannot be opened the result is
    // 0, so a caller should compare two results and not read meaning into one.
    if (DIR *poDir = opendir("/proc/self/task")) {
        // Skips "." and ".."; the other entries are named by thread number.
        while (const dirent *poEntry = readdir(poDir))
            if (poEntry->d_name[0] != '.')
                ++iThreads;
        closedir(poDir);
    }
    return iThreads;
}

} // namespace

// For each row the test creates the resource, writes a pattern through one lock and reads it back
// through a second, then checks the lock rules and the release. Kinds with rows and pitch,
// volumes, and buffers take separate branches because their lock calls differ.
TEST_F(D3D9Test, LockRoundTripsForEveryPoolAndKind)
{
    m_fn_vCreate();
    struct SCase {
        const char *m_szKind;
        D3DPOOL m_ePool;
        DWORD m_dwUsage;
    };
    const SCase aCases[] = {
        {"texture", D3DPOOL_MANAGED, 0}, {"texture", D3DPOOL_SYSTEMMEM, 0}, {"texture", D3DPOOL_SCRATCH, 0},
        {"texture", D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC}, {"cube", D3DPOOL_MANAGED, 0}, {"cube", D3DPOOL_SYSTEMMEM, 0},
        {"volume", D3DPOOL_MANAGED, 0}, {"volume", D3DPOOL_SYSTEMMEM, 0}, {"vertex", D3DPOOL_MANAGED, 0},
        {"vertex", D3DPOOL_SYSTEMMEM, 0}, {"vertex", D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY},
        {"vertex", D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC}, {"index", D3DPOOL_MANAGED, 0}, {"index", D3DPOOL_DEFAULT, 0},
        {"surface", D3DPOOL_SYSTEMMEM, 0}, {"surface", D3DPOOL_SCRATCH, 0},
    };
    for (const SCase &c : aCases) {
        SCOPED_TRACE(std::string(c.m_szKind) + " pool " + std::to_string(c.m_ePool));
        std::string oKind = c.m_szKind;
        if (oKind == "texture" || oKind == "cube" || oKind == "surface") {
            IDirect3DTexture9 *poTexture = nullptr;
            IDirect3DCubeTexture9 *poCube = nullptr;
            IDirect3DSurface9 *poSurface = nullptr;
            if (oKind == "texture")
                ASSERT_EQ(m_poDevice->CreateTexture(8, 4, 2, c.m_dwUsage, D3DFMT_A8R8G8B8, c.m_ePool, &poTexture, nullptr), D3D_OK);
            else if (oKind == "cube")
                ASSERT_EQ(m_poDevice->CreateCubeTexture(4, 2, c.m_dwUsage, D3DFMT_R5G6B5, c.m_ePool, &poCube, nullptr), D3D_OK);
            else
                ASSERT_EQ(m_poDevice->CreateOffscreenPlainSurface(8, 4, D3DFMT_X8R8G8B8, c.m_ePool, &poSurface, nullptr), D3D_OK);
            // Textures and cubes are created with two levels and a plain surface has one, so the
            // level loop runs once for a surface.
            for (ui32x uiLevel = 0; uiLevel < (poSurface ? 1u : 2u); ++uiLevel) {
                D3DLOCKED_RECT oLocked;
                // Exactly one of the three pointers is set for a row, and the lambda forwards to
                // that one. For cubes it locks a face other than the first, so an error in the
                // face index would show.
                auto fn_hLock = [&](DWORD dwFlags) {
                    if (poTexture) return poTexture->LockRect(uiLevel, &oLocked, nullptr, dwFlags);
                    if (poCube) return poCube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, uiLevel, &oLocked, nullptr, dwFlags);
                    return poSurface->LockRect(&oLocked, nullptr, dwFlags);
                };
                auto fn_hUnlock = [&]() {
                    if (poTexture) return poTexture->UnlockRect(uiLevel);
                    if (poCube) return poCube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, uiLevel);
                    return poSurface->UnlockRect();
                };
                // Cubes use R5G6B5 with 2 bytes per texel, the others 4 bytes. A cube row is 8
                // bytes at level 0 and 4 at level 1; a texture row is 32 and then 16.
                ui32x uiRowBytes = oKind == "cube" ? (4 >> uiLevel) * 2 : (8 >> uiLevel) * 4;
                ui32x uiRows = oKind == "cube" ? 4 >> uiLevel : 4 >> uiLevel;
                ASSERT_EQ(fn_hLock(0), D3D_OK);
                ASSERT_GE((ui32x)oLocked.Pitch, uiRowBytes);
                // Rows are reached through Pitch, which may be larger than the row itself. The
                // seed is the row plus 16 times the level, so level 0 uses 0 to 3 and level 1 uses
                // 16 and 17; a row that came back from the wrong place would not match.
                for (ui32x y = 0; y < uiRows; ++y)
                    s_fn_vFill((ui8x *)oLocked.pBits + y * oLocked.Pitch, uiRowBytes, (ui8x)(y + uiLevel * 16));
                // The refused second lock must leave the first one in force: the single unlock
                // after it succeeds, and the next one finds nothing locked.
                EXPECT_EQ(fn_hLock(0), D3DERR_INVALIDCALL) << "a locked level locks once";
                ASSERT_EQ(fn_hUnlock(), D3D_OK);
                EXPECT_EQ(fn_hUnlock(), D3DERR_INVALIDCALL);
                ASSERT_EQ(fn_hLock(D3DLOCK_READONLY), D3D_OK);
                for (ui32x y = 0; y < uiRows; ++y)
                    EXPECT_TRUE(s_fn_bFilled((ui8x *)oLocked.pBits + y * oLocked.Pitch, uiRowBytes, (ui8x)(y + uiLevel * 16)));
                ASSERT_EQ(fn_hUnlock(), D3D_OK);
            }
            if (poTexture) {
                EXPECT_EQ(poTexture->Release(), 0u);
            }
            if (poCube) {
                EXPECT_EQ(poCube->Release(), 0u);
            }
            if (poSurface) {
                EXPECT_EQ(poSurface->Release(), 0u);
            }
        } else if (oKind == "volume") {
            IDirect3DVolumeTexture9 *poVolume = nullptr;
            ASSERT_EQ(m_poDevice->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, c.m_ePool, &poVolume, nullptr), D3D_OK);
            D3DLOCKED_BOX oBox;
            ASSERT_EQ(poVolume->LockBox(0, &oBox, nullptr, 0), D3D_OK);
            // Each slice starts SlicePitch bytes after the one before and each row RowPitch bytes
            // after its neighbour. A row is 4 texels of 4 bytes, and its seed z * 4 + y is
            // different for all 16 rows.
            for (ui32x z = 0; z < 4; ++z)
                for (ui32x y = 0; y < 4; ++y)
                    s_fn_vFill((ui8x *)oBox.pBits + z * oBox.SlicePitch + y * oBox.RowPitch, 16, (ui8x)(z * 4 + y));
            ASSERT_EQ(poVolume->UnlockBox(0), D3D_OK);
            // The members are left, top, right, bottom, front, back, so the box starts at x 1, y
            // 1, z 2. Its first byte belongs to the row with seed 2 * 4 + 1 = 9 and lies 4 bytes
            // in, which gives 9 + 28 = 37.
            D3DBOX oPart = {1, 1, 3, 3, 2, 3};
            ASSERT_EQ(poVolume->LockBox(0, &oBox, &oPart, D3DLOCK_READONLY), D3D_OK);
            EXPECT_EQ(((ui8x *)oBox.pBits)[0], (ui8x)(2 * 4 + 1 + 4 * 7));
            ASSERT_EQ(poVolume->UnlockBox(0), D3D_OK);
            // The depth is 4, so a back plane of 5 reaches one slice too far.
            D3DBOX oOutside = {0, 0, 4, 4, 0, 5};
            EXPECT_EQ(poVolume->LockBox(0, &oBox, &oOutside, 0), D3DERR_INVALIDCALL);
            EXPECT_EQ(poVolume->Release(), 0u);
        } else {
            IDirect3DVertexBuffer9 *poVertices = nullptr;
            IDirect3DIndexBuffer9 *poIndices = nullptr;
            void *p = nullptr;
            if (oKind == "vertex")
                ASSERT_EQ(m_poDevice->CreateVertexBuffer(96, c.m_dwUsage, 0, c.m_ePool, &poVertices, nullptr), D3D_OK);
            else
                ASSERT_EQ(m_poDevice->CreateIndexBuffer(96, c.m_dwUsage, D3DFMT_INDEX16, c.m_ePool, &poIndices, nullptr), D3D_OK);
            // One lambda serves both kinds of buffer; the pointer that is set decides which one is
            // locked. The locked address goes to the shared p.
            auto fn_hLock = [&](UINT o, UINT n, DWORD f) { return poVertices ? poVertices->Lock(o, n, &p, f) : poIndices->Lock(o, n, &p, f); };
            auto fn_hUnlock = [&]() { return poVertices ? poVertices->Unlock() : poIndices->Unlock(); };
            // Offset 0 with size 0 locks the whole buffer, so all 96 bytes can be written.
            ASSERT_EQ(fn_hLock(0, 0, 0), D3D_OK);
            s_fn_vFill(p, 96, 3);
            ASSERT_EQ(fn_hUnlock(), D3D_OK);
            ASSERT_EQ(fn_hLock(32, 16, D3DLOCK_READONLY), D3D_OK);
            // The pointer has to start at the offset: byte 32 of the pattern is 3 + 224 = 227.
            EXPECT_EQ(((ui8x *)p)[0], (ui8x)(3 + 32 * 7));
            ASSERT_EQ(fn_hUnlock(), D3D_OK);
            // 90 + 8 is 98, past the 96 bytes of the buffer. The next lock starts at 97 and is
            // refused even though its size is 0. Neither may leave the buffer locked, which the
            // failing unlock after them confirms.
            EXPECT_EQ(fn_hLock(90, 8, 0), D3DERR_INVALIDCALL);
            EXPECT_EQ(fn_hLock(97, 0, 0), D3DERR_INVALIDCALL);
            EXPECT_EQ(fn_hUnlock(), D3DERR_INVALIDCALL);
            if (poVertices) {
                EXPECT_EQ(poVertices->Release(), 0u);
            }
            if (poIndices) {
                EXPECT_EQ(poIndices->Release(), 0u);
            }
        }
    }
    // The index is the D3DPOOL value, from default (0) to scratch (3). The device is still alive
    // here, so its own back buffer and depth surface are not part of these counts.
    for (ui32x uiPool = 0; uiPool < 4; ++uiPool)
        EXPECT_EQ(D3D9_fn_roHooks().m_aLive[uiPool], 0u) << "pool " << uiPool;
}

TEST_F(D3D9Test, LocksThatDirect3DRefuses)
{
    m_fn_vCreate();
    IDirect3DTexture9 *poTexture = nullptr, *poTarget = nullptr, *poDxt = nullptr;
    D3DLOCKED_RECT oLocked;
    ASSERT_EQ(m_poDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &poTexture, nullptr), D3D_OK);
    EXPECT_EQ(poTexture->LockRect(0, &oLocked, nullptr, 0), D3DERR_INVALIDCALL) << "default pool, not dynamic";
    poTexture->Release();
    ASSERT_EQ(m_poDevice->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &poTarget, nullptr), D3D_OK);
    EXPECT_EQ(poTarget->LockRect(0, &oLocked, nullptr, 0), D3DERR_INVALIDCALL) << "render target";
    poTarget->Release();
    ASSERT_EQ(m_poDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &poTexture, nullptr), D3D_OK);
    // In order: the right edge 9 is past the width of 8, the width is empty, the left edge is
    // negative, and the right edge lies before the left.
    RECT aBad[] = {{0, 0, 9, 8}, {4, 4, 4, 6}, {-1, 0, 2, 2}, {6, 6, 2, 8}};
    for (const RECT &roRect : aBad)
        EXPECT_EQ(poTexture->LockRect(0, &oLocked, &roRect, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(poTexture->LockRect(1, &oLocked, nullptr, 0), D3DERR_INVALIDCALL) << "no level 1";
    EXPECT_EQ(poTexture->LockRect(0, &oLocked, nullptr, D3DLOCK_DISCARD), D3DERR_INVALIDCALL) << "not dynamic";
    // The pointer of a partial lock addresses the top left texel of the rectangle, here x 2, y 3.
    // After a full lock the same texel is number 3 * 8 + 2 = 26, provided the rows follow each
    // other without padding.
    RECT oInside = {2, 3, 4, 5};
    ASSERT_EQ(poTexture->LockRect(0, &oLocked, &oInside, 0), D3D_OK);
    *(ui32x *)oLocked.pBits = 0x12345678;
    poTexture->UnlockRect(0);
    ASSERT_EQ(poTexture->LockRect(0, &oLocked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(((ui32x *)oLocked.pBits)[3 * 8 + 2], 0x12345678u);
    poTexture->UnlockRect(0);
    poTexture->Release();
    ASSERT_EQ(m_poDevice->CreateTexture(8, 8, 2, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &poDxt, nullptr), D3D_OK);
    // DXT1 stores blocks of 4 by 4 texels, so a rectangle has to start and end on multiples of 4.
    // The first one starts at x 2 and is refused, the second is exactly one block.
    RECT oUnaligned = {2, 0, 6, 4}, oBlock = {4, 4, 8, 8};
    EXPECT_EQ(poDxt->LockRect(0, &oLocked, &oUnaligned, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(poDxt->LockRect(0, &oLocked, &oBlock, 0), D3D_OK);
    // The pitch is that of the whole level: 8 texels are 2 blocks of 8 bytes, so 16, although the
    // locked rectangle is one block wide.
    EXPECT_EQ(oLocked.Pitch, 16);
    poDxt->UnlockRect(0);
    poDxt->Release();
    // A width of 6 is not a whole number of blocks, so the texture itself cannot be created.
    EXPECT_EQ(m_poDevice->CreateTexture(6, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &poDxt, nullptr), D3DERR_INVALIDCALL);
    IDirect3DSurface9 *poBack = nullptr;
    ASSERT_EQ(m_poDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &poBack), D3D_OK);
    EXPECT_EQ(poBack->LockRect(&oLocked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL) << "back buffer not lockable";
    poBack->Release();
}

TEST_F(D3D9Test, LockableBackBufferShowsWhatWasDrawnRowZeroOnTop)
{
    // The device is made by hand because the lockable flag has to be in the parameters at
    // creation. It is stored in the fixture's members so that the fixture's helpers work on it.
    m_poD3D = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS oParams = m_fn_oParams(4, 4);
    oParams.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    oParams.BackBufferFormat = D3DFMT_X8R8G8B8;
    ASSERT_EQ(m_poD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &oParams, &m_poDevice), D3D_OK);
    m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000080, 1.0f, 0);
    // Only the top row becomes red and the rest stays blue, so an image stored upside down would
    // show red in the last row instead of the first.
    RECT oTop = {0, 0, 4, 1};
    m_poDevice->Clear(1, &oTop, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0);
    IDirect3DSurface9 *poBack = nullptr;
    ASSERT_EQ(m_poDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &poBack), D3D_OK);
    D3DLOCKED_RECT oLocked;
    ASSERT_EQ(poBack->LockRect(&oLocked, nullptr, 0), D3D_OK);
    // The top byte of an X8 pixel carries no meaning, so it is masked away before the comparison.
    EXPECT_EQ(((ui32x *)oLocked.pBits)[1] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(((ui32x *)((ui8x *)oLocked.pBits + oLocked.Pitch))[1] & 0xFFFFFF, 0x000080u);
    ((ui32x *)((ui8x *)oLocked.pBits + 3 * oLocked.Pitch))[3] = 0x0000FF00;
    // The pixel written at (3, 3) reaches the surface with the unlock, so the read below has to
    // come after it. It was written with a top byte of 0 and is still expected with full alpha.
    ASSERT_EQ(poBack->UnlockRect(), D3D_OK);
    D3D9_SImage oImage;
    ASSERT_TRUE(D3D9_fn_bReadSurface(poBack, oImage));
    EXPECT_EQ(oImage.m_fn_uiAt(3, 3), 0xFF00FF00u);
    EXPECT_EQ(oImage.m_fn_uiAt(0, 0), 0xFFFF0000u) << "an X8 format reads alpha as 1";
    poBack->Release();
}

// First a static buffer has to refuse both flags. Then a dynamic one is drawn from, discarded and
// extended, and the pixels read back show which vertices each draw really used.
TEST_F(D3D9Test, DiscardGivesFreshMemoryAndNoOverwriteKeepsTheContents)
{
    m_fn_vCreate(4, 4);
    IDirect3DVertexBuffer9 *poStatic = nullptr, *poDynamic = nullptr;
    void *p = nullptr;
    ASSERT_EQ(m_poDevice->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &poStatic, nullptr), D3D_OK);
    EXPECT_EQ(poStatic->Lock(0, 0, &p, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    EXPECT_EQ(poStatic->Lock(0, 0, &p, D3DLOCK_NOOVERWRITE), D3DERR_INVALIDCALL);
    poStatic->Release();
    // Room for 12 vertices, or 192 bytes, so a second triangle can be added behind the first
    // without touching it.
    ASSERT_EQ(m_poDevice->CreateVertexBuffer(12 * sizeof(SVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                             D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &poDynamic, nullptr), D3D_OK);
    // A red triangle over the whole target drawn, then the buffer discarded and refilled blue.
    SVertex aRed[3] = {{-1, -3, 0.5f, 0xFFFF0000}, {-1, 1, 0.5f, 0xFFFF0000}, {3, 1, 0.5f, 0xFFFF0000}};
    ASSERT_EQ(poDynamic->Lock(0, sizeof(aRed), &p, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(p, aRed, sizeof(aRed));
    poDynamic->Unlock();
    // With lighting off the vertex colour goes to the pixels as it is. No transform is set here,
    // so the positions are used as clip coordinates, and the oversized triangle covers the whole 4
    // by 4 target.
    m_poDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_poDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_poDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_poDevice->SetStreamSource(0, poDynamic, 0, sizeof(SVertex));
    m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(m_poDevice->BeginScene(), D3D_OK);
    ASSERT_EQ(m_poDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // The discard comes between the draw and the end of its scene, when the draw may not have
    // finished. The old vertices have to stay readable for it while the caller gets other memory.
    ASSERT_EQ(poDynamic->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    // 0xCD is the filler expected in discarded memory. The old first byte was the low byte of
    // -1.0f, which is 0, so the two cannot be confused.
    EXPECT_EQ(((ui8x *)p)[0], 0xCD) << "discarded contents are not the old ones";
    ASSERT_EQ(poDynamic->Unlock(), D3D_OK);
    ASSERT_EQ(m_poDevice->EndScene(), D3D_OK);
    EXPECT_EQ(m_fn_oBackBuffer().m_fn_uiAt(1, 1), 0xFFFF0000u) << "the draw before the discard kept its vertices";
    // No-overwrite: the vertices already there stay, the appended ones are drawn.
    ASSERT_EQ(poDynamic->Lock(0, sizeof(aRed), &p, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(p, aRed, sizeof(aRed));
    poDynamic->Unlock();
    // The blue triangle has depth 0.2 and the red one 0.5. The target is not cleared between the
    // draws, so the new triangle has to be nearer to pass the depth left by the first.
    SVertex aBlue[3] = {{-1, -3, 0.2f, 0xFF0000FF}, {-1, 1, 0.2f, 0xFF0000FF}, {3, 1, 0.2f, 0xFF0000FF}};
    // The lock starts at byte 48, just behind the three red vertices. The caller promises not to
    // touch data that earlier draws may use, and the read that follows confirms that the red
    // vertices are still there.
    ASSERT_EQ(poDynamic->Lock(sizeof(aRed), sizeof(aBlue), &p, D3DLOCK_NOOVERWRITE), D3D_OK);
    std::memcpy(p, aBlue, sizeof(aBlue));
    poDynamic->Unlock();
    ASSERT_EQ(poDynamic->Lock(0, sizeof(aRed), &p, D3DLOCK_NOOVERWRITE | D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(p, aRed, sizeof(aRed)), 0);
    poDynamic->Unlock();
    m_poDevice->BeginScene();
    // Start vertex 3 skips the red triangle and draws the three vertices appended behind it.
    ASSERT_EQ(m_poDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1), D3D_OK);
    m_poDevice->EndScene();
    EXPECT_EQ(m_fn_oBackBuffer().m_fn_uiAt(1, 1), 0xFF0000FFu);
    // Discard is counted four times: the refused lock of the static buffer and three of the
    // dynamic one. No-overwrite is counted twice, because the counter is kept per exact flag value
    // and the lock combined with read-only falls under another key.
    EXPECT_EQ(D3D9_fn_roHooks().m_oLockFlags[D3DLOCK_DISCARD], 4u);
    EXPECT_EQ(D3D9_fn_roHooks().m_oLockFlags[D3DLOCK_NOOVERWRITE], 2u);
    m_poDevice->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(poDynamic->Release(), 0u);
}

// Works at the edges of a buffer of 4 vertices (64 bytes) and one of 6 indices. Each refused draw
// is just past a limit, and the draw counter at the end shows that only accepted draws were
// carried out.
TEST_F(D3D9Test, DrawsBeyondTheirBuffersAreRefused)
{
    m_fn_vCreate(4, 4);
    IDirect3DVertexBuffer9 *poVertices = nullptr;
    IDirect3DIndexBuffer9 *poIndices = nullptr;
    ASSERT_EQ(m_poDevice->CreateVertexBuffer(4 * sizeof(SVertex), 0, 0, D3DPOOL_MANAGED, &poVertices, nullptr), D3D_OK);
    ASSERT_EQ(m_poDevice->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &poIndices, nullptr), D3D_OK);
    void *p;
    poIndices->Lock(0, 0, &p, 0);
    // Two triangles that use vertices 0 to 3, so the highest index is also the last vertex in the
    // buffer.
    const ui16x aIndices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(p, aIndices, sizeof(aIndices));
    poIndices->Unlock();
    m_poDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_poDevice->SetStreamSource(0, poVertices, 0, sizeof(SVertex));
    m_poDevice->SetIndices(poIndices);
    // The buffers and the format are already set here, so the missing scene is the only reason
    // left for a refusal.
    EXPECT_EQ(m_poDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "outside a scene";
    ASSERT_EQ(m_poDevice->BeginScene(), D3D_OK);
    struct SCase {
        const char *m_szWhat;
        HRESULT m_hExpected;
        HRESULT (*m_pfnDraw)(IDirect3DDevice9 *);
    };
    // A strip of n triangles reads n + 2 vertices, so 2 fit in 4 and 3 do not. For indexed draws
    // the base is added to each index: base 1 turns index 3 into vertex 4, and base -1 turns index
    // 0 into -1. Start index 3 with two triangles needs indices up to 8, but there are 6.
    // Promising only 3 vertices excludes index 3.
    const SCase aCases[] = {
        {"strip of 2 in 4 vertices", D3D_OK, [](IDirect3DDevice9 *d) { return d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2); }},
        {"strip of 3 needs 5", D3DERR_INVALIDCALL, [](IDirect3DDevice9 *d) { return d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 3); }},
        {"list from vertex 2", D3DERR_INVALIDCALL, [](IDirect3DDevice9 *d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1); }},
        {"no primitives", D3DERR_INVALIDCALL, [](IDirect3DDevice9 *d) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0); }},
        {"indexed, all in", D3D_OK, [](IDirect3DDevice9 *d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); }},
        {"indexed, base vertex 1", D3DERR_INVALIDCALL, [](IDirect3DDevice9 *d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2); }},
        {"indexed, beyond the indices", D3DERR_INVALIDCALL, [](IDirect3DDevice9 *d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2); }},
        {"indexed, index outside the promised range", D3DERR_INVALIDCALL, [](IDirect3DDevice9 *d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 2); }},
        {"indexed, negative base below 0", D3DERR_INVALIDCALL, [](IDirect3DDevice9 *d) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 4, 0, 1); }},
    };
    for (const SCase &c : aCases)
        EXPECT_EQ(c.m_pfnDraw(m_poDevice), c.m_hExpected) << c.m_szWhat;
    // A stream offset moves the end too.
    m_poDevice->SetStreamSource(0, poVertices, 16, sizeof(SVertex));
    // Four vertices from byte 16 end at 16 + 64 = 80, past the 64 bytes. The same strip was
    // accepted without the offset.
    EXPECT_EQ(m_poDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    m_poDevice->SetStreamSource(0, poVertices, 0, sizeof(SVertex));
    // Stride 0 repeats the first vertex: any vertex count reads the same bytes.
    m_poDevice->SetStreamSource(0, poVertices, 48, 0);
    // With offset 48 the one vertex read ends at 48 + 16 = 64, exactly the end of the buffer, so
    // even a start vertex of 5 is accepted. Moving the offset to 52 makes the end 68, and the draw
    // is refused.
    EXPECT_EQ(m_poDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 5, 1), D3D_OK);
    m_poDevice->SetStreamSource(0, poVertices, 52, 0);
    EXPECT_EQ(m_poDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    m_poDevice->SetStreamSource(0, poVertices, 0, sizeof(SVertex));
    // A declaration reading a second stream that is not bound.
    D3DVERTEXELEMENT9 aElements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                     {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9 *poDecl = nullptr;
    ASSERT_EQ(m_poDevice->CreateVertexDeclaration(aElements, &poDecl), D3D_OK);
    m_poDevice->SetVertexDeclaration(poDecl);
    // Stream 1 has no buffer yet, and a draw whose declaration reads it is refused. Once the
    // buffer is bound there with a stride of 4, the three colours take only bytes 0 to 11 and the
    // same draw passes.
    EXPECT_EQ(m_poDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    m_poDevice->SetStreamSource(1, poVertices, 0, 4);
    EXPECT_EQ(m_poDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    m_poDevice->SetVertexDeclaration(nullptr);
    EXPECT_EQ(m_poDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "no FVF, no declaration";
    m_poDevice->EndScene();
    // The four accepted draws are the strip of two, the indexed draw that fits, the one with
    // stride 0 and the one with two streams. Refused draws are not counted.
    EXPECT_EQ(D3D9_fn_roHooks().m_uiDraws, 4u);
    m_poDevice->SetStreamSource(0, nullptr, 0, 0);
    m_poDevice->SetStreamSource(1, nullptr, 0, 0);
    m_poDevice->SetIndices(nullptr);
    EXPECT_EQ(poDecl->Release(), 0u);
    EXPECT_EQ(poVertices->Release(), 0u);
    EXPECT_EQ(poIndices->Release(), 0u);
}

// Follows the public reference count and the real lifetime separately. A bound resource may reach
// a count of 0 and still exist, and it is freed when the device lets go of it. GL objects are
// compared with a baseline taken before any resource was made.
TEST_F(D3D9Test, ReferencesAreRealAndTheLastReleaseFreesTheGlObjects)
{
    m_fn_vCreate(4, 4);
    // Taken after the device exists, so it holds only what the device needs for itself.
    i32x iDeviceObjects = D3D9_fn_roHooks().m_iLiveGlObjects;
    IDirect3DTexture9 *poTexture = nullptr;
    ASSERT_EQ(m_poDevice->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &poTexture, nullptr), D3D_OK);
    // A level count of 0 asks for the full chain: 4, 2 and 1 texels wide, so three levels.
    EXPECT_EQ(poTexture->GetLevelCount(), 3u);
    EXPECT_EQ(poTexture->AddRef(), 2u);
    IDirect3DSurface9 *poLevel = nullptr;
    // Creation, AddRef and this surface bring the count to 3, which is why the next release
    // returns 2.
    ASSERT_EQ(poTexture->GetSurfaceLevel(1, &poLevel), D3D_OK);
    EXPECT_EQ(poTexture->Release(), 2u) << "the level surface holds its texture";
    IDirect3DDevice9 *poDevice = nullptr;
    // GetDevice adds a reference to the device, and it has to be given back or the last release of
    // the device would not return 0.
    poTexture->GetDevice(&poDevice);
    EXPECT_EQ(poDevice, m_poDevice);
    poDevice->Release();
    // Bound to a stage, the texture outlives its last public reference.
    m_poDevice->SetTexture(0, poTexture);
    m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    m_poDevice->BeginScene();
    m_fn_vQuad(4, 4);
    m_poDevice->EndScene();
    // The draw has used the texture by now, so GL objects for it have to exist on top of the
    // baseline.
    EXPECT_GT(D3D9_fn_roHooks().m_iLiveGlObjects, iDeviceObjects);
    // A level surface shares the count of its texture: releasing the surface returns 1, the one
    // reference the texture still has.
    EXPECT_EQ(poLevel->Release(), 1u);
    EXPECT_EQ(poTexture->Release(), 0u);
    // No public reference is left, but stage 0 still holds the texture. Only unbinding it brings
    // the live count to 0, and poTexture must not be used after that.
    EXPECT_EQ(D3D9_fn_roHooks().m_aLive[D3DPOOL_MANAGED], 1u);
    m_poDevice->SetTexture(0, nullptr);
    EXPECT_EQ(D3D9_fn_roHooks().m_aLive[D3DPOOL_MANAGED], 0u);
    IDirect3DSurface9 *poTarget = nullptr;
    IDirect3DVertexBuffer9 *poVertices = nullptr;
    ASSERT_EQ(m_poDevice->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &poTarget, nullptr), D3D_OK);
    ASSERT_EQ(m_poDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &poVertices, nullptr), D3D_OK);
    m_poDevice->SetStreamSource(0, poVertices, 0, 16);
    m_poDevice->SetRenderTarget(0, poTarget);
    EXPECT_EQ(D3D9_fn_roHooks().m_aLive[D3DPOOL_DEFAULT], 2u);
    // Both are still bound, one as render target and one as stream 0, yet the returned counts are
    // 0 because bindings are not part of the public count.
    EXPECT_EQ(poTarget->Release(), 0u);
    EXPECT_EQ(poVertices->Release(), 0u);
    IDirect3DSurface9 *poBack = nullptr;
    m_poDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &poBack);
    // Setting the back buffer as target is what lets go of the other render target, and clearing
    // stream 0 does the same for the vertex buffer. The back buffer itself belongs to the device,
    // so releasing the reference from GetBackBuffer returns 0 without ending it.
    m_poDevice->SetRenderTarget(0, poBack);
    m_poDevice->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(poBack->Release(), 0u);
    EXPECT_EQ(D3D9_fn_roHooks().m_aLive[D3DPOOL_DEFAULT], 0u);
    EXPECT_EQ(D3D9_fn_roHooks().m_iLiveGlObjects, iDeviceObjects) << "every GL object of the resources is gone";
    EXPECT_EQ(m_poDevice->Release(), 0u);
    m_poDevice = nullptr;
    // With the device gone its own GL objects have to be gone too, so the count is 0 and not the
    // baseline.
    EXPECT_EQ(D3D9_fn_roHooks().m_iLiveGlObjects, 0);
}

// The driver's threads live as long as some device does: a program that released its devices
// ends with no thread of theirs left for the exit to race with.
TEST_F(D3D9Test, TwoDevicesDrawInTurnAndReleasingTheLastEndsTheDriversThreads)
{
    // The count of contexts covers the whole process, so a device kept by an earlier test would
    // make the numbers below wrong. The test stops here in that case.
    ASSERT_EQ(D3D9_fn_iLiveContexts(), 0) << "an earlier test kept a device";
    // Has to be read before the first device is made, since the threads a device brings are what
    // the comparison at the end looks for.
    const i32x iThreadsBefore = s_fn_iThreads();
    m_fn_vCreate(4, 4);
    IDirect3DDevice9 *poSecond = nullptr;
    D3DPRESENT_PARAMETERS oParams = m_fn_oParams(4, 4);
    ASSERT_EQ(m_poD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &oParams, &poSecond), D3D_OK);
    EXPECT_EQ(D3D9_fn_iLiveContexts(), 2);
    IDirect3DDevice9 *apoDevices[] = {m_poDevice, poSecond};
    const D3DCOLOR aColours[] = {0xFFFF0000, 0xFF00FF00};
    // Clearing and presenting each device in turn makes the driver layer change from one context
    // to the other between the calls.
    for (i32x i = 0; i < 2; ++i) {
        ASSERT_EQ(apoDevices[i]->Clear(0, nullptr, D3DCLEAR_TARGET, aColours[i], 1.0f, 0), D3D_OK);
        ASSERT_EQ(apoDevices[i]->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    // The first device goes while its frame may still be in the rasteriser; the second draws on.
    EXPECT_EQ(m_poDevice->Release(), 0u);
    // The fixture's member takes over the second device, because m_fn_oBackBuffer and the later
    // calls work on the fixture's device.
    m_poDevice = poSecond;
    EXPECT_EQ(D3D9_fn_iLiveContexts(), 1);
    ASSERT_EQ(m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    const D3D9_SImage oImage = m_fn_oBackBuffer();
    // 4 by 4 pixels. Asserted first because the next line reads pixel (3, 3), which would be out
    // of range in an empty image.
    ASSERT_EQ(oImage.m_oPixels.size(), 16u);
    EXPECT_TRUE(Test_fn_bNear(oImage.m_fn_uiAt(3, 3), 0xFF0000FF, 0));
    ASSERT_EQ(m_poDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(m_poDevice->Release(), 0u);
    m_poDevice = nullptr;
    EXPECT_EQ(D3D9_fn_iLiveContexts(), 0);
    // Compared with the number from before the first device: the last release has to wait until
    // the threads have really ended, not merely ask them to stop.
    EXPECT_EQ(s_fn_iThreads(), iThreadsBefore);
    // A device made afterwards brings the display up again.
    ASSERT_EQ(m_poD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &oParams, &m_poDevice), D3D_OK);
    ASSERT_EQ(m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    EXPECT_TRUE(Test_fn_bNear(m_fn_oBackBuffer().m_fn_uiAt(0, 0), 0xFFFFFFFF, 0));
}

// A reset is tried while a default pool texture, then the back buffer, then the depth surface is
// still referenced, each released before the next try. Only when all are free may it succeed, and
// then the states have to be back at their defaults.
TEST_F(D3D9Test, ResetWaitsForDefaultPoolResourcesAndImplicitSurfacesThenRestoresDefaults)
{
    m_fn_vCreate(8, 8);
    // The new width of 16 differs from the old 8, so the viewport and back buffer checks at the
    // end can tell the new size from the old.
    D3DPRESENT_PARAMETERS oParams = m_fn_oParams(16, 8);
    IDirect3DTexture9 *poTarget = nullptr, *poManaged = nullptr;
    ASSERT_EQ(m_poDevice->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &poTarget, nullptr), D3D_OK);
    ASSERT_EQ(m_poDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &poManaged, nullptr), D3D_OK);
    // These values differ from the defaults, so reading the defaults after the reset proves that
    // they were restored.
    m_poDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    m_poDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    m_poDevice->SetTexture(0, poManaged);
    EXPECT_EQ(m_poDevice->Reset(&oParams), D3DERR_INVALIDCALL) << "a default-pool texture lives";
    // A refused reset has an effect: the device now reports that it needs a reset, and keeps doing
    // so until one succeeds.
    EXPECT_EQ(m_poDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    poTarget->Release();
    IDirect3DSurface9 *poBack = nullptr, *poDepth = nullptr;
    m_poDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &poBack);
    EXPECT_EQ(m_poDevice->Reset(&oParams), D3DERR_INVALIDCALL) << "the back buffer is referenced";
    poBack->Release();
    m_poDevice->GetDepthStencilSurface(&poDepth);
    EXPECT_EQ(m_poDevice->Reset(&oParams), D3DERR_INVALIDCALL) << "the depth surface is referenced";
    poDepth->Release();
    ASSERT_EQ(m_poDevice->Reset(&oParams), D3D_OK);
    EXPECT_EQ(m_poDevice->TestCooperativeLevel(), D3D_OK);
    DWORD dwValue = 0;
    m_poDevice->GetRenderState(D3DRS_CULLMODE, &dwValue);
    EXPECT_EQ(dwValue, (DWORD)D3DCULL_CCW);
    m_poDevice->GetTextureStageState(0, D3DTSS_COLOROP, &dwValue);
    EXPECT_EQ(dwValue, (DWORD)D3DTOP_MODULATE);
    m_poDevice->GetSamplerState(0, D3DSAMP_MAGFILTER, &dwValue);
    EXPECT_EQ(dwValue, (DWORD)D3DTEXF_POINT);
    IDirect3DBaseTexture9 *poBound = nullptr;
    m_poDevice->GetTexture(0, &poBound);
    EXPECT_EQ(poBound, nullptr);
    D3DVIEWPORT9 oViewport;
    m_poDevice->GetViewport(&oViewport);
    // The viewport was not set by the test, so its width of 16 comes from the new back buffer.
    EXPECT_EQ(oViewport.Width, 16u);
    EXPECT_EQ(m_fn_oBackBuffer().m_uiWidth, 16u);
    // The texture was bound to stage 0 before the reset. The binding is gone, and the one
    // reference from its creation is the last.
    EXPECT_EQ(poManaged->Release(), 0u) << "managed textures survive a reset";
}

// The script supplies the answers of TestCooperativeLevel one by one, and each answer sets the
// state in which the following calls are judged. Present is called after every step to see that
// state from the outside.
TEST_F(D3D9Test, CooperativeLevelScriptDrivesLossWhilePresentAnswersDeviceLost)
{
    m_fn_vCreate(4, 4);
    auto &roScript = D3D9_fn_roHooks().m_oCooperativeScript;
    roScript = {D3D_OK, D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, D3D_OK};
    // Differs from the answers at step 3: a device that is ready for a reset says so only through
    // TestCooperativeLevel, while Present still reports it as lost. The final D3D_OK in the script
    // brings the device back without a reset.
    const HRESULT aPresent[] = {D3D_OK, D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3D_OK};
    const HRESULT aAnswers[] = {D3D_OK, D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, D3D_OK};
    for (ui32x i = 0; i < 5; ++i) {
        EXPECT_EQ(m_poDevice->TestCooperativeLevel(), aAnswers[i]) << "step " << i;
        EXPECT_EQ(m_poDevice->Present(nullptr, nullptr, nullptr, nullptr), aPresent[i]) << "step " << i;
    }
    roScript = {D3DERR_DEVICELOST};
    // The call is made for its effect, not its answer: it takes the lost state from the script,
    // and the reset below is then refused.
    m_poDevice->TestCooperativeLevel();
    D3DPRESENT_PARAMETERS oParams = m_fn_oParams(4, 4);
    EXPECT_EQ(m_poDevice->Reset(&oParams), D3DERR_DEVICELOST) << "a lost device cannot be reset yet";
    EXPECT_EQ(m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK) << "calls succeed and do nothing";
    roScript = {D3DERR_DEVICENOTRESET};
    EXPECT_EQ(m_poDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_poDevice->Reset(&oParams), D3D_OK);
    // The script has been used up, so this answer comes from the device itself after the
    // successful reset.
    EXPECT_EQ(m_poDevice->TestCooperativeLevel(), D3D_OK);
    // Five calls in the loop and three after it. Present, Reset and Clear do not add to the count.
    EXPECT_EQ(D3D9_fn_uiCalls("TestCooperativeLevel"), 8u);
}

// Arms one failure at a time for most methods and checks two things: that the chosen call returns
// the chosen code, and that the same call works again afterwards. For Reset the failure also
// changes the state of the device.
TEST_F(D3D9Test, InjectedFailuresOfCreationLockResetSceneAndPresent)
{
    m_fn_vCreate(4, 4);
    IDirect3DTexture9 *poTexture = nullptr;
    D3D9_fn_vFailNthCall("CreateTexture", 2, D3DERR_OUTOFVIDEOMEMORY);
    ASSERT_EQ(m_poDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &poTexture, nullptr), D3D_OK);
    poTexture->Release();
    EXPECT_EQ(m_poDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &poTexture, nullptr), D3DERR_OUTOFVIDEOMEMORY);
    // The pointer still held the first texture, which has been released, so null here shows that a
    // failing creation clears it. Otherwise a caller could release the old texture twice.
    EXPECT_EQ(poTexture, nullptr);
    // Failures for four methods are armed together and wait independently, each for the first call
    // of its own method.
    for (const char *szMethod : {"CreateVertexBuffer", "CreateIndexBuffer", "CreateCubeTexture", "CreateRenderTarget"}) {
        D3D9_fn_vFailNthCall(szMethod, 1, E_OUTOFMEMORY);
    }
    IDirect3DVertexBuffer9 *poVertices = nullptr;
    IDirect3DIndexBuffer9 *poIndices = nullptr;
    IDirect3DCubeTexture9 *poCube = nullptr;
    IDirect3DSurface9 *poSurface = nullptr;
    EXPECT_EQ(m_poDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &poVertices, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(m_poDevice->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &poIndices, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(m_poDevice->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &poCube, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(m_poDevice->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &poSurface, nullptr), E_OUTOFMEMORY);
    ASSERT_EQ(m_poDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &poVertices, nullptr), D3D_OK);
    void *p = nullptr;
    D3D9_fn_vFailNthCall("Lock", 1, D3DERR_WASSTILLDRAWING);
    // The failed lock must not leave the buffer locked, or the lock that follows would be refused
    // as well.
    EXPECT_EQ(poVertices->Lock(0, 0, &p, 0), D3DERR_WASSTILLDRAWING);
    EXPECT_EQ(poVertices->Lock(0, 0, &p, 0), D3D_OK);
    poVertices->Unlock();
    poVertices->Release();
    D3D9_fn_vFailNthCall("BeginScene", 1, D3DERR_INVALIDCALL);
    EXPECT_EQ(m_poDevice->BeginScene(), D3DERR_INVALIDCALL);
    // The failed BeginScene opened no scene; a second one inside an open scene would be refused.
    EXPECT_EQ(m_poDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(m_poDevice->EndScene(), D3D_OK);
    D3D9_fn_vFailNthCall("Present", 1, D3DERR_DEVICELOST);
    EXPECT_EQ(m_poDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The injected code is only the answer of one call. The device is not lost by it, so the next
    // Present succeeds without a reset.
    EXPECT_EQ(m_poDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    D3DPRESENT_PARAMETERS oParams = m_fn_oParams(4, 4);
    D3D9_fn_vFailNthCall("Reset", 1, D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(m_poDevice->Reset(&oParams), D3DERR_DRIVERINTERNALERROR);
    // A failed reset leaves the device waiting for another one, whatever the code of the failure
    // was. The next Reset succeeds and ends this state.
    EXPECT_EQ(m_poDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_poDevice->Reset(&oParams), D3D_OK);
    D3DCAPS9 oCaps;
    // The same method name is used for the device's own GetDeviceCaps as for the one of IDirect3D9
    // in the profile tests.
    D3D9_fn_vFailNthCall("GetDeviceCaps", 1, E_FAIL);
    EXPECT_EQ(m_poDevice->GetDeviceCaps(&oCaps), E_FAIL);
    EXPECT_EQ(m_poDevice->GetDeviceCaps(&oCaps), D3D_OK);
}

TEST_F(D3D9Test, CountersSeeStatesLocksAndTheCallLog)
{
    m_fn_vCreate(4, 4);
    // The log is switched on after the device was made, so it starts with the calls of this test.
    D3D9_fn_roHooks().m_bLog = true;
    m_poDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    // Setting the same value again is counted on purpose: the counters show the calls the program
    // made, not the changes of state.
    m_poDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_poDevice->SetRenderState(D3DRS_FOGENABLE, FALSE);
    EXPECT_EQ(D3D9_fn_roHooks().m_aRenderStateSets[D3DRS_ZENABLE], 2u);
    EXPECT_EQ(D3D9_fn_roHooks().m_aRenderStateSets[D3DRS_FOGENABLE], 1u);
    EXPECT_EQ(D3D9_fn_uiCalls("SetRenderState"), 3u);
    ASSERT_FALSE(D3D9_fn_roHooks().m_oLog.empty());
    // An entry holds the method, the number of the state and the value: D3DRS_FOGENABLE is 28 and
    // FALSE is 0.
    EXPECT_EQ(D3D9_fn_roHooks().m_oLog.back(), "SetRenderState 28 0");
    EXPECT_EQ(m_poDevice->SetRenderState((D3DRENDERSTATETYPE)256, 0), D3DERR_INVALIDCALL);
}

TEST_F(D3D9Test, DrawingTheSameFrameTwiceCompilesNoNewProgram)
{
    m_fn_vCreate(8, 8);
    // One complete frame, including the state changes, so that the second run meets the same
    // states in the same order as the first.
    auto fn_vFrame = [&]() {
        m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_poDevice->BeginScene();
        m_poDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        // The second draw below uses the same vertices and format and differs only in blending and
        // culling, so it has to share the program of the first.
        SVertex a[3] = {{-1, -1, 0.5f, 0xFFFF0000}, {-1, 1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF0000FF}};
        m_poDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, a, sizeof(SVertex));
        // States that are not in the program: blending, depth, cull, viewport.
        m_poDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_poDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, a, sizeof(SVertex));
        m_poDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        m_poDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        m_fn_vQuad(8, 8);
        m_poDevice->EndScene();
        m_poDevice->Present(nullptr, nullptr, nullptr, nullptr);
    };
    fn_vFrame();
    ui32x uiAfterFirst = D3D9_fn_roHooks().m_uiProgramsCompiled;
    // One program serves both triangles with vertex colours, the other the quad. A third would
    // mean that a blending or culling state had become part of the program key.
    EXPECT_EQ(uiAfterFirst, 2u);
    fn_vFrame();
    EXPECT_EQ(D3D9_fn_roHooks().m_uiProgramsCompiled, uiAfterFirst);
    D3D9_SImage oPresented;
    // Reads the image handed to Present and not the current back buffer. The quad is drawn last,
    // so its white is what the corner pixel shows.
    ASSERT_TRUE(D3D9_fn_bReadLastPresented(m_poDevice, oPresented));
    EXPECT_EQ(oPresented.m_uiWidth, 8u);
    EXPECT_EQ(oPresented.m_fn_uiAt(7, 7), 0xFFFFFFFFu);
}

// Checks both ends of each constant file: the last registers can be written and read, and a write
// that goes one register past them is refused. A wrong size in either direction fails one of the
// checks.
TEST_F(D3D9Test, ShaderConstantFilesAreSizedFromTheCapabilities)
{
    struct SCase {
        const char *m_szPreset;
        DWORD m_dwBehaviour;
        // Sizes are in registers of four floats, not in single floats.
        UINT m_uiVertexFloats, m_uiPixelFloats;
    };
    const SCase aCases[] = {
        {"sm3", D3DCREATE_HARDWARE_VERTEXPROCESSING, 256, 224},
        {"sm2", D3DCREATE_HARDWARE_VERTEXPROCESSING, 256, 32},
        {"swvp", D3DCREATE_SOFTWARE_VERTEXPROCESSING, 8192, 32},
    };
    for (const SCase &c : aCases) {
        SCOPED_TRACE(c.m_szPreset);
        // The profile has to be set before the object and the device are made, because the sizes
        // under test come from it.
        D3D9_fn_vSetProfile(D3D9_fn_roPreset(c.m_szPreset));
        IDirect3D9 *poD3D = Direct3DCreate9(D3D_SDK_VERSION);
        IDirect3DDevice9 *poDevice = nullptr;
        D3DPRESENT_PARAMETERS oParams = m_fn_oParams(4, 4);
        ASSERT_EQ(poD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, c.m_dwBehaviour, &oParams, &poDevice), D3D_OK);
        f32x aValues[8] = {1, 2, 3, 4, 5, 6, 7, 8}, aRead[8] = {};
        // Two registers starting at size - 2 fill the file to its end, for 256 registers numbers
        // 254 and 255. Starting one later would need register 256, and the whole write is refused.
        EXPECT_EQ(poDevice->SetVertexShaderConstantF(c.m_uiVertexFloats - 2, aValues, 2), D3D_OK);
        EXPECT_EQ(poDevice->SetVertexShaderConstantF(c.m_uiVertexFloats - 1, aValues, 2), D3DERR_INVALIDCALL);
        EXPECT_EQ(poDevice->GetVertexShaderConstantF(c.m_uiVertexFloats - 2, aRead, 2), D3D_OK);
        // Float 5 is the second component of the second register, so the value 6 shows that both
        // registers were stored and not only the first.
        EXPECT_EQ(aRead[5], 6.0f);
        EXPECT_EQ(poDevice->SetPixelShaderConstantF(c.m_uiPixelFloats - 1, aValues, 1), D3D_OK);
        EXPECT_EQ(poDevice->SetPixelShaderConstantF(c.m_uiPixelFloats, aValues, 1), D3DERR_INVALIDCALL);
        // A version token followed by the end token. The stream is refused although it is well
        // formed, because without a linker nothing can turn it into a program.
        const DWORD aTokens[] = {D3DVS_VERSION(2, 0), 0x0000FFFF};
        IDirect3DVertexShader9 *poShader = nullptr;
        EXPECT_EQ(poDevice->CreateVertexShader(aTokens, &poShader), D3DERR_INVALIDCALL) << "no shader linker installed";
        EXPECT_EQ(poDevice->Release(), 0u);
        poD3D->Release();
    }
}

namespace {

// A linker of the kind the shader layer installs: any token stream, one fixed GL program whose
// pixel colour is pixel constant c0.
class CFakeLinker final : public D3D9_IShaderLinker {
public:
    // Looks only at the length and the end token, so whatever stands between passes. The version
    // is not checked here, which means a stream refused for its version was refused by the device.
    bool m_fn_bAccept(const DWORD *_pTokens, size_t _uiCount, bool _bVertex) override
    {
        ++m_uiAccepted;
        return _uiCount >= 2 && _pTokens[_uiCount - 1] == 0x0000FFFF;
    }
    ui32x m_fn_uiProgram(IDirect3DVertexShader9 *_poVertex, IDirect3DPixelShader9 *_poPixel,
                         const std::vector<D3DVERTEXELEMENT9> &_roInputs, const D3D9_SFixedKey *) override
    {
        // 0 stands for no program, and the device then refuses the draw. This linker needs both
        // shaders and makes no program for a stage left to the fixed pipeline.
        if (!_poVertex || !_poPixel)
            return 0;
        // Built on the first draw and kept for the later ones. The GL calls need the device's
        // context to be current.
        if (!m_uiProgram) {
            // A pixel is 2 / width wide in clip space, so adding 1 / width moves the picture by
            // half a pixel, from Direct3D 9 pixel centres to those of GL. The sign of y is turned
            // because GL counts rows from the bottom while row 0 is on top here.
            const char *szVertex = "#version 330 core\nlayout(location = 0) in vec4 a;\nuniform vec4 d3d9_Viewport;\n"
                                   "void main() { gl_Position = vec4(a.x + 1.0 / d3d9_Viewport.z, -a.y + 1.0 / d3d9_Viewport.w, 0.0, 1.0); }\n";
            const char *szPixel = "#version 330 core\nuniform vec4 ps_c[32];\nout vec4 o;\nvoid main() { o = ps_c[0]; }\n";
            GLuint uiVertex = glCreateShader(GL_VERTEX_SHADER), uiPixel = glCreateShader(GL_FRAGMENT_SHADER);
            glShaderSource(uiVertex, 1, &szVertex, nullptr);
            glShaderSource(uiPixel, 1, &szPixel, nullptr);
            glCompileShader(uiVertex);
            glCompileShader(uiPixel);
            m_uiProgram = glCreateProgram();
            glAttachShader(m_uiProgram, uiVertex);
            glAttachShader(m_uiProgram, uiPixel);
            glLinkProgram(m_uiProgram);
            // Deleting the shaders right after linking only marks them: they stay attached and go
            // away together with the program.
            glDeleteShader(uiVertex);
            glDeleteShader(uiPixel);
        }
        // Set only when a program is returned, so it describes the last draw that was accepted.
        m_uiInputs = (ui32x)_roInputs.size();
        return m_uiProgram;
    }
    void m_fn_vUpload(ui32x _uiProgram, const D3D9_SConstants &_roConstants) override
    {
        // glUniform4fv writes to the program in use, so _uiProgram has to be current when this is
        // called. The count of 32 matches the array in the pixel shader, and the source has to
        // hold at least 128 floats.
        glUniform4fv(glGetUniformLocation(_uiProgram, "ps_c"), 32, _roConstants.m_pPsFloat);
    }
    ui32x m_uiAccepted = 0, m_uiProgram = 0, m_uiInputs = 0;
};

} // namespace

TEST_F(D3D9Test, ProgrammableShadersPlugInThroughTheLinker)
{
    m_fn_vCreate(4, 4);
    // The linker lives on the stack and is installed by address, so it has to be taken out before
    // the test returns.
    CFakeLinker oLinker;
    D3D9_fn_vSetShaderLinker(&oLinker);
    // The middle token is no real instruction. It is accepted because the fake linker does not
    // read the stream, and it makes the stream three tokens long for the size checks below.
    const DWORD aVertexTokens[] = {D3DVS_VERSION(2, 0), 0x12345678, 0x0000FFFF};
    const DWORD aPixelTokens[] = {D3DPS_VERSION(2, 0), 0x0000FFFF};
    // Would pass the linker, as it has two tokens and the right end. The refusal comes from pixel
    // shader version 4.0, which is above the 3.0 of the best preset.
    const DWORD aTooNew[] = {D3DPS_VERSION(4, 0), 0x0000FFFF};
    IDirect3DVertexShader9 *poVertex = nullptr;
    IDirect3DPixelShader9 *poPixel = nullptr, *poTooNew = nullptr;
    ASSERT_EQ(m_poDevice->CreateVertexShader(aVertexTokens, &poVertex), D3D_OK);
    ASSERT_EQ(m_poDevice->CreatePixelShader(aPixelTokens, &poPixel), D3D_OK);
    EXPECT_EQ(m_poDevice->CreatePixelShader(aTooNew, &poTooNew), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_poDevice->CreatePixelShader(aVertexTokens, &poTooNew), D3DERR_INVALIDCALL) << "a vertex version token";
    const std::vector<DWORD> *poTokens = D3D9_fn_poShaderTokens(poVertex);
    ASSERT_NE(poTokens, nullptr);
    EXPECT_EQ(poTokens->size(), 3u);
    UINT uiBytes = 0;
    // A null data pointer asks for the size alone, which is in bytes: three tokens of 4 bytes are
    // 12.
    ASSERT_EQ(poVertex->GetFunction(nullptr, &uiBytes), D3D_OK);
    EXPECT_EQ(uiBytes, 12u);
    const f32x aColour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // Fills register c0, which the fake program writes out as the pixel colour, so green on the
    // target shows that the upload reached the program.
    m_poDevice->SetPixelShaderConstantF(0, aColour, 1);
    m_poDevice->SetVertexShader(poVertex);
    m_poDevice->SetPixelShader(poPixel);
    // Hides the larger SVertex of this file: only a position, 12 bytes, to fit D3DFVF_XYZ. The
    // stride passed to the draw has to be the size of this one.
    struct SVertex { f32x x, y, z; };
    // The corners at 1.5 lie outside the clip range of -1 to 1, so the quad covers the whole
    // target even after the half pixel shift.
    SVertex a[4] = {{-1.5f, 1.5f, 0}, {1.5f, 1.5f, 0}, {-1.5f, -1.5f, 0}, {1.5f, -1.5f, 0}};
    m_poDevice->SetFVF(D3DFVF_XYZ);
    m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    m_poDevice->BeginScene();
    ASSERT_EQ(m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, a, sizeof(SVertex)), D3D_OK);
    m_poDevice->SetPixelShader(nullptr);
    EXPECT_EQ(m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, a, sizeof(SVertex)), D3DERR_INVALIDCALL)
        << "the linker refuses a vertex shader alone";
    m_poDevice->EndScene();
    EXPECT_EQ(m_fn_oBackBuffer().m_fn_uiAt(2, 2), 0xFF00FF00u);
    // The format has only a position, so one element reaches the linker. The refused draw did not
    // change the number, as it returned before it was set.
    EXPECT_EQ(oLinker.m_uiInputs, 1u);
    m_poDevice->SetVertexShader(nullptr);
    EXPECT_EQ(poVertex->Release(), 0u);
    EXPECT_EQ(poPixel->Release(), 0u);
    // The linker has no destructor that frees its program, so it is deleted here while the device
    // and its context still exist.
    glDeleteProgram(oLinker.m_uiProgram);
    // Takes out the pointer to the local linker before it goes out of scope; a later test would
    // otherwise call into an object that is gone.
    D3D9_fn_vSetShaderLinker(nullptr);
}
