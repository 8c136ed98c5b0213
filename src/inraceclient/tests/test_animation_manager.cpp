// The rider animation manager on a rider written in code: the model's optimisation (names,
// UVs, recipes, merged meshes that pose like the parts), the clip cache (frame counts, sharing,
// the order of clips after a code change, aging, pools) and the refusals of a broken rider.
#include "IRC_RiderFixture.h"
#include "IRC_ShapeSupport.h"
#include "IRC_TestSupport.h"
#include "inraceserver/tests/RaceFrameSupport.h"
#include "engine/animation/NiKFMActorManager.h"
#include "engine/main/NiInit.h"
#include "inraceclient/IRC2_AnimationManager.h"
#include "inraceclient/IRC2_Cyclist.h"
#include "inraceclient/IRC2_CyclistManager.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace IRC_Test;

namespace
{
// Runs each test between NiInit and NiShutdown. A test sets the options it needs, calls Init to
// write a rider file and load it, and then asks the manager for clips and frames. The signals are
// given no database, as just the options are answered from here.
class AnimationManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        // Transitions are allowed by default; with option 3 at 0 no code counts as blendable.
        m_oSignals.m_mapOptions[3] = 1.0f;
    }
    void TearDown() override
    {
        // The fixture's members outlive TearDown, so the manager has to be dropped here, or its
        // engine objects would be released after NiShutdown.
        m_poManager.reset();
        NiShutdown();
    }
    // A second call in the same test writes the file again and replaces the manager, so references
    // and clips taken from the earlier one are no longer valid.
    IRC2_CAnimationManager &Init(i32x _bTimeTrial, const SRiderOptions &_roOptions = SRiderOptions())
    {
        m_oFile = fn_oWriteRider(fn_oTestDir("anim"), _roOptions);
        m_poManager = std::make_unique<IRC2_CAnimationManager>();
        m_poManager->m_fn_vInit(_bTimeTrial, m_oFile.c_str());
        return *m_poManager;
    }
    // A rider riding code _iCode with its clock at _fClock.
    static void Ride(IRC2_CCyclist &_roCyclist, i32x _iCode, f32x _fClock = 0.0f)
    {
        // With all three codes equal the rider is in a steady cycle. A test starts a change by
        // setting m_iChosenAnimation alone and leaves the other two to the manager.
        _roCyclist.m_iCurrentAnimation = _roCyclist.m_iNextAnimation = _roCyclist.m_iChosenAnimation = _iCode;
        _roCyclist.m_fAnimationClock = _fClock;
        _roCyclist.m_fClipStartTime = 0.0f;
        _roCyclist.m_iLOD = 0;
    }

    CClientSignals m_oSignals{nullptr};
    std::string m_oFile;
    std::unique_ptr<IRC2_CAnimationManager> m_poManager;
};

// Both arrays must hold _iCount points, so callers compare the counts first. With a count of 0 the
// result is 0.
f32x fn_fLargestGap(const NiPoint3 *_poA, const NiPoint3 *_poB, i32x _iCount)
{
    f32x fGap = 0.0f;
    for (i32x i = 0; i < _iCount; ++i)
        fGap = std::max(fGap, std::sqrt((_poA[i] - _poB[i]).SqrLength()));
    return fGap;
}
} // namespace

