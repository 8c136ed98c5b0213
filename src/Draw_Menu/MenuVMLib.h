// The menu script library: the 102 native functions through which the game's scripts drive
// the menu engine (viewport, video, defaults, kits, single materials, textures, meshes, maps,
// the cursor) and its sprites. Scripts hold engine objects as handles of the foundation's
// table, one kind per class; a value naming no live object of the expected kind gives the
// function's neutral result.
#pragma once
#include "platform/Types.h"
#include <memory>

class Menu_CEngine;
class Net_CArgument;
class VM_CMemory;
class VM_CParser;
struct DLC_STextureDesc;

class MenuVMLib
{
public:
    // Binds the 102 functions to the parser by name, in the library's order (null: none).
    // The program constructs the library with its parser among the other script libraries.
    explicit MenuVMLib(VM_CParser *_poParser);
    MenuVMLib(const MenuVMLib &) = delete;
    MenuVMLib &operator=(const MenuVMLib &) = delete;

    // The program sets the engine once it has constructed it; it is initialised later, when
    // the renderer exists. Until then the functions that need it report and write nothing.
    void m_fn_vSetEngine(Menu_CEngine *_poEngine) { m_poEngine = _poEngine; }
    Menu_CEngine *m_fn_poGetEngine() const { return m_poEngine; }

    static i32x s_fn_iGetNumFunctions();
    static const char *s_fn_szGetFunctionName(i32x _iIndex);
    // Calls a function by name as the script machine would (tests and the fuzzer); the memory
    // resolves script arrays (null: none). False for a name the library does not bind.
    bool m_fn_bCall(const char *_szName, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult,
                    VM_CMemory *_poMemory = nullptr);

    // The name a texture's level received from UpdateTexture ("" when none).
    static const char *s_fn_szGetLevelName(const DLC_STextureDesc *_poTexture, i32x _iLevel);

private:
    Menu_CEngine *m_poEngine;
};

// The program's seams. At its start, among the other script libraries, the program constructs
// the library with its parser; once it has constructed the menu engine, it gives the library
// that engine (initialised later with Menu_fn_bInitForProgram, when the renderer exists).
std::unique_ptr<MenuVMLib> Menu_fn_poCreateScriptLibrary(VM_CParser *_poParser);
void Menu_fn_vSetScriptLibraryEngine(MenuVMLib *_poLibrary, Menu_CEngine *_poEngine);
