// Animation key records, the operation tables through which every key array is handled
// without knowing its record layout, and sampling with a cached search index. A key array
// is a block of records of one content and one kind; its owner keeps count, kind and key
// size beside the pointer and frees it through the table of the same content and kind.
#pragma once
#include "engine/main/NiColor.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiQuaternion.h"
#include "platform/Types.h"

class NiStream;

class NiAnimationKey
{
public:
    enum KeyContent : ui32x
    {
        FLOATKEY = 0,
        POSKEY = 1,
        ROTKEY = 2,
        COLORKEY = 3,
        TEXTKEY = 4,
        BOOLKEY = 5,
        NUMKEYCONTENTS = 6,
    };
    enum KeyType : ui32x
    {
        NOINTERP = 0,
        LINKEY = 1,
        BEZKEY = 2,
        TCBKEY = 3,
        EULERKEY = 4,
        STEPKEY = 5,
        NUMKEYTYPES = 6,
    };

    f32x m_fTime;

    // The record at an index of an array of the given stride.
    static NiAnimationKey *GetKeyAt(NiAnimationKey *_pkKeys, ui32x _uiIndex, ui8x _ucKeySize)
    {
        return reinterpret_cast<NiAnimationKey *>(reinterpret_cast<char *>(_pkKeys) + size_t(_uiIndex) * _ucKeySize);
    }
    static const NiAnimationKey *GetKeyAt(const NiAnimationKey *_pkKeys, ui32x _uiIndex, ui8x _ucKeySize)
    {
        return reinterpret_cast<const NiAnimationKey *>(reinterpret_cast<const char *>(_pkKeys) +
                                                        size_t(_uiIndex) * _ucKeySize);
    }
};

class NiFloatKey : public NiAnimationKey
{
public:
    f32x m_fValue;
};
class NiBezFloatKey : public NiFloatKey
{
public:
    f32x m_fInTan;
    f32x m_fOutTan;
};
class NiTCBFloatKey : public NiFloatKey
{
public:
    f32x m_fTension;
    f32x m_fContinuity;
    f32x m_fBias;
    f32x m_fInTan;
    f32x m_fOutTan;
};

class NiPosKey : public NiAnimationKey
{
public:
    NiPoint3 m_kPos;
};
class NiBezPosKey : public NiPosKey
{
public:
    NiPoint3 m_kInTan;
    NiPoint3 m_kOutTan;
    NiPoint3 m_kA;
    NiPoint3 m_kB;
};
class NiTCBPosKey : public NiPosKey
{
public:
    f32x m_fTension;
    f32x m_fContinuity;
    f32x m_fBias;
    NiPoint3 m_kInTan;
    NiPoint3 m_kOutTan;
    NiPoint3 m_kA;
    NiPoint3 m_kB;
};

class NiRotKey : public NiAnimationKey
{
public:
    NiQuaternion m_kQuat;
};
class NiBezRotKey : public NiRotKey
{
public:
    NiQuaternion m_kIntermediate;
};
class NiTCBRotKey : public NiRotKey
{
public:
    f32x m_fTension;
    f32x m_fContinuity;
    f32x m_fBias;
    NiQuaternion m_kOutControl;
    NiQuaternion m_kInControl;
};
// Three float channels X, Y, Z, each an owned array of its own kind; time and quaternion
// are not used. The record owns its channels, so it is never copied by value.
class NiEulerRotKey : public NiRotKey
{
public:
    NiEulerRotKey();
    ~NiEulerRotKey();
    NiEulerRotKey(const NiEulerRotKey &) = delete;
    NiEulerRotKey &operator=(const NiEulerRotKey &) = delete;

    ui32x m_auiNumKeys[3];
    KeyType m_aeType[3];
    ui8x m_aucKeySize[3];
    NiFloatKey *m_apkKeys[3];
    // Only written by edits, which reset them; sampling starts from them and never writes
    // them back, because Euler keys live in key data shared by many samplers.
    ui32x m_auiLastIdx[3];
};

