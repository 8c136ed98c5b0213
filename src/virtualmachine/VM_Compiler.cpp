// The script compiler's program level: compilation of a project, includes, declarations
// (variables, types, functions, interfaces, messages, classes) and statements.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic2/StringTools.h"
#include "net/Net_Argument.h"
#include "platform/Plat_Path.h"
#include "virtualmachine/VM_External.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include "virtualmachine/VM_StringTable.h"
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------
// Errors and tokens

void VM_CParser::m_fn_vError(i32x _iCode, const char *_szFormat, ...)
{
    // Control does not come back from this method: it ends in a throw. Callers rely on that and
    // use a pointer right after its null test, without an else. The throw also unwinds them, so
    // what is half built should sit in a unique_ptr until a table takes it.
    va_list oArgs;
    va_start(oArgs, _szFormat);
    std::string oMessage;
    fn_vFormatToString(oMessage, _szFormat, oArgs);
    va_end(oArgs);
    // The code is carried but not shown; the bracket holds the column.
    (void)_iCode;
    std::string oLine;
    i32x iLine = m_poLexer ? m_poLexer->m_fn_iGetLine() : 0;
    i32x iColumn = m_poLexer ? m_poLexer->m_fn_iGetColumn() : 0;
    oLine = std::string(m_fn_szCurrentFile()) + "(" + std::to_string(iLine) + "): error [" + std::to_string(iColumn) +
            "]: " + oMessage;
    Log::m_fn_poPrint("%s\n", oLine.c_str());
    throw VM_CCompileError{oLine};
}

const char *VM_CParser::m_fn_szCurrentFile() const
{
    if (m_poLexer == nullptr || m_poMemory == nullptr)
        return "";
    return m_poMemory->m_fn_poGetStringTable()->m_fn_szGet(m_poLexer->m_fn_iGetFileNameIndex());
}

// The parser moves on through this method, one token at a time. The same token object is refilled,
// so a reference such as roToken in a caller shows the new token after the call, and a text needed
// later has to be copied first. Comments and debug directives are dealt with here and do not reach
// the caller.
void VM_CParser::m_fn_vNextToken()
{
    // A full code segment would silently drop instructions: the program is refused instead.
    if (m_poMemory->m_fn_uiGetCodePointer() >= m_poMemory->m_fn_uiGetCodeSize())
        m_fn_vError(3, "code segment full (%u instructions at most).", m_poMemory->m_fn_uiGetCodeSize());
    for (;;)
    {
        m_poLexer->m_fn_vReadToken(m_poToken.get());
        i32x iKind = m_poToken->m_fn_iGetKind();
        if (iKind == VM_ETOKEN_BlockComment || iKind == VM_ETOKEN_LineComment)
            continue;
        // The directive kinds are tested as one range, so they must stay next to each other in the
        // enumeration, from VM_ETOKEN_TraceOn to VM_ETOKEN_StepOff. Without debug compilation they
        // are dropped like comments.
        if (iKind < VM_ETOKEN_TraceOn || iKind > VM_ETOKEN_StepOff)
            return;
        if (!m_bDebugCompile)
            continue;
        switch (iKind)
        {
        case VM_ETOKEN_TraceOn:
            m_fn_poEmit(VM_EOPCODE_traceOn);
            break;
        case VM_ETOKEN_TraceOff:
            m_fn_poEmit(VM_EOPCODE_traceOff);
            break;
        case VM_ETOKEN_Checkpoint:
            m_fn_poEmit(VM_EOPCODE_checkpoint);
            break;
        case VM_ETOKEN_Breakpoint:
            m_fn_poEmit(VM_EOPCODE_line, m_poLexer->m_fn_iGetLine());
            m_fn_poEmit(VM_EOPCODE_breakpoint);
            break;
        case VM_ETOKEN_StepOn:
            m_fn_poEmit(VM_EOPCODE_stepOn);
            break;
        case VM_ETOKEN_StepOff:
            m_fn_poEmit(VM_EOPCODE_stepOff);
            break;
        }
    }
}

// The parser recurses on nested source, so the depth of the script becomes depth on the native
// stack, and this limit puts a bound on it. The count is raised before the test: level
// VM_PARSER_iMaxNesting still passes and the next one fails. A normal exit must call
// m_fn_vLeaveNesting, as m_fn_vParseStatement does.
void VM_CParser::m_fn_vEnterNesting()
{
    if (++m_iNesting > VM_PARSER_iMaxNesting)
        m_fn_vError(3, "expressions or blocks nested too deeply (more than %d levels).", VM_PARSER_iMaxNesting);
}

VM_CInstruction *VM_CParser::m_fn_poEmit(ui32x _uiOpcode, i32x _iValue)
{
    return m_poMemory->m_fn_poEmit(_uiOpcode, _iValue);
}

ui32x VM_CParser::m_fn_uiCodePointer() const
{
    return m_poMemory->m_fn_uiGetCodePointer();
}

// A negative id means a dynamic array whose elements have the opposite id: -7 is an array of type
// 7. It has to be negated before the element type can be looked up, as m_fn_vParseCreation does.
VM_CType *VM_CParser::m_fn_poType(i32x _iTypeId) const
{
    return m_poTypes->m_fn_poFindById(_iTypeId);
}

// Two lookups, by name and then by id. If Count is an alias of a structure with id 7, the first
// finds the entry Count, which also carries 7, and the second finds the structure. An unknown name
// gives null, which the callers turn into an error.
VM_CType *VM_CParser::m_fn_poNamedType(const char *_szName) const
{
    VM_CType *poNamed = m_poTypes->m_fn_poFindByName(_szName);
    if (poNamed == nullptr)
        return nullptr;
    // An alias keeps only the id: size, members and parameters are those of the named type.
    VM_CType *poDesignated = m_fn_poType(poNamed->GetId());
    return poDesignated ? poDesignated : poNamed;
}

bool VM_CParser::m_fn_bIsClass(i32x _iTypeId) const
{
    if (_iTypeId < 0)
        return false;
    VM_CType *poType = m_fn_poType(_iTypeId);
    return poType && poType->GetKind() == VM_ETYPE_Class;
}

bool VM_CParser::m_fn_bIsCompound(i32x _iTypeId) const
{
    if (_iTypeId < 0)
        return false;
    VM_CType *poType = m_fn_poType(_iTypeId);
    return poType && (poType->GetKind() == VM_ETYPE_Structure || poType->GetKind() == VM_ETYPE_Message);
}

bool VM_CParser::m_fn_bIsIdentifier() const
{
    return m_poToken->m_fn_iGetKind() == VM_ETOKEN_Identifier;
}

// Names are kept in 80-byte fields: longer identifiers are refused rather than cut, so two
// long names can never silently become one.
void VM_CParser::m_fn_vCheckIdentifierLength()
{
    // The test uses >= because the field also needs its ending zero: a name of 79 characters
    // passes and one of 80 is refused.
    if (m_poToken->m_fn_uiGetLength() >= VM_SYMBOL_iNameSize)
        m_fn_vError(3, "identifier too long (%d characters at most): '%s'.", VM_SYMBOL_iNameSize - 1,
                    m_poToken->m_fn_szGetText());
}

// ---------------------------------------------------------------------------------------
// Program

void VM_CParser::m_fn_vBuildCandidates(const char *_szName, std::vector<std::string> &_raoPaths,
                                       std::vector<i32x> &_raiIndexes)
{
    // The two result lists grow together: entry i of one belongs to entry i of the other. Their
    // order is the order of the include folders, and m_fn_vParseInclude takes the first file that
    // opens, so an earlier folder hides the same name in a later one.
    std::vector<std::string> aoNames;
    if (m_aoIncludeFolders.empty())
        aoNames.push_back(_szName);
    for (const std::string &roFolder : m_aoIncludeFolders)
        aoNames.push_back(roFolder + "/" + _szName);
    std::string oCurrent = Plat_fn_oGetCurrentDirectory();
    for (const std::string &roName : aoNames)
    {
        // A leading slash, a leading backslash or a colon in second place marks an absolute path.
        // Other names are put behind the current directory: with /work as current directory and
        // the folder scripts, main.txt becomes /work/scripts/main.txt.
        bool bAbsolute = !roName.empty() && (roName[0] == '/' || roName[0] == '\\' ||
                                             (roName.size() > 1 && roName[1] == ':'));
        std::string oFull = bAbsolute ? roName : oCurrent + "/" + roName;
        _raoPaths.push_back(oFull);
        _raiIndexes.push_back(m_poMemory->m_fn_poGetStringTable()->m_fn_iAdd(oFull.c_str()));
    }
}

