// The game world's pictures: the stage profile's pixel rules in 16- and 32-bit textures, and the
// numbering of screen captures with the pending request.
#include "app/GameWorld.h"
#include "app/Zvm_Globals.h"
#include "basic/Assert.h"
#include "basic/tests/TempFolder.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiInit.h"
#include "gfshader/GFRenderTarget.h"
#include "platform/d3d9/D3DX9.h"
#include "platform/win/Win.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/StageData.h"
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// A stage whose profile rises from _fFrom to _fTo (profile altitudes, drawn five times higher)
// over _fLength metres.
StageDataPtr fn_spStage(f32x _fLength, f32x _fFrom, f32x _fTo, i32x _iLaps = 1)
{
    StageDataPtr spStage = new StageData();
    spStage->m_vecProfilePoint = {NiPoint3(0.0f, 0.0f, _fFrom), NiPoint3(_fLength, 0.0f, _fTo)};
    spStage->m_vecProfileLength = {0.0f, _fLength};
    spStage->m_iNbLaps = _iLaps;
    spStage->m_bCircuit = _iLaps > 1;
    return spStage;
}

// The identity conversion in 32 bits; the 16-bit texture keeps the low half of each colour's tag.
ui32x fn_uiTag(ui32x _uiColour) { return _uiColour; }

template <class TPixel> struct STexture
{
    std::vector<TPixel> m_aPixels;
    GameWorld_STextureData m_oData;
    STexture(i32x _iWidth, i32x _iHeight) : m_aPixels(size_t(_iWidth * _iHeight), TPixel(0x5555))
    {
        m_oData.m_iWidth = _iWidth;
        m_oData.m_iHeight = _iHeight;
        m_oData.m_iBytesPerPixel = i32x(sizeof(TPixel));
        m_oData.m_pPixels = reinterpret_cast<ui8x *>(m_aPixels.data());
        m_oData.m_iRowOffset = _iWidth * i32x(sizeof(TPixel));
    }
    TPixel At(i32x _iColumn, i32x _iRow) const { return m_aPixels[size_t(_iRow * m_oData.m_iWidth + _iColumn)]; }
};
} // namespace

TEST(ProfilePicture, ColumnsFollowTheAltitudeInBothPixelSizes)
{
    // -40 x 5 = -200: empty; 560 x 5 = 2800: full.
    struct SCase
    {
        f32x m_fAltitude;
        i32x m_iFilled;
    } const a_oCases[] = {{-40.0f, 0}, {-100.0f, 0}, {560.0f, 10}, {1000.0f, 10}, {260.0f, 5}};
    for (const SCase &c : a_oCases)
    {
        StageDataPtr spStage = fn_spStage(1000.0f, c.m_fAltitude, c.m_fAltitude);
        STexture<ui32x> o32(4, 10);
        STexture<ui16x> o16(4, 10);
        EXPECT_EQ(GameWorld_fn_iDrawProfile(spStage, fn_uiTag, &o32.m_oData), 1);
        EXPECT_EQ(GameWorld_fn_iDrawProfile(spStage, [](ui32x _ui) { return _ui & 0xFFFFu; }, &o16.m_oData), 1);
        for (i32x iRow = 0; iRow < 10; iRow++)
        {
            const i32x iFromBottom = 9 - iRow;
            const ui32x uiWanted = iFromBottom < c.m_iFilled - 1 ? 0xFF287319u : (iFromBottom == c.m_iFilled - 1 ? 0x8F287319u : 0u);
            EXPECT_EQ(o32.At(2, iRow), uiWanted) << c.m_fAltitude << " row " << iRow;
            EXPECT_EQ(o16.At(2, iRow), ui16x(uiWanted & 0xFFFFu)) << c.m_fAltitude << " row " << iRow;
        }
    }
}

TEST(ProfilePicture, PavedColumnsAreGreyAndLapsFollowOneAnother)
{
    StageDataPtr spStage = fn_spStage(1000.0f, 560.0f, 560.0f);
    spStage->m_vecPavementSection = {{0.0f, 1000.0f}};
    STexture<ui32x> oTexture(8, 4);
    GameWorld_fn_iDrawProfile(spStage, fn_uiTag, &oTexture.m_oData);
    for (i32x c = 0; c < 8; c++)
    {
        EXPECT_EQ(oTexture.At(c, 3), 0xFF8F8F8Fu) << c;
        EXPECT_EQ(oTexture.At(c, 0), 0x8F8F8F8Fu) << c;
    }
    // Two laps rising from -40 to 560: the second half of the picture repeats the first (the
    // column on the lap line shows the end of the first lap).
    StageDataPtr spLaps = fn_spStage(1000.0f, -40.0f, 560.0f, 2);
    STexture<ui32x> oLaps(8, 30);
    GameWorld_fn_iDrawProfile(spLaps, fn_uiTag, &oLaps.m_oData);
    for (i32x c = 1; c < 4; c++)
        for (i32x r = 0; r < 30; r++)
            EXPECT_EQ(oLaps.At(c, r), oLaps.At(c + 4, r)) << c << " " << r;
    EXPECT_EQ(oLaps.At(0, 29), 0u);
    EXPECT_NE(oLaps.At(3, 29), 0u);
}

