// The podium ceremony on client races of the sample world, with the sample rider and hostesses:
// the six cameras in turn, the jersey of each classification, the time-trial helmets, the
// camera of the show, the hostesses out of step, one load per race, the C run-time's choice of
// sequence, "-massivead", a stage without a podium, and what the race's end leaves.
#include "IRC_ContentFolder.h"
#include "IRC_Pictures.h"
#include "IRC_TestSupport.h"
#include "inraceserver/tests/RaceFrameSupport.h"
#include "engine/animation/NiControllerSequence.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9SystemDesc.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "platform/d3d9/D3D9_Test.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "platform/Plat_Random.h"
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

using namespace IRC_Test;

namespace
{

// Runs the podium ceremony of a client race over a small hand-built scene. The fixture's hooks
// hand the race g_spGameRoot and g_spMain and record the last mode it sets in g_bPodiumMode, so
// the tests read its effects from these globals. fn_vBuildScene has to come before Race, because
// the client already hides the podium while it is built. After that SetCyclist dresses the figures
// and moves the camera, and showing or hiding switches between race and podium. The client is
// destroyed before hooks and scene are cleared.
NiNodePtr g_spGameRoot;
NiCameraPtr g_spMain;
// -1 is neither shown nor hidden, so a hook that was not called can be told from one that was.
i32x g_bPodiumMode = -1;

// The node is returned without an owner; the caller has to attach it or put it in a smart pointer.
NiNode *fn_poNode(const char *_szName, const NiPoint3 &_roAt = NiPoint3(0, 0, 0))
{
    NiNode *poNode = new NiNode;
    poNode->SetName(_szName);
    poNode->SetTranslate(_roAt);
    return poNode;
}

// A turn about z, with the angle in radians; angle 0 gives the identity.
NiMatrix3 fn_oTurn(f32x _fAngle)
{
    const f32x c = std::cos(_fAngle), s = std::sin(_fAngle);
    return NiMatrix3(NiPoint3(c, s, 0), NiPoint3(-s, c, 0), NiPoint3(0, 0, 1));
}

// The built stage as the race client finds it: "stage" holding the podium (turned and moved,
// with its three dummies and as many cameras as asked) and the light "Sun".
void fn_vBuildScene(bool _bPodium, i32x _iCameras)
{
    // Assigning the smart pointer releases the previous scene, so a test can call this again for
    // another layout.
    g_spGameRoot = fn_poNode("RuvurozRoot");
    NiNode *poStage = fn_poNode("stage");
    g_spGameRoot->AttachChild(poStage);
    if (_bPodium)
    {
        NiNode *poPodium = fn_poNode("IRC_podium", NiPoint3(100.0f, 50.0f, 3.0f));
        poPodium->SetRotate(fn_oTurn(0.6f));
        poPodium->AttachChild(fn_poNode("PodiumCyclisteDummy", NiPoint3(1.5f, 0.5f, 1.5f)));
        poPodium->AttachChild(fn_poNode("PodiumHotesseDummy01", NiPoint3(1.0f, -0.6f, 0.0f)));
        poPodium->AttachChild(fn_poNode("PodiumHotesseDummy02", NiPoint3(2.0f, -0.6f, 0.0f)));
        // The node names count from 1 while the race's camera index counts from 0. Fewer than six
        // cameras leave the higher numbers out.
        for (i32x c = 1; c <= _iCameras; ++c)
        {
            NiNode *poCamera = fn_poNode(("PodiumCamera" + std::to_string(c)).c_str(), NiPoint3(f32x(c), -6.0f, 2.0f));
            // Each camera is turned differently, from -1.1 for the first to -0.6 for the sixth, so
            // a wrong camera shows in the direction as well as in the place.
            poCamera->SetRotate(fn_oTurn(-1.2f + 0.1f * f32x(c)));
            poPodium->AttachChild(poCamera);
        }
        poStage->AttachChild(poPodium);
    }
    NiDirectionalLight *poSun = new NiDirectionalLight;
    poSun->SetName("Sun");
    // The sun hangs under the root, not under "stage", and so does not enter the child counts that
    // one test takes of the stage.
    g_spGameRoot->AttachChild(poSun);
    // Works out the world transforms; without it the world positions of the dummies and cameras
    // would not yet include the podium's place and turn.
    g_spGameRoot->Update(0.0f);
}

// The first column is the axis along which the cameras of these tests look.
NiPoint3 fn_oColumn0(const NiMatrix3 &_roRotation)
{
    return NiPoint3(_roRotation.GetEntry(0, 0), _roRotation.GetEntry(1, 0), _roRotation.GetEntry(2, 0));
}

// Serves for places and for directions; for two unit vectors it is 0 when they agree and 2 when
// they are opposite.
f32x fn_fGap(const NiPoint3 &_roA, const NiPoint3 &_roB)
{
    return std::sqrt((_roA - _roB).SqrLength());
}

class Podium : public IRC_Test::CTest
{
protected:
    void SetUp() override
    {
        IRC_Test::CTest::SetUp();
        NiInit();
        g_spMain = new NiCamera;
        g_spMain->SetViewVolume(NiFrustum(-1.0f, 1.0f, 0.75f, -0.75f, 1.0f, 1000.0f));
        g_bPodiumMode = -1;
        // The default scene with all six cameras; a test that wants another one replaces it before
        // calling Race.
        fn_vBuildScene(true, 6);
        // Hooks are plain function pointers, and a lambda converts to one only when it captures
        // nothing. That is why scene, camera and mode are globals and not members.
        IRC2_CAbstractRace::s_pfnGetGameRoot = [](CGameWorld *) -> NiNode * { return g_spGameRoot; };
        IRC2_CAbstractRace::s_pfnGetMainCamera = [](CGameWorld *) -> NiCamera * { return g_spMain; };
        IRC2_CAbstractRace::s_pfnSetPodiumMode = [](CGameWorld *, i32x _bPodium) { g_bPodiumMode = _bPodium; };
    }
    void TearDown() override
    {
        // The race goes first: its end still takes the figures out of the stage and sets the
        // podium mode through the hooks.
        m_poClient.reset();
        IRC2_CAbstractRace::s_pfnGetGameRoot = nullptr;
        IRC2_CAbstractRace::s_pfnGetMainCamera = nullptr;
        IRC2_CAbstractRace::s_pfnSetPodiumMode = nullptr;
        // Scene and camera are released while the engine is still running, before NiShutdown.
        g_spGameRoot = nullptr;
        g_spMain = nullptr;
        NiShutdown();
        IRC_Test::CTest::TearDown();
    }
    // Enters three teams of three riders, lets a server race line them up and builds the client
    // without a server. The returned reference is valid until m_poClient is reset or replaced.
    IRC2_CAbstractRace &Race(i32x _iType = 1)
    {
        const WG_SStage &roStage = fn_roStageOfType(_iType);
        fn_aiEnterRace(Db(), roStage.m_iRace, 3, 3);
        m_poDay = Day(roStage);
        IRS2_fn_poCreateRace(_iType, m_poDay->m_oSetup).reset();
        m_poClient = Client(*m_poDay, _iType, nullptr);
        return *m_poClient;
    }
    void SetCyclist(i32x _iKey, i32x _iType)
    {
        // Held for the whole call, since the first call for a race also loads the figures.
        CInContent oIn;
        m_poClient->m_fn_vPodiumSetCyclist(_iKey, _iType);
    }
    NiAVObject *Find(const char *_szName) const { return g_spGameRoot->FindByName(_szName); }

