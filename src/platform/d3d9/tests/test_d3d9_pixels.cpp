// The stand-in's pixels: orientation and Direct3D's conventions, then the fixed-function pipeline
// feature by feature on a small target, with values worked out by hand.
#include "D3D9_TestSupport.h"
#include <cmath>
#include <vector>

// Checks the device's drawing by rendering tiny scenes and comparing chosen pixels of the result
// with colours worked out by hand. Most tests follow one path: create the device, set states,
// clear, draw between BeginScene and EndScene, then read the back buffer. Where many variants
// share a scene, a table of cases drives a loop, and since device states persist from one draw to
// the next, each loop must set or restore what its cases change. Clear colours are usually picked
// so that a draw that never happened shows up. Textures and buffers are unbound and released at
// the end, because the fixture expects the device's count to reach 0.
TEST_F(D3D9Test, ClearFillsTheBackBufferAndRowZeroIsTheTop)
{
    m_fn_vCreate(8, 4);
    ASSERT_EQ(m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    // Right and bottom are exclusive, so this covers row 0 alone. With the rows upside down the
    // red would land in row 3, which the checks below would catch.
    RECT oTop = {0, 0, 8, 1};
    ASSERT_EQ(m_poDevice->Clear(1, &oTop, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    D3D9_SImage oImage = m_fn_oBackBuffer();
    ASSERT_EQ(oImage.m_uiWidth, 8u);
    EXPECT_EQ(oImage.m_fn_uiAt(3, 0), 0xFFFF0000u);
    EXPECT_EQ(oImage.m_fn_uiAt(3, 1), 0xFF102030u);
    EXPECT_EQ(oImage.m_fn_uiAt(7, 3), 0xFF102030u);
}

// Uses exact comparison: with the half-pixel shift each pixel centre falls on a texel centre, so
// no neighbour may bleed in.
TEST_F(D3D9Test, RhwQuadShiftedByHalfAPixelReproducesItsTexels)
{
    m_fn_vCreate(4, 4);
    // Each texel gets its own colour, so a swapped, mirrored or shifted one is noticed. Texel 15
    // has red 15 x 16 = 240, green 255 - 240 = 15 and blue 15 x 7 = 105, that is 0xFFF00F69.
    ui32x aTexels[16];
    for (ui32x i = 0; i < 16; ++i)
        aTexels[i] = 0xFF000000 | (i * 16) << 16 | (255 - i * 16) << 8 | (i * 7);
    IDirect3DTexture9 *poTexture = m_fn_poTexture(4, 4, D3DFMT_A8R8G8B8, aTexels, 16);
    ASSERT_EQ(m_poDevice->BeginScene(), D3D_OK);
    m_poDevice->SetTexture(0, poTexture);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // The depth buffer is not cleared in this test, so depth testing must not decide anything.
    m_poDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_fn_vQuad(4, 4);
    ASSERT_EQ(m_poDevice->EndScene(), D3D_OK);
    D3D9_SImage oImage = m_fn_oBackBuffer();
    for (ui32x i = 0; i < 16; ++i)
        EXPECT_EQ(oImage.m_oPixels[i], aTexels[i]) << "texel " << i;
    // The device holds a reference to a bound texture; unbinding first lets the release below be
    // the last one.
    m_poDevice->SetTexture(0, nullptr);
    poTexture->Release();
}

namespace {

// Pairs of state number and value, applied in list order. The same type carries texture stage
// states in one test and render states in another, which is why the loops cast the number back to
// the enum they need.
typedef std::vector<std::pair<ui32x, DWORD>> TStates;

// One row of the stage table. The lists hold only what differs from the settings the loop lays
// down first, so an empty second list leaves stage 1 disabled.
struct SStageCase {
    const char *m_szName;
    TStates m_oStage0, m_oStage1;
    DWORD m_dwTFactor;
    D3DCOLOR m_uiExpected;
};

// As decimals, the texture is alpha 128, red 96, green 64, blue 32, and the diffuse colour is
// alpha 192, red 192, green 128, blue 64. Changing either one invalidates the expected colours
// below.
constexpr D3DCOLOR TEX = 0x80604020, DIF = 0xC0C08040;

} // namespace

// Texture T = 0x80604020 and diffuse D = 0xC0C08040 through one or two stages; the expected
// colours are the stage formulas worked out on the 8-bit values (x / 255), rounded.
TEST_F(D3D9Test, TextureStageOperationsArgumentsAndModifiers)
{
    m_fn_vCreate(4, 4);
    // A single texel makes the sampled colour the same for every coordinate, so both stages can
    // share it and only the arithmetic is tested.
    IDirect3DTexture9 *poTexture = m_fn_poTexture(1, 1, D3DFMT_A8R8G8B8, &TEX, 4);
    const DWORD C1 = D3DTSS_COLORARG1, C2 = D3DTSS_COLORARG2, C0 = D3DTSS_COLORARG0, OP = D3DTSS_COLOROP;
    // Cases that name no alpha state keep the texture's alpha, hence the 0x80 at the front of most
    // results. "alpha modulate" gives 128 x 192 / 255 = 96, or 0x60, and the dot product writes
    // its result over alpha as well.
    const DWORD A1 = D3DTSS_ALPHAARG1, A2 = D3DTSS_ALPHAARG2, AOP = D3DTSS_ALPHAOP;
    // Traced for red: modulate gives 96 x 192 / 255 = 72 (0x48), and the 4x form reaches 289 and
    // clamps to 0xFF. Add signed gives 96 + 192 - 127.5 = 160.5 (0xA0). Add smooth gives 288 - 72
    // = 216 (0xD8). Blending by diffuse alpha gives 96 x 0.753 + 192 x 0.247 = 120 (0x78). In the
    // temp case stage 0 stores the texture in the temp register, so current is still the diffuse
    // colour when stage 1 multiplies the two.
    const SStageCase aCases[] = {
        {"modulate", {{OP, D3DTOP_MODULATE}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80482008},
        {"modulate2x", {{OP, D3DTOP_MODULATE2X}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80914010},
        {"modulate4x", {{OP, D3DTOP_MODULATE4X}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80FF8020},
        {"add", {{OP, D3DTOP_ADD}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80FFC060},
        {"add signed", {{OP, D3DTOP_ADDSIGNED}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80A04000},
        {"add signed 2x", {{OP, D3DTOP_ADDSIGNED2X}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80FF8100},
        {"subtract", {{OP, D3DTOP_SUBTRACT}, {C1, D3DTA_DIFFUSE}, {C2, D3DTA_TEXTURE}}, {}, 0, 0x80604020},
        {"subtract below zero", {{OP, D3DTOP_SUBTRACT}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80000000},
        {"add smooth", {{OP, D3DTOP_ADDSMOOTH}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80D8A058},
        {"blend diffuse alpha", {{OP, D3DTOP_BLENDDIFFUSEALPHA}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80785028},
        {"blend texture alpha", {{OP, D3DTOP_BLENDTEXTUREALPHA}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80906030},
        {"blend factor alpha", {{OP, D3DTOP_BLENDFACTORALPHA}, {C2, D3DTA_DIFFUSE}}, {}, 0x40FFFFFF, 0x80A87038},
        {"blend current alpha", {{OP, D3DTOP_BLENDCURRENTALPHA}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80785028},
        {"blend texture alpha premultiplied", {{OP, D3DTOP_BLENDTEXTUREALPHAPM}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80C08040},
        {"select arg 2", {{OP, D3DTOP_SELECTARG2}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80C08040},
        {"modulate alpha add colour", {{OP, D3DTOP_MODULATEALPHA_ADDCOLOR}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80C08040},
        {"modulate colour add alpha", {{OP, D3DTOP_MODULATECOLOR_ADDALPHA}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80C8A088},
        {"modulate inverse alpha add colour", {{OP, D3DTOP_MODULATEINVALPHA_ADDCOLOR}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80C08040},
        {"modulate inverse colour add alpha", {{OP, D3DTOP_MODULATEINVCOLOR_ADDALPHA}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x80F8E0B8},
        {"dot product 3 fills alpha too", {{OP, D3DTOP_DOTPRODUCT3}, {C2, D3DTA_DIFFUSE}}, {}, 0, 0x3F3F3F3F},
        {"multiply add", {{OP, D3DTOP_MULTIPLYADD}, {C2, D3DTA_DIFFUSE}, {C0, D3DTA_TFACTOR}}, {}, 0x20202020, 0x80684028},
        {"lerp", {{OP, D3DTOP_LERP}, {C2, D3DTA_DIFFUSE}, {C0, D3DTA_TFACTOR}}, {}, 0x40404040, 0x80A87038},
        {"complement", {{OP, D3DTOP_SELECTARG1}, {C1, D3DTA_TEXTURE | D3DTA_COMPLEMENT}}, {}, 0, 0x809FBFDF},
        {"alpha replicate", {{OP, D3DTOP_SELECTARG1}, {C1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE}}, {}, 0, 0x80808080},
        {"texture factor", {{OP, D3DTOP_SELECTARG1}, {C1, D3DTA_TFACTOR}, {A1, D3DTA_TFACTOR}}, {}, 0x11223344, 0x11223344},
        {"per-stage constant", {{OP, D3DTOP_SELECTARG1}, {C1, D3DTA_CONSTANT}, {A1, D3DTA_CONSTANT}, {D3DTSS_CONSTANT, 0x55667788}}, {}, 0, 0x55667788},
        {"alpha modulate", {{OP, D3DTOP_SELECTARG1}, {C1, D3DTA_DIFFUSE}, {AOP, D3DTOP_MODULATE}, {A2, D3DTA_DIFFUSE}}, {}, 0, 0x60C08040},
        {"result to temp, then current times temp",
         {{OP, D3DTOP_SELECTARG1}, {D3DTSS_RESULTARG, D3DTA_TEMP}},
         {{OP, D3DTOP_MODULATE}, {C1, D3DTA_CURRENT}, {C2, D3DTA_TEMP}, {AOP, D3DTOP_SELECTARG1}, {A1, D3DTA_CURRENT}}, 0, 0xC0482008},
        {"second stage adds its texture",
         {{OP, D3DTOP_SELECTARG1}, {C1, D3DTA_DIFFUSE}},
         {{OP, D3DTOP_ADD}, {C1, D3DTA_TEXTURE}, {C2, D3DTA_CURRENT}, {AOP, D3DTOP_DISABLE}}, 0, 0x80FFC060},
        {"a disabled stage ends the cascade",
         {{OP, D3DTOP_SELECTARG1}, {C1, D3DTA_DIFFUSE}, {AOP, D3DTOP_SELECTARG1}, {A1, D3DTA_DIFFUSE}},
         {{OP, D3DTOP_DISABLE}, {C1, D3DTA_TFACTOR}}, 0, 0xC0C08040},
    };
    for (const SStageCase &c : aCases) {
        ASSERT_EQ(m_poDevice->BeginScene(), D3D_OK);
        // Green is not the expected colour of any case, so a draw that leaves the target alone
        // fails.
        ASSERT_EQ(m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
        m_poDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
        m_poDevice->SetRenderState(D3DRS_TEXTUREFACTOR, c.m_dwTFactor);
        m_poDevice->SetTexture(0, poTexture);
        m_poDevice->SetTexture(1, poTexture);
        // Both stages go back to the same starting point before the case's own entries are
        // applied, so nothing from the previous case remains in these states. COLORARG0 and the
        // stage constant are not reset; the cases that read them set them.
        for (ui32x s = 0; s < 2; ++s) {
            m_poDevice->SetTextureStageState(s, D3DTSS_COLOROP, s ? D3DTOP_DISABLE : D3DTOP_MODULATE);
            m_poDevice->SetTextureStageState(s, D3DTSS_ALPHAOP, s ? D3DTOP_DISABLE : D3DTOP_SELECTARG1);
            m_poDevice->SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            // In stage 0 there is no earlier result, so current means the diffuse colour. That is
            // also why blending by current alpha and by diffuse alpha expect the same 0x785028.
            m_poDevice->SetTextureStageState(s, D3DTSS_COLORARG2, D3DTA_CURRENT);
            m_poDevice->SetTextureStageState(s, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            m_poDevice->SetTextureStageState(s, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
            m_poDevice->SetTextureStageState(s, D3DTSS_RESULTARG, D3DTA_CURRENT);
            // Applied after the defaults, so a case's entry wins over them.
            for (const auto &roState : s ? c.m_oStage1 : c.m_oStage0)
                m_poDevice->SetTextureStageState(s, (D3DTEXTURESTAGESTATETYPE)roState.first, roState.second);
        }
        m_fn_vQuad(4, 4, DIF);
        ASSERT_EQ(m_poDevice->EndScene(), D3D_OK);
        // A tolerance of 1 leaves room for rounding, as with the 160.5 of add signed, which may
        // land on 0xA0 or 0xA1.
        EXPECT_TRUE(Test_fn_bNear(m_fn_oBackBuffer().m_fn_uiAt(2, 1), c.m_uiExpected, 1)) << c.m_szName;
    }
    m_poDevice->SetTexture(0, nullptr);
    m_poDevice->SetTexture(1, nullptr);
    poTexture->Release();
}

// Each case changes a few render states, draws one quad over opaque blue and puts the states back
// before the next case.
TEST_F(D3D9Test, AlphaTestBlendingAndWriteMasks)
{
    m_fn_vCreate(4, 4);
    // These three settings pass the vertex colour through stage 0 untouched, alpha included, so
    // the case's diffuse colour is exactly what the alpha test and the blender receive.
    m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_poDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    m_poDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    struct SCase {
        const char *m_szName;
        TStates m_oStates;
        D3DCOLOR m_uiDiffuse, m_uiExpected;
    };
    // Opaque blue doubles as the expected result wherever the alpha test rejects the quad.
    const D3DCOLOR CLEAR = 0xFF0000FF;
    // Source alpha blending with alpha 0x40 (0.251): red 255 x 0.251 = 64, blue 255 x 0.749 = 191,
    // and alpha is blended too, 64 x 0.251 + 255 x 0.749 = 207, giving 0xCF4000BF. "both source
    // alpha" expects the same although it names ZERO for the destination, since that source mode
    // overrides the destination factor. Reverse subtract takes the source from the destination, so
    // alpha is 255 - 64 = 191 (0xBF).
    const SCase aCases[] = {
        {"alpha 0x80 >= 0x80 passes", {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}, {D3DRS_ALPHAREF, 0x80}}, 0x80FF0000, 0x80FF0000},
        {"alpha 0x80 >= 0x81 fails", {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}, {D3DRS_ALPHAREF, 0x81}}, 0x80FF0000, CLEAR},
        {"alpha 0x80 < 0x80 fails", {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAFUNC, D3DCMP_LESS}, {D3DRS_ALPHAREF, 0x80}}, 0x80FF0000, CLEAR},
        {"alpha 0x80 == 0x80 passes", {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAFUNC, D3DCMP_EQUAL}, {D3DRS_ALPHAREF, 0x80}}, 0x80FF0000, 0x80FF0000},
        {"never", {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAFUNC, D3DCMP_NEVER}}, 0x80FF0000, CLEAR},
        {"source alpha blend", {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}}, 0x40FF0000, 0xCF4000BF},
        {"additive", {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ONE}}, 0x40FF0000, 0xFFFF00FF},
        {"multiplicative", {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR}, {D3DRS_DESTBLEND, D3DBLEND_ZERO}}, 0x40FF00FF, 0x400000FF},
        {"reverse subtract", {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ONE}, {D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT}}, 0x400000FF, 0xBF000000},
        {"both source alpha", {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_ZERO}}, 0x40FF0000, 0xCF4000BF},
        {"blend factor", {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR}, {D3DRS_DESTBLEND, D3DBLEND_INVBLENDFACTOR}, {D3DRS_BLENDFACTOR, 0x80808080}}, 0xFFFF0000, 0xFF80007F},
        {"write red and alpha only", {{D3DRS_COLORWRITEENABLE, 1 | 8}}, 0x40FF8000, 0x40FF00FF},
    };
    for (const SCase &c : aCases) {
        m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, CLEAR, 1.0f, 0);
        m_poDevice->BeginScene();
        for (const auto &roState : c.m_oStates)
            m_poDevice->SetRenderState((D3DRENDERSTATETYPE)roState.first, roState.second);
        m_fn_vQuad(4, 4, c.m_uiDiffuse);
        m_poDevice->EndScene();
        // Undoes exactly the states this case touched; otherwise a failing alpha test or a
        // narrowed write mask would spoil the cases after it.
        for (const auto &roState : c.m_oStates) {
            // Only three states need a value other than 0. For the rest, 0 switches the enables
            // off, and the factors and the reference are not read until a later case enables them
            // again and sets what it needs.
            DWORD dwDefault = roState.first == D3DRS_COLORWRITEENABLE ? 15u
                              : roState.first == D3DRS_BLENDOP ? (DWORD)D3DBLENDOP_ADD
                              : roState.first == D3DRS_ALPHAFUNC ? (DWORD)D3DCMP_ALWAYS : 0u;
            m_poDevice->SetRenderState((D3DRENDERSTATETYPE)roState.first, dwDefault);
        }
        EXPECT_TRUE(Test_fn_bNear(m_fn_oBackBuffer().m_fn_uiAt(1, 2), c.m_uiExpected, 1)) << c.m_szName;
    }
}

namespace {

// Position and normal, six floats without padding, matching the D3DFVF_XYZ | D3DFVF_NORMAL that
// s_fn_vLitQuad sets.
struct SLitVertex {
    f32x x, y, z, nx, ny, nz;
};

// A quad at depth 0.5 with identity transforms, normals as given (towards the viewer by default):
// pixel (x, y) of an 8 x 8 target sees view-space position ((x - 4) / 4, (4 - y) / 4, 0.5). The
// whole target by default; a half-size of 0.01 covers only pixel (4, 4), so that what is lit per
// vertex is what the pixel at the centre gets.
void s_fn_vLitQuad(IDirect3DDevice9 *_poDevice, f32x _nx = 0, f32x _ny = 0, f32x _nz = -1, f32x _fHalf = 1.5f)
{
    // With 1.5 the corners lie outside the visible range of -1 to 1, so the whole target is
    // covered. With 0.01 the quad reaches only 0.01 x 4 = 0.04 pixel to each side of the centre of
    // pixel (4, 4).
    const f32x h = _fHalf;
    // Top left, top right, bottom left: the first triangle is clockwise on screen, so the default
    // culling of counter-clockwise faces keeps it.
    SLitVertex a[4] = {{-h, h, 0.5f, _nx, _ny, _nz}, {h, h, 0.5f, _nx, _ny, _nz},
                       {-h, -h, 0.5f, _nx, _ny, _nz}, {h, -h, 0.5f, _nx, _ny, _nz}};
    _poDevice->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_EQ(_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, a, sizeof(SLitVertex)), D3D_OK);
}

// Fills in a plain white light that callers then adjust. Ambient and specular stay zero, constant
// attenuation of 1 means no fading with distance, and a spot light still needs its Theta and Phi
// set.
D3DLIGHT9 s_fn_oLight(D3DLIGHTTYPE _eType, D3DVECTOR _oPosition, D3DVECTOR _oDirection)
{
    D3DLIGHT9 o = {};
    o.Type = _eType;
    o.Diffuse = {1, 1, 1, 1};
    o.Position = _oPosition;
    o.Direction = _oDirection;
    o.Range = 100.0f;
    o.Attenuation0 = 1.0f;
    o.Falloff = 1.0f;
    return o;
}

} // namespace

// Lights one pixel with each kind of light, then checks ambient and emissive, specular, and where
// the diffuse colour comes from. The later parts reuse light 0 and the states left by the earlier
// ones, so their order matters.
TEST_F(D3D9Test, LightsOfEveryTypeWithAttenuationConeAndMaterialSources)
{
    m_fn_vCreate(8, 8);
    struct SCase {
        const char *m_szName;
        D3DLIGHT9 m_oLight;
        ui32x m_uiX, m_uiY;
        D3DCOLOR m_uiExpected;
    };
    D3DLIGHT9 oDirectional = s_fn_oLight(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, 1});
    // Light along +z meets a normal along -z head on, so N.L is 1 and the pixel shows the light's
    // own colour: 1, 0.5 and 0.25 become 0xFF, 0x80 and 0x40.
    oDirectional.Diffuse = {1, 0.5f, 0.25f, 1};
    // Same axis, opposite way: N.L is -1, which clamps to no light instead of subtracting.
    D3DLIGHT9 oBehind = s_fn_oLight(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, -1});
    // The light sits at z = -1.5 and the quad at 0.5, so the distance is 2.
    D3DLIGHT9 oPoint = s_fn_oLight(D3DLIGHT_POINT, {0, 0, -1.5f}, {0, 0, 0});
    // The helper's constant term has to go, or it would join the sum: 1 / (1 + 2) instead of the
    // intended 1 / (0 + 1 x 2) = 0.5, which is the expected 0x7F.
    oPoint.Attenuation0 = 0.0f;
    oPoint.Attenuation1 = 1.0f;
    D3DLIGHT9 oQuadratic = oPoint;
    oQuadratic.Attenuation1 = 0.0f;
    // At distance 2 this gives 1 / (0.25 x 4) = 1, so the point is fully lit again; the tolerance
    // of 2 admits 0xFD to 0xFF.
    oQuadratic.Attenuation2 = 0.25f;
    D3DLIGHT9 oOutOfRange = oPoint;
    // Just short of the distance of 2, so the light is cut off entirely rather than dimmed.
    oOutOfRange.Range = 1.9f;
    D3DLIGHT9 oSpot = s_fn_oLight(D3DLIGHT_SPOT, {0, 0, -1.5f}, {0, 0, 1});
    // Theta and Phi are whole cone angles, so the comparisons use their halves, 0.25 and 0.5
    // radians. On the axis rho is 1, above cos(0.25) = 0.969, and the light is at full strength.
    oSpot.Theta = 0.5f;
    oSpot.Phi = 1.0f;
    // Moved aside by 0.75: rho = 2 / 2.136 = 0.936, between cos(0.25) and cos(0.5): falloff
    // (0.936 - 0.878) / (0.969 - 0.878) = 0.643, times N.L 0.936 = 0.602.
    D3DLIGHT9 oSpotAside = oSpot;
    // 0.602 x 255 is about 153.5, the 0x9A expected below.
    oSpotAside.Position.x = 0.75f;
    D3DLIGHT9 oSpotFar = oSpot;
    // The distance grows to 2.83 and rho falls to 2 / 2.83 = 0.707, below cos(0.5) = 0.878, so the
    // pixel lies outside the outer cone.
    oSpotFar.Position.x = 2.0f;
    const SCase aCases[] = {
        {"directional facing", oDirectional, 4, 4, 0xFFFF8040},
        {"directional from behind", oBehind, 4, 4, 0xFF000000},
        {"point, linear attenuation at distance 2", oPoint, 4, 4, 0xFF7F7F7F},
        {"point, quadratic attenuation at distance 2", oQuadratic, 4, 4, 0xFFFDFDFD},
        {"point beyond its range", oOutOfRange, 4, 4, 0xFF000000},
        {"spot, inside the inner cone", oSpot, 4, 4, 0xFFFEFEFE},
        {"spot, between the cones", oSpotAside, 4, 4, 0xFF9A9A9A},
        {"spot, outside the outer cone", oSpotFar, 4, 4, 0xFF000000},
    };
    D3DMATERIAL9 oMaterial = {};
    // Only diffuse is set, so an unlit pixel comes out black, while the material's alpha of 1
    // keeps it opaque.
    oMaterial.Diffuse = {1, 1, 1, 1};
    for (const SCase &c : aCases) {
        m_poDevice->SetMaterial(&oMaterial);
        m_poDevice->SetLight(0, &c.m_oLight);
        m_poDevice->LightEnable(0, TRUE);
        // Depth testing is on by default with the automatic depth buffer, so depth goes back to
        // 1.0 along with the colour.
        m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0);
        m_poDevice->BeginScene();
        // Lighting is worked out at the corners and interpolated, so only a quad this small gives
        // pixel (4, 4) the value of the light at its own position.
        s_fn_vLitQuad(m_poDevice, 0, 0, -1, 0.01f);
        m_poDevice->EndScene();
        EXPECT_TRUE(Test_fn_bNear(m_fn_oBackBuffer().m_fn_uiAt(c.m_uiX, c.m_uiY), c.m_uiExpected, 2)) << c.m_szName;
    }
    // Ambient: the render state plus the lights' ambient parts, times the material's ambient.
    D3DLIGHT9 oAmbient = oBehind;
    // The light still shines from behind, so its diffuse part adds nothing, but its ambient part
    // applies whatever the direction. Render state 0x40 (0.251) plus 0.25 gives 0.501, or 0x80,
    // and red gains the emissive 0.25 to reach 0xC0.
    oAmbient.Ambient = {0.25f, 0.25f, 0.25f, 0};
    oMaterial = {};
    oMaterial.Ambient = {1, 1, 1, 1};
    oMaterial.Emissive = {0.25f, 0, 0, 0};
    // The output's alpha comes from the material's diffuse alpha; its colour stays zero.
    oMaterial.Diffuse.a = 1.0f;
    m_poDevice->SetMaterial(&oMaterial);
    m_poDevice->SetLight(0, &oAmbient);
    m_poDevice->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
    // No clear is needed: the quad has the same depth of 0.5 as the last one, and the default
    // comparison accepts equal depths.
    m_poDevice->BeginScene();
    s_fn_vLitQuad(m_poDevice);
    m_poDevice->EndScene();
    EXPECT_TRUE(Test_fn_bNear(m_fn_oBackBuffer().m_fn_uiAt(4, 4), 0xFFC08080, 1)) << "emissive + ambient";
    // Specular with a local viewer: light and eye along the normal, power 1.
    oMaterial = {};
    // At the centre the directions to the light and to the eye both match the normal, so the half
    // vector does too and N.H is 1. White material specular times the light's blue specular leaves
    // pure blue.
    oMaterial.Specular = {1, 1, 1, 1};
    oMaterial.Power = 1.0f;
    D3DLIGHT9 oShine = s_fn_oLight(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, 1});
    oShine.Diffuse = {0, 0, 0, 0};
    oShine.Specular = {0, 0, 1, 0};
    m_poDevice->SetMaterial(&oMaterial);
    m_poDevice->SetLight(0, &oShine);
    // Takes away the ambient light of the previous step, which is still set on the device.
    m_poDevice->SetRenderState(D3DRS_AMBIENT, 0);
    m_poDevice->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    m_poDevice->BeginScene();
    s_fn_vLitQuad(m_poDevice, 0, 0, -1, 0.01f);
    m_poDevice->EndScene();
    // Alpha comes from the default stage (the texture argument without a texture reads 1).
    EXPECT_TRUE(Test_fn_bNear(m_fn_oBackBuffer().m_fn_uiAt(4, 4), 0xFF0000FF, 2)) << "specular";
    // Diffuse from the vertex colour (material source colour 1).
    struct SColourVertex { f32x x, y, z, nx, ny, nz; D3DCOLOR c; };
    // The vertices are green while the material below is red, so the pixel tells which of the two
    // the lighting used.
    SColourVertex a[4] = {{-1.5f, 1.5f, 0.5f, 0, 0, -1, 0xFF00FF00}, {1.5f, 1.5f, 0.5f, 0, 0, -1, 0xFF00FF00},
                          {-1.5f, -1.5f, 0.5f, 0, 0, -1, 0xFF00FF00}, {1.5f, -1.5f, 0.5f, 0, 0, -1, 0xFF00FF00}};
    m_poDevice->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    oMaterial = {};
    oMaterial.Diffuse = {1, 0, 0, 1};
    m_poDevice->SetMaterial(&oMaterial);
    // This light's green is 0.5, so a green vertex colour gives 0x80 in green and nothing in red;
    // the vertex colour is the default diffuse source.
    m_poDevice->SetLight(0, &oDirectional);
    m_poDevice->BeginScene();
    m_poDevice->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, a, sizeof(SColourVertex));
    m_poDevice->EndScene();
    EXPECT_TRUE(Test_fn_bNear(m_fn_oBackBuffer().m_fn_uiAt(4, 4), 0xFF008000, 1)) << "diffuse from colour 1";
    // The same vertices now have their colour ignored: red material times the light's red of 1
    // gives 0xFF.
    m_poDevice->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    m_poDevice->BeginScene();
    m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, a, sizeof(SColourVertex));
    m_poDevice->EndScene();
    EXPECT_TRUE(Test_fn_bNear(m_fn_oBackBuffer().m_fn_uiAt(4, 4), 0xFFFF0000, 1)) << "diffuse from the material";
}

// Shows the blend through position alone: each world matrix shifts by a different amount, so the
// columns that light up reveal the weighted sum.
TEST_F(D3D9Test, VertexBlendingWithOneTwoAndThreeWeights)
{
    m_fn_vCreate(8, 8);
    // The vertices carry no normals; with lighting off their white colour reaches the pixel
    // directly.
    m_poDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_poDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Matrix 0 stays at its default identity, so the first weight adds no movement. Vectors are
    // rows here, which puts the translation in the last row of the matrix.
    for (ui32x i = 1; i < 4; ++i) {
        D3DMATRIX oWorld = Test_fn_oIdentity();
        oWorld.m[3][0] = (f32x)i;
        m_poDevice->SetTransform(D3DTS_WORLDMATRIX(i), &oWorld);
    }
    // A strip x in [-1.1, -0.6] over pixel columns 0 and 1; the blend moves it right by
    // w1 * 1 + w2 * 2 + w3 * 3, the last weight being what the others leave.
    struct SCase {
        ui32x m_uiWeights;
        f32x m_aWeights[3];
        ui32x m_uiFirstColumn;
    };
    // One weight of 0.5 moves the strip by 0.5 x 1 to [-0.6, -0.1], screen 1.6 to 3.6, so columns
    // 2 and 3. Weights 0.5 and 0.25 leave 0.25 and move it by 0.25 + 0.5 = 0.75, to columns 3 and
    // 4. Three of 0.25 also leave 0.25 and move it by 0.25 + 0.5 + 0.75 = 1.5, to columns 6 and 7.
    const SCase aCases[] = {{1, {0.5f}, 2}, {2, {0.5f, 0.25f}, 3}, {3, {0.25f, 0.25f, 0.25f}, 6}};
    for (const SCase &c : aCases) {
        struct SVertex { f32x x, y, z, w[3]; D3DCOLOR col; };
        std::vector<ui8x> oData;
        // Three position floats, the stored weights and a colour: 20, 24 or 28 bytes. The last
        // weight is implied and never stored.
        ui32x uiStride = 12 + 4 * c.m_uiWeights + 4;
        f32x aCorners[4][2] = {{-1.1f, 1.5f}, {-0.6f, 1.5f}, {-1.1f, -1.5f}, {-0.6f, -1.5f}};
        for (auto &aCorner : aCorners) {
            f32x aFloats[3 + 3] = {aCorner[0], aCorner[1], 0.5f, c.m_aWeights[0], c.m_aWeights[1], c.m_aWeights[2]};
            size_t uiAt = oData.size();
            oData.resize(uiAt + uiStride);
            // Copies only as many weights as the format has; the unused entries of aFloats stay
            // behind, and the colour follows straight after.
            std::memcpy(&oData[uiAt], aFloats, 12 + 4 * c.m_uiWeights);
            D3DCOLOR uiWhite = 0xFFFFFFFF;
            std::memcpy(&oData[uiAt + 12 + 4 * c.m_uiWeights], &uiWhite, 4);
        }
        // Indexed by the number of weights, so entry 0 is just a filler.
        const DWORD aFvf[] = {0, D3DFVF_XYZB1, D3DFVF_XYZB2, D3DFVF_XYZB3};
        // The enum's values for one, two and three weights are 1, 2 and 3, so the count can be
        // passed as it is.
        m_poDevice->SetRenderState(D3DRS_VERTEXBLEND, c.m_uiWeights);
        m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_poDevice->BeginScene();
        m_poDevice->SetFVF(aFvf[c.m_uiWeights] | D3DFVF_DIFFUSE);
        ASSERT_EQ(m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, oData.data(), uiStride), D3D_OK);
        m_poDevice->EndScene();
        D3D9_SImage oImage = m_fn_oBackBuffer();
        for (ui32x x = 0; x < 8; ++x) {
            bool bLit = x == c.m_uiFirstColumn || x == c.m_uiFirstColumn + 1;
            EXPECT_EQ(oImage.m_fn_uiAt(x, 4), bLit ? 0xFFFFFFFFu : 0xFF000000u) << c.m_uiWeights << " weights, column " << x;
        }
    }
}

// The vertices of the first part carry no texture coordinates; the device must derive them from
// position, normal or reflection, and the quarter of the texture that comes out shows where they
// landed.
TEST_F(D3D9Test, TextureCoordinateGenerationAndTransforms)
{
    m_fn_vCreate(8, 8);
    // 2 x 2: red, green / blue, white.
    const ui32x aQuarters[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    IDirect3DTexture9 *poTexture = m_fn_poTexture(2, 2, D3DFMT_A8R8G8B8, aQuarters, 8);
    m_poDevice->SetTexture(0, poTexture);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_poDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Pixel (1, 1) sees position (-0.75, 0.75), which maps to (0.125, 0.125), the red quarter.
    // Pixel (6, 1) sees (0.5, 0.75) and reads (0.75, 0.125), green.
    D3DMATRIX oScreen = {};
    // Position (x, y) to (u, v) = (x / 2 + 1/2, 1/2 - y / 2).
    oScreen.m[0][0] = 0.5f;
    // Negative because y points up on screen while v runs down the texture.
    oScreen.m[1][1] = -0.5f;
    oScreen.m[3][0] = 0.5f;
    oScreen.m[3][1] = 0.5f;
    // The normal (0.6, 0.6, -0.5) becomes u = 0.3 + 0.5 = 0.8 and v = 0.5 - 0.3 = 0.2, the green
    // quarter; the opposite tilt gives (0.2, 0.8), blue.
    D3DMATRIX oNormal = {};
    oNormal.m[0][0] = 0.5f;
    oNormal.m[1][1] = -0.5f;
    oNormal.m[3][0] = 0.5f;
    oNormal.m[3][1] = 0.5f;
    // With E the direction to the eye, (0, 0, -1), the reflection is 2 (E.N) N - E. For the normal
    // tilted by 45 degrees that is (1, 0, -1) - (0, 0, -1) = (1, 0, 0).
    D3DMATRIX oReflection = {};
    oReflection.m[0][0] = 0.3f; // u = 0.3 Rx + 0.3 Rz + 1/2, v = 1/4
    oReflection.m[2][0] = 0.3f;
    oReflection.m[3][0] = 0.5f;
    // No component of R feeds v, so the lookup stays in the top row and only red or green can come
    // out.
    oReflection.m[3][1] = 0.25f;
    struct SCase {
        const char *m_szName;
        DWORD m_dwIndex, m_dwFlags;
        D3DMATRIX m_oMatrix;
        f32x m_aNormal[3];
        ui32x m_uiX, m_uiY;
        D3DCOLOR m_uiExpected;
    };
    const SCase aCases[] = {
        {"camera-space position, top left", D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT2, oScreen, {0, 0, -1}, 1, 1, 0xFFFF0000},
        {"camera-space position, bottom right", D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT2, oScreen, {0, 0, -1}, 6, 6, 0xFFFFFFFF},
        {"camera-space position, top right", D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT2, oScreen, {0, 0, -1}, 6, 1, 0xFF00FF00},
        {"camera-space normal", D3DTSS_TCI_CAMERASPACENORMAL, D3DTTFF_COUNT2, oNormal, {0.6f, 0.6f, -0.5f}, 4, 4, 0xFF00FF00},
        {"camera-space normal, other way", D3DTSS_TCI_CAMERASPACENORMAL, D3DTTFF_COUNT2, oNormal, {-0.6f, -0.6f, -0.5f}, 4, 4, 0xFF0000FF},
        // Facing the viewer, R = (0, 0, -1): u = 0.2. Tilted 45 degrees, R = (1, 0, 0): u = 0.8.
        {"reflection vector back to the viewer", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3DTTFF_COUNT2, oReflection, {0, 0, -1}, 4, 4, 0xFFFF0000},
        {"reflection vector sideways", D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3DTTFF_COUNT2, oReflection, {0.70710678f, 0, -0.70710678f}, 4, 4, 0xFF00FF00},
    };
    for (const SCase &c : aCases) {
        m_poDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.m_dwIndex);
        m_poDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.m_dwFlags);
        m_poDevice->SetTransform(D3DTS_TEXTURE0, &c.m_oMatrix);
        m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_poDevice->BeginScene();
        // The direction to the eye changes across a large quad and would bend the reflection at
        // its corners, so these cases light up only the centre pixel.
        bool bSmall = c.m_dwIndex == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
        s_fn_vLitQuad(m_poDevice, c.m_aNormal[0], c.m_aNormal[1], c.m_aNormal[2], bSmall ? 0.01f : 1.5f);
        m_poDevice->EndScene();
        EXPECT_EQ(m_fn_oBackBuffer().m_fn_uiAt(c.m_uiX, c.m_uiY), c.m_uiExpected) << c.m_szName;
    }
    // Sphere map: a normal facing the viewer reflects to the middle of the map.
    const ui32x aSphere[16] = {0, 0, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0, 0};
    // The coordinates land at (0.5, 0.5), where the four middle texels meet. All four are white,
    // so it does not matter which one point sampling takes. The X8 format reads alpha as 1,
    // whatever the top byte holds.
    IDirect3DTexture9 *poSphere = m_fn_poTexture(4, 4, D3DFMT_X8R8G8B8, aSphere, 16);
    m_poDevice->SetTexture(0, poSphere);
    m_poDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_SPHEREMAP);
    // Otherwise the reflection matrix of the last case would still be applied to the generated
    // coordinates.
    m_poDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    m_poDevice->BeginScene();
    s_fn_vLitQuad(m_poDevice, 0, 0, -1, 0.01f);
    m_poDevice->EndScene();
    EXPECT_EQ(m_fn_oBackBuffer().m_fn_uiAt(4, 4), 0xFFFFFFFFu) << "sphere map";
    // Projected coordinates: (u, v, w) = (1.5, 0.5, 2) reads (0.75, 0.25), the green quarter.
    struct SVertex { f32x x, y, z, u, v, w; };
    SVertex a[4] = {{-1.5f, 1.5f, 0.5f, 1.5f, 0.5f, 2}, {1.5f, 1.5f, 0.5f, 1.5f, 0.5f, 2},
                    {-1.5f, -1.5f, 0.5f, 1.5f, 0.5f, 2}, {1.5f, -1.5f, 0.5f, 1.5f, 0.5f, 2}};
    D3DMATRIX oIdentity = Test_fn_oIdentity();
    m_poDevice->SetTexture(0, poTexture);
    // Replaces the matrix left by the cases above, so the three coordinates arrive unchanged at
    // the division.
    m_poDevice->SetTransform(D3DTS_TEXTURE0, &oIdentity);
    // A plain index with no generation flag goes back to the coordinates stored in the vertex.
    m_poDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // Three coordinates are passed on and the last one divides the others.
    m_poDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    m_poDevice->BeginScene();
    // Set 0 takes three floats instead of the usual two, which makes the stride the six floats of
    // SVertex.
    m_poDevice->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, a, sizeof(SVertex));
    m_poDevice->EndScene();
    EXPECT_EQ(m_fn_oBackBuffer().m_fn_uiAt(4, 4), 0xFF00FF00u) << "projected";
    m_poDevice->SetTexture(0, nullptr);
    poTexture->Release();
    poSphere->Release();
}

