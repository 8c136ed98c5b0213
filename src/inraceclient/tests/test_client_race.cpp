// The client race over sample stages: its construction in order, the line-up in the server's
// order, its modes and packet accessors, the stage rule type and sprint list, and destruction.
#include "IRC_RaceModels.h"
#include "IRC_RiderFixture.h"
#include "IRC_ShapeSupport.h"
#include "IRC_TestSupport.h"
#include "inraceserver/tests/RaceFrameSupport.h"
#include "engine/main/NiInit.h"
#include "gfshader/GFShaderContext.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiTexturingProperty.h"
#include <set>
#include "inraceserver/IRS2_Cyclist.h"
#include "memory/Mem_Block.h"
#include "stagebuilder/Spline.h"

using namespace IRC_Test;

namespace
{
// The class adds nothing of its own. It gives the tests below a suite name, and m_oClient, whose
// recorded progress lines the first test reads, comes from the base. GoogleTest builds a new
// fixture object for each test.
class ClientRace : public IRC_Test::CTest
{
};

// The lines of the captured log that contain one of the markers, in order, each shown by the
// marker it contains.
std::vector<std::string> fn_vecMarked(const std::string &_roLog, const std::vector<std::string> &_rvecMarkers)
{
    // The text is cut at each newline. A log that ends in a newline leaves uiStart equal to the
    // size, so no empty last line is looked at.
    std::vector<std::string> vecResult;
    size_t uiStart = 0;
    while (uiStart < _roLog.size())
    {
        size_t uiEnd = _roLog.find('\n', uiStart);
        // A last line without a newline runs to the end of the text. uiStart then becomes size + 1
        // and the loop ends.
        if (uiEnd == std::string::npos)
            uiEnd = _roLog.size();
        const std::string oLine = _roLog.substr(uiStart, uiEnd - uiStart);
        // The first marker found in a line wins and the rest are skipped, so a line adds at most
        // one entry. If one marker were part of another, their order in the list would decide
        // which is reported.
        for (const std::string &roMarker : _rvecMarkers)
            if (oLine.find(roMarker) != std::string::npos)
            {
                vecResult.push_back(roMarker);
                break;
            }
        uiStart = uiEnd + 1;
    }
    return vecResult;
}
} // namespace

