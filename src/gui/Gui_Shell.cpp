// The text shell. Evaluation works in fixed buffers as the scripts expect (2048 bytes for
// evaluated texts, 1024 for StringReplace); every copy is bounded by the room left.
#include "gui/Gui_Shell.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/Log.h"
#include "gui/Gui_Component.h"
#include "net/Net_Message.h"
#include "virtualmachine/VM_NativeArgs.h"
#include "virtualmachine/VM_Parser.h"
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

// Keeps a table of named texts and markups for scripts, expands '$NAME' references in a text, and
// cuts a text with '#name{...}' markups into messages for a component. Script calls enter through
// the natives, which get the shell back as owner pointer, evaluate into a stack buffer and put the
// text in the result. A value and a markup of the same name share one entry, found without regard
// to case. Entries and their strings live in the shell's memory block and are released by hand
// before it. Markupped sending needs a text evaluated with its markups left in.
GUI_CEnvironmentVariable::GUI_CEnvironmentVariable(GUI_CShell *_poShell)
    : m_poShell(_poShell), m_iNameCapacity(0), m_iValueCapacity(0), m_szVariable(nullptr), m_szValue(nullptr),
      m_iMarkupType(0), m_iMarkupId(0)
{
    ZV_ASSERT(_poShell, "Gui_Shell : Bad Manager pointer !");
}

GUI_CEnvironmentVariable::~GUI_CEnvironmentVariable()
{
    if (!m_poShell)
        return;
    if (m_szVariable)
        fn_vMemFree(m_szVariable, &m_poShell->m_oMemBlock);
    if (m_szValue)
        fn_vMemFree(m_szValue, &m_poShell->m_oMemBlock);
}

bool GUI_CEnvironmentVariable::m_fn_bStore(char *&_rszBuffer, i32x &_riCapacity, const char *_szText)
{
    const size_t uiLength = strlen(_szText);
    // The limit keeps the rounded capacity below within a signed 32-bit number: a length of
    // 0x7FFFFF00 gives 0x7FFFFF40.
    if (uiLength > 0x7FFFFF00u)
        return false;
    // The capacity includes the NUL, hence length + 1. A text that fits reuses the buffer, which
    // grows when needed but does not shrink.
    if (!_rszBuffer || i32x(uiLength) + 1 > _riCapacity)
    {
        // Rounds so that the NUL has room too: 63 characters give 64 bytes, 64 characters give
        // 128.
        const i32x iCapacity = i32x(uiLength / 64 * 64 + 64);
        char *szBuffer = (char *)fn_p_vMemAlloc(iCapacity, &m_poShell->m_oMemBlock);
        // The old buffer is still held at this point, so a failed allocation leaves the previous
        // text and capacity intact.
        if (!szBuffer)
            return false;
        if (_rszBuffer)
            fn_vMemFree(_rszBuffer, &m_poShell->m_oMemBlock);
        _rszBuffer = szBuffer;
        _riCapacity = iCapacity;
    }
    memcpy(_rszBuffer, _szText, uiLength + 1);
    return true;
}

void GUI_CEnvironmentVariable::m_fn_vSetName(const char *_szName)
{
    ZV_ASSERT(_szName, "Schell : Bad variable name !");
    if (!_szName || !m_poShell)
        return;
    const bool bStored = m_fn_bStore(m_szVariable, m_iNameCapacity, _szName);
    ZV_ASSERT(bStored, "Gui_Shell : Can't alloc variable name !");
}

void GUI_CEnvironmentVariable::m_fn_vSetValue(const char *_szValue)
{
    ZV_ASSERT(_szValue, "Gui_Shell : Bad variable value !");
    if (!_szValue || !m_poShell)
        return;
    const bool bStored = m_fn_bStore(m_szValue, m_iValueCapacity, _szValue);
    ZV_ASSERT(bStored, "Gui_Shell : Can't alloc variable value !");
}

