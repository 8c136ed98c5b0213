// The pass base and the pass manager, the shader-map, alpha and global-constant helpers, the
// framework binary shader, fog and noise; a lit mesh drawn by a pass with the content's programs.
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/main/NiMemStream.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "gfshader/tests/GFBankTest.h"
#include "platform/Plat_Random.h"
#include <cmath>
#include <cstring>

namespace
{
// A pass that draws everything it meets at once with its technique's shader.
class DrawingPass : public GFPass
{
public:
    // Fetches the geometry's context first, since ApplyShader needs it and stores its result
    // there. A geometry without a shader gets a context but no ApplyShader call, and still counts
    // in m_uiSeen, so the counter means "met", not "shaded".
    bool CollectObject(NiGeometry *_pkGeometry) override
    {
        GFGeometryContext *pkContext = nullptr;
        GetGeometryContext(_pkGeometry, pkContext);
        if (pkContext && _pkGeometry->GetShader())
            ApplyShader(pkContext, _pkGeometry);
        m_uiSeen++;
        return false;
    }
    ui32x m_uiSeen = 0;
    ui32x m_uiInits = 0;
    // Counts the calls before handing over to the base, so a test can prove that registration
    // initialises a pass exactly once.
    bool Init(GFContext *_pkContext) override
    {
        m_uiInits++;
        return GFPass::Init(_pkContext);
    }
};

NiSourceTexture *White()
{
    NiPixelData *pkData = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
    // Every byte becomes 0xFF, alpha included, so a shader that multiplies by this texture leaves
    // the lighting colour unchanged; the lit mesh test relies on that.
    std::memset(pkData->GetPixels(0), 0xFF, pkData->GetSizeInBytes(0));
    return NiSourceTexture::Create(pkData);
}

// A square at x = 5 across the view of a camera at the origin, facing it, both windings.
NiTriShape *Wall()
{
    // The square reaches 3 units each way from the x axis. The lit mesh test's frustum opens 0.5
    // per unit of distance, so at x = 5 it sees 2.5 each way and the wall fills the picture with
    // 0.5 to spare.
    NiPoint3 *pkVerts = new NiPoint3[4]{NiPoint3(5, -3, -3), NiPoint3(5, 3, -3), NiPoint3(5, -3, 3), NiPoint3(5, 3, 3)};
    NiPoint3 *pkNormals = new NiPoint3[4]{NiPoint3(-1, 0, 0), NiPoint3(-1, 0, 0), NiPoint3(-1, 0, 0), NiPoint3(-1, 0, 0)};
    NiPoint2 *pkUV = new NiPoint2[4]{NiPoint2(0, 0), NiPoint2(1, 0), NiPoint2(0, 1), NiPoint2(1, 1)};
    // Four triangles on four vertices: 0-1-2 and 2-1-3, then the same two with reversed order, so
    // that one pair faces the camera whatever the culling mode. The shape is returned without a
    // reference held, and the caller must put it in a smart pointer or attach it to a node.
    NiTriShape *pk = new NiTriShape(
        new NiTriShapeData(4, pkVerts, pkNormals, nullptr, pkUV, 1, 0, 4, new ui16x[12]{0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1}));
    pk->SetName("Wall");
    return pk;
}

class PassTest : public GFBankTest
{
protected:
    // Gives null when no global of that name is registered. Some callers index the result
    // directly, so the shader bank has to be reloaded before they run.
    const f32x *Global(const char *_pc)
    {
        NiD3DGlobalConstant *pk = NiD3DShaderFactory::GetGlobalShaderConstant(_pc);
        return pk ? static_cast<const f32x *>(pk->GetData()) : nullptr;
    }
};

// Compares the three low bytes one by one and ignores the top one, so alpha plays no part. With
// the default tolerance 0xB37333 matches 0xB27435 (differences 1, 1 and 2) but not 0xB37337
// (difference 4).
bool Near(ui32x _uiA, ui32x _uiB, i32x _iTolerance = 3)
{
    // The bytes are made signed before the subtraction; as unsigned values a small negative
    // difference would wrap to a huge one.
    for (ui32x uiShift = 0; uiShift < 24; uiShift += 8)
        if (std::abs(i32x((_uiA >> uiShift) & 0xFF) - i32x((_uiB >> uiShift) & 0xFF)) > _iTolerance)
            return false;
    return true;
}
} // namespace

