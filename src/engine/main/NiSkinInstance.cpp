// Skin data, skin instances and skin partitions: bone bounds, software skinning, the fast
// normalisation, cloning with or without the skeleton, and the stream forms of every version.
#include "engine/main/NiSkinInstance.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiStreamValues.h"
#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>
#include <vector>

// Binds mesh vertices to bones, splits the binding into partitions of limited bone count, and
// deforms vertices on the CPU. Skin data holds a transform, a bound and vertex weights per bone;
// an instance joins that data, which its clones share, to one skeleton's root and bones.
// MakePartitions works from mesh and weights, while Deform and UpdateModelBound combine the data
// with the bones' current world transforms. Loading runs LoadBinary, LinkObject, then
// PostLinkObject: links must be resolved in the order they were read, and in older files the
// partition moves from data to instance at the end.
NiImplementRTTI(NiSkinPartition, NiObject);
NiImplementRTTI(NiSkinData, NiObject);
NiImplementRTTI(NiSkinInstance, NiObject);

namespace
{
constexpr ui32x VERSION_DATA_PARTITION_FIRST = NiStream::MakeVersion(4, 0, 0, 1);
constexpr ui32x VERSION_DATA_PARTITION_LAST = NiStream::MakeVersion(10, 1, 0, 100);
constexpr ui32x VERSION_HAS_WEIGHTS = NiStream::MakeVersion(4, 1, 0, 13);
constexpr ui32x VERSION_TRAILING_BYTE = NiStream::MakeVersion(4, 1, 0, 9);
constexpr ui32x VERSION_PARTITION_FLAGS = NiStream::MakeVersion(10, 0, 1, 18);

// Reads rotation, translation and scale in that order; fn_WriteTransform has to keep the same
// order, or saved files would load with shifted values.
void fn_ReadTransform(NiStream &_rkStream, NiTransform &_rkTransform)
{
    NiReadMatrix3(_rkStream, _rkTransform.m_Rotate);
    NiReadPoint3(_rkStream, _rkTransform.m_Translate);
    _rkStream.ReadFloat(_rkTransform.m_fScale);
}

void fn_WriteTransform(NiStream &_rkStream, const NiTransform &_rkTransform)
{
    NiWriteMatrix3(_rkStream, _rkTransform.m_Rotate);
    NiWritePoint3(_rkStream, _rkTransform.m_Translate);
    _rkStream.WriteFloat(_rkTransform.m_fScale);
}

// Centre and radius go through locals because the bound is set from both at once.
void fn_ReadBound(NiStream &_rkStream, NiBound &_rkBound)
{
    NiPoint3 kCenter;
    f32x fRadius = 0.0f;
    NiReadPoint3(_rkStream, kCenter);
    _rkStream.ReadFloat(fRadius);
    _rkBound.SetCenterAndRadius(kCenter, fRadius);
}

void fn_WriteBound(NiStream &_rkStream, const NiBound &_rkBound)
{
    NiWritePoint3(_rkStream, _rkBound.GetCenter());
    _rkStream.WriteFloat(_rkBound.GetRadius());
}

// Two null arrays count as equal and a null against a non-null one does not. The single count
// serves both arrays, so callers compare the counts first.
template <class T>
bool fn_bSameArrays(ui32x _uiCount, const T *_pA, const T *_pB)
{
    if (!_pA != !_pB)
        return false;
    for (ui32x ui = 0; _pA && ui < _uiCount; ui++)
    {
        if (!(_pA[ui] == _pB[ui]))
            return false;
    }
    return true;
}

// The stride is in bytes, so the vector may sit inside a larger vertex record: index 3 with stride
// 32 lies 96 bytes past the base. The index is widened to size_t before the product is formed.
NiPoint3 &fn_rkAt(NiPoint3 *_pkBase, ui32x _uiIndex, ui32x _uiStride)
{
    return *reinterpret_cast<NiPoint3 *>(reinterpret_cast<ui8x *>(_pkBase) + size_t(_uiIndex) * _uiStride);
}
} // namespace

// ---------------------------------------------------------------------------------------
// Vector helpers

void NiNormalizeArray(NiPoint3 *_pkVectors, ui32x _uiCount, ui32x _uiStride)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiPoint3 &rk = fn_rkAt(_pkVectors, ui, _uiStride);
        f32x fLength = NiFastSqrt(rk.x * rk.x + rk.y * rk.y + rk.z * rk.z);
        // A zero vector is left as it is, which avoids a division by zero.
        if (fLength > 0.0f)
        {
            f32x fInverse = 1.0f / fLength;
            rk.x *= fInverse;
            rk.y *= fInverse;
            rk.z *= fInverse;
        }
    }
}

// Adds to what _pkOut already holds, so the caller clears it before the first bone. Both arrays
// are tightly packed here, unlike in NiNormalizeArray.
void NiAddScaledVectors(NiPoint3 *_pkOut, f32x _fWeight, const NiPoint3 *_pkIn, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
        _pkOut[ui] += _pkIn[ui] * _fWeight;
}

// ---------------------------------------------------------------------------------------
// NiSkinPartition

NiSkinPartition::Partition::~Partition()
{
    delete[] m_pusBones;
    delete[] m_pusVertexMap;
    delete[] m_pfWeights;
    delete[] m_pucBonePalette;
    delete[] m_pusStripLengths;
    delete[] m_pusTriList;
}

// Without strips each triangle has three indices; with strips the total is the sum of their
// lengths, so strips of 5 and 4 give 9. Strips without a length array give 0. Loading, saving and
// comparing all size the triangle list by this result, so the strip lengths must be in place
// before it is called.
ui32x NiSkinPartition::Partition::GetIndexCount() const
{
    if (!m_usStrips)
        return 3u * m_usTriangles;
    ui32x uiTotal = 0;
    for (ui16x us = 0; m_pusStripLengths && us < m_usStrips; us++)
        uiTotal += m_pusStripLengths[us];
    return uiTotal;
}

NiSkinPartition::NiSkinPartition() : m_uiPartitions(0), m_pkPartitions(nullptr)
{
}

NiSkinPartition::~NiSkinPartition()
{
    // The renderer is told first, while the partitions still exist; freeing them earlier would
    // hand it an object already emptied.
    NiRenderer::RemoveSkinPartitionRendererData(this);
    FreePartitions();
}

void NiSkinPartition::FreePartitions()
{
    delete[] m_pkPartitions;
    m_pkPartitions = nullptr;
    m_uiPartitions = 0;
}

// Takes ownership of an array made with new[], which FreePartitions later deletes. It must not be
// the array already held, since that one is freed first. A null array forces the count to 0, so
// that loops over m_uiPartitions never touch a null pointer.
void NiSkinPartition::SetPartitions(ui32x _uiCount, Partition *_pkPartitions)
{
    FreePartitions();
    m_uiPartitions = _pkPartitions ? _uiCount : 0;
    m_pkPartitions = _pkPartitions;
}

// LoadBinary can only check indices against the partition's own counts. The vertex map and the
// bone list point outward, into the mesh and the skin's bone array, so they are checked here, once
// both sizes are known. A missing array passes.
bool NiSkinPartition::FitsMesh(ui16x _usMeshVertices, ui32x _uiSkinBones) const
{
    for (ui32x ui = 0; ui < m_uiPartitions; ui++)
    {
        const Partition &rk = m_pkPartitions[ui];
        for (ui16x us = 0; rk.m_pusVertexMap && us < rk.m_usVertices; us++)
        {
            if (rk.m_pusVertexMap[us] >= _usMeshVertices)
                return false;
        }
        for (ui16x us = 0; rk.m_pusBones && us < rk.m_usBones; us++)
        {
            if (rk.m_pusBones[us] >= _uiSkinBones)
                return false;
        }
    }
    return true;
}

