// 200 riders of one KFM set: a 16-bone rider with 500 skinned vertices of two weights each,
// cloned 200 times; each rider blends from idle to pedalling at a text key, later chains
// through idle to a stop. A frame is every actor manager's Update, the scene update and the
// software skinning of every rider. Prints microseconds per rider per frame. There is no peer:
// the budget is 200 riders well under 5 ms a frame on one core.
#include "engine/animation/NiKFMActorManager.h"
#include "engine/animation/NiTransformController.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiSkinInstance.h"
#include "engine/main/NiStream.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
typedef NiAnimationKey NK;
typedef NiKeyFunctionTables NT;
const ui32x BONES = 16;
// Skin weights and triangles store vertex numbers in 16 bits, hence the type.
const ui16x VERTICES = 500;
const ui32x RIDERS = 200;

// The name is the link between the skeleton and the animations: MakeRider names the nodes with it,
// and MakeSequence finds them and labels its controllers with it. Both must go through this
// function.
std::string BoneName(ui32x _ui)
{
    return "Bone " + std::to_string(_ui);
}

// Builds the skeleton first, then the body and its weights, since the skin instance needs the
// finished list of bones. The result is a bare pointer that the caller must take into a smart
// pointer.
NiNode *MakeRider()
{
    NiNode *pkRoot = new NiNode;
    pkRoot->SetName("Scene Root");
    NiNode *pkModel = new NiNode;
    // The MODEL line written by WriteSet names this node, so the two spellings must agree.
    pkModel->SetName("Bip01");
    pkRoot->AttachChild(pkModel);
    std::vector<NiAVObject *> kBones;
    NiNode *pkParent = pkModel;
    for (ui32x ui = 0; ui < BONES; ui++)
    {
        NiNode *pkBone = new NiNode;
        pkBone->SetName(BoneName(ui).c_str());
        // Bone 0 sits at its parent's origin and the others 0.1 further along y. MakeSequence
        // repeats these offsets in its keys.
        pkBone->SetTranslate(NiPoint3(0, ui ? 0.1f : 0.0f, 0));
        // Two chains of eight: a spine and a leg.
        (ui == 8 ? pkModel : pkParent)->AttachChild(pkBone);
        // The next bone hangs from this one. After bone 8 has branched off the model node, bones 9
        // to 15 therefore continue the second chain.
        pkParent = pkBone;
        // The position in this list is the bone's index in the skin data, so it must follow the
        // same order as kWeights.
        kBones.push_back(pkBone);
    }
    NiPoint3 *pkVerts = new NiPoint3[VERTICES];
    // A flat sheet of 10 columns by 50 rows: vertex 123 lies at (0.15, 0.24, 0).
    for (ui16x us = 0; us < VERTICES; us++)
        pkVerts[us] = NiPoint3(f32x(us % 10) * 0.05f, f32x(us / 10) * 0.02f, 0.0f);
    // Every three consecutive vertices form a triangle, as in a strip but written out in full: 498
    // triangles and 1,494 indices.
    ui16x *pusTriangles = new ui16x[3 * (VERTICES - 2)];
    for (ui16x us = 0; us < VERTICES - 2; us++)
    {
        pusTriangles[3 * us] = us;
        pusTriangles[3 * us + 1] = ui16x(us + 1);
        pusTriangles[3 * us + 2] = ui16x(us + 2);
    }
    NiTriShape *pkBody =
        new NiTriShape(new NiTriShapeData(VERTICES, pkVerts, nullptr, nullptr, nullptr, 0, 0, VERTICES - 2, pusTriangles));
    pkBody->SetName("Body");
    pkRoot->AttachChild(pkBody);
    // Vertex v weighs 0.7 on bone v % 16 and 0.3 on the next.
    std::vector<std::vector<NiSkinData::BoneVertData>> kWeights(BONES);
    // Weights are gathered per bone, because that is how the skin data stores them. The two shares
    // of a vertex add up to 1, and the last bone wraps round to the first: vertex 15 gets 0.7 on
    // bone 15 and 0.3 on bone 0.
    for (ui16x us = 0; us < VERTICES; us++)
    {
        kWeights[us % BONES].push_back({us, 0.7f});
        kWeights[(us + 1) % BONES].push_back({us, 0.3f});
    }
    NiSkinData::BoneData *pkBones = new NiSkinData::BoneData[BONES];
    for (ui32x ui = 0; ui < BONES; ui++)
    {
        // The lists differ slightly in length, as 500 isn't a multiple of 16: bone 0 holds 32
        // vertices at 0.7 and 31 at 0.3, so 63 entries.
        pkBones[ui].m_usVerts = ui16x(kWeights[ui].size());
        pkBones[ui].m_pkBoneVertData = new NiSkinData::BoneVertData[kWeights[ui].size()];
        std::copy(kWeights[ui].begin(), kWeights[ui].end(), pkBones[ui].m_pkBoneVertData);
    }
    pkBody->SetSkinInstance(new NiSkinInstance(new NiSkinData(BONES, pkBones, NiTransform(), pkVerts), pkRoot, kBones.data()));
    return pkRoot;
}

