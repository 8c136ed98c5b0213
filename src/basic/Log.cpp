// The process-wide text log: parts of 10001 writes, indentation, banners, sections,
// progress bars, and the 16 rotating formatting buffers the whole system builds messages in.
#include "basic/Log.h"
#include "platform/Plat_Debug.h"
#include "platform/Plat_Path.h"
#include <atomic>
#include <cstdio>
#include <mutex>
#include <cstring>
#include <ctime>

enum
{
    LOG_C_iFormatBufferCount = 16,
    LOG_C_iFormatBufferSize = 8192,
    LOG_C_iMaxLinesPerPart = 10000,
    LOG_C_iSeparatorLength = 159,
    LOG_C_iIndentStep = 4,
};

struct Log_CState
{
    i32x m_iIndentLevel = 0;
    std::string m_oBaseName = "Report";
    i32x m_iLineCounter = 0;
    i32x m_iPartNumber = 0;
    i32x m_iEnabled = 0;
    FILE *m_pfKeptOpen = nullptr;
    i32x m_iWriteMode = 0;
};

// Never destroyed: other objects' destructors may still log while the program exits.
static Log_CState &s_fn_roState()
{
    static Log_CState *s_poState = new Log_CState;
    return *s_poState;
}
// What a thread sets for its own next line: the prefix and the location. Each thread keeps its
// own, so a line written on one thread never takes another thread's prefix or location.
// Plain arrays: the state lives as long as its thread and needs no destructor, so objects that
// log from their own destructors while the program exits still find it.
struct Log_CLineState
{
    i32x m_iLocationLock;
    i32x m_iLocationLine;
    char m_a256_cPrefix[256];
    char m_a1024_cLocationFile[1024];
};
static Log_CLineState &s_fn_roLine()
{
    static thread_local Log_CLineState s_oLine = {0, 0, "", ""};
    return s_oLine;
}
static void s_fn_vCopyCut(char *_szTo, size_t _uiSize, const char *_szFrom)
{
    snprintf(_szTo, _uiSize, "%s", _szFrom ? _szFrom : "");
}

// The bank streaming threads log too: writers take turns on the file instead of one dropping
// another's line. The busy flag is each thread's own, so only a write issued from inside a
// write (re-entry) is dropped.
static std::recursive_mutex &s_fn_roWriters()
{
    static std::recursive_mutex *s_poMutex = new std::recursive_mutex;
    return *s_poMutex;
}
static thread_local ui8x s_ucBusy = 0;
static FILE *s_pfInUse = nullptr;
// Only the address of this object is handed out: every operation is static.
static Log s_oLog;

static char s_a16_a8192_cFormat[LOG_C_iFormatBufferCount][LOG_C_iFormatBufferSize];
static std::atomic<ui32x> s_uiFormatIndex{0};

const char *fn_szVFormat(const char *_szFormat, va_list _oArgs)
{
    char *szBuffer = s_a16_a8192_cFormat[s_uiFormatIndex.fetch_add(1) & (LOG_C_iFormatBufferCount - 1)];
    if (!_szFormat)
        _szFormat = "";
    // vsnprintf cuts at size - 1 characters and always terminates.
    vsnprintf(szBuffer, LOG_C_iFormatBufferSize, _szFormat, _oArgs);
    return szBuffer;
}

const char *fn_szFormat(const char *_szFormat, ...)
{
    va_list oArgs;
    va_start(oArgs, _szFormat);
    const char *szResult = fn_szVFormat(_szFormat, oArgs);
    va_end(oArgs);
    return szResult;
}

void fn_vFormatToString(std::string &_roString, const char *_szFormat, va_list _oArgs)
{
    // Same cut as the rotating buffers, without taking one of them from other callers.
    char a_cBuffer[LOG_C_iFormatBufferSize];
    vsnprintf(a_cBuffer, sizeof(a_cBuffer), _szFormat ? _szFormat : "", _oArgs);
    _roString = a_cBuffer;
}

std::string Log::m_fn_oGetFileName(i32x _iPart)
{
    if (_iPart == 0)
        return s_fn_roState().m_oBaseName + ".log";
    char a_cNumber[32];
    snprintf(a_cNumber, sizeof(a_cNumber), "_%03d.log", _iPart);
    return s_fn_roState().m_oBaseName + a_cNumber;
}

