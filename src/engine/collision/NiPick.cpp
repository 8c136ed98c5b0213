// Picking: the result records with their sort and nearest-hit reduction, the walk through
// nodes and triangle geometry, and the ray tests against bounding spheres and triangles.
#include "engine/collision/NiPick.h"
#include "engine/main/NiSwitchNode.h"
#include "engine/collision/NiCollisionData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include <cmath>

// Walks a scene graph along a ray and collects a record for what it hits. PickObjects starts at
// the scene root; PickObject prunes by bounding sphere and passes on to nodes, which recurse into
// their children, or to triangle geometry, which tests its triangles in model space. Both add
// their records to the shared NiPick, which owns them, and PickObjects finally sorts them or keeps
// only the nearest. The mode, order, test level and flags must be set before the call, as the walk
// reads them throughout.
NiPick::NiPick()
    : m_eHitMode(ALL_HITS), m_eOrder(SORTED), m_eTestLevel(TRIANGLES), m_eSpace(WORLD_SPACE), m_bFrontFacesOnly(true),
      m_bSkipAppCulled(false), m_kRecords(0, 1), m_pkLastRecord(nullptr), m_bWantUV(false), m_bWantNormal(false),
      m_bWantVertexNormal(false), m_bWantColor(false)
{
}

NiPick::~NiPick()
{
    ClearResults();
}

void NiPick::ClearResults()
{
    for (ui32x ui = 0; ui < m_kRecords.GetSize(); ui++)
        delete m_kRecords.RemoveAt(ui);
    // The records are gone, so the pointer to the newest one must not stay behind.
    m_pkLastRecord = nullptr;
}

// Takes ownership of the record. The separate pointer finds the newest record whichever slot it
// lands in.
void NiPick::AddRecord(HitRecord *_pkRecord)
{
    m_pkLastRecord = _pkRecord;
    m_kRecords.AddFirstEmpty(_pkRecord);
}

namespace
{
// A distance that does not compare is never nearer, and any distance is nearer than it.
bool Nearer(const NiPick::HitRecord *_pkA, const NiPick::HitRecord *_pkB)
{
    return _pkA->m_fDistance < _pkB->m_fDistance || (std::isnan(_pkB->m_fDistance) && !std::isnan(_pkA->m_fDistance));
}
} // namespace

bool NiPick::PickObjects(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, bool _bAppend)
{
    if (!_bAppend)
        ClearResults();
    // In append mode the used count includes records from earlier calls, so those are sorted or
    // reduced together with the new ones.
    if (!PickObject(_rkOrigin, _rkDirection, *this, m_spSceneRoot) || !m_kRecords.GetUsedCount())
        return false;
    // Records made at bounds level carry no measured distance, and a single record is already in
    // order. Unsorted results are left as found, in nearest-hit mode too.
    if (m_eOrder == UNSORTED || m_eTestLevel == BOUNDS || m_kRecords.GetUsedCount() == 1)
        return true;

    HitRecord **ppkSlots = m_kRecords.GetBase();
    ui32x uiSize = m_kRecords.GetSize();
    if (m_eHitMode == ALL_HITS)
    {
        // An exchange sort in place: slot ui receives the smallest distance of the rest. Empty
        // slots are passed over and stay where they are. Distances 5, 2, 3 become 2, 5, 3 after
        // the first pass and 2, 3, 5 after the second.
        for (ui32x ui = 0; ui < uiSize; ui++)
        {
            if (!ppkSlots[ui])
                continue;
            for (ui32x uj = ui + 1; uj < uiSize; uj++)
            {
                if (ppkSlots[uj] && ppkSlots[uj]->m_fDistance < ppkSlots[ui]->m_fDistance)
                    std::swap(ppkSlots[ui], ppkSlots[uj]);
            }
        }
        return true;
    }

    HitRecord *pkBest = m_kRecords.RemoveAt(0);
    for (ui32x ui = 1; ui < uiSize; ui++)
    {
        HitRecord *pkRecord = m_kRecords.RemoveAt(ui);
        if (!pkRecord)
            continue;
        // After the exchange pkRecord holds the loser, which is deleted below. It is null when
        // there was no best yet, and deleting null does nothing.
        if (!pkBest || Nearer(pkRecord, pkBest))
            std::swap(pkRecord, pkBest);
        delete pkRecord;
    }
    if (m_kRecords.GetSize() == 0)
        m_kRecords.Add(pkBest);
    else
        m_kRecords.SetAt(0, pkBest);
    // The record added last may be among those just deleted, so the pointer moves to the survivor.
    m_pkLastRecord = pkBest;
    return true;
}

