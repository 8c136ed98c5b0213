// The scripts' standard library: every native bound by name in the constructor, in the
// order the scripts' runtime expects, plus the log-section and interpolation helpers.
//
// Natives never read an argument the call did not pass (a missing one reads as 0, 0.0 or
// ""), never hand a script text to printf as a format, and treat array and object values
// as handles of the running machine, checked against the object's size.
#include "virtualmachine/VM_NativeArgs.h"
#include "virtualmachine/VM_StdLib.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic2/StringTools.h"
#include "data/Basictools.h"
#include "memory/Mem_Manager.h"
#include "net/Net_Argument.h"
#include "virtualmachine/VM_FileLib.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include "virtualmachine/VM_StringTable.h"
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace
{
enum
{
    VM_STDLIB_iStringArea = 32768, // strcat and substring results hold at most 32767 bytes
    VM_STDLIB_iFilterMax = 128,    // RemoveWhiteSpace and GetNumeric keep at most 128 bytes
    VM_STDLIB_iTypeScan = 128      // GetObjectType looks at the first 128 values
};

// Doubles as the marker of the location probe in fn_vSetLogLocation and as the file name logged
// when no script is running.
const char *const s_szModule = "VM_CStandardLibrary";

// The call's arguments; one the call did not pass reads as an empty value.
using SArgs = VM_SNativeArgs;

// Declares the local oArgs from the parameters _uiNumArgs and _poArgs, so it works only inside a
// function that has both under these names.
#define VM_ARGS const SArgs oArgs{_uiNumArgs, _poArgs}

// Truncation toward zero that stays inside the integer range (NaN gives 0).
i32x fn_iTruncate(f64x _dValue)
{
    // NaN is the one value that differs from itself. It must be caught first: both range tests
    // below are false for it, and casting it to an integer is undefined.
    if (_dValue != _dValue)
        return 0;
    // The limits are tested before the cast because converting an out-of-range value is undefined.
    // For example 3e9 gives INT_MAX, while -2.9 passes both tests and becomes -2.
    if (_dValue <= -2147483648.0)
        return INT_MIN;
    if (_dValue >= 2147483647.0)
        return INT_MAX;
    return (i32x)_dValue;
}

// Formats into a 512-byte buffer, and vsnprintf cuts a longer result at 511 bytes. That is ample
// for the short number formats used here, but not for script texts of free length. The separate
// declaration carries the attribute that lets the compiler check arguments against the format.
std::string fn_oPrintf(const char *_szFormat, ...) __attribute__((format(printf, 1, 2)));
std::string fn_oPrintf(const char *_szFormat, ...)
{
    char a_cBuffer[512];
    va_list oArgs;
    va_start(oArgs, _szFormat);
    vsnprintf(a_cBuffer, sizeof(a_cBuffer), _szFormat, oArgs);
    va_end(oArgs);
    return a_cBuffer;
}

// Hands over a C string without a length, so a text holding a NUL byte ends there.
void fn_vSetText(Net_CArgument *_poResult, const std::string &_roText)
{
    _poResult->Set_szValue(_roText.c_str());
}

// A text cut to what the 32768-byte work area holds.
std::string fn_oInArea(std::string _oText)
{
    // One byte of the area is kept for the terminating NUL: a text of 32767 bytes passes
    // unchanged, one of 32768 or more is cut to 32767.
    if (_oText.size() >= VM_STDLIB_iStringArea)
        _oText.resize(VM_STDLIB_iStringArea - 1);
    return _oText;
}

// The location of the next log write: a location already pending (an assertion's) is kept;
// otherwise the calling script's file and line, or this module outside a script.
void fn_vSetLogLocation(VM_CMemory *_poMemory)
{
    // The line is held in a constant because the value stored and the value compared must be the
    // same; __LINE__ written again below would give another number.
    const i32x iProbeLine = __LINE__;
    Log::m_fn_poSetLocation(iProbeLine, s_szModule);
    // Reading back a different line or file means that the log held on to an earlier location,
    // which must not be replaced.
    bool bWasPending = Log::m_fn_iGetLocationLine() != iProbeLine || strcmp(Log::m_fn_szGetLocationFile(), s_szModule);
    if (bWasPending || !_poMemory)
        return;
    // With no current script file the probe stays in place, so the write is logged under this
    // module.
    const char *szFile = _poMemory->m_fn_szGetCurrentFile();
    if (szFile)
        Log::m_fn_poSetLocation(_poMemory->m_fn_iGetCurrentLine(), szFile);
}

// The value of an array element named by a handle (plus the element offset of an element
// reference) and an index; null outside the array or for a handle that names none.
Net_CArgument *fn_poArrayElement(VM_CMemory *_poMemory, const Net_CArgument *_poArray, i32x _iIndex)
{
    if (!_poMemory || !_poArray || _iIndex < 0)
        return nullptr;
    ui32x uiCount = 0;
    Net_CArgument *poValues = _poMemory->m_fn_poGetObject((ui32x)_poArray->m_i32Value, &uiCount);
    if (!poValues)
        return nullptr;
    // An element reference already points some way into its array, so its offset is added to the
    // index: index 3 on a reference with offset 10 reads value 13 and needs a count of at least
    // 14. The sum is made in 64 bits so that it cannot wrap before the check.
    ui64x ullOffset = (ui64x)(ui32x)_iIndex + (_poArray->GetType() == dynamict ? _poArray->m_ui16Extra : 0);
    return ullOffset < uiCount ? &poValues[ullOffset] : nullptr;
}

// Upper case of one byte: ASCII letters, the accented Latin-1 letters that have a capital
// the game's fonts show; every other byte from '{' up becomes a blank.
ui8x fn_ucUpper(ui8x _ucByte)
{
    // Up to 'z' only the ASCII letters move, by 32 ('a' 97 becomes 'A' 65); digits, signs and
    // control bytes stay as they are.
    if (_ucByte <= 122)
        return (_ucByte >= 'a' && _ucByte <= 'z') ? (ui8x)(_ucByte - 32) : _ucByte;
    // The ranges leave out 0xCC, 0xD0, 0xD7 and 0xDD to 0xDF. The same test serves capitals as
    // they stand and small letters after 0x20 is taken off.
    auto fn_bKept = [](ui8x c) {
        return (c >= 0xC0 && c <= 0xCB) || (c >= 0xCD && c <= 0xCF) || (c >= 0xD1 && c <= 0xD6) ||
               (c >= 0xD8 && c <= 0xDC);
    };
    if (fn_bKept(_ucByte))
        return _ucByte;
    // For example 0xE9 becomes 0xC9, which is kept, while 0xEC would become 0xCC, which is not,
    // and so falls through to the blank.
    if (_ucByte >= 0xE0 && fn_bKept((ui8x)(_ucByte - 0x20)))
        return (ui8x)(_ucByte - 0x20);
    return ' ';
}

// In ASCII the ranges are '!' to ',', the slash, ':' to '@', '[' to '^' (backslash included) and
// the backquote. The blank, '-', '.' and '_' lie between them and are allowed.
bool fn_bForbiddenInFileName(ui8x _ucByte)
{
    return (_ucByte >= 33 && _ucByte <= 44) || _ucByte == 47 || (_ucByte >= 58 && _ucByte <= 64) ||
           (_ucByte >= 91 && _ucByte <= 94) || _ucByte == 96;
}

i32x fn_iAtoi(const char *_szText)
{
    return fn_iAtoiSaturated(_szText);
}

f32x fn_fAtof(const char *_szText)
{
    // C atof in the "C" locale whatever the environment.
    while (*_szText == ' ' || (*_szText >= '\t' && *_szText <= '\r'))
        ++_szText;
    // The sign is taken off by hand because std::from_chars does not accept a leading '+'.
    bool bNegative = false;
    if (*_szText == '+' || *_szText == '-')
        bNegative = *_szText++ == '-';
    double dValue = 0.0;
    // Parsing stops at the first byte that does not belong to the number, and dValue keeps its 0.0
    // when there is no number: "12.5abc" gives 12.5 and "abc" gives 0.
    std::from_chars(_szText, _szText + strlen(_szText), dValue);
    return (f32x)(bNegative ? -dValue : dValue);
}

// ---- program control, build and type information ----

VM_NATIVE(s_fn_iCompileScript)
{
    // The cast relies on the constructor, which binds the natives with the library object itself
    // as their owner.
    VM_CStandardLibrary *poLibrary = static_cast<VM_CStandardLibrary *>(_pOwner);
    if (poLibrary && poLibrary->m_fn_poGetParser())
        poLibrary->m_fn_poGetParser()->m_fn_vRequestRecompile();
    _poResult->Set_i32Value(0);
    return 0;
}

// Ends the whole program, not just the script. std::exit runs the static destructors but does not
// unwind the callers, so their local objects are not destroyed.
VM_NATIVE(s_fn_iDebugExit)
{
    std::exit(0);
}

// Shared by "isdebug", "isAIdebug", "isBeta" and "isLoopTest", which therefore all answer 0.
// Giving one of them another answer takes a callback of its own.
VM_NATIVE(s_fn_iBuildFlag)
{
    _poResult->Set_i32Value(0);
    return 0;
}

// The text is fixed rather than taken from the compiler's date macro, so rebuilding does not
// change what scripts read.
VM_NATIVE(s_fn_iGetBuildDate)
{
    _poResult->Set_szValue("Nov  7 2005");
    return 0;
}

// Answers 1 without looking at its arguments.
VM_NATIVE(s_fn_iCheckObjectType)
{
    _poResult->Set_i32Value(1);
    return 0;
}

VM_NATIVE(s_fn_iGetObjectType)
{
    VM_ARGS;
    const Net_CArgument *poObject = oArgs.A(0);
    // Without an object the result is left as the caller prepared it, unlike an object without
    // type information, which gets the text at the end.
    if (!_poMemory || !poObject || poObject->m_i32Value == 0)
        return 0;
    ui32x uiCount = 0;
    Net_CArgument *poValues = _poMemory->m_fn_poGetObject((ui32x)poObject->m_i32Value, &uiCount);
    ui32x uiScan = uiCount < (ui32x)VM_STDLIB_iTypeScan ? uiCount : (ui32x)VM_STDLIB_iTypeScan;
    // The first value tagged debugtype carries the type's name as an index into the machine's
    // string table. A handle that names no object skips the loop and gets the same answer as an
    // untyped object.
    for (ui32x i = 0; poValues && i < uiScan; i++)
        if (poValues[i].GetType() == debugtype)
        {
            VM_CStringTable *poStrings = _poMemory->m_fn_poGetStringTable();
            _poResult->Set_szValue(poStrings ? poStrings->m_fn_szGet(poValues[i].m_i32Value) : "");
            return 0;
        }
    _poResult->Set_szValue("not a dynamic type");
    return 0;
}

// ---- log ----

VM_NATIVE(s_fn_iPrint)
{
    VM_ARGS;
    // The location applies to the next log write, so it has to be set before the text is printed;
    // the other log natives keep the same order.
    fn_vSetLogLocation(_poMemory);
    Log::m_fn_poPrintString(VM_fn_oFormatWithoutArguments(oArgs.S(0)).c_str());
    return 0;
}

VM_NATIVE(s_fn_iPrintLine)
{
    VM_ARGS;
    fn_vSetLogLocation(_poMemory);
    Log::m_fn_poPrintStringLine(VM_fn_oFormatWithoutArguments(oArgs.S(0)).c_str());
    return 0;
}

VM_NATIVE(s_fn_iLogRaw)
{
    VM_ARGS;
    fn_vSetLogLocation(_poMemory);
    Log::m_fn_poWriteLine(VM_fn_oFormatWithoutArguments(oArgs.S(0)).c_str(), true);
    return 0;
}

VM_NATIVE(s_fn_iLogIndent)
{
    VM_ARGS;
    fn_vSetLogLocation(_poMemory);
    // The prepared text goes in as an argument of "%s", since fn_vLogIndent reads its first
    // parameter as a format and a "%d" left in the text would fetch an argument that was not
    // passed.
    fn_vLogIndent("%s", VM_fn_oFormatWithoutArguments(oArgs.S(0)).c_str());
    return 0;
}

VM_NATIVE(s_fn_iLogUndent)
{
    VM_ARGS;
    fn_vSetLogLocation(_poMemory);
    fn_vLogUndent("%s", VM_fn_oFormatWithoutArguments(oArgs.S(0)).c_str());
    return 0;
}

VM_NATIVE(s_fn_iLogLine)
{
    fn_vSetLogLocation(_poMemory);
    Log::m_fn_poSeparator();
    return 0;
}

VM_NATIVE(s_fn_iLogTag)
{
    VM_ARGS;
    fn_vSetLogLocation(_poMemory);
    // The banner reads its text as a format without arguments itself.
    Log::m_fn_poBanner(oArgs.S(0));
    return 0;
}

// Bound so that scripts calling "LOG_DEBUG" still link; it writes nothing and leaves the result
// alone.
VM_NATIVE(s_fn_iLogDebug)
{
    return 0;
}

VM_NATIVE(s_fn_iLogStart)
{
    VM_ARGS;
    Log::m_fn_vOpen(oArgs.S(0), 1, 128);
    return 0;
}

VM_NATIVE(s_fn_iLogGetFileName)
{
    std::string oName = Log::m_fn_oGetFileName(0);
    // The length test comes first because size() - 4 would wrap on a shorter name. The match is
    // case-sensitive: "stage.log" gives "stage", "stage.LOG" stays whole.
    if (oName.size() >= 4 && oName.compare(oName.size() - 4, 4, ".log") == 0)
        oName.resize(oName.size() - 4);
    fn_vSetText(_poResult, oName);
    return 0;
}

VM_NATIVE(s_fn_iLogMemoryBlocks)
{
    g_oMemoryManager.m_fn_vWriteSumUp();
    _poResult->Set_i32Value(0);
    return 0;
}

// ---- strings ----

VM_NATIVE(s_fn_iStrlen)
{
    VM_ARGS;
    _poResult->Set_i32Value((i32x)strlen(oArgs.S(0)));
    return 0;
}

VM_NATIVE(s_fn_iStrcmp)
{
    VM_ARGS;
    // strcmp compares as unsigned char, so bytes above 127 sort after ASCII.
    i32x iOrder = strcmp(oArgs.S(0), oArgs.S(1));
    // C promises only the sign of strcmp's result, so it is reduced to -1, 0 or 1 for scripts that
    // compare against these values.
    _poResult->Set_i32Value(iOrder < 0 ? -1 : iOrder > 0 ? 1 : 0);
    return 0;
}

VM_NATIVE(s_fn_iStrfind)
{
    VM_ARGS;
    // The part to look for comes first and the text to search second, the reverse of strstr. An
    // empty part is found in any text and gives 1.
    std::string oPart = oArgs.S(0);
    _poResult->Set_i32Value(strstr(oArgs.S(1), oPart.c_str()) ? 1 : 0);
    return 0;
}

VM_NATIVE(s_fn_iStrupr)
{
    VM_ARGS;
    std::string oText = oArgs.S(0);
    // The length stays the same, since each byte is replaced by exactly one byte.
    for (char &rcByte : oText)
        rcByte = (char)fn_ucUpper((ui8x)rcByte);
    fn_vSetText(_poResult, oText);
    return 0;
}

VM_NATIVE(s_fn_iStrlwr)
{
    VM_ARGS;
    std::string oText = oArgs.S(0);
    // Only A to Z change. Accented capitals stay, so this does not undo strupr: 0xE9 raised to
    // 0xC9 remains 0xC9 here.
    for (char &rcByte : oText)
        if (rcByte >= 'A' && rcByte <= 'Z')
            rcByte = (char)(rcByte + 32);
    fn_vSetText(_poResult, oText);
    return 0;
}

VM_NATIVE(s_fn_iSubstring)
{
    VM_ARGS;
    std::string oText = oArgs.S(0);
    i32x iStart = oArgs.I(1);
    i32x iNum = oArgs.I(2);
    i32x iLength = (i32x)oText.size();
    ZV_ASSERT(iStart <= iLength, "Valeur de d\xe9part trop grande dans substring");
    ZV_ASSERT(iNum>=0, "error in substring");
    // A start past the end gives back the whole text, while a start exactly at the end gives an
    // empty one: for "abcd", 5 returns "abcd" and 4 returns "".
    if (iStart > iLength)
    {
        fn_vSetText(_poResult, fn_oInArea(oText));
        return 0;
    }
    // A negative start counts from the first byte; a negative count copies to the end.
    if (iStart < 0)
        iStart = 0;
    // A count reaching past the end is shortened by substr itself. For example "abcdef" with start
    // 2 and count 3 gives "cde", and with count 50 gives "cdef".
    size_t uiCount = iNum < 0 ? std::string::npos : (size_t)iNum;
    fn_vSetText(_poResult, fn_oInArea(oText.substr((size_t)iStart, uiCount)));
    return 0;
}

// Positions count from 0, so position 1 of "abc" gives "b".
VM_NATIVE(s_fn_iGetchar)
{
    VM_ARGS;
    ZV_ASSERT(_uiNumArgs == 2, "get char has 2 parameters");
    std::string oText = oArgs.S(0);
    i32x iPosition = oArgs.I(1);
    ZV_ASSERT(iPosition < (i32x)oText.size(), "error in get char");
    // Outside the text there is no byte to give: the empty text.
    if (iPosition < 0 || iPosition >= (i32x)oText.size())
        fn_vSetText(_poResult, "");
    else
        fn_vSetText(_poResult, std::string(1, oText[(size_t)iPosition]));
    return 0;
}

VM_NATIVE(s_fn_iStrcat)
{
    // Joins in a local copy and returns the result; neither argument is written to, unlike the C
    // function of the same name.
    VM_ARGS;
    std::string oText = oArgs.S(0);
    oText += oArgs.S(1);
    fn_vSetText(_poResult, fn_oInArea(oText));
    return 0;
}

// Looks for forbidden bytes and nothing else, so an empty name is reported as valid.
VM_NATIVE(s_fn_iCheckFileName)
{
    VM_ARGS;
    i32x iValid = 1;
    for (const char *p = oArgs.S(0); *p; ++p)
        if (fn_bForbiddenInFileName((ui8x)*p))
            iValid = 0;
    _poResult->Set_i32Value(iValid);
    return 0;
}

VM_NATIVE(s_fn_iRemoveWhiteSpace)
{
    VM_ARGS;
    std::string oText;
    // The limit counts the bytes kept, not those read. The unsigned cast matters: as signed chars
    // the accented bytes would be negative and would be dropped with the blanks.
    for (const char *p = oArgs.S(0); *p && oText.size() < VM_STDLIB_iFilterMax; ++p)
        if ((ui8x)*p > 32)
            oText += *p;
    fn_vSetText(_poResult, oText);
    return 0;
}

VM_NATIVE(s_fn_iGetNumeric)
{
    VM_ARGS;
    std::string oText;
    // Signs, points and separators vanish and the digits close up: "12 345,6" gives "123456".
    for (const char *p = oArgs.S(0); *p && oText.size() < VM_STDLIB_iFilterMax; ++p)
        if (*p >= '0' && *p <= '9')
            oText += *p;
    fn_vSetText(_poResult, oText);
    return 0;
}

// The program's clipboard belongs to its window; the scripts always act for that window.
i32x s_iClipboardWindow = 0;

VM_NATIVE(s_fn_iClipboardCopyString)
{
    VM_ARGS;
    ZV_ASSERT(_uiNumArgs == 1, "Bad parameters");
    // The answer is a float, 0.0 for a wrong number of arguments and 1.0 otherwise, so scripts
    // must read it as one.
    if (_uiNumArgs != 1)
    {
        _poResult->Set_f32Value(0.0f);
        return 0;
    }
    std::string oText = oArgs.S(0);
    CClipboard oClipboard(&s_iClipboardWindow);
    oClipboard.fn_bSetClipboardText(&oText);
    _poResult->Set_f32Value(1.0f);
    return 0;
}

VM_NATIVE(s_fn_iClipboardPasteString)
{
    std::string oText;
    CClipboard oClipboard(&s_iClipboardWindow);
    // After a failed read the text is cleared, so the script gets an empty text rather than
    // whatever the call may have left.
    if (!oClipboard.fn_bGetClipboardText(&oText))
        oText.clear();
    fn_vSetText(_poResult, oText);
    return 0;
}

// ---- conversions ----

VM_NATIVE(s_fn_iToInt)
{
    VM_ARGS;
    // Always an int, whatever result type the script declared.
    _poResult->Set_i32Value(oArgs.I(0));
    return 0;
}

VM_NATIVE(s_fn_iAtoi)
{
    VM_ARGS;
    _poResult->Set_i32Value(fn_iAtoi(oArgs.S(0)));
    return 0;
}

VM_NATIVE(s_fn_iAtof)
{
    VM_ARGS;
    _poResult->Set_f32Value(fn_fAtof(oArgs.S(0)));
    return 0;
}

VM_NATIVE(s_fn_iItoa)
{
    VM_ARGS;
    fn_vSetText(_poResult, fn_oPrintf("%d", oArgs.I(0)));
    return 0;
}

VM_NATIVE(s_fn_iItohex8)
{
    VM_ARGS;
    // Only the low byte is shown, in two capital digits: 0x1234 gives "34", -1 gives "FF" and 5
    // gives "05".
    fn_vSetText(_poResult, fn_oPrintf("%02X", (ui32x)oArgs.I(0) & 0xFFu));
    return 0;
}

VM_NATIVE(s_fn_iFtoa)
{
    VM_ARGS;
    // Five decimals whatever the size of the number: 1.5 gives "1.50000".
    fn_vSetText(_poResult, fn_oPrintf("%5.5f", (f64x)oArgs.F(0)));
    return 0;
}

VM_NATIVE(s_fn_iFormattedftoa)
{
    VM_ARGS;
    f32x fValue = oArgs.F(0);
    i32x iWidth = oArgs.I(1);
    i32x iDecimals = oArgs.I(2);
    ZV_ASSERT(iWidth >= 0 && iWidth <= 20, "Bad parameter.");
    ZV_ASSERT(iDecimals >= 0 && iDecimals <= 20, "Bad parameter.");
    // Out-of-range values would build a format printf does not define: they are clamped.
    iWidth = iWidth < 0 ? 0 : iWidth > 20 ? 20 : iWidth;
    iDecimals = iDecimals < 0 ? 0 : iDecimals > 20 ? 20 : iDecimals;
    // With decimals, 3.14159 at width 8 and 2 decimals gives "3.14" with four blanks before it.
    // Without decimals the value is truncated, not rounded, and the width is ignored: 2.7 gives
    // "2".
    if (iDecimals > 0)
        fn_vSetText(_poResult, fn_oPrintf("%*.*f", iWidth, iDecimals, (f64x)fValue));
    else
        fn_vSetText(_poResult, fn_oPrintf("%d", fn_iTruncate(fValue)));
    return 0;
}

VM_NATIVE(s_fn_iPtoszx)
{
    VM_ARGS;
    // Scripts hold no native addresses: the text comes from a buffer of the file library.
    fn_vSetText(_poResult, VM_fn_oGetBufferText((ui32x)oArgs.I(0)));
    return 0;
}

// ---- times and money ----

VM_NATIVE(s_fn_iGetHMS)
{
    VM_ARGS;
    fn_vSetText(_poResult, VM_fn_oFormatDuration(oArgs.F(0), VM_EDURATION_Rounded));
    return 0;
}

VM_NATIVE(s_fn_iGetLowerHMS)
{
    VM_ARGS;
    fn_vSetText(_poResult, VM_fn_oFormatDuration(oArgs.F(0), VM_EDURATION_Truncated));
    return 0;
}

VM_NATIVE(s_fn_iGetHMSCENT)
{
    VM_ARGS;
    fn_vSetText(_poResult, VM_fn_oFormatDuration(oArgs.F(0), VM_EDURATION_Hundredths));
    return 0;
}

VM_NATIVE(s_fn_iGetMonetary)
{
    VM_ARGS;
    fn_vSetText(_poResult, VM_fn_oFormatMonetary(oArgs.F(0)));
    return 0;
}

// ---- maths ----

std::unique_ptr<CRandomUnique> &fn_roRandom()
{
    // One generator serves all scripts. It is held in a function static so that it exists from the
    // first draw to the end of the program.
    static std::unique_ptr<CRandomUnique> s_poRandom;
    return s_poRandom;
}

VM_NATIVE(s_fn_iRand)
{
    VM_ARGS;
    i32x iRange = oArgs.I(0);
    ZV_ASSERT(iRange > 0, "Bad parameter.");
    std::unique_ptr<CRandomUnique> &roRandom = fn_roRandom();
    // Created and seeded from the clock on the first call only; seeding on each call would restart
    // the sequence within the same second.
    if (!roRandom)
        roRandom = std::make_unique<CRandomUnique>((ui32x)time(nullptr));
    // No draw can lie in an empty range: 0.
    _poResult->Set_i32Value(iRange > 0 ? (i32x)roRandom->m_fn_uiRand((ui32x)iRange - 1) : 0);
    return 0;
}

VM_NATIVE(s_fn_iAbs)
{
    VM_ARGS;
    i32x iValue = oArgs.I(0);
    // The negation is done unsigned because negating INT_MIN overflows as a signed integer. That
    // one value comes back unchanged, still negative.
    _poResult->Set_i32Value(iValue < 0 ? (i32x)(0u - (ui32x)iValue) : iValue);
    return 0;
}

VM_NATIVE(s_fn_iFabs)
{
    VM_ARGS;
    _poResult->Set_f32Value(fabsf(oArgs.F(0)));
    return 0;
}

VM_NATIVE(s_fn_iFmod)
{
    VM_ARGS;
    f32x fValue = oArgs.F(0);
    f32x fModulo = oArgs.F(1);
    ZV_ASSERT(fModulo!=0, "Bad parameter.");
    // The result takes the sign of the first argument, so -7 and 3 give -1. A zero modulus gives
    // NaN if the assertion lets the call go on.
    _poResult->Set_f32Value((f32x)fmod((f64x)fValue, (f64x)fModulo));
    return 0;
}

// Angles are in radians here and in the other trigonometric natives, which compute in f64x and
// narrow the result to f32x at the end.
VM_NATIVE(s_fn_iCos)
{
    VM_ARGS;
    _poResult->Set_f32Value((f32x)cos((f64x)oArgs.F(0)));
    return 0;
}

VM_NATIVE(s_fn_iSin)
{
    VM_ARGS;
    _poResult->Set_f32Value((f32x)sin((f64x)oArgs.F(0)));
    return 0;
}

VM_NATIVE(s_fn_iTan)
{
    VM_ARGS;
    _poResult->Set_f32Value((f32x)tan((f64x)oArgs.F(0)));
    return 0;
}

VM_NATIVE(s_fn_iAcos)
{
    VM_ARGS;
    f32x fValue = oArgs.F(0);
    // Rounding can push a computed cosine slightly past 1, and acos then gives NaN; scripts should
    // clamp such values before the call. The same holds for asin.
    ZV_ASSERT(fValue>=-1.0f, "Bad parameter.");
    ZV_ASSERT(fValue<=1.0f, "Bad parameter.");
    _poResult->Set_f32Value((f32x)acos((f64x)fValue));
    return 0;
}

VM_NATIVE(s_fn_iAsin)
{
    VM_ARGS;
    f32x fValue = oArgs.F(0);
    ZV_ASSERT(fValue>=-1.0f, "Bad parameter.");
    ZV_ASSERT(fValue<=1.0f, "Bad parameter.");
    _poResult->Set_f32Value((f32x)asin((f64x)fValue));
    return 0;
}

VM_NATIVE(s_fn_iAtan)
{
    VM_ARGS;
    // With 1.0 as second argument atan2 equals the plain arc tangent, so the result lies between
    // -pi/2 and pi/2.
    _poResult->Set_f32Value((f32x)atan2((f64x)oArgs.F(0), 1.0));
    return 0;
}

VM_NATIVE(s_fn_iSqrt)
{
    VM_ARGS;
    // A negative argument gives NaN, with no assertion to report it.
    _poResult->Set_f32Value((f32x)sqrt((f64x)oArgs.F(0)));
    return 0;
}

VM_NATIVE(s_fn_iImin)
{
    VM_ARGS;
    i32x iA = oArgs.I(0), iB = oArgs.I(1);
    _poResult->Set_i32Value(iB < iA ? iB : iA);
    return 0;
}

VM_NATIVE(s_fn_iImax)
{
    VM_ARGS;
    i32x iA = oArgs.I(0), iB = oArgs.I(1);
    _poResult->Set_i32Value(iB > iA ? iB : iA);
    return 0;
}

VM_NATIVE(s_fn_iFmin)
{
    VM_ARGS;
    f32x fA = oArgs.F(0), fB = oArgs.F(1);
    // When either value is NaN the comparison is false and the first argument is returned, so the
    // order of the arguments matters then; fmax behaves the same way.
    _poResult->Set_f32Value(fB < fA ? fB : fA);
    return 0;
}

VM_NATIVE(s_fn_iFmax)
{
    VM_ARGS;
    f32x fA = oArgs.F(0), fB = oArgs.F(1);
    _poResult->Set_f32Value(fB > fA ? fB : fA);
    return 0;
}

VM_NATIVE(s_fn_iGetRatio)
{
    VM_ARGS;
    f32x fValue = oArgs.F(0), _fmin = oArgs.F(1), _fmax = oArgs.F(2);
    ZV_ASSERT(_fmin<=_fmax, "Bad parameters.");
    f32x fRatio;
    // Testing both ends first keeps equal bounds away from the division. With bounds 10 and 20 the
    // value 15 gives 0.5; with both bounds at 10, 10 gives 0 and 11 gives 1.
    if (fValue <= _fmin)
        fRatio = 0.0f;
    else if (fValue >= _fmax)
        fRatio = 1.0f;
    else
        fRatio = (fValue - _fmin) / (_fmax - _fmin);
    _poResult->Set_f32Value(fRatio);
    return 0;
}

VM_NATIVE(s_fn_iGetBetween)
{
    VM_ARGS;
    f32x _fBetween = oArgs.F(0), fA = oArgs.F(1), fB = oArgs.F(2);
    ZV_ASSERT(_fBetween >= 0.0f && _fBetween <= 1.0f, "Bad parameter.");
    // Linear blend: 0.25 between 10 and 20 gives 7.5 + 5 = 12.5. Nothing is clamped, so 1.5 would
    // go on past the second value to 25.
    _poResult->Set_f32Value((1.0f - _fBetween) * fA + _fBetween * fB);
    return 0;
}

VM_NATIVE(s_fn_iGetEvolution)
{
    VM_ARGS;
    _poResult->Set_f32Value(fn_fGetEvolution(oArgs.F(0), oArgs.F(1), oArgs.F(2), oArgs.F(3)));
    return 0;
}

VM_NATIVE(s_fn_iGetBit)
{
    VM_ARGS;
    ui32x uiValue = (ui32x)oArgs.I(0);
    // Returns the bit at its own weight, not 0 or 1: bit 3 of 12 gives 8, and bit 31 gives a
    // negative number. Scripts should test for non-zero. Masking with 31 keeps the shift defined,
    // so bit 33 means bit 1.
    _poResult->Set_i32Value((i32x)(uiValue & (1u << ((ui32x)oArgs.I(1) & 31u))));
    return 0;
}

VM_NATIVE(s_fn_iSetBit)
{
    VM_ARGS;
    ui32x uiValue = (ui32x)oArgs.I(0);
    ui32x uiMask = 1u << ((ui32x)oArgs.I(1) & 31u);
    // Any non-zero third argument sets the bit and zero clears it: 8 with bit 1 becomes 10 when
    // set, and 10 becomes 8 again when cleared.
    _poResult->Set_i32Value((i32x)(oArgs.I(2) ? (uiValue | uiMask) : (uiValue & ~uiMask)));
    return 0;
}

// ---- arrays ----

VM_NATIVE(s_fn_iGetArrayF32)
{
    VM_ARGS;
    ui32x uiNumParam = _uiNumArgs;
    ZV_ASSERT(uiNumParam==2, "Bad parameters");
    Net_CArgument *poElement = fn_poArrayElement(_poMemory, oArgs.A(0), oArgs.I(1));
    ZV_ASSERT(poElement != nullptr, "Bad parameters");
    f32x fValue = 0.0f;
    // The element's 32 bits are reinterpreted, not converted: an element holding the integer
    // 1065353216 reads as 1.0. Copying the bytes avoids reading an integer through a float
    // pointer.
    if (poElement)
        memcpy(&fValue, &poElement->m_i32Value, sizeof(fValue));
    _poResult->Set_f32Value(fValue);
    return 0;
}

VM_NATIVE(s_fn_iGetArrayI32)
{
    VM_ARGS;
    ui32x uiNumParam = _uiNumArgs;
    ZV_ASSERT(uiNumParam==2, "Bad parameters");
    Net_CArgument *poElement = fn_poArrayElement(_poMemory, oArgs.A(0), oArgs.I(1));
    ZV_ASSERT(poElement != nullptr, "Bad parameters");
    // A bad handle or index reads as 0, which a script cannot tell from a stored 0.
    _poResult->Set_i32Value(poElement ? poElement->m_i32Value : 0);
    return 0;
}

VM_NATIVE(s_fn_iSetArrayF32)
{
    VM_ARGS;
    ui32x uiNumParam = _uiNumArgs;
    ZV_ASSERT(uiNumParam==3, "Bad parameters");
    Net_CArgument *poElement = fn_poArrayElement(_poMemory, oArgs.A(0), oArgs.I(1));
    ZV_ASSERT(poElement != nullptr, "Bad parameters");
    // Nothing is stored for a bad handle or index, and the script carries on.
    if (poElement)
    {
        poElement->Reset();
        poElement->Set_f32Value(oArgs.F(2));
    }
    return 0;
}

VM_NATIVE(s_fn_iSetArrayI32)
{
    VM_ARGS;
    ui32x uiNumParam = _uiNumArgs;
    ZV_ASSERT(uiNumParam==3, "Bad parameters");
    Net_CArgument *poElement = fn_poArrayElement(_poMemory, oArgs.A(0), oArgs.I(1));
    ZV_ASSERT(poElement != nullptr, "Bad parameters");
    if (poElement)
    {
        i32x iValue = oArgs.I(2);
        poElement->Reset();
        poElement->Set_i32Value(iValue);
    }
    return 0;
}

// ---- colours ----

VM_NATIVE(s_fn_iMakeARGB)
{
    VM_ARGS;
    i32x a = oArgs.I(0), r = oArgs.I(1), g = oArgs.I(2), b = oArgs.I(3);
    ZV_ASSERT(a>=0&&a<256, "Bad parameter.");
    ZV_ASSERT(r>=0&&r<256, "Bad parameter.");
    ZV_ASSERT(g>=0&&g<256, "Bad parameter.");
    ZV_ASSERT(b>=0&&b<256, "Bad parameter.");
    // Alpha takes the top byte: 255, 16, 32, 48 give 0xFF102030. The channels are not masked, so a
    // value above 255 would spill into the channel above it. The casts come before the shifts
    // because an alpha of 128 or more does not fit a signed integer once shifted.
    ui32x uiColour = ((ui32x)a << 24) | ((ui32x)r << 16) | ((ui32x)g << 8) | (ui32x)b;
    _poResult->Set_i32Value((i32x)uiColour);
    return 0;
}

VM_NATIVE(s_fn_iGetAlpha)
{
    VM_ARGS;
    // The four colour getters take MakeARGB apart again, 0xFF102030 giving 255, 16, 32 and 48.
    // Working unsigned matters as colours with a high alpha are negative integers in scripts.
    _poResult->Set_i32Value((i32x)(((ui32x)oArgs.I(0) >> 24) & 0xFFu));
    return 0;
}

VM_NATIVE(s_fn_iGetRed)
{
    VM_ARGS;
    _poResult->Set_i32Value((i32x)(((ui32x)oArgs.I(0) >> 16) & 0xFFu));
    return 0;
}

VM_NATIVE(s_fn_iGetGreen)
{
    VM_ARGS;
    _poResult->Set_i32Value((i32x)(((ui32x)oArgs.I(0) >> 8) & 0xFFu));
    return 0;
}

VM_NATIVE(s_fn_iGetBlue)
{
    VM_ARGS;
    _poResult->Set_i32Value((i32x)((ui32x)oArgs.I(0) & 0xFFu));
    return 0;
}

// Pairs a name as scripts write it, case included, with its callback. The names are string
// literals and so last as long as the program.
struct SNative
{
    const char *m_szName;
    VM_CExternalCallback m_pfnCallback;
};

// The constructor links the entries from top to bottom, so inserting or moving one changes the
// binding order of those after it. Several names may share a callback: "println", "LOG" and
// "LOG_TEXT" do, as do "ctoi", "itoc", "itof" and "ftoi".
const SNative s_a_oNatives[] = {
    {"CompileScript", s_fn_iCompileScript},
    {"DebugExit", s_fn_iDebugExit},
    {"isdebug", s_fn_iBuildFlag},
    {"isAIdebug", s_fn_iBuildFlag},
    {"isBeta", s_fn_iBuildFlag},
    {"isLoopTest", s_fn_iBuildFlag},
    {"GetBuildDate", s_fn_iGetBuildDate},
    {"CheckObjectType", s_fn_iCheckObjectType},
    {"GetObjectType", s_fn_iGetObjectType},
    {"print", s_fn_iPrint},
    {"println", s_fn_iPrintLine},
    {"LOG_GET_FILENAME", s_fn_iLogGetFileName},
    {"LOG_START", s_fn_iLogStart},
    {"LOG", s_fn_iPrintLine},
    {"LOG_TEXT", s_fn_iPrintLine},
    {"LOG_DEBUG", s_fn_iLogDebug},
    {"LOG_RAW", s_fn_iLogRaw},
    {"LOG_INDENT", s_fn_iLogIndent},
    {"LOG_UNDENT", s_fn_iLogUndent},
    {"LOG_LINE", s_fn_iLogLine},
    {"LOG_TAG", s_fn_iLogTag},
    {"strlen", s_fn_iStrlen},
    {"strcmp", s_fn_iStrcmp},
    {"strfind", s_fn_iStrfind},
    {"strupr", s_fn_iStrupr},
    {"strlwr", s_fn_iStrlwr},
    {"substring", s_fn_iSubstring},
    {"getchar", s_fn_iGetchar},
    {"strcat", s_fn_iStrcat},
    {"ctoi", s_fn_iToInt},
    {"itoc", s_fn_iToInt},
    {"itoa", s_fn_iItoa},
    {"itohex8", s_fn_iItohex8},
    {"atoi", s_fn_iAtoi},
    {"ftoa", s_fn_iFtoa},
    {"Formattedftoa", s_fn_iFormattedftoa},
    {"itof", s_fn_iToInt},
    {"ftoi", s_fn_iToInt},
    {"ptoszx", s_fn_iPtoszx},
    {"GetHMS", s_fn_iGetHMS},
    {"GetLowerHMS", s_fn_iGetLowerHMS},
    {"GetHMSCENT", s_fn_iGetHMSCENT},
    {"GetMonetary", s_fn_iGetMonetary},
    {"RemoveWhiteSpace", s_fn_iRemoveWhiteSpace},
    {"GetNumeric", s_fn_iGetNumeric},
    {"atof", s_fn_iAtof},
    {"rand", s_fn_iRand},
    {"checkfilename", s_fn_iCheckFileName},
    {"GetBit", s_fn_iGetBit},
    {"SetBit", s_fn_iSetBit},
    {"abs", s_fn_iAbs},
    {"fabs", s_fn_iFabs},
    {"fmod", s_fn_iFmod},
    {"cos", s_fn_iCos},
    {"sin", s_fn_iSin},
    {"tan", s_fn_iTan},
    {"acos", s_fn_iAcos},
    {"asin", s_fn_iAsin},
    {"atan", s_fn_iAtan},
    {"sqrt", s_fn_iSqrt},
    {"imin", s_fn_iImin},
    {"imax", s_fn_iImax},
    {"fmin", s_fn_iFmin},
    {"fmax", s_fn_iFmax},
    {"getratio", s_fn_iGetRatio},
    {"getbetween", s_fn_iGetBetween},
    {"getevolution", s_fn_iGetEvolution},
    {"getarrayf32x", s_fn_iGetArrayF32},
    {"getarrayi32x", s_fn_iGetArrayI32},
    {"setarrayf32x", s_fn_iSetArrayF32},
    {"setarrayi32x", s_fn_iSetArrayI32},
    {"MakeARGB", s_fn_iMakeARGB},
    {"GetAlpha", s_fn_iGetAlpha},
    {"GetRed", s_fn_iGetRed},
    {"GetGreen", s_fn_iGetGreen},
    {"GetBlue", s_fn_iGetBlue},
    {"LogMemoryBlocks", s_fn_iLogMemoryBlocks},
    {"ClipboardCopyString", s_fn_iClipboardCopyString},
    {"ClipboardPasteString", s_fn_iClipboardPasteString},
};
} // namespace

