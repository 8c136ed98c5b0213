// Script lexer: characters to tokens (identifiers, keywords, numbers, strings, operators,
// comments and debug directives), with the lexical error reports.
#include "virtualmachine/VM_Lexer.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "platform/Plat_Debug.h"
#include "platform/Plat_Path.h"
#include <cctype>
#include <cstdarg>
#include <cstring>

// Turns script source into tokens, one for each call of m_fn_vReadToken. Opening a file or a text
// copies the whole source into m_oSource, and m_fn_bStart loads the first character into
// m_cCurrent, the single character of lookahead that picks the reader for a token. The readers
// take characters into the caller's token and stop with m_cCurrent on the first one they did not
// use. Errors leave by exception, except for those without a message, which are shown and let the
// reader return.
static const char *const s_aszKeywords[] = {
    "var",    "typedef", "func",  "extern", "export", "struct", "interface", "message", "class",
    "method", "new",     "delete", "if",    "else",   "while",  "return",    "FOO",     "true",
    "false",  "assert",  "include", "send", "casti",  "castf"};

// A formatted error is logged, shown and thrown as VM_CLexicalError, so callers need no return
// after it. A null format shows "Unknown Error" and returns, so there the caller has to end its
// own work.
void fn_vVMError(i32x _iCode, const char *_szFormat, ...)
{
    if (_szFormat == nullptr)
    {
        Log::m_fn_poPrintLine("Unknown Error");
        Plat_fn_iMessageBox("Unknown Error", "VM Error...", PLAT_MB_OK);
        return;
    }
    va_list oArgs;
    va_start(oArgs, _szFormat);
    std::string oText;
    fn_vFormatToString(oText, _szFormat, oArgs);
    va_end(oArgs);
    // The text goes through "%s" because it may contain a percent sign itself: in "1e%" the
    // reported character is '%'.
    Log::m_fn_poPrintLine("%s", oText.c_str());
    Plat_fn_iMessageBox(oText.c_str(), "VM Error...", PLAT_MB_OK);
    // The program no longer ends here: the compilation fails and its caller decides.
    throw VM_CLexicalError{oText};
}

// Starts closed and at the end, so a token read before anything is opened is EOF.
VM_CLexer::VM_CLexer()
    : m_uiPosition(0), m_bOpen(false), m_bEnd(true), m_cCurrent(0), m_uiCharactersRead(0), m_uiColumn(1),
      m_uiLine(1), m_bPrintKeywords(false), m_poToken(nullptr), m_iFileNameIndex(0)
{
}

VM_CLexer::~VM_CLexer()
{
    m_fn_vCloseFile();
}

bool VM_CLexer::m_fn_bOpenFile(i32x _iFileNameIndex, const char *_szPath, bool _bPrintKeywords)
{
    ZV_ASSERT(_szPath != NULL, "filename null");
    if (_szPath == nullptr)
        return false;
    // Closing first means that a failed open leaves the lexer without a source. A null path
    // returns earlier and leaves the current source open.
    m_fn_vCloseFile();
    FILE *pFile = Plat_fn_pfOpen(_szPath, "r");
    if (pFile == nullptr)
        return false;
    m_oSource.clear();
    char acBuffer[4096];
    size_t uiRead;
    bool bTooLarge = false;
    while ((uiRead = fread(acBuffer, 1, sizeof(acBuffer), pFile)) > 0)
    {
        // The size is tested after each block, so at most one block of 4096 bytes is held beyond
        // the limit before the file is refused.
        m_oSource.append(acBuffer, uiRead);
        // A device or a runaway file is no script source: refuse it rather than read forever.
        if (m_oSource.size() > VM_LEXER_uiMaxSourceSize)
        {
            bTooLarge = true;
            break;
        }
    }
    fclose(pFile);
    if (bTooLarge)
    {
        m_oSource.clear();
        return false;
    }
    return m_fn_bStart(_iFileNameIndex, _bPrintKeywords);
}

