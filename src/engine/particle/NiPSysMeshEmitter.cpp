// The mesh emitter's samplers (with their fixed order of draws), the skinned samplers over
// skin partitions, the turn into the system's frame, and the stream form.
#include "engine/particle/NiPSysMeshEmitter.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiTriStrips.h"
#include "engine/particle/NiParticleSystem.h"
#include "platform/Plat_Random.h"
#include <algorithm>

// Gives each new particle a start position and velocity taken from a randomly picked geometry.
// ComputeInitialPositionAndVelocity picks the slot and one sampler, which fills a Sample in the
// geometry's own space; the result is then moved into the target's frame and the velocity type
// applied. The geometry list and m_kSkinPartitions are parallel arrays, the second caching one
// partition per slot, so they must change size together. Loading needs LoadBinary before
// LinkObject, and cloning needs CreateClone before ProcessClone, because the geometry is attached
// only in the second step.
NiImplementRTTI(NiPSysMeshEmitter, NiPSysEmitter);

namespace
{
// Turns a random draw into a fraction: 0 gives 0, 16384 gives about 0.5 and 32767 gives about 1.
constexpr f32x UNIT = 3.0518509e-5f;
constexpr ui8x KEEP_VERTEX_DATA = 0x33;

f32x fn_fUnitDraw()
{
    return f32x(Plat_fn_iRand()) * UNIT;
}

// An index below _uiCount - 1 scaled from one draw (the vertex and line pickers).
ui32x fn_uiScaledIndex(ui32x _uiCount)
{
    return ui32x(f32x(Plat_fn_iRand()) * f32x(_uiCount - 1) * UNIT);
}

// Three separate statements fix the read order x, y, z, which matches the order SaveBinary writes.
NiPoint3 fn_kReadPoint(NiStream &_rkStream)
{
    NiPoint3 k;
    _rkStream.ReadFloat(k.x);
    _rkStream.ReadFloat(k.y);
    _rkStream.ReadFloat(k.z);
    return k;
}

const char *fn_pcEmissionType(ui32x _e)
{
    // Indexed by the raw enum value, so the order of the names must follow the values. The value
    // comes unchecked from the stream, hence the range test below; a longer table needs a larger
    // limit there.
    static const char *const s_apc[] = {"NI_EMIT_FROM_VERTICES", "NI_EMIT_FROM_FACE_CENTER", "NI_EMIT_FROM_EDGE_CENTER",
                                        "NI_EMIT_FROM_FACE_SURFACE", "NI_EMIT_FROM_EDGE_SURFACE"};
    return _e < 5 ? s_apc[_e] : "UNKNOWN!!!";
}

const char *fn_pcVelocityType(ui32x _e)
{
    static const char *const s_apc[] = {"NI_VELOCITY_USE_NORMALS", "NI_VELOCITY_USE_RANDOM", "NI_VELOCITY_USE_DIRECTION"};
    return _e < 3 ? s_apc[_e] : "UNKNOWN!!!";
}
} // namespace

NiPSysMeshEmitter::NiPSysMeshEmitter()
    : m_eInitVelocityType(NI_VELOCITY_USE_NORMALS), m_eEmissionType(NI_EMIT_FROM_VERTICES), m_kEmissionAxis(1.0f, 0.0f, 0.0f)
{
}

NiPSysMeshEmitter::~NiPSysMeshEmitter()
{
    m_kSkinPartitions.clear();
    m_kGeomEmitterArray.clear();
}

