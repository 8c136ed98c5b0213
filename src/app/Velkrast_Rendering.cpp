// The rendering start-up of the game object: the frame slot, the DirectX check, the renderer
// and the services drawn with it, and the hardware tables of the option menus.
#include "app/Velkrast.h"
#include "app/GameWorld.h"
#include "app/NiGuiDevice.h"
#include "app/Zvm_Globals.h"
#include "app/Zvm_Script.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "data/File.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "gameframework/GFDebug.h"
#include "gameframework/GFRenderer.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/ZV_ShaderLib.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_Manager.h"
#include "platform/Plat_Debug.h"
#include "platform/d3d9/D3D9.h"

namespace
{
// Brings up the Direct3D 9 renderer and what is drawn with it, and takes it down again.
// m_fn_vReadRenderingContext turns the graphic settings into the size and full-screen members, so
// it has to run before m_fn_eInitRendering, whose renderer creation reads them.
// m_fn_eInitRendering checks DirectX, creates the renderer and the cursor, starts the game world
// and last fills the hardware tables; its result tells the caller whether to go on. After that the
// game world's output signal runs m_fn_iSceneStep, which draws and shows one frame.
constexpr i32x s_iAdapters = 0x17;
constexpr i32x s_iResolutions = 0x32;
constexpr i32x s_iMultisamples = 0xD8;
constexpr ui32x s_uiFlagsWindowed = 32;
constexpr ui32x s_uiFlagsFullScreen = 36;
// The frame buffer format applies to full screen only: a bit depth of exactly 16 in the context
// picks the first value, anything else the second.
constexpr ui32x s_uiFrameBuffer16 = 4;
constexpr ui32x s_uiFrameBuffer32 = 3;

// A mode is kept when its size matches one of the five pairs exactly and its depth suits it.
// 16-bit modes pass only below a width of 1024, so 800x600 is kept at both depths while 1024x768
// at 16 bits is dropped.
bool fn_bKeepMode(const D3DDISPLAYMODE &_roMode, ui32x _uiDepth)
{
    static const ui32x s_a_a2_uiSizes[][2] = {{800, 600}, {1024, 768}, {1280, 960}, {1280, 1024}, {1600, 1200}};
    for (const auto &ra2_uiSize : s_a_a2_uiSizes)
        if (_roMode.Width == ra2_uiSize[0] && _roMode.Height == ra2_uiSize[1])
            return _uiDepth >= 32 || _roMode.Width < 1024;
    return false;
}

// The two 5-5-5 formats count as 16 bits although one of them leaves a bit unused. Every format
// not listed counts as 32.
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

// An accessor id is the table number shifted left by 8 with the column in the low byte: table 0x17
// and column 1 give 0x1701. Column 1 is enough here, since the rows are deleted whole.
void fn_vClearTable(DBS_CDatabase *_poLocal, i32x _iTable)
{
    DBS_CAccessor oTable(_poLocal, (_iTable << 8) | 1);
    if (oTable.GetNumRows() > 0)
        oTable.DeleteAllRows();
}
} // namespace