TEST_F(AnimationManager, RecipesAndDistancesFollowTheTimeTrialFlagAndOption5)
{
    // Vertices of the bodies (LOD1..5: 6, 5, 4, 3, 2 columns of 7 rows) and of a rigid part.
    const i32x a5_iBody[5] = {42, 35, 28, 21, 14}, iRigid = 4;
    // Expected vertices are the body plus four for each rigid part: the first row gives 42 + 20 =
    // 62 and 35 + 12 = 47. There is one distance fewer than LODs, because the last LOD has no far
    // limit.
    struct
    {
        i32x m_bTimeTrial;
        f32x m_fOption5;
        std::vector<i32x> m_vecVertices;
        std::vector<f32x> m_vecDistances;
    } a_oCases[] = {
        {1, 0.0f, {a5_iBody[0] + 5 * iRigid, a5_iBody[1] + 3 * iRigid}, {10.0f}},
        {0, 1.0f, {a5_iBody[1] + 6 * iRigid, a5_iBody[2] + 3 * iRigid, a5_iBody[3] + 3 * iRigid, a5_iBody[4]}, {10.0f, 20.0f, 40.0f}},
        {0, 2.0f, {a5_iBody[0] + 6 * iRigid, a5_iBody[2] + 3 * iRigid, a5_iBody[3] + 3 * iRigid, a5_iBody[4]}, {10.0f, 20.0f, 40.0f}},
        {0, 0.0f, {a5_iBody[2] + 3 * iRigid, a5_iBody[3] + 3 * iRigid, a5_iBody[4]}, {20.0f, 40.0f}},
    };
    for (const auto &roCase : a_oCases)
    {
        // Has to be in place before Init, as the LODs checked below are the ones Init merges.
        m_oSignals.m_mapOptions[5] = roCase.m_fOption5;
        CLogCapture oLog;
        IRC2_CAnimationManager &roManager = Init(roCase.m_bTimeTrial);
        ASSERT_EQ(roManager.m_fn_iGetNumLODs(), i32x(roCase.m_vecVertices.size()));
        for (i32x i = 0; i < roManager.m_fn_iGetNumLODs(); ++i)
        {
            EXPECT_EQ(roManager.m_fn_poGetLOD(i)->GetModelData()->GetVertexCount(), roCase.m_vecVertices[size_t(i)]) << i;
            // 30 free buffers per LOD from the start.
            EXPECT_EQ(roManager.m_fn_poGetPool(i)->m_iNumFree, 30);
            EXPECT_EQ(roManager.m_fn_poGetPool(i)->m_iNumUsed, 0);
        }
        // An index one past the last LOD gives null instead of a pool.
        EXPECT_EQ(roManager.m_fn_poGetPool(roManager.m_fn_iGetNumLODs()), nullptr);
        // Indices without a distance must read FLT_MAX. The last row follows one with three
        // distances, so its index 2 has to go back from 40 to FLT_MAX.
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(fn_fGetLODDistance(i32x(i)), i < roCase.m_vecDistances.size() ? roCase.m_vecDistances[i] : FLT_MAX);
        EXPECT_FALSE(oLog.Has("could not find object"));
        EXPECT_TRUE(oLog.Has("\tnode 'Editable Poly' is now 'Pedalier/Editable Poly'\n"));
        EXPECT_TRUE(oLog.Has("cyclist skinning optimized!\n"));
        EXPECT_TRUE(oLog.Has("[client]\t index 0: "));
        // Every UV of the model lies in [0, 1].
        NiTriShape *poShape = roManager.m_fn_poGetLOD(0);
        const NiPoint2 *poUVs = poShape->GetModelData()->GetTextures();
        for (i32x i = 0; i < poShape->GetModelData()->GetVertexCount(); ++i)
        {
            EXPECT_TRUE(poUVs[i].x >= 0.0f && poUVs[i].x <= 1.0f);
            EXPECT_TRUE(poUVs[i].y >= 0.0f && poUVs[i].y <= 1.0f);
        }
    }
}