// Without a parser the object exists but binds nothing. The address of the library goes along with
// each name and comes back to the natives as their owner, so the library must outlive any script
// that can still call them.
VM_CStandardLibrary::VM_CStandardLibrary(VM_CParser *_poParser) : m_poParser(_poParser)
{
    if (!m_poParser)
        return;
    for (const SNative &roNative : s_a_oNatives)
        m_poParser->m_fn_bLinkExternalFunction(this, roNative.m_szName, roNative.m_pfnCallback);
}

// Formats the whole title first, then opens the section with it. Nothing here checks pairing: each
// call needs its own fn_vLogUndent, or later lines stay inside the section.
void fn_vLogIndent(const char *_szFormat, ...)
{
    std::string oTitle;
    va_list oArgs;
    va_start(oArgs, _szFormat);
    fn_vFormatToString(oTitle, _szFormat, oArgs);
    va_end(oArgs);
    Log::m_fn_poBeginSection(oTitle.c_str());
}

void fn_vLogUndent(const char *_szFormat, ...)
{
    std::string oTitle;
    va_list oArgs;
    va_start(oArgs, _szFormat);
    fn_vFormatToString(oTitle, _szFormat, oArgs);
    va_end(oArgs);
    Log::m_fn_poEndSection(oTitle.c_str());
}

