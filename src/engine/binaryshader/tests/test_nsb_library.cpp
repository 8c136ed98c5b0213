// The binary shader library: directory scans, duplicate names, failures, and a whole stage's
// worth of use: NSB files with HLSL and assembly programs loaded through the shader factory's
// "ShadersLib" callback, applied by name to geometry and drawn.
#include "NSBRendererTest.h"
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiProperty.h"
#include "platform/Plat_Debug.h"
#include "platform/Plat_Path.h"
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/d3d9/D3DX9.h"
#include <cstdio>
#include <cstring>
#include <set>

namespace
{
// Works depth first: a directory's entries go before the directory itself, so it is empty when its
// own removal is tried. Results are ignored, as this is only cleanup.
void RemoveTree(const std::string &_rkPath)
{
    std::vector<Plat_SDirEntry> kEntries;
    Plat_fn_bListDirectory(_rkPath.c_str(), kEntries);
    for (const Plat_SDirEntry &rk : kEntries)
    {
        std::string kChild = _rkPath + "/" + rk.m_oName;
        if (rk.m_bIsDirectory)
            RemoveTree(kChild);
        else
            Plat_fn_bRemoveFile(kChild.c_str());
    }
    Plat_fn_bRemoveDirectory(_rkPath.c_str());
}

// A fatal assertion leaves just this helper, not the calling test, so after a failed open the test
// runs on with the failure recorded. A size of 0 leaves an empty file, which the failing-library
// test uses.
void WriteFile(const std::string &_rkPath, const void *_pv, size_t _uSize)
{
    // Binary mode matters: in text mode Windows would turn each 0x0A byte of a shader into two
    // bytes.
    FILE *pf = Plat_fn_pfOpen(_rkPath.c_str(), "wb");
    ASSERT_NE(pf, nullptr) << _rkPath;
    std::fwrite(_pv, 1, _uSize, pf);
    std::fclose(pf);
}

// Serialises in memory at the asked version, then writes the bytes, so a test can put an old file
// form on disk by passing for example 0x00010003.
void WriteShader(const std::string &_rkPath, const NSBShader &_rkShader, ui32x _uiVersion = NSB_VERSION)
{
    std::vector<ui8x> kBytes = NSBTest_Save(_rkShader, _uiVersion);
    WriteFile(_rkPath, kBytes.data(), kBytes.size());
}

// The smallest shader the scan tests need: one implementation with one empty pass and no programs.
// The two version words are there to be found again in the library description.
NSBShaderPtr Simple(const char *_pcName)
{
    NSBShaderPtr sp = new NSBShader;
    sp->m_kName = _pcName;
    auto spImplementation = std::make_unique<NSBImplementation>();
    spImplementation->m_kName = "Only";
    spImplementation->m_spRequirements = std::make_unique<NSBRequirements>();
    spImplementation->m_spRequirements->m_uiVSVersion = 0xFFFE0101;
    spImplementation->m_spRequirements->m_uiUserVersion = 0xFFFE0000;
    spImplementation->m_kPasses.push_back(std::make_unique<NSBPass>());
    sp->m_kImplementations.push_back(std::move(spImplementation));
    return sp;
}

// The callback the shader factory runs to make a library. It answers to any name that contains
// "ShadersLib", so "StageShadersLib" matches; for a null or other name it returns false and leaves
// the out pointer null.
bool ShadersLib(const char *_pcName, NiRenderer *_pkRenderer, i32x _iCount, const char *const *_ppcDirectories, bool _bRecurse,
                NiShaderLibrary *&_rpkLibrary)
{
    _rpkLibrary = nullptr;
    if (!_pcName || !std::strstr(_pcName, "ShadersLib"))
        return false;
    // Create takes a reference to a pointer of the derived type, which the base-typed out
    // parameter cannot bind to, hence the local and the copy after the call.
    NSBShaderLib *pkLibrary = nullptr;
    bool bResult = NSBShaderLib::Create(_pkRenderer, _iCount, _ppcDirectories, _bRecurse, pkLibrary);
    _rpkLibrary = pkLibrary;
    return bResult;
}

class NSBLibrary : public NSBRendererTest
{
protected:
    // A skip or fatal failure in the base SetUp returns only from that function, so the skip must
    // be asked for here before anything is made on disk.
    void SetUp() override
    {
        NSBRendererTest::SetUp();
        if (IsSkipped())
            return;
        m_kRoot = Plat_fn_oMakeTempFile("nsblib");
        // The temporary path may exist as a file; it has to go before directories can be made
        // under the same name.
        Plat_fn_bRemoveFile(m_kRoot.c_str());
        ASSERT_TRUE(Plat_fn_bMakeDirectories((m_kRoot + "/A/Sub").c_str()));
        ASSERT_TRUE(Plat_fn_bMakeDirectories((m_kRoot + "/B").c_str()));
        ASSERT_TRUE(Plat_fn_bMakeDirectories((m_kRoot + "/Bad").c_str()));
    }
    // The root is still empty when SetUp stopped early, and then there is no tree to remove. The
    // base class is torn down last, the reverse of SetUp.
    void TearDown() override
    {
        if (!m_kRoot.empty())
            RemoveTree(m_kRoot);
        NSBRendererTest::TearDown();
    }
    // Probes a fixed list, so a shader with a name outside it goes unseen: extend the list when a
    // test adds one. "Twin" is only ever a file name here and would show up if shaders were
    // entered by file name. A null library gives the empty set.
    std::set<std::string> Names(const NSBShaderLib *_pkLibrary) const
    {
        std::set<std::string> k;
        for (const char *pc : {"Water", "Deep", "Twin", "Lava"})
        {
            if (_pkLibrary && _pkLibrary->FindShader(pc))
                k.insert(pc);
        }
        return k;
    }

