// The firewall stand-in: no firewall by default, or a recording firewall whose list of
// authorised applications tests fill and read.
#include "platform/firewall/NetFw_Test.h"
#include <cctype>
#include <cstring>
#include <set>

// Plays the part of COM and its firewall objects, with one shared state behind all of them. A
// caller gets the manager from CoCreateInstance and walks through policy and profile to the list
// of applications, where it looks up an image or adds a new application object. Each step can be
// made to fail by a switch in the state. The objects carry no list of their own: lookups and
// additions go to the shared entries, which the NetFw_fn functions fill, read and reset. Counters
// of objects, strings and COM starts let a test check that everything was given back.
const GUID CLSID_NetFwMgr = {0x304CE942, 0x6E39, 0x40D8, {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
const GUID CLSID_NetFwAuthorizedApplication = {0xEC9846B3, 0x2762, 0x4A6B, {0xA2, 0x14, 0x6A, 0xCB, 0x60, 0x34, 0x62, 0xD2}};
const GUID IID_INetFwMgr = {0x5A56E7F0, 0x0001, 0x4E46, {0x5A, 0x56, 0x4E, 0x46, 0x57, 0x4D, 0x47, 0x52}};
const GUID IID_INetFwAuthorizedApplication = {0x5A56E7F0, 0x0002, 0x4E46, {0x5A, 0x56, 0x4E, 0x46, 0x57, 0x41, 0x41, 0x50}};

namespace
{
// Everything that outlives a single object is kept here. m_oEntries is the present list, while
// m_oAdded logs each successful Add, so adding one image twice leaves one entry but two log items.
struct SState
{
    bool m_bInstalled = false;
    std::vector<NetFw_SEntry> m_oEntries;
    std::vector<NetFw_SEntry> m_oAdded;
    bool m_a_bFail[NETFW_STEP_COUNT] = {};
    HRESULT m_hInitialize = S_OK;
    i32x m_iLiveObjects = 0;
    i32x m_iComDepth = 0;
    // Strings handed out and not yet freed; the set gives the live count and tells SysFreeString
    // which pointers are its own.
    std::set<BSTR> m_oStrings;
};

// The state is built on first use, so it also works for a caller that runs during static
// initialisation.
SState &s_fn_roState()
{
    static SState s_oState;
    return s_oState;
}

bool s_fn_bSameGuid(const GUID &_roA, const GUID &_roB) { return std::memcmp(&_roA, &_roB, sizeof(GUID)) == 0; }

// A null text gives an empty string, and a character above 255 becomes '?'. Up to 255 this undoes
// MultiByteToWideChar below: byte 0xE9 is widened to 0x00E9 and comes back as 0xE9.
std::string s_fn_oNarrow(const OLECHAR *_szText)
{
    std::string oText;
    for (const OLECHAR *p = _szText; p && *p; ++p)
        oText += *p < 256 ? char(*p) : '?';
    return oText;
}

std::string s_fn_oLower(const std::string &_roText)
{
    std::string oText = _roText;
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (char &c : oText)
        c = char(std::tolower((unsigned char)c));
    return oText;
}

// Compares without regard to case and returns the first match or null. The pointer goes into the
// vector, so it must not be kept across anything that adds or clears entries.
NetFw_SEntry *s_fn_poFindEntry(const std::string &_roPath)
{
    for (NetFw_SEntry &roEntry : s_fn_roState().m_oEntries)
        if (s_fn_oLower(roEntry.m_oPath) == s_fn_oLower(_roPath))
            return &roEntry;
    return nullptr;
}

// Reference counting shared by all the objects. A new object starts with one reference that
// belongs to whoever created it, and the constructor and destructor keep the live count.
template <class TInterface>
struct TObject : TInterface
{
    TObject() { ++s_fn_roState().m_iLiveObjects; }
    ~TObject() override { --s_fn_roState().m_iLiveObjects; }
    ui32x AddRef() override { return ++m_uiReferences; }
    ui32x Release() override
    {
        // The count is copied first because the member no longer exists after the delete.
        ui32x uiLeft = --m_uiReferences;
        if (uiLeft == 0)
            delete this;
        return uiLeft;
    }
    ui32x m_uiReferences = 1;
};

struct CApplication : TObject<INetFwAuthorizedApplication>
{
    // An item of the list reads its entry's state; a new object carries its own.
    std::string m_oPath, m_oName;
    bool m_bFromList = false;
    HRESULT get_Enabled(VARIANT_BOOL *_pbEnabled) override
    {
        if (!_pbEnabled)
            return E_POINTER;
        if (s_fn_roState().m_a_bFail[NETFW_STEP_ENABLED])
            return E_FAIL;
        // A listed item looks its entry up again by path on each call, so it follows later changes
        // and reads as disabled once the entry is gone. A new object is always enabled.
        const NetFw_SEntry *poEntry = m_bFromList ? s_fn_poFindEntry(m_oPath) : nullptr;
        *_pbEnabled = !m_bFromList || (poEntry && poEntry->m_bEnabled) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_ProcessImageFileName(BSTR _sPath) override
    {
        if (!_sPath || !*_sPath)
            return E_INVALIDARG;
        // Changes only this object. For a listed item the entry keeps its path, and get_Enabled
        // then looks for the new one.
        m_oPath = s_fn_oNarrow(_sPath);
        return S_OK;
    }
    HRESULT put_Name(BSTR _sName) override
    {
        if (!_sName || !*_sName)
            return E_INVALIDARG;
        m_oName = s_fn_oNarrow(_sName);
        return S_OK;
    }
};

struct CApplications : TObject<INetFwAuthorizedApplications>
{
    HRESULT Item(BSTR _sPath, INetFwAuthorizedApplication **_ppoApplication) override
    {
        if (!_ppoApplication)
            return E_POINTER;
        *_ppoApplication = nullptr;
        // A null path is narrowed to an empty one, so it matches only an entry that was added with
        // an empty path.
        const NetFw_SEntry *poEntry = s_fn_poFindEntry(s_fn_oNarrow(_sPath));
        if (!poEntry)
            return HRESULT_FROM_WIN32_FILE_NOT_FOUND;
        // The item copies path and name instead of pointing at the entry, and the caller owns its
        // single reference.
        CApplication *poItem = new CApplication;
        poItem->m_oPath = poEntry->m_oPath;
        poItem->m_oName = poEntry->m_oName;
        poItem->m_bFromList = true;
        *_ppoApplication = poItem;
        return S_OK;
    }
    HRESULT Add(INetFwAuthorizedApplication *_poApplication) override
    {
        SState &roState = s_fn_roState();
        if (roState.m_a_bFail[NETFW_STEP_ADD])
            return E_FAIL;
        // Only application objects of this file's own class are accepted, and both path and name
        // must have been set. The object is copied into an entry, so no reference to it is kept.
        CApplication *poApplication = dynamic_cast<CApplication *>(_poApplication);
        if (!poApplication || poApplication->m_oPath.empty() || poApplication->m_oName.empty())
            return E_INVALIDARG;
        NetFw_SEntry oEntry = {poApplication->m_oPath, poApplication->m_oName, true};
        // Adding a listed image replaces its entry, enabled again.
        if (NetFw_SEntry *poOld = s_fn_poFindEntry(oEntry.m_oPath))
            *poOld = oEntry;
        else
            roState.m_oEntries.push_back(oEntry);
        // Logged for a replacement as well as for a new entry; a refused Add returns earlier and
        // leaves no trace.
        roState.m_oAdded.push_back(oEntry);
        return S_OK;
    }
};

struct CProfile : TObject<INetFwProfile>
{
    HRESULT get_AuthorizedApplications(INetFwAuthorizedApplications **_ppoApplications) override
    {
        if (!_ppoApplications)
            return E_POINTER;
        *_ppoApplications = nullptr;
        if (s_fn_roState().m_a_bFail[NETFW_STEP_APPLICATIONS])
            return E_FAIL;
        *_ppoApplications = new CApplications;
        return S_OK;
    }
};

struct CPolicy : TObject<INetFwPolicy>
{
    HRESULT get_CurrentProfile(INetFwProfile **_ppoProfile) override
    {
        if (!_ppoProfile)
            return E_POINTER;
        *_ppoProfile = nullptr;
        SState &roState = s_fn_roState();
        if (roState.m_a_bFail[NETFW_STEP_CURRENT_PROFILE])
            return E_FAIL;
        // This switch yields success with a null profile, a case distinct from the E_FAIL above,
        // so callers have to check the pointer as well as the result.
        if (!roState.m_a_bFail[NETFW_STEP_NULL_PROFILE])
            *_ppoProfile = new CProfile;
        return S_OK;
    }
};

struct CManager : TObject<INetFwMgr>
{
    HRESULT get_LocalPolicy(INetFwPolicy **_ppoPolicy) override
    {
        if (!_ppoPolicy)
            return E_POINTER;
        *_ppoPolicy = nullptr;
        if (s_fn_roState().m_a_bFail[NETFW_STEP_LOCAL_POLICY])
            return E_FAIL;
        *_ppoPolicy = new CPolicy;
        return S_OK;
    }
};
} // namespace

HRESULT CoInitializeEx(void *, DWORD)
{
    SState &roState = s_fn_roState();
    // Only a successful start counts, S_FALSE included, because COM wants one CoUninitialize for
    // each success and none for a failure.
    if (SUCCEEDED(roState.m_hInitialize))
        ++roState.m_iComDepth;
    return roState.m_hInitialize;
}

void CoUninitialize() { --s_fn_roState().m_iComDepth; }

HRESULT CoCreateInstance(REFCLSID _roClass, void *_pOuter, DWORD, REFIID _roInterface, void **_ppvObject)
{
    if (!_ppvObject)
        return E_POINTER;
    *_ppvObject = nullptr;
    SState &roState = s_fn_roState();
    // Without the recording firewall every class is unknown, as on a system without one.
    // Aggregation gets the same answer.
    if (!roState.m_bInstalled || _pOuter)
        return REGDB_E_CLASSNOTREG;
    if (s_fn_bSameGuid(_roClass, CLSID_NetFwMgr))
    {
        if (!s_fn_bSameGuid(_roInterface, IID_INetFwMgr))
            return E_NOINTERFACE;
        *_ppvObject = static_cast<INetFwMgr *>(new CManager);
        return S_OK;
    }
    if (s_fn_bSameGuid(_roClass, CLSID_NetFwAuthorizedApplication))
    {
        if (!s_fn_bSameGuid(_roInterface, IID_INetFwAuthorizedApplication))
            return E_NOINTERFACE;
        if (roState.m_a_bFail[NETFW_STEP_CREATE_APPLICATION])
            return E_OUTOFMEMORY;
        *_ppvObject = static_cast<INetFwAuthorizedApplication *>(new CApplication);
        return S_OK;
    }
    return REGDB_E_CLASSNOTREG;
}

BSTR SysAllocString(const OLECHAR *_szText)
{
    if (!_szText)
        return nullptr;
    size_t uiLength = 0;
    while (_szText[uiLength])
        ++uiLength;
    // The length leaves out the terminator, so one more is allocated and copied along. An empty
    // text still gives a real string that has to be freed.
    BSTR sCopy = new OLECHAR[uiLength + 1];
    std::memcpy(sCopy, _szText, (uiLength + 1) * sizeof(OLECHAR));
    s_fn_roState().m_oStrings.insert(sCopy);
    return sCopy;
}

void SysFreeString(BSTR _sText)
{
    // Null and pointers that are not in the set are ignored; erase returns 1 only for a live
    // string from SysAllocString.
    if (_sText && s_fn_roState().m_oStrings.erase(_sText))
        delete[] _sText;
}

i32x MultiByteToWideChar(UINT, DWORD, const char *_szSource, i32x _iSourceLength, OLECHAR *_szDest, i32x _iDestLength)
{
    if (!_szSource || _iSourceLength == 0 || _iSourceLength < -1 || _iDestLength < 0)
        return 0;
    // With -1 the terminator is counted and copied: "abc" gives 4. With an explicit length of 3 it
    // gives 3, and no terminator is written.
    size_t uiCount = _iSourceLength == -1 ? std::strlen(_szSource) + 1 : size_t(_iSourceLength);
    if (uiCount > 0x7FFFFFFF)
        return 0;
    // With no destination or no room offered, the call only tells the size needed, which callers
    // use to allocate before a second call.
    if (!_szDest || _iDestLength == 0)
        return i32x(uiCount);
    // A destination that is too short is left untouched and 0 is returned, not a cut text.
    if (size_t(_iDestLength) < uiCount)
        return 0;
    // Code page and flags play no part: each byte becomes one wide character. The unsigned cast
    // keeps bytes above 127 from being extended with their sign.
    for (size_t i = 0; i < uiCount; ++i)
        _szDest[i] = OLECHAR((unsigned char)_szSource[i]);
    return i32x(uiCount);
}

void NetFw_fn_vReset()
{
    // The counts of live objects and strings are left alone, because what is still held will be
    // released later and must be subtracted from the true number.
    SState &roState = s_fn_roState();
    roState.m_bInstalled = false;
    roState.m_oEntries.clear();
    roState.m_oAdded.clear();
    std::fill(std::begin(roState.m_a_bFail), std::end(roState.m_a_bFail), false);
    roState.m_hInitialize = S_OK;
    roState.m_iComDepth = 0;
}

void NetFw_fn_vInstallRecordingFirewall() { s_fn_roState().m_bInstalled = true; }

void NetFw_fn_vAddEntry(const char *_szPath, const char *_szName, bool _bEnabled)
{
    // Appends without looking for the same path, so of two equal entries lookups find the first.
    // Nothing is written to the log of additions.
    s_fn_roState().m_oEntries.push_back({_szPath ? _szPath : "", _szName ? _szName : "", _bEnabled});
}

// This and the next function return the live vectors and not copies, so a held reference shows
// later additions and is emptied by a reset.
const std::vector<NetFw_SEntry> &NetFw_fn_roGetEntries() { return s_fn_roState().m_oEntries; }
const std::vector<NetFw_SEntry> &NetFw_fn_roGetAdded() { return s_fn_roState().m_oAdded; }
void NetFw_fn_vFail(NetFw_EStep _eStep, bool _bFail)
{
    // The range check keeps NETFW_STEP_COUNT itself, which is a valid enum value, from writing
    // past the array.
    if (_eStep >= 0 && _eStep < NETFW_STEP_COUNT)
        s_fn_roState().m_a_bFail[_eStep] = _bFail;
}
void NetFw_fn_vSetInitializeResult(HRESULT _hResult) { s_fn_roState().m_hInitialize = _hResult; }
i32x NetFw_fn_iGetLiveObjects() { return s_fn_roState().m_iLiveObjects; }
i32x NetFw_fn_iGetLiveStrings() { return i32x(s_fn_roState().m_oStrings.size()); }
// Zero means that successful starts and CoUninitialize calls balance; a negative number means more
// of the latter.
i32x NetFw_fn_iGetComDepth() { return s_fn_roState().m_iComDepth; }
