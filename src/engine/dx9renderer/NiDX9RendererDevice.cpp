// Device loss and reset: the notification lists the game framework registers with, the device
// check that every frame operation makes first, and the rebuild around a device reset, which
// must release everything in the default pool before Direct3D accepts the reset.
#include "engine/dx9renderer/NiD3DShaderInterface.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiRenderedCubeMap.h"
#include "engine/main/NiRenderedTexture.h"
#include "platform/Plat_Debug.h"
#include <cstdio>
#include <set>

ui32x NiDX9Renderer::AddResetNotificationFunc(ResetNotifyFunction _pfnFunc, void *_pvData)
{
    m_kResetFuncs.emplace_back(_pfnFunc, _pvData);
    return ui32x(m_kResetFuncs.size() - 1);
}

ui32x NiDX9Renderer::AddLostDeviceNotificationFunc(LostDeviceNotifyFunction _pfnFunc, void *_pvData)
{
    m_kLostDeviceFuncs.emplace_back(_pfnFunc, _pvData);
    return ui32x(m_kLostDeviceFuncs.size() - 1);
}

void NiDX9Renderer::RemoveAllResetNotificationFuncs() { m_kResetFuncs.clear(); }
void NiDX9Renderer::RemoveAllLostDeviceNotificationFuncs() { m_kLostDeviceFuncs.clear(); }

bool NiDX9Renderer::CheckDeviceState()
{
    if (!m_pkDevice)
        return false;
    HRESULT hResult = m_pkDevice->TestCooperativeLevel();
    if (hResult == D3DERR_DEVICENOTRESET)
    {
        bool bResult = Recreate();
        m_bDeviceLost = !bResult;
        return bResult;
    }
    if (hResult != D3DERR_DEVICELOST)
        return true;
    if (m_bDeviceLost)
        return false;
    m_bDeviceLost = true;
    // Every listener hears of the loss: one that fails must not leave the later ones holding
    // default-pool resources, which would make every reset fail.
    for (size_t ui = 0; ui < m_kLostDeviceFuncs.size(); ui++)
    {
        LostDeviceNotifyFunction pfnFunc = m_kLostDeviceFuncs[ui].first;
        if (pfnFunc && !pfnFunc(m_kLostDeviceFuncs[ui].second))
        {
            char acText[128];
            std::snprintf(acText, sizeof(acText), "NiDX9Renderer::CheckDeviceState> lost-device function %u failed\n", ui32x(ui));
            Plat_fn_vOutputDebugString(acText);
        }
    }
    return false;
}

bool NiDX9Renderer::InitializeTextureDefaults()
{
    InitializeTextureFormats();
    InitializeReplacementData();
    return m_apkDefaultFormats[TEXUSE_TEXTURE] != nullptr;
}

bool NiDX9Renderer::IsRenderedTextureListed(const NiRenderedTexture *_pkTexture) const
{
    return m_kRenderedTextureData.count(const_cast<NiRenderedTexture *>(_pkTexture)) != 0;
}

NiTexture::RendererData *NiDX9Renderer::GetListedRenderedTextureData(const NiRenderedTexture *_pkTexture) const
{
    auto kIt = m_kRenderedTextureData.find(const_cast<NiRenderedTexture *>(_pkTexture));
    return kIt == m_kRenderedTextureData.end() ? nullptr : kIt->second;
}

bool NiDX9Renderer::IsRenderedCubeMapListed(const NiRenderedCubeMap *_pkCube) const
{
    return m_kRenderedCubeMapData.count(const_cast<NiRenderedCubeMap *>(_pkCube)) != 0;
}

NiTexture::RendererData *NiDX9Renderer::GetListedRenderedCubeMapData(const NiRenderedCubeMap *_pkCube) const
{
    auto kIt = m_kRenderedCubeMapData.find(const_cast<NiRenderedCubeMap *>(_pkCube));
    return kIt == m_kRenderedCubeMapData.end() ? nullptr : kIt->second;
}

void NiDX9Renderer::RemoveRenderedTextureData(NiTexture *_pkTexture, const NiTexture::RendererData *_pkData)
{
    // A texture whose data a reset took away stays listed (its value is already null).
    for (std::map<NiTexture *, NiTexture::RendererData *> *pkMap : {&m_kRenderedTextureData, &m_kRenderedCubeMapData})
    {
        auto kIt = pkMap->find(_pkTexture);
        if (kIt != pkMap->end() && kIt->second == _pkData)
            pkMap->erase(kIt);
    }
}

