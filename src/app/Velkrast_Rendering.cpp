// The rendering start-up of the game object: the frame slot, the DirectX check, the renderer
// and the services drawn with it, and the hardware tables of the option menus.
#include "app/Velkrast.h"
#include "app/GameWorld.h"
#include "app/Zvm_Globals.h"
#include "basic/Assert.h"
#include "app/Zvm_Script.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_Manager.h"
#include "platform/Plat_Debug.h"
#include "platform/d3d9/D3D9.h"

namespace
{
constexpr i32x s_iAdapters = 0x17;
constexpr i32x s_iResolutions = 0x32;
constexpr i32x s_iMultisamples = 0xD8;

bool fn_bKeepMode(const D3DDISPLAYMODE &_roMode, ui32x _uiDepth)
{
    static const ui32x s_a_a2_uiSizes[][2] = {{800, 600}, {1024, 768}, {1280, 960}, {1280, 1024}, {1600, 1200}};
    for (const auto &ra2_uiSize : s_a_a2_uiSizes)
        if (_roMode.Width == ra2_uiSize[0] && _roMode.Height == ra2_uiSize[1])
            return _uiDepth >= 32 || _roMode.Width < 1024;
    return false;
}

ui32x fn_uiDepthOf(D3DFORMAT _eFormat)
{
    switch (_eFormat)
    {
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return 16;
    default:
        return 32;
    }
}

void fn_vClearTable(DBS_CDatabase *_poLocal, i32x _iTable)
{
    DBS_CAccessor oTable(_poLocal, (_iTable << 8) | 1);
    if (oTable.GetNumRows() > 0)
        oTable.DeleteAllRows();
}
} // namespace

void CVelkrast::s_fn_vRecordHardware(DBS_CDatabase *_poLocal, IDirect3D9 *_poDirect3D)
{
    if (!_poLocal || !_poDirect3D)
        return;
    fn_vClearTable(_poLocal, s_iAdapters);
    fn_vClearTable(_poLocal, s_iResolutions);
    fn_vClearTable(_poLocal, s_iMultisamples);
    DBS_CAccessor oAdapter(_poLocal, 0x1701);
    DBS_CAccessor oResolution(_poLocal, 0x3201), oWidth(_poLocal, 0x3202), oHeight(_poLocal, 0x3203), oDepth(_poLocal, 0x3204);
    DBS_CAccessor oSample(_poLocal, 0xD801), oType(_poLocal, 0xD802);
    i32x iResolutionKey = 0, iSampleKey = 0;
    static const D3DFORMAT s_a_eFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    for (UINT uiAdapter = 0; uiAdapter < _poDirect3D->GetAdapterCount(); uiAdapter++)
    {
        D3DADAPTER_IDENTIFIER9 oIdentifier = {};
        _poDirect3D->GetAdapterIdentifier(uiAdapter, 0, &oIdentifier);
        oIdentifier.Description[sizeof(oIdentifier.Description) - 1] = 0;
        const i32x iAdapterKey = i32x(uiAdapter) + 1;
        oAdapter.AddRow(EROW_Index, iAdapterKey);
        oAdapter.szSet(EROW_Key, iAdapterKey, oIdentifier.Description);
        for (D3DFORMAT eFormat : s_a_eFormats)
            for (UINT uiMode = 0; uiMode < _poDirect3D->GetAdapterModeCount(uiAdapter, eFormat); uiMode++)
            {
                D3DDISPLAYMODE oMode = {};
                if (FAILED(_poDirect3D->EnumAdapterModes(uiAdapter, eFormat, uiMode, &oMode)))
                    continue;
                const ui32x uiDepth = fn_uiDepthOf(oMode.Format);
                if (!fn_bKeepMode(oMode, uiDepth))
                    continue;
                const i32x iKey = ++iResolutionKey;
                oResolution.AddRow(EROW_Index, iKey);
                oResolution.iSet(EROW_Key, iKey, iAdapterKey);
                oWidth.iSet(EROW_Key, iKey, i32x(oMode.Width));
                oHeight.iSet(EROW_Key, iKey, i32x(oMode.Height));
                oDepth.iSet(EROW_Key, iKey, i32x(uiDepth));
            }
        for (i32x iType = 0; iType <= 16; iType++)
        {
            if (FAILED(_poDirect3D->CheckDeviceMultiSampleType(uiAdapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_TYPE(iType), nullptr)))
                continue;
            const i32x iKey = ++iSampleKey;
            oSample.AddRow(EROW_Index, iKey);
            oSample.iSet(EROW_Key, iKey, iAdapterKey);
            oType.iSet(EROW_Key, iKey, iType);
        }
    }
}

Velkrast_ERendering CVelkrast::m_fn_eInitRendering(i32x &_riExitCode)
{
    m_oSlotPhysicTick.Bind1(this, &CVelkrast::m_fn_iPhysicTick, "PhysicTick");
    RegSignal_PhysicTick()->Connect(&m_oSlotPhysicTick, true);
    if (g_poDatabaseManager)
        g_poDatabaseManager->SetNumObsoleteQueries(32);

    Log::m_fn_poPrintLine("Check DX version");
    HMODULE hDirect3D = LoadLibrary("d3d9.dll");
    IDirect3D9 *poDirect3D = hDirect3D ? Direct3DCreate9(D3D_SDK_VERSION) : nullptr;
    Log::m_fn_poPrintLine("Check DX version asked");
    if (!poDirect3D)
    {
        if (hDirect3D)
            FreeLibrary(hDirect3D);
        Plat_fn_iMessageBox("You need DirectX 9.0c or higher installed to play this game", "Wrong DirectX version", PLAT_MB_OK | PLAT_MB_ICONWARNING);
        // A missing DirectX is a failed start, whatever the shell once answered.
        _riExitCode = 1;
        return Velkrast_ERendering::EndProcess;
    }
    Log::m_fn_poPrintLine("Check DX version OK, renderer creation");
    Zvm_fn_vTrace("seam renderer");
    Log::m_fn_poPrintLine("Renderer created");
    Zvm_fn_vTrace("seam shader library and bloc manager");
    Zvm_fn_vTrace("seam director camera");
    m_oCursorImage = "./ZV_Gui/mouse/Mouse_hard.tga";
    Zvm_fn_vTrace("cursor %s", m_oCursorImage.c_str());
    if (!m_poGameWorld->m_fn_bInit(false))
    {
        ZV_ASSERT(false, "erreur lors de la cr\xe9" "ation du monde");
        poDirect3D->Release();
        FreeLibrary(hDirect3D);
        return Velkrast_ERendering::Failed;
    }
    Zvm_fn_vTrace("game world");
    Zvm_fn_vTrace("seam game world rendering, draw device's renderer, scene step");
    s_fn_vRecordHardware(g_poLocalDatabase, poDirect3D);
    Zvm_fn_vTrace("hardware tables");
    poDirect3D->Release();
    FreeLibrary(hDirect3D);
    return Velkrast_ERendering::Ready;
}
