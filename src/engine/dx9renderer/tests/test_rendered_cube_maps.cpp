// Rendered cube maps: the cube texture with a target per face sharing one depth surface, the
// face drawn into following the cube map's selection, refusals and failures that leave nothing
// on the device, and the rebuild around a device reset.
#include "RendererTest.h"
#include "engine/main/NiRenderedCubeMap.h"
#include <string>
#include <vector>

namespace
{
// Fixture that draws into cube maps through a complete renderer. NiRenderedCubeMap::Create has the
// renderer build the device side, which hangs on the cube as its renderer data and holds a target
// for each face; SetRenderTarget then picks the target of the selected face. The tests watch this
// through the renderer's list of cubes, the device call counts and the number of live default-pool
// resources.
class RenderedCubeMapTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it creates a renderer.
        if (IsSkipped())
            return;
        ASSERT_NE(Create(Params()), nullptr) << NiDX9Renderer::GetLastErrorString();
        // Borrowed without a reference, so it is valid only as long as the renderer lives.
        m_pkDevice = m_spRenderer->GetD3DDevice();
        D3D9_fn_vResetHooks();
    }
    void TearDown() override
    {
        // The cube goes while the renderer still exists, so its data is released in the usual way.
        m_spCube = nullptr;
        RendererTest::TearDown();
    }
    // Gives null for a null cube, for a cube without renderer data, as after a failed rebuild, and
    // for data of another type.
    NiDX9RenderedCubeMapData *Data(NiRenderedCubeMap *_pkCube) const
    {
        return dynamic_cast<NiDX9RenderedCubeMapData *>(_pkCube ? _pkCube->GetRendererData() : nullptr);
    }
    // Counts the pool that holds render targets and that must be empty of them before a device
    // reset.
    static ui32x LiveDefault() { return D3D9_fn_roHooks().m_aLive[D3DPOOL_DEFAULT]; }

    IDirect3DDevice9 *m_pkDevice = nullptr;
    NiRenderedCubeMapPtr m_spCube;
};

// LOST means the device cannot be reset yet, NOTRESET that it is ready for a reset.
constexpr HRESULT LOST = D3DERR_DEVICELOST, NOTRESET = D3DERR_DEVICENOTRESET;
} // namespace

TEST_F(RenderedCubeMapTest, SixFaceTargetsShareTheFirstFacesDepthSurface)
{
    m_spCube = NiRenderedCubeMap::Create(16, m_spRenderer);
    ASSERT_NE(m_spCube, nullptr);
    NiDX9RenderedCubeMapData *pkData = Data(m_spCube);
    ASSERT_NE(pkData, nullptr);
    EXPECT_EQ(Calls("CreateCubeTexture"), 1u);
    EXPECT_EQ(Calls("CreateDepthStencilSurface"), 1u);
    ASSERT_NE(pkData->GetD3DTexture(), nullptr);
    EXPECT_EQ(pkData->GetD3DTexture()->GetType(), D3DRTYPE_CUBETEXTURE);
    EXPECT_EQ(pkData->GetWidth(), 16u);
    EXPECT_EQ(pkData->GetHeight(), 16u);
    EXPECT_EQ(pkData->GetLevels(), 1u);
    EXPECT_EQ(pkData->GetAsRendered(), pkData);
    IDirect3DSurface9 *pkDepth = pkData->GetFaceTarget(0)->GetDepthStencilSurface();
    ASSERT_NE(pkDepth, nullptr);
    std::vector<IDirect3DSurface9 *> kColours;
    for (ui32x uiFace = 0; uiFace < 6; uiFace++)
    {
        NiDX9TextureRenderTarget *pkFace = pkData->GetFaceTarget(uiFace);
        ASSERT_NE(pkFace, nullptr) << uiFace;
        EXPECT_EQ(pkFace->GetWidth(), 16u);
        EXPECT_EQ(pkFace->GetHeight(), 16u);
        EXPECT_EQ(pkFace->GetDepthStencilSurface(), pkDepth) << uiFace;
        EXPECT_EQ(pkFace->GetTexture(), pkData->GetD3DTexture()) << uiFace;
        // kColours holds the surfaces of the faces before this one, so a count of 0 means that no
        // two faces draw into the same surface.
        EXPECT_EQ(std::count(kColours.begin(), kColours.end(), pkFace->GetColorSurface()), 0) << uiFace;
        kColours.push_back(pkFace->GetColorSurface());
    }
    // The first index past the six faces gives null instead of reading beyond them.
    EXPECT_EQ(pkData->GetFaceTarget(6), nullptr);
    EXPECT_TRUE(m_spRenderer->IsRenderedCubeMapListed(m_spCube));
    EXPECT_EQ(m_spRenderer->GetListedRenderedCubeMapData(m_spCube), pkData);
    EXPECT_FALSE(m_spRenderer->IsRenderedTextureListed(m_spCube));
    // Asking again keeps the data.
    EXPECT_TRUE(m_spRenderer->CreateRenderedCubeMapRendererData(m_spCube));
    EXPECT_EQ(Data(m_spCube), pkData);
    // Shaders sample the cube texture itself.
    bool bChanged = true, bMipmapped = true;
    // Both flags go in as true, so the false values below were written by the call.
    EXPECT_EQ(m_spRenderer->GetTextureManager()->PrepareTextureForRendering(m_spCube, bChanged, bMipmapped), pkData->GetD3DTexture());
    EXPECT_FALSE(bChanged);
    EXPECT_FALSE(bMipmapped);
    EXPECT_NE(m_spRenderer->GetTextureManager()->GetFormatKind(m_spCube), ui32x(NiDX9PixelFormat::TEX_KIND_NONE));
    EXPECT_TRUE(m_spRenderer->PrecacheTexture(m_spCube));
}