    std::string m_kRoot;
};
} // namespace

TEST_F(NSBLibrary, ScansDirectoriesWithRecursionSeparatorsAndDuplicates)
{
    ASSERT_NE(Make("sm3"), nullptr);
    // The file is "water" and the shader inside is "Water": the lookups below must go by the inner
    // name.
    WriteShader(m_kRoot + "/A/water.nsb", *Simple("Water"));
    // The upper-case extension and the older version must both be accepted. Lying in Sub, this one
    // is found only when recursing.
    WriteShader(m_kRoot + "/A/Sub/Deep.NSB", *Simple("Deep"), 0x00010003);
    // Three bytes cannot hold even the first four-byte word, so this file fails in each scan of A,
    // yet the library must still be made from the others.
    WriteFile(m_kRoot + "/A/Broken.nsb", "nsb", 3);
    WriteFile(m_kRoot + "/A/notes.txt", "text", 4);
    WriteShader(m_kRoot + "/B/Water.nsb", *Simple("Lava")); // base name of a loaded shader: skipped
    WriteShader(m_kRoot + "/B/Twin.nsb", *Simple("Water"));  // internal name taken: refused

    struct Case
    {
        std::string m_kDirectory;
        bool m_bRecurse;
        std::set<std::string> m_kNames;
    };
    const std::string kA = m_kRoot + "/A";
    // The three spellings of the directory must give the same result. Only the last case turns
    // recursion off, and it loses Deep.
    const Case akCases[] = {
        {kA, true, {"Water", "Deep"}},
        {kA + "/", true, {"Water", "Deep"}},
        {kA + "\\", true, {"Water", "Deep"}},
        {kA, false, {"Water"}},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_kDirectory + (rk.m_bRecurse ? " recursing" : ""));
        const char *apc[] = {rk.m_kDirectory.c_str()};
        NSBShaderLib *pkLibrary = nullptr;
        // Messages gather across scans, so they are cleared to make sure the one looked for below
        // comes from this case.
        NSBTest_Messages().clear();
        ASSERT_TRUE(NSBShaderLib::Create(m_spRenderer, 1, apc, rk.m_bRecurse, pkLibrary));
        // The smart pointer takes the new library at once, so it is released at the end of each
        // round even when a check fails.
        NSBShaderLibPtr spLibrary = pkLibrary;
        EXPECT_EQ(Names(spLibrary), rk.m_kNames);
        EXPECT_EQ(spLibrary->GetRenderer(), m_spRenderer);
        EXPECT_STREQ(spLibrary->GetName(), "NSBShaderLib");
        EXPECT_TRUE(NSBTest_HasMessage("Failed to load "));
        // Lookup by name is exact.
        EXPECT_EQ(spLibrary->FindShader("water"), nullptr);
        EXPECT_EQ(spLibrary->GetShader(m_spRenderer, "water", 0), nullptr);
    }

    // Two directories: the second's "Water.nsb" is skipped, "Twin.nsb" loads and is refused.
    const std::string kB = m_kRoot + "/B";
    // The order matters: A must be scanned first so that Water is already loaded when both files
    // of B are met.
    const char *apcBoth[] = {kA.c_str(), kB.c_str()};
    NSBShaderLib *pkLibrary = nullptr;
    NSBTest_Messages().clear();
    ASSERT_TRUE(NSBShaderLib::Create(m_spRenderer, 2, apcBoth, false, pkLibrary));
    NSBShaderLibPtr spLibrary = pkLibrary;
    EXPECT_EQ(Names(spLibrary), (std::set<std::string>{"Water"}));
    // The path in the message joins directory and file with a backslash, though the test built its
    // own path with a forward slash.
    EXPECT_TRUE(NSBTest_HasMessage("Water (" + kB + "\\Water.nsb) already loaded?\n"));
    EXPECT_TRUE(NSBTest_HasMessage("Shader Water already in list??\n"));
    // Neither a skipped nor a refused shader counts as a failure of the directory.
    EXPECT_FALSE(NSBTest_HasMessage("LoadNSBShaders failed on " + kB));
    // The library description widens with every shader.
    NiShaderLibraryDesc *pkDesc = spLibrary->GetShaderLibraryDesc();
    ASSERT_NE(pkDesc, nullptr);
    // Only one shader was taken in, so the ranges are exactly the values set in Simple.
    EXPECT_EQ(pkDesc->GetShaderDescCount(), 1u);
    EXPECT_EQ(pkDesc->GetMinVertexShaderVersion(), 0xFFFE0101u);
    EXPECT_EQ(pkDesc->GetMaxUserVersion(), 0xFFFE0000u);
    // Its release is the one message that really reaches the debugger.
    std::vector<std::string> kDebugger;
    // The hook holds a reference to the local vector, so it must be taken off again before the
    // vector goes out of scope.
    Plat_fn_vSetDebugOutputHook([&](const char *_pc) { kDebugger.push_back(_pc); });
    // This drops the test's only reference, and the release message must come out while the hook
    // is still in place.
    spLibrary = nullptr;
    Plat_fn_vSetDebugOutputHook(nullptr);
    EXPECT_EQ(kDebugger, (std::vector<std::string>{"Releasing Binary Shaders!\n"}));
}

