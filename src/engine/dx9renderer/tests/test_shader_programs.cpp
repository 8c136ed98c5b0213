// Shader programs: the program factory's directories and sharing by name, the creators chosen by
// extension (HLSL, assembly, byte code), failure reports, recreation after a reset, and
// constants set by register and by name, drawn on the stand-in.
#include "RendererTest.h"
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/dx9renderer/NiD3DShaderConstantMapEntry.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiDX9RenderState.h"
#include "platform/Plat_Path.h"
#include "platform/d3d9/D3D9_Shader.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Offset is fixed to c4, while the compiler places Tint and Bones, so tests reach those two by
// name. The mul with a zero vector moves nothing, but it refers to Bones and so gives the compiler
// a reason to keep the array in the constant table.
const char *const s_pcVertexHLSL = R"(
float4 Offset : register(c4);
float4 Tint;
float4x4 Bones[2];
struct VS_IN { float4 pos : POSITION; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(VS_IN i)
{
    VS_OUT o;
    o.pos = i.pos + Offset + mul(float4(0, 0, 0, 0), Bones[1]);
    o.col = Tint;
    return o;
}
)";

// Passes the interpolated vertex colour through, so the drawn pixel shows what the vertex program
// wrote.
const char *const s_pcPixelHLSL = R"(
float4 main(float4 col : COLOR0) : COLOR0
{
    return col;
}
)";

// Takes its colour straight from c0. Assembly gives no names to constants, so the tests set this
// one by register.
const char *const s_pcVertexAsm = "vs_1_1\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n";
const char *const s_pcPixelAsm = "ps_1_1\nmov r0, v0\n";

std::vector<std::string> s_kReports;
// Recoverable reports get an "R" in front, so "R1:..." and "1:..." stay distinct in exact
// comparisons as well as in checks of how a report starts.
void RecordReport(const char *_pcMessage, ui32x _uiCode, bool _bRecoverable)
{
    s_kReports.push_back(std::string(_bRecoverable ? "R" : "") + std::to_string(_uiCode) + ":" + _pcMessage);
}