// The quad has no vertex colour and lighting is off, so it is white; over black fog the pixel's
// brightness is then simply the fog factor.
TEST_F(D3D9Test, FogModesTableAndVertex)
{
    m_fn_vCreate(8, 8);
    m_poDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    // One set of fog parameters. Every field is written to the device for each case, so nothing
    // carries over between them.
    struct SCase {
        const char *m_szName;
        DWORD m_dwTable, m_dwVertex;
        f32x m_fStart, m_fEnd, m_fDensity;
        bool m_bRange;
        D3DCOLOR m_uiFog, m_uiExpected;
    };
    // The quad lies at view depth 0.5 (and z 0.5 after the identity projection).
    const SCase aCases[] = {
        {"vertex linear", D3DFOG_NONE, D3DFOG_LINEAR, 0.0f, 1.0f, 1.0f, false, 0xFF000000, 0xFF808080},
        {"vertex linear, red fog", D3DFOG_NONE, D3DFOG_LINEAR, 0.0f, 1.0f, 1.0f, false, 0xFFFF0000, 0xFFFF8080},
        {"vertex exp", D3DFOG_NONE, D3DFOG_EXP, 0.0f, 1.0f, 1.0f, false, 0xFF000000, 0xFF9B9B9B},
        {"vertex range, corners far", D3DFOG_NONE, D3DFOG_LINEAR, 0.0f, 1.0f, 1.0f, true, 0xFF000000, 0xFF000000},
        {"table linear", D3DFOG_LINEAR, D3DFOG_NONE, 0.25f, 1.0f, 1.0f, false, 0xFF000000, 0xFFAAAAAA},
        {"table exp", D3DFOG_EXP, D3DFOG_NONE, 0.0f, 1.0f, 1.0f, false, 0xFF000000, 0xFF9B9B9B},
        {"table exp2", D3DFOG_EXP2, D3DFOG_NONE, 0.0f, 1.0f, 2.0f, false, 0xFF000000, 0xFF5E5E5E},
        {"table wins over vertex", D3DFOG_LINEAR, D3DFOG_EXP, 0.25f, 1.0f, 1.0f, false, 0xFF000000, 0xFFAAAAAA},
    };
    // Linear from 0 to 1 gives (1 - 0.5) / 1 = 0.5, or 0x80; from 0.25 it gives 0.5 / 0.75 =
    // 0.667, or 0xAA. Exp gives e^-0.5 = 0.607, or 0x9B, and exp2 with density 2 gives e^-1 =
    // 0.368, or 0x5E. With both modes set, 0xAA rather than 0x9B shows that the table was used.
    for (const SCase &c : aCases) {
        m_poDevice->SetRenderState(D3DRS_FOGENABLE, TRUE);
        m_poDevice->SetRenderState(D3DRS_FOGTABLEMODE, c.m_dwTable);
        m_poDevice->SetRenderState(D3DRS_FOGVERTEXMODE, c.m_dwVertex);
        // These states expect the float's bits; converting 0.25 to an integer would hand over 0.
        m_poDevice->SetRenderState(D3DRS_FOGSTART, Test_fn_dwF(c.m_fStart));
        m_poDevice->SetRenderState(D3DRS_FOGEND, Test_fn_dwF(c.m_fEnd));
        m_poDevice->SetRenderState(D3DRS_FOGDENSITY, Test_fn_dwF(c.m_fDensity));
        // Range fog measures the real distance to each vertex. The corners at (1.5, 1.5, 0.5) are
        // about 2.18 away, beyond the end of 1, so every corner is fully fogged and so is the
        // centre between them, although its own depth is only 0.5.
        m_poDevice->SetRenderState(D3DRS_RANGEFOGENABLE, c.m_bRange);
        m_poDevice->SetRenderState(D3DRS_FOGCOLOR, c.m_uiFog);
        m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0);
        m_poDevice->BeginScene();
        s_fn_vLitQuad(m_poDevice);
        m_poDevice->EndScene();
        EXPECT_TRUE(Test_fn_bNear(m_fn_oBackBuffer().m_fn_uiAt(4, 4), c.m_uiExpected, 1)) << c.m_szName;
    }
}

