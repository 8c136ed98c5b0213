// The keyframe manager of old files: named sequences, embedded in the file or loaded from KF
// files by name and index. KF files are looked for in the loading file's folder (the working
// folder for files loaded from memory); names that leave it are refused. It animates nothing
// itself.
#pragma once
#include "engine/animation/NiSequence.h"
#include <map>
#include <string>
#include <vector>

class NiKeyframeManager : public NiTimeController
{
    NiDeclareRTTI;

public:
    NiKeyframeManager() = default;

    // Its sequences belong to the files they came from: a clone is the object itself.
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    // Registers and compares only the time controller part; saving adds an entry count of 0
    // so that the file it writes loads again.
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void PostLinkObject(NiStream &_rkStream) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x) override {}
    bool AcceptsTarget(NiObjectNET *_pkTarget) override;
    // Its sequences may hold controllers that lead back to it until post-linking drops them.
    void DropLoadLinks() override
    {
        NiTimeController::DropLoadLinks();
        m_kSequences.clear();
    }

    NiSequence *GetSequence(const char *_pcName) const;
    ui32x GetSequenceCount() const { return ui32x(m_kSequences.size()); }
    // Replaces a sequence of the same name; a sequence without a name is not kept.
    void AddSequence(NiSequence *_pkSequence);

    static NiObject *CreateObject() { return new NiKeyframeManager; }

private:
    struct OldEntry
    {
        std::string m_kName;
        bool m_bNamed = false;
        ui32x m_uiUnused = 0;
        std::vector<std::string> m_kNodeNames;
    };

    std::map<std::string, NiSequencePtr> m_kSequences;
    // Loading only: how many sequence links to take, and the embedded entries of old files.
    ui32x m_uiLinkedSequences = 0;
    std::vector<OldEntry> m_kOldEntries;
};

typedef NiPointer<NiKeyframeManager> NiKeyframeManagerPtr;
