// D3DX shaders: HLSL compiled to token streams carrying GLSL and a constant table, drawn through the
// device with constants set by the table or by register, and the profiles per machine.
#include "D3D9_TestSupport.h"
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/d3d9/D3DX9.h"
#include <string>
#include <vector>

namespace {

// Compiles small HLSL shaders at run time and checks them at three levels: the constant table that
// comes back, the pixels a device draws with them, and the refusal of damaged or too new code.
// s_fn_oCompile turns source into a token vector, which the tests hand to the device's create
// calls. Constants then go in through the table or straight to registers, and the back buffer is
// compared with colours worked out by hand. The shader linker is set outside any one device, so
// the drawing tests install it before they create the device and take it out at the end.
const char *const s_szVertex = R"(
float4x4 WorldViewProj;
float4x3 BoneMatrix3[20] : register(c10);
float4 Tint;
struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(VS_IN i)
{
    VS_OUT o;
    float3 p = mul(i.pos, BoneMatrix3[1]);
    o.pos = mul(float4(p, 1.0), WorldViewProj);
    o.col = i.col * Tint;
    o.uv = i.uv;
    return o;
}
)";

// The output is a plain product, so with a white vertex and a green texel the green channel shows
// Scale alone.
const char *const s_szPixel = R"(
sampler2D Tex : register(s0);
float4 Scale;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    return tex2D(Tex, uv) * col * Scale;
}
)";

// The layout must match both the vertex declaration and the FVF used below: position at byte 0,
// colour at 12, texture coordinates at 16, 24 bytes in all. sizeof(SVertex) is the stride of the
// draws.
struct SVertex {
    f32x x, y, z;
    D3DCOLOR c;
    f32x u, v;
};

// Returns the compiled tokens, or an empty vector when compilation fails, so callers test empty()
// rather than a result code. Compiler text goes to _poErrors if the caller expects an error;
// without it, any text fails the running test. A table returned through _ppTable belongs to the
// caller, who must release it.
std::vector<DWORD> s_fn_oCompile(const char *_szSource, const char *_szProfile, ID3DXConstantTable **_ppTable,
                                 std::string *_poErrors = nullptr)
{
    ID3DXBuffer *poCode = nullptr, *poErrors = nullptr;
    HRESULT hResult = D3DXCompileShader(_szSource, (UINT)std::strlen(_szSource), nullptr, nullptr, "main", _szProfile, 0,
                                        &poCode, &poErrors, _ppTable);
    std::vector<DWORD> o;
    if (poErrors) {
        if (_poErrors)
            *_poErrors = (const char *)poErrors->GetBufferPointer();
        else
            ADD_FAILURE() << (const char *)poErrors->GetBufferPointer();
        poErrors->Release();
    }
    if (SUCCEEDED(hResult) && poCode) {
        // GetBufferSize counts bytes and the tokens are four bytes wide, hence the division. The
        // tokens are copied out because the buffer is released right after.
        o.assign((const DWORD *)poCode->GetBufferPointer(),
                 (const DWORD *)poCode->GetBufferPointer() + poCode->GetBufferSize() / 4);
        poCode->Release();
    }
    return o;
}

} // namespace

