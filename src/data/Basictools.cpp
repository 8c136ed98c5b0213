// Clipboard text through the platform layer (module Basictools).
#include "data/Basictools.h"
#include "platform/Plat_File.h"

// Passes clipboard text between a caller's string and the platform layer, refusing without a
// window and writing empty text for a null source.
bool CClipboard::fn_bGetClipboardText(std::string *_poString)
{
    if (!_poString || !m_hWindow)
        return false;
    return Plat_fn_bGetClipboardText(*_poString);
}

bool CClipboard::fn_bSetClipboardText(const std::string *_poString)
{
    if (!m_hWindow)
        return false;
    return Plat_fn_bSetClipboardText(_poString ? _poString->c_str() : "");
}
