// Key insertion per kind, range extraction and cover, and position-curve geometry; the
// insertion and geometry entries of the key tables are filled from here.
#include "engine/animation/NiKeyEditing.h"
#include <cmath>

// Adds keys to animation key arrays, cuts time ranges out of them and measures position curves. An
// insertion finds its index, allocates an array one key longer, copies the old keys around the
// gap, samples the old curve for the new value, lets a fix functor repair tangents and derived
// data, then swaps the arrays. The functions for each kind are reached through shared tables that
// NiRegisterKeyEditing fills, so a kind must be registered before CoverKeyTimeRange or
// PosCoordinateFrame can work on it. Keys must be in ascending time order. A successful insertion
// replaces the array, so older pointers into it go stale.
typedef NiAnimationKey NK;
typedef NiKeyFunctionTables NT;

namespace
{
// The clamped value of the old array at the insertion time, written into the new key.
void SetValue(NiFloatKey &_rkKey, f32x _fTime, const NK *_pkKeys, ui32x _eType, ui32x _uiCount, ui8x _ucSize)
{
    _rkKey.m_fValue = SampleFloatKeysClamped(_fTime, _pkKeys, _eType, _uiCount, _ucSize);
}
void SetValue(NiPosKey &_rkKey, f32x _fTime, const NK *_pkKeys, ui32x _eType, ui32x _uiCount, ui8x _ucSize)
{
    _rkKey.m_kPos = SamplePosKeysClamped(_fTime, _pkKeys, _eType, _uiCount, _ucSize);
}
void SetValue(NiRotKey &_rkKey, f32x _fTime, const NK *_pkKeys, ui32x _eType, ui32x _uiCount, ui8x _ucSize)
{
    _rkKey.m_kQuat = SampleRotKeysClamped(_fTime, _pkKeys, _eType, _uiCount, _ucSize);
}
void SetValue(NiColorKey &_rkKey, f32x _fTime, const NK *_pkKeys, ui32x _eType, ui32x _uiCount, ui8x _ucSize)
{
    _rkKey.m_kColor = SampleColorKeysClamped(_fTime, _pkKeys, _eType, _uiCount, _ucSize);
}
void SetValue(NiBoolKey &_rkKey, f32x _fTime, const NK *_pkKeys, ui32x _eType, ui32x _uiCount, ui8x _ucSize)
{
    // Whatever the sampler returns is reduced to 0 or 1 for the byte field.
    _rkKey.m_ucValue = SampleBoolKeysClamped(_fTime, _pkKeys, _eType, _uiCount, _ucSize) ? 1 : 0;
}

// Steps 1 to 3 and 5 of an insertion; FIX gets the new array, its count and the new index
// for the kind's own step 4.
template <class K, ui32x CONTENT, ui32x TYPE, class FIX>
bool Insert(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount, FIX _kFix)
{
    // The stride travels as a byte, so a key struct has to stay below 256 bytes.
    constexpr ui8x ucSize = sizeof(K);
    ui32x uiIndex;
    // A key at exactly this time makes the insertion fail with the caller's array and count
    // untouched.
    if (!FindInsertPosition(_fTime, _rpkKeys, _ruiCount, uiIndex, ucSize))
        return false;
    ui32x uiNewCount = _ruiCount + 1;
    // K must be the struct that the table allocates for CONTENT and TYPE: the static_cast checks
    // nothing, and a mismatch would step through the array with the wrong stride.
    K *pkNew = static_cast<K *>(NT::Entry(NT::ms_apfnNewKeyArray, CONTENT, TYPE)(uiNewCount));
    const K *pkOld = static_cast<const K *>(_rpkKeys);
    // Old keys from uiIndex on move up by one. With three keys and uiIndex 1, old 0, 1 and 2 land
    // at 0, 2 and 3, which leaves slot 1 free.
    for (ui32x ui = 0; ui < _ruiCount; ui++)
        pkNew[ui < uiIndex ? ui : ui + 1] = pkOld[ui];
    pkNew[uiIndex].m_fTime = _fTime;
    // The old array is sampled with its old count, because the new one still lacks a value at
    // uiIndex. This has to come before DeleteKeys.
    SetValue(pkNew[uiIndex], _fTime, _rpkKeys, TYPE, _ruiCount, ucSize);
    // The fix runs last on the new array, when the new key already has its time and value and both
    // neighbours are in place.
    _kFix(pkNew, uiNewCount, uiIndex);
    NT::DeleteKeys(CONTENT, TYPE, _rpkKeys);
    _rpkKeys = pkNew;
    _ruiCount = uiNewCount;
    return true;
}

// For kinds whose keys depend on nothing but their own time and value, so the sampled value
// completes the insertion.
struct NoFix
{
    template <class K>
    void operator()(K *, ui32x, ui32x) const
    {
    }
};

// Recomputes the kind's derived data through the table. The functor ignores the index and passes
// the whole array, since data derived from neighbouring keys changes on both sides of an
// insertion.
template <ui32x CONTENT, ui32x TYPE>
struct DerivedFix
{
    template <class K>
    void operator()(K *_pkKeys, ui32x _uiCount, ui32x) const
    {
        NT::Entry(NT::ms_apfnComputeDerived, CONTENT, TYPE)(_pkKeys, _uiCount, sizeof(K));
    }
};

// Gives the new key neutral TCB parameters and derives its tangents from the neighbours. Only the
// value at the new time is taken from the old curve; the tangents are computed afresh.
template <ui32x CONTENT, ui32x TYPE>
struct TCBFix
{
    template <class K>
    void operator()(K *_pkKeys, ui32x _uiCount, ui32x _uiIndex) const
    {
        _pkKeys[_uiIndex].m_fTension = 0.0f;
        _pkKeys[_uiIndex].m_fContinuity = 0.0f;
        _pkKeys[_uiIndex].m_fBias = 0.0f;
        // The three parameters must be set before this, because TCB tangents are computed from
        // them.
        DerivedFix<CONTENT, TYPE>()(_pkKeys, _uiCount, _uiIndex);
    }
};

bool InsertFloatLinear(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiFloatKey, NK::FLOATKEY, NK::LINKEY>(_fTime, _rpkKeys, _ruiCount, NoFix());
}
bool InsertFloatStep(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiFloatKey, NK::FLOATKEY, NK::STEPKEY>(_fTime, _rpkKeys, _ruiCount, NoFix());
}
bool InsertFloatBezier(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiBezFloatKey, NK::FLOATKEY, NK::BEZKEY>(
        _fTime, _rpkKeys, _ruiCount, [](NiBezFloatKey *_pkKeys, ui32x _uiCount, ui32x _uiIndex) {
            NiBezFloatKey &rkNew = _pkKeys[_uiIndex];
            // These zeros remain when the new key becomes the first or last one, where no segment
            // exists to split.
            rkNew.m_fInTan = rkNew.m_fOutTan = 0.0f;
            if (_uiIndex == 0 || _uiIndex + 1 >= _uiCount)
                return;
            NiBezFloatKey &rkPrev = _pkKeys[_uiIndex - 1];
            NiBezFloatKey &rkNext = _pkKeys[_uiIndex + 1];
            // Besides the new key's tangents, this rewrites the outgoing tangent of the previous
            // key and the incoming tangent of the next. Their other tangents belong to segments
            // that the insertion leaves alone.
            SplitHermiteTangents(rkPrev.m_fValue, rkPrev.m_fTime, rkPrev.m_fOutTan, rkNext.m_fValue, rkNext.m_fTime,
                                 rkNext.m_fInTan, rkNew.m_fTime, rkNew.m_fValue, rkNew.m_fInTan, rkNew.m_fOutTan);
        });
}
bool InsertFloatTCB(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiTCBFloatKey, NK::FLOATKEY, NK::TCBKEY>(_fTime, _rpkKeys, _ruiCount,
                                                            TCBFix<NK::FLOATKEY, NK::TCBKEY>());
}

bool InsertPosLinear(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiPosKey, NK::POSKEY, NK::LINKEY>(_fTime, _rpkKeys, _ruiCount, NoFix());
}
bool InsertPosStep(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiPosKey, NK::POSKEY, NK::STEPKEY>(_fTime, _rpkKeys, _ruiCount, NoFix());
}
bool InsertPosBezier(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiBezPosKey, NK::POSKEY, NK::BEZKEY>(
        _fTime, _rpkKeys, _ruiCount, [](NiBezPosKey *_pkKeys, ui32x _uiCount, ui32x _uiIndex) {
            NiBezPosKey &rkNew = _pkKeys[_uiIndex];
            rkNew.m_kInTan = rkNew.m_kOutTan = NiPoint3::ZERO;
            if (_uiIndex > 0 && _uiIndex + 1 < _uiCount)
            {
                NiBezPosKey &rkPrev = _pkKeys[_uiIndex - 1];
                NiBezPosKey &rkNext = _pkKeys[_uiIndex + 1];
                // A Hermite curve in space is three independent scalar curves over the same times,
                // so the axes can be split one by one.
                for (i32x i = 0; i < 3; i++)
                    SplitHermiteTangents(rkPrev.m_kPos[i], rkPrev.m_fTime, rkPrev.m_kOutTan[i], rkNext.m_kPos[i],
                                         rkNext.m_fTime, rkNext.m_kInTan[i], rkNew.m_fTime, rkNew.m_kPos[i],
                                         rkNew.m_kInTan[i], rkNew.m_kOutTan[i]);
            }
            // Needed after the split, which changed the neighbours' tangents as well, and also for
            // a new end key, where nothing was split.
            DerivedFix<NK::POSKEY, NK::BEZKEY>()(_pkKeys, _uiCount, _uiIndex);
        });
}
bool InsertPosTCB(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiTCBPosKey, NK::POSKEY, NK::TCBKEY>(_fTime, _rpkKeys, _ruiCount, TCBFix<NK::POSKEY, NK::TCBKEY>());
}

// Rotations run the derived step even for linear and step keys, unlike the other contents here.
bool InsertRotLinear(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiRotKey, NK::ROTKEY, NK::LINKEY>(_fTime, _rpkKeys, _ruiCount, DerivedFix<NK::ROTKEY, NK::LINKEY>());
}
bool InsertRotStep(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiRotKey, NK::ROTKEY, NK::STEPKEY>(_fTime, _rpkKeys, _ruiCount,
                                                     DerivedFix<NK::ROTKEY, NK::STEPKEY>());
}
bool InsertRotBezier(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiBezRotKey, NK::ROTKEY, NK::BEZKEY>(_fTime, _rpkKeys, _ruiCount,
                                                       DerivedFix<NK::ROTKEY, NK::BEZKEY>());
}
bool InsertRotTCB(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiTCBRotKey, NK::ROTKEY, NK::TCBKEY>(_fTime, _rpkKeys, _ruiCount, TCBFix<NK::ROTKEY, NK::TCBKEY>());
}
bool InsertRotEuler(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    // An empty input becomes a one-key array, and the caller keeps that array even when the
    // function then returns false because no channel took a key.
    if (!_rpkKeys || _ruiCount == 0)
    {
        _rpkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::ROTKEY, NK::EULERKEY)(1);
        _ruiCount = 1;
    }
    // An Euler array is one key holding three float channels. New keys go into the channels, so
    // _ruiCount stays at 1 however many are inserted.
    NiEulerRotKey &rkKey = *static_cast<NiEulerRotKey *>(_rpkKeys);
    bool bInserted = false;
    for (ui32x uc = 0; uc < 3; uc++)
    {
        // Channels can differ in interpolation type, so the float insertion is looked up for each
        // one.
        NT::InsertFunction pfnInsert = NT::Entry(NT::ms_apfnInsertKey, NK::FLOATKEY, rkKey.m_aeType[uc]);
        if (rkKey.m_auiNumKeys[uc] == 0 || !rkKey.m_apkKeys[uc] || !pfnInsert)
            continue;
        // The insertion takes a reference to a base-class pointer, which cannot bind to the
        // NiFloatKey pointer in the key. Hence the local copy, written back afterwards because the
        // array may have been replaced.
        NK *pkChannel = rkKey.m_apkKeys[uc];
        if (pfnInsert(_fTime, pkChannel, rkKey.m_auiNumKeys[uc]))
            bInserted = true;
        rkKey.m_apkKeys[uc] = static_cast<NiFloatKey *>(pkChannel);
        // The remembered key index may refer to a position in the replaced array, so the next
        // search starts from the front.
        rkKey.m_auiLastIdx[uc] = 0;
    }
    // True as soon as one channel gained a key; channels that already had a key at this time do
    // not turn it into a failure.
    return bInserted;
}

