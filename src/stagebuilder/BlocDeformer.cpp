// The bloc deformer's mapping, its geometry and instance passes, outlines and edge strips,
// the builders' timing counters and the road end record.
#include "stagebuilder/BlocDeformer.h"
#include "basic/Assert.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiNode.h"
#include "engine/system/NiSystem.h"
#include "stagebuilder/RoadSpline.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <algorithm>
#include <cmath>

namespace
{
// m_uiTicks has two meanings: the start tick while m_iDepth is above 0, and the elapsed ticks once
// it is back at 0.
struct STimer
{
    i32x m_iDepth = 0;
    ui32x m_uiTicks = 0;
};

// The three timers belong to no single deformer; all users share them, and they are created at the
// first call.
STimer *fn_poTimers()
{
    static STimer s_a3_oTimers[3];
    return s_a3_oTimers;
}

// The timers a selector names: one type, or all three for ms_iAllTimers.
template <class F>
void fn_vForTimers(i32x _iType, F _oDo)
{
    if (_iType == BlocDeformer::ms_iAllTimers)
    {
        for (i32x i = 0; i < 3; ++i)
            _oDo(fn_poTimers()[i]);
    }
    else if (_iType >= 0 && _iType < 3)
    {
        _oDo(fn_poTimers()[_iType]);
    }
}

NiPoint3 fn_kPointAt(CRoadSpline *_poSpline, f32x _t)
{
    NiPoint3 kPoint(0.0f, 0.0f, 0.0f);
    _poSpline->fnGetPointAt(_t, &kPoint);
    return kPoint;
}

NiPoint3 fn_kTangentAt(CRoadSpline *_poSpline, f32x _t)
{
    NiPoint3 kTangent(0.0f, 0.0f, 0.0f);
    _poSpline->fnGetTangent(_t, &kTangent);
    return kTangent;
}

// Turns a share of the spline's length into the spline parameter that the point and tangent calls
// take. The point found on the way is not needed.
f32x fn_fParameterAt(CRoadSpline *_poSpline, f32x _fRatio)
{
    NiPoint3 kPoint;
    return _poSpline->fnGetCachedPointAtDistanceRatio(_fRatio, &kPoint);
}

// The flag tells a missing entry from one whose value is 0.
f32x fn_fFloatExtra(NiGeometry *_pkGeometry, const char *_szName, bool &_rbFound)
{
    auto *pkExtra = NiDynamicCast<NiFloatExtraData>(_pkGeometry->GetExtraData(_szName));
    _rbFound = pkExtra != nullptr;
    return pkExtra ? pkExtra->m_fValue : 0.0f;
}
} // namespace

// A new deformer is not valid, and fnDeform leaves points as they are until one of the init
// methods succeeds.
BlocDeformer::BlocDeformer()
    : m_fWidth(0.0f), m_fLength(0.0f), m_fStartRatio(0.0f), m_fEndRatio(0.0f), m_bReverse(false),
      m_poLengthSpline(nullptr), m_poBorderSpline0(nullptr), m_poBorderSpline1(nullptr), m_poCenterSpline(nullptr),
      m_fOffset(0.0f), m_eDeformType(EDeformType_ROAD), m_fBuildingLevel(0.0f), m_bValid(false), m_fArcLength(0.0f)
{
}

