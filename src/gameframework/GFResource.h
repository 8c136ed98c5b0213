// "GameFrameworkResource.dll": the tweak dialog's resource library. It is not delivered; a test
// or a program's debug option makes it present, and the game window then builds the dialog.
#pragma once
#include "platform/win/Win.h"

// Makes the library present (template 101 with the tweak dialog's controls); returns its handle.
HMODULE GFResource_fn_hInstall();
// Makes it absent again.
void GFResource_fn_vUninstall();
const Win_SDialogTemplate &GFResource_fn_roTweakTemplate();