// Only the carriage return of a pair is dropped: "a\r\nb\r" becomes "a\nb\r". The text must not
// lie in m_oSource, which is cleared before the copy.
bool VM_CLexer::m_fn_bOpenText(i32x _iFileNameIndex, const char *_pcText, size_t _uiLength, bool _bPrintKeywords)
{
    m_fn_vCloseFile();
    // Text mode: a carriage return before a line feed is dropped, as file reads do.
    m_oSource.clear();
    m_oSource.reserve(_uiLength);
    for (size_t i = 0; i < _uiLength; i++)
        if (!(_pcText[i] == '\r' && i + 1 < _uiLength && _pcText[i + 1] == '\n'))
            m_oSource.push_back(_pcText[i]);
    return m_fn_bStart(_iFileNameIndex, _bPrintKeywords);
}

// Resets the position and loads the first character. An empty source hits the end at once, so it
// is closed again and reported as false.
bool VM_CLexer::m_fn_bStart(i32x _iFileNameIndex, bool _bPrintKeywords)
{
    m_uiPosition = 0;
    m_uiCharactersRead = 0;
    m_uiColumn = 1;
    m_uiLine = 1;
    m_bPrintKeywords = _bPrintKeywords;
    m_iFileNameIndex = _iFileNameIndex;
    m_bOpen = true;
    // Must be cleared before the first read, because m_fn_vReadChar only ever sets it.
    m_bEnd = false;
    m_fn_vReadChar();
    if (m_bEnd)
    {
        m_fn_vCloseFile();
        return false;
    }
    return true;
}

// Leaves m_bEnd alone, which is why m_fn_vReadToken tests m_bOpen as well.
void VM_CLexer::m_fn_vCloseFile()
{
    m_bOpen = false;
    m_oSource.clear();
    m_oSource.shrink_to_fit();
    m_uiPosition = 0;
}

// Advances the lookahead. m_bEnd becomes true on the read after the last character, not on the
// last character itself, and it alone tells the end: a zero byte in the source also gives 0. Line
// and column describe the point after the lookahead: with "ab" the column is 2 while 'a' is
// current, and once a line feed is current the line is already the next one.
void VM_CLexer::m_fn_vReadChar()
{
    if (m_uiPosition >= m_oSource.size())
    {
        m_bEnd = true;
        m_cCurrent = 0;
    }
    else
        m_cCurrent = m_oSource[m_uiPosition++];
    m_uiCharactersRead++;
    m_uiColumn++;
    if (m_cCurrent == '\n')
    {
        m_uiLine++;
        m_uiColumn = 1;
    }
}

// Called after an operator was taken. At the end of input it shows the unknown error but returns,
// so the token keeps its text and kind.
void VM_CLexer::m_fn_vUnknownAtEnd()
{
    if (m_bEnd)
        fn_vVMError(0, nullptr);
}

// Plain ranges do not depend on the locale and also work for negative char values, which isalpha
// does not accept.
static bool s_fn_bIsLetter(char _c)
{
    return (_c >= 'a' && _c <= 'z') || (_c >= 'A' && _c <= 'Z') || _c == '_';
}

static bool s_fn_bIsDigit(char _c)
{
    return _c >= '0' && _c <= '9';
}

// The first character, a letter or '$', was checked by the caller. An identifier needs some
// character after it: one that touches the end of input is an error, so a script has to end in a
// line feed or the like.
void VM_CLexer::m_fn_vReadIdentifier()
{
    bool bDollar = m_cCurrent == '$';
    m_fn_vTake();
    while (!m_bEnd && (s_fn_bIsLetter(m_cCurrent) || s_fn_bIsDigit(m_cCurrent)))
        m_fn_vTake();
    if (m_bEnd)
        fn_vVMError(3, "Unexpected end of file found while looking for a number.");
    m_poToken->m_fn_vSetKind(VM_ETOKEN_Identifier);
    // A name with '$' is not compared with the keywords: "$if" is an identifier, "if" a keyword.
    if (bDollar)
        return;
    const char *szText = m_poToken->m_fn_szGetText();
    for (const char *szKeyword : s_aszKeywords)
        if (strcmp(szText, szKeyword) == 0)
        {
            m_poToken->m_fn_vSetKind(VM_ETOKEN_Keyword);
            return;
        }
    // These two are keywords only on request; otherwise they remain ordinary identifiers.
    if (m_bPrintKeywords && (strcmp(szText, "print") == 0 || strcmp(szText, "println") == 0))
        m_poToken->m_fn_vSetKind(VM_ETOKEN_Keyword);
}

