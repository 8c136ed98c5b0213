// The sample models of content/ through the race client's own loading: the rider optimised into its
// levels of detail with every clip baked, the merged meshes posing like the parts, the line-up's
// wheel and shadow buffers and the world's markers, the hostess's animation set, and twenty riders
// posed along a sample route and drawn on the GL stand-in, compared with a reviewed picture.
#include "IRC_ContentFolder.h"
#include "IRC_Pictures.h"
#include "IRC_TestSupport.h"
#include "inraceserver/tests/RaceFrameSupport.h"
#include "engine/animation/NiKFMActorManager.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiSkinInstance.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "inraceclient/IRC2_AnimationManager.h"
#include "inraceclient/IRC2_Cyclist.h"
#include "inraceclient/IRC2_CyclistManager.h"
#include "inraceclient/IRC2_OptimizeCyclist.h"
#include "inraceclient/IRC2_World.h"
#include "platform/d3d9/D3D9_Test.h"
#include "stagebuilder/Spline.h"
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <gtest/gtest.h>

using namespace IRC_Test;

namespace
{
// Compares points by index and returns the largest distance between two of them. Both arrays need
// at least _iCount points, and a count of 0 gives 0, so the caller checks that the counts agree
// first.
f32x fn_fLargestGap(const NiPoint3 *_poA, const NiPoint3 *_poB, i32x _iCount)
{
    f32x fGap = 0.0f;
    for (i32x i = 0; i < _iCount; ++i)
        fGap = std::max(fGap, std::sqrt((_poA[i] - _poB[i]).SqrLength()));
    return fGap;
}

// Keeps one animation manager between NiInit and NiShutdown. Init and not SetUp makes it, because
// race type and option differ from case to case, and a test may drop it and call Init again.
class SampleRider : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        m_oSignals.m_mapOptions[3] = 1.0f;
    }
    void TearDown() override
    {
        // The manager holds scene objects, so it goes before NiShutdown.
        m_poManager.reset();
        NiShutdown();
    }
    // Stores the option before the manager reads it, then loads with the content folder in force.
    // The reference returned is good until the next Init or a reset of the manager.
    IRC2_CAnimationManager &Init(i32x _bTimeTrial, f32x _fOption5)
    {
        m_oSignals.m_mapOptions[5] = _fOption5;
        CInContent oIn;
        m_poManager = std::make_unique<IRC2_CAnimationManager>();
        m_poManager->m_fn_vInit(_bTimeTrial);
        return *m_poManager;
    }

    // Declared before the manager, so the signals are still there while the manager is destroyed.
    CClientSignals m_oSignals{nullptr};
    std::unique_ptr<IRC2_CAnimationManager> m_poManager;
};
} // namespace

