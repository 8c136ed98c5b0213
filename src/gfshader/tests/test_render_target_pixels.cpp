// Pixel rules for the float, float cube and hardware shadow-map render targets: each is made
// current, drawn into by the device and read back from its own surfaces. Float targets keep
// values above one and come back upright; every cube face keeps its own drawing; the shadow
// map's depth texture is the depth buffer its colour target is tested against.
#include "engine/dx9renderer/NiDX9RenderTargetData.h"
#include "gfshader/GFRenderTarget.h"
#include "gfshader/tests/GFShaderTest.h"
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/d3d9/D3DX9.h"
#include <cmath>
#include <cstring>

namespace
{
// The edge length in texels of every target here. Being even, it puts the middle of clip space
// exactly between texels 7 and 8.
constexpr ui32x SIZE = 16;

// Passes positions on as clip coordinates with no matrix, and gives white so that the pixel
// shader's constant comes out unchanged.
const char *const s_pcVertex = R"(
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(float4 pos : POSITION)
{
    VS_OUT o;
    o.pos = float4(pos.xyz, 1);
    o.col = float4(1, 1, 1, 1);
    return o;
}
)";
// The output is the constant in c0, which is how DrawRect writes values above one that a packed
// vertex colour could not hold.
const char *const s_pcPixel = R"(
float4 Value : register(c0);
float4 main(float4 col : COLOR0) : COLOR0 { return Value * col; }
)";

// Expands a 16-bit float: one sign bit, five exponent bits with a bias of 15, ten mantissa bits.
// 0x3E00 has exponent 15 and mantissa 512, which gives (1 + 512 / 1024) * 2^0 = 1.5. A zero
// exponent has no implied one, and so zero decodes to zero.
f32x HalfToFloat(ui16x _us)
{
    const i32x iExponent = (_us >> 10) & 0x1F;
    const f32x fMantissa = f32x(_us & 0x3FF);
    f32x f = iExponent ? std::ldexp(1.0f + fMantissa / 1024.0f, iExponent - 15) : std::ldexp(fMantissa / 1024.0f, -14);
    return (_us & 0x8000) ? -f : f;
}