// Follows one shader pair from source to pixels: table layout, drawing with constants from the
// table, the same drawing with constants by register, reference counts at release, compile errors,
// and last a second device with a lower shader model.
TEST_F(D3D9Test, HlslPairDrawsWithConstantsSetByTableOrRegister)
{
    D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
    m_fn_vCreate(8, 8);
    EXPECT_STREQ(D3DXGetVertexShaderProfile(m_poDevice), "vs_3_0");
    EXPECT_STREQ(D3DXGetPixelShaderProfile(m_poDevice), "ps_3_0");
    ID3DXConstantTable *poVsTable = nullptr, *poPsTable = nullptr;
    std::vector<DWORD> oVertex = s_fn_oCompile(s_szVertex, "vs_2_0", &poVsTable);
    std::vector<DWORD> oPixel = s_fn_oCompile(s_szPixel, "ps_2_0", &poPsTable);
    ASSERT_FALSE(oVertex.empty());
    ASSERT_FALSE(oPixel.empty());
    ASSERT_NE(poVsTable, nullptr);
    ASSERT_NE(poPsTable, nullptr);
    // A token stream opens with its version token and closes with the end token 0x0000FFFF; the
    // device and the table reader both get this stream without a length.
    EXPECT_EQ(oVertex[0], D3DVS_VERSION(2, 0));
    EXPECT_EQ(oVertex.back(), 0x0000FFFFu);

    // Explicit registers stay; the others follow them, one register boundary each.
    struct SExpected {
        ID3DXConstantTable *m_poTable;
        const char *m_szName;
        D3DXREGISTER_SET m_eSet;
        UINT m_uiIndex, m_uiCount;
        D3DXPARAMETER_CLASS m_eClass;
        UINT m_uiRows, m_uiColumns, m_uiElements;
    } aExpected[] = {
        {poVsTable, "WorldViewProj", D3DXRS_FLOAT4, 70, 4, D3DXPC_MATRIX_COLUMNS, 4, 4, 1},
        {poVsTable, "BoneMatrix3", D3DXRS_FLOAT4, 10, 60, D3DXPC_MATRIX_COLUMNS, 4, 3, 20},
        {poVsTable, "Tint", D3DXRS_FLOAT4, 74, 1, D3DXPC_VECTOR, 1, 4, 1},
        {poPsTable, "Scale", D3DXRS_FLOAT4, 0, 1, D3DXPC_VECTOR, 1, 4, 1},
        {poPsTable, "Tex", D3DXRS_SAMPLER, 0, 1, D3DXPC_OBJECT, 1, 4, 1},
    };
    D3DXCONSTANTTABLE_DESC oTableDesc;
    ASSERT_EQ(poVsTable->GetDesc(&oTableDesc), D3D_OK);
    EXPECT_EQ(oTableDesc.Constants, 3u);
    EXPECT_EQ(oTableDesc.Version, D3DVS_VERSION(2, 0));
    for (const SExpected &e : aExpected) {
        SCOPED_TRACE(e.m_szName);
        D3DXHANDLE h = e.m_poTable->GetConstantByName(nullptr, e.m_szName);
        ASSERT_NE(h, nullptr);
        D3DXCONSTANT_DESC oDesc;
        // On input this is the room for descriptions at oDesc, so it has to be 1 before the call.
        UINT uiCount = 1;
        ASSERT_EQ(e.m_poTable->GetConstantDesc(h, &oDesc, &uiCount), D3D_OK);
        EXPECT_STREQ(oDesc.Name, e.m_szName);
        EXPECT_EQ(oDesc.RegisterSet, e.m_eSet);
        EXPECT_EQ(oDesc.RegisterIndex, e.m_uiIndex);
        EXPECT_EQ(oDesc.RegisterCount, e.m_uiCount);
        // Class and dimensions are compared for float constants only; the last four values in the
        // sampler's row are not checked.
        if (e.m_eSet == D3DXRS_FLOAT4) {
            EXPECT_EQ(oDesc.Class, e.m_eClass);
            EXPECT_EQ(oDesc.Rows, e.m_uiRows);
            EXPECT_EQ(oDesc.Columns, e.m_uiColumns);
            EXPECT_EQ(oDesc.Elements, e.m_uiElements);
        }
        bool bFoundByIndex = false;
        // The vertex table has three constants and the pixel table two, so three steps reach them
        // all. An index past the end cannot count as a match by returning null, since h was
        // asserted non-null above.
        for (UINT i = 0; i < 3; ++i)
            bFoundByIndex |= e.m_poTable->GetConstant(nullptr, i) == h;
        EXPECT_TRUE(bFoundByIndex);
    }
    EXPECT_EQ(poVsTable->GetConstantByName(nullptr, "Missing"), nullptr);
    EXPECT_EQ(poPsTable->GetSamplerIndex("Tex"), 0u);

    IDirect3DVertexShader9 *poVs = nullptr;
    IDirect3DPixelShader9 *poPs = nullptr;
    ASSERT_EQ(m_poDevice->CreateVertexShader(oVertex.data(), &poVs), D3D_OK);
    ASSERT_EQ(m_poDevice->CreatePixelShader(oPixel.data(), &poPs), D3D_OK);
    // One green texel, so the texture coordinates have no influence on the expected colour.
    const ui32x aGreen[1] = {0xFF00FF00u};
    IDirect3DTexture9 *poTexture = m_fn_poTexture(1, 1, D3DFMT_A8R8G8B8, aGreen, 4);
    static const D3DVERTEXELEMENT9 s_aElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9 *poDecl = nullptr;
    ASSERT_EQ(m_poDevice->CreateVertexDeclaration(s_aElements, &poDecl), D3D_OK);
    m_poDevice->SetVertexDeclaration(poDecl);
    m_poDevice->SetVertexShader(poVs);
    m_poDevice->SetPixelShader(poPs);
    m_poDevice->SetTexture(0, poTexture);

    // The quad covers clip space; the matrix halves it into the right half.
    D3DMATRIX oWvp = Test_fn_oIdentity();
    // With row vectors this gives x' = 0.5 * x + 0.5, so x = -1 lands on 0 and x = 1 stays on 1.
    // On the 8 pixel wide target the quad then covers columns 4 to 7, while its height is
    // unchanged.
    oWvp.m[0][0] = 0.5f;
    oWvp.m[3][0] = 0.5f;
    // The shader reads BoneMatrix3[1]. Element 0 is all zero, so reading the wrong element would
    // collapse the quad to a point and the colour checks would fail.
    D3DMATRIX aBones[2] = {{}, Test_fn_oIdentity()};
    const D3DXVECTOR4 oTint = {1, 1, 1, 1}, oScale = {1, 0.5f, 1, 1};
    SVertex aQuad[4] = {{-1, 1, 0.5f, 0xFFFFFFFF, 0, 0}, {1, 1, 0.5f, 0xFFFFFFFF, 1, 0},
                        {-1, -1, 0.5f, 0xFFFFFFFF, 0, 1}, {1, -1, 0.5f, 0xFFFFFFFF, 1, 1}};
    // Captures the device and the quad by reference and draws with whatever constants are set at
    // the time, so each call shows the effect of the latest constant change. The blue clear colour
    // marks pixels the quad did not touch.
    auto fn_oDraw = [&]() {
        m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000080, 1.0f, 0);
        m_poDevice->BeginScene();
        EXPECT_EQ(m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, aQuad, sizeof(SVertex)), D3D_OK);
        m_poDevice->EndScene();
        return m_fn_oBackBuffer();
    };
    ASSERT_EQ(poVsTable->SetMatrix(m_poDevice, "WorldViewProj", &oWvp), D3D_OK);
    // Only two of the 20 elements are passed, which fills c10 to c15; the shader needs no more
    // than element 1 at c13 to c15.
    ASSERT_EQ(poVsTable->SetMatrixArray(m_poDevice, poVsTable->GetConstantByName(nullptr, "BoneMatrix3"), aBones, 2), D3D_OK);
    ASSERT_EQ(poVsTable->SetVector(m_poDevice, "Tint", &oTint), D3D_OK);
    ASSERT_EQ(poPsTable->SetVector(m_poDevice, "Scale", &oScale), D3D_OK);
    D3D9_SImage oByTable = fn_oDraw();
    // Column 1 lies left of the moved quad and keeps the clear colour. Columns 6 and 4 lie inside
    // it, 4 being its left edge: green 1.0 times Scale 0.5 gives about 0x80, with a tolerance of 2
    // for rounding.
    EXPECT_EQ(oByTable.m_fn_uiAt(1, 4), 0xFF000080u);
    EXPECT_TRUE(Test_fn_bNear(oByTable.m_fn_uiAt(6, 4), 0xFF008000u, 2));
    EXPECT_TRUE(Test_fn_bNear(oByTable.m_fn_uiAt(4, 0), 0xFF008000u, 2));

    // The same matrix by register: one column of the matrix per register.
    f32x aColumns[16];
    // Register 70 + c receives column c. For c = 0 that is (0.5, 0, 0, 0.5), which holds both the
    // scale and the shift of x.
    for (i32x c = 0; c < 4; ++c)
        for (i32x r = 0; r < 4; ++r)
            aColumns[4 * c + r] = oWvp.m[r][c];
    const f32x aZero[16] = {};
    // The registers still hold the matrix set through the table. Zeroing them first makes sure
    // that the equal picture below comes from the second call.
    ASSERT_EQ(m_poDevice->SetVertexShaderConstantF(70, aZero, 4), D3D_OK);
    ASSERT_EQ(m_poDevice->SetVertexShaderConstantF(70, aColumns, 4), D3D_OK);
    D3D9_SImage oByRegister = fn_oDraw();
    EXPECT_EQ(oByRegister.m_oPixels, oByTable.m_oPixels);
    // SetMatrixTranspose of the transposed matrix writes the same registers.
    D3DMATRIX oTransposed;
    for (i32x r = 0; r < 4; ++r)
        for (i32x c = 0; c < 4; ++c)
            oTransposed.m[r][c] = oWvp.m[c][r];
    ASSERT_EQ(poVsTable->SetMatrixTranspose(m_poDevice, "WorldViewProj", &oTransposed), D3D_OK);
    // Reading the registers back compares the exact floats, which is stricter than comparing
    // pictures.
    f32x aRead[16];
    ASSERT_EQ(m_poDevice->GetVertexShaderConstantF(70, aRead, 4), D3D_OK);
    EXPECT_EQ(0, std::memcmp(aRead, aColumns, sizeof(aRead)));
    // Drawing again links nothing new.
    ui32x uiPrograms = D3D9_fn_roHooks().m_uiProgramsCompiled;
    fn_oDraw();
    EXPECT_EQ(D3D9_fn_roHooks().m_uiProgramsCompiled, uiPrograms);

    // Everything is unbound before the releases, because a bound object is also held by the device
    // and the shader releases below expect a count of exactly 0.
    m_poDevice->SetVertexShader(nullptr);
    m_poDevice->SetPixelShader(nullptr);
    m_poDevice->SetTexture(0, nullptr);
    m_poDevice->SetVertexDeclaration(nullptr);
    poDecl->Release();
    poTexture->Release();
    EXPECT_EQ(poVs->Release(), 0u);
    EXPECT_EQ(poPs->Release(), 0u);
    poVsTable->Release();
    poPsTable->Release();

    // A syntax error gives error text and no code.
    std::string oErrors;
    ID3DXConstantTable *poNone = nullptr;
    // The parameter before the colon is missing. Passing oErrors keeps the helper from reporting
    // the wanted error as a test failure.
    EXPECT_TRUE(s_fn_oCompile("float4 main( : POSITION { return 0; }", "vs_2_0", &poNone, &oErrors).empty());
    EXPECT_FALSE(oErrors.empty());
    EXPECT_EQ(poNone, nullptr);
    oErrors.clear();
    // Good source with a profile that does not exist must fail too, also with text and without
    // code.
    EXPECT_TRUE(s_fn_oCompile(s_szPixel, "ps_9_9", nullptr, &oErrors).empty());
    EXPECT_FALSE(oErrors.empty());

    // Code for vs_3_0 is refused on a shader model 2 machine, vs_2_0 taken.
    std::vector<DWORD> oVs3 = s_fn_oCompile(s_szVertex, "vs_3_0", nullptr);
    ASSERT_FALSE(oVs3.empty());
    // The count of 0 proves that no object made above still holds the device. The fixture's
    // pointers are then cleared so that they do not dangle when a new device is made.
    EXPECT_EQ(m_poDevice->Release(), 0u);
    m_poDevice = nullptr;
    m_poD3D->Release();
    m_poD3D = nullptr;
    // The profile has to change before the device is created, since the new device is the one
    // expected to report the lower shader model. The token vectors are plain memory and outlive
    // the first device.
    D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm2"));
    m_fn_vCreate(4, 4);
    EXPECT_STREQ(D3DXGetVertexShaderProfile(m_poDevice), "vs_2_0");
    EXPECT_STREQ(D3DXGetPixelShaderProfile(m_poDevice), "ps_2_0");
    IDirect3DVertexShader9 *poRefused = nullptr;
    EXPECT_EQ(m_poDevice->CreateVertexShader(oVs3.data(), &poRefused), D3DERR_INVALIDCALL);
    EXPECT_EQ(poRefused, nullptr);
    ASSERT_EQ(m_poDevice->CreateVertexShader(oVertex.data(), &poVs), D3D_OK);
    poVs->Release();
    D3D9_fn_vSetShaderLinker(nullptr);
}

