// The advertising library stand-in: offline by default, a scripted library when installed.
#include "platform/m4d/MMT_Test.h"
#include <gtest/gtest.h>

// Checks the MMT_ calls against the offline library and then a scripted one; the installed pointer
// is global, so a test that installs a local library has to restore the offline one before that
// object goes out of scope.
TEST(AdLibrary, OfflineByDefault)
{
    MMT_HANDLE hZone = 0;
    EXPECT_EQ(MMT_Initialize("zelvane_pc_eu", 0), 0);
    EXPECT_NE(MMT_NetUpdate(16), 0);
    EXPECT_NE(MMT_GetZoneHeaders("Ruvuroz_Race", &hZone), 0);
    EXPECT_EQ(hZone, 0u);
    EXPECT_EQ(MMT_GetName(1), nullptr);
}

TEST(AdLibrary, ScriptedAnswersAndStatusesInTurn)
{
    MMT_CScriptedLibrary oLibrary;
    // Two queued results serve three calls; the third gets the default 0.
    oLibrary.m_oResults["MMT_NetUpdate"] = {1, 0};
    oLibrary.m_oStatuses[7] = {2, 2, 1};
    MMT_fn_vSetLibrary(&oLibrary);
    EXPECT_EQ(MMT_NetUpdate(5), 1);
    EXPECT_EQ(MMT_NetUpdate(6), 0);
    EXPECT_EQ(MMT_NetUpdate(7), 0);
    i32x iStatus = 0;
    // The fourth read repeats the last queued status.
    for (i32x iExpected : {2, 2, 1, 1})
    {
        EXPECT_EQ(MMT_GetStatus(7, &iStatus), 0);
        EXPECT_EQ(iStatus, iExpected);
    }
    MMT_HANDLE hA = 0, hB = 0;
    MMT_GetTargetHandle("A", &hA);
    MMT_GetTargetHandle("B", &hB);
    EXPECT_NE(hA, hB);
    EXPECT_EQ(oLibrary.m_fn_iCount("MMT_GetStatus"), 4);
    EXPECT_EQ(oLibrary.m_oElapsed, (std::vector<ui32x>{5, 6, 7}));
    MMT_fn_vSetLibrary(nullptr);
    EXPECT_NE(MMT_NetUpdate(1), 0);
}