class NiColorKey : public NiAnimationKey
{
public:
    NiColorA m_kColor;
};

class NiBoolKey : public NiAnimationKey
{
public:
    ui8x m_ucValue;
};

class NiKeyFunctionTables
{
public:
    static constexpr ui32x TABLE_SIZE = ui32x(NiAnimationKey::NUMKEYCONTENTS) * ui32x(NiAnimationKey::NUMKEYTYPES);

    // For the Euler kind the fraction is the raw time and the second key is unused.
    typedef void (*InterpFunction)(f32x _fS, const NiAnimationKey *_pkA, const NiAnimationKey *_pkB, void *_pvResult);
    typedef bool (*EqualFunction)(const NiAnimationKey &_rkA, const NiAnimationKey &_rkB);
    typedef void (*FillDerivedFunction)(NiAnimationKey *_pkKeys, ui32x _uiCount, ui8x _ucKeySize);
    typedef bool (*InsertFunction)(f32x _fTime, NiAnimationKey *&_rpkKeys, ui32x &_ruiCount);
    typedef void (*DeleteFunction)(NiAnimationKey *_pkKeys);
    typedef NiAnimationKey *(*CreateFunction)(ui32x _uiCount);
    typedef void (*CopyFunction)(NiAnimationKey *_pkDest, const NiAnimationKey *_pkSource);
    // Rotation savers snap their quaternions in place, as the quaternion writer does.
    typedef void (*SaveFunction)(NiStream &_rkStream, NiAnimationKey *_pkKeys, ui32x _uiCount);
    // Null for a count of 0 or when the file does not hold the records (the load fails).
    typedef NiAnimationKey *(*LoadFunction)(NiStream &_rkStream, ui32x _uiCount);
    typedef void (*DerivativeFunction)(f32x _fS, const NiAnimationKey *_pkA, const NiAnimationKey *_pkB,
                                       NiPoint3 &_rkResult);
    typedef f32x (*CurvatureFunction)(const NiAnimationKey *_pkKeys, ui32x _uiCount);

    static InterpFunction ms_apfnInterpolate[TABLE_SIZE];
    static EqualFunction ms_apfnKeysEqual[TABLE_SIZE];
    static FillDerivedFunction ms_apfnComputeDerived[TABLE_SIZE];
    static InsertFunction ms_apfnInsertKey[TABLE_SIZE];
    static DeleteFunction ms_apfnDeleteKeyArray[TABLE_SIZE];
    static CreateFunction ms_apfnNewKeyArray[TABLE_SIZE];
    static CopyFunction ms_apfnCopyKey[TABLE_SIZE];
    static SaveFunction ms_apfnSaveKeys[TABLE_SIZE];
    static LoadFunction ms_apfnLoadKeys[TABLE_SIZE];
    static DerivativeFunction ms_apfnFirstDerivative[TABLE_SIZE];
    static DerivativeFunction ms_apfnSecondDerivative[TABLE_SIZE];
    static CurvatureFunction ms_apfnMaxCurvature[TABLE_SIZE];
    static ui8x ms_aucKeySize[TABLE_SIZE];

    // The table index of a combination; TABLE_SIZE for a content or kind out of range, so
    // that values read from files never index past the tables.
    static ui32x Index(ui32x _uiContent, ui32x _uiType)
    {
        if (_uiContent >= NiAnimationKey::NUMKEYCONTENTS || _uiType >= NiAnimationKey::NUMKEYTYPES)
            return TABLE_SIZE;
        return _uiContent * NiAnimationKey::NUMKEYTYPES + _uiType;
    }
    // 0 for a combination without operations.
    static ui8x KeySize(ui32x _uiContent, ui32x _uiType)
    {
        ui32x uiIndex = Index(_uiContent, _uiType);
        return uiIndex < TABLE_SIZE ? ms_aucKeySize[uiIndex] : 0;
    }
    template <class T>
    static T Entry(T const (&_rapfnTable)[TABLE_SIZE], ui32x _uiContent, ui32x _uiType)
    {
        ui32x uiIndex = Index(_uiContent, _uiType);
        return uiIndex < TABLE_SIZE ? _rapfnTable[uiIndex] : nullptr;
    }