void VM_CLexer::m_fn_vReadExponent()
{
    // The current character is the 'e' or 'E' that starts the exponent.
    m_fn_vTake();
    if (m_bEnd)
        fn_vVMError(3, "Unexpected end of file found while looking for a number.");
    if (m_cCurrent == '+' || m_cCurrent == '-')
        m_fn_vTake();
    else if (!s_fn_bIsDigit(m_cCurrent))
        fn_vVMError(3, "SyntaxError looking for a number but found: '%c'", m_cCurrent);
    while (!m_bEnd && s_fn_bIsDigit(m_cCurrent))
        m_fn_vTake();
    if (m_bEnd)
        fn_vVMError(3, "Unexpected end of file found while looking for a number.");
}

// Entered either on the first digit or, for ".5", after the caller has taken the point. "2.5e-3"
// runs as follows: the digit 2, the point that makes it a float, the digit 5 in the loop, then
// m_fn_vReadExponent for "e-3".
void VM_CLexer::m_fn_vReadNumber(bool _bStartsWithPoint)
{
    m_poToken->m_fn_vSetKind(VM_ETOKEN_Integer);
    if (!_bStartsWithPoint)
    {
        while (!m_bEnd && s_fn_bIsDigit(m_cCurrent))
            m_fn_vTake();
        if (m_bEnd)
            fn_vVMError(3, "Unexpected end of file found while looking for a number.");
        // An upper-case E ends the number here but not after a fraction: "1E5" gives the integer 1
        // and the identifier E5, while "1.0E5" is one float.
        if (m_cCurrent != '.' && m_cCurrent != 'e')
            return;
        // A point or a lower-case e right after the digits makes a float; the e is kept
        // as the marker, so "1e5" reads as 1e5 and "1e-5" stops after "1e".
        m_poToken->m_fn_vSetKind(VM_ETOKEN_Float);
        m_fn_vTake();
        if (m_bEnd)
        {
            fn_vVMError(0, nullptr);
            return;
        }
    }
    // Fraction part (after the point of a float, or the digits of a ".5" number).
    for (;;)
    {
        while (!m_bEnd && s_fn_bIsDigit(m_cCurrent))
            m_fn_vTake();
        if (m_bEnd)
            fn_vVMError(3, "Unexpected end of file found while looking for a number.");
        if (m_cCurrent == '.')
        {
            // "1.2.3" ends here: the first point already made it a float, so the second one
            // throws.
            if (m_poToken->m_fn_iGetKind() == VM_ETOKEN_Float)
                fn_vVMError(3, "Syntax Error : can't have two points in a floating point number.");
            // ".5.3": the second point makes the number a float.
            m_poToken->m_fn_vSetKind(VM_ETOKEN_Float);
            m_fn_vTake();
            if (m_bEnd)
            {
                fn_vVMError(0, nullptr);
                return;
            }
            continue;
        }
        if (m_cCurrent == 'e' || m_cCurrent == 'E')
        {
            m_poToken->m_fn_vSetKind(VM_ETOKEN_Float);
            m_fn_vReadExponent();
        }
        return;
    }
}

// Keeps the text between the quotes with its escapes resolved, so "" gives an empty token. Line
// feeds are taken like other characters, so a string may span lines.
void VM_CLexer::m_fn_vReadString()
{
    m_poToken->m_fn_vSetKind(VM_ETOKEN_String);
    m_fn_vReadChar(); // the opening quote is not kept
    for (;;)
    {
        if (m_bEnd)
            fn_vVMError(3, "Unexpected end of file found while looking for a string constant.");
        if (m_cCurrent == '"')
        {
            m_fn_vReadChar();
            return;
        }
        if (m_cCurrent == '\\')
        {
            m_fn_vReadChar();
            if (m_bEnd)
                fn_vVMError(3, "Unexpected end of file found while looking for a string constant.");
            // Besides n and t, an escaped character stands for itself, which is how a quote or a
            // backslash gets into a string. It is appended directly because the value kept may
            // differ from the one read.
            char c = m_cCurrent == 'n' ? '\n' : m_cCurrent == 't' ? '\t' : m_cCurrent;
            m_poToken->m_fn_vAppend(c);
            m_fn_vReadChar();
            continue;
        }
        m_fn_vTake();
    }
}