TEST_F(PassTest, TechniquesCacheTheirShadersUntilTheContextIsRebuilt)
{
    UseContent();
    GFPassManager *pkManager = GFPassManager::GetInstance();
    NiTriShapePtr spWall = Wall();
    ASSERT_TRUE(NiShaderFactory::StaticApplyShader(spWall, "HLSL_Dot3BumpMap", 0));
    NiPointer<DrawingPass> spLit = new DrawingPass, spPoint = new DrawingPass;
    // The technique selects the slot in the context's shader array: the checks below find this
    // pass's shader in slot 1 and the point light's in slot 2. The flags are a bit mask indexed by
    // the GFPASS values.
    spLit->m_oPassContext.m_uiTechnique = GFTECHNIQUE_ILLUMINATION;
    spLit->m_oPassContext.m_uiFlags = 1u << GFPASS_DIRECTLIGHT;
    spPoint->m_oPassContext.m_uiTechnique = GFTECHNIQUE_POINTLIGHT;
    spPoint->m_oPassContext.m_uiFlags = 1u << GFPASS_OMNILIGHT;
    for (DrawingPass *pk : {spLit.operator DrawingPass *(), spPoint.operator DrawingPass *()})
    {
        pk->m_oPassContext.m_sName = "Test";
        pk->m_oPassContext.m_sPSProfile = "ps_2_0";
        pk->m_oPassContext.m_sVSProfile = "vs_2_0";
    }
    // The count is static and outlives each manager, so other tests may have raised it already.
    // Only differences from this starting value can be checked.
    const ui32x uiCount = GFPassManager::GetPassCount();
    GFPassManager::RegisterNewPass(spLit, &m_oContext, nullptr);

    GFGeometryContext *pkContext = nullptr;
    spLit->GetGeometryContext(spWall, pkContext);
    ASSERT_NE(pkContext, nullptr);
    EXPECT_EQ(pkContext->m_bBuilt, 1);
    // An exact comparison, so an additional flag on this plain wall would fail too. The bumped
    // flag in particular has to be absent, as the second half of the test adds it.
    EXPECT_EQ(pkContext->m_uiFlags, 0x4u);
    EXPECT_EQ(pkContext->m_spVertexProgram, GFShaderBank::GetInstance()->m_spUnskinnedVertex);
    auto *pkPasses = NiDynamicCast<GFContextExtraData>(spWall->GetExtraData("RegisteredPasses"));
    ASSERT_NE(pkPasses, nullptr);
    // The context build also notes the pass in a set on the geometry, under its number. That
    // number is the count after registration: with 7 passes before, this one is 8.
    EXPECT_EQ(pkPasses->m_kSet.count(uiCount + 1), 1u);
    EXPECT_EQ(spWall->GetExtraData("GFGeometryContext")->GetName(), std::string("GFGeometryContext"));

    spLit->ApplyShader(pkContext, spWall);
    // Smart pointers are needed here. They keep the first shaders alive after the context drops
    // them, so a new shader cannot land on the same address and make the inequality checks at the
    // end meaningless.
    NiShaderPtr spLitShader = spWall->GetShader();
    spPoint->ApplyShader(pkContext, spWall);
    NiShaderPtr spPointShader = spWall->GetShader();
    EXPECT_NE(spLitShader, spPointShader);
    EXPECT_EQ(pkContext->m_aspTechniqueShader[1], spLitShader);
    EXPECT_EQ(pkContext->m_aspTechniqueShader[2], spPointShader);
    EXPECT_EQ(pkContext->m_abTechniqueResolved[1], 1);
    // Going back to the first technique must put the very same object on the geometry again, which
    // shows that the slot was reused and no second shader was created.
    spLit->ApplyShader(pkContext, spWall);
    EXPECT_EQ(spWall->GetShader(), spLitShader);

    // Built once: a later change of the geometry is seen only after m_bBuilt is cleared.
    NiTexturingProperty *pkTexturing = new NiTexturingProperty;
    // The map in slot 0 has no texture; its presence alone is enough for the geometry to count as
    // bumped after the rebuild.
    pkTexturing->AssignShaderMap(0, new NiTexturingProperty::ShaderTextureMap);
    spWall->AttachProperty(pkTexturing);
    // The geometry works from a cached property state, so a property attached to it takes effect
    // only after this refresh.
    spWall->RefreshProperties();
    GFGeometryContext *pkAgain = nullptr;
    spLit->GetGeometryContext(spWall, pkAgain);
    EXPECT_EQ(pkAgain, pkContext);
    EXPECT_FALSE(pkContext->GetFlag(GFGEOM_BUMPED));
    // The rebuild happens inside the same context object, so pkContext stays valid and shows the
    // new flags without being fetched again.
    pkContext->m_bBuilt = 0;
    spLit->GetGeometryContext(spWall, pkAgain);
    EXPECT_TRUE(pkContext->GetFlag(GFGEOM_BUMPED));
    // Both techniques resolve again, to the bumped shaders.
    pkContext->m_bBuilt = 0;
    spLit->ApplyShader(pkContext, spWall);
    spPoint->ApplyShader(pkContext, spWall);
    EXPECT_NE(pkContext->m_aspTechniqueShader[1], spLitShader);
    EXPECT_NE(pkContext->m_aspTechniqueShader[2], spPointShader);
    // The name is put together from the pass name "Test" and suffixes for what the geometry needs;
    // the unbumped wall in the lit mesh test ends at "_smcaste".
    EXPECT_STREQ(pkContext->m_aspTechniqueShader[1]->GetName(), "Test_smcaste_bumped");
    (void)pkManager;
}

TEST_F(PassTest, TheManagerCountsAndKeepsThePassesInOrder)
{
    UseContent();
    const ui32x uiCount = GFPassManager::GetPassCount();
    NiNodePtr spScene = new NiNode;
    NiPointer<DrawingPass> akPasses[3] = {new DrawingPass, new DrawingPass, new DrawingPass};
    for (auto &sp : akPasses)
        EXPECT_EQ(GFPassManager::RegisterNewPass(sp, &m_oContext, spScene).operator GFPass *(), sp.operator DrawingPass *());
    GFPassManager *pkManager = GFPassManager::GetInstance();
    EXPECT_EQ(GFPassManager::GetPassCount(), uiCount + 3);
    // Unlike the static count, the array belongs to the manager instance, so it holds just the
    // three passes registered here.
    ASSERT_EQ(pkManager->GetPassArraySize(), 3u);
    for (ui32x ui = 0; ui < 3; ui++)
    {
        EXPECT_EQ(pkManager->GetPassAt(ui), akPasses[ui]);
        EXPECT_EQ(akPasses[ui]->m_uiInits, 1u);
        EXPECT_EQ(akPasses[ui]->m_spScene.operator NiAVObject *(), spScene.operator NiNode *());
        EXPECT_EQ(akPasses[ui]->m_spRenderer.operator NiRenderer *(), m_spRenderer.operator NiDX9Renderer *());
    }
    // Taken while the manager still holds its reference. Deleting the manager must drop exactly
    // one, and the passes live on because akPasses holds its own.
    const i32x iRefs = akPasses[0]->GetRefCount();
    GFPassManager::DeleteInstance();
    EXPECT_EQ(akPasses[0]->GetRefCount(), iRefs - 1);
    EXPECT_EQ(GFPassManager::GetPassCount(), uiCount + 3); // never counted down
}