TEST_F(SampleRider, LoadsIntoEveryRecipeWithinTheMergeLimitsAndBakesEveryCode)
{
    // The expected number of levels of detail: a time trial has 2, and a road race has 4 with
    // option 5 at 1 or 2 and 3 with it at 0.
    struct
    {
        i32x m_bTimeTrial;
        f32x m_fOption5;
        i32x m_iLODs;
    } a_oCases[] = {{1, 0.0f, 2}, {0, 1.0f, 4}, {0, 2.0f, 4}, {0, 0.0f, 3}};
    for (const auto &roCase : a_oCases)
    {
        SCOPED_TRACE(testing::Message() << "time trial " << roCase.m_bTimeTrial << ", option 5 " << roCase.m_fOption5);
        CLogCapture oLog;
        // The counter keeps adding up over the run, so its value before loading is kept and
        // compared, once after loading and again after the clips are baked.
        const ui32x uiReports = fn_uiReports();
        IRC2_CAnimationManager &roManager = Init(roCase.m_bTimeTrial, roCase.m_fOption5);
        EXPECT_EQ(fn_uiReports(), uiReports) << oLog.m_oText;
        EXPECT_FALSE(oLog.Has("could not find object")) << oLog.m_oText;
        EXPECT_FALSE(oLog.Has("left out")) << oLog.m_oText;
        EXPECT_FALSE(oLog.Has("skipped")) << oLog.m_oText;
        EXPECT_FALSE(oLog.Has("fucked")) << oLog.m_oText;
        ASSERT_EQ(roManager.m_fn_iGetNumLODs(), roCase.m_iLODs);
        for (i32x iLOD = 0; iLOD < roManager.m_fn_iGetNumLODs(); ++iLOD)
        {
            NiTriShape *poMesh = roManager.m_fn_poGetLOD(iLOD);
            const NiTriShapeData *poData = NiDynamicCast<NiTriShapeData>(poMesh->GetModelData());
            ASSERT_NE(poData, nullptr);
            // Within the merge limits, LODs coarser and coarser.
            EXPECT_LT(poData->GetVertexCount(), 5000);
            // Triangles times 3 is the number of indices, so the limit of 16000 allows 5333
            // triangles.
            EXPECT_LT(i32x(poData->GetTriangleCount()) * 3, 16000);
            if (iLOD > 0)
            {
                // Strictly fewer vertices than the level before, so a level built twice from the
                // same parts would fail.
                EXPECT_LT(poData->GetVertexCount(), roManager.m_fn_poGetLOD(iLOD - 1)->GetModelData()->GetVertexCount());
            }
            const NiSkinData *poSkin = poMesh->GetSkinInstance()->GetSkinData();
            // Limits on the merged mesh: at most 50 bones, and at most 3000 vertices weighted to a
            // single one of them.
            EXPECT_LE(poSkin->GetBoneCount(), 50u);
            for (ui32x uiBone = 0; uiBone < poSkin->GetBoneCount(); ++uiBone)
                EXPECT_LE(poSkin->GetBoneData()[uiBone].m_usVerts, 3000);
            const NiPoint2 *poUVs = poData->GetTextures();
            // ASSERT and not EXPECT, so a bad mesh gives one failure instead of thousands.
            for (i32x i = 0; i < poData->GetVertexCount(); ++i)
                ASSERT_TRUE(poUVs[i].x >= 0.0f && poUVs[i].x <= 1.0f && poUVs[i].y >= 0.0f && poUVs[i].y <= 1.0f) << i;
            // Thirty free entries in each level's pool, as no rider has taken a frame yet.
            EXPECT_EQ(roManager.m_fn_poGetPool(iLOD)->m_iNumFree, 30);
        }
        // Every code has a clip of trunc(duration x 16) frames at the finest and the coarsest LOD
        // (once: the clips do not depend on the recipes).
        for (i32x iCode = 0; iCode <= 58 && roCase.m_fOption5 == 0.0f; ++iCode)
            for (i32x iLOD : {0, roCase.m_iLODs - 1})
            {
                // The third argument is the rate in frames per second that the frame count below
                // is worked out from.
                const IRC2_SClip *poClip = roManager.m_fn_poGetCycle(iLOD, iCode, 16.0f, 8.0f);
                ASSERT_NE(poClip, nullptr) << iCode;
                const NiControllerSequence *poSequence = roManager.m_fn_poGetActor()->GetSequence(ui32x(iCode));
                const f32x fDuration = poSequence->GetEndKeyTime() - poSequence->GetBeginKeyTime();
                EXPECT_GT(fDuration, 0.3f) << iCode;
                // A clip of 1.3 s has 1.3 x 16 = 20.8 frames, cut to 20. The lower bound of 1
                // keeps a very short sequence from having none.
                EXPECT_EQ(i32x(poClip->m_vecFrames.size()), std::max(1, i32x(fDuration * 16.0f))) << iCode;
            }
        EXPECT_EQ(fn_uiReports(), uiReports) << oLog.m_oText;
        // The attachment nodes the frames carry: the wheels at their hubs, the head above them.
        const IRC2_SFrame &roFrame = roManager.m_fn_poGetCycle(0, 34, 16.0f, 8.0f)->m_vecFrames[0];
        EXPECT_NEAR(roFrame.m_oFrontWheel.m_Translate.z, 0.336f, 0.01f);
        // The front wheel lies further along y, so the bicycle faces +y and the two hubs have not
        // changed places.
        EXPECT_GT(roFrame.m_oFrontWheel.m_Translate.y - roFrame.m_oRearWheel.m_Translate.y, 0.9f);
        EXPECT_GT(roFrame.m_oHead.m_Translate.z, 1.2f);
        // Init builds the new manager before its assignment frees the old one. Dropping the old
        // one here keeps the two from existing together.
        m_poManager.reset();
    }
}

