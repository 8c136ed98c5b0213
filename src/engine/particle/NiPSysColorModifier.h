// The colour modifier: colours the live particles from colour keys by their relative age.
#pragma once
#include "engine/animation/NiKeyData.h"
#include "engine/particle/NiPSysModifier.h"

class NiPSysColorModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    NiPSysColorModifier();
    ~NiPSysColorModifier() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysColorModifier; }

    // Colour data without keys leaves the colours as they are.
    bool Update(f32x _fTime, NiPSysData *_pkData) override;

    // Shared, not copied; caches the first and last key times.
    void SetColorData(NiColorData *_pkColorData);
    NiColorData *GetColorData() const { return m_spColorData; }

protected:
    NiColorDataPtr m_spColorData;
    f32x m_fFirstKeyTime;
    f32x m_fLastKeyTime;
};
