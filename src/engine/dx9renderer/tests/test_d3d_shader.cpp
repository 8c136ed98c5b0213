// The pass-based shader: pass walk, pre- and post-processing with the render-state group,
// the attribute cache it builds on geometry, constants of the shader's and the pass's maps,
// program queries and its place in the factory.
#include "RendererTest.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DShader.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiDX9RenderState.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiSCMExtraData.h"
#include <string>
#include <vector>

namespace
{
// Log shared by the two recording classes below. It is static and outlives a single test, so
// SetUp() clears it, and a test clears it again before a Draw() whose calls it compares.
std::vector<std::string> s_kCalls;

// Stands in for a real vertex program: it logs the key and the first float of a constant and
// reports success without touching the device. The data pointer is dereferenced unchecked, so
// entries used with it need at least one f32x of data.
class RecordingProgram : public NiD3DVertexShader
{
public:
    bool SetVertexShaderConstant(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x) override
    {
        // std::to_string prints six decimals, so a Bias of 3.0f is logged as "set Bias 3.000000";
        // the expected strings depend on that format.
        s_kCalls.push_back(std::string("set ") + _pkEntry->GetKey() + " " + std::to_string(*static_cast<const f32x *>(_pvData)));
        return true;
    }
};

// Records the steps of the drawing contract.
class RecordingShader : public NiD3DShader
{
public:
    using NiD3DShader::NiD3DShader;
    // Logs before calling the base, so a refused draw still leaves its "pre" in the log.
    ui32x PreProcessPipeline(NiGeometry *a, const NiSkinInstance *b, NiGeometryBufferData *c, const NiPropertyState *d,
                             const NiDynamicEffectState *e, const NiTransform &f, const NiBound &g) override
    {
        s_kCalls.push_back("pre");
        return NiD3DShader::PreProcessPipeline(a, b, c, d, e, f, g);
    }
    // Does not forward to the base; the 0 it returns means success and lets the pass walk follow.
    ui32x UpdatePipeline(NiGeometry *, const NiSkinInstance *, NiGeometryBufferData *, const NiPropertyState *, const NiDynamicEffectState *,
                         const NiTransform &, const NiBound &) override
    {
        s_kCalls.push_back("update");
        return 0;
    }
    // The index is read at the moment the pass is set up, so the log shows which pass the walk in
    // Draw() has reached.
    ui32x SetupRenderingPass(NiGeometry *a, const NiSkinInstance *b, NiGeometryBufferData *c, const NiPropertyState *d,
                             const NiDynamicEffectState *e, const NiTransform &f, const NiBound &g) override
    {
        s_kCalls.push_back("pass " + std::to_string(GetCurrentPassIndex()));
        return NiD3DShader::SetupRenderingPass(a, b, c, d, e, f, g);
    }
    ui32x PostProcessPipeline(NiGeometry *a, const NiSkinInstance *b, NiGeometryBufferData *c, const NiPropertyState *d,
                              const NiDynamicEffectState *e, const NiTransform &f, const NiBound &g) override
    {
        s_kCalls.push_back("post");
        return NiD3DShader::PostProcessPipeline(a, b, c, d, e, f, g);
    }
};

// One triangle with positions and indices but no normals, colours or texture coordinates. The new
// arrays are handed to the shape data and not freed here.
NiTriShape *MakeGeometry()
{
    NiPoint3 *pkVerts = new NiPoint3[3]{NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)};
    return new NiTriShape(new NiTriShapeData(3, pkVerts, nullptr, nullptr, nullptr, 0, 0, 1, new ui16x[3]{0, 1, 2}));
}