// Prepares a bloc of a given length laid between two ratios of the road. The values are stored
// before they are checked and m_bValid is set last, so a failed call also disables a deformer that
// worked before. The splines are read again at each fnDeform and must stay alive until then.
bool BlocDeformer::fnInitRoad(f32x _fStart, f32x _fEnd, f32x _fLength, CRoadSpline *_poCentre, CRoadSpline *_poLength,
                              CRoadSpline *_poBorder0, CRoadSpline *_poBorder1, f32x _fWidth, f32x _fOffset,
                              EDeformType _eDeformType)
{
    ZV_ASSERT(_eDeformType == EDeformType_ROAD || _eDeformType == EDeformType_BUILDING, "wrong deformation type");
    m_fStartRatio = _fStart;
    m_fEndRatio = _fEnd;
    m_fLength = _fLength;
    m_poCenterSpline = _poCentre;
    m_poLengthSpline = _poLength;
    m_poBorderSpline0 = _poBorder0;
    m_poBorderSpline1 = _poBorder1;
    m_fWidth = _fWidth;
    m_fOffset = _fOffset;
    m_eDeformType = _eDeformType;
    m_bReverse = _fStart > _fEnd;
    m_fBuildingLevel = 0.0f;
    m_bValid = false;
    if (_eDeformType != EDeformType_ROAD && _eDeformType != EDeformType_BUILDING)
        return false;
    if (!_poCentre || !_poLength || !_poBorder0 || !_poBorder1)
    {
        ZV_ASSERT(false, "bloc deformer without its splines");
        return false;
    }
    m_fArcLength = _poLength->fnGetLength(0.0f, 1.0f);
    // Width, length and road length are divisors later on. Written as !(x > 0), the test also
    // rejects NaN.
    if (!(_fWidth > 0.0f) || !(_fLength > 0.0f) || !(m_fArcLength > 0.0f))
    {
        ZV_ASSERT(false, "bloc deformer: width, length and road length must be above 0");
        return false;
    }
    // A building stands level at the higher of the road's two ends: with centre heights of 12 and
    // 15 the level is 15.
    if (_eDeformType == EDeformType_BUILDING)
        m_fBuildingLevel = std::max(fn_kPointAt(_poCentre, fn_fParameterAt(_poCentre, _fStart)).z,
                                    fn_kPointAt(_poCentre, fn_fParameterAt(_poCentre, _fEnd)).z);
    m_bValid = true;
    return true;
}

// Prepares an object placed at one ratio. It has no length of its own: fnDeform takes its y as a
// distance along the road, so the direction has to be passed in instead of being read from two
// ratios.
bool BlocDeformer::fnInitObject(f32x _fRatio, bool _bReverse, CRoadSpline *_poCentre, CRoadSpline *_poLength,
                                CRoadSpline *_poBorder0, CRoadSpline *_poBorder1, f32x _fWidth, f32x _fOffset,
                                EDeformType _eDeformType)
{
    ZV_ASSERT(_eDeformType == EDeformType_OBJECT, "wrong deformation type");
    m_fStartRatio = _fRatio;
    m_fEndRatio = _fRatio;
    m_bReverse = _bReverse;
    m_fLength = 0.0f;
    m_poCenterSpline = _poCentre;
    m_poLengthSpline = _poLength;
    m_poBorderSpline0 = _poBorder0;
    m_poBorderSpline1 = _poBorder1;
    m_fWidth = _fWidth;
    m_fOffset = _fOffset;
    m_eDeformType = _eDeformType;
    m_fBuildingLevel = 0.0f;
    m_bValid = false;
    if (_eDeformType != EDeformType_OBJECT)
        return false;
    if (!_poCentre || !_poLength || !_poBorder0 || !_poBorder1)
    {
        ZV_ASSERT(false, "bloc deformer without its splines");
        return false;
    }
    m_fArcLength = _poLength->fnGetLength(0.0f, 1.0f);
    if (!(_fWidth > 0.0f) || !(m_fArcLength > 0.0f))
    {
        ZV_ASSERT(false, "bloc deformer: width and road length must be above 0");
        return false;
    }
    m_bValid = true;
    return true;
}

