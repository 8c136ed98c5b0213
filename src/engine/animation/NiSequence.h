// Animation data of old files: the named list of (node name, controller) pairs with its text
// keys, the helper object of the oldest KF files it is built from, sequences loaded from KF
// files by index, and the conversion of old roll, look-at and path controllers into a
// transform controller with interpolators after an old file is loaded.
#pragma once
#include "engine/animation/NiTextKeyExtraData.h"
#include "engine/main/NiObjectNET.h"
#include "engine/main/NiTArray.h"
#include "engine/main/NiTimeController.h"

class NiSequence : public NiObject
{
    NiDeclareRTTI;

public:
    explicit NiSequence(const char *_pcName = nullptr, ui32x _uiArraySize = 12, ui32x _uiArrayGrowBy = 12);
    ~NiSequence() override;

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    // Writes the form it loads, so that a file holding one loads again after saving.
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;

    // Copies the name; the controller is counted. Returns the entry's index.
    ui32x Add(const char *_pcName, NiTimeController *_pkController);
    const char *GetName() const { return m_pcName; }
    void SetName(const char *_pcName);
    NiTextKeyExtraData *GetTextKeys() const { return m_spTextKeys; }
    void SetTextKeys(NiTextKeyExtraData *_pkKeys) { m_spTextKeys = _pkKeys; }
    ui32x GetCount() const { return m_kNames.GetSize(); }
    const char *GetNameAt(ui32x _uiIndex) const { return m_kNames.GetAt(_uiIndex); }
    NiTimeController *GetControllerAt(ui32x _uiIndex) const { return m_kControllers.GetAt(_uiIndex); }
    ui32x GetUnused() const { return m_uiUnused; }
    // Forgets controllers whose chain leads to the given one (a holder of this sequence).
    void DropControllersReaching(const NiTimeController *_pkController);
    void SetUnused(ui32x _uiValue) { m_uiUnused = _uiValue; }

    static NiObject *CreateObject() { return new NiSequence; }

private:
    char *m_pcName = nullptr;
    NiTArray<char *> m_kNames;
    NiTObjectArray<NiTimeController> m_kControllers;
    NiPointer<NiTextKeyExtraData> m_spTextKeys;
    ui32x m_uiUnused = 0;
};

typedef NiPointer<NiSequence> NiSequencePtr;

class NiSequenceStreamHelper : public NiObjectNET
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiSequenceStreamHelper; }
};

// True when the controller chain from _pkFrom passes _pkTarget (or is too long to follow).
bool NiControllerChainReaches(const NiTimeController *_pkFrom, const NiTimeController *_pkTarget);

// The sequence at a top-level index of a loaded stream (built from a stream helper in files
// before 4.1.0.3); the name, when given, replaces its own. None when there is none.
NiSequencePtr NiGetSequenceFromStream(NiStream &_rkStream, ui32x _uiIndex, const char *_pcName);
// The same from a KF file loaded by a stream of its own. Loads nested through keyframe
// managers stop at a fixed depth.
NiSequencePtr NiLoadSequenceFromFile(const char *_pcFileName, ui32x _uiIndex, const char *_pcName);
// After a file older than 10.1.0.104 is loaded: old roll, look-at and path controllers of
// each scene object become interpolators of one transform controller.
void NiConvertOldAnimation(NiStream &_rkStream, NiObject *_pkObject);