void VM_CParser::m_fn_vParseProgram()
{
    // Each declaration leaves the token after it as the current one, and the next turn starts from
    // there. The loop ends at the end of the current file, so an included file is parsed by a
    // nested call of this same method.
    for (;;)
    {
        const VM_CToken &roToken = *m_poToken;
        if (roToken.m_fn_iGetKind() == VM_ETOKEN_EOF)
            return;
        if (roToken.m_fn_bIs("var"))
        {
            m_fn_vNextToken();
            m_fn_vParseVariableDeclaration(m_poGlobals.get(), m_iGlobalSlot, VM_ESCOPE_Global);
        }
        else if (roToken.m_fn_bIs("typedef"))
            m_fn_vParseTypedef();
        else if (roToken.m_fn_bIs("func"))
            m_fn_vParseFunction(false, false);
        else if (roToken.m_fn_bIs("extern") || roToken.m_fn_bIs("export"))
        {
            // Read before moving on, because roToken refers to the token that the next call
            // overwrites. "extern" gives true and "export" false, so one value is enough for the
            // two flags passed below.
            bool bExtern = roToken.m_fn_bIs("extern");
            m_fn_vNextToken();
            if (!m_poToken->m_fn_bIs("func"))
                m_fn_vError(3, "Expecting func, got '%s'.", m_poToken->m_fn_szGetText());
            m_fn_vParseFunction(bExtern, !bExtern);
        }
        else if (roToken.m_fn_bIs("interface"))
            m_fn_vParseInterface();
        else if (roToken.m_fn_bIs("message"))
            m_fn_vParseMessage();
        else if (roToken.m_fn_bIs("class"))
            m_fn_vParseClass();
        else if (roToken.m_fn_bIs("include"))
            m_fn_vParseInclude();
        else
            m_fn_vError(3, "Unexpected %s.", roToken.m_fn_szGetText());
    }
}

void VM_CParser::m_fn_vParseInclude()
{
    // The token after the file name is not read yet. The including lexer therefore still stands
    // right behind the string while the nested file is parsed, and the last m_fn_vNextToken of
    // this method picks up from there.
    m_fn_vNextToken();
    if (m_poToken->m_fn_iGetKind() != VM_ETOKEN_String)
        m_fn_vError(3, "Expecting a string constant, not %s.", m_poToken->m_fn_szGetText());
    std::string oName = m_poToken->m_fn_szGetText();
    Log::m_fn_poPrint("Compiling %s\n", oName.c_str());
    // A file that includes itself, directly or not, would never end.
    if ((i32x)m_apLexers.size() > VM_PARSER_iMaxIncludeDepth)
        m_fn_vError(3, "includes nested too deeply (more than %d levels): '%s'.", VM_PARSER_iMaxIncludeDepth,
                    oName.c_str());
    std::vector<std::string> aoPaths;
    std::vector<i32x> aiIndexes;
    m_fn_vBuildCandidates(oName.c_str(), aoPaths, aiIndexes);
    auto poLexer = std::make_unique<VM_CLexer>();
    bool bOpen = false;
    for (size_t i = 0; i < aoPaths.size() && !bOpen; i++)
        bOpen = poLexer->m_fn_bOpenFile(aiIndexes[i], aoPaths[i].c_str(), m_bPrintKeywords);
    if (!bOpen)
    {
        ZV_ASSERT(bOpen, fn_szFormat("Unable to parse file %s", oName.c_str()));
        m_fn_vNextToken();
        return;
    }
    VM_CLexer *poSaved = m_poLexer;
    // The vector owns the lexer and m_poLexer only points at it. The pointer stays valid when
    // nested includes make the vector grow, because the lexer itself is on the heap.
    m_apLexers.push_back(std::move(poLexer));
    m_poLexer = m_apLexers.back().get();
    m_fn_vNextToken();
    m_fn_vParseProgram();
    // The nested parse stopped at the end of its file. After pop_back its lexer is destroyed while
    // m_poLexer still holds the old address, so the pointer must be back on the including file
    // before the next token is read.
    m_poLexer->m_fn_vCloseFile();
    m_apLexers.pop_back();
    m_poLexer = poSaved;
    m_fn_vNextToken();
}

// ---------------------------------------------------------------------------------------
// Variables

void VM_CParser::m_fn_vParseVariableDeclaration(VM_CSymbolTable *_poTable, i32x &_riSlot, i32x _iScope)
{
    // One routine serves four scopes. Locals and members get the next free _riSlot and push it
    // forward, while a global gets its address from the heap and the counter merely runs down. On
    // return the current token is the one after the semicolon.
    bool _bGlobal = _iScope == VM_ESCOPE_Global;
    bool _bMember = _iScope == VM_ESCOPE_ClassMember || _iScope == VM_ESCOPE_StructMember;
    // The current token is the type name.
    VM_CType *poType = m_fn_bIsIdentifier() ? m_fn_poNamedType(m_poToken->m_fn_szGetText()) : nullptr;
    if (poType == nullptr)
        m_fn_vError(3, "Expecting a type name, got '%s'.", m_poToken->m_fn_szGetText());
    ui32x uiSize = poType->m_fn_uiGetSize(m_poTypes.get());
    // One turn per name; the first step of a turn passes the type name or the comma. With a type
    // of one value and _riSlot at 2, the list "a, b[3], c" puts a at 2, b at 3 to 5 and c at 6,
    // and _riSlot ends at 7.
    for (;;)
    {
        m_fn_vNextToken();
        if (!m_fn_bIsIdentifier())
            m_fn_vError(3, "expecting an identifier instead of '%s'.", m_poToken->m_fn_szGetText());
        m_fn_vCheckIdentifierLength();
        auto poSymbol = std::make_unique<VM_CSymbol>(m_poToken->m_fn_szGetText());
        // The search also goes up through the parent tables, so a local may not reuse the name of
        // an outer local, a parameter, a function or a global. Member tables are built without a
        // parent, so member names clash only with each other.
        if (_poTable->m_fn_poFind(poSymbol->GetName(), true))
            m_fn_vError(3, "%s function or variable already defined with that name.", poSymbol->GetName());
        poSymbol->SetTypeId(poType->GetId());
        poSymbol->SetReference(_bGlobal ? refGlobal : refLocal);
        m_fn_vNextToken();
        i32x iElements = 1;
        if (m_poToken->m_fn_bIs("["))
        {
            m_fn_vNextToken();
            // Empty brackets make a dynamic array: the type id turns negative and the variable
            // takes one value, whatever the element type.
            if (m_poToken->m_fn_bIs("]"))
                poSymbol->SetTypeId(-poType->GetId());
            else if (m_poToken->m_fn_iGetKind() == VM_ETOKEN_Integer)
            {
                iElements = fn_iAtoiSaturated(m_poToken->m_fn_szGetText());
                if (iElements <= 0 || iElements > VM_PARSER_iMaxArraySize)
                    m_fn_vError(3, "incorrect array declaration.");
                poSymbol->SetArraySize(iElements);
                poSymbol->SetParameterNumber(iElements);
                m_fn_vNextToken();
                if (!m_poToken->m_fn_bIs("]"))
                    m_fn_vError(3, "expecting a closing bracket (']') instead of '%s' .", m_poToken->m_fn_szGetText());
            }
            else
                m_fn_vError(3, "incorrect array declaration.");
            m_fn_vNextToken();
        }
        // A plain variable of a structured type takes over the member count, and a function
        // pointer takes over the parameters, against which a call through it can be checked. A
        // fixed array is left out because its parameter number already holds the element count.
        if (poSymbol->GetTypeId() > 0 && poSymbol->GetArraySize() == 0)
        {
            if (poType->GetMemberCount() != 0)
                poSymbol->SetParameterNumber(poType->GetMemberCount());
            if (poType->GetKind() == VM_ETYPE_Function)
                poSymbol->m_fn_vCopyParameters(poType->GetMembers());
        }
        // A structure of 3 values in an array of 4 takes 12 values; a dynamic array of the same
        // structure takes 1.
        ui32x uiSlots = poSymbol->GetTypeId() < 0 ? 1 : uiSize * (ui32x)iElements;
        // Objects hold one value per member, so a member must fit in one value.
        if (_iScope == VM_ESCOPE_ClassMember && uiSlots != 1)
            m_fn_vError(3, "class member '%s' must take one value (no fixed array or structure).", poSymbol->GetName());
        if (_bGlobal)
        {
            if (m_poMemory->m_fn_uiGetHeapPointer() + uiSlots > m_poMemory->m_fn_uiGetHeapSize())
                m_fn_vError(3, "too many global variables (%u values at most).", m_poMemory->m_fn_uiGetHeapSize());
            poSymbol->SetAddress(m_poMemory->m_fn_uiAllocHeap(uiSlots));
            _riSlot -= (i32x)uiSlots;
        }
        else
        {
            // The sum is made in 64 bits so that it cannot wrap before the test. At slot 65530 a
            // variable of 5 values still fits, since 65535 is allowed, and one of 6 does not.
            if ((i64x)_riSlot + uiSlots > 0xFFFF)
                m_fn_vError(3, "too many local variables.");
            poSymbol->SetAddress((ui32x)_riSlot);
            _riSlot += (i32x)uiSlots;
        }
        // The table keeps the symbol from here on, and poAdded stays in use for the code emitted
        // below. The result of m_fn_bAdd is not tested because the name was searched for above.
        VM_CSymbol *poAdded = poSymbol.release();
        _poTable->m_fn_bAdd(poAdded);
        if (m_bDebugCompile && !_bGlobal && !_bMember)
            m_poMemory->m_fn_poEmitString(VM_EOPCODE_debugLocal, poAdded->GetName());
        if (m_poToken->m_fn_bIs("=") && !_bMember)
            m_fn_vParseInitializer(poAdded, _bGlobal);
        if (m_poToken->m_fn_bIs(","))
            continue;
        if (!m_poToken->m_fn_bIs(";"))
            m_fn_vError(3, "expecting an indentifier list instead of '%s' (check your variables declarations).",
                        m_poToken->m_fn_szGetText());
        break;
    }
    if (m_poCurrentFunction && !_bGlobal && !_bMember && m_piFunctionSlot)
        m_poCurrentFunction->SetLocalSize(*m_piFunctionSlot);
    m_fn_vNextToken();
}