// Maps a bloc point onto the road: x runs across between the borders, y along the road, z above
// it. The point is replaced in place, and the optional vectors are turned to match.
void BlocDeformer::fnDeform(NiPoint3 &_rkPoint, NiPoint3 *_pkNormal, NiPoint3 *_pkBinormal, NiPoint3 *_pkTangent)
{
    if (!m_bValid)
        return;
    const f32x fLen = m_fArcLength;
    f32x r = 0.0f;
    if (m_eDeformType == EDeformType_ROAD || m_eDeformType == EDeformType_BUILDING)
    {
        // y runs from minus to plus half the length, clamped at the ends. With a length of 40, y =
        // 10 gives c = 0.75, and between the ratios 0.2 and 0.3 that gives r = 0.275.
        const f32x c = std::clamp(_rkPoint.y / m_fLength + 0.5f, 0.0f, 1.0f);
        r = (1.0f - c) * m_fStartRatio + c * m_fEndRatio;
    }
    else if (m_eDeformType == EDeformType_OBJECT)
    {
        // On a road of 1000, y = 20 from ratio 0.5 gives 0.52, or 0.48 when reversed. This is not
        // clamped, so r can go below 0 or above 1.
        r = m_bReverse ? m_fStartRatio - _rkPoint.y / fLen : m_fStartRatio + _rkPoint.y / fLen;
    }
    else
    {
        ZV_ASSERT(0, "c pas code");
        return;
    }
    // The same ratio gives a separate parameter on each spline. tc is for the centre spline; tl is
    // used on both borders, which therefore have to share the length spline's parameters.
    const f32x tc = fn_fParameterAt(m_poCenterSpline, r);
    const f32x tl = fn_fParameterAt(m_poLengthSpline, r);

    // w is 0 on border 0 and 1 on border 1. It is not clamped: with a width of 8 and no offset, x
    // = 8 gives 1.5, half a road width beyond border 1.
    const f32x w = (_rkPoint.x - m_fOffset) / m_fWidth + 0.5f;
    const f32x fZ = _rkPoint.z;
    _rkPoint = fn_kPointAt(m_poBorderSpline1, tl) * w + fn_kPointAt(m_poBorderSpline0, tl) * (1.0f - w);
    // Past an end of the road the point goes straight on along border 0's tangent: r = -0.02 on a
    // road of 1000 moves it back by 20 tangents. The height is set afterwards and is not affected.
    if (r < 0.0f)
        _rkPoint -= fn_kTangentAt(m_poBorderSpline0, 0.0f) * (-r * fLen);
    else if (r > 1.0f)
        _rkPoint += fn_kTangentAt(m_poBorderSpline0, 1.0f) * ((r - 1.0f) * fLen);
    _rkPoint.z = m_eDeformType == EDeformType_BUILDING ? fZ + m_fBuildingLevel
                                                       : fZ + fn_kPointAt(m_poCenterSpline, tc).z;

    // Without a normal the binormal and tangent are not turned either.
    if (!_pkNormal)
        return;
    NiPoint3 e = fn_kTangentAt(m_poBorderSpline1, tl) * w + fn_kTangentAt(m_poBorderSpline0, tl) * (1.0f - w);
    if (m_bReverse)
        e = -e;
    e.Unitize();
    NiMatrix3 kRz;
    // The angle is measured from the y axis, the bloc's own length: a road running along y gives 0
    // and leaves the vectors unturned about z.
    kRz.MakeZRotation(std::atan2(e.x, e.y));
    const NiPoint3 k = fn_kTangentAt(m_poCenterSpline, tc);
    NiMatrix3 kRy;
    kRy.MakeYRotation(std::atan2(k.z, k.y));
    for (NiPoint3 *pkVector : {_pkNormal, _pkBinormal, _pkTangent})
        if (pkVector)
            *pkVector = kRy * (kRz * *pkVector);
}

// Bends one geometry's vertices in place. Calling it twice would bend the bent shape again.
void BlocDeformer::fnDeformGeometry(NiGeometry *_pkGeometry)
{
    NiGeometryData *pkData = _pkGeometry ? _pkGeometry->GetModelData() : nullptr;
    if (!m_bValid || !pkData)
        return;
    const EDeformType eType = m_eDeformType;
    bool bMin = false, bMax = false;
    const f32x fLo = fn_fFloatExtra(_pkGeometry, "building_min", bMin);
    const f32x fHi = fn_fFloatExtra(_pkGeometry, "building_max", bMax);
    // Both entries are needed to treat the geometry as a building. Its two ends are bent under the
    // current type first, since the building type would return the stored level instead of the
    // road's heights.
    if (bMin && bMax)
    {
        NiPoint3 kLo(0.0f, fLo, 0.0f), kHi(0.0f, fHi, 0.0f);
        fnDeform(kLo);
        fnDeform(kHi);
        m_fBuildingLevel = std::max(kLo.z, kHi.z);
        m_eDeformType = EDeformType_BUILDING;
    }

    // fnDeform expects the bloc's coordinates, so the geometry's own transform is first worked
    // into its vertices and then cleared; left in place, it would be applied a second time to the
    // bent shape.
    _pkGeometry->ApplyTransform(_pkGeometry->GetRotate() * _pkGeometry->GetScale(), _pkGeometry->GetTranslate(), false);
    _pkGeometry->SetScale(1.0f);
    _pkGeometry->SetTranslate(NiPoint3(0.0f, 0.0f, 0.0f));
    _pkGeometry->SetRotate(NiMatrix3::IDENTITY);

    const ui16x usCount = pkData->GetVertexCount();
    NiPoint3 *pkVertices = pkData->GetVertices();
    NiPoint3 *pkNormals = pkData->GetNormals();
    // Normals, binormals and tangents follow one another in a single array: with 100 vertices,
    // vertex 5 uses the entries 5, 105 and 205.
    const bool bNBT = pkData->GetNormalBinormalTangentMethod() != 0;
    for (ui16x us = 0; pkVertices && us < usCount; ++us)
    {
        NiPoint3 *pkNormal = pkNormals ? &pkNormals[us] : nullptr;
        NiPoint3 *pkBinormal = pkNormals && bNBT ? &pkNormals[usCount + us] : nullptr;
        NiPoint3 *pkTangent = pkNormals && bNBT ? &pkNormals[2 * usCount + us] : nullptr;
        fnDeform(pkVertices[us], pkNormal, pkBinormal, pkTangent);
    }
    // The building type was for this geometry alone; the next one goes back to the type given at
    // init.
    m_eDeformType = eType;
    if (pkVertices && usCount)
    {
        NiBound kBound;
        // The vertices have moved, so the old bound no longer encloses them and culling could drop
        // a visible bloc.
        kBound.ComputeFromData(usCount, pkVertices);
        pkData->SetBound(kBound);
    }
    pkData->MarkAsChanged(NiGeometryData::VERTEX_MASK | NiGeometryData::NORMAL_MASK);
}

