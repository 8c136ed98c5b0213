// Form and recuperation: the Season's recovery, the 89.9 hold of the programme, the
// recuperation states and the effort shift after a race day.
#include "gamemanager/GameModes.h"
#include "gamemanager/Process_Forme.h"
#include "gamemanager/tests/GM_Fixture.h"

using F = GM2_CGameProcess_Forme;
using R = GM2_CGameProcess_ComputeRecuperation;

TEST(Forme, SeasonRecoveryAndProgrammeHold)
{
    EXPECT_NEAR(F::s_fn_fSeasonForm(15.0f, 0.0f, 1), 15.2f, 1e-4f);
    EXPECT_NEAR(F::s_fn_fSeasonForm(15.0f, 0.0f, 3), 15.6f, 1e-4f);
    EXPECT_FLOAT_EQ(F::s_fn_fSeasonForm(100.0f, 40.0f, 1), 100.0f);
    EXPECT_NEAR(F::s_fn_fSeasonForm(15.0f, 60.0f, 1), 16.0f, 1e-4f);

    struct SCase
    {
        f32x m_fForm, m_fDelta;
        bool m_bNearPeak;
        f32x m_fResult;
    } const aCases[] = {{89.9f, 5.0f, false, 89.9f}, {85.0f, 50.0f, false, 89.9f}, {85.0f, 50.0f, true, 100.0f},
                        {95.0f, -1.0f, false, 94.0f}, {95.0f, 2.0f, false, 89.9f}, {1.0f, -3.0f, false, 0.0f},
                        {99.0f, 3.0f, true, 100.0f}};
    for (const SCase &c : aCases)
        EXPECT_FLOAT_EQ(F::s_fn_fProgrammeForm(c.m_fForm, c.m_fDelta, c.m_bNearPeak), c.m_fResult) << c.m_fForm << " " << c.m_fDelta;
}

TEST(Forme, RecuperationStates)
{
    // recup, form, stage number, D, P, A -> key. S = 4 exactly is index 0.
    struct SCase
    {
        f32x m_fRecup, m_fForm;
        i32x m_iNumber;
        f32x m_fDay, m_fPrevious, m_fAccumulated;
        i32x m_iKey;
    } const aCases[] = {
        {50.0f, 70.0f, 0, 0.0f, 0.0f, 400.0f, 1},   // S = 4: index 0
        {50.0f, 70.0f, 0, 0.0f, 0.0f, 401.0f, 2},   // S just above 4: index 1
        {50.0f, 70.0f, 0, 0.0f, 0.0f, 10050.0f, 6}, // S = 100.5: index 7
        {50.0f, 95.0f, 0, 0.0f, 0.0f, 401.0f, 1},   // form 90 and above: one less
        {50.0f, 10.0f, 0, 0.0f, 0.0f, 0.0f, 4},     // no effort, form below 15: index 4
        {50.0f, 50.0f, 0, 0.0f, 0.0f, 0.0f, 2},     // form below 60: index 1
    };
    for (size_t i = 0; i < std::size(aCases); i++)
    {
        const auto &c = aCases[i];
        EXPECT_EQ(R::m_fn_iGetRecupState(c.m_fRecup, c.m_fForm, c.m_iNumber, c.m_fDay, c.m_fPrevious, c.m_fAccumulated), c.m_iKey) << i;
    }
    // Stage number 10 at full recuperation adds 1.9: 1.9 + 1 + 2 + 1 = 5.9, index 1 -> key 2.
    EXPECT_EQ(R::m_fn_iGetRecupState(90.0f, 70.0f, 10, 30.0f, 30.0f, 100.0f), 2);
    // At the lowest recuperation it adds 5.7: 9.7, index 2 -> key 3.
    EXPECT_EQ(R::m_fn_iGetRecupState(50.0f, 70.0f, 10, 30.0f, 30.0f, 100.0f), 3);
}

TEST(Forme, RecuperationShiftsTheEffortsOfRidersWhoDidNotRace)
{
    TestGM_CWorld oWorld(GM2_MODE_Career);
    for (i32x r = 1; r <= 4; r++)
        oWorld.SetF(0x1158, r, 30.0f), oWorld.SetF(0x115D, r, 0.0f), oWorld.SetF(0x115B, r, 12.0f), oWorld.SetF(0x115C, r, 5.0f);
    std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(GM2_MODE_Career, oWorld.Get());
    R oRecup;
    oRecup.m_fn_vCompute(0);
    for (i32x r = 1; r <= 4; r++)
    {
        EXPECT_EQ(oWorld.I(0x116D, r), 7);
        EXPECT_FLOAT_EQ(oWorld.F(0x1158, r), 30.0f);
        EXPECT_FLOAT_EQ(oWorld.F(0x115B, r), 0.0f);
        EXPECT_FLOAT_EQ(oWorld.F(0x115C, r), 5.0f);
    }
}
