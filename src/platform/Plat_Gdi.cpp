// The GDI stand-in: fonts are FreeType faces found through fontconfig, bitmaps are plain
// memory, contexts hold what is selected. One lock guards everything, since FreeType's library
// object is not shared safely between threads.
#include "platform/Plat_Gdi.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace
{

// Draws Windows-style text into 32-bit memory bitmaps with FreeType. A handle is the address of a
// Gdi_SObject, and it is honoured only while that address is in the live set m_oLive. A caller
// makes a font, a bitmap and a context, selects the first two into the context, then measures or
// draws. Contexts hold bare pointers to what is selected, which is why deleting a selected object
// is refused. The public functions take the lock in the shared state; the helpers in the namespace
// do not, and rely on their caller holding it.
const char *const FALLBACK_FAMILY = "DejaVu Sans";
// Bounds both sides, so one bitmap takes at most 8192 * 8192 * 4 bytes, 256 MiB.
const i32x MAX_DIB_SIDE = 8192;
const i32x DEFAULT_CELL_HEIGHT = 16;

// Runtime tag that fn_pkFind compares before it casts an object to its real type.
enum Kind
{
    KIND_FONT,
    KIND_BITMAP,
    KIND_DC,
};

// Common base of all that a handle can name. The virtual destructor matters: DeleteObject deletes
// through this type, and a font must still close its face.
struct Gdi_SObject
{
    explicit Gdi_SObject(Kind _eKind) : m_eKind(_eKind) {}
    virtual ~Gdi_SObject() = default;
    Kind m_eKind;
    // Stock objects are shared between contexts, so DeleteObject reports success but keeps them,
    // and the live count leaves them out.
    bool m_bStock = false;
};

// A sized face plus its metrics in whole pixels. It owns the face, so it must not be copied.
struct Gdi_SFont : Gdi_SObject
{
    Gdi_SFont() : Gdi_SObject(KIND_FONT) {}
    ~Gdi_SFont() override
    {
        if (m_pkFace)
            FT_Done_Face(m_pkFace);
    }
    FT_Face m_pkFace = nullptr;
    std::string m_oFamily;
    i32x m_iAscent = 0;
    i32x m_iDescent = 0;
    i32x m_iUnderlinePos = 0; // below the baseline
    i32x m_iStrikePos = 0;    // above the baseline
    i32x m_iLineThickness = 1;
    // Bold was asked for but the face found is not bold, so fn_bLoadChar thickens the outlines.
    bool m_bEmbolden = false;
    bool m_bUnderline = false;
    bool m_bStrikeOut = false;
    bool m_bAntiAliased = true;
};

// Pixels are 32-bit words with red in bits 16-23, green in 8-15 and blue in 0-7, and rows follow
// each other without padding.
struct Gdi_SBitmap : Gdi_SObject
{
    Gdi_SBitmap() : Gdi_SObject(KIND_BITMAP) {}
    i32x m_iWidth = 1;
    i32x m_iHeight = 1;
    bool m_bTopDown = true;
    // Must not be resized after creation, because CreateDIBSection hands its address to the
    // caller.
    std::vector<ui32x> m_oBits;
    // Takes a row counted from the top of the picture. In a bottom-up bitmap of height 10, row 0
    // lies at memory row 9. There is no range check, so callers clip first.
    ui32x *m_fn_puiRow(i32x _iY) { return m_oBits.data() + size_t(m_bTopDown ? _iY : m_iHeight - 1 - _iY) * size_t(m_iWidth); }
};

struct Gdi_SDC : Gdi_SObject
{
    Gdi_SDC() : Gdi_SObject(KIND_DC) {}
    // Null when the stock font could not be made; fn_pkFontOf then tries again at each use.
    Gdi_SFont *m_pkFont = nullptr;
    Gdi_SBitmap *m_pkBitmap = nullptr;
    COLORREF m_uiText = 0;
    COLORREF m_uiBack = 0xFFFFFF;
    UINT m_uiAlign = TA_LEFT | TA_TOP;
};

struct Gdi_SState
{
    std::recursive_mutex m_oLock;
    FT_Library m_pkLibrary = nullptr;
    bool m_bLibraryTried = false;
    bool m_bFontconfigReady = false;
    std::set<Gdi_SObject *> m_oLive;
    Gdi_SFont *m_pkStockFont = nullptr;
    Gdi_SBitmap *m_pkStockBitmap = nullptr;
    // Names of calls that are to fail once, see fn_bFailNow.
    std::set<std::string> m_oFailNext;
};

// The lock itself lives in this state, so it is reached before any lock is held; the language
// makes the first initialisation of a local static thread-safe.
Gdi_SState &fn_roState()
{
    static Gdi_SState *s_pkState = new Gdi_SState; // lives to the end: fonts may go at exit
    return *s_pkState;
}

// Erasing is the test: an armed name makes one call fail and is then gone. Arming a name twice
// beforehand still fails one call, as a set holds it once.
bool fn_bFailNow(const char *_szCall)
{
    auto &roFail = fn_roState().m_oFailNext;
    return roFail.erase(_szCall) != 0;
}

// Searches by address and reads the object only once it is found, so a null or already deleted
// handle gives nullptr instead of a bad read. The kind check is what makes the cast valid.
template <class T> T *fn_pkFind(const void *_pvHandle, Kind _eKind)
{
    Gdi_SState &ro = fn_roState();
    auto it = ro.m_oLive.find(static_cast<Gdi_SObject *>(const_cast<void *>(_pvHandle)));
    if (it == ro.m_oLive.end() || (*it)->m_eKind != _eKind)
        return nullptr;
    return static_cast<T *>(*it);
}

FT_Library fn_pkLibrary()
{
    Gdi_SState &ro = fn_roState();
    if (!ro.m_bLibraryTried)
    {
        // Marked before the attempt, so a failed start is remembered and not repeated for each
        // font.
        ro.m_bLibraryTried = true;
        if (FT_Init_FreeType(&ro.m_pkLibrary) != 0)
            ro.m_pkLibrary = nullptr;
    }
    return ro.m_pkLibrary;
}

// The face file fontconfig offers for a family and weight; false when the family found is not
// the one asked for (fontconfig always answers with something).
bool fn_bMatchFace(const char *_pcFamily, bool _bBold, std::string &_roFile, i32x &_riIndex, std::string &_roFamily, bool &_rbBoldFace,
                   bool _bExact)
{
    Gdi_SState &ro = fn_roState();
    // A failed FcInit is tried again at the next call, while FcFini is registered once, after
    // success.
    if (!ro.m_bFontconfigReady)
    {
        ro.m_bFontconfigReady = FcInit() != FcFalse;
        // Its configuration and caches go at exit, so leak checks see only ours.
        if (ro.m_bFontconfigReady)
            std::atexit(FcFini);
    }
    if (!ro.m_bFontconfigReady)
        return false;
    FcPattern *pkPattern = FcPatternCreate();
    if (!pkPattern)
        return false;
    FcPatternAddString(pkPattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(_pcFamily));
    FcPatternAddInteger(pkPattern, FC_WEIGHT, _bBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pkPattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pkPattern, FC_SCALABLE, FcTrue);
    // Both substitutions must run before FcFontMatch: they apply the configured rules and fill in
    // the properties left open.
    FcConfigSubstitute(nullptr, pkPattern, FcMatchPattern);
    FcDefaultSubstitute(pkPattern);
    FcResult eResult = FcResultNoMatch;
    FcPattern *pkMatch = FcFontMatch(nullptr, pkPattern, &eResult);
    FcPatternDestroy(pkPattern);
    if (!pkMatch)
        return false;
    bool bOk = false;
    FcChar8 *pcFile = nullptr;
    FcChar8 *pcFamily = nullptr;
    int iIndex = 0;
    int iWeight = FC_WEIGHT_REGULAR;
    if (FcPatternGetString(pkMatch, FC_FILE, 0, &pcFile) == FcResultMatch && FcPatternGetString(pkMatch, FC_FAMILY, 0, &pcFamily) == FcResultMatch)
    {
        FcPatternGetInteger(pkMatch, FC_INDEX, 0, &iIndex);
        FcPatternGetInteger(pkMatch, FC_WEIGHT, 0, &iWeight);
        // A face lists several family names (DejaVu Sans Condensed is also DejaVu Sans).
        bool bSame = false;
        FcChar8 *pcName = nullptr;
        for (int i = 0; FcPatternGetString(pkMatch, FC_FAMILY, i, &pcName) == FcResultMatch; i++)
            bSame = bSame || strcasecmp(reinterpret_cast<const char *>(pcName), _pcFamily) == 0;
        // Without _bExact whatever fontconfig offers is accepted, which is the last resort in
        // fn_pkMakeFont.
        if (bSame || !_bExact)
        {
            // These strings belong to pkMatch, so they are copied before it is destroyed. The
            // outputs are written on success only.
            _roFile = reinterpret_cast<const char *>(pcFile);
            _riIndex = iIndex;
            _roFamily = reinterpret_cast<const char *>(pcFamily);
            _rbBoldFace = iWeight >= FC_WEIGHT_DEMIBOLD;
            bOk = true;
        }
    }
    FcPatternDestroy(pkMatch);
    return bOk;
}

// Rounds a non-negative quotient up, so 7 / 2 gives 4, and answers 0 for a denominator that is not
// positive.
i32x fn_iCeilDiv(i64x _lNum, i64x _lDen) { return _lDen > 0 ? i32x((_lNum + _lDen - 1) / _lDen) : 0; }

// Loads the face and sizes it as GDI would for the height.
Gdi_SFont *fn_pkMakeFont(i32x _iHeight, i32x _iWeight, bool _bUnderline, bool _bStrikeOut, bool _bAntiAliased, const char *_pcFace)
{
    // A positive height means the whole cell, ascent plus descent; a negative one means the em
    // size; 0 takes the default cell. The new font is not yet in the live set, so the caller must
    // insert it, and nullptr means no usable face.
    FT_Library pkLibrary = fn_pkLibrary();
    if (!pkLibrary)
        return nullptr;
    // Weights above 500 count as bold: FW_MEDIUM (500) stays regular and FW_SEMIBOLD (600) does
    // not.
    bool bBold = _iWeight > i32x(FW_NORMAL) + 100;
    std::string oFile, oFamily;
    i32x iIndex = 0;
    bool bBoldFace = false;
    const char *pcFace = (_pcFace && *_pcFace) ? _pcFace : FALLBACK_FAMILY;
    // Tries the face asked for, then the fallback family by name, then anything offered for the
    // fallback. The first success ends the chain, so the outputs come from that match.
    if (!fn_bMatchFace(pcFace, bBold, oFile, iIndex, oFamily, bBoldFace, true) &&
        !fn_bMatchFace(FALLBACK_FAMILY, bBold, oFile, iIndex, oFamily, bBoldFace, true) &&
        !fn_bMatchFace(FALLBACK_FAMILY, bBold, oFile, iIndex, oFamily, bBoldFace, false))
        return nullptr;
    FT_Face pkFace = nullptr;
    if (FT_New_Face(pkLibrary, oFile.c_str(), iIndex, &pkFace) != 0 || !pkFace)
        return nullptr;
    // The sizes below divide by units_per_EM, so a face without outlines or units is turned away
    // here.
    if (!FT_IS_SCALABLE(pkFace) || pkFace->units_per_EM == 0)
    {
        FT_Done_Face(pkFace);
        return nullptr;
    }
    i64x lUnits = pkFace->units_per_EM;
    i64x lAscent = pkFace->ascender;
    // FreeType counts the descender as negative below the baseline; here it is a positive depth.
    i64x lDescent = -i64x(pkFace->descender);
    i64x lStrike = lAscent * 3 / 10;
    // GDI builds its cell from the OS/2 table's Windows ascent and descent, so they replace the
    // general ones when present. FreeType marks a missing table with version 0xFFFF.
    const TT_OS2 *pkOs2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(pkFace, FT_SFNT_OS2));
    if (pkOs2 && pkOs2->version != 0xFFFF && pkOs2->usWinAscent + pkOs2->usWinDescent > 0)
    {
        lAscent = pkOs2->usWinAscent;
        lDescent = pkOs2->usWinDescent;
        if (pkOs2->yStrikeoutPosition > 0)
            lStrike = pkOs2->yStrikeoutPosition;
    }
    // Keeps the divisions by the sum below from dividing by zero.
    if (lAscent + lDescent <= 0)
    {
        lAscent = lUnits;
        lDescent = 0;
    }
    // Em size in 1/64 pixel: a cell height is shared out between ascent and descent.
    i32x iHeight = _iHeight == 0 ? DEFAULT_CELL_HEIGHT : _iHeight;
    // With 2048 units, ascent 1901 and descent 483, height 16 gives 16 * 64 * 2048 / 2384 = 879,
    // an em of about 13.7 pixels. Height -12 gives 768, exactly 12 pixels.
    i64x lEm64 = iHeight < 0 ? i64x(-i64x(iHeight)) * 64 : i64x(iHeight) * 64 * lUnits / (lAscent + lDescent);
    lEm64 = std::clamp<i64x>(lEm64, 64, 4096 * 64);
    // At 72 dots per inch a point is one pixel, so the size passed is in pixels.
    if (FT_Set_Char_Size(pkFace, 0, FT_F26Dot6(lEm64), 72, 72) != 0)
    {
        FT_Done_Face(pkFace);
        return nullptr;
    }
    Gdi_SFont *pkFont = new Gdi_SFont;
    pkFont->m_pkFace = pkFace;
    pkFont->m_oFamily = oFamily;
    // Pixels of a font-unit length at this size: units * em / unitsPerEm.
    i64x lDen = lUnits * 64;
    if (iHeight > 0)
    {
        // Descent takes what ascent leaves, so the two add up to the height asked for: 16 * 1901 /
        // 2384 rounds up to 13, leaving 3.
        pkFont->m_iAscent = fn_iCeilDiv(i64x(iHeight) * lAscent, lAscent + lDescent);
        pkFont->m_iDescent = iHeight - pkFont->m_iAscent;
    }
    else
    {
        pkFont->m_iAscent = fn_iCeilDiv(lAscent * lEm64, lDen);
        pkFont->m_iDescent = fn_iCeilDiv(lDescent * lEm64, lDen);
    }
    // FreeType's underline position is negative below the baseline, hence the sign change. The
    // floor of 1 keeps the line off the baseline at small sizes.
    pkFont->m_iUnderlinePos = std::max<i32x>(1, fn_iCeilDiv(-i64x(pkFace->underline_position) * lEm64, lDen));
    pkFont->m_iLineThickness = std::max<i32x>(1, i32x(i64x(pkFace->underline_thickness) * lEm64 / lDen));
    pkFont->m_iStrikePos = std::max<i32x>(1, i32x(lStrike * lEm64 / lDen));
    pkFont->m_bEmbolden = bBold && !bBoldFace;
    pkFont->m_bUnderline = _bUnderline;
    pkFont->m_bStrikeOut = _bStrikeOut;
    pkFont->m_bAntiAliased = _bAntiAliased;
    return pkFont;
}

