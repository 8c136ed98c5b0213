// Cameras: world axes, culling planes and the world-to-clip matrix from the frustum, aiming,
// projection and picking rays, one frame of drawing, and the stream forms.
#include "engine/main/NiCamera.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiScreenTexture.h"
#include "engine/main/NiStream.h"
#include <atomic>
#include <unordered_set>
#include <vector>

// Turns a camera's world transform and frustum into view axes, six culling planes and a
// world-to-clip matrix, then uses them to project points, cast rays and draw a frame.
// ComputeWorldTransform is the hub: it refreshes the axes first, because the planes and the matrix
// are both built from them. Click draws the scene and then the overlays through the attached
// renderer. Streaming queues links in LoadBinary, resolves them in LinkObject and checks the
// finished graph in PostLinkObject, so the field and link order must agree between loading,
// linking and saving.
NiImplementRTTI(NiCamera, NiAVObject);

namespace
{
constexpr ui32x VERSION_OWN_CAMERA_FLAGS = NiStream::MakeVersion(10, 0, 1, 2);
constexpr ui32x VERSION_ORTHO_FLAG = NiStream::MakeVersion(10, 0, 1, 5);
constexpr ui32x VERSION_SCREEN_TEXTURES = NiStream::MakeVersion(4, 1, 0, 4);
constexpr ui32x VERSION_EXTRA_LIST_FIRST = NiStream::MakeVersion(10, 0, 1, 7);
constexpr ui32x VERSION_EXTRA_LIST_LAST = NiStream::MakeVersion(10, 0, 1, 14);

// Relaxed order is enough, as the ratio is a lone value and no other data is published through it.
std::atomic<f32x> s_fMaxFarNearRatio{10000.0f};

// Both ends of the range count. LoadBinary and LinkObject must ask the same question, or the
// queued links and the ones taken would fall out of step.
bool fn_bHasExtraList(ui32x _uiVersion)
{
    return _uiVersion >= VERSION_EXTRA_LIST_FIRST && _uiVersion <= VERSION_EXTRA_LIST_LAST;
}
} // namespace

NiCamera::NiCamera()
    : m_usCameraFlags(0), m_aafWorldToCam{}, m_fInvRightMinusLeft(1.0f), m_fInvTopMinusBottom(1.0f), m_kPort{0.0f, 1.0f, 1.0f, 0.0f},
      m_kScreenPolygons(0, 5), m_kScreenTextures(0, 5), m_uiActivePlanes(ALL_PLANES), m_fLODAdjust(1.0f)
{
    // Fills the axes, planes and matrix at once, so a new camera does not expose the zeroed matrix
    // from the initialiser list.
    NiCamera::ComputeWorldTransform();
    // The radius is set to 0 here, and ComputeWorldBound later moves only the centre.
    m_kWorldBound.SetCenterAndRadius(m_kWorld.m_Translate, 0.0f);
}

NiCamera::~NiCamera() = default;

f32x NiCamera::GetMaxFarNearRatio()
{
    return s_fMaxFarNearRatio.load(std::memory_order_relaxed);
}

