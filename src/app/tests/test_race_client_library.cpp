// The race client's script library as the program binds it: its owner answers the advertising
// questions from the shell's advertising zone, and a script's record of an element takes the
// visible targets up to the capacity it gives.
#include "app/InRaceClientOwner.h"
#include "app/MassiveAdClient.h"
#include "app/Zvm_Globals.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "net/Net_Argument.h"
#include "platform/m4d/MMT_Test.h"
#include "virtualmachine/VM_Parser.h"
#include <cstring>
#include <memory>
#include <string>
#include <gtest/gtest.h>

namespace
{
// Declared as the game's natives include declares them, so the record's call is checked too.
const char *const s_szScript = R"(
extern func i32x IRC_MMT_GetNumIE();
extern func i32x IRC_MMT_GetIEInfo(..);
extern func i32x IRC_MMT_GotoNextPub();
extern func i32x IRC_IsClientRunning();
class Info { var szx name; var i32x capacity; var i32x targets; var i32x list[]; var i32x written; };
export func i32x Fill(i32x element, i32x capacity) {
    var Info info;
    info = new Info;
    info.list = new i32x[8];
    info.capacity = capacity;
    IRC_MMT_GetIEInfo(element, info);
    return info.written * 1000 + info.targets * 10 + info.list[2];
}
export func i32x Count() { return IRC_MMT_GetNumIE(); }
export func i32x Tour() { return IRC_MMT_GotoNextPub(); }
export func i32x Running() { return IRC_IsClientRunning(); }
)";

i32x fn_iCall(VM_CParser &_roParser, const char *_szName, std::vector<Net_CArgument> _vecArgs)
{
    Net_CArgument oResult;
    _roParser.m_fn_iCallFunction(_szName, ui32x(_vecArgs.size()), _vecArgs.data(), &oResult);
    return oResult.Get_i32Value();
}

Net_CArgument I(i32x _iValue)
{
    Net_CArgument o;
    o.Set_i32Value(_iValue);
    return o;
}
} // namespace

TEST(RaceClientLibrary, TheAdvertisingQuestionsReadTheShellsZone)
{
    MMT_CScriptedLibrary oAds;
    MMT_fn_vSetLibrary(&oAds);
    // Reset however the test leaves, so a failure here never reaches the next test's library.
    struct SReset
    {
        ~SReset() { MMT_fn_vSetLibrary(nullptr); }
    } oReset;
    VM_CParser oParser;
    oParser.m_fn_vSetSizes(0x8000, 0x800, 2048);
    ASSERT_TRUE(oParser.m_fn_bCompileText("ads.cnd", s_szScript, strlen(s_szScript))) << oParser.m_fn_szGetLastError();
    InRaceClient_Library oLibrary(&oParser);
    CInRaceClientOwner oOwner(nullptr);
    oLibrary.m_fn_vSetOwner(&oOwner);
    // Without a zone: no elements, and the record is left alone.
    EXPECT_EQ(fn_iCall(oParser, "Count", {}), 0);
    EXPECT_EQ(fn_iCall(oParser, "Fill", {I(0), I(2)}), 0);
    {
        CMassiveAdClient oZone("Ruvuroz_Race", "MassiveAd");
        oZone.m_fn_vAddInventoryElement("Ruvuroz_Ad_01_Logo");
        oZone.m_fn_vAddInventoryElement("Ruvuroz_Ad_02_Banner");
        // Three visible targets among four records.
        oZone.m_fn_poGetElement(1)->m_fn_roGetTargets() = {{1, 640, 480, 30, 0.5f}, {0, 640, 480, 0, 0.0f}, {1, 640, 480, 12, 0.9f},
                                                            {1, 640, 480, 7, 0.1f}};
        EXPECT_EQ(fn_iCall(oParser, "Count", {}), 2);
        // Capacity 2: two pairs (30, 0.5) and (12, 0.9); four records.
        EXPECT_EQ(fn_iCall(oParser, "Fill", {I(1), I(2)}), 2000 + 40 + 12);
        EXPECT_EQ(fn_iCall(oParser, "Fill", {I(1), I(3)}), 3000 + 40 + 12);
        EXPECT_EQ(fn_iCall(oParser, "Fill", {I(2), I(3)}), 0);
        // The tour waits for the game world's; no race view runs.
        EXPECT_EQ(fn_iCall(oParser, "Tour", {}), 0);
        EXPECT_EQ(fn_iCall(oParser, "Running", {}), 0);
    }
}

TEST(RaceClientLibrary, MassiveAdOnTheCommandLineReachesTheScriptsAndTheClientRaces)
{
    for (i32x bVerbose : {1, 0})
    {
        g_bAdVerbose = bVerbose;
        CInRaceClientOwner oOwner(nullptr);
        InRaceClient_Library oLibrary(nullptr);
        oLibrary.m_fn_vSetOwner(&oOwner);
        Net_CArgument oResult;
        EXPECT_TRUE(oLibrary.m_fn_bCall("IRC_MMT_DebugVersion", 0, nullptr, &oResult));
        EXPECT_EQ(oResult.Get_i32Value(), bVerbose);
        // The client races made from now on keep the podium shown.
        EXPECT_EQ(IRC2_CAbstractRace::s_oSwitches.m_bMassiveAd, bVerbose);
    }
}
