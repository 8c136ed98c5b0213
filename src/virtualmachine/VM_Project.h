// The script project of the game as the program's entry sets it up: source folders, root
// file, image name, sizes and the compile switches taken from the command line.
#pragma once
#include "platform/Types.h"
#include <string>
#include <vector>

class VM_CParser;

struct VM_SScriptProject
{
    std::vector<std::string> m_aoIncludeFolders;
    std::string m_oRootName;
    std::string m_oImageName; // before "_debug" is appended for debug compilation
    ui32x m_uiCodeSize;
    ui32x m_uiHeapSize;
    ui32x m_uiStackSize;
    bool m_bForceCompile;
    bool m_bDebugCompile;
    bool m_bPrintKeywords;
};

// The game's project for that command line: "-forcecompile" forces a compilation,
// "-disablecompile" clears that switch, "-debugcompile" compiles with debug code into the
// debug image.
VM_SScriptProject VM_fn_oGetGameScriptProject(i32x _iArgCount, const char *const *_pszArgs);

// Sets the parser up with the project (load the image or compile). False when a needed
// compilation failed: the entry then ends with a failure exit code.
bool VM_fn_bSetUpScriptProject(VM_CParser &_roParser, const VM_SScriptProject &_roProject);
