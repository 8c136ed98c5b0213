// Path animation: segment lookup by key fraction or by arc length, the follow frame with
// smoothing and banking, and the shared NIF form of the interpolator and the controller.
#include "engine/animation/NiPath.h"
#include "engine/animation/NiKeyEditing.h"
#include "engine/main/NiAVObject.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <cmath>
#include <cstring>

// Moves an object along a keyed curve. Fraction keys turn time into a path fraction, FindSegment
// turns that into a segment index and a parameter within the segment, and Position and
// FollowMatrix evaluate the curve there. NiPathState holds the keys, flags, arc-length table and
// search hints for both users: the interpolator returns a transform, the controller writes to its
// target. CanMove must hold before sampling, and when loading, Link must follow Load, because it
// fetches the key data and works out the maximum curvature.
typedef NiAnimationKey NK;
typedef NiKeyFunctionTables NT;

NiImplementRTTI(NiPathInterpolator, NiKeyBasedInterpolator);
NiImplementRTTI(NiPathController, NiTimeController);

namespace
{
// Files from this version on store the path flags in a field of their own;
// NiPathController::LoadBinary takes them from the controller's flags in older ones.
constexpr ui32x VERSION_OWN_FLAGS = NiStream::MakeVersion(10, 0, 1, 2);
constexpr ui32x MAX_NEWTON_STEPS = 32;
constexpr f32x PI = 3.14159265358979f;

// Sample points and weights of five-point Gauss quadrature over 0 to 1. The weights add up to 1,
// so a constant speed is integrated exactly, apart from rounding.
const f32x s_afGaussNodes[5] = {0.04691008f, 0.23076534f, 0.5f, 0.76923466f, 0.95308992f};
const f32x s_afGaussWeights[5] = {0.11846344f, 0.23931433f, 0.28444445f, 0.23931433f, 0.11846344f};

NiPoint3 Column(const NiMatrix3 &_rkM, ui32x _uiCol)
{
    NiPoint3 kCol;
    _rkM.GetCol(_uiCol, kCol);
    return kCol;
}

NiPoint3 Unit(const NiPoint3 &_rkV)
{
    NiPoint3 kV = _rkV;
    kV.Unitize();
    return kV;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Shared state

NiPathState::~NiPathState()
{
    delete[] m_pfPartialLength;
}

// PathFraction, KeyPosition and the curve functions use the data pointers without checking them,
// so callers ask here first.
bool NiPathState::CanMove() const
{
    return m_spPctData && m_spPctData->GetNumKeys() && m_spPctData->GetKeys() && m_spPathData &&
           m_spPathData->GetNumKeys() && m_spPathData->GetKeys();
}

// The keys' times are animation times and their values are path fractions. m_uiLastPctIdx carries
// the last key index from call to call, so it must be reset when the keys are replaced.
f32x NiPathState::PathFraction(f32x _fTime)
{
    return SampleFloatKeys(_fTime, m_spPctData->GetKeys(), m_spPctData->GetKeyType(), m_spPctData->GetNumKeys(),
                           m_uiLastPctIdx, m_spPctData->GetKeySize());
}

NiPoint3 NiPathState::KeyPosition(ui32x _uiIndex) const
{
    return static_cast<const NiPosKey *>(
               NK::GetKeyAt(m_spPathData->GetKeys(), _uiIndex, m_spPathData->GetKeySize()))
        ->m_kPos;
}

// Needs a key after _uiI, so the index may be at most the key count minus 2. A key type without an
// interpolation function holds the position of key _uiI for the whole segment.
NiPoint3 NiPathState::Position(ui32x _uiI, f32x _fU) const
{
    NT::InterpFunction pfn = NT::Entry(NT::ms_apfnInterpolate, NK::POSKEY, m_spPathData->GetKeyType());
    if (!pfn)
        return KeyPosition(_uiI);
    ui8x ucSize = m_spPathData->GetKeySize();
    NiPoint3 kResult;
    pfn(_fU, NK::GetKeyAt(m_spPathData->GetKeys(), _uiI, ucSize), NK::GetKeyAt(m_spPathData->GetKeys(), _uiI + 1, ucSize),
        &kResult);
    return kResult;
}

// The change of position per unit of _fU, not per second; its length is the speed that the
// arc-length code integrates. It is zero for key types without a derivative function, which makes
// their segments count as having no length.
NiPoint3 NiPathState::Derivative(ui32x _uiI, f32x _fU) const
{
    NT::DerivativeFunction pfn = NT::Entry(NT::ms_apfnFirstDerivative, NK::POSKEY, m_spPathData->GetKeyType());
    NiPoint3 kResult = NiPoint3::ZERO;
    if (pfn)
    {
        ui8x ucSize = m_spPathData->GetKeySize();
        pfn(_fU, NK::GetKeyAt(m_spPathData->GetKeys(), _uiI, ucSize),
            NK::GetKeyAt(m_spPathData->GetKeys(), _uiI + 1, ucSize), kResult);
    }
    return kResult;
}

void NiPathState::Frame(ui32x _uiI, f32x _fU, NiPoint3 &_rkT, NiPoint3 &_rkN, NiPoint3 &_rkB, f32x &_rfC) const
{
    ui8x ucSize = m_spPathData->GetKeySize();
    PosCoordinateFrame(_fU, NK::GetKeyAt(m_spPathData->GetKeys(), _uiI, ucSize),
                       NK::GetKeyAt(m_spPathData->GetKeys(), _uiI + 1, ucSize), m_spPathData->GetKeyType(), _rkT,
                       _rkN, _rkB, _rfC);
}

// Integrates the speed from 0 to _fU by scaling the sample points into that span and multiplying
// the weighted sum by _fU. At a constant speed of 10, _fU = 0.5 gives 0.5 * 10 = 5.
f32x NiPathState::SegmentLength(ui32x _uiI, f32x _fU) const
{
    f32x fSum = 0.0f;
    for (ui32x ui = 0; ui < 5; ui++)
        fSum += s_afGaussWeights[ui] * Derivative(_uiI, _fU * s_afGaussNodes[ui]).Length();
    return _fU * fSum;
}

void NiPathState::BuildArcLengthTable()
{
    // A length of 0 or more means the table is done. To force a rebuild after the keys change,
    // m_fTotalLength must first be set to a negative value, as Link does.
    if (m_fTotalLength >= 0.0f)
        return;
    delete[] m_pfPartialLength;
    m_pfPartialLength = nullptr;
    ui32x uiCount = PathKeyCount();
    if (!uiCount || !m_spPathData->GetKeys())
    {
        // Without keys the length is 0 rather than negative, so the work is not tried again at
        // each lookup; the table stays null.
        m_fTotalLength = 0.0f;
        SetFlag(NOT_COMPUTED_MASK, false);
        return;
    }
    m_pfPartialLength = new f32x[uiCount];
    m_pfPartialLength[0] = 0.0f;
    // Entry n is the distance from the start to key n. Segments of length 3, 4 and 5 give 0, 3, 7,
    // 12, and the last entry is the total.
    for (ui32x ui = 0; ui + 1 < uiCount; ui++)
        m_pfPartialLength[ui + 1] = m_pfPartialLength[ui] + SegmentLength(ui, 1.0f);
    m_fTotalLength = m_pfPartialLength[uiCount - 1];
    SetFlag(NOT_COMPUTED_MASK, false);
}

// Turns a fraction of the whole length into a segment and its parameter, so that even steps in the
// fraction give even steps along the curve. Needs at least two keys, which FindSegment has
// checked, because the end case uses the count minus 2.
void NiPathState::LookupArcLength(f32x _fFraction, ui32x &_ruiI, f32x &_rfU)
{
    BuildArcLengthTable();
    ui32x uiCount = PathKeyCount();
    f32x fP = _fFraction;
    _ruiI = 0;
    _rfU = 0.0f;
    m_uiNewtonSteps = 0;
    if (fP == 0.0f || !m_pfPartialLength)
        return;
    // Fractions outside 0 to 1 wrap around: -0.25 becomes 0.75 and 1.25 becomes 0.25. Exactly 1 is
    // handled in between and stays at the end of the path instead of wrapping to its start.
    if (fP < 0.0f)
        fP = std::fmod(fP, 1.0f) + 1.0f;
    if (fP == 1.0f)
    {
        _ruiI = uiCount - 2;
        _rfU = 1.0f;
        return;
    }
    if (fP > 1.0f)
        fP = std::fmod(fP, 1.0f);
    f32x fS = fP * m_fTotalLength;
    ui32x uiI = 0;
    // Stops at the last segment at the latest, so rounding in fS cannot lead past the table. With
    // the table 0, 3, 7, 12, a fraction of 0.5 gives fS = 6, which lies in segment 1 with fD = 3.
    while (uiI + 2 < uiCount && fS > m_pfPartialLength[uiI + 1])
        uiI++;
    f32x fD = fS - m_pfPartialLength[uiI];
    f32x fSegment = m_pfPartialLength[uiI + 1] - m_pfPartialLength[uiI];
    // The first guess takes the speed as constant within the segment: 3 of 4 units gives 0.75. A
    // segment without length starts at 0, which avoids dividing by zero.
    f32x fU = fSegment > 0.0f ? fD / fSegment : 0.0f;
    for (ui32x ui = 0; ui < MAX_NEWTON_STEPS; ui++)
    {
        // Newton's method on the length covered so far minus the length wanted. The slope of that
        // length is the speed, hence the division below. It ends within 0.0001 path units or after
        // MAX_NEWTON_STEPS.
        f32x fDiff = SegmentLength(uiI, fU) - fD;
        if (std::fabs(fDiff) <= 0.0001f)
            break;
        f32x fSpeed = Derivative(uiI, fU).Length();
        // A standing point cannot be left by Newton steps.
        if (!(fSpeed > 0.0f))
            break;
        fU -= fDiff / fSpeed;
        m_uiNewtonSteps++;
    }
    _ruiI = uiI;
    _rfU = fU;
}

// Returns false only when there are fewer than two keys, and callers then use KeyPosition(0). On
// true, _ruiI always has a key after it, as Position and Frame require.
bool NiPathState::FindSegment(f32x _fFraction, ui32x &_ruiI, f32x &_rfU)
{
    ui32x uiCount = PathKeyCount();
    _ruiI = 0;
    _rfU = 0.0f;
    // One key names no segment: its position alone.
    if (uiCount < 2)
        return false;
    // At constant velocity the path keys' own times play no part; the fraction is one of length.
    if (GetFlag(CONSTANT_VELOCITY_MASK))
    {
        LookupArcLength(_fFraction, _ruiI, _rfU);
        m_uiLastPathIdx = _ruiI;
        return true;
    }
    const NK *pkKeys = m_spPathData->GetKeys();
    ui8x ucSize = m_spPathData->GetKeySize();
    auto kTime = [&](ui32x _ui) { return NK::GetKeyAt(pkKeys, _ui, ucSize)->m_fTime; };
    // Here the path keys' times are fractions, not animation times. Values at or beyond either end
    // are held there and do not wrap as in the arc-length lookup.
    if (_fFraction <= kTime(0))
        return true;
    if (_fFraction >= kTime(uiCount - 1))
    {
        _ruiI = uiCount - 2;
        _rfU = 1.0f;
        return true;
    }
    // The search begins at the segment found last, since time mostly moves in small steps, and
    // wraps around. With 5 keys and a last index of 3 it tries 3, 0, 1, 2. An index too large for
    // the present keys restarts at 0.
    ui32x uiStart = m_uiLastPathIdx < uiCount - 1 ? m_uiLastPathIdx : 0;
    for (ui32x uiStep = 0; uiStep < uiCount - 1; uiStep++)
    {
        ui32x ui = (uiStart + uiStep) % (uiCount - 1);
        f32x fT0 = kTime(ui), fT1 = kTime(ui + 1);
        // A fraction equal to a key's time belongs to the segment that starts there. The equality
        // test also catches two keys with the same time, where the parameter is set to 0 instead
        // of dividing by zero.
        if (_fFraction == fT0 || (fT0 < _fFraction && _fFraction < fT1))
        {
            m_uiLastPathIdx = ui;
            _ruiI = ui;
            _rfU = fT1 != fT0 ? (_fFraction - fT0) / (fT1 - fT0) : 0.0f;
            return true;
        }
    }
    // Keys out of order: the start of the path.
    return true;
}

// Builds the rotation in a fixed order: a frame with the path direction in column 0, then flip,
// then the choice of axis, then banking. Flip and axis choice rely on the direction still being in
// column 0.
NiMatrix3 NiPathState::FollowMatrix(ui32x _uiI, f32x _fU) const
{
    ui32x uiCount = PathKeyCount();
    if (uiCount < 2 || _uiI + 1 >= uiCount)
        return NiMatrix3::IDENTITY;
    NiPoint3 kT, kN, kB;
    f32x fC = 0.0f;
    Frame(_uiI, _fU, kT, kN, kB, fC);
    NiMatrix3 kM;
    if (GetFlag(FRENET_MASK))
    {
        f32x fS = m_fSmoothing;
        // Two segments can meet with different normals, which would make the object jump in its
        // roll. Within m_fSmoothing of a joint, the normal and curvature are therefore blended
        // between the frames on both sides.
        if (fS != 0.0f && _fU >= 1.0f - fS)
        {
            ui32x uiNext = _uiI + 1;
            // On a closed curve the last segment runs on into segment 0. On an open one it has no
            // successor, so the frame stays unblended.
            if (!GetFlag(OPEN_CURVE_MASK) && uiNext == uiCount - 1)
                uiNext = 0;
            if (uiNext < uiCount - 1)
            {
                // The weight of this segment's own frame falls from 1 at the window's start to 0.5
                // at the joint. With a smoothing of 0.1, _fU = 0.95 gives 0.15 / 0.2 = 0.75.
                f32x fW = (1.0f - _fU + fS) / (2.0f * fS);
                NiPoint3 kTa, kNa, kBa, kTb, kNb, kBb;
                f32x fCa, fCb;
                Frame(_uiI, 1.0f - fS, kTa, kNa, kBa, fCa);
                Frame(uiNext, fS, kTb, kNb, kBb, fCb);
                kN = Unit(kNa * fW + kNb * (1.0f - fW));
                fC = fW * fCa + (1.0f - fW) * fCb;
                kB = kT.Cross(kN);
            }
        }
        else if (fS != 0.0f && _fU <= fS)
        {
            // uiEnd is the key at which the previous segment ends. On a closed curve segment 0
            // follows the last segment, so the last key is used; on an open one it stays 0 and no
            // blending is done.
            ui32x uiEnd = _uiI;
            if (!GetFlag(OPEN_CURVE_MASK) && _uiI == 0)
                uiEnd = uiCount - 1;
            if (uiEnd >= 1)
            {
                // Here fW is the previous segment's weight, from 0.5 at the joint down to 0 at the
                // window's end. Both sides thus reach the joint with equal halves, and the normal
                // does not jump.
                f32x fW = (fS - _fU) / (2.0f * fS);
                NiPoint3 kTa, kNa, kBa, kTb, kNb, kBb;
                f32x fCa, fCb;
                Frame(_uiI, fS, kTa, kNa, kBa, fCa);
                Frame(uiEnd - 1, 1.0f - fS, kTb, kNb, kBb, fCb);
                kN = Unit(kNa * (1.0f - fW) + kNb * fW);
                fC = fW * fCb + (1.0f - fW) * fCa;
                kB = kT.Cross(kN);
            }
        }
        kM.SetCols(kT, -kN, -kB);
    }
    else
    {
        // Keeps the object upright against the world's Z axis instead of following the curve's
        // normal. A direction along X gives U = Z x X = Y and T x U = Z, the identity matrix.
        NiPoint3 kU = NiPoint3(0.0f, 0.0f, 1.0f).Cross(kT);
        f32x fLength = kU.Length();
        kU = fLength > 1e-6f ? kU / fLength : NiPoint3::ZERO;
        kM.SetCols(kT, kU, kT.Cross(kU));
    }
    // Half a turn about column 2, so the object faces back along the path. Negating two columns,
    // not one, keeps the matrix a rotation without mirroring.
    if (GetFlag(FLIP_MASK))
        kM.SetCols(-Column(kM, 0), -Column(kM, 1), Column(kM, 2));
    // Moves the path direction from column 0 to column 1 or 2, so that the model's Y or Z axis
    // points along the path. One column changes sign to avoid mirroring; any other value leaves
    // the X axis in front.
    if (m_sFollowAxis == 1)
        kM.SetCols(-Column(kM, 1), Column(kM, 0), Column(kM, 2));
    else if (m_sFollowAxis == 2)
        kM.SetCols(-Column(kM, 2), Column(kM, 1), Column(kM, 0));
    if (GetFlag(BANK_MASK))
    {
        f32x fAmount = f32x(m_iBankDir) * m_fMaxBankAngle;
        // Scales the bank so that it reaches the full angle just at the maximum curvature, where
        // atan(1) * 4 / PI = 1. Half that curvature gives about 0.59 of the angle. The test also
        // prevents a division by zero when the maximum is 0 and the curvature is not negative.
        if (fC < m_fMaxCurvature)
            fAmount *= (4.0f / PI) * std::atan(fC / m_fMaxCurvature);
        NiMatrix3 kBank;
        kBank.MakeRotation(fAmount, kT);
        // Multiplied from the left, the bank turns the finished matrix about the path direction
        // itself, whichever model axis was chosen to follow it.
        kM = kBank * kM;
    }
    return kM;
}

void NiPathState::Load(NiStream &_rkStream, bool _bReadFlags)
{
    // Skipped when the caller has already taken the flags from elsewhere; reading them anyway
    // would shift all the fields after them.
    if (_bReadFlags)
        _rkStream.ReadUInt16(m_usFlags);
    _rkStream.ReadInt32(m_iBankDir);
    _rkStream.ReadFloat(m_fMaxBankAngle);
    _rkStream.ReadFloat(m_fSmoothing);
    ui16x usAxis = 0;
    _rkStream.ReadUInt16(usAxis);
    m_sFollowAxis = i16x(usAxis);
    // The two links are those of the path data and the fraction data, in that order. Link has to
    // fetch them in the same order, and Save writes them so.
    _rkStream.ReadLinkID();
    _rkStream.ReadLinkID();
}

void NiPathState::Link(NiStream &_rkStream)
{
    m_spPathData = _rkStream.GetObjectFromLinkIDAs<NiPosData>();
    m_spPctData = _rkStream.GetObjectFromLinkIDAs<NiFloatData>();
    // The hints belong to the keys held before, so the searches start afresh.
    m_uiLastPathIdx = 0;
    m_uiLastPctIdx = 0;
    SetFlag(NOT_COMPUTED_MASK, true);
    if (GetFlag(CONSTANT_VELOCITY_MASK))
    {
        // The negative length makes BuildArcLengthTable do its work, and that clears the flag set
        // above. Without constant velocity the flag stays set and the table is left for later.
        m_fTotalLength = -1.0f;
        BuildArcLengthTable();
    }
    // Found once for the whole path, as FollowMatrix needs it for scaling the bank. It stays 0 for
    // key types without a curvature function.
    m_fMaxCurvature = 0.0f;
    if (m_spPathData && m_spPathData->GetNumKeys() && m_spPathData->GetKeys())
    {
        NT::CurvatureFunction pfn = NT::Entry(NT::ms_apfnMaxCurvature, NK::POSKEY, m_spPathData->GetKeyType());
        if (pfn)
            m_fMaxCurvature = pfn(m_spPathData->GetKeys(), m_spPathData->GetNumKeys());
    }
}

void NiPathState::Save(NiStream &_rkStream)
{
    _rkStream.WriteUInt16(m_usFlags);
    _rkStream.WriteInt32(m_iBankDir);
    _rkStream.WriteFloat(m_fMaxBankAngle);
    _rkStream.WriteFloat(m_fSmoothing);
    _rkStream.WriteUInt16(ui16x(m_sFollowAxis));
    _rkStream.SaveLinkID(m_spPathData);
    _rkStream.SaveLinkID(m_spPctData);
}

bool NiPathState::RegisterStreamables(NiStream &_rkStream)
{
    if (m_spPathData)
        m_spPathData->RegisterStreamables(_rkStream);
    if (m_spPctData)
        m_spPctData->RegisterStreamables(_rkStream);
    return true;
}

bool NiPathState::IsEqual(const NiPathState &_rkOther) const
{
    auto kDataEqual = [](NiObject *_pkA, NiObject *_pkB) {
        if (!_pkA || !_pkB)
            return !_pkA && !_pkB;
        return _pkA->IsEqual(_pkB);
    };
    if (!kDataEqual(m_spPathData, _rkOther.m_spPathData) || !kDataEqual(m_spPctData, _rkOther.m_spPctData))
        return false;
    if (!m_pfPartialLength != !_rkOther.m_pfPartialLength)
        return false;
    // Tables are compared bit by bit. This comes after the path data was found equal, as this
    // object's key count is used for both tables.
    if (m_pfPartialLength &&
        std::memcmp(m_pfPartialLength, _rkOther.m_pfPartialLength, PathKeyCount() * sizeof(f32x)) != 0)
        return false;
    // Only the low seven flag bits take part in the comparison.
    return m_fTotalLength == _rkOther.m_fTotalLength && (m_usFlags & 0x7F) == (_rkOther.m_usFlags & 0x7F) &&
           m_iBankDir == _rkOther.m_iBankDir && m_fMaxBankAngle == _rkOther.m_fMaxBankAngle &&
           m_fSmoothing == _rkOther.m_fSmoothing && m_sFollowAxis == _rkOther.m_sFollowAxis;
}

void NiPathState::CopyTo(NiPathState &_rkClone) const
{
    // Key data is shared: its clone is the object itself.
    _rkClone.m_usFlags = m_usFlags;
    _rkClone.m_spPathData = m_spPathData;
    _rkClone.m_spPctData = m_spPctData;
    _rkClone.m_iBankDir = m_iBankDir;
    _rkClone.m_fMaxBankAngle = m_fMaxBankAngle;
    _rkClone.m_fSmoothing = m_fSmoothing;
    _rkClone.m_sFollowAxis = m_sFollowAxis;
    // Computed at link time, which a clone never sees: banking needs it.
    _rkClone.m_fMaxCurvature = m_fMaxCurvature;
    delete[] _rkClone.m_pfPartialLength;
    _rkClone.m_pfPartialLength = nullptr;
    // Negative, so that BuildArcLengthTable below does not return at once. That call also needs
    // the path data and flags copied above.
    _rkClone.m_fTotalLength = -1.0f;
    ui32x uiCount = PathKeyCount();
    if (m_pfPartialLength && uiCount)
    {
        _rkClone.m_pfPartialLength = new f32x[uiCount];
        std::memcpy(_rkClone.m_pfPartialLength, m_pfPartialLength, uiCount * sizeof(f32x));
        _rkClone.m_fTotalLength = m_fTotalLength;
    }
    else if (GetFlag(CONSTANT_VELOCITY_MASK) && _rkClone.GetFlag(NOT_COMPUTED_MASK))
    {
        _rkClone.BuildArcLengthTable();
    }
    else
    {
        _rkClone.m_fTotalLength = m_fTotalLength;
    }
}

// ---------------------------------------------------------------------------------------
// NiPathInterpolator

NiPathInterpolator::NiPathInterpolator(NiPosData *_pkPathData, NiFloatData *_pkPctData)
{
    m_kPath.m_spPathData = _pkPathData;
    m_kPath.m_spPctData = _pkPctData;
}

void NiPathInterpolator::BuildArcLengthTableIfNeeded()
{
    // For use after the keys or flags have changed: with the flag set, an existing table is thrown
    // away and built again.
    if (m_kPath.GetFlag(NiPathState::NOT_COMPUTED_MASK))
    {
        m_kPath.m_fTotalLength = -1.0f;
        m_kPath.BuildArcLengthTable();
    }
}

// Remembers the last result, so a second call with the same time returns it without evaluating the
// curve. The rotation is written only when following is on; otherwise the caller's value stays
// untouched.
bool NiPathInterpolator::Update(f32x _fTime, NiObjectNET *, NiQuatTransform &_rkValue)
{
    bool bFollow = m_kPath.GetFlag(NiPathState::FOLLOW_MASK);
    if (_fTime == m_fLastTime)
    {
        // An invalid position means there is no result to repeat, so all three parts are marked
        // invalid and the call fails.
        if (m_kPosition.x == NI_INVALID_FLOAT)
        {
            _rkValue.m_kTranslate.x = NI_INVALID_FLOAT;
            _rkValue.m_kRotate.m_fX = NI_INVALID_FLOAT;
            _rkValue.m_fScale = NI_INVALID_FLOAT;
            return false;
        }
        _rkValue.m_kTranslate = m_kPosition;
        if (bFollow)
            _rkValue.m_kRotate = m_kRotation;
        return true;
    }
    if (!m_kPath.CanMove())
        return false;
    f32x fFraction = m_kPath.PathFraction(_fTime);
    ui32x uiI;
    f32x fU;
    if (m_kPath.FindSegment(fFraction, uiI, fU))
    {
        if (bFollow)
            m_kRotation.FromRotation(m_kPath.FollowMatrix(uiI, fU));
        m_kPosition = m_kPath.Position(uiI, fU);
    }
    else
    {
        // A single key gives a place but no direction, so the rotation is marked invalid rather
        // than left at an older value.
        m_kRotation = NI_INVALID_QUATERNION;
        m_kPosition = m_kPath.KeyPosition(0);
    }
    _rkValue.m_kTranslate = m_kPosition;
    if (bFollow)
        _rkValue.m_kRotate = m_kRotation;
    // Set only after a full evaluation. The early return above leaves it alone, so a failed call
    // is not taken for a remembered result.
    m_fLastTime = _fTime;
    return true;
}

// Channel 0 holds the path positions and channel 1 the fractions over time. The key accessors
// below rely on null for other channels and then report no keys.
const NiKeyChannelData *NiPathInterpolator::ChannelData(ui16x _usChannel) const
{
    if (_usChannel == 0)
        return m_kPath.m_spPathData;
    if (_usChannel == 1)
        return m_kPath.m_spPctData;
    return nullptr;
}

ui32x NiPathInterpolator::GetKeyCount(ui16x _usChannel) const
{
    const NiKeyChannelData *pkData = ChannelData(_usChannel);
    return pkData ? pkData->GetNumKeys() : 0;
}

NK::KeyType NiPathInterpolator::GetKeyType(ui16x _usChannel) const
{
    const NiKeyChannelData *pkData = ChannelData(_usChannel);
    return pkData ? pkData->GetKeyType() : NK::NOINTERP;
}

NK::KeyContent NiPathInterpolator::GetKeyContent(ui16x _usChannel) const
{
    return _usChannel == 0 ? NK::POSKEY : (_usChannel == 1 ? NK::FLOATKEY : NK::NUMKEYCONTENTS);
}

NiAnimationKey *NiPathInterpolator::GetKeyArray(ui16x _usChannel) const
{
    const NiKeyChannelData *pkData = ChannelData(_usChannel);
    return pkData ? pkData->GetKeys() : nullptr;
}

ui8x NiPathInterpolator::GetKeyStride(ui16x _usChannel) const
{
    const NiKeyChannelData *pkData = ChannelData(_usChannel);
    return pkData ? pkData->GetKeySize() : 0;
}

// Only the fraction keys count, as their times are animation times, while the path keys' times are
// fractions. Without fraction keys the range is 0 to 0.
void NiPathInterpolator::GetActiveTimeRange(f32x &_rfBeginKeyTime, f32x &_rfEndKeyTime) const
{
    _rfBeginKeyTime = 0.0f;
    _rfEndKeyTime = 0.0f;
    const NiFloatData *pkPct = m_kPath.m_spPctData;
    if (!pkPct || !pkPct->GetNumKeys() || !pkPct->GetKeys())
        return;
    _rfBeginKeyTime = pkPct->GetKeys()->m_fTime;
    _rfEndKeyTime = NK::GetKeyAt(pkPct->GetKeys(), pkPct->GetNumKeys() - 1, pkPct->GetKeySize())->m_fTime;
}

// Changes the key data in place, so clones that share the data get the added keys as well.
void NiPathInterpolator::GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime)
{
    if (m_kPath.m_spPctData)
        m_kPath.m_spPctData->GuaranteeKeysAtStartAndEnd(_fStartTime, _fEndTime);
}

NiInterpolator *NiPathInterpolator::GetSequenceInterpolator(f32x _fStartTime, f32x _fEndTime)
{
    // The clone shares both data objects at first. It then gets fraction data of its own for the
    // time range, while the path keys stay shared, since cutting in time does not change the
    // curve.
    NiPathInterpolator *pkClone = static_cast<NiPathInterpolator *>(Clone());
    if (m_kPath.m_spPctData)
    {
        NiPointer<NiObject> spCopy = m_kPath.m_spPctData->GetSequenceData(_fStartTime, _fEndTime);
        pkClone->m_kPath.m_spPctData = NiDynamicCast<NiFloatData>(spCopy);
        // The clone's keys are now different ones, so an old index would mean nothing.
        pkClone->m_kPath.m_uiLastPctIdx = 0;
    }
    return pkClone;
}

NiObject *NiPathInterpolator::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPathInterpolator *pkClone = new NiPathInterpolator;
    NiObject::CopyMembers(pkClone, _rkCloning);
    m_kPath.CopyTo(pkClone->m_kPath);
    return pkClone;
}