void Log::m_fn_vOpen(const char *_szName, i32x _iWriteMode, i32x _iOldParts)
{
    std::lock_guard<std::recursive_mutex> oLock(s_fn_roWriters());
    // The new log never writes through an old handle.
    if (s_fn_roState().m_pfKeptOpen)
    {
        fclose(s_fn_roState().m_pfKeptOpen);
        s_fn_roState().m_pfKeptOpen = nullptr;
    }
    s_fn_roState().m_oBaseName = _szName ? _szName : "";
    s_fn_roLine().m_iLocationLine = 0;
    s_fn_roLine().m_a1024_cLocationFile[0] = 0;
    s_fn_roState().m_iIndentLevel = 0;
    s_fn_roState().m_iEnabled = 1;
    s_fn_roState().m_iWriteMode = _iWriteMode;
    for (i32x iPart = 0; iPart < _iOldParts; ++iPart)
    {
        std::string oFile = m_fn_oGetFileName(iPart);
        Plat_fn_bRemoveFile(oFile.c_str());
    }
    m_fn_poBanner("log begins");
}

void Log::m_fn_vClose()
{
    std::lock_guard<std::recursive_mutex> oLock(s_fn_roWriters());
    m_fn_poBanner("log ends");
    if (s_fn_roState().m_pfKeptOpen)
    {
        fflush(s_fn_roState().m_pfKeptOpen);
        fclose(s_fn_roState().m_pfKeptOpen);
        s_fn_roState().m_pfKeptOpen = nullptr;
    }
    s_fn_roState().m_iEnabled = 0;
}

bool Log::m_fn_bIsEnabled()
{
    return s_fn_roState().m_iEnabled != 0;
}

Log *Log::m_fn_poWriteLine(const char *_szText, bool _bEcho)
{
    if (s_ucBusy)
        return &s_oLog;
    std::lock_guard<std::recursive_mutex> oLock(s_fn_roWriters());
    if (!s_fn_roState().m_iEnabled)
        return &s_oLog;
    s_ucBusy = 1;
    if (!_szText)
        _szText = "";
    std::string oFile = m_fn_oGetFileName(s_fn_roState().m_iPartNumber);
    if (s_fn_roState().m_iWriteMode == 1)
    {
        s_pfInUse = Plat_fn_pfOpen(oFile.c_str(), "a");
        if (s_pfInUse)
        {
            fputs(_szText, s_pfInUse);
            fflush(s_pfInUse);
        }
    }
    else
    {
        if (!s_fn_roState().m_pfKeptOpen)
            s_fn_roState().m_pfKeptOpen = Plat_fn_pfOpen(oFile.c_str(), "a");
        s_pfInUse = s_fn_roState().m_pfKeptOpen;
        if (s_pfInUse)
            fputs(_szText, s_pfInUse);
    }
    if (_bEcho)
        Plat_fn_vOutputDebugString(_szText);
    if (++s_fn_roState().m_iLineCounter > LOG_C_iMaxLinesPerPart)
    {
        s_fn_roState().m_iLineCounter = 0;
        ++s_fn_roState().m_iPartNumber;
    }
    if (s_fn_roState().m_iWriteMode == 1 && s_pfInUse)
        fclose(s_pfInUse);
    s_pfInUse = nullptr;
    s_ucBusy = 0;
    return &s_oLog;
}

// Indentation + prefix + text as one write; the prefix holds for one line only.
static Log *s_fn_poWriteDecorated(const char *_szText, bool _bNewLine)
{
    std::lock_guard<std::recursive_mutex> oLock(s_fn_roWriters());
    std::string oLine = Log::m_fn_poGetIndent();
    oLine += s_fn_roLine().m_a256_cPrefix;
    oLine += _szText ? _szText : "";
    if (_bNewLine)
        oLine += "\n";
    s_fn_roLine().m_a256_cPrefix[0] = 0;
    return Log::m_fn_poWriteLine(oLine.c_str(), true);
}

Log *Log::m_fn_poPrint(const char *_szFormat, ...)
{
    std::string oText;
    va_list oArgs;
    va_start(oArgs, _szFormat);
    fn_vFormatToString(oText, _szFormat, oArgs);
    va_end(oArgs);
    return s_fn_poWriteDecorated(oText.c_str(), false);
}

Log *Log::m_fn_poPrintString(const char *_szText)
{
    return s_fn_poWriteDecorated(_szText, false);
}