bool NiPick::PickObject(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, NiPick &_rkPick,
                        NiAVObject *_pkObject)
{
    if (!_pkObject || (_rkPick.m_bSkipAppCulled && _pkObject->GetAppCulled()))
        return false;
    // A node whose bounding sphere is missed is dropped with everything below it, so world bounds
    // must enclose the children.
    if (!RayHitsBound(_pkObject, _rkOrigin, _rkDirection))
        return false;
    if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
        return PickNode(_rkOrigin, _rkDirection, _rkPick, pkNode);
    if (NiTriBasedGeom *pkGeometry = NiDynamicCast<NiTriBasedGeom>(_pkObject))
        return PickTriangles(_rkOrigin, _rkDirection, _rkPick, pkGeometry);
    return false;
}

bool NiPick::PickNode(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, NiPick &_rkPick, NiNode *_pkNode)
{
    // The first node whose bound is hit answers the query, and its children are not visited. In
    // the other modes a node gets no record of its own.
    if (_rkPick.m_eTestLevel == BOUNDS && _rkPick.m_eHitMode == NEAREST_HIT)
    {
        _rkPick.AddRecord(new HitRecord(_pkNode));
        return true;
    }
    // A switch node is picked through its active child only, as it is drawn.
    if (NiSwitchNode *pkSwitch = NiDynamicCast<NiSwitchNode>(_pkNode))
        return PickSwitchNode(_rkOrigin, _rkDirection, _rkPick, pkSwitch, pkSwitch->GetActiveChild() ? pkSwitch->GetIndex() : -1);
    bool bHit = false;
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ui++)
    {
        if (_rkPick.StopsAtFirstRecord() && _rkPick.m_kRecords.GetUsedCount())
            return true;
        // PickObject stands before the || so that it runs for every child reached; the other way
        // round, the first hit would skip the remaining siblings.
        if (NiAVObject *pkChild = _pkNode->GetAt(ui))
            bHit = PickObject(_rkOrigin, _rkDirection, _rkPick, pkChild) || bHit;
    }
    return bHit;
}

bool NiPick::PickSwitchNode(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, NiPick &_rkPick,
                            NiNode *_pkNode, i32x _iActiveChild)
{
    // The caller passes -1 when the switch node has no active child, and then nothing can be hit.
    if (_iActiveChild < 0)
        return false;
    if (_rkPick.StopsAtFirstRecord() && _rkPick.m_kRecords.GetUsedCount())
        return true;
    NiAVObject *pkChild = _pkNode->GetAt(ui32x(_iActiveChild));
    return pkChild && PickObject(_rkOrigin, _rkDirection, _rkPick, pkChild);
}

