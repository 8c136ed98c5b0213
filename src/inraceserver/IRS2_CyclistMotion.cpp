// A rider's motion: the seven forces and the wish, the terrain's speed range and the two
// conversions between speed and effort, the power coefficients and the mover shared by every
// spline actor.
#include "basic/Assert.h"
#include "inraceserver/IRS2_RaceMath.h"
#include "inraceserver/CyclistNormalPhysio.h"
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_CyclistCeiling.h"
#include "inraceserver/IRS2_Race_Abstract.h"
#include "inraceserver/IRS2_Sprint.h"
#include "stagebuilder/Spline.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <typeinfo>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

const char *const g_a7_szForceTypeName[eForceType_Number] = {"eForceType_Repulsion",  "eForceType_Roll",
                                                            "eForceType_Slope",      "eForceType_OverTake",
                                                            "eForceType_Resistance", "eForceType_TrajIdeale",
                                                            "eForceType_Bordure"};
const char *const g_a4_szPowerCoeffTypeName[ePowerCoeffType_Number] = {"ePowerCoeffType_Wind", "ePowerCoeffType_Action",
                                                                       "ePowerCoeffType_Slope", "ePowerCoeffType_RefCarac"};

namespace
{
using IRS2_RaceMath::fn_fRatio;
using IRS2_RaceMath::fn_fLerp;
using IRS2_RaceMath::fn_fLerpFromZero;
using IRS2_RaceMath::fn_fLerpToEndFromOne;

constexpr f32x s_a7_fLongitudinalWeight[eForceType_Number] = {0.5f, 1, 1, 1, 1, 1, 1};
constexpr f32x s_a7_fLateralWeight[eForceType_Number] = {0.9f, 1, 1, 1, 1, 1, 1};
constexpr bool s_a7_bPropulsive[eForceType_Number] = {true, true, false, false, false, false, false};
// The parts of the common forces that are always +0 (the slope's, the overtaking, ideal line and
// edge pushes along the road, the resistance across it). The sums start at +0 and a sum of two
// floats is -0 only when both are, so a sum is never -0 and adding +0 leaves it to the bit.
constexpr bool s_a7_bNoLongitudinal[eForceType_Number] = {false, false, true, true, false, true, true};
constexpr bool s_a7_bNoLateral[eForceType_Number] = {false, false, true, false, true, false, false};

// Per-action tables.
struct SActionTables
{
    f32x m_afRepulsion[eAI_Action_Number];
    f32x m_afFresh[eAI_Action_Number];
    f32x m_afTired[eAI_Action_Number];
    f32x m_afEmpty[eAI_Action_Number];
    f32x m_afFollowed[eAI_Action_Number];
    f32x m_afIdealLine[eAI_Action_Number];
    f32x m_afCrossWind[eAI_Action_Number];
    f32x m_afShelter[eAI_Action_Number];

    SActionTables()
    {
        for (i32x i = 0; i < eAI_Action_Number; ++i)
        {
            m_afRepulsion[i] = 0.6f;
            m_afFresh[i] = 0.0f;
            m_afFollowed[i] = i <= 18 ? 1.0f : 0.0f;
            m_afIdealLine[i] = 0.7f;
            m_afCrossWind[i] = 1.0f;
            m_afShelter[i] = 1.0f;
        }
        const std::pair<eAI_Action, f32x> a_oRepulsion[] = {
            {eAI_Action_Pilote, 0.4f},       {eAI_Action_SprintAndFollow, 0.3f}, {eAI_Action_ProtectCyclist, 0.9f},
            {eAI_Action_RelayAscend, 0.3f},  {eAI_Action_RelayDescend, 0.5f},    {eAI_Action_RelayTake, 0.3f},
            {eAI_Action_RelayExit, 0.3f},    {eAI_Action_RelayFollow, 1.0f},     {eAI_Action_Attack, 0.2f},
            {eAI_Action_AttackCounter, 0.2f}, {eAI_Action_AttackPosition, 1.0f}, {eAI_Action_Sprint, 0.1f},
            {eAI_Action_EndOfRace, 1.0f},    {eAI_Action_EndingRace, 1.0f}};
        for (const auto &roEntry : a_oRepulsion)
            m_afRepulsion[roEntry.first] = roEntry.second;
        const f32x a19_fFresh[19] = {0.9f, 0.7f, 0.2f, 0.2f, 1.0f, 1.0f, 0.7f, 0.7f, 1.0f, 1.0f,
                                     0.1f, 1.0f, 1.0f, 0.1f, 0.1f, 0.9f, 0.1f, 0.7f, 0.7f};
        for (i32x i = 0; i < 19; ++i)
            m_afFresh[i] = a19_fFresh[i];
        for (i32x i = 0; i < eAI_Action_Number; ++i)
            m_afTired[i] = m_afEmpty[i] = 0.3f * m_afFresh[i];
        for (eAI_Action eAction : {eAI_Action_RelayAscend, eAI_Action_RelayDescend, eAI_Action_RelayExit})
            m_afTired[eAction] = m_afFresh[eAction];
        m_afFollowed[eAI_Action_SprintAndFollow] = 0.8f;
        m_afFollowed[eAI_Action_Attack] = 0.1f;
        m_afFollowed[eAI_Action_AttackCounter] = 0.1f;
        m_afFollowed[eAI_Action_Sprint] = 0.6f;
        const std::pair<eAI_Action, f32x> a_oIdeal[] = {
            {eAI_Action_FollowCyclist, 0.5f}, {eAI_Action_Pilote, 0.0f},       {eAI_Action_FollowPilote, 0.0f},
            {eAI_Action_RelayAscend, 0.2f},   {eAI_Action_RelayDescend, 0.2f}, {eAI_Action_RelayTake, 1.0f},
            {eAI_Action_RelayExit, 0.2f},     {eAI_Action_Attack, 0.2f},       {eAI_Action_AttackCounter, 0.1f},
            {eAI_Action_Sprint, 0.0f},        {eAI_Action_EndOfRace, 0.0f},    {eAI_Action_EndingRace, 0.0f}};
        for (const auto &roEntry : a_oIdeal)
            m_afIdealLine[roEntry.first] = roEntry.second;
        m_afCrossWind[eAI_Action_RelayAscend] = 0.0f;
        m_afCrossWind[eAI_Action_RelayDescend] = 0.0f;
        m_afCrossWind[eAI_Action_RelayTake] = -1.0f;
        m_afCrossWind[eAI_Action_RelayExit] = 0.0f;
    }
};
// Built before any race runs; read without a guard on every force of every step.
const SActionTables s_oTables;
inline const SActionTables &fn_roTables()
{
    return s_oTables;
}
// Inline wherever a force reads its table (the rider's own wish is worked out inside his forces).
[[gnu::always_inline]] inline i32x fn_iAction(eAI_Action _eAction)
{
    // std::clamp's bounds, written out: the library's is left out of line in a large caller.
    const i32x iAction = i32x(_eAction);
    return iAction < 0 ? 0 : iAction > i32x(eAI_Action_Number) - 1 ? i32x(eAI_Action_Number) - 1 : iAction;
}
IRS2_CAbstractCyclist *fn_poRider(IRS2_CSplineActor *_poActor)
{
    return _poActor && _poActor->m_fn_eGetKind() == eSplineActorKind_Cyclist ? static_cast<IRS2_CAbstractCyclist *>(_poActor)
                                                                               : nullptr;
}
// The physiology's answers, straight from the road race's physiology when it is one.
[[gnu::always_inline]] inline i32x fn_bPhysioCheck(CyclistPhysio *_poPhysio, i32x _iKind)
{
    if (CyclistNormalPhysio *poNormal = CyclistNormalPhysio::s_fn_poOf(_poPhysio))
        return poNormal->m_fn_bCheck(_iKind);
    return _poPhysio->m_fn_bCheck(_iKind);
}
inline f32x fn_fPhysioValue(CyclistPhysio *_poPhysio, i32x _iKind)
{
    if (CyclistNormalPhysio *poNormal = CyclistNormalPhysio::s_fn_poOf(_poPhysio))
        return poNormal->m_fn_fGetValue(_iKind);
    return _poPhysio->m_fn_fGetValue(_iKind);
}
void fn_vCheckForce(f32x &_rfValue)
{
    ZV_ASSERT(_rfValue > -10000.0f && _rfValue < 10000.0f, "invalid force...");
}
} // namespace

f32x IRS2_CAbstractCyclist::s_a2_a6_fSpeed[2][6] = {
    {8.888889f, 17.222223f, 19.444445f, 25.0f, 2.7777779f, 5.5555558f},
    {7.111111f, 13.777778f, 15.555556f, 20.0f, 2.5f, 5.0f}};

i32x IRS2_CAbstractCyclist::s_iSpeedTableGeneration = 0;

void IRS2_CAbstractCyclist::s_fn_vInitSpeedTable(i32x _iRaceKind, f32x _fSmallestGear, f32x _fLargestGear)
{
    ++s_iSpeedTableGeneration;
    static const f32x s_a6_fNormal[6] = {8.888889f, 17.222223f, 19.444445f, 25.0f, 2.7777779f, 5.5555558f};
    static const f32x s_a6_fPaved[6] = {7.111111f, 13.777778f, 15.555556f, 20.0f, 2.5f, 5.0f};
    if (_iRaceKind == 0)
    {
        std::copy(std::begin(s_a6_fNormal), std::end(s_a6_fNormal), s_a2_a6_fSpeed[0]);
        std::copy(std::begin(s_a6_fPaved), std::end(s_a6_fPaved), s_a2_a6_fSpeed[1]);
        return;
    }
    const f32x fFlatMin = _iRaceKind == 1 ? 0.6f * _fSmallestGear + 0.4f * _fLargestGear : 11.111112f;
    const f32x fFlatMax = _iRaceKind == 1 ? 0.1f * _fSmallestGear + 0.9f * _fLargestGear : 16.666668f;
    const f32x a6_fRow[6] = {fFlatMin, fFlatMax, 23.333334f, 23.611113f, 3.3333335f, 5.0f};
    for (i32x i = 0; i < 2; ++i)
        std::copy(std::begin(a6_fRow), std::end(a6_fRow), s_a2_a6_fSpeed[i]);
}

f32x IRS2_CAbstractCyclist::s_fn_fGetGearSpeed(i32x _iChainring, i32x _iSprocket, f32x _fCadence)
{
    return _iSprocket > 0 ? f32x(_iChainring) * 2.1f / f32x(_iSprocket) * _fCadence / 60.0f : 0.0f;
}

void IRS2_CAbstractCyclist::s_fn_vInitSpeedTable(i32x _iRaceKind, const IRS2_SGearing &_roGearing)
{
    const f32x fSmallest = s_fn_fGetGearSpeed(_roGearing.m_a2_iChainring[0], _roGearing.m_a10_iSprocket[9], 60.0f);
    const f32x fLargest = s_fn_fGetGearSpeed(_roGearing.m_a2_iChainring[1], _roGearing.m_a10_iSprocket[0], 109.0f);
    s_fn_vInitSpeedTable(_iRaceKind, fSmallest, fLargest);
}

void IRS2_CAbstractCyclist::m_fn_vGetWindAlongRoute(f32x _fPosition, f32x &_rfHeadWind, f32x &_rfSensitivity) const
{
    m_fn_vGetWindAlongRoute(_fPosition, m_fn_fGetSlopeAt(_fPosition), _rfHeadWind, _rfSensitivity);
}

void IRS2_CAbstractCyclist::m_fn_vGetWindAlongRoute(f32x _fPosition, f32x _fSlope, f32x &_rfHeadWind, f32x &_rfSensitivity) const
{
    _rfHeadWind = 0.0f;
    _rfSensitivity = s_fn_fGetWindSensitivity(_fSlope);
    if (!m_poInRace)
        return;
    const CVector oWind = m_poInRace->m_fn_oGetWind();
    const CVector oRoute = m_fn_oGetRouteDirection(_fPosition);
    const f32x fLength = std::sqrt(oRoute.m_fX * oRoute.m_fX + oRoute.m_fY * oRoute.m_fY + oRoute.m_fZ * oRoute.m_fZ);
    if (fLength > 0.0f && std::isfinite(fLength))
        _rfHeadWind = (oWind.m_fX * oRoute.m_fX + oWind.m_fY * oRoute.m_fY + oWind.m_fZ * oRoute.m_fZ) / fLength;
    if (!std::isfinite(_rfHeadWind))
        _rfHeadWind = 0.0f;
}

void IRS2_CAbstractCyclist::m_fn_vUpdateWindAlongRoute()
{
    m_fn_vGetWindAlongRoute(m_fMovedPosition, m_fMovedSlope, m_fHeadWind, m_fWindSensitivity);
}

