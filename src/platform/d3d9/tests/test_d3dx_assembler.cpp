// Shader assembly: source lines and the tokens they become, refusals that name their line, and
// assembled programs drawing through the device.
#include "D3D9_TestSupport.h"
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/d3d9/D3DX9.h"
#include <string>
#include <vector>

namespace {

// Copies the code and the messages out of the assembler's buffers and releases these, so callers
// own plain containers. Both outputs are cleared first; an empty vector afterwards means that no
// code came back, not that an earlier result was left standing.
HRESULT s_fn_hAssemble(const std::string &_roSource, std::vector<DWORD> &_roCode, std::string &_roErrors)
{
    ID3DXBuffer *poCode = nullptr, *poErrors = nullptr;
    HRESULT hResult = D3DXAssembleShader(_roSource.c_str(), (UINT)_roSource.size(), nullptr, nullptr, 0, &poCode, &poErrors);
    _roCode.clear();
    _roErrors.clear();
    if (poCode) {
        // GetBufferSize counts bytes and the vector holds DWORDs, hence the division by 4.
        _roCode.assign((const DWORD *)poCode->GetBufferPointer(),
                       (const DWORD *)poCode->GetBufferPointer() + poCode->GetBufferSize() / 4);
        poCode->Release();
    }
    if (poErrors) {
        _roErrors = (const char *)poErrors->GetBufferPointer();
        poErrors->Release();
    }
    return hResult;
}

} // namespace

TEST(D3DXAssembler, LinesBecomeTheirTokens)
{
    // Each case lists only the tokens of its one line, without version and end token. In "add
    // r1.xy, -r0.yzxw, c3" the destination 0x80030001 has mask 3 for x and y, and the source
    // 0x81C90000 has 1 for the minus sign and 0xC9 for the swizzle: y, z, x, w as 1, 2, 0, 3 in
    // two bits each. From version 2_0 on, the instruction token also counts the tokens after it,
    // and a relative address adds one: 0x03000001 for "mov r0, c[a0.x + 2]" against 0x00000001 for
    // a mov in vs_1_1.
    struct SCase {
        const char *m_szVersion, *m_szLine;
        std::vector<DWORD> m_oTokens;
    } aCases[] = {
        {"vs_1_1", "dcl_position v0", {0x0000001F, 0x80000000, 0x900F0000}},
        {"vs_1_1", "dcl_color v1", {0x0000001F, 0x8000000A, 0x900F0001}},
        {"vs_1_1", "dcl_texcoord1 v2", {0x0000001F, 0x80010005, 0x900F0002}},
        {"vs_1_1", "mov r0, v0", {0x00000001, 0x800F0000, 0x90E40000}},
        {"vs_1_1", "add r1.xy, -r0.yzxw, c3", {0x00000002, 0x80030001, 0x81C90000, 0xA0E40003}},
        {"vs_1_1", "mad_sat oD0, v1, c0.x, r0", {0x00000004, 0xD01F0000, 0x90E40001, 0xA0000000, 0x80E40000}},
        {"vs_1_1", "m4x4 oPos, v0, c0", {0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40000}},
        {"vs_1_1", "mov oT0.xy, c[a0.x + 5]", {0x00000001, 0xE0030000, 0xA0E42005}},
        {"vs_1_1", "def c4, 1, 0.5, 0, -2", {0x00000051, 0xA00F0004, 0x3F800000, 0x3F000000, 0x00000000, 0xC0000000}},
        {"vs_2_0", "mova a0.x, r1.x", {0x0200002E, 0xB0010000, 0x80000001}},
        {"vs_2_0", "mov r0, c[a0.x + 2]", {0x03000001, 0x800F0000, 0xA0E42002, 0xB0000000}},
        {"ps_1_1", "tex t0", {0x00000042, 0xB00F0000}},
        {"ps_1_1", "texcoord t1", {0x00000040, 0xB00F0001}},
        {"ps_1_1", "mul_x2 r0, t0_bx2, 1-v0", {0x00000005, 0x810F0000, 0xB4E40000, 0x96E40000}},
        {"ps_1_1", "+add r0.a, r0, c1_bias", {0x40000002, 0x80080000, 0x80E40000, 0xA2E40001}},
        {"ps_1_1", "cnd r0, r0.a, t0, v0", {0x00000050, 0x800F0000, 0x80FF0000, 0xB0E40000, 0x90E40000}},
        {"ps_1_4", "texld r1, t0", {0x00000042, 0x800F0001, 0xB0E40000}},
        {"ps_2_0", "dcl_2d s0", {0x0200001F, 0x90000000, 0xA00F0800}},
        {"ps_2_0", "dcl t0.xy", {0x0200001F, 0x80000000, 0xB0030000}},
        {"ps_2_0", "texld r0, t0, s0", {0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800}},
        {"ps_2_0", "cmp_sat r0, -r1, c0, r2.x", {0x04000058, 0x801F0000, 0x81E40001, 0xA0E40000, 0x80000002}},
    };
    for (const SCase &c : aCases) {
        SCOPED_TRACE(c.m_szLine);
        std::vector<DWORD> oCode;
        std::string oErrors;
        ASSERT_EQ(s_fn_hAssemble(std::string(c.m_szVersion) + "\n" + c.m_szLine + "\n", oCode, oErrors), D3D_OK) << oErrors;
        // The two extra tokens are the version at the front and the end marker 0x0000FFFF at the
        // back. ASSERT stops here on a wrong length, before the inner range is compared.
        ASSERT_EQ(oCode.size(), c.m_oTokens.size() + 2);
        EXPECT_EQ(oCode.back(), 0x0000FFFFu);
        EXPECT_EQ(std::vector<DWORD>(oCode.begin() + 1, oCode.end() - 1), c.m_oTokens);
    }
}