f32x fn_fGetEvolution(f32x _fFrom, f32x _fTo, f32x _fRange, f32x _fX)
{
    // Written as a negated test so that a NaN range also ends here, along with zero and negative
    // ones, before the division below.
    if (!(_fRange > 0.0f))
        return _fTo;
    if (_fX < 0.0f)
        _fX = 0.0f;
    if (_fX > _fRange)
        _fX = _fRange;
    // From 10 to 20 over a range of 4, x = 1 gives 10 + 10 / 4 * 1 = 12.5.
    return _fFrom + (_fTo - _fFrom) / _fRange * _fX;
}

std::string VM_fn_oFormatWithoutArguments(const char *_szText)
{
    std::string oText;
    if (!_szText)
        return oText;
    for (const char *p = _szText; *p; ++p)
    {
        // Skipping the first sign of a pair leaves the second to be copied: "50%% of %d" gives
        // "50% of %d". Looking at p[1] stays inside the text because p[0] is not its NUL.
        if (p[0] == '%' && p[1] == '%')
            ++p;
        oText += *p;
    }
    return oText;
}

std::string VM_fn_oFormatDuration(f32x _fSeconds, VM_EDurationForm _eForm)
{
    // Float constants and float products, as the game has always computed them, so that
    // values on a boundary round the same way.
    i32x iHours = fn_iTruncate(_fSeconds * 0.00027777778f);
    // Each unit is taken from what the larger one leaves. For 3725.5 seconds: 1 hour, rest 125.5,
    // 2 minutes, 5.5 in the minute. Rounded this shows 1h02'06", truncated 1h02'05", and with
    // hundredths 1h02'05"50.
    f32x fRest = (f32x)fmod((f64x)_fSeconds, 3600.0);
    i32x iMinutes = fn_iTruncate(fRest * 0.016666668f);
    f64x dInMinute = fmod((f64x)fRest, 60.0);
    i32x iSeconds;
    i32x iHundredths = 0;
    if (_eForm == VM_EDURATION_Rounded)
        iSeconds = fn_iTruncate(dInMinute + 0.5);
    else
    {
        iSeconds = fn_iTruncate(dInMinute);
        if (_eForm == VM_EDURATION_Hundredths)
            iHundredths = fn_iTruncate((dInMinute - iSeconds) * 100.0);
    }
    // Rounding can lift the seconds to 60, so the carry runs from seconds to minutes and then to
    // hours, in that order: 59.7 shows as 1'00'' and 3599.7 as 1h00'00".
    if (iSeconds == 60)
    {
        iSeconds = 0;
        iMinutes++;
    }
    if (iMinutes == 60)
    {
        iMinutes = 0;
        iHours++;
    }
    // Taken after the carries, so that a duration rounded up to a full hour uses the form with
    // hours. Above 999 only the hours are capped; minutes and seconds keep their values.
    bool bHours = iHours >= 1;
    if (iHours > 999)
        iHours = 999;
    // The leading unit is printed without padding and the smaller ones with two digits, so 65.25
    // gives 1'05''25.
    if (_eForm == VM_EDURATION_Hundredths)
    {
        if (bHours)
            return fn_oPrintf("%ih%02i'%02i\"%02i", iHours, iMinutes, iSeconds, iHundredths);
        if (iMinutes >= 1)
            return fn_oPrintf("%i'%02i''%02i", iMinutes, iSeconds, iHundredths);
        return fn_oPrintf("%i''%02i", iSeconds, iHundredths);
    }
    if (bHours)
        return fn_oPrintf("%ih%02i'%02i\"", iHours, iMinutes, iSeconds);
    if (iMinutes >= 1)
        return fn_oPrintf("%i'%02i''", iMinutes, iSeconds);
    return fn_oPrintf("%i''", iSeconds);
}

std::string VM_fn_oFormatMonetary(f32x _fAmount)
{
    // Rounds to a whole amount and pads it to at least three characters, so 5 becomes "5" with two
    // blanks before it; zero is returned in that form.
    std::string oText = fn_oPrintf("%3.0f", (f64x)_fAmount);
    if (_fAmount == 0.0f)
        return oText;
    std::string oGrouped;
    // Size of the first, possibly shorter group: "1234567" has 7 characters, so 1 stands alone and
    // "1 234 567" follows. When the length divides by three this is 0 and the result begins with a
    // blank.
    size_t uiLeft = oText.size() % 3;
    for (size_t i = 0; i < oText.size();)
    {
        // Inserting a blank uses a turn of the loop without moving on in the text. The loop ends
        // with the last digit, so no blank is left at the end.
        if (uiLeft == 0)
        {
            oGrouped += ' ';
            uiLeft = 3;
        }
        else
        {
            oGrouped += oText[i++];
            uiLeft--;
        }
    }
    return oGrouped;
}
