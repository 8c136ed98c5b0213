// The border objects field: its lattice rows, the walk over the cells, the density and the
// jitter and heading of each object.
#include "stagebuilder/RoadBorderObjectsField.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "gfshader/GFBinaryShader.h"
#include "platform/Plat_Clock.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/RoadBorderObject.h"
#include "stagebuilder/RoadSpline.h"
#include <algorithm>
#include <cmath>

// Scatters objects over a strip beside a road, on rows of points parallel to a position spline. An
// init call copies the template values and sets the splines, fnSetSection can then narrow the
// stretch, and PreCompute builds the tables of spline parameters and heights, which must be
// rebuilt after either of the other two. Repeated GetNextCoord calls walk the cells, keep or drop
// each one by a random draw against the local density, and return a jittered position and heading
// until the rows run out. The draws come from one static generator shared by the fields.
CRandom *RoadBorderObjectsField::m_poRandom = nullptr;

namespace
{
const f32x s_fPi = 3.14159265f;
}

RoadBorderObjectsField::RoadBorderObjectsField()
    : m_poOwner(nullptr), m_fSpacing(0.0f), m_fJitterRadius(0.0f), m_fDepth(0.0f), m_fDensity(0.0f),
      m_fNoiseStrength(0.0f), m_fBorderOffset(0.0f), m_fOffsetBegin(0.0f), m_fOffsetEnd(0.0f), m_fSplineLength(0.0f),
      m_fRoadLength(0.0f), m_poDistanceSpline(nullptr), m_poPositionSpline(nullptr), m_poHeightSpline(nullptr),
      m_iSide(0), m_fDensityScale(1.0f), m_bConstantZ(false), m_fConstantZ(0.0f), m_fRowSpacing(0.0f),
      m_uiNumRows(0), m_uiRow(0), m_uiIndex(0), m_fCurrentOffset(0.0f), m_poNoise(new GFPerlinNoise)
{
    m_poNoise->Init();
}

RoadBorderObjectsField::~RoadBorderObjectsField() = default;

void RoadBorderObjectsField::s_fn_vCreateRandom()
{
    ZV_ASSERT(m_poRandom==NULL, "unique random error");
    delete m_poRandom;
    // Seeded from the clock, unlike the fixed seed in RoadBorderObject, so two runs can scatter
    // objects differently.
    m_poRandom = new CRandomUnique(Plat_fn_uiTimeGetTime());
}

void RoadBorderObjectsField::s_fn_vDestroyRandom()
{
    delete m_poRandom;
    m_poRandom = nullptr;
}

f32x RoadBorderObjectsField::fnDraw01() const
{
    ZV_ASSERT(m_poRandom != nullptr, "Border object error: random generator not created");
    return m_poRandom ? m_poRandom->m_fn_fRand01() : 0.0f;
}

// Without a generator the lower bound comes back. The jitter draws in GetNextCoord are then -1 and
// -1, outside the unit disk, so objects stay unjittered.
f32x RoadBorderObjectsField::fnDrawRange(f32x _fMin, f32x _fMax) const
{
    ZV_ASSERT(m_poRandom != nullptr, "Border object error: random generator not created");
    return m_poRandom ? m_poRandom->m_fn_fRandRange(_fMin, _fMax) : _fMin;
}

i32x RoadBorderObjectsField::fnDrawRange(i32x _iMin, i32x _iMax) const
{
    ZV_ASSERT(m_poRandom != nullptr, "Border object error: random generator not created");
    return m_poRandom ? m_poRandom->m_fn_iRandRange(_iMin, _iMax) : _iMin;
}

void RoadBorderObjectsField::fnCopyTemplate(RoadBorderData *_poOwner, const RoadBorderObject *_poTemplate)
{
    m_poOwner = _poOwner;
    // The step along a row uses m_fSize, not m_fLength: size 2 and space 1 give a step of 3 and a
    // jitter radius of 1.
    m_fSpacing = _poTemplate->m_fSpace + _poTemplate->m_fSize;
    m_fJitterRadius = _poTemplate->m_fSpace;
    m_fDepth = _poTemplate->m_fDistance;
    m_fDensity = _poTemplate->m_fDensity;
    m_fNoiseStrength = _poTemplate->m_fNoiseStrength;
    m_fBorderOffset = _poTemplate->m_fBorderOffset;
}

