// Collision data: stream form (with the conversion of old files' combined mode), world volume
// and velocity updates, world points and the oriented-box tree built over them.
#include "engine/collision/NiCollisionData.h"
#include "engine/collision/NiOrientedBoxTree.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiStream.h"
#include <vector>

// Holds the collision state of one scene object: its modes, a bounding volume in model and world
// form, velocities, world-space vertices and the box tree over them. UpdateWorldData refreshes the
// world volume but only marks the points stale, and UpdateWorldPoints recomputes them when called.
// CreateBoxTree makes the points first if there are none, since the tree refers to them.
// ResetWorldData drops points and tree once the geometry's counts no longer match. Streams hold
// the modes and the model volume, while the world data is derived again.
NiImplementRTTI(NiCollisionData, NiCollisionObject);

// Shared by all collision data. While it is false, UpdateWorldData leaves m_kWorldVelocity as it
// was.
bool NiCollisionData::ms_bComputeWorldVelocity = false;

namespace
{
constexpr ui32x VERSION_COLLISION_MODE = NiStream::MakeVersion(10, 0, 1, 6);
constexpr ui32x VERSION_KEEP_AT_LINK = NiStream::MakeVersion(10, 0, 1, 16);
// Below this version the propagation field is read as a combined mode by ConvertLegacyModes.
constexpr ui32x VERSION_COLLISION_BLOCK = NiStream::MakeVersion(5, 0, 0, 19);
} // namespace

// Fetches a triangle's three vertex indices and returns false if the triangle or an index lies
// outside the data. The index outputs may already be written when it returns false, so use them
// only on success.
bool NiGetCollisionTriangle(const NiTriBasedGeomData &_rkData, ui16x _usTriangle, ui16x &_rusA, ui16x &_rusB,
                            ui16x &_rusC)
{
    if (const NiTriShapeData *pkShape = NiDynamicCast<NiTriShapeData>(&_rkData))
    {
        // Checks the list's real length rather than a triangle count: triangle 2 uses entries 6 to
        // 8 and needs a length of at least 9.
        if (!pkShape->GetTriList() || 3u * _usTriangle + 3u > pkShape->GetTriListLength())
            return false;
    }
    else if (_usTriangle >= _rkData.GetTriangleCount())
    {
        return false;
    }
    _rkData.GetTriangleIndices(_usTriangle, _rusA, _rusB, _rusC);
    ui16x usVertices = _rkData.GetVertexCount();
    return _rusA < usVertices && _rusB < usVertices && _rusC < usVertices;
}

NiCollisionData::NiCollisionData()
    : m_ePropagationMode(PROPAGATE_ALWAYS), m_pfnCollisionHandler(nullptr), m_pvHandlerData(nullptr),
      m_eCollisionMode(NOTEST), m_pkModelABV(nullptr), m_pkWorldABV(nullptr), m_pkBoxTree(nullptr),
      m_pkWorldPoints(nullptr), m_bWorldPointsStale(false), m_usPointCount(0), m_usTriangleCount(0)
{
}

// This object owns both volumes, the points and the tree.
NiCollisionData::~NiCollisionData()
{
    DiscardWorldData();
    delete m_pkModelABV;
    delete m_pkWorldABV;
}

// Leaves the state as if no world data had been made, so repeated calls do no harm and
// CreateWorldPoints, which does nothing while an array exists, can build a new one.
void NiCollisionData::DiscardWorldData()
{
    // The tree's leaves point into the world points: both go together.
    delete m_pkBoxTree;
    m_pkBoxTree = nullptr;
    delete[] m_pkWorldPoints;
    m_pkWorldPoints = nullptr;
    m_usPointCount = 0;
    m_usTriangleCount = 0;
    m_bWorldPointsStale = false;
}