namespace
{
// The wind along a route spline (with points, without a start ramp) for up to four riders: the
// route direction of IRS2_CAbstractRace::s_fn_oGetRouteDirection and the wind's share along it
// of m_fn_vGetWindAlongRoute, lane by lane in the scalar order.
void fn_vWindLanes(IRS2_CAbstractCyclist *const *_ppoLane, i32x _iLanes, const CSpline &_roRoute, const CVector &_roWind)
{
    using namespace IRS2_RaceMath;
    f32x a4_fPosition[4];
    for (i32x k = 0; k < 4; ++k)
        a4_fPosition[k] = _ppoLane[k < _iLanes ? k : 0]->m_fMovedPosition;
    const tdF4 fP = fn_f4Load(a4_fPosition), fZero = fn_f4Splat(0.0f), fRouteLength = fn_f4Splat(_roRoute.m_fLength);
    // The clamp to [0, length] (NaN gives 0) and the segment index and parameter.
    const tdF4 fC = fn_f4Pick(fRouteLength < fP, fRouteLength, fP);
    const tdF4 fX = fn_f4Pick(fC > fZero, fC, fZero);
    const tdF4 fU = fX / fn_f4Splat(CStageConstant::m_fSplineSample);
    tdI4 iIndex = __builtin_convertvector(fU, tdI4);
    const tdI4 iLast = fn_i4Splat(_roRoute.m_iNbPoints - 1);
    iIndex = fn_i4Pick(iIndex > iLast, iLast, iIndex);
    const tdF4 fT = fU - __builtin_convertvector(iIndex, tdF4);
    // The two edges' tangents, each made unit length when long enough.
    const auto fn_vTangent = [&](const std::vector<NiPoint3> &_rvecA, const std::vector<NiPoint3> &_rvecB, tdF4 &_rfX,
                                 tdF4 &_rfY) {
        tdF4 fAx, fAy, fAz, fBx, fBy, fBz;
        for (i32x k = 0; k < 4; ++k)
        {
            const NiPoint3 &rkA = _rvecA[size_t(iIndex[k])], &rkB = _rvecB[size_t(iIndex[k])];
            fAx[k] = rkA.x, fAy[k] = rkA.y, fAz[k] = rkA.z;
            fBx[k] = rkB.x, fBy[k] = rkB.y, fBz[k] = rkB.z;
        }
        const tdF4 fTwo = fn_f4Splat(2.0f);
        const tdF4 fDx = fTwo * fAx * fT + fBx, fDy = fTwo * fAy * fT + fBy, fDz = fTwo * fAz * fT + fBz;
        const tdF4 fLength = fn_f4Sqrt(fDx * fDx + fDy * fDy + fDz * fDz);
        const tdI4 iLong = fLength >= fn_f4Splat(0.0001f);
        _rfX = fn_f4Pick(iLong, fDx / fLength, fDx);
        _rfY = fn_f4Pick(iLong, fDy / fLength, fDy);
    };
    tdF4 fRightX, fRightY, fLeftX, fLeftY;
    fn_vTangent(_roRoute.m_a_kRightA, _roRoute.m_a_kRightB, fRightX, fRightY);
    fn_vTangent(_roRoute.m_a_kLeftA, _roRoute.m_a_kLeftB, fLeftX, fLeftY);
    // The route direction: the edges' mean in the ground plane, (1, 0, 0) when it has no length.
    const tdF4 fHalf = fn_f4Splat(0.5f);
    const tdF4 fMx = fHalf * (fRightX + fLeftX), fMy = fHalf * (fRightY + fLeftY);
    const tdF4 fMean = fn_f4Sqrt(fMx * fMx + fMy * fMy);
    const tdI4 iMean = fMean > fZero;
    const tdF4 fRx = fn_f4Pick(iMean, fMx / fMean, fn_f4Splat(1.0f)), fRy = fn_f4Pick(iMean, fMy / fMean, fZero);
    const tdF4 fRz = fZero;
    // The wind's share along it, 0 where it is not finite.
    const tdI4 iInfinity = fn_i4Splat(0x7F800000);
    const tdF4 fLength = fn_f4Sqrt(fRx * fRx + fRy * fRy + fRz * fRz);
    const tdF4 fDot = fn_f4Splat(_roWind.m_fX) * fRx + fn_f4Splat(_roWind.m_fY) * fRy + fn_f4Splat(_roWind.m_fZ) * fRz;
    tdF4 fHead = fn_f4Pick((fLength > fZero) & (tdI4(fn_f4Abs(fLength)) < iInfinity), fDot / fLength, fZero);
    fHead = fn_f4Pick(tdI4(fn_f4Abs(fHead)) < iInfinity, fHead, fZero);
    for (i32x k = 0; k < _iLanes; ++k)
    {
        IRS2_CAbstractCyclist *poRider = _ppoLane[k];
        poRider->m_fHeadWind = fHead[k];
        poRider->m_fWindSensitivity = IRS2_CAbstractCyclist::s_fn_fGetWindSensitivity(poRider->m_fMovedSlope);
    }
}

#if defined(__x86_64__)
// The same for up to eight riders where the processor has AVX2: each lane makes the four-lane
// operations in the same order (no fused multiply-add).
#define ZV_WIND8_INLINE __attribute__((always_inline, target("avx2"))) inline
typedef IRS2_RaceMath::tdF8 tdWindF8;
typedef IRS2_RaceMath::tdI8 tdWindI8;
static_assert(sizeof(NiPoint3) == 3 * sizeof(f32x), "a point is read as its x and y side by side, then its z");
ZV_WIND8_INLINE tdWindF8 fn_f8Splat(f32x _f)
{
    return tdWindF8(_mm256_set1_ps(_f));
}
ZV_WIND8_INLINE tdWindF8 fn_f8Pick(tdWindI8 _iMask, tdWindF8 _fTrue, tdWindF8 _fFalse)
{
    return tdWindF8((_iMask & tdWindI8(_fTrue)) | (~_iMask & tdWindI8(_fFalse)));
}
ZV_WIND8_INLINE tdWindF8 fn_f8Sqrt(tdWindF8 _f)
{
    return tdWindF8(_mm256_sqrt_ps(__m256(_f)));
}
// The eight lanes' points of one array (the segments' indices in _piIndex) as their x, y and z:
// each point loaded whole (x and y in one 8-byte load, z beside), four turned into lanes at a
// time. Gathers cost more on this kind of processor than the loads and shuffles.
ZV_WIND8_INLINE void fn_vPoints8(const std::vector<NiPoint3> &_rvec, const i32x *_piIndex, tdWindF8 &_rfX, tdWindF8 &_rfY,
                                 tdWindF8 &_rfZ)
{
    const NiPoint3 *pkPoints = _rvec.data();
    const auto fn_xLoad = [&](i32x _k) {
        const NiPoint3 &rk = pkPoints[size_t(_piIndex[_k])];
        return _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double *>(&rk.x))), _mm_load_ss(&rk.z));
    };
    __m128 a2_xX[2], a2_xY[2], a2_xZ[2];
    for (i32x h = 0; h < 2; ++h)
    {
        const __m128 x0 = fn_xLoad(4 * h), x1 = fn_xLoad(4 * h + 1), x2 = fn_xLoad(4 * h + 2), x3 = fn_xLoad(4 * h + 3);
        const __m128 xLow01 = _mm_unpacklo_ps(x0, x1), xLow23 = _mm_unpacklo_ps(x2, x3);
        a2_xX[h] = _mm_movelh_ps(xLow01, xLow23);
        a2_xY[h] = _mm_movehl_ps(xLow23, xLow01);
        a2_xZ[h] = _mm_movelh_ps(_mm_unpackhi_ps(x0, x1), _mm_unpackhi_ps(x2, x3));
    }
    _rfX = tdWindF8(_mm256_set_m128(a2_xX[1], a2_xX[0]));
    _rfY = tdWindF8(_mm256_set_m128(a2_xY[1], a2_xY[0]));
    _rfZ = tdWindF8(_mm256_set_m128(a2_xZ[1], a2_xZ[0]));
}
ZV_WIND8_INLINE void fn_vTangent8(const std::vector<NiPoint3> &_rvecA, const std::vector<NiPoint3> &_rvecB, const i32x *_piIndex,
                                  tdWindF8 _fT, tdWindF8 &_rfX, tdWindF8 &_rfY)
{
    tdWindF8 fAx, fAy, fAz, fBx, fBy, fBz;
    fn_vPoints8(_rvecA, _piIndex, fAx, fAy, fAz);
    fn_vPoints8(_rvecB, _piIndex, fBx, fBy, fBz);
    const tdWindF8 fTwo = fn_f8Splat(2.0f);
    const tdWindF8 fDx = fTwo * fAx * _fT + fBx, fDy = fTwo * fAy * _fT + fBy, fDz = fTwo * fAz * _fT + fBz;
    const tdWindF8 fLength = fn_f8Sqrt(fDx * fDx + fDy * fDy + fDz * fDz);
    const tdWindI8 iLong = fLength >= fn_f8Splat(0.0001f);
    _rfX = fn_f8Pick(iLong, fDx / fLength, fDx);
    _rfY = fn_f8Pick(iLong, fDy / fLength, fDy);
}
__attribute__((target("avx2"))) void fn_vWindLanes8(IRS2_CAbstractCyclist *const *_ppoLane, i32x _iLanes, const CSpline &_roRoute,
                                                    const CVector &_roWind)
{
    alignas(32) f32x a8_fPosition[8], a8_fSlope[8], a8_fHead[8], a8_fSensitivity[8];
    // Eight riders (most calls) in straight code; fewer fill the spare lanes with the first.
    if (_iLanes == 8)
        for (i32x k = 0; k < 8; ++k)
        {
            a8_fPosition[k] = _ppoLane[k]->m_fMovedPosition;
            a8_fSlope[k] = _ppoLane[k]->m_fMovedSlope;
        }
    else
        for (i32x k = 0; k < 8; ++k)
        {
            const IRS2_CAbstractCyclist *poRider = _ppoLane[k < _iLanes ? k : 0];
            a8_fPosition[k] = poRider->m_fMovedPosition;
            a8_fSlope[k] = poRider->m_fMovedSlope;
        }
    const tdWindF8 fP = tdWindF8(_mm256_load_ps(a8_fPosition)), fZero = fn_f8Splat(0.0f), fRouteLength = fn_f8Splat(_roRoute.m_fLength);
    const tdWindF8 fC = fn_f8Pick(fRouteLength < fP, fRouteLength, fP);
    const tdWindF8 fX = fn_f8Pick(fC > fZero, fC, fZero);
    const tdWindF8 fU = fX / fn_f8Splat(CStageConstant::m_fSplineSample);
    tdWindI8 iIndex = __builtin_convertvector(fU, tdWindI8);
    const tdWindI8 iLast = tdWindI8(_mm256_set1_epi32(_roRoute.m_iNbPoints - 1));
    const tdWindI8 iPast = iIndex > iLast;
    iIndex = (iPast & iLast) | (~iPast & iIndex);
    const tdWindF8 fT = fU - __builtin_convertvector(iIndex, tdWindF8);
    alignas(32) i32x a8_iIndex[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(a8_iIndex), __m256i(iIndex));
    tdWindF8 fRightX, fRightY, fLeftX, fLeftY;
    fn_vTangent8(_roRoute.m_a_kRightA, _roRoute.m_a_kRightB, a8_iIndex, fT, fRightX, fRightY);
    fn_vTangent8(_roRoute.m_a_kLeftA, _roRoute.m_a_kLeftB, a8_iIndex, fT, fLeftX, fLeftY);
    const tdWindF8 fHalf = fn_f8Splat(0.5f);
    const tdWindF8 fMx = fHalf * (fRightX + fLeftX), fMy = fHalf * (fRightY + fLeftY);
    const tdWindF8 fMean = fn_f8Sqrt(fMx * fMx + fMy * fMy);
    const tdWindI8 iMean = fMean > fZero;
    const tdWindF8 fRx = fn_f8Pick(iMean, fMx / fMean, fn_f8Splat(1.0f)), fRy = fn_f8Pick(iMean, fMy / fMean, fZero);
    const tdWindF8 fRz = fZero;
    const tdWindI8 iInfinity = tdWindI8(_mm256_set1_epi32(0x7F800000)), iAbs = tdWindI8(_mm256_set1_epi32(0x7FFFFFFF));
    const tdWindF8 fLength = fn_f8Sqrt(fRx * fRx + fRy * fRy + fRz * fRz);
    const tdWindF8 fDot = fn_f8Splat(_roWind.m_fX) * fRx + fn_f8Splat(_roWind.m_fY) * fRy + fn_f8Splat(_roWind.m_fZ) * fRz;
    tdWindF8 fHead = fn_f8Pick((fLength > fZero) & ((tdWindI8(fLength) & iAbs) < iInfinity), fDot / fLength, fZero);
    fHead = fn_f8Pick((tdWindI8(fHead) & iAbs) < iInfinity, fHead, fZero);
    _mm256_store_ps(a8_fHead, __m256(fHead));
    // s_fn_fGetWindSensitivity: the ratio of the slope in [-0.1, 0.1], clamped as std::clamp
    // does (NaN stays), then the interpolation from 1 to 0.2.
    const tdWindF8 fSlope = tdWindF8(_mm256_load_ps(a8_fSlope)), fOne = fn_f8Splat(1.0f);
    const tdWindF8 fV = (fSlope - fn_f8Splat(-0.1f)) / fn_f8Splat(0.1f - -0.1f);
    const tdWindF8 fS = fn_f8Pick(fV < fZero, fZero, fn_f8Pick(fOne < fV, fOne, fV));
    _mm256_store_ps(a8_fSensitivity, __m256((fOne - fS) * fOne + fS * fn_f8Splat(0.2f)));
    const auto fn_vStore = [&](i32x _k) {
        _ppoLane[_k]->m_fHeadWind = a8_fHead[_k];
        _ppoLane[_k]->m_fWindSensitivity = a8_fSensitivity[_k];
    };
    if (_iLanes == 8)
        for (i32x k = 0; k < 8; ++k)
            fn_vStore(k);
    else
        for (i32x k = 0; k < _iLanes; ++k)
            fn_vStore(k);
}
#endif
} // namespace

void IRS2_CAbstractCyclist::s_fn_vUpdateWindsAlongRoute(IRS2_CAbstractCyclist *const *_ppoRiders, i32x _iCount, i32x _iLanes)
{
    const i32x iWidth = IRS2_RaceMath::fn_bHasAvx2() && _iLanes != 4 ? 8 : 4;
    const CSpline *poLaneRoute = nullptr;
    const IRS2_CCyclistRace *poWindRace = nullptr;
    CVector oWind{0.0f, 0.0f, 0.0f};
    // Each rider's winds are his own: the lanes are runs of riders that stand side by side in
    // the field, taken where they stand, without a copy.
    for (i32x i = 0; i < _iCount;)
    {
        IRS2_CAbstractCyclist *poRider = _ppoRiders[i];
        const CSpline *poRoute = poRider->m_fn_poGetRoute();
        // The lanes' route and race passed the checks below, and nothing here changes a route:
        // a rider on them (most riders) starts a run at once.
        if (!poLaneRoute || poRoute != poLaneRoute || poRider->m_poInRace != poWindRace)
        {
            if (!poRider->m_poInRace || !poRoute || poRoute->m_iNbPoints <= 0 || poRoute->m_bStartRamp)
            {
                poRider->m_fn_vUpdateWindAlongRoute();
                ++i;
                continue;
            }
            // Nothing here changes a race's wind: it is read once per race.
            if (poRider->m_poInRace != poWindRace)
            {
                poWindRace = poRider->m_poInRace;
                oWind = poWindRace->m_fn_oGetWind();
            }
            poLaneRoute = poRoute;
        }
        // The run goes on while the riders ride the same route in the same race.
        const i32x iEnd = std::min(_iCount, i + iWidth);
        i32x iNext = i + 1;
        while (iNext < iEnd && _ppoRiders[iNext]->m_poInRace == poWindRace && _ppoRiders[iNext]->m_fn_poGetRoute() == poLaneRoute)
            ++iNext;
#if defined(__x86_64__)
        if (iWidth == 8)
            fn_vWindLanes8(_ppoRiders + i, iNext - i, *poLaneRoute, oWind);
        else
#endif
            fn_vWindLanes(_ppoRiders + i, iNext - i, *poLaneRoute, oWind);
        i = iNext;
    }
}

namespace
{
f32x fn_fWindLength(const CVector &_roWind)
{
    return std::sqrt(_roWind.m_fX * _roWind.m_fX + _roWind.m_fY * _roWind.m_fY + _roWind.m_fZ * _roWind.m_fZ);
}
} // namespace

f32x IRS2_CAbstractCyclist::m_fn_fGetWindStrength() const
{
    return m_poInRace ? fn_fWindLength(m_poInRace->m_fn_oGetWind()) : 0.0f;
}

