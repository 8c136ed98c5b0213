// Fuzz target: NFF font files. The bytes are read as a font; a font that loads measures texts
// and fills the rectangles of a centred screen string of every character.
#include "engine/main/NiFont.h"
#include "engine/main/NiMemStream.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 24))
        return 0;
    NiMemStream kStream(_pData, ui32x(_uiSize));
    NiFontPtr spFont = NiFont::Create(nullptr, kStream, ui32x(_uiSize));
    if (!spFont)
        return 0;
    char acText[300];
    for (ui32x ui = 0; ui < sizeof(acText) - 1; ui++)
        acText[ui] = char(ui % 40 == 39 ? '\n' : 1 + ui % 255);
    acText[sizeof(acText) - 1] = 0;
    f32x fWidth = 0.0f, fHeight = 0.0f;
    spFont->GetTextExtent(acText, fWidth, fHeight);
    NiScreenFontString kString(spFont, NiFontString::CENTERED | NiFontString::COLORED, 8, acText, NiColorA(), 100, 100);
    kString.SetText("AB\nC", 0);
    kString.Draw(nullptr);
    NiViewerStringsArray kStrings;
    spFont->GetViewerStrings(&kStrings);
    NiDeleteViewerStrings(&kStrings);
    return 0;
}
