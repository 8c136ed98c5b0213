// The depth-map pass: the directional fit and its refusals, the cube faces, the casters it
// takes, and the process steps around it.
#include "basic/RegSignal.h"
#include "engine/dx9renderer/NiDX9RenderTargetData.h"
#include "gfshader/tests/GFFrameTest.h"
#include <cmath>

namespace
{
// Records the renderer's inverted culling whenever a caster is offered.
class WatchedDepthMap : public GFPassDepthMap
{
public:
    using GFPassDepthMap::GFPassDepthMap;
    // The swap flag is read before the base class runs, so the entry shows the culling state in
    // which the geometry was offered. Geometry that the base class then turns away is recorded
    // too.
    bool CollectObject(NiGeometry *_pkGeometry) override
    {
        m_kSwaps.push_back(GFD3D::GetRenderer()->GetLeftRightSwap());
        return GFPassDepthMap::CollectObject(_pkGeometry);
    }
    // One entry per offered geometry, growing over all renders of the pass; a test that judges a
    // single render must clear it first.
    std::vector<bool> m_kSwaps;
};

// Gives the tests a registered, watched pass on top of the frame fixture, along with the identity
// check by which they recognise a refused map.
class DepthMapTest : public GFFrameTest
{
protected:
    // Start must have succeeded before this, because the pass is built and registered with the
    // loaded context. The returned pointer shares ownership, so a test can read the pass's camera
    // and faces after rendering.
    NiPointer<WatchedDepthMap> Pass(GFFrame::Scene &_rkScene)
    {
        NiPointer<WatchedDepthMap> sp = new WatchedDepthMap(&m_oContext);
        GFPassManager::RegisterNewPass(sp, &m_oContext, _rkScene.m_spRoot);
        return sp;
    }
    // In a 4x4 matrix stored as 16 floats the diagonal lies at 0, 5, 10 and 15, the multiples of
    // 5. The comparison is exact, so a fitted matrix that merely comes close to identity does not
    // count as a refusal.
    static bool IsIdentity(const f32x *_pf)
    {
        for (ui32x ui = 0; ui < 16; ui++)
            if (_pf[ui] != (ui % 5 == 0 ? 1.0f : 0.0f))
                return false;
        return true;
    }
};

// Builds a light that shines along _rkL, which must not be zero. A directional light shines along
// the first column of its rotation, so the unit direction goes there, and the other two columns
// complete a perpendicular basis.
NiDirectionalLight *Sun(const NiPoint3 &_rkL)
{
    NiDirectionalLight *pk = new NiDirectionalLight;
    NiPoint3 kL = _rkL;
    kL.Unitize();
    // An up vector parallel to the light would vanish in the projection below, so a nearly
    // vertical light takes X instead of Z. For (0, 0, -1) up is (1, 0, 0) and the third column (0,
    // -1, 0).
    NiPoint3 kUp = std::fabs(kL.z) > 0.99f ? NiPoint3(1, 0, 0) : NiPoint3(0, 0, 1);
    // Removes the part of up that lies along the light, which leaves the two perpendicular; the
    // result is shorter than 1 and has to be scaled again.
    kUp = kUp - kL * (kUp * kL);
    kUp.Unitize();
    pk->SetRotate(NiMatrix3(kL, kUp, kL.Cross(kUp)));
    // SetRotate changes only the local transform; Update carries it into the world transform.
    pk->Update(0.0f);
    return pk;
}
} // namespace

