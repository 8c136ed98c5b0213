// The SDL2 backend of the Win32 stand-in: top-level windows as SDL windows, SDL events as WM_*
// messages through one scancode to virtual-key table, key states from SDL.
#include "platform/win/Win_Internal.h"
#include "platform/Plat_Clock.h"
#include "platform/d3d9/D3D9_Test.h"
#include <SDL2/SDL.h>

namespace
{
// Scancode, message key, state key, extended.
const Win_SKeyMapping s_a_oKeys[] = {
    {SDL_SCANCODE_A, 'A', 'A', false}, {SDL_SCANCODE_B, 'B', 'B', false}, {SDL_SCANCODE_C, 'C', 'C', false},
    {SDL_SCANCODE_D, 'D', 'D', false}, {SDL_SCANCODE_E, 'E', 'E', false}, {SDL_SCANCODE_F, 'F', 'F', false},
    {SDL_SCANCODE_G, 'G', 'G', false}, {SDL_SCANCODE_H, 'H', 'H', false}, {SDL_SCANCODE_I, 'I', 'I', false},
    {SDL_SCANCODE_J, 'J', 'J', false}, {SDL_SCANCODE_K, 'K', 'K', false}, {SDL_SCANCODE_L, 'L', 'L', false},
    {SDL_SCANCODE_M, 'M', 'M', false}, {SDL_SCANCODE_N, 'N', 'N', false}, {SDL_SCANCODE_O, 'O', 'O', false},
    {SDL_SCANCODE_P, 'P', 'P', false}, {SDL_SCANCODE_Q, 'Q', 'Q', false}, {SDL_SCANCODE_R, 'R', 'R', false},
    {SDL_SCANCODE_S, 'S', 'S', false}, {SDL_SCANCODE_T, 'T', 'T', false}, {SDL_SCANCODE_U, 'U', 'U', false},
    {SDL_SCANCODE_V, 'V', 'V', false}, {SDL_SCANCODE_W, 'W', 'W', false}, {SDL_SCANCODE_X, 'X', 'X', false},
    {SDL_SCANCODE_Y, 'Y', 'Y', false}, {SDL_SCANCODE_Z, 'Z', 'Z', false},
    {SDL_SCANCODE_1, '1', '1', false}, {SDL_SCANCODE_2, '2', '2', false}, {SDL_SCANCODE_3, '3', '3', false},
    {SDL_SCANCODE_4, '4', '4', false}, {SDL_SCANCODE_5, '5', '5', false}, {SDL_SCANCODE_6, '6', '6', false},
    {SDL_SCANCODE_7, '7', '7', false}, {SDL_SCANCODE_8, '8', '8', false}, {SDL_SCANCODE_9, '9', '9', false},
    {SDL_SCANCODE_0, '0', '0', false},
    {SDL_SCANCODE_RETURN, VK_RETURN, VK_RETURN, false}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE, VK_ESCAPE, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, VK_BACK, false}, {SDL_SCANCODE_TAB, VK_TAB, VK_TAB, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, VK_SPACE, false}, {SDL_SCANCODE_PAUSE, VK_PAUSE, VK_PAUSE, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, VK_CAPITAL, false},
    {SDL_SCANCODE_F1, VK_F1, VK_F1, false}, {SDL_SCANCODE_F2, VK_F1 + 1, VK_F1 + 1, false},
    {SDL_SCANCODE_F3, VK_F1 + 2, VK_F1 + 2, false}, {SDL_SCANCODE_F4, VK_F1 + 3, VK_F1 + 3, false},
    {SDL_SCANCODE_F5, VK_F1 + 4, VK_F1 + 4, false}, {SDL_SCANCODE_F6, VK_F1 + 5, VK_F1 + 5, false},
    {SDL_SCANCODE_F7, VK_F1 + 6, VK_F1 + 6, false}, {SDL_SCANCODE_F8, VK_F1 + 7, VK_F1 + 7, false},
    {SDL_SCANCODE_F9, VK_F1 + 8, VK_F1 + 8, false}, {SDL_SCANCODE_F10, VK_F1 + 9, VK_F1 + 9, false},
    {SDL_SCANCODE_F11, VK_F1 + 10, VK_F1 + 10, false}, {SDL_SCANCODE_F12, VK_F12, VK_F12, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, VK_INSERT, true}, {SDL_SCANCODE_DELETE, VK_DELETE, VK_DELETE, true},
    {SDL_SCANCODE_HOME, VK_HOME, VK_HOME, true}, {SDL_SCANCODE_END, VK_END, VK_END, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, VK_PRIOR, true}, {SDL_SCANCODE_PAGEDOWN, VK_NEXT, VK_NEXT, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, VK_LEFT, true}, {SDL_SCANCODE_RIGHT, VK_RIGHT, VK_RIGHT, true},
    {SDL_SCANCODE_UP, VK_UP, VK_UP, true}, {SDL_SCANCODE_DOWN, VK_DOWN, VK_DOWN, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, VK_DIVIDE, true}, {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, VK_MULTIPLY, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, VK_SUBTRACT, false}, {SDL_SCANCODE_KP_PLUS, VK_ADD, VK_ADD, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, VK_RETURN, true}, {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DECIMAL, false},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_NUMPAD0, false}, {SDL_SCANCODE_KP_1, VK_NUMPAD1, VK_NUMPAD1, false},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, VK_NUMPAD2, false}, {SDL_SCANCODE_KP_3, VK_NUMPAD3, VK_NUMPAD3, false},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, VK_NUMPAD4, false}, {SDL_SCANCODE_KP_5, VK_NUMPAD5, VK_NUMPAD5, false},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, VK_NUMPAD6, false}, {SDL_SCANCODE_KP_7, VK_NUMPAD7, VK_NUMPAD7, false},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8, VK_NUMPAD8, false}, {SDL_SCANCODE_KP_9, VK_NUMPAD9, VK_NUMPAD9, false},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, VK_LSHIFT, false}, {SDL_SCANCODE_RSHIFT, VK_SHIFT, VK_RSHIFT, false},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, VK_LCONTROL, false}, {SDL_SCANCODE_RCTRL, VK_CONTROL, VK_RCONTROL, true},
    {SDL_SCANCODE_LALT, VK_MENU, VK_LMENU, false}, {SDL_SCANCODE_RALT, VK_MENU, VK_RMENU, true},
};

