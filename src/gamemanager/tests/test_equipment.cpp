// Equipment selection: the weighted draw, the time-trial picks by division, the lenticular
// fallback, the twin front wheel of division 11, the lock of a human team and the fallback ids
// of empty candidate sets.
#include "gamemanager/GameModes.h"
#include "gamemanager/Process_EquipmentSelection.h"
#include "gamemanager/tests/GM_Fixture.h"
#include "platform/Plat_Random.h"

using E = GM2_CGameProcess_EquipmentSelection;

TEST(EquipmentSelection, WeightedDraw)
{
    struct SCase
    {
        i32x m_iNum;
        std::vector<f32x> m_oWeights;
        f32x m_fDraw;
        i32x m_iPos;
    } const aCases[] = {
        {0, {0.5f, 0.5f}, 0.2f, -1},         {1, {0.8f, 0.2f}, 1.0f, 0},           {2, {0.8f, 0.2f}, 0.8f, 0},
        {2, {0.8f, 0.2f}, 0.81f, 1},         {3, {0.1f, 0.45f, 0.45f}, 0.0f, 0},   {3, {0.1f, 0.45f, 0.45f}, 0.5f, 1},
        {3, {0.1f, 0.45f, 0.45f}, 1.0f, 2},  {5, {0.5f, 0.5f}, 1.0f, 1},           {5, {0.25f}, 0.3f, 4},
    };
    for (const SCase &c : aCases)
        EXPECT_EQ(E::s_fn_iWeightedDraw(c.m_iNum, c.m_oWeights, c.m_fDraw), c.m_iPos) << c.m_iNum << " " << c.m_fDraw;
}

TEST(EquipmentSelection, PicksAndFallbacksOfHandBuiltSets)
{
    TestGM_CWorld oWorld(GM2_MODE_Season);
    std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(GM2_MODE_Season, oWorld.Get());
    E oSelection(false);
    E::CCandidates oSorted = {{7, 0.9f}, {8, 0.5f}, {9, 0.1f}}, oEmpty;
    // Time trial: the best in the first division, the last elsewhere; never a draw.
    for (i32x n = 0; n < 20; n++)
    {
        EXPECT_EQ(oSelection.m_fn_iPickEquipment(3, 1, 10, true, 1, oSorted, 126), 7);
        EXPECT_EQ(oSelection.m_fn_iPickEquipment(3, 1, 11, true, 1, oSorted, 126), 9);
    }
    struct SEmpty
    {
        bool m_bTimeTrial;
        i32x m_iFallback;
        const char *m_szReport, *m_szNot;
    } const aEmpty[] = {{true, 126, "No matos selected !", "no matos in subset"}, {false, 125, "no matos in subset", "No matos selected !"}};
    for (const SEmpty &c : aEmpty)
    {
        TestGM_CLogCapture oCapture;
        EXPECT_EQ(oSelection.m_fn_iPickEquipment(3, 1, 10, c.m_bTimeTrial, 2, oEmpty, c.m_iFallback), c.m_iFallback);
        EXPECT_TRUE(oCapture.Has(c.m_szReport)) << oCapture.m_oText;
        EXPECT_FALSE(oCapture.Has(c.m_szNot)) << oCapture.m_oText;
    }
    // Empty wheel sets: both fallbacks, and no set is indexed.
    i32x iFront = 0, iRear = 0;
    {
        TestGM_CLogCapture oCapture;
        oSelection.m_fn_vPickTimeTrialWheels(1, 10, 1, oEmpty, oEmpty, iFront, iRear, 147, 148, 5);
        EXPECT_EQ(iFront, 147);
        EXPECT_EQ(iRear, 148);
        EXPECT_TRUE(oCapture.Has("No rear wheels found")) << oCapture.m_oText;
    }
    oSelection.m_fn_vPickRoadWheels(1, 11, 2, oEmpty, oEmpty, iFront, iRear, 146, 146);
    EXPECT_EQ(iFront, 146);
    EXPECT_EQ(iRear, 146);
    // A negative brand still lands within the rear set.
    E::CCandidates oRear = {{40, 0.8f}, {41, 0.2f}};
    oSelection.m_fn_vPickTimeTrialWheels(1, 10, 2, oSorted, oRear, iFront, iRear, 147, 148, -3);
    EXPECT_TRUE(iRear == 40 || iRear == 41);
}