Gdi_SFont *fn_pkStockFont()
{
    // Made on first use, and tried again later if that fails. It joins the live set so that the
    // handle SelectObject returns for it can be selected back.
    Gdi_SState &ro = fn_roState();
    if (!ro.m_pkStockFont)
    {
        ro.m_pkStockFont = fn_pkMakeFont(DEFAULT_CELL_HEIGHT, FW_NORMAL, false, false, true, FALLBACK_FAMILY);
        if (ro.m_pkStockFont)
        {
            ro.m_pkStockFont->m_bStock = true;
            ro.m_oLive.insert(ro.m_pkStockFont);
        }
    }
    return ro.m_pkStockFont;
}

Gdi_SBitmap *fn_pkStockBitmap()
{
    Gdi_SState &ro = fn_roState();
    if (!ro.m_pkStockBitmap)
    {
        ro.m_pkStockBitmap = new Gdi_SBitmap;
        ro.m_pkStockBitmap->m_bStock = true;
        // One pixel, to match the default width and height of 1, so a new context has a real
        // bitmap to draw into.
        ro.m_pkStockBitmap->m_oBits.assign(1, 0);
        ro.m_oLive.insert(ro.m_pkStockBitmap);
    }
    return ro.m_pkStockBitmap;
}

// Text bytes are Windows-1252; 0x80..0x9F differ from Latin-1.
FT_ULong fn_uiCodePoint(ui8x _uc)
{
    static const ui16x s_ausHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (_uc >= 0x80 && _uc < 0xA0)
        return s_ausHigh[_uc - 0x80];
    // Outside that range the byte is already the code point, so 0xE9 gives U+00E9.
    return _uc;
}

