// The race server's script library: eight functions through which the game's scripts give
// orders to the riders of the running race and change its speed. The game object owns the
// library and answers it through IRS2_ILibraryOwner, declared here so that the race server
// never links upwards.
#pragma once
#include "platform/Types.h"

class IRS2_CAbstractRace;
class Net_CArgument;
class VM_CParser;

// What the library asks of its owner: the race server it holds, null when there is none.
class IRS2_ILibraryOwner
{
public:
    virtual ~IRS2_ILibraryOwner() = default;
    virtual IRS2_CAbstractRace *m_fn_poGetInRaceServer() = 0;
};

class IRS2_Library
{
public:
    // Binds the eight functions to the parser by name, in the library's order (none without a
    // parser).
    explicit IRS2_Library(VM_CParser *_poParser);

    void m_fn_vSetOwner(IRS2_ILibraryOwner *_poOwner) { m_poOwner = _poOwner; }
    IRS2_ILibraryOwner *m_fn_poGetOwner() const { return m_poOwner; }
    // The owner's race, null without an owner or a race.
    IRS2_CAbstractRace *m_fn_poGetRace() const;

    // The bound names, in order.
    static i32x s_fn_iGetNumFunctions();
    static const char *s_fn_szGetFunctionName(i32x _iIndex);
    // Calls a function by name as a script would (tests and the fuzzer); false for a name the
    // library does not bind.
    bool m_fn_bCall(const char *_szName, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult);

private:
    IRS2_ILibraryOwner *m_poOwner;
};
