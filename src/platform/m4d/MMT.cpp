// The advertising library's entry points: the offline library unless another is installed,
// and the scripted library of tests.
#include "platform/m4d/MMT_Test.h"
#include <cstring>

namespace
{
// Sends each MMT_ call through one library pointer shared by the whole program, so swapping that
// pointer changes what callers reach without any change on their side. The pointer starts at an
// offline library that initialises and then fails its requests. The scripted library records a
// call first, then takes its result from a queue kept per function name, with 0 once the queue
// runs out. Handles and polled statuses are filled in only when that result is 0, while creative
// data and update statuses are written whatever it is. Calls use up the queues, so their order
// decides which entry each one gets.
class COfflineLibrary : public MMT_CLibrary
{
public:
    // The library itself loads; only the service behind it is out of reach.
    i32x m_fn_iInitialize(const char *, i32x) override { return 0; }
    // Non-zero means failure, and the output pointers are never written, so a caller's handle
    // keeps the value it had before the call.
    i32x m_fn_iGetZoneHeaders(const char *, MMT_HANDLE *) override { return 1; }
    i32x m_fn_iNetUpdate(ui32x) override { return 1; }
    i32x m_fn_iGetStatus(MMT_HANDLE, i32x *) override { return 1; }
    i32x m_fn_iGetTargetHandle(const char *, MMT_HANDLE *) override { return 1; }
    i32x m_fn_iGetCurrentTargetMedia(MMT_HANDLE, MMT_HANDLE *) override { return 1; }
    i32x m_fn_iGetNextTargetMedia(MMT_HANDLE, MMT_HANDLE *) override { return 1; }
    i32x m_fn_iRequestMediaData(MMT_HANDLE) override { return 1; }
    i32x m_fn_iGetAdvertData(MMT_HANDLE, const void **, i32x *) override { return 1; }
    // Null and 0 here are the returned name and type themselves, not result codes like those of
    // the neighbouring methods.
    const char *m_fn_szGetName(MMT_HANDLE) override { return nullptr; }
    i32x m_fn_iGetType(MMT_HANDLE) override { return 0; }
    i32x m_fn_iUpdateTarget(MMT_HANDLE, MMT_HANDLE, MMT_STarget *, i32x *) override { return 1; }
};

COfflineLibrary s_oOffline;
MMT_CLibrary *s_poLibrary = &s_oOffline;
} // namespace

// The pointer is borrowed, not owned: an installed library has to outlive its installation, and
// whoever installed it passes null before destroying it.
void MMT_fn_vSetLibrary(MMT_CLibrary *_poLibrary) { s_poLibrary = _poLibrary ? _poLibrary : &s_oOffline; }

// The forwarders check nothing, so null arguments reach the installed library as they are.
i32x MMT_Initialize(const char *_szSku, i32x _iFlags) { return s_poLibrary->m_fn_iInitialize(_szSku, _iFlags); }
i32x MMT_GetZoneHeaders(const char *_szZone, MMT_HANDLE *_phZone) { return s_poLibrary->m_fn_iGetZoneHeaders(_szZone, _phZone); }
i32x MMT_NetUpdate(ui32x _uiElapsed) { return s_poLibrary->m_fn_iNetUpdate(_uiElapsed); }
i32x MMT_GetStatus(MMT_HANDLE _hHandle, i32x *_piStatus) { return s_poLibrary->m_fn_iGetStatus(_hHandle, _piStatus); }
i32x MMT_GetTargetHandle(const char *_szElement, MMT_HANDLE *_phElement) { return s_poLibrary->m_fn_iGetTargetHandle(_szElement, _phElement); }
i32x MMT_GetCurrentTargetMedia(MMT_HANDLE _hElement, MMT_HANDLE *_phCreative)
{
    return s_poLibrary->m_fn_iGetCurrentTargetMedia(_hElement, _phCreative);
}
i32x MMT_GetNextTargetMedia(MMT_HANDLE _hElement, MMT_HANDLE *_phCreative)
{
    return s_poLibrary->m_fn_iGetNextTargetMedia(_hElement, _phCreative);
}
i32x MMT_RequestMediaData(MMT_HANDLE _hCreative) { return s_poLibrary->m_fn_iRequestMediaData(_hCreative); }
i32x MMT_GetAdvertData(MMT_HANDLE _hCreative, const void **_ppData, i32x *_piLength)
{
    return s_poLibrary->m_fn_iGetAdvertData(_hCreative, _ppData, _piLength);
}
const char *MMT_GetName(MMT_HANDLE _hCreative) { return s_poLibrary->m_fn_szGetName(_hCreative); }
i32x MMT_GetType(MMT_HANDLE _hCreative) { return s_poLibrary->m_fn_iGetType(_hCreative); }
i32x MMT_UpdateTarget(MMT_HANDLE _hElement, MMT_HANDLE _hCreative, MMT_STarget *_poTarget, i32x *_piStatus)
{
    return s_poLibrary->m_fn_iUpdateTarget(_hElement, _hCreative, _poTarget, _piStatus);
}

