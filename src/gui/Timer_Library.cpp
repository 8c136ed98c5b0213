// Script timers and the timer and calendar script functions. Times handed to scripts are the
// C library's calendar time in seconds, read as local time.
#include "gui/Timer_Library.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/Log.h"
#include "basic/SystemTime.h"
#include "gui/Gui_Component.h"
#include "virtualmachine/VM_NativeArgs.h"
#include "virtualmachine/VM_Parser.h"
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Lets scripts time things and compute with dates: a fixed table of timer slots is polled by
// m_fn_vLoop, which sends one shared message to a component once its stopwatch passes the period,
// and a name table links the script functions to callbacks. Creation fills a free slot and hands
// out slot + 1 as the id. Destroying a timer only clears its component handle, and the loop frees
// the entry when it next reaches the slot, so m_fn_vLoop must keep running for slots to come back.
// The calendar functions keep no state: each converts its time argument afresh.
Timer_CLibrary::Timer_CLibrary(VM_CParser *_poParser, i32x _iNumTimers)
    : m_oMemBlock(MEM_eBlockMode_WithFree, 4096, "Timer lib block"), m_poParser(_poParser), m_dpoTimers(nullptr),
      m_iNumTimers(0), m_iNumRunningTimers(0)
{
    if (_iNumTimers > 0)
        m_dpoTimers = (Timer_CEntry **)fn_p_vMemAlloc(i32x(sizeof(Timer_CEntry *)) * _iNumTimers, &m_oMemBlock);
    // When no table could be made, the count stays 0, so the bounds checks in creation,
    // destruction and the loop never touch the null table.
    if (m_dpoTimers)
    {
        m_iNumTimers = _iNumTimers;
        // A null slot means free; creation, the loop and the destructor depend on that.
        memset(m_dpoTimers, 0, sizeof(Timer_CEntry *) * size_t(_iNumTimers));
    }
    // The order is fixed: the name is argument 0 and the id argument 1, which
    // m_fn_iSendTimerMessage overwrites for each delivery.
    m_oMessage.Add_szValue("Timer");
    m_oMessage.Add_i32Value(0);
}

Timer_CLibrary::~Timer_CLibrary()
{
    // No later loop pass will come, so the entries are deleted at once, and before the table
    // through which they are reached.
    for (i32x i = 0; i < m_iNumTimers; ++i)
        if (m_dpoTimers[i])
            m_fn_vDeleteTimer(i);
    if (m_dpoTimers)
        fn_vMemFree(m_dpoTimers, &m_oMemBlock);
}

i32x Timer_CLibrary::m_fn_iCreateTimer(f32x _fPeriod, Gui_CComponent *_poComponent, i32x _bRepeat)
{
    ZV_ASSERT(_poComponent, "Timer : bad component parameters");
    // A zero handle must be refused here, because in an entry it means that the timer has ended.
    if (!_poComponent || !_poComponent->m_fn_uiGetHandle() || _poComponent->m_fn_bIsFreed())
        return -1;
    i32x iIndex = 0;
    // Takes the lowest null slot. A destroyed timer still holds its slot until the loop removes
    // it, so it counts as taken. With slots 0 and 1 in use, slot 2 is chosen and the id is 3.
    while (iIndex < m_iNumTimers && m_dpoTimers[iIndex])
        ++iIndex;
    ZV_ASSERT(iIndex < m_iNumTimers, "no more timer left");
    if (iIndex >= m_iNumTimers)
        return -1;
    Timer_CEntry *poEntry = (Timer_CEntry *)fn_p_vMemAlloc(i32x(sizeof(Timer_CEntry)), &m_oMemBlock);
    // The stopwatch is built inside the library's own block, which is why m_fn_vDeleteTimer calls
    // its destructor and frees its memory by hand.
    Timer_CTimer *poTimer = poEntry ? new (&m_oMemBlock) Timer_CTimer() : nullptr;
    if (!poTimer)
    {
        if (poEntry)
            fn_vMemFree(poEntry, &m_oMemBlock);
        LOG_LINE("Timer : no memory left for a timer");
        return -1;
    }
    *poEntry = Timer_CEntry{this, poTimer, iIndex, _bRepeat, _fPeriod, _poComponent->m_fn_uiGetHandle()};
    poTimer->m_fn_vStart();
    // The entry goes into the table last, complete and with its stopwatch started, so a failed
    // allocation leaves the table and the count unchanged.
    m_dpoTimers[iIndex] = poEntry;
    ++m_iNumRunningTimers;
    return iIndex + 1;
}