bool NiPick::PickTriangles(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, NiPick &_rkPick,
                           NiTriBasedGeom *_pkGeometry)
{
    if (_rkPick.m_eTestLevel == BOUNDS)
    {
        _rkPick.AddRecord(new HitRecord(_pkGeometry));
        return true;
    }
    NiTriBasedGeomData *pkData = NiDynamicCast<NiTriBasedGeomData>(_pkGeometry->GetModelData());
    if (!pkData)
        return false;
    const NiTransform &rkWorld = _pkGeometry->GetWorldTransform();
    // A scale of 0 has no inverse, and the geometry has shrunk to a point.
    if (rkWorld.m_fScale == 0.0f)
        return false;
    f32x fInverseScale = 1.0f / rkWorld.m_fScale;
    NiPoint3 kOrigin = (rkWorld.m_Rotate.Transpose() * (_rkOrigin - rkWorld.m_Translate)) * fInverseScale;
    // The direction is divided by the scale as well, so the ray parameter is the same in model and
    // world space and distances compare across differently scaled objects. At scale 2, a surface 6
    // away is 3 away in model space, the direction has half its length, and the parameter is still
    // 6.
    NiPoint3 kDirection = (rkWorld.m_Rotate.Transpose() * _rkDirection) * fInverseScale;

    ui16x usTriangles = pkData->GetActiveTriangleCount();
    const NiPoint3 *pkVertex = pkData->GetVertices();
    const NiPoint2 *pkUV = pkData->GetTextureSets() ? pkData->GetTextureSet(0) : nullptr;
    const NiPoint3 *pkNormal = pkData->GetNormals();
    const NiColorA *pkColor = pkData->GetColors();
    bool bHit = false;
    for (ui16x us = 0; us < usTriangles && pkVertex; us++)
    {
        ui16x a, b, c;
        if (!NiGetCollisionTriangle(*pkData, us, a, b, c))
            break;
        NiPoint3 kPoint;
        f32x fT, fS1, fS2;
        if (!NiIntersectRayTriangle(kOrigin, kDirection, pkVertex[a], pkVertex[b], pkVertex[c],
                                    _rkPick.m_bFrontFacesOnly, kPoint, fT, fS1, fS2))
            continue;
        // The weights of corners a, b and c are fW, fS1 and fS2 and sum to 1. With fS1 = 0.25 and
        // fS2 = 0.5, corner a counts 0.25. Texture coordinates, vertex normals and colours are all
        // blended with them.
        f32x fW = 1.0f - (fS1 + fS2);
        HitRecord *pkRecord = new HitRecord(_pkGeometry);
        pkRecord->m_kPoint = _rkPick.m_eSpace == WORLD_SPACE
                                 ? rkWorld.m_Rotate * (kPoint * rkWorld.m_fScale) + rkWorld.m_Translate
                                 : kPoint;
        pkRecord->m_fDistance = fT;
        pkRecord->m_usTriangle = us;
        pkRecord->m_ausVertex[0] = a;
        pkRecord->m_ausVertex[1] = b;
        pkRecord->m_ausVertex[2] = c;
        if (_rkPick.m_bWantUV && pkUV)
        {
            pkRecord->m_kUV = NiPoint2(fW * pkUV[a].x + fS1 * pkUV[b].x + fS2 * pkUV[c].x,
                                       fW * pkUV[a].y + fS1 * pkUV[b].y + fS2 * pkUV[c].y);
        }
        if (_rkPick.m_bWantNormal)
        {
            // Blended vertex normals need both the flag and normals in the data; otherwise the
            // face normal is taken.
            NiPoint3 kNormal = _rkPick.m_bWantVertexNormal && pkNormal
                                   ? pkNormal[a] * fW + pkNormal[b] * fS1 + pkNormal[c] * fS2
                                   : (pkVertex[b] - pkVertex[a]).Cross(pkVertex[c] - pkVertex[a]);
            f32x fLength = kNormal.Length();
            // A triangle or blend with almost no length yields a zero normal rather than a
            // division by nearly nothing.
            kNormal = fLength > 1e-6f ? kNormal * (1.0f / fLength) : NiPoint3::ZERO;
            pkRecord->m_kNormal = _rkPick.m_eSpace == WORLD_SPACE ? rkWorld.m_Rotate * kNormal : kNormal;
        }
        if (_rkPick.m_bWantColor && pkColor)
        {
            const NiColorA &rkA = pkColor[a];
            const NiColorA &rkB = pkColor[b];
            const NiColorA &rkC = pkColor[c];
            pkRecord->m_kColor = NiColorA(fW * rkA.r + fS1 * rkB.r + fS2 * rkC.r, fW * rkA.g + fS1 * rkB.g + fS2 * rkC.g,
                                          fW * rkA.b + fS1 * rkB.b + fS2 * rkC.b, fW * rkA.a + fS1 * rkB.a + fS2 * rkC.a);
        }
        else
        {
            pkRecord->m_kColor = NiColorA(1.0f, 1.0f, 1.0f, 1.0f);
        }
        _rkPick.AddRecord(pkRecord);
        bHit = true;
        if (_rkPick.StopsAtFirstRecord())
            return true;
    }
    return bHit;
}