    // Declared before the client, so the day's data outlives the race built from it.
    std::unique_ptr<SRaceDay> m_poDay;
    std::unique_ptr<IRC2_CAbstractRace> m_poClient;
};
} // namespace

TEST_F(Podium, SixCallsCycleTheCamerasAndTheSeventhUsesTheFirstAgain)
{
    IRC2_CAbstractRace &roRace = Race();
    const i32x iKey = roRace.m_fn_poGetCyclist(0)->m_iKey;
    // Seven calls over six cameras: the index runs from 0 to 5 and then returns to 0.
    for (i32x iCall = 0; iCall < 7; ++iCall)
    {
        SCOPED_TRACE(iCall);
        SetCyclist(iKey, 1);
        const i32x iExpected = iCall % 6;
        EXPECT_EQ(roRace.m_fn_iGetPodiumCamera(), iExpected);
        // Camera index 0 is the node "PodiumCamera1".
        NiAVObject *poNode = Find(("PodiumCamera" + std::to_string(iExpected + 1)).c_str());
        ASSERT_NE(poNode, nullptr);
        // At the camera node, looking along minus its first column.
        EXPECT_LT(fn_fGap(g_spMain->GetWorldTranslate(), poNode->GetWorldTranslate()), 1e-4f);
        // The node's first column points away from the view, so it is turned round before the
        // comparison.
        EXPECT_LT(fn_fGap(fn_oColumn0(g_spMain->GetWorldRotate()), fn_oColumn0(poNode->GetWorldRotate()) * -1.0f), 1e-4f);
    }
    // The figures came once, the rider stands on his dummy, the sun lights all three.
    EXPECT_EQ(roRace.m_fn_iGetPodiumLoads(), 1);
    NiAVObject *poFigure = roRace.m_fn_poGetPodiumFigure()->GetNIFRoot();
    EXPECT_EQ(poFigure->GetParent(), Find("stage"));
    EXPECT_LT(fn_fGap(poFigure->GetWorldTranslate(), Find("PodiumCyclisteDummy")->GetWorldTranslate()), 1e-4f);
    EXPECT_FALSE(poFigure->GetAppCulled());
    NiDirectionalLight *poSun = NiDynamicCast<NiDirectionalLight>(Find("Sun"));
    // The sun must list each figure's root as affected; being in the same scene is not what is
    // checked here.
    for (NiAVObject *poRoot : {poFigure, roRace.m_fn_poGetPodiumHostess(0)->GetNIFRoot(), roRace.m_fn_poGetPodiumHostess(1)->GetNIFRoot()})
        EXPECT_NE(poSun->GetAffectedNodeList().FindPos(NiDynamicCast<NiNode>(poRoot)), nullptr) << poRoot->GetName();
    // Each root once, however many calls.
    const ui32x uiAffected = poSun->GetAffectedNodeList().GetSize();
    SetCyclist(iKey, 1);
    EXPECT_EQ(poSun->GetAffectedNodeList().GetSize(), uiAffected);
}