// Poses the separate parts with a second actor at the time of a baked frame and compares them,
// vertex by vertex, with the merged mesh of that frame.
TEST_F(AnimationManager, MergedLODsPoseLikeTheUnmergedParts)
{
    // The same choice as the recipes fetched below with (0, 2); otherwise index iLOD would name
    // different recipes on the two sides.
    m_oSignals.m_mapOptions[5] = 2.0f;
    IRC2_CAnimationManager &roManager = Init(0);
    // A second actor of the same file poses the parts as they are.
    NiKFMActorManagerPtr spActor = NiKFMActorManager::Create(m_oFile.c_str(), false);
    ASSERT_TRUE(spActor);
    NiNode *poRoot = NiDynamicCast<NiNode>(spActor->GetNIFRoot());
    // The parts are looked up by the names in g_a19_szCyclistPartName, so the names of this second
    // tree have to be prepared before the first FindByName.
    fn_vPrepareNames(poRoot);
    const std::vector<IRC2_SCyclistRecipe> vecRecipes = fn_vecChooseCyclistRecipes(0, 2);
    ASSERT_EQ(roManager.m_fn_iGetNumLODs(), i32x(vecRecipes.size()));
    // Sequences 0 and 3 bake 16 and 20 frames, together more than the 30 buffers a pool starts
    // with, so clips baked after the pool has grown are compared too.
    for (i32x iCode : {0, 3})
        for (i32x iLOD = 0; iLOD < roManager.m_fn_iGetNumLODs(); ++iLOD)
        {
            IRC2_SClip *poClip = roManager.m_fn_poGetCycle(iLOD, iCode, 16.0f, 8.0f);
            ASSERT_NE(poClip, nullptr);
            const f32x fDuration = poClip->m_fDuration;
            const i32x iFrames = i32x(poClip->m_vecFrames.size());
            // For a clip of 16 frames these are frames 1, 8 and 14.
            for (i32x iFrame : {1, iFrames / 2, iFrames - 2})
            {
                // Frames are spread evenly from time 0, with none at the end of the clip: frame 8
                // of 16 in a one-second clip is at 0.5 s.
                const f32x fTime = f32x(iFrame) * fDuration / f32x(iFrames);
                // The update at 0 starts the sequence there, so the second one lands fTime into
                // it. The actor goes before the node tree in both, because the tree's update works
                // out the world transforms from what the actor has set.
                spActor->Reset();
                spActor->SetTargetAnimation(ui32x(iCode));
                spActor->Update(0.0f);
                poRoot->Update(0.0f);
                spActor->Update(fTime);
                poRoot->Update(fTime);
                // The parts in the merged order: the body skinned, then the rigid parts placed.
                std::vector<NiPoint3> vecExpected;
                const IRC2_SCyclistRecipe &roRecipe = vecRecipes[size_t(iLOD)];
                NiTriShape *poBody = NiDynamicCast<NiTriShape>(poRoot->FindByName(g_a19_szCyclistPartName[roRecipe.m_iBase]));
                const ui16x usBody = poBody->GetModelData()->GetVertexCount();
                vecExpected.resize(usBody);
                poBody->GetSkinInstance()->Deform(poBody->GetModelData()->GetVertices(), nullptr, usBody, vecExpected.data(), nullptr,
                                                  nullptr, nullptr, sizeof(NiPoint3));
                // Order matters, since vertices are compared by index. A negative entry is an
                // empty slot and is stepped over, as a used one may follow it.
                for (i32x iRigid : roRecipe.m_a6_iRigid)
                {
                    if (iRigid < 0)
                        continue;
                    NiTriShape *poPart = NiDynamicCast<NiTriShape>(poRoot->FindByName(g_a19_szCyclistPartName[iRigid]));
                    // A rigid part has no skin, so its world transform alone carries its vertices
                    // to where the merged mesh has them.
                    for (i32x v = 0; v < poPart->GetModelData()->GetVertexCount(); ++v)
                        vecExpected.push_back(poPart->GetWorldTransform() * poPart->GetModelData()->GetVertices()[v]);
                }
                const NiTriShapeData *poBaked = poClip->m_vecFrames[size_t(iFrame)].m_spData;
                // The gap is measured over the expected count, so a shorter baked mesh would be
                // read past its end without this stop.
                ASSERT_EQ(i32x(poBaked->GetVertexCount()), i32x(vecExpected.size()));
                EXPECT_LT(fn_fLargestGap(poBaked->GetVertices(), vecExpected.data(), i32x(vecExpected.size())), 1e-4f)
                    << "code " << iCode << " LOD " << iLOD << " frame " << iFrame;
            }
        }
    // The frames move: two frames of a clip differ.
    const IRC2_SClip *poClip = roManager.m_fn_poGetCycle(0, 3, 16.0f, 8.0f);
    // Guards the comparison above: if the actor never moved, both sides would agree on a still
    // pose. Half a clip apart, some vertex has to be more than 0.1 away.
    const NiTriShapeData *poA = poClip->m_vecFrames[0].m_spData, *poB = poClip->m_vecFrames[poClip->m_vecFrames.size() / 2].m_spData;
    EXPECT_GT(fn_fLargestGap(poA->GetVertices(), poB->GetVertices(), poA->GetVertexCount()), 0.1f);
    // The wheel and head transforms follow the nodes.
    EXPECT_NEAR(poClip->m_vecFrames[0].m_oHead.m_Translate.z, 1.0f, 1e-4f);
    EXPECT_NEAR(poClip->m_vecFrames[0].m_oFrontWheel.m_Translate.y, 0.5f, 1e-4f);
}