TEST_F(DepthMapTest, TheDirectionalFitAndItsRefusals)
{
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, false)));
    GFFrame::Scene kScene;
    kScene.Build(m_spRenderer, true);
    NiPointer<WatchedDepthMap> spPass = Pass(kScene);
    // m_bView says whether the record has a view camera, m_bAnswered whether a reference point
    // exists, and m_bMap whether a map is expected. The direction is scaled to unit length in Sun,
    // so the rows need not do it.
    const struct
    {
        NiPoint3 m_kL;
        bool m_bView, m_bAnswered, m_bMap;
    } akCases[] = {
        {NiPoint3(0, 0, -1), true, true, true},        // straight down: k 0, d 20
        {NiPoint3(-0.3f, -0.8f, -1), true, true, true}, // the picture's sun
        {NiPoint3(-0.3f, -0.8f, -1), true, false, true}, // nobody answers: the plane z = 0
        {NiPoint3(1, 0, 0), true, true, false},         // on the horizon: no map
        {NiPoint3(0.2f, 0, 1), true, true, false},      // above it
        {NiPoint3(0, 0, -1), false, true, false},       // no view camera
    };
    for (const auto &rk : akCases)
    {
        SCOPED_TRACE(testing::Message() << rk.m_kL.x << ", " << rk.m_kL.y << ", " << rk.m_kL.z << " view " << rk.m_bView << " answered "
                                        << rk.m_bAnswered);
        // The reference point answers for as long as it lives. Scoped to one pass of the loop, it
        // is gone before the row in which nobody may answer.
        std::unique_ptr<GFFrame::ReferencePoint> spPlayer;
        if (rk.m_bAnswered)
            spPlayer = std::make_unique<GFFrame::ReferencePoint>(NiPoint3(0, 0, 0));
        GFShadowRecord kRecord = kScene.SunRecord(512);
        kRecord.m_spLight = Sun(rk.m_kL);
        if (!rk.m_bView)
            kRecord.m_spViewCamera = nullptr;
        // Filled with 7, so an identity found afterwards was written by the pass and is not a
        // leftover of the record.
        std::fill(std::begin(kRecord.m_afMatrices), std::end(kRecord.m_afMatrices), 7.0f);
        D3D9_fn_vResetHooks();
        // A refused map is not an error: the call returns true in all rows, and the refusal shows
        // only in the identity matrix and the lack of draws.
        EXPECT_TRUE(spPass->RenderShadowMap(kRecord, &m_oContext));
        EXPECT_EQ(IsIdentity(kRecord.GetLightMatrix()), !rk.m_bMap);
        // The shader constant outlives a row, so on a refusal the pass has to overwrite the matrix
        // of the previous light as well.
        EXPECT_EQ(IsIdentity(Global("LightMatrix")), !rk.m_bMap);
        EXPECT_EQ(D3D9_fn_uiCalls("DrawIndexedPrimitive") > 0, rk.m_bMap);
        // "LightTextureMatrix": the half-texel offset of a 512 map.
        EXPECT_FLOAT_EQ(kRecord.GetLightTextureMatrix()[5], -0.5f);
        // Half a texel of a 512 map is 0.5 / 512, about 0.00098, so the offset is about 0.50098.
        // It is checked before the refused rows leave the loop, so it holds for them too.
        EXPECT_FLOAT_EQ(kRecord.GetLightTextureMatrix()[12], 0.5f / 512.0f + 0.5f);
        EXPECT_FLOAT_EQ(kRecord.GetLightTextureMatrix()[14], 1.0f);
        if (!rk.m_bMap)
            continue;
        // The same frame again gives the same matrices.
        GFShadowRecord kAgain = kRecord;
        spPass->RenderShadowMap(kAgain, &m_oContext);
        EXPECT_EQ(std::memcmp(kAgain.m_afMatrices, kRecord.m_afMatrices, sizeof(kRecord.m_afMatrices)), 0);
        // Only the first row gets here with x and y both 0; the other vertical light has no view
        // camera and has left the loop already.
        if (rk.m_kL.x == 0.0f && rk.m_kL.y == 0.0f)
        {
            // Straight down: the camera 20 above the centre, m = (-1, 0, 0), q = (0, 1, 0).
            const NiMatrix3 &rkR = spPass->m_spCamera->GetWorldRotate();
            // Column 1 of a camera's world rotation is its up vector and column 2 its right
            // vector.
            NiPoint3 kQ, kM;
            rkR.GetCol(1, kQ);
            rkR.GetCol(2, kM);
            EXPECT_NEAR(kQ.y, 1.0f, 1e-5f);
            EXPECT_NEAR(kM.x, -1.0f, 1e-5f);
            EXPECT_NEAR(spPass->m_spCamera->GetWorldTranslate().z, 20.0f, 1e-3f);
            EXPECT_TRUE(spPass->m_spCamera->GetViewVolume().m_bOrtho);
            // With the camera at height 20 looking down, near 1 and far 50 cover heights from 19
            // down to -30, which includes the plane z = 0.
            EXPECT_FLOAT_EQ(spPass->m_spCamera->GetViewVolume().m_fNear, 1.0f);
            EXPECT_FLOAT_EQ(spPass->m_spCamera->GetViewVolume().m_fFar, 50.0f);
        }
    }
}