namespace
{
// Returns a new[] array owned by the caller, or null when the array is absent, empty or refused by
// the stream's count check. The size of T picks the read call, so T is meant to be ui8x, ui16x or
// f32x.
template <class T>
T *fn_pReadArray(NiStream &_rkStream, ui32x _uiCount, bool _bPresent)
{
    if (!_bPresent || !_uiCount || !_rkStream.CheckCount(_uiCount, sizeof(T)))
        return nullptr;
    T *p = new T[_uiCount];
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        if constexpr (sizeof(T) == 1)
            _rkStream.ReadUInt8(p[ui]);
        else if constexpr (sizeof(T) == 2)
            _rkStream.ReadUInt16(p[ui]);
        else
            _rkStream.ReadFloat(p[ui]);
    }
    return p;
}

// Files without flag bytes hold the array unconditionally, hence true without reading anything.
// When there is a flag, its byte is consumed even if the array that follows has no elements.
bool fn_bReadFlag(NiStream &_rkStream, bool _bHasFlag)
{
    if (!_bHasFlag)
        return true;
    ui8x uc = 0;
    _rkStream.ReadUInt8(uc);
    return uc != 0;
}

// A null array passes, since it holds no index that could be out of range.
template <class T>
bool fn_bBelow(const T *_p, ui32x _uiCount, ui32x _uiLimit)
{
    for (ui32x ui = 0; _p && ui < _uiCount; ui++)
    {
        if (_p[ui] >= _uiLimit)
            return false;
    }
    return true;
}
} // namespace

void NiSkinPartition::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    ui32x uiCount = 0;
    // Each partition takes at least its five counts and the bone-index flag.
    if (!_rkStream.ReadUInt32(uiCount) || !_rkStream.CheckCount(uiCount, 11))
        return;
    FreePartitions();
    if (!uiCount)
        return;
    m_pkPartitions = new Partition[uiCount];
    m_uiPartitions = uiCount;
    // Older files have no presence bytes for the vertex map, weights and triangle list. The bone
    // palette has one in every version, which is why its call passes true.
    bool bFlags = _rkStream.GetFileVersion() >= VERSION_PARTITION_FLAGS;
    // A failed stream ends the loop, leaving the remaining partitions as they were constructed.
    for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
    {
        Partition &rk = m_pkPartitions[ui];
        _rkStream.ReadUInt16(rk.m_usVertices);
        _rkStream.ReadUInt16(rk.m_usTriangles);
        _rkStream.ReadUInt16(rk.m_usBones);
        _rkStream.ReadUInt16(rk.m_usStrips);
        _rkStream.ReadUInt16(rk.m_usBonesPerVertex);
        // Weights and palette are tables with one row per vertex and m_usBonesPerVertex columns:
        // 100 vertices with 4 bones each make 400 entries.
        ui32x uiWeights = ui32x(rk.m_usVertices) * rk.m_usBonesPerVertex;
        rk.m_pusBones = fn_pReadArray<ui16x>(_rkStream, rk.m_usBones, true);
        rk.m_pusVertexMap = fn_pReadArray<ui16x>(_rkStream, rk.m_usVertices, fn_bReadFlag(_rkStream, bFlags));
        rk.m_pfWeights = fn_pReadArray<f32x>(_rkStream, uiWeights, fn_bReadFlag(_rkStream, bFlags));
        rk.m_pusStripLengths = fn_pReadArray<ui16x>(_rkStream, rk.m_usStrips, true);
        // This has to follow the strip lengths, because GetIndexCount sums them.
        ui32x uiIndices = rk.GetIndexCount();
        rk.m_pusTriList = fn_pReadArray<ui16x>(_rkStream, uiIndices, fn_bReadFlag(_rkStream, bFlags));
        rk.m_pucBonePalette = fn_pReadArray<ui8x>(_rkStream, uiWeights, fn_bReadFlag(_rkStream, true));
        // The renderer indexes the partition's own arrays with these.
        if (!_rkStream.HasFailed() &&
            (!fn_bBelow(rk.m_pusTriList, uiIndices, rk.m_usVertices) || !fn_bBelow(rk.m_pucBonePalette, uiWeights, rk.m_usBones)))
            _rkStream.SetDamaged("a skin partition index beyond the partition's counts");
    }
}

// Writes a presence byte for each optional array, as LoadBinary expects from
// VERSION_PARTITION_FLAGS onwards. The order of the arrays must match the one there, with the
// strip lengths ahead of the triangle list whose size they give.
void NiSkinPartition::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(m_uiPartitions);
    for (ui32x ui = 0; ui < m_uiPartitions; ui++)
    {
        const Partition &rk = m_pkPartitions[ui];
        _rkStream.WriteUInt16(rk.m_usVertices);
        _rkStream.WriteUInt16(rk.m_usTriangles);
        _rkStream.WriteUInt16(rk.m_usBones);
        _rkStream.WriteUInt16(rk.m_usStrips);
        _rkStream.WriteUInt16(rk.m_usBonesPerVertex);
        ui32x uiWeights = ui32x(rk.m_usVertices) * rk.m_usBonesPerVertex;
        for (ui16x us = 0; rk.m_pusBones && us < rk.m_usBones; us++)
            _rkStream.WriteUInt16(rk.m_pusBones[us]);
        _rkStream.WriteUInt8(rk.m_pusVertexMap ? 1 : 0);
        for (ui16x us = 0; rk.m_pusVertexMap && us < rk.m_usVertices; us++)
            _rkStream.WriteUInt16(rk.m_pusVertexMap[us]);
        _rkStream.WriteUInt8(rk.m_pfWeights ? 1 : 0);
        for (ui32x uiW = 0; rk.m_pfWeights && uiW < uiWeights; uiW++)
            _rkStream.WriteFloat(rk.m_pfWeights[uiW]);
        for (ui16x us = 0; rk.m_pusStripLengths && us < rk.m_usStrips; us++)
            _rkStream.WriteUInt16(rk.m_pusStripLengths[us]);
        _rkStream.WriteUInt8(rk.m_pusTriList ? 1 : 0);
        ui32x uiIndices = rk.GetIndexCount();
        for (ui32x uiI = 0; rk.m_pusTriList && uiI < uiIndices; uiI++)
            _rkStream.WriteUInt16(rk.m_pusTriList[uiI]);
        _rkStream.WriteUInt8(rk.m_pucBonePalette ? 1 : 0);
        for (ui32x uiW = 0; rk.m_pucBonePalette && uiW < uiWeights; uiW++)
            _rkStream.WriteUInt8(rk.m_pucBonePalette[uiW]);
    }
}

bool NiSkinPartition::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    // The cast is only valid once the base comparison has turned away objects of another class.
    NiSkinPartition *pkOther = static_cast<NiSkinPartition *>(_pkObject);
    if (m_uiPartitions != pkOther->m_uiPartitions)
        return false;
    for (ui32x ui = 0; ui < m_uiPartitions; ui++)
    {
        const Partition &rkA = m_pkPartitions[ui];
        const Partition &rkB = pkOther->m_pkPartitions[ui];
        // All five counts must agree before the arrays are compared, because the lengths used
        // below are taken from the first partition alone.
        if (rkA.m_usVertices != rkB.m_usVertices || rkA.m_usTriangles != rkB.m_usTriangles || rkA.m_usBones != rkB.m_usBones ||
            rkA.m_usStrips != rkB.m_usStrips || rkA.m_usBonesPerVertex != rkB.m_usBonesPerVertex)
            return false;
        ui32x uiWeights = ui32x(rkA.m_usVertices) * rkA.m_usBonesPerVertex;
        if (!fn_bSameArrays(rkA.m_usBones, rkA.m_pusBones, rkB.m_pusBones) ||
            !fn_bSameArrays(rkA.m_usVertices, rkA.m_pusVertexMap, rkB.m_pusVertexMap) ||
            !fn_bSameArrays(uiWeights, rkA.m_pfWeights, rkB.m_pfWeights) ||
            !fn_bSameArrays(rkA.m_usStrips, rkA.m_pusStripLengths, rkB.m_pusStripLengths) ||
            !fn_bSameArrays(rkA.GetIndexCount(), rkA.m_pusTriList, rkB.m_pusTriList) ||
            !fn_bSameArrays(uiWeights, rkA.m_pucBonePalette, rkB.m_pucBonePalette))
            return false;
    }
    return true;
}

