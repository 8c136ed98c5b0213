// The shader bank: sources joined by "//GFInclude" (chains, missing files, bad lines, cycles),
// one compilation per key, the generated file, failed keys, and the bank's life with the pass
// manager.
#include "engine/main/NiGeometry.h"
#include "engine/main/NiSkinInstance.h"
#include "gfshader/tests/GFBankTest.h"
#include <fstream>

namespace
{
// Binary mode keeps "\r\n" and "\n" on disk exactly as the test spells them. The stream closes on
// return, so the file is complete before a loader opens it, and an existing file is replaced.
void Write(const std::string &_rsPath, const std::string &_rsText)
{
    std::ofstream kOut(_rsPath, std::ios::binary);
    kOut << _rsText;
}

// Matches a part of a line, so a test can leave out whatever the log puts before or after the text
// it looks for.
bool HasLine(const GFLogCapture &_rk, const std::string &_rsPart)
{
    for (const std::string &rs : _rk.m_kLines)
        if (rs.find(_rsPart) != std::string::npos)
            return true;
    return false;
}

// Fixture for the text side of the bank: it has a temporary folder and a log capture but sets up
// no renderer. Assertions are logged instead of stopping the run, so a test can provoke them and
// count them.
class BankSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_kLog.Start(m_oFolder);
        fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog);
        // The report counter runs on through the whole process; this start value makes Asserts()
        // count from the beginning of the current test.
        m_uiReports = fn_uiAssertGetReportCount();
    }
    void TearDown() override { m_kLog.Stop(); }
    std::string Path(const char *_pc) const { return m_oFolder.m_fn_oPath(_pc); }
    ui32x Asserts() const { return fn_uiAssertGetReportCount() - m_uiReports; }

    Test_CTempFolder m_oFolder;
    GFLogCapture m_kLog;
    ui32x m_uiReports = 0;
};

// A tiny program set: every entry the bank's tests ask for, one global of the library.
void WritePrograms(const std::string &_rsRoot, const std::string &_rsGenericPixel)
{
    // The folder has to exist first, since opening an output file does not create directories.
    Plat_fn_bMakeDirectories((_rsRoot + "/Programs").c_str());
    // WorldViewProj is declared in vertex_common.cfx and vLightAmbient in pixel_common.cfx, so
    // these programs compile only once the bank has put the common text in front of them.
    const std::string sVertex = "float4 vs_main(float4 p : POSITION) : POSITION { return mul(float4(p.xyz, 1.0), WorldViewProj); }\n";
    const std::string sPixel = "float4 ps_main() : COLOR0 { return float4(vLightAmbient, 1.0); }\n";
    Write(_rsRoot + "/Programs/shader_common.cfx", "// common\n");
    Write(_rsRoot + "/Programs/vertex_common.cfx", "float4x4 WorldViewProj;\n");
    Write(_rsRoot + "/Programs/pixel_common.cfx", "float3 vLightAmbient;\n");
    Write(_rsRoot + "/Programs/unskinnedvertex.cfx", sVertex);
    Write(_rsRoot + "/Programs/skinnedvertex.cfx", sVertex);
    Write(_rsRoot + "/Programs/postprocessvertex.cfx", sVertex);
    Write(_rsRoot + "/Programs/genericpixel.cfx", _rsGenericPixel);
    Write(_rsRoot + "/Programs/postprocesspixel.cfx", sPixel);
}

// The working default for the generic pixel program; a test passes other text to UsePrograms to
// make that one program fail.
const char *const s_pcPixel = "float4 ps_main() : COLOR0 { return float4(vLightAmbient, 1.0); }\n";