// A null template or spline is refused before anything changes. The section starts as the whole
// spline, and fnUpdateRows comes after fnCopyTemplate because it needs the spacing and depth.
bool RoadBorderObjectsField::fnInitOnSplines(RoadBorderData *_poOwner, const RoadBorderObject *_poTemplate,
                                             f32x _fRoadLength, CRoadSpline *_poDistanceSpline,
                                             CRoadSpline *_poPositionSpline, CRoadSpline *_poHeightSpline, i32x _iSide)
{
    if (!_poTemplate || !_poDistanceSpline || !_poPositionSpline || !_poHeightSpline)
        return false;
    fnCopyTemplate(_poOwner, _poTemplate);
    m_fRoadLength = _fRoadLength;
    m_poDistanceSpline = _poDistanceSpline;
    m_poPositionSpline = _poPositionSpline;
    m_poHeightSpline = _poHeightSpline;
    m_iSide = _iSide;
    m_fSplineLength = m_fOffsetEnd = _poPositionSpline->fnGetLength(0.0f, 1.0f);
    m_fOffsetBegin = 0.0f;
    m_bConstantZ = false;
    fnUpdateRows();
    m_uiRow = m_uiIndex = 0;
    m_fCurrentOffset = 0.0f;
    return true;
}

bool RoadBorderObjectsField::fnInitConstantZ(RoadBorderData *_poOwner, const RoadBorderObject *_poTemplate, f32x _fLength,
                                             CRoadSpline *_poPositionSpline, f32x _fZ, i32x _iSide)
{
    if (!_poTemplate || !_poPositionSpline)
        return false;
    fnCopyTemplate(_poOwner, _poTemplate);
    m_fRoadLength = _fLength;
    m_poDistanceSpline = nullptr;
    m_poPositionSpline = _poPositionSpline;
    m_poHeightSpline = nullptr;
    m_iSide = _iSide;
    m_fSplineLength = m_fOffsetEnd = _poPositionSpline->fnGetLength(0.0f, 1.0f);
    m_fOffsetBegin = 0.0f;
    m_fConstantZ = _fZ;
    m_bConstantZ = true;
    fnUpdateRows();
    m_uiRow = m_uiIndex = 0;
    m_fCurrentOffset = 0.0f;
    return true;
}

void RoadBorderObjectsField::fnUpdateRows()
{
    // Rows this far apart, with odd ones shifted by half a step, form equilateral triangles.
    // Spacing 2 gives 1.732, and a depth of 10 then holds 10 / 1.732, cut to 5 rows.
    m_fRowSpacing = std::sqrt(3.0f) * m_fSpacing * 0.5f;
    m_uiNumRows = 0;
    // The tests here are negated so that NaN fails them too. m_uiNumRows is already 0, so an early
    // return leaves a field that yields nothing.
    if (!(m_fSpacing > ms_fMinSpacing))
    {
        ZV_ASSERT(false, fn_szFormat("Border objects error: field spacing %g cannot advance.", f64x(m_fSpacing)));
        return;
    }
    const f32x fRows = m_fDepth / m_fRowSpacing;
    if (!(fRows >= 0.0f))
        return;
    if (!(fRows <= f32x(ms_uiMaxRows)))
    {
        ZV_ASSERT(false, fn_szFormat("Border objects error: field depth %g gives too many rows.", f64x(m_fDepth)));
        return;
    }
    m_uiNumRows = ui32x(fRows);
}

// Restarts the walk but leaves the tables alone, so PreCompute has to follow. A refused section
// keeps the previous one.
bool RoadBorderObjectsField::fnSetSection(f32x fOffsetBegin, f32x fOffsetEnd)
{
    ZV_ASSERT(fOffsetBegin < fOffsetEnd, "Border object error : Unvalid section for objects field.");
    // An empty or reversed section would give a negative cell count; it is refused like one
    // outside the spline.
    if (!(fOffsetBegin < fOffsetEnd) || fOffsetBegin < 0.0f || fOffsetBegin >= m_fSplineLength || fOffsetEnd <= 0.0f ||
        fOffsetEnd > m_fSplineLength)
        return false;
    m_fOffsetBegin = fOffsetBegin;
    m_fOffsetEnd = fOffsetEnd;
    m_uiRow = 0;
    m_uiIndex = 0;
    m_fCurrentOffset = fOffsetBegin;
    return true;
}

