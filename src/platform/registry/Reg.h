// The registry stand-in: keys under the predefined roots holding named values, in memory.
// Linux has no registry, so it starts empty; tests load the keys a program expects
// (Reg_Test.h). Key and value names compare without case, as on Windows.
#pragma once
#include "platform/Types.h"

#include "platform/Win32Types.h"

typedef struct HKEY__ *HKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

#define KEY_QUERY_VALUE 0x0001
#define KEY_READ 0x20019

#define REG_NONE 0
#define REG_SZ 1
#define REG_BINARY 3
#define REG_DWORD 4

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MORE_DATA 234L

// Opens an existing key below an open key or a root ('\' separates levels).
LONG RegOpenKeyEx(HKEY _hKey, const char *_szSubKey, DWORD _uiOptions, REGSAM _uiAccess, HKEY *_phResult);
// Copies a value's bytes as stored: a string stored without its terminator comes without one.
// With a null buffer only the size is answered; a buffer too small gets ERROR_MORE_DATA and
// the size it would need.
LONG RegQueryValueEx(HKEY _hKey, const char *_szValueName, DWORD *_puiReserved, DWORD *_puiType, BYTE *_pData, DWORD *_puiSize);
LONG RegCloseKey(HKEY _hKey);
