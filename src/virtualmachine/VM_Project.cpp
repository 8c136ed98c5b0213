// The script project: construction of the compiler object, set-up with the compile-or-load
// rule, one whole compilation (root file, link, image) and the calls between native code
// and scripts.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "memory/Mem_Block.h"
#include "net/Net_Argument.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include "virtualmachine/VM_StringTable.h"

// Gets a runnable script program and passes native calls on to it. Set-up goes from the
// command-line project into the parser, which either loads an image or runs one whole compilation:
// lexer, parser, link, image, run memory. Two memories share one block: the compile memory lives
// for a single compilation, while the run memory stays and serves the external links and script
// calls. The raw memory pointer follows whichever is in use. Set-up or a compilation must
// therefore come before linking or calling, and each successful compilation replaces the run
// memory object, so pointers to the earlier one become invalid.
VM_CParser::VM_CParser()
    : m_poBlock(std::make_unique<Mem_CBlock>(MEM_eBlockMode_WithFree, 0x8000000, "Parser")), m_uiCodeSize(0),
      m_uiHeapSize(0), m_uiStackSize(0), m_bRecompileRequested(false), m_bDebugCompile(false), m_bPrintKeywords(false),
      m_bAssertCode(false), m_poLexer(nullptr), m_poMemory(nullptr), m_poCurrentFunction(nullptr),
      m_iCurrentReturnType(0), m_piFunctionSlot(nullptr), m_iGlobalSlot(-1), m_iNesting(0)
{
}

VM_CParser::~VM_CParser()
{
    // Both memories were built on the parser's block, so they are released here while it still
    // exists.
    m_fn_vReleaseCompileState();
    m_poRunMemory.reset();
}

bool VM_CParser::m_fn_bLoadOrCompile(const std::vector<std::string> &_aoIncludeFolders, const char *_szRootName,
                                     const char *_szImageName, ui32x _uiCodeSize, ui32x _uiHeapSize,
                                     ui32x _uiStackSize, bool _bForceCompile, bool _bDebugCompile, bool _bPrintKeywords)
{
    m_bPrintKeywords = _bPrintKeywords;
    m_bDebugCompile = _bDebugCompile;
    m_bRecompileRequested = false;
    m_bAssertCode = false;
    m_fn_vReleaseCompileState();

    m_aoIncludeFolders.clear();
    for (const std::string &roFolder : _aoIncludeFolders)
        if (!roFolder.empty())
            m_aoIncludeFolders.push_back(roFolder);
    m_oRootName = _szRootName ? _szRootName : "";

    m_oImageName = _szImageName ? _szImageName : "";
    m_uiStackSize = _uiStackSize;
    if (_bDebugCompile)
    {
        // The suffix goes after the extension: "VivivadAvero.cxe" becomes
        // "VivivadAvero.cxe_debug". The stack triples too, so 4096 becomes 12288.
        m_oImageName += "_debug";
        m_uiStackSize *= 3;
    }
    m_uiCodeSize = _uiCodeSize;
    m_uiHeapSize = _uiHeapSize;

    m_poRunMemory = std::make_unique<VM_CMemory>(m_poBlock.get(), m_uiStackSize);
    m_poMemory = m_poRunMemory.get();
    // Sources are compiled only when forced or when no image loads: nothing compares
    // dates or contents.
    if (_bForceCompile || m_poRunMemory->m_fn_iLoadImage(m_oImageName.c_str()) != 0)
    {
        if (!_bForceCompile)
            Log::m_fn_poPrint("No loadable script image \"%s\": compiling the sources\n", m_oImageName.c_str());
        if (!m_fn_bCompile())
            return false;
    }
    return true;
}

bool VM_CParser::m_fn_bCompile()
{
    return m_fn_bRunCompilation(nullptr, nullptr, 0);
}

bool VM_CParser::m_fn_bCompileText(const char *_szName, const char *_pcText, size_t _uiLength)
{
    // Null text becomes an empty string, because a null pointer would make the compilation open
    // the root file instead.
    return m_fn_bRunCompilation(_szName ? _szName : "", _pcText ? _pcText : "", _pcText ? _uiLength : 0);
}

void VM_CParser::m_fn_vReleaseCompileState()
{
    // Order matters: the type table was built on the compile memory and the pending creations
    // point at instructions and types, so all of these go before that memory does.
    m_apLexers.clear();
    m_poLexer = nullptr;
    m_poGlobals.reset();
    m_poTypes.reset();
    m_poToken.reset();
    m_aoPendingCreations.clear();
    m_poCurrentFunction = nullptr;
    m_piFunctionSlot = nullptr;
    m_poCompileMemory.reset();
    // Falls back to the run memory, which is null before any set-up or successful compilation.
    m_poMemory = m_poRunMemory.get();
}