// Adds the distance spline's length between the previous parameter and this one, then reads the
// height spline at that share of the total: 30 out of 120 reads it at 0.25. The caller must start
// both running values at 0 and pass parameters in rising order.
f32x RoadBorderObjectsField::fnGetHeight(f32x _fParameter, f32x &_rfAccumulated, f32x &_rfPrevious) const
{
    _rfAccumulated += m_poDistanceSpline->fnGetLength(_rfPrevious, _fParameter);
    _rfPrevious = _fParameter;
    const f32x fDistanceLength = m_poDistanceSpline->fnGetLength(0.0f, 1.0f);
    NiPoint3 kPoint;
    m_poHeightSpline->fnGetCachedPointAtDistanceRatio(fDistanceLength > 0.0f ? _rfAccumulated / fDistanceLength : 0.0f,
                                                      &kPoint);
    return kPoint.z;
}

void RoadBorderObjectsField::PreCompute()
{
    m_aParamsXYFirstRow.clear();
    m_aParamsXYSecondRow.clear();
    m_aZFirstRow.clear();
    m_aZSecondRow.clear();
    if (!(m_fSpacing > ms_fMinSpacing) || !m_poPositionSpline || !(m_fSplineLength > 0.0f))
    {
        // Zero rows make fnAdvance stop at once. fnSetSection does not bring them back; a new init
        // call does.
        m_uiNumRows = 0;
        return;
    }
    const f32x fCells = (m_fOffsetEnd - m_fOffsetBegin) / m_fSpacing;
    if (!(fCells >= 0.0f) || fCells > f32x(ms_uiMaxCells) || f32x(m_uiNumRows + 1) * fCells > f32x(ms_uiMaxCells))
    {
        ZV_ASSERT(false, fn_szFormat("Border objects error: field section [%g, %g] gives too many cells.",
                                     f64x(m_fOffsetBegin), f64x(m_fOffsetEnd)));
        m_uiNumRows = 0;
        return;
    }
    // A section of 10 with spacing 3 gets 3 cells, at 0, 3 and 6 from its start. A section shorter
    // than the spacing still gets one.
    ui32x n = ui32x(fCells);
    if (n == 0)
        n = 1;
    NiPoint3 kPoint;
    for (ui32x i = 0; i < n; i++)
        m_aParamsXYFirstRow.push_back(m_poPositionSpline->fnGetCachedPointAtDistanceRatio(
            (m_fOffsetBegin + m_fSpacing * f32x(i)) / m_fSplineLength, &kPoint));
    const bool bHeights = !m_bConstantZ && m_poDistanceSpline && m_poHeightSpline;
    f32x fAccumulated = 0.0f, fPrevious = 0.0f;
    if (bHeights)
        for (f32x u : m_aParamsXYFirstRow)
            m_aZFirstRow.push_back(fnGetHeight(u, fAccumulated, fPrevious));
    // A single point has no neighbour to average with, so the odd row samples half a spacing
    // further on. Its height needs fresh running values because the measuring starts again from
    // parameter 0.
    if (n == 1)
    {
        const f32x u = m_poPositionSpline->fnGetCachedPointAtDistanceRatio(
            (m_fOffsetBegin + m_fSpacing * 0.5f) / m_fSplineLength, &kPoint);
        m_aParamsXYSecondRow.push_back(u);
        if (bHeights)
        {
            f32x fAccumulatedSecond = 0.0f, fPreviousSecond = 0.0f;
            m_aZSecondRow.push_back(fnGetHeight(u, fAccumulatedSecond, fPreviousSecond));
        }
        return;
    }
    for (ui32x i = 0; i + 1 < n; i++)
        m_aParamsXYSecondRow.push_back((m_aParamsXYFirstRow[i] + m_aParamsXYFirstRow[i + 1]) * 0.5f);
    // The last odd point has no right neighbour and is extrapolated: first-row parameters 0.2 and
    // 0.4 give 0.3, then 2 * 0.4 - 0.3 = 0.5. The cap keeps it on the spline; heights below follow
    // the same rule without a cap.
    m_aParamsXYSecondRow.push_back(
        std::min(2.0f * m_aParamsXYFirstRow[n - 1] - m_aParamsXYSecondRow[n - 2], 1.0f));
    if (bHeights)
    {
        for (ui32x i = 0; i + 1 < n; i++)
            m_aZSecondRow.push_back((m_aZFirstRow[i] + m_aZFirstRow[i + 1]) * 0.5f);
        m_aZSecondRow.push_back(2.0f * m_aZFirstRow[n - 1] - m_aZSecondRow[n - 2]);
    }
}