TEST(ProfilePicture, SamplingWidthNullTexturesAndOtherPixelSizes)
{
    // 256 columns over 200 km: column c samples c x 781.25 m; a profile rising 1 m a metre.
    StageDataPtr spStage = fn_spStage(200000.0f, -40.0f, 200000.0f - 40.0f);
    STexture<ui32x> oTexture(256, 3000);
    GameWorld_fn_iDrawProfile(spStage, fn_uiTag, &oTexture.m_oData);
    // Column 1 at 781.25 m: altitude 5 x (781.25 - 40) = 3706 clamps to full.
    EXPECT_EQ(oTexture.At(1, 0), 0x8F287319u);
    EXPECT_EQ(oTexture.At(0, 2999), 0u);
    // Any width is drawn, also past 1024 columns.
    STexture<ui32x> oWide(2000, 2);
    GameWorld_fn_iDrawProfile(fn_spStage(1000.0f, 560.0f, 560.0f), fn_uiTag, &oWide.m_oData);
    EXPECT_EQ(oWide.At(1999, 0), 0x8F287319u);
    EXPECT_EQ(GameWorld_fn_iDrawProfile(spStage, fn_uiTag, nullptr), 0);
    // Three-byte pixels: nothing drawn, the counter still raised.
    STexture<ui32x> oOdd(2, 2);
    oOdd.m_oData.m_iBytesPerPixel = 3;
    oOdd.m_oData.m_iRevision = 6;
    EXPECT_EQ(GameWorld_fn_iDrawProfile(spStage, fn_uiTag, &oOdd.m_oData), 7);
    EXPECT_EQ(oOdd.At(0, 0), 0x5555u);
}

TEST(ScreenCapture, NumbersContinueAfterTheFilesPresentAndOneRequestGivesOneCapture)
{
    Test_CTempFolder oFolder;
    const std::string oStart = Plat_fn_oGetCurrentDirectory();
    ASSERT_TRUE(Plat_fn_bChangeDirectory(oFolder.m_fn_roGet().c_str()));
    auto fn_vTouch = [](const char *_szName) {
        FILE *pf = std::fopen(_szName, "wb");
        if (pf)
            std::fclose(pf);
    };
    fn_vTouch("ZVE0002.bmp");
    i32x iCounter = 0;
    EXPECT_EQ(GameWorld_fn_oNextCaptureName(iCounter), "ZVE0001.bmp");
    fn_vTouch("ZVE0001.bmp");
    EXPECT_EQ(GameWorld_fn_oNextCaptureName(iCounter), "ZVE0003.bmp");
    i32x iFresh = 0;
    EXPECT_EQ(GameWorld_fn_oNextCaptureName(iFresh), "ZVE0003.bmp");
    i32x iLarge = 9999;
    EXPECT_EQ(GameWorld_fn_oNextCaptureName(iLarge), "ZVE10000.bmp");

    NiInit();
    CGameWorld oWorld;
    oWorld.m_bScreenShotRequested = 1;
    oWorld.m_bScreenShotRequested = 1;
    oWorld.m_fn_vTakePendingScreenShot(nullptr);
    EXPECT_EQ(oWorld.m_bScreenShotRequested, 0);
    const std::string oFirst = oWorld.m_fn_roGetLastCaptureName();
    EXPECT_FALSE(oFirst.empty());
    EXPECT_FALSE(Plat_fn_bFileExists(oFirst.c_str())) << "no renderer, no file";
    oWorld.m_fn_vTakePendingScreenShot(nullptr);
    EXPECT_EQ(oWorld.m_fn_roGetLastCaptureName(), oFirst) << "no second capture without a request";
    ASSERT_TRUE(Plat_fn_bChangeDirectory(oStart.c_str()));
}

TEST(NewspaperPicture, NoJournalGivesZeroAndLeavesTheCameraAlone)
{
    NiInit();
    CGameWorld oWorld;
    ASSERT_TRUE(oWorld.m_fn_bInit(true));
    NiCamera *poCamera = oWorld.m_fn_poGetCamera();
    const NiRendererRect oPort = poCamera->GetPortRect();
    g_bNoJournal = 1;
    EXPECT_EQ(GameWorldSignal_TakeJournalScreenShot()->Fire2(poCamera, "paper.tga"), 0);
    g_bNoJournal = 0;
    EXPECT_EQ(poCamera->GetPortRect().m_fLeft, oPort.m_fLeft);
    EXPECT_EQ(poCamera->GetPortRect().m_fTop, oPort.m_fTop);
    EXPECT_EQ(oWorld.m_iNbJournalShots, 0);
}

