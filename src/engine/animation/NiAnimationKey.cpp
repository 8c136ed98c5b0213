// The key records' operations per content and kind (interpolation, equality, derived
// values, creation, copying and their NIF form), the tables that hold them and sampling.
#include "engine/animation/NiAnimationKey.h"
#include "engine/animation/NiKeyEditing.h"
#include "engine/main/NiStream.h"
#include <cmath>
#include <cstring>

// Keeps one function table per key operation, indexed by content (float, position, rotation,
// colour, bool) and kind (none, linear, Bezier, TCB, Euler, step), and implements the operations
// that fill them. RegisterAll must run before keys are loaded, copied, deleted or sampled. A load
// creates the records and reads their stored values; the derived step then computes tangents,
// coefficients or control quaternions from neighbouring keys, and sampling relies on those
// results. Sample finds the pair of keys around a time and calls the interpolation entry with the
// fraction between them. Euler keys own three nested float arrays, so their operations go back
// through the float entries.
typedef NiAnimationKey NK;
typedef NiKeyFunctionTables NT;

// These tables have static storage and start out null, and the sizes start at zero. A combination
// that nobody registers stays that way, which is why Sample and DeleteKeys test the entry before
// they call it.
NT::InterpFunction NT::ms_apfnInterpolate[TABLE_SIZE];
NT::EqualFunction NT::ms_apfnKeysEqual[TABLE_SIZE];
NT::FillDerivedFunction NT::ms_apfnComputeDerived[TABLE_SIZE];
NT::InsertFunction NT::ms_apfnInsertKey[TABLE_SIZE];
NT::DeleteFunction NT::ms_apfnDeleteKeyArray[TABLE_SIZE];
NT::CreateFunction NT::ms_apfnNewKeyArray[TABLE_SIZE];
NT::CopyFunction NT::ms_apfnCopyKey[TABLE_SIZE];
NT::SaveFunction NT::ms_apfnSaveKeys[TABLE_SIZE];
NT::LoadFunction NT::ms_apfnLoadKeys[TABLE_SIZE];
NT::DerivativeFunction NT::ms_apfnFirstDerivative[TABLE_SIZE];
NT::DerivativeFunction NT::ms_apfnSecondDerivative[TABLE_SIZE];
NT::CurvatureFunction NT::ms_apfnMaxCurvature[TABLE_SIZE];
ui8x NT::ms_aucKeySize[TABLE_SIZE];

// Fills the editing entries (insertion, derivatives, curvature) of a combination.
void NiRegisterKeyEditing(ui32x _eContent, ui32x _eType);

// Starts with three empty channels, so that clearing or destroying a record that was never filled
// frees nothing. The rotation is computed from the channels; the zero quaternion stored here is
// not an identity and is not what RotEuler returns.
NiEulerRotKey::NiEulerRotKey()
    : m_auiNumKeys{0, 0, 0}, m_aeType{NOINTERP, NOINTERP, NOINTERP}, m_aucKeySize{0, 0, 0},
      m_apkKeys{nullptr, nullptr, nullptr}, m_auiLastIdx{0, 0, 0}
{
    m_fTime = 0.0f;
    m_kQuat = NiQuaternion(0.0f, 0.0f, 0.0f, 0.0f);
}

NiEulerRotKey::~NiEulerRotKey()
{
    // The record owns its channel arrays. They are freed through the delete table, so the float
    // entries must still be registered when a filled record dies.
    ClearEulerChannels(*this);
}