bool InsertColorLinear(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiColorKey, NK::COLORKEY, NK::LINKEY>(_fTime, _rpkKeys, _ruiCount, NoFix());
}
bool InsertColorStep(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiColorKey, NK::COLORKEY, NK::STEPKEY>(_fTime, _rpkKeys, _ruiCount, NoFix());
}
bool InsertBoolStep(f32x _fTime, NK *&_rpkKeys, ui32x &_ruiCount)
{
    return Insert<NiBoolKey, NK::BOOLKEY, NK::STEPKEY>(_fTime, _rpkKeys, _ruiCount, NoFix());
}

// ---------------------------------------------------------------------------------------
// Derivatives and curvature of position segments

void DerivativeZero(f32x, const NK *, const NK *, NiPoint3 &_rkResult)
{
    _rkResult = NiPoint3::ZERO;
}
// The derivative is taken by the segment fraction, not by time, so it is the plain difference of
// the end points with no division by the duration.
void FirstLinear(f32x, const NK *_pkA, const NK *_pkB, NiPoint3 &_rkResult)
{
    _rkResult = static_cast<const NiPosKey *>(_pkB)->m_kPos - static_cast<const NiPosKey *>(_pkA)->m_kPos;
}
void FirstStep(f32x, const NK *_pkA, const NK *_pkB, NiPoint3 &_rkResult)
{
    _rkResult = static_cast<const NiPosKey *>(_pkA)->m_kPos - static_cast<const NiPosKey *>(_pkB)->m_kPos;
}
// The segment is P + Out*s + A*s^2 + B*s^3 with its coefficients stored in the first key, so the
// second key is not needed. The result is Out + 2As + 3Bs^2: with Out 1, A 2, B 3 and s 0.5 that
// gives 1 + (4 + 4.5) * 0.5 = 5.25.
template <class K>
void FirstCubic(f32x _fS, const NK *_pkA, const NK *, NiPoint3 &_rkResult)
{
    const K &rkA = *static_cast<const K *>(_pkA);
    _rkResult = rkA.m_kOutTan + (rkA.m_kA * 2.0f + rkA.m_kB * (3.0f * _fS)) * _fS;
}
// Derives the same cubic once more, giving 2A + 6Bs: with A 2, B 3 and s 0.5 the result is 4 + 9 =
// 13. Like FirstCubic it relies on m_kA and m_kB being up to date.
template <class K>
void SecondCubic(f32x _fS, const NK *_pkA, const NK *, NiPoint3 &_rkResult)
{
    const K &rkA = *static_cast<const K *>(_pkA);
    _rkResult = rkA.m_kA * 2.0f + rkA.m_kB * (6.0f * _fS);
}

