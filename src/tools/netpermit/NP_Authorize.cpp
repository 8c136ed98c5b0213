// NetPermit's title authorisation: the registry's installation folder and executable, the
// firewall's list, and the questions and warnings of the interactive title.
#include "tools/netpermit/NP_Authorize.h"
#include "platform/Plat_Debug.h"
#include "platform/registry/Reg.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Adds installed titles to the Windows firewall's list of authorised applications. NP_fn_iRun
// passes each title to AuthorizeTitle, which opens the firewall profile, reads the title's folder
// and executable from the registry, and adds the joined path unless an enabled entry exists. A
// FirewallSession holds the COM start and the profile for one title, and its profile must be
// opened before the list can be queried or extended. Interactive titles answer through message
// boxes; quiet ones write a line only when they were added. The report target and the FormatTemp
// buffers are shared by the whole process.
const char *const s_szCaption = "XP Firewall Configuration";
const char *const s_szErrorCaption = "Error (XP Firewall Configuration)";

// Empty until NP_fn_vSetReport stores a function; while empty, lines go to standard error.
std::function<void(const char *)> s_fnReport;

void s_fn_vReport(const char *_szLine)
{
    if (s_fnReport)
        s_fnReport(_szLine);
    else
        fprintf(stderr, "%s\n", _szLine);
}

void s_fn_vWarning(const char *_szText) { Plat_fn_iMessageBox(_szText, s_szCaption, PLAT_MB_OK | PLAT_MB_ICONWARNING); }
void s_fn_vError(const char *_szText) { Plat_fn_iMessageBox(_szText, s_szErrorCaption, PLAT_MB_OK | PLAT_MB_ICONERROR); }

// Releases an interface when the step ends.
template <class TInterface>
struct TComGuard
{
    // Its address is handed to calls that write an interface pointer into it. It must be null at
    // that moment, since an earlier pointer would be overwritten without its Release.
    TInterface *m_poObject = nullptr;
    TComGuard() = default;
    TComGuard(const TComGuard &) = delete;
    TComGuard &operator=(const TComGuard &) = delete;
    ~TComGuard()
    {
        if (m_poObject)
            m_poObject->Release();
    }
};

// A system string of a multibyte text (length first, then conversion), freed when the step ends.
struct CWideString
{
    BSTR m_sText = nullptr;
    explicit CWideString(const char *_szText)
    {
        // The length -1 makes the conversion include the terminator, so "T" needs 2 characters. A
        // result of 0 is a failure and leaves m_sText null, which the callers test before use.
        i32x iLength = MultiByteToWideChar(CP_ACP, 0, _szText, -1, nullptr, 0);
        if (iLength <= 0)
            return;
        std::vector<OLECHAR> oWide(static_cast<size_t>(iLength));
        if (MultiByteToWideChar(CP_ACP, 0, _szText, -1, oWide.data(), iLength) == iLength)
            m_sText = SysAllocString(oWide.data());
    }
    // SysFreeString accepts null, so a failed conversion needs no case of its own.
    ~CWideString() { SysFreeString(m_sText); }
    CWideString(const CWideString &) = delete;
    CWideString &operator=(const CWideString &) = delete;
};

// A string value read with the full capacity; a value too long, of another kind of data or
// without its terminator inside the bytes read counts as failed.
bool s_fn_bReadString(HKEY _hKey, const char *_szName, char (&_a_cBuffer)[NP_MAX_PATH])
{
    // On entry this is the room in the buffer, afterwards the number of bytes stored. A text of
    // 259 characters just fits with its terminator; one of 260 needs 261 bytes and the query
    // fails.
    DWORD uiSize = NP_MAX_PATH;
    std::memset(_a_cBuffer, 0, sizeof(_a_cBuffer));
    if (RegQueryValueEx(_hKey, _szName, nullptr, nullptr, reinterpret_cast<BYTE *>(_a_cBuffer), &uiSize) != ERROR_SUCCESS)
        return false;
    // The terminator is searched only within the bytes the registry returned. The zeros from the
    // clearing above would otherwise make an unterminated value look complete.
    return uiSize > 0 && uiSize <= NP_MAX_PATH && std::memchr(_a_cBuffer, 0, uiSize) != nullptr;
}
} // namespace

const char *FormatTemp(const char *_szFormat, ...)
{
    static char s_a16_a8192_cBuffers[16][8192];
    static i32x s_iNext = 0;
    // The index moves before use, so the very first call takes buffer 1 and buffer 0 comes at the
    // sixteenth call.
    s_iNext = (s_iNext + 1) % 16;
    char *szBuffer = s_a16_a8192_cBuffers[s_iNext];
    va_list oArgs;
    va_start(oArgs, _szFormat);
    i32x iWritten = _szFormat ? vsnprintf(szBuffer, 8192, _szFormat, oArgs) : -1;
    va_end(oArgs);
    // Only a null format or a formatting error is negative. A text that is too long gives its full
    // length and stays in the buffer, cut to 8191 characters.
    if (iWritten < 0)
        szBuffer[0] = 0;
    return szBuffer;
}