namespace
{
// Files below this version carry one additional 32-bit word in front of every Euler record, which
// LoadEuler reads and drops.
constexpr ui32x VERSION_EULER_WITHOUT_WORD = NiStream::MakeVersion(10, 1, 0, 104);

// Engine zero point copy taken at start-up, as the default of position channels.
const NiPoint3 s_kDefaultPos = NiPoint3::ZERO;

// An unchecked downcast: the caller guarantees that the record really is a K or derives from it.
// Reading a Bezier or TCB record through its plain base type relies on this, as FloatEqual does
// for the richer float kinds.
template <class K>
const K &As(const NK *_pkKey)
{
    return *static_cast<const K *>(_pkKey);
}
template <class K>
K &As(NK *_pkKey)
{
    return *static_cast<K *>(_pkKey);
}

f32x ReadF(NiStream &_rkStream)
{
    // Starts at zero so that the returned value is defined even if a failed read leaves the
    // variable untouched.
    f32x f = 0.0f;
    _rkStream.ReadFloat(f);
    return f;
}
void ReadPoint(NiStream &_rkStream, NiPoint3 &_rkP)
{
    _rkP.x = ReadF(_rkStream);
    _rkP.y = ReadF(_rkStream);
    _rkP.z = ReadF(_rkStream);
}
void WritePoint(NiStream &_rkStream, const NiPoint3 &_rkP)
{
    _rkStream.WriteFloat(_rkP.x);
    _rkStream.WriteFloat(_rkP.y);
    _rkStream.WriteFloat(_rkP.z);
}
// The scalar part comes first: W, X, Y, Z. WriteQuat uses the same order, and the two must change
// together.
void ReadQuat(NiStream &_rkStream, NiQuaternion &_rkQ)
{
    _rkQ.m_fW = ReadF(_rkStream);
    _rkQ.m_fX = ReadF(_rkStream);
    _rkQ.m_fY = ReadF(_rkStream);
    _rkQ.m_fZ = ReadF(_rkStream);
}
void WriteQuat(NiStream &_rkStream, NiQuaternion &_rkQ)
{
    // Snap works on the caller's quaternion and not on a copy, so saving can alter the key in
    // memory. This is why the save functions take the keys as non-const.
    _rkQ.Snap();
    _rkStream.WriteFloat(_rkQ.m_fW);
    _rkStream.WriteFloat(_rkQ.m_fX);
    _rkStream.WriteFloat(_rkQ.m_fY);
    _rkStream.WriteFloat(_rkQ.m_fZ);
}

// ---------------------------------------------------------------------------------------
// Creation, deletion, copying

template <class K>
NK *NewKeyRecords(ui32x _uiCount)
{
    // An empty array is represented by null, not by an allocation of length zero, so callers can
    // test the pointer alone.
    if (_uiCount == 0)
        return nullptr;
    // Value-initialised: every member starts at zero, derived members included, so that
    // a record never compares or saves uninitialised floats.
    K *pkKeys = new K[_uiCount]();
    return pkKeys;
}
NK *NewColorKeys(ui32x _uiCount)
{
    // For a count of zero this is null and the loop below does not run.
    NK *pkKeys = NewKeyRecords<NiColorKey>(_uiCount);
    // The cast has to come before the index. Indexing the base pointer would step by the size of
    // the base record and not by that of a colour key.
    for (ui32x ui = 0; ui < _uiCount; ui++)
        static_cast<NiColorKey *>(pkKeys)[ui].m_kColor = NiColorA(0.0f, 0.0f, 0.0f, 0.0f);
    return pkKeys;
}
NK *NewEulerKeys(ui32x _uiCount)
{
    // Needs no value-initialisation, since the constructor of NiEulerRotKey sets up the members
    // itself.
    return _uiCount ? new NiEulerRotKey[_uiCount] : nullptr;
}
// A none kind has no array. CopyEuler and SetEulerChannels turn the resulting null into a channel
// with a count of zero.
NK *NewNone(ui32x)
{
    return nullptr;
}

// The array must be deleted as the type it was created with, because delete[] through a base
// pointer of another type is undefined. For Euler records this also runs the destructors, which
// free the channels.
template <class K>
void DeleteKeyRecords(NK *_pkKeys)
{
    delete[] static_cast<K *>(_pkKeys);
}
void DeleteNone(NK *)
{
}

// Plain assignment copies the derived members along with the stored ones, so a copied array needs
// no new derived step. It would not do for Euler records: two of them would then own the same
// channel arrays.
template <class K>
void CopyKeyRecord(NK *_pkDest, const NK *_pkSource)
{
    As<K>(_pkDest) = As<K>(_pkSource);
}
void CopyNone(NK *, const NK *)
{
}
// Makes a deep copy: each channel gets an array of its own, built with the float create and copy
// entries of that channel's kind. Source and destination must be different records, since the
// destination's channels are freed first.
void CopyEuler(NK *_pkDest, const NK *_pkSource)
{
    NiEulerRotKey &rkDest = As<NiEulerRotKey>(_pkDest);
    const NiEulerRotKey &rkSource = As<NiEulerRotKey>(_pkSource);
    ClearEulerChannels(rkDest);
    rkDest.m_fTime = rkSource.m_fTime;
    rkDest.m_kQuat = rkSource.m_kQuat;
    for (ui32x uc = 0; uc < 3; uc++)
    {
        ui32x uiCount = rkSource.m_auiNumKeys[uc];
        ui32x eType = rkSource.m_aeType[uc];
        ui8x ucSize = rkSource.m_aucKeySize[uc];
        NT::CreateFunction pfnNew = NT::Entry(NT::ms_apfnNewKeyArray, NK::FLOATKEY, eType);
        NT::CopyFunction pfnCopy = NT::Entry(NT::ms_apfnCopyKey, NK::FLOATKEY, eType);
        // Stays null when the source channel is empty or its kind creates no array. The count
        // below then becomes 0, so a count without an array cannot arise.
        NK *pkKeys = (uiCount && rkSource.m_apkKeys[uc] && pfnNew) ? pfnNew(uiCount) : nullptr;
        // Both arrays are stepped by the same byte size, which works because source and copy hold
        // records of the same kind.
        for (ui32x ui = 0; pkKeys && ui < uiCount; ui++)
            pfnCopy(NK::GetKeyAt(pkKeys, ui, ucSize), NK::GetKeyAt(rkSource.m_apkKeys[uc], ui, ucSize));
        rkDest.m_auiNumKeys[uc] = pkKeys ? uiCount : 0;
        rkDest.m_aeType[uc] = NK::KeyType(eType);
        rkDest.m_aucKeySize[uc] = ucSize;
        rkDest.m_apkKeys[uc] = static_cast<NiFloatKey *>(pkKeys);
        // The search position is a hint for sampling and not part of the value, so the copy starts
        // from the first key.
        rkDest.m_auiLastIdx[uc] = 0;
    }
}

// ---------------------------------------------------------------------------------------
// Interpolation

void FloatNone(f32x, const NK *, const NK *, void *)
{
}
// The fraction runs from 0 at key A to 1 at key B. Values 10 and 20 with a fraction of 0.25 give
// 0.75 * 10 + 0.25 * 20 = 12.5.
void FloatLinear(f32x _fS, const NK *_pkA, const NK *_pkB, void *_pvResult)
{
    *static_cast<f32x *>(_pvResult) = LerpFloat(_fS, As<NiFloatKey>(_pkA).m_fValue, As<NiFloatKey>(_pkB).m_fValue);
}
void FloatStep(f32x _fS, const NK *_pkA, const NK *_pkB, void *_pvResult)
{
    *static_cast<f32x *>(_pvResult) = _fS < 1.0f ? As<NiFloatKey>(_pkA).m_fValue : As<NiFloatKey>(_pkB).m_fValue;
}
// The curve leaves A with its outgoing tangent and reaches B with its incoming one. The tangents
// are per segment, that is, per unit of the fraction and not per unit of time.
void FloatBezier(f32x _fS, const NK *_pkA, const NK *_pkB, void *_pvResult)
{
    const NiBezFloatKey &rkA = As<NiBezFloatKey>(_pkA);
    const NiBezFloatKey &rkB = As<NiBezFloatKey>(_pkB);
    *static_cast<f32x *>(_pvResult) = HermiteFloat(_fS, rkA.m_fValue, rkA.m_fOutTan, rkB.m_fValue, rkB.m_fInTan);
}
// Uses the same curve as the Bezier kind, but the tangents come from FloatTCBDerived. Before that
// step has run, a loaded key has zero tangents and the curve flattens out at every key.
void FloatTCB(f32x _fS, const NK *_pkA, const NK *_pkB, void *_pvResult)
{
    const NiTCBFloatKey &rkA = As<NiTCBFloatKey>(_pkA);
    const NiTCBFloatKey &rkB = As<NiTCBFloatKey>(_pkB);
    *static_cast<f32x *>(_pvResult) = HermiteFloat(_fS, rkA.m_fValue, rkA.m_fOutTan, rkB.m_fValue, rkB.m_fInTan);
}

void PosNone(f32x, const NK *, const NK *, void *_pvResult)
{
    *static_cast<NiPoint3 *>(_pvResult) = s_kDefaultPos;
}
// Blends the three coordinates separately with weights that add up to 1.
void PosLinear(f32x _fS, const NK *_pkA, const NK *_pkB, void *_pvResult)
{
    const NiPoint3 &rkA = As<NiPosKey>(_pkA).m_kPos;
    const NiPoint3 &rkB = As<NiPosKey>(_pkB).m_kPos;
    f32x fR = 1.0f - _fS;
    *static_cast<NiPoint3 *>(_pvResult) =
        NiPoint3(fR * rkA.x + _fS * rkB.x, fR * rkA.y + _fS * rkB.y, fR * rkA.z + _fS * rkB.z);
}
void PosStep(f32x _fS, const NK *_pkA, const NK *_pkB, void *_pvResult)
{
    *static_cast<NiPoint3 *>(_pvResult) = _fS < 1.0f ? As<NiPosKey>(_pkA).m_kPos : As<NiPosKey>(_pkB).m_kPos;
}
// Evaluates P + s*Out + s^2*A + s^3*B per coordinate in nested form. With P = 0, Out = 0, A = 3
// and B = -2, a fraction of 0.5 gives 0.5 * (0 + 0.5 * (3 - 1)) = 0.5, and a fraction of 1 gives
// 1.
NiPoint3 Cubic(f32x _fS, const NiPoint3 &_rkP, const NiPoint3 &_rkOut, const NiPoint3 &_rkA, const NiPoint3 &_rkB)
{
    NiPoint3 kR;
    for (i32x i = 0; i < 3; i++)
        kR[i] = _rkP[i] + _fS * (_rkOut[i] + _fS * (_rkA[i] + _fS * _rkB[i]));
    return kR;
}
// The second key is not needed, because its position and incoming tangent are already folded into
// m_kA and m_kB of the first. Changing a key therefore means running PosBezierDerived again, or
// the segment before it still ends at the old place.
void PosBezier(f32x _fS, const NK *_pkA, const NK *, void *_pvResult)
{
    const NiBezPosKey &rkA = As<NiBezPosKey>(_pkA);
    *static_cast<NiPoint3 *>(_pvResult) = Cubic(_fS, rkA.m_kPos, rkA.m_kOutTan, rkA.m_kA, rkA.m_kB);
}
// Works like PosBezier, with tangents and coefficients both supplied by PosTCBDerived.
void PosTCB(f32x _fS, const NK *_pkA, const NK *, void *_pvResult)
{
    const NiTCBPosKey &rkA = As<NiTCBPosKey>(_pkA);
    *static_cast<NiPoint3 *>(_pvResult) = Cubic(_fS, rkA.m_kPos, rkA.m_kOutTan, rkA.m_kA, rkA.m_kB);
}

void RotNone(f32x, const NK *, const NK *, void *_pvResult)
{
    *static_cast<NiQuaternion *>(_pvResult) = NiQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
}
// Expects neighbouring quaternions with matching signs, which the derived step of this kind
// arranges through AlignRotationSigns.
void RotLinear(f32x _fS, const NK *_pkA, const NK *_pkB, void *_pvResult)
{
    *static_cast<NiQuaternion *>(_pvResult) =
        NiQuaternion::Slerp(_fS, As<NiRotKey>(_pkA).m_kQuat, As<NiRotKey>(_pkB).m_kQuat);
}
void RotStep(f32x _fS, const NK *_pkA, const NK *_pkB, void *_pvResult)
{
    *static_cast<NiQuaternion *>(_pvResult) = _fS < 1.0f ? As<NiRotKey>(_pkA).m_kQuat : As<NiRotKey>(_pkB).m_kQuat;
}
// The two inner control points are the intermediates of the two keys. They are not stored in
// files, so RotBezierDerived must have run.
void RotBezier(f32x _fS, const NK *_pkA, const NK *_pkB, void *_pvResult)
{
    const NiBezRotKey &rkA = As<NiBezRotKey>(_pkA);
    const NiBezRotKey &rkB = As<NiBezRotKey>(_pkB);
    *static_cast<NiQuaternion *>(_pvResult) =
        NiQuaternion::Squad(_fS, rkA.m_kQuat, rkA.m_kIntermediate, rkB.m_kIntermediate, rkB.m_kQuat);
}
// A TCB key has separate controls for its two sides: the outgoing one of A and the incoming one of
// B shape this segment. With continuity or bias they can differ at the same key.
void RotTCB(f32x _fS, const NK *_pkA, const NK *_pkB, void *_pvResult)
{
    const NiTCBRotKey &rkA = As<NiTCBRotKey>(_pkA);
    const NiTCBRotKey &rkB = As<NiTCBRotKey>(_pkB);
    *static_cast<NiQuaternion *>(_pvResult) =
        NiQuaternion::Squad(_fS, rkA.m_kQuat, rkA.m_kOutControl, rkB.m_kInControl, rkB.m_kQuat);
}
// Unlike the other interpolations, this one takes the time itself and not a fraction, and ignores
// the second key. Each channel has its own key times, so no common fraction exists.
void RotEuler(f32x _fTime, const NK *_pkA, const NK *, void *_pvResult)
{
    const NiEulerRotKey &rkKey = As<NiEulerRotKey>(_pkA);
    f32x afAngle[3] = {0.0f, 0.0f, 0.0f};
    for (ui32x uc = 0; uc < 3; uc++)
    {
        // A channel without keys contributes an angle of zero, so a record with three empty
        // channels yields the identity.
        if (rkKey.m_auiNumKeys[uc] == 0 || !rkKey.m_apkKeys[uc])
            continue;
        // The key is const here, so the search position goes into a local copy and the record's
        // own hint does not advance.
        ui32x uiLast = rkKey.m_auiLastIdx[uc];
        afAngle[uc] = SampleFloatKeys(_fTime, rkKey.m_apkKeys[uc], rkKey.m_aeType[uc], rkKey.m_auiNumKeys[uc], uiLast,
                                      rkKey.m_aucKeySize[uc]);
    }
    // Angles are in radians and are halved for the quaternion. The product below combines the X, Y
    // and Z rotations as Z * Y * X. An X angle of 90 degrees with the others at zero gives W = X =
    // 0.7071 and Y = Z = 0.
    f32x fCX = std::cos(0.5f * afAngle[0]), fSX = std::sin(0.5f * afAngle[0]);
    f32x fCY = std::cos(0.5f * afAngle[1]), fSY = std::sin(0.5f * afAngle[1]);
    f32x fCZ = std::cos(0.5f * afAngle[2]), fSZ = std::sin(0.5f * afAngle[2]);
    *static_cast<NiQuaternion *>(_pvResult) =
        NiQuaternion(fCX * fCY * fCZ + fSX * fSY * fSZ, fSX * fCY * fCZ - fCX * fSY * fSZ,
                     fCX * fSY * fCZ + fSX * fCY * fSZ, fCX * fCY * fSZ - fSX * fSY * fCZ);
}

// Gives opaque black, the same value as the default in NiKeyValue for colours.
void ColorNone(f32x, const NK *, const NK *, void *_pvResult)
{
    *static_cast<NiColorA *>(_pvResult) = NiColorA(0.0f, 0.0f, 0.0f, 1.0f);
}
// Alpha is blended like the other components.
void ColorLinear(f32x _fS, const NK *_pkA, const NK *_pkB, void *_pvResult)
{
    const NiColorA &rkA = As<NiColorKey>(_pkA).m_kColor;
    const NiColorA &rkB = As<NiColorKey>(_pkB).m_kColor;
    f32x fR = 1.0f - _fS;
    *static_cast<NiColorA *>(_pvResult) = NiColorA(rkA.r * fR + rkB.r * _fS, rkA.g * fR + rkB.g * _fS,
                                                   rkA.b * fR + rkB.b * _fS, rkA.a * fR + rkB.a * _fS);
}
void ColorStep(f32x _fS, const NK *_pkA, const NK *_pkB, void *_pvResult)
{
    *static_cast<NiColorA *>(_pvResult) = _fS < 1.0f ? As<NiColorKey>(_pkA).m_kColor : As<NiColorKey>(_pkB).m_kColor;
}

void BoolNone(f32x, const NK *, const NK *, void *_pvResult)
{
    *static_cast<bool *>(_pvResult) = false;
}
// A bool cannot be blended, so the first key's value holds until the fraction reaches 1. The
// stored byte becomes a bool by comparison with zero.
void BoolStep(f32x _fS, const NK *_pkA, const NK *_pkB, void *_pvResult)
{
    *static_cast<bool *>(_pvResult) = (_fS < 1.0f ? As<NiBoolKey>(_pkA).m_ucValue : As<NiBoolKey>(_pkB).m_ucValue) != 0;
}

// ---------------------------------------------------------------------------------------
// Equality

bool FloatEqual(const NK &_rkA, const NK &_rkB)
{
    // Times and values are compared exactly, without a tolerance, so a NaN makes a key unequal
    // even to itself.
    return KeyTimesEqual(_rkA, _rkB) && As<NiFloatKey>(&_rkA).m_fValue == As<NiFloatKey>(&_rkB).m_fValue;
}
bool FloatBezierEqual(const NK &_rkA, const NK &_rkB)
{
    const NiBezFloatKey &rkA = As<NiBezFloatKey>(&_rkA);
    const NiBezFloatKey &rkB = As<NiBezFloatKey>(&_rkB);
    return FloatEqual(_rkA, _rkB) && rkA.m_fInTan == rkB.m_fInTan && rkA.m_fOutTan == rkB.m_fOutTan;
}
// Compares the derived tangents as well as the stored parameters. A freshly loaded key and the
// same key after FloatTCBDerived can therefore count as different, so compare keys in the same
// state.
bool FloatTCBEqual(const NK &_rkA, const NK &_rkB)
{
    const NiTCBFloatKey &rkA = As<NiTCBFloatKey>(&_rkA);
    const NiTCBFloatKey &rkB = As<NiTCBFloatKey>(&_rkB);
    return FloatEqual(_rkA, _rkB) && rkA.m_fTension == rkB.m_fTension && rkA.m_fContinuity == rkB.m_fContinuity &&
           rkA.m_fBias == rkB.m_fBias && rkA.m_fInTan == rkB.m_fInTan && rkA.m_fOutTan == rkB.m_fOutTan;
}
bool PosEqual(const NK &_rkA, const NK &_rkB)
{
    return KeyTimesEqual(_rkA, _rkB) && As<NiPosKey>(&_rkA).m_kPos == As<NiPosKey>(&_rkB).m_kPos;
}
// The coefficients m_kA and m_kB are left out: they follow from the positions and tangents of this
// key and the next one.
bool PosBezierEqual(const NK &_rkA, const NK &_rkB)
{
    const NiBezPosKey &rkA = As<NiBezPosKey>(&_rkA);
    const NiBezPosKey &rkB = As<NiBezPosKey>(&_rkB);
    return PosEqual(_rkA, _rkB) && rkA.m_kInTan == rkB.m_kInTan && rkA.m_kOutTan == rkB.m_kOutTan;
}
// Here the coefficients do take part. Since they depend on the following key, two keys with the
// same stored values can differ when their successors differ.
bool PosTCBEqual(const NK &_rkA, const NK &_rkB)
{
    const NiTCBPosKey &rkA = As<NiTCBPosKey>(&_rkA);
    const NiTCBPosKey &rkB = As<NiTCBPosKey>(&_rkB);
    return PosEqual(_rkA, _rkB) && rkA.m_fTension == rkB.m_fTension && rkA.m_fContinuity == rkB.m_fContinuity &&
           rkA.m_fBias == rkB.m_fBias && rkA.m_kInTan == rkB.m_kInTan && rkA.m_kOutTan == rkB.m_kOutTan &&
           rkA.m_kA == rkB.m_kA && rkA.m_kB == rkB.m_kB;
}
bool RotEqual(const NK &_rkA, const NK &_rkB)
{
    return KeyTimesEqual(_rkA, _rkB) && As<NiRotKey>(&_rkA).m_kQuat == As<NiRotKey>(&_rkB).m_kQuat;
}
// The intermediate depends on both neighbours, so equality covers the key's surroundings and not
// just its stored value.
bool RotBezierEqual(const NK &_rkA, const NK &_rkB)
{
    return RotEqual(_rkA, _rkB) && As<NiBezRotKey>(&_rkA).m_kIntermediate == As<NiBezRotKey>(&_rkB).m_kIntermediate;
}
bool RotTCBEqual(const NK &_rkA, const NK &_rkB)
{
    const NiTCBRotKey &rkA = As<NiTCBRotKey>(&_rkA);
    const NiTCBRotKey &rkB = As<NiTCBRotKey>(&_rkB);
    return RotEqual(_rkA, _rkB) && rkA.m_fTension == rkB.m_fTension && rkA.m_fContinuity == rkB.m_fContinuity &&
           rkA.m_fBias == rkB.m_fBias && rkA.m_kOutControl == rkB.m_kOutControl &&
           rkA.m_kInControl == rkB.m_kInControl;
}
// Compares the channels one by one. The record's own time and quaternion and the search positions
// take no part, as the rotation comes from the channels.
bool RotEulerEqual(const NK &_rkA, const NK &_rkB)
{
    const NiEulerRotKey &rkA = As<NiEulerRotKey>(&_rkA);
    const NiEulerRotKey &rkB = As<NiEulerRotKey>(&_rkB);
    for (ui32x uc = 0; uc < 3; uc++)
    {
        // Count, kind and record size must match first, because the loop below steps through both
        // arrays with a single count and a single size.
        if (rkA.m_auiNumKeys[uc] != rkB.m_auiNumKeys[uc] || rkA.m_aeType[uc] != rkB.m_aeType[uc] ||
            rkA.m_aucKeySize[uc] != rkB.m_aucKeySize[uc])
            return false;
        // Two empty channels of the same kind are equal; there are no records to look at.
        if (rkA.m_auiNumKeys[uc] == 0)
            continue;
        NT::EqualFunction pfnEqual = NT::Entry(NT::ms_apfnKeysEqual, NK::FLOATKEY, rkA.m_aeType[uc]);
        if (!pfnEqual || !rkA.m_apkKeys[uc] || !rkB.m_apkKeys[uc])
            return rkA.m_apkKeys[uc] == rkB.m_apkKeys[uc];
        ui8x ucSize = rkA.m_aucKeySize[uc];
        for (ui32x ui = 0; ui < rkA.m_auiNumKeys[uc]; ui++)
        {
            // Delegates to the float comparison of the channel's kind, so TCB channels are
            // compared with their derived tangents included.
            if (!pfnEqual(*NK::GetKeyAt(rkA.m_apkKeys[uc], ui, ucSize), *NK::GetKeyAt(rkB.m_apkKeys[uc], ui, ucSize)))
                return false;
        }
    }
    return true;
}
bool ColorEqual(const NK &_rkA, const NK &_rkB)
{
    return KeyTimesEqual(_rkA, _rkB) && As<NiColorKey>(&_rkA).m_kColor == As<NiColorKey>(&_rkB).m_kColor;
}
bool BoolEqual(const NK &_rkA, const NK &_rkB)
{
    // Compares the raw bytes. LoadBool reduces them to 0 or 1, so loaded keys that mean the same
    // also compare equal.
    return KeyTimesEqual(_rkA, _rkB) && As<NiBoolKey>(&_rkA).m_ucValue == As<NiBoolKey>(&_rkB).m_ucValue;
}

// ---------------------------------------------------------------------------------------
// Derived values

void DerivedNone(NK *, ui32x, ui8x)
{
}

// The TCB tangent rule of one coordinate: incoming and outgoing tangents per segment.
void TCBTangents(f32x _fP, f32x _fV, f32x _fQ, f32x _fA, f32x _fB, f32x _fT, f32x _fC, f32x _fBias, f32x &_rfIn,
                 f32x &_rfOut)
{
    // The differences to the two neighbours are mixed by tension, continuity and bias. With all
    // three at zero both sides get the plain average of the differences, before the scaling for
    // uneven intervals.
    f32x fD1 = _fV - _fP;
    f32x fD2 = _fQ - _fV;
    f32x fH = (1.0f - _fT) * 0.5f;
    // Keys of equal times (possible in files) would divide by zero.
    f32x fSum = _fA + _fB;
    // With both intervals at zero the two scale factors below become 0 / 1, so both tangents come
    // out as zero.
    if (fSum == 0.0f)
        fSum = 1.0f;
    // The last factor adapts the tangents to uneven key spacing. Take P = 0, V = 1, Q = 3,
    // intervals 1 and 3, and zero parameters: the average is 1.5, the factors are 0.5 and 1.5, and
    // the tangents 0.75 and 2.25. Divided by their intervals both are 0.75 per unit of time, so
    // the speed does not jump at the key.
    _rfIn = (fH * (1.0f - _fC) * (1.0f + _fBias) * fD1 + fH * (1.0f + _fC) * (1.0f - _fBias) * fD2) * (2.0f * _fA / fSum);
    _rfOut = (fH * (1.0f + _fC) * (1.0f + _fBias) * fD1 + fH * (1.0f - _fC) * (1.0f - _fBias) * fD2) * (2.0f * _fB / fSum);
}

// The neighbours of key i for the TCB rule: mirrored values and unit intervals at the ends.
void TCBNeighbours(ui32x _uiI, ui32x _uiCount, f32x _fV, f32x _fPrev, f32x _fNext, f32x _fPrevT, f32x _fT,
                   f32x _fNextT, f32x &_rfP, f32x &_rfQ, f32x &_rfA, f32x &_rfB)
{
    // Unit intervals remain in force for the first and last key, where one side has no interval.
    // They make both scale factors 1.
    _rfA = _rfB = 1.0f;
    if (_uiI == 0)
    {
        // The missing previous value is mirrored around the key, so both differences become equal.
        // With a value of 1 and a next value of 4, the mirrored one is -2 and both differences are
        // 3.
        _rfQ = _fNext;
        _rfP = 2.0f * _fV - _fNext;
    }
    else if (_uiI == _uiCount - 1)
    {
        _rfP = _fPrev;
        _rfQ = 2.0f * _fV - _fPrev;
    }
    else
    {
        _rfP = _fPrev;
        _rfQ = _fNext;
        _rfA = _fT - _fPrevT;
        _rfB = _fNextT - _fT;
    }
}

// Fills the incoming and outgoing tangents of the whole array from values, times and the three
// parameters. It reads nothing that it writes, so the keys can be handled in place and running it
// twice gives the same result.
void FloatTCBDerived(NK *_pkKeys, ui32x _uiCount, ui8x _ucSize)
{
    // A single key has no segment, and Sample returns its value without looking at tangents.
    if (_uiCount < 2 || !_pkKeys)
        return;
    // The records are addressed by the byte size passed in, not by array indexing on the base
    // type.
    auto kKey = [&](ui32x _ui) -> NiTCBFloatKey & { return As<NiTCBFloatKey>(NK::GetKeyAt(_pkKeys, _ui, _ucSize)); };
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiTCBFloatKey &rkKey = kKey(ui);
        // At the ends the key stands in for its missing neighbour to keep the reference valid.
        // TCBNeighbours does not use that value but mirrors the other side.
        const NiTCBFloatKey &rkPrev = kKey(ui > 0 ? ui - 1 : ui);
        const NiTCBFloatKey &rkNext = kKey(ui + 1 < _uiCount ? ui + 1 : ui);
        f32x fP, fQ, fA, fB;
        TCBNeighbours(ui, _uiCount, rkKey.m_fValue, rkPrev.m_fValue, rkNext.m_fValue, rkPrev.m_fTime, rkKey.m_fTime,
                      rkNext.m_fTime, fP, fQ, fA, fB);
        TCBTangents(fP, rkKey.m_fValue, fQ, fA, fB, rkKey.m_fTension, rkKey.m_fContinuity, rkKey.m_fBias,
                    rkKey.m_fInTan, rkKey.m_fOutTan);
    }
}