TEST_F(PassTest, TheRenormalisationMapGoesToTheBumpShadersOnly)
{
    UseContent();
    // A flat white texture stands in for the cube map; only the identity of the pointer is
    // compared, never its contents.
    NiTexturePtr spCube = White();
    GFPassManager::SetRenormalizationMap(spCube);
    // The name has to match as a whole: "HLSL_Dot3BumpMapX" gets nothing although it begins with a
    // bump shader's name. A matching name without a texturing property gets nothing either, nor
    // does a geometry with no shader.
    const struct
    {
        const char *m_pcShader;
        bool m_bTexturing, m_bGets;
    } akCases[] = {{"HLSL_Dot3BumpMap", true, true},     {"Route_Intersection", true, true}, {"HLSL_Dot3BumpMapX", true, false},
                   {"HLSL_FullScreenQuad", true, false}, {"HLSL_Dot3BumpMap", false, false}, {nullptr, true, false}};
    for (const auto &rk : akCases)
    {
        NiTriShapePtr sp = Wall();
        if (rk.m_pcShader)
            sp->SetShader(new NiShader(rk.m_pcShader));
        if (rk.m_bTexturing)
        {
            sp->AttachProperty(new NiTexturingProperty);
            sp->RefreshProperties();
        }
        // The result is true in every case, even when no map was assigned, so it cannot be used to
        // learn whether the geometry took the map. The check of slot 2 tells that.
        EXPECT_TRUE(GFPassManager::AssignRenormalizationMap(sp));
        EXPECT_EQ(GFHasShaderMap(sp, 2), rk.m_bGets) << (rk.m_pcShader ? rk.m_pcShader : "none");
        if (rk.m_bGets)
        {
            auto *pkTexturing = static_cast<NiTexturingProperty *>(sp->GetPropertyState()->GetProperty(NiProperty::TEXTURING));
            EXPECT_EQ(pkTexturing->FindShaderMap(2)->GetTexture(), spCube);
            EXPECT_EQ(pkTexturing->FindShaderMap(2)->GetID(), 1u);
        }
    }
    // Null and a node that is no geometry are accepted and skipped with the same true, so a caller
    // can walk a scene without sorting out the types first.
    EXPECT_TRUE(GFPassManager::AssignRenormalizationMap(nullptr));
    NiNodePtr spNode = new NiNode;
    EXPECT_TRUE(GFPassManager::AssignRenormalizationMap(spNode));
}

TEST_F(PassTest, ShaderMapAndAlphaHelpersActOnTheGeometry)
{
    NiTriShapePtr spBare = Wall();
    NiTexturePtr spTexture = White();
    // Without a texturing property there is nowhere to store a map. The setter reports false and
    // does not create the property, as the next check confirms.
    EXPECT_FALSE(GFSetShaderMap(spBare, spTexture, 2, 0));
    EXPECT_FALSE(GFHasShaderMap(spBare, 2));
    EXPECT_FALSE(GFHasGlowMap(spBare));
    EXPECT_FALSE(GFIsAlphaBlended(spBare));

    NiTriShapePtr sp = Wall();
    NiTexturingProperty *pkTexturing = new NiTexturingProperty;
    sp->AttachProperty(pkTexturing);
    sp->RefreshProperties();
    // The last two arguments are the slot and the map's ID. The slot was empty, so the setter has
    // to create the map before it can assign the texture.
    EXPECT_TRUE(GFSetShaderMap(sp, spTexture, 5, 1));
    ASSERT_NE(pkTexturing->FindShaderMap(5), nullptr);
    EXPECT_EQ(pkTexturing->FindShaderMap(5)->GetTexture(), spTexture);
    EXPECT_EQ(pkTexturing->FindShaderMap(5)->GetID(), 1u);
    EXPECT_TRUE(GFSetShaderMap(sp, nullptr, 5, 0)); // the same map, emptied
    EXPECT_EQ(pkTexturing->FindShaderMap(5)->GetTexture(), nullptr);
    EXPECT_EQ(pkTexturing->FindShaderMap(5)->GetID(), 0u);
    // The question is whether the slot holds a map, not whether the map holds a texture, so the
    // emptied map still counts.
    EXPECT_TRUE(GFHasShaderMap(sp, 5));
    EXPECT_FALSE(GFHasShaderMap(sp, 4));
    pkTexturing->SetGlowMap(new NiTexturingProperty::Map());
    EXPECT_TRUE(GFHasGlowMap(sp));

    // No alpha property is attached yet, so this first call creates it. GFIsAlphaBlended must see
    // it without a RefreshProperties in between.
    GFSetAlphaBlending(sp, true, 6, 7);
    auto *pkAlpha = NiDynamicCast<NiAlphaProperty>(sp->GetProperty(NiProperty::ALPHA));
    ASSERT_NE(pkAlpha, nullptr);
    EXPECT_TRUE(GFIsAlphaBlended(sp));
    // Bit 0 switches blending on, the source factor starts at bit 1 and the destination factor at
    // bit 5: 1 + 12 + 224 = 0xED. The mask 0x1FF keeps the alpha test bits out of the comparison.
    EXPECT_EQ(pkAlpha->GetFlags() & 0x1FF, 0x1u | 6u << 1 | 7u << 5);
    GFSetAlphaTest(sp, false, 4, 128);
    EXPECT_EQ(NiDynamicCast<NiAlphaProperty>(sp->GetProperty(NiProperty::ALPHA)), pkAlpha); // the same property
    // The test function and the reference value are stored even though the test itself is switched
    // off.
    EXPECT_FALSE(pkAlpha->GetAlphaTesting());
    EXPECT_EQ(pkAlpha->GetTestMode(), NiAlphaProperty::TestFunction(4));
    EXPECT_EQ(pkAlpha->GetTestRef(), 128u);
    GFSetAlphaTest(sp, true, 6, 200);
    // Bit 9 switches the test on and its function starts at bit 10, so function 6 gives 0x200 +
    // 0x1800 = 0x1A00. The mask 0x1E00 covers just those four bits.
    EXPECT_EQ(pkAlpha->GetFlags() & 0x1E00, 0x200u | 6u << 10);
    GFSetAlphaBlending(sp, false, 1, 1);
    EXPECT_FALSE(GFIsAlphaBlended(sp));
}