TEST_F(NSBLibrary, ALibraryWhoseFilesAllFailIsNotMade)
{
    ASSERT_NE(Make("sm3"), nullptr);
    // The four bytes after "nsb" and its zero read as the little-endian word 0x00010008, one above
    // the newest version that loads, and the file ends there without a name. The size is given by
    // hand because strlen would stop at the first zero.
    WriteFile(m_kRoot + "/Bad/One.nsb", "nsb\0\x08\0\x01\0", 8);
    WriteFile(m_kRoot + "/Bad/Two.nsb", "", 0);
    const std::string kBad = m_kRoot + "/Bad", kMissing = m_kRoot + "/Nothing";
    const char *apc[] = {kBad.c_str(), kMissing.c_str()};
    // A non-null start value that is never dereferenced: only if Create itself writes null on
    // failure can the check below pass.
    NSBShaderLib *pkLibrary = reinterpret_cast<NSBShaderLib *>(this);
    EXPECT_FALSE(NSBShaderLib::Create(m_spRenderer, 2, apc, true, pkLibrary));
    EXPECT_EQ(pkLibrary, nullptr);
    EXPECT_TRUE(NSBTest_HasMessage("LoadNSBShaders failed on " + kBad));
    EXPECT_FALSE(NSBTest_HasMessage("LoadNSBShaders failed on " + kMissing)); // an empty scan is no failure

    ASSERT_TRUE(NiShaderFactory::RegisterClassCreationCallback(&ShadersLib));
    // The same failure through the factory: the callback returns false, so loading must fail and
    // no library may be left registered.
    EXPECT_FALSE(NiShaderFactory::LoadAndRegisterShaderLibrary("StageShadersLib", 1, apc, true));
    EXPECT_EQ(NiD3DShaderFactory::GetD3DInstance()->FindLibrary("NSBShaderLib"), nullptr);
}

