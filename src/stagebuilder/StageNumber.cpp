// Locale-free atoi and atof for the stage builder's files.
#include "stagebuilder/StageNumber.h"
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <locale.h>

i32x fn_iStageAtoi(const char *_szText)
{
    if (!_szText)
        return 0;
    long long llValue = strtoll(_szText, nullptr, 10);
    if (llValue > INT_MAX)
        return INT_MAX;
    if (llValue < INT_MIN)
        return INT_MIN;
    return (i32x)llValue;
}

f64x fn_dStageAtof(const char *_szText)
{
    if (!_szText)
        return 0.0;
    // The C locale object is made once and kept for the program.
    static locale_t s_oLocale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return strtod_l(_szText, nullptr, s_oLocale);
}

f32x fn_fStageToFloat(f64x _dValue)
{
    if (_dValue > FLT_MAX)
        return FLT_MAX;
    if (_dValue < -FLT_MAX)
        return -FLT_MAX;
    return (f32x)_dValue;
}