// Fills the first empty slot and grows both arrays by one only if there is none, which keeps the
// filled slots packed at the front, where the random pick looks. A null geometry is ignored.
// Duplicates are not detected: a geometry added twice takes two slots and is picked twice as often
// as one added once.
void NiPSysMeshEmitter::AddGeometryEmitter(NiGeometry *_pkGeometry)
{
    if (!_pkGeometry)
        return;
    auto itSlot = std::find(m_kGeomEmitterArray.begin(), m_kGeomEmitterArray.end(), nullptr);
    size_t uiSlot = size_t(itSlot - m_kGeomEmitterArray.begin());
    if (itSlot == m_kGeomEmitterArray.end())
    {
        m_kGeomEmitterArray.push_back(nullptr);
        m_kSkinPartitions.push_back(nullptr);
    }
    m_kGeomEmitterArray[uiSlot] = _pkGeometry;
    NiSkinInstance *pkSkin = _pkGeometry->GetSkinInstance();
    // Null here is not final: for a skin without a partition yet, PreparePartition looks again or
    // builds one when the first particle needs it. Writing the slot in either case also removes
    // what an earlier geometry left there.
    m_kSkinPartitions[uiSlot] = pkSkin ? pkSkin->GetSkinPartition() : nullptr;
    // The samplers read vertices and normals on the CPU long after this call, so the keep flags
    // are widened. OR leaves flags that are already set in place.
    if (NiGeometryData *pkData = _pkGeometry->GetModelData())
        pkData->SetKeepFlags(ui8x(pkData->GetKeepFlags() | KEEP_VERTEX_DATA));
}

// Scales by the full count, unlike fn_uiScaledIndex, so the last entry gets a fair share of the
// draws. The top draw can then land on the count itself: with 4 entries 32767 scales to about 4,
// which the clamp turns into 3. The count must not be 0, or the clamp would return the largest
// unsigned value.
ui32x NiPSysMeshEmitter::PickIndex(ui32x _uiCount) const
{
    ui32x ui = ui32x(f32x(Plat_fn_iRand()) * f32x(_uiCount) * UNIT);
    return ui >= _uiCount ? _uiCount - 1 : ui;
}

// Tries three sources in turn: the cached slot, the skin instance's own partition, and one built
// here. The geometry must have a skin instance, as it is used without a test; the caller makes
// sure of that. A null result is not cached, so the next particle from this geometry tries again.
NiSkinPartition *NiPSysMeshEmitter::PreparePartition(ui32x _uiIndex, NiGeometry *_pkGeometry)
{
    if (m_kSkinPartitions[_uiIndex])
        return m_kSkinPartitions[_uiIndex];
    NiSkinInstance *pkSkin = _pkGeometry->GetSkinInstance();
    if (pkSkin->GetSkinPartition())
    {
        m_kSkinPartitions[_uiIndex] = pkSkin->GetSkinPartition();
        return m_kSkinPartitions[_uiIndex];
    }
    NiTriBasedGeomData *pkData = NiDynamicCast<NiTriBasedGeomData>(_pkGeometry->GetModelData());
    NiSkinData *pkSkinData = pkSkin->GetSkinData();
    if (!NiIsKindOf<NiTriBasedGeom>(_pkGeometry) || !pkData || !pkSkinData)
        return nullptr;
    NiSkinPartitionPtr spPartition = new NiSkinPartition;
    if (!spPartition->MakePartitions(pkData, pkSkinData, std::max<ui32x>(pkSkinData->GetBoneCount(), 4), 4, true))
        return nullptr;
    // Kept in the slot so that later particles reuse it instead of partitioning the mesh for every
    // birth. The skin instance is not told about it, so another emitter on the same geometry
    // builds its own.
    m_kSkinPartitions[_uiIndex] = spPartition;
    return spPartition;
}

