// The game world of the race view (module GameWorld): the scene root "RuvurozRoot", the main
// and square cameras, the cullable-node table, the resource dictionaries and the advertising
// zone with its posters. The framework's camera step heads the world's render chain, and the
// framework's rendering process draws the root (shadow maps, lit scene, post chain).
#pragma once
#include "app/GameWorldDictionary.h"
#include "app/MassiveAdClient.h"
#include "basic/RegSignal.h"
#include "platform/Win32Types.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiNode.h"
#include "gameframework/GFCamera.h"
#include "gfshader/GFRenderingProcess.h"

#include <functional>
#include <string>

class CGameWorld;
class GFContext;
class IRC2_CCamera;
class StageData;
extern CGameWorld *g_poGameWorld;

// The game's advertising zone: measures the element's posters from the world's race camera and
// keeps the position of the advertising tour, which survives from race to race.
class CGameWorldAdZone : public CMassiveAdClient
{
public:
    CGameWorldAdZone(const char *_szName, const char *_szDirectory, CGameWorld *_poWorld);
    void GetVisibility(CInventoryElement *_poElement) override;

    CGameWorld *m_poWorld;
    i32x m_iCurrentElement = 0;
    i32x m_iCurrentQuad = 0;
};

// How one poster looks from a camera: visible, its diagonal on screen in pixels and its facing.
struct GameWorld_SPosterView
{
    bool m_bVisible = false;
    f32x m_fSize = 0.0f;
    f32x m_fFacing = 0.0f;
};
// Farther than 60 units, turned away, or a corner behind the camera or off the viewport: not
// visible. The corners are clamped to the screen's advertising area (all of it on the podium).
GameWorld_SPosterView GameWorld_fn_oMeasurePoster(const NiCamera *_poCamera, const InventoryElement_SQuad &_roQuad, f32x _fWidth, f32x _fHeight,
                                                  bool _bPodium);

// The pixels of a draw-device texture as the profile picture writes them.
struct GameWorld_STextureData
{
    i32x m_iWidth = 0;
    i32x m_iHeight = 0;
    i32x m_iBytesPerPixel = 0;
    ui8x *m_pPixels = nullptr;
    i32x m_iRowOffset = 0; // bytes from one row to the next
    i32x m_iRevision = 0;  // raised when the pixels change, so that the device uploads them
};
// The device's conversion of a 32-bit ARGB colour into the texture's pixel format.
using GameWorld_TColourConversion = std::function<ui32x(ui32x)>;
// The height profile of a stage drawn into the texture (see CGameWorld::m_fn_iBuildProfileTexture);
// the revision counter after it was raised, 0 for a null texture.
i32x GameWorld_fn_iDrawProfile(const StageData *_poStage, const GameWorld_TColourConversion &_rfnConvert, GameWorld_STextureData *_poTexture);

class NiGuiDevice;
// Draws into the draw-device texture behind a script's texture handle: the drawing receives the
// texture's pixels and the device's conversion into their format, and the pixels are marked
// changed for the upload. Its result is returned; 0 when the handle names no texture descriptor
// or its texture has no pixels (nothing is drawn).
using GameWorld_TTextureDrawing = std::function<i32x(const GameWorld_TColourConversion &, GameWorld_STextureData *)>;
i32x GameWorld_fn_iDrawIntoDeviceTexture(NiGuiDevice *_poDevice, ui32x _uiTextureHandle, const GameWorld_TTextureDrawing &_rfnDraw);

// The current stage's sun as the light shader constants: "WorldLight" (its direction, w 1.0),
// "AmbientColor", "DiffuseColor" and "SpecularColor"; nothing without a stage or a chosen light.
void fn_vSetWorldLightShaderConstants(NiNode *_poRoot, NiCamera *_poCamera);

// The next free screen capture name ("ZVE%04d.bmp") in the working folder; the counter only grows.
std::string GameWorld_fn_oNextCaptureName(i32x &_riCounter);

// The two process-wide unnamed signals of the static initialisation: the camera of a viewport
// index, and the newspaper screenshot request (camera, file name).
using GameWorld_TViewportSignal = Signal<NiCamera *, i32x>;
using GameWorld_TJournalSignal = Signal<i32x, NiCamera *, const char *>;
GameWorld_TViewportSignal *GameWorldSignal_GetCameraFromViewport();
GameWorld_TJournalSignal *GameWorldSignal_TakeJournalScreenShot();

constexpr i32x GAMEWORLD_C_iNumCullable = 11;

class CGameWorld
{
public:
    // Binds the constructor's slots and publishes the world; creates no engine object.
    CGameWorld();
    ~CGameWorld();
    CGameWorld(const CGameWorld &) = delete;
    CGameWorld &operator=(const CGameWorld &) = delete;

    // Root, cameras and the viewport and screenshot slots; false when the root cannot be made.
    bool m_fn_bInit(bool _bNoAds);
    // The render chain: the world's render step after the camera step and before the director
    // camera's other steps (null: none), the camera step on the render tick, and "KeyUp".
    void m_fn_vInitRendering(GFCamera *_poDirectorCamera);
    // The camera step at the end of the render tick; a connection that exists stays as it is.
    void m_fn_vAttachCameraStep();
    // One frame of the root for the camera through the rendering process (the engine's plain
    // draw when no rendering context answers), then the world's output signal with the camera.
    i32x m_fn_iRender(NiCamera *_poCamera);
    GFRenderingProcess &m_fn_roGetRenderingProcess() { return m_oRenderingProcess; }
    GFCameraSignal &m_fn_roGetOutputSignal() { return m_oOutputSignal; }
    GFCamera &m_fn_roGetCameraStep() { return m_oCameraStep; }
    // The client race's camera and its first rider's position, given while a race client runs;
    // the point answers the framework's "GetReferencePoint" (shadow fit, camera occlusion).
    IRC2_CCamera *m_poRaceCamera = nullptr;
    NiPoint3 m_oPointOfInterest{0.0f, 0.0f, 0.0f};
    // The race camera's engine camera, null without one.
    NiCamera *m_fn_poGetRaceEngineCamera() const;
    NiNode *m_fn_spGetRoot() const { return m_spRoot; }
    NiCamera *m_fn_poGetCamera() const { return m_spCamera; }
    NiCamera *m_fn_poGetSquareCamera() const { return m_spSquareCamera; }

