// A steady actor manager (no transition planned, events clean) allocates nothing per update,
// events dispatched from the shared node pool included.
#include "AnimTest.h"
#include "KfmTest.h"
#include "engine/animation/NiKFMActorManager.h"
#include <cstdlib>
#include <new>

namespace
{
// Gates the tally: setup, the test framework and teardown also go through the operators below, and
// just the stretch between true and false should count.
bool g_bCountAllocations = false;
i32x g_iAllocations = 0;
} // namespace

// These replace the global operators for the whole program, so they stand outside the unnamed
// namespace. They go to malloc because using new here would call this function again.
void *operator new(std::size_t _uiSize)
{
    if (g_bCountAllocations)
        ++g_iAllocations;
    // malloc(0) may return null, which would be taken for a failure and throw, so a request for
    // zero bytes asks for one.
    if (void *pv = std::malloc(_uiSize ? _uiSize : 1))
        return pv;
    throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting, so an array counts once.
void *operator new[](std::size_t _uiSize) { return operator new(_uiSize); }
void *operator new(std::size_t _uiSize, const std::nothrow_t &) noexcept
{
    if (g_bCountAllocations)
        ++g_iAllocations;
    return std::malloc(_uiSize ? _uiSize : 1);
}
void *operator new[](std::size_t _uiSize, const std::nothrow_t &_rkTag) noexcept { return operator new(_uiSize, _rkTag); }
// Each delete form goes to free because each new form above got its memory from malloc.
void operator delete(void *_pv) noexcept { std::free(_pv); }
void operator delete[](void *_pv) noexcept { std::free(_pv); }
void operator delete(void *_pv, std::size_t) noexcept { std::free(_pv); }
void operator delete[](void *_pv, std::size_t) noexcept { std::free(_pv); }
void operator delete(void *_pv, const std::nothrow_t &) noexcept { std::free(_pv); }
void operator delete[](void *_pv, const std::nothrow_t &) noexcept { std::free(_pv); }

namespace
{
class Counter : public NiKFMActorManager::CallbackObject
{
public:
    ui32x m_uiEvents = 0;
    void OnSequenceActivated(NiKFMActorManager *, ui32x, f32x, f32x) override { m_uiEvents++; }
    void OnSequenceDeactivated(NiKFMActorManager *, ui32x, f32x, f32x) override { m_uiEvents++; }
    void OnTextKey(NiKFMActorManager *, ui32x, const char *, f32x, f32x) override { m_uiEvents++; }
    void OnSequenceEnd(NiKFMActorManager *, ui32x, f32x, f32x) override { m_uiEvents++; }
};

// One looping sequence of one second with an "end" key, under a model root.
void WriteSet(const std::string &_kDir)
{
    NiPointer<NiNode> spRoot = new NiNode;
    spRoot->SetName("Bip01");
    NiNode *pkBone = new NiNode;
    pkBone->SetName("Bone");
    spRoot->AttachChild(pkBone);
    NiPointer<NiControllerSequence> spSequence = new NiControllerSequence("loop", 1, 1);
    spSequence->SetKeyRange(0.0f, 1.0f);
    NiTextKey *pkKeys = new NiTextKey[2];
    pkKeys[0].SetTime(0.0f);
    pkKeys[0].SetText("start");
    pkKeys[1].SetTime(1.0f);
    pkKeys[1].SetText("end");
    spSequence->SetTextKeys(new NiTextKeyExtraData(pkKeys, 2));
    for (const auto &rkFile : std::vector<std::pair<std::string, NiObject *>>{{"set.nif", spRoot}, {"set.kf", spSequence}})
    {
        NiStream kStream;
        kStream.InsertObject(rkFile.second);
        char *pcBuffer = nullptr;
        ui32x uiSize = 0;
        ASSERT_TRUE(kStream.Save(pcBuffer, uiSize));
        KfmWrite(_kDir + rkFile.first, std::string(pcBuffer, uiSize));
        // Save hands over a new[] buffer. The string above has its own copy by now, so the buffer
        // can go.
        delete[] pcBuffer;
    }
    KfmWrite(_kDir + "set.kfm", KfmLines({";Tolvanek KFM File Version 1.1", "MODEL#set.nif#Bip01",
                                          "ANIMATION#EVENTCODE 1#loop#set.kf#INDEX 0"}));
}
} // namespace

class KfmSteady : public AnimTest
{
};

TEST_F(KfmSteady, UpdateAllocatesNothing)
{
    const std::string kDir = KfmTestDir();
    WriteSet(kDir);
    NiKFMActorManagerPtr spManager = NiKFMActorManager::Create((kDir + "set.kfm").c_str(), false);
    ASSERT_TRUE(spManager);
    NiPointer<Counter> spCounter = new Counter;
    spManager->SetCallbackObject(spCounter);
    spManager->RegisterCallback(NiKFMActorManager::END_OF_SEQUENCE, NiKFMActorManager::SEQID_ANY);
    spManager->RegisterCallback(NiKFMActorManager::TEXT_KEY_EVENT, 1, "start");
    ASSERT_TRUE(spManager->SetTargetAnimation(1));
    ui32x uiFrame = 0;
    // Warm-up: frames 0 to 39 reach 39 / 30 = 1.3 s, past the first wrap of the one-second loop,
    // so whatever is set up on a first event is there before counting starts.
    for (; uiFrame < 40; uiFrame++)
        spManager->Update(f32x(uiFrame) / 30.0f);
    g_iAllocations = 0;
    g_bCountAllocations = true;
    // Frames 40 to 399 run from 1.33 s to 13.3 s and cross twelve more wraps, with the count on.
    for (; uiFrame < 400; uiFrame++)
        spManager->Update(f32x(uiFrame) / 30.0f);
    // Off before the checks, since they may allocate themselves.
    g_bCountAllocations = false;
    EXPECT_EQ(g_iAllocations, 0);
    // The loop's "end" and "start" came every second.
    EXPECT_GE(spCounter->m_uiEvents, 20u);
}
