// The race vehicles: the model table, a culled vehicles root, models with and without wheels
// placed on the route, and the seven vehicles driven by a race server's packets in the same
// process.
#include "IRC_ShapeSupport.h"
#include "IRC_TestSupport.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiInit.h"
#include "inraceclient/IRC2_Vehicule.h"
#include "inraceclient/IRC2_World.h"
#include "stagebuilder/Spline.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace IRC_Test;

namespace
{
// The files asked for, and whether the models have wheels.
std::vector<std::string> g_vecLoaded;
// Read while a model is being loaded, so it has to be set before a world is initialised.
bool g_bWheels = true;
// Builds a small model in memory in place of reading a file. Selection and rider meshes get null
// and are not recorded, so g_vecLoaded holds the remaining requests in their order, repeats
// included.
NiAVObjectPtr fn_poLoadVehicle(const char *_szFile)
{
    if (strstr(_szFile, "ZV_Meshes/Selection") || strstr(_szFile, "ZV_Meshes/Cycliste"))
        return nullptr;
    g_vecLoaded.push_back(_szFile);
    NiNode *poModel = new NiNode;
    poModel->SetName("model");
    // The offset is not zero so that a test can tell whether placing the model on the route keeps
    // it.
    poModel->SetTranslate(NiPoint3(0.0f, 0.0f, 0.25f));
    poModel->AttachChild(fn_poMakeQuad());
    if (g_bWheels)
        for (i32x i = 1; i <= 4; ++i)
        {
            // Wheels are named wheel01 to wheel04 and stand at x = 1 to 4, so a wheel fetched by
            // index i is expected at x = i + 1.
            NiNode *poWheel = new NiNode;
            poWheel->SetName(("wheel0" + std::to_string(i)).c_str());
            poWheel->SetTranslate(NiPoint3(f32x(i), 0.0f, 0.3f));
            poModel->AttachChild(poWheel);
        }
    return NiAVObjectPtr(poModel);
}

// Installs the loader above for each test. The engine starts after the base fixture and stops
// before it, and the loader is put back first of all.
class Vehicles : public IRC_Test::CTest
{
protected:
    void SetUp() override
    {
        IRC_Test::CTest::SetUp();
        NiInit();
        // These globals outlive a test, so without the reset the requests of one test would be
        // counted in the next.
        g_vecLoaded.clear();
        g_bWheels = true;
        // The loader is a static of the world class. Unless it is restored, tests that run later
        // in the process would get these quads as their scenes.
        m_pfnSavedLoader = IRC2_CWorld::s_pfnLoadScene;
        IRC2_CWorld::s_pfnLoadScene = fn_poLoadVehicle;
        // Option 16 must be on for vehicles to be loaded in mode 1; the culled-root test turns it
        // off again.
        m_oClient.m_mapOptions[16] = 1.0f;
    }
    void TearDown() override
    {
        IRC2_CWorld::s_pfnLoadScene = m_pfnSavedLoader;
        NiShutdown();
        IRC_Test::CTest::TearDown();
    }
    IRC2_CWorld::LoadSceneFunction m_pfnSavedLoader = nullptr;
};
} // namespace

TEST(VehicleModels, KindCountryAndWeatherChooseTheFile)
{
    const struct
    {
        // Country and weather matter for kinds 0, 1 and 6 here: countries 1, 2 and 3 give ES, IT
        // and FR, while 0, 7 and -1 fall back to CO. Weathers 1 and 2 give GW, the others BW.
        // Kinds 2 to 5 are cars whose file depends on the kind alone, with 4 and 5 sharing one.
        i32x m_iKind, m_iCountry, m_iWeather;
        const char *m_szFile;
    } a_oCases[] = {
        {0, 2, 4, "./ZV_Meshes/Motos/Police/moto_police_IT_BW.nif"}, {0, 7, 1, "./ZV_Meshes/Motos/Police/moto_police_CO_GW.nif"},
        {0, 1, 2, "./ZV_Meshes/Motos/Police/moto_police_ES_GW.nif"}, {1, 1, 3, "./ZV_Meshes/Motos/Police/moto_police_ES_BW.nif"},
        {0, 3, 5, "./ZV_Meshes/Motos/Police/moto_police_FR_BW.nif"}, {6, 3, 1, "./ZV_Meshes/Motos/Police/moto_police_FR_GW.nif"},
        {0, 0, 0, "./ZV_Meshes/Motos/Police/moto_police_CO_BW.nif"}, {0, -1, 2, "./ZV_Meshes/Motos/Police/moto_police_CO_GW.nif"},
        {2, 1, 1, "./ZV_Meshes/Cars/Director/car_director.nif"},      {3, 9, 4, "./ZV_Meshes/Cars/Help/car_help01.nif"},
        {4, 2, 2, "./ZV_Meshes/Cars/Help/car_help02.nif"},            {5, 3, 3, "./ZV_Meshes/Cars/Help/car_help02.nif"},
    };
    for (const auto &roCase : a_oCases)
        EXPECT_STREQ(IRC2_CVehicule::s_fn_szGetModelFile(roCase.m_iKind, roCase.m_iCountry, roCase.m_iWeather), roCase.m_szFile)
            << roCase.m_iKind << " " << roCase.m_iCountry << " " << roCase.m_iWeather;
}