TEST_F(PassTest, LightAndGlareSettersFillTheRegisteredGlobals)
{
    UseContent();
    GFShaderBank::GetInstance()->Reload(); // holds the constant map, which registers the globals
    NiPointer<NiPointLight> spPoint = new NiPointLight;
    spPoint->SetAmbientColor(NiColor(0.1f, 0.2f, 0.3f));
    spPoint->SetDiffuseColor(NiColor(0.4f, 0.5f, 0.6f));
    spPoint->SetSpecularColor(NiColor(0.7f, 0.8f, 0.9f));
    spPoint->SetConstantAttenuation(1.0f);
    spPoint->SetLinearAttenuation(0.5f);
    spPoint->SetQuadraticAttenuation(0.25f);
    spPoint->SetTranslate(NiPoint3(3, 4, 5));
    // World position and direction are computed by Update; without it the WorldLight cases would
    // read stale values.
    spPoint->Update(0.0f);
    NiPointer<NiDirectionalLight> spSun = new NiDirectionalLight;
    spSun->SetDiffuseColor(NiColor(1, 0.5f, 0.25f));
    // The matrix is given by columns, and a directional light shines along its first one, here (0,
    // 0, -1). An unrotated light would shine along +x and give 1 in the first component, which the
    // check after the loop would catch.
    spSun->SetRotate(NiMatrix3(NiPoint3(0, 0, -1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0)));
    spSun->Update(0.0f);
    // Each case runs its own setter and then reads one global. The cases share the globals and
    // overwrite each other: the sun's diffuse colour (1, 0.5, 0.25) is later set to zero by
    // GFSetAmbientOnly. GFSetGlareParams spreads its first argument over x, y and z, puts the
    // second in w and repeats the third through BlurWidth.
    const struct
    {
        std::function<bool()> m_fnSet;
        const char *m_pcGlobal;
        std::vector<f32x> m_kValue;
    } akCases[] = {
        {[&] { return GFSetLightConstants(spPoint); }, "vLightAmbient", {0.1f, 0.2f, 0.3f}},
        {[&] { return GFSetLightConstants(spPoint); }, "vLightSpecular", {0.7f, 0.8f, 0.9f}},
        {[&] { return GFSetLightConstants(spPoint); }, "vLightAttenuation", {1.0f, 0.5f, 0.25f}},
        {[&] { return GFSetLightConstants(spPoint); }, "WorldLight", {3, 4, 5}},
        {[&] { return GFSetLightConstants(spSun); }, "vLightDiffuse", {1, 0.5f, 0.25f}},
        {[&] { return GFSetLightConstants(spSun); }, "WorldLight", {spSun->GetWorldDirection().x, spSun->GetWorldDirection().y,
                                                                    spSun->GetWorldDirection().z}},
        {[&] { return GFSetAmbientOnly(NiColor(0.2f, 0.2f, 0.2f)); }, "vLightAmbient", {0.2f, 0.2f, 0.2f}},
        {[&] { return GFSetAmbientOnly(NiColor(0.2f, 0.2f, 0.2f)); }, "vLightDiffuse", {0, 0, 0}},
        {[&] { return GFSetGlareParams(0.5f, 2.0f, 3.0f); }, "vGlareParams", {0.5f, 0.5f, 0.5f, 2.0f}},
        {[&] { return GFSetGlareParams(0.5f, 2.0f, 3.0f); }, "BlurWidth", {3, 3, 3, 3}},
        {[&] { return GFSetExtraParams0(1, 2, 3, 4); }, "ExtraParams0", {1, 2, 3, 4}},
    };
    for (const auto &rk : akCases)
    {
        EXPECT_TRUE(rk.m_fnSet()) << rk.m_pcGlobal;
        const f32x *pf = Global(rk.m_pcGlobal);
        ASSERT_NE(pf, nullptr) << rk.m_pcGlobal;
        // Only the listed components are compared, so the three-component cases say nothing about
        // the fourth.
        for (size_t ui = 0; ui < rk.m_kValue.size(); ui++)
            EXPECT_FLOAT_EQ(pf[ui], rk.m_kValue[ui]) << rk.m_pcGlobal << " " << ui;
    }
    // WorldLight holds a position for a point light but a direction for a directional one. It
    // still holds the sun's here, as the later cases leave it at zero in x.
    EXPECT_NEAR(Global("WorldLight")[0], 0.0f, 1e-6f);
    // Lights of other kinds set nothing.
    NiPointer<NiAmbientLight> spAmbient = new NiAmbientLight;
    EXPECT_FALSE(GFSetLightConstants(spAmbient));
    EXPECT_FALSE(GFSetLightConstants(nullptr));
    // Without the library's globals the setters report false and nothing breaks.
    GFShaderBank::DeleteInstance();
    NiD3DShaderFactory::GetD3DInstance()->RemoveAllLibraries();
    EXPECT_FALSE(GFSetAmbientOnly(NiColor(1, 1, 1)));
    // The glare setter returns true even now, unlike GFSetAmbientOnly, so its result does not show
    // whether the globals exist.
    EXPECT_TRUE(GFSetGlareParams(1, 1, 1));
}

