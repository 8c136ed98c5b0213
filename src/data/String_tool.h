// Module String_tool: the command-line argument splitter and the file-extension changer.
#pragma once
#include "platform/Types.h"
#include <cstddef>

#define STRING_TOOL_ARG_NUM_MAX 255
#define STRING_TOOL_ARG_LENGTH_MAX 255

class String_CArgs
{
public:
    String_CArgs();
    ~String_CArgs();
    String_CArgs(const String_CArgs &) = delete;
    String_CArgs &operator=(const String_CArgs &) = delete;

    // Blank-separated arguments; "..." groups blanks into one argument (quotes not kept).
    // At most 254 arguments of at most 254 characters: the rest is reported and dropped.
    void m_fn_vParse(const char *_szText);
    // The argument at the index, "" when there is none.
    const char *m_fn_szGetArg(i32x _iIndex) const;
    i32x m_fn_iGetArgc() const { return m_iArgc; }

private:
    i32x m_iArgc;
    char *m_a_szArgs[STRING_TOOL_ARG_NUM_MAX];
};

// Destination = source with its extension replaced by at most 3 letters (added when there
// is none). The destination holds _uiDestinationSize bytes; a result that would not fit
// leaves it empty. Destination and source may be the same text.
void fn_vChangeExtension(char *_szDestination, const char *_szSource, const char *_szExtension,
                         size_t _uiDestinationSize);