void NiCamera::SetMaxFarNearRatio(f32x _fRatio)
{
    s_fMaxFarNearRatio.store(_fRatio, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------
// Frustum, overlays and world data

void NiCamera::SetViewVolume(const NiFrustum &_rkFrustum)
{
    // Stores the frustum and may raise its near distance, but leaves the planes and matrix as they
    // were. They follow the new frustum only after ComputeWorldTransform runs again.
    m_kViewFrustum = _rkFrustum;
    f32x fRatio = GetMaxFarNearRatio();
    // Limits how far apart near and far may lie. With a ratio of 10000, a far distance of 100000
    // raises a near distance of 1 to 10. A ratio of zero or less switches the limit off.
    if (fRatio > 0.0f && m_kViewFrustum.m_fNear < m_kViewFrustum.m_fFar / fRatio)
        m_kViewFrustum.m_fNear = m_kViewFrustum.m_fFar / fRatio;
    // This floor comes after the ratio step and holds even when the ratio limit is off.
    if (m_kViewFrustum.m_fNear < MIN_NEAR_PLANE)
        m_kViewFrustum.m_fNear = MIN_NEAR_PLANE;
    MarkScreenPolygonsDirty();
}

void NiCamera::MarkScreenPolygonsDirty()
{
    for (ui32x ui = 0; ui < m_kScreenPolygons.GetSize(); ui++)
    {
        // The flag is OR-ed in so that changes already noted on the polygon are kept.
        if (NiScreenPolygon *pkPolygon = m_kScreenPolygons.GetAt(ui))
            pkPolygon->SetChangeFlags(ui16x(pkPolygon->GetChangeFlags() | NiScreenPolygon::VERTEX_CHANGED));
    }
}

void NiCamera::AddScreenPolygon(NiScreenPolygon *_pkPolygon)
{
    if (_pkPolygon)
        m_kScreenPolygons.Add(_pkPolygon);
}

// Takes out the first match only, so a polygon added twice stays in the list once. The loop ends
// right after Compact, since positions may have shifted by then.
void NiCamera::RemoveScreenPolygon(NiScreenPolygon *_pkPolygon)
{
    for (ui32x ui = 0; ui < m_kScreenPolygons.GetSize(); ui++)
    {
        if (m_kScreenPolygons.GetAt(ui) == _pkPolygon)
        {
            m_kScreenPolygons.RemoveAt(ui);
            m_kScreenPolygons.Compact();
            return;
        }
    }
}

void NiCamera::AddScreenTexture(NiScreenTexture *_pkTexture)
{
    if (_pkTexture)
        m_kScreenTextures.Add(_pkTexture);
}

void NiCamera::RemoveScreenTexture(NiScreenTexture *_pkTexture)
{
    for (ui32x ui = 0; ui < m_kScreenTextures.GetSize(); ui++)
    {
        if (m_kScreenTextures.GetAt(ui) == _pkTexture)
        {
            m_kScreenTextures.RemoveAt(ui);
            m_kScreenTextures.Compact();
            return;
        }
    }
}

// An index past the end gives null. The returned raw pointer carries no reference of its own, so a
// caller that keeps it must take one.
NiScreenPolygon *NiCamera::GetScreenPolygonAt(ui32x _uiIndex) const
{
    return _uiIndex < m_kScreenPolygons.GetSize() ? m_kScreenPolygons.GetAt(_uiIndex).GetRaw() : nullptr;
}

NiScreenTexture *NiCamera::GetScreenTextureAt(ui32x _uiIndex) const
{
    return _uiIndex < m_kScreenTextures.GetSize() ? m_kScreenTextures.GetAt(_uiIndex).GetRaw() : nullptr;
}

void NiCamera::ComputeWorldTransform()
{
    NiAVObject::ComputeWorldTransform();
    // Columns 0, 1 and 2 of the rotation are the view direction, up and right. AimAtWorldPoint
    // builds its matrix in the same order, and the two must stay in agreement.
    m_kWorld.m_Rotate.GetCol(0, m_kWorldDir);
    m_kWorld.m_Rotate.GetCol(1, m_kWorldUp);
    m_kWorld.m_Rotate.GetCol(2, m_kWorldRight);
    ComputeWorldPlanes();
    ComputeWorldToCameraMatrix();
}

// A camera's bound is just its position; the radius keeps the value it already has.
void NiCamera::ComputeWorldBound()
{
    m_kWorldBound.SetCenter(m_kWorld.m_Translate);
}

// Builds planes whose normals point into the view volume, so a point inside is on the positive
// side of each. The order of the operands in every cross product decides this, and swapping a pair
// would turn that plane outwards.
void NiCamera::ComputeWorldPlanes()
{
    const NiFrustum &rkF = m_kViewFrustum;
    const NiPoint3 &rkP = m_kWorld.m_Translate;
    const NiPoint3 &rkD = m_kWorldDir;
    const NiPoint3 &rkU = m_kWorldUp;
    const NiPoint3 &rkR = m_kWorldRight;
    m_akWorldPlanes[NEAR_PLANE] = NiPlane(rkD, rkP + rkD * rkF.m_fNear);
    m_akWorldPlanes[FAR_PLANE] = NiPlane(-rkD, rkP + rkD * rkF.m_fFar);
    if (!rkF.m_bOrtho)
    {
        // The side extents act as slopes at distance 1 along the view direction, and all four side
        // planes pass through the camera position. With left = -1 the normal is direction plus
        // right, scaled to unit length: a point straight ahead is positive, while one two units
        // left and one ahead is negative.
        NiPoint3 kLeft = (rkR * rkF.m_fLeft + rkD).UnitCross(rkU);
        NiPoint3 kRight = rkU.UnitCross(rkR * rkF.m_fRight + rkD);
        NiPoint3 kTop = (rkU * rkF.m_fTop + rkD).UnitCross(rkR);
        NiPoint3 kBottom = rkR.UnitCross(rkU * rkF.m_fBottom + rkD);
        m_akWorldPlanes[LEFT_PLANE] = NiPlane(kLeft, rkP);
        m_akWorldPlanes[RIGHT_PLANE] = NiPlane(kRight, rkP);
        m_akWorldPlanes[TOP_PLANE] = NiPlane(kTop, rkP);
        m_akWorldPlanes[BOTTOM_PLANE] = NiPlane(kBottom, rkP);
    }
    else
    {
        // In a parallel view the sides do not meet at the camera. Each normal is a plain axis, and
        // the plane is shifted sideways by its extent instead.
        m_akWorldPlanes[LEFT_PLANE] = NiPlane(rkD.UnitCross(rkU), rkP + rkR * rkF.m_fLeft);
        m_akWorldPlanes[RIGHT_PLANE] = NiPlane(rkU.UnitCross(rkD), rkP + rkR * rkF.m_fRight);
        m_akWorldPlanes[TOP_PLANE] = NiPlane(rkD.UnitCross(rkR), rkP + rkU * rkF.m_fTop);
        m_akWorldPlanes[BOTTOM_PLANE] = NiPlane(rkR.UnitCross(rkD), rkP + rkU * rkF.m_fBottom);
    }
}

namespace
{
// Lays out one matrix row so that its product with (x, y, z, 1) is the point's dot product with
// the axis plus the constant.
void fn_vSetRow(f32x _afRow[4], const NiPoint3 &_rkAxis, f32x _fConstant)
{
    _afRow[0] = _rkAxis.x;
    _afRow[1] = _rkAxis.y;
    _afRow[2] = _rkAxis.z;
    _afRow[3] = _fConstant;
}
} // namespace

// Builds the matrix that WorldToScreenPoint reads. Within the frustum x and y map to -1..1 and
// depth to 0..1, after the division by w. Right and left, top and bottom, and far and near must
// differ, because each difference is a divisor.
void NiCamera::ComputeWorldToCameraMatrix()
{
    const NiFrustum &rkF = m_kViewFrustum;
    const NiPoint3 &rkP = m_kWorld.m_Translate;
    f32x fRL = rkF.m_fRight - rkF.m_fLeft;
    f32x fTB = rkF.m_fTop - rkF.m_fBottom;
    f32x fFN = rkF.m_fFar - rkF.m_fNear;
    // Despite their names, both members hold 2 over the extent, the scale that maps the full width
    // or height onto a span of 2.
    m_fInvRightMinusLeft = 2.0f / fRL;
    m_fInvTopMinusBottom = 2.0f / fTB;
    f32x fDP = m_kWorldDir * rkP;
    if (!rkF.m_bOrtho)
    {
        // Camera-space x, y, z of p are Rt . (p - P), U . (p - P), D . (p - P).
        NiPoint3 kRow0 = m_kWorldRight * m_fInvRightMinusLeft - m_kWorldDir * ((rkF.m_fRight + rkF.m_fLeft) / fRL);
        // The direction term shifts an off-centre frustum to the middle. At distance d, a point at
        // right * d along the right axis gives x/w = (2 * right - right - left) / (right - left) =
        // 1.
        NiPoint3 kRow1 = m_kWorldUp * m_fInvTopMinusBottom - m_kWorldDir * ((rkF.m_fTop + rkF.m_fBottom) / fTB);
        f32x fDepth = rkF.m_fFar / fFN;
        fn_vSetRow(m_aafWorldToCam[0], kRow0, -(kRow0 * rkP));
        fn_vSetRow(m_aafWorldToCam[1], kRow1, -(kRow1 * rkP));
        // Row 2 gives far / (far - near) * (d - near), and row 3 gives d itself as w. With near 1
        // and far 5 the factor is 1.25: d = 1 gives 0, and d = 5 gives 1.25 * 4 / 5 = 1.
        fn_vSetRow(m_aafWorldToCam[2], m_kWorldDir * fDepth, -fDepth * fDP - rkF.m_fNear * fDepth);
        fn_vSetRow(m_aafWorldToCam[3], m_kWorldDir, -fDP);
    }
    else
    {
        NiPoint3 kRow0 = m_kWorldRight * m_fInvRightMinusLeft;
        NiPoint3 kRow1 = m_kWorldUp * m_fInvTopMinusBottom;
        fn_vSetRow(m_aafWorldToCam[0], kRow0, -(kRow0 * rkP) - (rkF.m_fRight + rkF.m_fLeft) / fRL);
        fn_vSetRow(m_aafWorldToCam[1], kRow1, -(kRow1 * rkP) - (rkF.m_fTop + rkF.m_fBottom) / fTB);
        // Depth is already linear here: (d - near) / (far - near). The last row makes w always 1,
        // so the division by w changes nothing.
        fn_vSetRow(m_aafWorldToCam[2], m_kWorldDir / fFN, (-fDP - rkF.m_fNear) / fFN);
        fn_vSetRow(m_aafWorldToCam[3], NiPoint3::ZERO, 1.0f);
    }
}

// Moves only the culling plane; the frustum and the matrix keep their near distance. The next
// ComputeWorldPlanes puts the plane back where the frustum says.
void NiCamera::SetWorldNearPlane(f32x _fDistance)
{
    m_akWorldPlanes[NEAR_PLANE] = NiPlane(m_kWorldDir, m_kWorld.m_Translate + m_kWorldDir * _fDistance);
}

void NiCamera::SetWorldFarPlane(f32x _fDistance)
{
    m_akWorldPlanes[FAR_PLANE] = NiPlane(-m_kWorldDir, m_kWorld.m_Translate + m_kWorldDir * _fDistance);
}

// Turns the camera in place to face a point, with the given up vector as a guide. It returns false
// and changes nothing when the point is almost at the camera or the up vector runs along the view
// line, since neither case fixes a rotation.
bool NiCamera::AimAtWorldPoint(const NiPoint3 &_rkPoint, const NiPoint3 &_rkUp)
{
    const NiPoint3 &rkCamera = m_kWorld.m_Translate;
    NiPoint3 kTo = _rkPoint - rkCamera;
    if (kTo.SqrLength() < 1e-10f)
        return false;
    NiPoint3 kDir = kTo;
    kDir.Unitize();
    // A unit cross product has squared length 1, and a degenerate one about 0, so 0.5 separates
    // the two cases.
    if (_rkUp.UnitCross(kDir).SqrLength() < 0.5f)
        return false;
    NiPoint3 kBack = rkCamera - _rkPoint;
    // Crossing with the backward vector gives right, and backward crossed with right gives an up
    // at right angles to the view. The caller's up vector therefore need not be perpendicular
    // itself.
    NiPoint3 kRight = _rkUp.UnitCross(kBack);
    NiPoint3 kUp = kBack.UnitCross(kRight);
    NiMatrix3 kRotate(kDir, kUp, kRight);
    // The rotation so far is in world space. Multiplying by the transpose of the parent's
    // rotation, which is its inverse, makes it local, so the parent's world rotation must be up to
    // date.
    if (m_pkParent)
        kRotate = m_pkParent->GetWorldRotate().TransposeMultiply(kRotate);
    m_kLocal.m_Rotate = kRotate;
    // The axes, planes and matrix all depend on the new rotation and are refreshed before
    // returning.
    ComputeWorldTransform();
    ComputeWorldBound();
    return true;
}

// Projects a world point into viewport coordinates. It returns false, leaving both outputs
// untouched, when w is not clearly positive or the point falls outside the sides of the view.
bool NiCamera::WorldToScreenPoint(const NiPoint3 &_rkPoint, f32x &_rfX, f32x &_rfY) const
{
    auto fn_fRow = [&](ui32x _uiRow) {
        const f32x *pfRow = m_aafWorldToCam[_uiRow];
        return pfRow[0] * _rkPoint.x + pfRow[1] * _rkPoint.y + pfRow[2] * _rkPoint.z + pfRow[3];
    };
    f32x fW = fn_fRow(3);
    // Written as a negated comparison so that a NaN is turned away too, before it reaches the
    // divisions.
    if (!(fW > 1e-5f))
        return false;
    f32x fX = fn_fRow(0) / fW;
    f32x fY = fn_fRow(1) / fW;
    if (fX < -1.0f || fX > 1.0f || fY < -1.0f || fY > 1.0f)
        return false;
    // Maps -1..1 onto the port. With a port from 0 to 1, an x of 0.5 becomes 0.5 + 0.5 * 0.5 =
    // 0.75.
    _rfX = (m_kPort.m_fLeft + m_kPort.m_fRight) * 0.5f + fX * (m_kPort.m_fRight - m_kPort.m_fLeft) * 0.5f;
    _rfY = (m_kPort.m_fTop + m_kPort.m_fBottom) * 0.5f + fY * (m_kPort.m_fTop - m_kPort.m_fBottom) * 0.5f;
    return true;
}

bool NiCamera::PortPointToFrustum(f32x _fX, f32x _fY, f32x &_rfFX, f32x &_rfFY) const
{
    const NiFrustum &rkF = m_kViewFrustum;
    _rfFX = rkF.m_fLeft + (_fX - m_kPort.m_fLeft) / (m_kPort.m_fRight - m_kPort.m_fLeft) * (rkF.m_fRight - rkF.m_fLeft);
    _rfFY = rkF.m_fBottom + (_fY - m_kPort.m_fBottom) / (m_kPort.m_fTop - m_kPort.m_fBottom) * (rkF.m_fTop - rkF.m_fBottom);
    return !(_fX < m_kPort.m_fLeft || _fX > m_kPort.m_fRight || _fY > m_kPort.m_fTop || _fY < m_kPort.m_fBottom);
}

bool NiCamera::FrustumPointToRay(f32x _fFX, f32x _fFY, NiPoint3 &_rkOrigin, NiPoint3 &_rkDirection) const
{
    const NiFrustum &rkF = m_kViewFrustum;
    if (!rkF.m_bOrtho)
    {
        // Frustum coordinates are offsets at distance 1 along the view direction, so adding them
        // to that direction points the ray through the chosen spot. Each perspective ray starts at
        // the camera.
        _rkDirection = m_kWorldDir + m_kWorldRight * _fFX + m_kWorldUp * _fFY;
        _rkDirection.Unitize();
        _rkOrigin = m_kWorld.m_Translate;
    }
    else
    {
        _rkDirection = m_kWorldDir;
        _rkDirection.Unitize();
        _rkOrigin = m_kWorld.m_Translate + m_kWorldRight * (_fFX - (rkF.m_fLeft + rkF.m_fRight)) +
                    m_kWorldUp * (_fFY - (rkF.m_fTop + rkF.m_fBottom));
    }
    return true;
}

// Chains window to buffer, buffer to frustum and frustum to world ray. The || stops at the first
// failure, so fX and fY are used only once the renderer has filled them. Without a renderer, or
// for a point outside the port, the ray outputs stay untouched.
bool NiCamera::WindowToWorldRay(i32x _iX, i32x _iY, NiPoint3 &_rkOrigin, NiPoint3 &_rkDirection) const
{
    if (!m_spRenderer)
        return false;
    f32x fX, fY, fFX, fFY;
    if (!m_spRenderer->WindowToBufferPoint(_iX, _iY, fX, fY) || !PortPointToFrustum(fX, fY, fFX, fFY))
        return false;
    return FrustumPointToRay(fFX, fFY, _rkOrigin, _rkDirection);
}

void NiCamera::ClearViewport(ui32x _uiMode)
{
    if (m_spRenderer)
        m_spRenderer->ClearBuffer(&m_kPort, _uiMode);
}

// Draws one frame: camera data, then the culled scene, then polygons and textures. It does nothing
// without a renderer.
void NiCamera::Click()
{
    // The local reference keeps the renderer alive until EndFrame, even if the member is changed
    // during drawing.
    NiRendererPtr spRenderer = m_spRenderer;
    if (!spRenderer)
        return;
    spRenderer->SetCameraData(m_kWorld.m_Translate, m_kWorldDir, m_kWorldUp, m_kWorldRight, m_kViewFrustum, m_kPort);
    spRenderer->BeginFrame();
    // A world bound of radius 0 counts as an empty scene and is skipped, but the overlays below
    // are still drawn.
    if (m_spScene && m_spScene->GetWorldBound().GetRadius() != 0.0f)
    {
        NiAccumulatorPtr spHeld = spRenderer->GetSorter();
        // A sorter that refuses to start is taken off for this frame, so the scene is culled
        // without one. The held reference keeps it alive until it is put back below.
        if (spHeld && !spHeld->BeginAccumulation(this))
            spRenderer->SetSorter(nullptr);
        m_spScene->Cull(this);
        // Asked for again because the sorter may have been taken off above; EndAccumulation then
        // has nothing to finish.
        if (NiAccumulator *pkSorter = spRenderer->GetSorter())
            pkSorter->EndAccumulation();
        spRenderer->SetSorter(spHeld);
    }
    for (ui32x ui = 0; ui < m_kScreenPolygons.GetSize(); ui++)
    {
        if (NiScreenPolygon *pkPolygon = m_kScreenPolygons.GetAt(ui))
            pkPolygon->Draw(spRenderer);
    }
    for (ui32x ui = 0; ui < m_kScreenTextures.GetSize(); ui++)
    {
        if (NiScreenTexture *pkTexture = m_kScreenTextures.GetAt(ui))
            pkTexture->Draw(spRenderer);
    }
    spRenderer->EndFrame();
}

void NiCamera::ReleaseRendererData(NiRenderer *_pkRenderer)
{
    NiAVObject::ReleaseRendererData(_pkRenderer);
    // With no renderer there is nobody to purge the overlays' data, so only the base class's part
    // runs.
    if (!_pkRenderer)
        return;
    for (ui32x ui = 0; ui < m_kScreenPolygons.GetSize(); ui++)
    {
        if (NiScreenPolygon *pkPolygon = m_kScreenPolygons.GetAt(ui))
            _pkRenderer->PurgeScreenPolygonRendererData(pkPolygon);
    }
    for (ui32x ui = 0; ui < m_kScreenTextures.GetSize(); ui++)
    {
        if (NiScreenTexture *pkTexture = m_kScreenTextures.GetAt(ui))
            _pkRenderer->PurgeScreenTextureRendererData(pkTexture);
    }
}

// ---------------------------------------------------------------------------------------
// Streaming

void NiCamera::LoadBinary(NiStream &_rkStream)
{
    // Reads the fields in the order SaveBinary writes them, with version checks for those that
    // older files lack or hold elsewhere.
    NiAVObject::LoadBinary(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    if (uiVersion >= VERSION_OWN_CAMERA_FLAGS)
        _rkStream.ReadUInt16(m_usCameraFlags);
    else
        m_usCameraFlags = ui16x((m_uiStreamedFlags >> 6) & 0x1FFu);
    _rkStream.ReadFloat(m_kViewFrustum.m_fLeft);
    _rkStream.ReadFloat(m_kViewFrustum.m_fRight);
    _rkStream.ReadFloat(m_kViewFrustum.m_fTop);
    _rkStream.ReadFloat(m_kViewFrustum.m_fBottom);
    _rkStream.ReadFloat(m_kViewFrustum.m_fNear);
    _rkStream.ReadFloat(m_kViewFrustum.m_fFar);
    // Files older than the flag carry no ortho byte and are taken as perspective.
    m_kViewFrustum.m_bOrtho = false;
    if (uiVersion >= VERSION_ORTHO_FLAG)
    {
        ui8x ucOrtho = 0;
        _rkStream.ReadUInt8(ucOrtho);
        m_kViewFrustum.m_bOrtho = ucOrtho != 0;
    }
    _rkStream.ReadFloat(m_kPort.m_fLeft);
    _rkStream.ReadFloat(m_kPort.m_fRight);
    _rkStream.ReadFloat(m_kPort.m_fTop);
    _rkStream.ReadFloat(m_kPort.m_fBottom);
    _rkStream.ReadFloat(m_fLODAdjust);
    // Queues the scene link, then the polygon links, then the texture links. LinkObject must take
    // them in this same order.
    _rkStream.ReadLinkID();
    _rkStream.ReadMultipleLinkIDs();
    if (uiVersion >= VERSION_SCREEN_TEXTURES)
        _rkStream.ReadMultipleLinkIDs();
    // Nothing here keeps this list, but it has to be read so that whatever follows in the file is
    // found at the right place.
    if (fn_bHasExtraList(uiVersion))
        _rkStream.ReadMultipleLinkIDs();
}

void NiCamera::LinkObject(NiStream &_rkStream)
{
    NiAVObject::LinkObject(_rkStream);
    if (_rkStream.HasFailed())
        return;
    ui32x uiVersion = _rkStream.GetFileVersion();
    m_spScene = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
    ui32x uiCount = _rkStream.GetNumberOfLinkIDs();
    // The failure test ends the loop early, so a damaged file's large count does not keep it
    // running.
    for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
        m_kScreenPolygons.Add(_rkStream.GetObjectFromLinkIDAs<NiScreenPolygon>());
    if (uiVersion >= VERSION_SCREEN_TEXTURES)
    {
        uiCount = _rkStream.GetNumberOfLinkIDs();
        for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
            m_kScreenTextures.Add(_rkStream.GetObjectFromLinkIDAs<NiScreenTexture>());
    }
    if (fn_bHasExtraList(uiVersion))
    {
        uiCount = _rkStream.GetNumberOfLinkIDs();
        // The links are taken and dropped, so that the next object finds its own at the front of
        // the queue.
        for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
            _rkStream.GetObjectFromLinkID();
    }
}

// Tells whether this camera can be reached from its own scene, through node children and through
// the scenes of other cameras found on the way.
bool NiCamera::SceneHoldsCamera() const
{
    // Walked with a list rather than recursion: a file's tree may be deep.
    std::vector<const NiAVObject *> kToVisit;
    std::unordered_set<const NiAVObject *> kSeen;
    if (m_spScene)
        kToVisit.push_back(m_spScene);
    while (!kToVisit.empty())
    {
        const NiAVObject *pkObject = kToVisit.back();
        kToVisit.pop_back();
        if (pkObject == this)
            return true;
        // An object seen before is not opened again. This keeps shared subtrees from being walked
        // twice and ends the walk on loops that do not pass through this camera.
        if (!kSeen.insert(pkObject).second)
            continue;
        if (const NiNode *pkNode = NiDynamicCast<NiNode>(pkObject))
        {
            for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
            {
                if (const NiAVObject *pkChild = pkNode->GetAt(ui))
                    kToVisit.push_back(pkChild);
            }
        }
        else if (const NiCamera *pkCamera = NiDynamicCast<NiCamera>(pkObject))
        {
            if (pkCamera->m_spScene)
                kToVisit.push_back(pkCamera->m_spScene);
        }
    }
    return false;
}

void NiCamera::PostLinkObject(NiStream &_rkStream)
{
    NiAVObject::PostLinkObject(_rkStream);
    // Such a loop of references could never be freed.
    if (SceneHoldsCamera())
    {
        m_spScene = nullptr;
        _rkStream.SetDamaged("a camera whose scene holds the camera");
    }
}

// Registers the scene and overlays, the same objects SaveBinary writes links to; a new link there
// needs its object added here. A false from the base class ends the work early.
bool NiCamera::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiAVObject::RegisterStreamables(_rkStream))
        return false;
    if (m_spScene)
        m_spScene->RegisterStreamables(_rkStream);
    for (ui32x ui = 0; ui < m_kScreenPolygons.GetSize(); ui++)
    {
        if (NiScreenPolygon *pkPolygon = m_kScreenPolygons.GetAt(ui))
            pkPolygon->RegisterStreamables(_rkStream);
    }
    for (ui32x ui = 0; ui < m_kScreenTextures.GetSize(); ui++)
    {
        if (NiScreenTexture *pkTexture = m_kScreenTextures.GetAt(ui))
            pkTexture->RegisterStreamables(_rkStream);
    }
    return true;
}

// Writes one fixed layout with the ortho byte and the texture list but without the extra list.
// LoadBinary reads it back correctly only under a file version that expects exactly those fields.
void NiCamera::SaveBinary(NiStream &_rkStream)
{
    NiAVObject::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usCameraFlags);
    _rkStream.WriteFloat(m_kViewFrustum.m_fLeft);
    _rkStream.WriteFloat(m_kViewFrustum.m_fRight);
    _rkStream.WriteFloat(m_kViewFrustum.m_fTop);
    _rkStream.WriteFloat(m_kViewFrustum.m_fBottom);
    _rkStream.WriteFloat(m_kViewFrustum.m_fNear);
    _rkStream.WriteFloat(m_kViewFrustum.m_fFar);
    _rkStream.WriteUInt8(m_kViewFrustum.m_bOrtho ? 1 : 0);
    _rkStream.WriteFloat(m_kPort.m_fLeft);
    _rkStream.WriteFloat(m_kPort.m_fRight);
    _rkStream.WriteFloat(m_kPort.m_fTop);
    _rkStream.WriteFloat(m_kPort.m_fBottom);
    _rkStream.WriteFloat(m_fLODAdjust);
    _rkStream.SaveLinkID(m_spScene);
    _rkStream.WriteUInt32(m_kScreenPolygons.GetSize());
    // Empty slots are written too, because the count above includes them.
    for (ui32x ui = 0; ui < m_kScreenPolygons.GetSize(); ui++)
        _rkStream.SaveLinkID(m_kScreenPolygons.GetAt(ui));
    _rkStream.WriteUInt32(m_kScreenTextures.GetSize());
    for (ui32x ui = 0; ui < m_kScreenTextures.GetSize(); ui++)
        _rkStream.SaveLinkID(m_kScreenTextures.GetAt(ui));
}