// The table gets its full size here and does not grow later. If it can't be allocated the count
// stays 0: lookups then find nothing and creation reports a full buffer.
GUI_CShell::GUI_CShell(i32x _iNumVariables)
    : m_oMemBlock(MEM_eBlockMode_WithFree, 0x80000, "Schell Memory Block"), m_iNumEnvironmentVariables(0),
      m_a_p_oEnvironmentVariable(nullptr)
{
    // The upper bound keeps the byte count inside an i32x: fewer than 0x100000 pointers of 8 bytes
    // stay under 0x800000 bytes.
    if (_iNumVariables > 0 && _iNumVariables < 0x100000)
        m_a_p_oEnvironmentVariable = (GUI_CEnvironmentVariable **)fn_p_vMemAlloc(
            i32x(sizeof(GUI_CEnvironmentVariable *)) * _iNumVariables, &m_oMemBlock);
    ZV_ASSERT(m_a_p_oEnvironmentVariable, "Gui_Shell : Can't alloc environment variable buffer !");
    if (m_a_p_oEnvironmentVariable)
    {
        m_iNumEnvironmentVariables = _iNumVariables;
        // A null slot means a free one; lookup, creation and the destructor all rely on that.
        memset(m_a_p_oEnvironmentVariable, 0, sizeof(GUI_CEnvironmentVariable *) * size_t(_iNumVariables));
    }
}

// The entries go first because their destructors free their strings in m_oMemBlock, which as a
// member is destroyed only after this body.
GUI_CShell::~GUI_CShell()
{
    for (i32x i = 0; i < m_iNumEnvironmentVariables; ++i)
        if (GUI_CEnvironmentVariable *po = m_a_p_oEnvironmentVariable[i])
        {
            po->~GUI_CEnvironmentVariable();
            fn_vMemFree(po, &m_oMemBlock);
        }
    if (m_a_p_oEnvironmentVariable)
        fn_vMemFree(m_a_p_oEnvironmentVariable, &m_oMemBlock);
}

// Gives the address of the slot, not the entry, so that deletion can clear the slot. Entries
// without a stored name are passed over.
GUI_CEnvironmentVariable **GUI_CShell::m_fn_ppoFindVariable(const char *_szName)
{
    if (!_szName)
        return nullptr;
    for (i32x i = 0; i < m_iNumEnvironmentVariables; ++i)
    {
        GUI_CEnvironmentVariable *po = m_a_p_oEnvironmentVariable[i];
        if (po && po->m_szVariable && strcasecmp(po->m_szVariable, _szName) == 0)
            return &m_a_p_oEnvironmentVariable[i];
    }
    return nullptr;
}

// A new entry comes back without a name. The caller must name it at once, or it holds a slot that
// no lookup can find.
GUI_CEnvironmentVariable **GUI_CShell::m_fn_ppoFindOrCreate(const char *_szName)
{
    if (!_szName)
    {
        ZV_ASSERT(false, "Schell : Bad variable name !");
        return nullptr;
    }
    if (GUI_CEnvironmentVariable **ppo = m_fn_ppoFindVariable(_szName))
        return ppo;
    // Takes the lowest free slot, so places emptied by a deletion are used again.
    for (i32x i = 0; i < m_iNumEnvironmentVariables; ++i)
        if (!m_a_p_oEnvironmentVariable[i])
        {
            GUI_CEnvironmentVariable *po = new (&m_oMemBlock) GUI_CEnvironmentVariable(this);
            if (!po)
                break;
            m_a_p_oEnvironmentVariable[i] = po;
            return &m_a_p_oEnvironmentVariable[i];
        }
    ZV_ASSERT(false, "Gui_Shell : Can't create new environment variable : buffer full !");
    return nullptr;
}

// An entry that exists keeps its markup type and id, and its name takes the new spelling. A null
// value is reported and leaves the former value in place.
void GUI_CShell::m_fn_vSetVariable(const char *_szName, const char *_szValue)
{
    GUI_CEnvironmentVariable **ppo = m_fn_ppoFindOrCreate(_szName);
    if (!ppo)
        return;
    (*ppo)->m_fn_vSetName(_szName);
    (*ppo)->m_fn_vSetValue(_szValue);
}

// Creates the entry if needed but gives it no value, so a '$' reference to a pure markup stays in
// the text as written.
void GUI_CShell::m_fn_vSetMarkup(const char *_szName, i32x _iType)
{
    GUI_CEnvironmentVariable **ppo = m_fn_ppoFindOrCreate(_szName);
    if (!ppo)
        return;
    (*ppo)->m_fn_vSetName(_szName);
    ZV_ASSERT(_iType != 0, "Gui_Shell : Bad markup type !");
    (*ppo)->m_iMarkupType = _iType;
}

