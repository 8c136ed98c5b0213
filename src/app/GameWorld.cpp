// The game world: root and cameras, the viewport camera, the cullable nodes.
#include "app/GameWorld.h"
#include "app/Zvm_Globals.h"
#include "app/Zvm_Script.h"
#include "basic/Log.h"
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/main/NiRenderer.h"
#include "gameframework/GFDebug.h"
#include "gameframework/GFRenderer.h"
#include "gfshader/GFContext.h"
#include "gfshader/GFShaderBank.h"
#include "inraceclient/IRC2_Camera.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceclient/IRC2_World.h"
#include "stagebuilder/SkyLights.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include <thread>

// Holds the scene root and its cameras and ties them to the process-wide signals that drive a
// frame. The constructor connects the basic slots, m_fn_bInit then creates the root and cameras,
// and m_fn_vInitRendering, which needs both, builds the render chain. In that chain the render
// tick runs the camera step, whose signal calls m_fn_iRender; this draws the root and passes the
// camera on through the output signal. A director camera can take the place of the camera step.
// The race client hands in its camera and point of interest through function pointers set in
// m_fn_bInit. This pointer names the world constructed last.
CGameWorld *g_poGameWorld = nullptr;

namespace
{
// The view volume is 1.0 wide and 0.75 high, a 4:3 picture; the square one below is 1.0 by 1.0.
// Near and far are the same for both.
const NiFrustum s_oMainFrustum(-0.5f, 0.5f, 0.375f, -0.375f, 0.3f, 5000.0f, false);
const NiFrustum s_oSquareFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 0.3f, 5000.0f, false);
// Must stay above the far/near ratio of the frustums above, 5000 / 0.3 or about 16667, or the
// engine would not keep their near and far planes as given.
constexpr f32x s_fMaxFarNearRatio = 50000.0f;
constexpr ui32x s_uiClearMode = NiRenderer::CLEAR_BACKBUFFER | NiRenderer::CLEAR_ZBUFFER;
constexpr f32x s_fPi = 3.1415927f;

// The port covers the whole target, with 0 at the bottom and 1 at the top. The camera comes back
// without a scene, so the caller must set one before drawing with it.
NiCameraPtr fn_spMakeCamera(const NiFrustum &_roFrustum)
{
    NiCameraPtr spCamera = new NiCamera();
    spCamera->SetRenderer(NiRenderer::GetRenderer());
    spCamera->SetViewVolume(_roFrustum);
    NiRendererRect oPort;
    oPort.m_fLeft = 0.0f;
    oPort.m_fRight = 1.0f;
    oPort.m_fTop = 1.0f;
    oPort.m_fBottom = 0.0f;
    spCamera->SetViewPort(oPort);
    return spCamera;
}
} // namespace

void fn_vSetWorldLightShaderConstants(NiNode *, NiCamera *)
{
    if (const StageData *poStage = fn_poGetStageData(nullptr))
        poStage->fnSetSunShaderConstants();
}

GameWorld_TViewportSignal *GameWorldSignal_GetCameraFromViewport()
{
    // A function-local static is built on the first call, so code running during static
    // initialisation can already use the signal, and all callers share the one object.
    static GameWorld_TViewportSignal s_oSignal;
    return &s_oSignal;
}

GameWorld_TJournalSignal *GameWorldSignal_TakeJournalScreenShot()
{
    static GameWorld_TJournalSignal s_oSignal;
    return &s_oSignal;
}

CGameWorld::CGameWorld()
{
    // Each slot is bound to its method before it is connected, so a signal fired straight
    // afterwards finds a target.
    m_oSlotResetCullableNodes.Bind0(this, &CGameWorld::m_fn_iResetCullableNodes, "ResetCullableNodes");
    RegSignal_ResetCullableNodes()->Connect(&m_oSlotResetCullableNodes, true);
    m_oSlotToggleCullableNode.Bind1(this, &CGameWorld::m_fn_iToggleCullableNode, "ToggleCullableNode");
    RegSignal_ToggleCullableNode()->Connect(&m_oSlotToggleCullableNode, true);
    m_oSlotRegisterCullableNode.Bind4(this, &CGameWorld::m_fn_iRegisterCullableNode, "RegisterCullableNode");
    RegSignal_RegisterCullableNode()->Connect(&m_oSlotRegisterCullableNode, true);
    m_oSlotDirectorCamera.Bind1(this, &CGameWorld::m_fn_iDirectorCamera, "DirectorCamera");
    GFSignal_DirectorCamera()->Connect(&m_oSlotDirectorCamera, true);
    m_oSlotPhysicTick.Bind1(this, &CGameWorld::m_fn_iPhysicTick, "PhysicTick");
    RegSignal_PhysicTick()->Connect(&m_oSlotPhysicTick, true);
    g_poGameWorld = this;
}