namespace
{
// Catalogue: helmets none; frames of brand 7 (10 locked, best in time trial; 11; 12 road); front
// time-trial-stage wheel 30 of brand 5; lenticular rears 40 (brand 8) and 41 (brand 9, best);
// road wheels of brand 5 in named pairs, every one drawable on its own.
void fn_vCatalogue(TestGM_CWorld &_roWorld)
{
    const f32x afDelta[] = {0.0f, 0.9f, 0.3f, 0.4f, 0.2f, 0.8f};
    for (i32x k = 1; k <= 5; k++)
        _roWorld.Row(0x5A, k).f(0x01, afDelta[k]);
    _roWorld.Row(0x59, 10).i(0x01, 1).i(0x02, 1).i(0x06, 1).i(0x09, 1).i(0x14, 7);
    _roWorld.Row(0x59, 11).i(0x01, 1).i(0x06, 1).i(0x09, 2).i(0x14, 7);
    _roWorld.Row(0x59, 12).i(0x01, 1).i(0x0E, 4).i(0x14, 7);
    _roWorld.Row(0x59, 30).i(0x01, 2).i(0x09, 3).i(0x14, 5).s(0x05, "T");
    _roWorld.Row(0x59, 40).i(0x01, 2).i(0x07, 1).i(0x06, 1).i(0x09, 4).i(0x14, 8);
    _roWorld.Row(0x59, 41).i(0x01, 2).i(0x07, 1).i(0x06, 1).i(0x09, 5).i(0x14, 9);
    const char *aszNames[] = {"X", "Y", "X", "Z", "Y"};
    for (i32x k = 0; k < 5; k++)
        _roWorld.Row(0x59, 50 + k).i(0x01, 2).i(0x0E, 10 - k).i(0x14, 5).i(0x19, 1).s(0x05, aszNames[k]);
    for (i32x k = 1; k <= 8; k++)
        _roWorld.Row(0x18, k);
    // Riders 1, 2 in team 1 (human, first division), 3, 4 in team 2.
    for (i32x r = 1; r <= 4; r++)
    {
        _roWorld.SetI(0x1101, r, 1);
        _roWorld.SetI(0x1131, r, r);
        _roWorld.SetI(0x1132, r, 4 + r);
    }
    for (i32x t = 1; t <= 2; t++)
    {
        _roWorld.SetI(0x2D08, t, 10);
        _roWorld.SetI(0x2D44, t, 5);
        _roWorld.SetI(0x2D45, t, 7);
    }
}
} // namespace

TEST(EquipmentSelection, StagesOfARace)
{
    TestGM_CWorld oWorld(GM2_MODE_Career);
    fn_vCatalogue(oWorld);
    ASSERT_EQ(oWorld.m_iFailures, 0);
    std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(GM2_MODE_Career, oWorld.Get());
    ASSERT_NE(poManager, nullptr);
    auto *poMode = dynamic_cast<GM2_CModeGameManager *>(poManager.get());
    ASSERT_NE(poMode, nullptr);
    auto *poCareer = dynamic_cast<E *>(poMode->m_fn_poGetProcess("Select equipment"));
    ASSERT_NE(poCareer, nullptr);
    EXPECT_TRUE(poCareer->m_fn_bIsLocked());

    // Stage 11: a flat individual time trial.
    oWorld.SetI(0x9505, 11, 2);
    oWorld.SetI(0x9506, 11, 1);
    // Stage 12: a time trial in the mountains, ridden on road equipment.
    oWorld.SetI(0x9505, 12, 2);
    oWorld.SetI(0x9506, 12, 3);
    struct SCase
    {
        bool m_bLocked;
        i32x m_iDivision2;
        i32x m_iRider, m_iFrame;
    } const aCases[] = {{true, 10, 1, 11}, {true, 10, 3, 10}, {false, 10, 1, 10}, {true, 11, 3, 11}};
    for (const SCase &c : aCases)
    {
        SCOPED_TRACE(c.m_iRider);
        oWorld.SetI(0x2D08, 2, c.m_iDivision2);
        E oSelection(c.m_bLocked);
        Plat_fn_vSrand(5);
        oSelection.m_fn_vSelectEquipment(11);
        const i32x iRow = 4 + c.m_iRider;
        EXPECT_EQ(oWorld.I(0x1803, iRow), 126);
        EXPECT_EQ(oWorld.I(0x1801, iRow), c.m_iFrame);
        // The front: a non-lenticular wheel of the team's brand.
        EXPECT_EQ(oWorld.I(0x5914, oWorld.I(0x1802, iRow)), 5);
        EXPECT_EQ(oWorld.I(0x5907, oWorld.I(0x1802, iRow)), 0);
        // No lenticular wheel of brand 5: position 5 mod 2 of the sorted rears (41, 40).
        EXPECT_EQ(oWorld.I(0x1804, iRow), 40);
        // The ordinary rows stay untouched.
        EXPECT_EQ(oWorld.I(0x1803, c.m_iRider), 0);
    }

    // The mountain time trial: road pieces; division 11 always takes the rear wheel's twin.
    oWorld.SetI(0x2D08, 2, 11);
    for (ui32x uiSeed = 1; uiSeed <= 30; uiSeed++)
    {
        Plat_fn_vSrand(uiSeed);
        TestGM_CLogCapture oCapture;
        poCareer->m_fn_vSelectEquipment(12);
        EXPECT_EQ(oWorld.I(0x1803, 1), 125);
        EXPECT_EQ(oWorld.I(0x1801, 1), 12);
        EXPECT_FALSE(oCapture.Has("No matos selected !"));
        EXPECT_TRUE(oCapture.Has("no matos in subset"));
        DBS_CAccessor oName(oWorld.Get(), 0x5905);
        for (i32x r = 3; r <= 4; r++)
        {
            const i32x iFront = oWorld.I(0x1802, r), iRear = oWorld.I(0x1804, r);
            ASSERT_GE(iRear, 50);
            ASSERT_LE(iRear, 54);
            EXPECT_STREQ(oName.szGet(EROW_Key, iFront), oName.szGet(EROW_Key, iRear));
        }
    }
}