// Does not create an entry: the name must have been set before as a markup or a variable.
void GUI_CShell::m_fn_vSetMarkupId(const char *_szName, i32x _iId)
{
    GUI_CEnvironmentVariable **ppo = m_fn_ppoFindVariable(_szName);
    ZV_ASSERT(ppo, "MARKUP NOT DEFINED !");
    if (ppo)
        (*ppo)->m_iMarkupId = _iId;
}

// Removes the whole entry, value and markup together, and leaves the slot free for another name.
void GUI_CShell::m_fn_vDeleteVariable(const char *_szName)
{
    GUI_CEnvironmentVariable **ppo = m_fn_ppoFindVariable(_szName);
    if (!ppo)
        return;
    (*ppo)->~GUI_CEnvironmentVariable();
    fn_vMemFree(*ppo, &m_oMemBlock);
    *ppo = nullptr;
}

namespace
{
bool s_fn_bIsNameChar(char _c)
{
    // Lower-case letters end a reference: '$NAMEs' refers to NAME and is followed by a plain 's'.
    return (_c >= 'A' && _c <= 'Z') || (_c >= '0' && _c <= '9') || _c == '_' || _c == '%';
}

bool s_fn_bIsAlnum(char _c)
{
    return (_c >= 'a' && _c <= 'z') || (_c >= 'A' && _c <= 'Z') || (_c >= '0' && _c <= '9');
}

// The destination of an evaluation: copies stop, and evaluation ends, once the room is used.
struct SOutput
{
    char *m_szDestination;
    i32x m_iMax;
    i32x m_iWritten;

    bool m_fn_bCopy(const char *_szText, size_t _uiLength)
    {
        const size_t uiRoom = size_t(m_iMax - m_iWritten);
        const size_t uiCopied = _uiLength < uiRoom ? _uiLength : uiRoom;
        memcpy(m_szDestination + m_iWritten, _szText, uiCopied);
        m_iWritten += i32x(uiCopied);
        // A text that exactly fills the room is copied whole but still gives false, since nothing
        // more can follow: with room for 5, a text of 5 ends the evaluation.
        return _uiLength < uiRoom;
    }
};
} // namespace

// One pass over the source. pLiteral marks the start of plain text not yet copied; it is flushed
// when a reference or a dropped markup is met, and once more at the end.
void GUI_CShell::m_fn_vEvaluate(const char *_szSource, char *_szDestination, i32x _iMax, i32x _bLeaveMarkups)
{
    if (!_szDestination)
        return;
    // Written before the other checks, so the destination is a valid empty text even when nothing
    // is evaluated.
    _szDestination[0] = 0;
    if (!_szSource || _iMax <= 0)
        return;
    SOutput oOut{_szDestination, _iMax, 0};
    const char *pLiteral = _szSource;
    const char *p = _szSource;
    for (;;)
    {
        while (*p && *p != '$' && *p != '#')
            ++p;
        if (!*p)
            break;
        if (*p == '#')
        {
            ++p;
            // The '#' stays part of the pending literal, and references inside the braces are
            // still expanded.
            if (_bLeaveMarkups)
                continue;
            if (!oOut.m_fn_bCopy(pLiteral, size_t(p - 1 - pLiteral)))
            {
                _szDestination[oOut.m_iWritten] = 0;
                return;
            }
            // Drops the markup's name and opening brace. With no '{' up to the end, the rest of
            // the text is dropped as well.
            while (*p && *p != '{')
                ++p;
            if (*p)
                ++p;
            pLiteral = p;
            continue;
        }
        const char *pDollar = p++;
        while (s_fn_bIsNameChar(*p))
            ++p;
        size_t uiReference = size_t(p - pDollar);
        // uiReference counts the '$', so the longest name kept is 511 characters plus the NUL in
        // the buffer of 512.
        if (uiReference >= size_t(s_iMaxReference))
        {
            ZV_ASSERT(false, "Gui_Shell : Environment variable name too long for static buffer");
            uiReference = size_t(s_iMaxReference);
        }
        if (!oOut.m_fn_bCopy(pLiteral, size_t(pDollar - pLiteral)))
        {
            _szDestination[oOut.m_iWritten] = 0;
            return;
        }
        char a512_cName[s_iMaxReference];
        memcpy(a512_cName, pDollar + 1, uiReference - 1);
        a512_cName[uiReference - 1] = 0;
        GUI_CEnvironmentVariable **ppo = m_fn_ppoFindVariable(a512_cName);
        // A value goes out as it is: a '$' inside it is not expanded again. A reference with no
        // entry or no value is copied as written, '$' included.
        const bool bCopied = ppo && (*ppo)->m_szValue ? oOut.m_fn_bCopy((*ppo)->m_szValue, strlen((*ppo)->m_szValue))
                                                      : oOut.m_fn_bCopy(pDollar, uiReference);
        if (!bCopied)
        {
            _szDestination[oOut.m_iWritten] = 0;
            return;
        }
        // With markups dropped, a brace right behind a reference goes too: '#b{$X}' gives just the
        // value of X.
        if (*p == '}' && !_bLeaveMarkups)
            ++p;
        pLiteral = p;
    }
    oOut.m_fn_bCopy(pLiteral, size_t(p - pLiteral));
    _szDestination[oOut.m_iWritten] = 0;
}

