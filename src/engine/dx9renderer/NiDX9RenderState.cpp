// The render-state cache: default tables, redundant-state filtering, save and restore, the
// property conversions, the material cache and the Direct3D error names.
#include "engine/dx9renderer/NiDX9RenderState.h"
#include <cstring>

namespace
{
// One row of the start-up table that InitRenderStates sends to the device and copies into the
// cache.
struct SStateDefault
{
    D3DRENDERSTATETYPE m_eState;
    ui32x m_uiValue;
};

// Direct3D 9 takes float render states as the raw bits of the float in a DWORD. For 1.0f that is
// exponent 127 shifted left by 23, or 0x3F800000.
constexpr ui32x ONE_BITS = 0x3F800000u;   // 1.0f
// 64 is 2 to the power 6, so the exponent field is 127 + 6 = 133, and 133 shifted left by 23 gives
// 0x42800000.
constexpr ui32x SIXTY_FOUR_BITS = 0x42800000u; // 64.0f

// The render states every initialisation sends; ZENABLE's entry is the cache's own.
const SStateDefault s_akRenderStateDefaults[] = {
    {D3DRS_ZENABLE, 0}, {D3DRS_FILLMODE, D3DFILL_SOLID}, {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, 1}, {D3DRS_ALPHATESTENABLE, 0}, {D3DRS_LASTPIXEL, 1}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0}, {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}, {D3DRS_DITHERENABLE, 0}, {D3DRS_ALPHABLENDENABLE, 0},
    {D3DRS_FOGENABLE, 0}, {D3DRS_SPECULARENABLE, 0}, {D3DRS_FOGCOLOR, 0}, {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, 0}, {D3DRS_FOGEND, ONE_BITS}, {D3DRS_FOGDENSITY, ONE_BITS}, {D3DRS_RANGEFOGENABLE, 0},
    {D3DRS_STENCILENABLE, 0}, {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP}, {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP}, {D3DRS_STENCILFUNC, D3DCMP_ALWAYS}, {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu}, {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu}, {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_WRAP0, 0}, {D3DRS_WRAP1, 0}, {D3DRS_WRAP2, 0}, {D3DRS_WRAP3, 0}, {D3DRS_WRAP4, 0}, {D3DRS_WRAP5, 0},
    {D3DRS_WRAP6, 0}, {D3DRS_WRAP7, 0}, {D3DRS_CLIPPING, 1}, {D3DRS_LIGHTING, 1}, {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE}, {D3DRS_COLORVERTEX, 1}, {D3DRS_LOCALVIEWER, 1}, {D3DRS_NORMALIZENORMALS, 0},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}, {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL}, {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE}, {D3DRS_CLIPPLANEENABLE, 0}, {D3DRS_POINTSIZE, ONE_BITS},
    {D3DRS_POINTSIZE_MIN, ONE_BITS}, {D3DRS_POINTSPRITEENABLE, 0}, {D3DRS_POINTSCALEENABLE, 0},
    {D3DRS_POINTSCALE_A, ONE_BITS}, {D3DRS_POINTSCALE_B, 0}, {D3DRS_POINTSCALE_C, 0}, {D3DRS_MULTISAMPLEANTIALIAS, 1},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu}, {D3DRS_PATCHEDGESTYLE, 0}, {D3DRS_DEBUGMONITORTOKEN, 0},
    {D3DRS_POINTSIZE_MAX, SIXTY_FOUR_BITS}, {D3DRS_INDEXEDVERTEXBLENDENABLE, 0}, {D3DRS_COLORWRITEENABLE, 15},
    {D3DRS_TWEENFACTOR, 0}, {D3DRS_BLENDOP, D3DBLENDOP_ADD}, {D3DRS_POSITIONDEGREE, 3}, {D3DRS_NORMALDEGREE, 1},
    {D3DRS_SCISSORTESTENABLE, 0}, {D3DRS_SLOPESCALEDEPTHBIAS, 0}, {D3DRS_ANTIALIASEDLINEENABLE, 0},
    {D3DRS_MINTESSELLATIONLEVEL, ONE_BITS}, {D3DRS_MAXTESSELLATIONLEVEL, ONE_BITS}, {D3DRS_ADAPTIVETESS_X, 0},
    {D3DRS_ADAPTIVETESS_Y, 0}, {D3DRS_ADAPTIVETESS_Z, ONE_BITS}, {D3DRS_ADAPTIVETESS_W, 0},
    {D3DRS_ENABLEADAPTIVETESSELLATION, 0}, {D3DRS_TWOSIDEDSTENCILMODE, 0}, {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP}, {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS}, {D3DRS_COLORWRITEENABLE1, 15}, {D3DRS_COLORWRITEENABLE2, 15},
    {D3DRS_COLORWRITEENABLE3, 15}, {D3DRS_BLENDFACTOR, 0xFFFFFFFFu}, {D3DRS_SRGBWRITEENABLE, 0}, {D3DRS_DEPTHBIAS, 0},
    {D3DRS_WRAP8, 0}, {D3DRS_WRAP9, 0}, {D3DRS_WRAP10, 0}, {D3DRS_WRAP11, 0}, {D3DRS_WRAP12, 0}, {D3DRS_WRAP13, 0},
    {D3DRS_WRAP14, 0}, {D3DRS_WRAP15, 0}, {D3DRS_SEPARATEALPHABLENDENABLE, 0}, {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO}, {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

// Defaults for stage 0. InitTextureStageState replaces three of them for the other stages: the two
// operations and the texture coordinate index.
const struct
{
    D3DTEXTURESTAGESTATETYPE m_eState;
    ui32x m_uiValue;
} s_akStageDefaults[] = {
    {D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_COLORARG1, D3DTA_TEXTURE}, {D3DTSS_COLORARG2, D3DTA_CURRENT},
    {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {D3DTSS_BUMPENVMAT00, 0}, {D3DTSS_BUMPENVMAT01, 0}, {D3DTSS_BUMPENVMAT10, 0}, {D3DTSS_BUMPENVMAT11, 0},
    {D3DTSS_TEXCOORDINDEX, 0}, {D3DTSS_BUMPENVLSCALE, 0}, {D3DTSS_BUMPENVLOFFSET, 0},
    {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE}, {D3DTSS_COLORARG0, D3DTA_CURRENT},
    {D3DTSS_ALPHAARG0, D3DTA_CURRENT}, {D3DTSS_RESULTARG, D3DTA_CURRENT},
};

// By compact sampler state 0..12.
const ui32x s_auiSamplerDefaults[NiDX9RenderState::MAPPED_SAMPLER_STATES] = {
    D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, 0, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, 0, 0, 1, 0, 0, 256,
};

// The engine's functions and actions in Direct3D's terms.
const ui32x s_auiBlend[] = {D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR,
                            D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                            D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHASAT};
// Used for both the alpha and the depth test. It starts with ALWAYS and ends with NEVER, the
// reverse of the stencil table below, so the two cannot be merged. An out-of-range function
// therefore passes here and fails in the stencil test.
const ui32x s_auiTest[] = {D3DCMP_ALWAYS, D3DCMP_LESS, D3DCMP_EQUAL, D3DCMP_LESSEQUAL,
                           D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_NEVER};
const ui32x s_auiStencilTest[] = {D3DCMP_NEVER, D3DCMP_LESS, D3DCMP_EQUAL, D3DCMP_LESSEQUAL,
                                  D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};
const ui32x s_auiStencilAction[] = {D3DSTENCILOP_KEEP, D3DSTENCILOP_ZERO, D3DSTENCILOP_REPLACE,
                                    D3DSTENCILOP_INCRSAT, D3DSTENCILOP_DECRSAT, D3DSTENCILOP_INVERT};
// By draw mode, then the left-right swap flag.
const ui32x s_aauiCull[4][2] = {{D3DCULL_CW, D3DCULL_CCW}, {D3DCULL_CW, D3DCULL_CCW}, {D3DCULL_CCW, D3DCULL_CW}, {D3DCULL_NONE, D3DCULL_NONE}};
// Indexed by bone count. Direct3D derives the last weight as one minus the others, so 4 bones need
// 3 stored weights and 2 bones need 1.
const ui32x s_auiVertexBlend[5] = {D3DVBF_DISABLE, D3DVBF_1WEIGHTS, D3DVBF_1WEIGHTS, D3DVBF_2WEIGHTS, D3DVBF_3WEIGHTS};

// Functions and actions read from scene files may lie outside the tables: they take the first entry.
template <size_t N>
ui32x fn_uiLookup(const ui32x (&_rauiTable)[N], i64x _iIndex)
{
    // The index is signed and 64 bits wide, so negative values are caught as well as large ones.
    // The blend table has 11 entries, so mode 11 or -1 gives entry 0, D3DBLEND_ONE.
    return _iIndex >= 0 && _iIndex < i64x(N) ? _rauiTable[_iIndex] : _rauiTable[0];
}
} // namespace

// Copies the bits without converting the value, as float render states need: 1.0f gives
// 0x3F800000, where a cast would give 1. Going through memcpy avoids breaking the aliasing rules.
ui32x NiDX9RenderState::PackFloat(f32x _f)
{
    ui32x ui;
    std::memcpy(&ui, &_f, 4);
    return ui;
}

NiDX9RenderState *NiDX9RenderState::Create(const CreateParams &_rkParams)
{
    return new NiDX9RenderState(_rkParams);
}

// Stage and texture counts are clamped to STAGES, because InitTextureStageState indexes the cache
// arrays with them unchecked. The device may be null: the cache then still records every change
// and the device calls are left out.
NiDX9RenderState::NiDX9RenderState(const CreateParams &_rkParams)
    : m_pkDevice(_rkParams.m_pkDevice), m_kCaps(_rkParams.m_kCaps), m_dwBehaviourFlags(_rkParams.m_dwBehaviourFlags),
      m_b16BitDepth(_rkParams.m_b16BitDepth), m_uiMaxStages(_rkParams.m_uiMaxStages < ui32x(STAGES) ? _rkParams.m_uiMaxStages : ui32x(STAGES)),
      m_uiMaxTextures(_rkParams.m_uiMaxTextures < ui32x(STAGES) ? _rkParams.m_uiMaxTextures : ui32x(STAGES))
{
    // This reference is given back in the destructor, so the device outlives the cache.
    if (m_pkDevice)
        m_pkDevice->AddRef();
    if (_rkParams.m_bCreationFlag)
        m_uiFlags |= CREATED;
    UpdateCapabilityFlags();
    // A stencil buffer alone also turns this on, since Direct3D 9 keeps stencil in the depth
    // surface. InitRenderStates uses the value in place of the table's entry for D3DRS_ZENABLE.
    m_uiDefaultZEnable = (_rkParams.m_bDepth || _rkParams.m_bStencil) ? 1 : 0;
    if (_rkParams.m_bStencil)
        m_uiFlags |= HAS_STENCIL;
    if (_rkParams.m_bDepth)
        m_uiFlags |= HAS_DEPTH;
    // A property kept for DisableAlpha, so that switching alpha off runs through the same SetAlpha
    // path as scene properties. With both switches off, SetAlpha sends only the two enable states
    // and not these blend factors.
    m_spDisabledAlpha = new NiAlphaProperty;
    m_spDisabledAlpha->SetAlphaBlending(false);
    m_spDisabledAlpha->SetAlphaTesting(false);
    m_spDisabledAlpha->SetSrcBlendMode(NiAlphaProperty::ALPHA_SRCALPHA);
    m_spDisabledAlpha->SetDestBlendMode(NiAlphaProperty::ALPHA_INVSRCALPHA);
    m_spDisabledAlpha->SetTestRef(0);
    // Counts as hardware only if neither the software nor the mixed flag is set, so a mixed device
    // is treated as not purely hardware.
    bool bHardware = (m_dwBehaviourFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING)) == 0;
    m_spConstantManager = new NiD3DShaderConstantManager(m_pkDevice, m_kCaps, bHardware);
}