f32x CurvatureZero(const NK *, ui32x)
{
    return 0.0f;
}
// Returns the largest |D1 x D2| / |D1|^2 found at the sampled points, the same measure as
// PosCoordinateFrame. A narrow peak between two samples can be missed, so the result is an
// estimate from below.
template <class K>
f32x MaxCurvatureCubic(const NK *_pkKeys, ui32x _uiCount)
{
    f32x fMax = 0.0f;
    const K *pkKeys = static_cast<const K *>(_pkKeys);
    // The last key starts no segment. Writing the bound as ui + 1 keeps a count of 0 from wrapping
    // round, as _uiCount - 1 would.
    for (ui32x ui = 0; pkKeys && ui + 1 < _uiCount; ui++)
    {
        // Steps of 0.05 from 0 to 1 inclusive give 21 samples, so both ends of a segment are
        // measured.
        for (ui32x uiSample = 0; uiSample <= 20; uiSample++)
        {
            f32x fS = f32x(uiSample) * 0.05f;
            NiPoint3 kD1, kD2;
            // Passing no second key is fine here because both cubic functions ignore it.
            FirstCubic<K>(fS, &pkKeys[ui], nullptr, kD1);
            SecondCubic<K>(fS, &pkKeys[ui], nullptr, kD2);
            f32x fLength = kD1.SqrLength();
            // A standing point has no direction to bend.
            if (fLength == 0.0f)
                continue;
            f32x fCurvature = kD1.Cross(kD2).Length() / fLength;
            if (fCurvature > fMax)
                fMax = fCurvature;
        }
    }
    return fMax;
}
} // namespace

