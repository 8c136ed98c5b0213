// Win32 base types, shared by the Windows stand-ins (Direct3D 9, the registry, the firewall).
#pragma once
#include "platform/Types.h"

typedef ui32x DWORD;
typedef ui16x WORD;
typedef ui8x BYTE;
typedef i32x BOOL;
typedef ui32x UINT;
typedef i32x INT;
typedef i32x LONG;
typedef f32x FLOAT;
typedef i32x HRESULT;
typedef ui64x UINT64;
typedef struct HWND__ *HWND;
typedef struct HMONITOR__ *HMONITOR;
typedef struct HINSTANCE__ *HMODULE;
struct RECT { LONG left, top, right, bottom; };
struct POINT { LONG x, y; };
struct GUID { ui32x Data1; ui16x Data2, Data3; ui8x Data4[8]; };
typedef const GUID &REFIID;
struct LARGE_INTEGER { i64x QuadPart; };
#define TRUE 1
#define FALSE 0