    // Each fills its combination once: true when it did the work.
    static bool RegisterFloatNoInterp();
    static bool RegisterFloatLinear();
    static bool RegisterFloatBezier();
    static bool RegisterFloatTCB();
    static bool RegisterFloatStep();
    static bool RegisterPosNoInterp();
    static bool RegisterPosLinear();
    static bool RegisterPosBezier();
    static bool RegisterPosTCB();
    static bool RegisterPosStep();
    static bool RegisterRotNoInterp();
    static bool RegisterRotLinear();
    static bool RegisterRotBezier();
    static bool RegisterRotTCB();
    static bool RegisterRotEuler();
    static bool RegisterRotStep();
    static bool RegisterColorNoInterp();
    static bool RegisterColorLinear();
    static bool RegisterColorStep();
    static bool RegisterBoolNoInterp();
    static bool RegisterBoolStep();
    // All 21 in the order above.
    static void RegisterAll();

    // Frees an array through its own combination's entry (nothing for none kinds).
    static void DeleteKeys(ui32x _uiContent, ui32x _uiType, NiAnimationKey *_pkKeys);
};

// Values of an array at a time, searching from the caller's cached index (one per channel).
// A count of 0 gives the content's default; a time after the last key gives the last key.
f32x SampleFloatKeys(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount, ui32x &_ruiLastIdx,
                     ui8x _ucKeySize);
NiPoint3 SamplePosKeys(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount, ui32x &_ruiLastIdx,
                       ui8x _ucKeySize);
NiQuaternion SampleRotKeys(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount,
                           ui32x &_ruiLastIdx, ui8x _ucKeySize);
NiColorA SampleColorKeys(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount, ui32x &_ruiLastIdx,
                         ui8x _ucKeySize);
bool SampleBoolKeys(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount, ui32x &_ruiLastIdx,
                    ui8x _ucKeySize);

// The same, clamped to the first and last key, without a cached index.
f32x SampleFloatKeysClamped(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount,
                            ui8x _ucKeySize);
NiPoint3 SamplePosKeysClamped(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount,
                              ui8x _ucKeySize);
NiQuaternion SampleRotKeysClamped(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount,
                                  ui8x _ucKeySize);
NiColorA SampleColorKeysClamped(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount,
                                ui8x _ucKeySize);
bool SampleBoolKeysClamped(f32x _fTime, const NiAnimationKey *_pkKeys, ui32x _eType, ui32x _uiCount, ui8x _ucKeySize);

// Turns every quaternion towards its predecessor and clamps w into [-1, 1].
void AlignRotationSigns(NiAnimationKey *_pkKeys, ui32x _uiCount, ui8x _ucKeySize);
f32x LerpFloat(f32x _fS, f32x _fA, f32x _fB);
f32x HermiteFloat(f32x _fS, f32x _fY0, f32x _fM0, f32x _fY1, f32x _fM1);
bool KeyTimesEqual(const NiAnimationKey &_rkA, const NiAnimationKey &_rkB);
// Clears the key, then takes over the three arrays (a null array or a count of 0 leaves
// that channel empty).
void SetEulerChannels(NiEulerRotKey &_rkKey, NiFloatKey *_pkX, ui32x _uiNumX, ui32x _eTypeX, NiFloatKey *_pkY,
                      ui32x _uiNumY, ui32x _eTypeY, NiFloatKey *_pkZ, ui32x _uiNumZ, ui32x _eTypeZ);
void ClearEulerChannels(NiEulerRotKey &_rkKey);