void IRS2_CAbstractCyclist::m_fn_vGetCrossWind(f32x _fPosition, i32x &_rbSide, f32x &_rfAngle, f32x &_rfStrength) const
{
    _rbSide = 0;
    _rfAngle = 0.0f;
    _rfStrength = 0.0f;
    if (!m_poInRace)
        return;
    const CVector oWind = m_poInRace->m_fn_oGetWind();
    const CVector oRoute = m_fn_oGetRouteDirection(_fPosition);
    const f32x fCross = oWind.m_fY * oRoute.m_fX - oWind.m_fX * oRoute.m_fY;
    const f32x fRoute = std::sqrt(oRoute.m_fX * oRoute.m_fX + oRoute.m_fY * oRoute.m_fY + oRoute.m_fZ * oRoute.m_fZ);
    _rfStrength = fn_fWindLength(oWind);
    _rbSide = fCross > 0.0f;
    if (!(_rfStrength > 0.0f) || !(fRoute > 0.0f))
        return;
    // Rounding can put the sine a hair beyond 1.
    _rfAngle = std::asin(std::clamp(fCross / (fRoute * _rfStrength), -1.0f, 1.0f));
    ZV_ASSERT(_rfAngle > -10.0f && _rfAngle < 10.0f, "Bad wind angle");
}

namespace
{
bool fn_bSameBits(f32x _fA, f32x _fB)
{
    return std::bit_cast<ui32x>(_fA) == std::bit_cast<ui32x>(_fB);
}
} // namespace

CVector IRS2_CAbstractCyclist::m_fn_oGetRouteDirection(f32x _fPosition) const
{
    if (const CSpline *poRoute = m_fn_poGetRoute())
        return IRS2_CAbstractRace::s_fn_oGetRouteDirection(poRoute, _fPosition);
    return m_poInRace ? m_poInRace->m_fn_oGetRouteDirection(_fPosition) : CVector{1.0f, 0.0f, 0.0f};
}

// m_fn_fGetSlopeAt, m_fn_bIsPavedAt and m_fn_vReadTerrainAt where the rider did not keep his
// terrain there.
f32x IRS2_CAbstractCyclist::m_fn_fReadSlopeAt(f32x _fPosition) const
{
    if (const CSpline *poRoute = m_fn_poGetRoute())
        return 0.5f * poRoute->fnGetSlope(_fPosition);
    return m_poInRace ? m_poInRace->m_fn_fGetHalfSlope(_fPosition) : 0.0f;
}

bool IRS2_CAbstractCyclist::m_fn_bReadPavedAt(f32x _fPosition) const
{
    if (const CSpline *poRoute = m_fn_poGetRoute())
        return poRoute->fnIsPaved(_fPosition) != 0;
    return m_poInRace && m_poInRace->m_fn_bIsPaved(_fPosition);
}

namespace
{
// The rider's slope and paved flag from what the route answers.
[[gnu::always_inline]] inline void fn_vTerrainFromRoute(f32x _fRouteSlope, i32x _iPaved, f32x &_rfSlope, bool &_rbPaved)
{
    _rbPaved = _iPaved != 0;
    _rfSlope = 0.5f * _fRouteSlope;
}

// m_fn_vReadTerrainNotKept, inline for the mover: what m_fn_bReadPavedAt and m_fn_fReadSlopeAt
// answer, read from a fixed route with one sample lookup. _poRoute is the rider's m_fn_poGetRoute().
[[gnu::always_inline]] inline void fn_vReadTerrainNotKeptOn(const IRS2_CAbstractCyclist &_roRider, const CSpline *_poRoute,
                                                            f32x _fPosition, f32x &_rfSlope, bool &_rbPaved)
{
    if (_poRoute)
    {
        f32x fSlope;
        i32x iPaved;
        _poRoute->fnGetSlopeAndPaved(_fPosition, fSlope, iPaved);
        fn_vTerrainFromRoute(fSlope, iPaved, _rfSlope, _rbPaved);
        return;
    }
    _rbPaved = _roRider.m_fn_bReadPavedAt(_fPosition);
    _rfSlope = _roRider.m_fn_fReadSlopeAt(_fPosition);
}

[[gnu::always_inline]] inline void fn_vReadTerrainNotKept(const IRS2_CAbstractCyclist &_roRider, f32x _fPosition,
                                                          f32x &_rfSlope, bool &_rbPaved)
{
    fn_vReadTerrainNotKeptOn(_roRider, _roRider.m_fn_poGetRoute(), _fPosition, _rfSlope, _rbPaved);
}
} // namespace

void IRS2_CAbstractCyclist::m_fn_vReadTerrainNotKept(f32x _fPosition, f32x &_rfSlope, bool &_rbPaved) const
{
    fn_vReadTerrainNotKept(*this, _fPosition, _rfSlope, _rbPaved);
}

// m_fn_fGetRoadWidthAt where the rider did not keep the width.
f32x IRS2_CAbstractCyclist::m_fn_fReadRoadWidthAt(f32x _fPosition) const
{
    if (const CSpline *poRoute = m_fn_poGetRoute())
        return poRoute->fnGetRoadWidth(_fPosition);
    return m_poInRace ? m_poInRace->m_fn_fGetRoadWidth(_fPosition) : 8.0f;
}

f32x IRS2_CAbstractCyclist::s_fn_fGetDraftingFactor(f32x _fSlope, bool _bPaved)
{
    if (_bPaved)
        return 0.0f;
    const f32x fG = std::fabs(_fSlope);
    if (fG < 0.02f)
        return 1.0f;
    if (fG < 0.05f)
        return fn_fLerp(fn_fRatio(fG, 0.02f, 0.05f), 1.0f, 0.35f);
    if (fG < 0.09f)
        return fn_fLerp(fn_fRatio(fG, 0.05f, 0.09f), 0.35f, 0.05f);
    return 0.05f;
}

f32x IRS2_CAbstractCyclist::s_fn_fGetWindSensitivity(f32x _fSlope)
{
    return fn_fLerp(fn_fRatio(_fSlope, -0.1f, 0.1f), 1.0f, 0.2f);
}

namespace
{
// s_fn_fGetAttackPower, inline in the mover that asks it for every rider every step.
[[gnu::always_inline]] inline f32x fn_fAttackPower(f32x _fSlope)
{
    if (_fSlope < 0.0f)
        return fn_fLerp(1.0f - fn_fRatio(_fSlope, -0.1f, 0.0f), 120.0f, 114.0f);
    return fn_fLerp(fn_fRatio(_fSlope, 0.0f, 0.1f), 120.0f, 135.0f);
}
} // namespace

f32x IRS2_CAbstractCyclist::s_fn_fGetAttackPower(f32x _fSlope)
{
    return fn_fAttackPower(_fSlope);
}

// Asked several times a step for every rider, all from this file: inline.
inline void IRS2_CAbstractCyclist::m_fn_vGetTerrainAt(f32x _fPosition, f32x &_rfSlope, bool &_rbPaved) const
{
    const CSpline *poRoute = m_fn_poGetRoute();
    if (m_fn_bTerrainKeptAt(_fPosition, poRoute))
    {
        _rfSlope = m_fTerrainSlope;
        _rbPaved = m_bTerrainPaved;
        return;
    }
    m_fn_vReadTerrainNotKept(_fPosition, _rfSlope, _rbPaved);
    if (!m_bForcesWindow && !poRoute)
        return;
    m_fTerrainPosition = _fPosition;
    m_fTerrainSlope = _rfSlope;
    m_bTerrainPaved = _rbPaved;
    m_poTerrainRoute = poRoute;
    m_bTerrainKept = true;
}

void IRS2_CAbstractCyclist::m_fn_vComputeSpeedRangeAt(f32x &_rfMin, f32x &_rfMax, f32x _fSlope, f32x _fMaxPower,
                                                      f32x _fHeadWind, f32x _fSensitivity, bool _bPaved) const
{
    m_fn_vPrepareSpeedRange(_fSlope, _fHeadWind, _fSensitivity, _bPaved);
    m_fn_vApplySpeedShare(_rfMin, _rfMax, _fMaxPower);
}

namespace
{
// The steep ground's share of the range (none downhill): off steep ground the boost does not
// weigh on it.
[[gnu::always_inline]] inline f32x fn_fSteepShare(f32x _fSlope)
{
    return _fSlope < 0.0f ? 0.0f : fn_fRatio(_fSlope, 0.03f, 0.06f);
}

// The inputs the range reads beyond the rider's own fields, in the order the range reads them:
// the rider ahead's place in a crosswind, the physiology's gauges and the player flag.
struct SRangeReads
{
    IRS2_CAbstractCyclist *m_poAhead;
    f32x m_fAheadPosition, m_fAheadLine, m_fHunger, m_fBoost;
    bool m_bEnergy, m_bHuman;
    // Told once for both halves of the range: a time trial's gauges, the boost left out (flat
    // ground and a boost that is a number) and a relay rider in a big group.
    bool m_bTimeTrial, m_bFlat, m_bBigRelay;
};

[[gnu::always_inline]] inline bool fn_bAssertionsOff()
{
    return g_a2_iAssertMode[ASSERT_C_iKindAssert] == 0;
}

// The range's reads need no call: the assertions off, no time trial (its energy check), the road
// race's physiology or none (the others answer through their table) and no relay rider in a big
// group (whether he is the player's may take a call).
[[gnu::always_inline]] inline bool fn_bRangeReadsWithoutCall(const IRS2_CAbstractCyclist &_roRider)
{
    const CyclistPhysio *poPhysio = _roRider.m_fn_poGetPhysio();
    return fn_bAssertionsOff() && _roRider.m_iRaceKind != 1 && (!poPhysio || poPhysio->m_bRoadRace) &&
           !(_roRider.m_eRole == eAI_Role_RelayRelayer && _roRider.m_iGroupSize > 20);
}

// tbNoCall: fn_bRangeReadsWithoutCall holds for the rider.
template <bool tbNoCall>
[[gnu::always_inline]] inline SRangeReads fn_oReadRangeInputs(const IRS2_CAbstractCyclist &_roRider, f32x _fSteep)
{
    SRangeReads o;
    o.m_poAhead = _roRider.m_fGroupCrossWind > 0.0f ? fn_poRider(_roRider.m_apoNeighbour[2]) : nullptr;
    o.m_fAheadPosition = o.m_poAhead ? o.m_poAhead->m_fSplinePosition : 0.0f;
    o.m_fAheadLine = o.m_poAhead ? o.m_poAhead->m_fLine : 0.0f;
    o.m_bEnergy = true;
    o.m_fHunger = 0.0f;
    o.m_fBoost = 100.0f;
    CyclistPhysio *poPhysio = _roRider.m_fn_poGetPhysio();
    o.m_bTimeTrial = _roRider.m_iRaceKind == 1;
    if constexpr (tbNoCall)
    {
        o.m_bTimeTrial = false;
        if (poPhysio)
        {
            const CyclistNormalPhysio &roNormal = *static_cast<const CyclistNormalPhysio *>(poPhysio);
            o.m_fHunger = roNormal.m_fn_fHunger<false>();
            o.m_fBoost = roNormal.m_fn_fBoostShare<false>();
        }
    }
    else if (o.m_bTimeTrial)
        o.m_bEnergy = !poPhysio || fn_bPhysioCheck(poPhysio, IRS2_PHYSIO_CHECK_EnergyNotEmpty);
    else if (poPhysio)
    {
        // One road-race test for both reads (asked twice a step for every rider).
        if (CyclistNormalPhysio *poNormal = CyclistNormalPhysio::s_fn_poOf(poPhysio))
        {
            o.m_fHunger = poNormal->m_fn_fGetValue(IRS2_PHYSIO_VALUE_Hunger);
            o.m_fBoost = poNormal->m_fn_fGetBoost();
        }
        else
        {
            o.m_fHunger = poPhysio->m_fn_fGetValue(IRS2_PHYSIO_VALUE_Hunger);
            o.m_fBoost = poPhysio->m_fn_fGetBoost();
        }
    }
    // Off steep ground any boost but a NaN gives the same range: one value keeps it (the boost
    // not read is that value already).
    o.m_bFlat = _fSteep == 0.0f && o.m_fBoost == o.m_fBoost;
    if (o.m_bFlat)
        o.m_fBoost = 100.0f;
    if constexpr (tbNoCall)
        o.m_bBigRelay = o.m_bHuman = false;
    else
    {
        o.m_bBigRelay = _roRider.m_eRole == eAI_Role_RelayRelayer && _roRider.m_iGroupSize > 20;
        o.m_bHuman = o.m_bBigRelay && _roRider.m_fn_bIsHuman();
    }
    return o;
}

// The hunger's share: the blend of its two halves, each half alone where the other is exact. Below
// 50 the upper half is +0 and adds nothing to the lower one (never -0); from 50 on the lower one is
// its whole 0.3 (the ratio clamped at 1). A NaN takes both halves.
[[gnu::always_inline]] inline f32x fn_fHungerShare(f32x _fHunger)
{
    f32x fHalves;
    if (_fHunger < 50.0f)
        fHalves = fn_fLerpFromZero(fn_fRatio(_fHunger, 0.0f, 50.0f), 0.3f);
    else if (_fHunger >= 50.0f)
        fHalves = 0.3f + fn_fLerpFromZero(fn_fRatio(_fHunger, 50.0f, 100.0f), 0.7f);
    else
        fHalves = fn_fLerpFromZero(fn_fRatio(_fHunger, 0.0f, 50.0f), 0.3f) + fn_fLerpFromZero(fn_fRatio(_fHunger, 50.0f, 100.0f), 0.7f);
    return fn_fLerp(fHalves, 1.0f, 0.7f);
}

// The physiology's shares of the range: the hunger's (the energy's in a time trial) and the
// boost's on steep ground. The hunger's is reused from the last range while the hunger holds.
[[gnu::always_inline]] inline void fn_vGaugeShares(const IRS2_CAbstractCyclist &_roRider,
                                                   const IRS2_CAbstractCyclist::SSpeedRangeParts &_roLast, bool _bLast,
                                                   f32x _fSteep, const SRangeReads &_roReads, f32x &_rfU, f32x &_rfD)
{
    if (_roReads.m_bTimeTrial)
    {
        _rfU = _roReads.m_bEnergy ? 1.0f : 0.2f;
        _rfD = 1.0f;
    }
    else
    {
        const f32x fE = _roReads.m_fHunger;
        const f32x fG = _roReads.m_fBoost;
        if (_bLast && _roLast.m_iRaceKind != 1 && fn_bSameBits(_roLast.m_fHunger, fE))
            _rfU = _roLast.m_fU;
        else
            _rfU = fn_fHungerShare(fE);
        // Off steep ground the blend gives 1 for any finite boost share.
        if (_roReads.m_bFlat)
            _rfD = 1.0f;
        else
        {
            const f32x fH = fn_fLerpFromZero(fn_fRatio(fG, 0.0f, 1.0f), 0.7f) + fn_fLerpFromZero(fn_fRatio(fG, 1.0f, 10.0f), 0.2f) +
                            fn_fLerpFromZero(fn_fRatio(fG, 10.0f, 100.0f), 0.1f);
            _rfD = fn_fLerp(_fSteep, 1.0f, fn_fLerp(fH, 0.8f, 1.0f));
        }
    }
    if (_roReads.m_bBigRelay && !_roReads.m_bHuman)
        _rfD = 1.0f;
}
} // namespace