// Three points are treated as a triangle, otherwise the first two as an edge. Only the surface
// modes draw random numbers, two for a triangle and one for an edge; the centre modes use the
// plain average. Without normals the sample's normal is left untouched.
void NiPSysMeshEmitter::Combine(const NiPoint3 *_pkPoints, const NiPoint3 *_pkNormals, ui32x _uiCount, bool _bSurface, Sample &_rkSample)
{
    if (_uiCount == 3)
    {
        const NiPoint3 &rkA = _pkPoints[0];
        if (_bSurface)
        {
            f32x fA = fn_fUnitDraw();
            f32x fB = fn_fUnitDraw();
            // Scaling the second fraction by what the first leaves over keeps the point inside the
            // triangle, as the two weights never sum to more than 1. With fA = 0.5 and fB = 0.5
            // the second corner weighs 0.5, the third 0.25 and the first the remaining 0.25.
            _rkSample.m_kPosition = rkA + (_pkPoints[1] - rkA) * fA + (_pkPoints[2] - rkA) * (fB * (1.0f - fA));
        }
        else
        {
            _rkSample.m_kPosition = (rkA + _pkPoints[1] + _pkPoints[2]) / 3.0f;
        }
        if (_pkNormals)
        {
            // Averaging shortens the vector when the corner normals differ, so it is brought back
            // to unit length; the caller multiplies it by the speed.
            _rkSample.m_kNormal = (_pkNormals[0] + _pkNormals[1] + _pkNormals[2]) / 3.0f;
            _rkSample.m_kNormal.FastUnitize();
        }
        return;
    }
    if (_bSurface)
        _rkSample.m_kPosition = _pkPoints[0] + (_pkPoints[1] - _pkPoints[0]) * fn_fUnitDraw();
    else
        _rkSample.m_kPosition = (_pkPoints[0] + _pkPoints[1]) * 0.5f;
    if (_pkNormals)
    {
        _rkSample.m_kNormal = (_pkNormals[0] + _pkNormals[1]) * 0.5f;
        _rkSample.m_kNormal.FastUnitize();
    }
}

bool NiPSysMeshEmitter::SampleVertex(const NiGeometryData *_pkData, Sample &_rkSample)
{
    // A missing vertex array counts as zero vertices, so one test covers both cases.
    ui32x uiVertices = _pkData->GetVertices() ? _pkData->GetVertexCount() : 0;
    if (uiVertices == 0)
        return false;
    ui32x uiIndex = fn_uiScaledIndex(uiVertices);
    _rkSample.m_kPosition = _pkData->GetVertices()[uiIndex];
    if (_pkData->GetNormals())
    {
        _rkSample.m_kNormal = _pkData->GetNormals()[uiIndex];
        _rkSample.m_bNormal = true;
    }
    return true;
}

// Draws come in a fixed order: the triangle, then the edge if one is wanted, then the surface
// fractions in Combine. Adding or moving a draw changes what the same random sequence produces.
// Returns false without touching the sample when there is no active triangle, no vertex or an
// index out of range.
bool NiPSysMeshEmitter::SampleTriangles(const NiTriBasedGeomData *_pkData, bool _bEdge, Sample &_rkSample)
{
    ui32x uiTriangles = _pkData->GetActiveTriangleCount();
    ui32x uiVertices = _pkData->GetVertices() ? _pkData->GetVertexCount() : 0;
    if (uiTriangles == 0 || uiVertices == 0)
        return false;
    ui32x uiTriangle = PickIndex(uiTriangles);
    ui16x aus[3] = {};
    // Degenerate triangles are passed over, six reads at most; the last read then stands.
    for (ui32x uiRead = 0; uiRead < 6; uiRead++)
    {
        _pkData->GetTriangleIndices(ui16x(uiTriangle), aus[0], aus[1], aus[2]);
        if (aus[0] != aus[1] && aus[1] != aus[2] && aus[0] != aus[2])
            break;
        if (uiRead < 5)
            uiTriangle = (uiTriangle + 1) % uiTriangles;
    }
    // The indices come from the mesh data, so they are checked against the vertex count before
    // they address the arrays below.
    if (aus[0] >= uiVertices || aus[1] >= uiVertices || aus[2] >= uiVertices)
        return false;
    ui16x ausUsed[3] = {aus[0], aus[1], aus[2]};
    ui32x uiCount = 3;
    if (_bEdge)
    {
        // Edge 0 joins corners 0 and 1, which ausUsed already holds; edge 1 joins corners 1 and 2,
        // and edge 2 joins corners 0 and 2. Only the first two entries count from here on.
        i32x iEdge = Plat_fn_iRand() % 3;
        uiCount = 2;
        if (iEdge == 1)
        {
            ausUsed[0] = aus[1];
            ausUsed[1] = aus[2];
        }
        else if (iEdge == 2)
        {
            ausUsed[1] = aus[2];
        }
    }
    NiPoint3 akPoints[3], akNormals[3];
    const NiPoint3 *pkNormals = _pkData->GetNormals();
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        akPoints[ui] = _pkData->GetVertices()[ausUsed[ui]];
        if (pkNormals)
            akNormals[ui] = pkNormals[ausUsed[ui]];
    }
    bool bSurface = m_eEmissionType == NI_EMIT_FROM_FACE_SURFACE || m_eEmissionType == NI_EMIT_FROM_EDGE_SURFACE;
    Combine(akPoints, pkNormals ? akNormals : nullptr, uiCount, bSurface, _rkSample);
    _rkSample.m_bNormal = pkNormals != nullptr;
    return true;
}