// The hinting target must agree with the render mode ExtTextOutA picks from the same flag.
FT_Int32 fn_iLoadFlags(const Gdi_SFont *_pkFont) { return _pkFont->m_bAntiAliased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO; }

// Loads a character's glyph (emboldened when asked); false when FreeType fails.
bool fn_bLoadChar(Gdi_SFont *_pkFont, ui8x _uc)
{
    FT_Face pkFace = _pkFont->m_pkFace;
    // A character the face lacks gives index 0, the face's missing-glyph shape, and is loaded like
    // any other. The result sits in the face's single glyph slot until the next load, so callers
    // use it at once.
    FT_UInt uiGlyph = FT_Get_Char_Index(pkFace, fn_uiCodePoint(_uc));
    if (FT_Load_Glyph(pkFace, uiGlyph, fn_iLoadFlags(_pkFont)) != 0)
        return false;
    // Outline units are 1/64 pixel: one pixel wider, no taller, so the cell height still holds.
    if (_pkFont->m_bEmbolden && pkFace->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_EmboldenXY(&pkFace->glyph->outline, 64, 0);
    return true;
}

// Advance in whole pixels, rounded to nearest: 480 / 64 = 7.5 becomes 8. An emboldened glyph gets
// one more for its added width, and a glyph that fails to load takes no room.
i32x fn_iAdvance(Gdi_SFont *_pkFont, ui8x _uc)
{
    if (!fn_bLoadChar(_pkFont, _uc))
        return 0;
    i32x iAdvance = i32x((_pkFont->m_pkFace->glyph->advance.x + 32) >> 6);
    return _pkFont->m_bEmbolden ? iAdvance + 1 : iAdvance;
}

// COLORREF keeps red in the low byte and the bitmap keeps blue there, so the two swap: 0x0000FF
// becomes 0xFF0000.
ui32x fn_uiPixel(COLORREF _uiColor)
{
    return (_uiColor & 0xFF) << 16 | (_uiColor & 0xFF00) | ((_uiColor >> 16) & 0xFF);
}

// Mixes each channel by coverage, rounded to nearest: 0 returns the background and 255 the
// foreground exactly, while white over black at 128 gives 128.
ui32x fn_uiBlend(ui32x _uiBack, ui32x _uiFore, ui32x _uiCover)
{
    ui32x uiResult = 0;
    for (ui32x uiShift = 0; uiShift < 24; uiShift += 8)
    {
        ui32x uiB = (_uiBack >> uiShift) & 0xFF;
        ui32x uiF = (_uiFore >> uiShift) & 0xFF;
        uiResult |= ((uiB * (255 - _uiCover) + uiF * _uiCover + 127) / 255) << uiShift;
    }
    return uiResult;
}

// Right and bottom are exclusive. Edges are clipped to the bitmap, and an empty or inverted
// rectangle draws nothing. The 64-bit edges let callers add widths without wrapping.
void fn_vFill(Gdi_SBitmap *_pkBitmap, i64x _lLeft, i64x _lTop, i64x _lRight, i64x _lBottom, ui32x _uiPixel)
{
    i64x lL = std::max<i64x>(_lLeft, 0), lT = std::max<i64x>(_lTop, 0);
    i64x lR = std::min<i64x>(_lRight, _pkBitmap->m_iWidth), lB = std::min<i64x>(_lBottom, _pkBitmap->m_iHeight);
    for (i64x lY = lT; lY < lB; lY++)
    {
        ui32x *puiRow = _pkBitmap->m_fn_puiRow(i32x(lY));
        for (i64x lX = lL; lX < lR; lX++)
            puiRow[lX] = _uiPixel;
    }
}

// Clips pixel by pixel, so a glyph partly outside the bitmap still shows its visible part.
void fn_vDrawGlyph(Gdi_SBitmap *_pkBitmap, const FT_Bitmap &_rkGlyph, i64x _lLeft, i64x _lTop, ui32x _uiFore)
{
    for (ui32x uiRow = 0; uiRow < _rkGlyph.rows; uiRow++)
    {
        i64x lY = _lTop + uiRow;
        if (lY < 0 || lY >= _pkBitmap->m_iHeight)
            continue;
        // The pitch is a signed byte distance and may exceed the width, so rows are found through
        // it.
        const ui8x *pucSource = _rkGlyph.buffer + i64x(uiRow) * _rkGlyph.pitch;
        ui32x *puiRow = _pkBitmap->m_fn_puiRow(i32x(lY));
        for (ui32x uiCol = 0; uiCol < _rkGlyph.width; uiCol++)
        {
            i64x lX = _lLeft + uiCol;
            if (lX < 0 || lX >= _pkBitmap->m_iWidth)
                continue;
            // Coverage is brought to 0-255: one bit per pixel, leftmost in the highest bit, or
            // grey scaled by its number of levels. Other pixel modes stay 0 and draw nothing.
            ui32x uiCover = 0;
            if (_rkGlyph.pixel_mode == FT_PIXEL_MODE_MONO)
                uiCover = (pucSource[uiCol >> 3] & (0x80 >> (uiCol & 7))) ? 255 : 0;
            else if (_rkGlyph.pixel_mode == FT_PIXEL_MODE_GRAY)
                uiCover = _rkGlyph.num_grays > 1 ? pucSource[uiCol] * 255u / (_rkGlyph.num_grays - 1) : pucSource[uiCol];
            if (uiCover)
                puiRow[lX] = fn_uiBlend(puiRow[lX], _uiFore, std::min<ui32x>(uiCover, 255));
        }
    }
}

Gdi_SFont *fn_pkFontOf(Gdi_SDC *_pkDC) { return _pkDC->m_pkFont ? _pkDC->m_pkFont : fn_pkStockFont(); }

} // namespace