f32x IRS2_CAbstractCyclist::s_fn_fGetHungerShare(f32x _fHunger)
{
    return fn_fHungerShare(_fHunger);
}

void IRS2_CAbstractCyclist::m_fn_vPrepareSpeedRange(f32x _fSlope, f32x _fHeadWind, f32x _fSensitivity, bool _bPaved) const
{
    // Once per rider and step: made without a call, so without a frame, where the reads need none.
    if (fn_bRangeReadsWithoutCall(*this))
        m_fn_vPrepareSpeedRangeOf<true>(_fSlope, _fHeadWind, _fSensitivity, _bPaved);
    else
        m_fn_vPrepareSpeedRangeAny(_fSlope, _fHeadWind, _fSensitivity, _bPaved);
}

void IRS2_CAbstractCyclist::m_fn_vPrepareSpeedRangeAny(f32x _fSlope, f32x _fHeadWind, f32x _fSensitivity, bool _bPaved) const
{
    m_fn_vPrepareSpeedRangeOf<false>(_fSlope, _fHeadWind, _fSensitivity, _bPaved);
}

template <bool tbNoCall>
inline void IRS2_CAbstractCyclist::m_fn_vPrepareSpeedRangeOf(f32x _fSlope, f32x _fHeadWind, f32x _fSensitivity, bool _bPaved) const
{
    SSpeedRangeParts &ro = m_oSpeedRangeParts;
    // The position first, then the wind: one or the other moves every step, so the range a rider
    // asks once he has moved is told apart at the first compares.
    const bool bSameBase = fn_bSameBits(ro.m_fPosition, m_fSplinePosition) && fn_bSameBits(ro.m_fHeadWind, _fHeadWind) &&
                           fn_bSameBits(ro.m_fSlope, _fSlope) && ro.m_bPaved == _bPaved &&
                           fn_bSameBits(ro.m_fSensitivity, _fSensitivity) &&
                           fn_bSameBits(ro.m_fLine, m_fLine) && fn_bSameBits(ro.m_fGroupCrossWind, m_fGroupCrossWind) &&
                           ro.m_bCrossWindSide == bool(m_bCrossWindSide) && ro.m_a3_poNeighbour[0] == m_apoNeighbour[0] &&
                           ro.m_a3_poNeighbour[1] == m_apoNeighbour[1] && ro.m_a3_poNeighbour[2] == m_apoNeighbour[2] &&
                           ro.m_iGroupSize == m_iGroupSize && ro.m_iRaceKind == m_iRaceKind && ro.m_eRole == m_eRole &&
                           ro.m_eAction == m_eAction;
    if (!(m_bSpeedRangeKept && bSameBase))
    {
        // The parts may be made for other inputs than his own: his own range is asked anew.
        m_bOwnSpeedRangeKept = m_bSpeedRangeGaugesOnly = false;
        // The terrain's share first: the slope holds over a whole route sample, and off steep
        // ground the boost does not weigh on the range.
        SSpeedRangeTerrain &roTerrain = m_oSpeedRangeTerrain;
        if (!(roTerrain.m_bValid && fn_bSameBits(roTerrain.m_fSlope, _fSlope) && roTerrain.m_bPaved == _bPaved &&
              roTerrain.m_iTableGeneration == s_iSpeedTableGeneration))
        {
            const f32x *a6_fRow = s_a2_a6_fSpeed[_bPaved ? 1 : 0];
            if (_fSlope < 0.0f)
            {
                const f32x fT = 1.0f - fn_fRatio(_fSlope, -0.1f, 0.0f);
                roTerrain.m_fMin = fn_fLerp(fT, a6_fRow[0], a6_fRow[2]);
                roTerrain.m_fMax = fn_fLerp(fT, a6_fRow[1], a6_fRow[3]);
                roTerrain.m_fSteep = 0.0f;
            }
            else
            {
                const f32x fT = fn_fRatio(_fSlope, 0.0f, 0.1f);
                roTerrain.m_fMin = fn_fLerp(fT, a6_fRow[0], a6_fRow[4]);
                roTerrain.m_fMax = fn_fLerp(fT, a6_fRow[1], a6_fRow[5]);
                roTerrain.m_fSteep = fn_fSteepShare(_fSlope);
            }
            roTerrain.m_fSlope = _fSlope;
            roTerrain.m_bPaved = _bPaved;
            roTerrain.m_iTableGeneration = s_iSpeedTableGeneration;
            roTerrain.m_bValid = true;
        }
        const f32x fMin = roTerrain.m_fMin, fMax = roTerrain.m_fMax, fSteep = roTerrain.m_fSteep;
        const SRangeReads oReads = fn_oReadRangeInputs<tbNoCall>(*this, fSteep);
        IRS2_CAbstractCyclist *poAhead = oReads.m_poAhead;
        const f32x fAheadPosition = oReads.m_fAheadPosition, fAheadLine = oReads.m_fAheadLine;
        const f32x fHunger = oReads.m_fHunger, fBoost = oReads.m_fBoost;
        const bool bEnergy = oReads.m_bEnergy, bHuman = oReads.m_bHuman;
        // Moved, he keeps nothing (the first ask of a step); else the hunger first: asked again
        // after his physiology moved on, it is what changed.
        const bool bKept = bSameBase && m_bSpeedRangeValid && fn_bSameBits(ro.m_fHunger, fHunger) &&
                           fn_bSameBits(ro.m_fAheadPosition, fAheadPosition) && fn_bSameBits(ro.m_fAheadLine, fAheadLine) &&
                           ro.m_poPhysio == m_poPhysio && fn_bSameBits(ro.m_fBoost, fBoost) && ro.m_bEnergy == bEnergy &&
                           ro.m_bHuman == bHuman && ro.m_iTableGeneration == s_iSpeedTableGeneration;
        if (!bKept)
        {
            // The wind's factor and the hunger's are reused from the last range when their one
            // input holds (a follower asks again after the rider's physiology moved on).
            const bool bLast = m_bSpeedRangeValid;
            const f32x fK0 = bLast && fn_bSameBits(ro.m_fHeadWind, _fHeadWind) && fn_bSameBits(ro.m_fSensitivity, _fSensitivity)
                                 ? ro.m_fK0
                                 : fn_fLerp(_fSensitivity, 1.0f, fn_fLerp(fn_fRatio(_fHeadWind, -20.0f, 20.0f), 0.6f, 1.1f));
            f32x fK = fK0;
            // Out of the echelon in a crosswind the wind costs more.
            if (m_fGroupCrossWind > 0.0f)
            {
                const bool bRelayInLine = m_eRole == eAI_Role_RelayRelayer && m_eAction != eAI_Action_RelayFollow;
                IRS2_CAbstractCyclist *poSide = fn_poRider(m_apoNeighbour[m_bCrossWindSide ? 1 : 0]);
                if (!poSide && !bRelayInLine)
                {
                    if (poAhead)
                    {
                        const f32x fDx = fAheadPosition - m_fSplinePosition, fDy = fAheadLine - m_fLine;
                        if (fDx > 1.92f || fDy > 0.225f || fDy < 0.12f)
                            fK *= fn_fLerp(m_fGroupCrossWind, 1.0f, 0.9f);
                    }
                    else
                        fK *= fn_fLerp(m_fGroupCrossWind, 1.0f, 0.7f);
                }
            }
            f32x fU, fD;
            fn_vGaugeShares(*this, ro, bLast, fSteep, oReads, fU, fD);
            // The inputs of the window are written only when they moved (the same bits otherwise).
            if (!bSameBase)
            {
                ro.m_fSlope = _fSlope;
                ro.m_fHeadWind = _fHeadWind;
                ro.m_fSensitivity = _fSensitivity;
                ro.m_fPosition = m_fSplinePosition;
                ro.m_fLine = m_fLine;
                ro.m_fGroupCrossWind = m_fGroupCrossWind;
                ro.m_a3_poNeighbour[0] = m_apoNeighbour[0];
                ro.m_a3_poNeighbour[1] = m_apoNeighbour[1];
                ro.m_a3_poNeighbour[2] = m_apoNeighbour[2];
                ro.m_iGroupSize = m_iGroupSize;
                ro.m_iRaceKind = m_iRaceKind;
                ro.m_eRole = m_eRole;
                ro.m_eAction = m_eAction;
                ro.m_bPaved = _bPaved;
                ro.m_bCrossWindSide = bool(m_bCrossWindSide);
            }
            ro.m_fAheadPosition = fAheadPosition;
            ro.m_fAheadLine = fAheadLine;
            ro.m_poPhysio = m_poPhysio;
            ro.m_fHunger = fHunger;
            ro.m_fBoost = fBoost;
            ro.m_bEnergy = bEnergy;
            ro.m_bHuman = bHuman;
            ro.m_iTableGeneration = s_iSpeedTableGeneration;
            ro.m_fMin = fMin;
            ro.m_fMax = fMax;
            ro.m_fK = fK;
            ro.m_fD = fD;
            ro.m_fU = fU;
            ro.m_fK0 = fK0;
            ro.m_fMinK = fMin * fK;
            ro.m_fSpan = (fMax - fMin) * fD * fU;
            m_bSpeedRangeValid = true;
        }
        m_bSpeedRangeKept = m_bForcesWindow || m_bSpeedRangeHeld;
    }
}

inline f32x IRS2_CAbstractCyclist::m_fn_fSpeedShare(f32x _fMaxPower) const
{
    // The power's share, the one part that depends on whose power it is. A rider asks it for his
    // own power but where a follower's ask borrows another's: the last power made first, so his
    // own is found at the first compare.
    const i32x iRaceKind = m_oSpeedRangeParts.m_iRaceKind;
    if (fn_bSameBits(m_a2_fSpeedShareMaxPower[0], _fMaxPower) && m_a2_iSpeedShareRaceKind[0] == iRaceKind)
        return m_a2_fSpeedShare[0];
    if (fn_bSameBits(m_a2_fSpeedShareMaxPower[1], _fMaxPower) && m_a2_iSpeedShareRaceKind[1] == iRaceKind)
        return m_a2_fSpeedShare[1];
    f32x fQ;
    if (iRaceKind == 1)
        fQ = fn_fLerp(fn_fRatio(_fMaxPower, 50.0f, 70.0f), 0.5f, 0.65f) + fn_fLerp(fn_fRatio(_fMaxPower, 70.0f, 80.0f), 0.0f, 0.15f) +
             fn_fLerp(fn_fRatio(_fMaxPower, 80.0f, 90.0f), 0.0f, 0.2f);
    else
        fQ = fn_fLerp(fn_fRatio(_fMaxPower, 10.0f, 90.0f), 0.25f, 1.0f);
    m_a2_fSpeedShareMaxPower[1] = m_a2_fSpeedShareMaxPower[0];
    m_a2_iSpeedShareRaceKind[1] = m_a2_iSpeedShareRaceKind[0];
    m_a2_fSpeedShare[1] = m_a2_fSpeedShare[0];
    m_a2_fSpeedShareMaxPower[0] = _fMaxPower;
    m_a2_iSpeedShareRaceKind[0] = iRaceKind;
    m_a2_fSpeedShare[0] = fQ;
    return fQ;
}

inline f32x IRS2_CAbstractCyclist::m_fn_fLeaderShare(const IRS2_CAbstractCyclist &_roLeader, f32x _fLeaderQ) const
{
    // The share is a function of the power and the race kind alone: the leader's serves the
    // follower's range too where their parts share the race kind.
    return m_oSpeedRangeParts.m_iRaceKind == _roLeader.m_oSpeedRangeParts.m_iRaceKind ? _fLeaderQ
                                                                                       : m_fn_fSpeedShare(_roLeader.m_fMaxPower);
}

inline void IRS2_CAbstractCyclist::m_fn_vApplySpeedShareOf(f32x &_rfMin, f32x &_rfMax, f32x _fQ) const
{
    const SSpeedRangeParts &ro = m_oSpeedRangeParts;
    _rfMin = ro.m_fMinK;
    _rfMax = (ro.m_fMin + ro.m_fSpan * _fQ) * ro.m_fK;
}

inline void IRS2_CAbstractCyclist::m_fn_vApplySpeedShare(f32x &_rfMin, f32x &_rfMax, f32x _fMaxPower) const
{
    m_fn_vApplySpeedShareOf(_rfMin, _rfMax, m_fn_fSpeedShare(_fMaxPower));
}

bool IRS2_CAbstractCyclist::m_fn_bSameOwnSpeedRangeInputs() const
{
    // The terrain read afresh, not the kept one: a kept terrain gone stale is caught too.
    f32x fSlope = 0.0f;
    bool bPaved = false;
    m_fn_vReadTerrainNotKept(m_fSplinePosition, fSlope, bPaved);
    const SSpeedRangeParts &ro = m_oSpeedRangeParts;
    const SRangeReads oReads = fn_oReadRangeInputs<false>(*this, fn_fSteepShare(fSlope));
    return m_bSpeedRangeValid && fn_bSameBits(ro.m_fSlope, fSlope) && ro.m_bPaved == bPaved &&
           fn_bSameBits(ro.m_fHeadWind, m_fHeadWind) && fn_bSameBits(ro.m_fSensitivity, m_fWindSensitivity) &&
           fn_bSameBits(ro.m_fPosition, m_fSplinePosition) && fn_bSameBits(ro.m_fLine, m_fLine) &&
           fn_bSameBits(ro.m_fGroupCrossWind, m_fGroupCrossWind) && ro.m_bCrossWindSide == bool(m_bCrossWindSide) &&
           ro.m_a3_poNeighbour[0] == m_apoNeighbour[0] && ro.m_a3_poNeighbour[1] == m_apoNeighbour[1] &&
           ro.m_a3_poNeighbour[2] == m_apoNeighbour[2] && ro.m_iGroupSize == m_iGroupSize && ro.m_iRaceKind == m_iRaceKind &&
           ro.m_eRole == m_eRole && ro.m_eAction == m_eAction && fn_bSameBits(ro.m_fAheadPosition, oReads.m_fAheadPosition) &&
           fn_bSameBits(ro.m_fAheadLine, oReads.m_fAheadLine) && ro.m_poPhysio == m_poPhysio &&
           fn_bSameBits(ro.m_fHunger, oReads.m_fHunger) && fn_bSameBits(ro.m_fBoost, oReads.m_fBoost) &&
           ro.m_bEnergy == oReads.m_bEnergy && ro.m_bHuman == oReads.m_bHuman && ro.m_iTableGeneration == s_iSpeedTableGeneration;
}