NiDX9RenderState::~NiDX9RenderState()
{
    // The converted data hangs on the materials themselves, so it is freed here and the pointer
    // cleared, which keeps a surviving material from pointing at deleted data.
    for (NiMaterialProperty *pkMaterial : m_kCachedMaterials)
    {
        delete static_cast<MaterialData *>(pkMaterial->GetRendererData());
        pkMaterial->SetRendererData(nullptr);
    }
    // Dropped before the device is released, because the manager was built with that device
    // pointer.
    m_spConstantManager = nullptr;
    if (m_pkDevice)
        m_pkDevice->Release();
}

void NiDX9RenderState::UpdateCapabilityFlags()
{
    // Clears only the bits this method derives, so it can run again after the caps change without
    // losing CREATED, HAS_DEPTH or HAS_STENCIL.
    m_uiFlags &= ~(CAPS_TABLE_FOG | CAPS_WBUFFER | CAPS_INDEPENDENT_UV);
    // Table fog needs both capabilities: fog computed per pixel and W-based fog. With either
    // missing, SetFog leaves the fog modes alone.
    if ((m_kCaps.RasterCaps & D3DPRASTERCAPS_FOGTABLE) && (m_kCaps.RasterCaps & D3DPRASTERCAPS_WFOG))
        m_uiFlags |= CAPS_TABLE_FOG;
    if (m_kCaps.RasterCaps & D3DPRASTERCAPS_WBUFFER)
        m_uiFlags |= CAPS_WBUFFER;
    if (m_kCaps.TextureAddressCaps & D3DPTADDRESSCAPS_INDEPENDENTUV)
        m_uiFlags |= CAPS_INDEPENDENT_UV;
    // True at first only for a pure software device. A mixed device starts in hardware mode and is
    // switched through SetSoftwareVertexProcessing.
    m_bSoftwareVertexProcessing = (m_dwBehaviourFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
}

// ---- properties ----

void NiDX9RenderState::UpdateRenderState(const NiPropertyState *_pkState)
{
    if (!_pkState)
        return;
    SetWireframe(static_cast<NiWireframeProperty *>(_pkState->GetProperty(NiProperty::WIREFRAME)));
    SetShade(static_cast<NiShadeProperty *>(_pkState->GetProperty(NiProperty::SHADE)));
    SetAlpha(static_cast<NiAlphaProperty *>(_pkState->GetProperty(NiProperty::ALPHA)));
    SetZBuffer(static_cast<NiZBufferProperty *>(_pkState->GetProperty(NiProperty::ZBUFFER)));
    SetDither(static_cast<NiDitherProperty *>(_pkState->GetProperty(NiProperty::DITHER)));
    SetSpecular(static_cast<NiSpecularProperty *>(_pkState->GetProperty(NiProperty::SPECULAR)));
    SetStencil(static_cast<NiStencilProperty *>(_pkState->GetProperty(NiProperty::STENCIL)));
    SetMaterial(static_cast<NiMaterialProperty *>(_pkState->GetProperty(NiProperty::MATERIAL)));
    SetFog(static_cast<NiFogProperty *>(_pkState->GetProperty(NiProperty::FOG)));
}

void NiDX9RenderState::SetAlpha(const NiAlphaProperty *_pkAlpha)
{
    if (!_pkAlpha)
        return;
    // The factors are sent only while blending is on. While it is off they keep their old cached
    // values, which have no effect, and this saves device calls; the alpha test below works the
    // same way.
    if (_pkAlpha->GetAlphaBlending())
    {
        SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        SetRenderState(D3DRS_SRCBLEND, fn_uiLookup(s_auiBlend, _pkAlpha->GetSrcBlendMode()));
        SetRenderState(D3DRS_DESTBLEND, fn_uiLookup(s_auiBlend, _pkAlpha->GetDestBlendMode()));
    }
    else
    {
        SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
    if (_pkAlpha->GetAlphaTesting())
    {
        SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        SetRenderState(D3DRS_ALPHAFUNC, fn_uiLookup(s_auiTest, _pkAlpha->GetTestMode()));
        SetRenderState(D3DRS_ALPHAREF, _pkAlpha->GetTestRef());
    }
    else
    {
        SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    }
}

void NiDX9RenderState::SetDither(const NiDitherProperty *_pkDither)
{
    if (_pkDither)
        SetRenderState(D3DRS_DITHERENABLE, _pkDither->GetDithering() ? 1 : 0);
}

void NiDX9RenderState::SetSpecular(const NiSpecularProperty *_pkSpecular)
{
    if (_pkSpecular)
        SetRenderState(D3DRS_SPECULARENABLE, _pkSpecular->GetSpecular() ? 1 : 0);
}

void NiDX9RenderState::SetShade(const NiShadeProperty *_pkShade)
{
    if (_pkShade)
        SetRenderState(D3DRS_SHADEMODE, _pkShade->GetSmooth() ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
}

void NiDX9RenderState::SetWireframe(const NiWireframeProperty *_pkWireframe)
{
    if (_pkWireframe)
        SetRenderState(D3DRS_FILLMODE, _pkWireframe->GetWireframe() ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

void NiDX9RenderState::SetZBuffer(const NiZBufferProperty *_pkZBuffer)
{
    if (!_pkZBuffer)
        return;
    if (_pkZBuffer->GetZBufferTest())
    {
        // The choice made by SetUseWBuffer reaches the device here, so it takes effect with the
        // next depth property that has testing on.
        SetRenderState(D3DRS_ZENABLE, m_uiUseWBuffer ? D3DZB_USEW : D3DZB_TRUE);
        SetRenderState(D3DRS_ZFUNC, fn_uiLookup(s_auiTest, _pkZBuffer->GetTestFunction()));
    }
    else
    {
        SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    }
    // Set on both paths so the cache follows the property, though Direct3D writes no depth while
    // D3DRS_ZENABLE is off.
    SetRenderState(D3DRS_ZWRITEENABLE, _pkZBuffer->GetZBufferWrite() ? 1 : 0);
}

void NiDX9RenderState::SetStencil(const NiStencilProperty *_pkStencil)
{
    if (!_pkStencil)
        return;
    if (_pkStencil->GetStencilOn())
    {
        SetRenderState(D3DRS_STENCILENABLE, 1);
        SetRenderState(D3DRS_STENCILFUNC, fn_uiLookup(s_auiStencilTest, _pkStencil->GetStencilFunction()));
        SetRenderState(D3DRS_STENCILREF, _pkStencil->GetStencilReference());
        SetRenderState(D3DRS_STENCILMASK, _pkStencil->GetStencilMask());
        SetRenderState(D3DRS_STENCILFAIL, fn_uiLookup(s_auiStencilAction, _pkStencil->GetStencilFailAction()));
        SetRenderState(D3DRS_STENCILZFAIL, fn_uiLookup(s_auiStencilAction, _pkStencil->GetStencilPassZFailAction()));
        SetRenderState(D3DRS_STENCILPASS, fn_uiLookup(s_auiStencilAction, _pkStencil->GetStencilPassAction()));
    }
    else
    {
        SetRenderState(D3DRS_STENCILENABLE, 0);
    }
    // Culling belongs to the stencil property in this engine, so the cull mode is sent even when
    // stencilling is off. An unknown draw mode is treated as 0.
    i32x iMode = _pkStencil->GetDrawMode();
    if (iMode < 0 || iMode > 3)
        iMode = 0;
    // The swap flag picks the second column, since mirroring the image reverses the winding: draw
    // mode 0 gives CW normally and CCW when swapped, while mode 3 culls nothing either way.
    SetRenderState(D3DRS_CULLMODE, s_aauiCull[iMode][m_bLeftRightSwap ? 1 : 0]);
}

void NiDX9RenderState::SetFog(const NiFogProperty *_pkFog)
{
    if (!_pkFog)
        return;
    if (!_pkFog->GetFog())
    {
        SetRenderState(D3DRS_FOGENABLE, 0);
        return;
    }
    SetRenderState(D3DRS_FOGENABLE, 1);
    // With near 1, far 1001 and a property depth of 0.5, the fog depth is 1000 * 0.5 = 500.
    // Density becomes 1 / 500 and fog starts at 1001 - 500 = 501. SetCameraNearAndFar has to run
    // first for the range to be current.
    f32x fDepth = m_fCameraDepthRange * _pkFog->GetDepth();
    SetRenderState(D3DRS_FOGDENSITY, PackFloat(1.0f / fDepth));
    SetRenderState(D3DRS_FOGSTART, PackFloat(m_fCameraFar - fDepth));
    // Pushing the end past the far plane limits the fog reached there. In the example above, a
    // maximum of 0.5 gives a factor of 1 and an end of 1501, so the far plane lies (1001 - 501) /
    // (1501 - 501) = 0.5 of the way into the fog.
    SetRenderState(D3DRS_FOGEND, PackFloat(m_fCameraFar + fDepth * m_fMaxFogFactor));
    bool bTableFog = (m_uiFlags & CAPS_TABLE_FOG) != 0;
    switch (_pkFog->GetFogFunction())
    {
    case NiFogProperty::FOG_Z_LINEAR:
        // Without table fog the modes are not touched: InitRenderState has already chosen vertex
        // fog with no table mode, and only the range flag has to change.
        if (bTableFog)
        {
            SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
            SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
        }
        SetRenderState(D3DRS_RANGEFOGENABLE, 0);
        break;
    case NiFogProperty::FOG_RANGE_SQ:
        if (bTableFog)
        {
            // Range-based fog works only with vertex fog in Direct3D 9, so the table mode has to
            // be off here.
            SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
            SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        }
        SetRenderState(D3DRS_RANGEFOGENABLE, 1);
        break;
    default:
        // Any other fog function undoes the enable sent above. The fog distances and the colour
        // still go to the cache and the device but have no effect while fog is off.
        SetRenderState(D3DRS_FOGENABLE, 0);
        break;
    }
    const NiColor &rkColor = _pkFog->GetFogColor();
    // The float colour is compared first so that the conversion runs only on a change. This relies
    // on m_afFogColor and m_uiFogColor describing the same colour at all times.
    if (rkColor.r != m_afFogColor[0] || rkColor.g != m_afFogColor[1] || rkColor.b != m_afFogColor[2])
    {
        m_afFogColor[0] = rkColor.r;
        m_afFogColor[1] = rkColor.g;
        m_afFogColor[2] = rkColor.b;
        // The casts truncate, so 0.5 becomes 127 and not 128. The macro sets the top byte to 0xFF,
        // matching the black that InitRenderState stores.
        m_uiFogColor = D3DCOLOR_XRGB(ui32x(rkColor.r * 255.0f), ui32x(rkColor.g * 255.0f), ui32x(rkColor.b * 255.0f));
    }
    SetRenderState(D3DRS_FOGCOLOR, m_uiFogColor);
}

// Keeps a Direct3D copy of the material in its renderer data and rebuilds it when the revision
// number differs. The device call is skipped only if the copy is unchanged, the material is the
// last one sent and no resend is pending.
void NiDX9RenderState::SetMaterial(NiMaterialProperty *_pkMaterial)
{
    if (!_pkMaterial)
        return;
    MaterialData *pkData = static_cast<MaterialData *>(_pkMaterial->GetRendererData());
    bool bRebuilt = false;
    if (!pkData || pkData->m_uiRevision != _pkMaterial->GetRevisionID())
    {
        if (!pkData)
        {
            pkData = new MaterialData;
            _pkMaterial->SetRendererData(pkData);
            // Registers the material so that the destructor and PurgeMaterial know which renderer
            // data belongs to this cache.
            m_kCachedMaterials.insert(_pkMaterial);
        }
        // The engine has one alpha per material while Direct3D has one per colour, so the same
        // value goes into all four.
        f32x fAlpha = _pkMaterial->GetAlpha();
        auto fnColour = [fAlpha](const NiColor &_rk) { return D3DCOLORVALUE{_rk.r, _rk.g, _rk.b, fAlpha}; };
        pkData->m_kMaterial.Diffuse = fnColour(_pkMaterial->GetDiffuseColor());
        pkData->m_kMaterial.Ambient = fnColour(_pkMaterial->GetAmbientColor());
        pkData->m_kMaterial.Specular = fnColour(_pkMaterial->GetSpecularColor());
        pkData->m_kMaterial.Emissive = fnColour(_pkMaterial->GetEmittance());
        pkData->m_kMaterial.Power = _pkMaterial->GetShineness();
        pkData->m_uiRevision = _pkMaterial->GetRevisionID();
        bRebuilt = true;
    }
    // The pointer test alone is not enough: the same material may have been edited since, or the
    // device may have lost its material through initialisation.
    if (bRebuilt || m_bMaterialPending || _pkMaterial != m_pkLastMaterial)
    {
        if (m_pkDevice)
            m_pkDevice->SetMaterial(&pkData->m_kMaterial);
        m_pkLastMaterial = _pkMaterial;
        m_bMaterialPending = false;
    }
}

void NiDX9RenderState::PurgeMaterial(NiMaterialProperty *_pkMaterial)
{
    // Erasing comes first and doubles as the ownership test. Renderer data on a material that is
    // not in the set was not made here and must not be deleted, and a second purge does nothing.
    if (!_pkMaterial || !m_kCachedMaterials.erase(_pkMaterial))
        return;
    delete static_cast<MaterialData *>(_pkMaterial->GetRendererData());
    _pkMaterial->SetRendererData(nullptr);
    // Forgets the pointer, as the material may be destroyed after this call.
    if (m_pkLastMaterial == _pkMaterial)
        m_pkLastMaterial = nullptr;
}

void NiDX9RenderState::DisableAlpha() { SetAlpha(m_spDisabledAlpha); }

void NiDX9RenderState::SetBoneCount(ui16x _usBones)
{
    // Counts of 5 and more do not fit the table and turn fixed-function blending off. With 4 bones
    // the entry is D3DVBF_3WEIGHTS.
    SetRenderState(D3DRS_VERTEXBLEND, _usBones < 5 ? s_auiVertexBlend[_usBones] : D3DVBF_DISABLE);
}

void NiDX9RenderState::SetModelTransform(const NiTransform &_rkTransform)
{
    // Scaling changes the length of transformed normals and so distorts lighting. A scale of 1.005
    // is close enough to skip the cost of renormalising, a scale of 2 is not, and either of the
    // two flags forces it on.
    bool bUnitScale = _rkTransform.m_fScale >= 0.99f && _rkTransform.m_fScale <= 1.01f;
    SetRenderState(D3DRS_NORMALIZENORMALS, (bUnitScale && !m_bForceNormalizeNormals && !m_bBoneScale) ? 0 : 1);
}

ui32x NiDX9RenderState::GetDepthBias() const { return GetRenderState(D3DRS_DEPTHBIAS); }

// The value goes to the device unchanged, and Direct3D reads this state as the bits of a float, so
// callers must pass a packed float and not an integer bias.
void NiDX9RenderState::SetDepthBias(ui32x _uiBias) { SetRenderState(D3DRS_DEPTHBIAS, _uiBias); }

// A request on a device without W-buffer support is dropped silently and the ordinary Z-buffer
// stays in use.
void NiDX9RenderState::SetUseWBuffer(bool _bOn) { m_uiUseWBuffer = (_bOn && (m_uiFlags & CAPS_WBUFFER)) ? 1 : 0; }

void NiDX9RenderState::SetMaxFogValue(f32x _fValue)
{
    // Keeps the division below away from zero and the factor from turning a negative limit into a
    // misplaced fog end.
    if (_fValue <= 0.0f)
        _fValue = 0.00001f;
    m_fMaxFogValue = _fValue;
    // SetFog multiplies this by the fog depth to move the end beyond the far plane: a limit of 1
    // gives 0, so fog is full at the far plane, and a limit of 0.5 gives 1, which doubles the fog
    // range.
    m_fMaxFogFactor = 1.0f / _fValue - 1.0f;
}

void NiDX9RenderState::SetCameraNearAndFar(f32x _fNear, f32x _fFar)
{
    m_fCameraNear = _fNear;
    m_fCameraFar = _fFar;
    m_fCameraDepthRange = _fFar - _fNear;
}

// ---- render states ----

void NiDX9RenderState::InitRenderStates()
{
    // Sends every default without comparing it with the cache, because the cache cannot be relied
    // on to match a new or reset device. Current and saved both get the value, so a restore
    // straight afterwards sends nothing for these states. The states index the array unchecked and
    // must stay below RENDER_STATES.
    for (const SStateDefault &rkDefault : s_akRenderStateDefaults)
    {
        ui32x uiValue = rkDefault.m_eState == D3DRS_ZENABLE ? m_uiDefaultZEnable : rkDefault.m_uiValue;
        m_akRenderStates[rkDefault.m_eState] = {uiValue, uiValue};
        if (m_pkDevice)
            m_pkDevice->SetRenderState(rkDefault.m_eState, uiValue);
    }
}

void NiDX9RenderState::SaveRenderStates()
{
    for (StateValue &rkState : m_akRenderStates)
        rkState.m_uiSaved = rkState.m_uiCurrent;
}

void NiDX9RenderState::RestoreRenderState(D3DRENDERSTATETYPE _eState)
{
    // Tested here as well as in SetRenderState, because the saved value is read from the array
    // before that call is made.
    if (ui32x(_eState) < RENDER_STATES)
        SetRenderState(_eState, m_akRenderStates[_eState].m_uiSaved);
}

void NiDX9RenderState::RestoreAllRenderStates()
{
    // Walks all slots, including numbers that name no real state. Slots whose current and saved
    // values agree cause no device call.
    for (ui32x ui = 0; ui < RENDER_STATES; ui++)
        RestoreRenderState(D3DRENDERSTATETYPE(ui));
}

// The single path for render state changes after initialisation. Code that calls the device
// directly leaves the cache out of step, and a later change may then be filtered out as redundant.
void NiDX9RenderState::SetRenderState(D3DRENDERSTATETYPE _eState, ui32x _uiValue, bool _bSave)
{
    if (ui32x(_eState) >= RENDER_STATES)
        return;
    StateValue &rkState = m_akRenderStates[_eState];
    // Saved before the comparison, so the saved slot is refreshed even when the new value equals
    // the current one.
    if (_bSave)
        rkState.m_uiSaved = rkState.m_uiCurrent;
    if (rkState.m_uiCurrent != _uiValue)
    {
        rkState.m_uiCurrent = _uiValue;
        if (m_pkDevice)
            m_pkDevice->SetRenderState(_eState, _uiValue);
    }
}

ui32x NiDX9RenderState::GetRenderState(D3DRENDERSTATETYPE _eState) const
{
    // An out-of-range state reads as 0, which a caller cannot tell from a state whose value is 0.
    return ui32x(_eState) < RENDER_STATES ? m_akRenderStates[_eState].m_uiCurrent : 0;
}

ui32x NiDX9RenderState::GetSavedRenderState(D3DRENDERSTATETYPE _eState) const
{
    return ui32x(_eState) < RENDER_STATES ? m_akRenderStates[_eState].m_uiSaved : 0;
}

// ---- shaders, vertex formats and declarations ----

void NiDX9RenderState::InitShaderState()
{
    // In each pair, index 0 is the current value and index 1 the saved one. Nothing is sent to the
    // device, so this presumes that it has no shader or declaration bound, as after creation or a
    // reset.
    m_bDeclaration = false;
    m_auiFVF[0] = 0;
    m_auiFVF[1] = 1;
    m_apkDeclaration[0] = m_apkDeclaration[1] = nullptr;
    m_apkVertexShader[0] = m_apkVertexShader[1] = nullptr;
    m_apkPixelShader[0] = m_apkPixelShader[1] = nullptr;
    // These flags tell whether the saved slot was ever filled: 0 for the vertex shader, 1 for the
    // pixel shader, 2 for the declaration. They are needed because null is itself a valid saved
    // value.
    m_abSavedKnown[0] = m_abSavedKnown[1] = m_abSavedKnown[2] = false;
}

void NiDX9RenderState::SaveShaderState()
{
    // Covers the vertex format and declaration only. Shaders are saved one by one through the save
    // argument of their setters.
    m_auiFVF[1] = m_auiFVF[0];
    m_apkDeclaration[1] = m_apkDeclaration[0];
    m_abSavedKnown[2] = true;
}

void NiDX9RenderState::RestoreShaderState()
{
    // Order matters, since a vertex format and a declaration replace each other on the device. The
    // declaration is set last and wins if one was saved; if it is null, SetDeclaration ignores it
    // and the vertex format stays in force.
    RestoreFVF();
    RestoreDeclaration();
}

void NiDX9RenderState::SetPixelShader(IDirect3DPixelShader9 *_pkShader, bool _bSave)
{
    if (_bSave)
    {
        m_apkPixelShader[1] = m_apkPixelShader[0];
        m_abSavedKnown[1] = true;
    }
    if (m_apkPixelShader[0] != _pkShader)
    {
        m_apkPixelShader[0] = _pkShader;
        if (m_pkDevice)
            m_pkDevice->SetPixelShader(_pkShader);
    }
}

// With nothing saved, the fixed-function pipeline is restored by setting a null shader.
void NiDX9RenderState::RestorePixelShader() { SetPixelShader(m_abSavedKnown[1] ? m_apkPixelShader[1] : nullptr); }

// Removes a shader from both slots so that neither the device nor a later restore uses it again.
// Meant to be called before the shader is released.
void NiDX9RenderState::ClearPixelShader(IDirect3DPixelShader9 *_pkShader)
{
    if (m_apkPixelShader[0] == _pkShader)
    {
        m_apkPixelShader[0] = nullptr;
        if (m_pkDevice)
            m_pkDevice->SetPixelShader(nullptr);
    }
    if (m_apkPixelShader[1] == _pkShader)
    {
        m_apkPixelShader[1] = nullptr;
        // The saved slot now counts as known and null, so a restore unbinds the pixel shader.
        m_abSavedKnown[1] = true;
    }
}

void NiDX9RenderState::SetVertexShader(IDirect3DVertexShader9 *_pkShader, bool _bSave)
{
    if (_bSave)
    {
        m_apkVertexShader[1] = m_apkVertexShader[0];
        m_abSavedKnown[0] = true;
    }
    if (m_apkVertexShader[0] != _pkShader)
    {
        m_apkVertexShader[0] = _pkShader;
        if (m_pkDevice)
            m_pkDevice->SetVertexShader(_pkShader);
    }
}

void NiDX9RenderState::RestoreVertexShader() { SetVertexShader(m_abSavedKnown[0] ? m_apkVertexShader[1] : nullptr); }

void NiDX9RenderState::ClearVertexShader(IDirect3DVertexShader9 *_pkShader)
{
    if (m_apkVertexShader[0] == _pkShader)
    {
        m_apkVertexShader[0] = nullptr;
        if (m_pkDevice)
            m_pkDevice->SetVertexShader(nullptr);
    }
    if (m_apkVertexShader[1] == _pkShader)
    {
        m_apkVertexShader[1] = nullptr;
        m_abSavedKnown[0] = true;
    }
}

void NiDX9RenderState::SetFVF(ui32x _uiFVF, bool _bSave)
{
    // A cached match counts only while no declaration is in force. After SetFVF(A),
    // SetDeclaration(D) and SetFVF(A), the last call must reach the device although the cached
    // format is still A. The early return also skips the save.
    if (_uiFVF == 0 || (!m_bDeclaration && m_auiFVF[0] == _uiFVF))
        return;
    m_bDeclaration = false;
    if (_bSave)
        m_auiFVF[1] = m_auiFVF[0];
    m_auiFVF[0] = _uiFVF;
    if (m_pkDevice)
        m_pkDevice->SetFVF(_uiFVF);
}

void NiDX9RenderState::RestoreFVF() { SetFVF(m_auiFVF[1]); }

void NiDX9RenderState::ClearFVF(ui32x _uiFVF)
{
    // While a declaration is in force the cached formats are left as they are, and zero stands for
    // no format at all.
    if (_uiFVF == 0 || m_bDeclaration)
        return;
    if (m_auiFVF[0] == _uiFVF)
    {
        // The device always needs some format: position only stands in for none.
        m_auiFVF[0] = D3DFVF_XYZ;
        if (m_pkDevice)
            m_pkDevice->SetFVF(D3DFVF_XYZ);
    }
    if (m_auiFVF[1] == _uiFVF)
        m_auiFVF[1] = D3DFVF_XYZ;
}

void NiDX9RenderState::SetDeclaration(IDirect3DVertexDeclaration9 *_pkDeclaration, bool _bSave)
{
    // Null is ignored, so a declaration cannot be unset here; ClearDeclaration does that. As in
    // SetFVF, a repeat is filtered only while a declaration is the active kind.
    if (!_pkDeclaration || (m_bDeclaration && m_apkDeclaration[0] == _pkDeclaration))
        return;
    m_bDeclaration = true;
    if (_bSave)
    {
        m_apkDeclaration[1] = m_apkDeclaration[0];
        m_abSavedKnown[2] = true;
    }
    m_apkDeclaration[0] = _pkDeclaration;
    if (m_pkDevice)
        m_pkDevice->SetVertexDeclaration(_pkDeclaration);
}

void NiDX9RenderState::RestoreDeclaration()
{
    if (m_abSavedKnown[2])
        SetDeclaration(m_apkDeclaration[1]);
}

void NiDX9RenderState::ClearDeclaration(IDirect3DVertexDeclaration9 *_pkDeclaration)
{
    if (!_pkDeclaration || !m_bDeclaration)
        return;
    if (m_apkDeclaration[0] == _pkDeclaration)
    {
        // m_bDeclaration stays set, so the next non-zero format given to SetFVF is sent whatever
        // the cache holds.
        m_apkDeclaration[0] = nullptr;
        if (m_pkDevice)
            m_pkDevice->SetVertexDeclaration(nullptr);
    }
    if (m_apkDeclaration[1] == _pkDeclaration)
    {
        m_apkDeclaration[1] = nullptr;
        m_abSavedKnown[2] = true;
    }
}

// ---- texture stages and samplers ----

void NiDX9RenderState::InitTextureStageState()
{
    for (ui32x uiStage = 0; uiStage < m_uiMaxStages; uiStage++)
    {
        for (const auto &rkDefault : s_akStageDefaults)
        {
            ui32x uiValue = rkDefault.m_uiValue;
            // Each stage reads its own coordinate set by default, and stages after the first start
            // disabled. Stage 2 gets coordinate index 2 and D3DTOP_DISABLE for both operations,
            // stage 0 keeps the table's values.
            if (rkDefault.m_eState == D3DTSS_TEXCOORDINDEX)
                uiValue = uiStage;
            else if (uiStage > 0 && (rkDefault.m_eState == D3DTSS_COLOROP || rkDefault.m_eState == D3DTSS_ALPHAOP))
                uiValue = D3DTOP_DISABLE;
            m_aakStageStates[uiStage][rkDefault.m_eState] = {uiValue, uiValue};
            if (m_pkDevice)
                m_pkDevice->SetTextureStageState(uiStage, rkDefault.m_eState, uiValue);
        }
        for (ui32x uiState = 0; uiState < MAPPED_SAMPLER_STATES; uiState++)
        {
            ui32x uiValue = s_auiSamplerDefaults[uiState];
            m_aakSamplerStates[uiStage][uiState] = {uiValue, uiValue};
            // Compact sampler states count from 0 and Direct3D's from 1, hence the added one:
            // compact state 0 is D3DSAMP_ADDRESSU and 4 is D3DSAMP_MAGFILTER.
            if (m_pkDevice)
                m_pkDevice->SetSamplerState(uiStage, D3DSAMPLERSTATETYPE(uiState + 1), uiValue);
        }
    }
}

void NiDX9RenderState::SaveTextureStageState()
{
    for (ui32x uiStage = 0; uiStage < STAGES; uiStage++)
    {
        for (StateValue &rkState : m_aakStageStates[uiStage])
            rkState.m_uiSaved = rkState.m_uiCurrent;
        for (StateValue &rkState : m_aakSamplerStates[uiStage])
            rkState.m_uiSaved = rkState.m_uiCurrent;
    }
}

void NiDX9RenderState::RestoreTextureStageState(ui32x _uiStage, D3DTEXTURESTAGESTATETYPE _eState)
{
    if (_uiStage < STAGES && ui32x(_eState) < STAGE_STATES)
        SetTextureStageState(_uiStage, _eState, m_aakStageStates[_uiStage][_eState].m_uiSaved);
}

void NiDX9RenderState::RestoreAllTextureStageStates()
{
    for (ui32x uiStage = 0; uiStage < STAGES; uiStage++)
    {
        // Every stage slot is visited, not just the m_uiMaxStages that were initialised, which
        // matches the range SaveTextureStageState covers. Only slots that differ from their saved
        // value lead to device calls.
        for (ui32x uiState = 0; uiState < STAGE_STATES; uiState++)
            RestoreTextureStageState(uiStage, D3DTEXTURESTAGESTATETYPE(uiState));
        for (ui32x uiState = 0; uiState < SAMPLER_STATES; uiState++)
            RestoreSamplerState(uiStage, uiState);
    }
}

void NiDX9RenderState::SetTextureStageState(ui32x _uiStage, D3DTEXTURESTAGESTATETYPE _eState, ui32x _uiValue, bool _bSave)
{
    if (_uiStage >= STAGES || ui32x(_eState) >= STAGE_STATES)
        return;
    StateValue &rkState = m_aakStageStates[_uiStage][_eState];
    if (_bSave)
        rkState.m_uiSaved = rkState.m_uiCurrent;
    // Same filter as in SetRenderState, kept per stage, so equal values in different stages do not
    // hide one another.
    if (rkState.m_uiCurrent != _uiValue)
    {
        rkState.m_uiCurrent = _uiValue;
        if (m_pkDevice)
            m_pkDevice->SetTextureStageState(_uiStage, _eState, _uiValue);
    }
}

ui32x NiDX9RenderState::GetTextureStageState(ui32x _uiStage, D3DTEXTURESTAGESTATETYPE _eState) const
{
    return _uiStage < STAGES && ui32x(_eState) < STAGE_STATES ? m_aakStageStates[_uiStage][_eState].m_uiCurrent : 0;
}

void NiDX9RenderState::SetSamplerState(ui32x _uiSampler, ui32x _uiState, ui32x _uiValue, bool _bSave)
{
    if (_uiSampler >= STAGES || _uiState >= SAMPLER_STATES)
        return;
    StateValue &rkState = m_aakSamplerStates[_uiSampler][_uiState];
    // Saving happens whether or not the value changes, as for render and stage states: a
    // later restore must not bring back a value older than this pass.
    if (_bSave)
        rkState.m_uiSaved = rkState.m_uiCurrent;
    if (rkState.m_uiCurrent == _uiValue)
        return;
    rkState.m_uiCurrent = _uiValue;
    // States from MAPPED_SAMPLER_STATES up to SAMPLER_STATES live in the cache only. They can be
    // set, saved and read back, but have no Direct3D counterpart to send.
    if (m_pkDevice && _uiState < MAPPED_SAMPLER_STATES)
        m_pkDevice->SetSamplerState(_uiSampler, D3DSAMPLERSTATETYPE(_uiState + 1), _uiValue);
}

ui32x NiDX9RenderState::GetSamplerState(ui32x _uiSampler, ui32x _uiState) const
{
    return _uiSampler < STAGES && _uiState < SAMPLER_STATES ? m_aakSamplerStates[_uiSampler][_uiState].m_uiCurrent : 0;
}

ui32x NiDX9RenderState::GetSavedSamplerState(ui32x _uiSampler, ui32x _uiState) const
{
    return _uiSampler < STAGES && _uiState < SAMPLER_STATES ? m_aakSamplerStates[_uiSampler][_uiState].m_uiSaved : 0;
}

void NiDX9RenderState::RestoreSamplerState(ui32x _uiSampler, ui32x _uiState)
{
    if (_uiSampler < STAGES && _uiState < SAMPLER_STATES)
        SetSamplerState(_uiSampler, _uiState, m_aakSamplerStates[_uiSampler][_uiState].m_uiSaved);
}

void NiDX9RenderState::ClearTextureList()
{
    // Only forgets the pointers and makes no device call, unlike SetTexture with null. It fits a
    // device that has no textures bound, otherwise a following SetTexture with null would be
    // filtered out.
    for (IDirect3DBaseTexture9 *&rpkTexture : m_apkTextures)
        rpkTexture = nullptr;
}

void NiDX9RenderState::SetTexture(ui32x _uiStage, IDirect3DBaseTexture9 *_pkTexture)
{
    // Textures are compared by address and the cache takes no reference of its own, so owners
    // should call ClearTexture before releasing one.
    if (_uiStage >= STAGES || m_apkTextures[_uiStage] == _pkTexture)
        return;
    m_apkTextures[_uiStage] = _pkTexture;
    if (m_pkDevice)
        m_pkDevice->SetTexture(_uiStage, _pkTexture);
}

IDirect3DBaseTexture9 *NiDX9RenderState::GetTexture(ui32x _uiStage) const
{
    return _uiStage < STAGES ? m_apkTextures[_uiStage] : nullptr;
}

void NiDX9RenderState::ClearTexture(IDirect3DBaseTexture9 *_pkTexture)
{
    // The same texture may be bound to several stages, so the loop does not stop at the first
    // match.
    for (ui32x uiStage = 0; uiStage < STAGES; uiStage++)
        if (m_apkTextures[uiStage] == _pkTexture)
            SetTexture(uiStage, nullptr);
}

void NiDX9RenderState::DisableTextureStagesFrom(ui32x _uiFirstStage)
{
    ui32x uiStage = _uiFirstStage;
    // Both loops share the counter. With 2 stages, 4 textures and a first stage of 1, stage 1
    // loses its texture and both operations, then 2 and 3 lose only their textures, since they
    // have no fixed-function stage to disable.
    for (; uiStage < m_uiMaxStages; uiStage++)
    {
        SetTexture(uiStage, nullptr);
        SetTextureStageState(uiStage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        SetTextureStageState(uiStage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    for (; uiStage < m_uiMaxTextures; uiStage++)
        SetTexture(uiStage, nullptr);
}

// ---- vertex processing and initialisation ----

void NiDX9RenderState::SetSoftwareVertexProcessing(bool _bOn)
{
    // Direct3D allows switching only on a device created with mixed vertex processing, so on
    // others the request is ignored.
    if (!(m_dwBehaviourFlags & D3DCREATE_MIXED_VERTEXPROCESSING) || _bOn == m_bSoftwareVertexProcessing)
        return;
    m_bSoftwareVertexProcessing = _bOn;
    if (m_pkDevice)
        m_pkDevice->SetSoftwareVertexProcessing(_bOn ? TRUE : FALSE);
    // Unbinds whatever shader is current, so the caller has to set one again after a switch. Using
    // the clear method also removes the shader from the saved slot if it is there.
    ClearVertexShader(m_apkVertexShader[0]);
}

// Brings cache and device to a common starting point. The first four calls set up the cache and
// send the default tables, and must come first because the SetRenderState calls after them send
// only differences: cull mode changes from CCW to CW and is sent, while the solid fill mode
// already matches and is not.
void NiDX9RenderState::InitRenderState()
{
    InitRenderStates();
    InitShaderState();
    InitTextureStageState();
    ClearTextureList();
    m_pkLastMaterial = NiGetDefaultMaterialProperty();
    // Forces the next SetMaterial to reach the device even if it is given the default material
    // that was just recorded as the last one.
    m_bMaterialPending = true;
    SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    SetRenderState(D3DRS_ALPHAREF, 0);
    // Depth starts out neutral, with every pixel passing and nothing written, until a depth
    // property is applied.
    SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    SetRenderState(D3DRS_ZWRITEENABLE, 0);
    SetRenderState(D3DRS_DITHERENABLE, 0);
    SetRenderState(D3DRS_SPECULARENABLE, 0);
    SetRenderState(D3DRS_FOGENABLE, 0);
    // Table fog is used where the device offers it. Elsewhere the linear vertex mode below does
    // the work, and SetFog counts on finding it already set.
    SetRenderState(D3DRS_FOGTABLEMODE, (m_uiFlags & CAPS_TABLE_FOG) ? D3DFOG_LINEAR : D3DFOG_NONE);
    SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    SetRenderState(D3DRS_RANGEFOGENABLE, 0);
    SetRenderState(D3DRS_FOGCOLOR, 0);
    SetRenderState(D3DRS_NORMALIZENORMALS, 1);
    // The W-buffer is chosen only for 16-bit depth, where precision is scarce, and only if the
    // device supports it. Later depth properties follow m_uiUseWBuffer instead.
    SetRenderState(D3DRS_ZENABLE, (m_b16BitDepth && (m_uiFlags & CAPS_WBUFFER)) ? D3DZB_USEW : D3DZB_TRUE);
    SetRenderState(D3DRS_COLORVERTEX, 1);
    // The engine's default fog colour is black.
    m_afFogColor[0] = m_afFogColor[1] = m_afFogColor[2] = 0.0f;
    m_uiFogColor = 0xFF000000u;
}

// Returns string literals that the caller must not free. Codes outside the list, success codes
// included, give "UNKNOWN!".
const char *NiDX9RenderState::GetErrorString(HRESULT _hResult)
{
// The parameter is used with # and so is not expanded, which makes the text the symbol's name and
// not its number. Two codes with the same value would not compile, as they would be duplicate
// cases.
#define ZV_ERROR_NAME(code) \
    case code: return #code;
    switch (_hResult)
    {
        ZV_ERROR_NAME(E_FAIL)
        ZV_ERROR_NAME(E_OUTOFMEMORY)
        ZV_ERROR_NAME(E_INVALIDARG)
        ZV_ERROR_NAME(D3DERR_OUTOFVIDEOMEMORY)
        ZV_ERROR_NAME(D3DERR_WRONGTEXTUREFORMAT)
        ZV_ERROR_NAME(D3DERR_UNSUPPORTEDCOLOROPERATION)
        ZV_ERROR_NAME(D3DERR_UNSUPPORTEDCOLORARG)
        ZV_ERROR_NAME(D3DERR_UNSUPPORTEDALPHAOPERATION)
        ZV_ERROR_NAME(D3DERR_UNSUPPORTEDALPHAARG)
        ZV_ERROR_NAME(D3DERR_TOOMANYOPERATIONS)
        ZV_ERROR_NAME(D3DERR_CONFLICTINGTEXTUREFILTER)
        ZV_ERROR_NAME(D3DERR_UNSUPPORTEDFACTORVALUE)
        ZV_ERROR_NAME(D3DERR_CONFLICTINGRENDERSTATE)
        ZV_ERROR_NAME(D3DERR_UNSUPPORTEDTEXTUREFILTER)
        ZV_ERROR_NAME(D3DERR_CONFLICTINGTEXTUREPALETTE)
        ZV_ERROR_NAME(D3DERR_DRIVERINTERNALERROR)
        ZV_ERROR_NAME(D3DERR_NOTFOUND)
        ZV_ERROR_NAME(D3DERR_MOREDATA)
        ZV_ERROR_NAME(D3DERR_DEVICELOST)
        ZV_ERROR_NAME(D3DERR_DEVICENOTRESET)
        ZV_ERROR_NAME(D3DERR_NOTAVAILABLE)
        ZV_ERROR_NAME(D3DERR_INVALIDDEVICE)
        ZV_ERROR_NAME(D3DERR_INVALIDCALL)
    default:
        return "UNKNOWN!";
    }
#undef ZV_ERROR_NAME
}
