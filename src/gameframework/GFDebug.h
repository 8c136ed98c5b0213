// The debug display: a queue of coloured 3D lines (segments, arrows, triangles, circles and
// spheres) that any part of the program requests during a simulation step through framework
// signals, a 5 x 5 grid of screen quads showing textures, and a free-flying director camera
// steered with the keyboard and the mouse. Everything stays off until "DirectorCamera" fires.
#pragma once
#include "engine/main/NiColor.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiScreenGeometry.h"
#include "engine/main/NiScreenSpaceCamera.h"
#include "gameframework/GFCamera.h"
#include "platform/Types.h"
#include <vector>

class NiTexture;

class GFDebugLineQueue
{
public:
    static constexpr ui32x MAX_VERTICES = 8096;
    static constexpr ui32x MIN_CIRCLE_POINTS = 8;

    enum CirclePlane
    {
        PLANE_XY = 0, // horizontal: x = cos, y = sin
        PLANE_XZ = 1, // x = cos, z = sin
        PLANE_YZ = 2, // y = sin, z = cos
    };

    GFDebugLineQueue();

    // Each request is queued whole or dropped whole; false when dropped.
    bool AddLine(const NiPoint3 &_rkFrom, const NiPoint3 &_rkTo, const NiColorA &_rkColour);
    // The outline a-b-c-a.
    bool AddTriangle(const NiPoint3 &_rkA, const NiPoint3 &_rkB, const NiPoint3 &_rkC, const NiColorA &_rkColour);
    // The shaft, then (for a shaft longer than 0.0001) a head of two triangles in perpendicular
    // planes, 8 % of the shaft long and 16 % wide.
    bool AddArrow(const NiPoint3 &_rkFrom, const NiPoint3 &_rkTo, const NiColorA &_rkColour);
    bool AddCircle(const NiPoint3 &_rkCentre, f32x _fRadius, const NiColorA &_rkColour, CirclePlane _ePlane);
    // Three circles, in the planes x-y, x-z and y-z through the centre.
    void AddSphere(const NiPoint3 &_rkCentre, f32x _fRadius, const NiColorA &_rkColour);
    // Every connection byte cleared and the count back to 0: each simulation step starts empty.
    void Clear();

    // Points of a circle: the whole part of |radius| x 1.5, at least 8; 0 for a radius that is
    // not a number or whose circle could never fit the queue.
    static ui32x GetCirclePointCount(f32x _fRadius);

    ui16x GetCount() const { return m_usCount; }
    const std::vector<NiPoint3> &GetPositions() const { return m_kPositions; }
    const std::vector<NiColorA> &GetColours() const { return m_kColours; }
    const std::vector<ui8x> &GetConnections() const { return m_kConnections; }

private:
    void Put(const NiPoint3 &_rkPoint, const NiColorA &_rkColour, bool _bConnected);

    std::vector<NiPoint3> m_kPositions;
    std::vector<NiColorA> m_kColours;
    std::vector<ui8x> m_kConnections;
    ui16x m_usCount;
};

enum : i32x
{
    GFDEBUG_C_iGridSide = 5
};
// The cell of a debug texture (row x 5 + column), -1 outside rows and columns 0-4: a cell index
// past the grid would name another cell or none.
i32x GFDebug_fn_iTextureCell(i32x _iRow, i32x _iColumn);

// Framework signals of the debug display, named after the slot connected to them. Points and
// colours travel by address; a null address queues nothing.
typedef Signal<i32x, const NiPoint3 *, const NiPoint3 *, const NiColorA *> GFDrawLineSignal;
typedef Signal<i32x, const NiPoint3 *, const NiPoint3 *, const NiPoint3 *, const NiColorA *> GFDrawTriangleSignal;
typedef Signal<i32x, const NiPoint3 *, f32x, const NiColorA *> GFDrawCircleSignal;
typedef Signal<i32x, i32x, i32x, NiTexture *> GFAddDebugTextureSignal;
typedef Signal<i32x, NiCamera *> GFDrawDebugTexturesSignal;
typedef Signal<i32x, i32x> GFDirectorCameraSignal;
typedef Signal<i32x, NiCamera *> GFDirectorCameraInitSignal;
GFDrawLineSignal *GFSignal_DrawLine3D();
GFDrawLineSignal *GFSignal_DrawArrow();
GFDrawTriangleSignal *GFSignal_DrawTriangle();
GFDrawCircleSignal *GFSignal_DrawCircleZ();
GFDrawCircleSignal *GFSignal_DrawSphere();
GFAddDebugTextureSignal *GFSignal_AddDebugTexture();
GFDrawDebugTexturesSignal *GFSignal_DrawDebugTextures();
GFDirectorCameraSignal *GFSignal_DirectorCamera();
GFDirectorCameraInitSignal *GFSignal_DirectorCameraInit();

