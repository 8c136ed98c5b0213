// Module Basictools: the clipboard's text for the application window.
#pragma once
#include "platform/Types.h"
#include <string>

class CClipboard
{
public:
    // _hWindow: the application window; without one the clipboard is not used.
    explicit CClipboard(void *_hWindow) : m_hWindow(_hWindow) {}

    bool fn_bGetClipboardText(std::string *_poString);
    bool fn_bSetClipboardText(const std::string *_poString);

private:
    void *m_hWindow;
};