// Sends the pieces in text order: 'Hi #b{Bob}!' gives 'Hi ' as plain text, 'Bob' with the type and
// id of entry b, then '!' as plain text.
void GUI_CShell::m_fn_vSendMarkupped(const char *_szText, Gui_CComponent *_poReceiver)
{
    if (!_szText || !_poReceiver)
        return;
    auto fn_vSend = [_poReceiver](const char *_szMessage, const std::string &_roText, const i32x *_piExtra) {
        Net_CMessage oMessage;
        oMessage.Add_szValue(_szMessage);
        oMessage.Add_szValue(_roText.c_str());
        if (_piExtra)
        {
            oMessage.Add_i32Value(_piExtra[0]);
            oMessage.Add_i32Value(_piExtra[1]);
        }
        _poReceiver->m_fn_iReceiveArgs(oMessage.Get_ArgCount(), &oMessage.Get_Arg(0));
    };
    const char *pStart = _szText;
    const char *p = _szText;
    while ((p = strchr(p, '#')) != nullptr)
    {
        const char *pName = p + 1;
        const char *pBrace = pName;
        bool bNameValid = true;
        while (*pBrace && *pBrace != '{')
            bNameValid = s_fn_bIsAlnum(*pBrace++) && bNameValid;
        ZV_ASSERT(bNameValid, "markup should use a-z & A-Z & 0-9 chars only!\nAttention aux accolades!");
        // The first '}' closes the markup, so markups can't be nested.
        const char *pClose = *pBrace ? strchr(pBrace + 1, '}') : nullptr;
        if (!pClose)
        {
            ZV_ASSERT(false, "il faut toujours terminer ce que l'on a commencé\n(par exemple, refermer une accolade ouverte!)");
            break;
        }
        size_t uiMarked = size_t(pClose - pBrace - 1);
        if (uiMarked > size_t(s_iMaxReference))
        {
            ZV_ASSERT(false, "Gui_Shell : Environment variable name too long for static buffer");
            uiMarked = size_t(s_iMaxReference);
        }
        const std::string oName(pName, pBrace);
        if (!oName.empty() && uiMarked > 0)
        {
            const char *pLiteral = *pStart == '}' ? pStart + 1 : pStart;
            if (pLiteral < p)
                fn_vSend("MemoMarkuppedAddText", std::string(pLiteral, p), nullptr);
            if (GUI_CEnvironmentVariable **ppo = m_fn_ppoFindVariable(oName.c_str()))
            {
                // Copied before the send, so the entry is not read again once the receiver has
                // run.
                const i32x a2_iMarkup[2] = {(*ppo)->m_iMarkupType, (*ppo)->m_iMarkupId};
                fn_vSend("MemoMarkuppedAddMarkuppedText", std::string(pBrace + 1, uiMarked), a2_iMarkup);
            }
        }
        // A marked text cut to the buffer still ends at its own brace.
        p = pClose + 1;
        pStart = p;
    }
    // The tail starts behind the last '}' of the whole text. After an unclosed markup it therefore
    // includes that markup as raw text: 'a #b{c' is sent whole.
    const char *pLast = strrchr(_szText, '}');
    const char *pTail = pLast ? pLast + 1 : _szText;
    if (*pTail)
        fn_vSend("MemoMarkuppedAddText", pTail, nullptr);
}