// S_FALSE, the answer when COM is already running in the same model, also counts as success and
// needs its own CoUninitialize.
FirewallSession::FirewallSession()
{
    // A thread already in another model can still use the firewall, but that start is not
    // ours to undo: only a successful start is matched by CoUninitialize.
    m_bComInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

FirewallSession::~FirewallSession() { m_fn_vRelease(); }

// Manager and policy are needed only on the way to the profile, and their guards release them on
// every return. The profile itself is kept until m_fn_vRelease.
bool FirewallSession::m_fn_bOpenCurrentProfile()
{
    TComGuard<INetFwMgr> oManager;
    TComGuard<INetFwPolicy> oPolicy;
    void *pvManager = nullptr;
    if (FAILED(CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr, &pvManager)) || !pvManager)
        return false;
    oManager.m_poObject = static_cast<INetFwMgr *>(pvManager);
    if (FAILED(oManager.m_poObject->get_LocalPolicy(&oPolicy.m_poObject)) || !oPolicy.m_poObject)
        return false;
    INetFwProfile *poProfile = nullptr;
    // A failure here leaves a profile opened earlier in place. A success that yields null replaces
    // it and makes the method return false.
    if (FAILED(oPolicy.m_poObject->get_CurrentProfile(&poProfile)))
        return false;
    if (m_poProfile)
        m_poProfile->Release();
    m_poProfile = poProfile;
    return m_poProfile != nullptr;
}

// False covers both "no" and "could not tell": no profile, no list, no entry, a disabled entry or
// an unreadable flag. AuthorizeTitle then goes on to add the title.
bool FirewallSession::IsAuthorized(const char *_szPath)
{
    if (!m_poProfile)
        return false;
    CWideString oPath(_szPath);
    TComGuard<INetFwAuthorizedApplications> oList;
    TComGuard<INetFwAuthorizedApplication> oItem;
    if (!oPath.m_sText || FAILED(m_poProfile->get_AuthorizedApplications(&oList.m_poObject)) || !oList.m_poObject)
        return false;
    if (FAILED(oList.m_poObject->Item(oPath.m_sText, &oItem.m_poObject)) || !oItem.m_poObject)
        return false;
    VARIANT_BOOL bEnabled = VARIANT_FALSE;
    return SUCCEEDED(oItem.m_poObject->get_Enabled(&bEnabled)) && bEnabled != VARIANT_FALSE;
}

bool FirewallSession::AddAuthorizedApplication(const char *_szPath, const char *_szName)
{
    if (!m_poProfile)
        return false;
    CWideString oPath(_szPath), oName(_szName);
    TComGuard<INetFwAuthorizedApplications> oList;
    TComGuard<INetFwAuthorizedApplication> oApplication;
    if (!oPath.m_sText || !oName.m_sText)
        return false;
    if (FAILED(m_poProfile->get_AuthorizedApplications(&oList.m_poObject)) || !oList.m_poObject)
        return false;
    void *pvApplication = nullptr;
    if (FAILED(CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwAuthorizedApplication,
                                &pvApplication)) ||
        !pvApplication)
        return false;
    oApplication.m_poObject = static_cast<INetFwAuthorizedApplication *>(pvApplication);
    // The entry gets its path and name before it joins the list, and the first failing step skips
    // the rest. The guard then gives up this method's own reference.
    return SUCCEEDED(oApplication.m_poObject->put_ProcessImageFileName(oPath.m_sText)) &&
           SUCCEEDED(oApplication.m_poObject->put_Name(oName.m_sText)) && SUCCEEDED(oList.m_poObject->Add(oApplication.m_poObject));
}

// The profile must go before COM is closed. Both fields are cleared, so the destructor can call
// this again after an explicit call without releasing anything twice.
void FirewallSession::m_fn_vRelease()
{
    if (m_poProfile)
        m_poProfile->Release();
    m_poProfile = nullptr;
    if (m_bComInitialized)
        CoUninitialize();
    m_bComInitialized = false;
}

