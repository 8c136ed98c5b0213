// Device loss, reset and shutdown: the device check driven by the stand-in's cooperative-level
// script, the notification lists (every lost-device listener is told even when one fails),
// the rebuild whose releases the stand-in's Reset rule checks, rendered textures kept across a
// reset, frames before and after, and a destruction that leaves nothing on the device.
#include "RendererTest.h"
#include "engine/dx9renderer/NiD3DShaderInterface.h"
#include "engine/main/NiRenderedTexture.h"
#include "engine/main/NiSourceTexture.h"
#include "platform/Plat_Debug.h"
#include <string>
#include <vector>

namespace
{

// What the listeners saw, in order: "lost:<n>", "before:<n>", "after:<n>".
struct Listener
{
    std::vector<std::string> *m_pkLog;
    ui32x m_uiId;
    bool m_bLostAnswer = true;
    ui32x m_uiVetoes = 0; // before-reset calls still to refuse
    IDirect3DTexture9 *m_pkHeld = nullptr; // a default-pool texture freed on loss

    static bool Lost(void *_pv)
    {
        Listener *pk = static_cast<Listener *>(_pv);
        pk->m_pkLog->push_back("lost:" + std::to_string(pk->m_uiId));
        if (pk->m_pkHeld)
        {
            pk->m_pkHeld->Release();
            pk->m_pkHeld = nullptr;
        }
        return pk->m_bLostAnswer;
    }
    static bool Reset(bool _bBefore, void *_pv)
    {
        Listener *pk = static_cast<Listener *>(_pv);
        pk->m_pkLog->push_back((_bBefore ? "before:" : "after:") + std::to_string(pk->m_uiId));
        if (_bBefore && pk->m_uiVetoes)
        {
            pk->m_uiVetoes--;
            return false;
        }
        return true;
    }
};

class DeviceLossTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NE(Create(Params(32, 16)), nullptr) << NiDX9Renderer::GetLastErrorString();
        m_pkDevice = m_spRenderer->GetD3DDevice();
        D3D9_fn_vResetHooks();
    }
    void TearDown() override
    {
        m_spRendered = nullptr;
        RendererTest::TearDown();
    }
    void Script(std::initializer_list<HRESULT> _kResults)
    {
        for (HRESULT h : _kResults)
            D3D9_fn_roHooks().m_oCooperativeScript.push_back(h);
    }
    Listener MakeListener(ui32x _uiId) { return Listener{&m_kLog, _uiId}; }
    void Register(Listener &_rk)
    {
        m_spRenderer->AddLostDeviceNotificationFunc(&Listener::Lost, &_rk);
        m_spRenderer->AddResetNotificationFunc(&Listener::Reset, &_rk);
    }
    IDirect3DTexture9 *DefaultPoolTexture()
    {
        IDirect3DTexture9 *pk = nullptr;
        EXPECT_EQ(m_pkDevice->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pk, nullptr), D3D_OK);
        return pk;
    }

    IDirect3DDevice9 *m_pkDevice = nullptr;
    std::vector<std::string> m_kLog;
    NiPointer<NiRenderedTexture> m_spRendered;
};

// A registered shader that notes when it lets go of its device objects and makes them again.
class LoggingShader : public NiD3DShaderInterface
{
public:
    explicit LoggingShader(std::vector<std::string> *_pkLog) : NiD3DShaderInterface("Logging"), m_pkLog(_pkLog) {}
    void DestroyRendererData() override { m_pkLog->push_back("shader:lost"); }
    void RecreateRendererData() override { m_pkLog->push_back("shader:reset"); }

private:
    std::vector<std::string> *m_pkLog;
};

constexpr HRESULT OK = D3D_OK, LOST = D3DERR_DEVICELOST, NOTRESET = D3DERR_DEVICENOTRESET;

} // namespace