TEST_F(SampleRider, MergedLODsPoseLikeTheUnmergedParts)
{
    for (i32x bTimeTrial : {0, 1})
    {
        SCOPED_TRACE(bTimeTrial ? "time trial" : "road race");
        // Option 5 is 2 here and the recipes further down are chosen with the same 2. The two have
        // to agree for recipe i to describe level i.
        IRC2_CAnimationManager &roManager = Init(bTimeTrial, 2.0f);
        // A second copy of the actor, posed by the test. It supplies the positions of the unmerged
        // parts without touching the manager's own actor.
        NiKFMActorManagerPtr spActor;
        {
            CInContent oIn;
            spActor = NiKFMActorManager::Create(IRC2_CAnimationManager::s_szCyclistFile, false);
        }
        ASSERT_TRUE(spActor);
        NiNode *poRoot = NiDynamicCast<NiNode>(spActor->GetNIFRoot());
        fn_vPrepareNames(poRoot);
        const std::vector<IRC2_SCyclistRecipe> vecRecipes = fn_vecChooseCyclistRecipes(bTimeTrial, 2);
        // From here on one index serves both lists, so their lengths have to match.
        ASSERT_EQ(roManager.m_fn_iGetNumLODs(), i32x(vecRecipes.size()));
        // A pedalling code and one that moves the whole body and the bicycle.
        for (i32x iCode : {bTimeTrial ? 45 : 34, 58})
            for (i32x iLOD = 0; iLOD < roManager.m_fn_iGetNumLODs(); ++iLOD)
            {
                IRC2_SClip *poClip = roManager.m_fn_poGetCycle(iLOD, iCode, 16.0f, 8.0f);
                ASSERT_NE(poClip, nullptr);
                const i32x iFrames = i32x(poClip->m_vecFrames.size());
                // The second frame, the middle one and the last but one: a clip of 20 frames is
                // checked at 1, 10 and 18.
                for (i32x iFrame : {1, iFrames / 2, iFrames - 2})
                {
                    // Frame i stands for the time i x duration / frames. In a clip of 20 frames
                    // over 1.25 s, frame 10 is at 0.625 s.
                    const f32x fTime = f32x(iFrame) * poClip->m_fDuration / f32x(iFrames);
                    // The actor is reset for every frame, so nothing of the previous pose is
                    // blended in. It is started at 0 and then moved to the wanted time, with the
                    // node tree updated after each step because the parts' world transforms are
                    // read below.
                    spActor->Reset();
                    spActor->SetTargetAnimation(ui32x(iCode));
                    spActor->Update(0.0f);
                    poRoot->Update(0.0f);
                    spActor->Update(fTime);
                    poRoot->Update(fTime);
                    std::vector<NiPoint3> vecExpected;
                    const IRC2_SCyclistRecipe &roRecipe = vecRecipes[size_t(iLOD)];
                    NiTriShape *poBody = NiDynamicCast<NiTriShape>(poRoot->FindByName(g_a19_szCyclistPartName[roRecipe.m_iBase]));
                    ASSERT_NE(poBody, nullptr);
                    const ui16x usBody = poBody->GetModelData()->GetVertexCount();
                    // Sized beforehand, because Deform writes straight into the vector's memory.
                    vecExpected.resize(usBody);
                    // The body is skinned on the processor. Normals and the other outputs are
                    // passed as null, since positions are all that is compared.
                    poBody->GetSkinInstance()->Deform(poBody->GetModelData()->GetVertices(), nullptr, usBody, vecExpected.data(), nullptr, nullptr,
                                                      nullptr, sizeof(NiPoint3));
                    // The rigid parts follow the body in the order of the recipe. Vertices are
                    // compared by index, so this has to be the order in which the merged mesh
                    // holds them.
                    for (i32x iRigid : roRecipe.m_a6_iRigid)
                    {
                        // A negative entry is an empty slot in the recipe.
                        if (iRigid < 0)
                            continue;
                        NiTriShape *poPart = NiDynamicCast<NiTriShape>(poRoot->FindByName(g_a19_szCyclistPartName[iRigid]));
                        ASSERT_NE(poPart, nullptr) << g_a19_szCyclistPartName[iRigid];
                        // A rigid part has no bones of its own weighting, so its node's world
                        // transform places every vertex.
                        for (i32x v = 0; v < poPart->GetModelData()->GetVertexCount(); ++v)
                            vecExpected.push_back(poPart->GetWorldTransform() * poPart->GetModelData()->GetVertices()[v]);
                    }
                    const NiTriShapeData *poBaked = poClip->m_vecFrames[size_t(iFrame)].m_spData;
                    // ASSERT, because the comparison reads this many points from both arrays.
                    ASSERT_EQ(i32x(poBaked->GetVertexCount()), i32x(vecExpected.size()));
                    EXPECT_LT(fn_fLargestGap(poBaked->GetVertices(), vecExpected.data(), i32x(vecExpected.size())), 1e-4f)
                        << "code " << iCode << " LOD " << iLOD << " frame " << iFrame;
                }
            }
        m_poManager.reset();
    }
}

TEST_F(SampleRider, TheHostessHasHerSequenceZero)
{
    NiKFMActorManagerPtr spHostess;
    {
        // In force just for the loading; the sequence is played from memory.
        CInContent oIn;
        spHostess = NiKFMActorManager::Create("./ZV_Meshes/Hotesse/Hotesse.kfm", false);
    }
    ASSERT_TRUE(spHostess);
    NiAVObject *poRoot = spHostess->GetNIFRoot();
    ASSERT_NE(poRoot, nullptr);
    NiControllerSequence *poSequence = spHostess->GetSequence(0);
    ASSERT_NE(poSequence, nullptr);
    // Her right hand waves: it is somewhere else half-way through the sequence.
    NiAVObject *poHand = poRoot->FindByName("Bip01 R Forearm");
    // Checked before its world rotation is read below.
    ASSERT_NE(poHand, nullptr);
    spHostess->Reset();
    spHostess->SetTargetAnimation(0);
    spHostess->Update(0.0f);
    poRoot->Update(0.0f);
    // A copy, because the update below changes the rotation the node holds.
    const NiMatrix3 oStart = poHand->GetWorldRotate();
    // The length of the sequence divided by 8: one that lasts 4 s is sampled at 0.5 s.
    const f32x fQuarter = (poSequence->GetEndKeyTime() - poSequence->GetBeginKeyTime()) / 8.0f;
    spHostess->Update(fQuarter);
    poRoot->Update(fQuarter);
    // The largest change among the nine entries of the rotation. Turning by 6 degrees from the
    // identity changes a sine entry by about 0.105, just over the limit.
    f32x fChange = 0.0f;
    for (ui32x r = 0; r < 3; ++r)
        for (ui32x c = 0; c < 3; ++c)
            fChange = std::max(fChange, std::fabs(poHand->GetWorldRotate().GetEntry(r, c) - oStart.GetEntry(r, c)));
    EXPECT_GT(fChange, 0.1f);
}

// ---------------------------------------------------------------- the client race

class SampleRace : public IRC_Test::CTest
{
};