// Rebuilds three tables: adapters, display modes and multisample types. Mode and sample rows carry
// the key of their adapter in column 1, which is how a reader finds the rows of one card. With
// either pointer null the old rows stay as they are.
void CVelkrast::s_fn_vRecordHardware(DBS_CDatabase *_poLocal, IDirect3D9 *_poDirect3D)
{
    if (!_poLocal || !_poDirect3D)
        return;
    // The old rows go first because the keys below start again at 1 and would meet those of an
    // earlier run.
    fn_vClearTable(_poLocal, s_iAdapters);
    fn_vClearTable(_poLocal, s_iResolutions);
    fn_vClearTable(_poLocal, s_iMultisamples);
    DBS_CAccessor oAdapter(_poLocal, 0x1701);
    DBS_CAccessor oResolution(_poLocal, 0x3201), oWidth(_poLocal, 0x3202), oHeight(_poLocal, 0x3203), oDepth(_poLocal, 0x3204);
    DBS_CAccessor oSample(_poLocal, 0xD801), oType(_poLocal, 0xD802);
    // Both counters run on across the adapters, so a key stays unique in its table. If adapter 1
    // fills resolution keys 1 to 12, adapter 2 starts at 13.
    i32x iResolutionKey = 0, iSampleKey = 0;
    static const D3DFORMAT s_a_eFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    for (UINT uiAdapter = 0; uiAdapter < _poDirect3D->GetAdapterCount(); uiAdapter++)
    {
        // The structure starts zeroed, so a failed query records an empty description instead of
        // stack contents.
        D3DADAPTER_IDENTIFIER9 oIdentifier = {};
        _poDirect3D->GetAdapterIdentifier(uiAdapter, 0, &oIdentifier);
        oIdentifier.Description[sizeof(oIdentifier.Description) - 1] = 0;
        // Direct3D counts adapters from 0 and the tables from 1: adapter 0 is stored under key 1.
        const i32x iAdapterKey = i32x(uiAdapter) + 1;
        oAdapter.AddRow(EROW_Index, iAdapterKey);
        oAdapter.szSet(EROW_Key, iAdapterKey, oIdentifier.Description);
        for (D3DFORMAT eFormat : s_a_eFormats)
            for (UINT uiMode = 0; uiMode < _poDirect3D->GetAdapterModeCount(uiAdapter, eFormat); uiMode++)
            {
                D3DDISPLAYMODE oMode = {};
                if (FAILED(_poDirect3D->EnumAdapterModes(uiAdapter, eFormat, uiMode, &oMode)))
                    continue;
                // The depth comes from the format the mode reports, not from the format asked for.
                const ui32x uiDepth = fn_uiDepthOf(oMode.Format);
                if (!fn_bKeepMode(oMode, uiDepth))
                    continue;
                // The key advances only for a kept mode, so skipped modes leave no gaps. The
                // refresh rate is neither compared nor stored: modes that differ only in it get a
                // row each.
                const i32x iKey = ++iResolutionKey;
                // The row has to exist before the four setters, which address it by its key.
                oResolution.AddRow(EROW_Index, iKey);
                oResolution.iSet(EROW_Key, iKey, iAdapterKey);
                oWidth.iSet(EROW_Key, iKey, i32x(oMode.Width));
                oHeight.iSet(EROW_Key, iKey, i32x(oMode.Height));
                oDepth.iSet(EROW_Key, iKey, i32x(uiDepth));
            }
        // 0 is no multisampling, 1 the non-maskable type and 2 to 16 the sample counts. The check
        // is made for a full-screen 32-bit surface (the FALSE argument means not windowed), the
        // case in which m_fn_bCreateRenderer passes a multisample type.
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

void CVelkrast::m_fn_vReadRenderingContext()
{
    // The file is loaded before the slot is connected, so whoever asks for the context through the
    // signal gets the loaded values.
    m_oContext.Load("GraphicConfig.xml");
    m_oSlotGetRenderingContext.Bind0(this, &CVelkrast::m_fn_poAnswerRenderingContext, "GetRenderingContext");
    GFSignal_GetRenderingContext()->Connect(&m_oSlotGetRenderingContext, true);
    GFContext::SetCurrent(&m_oContext);
    m_iClientWidth = m_iRenderWidth = m_oContext.m_iResolutionWidth;
    m_iClientHeight = m_iRenderHeight = m_oContext.m_iResolutionHeight;
    // Only the value 1 means full screen; any other number gives a window.
    m_iFullScreen = m_oContext.m_bFullScreen == 1 ? 1 : 0;
}

// Creates the renderer from the members set by m_fn_vReadRenderingContext, then the device checks
// and the cursor that depend on it. False means that either the renderer or the cursor is missing.
bool CVelkrast::m_fn_bCreateRenderer()
{
    Log::m_fn_poPrintLine("Render creation");
    // A size of zero or less becomes 1, because the cast to unsigned would turn -1 into
    // 4294967295.
    const ui32x uiWidth = ui32x(m_iRenderWidth > 0 ? m_iRenderWidth : 1);
    const ui32x uiHeight = ui32x(m_iRenderHeight > 0 ? m_iRenderHeight : 1);
    // Full screen uses the game window and hands over adapter, frame buffer format and multisample
    // type. Windowed mode draws into the render window and leaves all of these at the defaults of
    // Create.
    if (m_iFullScreen)
        m_poRenderer = NiDX9Renderer::Create(uiWidth, uiHeight, s_uiFlagsFullScreen, GetWindowHandle(), GetWindowHandle(),
                                             ui32x(m_oContext.m_iAdapter), NiDX9Renderer::DEVDESC_PURE,
                                             m_oContext.m_iBitDepth == 16 ? s_uiFrameBuffer16 : s_uiFrameBuffer32, 0, 0, 0,
                                             ui32x(m_oContext.m_iMultisampleType));
    else
        m_poRenderer = NiDX9Renderer::Create(uiWidth, uiHeight, s_uiFlagsWindowed, GetRenderWindowHandle(), GetRenderWindowHandle());
    if (!m_poRenderer)
    {
        Log::m_fn_poPrintLine("Renderer creation failed");
        Log::m_fn_poPrintLine("%s", NiDX9Renderer::GetLastErrorString());
        return false;
    }
    // The renderer lives until the process ends; the reference keeps it when cameras let go.
    m_poRenderer->AddReference();
    Log::m_fn_poPrintLine("Render created");
    Log::m_fn_poPrintLine("checking caps");
    // The capabilities are read from the device just created, and the choice of shader models
    // comes after them.
    GFD3D::InitDeviceCaps();
    Log::m_fn_poPrintLine("force hardware shaders");
    m_oContext.ChooseShaderModels();
    Log::m_fn_poPrintLine("force hardware shaders done");
    // Without DirectDraw the engine's own converter stays. The engine has no PNG reader of its
    // own to add: PNG files reach the device through its image readers.
    if (GFImageConverter *poConverter = GFImageConverter::Create())
        NiPictureConverter::SetPictureConverter(poConverter);
    GFRegisterExtraDataLoaders();
    m_poCursor.reset(GFRenderer_fn_poNewCursor(m_oContext));
    if (!m_poCursor)
        return false;
    // The link is built on the raw cursor pointer without owning it, so it must be released before
    // the cursor.
    m_poCursorLink = std::make_unique<GFCursorLink>(m_poCursor.get());
    Zvm_fn_vTrace("renderer %ux%u%s, cursor %s", uiWidth, uiHeight, m_iFullScreen ? " full screen" : "",
                  m_oContext.m_bHardwareMouse ? "hardware" : "software");
    return true;
}

// The image name is kept even when there is no cursor yet, because m_fn_iAltTab creates the cursor
// again from it. A null name is stored as an empty one.
void CVelkrast::m_fn_vCreateCursor(const char *_szImage, ui32x _uiHotSpotX, ui32x _uiHotSpotY)
{
    m_oCursorImage = _szImage ? _szImage : "";
    if (!m_poCursor)
        return;
    m_poCursor->Create(m_poRenderer, m_oCursorImage.c_str(), ui32x(GetWindowWidth()), ui32x(GetWindowHeight()), _uiHotSpotX, _uiHotSpotY);
    m_iCursorCreations++;
}

i32x CVelkrast::m_fn_iAltTab(i32x _iEnable)
{
    // A nonzero argument builds the cursor again from the remembered image, with the hot spot back
    // at 0,0. Zero changes nothing.
    if (_iEnable)
        m_fn_vCreateCursor(m_oCursorImage.c_str(), 0, 0);
    return 0;
}

// Undoes the start-up with the users of the renderer first: cursor, slots, sorter, debug object,
// draw device and world let go before the renderer's reference is dropped.
void CVelkrast::m_fn_vReleaseRendering()
{
    // Only tests get here: the program ends with its renderer alive.
    m_poCursorLink.reset();
    m_poCursor.reset();
    m_oSlotAltTab.DisconnectAll();
    m_oSlotSceneStep.DisconnectAll();
    m_spSceneSorter = nullptr;
    m_poDebug.reset();
    if (g_poDrawDevice)
        g_poDrawDevice->m_fn_vSetRenderer(nullptr);
    m_poGameWorld.reset();
    // Only a converter installed by m_fn_bCreateRenderer is replaced; one of another class stays
    // in place.
    if (dynamic_cast<GFImageConverter *>(NiPictureConverter::GetPictureConverter()))
        NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
    // The banks and a preloaded kit may still be loading in the background.
    BlocManager::s_fn_vShutdown();
    if (m_poRenderer)
    {
        m_poRenderer->DropReference();
        m_poRenderer = nullptr;
    }
    // The current context is cleared only if it is this object's own, since another one may have
    // been set meanwhile.
    if (GFContext::GetCurrent() == &m_oContext)
        GFContext::SetCurrent(nullptr);
    m_oSlotGetRenderingContext.DisconnectAll();
}

// Draws and shows one frame, then passes the camera on through the output signal. Without a
// renderer the end-of-frame work and the output signal still run, so what hangs on the chain keeps
// going.
i32x CVelkrast::m_fn_iSceneStep(NiCamera *_poCamera)
{
    Zvm_fn_vTrace("frame scene step");
    // Whatever a camera draws during the step (3D sprites of the menus) goes through the
    // step's alpha sorter: blended geometry from the back to the front.
    NiAccumulatorPtr spHeld;
    if (m_poRenderer)
    {
        m_poRenderer->BeginFrame();
        // The smart pointer keeps the previous sorter alive while the renderer holds the other
        // one.
        spHeld = m_poRenderer->GetSorter();
        m_poRenderer->SetSorter(m_spSceneSorter);
    }
    m_fn_vEndOfFrame();
    if (m_poRenderer)
    {
        // The previous sorter is back before EndFrame, so the scene sorter serves only what
        // m_fn_vEndOfFrame draws.
        m_poRenderer->SetSorter(spHeld);
        m_poRenderer->EndFrame();
        // The chain's last step shows the frame: nothing after it draws.
        m_poRenderer->DisplayFrame();
        Zvm_fn_vTrace("frame displayed");
    }
    return m_oSceneStepOutput.Fire1(_poCamera);
}

// Runs once the window and m_poGameWorld exist, since the world is used here without a check.
// EndProcess comes with an exit code, 1 for missing DirectX and -1 for a missing renderer; Failed
// leaves the code untouched.
Velkrast_ERendering CVelkrast::m_fn_eInitRendering(i32x &_riExitCode)
{
    m_oSlotPhysicTick.Bind1(this, &CVelkrast::m_fn_iPhysicTick, "PhysicTick");
    RegSignal_PhysicTick()->Connect(&m_oSlotPhysicTick, true);
    if (g_poDatabaseManager)
        g_poDatabaseManager->SetNumObsoleteQueries(32);

    Log::m_fn_poPrintLine("Check DX version");
    // This is only a probe: interface and library are given back before the renderer is made.
    // Direct3DCreate9 is called only when the library loaded, so both failures leave the pointer
    // null and share one exit.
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
    // The interface goes before the library, because Release runs code inside that library.
    poDirect3D->Release();
    FreeLibrary(hDirect3D);
    Log::m_fn_poPrintLine("Check DX version OK, renderer creation");
    if (!m_fn_bCreateRenderer())
    {
        Plat_fn_iMessageBox("Failed to initialize the 3D engine. Please check your that your video and motherboard drivers are recent.", nullptr,
                            PLAT_MB_OK | PLAT_MB_ICONWARNING);
        Zvm_fn_vTrace("renderer missing");
        _riExitCode = -1;
        return Velkrast_ERendering::EndProcess;
    }
    Log::m_fn_poPrintLine("Renderer created");
    m_fn_vSetRendererState(true, GFD3D::m_bGeforceFX != 0);

    ZV_ShaderLib::s_fn_iInit("");
    fn_SetBasePath(fn_szGetRootDirectory());
    BlocManager::s_fn_vInit();
    Zvm_fn_vTrace("shader library and bloc manager");
    // The debug object must exist before m_fn_vInitRendering below, which is given its director
    // camera. An object made earlier is kept.
    if (!m_poDebug)
        m_poDebug = std::make_unique<GFDebug>();
    Zvm_fn_vTrace("director camera");
    m_fn_vCreateCursor("./ZV_Gui/mouse/Mouse_hard.tga", 0, 0);
    Zvm_fn_vTrace("cursor %s", m_oCursorImage.c_str());
    m_oSlotAltTab.Bind1(this, &CVelkrast::m_fn_iAltTab, "AltTab");
    RegSignal_AltTab()->Connect(&m_oSlotAltTab, true);

    if (!m_poGameWorld->m_fn_bInit(false))
    {
        ZV_ASSERT(false, "erreur lors de la cr\xe9" "ation du monde");
        return Velkrast_ERendering::Failed;
    }
    Zvm_fn_vTrace("game world");
    m_poGameWorld->m_fn_vInitRendering(&m_poDebug->GetDirectorCamera());
    if (g_poDrawDevice)
        g_poDrawDevice->m_fn_vSetRenderer(m_poRenderer);
    // The sorter is made before the scene step is connected, so the first step already finds it.
    m_spSceneSorter = new NiAlphaAccumulator;
    m_oSlotSceneStep.Bind1(this, &CVelkrast::m_fn_iSceneStep, "NoName-Slot");
    m_poGameWorld->m_fn_roGetOutputSignal().Connect(&m_oSlotSceneStep, true);
    Zvm_fn_vTrace("game world rendering, draw device's renderer, scene step");

    // Comes last because the Direct3D interface is the renderer's own; if it or the local database
    // is null, nothing is recorded.
    s_fn_vRecordHardware(g_poLocalDatabase, NiDX9Renderer::GetDirect3D());
    Zvm_fn_vTrace("hardware tables");
    return Velkrast_ERendering::Ready;
}