// Fills the table slots of one content and type pair; calling it again for the same pair writes
// the same entries.
void NiRegisterKeyEditing(ui32x _eContent, ui32x _eType)
{
    // Laid out as one row of six types for each content, in the order that NT::Index counts. A new
    // type or content has to be added at the matching place, or insertions would run on the wrong
    // struct.
    static const NT::InsertFunction s_apfnInsert[NT::TABLE_SIZE] = {
        // float: none, linear, Bezier, TCB, Euler, step
        nullptr, &InsertFloatLinear, &InsertFloatBezier, &InsertFloatTCB, nullptr, &InsertFloatStep,
        // position
        nullptr, &InsertPosLinear, &InsertPosBezier, &InsertPosTCB, nullptr, &InsertPosStep,
        // rotation
        nullptr, &InsertRotLinear, &InsertRotBezier, &InsertRotTCB, &InsertRotEuler, &InsertRotStep,
        // colour
        nullptr, &InsertColorLinear, nullptr, nullptr, nullptr, &InsertColorStep,
        // text
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        // bool
        nullptr, nullptr, nullptr, nullptr, nullptr, &InsertBoolStep};
    ui32x uiIndex = NT::Index(_eContent, _eType);
    if (uiIndex >= NT::TABLE_SIZE)
        return;
    // A null entry is stored too and means that this kind cannot take insertions; InsertRotEuler
    // and CoverKeyTimeRange test for it.
    NT::ms_apfnInsertKey[uiIndex] = s_apfnInsert[uiIndex];
    if (_eContent != NK::POSKEY)
        return;
    switch (_eType)
    {
    case NK::LINKEY:
        NT::ms_apfnFirstDerivative[uiIndex] = &FirstLinear;
        NT::ms_apfnSecondDerivative[uiIndex] = &DerivativeZero;
        NT::ms_apfnMaxCurvature[uiIndex] = &CurvatureZero;
        break;
    case NK::STEPKEY:
        NT::ms_apfnFirstDerivative[uiIndex] = &FirstStep;
        NT::ms_apfnSecondDerivative[uiIndex] = &DerivativeZero;
        NT::ms_apfnMaxCurvature[uiIndex] = &CurvatureZero;
        break;
    case NK::BEZKEY:
        NT::ms_apfnFirstDerivative[uiIndex] = &FirstCubic<NiBezPosKey>;
        NT::ms_apfnSecondDerivative[uiIndex] = &SecondCubic<NiBezPosKey>;
        NT::ms_apfnMaxCurvature[uiIndex] = &MaxCurvatureCubic<NiBezPosKey>;
        break;
    case NK::TCBKEY:
        NT::ms_apfnFirstDerivative[uiIndex] = &FirstCubic<NiTCBPosKey>;
        NT::ms_apfnSecondDerivative[uiIndex] = &SecondCubic<NiTCBPosKey>;
        NT::ms_apfnMaxCurvature[uiIndex] = &MaxCurvatureCubic<NiTCBPosKey>;
        break;
    // Position types without a curve of their own still get callable functions, so a lookup yields
    // zero derivatives and no bend instead of a null pointer.
    default:
        NT::ms_apfnFirstDerivative[uiIndex] = &DerivativeZero;
        NT::ms_apfnSecondDerivative[uiIndex] = &DerivativeZero;
        NT::ms_apfnMaxCurvature[uiIndex] = &CurvatureZero;
        break;
    }
}