TEST_F(AnimationManager, ClipsHaveSixteenFramesASecondAndAreShared)
{
    IRC2_CAnimationManager &roManager = Init(1);
    // Frames are 16 times the duration: 0.75 s gives 12 and 1.25 s gives 20. The transitions
    // expected here last the mean of their two cycles, as in 3 to 2, where (1.25 + 0.5) / 2 =
    // 0.875 s and 14 frames.
    struct
    {
        i32x m_iFrom, m_iTo;
        f32x m_fDuration;
        i32x m_iFrames;
    } a_oCases[] = {{0, 0, 1.0f, 16}, {1, 1, 0.75f, 12}, {2, 2, 0.5f, 8}, {3, 3, 1.25f, 20}, {0, 2, 0.75f, 12}, {3, 2, 0.875f, 14}};
    for (const auto &roCase : a_oCases)
    {
        IRC2_SClip *poClip = roCase.m_iFrom == roCase.m_iTo ? roManager.m_fn_poGetCycle(1, roCase.m_iFrom, 16.0f, 8.0f)
                                                            : roManager.m_fn_poGetTransition(1, roCase.m_iFrom, roCase.m_iTo, 16.0f, 4.0f);
        ASSERT_NE(poClip, nullptr);
        EXPECT_FLOAT_EQ(poClip->m_fDuration, roCase.m_fDuration);
        EXPECT_EQ(i32x(poClip->m_vecFrames.size()), roCase.m_iFrames);
        // A cycle's key is its code. A transition's key adds one to the starting code, so 0 to 2
        // is 258 and 3 to 2 is 1026; without the one, 0 to 2 would have key 2 and be taken for
        // cycle 2.
        EXPECT_EQ(poClip->m_iKey, roCase.m_iFrom == roCase.m_iTo ? roCase.m_iFrom : (roCase.m_iFrom + 1) * 256 + roCase.m_iTo);
    }
    // The sequences' pace is given back after a transition.
    EXPECT_EQ(roManager.m_fn_poGetActor()->GetSequence(0)->GetFrequency(), 1.0f);
    // Every rider with the same code and LOD shows the same clip's frames.
    IRC2_CCyclist oA(1, 1, 0), oB(1, 2, 1), oC(1, 3, 2);
    Ride(oA, 0, 0.3f);
    Ride(oB, 0, 0.3f);
    Ride(oC, 0, 0.3f);
    oC.m_iLOD = 5; // clamped to the last LOD
    // The clips above were asked for at LOD 1, so code 0 at LOD 0 is not cached yet: the first
    // rider must cause exactly one bake and the second none.
    const i32x iBakes = roManager.m_iNumBakes;
    const IRC2_SFrame *poA = roManager.m_fn_spGetFrame(0, &oA, 0);
    EXPECT_EQ(roManager.m_iNumBakes, iBakes + 1);
    EXPECT_EQ(roManager.m_fn_spGetFrame(1, &oB, 0), poA);
    EXPECT_EQ(roManager.m_iNumBakes, iBakes + 1);
    EXPECT_EQ(poA, &roManager.m_fn_roGetClip(roManager.m_fn_iFindClip(0, 0)).m_vecFrames[4]); // trunc(16 x 0.3)
    NiTransform a3_oTransforms[3];
    NiTriShapePtr spShape = new NiTriShape;
    roManager.m_fn_vSetCyclistFrame(2, &oC, spShape, a3_oTransforms);
    // A time trial rider has two LODs, so LOD 5 is clamped to 1 and the shape must show the very
    // mesh cached there, not a copy.
    EXPECT_EQ(spShape->GetModelData(), roManager.m_fn_spGetFrame(2, &oC, 1)->m_spData.GetRaw());
}

// Follows one rider through a change to a blendable code and then to one that is not, noting each
// new clip once.
TEST_F(AnimationManager, ACodeChangeFinishesTheClipThenTheTransition)
{
    IRC2_CAnimationManager &roManager = Init(1);
    IRC2_CCyclist oRider(1, 1, 0);
    Ride(oRider, 0);
    // Trace which clip each 1/32 s shows.
    std::vector<std::string> vecTrace;
    auto fn_vStep = [&]() {
        const IRC2_SFrame *poFrame = roManager.m_fn_spGetFrame(0, &oRider, 0);
        ASSERT_NE(poFrame, nullptr);
        // Read after m_fn_spGetFrame, since that call is what moves the rider's current and next
        // codes on. They differ only while a transition is showing.
        std::string oClip = oRider.m_iCurrentAnimation == oRider.m_iNextAnimation
                                ? "cycle " + std::to_string(oRider.m_iCurrentAnimation)
                                : "transition " + std::to_string(oRider.m_iCurrentAnimation) + ">" + std::to_string(oRider.m_iNextAnimation);
        if (vecTrace.empty() || vecTrace.back() != oClip)
            vecTrace.push_back(oClip);
        // Two steps to each baked frame. 1/32 is exact in floating point, so the summed clock does
        // not drift.
        oRider.m_fAnimationClock += 1.0f / 32.0f;
    };
    for (i32x i = 0; i < 8; ++i)
        fn_vStep();
    // The clock stands at 0.25 s of a one-second cycle, so the cycle has 0.75 s left to play
    // before the transition may start.
    oRider.m_iChosenAnimation = 2; // mid-clip
    // 128 steps are 4 s: the rest of cycle 0, the 0.75 s transition, and then several turns of
    // cycle 2, which must not bring in another clip.
    for (i32x i = 0; i < 32 * 4; ++i)
        fn_vStep();
    EXPECT_EQ(vecTrace, (std::vector<std::string>{"cycle 0", "transition 0>2", "cycle 2"}));

    // A still rider keeps its frame.
    const IRC2_SFrame *poFrame = roManager.m_fn_spGetFrame(0, &oRider, 0);
    EXPECT_EQ(roManager.m_fn_spGetFrame(0, &oRider, 0), poFrame);

    // Code 1 is not blendable: the cycle changes at the wrap without a transition.
    oRider.m_fAnimationClock += 0.1f;
    oRider.m_iChosenAnimation = 1;
    vecTrace.clear();
    // Two seconds, well past the 0.5 s cycle of code 2, so at least one wrap is met.
    for (i32x i = 0; i < 32 * 2; ++i)
        fn_vStep();
    EXPECT_EQ(vecTrace, (std::vector<std::string>{"cycle 2", "cycle 1"}));
}