// Gives top-level window records an SDL window and turns SDL events into posted Win32 messages.
// Win_fn_bUseSdl brings SDL up and down; Win_fn_vSdlCreate stores the SDL window in the record and
// its id in this map, and Win_fn_vSdlDestroy removes both, so the two stay in step.
// Win_fn_vSdlPump hands pending events to s_fn_vTranslate, which finds the target window through
// the map, updates the shared key and cursor state and posts the message. The key table serves
// event translation, the scancode lookup and the direct key query alike.
std::map<Uint32, HWND> &s_fn_roSdlWindows()
{
    // Built on the first call, so it does not depend on the order in which static objects of
    // different files are set up.
    static std::map<Uint32, HWND> s_oWindows;
    return s_oWindows;
}

// The map is ordered by id, so the fallback is the window with the lowest SDL id still registered.
// The result is null only when no SDL window is registered, which is why callers test it before
// posting.
HWND s_fn_hTarget(Uint32 _uiWindowId)
{
    auto &roWindows = s_fn_roSdlWindows();
    auto it = roWindows.find(_uiWindowId);
    if (it != roWindows.end())
        return it->second;
    // Events pushed without a window go to the first SDL window.
    return roWindows.empty() ? nullptr : roWindows.begin()->second;
}

// Key data: repeat count 1, scancode in bits 16-23, extended bit 24, previous state bit 30,
// transition bit 31.
LPARAM s_fn_lKeyData(const SDL_KeyboardEvent &_roKey, const Win_SKeyMapping &_roMapping, bool _bDown)
{
    ui32x uiData = 1u | (ui32x(_roKey.keysym.scancode & 0xff) << 16);
    if (_roMapping.m_bExtended)
        uiData |= 1u << 24;
    // Bit 30 says the key was down before this event, which holds for a release and for an
    // auto-repeated press but not for a first press.
    if (!_bDown || _roKey.repeat)
        uiData |= 1u << 30;
    if (!_bDown)
        uiData |= 1u << 31;
    return LPARAM(uiData);
}