TEST_F(PassTest, FogSetsTheNodesPropertyAndItsDistances)
{
    UseContent();
    GFShaderBank::GetInstance()->Reload();
    // The fog end scales with the renderer's largest fog value, so the expected distances are
    // computed from it instead of being written as constants.
    const f32x fMax = m_spRenderer->GetMaxFogValue();
    NiPointer<NiCamera> spCamera = new NiCamera;
    spCamera->SetViewVolume(NiFrustum(-1, 1, 1, -1, 2.0f, 102.0f));
    // The fog range is depth x (far - near), with near 1 and far 1000 when no camera is given.
    // Start is far minus the range, end is far plus the range times fMax. Depth 0.5 without
    // camera: 0.5 x 999 = 499.5, so start 500.5. Depth 0.25 with the camera: 0.25 x 100 = 25, so
    // start 77. A negative depth counts as 0, which puts both at the far plane.
    const struct
    {
        f32x m_fDepth;
        NiCamera *m_pkCamera;
        f32x m_fStart, m_fEnd;
    } akCases[] = {{0.5f, nullptr, 500.5f, 1000.0f + 499.5f * fMax},
                   {-1.0f, nullptr, 1000.0f, 1000.0f},
                   {0.0f, spCamera, 102.0f, 102.0f},
                   {0.25f, spCamera, 77.0f, 102.0f + 25.0f * fMax}};
    NiNodePtr spNode = new NiNode;
    for (const auto &rk : akCases)
    {
        // Blue changes with the depth, so each case shows that the colour was written again. It is
        // not clamped: depth -1 leaves -0.7 in the property.
        EXPECT_TRUE(GFFog::SetFog(spNode, 0.1f, 0.2f, 0.3f + rk.m_fDepth, rk.m_fDepth, rk.m_pkCamera));
        EXPECT_FLOAT_EQ(Global("fFog_Start")[0], rk.m_fStart) << rk.m_fDepth;
        EXPECT_FLOAT_EQ(Global("fFog_End")[0], rk.m_fEnd) << rk.m_fDepth;
        auto *pkFog = NiDynamicCast<NiFogProperty>(spNode->GetProperty(NiProperty::FOG));
        ASSERT_NE(pkFog, nullptr);
        EXPECT_EQ(pkFog->GetDepth(), rk.m_fDepth < 0 ? 0.0f : rk.m_fDepth);
        EXPECT_EQ(pkFog->GetFogColor().b, 0.3f + rk.m_fDepth);
        EXPECT_TRUE(pkFog->GetFog());
    }
    // Four calls on the same node leave one property, so the fog is updated in place and does not
    // pile up.
    EXPECT_EQ(spNode->GetPropertyList().GetSize(), 1u);
    // A fog switched off stays off.
    NiNodePtr spOther = new NiNode;
    // A new fog property starts switched off. SetFog enables only a property that it creates
    // itself and leaves the switch of an existing one alone.
    NiFogProperty *pkOff = new NiFogProperty;
    spOther->AttachProperty(pkOff);
    GFFog::SetFog(spOther, 1, 1, 1, 0.5f, nullptr);
    EXPECT_FALSE(pkOff->GetFog());
    // No node: the assertion, and the distances still set.
    const ui32x uiAsserts = fn_uiAssertGetReportCount();
    EXPECT_TRUE(GFFog::SetFog(nullptr, 0, 0, 0, 0.5f, nullptr));
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiAsserts + 1);
    EXPECT_FLOAT_EQ(Global("fFog_Start")[0], 500.5f);
}

TEST(PerlinNoiseTest, ValuesAfterSeedOne)
{
    // The noise tables are filled from the platform's random generator, so the seed has to be set
    // before Init for the values below to hold.
    Plat_fn_vSrand(1);
    GFPerlinNoise kNoise = GFPerlinNoise().Init();
    // The draw is also divided by 256: 41 - 256 = -215, and -215 / 256 = -0.83984375, which a
    // float holds exactly.
    EXPECT_EQ(GFPerlinNoise::g1[0], -0.83984375f); // first draw 41: (41 & 511) - 256
    EXPECT_EQ(GFPerlinNoise::p[1], 253);
    // The permutation repeats after 256 entries, so the usual Perlin lookup, a table value plus an
    // offset, can run past 255 without wrapping.
    EXPECT_EQ(GFPerlinNoise::p[256 + 3], GFPerlinNoise::p[3]);
    const struct
    {
        f32x m_fX, m_fY, m_fValue;
    } akCases[] = {{0.5f, 0.5f, -0.176850f}, {1.25f, 3.75f, 0.241010f}, {10.1f, -7.3f, -0.394447f}, {-0.4f, 0.2f, 0.216306f},
                   {100.9f, 200.1f, -0.121075f}};
    // The expected values are rounded to six decimals, hence a tolerance instead of an exact
    // comparison.
    for (const auto &rk : akCases)
        EXPECT_NEAR(kNoise.Noise2D(rk.m_fX, rk.m_fY), rk.m_fValue, 2e-5f) << rk.m_fX << ", " << rk.m_fY;
    // At whole coordinates the distance to the lattice point is zero, so its gradient contributes
    // nothing and the noise is exactly 0, on the negative side too.
    for (f32x fX : {-3.0f, 0.0f, 1.0f, 17.0f, 255.0f})
        for (f32x fY : {-1.0f, 0.0f, 42.0f})
            EXPECT_EQ(kNoise.Noise2D(fX, fY), 0.0f) << fX << ", " << fY;
    // The lattice repeats every 256 units, so 7.7 and 263.7 fall on the same gradients.
    for (f32x fX : {0.3f, 7.7f, 100.5f})
        EXPECT_FLOAT_EQ(kNoise.Noise2D(fX, 2.6f), kNoise.Noise2D(fX + 256.0f, 2.6f)) << fX;
    // Beyond the lattice's range: a value, no fault.
    EXPECT_TRUE(std::isfinite(kNoise.Noise2D(3.0e38f, -3.0e38f)));
    // A NaN fails every range comparison, and converting it to an integer is undefined in C++, so
    // it needs handling before it can become a table index.
    EXPECT_TRUE(std::isfinite(kNoise.Noise2D(std::nanf(""), 1.0f)));
}