bool NiDX9Renderer::Recreate()
{
    if (!m_pkDevice || !m_pkDefaultTarget)
        return false;
    if (m_spLightManager)
        m_spLightManager->ReleaseLights();
    if (m_pkIBManager)
        m_pkIBManager->ReleaseBuffers();
    if (m_pkVBManager)
        m_pkVBManager->ReleaseBuffers();
    for (ui32x ui = 1; ui < NiDX9RenderTargetData::MAX_SLOTS; ui++)
        NiDX9RenderTargetData::ClearRenderTarget(m_pkDevice, ui);
    // The back buffer goes back into slot 0 while it still has its surfaces: a rendered
    // texture left bound there would outlive its data and block the reset.
    if (m_pkCurrentTarget != m_pkDefaultTarget)
        SetRenderTargetGroup(m_pkDefaultTarget);
    for (auto &rkTarget : m_kSwapChainTargets)
    {
        if (rkTarget.second)
            rkTarget.second->Shutdown();
    }
    // Nothing may point at a rendered texture's target once it is gone.
    m_pkCurrentTarget = m_pkDefaultTarget;
    for (std::map<NiTexture *, NiTexture::RendererData *> *pkMap : {&m_kRenderedTextureData, &m_kRenderedCubeMapData})
    {
        for (auto &rkEntry : *pkMap)
        {
            // The value goes first, so the data's own notice leaves the texture listed.
            NiTexture::RendererData *pkData = rkEntry.second;
            rkEntry.second = nullptr;
            if (pkData && rkEntry.first->GetRendererData() == pkData)
                rkEntry.first->SetRendererData(nullptr);
            else
                delete pkData;
        }
    }
    // A copy: a shader may leave the list while it lets go of its programs.
    const std::list<NiD3DShaderInterface *> kLostShaders = m_kD3DShaders;
    for (NiD3DShaderInterface *pkShader : kLostShaders)
        pkShader->DestroyRendererData();
    if (m_pkDynamicContext)
        m_pkDynamicContext->ReleaseAll();

    for (size_t ui = 0; ui < m_kResetFuncs.size(); ui++)
    {
        ResetNotifyFunction pfnFunc = m_kResetFuncs[ui].first;
        if (pfnFunc && !pfnFunc(true, m_kResetFuncs[ui].second))
            return false;
    }
    D3DPRESENT_PARAMETERS kParams = m_pkDefaultTarget->GetPresentParams();
    if (FAILED(m_pkDevice->Reset(&kParams)))
        return false;
    for (auto &rkTarget : m_kSwapChainTargets)
    {
        if (rkTarget.second)
            rkTarget.second->Recreate(m_pkDevice);
    }
    m_pkCurrentTarget = m_pkDefaultTarget;
    if (!InitializeTextureDefaults())
        return false;

    // Only textures that still exist get their data again.
    std::set<NiTexture *> kAlive;
    {
        NiCriticalSectionLock kLock(NiTexture::GetListLock());
        for (NiTexture *pkTexture = NiTexture::GetListHead(); pkTexture; pkTexture = pkTexture->GetListNext())
            kAlive.insert(pkTexture);
    }
    for (auto kIt = m_kRenderedTextureData.begin(); kIt != m_kRenderedTextureData.end();)
    {
        NiRenderedTexture *pkTexture = kAlive.count(kIt->first) ? NiDynamicCast<NiRenderedTexture>(kIt->first) : nullptr;
        auto kNext = std::next(kIt);
        if (!pkTexture)
            m_kRenderedTextureData.erase(kIt);
        else
            CreateRenderedTextureRendererData(pkTexture);
        kIt = kNext;
    }
    for (auto kIt = m_kRenderedCubeMapData.begin(); kIt != m_kRenderedCubeMapData.end();)
    {
        NiRenderedCubeMap *pkCube = kAlive.count(kIt->first) ? NiDynamicCast<NiRenderedCubeMap>(kIt->first) : nullptr;
        auto kNext = std::next(kIt);
        if (!pkCube)
            m_kRenderedCubeMapData.erase(kIt);
        else
            CreateRenderedCubeMapRendererData(pkCube);
        kIt = kNext;
    }
    const std::list<NiD3DShaderInterface *> kResetShaders = m_kD3DShaders;
    for (NiD3DShaderInterface *pkShader : kResetShaders)
        pkShader->RecreateRendererData();
    if (m_spRenderState)
        m_spRenderState->InitRenderState();
    if (m_spLightManager)
        m_spLightManager->ResetRenderStates();

    for (size_t ui = 0; ui < m_kResetFuncs.size(); ui++)
    {
        ResetNotifyFunction pfnFunc = m_kResetFuncs[ui].first;
        if (pfnFunc && !pfnFunc(false, m_kResetFuncs[ui].second))
            return false;
    }
    m_bDeviceLost = false;
    return true;
}