TEST_F(RenderedCubeMapTest, TheSelectedFaceIsTheOneDrawnInto)
{
    m_spCube = NiRenderedCubeMap::Create(8, m_spRenderer);
    ASSERT_NE(m_spCube, nullptr);
    NiDX9RenderedCubeMapData *pkData = Data(m_spCube);
    ASSERT_NE(pkData, nullptr);
    const NiColor akColours[6] = {NiColor(1, 0, 0), NiColor(0, 1, 0), NiColor(0, 0, 1),
                                  NiColor(1, 1, 0), NiColor(0, 1, 1), NiColor(1, 0, 1)};
    // The colours above as red, green and blue bytes: (1, 1, 0) becomes 0xFFFF00. Alpha is masked
    // off in the comparison.
    const ui32x auiExpected[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
    // Faces drawn out of order.
    for (ui32x uiFace : {3u, 0u, 5u, 1u, 4u, 2u})
    {
        // The face has to be selected before SetRenderTarget, which takes the target of the face
        // that is current at that moment.
        ASSERT_TRUE(m_spCube->SetCurrentCubeFace(uiFace));
        ASSERT_TRUE(m_spRenderer->SetRenderTarget(m_spCube)) << uiFace;
        EXPECT_EQ(m_spRenderer->GetCurrentRenderTarget(), pkData->GetFaceTarget(uiFace));
        EXPECT_EQ(m_spRenderer->GetCurrentRenderTargetWidth(), 8u);
        m_spRenderer->SetBackgroundColor(akColours[uiFace]);
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_BACKBUFFER | NiRenderer::CLEAR_ZBUFFER);
    }
    for (ui32x uiFace = 0; uiFace < 6; uiFace++)
    {
        D3D9_SImage kImage;
        // Read only after all six faces were cleared, so a clear that landed on the wrong face
        // shows as a wrong colour here.
        ASSERT_TRUE(D3D9_fn_bReadSurface(pkData->GetFaceTarget(uiFace)->GetColorSurface(), kImage));
        ASSERT_EQ(kImage.m_uiWidth, 8u);
        EXPECT_EQ(kImage.m_fn_uiAt(0, 0) & 0xFFFFFF, auiExpected[uiFace]) << uiFace;
        EXPECT_EQ(kImage.m_fn_uiAt(7, 7) & 0xFFFFFF, auiExpected[uiFace]) << uiFace;
    }
    // The cube goes while one of its faces is the target: the back buffer is current again and
    // nothing of the cube stays on the device.
    EXPECT_TRUE(m_spRenderer->SetRenderTarget(m_spCube));
    // Kept only as a key for the lookup in the renderer's list; it is not dereferenced after the
    // cube is gone.
    const NiRenderedCubeMap *pkCube = m_spCube;
    m_spCube = nullptr;
    EXPECT_EQ(m_spRenderer->GetCurrentRenderTarget(), m_spRenderer->GetDefaultRenderTarget());
    EXPECT_FALSE(m_spRenderer->IsRenderedCubeMapListed(pkCube));
    EXPECT_EQ(LiveDefault(), 0u);
}