// Runs the tests on a device created with hardware vertex processing. Draw() plays the renderer's
// part, so the shader can be driven without a scene or vertex buffers.
class D3DShaderTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip in the base SetUp() only leaves that function, so this one has to stop by itself
        // before it tries to create a renderer.
        if (IsSkipped())
            return;
        NiDX9Renderer::CreateParams k = Params();
        k.m_uiDeviceKind = NiDX9Renderer::DEVDESC_HAL_HWVERTEX;
        ASSERT_NE(Create(k), nullptr);
        s_kCalls.clear();
    }
    // The renderer's drawing contract for one geometry, with the given shader.
    void Draw(NiD3DShaderInterface *_pkShader, NiGeometry *_pkGeometry)
    {
        NiTransform kWorld;
        NiBound kBound;
        // A non-zero result ends the draw here: no update, no passes and no post-processing
        // follow.
        if (_pkShader->PreProcessPipeline(_pkGeometry, nullptr, nullptr, nullptr, nullptr, kWorld, kBound) != 0)
            return;
        _pkShader->UpdatePipeline(_pkGeometry, nullptr, nullptr, nullptr, nullptr, kWorld, kBound);
        // FirstPass() and NextPass() return how many passes are left, counting the current one.
        // Three passes give 3, 2, 1 and then 0, which ends the loop; an empty shader gives 0 at
        // once.
        for (ui32x uiLeft = _pkShader->FirstPass(); uiLeft; uiLeft = _pkShader->NextPass())
        {
            _pkShader->SetupRenderingPass(_pkGeometry, nullptr, nullptr, nullptr, nullptr, kWorld, kBound);
            _pkShader->SetupTransformations(_pkGeometry, nullptr, nullptr, nullptr, nullptr, kWorld, kBound);
            _pkShader->PrepareGeometryForRendering(_pkGeometry, nullptr, nullptr, nullptr);
            _pkShader->SetupShaderPrograms(_pkGeometry, nullptr, nullptr, nullptr, nullptr, kWorld, kBound);
            _pkShader->PostRender(_pkGeometry, nullptr, nullptr, nullptr, nullptr, kWorld, kBound);
        }
        _pkShader->PostProcessPipeline(_pkGeometry, nullptr, nullptr, nullptr, nullptr, kWorld, kBound);
    }
};
} // namespace

// Follows one shader through three conditions: not initialised, initialised without passes, and
// with three passes that change render states.
TEST_F(D3DShaderTest, PassesAreWalkedInOrderBetweenPreAndPostProcessing)
{
    NiPointer<RecordingShader> spShader = new RecordingShader("Walk");
    NiTriShapePtr spGeometry = MakeGeometry();
    // Not initialised: refuses to draw.
    Draw(spShader, spGeometry);
    EXPECT_EQ(s_kCalls, (std::vector<std::string>{"pre"}));
    // A null renderer is refused, and the refusal leaves the shader able to initialise with a real
    // one on the next line.
    EXPECT_FALSE(spShader->Initialize(nullptr));
    ASSERT_TRUE(spShader->Initialize(m_spRenderer));

    // No passes: nothing drawn, the post-processing still runs.
    s_kCalls.clear();
    Draw(spShader, spGeometry);
    EXPECT_EQ(s_kCalls, (std::vector<std::string>{"pre", "update", "post"}));
    // Without passes the "all" queries hold vacuously and the "any" queries fail.
    EXPECT_TRUE(spShader->AllPassesHavePixelShaders());
    EXPECT_TRUE(spShader->AllPassesHaveVertexShaders());
    EXPECT_FALSE(spShader->AnyPassHasPixelShader());
    EXPECT_FALSE(spShader->AnyPassHasVertexShader());

    // Three passes; each pass's saved state comes back after it, the shader's after the last.
    NiDX9RenderState *pkCache = m_spRenderer->GetRenderState();
    // These two values are the baseline: the shader's group overrides the cull mode and the passes
    // override the alpha reference, and both must read back unchanged after the draw.
    pkCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    pkCache->SetRenderState(D3DRS_ALPHAREF, 1);
    NiD3DRenderStateGroup *pkShaderGroup = NiD3DRenderStateGroup::CreateNewGroup();
    pkShaderGroup->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE, true);
    spShader->SetRenderStateGroup(pkShaderGroup);
    for (ui32x ui = 0; ui < 3; ui++)
    {
        NiD3DPass *pkPass = NiD3DPass::CreateNewPass();
        NiD3DRenderStateGroup *pkGroup = NiD3DRenderStateGroup::CreateNewGroup();
        // The passes use 10, 11 and 12, none of them the baseline 1, so a value left behind by one
        // of them would show. The last argument asks for the old value to be saved.
        pkGroup->SetRenderState(D3DRS_ALPHAREF, 10 + ui, true);
        pkPass->SetRenderStateGroup(pkGroup);
        spShader->AppendPass(pkPass);
        // Gives up the reference that came with CreateNewPass(); the shader keeps the pass alive
        // through its own.
        pkPass->DecRefCount();
    }
    s_kCalls.clear();
    Draw(spShader, spGeometry);
    EXPECT_EQ(s_kCalls, (std::vector<std::string>{"pre", "update", "pass 0", "pass 1", "pass 2", "post"}));
    EXPECT_EQ(pkCache->GetRenderState(D3DRS_CULLMODE), ui32x(D3DCULL_CW));
    EXPECT_EQ(pkCache->GetRenderState(D3DRS_ALPHAREF), 1u);
    // Walks by hand to pin down the return values Draw() relies on.
    EXPECT_EQ(spShader->FirstPass(), 3u);
    EXPECT_EQ(spShader->NextPass(), 2u);
    EXPECT_EQ(spShader->NextPass(), 1u);
    EXPECT_EQ(spShader->NextPass(), 0u);
    spShader->ResetPasses();
    EXPECT_EQ(spShader->FirstPass(), 0u);
    EXPECT_EQ(spShader->GetCurrentPass(), nullptr);
}

