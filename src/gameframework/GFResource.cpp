// The tweak dialog's template: the layout and captions are ours, the control ids are the dialog's.
#include "gameframework/GFResource.h"
#include "gameframework/GFDialog.h"
#include "platform/d3d9/D3D9_Test.h"

namespace
{
// Holds a dialog template in memory and registers it under a module handle, so the tweak dialog
// can be built without a library on disk. Installing adds the module first, because the template
// is filed under its handle; uninstalling takes the templates away before the module.
const char *const s_kszLibrary = "GameFrameworkResource.dll";

// The check box, the edit field and the "..." button lack WS_VISIBLE and so start hidden. The
// first two share position 70, 43, the place of the value.
const Win_SDialogItem s_a_oTweakItems[] = {
    {"STATIC", "Object", 0xFFFF, WS_VISIBLE, 7, 7, 60, 10},
    {"COMBOBOX", "", GF_C_iIdObjectList, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 70, 5, 180, 120},
    {"STATIC", "Property", 0xFFFF, WS_VISIBLE, 7, 25, 60, 10},
    {"COMBOBOX", "", GF_C_iIdPropertyList, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 70, 23, 180, 120},
    {"BUTTON", "Value", GF_C_iIdCheckBox, WS_TABSTOP | BS_AUTOCHECKBOX, 70, 43, 100, 12},
    {"EDIT", "", GF_C_iIdEdit, WS_TABSTOP | ES_AUTOHSCROLL, 70, 43, 140, 14},
    {"BUTTON", "...", GF_C_iIdColour, WS_TABSTOP | BS_PUSHBUTTON, 215, 43, 35, 14},
    {"BUTTON", "OK", GF_C_iIdOk, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 200, 65, 50, 14},
};

const Win_SDialogTemplate s_oTweakTemplate = {"Tweak", WS_POPUP | WS_CAPTION | WS_SYSMENU, 260, 90, s_a_oTweakItems,
                                               ui32x(sizeof(s_a_oTweakItems) / sizeof(s_a_oTweakItems[0]))};
} // namespace

const Win_SDialogTemplate &GFResource_fn_roTweakTemplate() { return s_oTweakTemplate; }

HMODULE GFResource_fn_hInstall()
{
    HMODULE hModule = Plat_fn_hAddModule(s_kszLibrary);
    Win_fn_vAddDialogTemplate(hModule, GF_C_iTweakTemplate, &s_oTweakTemplate);
    return hModule;
}

void GFResource_fn_vUninstall()
{
    // The handle is not kept from the installation, so it is obtained again by name.
    HMODULE hModule = Plat_fn_hAddModule(s_kszLibrary);
    Win_fn_vRemoveDialogTemplates(hModule);
    Plat_fn_vRemoveModule(s_kszLibrary);
}
