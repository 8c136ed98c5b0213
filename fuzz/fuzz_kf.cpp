// Fuzz target: KF files. The bytes load as a scene stream; every top-level sequence (old
// forms converted) is added to a controller manager on a fixed skeleton, then played,
// cross-faded, blended, morphed and updated for a few frames.
#include "engine/animation/NiAnimation.h"
#include "engine/animation/NiControllerManager.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiStream.h"
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// Loads the input as a stream and stops if that fails; otherwise builds a new skeleton and manager
// and plays the sequences found. All steps share one clock, which only moves forward, and updating
// the root drives the animation. Only the engine start-up outlives a run.
const char *const BONES[] = {"Bip01", "Bip01 Spine", "Bip01 Head", "Bip01 L Thigh", "Bip01 R Thigh"};

bool fn_bStart()
{
    NiInit();
    return true;
}

NiPointer<NiNode> fn_spSkeleton()
{
    NiPointer<NiNode> spRoot = new NiNode;
    spRoot->SetName("Scene Root");
    NiNode *pkParent = spRoot;
    // Bones 0 to 2 nest under the root, and both thighs go under the node found as Bip01, so that
    // name must be attached before index 3.
    for (ui32x ui = 0; ui < sizeof(BONES) / sizeof(BONES[0]); ui++)
    {
        NiNode *pkBone = new NiNode;
        pkBone->SetName(BONES[ui]);
        // The thighs hang from the spine, the rest form a chain.
        (ui >= 3 ? static_cast<NiNode *>(spRoot->FindByName("Bip01")) : pkParent)->AttachChild(pkBone);
        if (ui < 3)
            pkParent = pkBone;
    }
    return spRoot;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pucData, size_t _uiSize)
{
    static bool s_bStarted = fn_bStart();
    (void)s_bStarted;
    // The size is cast to 32 bits below, so a larger one would be cut short.
    if (_uiSize > 0xFFFFFFFFu)
        return 0;
    NiStream kStream;
    if (!kStream.Load(reinterpret_cast<const char *>(_pucData), ui32x(_uiSize)))
        return 0;

    NiPointer<NiNode> spRoot = fn_spSkeleton();
    // An odd input length passes true, so both settings can be reached.
    NiControllerManagerPtr spManager = new NiControllerManager(spRoot, (_uiSize & 1) != 0);
    std::vector<NiControllerSequence *> kSequences;
    for (ui32x ui = 0; ui < kStream.GetRootObjectCount() && ui < 16; ui++)
    {
        if (NiControllerSequence *pkSequence = spManager->AddSequenceFromStream(kStream, ui))
            kSequences.push_back(pkSequence);
    }
    f32x fTime = 0.0f;
    auto kStep = [&](f32x _fDelta) {
        fTime += _fDelta;
        spRoot->Update(fTime);
    };
    if (!kSequences.empty())
    {
        kSequences[0]->Activate(0, true, 1.0f, 0.25f, nullptr);
        kStep(0.0f);
        kStep(0.3f);
        if (kSequences.size() > 1)
        {
            // Each transition gets one step inside its duration and one beyond it: here 0.25 of
            // 0.5, then 0.75 in total. The blend, morph and deactivation below follow the same
            // pattern.
            spManager->CrossFade(kSequences[0], kSequences[1], 0.5f, 0, false, 1.0f, nullptr);
            kStep(0.25f);
            kStep(0.5f);
            spManager->Blend(kSequences[1], kSequences[0], 0.2f, "start", 1, 1.0f, 0.5f, nullptr);
            kStep(0.1f);
            kStep(0.3f);
            spManager->Morph(kSequences[0], kSequences[1], 0.4f, 2, 1.0f, 1.0f);
            kStep(0.2f);
            kStep(0.5f);
            kSequences[1]->TimeOfTextKey("end", fTime);
        }
        spManager->DeactivateAll(0.1f);
        kStep(0.05f);
        kStep(0.2f);
        spManager->RemoveSequence(kSequences[0]);
    }
    NiPointer<NiObject> spClone = spRoot->Clone();
    return 0;
}