TEST_F(DepthMapTest, ACornerOutsideTheViewportIsClampedIntoIt)
{
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, false)));
    // Not used by name: it only has to exist, so that the pass gets an answer when it asks for the
    // reference point.
    GFFrame::ReferencePoint kPlayer(NiPoint3(0, 0, 0));
    GFFrame::Scene kScene;
    kScene.Build(m_spRenderer, true);
    NiPointer<WatchedDepthMap> spPass = Pass(kScene);
    GFShadowRecord kWhole = kScene.SunRecord(512);
    spPass->RenderShadowMap(kWhole, &m_oContext);
    // Copied and not held by reference, because the second render fits the same camera again and
    // would change both sides of the comparison.
    const NiFrustum kWholeFit = spPass->m_spCamera->GetViewVolume();
    // The left half of the screen: the right corners are clamped onto its edge.
    kScene.m_spCamera->SetViewPort(NiRendererRect{0.0f, 0.5f, 1.0f, 0.0f});
    GFShadowRecord kHalf = kScene.SunRecord(512);
    spPass->RenderShadowMap(kHalf, &m_oContext);
    const NiFrustum kHalfFit = spPass->m_spCamera->GetViewVolume();
    // Checked first, so that a corner without a usable intersection shows up as a non-finite
    // number and not just as a failed distance.
    EXPECT_TRUE(std::isfinite(kHalfFit.m_fLeft) && std::isfinite(kHalfFit.m_fTop));
    EXPECT_FALSE(IsIdentity(kHalf.GetLightMatrix()));
    // Clamped, the corners reach the frustum's own sides: the same fit as the whole screen.
    EXPECT_NEAR(kHalfFit.m_fRight, kWholeFit.m_fRight, 1e-3f);
    EXPECT_NEAR(kHalfFit.m_fTop, kWholeFit.m_fTop, 1e-3f);
}

TEST_F(DepthMapTest, ATargetIndexOutsideTheFourNamesIsRefused)
{
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, false)));
    GFFrame::ReferencePoint kPlayer(NiPoint3(0, 0, 0));
    GFFrame::Scene kScene;
    kScene.Build(m_spRenderer, true);
    NiPointer<WatchedDepthMap> spPass = Pass(kScene);
    // 4 is the first index past "DepthMap_3", and 0xFFFFFFFF is what -1 becomes when stored
    // unsigned.
    for (ui32x ui : {4u, 0xFFFFFFFFu})
    {
        GFShadowRecord kRecord = kScene.SunRecord(512);
        kRecord.m_uiTargetIndex = ui;
        D3D9_fn_vResetHooks();
        EXPECT_FALSE(spPass->RenderShadowMap(kRecord, &m_oContext));
        EXPECT_EQ(D3D9_fn_uiCalls("DrawIndexedPrimitive"), 0u);
    }
    // A refusal leaves the pass usable: the same pass takes index 1 next, and the index becomes
    // the suffix of the target's name.
    GFShadowRecord kOne = kScene.SunRecord(256);
    kOne.m_uiTargetIndex = 1;
    EXPECT_TRUE(spPass->RenderShadowMap(kOne, &m_oContext));
    EXPECT_NE(GFRTManager::GetInstance()->Find("DepthMap_1"), nullptr);
}

