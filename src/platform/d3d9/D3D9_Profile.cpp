// Machine profiles (the presets tests start from), the test hooks and the module layer that
// stands in for loading "D3D9.DLL" and finding "Direct3DCreate9".
#include "platform/d3d9/D3D9_Test.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <strings.h>

// These identifiers are compared byte for byte by the QueryInterface methods of surfaces and
// textures, so a changed digit turns a supported query into E_NOINTERFACE.
const GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID IID_IDirect3DTexture9 = {0x85C31227, 0x3DE5, 0x4F00, {0x9B, 0x3A, 0xF1, 0x1A, 0xC3, 0x8C, 0x18, 0xB5}};
const GUID IID_IDirect3DCubeTexture9 = {0xFFF32F81, 0xD953, 0x473A, {0x92, 0x23, 0x93, 0xD6, 0x52, 0xAB, 0xA9, 0x3F}};
const GUID IID_IDirect3DBaseTexture9 = {0x580CA87E, 0x1D3C, 0x4D54, {0x99, 0x1D, 0xB7, 0xD3, 0xE3, 0xC2, 0x98, 0xCE}};
const GUID IID_IDirect3DDevice9 = {0xD0223B96, 0xBF7A, 0x43FD, {0x92, 0xBD, 0xA4, 0x3B, 0x0D, 0x82, 0xB9, 0xEB}};

