// Render targets and their manager.
#include "gfshader/GFRenderTarget.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9RenderTargetData.h"
#include "gfshader/GFContext.h"

// Builds the textures and render targets that the passes draw into and hands them out by name. A
// description gives either a fixed size or a scale of the renderer's current target, and Create
// picks one of four resource sets from its type. The manager is a single instance made on first
// use, which registers with the renderer for device reset and loss and then strips and forgets its
// targets. A caller that kept a target across such an event holds an empty object and has to ask
// again. Sizes by scale follow the current target, so the caller must set that first.
i32x GFRenderTarget::ms_iLiveCount = 0;
GFRTManager *GFRTManager::ms_pkInstance = nullptr;

// The size is worked out here, and again in Create, so a description kept for later still gets the
// size that fits the target current at creation.
GFRenderTargetDesc::GFRenderTargetDesc(f32x _fScale, const char *_pcName, i32x _iType, bool _bSquare, bool _bZBuffer)
    : m_iType(_iType), m_fScale(_fScale), m_oName(_pcName ? _pcName : ""), m_iWidth(0), m_iHeight(0), m_bSquare(_bSquare ? 1 : 0),
      m_bZBuffer(_bZBuffer ? 1 : 0)
{
    GFRenderTarget::ComputeSize(*this);
}

// The zero scale marks the size as fixed: ComputeSize returns at once and leaves the width and
// height given here.
GFRenderTargetDesc::GFRenderTargetDesc(i32x _iSize, const char *_pcName, i32x _iType, bool _bZBuffer)
    : m_iType(_iType), m_fScale(0.0f), m_oName(_pcName ? _pcName : ""), m_iWidth(_iSize), m_iHeight(_iSize), m_bSquare(1),
      m_bZBuffer(_bZBuffer ? 1 : 0)
{
}

// Scale 0.5 on a current target of 1024x768 gives 512x384, or 512x512 when square. Fractions are
// cut off by the integer conversion. Without a renderer both sides come out as 0 before the square
// rules apply.
void GFRenderTarget::ComputeSize(GFRenderTargetDesc &_rkDesc)
{
    if (_rkDesc.m_fScale == 0.0f)
        return;
    NiDX9Renderer *pkRenderer = GFD3D::GetRenderer();
    const ui32x uiWidth = pkRenderer ? pkRenderer->GetCurrentRenderTargetWidth() : 0;
    const ui32x uiHeight = pkRenderer ? pkRenderer->GetCurrentRenderTargetHeight() : 0;
    _rkDesc.m_iWidth = i32x(_rkDesc.m_fScale * f32x(uiWidth));
    _rkDesc.m_iHeight = i32x(f32x(uiHeight) * _rkDesc.m_fScale);
    if (!_rkDesc.m_bSquare)
        return;
    if (!GFD3D::m_bNonPow2Textures)
    {
        // Rounds the width up to a power of two for devices that need it: 800 becomes 1024, while
        // 512 stays 512 because the loop stops at equality. The bound of 1 << 30 keeps the shift
        // from overflowing a signed 32-bit value.
        i32x iPow2 = 2;
        while (iPow2 < _rkDesc.m_iWidth && iPow2 < (1 << 30))
            iPow2 <<= 1;
        _rkDesc.m_iWidth = iPow2;
    }
    _rkDesc.m_iHeight = _rkDesc.m_iWidth;
}

// A type without resources of its own falls back to the standard set, so the switch in Create has
// a branch for every value returned here.
i32x GFRenderTarget::Kind() const
{
    switch (m_kDesc.m_iType)
    {
    case GFRT_eFloatTexture:
    case GFRT_eFloatCubeMap:
    case GFRT_eHardwareShadowMap:
        return m_kDesc.m_iType;
    default:
        return GFRT_eStandard;
    }
}