TEST_F(AnimationManager, OptionThreeAtZeroBakesNoTransition)
{
    m_oSignals.m_mapOptions[3] = 0.0f;
    IRC2_CAnimationManager &roManager = Init(1);
    EXPECT_FALSE(IRC2_CAnimationManager::s_fn_bIsBlendable(0));
    IRC2_CCyclist oRider(1, 1, 0);
    Ride(oRider, 0);
    oRider.m_iChosenAnimation = 2;
    // Three seconds carry the rider over the end of the one-second cycle 0, where the change to
    // code 2 takes place.
    for (i32x i = 0; i < 32 * 3; ++i)
    {
        roManager.m_fn_spGetFrame(0, &oRider, 0);
        oRider.m_fAnimationClock += 1.0f / 32.0f;
    }
    EXPECT_EQ(oRider.m_iCurrentAnimation, 2);
    // The lowest key a transition can have is 256, from code 0 to code 0, so a key below that is
    // not a transition's.
    for (i32x i = 0; i < IRC2_CAnimationManager::NUM_CLIPS; ++i)
        EXPECT_LT(roManager.m_fn_roGetClip(i).m_iKey, 256);
    // The option is read at each call of s_fn_bIsBlendable, so the change counts at once, without
    // another Init.
    m_oSignals.m_mapOptions[3] = 1.0f;
    const i32x a_iBlendable[] = {0, 2, 3, 5, 26, 27, 28, 29, 31, 32, 33, 34, 38, 45, 46, 47, 48};
    i32x iCount = 0;
    // Starts below the first code and runs past 48, the largest in the list. The count, together
    // with the check of each listed code, shows that no other code in the range is blendable.
    for (i32x iCode = -1; iCode < 60; ++iCode)
        iCount += IRC2_CAnimationManager::s_fn_bIsBlendable(iCode);
    EXPECT_EQ(iCount, i32x(std::size(a_iBlendable)));
    for (i32x iCode : a_iBlendable)
        EXPECT_TRUE(IRC2_CAnimationManager::s_fn_bIsBlendable(iCode));
}