namespace
{
struct Influence
{
    ui16x m_usBone;
    f32x m_fWeight;
};
typedef std::vector<Influence> InfluenceList;
typedef std::vector<ui16x> BoneSet;

// Weights summing to 0 get equal shares rather than a division by zero.
void fn_vNormalize(InfluenceList &_rkList)
{
    if (_rkList.empty())
        return;
    f32x fSum = 0.0f;
    for (const Influence &rk : _rkList)
        fSum += rk.m_fWeight;
    // Weights 0.2 and 0.6 become 0.25 and 0.75; three weights of 0 become one third each.
    for (Influence &rk : _rkList)
        rk.m_fWeight = fSum != 0.0f ? rk.m_fWeight / fSum : 1.0f / f32x(_rkList.size());
}

// The result is sorted and free of duplicates. fn_bContains, the set unions and intersections, and
// the plain comparison of two bone sets all depend on that.
BoneSet fn_kBonesOf(const InfluenceList &_rkList)
{
    BoneSet kBones;
    for (const Influence &rk : _rkList)
        kBones.push_back(rk.m_usBone);
    std::sort(kBones.begin(), kBones.end());
    kBones.erase(std::unique(kBones.begin(), kBones.end()), kBones.end());
    return kBones;
}

// Works only on sorted sets. An empty inner set is contained in every outer set.
bool fn_bContains(const BoneSet &_rkOuter, const BoneSet &_rkInner)
{
    return std::includes(_rkOuter.begin(), _rkOuter.end(), _rkInner.begin(), _rkInner.end());
}

// Removes entry _u by moving the last entry into its place.
template <class T>
void fn_vRemoveSwap(std::vector<T> &_rkVector, size_t _u)
{
    // The last entry is not moved onto itself, as a self-move could leave a vector's contents
    // unspecified. The order of the entries is not kept.
    if (_u + 1 != _rkVector.size())
        _rkVector[_u] = std::move(_rkVector.back());
    _rkVector.pop_back();
}
} // namespace

