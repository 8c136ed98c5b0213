// NiBinaryShader: program file and program names, passes inserted by index, initialisation
// once, the transformations of program skinning, and partitions fixed-function cannot blend.
#include "NSBRendererTest.h"
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/dx9renderer/NiGeometryBufferData.h"
#include "engine/main/NiGeometry.h"
#include "platform/Plat_Path.h"
#include <cstdio>

// Exercises NiBinaryShader first without a renderer, for program names and pass slots, and then
// through BinaryShaderTest, which puts a one-pass shader on a renderer. MakeShader replaces the
// fixture's shader and, when asked, writes a small vertex program to a temp file, which the test
// loops or TearDown delete. The renderer tests keep a fixed order: a renderer from Make, then
// MakeShader, Initialize and FirstPass, and after these the calls for transformations or geometry.
// Their results are read from the render state cache, the count of SetTransform calls and the
// returned pointers.
TEST(BinaryShaderNames, ProgramFileAndProgramNames)
{
    struct Case
    {
        const char *m_pcStored, *m_pcEntry, *m_pcExtension, *m_pcFile, *m_pcName;
    };
    // The file name drops the folders, with either kind of slash, and takes the given extension
    // only if it has none: "Shaders/skin" becomes "skin.vsh", while "Glow.hlsl" keeps its own. The
    // program name keeps the full path and adds "##" and the entry point, or nothing when the
    // entry is null or empty.
    const Case akCases[] = {
        {"Shaders/skin", "main", ".vsh", "skin.vsh", "Shaders/skin##main"},
        {"water.fx", "", ".psh", "water.fx", "water.fx"},
        {"C:\\Game\\Shaders\\Glow.hlsl", "PS", ".psh", "Glow.hlsl", "C:\\Game\\Shaders\\Glow.hlsl##PS"},
        {"Plain", nullptr, ".psh", "Plain.psh", "Plain"},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcStored);
        EXPECT_EQ(NiBinaryShader::GetProgramFileName(rk.m_pcStored, rk.m_pcExtension), rk.m_pcFile);
        EXPECT_EQ(NiBinaryShader::GetProgramName(rk.m_pcStored, rk.m_pcEntry), rk.m_pcName);
    }
    // Names longer than any fixed buffer stay whole.
    std::string kLong(600, 'd');
    // 600 characters, two for "##" and four for "main" make 606.
    EXPECT_EQ(NiBinaryShader::GetProgramName(kLong.c_str(), "main").size(), 606u);
}

TEST(BinaryShaderPasses, InsertingByIndexCountsFilledSlotsAndSizesPassUserData)
{
    NiBinaryShaderPtr sp = new NiBinaryShader;
    NiD3DPass *pkA = new NiD3DPass, *pkB = new NiD3DPass;
    // Data can be set for index 4 while there are no passes, but the first InsertPass cuts the
    // list to one element and the set is lost. Data for a pass therefore has to be set after the
    // pass is inserted, as done below for index 0.
    sp->SetPassUserDefinedDataSet(4, NSBTest_UserData("p", 1));
    EXPECT_TRUE(sp->InsertPass(0, pkA));
    EXPECT_EQ(sp->GetPassCount(), 1u);
    EXPECT_EQ(sp->GetPassUserDefinedDataSet(4), nullptr); // resized to the pass count
    EXPECT_TRUE(sp->InsertPass(0, pkB));                  // a filled slot: replaced, not counted
    EXPECT_EQ(sp->GetPassCount(), 1u);
    EXPECT_EQ(sp->GetPass(0), pkB);
    // The test keeps raw pointers, so the shader's hold is the only one on pkB. pkA lost that hold
    // when it was replaced and must not be used from there on.
    EXPECT_EQ(pkB->GetRefCount(), 1);
    NSBUserDefinedDataSetPtr spSet = NSBTest_UserData("p", 2);
    sp->SetPassUserDefinedDataSet(0, spSet);
    EXPECT_EQ(sp->GetPassUserDefinedDataSet(0), spSet);
    // One reference is the local pointer, the other the shader's.
    EXPECT_EQ(spSet->GetRefCount(), 2u);
}