TEST_F(AnimationManager, UnusedClipsGoBackOnlyWhileThePoolHasFewerFreeThanUsed)
{
    IRC2_CAnimationManager &roManager = Init(1);
    IRC2_CFramePool *poPool = roManager.m_fn_poGetPool(0);
    // Code 3's cycle takes 20 of the 30 free buffers, the 0>2 transition 12 more.
    roManager.m_fn_poGetCycle(0, 3, 16.0f, IRC2_CAnimationManager::CYCLE_LIFETIME);
    EXPECT_EQ(poPool->m_iNumUsed, 20);
    EXPECT_EQ(poPool->m_iNumFree, 10);
    // The argument is the time passed since the last call, in seconds. It is longer than the
    // lifetime the cycle was requested with, and 10 free against 20 used lets the clip go.
    roManager.m_fn_vReleaseUnusedFrames(8.5f);
    // 10 free, 20 used: given back.
    EXPECT_EQ(roManager.m_fn_iFindClip(0, 3), -1);
    EXPECT_EQ(poPool->m_iNumFree, 30);
    EXPECT_EQ(roManager.m_fn_iGetNumFreeClips(), IRC2_CAnimationManager::NUM_CLIPS);

    // With more free than used buffers an old clip stays.
    roManager.m_fn_poGetCycle(0, 2, 16.0f, IRC2_CAnimationManager::CYCLE_LIFETIME);
    EXPECT_EQ(poPool->m_iNumUsed, 8);
    // The clip has outlived its time here as well, but with 22 buffers free and 8 used there is no
    // need to give it back.
    roManager.m_fn_vReleaseUnusedFrames(9.0f);
    EXPECT_NE(roManager.m_fn_iFindClip(0, 2), -1);
    // A transition lives 4 s; a request renews the lifetime.
    roManager.m_fn_poGetCycle(0, 3, 16.0f, IRC2_CAnimationManager::CYCLE_LIFETIME);
    roManager.m_fn_poGetTransition(0, 0, 3, 16.0f, IRC2_CAnimationManager::TRANSITION_LIFETIME);
    EXPECT_GT(poPool->m_iNumUsed, poPool->m_iNumFree);
    roManager.m_fn_vReleaseUnusedFrames(3.0f);
    // Key 259, the transition from 0 to 3: 3 s of its 4 s have passed.
    EXPECT_NE(roManager.m_fn_iFindClip(0, 1 * 256 + 3), -1);
    // Brings the age to 4.5 s. That ends the transition, while the cycle requested next to it has
    // a longer lifetime and stays.
    roManager.m_fn_vReleaseUnusedFrames(1.5f);
    EXPECT_EQ(roManager.m_fn_iFindClip(0, 1 * 256 + 3), -1);
    EXPECT_NE(roManager.m_fn_iFindClip(0, 3), -1);
}

TEST_F(AnimationManager, AFullCacheBakesNothingAndTheRiderKeepsItsFrame)
{
    SRiderOptions oOptions;
    oOptions.m_vecSequences.clear();
    // At 16 frames a second 0.0625 s is a single frame, so the cache runs out of entries and not
    // of frame buffers.
    for (i32x i = 0; i < 60; ++i)
        oOptions.m_vecSequences.push_back({i, 0.0625f});
    IRC2_CAnimationManager &roManager = Init(1, oOptions);
    CLogCapture oLog;
    // 60 codes x 2 LODs, then transitions between blendable codes fill the 256 entries.
    i32x iUsed = 0;
    // These cycles take 120 entries, which leaves 136 for the transitions below.
    for (i32x iLOD = 0; iLOD < 2; ++iLOD)
        for (i32x iCode = 0; iCode < 60; ++iCode)
            iUsed += roManager.m_fn_poGetCycle(iLOD, iCode, 16.0f, 8.0f) != nullptr;
    // A refused pair returns null and is not counted. The 17 blendable codes make 17 x 16 = 272
    // ordered pairs, more than enough to fill what is left.
    for (i32x iFrom = 0; iFrom < 60 && iUsed < IRC2_CAnimationManager::NUM_CLIPS; ++iFrom)
        for (i32x iTo = 0; iTo < 60 && iUsed < IRC2_CAnimationManager::NUM_CLIPS; ++iTo)
            if (iFrom != iTo)
                iUsed += roManager.m_fn_poGetTransition(0, iFrom, iTo, 16.0f, 4.0f) != nullptr;
    EXPECT_EQ(roManager.m_fn_iGetNumFreeClips(), 0);
    NiTriShapePtr spShape = new NiTriShape;
    IRC2_CCyclist oRider(1, 1, 0);
    Ride(oRider, 5);
    // Code 5 at LOD 0 was baked above, so a full cache still serves it. The transforms may be left
    // out by passing null.
    roManager.m_fn_vSetCyclistFrame(0, &oRider, spShape, nullptr);
    NiGeometryData *poShown = spShape->GetModelData();
    EXPECT_NE(poShown, nullptr);
    oRider.m_iChosenAnimation = oRider.m_iNextAnimation = oRider.m_iCurrentAnimation = 59;
    oRider.m_iLOD = 0;
    // The loop above made its transitions at LOD 0, so these two at LOD 1 are new and need an
    // entry. Both are refused, but the message is logged once.
    EXPECT_EQ(roManager.m_fn_poGetTransition(1, 2, 3, 16.0f, 4.0f), nullptr);
    EXPECT_EQ(roManager.m_fn_poGetTransition(1, 3, 2, 16.0f, 4.0f), nullptr);
    EXPECT_EQ(oLog.Count("animation clips are in use"), 1u);
    // Code 59's cycle at LOD 0 is cached: the rider shows it; a new code leaves the frame as is.
    roManager.m_fn_vSetCyclistFrame(0, &oRider, spShape, nullptr);
    poShown = spShape->GetModelData();
    // No sequence has code 77 and no entry is free, so there is no clip to show and the shape must
    // keep the mesh it has.
    oRider.m_iChosenAnimation = oRider.m_iNextAnimation = oRider.m_iCurrentAnimation = 77;
    roManager.m_fn_vSetCyclistFrame(0, &oRider, spShape, nullptr);
    EXPECT_EQ(spShape->GetModelData(), poShown);
}