// Builds partitions whose triangles each need at most _uiMaxBones bones. Influences are first
// reduced per triangle, then per vertex; bone sets are merged, triangles assigned to them, and
// each set becomes one partition. Equal values for _uiMaxBones and _uiBonesPerVertex select a
// layout with one weight column per bone; different values select a short sorted list per vertex
// with a palette. Returns false on missing input, or when a vertex would lose its last bone; the
// partitions held before then stay untouched, because SetPartitions runs only at the end.
bool NiSkinPartition::MakePartitions(const NiTriBasedGeomData *_pkMesh, const NiSkinData *_pkSkinData, ui32x _uiMaxBones,
                                     ui32x _uiBonesPerVertex, bool _bNeedPalette)
{
    if (!_pkMesh || !_pkSkinData || !_uiMaxBones || !_uiBonesPerVertex || !_pkMesh->GetVertices())
        return false;
    ui16x usVertices = _pkMesh->GetVertexCount();
    const NiPoint3 *pkVerts = _pkMesh->GetVertices();

    // 1. Influences per vertex, normalised.
    std::vector<InfluenceList> kInfluences(usVertices);
    // The skin data lists vertices per bone; this turns it round into bones per vertex.
    for (ui32x uiB = 0; uiB < _pkSkinData->GetBoneCount(); uiB++)
    {
        const NiSkinData::BoneData &rkBone = _pkSkinData->GetBoneData()[uiB];
        for (ui16x us = 0; rkBone.m_pkBoneVertData && us < rkBone.m_usVerts; us++)
        {
            const NiSkinData::BoneVertData &rk = rkBone.m_pkBoneVertData[us];
            // A weight for a vertex the mesh does not have is dropped, as it would index past
            // kInfluences.
            if (rk.m_usVert < usVertices)
                kInfluences[rk.m_usVert].push_back({ui16x(uiB), rk.m_fWeight});
        }
    }
    // Only now are the weights of all bones collected, so only now is each vertex's sum complete.
    for (InfluenceList &rk : kInfluences)
        fn_vNormalize(rk);

    // The triangles whose three indices differ and lie inside the mesh.
    std::vector<std::array<ui16x, 3>> kTriangles;
    for (ui16x usT = 0; usT < _pkMesh->GetTriangleCount(); usT++)
    {
        std::array<ui16x, 3> a;
        _pkMesh->GetTriangleIndices(usT, a[0], a[1], a[2]);
        if (a[0] < usVertices && a[1] < usVertices && a[2] < usVertices && a[0] != a[1] && a[1] != a[2] && a[0] != a[2])
            kTriangles.push_back(a);
    }

    // Vertices at one position, through the position order.
    ui16x *pusOrder = nullptr, *pusPosition = nullptr;
    // The two arrays become the caller's to delete[], so they are copied into vectors and freed at
    // once. That way the early return further down has nothing to release.
    _pkMesh->SortVertices(1, pusOrder, pusPosition);
    std::vector<ui16x> kOrder(pusOrder, pusOrder + usVertices), kPosition(pusPosition, pusPosition + usVertices);
    delete[] pusOrder;
    delete[] pusPosition;
    // Returns all vertices at the position of _usVertex, itself included. It relies on kOrder
    // keeping equal positions adjacent and on kPosition giving a vertex's place in kOrder. With
    // kOrder {2, 0, 3, 1} and vertices 0 and 3 coinciding, asking for 3 starts at place 2, steps
    // back to place 1 and collects 0 and 3.
    auto fnCoincident = [&](ui16x _usVertex) {
        std::vector<ui16x> kSame;
        ui32x uiFirst = kPosition[_usVertex];
        while (uiFirst > 0 && pkVerts[kOrder[uiFirst - 1]] == pkVerts[_usVertex])
            uiFirst--;
        for (ui32x ui = uiFirst; ui < usVertices && pkVerts[kOrder[ui]] == pkVerts[_usVertex]; ui++)
            kSame.push_back(kOrder[ui]);
        return kSame;
    };

    // 2. Each triangle down to at most B bones.
    for (const std::array<ui16x, 3> &rkTri : kTriangles)
    {
        // Each pass takes one bone away from the triangle, so the loop ends. Removal only ever
        // shrinks influence lists, so triangles handled earlier stay within the limit even when
        // they share a vertex.
        for (;;)
        {
            std::vector<Influence> kCollected;
            for (ui16x usV : rkTri)
            {
                for (const Influence &rk : kInfluences[usV])
                {
                    auto it = std::find_if(kCollected.begin(), kCollected.end(), [&](const Influence &_rk) { return _rk.m_usBone == rk.m_usBone; });
                    if (it == kCollected.end())
                        kCollected.push_back(rk);
                    else
                        it->m_fWeight = std::max(it->m_fWeight, rk.m_fWeight);
                }
            }
            if (kCollected.size() <= _uiMaxBones)
                break;
            // The bone with the smallest peak goes. With a limit of 4 and corners {0: 0.9, 1:
            // 0.1}, {2: 0.6, 3: 0.4} and {4: 1.0}, the peaks are 0.9, 0.1, 0.6, 0.4 and 1.0, so
            // bone 1 is removed and the first corner follows bone 0 with weight 1.
            auto itMin = std::min_element(kCollected.begin(), kCollected.end(),
                                          [](const Influence &_rkA, const Influence &_rkB) { return _rkA.m_fWeight < _rkB.m_fWeight; });
            ui16x usBone = itMin->m_usBone;
            std::vector<ui16x> kTargets;
            for (ui16x usV : rkTri)
            {
                BoneSet kBones = fn_kBonesOf(kInfluences[usV]);
                for (ui16x usSame : fnCoincident(usV))
                {
                    // Vertices at the same position with the same bones lose the bone as well.
                    // Changing only one of them would let the copies move apart and open a crack
                    // in the surface.
                    if (usSame == usV || fn_kBonesOf(kInfluences[usSame]) == kBones)
                        kTargets.push_back(usSame);
                }
            }
            std::sort(kTargets.begin(), kTargets.end());
            // Corners may collect the same coincident vertices, so duplicates are removed and each
            // list is handled once.
            kTargets.erase(std::unique(kTargets.begin(), kTargets.end()), kTargets.end());
            for (ui16x usV : kTargets)
            {
                InfluenceList &rkList = kInfluences[usV];
                size_t uBefore = rkList.size();
                rkList.erase(std::remove_if(rkList.begin(), rkList.end(), [&](const Influence &_rk) { return _rk.m_usBone == usBone; }),
                             rkList.end());
                if (rkList.size() == uBefore)
                    continue;
                // A vertex cannot go on without bones. This happens, for example, with a limit of
                // 2 when the three corners hang wholly on bones 0, 1 and 2: all peaks are 1, bone
                // 0 is picked first, and its corner would be left empty.
                if (rkList.empty())
                    return false;
                fn_vNormalize(rkList);
            }
        }
    }

    // 3. At most V influences per vertex, the largest kept.
    for (InfluenceList &rkList : kInfluences)
    {
        if (rkList.size() <= _uiBonesPerVertex)
            continue;
        // Largest first, so that the resize cuts off the weakest; equal weights keep their order.
        // With two allowed, 0.4, 0.3, 0.2 and 0.1 leave 0.4 and 0.3, which normalise to about 0.57
        // and 0.43.
        std::stable_sort(rkList.begin(), rkList.end(), [](const Influence &_rkA, const Influence &_rkB) { return _rkA.m_fWeight > _rkB.m_fWeight; });
        rkList.resize(_uiBonesPerVertex);
        fn_vNormalize(rkList);
    }

    // 4. Candidate bone sets, one per triangle unless another holds it.
    auto fnTriangleBones = [&](const std::array<ui16x, 3> &_rkTri) {
        InfluenceList kAll;
        for (ui16x usV : _rkTri)
            kAll.insert(kAll.end(), kInfluences[usV].begin(), kInfluences[usV].end());
        return fn_kBonesOf(kAll);
    };
    std::vector<BoneSet> kSets;
    for (const std::array<ui16x, 3> &rkTri : kTriangles)
    {
        BoneSet kNew = fnTriangleBones(rkTri);
        bool bHeld = false;
        for (const BoneSet &rk : kSets)
            bHeld = bHeld || fn_bContains(rk, kNew);
        // No set in kSets contains another: a new one is skipped if already covered, and otherwise
        // pushes out those it covers. After {1, 2}, the set {1, 2, 3} replaces it, and a later {2,
        // 3} adds nothing.
        if (bHeld)
            continue;
        for (size_t u = kSets.size(); u-- > 0;)
        {
            if (fn_bContains(kNew, kSets[u]))
                kSets.erase(kSets.begin() + ptrdiff_t(u));
        }
        kSets.push_back(kNew);
    }

    // 5. Merge the pair with the largest overlap that still fits, until none fits.
    for (;;)
    {
        size_t uBestI = 0, uBestJ = 0;
        // Starting at -1 lets a pair with no common bone be merged too, as long as its union fits.
        i32x iBest = -1;
        BoneSet kBestUnion;
        for (size_t uI = 0; uI < kSets.size(); uI++)
        {
            for (size_t uJ = uI + 1; uJ < kSets.size(); uJ++)
            {
                BoneSet kUnion, kCommon;
                std::set_union(kSets[uI].begin(), kSets[uI].end(), kSets[uJ].begin(), kSets[uJ].end(), std::back_inserter(kUnion));
                // The limit applies to the union, so a merged set never exceeds what a partition
                // may hold. With a limit of 4, {0, 1, 2} and {1, 2, 3} share two bones and become
                // {0, 1, 2, 3}; {5} would make five and stays on its own.
                if (kUnion.size() > _uiMaxBones)
                    continue;
                std::set_intersection(kSets[uI].begin(), kSets[uI].end(), kSets[uJ].begin(), kSets[uJ].end(), std::back_inserter(kCommon));
                if (i32x(kCommon.size()) > iBest)
                {
                    iBest = i32x(kCommon.size());
                    uBestI = uI;
                    uBestJ = uJ;
                    kBestUnion = kUnion;
                }
            }
        }
        // No pair fits any more. Every earlier pass removed at least one set, so this point is
        // reached.
        if (iBest < 0)
            break;
        kSets[uBestI] = kBestUnion;
        // uBestJ is larger than uBestI, so moving the last set into its place cannot disturb the
        // merged one.
        fn_vRemoveSwap(kSets, uBestJ);
        // The merged set may now cover others. Going from the back means that the entry moved into
        // a gap has already been looked at.
        for (size_t u = kSets.size(); u-- > 0;)
        {
            if (kSets[u] != kBestUnion && fn_bContains(kBestUnion, kSets[u]))
                fn_vRemoveSwap(kSets, u);
        }
    }

    // 6. Each triangle to the first set that holds its bones, preferring sets already used.
    std::vector<std::vector<ui32x>> kAssigned(kSets.size());
    // Some set always holds the triangle's bones, since merging only enlarges sets and a set is
    // dropped only when another covers it. Sets that already have triangles are tried first, which
    // leaves others empty and keeps the number of partitions low.
    for (ui32x uiT = 0; uiT < kTriangles.size(); uiT++)
    {
        BoneSet kBones = fnTriangleBones(kTriangles[uiT]);
        size_t uChosen = kSets.size();
        for (size_t u = 0; u < kSets.size() && uChosen == kSets.size(); u++)
        {
            if (!kAssigned[u].empty() && fn_bContains(kSets[u], kBones))
                uChosen = u;
        }
        for (size_t u = 0; u < kSets.size() && uChosen == kSets.size(); u++)
        {
            if (kAssigned[u].empty() && fn_bContains(kSets[u], kBones))
                uChosen = u;
        }
        if (uChosen < kSets.size())
            kAssigned[uChosen].push_back(uiT);
    }
    // Both vectors are shrunk by the same moves, so that kAssigned[u] keeps belonging to kSets[u].
    for (size_t u = kSets.size(); u-- > 0;)
    {
        if (kAssigned[u].empty())
        {
            fn_vRemoveSwap(kSets, u);
            fn_vRemoveSwap(kAssigned, u);
        }
    }

    // 7. The partitions.
    Partition *pkPartitions = kSets.empty() ? nullptr : new Partition[kSets.size()];
    bool bPerVertex = _uiBonesPerVertex != _uiMaxBones;
    for (size_t uP = 0; uP < kSets.size(); uP++)
    {
        Partition &rkPart = pkPartitions[uP];
        BoneSet kBones = kSets[uP];
        // Pads the list with bone 0 up to the per-vertex count. In the layout with one column per
        // bone the two limits are equal, so every partition ends up with exactly _uiMaxBones
        // bones.
        while (kBones.size() < _uiBonesPerVertex)
            kBones.push_back(0);
        rkPart.m_usBones = ui16x(kBones.size());
        rkPart.m_pusBones = new ui16x[kBones.size()];
        std::copy(kBones.begin(), kBones.end(), rkPart.m_pusBones);
        // Gives a bone's place within this partition. The search stops at the first match, so bone
        // 0, if truly used, is found at its sorted place and not among the padding.
        auto fnLocalBone = [&](ui16x _usBone) { return ui8x(std::find(kBones.begin(), kBones.end(), _usBone) - kBones.begin()); };

        std::vector<ui16x> kMap;
        // Here -1 marks a vertex not yet in this partition.
        std::vector<i32x> kLocal(usVertices, -1);
        rkPart.m_usTriangles = ui16x(kAssigned[uP].size());
        rkPart.m_pusTriList = new ui16x[3 * kAssigned[uP].size()];
        for (size_t uT = 0; uT < kAssigned[uP].size(); uT++)
        {
            for (ui32x uiC = 0; uiC < 3; uiC++)
            {
                ui16x usV = kTriangles[kAssigned[uP][uT]][uiC];
                // Vertices are numbered in the order they first appear: triangles (5, 9, 2) and
                // (9, 2, 7) give the map {5, 9, 2, 7} and the list 0, 1, 2, 1, 2, 3. A vertex used
                // by several partitions is repeated in each.
                if (kLocal[usV] < 0)
                {
                    kLocal[usV] = i32x(kMap.size());
                    kMap.push_back(usV);
                }
                rkPart.m_pusTriList[3 * uT + uiC] = ui16x(kLocal[usV]);
            }
        }
        rkPart.m_usVertices = ui16x(kMap.size());
        rkPart.m_pusVertexMap = new ui16x[kMap.size()];
        std::copy(kMap.begin(), kMap.end(), rkPart.m_pusVertexMap);

        rkPart.m_usBonesPerVertex = ui16x(bPerVertex ? _uiBonesPerVertex : rkPart.m_usBones);
        ui32x uiRow = rkPart.m_usBonesPerVertex;
        // The trailing brackets zero the table, which matters because the layout per bone adds
        // into it and writes only the columns a vertex uses.
        rkPart.m_pfWeights = new f32x[kMap.size() * uiRow]();
        // Sorted lists cannot be read without the palette, so there it is always made. In the
        // other layout a column already stands for its bone, and the palette is made only on
        // request.
        if (bPerVertex || _bNeedPalette)
            rkPart.m_pucBonePalette = new ui8x[kMap.size() * uiRow]();
        for (size_t uV = 0; uV < kMap.size(); uV++)
        {
            const InfluenceList &rkList = kInfluences[kMap[uV]];
            f32x *pfRow = rkPart.m_pfWeights + uV * uiRow;
            ui8x *pucRow = rkPart.m_pucBonePalette ? rkPart.m_pucBonePalette + uV * uiRow : nullptr;
            if (bPerVertex)
            {
                std::vector<std::pair<f32x, ui8x>> kRow;
                for (const Influence &rk : rkList)
                    kRow.push_back({rk.m_fWeight, fnLocalBone(rk.m_usBone)});
                // Unused slots get weight 0 and local bone 0, so they add nothing and still name a
                // bone inside the partition.
                while (kRow.size() < uiRow)
                    kRow.push_back({0.0f, 0});
                // With bones {3, 7, 9} and four slots, influences 9: 0.25 and 3: 0.75 give the
                // weights 0.75, 0.25, 0, 0 and the palette 0, 2, 0, 0.
                std::stable_sort(kRow.begin(), kRow.end(), [](const auto &_rkA, const auto &_rkB) { return _rkA.first > _rkB.first; });
                for (ui32x ui = 0; ui < uiRow; ui++)
                {
                    pfRow[ui] = kRow[ui].first;
                    pucRow[ui] = kRow[ui].second;
                }
            }
            else
            {
                for (const Influence &rk : rkList)
                    pfRow[fnLocalBone(rk.m_usBone)] += rk.m_fWeight;
                for (ui32x ui = 0; pucRow && ui < uiRow; ui++)
                    pucRow[ui] = ui8x(ui);
            }
        }
    }
    SetPartitions(ui32x(kSets.size()), pkPartitions);
    return true;
}