// ---------------------------------------------------------------------------------------------
// The scripted library.

i32x MMT_CScriptedLibrary::m_fn_iAnswer(const char *_szFunction)
{
    // Looks up with find so that asking for an unscripted function adds no entry. A queue of {1,
    // 0} answers 1, then 0, then the default 0; unlike statuses, the last result is not held back
    // to repeat.
    auto it = m_oResults.find(_szFunction);
    if (it == m_oResults.end() || it->second.empty())
        return 0;
    i32x iResult = it->second.front();
    it->second.pop_front();
    return iResult;
}

MMT_HANDLE MMT_CScriptedLibrary::m_fn_hNextCreative()
{
    // 500 needs no entry in m_oCreatives, since the methods that read a creative create a default
    // one on demand.
    if (m_oCreativeOrder.empty())
        return 500;
    MMT_HANDLE hCreative = m_oCreativeOrder.front();
    // The last handle stays in the queue: an order of {12, 13} gives 12, 13, 13 and so on. Current
    // and next media requests draw from this same queue.
    if (m_oCreativeOrder.size() > 1)
        m_oCreativeOrder.pop_front();
    return hCreative;
}

i32x MMT_CScriptedLibrary::m_fn_iCount(const std::string &_roPrefix) const
{
    i32x iCount = 0;
    // A plain prefix match, so "MMT_GetStatus 7" also counts a record of "MMT_GetStatus 70"; an
    // empty prefix counts every call.
    for (const std::string &roCall : m_oCalls)
        iCount += roCall.compare(0, _roPrefix.size(), _roPrefix) == 0 ? 1 : 0;
    return iCount;
}

i32x MMT_CScriptedLibrary::m_fn_iInitialize(const char *_szSku, i32x _iFlags)
{
    // A null name is recorded as empty text, which leaves two spaces before the flags.
    m_oCalls.push_back(std::string("MMT_Initialize ") + (_szSku ? _szSku : "") + " " + std::to_string(_iFlags));
    return m_fn_iAnswer("MMT_Initialize");
}

i32x MMT_CScriptedLibrary::m_fn_iGetZoneHeaders(const char *_szZone, MMT_HANDLE *_phZone)
{
    m_oCalls.push_back(std::string("MMT_GetZoneHeaders ") + (_szZone ? _szZone : ""));
    i32x iResult = m_fn_iAnswer("MMT_GetZoneHeaders");
    if (iResult == 0 && _phZone)
        *_phZone = m_hZone;
    return iResult;
}

i32x MMT_CScriptedLibrary::m_fn_iNetUpdate(ui32x _uiElapsed)
{
    m_oCalls.push_back("MMT_NetUpdate");
    // The elapsed time goes into its own list, as the call record holds the function name alone.
    m_oElapsed.push_back(_uiElapsed);
    return m_fn_iAnswer("MMT_NetUpdate");
}

i32x MMT_CScriptedLibrary::m_fn_iGetStatus(MMT_HANDLE _hHandle, i32x *_piStatus)
{
    m_oCalls.push_back("MMT_GetStatus " + std::to_string(_hHandle));
    i32x iResult = m_fn_iAnswer("MMT_GetStatus");
    // Returning here leaves the handle's status queue untouched, so a scripted failure or a null
    // output does not use up a status.
    if (iResult != 0 || !_piStatus)
        return iResult;
    auto it = m_oStatuses.find(_hHandle);
    if (it == m_oStatuses.end() || it->second.empty())
        *_piStatus = MMT_STATUS_READY;
    else
    {
        *_piStatus = it->second.front();
        // Keeps the final status in place: {2, 2, 1} reads as 2, 2, 1, 1 over four calls.
        if (it->second.size() > 1)
            it->second.pop_front();
    }
    return 0;
}