// The unnamed parameters have no effect on the font.
HFONT CreateFontA(i32x _iHeight, i32x, i32x, i32x, i32x _iWeight, DWORD, DWORD _dwUnderline, DWORD _dwStrikeOut, DWORD, DWORD, DWORD,
                  DWORD _dwQuality, DWORD, LPCSTR _pcFaceName)
{
    Gdi_SState &ro = fn_roState();
    std::lock_guard<std::recursive_mutex> oLock(ro.m_oLock);
    if (fn_bFailNow("CreateFontA"))
        return nullptr;
    // GDI reads at most the face-name field's length.
    char acFace[LF_FACESIZE] = {};
    // Copying one less than the zeroed array's size keeps the terminator. A null name leaves the
    // array empty, which fn_pkMakeFont takes as the fallback family.
    if (_pcFaceName)
        std::strncpy(acFace, _pcFaceName, LF_FACESIZE - 1);
    Gdi_SFont *pkFont = fn_pkMakeFont(_iHeight, _iWeight, _dwUnderline != 0, _dwStrikeOut != 0, _dwQuality != NONANTIALIASED_QUALITY, acFace);
    if (!pkFont)
        return nullptr;
    ro.m_oLive.insert(pkFont);
    // Cast through Gdi_SObject so the handle holds the same address as the live set.
    return reinterpret_cast<HFONT>(static_cast<Gdi_SObject *>(pkFont));
}

