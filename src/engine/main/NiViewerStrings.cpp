// The viewer-string formatters, including those of the maths value types.
#include "engine/main/NiViewerStrings.h"
#include "engine/main/NiBound.h"
#include "engine/main/NiColor.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiPlane.h"
#include "engine/main/NiPoint3.h"
#include <cstdarg>
#include <cstdio>

// Turns labels and values into one-line texts, with NiViewerStringFormat doing the work for the
// other formatters: it measures the text with a first vsnprintf pass, allocates exactly that, and
// prints in a second pass. The overloads and the value types' GetViewerString methods choose a
// format and pass the values on. Each text is a new[] block that has to be released, which
// NiDeleteViewerStrings does for a whole array.
char *NiViewerStringFormat(const char *_pcFormat, ...)
{
    va_list kArgs;
    va_start(kArgs, _pcFormat);
    va_list kCopy;
    va_copy(kCopy, kArgs);
    // Measuring uses up the argument list, so it runs on a copy and leaves kArgs for the real
    // print.
    i32x iLength = std::vsnprintf(nullptr, 0, _pcFormat, kCopy);
    va_end(kCopy);
    if (iLength < 0)
        iLength = 0;
    // The measured length leaves out the terminating zero: "a = 5" measures 5 and takes 6 bytes.
    char *pcText = new char[size_t(iLength) + 1];
    std::vsnprintf(pcText, size_t(iLength) + 1, _pcFormat, kArgs);
    va_end(kArgs);
    return pcText;
}

char *NiGetViewerStringHeader(const char *_pcClassName)
{
    return NiViewerStringFormat("--- %s ---", _pcClassName ? _pcClassName : "");
}

char *NiGetViewerStringBool(const char *_pcLabel, ui32x _uiValue)
{
    // A value of 0x100 reads as false, since its low byte is 0.
    return NiViewerStringFormat((_uiValue & 0xFF) ? "%s = true" : "%s = false", _pcLabel);
}

char *NiGetViewerStringByte(const char *_pcLabel, ui32x _uiValue)
{
    return NiViewerStringFormat("%s = %u", _pcLabel, _uiValue & 0xFF);
}

char *NiGetViewerString(const char *_pcLabel, bool _bValue)
{
    return NiGetViewerStringBool(_pcLabel, _bValue ? 1 : 0);
}

char *NiGetViewerString(const char *_pcLabel, ui8x _ucValue)
{
    return NiGetViewerStringByte(_pcLabel, _ucValue);
}

char *NiGetViewerString(const char *_pcLabel, i16x _sValue)
{
    return NiViewerStringFormat("%s = %hd", _pcLabel, _sValue);
}

char *NiGetViewerString(const char *_pcLabel, ui16x _usValue)
{
    return NiViewerStringFormat("%s = %hu", _pcLabel, _usValue);
}

char *NiGetViewerString(const char *_pcLabel, i32x _iValue)
{
    return NiViewerStringFormat("%s = %d", _pcLabel, _iValue);
}

char *NiGetViewerString(const char *_pcLabel, ui32x _uiValue)
{
    return NiViewerStringFormat("%s = %u", _pcLabel, _uiValue);
}

char *NiGetViewerString(const char *_pcLabel, f32x _fValue)
{
    // %g keeps six significant digits, so 1234567 shows as 1.23457e+06.
    return NiViewerStringFormat("%s = %g", _pcLabel, double(_fValue));
}

char *NiGetViewerString(const char *_pcLabel, const void *_pvValue)
{
    return NiViewerStringFormat("%s = %p", _pcLabel, _pvValue);
}

char *NiGetViewerString(const char *_pcLabel, const char *_pcValue)
{
    // A null pointer must not reach %s, which is undefined for it.
    if (!_pcValue)
        return NiViewerStringFormat("%s = NULL", _pcLabel);
    return NiViewerStringFormat("%s = %s", _pcLabel, _pcValue);
}

char *NiGetViewerStringFogFunction(const char *_pcLabel, i32x _iFunction)
{
    static const char *const s_apcNames[] = {"FOG_Z_LINEAR", "FOG_RANGE_SQ", "FOG_VERTEX_ALPHA"};
    // Guards the three-entry table; a value such as 3 is printed as a plain number instead.
    if (_iFunction < 0 || _iFunction > 2)
        return NiViewerStringFormat("%s = %d", _pcLabel, _iFunction);
    return NiViewerStringFormat("%s = %s", _pcLabel, s_apcNames[_iFunction]);
}

void NiDeleteViewerStrings(NiViewerStringsArray *_pkStrings)
{
    if (!_pkStrings)
        return;
    // delete[] matches the new[] in NiViewerStringFormat, so the array must hold only strings made
    // that way. The array object itself stays with the caller.
    for (ui32x ui = 0; ui < _pkStrings->GetSize(); ui++)
        delete[] _pkStrings->GetAt(ui);
    _pkStrings->RemoveAll();
}

char *NiPoint3::GetViewerString(const char *_pcLabel) const
{
    return NiViewerStringFormat("%s = (%g,%g,%g)", _pcLabel, double(x), double(y), double(z));
}

char *NiMatrix3::GetViewerString(const char *_pcLabel) const
{
    // Points at rows of three, so m[1][2] is row 1, column 2; the text lists the matrix row by
    // row.
    const f32x(*m)[3] = m_pEntry;
    return NiViewerStringFormat("%s = ((%g,%g,%g),(%g,%g,%g),(%g,%g,%g))", _pcLabel, double(m[0][0]), double(m[0][1]),
                                double(m[0][2]), double(m[1][0]), double(m[1][1]), double(m[1][2]), double(m[2][0]),
                                double(m[2][1]), double(m[2][2]));
}

char *NiColor::GetViewerString(const char *_pcLabel) const
{
    // Three decimals, so 0.5 shows as 0.500 and smaller differences are lost.
    return NiViewerStringFormat("%s = (%5.3f,%5.3f,%5.3f)", _pcLabel, double(r), double(g), double(b));
}

char *NiColorA::GetViewerString(const char *_pcLabel) const
{
    return NiViewerStringFormat("%s = (%5.3f,%5.3f,%5.3f,%5.3f)", _pcLabel, double(r), double(g), double(b), double(a));
}

char *NiPlane::GetViewerString(const char *_pcLabel) const
{
    return NiViewerStringFormat("%s = (%g,%g,%g), %g", _pcLabel, double(m_kNormal.x), double(m_kNormal.y),
                                double(m_kNormal.z), double(m_fConstant));
}

char *NiBound::GetViewerString(const char *_pcLabel) const
{
    return NiViewerStringFormat("%s = (%g, %g, %g) , %g", _pcLabel, double(m_kCenter.x), double(m_kCenter.y),
                                double(m_kCenter.z), double(m_fRadius));
}