namespace
{
// The colour output is all zero, so whatever the pixel program shows comes from its constants
// alone.
const char *const s_pcMoveHLSL = R"(
struct VS_IN { float4 pos : POSITION; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(VS_IN i)
{
    VS_OUT o;
    o.pos = float4(i.pos.xyz, 1);
    o.col = float4(0, 0, 0, 0);
    return o;
}
)";
// The sum keeps the sources apart by channel: Base brings red, Fog green and Gloss blue. The
// registers c0 to c2 must agree with those given to AddEntry in MixShader.
const char *const s_pcMixHLSL = R"(
float4 Base : register(c0);
float4 Fog : register(c1);
float4 Gloss : register(c2);
float4 main(float4 col : COLOR0) : COLOR0
{
    return Base + Fog + Gloss + col;
}
)";
// The colour is read from c0, which the vertex constant map of SolidShader fills, and travels to
// the pixel program as the diffuse colour.
const char *const s_pcSolidVsh = "vs_1_1\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n";
const char *const s_pcSolidPsh = "ps_1_1\nmov r0, v0\n";

// Positions only, already in clip space: the programs pass them through.
NiTriShape *MakeQuad()
{
    NiPoint3 *pkVerts = new NiPoint3[4]{NiPoint3(-1, -1, 0.5f), NiPoint3(1, -1, 0.5f), NiPoint3(-1, 1, 0.5f), NiPoint3(1, 1, 0.5f)};
    // Each triangle is listed in both windings (0,1,2 and 0,2,1; 2,1,3 and 2,3,1), so the quad
    // covers the target whichever side is culled.
    return new NiTriShape(new NiTriShapeData(4, pkVerts, nullptr, nullptr, nullptr, 0, 0, 4, new ui16x[12]{0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1}));
}

// One element of type 2, which is D3DDECLTYPE_FLOAT3, matching the three floats of a quad's
// vertex.
std::unique_ptr<NSBPackingDef> PositionOnly()
{
    auto sp = std::make_unique<NSBPackingDef>();
    sp->m_kName = "Position";
    sp->m_kEntries.push_back({0, 0, 0, 2, 0, 14, 0});
    return sp;
}

NSBShaderPtr MixShader()
{
    NSBShaderPtr sp = new NSBShader;
    sp->m_kName = "Mix";
    NiShaderAttributeDescPtr spGloss = new NiShaderAttributeDesc;
    spGloss->SetName("Gloss");
    // The default is black, so any blue in the picture must have come from the geometry's own
    // extra data.
    spGloss->SetValue_Colour(NiColorA(0, 0, 0, 0));
    sp->m_kAttributes.push_back(spGloss);
    // The key must equal the implementation's m_kPackingDef below, the name by which the
    // definition is found.
    sp->m_kPackingDefs["Position"] = PositionOnly();
    auto spImplementation = std::make_unique<NSBImplementation>();
    spImplementation->m_kName = "HLSL";
    spImplementation->m_spRequirements = std::make_unique<NSBRequirements>();
    spImplementation->m_spRequirements->m_uiVSVersion = 0xFFFE0200;
    spImplementation->m_spRequirements->m_uiPSVersion = 0xFFFF0200;
    spImplementation->m_kPackingDef = "Position";
    auto spPass = std::make_unique<NSBPass>();
    // All slots get the same file, so the test does not depend on which one the loader picks. The
    // "Shaders\" part does not exist on disk: the test writes Move.hlsl straight into the program
    // directory and expects it to be found there.
    for (std::string &rk : spPass->m_akVertexFiles)
        rk = "Shaders\\Move.hlsl";
    spPass->m_kVertexEntry = "main";
    spPass->m_kVertexTarget = "vs_2_0";
    for (std::string &rk : spPass->m_akPixelFiles)
        rk = "Mix.hlsl";
    // No pixel entry point is set, yet the function in the source is called main, so an empty
    // entry has to lead to main.
    spPass->m_kPixelTarget = "ps_2_0";
    spPass->m_spRenderStates = NSBTest_Group({{1, 77, 0, ""}, {0, 73, 0, ""}}); // saved cull none; no depth test
    spPass->m_spPixelMap = new NSBConstantMap;
    spPass->m_spPixelMap->SetProgramType(NSBConstantMap::PROGRAM_PIXEL);
    const f32x afBase[4] = {0.5f, 0, 0, 1}, afFog[4] = {0, 0.25f, 0, 0};
    spPass->m_spPixelMap->AddEntry("Base", 0x10000007, 0, 0, 1, "Base", 16, 16, afBase, true);
    spPass->m_spPixelMap->AddEntry("Fog", 0x40000007, 0, 1, 1, "Fog", 16, 16, afFog, true);
    // Gloss carries no data of its own, unlike the other two with their 16 bytes (four floats):
    // its value must be fetched by name when drawing.
    spPass->m_spPixelMap->AddEntry("Gloss", 0x3000000A, 0, 2, 1, "Gloss", 0, 0, nullptr, false);
    spImplementation->m_kPasses.push_back(std::move(spPass));
    sp->m_kImplementations.push_back(std::move(spImplementation));
    return sp;
}