bool VM_CParser::m_fn_bRunCompilation(const char *_szTextName, const char *_pcText, size_t _uiLength)
{
    m_fn_vReleaseCompileState();
    m_oLastError.clear();
    m_aoWarnings.clear();
    // A compile error leaves by exception from any depth, so the counter may still be raised from
    // the previous attempt.
    m_iNesting = 0;
    m_iGlobalSlot = -1;
    // A size of 0 selects the default. It is written to the member, so later compilations keep it.
    if (m_uiCodeSize == 0)
        m_uiCodeSize = VM_C_uiCodeSize;
    if (m_uiHeapSize == 0)
        m_uiHeapSize = VM_C_uiHeapSize;
    if (m_uiStackSize == 0)
        m_uiStackSize = VM_C_uiStackSize;

    m_poCompileMemory = std::make_unique<VM_CMemory>(m_poBlock.get(), m_uiCodeSize, m_uiHeapSize);
    m_poMemory = m_poCompileMemory.get();

    auto poRoot = std::make_unique<VM_CLexer>();
    bool bOpen = false;
    if (_pcText != nullptr)
    {
        i32x iIndex = m_poMemory->m_fn_poGetStringTable()->m_fn_iAdd(_szTextName);
        bOpen = poRoot->m_fn_bOpenText(iIndex, _pcText, _uiLength, m_bPrintKeywords);
    }
    else
    {
        std::vector<std::string> aoPaths;
        std::vector<i32x> aiIndexes;
        m_fn_vBuildCandidates(m_oRootName.c_str(), aoPaths, aiIndexes);
        // Candidates are tried in order and the first that opens wins. Both vectors run in
        // parallel: the index names the path in the string table.
        for (size_t i = 0; i < aoPaths.size() && !bOpen; i++)
            bOpen = poRoot->m_fn_bOpenFile(aiIndexes[i], aoPaths[i].c_str(), m_bPrintKeywords);
    }
    if (!bOpen)
    {
        m_oLastError = "Unable to open the root script file " + (_pcText ? std::string(_szTextName) : m_oRootName);
        Log::m_fn_poPrint("%s\n", m_oLastError.c_str());
        m_fn_vReleaseCompileState();
        return false;
    }
    m_apLexers.push_back(std::move(poRoot));
    // The raw pointer stays valid when includes make the vector grow, since only the owning
    // pointers move.
    m_poLexer = m_apLexers.back().get();
    m_poGlobals = std::make_unique<VM_CSymbolTable>();
    m_poTypes = std::make_unique<VM_CTypeTable>(m_poMemory, this);
    m_poToken = std::make_unique<VM_CToken>();

    // Every compile error ends the compilation here; the caller decides what follows
    // (the program's entry ends with a failure code).
    try
    {
        // Two levels are needed: the inner handlers turn lexer exceptions into compile errors
        // through m_fn_vError, which throws again, and a handler beside them would not catch that.
        try
        {
            m_fn_vNextToken();
            m_fn_vParseProgram();
        }
        catch (const VM_CLexicalError &roError)
        {
            m_fn_vError(3, "%s", roError.m_oMessage.c_str());
        }
        catch (const VM_CLexerException &roError)
        {
            // Control characters print as '?', so a tab gives '?' with code 9. The cast keeps the
            // code within 0..255.
            m_fn_vError(3, "unexpected character '%c' (code %d).", roError.m_cCharacter >= 32 ? roError.m_cCharacter : '?',
                        (ui8x)roError.m_cCharacter);
        }
    }
    catch (const VM_CCompileError &roError)
    {
        // The run memory has not been touched yet, so a failed compilation leaves the previous one
        // in place.
        m_oLastError = roError.m_oLine;
        m_fn_vReleaseCompileState();
        return false;
    }

    // A class declared ahead has its member count only now. If it ended with 5 members, the
    // operand of its creation becomes 5. This must precede the link and the release of the types.
    for (auto &roCreation : m_aoPendingCreations)
        roCreation.first->m_i32Value = roCreation.second->GetMemberCount();
    m_aoPendingCreations.clear();

    Log::m_fn_poPrint("Compiling ok !\n");
    // Function references hold symbols until the link turns them into addresses, so the symbol
    // table is released only afterwards.
    m_poCompileMemory->m_fn_vLink();
    m_apLexers.clear();
    m_poLexer = nullptr;
    m_poGlobals.reset();
    m_poTypes.reset();
    m_poToken.reset();

    // The program always runs from an image; when the image cannot be written or read
    // back, the compiled program is taken over directly so the compilation is not lost.
    bool bLoaded = false;
    m_poRunMemory = std::make_unique<VM_CMemory>(m_poBlock.get(), m_uiStackSize);
    // The load is tried only after a save that returned 0. An empty image name skips both.
    if (!m_oImageName.empty() && m_poCompileMemory->m_fn_iSaveImage(m_oImageName.c_str()) == 0)
        bLoaded = m_poRunMemory->m_fn_iLoadImage(m_oImageName.c_str()) == 0;
    if (!bLoaded)
    {
        if (!m_oImageName.empty())
            Log::m_fn_poPrint("Script image \"%s\" could not be written or read back: using the compiled program\n",
                              m_oImageName.c_str());
        // Starts from a new memory, so nothing left by a failed load mixes with the adopted
        // program.
        m_poRunMemory = std::make_unique<VM_CMemory>(m_poBlock.get(), m_uiStackSize);
        // Must run before the release below, which destroys the compile memory.
        m_poRunMemory->m_fn_vAdoptProgram(*m_poCompileMemory);
    }
    m_fn_vReleaseCompileState();
    return true;
}