// Scans from the front and relies on ascending times. With keys at 0, 1 and 3, time 2 gives index
// 2 and true, time 1 gives index 1 and false, and time 5 gives index 3 and true.
bool FindInsertPosition(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _uiCount, ui32x &_ruiIndex,
                        ui8x _ucKeySize)
{
    for (ui32x ui = 0; _pkKeys && ui < _uiCount; ui++)
    {
        f32x fKeyTime = NK::GetKeyAt(_pkKeys, ui, _ucKeySize)->m_fTime;
        if (fKeyTime < _fTime)
            continue;
        _ruiIndex = ui;
        // The comparison is exact: a key a rounding error away does not count as the same time,
        // and a second key is inserted beside it.
        return fKeyTime != _fTime;
    }
    _ruiIndex = _pkKeys ? _uiCount : 0;
    return true;
}

// Tangents here are scaled to the length of their segment, so cutting a segment means rescaling
// them. A straight line from 0 to 8 over times 0 to 4 has both tangents 8. Split at time 1, its
// slope is 2 per time unit, so the first part gets tangents of 2 and the second part tangents of
// 6. The value parameter is unnamed because the end values and tangents already fix the slope.
void SplitHermiteTangents(f32x _fY0, f32x _fT0, f32x &_rfOutTan0, f32x _fY1, f32x _fT1, f32x &_rfInTan1, f32x _fTime,
                          f32x, f32x &_rfNewInTan, f32x &_rfNewOutTan)
{
    f32x fD = _fY1 - _fY0;
    f32x fSpan = _fT1 - _fT0;
    // Two keys at the same time would otherwise divide by zero.
    f32x fF = fSpan != 0.0f ? 1.0f / fSpan : 1.0f;
    f32x fS = (_fTime - _fT0) * fF;
    // The old tangents are copied first because the references are overwritten below.
    f32x fM0 = _rfOutTan0;
    f32x fM1 = _rfInTan1;
    // Coefficients of the cubic Y0 + M0*s + A*s^2 + B*s^3 that meets both end values and both end
    // tangents.
    f32x fA = 3.0f * fD - 2.0f * fM0 - fM1;
    f32x fB = fM0 + fM1 - 2.0f * fD;
    // The bracket is the derivative by the fraction s; multiplying by fF turns it into a slope per
    // unit of time.
    f32x fSlope = (fM0 + fS * (2.0f * fA + 3.0f * fB * fS)) * fF;
    _rfNewInTan = fSlope * (_fTime - _fT0);
    _rfNewOutTan = fSlope * (_fT1 - _fTime);
    _rfOutTan0 = fM0 * fS;
    _rfInTan1 = fM1 * (_fT1 - _fTime) * fF;
}

