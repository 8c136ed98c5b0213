// NiObjectNET: an engine object with a name, a list of time controllers and extra data
// kept sorted by name.
#pragma once
#include "engine/main/NiExtraData.h"
#include "engine/main/NiObject.h"
#include "engine/main/NiTimeController.h"
#include "platform/Types.h"

class NiObjectNET : public NiObject
{
    NiDeclareRTTI;

public:
    NiObjectNET();
    ~NiObjectNET() override;

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    void PostLinkObject(NiStream &_rkStream) override;

    // Null clears the name.
    void SetName(const char *_pcName);
    const char *GetName() const { return m_pcName; }

    // False for null or a name already present (the new one is then released). A nameless
    // extra datum is named from its class and the current count first.
    bool AddExtraData(NiExtraData *_pkExtra);
    // The extra datum's name must be the key, or it takes the key when it has none.
    bool AddExtraDataByKey(const char *_pcKey, NiExtraData *_pkExtra);
    // Exact, case-sensitive name; null when absent.
    NiExtraData *GetExtraData(const char *_pcName) const;
    bool RemoveExtraData(const char *_pcName);
    bool RemoveExtraDataAt(ui32x _uiIndex);
    void RemoveAllExtraData();
    // The capacity for a known number of entries; 0 or one below the count is refused.
    bool SetExtraDataSize(ui32x _uiCapacity);
    ui32x GetExtraDataCount() const { return m_uiExtraDataSize; }
    ui32x GetExtraDataCapacity() const { return m_uiMaxSize; }
    NiExtraData *ExtraDataAt(ui32x _uiIndex) const;

    NiTimeController *GetControllerHead() const { return m_spControllers; }
    void SetControllerHead(NiTimeController *_pkController) { m_spControllers = _pkController; }
    void PrependController(NiTimeController *_pkController);
    void RemoveController(NiTimeController *_pkController);
    void ClearControllers() { m_spControllers = nullptr; }
    // The first controller of the class or a class derived from it.
    NiTimeController *GetController(const NiRTTI *_pkRTTI) const;

protected:
    void CopyMembers(NiObjectNET *_pkClone, NiCloningProcess &_rkCloning);
    // Index of the name, or -1.
    i32x FindExtraDataIndex(const char *_pcName) const;
    bool InsertSorted(NiExtraData *_pkExtra);

    char *m_pcName;
    NiTimeControllerPtr m_spControllers;
    NiExtraData **m_ppkExtra;
    ui32x m_uiExtraDataSize;
    ui32x m_uiMaxSize;
    // Old files: the first extra datum of the chain, until the post-link step takes it.
    NiExtraDataPtr m_spOldExtraChain;
};

typedef NiPointer<NiObjectNET> NiObjectNETPtr;