// Meant to be saved in the version 1 form, so it uses only what that form can hold: no pixel entry
// or target, and no variable name in the constant entry. It also leaves the requirements null.
NSBShaderPtr SolidShader()
{
    NSBShaderPtr sp = new NSBShader;
    sp->m_kName = "Solid";
    sp->m_kPackingDefs["Position"] = PositionOnly();
    auto spImplementation = std::make_unique<NSBImplementation>();
    spImplementation->m_kName = "Assembly";
    spImplementation->m_kPackingDef = "Position";
    auto spPass = std::make_unique<NSBPass>();
    for (std::string &rk : spPass->m_akVertexFiles)
        rk = "Solid"; // no extension: ".vsh"
    for (std::string &rk : spPass->m_akPixelFiles)
        rk = "Solid";
    spPass->m_spRenderStates = NSBTest_Group({{1, 77, 0, ""}, {0, 73, 0, ""}});
    spPass->m_spVertexMap = new NSBConstantMap;
    spPass->m_spVertexMap->SetProgramType(NSBConstantMap::PROGRAM_VERTEX);
    const f32x afColour[4] = {0, 0, 1, 1};
    spPass->m_spVertexMap->AddEntry("Colour", 0x1000000A, 0, 0, 1, nullptr, 16, 16, afColour, true);
    spImplementation->m_kPasses.push_back(std::move(spPass));
    sp->m_kImplementations.push_back(std::move(spImplementation));
    return sp;
}

// Compares blue, green and red, and ignores alpha. The tolerance absorbs rounding: 0.5 may come
// back as 0x7F or 0x80. The channels are made signed first, as an unsigned difference would wrap.
bool Near(ui32x _uiA, ui32x _uiB, ui32x _uiTolerance = 3)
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

