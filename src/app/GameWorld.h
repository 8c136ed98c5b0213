// The game world of the race view (module GameWorld): the scene root "RuvurozRoot", the main
// and square cameras, the cullable-node table and the resource dictionaries. The framework's
// camera step heads the world's render chain; the framework's rendering process and the
// advertising zone join when the framework brings them.
#pragma once
#include "app/GameWorldDictionary.h"
#include "basic/RegSignal.h"
#include "platform/Win32Types.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiNode.h"
#include "gameframework/GFCamera.h"

#include <functional>
#include <string>

class CGameWorld;
class StageData;
extern CGameWorld *g_poGameWorld;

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
    // One frame of the root for the camera, then the world's output signal with the camera.
    i32x m_fn_iRender(NiCamera *_poCamera);
    GFCameraSignal &m_fn_roGetOutputSignal() { return m_oOutputSignal; }
    GFCamera &m_fn_roGetCameraStep() { return m_oCameraStep; }
    // The race camera's engine camera and the point it looks at, given by the client race.
    NiCamera *m_poRaceCamera = nullptr;
    NiPoint3 m_oPointOfInterest{0.0f, 0.0f, 0.0f};
    NiNode *m_fn_spGetRoot() const { return m_spRoot; }
    NiCamera *m_fn_poGetCamera() const { return m_spCamera; }
    NiCamera *m_fn_poGetSquareCamera() const { return m_spSquareCamera; }

    // Cullable entries (the registration slot stores nothing: tests and tools fill them here).
    void m_fn_vSetCullable(i32x _iIndex, NiAVObject *_poNode, i32x _iKey);
    NiAVObject *m_fn_poGetCullable(i32x _iIndex) const;

    CGameWorldDictionaries &m_fn_roDictionaries() { return m_oDictionaries; }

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
    // The rendering process's fixed-function path: clear, cull and draw the root.
    void m_fn_vRenderFixedFunction(NiCamera *_poCamera);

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
};