i32x RoadBorderObjectsField::fnPreCompute()
{
    PreCompute();
    return 1;
}

bool RoadBorderObjectsField::fnAdvance()
{
    if (m_uiRow >= m_uiNumRows)
        return false;
    m_fCurrentOffset += m_fSpacing;
    m_uiIndex += 1;
    if (m_uiIndex < m_aParamsXYFirstRow.size())
        return true;
    m_uiRow += 1;
    m_uiIndex = 0;
    // Odd rows start half a step on: with a section from 10 and spacing 4, they begin at 12 and
    // even rows at 10.
    m_fCurrentOffset = m_fOffsetBegin + ((m_uiRow & 1) ? m_fSpacing * 0.5f : 0.0f);
    return true;
}

f32x RoadBorderObjectsField::fnGetDensity() const
{
    const f32x fRows = m_uiNumRows ? f32x(m_uiNumRows) : 1.0f;
    // Cubing the fade thins the field quickly away from the road: with 5 rows, row 0 keeps 1 and
    // row 1 keeps 0.8 cubed, or 0.512.
    const f32x fFade = 1.0f - f32x(m_uiRow) / fRows;
    const f32x F = fFade * fFade * fFade;
    f32x N = 0.0f;
    if (m_fNoiseStrength > 0.0001f && m_poNoise)
    {
        // The noise wavelength g runs through 120, 60, 30 and 15. The sum is halved before each
        // new octave is added, so the shortest wavelength weighs most.
        f32x g = 2.0f * 2.0f * 2.0f * 15.0f;
        for (i32x iOctave = 0; iOctave < 4; iOctave++)
        {
            const f32x x = (m_fCurrentOffset / m_fSplineLength) * (m_fSplineLength / g);
            const f32x y = m_fDepth * f32x(m_uiRow) / fRows;
            N = m_poNoise->Noise2D(x, y) * 3.33f + N * 0.5f;
            g = g * 0.5f;
        }
    }
    const f32x fFactor = m_poOwner ? m_poOwner->m_fDensityFactor : 1.0f;
    const f32x fLevel = m_poOwner ? m_poOwner->m_fAudienceLevelFactor : 5.0f;
    // The cap applies before the fade: a product of 8 under a level of 5, in row 1 of 5, gives 5 *
    // 0.512 = 2.56.
    const f32x d = std::min(fFactor * m_fDensityScale * m_fDensity, fLevel) * F;
    if (d < 1.0f)
    {
        // Below a density of 1 the noise is bent towards a steeper curve, more so the lower d is.
        // For N = 0 and d = 0.5, p is 0.1296 and N becomes -0.7408 * 0.5 = -0.3704, so at strength
        // 1 the result is about 0.315.
        const f32x p = std::pow((N + 1.0f) * 0.6f, 4.0f);
        N = (2.0f * p - 1.0f) * (1.0f - d) + d * N;
    }
    const f32x f = N * d * m_fNoiseStrength;
    // Noise can move the density by at most 1 either way, however large the strength.
    return f > 1.0f ? d + 1.0f : d + std::max(f, -1.0f);
}

