// The debug display on the Direct3D 9 renderer, read back from the headless context: lines
// queued during a step appear in the director camera's frame, and textures added to the grid
// fill their cells.
#include "gameframework/tests/GFTestSupport.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "engine/main/NiRenderedTexture.h"
#include "gameframework/GFApplication.h"
#include "gameframework/GFDebug.h"
#include "gameframework/GFDebugLineSet.h"

namespace
{
// Both tests draw into a real 80 x 60 back buffer and judge the result by counting pixels of exact
// colours. The fixture registers the window class, creates the renderer and installs the line set,
// then undoes this in TearDown. Each test clears the back buffer to blue, triggers drawing through
// signals or one application loop, and copies the surface with Frame. The GFDebug object must
// exist before the signals are fired, since the tests reach its camera and grid through them.
constexpr ui32x WIDTH = 80, HEIGHT = 60;

class GFDebugFrameTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip in the base SetUp does not leave this method, so it must return here before
        // touching a renderer.
        if (IsSkipped())
            return;
        Win_fn_vReset();
        WNDCLASSEX oClass = {};
        oClass.cbSize = sizeof(oClass);
        oClass.lpfnWndProc = &GFTest_lAppProc;
        oClass.lpszClassName = GFWindow::GetClassName();
        RegisterClassEx(&oClass);
        ASSERT_NE(Create(Params(WIDTH, HEIGHT)), nullptr) << NiDX9Renderer::GetLastErrorString();
        // The step is a static shared by every test in the process; TearDown puts back 0.02.
        GFApplication::s_fFixedStep = 0.1f;
        GFDebugLineSet::Install();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a skip, when nothing below was set up.
        if (!IsSkipped())
        {
            GFDebugLineSet::Uninstall();
            GFApplication::s_fFixedStep = 0.02f;
            GFTest_rpoWindow() = nullptr;
            Win_fn_vReset();
            UnregisterClass(GFWindow::GetClassName(), nullptr);
            GFResource_fn_vUninstall();
            Plat_fn_vEndPerformanceCounterScript();
        }
        RendererTest::TearDown();
    }
    // An ASSERT in here leaves only this helper, and the calling test carries on.
    void Clear(const NiColor &_rkColour)
    {
        m_spRenderer->SetBackgroundColor(_rkColour);
        ASSERT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
    }
    // Only EXPECT can be used here, because ASSERT needs a function returning void.
    D3D9_SImage Frame()
    {
        IDirect3DSurface9 *pkBack = nullptr;
        EXPECT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
        D3D9_SImage kImage;
        EXPECT_TRUE(D3D9_fn_bReadSurface(pkBack, kImage));
        // GetBackBuffer adds a reference to the surface, which has to be given back.
        pkBack->Release();
        return kImage;
    }
};
} // namespace

TEST_F(GFDebugFrameTest, LinesQueuedDuringAStepAppearInTheDirectorCamerasFrame)
{
    GFDebug kDebug;
    GFSignal_DirectorCamera()->Fire1(1);
    NiCamera *pkCamera = kDebug.GetDirectorCamera().GetCamera();
    ASSERT_NE(pkCamera, nullptr);
    // Brings the world transform up to date before the position and axes are read from it.
    pkCamera->Update(0.0f);
    // A long segment straight across the view, ten units ahead; a second one above it that is
    // queued only after the step and so never drawn.
    const NiPoint3 kAhead = pkCamera->GetWorldTranslate() + pkCamera->GetWorldDirection() * 10.0f;
    // Reaching 50 units to each side at a distance of 10 puts both ends outside any view narrower
    // than 5 units of half width per unit of depth.
    const NiPoint3 kRight = pkCamera->GetWorldRightVector() * 50.0f;
    struct Simulation
    {
        i32x Step(f32x)
        {
            static const NiColorA s_kRed(1.0f, 0.0f, 0.0f, 1.0f);
            GFSignal_DrawLine3D()->Fire3(&m_kFrom, &m_kTo, &s_kRed);
            return 0;
        }
        NiPoint3 m_kFrom, m_kTo;
        RegSlot(PhysicTick) m_oSlot;
    } kSimulation;
    kSimulation.m_kFrom = kAhead - kRight;
    kSimulation.m_kTo = kAhead + kRight;
    kSimulation.m_oSlot.Bind1(&kSimulation, &Simulation::Step, "PhysicTick");
    RegSignal_PhysicTick()->Connect(&kSimulation.m_oSlot, true);

    Clear(NiColor(0.0f, 0.0f, 1.0f));
    GFApplication kApplication;
    GFTest_vScriptSeconds({1.0, 1.1});
    kApplication.Loop();
    D3D9_SImage kImage = Frame();
    ui32x uiRed = 0, uiRowsWithRed = 0;
    for (ui32x uiY = 0; uiY < HEIGHT; uiY++)
    {
        ui32x uiInRow = 0;
        // The top byte is masked off, so alpha does not affect the match.
        for (ui32x uiX = 0; uiX < WIDTH; uiX++)
            uiInRow += (kImage.m_fn_uiAt(uiX, uiY) & 0xFFFFFFu) == 0xFF0000u ? 1 : 0;
        uiRed += uiInRow;
        uiRowsWithRed += uiInRow ? 1 : 0;
        if (uiInRow)
        {
            // The segment crosses the whole view through its centre row.
            EXPECT_GE(uiInRow, WIDTH - 2) << "row " << uiY;
            // The subtraction is ordered by the comparison because the operands are unsigned; rows
            // 29 to 31 pass.
            EXPECT_LE(uiY > HEIGHT / 2 ? uiY - HEIGHT / 2 : HEIGHT / 2 - uiY, 1u) << "row " << uiY;
        }
    }
    EXPECT_GT(uiRed, 0u);
    EXPECT_LE(uiRowsWithRed, 2u);
    Plat_fn_vEndPerformanceCounterScript();
}

