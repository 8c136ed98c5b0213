// The game world's pictures: the stage profile drawn into a draw-device texture, the numbering
// of screen captures and the pending capture after the frame, the newspaper picture.
#include "app/GameWorld.h"
#include "app/NiGuiDevice.h"
#include "app/Zvm_Globals.h"
#include "app/Zvm_Script.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/Log.h"
#include "data/File.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9TextureData.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiPixelData.h"
#include "gfshader/GFRenderTarget.h"
#include "platform/d3d9/D3DX9.h"
#include "platform/win/Win.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Makes three kinds of picture: a stage's altitude profile in texture memory, a numbered BMP of
// the window, and a TGA of the scene for the newspaper. For a profile, the device texture is found
// by its handle and described with plain sizes and a pixel pointer, then a drawing callback fills
// it. The profile drawing first works out a height and a paved flag per column and only then
// writes pixels. The window capture waits for a request flag, while the newspaper picture renders
// the scene itself and saves it in the same call.
constexpr ui32x s_uiEmpty = 0x00000000;
constexpr ui32x s_uiFill = 0xFF287319;
constexpr ui32x s_uiFillPaved = 0xFF8F8F8F;
constexpr ui32x s_uiTop = 0x8F287319;
constexpr ui32x s_uiTopPaved = 0x8F8F8F8F;

template <class TPixel> void fn_vDrawColumns(const GameWorld_STextureData &_roTexture, const std::vector<i32x> &_roFilled, const std::vector<bool> &_roPaved,
                                             const ui32x *_a5_uiColours)
{
    const i32x iHeight = _roTexture.m_iHeight;
    for (i32x c = 0; c < _roTexture.m_iWidth; c++)
    {
        // k counts the filled rows including the top one. With k = 3, rows 0 and 1 from the bottom
        // get the fill colour, row 2 the top colour and the rest stay empty; with k = 0 the whole
        // column is empty.
        const i32x k = _roFilled[size_t(c)];
        const bool bPaved = _roPaved[size_t(c)];
        // For 16-bit pixels the cast keeps only the low 16 bits, so the colours must already be in
        // the texture's format.
        const TPixel tFill = TPixel(_a5_uiColours[bPaved ? 2 : 1]);
        const TPixel tTop = TPixel(_a5_uiColours[bPaved ? 4 : 3]);
        const TPixel tEmpty = TPixel(_a5_uiColours[0]);
        // From the bottom row upwards.
        for (i32x r = 0; r < iHeight; r++)
        {
            const i32x iRow = iHeight - 1 - r;
            // The row offset is in bytes and is applied before the cast; c then counts whole
            // pixels.
            TPixel *pPixel = reinterpret_cast<TPixel *>(_roTexture.m_pPixels + size_t(iRow) * size_t(_roTexture.m_iRowOffset)) + c;
            *pPixel = r < k - 1 ? tFill : (r == k - 1 ? tTop : tEmpty);
        }
    }
}
} // namespace

// Returns the raised revision number, or 0 without a texture. A texture that cannot be drawn keeps
// its pixels, yet its revision still rises.
i32x GameWorld_fn_iDrawProfile(const StageData *_poStage, const GameWorld_TColourConversion &_rfnConvert, GameWorld_STextureData *_poTexture)
{
    if (!_poTexture)
        return 0;
    GameWorld_STextureData &roTexture = *_poTexture;
    const i32x iBytes = roTexture.m_iBytesPerPixel;
    // The row offset must cover a full row of pixels, otherwise writing one row would run into the
    // next.
    const bool bDrawable = (iBytes == 2 || iBytes == 4) && _poStage && roTexture.m_pPixels && roTexture.m_iWidth > 0 && roTexture.m_iHeight > 0 &&
                           roTexture.m_iRowOffset >= roTexture.m_iWidth * iBytes;
    if (bDrawable)
    {
        // fn_vDrawColumns picks by position: empty, fill, paved fill, top, paved top. The
        // conversion below changes the values but must keep this order.
        ui32x a5_uiColours[5] = {s_uiEmpty, s_uiFill, s_uiFillPaved, s_uiTop, s_uiTopPaved};
        if (_rfnConvert)
            for (ui32x &ruiColour : a5_uiColours)
                ruiColour = _rfnConvert(ruiColour);
        const i32x iWidth = roTexture.m_iWidth, iHeight = roTexture.m_iHeight;
        const f32x fLength = _poStage->fnGetTotalProfileLength();
        // Per-column tables as wide as the texture: any width is drawn.
        std::vector<i32x> aiFilled(size_t(iWidth), 0);
        std::vector<bool> abPaved(size_t(iWidth), false);
        // Each column samples the profile at its left edge, so the last sample lies one step
        // before the end of the stage.
        const f32x fStep = fLength / f32x(iWidth);
        f32x fDistance = 0.0f;
        for (i32x c = 0; c < iWidth; c++, fDistance += fStep)
        {
            f32x fY = 0.0f, fZ = 0.0f;
            if (fLength > 0.0f)
                _poStage->fnGetProfile(fDistance, fY, fZ);
            const f32x fAltitude = 5.0f * fZ;
            // Maps -200 to 2800 onto the texture height. fZ = 260 gives 1300, then 1500 / 3000 =
            // 0.5, so 32 of 64 rows are filled. Values outside are clamped, which keeps the row
            // count between 0 and the height.
            const f32x fRatio = std::clamp((fAltitude + 200.0f) / 3000.0f, 0.0f, 1.0f);
            aiFilled[size_t(c)] = i32x(fRatio * f32x(iHeight));
        }
        if (fLength > 0.0f)
            for (const StageData::tdRange &roSection : _poStage->m_vecPavementSection)
            {
                // Turns distances into columns: on a length of 10000 and a width of 200, a section
                // from 2500 to 5000 covers columns 50 to 100, both included.
                const f32x fFirst = f32x(iWidth) * roSection.first / fLength, fLast = f32x(iWidth) * roSection.second / fLength;
                // Skips sections wholly off the texture. The negated comparisons also reject NaN,
                // which would pass the plain opposite tests.
                if (!(fLast >= 0.0f) || !(fFirst < f32x(iWidth)))
                    continue;
                // Both ends are limited while still floating point, so the conversion to integer
                // cannot overflow and the loop stays inside the table.
                const i32x iFirst = i32x(std::max(fFirst, 0.0f));
                const i32x iLast = i32x(std::min(fLast, f32x(iWidth - 1)));
                for (i32x c = iFirst; c <= iLast; c++)
                    abPaved[size_t(c)] = true;
            }
        if (iBytes == 2)
            fn_vDrawColumns<ui16x>(roTexture, aiFilled, abPaved, a5_uiColours);
        else
            fn_vDrawColumns<ui32x>(roTexture, aiFilled, abPaved, a5_uiColours);
    }
    return ++roTexture.m_iRevision;
}

