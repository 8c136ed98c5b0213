// Setup's skin as a model: what the skinned dialog and its owner-drawn buttons would draw
// (background tiles, window region, colours and offsets per state) and how they react to the
// mouse. The platform's dialogs are headless, so nothing here touches pixels on a screen.
#pragma once
#include "platform/win/Win.h"
#include <string>
#include <vector>

#define SU_NO_TRANSPARENT_COLOUR 0xFFFFFFFFu

// A 24-bit bitmap: rows top-down, 3 bytes per pixel (blue, green, red), each row padded to 4 bytes.
struct SU_SBitmap
{
    i32x m_iWidth = 0;
    i32x m_iHeight = 0;
    std::vector<ui8x> m_oPixels;
    static i32x s_fn_iStride(i32x _iWidth) { return (_iWidth * 3 + 3) & ~3; }
    COLORREF m_fn_uiGetPixel(i32x _iX, i32x _iY) const;
};

// One copy of the bitmap into the client area.
struct SU_SBlit
{
    RECT m_oDest;
    RECT m_oSource;
};

struct SU_SBackground
{
    COLORREF m_uiFill;
    std::vector<SU_SBlit> m_oBlits;
};

class SkinDialog
{
public:
    // 0 tiles from the top-left corner (Setup's mode); 1 centres the bitmap once; 2 stretches
    // it over the client area; 3 puts it once in the top-left corner.
    enum EMode
    {
        eMode_Tile = 0,
        eMode_Center = 1,
        eMode_Stretch = 2,
        eMode_Corner = 3
    };

    // Releases the previous bitmap and region; with a transparent colour, the region is the
    // bitmap's rectangle less every pixel of exactly that colour. A bitmap that cannot be read
    // clears everything; false then.
    bool m_fn_bSetBitmap(const SU_SBitmap *_poBitmap, COLORREF _uiTransparent = SU_NO_TRANSPARENT_COLOUR, EMode _eMode = eMode_Tile);
    bool m_fn_bHasBitmap() const { return m_poBitmap != nullptr; }
    bool m_fn_bHasRegion() const { return !m_oRegion.empty(); }
    // Inside the window: always without a region, else where the region keeps the pixel.
    bool m_fn_bIsInRegion(i32x _iX, i32x _iY) const;
    // Pixels removed from the rectangle (each one a 1x1 rectangle).
    i32x m_fn_iGetRemovedPixels() const { return m_iRemoved; }

    // Erasing: the background colour first, then the bitmap's copies.
    SU_SBackground m_fn_oEraseBackground(i32x _iClientWidth, i32x _iClientHeight, COLORREF _uiBackground) const;
    bool m_fn_bRepaintOnSize() const { return m_poBitmap != nullptr; }

    // A left press anywhere is a caption press while dragging is on: the borderless window
    // moves with the mouse.
    void m_fn_vSetDragging(bool _bDragging) { m_bDragging = _bDragging; }
    bool m_fn_bPressMovesWindow() const { return m_bDragging; }

private:
    const SU_SBitmap *m_poBitmap = nullptr;
    EMode m_eMode = eMode_Tile;
    std::vector<bool> m_oRegion; // empty: the whole rectangle
    i32x m_iRemoved = 0;
    bool m_bDragging = false;
};

// The colours an owner-drawn button uses in each state.
enum SU_EColourState
{
    SU_eColour_Normal = 0,
    SU_eColour_Hover = 1, // hovered or pressed
    SU_eColour_Focus = 2,
    SU_eColour_Disabled = 3,
    SU_eColour_Count
};

enum SU_EAlign
{
    SU_eAlign_Left,
    SU_eAlign_Center,
    SU_eAlign_Right
};

// System colours the defaults come from.
#define SU_COLOUR_BUTTON_FACE RGB(212, 208, 200)
#define SU_COLOUR_BUTTON_TEXT RGB(0, 0, 0)
#define SU_COLOUR_GRAY_TEXT RGB(128, 128, 128)