void VM_CParser::m_fn_vParseInitializer(VM_CSymbol *_poSymbol, bool _bGlobal)
{
    // The current token is "=".
    m_fn_vNextToken();
    // The value is settled while compiling: a number, a character, true, false or the name of a
    // function, but no expression. A global has it written straight into its heap place. A local
    // gets a pushConst and a store, which run whenever execution reaches the declaration.
    Net_CArgument oValue;
    i32x iTypeId = _poSymbol->GetTypeId();
    if (iTypeId == VM_TYPEID_Integer || iTypeId == VM_TYPEID_Float)
    {
        double dValue = 0.0;
        const VM_CToken &roToken = *m_poToken;
        i32x iKind = roToken.m_fn_iGetKind();
        if (iKind == VM_ETOKEN_Integer || iKind == VM_ETOKEN_Float)
            dValue = atof(roToken.m_fn_szGetText());
        else if (iKind == VM_ETOKEN_Char)
            dValue = (ui8x)roToken.m_fn_szGetText()[1];
        else if (roToken.m_fn_bIs("-"))
        {
            m_fn_vNextToken();
            if (m_poToken->m_fn_iGetKind() != VM_ETOKEN_Integer && m_poToken->m_fn_iGetKind() != VM_ETOKEN_Float)
                m_fn_vError(3, "expecting a number, not '%s'.", m_poToken->m_fn_szGetText());
            dValue = -atof(m_poToken->m_fn_szGetText());
        }
        else if (roToken.m_fn_bIs("true"))
            dValue = 1.0;
        else if (roToken.m_fn_bIs("false"))
            dValue = 0.0;
        else
            m_fn_vError(3, "Expecting a valid initial value, not '%s'.", roToken.m_fn_szGetText());
        // Initial values go through a 32-bit float; beyond its range they become infinite.
        f32x fValue = dValue > FLT_MAX ? INFINITY : dValue < -FLT_MAX ? -INFINITY : (f32x)dValue;
        // A 32-bit float holds 24 significant bits, so an integer 16777217 is stored as 16777216,
        // and 3.9 is cut to 3. The lower test is written as a negated >= so that a value that is
        // not a number also enters it and becomes 0. The upper test uses 2147483648 because
        // INT32_MAX has no exact float.
        if (iTypeId == VM_TYPEID_Integer)
        {
            // Out-of-range values saturate instead of overflowing the conversion.
            if (!(fValue >= -2147483648.0f))
                oValue.Set_i32Value(fValue != fValue ? 0 : INT32_MIN);
            else if (fValue >= 2147483648.0f)
                oValue.Set_i32Value(INT32_MAX);
            else
                oValue.Set_i32Value((i32x)fValue);
        }
        else
            oValue.Set_f32Value(fValue);
    }
    else if (iTypeId == VM_TYPEID_String)
        m_fn_vError(3, "Can not initialize string");
    else
    {
        VM_CType *poType = iTypeId > 0 ? m_fn_poType(iTypeId) : nullptr;
        if (poType == nullptr || poType->GetKind() != VM_ETYPE_Function)
            m_fn_vError(3, "This identifer isn't a function pointer.");
        VM_CSymbol *poFunction = m_fn_bIsIdentifier() ? m_poGlobals->m_fn_poFind(m_poToken->m_fn_szGetText(), false) : nullptr;
        if (poFunction == nullptr)
            m_fn_vError(3, "'%s' is not declared!", m_poToken->m_fn_szGetText());
        // Only a function declared in the script has a code address that can be written as a
        // constant. Another pointer variable has a value known only at run time, and a native
        // function has an index in place of a code address.
        if (poFunction->GetReference() != refCode)
            m_fn_vError(3, "'%s': is a pointer to a function, not a function name.", poFunction->GetName());
        VM_CType *poFunctionType = m_fn_poType(poFunction->GetTypeId());
        if (poFunctionType == nullptr)
            m_fn_vError(3, "'%s' has no type!!! How did you do that????", poFunction->GetName());
        // The types are compared with m_fn_bEquals and not by id, because each new function
        // registers a type of its own under its own name.
        if (!poType->m_fn_bEquals(poFunctionType))
            m_fn_vError(3, "'%s': type does not match with '%s'", poFunction->GetName(), _poSymbol->GetName());
        // The address known now: a body that comes later leaves 0 here.
        oValue.Set_pointerValue((i32x)poFunction->GetAddress(), VM_ESEGMENT_Code,
                                (ui16x)poFunction->GetParameterNumber());
    }
    if (_bGlobal)
        m_poMemory->m_fn_vStoreToSymbol(_poSymbol, oValue);
    else
    {
        m_poMemory->m_fn_poEmitConstant(VM_EOPCODE_pushConst, oValue);
        m_poMemory->m_fn_poEmitSymbol(VM_EOPCODE_store, _poSymbol);
    }
    _poSymbol->SetInitialized(1);
    m_fn_vNextToken();
}

// ---------------------------------------------------------------------------------------
// Types

void VM_CParser::m_fn_vParseTypedef()
{
    // Three forms share this method: a function pointer type, a structure and an alias of an
    // existing type. In each, the new name may not be that of a global symbol, and the current
    // token ends up after the semicolon.
    m_fn_vNextToken();
    if (m_poToken->m_fn_bIs("func"))
    {
        m_fn_vNextToken();
        if (!m_fn_bIsIdentifier())
            m_fn_vError(3, "expecting a valid type name (identifier), got '%s'.", m_poToken->m_fn_szGetText());
        VM_CType *poReturn = m_poTypes->m_fn_poFindByName(m_poToken->m_fn_szGetText());
        if (poReturn == nullptr)
            m_fn_vError(3, "undefined type '%s'.", m_poToken->m_fn_szGetText());
        m_fn_vNextToken();
        if (!m_fn_bIsIdentifier())
            m_fn_vError(3, "Expecting an identifier");
        m_fn_vCheckIdentifierLength();
        if (m_poGlobals->m_fn_poFind(m_poToken->m_fn_szGetText(), false))
            m_fn_vError(3, "there is allready a symbol with that name : '%s'.", m_poToken->m_fn_szGetText());
        auto poType = std::make_unique<VM_CType>(this, m_poToken->m_fn_szGetText(), VM_ETYPE_Function, poReturn->GetId());
        m_fn_vNextToken();
        if (!m_poToken->m_fn_bIs("("))
            m_fn_vError(3, "expecting a '(', not'%s'.", m_poToken->m_fn_szGetText());
        m_fn_vNextToken();
        while (!m_poToken->m_fn_bIs(")"))
        {
            if (!m_fn_bIsIdentifier())
                m_fn_vError(3, "expecting a valid type name, not'%s'.", m_poToken->m_fn_szGetText());
            VM_CType *poParameter = m_poTypes->m_fn_poFindByName(m_poToken->m_fn_szGetText());
            if (poParameter == nullptr)
                m_fn_vError(3, "undefined type '%s'.", m_poToken->m_fn_szGetText());
            poType->m_fn_vAddArgument(poParameter->GetId());
            m_fn_vNextToken();
            if (m_fn_bIsIdentifier()) // the parameter's name is optional and not kept
                m_fn_vNextToken();
            if (m_poToken->m_fn_bIs(","))
                m_fn_vNextToken();
            else if (!m_poToken->m_fn_bIs(")"))
                m_fn_vError(3, "expecting a ',' or a ')' here, not'%s'.", m_poToken->m_fn_szGetText());
        }
        m_fn_vNextToken();
        if (!m_poToken->m_fn_bIs(";"))
            m_fn_vError(3, "expecting a semicolon, got '%s'.", m_poToken->m_fn_szGetText());
        m_poTypes->m_fn_bRegister(poType.release(), true);
        m_fn_vNextToken();
        return;
    }
    if (m_poToken->m_fn_bIs("struct"))
    {
        m_fn_vNextToken();
        if (!m_fn_bIsIdentifier())
            m_fn_vError(3, "Expecting an identifier");
        m_fn_vCheckIdentifierLength();
        if (m_poGlobals->m_fn_poFind(m_poToken->m_fn_szGetText(), false))
            m_fn_vError(3, "there is already a symbol with that name : '%s'.", m_poToken->m_fn_szGetText());
        auto poType = std::make_unique<VM_CType>(this, m_poToken->m_fn_szGetText(), VM_ETYPE_Structure, 0);
        m_fn_vNextToken();
        if (!m_poToken->m_fn_bIs("{"))
            m_fn_vError(3, "expecting a '{', not'%s'.", m_poToken->m_fn_szGetText());
        m_fn_vNextToken();
        auto poMembers = std::make_unique<VM_CSymbolTable>();
        // The counter starts at 0 for each structure, so a member's address is its offset from the
        // start of the structure. Members of 1, 3 and 1 values get the addresses 0, 1 and 4.
        i32x iSlot = 0;
        while (!m_poToken->m_fn_bIs("}"))
        {
            if (m_poToken->m_fn_iGetKind() == VM_ETOKEN_EOF)
                m_fn_vError(3, "Unexpected %s.", m_poToken->m_fn_szGetText());
            m_fn_vParseVariableDeclaration(poMembers.get(), iSlot, VM_ESCOPE_StructMember);
        }
        m_fn_vNextToken();
        if (m_fn_bIsIdentifier()) // a name after the closing brace is read and ignored
            m_fn_vNextToken();
        if (!m_poToken->m_fn_bIs(";"))
            m_fn_vError(3, "expecting a semicolon, got '%s'.", m_poToken->m_fn_szGetText());
        poType->m_fn_vSetMembers(poMembers.release());
        // Registration comes last, so a structure cannot name itself as the type of a member: the
        // name is still unknown while the members are read.
        m_poTypes->m_fn_bRegister(poType.release(), true);
        m_fn_vNextToken();
        return;
    }
    if (!m_fn_bIsIdentifier())
        m_fn_vError(3, "'%s' is not valid in a type definition.", m_poToken->m_fn_szGetText());
    VM_CType *poNamed = m_poTypes->m_fn_poFindByName(m_poToken->m_fn_szGetText());
    if (poNamed == nullptr)
        m_fn_vError(3, "undefined type '%s'.", m_poToken->m_fn_szGetText());
    m_fn_vNextToken();
    if (!m_fn_bIsIdentifier())
        m_fn_vError(3, "Expecting an identifier");
    m_fn_vCheckIdentifierLength();
    if (m_poGlobals->m_fn_poFind(m_poToken->m_fn_szGetText(), false))
        m_fn_vError(3, "there is allready a symbol with that name : '%s'.", m_poToken->m_fn_szGetText());
    if (m_poTypes->m_fn_poFindByName(m_poToken->m_fn_szGetText()))
        m_fn_vError(3, "there is allready a type with that name : '%s'.", m_poToken->m_fn_szGetText());
    // The alias is an entry of its own with the id of the type it names, so variables declared
    // with either name have equal type ids. Kind, size and members are not taken over, which is
    // why m_fn_poNamedType looks the id up again where these matter.
    VM_CType *poAlias = new VM_CType(this, m_poToken->m_fn_szGetText(), VM_ETYPE_Basic, poNamed->GetId());
    poAlias->SetId(poNamed->GetId());
    m_poTypes->m_fn_bRegister(poAlias, false);
    m_fn_vNextToken();
    if (!m_poToken->m_fn_bIs(";"))
        m_fn_vError(3, "expecting a semicolon, got '%s'.", m_poToken->m_fn_szGetText());
    m_fn_vNextToken();
}