TEST_F(DepthMapTest, TheCubePathDrawsFiveFacesWithInvertedCulling)
{
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, false)));
    GFFrame::Scene kScene;
    kScene.Build(m_spRenderer, true);
    NiPointer<WatchedDepthMap> spPass = Pass(kScene);

    // Without a light object: the point light sits at the origin.
    GFShadowRecord kNone;
    kNone.m_uiDepthMapSize = 64;
    spPass->m_spDepthTarget = nullptr;
    // Called directly, since this record has no light to lead RenderShadowMap to the cube path;
    // further down, a record with a point light gets there through RenderShadowMap.
    spPass->RenderCubeShadow(kNone, &m_oContext);
    const f32x *pf = Global("ShadowCasterPointLightPos");
    ASSERT_NE(pf, nullptr);
    EXPECT_EQ(std::vector<f32x>(pf, pf + 4), (std::vector<f32x>{0, 0, 0, 1}));

    NiPointer<NiPointLight> spLamp = new NiPointLight;
    spLamp->SetTranslate(NiPoint3(0, 0, 6));
    // Brings the translation into the world transform, from which the expected position (0, 0, 6)
    // follows.
    spLamp->Update(0.0f);
    GFShadowRecord kRecord;
    kRecord.m_uiDepthMapSize = 64;
    kRecord.m_uiTargetIndex = 2; // the record's own target, not "DepthMap_0"
    kRecord.m_spLight = spLamp.operator NiPointLight *();
    // Drops the entries of the render without a light, so only the next render is judged.
    spPass->m_kSwaps.clear();
    D3D9_fn_vResetHooks();
    D3D9_fn_roHooks().m_bLog = true;
    EXPECT_TRUE(spPass->RenderShadowMap(kRecord, &m_oContext));
    D3D9_fn_roHooks().m_bLog = false;
    EXPECT_EQ(std::vector<f32x>(Global("ShadowCasterPointLightPos"), Global("ShadowCasterPointLightPos") + 4),
              (std::vector<f32x>{0, 0, 6, 1}));
    EXPECT_NE(GFRTManager::GetInstance()->Find("DepthMap_2"), nullptr);
    EXPECT_EQ(GFRTManager::GetInstance()->Find("DepthMap_0"), nullptr);
    // Faces 0-5 in turn: each bound and cleared; face 4 drawn into by nothing.
    std::vector<ui32x> kDrawsPerFace;
    // A Clear opens a new counter and each indexed draw raises the last one: Clear, draw, draw,
    // Clear gives {2, 0}. Draws before the first Clear belong to no face and are not counted.
    for (const std::string &rs : Drawing())
    {
        if (rs == "Clear")
            kDrawsPerFace.push_back(0);
        else if (rs == "DrawIndexedPrimitive" && !kDrawsPerFace.empty())
            kDrawsPerFace.back()++;
    }
    ASSERT_EQ(kDrawsPerFace.size(), 6u);
    // Face 4 looks along +Z, straight up from the lamp. It is cleared like the others, so it holds
    // no old depths although nothing is drawn into it.
    EXPECT_EQ(kDrawsPerFace[4], 0u);
    EXPECT_GT(kDrawsPerFace[5], 0u); // -Z, down onto the ground
    EXPECT_EQ(spPass->m_iCurrentFace, 5);
    // Without this check an empty list would let the loop below succeed without testing anything.
    ASSERT_FALSE(spPass->m_kSwaps.empty());
    for (bool b : spPass->m_kSwaps)
        EXPECT_TRUE(b);
    // The inversion must end with the pass, or whatever is drawn next would have the wrong sides
    // culled.
    EXPECT_FALSE(m_spRenderer->GetLeftRightSwap());

    // Debug mode with the active face 3: every repetition draws face 3 (-Y) on the screen.
    m_oContext.m_bDebugActive = 1;
    spPass->m_iActiveFace = 3;
    spPass->RenderShadowMap(kRecord, &m_oContext);
    // An ordinary render ends on face 5, so a 3 here shows that the active face replaced the
    // loop's own face.
    EXPECT_EQ(spPass->m_iCurrentFace, 3);
    EXPECT_NEAR(spPass->m_spCamera->GetWorldDirection().y, -1.0f, 1e-5f);
    EXPECT_EQ(m_spRenderer->GetCurrentRenderTarget(), m_spRenderer->GetDefaultRenderTarget());
}