HDC CreateCompatibleDC(HDC)
{
    Gdi_SState &ro = fn_roState();
    std::lock_guard<std::recursive_mutex> oLock(ro.m_oLock);
    if (fn_bFailNow("CreateCompatibleDC"))
        return nullptr;
    Gdi_SDC *pkDC = new Gdi_SDC;
    // May be null without fonts on the system; the context is made all the same.
    pkDC->m_pkFont = fn_pkStockFont();
    pkDC->m_pkBitmap = fn_pkStockBitmap();
    ro.m_oLive.insert(pkDC);
    return reinterpret_cast<HDC>(static_cast<Gdi_SObject *>(pkDC));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO *_pkInfo, UINT _uiUsage, void **_ppvBits, HANDLE, DWORD)
{
    Gdi_SState &ro = fn_roState();
    std::lock_guard<std::recursive_mutex> oLock(ro.m_oLock);
    // Cleared first, so a failed call leaves the caller with null.
    if (_ppvBits)
        *_ppvBits = nullptr;
    if (fn_bFailNow("CreateDIBSection") || !_pkInfo || _uiUsage != DIB_RGB_COLORS)
        return nullptr;
    const BITMAPINFOHEADER &rk = _pkInfo->bmiHeader;
    // Widened before the sign change, because the lowest 32-bit value has no positive counterpart.
    i64x lHeight = rk.biHeight < 0 ? -i64x(rk.biHeight) : i64x(rk.biHeight);
    if (rk.biSize < sizeof(BITMAPINFOHEADER) || rk.biWidth <= 0 || rk.biWidth > MAX_DIB_SIDE || lHeight == 0 || lHeight > MAX_DIB_SIDE ||
        rk.biPlanes != 1 || rk.biBitCount != 32 || rk.biCompression != BI_RGB)
        return nullptr;
    Gdi_SBitmap *pkBitmap = new Gdi_SBitmap;
    pkBitmap->m_iWidth = rk.biWidth;
    pkBitmap->m_iHeight = i32x(lHeight);
    // A negative height means the top row comes first in memory.
    pkBitmap->m_bTopDown = rk.biHeight < 0;
    pkBitmap->m_oBits.assign(size_t(rk.biWidth) * size_t(lHeight), 0);
    ro.m_oLive.insert(pkBitmap);
    // The bitmap keeps ownership; the pointer is good until DeleteObject.
    if (_ppvBits)
        *_ppvBits = pkBitmap->m_oBits.data();
    return reinterpret_cast<HBITMAP>(static_cast<Gdi_SObject *>(pkBitmap));
}