TEST(D3DXAssembler, AnythingOutsideTheSubsetIsRefusedWithItsLine)
{
    struct SCase { const char *m_szSource, *m_szLine; } aCases[] = {
        {"mov r0, v0\n", "line 1"},
        {"vs_3_0\n", "line 1"},
        {"vs_1_1\n\nfrc r0, v0\n", "line 3"},
        {"vs_1_1\nmova a0.x, r0\n", "line 2"},
        {"vs_1_1\nmov r0, v0_bx2\n", "line 2"},
        {"vs_2_0\nmov r0.zx, v0\n", "line 2"},
        {"vs_2_0\nmov r0, q7\n", "line 2"},
        {"vs_2_0\nmov r0, v0.xyzwx\n", "line 2"},
        {"ps_1_1\ntexld r0, t0\n", "line 2"},
        {"ps_2_0\nmul r0, r1\n", "line 2"},
        {"ps_2_0\ndef c0, 1, 2, x, 4\n", "line 2"},
        {"vs_1_1\nmov r0, c[a1.x + 2]\n", "line 2"},
        {"vs_1_1\nmov c[a0.x], r0\n", "line 2"},
    };
    for (const SCase &c : aCases) {
        SCOPED_TRACE(c.m_szSource);
        std::vector<DWORD> oCode;
        std::string oErrors;
        // A refusal has three parts that must agree: the error code, no program at all rather than
        // a partial one, and a message that names the line.
        EXPECT_EQ(s_fn_hAssemble(c.m_szSource, oCode, oErrors), D3DXERR_INVALIDDATA);
        EXPECT_TRUE(oCode.empty());
        EXPECT_NE(oErrors.find(c.m_szLine), std::string::npos) << oErrors;
    }
}