TEST_F(Vehicles, ACulledRootLoadsNothingAndShowsNothingLater)
{
    const struct
    {
        // Either condition is enough to cull the root: the option off in mode 1, or mode 2 or 3
        // with the option on.
        f32x m_fOption;
        i32x m_iMode;
    } a_oCases[] = {{0.0f, 1}, {1.0f, 2}, {1.0f, 3}};
    for (const auto &roCase : a_oCases)
    {
        m_oClient.m_mapOptions[16] = roCase.m_fOption;
        g_vecLoaded.clear();
        IRC2_CWorld oWorld(roCase.m_iMode);
        oWorld.m_fn_vInit(nullptr, nullptr, 0, 2, 4, 0);
        // The seven vehicle objects exist even under a culled root; only their models are left
        // out. Code that walks the vehicles must therefore cope with a null model.
        ASSERT_EQ(oWorld.m_fn_iGetNumVehicles(), 7);
        EXPECT_TRUE(g_vecLoaded.empty()) << roCase.m_iMode;
        EXPECT_TRUE(oWorld.m_fn_spGetVehiclesRoot()->GetAppCulled());
        // Whether to load is settled at initialisation. Showing the root afterwards and updating
        // each vehicle must neither fetch a model nor fail for want of one.
        oWorld.m_fn_spGetVehiclesRoot()->SetAppCulled(false);
        for (i32x j = 0; j < 7; ++j)
        {
            IRC2_CVehicule *poVehicle = oWorld.m_fn_poGetVehicle(j);
            poVehicle->m_fn_vUpdate(0.1f, 0.0f, 0.1f, 1.0f);
            EXPECT_EQ(poVehicle->m_fn_poGetModel(), nullptr);
        }
        EXPECT_EQ(oWorld.m_fn_spGetVehiclesRoot()->GetChildCount(), 0u);
        oWorld.m_fn_vRelease();
    }
    // With the option on, seven police motorbikes of the country and weather are loaded.
    m_oClient.m_mapOptions[16] = 1.0f;
    g_vecLoaded.clear();
    IRC2_CWorld oWorld(1);
    oWorld.m_fn_vInit(nullptr, nullptr, 0, 2, 4, 0);
    // The 2 and 4 given to the initialisation are country and weather, which choose the IT and BW
    // file as in the table test. Comparing whole vectors checks the count as well as the names.
    EXPECT_EQ(g_vecLoaded, std::vector<std::string>(7, "./ZV_Meshes/Motos/Police/moto_police_IT_BW.nif"));
    EXPECT_EQ(oWorld.m_fn_spGetVehiclesRoot()->GetChildCount(), 7u);
    // The loader called its node "model", so this name shows that it was renamed after loading.
    EXPECT_STREQ(oWorld.m_fn_poGetVehicle(0)->m_fn_poGetModel()->GetName(), "vehicle");
    oWorld.m_fn_vRelease();
}

TEST_F(Vehicles, ModelsFollowTheRouteAndWheelsTurnFourRadiansPerMetre)
{
    auto poDay = Day(fn_roStageOfType(1));
    // The sun lights the vehicles too, once each.
    NiNodePtr spGameRoot = new NiNode;
    NiDirectionalLight *poSun = new NiDirectionalLight;
    poSun->SetName("Sun");
    spGameRoot->AttachChild(poSun);
    for (bool bWheels : {true, false})
    {
        // Set before the world exists, since the loader reads it during the initialisation below.
        g_bWheels = bWheels;
        CLogCapture oLog;
        IRC2_CWorld oWorld(1);
        oWorld.m_fn_vInit(poDay->m_oRoute.get(), nullptr, 0, 1, 1, 0, spGameRoot);
        // The message carries the name given after loading. A count of exactly seven rules out a
        // vehicle being attached twice.
        EXPECT_EQ(oLog.Count("Attach vehicle vehicle to light\n"), 7u);
        IRC2_CVehicule *poVehicle = oWorld.m_fn_poGetVehicle(3);
        ASSERT_NE(poVehicle->m_fn_poGetModel(), nullptr);
        EXPECT_EQ(poVehicle->m_fn_poGetWheel(0) != nullptr, bWheels);
        EXPECT_TRUE(poSun->GetAffectedNodeList().FindPos(NiDynamicCast<NiNode>(poVehicle->m_fn_poGetModel())) != nullptr);
        // Received at 250 m on the middle of the road, snapped there, then one frame.
        poVehicle->m_fRouteLength = poDay->m_oRoute.get()->fnGetLength();
        poVehicle->m_fn_vSetPosition(250.0f);
        poVehicle->m_fn_vSetLine(0.5f);
        poVehicle->m_fn_vSnapToTarget();
        poVehicle->m_fn_vUpdate(0.0f, 1.0f, 1.0f, 1.0f);
        NiPoint3 oPosition;
        NiMatrix3 oRotation;
        IRC2_CWorld::s_fn_vGetSplineTransform(1.0f, oPosition, oRotation, 250.0f, 0.5f, 0.05f, 0.0f);
        fn_vExpectNear(poVehicle->m_fn_poGetModel()->GetTranslate(), oPosition + NiPoint3(0.0f, 0.0f, 0.25f), 1e-3f);
        // Local and world positions must agree, which holds only while the nodes above the model
        // add no transform of their own.
        fn_vExpectNear(poVehicle->m_fn_poGetModel()->GetWorldTranslate(), oPosition + NiPoint3(0.0f, 0.0f, 0.25f), 1e-3f);
        EXPECT_FALSE(poVehicle->m_fn_poGetModel()->GetAppCulled());
        if (bWheels)
        {
            NiMatrix3 oSpin;
            // Four radians per metre over 250 m make a turn of 1000 radians.
            oSpin.MakeXRotation(4.0f * 250.0f);
            for (i32x i = 0; i < 4; ++i)
            {
                const NiMatrix3 &roRotation = poVehicle->m_fn_poGetWheel(i)->GetRotate();
                // Compares where the Y axis ends up. The X axis is the axle, which the spin leaves
                // alone, so it would show nothing.
                fn_vExpectNear(roRotation * NiPoint3(0, 1, 0), oSpin * NiPoint3(0, 1, 0), 1e-4f);
                fn_vExpectNear(poVehicle->m_fn_poGetWheel(i)->GetTranslate(), NiPoint3(f32x(i + 1), 0.0f, 0.3f));
            }
        }
        oWorld.m_fn_vRelease();
    }
}