TEST_F(NSBLibrary, AStagesShadersLoadThroughTheFactoryApplyByNameAndDraw)
{
    ASSERT_NE(Make("sm3", NiDX9Renderer::DEVDESC_HAL_HWVERTEX, 16, 16), nullptr);
    const std::string kDir = m_kRoot + "/A";
    WriteShader(kDir + "/Mix.nsb", *MixShader());
    WriteShader(kDir + "/Sub/Solid.nsb", *SolidShader(), 0x00010001);
    WriteFile(kDir + "/Move.hlsl", s_pcMoveHLSL, std::strlen(s_pcMoveHLSL));
    WriteFile(kDir + "/Mix.hlsl", s_pcMixHLSL, std::strlen(s_pcMixHLSL));
    WriteFile(kDir + "/Solid.vsh", s_pcSolidVsh, std::strlen(s_pcSolidVsh));
    WriteFile(kDir + "/Solid.psh", s_pcSolidPsh, std::strlen(s_pcSolidPsh));
    // The shaders name their programs by relative paths, so this directory must be set before they
    // are looked up.
    NiD3DProgramFactory::GetInstance()->SetProgramDirectory(kDir.c_str());

    // What the stage builder does: its callback, one directory, recursion on.
    ASSERT_TRUE(NiShaderFactory::RegisterClassCreationCallback(&ShadersLib));
    const char *apc[] = {kDir.c_str()};
    ASSERT_TRUE(NiShaderFactory::LoadAndRegisterShaderLibrary("StageShadersLib", 1, apc, true));
    ASSERT_NE(NiD3DShaderFactory::GetD3DInstance()->FindLibrary("NSBShaderLib"), nullptr);

    NiTriShapePtr spMixed = MakeQuad();
    NiColorExtraData *pkGloss = new NiColorExtraData;
    pkGloss->SetValue(0, 0, 0.75f, 0);
    spMixed->AddExtraDataByKey("Gloss", pkGloss);
    ASSERT_TRUE(NiShaderFactory::StaticApplyShader(spMixed, "Mix", 0));
    NiTriShapePtr spSolid = MakeQuad();
    ASSERT_TRUE(NiShaderFactory::StaticApplyShader(spSolid, "Solid", 0));
    // The cast proves that the shader came from the binary library and not from some fallback.
    auto *pkMixShader = dynamic_cast<NiBinaryShader *>(spMixed->GetShader());
    ASSERT_NE(pkMixShader, nullptr);
    ASSERT_NE(pkMixShader->GetPass(0)->GetVertexShader(), nullptr);
    ASSERT_NE(pkMixShader->GetPass(0)->GetPixelShader(), nullptr);
    // A program's name is its file as written in the shader, then "##" and the entry point.
    EXPECT_STREQ(pkMixShader->GetPass(0)->GetVertexShader()->GetName(), "Shaders\\Move.hlsl##main");

    NiPropertyStatePtr spState = new NiPropertyState;
    NiDX9RenderState *pkCache = m_spRenderer->GetRenderState();
    // Draws one shape on black and returns the colour of pixel (8,8) in the middle of the 16 by 16
    // target, without alpha. An unreadable image gives 0, which fails each colour check below.
    auto Draw = [&](NiTriShape *_pkShape) {
        m_spRenderer->SetBackgroundColor(NiColor(0, 0, 0));
        m_spRenderer->SetRenderTarget(nullptr);
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        m_spRenderer->BeginFrame();
        m_spRenderer->SetCurrentPropertyState(spState);
        // Set to a value other than the pass's cull none, so a pass that failed to restore the
        // state would be caught after the draw.
        pkCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        ui32x uiBefore = Calls("SetRenderState");
        m_spRenderer->RenderShape(_pkShape);
        // The pass's saved state was set and restored around the draw.
        EXPECT_EQ(pkCache->GetRenderState(D3DRS_CULLMODE), ui32x(D3DCULL_CW));
        EXPECT_GE(Calls("SetRenderState") - uiBefore, 2u);
        m_spRenderer->EndFrame();
        IDirect3DSurface9 *pkBack = nullptr;
        EXPECT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
        D3D9_SImage kImage;
        EXPECT_TRUE(D3D9_fn_bReadSurface(pkBack, kImage));
        // GetBackBuffer added a reference that must be given back, or the surface would outlive
        // the renderer.
        pkBack->Release();
        return kImage.m_oPixels.empty() ? 0u : kImage.m_fn_uiAt(8, 8) & 0xFFFFFFu;
    };

    // Base constant + global + the geometry's own attribute.
    ui32x uiPixel = Draw(spMixed);
    // Red is 0.5 * 255 = 127.5, about 0x80; green is 0.25 * 255 = 63.75, about 0x40; blue is 0.75
    // * 255 = 191.25, about 0xBF.
    EXPECT_TRUE(Near(uiPixel, 0x8040BF)) << std::hex << uiPixel;
    // A global set between two frames changes the colour.
    const f32x afBrightFog[4] = {0, 1, 0, 0};
    // Only green moves, from 0x40 to 0xFF, although the shader was applied before the change: the
    // global must be read at each draw, not copied when the shader is applied.
    ASSERT_TRUE(NiD3DShaderConstantMap::SetGlobalShaderConstant("Fog", 16, afBrightFog));
    uiPixel = Draw(spMixed);
    EXPECT_TRUE(Near(uiPixel, 0x80FFBF)) << std::hex << uiPixel;
    // The assembly pair, from a version-1 file found by recursion.
    uiPixel = Draw(spSolid);
    EXPECT_TRUE(Near(uiPixel, 0x0000FF)) << std::hex << uiPixel;

    // The library goes; the geometry keeps its shader, whose maps keep their own data.
    NiD3DShaderFactory::GetD3DInstance()->RemoveLibrary("NSBShaderLib");
    EXPECT_EQ(NiD3DShaderFactory::GetD3DInstance()->FindLibrary("NSBShaderLib"), nullptr);
    uiPixel = Draw(spMixed);
    EXPECT_TRUE(Near(uiPixel, 0x80FFBF)) << std::hex << uiPixel;
    uiPixel = Draw(spSolid);
    EXPECT_TRUE(Near(uiPixel, 0x0000FF)) << std::hex << uiPixel;
    // A geometry of the default shader takes the programs and declaration off the device.
    NiTriShapePtr spPlain = MakeQuad();
    Draw(spPlain);
    // Dropped only after the plain shape was drawn, so the shaders' last holders here go once
    // their programs are off the device.
    spMixed = nullptr;
    spSolid = nullptr;
}
