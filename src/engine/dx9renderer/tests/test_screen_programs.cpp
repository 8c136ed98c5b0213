// Screen geometry drawn through a pass with its own programs and declaration: the texture
// coordinates of the screen elements reach the vertex program as they were given.
#include "RendererTest.h"
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/dx9renderer/NiD3DShader.h"
#include "engine/dx9renderer/NiD3DShaderDeclaration.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/main/NiScreenGeometry.h"
#include "platform/d3d9/D3D9_Shader.h"
#include <cstdlib>
#include <cstring>

namespace
{
// Draws a quad over a 16 x 16 target with programs that turn texture coordinates into colour, then
// compares pixels of the back buffer with the coordinates they should show. The fixture prepares
// the shader factory, the renderer and the program creator's link; MakeShader compiles the
// programs and joins them to a two-entry declaration; Draw renders one frame and returns its
// image. Coordinates that are lost or swapped on the way thus show as a wrong colour at a known
// pixel. SIZE has to stay 16 while the vertex program divides by 8, half the side of the target.
constexpr ui32x SIZE = 16;

// Pixel positions of a 16 x 16 target straight to clip space; the colour is the coordinates.
const char *const s_pcVertex = R"(
struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VS_OUT main(float4 pos : POSITION, float2 uv : TEXCOORD0)
{
    VS_OUT o;
    o.pos = float4(pos.x / 8.0 - 1.0, 1.0 - pos.y / 8.0, 0.5, 1.0);
    o.uv = uv;
    return o;
}
)";
// Red carries u and green carries v, so one pixel shows both coordinates; blue is 0 wherever the
// quad is drawn.
const char *const s_pcPixel = R"(
float4 main(float2 uv : TEXCOORD0) : COLOR0 { return float4(uv.x, uv.y, 0.0, 1.0); }
)";

class ScreenProgramTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip or a failure in the base SetUp returns from that function alone, so the derived
        // one has to test for the skip itself before it touches the renderer.
        if (IsSkipped())
            return;
        D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
        // The factory comes before the renderer, because creating a renderer stores its link in
        // the shader factory.
        NiD3DShaderFactory::Create();
        NiDX9Renderer::CreateParams k = Params(SIZE, SIZE);
        k.m_uiDeviceKind = NiDX9Renderer::DEVDESC_HAL_HWVERTEX;
        ASSERT_NE(Create(k), nullptr) << NiDX9Renderer::GetLastErrorString();
        NiD3DProgramCreator::SetD3DRenderer(m_spRenderer);
        m_spState = new NiPropertyState;
    }
    // GoogleTest runs this after a skipped SetUp too, hence the second test for a skip. The
    // property state and the creator's link go before the base TearDown, and the shader factory
    // goes last.
    void TearDown() override
    {
        m_spState = nullptr;
        if (!IsSkipped())
            NiD3DProgramCreator::SetD3DRenderer(nullptr);
        RendererTest::TearDown();
        NiD3DShaderFactory::Shutdown();
    }
    // One pass with the two programs, position and first texture coordinates packed by the
    // declaration (the layout full-screen draws use).
    NiD3DShader *MakeShader()
    {
        NiD3DVertexShader *pkVertex = m_kHLSL.CreateVertexShaderFromBuffer(s_pcVertex, ui32x(std::strlen(s_pcVertex)), "ScreenV", "main",
                                                                           "vs_2_0", nullptr, 0, false);
        NiD3DPixelShader *pkPixel =
            m_kHLSL.CreatePixelShaderFromBuffer(s_pcPixel, ui32x(std::strlen(s_pcPixel)), "ScreenP", "main", "ps_2_0");
        EXPECT_NE(pkVertex, nullptr);
        EXPECT_NE(pkPixel, nullptr);
        // EXPECT_NE records a failure and carries on, and the ASSERT macros cannot be used in a
        // function that returns a value. The null result is caught by the caller's ASSERT_NE.
        if (!pkVertex || !pkPixel)
            return nullptr;
        NiD3DShader *pkShader = new NiD3DShader("ScreenProgram");
        NiD3DPass *pkPass = NiD3DPass::CreateNewPass();
        pkPass->SetVertexShader(pkVertex);
        pkPass->SetPixelShader(pkPixel);
        pkShader->AppendPass(pkPass);
        // Gives up the reference from CreateNewPass. It follows AppendPass so that the shader
        // already holds the pass when this one is dropped.
        pkPass->DecRefCount();
        // Two entries in one stream: three floats of position at offset 0 and two of texture
        // coordinates at 12, which makes 20 bytes a vertex.
        NiD3DShaderDeclaration *pkDecl = NiD3DShaderDeclaration::Create(m_spRenderer, 2, 1);
        pkDecl->SetEntryByParameter(0, 0, NiD3DShaderDeclaration::PARAM_POSITION, D3DDECLTYPE_FLOAT3, 0);
        pkDecl->SetEntryByParameter(1, 7, NiD3DShaderDeclaration::PARAM_TEXCOORD0, D3DDECLTYPE_FLOAT2, 0);
        pkShader->SetShaderDecl(pkDecl);
        EXPECT_TRUE(pkShader->Initialize(m_spRenderer));
        return pkShader;
    }
    D3D9_SImage Draw(NiGeometry *_pkGeometry)
    {
        // Blue is the one channel the pixel program leaves at 0, so a pixel the quad misses reads
        // 255 there and fails the comparison.
        m_spRenderer->SetBackgroundColor(NiColor(0.0f, 0.0f, 1.0f));
        EXPECT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        m_spRenderer->BeginFrame();
        m_spRenderer->SetCurrentPropertyState(m_spState);
        m_spRenderer->RenderShape(static_cast<NiTriShape *>(_pkGeometry));
        m_spRenderer->EndFrame();
        IDirect3DSurface9 *pkBack = nullptr;
        EXPECT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
        D3D9_SImage kImage;
        EXPECT_TRUE(pkBack && D3D9_fn_bReadSurface(pkBack, kImage));
        // GetBackBuffer adds a reference to the surface. It must be released, since a back buffer
        // still held makes a later device reset fail.
        if (pkBack)
            pkBack->Release();
        return kImage;
    }

    NiD3DHLSLProgramCreator m_kHLSL;
    NiPropertyStatePtr m_spState;
};