TEST_F(AnimationManager, ABrokenRiderIsMergedWithoutItsFaultyParts)
{
    SRiderOptions oOptions;
    // The two parts reported as not found in the log below; each is left out of the recipes that
    // use it.
    oOptions.m_setMissingParts = {1, 14};
    oOptions.m_iExtraBonesOnLOD = 6; // recipe B's body gets 51 bones
    oOptions.m_iOversizedLOD = 7;    // recipe D's body has 5000 vertices
    oOptions.m_bZeroLengthSequence = true;
    CLogCapture oLog;
    IRC2_CAnimationManager &roManager = Init(0, oOptions);
    EXPECT_TRUE(oLog.Has("could not find object 'Pedale_G/Editable Poly' in cyclist"));
    EXPECT_TRUE(oLog.Has("could not find object 'Casque_LOD2/Editable Mesh' in cyclist"));
    EXPECT_TRUE(oLog.Has("more than 50 bones"));
    EXPECT_TRUE(oLog.Has("out of bound"));
    // C (body 5 with 9 and 18; 14 is missing) is the only LOD left.
    ASSERT_EQ(roManager.m_fn_iGetNumLODs(), 1);
    // One rigid part fewer than a complete rider's 28 + 3 * 4 = 40, so 36.
    EXPECT_EQ(roManager.m_fn_poGetLOD(0)->GetModelData()->GetVertexCount(), 28 + 2 * 4);
    // The zero-length sequence bakes one frame and shows it.
    IRC2_SClip *poClip = roManager.m_fn_poGetCycle(0, 7, 16.0f, 8.0f);
    ASSERT_NE(poClip, nullptr);
    EXPECT_EQ(poClip->m_vecFrames.size(), 1u);
    IRC2_CCyclist oRider(0, 1, 0);
    Ride(oRider, 7, 3.0f);
    // With a duration of 0 there is nothing to wrap the clock by, so a clock of 3 s must still end
    // at frame 0.
    EXPECT_EQ(roManager.m_fn_spGetFrame(0, &oRider, 3), &poClip->m_vecFrames[0]);
}

TEST_F(AnimationManager, MergeLimitsRefuseInsteadOfCopying)
{
    // Meshes of _iVertices vertices and _iTriangles triangles on vertex 0.
    auto fn_poMesh = [](i32x _iVertices, i32x _iTriangles) {
        return new NiTriShapeData(ui16x(_iVertices), new NiPoint3[_iVertices], nullptr, nullptr, nullptr, 0, 0, ui16x(_iTriangles),
                                  new ui16x[3 * _iTriangles]());
    };
    // The rows stand on both sides of the limits. 4950 + 49 = 4999 vertices fit and one more does
    // not; 15996 + 3 = 15999 indices fit and three more do not. The last row shows that 5000
    // vertices are refused even by an empty buffer.
    struct
    {
        std::vector<std::pair<i32x, i32x>> m_vecMeshes;
        std::vector<bool> m_vecTaken;
        i32x m_iVertices, m_iIndices;
    } a_oCases[] = {
        {{{4950, 1}, {49, 1}, {1, 1}}, {true, true, false}, 4999, 6},
        {{{3, 5332}, {3, 1}, {3, 1}}, {true, true, false}, 6, 15999},
        {{{5000, 1}}, {false}, 0, 0},
    };
    for (const auto &roCase : a_oCases)
    {
        IRC2_CMergeBuffer oBuffer;
        for (size_t i = 0; i < roCase.m_vecMeshes.size(); ++i)
        {
            NiTriShapeDataPtr spMesh = fn_poMesh(roCase.m_vecMeshes[i].first, roCase.m_vecMeshes[i].second);
            EXPECT_EQ(oBuffer.m_fn_bAppend(spMesh, nullptr), roCase.m_vecTaken[i]) << i;
        }
        // The totals count the accepted meshes alone, so a refused one must leave nothing behind.
        EXPECT_EQ(oBuffer.m_fn_iGetNumVertices(), roCase.m_iVertices);
        EXPECT_EQ(oBuffer.m_fn_iGetNumIndices(), roCase.m_iIndices);
    }

    IRC2_CBoneList oBones;
    std::vector<NiNodePtr> vecNodes;
    for (i32x i = 0; i < 51; ++i)
    {
        vecNodes.push_back(new NiNode);
        // Each node is new, so none is found and the index rises by one: 0 to 49 are given out and
        // the 51st node gets -1.
        EXPECT_EQ(oBones.m_fn_iFindOrAdd(vecNodes.back(), NiTransform()), i < 50 ? i : -1);
    }
    // One bone takes 3000 weights, for vertices 0 to 2999, and refuses the next.
    for (i32x i = 0; i < 3001; ++i)
        EXPECT_EQ(oBones.m_fn_bAddWeight(0, i, 1.0f), i < 3000);
    // A weight past the mesh is dropped from the skin.
    oBones.m_fn_bAddWeight(1, 7, 1.0f);
    NiPoint3 a4_oVertices[4];
    // Built for four vertices, the skin must lose bone 0's weights from vertex 4 up as well as
    // bone 1's single weight on vertex 7, which leaves that bone with none.
    NiPointer<NiSkinInstance> spSkin = oBones.m_fn_poBuildSkin(4, vecNodes[0], NiTransform(), a4_oVertices);
    EXPECT_EQ(spSkin->GetSkinData()->GetBoneData()[1].m_usVerts, 0);
    EXPECT_LT(spSkin->GetSkinData()->GetLargestWeightedVertex(), 4);
}

