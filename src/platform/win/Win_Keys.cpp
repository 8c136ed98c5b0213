// The keyboard layout of the Win32 stand-in: a US layout's set-1 scan codes and key names,
// by virtual key, for MapVirtualKeyA and GetKeyNameTextA.
#include "platform/win/Win.h"
#include <algorithm>
#include <cstring>

namespace
{
// Answers two keyboard lookups from one constant table: virtual key to scan code and back, and
// scan code to key name. MapVirtualKeyA and GetKeyNameTextA both search the rows from the front
// and stop at the first match, so row order matters wherever a key or a code stands in more than
// one row. The two small switches fold left and right modifiers together, one before a search by
// key and the other on the row found by code. No state is kept between calls, and a key or code
// without a row gives 0.
struct SKey
{
    // Not unique across rows: VK_RETURN stands for both the main key and the keypad's Enter, with
    // the plain row first so that a search by key finds that one.
    i32x m_iVirtualKey; // the shared key (VK_SHIFT, not VK_LSHIFT)
    i32x m_iScanCode;
    // Needed beside the scan code to name one key, as no pair of code and bit occurs twice: 0x47
    // is "Num 7" without the bit and "Home" with it.
    bool m_bExtended;
    const char *m_szName;
};

// The first row of a scan code without the extended bit is the key MAPVK_VSC_TO_VK answers.
const SKey s_a_oKeys[] = {
    {VK_ESCAPE, 0x01, false, "Esc"},      {'1', 0x02, false, "1"},          {'2', 0x03, false, "2"},
    {'3', 0x04, false, "3"},              {'4', 0x05, false, "4"},          {'5', 0x06, false, "5"},
    {'6', 0x07, false, "6"},              {'7', 0x08, false, "7"},          {'8', 0x09, false, "8"},
    {'9', 0x0A, false, "9"},              {'0', 0x0B, false, "0"},          {VK_BACK, 0x0E, false, "Backspace"},
    {VK_TAB, 0x0F, false, "Tab"},         {'Q', 0x10, false, "Q"},          {'W', 0x11, false, "W"},
    {'E', 0x12, false, "E"},              {'R', 0x13, false, "R"},          {'T', 0x14, false, "T"},
    {'Y', 0x15, false, "Y"},              {'U', 0x16, false, "U"},          {'I', 0x17, false, "I"},
    {'O', 0x18, false, "O"},              {'P', 0x19, false, "P"},          {VK_RETURN, 0x1C, false, "Enter"},
    {VK_CONTROL, 0x1D, false, "Ctrl"},    {'A', 0x1E, false, "A"},          {'S', 0x1F, false, "S"},
    {'D', 0x20, false, "D"},              {'F', 0x21, false, "F"},          {'G', 0x22, false, "G"},
    {'H', 0x23, false, "H"},              {'J', 0x24, false, "J"},          {'K', 0x25, false, "K"},
    {'L', 0x26, false, "L"},              {VK_SHIFT, 0x2A, false, "Shift"}, {'Z', 0x2C, false, "Z"},
    {'X', 0x2D, false, "X"},              {'C', 0x2E, false, "C"},          {'V', 0x2F, false, "V"},
    {'B', 0x30, false, "B"},              {'N', 0x31, false, "N"},          {'M', 0x32, false, "M"},
    {VK_RSHIFT, 0x36, false, "Right Shift"}, {VK_MULTIPLY, 0x37, false, "Num *"}, {VK_MENU, 0x38, false, "Alt"},
    {VK_SPACE, 0x39, false, "Space"},     {VK_CAPITAL, 0x3A, false, "Caps Lock"},
    {VK_F1, 0x3B, false, "F1"},           {VK_F1 + 1, 0x3C, false, "F2"},   {VK_F1 + 2, 0x3D, false, "F3"},
    {VK_F1 + 3, 0x3E, false, "F4"},       {VK_F1 + 4, 0x3F, false, "F5"},   {VK_F1 + 5, 0x40, false, "F6"},
    {VK_F1 + 6, 0x41, false, "F7"},       {VK_F1 + 7, 0x42, false, "F8"},   {VK_F1 + 8, 0x43, false, "F9"},
    {VK_F1 + 9, 0x44, false, "F10"},      {VK_PAUSE, 0x45, false, "Pause"},
    {VK_NUMPAD7, 0x47, false, "Num 7"},   {VK_NUMPAD8, 0x48, false, "Num 8"}, {VK_NUMPAD9, 0x49, false, "Num 9"},
    {VK_SUBTRACT, 0x4A, false, "Num -"},  {VK_NUMPAD4, 0x4B, false, "Num 4"}, {VK_NUMPAD5, 0x4C, false, "Num 5"},
    {VK_NUMPAD6, 0x4D, false, "Num 6"},   {VK_ADD, 0x4E, false, "Num +"},   {VK_NUMPAD1, 0x4F, false, "Num 1"},
    {VK_NUMPAD2, 0x50, false, "Num 2"},   {VK_NUMPAD3, 0x51, false, "Num 3"}, {VK_NUMPAD0, 0x52, false, "Num 0"},
    {VK_DECIMAL, 0x53, false, "Num Del"}, {VK_F1 + 10, 0x57, false, "F11"}, {VK_F12, 0x58, false, "F12"},
    // The cursor block shares the numeric pad's scan codes, told apart by the extended bit.
    {VK_RETURN, 0x1C, true, "Num Enter"}, {VK_RCONTROL, 0x1D, true, "Right Ctrl"}, {VK_DIVIDE, 0x35, true, "Num /"},
    {VK_RMENU, 0x38, true, "Right Alt"},  {VK_HOME, 0x47, true, "Home"},    {VK_UP, 0x48, true, "Up"},
    {VK_PRIOR, 0x49, true, "Page Up"},    {VK_LEFT, 0x4B, true, "Left"},    {VK_RIGHT, 0x4D, true, "Right"},
    {VK_END, 0x4F, true, "End"},          {VK_DOWN, 0x50, true, "Down"},    {VK_NEXT, 0x51, true, "Page Down"},
    {VK_INSERT, 0x52, true, "Insert"},    {VK_DELETE, 0x53, true, "Delete"},
};

// Left and right variants map to the shared key's row, the right ones to their own.
i32x s_fn_iSharedKey(UINT _uiKey)
{
    // VK_LSHIFT becomes VK_SHIFT and so finds 0x2A, while VK_RSHIFT passes through the default
    // unchanged and finds its own row at 0x36.
    switch (_uiKey)
    {
    case VK_LSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
        return VK_MENU;
    default:
        return i32x(_uiKey);
    }
}

// The way back from a row to the key reported to callers, who get no left or right from a scan
// code: 0x36 finds the VK_RSHIFT row but is answered as VK_SHIFT, just like 0x2A.
i32x s_fn_iStateKey(const SKey &_roKey)
{
    switch (_roKey.m_iVirtualKey)
    {
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_RMENU:
        return VK_MENU;
    default:
        return _roKey.m_iVirtualKey;
    }
}
} // namespace