// ---------------------------------------------------------------------------------------
// NiSkinData

NiSkinData::NiSkinData() : m_uiBones(0), m_pkBoneData(nullptr)
{
}

// Takes ownership of the bone array and of each weight array in it, all made with new[]. Each
// bone's bound is computed from the vertices it weights and carried into bone space by
// m_kSkinToBone, where it stays valid however the bone moves. When vertices are passed, every
// m_usVert must index into them.
NiSkinData::NiSkinData(ui32x _uiBones, BoneData *_pkBoneData, const NiTransform &_rkRootParentToSkin, const NiPoint3 *_pkVerts)
    : m_kRootParentToSkin(_rkRootParentToSkin), m_uiBones(_pkBoneData ? _uiBones : 0), m_pkBoneData(_pkBoneData)
{
    std::vector<NiPoint3> kPoints;
    for (ui32x ui = 0; ui < m_uiBones; ui++)
    {
        BoneData &rkBone = m_pkBoneData[ui];
        kPoints.clear();
        for (ui16x us = 0; _pkVerts && rkBone.m_pkBoneVertData && us < rkBone.m_usVerts; us++)
            kPoints.push_back(_pkVerts[rkBone.m_pkBoneVertData[us].m_usVert]);
        NiBound kBound;
        kBound.ComputeFromData(ui32x(kPoints.size()), kPoints.data());
        rkBone.m_kBound.Update(kBound, rkBone.m_kSkinToBone);
    }
}

NiSkinData::~NiSkinData()
{
    // The weight arrays hang off the bone records, so they go before the records do.
    FreeBoneVertData();
    delete[] m_pkBoneData;
}

// Transforms, bounds and m_usVerts stay. Readers therefore have to test the weight pointer and
// must not take a non-zero count as proof that weights exist.
void NiSkinData::FreeBoneVertData()
{
    for (ui32x ui = 0; ui < m_uiBones; ui++)
    {
        delete[] m_pkBoneData[ui].m_pkBoneVertData;
        m_pkBoneData[ui].m_pkBoneVertData = nullptr;
    }
}

// Leaves each bone's weights in ascending vertex order with one record per vertex. For example (7,
// 0.2), (3, 0.5), (7, 0.3) becomes (3, 0.5), (7, 0.5) and the count falls from 3 to 2. The array
// itself is not reallocated.
void NiSkinData::SortAndMergeBoneData()
{
    for (ui32x ui = 0; ui < m_uiBones; ui++)
    {
        BoneData &rkBone = m_pkBoneData[ui];
        if (!rkBone.m_pkBoneVertData || rkBone.m_usVerts < 2)
            continue;
        BoneVertData *pkBegin = rkBone.m_pkBoneVertData;
        std::stable_sort(pkBegin, pkBegin + rkBone.m_usVerts, [](const BoneVertData &_rkA, const BoneVertData &_rkB) {
            return _rkA.m_usVert < _rkB.m_usVert;
        });
        ui16x usOut = 0;
        // Merging in place works because usOut never runs ahead of us, so no unread record is
        // overwritten.
        for (ui16x us = 0; us < rkBone.m_usVerts; us++)
        {
            if (usOut && pkBegin[usOut - 1].m_usVert == pkBegin[us].m_usVert)
                pkBegin[usOut - 1].m_fWeight += pkBegin[us].m_fWeight;
            else
                pkBegin[usOut++] = pkBegin[us];
        }
        rkBone.m_usVerts = usOut;
    }
}

