// What tests do to the firewall stand-in: install a recording firewall with entries, make
// its calls fail, and read what was added and what is still alive.
#pragma once
#include "platform/firewall/NetFw.h"
#include <string>
#include <vector>

struct NetFw_SEntry
{
    std::string m_oPath; // narrowed back from the wide image path
    std::string m_oName;
    bool m_bEnabled;
};

// Back to this system's state: no firewall, COM starts normally, no failures.
void NetFw_fn_vReset();
// A firewall with an empty list of authorised applications.
void NetFw_fn_vInstallRecordingFirewall();
void NetFw_fn_vAddEntry(const char *_szPath, const char *_szName, bool _bEnabled);
const std::vector<NetFw_SEntry> &NetFw_fn_roGetEntries();
// Every successful Add, in order.
const std::vector<NetFw_SEntry> &NetFw_fn_roGetAdded();

enum NetFw_EStep
{
    NETFW_STEP_LOCAL_POLICY,       // INetFwMgr::get_LocalPolicy
    NETFW_STEP_CURRENT_PROFILE,    // INetFwPolicy::get_CurrentProfile
    NETFW_STEP_NULL_PROFILE,       // get_CurrentProfile succeeds with no profile
    NETFW_STEP_APPLICATIONS,       // INetFwProfile::get_AuthorizedApplications
    NETFW_STEP_CREATE_APPLICATION, // CoCreateInstance of the authorised application
    NETFW_STEP_ENABLED,            // get_Enabled
    NETFW_STEP_ADD,                // INetFwAuthorizedApplications::Add
    NETFW_STEP_COUNT
};
void NetFw_fn_vFail(NetFw_EStep _eStep, bool _bFail);
// The answer of the next CoInitializeEx calls (S_OK by default).
void NetFw_fn_vSetInitializeResult(HRESULT _hResult);

// Firewall objects and system strings not yet released, and CoInitializeEx successes not yet
// matched by CoUninitialize.
i32x NetFw_fn_iGetLiveObjects();
i32x NetFw_fn_iGetLiveStrings();
i32x NetFw_fn_iGetComDepth();
