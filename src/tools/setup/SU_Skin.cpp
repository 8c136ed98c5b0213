// The skin model of Setup's dialog and buttons.
#include "tools/setup/SU_Skin.h"
#include <algorithm>

// Keeps the state of a skinned dialog and its buttons and works out what a paint would consist of,
// without drawing anything. SkinDialog checks a bitmap, can derive a per-pixel region from one
// colour and turns a client size into a list of copies. SkinButton gathers text, colours, font and
// mouse state, which m_fn_oDraw resolves into one description. Pixel reads are not range-checked,
// so they rely on m_fn_bSetBitmap having checked the bitmap's size first.
COLORREF SU_SBitmap::m_fn_uiGetPixel(i32x _iX, i32x _iY) const
{
    size_t uiAt = size_t(_iY) * size_t(s_fn_iStride(m_iWidth)) + size_t(_iX) * 3;
    return RGB(m_oPixels[uiAt + 2], m_oPixels[uiAt + 1], m_oPixels[uiAt]);
}

bool SkinDialog::m_fn_bSetBitmap(const SU_SBitmap *_poBitmap, COLORREF _uiTransparent, EMode _eMode)
{
    // The old state is cleared before the checks, so a rejected bitmap leaves no region behind
    // that belongs to another one.
    m_poBitmap = nullptr;
    m_oRegion.clear();
    m_iRemoved = 0;
    m_eMode = _eMode;
    // The pixel data must cover stride times height, 1352 * 323 = 436696 bytes for a 450x323
    // bitmap. The limit of 0x4000 per side keeps the stride arithmetic far from overflow.
    if (!_poBitmap || _poBitmap->m_iWidth <= 0 || _poBitmap->m_iHeight <= 0 || _poBitmap->m_iWidth > 0x4000 ||
        _poBitmap->m_iHeight > 0x4000 ||
        _poBitmap->m_oPixels.size() < size_t(SU_SBitmap::s_fn_iStride(_poBitmap->m_iWidth)) * size_t(_poBitmap->m_iHeight))
        return false;
    // Only the pointer is kept, so the caller must keep the bitmap alive and unchanged while it is
    // set.
    m_poBitmap = _poBitmap;
    if (_uiTransparent == SU_NO_TRANSPARENT_COLOUR)
        return true;
    m_oRegion.assign(size_t(_poBitmap->m_iWidth) * size_t(_poBitmap->m_iHeight), true);
    for (i32x y = 0; y < _poBitmap->m_iHeight; ++y)
        for (i32x x = 0; x < _poBitmap->m_iWidth; ++x)
            if (_poBitmap->m_fn_uiGetPixel(x, y) == _uiTransparent)
            {
                // The region has one entry per pixel and no row padding, so it is indexed by
                // width, not by stride.
                m_oRegion[size_t(y) * size_t(_poBitmap->m_iWidth) + size_t(x)] = false;
                ++m_iRemoved;
            }
    return true;
}

bool SkinDialog::m_fn_bIsInRegion(i32x _iX, i32x _iY) const
{
    // Without a region even points outside the bitmap count as inside. A non-empty region implies
    // a bitmap, which is why m_poBitmap needs no null check below.
    if (m_oRegion.empty())
        return true;
    if (_iX < 0 || _iY < 0 || _iX >= m_poBitmap->m_iWidth || _iY >= m_poBitmap->m_iHeight)
        return false;
    return m_oRegion[size_t(_iY) * size_t(m_poBitmap->m_iWidth) + size_t(_iX)];
}

SU_SBackground SkinDialog::m_fn_oEraseBackground(i32x _iClientWidth, i32x _iClientHeight, COLORREF _uiBackground) const
{
    SU_SBackground oBackground = {_uiBackground, {}};
    if (!m_poBitmap || _iClientWidth <= 0 || _iClientHeight <= 0)
        return oBackground;
    i32x iWidth = m_poBitmap->m_iWidth, iHeight = m_poBitmap->m_iHeight;
    RECT oWhole = {0, 0, iWidth, iHeight};
    switch (m_eMode)
    {
    case eMode_Tile:
        // Tiles keep their full size and may reach past the client area. A 500x400 client with a
        // 450x323 bitmap gets four copies, the last ending at 900x646.
        for (i32x y = 0; y < _iClientHeight; y += iHeight)
            for (i32x x = 0; x < _iClientWidth; x += iWidth)
                oBackground.m_oBlits.push_back({{x, y, x + iWidth, y + iHeight}, oWhole});
        break;
    case eMode_Center:
    {
        // A client smaller than the bitmap gives a negative origin, for example (300 - 450) / 2 =
        // -75, so both edges are cut equally.
        i32x x = (_iClientWidth - iWidth) / 2, y = (_iClientHeight - iHeight) / 2;
        oBackground.m_oBlits.push_back({{x, y, x + iWidth, y + iHeight}, oWhole});
        break;
    }
    case eMode_Stretch:
        oBackground.m_oBlits.push_back({{0, 0, _iClientWidth, _iClientHeight}, oWhole});
        break;
    case eMode_Corner:
        oBackground.m_oBlits.push_back({oWhole, oWhole});
        break;
    }
    return oBackground;
}