// SDL reports positions within the client area, but m_oCursor is kept in screen coordinates.
// Converting the screen point (0, 0) to client coordinates gives the negated client origin, so
// subtracting it adds the origin: with the client area at (100, 50), oOrigin is (-100, -50) and an
// x of 10 becomes 110.
void s_fn_vMoveCursor(HWND _hWnd, i32x _iX, i32x _iY)
{
    POINT oOrigin = {0, 0};
    ScreenToClient(_hWnd, &oOrigin);
    Win_fn_roState().m_oCursor = {_iX - oOrigin.x, _iY - oOrigin.y};
}

// Key and cursor state change here, when the event is pumped, and not when the posted message is
// handled, so the state can be ahead of the messages still in the queue.
void s_fn_vTranslate(const SDL_Event &_roEvent)
{
    auto &roState = Win_fn_roState();
    switch (_roEvent.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        const Win_SKeyMapping *poMapping = Win_fn_poFindScancode(_roEvent.key.keysym.scancode);
        HWND hWnd = s_fn_hTarget(_roEvent.key.windowID);
        // A key without a table row is dropped whole: no message is posted and no key state is
        // recorded.
        if (!poMapping || !hWnd)
            return;
        bool bDown = _roEvent.type == SDL_KEYDOWN;
        // State is stored under the sided key, such as VK_LSHIFT, while the message carries the
        // shared VK_SHIFT. The entries for VK_SHIFT, VK_CONTROL and VK_MENU themselves are not
        // written here.
        roState.m_a_bKeys[poMapping->m_iStateKey] = bDown;
        // The test of the message key is for the release of Alt itself: its state has just been
        // cleared above, yet the release must still go out as WM_SYSKEYUP.
        bool bAlt = roState.m_a_bKeys[VK_LMENU] || roState.m_a_bKeys[VK_RMENU] || poMapping->m_iMessageKey == VK_MENU;
        UINT uiMsg = bDown ? (bAlt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (bAlt ? WM_SYSKEYUP : WM_KEYUP);
        PostMessage(hWnd, uiMsg, WPARAM(poMapping->m_iMessageKey), s_fn_lKeyData(_roEvent.key, *poMapping, bDown));
        return;
    }
    case SDL_TEXTINPUT:
    {
        HWND hWnd = s_fn_hTarget(_roEvent.text.windowID);
        if (!hWnd)
            return;
        // Text is UTF-8; the game's text is single bytes, so code points above 255 are dropped.
        const unsigned char *p = reinterpret_cast<const unsigned char *>(_roEvent.text.text);
        // The end is fixed up front so that a multi-byte sequence can be checked against it before
        // its later bytes are read.
        const unsigned char *pEnd = p + SDL_strlen(_roEvent.text.text);
        while (p < pEnd)
        {
            ui32x uiCode = *p;
            // The lead byte's top bits give the sequence length: 110 means 2, 1110 means 3 and
            // 11110 means 4. A byte that fits no pattern counts as 1, so the loop moves forward on
            // malformed text too.
            i32x iLength = uiCode < 0x80 ? 1 : (uiCode >> 5) == 6 ? 2 : (uiCode >> 4) == 14 ? 3 : (uiCode >> 3) == 30 ? 4 : 1;
            // A sequence cut off by the end of the text is dropped rather than read past the
            // terminator.
            if (p + iLength > pEnd)
                break;
            // Two bytes hold 5 + 6 bits: 0xC3 0xA9 gives (3 << 6) | 0x29 = 233, which fits in a
            // byte and is posted. A lead byte of 0xC4 or more gives at least 256 and is dropped
            // below.
            if (iLength == 2)
                uiCode = ((uiCode & 0x1f) << 6) | (p[1] & 0x3f);
            else if (iLength > 2)
                uiCode = 0x10000;
            if (uiCode < 256)
                PostMessage(hWnd, WM_CHAR, WPARAM(uiCode), 1);
            p += iLength;
        }
        return;
    }
    case SDL_MOUSEMOTION:
    {
        HWND hWnd = s_fn_hTarget(_roEvent.motion.windowID);
        if (!hWnd)
            return;
        // The cursor is set before the message is posted, so it is already at the new place when
        // the message is handled.
        s_fn_vMoveCursor(hWnd, _roEvent.motion.x, _roEvent.motion.y);
        PostMessage(hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(_roEvent.motion.x, _roEvent.motion.y));
        return;
    }
    case SDL_MOUSEWHEEL:
    {
        HWND hWnd = s_fn_hTarget(_roEvent.wheel.windowID);
        if (!hWnd)
            return;
        // One wheel step is WHEEL_DELTA, 120, so a y of 2 gives 240. The signed amount travels in
        // the high word of the WPARAM.
        i32x iDelta = _roEvent.wheel.y * WHEEL_DELTA;
        // With a flipped direction SDL reports the opposite sign, so it is turned back here and
        // the message keeps one meaning for both settings.
        if (_roEvent.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            iDelta = -iDelta;
        PostMessage(hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, iDelta), 0);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        HWND hWnd = s_fn_hTarget(_roEvent.button.windowID);
        if (!hWnd)
            return;
        // Holds the button's "down" message, from which the release and double-click messages are
        // derived below.
        UINT uiBase = 0;
        i32x iKey = 0;
        switch (_roEvent.button.button)
        {
        case SDL_BUTTON_LEFT:
            uiBase = WM_LBUTTONDOWN, iKey = VK_LBUTTON;
            break;
        case SDL_BUTTON_RIGHT:
            uiBase = WM_RBUTTONDOWN, iKey = VK_RBUTTON;
            break;
        case SDL_BUTTON_MIDDLE:
            uiBase = WM_MBUTTONDOWN, iKey = VK_MBUTTON;
            break;
        // Extra buttons are ignored before any key state or cursor position is touched.
        default:
            return;
        }
        bool bDown = _roEvent.type == SDL_MOUSEBUTTONDOWN;
        roState.m_a_bKeys[iKey] = bDown;
        s_fn_vMoveCursor(hWnd, _roEvent.button.x, _roEvent.button.y);
        // Relies on Win32 numbering each button's messages in a row as down, up, double-click:
        // WM_LBUTTONDOWN is 0x201, the release 0x202 and the double-click 0x203. Only a click
        // count of exactly 2 makes a double-click, so a third quick press is a plain press again.
        UINT uiMsg = !bDown ? uiBase + 1 : _roEvent.button.clicks == 2 ? uiBase + 2 : uiBase;
        PostMessage(hWnd, uiMsg, 0, MAKELPARAM(_roEvent.button.x, _roEvent.button.y));
        return;
    }
    case SDL_WINDOWEVENT:
    {
        HWND hWnd = s_fn_hTarget(_roEvent.window.windowID);
        if (!hWnd)
            return;
        // Closing is only a request: the SDL window stays until Win_fn_vSdlDestroy is called for
        // its record.
        if (_roEvent.window.event == SDL_WINDOWEVENT_CLOSE)
            PostMessage(hWnd, WM_CLOSE, 0, 0);
        else if (_roEvent.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            PostMessage(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(_roEvent.window.data1, _roEvent.window.data2));
        else if (_roEvent.window.event == SDL_WINDOWEVENT_MINIMIZED)
            PostMessage(hWnd, WM_SIZE, SIZE_MINIMIZED, 0);
        return;
    }
    case SDL_QUIT:
        // No SDL window is registered under id 0, so this picks the first one and asks it to
        // close. Without a window there is nobody to ask, and the quit message is posted directly.
        if (HWND hWnd = s_fn_hTarget(0))
            PostMessage(hWnd, WM_CLOSE, 0, 0);
        else
            PostQuitMessage(0);
        return;
    default:
        return;
    }
}
} // namespace