// Plays two minutes of 200 riders changing codes and checks that the pools hold as many buffers at
// the end as after the first minute.
TEST_F(AnimationManager, PoolsStopGrowingOverATwoHundredRiderRace)
{
    IRC2_CAnimationManager &roManager = Init(1);
    std::vector<std::unique_ptr<IRC2_CCyclist>> vecRiders;
    for (i32x i = 0; i < 200; ++i)
    {
        vecRiders.push_back(std::make_unique<IRC2_CCyclist>(1, i + 1, i));
        Ride(*vecRiders.back(), i % 4);
        // Time trial has two LODs, so a third of the riders ask for one past the last and share
        // the clamped one.
        vecRiders.back()->m_iLOD = i % 3;
    }
    NiTriShapePtr spShape = new NiTriShape;
    // Used and free buffers together, so a buffer moving between the two leaves the total as it is
    // and only growth shows.
    auto fn_iPoolTotal = [&]() {
        i32x iTotal = 0;
        for (i32x iLOD = 0; iLOD < roManager.m_fn_iGetNumLODs(); ++iLOD)
            iTotal += roManager.m_fn_poGetPool(iLOD)->m_iNumUsed + roManager.m_fn_poGetPool(iLOD)->m_iNumFree;
        return iTotal;
    };
    // 50 frames a second; every rider changes its chosen code now and then.
    const f32x fDt = 0.02f;
    i32x iAtOneMinute = 0;
    for (i32x iFrame = 0; iFrame < 50 * 120; ++iFrame)
    {
        for (i32x i = 0; i < 200; ++i)
        {
            IRC2_CCyclist &roRider = *vecRiders[size_t(i)];
            // The factor 37 spreads the changes over the frames; a given rider changes once in 400
            // frames, which is 8 s.
            if ((iFrame + 37 * i) % 400 == 0)
                roRider.m_iChosenAnimation = (roRider.m_iChosenAnimation + 1 + i % 3) % 4;
            // Every seventh rider stands still, so its clip never ends and is asked for in each
            // frame.
            roRider.m_fAnimationClock += fDt * (i % 7 == 0 ? 0.0f : 1.0f);
            // One shape serves all riders, as the test looks at the cache and not at what is
            // shown.
            roManager.m_fn_vSetCyclistFrame(i, &roRider, spShape, nullptr);
        }
        // Comes after all riders have asked for their frames, so the clips in use have had their
        // lifetime renewed before the time is taken off.
        roManager.m_fn_vReleaseUnusedFrames(fDt);
        if (iFrame == 50 * 60)
            iAtOneMinute = fn_iPoolTotal();
    }
    EXPECT_EQ(fn_iPoolTotal(), iAtOneMinute);
    // A full cache would stop the pools growing too, so free entries must remain for the equal
    // totals to mean anything.
    EXPECT_GT(roManager.m_fn_iGetNumFreeClips(), 0);
}
