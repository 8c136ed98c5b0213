// Script timers: a small table of stopwatches that deliver the named message "Timer" to GUI
// components from the main loop, and the binding of the timer and calendar script functions.
#pragma once
#include "basic/Timer.h"
#include "memory/Mem_Block.h"
#include "net/Net_Message.h"

class Gui_CComponent;
class Net_CArgument;
class VM_CParser;
class Timer_CLibrary;

struct Timer_CEntry
{
    Timer_CLibrary *m_poLibrary;
    Timer_CTimer *m_poTimer;
    i32x m_iIndex;
    i32x m_bRepeat;
    f32x m_fPeriod;
    // The component's handle, not its address: a component freed or handed out again from a
    // pool no longer answers to it, so the timer ends instead of reaching the wrong one.
    ui32x m_uiComponent;
};

class Timer_CLibrary
{
public:
    Timer_CLibrary(VM_CParser *_poParser, i32x _iNumTimers);
    ~Timer_CLibrary();
    Timer_CLibrary(const Timer_CLibrary &) = delete;
    Timer_CLibrary &operator=(const Timer_CLibrary &) = delete;

    // The timer's id (slot + 1), or -1 when no slot is free or the component is null.
    i32x m_fn_iCreateTimer(f32x _fPeriod, Gui_CComponent *_poComponent, i32x _bRepeat);
    void m_fn_vDestroyTimer(i32x _iId);
    void m_fn_vLoop();
    i32x m_fn_iSendTimerMessage(Gui_CComponent *_poComponent, i32x _iIndex);

    i32x m_fn_iGetNumTimers() const { return m_iNumTimers; }
    i32x m_fn_iGetNumRunningTimers() const { return m_iNumRunningTimers; }
    // The timer in a slot, null for a free slot or an index outside the table.
    const Timer_CEntry *m_fn_poGetTimer(i32x _iIndex) const
    {
        return _iIndex >= 0 && _iIndex < m_iNumTimers ? m_dpoTimers[_iIndex] : nullptr;
    }

private:
    void m_fn_vDeleteTimer(i32x _iIndex);

    Mem_CBlock m_oMemBlock;
    VM_CParser *m_poParser;
    Net_CMessage m_oMessage;
    Timer_CEntry **m_dpoTimers;
    i32x m_iNumTimers;
    i32x m_iNumRunningTimers;
};

// Binds the 28 timer and calendar script functions to a parser; the library answers them.
class Timer_CVmLib
{
public:
    Timer_CVmLib(VM_CParser *_poParser, Timer_CLibrary *_poLibrary);

    Timer_CLibrary *m_fn_poGetLibrary() const { return m_poLibrary; }
    static i32x s_fn_iGetNumFunctions();
    static const char *s_fn_szGetFunctionName(i32x _iIndex);
    // Runs one function by name as a script call would (tests and tools); false for an unknown name.
    bool m_fn_bCall(const char *_szName, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult);

private:
    Timer_CLibrary *m_poLibrary;
};
