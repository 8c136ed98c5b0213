// The base of time controllers that evaluate float key data themselves (the roll
// controller among them). The data is shared: a clone points to the same keys.
#pragma once
#include "engine/animation/NiKeyData.h"
#include "engine/main/NiTimeController.h"

class NiFloatController : public NiTimeController
{
    NiDeclareRTTI;

public:
    NiFloatController() = default;
    ~NiFloatController() override;

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    // Without data on either side: equal only when both have none.
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;

    NiFloatData *GetFloatData() const { return m_spFloatData; }
    void SetFloatData(NiFloatData *_pkData) { m_spFloatData = _pkData; }
    // The data's keys; count, type and stride 0 and none without data.
    NiAnimationKey *GetFloatKeys(ui32x &_ruiNumKeys, NiAnimationKey::KeyType &_reType, ui8x &_rucKeySize) const;

protected:
    // For the subclasses' CreateClone.
    void CopyMembers(NiFloatController *_pkClone, NiCloningProcess &_rkCloning);

    NiFloatDataPtr m_spFloatData;
};