TEST_F(ClientRace, ConstructionRunsItsStepsInOrderAndTheLineUpFollowsTheServer)
{
    const WG_SStage &roStage = fn_roStageOfType(1);
    // The two threes make three teams of three riders. The checks below rest on this: 9 riders, 3
    // teams, and an index in the team of k % 3.
    fn_aiEnterRace(Db(), roStage.m_iRace, 3, 3);
    auto poDay = Day(roStage);
    auto poServer = IRS2_fn_poCreateRace(1, poDay->m_oSetup);
    // Set to 1 beforehand, so that the 0 read after the client is made can only come from making
    // it.
    DBS_CAccessor(Db(), 0x3618).iSet(EROW_Index, 0, 1);
    // The capture starts once the server exists, so the text holds the client's construction and
    // none of the server's own lines.
    CLogCapture oLog;
    // The client keeps a plain pointer to the server. Declared after it, the client is destroyed
    // first, also when an ASSERT leaves the test early.
    auto poClient = Client(*poDay, 1, poServer.get());
    EXPECT_EQ(DBS_CAccessor(Db(), 0x3618).iGet(EROW_Index, 0), 0); // the screenshot is to be taken again
    const std::vector<std::string> vecMarkers = {"[client] creating inrace client...",
                                                 "switching mode from InRaceClient_eMode_Waiting to InRaceClient_eMode_Stopped",
                                                 "[client] cyclists init...",
                                                 "[client] cyclists init ok!",
                                                 "[client] init anim manager...",
                                                 "[client] init anim manager ok!",
                                                 "[client] inrace world created!",
                                                 "m_fn_vInitPackets",
                                                 "[client] packets created!",
                                                 "[client] inrace client created!",
                                                 "UseNormalizationCubeMap 0"};
    std::vector<std::string> vecExpected = vecMarkers;
    // Index 7 is the first "m_fn_vInitPackets", so inserting at 8 puts the second one right behind
    // it and before "[client] packets created!". The expected list has 12 entries for 11 markers.
    vecExpected.insert(vecExpected.begin() + 8, "m_fn_vInitPackets"); // opening and closing tag lines
    // The whole lists are compared, so a step that is missing, repeated or out of order fails. The
    // captured text is printed with the failure.
    EXPECT_EQ(fn_vecMarked(oLog.m_oText, vecMarkers), vecExpected) << oLog.m_oText;
    EXPECT_EQ(poClient->m_fn_eGetMode(), InRaceClient_eMode_Stopped);
    EXPECT_EQ(g_poInRaceClient, poClient.get());

    // Rider k is server actor k: the key the server wrote for it, its team in line-up order.
    IRS2_CAbstractCyclistManager *poServerRiders = poServer->m_fn_poGetCyclistManager();
    const i32x n = poServerRiders->m_fn_iGetNumValidCyclist();
    // These two are ASSERTs because the loop indexes both line-ups up to n. A shorter client list
    // would be read past its end.
    ASSERT_EQ(poClient->m_fn_iGetNumCyclists(), n);
    ASSERT_EQ(n, 9);
    for (i32x k = 0; k < n; ++k)
    {
        IRC2_CCyclist *poCyclist = poClient->m_fn_poGetCyclist(k);
        EXPECT_EQ(poCyclist->m_fn_iGetKey(), poServerRiders->m_fn_poGetCyclist(k)->m_iIdCyclist) << k;
        EXPECT_EQ(DBS_CAccessor(Db(), 0x112F).iGet(EROW_Key, poCyclist->m_fn_iGetKey()), k);
        EXPECT_EQ(poCyclist->m_fn_iGetRaceIndex(), k);
        EXPECT_EQ(poCyclist->m_fn_poGetRace(), poClient.get());
        EXPECT_EQ(poCyclist->m_oLastName, DBS_CAccessor(Db(), 0x111D).szGet(EROW_Key, poCyclist->m_fn_iGetKey()));
        ASSERT_NE(poCyclist->m_poTeam, nullptr) << k;
        EXPECT_EQ(poCyclist->m_poTeam->m_iKey, poServerRiders->m_fn_poGetCyclist(k)->m_iTeam);
        // The index starts again with each team: rider 4 gives 4 % 3 = 1, the second rider of his
        // team.
        EXPECT_EQ(poCyclist->m_fn_iGetIndexInTeam(), k % 3);
        EXPECT_GE(poCyclist->m_iGlassesKey, 0);
        EXPECT_LE(poCyclist->m_iGlassesKey, 2);
    }
    ASSERT_EQ(poClient->m_fn_roGetTeams().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(DBS_CAccessor(Db(), 0x2D3C).iGet(EROW_Key, poClient->m_fn_roGetTeams()[i]->m_iKey), i32x(i));
    // One texture per team: the progress names the teams, then every rider.
    ASSERT_EQ(m_oClient.m_vecProgress.size(), 12u);
    EXPECT_EQ(m_oClient.m_vecProgress[0], "0/3 team texture 1/3");
    EXPECT_EQ(m_oClient.m_vecProgress[3], "0/9 cyclist texture 1/9");
    EXPECT_EQ(m_oClient.m_vecProgress[11], "8/9 cyclist texture 9/9");
    // The camera follows rider 0; the sprints are the stage's, the last one the finish.
    EXPECT_EQ(poClient->m_oCamera.m_poTarget, poClient->m_fn_poGetCyclist(0));
    const StageData *poStage = poDay->m_oRoute.m_spStage;
    const i32x iSprints = i32x(poStage->fnGetNbSprints());
    // The client keeps at most 15 sprints: a stage with 4 gives 4, one with 20 would give 15.
    ASSERT_EQ(poClient->m_fn_roGetSprints().m_fn_iGetNumSprints(), std::min(iSprints, 15));
    EXPECT_EQ(poClient->m_fn_roGetSprints().m_fn_poGetSprint(0)->m_fPosition, poStage->fnGetSprint(0)->fnGetPosition());
    // The packets: riders in cyclist infos and positions, the server holds the client.
    EXPECT_EQ(poClient->m_fn_poGetCyclistInfosPacket()->m_fn_iGetNumActors(), n);
    EXPECT_EQ(poClient->m_fn_poGetPositionPacket()->m_fn_iGetNumActors(), n);
    // The getter's type does not tell which packet class was made. The cast gives null for another
    // class, so this checks the class chosen for this race.
    EXPECT_NE(dynamic_cast<CNormalCyclistInfosPacket *>(poClient->m_fn_poGetCyclistInfosPacket()), nullptr);
    EXPECT_EQ(poClient->m_fn_poGetLocalServer(), poServer.get());

    // Destruction: the block is empty, the server forgets its client, the pointer is cleared.
    Mem_CBlock *poBlock = poClient->m_fn_poGetMemBlock();
    // Read before the reset, since the block goes with the client. It also gives the later search
    // for "not freed" its meaning: a block that never held anything could not leave anything
    // behind.
    EXPECT_GT(poBlock->m_fn_iGetAllocationCount(), 5); // the packets with their coders, the zone information
    const ui32x uiReports = fn_uiReports();
    poClient.reset();
    EXPECT_EQ(fn_uiReports(), uiReports);
    EXPECT_FALSE(oLog.Has("not freed")) << oLog.m_oText;
    EXPECT_EQ(g_poInRaceClient, nullptr);
    // The server outlives its client here and has to run on alone. The 20 ticks of 0.02 s are 0.4
    // s of race, begun only after the client is gone.
    poServer->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    for (i32x i = 0; i < 20; ++i)
        poServer->m_fn_iPhysicTick(0.02f); // would reach a dangling client otherwise (ASan)
}

TEST_F(ClientRace, ModesPacketAccessorsAndHandshake)
{
    const WG_SStage &roStage = fn_roStageOfType(1);
    fn_aiEnterRace(Db(), roStage.m_iRace, 1, 2);
    auto poDay = Day(roStage);
    auto poServer = IRS2_fn_poCreateRace(1, poDay->m_oSetup);
    auto poClient = Client(*poDay, 1, poServer.get());
    // Started after the construction, whose own switch from Waiting to Stopped would otherwise be
    // counted below.
    CLogCapture oLog;
    poClient->m_fn_vSetMode(InRaceClient_eMode_Podium);
    // Setting the mode that is already in force writes no line, so both counts stay at 1.
    poClient->m_fn_vSetMode(InRaceClient_eMode_Podium);
    EXPECT_EQ(oLog.Count("[client] switching mode from InRaceClient_eMode_Stopped to InRaceClient_eMode_Podium"), 1u);
    EXPECT_EQ(oLog.Count("[client] switching mode"), 1u);

    const ui32x uiReports = fn_uiReports();
    EXPECT_EQ(poClient->m_fn_poGetPacket(0), poClient->m_fn_poGetCyclistInfosPacket());
    EXPECT_EQ(poClient->m_fn_poGetPacket(1), poClient->m_fn_poGetPositionPacket());
    EXPECT_EQ(poClient->m_fn_poGetPacket(2), poClient->m_fn_poGetPositionAndWeatherPacket());
    // Index 3 is accepted and has no packet: null without a report. Index 4 is out of range: also
    // null, but with exactly one report. A caller must therefore check for null in both cases.
    EXPECT_EQ(poClient->m_fn_poGetPacket(3), nullptr);
    EXPECT_EQ(fn_uiReports(), uiReports);
    EXPECT_EQ(poClient->m_fn_poGetPacket(4), nullptr);
    EXPECT_EQ(fn_uiReports(), uiReports + 1);
    EXPECT_NE(poClient->m_fn_poGetCameraPacket(), nullptr);

    // With a local server the handshake is done at once and nothing is sent.
    poClient->m_fn_vStartHandshake("127.0.0.1", "viewer");
    EXPECT_FALSE(poClient->m_fn_bIsHandshaking());
    EXPECT_FALSE(poClient->m_fn_bIsKeepingAlive());
    EXPECT_FALSE(oLog.Has("[ActorClient]"));
    // No tick has been run in this test, and without a winner the result is 255, not -1 or 0.
    EXPECT_EQ(poClient->m_fn_iGetWinningCyclist(), 255);
}

// The rule is a static function of two values, so a plain TEST without the fixture and its
// database is enough.
TEST(ClientRaceRules, TheStageRuleTypeComesFromReliefAndCobbles)
{
    // Without cobbles relief 1 gives 0, reliefs 2 and 3 give 1, and 4 gives 2; relief 0 is treated
    // like 2 and is not reported. With cobbles relief 1 gives 3 and the higher ones 4. Relief 4
    // with cobbles still gets an answer, 4, but is reported as well.
    const struct
    {
        i32x m_iRelief;
        bool m_bPaved;
        i32x m_iRule;
        bool m_bReported;
    } a_oCases[] = {
        {1, false, 0, false}, {2, false, 1, false}, {3, false, 1, false}, {4, false, 2, false}, {0, false, 1, false},
        {1, true, 3, false},  {2, true, 4, false},  {3, true, 4, false},  {4, true, 4, true},
    };
    for (const auto &roCase : a_oCases)
    {
        // Read anew for each row, so that a report raised by an earlier row is not charged to this
        // one.
        const ui32x uiReports = fn_uiAssertGetReportCount();
        EXPECT_EQ(IRC2_CAbstractRace::s_fn_iComputeStageRuleType(roCase.m_iRelief, roCase.m_bPaved), roCase.m_iRule)
            << roCase.m_iRelief << " " << roCase.m_bPaved;
        EXPECT_EQ(fn_uiAssertGetReportCount() > uiReports, roCase.m_bReported) << roCase.m_iRelief << " " << roCase.m_bPaved;
    }
}

TEST_F(ClientRace, SprintTypesAreFoundByTheirExactText)
{
    // Text and code are two columns read at the same row index, so row 0 gives a matching pair.
    DBS_CAccessor oText(Db(), 0xC701), oCode(Db(), 0xC700);
    ASSERT_GT(oText.GetNumRows(), 0);
    const std::string oType = oText.szGet(EROW_Index, 0);
    const i32x iCode = oCode.iGet(EROW_Index, 0);
    std::string oUpper = oType;
    // The cast is needed because toupper is undefined for negative values, which a plain char can
    // hold for letters outside ASCII.
    for (char &c : oUpper)
        c = char(toupper(static_cast<unsigned char>(c)));
    // If the text had no lower-case letter, both spellings would be equal and the test of the
    // exact match would show nothing.
    ASSERT_NE(oUpper, oType);
    const ui32x uiReports = fn_uiReports();
    EXPECT_EQ(IRC2_CAbstractRace::s_fn_iGetSprintTypeCode(Db(), oType.c_str()), iCode);
    EXPECT_EQ(fn_uiReports(), uiReports);
    // A text that is not found gives 8 and one report. A null database gives 8 too, so 8 is the
    // fallback a caller has to expect.
    EXPECT_EQ(IRC2_CAbstractRace::s_fn_iGetSprintTypeCode(Db(), oUpper.c_str()), 8);
    EXPECT_EQ(fn_uiReports(), uiReports + 1);
    EXPECT_EQ(IRC2_CAbstractRace::s_fn_iGetSprintTypeCode(nullptr, oType.c_str()), 8);
}

TEST_F(ClientRace, RidersGetTheirShapesWheelsAndShadowsFromTheModels)
{
    // The race's models in a folder of their own, read from there.
    NiInit();
    const std::string oDir = fn_oTestDir("race");
    SRiderOptions oOptions;
    // The missing part is what the "could not find object" line checked below is about.
    // Construction must go on in spite of it.
    oOptions.m_setMissingParts = {2};
    oOptions.m_iExtraBonesOnLOD = 5; // recipe C has 51 bones and is left out
    oOptions.m_bZeroLengthSequence = true;
    fn_vWriteRaceModels(oDir, oOptions);

    const WG_SStage &roStage = fn_roStageOfType(1);
    fn_aiEnterRace(Db(), roStage.m_iRace, 3, 3);
    auto poDay = Day(roStage);
    auto poServer = IRS2_fn_poCreateRace(1, poDay->m_oSetup);
    const std::filesystem::path oSaved = std::filesystem::current_path();
    // The folder is changed only around the construction and put back at once, so that nothing
    // later in the test depends on it.
    std::filesystem::current_path(oDir);
    CLogCapture oLog;
    auto poClient = Client(*poDay, 1, poServer.get());
    std::filesystem::current_path(oSaved);
    IRC2_CWorld &roWorld = poClient->m_fn_roGetWorld();
    IRC2_CAnimationManager &roAnimation = roWorld.m_fn_roGetAnimationManager();
    EXPECT_TRUE(oLog.Has("could not find object 'Pedale_D/Editable Poly' in cyclist"));
    EXPECT_TRUE(oLog.Has("more than 50 bones"));
    // Road race with option 5 at 0: C, B, D, of which C is refused.
    EXPECT_EQ(roAnimation.m_fn_iGetNumLODs(), 2);
    const i32x iRiders = poClient->m_fn_iGetNumCyclists();
    ASSERT_GT(iRiders, 0);
    // A set, because riders may share a wheel. The world holds one buffer per distinct key: if all
    // 9 riders had the same front and the same rear key, 18 insertions would leave 2 buffers.
    std::set<i32x> setWheelKeys;
    for (i32x i = 0; i < iRiders; ++i)
    {
        IRC2_CCyclist *poRider = poClient->m_fn_poGetCyclist(i);
        setWheelKeys.insert(poRider->m_iFrontWheelKey);
        setWheelKeys.insert(poRider->m_iRearWheelKey);
        NiNode *poShapeNode = NiDynamicCast<NiNode>(roWorld.m_fn_spGetCyclistNode(poRider));
        ASSERT_NE(poShapeNode, nullptr);
        // The rider's shape is the first child of his node. NiDynamicCast gives null for another
        // type, hence the ASSERT before the shape is used.
        NiTriShape *poShape = NiDynamicCast<NiTriShape>(poShapeNode->GetAt(0));
        ASSERT_NE(poShape, nullptr);
        EXPECT_STREQ(poShape->GetName(), "cycliste");
        EXPECT_NE(poShape->GetProperty(NiProperty::MATERIAL), nullptr);
        // A few frames of riding, the zero-length code included.
        poRider->m_iCurrentAnimation = poRider->m_iNextAnimation = poRider->m_iChosenAnimation = i % 2 ? 7 : 0;
        // Current, next and chosen code are equal, so no change of animation is under way. Ten
        // steps of 0.05 s then take the clock from 0 to 0.5 s, with code 0 for even riders and 7
        // for odd ones.
        poRider->m_fClipStartTime = poRider->m_fAnimationClock = 0.0f;
        for (i32x iFrame = 0; iFrame < 10; ++iFrame)
        {
            NiTransform a3_oTransforms[3];
            roAnimation.m_fn_vSetCyclistFrame(i, poRider, poShape, a3_oTransforms);
            poRider->m_fAnimationClock += 0.05f;
        }
        // Only the levels 0 and 1 are left, and a rider's m_iLOD may be larger: it starts at
        // 2147483647. The min brings such a value to 1, the last valid index.
        EXPECT_EQ(poShape->GetModelData()->GetVertexCount(), roAnimation.m_fn_poGetLOD(std::min(poRider->m_iLOD, 1))->GetModelData()->GetVertexCount());
    }
    EXPECT_EQ(roWorld.m_mapWheelBuffers.size(), setWheelKeys.size());
    ASSERT_NE(roWorld.m_poShadowBuffer, nullptr);
    // Four vertices for each shadow, with room for 15 more than the riders: 9 riders give (9 + 15)
    // * 4 = 96.
    EXPECT_EQ(roWorld.m_poShadowBuffer->m_fn_iGetMaxVertices(), (iRiders + 15) * 4);
    EXPECT_STREQ(roWorld.m_poShadowBuffer->m_fn_poGetShape()->GetName(), "FakyShadow");
    {
        // The shadow carries its framework context with "NO_SORTING" set, and preparing the
        // shape for the framework's shaders keeps it.
        NiTriShape *poShadow = roWorld.m_poShadowBuffer->m_fn_poGetShape();
        auto *poContext = NiDynamicCast<GFGeomContextExtraData>(poShadow->GetExtraData("GFGeometryContext"));
        ASSERT_NE(poContext, nullptr);
        EXPECT_TRUE(poContext->m_kContext.GetFlag(GFGEOM_NO_SORTING));
    }
    EXPECT_FALSE(roWorld.m_fn_spGetWorldRootNode()->GetAppCulled());
    // The client has to go before NiShutdown, since its world holds engine objects. From here on
    // roWorld and roAnimation refer to destroyed objects and must not be used.
    poClient.reset();
    EXPECT_EQ(IRC2_CWorld::s_poWorldInstance, nullptr);
    NiShutdown();
}