// Returns -1 when there are no weights. The signed 32-bit result holds that as well as every
// 16-bit vertex index.
i32x NiSkinData::GetLargestWeightedVertex() const
{
    i32x iLargest = -1;
    for (ui32x ui = 0; ui < m_uiBones; ui++)
    {
        const BoneData &rkBone = m_pkBoneData[ui];
        for (ui16x us = 0; rkBone.m_pkBoneVertData && us < rkBone.m_usVerts; us++)
            iLargest = std::max<i32x>(iLargest, rkBone.m_pkBoneVertData[us].m_usVert);
    }
    return iLargest;
}

void NiSkinData::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    fn_ReadTransform(_rkStream, m_kRootParentToSkin);
    ui32x uiBones = 0;
    // A bone record takes at least 13 + 4 floats and its weight count.
    if (!_rkStream.ReadUInt32(uiBones) || !_rkStream.CheckCount(uiBones, 70))
        return;
    // The link is only read here; LinkObject resolves it under the same version test.
    if (uiVersion >= VERSION_DATA_PARTITION_FIRST && uiVersion <= VERSION_DATA_PARTITION_LAST)
        _rkStream.ReadLinkID();
    // Files from before the flag existed hold weights in every case.
    bool bHasWeights = true;
    if (uiVersion >= VERSION_HAS_WEIGHTS)
    {
        ui8x uc = 0;
        _rkStream.ReadUInt8(uc);
        bHasWeights = uc != 0;
    }
    m_uiBones = uiBones;
    m_pkBoneData = uiBones ? new BoneData[uiBones] : nullptr;
    for (ui32x ui = 0; ui < uiBones && !_rkStream.HasFailed(); ui++)
    {
        BoneData &rkBone = m_pkBoneData[ui];
        fn_ReadTransform(_rkStream, rkBone.m_kSkinToBone);
        fn_ReadBound(_rkStream, rkBone.m_kBound);
        _rkStream.ReadUInt16(rkBone.m_usVerts);
        // The count read above is kept even though no weights follow it.
        if (!bHasWeights)
            continue;
        // Six bytes are a 16-bit vertex index and a 32-bit weight.
        if (!rkBone.m_usVerts || !_rkStream.CheckCount(rkBone.m_usVerts, 6))
            continue;
        rkBone.m_pkBoneVertData = new BoneVertData[rkBone.m_usVerts];
        for (ui16x us = 0; us < rkBone.m_usVerts; us++)
        {
            _rkStream.ReadUInt16(rkBone.m_pkBoneVertData[us].m_usVert);
            _rkStream.ReadFloat(rkBone.m_pkBoneVertData[us].m_fWeight);
        }
    }
    // Only this one version has the extra byte. It is read and dropped so that the next object
    // starts at the right place.
    if (uiVersion == VERSION_TRAILING_BYTE)
    {
        ui8x ucIgnored = 0;
        _rkStream.ReadUInt8(ucIgnored);
    }
}

void NiSkinData::LinkObject(NiStream &_rkStream)
{
    NiObject::LinkObject(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    if (uiVersion >= VERSION_DATA_PARTITION_FIRST && uiVersion <= VERSION_DATA_PARTITION_LAST)
        m_spSkinPartition = _rkStream.GetObjectFromLinkIDAs<NiSkinPartition>();
}

void NiSkinData::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    fn_WriteTransform(_rkStream, m_kRootParentToSkin);
    _rkStream.WriteUInt32(m_uiBones);
    // One flag serves the whole object, and bone 0 decides it. The counts are written either way,
    // since LoadBinary reads them before it looks at the flag. The partition is not written here;
    // the skin instance saves its own link.
    bool bHasWeights = m_uiBones && m_pkBoneData[0].m_pkBoneVertData;
    _rkStream.WriteUInt8(bHasWeights ? 1 : 0);
    for (ui32x ui = 0; ui < m_uiBones; ui++)
    {
        const BoneData &rkBone = m_pkBoneData[ui];
        fn_WriteTransform(_rkStream, rkBone.m_kSkinToBone);
        fn_WriteBound(_rkStream, rkBone.m_kBound);
        _rkStream.WriteUInt16(rkBone.m_usVerts);
        for (ui16x us = 0; bHasWeights && us < rkBone.m_usVerts; us++)
        {
            // A bone without weights among bones with them still fills its records.
            BoneVertData kVert = rkBone.m_pkBoneVertData ? rkBone.m_pkBoneVertData[us] : BoneVertData{0, 0.0f};
            _rkStream.WriteUInt16(kVert.m_usVert);
            _rkStream.WriteFloat(kVert.m_fWeight);
        }
    }
}