TEST_F(Podium, AMissingCameraFallsBackToTheFirst)
{
    // Cameras 3 to 6 do not exist in this scene. It is replaced before Race, so that the client
    // finds this one.
    fn_vBuildScene(true, 2);
    IRC2_CAbstractRace &roRace = Race();
    const i32x iKey = roRace.m_fn_poGetCyclist(0)->m_iKey;
    // The third call finds no third camera and takes the first. The fourth gives 1 again, so the
    // count goes on from the fallback and not from the missing number.
    for (i32x iExpected : {0, 1, 0, 1})
    {
        SetCyclist(iKey, 1);
        EXPECT_EQ(roRace.m_fn_iGetPodiumCamera(), iExpected);
    }
}

TEST_F(Podium, EachClassificationDressesItsJerseyAndATeamPodiumShowsARiderOfTheTeam)
{
    IRC2_CAbstractRace &roRace = Race();
    // The second rider of the line-up is used throughout, so each case has to replace the jersey
    // the one before it left on him.
    IRC2_CCyclist *poRider = roRace.m_fn_poGetCyclist(1);
    const std::string oName = IRC2_fn_szGetClientString(Db(), poRider->m_iKey, 0x111D);
    ASSERT_FALSE(oName.empty());
    // Types 2 and 3 swap on the way to the kinds: type 2, mountains, gives kind 3 and type 3,
    // points, gives kind 2. Type 6 gives kind 0 and writes no line.
    struct
    {
        i32x m_iType, m_iKind;
        const char *m_szLine;
    } a_oCases[] = {{1, 1, "porte le maillot g\xe9n\xe9ral au temps"},
                    {2, 3, "porte le maillot g\xe9n\xe9ral de la montagne"},
                    {3, 2, "porte le maillot g\xe9n\xe9ral aux points"},
                    {4, 4, "porte le maillot g\xe9n\xe9ral de jeunes"},
                    {6, 0, nullptr}};
    for (const auto &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_iType);
        // A capture per case; otherwise the lines of earlier types would still be there when type
        // 6 expects none.
        CLogCapture oLog;
        SetCyclist(poRider->m_iKey, roCase.m_iType);
        EXPECT_EQ(roRace.m_fn_poGetPodiumCyclist(), poRider);
        EXPECT_EQ(poRider->m_iJerseyKind, roCase.m_iKind);
        if (roCase.m_szLine)
            EXPECT_TRUE(oLog.Has("Podium: " + oName + " " + roCase.m_szLine)) << oLog.m_oText;
        else
            EXPECT_FALSE(oLog.Has("Podium:")) << oLog.m_oText;
    }
    // Type 5 names a team: the last of its riders in the race's order stands there.
    IRC2_CTeam *poTeam = roRace.m_fn_roGetTeams()[1];
    IRC2_CCyclist *poLast = nullptr;
    // Each match overwrites the one before, so the loop ends with the team's last rider.
    for (i32x i = 0; i < roRace.m_fn_iGetNumCyclists(); ++i)
        if (roRace.m_fn_poGetCyclist(i)->m_poTeam == poTeam)
            poLast = roRace.m_fn_poGetCyclist(i);
    ASSERT_NE(poLast, nullptr);
    // Set to a kind other than 0 beforehand, so that the 0 expected below proves that the call
    // puts him back in the team's jersey.
    poLast->m_iJerseyKind = 2;
    CLogCapture oLog;
    SetCyclist(poTeam->m_iKey, 5);
    EXPECT_EQ(roRace.m_fn_poGetPodiumCyclist(), poLast);
    EXPECT_EQ(poLast->m_iJerseyKind, 0);
    EXPECT_FALSE(oLog.Has("Podium:")) << oLog.m_oText;
    // A key that names nobody hides the figure.
    SetCyclist(-7, 1);
    EXPECT_EQ(roRace.m_fn_poGetPodiumCyclist(), nullptr);
    // The figure stays loaded and in the scene but is culled, ready for the next valid key.
    EXPECT_TRUE(roRace.m_fn_poGetPodiumFigure()->GetNIFRoot()->GetAppCulled());
}

