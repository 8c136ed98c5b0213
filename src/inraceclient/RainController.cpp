// The rain streaks: positions drawn once per frustum change (at most 60000 tries for 3000
// points inside the frustum), eleven fresh tilts a frame, and 400 quads whose active count
// follows the density, so nothing is reallocated while it rains.
#include "inraceclient/RainController.h"
#include "basic/Assert.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiTexturingProperty.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <cmath>

// Draws rain as camera-facing quads that are rebuilt on the CPU at each update. Setting a camera
// copies its frustum and world transform, fills the ring of camera-space points and builds the
// shape, which becomes the controller's target. After that Update refreshes the transform, redraws
// the points if the frustum moved enough, and rewrites the quads. Points and tilts are read
// through running ring indices shared by the drawing and building steps, so successive frames show
// different points. The transform must be copied before points are drawn or quads built, since
// both use it.
NiImplementRTTI(RainController, NiTimeController);

RainController::RainController()
{
    for (NiMatrix3 &roTilt : m_a11_oTilts)
        roTilt.MakeIdentity();
    m_oCameraWorld.MakeIdentity();
    SetBeginKeyTime(-FLT_MAX);
    SetEndKeyTime(FLT_MAX);
}

RainController::~RainController() = default;

// Only the camera link is streamed. The shape, points and settings are not, so a loaded controller
// stays idle in Update until m_fn_vSetCamera builds its shape.
void RainController::LoadBinary(NiStream &_rkStream)
{
    NiTimeController::LoadBinary(_rkStream);
    _rkStream.ReadLinkID();
}

void RainController::LinkObject(NiStream &_rkStream)
{
    NiTimeController::LinkObject(_rkStream);
    // Resolves the link ID read in LoadBinary; the order of these calls must match the order of
    // the saved IDs.
    m_spCamera = _rkStream.GetObjectFromLinkIDAs<NiCamera>();
}

bool RainController::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiTimeController::RegisterStreamables(_rkStream))
        return false;
    if (m_spCamera)
        m_spCamera->RegisterStreamables(_rkStream);
    return true;
}

void RainController::SaveBinary(NiStream &_rkStream)
{
    NiTimeController::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_spCamera);
}

// Cameras are compared by pointer, and width, speed, density and points are ignored.
bool RainController::IsEqual(NiObject *_pkObject)
{
    const bool bKind = NiIsKindOf<RainController>(_pkObject);
    ZV_ASSERT(bKind, "error");
    if (!bKind || !NiTimeController::IsEqual(_pkObject))
        return false;
    return static_cast<RainController *>(_pkObject)->m_spCamera == m_spCamera;
}

bool RainController::AcceptsTarget(NiObjectNET *_pkTarget)
{
    return NiIsKindOf<NiTriShape>(_pkTarget);
}

void RainController::m_fn_vCopyCamera()
{
    if (m_spCamera)
        m_oCameraWorld = m_spCamera->GetWorldTransform();
}

// A null camera only drops the reference: the shape remains but Update returns early, leaving the
// last quads as they were.
void RainController::m_fn_vSetCamera(NiCamera *_poCamera)
{
    m_spCamera = _poCamera;
    if (!_poCamera)
        return;
    m_oFrustum = _poCamera->GetViewVolume();
    m_fn_vCopyCamera();
    m_fn_vDrawPositions();
    m_fn_vBuildGeometry();
}

void RainController::m_fn_vRelease()
{
    // Clearing the target can drop the last reference to this controller, so a local pointer keeps
    // it alive until the function ends. The shape is held the same way until it is detached from
    // its parent.
    RainControllerPtr spKeep = this;
    NiPointer<NiTriShape> spShape = m_spShape;
    m_spShape = nullptr;
    SetTarget(nullptr);
    if (spShape)
        if (NiNode *poParent = spShape->GetParent())
            poParent->DetachChild(spShape);
    m_spCamera = nullptr;
}