TEST_F(PassTest, TheBinaryShaderTakesItsTemplatesStatesAndTheCompiledPrograms)
{
    UseContent();
    GFShaderBank *pkBank = GFShaderBank::GetInstance();
    pkBank->Reload();
    auto *pkQuad = dynamic_cast<NiBinaryShader *>(NiShaderFactory::GetInstance()->RetrieveShader("HLSL_FullScreenQuad", 0, true));
    ASSERT_NE(pkQuad, nullptr);
    NiShaderPtr spKeep = pkQuad;
    // The context is filled by hand because no geometry is involved; CreateShader takes what it
    // needs from the context, the pass and the model shader.
    GFGeometryContext kContext;
    kContext.m_spVertexProgram = pkBank->m_spPostVertex;
    kContext.m_spPixelProgram = pkBank->m_spPostPixel;
    kContext.m_sPixelShader = "ps_LumenKawaseFiltering";
    GFPassContext kPass;
    kPass.m_sName = "GFPassPost";
    kPass.m_sPSProfile = "ps_2_0";
    kPass.m_sVSProfile = "vs_2_0";
    const i32x iLive = GFBinaryShader::GetLiveCount(), iTotal = GFBinaryShader::GetTotalCount();
    NiShaderPtr spFirst = pkBank->CreateShader(kContext, kPass, pkQuad);
    // A generated model leads back to the same library template.
    NiShaderPtr spSecond = pkBank->CreateShader(kContext, kPass, spFirst);
    EXPECT_EQ(GFBinaryShader::GetLiveCount(), iLive + 2);
    EXPECT_EQ(GFBinaryShader::GetTotalCount(), iTotal + 2);
    for (NiShader *pk : {spFirst.operator NiShader *(), spSecond.operator NiShader *()})
    {
        auto *pkShader = dynamic_cast<GFBinaryShader *>(pk);
        ASSERT_NE(pkShader, nullptr);
        EXPECT_EQ(pkShader->GetTemplate(), pkQuad);
        EXPECT_STREQ(pkShader->GetName(), "GFPassPost");
        EXPECT_TRUE(pkShader->IsInitialized());
        // The class reports the run-time type of its base, so the engine's own cast cannot tell
        // the two apart. That is why the tests use dynamic_cast to reach GFBinaryShader.
        EXPECT_EQ(pkShader->GetRTTI(), NiGetRTTI(NiBinaryShader));
        // The state group is shared with the template, not copied, so changing it through one
        // shader changes it for all of them.
        EXPECT_EQ(pkShader->GetRenderStateGroup(), pkQuad->GetRenderStateGroup());
        EXPECT_NE(pkShader->GetRenderStateGroup(), nullptr);
        ASSERT_EQ(pkShader->GetPassCount(), 1u);
        NiD3DPass *pkPass = pkShader->GetPass(0), *pkSource = pkQuad->GetPass(0);
        EXPECT_EQ(pkShader->GetCurrentPass(), pkPass);
        for (ui32x ui = 0; ui < 4; ui++)
        {
            // Makes sure the template has the stage at all; otherwise the next comparison could
            // succeed with null on both sides.
            EXPECT_NE(pkSource->GetStage(ui), nullptr);
            EXPECT_EQ(pkPass->GetStage(ui), pkSource->GetStage(ui)) << ui;
        }
        const GFShaderProgram &rkPrograms = *pkShader->GetPrograms();
        ASSERT_NE(pkPass->GetVertexShader(), nullptr);
        ASSERT_NE(pkPass->GetPixelShader(), nullptr);
        EXPECT_EQ(pkPass->GetVertexShader()->GetShaderHandle(), rkPrograms.m_spVertexShader->GetShaderHandle());
        // The pixel program is compared by size and bytes, while the vertex program above is
        // compared by its device handle.
        EXPECT_EQ(pkPass->GetPixelShader()->GetCodeSize(), rkPrograms.m_spPixelShader->GetCodeSize());
        EXPECT_EQ(std::memcmp(pkPass->GetPixelShader()->GetCode(), rkPrograms.m_spPixelShader->GetCode(), rkPrograms.m_spPixelShader->GetCodeSize()), 0);
        EXPECT_EQ(pkPass->GetPixelConstantMap(), rkPrograms.m_spPixelConstantMap);
        EXPECT_NE(rkPrograms.m_spPixelConstantMap->GetEntry("ExtraParams0"), nullptr);
        EXPECT_NE(rkPrograms.m_spVertexConstantMap->GetEntry("WorldViewProj"), nullptr);
    }
    // Releasing both must bring the live count back to its start, which shows that neither the
    // bank nor the template keeps a generated shader alive.
    spSecond = nullptr;
    spFirst = nullptr;
    EXPECT_EQ(GFBinaryShader::GetLiveCount(), iLive);
    EXPECT_NE(pkQuad->GetRenderStateGroup(), nullptr); // the template keeps its own

    // A model the library does not know: default states, a log line, the programs still run.
    m_kLog.m_kLines.clear();
    NiShaderPtr spLost = new NiShader("NotInTheLibrary");
    NiShaderPtr spOrphan = pkBank->CreateShader(kContext, kPass, spLost);
    auto *pkOrphan = dynamic_cast<GFBinaryShader *>(spOrphan.operator NiShader *());
    ASSERT_NE(pkOrphan, nullptr);
    EXPECT_EQ(pkOrphan->GetTemplate(), nullptr);
    EXPECT_EQ(pkOrphan->GetRenderStateGroup(), nullptr);
    EXPECT_EQ(pkOrphan->GetPass(0)->GetStage(0), nullptr);
    EXPECT_NE(pkOrphan->GetPass(0)->GetPixelShader(), nullptr);
    EXPECT_TRUE(m_kLog.Has("GFBinaryShader : pas de shader modele NotInTheLibrary dans la bibliotheque, etats par defaut"));
    // No model at all is accepted as well and still gives a shader.
    NiShaderPtr spNone = pkBank->CreateShader(kContext, kPass, nullptr);
    EXPECT_NE(spNone, nullptr);
}

