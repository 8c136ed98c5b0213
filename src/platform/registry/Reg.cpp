// The in-memory registry: one map of keys by root and upper-case path, handles for open keys.
#include "platform/registry/Reg_Test.h"
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Imitates the Windows registry calls on maps held in memory. Setup functions and Reg calls alike
// turn a parent handle and a subkey into one normalised name, and that name indexes the key map.
// An open handle stands for the name, not the key's contents, so each query looks the key up
// afresh. Opening never creates a key, so keys have to be set up first.
struct SValue
{
    DWORD m_uiType = REG_NONE;
    std::vector<BYTE> m_oData;
};

struct SState
{
    // Key: root, '\', upper-case path without leading, trailing or doubled separators.
    std::map<std::string, std::map<std::string, SValue>> m_oKeys;
    std::map<uintptr_t, std::string> m_oOpen;
    uintptr_t m_uiNextHandle = 0x4000;
};

SState &s_fn_roState()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static SState s_oState;
    return s_oState;
}

std::string s_fn_oUpper(const char *_szText)
{
    std::string oText = _szText ? _szText : "";
    for (char &c : oText)
        c = char(std::toupper((unsigned char)c));
    return oText;
}

bool s_fn_bIsRoot(HKEY _hKey)
{
    return _hKey == HKEY_CLASSES_ROOT || _hKey == HKEY_CURRENT_USER || _hKey == HKEY_LOCAL_MACHINE;
}

// The full name of a key below a root or an open key; false for an unknown parent.
bool s_fn_bFullName(HKEY _hParent, const char *_szSubKey, std::string &_roName)
{
    SState &roState = s_fn_roState();
    // A root's name is its handle value in decimal, with no separator, so the first '\' always
    // ends the root part.
    if (s_fn_bIsRoot(_hParent))
        _roName = std::to_string(reinterpret_cast<uintptr_t>(_hParent));
    else
    {
        auto it = roState.m_oOpen.find(reinterpret_cast<uintptr_t>(_hParent));
        if (it == roState.m_oOpen.end())
            return false;
        _roName = it->second;
    }
    std::string oPart;
    // Empty parts are dropped: "\Software\\Foo\" appends "\SOFTWARE\FOO". The terminator is
    // handled like a separator so that the last part is added too, and an empty subkey gives the
    // parent's own name.
    for (const char *p = _szSubKey ? _szSubKey : "";; ++p)
    {
        if (*p == '\\' || *p == 0)
        {
            if (!oPart.empty())
            {
                _roName += '\\';
                _roName += s_fn_oUpper(oPart.c_str());
            }
            oPart.clear();
            if (*p == 0)
                break;
        }
        else
            oPart += *p;
    }
    return true;
}

// For root\A\B this makes root, root\A and root\A\B. Indexing the map leaves the values of
// existing keys alone.
void s_fn_vMakeKey(const std::string &_roName)
{
    // Every level exists once a deeper one does.
    for (size_t uiAt = _roName.find('\\'); uiAt != std::string::npos; uiAt = _roName.find('\\', uiAt + 1))
        s_fn_roState().m_oKeys[_roName.substr(0, uiAt)];
    s_fn_roState().m_oKeys[_roName];
}
} // namespace