// Every bone moves along x and back over the length.
NiControllerSequence *MakeSequence(NiNode *_pkRider, const char *_pcName, f32x _fLength, f32x _fAmplitude,
                                   NiTimeController::CycleType _eCycle)
{
    // BONES matches the number of controllers the loop below adds.
    NiControllerSequence *pkSequence = new NiControllerSequence(_pcName, BONES, 1);
    pkSequence->SetCycleType(_eCycle);
    pkSequence->SetKeyRange(0.0f, _fLength);
    // The set file refers to these keys by name: the blend from idle to pedalling pairs "pedal"
    // with "start". With a length of 2 seconds, "pedal" falls at 1 second.
    pkSequence->SetTextKeys(new NiTextKeyExtraData(
        new NiTextKey[3]{{0.0f, "start"}, {0.5f * _fLength, "pedal"}, {_fLength, "end"}}, 3));
    for (ui32x ui = 0; ui < BONES; ui++)
    {
        // The keys are handled through a base pointer, so GetKeyAt needs the real size of a key to
        // step through the array.
        ui8x ucSize = NT::KeySize(NK::POSKEY, NK::LINKEY);
        NK *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, NK::LINKEY)(3);
        for (ui32x uiKey = 0; uiKey < 3; uiKey++)
        {
            NiPosKey *pkKey = static_cast<NiPosKey *>(NK::GetKeyAt(pkKeys, uiKey, ucSize));
            // For a length of 0.8 and an amplitude of 0.1 the keys are x = 0 at 0 s, 0.1 at 0.4 s
            // and 0 at 0.8 s. First and last agree, so a looping sequence closes without a jump,
            // and y keeps the bone's offset from MakeRider.
            pkKey->m_fTime = 0.5f * _fLength * f32x(uiKey);
            pkKey->m_kPos = NiPoint3(uiKey == 1 ? _fAmplitude : 0.0f, ui ? 0.1f : 0.0f, 0.0f);
        }
        NiTransformData *pkData = new NiTransformData;
        pkData->ReplacePosAnim(pkKeys, 3, NK::LINKEY);
        // The controller is a go-between: it carries the interpolator and target until the
        // sequence has taken them in under the bone's name. The smart pointer keeps it alive when
        // the bone lets go of it.
        NiPointer<NiTransformController> spCtlr = new NiTransformController;
        spCtlr->SetInterpolator(new NiTransformInterpolator(pkData));
        NiAVObject *pkBone = _pkRider->FindByName(BoneName(ui).c_str());
        spCtlr->SetTarget(pkBone);
        pkSequence->AddFromController(BoneName(ui).c_str(), spCtlr);
        // Detached again so that the rider is saved without controllers and the next sequence
        // starts from a bare skeleton.
        pkBone->RemoveController(spCtlr);
    }
    return pkSequence;
}