// Checks which constants reach the vertex program and where their values come from when the shader
// has a map of its own and each of two passes has another.
TEST_F(D3DShaderTest, TheAttributeCacheAndTheConstantsOfShaderAndPassMaps)
{
    NiPointer<NiD3DShader> spShader = new NiD3DShader("Attrs");
    ASSERT_TRUE(spShader->Initialize(m_spRenderer));
    NiPointer<NiD3DSCM_Vertex> spShaderMap = new NiD3DSCM_Vertex;
    // Differs from the 2.0 and 3.0 attached to the geometry, so a constant that fell back to its
    // default would be visible in the log.
    const f32x fDefault = 9.0f;
    ASSERT_EQ(spShaderMap->AddEntry("Gain", NiD3DShaderConstantMapEntry::SCME_MAP_ATTRIBUTE | NiD3DShaderConstantMapEntry::VT_FLOAT, 0, 5, 1,
                                    nullptr, 4, 4, &fDefault, true),
              0u);
    spShader->SetVertexConstantMap(spShaderMap);
    NiPointer<RecordingProgram> aspPrograms[2] = {new RecordingProgram, new RecordingProgram};
    for (ui32x ui = 0; ui < 2; ui++)
    {
        NiD3DPass *pkPass = NiD3DPass::CreateNewPass();
        NiPointer<NiD3DSCM_Vertex> spPassMap = new NiD3DSCM_Vertex;
        // The passes use 6 and 7 here, and the shader's map uses 5; these numbers return as the
        // keys in the cache.
        ASSERT_EQ(spPassMap->AddEntry("Bias", NiD3DShaderConstantMapEntry::SCME_MAP_ATTRIBUTE | NiD3DShaderConstantMapEntry::VT_FLOAT, 0,
                                      i32x(6 + ui), 1, nullptr, 4, 4, &fDefault, true),
                  0u);
        pkPass->SetVertexConstantMap(spPassMap);
        pkPass->SetVertexShader(aspPrograms[ui]);
        spShader->AppendPass(pkPass);
        pkPass->DecRefCount();
    }
    NiTriShapePtr spGeometry = MakeGeometry();
    // The extra data carries the same names as the map entries, which is how an attribute finds
    // its value. It is attached before SetupGeometry() because the cache stores pointers to these
    // objects.
    NiFloatExtraData *pkGain = new NiFloatExtraData(2.0f);
    pkGain->SetName("Gain");
    spGeometry->AddExtraData(pkGain);
    NiFloatExtraData *pkBias = new NiFloatExtraData(3.0f);
    pkBias->SetName("Bias");
    spGeometry->AddExtraData(pkBias);
    ASSERT_TRUE(spShader->SetupGeometry(spGeometry));
    auto *pkCache = dynamic_cast<NiSCMExtraData *>(spGeometry->GetExtraData("__NDL_SCMData"));
    ASSERT_NE(pkCache, nullptr);
    // One shader entry times two passes, plus one per pass map; no pixel entries.
    ASSERT_EQ(pkCache->m_uiNumVertexEntries, 4u);
    EXPECT_EQ(pkCache->m_uiNumPixelEntries, 0u);
    // For each pass the shader's entry comes first, then the pass's own. The marker bit tells a
    // key of the shader's map from one of a pass's map.
    const ui32x auiKeys[4] = {5 | NiD3DShaderConstantMap::SHADER_MAP_MARKER, 6, 5 | NiD3DShaderConstantMap::SHADER_MAP_MARKER, 7};
    for (ui32x ui = 0; ui < 4; ui++)
        EXPECT_EQ(pkCache->m_pkVertexEntries[ui].m_uiKey, auiKeys[ui]) << ui;
    EXPECT_EQ(pkCache->m_pkVertexEntries[0].m_pkExtra, pkGain);
    EXPECT_EQ(pkCache->m_pkVertexEntries[1].m_pkExtra, pkBias);

    // Each pass: the pass map's constants, then the shader map's, both from the geometry.
    s_kCalls.clear();
    Draw(spShader, spGeometry);
    // The constants are set in the reverse of the cache order: Bias from the pass map comes before
    // Gain from the shader map in both passes.
    EXPECT_EQ(s_kCalls, (std::vector<std::string>{"set Bias 3.000000", "set Gain 2.000000", "set Bias 3.000000", "set Gain 2.000000"}));
    EXPECT_TRUE(spShader->AllPassesHaveVertexShaders());
    EXPECT_FALSE(spShader->AnyPassHasPixelShader());

    // A shader without attribute entries leaves no cache.
    NiPointer<NiD3DShader> spPlain = new NiD3DShader("Plain");
    // The geometry still carries the cache of the previous shader, so this call has to remove it
    // rather than just add nothing.
    ASSERT_TRUE(spPlain->SetupGeometry(spGeometry));
    EXPECT_EQ(spGeometry->GetExtraData("__NDL_SCMData"), nullptr);
}

