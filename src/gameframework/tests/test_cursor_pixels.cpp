// The software cursor on a read-back frame: moved by "MouseMove", drawn at "PostRenderTick" over
// what the frame holds, at the integer position, in its image's colours, with its transparent
// texels letting the frame show through.
#include "basic/tests/TempFolder.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "gameframework/GFRenderer.h"
#include "gfshader/GFContext.h"
#include <fstream>
#include <memory>

namespace
{
// A 32 x 32 uncompressed 32-bit TGA, top row first: blue with a red 4 x 4 top-left corner and
// a transparent bottom band of four rows.
std::string WriteCursorImage(Test_CTempFolder &_roFolder)
{
    std::string o(18, '\0');
    o[2] = 2;
    o[12] = 32, o[14] = 32, o[16] = 32, o[17] = 0x28;
    for (ui32x ui = 0; ui < 32 * 32; ui++)
    {
        const ui32x uiX = ui % 32, uiY = ui / 32;
        if (uiY >= 28)
            o += std::string("\x00\xFF\x00\x00", 4); // green, alpha 0: must not show
        else if (uiX < 4 && uiY < 4)
            o += std::string("\x00\x00\xFF\xFF", 4); // B G R A: red
        else
            o += std::string("\xFF\x00\x00\xFF", 4); // blue
    }
    std::string oPath = _roFolder.m_fn_oPath("cursor.tga");
    std::ofstream(oPath, std::ios::binary) << o;
    return oPath;
}

class CursorPixelTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NE(Create(Params(64, 48)), nullptr);
        m_oImage = WriteCursorImage(m_oFolder);
    }
    // A frame cleared to grey, then whatever "PostRenderTick" draws, read back.
    D3D9_SImage Frame()
    {
        m_spRenderer->SetBackgroundColor(NiColor(0.5f, 0.5f, 0.5f));
        EXPECT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        RegSignal_PostRenderTick()->Fire1(0.0f);
        IDirect3DSurface9 *pkBack = nullptr;
        EXPECT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
        D3D9_SImage kImage;
        EXPECT_TRUE(D3D9_fn_bReadSurface(pkBack, kImage));
        if (pkBack)
            pkBack->Release();
        return kImage;
    }
    Test_CTempFolder m_oFolder;
    std::string m_oImage;
};

struct PixelRule
{
    i32x m_iDX, m_iDY; // from the cursor's position
    ui32x m_uiColour;
};
constexpr ui32x GREY = 0x808080, RED = 0xFF0000, BLUE = 0x0000FF;
// The image's corners and edges, and the frame just outside them and under the clear band.
const PixelRule s_akRules[] = {
    {0, 0, RED},    {3, 3, RED},     {4, 0, BLUE},   {0, 4, BLUE},   {31, 0, BLUE},  {31, 27, BLUE}, {0, 27, BLUE},
    {-1, 0, GREY},  {0, -1, GREY},   {32, 5, GREY},  {0, 28, GREY},  {16, 31, GREY}, {31, 31, GREY}, {16, 32, GREY},
};

bool Near(ui32x _uiA, ui32x _uiB)
{
    for (ui32x uiShift = 0; uiShift < 24; uiShift += 8)
    {
        const i32x iA = i32x((_uiA >> uiShift) & 0xFF), iB = i32x((_uiB >> uiShift) & 0xFF);
        if (std::abs(iA - iB) > 2)
            return false;
    }
    return true;
}
} // namespace

TEST_F(CursorPixelTest, TheSoftwareCursorIsDrawnAtItsPositionAfterTheFrame)
{
    GFContext kContext;
    kContext.m_bHardwareMouse = 0;
    std::unique_ptr<GFCursor> poCursor(GFRenderer_fn_poNewCursor(kContext));
    ASSERT_NE(dynamic_cast<GFSoftwareCursor *>(poCursor.get()), nullptr);
    ASSERT_TRUE(poCursor->Create(m_spRenderer, m_oImage.c_str(), 64, 48, 0, 0));
    auto poLink = std::make_unique<GFCursorLink>(poCursor.get());

    struct Position
    {
        f32x m_fX, m_fY;
        i32x m_iX, m_iY;
    };
    const Position akPositions[] = {{20.9f, 10.2f, 20, 10}, {5.0f, 12.99f, 5, 12}};
    for (const Position &rkAt : akPositions)
    {
        SCOPED_TRACE(std::to_string(rkAt.m_fX) + ", " + std::to_string(rkAt.m_fY));
        RegSignal_MouseMove()->Fire2(rkAt.m_fX, rkAt.m_fY);
        D3D9_SImage kFrame = Frame();
        ASSERT_EQ(kFrame.m_uiWidth, 64u);
        for (const PixelRule &rk : s_akRules)
        {
            const ui32x uiX = ui32x(rkAt.m_iX + rk.m_iDX), uiY = ui32x(rkAt.m_iY + rk.m_iDY);
            const ui32x uiPixel = kFrame.m_fn_uiAt(uiX, uiY) & 0xFFFFFF;
            EXPECT_TRUE(Near(uiPixel, rk.m_uiColour)) << "at " << uiX << ", " << uiY << ": " << std::hex << uiPixel;
        }
    }
    // Without the link nothing draws the cursor: the frame keeps its clear colour.
    poLink.reset();
    D3D9_SImage kFrame = Frame();
    for (ui32x uiPixel : kFrame.m_oPixels)
        ASSERT_TRUE(Near(uiPixel & 0xFFFFFF, GREY)) << std::hex << uiPixel;
}