// Objects are inserted in the order given. For the sequences that order matters, because the set
// file picks them by INDEX.
void Save(const std::string &_kPath, const std::vector<NiObject *> &_kObjects)
{
    NiStream kStream;
    for (NiObject *pkObject : _kObjects)
        kStream.InsertObject(pkObject);
    kStream.Save(_kPath.c_str());
}

// Writes the model, the sequences and the set file that ties them together, and returns the set
// file's path. The folder name is fixed, so a further run writes the same files again.
std::string WriteSet()
{
    std::string kDir = (std::filesystem::temp_directory_path() / "bench_kfm_riders/").string();
    std::filesystem::create_directories(kDir);
    NiPointer<NiNode> spRider = MakeRider();
    NiControllerSequencePtr spIdle = MakeSequence(spRider, "idle", 2.0f, 0.02f, NiTimeController::LOOP);
    NiControllerSequencePtr spPedal = MakeSequence(spRider, "pedal", 0.8f, 0.1f, NiTimeController::LOOP);
    // With an amplitude of zero the bones stay at their offsets, and CLAMP holds the end instead
    // of repeating.
    NiControllerSequencePtr spStop = MakeSequence(spRider, "stop", 1.0f, 0.0f, NiTimeController::CLAMP);
    // Saved after the sequences are made, when MakeSequence has taken its controllers off the
    // bones again.
    Save(kDir + "rider.nif", {spRider});
    Save(kDir + "rider.kf", {spIdle, spPedal, spStop});
    // Event codes 1, 2 and 3 are idle, pedal and stop, the numbers later given to
    // SetTargetAnimation. The step from pedal to stop names idle as its one intermediate
    // animation. The stream is a temporary, so the file is closed and complete at the end of this
    // statement.
    std::ofstream(kDir + "rider.kfm") << ";Tolvanek KFM File Version 1.1\n"
                                         "MODEL#rider.nif#Bip01\n"
                                         "ANIMATION#EVENTCODE 1#idle#rider.kf#INDEX 0\n"
                                         "\tTRANSITION#EVENTCODE 2#TYPE BLEND#DURATION 0.3#INTERMEDIATEANIMS 0#"
                                         "TEXTKEYPAIRS 1#pedal#start\n"
                                         "\tTRANSITION#EVENTCODE 3#TYPE BLEND#DURATION 0.2#INTERMEDIATEANIMS 0#"
                                         "TEXTKEYPAIRS 0\n"
                                         "ANIMATION#EVENTCODE 2#pedal#rider.kf#INDEX 1\n"
                                         "\tTRANSITION#EVENTCODE 1#TYPE BLEND#DURATION 0.2#INTERMEDIATEANIMS 0#"
                                         "TEXTKEYPAIRS 0\n"
                                         "\tTRANSITION#EVENTCODE 3#TYPE BLEND#DURATION 0.2#INTERMEDIATEANIMS 1#1#"
                                         "TEXTKEYPAIRS 0\n"
                                         "ANIMATION#EVENTCODE 3#stop#rider.kf#INDEX 2\n"
                                         "\tTRANSITION#EVENTCODE 1#TYPE BLEND#DURATION 0.2#INTERMEDIATEANIMS 0#"
                                         "TEXTKEYPAIRS 0\n"
                                         "END_KFM_FILE\n";
    return kDir + "rider.kfm";
}

// m_pkBody points into the scene held by m_spManager and is valid just as long as that is. Each
// rider has its own output buffer, so the skinning of one doesn't overwrite another's.
struct Rider
{
    NiKFMActorManagerPtr m_spManager;
    NiGeometry *m_pkBody;
    std::vector<NiPoint3> m_kSkinned;
};