NiObject *NiCollisionData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiCollisionData *pkClone = new NiCollisionData;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiCollisionData::CopyMembers(NiCollisionData *_pkClone, NiCloningProcess &_rkCloning)
{
    NiObject::CopyMembers(_pkClone, _rkCloning);
    _pkClone->m_ePropagationMode = m_ePropagationMode;
    _pkClone->m_eCollisionMode = m_eCollisionMode;
    // The clone gets a volume of its own, because each object deletes the one it holds.
    if (m_pkModelABV)
        _pkClone->SetModelBoundingVolume(m_pkModelABV->Clone());
    // The tree can't be shared, as its leaves point into this object's world points. The clone
    // builds its own from its own scene object, and without triangle geometry there nothing is
    // built.
    if (m_pkBoxTree)
    {
        if (!_pkClone->m_pkWorldPoints)
        {
            _pkClone->CreateWorldPoints();
            _pkClone->UpdateWorldPoints();
        }
        // The clone's tree uses a bin size of 1, whatever size the source tree was built with.
        _pkClone->CreateBoxTree(1);
    }
}

// Reads the propagation mode, the collision mode if the version has one, a volume flag and then
// the volume. SaveBinary writes the same order, so the two must change together.
void NiCollisionData::LoadBinary(NiStream &_rkStream)
{
    NiCollisionObject::LoadBinary(_rkStream);
    ui32x uiValue = 0;
    _rkStream.ReadUInt32(uiValue);
    m_ePropagationMode = PropagationMode(uiValue);
    // Older streams have no such field, and reading it would shift everything after it. The
    // current mode is then kept.
    if (_rkStream.GetFileVersion() >= VERSION_COLLISION_MODE)
    {
        uiValue = NOTEST;
        _rkStream.ReadUInt32(uiValue);
        m_eCollisionMode = CollisionMode(uiValue);
    }
    ui8x ucHasVolume = 0;
    _rkStream.ReadUInt8(ucHasVolume);
    if (_rkStream.HasFailed() || !ucHasVolume)
        return;
    NiCollisionVolume *pkVolume = NiCollisionVolume::CreateFromStream(_rkStream);
    if (!pkVolume)
        return;
    // The old volumes go only once a new one has been read, so a failed read leaves them in place.
    delete m_pkModelABV;
    delete m_pkWorldABV;
    m_pkModelABV = pkVolume;
    // Only a volume of the same kind is made here. UpdateWorldData gives it its world values.
    m_pkWorldABV = pkVolume->CreateLike();
}

void NiCollisionData::LinkObject(NiStream &_rkStream)
{
    NiCollisionObject::LinkObject(_rkStream);
    // Runs after the base class has linked, because KeepGeometryData needs m_pkSceneObject.
    if (_rkStream.GetFileVersion() < VERSION_KEEP_AT_LINK)
        KeepGeometryData(m_pkSceneObject, m_eCollisionMode);
}

void NiCollisionData::SaveBinary(NiStream &_rkStream)
{
    NiCollisionObject::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(ui32x(m_ePropagationMode));
    _rkStream.WriteUInt32(ui32x(m_eCollisionMode));
    _rkStream.WriteUInt8(m_pkModelABV ? 1 : 0);
    if (m_pkModelABV)
        m_pkModelABV->SaveBinary(_rkStream);
}

// Compares the modes and the kind of bounding volume only. Two spheres of different size count as
// equal, and velocities and world data are not compared.
bool NiCollisionData::IsEqual(NiObject *_pkObject)
{
    if (!NiCollisionObject::IsEqual(_pkObject))
        return false;
    NiCollisionData *pkOther = NiDynamicCast<NiCollisionData>(_pkObject);
    if (!pkOther || m_ePropagationMode != pkOther->m_ePropagationMode ||
        m_eCollisionMode != pkOther->m_eCollisionMode)
        return false;
    // With a volume missing on either side, the objects are equal only if both lack one.
    if (!m_pkModelABV || !pkOther->m_pkModelABV)
        return !m_pkModelABV && !pkOther->m_pkModelABV;
    return m_pkModelABV->GetType() == pkOther->m_pkModelABV->GetType();
}