// Owns one vertex and one pixel shader for drawing plain rectangles and can read float surfaces
// back. A test makes a target current through IsUsable, draws with DrawRect, then takes the target
// off the device before reading.
class RenderTargetPixelTest : public GFRendererTest
{
protected:
    void SetUp() override
    {
        GFRendererTest::SetUp();
        // A skip inside the base SetUp leaves that function alone, so it has to be asked for here
        // before a renderer is made.
        if (IsSkipped())
            return;
        // The linker is set globally and not on the device, which is why TearDown has to take it
        // out again.
        D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
        ASSERT_NE(Make(D3D9_fn_roPreset("sm3"), 64, 32), nullptr) << NiDX9Renderer::GetLastErrorString();
        ASSERT_EQ(GFD3D::InitDeviceCaps(), 1);
        // Borrowed from the renderer and never released here.
        m_pkDevice = m_spRenderer->GetD3DDevice();
        m_pkVertex = Compile(s_pcVertex, "vs_2_0", true);
        m_pkPixel = Compile(s_pcPixel, "ps_2_0", false);
    }
    void TearDown() override
    {
        // TearDown also runs after a skip or a failed SetUp, so each pointer is tested before use.
        // The order matters: shaders leave the device before they are released, the render target
        // group is reset before the manager is deleted, and the base goes last because the steps
        // above still need the renderer.
        if (m_pkDevice)
        {
            m_pkDevice->SetVertexShader(nullptr);
            m_pkDevice->SetPixelShader(nullptr);
        }
        if (m_pkVertex)
            m_pkVertex->Release();
        if (m_pkPixel)
            m_pkPixel->Release();
        if (m_spRenderer)
            m_spRenderer->SetRenderTargetGroup(nullptr);
        GFRTManager::DeleteInstance();
        GFContext::SetCurrent(nullptr);
        D3D9_fn_vSetShaderLinker(nullptr);
        GFRendererTest::TearDown();
    }
    // Returns the shader as IUnknown so that both kinds can be stored and released alike; DrawRect
    // casts them back. The caller owns the reference. The result is null when compiling fails, and
    // the tests assert on that before drawing.
    IUnknown *Compile(const char *_pcSource, const char *_pcProfile, bool _bVertex)
    {
        ID3DXBuffer *pkCode = nullptr, *pkErrors = nullptr;
        HRESULT hr = D3DXCompileShader(_pcSource, UINT(std::strlen(_pcSource)), nullptr, nullptr, "main", _pcProfile, 0, &pkCode, &pkErrors,
                                       nullptr);
        // Any compiler message fails the test, a mere warning included, even if code was produced.
        if (pkErrors)
        {
            ADD_FAILURE() << static_cast<const char *>(pkErrors->GetBufferPointer());
            pkErrors->Release();
        }
        if (FAILED(hr) || !pkCode)
            return nullptr;
        const DWORD *pdw = static_cast<const DWORD *>(pkCode->GetBufferPointer());
        IUnknown *pk = nullptr;
        if (_bVertex)
        {
            IDirect3DVertexShader9 *pkShader = nullptr;
            EXPECT_EQ(m_pkDevice->CreateVertexShader(pdw, &pkShader), D3D_OK);
            pk = pkShader;
        }
        else
        {
            IDirect3DPixelShader9 *pkShader = nullptr;
            EXPECT_EQ(m_pkDevice->CreatePixelShader(pdw, &pkShader), D3D_OK);
            pk = pkShader;
        }
        // The device keeps its own copy of the shader code, so the buffer can go as soon as the
        // shader exists.
        pkCode->Release();
        return pk;
    }
    // A rectangle in clip space (y up, as Direct3D has it) at a depth, in the given value.
    void DrawRect(f32x _fLeft, f32x _fTop, f32x _fRight, f32x _fBottom, f32x _fDepth, const f32x *_pfValue)
    {
        // Strip order: top left, top right, bottom left, bottom right, so the two triangles share
        // the diagonal and cover the rectangle once.
        const f32x afQuad[4][3] = {{_fLeft, _fTop, _fDepth}, {_fRight, _fTop, _fDepth}, {_fLeft, _fBottom, _fDepth}, {_fRight, _fBottom, _fDepth}};
        m_pkDevice->SetVertexShader(static_cast<IDirect3DVertexShader9 *>(m_pkVertex));
        m_pkDevice->SetPixelShader(static_cast<IDirect3DPixelShader9 *>(m_pkPixel));
        m_pkDevice->SetPixelShaderConstantF(0, _pfValue, 1);
        m_pkDevice->SetFVF(D3DFVF_XYZ);
        // With culling off, the winding of the corners does not matter.
        m_pkDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_pkDevice->BeginScene();
        // Two triangles from four vertices of 12 bytes, three floats each. The target and the
        // depth states are whatever the caller has set.
        EXPECT_EQ(m_pkDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, afQuad, 12), D3D_OK);
        m_pkDevice->EndScene();
    }
    // The surface's texels through a system-memory copy, as 32-bit words per texel and channel.
    std::vector<f32x> ReadFloats(IDirect3DSurface9 *_pkSurface, ui32x &_ruiChannels)
    {
        std::vector<f32x> kTexels;
        D3DSURFACE_DESC kDesc = {};
        if (!_pkSurface || FAILED(_pkSurface->GetDesc(&kDesc)))
            return kTexels;
        // R32F holds one full float per texel. Any other format is read as four half floats, so
        // callers should pass no further formats.
        _ruiChannels = kDesc.Format == D3DFMT_R32F ? 1 : 4;
        IDirect3DSurface9 *pkCopy = nullptr;
        // A render target cannot be locked directly. GetRenderTargetData needs a system-memory
        // surface of the same size and format to copy into.
        EXPECT_EQ(m_pkDevice->CreateOffscreenPlainSurface(kDesc.Width, kDesc.Height, kDesc.Format, D3DPOOL_SYSTEMMEM, &pkCopy, nullptr), D3D_OK);
        if (!pkCopy)
            return kTexels;
        EXPECT_EQ(m_pkDevice->GetRenderTargetData(_pkSurface, pkCopy), D3D_OK);
        D3DLOCKED_RECT kLocked = {};
        if (SUCCEEDED(pkCopy->LockRect(&kLocked, nullptr, D3DLOCK_READONLY)))
        {
            for (ui32x uiY = 0; uiY < kDesc.Height; uiY++)
            {
                // Rows are found through the pitch, since a locked row may be longer than its
                // texels.
                const ui8x *puc = static_cast<const ui8x *>(kLocked.pBits) + size_t(uiY) * ui32x(kLocked.Pitch);
                // Counts values and not texels: a row of 16 texels with four channels gives 64
                // half floats.
                for (ui32x uiX = 0; uiX < kDesc.Width * _ruiChannels; uiX++)
                {
                    if (kDesc.Format == D3DFMT_R32F)
                    {
                        f32x f;
                        std::memcpy(&f, puc + 4 * uiX, 4);
                        kTexels.push_back(f);
                    }
                    else
                    {
                        ui16x us;
                        std::memcpy(&us, puc + 2 * uiX, 2);
                        kTexels.push_back(HalfToFloat(us));
                    }
                }
            }
            pkCopy->UnlockRect();
        }
        pkCopy->Release();
        return kTexels;
    }

    IDirect3DDevice9 *m_pkDevice = nullptr;
    // Both shaders are references owned by the fixture and released in TearDown.
    IUnknown *m_pkVertex = nullptr;
    IUnknown *m_pkPixel = nullptr;
};
} // namespace