// ---------------------------------------------------------------------------------------
// Cloning, equality, viewer strings

NiObject *NiCamera::CreateClone(NiCloningProcess &_rkCloning)
{
    NiCamera *pkClone = new NiCamera;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

// Copies the derived axes, planes and matrix along with the settings, so the clone holds usable
// values before its own world update. The scene and renderer are not copied, so Click on the clone
// draws nothing until a renderer is attached.
void NiCamera::CopyMembers(NiCamera *_pkClone, NiCloningProcess &_rkCloning)
{
    NiAVObject::CopyMembers(_pkClone, _rkCloning);
    _pkClone->m_usCameraFlags = m_usCameraFlags;
    for (ui32x uiRow = 0; uiRow < 4; uiRow++)
    {
        for (ui32x uiCol = 0; uiCol < 4; uiCol++)
            _pkClone->m_aafWorldToCam[uiRow][uiCol] = m_aafWorldToCam[uiRow][uiCol];
    }
    _pkClone->m_kWorld.m_Translate = m_kWorld.m_Translate;
    _pkClone->m_kWorldDir = m_kWorldDir;
    _pkClone->m_kWorldUp = m_kWorldUp;
    _pkClone->m_kWorldRight = m_kWorldRight;
    _pkClone->m_kViewFrustum = m_kViewFrustum;
    _pkClone->m_kPort = m_kPort;
    _pkClone->m_fLODAdjust = m_fLODAdjust;
    for (ui32x ui = 0; ui < MAX_PLANES; ui++)
        _pkClone->m_akWorldPlanes[ui] = m_akWorldPlanes[ui];
    for (ui32x ui = 0; ui < m_kScreenPolygons.GetSize(); ui++)
    {
        NiScreenPolygon *pkPolygon = m_kScreenPolygons.GetAt(ui);
        // Overlays are cloned rather than shared, and an empty slot is passed on as null.
        _pkClone->m_kScreenPolygons.Add(pkPolygon ? static_cast<NiScreenPolygon *>(pkPolygon->CreateClone(_rkCloning)) : nullptr);
    }
    for (ui32x ui = 0; ui < m_kScreenTextures.GetSize(); ui++)
    {
        NiScreenTexture *pkTexture = m_kScreenTextures.GetAt(ui);
        _pkClone->m_kScreenTextures.Add(pkTexture ? static_cast<NiScreenTexture *>(pkTexture->CreateClone(_rkCloning)) : nullptr);
    }
}

// Passes the cloning step on to the overlays held by this camera, since CopyMembers cloned them as
// part of it.
void NiCamera::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiAVObject::ProcessClone(_rkCloning);
    for (ui32x ui = 0; ui < m_kScreenPolygons.GetSize(); ui++)
    {
        if (NiScreenPolygon *pkPolygon = m_kScreenPolygons.GetAt(ui))
            pkPolygon->ProcessClone(_rkCloning);
    }
    for (ui32x ui = 0; ui < m_kScreenTextures.GetSize(); ui++)
    {
        if (NiScreenTexture *pkTexture = m_kScreenTextures.GetAt(ui))
            pkTexture->ProcessClone(_rkCloning);
    }
}