bool NiSkinData::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiSkinData *pkOther = static_cast<NiSkinData *>(_pkObject);
    if (m_kRootParentToSkin != pkOther->m_kRootParentToSkin || m_uiBones != pkOther->m_uiBones)
        return false;
    for (ui32x ui = 0; ui < m_uiBones; ui++)
    {
        const BoneData &rkA = m_pkBoneData[ui];
        const BoneData &rkB = pkOther->m_pkBoneData[ui];
        // The counts are compared before the arrays, as fn_bSameArrays walks both with the first
        // one's count.
        if (rkA.m_kSkinToBone != rkB.m_kSkinToBone || rkA.m_kBound != rkB.m_kBound || rkA.m_usVerts != rkB.m_usVerts ||
            !fn_bSameArrays(rkA.m_usVerts, rkA.m_pkBoneVertData, rkB.m_pkBoneVertData))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// NiSkinInstance

NiSkinInstance::NiSkinInstance()
    : m_pkRootParent(nullptr), m_ppkBones(nullptr), m_uiBones(0), m_iBoneMatrixRegisters(-1), m_auiRendererWords{0, 0, 0, 0}
{
}

// The bone count comes from the skin data, so _ppkBones must hold at least that many entries;
// without it the slots start out null. The array is copied and owned here, while the root and the
// bones are plain pointers that the destructor does not release.
NiSkinInstance::NiSkinInstance(NiSkinData *_pkSkinData, NiAVObject *_pkRootParent, NiAVObject *const *_ppkBones) : NiSkinInstance()
{
    m_spSkinData = _pkSkinData;
    m_pkRootParent = _pkRootParent;
    m_uiBones = _pkSkinData ? _pkSkinData->GetBoneCount() : 0;
    if (m_uiBones)
    {
        m_ppkBones = new NiAVObject *[m_uiBones];
        for (ui32x ui = 0; ui < m_uiBones; ui++)
            m_ppkBones[ui] = _ppkBones ? _ppkBones[ui] : nullptr;
    }
}

NiSkinInstance::~NiSkinInstance()
{
    delete[] m_ppkBones;
    // The renderer is told while partition and skin data are still held; their references are
    // dropped only afterwards.
    NiRenderer::RemoveSkinInstance(this);
    m_spSkinPartition = nullptr;
    m_spSkinData = nullptr;
}

// Reserves _uiRows rows of 4 floats per bone: 20 bones with 3 rows take 240 floats. A smaller
// count with the same number of rows keeps the buffer, its contents and the larger
// m_uiBoneMatrices. Any other change refills it with zeros, so matrices have to be computed again
// and earlier pointers into it are no longer valid.
void NiSkinInstance::SetBoneMatrixShape(ui32x _uiCount, ui32x _uiRows)
{
    if (_uiCount <= m_uiBoneMatrices && _uiRows == m_uiBoneMatrixRows && !m_kBoneMatrices.empty())
        return;
    m_kBoneMatrices.assign(size_t(_uiCount) * _uiRows * 4, 0.0f);
    m_uiBoneMatrices = _uiCount;
    m_uiBoneMatrixRows = _uiRows;
}

// Swapping with an empty temporary gives the memory back, whereas clear() would keep the capacity.
void NiSkinInstance::FreeBoneMatrices()
{
    std::vector<f32x>().swap(m_kBoneMatrices);
    std::vector<f32x>().swap(m_kRootBoneMatrix);
    m_uiBoneMatrices = 0;
    m_uiBoneMatrixRows = 4;
    m_uiFrameID = 0xFFFFFFFFu;
}

// Returns null until a caller asks for allocation; the 16 floats then start as zeros for the
// caller to fill. The pointer holds until FreeBoneMatrices.
f32x *NiSkinInstance::GetRootBoneMatrix(bool _bAllocate)
{
    if (m_kRootBoneMatrix.empty() && _bAllocate)
        m_kRootBoneMatrix.assign(16, 0.0f);
    return m_kRootBoneMatrix.empty() ? nullptr : m_kRootBoneMatrix.data();
}

// Finds a bound without touching vertices: each bone's bound goes from bone space to world space,
// the results are merged, and the union is taken back to the skin's space. With no data, bones or
// root the caller's bound is left unchanged. The data must have a record for each of the
// instance's bones.
void NiSkinInstance::UpdateModelBound(NiBound &_rkBound) const
{
    if (!m_spSkinData || !m_uiBones || !m_pkRootParent)
        return;
    const NiSkinData::BoneData *pkBones = m_spSkinData->GetBoneData();
    NiBound kUnion;
    for (ui32x ui = 0; ui < m_uiBones; ui++)
    {
        if (!m_ppkBones[ui])
            continue;
        NiBound kBone;
        kBone.Update(pkBones[ui].m_kBound, m_ppkBones[ui]->GetWorldTransform());
        if (ui == 0)
            kUnion = kBone;
        else
            kUnion.Merge(&kBone);
    }
    // The right-hand factor applies first: world to root parent, then root parent to skin.
    NiTransform kWorldToSkin = m_spSkinData->GetRootParentToSkin() * m_pkRootParent->GetWorldTransform().Invert();
    _rkBound.Update(kUnion, kWorldToSkin);
}

// Skins on the CPU by adding up each bone's transformed vertex times its weight. A vertex that two
// bones put at x = 4 and x = 8 with weights 0.75 and 0.25 ends at 3 + 2 = 5. Outputs are cleared
// first, so they must not overlap the sources, and the weights should sum to 1. Normals are
// optional; binormals and tangents also need the normals and each other.
void NiSkinInstance::Deform(const NiPoint3 *_pkSrcVerts, const NiPoint3 *_pkSrcNorms, ui16x _usVertices, NiPoint3 *_pkDstVerts,
                            NiPoint3 *_pkDstNorms, NiPoint3 *_pkDstBinorms, NiPoint3 *_pkDstTangents, ui32x _uiStride) const
{
    if (!m_spSkinData || !m_pkRootParent || !_pkSrcVerts || !_pkDstVerts)
        return;
    // A stride below one vector, 0 included, means tightly packed output.
    if (_uiStride < sizeof(NiPoint3))
        _uiStride = sizeof(NiPoint3);
    bool bNormals = _pkSrcNorms && _pkDstNorms;
    bool bTangents = bNormals && _pkDstBinorms && _pkDstTangents;
    NiTransform kWorldToSkin = m_spSkinData->GetRootParentToSkin() * m_pkRootParent->GetWorldTransform().Invert();
    for (ui16x us = 0; us < _usVertices; us++)
    {
        fn_rkAt(_pkDstVerts, us, _uiStride) = NiPoint3(0.0f, 0.0f, 0.0f);
        if (bNormals)
            fn_rkAt(_pkDstNorms, us, _uiStride) = NiPoint3(0.0f, 0.0f, 0.0f);
        if (bTangents)
        {
            fn_rkAt(_pkDstBinorms, us, _uiStride) = NiPoint3(0.0f, 0.0f, 0.0f);
            fn_rkAt(_pkDstTangents, us, _uiStride) = NiPoint3(0.0f, 0.0f, 0.0f);
        }
    }
    const NiSkinData::BoneData *pkBones = m_spSkinData->GetBoneData();
    // Bones and bone records are walked together, so the shorter of the two sets the limit.
    ui32x uiBones = std::min(m_uiBones, m_spSkinData->GetBoneCount());
    for (ui32x ui = 0; ui < uiBones; ui++)
    {
        if (!m_ppkBones[ui])
            continue;
        // Read from the right: skin to bone at rest, bone to world as it stands now, world back to
        // skin.
        NiTransform kM = kWorldToSkin * m_ppkBones[ui]->GetWorldTransform() * pkBones[ui].m_kSkinToBone;
        // The scale is folded into the matrix for positions. Normals use the plain rotation, since
        // they are normalised at the end and need only a direction.
        NiMatrix3 kPosition = kM.m_Rotate * kM.m_fScale;
        const NiMatrix3 &rkNormal = kM.m_Rotate;
        const NiSkinData::BoneData &rkBone = pkBones[ui];
        for (ui16x us = 0; rkBone.m_pkBoneVertData && us < rkBone.m_usVerts; us++)
        {
            ui16x usV = rkBone.m_pkBoneVertData[us].m_usVert;
            f32x fW = rkBone.m_pkBoneVertData[us].m_fWeight;
            // Weights of a file are not checked against this mesh: never write past the outputs.
            if (usV >= _usVertices)
                continue;
            fn_rkAt(_pkDstVerts, usV, _uiStride) += (kPosition * _pkSrcVerts[usV] + kM.m_Translate) * fW;
            if (bNormals)
                fn_rkAt(_pkDstNorms, usV, _uiStride) += (rkNormal * _pkSrcNorms[usV]) * fW;
            if (bTangents)
            {
                // The source holds three blocks of _usVertices vectors: normals, binormals,
                // tangents. With 100 vertices, vertex 7 has its normal at 7, its binormal at 107
                // and its tangent at 207.
                fn_rkAt(_pkDstBinorms, usV, _uiStride) += (rkNormal * _pkSrcNorms[_usVertices + usV]) * fW;
                fn_rkAt(_pkDstTangents, usV, _uiStride) += (rkNormal * _pkSrcNorms[2u * _usVertices + usV]) * fW;
            }
        }
    }
    // A weighted sum of unit vectors is usually shorter than 1, so the length is restored once all
    // bones have been added.
    if (bNormals)
        NiNormalizeArray(_pkDstNorms, _usVertices, _uiStride);
    if (bTangents)
    {
        NiNormalizeArray(_pkDstBinorms, _usVertices, _uiStride);
        NiNormalizeArray(_pkDstTangents, _usVertices, _uiStride);
    }
}

// A new instance is needed only if the root or some bone has a clone; the search stops at the
// first one found. Otherwise the geometry's copy follows the same skeleton and can share this
// instance.
NiObject *NiSkinInstance::CreateClone(NiCloningProcess &_rkCloning)
{
    NiObject *pkRootClone = nullptr;
    bool bCloned = m_pkRootParent && _rkCloning.GetClone(m_pkRootParent, pkRootClone);
    for (ui32x ui = 0; ui < m_uiBones && !bCloned; ui++)
    {
        NiObject *pkBoneClone = nullptr;
        bCloned = m_ppkBones[ui] && _rkCloning.GetClone(m_ppkBones[ui], pkBoneClone);
    }
    if (!bCloned)
    {
        // Mapping the instance to itself records that it stands as its own clone.
        _rkCloning.m_kCloneMap.SetAt(this, this);
        return this;
    }
    NiSkinInstance *pkClone = new NiSkinInstance;
    CopyMembers(pkClone, _rkCloning);
    // Data and partitions do not depend on the skeleton, so the clone refers to the same objects.
    pkClone->m_spSkinData = m_spSkinData;
    pkClone->m_spSkinPartition = m_spSkinPartition;
    // A bone outside the cloned part has no clone, and the new instance goes on following the
    // original.
    auto fnCloneOf = [&](NiAVObject *_pkObject) {
        NiObject *pk = nullptr;
        return (_pkObject && _rkCloning.GetClone(_pkObject, pk)) ? static_cast<NiAVObject *>(pk) : _pkObject;
    };
    pkClone->m_pkRootParent = fnCloneOf(m_pkRootParent);
    pkClone->m_uiBones = m_uiBones;
    if (m_uiBones)
    {
        pkClone->m_ppkBones = new NiAVObject *[m_uiBones];
        for (ui32x ui = 0; ui < m_uiBones; ui++)
            pkClone->m_ppkBones[ui] = fnCloneOf(m_ppkBones[ui]);
    }
    return pkClone;
}

// The order is skin data, partition in newer files, root parent, then the counted bone list.
// LinkObject takes the links back in exactly this order.
void NiSkinInstance::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    _rkStream.ReadLinkID();
    if (_rkStream.GetFileVersion() > VERSION_DATA_PARTITION_LAST)
        _rkStream.ReadLinkID();
    _rkStream.ReadLinkID();
    _rkStream.ReadMultipleLinkIDs();
}

