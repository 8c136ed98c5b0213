// Key data objects: the streamable, shared holders of key arrays. Interpolators and
// controllers point to them, and cloning returns the object itself, so several animated
// objects read one set of keys; nothing here is written while sampling.
#pragma once
#include "engine/animation/NiAnimationKey.h"
#include "engine/main/NiObject.h"

// The four members shared by the single-channel classes and their stream form; each class
// gives its content. Not a class of the type records: each data class derives from NiObject.
class NiKeyChannelData : public NiObject
{
public:
    ~NiKeyChannelData() override;

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    NiAnimationKey *GetAnim(ui32x &_ruiNumKeys, NiAnimationKey::KeyType &_reType, ui8x &_rucKeySize) const
    {
        _ruiNumKeys = m_uiNumKeys;
        _reType = m_eType;
        _rucKeySize = m_ucKeySize;
        return m_pkKeys;
    }
    NiAnimationKey *GetKeys() const { return m_pkKeys; }
    ui32x GetNumKeys() const { return m_uiNumKeys; }
    NiAnimationKey::KeyType GetKeyType() const { return m_eType; }
    ui8x GetKeySize() const { return m_ucKeySize; }
    NiAnimationKey::KeyContent GetKeyContent() const { return m_eContent; }

    // Takes over the array without freeing the current one.
    virtual void SetAnim(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType);
    // Frees the current array, then as SetAnim.
    void ReplaceAnim(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType);
    // A deep copy whose keys are those of [start, end], times relative to start.
    NiPointer<NiObject> GetSequenceData(f32x _fStartTime, f32x _fEndTime);
    // Keys at start and end where there are none.
    void GuaranteeKeysAtStartAndEnd(f32x _fStartTime, f32x _fEndTime);

protected:
    explicit NiKeyChannelData(NiAnimationKey::KeyContent _eContent) : m_eContent(_eContent) {}

    ui32x m_uiNumKeys = 0;
    NiAnimationKey *m_pkKeys = nullptr;
    NiAnimationKey::KeyType m_eType = NiAnimationKey::NOINTERP;
    ui8x m_ucKeySize = 0;
    const NiAnimationKey::KeyContent m_eContent;
};

class NiFloatData : public NiKeyChannelData
{
    NiDeclareRTTI;

public:
    NiFloatData() : NiKeyChannelData(NiAnimationKey::FLOATKEY) {}
    // Keys only when array, count and kind are all non-zero: kind none clears the data.
    void SetAnim(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType) override;
    static NiObject *CreateObject() { return new NiFloatData; }
};

class NiPosData : public NiKeyChannelData
{
    NiDeclareRTTI;

public:
    NiPosData() : NiKeyChannelData(NiAnimationKey::POSKEY) {}
    static NiObject *CreateObject() { return new NiPosData; }
};

class NiRotData : public NiKeyChannelData
{
    NiDeclareRTTI;

public:
    NiRotData() : NiKeyChannelData(NiAnimationKey::ROTKEY) {}
    static NiObject *CreateObject() { return new NiRotData; }
};

class NiColorData : public NiKeyChannelData
{
    NiDeclareRTTI;

public:
    NiColorData() : NiKeyChannelData(NiAnimationKey::COLORKEY) {}
    static NiObject *CreateObject() { return new NiColorData; }
};

typedef NiPointer<NiFloatData> NiFloatDataPtr;
typedef NiPointer<NiPosData> NiPosDataPtr;
typedef NiPointer<NiRotData> NiRotDataPtr;
typedef NiPointer<NiColorData> NiColorDataPtr;

// Four float channels of the texture-coordinate controller and the values it last applied.
class NiUVData : public NiObject
{
    NiDeclareRTTI;

public:
    enum Channel
    {
        U_OFFSET = 0,
        V_OFFSET = 1,
        U_TILING = 2,
        V_TILING = 3,
        CHANNELS = 4,
    };

    NiUVData();
    ~NiUVData() override;

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    // Frees the channel's array, then takes the new one (none when count or array is 0).
    void SetAnim(NiAnimationKey *_pkKeys, ui32x _uiNumKeys, NiAnimationKey::KeyType _eType, ui32x _uiChannel);
    NiAnimationKey *GetAnim(ui32x &_ruiNumKeys, NiAnimationKey::KeyType &_reType, ui8x &_rucKeySize,
                            ui32x _uiChannel) const;

    static NiObject *CreateObject() { return new NiUVData; }

    // The values last applied: U offset, V offset, U tiling, V tiling.
    f32x m_afLastValue[CHANNELS];

private:
    ui32x m_auiNumKeys[CHANNELS];
    NiAnimationKey *m_apkKeys[CHANNELS];
    NiAnimationKey::KeyType m_aeType[CHANNELS];
    ui8x m_aucKeySize[CHANNELS];
};

typedef NiPointer<NiUVData> NiUVDataPtr;

// Shared by every key data class. Loading reads the kind and records after a non-zero count
// and fills derived values; a kind without operations or records beyond the file's end fail
// the load (null then).
NiAnimationKey *NiLoadKeyChannel(NiStream &_rkStream, ui32x _eContent, ui32x _uiCount,
                                 NiAnimationKey::KeyType &_reType);
void NiSaveKeyChannel(NiStream &_rkStream, ui32x _eContent, NiAnimationKey *_pkKeys, ui32x _uiCount, ui32x _eType);
bool NiKeyChannelsEqual(ui32x _eContent, const NiAnimationKey *_pkA, ui32x _uiNumA, ui32x _eTypeA, ui8x _ucSizeA,
                        const NiAnimationKey *_pkB, ui32x _uiNumB, ui32x _eTypeB, ui8x _ucSizeB);