TEST_F(DepthMapTest, OnlyOpaqueShadedCastersAreDrawnAtOnce)
{
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, false)));
    GFFrame::Scene kScene;
    kScene.Build(m_spRenderer, true);
    NiPointer<WatchedDepthMap> spPass = Pass(kScene);
    // Builds a textured box, optionally with alpha blending and a shader, and hangs it under a
    // parent. The parent owns the shape, so the raw pointer is good only while the parent lives.
    // Update and RefreshProperties come after attaching, because transforms and properties are
    // passed down from the parent.
    auto Shape = [&](const char *_pcName, NiNode *_pkParent, bool _bShader, bool _bAlpha) {
        NiTriShape *pk = GFFrame::Box(_pcName, NiPoint3(0, 0, 0), NiPoint3(1, 1, 1));
        NiTexturingProperty *pkTexturing = new NiTexturingProperty;
        pkTexturing->SetBaseMap(new NiTexturingProperty::Map(GFFrame::Plain(0x80), 0));
        pk->AttachProperty(pkTexturing);
        if (_bAlpha)
        {
            NiAlphaProperty *pkAlpha = new NiAlphaProperty;
            pkAlpha->SetAlphaBlending(true);
            pk->AttachProperty(pkAlpha);
        }
        if (_bShader)
            NiShaderFactory::StaticApplyShader(pk, "HLSL_Dot3BumpMap", 0);
        _pkParent->AttachChild(pk);
        _pkParent->Update(0.0f);
        _pkParent->RefreshProperties();
        return pk;
    };
    NiNodePtr spRoot = new NiNode;
    NiNode *pkBillboard = new NiBillboardNode;
    spRoot->AttachChild(pkBillboard);
    const struct
    {
        const char *m_pcName;
        bool m_bBillboard, m_bShader, m_bAlpha;
        bool m_bTaken; // true: not drawn during culling
        ui32x m_uiCollected;
    } akCases[] = {
        {"Opaque", false, true, false, false, 0}, {"UnderBillboard", true, true, false, true, 0},
        {"NoShader", false, false, false, true, 0}, {"Blended", false, true, true, true, 1},
    };
    // CollectObject is called here without a render around it, so the test sets the profiles for
    // the pass's shaders itself.
    spPass->m_oPassContext.m_sPSProfile = "ps_2_0";
    spPass->m_oPassContext.m_sVSProfile = "vs_2_0";
    for (const auto &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcName);
        NiTriShape *pk = Shape(rk.m_pcName, rk.m_bBillboard ? pkBillboard : spRoot.operator NiNode *(), rk.m_bShader, rk.m_bAlpha);
        // The list keeps growing over the rows, so the difference gives what this one shape added.
        const ui32x uiBefore = spPass->GetListSize();
        // The two results together tell three outcomes apart: false means drawn at once, true with
        // one new entry means kept in the list, and true with none means dropped. Only the blended
        // shape is kept.
        EXPECT_EQ(spPass->CollectObject(pk), rk.m_bTaken);
        EXPECT_EQ(spPass->GetListSize() - uiBefore, rk.m_uiCollected);
        if (!rk.m_bTaken)
        {
            // A caster drawn at once leaves with the pass's own shader in place of the
            // "HLSL_Dot3BumpMap" it came with.
            EXPECT_STREQ(pk->GetShader()->GetName(), "GFPassDepthMap_smcaste");
        }
    }
    // A POSTPROCESS geometry casts nothing.
    NiTriShape *pkPost = Shape("Post", spRoot, true, false);
    GFGeometryContext *pkContext = nullptr;
    spPass->GetGeometryContext(pkPost, pkContext);
    pkContext->SetPostProcess(true);
    // Apart from its name this shape is built like "Opaque", for which the answer was false; the
    // flag alone turns it to true.
    EXPECT_TRUE(spPass->CollectObject(pkPost));
}