TEST_F(DeviceLossTest, DeviceChecksFollowTheCooperativeLevel)
{
    struct Case
    {
        const char *m_pcName;
        std::vector<HRESULT> m_kScript;
        ui32x m_uiVetoes;
        std::vector<bool> m_kReady;
        std::vector<std::string> m_kLog;
        ui32x m_uiResets;
        bool m_bLostAfter;
    };
    const Case akCases[] = {
        {"usable", {OK, OK}, 0, {true, true}, {}, 0, false},
        // Two checks while the device stays lost tell the listeners once.
        {"stays lost", {LOST, LOST, LOST}, 0, {false, false, false}, {"lost:1", "lost:2"}, 0, true},
        {"reset", {LOST, NOTRESET, OK}, 0, {false, true, true}, {"lost:1", "lost:2", "before:1", "before:2", "after:1", "after:2"}, 1, false},
        // Usable again without a reset: the lost flag stays, and a second loss is not told.
        {"back without reset", {LOST, OK, LOST}, 0, {false, true, false}, {"lost:1", "lost:2"}, 0, true},
        // A veto before the reset leaves the device unreset; the next check tries again.
        {"vetoed once",
         {LOST, NOTRESET, NOTRESET},
         1,
         {false, false, true},
         {"lost:1", "lost:2", "before:1", "before:1", "before:2", "after:1", "after:2"},
         1,
         false},
        {"not reset without a loss", {NOTRESET}, 0, {true}, {"before:1", "before:2", "after:1", "after:2"}, 1, false},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcName);
        ASSERT_NE(Create(Params(32, 16)), nullptr);
        m_pkDevice = m_spRenderer->GetD3DDevice();
        D3D9_fn_vResetHooks();
        m_kLog.clear();
        Listener k1 = MakeListener(1), k2 = MakeListener(2);
        k1.m_uiVetoes = rk.m_uiVetoes;
        Register(k1);
        Register(k2);
        for (HRESULT h : rk.m_kScript)
            D3D9_fn_roHooks().m_oCooperativeScript.push_back(h);
        std::vector<bool> kReady;
        for (size_t ui = 0; ui < rk.m_kScript.size(); ui++)
            kReady.push_back(m_spRenderer->CheckDeviceState());
        EXPECT_EQ(kReady, rk.m_kReady);
        EXPECT_EQ(m_kLog, rk.m_kLog);
        EXPECT_EQ(Calls("Reset"), rk.m_uiResets);
        EXPECT_EQ(m_spRenderer->GetDeviceLost(), rk.m_bLostAfter);
        m_spRenderer = nullptr;
    }
}

TEST_F(DeviceLossTest, AFailingLostDeviceListenerDoesNotStopTheOthers)
{
    std::vector<std::string> kDebug;
    Plat_fn_vSetDebugOutputHook([&](const char *_pc) { kDebug.push_back(_pc); });
    Listener kFirst = MakeListener(1), kSecond = MakeListener(2);
    kFirst.m_bLostAnswer = false;
    kSecond.m_pkHeld = DefaultPoolTexture();
    Register(kFirst);
    Register(kSecond);
    EXPECT_EQ(D3D9_fn_roHooks().m_aLive[D3DPOOL_DEFAULT], 1u);

    Script({LOST, NOTRESET});
    EXPECT_FALSE(m_spRenderer->CheckDeviceState());
    // The second listener freed its texture although the first failed, so the reset succeeds.
    EXPECT_EQ(kSecond.m_pkHeld, nullptr);
    EXPECT_EQ(D3D9_fn_roHooks().m_aLive[D3DPOOL_DEFAULT], 0u);
    EXPECT_TRUE(m_spRenderer->CheckDeviceState());
    EXPECT_FALSE(m_spRenderer->GetDeviceLost());
    EXPECT_EQ(Calls("Reset"), 1u);
    Plat_fn_vSetDebugOutputHook(nullptr);
    ASSERT_EQ(kDebug.size(), 1u);
    EXPECT_EQ(kDebug[0], "NiDX9Renderer::CheckDeviceState> lost-device function 0 failed\n");
}