// Sets up a renderer, a registry of program creators and a temporary directory with two
// subdirectories for program files. The registry holds the addresses of the three creator members,
// so TearDown has to take them out before the fixture goes.
class ProgramTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        if (IsSkipped())
            return;
        D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
        NiD3DShaderFactory::Create();
        // In place before any program is made, because most of the failure checks read the
        // recorded reports.
        NiShaderFactory::RegisterErrorCallback(&RecordReport);
        s_kReports.clear();
        // The 16 by 16 target matches the viewport in Draw, which reads the pixel at (8, 8).
        NiDX9Renderer::CreateParams k = Params(16, 16);
        // Not a pure device, because NamedArraysByIndex reads vertex constants back with
        // GetVertexShaderConstantF, which a pure device does not support.
        k.m_uiDeviceKind = NiDX9Renderer::DEVDESC_HAL_HWVERTEX;
        ASSERT_NE(Create(k), nullptr);
        NiD3DProgramCreator::SetD3DRenderer(m_spRenderer);
        // Extensions are registered without the dot. One creator may stand under several: m_kAsm
        // serves both "vsh" and "psh".
        NiD3DProgramCreator::RegisterProgramCreator("hlsl", &m_kHLSL);
        NiD3DProgramCreator::RegisterProgramCreator("vsh", &m_kAsm);
        NiD3DProgramCreator::RegisterProgramCreator("psh", &m_kAsm);
        NiD3DProgramCreator::RegisterProgramCreator("vso", &m_kBinary);
        NiD3DProgramCreator::RegisterProgramCreator("pso", &m_kBinary);
        NiD3DProgramFactory::Create();
        m_kDir = Plat_fn_oMakeTempFile("programs");
        // The helper gives the path of a file. Anything at that path is removed so that a
        // directory can take the name.
        Plat_fn_bRemoveFile(m_kDir.c_str());
        // Creates m_kDir on the way, which is why there is no separate call for it.
        ASSERT_TRUE(Plat_fn_bMakeDirectories((m_kDir + "/one").c_str()));
        ASSERT_TRUE(Plat_fn_bMakeDirectories((m_kDir + "/two").c_str()));
    }
    // Files go before the directories that hold them, and the subdirectories before m_kDir,
    // because a directory must be empty to be removed. The program factory is destroyed before the
    // creators and the renderer pointer are taken away, and the shader factory goes last.
    void TearDown() override
    {
        // After a skip SetUp stopped before making any of this, so there is nothing to undo.
        if (!IsSkipped())
        {
            for (const std::string &rk : m_kWritten)
                Plat_fn_bRemoveFile(rk.c_str());
            Plat_fn_bRemoveDirectory((m_kDir + "/one").c_str());
            Plat_fn_bRemoveDirectory((m_kDir + "/two").c_str());
            Plat_fn_bRemoveDirectory(m_kDir.c_str());
            NiD3DProgramFactory::Destroy();
            // Unregistering goes by creator and not by extension, as m_kAsm stands under two keys
            // and in one test under a third.
            NiD3DProgramCreator::UnregisterProgramCreator(&m_kHLSL);
            NiD3DProgramCreator::UnregisterProgramCreator(&m_kAsm);
            NiD3DProgramCreator::UnregisterProgramCreator(&m_kBinary);
            NiD3DProgramCreator::DestroyRegistry();
            NiD3DProgramCreator::SetD3DRenderer(nullptr);
        }
        RendererTest::TearDown();
        NiD3DShaderFactory::Shutdown();
    }
    // Writes a file below m_kDir and returns its full path. The name may include a subdirectory
    // such as "two/", which must already exist.
    std::string Write(const std::string &_rkName, const void *_pv, size_t _uSize)
    {
        std::string kPath = m_kDir + "/" + _rkName;
        // Binary mode keeps the bytes as they are. Text mode could translate line ends on Windows
        // and damage byte code.
        FILE *pf = Plat_fn_pfOpen(kPath.c_str(), "wb");
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and cannot be
        // used in a function that returns a string.
        EXPECT_NE(pf, nullptr);
        if (pf)
        {
            std::fwrite(_pv, 1, _uSize, pf);
            std::fclose(pf);
        }
        // Remembered so that TearDown can delete the file; otherwise its directory could not be
        // removed.
        m_kWritten.push_back(kPath);
        return kPath;
    }
    // Writes strlen bytes, so the terminator does not reach the file. Data with zero bytes inside
    // needs the form with a size.
    std::string Write(const std::string &_rkName, const char *_pcText) { return Write(_rkName, _pcText, std::strlen(_pcText)); }
    // A quad over the whole target, drawn with the programs; the centre pixel.
    ui32x Draw(NiD3DVertexShader *_pkVertex, NiD3DPixelShader *_pkPixel)
    {
        IDirect3DDevice9 *pkDevice = m_spRenderer->GetD3DDevice();
        // Three floats per vertex, 12 bytes, as the stride in the draw call says. Direct3D fills
        // the missing w with 1, so the quad's corners are already clip-space positions.
        static const D3DVERTEXELEMENT9 s_akElements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        IDirect3DVertexDeclaration9 *pkDecl = nullptr;
        EXPECT_EQ(pkDevice->CreateVertexDeclaration(s_akElements, &pkDecl), D3D_OK);
        NiDX9RenderState *pkCache = m_spRenderer->GetRenderState();
        // Declaration and shaders are set through the render state object and not on the device,
        // so that its record agrees with what the device has.
        pkCache->SetDeclaration(pkDecl);
        pkCache->SetVertexShader(_pkVertex->GetShaderHandle());
        pkCache->SetPixelShader(_pkPixel->GetShaderHandle());
        // Constants set by register are kept in the constant manager first. They have to be
        // committed before the draw, or it would run with old values.
        pkCache->CommitShaderConstants();
        // Strip order: top left, top right, bottom left, bottom right, which gives two triangles
        // covering the whole viewport. Depth 0.5 lies within the clip range.
        const f32x afQuad[] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, -1, 0.5f};
        D3DVIEWPORT9 kViewport = {0, 0, 16, 16, 0.0f, 1.0f};
        pkDevice->SetViewport(&kViewport);
        // Without culling the winding of the strip does not matter.
        pkCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        pkCache->SetRenderState(D3DRS_ZENABLE, FALSE);
        // Opaque black differs from the green and red the tests expect, so a draw that leaves no
        // pixels cannot pass for a good one.
        pkDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        pkDevice->BeginScene();
        EXPECT_EQ(pkDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, afQuad, 12), D3D_OK);
        pkDevice->EndScene();
        // The render state lets go of the shaders and the declaration before pkDecl is released,
        // so it is not left with a pointer to a dead object.
        pkCache->ClearVertexShader(_pkVertex->GetShaderHandle());
        pkCache->ClearPixelShader(_pkPixel->GetShaderHandle());
        pkCache->ClearDeclaration(pkDecl);
        pkDecl->Release();
        IDirect3DSurface9 *pkBack = nullptr;
        EXPECT_EQ(pkDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
        D3D9_SImage kImage;
        EXPECT_TRUE(D3D9_fn_bReadSurface(pkBack, kImage));
        // GetBackBuffer added a reference, which is given back once the pixels have been copied
        // into kImage.
        pkBack->Release();
        // Zero stands for a failed read. It has no alpha, so it matches neither expected colour.
        return kImage.m_oPixels.empty() ? 0 : kImage.m_fn_uiAt(8, 8);
    }
    // Looks for an exact match anywhere in the list, for reports that need not be the last one.
    bool HasReport(const std::string &_rk) const
    {
        for (const std::string &rkReport : s_kReports)
        {
            if (rkReport == _rk)
                return true;
        }
        return false;
    }

    NiD3DHLSLProgramCreator m_kHLSL;
    NiD3DAsmProgramCreator m_kAsm;
    NiD3DBinaryProgramCreator m_kBinary;
    std::string m_kDir;
    std::vector<std::string> m_kWritten;
};