bool NiCamera::IsEqual(NiObject *_pkObject)
{
    if (!NiAVObject::IsEqual(_pkObject))
        return false;
    // The cast relies on the base comparison having turned away objects of another type.
    NiCamera *pkOther = static_cast<NiCamera *>(_pkObject);
    const NiFrustum &rkA = m_kViewFrustum;
    const NiFrustum &rkB = pkOther->m_kViewFrustum;
    if (rkA.m_fLeft != rkB.m_fLeft || rkA.m_fRight != rkB.m_fRight || rkA.m_fTop != rkB.m_fTop || rkA.m_fBottom != rkB.m_fBottom ||
        rkA.m_fNear != rkB.m_fNear || rkA.m_fFar != rkB.m_fFar)
        return false;
    if (m_kPort.m_fLeft != pkOther->m_kPort.m_fLeft || m_kPort.m_fRight != pkOther->m_kPort.m_fRight ||
        m_kPort.m_fTop != pkOther->m_kPort.m_fTop || m_kPort.m_fBottom != pkOther->m_kPort.m_fBottom)
        return false;
    if (m_fLODAdjust != pkOther->m_fLODAdjust)
        return false;
    // Checked before the loops, which index both cameras' lists with the same counter.
    if (m_kScreenPolygons.GetSize() != pkOther->m_kScreenPolygons.GetSize() ||
        m_kScreenTextures.GetSize() != pkOther->m_kScreenTextures.GetSize())
        return false;
    for (ui32x ui = 0; ui < m_kScreenPolygons.GetSize(); ui++)
    {
        NiScreenPolygon *pkMine = m_kScreenPolygons.GetAt(ui);
        NiScreenPolygon *pkTheirs = pkOther->m_kScreenPolygons.GetAt(ui);
        // The first test is true when exactly one of the two is null. Two nulls count as equal,
        // and IsEqual is called only on a real polygon. Pairs are matched by position, so the same
        // overlays in another order compare as different.
        if (!pkMine != !pkTheirs || (pkMine && !pkMine->IsEqual(pkTheirs)))
            return false;
    }
    for (ui32x ui = 0; ui < m_kScreenTextures.GetSize(); ui++)
    {
        NiScreenTexture *pkMine = m_kScreenTextures.GetAt(ui);
        NiScreenTexture *pkTheirs = pkOther->m_kScreenTextures.GetAt(ui);
        if (!pkMine != !pkTheirs || (pkMine && !pkMine->IsEqual(pkTheirs)))
            return false;
    }
    return true;
}

void NiCamera::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiAVObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiCamera::ms_RTTI.GetName()));
    const NiFrustum &rkF = m_kViewFrustum;
    _pkStrings->Add(NiViewerStringFormat("%s = (N=%g,F=%g,L=%g,R=%g,T=%g,B=%g,O=%u)", "m_kViewFrustum", double(rkF.m_fNear),
                                         double(rkF.m_fFar), double(rkF.m_fLeft), double(rkF.m_fRight), double(rkF.m_fTop),
                                         double(rkF.m_fBottom), unsigned(rkF.m_bOrtho)));
    _pkStrings->Add(NiViewerStringFormat("%s = (L=%g,R=%g,T=%g,B=%g)", "m_kPort", double(m_kPort.m_fLeft), double(m_kPort.m_fRight),
                                         double(m_kPort.m_fTop), double(m_kPort.m_fBottom)));
    // The axes shown are the values from the last world update, not ones worked out afresh from
    // the local rotation.
    _pkStrings->Add(m_kWorldDir.GetViewerString("m_kWorldDir"));
    _pkStrings->Add(m_kWorldUp.GetViewerString("m_kWorldUp"));
    _pkStrings->Add(m_kWorldRight.GetViewerString("m_kWorldRight"));
}
