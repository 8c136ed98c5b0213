// Libraries in place of the offline one: an interface a test or a fuzz target implements, and
// a scripted library that answers from queues and records every call.
#pragma once
#include "platform/m4d/MMT.h"
#include <deque>
#include <map>
#include <string>
#include <vector>

class MMT_CLibrary
{
public:
    virtual ~MMT_CLibrary() = default;
    virtual i32x m_fn_iInitialize(const char *_szSku, i32x _iFlags) = 0;
    virtual i32x m_fn_iGetZoneHeaders(const char *_szZone, MMT_HANDLE *_phZone) = 0;
    virtual i32x m_fn_iNetUpdate(ui32x _uiElapsed) = 0;
    virtual i32x m_fn_iGetStatus(MMT_HANDLE _hHandle, i32x *_piStatus) = 0;
    virtual i32x m_fn_iGetTargetHandle(const char *_szElement, MMT_HANDLE *_phElement) = 0;
    virtual i32x m_fn_iGetCurrentTargetMedia(MMT_HANDLE _hElement, MMT_HANDLE *_phCreative) = 0;
    virtual i32x m_fn_iGetNextTargetMedia(MMT_HANDLE _hElement, MMT_HANDLE *_phCreative) = 0;
    virtual i32x m_fn_iRequestMediaData(MMT_HANDLE _hCreative) = 0;
    virtual i32x m_fn_iGetAdvertData(MMT_HANDLE _hCreative, const void **_ppData, i32x *_piLength) = 0;
    virtual const char *m_fn_szGetName(MMT_HANDLE _hCreative) = 0;
    virtual i32x m_fn_iGetType(MMT_HANDLE _hCreative) = 0;
    virtual i32x m_fn_iUpdateTarget(MMT_HANDLE _hElement, MMT_HANDLE _hCreative, MMT_STarget *_poTarget, i32x *_piStatus) = 0;
};

// The library the MMT_ functions reach from now on; null returns to the offline one.
void MMT_fn_vSetLibrary(MMT_CLibrary *_poLibrary);

// Answers every call with success unless scripted otherwise, and records the calls
// ("MMT_GetStatus 7", "MMT_UpdateTarget 3 12", ...).
class MMT_CScriptedLibrary : public MMT_CLibrary
{
public:
    struct SCreative
    {
        const char *m_szName = "creative"; // null: the library knows no name
        i32x m_iType = 1002;
        std::string m_oData;
        bool m_bNullData = false;
    };

    // Results by function name ("MMT_GetStatus", ...): queued ones first, then 0.
    std::map<std::string, std::deque<i32x>> m_oResults;
    // Statuses by handle: queued ones in turn, the last repeating; READY when none.
    std::map<MMT_HANDLE, std::deque<i32x>> m_oStatuses;
    MMT_HANDLE m_hZone = 1;
    // Element handles by name (100 + the order of first request when not given).
    std::map<std::string, MMT_HANDLE> m_oElements;
    // Creatives handed out by the target media calls, in turn (the last repeating).
    std::deque<MMT_HANDLE> m_oCreativeOrder;
    std::map<MMT_HANDLE, SCreative> m_oCreatives;
    // Status written by each MMT_UpdateTarget call in turn (-1: left as it was); none: left.
    std::deque<i32x> m_oUpdateStatuses;

    std::vector<std::string> m_oCalls;
    std::vector<MMT_STarget> m_oTargets;
    std::vector<ui32x> m_oElapsed;

    i32x m_fn_iInitialize(const char *_szSku, i32x _iFlags) override;
    i32x m_fn_iGetZoneHeaders(const char *_szZone, MMT_HANDLE *_phZone) override;
    i32x m_fn_iNetUpdate(ui32x _uiElapsed) override;
    i32x m_fn_iGetStatus(MMT_HANDLE _hHandle, i32x *_piStatus) override;
    i32x m_fn_iGetTargetHandle(const char *_szElement, MMT_HANDLE *_phElement) override;
    i32x m_fn_iGetCurrentTargetMedia(MMT_HANDLE _hElement, MMT_HANDLE *_phCreative) override;
    i32x m_fn_iGetNextTargetMedia(MMT_HANDLE _hElement, MMT_HANDLE *_phCreative) override;
    i32x m_fn_iRequestMediaData(MMT_HANDLE _hCreative) override;
    i32x m_fn_iGetAdvertData(MMT_HANDLE _hCreative, const void **_ppData, i32x *_piLength) override;
    const char *m_fn_szGetName(MMT_HANDLE _hCreative) override;
    i32x m_fn_iGetType(MMT_HANDLE _hCreative) override;
    i32x m_fn_iUpdateTarget(MMT_HANDLE _hElement, MMT_HANDLE _hCreative, MMT_STarget *_poTarget, i32x *_piStatus) override;

    // Calls whose record starts with this text.
    i32x m_fn_iCount(const std::string &_roPrefix) const;

private:
    i32x m_fn_iAnswer(const char *_szFunction);
    MMT_HANDLE m_fn_hNextCreative();
};
