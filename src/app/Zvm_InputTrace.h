// The program's input traces: a small text of waits, cursor moves, clicks and keys that the
// main loop plays frame by frame through the window layer, so the menus can be walked without
// a person (the headless demo, the tests). Positions are in the GUI's reference units
// (1024 x 768), scaled to the render window.
//
//   # a comment; blank lines are skipped
//   wait 30            frames to let pass
//   state 29 2000      wait for game state 29, at most 2000 frames (default 3000)
//   move 512 384       put the cursor there
//   click 512 384      move there, then a left click on the next frame
//   key 27             a key press (virtual-key code, down then up)
#pragma once
#include "basic/RegSignal.h"
#include "platform/Types.h"
#include <memory>
#include <string>
#include <vector>

enum class Zvm_EInputStep
{
    Wait,
    State,
    Move,
    Press,
    Key
};

struct Zvm_SInputStep
{
    Zvm_EInputStep m_eKind;
    i32x m_iA;
    i32x m_iB;
    // The trace line, for the reports.
    i32x m_iLine;
};

// The longest trace read (larger files are refused, not truncated).
constexpr size_t ZVM_C_uiMaxInputTraceSize = 1u << 20;
// A state wait gives up after this many frames unless the line says otherwise.
constexpr i32x ZVM_C_iDefaultStateFrames = 3000;

// The steps of a trace; false with "line N: ..." for the first malformed line. A click becomes
// a move and a press one frame later.
bool Zvm_fn_bParseInputTrace(const std::string &_roText, std::vector<Zvm_SInputStep> &_roSteps, std::string &_roError);
// The same from a file.
bool Zvm_fn_bReadInputTrace(const char *_szPath, std::vector<Zvm_SInputStep> &_roSteps, std::string &_roError);

// What a player asks of the running game; the program's own answers the game object, tests
// may answer for themselves.
class Zvm_IInputTarget
{
public:
    virtual ~Zvm_IInputTarget() = default;
    // The game state, or -1 when there is no game yet.
    virtual i32x m_fn_iGetState() = 0;
    // Puts the cursor at a point of the render window (pixels) and tells the window it moved.
    virtual void m_fn_vMoveCursor(f32x _fX, f32x _fY) = 0;
    // Reference units to pixels of the render window.
    virtual void m_fn_vToPixels(i32x _iX, i32x _iY, f32x &_rfX, f32x &_rfY) = 0;
    virtual void m_fn_vPressLeft() = 0;
    virtual void m_fn_vPressKey(i32x _iVirtualKey) = 0;
    // Ends the main loop (a wait that never came true).
    virtual void m_fn_vQuit() = 0;
};

// Plays the steps on the main loop's signal, one frame per idle pass. A state wait that runs
// out, or a game still running long after the last step, fails the trace and ends the loop.
class Zvm_CInputTracePlayer
{
public:
    // Frames the game has after the last step to end by itself.
    static constexpr i32x s_iFramesAfterEnd = 3000;

    Zvm_CInputTracePlayer(std::vector<Zvm_SInputStep> _oSteps, Zvm_IInputTarget *_poTarget = nullptr);
    ~Zvm_CInputTracePlayer();
    Zvm_CInputTracePlayer(const Zvm_CInputTracePlayer &) = delete;
    Zvm_CInputTracePlayer &operator=(const Zvm_CInputTracePlayer &) = delete;

    // One frame of the trace; always 0, so the main loop goes on.
    i32x m_fn_iFrame();
    bool m_fn_bFailed() const { return m_bFailed; }
    bool m_fn_bFinished() const { return m_uiNext >= m_oSteps.size(); }
    const std::string &m_fn_roFailure() const { return m_oFailure; }
    i32x m_fn_iGetFrames() const { return m_iFrames; }

private:
    void m_fn_vFail(const std::string &_roText);

    std::vector<Zvm_SInputStep> m_oSteps;
    Zvm_IInputTarget *m_poTarget;
    std::unique_ptr<Zvm_IInputTarget> m_poOwnTarget;
    size_t m_uiNext;
    i32x m_iStepFrames;
    i32x m_iFrames;
    bool m_bFailed;
    std::string m_oFailure;
    RegSlot(Loop) m_oSlotLoop;
};

// The game object's answers (its render window and state machine).
std::unique_ptr<Zvm_IInputTarget> Zvm_fn_poCreateGameInputTarget();