// Unlike a string, the token keeps both quotes and the backslashes as written, and its length is
// not limited to one character.
void VM_CLexer::m_fn_vReadChar_Constant()
{
    m_poToken->m_fn_vSetKind(VM_ETOKEN_Char);
    m_fn_vTake(); // the opening quote is kept
    if (m_bEnd)
        fn_vVMError(3, "Unexpected end of file found while looking for a string constant.");
    bool bEscaped = false;
    for (;;)
    {
        if (m_bEnd)
            fn_vVMError(3, "Unexpected end of file found while looking for a char constant.");
        char c = m_cCurrent;
        m_fn_vTake();
        if (c == '\'' && !bEscaped)
            return;
        // A backslash escapes the next character only if it is not escaped itself. In '\\' the
        // second backslash clears the flag, so the following quote closes the constant; in '\''
        // the middle quote does not.
        bEscaped = (c == '\\') && !bEscaped;
    }
}

void VM_CLexer::m_fn_vReadDirective()
{
    while (!m_bEnd && m_cCurrent != '\n')
        m_fn_vTake();
    if (!m_bEnd)
        m_fn_vReadChar(); // the line feed is consumed but not kept
    static const struct
    {
        const char *m_szWord;
        i32x m_iKind;
    } s_aDirectives[] = {{"#checkpoint", VM_ETOKEN_Checkpoint}, {"#breakpoint", VM_ETOKEN_Breakpoint},
                         {"#trace_on", VM_ETOKEN_TraceOn},      {"#trace_off", VM_ETOKEN_TraceOff},
                         {"#step_on", VM_ETOKEN_StepOn},        {"#step_off", VM_ETOKEN_StepOff}};
    // A copy is needed, since the token's own text is replaced from it for a checkpoint.
    std::string oText = m_poToken->m_fn_szGetText();
    for (const auto &roDirective : s_aDirectives)
    {
        size_t uiLength = strlen(roDirective.m_szWord);
        // Only the start of the line has to match. "#checkpoint here" leaves " here", with the
        // space, as the token's text; the other directives keep the full line, and an unknown one
        // becomes a line comment.
        if (oText.compare(0, uiLength, roDirective.m_szWord) == 0)
        {
            m_poToken->m_fn_vSetKind(roDirective.m_iKind);
            if (roDirective.m_iKind == VM_ETOKEN_Checkpoint)
                m_poToken->m_fn_vSetText(oText.c_str() + uiLength);
            return;
        }
    }
    m_poToken->m_fn_vSetKind(VM_ETOKEN_LineComment);
}

