// The key data of node animation: rotation, translation and scale keys in one shared object,
// read by every transform interpolator that points to it.
#pragma once
#include "engine/animation/NiAnimationKey.h"
#include "engine/main/NiObject.h"

class NiTransformData : public NiObject
{
    NiDeclareRTTI;

public:
    NiTransformData() = default;
    ~NiTransformData() override;

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    NiAnimationKey *GetRotAnim(ui32x &_ruiNumKeys, NiAnimationKey::KeyType &_reType, ui8x &_rucKeySize) const
    {
        return m_kRot.Get(_ruiNumKeys, _reType, _rucKeySize);
    }
    NiAnimationKey *GetPosAnim(ui32x &_ruiNumKeys, NiAnimationKey::KeyType &_reType, ui8x &_rucKeySize) const
    {
        return m_kPos.Get(_ruiNumKeys, _reType, _rucKeySize);
    }
    NiAnimationKey *GetScaleAnim(ui32x &_ruiNumKeys, NiAnimationKey::KeyType &_reType, ui8x &_rucKeySize) const
    {
        return m_kScale.Get(_ruiNumKeys, _reType, _rucKeySize);
    }
    ui32x GetNumRotKeys() const { return m_kRot.m_uiNumKeys; }
    ui32x GetNumPosKeys() const { return m_kPos.m_uiNumKeys; }
    ui32x GetNumScaleKeys() const { return m_kScale.m_uiNumKeys; }

    // Free the channel's array (Euler keys with their axes), then take the new one; no
    // array or no count empties the channel.
    void ReplaceRotAnim(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType);
    void ReplacePosAnim(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType);
    void ReplaceScaleAnim(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType);
    // Take the new array without freeing the current one (its owner is elsewhere).
    void SetPosAnim(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType);
    void SetScaleAnim(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType);

    // Keys at start and end in every channel that has keys.
    void GuaranteeKeysAtStartAndEnd(f32x _fStartTime, f32x _fEndTime);
    // A deep copy whose channels hold only the keys of [start, end], times relative to start.
    NiPointer<NiTransformData> GetSequenceData(f32x _fStartTime, f32x _fEndTime);

    static NiObject *CreateObject() { return new NiTransformData; }

private:
    struct Channel
    {
        explicit Channel(NiAnimationKey::KeyContent _eContent) : m_eContent(_eContent) {}
        NiAnimationKey *Get(ui32x &_ruiNumKeys, NiAnimationKey::KeyType &_reType, ui8x &_rucKeySize) const
        {
            _ruiNumKeys = m_uiNumKeys;
            _reType = m_eType;
            _rucKeySize = m_ucKeySize;
            return m_pkKeys;
        }
        void Set(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType);
        void Replace(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType);

        const NiAnimationKey::KeyContent m_eContent;
        ui32x m_uiNumKeys = 0;
        NiAnimationKey *m_pkKeys = nullptr;
        NiAnimationKey::KeyType m_eType = NiAnimationKey::NOINTERP;
        ui8x m_ucKeySize = 0;
    };

    Channel &ChannelAt(ui32x _uiIndex) { return _uiIndex == 0 ? m_kRot : (_uiIndex == 1 ? m_kPos : m_kScale); }

    Channel m_kRot{NiAnimationKey::ROTKEY};
    Channel m_kPos{NiAnimationKey::POSKEY};
    Channel m_kScale{NiAnimationKey::FLOATKEY};
};

typedef NiPointer<NiTransformData> NiTransformDataPtr;

// First and last key time of a rotation channel; Euler keys use their axes' own keys, an
// axis without keys taking no part. False when there is no key time at all.
bool NiGetRotKeyTimeRange(const NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType,
                          ui8x _ucKeySize, f32x &_rfBegin, f32x &_rfEnd);