// Compares the four 8-bit channels one by one, so a rounding difference in one cannot carry into
// the next. 0xFF00FF00 and 0xFF01FE00 differ by 1 in two channels and count as near; 0xFF00FC00
// differs by 3 in one and does not.
bool Near(ui32x _uiA, ui32x _uiB, ui32x _uiTolerance = 2)
{
    for (ui32x uiShift = 0; uiShift < 32; uiShift += 8)
    {
        // Signed, because the difference may be negative: with unsigned values 0 - 1 would wrap to
        // a huge number.
        i32x iA = i32x((_uiA >> uiShift) & 0xFF), iB = i32x((_uiB >> uiShift) & 0xFF);
        if (std::abs(iA - iB) > i32x(_uiTolerance))
            return false;
    }
    return true;
}

} // namespace

TEST_F(ProgramTest, DirectoriesAreStoredWithBackslashesOnce)
{
    NiD3DProgramFactory *pk = NiD3DProgramFactory::GetInstance();
    pk->SetProgramDirectory("data/Shaders/");
    // The same directory as the line before once case and slashes are ignored, so it is not added
    // again and the first spelling stays.
    pk->SetProgramDirectory("DATA\\shaders\\");
    pk->SetProgramDirectory("");
    pk->SetProgramDirectory(nullptr);
    pk->SetProgramDirectory("other");
    std::vector<std::string> kDirectories(pk->GetProgramDirectories().begin(), pk->GetProgramDirectories().end());
    // "other" was set last and comes first: a new directory goes to the front. It is stored
    // without a trailing backslash, as none was given.
    EXPECT_EQ(kDirectories, (std::vector<std::string>{"other", "data\\Shaders\\"}));
}

TEST_F(ProgramTest, APixelProgramIsFoundInTheSecondDirectoryAfterOneRecoverableReport)
{
    Write("two/Flat.psh", s_pcPixelAsm);
    NiD3DProgramFactory *pk = NiD3DProgramFactory::GetInstance();
    pk->SetProgramDirectory((m_kDir + "/two").c_str());
    pk->SetProgramDirectory((m_kDir + "/one").c_str()); // searched first
    NiD3DPixelShaderPtr sp = NiD3DProgramFactory::CreatePixelShader("Flat.psh", "Flat");
    ASSERT_NE(sp, nullptr);
    // Counts only reports starting with "R". The search of "one" fails and leaves one such report;
    // the search of "two" succeeds and leaves none.
    ui32x uiRecoverable = 0;
    for (const std::string &rk : s_kReports)
        uiRecoverable += rk[0] == 'R';
    EXPECT_EQ(uiRecoverable, 1u);
    std::string kOne = m_kDir + "/one";
    // The factory reports a directory in its stored form, with backslashes, so the expected path
    // has to be converted too.
    for (char &c : kOne)
        c = c == '/' ? '\\' : c;
    EXPECT_TRUE(HasReport("R1:Shader program file not found Flat.psh in directory " + kOne + "\n"));
    EXPECT_STREQ(sp->GetName(), "Flat");
    EXPECT_NE(sp->GetShaderHandle(), nullptr);
    // A name the factory holds gives that program, whatever file is named.
    EXPECT_EQ(NiD3DProgramFactory::CreatePixelShader("Missing.hlsl", "Flat"), sp);
    EXPECT_EQ(pk->FindPixelShader("Flat"), sp);
    // The last reference goes here, and the name is no longer found: the factory knows its
    // programs but does not keep them alive.
    sp = nullptr;
    EXPECT_EQ(pk->FindPixelShader("Flat"), nullptr);
}