// Checks that the factory's entries do not keep a shader alive and that both vanish with it.
TEST_F(D3DShaderTest, ADefaultImplementationLeavesBothFactoryEntriesOnDestruction)
{
    NiD3DShaderFactory *pkFactory = NiD3DShaderFactory::GetD3DInstance();
    ASSERT_NE(pkFactory, nullptr);
    ASSERT_EQ(pkFactory->GetRenderer(), m_spRenderer);
    NiPointer<NiD3DShader> spShader = new NiD3DShader("Sky", 3);
    spShader->SetDefaultImplementation(true);
    NiTriShapePtr spGeometry = MakeGeometry();
    ASSERT_TRUE(pkFactory->ApplyShaderObject(spGeometry, spShader));
    pkFactory->InsertShader(spShader, 3);
    EXPECT_EQ(pkFactory->FindShader("Sky", 3), spShader);
    // The number -1, as an unsigned value, looks up the default implementation; it finds the
    // shader registered under 3 because that was marked as the default.
    EXPECT_EQ(pkFactory->FindShader("Sky", ui32x(-1)), spShader);
    // One shader is counted once, although the factory finds it under two numbers.
    EXPECT_EQ(m_spRenderer->GetD3DShaderCount(), 1u);
    // The geometry holds the shader too, so both references have to go before it is destroyed.
    spGeometry = nullptr;
    spShader = nullptr;
    EXPECT_EQ(pkFactory->FindShader("Sky", 3), nullptr);
    EXPECT_EQ(pkFactory->FindShader("Sky", ui32x(-1)), nullptr);
    EXPECT_EQ(m_spRenderer->GetD3DShaderCount(), 0u);
}