CGameWorld::~CGameWorld()
{
    // The zone goes first because it keeps a plain pointer to this world, which must still be
    // whole while the zone is destroyed.
    m_poAdZone.reset();
    m_oSlotGetReferencePoint.DisconnectAll();
    // Only this world's own registration is cleared; if a newer world has replaced it, that one
    // stays published.
    m_oCameraStep.DetachFromSignals();
    if (g_poGameWorld == this)
        g_poGameWorld = nullptr;
}

bool CGameWorld::m_fn_bInit(bool _bNoAds)
{
    m_spRoot = new NiNode();
    if (!m_spRoot)
        return false;
    m_spRoot->SetName("RuvurozRoot");
    m_oSlotGetCameraFromViewport.Bind1(this, &CGameWorld::m_fn_poGetCameraFromViewport, "GetCameraFromWiewPort");
    // Connected before the cameras exist: a viewport query answered between here and their
    // creation gets null.
    GameWorldSignal_GetCameraFromViewport()->Connect(&m_oSlotGetCameraFromViewport, true);
    m_oSlotTakeJournalScreenShot.Bind2(this, &CGameWorld::m_fn_iTakeJournalScreenShot, "TakeJournalScreenShot");
    GameWorldSignal_TakeJournalScreenShot()->Connect(&m_oSlotTakeJournalScreenShot, true);
    m_oSlotPreRenderTick.Bind1(this, &CGameWorld::m_fn_iPreRenderTick, "PreRenderTick");
    RegSignal_PreRenderTick()->Connect(&m_oSlotPreRenderTick, true);
    // Set before the cameras are made, so their frustums are judged by the new limit.
    NiCamera::SetMaxFarNearRatio(s_fMaxFarNearRatio);
    m_spCamera = fn_spMakeCamera(s_oMainFrustum);
    m_spCamera->SetScene(m_spRoot);
    m_spSquareCamera = fn_spMakeCamera(s_oSquareFrustum);
    m_spSquareCamera->SetScene(m_spRoot);
    m_oCameraStep.SetCamera(m_spCamera);
    // The director camera is started from the main camera, which therefore has to be complete by
    // now.
    GFSignal_DirectorCameraInit()->Fire1(m_spCamera);
    m_a5_fViewBlock[0] = 0.75f * s_fPi;
    m_a5_fViewBlock[1] = s_fPi;
    m_a5_fViewBlock[2] = s_fPi;
    m_a5_fViewBlock[3] = 50.0f;
    m_a5_fViewBlock[4] = 0.1f;
    // The spares take the scene and renderer from the main camera but not its frustum or port;
    // those keep the engine's defaults.
    for (NiCameraPtr *pspSpare : {&m_spSpareCameraA, &m_spSpareCameraB})
    {
        *pspSpare = new NiCamera();
        (*pspSpare)->SetScene(m_spCamera->GetScene());
        (*pspSpare)->SetRenderer(m_spCamera->GetRenderer());
    }
    // A copy by value, so later changes to the main camera's view volume do not show up here.
    m_oViewFrustum = m_spCamera->GetViewVolume();
    m_poRaceCamera = nullptr;
    // The race client reaches the world's root and cameras through these (it sits below the
    // application and cannot name the world's members).
    IRC2_CAbstractRace::s_pfnGetGameRoot = [](CGameWorld *_poWorld) -> NiNode * { return _poWorld ? _poWorld->m_fn_spGetRoot() : nullptr; };
    // This one takes no world and goes through the viewport signal instead: index 1 gives the
    // square camera, other values the main one.
    IRC2_CWorld::s_pfnGetCamera = [](i32x _iViewport) -> NiCamera * { return GameWorldSignal_GetCameraFromViewport()->Fire1(_iViewport); };
    IRC2_CAbstractRace::s_pfnGetMainCamera = [](CGameWorld *_poWorld) -> NiCamera * { return _poWorld ? _poWorld->m_fn_poGetCamera() : nullptr; };
    // Camera and point are stored together because the point only counts while a camera is set;
    // passing a null camera turns m_fn_iGetReferencePoint off.
    IRC2_CAbstractRace::s_pfnSetRaceCamera = [](CGameWorld *_poWorld, IRC2_CCamera *_poCamera, const NiPoint3 &_roPoint) {
        if (!_poWorld)
            return;
        _poWorld->m_poRaceCamera = _poCamera;
        _poWorld->m_oPointOfInterest = _roPoint;
    };
    IRC2_CAbstractRace::s_pfnTakeJournalScreenShot = [](NiCamera *_poCamera, const char *_szFile) -> i32x {
        return GameWorldSignal_TakeJournalScreenShot()->Fire2(_poCamera, _szFile);
    };
    IRC2_CAbstractRace::s_pfnSetPodiumMode = [](CGameWorld *_poWorld, i32x _bPodium) {
        if (_poWorld)
            _poWorld->m_bPodiumMode = _bPodium;
    };
    if (_bNoAds)
        Log::m_fn_poPrint("NOT Loading Massive Ad Pub\n");
    else
    {
        Log::m_fn_poPrint("Loading Massive Ad Pub\n");
        m_poAdZone.reset();
        // The creator calls back for the object itself, so the zone can be this file's derived
        // class and know its world. That is also what the static_cast below relies on. A null
        // result is accepted: it is traced as missing and initialisation still succeeds.
        CMassiveAdClient *poZone = MassiveAd_fn_poCreateGameZone(
            [this](const char *_szName, const char *_szDirectory) -> CMassiveAdClient * { return new CGameWorldAdZone(_szName, _szDirectory, this); });
        m_poAdZone.reset(static_cast<CGameWorldAdZone *>(poZone));
        Zvm_fn_vTrace("advertising zone %s", m_poAdZone ? m_poAdZone->m_fn_roGetName().c_str() : "missing");
    }
    return true;
}