void PosCoefficients(NiPoint3 &_rkA, NiPoint3 &_rkB, const NiPoint3 &_rkP0, const NiPoint3 &_rkOut0,
                     const NiPoint3 &_rkP1, const NiPoint3 &_rkIn1)
{
    // Turns two positions and two tangents into the coefficients that Cubic expects. Adding them
    // up at a fraction of 1, P0 + Out + A + B reduces to P0 + D, which is P1, so the segment ends
    // exactly on the next key up to rounding. With zero tangents and D = 1 they are 3 and -2.
    NiPoint3 kD = _rkP1 - _rkP0;
    _rkA = kD * 3.0f - (_rkOut0 * 2.0f + _rkIn1);
    _rkB = (_rkOut0 + _rkIn1) - kD * 2.0f;
}

void PosBezierDerived(NK *_pkKeys, ui32x _uiCount, ui8x _ucSize)
{
    // Works per segment, so the last key gets no coefficients; sampling does not start a segment
    // there. The condition ui + 1 < count also copes with a count of zero, where count - 1 would
    // wrap around.
    for (ui32x ui = 0; _pkKeys && ui + 1 < _uiCount; ui++)
    {
        NiBezPosKey &rkA = As<NiBezPosKey>(NK::GetKeyAt(_pkKeys, ui, _ucSize));
        const NiBezPosKey &rkB = As<NiBezPosKey>(NK::GetKeyAt(_pkKeys, ui + 1, _ucSize));
        PosCoefficients(rkA.m_kA, rkA.m_kB, rkA.m_kPos, rkA.m_kOutTan, rkB.m_kPos, rkB.m_kInTan);
    }
}

