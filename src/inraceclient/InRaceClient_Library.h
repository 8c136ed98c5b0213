// The race client's script library: the 109 "IRC_" functions through which the game's scripts
// start and stop the race view, select and follow riders, read their state, teams, groups,
// the route and the weather, place viewports, move the race camera, play race sounds and
// query the advertising zone. The game object owns the library and answers it through
// InRaceClient_ILibraryOwner, declared here so that the race client never links upwards.
#pragma once
#include "platform/Types.h"

class CSpline;
class IRC2_CAbstractRace;
class Net_CArgument;
class VM_CMemory;
class VM_CParser;

// What the library asks of its owner. The advertising questions answer 0 (no zone) until the
// game world has its advertising zone.
class InRaceClient_ILibraryOwner
{
public:
    virtual ~InRaceClient_ILibraryOwner() = default;
    // The client race being watched, null when none.
    virtual IRC2_CAbstractRace *m_fn_poGetInRaceClient() = 0;
    virtual void m_fn_vRunInRaceClient() = 0;
    virtual void m_fn_vStopInRaceClient() = 0;
    // The stage's route spline the game object keeps for the race, null when none.
    virtual CSpline *m_fn_poGetRaceSpline() = 0;
    // The renderer's current target size in pixels (0 without a renderer).
    virtual i32x m_fn_iGetScreenWidth() = 0;
    virtual i32x m_fn_iGetScreenHeight() = 0;
    // The advertising zone: its inventory elements (0 without a zone), an element's name and
    // target records (size in pixels and facing), and the game world's poster tour step.
    virtual i32x m_fn_iGetNumAdElements() = 0;
    virtual const char *m_fn_szGetAdElementName(i32x _iElement) = 0;
    virtual i32x m_fn_iGetAdElementNumTargets(i32x _iElement) = 0;
    virtual bool m_fn_bGetAdElementTarget(i32x _iElement, i32x _iTarget, i32x &_riSize, f32x &_rfFacing) = 0;
    virtual i32x m_fn_iGotoNextPub() = 0;
    // The detailed advertising log ("-massivead"); by default the client race's own switch.
    virtual i32x m_fn_bIsAdVerbose();
};

class InRaceClient_Library
{
public:
    // Binds the 109 functions to the parser by name, in the library's order (none without a
    // parser).
    explicit InRaceClient_Library(VM_CParser *_poParser);

    void m_fn_vSetOwner(InRaceClient_ILibraryOwner *_poOwner) { m_poOwner = _poOwner; }
    InRaceClient_ILibraryOwner *m_fn_poGetOwner() const { return m_poOwner; }

    // The bound names, in order.
    static i32x s_fn_iGetNumFunctions();
    static const char *s_fn_szGetFunctionName(i32x _iIndex);
    // The script type of a function's result ("i32x", "f32x" or "szx"; a function that leaves
    // its result unset is an integer one); null for a name the library does not bind.
    static const char *s_fn_szGetResultType(const char *_szName);
    // Calls a function by name as a script would (tests and the fuzzer), the dynamic arguments
    // naming objects of the machine given (else of the script running); false for a name the
    // library does not bind.
    bool m_fn_bCall(const char *_szName, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult,
                    VM_CMemory *_poMemory = nullptr);

private:
    InRaceClient_ILibraryOwner *m_poOwner;
};