class BankTest : public GFBankTest
{
protected:
    // The content's library, the test's own programs.
    void UsePrograms(const std::string &_rsGenericPixel = s_pcPixel)
    {
        // The order matters: the files are written and the root is moved to the test's folder
        // before Reload, so that the bank reads these programs. The root gets a closing slash,
        // while WritePrograms adds its own.
        UseContent();
        WritePrograms(m_oFolder.m_fn_roGet(), _rsGenericPixel);
        GFShaderBank::SetProgramsRoot((m_oFolder.m_fn_roGet() + "/").c_str());
        GFShaderBank::GetInstance()->Reload();
    }
    // One triangle with positions and indices only. The geometry data takes over both arrays. A
    // null _pcShader leaves the shape without a library shader, which the default-shader cases
    // rely on.
    NiTriShape *Shape(const char *_pcName = "Shape", const char *_pcShader = "HLSL_Dot3BumpMap")
    {
        NiPoint3 *pkVerts = new NiPoint3[3]{NiPoint3(-1, -1, 0.5f), NiPoint3(1, -1, 0.5f), NiPoint3(-1, 1, 0.5f)};
        NiTriShape *pk = new NiTriShape(new NiTriShapeData(3, pkVerts, nullptr, nullptr, nullptr, 0, 0, 1, new ui16x[3]{0, 1, 2}));
        pk->SetName(_pcName);
        if (_pcShader)
            NiShaderFactory::StaticApplyShader(pk, _pcShader, 0);
        return pk;
    }
    // The profiles are fixed here, so two passes from this helper differ just in name and flags.
    static GFPassContext Pass(const char *_pcName, ui32x _uiFlags)
    {
        GFPassContext k;
        k.m_sName = _pcName;
        k.m_uiFlags = _uiFlags;
        k.m_sPSProfile = "ps_2_0";
        k.m_sVSProfile = "vs_2_0";
        return k;
    }
    // Counts shader objects made on the device, vertex and pixel together, so a new key whose two
    // programs both compile adds 2.
    static ui32x Compilations() { return D3D9_fn_uiCalls("CreateVertexShader") + D3D9_fn_uiCalls("CreatePixelShader"); }
};
} // namespace

TEST_F(BankSourceTest, IncludesChainMissingFilesAndBadLines)
{
    // The three files differ in their line ends: c.cfx has no final newline, b.cfx ends its lines
    // with "\n" and a.cfx with "\r\n".
    Write(Path("c.cfx"), "c1\nc2");
    Write(Path("b.cfx"), "b1\n//GFInclude \"" + Path("c.cfx") + "\" trailing\nb2\n");
    Write(Path("a.cfx"), "a1\r\n//GFInclude \"" + Path("b.cfx") + "\"\r\n//GFInclude \"" + Path("gone.cfx") +
                             "\"\r\n//GFInclude no quote\r\na2");
    std::string sText;
    EXPECT_TRUE(GFShaderBank::LoadSourceFile(Path("a.cfx").c_str(), sText));
    // Included text comes before its directive, and the directive stays as a comment line.
    // Carriage returns are dropped. Every piece between newlines gets a newline back, so b.cfx,
    // which ends in one, leaves an empty line after "b2", while c.cfx, which does not, leaves none
    // after "c2".
    const std::string sExpected = "a1\n"
                                  "b1\n"
                                  "c1\nc2\n"
                                  "//GFInclude \"" + Path("c.cfx") + "\" trailing\n"
                                  "b2\n"
                                  "\n"
                                  "//GFInclude \"" + Path("b.cfx") + "\"\n"
                                  "//GFInclude \"" + Path("gone.cfx") + "\"\n"
                                  "//GFInclude no quote\n"
                                  "a2\n";
    EXPECT_EQ(sText, sExpected);
    EXPECT_TRUE(HasLine(m_kLog, "LOaDiNg : " + Path("b.cfx") + " "));
    EXPECT_TRUE(HasLine(m_kLog, "LOaDiNg : " + Path("c.cfx") + " "));
    EXPECT_TRUE(HasLine(m_kLog, "Fichier " + Path("gone.cfx") + " non trouv\xE9"));
    EXPECT_TRUE(HasLine(m_kLog, "Premier guillemet non trouv\xE9 sur la ligne //GFInclude no quote"));
    EXPECT_TRUE(HasLine(m_kLog, "uiFirstCommaPos!=sLine.size()"));
    // One for the missing include and one for the line without a quote; the lines after them are
    // still read, as "a2" in the result shows.
    EXPECT_EQ(Asserts(), 2u);

    // A program file that is not there: empty text after the assertion.
    GFProgramSourcePtr spSource = new GFProgramSource;
    // A new source starts with this placeholder. A failed load replaces it with empty text but
    // still records the path that was asked for.
    EXPECT_EQ(spSource->m_sText, "//nada\n");
    GFShaderBank::LoadProgram(spSource, Path("none.cfx").c_str());
    EXPECT_EQ(spSource->m_sText, "");
    EXPECT_EQ(spSource->m_sPath, Path("none.cfx"));
    EXPECT_EQ(Asserts(), 3u);
}