// The target comes back even when its resources could not be made, so callers test GetTexture or
// IsValid. The depth flag of the description counts only for the standard kind.
NiPointer<GFRenderTarget> GFRenderTarget::Create(const GFRenderTargetDesc &_rkDesc)
{
    NiPointer<GFRenderTarget> spTarget = new GFRenderTarget(_rkDesc);
    GFRenderTargetDesc &rkDesc = spTarget->m_kDesc;
    ComputeSize(rkDesc);
    const ui32x uiWidth = rkDesc.m_iWidth > 0 ? ui32x(rkDesc.m_iWidth) : 0;
    const ui32x uiHeight = rkDesc.m_iHeight > 0 ? ui32x(rkDesc.m_iHeight) : 0;
    NiDX9Renderer *pkRenderer = GFD3D::GetRenderer();
    NiDX9TextureRenderTarget *pkTarget = nullptr;
    switch (spTarget->Kind())
    {
    case GFRT_eStandard:
    {
        Log::m_fn_poPrintLine(rkDesc.m_bZBuffer ? "Cr\xE9" "ation d'une RenderTarget avec Zbuffer" : "Cr\xE9" "ation d'une RenderTarget sans Zbuffer");
        // The texture takes the pixel format of the default back buffer. Without a renderer or
        // that format nothing is made, and a null target is stored below.
        const NiDX9PixelFormat *pkBack = pkRenderer ? pkRenderer->GetDefaultBackBufferFormat() : nullptr;
        i32x iMade = 0;
        if (pkBack)
            iMade = rkDesc.m_bZBuffer
                        ? GFD3D::CreateRenderTextureWithDepthFromPixelFormat(spTarget->m_spTexture, pkTarget, uiWidth, uiHeight, pkBack->GetPixelFormat())
                        : GFD3D::CreateRenderTextureFromPixelFormat(spTarget->m_spTexture, pkTarget, uiWidth, uiHeight, pkBack->GetPixelFormat());
        if (!iMade)
            Log::m_fn_poPrintLine("Echec cr\xE9" "ation texture de  RenderTarget %d %d", rkDesc.m_iWidth, rkDesc.m_iHeight);
        spTarget->m_kTargets.push_back(pkTarget);
        break;
    }
    case GFRT_eFloatTexture:
    {
        const GFContext *pkContext = GFContext::GetCurrent();
        const D3DFORMAT eFormat = D3DFORMAT(pkContext ? pkContext->m_iDefaultDepthFPFormat : 114);
        IDirect3DTexture9 *pkTexture = GFD3D::CreateFloatTexture(uiWidth, uiHeight, eFormat);
        if (pkTexture)
        {
            spTarget->m_spTexture = GFD3D::WrapTexture(pkTexture);
            IDirect3DDevice9 *pkDevice = pkRenderer ? pkRenderer->GetD3DDevice() : nullptr;
            IDirect3DSurface9 *pkDepth = nullptr;
            // The target is created with the format of the depth surface now bound to the device.
            // D16 stands in when there is no such surface or it cannot be read.
            D3DSURFACE_DESC kDepth = {};
            kDepth.Format = D3DFMT_D16;
            if (pkDevice && SUCCEEDED(pkDevice->GetDepthStencilSurface(&pkDepth)) && pkDepth)
            {
                pkDepth->GetDesc(&kDepth);
                // GetDepthStencilSurface adds a reference to the surface it returns; without this
                // release the surface would leak and block a later device reset.
                pkDepth->Release();
            }
            pkTarget = NiDX9TextureRenderTarget::Create(pkTexture, kDepth.Format, pkDevice);
            pkTexture->Release();
        }
        spTarget->m_kTargets.push_back(pkTarget);
        break;
    }
    case GFRT_eFloatCubeMap:
        GFD3D::CreateCubeRenderTargets(uiWidth, D3DFMT_A16B16G16R16F, spTarget->m_kTargets, spTarget->m_spTexture);
        break;
    case GFRT_eHardwareShadowMap:
    {
        GFHardwareShadowMap kMap;
        GFD3D::CreateHardwareShadowMap(kMap, uiWidth, uiHeight);
        spTarget->m_spTexture = kMap.m_spColor;
        spTarget->m_spDepthTexture = kMap.m_spDepth;
        spTarget->m_kTargets.push_back(kMap.m_pkTarget);
        break;
    }
    }
    // Counted before the messages below, so the number they print includes this target. The
    // destructor prints before it counts down, for the same reason.
    ms_iLiveCount++;
    ZV_ASSERT(spTarget->GetTexture(), fn_szFormat("Creation d'une render target de taille %d %d %s instance n  a \xE9" "chou\xE9" "e: %d", rkDesc.m_iWidth,
                                                  rkDesc.m_iHeight, rkDesc.m_oName.c_str(), ms_iLiveCount));
    Log::m_fn_poPrintLine("Creation d'une render target de taille %d %d %s instance n : %d", rkDesc.m_iWidth, rkDesc.m_iHeight, rkDesc.m_oName.c_str(),
                          ms_iLiveCount);
    return spTarget;
}

