// Viewer strings: an object's description as text lines for debugging tools. Each formatter
// returns a new string (new[]) just long enough for its text; the caller appends it to a
// viewer-string array, which owns its strings (NiDeleteViewerStrings frees them).
#pragma once
#include "engine/main/NiTArray.h"
#include "platform/Types.h"

typedef NiTArray<char *> NiViewerStringsArray;

// "--- %s ---"
char *NiGetViewerStringHeader(const char *_pcClassName);

// Only the low byte of the truth value counts: "%s = true" or "%s = false".
char *NiGetViewerStringBool(const char *_pcLabel, ui32x _uiValue);
// The value's low 8 bits: "%s = %u".
char *NiGetViewerStringByte(const char *_pcLabel, ui32x _uiValue);

char *NiGetViewerString(const char *_pcLabel, bool _bValue);
char *NiGetViewerString(const char *_pcLabel, ui8x _ucValue);
char *NiGetViewerString(const char *_pcLabel, i16x _sValue);   // "%s = %hd"
char *NiGetViewerString(const char *_pcLabel, ui16x _usValue); // "%s = %hu"
char *NiGetViewerString(const char *_pcLabel, i32x _iValue);   // "%s = %d"
char *NiGetViewerString(const char *_pcLabel, ui32x _uiValue); // "%s = %u"
char *NiGetViewerString(const char *_pcLabel, f32x _fValue);   // "%s = %g"
char *NiGetViewerString(const char *_pcLabel, const void *_pvValue); // "%s = %p"
// "%s = %s", or "%s = NULL" for a null string.
char *NiGetViewerString(const char *_pcLabel, const char *_pcValue);
inline char *NiGetViewerString(const char *_pcLabel, char *_pcValue)
{
    return NiGetViewerString(_pcLabel, static_cast<const char *>(_pcValue));
}

// Fog function names: "%s = FOG_Z_LINEAR", "FOG_RANGE_SQ", "FOG_VERTEX_ALPHA" for 0, 1, 2.
char *NiGetViewerStringFogFunction(const char *_pcLabel, i32x _iFunction);

// printf into a new string of exactly the needed length.
char *NiViewerStringFormat(const char *_pcFormat, ...) __attribute__((format(printf, 1, 2)));

// Frees every string of the array and empties it.
void NiDeleteViewerStrings(NiViewerStringsArray *_pkStrings);