// A refused include adds no text and one assertion, while its directive line stays and the load
// still returns true. In the last case self.cfx pulls in other.cfx, whose include of self.cfx is
// refused, giving x1, o1, the refused line and an empty line, then the directive for other.cfx.
// The "/./" case shows that comparing the paths as plain strings would not be enough.
TEST_F(BankSourceTest, AnIncludeAlreadyOnTheChainIsRefused)
{
    const struct
    {
        const char *m_pcWhat;
        std::vector<std::pair<const char *, std::string>> m_kFiles;
        std::string m_sExpected;
    } akCases[] = {
        {"itself", {{"self.cfx", "s1\n//GFInclude \"" + Path("self.cfx") + "\"\ns2\n"}},
         "s1\n//GFInclude \"" + Path("self.cfx") + "\"\ns2\n\n"},
        {"through another spelling", {{"self.cfx", "s1\n//GFInclude \"" + m_oFolder.m_fn_roGet() + "/./self.cfx\"\n"}},
         "s1\n//GFInclude \"" + m_oFolder.m_fn_roGet() + "/./self.cfx\"\n\n"},
        {"two files",
         {{"self.cfx", "x1\n//GFInclude \"" + Path("other.cfx") + "\"\n"}, {"other.cfx", "o1\n//GFInclude \"" + Path("self.cfx") + "\"\n"}},
         "x1\no1\n//GFInclude \"" + Path("self.cfx") + "\"\n\n//GFInclude \"" + Path("other.cfx") + "\"\n\n"},
    };
    for (const auto &rk : akCases)
    {
        // self.cfx is written anew for each case, replacing the text of the case before.
        for (const auto &rkFile : rk.m_kFiles)
            Write(Path(rkFile.first), rkFile.second);
        const ui32x uiBefore = Asserts();
        std::string sText;
        EXPECT_TRUE(GFShaderBank::LoadSourceFile(Path("self.cfx").c_str(), sText));
        EXPECT_EQ(sText, rk.m_sExpected) << rk.m_pcWhat;
        EXPECT_EQ(Asserts(), uiBefore + 1) << rk.m_pcWhat;
    }
    // The same file twice in a row is no cycle.
    Write(Path("leaf.cfx"), "leaf\n");
    // The first leaf.cfx is finished, and so off the chain, when the second include is reached; a
    // check against all files read so far would wrongly refuse it.
    Write(Path("twice.cfx"), "//GFInclude \"" + Path("leaf.cfx") + "\"\n//GFInclude \"" + Path("leaf.cfx") + "\"\n");
    const ui32x uiBefore = Asserts();
    std::string sText;
    GFShaderBank::LoadSourceFile(Path("twice.cfx").c_str(), sText);
    EXPECT_EQ(Asserts(), uiBefore);
    const std::string sLine = "//GFInclude \"" + Path("leaf.cfx") + "\"\n";
    EXPECT_EQ(sText, "leaf\n\n" + sLine + "leaf\n\n" + sLine + "\n");
}

