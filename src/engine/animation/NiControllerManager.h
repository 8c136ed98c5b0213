// The time controller that owns one character's sequences: it binds them into its target's
// scene through an object palette, advances them on every update, and moves the character
// from one sequence to another (cross-fades, blends into text keys, morphs).
#pragma once
#include "engine/animation/NiControllerSequence.h"
#include "engine/main/NiTArray.h"
#include <map>
#include <string>

// Offers loading, cloning and playback control over a list of sequences held by slot and also
// found by name. Callers add a sequence, which by default binds it, then start moves between
// sequences with CrossFade, Blend or Morph, and Update carries them forward. A slot number stays
// fixed while its sequence is present, and removal leaves an empty slot behind, so code that walks
// the slots must expect null.
class NiControllerManager : public NiTimeController
{
    NiDeclareRTTI;

public:
    // Leaves target and palette empty, for streaming and cloning; LinkObject or CreateClone then
    // supplies the palette.
    NiControllerManager() = default;
    NiControllerManager(NiAVObject *_pkTarget, bool _bCumulativeAnimations);
    ~NiControllerManager() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    void PostLinkObject(NiStream &_rkStream) override;
    void Update(f32x _fTime) override;
    // Bind casts the target to NiAVObject and fails otherwise, so other classes are turned away
    // here.
    bool AcceptsTarget(NiObjectNET *_pkTarget) override { return NiIsKindOf<NiAVObject>(_pkTarget); }

    bool AddSequence(NiControllerSequence *_pkSequence, const char *_pcName = nullptr, bool _bBind = true);
    NiControllerSequence *AddSequenceFromStream(NiStream &_rkStream, ui32x _uiIndex, const char *_pcName = nullptr);
    NiControllerSequencePtr RemoveSequence(NiControllerSequence *_pkSequence);
    bool CrossFade(NiControllerSequence *_pkSource, NiControllerSequence *_pkDest, f32x _fDuration, i32x _iPriority,
                   bool _bStartOver, f32x _fWeight, NiControllerSequence *_pkTimeSyncSeq);
    bool Blend(NiControllerSequence *_pkSource, NiControllerSequence *_pkDest, f32x _fDuration,
               const char *_pcDestTextKey, i32x _iPriority, f32x _fSourceWeight, f32x _fDestWeight,
               NiControllerSequence *_pkTimeSyncSeq);
    bool Morph(NiControllerSequence *_pkSource, NiControllerSequence *_pkDest, f32x _fDuration, i32x _iPriority,
               f32x _fSourceWeight, f32x _fDestWeight);
    void DeactivateAll(f32x _fEaseOutTime = 0.0f);

    NiControllerSequence *GetSequenceByName(const char *_pcName) const;
    ui32x GetSequenceSlotCount() const { return m_kSequences.GetSize(); }
    NiControllerSequence *GetSequenceAt(ui32x _uiIndex) const { return m_kSequences.GetAt(_uiIndex); }
    bool GetCumulativeAnimations() const { return m_bCumulative; }
    NiDefaultAVObjectPalette *GetObjectPalette() const { return m_spObjectPalette; }

    static NiObject *CreateObject() { return new NiControllerManager; }

private:
    // Owner, default accumulation root, slot and name.
    void Adopt(NiControllerSequence *_pkSequence);
    // Borrowed from the target; null when there is none.
    const char *TargetName() const;

    // Starts empty and grows by one; the references here keep the sequences alive.
    NiTObjectArray<NiControllerSequence> m_kSequences{0, 1};
    // Name to slot index. With a repeated name the entry points to the sequence added last.
    std::map<std::string, ui32x> m_kNames;
    bool m_bCumulative = false;
    NiPointer<NiDefaultAVObjectPalette> m_spObjectPalette;
};

typedef NiPointer<NiControllerManager> NiControllerManagerPtr;
