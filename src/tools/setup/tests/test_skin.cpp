// The skin model: tiles, the region from a transparent colour, colours and offsets per state,
// hover and the cached parent copy.
#include "tools/setup/SU_Skin.h"
#include <gtest/gtest.h>

namespace
{
// Builds a bitmap of one solid colour as the starting point for the tests, with the rows stored
// one stride apart and y = 0 first.
SU_SBitmap Bitmap(i32x _iWidth, i32x _iHeight, COLORREF _uiColour)
{
    SU_SBitmap oBitmap;
    oBitmap.m_iWidth = _iWidth;
    oBitmap.m_iHeight = _iHeight;
    // The stride comes from SU_SBitmap itself instead of 3 * width, so that the helper stays right
    // when rows carry padding bytes.
    i32x iStride = SU_SBitmap::s_fn_iStride(_iWidth);
    oBitmap.m_oPixels.assign(size_t(iStride) * size_t(_iHeight), 0);
    for (i32x y = 0; y < _iHeight; ++y)
        for (i32x x = 0; x < _iWidth; ++x)
        {
            ui8x *p = &oBitmap.m_oPixels[size_t(y) * size_t(iStride) + size_t(x) * 3];
            // Pixels are stored as blue, green, red, the reverse of the argument order of RGB().
            p[0] = GetBValue(_uiColour), p[1] = GetGValue(_uiColour), p[2] = GetRValue(_uiColour);
        }
    return oBitmap;
}

// Must compute the address exactly as Bitmap does, stride included. It does no range check, so the
// caller keeps x and y inside the bitmap.
void SetPixel(SU_SBitmap &_roBitmap, i32x _iX, i32x _iY, COLORREF _uiColour)
{
    ui8x *p = &_roBitmap.m_oPixels[size_t(_iY) * size_t(SU_SBitmap::s_fn_iStride(_roBitmap.m_iWidth)) + size_t(_iX) * 3];
    p[0] = GetBValue(_uiColour), p[1] = GetGValue(_uiColour), p[2] = GetRValue(_uiColour);
}
} // namespace

TEST(SkinDialog, TilesFromTheTopLeftCornerAfterTheFill)
{
    SU_SBitmap oBitmap = Bitmap(40, 30, RGB(1, 2, 3));
    SkinDialog oSkin;
    ASSERT_TRUE(oSkin.m_fn_bSetBitmap(&oBitmap));
    SU_SBackground oBackground = oSkin.m_fn_oEraseBackground(100, 30, RGB(9, 9, 9));
    EXPECT_EQ(oBackground.m_uiFill, RGB(9, 9, 9));
    ASSERT_EQ(oBackground.m_oBlits.size(), 3u) << "100 wide: 0, 40, 80";
    EXPECT_EQ(oBackground.m_oBlits[2].m_oDest.left, 80);
    // The last column starts at 80 and keeps its full width of 40, so its right edge lies at 120,
    // past the 100 asked for: tiles are not cut to the area.
    EXPECT_EQ(oBackground.m_oBlits[2].m_oDest.right, 120);
    // A width of 80 is exactly two tiles and must not add an empty third column, while a height of
    // 61 needs rows at 0, 30 and 60, the last for a single line of pixels.
    EXPECT_EQ(oSkin.m_fn_oEraseBackground(80, 61, 0).m_oBlits.size(), 6u) << "two columns, three rows";
    EXPECT_TRUE(oSkin.m_fn_bRepaintOnSize());
    ASSERT_TRUE(oSkin.m_fn_bSetBitmap(&oBitmap, SU_NO_TRANSPARENT_COLOUR, SkinDialog::eMode_Center));
    SU_SBackground oCentred = oSkin.m_fn_oEraseBackground(100, 50, 0);
    ASSERT_EQ(oCentred.m_oBlits.size(), 1u);
    // Centred placement halves the space left over: (100 - 40) / 2 = 30 across and (50 - 30) / 2 =
    // 10 down.
    EXPECT_EQ(oCentred.m_oBlits[0].m_oDest.left, 30);
    EXPECT_EQ(oCentred.m_oBlits[0].m_oDest.top, 10);
}