// Ends a timer without freeing it. The entry stays in its slot and in the running count until the
// loop reaches it, so destroying the same id again before then does no harm.
void Timer_CLibrary::m_fn_vDestroyTimer(i32x _iId)
{
    // The range is tested before the table is indexed, so 0 and the -1 of a failed creation are
    // both rejected.
    const bool bValid = _iId >= 1 && _iId <= m_iNumTimers && m_dpoTimers[_iId - 1];
    ZV_ASSERT(bValid, "wrong timer index");
    if (bValid)
        m_dpoTimers[_iId - 1]->m_uiComponent = 0;
}

// The slot must be filled; both callers check it. The stopwatch goes before the entry that holds
// its address, and nulling the slot makes it available to the next creation.
void Timer_CLibrary::m_fn_vDeleteTimer(i32x _iIndex)
{
    Timer_CEntry *poEntry = m_dpoTimers[_iIndex];
    poEntry->m_poTimer->~Timer_CTimer();
    fn_vMemFree(poEntry->m_poTimer, &m_oMemBlock);
    fn_vMemFree(poEntry, &m_oMemBlock);
    m_dpoTimers[_iIndex] = nullptr;
    --m_iNumRunningTimers;
}

void Timer_CLibrary::m_fn_vLoop()
{
    // Destroyed timers still waiting for removal are part of this count, so zero really means
    // there is nothing to clean up.
    if (m_iNumRunningTimers == 0)
        return;
    for (i32x i = 0; i < m_iNumTimers; ++i)
    {
        Timer_CEntry *poEntry = m_dpoTimers[i];
        if (!poEntry)
            continue;
        // The handle is zero after a DestroyTimer or after a one-shot timer has fired.
        if (!poEntry->m_uiComponent)
        {
            m_fn_vDeleteTimer(i);
            continue;
        }
        Gui_CComponent *poComponent = Handle_fn_poGet<Gui_CComponent>(poEntry->m_uiComponent, Handle_eKind_GuiComponent);
        if (!poComponent || poComponent->m_fn_bIsFreed())
        {
            LOG_LINE("Timer : timer %d ends, its component was freed", i + 1);
            m_fn_vDeleteTimer(i);
            continue;
        }
        poEntry->m_poTimer->m_fn_vStop();
        // The comparison is strict: with a period of 2, a reading of exactly 2 keeps waiting. A
        // timer sends at most one message per pass, however many periods have gone by.
        if (poEntry->m_poTimer->m_fn_fRead() > (f64x)poEntry->m_fPeriod)
        {
            poEntry->m_poTimer->m_fn_vReset();
            // A one-shot is marked as ended before its handler runs, yet keeps its slot until the
            // next pass, so the handler may still destroy it by its id.
            if (!poEntry->m_bRepeat)
                poEntry->m_uiComponent = 0;
            else
                poEntry->m_poTimer->m_fn_vStart();
            // The handler may end or create timers: the entry is not read after it runs.
            m_fn_iSendTimerMessage(poComponent, i);
        }
        else
            poEntry->m_poTimer->m_fn_vStart();
    }
}

i32x Timer_CLibrary::m_fn_iSendTimerMessage(Gui_CComponent *_poComponent, i32x _iIndex)
{
    ZV_ASSERT(_poComponent, "Timer : Can't send message to null component !");
    if (!_poComponent)
        return 0;
    // Converts the slot back to the id the script was given: slot 0 is sent as 1.
    m_oMessage.Get_Arg(1).Set_i32Value(_iIndex + 1);
    return _poComponent->m_fn_iReceiveArgs(ui32x(m_oMessage.Get_ArgCount()), &m_oMessage.Get_Arg(0));
}