TEST_F(DepthMapTest, TheProcessEdgeCases)
{
    // "ShaderRenderer" off: no shadow map, no lit scene, but the post pass still runs.
    {
        ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(false, true)));
        GFFrame::ReferencePoint kPlayer(NiPoint3(0, 0, 0));
        GFFrame::Scene kScene;
        kScene.Build(m_spRenderer, true);
        GFRenderingProcess kProcess;
        kProcess.Init(kScene.m_spRoot, &m_oContext);
        ASSERT_NE(kProcess.GetPostPass(), nullptr);
        kProcess.AddShadowRecord(kScene.SunRecord(512));
        m_kTextures.clear();
        kProcess.Render(kScene.m_spCamera, &m_oContext);
        // The reference point counts its calls; none means that no directional fit was even begun.
        EXPECT_EQ(kPlayer.m_uiCalls, 0u);
        EXPECT_EQ(GFRTManager::GetInstance()->Find("DepthMap_0"), nullptr);
        ASSERT_EQ(m_kTextures.size(), 2u); // the glare's two, not the illumination's shadow map
        // The records are dropped although no shadow map was drawn from them, so they can't pile
        // up while shaders are off.
        EXPECT_TRUE(kProcess.GetShadowRecords().empty());
        kProcess.Shutdown();
    }
    // "DebugMode"/"Active" with shadows: the shadow maps alone, and the records still go.
    {
        ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, true, "<DebugMode><Active>1</Active></DebugMode>")));
        GFFrame::ReferencePoint kPlayer(NiPoint3(0, 0, 0));
        GFFrame::Scene kScene;
        kScene.Build(m_spRenderer, true);
        GFRenderingProcess kProcess;
        kProcess.Init(kScene.m_spRoot, &m_oContext);
        // Three frames show that nothing carries over: if the records stayed, the number of draws
        // would grow from frame to frame instead of being 4 each time. The caller therefore has to
        // add its records again before every Render.
        for (ui32x ui = 0; ui < 3; ui++)
        {
            kProcess.AddShadowRecord(kScene.SunRecord(512));
            D3D9_fn_vResetHooks();
            m_kTextures.clear();
            EXPECT_TRUE(kProcess.Render(kScene.m_spCamera, &m_oContext));
            EXPECT_EQ(D3D9_fn_uiCalls("StretchRect"), 0u);
            EXPECT_EQ(D3D9_fn_uiCalls("DrawIndexedPrimitive"), 4u); // the casters, on the screen
            EXPECT_TRUE(m_kTextures.empty());
            EXPECT_EQ(kProcess.GetShadowRecords().size(), 0u);
        }
        kProcess.Shutdown();
    }
    // A device that needs power-of-two textures never gets a post pass.
    {
        // A copy of the preset, so the changed capabilities stay local to this block.
        D3D9_SProfile kProfile = D3D9_fn_roPreset("sm3");
        kProfile.m_oCaps.TextureCaps |= D3DPTEXTURECAPS_POW2;
        // In Direct3D 9 the conditional flag relaxes the power-of-two rule for some textures;
        // without it the limit is strict.
        kProfile.m_oCaps.TextureCaps &= ~DWORD(D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
        m_spRenderer = nullptr;
        UseProfile(kProfile);
        ASSERT_NE(Create(Params(64, 48)), nullptr);
        // The device classification is kept between renderers, so it is reset and run again for
        // the one just created.
        GFD3D::ResetDeviceCaps();
        GFD3D::InitDeviceCaps();
        m_oContext.Load(nullptr);
        // Post-processing is switched on in the context, so only the device can be the reason that
        // no post pass appears.
        m_oContext.m_bPostProcessing = 1;
        m_kLog.m_kLines.clear();
        NiNodePtr spRoot = new NiNode;
        GFRenderingProcess kProcess;
        kProcess.Init(spRoot, &m_oContext);
        EXPECT_EQ(kProcess.GetPostPass(), nullptr);
        EXPECT_TRUE(m_kLog.Has("AllowPostProcessing 0"));
        kProcess.Shutdown();
    }
    // Seven releases of the 7 key bring "kActiveFace" back to 0.
    GFD3D::TweakParam *pkFace = GFRenderingProcess::GetActiveFaceTweak(true);
    pkFace->m_iValue = 0;
    std::vector<i32x> kSeen;
    for (ui32x ui = 0; ui < 7; ui++)
    {
        // 55 is the character code of "7". Each release adds one, and the step after 6 returns to
        // 0, so the tweak takes seven values.
        RegSignal_KeyUp()->Fire1(55);
        kSeen.push_back(pkFace->m_iValue);
    }
    EXPECT_EQ(kSeen, (std::vector<i32x>{1, 2, 3, 4, 5, 6, 0}));
    // 56 is the code of "8": a release of another key must leave the face alone.
    RegSignal_KeyUp()->Fire1(56);
    EXPECT_EQ(pkFace->m_iValue, 0);
}