// The extended bit is lost in the result: VK_HOME and VK_NUMPAD7 both give 0x47, and 0x47 maps
// back to VK_NUMPAD7. A caller that builds key data for GetKeyNameTextA from this code has to set
// bit 24 itself.
UINT MapVirtualKeyA(UINT _uiCode, UINT _uiMapType)
{
    if (_uiMapType == MAPVK_VK_TO_VSC)
    {
        const i32x iKey = s_fn_iSharedKey(_uiCode);
        for (const SKey &ro : s_a_oKeys)
            if (ro.m_iVirtualKey == iKey)
                return UINT(ro.m_iScanCode);
        return 0;
    }
    if (_uiMapType == MAPVK_VSC_TO_VK)
    {
        // Extended rows are passed over, so 0x1D gives VK_CONTROL, and 0x35 gives 0 because its
        // one row is extended.
        for (const SKey &ro : s_a_oKeys)
            if (!ro.m_bExtended && ro.m_iScanCode == i32x(_uiCode))
                return UINT(s_fn_iStateKey(ro));
        return 0;
    }
    // Other map types have no table behind them and get the same 0 as an unknown key.
    return 0;
}

// Takes the lParam layout of a key message and returns the length written, without the terminator.
// 0x00470001 gives "Num 7" and 0x01470001, with bit 24 set, gives "Home".
i32x GetKeyNameTextA(LONG _lParam, LPSTR _szName, i32x _iSize)
{
    // The size must be at least 1 for the terminator; with 0, the _iSize - 1 below would turn into
    // a huge size_t and no longer limit the copy.
    if (!_szName || _iSize <= 0)
        return 0;
    const ui32x uiData = ui32x(_lParam);
    const i32x iScanCode = i32x((uiData >> 16) & 0xFF);
    const bool bExtended = (uiData & 0x1000000u) != 0;
    const char *szName = nullptr;
    for (const SKey &ro : s_a_oKeys)
        if (ro.m_iScanCode == iScanCode && ro.m_bExtended == bExtended)
        {
            szName = ro.m_szName;
            break;
        }
    if (!szName)
    {
        // An unknown key still leaves a valid empty string in the caller's buffer.
        _szName[0] = 0;
        return 0;
    }
    // A long name is cut to leave room for the terminator: with a size of 5, "Backspace" becomes
    // "Back" and 4 is returned.
    const size_t uiLength = std::min(strlen(szName), size_t(_iSize - 1));
    memcpy(_szName, szName, uiLength);
    _szName[uiLength] = 0;
    return i32x(uiLength);
}
