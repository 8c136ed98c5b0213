// Script lexer: turns one script source into tokens for the compiler, keeping the line
// and column of the reading position for error messages.
#pragma once
#include "platform/Types.h"
#include <string>

enum : size_t
{
    VM_LEXER_uiMaxSourceSize = 64u << 20 // bytes of one source file
};

// Token kinds. Operators, punctuation and keywords keep their spelling in the text.
enum VM_ETokenKind : i32x
{
    VM_ETOKEN_None = 0,
    VM_ETOKEN_Integer,
    VM_ETOKEN_Float,
    VM_ETOKEN_String,
    VM_ETOKEN_Char,
    VM_ETOKEN_Identifier,
    VM_ETOKEN_Keyword,
    VM_ETOKEN_Operator,
    VM_ETOKEN_Punctuation,
    VM_ETOKEN_BlockComment,
    VM_ETOKEN_LineComment,
    VM_ETOKEN_TraceOn,
    VM_ETOKEN_TraceOff,
    VM_ETOKEN_Checkpoint,
    VM_ETOKEN_Breakpoint,
    VM_ETOKEN_StepOn,
    VM_ETOKEN_StepOff,
    VM_ETOKEN_EOF
};

// The token the compiler owns for a whole compilation; the lexer fills it on every read.
class VM_CToken
{
public:
    VM_CToken() { m_fn_vReset(); }

    void m_fn_vReset()
    {
        m_iKind = VM_ETOKEN_None;
        m_oText.clear();
    }
    void m_fn_vAppend(char _c) { m_oText.push_back(_c); }
    void m_fn_vSetText(const char *_szText) { m_oText = _szText; }
    void m_fn_vSetKind(i32x _iKind) { m_iKind = _iKind; }

    i32x m_fn_iGetKind() const { return m_iKind; }
    const char *m_fn_szGetText() const { return m_oText.c_str(); }
    ui32x m_fn_uiGetLength() const { return (ui32x)m_oText.size(); }
    // True when the token is an operator, punctuation or keyword with that spelling.
    bool m_fn_bIs(const char *_szSpelling) const
    {
        return (m_iKind == VM_ETOKEN_Operator || m_iKind == VM_ETOKEN_Punctuation || m_iKind == VM_ETOKEN_Keyword) &&
               m_oText == _szSpelling;
    }

private:
    i32x m_iKind;
    std::string m_oText;
};

// Thrown for a character that starts no token.
struct VM_CLexerException
{
    char m_cCharacter;
    i32x m_iLine;
    i32x m_iColumn;
};

// Thrown after a lexical error with a message has been reported: the compilation stops.
struct VM_CLexicalError
{
    std::string m_oMessage;
};

// Lexical error reporter: with a message it logs it, shows it in a message box captioned
// "VM Error..." and throws VM_CLexicalError so the compilation fails; without a message it
// reports "Unknown Error" and returns, and the lexer goes on.
void fn_vVMError(i32x _iCode, const char *_szFormat, ...) __attribute__((format(printf, 2, 3)));

class VM_CLexer
{
public:
    VM_CLexer();
    ~VM_CLexer();

    // False when the file cannot be opened or is empty.
    bool m_fn_bOpenFile(i32x _iFileNameIndex, const char *_szPath, bool _bPrintKeywords);
    // Same as a file holding that text (tests and the fuzzer compile from memory).
    bool m_fn_bOpenText(i32x _iFileNameIndex, const char *_pcText, size_t _uiLength, bool _bPrintKeywords);
    void m_fn_vReadToken(VM_CToken *_poToken);
    i32x m_fn_iGetLine() const { return m_uiLine; }
    i32x m_fn_iGetColumn() const { return m_uiColumn; }
    i32x m_fn_iGetFileNameIndex() const { return m_iFileNameIndex; }
    void m_fn_vCloseFile();

private:
    bool m_fn_bStart(i32x _iFileNameIndex, bool _bPrintKeywords);
    void m_fn_vReadChar();
    void m_fn_vTake() // keep the current character in the token and read the next
    {
        m_poToken->m_fn_vAppend(m_cCurrent);
        m_fn_vReadChar();
    }
    void m_fn_vUnknownAtEnd(); // "Unknown Error" when the input ended right after an operator
    void m_fn_vReadIdentifier();
    void m_fn_vReadNumber(bool _bStartsWithPoint);
    void m_fn_vReadExponent();
    void m_fn_vReadString();
    void m_fn_vReadChar_Constant();
    void m_fn_vReadDirective();

    std::string m_oSource; // the whole source, "\r\n" already turned into "\n"
    size_t m_uiPosition;
    bool m_bOpen;
    bool m_bEnd;      // the stream is at its end: the current character is 0
    char m_cCurrent;
    ui32x m_uiCharactersRead;
    ui16x m_uiColumn;
    ui16x m_uiLine;
    bool m_bPrintKeywords;
    VM_CToken *m_poToken;
    i32x m_iFileNameIndex;
};