// Needs two passes: the coefficients of a segment use the incoming tangent of the following key,
// so the tangents of the whole array must be finished first.
void PosTCBDerived(NK *_pkKeys, ui32x _uiCount, ui8x _ucSize)
{
    if (_uiCount < 2 || !_pkKeys)
        return;
    auto kKey = [&](ui32x _ui) -> NiTCBPosKey & { return As<NiTCBPosKey>(NK::GetKeyAt(_pkKeys, _ui, _ucSize)); };
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiTCBPosKey &rkKey = kKey(ui);
        const NiTCBPosKey &rkPrev = kKey(ui > 0 ? ui - 1 : ui);
        const NiTCBPosKey &rkNext = kKey(ui + 1 < _uiCount ? ui + 1 : ui);
        // The TCB rule works on one number at a time, so it runs once for each coordinate with the
        // same times and parameters.
        for (i32x iC = 0; iC < 3; iC++)
        {
            f32x fP, fQ, fA, fB;
            TCBNeighbours(ui, _uiCount, rkKey.m_kPos[iC], rkPrev.m_kPos[iC], rkNext.m_kPos[iC], rkPrev.m_fTime,
                          rkKey.m_fTime, rkNext.m_fTime, fP, fQ, fA, fB);
            TCBTangents(fP, rkKey.m_kPos[iC], fQ, fA, fB, rkKey.m_fTension, rkKey.m_fContinuity, rkKey.m_fBias,
                        rkKey.m_kInTan[iC], rkKey.m_kOutTan[iC]);
        }
    }
    // The second pass covers the segments and leaves out the last key, which begins none.
    for (ui32x ui = 0; ui + 1 < _uiCount; ui++)
    {
        NiTCBPosKey &rkA = kKey(ui);
        const NiTCBPosKey &rkB = kKey(ui + 1);
        PosCoefficients(rkA.m_kA, rkA.m_kB, rkA.m_kPos, rkA.m_kOutTan, rkB.m_kPos, rkB.m_kInTan);
    }
}

void RotAlignDerived(NK *_pkKeys, ui32x _uiCount, ui8x _ucSize)
{
    // Linear and step rotations have no derived members; this step changes the stored quaternions
    // themselves so that neighbours agree in sign.
    AlignRotationSigns(_pkKeys, _uiCount, _ucSize);
}

void RotBezierDerived(NK *_pkKeys, ui32x _uiCount, ui8x _ucSize)
{
    if (_uiCount < 2 || !_pkKeys)
        return;
    // Must come before the loop: the intermediates are computed from neighbouring quaternions, and
    // a later sign change would leave them mismatched.
    AlignRotationSigns(_pkKeys, _uiCount, _ucSize);
    auto kKey = [&](ui32x _ui) -> NiBezRotKey & { return As<NiBezRotKey>(NK::GetKeyAt(_pkKeys, _ui, _ucSize)); };
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        // At the ends of the array the key itself serves as the missing neighbour. The loop writes
        // m_kIntermediate and leaves m_kQuat alone, so the order of the keys does not matter.
        const NiQuaternion &rkPrev = kKey(ui > 0 ? ui - 1 : 0).m_kQuat;
        const NiQuaternion &rkNext = kKey(ui + 1 < _uiCount ? ui + 1 : ui).m_kQuat;
        kKey(ui).m_kIntermediate = NiQuaternion::Intermediate(rkPrev, kKey(ui).m_kQuat, rkNext);
    }
}

void RotTCBDerived(NK *_pkKeys, ui32x _uiCount, ui8x _ucSize)
{
    if (_uiCount < 2 || !_pkKeys)
        return;
    // The relative rotations below depend on the signs of neighbouring quaternions, so the signs
    // are settled first.
    AlignRotationSigns(_pkKeys, _uiCount, _ucSize);
    auto kKey = [&](ui32x _ui) -> NiTCBRotKey & { return As<NiTCBRotKey>(NK::GetKeyAt(_pkKeys, _ui, _ucSize)); };
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiTCBRotKey &rkKey = kKey(ui);
        const NiTCBRotKey &rkP = kKey(ui > 0 ? ui - 1 : ui);
        const NiTCBRotKey &rkQ = kKey(ui + 1 < _uiCount ? ui + 1 : ui);
        // kLA is the logarithm of the turn from the previous key to this one, kLB that of the turn
        // from this key to the next. At the ends the missing neighbour is the key itself, so that
        // turn is the identity and its logarithm zero.
        NiQuaternion kLA = NiQuaternion::Log(NiQuaternion::UnitInverse(rkP.m_kQuat) * rkKey.m_kQuat);
        NiQuaternion kLB = NiQuaternion::Log(NiQuaternion::UnitInverse(rkKey.m_kQuat) * rkQ.m_kQuat);
        // The two ratios are the shares of the time span before and after the key. For key times
        // 0, 1 and 4 the middle key has a span of 4 and ratios of 0.25 and 0.75.
        f32x fSpan = rkQ.m_fTime - rkP.m_fTime;
        // If both neighbours have the same time, the ratios become 0 / 1 and not a division by
        // zero.
        if (fSpan == 0.0f)
            fSpan = 1.0f;
        f32x fR1 = (rkKey.m_fTime - rkP.m_fTime) / fSpan;
        f32x fR2 = (rkQ.m_fTime - rkKey.m_fTime) / fSpan;
        f32x fT = 1.0f - rkKey.m_fTension, fC = rkKey.m_fContinuity, fB = rkKey.m_fBias;
        // Mixes the two turns with the parameters, weighted by the share before the key here and
        // by the share after it in the next line. With even spacing and zero parameters both
        // mixtures are (kLA + kLB) / 2.
        NiQuaternion kTS = kLB * (fR1 * fT * (1.0f - fC) * (1.0f - fB)) + kLA * (fR1 * fT * (1.0f + fC) * (1.0f + fB));
        NiQuaternion kTD = kLB * (fR2 * fT * (1.0f + fC) * (1.0f - fB)) + kLA * (fR2 * fT * (1.0f - fC) * (1.0f + fB));
        // The controls are offsets from the key's own rotation. In the even case with zero
        // parameters both exponents are (kLA - kLB) / 4, so the two controls coincide and the
        // motion is smooth through the key.
        rkKey.m_kOutControl = rkKey.m_kQuat * NiQuaternion::Exp((kTS - kLB) * 0.5f);
        rkKey.m_kInControl = rkKey.m_kQuat * NiQuaternion::Exp((kLA - kTD) * 0.5f);
    }
}

void RotEulerDerived(NK *_pkKeys, ui32x _uiCount, ui8x _ucSize)
{
    // An Euler record has no derived values of its own; the step is passed down to each channel
    // with the fill function of that channel's kind. Channels of different kinds may be mixed in
    // one record.
    for (ui32x ui = 0; _pkKeys && ui < _uiCount; ui++)
    {
        NiEulerRotKey &rkKey = As<NiEulerRotKey>(NK::GetKeyAt(_pkKeys, ui, _ucSize));
        for (ui32x uc = 0; uc < 3; uc++)
        {
            NT::FillDerivedFunction pfnFill = NT::Entry(NT::ms_apfnComputeDerived, NK::FLOATKEY, rkKey.m_aeType[uc]);
            if (rkKey.m_auiNumKeys[uc] && rkKey.m_apkKeys[uc] && pfnFill)
                pfnFill(rkKey.m_apkKeys[uc], rkKey.m_auiNumKeys[uc], rkKey.m_aucKeySize[uc]);
        }
    }
}

// ---------------------------------------------------------------------------------------
// NIF form

// Allocates nothing before the file is known to hold every record.
template <class K>
K *StartLoad(NiStream &_rkStream, ui32x _uiCount, ui32x _uiRecordBytes)
{
    // The byte count is the size of a record in the file, not sizeof(K), which also includes
    // derived members. The callers must keep it in step with the fields they read.
    if (_uiCount == 0 || !_rkStream.CheckCount(_uiCount, _uiRecordBytes))
        return nullptr;
    return static_cast<K *>(NewKeyRecords<K>(_uiCount));
}

// Consumes no bytes, just as SaveNone writes none, so the two stay matched in the file.
NK *LoadNone(NiStream &, ui32x)
{
    return nullptr;
}
void SaveNone(NiStream &, NK *, ui32x)
{
}

