// Case-insensitive string tests and lower-casing with the C run-time's rules.
#pragma once
#include "platform/Types.h"
#include <string>

// The last min(n, length) characters, inside the given text.
const char *fn_szRight(const char *_szText, i32x _iCount);
// Negative, zero or positive like the C run-time's case-insensitive comparison.
i32x fn_iCompareNoCase(const char *_szText, const char *_szOther);
bool fn_bEndsWithNoCase(const char *_szText, const char *_szEnd);
void fn_vToLowerInPlace(char *_szText);
std::string fn_szToLower(const char *_szText);
// The C run-time's atoi (leading blanks, a sign, decimal digits), saturating at the 32-bit
// limits: every reader of integer text in the system gives one value for one text.
i32x fn_iAtoiSaturated(const char *_szText);