namespace
{
typedef VM_SNativeArgs Args;

// The owner is the Timer_CVmLib that linked the callback; callers must cope with a null library.
Timer_CLibrary *s_fn_poLibrary(void *_pOwner)
{
    return _pOwner ? static_cast<Timer_CVmLib *>(_pOwner)->m_fn_poGetLibrary() : nullptr;
}

Timer_CTime s_fn_oLocal(i32x _iTime)
{
    Timer_CTime oTime;
    oTime.m_fn_vSetLocalTime(_iTime);
    return oTime;
}

// Script arguments are the period, the component handle and the repeat flag. A missing library
// answers -1, like a failed creation.
VM_NATIVE(CreateTimer2)
{
    Args a{_uiNumArgs, _poArgs};
    Timer_CLibrary *poLibrary = s_fn_poLibrary(_pOwner);
    Gui_CComponent *poComponent = Handle_fn_poGet<Gui_CComponent>(a.H(1), Handle_eKind_GuiComponent);
    _poResult->Set_i32Value(poLibrary ? poLibrary->m_fn_iCreateTimer(a.F(0), poComponent, a.I(2)) : -1);
    return 0;
}

VM_NATIVE(DestroyTimer)
{
    Args a{_uiNumArgs, _poArgs};
    if (Timer_CLibrary *poLibrary = s_fn_poLibrary(_pOwner))
        poLibrary->m_fn_vDestroyTimer(a.I(0));
    _poResult->Set_i32Value(0);
    return 0;
}

VM_NATIVE(GetPerformanceTimer)
{
    _poResult->Set_f32Value(fn_fGetTimeInSeconds());
    return 0;
}

VM_NATIVE(TimeGetTimeInS)
{
    _poResult->Set_f32Value(fn_fGetTimeInSeconds());
    return 0;
}

VM_NATIVE(GetLocalTime)
{
    _poResult->Set_i32Value((i32x)time(nullptr));
    return 0;
}

VM_NATIVE(GetSystemTime)
{
    // Same value as GetLocalTime: calendar seconds carry no time zone, and local time enters only
    // when a field is read or a date is built.
    _poResult->Set_i32Value((i32x)time(nullptr));
    return 0;
}

// Writes one callback per calendar field: argument 0 is converted to local time and the named
// getter is read from it.
#define TIMER_FIELD(Native, Getter)                                                                              \
    VM_NATIVE(Native)                                                                                            \
    {                                                                                                            \
        Args a{_uiNumArgs, _poArgs};                                                                             \
        _poResult->Set_i32Value(s_fn_oLocal(a.I(0)).Getter());                                                   \
        return 0;                                                                                                \
    }
// The GetLocal names further down share their getters with the plain ones, since the conversion is
// local in both cases.
TIMER_FIELD(GetYearFromTime, m_fn_iGetYear)
TIMER_FIELD(GetMonthFromTime, m_fn_iGetMonth)
TIMER_FIELD(GetWeekFromTime, m_fn_iGetWeek)
TIMER_FIELD(GetYDayFromTime, m_fn_iGetYDay)
TIMER_FIELD(GetYDayReajusteFromTime, m_fn_iGetYDayReajuste)
TIMER_FIELD(GetMDayFromTime, m_fn_iGetMDay)
TIMER_FIELD(GetWDayFromTime, m_fn_iGetWDay)
TIMER_FIELD(GetWDayReajusteFromTime, m_fn_iGetWDayReajuste)
TIMER_FIELD(GetHourFromTime, m_fn_iGetHour)
TIMER_FIELD(GetMinFromTime, m_fn_iGetMin)
TIMER_FIELD(GetSecFromTime, m_fn_iGetSec)
TIMER_FIELD(GetLocalMDayFromTime, m_fn_iGetMDay)
TIMER_FIELD(GetLocalMonthFromTime, m_fn_iGetMonth)
TIMER_FIELD(GetLocalYearFromTime, m_fn_iGetYear)
TIMER_FIELD(GetLocalHourFromTime, m_fn_iGetHour)
TIMER_FIELD(GetLocalMinFromTime, m_fn_iGetMin)

VM_NATIVE(MakeTime)
{
    Args a{_uiNumArgs, _poArgs};
    // Scripts pass the full year and months from 1, while tm counts years from 1900 and months
    // from 0: 2024 and 3 become 124 and 2. The subtraction is done in 64 bits because it could
    // overflow near the lowest 32-bit value.
    const i64x llYear = i64x(a.I(0)) - 1900, llMonth = i64x(a.I(1)) - 1;
    // A date the 32-bit time value cannot hold fails as mktime does.
    if (llYear < INT_MIN || llMonth < INT_MIN)
    {
        _poResult->Set_i32Value(-1);
        return 0;
    }
    tm oTm{};
    oTm.tm_year = i32x(llYear);
    oTm.tm_mon = i32x(llMonth);
    // mktime carries a day beyond the month's end forward: 30 February 2023 becomes 2 March.
    oTm.tm_mday = a.I(2);
    oTm.tm_hour = 12;
    // Left to the conversion: at noon a daylight-saving shift never changes the date.
    oTm.tm_isdst = -1;
    const time_t llTime = mktime(&oTm);
    // A failed mktime gives -1, which passes the range test and comes out as the same -1 as a date
    // out of range.
    _poResult->Set_i32Value(llTime >= INT_MIN && llTime <= INT_MAX ? i32x(llTime) : -1);
    return 0;
}

// Writes the callbacks that shift a time: argument 0 is converted to local time, changed in place
// by argument 1 and turned back into seconds.
#define TIMER_ADD(Native, Adder)                                                                                 \
    VM_NATIVE(Native)                                                                                            \
    {                                                                                                            \
        Args a{_uiNumArgs, _poArgs};                                                                             \
        Timer_CTime oTime = s_fn_oLocal(a.I(0));                                                                 \
        oTime.Adder(a.I(1));                                                                                     \
        _poResult->Set_i32Value(oTime.m_fn_iGetTime());                                                          \
        return 0;                                                                                                \
    }
TIMER_ADD(AddYears, m_fn_vAddYears)
TIMER_ADD(AddMonths, m_fn_vAddMonths)
TIMER_ADD(AddDays, m_fn_vAddDays)
TIMER_ADD(AddHours, m_fn_vAddHours)

VM_NATIVE(GetDiffDays)
{
    Args a{_uiNumArgs, _poArgs};
    _poResult->Set_i32Value(s_fn_oLocal(a.I(0)).m_fn_iGetDiffDays(s_fn_oLocal(a.I(1))));
    return 0;
}

struct SNative
{
    const char *m_szName;
    VM_CExternalCallback m_pfnCallback;
};
// Takes the script name from the function's own name, so the two cannot drift apart.
#define TIMER_ENTRY(Native) {#Native, &Native}
const SNative s_a28_oNatives[] = {
    TIMER_ENTRY(CreateTimer2),
    TIMER_ENTRY(DestroyTimer),
    TIMER_ENTRY(GetPerformanceTimer),
    TIMER_ENTRY(TimeGetTimeInS),
    TIMER_ENTRY(GetLocalTime),
    TIMER_ENTRY(GetSystemTime),
    TIMER_ENTRY(GetYearFromTime),
    TIMER_ENTRY(GetMonthFromTime),
    TIMER_ENTRY(GetWeekFromTime),
    TIMER_ENTRY(GetYDayFromTime),
    TIMER_ENTRY(GetYDayReajusteFromTime),
    TIMER_ENTRY(GetMDayFromTime),
    TIMER_ENTRY(GetWDayFromTime),
    TIMER_ENTRY(GetWDayReajusteFromTime),
    TIMER_ENTRY(GetHourFromTime),
    TIMER_ENTRY(GetMinFromTime),
    TIMER_ENTRY(GetSecFromTime),
    TIMER_ENTRY(GetLocalMDayFromTime),
    TIMER_ENTRY(GetLocalMonthFromTime),
    TIMER_ENTRY(GetLocalYearFromTime),
    TIMER_ENTRY(GetLocalHourFromTime),
    TIMER_ENTRY(GetLocalMinFromTime),
    TIMER_ENTRY(MakeTime),
    TIMER_ENTRY(AddYears),
    TIMER_ENTRY(AddMonths),
    TIMER_ENTRY(AddDays),
    TIMER_ENTRY(AddHours),
    TIMER_ENTRY(GetDiffDays),
};
// A new entry must change this number too, or the build stops.
static_assert(sizeof(s_a28_oNatives) / sizeof(s_a28_oNatives[0]) == 28, "the library binds 28 functions");
} // namespace