NK *LoadFloat(NiStream &_rkStream, ui32x _uiCount)
{
    // 8 bytes are the time and the value. Null comes back for a count of zero or a refused count,
    // and the loop condition then skips the reading. The loop does not test for read failures;
    // that is up to the caller, as in LoadEuler.
    NiFloatKey *pkKeys = StartLoad<NiFloatKey>(_rkStream, _uiCount, 8);
    for (ui32x ui = 0; pkKeys && ui < _uiCount; ui++)
    {
        pkKeys[ui].m_fTime = ReadF(_rkStream);
        pkKeys[ui].m_fValue = ReadF(_rkStream);
    }
    return pkKeys;
}
// Also serves the step kind, which has the same record and the same file form. Casting before
// indexing gives the correct step from record to record.
void SaveFloat(NiStream &_rkStream, NK *_pkKeys, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiFloatKey &rkKey = static_cast<NiFloatKey *>(_pkKeys)[ui];
        _rkStream.WriteFloat(rkKey.m_fTime);
        _rkStream.WriteFloat(rkKey.m_fValue);
    }
}
NK *LoadFloatBezier(NiStream &_rkStream, ui32x _uiCount)
{
    // 16 bytes: time, value, incoming and outgoing tangent. Since the tangents are in the file,
    // float Bezier keys are registered without a real derived step.
    NiBezFloatKey *pkKeys = StartLoad<NiBezFloatKey>(_rkStream, _uiCount, 16);
    for (ui32x ui = 0; pkKeys && ui < _uiCount; ui++)
    {
        pkKeys[ui].m_fTime = ReadF(_rkStream);
        pkKeys[ui].m_fValue = ReadF(_rkStream);
        pkKeys[ui].m_fInTan = ReadF(_rkStream);
        pkKeys[ui].m_fOutTan = ReadF(_rkStream);
    }
    return pkKeys;
}
void SaveFloatBezier(NiStream &_rkStream, NK *_pkKeys, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiBezFloatKey &rkKey = static_cast<NiBezFloatKey *>(_pkKeys)[ui];
        _rkStream.WriteFloat(rkKey.m_fTime);
        _rkStream.WriteFloat(rkKey.m_fValue);
        _rkStream.WriteFloat(rkKey.m_fInTan);
        _rkStream.WriteFloat(rkKey.m_fOutTan);
    }
}
NK *LoadFloatTCB(NiStream &_rkStream, ui32x _uiCount)
{
    // 20 bytes: time, value and three parameters. The tangents are not in the file and stay zero
    // until FloatTCBDerived runs.
    NiTCBFloatKey *pkKeys = StartLoad<NiTCBFloatKey>(_rkStream, _uiCount, 20);
    for (ui32x ui = 0; pkKeys && ui < _uiCount; ui++)
    {
        pkKeys[ui].m_fTime = ReadF(_rkStream);
        pkKeys[ui].m_fValue = ReadF(_rkStream);
        pkKeys[ui].m_fTension = ReadF(_rkStream);
        pkKeys[ui].m_fContinuity = ReadF(_rkStream);
        pkKeys[ui].m_fBias = ReadF(_rkStream);
    }
    return pkKeys;
}
// Leaves out the tangents, which can be recomputed from what is written.
void SaveFloatTCB(NiStream &_rkStream, NK *_pkKeys, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiTCBFloatKey &rkKey = static_cast<NiTCBFloatKey *>(_pkKeys)[ui];
        _rkStream.WriteFloat(rkKey.m_fTime);
        _rkStream.WriteFloat(rkKey.m_fValue);
        _rkStream.WriteFloat(rkKey.m_fTension);
        _rkStream.WriteFloat(rkKey.m_fContinuity);
        _rkStream.WriteFloat(rkKey.m_fBias);
    }
}

NK *LoadPos(NiStream &_rkStream, ui32x _uiCount)
{
    // 16 bytes: a time and three coordinates.
    NiPosKey *pkKeys = StartLoad<NiPosKey>(_rkStream, _uiCount, 16);
    for (ui32x ui = 0; pkKeys && ui < _uiCount; ui++)
    {
        pkKeys[ui].m_fTime = ReadF(_rkStream);
        ReadPoint(_rkStream, pkKeys[ui].m_kPos);
    }
    return pkKeys;
}
void SavePos(NiStream &_rkStream, NK *_pkKeys, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiPosKey &rkKey = static_cast<NiPosKey *>(_pkKeys)[ui];
        _rkStream.WriteFloat(rkKey.m_fTime);
        WritePoint(_rkStream, rkKey.m_kPos);
    }
}
NK *LoadPosBezier(NiStream &_rkStream, ui32x _uiCount)
{
    // 40 bytes: a time and three points of 12 bytes. The coefficients stay zero until
    // PosBezierDerived runs; sampled before that, a segment would follow its outgoing tangent in a
    // straight line and miss the next key.
    NiBezPosKey *pkKeys = StartLoad<NiBezPosKey>(_rkStream, _uiCount, 40);
    for (ui32x ui = 0; pkKeys && ui < _uiCount; ui++)
    {
        pkKeys[ui].m_fTime = ReadF(_rkStream);
        ReadPoint(_rkStream, pkKeys[ui].m_kPos);
        ReadPoint(_rkStream, pkKeys[ui].m_kInTan);
        ReadPoint(_rkStream, pkKeys[ui].m_kOutTan);
    }
    return pkKeys;
}
void SavePosBezier(NiStream &_rkStream, NK *_pkKeys, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiBezPosKey &rkKey = static_cast<NiBezPosKey *>(_pkKeys)[ui];
        _rkStream.WriteFloat(rkKey.m_fTime);
        WritePoint(_rkStream, rkKey.m_kPos);
        WritePoint(_rkStream, rkKey.m_kInTan);
        WritePoint(_rkStream, rkKey.m_kOutTan);
    }
}
NK *LoadPosTCB(NiStream &_rkStream, ui32x _uiCount)
{
    // 28 bytes: time, position and three parameters. Tangents and coefficients are left to
    // PosTCBDerived.
    NiTCBPosKey *pkKeys = StartLoad<NiTCBPosKey>(_rkStream, _uiCount, 28);
    for (ui32x ui = 0; pkKeys && ui < _uiCount; ui++)
    {
        pkKeys[ui].m_fTime = ReadF(_rkStream);
        ReadPoint(_rkStream, pkKeys[ui].m_kPos);
        pkKeys[ui].m_fTension = ReadF(_rkStream);
        pkKeys[ui].m_fContinuity = ReadF(_rkStream);
        pkKeys[ui].m_fBias = ReadF(_rkStream);
    }
    return pkKeys;
}
void SavePosTCB(NiStream &_rkStream, NK *_pkKeys, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiTCBPosKey &rkKey = static_cast<NiTCBPosKey *>(_pkKeys)[ui];
        _rkStream.WriteFloat(rkKey.m_fTime);
        WritePoint(_rkStream, rkKey.m_kPos);
        _rkStream.WriteFloat(rkKey.m_fTension);
        _rkStream.WriteFloat(rkKey.m_fContinuity);
        _rkStream.WriteFloat(rkKey.m_fBias);
    }
}

template <class K>
NK *LoadRot(NiStream &_rkStream, ui32x _uiCount)
{
    // Serves the linear, step and Bezier kinds, whose file form is the same 20 bytes of time and
    // quaternion. The Bezier intermediate is not stored.
    K *pkKeys = StartLoad<K>(_rkStream, _uiCount, 20);
    for (ui32x ui = 0; pkKeys && ui < _uiCount; ui++)
    {
        pkKeys[ui].m_fTime = ReadF(_rkStream);
        ReadQuat(_rkStream, pkKeys[ui].m_kQuat);
    }
    return pkKeys;
}
template <class K>
void SaveRot(NiStream &_rkStream, NK *_pkKeys, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        K &rkKey = static_cast<K *>(_pkKeys)[ui];
        _rkStream.WriteFloat(rkKey.m_fTime);
        // Passes the record's own quaternion, so the adjustment made in WriteQuat stays in the
        // key.
        WriteQuat(_rkStream, rkKey.m_kQuat);
    }
}
NK *LoadRotTCB(NiStream &_rkStream, ui32x _uiCount)
{
    // 32 bytes: time, quaternion and three parameters. Both controls come from RotTCBDerived.
    NiTCBRotKey *pkKeys = StartLoad<NiTCBRotKey>(_rkStream, _uiCount, 32);
    for (ui32x ui = 0; pkKeys && ui < _uiCount; ui++)
    {
        pkKeys[ui].m_fTime = ReadF(_rkStream);
        ReadQuat(_rkStream, pkKeys[ui].m_kQuat);
        pkKeys[ui].m_fTension = ReadF(_rkStream);
        pkKeys[ui].m_fContinuity = ReadF(_rkStream);
        pkKeys[ui].m_fBias = ReadF(_rkStream);
    }
    return pkKeys;
}
void SaveRotTCB(NiStream &_rkStream, NK *_pkKeys, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiTCBRotKey &rkKey = static_cast<NiTCBRotKey *>(_pkKeys)[ui];
        _rkStream.WriteFloat(rkKey.m_fTime);
        WriteQuat(_rkStream, rkKey.m_kQuat);
        _rkStream.WriteFloat(rkKey.m_fTension);
        _rkStream.WriteFloat(rkKey.m_fContinuity);
        _rkStream.WriteFloat(rkKey.m_fBias);
    }
}

// A channel kind must be a float kind with operations; the Euler kind itself is not one.
bool IsFloatChannelType(ui32x _eType)
{
    // A size of zero marks a combination that was not registered. The none kind passes, because it
    // is registered with a size; its loader reads nothing and the channel ends up empty.
    return _eType != NK::EULERKEY && NT::KeySize(NK::FLOATKEY, _eType) != 0;
}