TEST_F(BankTest, OneCompilationPerKey)
{
    UsePrograms();
    GFShaderBank *pkBank = GFShaderBank::GetInstance();
    NiTriShapePtr spA = Shape("A"), spB = Shape("B");
    GFGeometryContext kA, kB;
    // Fills the context's vertex and pixel program, which GetShader then builds from, so it has to
    // come first.
    pkBank->SelectPrograms(spA, kA);
    pkBank->SelectPrograms(spB, kB);
    kB.SetMeasureDistanceToCamera(true); // not part of the key
    const ui32x uiBefore = Compilations();
    NiShaderPtr spFirst = pkBank->GetShader(spA, kA, Pass("First", 0x80));
    EXPECT_EQ(Compilations(), uiBefore + 2);
    // Another geometry and another pass name still find the first shader, so neither belongs to
    // the key. The shader keeps the name of the request that made it, "First".
    EXPECT_EQ(pkBank->GetShader(spB, kB, Pass("Second", 0x80)), spFirst);
    EXPECT_EQ(pkBank->GetShader(spA, kA, Pass("First", 0x80)), spFirst);
    EXPECT_EQ(Compilations(), uiBefore + 2);
    EXPECT_STREQ(spFirst->GetName(), "First");
    EXPECT_EQ(pkBank->GetShaderCount(), 1u);
    EXPECT_TRUE(HasLine(m_kLog, "Retrieve Shader : ps_main vs_main created for A"));

    // Each part of the key makes another shader.
    GFGeometryContext kOther = kA;
    kOther.SetBumped(true);
    EXPECT_NE(pkBank->GetShader(spA, kOther, Pass("First", 0x80)), spFirst);
    EXPECT_NE(pkBank->GetShader(spA, kA, Pass("First", 0x81)), spFirst);
    EXPECT_EQ(pkBank->GetShaderCount(), 3u);
    // Three keys with a vertex and a pixel shader each make 6; nothing is shared between keys even
    // where the source text is the same.
    EXPECT_EQ(Compilations(), uiBefore + 6);

    auto *pkShader = dynamic_cast<GFBinaryShader *>(spFirst.operator NiShader *());
    ASSERT_NE(pkShader, nullptr);
    EXPECT_TRUE(pkShader->GetPrograms()->m_sDefines.find("#define SCREENALIGNED\t0") != std::string::npos);
    // Pins the joining order: shader common, then the stage's common text, then the program
    // itself. The defines are kept apart in m_sDefines.
    EXPECT_EQ(pkShader->GetPrograms()->m_sVertexSource, pkBank->m_sShaderCommon + pkBank->m_sVertexCommon + pkBank->m_spUnskinnedVertex->m_sText);
    EXPECT_EQ(pkShader->GetPrograms()->m_sPixelSource, pkBank->m_sShaderCommon + pkBank->m_sPixelCommon + pkBank->m_spGenericPixel->m_sText);
}

TEST_F(BankTest, ProgramsAreChosenByNameAndSkin)
{
    UsePrograms();
    GFShaderBank *pkBank = GFShaderBank::GetInstance();
    // The first row has a skin instance and still gets the post programs with the skinned flag
    // off, so the name is decided before the skin. The last row has no shader and gets no programs
    // at all.
    const struct
    {
        const char *m_pcName;
        bool m_bSkinned, m_bShader;
        GFProgramSource *m_pkVertex, *m_pkPixel;
        bool m_bSkinnedFlag;
    } akCases[] = {
        {"FullScreenAlignedQuad", true, true, pkBank->m_spPostVertex, pkBank->m_spPostPixel, false},
        {"Rider", true, true, pkBank->m_spSkinnedVertex, pkBank->m_spGenericPixel, true},
        {"Road", false, true, pkBank->m_spUnskinnedVertex, pkBank->m_spGenericPixel, false},
        {"Plain", false, false, nullptr, nullptr, false},
    };
    for (const auto &rk : akCases)
    {
        NiTriShapePtr sp = Shape(rk.m_pcName, rk.m_bShader ? "HLSL_Dot3BumpMap" : nullptr);
        // An empty skin instance will do, since the choice depends on its presence.
        if (rk.m_bSkinned)
            sp->SetSkinInstance(new NiSkinInstance);
        GFGeometryContext k;
        pkBank->SelectPrograms(sp, k);
        EXPECT_EQ(k.m_spVertexProgram, rk.m_pkVertex) << rk.m_pcName;
        EXPECT_EQ(k.m_spPixelProgram, rk.m_pkPixel) << rk.m_pcName;
        EXPECT_EQ(k.GetFlag(GFGEOM_SKINNED), rk.m_bSkinnedFlag) << rk.m_pcName;
    }
}