// Takes a vertex and its successor as the segment. Face modes end up here too for line geometry,
// since lines have no faces: a face centre becomes the midpoint of a segment.
bool NiPSysMeshEmitter::SampleLineEdge(const NiGeometryData *_pkData, Sample &_rkSample)
{
    ui32x uiVertices = _pkData->GetVertices() ? _pkData->GetVertexCount() : 0;
    if (uiVertices < 2)
        return false;
    // The segment needs a vertex after the first one, hence the limit of count - 2. With 2
    // vertices the start is always 0.
    ui32x uiFirst = std::min(fn_uiScaledIndex(uiVertices), uiVertices - 2);
    const NiPoint3 *pkNormals = _pkData->GetNormals();
    bool bSurface = m_eEmissionType == NI_EMIT_FROM_FACE_SURFACE || m_eEmissionType == NI_EMIT_FROM_EDGE_SURFACE;
    Combine(_pkData->GetVertices() + uiFirst, pkNormals ? pkNormals + uiFirst : nullptr, 2, bSurface, _rkSample);
    _rkSample.m_bNormal = pkNormals != nullptr;
    return true;
}

// Blends one vertex over its bones on the CPU. _uiVertex counts within the partition; the vertex
// map turns it into an index of the whole mesh. The result is in the geometry's own space, like
// that of the unskinned samplers, so the caller can apply the same transform to both.
bool NiPSysMeshEmitter::SkinVertex(NiGeometry *_pkGeometry, const NiSkinPartition::Partition &_rkPartition, ui32x _uiVertex,
                                   NiPoint3 &_rkPosition, NiPoint3 &_rkNormal) const
{
    NiGeometryData *pkData = _pkGeometry->GetModelData();
    NiSkinInstance *pkSkin = _pkGeometry->GetSkinInstance();
    NiSkinData *pkSkinData = pkSkin->GetSkinData();
    if (!pkData || !pkData->GetVertices() || !pkSkinData || !_rkPartition.m_pusVertexMap || _uiVertex >= _rkPartition.m_usVertices)
        return false;
    ui16x usVertex = _rkPartition.m_pusVertexMap[_uiVertex];
    if (usVertex >= pkData->GetVertexCount())
        return false;
    NiPoint3 kP = pkData->GetVertices()[usVertex];
    // The x axis only fills the gap when the mesh has no normals. SampleSkinned then clears
    // m_bNormal, which keeps the made-up direction out of the velocity.
    NiPoint3 kN = pkData->GetNormals() ? pkData->GetNormals()[usVertex] : NiPoint3(1.0f, 0.0f, 0.0f);
    NiTransform kRootInverse;
    if (pkSkin->GetRootParent())
        kRootInverse = pkSkin->GetRootParent()->GetWorldTransform().Invert();
    // Undoes the world transform of the root parent. The bones' world transforms include the
    // placement of the whole character, and the caller applies the geometry's world transform
    // again afterwards, so leaving it in would count it twice.
    NiTransform kToRoot = pkSkinData->GetRootParentToSkin() * kRootInverse;
    _rkPosition = NiPoint3(0.0f, 0.0f, 0.0f);
    _rkNormal = NiPoint3(0.0f, 0.0f, 0.0f);
    ui32x uiPerVertex = _rkPartition.m_usBonesPerVertex;
    for (ui32x ui = 0; ui < uiPerVertex && _rkPartition.m_pfWeights && _rkPartition.m_pusBones; ui++)
    {
        // Weights and palette entries lie vertex after vertex: with 4 bones per vertex, bone 1 of
        // vertex 2 is entry 2 * 4 + 1 = 9.
        ui32x uiEntry = _uiVertex * uiPerVertex + ui;
        // Bones are found in two steps: the palette gives a place in the partition's short bone
        // list, and that list gives the bone's index in the skin. Without a palette the influence
        // number itself is the place in the list.
        ui32x uiLocal = _rkPartition.m_pucBonePalette ? _rkPartition.m_pucBonePalette[uiEntry] : ui;
        if (uiLocal >= _rkPartition.m_usBones)
            continue;
        ui32x uiBone = _rkPartition.m_pusBones[uiLocal];
        if (uiBone >= pkSkinData->GetBoneCount() || uiBone >= pkSkin->GetBoneCount() || !pkSkin->GetBones()[uiBone])
            continue;
        f32x fWeight = _rkPartition.m_pfWeights[uiEntry];
        // Read from right to left: skin space to bone space, bone to world, then world through the
        // root parent back to skin space.
        NiTransform kM = kToRoot * pkSkin->GetBones()[uiBone]->GetWorldTransform() * pkSkinData->GetBoneData()[uiBone].m_kSkinToBone;
        _rkPosition += kM.MultiplyPoint(kP) * fWeight;
        _rkNormal += (kM.m_Rotate * kN) * fWeight;
    }
    f32x fLength = _rkNormal.Length();
    // Opposing or missing influences can cancel the normal out; below this length it becomes zero,
    // as dividing would blow up rounding noise.
    _rkNormal = fLength > 1e-6f ? _rkNormal / fLength : NiPoint3(0.0f, 0.0f, 0.0f);
    return true;
}