namespace
{
typedef VM_SNativeArgs Args;

GUI_CShell *s_fn_poShell(void *_pOwner)
{
    return static_cast<GUI_CShell *>(_pOwner);
}

// The maximum of an evaluation as the 2048-byte buffer allows it.
i32x s_fn_iEvalMaximum(i32x _iMax)
{
    // Leaves one byte for the NUL: 2047 passes, 2048 is cut to 2047. Zero and negative values pass
    // too and give an empty text.
    if (_iMax < GUI_CShell::s_iEvalBuffer)
        return _iMax;
    ZV_ASSERT(false, "Shell : Static buffer too short !");
    LOG_LINE("Shell : maximum %d cut to %d characters", _iMax, GUI_CShell::s_iEvalBuffer - 1);
    return GUI_CShell::s_iEvalBuffer - 1;
}

void s_fn_vEvaluate(void *_pOwner, const Args &_roArgs, i32x _bLeaveMarkups, Net_CArgument *_poResult,
                    char *_szBuffer)
{
    _szBuffer[0] = 0;
    if (GUI_CShell *poShell = s_fn_poShell(_pOwner))
        poShell->m_fn_vEvaluate(_roArgs.S(0), _szBuffer, s_fn_iEvalMaximum(_roArgs.I(1)), _bLeaveMarkups);
    _poResult->Set_szValue(_szBuffer);
}

VM_NATIVE(StringReplace)
{
    Args a{_uiNumArgs, _poArgs};
    const std::string oSource = a.S(0);
    const char *szPattern = a.S(1);
    const char *szReplacement = a.S(2);
    // Finds the first occurrence only, with regard to case. An empty pattern counts as not found
    // and returns the source unchanged.
    const size_t uiFound = *szPattern ? oSource.find(szPattern) : std::string::npos;
    if (oSource.empty() || uiFound == std::string::npos)
    {
        _poResult->Set_szValue(oSource.c_str());
        return 0;
    }
    const size_t uiPattern = strlen(szPattern);
    // The pattern was found in the source, so the subtraction can't go below zero. The limit
    // includes the NUL: 1000 characters, less 4, plus 30 make 1026, and the source is returned
    // unchanged.
    const size_t uiLength = oSource.size() - uiPattern + strlen(szReplacement);
    if (uiLength >= size_t(GUI_CShell::s_iReplaceBuffer))
    {
        ZV_ASSERT(false, "Formated string too long");
        LOG_LINE("Formated string \"%s\"too long", oSource.c_str());
        _poResult->Set_szValue(oSource.c_str());
        return 0;
    }
    std::string oResult = oSource.substr(0, uiFound);
    oResult += szReplacement;
    oResult += oSource.substr(uiFound + uiPattern);
    _poResult->Set_szValue(oResult.c_str());
    return 0;
}

VM_NATIVE(SetEnvironmentVariable)
{
    Args a{_uiNumArgs, _poArgs};
    if (GUI_CShell *poShell = s_fn_poShell(_pOwner))
        poShell->m_fn_vSetVariable(a.S(0), a.S(1));
    _poResult->Set_i32Value(0);
    return 0;
}

VM_NATIVE(SetEnvironmentMarkup)
{
    Args a{_uiNumArgs, _poArgs};
    if (GUI_CShell *poShell = s_fn_poShell(_pOwner))
        poShell->m_fn_vSetMarkup(a.S(0), a.I(1));
    _poResult->Set_i32Value(0);
    return 0;
}

VM_NATIVE(SetEnvironmentMarkupId)
{
    Args a{_uiNumArgs, _poArgs};
    if (GUI_CShell *poShell = s_fn_poShell(_pOwner))
        poShell->m_fn_vSetMarkupId(a.S(0), a.I(1));
    _poResult->Set_i32Value(0);
    return 0;
}

VM_NATIVE(DeleteEnvironmentVariable)
{
    Args a{_uiNumArgs, _poArgs};
    if (GUI_CShell *poShell = s_fn_poShell(_pOwner))
        poShell->m_fn_vDeleteVariable(a.S(0));
    _poResult->Set_i32Value(0);
    return 0;
}

// Variables and markups share one table, so the same deletion serves both.
VM_NATIVE(DeleteEnvironmentMarkup)
{
    return DeleteEnvironmentVariable(_pOwner, _poMemory, _uiNumArgs, _poArgs, _poResult);
}

VM_NATIVE(EvalFormatedString)
{
    char a2048_cBuffer[GUI_CShell::s_iEvalBuffer];
    s_fn_vEvaluate(_pOwner, Args{_uiNumArgs, _poArgs}, 0, _poResult, a2048_cBuffer);
    return 0;
}

VM_NATIVE(EvalFormatedStringLeaveMarkups)
{
    char a2048_cBuffer[GUI_CShell::s_iEvalBuffer];
    s_fn_vEvaluate(_pOwner, Args{_uiNumArgs, _poArgs}, 1, _poResult, a2048_cBuffer);
    return 0;
}

VM_NATIVE(EvalFormatedStringMarkupped)
{
    Args a{_uiNumArgs, _poArgs};
    char a2048_cBuffer[GUI_CShell::s_iEvalBuffer];
    // The markups must survive this step, as the sending below looks for them. It reads the
    // evaluated text, so a markup that came in through a value counts as well.
    s_fn_vEvaluate(_pOwner, a, 1, _poResult, a2048_cBuffer);
    Gui_CComponent *poReceiver = Handle_fn_poGet<Gui_CComponent>(a.H(2), Handle_eKind_GuiComponent);
    if (GUI_CShell *poShell = s_fn_poShell(_pOwner))
        if (poReceiver && !poReceiver->m_fn_bIsFreed())
            poShell->m_fn_vSendMarkupped(a2048_cBuffer, poReceiver);
    return 0;
}

struct SNative
{
    const char *m_szName;
    VM_CExternalCallback m_pfnCallback;
};
// The script name is the C++ name of the native, so renaming a native renames it for scripts.
#define SHELL_ENTRY(Native) {#Native, &Native}
const SNative s_a9_oNatives[] = {
    SHELL_ENTRY(StringReplace),
    SHELL_ENTRY(SetEnvironmentVariable),
    SHELL_ENTRY(SetEnvironmentMarkup),
    SHELL_ENTRY(SetEnvironmentMarkupId),
    SHELL_ENTRY(DeleteEnvironmentVariable),
    SHELL_ENTRY(DeleteEnvironmentMarkup),
    SHELL_ENTRY(EvalFormatedString),
    SHELL_ENTRY(EvalFormatedStringLeaveMarkups),
    SHELL_ENTRY(EvalFormatedStringMarkupped),
};
static_assert(sizeof(s_a9_oNatives) / sizeof(s_a9_oNatives[0]) == 9, "the shell binds 9 functions");
} // namespace