TEST_F(BankTest, ShowShaderCreationWritesTheGeneratedFile)
{
    UsePrograms();
    Test_CTempFolder oRun;
    // The generated file goes to a path relative to the current directory, so the folder is made
    // under oRun and the process moves there before the shader is requested.
    ASSERT_TRUE(Plat_fn_bMakeDirectories(oRun.m_fn_oPath("Shaders/Data/DX9/Generated").c_str()));
    ASSERT_TRUE(Plat_fn_bChangeDirectory(oRun.m_fn_roGet().c_str()));
    m_oContext.m_bShowShaderCreation = 1;
    NiTriShapePtr sp = Shape();
    GFGeometryContext k;
    // Both flags show up in the expected file name after the pass name. The shape itself has no
    // skin, so the name also shows that SelectPrograms leaves a skinned flag set beforehand alone.
    k.SetSkinned(true);
    k.SetSMCaster(true);
    GFShaderBank::GetInstance()->SelectPrograms(sp, k);
    NiShaderPtr spShader = GFShaderBank::GetInstance()->GetShader(sp, k, Pass("GFPassIllumination", 0));
    auto *pkShader = dynamic_cast<GFBinaryShader *>(spShader.operator NiShader *());
    ASSERT_NE(pkShader, nullptr);
    const GFShaderProgram &rk = *pkShader->GetPrograms();
    // The file holds the defines followed by both stages' sources, one after the other.
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(oRun.m_fn_oPath("Shaders/Data/DX9/Generated/GFPassIllumination_skinned_smcaste.fx")),
              rk.m_sDefines + rk.m_sVertexSource + rk.m_sPixelSource);
    EXPECT_TRUE(HasLine(m_kLog, "Shader Cr\xE9\xE9 avec :"));
    // The current directory belongs to the whole process: later tests expect the content folder,
    // and Windows will not remove oRun while it is current.
    Plat_fn_bChangeDirectory(ZV_CONTENT_DIR);
}

TEST_F(BankTest, AFailedKeyIsReportedOnceAndDrawsWithoutItsProgram)
{
    // Breaks the pixel program alone; the vertex program still compiles, which is what the checks
    // on the two stages below tell apart.
    UsePrograms("float4 ps_main() : COLOR0 { return syntax error; }\n");
    NiTriShapePtr sp = Shape();
    // Keeps a reference to the shader that Shape applied, because SetShader further down replaces
    // it on the geometry.
    NiShaderPtr spLibrary = sp->GetShader();
    GFGeometryContext k;
    GFShaderBank::GetInstance()->SelectPrograms(sp, k);
    const ui32x uiAsserts = fn_uiAssertGetReportCount();
    NiShaderPtr spShader = GFShaderBank::GetInstance()->GetShader(sp, k, Pass("Broken", 0));
    // The failed result is banked like a good one: the second request returns the same shader
    // without compiling again, so the assertion count rises by 1 and not 2.
    EXPECT_EQ(GFShaderBank::GetInstance()->GetShader(sp, k, Pass("Broken", 0)), spShader);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiAsserts + 1);
    EXPECT_TRUE(HasLine(m_kLog, "pkPS"));
    auto *pkShader = dynamic_cast<GFBinaryShader *>(spShader.operator NiShader *());
    ASSERT_NE(pkShader, nullptr);
    EXPECT_EQ(pkShader->GetPrograms()->m_spPixelShader, nullptr);
    EXPECT_NE(pkShader->GetPass(0)->GetVertexShader(), nullptr);
    EXPECT_EQ(pkShader->GetPass(0)->GetPixelShader(), nullptr);
    // The constant map exists even without its program, but it is empty, so there are no pixel
    // constants to set when the shape is drawn.
    EXPECT_EQ(pkShader->GetPrograms()->m_spPixelConstantMap->GetEntryCount(), 0u);

    // Drawing it: the vertex program with the fixed-function pixel stage.
    sp->SetShader(spShader);
    // The shape hangs under no scene root, so its world transform, property state and effect state
    // are brought up to date by hand before it is drawn.
    sp->Update(0.0f);
    sp->RefreshProperties();
    sp->RefreshEffects();
    NiPointer<NiCamera> spCamera = new NiCamera;
    m_spRenderer->BeginFrame();
    // The camera's view is handed over inside the frame and before the first draw, since both
    // draws use it for their transforms.
    m_spRenderer->SetCameraData(spCamera->GetWorldTranslate(), spCamera->GetWorldDirection(), spCamera->GetWorldUpVector(),
                                spCamera->GetWorldRightVector(), spCamera->GetViewVolume(), spCamera->GetPortRect());
    sp->DrawImmediate(m_spRenderer);
    // A geometry of the default shader takes the program and the declaration off the device.
    NiTriShapePtr spPlain = Shape("Plain", nullptr);
    spPlain->Update(0.0f);
    spPlain->RefreshProperties();
    spPlain->RefreshEffects();
    spPlain->DrawImmediate(m_spRenderer);
    m_spRenderer->EndFrame();
}