TEST_F(RenderedCubeMapTest, FailuresGiveNoCubeAndLeaveNothingOnTheDevice)
{
    // A surface is fetched once per face in order, so call n belongs to face n - 1: the fourth
    // call is face 3. At that point faces 0 to 2 are already built and have to be released again.
    struct Case
    {
        const char *m_pcWhat;
        const char *m_pcMethod;
        ui32x m_uiNth;
    } akCases[] = {
        {"no cube texture", "CreateCubeTexture", 1},
        {"no surface for face 0", "GetCubeMapSurface", 1},
        {"no surface for face 3", "GetCubeMapSurface", 4},
        {"no surface for face 5", "GetCubeMapSurface", 6},
    };
    const ui32x uiLive = LiveDefault();
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        D3D9_fn_vResetHooks();
        // Armed after the reset of the hooks, so the count starts with this case's own calls.
        D3D9_fn_vFailNthCall(rk.m_pcMethod, rk.m_uiNth);
        NiRenderedCubeMapPtr spCube = NiRenderedCubeMap::Create(16, m_spRenderer);
        EXPECT_EQ(spCube, nullptr);
        spCube = nullptr;
        EXPECT_EQ(LiveDefault(), uiLive);
        EXPECT_EQ(m_spRenderer->GetCurrentRenderTarget(), m_spRenderer->GetDefaultRenderTarget());
    }
    // Sets the counts back to zero, so the check below covers only the cube with an edge of 24,
    // which lies between 16 and 32.
    D3D9_fn_vResetHooks();
    // Edges that are no power of two never reach the device.
    NiRenderedCubeMapPtr spOdd = NiRenderedCubeMap::Create(24, m_spRenderer);
    EXPECT_EQ(spOdd, nullptr);
    EXPECT_EQ(Calls("CreateCubeTexture"), 0u);
    // The same size that failed above now succeeds, so the failures left the renderer usable.
    m_spCube = NiRenderedCubeMap::Create(16, m_spRenderer);
    EXPECT_NE(m_spCube, nullptr);
}

TEST_F(RenderedCubeMapTest, ADeviceWithoutCubeRenderTargetsMakesNone)
{
    D3D9_SProfile kProfile = D3D9_fn_roPreset("sm3");
    // Takes only the cube target use away from each format; the other uses stay, which is why a
    // plain rendered texture still works below.
    for (D3D9_SFormatRule &rk : kProfile.m_oFormats)
        rk.m_uiUses &= ~D3D9_USE_RT_CUBE;
    // The renderer from SetUp runs on the earlier profile and has to go before a new one is
    // created on the changed profile.
    m_spRenderer = nullptr;
    UseProfile(kProfile);
    ASSERT_NE(Create(Params()), nullptr);
    D3D9_fn_vResetHooks();
    m_spCube = NiRenderedCubeMap::Create(16, m_spRenderer);
    EXPECT_EQ(m_spCube, nullptr);
    // No call at all means that the refusal comes from the format's capabilities, not from a
    // failed creation.
    EXPECT_EQ(Calls("CreateCubeTexture"), 0u);
    // Plain rendered textures are still made.
    NiRenderedTexturePtr spTexture = NiRenderedTexture::Create(16, 16, m_spRenderer);
    EXPECT_NE(spTexture, nullptr);
}

