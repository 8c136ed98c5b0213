// What tests do to the registry stand-in: load keys and values, see what stays open.
#pragma once
#include "platform/registry/Reg.h"

// An empty registry, no key open.
void Reg_fn_vReset();
// Stores a value's bytes under a key path of a root (missing keys are made).
void Reg_fn_vSetValue(HKEY _hRoot, const char *_szKey, const char *_szName, DWORD _uiType, const void *_pData, DWORD _uiSize);
// A string value with its terminator, as installers write them.
void Reg_fn_vSetString(HKEY _hRoot, const char *_szKey, const char *_szName, const char *_szText);
// Makes the key without values.
void Reg_fn_vCreateKey(HKEY _hRoot, const char *_szKey);
// Keys opened and not closed yet.
ui32x Reg_fn_uiGetOpenKeyCount();