void CGameWorld::m_fn_vInitRendering(GFCamera *_poDirectorCamera)
{
    GFShaderBank::SetProgramsRoot("./Shaders/Data/DX9/");
    GFShaderBank::SetProgramsPrefix("da5");
    m_oRenderingProcess.Init(m_spRoot, GFSignal_GetRenderingContext()->Fire0());
    m_oSlotGetReferencePoint.Bind1(this, &CGameWorld::m_fn_iGetReferencePoint, "GetReferencePoint");
    GFSignal_GetReferencePoint()->Connect(&m_oSlotGetReferencePoint, true);
    // One slot serves two signals, so the world is drawn whichever camera fires. True appends the
    // slot to the camera step's signal; false puts it ahead of the director camera's other steps.
    m_oSlotRender.Bind1(this, &CGameWorld::m_fn_iRender, "NoName-Slot");
    m_oCameraStep.GetCameraSignal().Connect(&m_oSlotRender, true);
    if (_poDirectorCamera)
        _poDirectorCamera->GetCameraSignal().Connect(&m_oSlotRender, false);
    m_fn_vAttachCameraStep();
    m_oSlotKeyUp.Bind1(this, &CGameWorld::m_fn_iKeyUp, "KeyUp");
    RegSignal_KeyUp()->Connect(&m_oSlotKeyUp, true);
}

void CGameWorld::m_fn_vAttachCameraStep() { m_oCameraStep.AttachToSignal(RegSignal_RenderTick(), true); }

// A non-zero value takes the world's camera step off its signals so that it no longer renders each
// tick; zero puts it back. The render slot's own connections are untouched, so the director camera
// can still draw the world.
i32x CGameWorld::m_fn_iDirectorCamera(i32x _iOn)
{
    if (!_iOn)
        m_fn_vAttachCameraStep();
    else if (m_oCameraStep.GetStepSlot().m_fn_iGetNumPeers() > 0)
        m_oCameraStep.DetachFromSignals();
    return 0;
}

i32x CGameWorld::m_fn_iRender(NiCamera *_poCamera)
{
    Zvm_fn_vTrace("frame world render");
    GFContext *poContext = GFSignal_GetRenderingContext()->Fire0();
    // Without a context or an initialised process the frame falls back to the fixed-function path.
    // With a null camera nothing is drawn, yet the output signal still fires and passes the null
    // on to its listeners.
    if (_poCamera && poContext && m_oRenderingProcess.IsInitialized())
    {
        // The shadow record is added anew each frame and must come before Render, which draws the
        // shadow maps.
        m_fn_vAddShadowRecords(_poCamera, *poContext);
        m_oRenderingProcess.Render(_poCamera, poContext);
    }
    else if (_poCamera)
        m_fn_vRenderFixedFunction(_poCamera);
    return m_oOutputSignal.Fire1(_poCamera);
}

void CGameWorld::m_fn_vAddShadowRecords(NiCamera *_poCamera, const GFContext &_roContext)
{
    if (!_roContext.m_bShaderRenderer || !_roContext.m_bShadows)
        return;
    NiDirectionalLight *poSun = nullptr;
    if (const StageData *poStage = fn_poGetStageData(nullptr))
        if (poStage->m_poSkyLight)
            poSun = poStage->m_poSkyLight->m_spSun;
    // The fallback takes the first directional light in the root's effect list; the loop ends as
    // soon as the cast succeeds. With no such light the frame simply gets no shadow record.
    if (!poSun && m_spRoot)
    {
        const NiDynamicEffectList &roEffects = m_spRoot->GetEffectList();
        for (NiTListIterator oPos = roEffects.GetHeadPos(); oPos && !poSun; oPos = roEffects.GetNextPos(oPos))
            poSun = NiDynamicCast<NiDirectionalLight>(roEffects.Get(oPos));
    }
    if (!poSun)
        return;
    GFShadowRecord oRecord;
    // The sign is tested before the cast, so a negative size cannot become a huge unsigned one:
    // 1024 stays 1024, while 0 and -1 give 512.
    oRecord.m_uiDepthMapSize = ui32x(_roContext.m_iDepthMapSize > 0 ? _roContext.m_iDepthMapSize : 512);
    oRecord.m_uiTargetIndex = 0;
    oRecord.m_spLight = poSun;
    oRecord.m_spViewCamera = _poCamera;
    m_oRenderingProcess.AddShadowRecord(oRecord);
}