// ---------------------------------------------------------------------------------------
// Functions

void VM_CParser::m_fn_vParseParameterList(VM_CSymbolTable *_poParameters, VM_CType *_poType)
{
    // The current token is the one after "(".
    i32x iSlot = 0;
    // Fills the symbol table and the function type side by side, so that entry i of both describes
    // the same parameter. A parameter takes one slot, numbered from 0, whatever its type. On
    // return the token after the closing parenthesis is current.
    while (!m_poToken->m_fn_bIs(")"))
    {
        // Two dots must come last: the function is marked as variadic, and the further arguments
        // get no name and no slot.
        if (m_poToken->m_fn_bIs(".."))
        {
            _poType->SetVariadic(true);
            m_fn_vNextToken();
            if (!m_poToken->m_fn_bIs(")"))
                m_fn_vError(3, "expecting '(' instead of '%s'", m_poToken->m_fn_szGetText());
            break;
        }
        VM_CType *poType = m_fn_bIsIdentifier() ? m_fn_poNamedType(m_poToken->m_fn_szGetText()) : nullptr;
        if (poType == nullptr)
            m_fn_vError(3, "Expecting a type name, got '%s'.", m_poToken->m_fn_szGetText());
        m_fn_vNextToken();
        if (!m_fn_bIsIdentifier() && !m_poToken->m_fn_bIs("print") && !m_poToken->m_fn_bIs("println"))
            m_fn_vError(3, "expecting an identifier instead of '%s'.", m_poToken->m_fn_szGetText());
        m_fn_vCheckIdentifierLength();
        auto poParameter = std::make_unique<VM_CSymbol>(m_poToken->m_fn_szGetText());
        poParameter->SetTypeId(poType->GetId());
        m_fn_vNextToken();
        if (m_poToken->m_fn_bIs("["))
        {
            m_fn_vNextToken();
            if (!m_poToken->m_fn_bIs("]"))
                m_fn_vError(3, "expecting close bracket '%s' (check your variables declarations).",
                            m_poToken->m_fn_szGetText());
            poParameter->SetTypeId(-poType->GetId());
            m_fn_vNextToken();
        }
        // With the parameters copied, a call through this function pointer can be checked inside
        // the body. An array of pointers is skipped, as the symbol then stands for the array.
        if (poType->GetKind() == VM_ETYPE_Function && poParameter->GetTypeId() > 0)
            poParameter->m_fn_vCopyParameters(poType->GetMembers());
        poParameter->SetReference(refLocal);
        poParameter->SetAddress((ui32x)iSlot++);
        poParameter->SetInitialized(1);
        _poType->m_fn_vAddArgument(poParameter->GetTypeId());
        // The pointer is released only after the add has succeeded. On a duplicate name the
        // unique_ptr still owns the symbol, which the message reads before the throw frees it.
        if (!_poParameters->m_fn_bAdd(poParameter.get()))
            m_fn_vError(3, "identifier '%s' already defined.", poParameter->GetName());
        poParameter.release();
        if (m_poToken->m_fn_bIs(","))
            m_fn_vNextToken();
        else if (!m_poToken->m_fn_bIs(")") && !m_poToken->m_fn_bIs(".."))
            m_fn_vError(3, "expecting an indentifier list instead of '%s' (check your variables declarations).",
                        m_poToken->m_fn_szGetText());
    }
    m_fn_vNextToken();
}

