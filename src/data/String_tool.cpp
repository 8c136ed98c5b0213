// Command-line splitting and extension changing (module String_tool).
#include "data/String_tool.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <cstdlib>
#include <cstring>

// Splits a command line into argument buffers and swaps the extension of a file name. The
// constructor allocates one zeroed buffer of fixed size per possible argument, the parser fills
// them from the front and sets the count, and the accessor hands out buffers below that count. A
// new parse reuses the same buffers, so pointers obtained earlier then show the new text. The
// extension changer is a free function and shares no state with the class.
String_CArgs::String_CArgs() : m_iArgc(0)
{
    for (i32x i = 0; i < STRING_TOOL_ARG_NUM_MAX; ++i)
        m_a_szArgs[i] = (char *)calloc(STRING_TOOL_ARG_LENGTH_MAX, 1);
}

String_CArgs::~String_CArgs()
{
    for (i32x i = 0; i < STRING_TOOL_ARG_NUM_MAX; ++i)
        free(m_a_szArgs[i]);
}

void String_CArgs::m_fn_vParse(const char *_szText)
{
    m_iArgc = 0;
    if (!_szText)
        return;
    bool bInQuotes = false;
    bool bDropping = false; // the current argument is past the argument limit
    i32x iLength = 0;
    char cPrevious = ' ';
    // Writes the terminator right after the added character; the length limit of 254 keeps the
    // last byte of the buffer free for it.
    auto fn_vAppend = [&](char _c) {
        if (bDropping || m_iArgc == 0)
            return;
        if (iLength >= STRING_TOOL_ARG_LENGTH_MAX - 1)
        {
            ZV_ASSERT(false, fn_szFormat("string too long (%s)", _szText));
            return;
        }
        char *szArg = m_a_szArgs[m_iArgc - 1];
        szArg[iLength++] = _c;
        szArg[iLength] = 0;
    };
    for (const char *p = _szText; *p; ++p)
    {
        char c = *p;
        // A quote opens a group only as the first character of an argument: "a b"c gives a bc,
        // since c follows a quote and not a blank, while a"b keeps its quote.
        if (bInQuotes)
        {
            if (c == '"')
                bInQuotes = false;
            else
                fn_vAppend(c);
        }
        else if (cPrevious == ' ' && c != ' ')
        {
            if (m_iArgc >= STRING_TOOL_ARG_NUM_MAX - 1)
            {
                ZV_ASSERT(false, fn_szFormat("too many args (%s)", _szText));
                bDropping = true;
            }
            else
            {
                bDropping = false;
                // Cleared here because "" starts an argument without appending to it, which would
                // otherwise show the text of an earlier parse.
                m_a_szArgs[m_iArgc][0] = 0;
                ++m_iArgc;
                iLength = 0;
            }
            if (c == '"')
                bInQuotes = true;
            else
                fn_vAppend(c);
        }
        else if (c != ' ')
            fn_vAppend(c);
        cPrevious = c;
    }
}

const char *String_CArgs::m_fn_szGetArg(i32x _iIndex) const
{
    if (_iIndex < 0 || _iIndex >= m_iArgc)
    {
        ZV_ASSERT(false, fn_szFormat("no such arg %d>%d", _iIndex, m_iArgc));
        return "";
    }
    return m_a_szArgs[_iIndex];
}

void fn_vChangeExtension(char *_szDestination, const char *_szSource, const char *_szExtension,
                         size_t _uiDestinationSize)
{
    if (!_szDestination || _uiDestinationSize == 0)
        return;
    if (!_szSource || !_szExtension)
    {
        _szDestination[0] = 0;
        return;
    }
    size_t uiExtension = strlen(_szExtension);
    ZV_ASSERT(uiExtension <= 3, "An extension cannot exceed 3 letters.");
    if (uiExtension > 3)
        uiExtension = 3;
    size_t uiScanned = 0, uiCut = (size_t)-1;
    for (; _szSource[uiScanned] && _szSource[uiScanned] != '\n'; ++uiScanned)
    {
        char c = _szSource[uiScanned];
        // A dot before a separator belongs to a folder: in a.b/c the slash discards the cut found
        // at 1, and the extension is added at 5.
        if (c == '/' || c == '\\')
            uiCut = (size_t)-1;
        else if (c == '.')
            uiCut = uiScanned;
    }
    if (uiCut == (size_t)-1)
        uiCut = uiScanned;
    // Counts the dot and the terminator: a.tga with ctz cuts at 1 and needs 1 + 1 + 3 + 1 = 6
    // bytes.
    if (uiCut + 1 + uiExtension + 1 > _uiDestinationSize)
    {
        ZV_ASSERT(false, "attention je vais ecraser la memoire...");
        _szDestination[0] = 0;
        return;
    }
    // Copied aside first: the extension may lie inside the destination.
    char a_cExtension[4];
    memcpy(a_cExtension, _szExtension, uiExtension);
    memmove(_szDestination, _szSource, uiCut);
    _szDestination[uiCut] = '.';
    memcpy(_szDestination + uiCut + 1, a_cExtension, uiExtension);
    _szDestination[uiCut + 1 + uiExtension] = 0;
}