// First picks a partition, each equally likely whatever its size, then a vertex or triangle within
// it. Each corner is skinned before Combine averages or interpolates, so the point lies on the
// posed surface.
bool NiPSysMeshEmitter::SampleSkinned(NiGeometry *_pkGeometry, NiSkinPartition *_pkPartition, Sample &_rkSample)
{
    ui32x uiPartitions = _pkPartition->GetPartitionCount();
    if (uiPartitions == 0 || !_pkPartition->GetPartitions())
        return false;
    bool bNormals = _pkGeometry->GetModelData() && _pkGeometry->GetModelData()->GetNormals();
    // Makes its own partition pick. When it serves as the fallback for a partition without
    // triangles, it therefore draws again and may land in a different partition.
    auto fnVertex = [&]() {
        const NiSkinPartition::Partition &rkPartition = _pkPartition->GetPartitions()[PickIndex(uiPartitions)];
        if (rkPartition.m_usVertices == 0)
            return false;
        ui32x uiVertex = fn_uiScaledIndex(rkPartition.m_usVertices);
        _rkSample.m_bNormal = bNormals;
        return SkinVertex(_pkGeometry, rkPartition, uiVertex, _rkSample.m_kPosition, _rkSample.m_kNormal);
    };
    // The type is read from the stream as a plain number; one beyond the last known mode is
    // handled as vertex emission.
    ui32x eType = m_eEmissionType > NI_EMIT_FROM_EDGE_SURFACE ? NI_EMIT_FROM_VERTICES : m_eEmissionType;
    if (eType == NI_EMIT_FROM_VERTICES)
        return fnVertex();
    const NiSkinPartition::Partition &rkPartition = _pkPartition->GetPartitions()[PickIndex(uiPartitions)];
    if (rkPartition.m_usTriangles == 0 || !rkPartition.m_pusTriList)
        return fnVertex();
    ui32x uiTriangle = PickIndex(rkPartition.m_usTriangles);
    // In a strip each triangle starts one index after the previous one, in a list three. Triangle
    // 4 uses indices 4, 5, 6 of a strip but 12, 13, 14 of a list.
    ui32x uiFirst = rkPartition.m_usStrips ? uiTriangle : 3 * uiTriangle;
    if (uiFirst + 2 >= rkPartition.GetIndexCount())
        return false;
    ui32x auiVertices[3] = {rkPartition.m_pusTriList[uiFirst], rkPartition.m_pusTriList[uiFirst + 1], rkPartition.m_pusTriList[uiFirst + 2]};
    ui32x uiCount = 3;
    bool bEdge = eType == NI_EMIT_FROM_EDGE_CENTER || eType == NI_EMIT_FROM_EDGE_SURFACE;
    if (bEdge)
    {
        i32x iEdge = Plat_fn_iRand() % 3;
        uiCount = 2;
        if (iEdge == 1)
        {
            auiVertices[0] = auiVertices[1];
            auiVertices[1] = auiVertices[2];
        }
        else if (iEdge == 2)
        {
            auiVertices[1] = auiVertices[2];
        }
    }
    NiPoint3 akPoints[3], akNormals[3];
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        if (!SkinVertex(_pkGeometry, rkPartition, auiVertices[ui], akPoints[ui], akNormals[ui]))
            return false;
    }
    bool bSurface = eType == NI_EMIT_FROM_FACE_SURFACE || eType == NI_EMIT_FROM_EDGE_SURFACE;
    Combine(akPoints, akNormals, uiCount, bSurface, _rkSample);
    _rkSample.m_bNormal = bNormals;
    return true;
}