void VM_CParser::m_fn_vParseFunction(bool _bExtern, bool _bExport)
{
    // The current token is "func".
    m_fn_vNextToken();
    // Handles a prototype, a native function and a full definition. The first declaration creates
    // the symbol and its type; a later one is compared with it and may add the body. The symbol
    // enters the global table before the body is parsed, so the body can call its own function.
    VM_CType *poReturn = m_fn_bIsIdentifier() ? m_fn_poNamedType(m_poToken->m_fn_szGetText()) : nullptr;
    if (poReturn == nullptr)
        m_fn_vError(3, "Expecting a type name, got '%s'.", m_poToken->m_fn_szGetText());
    if (poReturn->GetKind() != VM_ETYPE_Basic && poReturn->GetKind() != VM_ETYPE_Function &&
        poReturn->GetKind() != VM_ETYPE_Class)
        m_fn_vError(3, "Returning a complex type is not permited (no structures, no table).");
    m_fn_vNextToken();
    if (!m_fn_bIsIdentifier() && !m_poToken->m_fn_bIs("print") && !m_poToken->m_fn_bIs("println"))
        m_fn_vError(3, "Unexpected %s.", m_poToken->m_fn_szGetText());
    m_fn_vCheckIdentifierLength();
    std::string oName = m_poToken->m_fn_szGetText();

    VM_CSymbol *poFunction = m_poGlobals->m_fn_poFind(oName.c_str(), false);
    bool bNew = poFunction == nullptr;
    if (!bNew)
    {
        if (poFunction->GetReference() == refGlobal)
            m_fn_vError(3, "'%s' is a function pointer", oName.c_str());
        if (poFunction->GetReference() != refCode && poFunction->GetReference() != refExternal)
            m_fn_vError(3, "%s function or variable already defined with that name.", oName.c_str());
        // The mark is set when a body is parsed, so prototypes may be repeated but a second body
        // is refused.
        if (poFunction->GetInitialized())
            m_fn_vError(3, "'%s' function already defined...", oName.c_str());
        // A native function has no code address here, so it cannot be offered to native
        // code as a script function.
        if (_bExport && poFunction->GetReference() == refExternal)
            m_fn_vError(3, "%s function or variable already defined with that name.", oName.c_str());
    }
    auto poType = std::make_unique<VM_CType>(this, oName.c_str(), VM_ETYPE_Function, poReturn->GetId());
    if (bNew && m_poTypes->m_fn_poFindByName(oName.c_str()))
        m_fn_vError(3, "'%s' type already defined with that name. This function probably already has a body",
                    oName.c_str());
    m_fn_vNextToken();
    if (!m_poToken->m_fn_bIs("("))
        m_fn_vError(3, "expecting '(' instead of '%s'", m_poToken->m_fn_szGetText());
    m_fn_vNextToken();
    // The global table is the parent, and the body's table has this one as its parent. A name in
    // the body is thus searched in the blocks, then the parameters, then the globals.
    auto poParameters = std::make_unique<VM_CSymbolTable>(m_poGlobals.get());
    m_fn_vParseParameterList(poParameters.get(), poType.get());
    i32x iParameters = poParameters->m_fn_iGetCount();

    if (bNew)
    {
        poFunction = new VM_CSymbol(oName.c_str());
        poFunction->SetReference(refCode);
        if (_bExtern)
        {
            // The address given to a native function is its index in the list kept by the memory,
            // not a place in the code.
            VM_CExternalFunction *poExternal = new VM_CExternalFunction(m_poMemory, oName.c_str(), iParameters);
            poFunction->SetReference(refExternal);
            poFunction->SetAddress((ui32x)m_poMemory->m_fn_iAddExternalFunction(poExternal));
        }
        VM_CType *poRegistered = poType.release();
        m_poTypes->m_fn_bRegister(poRegistered, true);
        poFunction->SetTypeId(poRegistered->GetId());
        poFunction->m_fn_vCopyParameters(poParameters.get());
        poFunction->SetLocalSize(iParameters);
        m_poGlobals->m_fn_bAdd(poFunction);
    }
    else
    {
        // A second declaration must repeat the first one.
        VM_CType *poFirst = m_fn_poType(poFunction->GetTypeId());
        // The return type, the number of parameters and their type ids in order must agree. The
        // names may differ, and a body is parsed with the names of its own declaration.
        if (poFirst == nullptr || poFirst->GetBase() != poType->GetBase())
            m_fn_vError(3, "'%s' function type changed since its prototype declaration.", oName.c_str());
        bool bCoherent = poFunction->GetParameterNumber() == iParameters;
        for (i32x i = 0; bCoherent && i < iParameters; i++)
            bCoherent = poFunction->GetParameter(i)->GetTypeId() == poParameters->m_fn_poGet(i)->GetTypeId();
        if (!bCoherent)
            m_fn_vError(3, "'%s' function is not coherent with predeclaration", oName.c_str());
    }
    if (_bExport)
        m_poMemory->m_fn_vAddExport(poFunction);

    if (m_poToken->m_fn_bIs(";"))
    {
        m_fn_vNextToken();
        return;
    }
    if (!m_poToken->m_fn_bIs("{"))
        m_fn_vError(3, "expecting '}' or ';', not '%s'.", m_poToken->m_fn_szGetText());
    if (poFunction->GetReference() == refExternal)
        m_fn_vError(3, "external function '%s' can not have body", oName.c_str());

    // Body.
    poFunction->SetAddress(m_fn_uiCodePointer());
    poFunction->SetInitialized(1);
    m_poCurrentFunction = poFunction;
    m_iCurrentReturnType = poReturn->GetId();
    // With two parameters in slots 0 and 1 the first local gets slot 2. m_piFunctionSlot lets the
    // declarations in nested blocks reach this counter.
    i32x iSlot = iParameters;
    m_piFunctionSlot = &iSlot;
    poFunction->SetLocalSize(iSlot);
    // debugPush is matched by a debugPop before the closing return below and before each one that
    // m_fn_vParseReturn emits. The parameter names follow in slot order.
    if (m_bDebugCompile)
    {
        m_poMemory->m_fn_poEmitString(VM_EOPCODE_debugPush, poFunction->GetName());
        m_poMemory->m_fn_poEmitValueExtra(VM_EOPCODE_traceEnter, m_poLexer->m_fn_iGetLine(),
                                          (ui32x)m_poLexer->m_fn_iGetFileNameIndex());
        for (i32x i = 0; i < iParameters; i++)
            m_poMemory->m_fn_poEmitString(VM_EOPCODE_debugParameter, poParameters->m_fn_poGet(i)->GetName());
    }
    m_poMemory->m_fn_poEmitSymbol(VM_EOPCODE_enter, poFunction);
    m_fn_vParseBlock(poParameters.get(), iSlot);
    // The exit comes after the last token was read, so the check made before each token
    // does not cover it: a dropped return would let the function run off its end.
    ui32x uiExit = m_bDebugCompile ? 2u : 1u;
    // With a code size of 1000 and the pointer at 999, one instruction still fits, but the two of
    // a debug compilation do not.
    if ((ui64x)m_fn_uiCodePointer() + uiExit > m_poMemory->m_fn_uiGetCodeSize())
        m_fn_vError(3, "code segment full (%u instructions at most).", m_poMemory->m_fn_uiGetCodeSize());
    if (m_bDebugCompile)
        m_fn_poEmit(VM_EOPCODE_debugPop);
    // Added to each body, even one that ends in a return statement, so that a path reaching the
    // closing brace leaves the function.
    m_poMemory->m_fn_poEmitSymbol(VM_EOPCODE_return, poFunction);
    poFunction->SetLocalSize(iSlot);
    m_poCurrentFunction = nullptr;
    // iSlot goes out of scope here, so the pointer to it must not remain.
    m_piFunctionSlot = nullptr;
}

// ---------------------------------------------------------------------------------------
// Interfaces, messages, classes

void VM_CParser::m_fn_vParseInterface()
{
    // An interface is a list of pairs, a script function and the message name it goes with, such
    // as "OnClose Close;". The functions have to be declared before it, and the interface's own
    // name becomes a global variable.
    m_fn_vNextToken();
    if (!m_fn_bIsIdentifier())
        m_fn_vError(3, "Expecting an identifier");
    m_fn_vCheckIdentifierLength();
    std::string oName = m_poToken->m_fn_szGetText();
    if (m_poGlobals->m_fn_poFind(oName.c_str(), false))
        m_fn_vError(3, "there is already a symbol with that name : '%s'.", oName.c_str());
    if (m_poTypes->m_fn_poFindByName(oName.c_str()))
        m_fn_vError(3, "there is already a type with that name : '%s'.", oName.c_str());
    VM_CInterface *poInterface = new VM_CInterface(oName.c_str());
    i32x iIndex = m_poMemory->m_fn_iAddInterface(poInterface);

    // The interface's global holds its index.
    if (m_poMemory->m_fn_uiGetHeapPointer() + 1 > m_poMemory->m_fn_uiGetHeapSize())
        m_fn_vError(3, "too many global variables (%u values at most).", m_poMemory->m_fn_uiGetHeapSize());
    VM_CSymbol *poVariable = new VM_CSymbol(oName.c_str());
    poVariable->SetReference(refGlobal);
    poVariable->SetTypeId(VM_TYPEID_Interface);
    poVariable->SetAddress(m_poMemory->m_fn_uiAllocHeap(1));
    poVariable->SetInitialized(1);
    m_iGlobalSlot--;
    m_poGlobals->m_fn_bAdd(poVariable);
    Net_CArgument oValue;
    oValue.Set_i32Value(iIndex);
    m_poMemory->m_fn_vStoreToSymbol(poVariable, oValue);

    m_fn_vNextToken();
    if (!m_poToken->m_fn_bIs("{"))
        m_fn_vError(3, "'%s' : expecting '{'", oName.c_str());
    m_fn_vNextToken();
    while (!m_poToken->m_fn_bIs("}"))
    {
        if (!m_fn_bIsIdentifier())
            m_fn_vError(3, "Expecting a function pointer here, found '%s'.", m_poToken->m_fn_szGetText());
        VM_CSymbol *poFunction = m_poGlobals->m_fn_poFind(m_poToken->m_fn_szGetText(), false);
        if (poFunction == nullptr)
            m_fn_vError(3, "Unknown identifier '%s' found.", m_poToken->m_fn_szGetText());
        if (m_fn_poType(poFunction->GetTypeId()) == nullptr)
            m_fn_vError(3, "Expecting a function pointer type.");
        // Only a script function has a code address for the message to take.
        if (poFunction->GetReference() != refCode)
            m_fn_vError(3, "Expecting a function pointer here, found '%s'.", m_poToken->m_fn_szGetText());
        m_fn_vNextToken();
        if (!m_fn_bIsIdentifier())
            m_fn_vError(3, "Expecting an identifier, not '%s'.", m_poToken->m_fn_szGetText());
        poInterface->m_fn_iAddMessage(poFunction, m_poToken->m_fn_szGetText());
        m_fn_vNextToken();
        if (!m_poToken->m_fn_bIs(";"))
            m_fn_vError(3, "Expecting a semicolon (';') not '%s'.", m_poToken->m_fn_szGetText());
        m_fn_vNextToken();
    }
    m_fn_vNextToken();
}