TEST_F(SampleRace, TheLineUpAndTheWorldLoadTheSampleModels)
{
    // The fixture adds no setup of its own here, so the test brackets itself with NiInit and the
    // NiShutdown at its end.
    NiInit();
    const WG_SStage &roStage = fn_roStageOfType(1);
    // The riders are entered in the database before the day is built, so that the race made from
    // it has a line-up.
    fn_aiEnterRace(Db(), roStage.m_iRace, 3, 3);
    auto poDay = Day(roStage);
    auto poServer = IRS2_fn_poCreateRace(1, poDay->m_oSetup);
    // Set before the client is made, since the client loads its models while it is being built.
    m_oClient.m_mapOptions[3] = 1.0f;
    CLogCapture oLog;
    std::unique_ptr<IRC2_CAbstractRace> poClient;
    {
        CInContent oIn;
        // The client takes a raw pointer to the server's race. poServer is declared earlier, so it
        // outlives the client.
        poClient = Client(*poDay, 1, poServer.get());
    }
    IRC2_CWorld &roWorld = poClient->m_fn_roGetWorld();
    // No assertion but the one of a race built without a game world.
    EXPECT_EQ(oLog.Count("ASSERT !"), oLog.Count("ASSERT ! world root node does not exist")) << oLog.m_oText;
    EXPECT_FALSE(oLog.Has("missing cyclist file")) << oLog.m_oText;
    EXPECT_FALSE(oLog.Has("could not find object")) << oLog.m_oText;
    EXPECT_FALSE(oLog.Has("could not load")) << oLog.m_oText;
    EXPECT_FALSE(oLog.Has("no wheel model")) << oLog.m_oText;
    EXPECT_FALSE(oLog.Has("no shadow model")) << oLog.m_oText;
    EXPECT_EQ(roWorld.m_fn_roGetAnimationManager().m_fn_iGetNumLODs(), 3);
    // Exactly one child each: the marker's model was loaded, and loaded once.
    for (i32x i = 0; i < 3; ++i)
        EXPECT_EQ(roWorld.m_fn_poGetMarker(i)->GetChildCount(), 1u) << i;
    EXPECT_STREQ(roWorld.m_fn_spGetWindSock()->GetAt(0)->GetName(), "manche");
    ASSERT_FALSE(roWorld.m_mapWheelBuffers.empty());
    ASSERT_NE(roWorld.m_poShadowBuffer, nullptr);
    // The shadow buffer has room for the riders and 15 more, so its vertices divide evenly by that
    // count. With 20 riders and a shadow of 4 vertices it would be 35 x 4 = 140.
    EXPECT_EQ(roWorld.m_poShadowBuffer->m_fn_iGetMaxVertices() % (poClient->m_fn_iGetNumCyclists() + 15), 0);
    for (i32x i = 0; i < poClient->m_fn_iGetNumCyclists(); ++i)
    {
        // A rider's shape is the first child of its shape node. The picture test below relies on
        // the same layout.
        NiNode *poShapeNode = NiDynamicCast<NiNode>(roWorld.m_fn_spGetCyclistNode(poClient->m_fn_poGetCyclist(i)));
        ASSERT_NE(poShapeNode, nullptr);
        EXPECT_NE(NiDynamicCast<NiTriShape>(poShapeNode->GetAt(0)), nullptr) << i;
    }
    // The client and its scene objects go before NiShutdown, not at the end of the function where
    // they would come after it.
    poClient.reset();
    NiShutdown();
}

// ---------------------------------------------------------------- the picture

namespace
{
// Used both for the renderer's size and for turning projected points into pixels. The shape, 4:3,
// is that of the camera's frustum.
constexpr ui32x s_uiWidth = 1024, s_uiHeight = 768;

// A grey road along the route, from one distance to another, a little wider than its borders.
NiTriShape *fn_poRoad(f32x _fFrom, f32x _fTo)
{
    std::vector<NiPoint3> vecPoints;
    // Two points every 2 m, one beyond each border. From 290 to 390 that makes 51 pairs, 102
    // vertices. The range has to span at least two pairs for a triangle to exist.
    for (f32x fAt = _fFrom; fAt <= _fTo; fAt += 2.0f)
        for (f32x fFraction : {-0.3f, 1.3f})
        {
            NiPoint3 oPoint;
            IRC2_CWorld::s_fn_vGetSplinePoint(fAt, fFraction, oPoint);
            vecPoints.push_back(oPoint);
        }
    const ui16x usVertices = ui16x(vecPoints.size());
    // These arrays are handed to the shape's data below, which owns and frees them from then on.
    NiPoint3 *poVertices = new NiPoint3[usVertices];
    NiPoint3 *poNormals = new NiPoint3[usVertices];
    for (ui16x us = 0; us < usVertices; ++us)
    {
        poVertices[us] = vecPoints[us];
        poNormals[us] = NiPoint3(0, 0, 1);
    }
    // Each pair after the first adds two triangles, so 102 vertices make 100.
    const ui16x usTriangles = ui16x(usVertices - 2);
    ui16x *pusIndices = new ui16x[3 * usTriangles];
    // A step of 2 vertices writes 6 indices, which is why the target offset is 3 x us. For us = 2
    // these are the triangles 2, 3, 5 and 2, 5, 4, written from index 6.
    for (ui16x us = 0; us + 2 < usVertices; us += 2)
    {
        const ui16x a6_us[6] = {us, ui16x(us + 1), ui16x(us + 3), us, ui16x(us + 3), ui16x(us + 2)};
        std::copy(a6_us, a6_us + 6, pusIndices + 3 * us);
    }
    NiTriShape *poRoad = new NiTriShape(new NiTriShapeData(usVertices, poVertices, poNormals, nullptr, nullptr, 0, 0, usTriangles, pusIndices));
    NiMaterialProperty *poMaterial = new NiMaterialProperty;
    poMaterial->SetAmbientColor(NiColor(0.45f, 0.45f, 0.47f));
    // Ambient and diffuse are the same grey and there is no texture, so one road pixel can stand
    // for the road in the pixel rules.
    poMaterial->SetDiffuseColor(NiColor(0.45f, 0.45f, 0.47f));
    poRoad->AttachProperty(poMaterial);
    // Seen from either side: which way the strip winds through the curves does not matter.
    NiStencilProperty *poBothSides = new NiStencilProperty;
    poBothSides->SetDrawMode(NiStencilProperty::DRAW_BOTH);
    poRoad->AttachProperty(poBothSides);
    return poRoad;
}

NiTransform fn_oTransform(const NiMatrix3 &_roRotate, const NiPoint3 &_roTranslate)
{
    NiTransform o;
    o.m_Rotate = _roRotate;
    o.m_Translate = _roTranslate;
    return o;
}

// What the picture's pixel rules check of one rider: where the projection puts its torso, the
// back of its rear tyre and a point of its shadow behind the bicycle.
struct SRiderMarks
{
    NiPoint3 m_oTorso, m_oTyre, m_oShadow;
};

// Sets up a renderer for the picture on machines that can give a device. SetUp and TearDown test
// the same condition, so what a skipped test did not start is not shut down either.
class SamplePicture : public IRC_Test::CTest
{
protected:
    void SetUp() override
    {
        IRC_Test::CTest::SetUp();
        if (!Test_fn_bHaveDevice())
            GTEST_SKIP() << "no GL context for a Direct3D device on this machine";
        NiInit();
        // Installed after NiInit, so that the texture files can be decoded when the riders are
        // drawn.
        NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
        D3D9_fn_vResetHooks();
        // Any Direct3D object left from an earlier test is dropped before the profile is chosen,
        // so the renderer created next sees that profile.
        NiDX9Renderer::ReleaseDirect3D();
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_R5G6B5);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X1R5G5B5);
    }
    void TearDown() override
    {
        // TearDown also runs after a skip, when NiInit was not called.
        if (Test_fn_bHaveDevice())
        {
            // The renderer's reference goes before Direct3D is released, and NiShutdown comes
            // after both.
            m_spRenderer = nullptr;
            NiDX9Renderer::ReleaseDirect3D();
            NiShutdown();
        }
        IRC_Test::CTest::TearDown();
    }
    NiDX9RendererPtr m_spRenderer;
};

