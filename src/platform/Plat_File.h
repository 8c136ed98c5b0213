// Platform stand-ins for the file layer's remaining Win32 services: the clipboard's text,
// kept inside the process (no desktop clipboard is shared with other programs).
#pragma once
#include "platform/Types.h"
#include <string>

// False when the clipboard holds no text.
bool Plat_fn_bGetClipboardText(std::string &_roText);
// Empties the clipboard and puts the text on it (null only empties it).
bool Plat_fn_bSetClipboardText(const char *_szText);