i32x CGameWorld::m_fn_iBuildProfileTexture(const GameWorld_TColourConversion &_rfnConvert, const char *_szStageFile, GameWorld_STextureData *_poTexture)
{
    if (!_poTexture)
        return 0;
    return GameWorld_fn_iDrawProfile(fn_poGetStageData(_szStageFile), _rfnConvert, _poTexture);
}

i32x GameWorld_fn_iDrawIntoDeviceTexture(NiGuiDevice *_poDevice, ui32x _uiTextureHandle, const GameWorld_TTextureDrawing &_rfnDraw)
{
    // The handle comes from a script: only a live texture descriptor of the menus is followed.
    const DLC_STextureDesc *poDesc = Handle_fn_poGet<DLC_STextureDesc>(_uiTextureHandle, Handle_eKind_MenuTexture);
    NiPixelData *poPixels = poDesc && _poDevice ? _poDevice->m_fn_poGetTextureData(poDesc->m_iIndex) : nullptr;
    if (!poPixels || !poPixels->GetPixels(0))
        return 0;
    GameWorld_STextureData oTexture;
    oTexture.m_iWidth = i32x(poPixels->GetWidth(0));
    oTexture.m_iHeight = i32x(poPixels->GetHeight(0));
    oTexture.m_iBytesPerPixel = i32x(poPixels->GetPixelStride());
    oTexture.m_pPixels = poPixels->GetPixels(0);
    // The rows are taken as packed, with no padding between them.
    oTexture.m_iRowOffset = oTexture.m_iWidth * oTexture.m_iBytesPerPixel;
    oTexture.m_iRevision = i32x(poPixels->GetRevisionID());
    const NiPixelLayout oFormat = poPixels->GetPixelFormat();
    const NiPixelLayout oArgb = NiPixelLayout::CreateFromRGBAMasks(32, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u);
    // The converter and the texture description are locals captured or passed by address, so the
    // callback may use them only during this call.
    const i32x iResult = _rfnDraw([&](ui32x _uiColour) { return NiGuiDevice::m_fn_uiConvertColor(_uiColour, oArgb, oFormat); }, &oTexture);
    // The pixels were written directly, so the change has to be announced for the renderer to pick
    // up the new contents.
    poPixels->MarkAsChanged();
    return iResult;
}

// The counter is raised before each try, so a start at 0 tests ZVE0001.bmp first; if that file
// opens, ZVE0002.bmp follows. A name that cannot be opened counts as free. The file is not created
// here, and from 10000 on the number simply grows to five digits.
std::string GameWorld_fn_oNextCaptureName(i32x &_riCounter)
{
    char a32_cName[32];
    for (;;)
    {
        _riCounter++;
        std::snprintf(a32_cName, sizeof(a32_cName), "ZVE%04d.bmp", _riCounter);
        C_File oFile;
        if (oFile.m_fn_iOpen(a32_cName, C_File_eMode_READ_BINARY, C_File_eLocation_AS_GIVEN) != 0 || !oFile.m_fn_bIsOpened())
            return a32_cName;
        oFile.m_fn_iClose();
    }
}