// Type 1 must show the ordinary helmets and type 2 the casqueCLM ones, with both levels of detail
// checked. The helmets must also share the texture property of the body.
TEST_F(Podium, ATimeTrialShowsTheTimeTrialHelmets)
{
    for (i32x iType : {1, 2})
    {
        SCOPED_TRACE(iType);
        // A fresh scene per round, since the race of the round before has worked in the old one.
        fn_vBuildScene(true, 6);
        IRC2_CAbstractRace &roRace = Race(iType);
        // The team's own jersey: the sample world holds no jersey pictures.
        IRC2_CTeam *poTeam = roRace.m_fn_roGetTeams()[0];
        NiPixelDataPtr spPixels = new NiPixelData(8, 8, NiPixelLayout::RGBA32);
        NiTexturePtr spJersey = NiSourceTexture::Create(spPixels);
        // Set on the team by hand, so that its riders have a picture to wear; spJersey keeps a
        // reference for the whole round.
        poTeam->m_poJerseyTexture = spJersey;
        // The first call brings in the figure. Its body group cannot be looked up before that.
        SetCyclist(poTeam->m_iKey, 5);
        NiAVObject *poFigure = roRace.m_fn_poGetPodiumFigure()->GetNIFRoot();
        NiNode *poGroup = NiDynamicCast<NiNode>(poFigure->FindByName("LODGroup01"));
        ASSERT_NE(poGroup, nullptr);
        // The sample bodies take their texture from the race's nodes; the podium dresses bodies
        // that carry their own.
        for (ui32x ui = 0; ui < poGroup->GetSlotCount(); ++ui)
            if (poGroup->GetAt(ui) && !poGroup->GetAt(ui)->GetProperty(NiProperty::TEXTURING))
                poGroup->GetAt(ui)->AttachProperty(new NiTexturingProperty);
        // The second call finds the new properties and puts the jersey into them.
        SetCyclist(poTeam->m_iKey, 5);
        auto *poBody = static_cast<NiTexturingProperty *>(poGroup->GetAt(0)->GetProperty(NiProperty::TEXTURING));
        ASSERT_NE(poBody, nullptr);
        EXPECT_EQ(poBody->GetBaseTexture(), spJersey.GetRaw());
        const char *const a4_szHelmets[4] = {"Casque_LOD1", "Casque_LOD2", "casqueCLM_LOD1", "casqueCLM_LOD2"};
        for (i32x h = 0; h < 4; ++h)
        {
            NiAVObject *poHelmet = NiDynamicCast<NiNode>(poFigure->FindByName(a4_szHelmets[h]))->GetAt(0);
            // h >= 2 picks the casqueCLM pair. In type 1 the flag is true for h 0 and 1, in type 2
            // for h 2 and 3.
            const bool bShown = (h >= 2) == (iType != 1);
            EXPECT_EQ(!poHelmet->GetAppCulled(), bShown) << a4_szHelmets[h];
            // The same property object, not just the same texture, so a change of jersey reaches
            // the helmets with the body.
            EXPECT_EQ(poHelmet->GetProperty(NiProperty::TEXTURING), poBody) << a4_szHelmets[h];
        }
        m_poClient.reset();
    }
}