TEST(SkinDialog, RegionLeavesOutExactlyTheTransparentColour)
{
    SU_SBitmap oBitmap = Bitmap(5, 3, RGB(200, 0, 0));
    SetPixel(oBitmap, 1, 0, RGB(255, 0, 255));
    SetPixel(oBitmap, 4, 2, RGB(255, 0, 255));
    SetPixel(oBitmap, 2, 1, RGB(255, 0, 254)); // one step off: kept
    SkinDialog oSkin;
    ASSERT_TRUE(oSkin.m_fn_bSetBitmap(&oBitmap, RGB(255, 0, 255)));
    EXPECT_TRUE(oSkin.m_fn_bHasRegion());
    EXPECT_EQ(oSkin.m_fn_iGetRemovedPixels(), 2);
    EXPECT_FALSE(oSkin.m_fn_bIsInRegion(1, 0));
    EXPECT_FALSE(oSkin.m_fn_bIsInRegion(4, 2));
    EXPECT_TRUE(oSkin.m_fn_bIsInRegion(2, 1));
    // The bitmap is 5 wide, so x = 5 is the first column past its right edge.
    EXPECT_FALSE(oSkin.m_fn_bIsInRegion(5, 0)) << "outside the bitmap";
    // A new bitmap releases the region; a bitmap that cannot be read clears everything.
    ASSERT_TRUE(oSkin.m_fn_bSetBitmap(&oBitmap));
    EXPECT_FALSE(oSkin.m_fn_bHasRegion());
    SU_SBitmap oShort = oBitmap;
    // Ten bytes do not even hold the first row, which needs 5 * 3 = 15, so the size check has to
    // refuse the bitmap.
    oShort.m_oPixels.resize(10);
    EXPECT_FALSE(oSkin.m_fn_bSetBitmap(&oShort, RGB(255, 0, 255)));
    // The refused call also drops the good bitmap set before it; the skin does not fall back to
    // the earlier one.
    EXPECT_FALSE(oSkin.m_fn_bHasBitmap());
    EXPECT_FALSE(oSkin.m_fn_bHasRegion());
    EXPECT_TRUE(oSkin.m_fn_oEraseBackground(10, 10, 0).m_oBlits.empty());
}

TEST(SkinDialog, PressMovesTheWindowOnlyWhileDragging)
{
    SkinDialog oSkin;
    EXPECT_FALSE(oSkin.m_fn_bPressMovesWindow());
    oSkin.m_fn_vSetDragging(true);
    EXPECT_TRUE(oSkin.m_fn_bPressMovesWindow());
}

TEST(SkinButton, ColoursAndOffsetsPerState)
{
    SkinButton oButton(15, true);
    // Each state gets a fill of 1 to 4 and a text colour of ten times that, so a mix-up of states
    // or of the two colours shows in the values.
    oButton.m_fn_vSetColour(SU_eColour_Normal, 1, 10);
    oButton.m_fn_vSetColour(SU_eColour_Hover, 2, 20);
    oButton.m_fn_vSetColour(SU_eColour_Focus, 3, 30);
    oButton.m_fn_vSetColour(SU_eColour_Disabled, 4, 40);
    struct SCase
    {
        // The first three are passed to m_fn_oDraw; hover is state inside the button and is set
        // through the mouse events.
        bool m_bPressed, m_bFocused, m_bDisabled, m_bHover;
        COLORREF m_uiFill, m_uiText;
        LONG m_iOffset;
        bool m_bFocusRect;
    };
    // Pressing has no colours of its own: the second case takes the hover pair 2 and 20 and moves
    // the text by one pixel.
    const SCase a_oCases[] = {
        {false, false, false, false, 1, 10, 0, false},
        {true, false, false, false, 2, 20, 1, false},
        {false, true, false, false, 3, 30, 0, true},
        {false, true, false, true, 2, 20, 0, true}, // hover wins over focus
        {true, false, true, true, 4, 40, 0, false}, // disabled wins over pressing and hover
    };
    for (const SCase &roCase : a_oCases)
    {
        // One button serves all the cases, so hover is set or cleared explicitly each time;
        // otherwise the fourth case would leak into the next.
        if (roCase.m_bHover)
            oButton.m_fn_bOnMouseMove();
        else
            oButton.m_fn_bOnMouseLeave();
        SU_SButtonDraw oDraw = oButton.m_fn_oDraw(roCase.m_bPressed, roCase.m_bFocused, roCase.m_bDisabled);
        EXPECT_EQ(oDraw.m_uiFill, roCase.m_uiFill);
        EXPECT_EQ(oDraw.m_uiText, roCase.m_uiText);
        EXPECT_EQ(oDraw.m_oTextOffset.x, roCase.m_iOffset);
        EXPECT_EQ(oDraw.m_oTextOffset.y, roCase.m_iOffset);
        EXPECT_EQ(oDraw.m_bFocusRect, roCase.m_bFocusRect);
        EXPECT_TRUE(oDraw.m_bBorder);
    }
    // Flat: no border, no focus rectangle; a label's press offset of (0, 0).
    oButton.m_fn_vSetFlat(true);
    oButton.m_fn_vSetPressOffset(0, 0);
    // Pressed and focused would otherwise give a shifted text and a focus rectangle, so this call
    // shows that the flat style and the offset of 0 override both.
    SU_SButtonDraw oFlat = oButton.m_fn_oDraw(true, true, false);
    EXPECT_FALSE(oFlat.m_bBorder);
    EXPECT_FALSE(oFlat.m_bFocusRect);
    EXPECT_EQ(oFlat.m_oTextOffset.x, 0);
    EXPECT_EQ(oFlat.m_oFont, "Arial");
    EXPECT_EQ(oFlat.m_iFontHeight, 15);
    // A change of the system colours brings the defaults back.
    oButton.m_fn_vOnSysColorChange();
    // The text colours set above, 10 for normal and 40 for disabled, are gone.
    EXPECT_EQ(oButton.m_fn_oDraw(false, false, false).m_uiText, SU_COLOUR_BUTTON_TEXT);
    EXPECT_EQ(oButton.m_fn_oDraw(false, false, true).m_uiText, SU_COLOUR_GRAY_TEXT);
}