// Pixels as 0xAARRGGBB: the channels.
i32x fn_iChannel(ui32x _uiPixel, i32x _iShift)
{
    // A shift of 16 gives red, 8 green and 0 blue: 0xFFC08040 with 8 gives 0x80, 128.
    return i32x((_uiPixel >> _iShift) & 0xFF);
}
i32x fn_iBrightness(ui32x _uiPixel)
{
    // A sum and not a mean, from 0 to 765, so thresholds are written as 3 times a channel value.
    return fn_iChannel(_uiPixel, 16) + fn_iChannel(_uiPixel, 8) + fn_iChannel(_uiPixel, 0);
}
} // namespace

TEST_F(SamplePicture, TwentyRidersAtThreeDistancesAlongTheRoute)
{
    NiDX9Renderer::CreateParams oParams;
    oParams.m_uiWidth = s_uiWidth;
    oParams.m_uiHeight = s_uiHeight;
    m_spRenderer = NiDX9Renderer::Create(oParams);
    // ASSERT, as everything below draws through this renderer.
    ASSERT_NE(m_spRenderer, nullptr) << NiDX9Renderer::GetLastErrorString();
    auto poDay = Day(fn_roStageOfType(1));
    CSpline *poSpline = poDay->m_oRoute.get();
    m_oClient.m_mapOptions[3] = 1.0f;
    m_oClient.m_mapOptions[5] = 0.0f; // recipes C, B, D: LODs at 20 and 40 m
    m_oClient.m_mapOptions[16] = 1.0f;
    CLogCapture oLog;
    const ui32x uiReports = fn_uiReports();
    // Declared outside the block but emptied inside it, because the riders have to go before the
    // world is released.
    std::vector<std::unique_ptr<IRC2_CCyclist>> vecRiders;
    SRiderMarks a20_oMarks[20];
    // Filled inside the block and compared after it, once the scene is gone.
    D3D9_SImage oImage;
    {
        // Stays in force for the whole block, so the relative paths of models and textures below
        // lead into the sample content.
        CInContent oIn;
        // The game world's root, its sun and ambient light, and its main camera's frustum.
        NiNodePtr spGameRoot = new NiNode;
        spGameRoot->SetName("RuvurozRoot");
        NiDirectionalLight *poSun = new NiDirectionalLight;
        poSun->SetName("Sun");
        poSun->SetDiffuseColor(NiColor(0.9f, 0.9f, 0.85f));
        poSun->SetAmbientColor(NiColor(0, 0, 0));
        // The sun shines along its x axis: from behind the camera, down and across the road.
        NiPoint3 oShine(0.4f, 0.6f, -0.7f);
        // The direction becomes a column of a rotation, so it has to have unit length.
        oShine.Unitize();
        NiPoint3 oUp(0, 0, 1);
        // Two cross products turn the world's up into one at right angles to the light. Shine, up
        // and side, in this order, then form a right-handed rotation.
        const NiPoint3 oSide = oShine.UnitCross(oUp);
        oUp = oSide.UnitCross(oShine);
        NiMatrix3 oSunTurn;
        oSunTurn.SetCol(0, oShine);
        oSunTurn.SetCol(1, oUp);
        oSunTurn.SetCol(2, oSide);
        poSun->SetRotate(oSunTurn);
        spGameRoot->AttachChild(poSun);
        // Attaching as a child gives the light its place in the tree; attaching as an effect makes
        // it light what lies under the root. It needs both.
        spGameRoot->AttachEffect(poSun);
        NiAmbientLight *poAmbient = new NiAmbientLight;
        poAmbient->SetAmbientColor(NiColor(0.45f, 0.45f, 0.45f));
        poAmbient->SetDiffuseColor(NiColor(0, 0, 0));
        spGameRoot->AttachChild(poAmbient);
        spGameRoot->AttachEffect(poAmbient);

        IRC2_CWorld oWorld(1);
        IRC2_CAnimationManager &roAnimation = oWorld.m_fn_roGetAnimationManager();
        roAnimation.m_fn_vInit(0);
        // The riders below are given levels 0 to 2, so all three have to exist.
        ASSERT_EQ(roAnimation.m_fn_iGetNumLODs(), 3);
        // The line-up's buffers: two wheel types, the shadows.
        NiAVObjectPtr spWheelScene = IRC2_CWorld::s_pfnLoadScene("./ZV_Meshes/Cycliste/roue2.nif");
        NiAVObjectPtr spShadowScene = IRC2_CWorld::s_pfnLoadScene("./ZV_Meshes/Cycliste/shadow.nif");
        ASSERT_TRUE(spWheelScene && spShadowScene);
        NiTriShape *poWheel = NiDynamicCast<NiTriShape>(spWheelScene->FindByName("Roue_av_LOD3"));
        NiTriShape *poShadow = NiDynamicCast<NiTriShape>(spShadowScene->FindByName("Editable Mesh"));
        ASSERT_TRUE(poWheel && poShadow);
        // Two buffers over the same wheel: front wheels go to key 1 and rear wheels to key 2. Each
        // holds 20, one wheel per rider.
        oWorld.m_fn_vCreateWheelBuffer(1, 20, poWheel, "ZV_Textures/Cycliste/roue.tga");
        oWorld.m_fn_vCreateWheelBuffer(2, 20, poWheel, "ZV_Textures/Cycliste/roue.tga");
        for (auto &roEntry : oWorld.m_mapWheelBuffers)
        {
            roEntry.second->m_fn_poGetShape()->AttachProperty(oWorld.m_fn_spGetAlphaProperty());
            // A property attached to a shape takes effect after the refresh.
            roEntry.second->m_fn_poGetShape()->RefreshProperties();
        }
        // Room for the 20 riders and 15 more, the same allowance that the client race shows.
        oWorld.m_fn_vCreateShadowBuffer(20 + 15, poShadow, "zv_textures/cycliste/shadow.tga");
        NiTriShape *poShadowShape = oWorld.m_poShadowBuffer->m_fn_poGetShape();
        poShadowShape->SetName("FakyShadow");
        NiAlphaProperty *poBlend = new NiAlphaProperty;
        poBlend->SetAlphaBlending(true);
        poShadowShape->AttachProperty(poBlend);
        NiZBufferProperty *poDepth = new NiZBufferProperty;
        poDepth->SetZBufferTest(true);
        // Shadows lie on the ground. Testing depth hides them behind bicycles, and not writing it
        // keeps them from blocking one another or what is drawn later.
        poDepth->SetZBufferWrite(false);
        poShadowShape->AttachProperty(poDepth);
        poShadowShape->RefreshProperties();
        oWorld.m_fn_vInit(poSpline, nullptr, 0, 0, 0, 0, spGameRoot);
        // A culled root would leave riders, wheels and shadows undrawn.
        oWorld.m_fn_spGetWorldRootNode()->SetAppCulled(false);
        // The markers and the wind sock stay out of the picture.
        oWorld.m_fn_spGetSelectionRoot()->SetAppCulled(true);
        oWorld.m_fn_spGetWindSock()->SetAppCulled(true);

        // The camera: 8 m behind the first riders, over the road's edge, 2.5 m up, looking down the
        // middle of the road.
        const f32x fStart = 300.0f;
        NiPoint3 oEye, oTarget;
        IRC2_CWorld::s_fn_vGetSplinePoint(fStart - 8.0f, 1.0f, oEye);
        IRC2_CWorld::s_fn_vGetSplinePoint(fStart + 24.0f, 0.5f, oTarget);
        oEye.z += 2.5f;
        oTarget.z += 0.5f;
        NiCameraPtr spCamera = new NiCamera;
        // Half-widths of 0.5 give a view about 53 degrees wide, and 0.5 to 0.375 is the 4:3 of the
        // picture.
        spCamera->SetViewVolume(NiFrustum(-0.5f, 0.5f, 0.375f, -0.375f, 0.3f, 5000.0f, false));
        spCamera->SetTranslate(oEye);
        // Aiming works from the camera's world position. Without this update it would still aim
        // from the origin and not from oEye.
        spCamera->Update(0.0f);
        spCamera->AimAtWorldPoint(oTarget, NiPoint3(0, 0, 1));
        spCamera->Update(0.0f);
        // The road first: the shadows blend over it without writing depth.
        spGameRoot->AttachChild(fn_poRoad(fStart - 10.0f, fStart + 90.0f));
        spGameRoot->AttachChild(oWorld.m_fn_spGetWorldRootNode());

        // Twenty riders in three groups, each group at its own LOD, every rider on its own code.
        NiTexturePtr spJersey = NiSourceTexture::Create("ZV_Textures/Cycliste/cycliste_ref_d.tga");
        ASSERT_TRUE(spJersey);
        struct SPlace
        {
            f32x m_fAhead, m_fFraction;
        };
        // Metres past fStart and the place across the road. With the camera 8 m before fStart,
        // rider 0 is about 11 m away and rider 19 about 69 m.
        const SPlace a20_oPlaces[20] = {{3, 0.25f},  {4, 0.6f},   {6, 0.4f},   {8, 0.75f},  {9, 0.2f},   {11, 0.5f},  {12, 0.85f},
                                        {24, 0.3f},  {25, 0.7f},  {27, 0.5f},  {29, 0.15f}, {30, 0.85f}, {32, 0.4f},  {34, 0.65f},
                                        {48, 0.35f}, {50, 0.7f},  {53, 0.2f},  {55, 0.55f}, {58, 0.8f},  {61, 0.4f}};
        const i32x a20_iCodes[20] = {34, 31, 5, 2, 0, 15, 38, 34, 3, 28, 31, 58, 16, 23, 34, 5, 2, 38, 31, 0};
        // The buffers are used in three steps: emptied here, appended to once per rider, and
        // committed after the loop. Without the commit the appended wheels and shadows would not
        // be drawn.
        oWorld.m_fn_vResetBuffers(oWorld.m_mapWheelBuffers);
        oWorld.m_poShadowBuffer->m_fn_vReset();
        // Collects the levels that were really chosen, to show after the loop that the places
        // cover all three.
        std::set<i32x> setLODs;
        for (i32x i = 0; i < 20; ++i)
        {
            vecRiders.push_back(std::make_unique<IRC2_CCyclist>(0, 100 + i, i));
            IRC2_CCyclist &roRider = *vecRiders.back();
            roRider.m_poJerseyTexture = spJersey;
            // Current, next and chosen animation are the same, so no change of clip is under way
            // when the frame is picked.
            roRider.m_iCurrentAnimation = roRider.m_iNextAnimation = roRider.m_iChosenAnimation = a20_iCodes[i];
            roRider.m_fClipStartTime = 0.0f;
            // Clocks 0.13 s apart keep riders on the same code out of step: riders 0 and 7 both
            // have code 34, at 0 and 0.91 s.
            roRider.m_fAnimationClock = 0.13f * f32x(i);
            roRider.m_iDetailClass = i % 2;
            roRider.m_fWheelAngle = 0.4f * f32x(i);
            // The keys of the two wheel buffers made above. They have to match for the wheels to
            // be found.
            roRider.m_iFrontWheelKey = 1;
            roRider.m_iRearWheelKey = 2;
            const f32x fDistance = fStart + a20_oPlaces[i].m_fAhead;
            NiPoint3 oPosition;
            NiMatrix3 oRotation;
            IRC2_CWorld::s_fn_vGetSplineTransform(1.0f, oPosition, oRotation, fDistance, a20_oPlaces[i].m_fFraction, 0.0f, 0.0f);
            const f32x fFromCamera = std::sqrt((oPosition - oEye).SqrLength());
            // Below the first distance level 0, below the second level 1, otherwise 2. With the
            // limits at 20 and 40 m a rider 30 m away gets level 1.
            roRider.m_iLOD = fFromCamera < fn_fGetLODDistance(0) ? 0 : fFromCamera < fn_fGetLODDistance(1) ? 1 : 2;
            setLODs.insert(roRider.m_iLOD);
            NiNode *poShapeNode = NiDynamicCast<NiNode>(oWorld.m_fn_spGetCyclistNode(&roRider));
            ASSERT_NE(poShapeNode, nullptr);
            NiTriShape *poShape = NiDynamicCast<NiTriShape>(poShapeNode->GetAt(0));
            ASSERT_NE(poShape, nullptr);
            NiTransform a3_oFrame[3];
            // Puts the baked frame on the shape and hands back the attachment transforms in the
            // rider's own space: element 0 is the front wheel and element 1 the rear.
            roAnimation.m_fn_vSetCyclistFrame(i, &roRider, poShape, a3_oFrame);
            NiNode *poRiderNode = poShapeNode->GetParent();
            // The node gets the same position and rotation as oPlace. Wheels and shadows are not
            // children of this node but go into shared buffers, so they are placed by hand with
            // oPlace.
            poRiderNode->SetTranslate(oPosition);
            poRiderNode->SetRotate(oRotation);
            poShapeNode->SetAppCulled(false);
            const NiTransform oPlace = fn_oTransform(oRotation, oPosition);
            // oPlace stands on the left: the wheel is first placed on the bicycle and then moved
            // with it to the road.
            oWorld.m_fn_vAppendWheels(&roRider, oPlace * a3_oFrame[0], oPlace * a3_oFrame[1]);
            oWorld.m_poShadowBuffer->m_fn_vAppend(oPlace);
            SRiderMarks &roMarks = a20_oMarks[i];
            // 1.15 m above the ground between the wheels, where the rider's body is.
            roMarks.m_oTorso = oPlace * NiPoint3(0.0f, 0.0f, 1.15f);
            // From the rear hub 0.31 m backwards, which lies in the tyre at the back of the wheel.
            roMarks.m_oTyre = oPlace * (a3_oFrame[1].m_Translate + NiPoint3(0.0f, -0.31f, 0.0f));
            // On the ground, 0.6 m behind the rider's origin and a little to the side, clear of
            // the wheel itself.
            roMarks.m_oShadow = oPlace * NiPoint3(0.15f, -0.6f, 0.0f);
        }
        EXPECT_EQ(setLODs, (std::set<i32x>{0, 1, 2}));
        // Committed before the scene is updated and drawn, so that this frame shows the riders'
        // wheels and shadows.
        oWorld.m_fn_vCommitBuffers(oWorld.m_mapWheelBuffers, 0.0f);
        oWorld.m_poShadowBuffer->m_fn_vCommit(0.0f);
        spGameRoot->Update(0.0f);
        spGameRoot->RefreshProperties();
        spGameRoot->RefreshEffects();
        spCamera->SetScene(spGameRoot);
        spCamera->SetRenderer(m_spRenderer);
        m_spRenderer->SetBackgroundColor(NiColor(0.55f, 0.75f, 0.95f));
        EXPECT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        spCamera->Click();
        IDirect3DSurface9 *poBack = nullptr;
        ASSERT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &poBack), D3D_OK);
        EXPECT_TRUE(D3D9_fn_bReadSurface(poBack, oImage));
        poBack->Release();
        // The pixel rules, where the projection puts each rider: its torso is neither sky nor road,
        // the back of its rear tyre is dark, the ground behind its bicycle is darker than the road.
        ASSERT_EQ(oImage.m_uiWidth, s_uiWidth);
        // The sky is taken near the top edge and the road near the bottom. Both reference points
        // have to stay clear of riders if the camera or the places are changed.
        const ui32x uiSky = oImage.m_fn_uiAt(s_uiWidth / 2, 2), uiRoad = oImage.m_fn_uiAt(300, 700);
        // The pixels around where a point projects (5 x 5), none when it is out of the picture.
        auto fn_vecAround = [&](const NiPoint3 &_roPoint) {
            std::vector<ui32x> vecPixels;
            f32x fX, fY;
            if (!spCamera->WorldToScreenPoint(_roPoint, fX, fY))
                return vecPixels;
            // Projected points run from 0 to 1 with y upwards, while rows count downwards: x 0.5
            // gives column 512, and y 0.25 gives row 576.
            const i32x iX = i32x(fX * f32x(s_uiWidth)), iY = i32x((1.0f - fY) * f32x(s_uiHeight));
            for (i32x y = iY - 2; y <= iY + 2; ++y)
                for (i32x x = iX - 2; x <= iX + 2; ++x)
                    if (x >= 0 && y >= 0 && x < i32x(s_uiWidth) && y < i32x(s_uiHeight))
                        vecPixels.push_back(oImage.m_fn_uiAt(ui32x(x), ui32x(y)));
            return vecPixels;
        };
        for (i32x i = 0; i < 20; ++i)
        {
            SCOPED_TRACE(testing::Message() << "rider " << i);
            const std::vector<ui32x> vecTorso = fn_vecAround(a20_oMarks[i].m_oTorso);
            // An empty result means that the torso projects outside the picture, so the places or
            // the camera have moved.
            ASSERT_FALSE(vecTorso.empty());
            // One differing pixel of the window is enough. The mask leaves alpha out of the
            // comparison.
            EXPECT_TRUE(std::any_of(vecTorso.begin(), vecTorso.end(), [&](ui32x _ui) {
                return (_ui & 0xFFFFFF) != (uiSky & 0xFFFFFF) && (_ui & 0xFFFFFF) != (uiRoad & 0xFFFFFF);
            }));
            // Riders 0 to 6 are the nearest group. Tyres and shadows of the others are not
            // checked, since they cover too little of the picture for a 5 x 5 window.
            if (i >= 7)
                continue;
            const std::vector<ui32x> vecTyre = fn_vecAround(a20_oMarks[i].m_oTyre);
            ASSERT_FALSE(vecTyre.empty());
            // Dark means a mean below 50 per channel in at least one pixel.
            EXPECT_TRUE(std::any_of(vecTyre.begin(), vecTyre.end(), [](ui32x _ui) { return fn_iBrightness(_ui) < 3 * 50; }));
            const std::vector<ui32x> vecShadow = fn_vecAround(a20_oMarks[i].m_oShadow);
            ASSERT_FALSE(vecShadow.empty());
            // Entry 12 is the middle of a full 5 x 5 window, 2 rows of 5 and 2 more, so the point
            // has to lie at least 2 pixels inside the picture. A road sum of 300 allows at most
            // 254 here.
            EXPECT_LT(fn_iBrightness(vecShadow[12]), fn_iBrightness(uiRoad) * 85 / 100) << std::hex << vecShadow[12];
        }
        // The camera lets go of the scene first, then the riders and their jersey go, and the
        // world is released last.
        spCamera->SetScene(nullptr);
        vecRiders.clear();
        spJersey = nullptr;
        oWorld.m_fn_vRelease();
    }
    // Compared with the count taken before the world was made, so it covers loading, posing and
    // drawing.
    EXPECT_EQ(fn_uiReports(), uiReports) << oLog.m_oText;
    std::string oReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(oImage, fn_oPictureDir() + "/sample_riders.png", 3, 0.01f, oReport)) << oReport;
}
