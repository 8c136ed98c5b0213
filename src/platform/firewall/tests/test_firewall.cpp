// The firewall stand-in: no firewall by default; the recording firewall's list, failures and
// reference counts.
#include "platform/firewall/NetFw_Test.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
struct FirewallTest : testing::Test
{
    void SetUp() override { NetFw_fn_vReset(); }
    void TearDown() override
    {
        EXPECT_EQ(NetFw_fn_iGetLiveObjects(), 0);
        EXPECT_EQ(NetFw_fn_iGetLiveStrings(), 0);
        NetFw_fn_vReset();
    }
};

// Asks for the length first, then converts into a buffer of that size; the -1 length makes the
// terminator part of the count. The caller owns the result and must pass it to SysFreeString, or
// TearDown fails.
BSTR Wide(const char *_szText)
{
    std::vector<OLECHAR> oWide(size_t(MultiByteToWideChar(CP_ACP, 0, _szText, -1, nullptr, 0)));
    MultiByteToWideChar(CP_ACP, 0, _szText, -1, oWide.data(), i32x(oWide.size()));
    return SysAllocString(oWide.data());
}
} // namespace

TEST_F(FirewallTest, ThisSystemHasNoFirewall)
{
    // Starts as a non-null marker, so the null check below proves that the failing call cleared
    // it.
    void *pvManager = reinterpret_cast<void *>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr, &pvManager), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(pvManager, nullptr);
}

TEST_F(FirewallTest, ItemsReadTheirEntryAndAddReplacesIt)
{
    NetFw_fn_vInstallRecordingFirewall();
    NetFw_fn_vAddEntry("C:\\Game\\Game.exe", "Game", false);
    void *pvManager = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr, &pvManager), S_OK);
    INetFwMgr *poManager = static_cast<INetFwMgr *>(pvManager);
    INetFwPolicy *poPolicy = nullptr;
    INetFwProfile *poProfile = nullptr;
    INetFwAuthorizedApplications *poList = nullptr;
    ASSERT_EQ(poManager->get_LocalPolicy(&poPolicy), S_OK);
    ASSERT_EQ(poPolicy->get_CurrentProfile(&poProfile), S_OK);
    ASSERT_EQ(poProfile->get_AuthorizedApplications(&poList), S_OK);

    BSTR sPath = Wide("c:\\game\\GAME.EXE"), sName = Wide("Game"), sEmpty = Wide("");
    INetFwAuthorizedApplication *poItem = nullptr;
    ASSERT_EQ(poList->Item(sPath, &poItem), S_OK) << "paths compare without case";
    // Starts as true so that the false read back must come from the entry added above.
    VARIANT_BOOL bEnabled = VARIANT_TRUE;
    EXPECT_EQ(poItem->get_Enabled(&bEnabled), S_OK);
    EXPECT_EQ(bEnabled, VARIANT_FALSE);
    poItem->Release();

    void *pvApplication = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwAuthorizedApplication,
                               &pvApplication),
              S_OK);
    INetFwAuthorizedApplication *poNew = static_cast<INetFwAuthorizedApplication *>(pvApplication);
    EXPECT_EQ(poNew->put_ProcessImageFileName(sEmpty), E_INVALIDARG);
    EXPECT_EQ(poNew->put_Name(sEmpty), E_INVALIDARG);
    // With both setters refused, the application still has no path or name, and Add rejects it.
    EXPECT_EQ(poList->Add(poNew), E_INVALIDARG);
    EXPECT_EQ(poNew->put_ProcessImageFileName(sPath), S_OK);
    EXPECT_EQ(poNew->put_Name(sName), S_OK);
    EXPECT_EQ(poList->Add(poNew), S_OK);
    // The path differs from the first entry only in case, so Add replaces that entry instead of
    // making a second one, and the entry turns from disabled to enabled.
    ASSERT_EQ(NetFw_fn_roGetEntries().size(), 1u);
    EXPECT_TRUE(NetFw_fn_roGetEntries()[0].m_bEnabled);
    ASSERT_EQ(NetFw_fn_roGetAdded().size(), 1u);
    EXPECT_EQ(NetFw_fn_roGetAdded()[0].m_oPath, "c:\\game\\GAME.EXE");

    NetFw_fn_vFail(NETFW_STEP_ADD, true);
    EXPECT_EQ(poList->Add(poNew), E_FAIL);
    // A count of 0 from each Release shows that nothing else, such as the list after Add, still
    // holds a reference.
    for (NetFw_IObject *poObject : std::vector<NetFw_IObject *>{poNew, poList, poProfile, poPolicy, poManager})
        EXPECT_EQ(poObject->Release(), 0u);
    for (BSTR s : {sPath, sName, sEmpty})
        SysFreeString(s);
}

TEST_F(FirewallTest, ComDepthCountsOnlySuccessfulStarts)
{
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(NetFw_fn_iGetComDepth(), 1);
    CoUninitialize();
    NetFw_fn_vSetInitializeResult(RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(NetFw_fn_iGetComDepth(), 0);
}

TEST_F(FirewallTest, WideConversionAnswersLengthFirst)
{
    // Three characters and the terminator make 4.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab\xE9", -1, nullptr, 0), 4);
    OLECHAR a_wBuffer[4];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab\xE9", -1, a_wBuffer, 3), 0) << "too small";
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab\xE9", -1, a_wBuffer, 4), 4);
    EXPECT_EQ(a_wBuffer[2], OLECHAR(0xE9));
    EXPECT_EQ(a_wBuffer[3], OLECHAR(0));
}