bool IRS2_CAbstractCyclist::m_fn_bKeptSpeedRangeIsPlain(f32x _fMaxPower) const
{
    // Everything kept is put aside, the range is made from the inputs alone and compared with
    // the kept one, then everything is put back as it was.
    const SSpeedRangeParts oParts = m_oSpeedRangeParts;
    const SSpeedRangeTerrain oTerrain = m_oSpeedRangeTerrain;
    const bool bValid = m_bSpeedRangeValid, bKept = m_bSpeedRangeKept, bOwnKept = m_bOwnSpeedRangeKept,
               bGaugesOnly = m_bSpeedRangeGaugesOnly;
    f32x a2_fShareMaxPower[2], a2_fShare[2];
    i32x a2_iShareRaceKind[2];
    std::memcpy(a2_fShareMaxPower, m_a2_fSpeedShareMaxPower, sizeof(a2_fShareMaxPower));
    std::memcpy(a2_fShare, m_a2_fSpeedShare, sizeof(a2_fShare));
    std::memcpy(a2_iShareRaceKind, m_a2_iSpeedShareRaceKind, sizeof(a2_iShareRaceKind));
    f32x fKeptMin, fKeptMax;
    m_fn_vApplySpeedShare(fKeptMin, fKeptMax, _fMaxPower);

    m_bSpeedRangeValid = m_bSpeedRangeKept = m_bOwnSpeedRangeKept = false;
    m_oSpeedRangeTerrain.m_bValid = false;
    m_a2_iSpeedShareRaceKind[0] = m_a2_iSpeedShareRaceKind[1] = std::numeric_limits<i32x>::min();
    f32x fSlope = 0.0f;
    bool bPaved = false;
    m_fn_vReadTerrainNotKept(m_fSplinePosition, fSlope, bPaved);
    f32x fMin, fMax;
    m_fn_vComputeSpeedRangeAt(fMin, fMax, fSlope, _fMaxPower, m_fHeadWind, m_fWindSensitivity, bPaved);

    m_oSpeedRangeParts = oParts;
    m_oSpeedRangeTerrain = oTerrain;
    m_bSpeedRangeValid = bValid;
    m_bSpeedRangeKept = bKept;
    m_bOwnSpeedRangeKept = bOwnKept;
    m_bSpeedRangeGaugesOnly = bGaugesOnly;
    std::memcpy(m_a2_fSpeedShareMaxPower, a2_fShareMaxPower, sizeof(a2_fShareMaxPower));
    std::memcpy(m_a2_fSpeedShare, a2_fShare, sizeof(a2_fShare));
    std::memcpy(m_a2_iSpeedShareRaceKind, a2_iShareRaceKind, sizeof(a2_iShareRaceKind));
    return fn_bSameBits(fKeptMin, fMin) && fn_bSameBits(fKeptMax, fMax);
}

void IRS2_CAbstractCyclist::m_fn_vRemakeSpeedRangeGauges() const
{
    // As the range: without a call where the reads need none.
    if (fn_bRangeReadsWithoutCall(*this))
        m_fn_vRemakeSpeedRangeGaugesOf<true>();
    else
        m_fn_vRemakeSpeedRangeGaugesAny();
}

void IRS2_CAbstractCyclist::m_fn_vRemakeSpeedRangeGaugesAny() const
{
    m_fn_vRemakeSpeedRangeGaugesOf<false>();
}

template <bool tbNoCall>
inline void IRS2_CAbstractCyclist::m_fn_vRemakeSpeedRangeGaugesOf() const
{
    // The parts are his own and all but the gauges still hold: the terrain's share kept with them
    // is that of their slope, the wind's and the crosswind's shares stand.
    SSpeedRangeParts &ro = m_oSpeedRangeParts;
    const SRangeReads oReads = fn_oReadRangeInputs<tbNoCall>(*this, m_oSpeedRangeTerrain.m_fSteep);
    f32x fU, fD;
    fn_vGaugeShares(*this, ro, true, m_oSpeedRangeTerrain.m_fSteep, oReads, fU, fD);
    ro.m_fHunger = oReads.m_fHunger;
    ro.m_fBoost = oReads.m_fBoost;
    ro.m_bEnergy = oReads.m_bEnergy;
    ro.m_fD = fD;
    ro.m_fU = fU;
    ro.m_fSpan = (ro.m_fMax - ro.m_fMin) * fD * fU;
    m_bSpeedRangeKept = m_bOwnSpeedRangeKept = true;
}

inline void IRS2_CAbstractCyclist::m_fn_vGetOwnSpeedRange(f32x &_rfMin, f32x &_rfMax, f32x _fMaxPower) const
{
    m_fn_vPrepareOwnSpeedRange(_fMaxPower);
    m_fn_vApplySpeedShare(_rfMin, _rfMax, _fMaxPower);
}

inline void IRS2_CAbstractCyclist::m_fn_vPrepareOwnSpeedRange(f32x _fMaxPower) const
{
    // After his physiology step, while the riders' update holds the rest of what his range reads,
    // only the gauges' shares are made again.
    if (m_bSpeedRangeGaugesOnly && !m_bOwnSpeedRangeKept)
        m_fn_vRemakeSpeedRangeGauges();
    if (m_bOwnSpeedRangeKept)
    {
        // Within his forces window, or while the riders' update holds his range, nothing moves
        // him, his surroundings or his physiology: the parts made for where he stands hold, only
        // the power's share is looked up. Test builds check every such ask against the range made
        // from the inputs alone.
        ZV_ASSERT(m_bSpeedRangeKept && m_fn_bSameOwnSpeedRangeInputs() && m_fn_bKeptSpeedRangeIsPlain(_fMaxPower),
                  "own speed range kept for other inputs");
        (void)_fMaxPower;
        return;
    }
    f32x fSlope = 0.0f;
    bool bPaved = false;
    m_fn_vGetTerrainAt(m_fSplinePosition, fSlope, bPaved);
    m_fn_vPrepareSpeedRange(fSlope, m_fHeadWind, m_fWindSensitivity, bPaved);
    m_bOwnSpeedRangeKept = m_bSpeedRangeKept;
}

void IRS2_CAbstractCyclist::m_fn_vGetSpeedRange(f32x &_rfMin, f32x &_rfMax) const
{
    m_fn_vGetOwnSpeedRange(_rfMin, _rfMax, m_fMaxPower);
}

f32x IRS2_CAbstractCyclist::m_fn_fGetSpeedFromPower(f32x _fPower) const
{
    f32x fMin, fMax;
    m_fn_vGetSpeedRange(fMin, fMax);
    const f32x fSpeed = _fPower < 0.0f ? -5.0f + (_fPower + 300.0f) * (fMin + 5.0f) / 300.0f
                                       : fMin + _fPower * (fMax - fMin) / 100.0f;
    ZV_ASSERT(fSpeed > -1000.0f && fSpeed < 1000.0f, "invalid power...");
    return fSpeed;
}

namespace
{
// tbChecked false: the same answer without the checks, for an ask made with the assertions off.
template <bool tbChecked>
[[gnu::always_inline]] inline f32x fn_fPowerFromSpeed(f32x &_rfSpeed, i32x _bCap, f32x _fMin, f32x _fMax)
{
    if constexpr (tbChecked)
    {
        ZV_ASSERT(_rfSpeed > -1000.0f && _rfSpeed < 1000.0f, "invalid force...");
        ZV_ASSERT(_fMin < _fMax, "invalid speed range...");
    }
    f32x fPower = _rfSpeed < _fMin ? -300.0f + (_rfSpeed + 5.0f) * 300.0f / (_fMin + 5.0f)
                                   : (_rfSpeed - _fMin) * 100.0f / (_fMax - _fMin);
    if (_bCap && fPower > IRS2_CAbstractCyclist_MAX_BURST_POWER)
    {
        fPower = IRS2_CAbstractCyclist_MAX_BURST_POWER;
        _rfSpeed = _fMin + fPower * (_fMax - _fMin) / 100.0f;
    }
    if constexpr (tbChecked)
        ZV_ASSERT(fPower > -1000.0f && fPower < 1000.0f, "invalid power...");
    return fPower;
}

// The speed a power takes within a range (the followed rider's effort under the follower's wheels).
[[gnu::always_inline]] inline f32x fn_fSpeedFromPowerIn(f32x _fPower, f32x _fMin, f32x _fMax)
{
    return _fPower < 0.0f ? -5.0f + (_fPower + 300.0f) * (_fMin + 5.0f) / 300.0f : _fMin + _fPower * (_fMax - _fMin) / 100.0f;
}

} // namespace

f32x IRS2_CAbstractCyclist::m_fn_fGetPowerFromSpeed(f32x &_rfSpeed, i32x _bCap) const
{
    // His range kept (every ask of the riders' update after his own first one): the power's share
    // and the formula alone, no call, so no frame; anything else is asked out of line.
    if (m_bOwnSpeedRangeKept && fn_bAssertionsOff())
    {
        f32x fMin, fMax;
        m_fn_vApplySpeedShare(fMin, fMax, m_fMaxPower);
        return fn_fPowerFromSpeed<false>(_rfSpeed, _bCap, fMin, fMax);
    }
    return m_fn_fGetPowerFromSpeedAsked(_rfSpeed, _bCap);
}

f32x IRS2_CAbstractCyclist::m_fn_fGetPowerFromSpeedAsked(f32x &_rfSpeed, i32x _bCap) const
{
    f32x fMin, fMax;
    m_fn_vGetSpeedRange(fMin, fMax);
    return fn_fPowerFromSpeed<true>(_rfSpeed, _bCap, fMin, fMax);
}

namespace
{
// The followed speed from two kept ranges: the followed rider's made nothing new before the
// follower's is read (one rider or two), so the two shares and formulas alone.
[[gnu::always_inline]] inline f32x fn_fKeptFollowedSpeed(const IRS2_CAbstractCyclist &_roFollower,
                                                         const IRS2_CAbstractCyclist &_roFollowed, f32x _fWishedSpeed)
{
    f32x fSpeed = _fWishedSpeed, fMin, fMax;
    const f32x fQ = _roFollowed.m_fn_fSpeedShare(_roFollowed.m_fMaxPower);
    _roFollowed.m_fn_vApplySpeedShareOf(fMin, fMax, fQ);
    const f32x fPower = fn_fPowerFromSpeed<false>(fSpeed, 1, fMin, fMax);
    _roFollower.m_fn_vApplySpeedShareOf(fMin, fMax, _roFollower.m_fn_fLeaderShare(_roFollowed, fQ));
    return fn_fSpeedFromPowerIn(fPower, fMin, fMax);
}

// The same once the followed rider's gauges' shares are made again (his physiology moved on
// since his parts were made, the common ask of a rider ahead): out of line, the frame it needs
// for the call kept off the kept ask.
[[gnu::noinline]] f32x fn_fRemadeFollowedSpeed(const IRS2_CAbstractCyclist &_roFollower, const IRS2_CAbstractCyclist &_roFollowed,
                                               f32x _fWishedSpeed)
{
    _roFollowed.m_fn_vRemakeSpeedRangeGauges();
    return fn_fKeptFollowedSpeed(_roFollower, _roFollowed, _fWishedSpeed);
}
} // namespace

f32x IRS2_CAbstractCyclist::m_fn_fGetFollowedSpeed(IRS2_CAbstractCyclist *_poFollowed, f32x _fWishedSpeed) const
{
    // The follower's range kept and the assertions off: the followed rider's kept too, or kept
    // but for his gauges, needs neither rider's range made, so no frame here.
    if (m_bOwnSpeedRangeKept && fn_bAssertionsOff())
    {
        if (_poFollowed->m_bOwnSpeedRangeKept)
            return fn_fKeptFollowedSpeed(*this, *_poFollowed, _fWishedSpeed);
        if (_poFollowed->m_bSpeedRangeGaugesOnly)
            return fn_fRemadeFollowedSpeed(*this, *_poFollowed, _fWishedSpeed);
    }
    return m_fn_fGetFollowedSpeedAsked(_poFollowed, _fWishedSpeed);
}

f32x IRS2_CAbstractCyclist::m_fn_fGetFollowedSpeedAsked(IRS2_CAbstractCyclist *_poFollowed, f32x _fWishedSpeed) const
{
    // The followed rider's range read here, not through his out-of-line ask: one frame for both.
    f32x fSpeed = _fWishedSpeed, fMin, fMax;
    const f32x fMaxPower = _poFollowed->m_fMaxPower;
    _poFollowed->m_fn_vPrepareOwnSpeedRange(fMaxPower);
    const f32x fQ = _poFollowed->m_fn_fSpeedShare(fMaxPower);
    _poFollowed->m_fn_vApplySpeedShareOf(fMin, fMax, fQ);
    const f32x fPower = fn_fPowerFromSpeed<true>(fSpeed, 1, fMin, fMax);
    // The followed rider's effort over the terrain under the follower's wheels, his share borrowed
    // as in the kept ask.
    m_fn_vPrepareOwnSpeedRange(fMaxPower);
    m_fn_vApplySpeedShareOf(fMin, fMax, m_fn_fLeaderShare(*_poFollowed, fQ));
    return fn_fSpeedFromPowerIn(fPower, fMin, fMax);
}