// Handles the node's direct children: geometries are bent vertex by vertex, and children marked
// "instance" are moved and turned as a whole. Other children stay as they are.
void BlocDeformer::fnDeformInstances(NiNode *_pkNode)
{
    // Unable to bend, the deformer leaves the bloc placed as it is.
    if (!_pkNode || !m_bValid)
        return;
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ++ui)
    {
        NiAVObject *pkChild = _pkNode->GetAt(ui);
        if (!pkChild)
            continue;
        if (NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(pkChild))
        {
            fnDeformGeometry(pkGeometry);
        }
        else if (pkChild->GetExtraData("instance"))
        {
            NiPoint3 kPosition = pkChild->GetTranslate();
            // This unit vector goes in as the normal and comes back turned with the road, which
            // gives the angle for the instance.
            NiPoint3 kDirection(1.0f, 0.0f, 0.0f);
            fnDeform(kPosition, &kDirection);
            pkChild->SetTranslate(kPosition);
            NiMatrix3 kTurn;
            kTurn.MakeZRotation(std::atan2(kDirection.x, kDirection.y));
            pkChild->SetRotate(pkChild->GetRotate() * kTurn);
        }
    }
    // The children now hold road positions, so the node's own placement has to go or it would
    // shift them again.
    _pkNode->SetTranslate(NiPoint3(0.0f, 0.0f, 0.0f));
    _pkNode->SetRotate(NiMatrix3::IDENTITY);
}

// Appends four bent corners without clearing the list. The x range runs from -_fWidth to 0, to one
// side of the bloc's middle.
void BlocDeformer::fnGetOutline(std::vector<NiPoint3> &_rvecOutline, f32x _fLength, f32x _fWidth)
{
    NiPoint3 a_kCorners[4] = {NiPoint3(-_fWidth, -_fLength / 2.0f, 0.0f), NiPoint3(0.0f, -_fLength / 2.0f, 0.0f),
                              NiPoint3(0.0f, _fLength / 2.0f, 0.0f), NiPoint3(-_fWidth, _fLength / 2.0f, 0.0f)};
    for (NiPoint3 &rkCorner : a_kCorners)
    {
        fnDeform(rkCorner);
        _rvecOutline.push_back(rkCorner);
    }
}

void BlocDeformer::fnGetEdgeStrip(std::vector<tdPointPair> &_rvecPairs, i32x _iSegments, bool _bFirst, bool _bLast,
                                  bool _bWidenLeft, bool _bWidenRight, i32x _iLocalitySize)
{
    if (_iSegments <= 0)
        return;
    // The closing pair is added on the last bloc alone: 4 segments give 4 pairs, or 5 with _bLast.
    // Otherwise the next bloc supplies it, and the joint is not doubled.
    const i32x iCount = _bLast ? _iSegments + 1 : _iSegments;
    const f32x fMargin = _iLocalitySize > 2 ? 10.0f : (_iLocalitySize >= 1 ? 3.0f : 0.0f);
    const bool bCity = fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_City) != 0 && _iLocalitySize > 0;
    for (i32x i = 0; i < iCount; ++i)
    {
        f32x fExtra = fMargin;
        // The first pair of a first bloc and the last pair of a last bloc keep the plain width, so
        // the widening starts and stops inside the strip.
        if ((i == 0 && _bFirst) || (i == iCount - 1 && _bLast))
            fExtra = 0.0f;
        const f32x fLeft = bCity && _bWidenLeft ? fExtra : 0.0f;
        const f32x fRight = bCity && _bWidenRight ? fExtra : 0.0f;
        // With a length of 40 and 4 segments, pair 1 lies at 10 - 20 = -10. A widened side gains
        // half the margin: a width of 8 and a margin of 10 put it at 9 instead of 4.
        const f32x y = m_fLength * f32x(i) / f32x(_iSegments) - m_fLength / 2.0f;
        NiPoint3 kLeft(-(fLeft + m_fWidth) / 2.0f, y, 0.0f), kRight((fRight + m_fWidth) / 2.0f, y, 0.0f);
        fnDeform(kLeft);
        fnDeform(kRight);
        _rvecPairs.emplace_back(kLeft, kRight);
    }
}