void VM_CParser::m_fn_vParseMessage()
{
    m_fn_vNextToken();
    if (!m_fn_bIsIdentifier())
        m_fn_vError(3, "expecting a valid type name (identifier), got '%s'.", m_poToken->m_fn_szGetText());
    m_fn_vCheckIdentifierLength();
    std::string oName = m_poToken->m_fn_szGetText();
    // A name that is already a global symbol is not an error: the declaration is read and checked
    // to its end and then dropped, so the first one stays in force.
    bool bExisting = m_poGlobals->m_fn_poFind(oName.c_str(), false) != nullptr;
    if (!bExisting && m_poTypes->m_fn_poFindByName(oName.c_str()))
        m_fn_vError(7, "Could not create a type...");
    auto poType = std::make_unique<VM_CType>(this, oName.c_str(), VM_ETYPE_Message, VM_TYPEID_String);
    m_fn_vNextToken();
    if (!m_poToken->m_fn_bIs("("))
        m_fn_vError(3, "expecting a '(', not'%s'.", m_poToken->m_fn_szGetText());
    m_fn_vNextToken();
    auto poParameters = std::make_unique<VM_CSymbolTable>();
    i32x iSlot = 0;
    while (!m_poToken->m_fn_bIs(")"))
    {
        if (!m_fn_bIsIdentifier())
            m_fn_vError(3, "expecting a valid type name (identifier), got '%s'.", m_poToken->m_fn_szGetText());
        VM_CType *poParameterType = m_poTypes->m_fn_poFindByName(m_poToken->m_fn_szGetText());
        if (poParameterType == nullptr)
            m_fn_vError(3, "undefined type '%s'.", m_poToken->m_fn_szGetText());
        i32x iTypeId = poParameterType->GetId();
        m_fn_vNextToken();
        // A parameter without a name is called after its slot: if the first of two has no name and
        // the second is s, the names are arg0 and s. The made-up name takes part in the duplicate
        // test below like a written one.
        std::string oParameterName = "arg" + std::to_string(iSlot);
        if (m_fn_bIsIdentifier())
        {
            m_fn_vCheckIdentifierLength();
            oParameterName = m_poToken->m_fn_szGetText();
            m_fn_vNextToken();
        }
        if (m_poToken->m_fn_bIs("["))
        {
            m_fn_vNextToken();
            if (!m_poToken->m_fn_bIs("]"))
                m_fn_vError(3, "expecting close bracket '%s' (check your variables declarations).",
                            m_poToken->m_fn_szGetText());
            iTypeId = -iTypeId;
            m_fn_vNextToken();
        }
        auto poParameter = std::make_unique<VM_CSymbol>(oParameterName.c_str());
        poParameter->SetTypeId(iTypeId);
        poParameter->SetReference(refLocal);
        poParameter->SetAddress((ui32x)iSlot++);
        if (!poParameters->m_fn_bAdd(poParameter.get()))
            m_fn_vError(3, "identifier '%s' already defined.", poParameter->GetName());
        poParameter.release();
        poType->m_fn_vAddArgument(iTypeId);
        if (m_poToken->m_fn_bIs(","))
            m_fn_vNextToken();
        else if (!m_poToken->m_fn_bIs(")"))
            m_fn_vError(3, "expecting a ',' or a ')' here, not'%s'.", m_poToken->m_fn_szGetText());
    }
    m_fn_vNextToken();
    if (!m_poToken->m_fn_bIs(";"))
        m_fn_vError(3, "expecting a semicolon, got '%s'.", m_poToken->m_fn_szGetText());
    if (!bExisting)
    {
        VM_CType *poRegistered = poType.release();
        m_poTypes->m_fn_bRegister(poRegistered, true);
        VM_CSymbol *poMessage = new VM_CSymbol(oName.c_str());
        poMessage->SetReference(refMessage);
        poMessage->SetTypeId(poRegistered->GetId());
        poMessage->m_fn_vCopyParameters(poParameters.get());
        poMessage->SetLocalSize(poParameters->m_fn_iGetCount());
        poMessage->SetInitialized(1);
        m_poGlobals->m_fn_bAdd(poMessage);
    }
    m_fn_vNextToken();
}

void VM_CParser::m_fn_vParseClass()
{
    // A class comes in two forms: "class A;" announces the name and "class A { ... };" gives the
    // members. The second may follow the first and completes the same type object, so variables
    // declared in between need no change.
    m_fn_vNextToken();
    if (!m_fn_bIsIdentifier())
        m_fn_vError(3, "Expecting an identifier");
    m_fn_vCheckIdentifierLength();
    std::string oName = m_poToken->m_fn_szGetText();
    if (m_poGlobals->m_fn_poFind(oName.c_str(), false))
        m_fn_vError(3, "there is already a symbol with that name : '%s'.", oName.c_str());
    VM_CType *poType = m_poTypes->m_fn_poFindByName(oName.c_str());
    // Only a class declared ahead is completed: giving members to a basic type or a
    // structure would change the size of variables already laid out with it.
    if (poType != nullptr && poType->GetKind() != VM_ETYPE_Class)
        m_fn_vError(3, "there is already a type with that name : '%s'.", oName.c_str());
    if (poType == nullptr)
    {
        poType = new VM_CType(this, oName.c_str(), VM_ETYPE_Class, VM_ETYPE_Class);
        // Registered before the body is read, unlike a structure, so that a member can name the
        // class itself as its type.
        m_poTypes->m_fn_bRegister(poType, true);
    }
    m_fn_vNextToken();
    // The type stays without members here. A creation met before the full class is noted in
    // m_aoPendingCreations by m_fn_vParseCreation.
    if (m_poToken->m_fn_bIs(";"))
    {
        m_fn_vNextToken();
        return;
    }
    if (!m_poToken->m_fn_bIs("{"))
        m_fn_vError(3, "expecting an open accolade, not'%s'.", m_poToken->m_fn_szGetText());
    m_fn_vNextToken();
    auto poMembers = std::make_unique<VM_CSymbolTable>();
    i32x iSlot = 0;
    while (!m_poToken->m_fn_bIs("}"))
    {
        if (!m_poToken->m_fn_bIs("var"))
            m_fn_vError(3, "expecting var or func got '%s'.", m_poToken->m_fn_szGetText());
        m_fn_vNextToken();
        m_fn_vParseVariableDeclaration(poMembers.get(), iSlot, VM_ESCOPE_ClassMember);
    }
    m_fn_vNextToken();
    if (!m_poToken->m_fn_bIs(";"))
        m_fn_vError(3, "expecting a semicolon, got '%s'.", m_poToken->m_fn_szGetText());
    poType->m_fn_vSetMembers(poMembers.release());
    m_fn_vNextToken();
}

// ---------------------------------------------------------------------------------------
// Statements

void VM_CParser::m_fn_vParseBlock(VM_CSymbolTable *_poParent, i32x &_riSlot)
{
    // The current token is "{".
    i32x iStartLine = m_poLexer->m_fn_iGetLine();
    std::string oFile = m_fn_szCurrentFile();
    // The names end with the block, but the slots do not come back: _riSlot keeps growing through
    // the whole function. If slot 2 is free and two blocks follow each other with one variable of
    // one value each, they get the slots 2 and 3.
    VM_CSymbolTable oTable(_poParent);
    m_fn_vNextToken();
    for (;;)
    {
        if (m_bDebugCompile)
            m_fn_poEmit(VM_EOPCODE_line, m_poLexer->m_fn_iGetLine());
        if (m_poToken->m_fn_bIs("}"))
            break;
        m_fn_vParseStatement(&oTable, _riSlot);
    }
    // Reports the locals still without the mark that an initial value, an assignment or a send
    // sets. The warning is logged and collected, and compilation goes on.
    for (i32x i = 0; i < oTable.m_fn_iGetCount(); i++)
    {
        VM_CSymbol *poLocal = oTable.m_fn_poGet(i);
        if (!poLocal->GetInitialized())
        {
            std::string oWarning = oFile + "(" + std::to_string(iStartLine) + ") : warning : '" + poLocal->GetName() +
                                   "' : unreferenced local variable";
            Log::m_fn_poPrint("%s\n", oWarning.c_str());
            m_aoWarnings.push_back(oWarning);
        }
    }
    m_fn_vNextToken();
}

void VM_CParser::m_fn_vParseStatement(VM_CSymbolTable *_poTable, i32x &_riSlot)
{
    // The first token alone decides which statement it is, and the chosen method leaves the token
    // after the statement as the current one. The slot counter goes only to the statements that
    // can contain declarations.
    m_fn_vEnterNesting();
    const VM_CToken &roToken = *m_poToken;
    if (roToken.m_fn_bIs("{"))
        m_fn_vParseBlock(_poTable, _riSlot);
    else if (roToken.m_fn_bIs("var"))
    {
        m_fn_vNextToken();
        m_fn_vParseVariableDeclaration(_poTable, _riSlot, VM_ESCOPE_Local);
    }
    else if (roToken.m_fn_bIs("if"))
        m_fn_vParseIf(_poTable, _riSlot);
    else if (roToken.m_fn_bIs("while"))
        m_fn_vParseWhile(_poTable, _riSlot);
    else if (roToken.m_fn_bIs("return"))
        m_fn_vParseReturn(_poTable);
    else if (roToken.m_fn_bIs("assert"))
        m_fn_vParseAssert(_poTable);
    else if (roToken.m_fn_bIs("FOO"))
        m_fn_vParseFoo(_poTable);
    else if (roToken.m_fn_bIs("print") || roToken.m_fn_bIs("println"))
        m_fn_vParsePrint(_poTable);
    else if (roToken.m_fn_bIs("delete"))
        m_fn_vParseDelete(_poTable);
    else if (roToken.m_fn_iGetKind() == VM_ETOKEN_Identifier)
        m_fn_vParseIdentifierStatement(_poTable);
    else
        m_fn_vError(3, "Unexpected %s.", roToken.m_fn_szGetText());
    m_fn_vLeaveNesting();
}