TEST_F(ProgramTest, ExtensionsChooseTheCreatorWithoutCase)
{
    EXPECT_EQ(NiD3DProgramCreator::GetProgramCreator("Water.HLSL"), &m_kHLSL);
    // The dot in the directory name must not count; the extension is what follows the last dot,
    // compared without case.
    EXPECT_EQ(NiD3DProgramCreator::GetProgramCreator("a.b/Sky.Vsh"), &m_kAsm);
    EXPECT_EQ(NiD3DProgramCreator::GetProgramCreator("x.pso"), &m_kBinary);
    // Shows that the name has no creator yet, so the later success comes from registering it.
    EXPECT_EQ(NiD3DProgramCreator::GetProgramCreator("noext"), nullptr);
    // A key with a leading dot is refused; extensions are given bare.
    EXPECT_FALSE(NiD3DProgramCreator::RegisterProgramCreator(".vsh", &m_kAsm));
    EXPECT_FALSE(NiD3DProgramCreator::RegisterProgramCreator(nullptr, &m_kAsm));
    // Without an extension the whole name is the key.
    ASSERT_TRUE(NiD3DProgramCreator::RegisterProgramCreator("NoExt", &m_kAsm));
    EXPECT_EQ(NiD3DProgramCreator::GetProgramCreator("noext"), &m_kAsm);
    Write("noext", s_pcVertexAsm);
    NiD3DProgramFactory::GetInstance()->SetProgramDirectory(m_kDir.c_str());
    // The file itself has no extension either, so the creator is found through the key that was
    // just registered.
    NiD3DVertexShaderPtr spVertex = NiD3DProgramFactory::CreateVertexShader("noext", "Plain");
    ASSERT_NE(spVertex, nullptr);
    EXPECT_EQ(spVertex->GetCreator(), &m_kAsm);

    Write("Upper.HLSL", s_pcPixelHLSL);
    NiD3DPixelShaderPtr spPixel = NiD3DProgramFactory::CreatePixelShader("Upper.HLSL", "Upper");
    ASSERT_NE(spPixel, nullptr);
    EXPECT_EQ(spPixel->GetCreator(), &m_kHLSL);
    // The inner cast gets the raw pointer out of the smart pointer; the dynamic_cast then checks
    // which class the creator really made.
    auto *pkHLSL = dynamic_cast<NiD3DHLSLPixelShader *>(static_cast<NiD3DPixelShader *>(spPixel));
    ASSERT_NE(pkHLSL, nullptr);
    EXPECT_STREQ(pkHLSL->GetEntryPoint(), "main"); // the default
    EXPECT_NE(pkHLSL->GetConstantTable(), nullptr);
}