void ExtractKeyRange(ui32x _eContent, ui32x _eType, const NiAnimationKey *_pkKeys, ui32x _uiCount, f32x _fStart,
                     f32x _fEnd, NiAnimationKey *&_rpkNewKeys, ui32x &_ruiNewCount)
{
    // Cleared before any test, so each early return below reports an empty result.
    _rpkNewKeys = nullptr;
    _ruiNewCount = 0;
    if (!_pkKeys || _uiCount == 0)
        return;
    if (_eContent == NK::ROTKEY && _eType == NK::EULERKEY)
    {
        const NiEulerRotKey &rkKey = *static_cast<const NiEulerRotKey *>(_pkKeys);
        NK *apkChannel[3];
        ui32x auiCount[3];
        // Channels are cut independently and may end up with different counts, including 0. Even
        // when all three come back empty, the result is still a one-key array.
        for (ui32x uc = 0; uc < 3; uc++)
            ExtractKeyRange(NK::FLOATKEY, rkKey.m_aeType[uc], rkKey.m_apkKeys[uc], rkKey.m_auiNumKeys[uc], _fStart,
                            _fEnd, apkChannel[uc], auiCount[uc]);
        NiEulerRotKey *pkNew = static_cast<NiEulerRotKey *>(NT::Entry(NT::ms_apfnNewKeyArray, _eContent, _eType)(1));
        SetEulerChannels(*pkNew, static_cast<NiFloatKey *>(apkChannel[0]), auiCount[0], rkKey.m_aeType[0],
                         static_cast<NiFloatKey *>(apkChannel[1]), auiCount[1], rkKey.m_aeType[1],
                         static_cast<NiFloatKey *>(apkChannel[2]), auiCount[2], rkKey.m_aeType[2]);
        _rpkNewKeys = pkNew;
        _ruiNewCount = 1;
        return;
    }
    // A key size of 0 marks a kind whose array cannot be stepped through.
    ui8x ucSize = NT::KeySize(_eContent, _eType);
    NT::CreateFunction pfnNew = NT::Entry(NT::ms_apfnNewKeyArray, _eContent, _eType);
    NT::CopyFunction pfnCopy = NT::Entry(NT::ms_apfnCopyKey, _eContent, _eType);
    if (ucSize == 0 || !pfnNew || !pfnCopy)
        return;
    ui32x uiFirst = 0;
    while (uiFirst < _uiCount && NK::GetKeyAt(_pkKeys, uiFirst, ucSize)->m_fTime < _fStart)
        uiFirst++;
    ui32x uiEnd = uiFirst;
    // The end is inclusive. Keys at 0, 1, 2 and 3 cut to the range 1 to 2 give uiFirst 1 and uiEnd
    // 3, hence two keys with new times 0 and 1.
    while (uiEnd < _uiCount && !(NK::GetKeyAt(_pkKeys, uiEnd, ucSize)->m_fTime > _fEnd))
        uiEnd++;
    // Reached when the range lies between two keys, outside them all, or runs backwards. No key is
    // interpolated here; CoverKeyTimeRange can put keys at the ends beforehand.
    if (uiEnd == uiFirst)
        return;
    NK *pkNew = pfnNew(uiEnd - uiFirst);
    if (!pkNew)
        return;
    for (ui32x ui = uiFirst; ui < uiEnd; ui++)
    {
        NK *pkDest = NK::GetKeyAt(pkNew, ui - uiFirst, ucSize);
        pfnCopy(pkDest, NK::GetKeyAt(_pkKeys, ui, ucSize));
        // Shifting happens on the copy, so the source keeps its times. Segment lengths stay the
        // same, so tangents need no rescaling.
        pkDest->m_fTime -= _fStart;
    }
    _rpkNewKeys = pkNew;
    _ruiNewCount = uiEnd - uiFirst;
}

