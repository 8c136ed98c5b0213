// The GDI calls the engine's fonts make to render glyphs into a bitmap: fonts, memory device
// contexts, 32-bit DIB sections, text colours and alignment, text extents and opaque text
// output. Glyphs come from FreeType, faces from fontconfig; a face name the machine lacks
// falls back to "DejaVu Sans". Handles that name no live object are refused, never followed.
#pragma once
#include "platform/Win32Types.h"

typedef struct HDC__ *HDC;
typedef struct HFONT__ *HFONT;
typedef struct HBITMAP__ *HBITMAP;
typedef void *HGDIOBJ;
typedef void *HANDLE;
typedef DWORD COLORREF;
typedef const char *LPCSTR;

struct SIZE
{
    LONG cx, cy;
};

struct BITMAPINFOHEADER
{
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // negative: rows run top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct RGBQUAD
{
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO
{
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

enum : ui32x
{
    LF_FACESIZE = 32,
};
// A logical-font description.
struct LOGFONTA
{
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

enum : ui32x
{
    FW_DONTCARE = 0,
    FW_NORMAL = 400,
    FW_BOLD = 700,
    DEFAULT_CHARSET = 1,
    OUT_DEFAULT_PRECIS = 0,
    CLIP_DEFAULT_PRECIS = 0,
    DEFAULT_QUALITY = 0,
    NONANTIALIASED_QUALITY = 3,
    ANTIALIASED_QUALITY = 4,
    DEFAULT_PITCH = 0,
    VARIABLE_PITCH = 2,
    BI_RGB = 0,
    DIB_RGB_COLORS = 0,
    TA_LEFT = 0,
    TA_TOP = 0,
    TA_BASELINE = 24,
    ETO_OPAQUE = 2,
    ETO_CLIPPED = 4,
    GDI_ERROR = 0xFFFFFFFFu,
    CLR_INVALID = 0xFFFFFFFFu,
};

// Colours are 0x00BBGGRR; DIB pixels are 0x00RRGGBB words (blue in the low byte).
inline COLORREF RGB(BYTE _ucR, BYTE _ucG, BYTE _ucB) { return COLORREF(_ucR) | COLORREF(_ucG) << 8 | COLORREF(_ucB) << 16; }

// A negative height asks for that character (em) height in pixels, a positive one for that cell
// height (ascent + descent), 0 for the default. Null when no face at all can be loaded.
HFONT CreateFontA(i32x _iHeight, i32x _iWidth, i32x _iEscapement, i32x _iOrientation, i32x _iWeight, DWORD _dwItalic,
                  DWORD _dwUnderline, DWORD _dwStrikeOut, DWORD _dwCharSet, DWORD _dwOutPrecision, DWORD _dwClipPrecision,
                  DWORD _dwQuality, DWORD _dwPitchAndFamily, LPCSTR _pcFaceName);
// A memory context holding the stock font and a 1 x 1 stock bitmap; the source context is not used.
HDC CreateCompatibleDC(HDC _hDC);
// Only 32-bit uncompressed bitmaps of up to 8192 x 8192 pixels; the bits start zeroed.
HBITMAP CreateDIBSection(HDC _hDC, const BITMAPINFO *_pkInfo, UINT _uiUsage, void **_ppvBits, HANDLE _hSection, DWORD _dwOffset);
// The object it replaces, or null for a bad context or object.
HGDIOBJ SelectObject(HDC _hDC, HGDIOBJ _hObject);
// The previous colour, or CLR_INVALID for a bad context.
COLORREF SetTextColor(HDC _hDC, COLORREF _uiColor);
COLORREF SetBkColor(HDC _hDC, COLORREF _uiColor);
// The previous alignment, or GDI_ERROR. Left/top and baseline are honoured.
UINT SetTextAlign(HDC _hDC, UINT _uiAlign);
// Width: the sum of the characters' advances; height: the font's cell height.
BOOL GetTextExtentPoint32A(HDC _hDC, LPCSTR _pcText, i32x _iCount, SIZE *_pkSize);
// Fills the text's cell (and the rectangle with ETO_OPAQUE) with the background colour, then
// draws the characters in the text colour; everything is clipped to the bitmap.
BOOL ExtTextOutA(HDC _hDC, i32x _iX, i32x _iY, UINT _uiOptions, const RECT *_pkRect, LPCSTR _pcText, UINT _uiCount, const INT *_piDx);
// False for an object still selected into a context.
BOOL DeleteObject(HGDIOBJ _hObject);
BOOL DeleteDC(HDC _hDC);

// ---- for tests ----
// The next call of this name fails (CreateFontA, CreateCompatibleDC or CreateDIBSection).
void Plat_fn_vGdiFailNext(const char *_szCall);
// Fonts, bitmaps and contexts alive (stock objects excluded).
ui32x Plat_fn_uiGdiLiveObjects();
// The family of the face a font was given ("" for a bad handle).
const char *Plat_fn_szGdiFontFamily(HFONT _hFont);