TEST_F(ProgramTest, HLSLAndAssemblyProgramsDrawWithConstantsByRegisterAndByName)
{
    // The full path is kept, because the vertex program is asked for by path while the others go
    // by bare name and directory. GetShaderProgramName must return it exactly as passed.
    std::string kVertex = Write("Move.hlsl", s_pcVertexHLSL);
    Write("Flat.hlsl", s_pcPixelHLSL);
    Write("Solid.vsh", s_pcVertexAsm);
    Write("Solid.psh", s_pcPixelAsm);
    NiD3DProgramFactory::GetInstance()->SetProgramDirectory(m_kDir.c_str());
    NiD3DVertexShaderPtr spVertex = NiD3DProgramFactory::CreateVertexShader(kVertex.c_str(), "Move", "main", "vs_2_0");
    NiD3DPixelShaderPtr spPixel = NiD3DProgramFactory::CreatePixelShader("Flat.hlsl", "Flat", nullptr, "ps_2_0");
    ASSERT_NE(spVertex, nullptr);
    ASSERT_NE(spPixel, nullptr);
    EXPECT_STREQ(spVertex->GetShaderProgramName(), kVertex.c_str());

    // Named form: the variable, else the key.
    const f32x afTint[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // Register -1 means that no register is given, so the value goes by name. The variable name is
    // null too, which leaves the key "Tint" to be looked up in the program.
    NiD3DShaderConstantMapEntryPtr spTint = new NiD3DShaderConstantMapEntry("Tint", NiD3DShaderConstantMapEntry::SCME_MAP_CONSTANT |
                                                                                       NiD3DShaderConstantMapEntry::VT_POINT4,
                                                                            0, -1, 1, nullptr, 16, 16, afTint, true);
    EXPECT_TRUE(spVertex->SetVertexShaderConstant(spTint));
    NiD3DShaderConstantMapEntryPtr spMissing = new NiD3DShaderConstantMapEntry(
        "Nothing", NiD3DShaderConstantMapEntry::SCME_MAP_CONSTANT | NiD3DShaderConstantMapEntry::VT_POINT4, 0, -1, 1, nullptr, 16, 16,
        afTint, true);
    // The program has no variable called "Nothing" and the entry gives no register, so there is
    // nowhere to put the value.
    EXPECT_FALSE(spVertex->SetVertexShaderConstant(spMissing));
    // Register form on the HLSL program's explicit register, through the constant manager.
    const f32x afOffset[4] = {0, 0, 0, 0};
    // Register 4 is the c4 that the HLSL source fixes for Offset. The value is zero, so the quad
    // stays over the centre pixel.
    NiD3DShaderConstantMapEntryPtr spOffset = new NiD3DShaderConstantMapEntry(
        "Offset", NiD3DShaderConstantMapEntry::SCME_MAP_CONSTANT | NiD3DShaderConstantMapEntry::VT_POINT4, 0, 4, 1, "Offset", 16, 16,
        afOffset, true);
    EXPECT_TRUE(spVertex->SetVertexShaderConstant(spOffset));
    ui32x uiDrawn = Draw(spVertex, spPixel);
    // Tint (0, 1, 0, 1) in ARGB order is alpha FF, red 00, green FF, blue 00.
    EXPECT_TRUE(Near(uiDrawn, 0xFF00FF00u)) << std::hex << uiDrawn;

    // The assembly pair: colour from c0 by register.
    NiD3DVertexShaderPtr spAsmVertex = NiD3DProgramFactory::CreateVertexShader("Solid.vsh", "SolidV");
    NiD3DPixelShaderPtr spAsmPixel = NiD3DProgramFactory::CreatePixelShader("Solid.psh", "SolidP");
    ASSERT_NE(spAsmVertex, nullptr);
    ASSERT_NE(spAsmPixel, nullptr);
    const f32x afRed[4] = {1, 0, 0, 1};
    // Register 0 is the c0 that the assembly program copies to its colour output, so red (1, 0, 0,
    // 1) should be drawn as 0xFFFF0000.
    NiD3DShaderConstantMapEntryPtr spColour = new NiD3DShaderConstantMapEntry(
        "Colour", NiD3DShaderConstantMapEntry::SCME_MAP_CONSTANT | NiD3DShaderConstantMapEntry::VT_COLOR, 0, 0, 1, nullptr, 16, 16, afRed,
        true);
    EXPECT_TRUE(spAsmVertex->SetVertexShaderConstant(spColour));
    EXPECT_FALSE(spAsmVertex->SetVertexShaderConstant(spMissing)); // no register
    uiDrawn = Draw(spAsmVertex, spAsmPixel);
    EXPECT_TRUE(Near(uiDrawn, 0xFFFF0000u)) << std::hex << uiDrawn;
}

TEST_F(ProgramTest, RegisterArraysWriteTheIndexedElements)
{
    Write("Solid.vsh", s_pcVertexAsm);
    NiD3DProgramFactory::GetInstance()->SetProgramDirectory(m_kDir.c_str());
    NiD3DVertexShaderPtr sp = NiD3DProgramFactory::CreateVertexShader("Solid.vsh", "SolidV");
    ASSERT_NE(sp, nullptr);
    // Element uj of matrix ui is ui * 100 + uj, so a value read back tells which matrix and which
    // place it came from: 204 is element 4 of matrix 2.
    f32x afMatrices[3][16];
    for (ui32x ui = 0; ui < 3; ui++)
    {
        for (ui32x uj = 0; uj < 16; uj++)
            afMatrices[ui][uj] = f32x(ui * 100 + uj);
    }
    // Starts at register 10 and spans 8 registers, room for two matrices of four registers each.
    // It carries no data; the values come with the call.
    NiD3DShaderConstantMapEntryPtr spBones = new NiD3DShaderConstantMapEntry(
        "Bones", NiD3DShaderConstantMapEntry::SCME_MAP_CONSTANT | NiD3DShaderConstantMapEntry::VT_MATRIX4, 0, 10, 8, nullptr, 0, 0, nullptr,
        false);
    // Picks matrix 2 for registers 10 to 13 and matrix 0 for registers 14 to 17. Matrix 1 is not
    // written.
    const ui16x ausIndices[2] = {2, 0};
    ASSERT_TRUE(sp->SetVertexShaderConstantArray(spBones, afMatrices, 2, 4, ausIndices));
    NiD3DShaderConstantManager *pkManager = m_spRenderer->GetRenderState()->GetConstantManager();
    struct Case
    {
        ui32x m_uiRegister;
        // Each register takes four floats in memory order. Register 11 starts with element 4 of
        // matrix 2, which is 204, and register 17 with element 12 of matrix 0, which is 12.
        f32x m_fFirst;
    } akCases[] = {{10, 200}, {11, 204}, {13, 212}, {14, 0}, {17, 12}};
    for (const Case &rk : akCases)
    {
        f32x f;
        // Reads the first float of the register from the manager's current values; no draw or
        // commit is needed for this.
        std::memcpy(&f, pkManager->GetCurrent(NiD3DShaderConstantManager::VERTEX_FLOAT, rk.m_uiRegister), 4);
        EXPECT_EQ(f, rk.m_fFirst) << rk.m_uiRegister;
    }
    // A whole 8-register value goes element by element; a vector array is refused.
    f32x afEight[32];
    for (ui32x ui = 0; ui < 32; ui++)
        afEight[ui] = f32x(ui);
    ASSERT_TRUE(sp->SetVertexShaderConstant(spBones, afEight, 8));
    f32x f;
    std::memcpy(&f, pkManager->GetCurrent(NiD3DShaderConstantManager::VERTEX_FLOAT, 17), 4);
    // Register 17 is 7 registers after 10, and 7 * 4 gives element 28.
    EXPECT_EQ(f, 28.0f);
    NiD3DShaderConstantMapEntryPtr spVector = new NiD3DShaderConstantMapEntry(
        "V", NiD3DShaderConstantMapEntry::SCME_MAP_CONSTANT | NiD3DShaderConstantMapEntry::VT_POINT4, 0, 20, 1, nullptr, 0, 0, nullptr, false);
    EXPECT_FALSE(sp->SetVertexShaderConstantArray(spVector, afEight, 2, 1, nullptr));
}

TEST_F(ProgramTest, NamedArraysByIndex)
{
    Write("Move.hlsl", s_pcVertexHLSL);
    NiD3DProgramFactory::GetInstance()->SetProgramDirectory(m_kDir.c_str());
    NiD3DVertexShaderPtr sp = NiD3DProgramFactory::CreateVertexShader("Move.hlsl", "Move", "main", "vs_2_0");
    ASSERT_NE(sp, nullptr);
    auto *pkHLSL = dynamic_cast<NiD3DHLSLVertexShader *>(static_cast<NiD3DVertexShader *>(sp));
    ASSERT_NE(pkHLSL, nullptr);
    ID3DXConstantTable *pkTable = pkHLSL->GetConstantTable();
    D3DXHANDLE hBones = pkTable->GetConstantByName(nullptr, "Bones");
    ASSERT_NE(hBones, nullptr);
    D3DXCONSTANT_DESC kDesc;
    // An in-out argument: it passes in the room for one descriptor.
    UINT uiCount = 1;
    ASSERT_EQ(pkTable->GetConstantDesc(hBones, &kDesc, &uiCount), D3D_OK);
    D3DXMATRIX akMatrices[3];
    for (ui32x ui = 0; ui < 3; ui++)
    {
        for (ui32x uj = 0; uj < 16; uj++)
            akMatrices[ui].m[uj / 4][uj % 4] = f32x(ui * 100 + uj);
    }
    NiD3DShaderConstantMapEntryPtr spBones = new NiD3DShaderConstantMapEntry(
        "Bones", NiD3DShaderConstantMapEntry::SCME_MAP_CONSTANT | NiD3DShaderConstantMapEntry::VT_MATRIX4, 0, -1, 8, nullptr, 0, 0, nullptr,
        false);
    // Matrix 2 goes to the first element and matrix 1 to the second, so a program that ignored the
    // indices would write other values.
    const ui16x ausIndices[2] = {2, 1};
    ASSERT_TRUE(sp->SetVertexShaderConstantArray(spBones, akMatrices, 2, 4, ausIndices));
    IDirect3DDevice9 *pkDevice = m_spRenderer->GetD3DDevice();
    f32x afByProgram[32], afDirect[32];
    // The compiler chose the register, so it is taken from the descriptor. Eight registers of four
    // floats fill the 32 floats.
    ASSERT_EQ(pkDevice->GetVertexShaderConstantF(kDesc.RegisterIndex, afByProgram, 8), D3D_OK);
    const D3DXMATRIX akPicked[2] = {akMatrices[2], akMatrices[1]};
    // Writes the same two matrices through D3DX itself into the same registers. Comparing the two
    // results avoids any assumption about whether the compiler stores matrices by row or by
    // column.
    pkTable->SetMatrixArray(pkDevice, hBones, akPicked, 2);
    ASSERT_EQ(pkDevice->GetVertexShaderConstantF(kDesc.RegisterIndex, afDirect, 8), D3D_OK);
    EXPECT_EQ(std::memcmp(afByProgram, afDirect, sizeof(afDirect)), 0);
    // Without indices one array call with the count.
    ASSERT_TRUE(sp->SetVertexShaderConstantArray(spBones, akMatrices, 2, 4, nullptr));
    ASSERT_EQ(pkDevice->GetVertexShaderConstantF(kDesc.RegisterIndex, afByProgram, 8), D3D_OK);
    // With no indices the first two matrices are taken in order, so akMatrices can be passed as it
    // is.
    pkTable->SetMatrixArray(pkDevice, hBones, akMatrices, 2);
    ASSERT_EQ(pkDevice->GetVertexShaderConstantF(kDesc.RegisterIndex, afDirect, 8), D3D_OK);
    EXPECT_EQ(std::memcmp(afByProgram, afDirect, sizeof(afDirect)), 0);
}

TEST_F(ProgramTest, ACompileErrorIsReportedWithTheCompilersText)
{
    // The undeclared name serves as a marker: finding it in the report shows that the compiler's
    // own text was passed on.
    Write("Broken.hlsl", "float4 main() : COLOR0 { return undefined_thing; }\n");
    NiD3DProgramFactory::GetInstance()->SetProgramDirectory(m_kDir.c_str());
    EXPECT_EQ(NiD3DProgramFactory::CreatePixelShader("Broken.hlsl", "Broken", "main", "ps_2_0"), nullptr);
    ASSERT_FALSE(s_kReports.empty());
    const std::string &rk = s_kReports.back();
    // rfind with position 0 can match only at the start, so a result of 0 means that the report
    // begins with this text. What follows depends on the compiler.
    EXPECT_EQ(rk.rfind("1:Failed to compile shader main in file Broken.hlsl\nError: ", 0), 0u) << rk;
    EXPECT_NE(rk.find("undefined_thing"), std::string::npos) << rk;
    EXPECT_EQ(rk.find("NONE REPORTED"), std::string::npos);
}

TEST_F(ProgramTest, AnAssembledProgramSavedAsByteCodeReloadsToTheSameCode)
{
    Write("Solid.vsh", s_pcVertexAsm);
    NiD3DProgramFactory::GetInstance()->SetProgramDirectory(m_kDir.c_str());
    NiD3DVertexShaderPtr spAsm = NiD3DProgramFactory::CreateVertexShader("Solid.vsh", "SolidAsm");
    ASSERT_NE(spAsm, nullptr);
    // Saves the assembled byte code unchanged; the "vso" extension then sends it to the binary
    // creator.
    Write("Solid.vso", spAsm->GetCode(), spAsm->GetCodeSize());
    NiD3DVertexShaderPtr spBinary = NiD3DProgramFactory::CreateVertexShader("Solid.vso", "SolidBinary");
    ASSERT_NE(spBinary, nullptr);
    EXPECT_EQ(spBinary->GetCreator(), &m_kBinary);
    // ASSERT, because the memcmp below relies on equal sizes to stay inside both buffers.
    ASSERT_EQ(spBinary->GetCodeSize(), spAsm->GetCodeSize());
    EXPECT_EQ(std::memcmp(spBinary->GetCode(), spAsm->GetCode(), spAsm->GetCodeSize()), 0);
    // From a buffer too.
    NiD3DVertexShaderPtr spBuffer(m_kBinary.CreateVertexShaderFromBuffer(spAsm->GetCode(), spAsm->GetCodeSize(), "Buf", nullptr, nullptr,
                                                                        nullptr, 0, false));
    ASSERT_NE(spBuffer, nullptr);
    // A program made from memory has no file behind it, so there is no file name to return.
    EXPECT_EQ(spBuffer->GetShaderProgramName(), nullptr);
}

TEST_F(ProgramTest, AfterADeviceResetProgramsAreRecreatedFromTheirCode)
{
    Write("Move.hlsl", s_pcVertexHLSL);
    Write("Solid.psh", s_pcPixelAsm);
    NiD3DProgramFactory::GetInstance()->SetProgramDirectory(m_kDir.c_str());
    NiD3DVertexShaderPtr spVertex = NiD3DProgramFactory::CreateVertexShader("Move.hlsl", "Move", "main", "vs_2_0");
    NiD3DPixelShaderPtr spPixel = NiD3DProgramFactory::CreatePixelShader("Solid.psh", "Solid");
    ASSERT_NE(spVertex, nullptr);
    ASSERT_NE(spPixel, nullptr);
    auto *pkHLSL = static_cast<NiD3DHLSLVertexShader *>(static_cast<NiD3DVertexShader *>(spVertex));
    ID3DXConstantTable *pkOldTable = pkHLSL->GetConstantTable();
    // Keeps the old table alive until after the comparison. If it were freed, the new table could
    // be given the same address and the pointers would not differ.
    pkOldTable->AddRef();
    // Calls the two halves of the reset handling directly; the device itself is not reset here.
    spVertex->DestroyRendererData();
    spPixel->DestroyRendererData();
    EXPECT_EQ(spVertex->GetShaderHandle(), nullptr);
    EXPECT_EQ(spPixel->GetShaderHandle(), nullptr);
    EXPECT_EQ(pkHLSL->GetConstantTable(), nullptr);
    ASSERT_TRUE(spVertex->RecreateRendererData());
    ASSERT_TRUE(spPixel->RecreateRendererData());
    EXPECT_NE(spVertex->GetShaderHandle(), nullptr);
    EXPECT_NE(spPixel->GetShaderHandle(), nullptr);
    ASSERT_NE(pkHLSL->GetConstantTable(), nullptr);
    EXPECT_NE(pkHLSL->GetConstantTable(), pkOldTable);
    // The new table must also be usable, with the program's variables in it.
    EXPECT_NE(pkHLSL->GetConstantTable()->GetConstantByName(nullptr, "Tint"), nullptr);
    pkOldTable->Release();
    // A program that still has its handle is left as it is.
    IDirect3DPixelShader9 *pkHandle = spPixel->GetShaderHandle();
    EXPECT_TRUE(spPixel->RecreateRendererData());
    EXPECT_EQ(spPixel->GetShaderHandle(), pkHandle);
}

TEST_F(ProgramTest, BadProgramFilesGiveAReportAndNoProgram)
{
    // Contains a zero byte, so it must be written with its size and not as text.
    const ui8x aucGarbage[] = {0x01, 0x02, 0xFE, 0xFF, 0x00, 0x01, 0xFF, 0xFE, 0x33};
    const ui32x auiNoEnd[] = {0xFFFE0101u, 0x00000001u, 0x800F0000u}; // a version, no end token
    Write("Truncated.hlsl", "float4 main(float4 c : COLOR0) : COLOR0 { return c");
    Write("Garbage.hlsl", aucGarbage, sizeof(aucGarbage));
    Write("Truncated.vsh", "vs_1_1\ndcl_position v0\nmov oPos,");
    Write("Garbage.psh", aucGarbage, sizeof(aucGarbage));
    Write("Garbage.vso", aucGarbage, sizeof(aucGarbage));
    Write("NoEnd.vso", auiNoEnd, sizeof(auiNoEnd));
    Write("Empty.pso", "");
    NiD3DProgramFactory::GetInstance()->SetProgramDirectory(m_kDir.c_str());
    struct Case
    {
        const char *m_pcFile;
        bool m_bVertex;
        // Only the start of the last report is compared, since the text after "Error: " comes from
        // the compiler or assembler. With a null start, the case checks only that no program is
        // made. The "Missing" files are never written.
        const char *m_pcReportStart;
    } akCases[] = {
        {"Missing.hlsl", false, "1:Failed to find shader program file Missing.hlsl\n"},
        {"Truncated.hlsl", false, "1:Failed to compile shader main in file Truncated.hlsl\nError: "},
        {"Garbage.hlsl", true, "1:Failed to compile shader main in file Garbage.hlsl\nError: "},
        {"Missing.vsh", true, "1:Failed to find shader program file Missing.vsh\n"},
        {"Truncated.vsh", true, "1:Failed to assemble shader Truncated.vsh\nError: "},
        {"Garbage.psh", false, "1:Failed to assemble shader Garbage.psh\nError: "},
        {"Missing.vso", true, "1:Invalid shader file Missing.vso\n"},
        {"Garbage.vso", true, "1:Failed CreateVertexShader call on Garbage.vso\n"},
        {"NoEnd.vso", true, "1:Failed CreateVertexShader call on NoEnd.vso\n"},
        {"Empty.pso", false, nullptr},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcFile);
        // Cleared for each case, so that back() below is a report of this case and not of an
        // earlier one.
        s_kReports.clear();
        if (rk.m_bVertex)
        {
            EXPECT_EQ(NiD3DProgramFactory::CreateVertexShader(rk.m_pcFile, nullptr), nullptr);
        }
        else
        {
            EXPECT_EQ(NiD3DProgramFactory::CreatePixelShader(rk.m_pcFile, nullptr), nullptr);
        }
        if (!rk.m_pcReportStart)
            continue;
        // Stops before back() is called on an empty vector.
        ASSERT_FALSE(s_kReports.empty());
        EXPECT_EQ(s_kReports.back().rfind(rk.m_pcReportStart, 0), 0u) << s_kReports.back();
    }
    // Buffers: none, and garbage.
    s_kReports.clear();
    EXPECT_EQ(m_kAsm.CreatePixelShaderFromBuffer(nullptr, 0, "x", nullptr, nullptr), nullptr);
    EXPECT_TRUE(HasReport("1:Invalid shader buffer\n"));
    EXPECT_EQ(m_kHLSL.CreatePixelShaderFromBuffer(aucGarbage, sizeof(aucGarbage), "x", nullptr, "ps_2_0"), nullptr);
    // The entry point was passed as null, yet the report names "main", the default used for files
    // as well.
    EXPECT_EQ(s_kReports.back().rfind("1:Failed to assemble shader main from memory\nError: ", 0), 0u) << s_kReports.back();
    // Without a factory nothing is made.
    NiD3DProgramFactory::Destroy();
    // The file does exist, so the null result comes from the destroyed factory. TearDown calls
    // Destroy a second time after this, so that call has to cope with no factory.
    EXPECT_EQ(NiD3DProgramFactory::CreatePixelShader("Garbage.psh", nullptr), nullptr);
}