void CoverKeyTimeRange(ui32x _eContent, ui32x _eType, NiAnimationKey *&_rpkKeys, ui32x &_ruiCount, f32x _fStart,
                       f32x _fEnd)
{
    if (_eContent == NK::ROTKEY && _eType == NK::EULERKEY)
    {
        if (!_rpkKeys || _ruiCount == 0)
            return;
        NiEulerRotKey &rkKey = *static_cast<NiEulerRotKey *>(_rpkKeys);
        for (ui32x uc = 0; uc < 3; uc++)
        {
            if (rkKey.m_auiNumKeys[uc] == 0 || !rkKey.m_apkKeys[uc])
                continue;
            NK *pkChannel = rkKey.m_apkKeys[uc];
            CoverKeyTimeRange(NK::FLOATKEY, rkKey.m_aeType[uc], pkChannel, rkKey.m_auiNumKeys[uc], _fStart, _fEnd);
            rkKey.m_apkKeys[uc] = static_cast<NiFloatKey *>(pkChannel);
            rkKey.m_auiLastIdx[uc] = 0;
            // Set again together with the array, so that stride and channel type agree.
            rkKey.m_aucKeySize[uc] = NT::KeySize(NK::FLOATKEY, rkKey.m_aeType[uc]);
        }
        return;
    }
    // One key at the start already holds its value for the whole range under clamped sampling, so
    // no end key is added.
    if (_ruiCount == 1 && _rpkKeys && _rpkKeys->m_fTime == _fStart)
        return;
    NT::InsertFunction pfnInsert = NT::Entry(NT::ms_apfnInsertKey, _eContent, _eType);
    if (!pfnInsert)
        return;
    // The results are ignored because false only means that a key already exists there. Keys at 1
    // and 3 covered for 0 to 2 become 0, 1, 2 and 3; when start equals end, the second call adds
    // nothing.
    pfnInsert(_fStart, _rpkKeys, _ruiCount);
    pfnInsert(_fEnd, _rpkKeys, _ruiCount);
}

