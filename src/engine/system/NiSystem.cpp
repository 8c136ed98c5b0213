// The engine's library list, message-box hook and clock.
#include "engine/system/NiSystem.h"
#include "basic/Log.h"
#include "engine/system/EngineLog.h"
#include "platform/Plat_Clock.h"
#include "platform/Plat_Debug.h"
#include <atomic>
#include <mutex>

namespace
{
// Keeps the list of library start-up and shutdown pairs and runs it by id, opens and closes the
// engine's log layer, passes message boxes to a replaceable function and turns the platform
// counter into seconds. Registration appends to a fixed array; each run works out an index order
// from it and leaves the array in registration order. NiSystemStartup and NiSystemShutdown do not
// run the list: those are separate calls.
struct NiLibraryEntry
{
    NiLibraryFunction m_pfnInit;
    NiLibraryFunction m_pfnShutdown;
    NiLibraryId m_eId;
};

// Plain zero-initialised data: registrars may run before any dynamic initialiser.
NiLibraryEntry s_akLibraries[NI_MAX_LIBRARIES];
// Also the index of the next free slot; entries at or beyond it are ignored.
ui32x s_uiLibraries;

// Indexes of the list in library order (stable for equal ids: registration order).
ui32x fn_uiOrdered(ui32x _auiOrder[NI_MAX_LIBRARIES])
{
    ui32x uiCount = 0;
    // One pass per id gives the order without moving entries: ids registered as 5, 0, 5, 3 yield
    // the indexes 1, 3, 0, 2.
    for (i32x iId = NI_LIBRARY_ANIMATION; iId <= NI_LIBRARY_OTHER; iId++)
    {
        for (ui32x ui = 0; ui < s_uiLibraries; ui++)
        {
            if (s_akLibraries[ui].m_eId == iId)
                _auiOrder[uiCount++] = ui;
        }
    }
    return uiCount;
}

bool s_bSystemStarted;

i32x fn_iDefaultMessageBox(const char *_pcText, const char *_pcCaption, void *)
{
    Plat_fn_iMessageBox(_pcText, _pcCaption, PLAT_MB_OK);
    return 0;
}

std::atomic<NiMessageBoxFunction> s_pfnMessageBox{&fn_iDefaultMessageBox};
} // namespace

bool NiRegisterLibrary(NiLibraryFunction _pfnInit, NiLibraryFunction _pfnShutdown, NiLibraryId _eId)
{
    // fn_uiOrdered looks only for ids in this range, so an entry with another id would never run.
    if (_eId < NI_LIBRARY_ANIMATION || _eId > NI_LIBRARY_OTHER)
        _eId = NI_LIBRARY_OTHER;
    for (ui32x ui = 0; ui < s_uiLibraries; ui++)
    {
        // The id is not compared: a pair registered again under another id keeps its first one.
        // Looking before the room check lets a listed pair succeed even when the list is full.
        if (s_akLibraries[ui].m_pfnInit == _pfnInit && s_akLibraries[ui].m_pfnShutdown == _pfnShutdown)
            return true;
    }
    if (s_uiLibraries >= NI_MAX_LIBRARIES)
    {
        // The list has room for 16 libraries; writing a 17th would run past it.
        LOG_LINE("[engine] library refused: the engine's library list is full (%u entries)", NI_MAX_LIBRARIES);
        return false;
    }
    s_akLibraries[s_uiLibraries++] = {_pfnInit, _pfnShutdown, _eId};
    return true;
}

ui32x NiGetLibraryCount()
{
    return s_uiLibraries;
}

void NiRunLibraryStartups()
{
    ui32x auiOrder[NI_MAX_LIBRARIES];
    ui32x uiCount = fn_uiOrdered(auiOrder);
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        // Either function of a pair may be null, and is then passed over.
        if (s_akLibraries[auiOrder[ui]].m_pfnInit)
            s_akLibraries[auiOrder[ui]].m_pfnInit();
    }
}

void NiRunLibraryShutdowns()
{
    ui32x auiOrder[NI_MAX_LIBRARIES];
    ui32x uiCount = fn_uiOrdered(auiOrder);
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        if (s_akLibraries[auiOrder[ui]].m_pfnShutdown)
            s_akLibraries[auiOrder[ui]].m_pfnShutdown();
    }
}

void NiClearLibraries()
{
    // Only forgets the entries; no shutdown function is called.
    s_uiLibraries = 0;
}

void NiSystemStartup()
{
    if (s_bSystemStarted)
        return;
    s_bSystemStarted = true;
    EngineLog::Initialize();
}

void NiSystemShutdown()
{
    if (!s_bSystemStarted)
        return;
    s_bSystemStarted = false;
    EngineLog::CloseAll();
}

i32x NiMessageBox(const char *_pcText, const char *_pcCaption, void *_pvExtra)
{
    return s_pfnMessageBox.load()(_pcText, _pcCaption, _pvExtra);
}

void NiSetMessageBoxHook(NiMessageBoxFunction _pfnHook)
{
    // Storing the default in place of null keeps the pointer callable, so NiMessageBox needs no
    // test.
    s_pfnMessageBox.store(_pfnHook ? _pfnHook : &fn_iDefaultMessageBox);
}

NiMessageBoxFunction NiGetMessageBoxHook()
{
    return s_pfnMessageBox.load();
}

f32x NiGetCurrentTimeInSec()
{
    // The origin is the first reading, taken again when a scripted counter starts or ends.
    struct Origin
    {
        bool m_bSet = false;
        ui32x m_uiEpoch = 0;
        i64x m_llFrequency = 0;
        i64x m_llStart = 0;
    };
    static Origin s_kOrigin;
    static std::mutex s_kLock;
    std::lock_guard<std::mutex> kGuard(s_kLock);
    ui32x uiEpoch = Plat_fn_uiGetPerformanceCounterEpoch();
    i64x llNow = Plat_fn_llQueryPerformanceCounter();
    // Readings from different epochs are not compared: a new epoch takes a new start and
    // frequency, and this call answers 0.
    if (!s_kOrigin.m_bSet || s_kOrigin.m_uiEpoch != uiEpoch)
    {
        s_kOrigin.m_bSet = true;
        s_kOrigin.m_uiEpoch = uiEpoch;
        s_kOrigin.m_llFrequency = Plat_fn_llQueryPerformanceFrequency();
        s_kOrigin.m_llStart = llNow;
    }
    if (s_kOrigin.m_llFrequency <= 0)
        return 0.0f;
    // The subtraction is done in integers first, so a large counter value loses no low digits.
    // 25,000,000 ticks at a frequency of 10,000,000 give 2.5.
    return f32x(double(llNow - s_kOrigin.m_llStart) / double(s_kOrigin.m_llFrequency));
}

ui32x EngineTickCount()
{
    return ui32x(Plat_fn_llQueryPerformanceCounter());
}
