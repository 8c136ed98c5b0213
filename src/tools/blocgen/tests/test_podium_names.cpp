// The sample podiums hold what the race client's ceremony looks up: the rider's and the two
// hostesses' dummies and six cameras, each looking at the top step.
#include "tools/blocgen/BG_Blocs.h"
#include "engine/main/NiInit.h"
#include <cmath>
#include <string>
#include <gtest/gtest.h>

TEST(BlocGenPodium, EveryPodiumHoldsTheDummiesAndSixCamerasLookingAtTheTopStep)
{
    NiInit();
    for (i32x iPodium = 0; iPodium < 2; ++iPodium)
    {
        SCOPED_TRACE(iPodium);
        NiNodePtr spRoot = BG_fn_spPodium(BG_DEFAULT_SEED, iPodium);
        spRoot->Update(0.0f);
        NiAVObject *poRider = spRoot->FindByName("PodiumCyclisteDummy");
        ASSERT_NE(poRider, nullptr);
        // The rider model looks along its +y, the hostess model along its +x: all face the
        // audience in front of the podium (-y).
        EXPECT_FLOAT_EQ(poRider->GetWorldRotate().GetEntry(1, 1), -1.0f);
        for (const char *szHostess : {"PodiumHotesseDummy01", "PodiumHotesseDummy02"})
        {
            NiAVObject *poHostess = spRoot->FindByName(szHostess);
            ASSERT_NE(poHostess, nullptr) << szHostess;
            EXPECT_FLOAT_EQ(poHostess->GetWorldRotate().GetEntry(1, 0), -1.0f) << szHostess;
        }
        EXPECT_EQ(spRoot->FindByName("PodiumCamera7"), nullptr);
        for (i32x c = 1; c <= 6; ++c)
        {
            NiAVObject *poCamera = spRoot->FindByName(("PodiumCamera" + std::to_string(c)).c_str());
            ASSERT_NE(poCamera, nullptr) << c;
            // The race client looks along minus the first column: towards the rider, above him.
            const NiMatrix3 &roRotation = poCamera->GetWorldRotate();
            const NiPoint3 oView(-roRotation.GetEntry(0, 0), -roRotation.GetEntry(1, 0), -roRotation.GetEntry(2, 0));
            NiPoint3 oToRider = poRider->GetWorldTranslate() - poCamera->GetWorldTranslate();
            oToRider = oToRider * (1.0f / std::sqrt(oToRider.SqrLength()));
            EXPECT_GT(oView.Dot(oToRider), 0.95f) << c;
        }
    }
    NiShutdown();
}