TEST(SkinButton, HoverAsksForOneLeaveNotificationAndEveryLossClearsIt)
{
    SkinButton oButton(14, false);
    EXPECT_TRUE(oButton.m_fn_bOnMouseMove());
    EXPECT_FALSE(oButton.m_fn_bOnMouseMove()) << "already hovered: no repaint, no second request";
    // Two moves have been sent, but only the one that started the hover counts as a request.
    EXPECT_EQ(oButton.m_fn_iGetLeaveRequests(), 1);
    // All five handlers share one signature, so a single loop can run each of them through the
    // same check.
    for (bool (SkinButton::*pfnLoss)() : {&SkinButton::m_fn_bOnMouseLeave, &SkinButton::m_fn_bOnKillFocus, &SkinButton::m_fn_bOnActivate,
                                          &SkinButton::m_fn_bOnEnable, &SkinButton::m_fn_bOnCancelMode})
    {
        // Hovers again because the previous pass cleared it; on the first pass the button is still
        // hovered and this changes nothing.
        oButton.m_fn_bOnMouseMove();
        EXPECT_TRUE((oButton.*pfnLoss)());
        EXPECT_FALSE(oButton.m_fn_bIsHovered());
        EXPECT_FALSE((oButton.*pfnLoss)()) << "nothing to repaint twice";
    }
}

TEST(SkinButton, TransparentButtonsCopyTheParentOnceUntilColoursChange)
{
    SkinButton oButton(14, false);
    oButton.m_fn_vSetTransparent(true);
    // The draw that asks for the copy also records it as taken, so the order of these calls
    // matters: the next draw only reuses it.
    EXPECT_TRUE(oButton.m_fn_oDraw(false, false, false).m_bTakeParentCopy);
    SU_SButtonDraw oSecond = oButton.m_fn_oDraw(false, false, false);
    EXPECT_TRUE(oSecond.m_bCopyParent);
    EXPECT_FALSE(oSecond.m_bTakeParentCopy);
    // The cached copy would still show the old colours, so the next draw has to ask for a new one.
    oButton.m_fn_vOnSysColorChange();
    EXPECT_TRUE(oButton.m_fn_oDraw(false, false, false).m_bTakeParentCopy);
}

TEST(SkinButton, CheckModeTogglesOnClick)
{
    SkinButton oButton(14, false);
    oButton.m_fn_vOnClick();
    // Without check mode a click leaves the checked state alone.
    EXPECT_FALSE(oButton.m_fn_bIsChecked());
    oButton.m_fn_vSetCheckMode(true);
    oButton.m_fn_vOnClick();
    EXPECT_TRUE(oButton.m_fn_bIsChecked());
    oButton.m_fn_vOnClick();
    EXPECT_FALSE(oButton.m_fn_bIsChecked());
}
