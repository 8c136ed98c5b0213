// In-process clipboard text (see Plat_File.h).
#include "platform/Plat_File.h"
#include <mutex>

// Keeps one text for the whole process behind a mutex, with a separate flag so that an empty text
// still differs from no text at all.
static std::mutex s_oClipboardLock;
static std::string s_oClipboardText;
static bool s_bClipboardHasText = false;

bool Plat_fn_bGetClipboardText(std::string &_roText)
{
    std::lock_guard<std::mutex> oLock(s_oClipboardLock);
    // The caller's string is left as it was.
    if (!s_bClipboardHasText)
        return false;
    _roText = s_oClipboardText;
    return true;
}

bool Plat_fn_bSetClipboardText(const char *_szText)
{
    std::lock_guard<std::mutex> oLock(s_oClipboardLock);
    s_bClipboardHasText = _szText != nullptr;
    s_oClipboardText = _szText ? _szText : "";
    return true;
}
