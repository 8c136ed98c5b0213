// Render targets of the framework (scene copies, blur and glow buffers, shadow depth maps,
// cube shadow maps) and their manager: a dictionary by name that drops every target when the
// device is reset or lost, so that the next requests build them on the new device.
#pragma once
#include "engine/main/NiRefObject.h"
#include "engine/main/NiTexture.h"
#include "gfshader/GFD3DHelper.h"
#include "gfshader/GFDictionary.h"
#include <string>
#include <vector>

class NiDX9TextureRenderTarget;

enum GFRenderTargetType : i32x
{
    GFRT_eStandard = 0,
    GFRT_eFloatTexture = 3,
    GFRT_eFloatCubeMap = 5,
    GFRT_eHardwareShadowMap = 6,
};

struct GFRenderTargetDesc
{
    // By scale: the size is computed from the renderer's current target.
    GFRenderTargetDesc(f32x _fScale, const char *_pcName, i32x _iType, bool _bSquare, bool _bZBuffer);
    // By size: a square of that size.
    GFRenderTargetDesc(i32x _iSize, const char *_pcName, i32x _iType, bool _bZBuffer);

    i32x m_iType;
    f32x m_fScale;
    std::string m_oName;
    i32x m_iWidth;
    i32x m_iHeight;
    i32x m_bSquare;
    i32x m_bZBuffer;
};

inline const char *GFDictionary_fn_szName(const GFRenderTargetDesc &_rkDesc)
{
    return _rkDesc.m_oName.c_str();
}

class GFRenderTarget : public NiRefObject
{
public:
    ~GFRenderTarget() override;

    // The manager's creation function; the target is returned even without a texture.
    static NiPointer<GFRenderTarget> Create(const GFRenderTargetDesc &_rkDesc);
    static void ComputeSize(GFRenderTargetDesc &_rkDesc);
    static i32x GetLiveCount() { return ms_iLiveCount; }

    NiTexture *GetTexture() const;
    NiTexture *GetRenderedTexture() const;
    bool IsUsable(ui32x _uiSlot, ui32x _uiFace = 0);
    bool IsValid() const;
    i32x CopyBackBuffer();

    const GFRenderTargetDesc &GetDesc() const { return m_kDesc; }
    i32x GetType() const { return m_kDesc.m_iType; }
    // The device's resources go while the object stays: a reset needs every default-pool
    // resource gone, even those of targets a caller still holds.
    void ReleaseResources();
    // The target object (for a cube map, that of a face).
    NiDX9TextureRenderTarget *GetTarget(ui32x _uiFace = 0) const;

private:
    explicit GFRenderTarget(const GFRenderTargetDesc &_rkDesc) : m_kDesc(_rkDesc) {}
    // The kind of resources the type builds.
    i32x Kind() const;

    GFRenderTargetDesc m_kDesc;
    // Plain set and shadow map: one target; cube map: six.
    std::vector<NiDX9TextureRenderTarget *> m_kTargets;
    NiTexturePtr m_spTexture;      // plain set's texture, cube texture or shadow map's colour texture
    NiTexturePtr m_spDepthTexture; // shadow map only
    static i32x ms_iLiveCount;
};

typedef NiPointer<GFRenderTarget> GFRenderTargetPtr;

class GFRTManager : public GFDictionary<GFRenderTarget, GFRenderTargetDesc>
{
public:
    static GFRTManager *GetInstance();
    // The rendering process deletes the manager at shutdown; a later notification makes a new one.
    static void DeleteInstance();
    static bool HasInstance() { return ms_pkInstance != nullptr; }

    static bool GetRT(GFRenderTargetPtr &_rspTarget, const GFRenderTargetDesc &_rkDesc);
    static GFRenderTarget *FindRT(const char *_pcName);
    static GFRenderTarget *GetDepthMapRT(bool _bHardware, bool _bFloat, bool _bCube, i32x _iSize, const char *_pcName);

    static bool ResetNotifyRT(bool _bBeforeReset, void *_pvData);
    static bool LostDeviceNotifyRT(void *_pvData);

    ~GFRTManager() override;

private:
    GFRTManager();
    void DropAll();
    static GFRTManager *ms_pkInstance;
};