// The cull mode names the winding that is thrown away, so D3DCULL_CCW keeps the clockwise triangle
// on the left.
TEST_F(D3D9Test, CullModesFollowDirect3DWinding)
{
    m_fn_vCreate(8, 8);
    m_poDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    struct SVertex { f32x x, y, z; D3DCOLOR c; };
    // Left: clockwise on screen. Right: counter-clockwise.
    SVertex a[6] = {{-1, 1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFFFF0000}, {-1, -1, 0.5f, 0xFFFF0000},
                    {0.05f, 1, 0.5f, 0xFF0000FF}, {0.05f, -1, 0.5f, 0xFF0000FF}, {1, 1, 0.5f, 0xFF0000FF}};
    struct SCase { DWORD m_dwCull; D3DCOLOR m_uiLeft, m_uiRight; };
    const SCase aCases[] = {{D3DCULL_CCW, 0xFFFF0000, 0xFF000000}, {D3DCULL_CW, 0xFF000000, 0xFF0000FF},
                            {D3DCULL_NONE, 0xFFFF0000, 0xFF0000FF}};
    for (const SCase &c : aCases) {
        m_poDevice->SetRenderState(D3DRS_CULLMODE, c.m_dwCull);
        m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_poDevice->BeginScene();
        m_poDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, a, sizeof(SVertex));
        m_poDevice->EndScene();
        D3D9_SImage oImage = m_fn_oBackBuffer();
        // Pixels (1, 1) and (6, 1) see x = -0.75 and 0.5 at y = 0.75, well inside the left and the
        // right triangle.
        EXPECT_EQ(oImage.m_fn_uiAt(1, 1), c.m_uiLeft) << "cull " << c.m_dwCull;
        EXPECT_EQ(oImage.m_fn_uiAt(6, 1), c.m_uiRight) << "cull " << c.m_dwCull;
    }
}