i32x MMT_CScriptedLibrary::m_fn_iGetTargetHandle(const char *_szElement, MMT_HANDLE *_phElement)
{
    std::string oName = _szElement ? _szElement : "";
    m_oCalls.push_back("MMT_GetTargetHandle " + oName);
    i32x iResult = m_fn_iAnswer("MMT_GetTargetHandle");
    if (iResult == 0 && _phElement)
    {
        // Handles given by the script are kept; a new name gets 100 plus the number of entries
        // already there, so on an empty map "A" gets 100 and "B" 101. Asking again for a name
        // returns the same handle.
        if (!m_oElements.count(oName))
            m_oElements[oName] = MMT_HANDLE(100 + m_oElements.size());
        *_phElement = m_oElements[oName];
    }
    return iResult;
}

i32x MMT_CScriptedLibrary::m_fn_iGetCurrentTargetMedia(MMT_HANDLE _hElement, MMT_HANDLE *_phCreative)
{
    m_oCalls.push_back("MMT_GetCurrentTargetMedia " + std::to_string(_hElement));
    i32x iResult = m_fn_iAnswer("MMT_GetCurrentTargetMedia");
    if (iResult == 0 && _phCreative)
        *_phCreative = m_fn_hNextCreative();
    return iResult;
}

i32x MMT_CScriptedLibrary::m_fn_iGetNextTargetMedia(MMT_HANDLE _hElement, MMT_HANDLE *_phCreative)
{
    // The incoming creative handle has to be recorded before the call overwrites it. It only shows
    // in the record and has no influence on which creative comes next.
    m_oCalls.push_back("MMT_GetNextTargetMedia " + std::to_string(_hElement) + " " + std::to_string(_phCreative ? *_phCreative : 0));
    i32x iResult = m_fn_iAnswer("MMT_GetNextTargetMedia");
    if (iResult == 0 && _phCreative)
        *_phCreative = m_fn_hNextCreative();
    return iResult;
}

i32x MMT_CScriptedLibrary::m_fn_iRequestMediaData(MMT_HANDLE _hCreative)
{
    m_oCalls.push_back("MMT_RequestMediaData " + std::to_string(_hCreative));
    return m_fn_iAnswer("MMT_RequestMediaData");
}

i32x MMT_CScriptedLibrary::m_fn_iGetAdvertData(MMT_HANDLE _hCreative, const void **_ppData, i32x *_piLength)
{
    m_oCalls.push_back("MMT_GetAdvertData " + std::to_string(_hCreative));
    // An unknown handle gets a default creative here. Map entries do not move when others are
    // added, so the data pointer handed out holds until this creative's data is changed or
    // removed.
    const SCreative &roCreative = m_oCreatives[_hCreative];
    if (_ppData)
        *_ppData = roCreative.m_bNullData ? nullptr : roCreative.m_oData.data();
    // The length is that of m_oData even when m_bNullData makes the pointer null, so a script can
    // pair a null pointer with a non-zero length. Both outputs are written even if the scripted
    // result is a failure.
    if (_piLength)
        *_piLength = i32x(roCreative.m_oData.size());
    return m_fn_iAnswer("MMT_GetAdvertData");
}

const char *MMT_CScriptedLibrary::m_fn_szGetName(MMT_HANDLE _hCreative)
{
    m_oCalls.push_back("MMT_GetName " + std::to_string(_hCreative));
    return m_oCreatives[_hCreative].m_szName;
}

i32x MMT_CScriptedLibrary::m_fn_iGetType(MMT_HANDLE _hCreative)
{
    m_oCalls.push_back("MMT_GetType " + std::to_string(_hCreative));
    return m_oCreatives[_hCreative].m_iType;
}

i32x MMT_CScriptedLibrary::m_fn_iUpdateTarget(MMT_HANDLE _hElement, MMT_HANDLE _hCreative, MMT_STarget *_poTarget, i32x *_piStatus)
{
    m_oCalls.push_back("MMT_UpdateTarget " + std::to_string(_hElement) + " " + std::to_string(_hCreative));
    // Stores a copy, so the caller may reuse its record for the next poster.
    if (_poTarget)
        m_oTargets.push_back(*_poTarget);
    if (!m_oUpdateStatuses.empty())
    {
        // One entry is used up per call, even when it is -1 or there is nowhere to write it. With
        // {-1, 6} the first call leaves the caller's status alone and the second writes 6,
        // MMT_STATUS_ROTATE.
        i32x iStatus = m_oUpdateStatuses.front();
        m_oUpdateStatuses.pop_front();
        if (iStatus != -1 && _piStatus)
            *_piStatus = iStatus;
    }
    return m_fn_iAnswer("MMT_UpdateTarget");
}