    // Cullable entries (the registration slot stores nothing: tests and tools fill them here).
    void m_fn_vSetCullable(i32x _iIndex, NiAVObject *_poNode, i32x _iKey);
    NiAVObject *m_fn_poGetCullable(i32x _iIndex) const;

    CGameWorldDictionaries &m_fn_roDictionaries() { return m_oDictionaries; }

    // The advertising zone, null until the initialisation creates it (never with no-ads).
    CGameWorldAdZone *m_fn_poGetAdZone() const { return m_poAdZone.get(); }
    // The race lifecycle's posters: the stage's quads given to the elements, each element's
    // downloaded picture loaded once and put on every object of its name; then all released.
    void m_fn_vLoadAllMMTInventoryElementsIn3D();
    void m_fn_vReleaseAllMMTInventoryElementsIn3D();
    // The advertising tour: the running index of the quad now shown, 0 when the tour is back
    // at its start (the race camera released) or cannot run.
    i32x m_fn_iGotoNextPub();

    // The profile of the stage of that description file, drawn into the texture's pixels.
    i32x m_fn_iBuildProfileTexture(const GameWorld_TColourConversion &_rfnConvert, const char *_szStageFile, GameWorld_STextureData *_poTexture);
    // The capture the scripts asked for, taken after the frame; the request is cleared whatever
    // happens, so one request gives at most one attempt.
    void m_fn_vTakePendingScreenShot(HWND _hWindow);
    const std::string &m_fn_roGetLastCaptureName() const { return m_oLastCaptureName; }
    i32x m_bPodiumMode = 0;
    i32x m_iNbJournalShots = 0;
    i32x m_bScreenShotRequested = 0;

    i32x m_fn_iTakeJournalScreenShot(NiCamera *_poCamera, const char *_szFile);

private:
    NiCamera *m_fn_poGetCameraFromViewport(i32x _iIndex);
    i32x m_fn_iPhysicTick(f32x) { return 0; }
    i32x m_fn_iPreRenderTick(f32x _fTime);
    i32x m_fn_iKeyUp(i32x _iKey);
    i32x m_fn_iResetCullableNodes();
    i32x m_fn_iToggleCullableNode(i32x _iIndex);
    i32x m_fn_iRegisterCullableNode(i32x, void *, i32x, i32x) { return 0; }
    i32x m_fn_iDirectorCamera(i32x _iOn);
    // Without a rendering context: clear, cull and draw the root.
    void m_fn_vRenderFixedFunction(NiCamera *_poCamera);
    // The frame's shadow record: the stage's sun, else the root's first directional light.
    void m_fn_vAddShadowRecords(NiCamera *_poCamera, const GFContext &_roContext);
    i32x m_fn_iGetReferencePoint(f32x *_pfPoint);
    void m_fn_vLoadElementTexture(CInventoryElement *_poElement);
    void m_fn_vPutElementTexture(CInventoryElement *_poElement);

    // The scene step's part: shut down after everything else of the world has gone.
    GFRenderingProcess m_oRenderingProcess;
    std::unique_ptr<CGameWorldAdZone> m_poAdZone;
    CGameWorldDictionaries m_oDictionaries;
    std::string m_oLastCaptureName;
    NiCameraPtr m_spSpareCameraA;
    NiCameraPtr m_spSpareCameraB;
    // 0.75 pi, pi, pi, 50 and 0.1, then the main camera's frustum.
    f32x m_a5_fViewBlock[5] = {};
    NiFrustum m_oViewFrustum;
    GFCamera m_oCameraStep;
    GFCameraSignal m_oOutputSignal;
    GFCameraSlot m_oSlotRender;
    NiCameraPtr m_spCamera;
    NiCameraPtr m_spSquareCamera;
    NiNodePtr m_spRoot;
    NiAVObject *m_a11_poCullable[GAMEWORLD_C_iNumCullable] = {};
    i32x m_a11_iCullableKey[GAMEWORLD_C_iNumCullable] = {};
    Slot<NiCamera *, i32x> m_oSlotGetCameraFromViewport;
    RegSlot(PhysicTick) m_oSlotPhysicTick;
    RegSlot(PreRenderTick) m_oSlotPreRenderTick;
    RegSlot(KeyUp) m_oSlotKeyUp;
    Slot<i32x, NiCamera *, const char *> m_oSlotTakeJournalScreenShot;
    Slot<i32x, i32x> m_oSlotDirectorCamera;
    RegSlot(ResetCullableNodes) m_oSlotResetCullableNodes;
    RegSlot(ToggleCullableNode) m_oSlotToggleCullableNode;
    RegSlot(RegisterCullableNode) m_oSlotRegisterCullableNode;
    Slot<i32x, f32x *> m_oSlotGetReferencePoint;
};