// Uses a target one pixel high, so a row of eight expected colours describes the whole result.
TEST_F(D3D9Test, AddressAndFilterModes)
{
    m_fn_vCreate(8, 1);
    const ui32x aTwo[2] = {0xFFFF0000, 0xFF0000FF};
    IDirect3DTexture9 *poTexture = m_fn_poTexture(2, 1, D3DFMT_A8R8G8B8, aTwo, 8);
    m_poDevice->SetTexture(0, poTexture);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_poDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    const D3DCOLOR R = 0xFFFF0000, B = 0xFF0000FF, G = 0xFF00FF00;
    struct SCase { DWORD m_dwAddress; D3DCOLOR m_aExpected[8]; };
    // Pixel x reads u = (x + 0.5) / 4, so pixels 0 to 3 cover the texture once and pixels 4 to 7
    // run past its edge. Pixel 4 reads 1.125: wrap turns that into 0.125 (red), mirror into 0.875
    // (blue), clamp stays on the last texel and border gives green.
    const SCase aCases[] = {
        {D3DTADDRESS_WRAP, {R, R, B, B, R, R, B, B}},
        {D3DTADDRESS_CLAMP, {R, R, B, B, B, B, B, B}},
        {D3DTADDRESS_MIRROR, {R, R, B, B, B, B, R, R}},
        {D3DTADDRESS_BORDER, {R, R, B, B, G, G, G, G}},
    };
    // Green is in neither texel, so it can only come from the border.
    m_poDevice->SetSamplerState(0, D3DSAMP_BORDERCOLOR, G);
    for (const SCase &c : aCases) {
        m_poDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, c.m_dwAddress);
        m_poDevice->BeginScene();
        // u runs from 0 to 2 over the 8 pixels.
        STestVertexRhw a[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {7.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 2, 0},
                               {-0.5f, 0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {7.5f, 0.5f, 0.5f, 1, 0xFFFFFFFF, 2, 1}};
        m_poDevice->SetFVF(TEST_FVF_RHW);
        m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, a, sizeof(STestVertexRhw));
        m_poDevice->EndScene();
        D3D9_SImage oImage = m_fn_oBackBuffer();
        for (ui32x x = 0; x < 8; ++x)
            EXPECT_EQ(oImage.m_fn_uiAt(x, 0), c.m_aExpected[x]) << "address " << c.m_dwAddress << " pixel " << x;
    }
    // Black and white, u from 0 to 1: pixel 3 reads texel coordinate 0.375 between the two.
    const ui32x aGrey[2] = {0xFF000000, 0xFFFFFFFF};
    IDirect3DTexture9 *poGrey = m_fn_poTexture(2, 1, D3DFMT_X8R8G8B8, aGrey, 8);
    m_poDevice->SetTexture(0, poGrey);
    m_poDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    // Pixel 3 has u = 3.5 / 8 = 0.4375, or 0.875 in texels. Point sampling takes texel 0, black;
    // linear filtering measures from texel centres, 0.875 - 0.5 = 0.375, and gives 0.375 x 255 =
    // 96, or 0x60.
    for (DWORD dwFilter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        m_poDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, dwFilter);
        m_poDevice->BeginScene();
        m_fn_vQuad(8, 1);
        m_poDevice->EndScene();
        EXPECT_TRUE(Test_fn_bNear(m_fn_oBackBuffer().m_fn_uiAt(3, 0), dwFilter == D3DTEXF_POINT ? 0xFF000000 : 0xFF606060, 1))
            << "filter " << dwFilter;
    }
    m_poDevice->SetTexture(0, nullptr);
    poTexture->Release();
    poGrey->Release();
}