// The shell goes in as owner and the natives cast it back, so it must outlive the parser's use of
// these functions.
void GUI_CShell::m_fn_vRegister(VM_CParser *_poParser)
{
    if (!_poParser)
        return;
    for (const SNative &ro : s_a9_oNatives)
        _poParser->m_fn_bLinkExternalFunction(this, ro.m_szName, ro.m_pfnCallback);
}

i32x GUI_CShell::s_fn_iGetNumFunctions()
{
    return i32x(sizeof(s_a9_oNatives) / sizeof(s_a9_oNatives[0]));
}

const char *GUI_CShell::s_fn_szGetFunctionName(i32x _iIndex)
{
    return _iIndex >= 0 && _iIndex < s_fn_iGetNumFunctions() ? s_a9_oNatives[_iIndex].m_szName : nullptr;
}

// Names are compared with regard to case. The natives write to _poResult without testing it, so
// the caller must supply one. True means the function ran, not that it had an effect.
bool GUI_CShell::m_fn_bCall(const char *_szName, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    for (const SNative &ro : s_a9_oNatives)
        if (_szName && strcmp(ro.m_szName, _szName) == 0)
        {
            ro.m_pfnCallback(this, nullptr, _uiNumArgs, _poArgs, _poResult);
            return true;
        }
    return false;
}