Log *Log::m_fn_poPrintLine(const char *_szFormat, ...)
{
    std::string oText;
    va_list oArgs;
    va_start(oArgs, _szFormat);
    fn_vFormatToString(oText, _szFormat, oArgs);
    va_end(oArgs);
    return s_fn_poWriteDecorated(oText.c_str(), true);
}

Log *Log::m_fn_poPrintStringLine(const char *_szText)
{
    return s_fn_poWriteDecorated(_szText, true);
}

Log *Log::m_fn_poPrintRaw(const char *_szFormat, ...)
{
    std::string oText;
    va_list oArgs;
    va_start(oArgs, _szFormat);
    fn_vFormatToString(oText, _szFormat, oArgs);
    va_end(oArgs);
    return m_fn_poWriteLine(oText.c_str(), true);
}

Log *Log::m_fn_poFlush()
{
    std::lock_guard<std::recursive_mutex> oLock(s_fn_roWriters());
    if (s_fn_roState().m_pfKeptOpen)
        fflush(s_fn_roState().m_pfKeptOpen);
    return &s_oLog;
}

static std::string s_fn_oSeparatorText()
{
    return std::string(LOG_C_iSeparatorLength, '_') + "\n\n";
}

Log *Log::m_fn_poSeparator()
{
    return m_fn_poWriteLine(s_fn_oSeparatorText().c_str(), true);
}

Log *Log::m_fn_poDebugSeparator()
{
    Plat_fn_vOutputDebugString(s_fn_oSeparatorText().c_str());
    return &s_oLog;
}

Log *Log::m_fn_poBanner(const char *_szText)
{
    m_fn_poSeparator();
    time_t llNow = time(nullptr);
    struct tm oLocal;
    localtime_r(&llNow, &oLocal);
    // asctime form: "Mon Dec 14 05:05:33 2026".
    char a_cDate[64];
    strftime(a_cDate, sizeof(a_cDate), "%a %b %e %H:%M:%S %Y", &oLocal);
    // The text is a format without arguments; "%%" is its only meaningful directive.
    std::string oText;
    const char *szText = _szText ? _szText : "";
    for (const char *p = szText; *p; ++p)
    {
        if (p[0] == '%' && p[1] == '%')
            ++p;
        oText += *p;
    }
    oText += " - ";
    oText += a_cDate;
    oText += "\n";
    m_fn_poWriteLine(oText.c_str(), true);
    return m_fn_poSeparator();
}

Log *Log::m_fn_poBeginSection(const char *_szTitle)
{
    std::lock_guard<std::recursive_mutex> oLock(s_fn_roWriters());
    m_fn_poPrintStringLine("");
    m_fn_poPrintLine(" +- %s", _szTitle ? _szTitle : "");
    m_fn_poPrintStringLine(" |");
    s_fn_roState().m_iIndentLevel += LOG_C_iIndentStep;
    return &s_oLog;
}

Log *Log::m_fn_poEndSection(const char *_szTitle)
{
    std::lock_guard<std::recursive_mutex> oLock(s_fn_roWriters());
    s_fn_roState().m_iIndentLevel -= LOG_C_iIndentStep;
    if (s_fn_roState().m_iIndentLevel < 0)
        s_fn_roState().m_iIndentLevel = 0;
    m_fn_poPrintStringLine(" |");
    m_fn_poPrintLine(" +- %s", _szTitle ? _szTitle : "");
    return m_fn_poPrintStringLine("");
}

Log *Log::m_fn_poBeginSectionFormat(const char *_szFormat, ...)
{
    std::string oTitle;
    va_list oArgs;
    va_start(oArgs, _szFormat);
    fn_vFormatToString(oTitle, _szFormat, oArgs);
    va_end(oArgs);
    return m_fn_poBeginSection(oTitle.c_str());
}

Log *Log::m_fn_poEndSectionFormat(const char *_szFormat, ...)
{
    std::string oTitle;
    va_list oArgs;
    va_start(oArgs, _szFormat);
    fn_vFormatToString(oTitle, _szFormat, oArgs);
    va_end(oArgs);
    return m_fn_poEndSection(oTitle.c_str());
}

const char *Log::m_fn_poGetIndent()
{
    // Built under the writers' lock: the decorated write reads it while holding that lock.
    std::lock_guard<std::recursive_mutex> oLock(s_fn_roWriters());
    static std::string &s_oIndent = *new std::string;
    i32x iLevel = s_fn_roState().m_iIndentLevel;
    s_oIndent.assign((size_t)iLevel, ' ');
    if (iLevel > 1)
        for (i32x iColumn = 1; iColumn < iLevel; iColumn += LOG_C_iIndentStep)
            s_oIndent[(size_t)iColumn] = '|';
    return s_oIndent.c_str();
}