void RainController::m_fn_vSetParameters(f32x _fWidth, f32x _fSpeed, f32x _fDensity)
{
    m_fWidth = _fWidth;
    m_fSpeed = _fSpeed;
    m_fDensity = _fDensity;
    m_fHalfWidth = _fWidth * 0.5f;
    // One sixtieth of the speed on either side of the point: speed 6 gives a half height of 0.1
    // and a streak 0.2 long.
    m_fHalfHeight = _fSpeed * 0.016666668f;
    // Truncated toward zero; a NaN density shows no rain.
    const f32x fDrops = _fDensity * f32x(m_iMaxDrops);
    // With 400 drops at most, density 0.5 gives 200, 1 or more gives 400, and zero or less gives
    // none.
    m_iNumDrops = fDrops >= f32x(m_iMaxDrops) ? m_iMaxDrops : fDrops > 0.0f ? i32x(fDrops) : 0;
}

void RainController::m_fn_vDrawPositions()
{
    // The depth range starts at 1 or beyond and spans at most 15 units: near 0.5 and far 1000 give
    // 1 to 16.
    const f32x n = m_oFrustum.m_fNear < 1.0f ? 1.0f : m_oFrustum.m_fNear;
    const f32x d = m_oFrustum.m_fFar > 15.0f ? n + 15.0f : n + m_oFrustum.m_fFar;
    ++m_iNumDraws;
    m_fDrawNear = n;
    m_fDrawFar = d;
    i32x iNumTestPassed = 0;
    for (i32x iTry = 0; iTry < MAX_TRIES && iNumTestPassed < NUM_POSITIONS; ++iTry)
    {
        NiPoint3 oPoint;
        // In camera space x is the depth. The y and z ranges are scaled by the far depth, so the
        // box is as wide as the frustum's far end and nearer points often fall outside; the plane
        // test below rejects those.
        oPoint.x = m_oRandom.m_fn_fRandRange(n, d);
        oPoint.y = m_oRandom.m_fn_fRandRange(m_oFrustum.m_fBottom, m_oFrustum.m_fTop) * d;
        oPoint.z = m_oRandom.m_fn_fRandRange(m_oFrustum.m_fLeft, m_oFrustum.m_fRight) * d;
        const NiPoint3 oWorld = m_oCameraWorld.m_Rotate * oPoint * m_oCameraWorld.m_fScale + m_oCameraWorld.m_Translate;
        bool bInside = true;
        for (ui32x uiPlane = 0; uiPlane < NiCamera::MAX_PLANES && bInside; ++uiPlane)
            bInside = !m_spCamera || m_spCamera->GetWorldPlane(uiPlane).WhichSide(oWorld) != NiPlane::NEGATIVE_SIDE;
        if (!bInside)
            continue;
        // The jitter comes after the plane test, so a kept point may lie up to one unit outside
        // the frustum on each of these axes.
        oPoint.y += m_oRandom.m_fn_fRandRange(-1.0f, 1.0f);
        oPoint.z += m_oRandom.m_fn_fRandRange(-1.0f, 1.0f);
        m_iLastPosition = (m_iLastPosition + 1) % NUM_POSITIONS;
        m_a3000_oPositions[m_iLastPosition] = oPoint;
        ++iNumTestPassed;
    }
    // If the tries run out first, the remaining ring slots keep their earlier points.
    ZV_ASSERT(iNumTestPassed == NUM_POSITIONS, "Pas assez de particules trouv\xe9\x65s dans le frustrum");
}

