// The GDI stand-in: face choice and fall-back, heights, extents, opaque text in a top-down
// DIB, handle checks and the release of every object.
#include "platform/Plat_Gdi.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace
{
// Fixes the arguments the tests don't vary; the zeros leave width, angles, italic and strikeout at
// their defaults. The caller owns the font and must delete it, after selecting it out of any
// device context.
HFONT fn_hFont(i32x _iHeight, const char *_pcFace, bool _bAntiAliased = true, i32x _iWeight = FW_NORMAL, bool _bUnderline = false)
{
    return CreateFontA(_iHeight, 0, 0, 0, _iWeight, 0, _bUnderline, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       _bAntiAliased ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY, VARIABLE_PITCH, _pcFace);
}

// A memory device context with a 32-bit bitmap selected into it, whose pixels a test can read
// directly.
struct Canvas
{
    HDC m_hDC = nullptr;
    HBITMAP m_hBitmap = nullptr;
    // Points into the bitmap's own memory, so it is valid only until the bitmap is deleted.
    ui32x *m_puiBits = nullptr;
    i32x m_iWidth, m_iHeight;
    HGDIOBJ m_hOldBitmap = nullptr;
    Canvas(i32x _iWidth, i32x _iHeight) : m_iWidth(_iWidth), m_iHeight(_iHeight)
    {
        m_hDC = CreateCompatibleDC(nullptr);
        BITMAPINFO kInfo = {};
        // The negative height makes the bitmap top-down, so row 0 is the top one. At 32 bits per
        // pixel rows need no padding, which lets At step by the width alone.
        kInfo.bmiHeader = {40, _iWidth, -_iHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void *pvBits = nullptr;
        m_hBitmap = CreateDIBSection(m_hDC, &kInfo, DIB_RGB_COLORS, &pvBits, nullptr, 0);
        m_puiBits = static_cast<ui32x *>(pvBits);
        m_hOldBitmap = SelectObject(m_hDC, m_hBitmap);
    }
    ~Canvas()
    {
        // The order matters: an object still selected can't be deleted, so the first bitmap goes
        // back in before this one is released, and the context goes last.
        SelectObject(m_hDC, m_hOldBitmap);
        DeleteObject(m_hBitmap);
        DeleteDC(m_hDC);
    }
    // There is no range check; callers must stay within the width and height.
    ui32x At(i32x _iX, i32x _iY) const { return m_puiBits[_iY * m_iWidth + _iX]; }
};
} // namespace

TEST(PlatGdi, FacesFallBackToDejaVuSans)
{
    struct Case
    {
        const char *m_pcFace;
        const char *m_pcFamily;
    };
    // Names match whatever their case and come back in the font's own spelling. An unknown, empty
    // or null name still yields a font, the fall-back, rather than a failure.
    const Case akCases[] = {
        {"DejaVu Serif", "DejaVu Serif"},
        {"dejavu sans mono", "DejaVu Sans Mono"},
        {"Arial Made Up Face", "DejaVu Sans"},
        {"", "DejaVu Sans"},
        {nullptr, "DejaVu Sans"},
    };
    for (const Case &rk : akCases)
    {
        HFONT hFont = fn_hFont(-12, rk.m_pcFace);
        ASSERT_NE(hFont, nullptr) << (rk.m_pcFace ? rk.m_pcFace : "null");
        EXPECT_STREQ(Plat_fn_szGdiFontFamily(hFont), rk.m_pcFamily);
        EXPECT_TRUE(DeleteObject(hFont));
    }
}

TEST(PlatGdi, HeightsAndExtents)
{
    Canvas kCanvas(64, 64);
    struct Case
    {
        i32x m_iHeight;
        i32x m_iMinCell, m_iMaxCell;
    };
    // A positive height is the cell; a negative one the em, whose cell is a little taller.
    const Case akCases[] = {{20, 20, 20}, {33, 33, 33}, {-20, 21, 27}, {-12, 12, 17}};
    for (const Case &rk : akCases)
    {
        HFONT hFont = fn_hFont(rk.m_iHeight, "DejaVu Sans");
        HGDIOBJ hOld = SelectObject(kCanvas.m_hDC, hFont);
        // A new context already has a font selected, so the previous handle is never null here. It
        // is kept to be put back before the delete.
        ASSERT_NE(hOld, nullptr);
        SIZE kSize = {};
        ASSERT_TRUE(GetTextExtentPoint32A(kCanvas.m_hDC, "X", 1, &kSize));
        EXPECT_GE(kSize.cy, rk.m_iMinCell);
        EXPECT_LE(kSize.cy, rk.m_iMaxCell);
        EXPECT_GT(kSize.cx, 0);
        // The extent of a text is the sum of its characters' extents.
        SIZE kA = {}, kB = {}, kAB = {};
        GetTextExtentPoint32A(kCanvas.m_hDC, "W", 1, &kA);
        GetTextExtentPoint32A(kCanvas.m_hDC, "i", 1, &kB);
        GetTextExtentPoint32A(kCanvas.m_hDC, "Wi", 2, &kAB);
        // Holds only if no kerning is applied between the two letters. The next check, W wider
        // than i, shows that the widths are proportional.
        EXPECT_EQ(kAB.cx, kA.cx + kB.cx);
        EXPECT_GT(kA.cx, kB.cx);
        // The refused delete must leave the font intact: once it is deselected, the same call
        // succeeds.
        EXPECT_FALSE(DeleteObject(hFont)); // still selected
        SelectObject(kCanvas.m_hDC, hOld);
        EXPECT_TRUE(DeleteObject(hFont));
    }
}

TEST(PlatGdi, OpaqueTextDrawsInsideItsCell)
{
    for (bool bAntiAliased : {true, false})
    {
        // A new canvas for each pass, so ink from the smoothed text can't be counted in the
        // unsmoothed one.
        Canvas kCanvas(64, 32);
        HFONT hFont = fn_hFont(-20, "DejaVu Sans", bAntiAliased);
        HGDIOBJ hOld = SelectObject(kCanvas.m_hDC, hFont);
        SetTextColor(kCanvas.m_hDC, RGB(255, 255, 255));
        SetBkColor(kCanvas.m_hDC, RGB(0, 0, 0));
        // With this alignment the point (10, 4) given below is the top left corner of the text
        // cell, which the inside test relies on.
        SetTextAlign(kCanvas.m_hDC, TA_LEFT | TA_TOP);
        SIZE kSize = {};
        GetTextExtentPoint32A(kCanvas.m_hDC, "M", 1, &kSize);
        ASSERT_TRUE(ExtTextOutA(kCanvas.m_hDC, 10, 4, ETO_OPAQUE, nullptr, "M", 1, nullptr));
        ui32x uiInk = 0, uiOutside = 0;
        bool bGrey = false;
        for (i32x iY = 0; iY < 32; iY++)
        {
            for (i32x iX = 0; iX < 64; iX++)
            {
                ui32x uiPixel = kCanvas.At(iX, iY);
                // The measured extent sets the cell, with right and bottom edges excluded: a width
                // of 17 would cover columns 10 to 26. The opaque background is black, so filling
                // it adds no ink.
                bool bInside = iX >= 10 && iX < 10 + kSize.cx && iY >= 4 && iY < 4 + kSize.cy;
                if (uiPixel && !bInside)
                    uiOutside++;
                if (uiPixel && bInside)
                    uiInk++;
                // White on black: the three channels are equal, the top byte is left alone.
                EXPECT_EQ(uiPixel & 0xFF, (uiPixel >> 8) & 0xFF);
                EXPECT_EQ(uiPixel >> 24, 0u);
                // A channel strictly between 0 and 255 comes only from smoothed edges, so grey
                // must appear with anti-aliasing and be absent without it.
                bGrey = bGrey || ((uiPixel & 0xFF) != 0 && (uiPixel & 0xFF) != 0xFF);
            }
        }
        EXPECT_GT(uiInk, 20u);
        EXPECT_EQ(uiOutside, 0u);
        EXPECT_EQ(bGrey, bAntiAliased);
        SelectObject(kCanvas.m_hDC, hOld);
        DeleteObject(hFont);
    }
}

TEST(PlatGdi, BadHandlesAndArgumentsAreRefused)
{
    // Taken before anything is created and compared at the end, so an object left behind by any
    // step in between shows up.
    const ui32x uiLive = Plat_fn_uiGdiLiveObjects();
    int iNotAnObject = 0;
    // A valid, non-null address that is no GDI object: the calls must recognise their own handles,
    // as a test for null would let this one through.
    HDC hBad = reinterpret_cast<HDC>(&iNotAnObject);
    SIZE kSize;
    EXPECT_FALSE(GetTextExtentPoint32A(hBad, "A", 1, &kSize));
    EXPECT_FALSE(ExtTextOutA(hBad, 0, 0, 0, nullptr, "A", 1, nullptr));
    EXPECT_EQ(SetTextColor(hBad, 0), CLR_INVALID);
    EXPECT_EQ(SetTextAlign(nullptr, 0), GDI_ERROR);
    EXPECT_EQ(SelectObject(hBad, nullptr), nullptr);
    EXPECT_FALSE(DeleteDC(hBad));
    EXPECT_FALSE(DeleteObject(&iNotAnObject));

    HDC hDC = CreateCompatibleDC(nullptr);
    struct Case
    {
        LONG m_lWidth, m_lHeight;
        WORD m_usBits;
        DWORD m_uiCompression;
    };
    // Each row breaks one thing: no width, no height, 24 bits, another compression, too wide, too
    // tall. The last height is negative, so the size limit has to apply to top-down bitmaps too.
    const Case akBad[] = {{0, 4, 32, BI_RGB}, {4, 0, 32, BI_RGB}, {4, 4, 24, BI_RGB}, {4, 4, 32, 3}, {100000, 4, 32, BI_RGB}, {4, -100000, 32, BI_RGB}};
    for (const Case &rk : akBad)
    {
        BITMAPINFO kInfo = {};
        kInfo.bmiHeader = {40, rk.m_lWidth, rk.m_lHeight, 1, rk.m_usBits, rk.m_uiCompression, 0, 0, 0, 0, 0};
        // Starts out non-null, so the null found afterwards proves that the failed call cleared
        // it.
        void *pvBits = &iNotAnObject;
        EXPECT_EQ(CreateDIBSection(hDC, &kInfo, DIB_RGB_COLORS, &pvBits, nullptr, 0), nullptr);
        EXPECT_EQ(pvBits, nullptr);
    }
    // A text drawn far outside the bitmap is clipped, not written.
    {
        // The inner scope releases this canvas before the live objects are counted.
        Canvas kCanvas(8, 8);
        EXPECT_TRUE(ExtTextOutA(kCanvas.m_hDC, -5000, 7, 0, nullptr, "MMMM", 4, nullptr));
        // 0x7FFFFF00 is only 255 below the largest signed 32-bit number, so adding offsets to the
        // position comes close to overflow. Text that is wholly clipped still counts as success.
        EXPECT_TRUE(ExtTextOutA(kCanvas.m_hDC, 0x7FFFFF00, 0x7FFFFF00, 0, nullptr, "MMMM", 4, nullptr));
    }
    // The forced failure applies to one call: the next font is refused and the one after it is
    // created normally.
    Plat_fn_vGdiFailNext("CreateFontA");
    EXPECT_EQ(fn_hFont(-12, "DejaVu Sans"), nullptr);
    HFONT hFont = fn_hFont(-12, "DejaVu Sans");
    EXPECT_NE(hFont, nullptr);
    EXPECT_TRUE(DeleteObject(hFont));
    EXPECT_TRUE(DeleteDC(hDC));
    EXPECT_EQ(Plat_fn_uiGdiLiveObjects(), uiLive);
}