namespace
{
class BinaryShaderTest : public NSBRendererTest
{
protected:
    // A shader with one pass whose vertex program is an assembly file of the temp folder.
    NiBinaryShader *MakeShader(bool _bVertexProgram)
    {
        // m_spShader owns the shader, so the raw pointer returned here is good until the next
        // MakeShader or TearDown.
        m_spShader = new NiBinaryShader;
        NiD3DPass *pkPass = new NiD3DPass;
        if (_bVertexProgram)
        {
            static const char s_acProgram[] = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
            m_kFile = Plat_fn_oMakeTempFile("binshader");
            // The bare temp name is removed and the program is written under the name with ".vsh",
            // so m_kFile names the one file that has to be deleted later.
            Plat_fn_bRemoveFile(m_kFile.c_str());
            m_kFile += ".vsh";
            FILE *pf = Plat_fn_pfOpen(m_kFile.c_str(), "wb");
            // The size less one leaves the string's terminating zero out of the file.
            std::fwrite(s_acProgram, 1, sizeof(s_acProgram) - 1, pf);
            std::fclose(pf);
            pkPass->SetVertexProgramNames(m_kFile.c_str(), nullptr, nullptr);
            std::string kDrive, kDirectory, kName, kExtension;
            NiD3DShaderFactory::SplitPath(m_kFile.c_str(), kDrive, kDirectory, kName, kExtension);
            // GetProgramFileName strips the folder from a program's name, so the factory is told
            // which folder to look in. The factory is a shared instance and the setting outlasts
            // this shader.
            NiD3DProgramFactory::GetInstance()->SetProgramDirectory(kDirectory.c_str());
        }
        m_spShader->InsertPass(0, pkPass);
        return m_spShader;
    }
    void TearDown() override
    {
        // The shader and its programs are released before the base class takes down what they were
        // made on.
        m_spShader = nullptr;
        if (!m_kFile.empty())
            Plat_fn_bRemoveFile(m_kFile.c_str());
        NSBRendererTest::TearDown();
    }
    NiBinaryShaderPtr m_spShader;
    std::string m_kFile;
};
} // namespace

TEST_F(BinaryShaderTest, InitialisingTwiceLoadsTheProgramsOnce)
{
    ASSERT_NE(Make("sm3"), nullptr);
    NiBinaryShader *pk = MakeShader(true);
    // The refused call with a null renderer does not count as the one initialisation: the next
    // call still loads the program.
    EXPECT_FALSE(pk->Initialize(nullptr));
    ASSERT_TRUE(pk->Initialize(m_spRenderer));
    NiD3DPass *pkPass = pk->GetPass(0);
    ASSERT_NE(pkPass->GetVertexShader(), nullptr);
    EXPECT_EQ(pkPass->GetPixelShader(), nullptr); // no pixel file: nothing to load
    // Clearing the vertex shader makes a second load visible. If Initialize loaded again, the
    // pointer would be set once more.
    pkPass->SetVertexShader(nullptr);
    EXPECT_TRUE(pk->Initialize(m_spRenderer));
    EXPECT_EQ(pkPass->GetVertexShader(), nullptr);
    // A program that cannot be made leaves the pass without it; Initialize still succeeds.
    NiBinaryShaderPtr spMissing = new NiBinaryShader;
    NiD3DPass *pkMissing = new NiD3DPass;
    pkMissing->SetPixelProgramNames("Nowhere/absent", "main", "ps_2_0");
    spMissing->InsertPass(0, pkMissing);
    EXPECT_TRUE(spMissing->Initialize(m_spRenderer));
    EXPECT_EQ(pkMissing->GetPixelShader(), nullptr);
    // Called directly, the loader does report the failure that Initialize passes over.
    EXPECT_FALSE(spMissing->LoadPixelShaderProgram(pkMissing));
}