void NiCollisionData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiCollisionObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiCollisionData::ms_RTTI.GetName()));
    AddViewerStrings(_pkStrings);
}

void NiCollisionData::AddViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiCollisionObject::AddViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiCollisionData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerStringPropagationMode("m_ePropagationMode", i32x(m_ePropagationMode)));
    _pkStrings->Add(NiGetViewerStringCollisionMode("m_eCollisionMode", i32x(m_eCollisionMode)));
    if (m_pkModelABV)
        m_pkModelABV->AddViewerStrings("m_pkModelABV->Type", _pkStrings);
    _pkStrings->Add(NiViewerStringFormat("%s = (%g,%g,%g)", "m_kLocalVelocity", double(m_kLocalVelocity.x),
                                         double(m_kLocalVelocity.y), double(m_kLocalVelocity.z)));
    _pkStrings->Add(NiViewerStringFormat("%s = (%g,%g,%g)", "m_kWorldVelocity", double(m_kWorldVelocity.x),
                                         double(m_kWorldVelocity.y), double(m_kWorldVelocity.z)));
}

// The mode may have been set before the object was known, so the geometry is marked here as well
// as in SetCollisionMode. Either order of calls then works.
void NiCollisionData::SetSceneObject(NiAVObject *_pkSceneObject)
{
    NiCollisionObject::SetSceneObject(_pkSceneObject);
    KeepGeometryData(_pkSceneObject, m_eCollisionMode);
}

void NiCollisionData::UpdateWorldData()
{
    if (m_pkModelABV && m_pkWorldABV && m_pkSceneObject)
        m_pkWorldABV->UpdateWorldData(*m_pkModelABV, m_pkSceneObject->GetWorldTransform());
    if (ms_bComputeWorldVelocity && m_pkSceneObject)
    {
        NiNode *pkParent = m_pkSceneObject->GetParent();
        if (!pkParent)
        {
            m_kWorldVelocity = m_kLocalVelocity;
        }
        else
        {
            // FindCollisionAncestor starts above its argument, so the parent itself has to be
            // checked first.
            NiAVObject *pkAncestor = pkParent->GetCollisionObject() ? pkParent : FindCollisionAncestor(pkParent);
            m_kWorldVelocity = pkParent->GetWorldRotate() * m_kLocalVelocity;
            if (pkAncestor)
            {
                // Adds the ancestor's stored world velocity, so ancestors must be updated before
                // their children or an old value is used. A local (1,0,0) under an unrotated
                // parent with an ancestor at (0,2,0) gives (1,2,0).
                NiCollisionData *pkData = NiDynamicCast<NiCollisionData>(pkAncestor->GetCollisionObject());
                if (pkData)
                    m_kWorldVelocity += pkData->m_kWorldVelocity;
            }
        }
    }
    // Transforming the vertices is put off until UpdateWorldPoints is called, so objects whose
    // points aren't needed don't pay for it.
    m_bWorldPointsStale = true;
}

void NiCollisionData::ResetWorldData()
{
    if (!m_pkWorldPoints && !m_pkBoxTree)
        return;
    NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(m_pkSceneObject);
    NiGeometryData *pkData = pkGeometry ? pkGeometry->GetModelData() : nullptr;
    NiTriBasedGeomData *pkTriData = NiDynamicCast<NiTriBasedGeomData>(pkData);
    // Only counts are compared. Moved vertices or changed indices with equal counts keep the
    // present points and tree.
    if (!pkData || pkData->GetVertexCount() != m_usPointCount ||
        (pkTriData ? pkTriData->GetTriangleCount() : 0) != m_usTriangleCount)
        DiscardWorldData();
}

void NiCollisionData::InitializeFromLegacy(NiAVObject *_pkSceneObject, ui32x _uiOldMode, bool _bHasBoundingVolume,
                                           NiStream &_rkStream)
{
    SetSceneObject(_pkSceneObject);
    // Stores the old combined value unconverted. ConvertLegacyModes must decode it before it is
    // used as a propagation mode.
    m_ePropagationMode = PropagationMode(_uiOldMode);
    if (_bHasBoundingVolume)
    {
        NiCollisionVolume *pkVolume = NiCollisionVolume::CreateFromStream(_rkStream);
        if (pkVolume)
            SetModelBoundingVolume(pkVolume);
    }
}

