// NiMapSCMExtraData: streamable extra data of the framework mapping 32-bit keys to objects
// (the shader-constant-map extra data of a scene object), in 37 buckets of key modulo 37.
#pragma once
#include "engine/main/NiExtraData.h"
#include "engine/main/NiPointer.h"
#include <vector>

class NiMapSCMExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    static constexpr ui32x BUCKETS = 37;

    NiMapSCMExtraData() = default;
    ~NiMapSCMExtraData() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;

    // Replaces the value of a present key, else adds the entry at the head of its bucket.
    void SetAt(ui32x _uiKey, NiObject *_pkValue);
    bool GetAtRef(ui32x _uiKey, NiObject *&_rpkValue) const;
    ui32x GetCount() const;
    // Iteration in bucket order, each bucket from its head: start at position 0, false at the end.
    bool GetNext(ui32x &_ruiPosition, ui32x &_ruiKey, NiObject *&_rpkValue) const;
    void RemoveAll();

    static NiObject *CreateObject();

private:
    struct Entry
    {
        ui32x m_uiKey;
        NiObjectPtr m_spValue;
    };
    // Index 0 of each bucket is its head.
    std::vector<Entry> m_akBuckets[BUCKETS];
    std::vector<ui32x> m_kLoadKeys;
};