i32x CGameWorld::m_fn_iGetReferencePoint(f32x *_pfPoint)
{
    // Only a running race has a player to fit the shadows round and to keep in sight.
    if (!_pfPoint || !m_poRaceCamera)
        return 0;
    // The caller must provide room for three floats. When the answer is 0 they are left unwritten.
    _pfPoint[0] = m_oPointOfInterest.x;
    _pfPoint[1] = m_oPointOfInterest.y;
    _pfPoint[2] = m_oPointOfInterest.z;
    return 1;
}

NiCamera *CGameWorld::m_fn_poGetRaceEngineCamera() const { return m_poRaceCamera ? m_poRaceCamera->m_poCamera : nullptr; }

void CGameWorld::m_fn_vRenderFixedFunction(NiCamera *_poCamera)
{
    // The camera's own renderer wins over the global one. A camera made before any renderer
    // existed gets the global one stored below, since Click draws through the camera's renderer.
    NiRenderer *poRenderer = _poCamera->GetRenderer() ? _poCamera->GetRenderer() : NiRenderer::GetRenderer();
    if (!poRenderer)
        return;
    if (!_poCamera->GetRenderer())
        _poCamera->SetRenderer(poRenderer);
    poRenderer->ClearBuffer(&_poCamera->GetPortRect(), s_uiClearMode);
    // Set on each draw because the camera may be a foreign one, such as the director's; its
    // previous scene is replaced by this root.
    _poCamera->SetScene(m_spRoot);
    _poCamera->Click();
}

NiCamera *CGameWorld::m_fn_poGetCameraFromViewport(i32x _iIndex) { return _iIndex == 1 ? m_spSquareCamera : m_spCamera; }

i32x CGameWorld::m_fn_iPreRenderTick(f32x)
{
    Zvm_fn_vTrace("frame world pre-render");
    if (m_poAdZone)
        m_poAdZone->m_fn_vUpdate();
    if (fn_poGetStageData(nullptr))
        fn_vSetWorldLightShaderConstants(m_spRoot, m_oCameraStep.GetCamera());
    // Gives other threads a chance to run once per frame, before the drawing starts.
    std::this_thread::yield();
    return 0;
}

// Valid indices are 0 to 10; others are ignored without a report. The table holds plain pointers
// and does not keep nodes alive, so an entry must be reset or overwritten with null before its
// node is destroyed.
void CGameWorld::m_fn_vSetCullable(i32x _iIndex, NiAVObject *_poNode, i32x _iKey)
{
    if (_iIndex < 0 || _iIndex >= GAMEWORLD_C_iNumCullable)
        return;
    m_a11_poCullable[_iIndex] = _poNode;
    m_a11_iCullableKey[_iIndex] = _iKey;
}

NiAVObject *CGameWorld::m_fn_poGetCullable(i32x _iIndex) const
{
    return _iIndex >= 0 && _iIndex < GAMEWORLD_C_iNumCullable ? m_a11_poCullable[_iIndex] : nullptr;
}

i32x CGameWorld::m_fn_iKeyUp(i32x _iKey)
{
    // Every entry with this key is flipped, so one key can switch several nodes. A node entered
    // twice under the same key flips twice and ends as it was.
    for (i32x i = 0; i < GAMEWORLD_C_iNumCullable; i++)
        if (m_a11_poCullable[i] && m_a11_iCullableKey[i] == _iKey)
            m_a11_poCullable[i]->SetAppCulled(!m_a11_poCullable[i]->GetAppCulled());
    return 0;
}

i32x CGameWorld::m_fn_iResetCullableNodes()
{
    // Only the nodes are forgotten. Their culled state stays as last set, and the old keys remain
    // but have no effect, since m_fn_iKeyUp tests the node first.
    for (NiAVObject *&rpoNode : m_a11_poCullable)
        rpoNode = nullptr;
    return 0;
}

i32x CGameWorld::m_fn_iToggleCullableNode(i32x _iIndex)
{
    // An index out of range and an empty entry both come back as null here, so either one does
    // nothing.
    NiAVObject *poNode = m_fn_poGetCullable(_iIndex);
    if (poNode)
        poNode->SetAppCulled(!poNode->GetAppCulled());
    return 0;
}