// Draws a 4 x 4 texture of each format 1:1 and checks its first row, which holds the interesting
// values.
TEST_F(D3D9Test, CompressedAndSixteenBitFormatsDecode)
{
    m_fn_vCreate(4, 4);
    m_poDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // DXT1, four colours: red, blue, 2/3 red + 1/3 blue, 1/3 red + 2/3 blue per row.
    const ui8x aDxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    // DXT1, three colours and transparent black (colour 0 below colour 1).
    const ui8x aDxt1Alpha[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
    // DXT3: explicit alpha 0, 15, 8, 4 in each row, DXT1 colours.
    const ui8x aDxt3[16] = {0xF0, 0x48, 0xF0, 0x48, 0xF0, 0x48, 0xF0, 0x48, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    // DXT5: alpha 255 and 0 with six steps between; first row indices 0, 1, 2, 3, the rest 0.
    const ui8x aDxt5[16] = {0xFF, 0x00, 0x88, 0x06, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    const ui16x a565[16] = {0xF800, 0x07E0, 0x001F, 0x8410, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The initialisers fill the first row only, but the arrays are sized for all 16 texels because
    // m_fn_poTexture copies four rows; the remaining entries are zero.
    const ui16x a4444[16] = {0x8F00, 0xF0F0, 0x000F, 0x0000};
    const ui16x a1555[16] = {0x7C00, 0x801F, 0xFFFF, 0x0000};
    const ui8x aL8[16] = {0x80, 0xFF, 0x00, 0x40};
    const ui16x aA8L8[16] = {0x4080, 0xFF00, 0x00FF, 0};
    const ui32x aX8[16] = {0x00123456, 0xFFABCDEF, 0, 0};
    struct SCase {
        const char *m_szName;
        D3DFORMAT m_eFormat;
        const void *m_pData;
        // For compressed formats this is the size of one row of blocks. A 4 x 4 texture is a
        // single block, so 8 bytes for DXT1 and 16 for DXT3 and DXT5 are the whole data.
        ui32x m_uiRowBytes;
        D3DCOLOR m_aRow0[4];
    };
    // Formats that store no alpha must come out opaque, and luminance must be repeated in red,
    // green and blue.
    const SCase aCases[] = {
        {"DXT1", D3DFMT_DXT1, aDxt1, 8, {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}},
        {"DXT1 with transparency", D3DFMT_DXT1, aDxt1Alpha, 8, {0xFF0000FF, 0xFFFF0000, 0xFF80007F, 0x00000000}},
        {"DXT3", D3DFMT_DXT3, aDxt3, 16, {0x00FF0000, 0xFF0000FF, 0x88AA0055, 0x445500AA}},
        {"DXT5", D3DFMT_DXT5, aDxt5, 16, {0xFFFF0000, 0x000000FF, 0xDBAA0055, 0xB65500AA}},
        {"R5G6B5", D3DFMT_R5G6B5, a565, 8, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848284}},
        {"A4R4G4B4", D3DFMT_A4R4G4B4, a4444, 8, {0x88FF0000, 0xFF00FF00, 0x000000FF, 0x00000000}},
        {"A1R5G5B5", D3DFMT_A1R5G5B5, a1555, 8, {0x00FF0000, 0xFF0000FF, 0xFFFFFFFF, 0x00000000}},
        {"L8", D3DFMT_L8, aL8, 4, {0xFF808080, 0xFFFFFFFF, 0xFF000000, 0xFF404040}},
        {"A8L8", D3DFMT_A8L8, aA8L8, 8, {0x40808080, 0xFF000000, 0x00FFFFFF, 0x00000000}},
        {"X8R8G8B8 reads alpha 1", D3DFMT_X8R8G8B8, aX8, 16, {0xFF123456, 0xFFABCDEF, 0xFF000000, 0xFF000000}},
    };
    for (const SCase &c : aCases) {
        // The format is fixed when a texture is created, so each case makes its own and releases
        // it at the end of the pass.
        IDirect3DTexture9 *poTexture = m_fn_poTexture(4, 4, c.m_eFormat, c.m_pData, c.m_uiRowBytes);
        m_poDevice->SetTexture(0, poTexture);
        m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
        m_poDevice->BeginScene();
        m_fn_vQuad(4, 4);
        m_poDevice->EndScene();
        D3D9_SImage oImage = m_fn_oBackBuffer();
        for (ui32x x = 0; x < 4; ++x)
            EXPECT_TRUE(Test_fn_bNear(oImage.m_fn_uiAt(x, 0), c.m_aRow0[x], 1)) << c.m_szName << " texel " << x;
        m_poDevice->SetTexture(0, nullptr);
        poTexture->Release();
    }
}

// Follows an image through rendering, sampling and copying to system memory, to show that no step
// turns it upside down, then does a lookup in a rendered cube map.
TEST_F(D3D9Test, RenderedTextureIsSampledUprightAndCubeFacesToo)
{
    m_fn_vCreate(4, 4);
    IDirect3DTexture9 *poTarget = nullptr;
    // A render target texture has to live in the default pool.
    ASSERT_EQ(m_poDevice->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &poTarget, nullptr), D3D_OK);
    IDirect3DSurface9 *poLevel = nullptr, *poBack = nullptr;
    poTarget->GetSurfaceLevel(0, &poLevel);
    // Keeps a reference to the back buffer so that it can become the target again later; it is
    // released at the very end.
    m_poDevice->GetRenderTarget(0, &poBack);
    ASSERT_EQ(m_poDevice->SetRenderTarget(0, poLevel), D3D_OK);
    // Nothing here needs depth, and the draws below then pass without a depth buffer having been
    // cleared.
    m_poDevice->SetDepthStencilSurface(nullptr);
    m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // A triangle over the top half (above y = 0 in clip space) drawn into the texture.
    struct SVertex { f32x x, y, z; D3DCOLOR c; };
    // Row y of the 4 x 4 target sees height (2 - y) / 2, so rows 0 and 1 lie at 1 and 0.5, inside
    // the triangle. Row 2 lies exactly on its bottom edge at 0, which the fill rule leaves out, so
    // it must stay blue.
    SVertex a[3] = {{-3, 0, 0.5f, 0xFFFF0000}, {3, 3, 0.5f, 0xFFFF0000}, {3, 0, 0.5f, 0xFFFF0000}};
    m_poDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_poDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_poDevice->BeginScene();
    m_poDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, a, sizeof(SVertex));
    m_poDevice->EndScene();
    D3D9_SImage oDirect;
    ASSERT_TRUE(D3D9_fn_bReadSurface(poLevel, oDirect));
    EXPECT_EQ(oDirect.m_fn_uiAt(1, 0), 0xFFFF0000u);
    EXPECT_EQ(oDirect.m_fn_uiAt(1, 3), 0xFF0000FFu);
    // Sampled into the back buffer 1:1, the red half stays on top.
    m_poDevice->SetRenderTarget(0, poBack);
    // Bound only after the back buffer is the target again, so the texture is not read and written
    // at once.
    m_poDevice->SetTexture(0, poTarget);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_poDevice->BeginScene();
    m_fn_vQuad(4, 4);
    m_poDevice->EndScene();
    D3D9_SImage oImage = m_fn_oBackBuffer();
    EXPECT_EQ(oImage.m_fn_uiAt(2, 0), 0xFFFF0000u);
    EXPECT_EQ(oImage.m_fn_uiAt(2, 1), 0xFFFF0000u);
    EXPECT_EQ(oImage.m_fn_uiAt(2, 2), 0xFF0000FFu);
    EXPECT_EQ(oImage.m_fn_uiAt(2, 3), 0xFF0000FFu);
    // A system-memory copy of the target reads the same rows.
    IDirect3DSurface9 *poCopy = nullptr;
    // GetRenderTargetData needs a system-memory surface of the same size and format as the target.
    ASSERT_EQ(m_poDevice->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &poCopy, nullptr), D3D_OK);
    ASSERT_EQ(m_poDevice->GetRenderTargetData(poLevel, poCopy), D3D_OK);
    D3DLOCKED_RECT oLocked;
    ASSERT_EQ(poCopy->LockRect(&oLocked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The centre of pixel (0, 0) lies on the triangle's slanted edge, at x = -1 and height (3 - 1)
    // / 2 = 1. That is a left edge, which the fill rule counts as inside.
    EXPECT_EQ(((ui32x *)oLocked.pBits)[0], 0xFFFF0000u);
    // Row 3 is found through the pitch, which may be larger than 4 x 4 bytes.
    EXPECT_EQ(((ui32x *)((ui8x *)oLocked.pBits + 3 * oLocked.Pitch))[0], 0xFF0000FFu);
    poCopy->UnlockRect();
    poCopy->Release();
    m_poDevice->SetTexture(0, nullptr);
    poLevel->Release();
    poTarget->Release();
    // A cube face cleared green is what a lookup along +x finds.
    IDirect3DCubeTexture9 *poCube = nullptr;
    ASSERT_EQ(m_poDevice->CreateCubeTexture(4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &poCube, nullptr), D3D_OK);
    // Face 0 is +x. The other five are cleared to dark red, so a lookup that lands on the wrong
    // face is seen.
    for (ui32x uiFace = 0; uiFace < 6; ++uiFace) {
        IDirect3DSurface9 *poFace = nullptr;
        poCube->GetCubeMapSurface((D3DCUBEMAP_FACES)uiFace, 0, &poFace);
        m_poDevice->SetRenderTarget(0, poFace);
        m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, uiFace == 0 ? 0xFF00FF00 : 0xFF800000, 1.0f, 0);
        poFace->Release();
    }
    // Also makes the device let go of the last cube face.
    m_poDevice->SetRenderTarget(0, poBack);
    struct SCubeVertex { f32x x, y, z, rhw, u, v, w; };
    // All corners carry the direction (1, 0, 0), so every pixel looks straight along +x.
    SCubeVertex aCube[4] = {{-0.5f, -0.5f, 0.5f, 1, 1, 0, 0}, {3.5f, -0.5f, 0.5f, 1, 1, 0, 0},
                            {-0.5f, 3.5f, 0.5f, 1, 1, 0, 0}, {3.5f, 3.5f, 0.5f, 1, 1, 0, 0}};
    m_poDevice->SetTexture(0, poCube);
    m_poDevice->BeginScene();
    // A cube lookup takes a three-component direction, so set 0 is declared with three floats.
    m_poDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, aCube, sizeof(SCubeVertex));
    m_poDevice->EndScene();
    EXPECT_EQ(m_fn_oBackBuffer().m_fn_uiAt(1, 1), 0xFF00FF00u);
    m_poDevice->SetTexture(0, nullptr);
    poCube->Release();
    poBack->Release();
}