LONG RegOpenKeyEx(HKEY _hKey, const char *_szSubKey, DWORD, REGSAM, HKEY *_phResult)
{
    if (!_phResult)
        return ERROR_INVALID_PARAMETER;
    *_phResult = nullptr;
    std::string oName;
    if (!s_fn_bFullName(_hKey, _szSubKey, oName))
        return ERROR_INVALID_HANDLE;
    SState &roState = s_fn_roState();
    // This holds for a root as well: it opens only once it or something below it has been created.
    if (!roState.m_oKeys.count(oName))
        return ERROR_FILE_NOT_FOUND;
    uintptr_t uiHandle = roState.m_uiNextHandle;
    roState.m_uiNextHandle += 4;
    roState.m_oOpen[uiHandle] = oName;
    *_phResult = reinterpret_cast<HKEY>(uiHandle);
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY _hKey, const char *_szValueName, DWORD *, DWORD *_puiType, BYTE *_pData, DWORD *_puiSize)
{
    SState &roState = s_fn_roState();
    std::string oName;
    if (!s_fn_bFullName(_hKey, "", oName))
        return ERROR_INVALID_HANDLE;
    auto itKey = roState.m_oKeys.find(oName);
    if (itKey == roState.m_oKeys.end())
        return ERROR_FILE_NOT_FOUND;
    auto itValue = itKey->second.find(s_fn_oUpper(_szValueName));
    if (itValue == itKey->second.end())
        return ERROR_FILE_NOT_FOUND;
    const SValue &roValue = itValue->second;
    if (_puiType)
        *_puiType = roValue.m_uiType;
    // The type has already been stored when this fails.
    if (_pData && !_puiSize)
        return ERROR_INVALID_PARAMETER;
    DWORD uiSize = DWORD(roValue.m_oData.size());
    if (!_puiSize)
        return ERROR_SUCCESS;
    if (_pData)
    {
        // The caller learns the size needed and no data is copied: "abc" set as a string takes 4
        // bytes, so a buffer of 3 gets ERROR_MORE_DATA and 4.
        if (*_puiSize < uiSize)
        {
            *_puiSize = uiSize;
            return ERROR_MORE_DATA;
        }
        // An empty vector may have a null data pointer, which memcpy must not be given.
        if (uiSize)
            std::memcpy(_pData, roValue.m_oData.data(), uiSize);
    }
    *_puiSize = uiSize;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY _hKey)
{
    if (s_fn_bIsRoot(_hKey))
        return ERROR_SUCCESS;
    // Erasing an unknown or already closed handle removes nothing, which gives
    // ERROR_INVALID_HANDLE.
    return s_fn_roState().m_oOpen.erase(reinterpret_cast<uintptr_t>(_hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

void Reg_fn_vReset()
{
    // m_uiNextHandle keeps counting, so a handle from before the reset is not handed out again for
    // another key.
    s_fn_roState().m_oKeys.clear();
    s_fn_roState().m_oOpen.clear();
}

void Reg_fn_vCreateKey(HKEY _hRoot, const char *_szKey)
{
    std::string oName;
    if (s_fn_bIsRoot(_hRoot) && s_fn_bFullName(_hRoot, _szKey, oName))
        s_fn_vMakeKey(oName);
}

void Reg_fn_vSetValue(HKEY _hRoot, const char *_szKey, const char *_szName, DWORD _uiType, const void *_pData, DWORD _uiSize)
{
    std::string oName;
    if (!s_fn_bIsRoot(_hRoot) || !s_fn_bFullName(_hRoot, _szKey, oName))
        return;
    s_fn_vMakeKey(oName);
    SValue &roValue = s_fn_roState().m_oKeys[oName][s_fn_oUpper(_szName)];
    roValue.m_uiType = _uiType;
    const BYTE *p_ucData = static_cast<const BYTE *>(_pData);
    // Null data stores an empty value whatever size was passed.
    roValue.m_oData.assign(p_ucData, p_ucData ? p_ucData + _uiSize : p_ucData);
}

void Reg_fn_vSetString(HKEY _hRoot, const char *_szKey, const char *_szName, const char *_szText)
{
    const char *szText = _szText ? _szText : "";
    // The terminating zero is stored and counted, so an empty string takes one byte.
    Reg_fn_vSetValue(_hRoot, _szKey, _szName, REG_SZ, szText, DWORD(std::strlen(szText) + 1));
}

ui32x Reg_fn_uiGetOpenKeyCount() { return ui32x(s_fn_roState().m_oOpen.size()); }