TEST_F(GFDebugFrameTest, GridTexturesFillTheirCellsOfTheBackBuffer)
{
    // A rendered texture cleared to green and a red image, in cells (0, 0) and (1, 2).
    NiPointer<NiRenderedTexture> spTarget = NiRenderedTexture::Create(16, 16, m_spRenderer);
    ASSERT_NE(spTarget, nullptr);
    m_spRenderer->SetBackgroundColor(NiColor(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(m_spRenderer->SetRenderTarget(spTarget));
    m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
    // 16 texels of 4 bytes each, written in R, G, B, A order; the read-back has red in the high
    // byte, hence 0xFF0000 below.
    NiPixelData *pkPixels = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
    for (ui32x ui = 0; ui < 16; ui++)
    {
        const ui8x auc[4] = {255, 0, 0, 255};
        std::memcpy(pkPixels->GetPixels(0) + 4 * ui, auc, 4);
    }
    NiPointer<NiSourceTexture> spRed = NiSourceTexture::Create(pkPixels);
    ASSERT_TRUE(m_spRenderer->PrecacheTexture(spRed));

    GFDebug kDebug;
    GFSignal_DirectorCamera()->Fire1(1);
    GFSignal_AddDebugTexture()->Fire3(0, 0, spTarget);
    GFSignal_AddDebugTexture()->Fire3(1, 2, spRed);
    // The library's "HLSL_FullScreenQuad" shows its texture unlit; no shader library is
    // delivered, so the default shader stands in with an unlit, white material.
    for (i32x iCell = 0; iCell < GFDEBUG_C_iGridSide * GFDEBUG_C_iGridSide; iCell++)
    {
        NiTriShape *pkQuad = kDebug.GetGridQuad(iCell);
        ASSERT_NE(pkQuad, nullptr);
        NiMaterialProperty *pkMaterial = new NiMaterialProperty;
        // With emissive as the only lighting term and white as its colour, the texture's colours
        // come through unchanged, so the exact comparison below can hold.
        pkMaterial->SetEmittance(NiColor(1, 1, 1));
        pkQuad->AttachProperty(pkMaterial);
        NiVertexColorProperty *pkLighting = new NiVertexColorProperty;
        pkLighting->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
        pkQuad->AttachProperty(pkLighting);
        pkQuad->RefreshProperties();
    }
    // Also switches the render target back from the texture to the back buffer.
    Clear(NiColor(0.0f, 0.0f, 1.0f));
    GFSignal_DrawDebugTextures()->Fire1(nullptr);
    D3D9_SImage kImage = Frame();
    // With five cells a side, a cell is 16 x 12 pixels. Cell (1, 2) covers x 32 to 47 and y 12 to
    // 23, of which x 33 to 46 and y 13 to 22 are checked.
    const ui32x uiCellW = WIDTH / ui32x(GFDEBUG_C_iGridSide), uiCellH = HEIGHT / ui32x(GFDEBUG_C_iGridSide);
    struct Rule
    {
        ui32x m_uiRow, m_uiColumn, m_uiColour;
    };
    // The last three cells were given no texture and must still show the blue clear colour.
    const Rule akRules[] = {{0, 0, 0x00FF00u}, {1, 2, 0xFF0000u}, {0, 1, 0x0000FFu}, {2, 2, 0x0000FFu}, {4, 4, 0x0000FFu}};
    for (const Rule &rk : akRules)
    {
        // Every pixel of the cell but its border row and column.
        ui32x uiWrong = 0;
        for (ui32x uiY = rk.m_uiRow * uiCellH + 1; uiY + 1 < (rk.m_uiRow + 1) * uiCellH; uiY++)
        {
            for (ui32x uiX = rk.m_uiColumn * uiCellW + 1; uiX + 1 < (rk.m_uiColumn + 1) * uiCellW; uiX++)
                uiWrong += (kImage.m_fn_uiAt(uiX, uiY) & 0xFFFFFFu) != rk.m_uiColour ? 1 : 0;
        }
        EXPECT_EQ(uiWrong, 0u) << "cell " << rk.m_uiRow << ", " << rk.m_uiColumn;
    }
    // Drops the test's own references while kDebug is still alive; at scope exit kDebug would go
    // first.
    spTarget = nullptr;
    spRed = nullptr;
}