void RainController::m_fn_vBuildQuads()
{
    NiTriShapeData *poData = m_spShape ? NiDynamicCast<NiTriShapeData>(m_spShape->GetModelData()) : nullptr;
    NiPoint3 *poVertices = poData ? poData->GetVertices() : nullptr;
    if (!poVertices)
        return;
    // 1. Eleven fresh tilts about the view direction.
    for (i32x i = 0; i < NUM_TILTS; ++i)
    {
        NiMatrix3 oTilt;
        // The tilt lies between 0.1 and 0.3 radians, so the streaks lean to one side by varying
        // amounts.
        oTilt.MakeXRotation(m_oRandom.m_fn_fRandRange(-0.1f, 0.1f) + 0.2f);
        m_iLastTilt = (m_iLastTilt + 1) % NUM_TILTS;
        m_a11_oTilts[m_iLastTilt] = m_oCameraWorld.m_Rotate * oTilt;
    }
    // 2.
    const NiPoint3 &roCamera = m_oCameraWorld.m_Translate;
    // The index carries on from the last frame: 400 drops a frame go round the 3000 points in 7.5
    // frames. Quads past m_iNumDrops keep old vertices, which the active counts set in Update
    // leave out.
    for (i32x k = 0; k < m_iNumDrops; ++k)
    {
        m_iLastPosition = (m_iLastPosition + 1) % NUM_POSITIONS;
        m_iLastTilt = (m_iLastTilt + 1) % NUM_TILTS;
        const NiPoint3 &P = m_a3000_oPositions[m_iLastPosition];
        const NiMatrix3 &T = m_a11_oTilts[m_iLastTilt];
        // Corner order must match the texture coordinates and indices set in m_fn_vBuildGeometry:
        // bit 0 picks the y side, bit 1 the z side.
        const NiPoint3 a4_oCorners[4] = {NiPoint3(P.x, P.y - m_fHalfHeight, P.z - m_fHalfWidth),
                                         NiPoint3(P.x, P.y + m_fHalfHeight, P.z - m_fHalfWidth),
                                         NiPoint3(P.x, P.y - m_fHalfHeight, P.z + m_fHalfWidth),
                                         NiPoint3(P.x, P.y + m_fHalfHeight, P.z + m_fHalfWidth)};
        for (i32x c = 0; c < 4; ++c)
            poVertices[4 * k + c] = T * a4_oCorners[c] + roCamera;
    }
}