void NiPathInterpolator::LoadBinary(NiStream &_rkStream)
{
    NiKeyBasedInterpolator::LoadBinary(_rkStream);
    m_kPath.Load(_rkStream, true);
}

void NiPathInterpolator::LinkObject(NiStream &_rkStream)
{
    NiKeyBasedInterpolator::LinkObject(_rkStream);
    m_kPath.Link(_rkStream);
}

bool NiPathInterpolator::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiKeyBasedInterpolator::RegisterStreamables(_rkStream))
        return false;
    return m_kPath.RegisterStreamables(_rkStream);
}

void NiPathInterpolator::SaveBinary(NiStream &_rkStream)
{
    NiKeyBasedInterpolator::SaveBinary(_rkStream);
    m_kPath.Save(_rkStream);
}

bool NiPathInterpolator::IsEqual(NiObject *_pkObject)
{
    return NiKeyBasedInterpolator::IsEqual(_pkObject) &&
           m_kPath.IsEqual(static_cast<NiPathInterpolator *>(_pkObject)->m_kPath);
}

void NiPathInterpolator::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiKeyBasedInterpolator::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPathInterpolator::ms_RTTI.GetName()));
}

// ---------------------------------------------------------------------------------------
// NiPathController

bool NiPathController::AcceptsTarget(NiObjectNET *_pkTarget)
{
    return NiIsKindOf<NiAVObject>(_pkTarget);
}