namespace
{
// m_fn_fGetSpeedFromPower for the rider's own wish within his forces, where his range is made
// once a step: inline there with the assertions off (no frame of its own, nothing checked then),
// the member otherwise.
[[gnu::always_inline]] inline f32x fn_fOwnSpeedFromPower(const IRS2_CAbstractCyclist &_roRider, f32x _fPower)
{
    if (!fn_bAssertionsOff())
        return _roRider.m_fn_fGetSpeedFromPower(_fPower);
    const f32x fMaxPower = _roRider.m_fMaxPower;
    _roRider.m_fn_vPrepareOwnSpeedRange(fMaxPower);
    f32x fMin, fMax;
    _roRider.m_fn_vApplySpeedShareOf(fMin, fMax, _roRider.m_fn_fSpeedShare(fMaxPower));
    return fn_fSpeedFromPowerIn(_fPower, fMin, fMax);
}

// m_fn_fGetPowerFromSpeed at the end of the rider's forces, his range kept then: inline there.
// _bUnchecked: the assertions off, as the forces read it.
[[gnu::always_inline]] inline f32x fn_fOwnPowerFromSpeed(const IRS2_CAbstractCyclist &_roRider, f32x &_rfSpeed, i32x _bCap,
                                                         bool _bUnchecked)
{
    if (_roRider.m_bOwnSpeedRangeKept && _bUnchecked)
    {
        f32x fMin, fMax;
        _roRider.m_fn_vApplySpeedShareOf(fMin, fMax, _roRider.m_fn_fSpeedShare(_roRider.m_fMaxPower));
        return fn_fPowerFromSpeed<false>(_rfSpeed, _bCap, fMin, fMax);
    }
    return _roRider.m_fn_fGetPowerFromSpeedAsked(_rfSpeed, _bCap);
}

// The coefficients one by one, inline where the four are multiplied every step.
// _iAction is fn_iAction of his action.
inline f32x fn_fWindCoefficient(const IRS2_CAbstractCyclist &_roRider, i32x _iAction)
{
    if (_roRider.m_iRaceKind != 1 && _roRider.m_fDraftingFactor > 0.0f)
    {
        const f32x fFull = _roRider.m_iRaceKind == 2 ? 0.7f : 0.75f;
        const f32x fShelter = std::clamp(_roRider.m_fShelter * fn_roTables().m_afShelter[_iAction], 0.0f, 1.0f);
        return fn_fLerp(_roRider.m_fDraftingFactor, 1.0f, fn_fLerp(fShelter, 1.05f, fFull));
    }
    return 1.0f;
}

inline f32x fn_fWindCoefficient(const IRS2_CAbstractCyclist &_roRider)
{
    return fn_fWindCoefficient(_roRider, fn_iAction(_roRider.m_eAction));
}

inline f32x fn_fActionCoefficient(const IRS2_CAbstractCyclist &_roRider)
{
    return _roRider.m_eAction == eAI_Action_AttackCounter ? 0.9f : 1.0f;
}

// _fSlope is the slope where the rider stands.
[[gnu::always_inline]] inline f32x fn_fSlopeCoefficientAt(const IRS2_CAbstractCyclist &_roRider, f32x _fSlope)
{
    // On level or rising ground the ratio is 1, where both blends give 1: whether he attacks is
    // not asked there.
    if (_fSlope >= 0.0f)
        return 1.0f;
    const bool bAttacking = _roRider.m_fn_bIsAttacking();
    const f32x fR = fn_fRatio(_fSlope, -0.1f, 0.0f);
    // The blend at 0.7, or at its end (most riders) without its steps.
    return bAttacking ? fn_fLerp(0.7f, 1.0f, fR) : fn_fLerpToEndFromOne(fR);
}

inline f32x fn_fSlopeCoefficient(const IRS2_CAbstractCyclist &_roRider)
{
    f32x fSlope;
    bool bPaved;
    _roRider.m_fn_vGetTerrainAt(_roRider.m_fSplinePosition, fSlope, bPaved);
    return fn_fSlopeCoefficientAt(_roRider, fSlope);
}
} // namespace

f32x IRS2_CAbstractCyclist::m_fn_fGetPowerCoefficient(ePowerCoeffType _eType) const
{
    switch (_eType)
    {
    case ePowerCoeffType_Wind: return fn_fWindCoefficient(*this);
    case ePowerCoeffType_Action: return fn_fActionCoefficient(*this);
    case ePowerCoeffType_Slope: return fn_fSlopeCoefficient(*this);
    default: return 1.0f;
    }
}

// Once per rider per step, from the forces alone: inline there.
inline void IRS2_CAbstractCyclist::m_fn_vUpdatePowerCoeff(i32x _iAction)
{
    // In the order of the types: wind, action, slope (the reference characteristic's is 1).
    f32x fCoeff = 1.0f;
    fCoeff *= fn_fWindCoefficient(*this, _iAction);
    fCoeff *= fn_fActionCoefficient(*this);
    // His own range kept (the common way: his wish made it where he stands) holds the slope there,
    // read without the kept terrain's checks; the ask of his power from his speed that follows
    // checks the range's inputs in test builds.
    fCoeff *= m_bOwnSpeedRangeKept ? fn_fSlopeCoefficientAt(*this, m_oSpeedRangeParts.m_fSlope) : fn_fSlopeCoefficient(*this);
    m_fPowerCoeff = fCoeff;
}

namespace
{
// The wish a rider keeps for the step, when he has worked it out already.
[[gnu::always_inline]] inline bool fn_bKeptWish(const IRS2_CAbstractCyclist &_roRider, f32x &_rfLongitudinal, f32x &_rfLateral,
                                                f32x &_rfSpeed, f32x &_rfLateralCopy)
{
    if (!_roRider.m_bWishComputed)
        return false;
    _rfLongitudinal = _roRider.m_a4_fWishCache[0];
    _rfLateral = _roRider.m_a4_fWishCache[1];
    _rfSpeed = _roRider.m_a4_fWishCache[2];
    _rfLateralCopy = _roRider.m_a4_fWishCache[3];
    return true;
}
// The kept wish read where his followers' wishes ask it without a call; m_fn_vGetWishForce works
// it out otherwise.
[[gnu::always_inline]] inline void fn_vAskWish(IRS2_CAbstractCyclist &_roRider, f32x &_rfLongitudinal, f32x &_rfLateral,
                                               f32x &_rfSpeed, f32x &_rfLateralCopy, i32x _iDepth)
{
    if (!fn_bKeptWish(_roRider, _rfLongitudinal, _rfLateral, _rfSpeed, _rfLateralCopy))
        _roRider.m_fn_vGetWishForce(_rfLongitudinal, _rfLateral, _rfSpeed, _rfLateralCopy, _iDepth);
}
} // namespace

template <bool t_bActionGiven>
[[gnu::always_inline]] inline void IRS2_CAbstractCyclist::m_fn_vWorkOutWish(f32x &_rfLongitudinal, f32x &_rfLateral, f32x &_rfSpeed,
                                                                            f32x &_rfLateralCopy, i32x _iDepth, i32x _iAction)
{
    const SActionTables &roTables = fn_roTables();
    const f32x fOwn = t_bActionGiven ? fn_fOwnSpeedFromPower(*this, m_fWishPower) : m_fn_fGetSpeedFromPower(m_fWishPower);
    if (m_bLockWish)
    {
        // Met again along a chain of followers: its own speed, and its wish stays to be computed.
        _rfLongitudinal = _rfSpeed = fOwn;
        _rfLateral = _rfLateralCopy = 0.0f;
        return;
    }
    f32x fLongitudinal = 0.0f, fLateral = 0.0f;
    // His gauges and his action are read where a followed rider's speed is blended in, after the
    // followed rider's wish: that wish reads them without changing them, and they are then not
    // held across it.
    const auto fn_bEnergy = [this]() __attribute__((always_inline)) {
        return !m_poPhysio || fn_bPhysioCheck(m_poPhysio, IRS2_PHYSIO_CHECK_EnergyNotEmpty);
    };
    const auto fn_bBoost = [this]() __attribute__((always_inline)) {
        return !m_poPhysio || fn_bPhysioCheck(m_poPhysio, IRS2_PHYSIO_CHECK_BoostNotEmpty);
    };
    const auto fn_iOwnAction = [this, _iAction]() __attribute__((always_inline)) {
        return t_bActionGiven ? _iAction : fn_iAction(m_eAction);
    };
    IRS2_CAbstractCyclist *poTarget = fn_poRider(m_poWishTarget);
    switch (m_eWishMode)
    {
    case IRS2_WISH_Follow:
    case IRS2_WISH_FollowWindow:
        if (!poTarget || poTarget == this || m_bLockWish)
            fLongitudinal = fOwn;
        else
        {
            f32x fTx, fTy, fTv, fTc;
            m_bLockWish = 1;
            fn_vAskWish(*poTarget, fTx, fTy, fTv, fTc, _iDepth + 1);
            m_bLockWish = 0;
            const f32x fVt = m_fn_fGetFollowedSpeed(poTarget, fTv);
            f32x fDx, fDy;
            m_fn_vGetRelativePosition(poTarget, fDx, fDy);
            const f32x fFollowed = roTables.m_afFollowed[fn_iAction(poTarget->m_eAction)];
            const i32x iOwnAction = fn_iOwnAction();
            if (m_eWishMode == IRS2_WISH_Follow)
            {
                const bool bEnergy = fn_bEnergy(), bBoost = fn_bBoost();
                const f32x fLonErr = std::clamp(m_fWishLongitudinalOffset - fDx, -2.0f, 2.0f);
                const f32x fLatErr = std::clamp(m_fWishLateralOffset - fDy, -2.0f, 2.0f);
                const f32x *afGain = bEnergy && bBoost ? roTables.m_afFresh : bEnergy ? roTables.m_afTired : roTables.m_afEmpty;
                const f32x fK = afGain[iOwnAction] * fFollowed;
                fLongitudinal = fK * (fVt - 0.5f * fLonErr) + (1.0f - fK) * fOwn;
                fLateral = -0.5f * fLatErr;
            }
            else
            {
                auto fn_fDead = [](f32x _fX, f32x _fTol) {
                    return _fX > _fTol ? _fX - _fTol : _fX < -_fTol ? _fX + _fTol : 0.0f;
                };
                const f32x fE1 = std::clamp(fn_fDead(fDx - m_fWishLongitudinalOffset, m_fWishLongitudinalTolerance), -4.0f, 2.0f);
                const f32x fE2 = std::clamp(fn_fDead(fDy - m_fWishLateralOffset, m_fWishLateralTolerance), -2.0f, 2.0f);
                const f32x fK = (fn_bBoost() ? roTables.m_afFresh : roTables.m_afTired)[iOwnAction] * fFollowed;
                fLongitudinal = fK * (0.5f * fE1 + fVt) + (1.0f - fK) * fOwn;
                fLateral = 0.5f * fE2;
            }
        }
        break;
    case IRS2_WISH_Power: {
        fLongitudinal = fOwn;
        IRS2_CAbstractCyclist *poAhead = fn_poRider(m_apoNeighbour[2]);
        if (poAhead && !m_bLockWish && poAhead->m_fn_poGetCyclistProperty(ePropertyType_ProtectedCyclist) != this)
        {
            f32x fTx, fTy, fTv, fTc;
            m_bLockWish = 1;
            fn_vAskWish(*poAhead, fTx, fTy, fTv, fTc, _iDepth + 1);
            m_bLockWish = 0;
            const f32x fVt = m_fn_fGetFollowedSpeed(poAhead, fTv);
            const f32x fK = (fn_bBoost() ? roTables.m_afFresh : roTables.m_afTired)[fn_iOwnAction()] *
                            roTables.m_afFollowed[fn_iAction(poAhead->m_eAction)];
            fLongitudinal = (1.0f - fK) * fOwn + fK * fVt;
        }
        break;
    }
    default: break;
    }
    m_a4_fWishCache[0] = _rfLongitudinal = fLongitudinal;
    m_a4_fWishCache[1] = _rfLateral = fLateral;
    m_a4_fWishCache[2] = _rfSpeed = fLongitudinal;
    m_a4_fWishCache[3] = _rfLateralCopy = fLateral;
    m_bWishComputed = 1;
    ++m_iWishComputations;
}

void IRS2_CAbstractCyclist::m_fn_vGetWishForce(f32x &_rfLongitudinal, f32x &_rfLateral, f32x &_rfSpeed,
                                               f32x &_rfLateralCopy, i32x _iDepth)
{
    if (fn_bKeptWish(*this, _rfLongitudinal, _rfLateral, _rfSpeed, _rfLateralCopy))
        return;
    m_fn_vWorkOutWish<false>(_rfLongitudinal, _rfLateral, _rfSpeed, _rfLateralCopy, _iDepth, 0);
}

namespace
{
// The common forces, inline where each is asked with its type known; without t_bChecks for a
// caller that found the assertions off (the forces checked nothing then).
// _iAction is fn_iAction of the rider's action.
template <bool t_bChecks = true>
[[gnu::always_inline]] inline void fn_vCommonForce(IRS2_CAbstractCyclist &_roRider, eForceType _eType, f32x &_rfLongitudinal,
                                                   f32x &_rfLateral, f32x _fDt, i32x _iAction)
{
    IRS2_CAbstractCyclist &R = _roRider;
    // The repulsion and the overtaking push give both parts themselves, out of line.
    if (_eType != eForceType_Repulsion && _eType != eForceType_OverTake)
    {
        _rfLongitudinal = 0.0f;
        _rfLateral = 0.0f;
    }
    const SActionTables &roTables = fn_roTables();
    const i32x iAction = _iAction;
    switch (_eType)
    {
    case eForceType_Repulsion: {
        const IRS2_CSplineActor::tdForcePair fPush = R.m_fn_f2GetRepulsionForce(_fDt);
        _rfLongitudinal = fPush[0] * roTables.m_afRepulsion[iAction];
        _rfLateral = fPush[1] * roTables.m_afRepulsion[iAction];
        break;
    }
    case eForceType_Roll: {
        // His own wish, worked out here when he has not yet (his followers ask it through the member).
        f32x fSpeed, fCopy;
        if (!fn_bKeptWish(R, _rfLongitudinal, _rfLateral, fSpeed, fCopy))
            R.m_fn_vWorkOutWish<true>(_rfLongitudinal, _rfLateral, fSpeed, fCopy, 0, iAction);
        break;
    }
    case eForceType_OverTake: R.m_fn_vGetOvertakeForceInAction(_rfLongitudinal, _rfLateral, R.m_eAction); break;
    case eForceType_Resistance: _rfLongitudinal = -R.m_fSpeed; break;
    case eForceType_TrajIdeale:
        if (R.m_bGroupIdealLine)
        {
            const f32x fD = R.m_fDistanceFromGroupHead;
            f32x fK = R.m_fGroupLineLength > 0.0f ? fn_fLerp(fn_fRatio(fD, 0.0f, R.m_fGroupLineLength), 1.0f, R.m_fGroupLineStrength)
                                                : R.m_fGroupLineStrength;
            const f32x fToEnd = R.m_poInRace ? R.m_poInRace->m_fn_fGetRouteEnd() - R.m_fSplinePosition : 1000.0f;
            fK *= fn_fRatio(fToEnd, 100.0f, 500.0f);
            if (fK > 0.0f)
                _rfLateral = (R.m_fIdealLine - R.m_fLine) * fK * 1.5f * roTables.m_afIdealLine[iAction];
        }
        break;
    case eForceType_Bordure:
        if (R.m_fGroupCrossWind > 0.0f)
            _rfLateral = R.m_fGroupCrossWind * ((R.m_bCrossWindSide ? 1.0f : 0.0f) - R.m_fLine) * 0.8f * roTables.m_afCrossWind[iAction];
        break;
    default: break;
    }
    if constexpr (t_bChecks)
    {
        fn_vCheckForce(_rfLongitudinal);
        fn_vCheckForce(_rfLateral);
    }
}
} // namespace