HGDIOBJ SelectObject(HDC _hDC, HGDIOBJ _hObject)
{
    Gdi_SState &ro = fn_roState();
    std::lock_guard<std::recursive_mutex> oLock(ro.m_oLock);
    Gdi_SDC *pkDC = fn_pkFind<Gdi_SDC>(_hDC, KIND_DC);
    if (!pkDC)
        return nullptr;
    if (Gdi_SFont *pkFont = fn_pkFind<Gdi_SFont>(_hObject, KIND_FONT))
    {
        // The previous object is returned so that the caller can select it back, which is also how
        // an object is freed for deletion.
        Gdi_SObject *pkOld = pkDC->m_pkFont;
        pkDC->m_pkFont = pkFont;
        return pkOld;
    }
    if (Gdi_SBitmap *pkBitmap = fn_pkFind<Gdi_SBitmap>(_hObject, KIND_BITMAP))
    {
        // A bitmap goes into one memory context at a time.
        if (!pkBitmap->m_bStock)
        {
            for (Gdi_SObject *pk : ro.m_oLive)
            {
                if (pk->m_eKind == KIND_DC && pk != pkDC && static_cast<Gdi_SDC *>(pk)->m_pkBitmap == pkBitmap)
                    return nullptr;
            }
        }
        Gdi_SObject *pkOld = pkDC->m_pkBitmap;
        pkDC->m_pkBitmap = pkBitmap;
        return pkOld;
    }
    return nullptr;
}