// Each function is linked with this object as its owner, so the object must stay alive and in
// place while scripts can call them.
Timer_CVmLib::Timer_CVmLib(VM_CParser *_poParser, Timer_CLibrary *_poLibrary) : m_poLibrary(_poLibrary)
{
    if (!_poParser)
        return;
    for (const SNative &ro : s_a28_oNatives)
        _poParser->m_fn_bLinkExternalFunction(this, ro.m_szName, ro.m_pfnCallback);
}

i32x Timer_CVmLib::s_fn_iGetNumFunctions()
{
    return i32x(sizeof(s_a28_oNatives) / sizeof(s_a28_oNatives[0]));
}

const char *Timer_CVmLib::s_fn_szGetFunctionName(i32x _iIndex)
{
    return _iIndex >= 0 && _iIndex < s_fn_iGetNumFunctions() ? s_a28_oNatives[_iIndex].m_szName : nullptr;
}

// Finds the function by exact name; a null name matches nothing. The callbacks get a null memory,
// which the ones here do not read, but each writes its answer, so _poResult must not be null.
bool Timer_CVmLib::m_fn_bCall(const char *_szName, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    for (const SNative &ro : s_a28_oNatives)
        if (_szName && strcmp(ro.m_szName, _szName) == 0)
        {
            ro.m_pfnCallback(this, nullptr, _uiNumArgs, _poArgs, _poResult);
            return true;
        }
    return false;
}