TEST_F(Podium, ShowPlacesTheCameraBeforeThePodiumAndHidesTheRace)
{
    IRC2_CAbstractRace &roRace = Race();
    // Building the race calls the hook with 0, which replaces the -1 from SetUp.
    EXPECT_EQ(g_bPodiumMode, 0); // hidden at construction
    EXPECT_TRUE(Find("IRC_podium")->GetAppCulled());
    CLogCapture oLog;
    roRace.m_fn_vShowPodium();
    EXPECT_TRUE(oLog.Has("ShowPodium \n"));
    EXPECT_TRUE(roRace.m_fn_bIsPodiumShown());
    EXPECT_EQ(g_bPodiumMode, 1);
    NiAVObject *poPodium = Find("IRC_podium");
    EXPECT_FALSE(poPodium->GetAppCulled());
    // The target is 1.2 above the podium's origin. The eye stands 7 out along the podium's first
    // column and 1.7 higher: with the podium at height 3 the target is at 4.2 and the eye at 5.9.
    const NiPoint3 oLookAt = poPodium->GetWorldTranslate() + NiPoint3(0, 0, 1.2f);
    const NiPoint3 oEye = oLookAt + fn_oColumn0(poPodium->GetWorldRotate()) * 7.0f + NiPoint3(0, 0, 1.7f);
    EXPECT_LT(fn_fGap(g_spMain->GetWorldTranslate(), oEye), 1e-4f);
    NiPoint3 oView = oLookAt - oEye;
    // Scaled to length 1, as the column it is compared with is a unit vector; before that its
    // length is about 7.2.
    oView = oView * (1.0f / std::sqrt(oView.SqrLength()));
    EXPECT_LT(fn_fGap(fn_oColumn0(g_spMain->GetWorldRotate()), oView), 1e-4f);
    const NiRendererRect &roPort = g_spMain->GetPortRect();
    // The show uses the whole picture, from 0 to 1 in both directions, with the top at 1.
    EXPECT_EQ(roPort.m_fLeft, 0.0f);
    EXPECT_EQ(roPort.m_fRight, 1.0f);
    EXPECT_EQ(roPort.m_fTop, 1.0f);
    EXPECT_EQ(roPort.m_fBottom, 0.0f);
    IRC2_CWorld &roWorld = roRace.m_fn_roGetWorld();
    // The casts give the list one element type. A root that this race does not have is skipped.
    for (NiAVObject *poRoot : {static_cast<NiAVObject *>(roWorld.m_fn_spGetCyclistRoot()), static_cast<NiAVObject *>(roWorld.m_fn_spGetWheelRoot()),
                               static_cast<NiAVObject *>(roWorld.m_fn_spGetGlassesRoot()), static_cast<NiAVObject *>(roWorld.m_fn_spGetSelectionRoot()),
                               static_cast<NiAVObject *>(roWorld.m_fn_spGetVehiclesRoot())})
        if (poRoot)
            EXPECT_TRUE(poRoot->GetAppCulled()) << poRoot->GetName();
    // Hiding must undo both signs of the show, the visible node and the mode given to the hook.
    roRace.m_fn_vHidePodium();
    EXPECT_TRUE(poPodium->GetAppCulled());
    EXPECT_FALSE(roRace.m_fn_bIsPodiumShown());
    EXPECT_EQ(g_bPodiumMode, 0);
}

TEST_F(Podium, TheSecondHostessIsHalfASecondAheadAndTheSequenceComesFromTheRunTimeGenerator)
{
    IRC2_CAbstractRace &roRace = Race();
    const i32x iKey = roRace.m_fn_poGetCyclist(0)->m_iKey;
    // The C run-time generator's draws after a seed decide 56 (even) or 57 (odd).
    Plat_fn_vSrand(12345);
    std::vector<ui32x> vecExpected;
    // The draws are written down first and the generator is seeded again afterwards, so the race
    // starts from the same point of the sequence.
    for (i32x i = 0; i < 4; ++i)
        vecExpected.push_back(Plat_fn_iRand() % 2 == 0 ? 56u : 57u);
    Plat_fn_vSrand(12345);
    for (i32x i = 0; i < 4; ++i)
    {
        // Each call has to use exactly one draw; any further draw in between would shift the
        // comparison for the calls after it.
        SetCyclist(iKey, 1);
        NiKFMActorManager *poFigure = roRace.m_fn_poGetPodiumFigure();
        // During a blend the new sequence is the target and after it the current one, so either
        // place is accepted.
        EXPECT_TRUE(poFigure->GetTargetAnimation() == vecExpected[size_t(i)] || poFigure->GetCurrentAnimation() == vecExpected[size_t(i)])
            << i;
    }
    roRace.m_fn_vShowPodium();
    // Five steps of 0.1 move both hostesses on by half a second.
    for (i32x i = 0; i < 5; ++i)
        roRace.m_fn_vUpdate(0.1f, nullptr, nullptr, 1);
    // Hostess 1 brought half a second on poses as hostess 2 does.
    NiAVObject *a2_poHand[2];
    for (i32x h = 0; h < 2; ++h)
    {
        a2_poHand[h] = roRace.m_fn_poGetPodiumHostess(h)->GetNIFRoot()->FindByName("Bip01 R Forearm");
        ASSERT_NE(a2_poHand[h], nullptr);
    }
    // The largest difference between two matching entries of the forearms' rotations; 0 means the
    // same pose.
    auto fn_fDifference = [&]() {
        f32x fDifference = 0.0f;
        for (ui32x r = 0; r < 3; ++r)
            for (ui32x c = 0; c < 3; ++c)
                fDifference = std::max(fDifference, std::fabs(a2_poHand[0]->GetRotate().GetEntry(r, c) - a2_poHand[1]->GetRotate().GetEntry(r, c)));
        return fDifference;
    };
    // The poses have to differ first, or the agreement found further down would prove nothing.
    EXPECT_GT(fn_fDifference(), 1e-3f);
    // Hostess 2, always half a second ahead of the clock, began her sequence half a second later
    // on the clock: the two stay half a second apart in their sequence.
    NiControllerSequence *a2_poSequence[2] = {roRace.m_fn_poGetPodiumHostess(0)->GetSequence(0), roRace.m_fn_poGetPodiumHostess(1)->GetSequence(0)};
    EXPECT_NEAR(a2_poSequence[0]->GetOffset() - a2_poSequence[1]->GetOffset(), 0.5f, 1e-5f);
    const f32x fBehind = roRace.m_fn_fGetClientClock() - 0.5f;
    // The manager and its node tree are brought to the same earlier time, so that the forearm read
    // afterwards has the pose of that moment. Hostess 2 is left as she is.
    roRace.m_fn_poGetPodiumHostess(0)->Update(fBehind);
    roRace.m_fn_poGetPodiumHostess(0)->GetNIFRoot()->Update(fBehind);
    EXPECT_LT(fn_fDifference(), 1e-4f);
    EXPECT_EQ(roRace.m_fn_iGetPodiumLoads(), 1);
}