// A sequence in which each step draws on the pixels and buffers left by the one before, so the
// steps cannot be reordered.
TEST_F(D3D9Test, DepthStencilScissorAndViewport)
{
    m_fn_vCreate(8, 8);
    m_poDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The vertices are already transformed, so fZ is the very value compared with the depth
    // buffer.
    auto fn_vQuadAt = [&](f32x fZ, D3DCOLOR c) { m_fn_vQuad(8, 8, c, fZ); };
    m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_poDevice->BeginScene();
    fn_vQuadAt(0.3f, 0xFFFF0000);
    fn_vQuadAt(0.6f, 0xFF00FF00); // behind: hidden
    m_poDevice->EndScene();
    EXPECT_EQ(m_fn_oBackBuffer().m_fn_uiAt(4, 4), 0xFFFF0000u);
    // Now the farther quad wins: the buffer holds 0.3 from the red one, and 0.6 is greater.
    m_poDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    m_poDevice->BeginScene();
    fn_vQuadAt(0.6f, 0xFF00FF00);
    m_poDevice->EndScene();
    EXPECT_EQ(m_fn_oBackBuffer().m_fn_uiAt(4, 4), 0xFF00FF00u);
    m_poDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // From here on only the stencil and the rectangles decide which pixels change.
    m_poDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    // Stencil: write 1 in the left half, then draw only where it is 1.
    m_poDevice->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    m_poDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    m_poDevice->SetRenderState(D3DRS_STENCILREF, 1);
    m_poDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    // This pass should mark the stencil without showing, so the green picture stays visible for
    // the checks further on.
    m_poDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    // The quad still spans all 8 columns; the viewport cuts it to columns 0 to 3 without scaling
    // it, as its vertices are in screen coordinates.
    D3DVIEWPORT9 oLeft = {0, 0, 4, 8, 0, 1};
    m_poDevice->SetViewport(&oLeft);
    m_poDevice->BeginScene();
    fn_vQuadAt(0.5f, 0xFFFFFFFF);
    m_poDevice->EndScene();
    D3DVIEWPORT9 oAll = {0, 0, 8, 8, 0, 1};
    m_poDevice->SetViewport(&oAll);
    m_poDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    // The reference is still 1, so the left half matches and the right half, cleared to 0, does
    // not.
    m_poDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    m_poDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    m_poDevice->BeginScene();
    fn_vQuadAt(0.5f, 0xFF0000FF);
    m_poDevice->EndScene();
    D3D9_SImage oImage = m_fn_oBackBuffer();
    EXPECT_EQ(oImage.m_fn_uiAt(1, 4), 0xFF0000FFu);
    EXPECT_EQ(oImage.m_fn_uiAt(6, 4), 0xFF00FF00u);
    m_poDevice->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    // Scissor: only the rectangle changes.
    RECT oScissor = {2, 2, 4, 4};
    // Right and bottom are exclusive: columns and rows 2 and 3 turn white. Pixel (4, 3) is the
    // first one outside on the right and keeps its green, and pixel (1, 3) on the left keeps the
    // stencil step's blue.
    m_poDevice->SetScissorRect(&oScissor);
    m_poDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    m_poDevice->BeginScene();
    fn_vQuadAt(0.5f, 0xFFFFFFFF);
    m_poDevice->EndScene();
    oImage = m_fn_oBackBuffer();
    EXPECT_EQ(oImage.m_fn_uiAt(2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(oImage.m_fn_uiAt(4, 3), 0xFF00FF00u);
    EXPECT_EQ(oImage.m_fn_uiAt(1, 3), 0xFF0000FFu);
    // Clearing with a viewport clears only the viewport.
    D3DVIEWPORT9 oCorner = {6, 6, 2, 2, 0, 1};
    // Covers columns and rows 6 and 7, so pixel (5, 7) just beside it must keep its colour.
    m_poDevice->SetViewport(&oCorner);
    m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
    oImage = m_fn_oBackBuffer();
    EXPECT_EQ(oImage.m_fn_uiAt(7, 7), 0xFF123456u);
    EXPECT_EQ(oImage.m_fn_uiAt(5, 7), 0xFF00FF00u);
}

// Stage 0 supplies an offset instead of a colour, and stage 1 shows which texel of the second map
// was read after the shift.
TEST_F(D3D9Test, BumpEnvironmentMapMovesTheNextStagesCoordinates)
{
    m_fn_vCreate(4, 4);
    m_poDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    // du = 1, dv = 0, luminance 0x80 (X8L8V8U8).
    const ui32x uiBump = 0x00807F7F & 0x00FF007F;
    const ui32x aEnv[2] = {0xFFFF0000, 0xFF0000FF};
    IDirect3DTexture9 *poBump = m_fn_poTexture(1, 1, D3DFMT_X8L8V8U8, &uiBump, 4);
    IDirect3DTexture9 *poEnv = m_fn_poTexture(2, 1, D3DFMT_A8R8G8B8, aEnv, 8);
    m_poDevice->SetTexture(0, poBump);
    m_poDevice->SetTexture(1, poEnv);
    m_poDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // The vertices have a single set of coordinates, so stage 1 must share it with stage 0.
    m_poDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    m_poDevice->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    struct SCase { DWORD m_dwOp; f32x m_fM00, m_fScale; D3DCOLOR m_uiExpected; };
    // Column 0 reads u = 0.125 (red); moved by 0.5 it reads blue, luminance 0x80 x scale 1 halves it.
    const SCase aCases[] = {{D3DTOP_BUMPENVMAP, 0.0f, 1.0f, 0xFFFF0000}, {D3DTOP_BUMPENVMAP, 0.5f, 1.0f, 0xFF0000FF},
                            {D3DTOP_BUMPENVMAPLUMINANCE, 0.5f, 1.0f, 0xFF000080}};
    // The shift for u is du x m00 = 1 x 0.5, so column 0 goes from 0.125 to 0.625, the second
    // texel. The other matrix entries keep their default of 0, and a zero m00 proves that the map
    // alone moves nothing.
    for (const SCase &c : aCases) {
        m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, c.m_dwOp);
        m_poDevice->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, Test_fn_dwF(c.m_fM00));
        m_poDevice->SetTextureStageState(0, D3DTSS_BUMPENVLSCALE, Test_fn_dwF(c.m_fScale));
        m_poDevice->BeginScene();
        m_fn_vQuad(4, 4);
        m_poDevice->EndScene();
        EXPECT_TRUE(Test_fn_bNear(m_fn_oBackBuffer().m_fn_uiAt(0, 1), c.m_uiExpected, 1)) << "op " << c.m_dwOp << " m00 " << c.m_fM00;
    }
    m_poDevice->SetTexture(0, nullptr);
    m_poDevice->SetTexture(1, nullptr);
    poBump->Release();
    poEnv->Release();
}