// _rkVelocity is input as well as output: its length serves as the speed in the normals mode, and
// it stays as passed in when there is no geometry or the velocity type is unknown.
void NiPSysMeshEmitter::ComputeInitialPositionAndVelocity(NiPoint3 &_rkPosition, NiPoint3 &_rkVelocity)
{
    ui32x uiFilled = ui32x(std::count_if(m_kGeomEmitterArray.begin(), m_kGeomEmitterArray.end(), [](const NiPointer<NiGeometry> &_rsp) {
        return _rsp != nullptr;
    }));
    // Whatever the sampler finds, the particle never keeps the position a dead one left.
    _rkPosition = NiPoint3(0.0f, 0.0f, 0.0f);
    if (uiFilled == 0)
        return;
    // Picks among the first uiFilled slots, which relies on AddGeometryEmitter packing them at the
    // front. An empty slot leaves the position at zero and the velocity unchanged.
    ui32x uiIndex = PickIndex(uiFilled);
    NiGeometry *pkGeometry = m_kGeomEmitterArray[uiIndex];
    if (!pkGeometry)
        return;
    NiGeometryData *pkData = pkGeometry->GetModelData();
    Sample kSample;
    bool bFound = false;
    if (pkData)
    {
        ui32x eType = m_eEmissionType > NI_EMIT_FROM_EDGE_SURFACE ? NI_EMIT_FROM_VERTICES : m_eEmissionType;
        NiTriBasedGeomData *pkTriangles = NiDynamicCast<NiTriBasedGeomData>(pkData);
        // Skinned geometry never falls through to the plain samplers, which would read the unposed
        // vertices. If it has no triangles or no partition can be made, nothing is found.
        if (pkGeometry->GetSkinInstance())
        {
            NiSkinPartition *pkPartition = pkTriangles ? PreparePartition(uiIndex, pkGeometry) : nullptr;
            bFound = pkPartition && SampleSkinned(pkGeometry, pkPartition, kSample);
        }
        else if (eType == NI_EMIT_FROM_VERTICES)
            bFound = SampleVertex(pkData, kSample);
        else if (pkTriangles)
            bFound = SampleTriangles(pkTriangles, eType == NI_EMIT_FROM_EDGE_CENTER || eType == NI_EMIT_FROM_EDGE_SURFACE, kSample);
        else if (NiIsKindOf<NiLines>(pkGeometry))
            bFound = SampleLineEdge(pkData, kSample);
    }
    // Found nothing: the geometry's own origin, the velocity as drawn.
    if (bFound)
    {
        _rkPosition = kSample.m_kPosition;
        // Only the direction is replaced; the speed already drawn is kept. A sample without a
        // normal keeps its drawn direction too.
        if (m_eInitVelocityType == NI_VELOCITY_USE_NORMALS && kSample.m_bNormal)
            _rkVelocity = kSample.m_kNormal * _rkVelocity.Length();
    }

    // Maps the geometry's space to world and, if there is a target, on into the target's space. A
    // position still at zero thus becomes the geometry's origin in that frame.
    NiTransform kT = m_pkTarget ? m_pkTarget->GetWorldTransform().Invert() * pkGeometry->GetWorldTransform() : pkGeometry->GetWorldTransform();
    _rkPosition = kT.MultiplyPoint(_rkPosition);
    if (m_eInitVelocityType == NI_VELOCITY_USE_NORMALS)
    {
        // Only the rotation is applied: a velocity must not pick up the translation, and leaving
        // out the scale keeps its speed.
        _rkVelocity = kT.m_Rotate * _rkVelocity;
    }
    else if (m_eInitVelocityType == NI_VELOCITY_USE_RANDOM)
    {
        NiPoint3 kDirection;
        // Maps each draw to the range -1 to 1, so 0 gives -1 and 32767 gives 1. The direction is
        // drawn straight in the final frame and needs no rotation by kT.
        kDirection.x = f32x(Plat_fn_iRand()) * (2.0f / 32767.0f) - 1.0f;
        kDirection.y = f32x(Plat_fn_iRand()) * (2.0f / 32767.0f) - 1.0f;
        kDirection.z = f32x(Plat_fn_iRand()) * (2.0f / 32767.0f) - 1.0f;
        kDirection.Unitize();
        // The variation is spread evenly around the base speed: with speed 10 and variation 4 the
        // result lies between 8 and 12.
        f32x fSpeed = m_fSpeed + (fn_fUnitDraw() - 0.5f) * m_fSpeedVar;
        _rkVelocity = kDirection * fSpeed;
    }
    else if (m_eInitVelocityType == NI_VELOCITY_USE_DIRECTION)
    {
        // The axis is given in the geometry's space, so particles follow the geometry as it turns.
        NiPoint3 kDirection = kT.m_Rotate * m_kEmissionAxis;
        f32x fSpeed = m_fSpeed + (fn_fUnitDraw() - 0.5f) * m_fSpeedVar;
        kDirection.Unitize();
        _rkVelocity = kDirection * fSpeed;
    }
}