namespace
{
// The world and its renderer: a red triangle filling the middle of the main camera's view on a
// blue background.
class WorldPictureTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NE(Create(Params(64, 48)), nullptr) << NiDX9Renderer::GetLastErrorString();
        m_spRenderer->SetBackgroundColor(NiColor(0.0f, 0.0f, 1.0f));
        m_fn_vBuildWorld();
        m_uiReports = fn_uiAssertGetReportCount();
    }
    // The world's cameras keep the renderer of their time: a test that makes another renderer
    // builds the world again on it.
    void m_fn_vBuildWorld()
    {
        m_poWorld = std::make_unique<CGameWorld>();
        ASSERT_TRUE(m_poWorld->m_fn_bInit(true));
        NiCamera *poCamera = m_poWorld->m_fn_poGetCamera();
        poCamera->Update(0.0f);
        const NiPoint3 oCentre = poCamera->GetWorldLocation() + poCamera->GetWorldDirection() * 50.0f;
        const NiPoint3 oUp = poCamera->GetWorldUpVector(), oRight = poCamera->GetWorldRightVector();
        NiPoint3 *poVerts = new NiPoint3[3]{oCentre - oRight * 4.0f - oUp * 4.0f, oCentre + oRight * 4.0f - oUp * 4.0f, oCentre + oUp * 4.0f};
        NiColorA *poColours = new NiColorA[3]{NiColorA(1, 0, 0, 1), NiColorA(1, 0, 0, 1), NiColorA(1, 0, 0, 1)};
        NiTriShape *poShape = new NiTriShape(new NiTriShapeData(3, poVerts, nullptr, poColours, nullptr, 0, 0, 2, new ui16x[6]{0, 1, 2, 0, 2, 1}));
        NiMaterialProperty *poMaterial = new NiMaterialProperty;
        poMaterial->SetEmittance(NiColor(1.0f, 0.0f, 0.0f));
        poShape->AttachProperty(poMaterial);
        m_poWorld->m_fn_spGetRoot()->AttachChild(poShape);
        m_poWorld->m_fn_spGetRoot()->RefreshProperties();
        m_poWorld->m_fn_spGetRoot()->RefreshEffects();
        m_poWorld->m_fn_spGetRoot()->Update(0.0f);
    }
    void TearDown() override
    {
        m_poWorld.reset();
        GFRTManager::DeleteInstance();
        RendererTest::TearDown();
    }
    std::unique_ptr<CGameWorld> m_poWorld;
    Test_CTempFolder m_oFolder;
    ui32x m_uiReports = 0;
};

ui32x fn_uiTgaPixel(const std::string &_roBytes, ui32x _uiX, ui32x _uiY)
{
    const ui32x uiWidth = ui8x(_roBytes[12]) | ui32x(ui8x(_roBytes[13])) << 8;
    const size_t uiAt = 18 + 4 * (size_t(_uiY) * uiWidth + _uiX);
    return ui32x(ui8x(_roBytes[uiAt])) | ui32x(ui8x(_roBytes[uiAt + 1])) << 8 | ui32x(ui8x(_roBytes[uiAt + 2])) << 16;
}
} // namespace