namespace
{
// The Direct3D 9 stand-in presents a device window's frames in the SDL window of its frame.
void *s_fn_pWindowSource(HWND _hWnd)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    // The climb stops at a window without WS_CHILD, or at a child whose parent no longer resolves,
    // so poWindow does not become null inside the loop.
    while (poWindow && (poWindow->m_uiStyle & WS_CHILD) && Win_fn_poWindow(poWindow->m_hParent))
        poWindow = Win_fn_poWindow(poWindow->m_hParent);
    return poWindow ? poWindow->m_pSdlWindow : nullptr;
}
} // namespace

// A linear search that returns a pointer into the constant table, so the result stays valid and
// must not be freed; null means the scancode has no mapping.
const Win_SKeyMapping *Win_fn_poFindScancode(i32x _iScancode)
{
    for (const Win_SKeyMapping &roMapping : s_a_oKeys)
        if (roMapping.m_iScancode == _iScancode)
            return &roMapping;
    return nullptr;
}

// Returns whether the backend is on after the call, not whether the call worked: switching it off
// successfully returns false. Asking for the current state changes nothing, which keeps the SDL
// start and stop calls paired.
bool Win_fn_bUseSdl(bool _bUse)
{
    auto &roState = Win_fn_roState();
    if (_bUse == roState.m_bSdl)
        return roState.m_bSdl;
    if (_bUse)
    {
        // On failure nothing has been changed yet, so the caller can go on without SDL or try
        // again.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            return false;
        // SDL_TEXTINPUT events, the source of WM_CHAR here, arrive only while text input is
        // started.
        SDL_StartTextInput();
        D3D9_fn_vSetWindowSource(&s_fn_pWindowSource);
        roState.m_bSdl = true;
        return true;
    }
    // SDL windows have to go while the video subsystem still runs. The records themselves stay in
    // m_oWindows with a null m_pSdlWindow, so walking the map while destroying is fine.
    for (auto &roEntry : roState.m_oWindows)
        Win_fn_vSdlDestroy(*roEntry.second);
    D3D9_fn_vSetWindowSource(nullptr);
    SDL_StopTextInput();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    roState.m_bSdl = false;
    return false;
}