// Reads three float channels per record, each as a count followed, if it is not zero, by a kind
// and the keys. The record's own time and quaternion are not in the file and keep the
// constructor's values.
NK *LoadEuler(NiStream &_rkStream, ui32x _uiCount)
{
    bool bOld = _rkStream.GetFileVersion() < VERSION_EULER_WITHOUT_WORD;
    // The size is the smallest a record can have: three counts of 4 bytes for empty channels, plus
    // 4 for the word in older files.
    NiEulerRotKey *pkKeys = _uiCount && _rkStream.CheckCount(_uiCount, bOld ? 16 : 12)
                                ? static_cast<NiEulerRotKey *>(NewEulerKeys(_uiCount))
                                : nullptr;
    for (ui32x ui = 0; pkKeys && ui < _uiCount; ui++)
    {
        if (bOld)
        {
            ui32x uiIgnored;
            _rkStream.ReadUInt32(uiIgnored);
        }
        // Starting from null and zero lets the loop stop at any point and still leave a consistent
        // set for SetEulerChannels.
        NiFloatKey *apkChannel[3] = {nullptr, nullptr, nullptr};
        ui32x auiCount[3] = {0, 0, 0};
        ui32x aeType[3] = {0, 0, 0};
        for (ui32x uc = 0; uc < 3 && !_rkStream.HasFailed(); uc++)
        {
            _rkStream.ReadUInt32(auiCount[uc]);
            // An empty channel has no kind word in the file. Reading one here would shift
            // everything that follows.
            if (auiCount[uc] == 0)
                continue;
            _rkStream.ReadUInt32(aeType[uc]);
            if (_rkStream.HasFailed())
                break;
            if (!IsFloatChannelType(aeType[uc]))
            {
                _rkStream.SetDamaged("an Euler channel whose key kind is not a float kind");
                break;
            }
            apkChannel[uc] = static_cast<NiFloatKey *>(
                NT::Entry(NT::ms_apfnLoadKeys, NK::FLOATKEY, aeType[uc])(_rkStream, auiCount[uc]));
        }
        // Runs even after a failure, so that the arrays loaded so far pass into the record's
        // ownership. A channel with a count but no array, as after a bad kind, becomes empty
        // there.
        SetEulerChannels(pkKeys[ui], apkChannel[0], auiCount[0], aeType[0], apkChannel[1], auiCount[1], aeType[1],
                         apkChannel[2], auiCount[2], aeType[2]);
        if (_rkStream.HasFailed())
        {
            // Deleting the records also frees the channels of this one and of those before it, so
            // a failed load leaks nothing and returns null.
            delete[] pkKeys;
            return nullptr;
        }
    }
    return pkKeys;
}
void SaveEuler(NiStream &_rkStream, NK *_pkKeys, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiEulerRotKey &rkKey = static_cast<NiEulerRotKey *>(_pkKeys)[ui];
        for (ui32x uc = 0; uc < 3; uc++)
        {
            // A missing array is written as a count of zero without a kind, which is the form
            // LoadEuler expects for an empty channel.
            ui32x uiCount = rkKey.m_apkKeys[uc] ? rkKey.m_auiNumKeys[uc] : 0;
            _rkStream.WriteUInt32(uiCount);
            if (uiCount == 0)
                continue;
            _rkStream.WriteUInt32(rkKey.m_aeType[uc]);
            NT::Entry(NT::ms_apfnSaveKeys, NK::FLOATKEY, rkKey.m_aeType[uc])(_rkStream, rkKey.m_apkKeys[uc], uiCount);
        }
    }
}

NK *LoadColor(NiStream &_rkStream, ui32x _uiCount)
{
    // 20 bytes: time, red, green, blue and alpha, in that order. The loop overwrites all
    // components, so the plain creation in StartLoad is enough here.
    NiColorKey *pkKeys = StartLoad<NiColorKey>(_rkStream, _uiCount, 20);
    for (ui32x ui = 0; pkKeys && ui < _uiCount; ui++)
    {
        pkKeys[ui].m_fTime = ReadF(_rkStream);
        pkKeys[ui].m_kColor.r = ReadF(_rkStream);
        pkKeys[ui].m_kColor.g = ReadF(_rkStream);
        pkKeys[ui].m_kColor.b = ReadF(_rkStream);
        pkKeys[ui].m_kColor.a = ReadF(_rkStream);
    }
    return pkKeys;
}
void SaveColor(NiStream &_rkStream, NK *_pkKeys, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiColorKey &rkKey = static_cast<NiColorKey *>(_pkKeys)[ui];
        _rkStream.WriteFloat(rkKey.m_fTime);
        _rkStream.WriteFloat(rkKey.m_kColor.r);
        _rkStream.WriteFloat(rkKey.m_kColor.g);
        _rkStream.WriteFloat(rkKey.m_kColor.b);
        _rkStream.WriteFloat(rkKey.m_kColor.a);
    }
}

NK *LoadBool(NiStream &_rkStream, ui32x _uiCount)
{
    // 5 bytes: a 4-byte time and a single byte for the value.
    NiBoolKey *pkKeys = StartLoad<NiBoolKey>(_rkStream, _uiCount, 5);
    for (ui32x ui = 0; pkKeys && ui < _uiCount; ui++)
    {
        pkKeys[ui].m_fTime = ReadF(_rkStream);
        ui8x ucValue = 0;
        _rkStream.ReadUInt8(ucValue);
        // Any nonzero byte becomes 1, so a stored 255 and a stored 1 compare equal in BoolEqual.
        pkKeys[ui].m_ucValue = ucValue ? 1 : 0;
    }
    return pkKeys;
}
void SaveBool(NiStream &_rkStream, NK *_pkKeys, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiBoolKey &rkKey = static_cast<NiBoolKey *>(_pkKeys)[ui];
        _rkStream.WriteFloat(rkKey.m_fTime);
        _rkStream.WriteUInt8(rkKey.m_ucValue ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------------------
// Registration

struct NiKeyOperations
{
    // One row for the tables. NoneOps, Ops and RegisterRotEuler fill this struct by position, so
    // the order of the members must match their lists.
    NT::InterpFunction m_pfnInterpolate;
    NT::EqualFunction m_pfnEqual;
    NT::FillDerivedFunction m_pfnDerived;
    NT::DeleteFunction m_pfnDelete;
    NT::CreateFunction m_pfnNew;
    NT::CopyFunction m_pfnCopy;
    NT::SaveFunction m_pfnSave;
    NT::LoadFunction m_pfnLoad;
    // The distance in bytes between records. It is kept in one byte, so a record type must not
    // grow beyond 255 bytes.
    ui8x m_ucSize;
};

// Returns true on the first call for a combination. Later calls return false and leave the tables
// untouched, which makes repeated registration harmless.
bool Register(bool &_rbDone, ui32x _eContent, ui32x _eType, const NiKeyOperations &_rkOps)
{
    if (_rbDone)
        return false;
    _rbDone = true;
    ui32x uiIndex = NT::Index(_eContent, _eType);
    NT::ms_apfnInterpolate[uiIndex] = _rkOps.m_pfnInterpolate;
    NT::ms_apfnKeysEqual[uiIndex] = _rkOps.m_pfnEqual;
    NT::ms_apfnComputeDerived[uiIndex] = _rkOps.m_pfnDerived;
    NT::ms_apfnDeleteKeyArray[uiIndex] = _rkOps.m_pfnDelete;
    NT::ms_apfnNewKeyArray[uiIndex] = _rkOps.m_pfnNew;
    NT::ms_apfnCopyKey[uiIndex] = _rkOps.m_pfnCopy;
    NT::ms_apfnSaveKeys[uiIndex] = _rkOps.m_pfnSave;
    NT::ms_apfnLoadKeys[uiIndex] = _rkOps.m_pfnLoad;
    NT::ms_aucKeySize[uiIndex] = _rkOps.m_ucSize;
    // Insertion, derivatives and curvature have tables of their own, which this call fills for the
    // same combination.
    NiRegisterKeyEditing(_eContent, _eType);
    return true;
}

// The placeholders of every none kind around its content's interpolation and equality.
NiKeyOperations NoneOps(NT::InterpFunction _pfnInterpolate, NT::EqualFunction _pfnEqual, ui8x _ucSize)
{
    // The size is still that of a real record. A size of zero would make Sample return before it
    // reaches the interpolation, and IsFloatChannelType would reject the kind.
    return {_pfnInterpolate, _pfnEqual, &DerivedNone, &DeleteNone, &NewNone, &CopyNone, &SaveNone, &LoadNone, _ucSize};
}

// Deletion, copying and size are taken from K, so they cannot disagree with each other. A creator
// passed in place of the default must also allocate an array of K, because DeleteKeyRecords<K>
// will free it.
template <class K>
NiKeyOperations Ops(NT::InterpFunction _pfnInterpolate, NT::EqualFunction _pfnEqual, NT::FillDerivedFunction _pfnDerived,
                    NT::SaveFunction _pfnSave, NT::LoadFunction _pfnLoad, NT::CreateFunction _pfnNew = &NewKeyRecords<K>)
{
    return {_pfnInterpolate, _pfnEqual, _pfnDerived, &DeleteKeyRecords<K>, _pfnNew, &CopyKeyRecord<K>,
            _pfnSave,        _pfnLoad,  ui8x(sizeof(K))};
}

// Sampling: the value of one key of a content, for one-key arrays and the clamped ends.
template <class V>
struct NiKeyValue;
template <>
struct NiKeyValue<f32x>
{
    // Ties a result type to its table content at compile time, so Sample<f32x> cannot look up the
    // operations of another content.
    static constexpr ui32x CONTENT = NK::FLOATKEY;
    static f32x Default() { return 0.0f; }
    static f32x Of(const NK *_pkKey) { return As<NiFloatKey>(_pkKey).m_fValue; }
};
template <>
struct NiKeyValue<NiPoint3>
{
    // As with the other specialisations, the default agrees with what a none kind yields for this
    // content.
    static constexpr ui32x CONTENT = NK::POSKEY;
    static NiPoint3 Default() { return s_kDefaultPos; }
    static NiPoint3 Of(const NK *_pkKey) { return As<NiPosKey>(_pkKey).m_kPos; }
};
template <>
struct NiKeyValue<NiQuaternion>
{
    static constexpr ui32x CONTENT = NK::ROTKEY;
    static NiQuaternion Default() { return NiQuaternion(1.0f, 0.0f, 0.0f, 0.0f); }
    // Reads the stored quaternion, which Euler records do not use for their rotation. Sample and
    // SampleClamped therefore treat that kind separately.
    static NiQuaternion Of(const NK *_pkKey) { return As<NiRotKey>(_pkKey).m_kQuat; }
};
template <>
struct NiKeyValue<NiColorA>
{
    static constexpr ui32x CONTENT = NK::COLORKEY;
    static NiColorA Default() { return NiColorA(0.0f, 0.0f, 0.0f, 1.0f); }
    static NiColorA Of(const NK *_pkKey) { return As<NiColorKey>(_pkKey).m_kColor; }
};
template <>
struct NiKeyValue<bool>
{
    static constexpr ui32x CONTENT = NK::BOOLKEY;
    static bool Default() { return false; }
    static bool Of(const NK *_pkKey) { return As<NiBoolKey>(_pkKey).m_ucValue != 0; }
};

// Finds the two keys around the time and has the table entry blend them. _ruiLastIdx keeps the
// segment found last, so with time moving forward the search goes on from there and usually ends
// after a step or two.
template <class V>
V Sample(f32x _fTime, const NK *_pkKeys, ui32x _eType, ui32x _uiCount, ui32x &_ruiLastIdx, ui8x _ucKeySize)
{
    typedef NiKeyValue<V> Value;
    NT::InterpFunction pfnInterpolate = NT::Entry(NT::ms_apfnInterpolate, Value::CONTENT, _eType);
    // Set before any other step, because FloatNone writes nothing and relies on this value
    // standing.
    V kResult = Value::Default();
    if (!_pkKeys || _uiCount == 0 || !pfnInterpolate || _ucKeySize == 0)
        return kResult;
    // Must come before the test for a single key, which would return the record's stored
    // quaternion and not the one built from its channels. The first record alone is used.
    if (Value::CONTENT == NK::ROTKEY && _eType == NK::EULERKEY)
    {
        pfnInterpolate(_fTime, _pkKeys, nullptr, &kResult);
        return kResult;
    }
    // One key has no partner to blend with, so its value holds at any time.
    if (_uiCount == 1)
        return Value::Of(_pkKeys);

    // The remembered index may belong to a longer array; one out of range restarts the search at
    // the first key.
    ui32x uiI = _ruiLastIdx < _uiCount ? _ruiLastIdx : 0;
    // Time has moved back, for instance when an animation loops. The search below goes forward, so
    // it has to start over.
    if (_fTime < NK::GetKeyAt(_pkKeys, uiI, _ucKeySize)->m_fTime)
        uiI = 0;
    ui32x uiJ = uiI + 1;
    // With keys at 0, 1, 2 and 3 and a time of 2.5, the pair moves from (0, 1) to (2, 3) and the
    // fraction becomes 0.5. The strict comparison leaves a time exactly on a key in the segment
    // that ends there, with a fraction of 1.
    while (uiJ < _uiCount && _fTime > NK::GetKeyAt(_pkKeys, uiJ, _ucKeySize)->m_fTime)
    {
        uiI = uiJ;
        uiJ++;
    }
    if (uiJ == _uiCount)
    {
        // After the last key: its value (a none kind's default), and the index of the last
        // key passed.
        _ruiLastIdx = _uiCount - 1;
        if (_eType == NK::NOINTERP)
            return kResult;
        return Value::Of(NK::GetKeyAt(_pkKeys, _uiCount - 1, _ucKeySize));
    }
    // A time before the first key also arrives here with the first pair and a negative fraction,
    // so linear keys extrapolate. Values 10 at time 1 and 20 at time 2 give 2 * 10 - 1 * 20 = 0 at
    // time 0. The clamped functions hold the first value instead.
    const NK *pkA = NK::GetKeyAt(_pkKeys, uiI, _ucKeySize);
    const NK *pkB = NK::GetKeyAt(_pkKeys, uiJ, _ucKeySize);
    f32x fSpan = pkB->m_fTime - pkA->m_fTime;
    // Keys of equal times (possible in files): the later key.
    f32x fS = fSpan != 0.0f ? (_fTime - pkA->m_fTime) / fSpan : 1.0f;
    pfnInterpolate(fS, pkA, pkB, &kResult);
    // Stores the start of the segment and not its end, so a next call with a slightly later time
    // begins in the same segment.
    _ruiLastIdx = uiI;
    return kResult;
}

// Holds the first and last values outside the key range and needs no remembered index from the
// caller. The price is a search from the first key on every call.
template <class V>
V SampleClamped(f32x _fTime, const NK *_pkKeys, ui32x _eType, ui32x _uiCount, ui8x _ucKeySize)
{
    typedef NiKeyValue<V> Value;
    if (!_pkKeys || _uiCount == 0 || _ucKeySize == 0)
        return Value::Default();
    ui32x uiLast = 0;
    // Euler records are exempt, because their range lies in the key times of the channels and not
    // in the time of the record.
    if (!(Value::CONTENT == NK::ROTKEY && _eType == NK::EULERKEY))
    {
        if (_fTime < _pkKeys->m_fTime)
            return Value::Of(_pkKeys);
        const NK *pkLast = NK::GetKeyAt(_pkKeys, _uiCount - 1, _ucKeySize);
        // A time exactly on the last key goes on to Sample, where the fraction of 1 leads to that
        // key.
        if (_fTime > pkLast->m_fTime)
            return Value::Of(pkLast);
    }
    return Sample<V>(_fTime, _pkKeys, _eType, _uiCount, uiLast, _ucKeySize);
}
} // namespace

// ---------------------------------------------------------------------------------------
// Public operations

f32x LerpFloat(f32x _fS, f32x _fA, f32x _fB)
{
    // Weighting both ends, and not adding a scaled difference to A, gives exactly B at a fraction
    // of 1 for finite values.
    return (1.0f - _fS) * _fA + _fS * _fB;
}

f32x HermiteFloat(f32x _fS, f32x _fY0, f32x _fM0, f32x _fY1, f32x _fM1)
{
    // This is the same cubic as PosCoefficients and Cubic, computed on the fly. With values 0 and
    // 1 and both tangents 1, the square and cubic terms vanish and the result is the fraction
    // itself.
    f32x fD = _fY1 - _fY0;
    return _fY0 + _fS * (_fM0 + _fS * ((3.0f * fD - (_fM1 + 2.0f * _fM0)) + _fS * (_fM0 + _fM1 - 2.0f * fD)));
}

bool KeyTimesEqual(const NiAnimationKey &_rkA, const NiAnimationKey &_rkB)
{
    // Exact comparison: times that differ in the last bit count as different.
    return _rkA.m_fTime == _rkB.m_fTime;
}

// A quaternion and its negative describe the same rotation, but blending between opposite signs
// takes the long way round. This makes neighbours agree by flipping keys in place; the size passed
// in must be that of the real records.
void AlignRotationSigns(NiAnimationKey *_pkKeys, ui32x _uiCount, ui8x _ucKeySize)
{
    if (!_pkKeys)
        return;
    // Goes forward so that each key is compared with a predecessor that is already settled. For W
    // values of 1, -1, -1 with the rest zero, the second becomes 1 and the third is then flipped
    // as well.
    for (ui32x ui = 1; ui < _uiCount; ui++)
    {
        const NiQuaternion &rkPrev = As<NiRotKey>(NK::GetKeyAt(_pkKeys, ui - 1, _ucKeySize)).m_kQuat;
        NiQuaternion &rkQuat = As<NiRotKey>(NK::GetKeyAt(_pkKeys, ui, _ucKeySize)).m_kQuat;
        if (NiQuaternion::Dot(rkPrev, rkQuat) < 0.0f)
            rkQuat = -rkQuat;
    }
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiQuaternion &rkQuat = As<NiRotKey>(NK::GetKeyAt(_pkKeys, ui, _ucKeySize)).m_kQuat;
        // Rounding can push W slightly past 1, where an arc cosine is not defined.
        if (rkQuat.m_fW > 1.0f)
            rkQuat.m_fW = 1.0f;
        else if (rkQuat.m_fW < -1.0f)
            rkQuat.m_fW = -1.0f;
    }
}