void RainController::m_fn_vBuildGeometry()
{
    const i32x iVertices = 4 * MAX_DROPS, iTriangles = 2 * MAX_DROPS;
    NiPoint3 *poVertices = new NiPoint3[iVertices];
    NiColorA *poColours = new NiColorA[iVertices];
    NiPoint2 *poUVs = new NiPoint2[iVertices];
    ui16x *pusTriangles = new ui16x[3 * iTriangles];
    for (i32x i = 0; i < iVertices; ++i)
    {
        poVertices[i] = NiPoint3(0, 0, 0);
        poColours[i] = NiColorA(1.0f, 1.0f, 1.0f, 0.8f);
        // Corners 0 to 3 get (0,0), (0,1), (1,0) and (1,1), so u runs across the streak and v
        // along it.
        poUVs[i] = NiPoint2(f32x((i >> 1) & 1), f32x(i & 1));
    }
    for (i32x k = 0; k < MAX_DROPS; ++k)
    {
        ui16x *pus = pusTriangles + 6 * k;
        const ui16x b = ui16x(4 * k);
        // Two triangles share the edge between corners 1 and 2; quad 1 uses 4, 6, 5 and 5, 6, 7.
        // The highest index is 1599, well within 16 bits.
        pus[0] = b, pus[1] = ui16x(b + 2), pus[2] = ui16x(b + 1);
        pus[3] = ui16x(b + 1), pus[4] = ui16x(b + 2), pus[5] = ui16x(b + 3);
    }
    NiTriShapeDynamicData *poData = new NiTriShapeDynamicData(ui16x(iVertices), poVertices, nullptr, poColours, poUVs, 1, 0,
                                                              ui16x(iTriangles), pusTriangles, ui16x(iVertices), ui16x(iTriangles));
    poData->SetConsistency(NiGeometryData::VOLATILE);
    // Must be set before m_fn_vBuildQuads, which reaches the vertices through m_spShape and does
    // nothing without it.
    m_spShape = new NiTriShape(poData);
    m_spShape->SetName("Rain FX");
    m_fn_vBuildQuads();
    // The bound of the first quads; updates only move its centre to the camera.
    NiBound oBound;
    oBound.ComputeFromData(ui32x(iVertices), poVertices);
    poData->SetBound(oBound);
    poData->MarkAsChanged(NiGeometryData::VERTEX_MASK);
    SetTarget(m_spShape);

    NiVertexColorProperty *poVertexColours = new NiVertexColorProperty;
    // Colour comes from the vertices as emissive light alone, so scene lights do not affect the
    // rain; the 0.8 vertex alpha feeds the blending below.
    poVertexColours->SetSourceMode(NiVertexColorProperty::SOURCE_EMISSIVE);
    poVertexColours->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
    m_spShape->AttachProperty(poVertexColours);
    NiTexturingProperty *poTexturing = new NiTexturingProperty;
    const NiStaticString oTexture = fn_GetBasePath() + "ZV_Textures/FX/Goutte.tga";
    if (NiSourceTexture *poTexture = oTexture.c_str() ? NiSourceTexture::Create(oTexture.c_str()) : nullptr)
        poTexturing->AssignBaseTexture(poTexture);
    poTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
    m_spShape->AttachProperty(poTexturing);
    NiAlphaProperty *poAlpha = new NiAlphaProperty;
    poAlpha->SetAlphaBlending(true);
    poAlpha->SetSrcBlendMode(NiAlphaProperty::ALPHA_SRCALPHA);
    poAlpha->SetDestBlendMode(NiAlphaProperty::ALPHA_INVSRCALPHA);
    m_spShape->AttachProperty(poAlpha);
    NiZBufferProperty *poDepth = new NiZBufferProperty;
    poDepth->SetZBufferTest(true);
    // Scenery in front still hides the streaks, but they write no depth and so cannot cut out one
    // another.
    poDepth->SetZBufferWrite(false);
    m_spShape->AttachProperty(poDepth);
    m_spShape->RefreshProperties();
    m_spShape->Update(0.0f);
}

// The time argument is unused: the rain advances one step per call, whatever time has passed.
void RainController::Update(f32x)
{
    if (!m_spShape || !NiIsKindOf<NiTriShape>(GetTarget()) || !m_spCamera)
        return;
    m_fn_vCopyCamera();
    const NiFrustum &roNow = m_spCamera->GetViewVolume();
    // The comparison is with the frustum of the last drawing, not of the last frame, so small
    // changes add up until one passes its threshold.
    if (std::fabs(roNow.m_fNear - m_oFrustum.m_fNear) > 0.1f || std::fabs(roNow.m_fFar - m_oFrustum.m_fFar) > 1.0f ||
        std::fabs(roNow.m_fLeft - m_oFrustum.m_fLeft) > 0.1f || std::fabs(roNow.m_fTop - m_oFrustum.m_fTop) > 0.1f)
    {
        m_oFrustum = roNow;
        m_fn_vDrawPositions();
    }
    m_fn_vBuildQuads();
    NiTriShapeData *poData = static_cast<NiTriShapeData *>(m_spShape->GetModelData());
    poData->MarkAsChanged(NiGeometryData::VERTEX_MASK);
    NiBound oBound = poData->GetBound();
    oBound.SetCenter(m_oCameraWorld.m_Translate);
    poData->SetBound(oBound);
    // Four vertices and two triangles per drop: 100 drops make 400 and 200 active, and no drops
    // make both zero.
    poData->SetActiveVertexCount(ui16x(4 * m_iNumDrops));
    static_cast<NiTriBasedGeomData *>(poData)->SetActiveTriangleCount(ui16x(2 * m_iNumDrops));
}