TEST_F(WorldPictureTest, NewspaperPictureRendersTheRootIntoTheJournalTargetAndSavesItAsTga)
{
    NiCamera *poCamera = m_poWorld->m_fn_poGetCamera();
    poCamera->SetViewPort(NiRendererRect{0.25f, 0.75f, 0.75f, 0.25f});
    const std::string oPath = m_oFolder.m_fn_oPath("paper.tga");
    EXPECT_EQ(GameWorldSignal_TakeJournalScreenShot()->Fire2(poCamera, oPath.c_str()), 1);
    EXPECT_EQ(m_poWorld->m_iNbJournalShots, 1);
    // The camera keeps the root as its scene and the whole target as its viewport.
    EXPECT_EQ(poCamera->GetScene(), m_poWorld->m_fn_spGetRoot());
    EXPECT_EQ(poCamera->GetPortRect().m_fLeft, 0.0f);
    EXPECT_EQ(poCamera->GetPortRect().m_fRight, 1.0f);
    EXPECT_EQ(poCamera->GetPortRect().m_fTop, 1.0f);
    EXPECT_EQ(poCamera->GetPortRect().m_fBottom, 0.0f);
    GFRenderTarget *poTarget = GFRTManager::FindRT("journal_rt");
    ASSERT_NE(poTarget, nullptr);
    EXPECT_EQ(poTarget->GetDesc().m_iWidth, 512);
    // 512 x 512, the triangle in the middle on the cleared background.
    const std::string oBytes = Test_CTempFolder::s_fn_oReadFile(oPath);
    ASSERT_EQ(oBytes.size(), 18u + 4u * 512 * 512);
    // What was the camera's viewport is cleared (the rest of the target is as it was).
    EXPECT_EQ(fn_uiTgaPixel(oBytes, 256, 300), 0xFF0000u);
    EXPECT_EQ(fn_uiTgaPixel(oBytes, 140, 140), 0x0000FFu);
    EXPECT_EQ(fn_uiTgaPixel(oBytes, 370, 370), 0x0000FFu);
    // The back buffer is the target again.
    EXPECT_EQ(m_spRenderer->GetCurrentRenderTargetWidth(), 64u);
    EXPECT_EQ(fn_uiAssertGetReportCount(), m_uiReports);

    // A save that fails reports once, gives 0 and keeps the count.
    EXPECT_EQ(m_poWorld->m_fn_iTakeJournalScreenShot(poCamera, m_oFolder.m_fn_oPath("missing/paper.tga").c_str()), 0);
    EXPECT_EQ(m_poWorld->m_iNbJournalShots, 1);
    EXPECT_EQ(fn_uiAssertGetReportCount(), m_uiReports + 1);
}

TEST_F(WorldPictureTest, ScreenCaptureSavesTheWindowsClientAreaFromTheFrontBuffer)
{
    WNDCLASSEX oClass = {};
    oClass.cbSize = sizeof(oClass);
    oClass.lpfnWndProc = DefWindowProc;
    oClass.lpszClassName = "Capture Test";
    RegisterClassEx(&oClass);
    RECT oOuter = {0, 0, 64, 48};
    AdjustWindowRect(&oOuter, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hWindow = CreateWindowEx(0, "Capture Test", "", WS_OVERLAPPEDWINDOW, 30, 40, oOuter.right - oOuter.left,
                                  oOuter.bottom - oOuter.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hWindow, nullptr);
    // The renderer presents into that window; a frame of the main camera is on the screen.
    NiDX9Renderer::CreateParams oParams = Params(64, 48);
    oParams.m_hDeviceWindow = hWindow;
    m_poWorld.reset();
    ASSERT_NE(Create(oParams), nullptr) << NiDX9Renderer::GetLastErrorString();
    m_spRenderer->SetBackgroundColor(NiColor(0.0f, 0.0f, 1.0f));
    m_fn_vBuildWorld();
    NiCamera *poCamera = m_poWorld->m_fn_poGetCamera();
    poCamera->SetScene(m_poWorld->m_fn_spGetRoot());
    poCamera->SetRenderer(m_spRenderer);
    m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
    poCamera->Click();
    m_spRenderer->DisplayFrame();

    const std::string oStart = Plat_fn_oGetCurrentDirectory();
    ASSERT_TRUE(Plat_fn_bChangeDirectory(m_oFolder.m_fn_roGet().c_str()));
    m_poWorld->m_bScreenShotRequested = 1;
    m_poWorld->m_fn_vTakePendingScreenShot(hWindow);
    EXPECT_EQ(m_poWorld->m_bScreenShotRequested, 0);
    const std::string oBytes = Test_CTempFolder::s_fn_oReadFile(m_poWorld->m_fn_roGetLastCaptureName());
    ASSERT_TRUE(Plat_fn_bChangeDirectory(oStart.c_str()));
    DestroyWindow(hWindow);

    // 64 x 48 at 24 bits, rows bottom-up: exactly the client area, the triangle in its middle.
    ASSERT_EQ(oBytes.size(), 54u + 64u * 3 * 48);
    EXPECT_EQ(ui8x(oBytes[18]), 64);
    EXPECT_EQ(ui8x(oBytes[22]), 48);
    auto fn_uiPixel = [&](ui32x _uiX, ui32x _uiY) {
        const size_t uiAt = 54 + size_t(47 - _uiY) * 192 + 3 * _uiX;
        return ui32x(ui8x(oBytes[uiAt])) | ui32x(ui8x(oBytes[uiAt + 1])) << 8 | ui32x(ui8x(oBytes[uiAt + 2])) << 16;
    };
    EXPECT_EQ(fn_uiPixel(32, 26), 0xFF0000u);
    EXPECT_EQ(fn_uiPixel(0, 0), 0x0000FFu);
    EXPECT_EQ(fn_uiPixel(63, 47), 0x0000FFu);
}
