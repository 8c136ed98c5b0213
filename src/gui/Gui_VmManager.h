// The GUI script library: the 116 native functions through which the game's scripts build
// and drive the component tree of the GUI manager. Scripts hold components and sprites as
// handles of the foundation's table; positions and sizes cross the library in a reference
// space of 1024 x 768 units, scaled to the menu engine's viewport.
#pragma once
#include "platform/Types.h"

class Gui_CManager;
class Gui_CMouseEditionList;
class Net_CArgument;
class VM_CMemory;
class VM_CParser;

// Tag of StateMachineMsgInstance::m_uiValue on a message record whose parameter a script wrote:
// such a parameter is a plain value or a text of the library's store, never a native address.
constexpr ui32x GUI_C_uiScriptParam = 0x47554953u;

class Gui_CVmManager
{
public:
    // Binds the 116 functions to the parser by name, in the library's order (null: none).
    explicit Gui_CVmManager(VM_CParser *_poParser);
    ~Gui_CVmManager();
    Gui_CVmManager(const Gui_CVmManager &) = delete;
    Gui_CVmManager &operator=(const Gui_CVmManager &) = delete;

    void m_fn_vSetManager(Gui_CManager *_poManager) { m_poManager = _poManager; }
    Gui_CManager *m_fn_poGetManager() const { return m_poManager; }
    // The program's one edition list, made with the first library.
    static Gui_CMouseEditionList *s_fn_poGetMouseEditionList();

    static i32x s_fn_iGetNumFunctions();
    static const char *s_fn_szGetFunctionName(i32x _iIndex);
    // Calls a function by name as the script machine would (tests and the fuzzer); a null
    // memory stands for the parser's. False for a name the library does not bind.
    bool m_fn_bCall(const char *_szName, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult,
                    VM_CMemory *_poMemory = nullptr);

    // Texts that scripts put in message records live here for the program's life, one copy
    // per distinct text: a delayed or forwarded message may be read long after it was set.
    static const char *s_fn_szShareText(const char *_szText);
    // The text when the address is one of the store's, else null.
    static const char *s_fn_szFindSharedText(ui64x _uiAddress);

private:
    Gui_CManager *m_poManager;
    VM_CParser *m_poParser;
};