bool RoadBorderObjectsField::GetNextCoord(NiPoint3 *_pkPosition, NiMatrix3 *_pkRotation, f32x *_pfParameter,
                                          f32x *_pfLateral)
{
    static const char *const s_szOrder =
        "Border object error : RoadBorderObjectsField::PreCompute() must be called before "
        "RoadBorderObjectsField::GetNextCoord().";
    ZV_ASSERT(m_bConstantZ || m_aParamsXYFirstRow.size(), s_szOrder);
    ZV_ASSERT(m_bConstantZ || m_aParamsXYSecondRow.size(), s_szOrder);
    ZV_ASSERT(m_bConstantZ || m_aZFirstRow.size(), s_szOrder);
    ZV_ASSERT(m_bConstantZ || m_aZSecondRow.size(), s_szOrder);
    // Without its rows the walk has nothing to read, whatever the assertion switch says.
    if (m_aParamsXYFirstRow.empty() || m_aParamsXYSecondRow.size() != m_aParamsXYFirstRow.size() ||
        (!m_bConstantZ && (m_aZFirstRow.size() != m_aParamsXYFirstRow.size() ||
                           m_aZSecondRow.size() != m_aParamsXYFirstRow.size())))
        return false;
    // A cell with density 0.3 is kept when its draw is 0.3 or less. Dropped cells are skipped for
    // good, and the loop ends because fnAdvance runs out of rows.
    for (;;)
    {
        if (!fnAdvance())
            return false;
        const f32x r = fnDraw01();
        if (fnGetDensity() >= r)
            break;
    }
    const bool bOdd = (m_uiRow & 1) != 0;
    const f32x u = bOdd ? m_aParamsXYSecondRow[m_uiIndex] : m_aParamsXYFirstRow[m_uiIndex];
    NiPoint3 kPosition;
    m_poPositionSpline->fnGetPointAt(u, &kPosition);
    kPosition.z = m_bConstantZ ? m_fConstantZ : (bOdd ? m_aZSecondRow[m_uiIndex] : m_aZFirstRow[m_uiIndex]);

    NiPoint3 kTangent;
    m_poPositionSpline->fnGetTangent(u, &kTangent);
    // For a tangent along +x this gives (0, -1, 0), the right-hand side of travel; side 1 flips it
    // to the left. The row offset below counts as a true distance only with a level tangent of
    // unit length.
    NiPoint3 kNormal = kTangent.Cross(NiPoint3::UNIT_Z);
    if (m_iSide == 1)
        kNormal = -kNormal;
    const f32x fLateral = f32x(m_uiRow) * m_fRowSpacing + m_fBorderOffset;
    kPosition += kNormal * fLateral;

    // A fair generator lands in the half disk within a few draws; a generator stuck outside it
    // leaves the object unjittered rather than the build waiting for ever.
    f32x a = 0.0f, b = 0.0f;
    for (i32x iTry = 0; iTry < 1000; iTry++)
    {
        const f32x fA = fnDrawRange(-1.0f, 1.0f);
        const f32x fB = fnDrawRange(-1.0f, 1.0f);
        // In row 0, draws that point against the normal are refused as well, so jitter cannot push
        // the first objects back towards the road.
        if (fA * fA + fB * fB > 1.0f || (m_uiRow == 0 && fA * kNormal.x + fB * kNormal.y < 0.0f))
            continue;
        a = fA;
        b = fB;
        break;
    }
    kPosition.x += a * m_fJitterRadius;
    kPosition.y += b * m_fJitterRadius;

    f32x h = 0.0f;
    // Finds the angle h for which a unit normal equals (-sin h, -cos h). asin covers only half a
    // circle, so a positive y is folded into the other half below. The clamp keeps rounding from
    // taking asin outside its domain, which would give NaN.
    if (std::fabs(kNormal.x) > 0.001f)
        h = std::asin(std::clamp(-kNormal.x, -1.0f, 1.0f));
    if (kNormal.y > 0.0f)
        h = -(h + s_fPi);
    h = h - s_fPi / 2.0f;
    // The draw decides which way the object turns from its base heading: up to 30 degrees one way,
    // or up to 18 degrees the other way when k is 0. The two sides of the road mirror each other.
    const i32x k = fnDrawRange(0, 4);
    f32x fTurn;
    if (m_iSide == 1)
        fTurn = k == 0 ? fnDrawRange(-0.1f * s_fPi, 0.0f) : fnDrawRange(0.0f, s_fPi / 6.0f);
    else
        fTurn = k != 0 ? fnDrawRange(-s_fPi / 6.0f, 0.0f) : fnDrawRange(0.0f, 0.1f * s_fPi);
    if (_pkRotation)
        _pkRotation->MakeZRotation(h + fTurn);
    if (_pkPosition)
        *_pkPosition = kPosition;
    if (_pfParameter)
        *_pfParameter = u;
    // This is the row's distance without the jitter, so it can differ from where the object
    // stands.
    if (_pfLateral)
        *_pfLateral = fLateral;
    return true;
}
