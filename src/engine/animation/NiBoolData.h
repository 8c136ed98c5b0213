// Boolean key data, shared by the boolean interpolators (visibility among them); the old
// stream name "NiVisData" creates it as well.
#pragma once
#include "engine/animation/NiKeyData.h"

class NiBoolData : public NiKeyChannelData
{
    NiDeclareRTTI;

public:
    NiBoolData() : NiKeyChannelData(NiAnimationKey::BOOLKEY) {}

    // Files before 10.1.0.104 hold step keys without a kind field.
    void LoadBinary(NiStream &_rkStream) override;

    static NiObject *CreateObject() { return new NiBoolData; }
};

typedef NiPointer<NiBoolData> NiBoolDataPtr;
