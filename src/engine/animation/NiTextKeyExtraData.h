// Text keys (named times) of a controller sequence, carried as extra data.
#pragma once
#include "engine/main/NiExtraData.h"

class NiTextKey
{
public:
    NiTextKey() = default;
    NiTextKey(f32x _fTime, const char *_pcText) : m_fTime(_fTime) { SetText(_pcText); }
    ~NiTextKey();
    NiTextKey(const NiTextKey &) = delete;
    NiTextKey &operator=(const NiTextKey &) = delete;

    f32x GetTime() const { return m_fTime; }
    void SetTime(f32x _fTime) { m_fTime = _fTime; }
    const char *GetText() const { return m_pcText; }
    // Frees the current text and keeps a copy of the new one (none allowed).
    void SetText(const char *_pcText);

    void LoadBinary(NiStream &_rkStream);
    void SaveBinary(NiStream &_rkStream) const;

    // Equal times, and texts both absent or both present and equal.
    bool IsEqual(const NiTextKey &_rkOther) const;

private:
    f32x m_fTime = 0.0f;
    char *m_pcText = nullptr;
};

class NiTextKeyExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    NiTextKeyExtraData() = default;
    // Takes ownership of the array (new[]).
    NiTextKeyExtraData(NiTextKey *_pkKeys, ui32x _uiNumKeys) : m_uiNumKeys(_uiNumKeys), m_pkKeys(_pkKeys) {}
    ~NiTextKeyExtraData() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    ui32x GetNumKeys() const { return m_uiNumKeys; }
    NiTextKey *GetKeys() const { return m_pkKeys; }
    // Frees the current keys and takes ownership of the new array.
    void SetKeys(NiTextKey *_pkKeys, ui32x _uiNumKeys);

    static NiObject *CreateObject() { return new NiTextKeyExtraData; }

private:
    ui32x m_uiNumKeys = 0;
    NiTextKey *m_pkKeys = nullptr;
};

typedef NiPointer<NiTextKeyExtraData> NiTextKeyExtraDataPtr;