GFRenderTarget::~GFRenderTarget()
{
    Log::m_fn_poPrintLine("Destruction d'une render target de taille %d %d %s instance n : %d", m_kDesc.m_iWidth, m_kDesc.m_iHeight,
                          m_kDesc.m_oName.c_str(), ms_iLiveCount);
    ReleaseResources();
    ms_iLiveCount--;
}

// This object owns the raw target pointers, so they are deleted here. The entries are then set to
// null but the list keeps its length: GetTarget returns null afterwards, and a second call, such
// as the one from the destructor after DropAll, deletes nothing twice.
void GFRenderTarget::ReleaseResources()
{
    NiDX9Renderer *pkRenderer = dynamic_cast<NiDX9Renderer *>(NiRenderer::GetRenderer());
    for (NiDX9TextureRenderTarget *pkTarget : m_kTargets)
    {
        // A target still current would leave the renderer pointing at freed surfaces.
        if (pkTarget && pkRenderer && pkRenderer->GetCurrentRenderTarget() == pkTarget)
            pkRenderer->SetRenderTargetGroup(nullptr);
        delete pkTarget;
    }
    for (NiDX9TextureRenderTarget *&rpkTarget : m_kTargets)
        rpkTarget = nullptr;
    m_spTexture = nullptr;
    m_spDepthTexture = nullptr;
}

NiDX9TextureRenderTarget *GFRenderTarget::GetTarget(ui32x _uiFace) const
{
    return _uiFace < m_kTargets.size() ? m_kTargets[_uiFace] : nullptr;
}

// A hardware shadow map is sampled through its depth texture, so its colour texture is not
// reachable from here.
NiTexture *GFRenderTarget::GetTexture() const
{
    return Kind() == GFRT_eHardwareShadowMap ? m_spDepthTexture : m_spTexture;
}

NiTexture *GFRenderTarget::GetRenderedTexture() const
{
    const bool bPlain = Kind() == GFRT_eStandard || Kind() == GFRT_eFloatTexture;
    ZV_ASSERT(bPlain, "GFRenderTarget::GetRenderedTexture() Type de GFRenderTarget non conforme pour GetRenderedTexture");
    return bPlain ? m_spTexture : nullptr;
}

// More than a test: on success the target has been handed to the renderer for the given slot, 0 to
// 3. The face matters only for a cube map; other kinds use their single target. A target emptied
// by ReleaseResources gives false.
bool GFRenderTarget::IsUsable(ui32x _uiSlot, ui32x _uiFace)
{
    NiDX9Renderer *pkRenderer = GFD3D::GetRenderer();
    NiDX9TextureRenderTarget *pkTarget = GetTarget(Kind() == GFRT_eFloatCubeMap ? _uiFace : 0);
    if (!pkRenderer || !pkTarget || _uiSlot > 3)
        return false;
    return pkRenderer->UseRenderTargetGroup(_uiSlot, pkTarget);
}

bool GFRenderTarget::IsValid() const
{
    if (GetTexture())
        return true;
    Log::m_fn_poPrintLine("GFRenderTarget::IsValid() La rendertarget n'a pas de texture valide, retourne false");
    return false;
}

// Only the standard and float kinds have a plain colour texture to copy into; for the others null
// is passed on.
i32x GFRenderTarget::CopyBackBuffer()
{
    const bool bPlain = Kind() == GFRT_eStandard || Kind() == GFRT_eFloatTexture;
    return GFD3D::CopyBackBufferD3D(bPlain ? m_spTexture : nullptr);
}