namespace {

// Builds the fullest profile. The other three builders start from a copy of it and then lower or
// remove entries, so a change here reaches every preset whose builder does not override the same
// field.
D3D9_SProfile s_fn_oMakeSm3()
{
    D3D9_SProfile o;
    o.m_oName = "sm3";
    // The identifier is a plain C structure, so it is zeroed before the strings and numbers go in;
    // otherwise fields not assigned below would hold stack garbage.
    std::memset(&o.m_oIdentifier, 0, sizeof(o.m_oIdentifier));
    std::strcpy(o.m_oIdentifier.Driver, "zvd3d9.dll");
    std::strcpy(o.m_oIdentifier.Description, "Zvm2005 Direct3D 9 over OpenGL (sm3)");
    std::strcpy(o.m_oIdentifier.DeviceName, "\\\\.\\DISPLAY1");
    o.m_oIdentifier.VendorId = 0x5A56;
    o.m_oIdentifier.DeviceId = 0x0300;
    // Four 16-bit fields packed from the top word down: 0x0006, 0x000E, 0x000A and 0x0000 read as
    // driver version 6.14.10.0.
    o.m_oIdentifier.DriverVersion.QuadPart = 0x0006000E000A0000LL;
    o.m_oDesktop = {1280, 1024, 60, D3DFMT_X8R8G8B8};
    const D3DFORMAT aDisplay[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    const UINT aSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    // Three formats, four sizes and three refresh rates give 36 modes, grouped by format, then
    // size, then rate.
    for (D3DFORMAT eFormat : aDisplay) {
        o.m_oFullscreenDisplayFormats.push_back(eFormat);
        for (auto &aSize : aSizes)
            for (UINT uiRate : {60u, 70u, 85u})
                o.m_oModes.push_back({aSize[0], aSize[1], uiRate, eFormat});
    }
    D3DCAPS9 &c = o.m_oCaps;
    // Zeroing first means that a capability not assigned below is reported as absent or 0, so a
    // new capability has to be switched on explicitly.
    std::memset(&c, 0, sizeof(c));
    c.DeviceType = D3DDEVTYPE_HAL;
    c.Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ALL;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                          D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_TSSARGTEMP |
                          D3DPMISCCAPS_PERSTAGECONSTANT | D3DPMISCCAPS_SEPARATEALPHABLEND |
                          D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS | D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING;
    c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                   D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_ANISOTROPY |
                   D3DPRASTERCAPS_WBUFFER | D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG | D3DPRASTERCAPS_SCISSORTEST |
                   D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
    c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
    c.SrcBlendCaps = c.DestBlendCaps = 0x3FFF;
    c.ShadeCaps = 0x00084208;
    // In Direct3D 9 the power-of-two and square-only bits are restrictions, so leaving them out
    // advertises textures of free size; adding such a bit would take something away.
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                    D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP |
                    D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    c.TextureFilterCaps = c.CubeTextureFilterCaps = c.VolumeTextureFilterCaps = 0x03030700;
    c.TextureAddressCaps = c.VolumeTextureAddressCaps = 0x3F;
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxVolumeExtent = 256;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 4096;
    c.MaxAnisotropy = 16;
    c.MaxVertexW = 1e10f;
    c.StencilCaps = 0x1FF;
    c.FVFCaps = 8;
    c.TextureOpCaps = 0x03FFFFFF;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                             D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER | D3DVTXPCAPS_TEXGEN_SPHEREMAP;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = 6;
    c.MaxVertexBlendMatrices = 4;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(3, 0);
    c.MaxVertexShaderConst = 256;
    c.PixelShaderVersion = D3DPS_VERSION(3, 0);
    c.PixelShader1xMaxValue = 65504.0f;
    c.NumberOfAdaptersInGroup = 1;
    c.DeclTypes = 0x3FF;
    c.NumSimultaneousRTs = 4;
    c.StretchRectFilterCaps = 0x03000300;
    // The aggregate order matters here: flags, dynamic flow control depth, temporaries, static
    // flow control depth. The 24 is therefore the dynamic depth that the sm2 and swvp builders set
    // back to 0.
    c.VS20Caps = {1, 24, 32, 4};
    c.PS20Caps = {0x1F, 24, 32, 4, 512};
    c.MaxVShaderInstructionsExecuted = c.MaxPShaderInstructionsExecuted = 65535;
    c.MaxVertexShader30InstructionSlots = c.MaxPixelShader30InstructionSlots = 512;

    const ui32x uiColour = D3D9_USE_TEXTURE | D3D9_USE_CUBE | D3D9_USE_VOLUME | D3D9_USE_OFFSCREEN;
    const ui32x uiTarget = uiColour | D3D9_USE_RT_TEXTURE | D3D9_USE_RT_CUBE | D3D9_USE_RT_SURFACE;
    // Each rule pairs a format with a mask of the uses it allows. Compressed, signed and luminance
    // formats can be textures and offscreen surfaces but not targets, and D24S8 is the one depth
    // format that can also be a texture.
    o.m_oFormats = {
        {D3DFMT_X1R5G5B5, uiTarget}, {D3DFMT_R5G6B5, uiTarget}, {D3DFMT_X8R8G8B8, uiTarget},
        {D3DFMT_A1R5G5B5, uiTarget}, {D3DFMT_A4R4G4B4, uiTarget}, {D3DFMT_A8R8G8B8, uiTarget},
        {D3DFMT_DXT1, uiColour}, {D3DFMT_DXT3, uiColour}, {D3DFMT_DXT5, uiColour},
        {D3DFMT_V8U8, uiColour}, {D3DFMT_L6V5U5, uiColour}, {D3DFMT_X8L8V8U8, uiColour},
        {D3DFMT_Q8W8V8U8, uiColour}, {D3DFMT_V16U16, uiColour},
        {D3DFMT_L8, uiColour}, {D3DFMT_A8L8, uiColour}, {D3DFMT_A8, uiColour}, {D3DFMT_G16R16, uiColour},
        {D3DFMT_A16B16G16R16, uiColour},
        {D3DFMT_R16F, uiTarget}, {D3DFMT_G16R16F, uiTarget}, {D3DFMT_A16B16G16R16F, uiTarget},
        {D3DFMT_R32F, uiTarget}, {D3DFMT_G32R32F, uiTarget}, {D3DFMT_A32B32G32R32F, uiTarget},
        {D3DFMT_D16, D3D9_USE_DEPTH}, {D3DFMT_D24S8, D3D9_USE_DEPTH | D3D9_USE_DEPTH_TEXTURE},
        {D3DFMT_D24X8, D3D9_USE_DEPTH}, {D3DFMT_D24X4S4, D3D9_USE_DEPTH},
    };
    o.m_uiMultiSampleMask = 0x1 | 0x2 | 0x8;
    o.m_uiNonMaskableQualities = 2;
    return o;
}

// Lowers a copy of sm3 to shader version 2.0. The format table, display modes and multisample
// settings stay those of the base profile.
D3D9_SProfile s_fn_oMakeSm2()
{
    D3D9_SProfile o = s_fn_oMakeSm3();
    o.m_oName = "sm2";
    std::strcpy(o.m_oIdentifier.Description, "Zvm2005 Direct3D 9 over OpenGL (sm2)");
    o.m_oCaps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    o.m_oCaps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    o.m_oCaps.NumSimultaneousRTs = 1;
    // Both flags describe drawing to several targets at once, so they go together with the limit
    // of one target set above.
    o.m_oCaps.PrimitiveMiscCaps &= ~(D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS | D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING);
    o.m_oCaps.VS20Caps.DynamicFlowControlDepth = 0;
    o.m_oCaps.PS20Caps.DynamicFlowControlDepth = 0;
    return o;
}

// Describes a fixed-function device with two texture stages and a 16-bit desktop. Bits are masked
// out rather than whole masks assigned, so whatever is added to the base profile shows up here
// too.
D3D9_SProfile s_fn_oMakeFf2()
{
    D3D9_SProfile o = s_fn_oMakeSm3();
    o.m_oName = "ff2";
    std::strcpy(o.m_oIdentifier.Description, "Zvm2005 Direct3D 9 over OpenGL (ff2)");
    o.m_oDesktop = {1024, 768, 60, D3DFMT_R5G6B5};
    D3DCAPS9 &c = o.m_oCaps;
    // In the Direct3D headers the version macros also set the high word, so version 0.0 is
    // 0xFFFE0000 for vertex shaders and 0xFFFF0000 for pixel shaders. Code looking for missing
    // shaders has to compare through the macros, not with plain zero.
    c.VertexShaderVersion = D3DVS_VERSION(0, 0);
    c.PixelShaderVersion = D3DPS_VERSION(0, 0);
    c.MaxVertexShaderConst = 0;
    c.MaxTextureBlendStages = 2;
    c.MaxSimultaneousTextures = 2;
    c.MaxVertexBlendMatrices = 2;
    c.NumSimultaneousRTs = 1;
    c.TextureOpCaps &= ~(D3DTEXOPCAPS_BLENDTEXTUREALPHA | D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE);
    c.TextureCaps &= ~D3DPTEXTURECAPS_MIPCUBEMAP;
    c.RasterCaps &= ~(D3DPRASTERCAPS_WBUFFER | D3DPRASTERCAPS_WFOG);
    c.PrimitiveMiscCaps &= ~(D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS | D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING);
    c.VS20Caps = {};
    c.PS20Caps = {};
    const D3DFORMAT aDropped[] = {D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_V8U8, D3DFMT_L6V5U5, D3DFMT_X8L8V8U8,
                                  D3DFMT_Q8W8V8U8, D3DFMT_V16U16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4};
    // Removes ten of the 29 inherited rules. DXT1 remains as the only compressed format and D16 as
    // the only depth format; the signed bump formats go along with the bump operations cleared
    // above.
    std::erase_if(o.m_oFormats, [&](const D3D9_SFormatRule &r) {
        return std::find(std::begin(aDropped), std::end(aDropped), r.m_eFormat) != std::end(aDropped);
    });
    o.m_uiMultiSampleMask = 0;
    o.m_uiNonMaskableQualities = 0;
    return o;
}

// Describes a device without hardware vertex processing that still runs 2.0 pixel shaders, so the
// vertex and pixel versions must be tested separately.
D3D9_SProfile s_fn_oMakeSwvp()
{
    D3D9_SProfile o = s_fn_oMakeSm3();
    o.m_oName = "swvp";
    std::strcpy(o.m_oIdentifier.Description, "Zvm2005 Direct3D 9 over OpenGL (swvp)");
    D3DCAPS9 &c = o.m_oCaps;
    // A pure device depends on hardware vertex processing, so the two bits are cleared as a pair.
    c.DevCaps &= ~(D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE);
    c.VertexShaderVersion = D3DVS_VERSION(0, 0);
    c.MaxVertexShaderConst = 0;
    c.MaxVertexBlendMatrices = 0;
    c.PixelShaderVersion = D3DPS_VERSION(2, 0);
    c.NumSimultaneousRTs = 1;
    c.VS20Caps = {};
    c.PS20Caps.DynamicFlowControlDepth = 0;
    // This is the only builder that touches these flags; the other presets keep the defaults of
    // the structure.
    o.m_bPureHardware = o.m_bHardware = o.m_bMixed = false;
    return o;
}

// The order counts: entry 0 is both the profile in force at the start and the fallback for an
// unknown name.
struct SPresets {
    D3D9_SProfile m_aProfiles[4] = {s_fn_oMakeSm3(), s_fn_oMakeSm2(), s_fn_oMakeFf2(), s_fn_oMakeSwvp()};
};

const SPresets &s_fn_roPresets()
{
    // A local static is built on first use, so the presets are ready even when another file's
    // static initialiser asks for them.
    static const SPresets s_oPresets;
    return s_oPresets;
}

D3D9_SProfile &s_fn_roCurrent()
{
    // This is a copy, so replacing the current profile leaves the presets as they were.
    static D3D9_SProfile s_oCurrent = s_fn_roPresets().m_aProfiles[0];
    return s_oCurrent;
}

std::set<std::string> &s_fn_roMissing()
{
    // Library names and export names share this one set, all in upper case.
    static std::set<std::string> s_oMissing;
    return s_oMissing;
}

// Gives the key form used by the module tables. Null becomes an empty string, and the cast to
// unsigned char is needed because toupper is undefined for negative char values.
std::string s_fn_oUpper(const char *_sz)
{
    std::string o = _sz ? _sz : "";
    for (char &c : o)
        c = (char)toupper((unsigned char)c);
    return o;
}

// The one library the layer knows; its handle is the address of this marker.
char s_cD3D9Module;

// Libraries other stand-ins make present, by upper-case name; the handle is the record's address.
std::map<std::string, std::unique_ptr<char>> &s_fn_roAdded()
{
    // The handle is the address of the heap-allocated char, which stays put while the map grows
    // and changes.
    static std::map<std::string, std::unique_ptr<char>> s_oAdded;
    return s_oAdded;
}

// Exports of the added libraries, by "MODULE!EXPORT" in upper case.
std::map<std::string, void *> &s_fn_roExports()
{
    static std::map<std::string, void *> s_oExports;
    return s_oExports;
}

} // namespace

// Looks a preset up by exact, case-sensitive name. Null or an unknown name gives sm3 instead of an
// error, so a misspelt name goes unnoticed; "SM2" also yields sm3.
const D3D9_SProfile &D3D9_fn_roPreset(const char *_szName)
{
    const SPresets &roPresets = s_fn_roPresets();
    for (const D3D9_SProfile &roProfile : roPresets.m_aProfiles)
        if (_szName && roProfile.m_oName == _szName)
            return roProfile;
    return roPresets.m_aProfiles[0];
}

// Overwrites the one current object in place, so references handed out earlier by
// D3D9_fn_roCurrentProfile stay valid and show the new values.
void D3D9_fn_vSetProfile(const D3D9_SProfile &_roProfile) { s_fn_roCurrent() = _roProfile; }
const D3D9_SProfile &D3D9_fn_roCurrentProfile() { return s_fn_roCurrent(); }

D3D9_STestHooks &D3D9_fn_roHooks()
{
    static D3D9_STestHooks s_oHooks;
    return s_oHooks;
}

// Clears counters, logs, planned failures and the cooperative-level script. The current profile
// and the missing-module set are not touched, so a test that changes those must restore them
// itself.
void D3D9_fn_vResetHooks()
{
    D3D9_STestHooks &roHooks = D3D9_fn_roHooks();
    roHooks.m_oCalls.clear();
    std::fill(std::begin(roHooks.m_aRenderStateSets), std::end(roHooks.m_aRenderStateSets), 0u);
    roHooks.m_oLockFlags.clear();
    roHooks.m_uiProgramsCompiled = 0;
    roHooks.m_uiProgramSwitches = 0;
    roHooks.m_uiLastProgram = 0;
    roHooks.m_uiDraws = 0;
    roHooks.m_bLog = false;
    roHooks.m_oLog.clear();
    roHooks.m_oFail.clear();
    roHooks.m_oCooperativeScript.clear();
}

// Planned failures are keyed by method name, and planning another for the same name replaces the
// first. Locks of surfaces, volumes, textures and buffers all go by the name "Lock".
void D3D9_fn_vFailNthCall(const char *_szMethod, ui32x _uiN, HRESULT _hResult)
{
    D3D9_fn_roHooks().m_oFail[_szMethod] = {_uiN, _hResult};
}

ui32x D3D9_fn_uiCalls(const char *_szMethod)
{
    auto &roCalls = D3D9_fn_roHooks().m_oCalls;
    // Searches instead of indexing, so asking about a method that was not called adds no entry.
    auto it = roCalls.find(_szMethod);
    return it == roCalls.end() ? 0 : it->second;
}

// Hides or restores a library or an export, whatever the case of the name. Direct3D itself must be
// named "D3D9.DLL", since the loader checks that entry for both spellings it accepts.
void D3D9_fn_vSetModuleMissing(const char *_szName, bool _bMissing)
{
    if (_bMissing)
        s_fn_roMissing().insert(s_fn_oUpper(_szName));
    else
        s_fn_roMissing().erase(s_fn_oUpper(_szName));
}

// Looks among the added libraries first, so one added under the name "D3D9.DLL" takes precedence
// over the built-in module. Nothing is counted: loading twice gives the same handle.
HMODULE Plat_fn_hLoadLibrary(const char *_szName)
{
    if (!_szName)
        return nullptr;
    std::string oName = s_fn_oUpper(_szName);
    auto it = s_fn_roAdded().find(oName);
    if (it != s_fn_roAdded().end())
        return s_fn_roMissing().count(oName) ? nullptr : reinterpret_cast<HMODULE>(it->second.get());
    if (oName != "D3D9.DLL" && oName != "D3D9")
        return nullptr;
    if (s_fn_roMissing().count("D3D9.DLL"))
        return nullptr;
    return reinterpret_cast<HMODULE>(&s_cD3D9Module);
}

void *Plat_fn_pGetProcAddress(HMODULE _hModule, const char *_szName)
{
    if (!_szName)
        return nullptr;
    // The table is keyed by name while the caller has only a handle, so the records are walked
    // until an address matches.
    for (auto &roEntry : s_fn_roAdded())
        if (_hModule && _hModule == reinterpret_cast<HMODULE>(roEntry.second.get()))
        {
            // For module "FOO.DLL" and export "Bar" the key is "FOO.DLL!BAR". The missing set is
            // asked for the export name alone, so hiding an export hides it in every module.
            auto it = s_fn_roExports().find(roEntry.first + "!" + s_fn_oUpper(_szName));
            return it == s_fn_roExports().end() || s_fn_roMissing().count(s_fn_oUpper(_szName)) ? nullptr : it->second;
        }
    if (_hModule != reinterpret_cast<HMODULE>(&s_cD3D9Module))
        return nullptr;
    std::string oName = s_fn_oUpper(_szName);
    if (oName != "DIRECT3DCREATE9" || s_fn_roMissing().count(oName))
        return nullptr;
    return reinterpret_cast<void *>(&Direct3DCreate9);
}

// Only reports whether the handle is known. Nothing is unloaded, so the handle goes on working
// after the call.
bool Plat_fn_bFreeLibrary(HMODULE _hModule)
{
    if (_hModule == reinterpret_cast<HMODULE>(&s_cD3D9Module))
        return true;
    for (auto &roEntry : s_fn_roAdded())
        if (_hModule == reinterpret_cast<HMODULE>(roEntry.second.get()))
            return true;
    return false;
}

// Adding a name again returns the existing handle, because a record is allocated only for an empty
// slot. Just the address of the char is used, not its value.
HMODULE Plat_fn_hAddModule(const char *_szName)
{
    if (!_szName)
        return nullptr;
    auto &roSlot = s_fn_roAdded()[s_fn_oUpper(_szName)];
    if (!roSlot)
        roSlot.reset(new char(0));
    return reinterpret_cast<HMODULE>(roSlot.get());
}

// The module need not have been added yet, since exports are stored by name. A second call for the
// same pair replaces the function; a null name is ignored.
void Plat_fn_vAddExport(const char *_szModule, const char *_szExport, void *_pFunction)
{
    if (_szModule && _szExport)
        s_fn_roExports()[s_fn_oUpper(_szModule) + "!" + s_fn_oUpper(_szExport)] = _pFunction;
}

void Plat_fn_vRemoveModule(const char *_szName)
{
    // Only the module record is erased. Its exports stay in their own table and can be found again
    // once a module of the same name is added.
    if (_szName)
        s_fn_roAdded().erase(s_fn_oUpper(_szName));
}
