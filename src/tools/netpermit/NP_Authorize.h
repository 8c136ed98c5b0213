// NetPermit: adds the maker's installed games to the Windows firewall's authorised
// applications, asking before the title named on the command line, silently for the list.
// Message boxes only; the registry and the firewall are the platform's stand-ins.
#pragma once
#include "platform/firewall/NetFw.h"
#include <functional>

#define NP_MAX_PATH 260

// printf-style formatting into the next of 16 rotating 8192-byte buffers; a result stays
// valid for the next 15 calls; a formatting error gives "".
const char *FormatTemp(const char *_szFormat, ...) __attribute__((format(printf, 1, 2)));

// One COM start and the current firewall profile, released when the session ends.
class FirewallSession
{
public:
    FirewallSession();
    ~FirewallSession();
    FirewallSession(const FirewallSession &) = delete;
    FirewallSession &operator=(const FirewallSession &) = delete;

    bool m_fn_bOpenCurrentProfile();
    bool IsAuthorized(const char *_szPath);
    bool AddAuthorizedApplication(const char *_szPath, const char *_szName);
    void m_fn_vRelease();

private:
    bool m_bComInitialized = false;
    INetFwProfile *m_poProfile = nullptr;
};

// How AuthorizeTitle ended.
enum NP_EOutcome
{
    NP_eOutcome_NoFirewall,
    NP_eOutcome_NotInstalled,
    NP_eOutcome_AlreadyAuthorized,
    NP_eOutcome_Declined,
    NP_eOutcome_Added,
    NP_eOutcome_NotAdded
};

// True when the title is authorised now or the user declined; false when it could not be
// (no firewall on this system, not installed, the firewall refused) or needed nothing.
bool AuthorizeTitle(const char *_szTitle, bool _bQuiet, NP_EOutcome *_peOutcome = nullptr);

// The titles authorised silently after the command line's, in order.
extern const char *const g_a_szNetPermitTitles[];
extern const i32x g_iNumNetPermitTitles;

// The whole program: the command line's title (when not empty), then each listed title.
// Returns the exit code: non-zero when this system has no Windows firewall.
i32x NP_fn_iRun(const char *_szCommandLine, const char *const *_a_szTitles, i32x _iNumTitles);

// Where the program's own lines go (standard error by default); tests read them.
void NP_fn_vSetReport(std::function<void(const char *)> _fnReport);