void CGameWorld::m_fn_vTakePendingScreenShot(HWND _hWindow)
{
    if (!m_bScreenShotRequested)
        return;
    // Kept for the whole run, so the next search starts after the last name handed out.
    static i32x s_iCaptureCounter = 0;
    m_oLastCaptureName = GameWorld_fn_oNextCaptureName(s_iCaptureCounter);
    Zvm_fn_vTrace("screen capture %s", m_oLastCaptureName.c_str());
    NiDX9Renderer *poRenderer = NiDynamicCast<NiDX9Renderer>(NiRenderer::GetRenderer());
    IDirect3DDevice9 *poDevice = poRenderer ? poRenderer->GetD3DDevice() : nullptr;
    D3DDEVICE_CREATION_PARAMETERS oCreation = {};
    IDirect3D9 *poD3D = nullptr;
    D3DDISPLAYMODE oMode = {};
    // The interface pointers start as null so that the releases below work however far the chain
    // of calls got.
    IDirect3DSurface9 *poSurface = nullptr;
    // The surface is made in system memory: the front buffer is copied only into that pool.
    if (poDevice && SUCCEEDED(poDevice->GetCreationParameters(&oCreation)) && SUCCEEDED(poDevice->GetDirect3D(&poD3D)) &&
        SUCCEEDED(poD3D->GetAdapterDisplayMode(oCreation.AdapterOrdinal, &oMode)) &&
        SUCCEEDED(poDevice->CreateOffscreenPlainSurface(oMode.Width, oMode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &poSurface, nullptr)) &&
        SUCCEEDED(poDevice->GetFrontBufferData(0, poSurface)))
    {
        RECT oClient = {};
        GetClientRect(_hWindow, &oClient);
        POINT oTopLeft = {oClient.left, oClient.top}, oBottomRight = {oClient.right, oClient.bottom};
        // The front buffer is addressed in screen coordinates, so the client corners are converted
        // to cut out just the window's contents.
        ClientToScreen(_hWindow, &oTopLeft);
        ClientToScreen(_hWindow, &oBottomRight);
        const RECT oRect = {oTopLeft.x, oTopLeft.y, oBottomRight.x, oBottomRight.y};
        D3DXSaveSurfaceToFile(m_oLastCaptureName.c_str(), D3DXIFF_BMP, poSurface, nullptr, &oRect);
    }
    if (poSurface)
        poSurface->Release();
    if (poD3D)
        poD3D->Release();
    // The request is cleared after a failure too, so one request means one attempt and not a retry
    // every frame.
    m_bScreenShotRequested = 0;
}

// Renders the scene through the given camera and saves the target's texture as a TGA. Returns 1
// only when the file was written, and 0 when journals are switched off, something needed is absent
// or saving fails.
i32x CGameWorld::m_fn_iTakeJournalScreenShot(NiCamera *_poCamera, const char *_szFile)
{
    if (g_bNoJournal)
        return 0;
    NiDX9Renderer *poRenderer = NiDynamicCast<NiDX9Renderer>(NiRenderer::GetRenderer());
    GFRenderTargetPtr spTarget;
    if (!poRenderer || !_poCamera || !_szFile || !GFRTManager::GetRT(spTarget, GFRenderTargetDesc(512, "journal_rt", GFRT_eStandard, true)) ||
        !spTarget)
        return 0;
    NiTexture *poTexture = spTarget->GetTexture();
    NiDX9TextureData *poData = poTexture ? dynamic_cast<NiDX9TextureData *>(poTexture->GetRendererData()) : nullptr;
    if (!poData || !poData->GetD3DTexture() || !spTarget->IsUsable(0))
        return 0;
    poRenderer->ClearBuffer(&_poCamera->GetPortRect(), NiRenderer::CLEAR_BACKBUFFER | NiRenderer::CLEAR_ZBUFFER);
    // The camera is changed for good: scene and full-target viewport are not put back after the
    // shot.
    _poCamera->SetScene(m_spRoot);
    _poCamera->SetViewPort(NiRendererRect{0.0f, 1.0f, 1.0f, 0.0f});
    // A camera placed by the race client may not know the renderer yet.
    if (!_poCamera->GetRenderer())
        _poCamera->SetRenderer(poRenderer);
    _poCamera->Click();
    poRenderer->DisplayFrame();
    // Null selects the default target again, so later drawing does not land in the picture; this
    // happens before the save and thus also when saving fails.
    poRenderer->SetRenderTarget(nullptr);
    const HRESULT hrSave = D3DXSaveTextureToFile(_szFile, D3DXIFF_TGA, poData->GetD3DTexture(), nullptr);
    if (hrSave != D3D_OK)
    {
        ZV_ASSERT(hrSave == D3D_OK, "Unable to save Journal RT !");
        return 0;
    }
    // Reached only after a successful save, so failed shots are not counted.
    m_iNbJournalShots++;
    return 1;
}