// ---- the manager ----

GFRTManager::GFRTManager() : GFDictionary<GFRenderTarget, GFRenderTargetDesc>(&GFRenderTarget::Create)
{
    if (NiDX9Renderer *pkRenderer = GFD3D::GetRenderer())
    {
        pkRenderer->AddResetNotificationFunc(&GFRTManager::ResetNotifyRT, this);
        pkRenderer->AddLostDeviceNotificationFunc(&GFRTManager::LostDeviceNotifyRT, this);
    }
}

GFRTManager::~GFRTManager()
{
    // Runs while the instance pointer is still set, and before the base class destroys the
    // dictionary that DropAll walks through.
    DropAll();
    if (ms_pkInstance == this)
        ms_pkInstance = nullptr;
}

GFRTManager *GFRTManager::GetInstance()
{
    if (!ms_pkInstance)
        ms_pkInstance = new GFRTManager;
    return ms_pkInstance;
}

void GFRTManager::DeleteInstance()
{
    delete ms_pkInstance;
    ms_pkInstance = nullptr;
}

bool GFRTManager::GetRT(GFRenderTargetPtr &_rspTarget, const GFRenderTargetDesc &_rkDesc)
{
    return GetInstance()->GetOrCreate(_rspTarget, _rkDesc);
}

GFRenderTarget *GFRTManager::FindRT(const char *_pcName)
{
    GFRenderTarget *pkTarget = GetInstance()->Find(_pcName);
    const bool bIsOk = pkTarget != nullptr;
    ZV_ASSERT(bIsOk, fn_szFormat("RT %s non trouv\xE9" "e", _pcName ? _pcName : ""));
    return pkTarget;
}

// A hardware map wins over the float flag but is not used for cubes. For example, hardware and
// cube with float gives the float cube map, while no flag at all gives a standard target with a
// depth buffer.
GFRenderTarget *GFRTManager::GetDepthMapRT(bool _bHardware, bool _bFloat, bool _bCube, i32x _iSize, const char *_pcName)
{
    i32x iType = GFRT_eStandard;
    if (_bHardware && !_bCube)
        iType = GFRT_eHardwareShadowMap;
    else if (_bFloat)
        iType = _bCube ? GFRT_eFloatCubeMap : GFRT_eFloatTexture;
    else if (_bCube)
        iType = GFRT_eFloatTexture;
    GFRenderTargetPtr spTarget;
    if (!GetRT(spTarget, GFRenderTargetDesc(_iSize, _pcName, iType, true)))
        return nullptr;
    // The local reference ends with this return, so the raw pointer is good only while another
    // holder keeps the target. Callers should ask again after a device reset.
    return spTarget;
}

// The data word is not used: the manager it names may have been deleted since it registered.
bool GFRTManager::ResetNotifyRT(bool _bBeforeReset, void *)
{
    Log::m_fn_poPrintLine("GFRTManager::ResetNotifyRT BeforeResert %d", _bBeforeReset ? 1 : 0);
    // The flag is only logged: the targets are dropped whether the call comes before or after the
    // reset.
    GetInstance()->DropAll();
    return true;
}

bool GFRTManager::LostDeviceNotifyRT(void *)
{
    Log::m_fn_poPrintLine("GFRTManager::LostDeviceNotifyRT ");
    GetInstance()->DropAll();
    return true;
}

// The order matters. The renderer first lets go of its current target, then each stored object
// frees its device resources even if a caller still holds it, and last the dictionary is emptied
// so that the next request creates anew.
void GFRTManager::DropAll()
{
    if (NiDX9Renderer *pkRenderer = dynamic_cast<NiDX9Renderer *>(NiRenderer::GetRenderer()))
        pkRenderer->SetRenderTargetGroup(nullptr);
    for (auto &rkBucket : m_kMap)
        for (auto &rkEntry : rkBucket.second)
            if (rkEntry.second)
                rkEntry.second->ReleaseResources();
    RemoveAll();
}