TEST_F(PassTest, ALitMeshHasTheHandComputedColour)
{
    UseContent();
    GFPassManager::GetInstance();
    NiNodePtr spScene = new NiNode;
    NiTriShape *pkWall = Wall();
    NiTexturingProperty *pkTexturing = new NiTexturingProperty;
    pkTexturing->SetBaseMap(new NiTexturingProperty::Map(White(), 0));
    pkWall->AttachProperty(pkTexturing);
    spScene->AttachChild(pkWall);
    NiDirectionalLight *pkSun = new NiDirectionalLight; // along +x, into the wall's face
    pkSun->SetAmbientColor(NiColor(0.2f, 0.2f, 0.2f));
    pkSun->SetDiffuseColor(NiColor(0.5f, 0.25f, 0.0f));
    pkSun->SetSpecularColor(NiColor(0, 0, 0));
    NiAmbientLight *pkAmbient = new NiAmbientLight;
    pkAmbient->SetAmbientColor(NiColor(1, 1, 1)); // the framework's shaders take no ambient light
    spScene->AttachChild(pkSun);
    spScene->AttachChild(pkAmbient);
    // Attaching a light as a child only places it in the scene; attaching it as an effect is what
    // makes it act on the geometry below the node.
    spScene->AttachEffect(pkSun);
    spScene->AttachEffect(pkAmbient);
    ASSERT_TRUE(NiShaderFactory::StaticApplyShader(pkWall, "HLSL_Dot3BumpMap", 0));
    // The order matters: everything is attached first, then transforms, properties and effects are
    // brought up to date, because the pass draws from these cached states.
    spScene->Update(0.0f);
    spScene->RefreshProperties();
    spScene->RefreshEffects();

    NiPointer<DrawingPass> spPass = new DrawingPass;
    spPass->m_oPassContext.m_sName = "GFPassIllumination";
    spPass->m_oPassContext.m_sPSProfile = "ps_2_0";
    spPass->m_oPassContext.m_sVSProfile = "vs_2_0";
    spPass->m_oPassContext.m_uiTechnique = GFTECHNIQUE_ILLUMINATION;
    for (ui32x ui : {GFPASS_LIGHTING, GFPASS_RDILLUMINATION, GFPASS_DIFFUSE, GFPASS_AMBIENT, GFPASS_DIRECTLIGHT})
        spPass->m_oPassContext.SetFlag(ui, true);
    GFPassManager::RegisterNewPass(spPass, &m_oContext, spScene);
    // The light constants are global, so they must be set before Render. The refused ambient light
    // must leave the sun's values in place, or the colour below would not come out.
    EXPECT_TRUE(GFSetLightConstants(pkSun));
    EXPECT_FALSE(GFSetLightConstants(pkAmbient));

    NiPointer<NiCamera> spCamera = new NiCamera;
    spCamera->SetViewVolume(NiFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f));
    spCamera->SetRenderer(m_spRenderer);
    spCamera->Update(0.0f);
    // The third background component is set to 1, so a pixel the wall fails to cover would not
    // pass for the expected 0.2.
    spPass->m_afBackgroundColor[2] = 1.0f;
    EXPECT_TRUE(spPass->Render(spCamera, &m_oContext));
    EXPECT_EQ(spPass->m_uiSeen, 1u);
    EXPECT_EQ(m_spRenderer->GetSorter(), nullptr);
    auto *pkShader = dynamic_cast<GFBinaryShader *>(pkWall->GetShader());
    ASSERT_NE(pkShader, nullptr);
    EXPECT_STREQ(pkShader->GetName(), "GFPassIllumination_smcaste");

    IDirect3DSurface9 *pkBack = nullptr;
    ASSERT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
    D3D9_SImage kImage;
    EXPECT_TRUE(D3D9_fn_bReadSurface(pkBack, kImage));
    // GetBackBuffer adds a reference to the surface; unless it is given back, a later reset of the
    // device fails.
    pkBack->Release();
    // White x (ambient 0.2 + diffuse (0.5, 0.25, 0) x N.L 1) = (0.7, 0.45, 0.2).
    const ui32x uiExpected = 0xB37333;
    for (ui32x uiY : {4u, 16u, 28u})
        for (ui32x uiX : {4u, 16u, 28u})
            EXPECT_TRUE(Near(kImage.m_fn_uiAt(uiX, uiY) & 0xFFFFFF, uiExpected)) << std::hex << kImage.m_fn_uiAt(uiX, uiY) << " at " << std::dec
                                                                                 << uiX << ", " << uiY;

    // A geometry without shader is drawn fixed-function by the same pass (and takes the
    // programs and the declaration off the device).
    NiNodePtr spPlain = new NiNode;
    NiTriShape *pkPlain = Wall();
    spPlain->AttachChild(pkPlain);
    spPlain->Update(0.0f);
    spPlain->RefreshProperties();
    // The pass reads its scene at each Render, so replacing the pointer is enough and the pass
    // need not be registered again.
    spPass->m_spScene = spPlain.operator NiNode *();
    EXPECT_TRUE(spPass->Render(spCamera, &m_oContext));
    GFGeometryContext *pkContext = nullptr;
    spPass->GetGeometryContext(pkPlain, pkContext);
    EXPECT_EQ(pkContext->m_uiFlags, 0x1000u);
}