namespace
{
// The checked forces, taken only with the checks on: out of line, so that the forces' code as
// delivered holds one copy of the seven.
[[gnu::cold, gnu::noinline]] void fn_vCommonForceChecked(IRS2_CAbstractCyclist &_roRider, eForceType _eType, f32x &_rfLongitudinal,
                                                         f32x &_rfLateral, f32x _fDt, i32x _iAction)
{
    fn_vCommonForce(_roRider, _eType, _rfLongitudinal, _rfLateral, _fDt, _iAction);
}
} // namespace

void IRS2_CAbstractCyclist::m_fn_vGetForceOfType(eForceType _eType, f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt)
{
    fn_vCommonForce(*this, _eType, _rfLongitudinal, _rfLateral, _fDt, fn_iAction(m_eAction));
}

void IRS2_CAbstractCyclist::m_fn_vComputeForces(f32x _fDt)
{
    m_bForcesWindow = true;
    // A range made while the riders' update holds it (asked by those who follow him) is still
    // his own within the window.
    if (!m_bSpeedRangeHeld)
        m_bSpeedRangeKept = m_bOwnSpeedRangeKept = false;
    // Terrain read from the race's answers (no route) is kept only within the window; the test
    // alone on the common way, where the route is fixed.
    if (!m_poTerrainRoute)
        m_bTerrainKept = false;
    f32x fX = 0.0f, fY = 0.0f, fP = 0.0f;
    // The road race's riders keep this class's forces: called directly, each compiled for its
    // own type; the other kinds through their override.
    static_assert(std::is_same_v<decltype(&IRS2_CNormalCyclist::m_fn_vGetForceOfType),
                                 void (IRS2_CAbstractCyclist::*)(eForceType, f32x &, f32x &, f32x)>,
                  "the road race's riders keep the common forces");
    const bool bCommonForces = typeid(*this) == typeid(IRS2_CNormalCyclist);
    // The assertions' mode read once for the seven forces and the power: nothing in them sets it.
    const bool bUnchecked = fn_bAssertionsOff();
    // His action's table index read once for the forces and the power coefficient: nothing in
    // them sets his action (the wishes asked, the repulsion, the overtaking push, the terrain read
    // only read it).
    const i32x iAction = fn_iAction(m_eAction);
    const auto fn_vAddForce = [&](eForceType _eType) {
        f32x fFx, fFy;
        if (bCommonForces)
        {
            if (bUnchecked)
                fn_vCommonForce<false>(*this, _eType, fFx, fFy, _fDt, iAction);
            else
                fn_vCommonForceChecked(*this, _eType, fFx, fFy, _fDt, iAction);
            if (!s_a7_bNoLongitudinal[_eType])
                fX += fFx * s_a7_fLongitudinalWeight[_eType];
            if (!s_a7_bNoLateral[_eType])
                fY += fFy * s_a7_fLateralWeight[_eType];
        }
        else
        {
            m_fn_vGetForceOfType(_eType, fFx, fFy, _fDt);
            fX += fFx * s_a7_fLongitudinalWeight[_eType];
            fY += fFy * s_a7_fLateralWeight[_eType];
        }
        if (s_a7_bPropulsive[_eType])
            fP += fFx * s_a7_fLongitudinalWeight[_eType];
    };
    // The types in their order.
    static_assert(eForceType_Number == 7, "one call per force type");
    fn_vAddForce(eForceType_Repulsion);
    fn_vAddForce(eForceType_Roll);
    fn_vAddForce(eForceType_Slope);
    fn_vAddForce(eForceType_OverTake);
    fn_vAddForce(eForceType_Resistance);
    fn_vAddForce(eForceType_TrajIdeale);
    fn_vAddForce(eForceType_Bordure);
    m_fForceX = fX;
    m_fForceY = fY;
    m_fn_vUpdatePowerCoeff(bCommonForces ? iAction : fn_iAction(m_eAction));
    f32x fSpeed = fP;
    m_fCurrentPower = fn_fOwnPowerFromSpeed(*this, fSpeed, 1, bUnchecked);
    if (!bUnchecked)
        ZV_ASSERT(m_fCurrentPower > -500.0f && m_fCurrentPower < 500.0f, "invalid power...");
    if (m_poPhysio)
    {
        const f32x fLimit = fn_fPhysioValue(m_poPhysio, IRS2_PHYSIO_VALUE_EffortLimit);
        if (m_fPowerCoeff * m_fCurrentPower > fLimit && m_fPowerCoeff > 0.0f)
        {
            // Beyond what the body allows only part of the wished excess is ridden.
            const f32x fKeep = fn_fPhysioValue(m_poPhysio, IRS2_PHYSIO_VALUE_ExcessShare);
            const f32x fLimitSpeed = m_fn_fGetSpeedFromPower(fLimit / m_fPowerCoeff);
            const f32x fRemove = fP - (fKeep * fP + (1.0f - fKeep) * fLimitSpeed);
            ZV_ASSERT(fRemove >= -0.000001f, "negative force");
            m_fForceX -= fRemove;
        }
    }
    // His physiology moves on next: held, his own parts stand but for the gauges' shares.
    m_fn_vSpeedRangeGaugesMove();
    m_bForcesWindow = false;
    if (!m_poTerrainRoute)
        m_bTerrainKept = false;
    if (!bUnchecked)
    {
        fn_vCheckForce(m_fForceX);
        fn_vCheckForce(m_fForceY);
    }
}

namespace
{
// m_fn_fGetRoadWidthAt where the speed takes a rider: on a fixed route the route's own inline
// read, without the call. _poRoute is the rider's m_fn_poGetRoute().
[[gnu::always_inline]] inline f32x fn_fRoadWidthThere(const IRS2_CAbstractCyclist &_roRider, const CSpline *_poRoute,
                                                      f32x _fPosition)
{
    if (_poRoute && _roRider.m_poWidthRoute == _poRoute && fn_bSameBits(_fPosition, _roRider.m_fWidthPosition))
        return _roRider.m_fTerrainWidth;
    return _poRoute ? _poRoute->fnGetRoadWidth(_fPosition) : _roRider.m_fn_fReadRoadWidthAt(_fPosition);
}

// m_fn_fGetRoadWidthAt where the rider stands, given his m_fn_poGetRoute().
[[gnu::always_inline]] inline f32x fn_fRoadWidthHere(const IRS2_CAbstractCyclist &_roRider, const CSpline *_poRoute,
                                                     f32x _fPosition)
{
    if (_poRoute && _roRider.m_poWidthRoute == _poRoute && fn_bSameBits(_fPosition, _roRider.m_fWidthPosition))
        return _roRider.m_fTerrainWidth;
    return _roRider.m_fn_fReadRoadWidthAt(_fPosition);
}

// m_fn_vReadTerrainAt with the route's read inline, given the rider's m_fn_poGetRoute(): the
// mover's, at every rider's new position.
[[gnu::always_inline]] inline void fn_vReadTerrainOn(const IRS2_CAbstractCyclist &_roRider, const CSpline *_poRoute,
                                                     f32x _fPosition, f32x &_rfSlope, bool &_rbPaved)
{
    if (_poRoute && _roRider.m_fn_bTerrainKeptAt(_fPosition, _poRoute))
    {
        _rfSlope = _roRider.m_fTerrainSlope;
        _rbPaved = _roRider.m_bTerrainPaved;
    }
    else
        fn_vReadTerrainNotKeptOn(_roRider, _poRoute, _fPosition, _rfSlope, _rbPaved);
}

// m_fn_bMayCrossSprint for every rider every step: inline in the mover.
[[gnu::always_inline]] inline bool fn_bMayCrossSprint(const IRS2_CAbstractCyclist &_roRider, f32x _fNewPosition)
{
    IRS2_CSprintManager *poFixed = _roRider.m_poInRace ? _roRider.m_poInRace->m_poFixedSprints : nullptr;
    if (!poFixed)
        return true;
    const i32x iNext = _roRider.m_iNextSprint;
    if (iNext < 0 || iNext >= poFixed->m_fn_iGetNumSprints())
        return false;
    const IRS2_CSprint *poSprint = poFixed->m_fn_poGetSprint(iNext);
    return poSprint && _fNewPosition > poSprint->m_fn_fGetPosition();
}
} // namespace

bool IRS2_CAbstractCyclist::m_fn_bMayCrossSprint(f32x _fNewPosition) const
{
    return fn_bMayCrossSprint(*this, _fNewPosition);
}

// A rider's speed and place, and the road's width, slope and paved flag where they take him,
// made for several riders before their moves: each one's width sits at the end of a chain of his
// speed, place, route lookups and square root, which made within his move held up everything
// after it. m_poRoute null: no road made.
struct IRS2_CAbstractCyclist::SMoveAhead
{
    // The speed, acceleration and place made.
    f32x m_fSpeed, m_fA;
    const CSpline *m_poRoute;
    f32x m_fPosition;
    f32x m_fDistance;
    f32x m_fRouteSlope;
    i32x m_iPaved;
};

namespace
{
// The share of the forward force a rider's power lets through in the mover (other actors' 0.5).
[[gnu::always_inline]] inline f32x fn_fRiderPush(const IRS2_CAbstractCyclist &_roRider)
{
    f32x fK = 0.5f;
    const f32x fPower = _roRider.m_fCurrentPower;
    if (fPower > 100.0f)
    {
        const f32x fE = fn_fLerp(std::clamp(_roRider.m_oCarac.m_fAcceleration * 0.01f, 0.0f, 1.0f), 1.0f, 2.0f);
        fK = fPower < 105.0f ? fn_fLerp(fn_fRatio(fPower, 100.0f, 105.0f), 0.5f, fE) : fE;
    }
    return fK;
}

// The mover's speed and place: the speed the forward force _fFx makes of the actor's _fSpeedNow
// (_rfSpeed) with its acceleration (_rfA), and the place that speed takes him to from _fPosition.
[[gnu::always_inline]] inline f32x fn_fMovedOn(f32x _fSpeedNow, f32x _fFx, f32x _fK, f32x _fCurve, f32x _fPosition, f32x _fDt,
                                               f32x &_rfSpeed, f32x &_rfA)
{
    f32x fSpeed = std::clamp(std::isfinite(_fSpeedNow) ? _fSpeedNow : 0.0f, 0.0f, 30.0f);
    const f32x fA = std::isfinite(_fFx) ? _fK * _fFx : 0.0f;
    fSpeed = std::clamp(fSpeed + fA * _fDt, 0.0f, 30.0f);
    // Off a bend (most steps) the bend's share is 0 and the speed's excess counts in full: its
    // product by exactly 1 is left out.
    f32x fEffective;
    if (_fCurve - 0.3f <= 0.0f)
        fEffective = 5.555556f + (fSpeed - 5.555556f);
    else
    {
        const f32x fC = std::clamp((_fCurve - 0.3f) / 1.2f, 0.0f, 1.0f);
        const f32x fQ = std::clamp((fSpeed - 5.555556f) * 0.18f, 0.0f, 1.0f);
        fEffective = 5.555556f + (fSpeed - 5.555556f) * (1.0f - 0.9f * fC * fQ);
    }
    _rfSpeed = fSpeed;
    _rfA = fA;
    return _fPosition + fEffective * _fDt;
}

// Where a rider's move will take him, from his fields as they stand, and his route: the first
// half of his SMoveAhead (his move uses the road's answers only where it finds the same place on
// the same route).
[[gnu::always_inline]] inline void fn_vPlaceAhead(const IRS2_CAbstractCyclist &_roRider, f32x _fDt,
                                                  IRS2_CAbstractCyclist::SMoveAhead &_roAhead)
{
    _roAhead.m_fPosition = fn_fMovedOn(_roRider.m_fSpeed, _roRider.m_fForceX, fn_fRiderPush(_roRider), _roRider.m_fCurveFactor,
                                       _roRider.m_fSplinePosition, _fDt, _roAhead.m_fSpeed, _roAhead.m_fA);
    _roAhead.m_poRoute = _roRider.m_fn_poGetRoute();
}

// The second half: the route's answers there (the route null where it has none to make ahead).
[[gnu::always_inline]] inline void fn_vWidthAhead(IRS2_CAbstractCyclist::SMoveAhead &_roAhead)
{
    const CSpline *poRoute = _roAhead.m_poRoute;
    if (poRoute && !poRoute->fnGetEdgeDistanceSlopeAndPavedAhead(_roAhead.m_fPosition, _roAhead.m_fDistance,
                                                                 _roAhead.m_fRouteSlope, _roAhead.m_iPaved))
        _roAhead.m_poRoute = nullptr;
}

// The second half for a batch's riders: four at a time where four in a row ride one route.
[[gnu::always_inline]] inline void fn_vWidthsAhead(IRS2_CAbstractCyclist::SMoveAhead *_poAhead, i32x _iCount)
{
    i32x i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= _iCount; i += 4)
    {
        IRS2_CAbstractCyclist::SMoveAhead *po = _poAhead + i;
        const CSpline *poRoute = po[0].m_poRoute;
        const f32x a4_fPosition[4] = {po[0].m_fPosition, po[1].m_fPosition, po[2].m_fPosition, po[3].m_fPosition};
        f32x a4_fDistance[4], a4_fSlope[4];
        i32x a4_iPaved[4];
        if (poRoute && po[1].m_poRoute == poRoute && po[2].m_poRoute == poRoute && po[3].m_poRoute == poRoute &&
            poRoute->fnGetEdgeDistancesSlopesAndPavedAhead4(a4_fPosition, a4_fDistance, a4_fSlope, a4_iPaved))
            for (i32x k = 0; k < 4; ++k)
            {
                po[k].m_fDistance = a4_fDistance[k];
                po[k].m_fRouteSlope = a4_fSlope[k];
                po[k].m_iPaved = a4_iPaved[k];
            }
        else
            for (i32x k = 0; k < 4; ++k)
                fn_vWidthAhead(po[k]);
    }
#endif
    for (; i < _iCount; ++i)
        fn_vWidthAhead(_poAhead[i]);
}
} // namespace