void VM_CParser::m_fn_vParseIdentifierStatement(VM_CSymbolTable *_poTable)
{
    // Four statements start with a name: a call, a creation, a send and an assignment. The tokens
    // after the name tell them apart.
    VM_CSymbol *poSymbol = _poTable->m_fn_poFind(m_poToken->m_fn_szGetText(), true);
    if (poSymbol == nullptr)
        m_fn_vError(3, "unknown identifier '%s'", m_poToken->m_fn_szGetText());
    m_fn_vNextToken();
    if (m_poToken->m_fn_bIs("("))
    {
        if (poSymbol->GetReference() == refMessage)
            m_fn_vError(3, "'%s' : is not a function", poSymbol->GetName());
        m_fn_iParseCall(_poTable, poSymbol);
        if (!m_poToken->m_fn_bIs(";"))
            m_fn_vError(3, "';' expected, got %s.", m_poToken->m_fn_szGetText());
        // A call leaves its result on the stack, and a statement has no use for it: without the
        // pop the stack would grow at each such call.
        m_fn_poEmit(VM_EOPCODE_pop);
        m_fn_vNextToken();
        return;
    }
    if (poSymbol->GetReference() != refGlobal && poSymbol->GetReference() != refLocal)
        m_fn_vError(3, "'=' or '<<' expected, got %s.", m_poToken->m_fn_szGetText());
    i32x iTypeId = poSymbol->GetTypeId();
    i32x iAccess = m_fn_iParseLvalue(poSymbol, iTypeId, _poTable);
    if (m_poToken->m_fn_bIs("<<"))
    {
        poSymbol->SetInitialized(1);
        m_fn_vParseSend(poSymbol, iTypeId, iAccess, _poTable);
        return;
    }
    if (!m_poToken->m_fn_bIs("="))
        m_fn_vError(3, "'=' or '<<' expected, got %s.", m_poToken->m_fn_szGetText());
    poSymbol->SetInitialized(1);
    m_fn_vNextToken();
    if (m_poToken->m_fn_bIs("new"))
    {
        m_fn_vParseCreation(poSymbol, iTypeId, iAccess, _poTable);
        return;
    }
    i32x iSource = m_fn_iParseExpression(_poTable);
    if (!m_poToken->m_fn_bIs(";"))
        m_fn_vError(3, "'%s' : Expecting ';'", m_poToken->m_fn_szGetText());
    if (m_fn_iCheckTypes(iTypeId, iSource, false) == VM_TYPECHECK_Incompatible)
        m_fn_vError(3, "bad type in affectation to %s.", poSymbol->GetName());
    // The store is emitted before the next token is read, because m_fn_vNextToken can emit a debug
    // instruction itself and that one belongs after the statement.
    m_fn_vEmitStore(poSymbol, iAccess);
    m_fn_vNextToken();
}

void VM_CParser::m_fn_vParseCreation(VM_CSymbol *_poVariable, i32x _iTypeId, i32x _iAccess, VM_CSymbolTable *_poTable)
{
    // The current token is "new".
    m_fn_vNextToken();
    if (m_fn_bIsClass(_iTypeId))
    {
        VM_CType *poNamed = m_fn_bIsIdentifier() ? m_poTypes->m_fn_poFindByName(m_poToken->m_fn_szGetText()) : nullptr;
        if (poNamed == nullptr)
            m_fn_vError(3, "Expecting a type name, got '%s'.", m_poToken->m_fn_szGetText());
        if (poNamed->GetKind() != VM_ETYPE_Class)
            m_fn_vError(3, "Expecting a class name, got '%s'.", m_poToken->m_fn_szGetText());
        if (poNamed != m_fn_poType(_iTypeId))
            m_fn_vError(3, "Type mismatch (%s).", m_poToken->m_fn_szGetText());
        // The operand is the number of members: a class of three members gives 3. This works
        // because m_fn_vParseVariableDeclaration holds a class member to one value.
        VM_CInstruction *poNew = m_fn_poEmit(VM_EOPCODE_newObject, poNamed->GetMemberCount());
        // A class declared ahead gets its size once its members are known.
        if (poNamed->GetMembers() == nullptr)
            m_aoPendingCreations.emplace_back(poNew, poNamed);
        m_fn_vNextToken();
    }
    else if (_iTypeId < 0)
    {
        VM_CType *poNamed = m_fn_bIsIdentifier() ? m_poTypes->m_fn_poFindByName(m_poToken->m_fn_szGetText()) : nullptr;
        if (poNamed == nullptr)
            m_fn_vError(3, "Expecting a type name, got '%s'.", m_poToken->m_fn_szGetText());
        if (poNamed != m_fn_poType(-_iTypeId))
            m_fn_vError(3, "Type mismatch (%s).", m_poToken->m_fn_szGetText());
        m_fn_vNextToken();
        if (!m_poToken->m_fn_bIs("["))
            m_fn_vError(3, "Expecting an array, got '%s'.", m_poToken->m_fn_szGetText());
        m_fn_vNextToken();
        m_fn_iParseIndex(_poTable);
        if (!m_poToken->m_fn_bIs("]"))
            m_fn_vError(3, "Expecting an array, got '%s'.", m_poToken->m_fn_szGetText());
        // The instruction has no operand: the number of elements comes from the code of the
        // expression in the brackets, which runs before it.
        m_fn_poEmit(VM_EOPCODE_newArray);
        m_fn_vNextToken();
    }
    else
        m_fn_vError(3, "not a class or a dynamic array");
    if (!m_poToken->m_fn_bIs(";"))
        m_fn_vError(3, "';' expected, got %s.", m_poToken->m_fn_szGetText());
    m_fn_vEmitStore(_poVariable, _iAccess);
    m_fn_vNextToken();
}

void VM_CParser::m_fn_vParseSend(VM_CSymbol *_poVariable, i32x _iTypeId, i32x _iAccess, VM_CSymbolTable *_poTable)
{
    // The current token is "<<".
    VM_CType *poTarget = _iTypeId > 0 ? m_fn_poType(_iTypeId) : nullptr;
    // The name of the variable's type decides whether the message goes to the network or to the
    // graphical interface; an array type matches neither and ends in the error.
    const char *szTarget = poTarget ? poTarget->GetName() : "";
    bool bNetwork = strcmp(szTarget, "Net_Client") == 0 || strcmp(szTarget, "Net_UDPClient") == 0;
    bool bGui = strcmp(szTarget, "Gui_Component") == 0;
    if (!bNetwork && !bGui)
        m_fn_vError(3, "Wrong type, expecting a Client or a component...");
    m_fn_vEmitRead(_poVariable, _iAccess);
    m_fn_vNextToken();
    VM_CSymbol *poMessage = m_fn_bIsIdentifier() ? m_poGlobals->m_fn_poFind(m_poToken->m_fn_szGetText(), false) : nullptr;
    if (poMessage == nullptr)
        m_fn_vError(3, "'%s' : unknown message", m_poToken->m_fn_szGetText());
    if (poMessage->GetReference() != refMessage)
        m_fn_vError(3, "'%s' : is not a message", m_poToken->m_fn_szGetText());
    m_fn_vNextToken();
    if (!m_poToken->m_fn_bIs("("))
        m_fn_vError(3, "'%s' : expecting '('", poMessage->GetName());
    m_fn_iParseCall(_poTable, poMessage);
    // The arguments are parsed as for a call of the message. The call emitted for it is then
    // pointed at the native function that does the sending, which has to be declared by now.
    i32x iExternal = m_poMemory->m_fn_iFindExternalFunction(bNetwork ? "NetClient_Send" : "Gui_Post");
    if (iExternal < 0)
        m_fn_vError(3, "Network or Gui library haven't been linked with the compiler...");
    // This has to follow m_fn_iParseCall with nothing emitted in between, since it takes the last
    // instruction to be the call. The assertion checks that assumption before the operand is
    // replaced.
    VM_CInstruction *poCall = m_poMemory->m_fn_poGetLastInstruction();
    ZV_ASSERT(poCall->m_iOpcode == VM_EOPCODE_callExternal, "compiler internal error");
    poCall->m_i32Value = iExternal;
    if (!m_poToken->m_fn_bIs(";"))
        m_fn_vError(3, "';' expected, got %s.", m_poToken->m_fn_szGetText());
    m_fn_poEmit(VM_EOPCODE_pop);
    m_fn_vNextToken();
}