TEST_F(RenderTargetPixelTest, FloatTargetsKeepValuesAboveOneUpright)
{
    // Asserted here because a failed Compile leaves a null shader without ending SetUp.
    ASSERT_NE(m_pkVertex, nullptr);
    ASSERT_NE(m_pkPixel, nullptr);
    struct Case
    {
        i32x m_iType;
        D3DFORMAT m_eFormat;
        ui32x m_uiFaces;
    };
    const Case akCases[] = {{GFRT_eFloatTexture, D3DFMT_R32F, 1}, {GFRT_eFloatCubeMap, D3DFMT_A16B16G16R16F, 6}};
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_iType);
        GFRenderTargetPtr spTarget;
        ASSERT_TRUE(GFRTManager::GetRT(spTarget, GFRenderTargetDesc(i32x(SIZE), rk.m_iType == GFRT_eFloatTexture ? "float" : "cube",
                                                                    rk.m_iType, true)));
        // The targets have a depth buffer that this test never clears, so the depth test is
        // switched off to keep old contents from rejecting the rectangle.
        m_pkDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
        // Each face in turn: cleared, then its upper half drawn in its own value.
        for (ui32x uiFace = 0; uiFace < rk.m_uiFaces; uiFace++)
        {
            // More than a query: it makes the face the current target, so the clear and the draw
            // below go to that face.
            ASSERT_TRUE(spTarget->IsUsable(0, uiFace)) << "face " << uiFace;
            m_pkDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            // The first channel tells the faces apart, from 1.5 on face 0 to 6.5 on face 5. All
            // these values are exact in both formats, so the checks can compare for equality.
            const f32x afValue[4] = {1.5f + f32x(uiFace), 0.25f, 3.0f, 1.0f};
            // Clip y from 1 to 0 covers rows 0 to 7 of 16, and the bottom edge itself belongs to
            // row 8, which stays clear.
            DrawRect(-1.0f, 1.0f, 1.0f, 0.0f, 0.5f, afValue);
        }
        m_spRenderer->SetRenderTargetGroup(nullptr);
        // Reading starts after all faces are drawn, so a face overwritten by a later one would
        // show the wrong value.
        for (ui32x uiFace = 0; uiFace < rk.m_uiFaces; uiFace++)
        {
            SCOPED_TRACE("face " + std::to_string(uiFace));
            IDirect3DSurface9 *pkSurface = spTarget->GetTarget(uiFace)->GetColorSurface();
            D3DSURFACE_DESC kDesc = {};
            ASSERT_EQ(pkSurface->GetDesc(&kDesc), D3D_OK);
            EXPECT_EQ(kDesc.Format, rk.m_eFormat);
            ui32x uiChannels = 0;
            std::vector<f32x> kTexels = ReadFloats(pkSurface, uiChannels);
            ASSERT_EQ(kTexels.size(), size_t(SIZE) * SIZE * uiChannels);
            // Texels lie row by row with their channels together: x = 7, y = 8, channel 2 of four
            // is (8 * 16 + 7) * 4 + 2 = 542.
            auto fnAt = [&](ui32x _uiX, ui32x _uiY, ui32x _uiChannel) { return kTexels[(size_t(_uiY) * SIZE + _uiX) * uiChannels + _uiChannel]; };
            for (ui32x uiX : {0u, 7u, 15u})
            {
                // Row 0 is the top row: the drawn half.
                EXPECT_EQ(fnAt(uiX, 0, 0), 1.5f + f32x(uiFace));
                EXPECT_EQ(fnAt(uiX, SIZE / 2 - 1, 0), 1.5f + f32x(uiFace));
                EXPECT_EQ(fnAt(uiX, SIZE / 2, 0), 0.0f);
                EXPECT_EQ(fnAt(uiX, SIZE - 1, 0), 0.0f);
                // The one-channel format has nothing but red to compare.
                if (uiChannels == 4)
                {
                    EXPECT_EQ(fnAt(uiX, 0, 1), 0.25f);
                    EXPECT_EQ(fnAt(uiX, 0, 2), 3.0f);
                }
            }
        }
    }
}