bool NiPick::RayHitsBound(const NiAVObject *_pkObject, const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection)
{
    const NiBound &rkBound = _pkObject->GetWorldBound();
    NiPoint3 kDiff = _rkOrigin - rkBound.GetCenter();
    // Positive when the origin lies outside the sphere. An origin inside or on it counts as a hit
    // whatever the direction.
    f32x fC = kDiff.SqrLength() - rkBound.GetRadius() * rkBound.GetRadius();
    if (fC <= 0.0f)
        return true;
    f32x fB = kDiff * _rkDirection;
    // From outside, a ray that does not approach the centre cannot reach the sphere.
    if (fB >= 0.0f)
        return false;
    // The discriminant test of the ray-sphere quadratic, valid for a direction of any length. With
    // radius 1 at the origin and direction (0, 0, 1), a start at (0, 0, -5) gives 24 <= 25, a hit;
    // a start at (2, 0, -5) gives 28 <= 25, a miss.
    return _rkDirection.SqrLength() * fC <= fB * fB;
}

// The Möller-Trumbore test, with the division put off until the hit is certain. On false the
// output arguments are left unwritten. For the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0), a ray
// from (0.25, 0.25, 2) along (0, 0, -1) has determinant 1 and yields both weights 0.25 and
// parameter 2.
bool NiIntersectRayTriangle(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, const NiPoint3 &_rkA,
                            const NiPoint3 &_rkB, const NiPoint3 &_rkC, bool _bFrontFacesOnly, NiPoint3 &_rkPoint,
                            f32x &_rfT, f32x &_rfS1, f32x &_rfS2)
{
    constexpr f32x fTolerance = 1e-5f;
    NiPoint3 kE1 = _rkB - _rkA;
    NiPoint3 kE2 = _rkC - _rkA;
    NiPoint3 kP = _rkDirection.Cross(kE2);
    f32x fDet = kE1 * kP;
    NiPoint3 kQ0 = _rkOrigin - _rkA;
    f32x fU, fV, fT;
    // A positive determinant means that the ray runs against the normal of (B - A) x (C - A), so
    // it meets the front face.
    if (fDet >= fTolerance)
    {
        fU = kQ0 * kP;
        if (fU < 0.0f || fU > fDet)
            return false;
        NiPoint3 kQ = kQ0.Cross(kE1);
        fV = _rkDirection * kQ;
        if (fV < 0.0f || fU + fV > fDet)
            return false;
        fT = kE2 * kQ;
        if (fT < 0.0f)
            return false;
    }
    else
    {
        // Rays nearly parallel to the plane are rejected. For a back face the determinant is
        // negative, so the comparisons below are mirrored.
        if (fDet > -fTolerance || _bFrontFacesOnly)
            return false;
        fU = kQ0 * kP;
        if (fU > 0.0f || fU < fDet)
            return false;
        NiPoint3 kQ = kQ0.Cross(kE1);
        fV = _rkDirection * kQ;
        if (fV > 0.0f || fU + fV < fDet)
            return false;
        fT = kE2 * kQ;
        if (fT > 0.0f)
            return false;
    }
    f32x fInverse = 1.0f / fDet;
    _rfS1 = fU * fInverse;
    _rfS2 = fV * fInverse;
    _rfT = fT * fInverse;
    _rkPoint = _rkOrigin + _rkDirection * _rfT;
    return true;
}