// What one paint of the button consists of.
struct SU_SButtonDraw
{
    bool m_bCopyParent;    // transparent: the parent's pixels behind the control
    bool m_bTakeParentCopy; // this paint takes that copy (the first one only)
    COLORREF m_uiFill;     // opaque: the state's background
    bool m_bBorder;        // a 3-D border (not flat)
    bool m_bFocusRect;     // focused and not flat
    COLORREF m_uiText;
    POINT m_oTextOffset;   // the press offset while pressed
    SU_EAlign m_eAlign;
    std::string m_oText;
    std::string m_oFont;
    i32x m_iFontHeight;
    bool m_bBold;
};

class SkinButton
{
public:
    SkinButton(i32x _iFontHeight, bool _bBold);
    virtual ~SkinButton() = default;

    // Attaching switches the control to owner drawing and remembers a default push button.
    void m_fn_vAttach(HWND _hWnd);
    HWND m_fn_hGetWindow() const { return m_hWnd; }
    // The dialog manager's code: a default or a non-default push button.
    UINT m_fn_uiGetDlgCode() const { return DLGC_BUTTON | (m_bDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON); }

    void m_fn_vSetText(const char *_szText);
    const std::string &m_fn_roGetText() const { return m_oText; }
    void m_fn_vSetColour(SU_EColourState _eState, COLORREF _uiBack, COLORREF _uiText);
    COLORREF m_fn_uiGetTextColour(SU_EColourState _eState) const { return m_a_uiText[_eState]; }
    void m_fn_vSetDefaultColours();
    void m_fn_vSetTransparent(bool _bTransparent) { m_bTransparent = _bTransparent; }
    void m_fn_vSetFlat(bool _bFlat) { m_bFlat = _bFlat; }
    void m_fn_vSetAlign(SU_EAlign _eAlign) { m_eAlign = _eAlign; }
    void m_fn_vSetPressOffset(i32x _iX, i32x _iY) { m_oPressOffset = {_iX, _iY}; }
    void m_fn_vSetFont(const char *_szFace, i32x _iCharSet);
    void m_fn_vSetCheckMode(bool _bCheck) { m_bCheckMode = _bCheck; }
    bool m_fn_bIsChecked() const { return m_bChecked; }

    // Mouse and focus. Each answers whether the control must be repainted.
    bool m_fn_bOnMouseMove(); // also asks for the leave notification the first time
    bool m_fn_bOnMouseLeave();
    bool m_fn_bOnKillFocus() { return m_fn_bOnMouseLeave(); }
    bool m_fn_bOnActivate() { return m_fn_bOnMouseLeave(); }
    bool m_fn_bOnEnable() { return m_fn_bOnMouseLeave(); }
    bool m_fn_bOnCancelMode() { return m_fn_bOnMouseLeave(); }
    bool m_fn_bIsHovered() const { return m_bHover; }
    i32x m_fn_iGetLeaveRequests() const { return m_iLeaveRequests; }
    // A click focuses the control and toggles it in check mode.
    void m_fn_vOnClick();
    // The system colours changed: defaults again, and the cached parent copy is dropped.
    void m_fn_vOnSysColorChange();

    SU_SButtonDraw m_fn_oDraw(bool _bPressed, bool _bFocused, bool _bDisabled);

private:
    HWND m_hWnd = nullptr;
    bool m_bDefault = false;
    std::string m_oText;
    COLORREF m_a_uiBack[SU_eColour_Count];
    COLORREF m_a_uiText[SU_eColour_Count];
    bool m_bTransparent = false;
    bool m_bFlat = false;
    SU_EAlign m_eAlign = SU_eAlign_Center;
    POINT m_oPressOffset = {1, 1};
    std::string m_oFont = "Arial";
    i32x m_iCharSet = 0;
    i32x m_iFontHeight;
    bool m_bBold;
    bool m_bCheckMode = false;
    bool m_bChecked = false;
    bool m_bHover = false;
    i32x m_iLeaveRequests = 0;
    bool m_bParentCopied = false;
};

// A button drawn as a label: the same drawing, used for the dialog's texts and its button.
class SkinLabel : public SkinButton
{
public:
    using SkinButton::SkinButton;
};