TEST_F(PassTest, ALibraryShaderOfTheFrameworksClassLoadsItsProgramsAndServesAsTemplate)
{
    UseContent();
    GFShaderBank::GetInstance()->Reload();
    // A stage library shader: class "Hk_ShaderClass", one pass with its own HLSL pair.
    const std::string sDir = m_oFolder.m_fn_oPath("StageShaders");
    ASSERT_TRUE(Plat_fn_bMakeDirectories(sDir.c_str()));
    const char *pcHLSL = "float4x4 WorldViewProj;\n"
                         "float4 vs(float4 p : POSITION) : POSITION { return mul(WorldViewProj, float4(p.xyz, 1.0)); }\n"
                         "float4 ps() : COLOR0 { return float4(1.0, 0.0, 0.0, 1.0); }\n";
    if (FILE *pf = Plat_fn_pfOpen((sDir + "/Terrain.hlsl").c_str(), "wb"))
    {
        std::fputs(pcHLSL, pf);
        std::fclose(pf);
    }
    NSBShaderPtr spSource = new NSBShader;
    spSource->m_kName = "StageTerrain";
    auto spImplementation = std::make_unique<NSBImplementation>();
    spImplementation->m_kClassName = "Hk_ShaderClass";
    auto spPass = std::make_unique<NSBPass>();
    // Every file entry gets the same name, so the program is found whichever entry is used for the
    // running platform.
    for (std::string &rs : spPass->m_akVertexFiles)
        rs = "Terrain.hlsl";
    for (std::string &rs : spPass->m_akPixelFiles)
        rs = "Terrain.hlsl";
    // The entry names have to match the functions in the HLSL text above, as the file is compiled
    // by entry point and target.
    spPass->m_kVertexEntry = "vs";
    spPass->m_kVertexTarget = "vs_2_0";
    spPass->m_kPixelEntry = "ps";
    spPass->m_kPixelTarget = "ps_2_0";
    spImplementation->m_kPasses.push_back(std::move(spPass));
    spSource->m_kImplementations.push_back(std::move(spImplementation));
    NiMemStream kOut;
    ASSERT_TRUE(spSource->SaveBinary(kOut));
    if (FILE *pf = Plat_fn_pfOpen((sDir + "/Terrain.nsb").c_str(), "wb"))
    {
        std::fwrite(kOut.GetBuffer(), 1, kOut.GetSize(), pf);
        std::fclose(pf);
    }
    // The library stores bare file names, so the program directory must be set before the shader
    // is retrieved and its programs are loaded.
    NiD3DProgramFactory::Create()->SetProgramDirectory(sDir.c_str());
    // Turns the class name stored in the library into an object. It must be in place before
    // RetrieveShader builds the shader; other class names, and null, get nullptr.
    NSBShader::SetCreateNiBinaryShaderCallback([](const char *_pc) -> NiBinaryShader * {
        return _pc && std::strcmp(_pc, "Hk_ShaderClass") == 0 ? GFBinaryShader::CreateForLibrary() : nullptr;
    });
    const char *apc[] = {sDir.c_str()};
    NSBShaderLib *pkLibrary = nullptr;
    ASSERT_TRUE(NSBShaderLib::Create(m_spRenderer, 1, apc, false, pkLibrary));
    pkLibrary->SetName("StageLib");
    NiD3DShaderFactory::GetD3DInstance()->InsertLibrary(pkLibrary);

    NiShaderPtr spStage = NiShaderFactory::GetInstance()->RetrieveShader("StageTerrain", 0, true);
    // The callback is static and would otherwise stay active for the tests that follow.
    NSBShader::SetCreateNiBinaryShaderCallback(nullptr);
    auto *pkStage = dynamic_cast<GFBinaryShader *>(spStage.operator NiShader *());
    ASSERT_NE(pkStage, nullptr);
    EXPECT_TRUE(pkStage->IsInitialized());
    ASSERT_NE(pkStage->GetPass(0), nullptr);
    EXPECT_NE(pkStage->GetPass(0)->GetVertexShader(), nullptr); // loaded by its initialisation
    EXPECT_NE(pkStage->GetPass(0)->GetPixelShader(), nullptr);
    EXPECT_EQ(pkStage->GetD3DRenderer(), m_spRenderer);

    // As the model of a generated shader it is its own template.
    GFGeometryContext kContext;
    kContext.m_spVertexProgram = GFShaderBank::GetInstance()->m_spUnskinnedVertex;
    kContext.m_spPixelProgram = GFShaderBank::GetInstance()->m_spGenericPixel;
    GFPassContext kPass;
    kPass.m_sName = "Stage";
    kPass.m_sPSProfile = "ps_2_0";
    kPass.m_sVSProfile = "vs_2_0";
    NiShaderPtr spGenerated = GFShaderBank::GetInstance()->CreateShader(kContext, kPass, spStage);
    auto *pkGenerated = dynamic_cast<GFBinaryShader *>(spGenerated.operator NiShader *());
    ASSERT_NE(pkGenerated, nullptr);
    EXPECT_EQ(pkGenerated->GetTemplate(), pkStage);
    // The generated shader takes its states from the stage shader but carries the program compiled
    // for the context, so the two vertex shaders must differ.
    EXPECT_NE(pkGenerated->GetPass(0)->GetVertexShader(), pkStage->GetPass(0)->GetVertexShader());
}