void ClearEulerChannels(NiEulerRotKey &_rkKey)
{
    for (ui32x uc = 0; uc < 3; uc++)
    {
        // The delete function is chosen by the old kind, so this must happen before the kind is
        // reset. With the none kind set first, the placeholder would run and the array would leak.
        if (_rkKey.m_apkKeys[uc])
            NT::DeleteKeys(NK::FLOATKEY, _rkKey.m_aeType[uc], _rkKey.m_apkKeys[uc]);
        _rkKey.m_apkKeys[uc] = nullptr;
        _rkKey.m_auiNumKeys[uc] = 0;
        _rkKey.m_aeType[uc] = NK::NOINTERP;
    }
}

// Takes ownership of the three arrays, which must have been created for the kinds given with them.
// The old channels are freed first, so the record's own arrays must not be passed back in.
void SetEulerChannels(NiEulerRotKey &_rkKey, NiFloatKey *_pkX, ui32x _uiNumX, ui32x _eTypeX, NiFloatKey *_pkY,
                      ui32x _uiNumY, ui32x _eTypeY, NiFloatKey *_pkZ, ui32x _uiNumZ, ui32x _eTypeZ)
{
    ClearEulerChannels(_rkKey);
    NiFloatKey *apkKeys[3] = {_pkX, _pkY, _pkZ};
    ui32x auiNum[3] = {_uiNumX, _uiNumY, _uiNumZ};
    ui32x aeType[3] = {_eTypeX, _eTypeY, _eTypeZ};
    for (ui32x uc = 0; uc < 3; uc++)
    {
        // An array without a count (or the reverse) would be sampled past its end.
        bool bKeys = apkKeys[uc] && auiNum[uc];
        // The record has taken over this array but will not keep it, so it is freed here; the
        // caller no longer does so.
        if (!bKeys && apkKeys[uc])
            NT::DeleteKeys(NK::FLOATKEY, aeType[uc], apkKeys[uc]);
        _rkKey.m_apkKeys[uc] = bKeys ? apkKeys[uc] : nullptr;
        _rkKey.m_auiNumKeys[uc] = bKeys ? auiNum[uc] : 0;
        _rkKey.m_aeType[uc] = bKeys ? NK::KeyType(aeType[uc]) : NK::NOINTERP;
        // The size comes from the table and not from the caller, so it fits the kind, provided the
        // float kinds are registered by now.
        _rkKey.m_aucKeySize[uc] = NT::KeySize(NK::FLOATKEY, _rkKey.m_aeType[uc]);
        _rkKey.m_auiLastIdx[uc] = 0;
    }
}

void NiKeyFunctionTables::DeleteKeys(ui32x _uiContent, ui32x _uiType, NiAnimationKey *_pkKeys)
{
    // The kind must be the one the array was created with, since it selects the record type for
    // the deletion. A null array or an unregistered combination is ignored.
    DeleteFunction pfnDelete = Entry(ms_apfnDeleteKeyArray, _uiContent, _uiType);
    if (_pkKeys && pfnDelete)
        pfnDelete(_pkKeys);
}

// Gives other files access to the template above, which is local to this one. The caller keeps one
// _ruiLastIdx per key array; RotEuler uses this function for its channels.
f32x SampleFloatKeys(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount, ui32x &_ruiLastIdx,
                     ui8x _ucKeySize)
{
    return Sample<f32x>(_fTime, _pkKeys, _eType, _uiCount, _ruiLastIdx, _ucKeySize);
}
NiPoint3 SamplePosKeys(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount, ui32x &_ruiLastIdx,
                       ui8x _ucKeySize)
{
    return Sample<NiPoint3>(_fTime, _pkKeys, _eType, _uiCount, _ruiLastIdx, _ucKeySize);
}
// For the Euler kind the time goes straight to the channels, and neither the count beyond zero nor
// _ruiLastIdx has an influence.
NiQuaternion SampleRotKeys(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount,
                           ui32x &_ruiLastIdx, ui8x _ucKeySize)
{
    return Sample<NiQuaternion>(_fTime, _pkKeys, _eType, _uiCount, _ruiLastIdx, _ucKeySize);
}
NiColorA SampleColorKeys(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount, ui32x &_ruiLastIdx,
                         ui8x _ucKeySize)
{
    return Sample<NiColorA>(_fTime, _pkKeys, _eType, _uiCount, _ruiLastIdx, _ucKeySize);
}
bool SampleBoolKeys(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount, ui32x &_ruiLastIdx,
                    ui8x _ucKeySize)
{
    return Sample<bool>(_fTime, _pkKeys, _eType, _uiCount, _ruiLastIdx, _ucKeySize);
}