bool AuthorizeTitle(const char *_szTitle, bool _bQuiet, NP_EOutcome *_peOutcome)
{
    NP_EOutcome eOutcome = NP_eOutcome_NoFirewall;
    // Every return passes through here, so a caller that gave a pointer gets an outcome on each
    // path.
    auto fnEnd = [&](NP_EOutcome _eOutcome, bool _bResult) {
        if (_peOutcome)
            *_peOutcome = _eOutcome;
        return _bResult;
    };
    const char *szTitle = _szTitle ? _szTitle : "";
    FirewallSession oSession;
    // A system without this firewall is left alone, but that is not a success.
    if (!oSession.m_fn_bOpenCurrentProfile())
        return fnEnd(eOutcome, false);

    HKEY hKey = nullptr;
    std::string oKey = std::string("SOFTWARE\\Ostrane\\") + szTitle;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, oKey.c_str(), 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
    {
        if (!_bQuiet)
            s_fn_vError(FormatTemp("%s is not correctly installed ! ", szTitle));
        return fnEnd(NP_eOutcome_NotInstalled, false);
    }
    char a_cFolder[NP_MAX_PATH], a_cExe[NP_MAX_PATH];
    // "InstallDir" is read only when "GameDir" fails, and into the same buffer, which is cleared
    // first. A title without a usable folder counts as not installed.
    if (!s_fn_bReadString(hKey, "GameDir", a_cFolder) && !s_fn_bReadString(hKey, "InstallDir", a_cFolder))
    {
        RegCloseKey(hKey);
        if (!_bQuiet)
            s_fn_vError(FormatTemp("%s is not correctly installed ! ", szTitle));
        return fnEnd(NP_eOutcome_NotInstalled, false);
    }
    // The executable name is optional: a missing or unusable value falls back to the launcher.
    if (!s_fn_bReadString(hKey, "GameExe", a_cExe))
        std::strcpy(a_cExe, "PlayDock.exe");
    RegCloseKey(hKey);

    std::string oPath = std::string(a_cFolder) + "\\" + a_cExe;
    if (oSession.IsAuthorized(oPath.c_str()))
        return fnEnd(NP_eOutcome_AlreadyAuthorized, false);
    // A quiet title skips the question altogether. For the others, any answer except Yes declines,
    // and that returns true because the user's wish was followed.
    if (!_bQuiet &&
        Plat_fn_iMessageBox(FormatTemp("Do you want to authorize %s to access internet through windows firewall?", szTitle), s_szCaption,
                            PLAT_MB_YESNO | PLAT_MB_ICONQUESTION) != PLAT_IDYES)
    {
        s_fn_vWarning(FormatTemp("Windows will not authorize %s to access internet through its firewall!", szTitle));
        return fnEnd(NP_eOutcome_Declined, true);
    }
    bool bAdded = oSession.AddAuthorizedApplication(oPath.c_str(), szTitle);
    // The profile and COM are given back before the result box opens, so neither is held while the
    // user reads it.
    oSession.m_fn_vRelease();
    if (bAdded)
    {
        if (!_bQuiet)
            s_fn_vWarning(FormatTemp("Windows will now authorize %s to access internet through its firewall!", szTitle));
        else
            s_fn_vReport(FormatTemp("NetPermit: %s authorized in the firewall as %s", szTitle, oPath.c_str()));
        return fnEnd(NP_eOutcome_Added, true);
    }
    if (!_bQuiet)
        s_fn_vError(FormatTemp("Windows could not authorize %s to access internet through its firewall!", szTitle));
    return fnEnd(NP_eOutcome_NotAdded, false);
}

// Our installation's titles: the game and its launcher.
const char *const g_a_szNetPermitTitles[] = {"Zelvane Elite", "PlayDock"};
// Derived from the array, so a title added above is picked up without a second change.
const i32x g_iNumNetPermitTitles = i32x(sizeof(g_a_szNetPermitTitles) / sizeof(g_a_szNetPermitTitles[0]));

i32x NP_fn_iRun(const char *_szCommandLine, const char *const *_a_szTitles, i32x _iNumTitles)
{
    bool bNoFirewall = false;
    auto fnAuthorize = [&](const char *_szTitle, bool _bQuiet) {
        NP_EOutcome eOutcome = NP_eOutcome_NoFirewall;
        AuthorizeTitle(_szTitle, _bQuiet, &eOutcome);
        // The result of AuthorizeTitle is ignored and only a missing firewall is remembered.
        // Titles that are not installed or were refused leave the exit code at 0.
        bNoFirewall = bNoFirewall || eOutcome == NP_eOutcome_NoFirewall;
    };
    if (_szCommandLine && *_szCommandLine)
        fnAuthorize(_szCommandLine, false);
    for (i32x i = 0; _a_szTitles && i < _iNumTitles; ++i)
        fnAuthorize(_a_szTitles[i], true);
    // Checked after all titles, so the line appears once however many of them met the missing
    // firewall.
    if (bNoFirewall)
    {
        s_fn_vReport("NetPermit: this system has no Windows firewall; nothing was authorized.");
        return 1;
    }
    return 0;
}

// Passing nullptr empties the function and sends the lines back to standard error.
void NP_fn_vSetReport(std::function<void(const char *)> _fnReport) { s_fnReport = std::move(_fnReport); }