COLORREF SetTextColor(HDC _hDC, COLORREF _uiColor)
{
    std::lock_guard<std::recursive_mutex> oLock(fn_roState().m_oLock);
    Gdi_SDC *pkDC = fn_pkFind<Gdi_SDC>(_hDC, KIND_DC);
    if (!pkDC)
        return CLR_INVALID;
    COLORREF uiOld = pkDC->m_uiText;
    // The top byte is dropped, so the old value returned can't be mistaken for CLR_INVALID.
    pkDC->m_uiText = _uiColor & 0xFFFFFF;
    return uiOld;
}

COLORREF SetBkColor(HDC _hDC, COLORREF _uiColor)
{
    std::lock_guard<std::recursive_mutex> oLock(fn_roState().m_oLock);
    Gdi_SDC *pkDC = fn_pkFind<Gdi_SDC>(_hDC, KIND_DC);
    if (!pkDC)
        return CLR_INVALID;
    COLORREF uiOld = pkDC->m_uiBack;
    pkDC->m_uiBack = _uiColor & 0xFFFFFF;
    return uiOld;
}

UINT SetTextAlign(HDC _hDC, UINT _uiAlign)
{
    std::lock_guard<std::recursive_mutex> oLock(fn_roState().m_oLock);
    Gdi_SDC *pkDC = fn_pkFind<Gdi_SDC>(_hDC, KIND_DC);
    if (!pkDC)
        return GDI_ERROR;
    UINT uiOld = pkDC->m_uiAlign;
    pkDC->m_uiAlign = _uiAlign;
    return uiOld;
}

BOOL GetTextExtentPoint32A(HDC _hDC, LPCSTR _pcText, i32x _iCount, SIZE *_pkSize)
{
    std::lock_guard<std::recursive_mutex> oLock(fn_roState().m_oLock);
    Gdi_SDC *pkDC = fn_pkFind<Gdi_SDC>(_hDC, KIND_DC);
    Gdi_SFont *pkFont = pkDC ? fn_pkFontOf(pkDC) : nullptr;
    if (!pkFont || !_pkSize || _iCount < 0 || (_iCount > 0 && !_pcText))
        return FALSE;
    i64x lWidth = 0;
    // Adds the same advances ExtTextOutA uses when it gets no _piDx, so measured and drawn widths
    // agree.
    for (i32x i = 0; i < _iCount; i++)
        lWidth += fn_iAdvance(pkFont, ui8x(_pcText[i]));
    _pkSize->cx = LONG(std::min<i64x>(lWidth, 0x7FFFFFFF));
    _pkSize->cy = pkFont->m_iAscent + pkFont->m_iDescent;
    return TRUE;
}

BOOL ExtTextOutA(HDC _hDC, i32x _iX, i32x _iY, UINT _uiOptions, const RECT *_pkRect, LPCSTR _pcText, UINT _uiCount, const INT *_piDx)
{
    std::lock_guard<std::recursive_mutex> oLock(fn_roState().m_oLock);
    Gdi_SDC *pkDC = fn_pkFind<Gdi_SDC>(_hDC, KIND_DC);
    Gdi_SFont *pkFont = pkDC ? fn_pkFontOf(pkDC) : nullptr;
    if (!pkFont || (_uiCount > 0 && !_pcText))
        return FALSE;
    Gdi_SBitmap *pkBitmap = pkDC->m_pkBitmap;
    ui32x uiBack = fn_uiPixel(pkDC->m_uiBack);
    ui32x uiFore = fn_uiPixel(pkDC->m_uiText);
    if ((_uiOptions & ETO_OPAQUE) && _pkRect)
        fn_vFill(pkBitmap, _pkRect->left, _pkRect->top, _pkRect->right, _pkRect->bottom, uiBack);
    i64x lTop = _iY;
    // TA_BASELINE contains the TA_BOTTOM bit, so the whole mask is compared. With ascent 13 and y
    // 100, the top is 87 here and 100 otherwise.
    if ((pkDC->m_uiAlign & TA_BASELINE) == TA_BASELINE)
        lTop -= pkFont->m_iAscent;
    i64x lBaseline = lTop + pkFont->m_iAscent;
    // Advances are gathered first because the background must cover the full width before any
    // glyph is drawn; filling cell by cell would cut off glyphs that reach into the next cell.
    std::vector<i32x> oAdvances(_uiCount);
    i64x lWidth = 0;
    for (UINT ui = 0; ui < _uiCount; ui++)
    {
        oAdvances[ui] = _piDx ? _piDx[ui] : fn_iAdvance(pkFont, ui8x(_pcText[ui]));
        lWidth += oAdvances[ui];
    }
    // The background mode is opaque: the text's cell takes the background colour.
    fn_vFill(pkBitmap, _iX, lTop, _iX + lWidth, lBaseline + pkFont->m_iDescent, uiBack);
    FT_Render_Mode eMode = pkFont->m_bAntiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    i64x lPen = _iX;
    for (UINT ui = 0; ui < _uiCount; ui++)
    {
        // A glyph that can't be loaded or rendered is left out, but the pen still moves on.
        if (fn_bLoadChar(pkFont, ui8x(_pcText[ui])) && FT_Render_Glyph(pkFont->m_pkFace->glyph, eMode) == 0)
        {
            FT_GlyphSlot pkSlot = pkFont->m_pkFace->glyph;
            // bitmap_top counts upwards from the baseline while rows count down, so it is
            // subtracted.
            fn_vDrawGlyph(pkBitmap, pkSlot->bitmap, lPen + pkSlot->bitmap_left, lBaseline - pkSlot->bitmap_top, uiFore);
        }
        lPen += oAdvances[ui];
    }
    if (pkFont->m_bUnderline)
    {
        i64x lY = lBaseline + pkFont->m_iUnderlinePos;
        fn_vFill(pkBitmap, _iX, lY, _iX + lWidth, lY + pkFont->m_iLineThickness, uiFore);
    }
    if (pkFont->m_bStrikeOut)
    {
        i64x lY = lBaseline - pkFont->m_iStrikePos;
        fn_vFill(pkBitmap, _iX, lY, _iX + lWidth, lY + pkFont->m_iLineThickness, uiFore);
    }
    return TRUE;
}