void NiSkinInstance::LinkObject(NiStream &_rkStream)
{
    NiObject::LinkObject(_rkStream);
    m_spSkinData = _rkStream.GetObjectFromLinkIDAs<NiSkinData>();
    if (_rkStream.GetFileVersion() > VERSION_DATA_PARTITION_LAST)
        m_spSkinPartition = _rkStream.GetObjectFromLinkIDAs<NiSkinPartition>();
    m_pkRootParent = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
    ui32x uiBones = _rkStream.GetNumberOfLinkIDs();
    // The old array goes and the count returns to 0 first, so the two agree at every point from
    // here on.
    delete[] m_ppkBones;
    m_ppkBones = nullptr;
    m_uiBones = 0;
    if (uiBones)
    {
        // The brackets set the entries to null, so a stream that fails midway leaves null bones
        // and not stray pointers.
        m_ppkBones = new NiAVObject *[uiBones]();
        m_uiBones = uiBones;
    }
    for (ui32x ui = 0; ui < uiBones && !_rkStream.HasFailed(); ui++)
        m_ppkBones[ui] = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
    if (_rkStream.HasFailed())
        return;
    // Skinning walks the data's bone records and this array side by side.
    if (!m_pkRootParent || !m_spSkinData || m_spSkinData->GetBoneCount() != m_uiBones)
    {
        _rkStream.SetDamaged("a skin instance without root or skin data, or with another bone count than its data");
        return;
    }
    for (ui32x ui = 0; ui < m_uiBones; ui++)
    {
        if (!m_ppkBones[ui])
        {
            _rkStream.SetDamaged("a skin instance with a null bone");
            return;
        }
    }
}

// Older files give the partition to the skin data, and this moves it to the instance. It waits for
// this phase because the data's own LinkObject may not have run when the instance is linked.
void NiSkinInstance::PostLinkObject(NiStream &_rkStream)
{
    NiObject::PostLinkObject(_rkStream);
    if (_rkStream.GetFileVersion() <= VERSION_DATA_PARTITION_LAST && m_spSkinData && m_spSkinData->GetSkinPartition())
    {
        // The instance takes its reference before the data drops its own; the other way round the
        // partition could be destroyed in between.
        m_spSkinPartition = m_spSkinData->GetSkinPartition();
        m_spSkinData->SetSkinPartition(nullptr);
    }
}

// Registers everything SaveBinary links to, so that those objects are part of the stream as well.
// When the base refuses, the walk stops here, before going on to the skeleton.
bool NiSkinInstance::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiObject::RegisterStreamables(_rkStream))
        return false;
    if (m_spSkinData)
        m_spSkinData->RegisterStreamables(_rkStream);
    if (m_spSkinPartition)
        m_spSkinPartition->RegisterStreamables(_rkStream);
    if (m_pkRootParent)
        m_pkRootParent->RegisterStreamables(_rkStream);
    for (ui32x ui = 0; ui < m_uiBones; ui++)
    {
        if (m_ppkBones[ui])
            m_ppkBones[ui]->RegisterStreamables(_rkStream);
    }
    return true;
}

void NiSkinInstance::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_spSkinData);
    _rkStream.SaveLinkID(m_spSkinPartition);
    _rkStream.SaveLinkID(m_pkRootParent);
    // Without skin data no bones are written. Otherwise the count never exceeds the data's, as
    // LinkObject accepts only equal counts.
    ui32x uiBones = m_spSkinData ? std::min(m_spSkinData->GetBoneCount(), m_uiBones) : 0;
    _rkStream.WriteUInt32(uiBones);
    for (ui32x ui = 0; ui < uiBones; ui++)
        _rkStream.SaveLinkID(m_ppkBones[ui]);
}

// Compares skin data and partitions by content, with two nulls counting as equal. Root parent and
// bones are not compared, so instances on different skeletons can be equal.
bool NiSkinInstance::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiSkinInstance *pkOther = static_cast<NiSkinInstance *>(_pkObject);
    if (!m_spSkinData != !pkOther->m_spSkinData || (m_spSkinData && !m_spSkinData->IsEqual(pkOther->m_spSkinData)))
        return false;
    if (!m_spSkinPartition != !pkOther->m_spSkinPartition)
        return false;
    return !m_spSkinPartition || m_spSkinPartition->IsEqual(pkOther->m_spSkinPartition);
}

void NiSkinInstance::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiSkinInstance::ms_RTTI.GetName()));
    if (m_pkRootParent)
        _pkStrings->Add(NiGetViewerString("Root Parent", m_pkRootParent->GetName()));
    if (!m_spSkinData)
        return;
    _pkStrings->Add(NiGetViewerString("Hardware partitions", m_spSkinPartition ? m_spSkinPartition->GetPartitionCount() : 0u));
    _pkStrings->Add(NiGetViewerString("Bone Count", m_uiBones));
    std::vector<const char *> kNames;
    for (ui32x ui = 0; ui < m_uiBones; ui++)
        kNames.push_back(m_ppkBones[ui] ? m_ppkBones[ui]->GetName() : nullptr);
    // Sorts by name with missing names last. A null never comes before anything, not even another
    // null, which keeps the order consistent as the sort requires.
    std::stable_sort(kNames.begin(), kNames.end(), [](const char *_pcA, const char *_pcB) {
        if (!_pcA || !_pcB)
            return _pcA && !_pcB;
        return std::strcmp(_pcA, _pcB) < 0;
    });
    for (size_t u = 0; u < kNames.size(); u++)
    {
        char acLabel[16];
        // The number is the place in the sorted list, not the bone's index in m_ppkBones.
        std::snprintf(acLabel, sizeof(acLabel), "  %3d", i32x(u));
        _pkStrings->Add(NiGetViewerString(acLabel, kNames[u] ? kNames[u] : "<noname>"));
    }
}