// Splits an old combined value into propagation and collision modes. Run it once, after any volume
// is set: a second run would take the converted value for an old one.
void NiCollisionData::ConvertLegacyModes(ui32x _uiVersion)
{
    if (_uiVersion >= VERSION_COLLISION_BLOCK)
        return;
    // The old value doesn't name the shape to test, so the presence of a volume decides it.
    CollisionMode eFromVolume = m_pkModelABV ? USE_ABV : USE_OBB;
    // Old value 2 with a volume becomes PROPAGATE_ON_SUCCESS and USE_ABV. Values 1 and 4 leave the
    // collision mode as it is, and values above 4 change nothing.
    switch (ui32x(m_ePropagationMode))
    {
    case 0:
        m_ePropagationMode = PROPAGATE_NEVER;
        SetCollisionMode(eFromVolume);
        break;
    case 1:
        m_ePropagationMode = PROPAGATE_NEVER;
        break;
    case 2:
        m_ePropagationMode = PROPAGATE_ON_SUCCESS;
        SetCollisionMode(eFromVolume);
        break;
    case 3:
        m_ePropagationMode = PROPAGATE_ALWAYS;
        SetCollisionMode(eFromVolume);
        break;
    case 4:
        m_ePropagationMode = PROPAGATE_ALWAYS;
        break;
    default:
        break;
    }
}

void NiCollisionData::SetCollisionMode(CollisionMode _eMode)
{
    m_eCollisionMode = _eMode;
    KeepGeometryData(m_pkSceneObject, _eMode);
}

// Takes ownership of the volume and deletes the held pair first, so the argument must not be the
// volume already held. Null leaves the object without volumes.
void NiCollisionData::SetModelBoundingVolume(NiCollisionVolume *_pkVolume)
{
    delete m_pkModelABV;
    delete m_pkWorldABV;
    m_pkModelABV = _pkVolume;
    m_pkWorldABV = nullptr;
    if (!_pkVolume)
        return;
    m_pkWorldABV = _pkVolume->CreateLike();
    // Fills the world volume at once when the object is known, rather than leaving it unset until
    // the next update.
    if (m_pkSceneObject)
        m_pkWorldABV->UpdateWorldData(*_pkVolume, m_pkSceneObject->GetWorldTransform());
}

void NiCollisionData::CreateWorldPoints()
{
    NiTriBasedGeom *pkGeometry = NiDynamicCast<NiTriBasedGeom>(m_pkSceneObject);
    if (!pkGeometry || m_pkWorldPoints)
        return;
    NiTriBasedGeomData *pkData = NiDynamicCast<NiTriBasedGeomData>(pkGeometry->GetModelData());
    if (!pkData || !pkData->GetVertexCount())
        return;
    // These counts describe the geometry at this moment. ResetWorldData compares against them, and
    // the index checks in CreateBoxTree rely on the point count.
    m_usPointCount = pkData->GetVertexCount();
    m_pkWorldPoints = new NiPoint3[m_usPointCount];
    // The new array holds no world positions yet, and UpdateWorldPoints skips arrays that aren't
    // marked stale.
    m_bWorldPointsStale = true;
    m_usTriangleCount = pkData->GetTriangleCount();
}