TEST_F(RenderTargetPixelTest, TheShadowMapsDepthTextureHidesWhatLiesBehind)
{
    ASSERT_NE(m_pkVertex, nullptr);
    GFRenderTargetPtr spTarget;
    ASSERT_TRUE(GFRTManager::GetRT(spTarget, GFRenderTargetDesc(i32x(SIZE), "shadow", GFRT_eHardwareShadowMap, true)));
    ASSERT_TRUE(spTarget->IsUsable(0, 0));
    NiDX9TextureRenderTarget *pkTarget = spTarget->GetTarget();
    IDirect3DSurface9 *pkDepth = nullptr;
    ASSERT_EQ(m_pkDevice->GetDepthStencilSurface(&pkDepth), D3D_OK);
    D3DSURFACE_DESC kDepth = {};
    pkDepth->GetDesc(&kDepth);
    // GetDepthStencilSurface added a reference. It is given back before the comparison, which
    // needs the pointer's value and not the object.
    pkDepth->Release();
    EXPECT_EQ(pkDepth, pkTarget->GetDepthStencilSurface());
    EXPECT_EQ(kDepth.Format, D3DFMT_D24S8);
    EXPECT_EQ(kDepth.Usage & D3DUSAGE_DEPTHSTENCIL, ui32x(D3DUSAGE_DEPTHSTENCIL));

    // Depth starts at 1.0, the far end, so the first drawing passes everywhere.
    m_pkDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    m_pkDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_pkDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    m_pkDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Near in the upper left quarter, then far over everything.
    const f32x afRed[4] = {1, 0, 0, 1}, afGreen[4] = {0, 1, 0, 1};
    DrawRect(-1.0f, 1.0f, 0.0f, 0.0f, 0.2f, afRed);
    // In the upper left quarter 0.8 is not below or equal to the stored 0.2, so red stays.
    // Elsewhere 0.8 is tested against the cleared 1.0 and green is written. Drawing the near
    // rectangle first is what makes the depth test matter.
    DrawRect(-1.0f, 1.0f, 1.0f, -1.0f, 0.8f, afGreen);
    m_spRenderer->SetRenderTargetGroup(nullptr);

    D3D9_SImage kImage;
    ASSERT_TRUE(D3D9_fn_bReadSurface(pkTarget->GetColorSurface(), kImage));
    ASSERT_EQ(kImage.m_uiWidth, SIZE);
    struct Rule
    {
        ui32x m_uiX, m_uiY, m_uiColour;
    };
    // The points sit on both sides of the quarter's border: (7, 7) is its last texel, (8, 0) and
    // (0, 8) are the first ones beyond it.
    const Rule akRules[] = {{0, 0, 0xFF0000}, {7, 7, 0xFF0000}, {8, 0, 0x00FF00}, {15, 7, 0x00FF00},
                            {0, 8, 0x00FF00}, {7, 15, 0x00FF00}, {15, 15, 0x00FF00}};
    for (const Rule &rk : akRules)
        EXPECT_EQ(kImage.m_fn_uiAt(rk.m_uiX, rk.m_uiY) & 0xFFFFFF, rk.m_uiColour) << rk.m_uiX << ", " << rk.m_uiY;
    // What the shadow passes sample is that depth texture.
    auto *pkData = dynamic_cast<NiDX9TextureData *>(spTarget->GetTexture()->GetRendererData());
    ASSERT_NE(pkData, nullptr);
    IDirect3DSurface9 *pkLevel = nullptr;
    ASSERT_EQ(static_cast<IDirect3DTexture9 *>(pkData->GetD3DTexture())->GetSurfaceLevel(0, &pkLevel), D3D_OK);
    // The same surface pointer shows that the texture's top level is the depth buffer itself, so
    // no copy is needed between drawing and sampling.
    EXPECT_EQ(pkLevel, pkTarget->GetDepthStencilSurface());
    pkLevel->Release();
}