TEST_F(D3D9Test, AssembledProgramsDraw)
{
    // The linker is set through a free function and not on the device, so it is installed before
    // the device is created and taken back at the end of the test.
    D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
    m_fn_vCreate(8, 8);
    std::vector<DWORD> oVertex, oPixel;
    std::string oErrors;
    ASSERT_EQ(s_fn_hAssemble("vs_1_1\n"
                             "dcl_position v0\n"
                             "dcl_color v1\n"
                             "dcl_texcoord v2\n"
                             "m4x4 oPos, v0, c0   ; c0-c3: the transform, one column per register\n"
                             "mov oD0, v1\n"
                             "mov oT0, v2\n", oVertex, oErrors), D3D_OK) << oErrors;
    ASSERT_EQ(s_fn_hAssemble("ps_2_0\n"
                             "dcl v0\n"
                             "dcl t0.xy\n"
                             "dcl_2d s0\n"
                             "texld r0, t0, s0\n"
                             "mul r0, r0, v0\n"
                             "mul oC0, r0, c0\n", oPixel, oErrors), D3D_OK) << oErrors;
    IDirect3DVertexShader9 *poVs = nullptr;
    IDirect3DPixelShader9 *poPs = nullptr;
    ASSERT_EQ(m_poDevice->CreateVertexShader(oVertex.data(), &poVs), D3D_OK);
    ASSERT_EQ(m_poDevice->CreatePixelShader(oPixel.data(), &poPs), D3D_OK);
    // The quad covers clip space; the transform halves it into the right half.
    D3DMATRIX oTransform = Test_fn_oIdentity();
    // Row vectors give x' = 0.5 * x + 0.5, so -1 becomes 0 and 1 stays 1. On the 8-pixel target
    // that leaves columns 4 to 7.
    oTransform.m[0][0] = 0.5f;
    oTransform.m[3][0] = 0.5f;
    f32x aColumns[16];
    // m4x4 forms each output component as the dot product of v0 with one register, so a register
    // has to hold a column of the matrix. c0 becomes (0.5, 0, 0, 0.5); the last 0.5 is the shift,
    // multiplied by the w of 1 that a three-float position receives.
    for (i32x c = 0; c < 4; ++c)
        for (i32x r = 0; r < 4; ++r)
            aColumns[4 * c + r] = oTransform.m[r][c];
    m_poDevice->SetVertexShaderConstantF(0, aColumns, 4);
    // Only green is halved: 0xC0 is 192, half of it is 96 or 0x60, which turns 0xFF20C040 into the
    // 0xFF206040 expected with the pixel program.
    const f32x aHalf[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    m_poDevice->SetPixelShaderConstantF(0, aHalf, 1);
    // White leaves a product unchanged, so the texture takes part in both cases without altering
    // the expected colours.
    const ui32x aWhite[1] = {0xFFFFFFFFu};
    IDirect3DTexture9 *poTexture = m_fn_poTexture(1, 1, D3DFMT_A8R8G8B8, aWhite, 4);
    m_poDevice->SetTexture(0, poTexture);
    struct SVertex { f32x x, y, z; D3DCOLOR c; f32x u, v; };
    const SVertex aQuad[4] = {{-1, 1, 0.5f, 0xFF20C040, 0, 0}, {1, 1, 0.5f, 0xFF20C040, 1, 0},
                              {-1, -1, 0.5f, 0xFF20C040, 0, 1}, {1, -1, 0.5f, 0xFF20C040, 1, 1}};
    // Both cases use the same vertex program. With a null pixel shader the fixed-function stages
    // multiply texture and vertex colour, and c0 plays no part.
    struct SCase { const char *m_szName; bool m_bPixelProgram; ui32x m_uiExpected; } aCases[] = {
        {"vertex program with the fixed-function stages", false, 0xFF20C040},
        {"vertex and pixel programs", true, 0xFF206040},
    };
    m_poDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    m_poDevice->SetVertexShader(poVs);
    for (const SCase &c : aCases) {
        SCOPED_TRACE(c.m_szName);
        m_poDevice->SetPixelShader(c.m_bPixelProgram ? poPs : nullptr);
        m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000080, 1.0f, 0);
        m_poDevice->BeginScene();
        ASSERT_EQ(m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, aQuad, sizeof(SVertex)), D3D_OK);
        m_poDevice->EndScene();
        D3D9_SImage oImage = m_fn_oBackBuffer();
        // The top and bottom rows show that the quad spans the full height. Its left edge falls at
        // screen x = 4, exactly on the centre of pixel 4, and the top-left fill rule gives that
        // pixel to the quad, so pixel 3 must still hold the exact clear colour.
        for (ui32x y : {0u, 7u}) {
            EXPECT_EQ(oImage.m_fn_uiAt(3, y), 0xFF000080u);
            EXPECT_TRUE(Test_fn_bNear(oImage.m_fn_uiAt(4, y), c.m_uiExpected, 2));
            EXPECT_TRUE(Test_fn_bNear(oImage.m_fn_uiAt(7, y), c.m_uiExpected, 2));
        }
    }
    // A bound shader is kept alive by the device. Unbinding first is what lets the Release calls
    // below return 0, which proves that no other reference is left.
    m_poDevice->SetVertexShader(nullptr);
    m_poDevice->SetPixelShader(nullptr);
    m_poDevice->SetTexture(0, nullptr);
    poTexture->Release();
    EXPECT_EQ(poVs->Release(), 0u);
    EXPECT_EQ(poPs->Release(), 0u);
    D3D9_fn_vSetShaderLinker(nullptr);
}