NiObject *NiPSysMeshEmitter::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysMeshEmitter *pkClone = new NiPSysMeshEmitter;
    CopyMembers(pkClone, _rkCloning);
    // Only room is reserved; the clone's list stays empty until ProcessClone, when the geometry's
    // own clones can be looked up.
    pkClone->m_kGeomEmitterArray.reserve(m_kGeomEmitterArray.size());
    pkClone->m_eInitVelocityType = m_eInitVelocityType;
    pkClone->m_eEmissionType = m_eEmissionType;
    pkClone->m_kEmissionAxis = m_kEmissionAxis;
    return pkClone;
}

// Goes through AddGeometryEmitter rather than copying the arrays, so the clone gets its own
// partition cache and the keep flags are set on the geometry it really uses. Empty slots are not
// carried over. Nothing is done if this emitter has no clone in the process.
void NiPSysMeshEmitter::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiPSysEmitter::ProcessClone(_rkCloning);
    NiObject *pkCloneObject = nullptr;
    if (!_rkCloning.GetClone(this, pkCloneObject) || pkCloneObject == this)
        return;
    NiPSysMeshEmitter *pkClone = static_cast<NiPSysMeshEmitter *>(pkCloneObject);
    for (const NiPointer<NiGeometry> &rspGeometry : m_kGeomEmitterArray)
    {
        if (rspGeometry)
            pkClone->AddGeometryEmitter(NiPSysModifier::ClonedOrSame<NiGeometry>(rspGeometry, _rkCloning));
    }
}