TEST_F(Podium, MassiveAdKeepsThePodiumShownAndTheRaceEndLeavesNothingInTheStage)
{
    for (i32x bMassiveAd : {0, 1})
    {
        SCOPED_TRACE(bMassiveAd);
        fn_vBuildScene(true, 6);
        // Set before Race, since the podium is already hidden or left visible when the client is
        // built.
        IRC2_CAbstractRace::s_oSwitches.m_bMassiveAd = bMassiveAd;
        IRC2_CAbstractRace &roRace = Race();
        EXPECT_EQ(Find("IRC_podium")->GetAppCulled(), !bMassiveAd);
        SetCyclist(roRace.m_fn_poGetCyclist(0)->m_iKey, 1);
        roRace.m_fn_vShowPodium();
        // The podium, the rider and the two hostesses make four children; after the race's end the
        // podium alone is left.
        EXPECT_EQ(NiDynamicCast<NiNode>(Find("stage"))->GetChildCount(), 4u);
        // This reference keeps the figure alive past the race. A count of 1 afterwards means that
        // nothing else still holds it.
        NiKFMActorManagerPtr spFigure = roRace.m_fn_poGetPodiumFigure();
        m_poClient.reset();
        EXPECT_EQ(NiDynamicCast<NiNode>(Find("stage"))->GetChildCount(), 1u);
        EXPECT_EQ(spFigure->GetRefCount(), 1u);
        // The show was on when the race ended, so the end itself has to switch the mode back.
        EXPECT_EQ(g_bPodiumMode, 0);
    }
}

TEST_F(Podium, WithoutAPodiumNodeTheRaceKeepsRunning)
{
    fn_vBuildScene(false, 0);
    IRC2_CAbstractRace &roRace = Race();
    CLogCapture oLog;
    // A factor other than 1, so that the step below can tell scaled time from plain frame time.
    roRace.m_fn_vSetTimeFactor(2.0f);
    roRace.m_fn_vShowPodium();
    SetCyclist(roRace.m_fn_poGetCyclist(0)->m_iKey, 1);
    EXPECT_TRUE(oLog.Has("ShowPodium \n"));
    EXPECT_FALSE(roRace.m_fn_bIsPodiumShown());
    EXPECT_EQ(g_bPodiumMode, 0);
    // No camera has been chosen: without a podium the call leaves the index at its start value.
    EXPECT_EQ(roRace.m_fn_iGetPodiumCamera(), -1);
    const f32x fClock = roRace.m_fn_fGetClientClock();
    roRace.m_fn_iPreRenderTick(0.1f);
    // The scaled frame time: the race is not frozen.
    EXPECT_NEAR(roRace.m_fn_fGetClientClock() - fClock, 0.2f, 1e-5f);
}

// ---------------------------------------------------------------- the picture

