// The fog particles drawn through the Direct3D 9 renderer: a world-space system under a moved
// and turned node draws its particles where they are in the world, not moved again by the node.
#include "PSysTest.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiProperty.h"

namespace
{
constexpr ui32x WIDTH = 32, HEIGHT = 16;

class FogPictureTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NE(Create(Params(WIDTH, HEIGHT)), nullptr) << NiDX9Renderer::GetLastErrorString();
    }
    // The camera at the origin looks along +z; the view spans -0.5..0.5 at z = 1.
    void Begin(NiPropertyState *_pkState)
    {
        m_spRenderer->SetBackgroundColor(NiColor(0.0f, 0.0f, 1.0f));
        ASSERT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        m_spRenderer->BeginFrame();
        NiFrustum kFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f);
        m_spRenderer->SetCameraData(NiPoint3(0, 0, 0), NiPoint3(0, 0, 1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0), kFrustum,
                                    {0.0f, 1.0f, 1.0f, 0.0f});
        m_spRenderer->SetCurrentPropertyState(_pkState);
    }
    ui32x Pixel(const NiPoint3 &_rk)
    {
        IDirect3DSurface9 *pkBack = nullptr;
        EXPECT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
        D3D9_SImage kImage;
        EXPECT_TRUE(D3D9_fn_bReadSurface(pkBack, kImage));
        pkBack->Release();
        const ui32x uiX = ui32x((_rk.x / _rk.z + 0.5f) * WIDTH), uiY = ui32x((0.5f - _rk.y / _rk.z) * HEIGHT);
        return kImage.m_fn_uiAt(uiX, uiY) & 0xFFFFFFu;
    }
};
} // namespace

TEST_F(FogPictureTest, AWorldSpaceSystemDrawsAtItsParticlesWorldPositions)
{
    // The builder's pattern: an emitter node, a system in world space with an update
    // controller and a sphere emitter, particles emitted one at a time and then placed.
    NiNodePtr spScene = new NiNode;
    NiNodePtr spFogNode = new NiNode;
    spFogNode->SetTranslate(NiPoint3(3.0f, 2.0f, 0.0f));
    NiMatrix3 kTurn;
    kTurn.MakeZRotation(1.5707963f);
    spFogNode->SetRotate(kTurn);
    spScene->AttachChild(spFogNode);
    spScene->Update(0.0f);

    const NiPoint3 akAt[2] = {NiPoint3(-2.0f, 0.0f, 10.0f), NiPoint3(2.5f, 1.0f, 10.0f)};
    NiParticleSystemPtr spSystem = new NiParticleSystem(2, new NiPoint3[2], new NiColorA[2], nullptr, new NiParticleInfo[2], true);
    NiPointer<NiPSysUpdateCtlr> spUpdate = new NiPSysUpdateCtlr;
    spUpdate->SetTarget(spSystem);
    NiPSysSphereEmitter *pkEmitter = new NiPSysSphereEmitter("ParticleFogEmitter", spFogNode, 0.0f, 0, 0, 0, 0, 0, 0, NiColorA(1, 1, 1, 1),
                                                             0.5f, 0, 0);
    spSystem->AddModifier(pkEmitter);
    NiPSysData *pkData = spSystem->GetPSysData();
    for (ui16x us = 0; us < 2; us++)
    {
        f32x fAge = 0.0f;
        pkEmitter->EmitParticles(0.0f, 1, &fAge);
        const ui16x usSlot = ui16x(pkData->GetAddedParticlesBase() + pkData->GetNumAddedParticles() - 1);
        pkData->GetVertices()[usSlot] = akAt[us];
        pkData->GetColors()[usSlot] = NiColorA(1.0f, 0.0f, 0.0f, 1.0f);
        pkData->GetRadii()[usSlot] = 0.5f;
        pkData->GetSizes()[usSlot] = 1.0f;
    }
    spFogNode->AttachChild(spSystem);
    spScene->Update(0.0f);
    ASSERT_EQ(pkData->GetActiveVertexCount(), 2u);
    ASSERT_EQ(spSystem->GetWorldTranslate(), NiPoint3(0, 0, 0));

    NiPropertyStatePtr spState = new NiPropertyState;
    NiVertexColorProperty *pkColors = new NiVertexColorProperty;
    pkColors->SetSourceMode(NiVertexColorProperty::SOURCE_EMISSIVE);
    pkColors->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
    spState->SetProperty(pkColors);
    Begin(spState);
    m_spRenderer->RenderPoints(spSystem);
    m_spRenderer->EndFrame();
    for (const NiPoint3 &rk : akAt)
    {
        EXPECT_EQ(Pixel(rk), 0xFF0000u) << rk.x;
        // Where the node would have carried it a second time: nothing.
        EXPECT_EQ(Pixel(spFogNode->GetWorldTransform().MultiplyPoint(rk)), 0x0000FFu) << rk.x;
    }
    spState = nullptr;
    spSystem = nullptr;
    spScene = nullptr;
    spFogNode = nullptr;
    spUpdate = nullptr;
}