void NiPSysMeshEmitter::LoadBinary(NiStream &_rkStream)
{
    NiPSysEmitter::LoadBinary(_rkStream);
    ui32x uiCount = 0;
    _rkStream.ReadUInt32(uiCount);
    // Tested before the count is used, so that a damaged number neither drives the loop nor sizes
    // the arrays. The remaining fields then keep their defaults.
    if (!_rkStream.CheckCount(uiCount, 4))
        return;
    for (ui32x ui = 0; ui < uiCount; ui++)
        _rkStream.ReadLinkID();
    // The empty slots carry the count over to LinkObject, which has to fetch exactly as many links
    // as were read here.
    m_kGeomEmitterArray.resize(uiCount);
    m_kSkinPartitions.resize(uiCount);
    _rkStream.ReadUInt32(m_eInitVelocityType);
    _rkStream.ReadUInt32(m_eEmissionType);
    m_kEmissionAxis = fn_kReadPoint(_rkStream);
}

void NiPSysMeshEmitter::LinkObject(NiStream &_rkStream)
{
    NiPSysEmitter::LinkObject(_rkStream);
    // The slots were sized by the load; the geometry fills them from the first.
    size_t uiCount = m_kGeomEmitterArray.size();
    m_kGeomEmitterArray.clear();
    m_kSkinPartitions.clear();
    m_kGeomEmitterArray.reserve(uiCount);
    // A link is fetched for every slot, even if it yields null, because skipping one would shift
    // the links that follow. AddGeometryEmitter drops the nulls, so the list can end up shorter
    // than the stored count.
    for (size_t ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
        AddGeometryEmitter(_rkStream.GetObjectFromLinkIDAs<NiGeometry>());
}

void NiPSysMeshEmitter::SaveBinary(NiStream &_rkStream)
{
    NiPSysEmitter::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(ui32x(m_kGeomEmitterArray.size()));
    // Empty slots are written as well, since the number of links must equal the count written
    // before them. The field order here must stay the same as in LoadBinary.
    for (const NiPointer<NiGeometry> &rspGeometry : m_kGeomEmitterArray)
        _rkStream.SaveLinkID(rspGeometry);
    _rkStream.WriteUInt32(m_eInitVelocityType);
    _rkStream.WriteUInt32(m_eEmissionType);
    _rkStream.WriteFloat(m_kEmissionAxis.x);
    _rkStream.WriteFloat(m_kEmissionAxis.y);
    _rkStream.WriteFloat(m_kEmissionAxis.z);
}

bool NiPSysMeshEmitter::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysEmitter::IsEqual(_pkObject))
        return false;
    // The cast relies on the base comparison having turned away objects of another type.
    NiPSysMeshEmitter *pkOther = static_cast<NiPSysMeshEmitter *>(_pkObject);
    if (m_kGeomEmitterArray.size() != pkOther->m_kGeomEmitterArray.size() || m_eInitVelocityType != pkOther->m_eInitVelocityType ||
        m_eEmissionType != pkOther->m_eEmissionType || m_kEmissionAxis != pkOther->m_kEmissionAxis)
        return false;
    // Compares slot by slot, so the same geometries in a different order count as unequal. The
    // partitions are left out, being a cache derived from the geometry.
    for (size_t ui = 0; ui < m_kGeomEmitterArray.size(); ui++)
    {
        if (!LinkedObjectsEqual(m_kGeomEmitterArray[ui], pkOther->m_kGeomEmitterArray[ui], m_bComparing))
            return false;
    }
    return true;
}

void NiPSysMeshEmitter::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysEmitter::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysMeshEmitter::ms_RTTI.GetName()));
    for (const NiPointer<NiGeometry> &rspGeometry : m_kGeomEmitterArray)
    {
        if (rspGeometry)
            _pkStrings->Add(NiGetViewerString("Emitter Object", rspGeometry->GetName()));
    }
    _pkStrings->Add(NiGetViewerString("m_eEmissionType", fn_pcEmissionType(m_eEmissionType)));
    _pkStrings->Add(NiGetViewerString("m_eInitVelocityType", fn_pcVelocityType(m_eInitVelocityType)));
    _pkStrings->Add(NiGetViewerString("m_kEmissionAxis.x", m_kEmissionAxis.x));
    _pkStrings->Add(NiGetViewerString("m_kEmissionAxis.y", m_kEmissionAxis.y));
    _pkStrings->Add(NiGetViewerString("m_kEmissionAxis.z", m_kEmissionAxis.z));
}