void BM_KfmRiders(benchmark::State &_rkState)
{
    NiInit();
    {
        // The template and the riders live in this inner block, so its closing brace releases them
        // before the NiShutdown that follows it.
        NiKFMActorManagerPtr spTemplate = NiKFMActorManager::Create(WriteSet().c_str(), false);
        if (!spTemplate || spTemplate->GetSequences().size() != 3)
        {
            _rkState.SkipWithError("the rider's set did not load");
            NiShutdown();
            return;
        }
        std::vector<Rider> kRiders(RIDERS);
        for (ui32x ui = 0; ui < RIDERS; ui++)
        {
            // Cloning spares reading the files again for each rider.
            kRiders[ui].m_spManager = spTemplate->Clone();
            kRiders[ui].m_pkBody = NiDynamicCast<NiGeometry>(kRiders[ui].m_spManager->GetNIFRoot()->FindByName("Body"));
            // Deform writes VERTICES points into this buffer through a raw pointer, so it must
            // have its full size beforehand.
            kRiders[ui].m_kSkinned.resize(VERTICES);
        }
        // After SkipWithError the timed loop below makes no iterations, so the failure is reported
        // instead of a time.
        if (!kRiders[RIDERS - 1].m_spManager || kRiders[RIDERS - 1].m_spManager->GetSequences().size() != 3)
            _rkState.SkipWithError("a clone lost its sequences");
        ui32x uiFrame = 0;
        uint64_t ulFrames = 0;
        for (auto _ : _rkState)
        {
            // Animation time advances by a fixed 1/30 second per frame whatever the machine's
            // speed: frame 45 is at 1.5 seconds.
            const f32x fTime = f32x(uiFrame) / 30.0f;
            // Every rider starts idle, blends to pedalling, then chains to a stop, and again.
            const ui32x uiPhase = uiFrame % 600;
            for (ui32x ui = 0; ui < RIDERS; ui++)
            {
                Rider &rkRider = kRiders[ui];
                // Riders are shifted by one frame each, which spreads the animation changes over
                // many frames. At phase 590, rider 10 is at step 0 and asks for idle, while rider
                // 40 is at step 30 and asks for pedalling.
                const ui32x uiStep = (uiPhase + ui) % 600;
                if (uiStep == 0)
                    rkRider.m_spManager->SetTargetAnimation(1);
                else if (uiStep == 30)
                    rkRider.m_spManager->SetTargetAnimation(2);
                else if (uiStep == 400)
                    rkRider.m_spManager->SetTargetAnimation(3);
                // The order matters: the manager sets the bones' local transforms, the scene
                // update turns them into world transforms, and Deform then reads those.
                rkRider.m_spManager->Update(fTime);
                rkRider.m_spManager->GetNIFRoot()->Update(fTime);
                // The model's own vertices serve as input in every frame and the result goes to
                // m_kSkinned, so deformations don't pile up from frame to frame.
                NiGeometryData *pkData = rkRider.m_pkBody->GetModelData();
                rkRider.m_pkBody->GetSkinInstance()->Deform(pkData->GetVertices(), nullptr, VERTICES,
                                                            rkRider.m_kSkinned.data(), nullptr, nullptr, nullptr,
                                                            sizeof(NiPoint3));
            }
            benchmark::DoNotOptimize(kRiders[0].m_kSkinned.data());
            if (kRiders[0].m_spManager->GetCurrentAnimation() == NiKFMActorManager::SEQID_NONE)
                _rkState.SkipWithError("the riders do not play");
            uiFrame++;
            // Multiplied by RIDERS below, this gives rider frames. The inverted rate is then time
            // per rider frame: 2 ms for a whole frame would show as 10 microseconds.
            ulFrames++;
        }
        // Seconds per rider and frame (printed with its unit prefix, "u" for microseconds).
        _rkState.counters["per_rider_frame"] =
            benchmark::Counter(double(ulFrames) * RIDERS, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    NiShutdown();
}
} // namespace

// At least two seconds of measuring, so that the average takes in many frames of the 600-frame
// cycle.
BENCHMARK(BM_KfmRiders)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The library supplies main here, which is why the benchmark function starts and shuts down the
// engine itself.
BENCHMARK_MAIN();