namespace
{
constexpr ui32x s_uiWidth = 1024, s_uiHeight = 768;

class PodiumPicture : public Podium
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before the base class has started the engine, and TearDown runs
        // all the same. It therefore asks the same question and returns early.
        if (!Test_fn_bHaveDevice())
            GTEST_SKIP() << "no GL context for a Direct3D device on this machine";
        Podium::SetUp();
        NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
        D3D9_fn_vResetHooks();
        // The Direct3D object is released before the profile is chosen, so the next one is created
        // under the "sm3" profile.
        NiDX9Renderer::ReleaseDirect3D();
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_R5G6B5);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X1R5G5B5);
    }
    void TearDown() override
    {
        if (!Test_fn_bHaveDevice())
            return;
        // The renderer goes first, then the race, then Direct3D, and the engine last through
        // Podium::TearDown.
        m_spRenderer = nullptr;
        m_poClient.reset();
        NiDX9Renderer::ReleaseDirect3D();
        Podium::TearDown();
    }
    NiDX9RendererPtr m_spRenderer;
};

// The sum of red, green and blue, from 0 to 765; the top byte is ignored.
i32x fn_iBrightness(ui32x _uiPixel)
{
    return i32x((_uiPixel >> 16) & 0xFF) + i32x((_uiPixel >> 8) & 0xFF) + i32x(_uiPixel & 0xFF);
}
} // namespace