void VM_CParser::m_fn_vParseDelete(VM_CSymbolTable *_poTable)
{
    m_fn_vNextToken();
    VM_CSymbol *poSymbol = m_fn_bIsIdentifier() ? _poTable->m_fn_poFind(m_poToken->m_fn_szGetText(), true) : nullptr;
    if (poSymbol == nullptr || (poSymbol->GetReference() != refGlobal && poSymbol->GetReference() != refLocal))
        m_fn_vError(3, "unknown identifier '%s'", m_poToken->m_fn_szGetText());
    m_fn_vNextToken();
    i32x iTypeId = poSymbol->GetTypeId();
    i32x iAccess = m_fn_iParseLvalue(poSymbol, iTypeId, _poTable);
    // Both kinds that "new" can create are accepted: an object and a dynamic array, whose id is
    // negative. A number, a string or a structure is refused.
    if (!m_fn_bIsClass(iTypeId) && iTypeId >= 0)
        m_fn_vError(3, "can not delete  (not an object or a dynamic array)'%s'", poSymbol->GetName());
    m_fn_vEmitRead(poSymbol, iAccess);
    m_fn_poEmit(VM_EOPCODE_delete);
    if (!m_poToken->m_fn_bIs(";"))
        m_fn_vError(3, "Expecting semi colon, got '%s'.", m_poToken->m_fn_szGetText());
    m_fn_vNextToken();
}

void VM_CParser::m_fn_vParseIf(VM_CSymbolTable *_poTable, i32x &_riSlot)
{
    m_fn_vNextToken();
    // The parenthesis is only looked at, not passed: it belongs to the expression, which starts
    // with it.
    if (!m_poToken->m_fn_bIs("("))
        m_fn_vError(3, "Expecting '(', got '%s'.", m_poToken->m_fn_szGetText());
    m_fn_iParseExpression(_poTable);
    VM_CInstruction *poSkip = m_fn_poEmit(VM_EOPCODE_jumpIfFalse);
    {
        VM_CSymbolTable oThen(_poTable);
        m_fn_vParseStatement(&oThen, _riSlot);
    }
    if (m_poToken->m_fn_bIs("else"))
    {
        // The jump over the else part is emitted before the first target is set, so that a false
        // condition lands behind it. With the first jump at 10, the branch at 11 to 14 and this
        // jump at 15, the condition's jump goes to 16; if the else part ends at 18, this one goes
        // to 19.
        VM_CInstruction *poOver = m_fn_poEmit(VM_EOPCODE_jump, 0);
        poSkip->m_i32Value = (i32x)m_fn_uiCodePointer();
        m_fn_vNextToken();
        VM_CSymbolTable oElse(_poTable);
        m_fn_vParseStatement(&oElse, _riSlot);
        poOver->m_i32Value = (i32x)m_fn_uiCodePointer();
    }
    else
        poSkip->m_i32Value = (i32x)m_fn_uiCodePointer();
}

void VM_CParser::m_fn_vParseWhile(VM_CSymbolTable *_poTable, i32x &_riSlot)
{
    m_fn_vNextToken();
    if (!m_poToken->m_fn_bIs("("))
        m_fn_vError(3, "expecting '(', got '%s'.", m_poToken->m_fn_szGetText());
    ui32x uiCondition = m_fn_uiCodePointer();
    m_fn_iParseAdditive(_poTable);
    VM_CInstruction *poExit = m_fn_poEmit(VM_EOPCODE_jumpIfFalse);
    {
        VM_CSymbolTable oBody(_poTable);
        m_fn_vParseStatement(&oBody, _riSlot);
    }
    // With the condition at 20 to 22, the exit jump at 23 and the body at 24 to 29, this jump sits
    // at 30 and goes back to 20, and the exit target is 31.
    m_fn_poEmit(VM_EOPCODE_jump, (i32x)uiCondition);
    poExit->m_i32Value = (i32x)m_fn_uiCodePointer();
}

void VM_CParser::m_fn_vParseReturn(VM_CSymbolTable *_poTable)
{
    m_fn_vNextToken();
    // A value is required, and its type id must equal the declared one exactly. An assignment is
    // more lenient, as it refuses only what m_fn_iCheckTypes calls incompatible.
    i32x iTypeId = m_fn_iParseExpression(_poTable);
    if (m_poCurrentFunction == nullptr || iTypeId != m_iCurrentReturnType)
        m_fn_vError(3, "Please, pay attention to the return types...");
    // The value is worked out first; the pop then closes the debugPush made on entry, in the way
    // the end of the body does.
    if (m_bDebugCompile)
        m_fn_poEmit(VM_EOPCODE_debugPop);
    m_poMemory->m_fn_poEmitSymbol(VM_EOPCODE_returnValue, m_poCurrentFunction);
    if (!m_poToken->m_fn_bIs(";"))
        m_fn_vError(3, "expecting a semi colon after a return, got '%s'.", m_poToken->m_fn_szGetText());
    m_fn_vNextToken();
}

void VM_CParser::m_fn_vParseAssert(VM_CSymbolTable *_poTable)
{
    i32x iLine = m_poLexer->m_fn_iGetLine();
    m_fn_vNextToken();
    if (!m_poToken->m_fn_bIs("("))
        m_fn_vError(3, "expecting '(', not '%s'.", m_poToken->m_fn_szGetText());
    // Two opening parentheses are needed, as in assert((a), "text"); the first belongs to the
    // statement and the second starts the condition.
    m_fn_vNextToken();
    if (!m_poToken->m_fn_bIs("("))
        m_fn_vError(3, "Expecting '(', got '%s'.", m_poToken->m_fn_szGetText());
    // Without assertion code the statement is checked and generates nothing.
    bool bCode = m_bAssertCode && m_poMemory->m_fn_bIsGeneratingCode();
    if (!bCode && m_poMemory->m_fn_bIsGeneratingCode())
        m_poMemory->m_fn_vGenerateCodeOff();
    bool bSwitchedOff = !bCode && !m_poMemory->m_fn_bIsGeneratingCode();
    try
    {
        m_fn_iParseExpression(_poTable); // the condition, from its own parenthesis
        // A true condition jumps over the text and assertFailed; the target is set once both have
        // been compiled. It is set even when generation is off, so m_fn_poEmit must return a
        // usable instruction in that case too.
        VM_CInstruction *poSkip = m_fn_poEmit(VM_EOPCODE_jumpIfTrue);
        if (!m_poToken->m_fn_bIs(","))
            m_fn_vError(3, "Expecting ',', got '%s'.", m_poToken->m_fn_szGetText());
        m_fn_vNextToken();
        if (m_fn_iParseExpression(_poTable) != VM_TYPEID_String)
            m_fn_vError(3, "Expecting string");
        m_poMemory->m_fn_poEmitValueExtra(VM_EOPCODE_assertFailed, iLine, (ui32x)m_poLexer->m_fn_iGetFileNameIndex());
        poSkip->m_i32Value = (i32x)m_fn_uiCodePointer();
    }
    catch (...)
    {
        // A compile error thrown in between must not leave generation switched off in the memory
        // object, so it is restored before the error goes on.
        if (bSwitchedOff && !m_poMemory->m_fn_bIsGeneratingCode())
            m_poMemory->m_fn_vGenerateCodeOn();
        throw;
    }
    if (bSwitchedOff && !m_poMemory->m_fn_bIsGeneratingCode())
        m_poMemory->m_fn_vGenerateCodeOn();
    if (!m_poToken->m_fn_bIs(")"))
        m_fn_vError(3, "Expecting ')', got '%s'.", m_poToken->m_fn_szGetText());
    m_fn_vNextToken();
    if (!m_poToken->m_fn_bIs(";"))
        m_fn_vError(3, "Expecting ';', got '%s'.", m_poToken->m_fn_szGetText());
    m_fn_vNextToken();
}

void VM_CParser::m_fn_vParseFoo(VM_CSymbolTable *_poTable)
{
    // Unlike print, this statement generates code: the expression is computed at run time and
    // handed to printValue. Its type is not tested here.
    m_fn_vNextToken();
    m_fn_iParseExpression(_poTable);
    if (!m_poToken->m_fn_bIs(";"))
        m_fn_vError(3, "'%s' : Expecting ';'", m_poToken->m_fn_szGetText());
    m_fn_poEmit(VM_EOPCODE_printValue);
    m_fn_vNextToken();
}

void VM_CParser::m_fn_vParsePrint(VM_CSymbolTable *_poTable)
{
    m_fn_vNextToken();
    if (!m_poToken->m_fn_bIs("("))
        m_fn_vError(3, "expecting '(', not '%s'.", m_poToken->m_fn_szGetText());
    // Checked only: the statement generates nothing.
    bool bWasOn = m_poMemory->m_fn_bIsGeneratingCode();
    // Generation is switched back on only if it was on at entry, so a print inside code that is
    // already switched off leaves it off.
    if (bWasOn)
        m_poMemory->m_fn_vGenerateCodeOff();
    i32x iTypeId;
    try
    {
        iTypeId = m_fn_iParseExpression(_poTable); // "(" string ")" as one expression
    }
    catch (...)
    {
        if (bWasOn)
            m_poMemory->m_fn_vGenerateCodeOn();
        throw;
    }
    if (bWasOn)
        m_poMemory->m_fn_vGenerateCodeOn();
    // The tests that can throw from here on come after generation is back on, so they need no
    // handler. The argument is still held to be a string although nothing is emitted for it.
    if (iTypeId != VM_TYPEID_String)
        m_fn_vError(3, "Expecting string");
    if (!m_poToken->m_fn_bIs(";"))
        m_fn_vError(3, "Expecting ';', got '%s'.", m_poToken->m_fn_szGetText());
    m_fn_vNextToken();
}
