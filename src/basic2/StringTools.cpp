// Case-insensitive string helpers; a null text reads as the empty text.
#include "basic2/StringTools.h"
#include <cctype>
#include <cstring>
#include <cstdint>
#include <cstdlib>

static i32x s_fn_iLower(char _cChar)
{
    // Where char is signed, a byte above 127 would be negative, outside what tolower accepts; the
    // cast keeps it in 0..255.
    return tolower((unsigned char)_cChar);
}

const char *fn_szRight(const char *_szText, i32x _iCount)
{
    if (!_szText)
        return "";
    size_t uiLength = strlen(_szText);
    size_t uiCount = _iCount < 0 ? 0 : (size_t)_iCount;
    // The result points into the caller's text: for "abc", 2 gives "bc", 5 the whole text, a
    // negative count the terminating zero.
    return _szText + uiLength - (uiCount < uiLength ? uiCount : uiLength);
}

i32x fn_iCompareNoCase(const char *_szText, const char *_szOther)
{
    const char *szA = _szText ? _szText : "";
    const char *szB = _szOther ? _szOther : "";
    for (;; ++szA, ++szB)
    {
        i32x iA = s_fn_iLower(*szA), iB = s_fn_iLower(*szB);
        // Zero in iA alone differs from iB, so the shorter text sorts first and neither pointer
        // passes its terminator.
        if (iA != iB || iA == 0)
            return iA - iB;
    }
}

bool fn_bEndsWithNoCase(const char *_szText, const char *_szEnd)
{
    const char *szText = _szText ? _szText : "";
    const char *szEnd = _szEnd ? _szEnd : "";
    size_t uiText = strlen(szText), uiEnd = strlen(szEnd);
    // The length test must come first, or the start pointer would fall before the text.
    return uiText >= uiEnd && fn_iCompareNoCase(szText + uiText - uiEnd, szEnd) == 0;
}

void fn_vToLowerInPlace(char *_szText)
{
    if (!_szText)
        return;
    for (; *_szText; ++_szText)
        *_szText = (char)s_fn_iLower(*_szText);
}

std::string fn_szToLower(const char *_szText)
{
    std::string oText = _szText ? _szText : "";
    for (char &rcChar : oText)
        rcChar = (char)s_fn_iLower(rcChar);
    return oText;
}

i32x fn_iAtoiSaturated(const char *_szText)
{
    if (!_szText)
        return 0;
    // strtoll saturates at the 64-bit limits, so even longer digit strings reach the clamps below.
    long long llValue = strtoll(_szText, nullptr, 10);
    if (llValue > INT32_MAX)
        return INT32_MAX;
    if (llValue < INT32_MIN)
        return INT32_MIN;
    return i32x(llValue);
}