TEST_F(PodiumPicture, TheSamplePodiumWithItsRiderAndHostessesSeenThroughTheFirstCamera)
{
    NiDX9Renderer::CreateParams oParams;
    oParams.m_uiWidth = s_uiWidth;
    oParams.m_uiHeight = s_uiHeight;
    m_spRenderer = NiDX9Renderer::Create(oParams);
    ASSERT_NE(m_spRenderer, nullptr) << NiDX9Renderer::GetLastErrorString();
    // The built stage as far as the podium goes: the sample podium placed as the stage builder
    // places it (its first object renamed), under "stage", lit by "Sun" and an ambient light.
    g_spGameRoot = fn_poNode("RuvurozRoot");
    NiNode *poStage = fn_poNode("stage");
    g_spGameRoot->AttachChild(poStage);
    NiAVObjectPtr spPodium;
    {
        // The scene is loaded by a relative path, so the content folder is entered for this block
        // and left again after it.
        CInContent oIn;
        spPodium = IRC2_CWorld::s_pfnLoadScene("Blocs/Podiums/Podium_Commun_Small.nif");
    }
    ASSERT_TRUE(spPodium);
    // The race finds the podium by this name; under the file's own name it would behave like a
    // stage without one.
    spPodium->SetName("IRC_podium");
    spPodium->SetTranslate(NiPoint3(20.0f, 10.0f, 0.0f));
    spPodium->SetRotate(fn_oTurn(0.3f));
    poStage->AttachChild(spPodium);
    NiDirectionalLight *poSun = new NiDirectionalLight;
    poSun->SetName("Sun");
    poSun->SetDiffuseColor(NiColor(0.9f, 0.9f, 0.85f));
    poSun->SetAmbientColor(NiColor(0, 0, 0));
    // The direction in which the light travels, downwards because z is negative. It must not be
    // parallel to the up vector, or the cross product below would have no direction.
    NiPoint3 oShine(0.3f, 0.7f, -0.6f);
    oShine.Unitize();
    NiPoint3 oUp(0, 0, 1);
    const NiPoint3 oSide = oShine.UnitCross(oUp);
    // Up is worked out again from the other two, so the three columns are at right angles and of
    // length 1, as a rotation needs.
    oUp = oSide.UnitCross(oShine);
    NiMatrix3 oSunTurn;
    oSunTurn.SetCol(0, oShine);
    oSunTurn.SetCol(1, oUp);
    oSunTurn.SetCol(2, oSide);
    poSun->SetRotate(oSunTurn);
    // Attached twice for two purposes: as a child, so that it is found by name and gets its
    // transforms, and as an effect, so that it lights what lies below the root.
    g_spGameRoot->AttachChild(poSun);
    g_spGameRoot->AttachEffect(poSun);
    NiAmbientLight *poAmbient = new NiAmbientLight;
    poAmbient->SetAmbientColor(NiColor(0.45f, 0.45f, 0.45f));
    poAmbient->SetDiffuseColor(NiColor(0, 0, 0));
    g_spGameRoot->AttachChild(poAmbient);
    g_spGameRoot->AttachEffect(poAmbient);
    g_spGameRoot->Update(0.0f);
    // 1.0 wide and 0.75 high, the 4 to 3 shape of the 1024 x 768 picture, so nothing is stretched.
    g_spMain->SetViewVolume(NiFrustum(-0.5f, 0.5f, 0.375f, -0.375f, 0.3f, 5000.0f, false));

    IRC2_CAbstractRace &roRace = Race();
    // Showing comes first: it places the camera of the show, and SetCyclist then moves it to the
    // first podium camera, through which the picture is taken.
    roRace.m_fn_vShowPodium();
    SetCyclist(roRace.m_fn_poGetCyclist(0)->m_iKey, 1);
    // One second of updates, so the figures have left the start of their sequences.
    for (i32x i = 0; i < 10; ++i)
        roRace.m_fn_vUpdate(0.1f, nullptr, nullptr, 1);
    // The figures joined the scene after the lights were attached. Properties and effects have to
    // be passed down again, and transforms updated, before the scene is drawn.
    g_spGameRoot->RefreshProperties();
    g_spGameRoot->RefreshEffects();
    g_spGameRoot->Update(roRace.m_fn_fGetClientClock());
    g_spMain->SetScene(g_spGameRoot);
    g_spMain->SetRenderer(m_spRenderer);
    m_spRenderer->SetBackgroundColor(NiColor(0.55f, 0.75f, 0.95f));
    EXPECT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
    m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
    g_spMain->Click();
    D3D9_SImage oImage;
    IDirect3DSurface9 *poBack = nullptr;
    // GetBackBuffer hands out a reference of its own, which the Release below gives back once the
    // pixels are copied.
    ASSERT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &poBack), D3D_OK);
    EXPECT_TRUE(D3D9_fn_bReadSurface(poBack, oImage));
    poBack->Release();
    // The camera must not keep the scene alive after the picture is taken.
    g_spMain->SetScene(nullptr);
    ASSERT_EQ(oImage.m_uiWidth, s_uiWidth);

    // Pixel rules: where the rider's torso, each hostess's chest and the top step project, the
    // picture is not the sky.
    const ui32x uiSky = oImage.m_fn_uiAt(s_uiWidth / 2, 2);
    // Projects a world point and searches the 5 x 5 pixels round it for a colour other than the
    // sky's. A point that does not project into the view counts as nothing there.
    auto fn_bSomethingAt = [&](const NiPoint3 &_roPoint) {
        f32x fX, fY;
        if (!g_spMain->WorldToScreenPoint(_roPoint, fX, fY))
            return false;
        // Screen height runs upwards from 0 to 1 and picture rows run downwards, so y is turned
        // over: (0.5, 0.75) becomes column 512, row 192.
        const i32x iX = i32x(fX * f32x(s_uiWidth)), iY = i32x((1.0f - fY) * f32x(s_uiHeight));
        for (i32x y = iY - 2; y <= iY + 2; ++y)
            for (i32x x = iX - 2; x <= iX + 2; ++x)
                if (x >= 0 && y >= 0 && x < i32x(s_uiWidth) && y < i32x(s_uiHeight) &&
                    (oImage.m_fn_uiAt(ui32x(x), ui32x(y)) & 0xFFFFFF) != (uiSky & 0xFFFFFF))
                    return true;
        return false;
    };
    NiAVObject *poFigure = roRace.m_fn_poGetPodiumFigure()->GetNIFRoot();
    // 1.2 above the figure's origin at his feet, about the height of the torso.
    EXPECT_TRUE(fn_bSomethingAt(poFigure->GetWorldTranslate() + NiPoint3(0, 0, 1.2f)));
    for (i32x h = 0; h < 2; ++h)
        EXPECT_TRUE(fn_bSomethingAt(roRace.m_fn_poGetPodiumHostess(h)->GetNIFRoot()->GetWorldTranslate() + NiPoint3(0, 0, 1.2f))) << h;
    // The dummy marks where the rider stands, so a point 0.3 below it lies inside the step.
    EXPECT_TRUE(fn_bSomethingAt(Find("PodiumCyclisteDummy")->GetWorldTranslate() - NiPoint3(0, 0, 0.3f)));
    // The sky stays the sky at the top corners.
    EXPECT_EQ(oImage.m_fn_uiAt(2, 2) & 0xFFFFFF, uiSky & 0xFFFFFF);
    // The background colour adds up to about 574 of 765, well above 450. A black picture would
    // fail here.
    EXPECT_GT(fn_iBrightness(uiSky), 3 * 150);
    std::string oReport;
    // The report is filled by the comparison and printed on failure.
    EXPECT_TRUE(D3D9_fn_bComparePicture(oImage, IRC_Test::fn_oPictureDir() + "/podium.png", 3, 0.01f, oReport)) << oReport;
}