// Draws the same point twice; the only difference is whether the texture is stretched over it.
TEST_F(D3D9Test, PointSizesAndSprites)
{
    m_fn_vCreate(8, 8);
    const ui32x aQuarters[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    IDirect3DTexture9 *poTexture = m_fn_poTexture(2, 2, D3DFMT_A8R8G8B8, aQuarters, 8);
    m_poDevice->SetTexture(0, poTexture);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_poDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_poDevice->SetRenderState(D3DRS_POINTSIZE, Test_fn_dwF(4.0f));
    // A point of 4 pixels centred between pixels 3 and 4 covers pixels 2..5.
    STestVertexRhw oPoint = {3.5f, 3.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    // Without sprites the whole point uses the vertex's own coordinates (0, 0) and is red
    // throughout. With them, u and v run from 0 to 1 across its 4 pixels: pixel 5 reads (5 - 1.5)
    // / 4 = 0.875, the right or lower half of the texture.
    for (BOOL bSprite : {FALSE, TRUE}) {
        m_poDevice->SetRenderState(D3DRS_POINTSPRITEENABLE, bSprite);
        m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        m_poDevice->BeginScene();
        m_poDevice->SetFVF(TEST_FVF_RHW);
        ASSERT_EQ(m_poDevice->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &oPoint, sizeof(oPoint)), D3D_OK);
        m_poDevice->EndScene();
        D3D9_SImage oImage = m_fn_oBackBuffer();
        // Pixels 1 and 6 are the nearest ones outside the point, so a size that is off by a pixel
        // or two shows here.
        EXPECT_EQ(oImage.m_fn_uiAt(1, 1), 0xFF000000u);
        EXPECT_EQ(oImage.m_fn_uiAt(6, 6), 0xFF000000u);
        EXPECT_EQ(oImage.m_fn_uiAt(2, 2), 0xFFFF0000u) << "sprite " << bSprite;
        EXPECT_EQ(oImage.m_fn_uiAt(5, 2), bSprite ? 0xFF00FF00u : 0xFFFF0000u);
        EXPECT_EQ(oImage.m_fn_uiAt(5, 5), bSprite ? 0xFFFFFFFFu : 0xFFFF0000u);
    }
    m_poDevice->SetTexture(0, nullptr);
    poTexture->Release();
}

// Covers one accepted copy and three that must be refused. The refused calls use the same surfaces
// as the good one, so only the argument in question differs.
TEST_F(D3D9Test, UpdateSurfaceCopiesSystemMemoryIntoTheDefaultPool)
{
    m_fn_vCreate(4, 4);
    IDirect3DTexture9 *poSource = nullptr, *poDest = nullptr;
    // UpdateSurface copies from system memory to the default pool, which fixes the pools of the
    // two textures.
    ASSERT_EQ(m_poDevice->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_SYSTEMMEM, &poSource, nullptr), D3D_OK);
    ASSERT_EQ(m_poDevice->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_DEFAULT, &poDest, nullptr), D3D_OK);
    D3DLOCKED_RECT oLocked;
    ASSERT_EQ(poSource->LockRect(0, &oLocked, nullptr, 0), D3D_OK);
    // An 8 x 8 DXT1 image is 2 x 2 blocks of 8 bytes, 32 in all. Every byte differs, so no two
    // blocks are alike.
    for (ui32x i = 0; i < 32; ++i)
        ((ui8x *)oLocked.pBits)[i] = (ui8x)i;
    poSource->UnlockRect(0);
    IDirect3DSurface9 *poFrom = nullptr, *poTo = nullptr;
    poSource->GetSurfaceLevel(0, &poFrom);
    poDest->GetSurfaceLevel(0, &poTo);
    // Compressed data moves in whole 4 x 4 blocks. The first rectangle is the top right block; the
    // second starts at x = 2, in the middle of one.
    RECT oBlock = {4, 0, 8, 4}, oUnaligned = {2, 0, 6, 4};
    POINT oAt = {0, 4};
    EXPECT_EQ(m_poDevice->UpdateSurface(poFrom, &oUnaligned, poTo, &oAt), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_poDevice->UpdateSurface(poFrom, &oBlock, poTo, &oAt), D3D_OK);
    // x = 8 is already past the right edge of the 8-pixel destination.
    POINT oOutside = {8, 0};
    EXPECT_EQ(m_poDevice->UpdateSurface(poFrom, &oBlock, poTo, &oOutside), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_poDevice->UpdateSurface(poTo, nullptr, poFrom, nullptr), D3DERR_INVALIDCALL) << "wrong direction";
    D3D9_SImage oSource, oDest;
    ASSERT_TRUE(D3D9_fn_bReadSurface(poFrom, oSource));
    ASSERT_TRUE(D3D9_fn_bReadSurface(poTo, oDest));
    // The block goes from (4, 0) to (0, 4), so pixel (5, 1) of the source, one in and one down,
    // becomes (1, 5).
    EXPECT_EQ(oDest.m_fn_uiAt(1, 5), oSource.m_fn_uiAt(5, 1));
    poFrom->Release();
    poTo->Release();
    poSource->Release();
    poDest->Release();
}

