// The process-wide text log (module Log) and the rotating formatting buffers.
// Every writing operation returns the log so that calls chain: Log::m_fn_poPrintLine(...)->m_fn_poFlush().
#pragma once
#include "platform/Types.h"
#include <cstdarg>
#include <string>

// Formats with C printf rules into the next of 16 rotating 8192-byte buffers (cut at 8191
// characters). The buffer stays valid until 16 further formatting calls.
const char *fn_szFormat(const char *_szFormat, ...) __attribute__((format(printf, 1, 2)));
const char *fn_szVFormat(const char *_szFormat, va_list _oArgs);
void fn_vFormatToString(std::string &_roString, const char *_szFormat, va_list _oArgs);

class Log
{
public:
    static void m_fn_vOpen(const char *_szName, i32x _iWriteMode, i32x _iOldParts);
    static void m_fn_vClose();
    static bool m_fn_bIsEnabled();

    static Log *m_fn_poWriteLine(const char *_szText, bool _bEcho = true);
    static Log *m_fn_poPrint(const char *_szFormat, ...) __attribute__((format(printf, 1, 2)));
    static Log *m_fn_poPrintString(const char *_szText);
    static Log *m_fn_poPrintLine(const char *_szFormat, ...) __attribute__((format(printf, 1, 2)));
    static Log *m_fn_poPrintStringLine(const char *_szText);
    static Log *m_fn_poPrintRaw(const char *_szFormat, ...) __attribute__((format(printf, 1, 2)));
    static Log *m_fn_poFlush();
    static Log *m_fn_poSeparator();
    static Log *m_fn_poDebugSeparator();
    static Log *m_fn_poBanner(const char *_szText);
    static Log *m_fn_poBeginSection(const char *_szTitle);
    static Log *m_fn_poEndSection(const char *_szTitle);
    static const char *m_fn_poGetIndent();
    static i32x m_fn_iGetIndentLevel();
    static Log *m_fn_poSetLocation(i32x _iLine, const char *_szFile);
    static Log *m_fn_poSetPrefix(const char *_szPrefix);
    // Stores the location and locks it, so that the next m_fn_poSetLocation keeps it
    // (an assertion report names the failing site, not the logging call).
    static Log *m_fn_poSetLocationLocked(i32x _iLine, const char *_szFile);
    static i32x m_fn_iGetLocationLine();
    static const char *m_fn_szGetLocationFile();
    // printf-style section titles (the script's indent and undent functions).
    static Log *m_fn_poBeginSectionFormat(const char *_szFormat, ...) __attribute__((format(printf, 1, 2)));
    static Log *m_fn_poEndSectionFormat(const char *_szFormat, ...) __attribute__((format(printf, 1, 2)));

    // Introspection for tests and the memory report: current part and line counter.
    static i32x m_fn_iGetPartNumber();
    static i32x m_fn_iGetLineCounter();
    static std::string m_fn_oGetFileName(i32x _iPart);
    // Tests only: start again from part 0, line 0 (opening the log keeps both on purpose).
    static void m_fn_vResetPartCounter();
};

// Scoped section: "Begin block: <name>" ... "End block: <name>".
class Log_CBlock
{
public:
    Log_CBlock(i32x _iLine, const char *_szFile);
    ~Log_CBlock();
    void m_fn_vBegin(const char *_szName);

private:
    std::string m_oName;
    bool m_bBegun;
};

class Log_CProgressBar
{
public:
    Log_CProgressBar(i32x _iTotal, i32x _iWidth);
    void m_fn_vUpdate(i32x _iValue);

private:
    i32x m_iTotal;
    i32x m_iWidth;
    i32x m_iMarks;
};

// Log a formatted line with the caller's location.
#define LOG_LINE(...) (Log::m_fn_poSetLocation(__LINE__, __FILE__), Log::m_fn_poPrintLine(__VA_ARGS__))