bool VM_CParser::m_fn_bLinkExternalFunction(void *_pOwner, const char *_szName, VM_CExternalCallback _pfnCallback)
{
    if (m_poRunMemory == nullptr)
    {
        ZV_ASSERT(false, fn_szFormat("function %s not found", _szName ? _szName : ""));
        return false;
    }
    return m_poRunMemory->m_fn_bLinkExternalFunction(_pOwner, _szName, _pfnCallback);
}

i32x VM_CParser::m_fn_iCallFunction(const char *_szName, ui32x _uiNumArgs, const Net_CArgument *_poArgs,
                                    Net_CArgument *_poResult)
{
    if (m_poRunMemory == nullptr)
    {
        ZV_ASSERT(false, fn_szFormat("no program compiled for function %s", _szName ? _szName : ""));
        return 0;
    }
    // The result is whatever the run memory returns; without a run memory the call gives 0.
    return m_poRunMemory->m_fn_iCallExported(_szName, _uiNumArgs, _poArgs, _poResult);
}

// ---------------------------------------------------------------------------------------
// The game's project

#include "virtualmachine/VM_Project.h"
#include <cstring>

VM_SScriptProject VM_fn_oGetGameScriptProject(i32x _iArgCount, const char *const *_pszArgs)
{
    bool bForce = false;
    bool bDisable = false;
    bool bDebug = false;
    // Starts at 1 to skip the program name. Matches are exact, and unknown arguments are ignored.
    for (i32x i = 1; i < _iArgCount && _pszArgs; i++)
    {
        if (_pszArgs[i] == nullptr)
            continue;
        if (strcmp(_pszArgs[i], "-forcecompile") == 0)
            bForce = true;
        else if (strcmp(_pszArgs[i], "-disablecompile") == 0)
            bDisable = true;
        else if (strcmp(_pszArgs[i], "-debugcompile") == 0)
            bDebug = true;
    }
    VM_SScriptProject oProject;
    oProject.m_aoIncludeFolders = {"./../Sources", "./../Sources/ZV/Scripts/Database"};
    oProject.m_oRootName = "ZV/scripts/da5.cnd";
    oProject.m_oImageName = bDebug ? "VivivadAvero.cxe" : "Ruvuroz.cxe";
    oProject.m_uiCodeSize = 0x140000;
    oProject.m_uiHeapSize = 0x4000;
    oProject.m_uiStackSize = 4096;
    // The disabling switch wins whatever the order of the two. It only cancels the forcing: the
    // sources are still compiled when no image loads.
    oProject.m_bForceCompile = bForce && !bDisable;
    oProject.m_bDebugCompile = bDebug;
    oProject.m_bPrintKeywords = false;
    return oProject;
}

bool VM_fn_bSetUpScriptProject(VM_CParser &_roParser, const VM_SScriptProject &_roProject)
{
    return _roParser.m_fn_bLoadOrCompile(_roProject.m_aoIncludeFolders, _roProject.m_oRootName.c_str(),
                                         _roProject.m_oImageName.c_str(), _roProject.m_uiCodeSize,
                                         _roProject.m_uiHeapSize, _roProject.m_uiStackSize, _roProject.m_bForceCompile,
                                         _roProject.m_bDebugCompile, _roProject.m_bPrintKeywords);
}