// Suited to isolated times, where no search position carries over from one call to the next.
f32x SampleFloatKeysClamped(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount,
                            ui8x _ucKeySize)
{
    return SampleClamped<f32x>(_fTime, _pkKeys, _eType, _uiCount, _ucKeySize);
}
NiPoint3 SamplePosKeysClamped(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount,
                              ui8x _ucKeySize)
{
    return SampleClamped<NiPoint3>(_fTime, _pkKeys, _eType, _uiCount, _ucKeySize);
}
// With Euler keys the ends are not clamped: a channel sampled before its first key extrapolates in
// the way Sample does.
NiQuaternion SampleRotKeysClamped(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount,
                                  ui8x _ucKeySize)
{
    return SampleClamped<NiQuaternion>(_fTime, _pkKeys, _eType, _uiCount, _ucKeySize);
}
NiColorA SampleColorKeysClamped(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount,
                                ui8x _ucKeySize)
{
    return SampleClamped<NiColorA>(_fTime, _pkKeys, _eType, _uiCount, _ucKeySize);
}
bool SampleBoolKeysClamped(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount, ui8x _ucKeySize)
{
    return SampleClamped<bool>(_fTime, _pkKeys, _eType, _uiCount, _ucKeySize);
}

// ---------------------------------------------------------------------------------------
// The 21 registrations

namespace
{
// One flag per table cell, false at start-up. Nothing here resets them, so the tables stay filled
// once they have been registered.
bool s_abRegistered[NT::TABLE_SIZE];
bool &Flag(ui32x _eContent, ui32x _eType)
{
    return s_abRegistered[NT::Index(_eContent, _eType)];
}
} // namespace

bool NiKeyFunctionTables::RegisterFloatNoInterp()
{
    return Register(Flag(NK::FLOATKEY, NK::NOINTERP), NK::FLOATKEY, NK::NOINTERP,
                    NoneOps(&FloatNone, &FloatEqual, sizeof(NiFloatKey)));
}
bool NiKeyFunctionTables::RegisterFloatLinear()
{
    return Register(Flag(NK::FLOATKEY, NK::LINKEY), NK::FLOATKEY, NK::LINKEY,
                    Ops<NiFloatKey>(&FloatLinear, &FloatEqual, &DerivedNone, &SaveFloat, &LoadFloat));
}
// Takes the placeholder as derived step, because the tangents are read from the file.
bool NiKeyFunctionTables::RegisterFloatBezier()
{
    return Register(Flag(NK::FLOATKEY, NK::BEZKEY), NK::FLOATKEY, NK::BEZKEY,
                    Ops<NiBezFloatKey>(&FloatBezier, &FloatBezierEqual, &DerivedNone, &SaveFloatBezier,
                                       &LoadFloatBezier));
}
bool NiKeyFunctionTables::RegisterFloatTCB()
{
    return Register(Flag(NK::FLOATKEY, NK::TCBKEY), NK::FLOATKEY, NK::TCBKEY,
                    Ops<NiTCBFloatKey>(&FloatTCB, &FloatTCBEqual, &FloatTCBDerived, &SaveFloatTCB, &LoadFloatTCB));
}
// Shares record type, equality and file form with the linear kind; the interpolation alone
// differs.
bool NiKeyFunctionTables::RegisterFloatStep()
{
    return Register(Flag(NK::FLOATKEY, NK::STEPKEY), NK::FLOATKEY, NK::STEPKEY,
                    Ops<NiFloatKey>(&FloatStep, &FloatEqual, &DerivedNone, &SaveFloat, &LoadFloat));
}
bool NiKeyFunctionTables::RegisterPosNoInterp()
{
    return Register(Flag(NK::POSKEY, NK::NOINTERP), NK::POSKEY, NK::NOINTERP,
                    NoneOps(&PosNone, &PosEqual, sizeof(NiPosKey)));
}
bool NiKeyFunctionTables::RegisterPosLinear()
{
    return Register(Flag(NK::POSKEY, NK::LINKEY), NK::POSKEY, NK::LINKEY,
                    Ops<NiPosKey>(&PosLinear, &PosEqual, &DerivedNone, &SavePos, &LoadPos));
}
bool NiKeyFunctionTables::RegisterPosBezier()
{
    return Register(Flag(NK::POSKEY, NK::BEZKEY), NK::POSKEY, NK::BEZKEY,
                    Ops<NiBezPosKey>(&PosBezier, &PosBezierEqual, &PosBezierDerived, &SavePosBezier, &LoadPosBezier));
}
bool NiKeyFunctionTables::RegisterPosTCB()
{
    return Register(Flag(NK::POSKEY, NK::TCBKEY), NK::POSKEY, NK::TCBKEY,
                    Ops<NiTCBPosKey>(&PosTCB, &PosTCBEqual, &PosTCBDerived, &SavePosTCB, &LoadPosTCB));
}
bool NiKeyFunctionTables::RegisterPosStep()
{
    return Register(Flag(NK::POSKEY, NK::STEPKEY), NK::POSKEY, NK::STEPKEY,
                    Ops<NiPosKey>(&PosStep, &PosEqual, &DerivedNone, &SavePos, &LoadPos));
}
bool NiKeyFunctionTables::RegisterRotNoInterp()
{
    return Register(Flag(NK::ROTKEY, NK::NOINTERP), NK::ROTKEY, NK::NOINTERP,
                    NoneOps(&RotNone, &RotEqual, sizeof(NiRotKey)));
}
// Needs the sign alignment as its derived step even though a linear key has no derived members.
bool NiKeyFunctionTables::RegisterRotLinear()
{
    return Register(Flag(NK::ROTKEY, NK::LINKEY), NK::ROTKEY, NK::LINKEY,
                    Ops<NiRotKey>(&RotLinear, &RotEqual, &RotAlignDerived, &SaveRot<NiRotKey>, &LoadRot<NiRotKey>));
}
bool NiKeyFunctionTables::RegisterRotBezier()
{
    return Register(Flag(NK::ROTKEY, NK::BEZKEY), NK::ROTKEY, NK::BEZKEY,
                    Ops<NiBezRotKey>(&RotBezier, &RotBezierEqual, &RotBezierDerived, &SaveRot<NiBezRotKey>,
                                     &LoadRot<NiBezRotKey>));
}
bool NiKeyFunctionTables::RegisterRotTCB()
{
    return Register(Flag(NK::ROTKEY, NK::TCBKEY), NK::ROTKEY, NK::TCBKEY,
                    Ops<NiTCBRotKey>(&RotTCB, &RotTCBEqual, &RotTCBDerived, &SaveRotTCB, &LoadRotTCB));
}
bool NiKeyFunctionTables::RegisterRotEuler()
{
    // Built by hand and not through Ops, since Ops would install the plain record copy and two
    // records would then free the same channels.
    NiKeyOperations kOps = {&RotEuler, &RotEulerEqual, &RotEulerDerived, &DeleteKeyRecords<NiEulerRotKey>,
                            &NewEulerKeys, &CopyEuler, &SaveEuler, &LoadEuler, ui8x(sizeof(NiEulerRotKey))};
    return Register(Flag(NK::ROTKEY, NK::EULERKEY), NK::ROTKEY, NK::EULERKEY, kOps);
}
bool NiKeyFunctionTables::RegisterRotStep()
{
    return Register(Flag(NK::ROTKEY, NK::STEPKEY), NK::ROTKEY, NK::STEPKEY,
                    Ops<NiRotKey>(&RotStep, &RotEqual, &RotAlignDerived, &SaveRot<NiRotKey>, &LoadRot<NiRotKey>));
}
bool NiKeyFunctionTables::RegisterColorNoInterp()
{
    NiKeyOperations kOps = NoneOps(&ColorNone, &ColorEqual, sizeof(NiColorKey));
    // Colours have no derived step in any of their kinds, and their entry is null where other
    // contents have an empty function. Code that calls through this table must test for that.
    kOps.m_pfnDerived = nullptr;
    return Register(Flag(NK::COLORKEY, NK::NOINTERP), NK::COLORKEY, NK::NOINTERP, kOps);
}
bool NiKeyFunctionTables::RegisterColorLinear()
{
    // Passes NewColorKeys as creator, so new records begin with zero in all four components, alpha
    // included.
    return Register(Flag(NK::COLORKEY, NK::LINKEY), NK::COLORKEY, NK::LINKEY,
                    Ops<NiColorKey>(&ColorLinear, &ColorEqual, nullptr, &SaveColor, &LoadColor, &NewColorKeys));
}
bool NiKeyFunctionTables::RegisterColorStep()
{
    return Register(Flag(NK::COLORKEY, NK::STEPKEY), NK::COLORKEY, NK::STEPKEY,
                    Ops<NiColorKey>(&ColorStep, &ColorEqual, nullptr, &SaveColor, &LoadColor, &NewColorKeys));
}
bool NiKeyFunctionTables::RegisterBoolNoInterp()
{
    return Register(Flag(NK::BOOLKEY, NK::NOINTERP), NK::BOOLKEY, NK::NOINTERP,
                    NoneOps(&BoolNone, &BoolEqual, sizeof(NiBoolKey)));
}
bool NiKeyFunctionTables::RegisterBoolStep()
{
    return Register(Flag(NK::BOOLKEY, NK::STEPKEY), NK::BOOLKEY, NK::STEPKEY,
                    Ops<NiBoolKey>(&BoolStep, &BoolEqual, &DerivedNone, &SaveBool, &LoadBool));
}

// Each call fills a separate cell and the entries are looked up when used, so the order is free,
// even for Euler keys, which depend on the float kinds. The flags make a second run do nothing, so
// the results can be ignored.
void NiKeyFunctionTables::RegisterAll()
{
    RegisterFloatNoInterp();
    RegisterFloatLinear();
    RegisterFloatBezier();
    RegisterFloatTCB();
    RegisterFloatStep();
    RegisterPosNoInterp();
    RegisterPosLinear();
    RegisterPosBezier();
    RegisterPosTCB();
    RegisterPosStep();
    RegisterRotNoInterp();
    RegisterRotLinear();
    RegisterRotBezier();
    RegisterRotTCB();
    RegisterRotEuler();
    RegisterRotStep();
    RegisterColorNoInterp();
    RegisterColorLinear();
    RegisterColorStep();
    RegisterBoolNoInterp();
    RegisterBoolStep();
}