// The depth is cleared as well, so a stop for a start made before the reset is ignored.
void BlocDeformer::s_fn_vResetTimer(i32x _iType)
{
    fn_vForTimers(_iType, [](STimer &_roTimer) { _roTimer = STimer(); });
}

void BlocDeformer::s_fn_vStartTimer(i32x _iType)
{
    fn_vForTimers(_iType, [](STimer &_roTimer) {
        // Nested starts keep the tick of the outermost one, so the inner times are not counted
        // twice.
        if (_roTimer.m_iDepth == 0)
            _roTimer.m_uiTicks = EngineTickCount();
        ++_roTimer.m_iDepth;
    });
}

void BlocDeformer::s_fn_vStopTimer(i32x _iType)
{
    fn_vForTimers(_iType, [](STimer &_roTimer) {
        // A stop without its start leaves the counter alone.
        if (_roTimer.m_iDepth <= 0)
            return;
        // Just the stop that matches the outermost start turns the start tick into a duration. The
        // unsigned subtraction stays right if the 32-bit counter wraps once in between.
        if (--_roTimer.m_iDepth == 0)
            _roTimer.m_uiTicks = EngineTickCount() - _roTimer.m_uiTicks;
    });
}

// While the timer runs this is the start tick and not a duration, so s_fn_iGetTimerDepth should be
// 0 before the value is used.
ui32x BlocDeformer::s_fn_uiGetTimer(i32x _iType)
{
    return _iType >= 0 && _iType < 3 ? fn_poTimers()[_iType].m_uiTicks : 0;
}

i32x BlocDeformer::s_fn_iGetTimerDepth(i32x _iType)
{
    return _iType >= 0 && _iType < 3 ? fn_poTimers()[_iType].m_iDepth : 0;
}

// Fills slot 0 and marks it as set. The second value and the remaining direction have setters of
// their own and are not touched here.
void BlocDeformer_CRoadEnds::fnSetStart(i32x _iValue, const NiPoint3 &_rkPoint, const NiPoint3 &_rkDirection)
{
    BlocDeformer_SRoadEnd &roEnd = m_a2_oEnd[0];
    roEnd.m_bSet = true;
    roEnd.m_iValue = _iValue;
    roEnd.m_kPoint = _rkPoint;
    roEnd.m_kDirection = _rkDirection;
}

void BlocDeformer_CRoadEnds::fnSetEnd(i32x _iValue, const NiPoint3 &_rkPoint, const NiPoint3 &_rkDirection)
{
    BlocDeformer_SRoadEnd &roEnd = m_a2_oEnd[1];
    roEnd.m_bSet = true;
    roEnd.m_iValue = _iValue;
    roEnd.m_kPoint = _rkPoint;
    roEnd.m_kDirection = _rkDirection;
}

// Writes both ends at once but leaves m_bSet alone, so this call does not make an end count as
// set.
void BlocDeformer_CRoadEnds::fnSetRemainingDirections(const NiPoint3 &_rkStart, const NiPoint3 &_rkEnd)
{
    m_a2_oEnd[0].m_kRemainingDirection = _rkStart;
    m_a2_oEnd[1].m_kRemainingDirection = _rkEnd;
}

void BlocDeformer_CRoadEnds::fnSetSecondValues(i32x _iStart, i32x _iEnd)
{
    m_a2_oEnd[0].m_iSecondValue = _iStart;
    m_a2_oEnd[1].m_iSecondValue = _iEnd;
}