// Draws the queued lines with a camera; the engine's line geometry plugs in here.
typedef void (*GFDebugLineDrawer)(const GFDebugLineQueue &_rkQueue, NiCamera *_pkCamera);

// The director camera: flies with the arrow, page and keypad keys at each update (the
// framework's fixed step as time) and looks around with the mouse while right Shift is held.
class GFDirectorCamera : public GFCamera
{
public:
    static constexpr f32x SPEED = 5.0f;
    static constexpr f32x SLOW_SPEED = 1.0f;
    static constexpr f32x MOUSE_ANGLE = 0.01f;

    ~GFDirectorCamera() override;
    void Attach() override;
    i32x Update(f32x _fTime) override;
    void Detach() override;

private:
    i32x RelMouseMove(f32x _fDX, f32x _fDY);

    RegSlot(RelMouseMove) m_oSlotRelMouseMove;
};

class GFDebug
{
public:
    GFDebug();
    ~GFDebug();
    GFDebug(const GFDebug &) = delete;
    GFDebug &operator=(const GFDebug &) = delete;

    bool IsOn() const { return m_bOn; }
    GFDebugLineQueue &GetLineQueue() { return m_kLines; }
    GFDirectorCamera &GetDirectorCamera() { return m_kDirector; }
    // Null until the grid's first use.
    NiScreenSpaceCamera *GetScreenSpaceCamera() const { return m_spScreenCamera; }
    NiScreenGeometry *GetGridQuad(i32x _iCell) const;

    // Null: lines are queued but not drawn.
    static void SetLineDrawer(GFDebugLineDrawer _pfnDrawer);
    static GFDebugLineDrawer GetLineDrawer();

private:
    i32x DirectorCamera(i32x _iOn);
    i32x DirectorCameraInit(NiCamera *_pkCamera);
    i32x DrawLine3D(const NiPoint3 *_pkFrom, const NiPoint3 *_pkTo, const NiColorA *_pkColour);
    i32x DrawArrow(const NiPoint3 *_pkFrom, const NiPoint3 *_pkTo, const NiColorA *_pkColour);
    i32x DrawTriangle(const NiPoint3 *_pkA, const NiPoint3 *_pkB, const NiPoint3 *_pkC, const NiColorA *_pkColour);
    i32x DrawCircleZ(const NiPoint3 *_pkCentre, f32x _fRadius, const NiColorA *_pkColour);
    i32x DrawSphere(const NiPoint3 *_pkCentre, f32x _fRadius, const NiColorA *_pkColour);
    i32x AddDebugTexture(i32x _iRow, i32x _iColumn, NiTexture *_pkTexture);
    i32x DrawDebugTextures(NiCamera *_pkCamera);
    i32x PrePhysicTick(f32x _fStep);
    i32x DrawLines(NiCamera *_pkCamera);
    void CreateTextureGrid();

    GFDebugLineQueue m_kLines;
    GFDirectorCamera m_kDirector;
    NiScreenSpaceCameraPtr m_spScreenCamera;
    NiScreenGeometryPtr m_a25_spGridQuads[GFDEBUG_C_iGridSide * GFDEBUG_C_iGridSide];
    bool m_bOn;

    Slot<i32x, i32x> m_oSlotDirectorCamera;
    Slot<i32x, NiCamera *> m_oSlotDirectorCameraInit;
    Slot<i32x, const NiPoint3 *, const NiPoint3 *, const NiColorA *> m_oSlotDrawLine3D;
    Slot<i32x, const NiPoint3 *, const NiPoint3 *, const NiColorA *> m_oSlotDrawArrow;
    Slot<i32x, const NiPoint3 *, const NiPoint3 *, const NiPoint3 *, const NiColorA *> m_oSlotDrawTriangle;
    Slot<i32x, const NiPoint3 *, f32x, const NiColorA *> m_oSlotDrawCircleZ;
    Slot<i32x, const NiPoint3 *, f32x, const NiColorA *> m_oSlotDrawSphere;
    Slot<i32x, i32x, i32x, NiTexture *> m_oSlotAddDebugTexture;
    Slot<i32x, NiCamera *> m_oSlotDrawDebugTextures;
    RegSlot(PrePhysicTick) m_oSlotPrePhysicTick;
    GFCameraSlot m_oSlotDrawLines;
};