TEST_F(RenderedCubeMapTest, CubeMapsAreReleasedBeforeAResetAndRebuiltAfterIt)
{
    m_spCube = NiRenderedCubeMap::Create(16, m_spRenderer);
    ASSERT_NE(m_spCube, nullptr);
    ASSERT_TRUE(m_spCube->SetCurrentCubeFace(NiRenderedCubeMap::FACE_NEG_Z));
    // The cube is bound when the device is lost, so the reset also has to take its face off the
    // device before releasing it.
    ASSERT_TRUE(m_spRenderer->SetRenderTarget(m_spCube));
    const ui32x uiLive = LiveDefault();
    EXPECT_GT(uiLive, 0u);
    // Records one value before and one after each reset: first the live default-pool resources,
    // then 1000 as a marker. {0, 1000} therefore shows that the cube was already released when the
    // first notice came, and that both notices came in order.
    struct Watch
    {
        std::vector<ui32x> m_kLive;
        static bool Reset(bool _bBefore, void *_pv)
        {
            static_cast<Watch *>(_pv)->m_kLive.push_back(_bBefore ? D3D9_fn_roHooks().m_aLive[D3DPOOL_DEFAULT] : 1000);
            return true;
        }
    } kWatch;
    m_spRenderer->AddResetNotificationFunc(&Watch::Reset, &kWatch);
    // Plays a device loss in two steps: the first check sees LOST and reports false, the second
    // sees NOTRESET, performs the reset and returns its result.
    auto fnReset = [&] {
        D3D9_fn_roHooks().m_oCooperativeScript.push_back(LOST);
        EXPECT_FALSE(m_spRenderer->CheckDeviceState());
        D3D9_fn_roHooks().m_oCooperativeScript.push_back(NOTRESET);
        return m_spRenderer->CheckDeviceState();
    };
    ASSERT_TRUE(fnReset());
    EXPECT_EQ(kWatch.m_kLive, (std::vector<ui32x>{0, 1000}));
    EXPECT_EQ(m_spRenderer->GetCurrentRenderTarget(), m_spRenderer->GetDefaultRenderTarget());
    // Fetched anew, as pointers to the data or its targets from before the reset must not be used
    // any more.
    NiDX9RenderedCubeMapData *pkData = Data(m_spCube);
    ASSERT_NE(pkData, nullptr);
    EXPECT_EQ(m_spRenderer->GetListedRenderedCubeMapData(m_spCube), pkData);
    EXPECT_EQ(LiveDefault(), uiLive);
    // The face kept its selection; the new target draws.
    ASSERT_TRUE(m_spRenderer->SetRenderTarget(m_spCube));
    EXPECT_EQ(m_spRenderer->GetCurrentRenderTarget(), pkData->GetFaceTarget(NiRenderedCubeMap::FACE_NEG_Z));
    EXPECT_TRUE(m_spRenderer->SetRenderTarget(nullptr));

    // A cube whose rebuild fails stays listed without data and is made at a later reset; one
    // that dies meanwhile is dropped.
    D3D9_fn_vFailNthCall("CreateCubeTexture", 1);
    // The reset as a whole succeeds even though this cube could not be rebuilt.
    ASSERT_TRUE(fnReset());
    EXPECT_EQ(m_spCube->GetRendererData(), nullptr);
    EXPECT_TRUE(m_spRenderer->IsRenderedCubeMapListed(m_spCube));
    // Binding a cube without data is refused; it does not try to build the data.
    EXPECT_FALSE(m_spRenderer->SetRenderTarget(m_spCube));
    // The armed failure applied to a single call, so this reset finds the listed cube and builds
    // it.
    ASSERT_TRUE(fnReset());
    EXPECT_NE(Data(m_spCube), nullptr);
    // Fails the rebuild once more, so that the cube dies while it is listed without data.
    D3D9_fn_vFailNthCall("CreateCubeTexture", 1);
    ASSERT_TRUE(fnReset());
    const NiRenderedCubeMap *pkCube = m_spCube;
    m_spCube = nullptr;
    ASSERT_TRUE(fnReset());
    EXPECT_FALSE(m_spRenderer->IsRenderedCubeMapListed(pkCube));
    EXPECT_EQ(LiveDefault(), 0u);
}

TEST_F(RenderedCubeMapTest, TheRendererTakesItsCubeDataAlongWhenItGoes)
{
    m_spCube = NiRenderedCubeMap::Create(16, m_spRenderer);
    ASSERT_NE(m_spCube, nullptr);
    ASSERT_TRUE(m_spRenderer->SetRenderTarget(m_spCube));
    // Puts the cube texture into the render state as well, so the renderer has to give up that use
    // too when it goes.
    m_spRenderer->GetRenderState()->SetTexture(0, Data(m_spCube)->GetD3DTexture());
    // An own reference keeps the device reachable after the renderer is gone. Release() giving 0
    // then shows that neither the renderer nor the cube data still holds the device.
    m_pkDevice->AddRef();
    m_spRenderer = nullptr;
    EXPECT_EQ(m_pkDevice->Release(), 0u);
    // The cube outlives its renderer, so its data pointer has to be cleared or it would dangle.
    EXPECT_EQ(m_spCube->GetRendererData(), nullptr);
    // Covers the four Direct3D 9 pools: default, managed, system memory and scratch.
    for (ui32x ui = 0; ui < 4; ui++)
        EXPECT_EQ(D3D9_fn_roHooks().m_aLive[ui], 0u) << "pool " << ui;
}