TEST_F(BinaryShaderTest, ProgramSkinningLeavesTheWorldTransformToThePrograms)
{
    ASSERT_NE(Make("sm3"), nullptr);
    NiTransform kWorld;
    kWorld.m_Translate = NiPoint3(1, 2, 3);
    NiBound kBound;
    NiSkinPartition::Partition kPartition;
    kPartition.m_usBonesPerVertex = 3;
    NiDX9RenderState *pkCache = m_spRenderer->GetRenderState();
    struct Case
    {
        const char *m_pcWhat;
        bool m_bProgram;
        ui32x m_uiBonesPerPartition;
        bool m_bPartition;
        bool m_bPushesWorld;
    };
    const Case akCases[] = {
        {"fixed function, no partition", false, 0, false, true},
        // Fixed-function skinning loads its bone matrices through the device's world matrices.
        {"fixed function skinning: 4 bones per partition", false, 4, true, true},
        {"vertex program, no partition", true, 0, false, false},
        {"vertex program, partition", true, 6, true, false},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NiBinaryShader *pk = MakeShader(rk.m_bProgram);
        pk->SetBonesPerPartition(rk.m_uiBonesPerPartition);
        ASSERT_TRUE(pk->Initialize(m_spRenderer));
        ASSERT_EQ(pk->FirstPass(), 1u);
        ui32x uiBefore = Calls("SetTransform");
        // None of the cases expects D3DVBF_3WEIGHTS, so a match below proves that
        // SetupTransformations wrote the blend state itself.
        pkCache->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_3WEIGHTS);
        pk->SetupTransformations(nullptr, rk.m_bPartition ? &kPartition : nullptr, nullptr, nullptr, nullptr, kWorld, kBound);
        EXPECT_EQ(Calls("SetTransform") > uiBefore, rk.m_bPushesWorld);
        // Fixed-function blending derives the last weight from the others, so three bones per
        // vertex need two weights. Without a partition, blending has to be switched off.
        EXPECT_EQ(pkCache->GetRenderState(D3DRS_VERTEXBLEND), rk.m_bPartition ? ui32x(D3DVBF_2WEIGHTS) : ui32x(D3DVBF_DISABLE));
        if (!m_kFile.empty())
            Plat_fn_bRemoveFile(m_kFile.c_str());
        // With the name cleared, neither the next round nor TearDown tries to delete the same file
        // again.
        m_kFile.clear();
    }
}

TEST_F(BinaryShaderTest, PartitionsOfMoreThanFourBonesPerVertexNeedAProgramAndADeclaration)
{
    ASSERT_NE(Make("sm3"), nullptr);
    NiGeometryBufferData kBuffData;
    NiSkinPartition::Partition kPartition;
    kPartition.m_usBonesPerVertex = 5;
    for (bool bProgram : {false, true})
    {
        SCOPED_TRACE(bProgram ? "with a vertex program" : "fixed function");
        NiBinaryShader *pk = MakeShader(bProgram);
        ASSERT_TRUE(pk->Initialize(m_spRenderer));
        pk->FirstPass();
        // No declaration is set yet, so five bones per vertex are refused even with a vertex
        // program.
        EXPECT_EQ(pk->PrepareGeometryForRendering(nullptr, &kPartition, &kBuffData, nullptr), nullptr);
        NiD3DShaderDeclaration *pkDecl = NiD3DShaderDeclaration::Create(m_spRenderer, 1, 1);
        ASSERT_NE(pkDecl, nullptr);
        pk->SetShaderDecl(pkDecl);
        // With a declaration in place the program alone decides: null for fixed function, a result
        // with a vertex program.
        EXPECT_EQ(pk->PrepareGeometryForRendering(nullptr, &kPartition, &kBuffData, nullptr) != nullptr, bProgram);
        // Four bones per vertex stay with the fixed-function blending.
        kPartition.m_usBonesPerVertex = 4;
        EXPECT_NE(pk->PrepareGeometryForRendering(nullptr, &kPartition, &kBuffData, nullptr), nullptr);
        // The partition is shared by both rounds, so the five bones are put back for the next one.
        kPartition.m_usBonesPerVertex = 5;
        if (!m_kFile.empty())
            Plat_fn_bRemoveFile(m_kFile.c_str());
        m_kFile.clear();
    }
}