// Compares the three low bytes one by one and ignores the top byte, alpha. The bytes become signed
// first, so that a negative difference does not wrap: 0x7F against 0x80 differs by 1 and passes a
// tolerance of 3.
bool Near(ui32x _uiA, ui32x _uiB, ui32x _uiTolerance)
{
    for (ui32x uiShift = 0; uiShift < 24; uiShift += 8)
    {
        i32x iA = i32x((_uiA >> uiShift) & 0xFF), iB = i32x((_uiB >> uiShift) & 0xFF);
        if (std::abs(iA - iB) > i32x(_uiTolerance))
            return false;
    }
    return true;
}
} // namespace

TEST_F(ScreenProgramTest, TextureCoordinatesOfScreenElementsReachTheVertexProgram)
{
    NiD3DShaderPtr spShader = MakeShader();
    ASSERT_NE(spShader, nullptr);
    // The whole target, texture coordinates running 0..1 left to right and top to bottom.
    auto *pkUV = new NiPoint2[4]{NiPoint2(0.0f, 0.0f), NiPoint2(0.0f, 1.0f), NiPoint2(1.0f, 1.0f), NiPoint2(1.0f, 0.0f)};
    NiScreenGeometryData *pkData = new NiScreenGeometryData;
    pkData->SetPixelAccurate(true);
    pkData->Insert(0.0f, 0.0f, f32x(SIZE), f32x(SIZE), nullptr, pkUV, 1);
    ASSERT_TRUE(pkData->RebuildFromElements());
    NiPointer<NiScreenGeometry> spQuad = new NiScreenGeometry(pkData);
    spQuad->SetShader(spShader);
    spQuad->Update(0.0f);

    // The second frame draws the same quad with whatever the first left behind in buffers and
    // device state, and has to give the same colours.
    for (ui32x uiFrame = 0; uiFrame < 2; uiFrame++)
    {
        SCOPED_TRACE(uiFrame);
        D3D9_SImage kImage = Draw(spQuad);
        ASSERT_FALSE(kImage.m_oPixels.empty());
        // Direct3D 9 samples pixel x at its left edge (x / 16 of the way across): red grows to
        // the right, green downwards.
        const struct
        {
            // The four corners fix the direction of both axes; the two inner points have different
            // x and y, so swapped coordinates fail there too.
            ui32x m_uiX, m_uiY;
        } akAt[] = {{0, 0}, {15, 0}, {0, 15}, {15, 15}, {8, 4}, {3, 11}};
        for (const auto &rk : akAt)
        {
            // Adding 0.5 before the cast rounds to nearest. At (8, 4) red is 127.5 + 0.5 = 128 and
            // green 63.75 + 0.5 = 64.25, cut to 64, so the expected colour is 0x804000.
            const ui32x uiRed = ui32x(f32x(rk.m_uiX) / SIZE * 255.0f + 0.5f);
            const ui32x uiGreen = ui32x(f32x(rk.m_uiY) / SIZE * 255.0f + 0.5f);
            const ui32x uiExpected = (uiRed << 16) | (uiGreen << 8);
            const ui32x uiGot = kImage.m_fn_uiAt(rk.m_uiX, rk.m_uiY) & 0xFFFFFFu;
            EXPECT_TRUE(Near(uiGot, uiExpected, 3)) << std::hex << uiGot << " wanted " << uiExpected << std::dec << " at " << rk.m_uiX
                                                    << ", " << rk.m_uiY;
        }
    }
    spQuad->SetShader(nullptr);
}