i32x Log::m_fn_iGetIndentLevel()
{
    return s_fn_roState().m_iIndentLevel;
}

Log *Log::m_fn_poSetLocation(i32x _iLine, const char *_szFile)
{
    if (s_fn_roLine().m_iLocationLock)
    {
        s_fn_roLine().m_iLocationLock = 0;
        return &s_oLog;
    }
    s_fn_roLine().m_iLocationLine = _iLine;
    s_fn_vCopyCut(s_fn_roLine().m_a1024_cLocationFile, sizeof(s_fn_roLine().m_a1024_cLocationFile), _szFile);
    return &s_oLog;
}

Log *Log::m_fn_poSetLocationLocked(i32x _iLine, const char *_szFile)
{
    s_fn_roLine().m_iLocationLine = _iLine;
    s_fn_vCopyCut(s_fn_roLine().m_a1024_cLocationFile, sizeof(s_fn_roLine().m_a1024_cLocationFile), _szFile);
    s_fn_roLine().m_iLocationLock = 1;
    return &s_oLog;
}

i32x Log::m_fn_iGetLocationLine()
{
    return s_fn_roLine().m_iLocationLine;
}

const char *Log::m_fn_szGetLocationFile()
{
    return s_fn_roLine().m_a1024_cLocationFile;
}

Log *Log::m_fn_poSetPrefix(const char *_szPrefix)
{
    s_fn_vCopyCut(s_fn_roLine().m_a256_cPrefix, sizeof(s_fn_roLine().m_a256_cPrefix), _szPrefix);
    return &s_oLog;
}

i32x Log::m_fn_iGetPartNumber()
{
    return s_fn_roState().m_iPartNumber;
}

i32x Log::m_fn_iGetLineCounter()
{
    return s_fn_roState().m_iLineCounter;
}

void Log::m_fn_vResetPartCounter()
{
    s_fn_roState().m_iLineCounter = 0;
    s_fn_roState().m_iPartNumber = 0;
}

Log_CBlock::Log_CBlock(i32x _iLine, const char *_szFile) : m_bBegun(false)
{
    Log::m_fn_poSetLocation(_iLine, _szFile);
}

void Log_CBlock::m_fn_vBegin(const char *_szName)
{
    m_oName = _szName ? _szName : "";
    m_bBegun = true;
    Log::m_fn_poBeginSection(("Begin block: " + m_oName).c_str());
}

Log_CBlock::~Log_CBlock()
{
    // A block that never began has no section to close.
    if (m_bBegun)
        Log::m_fn_poEndSection(("End block: " + m_oName).c_str());
}

Log_CProgressBar::Log_CProgressBar(i32x _iTotal, i32x _iWidth) : m_iTotal(_iTotal), m_iMarks(0)
{
    m_iWidth = _iWidth < 30 ? 30 : 30 + 10 * ((_iWidth - 30) / 10);
    i32x iGap = (m_iWidth - 30) / 10;
    std::string oScale = "0";
    for (i32x iTen = 10; iTen <= 100; iTen += 10)
        oScale += std::string((size_t)(iGap + 1), ' ') + std::to_string(iTen);
    std::string oRuler = "|";
    for (i32x i = 0; i < 10; ++i)
        oRuler += std::string((size_t)(iGap + 2), '-') + "|";
    Log::m_fn_poPrintStringLine(oScale.c_str());
    Log::m_fn_poPrintStringLine(oRuler.c_str());
    Log::m_fn_poWriteLine(Log::m_fn_poGetIndent(), true);
}

void Log_CProgressBar::m_fn_vUpdate(i32x _iValue)
{
    if (m_iTotal == 0)
        return;
    i64x llTarget = (i64x)m_iWidth * _iValue / m_iTotal;
    if (llTarget > m_iWidth)
        llTarget = m_iWidth;
    bool bFinished = (i64x)_iValue >= (i64x)m_iTotal - 1;
    if (bFinished)
        llTarget = m_iWidth;
    // One write per mark, as the bar grows on screen.
    for (; m_iMarks < llTarget; ++m_iMarks)
        Log::m_fn_poWriteLine("|", true);
    if (bFinished)
    {
        Log::m_fn_poWriteLine("\n", true);
        m_iTotal = 0;
    }
}