// Feeds positions and colour from separate buffers and checks opposite corners, which are the same
// colour only if all vertices read the one stored value.
TEST_F(D3D9Test, DeclarationsReadSeveralStreamsAndStrideZeroRepeatsOneVertex)
{
    m_fn_vCreate(4, 4);
    m_poDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    const f32x aPositions[4][4] = {{-0.5f, -0.5f, 0.5f, 1}, {3.5f, -0.5f, 0.5f, 1}, {-0.5f, 3.5f, 0.5f, 1}, {3.5f, 3.5f, 0.5f, 1}};
    const D3DCOLOR uiColour = 0xFF3366CC;
    IDirect3DVertexBuffer9 *poPositions = nullptr, *poColour = nullptr;
    ASSERT_EQ(m_poDevice->CreateVertexBuffer(sizeof(aPositions), 0, 0, D3DPOOL_MANAGED, &poPositions, nullptr), D3D_OK);
    // Room for a single colour, which all four vertices share.
    ASSERT_EQ(m_poDevice->CreateVertexBuffer(4, 0, 0, D3DPOOL_MANAGED, &poColour, nullptr), D3D_OK);
    void *p;
    poPositions->Lock(0, 0, &p, 0);
    std::memcpy(p, aPositions, sizeof(aPositions));
    poPositions->Unlock();
    poColour->Lock(0, 0, &p, 0);
    std::memcpy(p, &uiColour, 4);
    poColour->Unlock();
    // The first number is the stream: positions come from stream 0 and colour from stream 1, both
    // at offset 0. POSITIONT marks them as already transformed.
    D3DVERTEXELEMENT9 aElements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                     {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9 *poDecl = nullptr;
    ASSERT_EQ(m_poDevice->CreateVertexDeclaration(aElements, &poDecl), D3D_OK);
    UINT uiCount = 0;
    // With no array to fill, the call reports only the number of elements; the end marker is
    // counted, hence 3.
    ASSERT_EQ(poDecl->GetDeclaration(nullptr, &uiCount), D3D_OK);
    EXPECT_EQ(uiCount, 3u);
    m_poDevice->SetVertexDeclaration(poDecl);
    m_poDevice->SetStreamSource(0, poPositions, 0, 16);
    // A stride of 0 never advances, so each vertex reads the same 4 bytes.
    m_poDevice->SetStreamSource(1, poColour, 0, 0);
    m_poDevice->BeginScene();
    ASSERT_EQ(m_poDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    m_poDevice->EndScene();
    D3D9_SImage oImage = m_fn_oBackBuffer();
    EXPECT_EQ(oImage.m_fn_uiAt(0, 0), uiColour);
    EXPECT_EQ(oImage.m_fn_uiAt(3, 3), uiColour);
    m_poDevice->SetStreamSource(0, nullptr, 0, 0);
    m_poDevice->SetStreamSource(1, nullptr, 0, 0);
    m_poDevice->SetVertexDeclaration(nullptr);
    // After the unbinding above, this must be the last reference to the declaration.
    EXPECT_EQ(poDecl->Release(), 0u);
    poPositions->Release();
    poColour->Release();
}

// Runs two devices one after the other, each under its own profile, and so creates them by hand
// with adjusted parameters.
TEST_F(D3D9Test, SixteenBitDesktopDeviceAndSimultaneousRenderTargets)
{
    // Must come before Direct3DCreate9, so that the device is made under this profile.
    D3D9_fn_vSetProfile(D3D9_fn_roPreset("ff2"));
    m_poD3D = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS oParams = m_fn_oParams(4, 4);
    // In a window, an unknown format means the desktop's; the device writes the one it chose back
    // into the parameters.
    oParams.BackBufferFormat = D3DFMT_UNKNOWN;
    oParams.AutoDepthStencilFormat = D3DFMT_D16;
    // Without this flag the LockRect on the back buffer below would not be allowed.
    oParams.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    ASSERT_EQ(m_poD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &oParams, &m_poDevice), D3D_OK);
    EXPECT_EQ(oParams.BackBufferFormat, D3DFMT_R5G6B5) << "the desktop's format";
    // (132, 65, 197) survives 5-6-5 exactly.
    m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF8441C5, 1.0f, 0);
    EXPECT_EQ(m_poDevice->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL) << "D16 has no stencil";
    EXPECT_EQ(m_fn_oBackBuffer().m_fn_uiAt(1, 1), 0xFF8441C5u);
    IDirect3DSurface9 *poBack = nullptr;
    m_poDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &poBack);
    D3DLOCKED_RECT oLocked;
    ASSERT_EQ(poBack->LockRect(&oLocked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Red 132 x 31 / 255 rounds to 16, green 65 x 63 / 255 to 16 and blue 197 x 31 / 255 to 24.
    // Going back, 16 x 255 / 31 = 131.6 rounds to 132 again.
    EXPECT_EQ(((ui16x *)oLocked.pBits)[0], (ui16x)(16 << 11 | 16 << 5 | 24));
    poBack->UnlockRect();
    IDirect3DSurface9 *poSecond = nullptr;
    ASSERT_EQ(m_poDevice->CreateRenderTarget(4, 4, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, 0, FALSE, &poSecond, nullptr), D3D_OK);
    EXPECT_EQ(m_poDevice->SetRenderTarget(1, poSecond), D3DERR_INVALIDCALL) << "one render target on this machine";
    // Target 0 cannot be unbound, unlike the higher ones, which take null at the end of this test.
    EXPECT_EQ(m_poDevice->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    poSecond->Release();
    poBack->Release();
    m_poDevice->Release();
    // Keeps the teardown from releasing this device a second time if the next one cannot be
    // created.
    m_poDevice = nullptr;
    m_poD3D->Release();

    // Four targets on "sm3": the fixed-function colour reaches each bound one.
    D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
    m_poD3D = Direct3DCreate9(D3D_SDK_VERSION);
    oParams = m_fn_oParams(4, 4);
    ASSERT_EQ(m_poD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &oParams, &m_poDevice), D3D_OK);
    IDirect3DTexture9 *aTargets[3] = {};
    for (ui32x i = 0; i < 3; ++i) {
        ASSERT_EQ(m_poDevice->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &aTargets[i], nullptr), D3D_OK);
        IDirect3DSurface9 *poLevel = nullptr;
        aTargets[i]->GetSurfaceLevel(0, &poLevel);
        // Target 0 stays the back buffer, so the textures go to slots 1 to 3.
        ASSERT_EQ(m_poDevice->SetRenderTarget(i + 1, poLevel), D3D_OK);
        // The device keeps the bound surface alive, so the local reference can go at once.
        poLevel->Release();
    }
    m_poDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_poDevice->BeginScene();
    m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_fn_vQuad(4, 4, 0xFF204060);
    m_poDevice->EndScene();
    EXPECT_EQ(m_fn_oBackBuffer().m_fn_uiAt(1, 1), 0xFF204060u);
    for (ui32x i = 0; i < 3; ++i) {
        IDirect3DSurface9 *poLevel = nullptr;
        aTargets[i]->GetSurfaceLevel(0, &poLevel);
        D3D9_SImage oImage;
        ASSERT_TRUE(D3D9_fn_bReadSurface(poLevel, oImage));
        EXPECT_EQ(oImage.m_fn_uiAt(2, 3), 0xFF204060u) << "target " << i + 1;
        poLevel->Release();
        // Unbinding before the release frees the texture from the device, so the teardown's count
        // can reach 0.
        m_poDevice->SetRenderTarget(i + 1, nullptr);
        aTargets[i]->Release();
    }
}

// A presented frame stays the front buffer whatever the next frame does first (a whole clear, a
// partial one, a draw over the kept back buffer, a reset), and the back buffer keeps its pixels.
TEST_F(D3D9Test, PresentedFrameStaysWhileTheNextFrameStarts)
{
    m_fn_vCreate(8, 8);
    m_poDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_poDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Reads the image last presented, not the back buffer. An empty image gives 0 instead of being
    // indexed; 0 is none of the colours expected here.
    auto fn_uiFront = [&](ui32x x, ui32x y) {
        D3D9_SImage oImage;
        EXPECT_TRUE(D3D9_fn_bReadLastPresented(m_poDevice, oImage));
        return oImage.m_oPixels.empty() ? 0u : oImage.m_fn_uiAt(x, y);
    };
    // Taken before the first Present, as the baseline for the count at the end: presenting
    // repeatedly and resetting may add one object in total, not one per frame.
    const i32x iLive = D3D9_fn_roHooks().m_iLiveGlObjects;
    ASSERT_EQ(m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_poDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // A clear of the whole back buffer.
    ASSERT_EQ(m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(fn_uiFront(0, 0), 0xFFFF0000u);
    EXPECT_EQ(fn_uiFront(7, 7), 0xFFFF0000u);
    EXPECT_EQ(m_fn_oBackBuffer().m_fn_uiAt(7, 7), 0xFF00FF00u);
    ASSERT_EQ(m_poDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(fn_uiFront(3, 3), 0xFF00FF00u);
    // A clear of a part, then through a smaller viewport: the rest of the back buffer stays.
    RECT oTop = {0, 0, 8, 4};
    ASSERT_EQ(m_poDevice->Clear(1, &oTop, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(fn_uiFront(1, 1), 0xFF00FF00u);
    D3D9_SImage oBack = m_fn_oBackBuffer();
    EXPECT_EQ(oBack.m_fn_uiAt(1, 1), 0xFF0000FFu);
    EXPECT_EQ(oBack.m_fn_uiAt(1, 6), 0xFF00FF00u);
    ASSERT_EQ(m_poDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    D3DVIEWPORT9 oCorner = {4, 4, 4, 4, 0, 1};
    ASSERT_EQ(m_poDevice->SetViewport(&oCorner), D3D_OK);
    ASSERT_EQ(m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    // The front image now has a blue top and a green bottom; the white clear touched only the back
    // buffer's lower right quarter.
    EXPECT_EQ(fn_uiFront(6, 6), 0xFF00FF00u);
    EXPECT_EQ(m_fn_oBackBuffer().m_fn_uiAt(1, 1), 0xFF0000FFu);
    EXPECT_EQ(m_fn_oBackBuffer().m_fn_uiAt(6, 6), 0xFFFFFFFFu);
    D3DVIEWPORT9 oAll = {0, 0, 8, 8, 0, 1};
    // The quad below would otherwise be cut to the lower right corner, where it has no pixels at
    // all.
    ASSERT_EQ(m_poDevice->SetViewport(&oAll), D3D_OK);
    // A draw over the kept back buffer, with no clear.
    ASSERT_EQ(m_poDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(m_poDevice->BeginScene(), D3D_OK);
    // Covers the left four columns only, so the right half of the back buffer must still show the
    // earlier clears: blue above, white below.
    m_fn_vQuad(4, 8, 0xFF808080);
    ASSERT_EQ(m_poDevice->EndScene(), D3D_OK);
    EXPECT_EQ(fn_uiFront(1, 6), 0xFF00FF00u);
    EXPECT_EQ(fn_uiFront(6, 6), 0xFFFFFFFFu);
    oBack = m_fn_oBackBuffer();
    EXPECT_EQ(oBack.m_fn_uiAt(1, 6), 0xFF808080u);
    EXPECT_EQ(oBack.m_fn_uiAt(6, 1), 0xFF0000FFu);
    // A reset right after a present.
    ASSERT_EQ(m_poDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    D3DPRESENT_PARAMETERS oParams = m_fn_oParams(8, 8);
    // Reset rebuilds the back buffer, so the presented image has to be held apart from it to
    // survive; the grey and blue checked next belong to the frame presented just before.
    ASSERT_EQ(m_poDevice->Reset(&oParams), D3D_OK);
    EXPECT_EQ(fn_uiFront(1, 6), 0xFF808080u);
    EXPECT_EQ(fn_uiFront(6, 1), 0xFF0000FFu);
    EXPECT_EQ(D3D9_fn_roHooks().m_iLiveGlObjects, iLive + 1); // the front texture
}