void NiPathController::Update(f32x _fTime)
{
    // The kind check is needed before the static_cast below; a missing target ends the update here
    // too.
    if (!m_kPath.CanMove() || !NiIsKindOf<NiAVObject>(m_pTarget) || SkipUpdate(_fTime))
        return;
    NiAVObject *pkTarget = static_cast<NiAVObject *>(m_pTarget);
    // The path follows m_fControllerTime, not the _fTime passed in.
    f32x fFraction = m_kPath.PathFraction(m_fControllerTime);
    ui32x uiI;
    f32x fU;
    if (!m_kPath.FindSegment(fFraction, uiI, fU))
    {
        // With a single path key the target is placed there and keeps its rotation.
        pkTarget->SetTranslate(m_kPath.KeyPosition(0));
        return;
    }
    if (m_kPath.GetFlag(NiPathState::FOLLOW_MASK))
        pkTarget->SetRotate(m_kPath.FollowMatrix(uiI, fU));
    pkTarget->SetTranslate(m_kPath.Position(uiI, fU));
}

NiObject *NiPathController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPathController *pkClone = new NiPathController;
    CopyMembers(pkClone, _rkCloning);
    m_kPath.CopyTo(pkClone->m_kPath);
    return pkClone;
}

void NiPathController::LoadBinary(NiStream &_rkStream)
{
    NiTimeController::LoadBinary(_rkStream);
    bool bOwnFlags = _rkStream.GetFileVersion() >= VERSION_OWN_FLAGS;
    // In older files the path flags sit above the low five bits of the controller's flags: 0x0060
    // there gives path flags of 3. Load must then not read a flags field, as the file has none.
    if (!bOwnFlags)
        m_kPath.m_usFlags = ui16x(GetStreamedFlags() >> 5);
    m_kPath.Load(_rkStream, bOwnFlags);
}

void NiPathController::LinkObject(NiStream &_rkStream)
{
    NiTimeController::LinkObject(_rkStream);
    m_kPath.Link(_rkStream);
}

bool NiPathController::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiTimeController::RegisterStreamables(_rkStream))
        return false;
    return m_kPath.RegisterStreamables(_rkStream);
}

void NiPathController::SaveBinary(NiStream &_rkStream)
{
    NiTimeController::SaveBinary(_rkStream);
    // The flags are written as a separate field, in the form LoadBinary expects from
    // VERSION_OWN_FLAGS on.
    m_kPath.Save(_rkStream);
}

bool NiPathController::IsEqual(NiObject *_pkObject)
{
    return NiTimeController::IsEqual(_pkObject) &&
           m_kPath.IsEqual(static_cast<NiPathController *>(_pkObject)->m_kPath);
}

void NiPathController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTimeController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPathController::ms_RTTI.GetName()));
}