// Feeds hand-made token streams to the table reader and the linker. Neither needs a device, so
// this is a plain test without the fixture.
TEST(D3DXShaderCode, DamagedCodeGivesNoTableAndNoShader)
{
    // Comment lengths past the end, table offsets past the table, a missing end token.
    const DWORD aLongComment[] = {D3DVS_VERSION(2, 0), 0x0040FFFE, MAKEFOURCC('C', 'T', 'A', 'B'), 28, 0x0000FFFF};
    // Here the comment length of 8 is right and the fault is inside. The table is 28 bytes long,
    // yet one offset points to byte 900, and five constants are announced at byte 28, where the
    // table already ends.
    const DWORD aBadOffsets[] = {D3DVS_VERSION(2, 0), 0x0008FFFE, MAKEFOURCC('C', 'T', 'A', 'B'), 28, 900, 0, 5, 28, 0, 0,
                                 0x0000FFFF};
    const DWORD aNoTable[] = {D3DPS_VERSION(2, 0), 0x0000FFFF};
    ID3DXConstantTable *poTable = nullptr;
    EXPECT_EQ(D3DXGetShaderConstantTable(aLongComment, &poTable), D3DXERR_INVALIDDATA);
    EXPECT_EQ(D3DXGetShaderConstantTable(aBadOffsets, &poTable), D3DXERR_INVALIDDATA);
    EXPECT_EQ(D3DXGetShaderConstantTable(aNoTable, &poTable), D3DXERR_INVALIDDATA);
    // One pointer serves all three calls, so this shows that none of them left a table behind.
    EXPECT_EQ(poTable, nullptr);
    // The linker also gets the number of tokens, 5 and 2 here, matching the array lengths.
    EXPECT_FALSE(D3DX_fn_poShaderLinker()->m_fn_bAccept(aLongComment, 5, true));
    EXPECT_FALSE(D3DX_fn_poShaderLinker()->m_fn_bAccept(aNoTable, 2, false));
}