void PosCoordinateFrame(f32x _fS, const NiAnimationKey *_pkA, const NiAnimationKey *_pkB, ui32x _eType,
                        NiPoint3 &_rkTangent, NiPoint3 &_rkNormal, NiPoint3 &_rkBinormal, f32x &_rfCurvature)
{
    NiPoint3 kD1, kD2;
    NT::DerivativeFunction pfnFirst = NT::Entry(NT::ms_apfnFirstDerivative, NK::POSKEY, _eType);
    NT::DerivativeFunction pfnSecond = NT::Entry(NT::ms_apfnSecondDerivative, NK::POSKEY, _eType);
    if (pfnFirst && pfnSecond)
    {
        pfnFirst(_fS, _pkA, _pkB, kD1);
        pfnSecond(_fS, _pkA, _pkB, kD2);
    }
    f32x fLength = kD1.SqrLength();
    // A standing point has neither direction nor bend: the fallback frame below.
    _rkTangent = fLength > 0.0f ? kD1 / std::sqrt(fLength) : NiPoint3::ZERO;
    // Both derivatives are by the segment fraction, so the measure depends on how the segment is
    // parameterised and is not the geometric curvature, which divides by the cube of the length.
    _rfCurvature = fLength > 0.0f ? kD1.Cross(kD2).Length() / fLength : 0.0f;
    // On a straight stretch the second derivative gives no sideways direction, so a perpendicular
    // has to be chosen from the tangent alone.
    if (std::fabs(_rfCurvature) <= 1e-6f)
    {
        _rfCurvature = 0.0f;
        // Turns the tangent by 90 degrees in the xy plane: (1, 0, 0) gives the normal (0, -1, 0).
        // A tangent along z has no xy part to turn, so the other branch turns it in the yz plane.
        if (std::fabs(_rkTangent.x) > 1e-6f || std::fabs(_rkTangent.y) > 1e-6f)
            _rkNormal = NiPoint3(_rkTangent.y, -_rkTangent.x, 0.0f);
        else
            _rkNormal = NiPoint3(0.0f, -_rkTangent.z, _rkTangent.y);
    }
    else
    {
        // Removes from D2 its part along D1, scaled by |D1|^2 to avoid a division; kD1 * kD2 is
        // the dot product. With D1 (2, 0, 0) and D2 (3, 1, 0) it gives (12, 4, 0) - (12, 0, 0) =
        // (0, 4, 0), which Unitize then shortens.
        _rkNormal = kD2 * fLength - kD1 * (kD1 * kD2);
    }
    _rkNormal.Unitize();
    _rkBinormal = _rkTangent.Cross(_rkNormal);
}