TEST_F(BankTest, ThePassManagersEndTakesTheBankAndItsShaders)
{
    UsePrograms();
    // Both counters are shared by the whole process, so the test compares against their values at
    // the start.
    const i32x iLive = GFBinaryShader::GetLiveCount(), iTotal = GFBinaryShader::GetTotalCount();
    GFPassManager *pkManager = GFPassManager::GetInstance();
    ASSERT_NE(pkManager, nullptr);
    EXPECT_EQ(pkManager->GetRenderer(), m_spRenderer);
    GFShaderBank *pkBank = GFShaderBank::GetInstance();
    NiTriShapePtr sp = Shape();
    GFGeometryContext k;
    pkBank->SelectPrograms(sp, k);
    // The test holds A, while the shader for B is dropped at once and lives on through the bank
    // alone. That is why erasing the bank ends B and leaves A until spA is cleared.
    NiShaderPtr spA = pkBank->GetShader(sp, k, Pass("A", 1));
    pkBank->GetShader(sp, k, Pass("B", 2));
    EXPECT_EQ(GFBinaryShader::GetLiveCount(), iLive + 2);
    EXPECT_EQ(GFBinaryShader::GetTotalCount(), iTotal + 2);
    pkBank->EraseBank();
    EXPECT_TRUE(HasLine(m_kLog, "EraseBank"));
    EXPECT_EQ(pkBank->GetShaderCount(), 0u);
    EXPECT_EQ(GFBinaryShader::GetLiveCount(), iLive + 1); // still held here
    spA = nullptr;
    EXPECT_EQ(GFBinaryShader::GetLiveCount(), iLive);
    // The total counts shaders ever made, so it stays at plus 2 when the live count falls back.
    EXPECT_EQ(GFBinaryShader::GetTotalCount(), iTotal + 2);
    // Held by the bank alone, so the live count after DeleteInstance shows whether the bank went
    // with the manager. pkBank must not be used from there on.
    pkBank->GetShader(sp, k, Pass("C", 3));
    GFPassManager::DeleteInstance();
    // Has to be asked before the next GetInstance, which makes a new bank.
    EXPECT_FALSE(GFShaderBank::HasInstance());
    EXPECT_EQ(GFBinaryShader::GetLiveCount(), iLive);
    // The next use gets a fresh, empty bank.
    EXPECT_EQ(GFShaderBank::GetInstance()->GetShaderCount(), 0u);
    // The placeholder text shows that the programs loaded by UsePrograms were not carried over to
    // the new bank.
    EXPECT_EQ(GFShaderBank::GetInstance()->m_spGenericPixel->m_sText, "//nada\n");
}