// The colour arrays have no initialisers, so they are filled here before anything can read them.
SkinButton::SkinButton(i32x _iFontHeight, bool _bBold) : m_iFontHeight(_iFontHeight), m_bBold(_bBold) { m_fn_vSetDefaultColours(); }

void SkinButton::m_fn_vAttach(HWND _hWnd)
{
    m_hWnd = _hWnd;
    // The style is read before it is changed: owner drawing replaces the type bits, and with them
    // the only sign of a default push button.
    LONG_PTR lStyle = GetWindowLongPtr(_hWnd, GWL_STYLE);
    m_bDefault = (lStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    SetWindowLongPtr(_hWnd, GWL_STYLE, (lStyle & ~LONG_PTR(BS_TYPEMASK)) | BS_OWNERDRAW);
    char a_cText[256];
    if (GetWindowText(_hWnd, a_cText, sizeof(a_cText)) > 0 && m_oText.empty())
        m_oText = a_cText;
}

void SkinButton::m_fn_vSetText(const char *_szText)
{
    m_oText = _szText ? _szText : "";
    if (m_hWnd)
        SetWindowText(m_hWnd, m_oText.c_str());
}

void SkinButton::m_fn_vSetColour(SU_EColourState _eState, COLORREF _uiBack, COLORREF _uiText)
{
    if (_eState < 0 || _eState >= SU_eColour_Count)
        return;
    m_a_uiBack[_eState] = _uiBack;
    m_a_uiText[_eState] = _uiText;
}

void SkinButton::m_fn_vSetDefaultColours()
{
    for (i32x i = 0; i < SU_eColour_Count; ++i)
    {
        m_a_uiBack[i] = SU_COLOUR_BUTTON_FACE;
        m_a_uiText[i] = i == SU_eColour_Disabled ? SU_COLOUR_GRAY_TEXT : SU_COLOUR_BUTTON_TEXT;
    }
}

void SkinButton::m_fn_vSetFont(const char *_szFace, i32x _iCharSet)
{
    m_oFont = _szFace ? _szFace : "";
    m_iCharSet = _iCharSet;
}

bool SkinButton::m_fn_bOnMouseMove()
{
    // Only the first move after entering asks for a repaint and a leave notification; later moves
    // change nothing until the hover ends.
    if (m_bHover)
        return false;
    m_bHover = true;
    ++m_iLeaveRequests;
    return true;
}

bool SkinButton::m_fn_bOnMouseLeave()
{
    bool bWasHovered = m_bHover;
    m_bHover = false;
    return bWasHovered;
}

void SkinButton::m_fn_vOnClick()
{
    if (m_hWnd)
        SetFocus(m_hWnd);
    if (m_bCheckMode)
        m_bChecked = !m_bChecked;
}

void SkinButton::m_fn_vOnSysColorChange()
{
    m_fn_vSetDefaultColours();
    // The next transparent paint then takes a fresh copy of the parent.
    m_bParentCopied = false;
}

SU_SButtonDraw SkinButton::m_fn_oDraw(bool _bPressed, bool _bFocused, bool _bDisabled)
{
    // Disabled wins over everything, and pressed or hovered wins over focused, so a focused button
    // under the mouse shows the hover colours.
    SU_EColourState eState = _bDisabled                    ? SU_eColour_Disabled
                             : (_bPressed || m_bHover)     ? SU_eColour_Hover
                             : _bFocused                   ? SU_eColour_Focus
                                                           : SU_eColour_Normal;
    SU_SButtonDraw oDraw;
    oDraw.m_bCopyParent = m_bTransparent;
    // Drawing changes state: the first transparent paint asks for the parent copy and marks it as
    // taken, so a second call gives a different result.
    oDraw.m_bTakeParentCopy = m_bTransparent && !m_bParentCopied;
    if (m_bTransparent)
        m_bParentCopied = true;
    oDraw.m_uiFill = m_a_uiBack[eState];
    oDraw.m_bBorder = !m_bFlat;
    oDraw.m_bFocusRect = _bFocused && !m_bFlat;
    oDraw.m_uiText = m_a_uiText[eState];
    // A disabled button never shifts its text, even when reported as pressed.
    oDraw.m_oTextOffset = _bPressed && !_bDisabled ? m_oPressOffset : POINT{0, 0};
    oDraw.m_eAlign = m_eAlign;
    oDraw.m_oText = m_oText;
    oDraw.m_oFont = m_oFont;
    oDraw.m_iFontHeight = m_iFontHeight;
    oDraw.m_bBold = m_bBold;
    return oDraw;
}
