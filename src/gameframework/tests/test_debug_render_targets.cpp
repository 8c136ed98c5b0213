// The debug display on the framework's picture scene: with "ShowRenderTarget" on, the texture
// grid shows the frame's depth map and scene map in their cells.
#include "engine/dx9renderer/NiDX9RenderTargetData.h"
#include "gameframework/GFDebug.h"
#include "gameframework/GFRenderer.h"
#include "gfshader/tests/GFFrameTest.h"

namespace
{
constexpr ui32x WIDTH = 160, HEIGHT = 120;

class DebugRenderTargetTest : public GFFrameTest
{
};

// A read-back surface.
D3D9_SImage Read(IDirect3DSurface9 *_pkSurface)
{
    D3D9_SImage k;
    D3D9_fn_bReadSurface(_pkSurface, k);
    return k;
}
} // namespace

TEST_F(DebugRenderTargetTest, TheGridShowsTheDepthMapAndTheSceneMapInTheirCells)
{
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, true, "<DebugMode><ShowRenderTarget>1</ShowRenderTarget></DebugMode>"), WIDTH, HEIGHT));
    GFRenderer_fn_vConnectDebugLines();
    GFDebug kDebug;
    GFSignal_DirectorCamera()->Fire1(1);
    GFFrame::ReferencePoint kPlayer(NiPoint3(0, 0, 0));
    GFFrame::Scene kScene;
    kScene.Build(m_spRenderer, true);
    GFRenderingProcess kProcess;
    kProcess.Init(kScene.m_spRoot, &m_oContext);
    kProcess.AddShadowRecord(kScene.SunRecord(512));
    GFSetLightConstants(kScene.m_spSun);
    GFSetGlareParams(0.5f, 6.0f, 1.0f);
    kProcess.Render(kScene.m_spCamera, &m_oContext);

    IDirect3DSurface9 *pkBack = nullptr;
    ASSERT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
    const D3D9_SImage kFrame = Read(pkBack);
    pkBack->Release();
    GFRenderTarget *pkDepth = GFRTManager::FindRT("DepthMap_0");
    GFRenderTarget *pkScene = GFRTManager::FindRT("spSceneMap_32BIT");
    ASSERT_TRUE(pkDepth && pkScene);
    const D3D9_SImage kDepth = Read(pkDepth->GetTarget(0)->GetColorSurface());
    const D3D9_SImage kSceneMap = Read(pkScene->GetTarget(0)->GetColorSurface());

    // Each cell against its texture at the same place, away from the cell's border.
    const ui32x uiCellW = WIDTH / 5, uiCellH = HEIGHT / 5;
    auto Check = [&](ui32x _uiRow, ui32x _uiColumn, const D3D9_SImage &_rkTexture, ui32x _uiMask) {
        ui32x uiWrong = 0, uiChecked = 0;
        for (ui32x y = 2; y + 2 < uiCellH; y += 3)
            for (ui32x x = 2; x + 2 < uiCellW; x += 3)
            {
                const ui32x uiCell = kFrame.m_fn_uiAt(_uiColumn * uiCellW + x, _uiRow * uiCellH + y) & _uiMask;
                const ui32x uiTexel =
                    _rkTexture.m_fn_uiAt((x * _rkTexture.m_uiWidth + uiCellW / 2) / uiCellW, (y * _rkTexture.m_uiHeight + uiCellH / 2) / uiCellH) &
                    _uiMask;
                for (ui32x uiShift = 0; uiShift < 24; uiShift += 8)
                    if (std::abs(i32x((uiCell >> uiShift) & 0xFF) - i32x((uiTexel >> uiShift) & 0xFF)) > 24)
                    {
                        uiWrong++;
                        break;
                    }
                uiChecked++;
            }
        EXPECT_LE(uiWrong, uiChecked / 20) << "cell " << _uiRow << ", " << _uiColumn;
    };
    // The scene map in row 0, column 0; the depth map (its red channel) in row 1, column 0.
    Check(0, 0, kSceneMap, 0xFFFFFF);
    Check(1, 0, kDepth, 0xFF0000);
    // The depth map really holds casters: its cell is not all the cleared white.
    bool bNearer = false;
    for (ui32x y = 1; y + 1 < uiCellH; y++)
        for (ui32x x = 1; x + 1 < uiCellW; x++)
            bNearer = bNearer || ((kFrame.m_fn_uiAt(x, uiCellH + y) >> 16) & 0xFF) < 0xE0;
    EXPECT_TRUE(bNearer);
    // Cells nobody filled show the frame itself: the far corner is the lit ground.
    EXPECT_EQ(kFrame.m_fn_uiAt(WIDTH - 8, HEIGHT - 8) & 0xFFFFFF, kSceneMap.m_fn_uiAt(WIDTH - 8, HEIGHT - 8) & 0xFFFFFF);
    GFSignal_DirectorCamera()->Fire1(0);
    kProcess.Shutdown();
}