void NiCollisionData::UpdateWorldPoints()
{
    NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(m_pkSceneObject);
    if (!pkGeometry || !m_pkWorldPoints || !m_bWorldPointsStale)
        return;
    NiGeometryData *pkData = pkGeometry->GetModelData();
    if (!pkData || !pkData->GetVertices())
        return;
    // Never past the array made for the data of that time, nor past the data's own vertices.
    ui16x usCount = pkData->GetActiveVertexCount();
    // With 120 active vertices and an array made for 100, only 100 are written. Points past the
    // final count keep their former values.
    if (usCount > m_usPointCount)
        usCount = m_usPointCount;
    if (usCount > pkData->GetVertexCount())
        usCount = pkData->GetVertexCount();
    const NiTransform &rkWorld = pkGeometry->GetWorldTransform();
    const NiPoint3 *pkVertex = pkData->GetVertices();
    // Scales, rotates, then translates: vertex (1,0,0) with scale 2, no rotation and translation
    // (5,0,0) lands at (7,0,0).
    for (ui16x us = 0; us < usCount; us++)
        m_pkWorldPoints[us] = rkWorld.m_Rotate * (pkVertex[us] * rkWorld.m_fScale) + rkWorld.m_Translate;
    m_bWorldPointsStale = false;
}

// Builds the tree once and keeps it until DiscardWorldData. Points that already exist are used as
// they are, so call UpdateWorldPoints first if they may be stale.
void NiCollisionData::CreateBoxTree(ui32x _uiBinSize)
{
    if (m_pkBoxTree)
        return;
    NiTriBasedGeom *pkGeometry = NiDynamicCast<NiTriBasedGeom>(m_pkSceneObject);
    NiTriBasedGeomData *pkData = pkGeometry ? NiDynamicCast<NiTriBasedGeomData>(pkGeometry->GetModelData()) : nullptr;
    if (!pkData)
        return;
    if (!m_pkWorldPoints)
    {
        CreateWorldPoints();
        UpdateWorldPoints();
    }
    if (!m_pkWorldPoints || !pkData->GetVertices())
        return;
    // Triangle lists keep every triangle; strips drop the degenerate joins between strips.
    bool bDropDegenerate = !NiIsKindOf<NiTriShape>(pkGeometry);
    ui16x usTriangles = pkData->GetTriangleCount();
    std::vector<ui16x> kList;
    kList.reserve(3u * usTriangles);
    for (ui16x us = 0; us < usTriangles; us++)
    {
        ui16x a, b, c;
        if (!NiGetCollisionTriangle(*pkData, us, a, b, c))
            continue;
        // The data may have grown since the points were made, so an index valid for the data can
        // still lie past the array.
        if (a >= m_usPointCount || b >= m_usPointCount || c >= m_usPointCount)
            continue;
        if (bDropDegenerate && (a == b || b == c || a == c))
            continue;
        kList.insert(kList.end(), {a, b, c});
    }
    // No tree over no triangle.
    if (kList.empty())
        return;
    // Skipped triangles are absent from the list, so the count comes from its length: 12 entries
    // make 4 triangles.
    m_pkBoxTree = new NiOrientedBoxTree(ui16x(kList.size() / 3), kList.data(), pkData->GetVertices(), m_pkWorldPoints,
                                        _uiBinSize);
}

// Marks geometry data to be kept for the two modes that need its triangles. The flag is added to
// those already set, and going back to another mode doesn't remove it.
void NiCollisionData::KeepGeometryData(NiAVObject *_pkObject, CollisionMode _eMode)
{
    NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject);
    if (!pkGeometry || !pkGeometry->GetModelData() || (_eMode != USE_OBB && _eMode != USE_TRI))
        return;
    NiGeometryData *pkData = pkGeometry->GetModelData();
    pkData->SetKeepFlags(ui8x(pkData->GetKeepFlags() | KEEP_COLLISION_DATA));
}

// Starts at the parent, so the object itself is never returned. Null means no ancestor has a
// collision object, or that the argument was null.
NiAVObject *NiCollisionData::FindCollisionAncestor(NiAVObject *_pkObject)
{
    for (NiAVObject *pkAncestor = _pkObject ? _pkObject->GetParent() : nullptr; pkAncestor;
         pkAncestor = pkAncestor->GetParent())
    {
        if (pkAncestor->GetCollisionObject())
            return pkAncestor;
    }
    return nullptr;
}