TEST_F(DeviceLossTest, AResourceStillHeldMakesTheResetFailUntilItGoes)
{
    // The stand-in refuses a reset while anything lives in the default pool: a listener that
    // keeps its texture through the loss blocks the rebuild, which is retried at each check.
    Listener kKeeper = MakeListener(1);
    Register(kKeeper);
    IDirect3DTexture9 *pkKept = DefaultPoolTexture();
    Script({LOST, NOTRESET, NOTRESET});
    EXPECT_FALSE(m_spRenderer->CheckDeviceState());
    EXPECT_FALSE(m_spRenderer->CheckDeviceState());
    EXPECT_TRUE(m_spRenderer->GetDeviceLost());
    // Frame operations do nothing while the device cannot draw.
    D3D9_fn_vResetHooks();
    D3D9_fn_roHooks().m_oCooperativeScript.push_back(LOST);
    EXPECT_FALSE(m_spRenderer->DisplayFrame());
    m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
    m_spRenderer->BeginFrame();
    EXPECT_FALSE(m_spRenderer->GetInFrame());
    EXPECT_EQ(Calls("Present") + Calls("Clear") + Calls("BeginScene") + Calls("Reset"), 0u);

    pkKept->Release();
    Script({NOTRESET});
    EXPECT_TRUE(m_spRenderer->CheckDeviceState());
    EXPECT_FALSE(m_spRenderer->GetDeviceLost());
    EXPECT_EQ(Calls("Reset"), 1u);
}

TEST_F(DeviceLossTest, RenderedTexturesAreRebuiltAndTheDefaultTargetIsCurrent)
{
    m_spRendered = NiRenderedTexture::Create(16, 16, m_spRenderer);
    ASSERT_TRUE(m_spRendered);
    NiTexture::RendererData *pkOld = m_spRendered->GetRendererData();
    ASSERT_TRUE(pkOld);
    EXPECT_TRUE(m_spRenderer->IsRenderedTextureListed(m_spRendered));
    ASSERT_TRUE(m_spRenderer->SetRenderTarget(m_spRendered));
    EXPECT_NE(m_spRenderer->GetCurrentRenderTarget(), m_spRenderer->GetDefaultRenderTarget());
    const ui32x uiLive = D3D9_fn_roHooks().m_aLive[D3DPOOL_DEFAULT];
    EXPECT_GT(uiLive, 0u);
    // The rendered texture (with its depth surface) is released before the reset functions
    // run and the device is reset.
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

    Script({LOST});
    EXPECT_FALSE(m_spRenderer->CheckDeviceState());
    D3D9_fn_vResetHooks();
    Script({NOTRESET});
    EXPECT_TRUE(m_spRenderer->CheckDeviceState());
    EXPECT_EQ(Calls("Reset"), 1u);
    EXPECT_EQ(kWatch.m_kLive, (std::vector<ui32x>{0, 1000}));
    EXPECT_EQ(m_spRenderer->GetCurrentRenderTarget(), m_spRenderer->GetDefaultRenderTarget());
    EXPECT_TRUE(m_spRenderer->IsRenderedTextureListed(m_spRendered));
    NiTexture::RendererData *pkNew = m_spRendered->GetRendererData();
    ASSERT_TRUE(pkNew);
    EXPECT_EQ(m_spRenderer->GetListedRenderedTextureData(m_spRendered), pkNew);
    // The black-and-white texture is made again first, then the rendered texture.
    EXPECT_EQ(Calls("CreateTexture"), 2u);
    EXPECT_EQ(D3D9_fn_roHooks().m_aLive[D3DPOOL_DEFAULT], uiLive);
    // The new data draws: the rendered texture can be made the target again.
    EXPECT_TRUE(m_spRenderer->SetRenderTarget(m_spRendered));
    EXPECT_TRUE(m_spRenderer->SetRenderTarget(nullptr));

    // A texture that dies leaves the list; one whose data could not be made stays in it,
    // and one that dies then is dropped at the next reset.
    NiPointer<NiRenderedTexture> spSecond = NiRenderedTexture::Create(8, 8, m_spRenderer);
    ASSERT_TRUE(spSecond);
    EXPECT_TRUE(m_spRenderer->IsRenderedTextureListed(spSecond));
    const NiRenderedTexture *pkSecond = spSecond;
    spSecond = nullptr;
    EXPECT_FALSE(m_spRenderer->IsRenderedTextureListed(pkSecond));

    D3D9_fn_vFailNthCall("CreateTexture", 2);
    Script({NOTRESET});
    EXPECT_TRUE(m_spRenderer->CheckDeviceState());
    EXPECT_FALSE(m_spRendered->GetRendererData());
    EXPECT_TRUE(m_spRenderer->IsRenderedTextureListed(m_spRendered));
    m_spRendered = nullptr;
    Script({NOTRESET});
    EXPECT_TRUE(m_spRenderer->CheckDeviceState());
    EXPECT_EQ(D3D9_fn_roHooks().m_aLive[D3DPOOL_DEFAULT], 0u);
}

