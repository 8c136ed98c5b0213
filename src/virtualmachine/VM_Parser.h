// The script compiler and project owner (VM_CParser): set-up and compile-or-load of the
// script project, the single-pass compiler (statements in VM_Compiler.cpp, expressions in
// VM_Expression.cpp) and the calls between native code and scripts.
#pragma once
#include "platform/Types.h"
#include "virtualmachine/VM_External.h"
#include "virtualmachine/VM_Lexer.h"
#include "virtualmachine/VM_Symbol.h"
#include "virtualmachine/VM_Type.h"
#include <memory>
#include <string>
#include <vector>

class Net_CArgument;
class Mem_CBlock;
class VM_CMemory;
struct VM_CInstruction;

// Thrown by VM_CParser::m_fn_vError: a compile error ends the compilation (not the program).
struct VM_CCompileError
{
    std::string m_oLine;
};

// Access modes of an lvalue.
enum VM_EAccess : i32x
{
    VM_EACCESS_Plain = 0,   // the variable itself: push / store
    VM_EACCESS_Static = 1,  // offset inside the variable: pushIndexed / storeIndexed
    VM_EACCESS_Dynamic = 2  // element address of an object or array: dereference / storeReference
};

// Where a variable declaration stands.
enum VM_EScope : i32x
{
    VM_ESCOPE_Global = 0,
    VM_ESCOPE_Local = 1,
    VM_ESCOPE_ClassMember = 2,
    VM_ESCOPE_StructMember = 3
};

// Results of the type check.
enum
{
    VM_TYPECHECK_Incompatible = 0,
    VM_TYPECHECK_Converted = 1,
    VM_TYPECHECK_Same = 2
};

enum
{
    VM_PARSER_iMaxNesting = 256,      // nested expressions and statements (blocks among them)
    VM_PARSER_iMaxIncludeDepth = 32,  // nested include statements
    VM_PARSER_iMaxArraySize = 0x10000 // elements of a fixed array
};

class VM_CParser
{
public:
    VM_CParser();
    ~VM_CParser();
    VM_CParser(const VM_CParser &) = delete;
    VM_CParser &operator=(const VM_CParser &) = delete;

    // ---- project set-up ----
    // Loads the image, or compiles the sources when forced or when no image loads. False
    // when a compilation was needed and failed (missing root file or compile error).
    bool m_fn_bLoadOrCompile(const std::vector<std::string> &_aoIncludeFolders, const char *_szRootName,
                             const char *_szImageName, ui32x _uiCodeSize, ui32x _uiHeapSize, ui32x _uiStackSize,
                             bool _bForceCompile, bool _bDebugCompile, bool _bPrintKeywords);
    // Sizes for compilations made without a set-up (tests use small code segments).
    void m_fn_vSetSizes(ui32x _uiCodeSize, ui32x _uiHeapSize, ui32x _uiStackSize)
    {
        m_uiCodeSize = _uiCodeSize;
        m_uiHeapSize = _uiHeapSize;
        m_uiStackSize = _uiStackSize;
    }
    // Folders searched for the root file and includes by compilations made without a set-up.
    void m_fn_vSetIncludeFolders(const std::vector<std::string> &_aoFolders) { m_aoIncludeFolders = _aoFolders; }
    void m_fn_vRequestRecompile() { m_bRecompileRequested = true; }
    bool m_fn_bIsRecompileRequested() const { return m_bRecompileRequested; }

    // One compilation of the project set up: false when no root file opens or a compile
    // error stopped it (the error line is in the log and in m_fn_szGetLastError).
    bool m_fn_bCompile();
    // Compiles a source held in memory as the root file (tests and the fuzzer); includes
    // still come from the include folders.
    bool m_fn_bCompileText(const char *_szName, const char *_pcText, size_t _uiLength);

    const char *m_fn_szGetLastError() const { return m_oLastError.c_str(); }
    const std::vector<std::string> &m_fn_aoGetWarnings() const { return m_aoWarnings; }
    const std::string &m_fn_oGetImageName() const { return m_oImageName; }
    ui32x m_fn_uiGetStackSize() const { return m_uiStackSize; }
    // The run-time memory (null before the set-up).
    VM_CMemory *m_fn_poGetMemory() const { return m_poRunMemory.get(); }
    // The "Parser" block that the compile and run-time memories allocate from.
    Mem_CBlock *m_fn_poGetBlock() const { return m_poBlock.get(); }

    // ---- native functions and calls into scripts ----
    bool m_fn_bLinkExternalFunction(void *_pOwner, const char *_szName, VM_CExternalCallback _pfnCallback);
    i32x m_fn_iCallFunction(const char *_szName, ui32x _uiNumArgs, const Net_CArgument *_poArgs,
                            Net_CArgument *_poResult);

    // ---- compiler (statements and declarations) ----
    void m_fn_vNextToken();
    [[noreturn]] void m_fn_vError(i32x _iCode, const char *_szFormat, ...) __attribute__((format(printf, 3, 4)));

    // ---- compiler (expressions) ----
    i32x m_fn_iParseExpression(VM_CSymbolTable *_poTable);
    i32x m_fn_iParseAdditive(VM_CSymbolTable *_poTable);
    i32x m_fn_iParseLvalue(VM_CSymbol *_poVariable, i32x &_riTypeId, VM_CSymbolTable *_poTable);
    i32x m_fn_iParseCall(VM_CSymbolTable *_poTable, VM_CSymbol *_poCallee);
    i32x m_fn_iCheckTypes(i32x _iTarget, i32x _iSource, bool _bStrict);

private:
    bool m_fn_bRunCompilation(const char *_szTextName, const char *_pcText, size_t _uiLength);
    void m_fn_vReleaseCompileState();
    // Candidate paths of a source name, each registered in the string table as a full path.
    void m_fn_vBuildCandidates(const char *_szName, std::vector<std::string> &_raoPaths, std::vector<i32x> &_raiIndexes);
    const char *m_fn_szCurrentFile() const;