// Returns 0, which SDL does not use as a window id, for an unknown handle or a window without an
// SDL window behind it.
ui32x Win_fn_uiGetSdlWindowId(HWND _hWnd)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    return poWindow && poWindow->m_pSdlWindow ? SDL_GetWindowID(static_cast<SDL_Window *>(poWindow->m_pSdlWindow)) : 0;
}

// The record keeps ownership; the pointer is good until Win_fn_vSdlDestroy runs for that window.
void *Win_fn_pGetSdlWindow(HWND _hWnd)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    return poWindow ? poWindow->m_pSdlWindow : nullptr;
}

bool Win_fn_bIsSdl() { return Win_fn_roState().m_bSdl; }

// Empties the whole SDL queue in one call, in order, so messages are posted in the order in which
// the events came.
void Win_fn_vSdlPump()
{
    SDL_Event oEvent;
    while (SDL_PollEvent(&oEvent))
        s_fn_vTranslate(oEvent);
}

// Failure is not reported: the record then keeps its null m_pSdlWindow, and the show, resize and
// destroy functions do nothing for it.
void Win_fn_vSdlCreate(HWND _hWnd, Win_CWindow &_roWindow)
{
    // The SDL window is the client area; the frame around it is the desktop's.
    Uint32 uiFlags = SDL_WINDOW_OPENGL | ((_roWindow.m_uiStyle & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    RECT oClient = {0, 0, 0, 0};
    // A client rectangle starts at (0, 0), so right and bottom are the width and height. They are
    // raised to at least 1 below because an empty client area is no valid size for an SDL window.
    GetClientRect(_hWnd, &oClient);
    SDL_Window *poWindow = SDL_CreateWindow(_roWindow.m_oText.c_str(), _roWindow.m_oRect.left, _roWindow.m_oRect.top,
                                            std::max<i32x>(1, oClient.right), std::max<i32x>(1, oClient.bottom), uiFlags);
    // A driver without OpenGL (SDL's dummy one) still gives input to a plain window.
    if (!poWindow)
        poWindow = SDL_CreateWindow(_roWindow.m_oText.c_str(), _roWindow.m_oRect.left, _roWindow.m_oRect.top, std::max<i32x>(1, oClient.right),
                                    std::max<i32x>(1, oClient.bottom), uiFlags & ~ui32x(SDL_WINDOW_OPENGL));
    if (!poWindow)
        return;
    _roWindow.m_pSdlWindow = poWindow;
    // Without this entry, events carrying the window's id would fall back to the first registered
    // window.
    s_fn_roSdlWindows()[SDL_GetWindowID(poWindow)] = _hWnd;
}

// Can be called twice or for a window that never had an SDL window, as the pointer is tested first
// and cleared last.
void Win_fn_vSdlDestroy(Win_CWindow &_roWindow)
{
    if (!_roWindow.m_pSdlWindow)
        return;
    SDL_Window *poWindow = static_cast<SDL_Window *>(_roWindow.m_pSdlWindow);
    // The id has to be read before SDL_DestroyWindow, after which the pointer is no longer valid.
    s_fn_roSdlWindows().erase(SDL_GetWindowID(poWindow));
    SDL_DestroyWindow(poWindow);
    _roWindow.m_pSdlWindow = nullptr;
}

void Win_fn_vSdlShow(Win_CWindow &_roWindow, bool _bShow)
{
    if (!_roWindow.m_pSdlWindow)
        return;
    if (_bShow)
        SDL_ShowWindow(static_cast<SDL_Window *>(_roWindow.m_pSdlWindow));
    else
        SDL_HideWindow(static_cast<SDL_Window *>(_roWindow.m_pSdlWindow));
}

// Applies the client size that GetClientRect reports at this moment, so the new size has to be in
// place before the call.
void Win_fn_vSdlResize(Win_CWindow &_roWindow)
{
    if (!_roWindow.m_pSdlWindow)
        return;
    SDL_Window *poWindow = static_cast<SDL_Window *>(_roWindow.m_pSdlWindow);
    RECT oClient = {0, 0, 0, 0};
    // The record does not hold its own handle, so it is found again through the SDL id under which
    // Win_fn_vSdlCreate registered it.
    GetClientRect(s_fn_hTarget(SDL_GetWindowID(poWindow)), &oClient);
    SDL_SetWindowSize(poWindow, std::max<i32x>(1, oClient.right), std::max<i32x>(1, oClient.bottom));
}

// Asks SDL's own key array instead of m_a_bKeys. The array changes as SDL processes events, so a
// loop waiting on a key has to keep pumping.
bool Win_fn_bSdlKeyDown(i32x _iVirtualKey)
{
    i32x iNumKeys = 0;
    const Uint8 *p_ucKeys = SDL_GetKeyboardState(&iNumKeys);
    if (!p_ucKeys)
        return false;
    // Matching either column lets VK_SHIFT answer for both shift keys and VK_LSHIFT for the left
    // one alone. The search goes on past a key that is up, since several rows can match: VK_RETURN
    // is down if either Enter key is. Mouse buttons have no row and give false.
    for (const Win_SKeyMapping &roMapping : s_a_oKeys)
        if ((roMapping.m_iStateKey == _iVirtualKey || roMapping.m_iMessageKey == _iVirtualKey) && roMapping.m_iScancode < iNumKeys &&
            p_ucKeys[roMapping.m_iScancode])
            return true;
    return false;
}
