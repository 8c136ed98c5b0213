// The game world of the race view (module GameWorld): the scene root "RuvurozRoot", the main
// and square cameras, the cullable-node table and the resource dictionaries. The framework's
// rendering process, the camera step and the advertising zone join when the framework and the
// renderer bring them (see m_fn_vInitRendering).
#pragma once
#include "app/GameWorldDictionary.h"
#include "basic/RegSignal.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiNode.h"

class CGameWorld;
extern CGameWorld *g_poGameWorld;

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
    NiNode *m_fn_spGetRoot() const { return m_spRoot; }
    NiCamera *m_fn_poGetCamera() const { return m_spCamera; }
    NiCamera *m_fn_poGetSquareCamera() const { return m_spSquareCamera; }

    // Cullable entries (the registration slot stores nothing: tests and tools fill them here).
    void m_fn_vSetCullable(i32x _iIndex, NiAVObject *_poNode, i32x _iKey);
    NiAVObject *m_fn_poGetCullable(i32x _iIndex) const;

    CGameWorldDictionaries &m_fn_roDictionaries() { return m_oDictionaries; }
    i32x m_bPodiumMode = 0;
    i32x m_iNbJournalShots = 0;
    i32x m_bScreenShotRequested = 0;

private:
    NiCamera *m_fn_poGetCameraFromViewport(i32x _iIndex);
    i32x m_fn_iTakeJournalScreenShot(NiCamera *_poCamera, const char *_szFile);
    i32x m_fn_iPhysicTick(f32x) { return 0; }
    i32x m_fn_iPreRenderTick(f32x _fTime);
    i32x m_fn_iKeyUp(i32x _iKey);
    i32x m_fn_iResetCullableNodes();
    i32x m_fn_iToggleCullableNode(i32x _iIndex);
    i32x m_fn_iRegisterCullableNode(i32x, void *, i32x, i32x) { return 0; }

    CGameWorldDictionaries m_oDictionaries;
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
    RegSlot(ResetCullableNodes) m_oSlotResetCullableNodes;
    RegSlot(ToggleCullableNode) m_oSlotToggleCullableNode;
    RegSlot(RegisterCullableNode) m_oSlotRegisterCullableNode;
};