// Binds a program for one stage only and leaves the other to the fixed-function state, in six
// table-driven cases that share one device, one shader pair and two textures.
TEST_F(D3D9Test, ProgramsPairWithTheFixedFunctionHalfOfTheOtherStage)
{
    D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
    m_fn_vCreate(4, 4);
    // WorldViewProj names no register, and as the only constant it starts at c0, where the test
    // writes it directly below.
    std::vector<DWORD> oVertex = s_fn_oCompile(R"(
float4x4 WorldViewProj;
struct O { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
O main(float4 pos : POSITION, float4 col : COLOR0, float2 uv : TEXCOORD0)
{
    O o;
    o.pos = mul(pos, WorldViewProj);
    o.col = col;
    o.uv = uv;
    return o;
})", "vs_2_0", nullptr);
    std::vector<DWORD> oPixel = s_fn_oCompile(R"(
sampler2D Tex : register(s0);
float4 Scale : register(c0);
float4 Mix : register(c1);
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return col * Scale + tex2D(Tex, uv) * Mix; }
)", "ps_2_0", nullptr);
    IDirect3DVertexShader9 *poVs = nullptr;
    IDirect3DPixelShader9 *poPs = nullptr;
    ASSERT_EQ(m_poDevice->CreateVertexShader(oVertex.data(), &poVs), D3D_OK);
    ASSERT_EQ(m_poDevice->CreatePixelShader(oPixel.data(), &poPs), D3D_OK);
    const ui32x aGrey[1] = {0xFF808080u}, aGreen[1] = {0xFF00FF00u};
    IDirect3DTexture9 *poGrey = m_fn_poTexture(1, 1, D3DFMT_A8R8G8B8, aGrey, 4);
    IDirect3DTexture9 *poGreen = m_fn_poTexture(1, 1, D3DFMT_A8R8G8B8, aGreen, 4);
    const D3DMATRIX oIdentity = Test_fn_oIdentity();
    // The identity equals its transpose, so it can be written row by row although the registers
    // hold columns.
    m_poDevice->SetVertexShaderConstantF(0, &oIdentity.m[0][0], 4);
    // Without this the untransformed vertices would be lit in the fixed-function case instead of
    // passing on their own colour.
    m_poDevice->SetRenderState(D3DRS_LIGHTING, FALSE);

    // One row per case. With a vertex program the stage state gives the colour: grey 0x80 times
    // 0xFFFF8000 gives 0xFF804000, as 0x80 * 0x80 / 0xFF is about 0x40. With a pixel program the
    // result is colour * Scale + texel * Mix: 0xFFFF8040 with red scaled by 0.5 gives 0xFF808040.
    struct SCase {
        const char *m_szName;
        bool m_bVertexProgram, m_bPixelProgram, m_bRhw;
        DWORD m_dwColourOp, m_dwArg1;
        IDirect3DTexture9 *m_poTexture;
        D3DCOLOR m_cVertex;
        f32x m_aScale[4], m_aMix[4];
        ui32x m_uiExpected;
    } aCases[] = {
        {"vertex program, stage selects diffuse", true, false, false, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, poGrey, 0xFF336699, {}, {}, 0xFF336699},
        {"vertex program, stage modulates texture", true, false, false, D3DTOP_MODULATE, D3DTA_TEXTURE, poGrey, 0xFFFF8000, {}, {}, 0xFF804000},
        {"vertex program, stage selects texture", true, false, false, D3DTOP_SELECTARG1, D3DTA_TEXTURE, poGreen, 0xFFFFFFFF, {}, {}, 0xFF00FF00},
        {"transformed vertices, pixel program colour", false, true, true, D3DTOP_MODULATE, D3DTA_TEXTURE, poGreen, 0xFFFF8040, {0.5f, 1, 1, 1}, {0, 0, 0, 0}, 0xFF808040},
        {"transformed vertices, pixel program texture", false, true, true, D3DTOP_MODULATE, D3DTA_TEXTURE, poGreen, 0xFFFF8040, {0, 0, 0, 0}, {1, 1, 1, 1}, 0xFF00FF00},
        {"untransformed vertices, pixel program texture", false, true, false, D3DTOP_DISABLE, D3DTA_TEXTURE, poGreen, 0xFF000000, {0, 0, 0, 0}, {1, 1, 1, 1}, 0xFF00FF00},
    };
    for (const SCase &c : aCases) {
        SCOPED_TRACE(c.m_szName);
        m_poDevice->SetVertexShader(c.m_bVertexProgram ? poVs : nullptr);
        m_poDevice->SetPixelShader(c.m_bPixelProgram ? poPs : nullptr);
        m_poDevice->SetTexture(0, c.m_poTexture);
        // The stage state is set in the pixel program cases as well, where it must not matter. The
        // last case even disables the stage and still expects the texture's green.
        m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, c.m_dwColourOp);
        m_poDevice->SetTextureStageState(0, D3DTSS_COLORARG1, c.m_dwArg1);
        m_poDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        m_poDevice->SetPixelShaderConstantF(0, c.m_aScale, 1);
        m_poDevice->SetPixelShaderConstantF(1, c.m_aMix, 1);
        m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000080, 1.0f, 0);
        m_poDevice->BeginScene();
        if (c.m_bRhw) {
            m_fn_vQuad(4, 4, c.m_cVertex);
        } else {
            SVertex aQuad[4] = {{-1, 1, 0.5f, c.m_cVertex, 0, 0}, {1, 1, 0.5f, c.m_cVertex, 1, 0},
                                {-1, -1, 0.5f, c.m_cVertex, 0, 1}, {1, -1, 0.5f, c.m_cVertex, 1, 1}};
            // The format names the vertex layout for a vertex program too, so the same SVertex
            // quad serves both the program and the fixed-function vertex half.
            ASSERT_EQ(m_poDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
            ASSERT_EQ(m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, aQuad, sizeof(SVertex)), D3D_OK);
        }
        m_poDevice->EndScene();
        D3D9_SImage oImage = m_fn_oBackBuffer();
        EXPECT_TRUE(Test_fn_bNear(oImage.m_fn_uiAt(1, 2), c.m_uiExpected, 2));
        EXPECT_TRUE(Test_fn_bNear(oImage.m_fn_uiAt(3, 0), c.m_uiExpected, 2));
    }
    m_poDevice->SetVertexShader(nullptr);
    m_poDevice->SetPixelShader(nullptr);
    m_poDevice->SetTexture(0, nullptr);
    poGrey->Release();
    poGreen->Release();
    EXPECT_EQ(poVs->Release(), 0u);
    EXPECT_EQ(poPs->Release(), 0u);
    // The linker would otherwise stay installed for tests that run later in the same process.
    D3D9_fn_vSetShaderLinker(nullptr);
}
