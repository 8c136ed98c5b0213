// NiCamera: the view frustum and viewport through which a scene is seen, its world axes,
// culling planes, world-to-clip matrix and picking rays, and the drawing of one frame of its
// scene and screen overlays through its renderer.
#pragma once
#include "engine/main/NiAVObject.h"
#include "engine/main/NiPlane.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiTArray.h"

class NiScreenPolygon;
class NiScreenTexture;

// The frustum's extents at distance 1 along the view direction (at any distance for an
// orthographic camera), its near and far distances and the orthographic flag.
class NiFrustum
{
public:
    NiFrustum() = default;
    NiFrustum(f32x _fLeft, f32x _fRight, f32x _fTop, f32x _fBottom, f32x _fNear, f32x _fFar, bool _bOrtho = false)
        : m_fLeft(_fLeft), m_fRight(_fRight), m_fTop(_fTop), m_fBottom(_fBottom), m_fNear(_fNear), m_fFar(_fFar), m_bOrtho(_bOrtho)
    {
    }

    f32x m_fLeft = -0.5f;
    f32x m_fRight = 0.5f;
    f32x m_fTop = 0.5f;
    f32x m_fBottom = -0.5f;
    f32x m_fNear = 1.0f;
    f32x m_fFar = 2.0f;
    bool m_bOrtho = false;
};

class NiCamera : public NiAVObject
{
    NiDeclareRTTI;

public:
    enum
    {
        NEAR_PLANE = 0,
        FAR_PLANE = 1,
        LEFT_PLANE = 2,
        RIGHT_PLANE = 3,
        TOP_PLANE = 4,
        BOTTOM_PLANE = 5,
        MAX_PLANES = 6,
    };
    static constexpr ui32x ALL_PLANES = 63;
    static constexpr f32x MIN_NEAR_PLANE = 0.1f;

    NiCamera();
    ~NiCamera() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void PostLinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    void ComputeWorldTransform() override;
    void ComputeWorldBound() override;
    void ReleaseRendererData(NiRenderer *_pkRenderer) override;

    // One frame of the scene and the overlays through the camera's renderer.
    virtual void Click();

    void SetViewVolume(const NiFrustum &_rkFrustum);
    const NiFrustum &GetViewVolume() const { return m_kViewFrustum; }
    void SetViewPort(const NiRendererRect &_rkPort) { m_kPort = _rkPort; }
    const NiRendererRect &GetPortRect() const { return m_kPort; }

    void SetScene(NiAVObject *_pkScene) { m_spScene = _pkScene; }
    NiAVObject *GetScene() const { return m_spScene; }
    void SetRenderer(NiRenderer *_pkRenderer) { m_spRenderer = _pkRenderer; }
    NiRenderer *GetRenderer() const { return m_spRenderer; }

    void AddScreenPolygon(NiScreenPolygon *_pkPolygon);
    void RemoveScreenPolygon(NiScreenPolygon *_pkPolygon);
    void AddScreenTexture(NiScreenTexture *_pkTexture);
    void RemoveScreenTexture(NiScreenTexture *_pkTexture);
    ui32x GetScreenPolygonCount() const { return m_kScreenPolygons.GetSize(); }
    NiScreenPolygon *GetScreenPolygonAt(ui32x _uiIndex) const;
    ui32x GetScreenTextureCount() const { return m_kScreenTextures.GetSize(); }
    NiScreenTexture *GetScreenTextureAt(ui32x _uiIndex) const;
    // Asks every screen polygon to rebuild its vertices.
    void MarkScreenPolygonsDirty();

    // Until the next world-data update restores the plane from the frustum.
    void SetWorldNearPlane(f32x _fDistance);
    void SetWorldFarPlane(f32x _fDistance);
    bool AimAtWorldPoint(const NiPoint3 &_rkPoint, const NiPoint3 &_rkUp);
    bool WorldToScreenPoint(const NiPoint3 &_rkPoint, f32x &_rfX, f32x &_rfY) const;
    bool PortPointToFrustum(f32x _fX, f32x _fY, f32x &_rfFX, f32x &_rfFY) const;
    bool FrustumPointToRay(f32x _fFX, f32x _fFY, NiPoint3 &_rkOrigin, NiPoint3 &_rkDirection) const;
    bool WindowToWorldRay(i32x _iX, i32x _iY, NiPoint3 &_rkOrigin, NiPoint3 &_rkDirection) const;
    void ClearViewport(ui32x _uiMode);

    const NiPoint3 &GetWorldLocation() const { return m_kWorld.m_Translate; }
    const NiPoint3 &GetWorldDirection() const { return m_kWorldDir; }
    const NiPoint3 &GetWorldUpVector() const { return m_kWorldUp; }
    const NiPoint3 &GetWorldRightVector() const { return m_kWorldRight; }
    const NiPlane &GetWorldPlane(ui32x _uiIndex) const { return m_akWorldPlanes[_uiIndex < MAX_PLANES ? _uiIndex : 0]; }
    ui32x GetActivePlaneMask() const { return m_uiActivePlanes; }
    void SetActivePlaneMask(ui32x _uiMask) { m_uiActivePlanes = _uiMask & ALL_PLANES; }
    const f32x (*GetWorldToCameraMatrix() const)[4] { return m_aafWorldToCam; }
    ui16x GetCameraFlags() const { return m_usCameraFlags; }
    void SetCameraFlags(ui16x _usFlags) { m_usCameraFlags = _usFlags; }
    f32x GetLODAdjust() const { return m_fLODAdjust; }
    void SetLODAdjust(f32x _fAdjust) { m_fLODAdjust = _fAdjust; }

    // The process-wide limit on far / near; 10000 at start.
    static f32x GetMaxFarNearRatio();
    static void SetMaxFarNearRatio(f32x _fRatio);

    // Whether the scene holds this camera, through children or other cameras' scenes.
    bool SceneHoldsCamera() const;

    static NiObject *CreateObject() { return new NiCamera; }

protected:
    void CopyMembers(NiCamera *_pkClone, NiCloningProcess &_rkCloning);
    void ComputeWorldPlanes();
    void ComputeWorldToCameraMatrix();

    ui16x m_usCameraFlags;
    f32x m_aafWorldToCam[4][4];
    f32x m_fInvRightMinusLeft;
    f32x m_fInvTopMinusBottom;
    NiPoint3 m_kWorldDir;
    NiPoint3 m_kWorldUp;
    NiPoint3 m_kWorldRight;
    NiFrustum m_kViewFrustum;
    NiRendererRect m_kPort;
    NiAVObjectPtr m_spScene;
    NiTObjectArray<NiScreenPolygon> m_kScreenPolygons;
    NiTObjectArray<NiScreenTexture> m_kScreenTextures;
    NiRendererPtr m_spRenderer;
    NiPlane m_akWorldPlanes[MAX_PLANES];
    ui32x m_uiActivePlanes;
    f32x m_fLODAdjust;
};

typedef NiPointer<NiCamera> NiCameraPtr;