BOOL DeleteObject(HGDIOBJ _hObject)
{
    Gdi_SState &ro = fn_roState();
    std::lock_guard<std::recursive_mutex> oLock(ro.m_oLock);
    // Only fonts and bitmaps are accepted; a context's handle finds neither and gives FALSE.
    Gdi_SObject *pkObject = fn_pkFind<Gdi_SFont>(_hObject, KIND_FONT);
    if (!pkObject)
        pkObject = fn_pkFind<Gdi_SBitmap>(_hObject, KIND_BITMAP);
    if (!pkObject)
        return FALSE;
    if (pkObject->m_bStock)
        return TRUE;
    // An object still selected in any context stays alive, as that context would keep a dangling
    // pointer.
    for (Gdi_SObject *pk : ro.m_oLive)
    {
        Gdi_SDC *pkDC = pk->m_eKind == KIND_DC ? static_cast<Gdi_SDC *>(pk) : nullptr;
        if (pkDC && (static_cast<Gdi_SObject *>(pkDC->m_pkFont) == pkObject || static_cast<Gdi_SObject *>(pkDC->m_pkBitmap) == pkObject))
            return FALSE;
    }
    ro.m_oLive.erase(pkObject);
    delete pkObject;
    return TRUE;
}

BOOL DeleteDC(HDC _hDC)
{
    Gdi_SState &ro = fn_roState();
    std::lock_guard<std::recursive_mutex> oLock(ro.m_oLock);
    Gdi_SDC *pkDC = fn_pkFind<Gdi_SDC>(_hDC, KIND_DC);
    if (!pkDC)
        return FALSE;
    // The selected font and bitmap are not deleted with the context; they are merely free to be
    // deleted now.
    ro.m_oLive.erase(pkDC);
    delete pkDC;
    return TRUE;
}

void Plat_fn_vGdiFailNext(const char *_szCall)
{
    std::lock_guard<std::recursive_mutex> oLock(fn_roState().m_oLock);
    // Takes effect for CreateFontA, CreateCompatibleDC and CreateDIBSection, which ask
    // fn_bFailNow; the name stays armed until that call comes.
    if (_szCall)
        fn_roState().m_oFailNext.insert(_szCall);
}

ui32x Plat_fn_uiGdiLiveObjects()
{
    Gdi_SState &ro = fn_roState();
    std::lock_guard<std::recursive_mutex> oLock(ro.m_oLock);
    ui32x uiCount = 0;
    for (Gdi_SObject *pk : ro.m_oLive)
        uiCount += pk->m_bStock ? 0 : 1;
    return uiCount;
}

const char *Plat_fn_szGdiFontFamily(HFONT _hFont)
{
    std::lock_guard<std::recursive_mutex> oLock(fn_roState().m_oLock);
    Gdi_SFont *pkFont = fn_pkFind<Gdi_SFont>(_hFont, KIND_FONT);
    // The text belongs to the font and goes with it. An unknown handle gives an empty string.
    return pkFont ? pkFont->m_oFamily.c_str() : "";
}