// Fills the caller's token with the next one and dispatches on its first character. At the end
// each further call gives EOF again. After an exception the token may be partly filled.
void VM_CLexer::m_fn_vReadToken(VM_CToken *_poToken)
{
    m_poToken = _poToken;
    m_poToken->m_fn_vReset();
    // A carriage return is not skipped here; a lone one ends in the default case below.
    while (!m_bEnd && (m_cCurrent == ' ' || m_cCurrent == '\t' || m_cCurrent == '\n'))
        m_fn_vReadChar();
    if (m_bEnd || !m_bOpen)
    {
        m_poToken->m_fn_vSetKind(VM_ETOKEN_EOF);
        m_poToken->m_fn_vSetText("EOF");
        return;
    }
    char c = m_cCurrent;
    if (s_fn_bIsLetter(c) || c == '$')
    {
        m_fn_vReadIdentifier();
        return;
    }
    if (s_fn_bIsDigit(c))
    {
        m_fn_vReadNumber(false);
        return;
    }
    switch (c)
    {
    case '.':
        // The point is taken before it is known whether a number follows. Without a digit it is an
        // operator, "." or "..", so "..." gives ".." and then ".".
        m_fn_vTake();
        if (!m_bEnd && s_fn_bIsDigit(m_cCurrent))
        {
            m_fn_vReadNumber(true);
            return;
        }
        m_poToken->m_fn_vSetKind(VM_ETOKEN_Operator);
        if (!m_bEnd && m_cCurrent == '.')
        {
            m_fn_vTake();
            m_fn_vUnknownAtEnd();
        }
        return;
    case '"':
        m_fn_vReadString();
        return;
    case '\'':
        m_fn_vReadChar_Constant();
        return;
    case '#':
        m_fn_vReadDirective();
        return;
    case '(':
    case ')':
    case '{':
    case '}':
    case '[':
    case ']':
    case ';':
    case ':':
    case ',':
        m_poToken->m_fn_vSetKind(VM_ETOKEN_Punctuation);
        m_fn_vTake();
        return;
    // These are not joined with what follows: "+=" gives "+" and "=".
    case '*':
    case '%':
    case '+':
    case '~':
    case '^':
        m_poToken->m_fn_vSetKind(VM_ETOKEN_Operator);
        m_fn_vTake();
        return;
    case '-':
        m_poToken->m_fn_vSetKind(VM_ETOKEN_Operator);
        m_fn_vTake();
        m_fn_vUnknownAtEnd();
        return;
    case '=':
    case '!':
        m_poToken->m_fn_vSetKind(VM_ETOKEN_Operator);
        m_fn_vTake();
        if (!m_bEnd && m_cCurrent == '=')
            m_fn_vTake();
        m_fn_vUnknownAtEnd();
        return;
    case '>':
    case '<':
        m_poToken->m_fn_vSetKind(VM_ETOKEN_Operator);
        m_fn_vTake();
        // The second character may be '=' or a repeat of the first, so "<<" is one token, "<>" is
        // two, and ">>=" is ">>" and "=".
        if (!m_bEnd && (m_cCurrent == '=' || m_cCurrent == c))
            m_fn_vTake();
        m_fn_vUnknownAtEnd();
        return;
    case '|':
    case '&':
        m_poToken->m_fn_vSetKind(VM_ETOKEN_Operator);
        m_fn_vTake();
        // Only a repeat is joined: "&&" is one token, "&|" is two.
        if (!m_bEnd && m_cCurrent == c)
            m_fn_vTake();
        m_fn_vUnknownAtEnd();
        return;
    case '/':
        m_fn_vTake();
        if (m_bEnd)
        {
            m_poToken->m_fn_vSetKind(VM_ETOKEN_Operator);
            fn_vVMError(0, nullptr);
            return;
        }
        if (m_cCurrent == '*')
        {
            m_poToken->m_fn_vSetKind(VM_ETOKEN_BlockComment);
            m_fn_vTake();
            char cPrevious = 0;
            for (;;)
            {
                if (m_bEnd)
                {
                    // The comment runs to the end of input: reported, and the scan
                    // ends there (the next read gives the end of input).
                    fn_vVMError(0, nullptr);
                    return;
                }
                char cNow = m_cCurrent;
                m_fn_vTake();
                if (cPrevious == '*' && cNow == '/')
                    return;
                cPrevious = cNow;
            }
        }
        if (m_cCurrent == '/')
        {
            m_poToken->m_fn_vSetKind(VM_ETOKEN_LineComment);
            while (!m_bEnd && m_cCurrent != '\n')
                m_fn_vTake();
            // The line feed is kept in the comment's text, unlike in a directive.
            if (!m_bEnd)
                m_fn_vTake();
            return;
        }
        m_poToken->m_fn_vSetKind(VM_ETOKEN_Operator);
        return;
    default:
        // Thrown directly, without a log line or message box. The character is not consumed, so
        // another call would throw for it again.
        throw VM_CLexerException{c, m_uiLine, m_uiColumn};
    }
}