// The mover of a rider (tbRider, _poRider the rider _poActor is) or of another actor (_poRider
// null): one body, inline in the riders' loop and in the single actor's call.
template <bool tbRider>
[[gnu::always_inline]] inline void IRS2_CAbstractCyclist::s_fn_vMoveOf(IRS2_CSplineActor *_poActor, IRS2_CAbstractCyclist *_poRider,
                                                                       f32x _fDt, bool _bWindNow,
                                                                       IRS2_CyclistCeiling::SRaceFacts *_poFacts,
                                                                       const SMoveAhead *_poAhead, bool &_rbCalledOut)
{
    f32x fFx = 0.0f, fFy = 0.0f;
    IRS2_CAbstractCyclist *poRider = tbRider ? _poRider : nullptr;
    // A rider's forces are read straight (his m_fn_vGetForce is final); other actors are asked.
    if constexpr (tbRider)
        poRider->m_fn_vGetForce(fFx, fFy, _fDt);
    else
        _poActor->m_fn_vGetForce(fFx, fFy, _fDt);
    f32x fLine = std::clamp(std::isfinite(_poActor->m_fLine) ? _poActor->m_fLine : 0.5f, 0.0f, 1.0f);
    const f32x fPosition = _poActor->m_fSplinePosition;
    // The rider's fixed route, read once: nothing before the sprint check below changes the race
    // he rides or its route (the reads in between are const and the race's width answer sets no
    // rider's race).
    const CSpline *poRiderRoute = tbRider ? poRider->m_fn_poGetRoute() : nullptr;
    const f32x fW0 = tbRider ? fn_fRoadWidthHere(*poRider, poRiderRoute, fPosition) : 8.0f;
    f32x fSpeed, fA, fNewPosition;
    // Made ahead, they are taken as made: between the making and here only the earlier riders'
    // moves ran, and a move writes no other rider's fields unless it calls out of the race. Once
    // one has, they are made again from the fields as they stand (the same bits where those held).
    if (tbRider && _poAhead && !_rbCalledOut)
    {
        fSpeed = _poAhead->m_fSpeed;
        fA = _poAhead->m_fA;
        fNewPosition = _poAhead->m_fPosition;
    }
    else
    {
        const f32x fK = tbRider ? fn_fRiderPush(*poRider) : 0.5f;
        const f32x fCurve = tbRider ? poRider->m_fCurveFactor : 0.0f;
        fNewPosition = fn_fMovedOn(_poActor->m_fSpeed, fFx, fK, fCurve, fPosition, _fDt, fSpeed, fA);
    }
    // The width and the terrain where the speed takes him: the slope is kept for the end of the move.
    f32x fWidthThere = 8.0f, fSlopeThere = 0.0f;
    bool bPavedThere = false;
    if constexpr (tbRider)
    {
        // A rider who moves on has neither kept there: both come from one lookup on his route,
        // the answers of the two reads below.
        if (poRiderRoute && !(poRider->m_poWidthRoute == poRiderRoute && fn_bSameBits(fNewPosition, poRider->m_fWidthPosition)) &&
            !poRider->m_fn_bTerrainKeptAt(fNewPosition, poRiderRoute))
        {
            f32x fRouteSlope;
            i32x iPaved;
            if (_poAhead && _poAhead->m_poRoute == poRiderRoute && fn_bSameBits(_poAhead->m_fPosition, fNewPosition))
            {
                fWidthThere = CSpline::fnCheckedRoadWidth(_poAhead->m_fDistance);
                fRouteSlope = _poAhead->m_fRouteSlope;
                iPaved = _poAhead->m_iPaved;
            }
            else
                poRiderRoute->fnGetRoadWidthSlopeAndPaved(fNewPosition, fWidthThere, fRouteSlope, iPaved);
            fn_vTerrainFromRoute(fRouteSlope, iPaved, fSlopeThere, bPavedThere);
        }
        else
        {
            fWidthThere = fn_fRoadWidthThere(*poRider, poRiderRoute, fNewPosition);
            fn_vReadTerrainOn(*poRider, poRiderRoute, fNewPosition, fSlopeThere, bPavedThere);
        }
    }
    f32x fW1 = fWidthThere;
    const f32x fMovedTo = fNewPosition;
    if (bPavedThere)
        fW1 *= 0.7f;
#if defined(__SSE2__)
    {
        // Without branches: whether the road widens under a rider and whether he rides at its
        // edge change from rider to rider, and both branches were found wrong only at the end of
        // the division's chain. The rescale is made always and taken where the road widens;
        // maxps and minps answer their second operand where the first does not win, as
        // std::clamp does (NaN and -0 included). All four lanes hold the same values, so that
        // none is merged with what another held.
        const __m128 xW1 = _mm_set1_ps(fW1), xW0 = _mm_set1_ps(fW0), xHalf = _mm_set1_ps(0.5f), xLine = _mm_set1_ps(fLine);
        const __m128 xWider = _mm_and_ps(_mm_cmpgt_ps(xW1, xW0), _mm_cmpgt_ps(xW1, _mm_setzero_ps()));
        const __m128 xRescaled = _mm_add_ps(_mm_mul_ps(_mm_div_ps(_mm_sub_ps(xLine, xHalf), xW1), xW0), xHalf);
        __m128 xMoved = _mm_or_ps(_mm_and_ps(xWider, xRescaled), _mm_andnot_ps(xWider, xLine));
        if (std::isfinite(fFy))
            xMoved = _mm_add_ps(xMoved, _mm_set1_ps(fSpeed * fFy * _fDt / 30.0f));
        fLine = _mm_cvtss_f32(_mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), xMoved)));
    }
#else
    if (fW1 > fW0 && fW1 > 0.0f)
        fLine = (fLine - 0.5f) / fW1 * fW0 + 0.5f;
    if (std::isfinite(fFy))
        fLine += fSpeed * fFy * _fDt / 30.0f;
    fLine = std::clamp(fLine, 0.0f, 1.0f);
#endif
    _poActor->m_fSplineAcceleration = fA;
    _poActor->m_fSplinePosition = fNewPosition;
    _poActor->m_fSpeed = fSpeed;
    _poActor->m_fLine = fLine;
    if constexpr (!tbRider)
        return;
    // Sprinters in the final sprint keep to their lanes instead of riding through each other.
    const auto fn_bLaneRider = [](const IRS2_CAbstractCyclist *_poRider) {
        return _poRider->m_oCarac.m_fSprint > 75.0f && _poRider->m_iRankInGroup <= 200;
    };
    if (fn_bLaneRider(poRider) && poRider->m_fn_bIsInFinalSprint() && fW1 > 0.0f)
        for (IRS2_CSplineActor *poActor : poRider->m_apoNeighbour)
        {
            IRS2_CAbstractCyclist *poOther = fn_poRider(poActor);
            if (!poOther || poOther == poRider || !fn_bLaneRider(poOther))
                continue;
            const f32x fDx = poOther->m_fSplinePosition - poRider->m_fSplinePosition;
            const f32x fDy = (poOther->m_fLine - poRider->m_fLine) * fW1;
            if (!(std::fabs(fDy) < 1.0f && fDx > 0.0f && fDx < 1.9f))
                continue;
            f32x fMove = 0.0f, fLineMove = 0.0f;
            if (fDy == 0.0f)
                fMove = fDx - 1.9f;
            else
            {
                const f32x fR = fDx / std::fabs(fDy);
                if (fR > 1.9f)
                {
                    fMove = fDx - 1.9f;
                    fLineMove = fDy * (1.0f - 1.9f / fDx) / fW1;
                }
                else
                {
                    fMove = fDx - fR;
                    fLineMove = (fDy > 0.0f ? fDy - 1.0f : fDy + 1.0f) / fW1;
                }
            }
            poRider->m_fSplinePosition += fMove;
            poRider->m_fLine = std::clamp(poRider->m_fLine + fLineMove, 0.0f, 1.0f);
        }
    fNewPosition = poRider->m_fSplinePosition;
    const i32x iSprintBefore = poRider->m_iNextSprint;
    bool bSprintChecked = false;
    if (fn_bMayCrossSprint(*poRider, fNewPosition))
    {
        poRider->m_fn_vCheckSprint(fNewPosition);
        bSprintChecked = _rbCalledOut = true;
    }
    // The terrain where he now stands, read once (the lane keeping may have moved him on; a
    // sprint line crossed may have called out of the race, so the slope is read again then).
    const bool bStill = std::bit_cast<ui32x>(fNewPosition) == std::bit_cast<ui32x>(fMovedTo);
    const f32x fSlope =
        bStill && poRider->m_iNextSprint == iSprintBefore ? fSlopeThere : poRider->m_fn_fGetSlopeAt(fNewPosition);
    const bool bPaved = bStill ? bPavedThere : poRider->m_fn_bIsPavedAt(fNewPosition);
    // A sprint line crossed may have called out of the race: the route is asked again then.
    if (const CSpline *poRoute = bSprintChecked ? poRider->m_fn_poGetRoute() : poRiderRoute)
    {
        // The next step's forces read the terrain where he now stands.
        poRider->m_fTerrainPosition = fNewPosition;
        poRider->m_fTerrainSlope = fSlope;
        poRider->m_bTerrainPaved = bPaved;
        poRider->m_poTerrainRoute = poRoute;
        poRider->m_bTerrainKept = true;
        // The lane keeping may have moved him on: the width is kept only where it was read.
        if (std::bit_cast<ui32x>(fNewPosition) == std::bit_cast<ui32x>(fMovedTo))
        {
            poRider->m_fWidthPosition = fNewPosition;
            poRider->m_fTerrainWidth = fWidthThere;
            poRider->m_poWidthRoute = poRoute;
            IRS2_CSplineActor::s_fn_vKeepRoadWidth(poRoute, fNewPosition, fWidthThere);
        }
    }
    // m_fn_fComputeMaxPower, inline: every rider's ceiling every step.
    const f32x fCeilingSlope = poRider->m_iRaceKind == 0 ? fSlope : 0.0f;
    f32x fMaxPower;
    bool bMade;
    if (_poFacts)
    {
        // A sprint line crossed may have called out of the race: its facts are read again then.
        if (bSprintChecked || _poFacts->m_poRead != poRider->m_poInRace)
            IRS2_CyclistCeiling::fn_vReadRaceFacts(poRider->m_poInRace, *_poFacts);
        bMade = IRS2_CyclistCeiling::fn_bComputeMaxPowerWithFacts(*poRider, *_poFacts, fNewPosition, fCeilingSlope, fMaxPower);
    }
    else
        bMade = IRS2_CyclistCeiling::fn_bComputeMaxPowerWithoutCall(*poRider, fNewPosition, fCeilingSlope, fMaxPower);
    if (!bMade)
    {
        fMaxPower = poRider->m_fn_fComputeMaxPowerAsked(fNewPosition, fCeilingSlope);
        // The asked way calls out: the next rider reads the race again.
        if (_poFacts)
            _poFacts->m_fn_vForget();
        _rbCalledOut = true;
    }
    poRider->m_fMaxPower = fMaxPower;
    // Both answers come from the slope and the paved flag alone, which hold over a route sample:
    // made again only where one of the two differs from those they were made from.
    if (!(poRider->m_bSlopeAnswersKept && fn_bSameBits(fSlope, poRider->m_fSlopeAnswersFrom) && bPaved == poRider->m_bSlopeAnswersPaved))
    {
        poRider->m_fKeptDraftingFactor = s_fn_fGetDraftingFactor(fSlope, bPaved);
        poRider->m_fKeptAttackPower = fn_fAttackPower(fSlope);
        poRider->m_fSlopeAnswersFrom = fSlope;
        poRider->m_bSlopeAnswersPaved = bPaved;
        poRider->m_bSlopeAnswersKept = true;
    }
    poRider->m_fDraftingFactor = poRider->m_fKeptDraftingFactor;
    poRider->m_fMovedPosition = fNewPosition;
    poRider->m_fMovedSlope = fSlope;
    if (_bWindNow)
        poRider->m_fn_vUpdateWindAlongRoute();
    poRider->m_fAttackPower = poRider->m_fKeptAttackPower;
}

void IRS2_CAbstractCyclist::s_fn_vMoveActor(IRS2_CSplineActor *_poActor, f32x _fDt, bool _bWindNow)
{
    bool bCalledOut = true;
    if (IRS2_CAbstractCyclist *poRider = fn_poRider(_poActor))
        s_fn_vMoveOf<true>(_poActor, poRider, _fDt, _bWindNow, nullptr, nullptr, bCalledOut);
    else
        s_fn_vMoveOf<false>(_poActor, nullptr, _fDt, _bWindNow, nullptr, nullptr, bCalledOut);
}

void IRS2_CAbstractCyclist::s_fn_vSenseAndMoveRiders(IRS2_CAbstractCyclist *const *_ppoRiders, i32x _iCount, f32x _fDt)
{
    // The riders mostly ride one race: what the ceiling reads of it is read once.
    IRS2_CyclistCeiling::SRaceFacts oFacts;
    // The speeds, places and roads ahead of a few riders are made before their moves, side by side.
    constexpr i32x iAhead = 16;
    SMoveAhead a_oAhead[iAhead];
    for (i32x iFirst = 0; iFirst < _iCount; iFirst += iAhead)
    {
        const i32x iEnd = std::min(_iCount, iFirst + iAhead);
        // The lines of the riders' fields that only their moves read (the défaillance and the
        // sensation's, the kept road and terrain, the abilities and the kept ceiling) are asked
        // for first: they come in while the passes ahead run instead of holding up the moves.
        for (i32x i = iFirst; i < iEnd; ++i)
        {
            const IRS2_CAbstractCyclist &ro = *_ppoRiders[i];
            __builtin_prefetch(&ro.m_fDefaillanceTimeLeft);
            __builtin_prefetch(&ro.m_fWidthPosition);
            __builtin_prefetch(&ro.m_oKeptCeiling);
        }
        // Two passes: each one's chains are short enough for several riders' to overlap.
        for (i32x i = iFirst; i < iEnd; ++i)
            fn_vPlaceAhead(*_ppoRiders[i], _fDt, a_oAhead[i - iFirst]);
        fn_vWidthsAhead(a_oAhead, iEnd - iFirst);
        // A rider's sensation is his own: it writes nothing his move is made from.
        bool bCalledOut = false;
        for (i32x i = iFirst; i < iEnd; ++i)
        {
            IRS2_CAbstractCyclist &roRider = *_ppoRiders[i];
            roRider.m_fn_vUpdateSensation(_fDt);
            s_fn_vMoveOf<true>(&static_cast<IRS2_CSplineActor &>(roRider), &roRider, _fDt, false, &oFacts, &a_oAhead[i - iFirst],
                               bCalledOut);
        }
        // The winds where they now stand, while their lines are still at hand (each rider's
        // winds are his own: no move reads another's).
        s_fn_vUpdateWindsAlongRoute(_ppoRiders + iFirst, iEnd - iFirst);
    }
}

bool IRS2_CAbstractCyclist::m_fn_bIsInFinalSprint() const
{
    IRS2_CSprintManager *poSprints = m_poInRace ? m_poInRace->m_fn_poGetSprints() : nullptr;
    const IRS2_CSprint *poSprint = m_fn_poGetNextSprint();
    if (!poSprint || poSprints->m_fn_iGetNumSprints() != m_iNextSprint + 1)
        return false;
    // The distance first: whether the stage ends uphill is a database read.
    return poSprint->m_fn_fGetPosition() - m_fSplinePosition <= 2.0f * poSprint->m_fn_fGetLaunchDistance() &&
           !m_poInRace->m_fn_bIsClimbFinish();
}
