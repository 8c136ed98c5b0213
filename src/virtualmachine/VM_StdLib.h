// The scripts' standard library (VM_CStandardLibrary): strings, number and time formatting,
// conversions, maths, bits and colours, script arrays, the log, the clipboard and build flags.
#pragma once
#include "platform/Types.h"
#include <string>

class VM_CParser;

class VM_CStandardLibrary
{
public:
    // Binds every native of the library by name into the parser's run-time memory.
    explicit VM_CStandardLibrary(VM_CParser *_poParser);
    VM_CStandardLibrary(const VM_CStandardLibrary &) = delete;
    VM_CStandardLibrary &operator=(const VM_CStandardLibrary &) = delete;

    VM_CParser *m_fn_poGetParser() const { return m_poParser; }

private:
    VM_CParser *m_poParser; // not owned; "CompileScript" raises its recompile request
};

// Log sections with a printf-style title (scripts, state machines, the stage builder).
void fn_vLogIndent(const char *_szFormat, ...) __attribute__((format(printf, 1, 2)));
void fn_vLogUndent(const char *_szFormat, ...) __attribute__((format(printf, 1, 2)));
// From "from" to "to" as x goes from 0 to range (x clamped); "to" when range <= 0.
f32x fn_fGetEvolution(f32x _fFrom, f32x _fTo, f32x _fRange, f32x _fX);

// A text written as a printf format without arguments: "%%" gives one percent sign and every
// other directive is kept literally, so no missing argument is ever read.
std::string VM_fn_oFormatWithoutArguments(const char *_szText);

// Durations in seconds as the game shows them: 1h02'06", 1'00'', 59''.
enum VM_EDurationForm
{
    VM_EDURATION_Rounded = 0,   // seconds rounded to the nearest
    VM_EDURATION_Truncated = 1, // seconds truncated
    VM_EDURATION_Hundredths = 2 // seconds truncated, hundredths appended
};
std::string VM_fn_oFormatDuration(f32x _fSeconds, VM_EDurationForm _eForm);
// A whole amount grouped by three digits with blanks: "1 234 567".
std::string VM_fn_oFormatMonetary(f32x _fAmount);