TEST_F(Vehicles, TheSevenVehiclesFollowTheServersPacketsOnTheLocalPath)
{
    const WG_SStage &roStage = fn_roStageOfType(1);
    fn_aiEnterRace(Db(), roStage.m_iRace, 3, 3);
    auto poDay = Day(roStage, 300.0f);
    auto poServer = IRS2_fn_poCreateRace(1, poDay->m_oSetup);
    auto poClient = Client(*poDay, 1, poServer.get());
    const i32x m = fn_iNumVehicles(*poServer);
    ASSERT_EQ(poClient->m_fn_iGetNumVehicles(), 7);
    ASSERT_EQ(m, 7);
    // Decodes the same packets apart from the client and serves as the reference for what each
    // vehicle should have received.
    CLocalViewer oReference(IRS2_RACE_FORM_Normal, poClient->m_fn_iGetNumCyclists(), m);
    IRC2_CWorld &roWorld = poClient->m_fn_roGetWorld();
    // Starts from the packets already sent, so the first comparison waits for a new batch.
    i32x iBatches = poServer->m_fn_iGetPacketsSent(), iCycles = 0, iDifferences = 0;
    bool bMoved = false;
    fn_iRunToStop(*poServer, 60000, [&](i32x) {
        // The callback does its work only when the packet count has changed. It gives up after
        // more than five differences, but the limit is tested once per batch: with five already
        // found, a batch of seven more can bring the total to twelve.
        if (poServer->m_fn_iGetPacketsSent() == iBatches || iDifferences > 5)
            return;
        iBatches = poServer->m_fn_iGetPacketsSent();
        // The reference has to decode this batch before the loop, or the client would be compared
        // with the state of the batch before.
        fn_vDecodeServerPackets(*poServer, oReference);
        for (i32x j = 0; j < m; ++j)
        {
            IRC2_CVehicule *poVehicle = roWorld.m_fn_poGetVehicle(j);
            const CActor &roSent = oReference.m_vecVehicles[size_t(j)];
            const CCamera &roCamera = oReference.m_vecCameras[size_t(j)];
            // Floats are compared exactly, since both sides decode the same packets and no
            // rounding difference is allowed.
            if (poVehicle->m_fReceivedPosition != roSent.m_fReceivedPosition || poVehicle->m_fReceivedSpeed != roSent.m_fReceivedSpeed ||
                poVehicle->m_fReceivedLine != roSent.m_fReceivedLine || poVehicle->m_fn_iGetFollowedCyclist() != roCamera.m_iReceivedFollowed ||
                poVehicle->m_fn_iGetCameraState() != roCamera.m_iReceivedState)
            {
                ++iDifferences;
                ADD_FAILURE() << "cycle " << iCycles << " vehicle " << j;
            }
            // Without this, vehicles that stay at zero on both sides would pass every comparison.
            bMoved = bMoved || roSent.m_fReceivedPosition > 0.0f;
            // The first vehicle packet placed every vehicle where it was received.
            if (iCycles == 0)
                EXPECT_EQ(poVehicle->m_fPosition, poVehicle->m_fReceivedPosition) << j;
        }
        ++iCycles;
    });
    // Guards against a run that ends early and so finds no differences for lack of comparisons.
    EXPECT_GT(iCycles, 100);
    EXPECT_EQ(iDifferences, 0);
    EXPECT_TRUE(bMoved);
}