TEST_F(DeviceLossTest, AFrameAfterTheResetMatchesTheOneBefore)
{
    auto fnFrame = [&](D3D9_SImage &_rkImage) {
        m_spRenderer->SetBackgroundColor(NiColor(0.25f, 0.5f, 1.0f));
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        m_spRenderer->BeginFrame();
        m_spRenderer->EndFrame();
        EXPECT_TRUE(m_spRenderer->DisplayFrame());
        EXPECT_TRUE(D3D9_fn_bReadLastPresented(m_pkDevice, _rkImage));
    };
    D3D9_SImage kBefore, kAfter;
    fnFrame(kBefore);
    Script({LOST, NOTRESET});
    EXPECT_FALSE(m_spRenderer->CheckDeviceState());
    fnFrame(kAfter);
    EXPECT_EQ(Calls("Reset"), 1u);
    ASSERT_EQ(kAfter.m_uiWidth, 32u);
    EXPECT_EQ(kAfter.m_oPixels, kBefore.m_oPixels);
    EXPECT_EQ(kAfter.m_fn_uiAt(5, 5) & 0xFFFFFF, 0x3F7FFFu);
    // The cache pushed its states again after the reset.
    EXPECT_GT(Calls("SetRenderState"), 0u);
}

TEST_F(DeviceLossTest, DestructionLeavesNothingOnTheDevice)
{
    NiPixelDataPtr spPixels = new NiPixelData(8, 8, NiPixelLayout::RGBA32, 1);
    NiPointer<NiSourceTexture> spSource = NiSourceTexture::Create(spPixels);
    ASSERT_TRUE(spSource);
    ASSERT_TRUE(m_spRenderer->PrecacheTexture(spSource));
    m_spRendered = NiRenderedTexture::Create(16, 16, m_spRenderer);
    ASSERT_TRUE(m_spRendered);
    ASSERT_TRUE(m_spRenderer->SetRenderTarget(m_spRendered));
    Listener kListener = MakeListener(1);
    Register(kListener);
    m_spRenderer->GetRenderState()->SetTexture(0, static_cast<NiDX9TextureData *>(spSource->GetRendererData())->GetD3DTexture());
    m_spRenderer->GetRenderState()->SetTexture(1, static_cast<NiDX9TextureData *>(m_spRendered->GetRendererData())->GetD3DTexture());
    EXPECT_GT(D3D9_fn_roHooks().m_aLive[D3DPOOL_DEFAULT] + D3D9_fn_roHooks().m_aLive[D3DPOOL_MANAGED], 1u);

    // Our own reference shows whether the renderer gave back every one of its.
    m_pkDevice->AddRef();
    m_spRenderer = nullptr;
    EXPECT_EQ(m_pkDevice->Release(), 0u);
    for (ui32x ui = 0; ui < 4; ui++)
        EXPECT_EQ(D3D9_fn_roHooks().m_aLive[ui], 0u) << "pool " << ui;
    EXPECT_FALSE(spSource->GetRendererData());
    EXPECT_FALSE(m_spRendered->GetRendererData());
    EXPECT_TRUE(m_kLog.empty());
}

TEST_F(DeviceLossTest, RegisteredShadersLetGoBeforeTheResetAndRebuildBeforeTheListenersAfter)
{
    NiPointer<LoggingShader> spShader = new LoggingShader(&m_kLog);
    ASSERT_TRUE(spShader->Initialize(m_spRenderer));
    m_spRenderer->RegisterD3DShader(spShader);
    Listener k1 = MakeListener(1);
    Register(k1);
    Script({LOST, NOTRESET});
    EXPECT_FALSE(m_spRenderer->CheckDeviceState());
    EXPECT_TRUE(m_spRenderer->CheckDeviceState());
    EXPECT_EQ(m_kLog, (std::vector<std::string>{"lost:1", "shader:lost", "before:1", "shader:reset", "after:1"}));
    // The shader stays known to the renderer across the reset.
    EXPECT_EQ(spShader->GetD3DRenderer(), static_cast<NiDX9Renderer *>(m_spRenderer));
    spShader = nullptr;
}