    // Declarations and statements.
    void m_fn_vParseProgram();
    void m_fn_vParseInclude();
    void m_fn_vParseVariableDeclaration(VM_CSymbolTable *_poTable, i32x &_riSlot, i32x _iScope);
    void m_fn_vParseInitializer(VM_CSymbol *_poSymbol, bool _bGlobal);
    void m_fn_vParseTypedef();
    void m_fn_vParseFunction(bool _bExtern, bool _bExport);
    void m_fn_vParseParameterList(VM_CSymbolTable *_poParameters, VM_CType *_poType);
    void m_fn_vParseInterface();
    void m_fn_vParseMessage();
    void m_fn_vParseClass();
    void m_fn_vParseBlock(VM_CSymbolTable *_poParent, i32x &_riSlot);
    void m_fn_vParseStatement(VM_CSymbolTable *_poTable, i32x &_riSlot);
    void m_fn_vParseIdentifierStatement(VM_CSymbolTable *_poTable);
    void m_fn_vParseCreation(VM_CSymbol *_poVariable, i32x _iTypeId, i32x _iAccess, VM_CSymbolTable *_poTable);
    void m_fn_vParseSend(VM_CSymbol *_poVariable, i32x _iTypeId, i32x _iAccess, VM_CSymbolTable *_poTable);
    void m_fn_vParseDelete(VM_CSymbolTable *_poTable);
    void m_fn_vParseIf(VM_CSymbolTable *_poTable, i32x &_riSlot);
    void m_fn_vParseWhile(VM_CSymbolTable *_poTable, i32x &_riSlot);
    void m_fn_vParseReturn(VM_CSymbolTable *_poTable);
    void m_fn_vParseAssert(VM_CSymbolTable *_poTable);
    void m_fn_vParseFoo(VM_CSymbolTable *_poTable);
    void m_fn_vParsePrint(VM_CSymbolTable *_poTable);
    void m_fn_vEnterNesting();
    void m_fn_vLeaveNesting() { m_iNesting--; }

    // Expressions.
    i32x m_fn_iParseLevel(i32x _iLevel, VM_CSymbolTable *_poTable);
    i32x m_fn_iParseUnary(VM_CSymbolTable *_poTable);
    i32x m_fn_iParsePrimary(VM_CSymbolTable *_poTable);
    i32x m_fn_iParseIndex(VM_CSymbolTable *_poTable);
    void m_fn_vEmitRead(VM_CSymbol *_poVariable, i32x _iAccess);
    void m_fn_vEmitStore(VM_CSymbol *_poVariable, i32x _iAccess);
    void m_fn_vParseReferenceArgument(VM_CSymbolTable *_poTable);
    bool m_fn_bIsStructureParameter(const VM_CSymbol *_poVariable);

    // Helpers.
    VM_CType *m_fn_poType(i32x _iTypeId) const;
    // The type a declaration names: an alias stands for the type its id designates.
    VM_CType *m_fn_poNamedType(const char *_szName) const;
    bool m_fn_bIsClass(i32x _iTypeId) const;
    bool m_fn_bIsIdentifier() const;
    void m_fn_vCheckIdentifierLength();
    bool m_fn_bIsCompound(i32x _iTypeId) const;
    VM_CInstruction *m_fn_poEmit(ui32x _uiOpcode, i32x _iValue = 0);
    ui32x m_fn_uiCodePointer() const;

    // Set-up.
    std::unique_ptr<Mem_CBlock> m_poBlock; // "Parser": everything compiled or run comes from it
    std::string m_oRootName;
    std::vector<std::string> m_aoIncludeFolders;
    std::string m_oImageName;
    ui32x m_uiCodeSize;
    ui32x m_uiHeapSize;
    ui32x m_uiStackSize;
    bool m_bRecompileRequested;

    // Compiler state.
    bool m_bDebugCompile;
    bool m_bPrintKeywords;
    bool m_bAssertCode; // assert statements generate code (nothing turns it on)
    VM_CLexer *m_poLexer;
    std::unique_ptr<VM_CSymbolTable> m_poGlobals;
    std::unique_ptr<VM_CTypeTable> m_poTypes;
    std::unique_ptr<VM_CMemory> m_poCompileMemory;
    std::unique_ptr<VM_CMemory> m_poRunMemory;
    VM_CMemory *m_poMemory; // the compile memory during a compilation
    VM_CSymbol *m_poCurrentFunction;
    i32x m_iCurrentReturnType;
    i32x *m_piFunctionSlot; // slot counter of the function being compiled
    std::unique_ptr<VM_CToken> m_poToken;
    std::vector<std::unique_ptr<VM_CLexer>> m_apLexers; // the root file's and the open includes'
    i32x m_iGlobalSlot;
    i32x m_iNesting;
    // Creations of classes declared ahead: their sizes are written once the program is read.
    std::vector<std::pair<VM_CInstruction *, VM_CType *>> m_aoPendingCreations;

    std::string m_oLastError;
    std::vector<std::string> m_aoWarnings;
};
