// Windows, classes, the thread's queue and input state of the Win32 stand-in.
#include "platform/win/Win_Internal.h"
#include "platform/Plat_Clock.h"
#include "platform/d3d9/D3D9_Test.h"
#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
// Keeps simulated Win32 windows in one shared state object, where a handle is a number looked up
// in a map and not a pointer. Creating, moving, focusing and destroying a window calls its
// procedure directly through SendMessage, while posted messages wait in a queue until PeekMessage
// takes them and DispatchMessage passes them on. Geometry is computed from a window's style and
// its chain of parents. A handler may destroy windows in the middle of a call, so code that goes
// on after a SendMessage has to look the handle up again. With the SDL backend on, top-level
// windows also get an SDL window, and input is drawn from SDL as well.
constexpr i32x s_kiBorder = 3;
constexpr i32x s_kiCaption = 22;

// Frame thickness of a window of this style: left, top, right, bottom.
RECT s_fn_oInsets(DWORD _uiStyle)
{
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set to count as a
    // caption. A plain bit test would give a merely bordered window a title bar.
    if ((_uiStyle & WS_CAPTION) == WS_CAPTION)
        return {s_kiBorder, s_kiBorder + s_kiCaption, s_kiBorder, s_kiBorder};
    if (_uiStyle & (WS_BORDER | WS_DLGFRAME))
        return {1, 1, 1, 1};
    return {0, 0, 0, 0};
}

// Expects the name already in upper case, as Win_fn_oUpper returns it. These names cannot be
// registered by a caller, and CreateWindowEx gives them a procedure from this file.
bool s_fn_bBuiltIn(const std::string &_roUpper)
{
    return _roUpper == "MSCTLS_STATUSBAR32" || _roUpper == "BUTTON" || _roUpper == "EDIT" || _roUpper == "COMBOBOX" ||
           _roUpper == "STATIC" || _roUpper == "#32770";
}

i32x s_fn_iClientWidth(const Win_CWindow &_roWindow)
{
    RECT oInsets = s_fn_oInsets(_roWindow.m_uiStyle);
    // Clamped at zero because a window smaller than its own frame would otherwise report a
    // negative client width. With a caption, an outer width of 646 gives 646 - 3 - 3 = 640.
    return std::max<i32x>(0, _roWindow.m_oRect.right - _roWindow.m_oRect.left - oInsets.left - oInsets.right);
}

i32x s_fn_iClientHeight(const Win_CWindow &_roWindow)
{
    RECT oInsets = s_fn_oInsets(_roWindow.m_uiStyle);
    return std::max<i32x>(0, _roWindow.m_oRect.bottom - _roWindow.m_oRect.top - oInsets.top - oInsets.bottom);
}

// Screen position of the client area's top-left corner.
POINT s_fn_oClientOrigin(HWND _hWnd)
{
    POINT oOrigin = {0, 0};
    // Walks up the parents, adding each window's position and frame, since a child's rectangle is
    // relative to its parent's client area. A borderless child at (5, 6) in a captioned frame at
    // (10, 20) starts at (10+3+5, 20+25+6) = (18, 51).
    for (Win_CWindow *poWindow = Win_fn_poWindow(_hWnd); poWindow; poWindow = Win_fn_poWindow(poWindow->m_hParent))
    {
        RECT oInsets = s_fn_oInsets(poWindow->m_uiStyle);
        oOrigin.x += poWindow->m_oRect.left + oInsets.left;
        oOrigin.y += poWindow->m_oRect.top + oInsets.top;
        // A window without WS_CHILD is already placed in screen coordinates. Its m_hParent is only
        // an owner, whose position must not be added.
        if (!(poWindow->m_uiStyle & WS_CHILD))
            break;
    }
    return oOrigin;
}

void s_fn_vCopyText(const std::string &_roText, LPSTR _szOut, i32x _iMax, i32x *_piCopied = nullptr)
{
    i32x iCopied = 0;
    if (_szOut && _iMax > 0)
    {
        // One byte is kept for the end mark, so a longer text is cut: "start" into a buffer of 4
        // gives "sta" and a count of 3. With a null or empty buffer nothing is written and the
        // count is 0.
        iCopied = std::min<i32x>(i32x(_roText.size()), _iMax - 1);
        std::memcpy(_szOut, _roText.data(), size_t(iCopied));
        _szOut[iCopied] = 0;
    }
    if (_piCopied)
        *_piCopied = iCopied;
}

// The status bar sits at the bottom of its parent's client area, as wide as it.
constexpr i32x s_kiStatusHeight = 20;
// Writes the rectangle directly instead of calling MoveWindow, so a layout done while handling
// WM_SIZE does not send another WM_SIZE.
void s_fn_vLayOutStatusBar(Win_CWindow &_roBar)
{
    Win_CWindow *poParent = Win_fn_poWindow(_roBar.m_hParent);
    if (!poParent)
        return;
    i32x iWidth = s_fn_iClientWidth(*poParent), iHeight = s_fn_iClientHeight(*poParent);
    // In a client area of 400 by 300 the bar becomes {0, 280, 400, 300}. If the parent is lower
    // than 20, the top stays at 0 and the bar shrinks.
    _roBar.m_oRect = {0, std::max<i32x>(0, iHeight - s_kiStatusHeight), iWidth, iHeight};
}

LRESULT s_fn_lControlProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);
LRESULT s_fn_lDialogProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);
} // namespace

Win_SState &Win_fn_roState()
{
    // Built on first use, so it is ready even for callers that run while other files' statics are
    // being initialised.
    static Win_SState s_oState;
    return s_oState;
}

// The map owns the window, and the pointer is only borrowed. It dangles once the window is
// destroyed, which any message handler may do. Returns null for a handle that is not in the map.
Win_CWindow *Win_fn_poWindow(HWND _hWnd)
{
    auto &roWindows = Win_fn_roState().m_oWindows;
    auto it = roWindows.find(reinterpret_cast<uintptr_t>(_hWnd));
    return it == roWindows.end() ? nullptr : it->second.get();
}

std::string Win_fn_oUpper(const char *_szText)
{
    std::string oText = _szText ? _szText : "";
    // toupper is undefined for negative values, so characters above 127 must go through unsigned
    // char first.
    for (char &c : oText)
        c = char(std::toupper((unsigned char)c));
    return oText;
}

ATOM RegisterClassEx(const WNDCLASSEX *_poClass)
{
    if (!_poClass || !_poClass->lpszClassName || IS_INTRESOURCE(_poClass->lpszClassName))
        return 0;
    std::string oUpper = Win_fn_oUpper(_poClass->lpszClassName);
    auto &roState = Win_fn_roState();
    // A second registration under the same name is refused whatever its case, because the map key
    // is the upper-case name.
    if (roState.m_oClasses.count(oUpper) || s_fn_bBuiltIn(oUpper))
        return 0;
    roState.m_oClassNames[oUpper] = _poClass->lpszClassName;
    roState.m_oClasses[oUpper] = *_poClass;
    // The stored class must point at the name kept here, as the caller's string may be gone after
    // the call.
    roState.m_oClasses[oUpper].lpszClassName = roState.m_oClassNames[oUpper].c_str();
    // The class was just added, so the count is at least 1 and cannot be taken for the failure
    // value 0.
    return ATOM(roState.m_oClasses.size());
}

BOOL UnregisterClass(LPCSTR _szClass, HINSTANCE)
{
    if (!_szClass || IS_INTRESOURCE(_szClass))
        return FALSE;
    std::string oUpper = Win_fn_oUpper(_szClass);
    auto &roState = Win_fn_roState();
    // A class stays registered while a window of it lives, so callers have to destroy their
    // windows first.
    for (auto &roEntry : roState.m_oWindows)
        if (Win_fn_oUpper(roEntry.second->m_oClass.c_str()) == oUpper)
            return FALSE;
    roState.m_oClassNames.erase(oUpper);
    return roState.m_oClasses.erase(oUpper) ? TRUE : FALSE;
}

HWND CreateWindowEx(DWORD, LPCSTR _szClass, LPCSTR _szName, DWORD _uiStyle, i32x _iX, i32x _iY, i32x _iWidth, i32x _iHeight,
                    HWND _hParent, HMENU _hMenu, HINSTANCE _hInstance, void *_pParam)
{
    auto &roState = Win_fn_roState();
    // The countdown runs on every call while it is armed, before the arguments are checked, so
    // calls that fail for another reason count too. With 1 set, the next call brings it to 0 and
    // fails; at 0 the check is off.
    if (roState.m_uiFailCreate > 0 && --roState.m_uiFailCreate == 0)
        return nullptr;
    if (!_szClass || IS_INTRESOURCE(_szClass))
        return nullptr;
    std::string oUpper = Win_fn_oUpper(_szClass);
    WNDPROC pfnProc = nullptr;
    if (s_fn_bBuiltIn(oUpper))
        pfnProc = oUpper == "#32770" ? &s_fn_lDialogProc : &s_fn_lControlProc;
    else
    {
        auto it = roState.m_oClasses.find(oUpper);
        if (it == roState.m_oClasses.end())
            return nullptr;
        pfnProc = it->second.lpfnWndProc;
    }
    // A parent handle that no longer names a window fails the creation, so a window never starts
    // out under a dead parent.
    if (_hParent && !Win_fn_poWindow(_hParent))
        return nullptr;
    if ((_uiStyle & WS_CHILD) && !_hParent)
        return nullptr;
    auto poWindow = std::make_unique<Win_CWindow>();
    // Built-in names are stored in upper case because s_fn_lControlProc compares them exactly.
    // Registered classes keep the spelling passed here, which GetClassName gives back.
    poWindow->m_oClass = s_fn_bBuiltIn(oUpper) ? oUpper : std::string(_szClass);
    poWindow->m_oText = _szName ? _szName : "";
    poWindow->m_uiStyle = _uiStyle;
    // A default x makes y meaningless as well, and a default width does the same to the height.
    // Both pairs become 0.
    if (_iX == CW_USEDEFAULT)
        _iX = _iY = 0;
    if (_iWidth == CW_USEDEFAULT)
        _iWidth = _iHeight = 0;
    poWindow->m_oRect = {_iX, _iY, _iX + std::max<i32x>(0, _iWidth), _iY + std::max<i32x>(0, _iHeight)};
    poWindow->m_hParent = _hParent;
    poWindow->m_pfnProc = pfnProc;
    poWindow->m_hInstance = _hInstance;
    // For a child window the menu argument carries the control's id; a top-level window gets id 0.
    poWindow->m_iId = (_uiStyle & WS_CHILD) ? i32x(reinterpret_cast<uintptr_t>(_hMenu)) : 0;
    HWND hWnd = reinterpret_cast<HWND>(roState.m_uiNextHandle);
    roState.m_uiNextHandle += 4;
    // Moving the unique_ptr into the map leaves the window itself where it is, so this reference
    // stays valid afterwards.
    Win_CWindow &roWindow = *poWindow;
    roState.m_oWindows[reinterpret_cast<uintptr_t>(hWnd)] = std::move(poWindow);
    // Replaces the caller's rectangle, and must run before the WM_SIZE below so that the message
    // reports the final size.
    if (oUpper == "MSCTLS_STATUSBAR32")
        s_fn_vLayOutStatusBar(roWindow);
    // Children and dialogs get no SDL window of their own; they exist only in this file's state.
    if (roState.m_bSdl && !(_uiStyle & WS_CHILD) && oUpper != "#32770")
        Win_fn_vSdlCreate(hWnd, roWindow);
    // The window is already in the map, so its handler can use the handle during WM_CREATE. The
    // message's lParam is _pParam itself. An answer of -1 cancels the creation.
    if (SendMessage(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(_pParam)) == -1)
    {
        DestroyWindow(hWnd);
        return nullptr;
    }
    // WM_CREATE may have destroyed the window without answering -1, and WM_SIZE may do so too.
    // Hence the fresh lookups here and in the return value, which keep a dead handle from being
    // handed out.
    if (Win_CWindow *poAlive = Win_fn_poWindow(hWnd))
        SendMessage(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(s_fn_iClientWidth(*poAlive), s_fn_iClientHeight(*poAlive)));
    return Win_fn_poWindow(hWnd) ? hWnd : nullptr;
}

BOOL DestroyWindow(HWND _hWnd)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    if (!poWindow)
        return FALSE;
    auto &roState = Win_fn_roState();
    // Parents hear WM_DESTROY before their children, as on Windows.
    SendMessage(_hWnd, WM_DESTROY, 0, 0);
    // The children are collected first, because each nested DestroyWindow erases from the map
    // being walked. The match is on m_hParent, so owned top-level windows are destroyed as well as
    // real children.
    std::vector<HWND> oChildren;
    for (auto &roEntry : roState.m_oWindows)
        if (roEntry.second->m_hParent == _hWnd)
            oChildren.push_back(reinterpret_cast<HWND>(roEntry.first));
    for (HWND hChild : oChildren)
        DestroyWindow(hChild);
    // The WM_DESTROY handlers above may have removed this window already, which leaves the earlier
    // pointer stale. In that case the nested call has done the rest of the work.
    poWindow = Win_fn_poWindow(_hWnd);
    if (!poWindow)
        return TRUE;
    Win_fn_vSdlDestroy(*poWindow);
    roState.m_oWindows.erase(reinterpret_cast<uintptr_t>(_hWnd));
    // The focus is dropped without WM_KILLFOCUS, since the window that would receive it is gone.
    if (roState.m_hFocus == _hWnd)
        roState.m_hFocus = nullptr;
    // Messages for the window die with it.
    auto &roQueue = roState.m_oQueue;
    roQueue.erase(std::remove_if(roQueue.begin(), roQueue.end(), [&](const MSG &_roMsg) { return _roMsg.hwnd == _hWnd; }),
                  roQueue.end());
    return TRUE;
}

BOOL IsWindow(HWND _hWnd) { return Win_fn_poWindow(_hWnd) ? TRUE : FALSE; }

BOOL ShowWindow(HWND _hWnd, i32x _iCmdShow)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    if (!poWindow)
        return FALSE;
    // The result is the visibility before the call, not whether the call succeeded. It is read
    // from this window's own flag, so a shown child of a hidden frame counts as visible here but
    // not in IsWindowVisible.
    BOOL bWasVisible = (poWindow->m_uiStyle & WS_VISIBLE) ? TRUE : FALSE;
    if (_iCmdShow == SW_HIDE)
        poWindow->m_uiStyle &= ~WS_VISIBLE;
    else
        poWindow->m_uiStyle |= WS_VISIBLE;
    Win_fn_vSdlShow(*poWindow, _iCmdShow != SW_HIDE);
    return bWasVisible;
}

BOOL UpdateWindow(HWND _hWnd) { return Win_fn_poWindow(_hWnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND _hWnd)
{
    // A child is visible only if its own flag and those of its ancestors up to the top-level
    // window are set. An owner beyond that window has no say.
    for (Win_CWindow *poWindow = Win_fn_poWindow(_hWnd); poWindow; poWindow = Win_fn_poWindow(poWindow->m_hParent))
    {
        if (!(poWindow->m_uiStyle & WS_VISIBLE))
            return FALSE;
        if (!(poWindow->m_uiStyle & WS_CHILD))
            break;
    }
    // The loop is also skipped when the handle names no window, so reaching this point does not
    // yet prove that there is one.
    return Win_fn_poWindow(_hWnd) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND _hWnd, i32x _iX, i32x _iY, i32x _iWidth, i32x _iHeight, BOOL)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    if (!poWindow)
        return FALSE;
    _iWidth = std::max<i32x>(0, _iWidth);
    _iHeight = std::max<i32x>(0, _iHeight);
    // Compared after the clamping above, so a negative size asked of an already empty window is no
    // change. A move alone sends no WM_SIZE.
    bool bResized = poWindow->m_oRect.right - poWindow->m_oRect.left != _iWidth || poWindow->m_oRect.bottom - poWindow->m_oRect.top != _iHeight;
    poWindow->m_oRect = {_iX, _iY, _iX + _iWidth, _iY + _iHeight};
    Win_fn_vSdlResize(*poWindow);
    if (bResized)
        SendMessage(_hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(s_fn_iClientWidth(*poWindow), s_fn_iClientHeight(*poWindow)));
    return TRUE;
}

BOOL GetWindowRect(HWND _hWnd, RECT *_poRect)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    if (!poWindow || !_poRect)
        return FALSE;
    *_poRect = poWindow->m_oRect;
    if (poWindow->m_uiStyle & WS_CHILD)
    {
        // A child's rectangle is stored relative to its parent's client area, while callers get
        // screen coordinates. Top-level rectangles need no shift.
        POINT oOrigin = s_fn_oClientOrigin(poWindow->m_hParent);
        _poRect->left += oOrigin.x;
        _poRect->right += oOrigin.x;
        _poRect->top += oOrigin.y;
        _poRect->bottom += oOrigin.y;
    }
    return TRUE;
}

BOOL GetClientRect(HWND _hWnd, RECT *_poRect)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    if (!poWindow || !_poRect)
        return FALSE;
    *_poRect = {0, 0, s_fn_iClientWidth(*poWindow), s_fn_iClientHeight(*poWindow)};
    return TRUE;
}

// Grows a wanted client rectangle to the outer one, the reverse of what GetClientRect subtracts.
// {0, 0, 640, 480} with a caption becomes {-3, -25, 643, 483}, so left and top may turn negative.
BOOL AdjustWindowRect(RECT *_poRect, DWORD _uiStyle, BOOL)
{
    if (!_poRect)
        return FALSE;
    RECT oInsets = s_fn_oInsets(_uiStyle);
    _poRect->left -= oInsets.left;
    _poRect->top -= oInsets.top;
    _poRect->right += oInsets.right;
    _poRect->bottom += oInsets.bottom;
    return TRUE;
}

// Checks the handle and nothing more: no WM_PAINT is queued here, nor by UpdateWindow.
BOOL InvalidateRect(HWND _hWnd, const RECT *, BOOL) { return Win_fn_poWindow(_hWnd) ? TRUE : FALSE; }

HWND GetParent(HWND _hWnd)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    return poWindow ? poWindow->m_hParent : nullptr;
}

#define GWLP_WNDPROC_INDEX (-4)

LONG_PTR SetWindowLongPtr(HWND _hWnd, i32x _iIndex, LONG_PTR _lValue)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    if (!poWindow)
        return 0;
    LONG_PTR lOld = 0;
    switch (_iIndex)
    {
    case GWLP_USERDATA:
        lOld = poWindow->m_lUserData;
        poWindow->m_lUserData = _lValue;
        break;
    case GWL_STYLE:
        lOld = LONG_PTR(poWindow->m_uiStyle);
        // The frame thickness is derived from the style on each query, so a new style can change
        // the client size at once, and no WM_SIZE tells the window.
        poWindow->m_uiStyle = DWORD(_lValue);
        break;
    case GWLP_WNDPROC_INDEX:
        lOld = reinterpret_cast<LONG_PTR>(poWindow->m_pfnProc);
        // A null procedure is ignored and the old one stays, so the window keeps answering
        // messages. The old value is returned for a subclass to chain to.
        if (_lValue)
            poWindow->m_pfnProc = reinterpret_cast<WNDPROC>(_lValue);
        break;
    case DWLP_MSGRESULT:
        lOld = poWindow->m_lMsgResult;
        poWindow->m_lMsgResult = _lValue;
        break;
    default:
        break;
    }
    return lOld;
}

LONG_PTR GetWindowLongPtr(HWND _hWnd, i32x _iIndex)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    if (!poWindow)
        return 0;
    switch (_iIndex)
    {
    case GWLP_USERDATA:
        return poWindow->m_lUserData;
    case GWL_STYLE:
        return LONG_PTR(poWindow->m_uiStyle);
    // The id can be read but not set: SetWindowLongPtr has no case for it and returns 0.
    case GWL_ID:
        return poWindow->m_iId;
    case GWLP_WNDPROC_INDEX:
        return reinterpret_cast<LONG_PTR>(poWindow->m_pfnProc);
    case DWLP_MSGRESULT:
        return poWindow->m_lMsgResult;
    default:
        return 0;
    }
}

// Goes through the window's own procedure, so a subclass sees the change and can refuse it by
// returning 0.
BOOL SetWindowText(HWND _hWnd, LPCSTR _szText) { return SendMessage(_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(_szText)) ? TRUE : FALSE; }

i32x GetWindowText(HWND _hWnd, LPSTR _szText, i32x _iMax)
{
    if (!_szText || _iMax <= 0)
        return 0;
    // Ends the buffer before asking, so a procedure that ignores WM_GETTEXT leaves an empty string
    // behind and not old bytes.
    _szText[0] = 0;
    return i32x(SendMessage(_hWnd, WM_GETTEXT, WPARAM(_iMax), reinterpret_cast<LPARAM>(_szText)));
}

i32x GetClassName(HWND _hWnd, LPSTR _szText, i32x _iMax)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    if (!poWindow)
        return 0;
    // The status bar is stored under its upper-case key, so the public spelling is put back here.
    // Other built-in classes report their upper-case name.
    std::string oName = poWindow->m_oClass == "MSCTLS_STATUSBAR32" ? std::string(STATUSCLASSNAME) : poWindow->m_oClass;
    i32x iCopied = 0;
    s_fn_vCopyText(oName, _szText, _iMax, &iCopied);
    return iCopied;
}

HWND FindWindow(LPCSTR _szClass, LPCSTR _szTitle)
{
    if (!_szClass || IS_INTRESOURCE(_szClass))
        return nullptr;
    std::string oUpper = Win_fn_oUpper(_szClass);
    for (auto &roEntry : Win_fn_roState().m_oWindows)
    {
        const Win_CWindow &roWindow = *roEntry.second;
        // Child windows are skipped, the class is compared without case and the title exactly. A
        // null title matches any window of the class.
        if (!(roWindow.m_uiStyle & WS_CHILD) && Win_fn_oUpper(roWindow.m_oClass.c_str()) == oUpper &&
            (!_szTitle || roWindow.m_oText == _szTitle))
            return reinterpret_cast<HWND>(roEntry.first);
    }
    return nullptr;
}

HWND SetFocus(HWND _hWnd)
{
    auto &roState = Win_fn_roState();
    HWND hOld = roState.m_hFocus;
    // A handle that names no window leaves the focus as it is. Null is allowed and takes the focus
    // away from the current window.
    if (_hWnd && !Win_fn_poWindow(_hWnd))
        return nullptr;
    if (hOld == _hWnd)
        return hOld;
    // Stored before either message goes out, so a handler that calls GetFocus already sees the new
    // owner.
    roState.m_hFocus = _hWnd;
    if (hOld)
        SendMessage(hOld, WM_KILLFOCUS, reinterpret_cast<WPARAM>(_hWnd), 0);
    if (_hWnd)
        SendMessage(_hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(hOld), 0);
    return hOld;
}

HWND GetFocus() { return Win_fn_roState().m_hFocus; }

// ---------------------------------------------------------------------------------------------
// The queue.

BOOL PeekMessage(MSG *_poMsg, HWND _hWnd, UINT _uiFilterMin, UINT _uiFilterMax, UINT _uiRemove)
{
    auto &roState = Win_fn_roState();
    if (!_poMsg)
        return FALSE;
    // SDL's events are fetched first, so input that has just arrived can be found by this same
    // call.
    if (roState.m_bSdl)
        Win_fn_vSdlPump();
    auto &roQueue = roState.m_oQueue;
    for (auto it = roQueue.begin(); it != roQueue.end(); ++it)
    {
        // A window filter also hides messages posted without a window, since their null handle
        // does not match.
        if (_hWnd && it->hwnd != _hWnd)
            continue;
        // A range of 0 to 0 means no filter. Otherwise both ends are included.
        if ((_uiFilterMin || _uiFilterMax) && (it->message < _uiFilterMin || it->message > _uiFilterMax))
            continue;
        *_poMsg = *it;
        // Erasing makes the iterator invalid, which does no harm only because the function returns
        // straight after. Without PM_REMOVE the same message is found again next time.
        if (_uiRemove & PM_REMOVE)
            roQueue.erase(it);
        return TRUE;
    }
    // The quit message comes once nothing else waits, as PostQuitMessage promises.
    if (roState.m_bQuit && !_hWnd && (!(_uiFilterMin || _uiFilterMax) || (WM_QUIT >= _uiFilterMin && WM_QUIT <= _uiFilterMax)))
    {
        *_poMsg = MSG{nullptr, WM_QUIT, WPARAM(roState.m_iQuitCode), 0, Plat_fn_uiTimeGetTime(), roState.m_oCursor};
        if (_uiRemove & PM_REMOVE)
            roState.m_bQuit = false;
        return TRUE;
    }
    return FALSE;
}

BOOL PostMessage(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    // A null window is accepted and the message still reaches PeekMessage, but DispatchMessage
    // drops it. A dead handle is refused.
    if (_hWnd && !Win_fn_poWindow(_hWnd))
        return FALSE;
    auto &roState = Win_fn_roState();
    roState.m_oQueue.push_back(MSG{_hWnd, _uiMsg, _wParam, _lParam, Plat_fn_uiTimeGetTime(), roState.m_oCursor});
    return TRUE;
}

// Calls the procedure at once on the caller's stack, past the queue. A dead handle gives 0, which
// callers cannot tell from a handler's own 0.
LRESULT SendMessage(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    if (!poWindow || !poWindow->m_pfnProc)
        return 0;
    return poWindow->m_pfnProc(_hWnd, _uiMsg, _wParam, _lParam);
}

void PostQuitMessage(i32x _iExitCode)
{
    Win_fn_roState().m_bQuit = true;
    Win_fn_roState().m_iQuitCode = _iExitCode;
}

// Characters come from the text input itself (posted WM_CHAR, or SDL's text events), so
// translation adds nothing to the queue.
BOOL TranslateMessage(const MSG *_poMsg)
{
    return _poMsg && (_poMsg->message == WM_KEYDOWN || _poMsg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG *_poMsg)
{
    if (!_poMsg || !_poMsg->hwnd)
        return 0;
    return SendMessage(_poMsg->hwnd, _poMsg->message, _poMsg->wParam, _poMsg->lParam);
}

LRESULT DefWindowProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    if (!poWindow)
        return 0;
    switch (_uiMsg)
    {
    case WM_CLOSE:
        DestroyWindow(_hWnd);
        return 0;
    case WM_SETTEXT:
        poWindow->m_oText = _lParam ? reinterpret_cast<const char *>(_lParam) : "";
        return TRUE;
    case WM_GETTEXT:
    {
        i32x iCopied = 0;
        // The size arrives as an unsigned WPARAM, so it is capped before the cast; a huge value
        // would otherwise turn negative and copy nothing.
        s_fn_vCopyText(poWindow->m_oText, reinterpret_cast<LPSTR>(_lParam), i32x(std::min<WPARAM>(_wParam, 0x7fffffff)), &iCopied);
        return iCopied;
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(poWindow->m_oText.size());
    default:
        return 0;
    }
}

HDC BeginPaint(HWND _hWnd, PAINTSTRUCT *_poPaint)
{
    if (!_poPaint || !Win_fn_poWindow(_hWnd))
        return nullptr;
    // The device context is the window handle under another type, so nothing is allocated and
    // EndPaint has nothing to release.
    _poPaint->hdc = reinterpret_cast<HDC>(_hWnd);
    _poPaint->fErase = FALSE;
    GetClientRect(_hWnd, &_poPaint->rcPaint);
    return _poPaint->hdc;
}

BOOL EndPaint(HWND _hWnd, const PAINTSTRUCT *) { return Win_fn_poWindow(_hWnd) ? TRUE : FALSE; }

// ---------------------------------------------------------------------------------------------
// Input state.

SHORT GetAsyncKeyState(i32x _iVirtualKey)
{
    if (_iVirtualKey < 0 || _iVirtualKey > 255)
        return 0;
    auto &roKeys = Win_fn_roState().m_a_bKeys;
    // The shared keys are worked out on reading: VK_SHIFT is down if its own entry or either side
    // is set. With only VK_RSHIFT set, VK_SHIFT reads as down and VK_LSHIFT as up.
    bool bDown = roKeys[_iVirtualKey];
    if (_iVirtualKey == VK_SHIFT)
        bDown = bDown || roKeys[VK_LSHIFT] || roKeys[VK_RSHIFT];
    else if (_iVirtualKey == VK_CONTROL)
        bDown = bDown || roKeys[VK_LCONTROL] || roKeys[VK_RCONTROL];
    else if (_iVirtualKey == VK_MENU)
        bDown = bDown || roKeys[VK_LMENU] || roKeys[VK_RMENU];
    // SDL is asked only if the stored state says the key is up, so a key set by a test counts in
    // both modes.
    if (!bDown && Win_fn_roState().m_bSdl)
        bDown = Win_fn_bSdlKeyDown(_iVirtualKey);
    // Only the top bit is reported, so callers should test with & 0x8000. The bit for a press
    // since the last call is not kept.
    return bDown ? SHORT(-0x8000) : SHORT(0);
}

BOOL GetCursorPos(POINT *_poPoint)
{
    if (!_poPoint)
        return FALSE;
    *_poPoint = Win_fn_roState().m_oCursor;
    return TRUE;
}

BOOL SetCursorPos(i32x _iX, i32x _iY)
{
    // Changes the stored position only; no mouse message is posted. Messages posted from now on
    // carry the new point.
    Win_fn_roState().m_oCursor = {_iX, _iY};
    return TRUE;
}

BOOL ScreenToClient(HWND _hWnd, POINT *_poPoint)
{
    if (!_poPoint || !Win_fn_poWindow(_hWnd))
        return FALSE;
    // With the client area starting at (18, 51), the screen point (25, 60) becomes (7, 9).
    // ClientToScreen adds the same origin, so the two undo each other.
    POINT oOrigin = s_fn_oClientOrigin(_hWnd);
    _poPoint->x -= oOrigin.x;
    _poPoint->y -= oOrigin.y;
    return TRUE;
}

BOOL ClientToScreen(HWND _hWnd, POINT *_poPoint)
{
    if (!_poPoint || !Win_fn_poWindow(_hWnd))
        return FALSE;
    POINT oOrigin = s_fn_oClientOrigin(_hWnd);
    _poPoint->x += oOrigin.x;
    _poPoint->y += oOrigin.y;
    return TRUE;
}

namespace
{
// A windowed device's front buffer places its frame where the window's client area is.
bool s_fn_bDeviceClientOrigin(HWND _hWnd, i32x &_riX, i32x &_riY)
{
    POINT oPoint = {0, 0};
    // On failure the outputs are left untouched, so the caller must look at the result before
    // using them.
    if (!ClientToScreen(_hWnd, &oPoint))
        return false;
    _riX = oPoint.x;
    _riY = oPoint.y;
    return true;
}
// The initialiser is there for its side effect: it hands the function above to the Direct3D side
// as this file's statics are set up. The comma expression only supplies a value to store.
[[maybe_unused]] const bool s_bOriginInstalled = (D3D9_fn_vSetClientOrigin(&s_fn_bDeviceClientOrigin), true);
} // namespace

i32x ShowCursor(BOOL _bShow)
{
    auto &roState = Win_fn_roState();
    // A counter and not a switch: two hides need two shows to get back to the start. From 0, one
    // hide returns -1.
    roState.m_iCursorCount += _bShow ? 1 : -1;
    return roState.m_iCursorCount;
}

HCURSOR SetCursor(HCURSOR _hCursor)
{
    HCURSOR hOld = Win_fn_roState().m_hCursor;
    Win_fn_roState().m_hCursor = _hCursor;
    return hOld;
}

// ---------------------------------------------------------------------------------------------
// Built-in controls and the dialog class.

namespace
{
LRESULT s_fn_lControlProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    if (!poWindow)
        return 0;
    Win_CWindow &roWindow = *poWindow;
    const std::string &roClass = roWindow.m_oClass;
    if (roClass == "MSCTLS_STATUSBAR32")
    {
        switch (_uiMsg)
        {
        case WM_SIZE:
            s_fn_vLayOutStatusBar(roWindow);
            return 0;
        case SB_SETPARTS:
        {
            // A part is addressed by the low byte of wParam, so 256 parts, numbered 0 to 255, are
            // the most that can be reached.
            if (_wParam == 0 || _wParam > 256 || !_lParam)
                return FALSE;
            const i32x *p_iRights = reinterpret_cast<const i32x *>(_lParam);
            roWindow.m_oParts.assign(p_iRights, p_iRights + _wParam);
            // Resizing keeps the texts of parts that remain and leaves new ones empty, with one
            // text for each right edge.
            roWindow.m_oPartTexts.resize(_wParam);
            return TRUE;
        }
        case SB_GETPARTS:
        {
            i32x *p_iRights = reinterpret_cast<i32x *>(_lParam);
            for (size_t i = 0; p_iRights && i < roWindow.m_oParts.size() && i < _wParam; ++i)
                p_iRights[i] = roWindow.m_oParts[i];
            // A bar that was never divided still counts as one part, which agrees with SB_SETTEXT
            // creating part 0 when there is none.
            return LRESULT(std::max<size_t>(1, roWindow.m_oParts.size()));
        }
        case SB_SETTEXT:
        {
            size_t uiPart = _wParam & 0xff;
            if (roWindow.m_oPartTexts.empty())
                roWindow.m_oPartTexts.resize(1);
            if (uiPart >= roWindow.m_oPartTexts.size())
                return FALSE;
            roWindow.m_oPartTexts[uiPart] = _lParam ? reinterpret_cast<const char *>(_lParam) : "";
            return TRUE;
        }
        case SB_GETTEXTLENGTH:
        case SB_GETTEXT:
        {
            size_t uiPart = _wParam & 0xff;
            if (uiPart >= roWindow.m_oPartTexts.size())
                return 0;
            const std::string &roText = roWindow.m_oPartTexts[uiPart];
            // Like Windows, SB_GETTEXT fills a buffer sized after SB_GETTEXTLENGTH.
            if (_uiMsg == SB_GETTEXT && _lParam)
                std::memcpy(reinterpret_cast<char *>(_lParam), roText.c_str(), roText.size() + 1);
            return LRESULT(roText.size());
        }
        default:
            return DefWindowProc(_hWnd, _uiMsg, _wParam, _lParam);
        }
    }
    if (roClass == "BUTTON")
    {
        DWORD uiType = roWindow.m_uiStyle & BS_TYPEMASK;
        // A click toggles an automatic check box, then tells the parent.
        auto fnClick = [&]() {
            if (uiType == BS_AUTOCHECKBOX)
                roWindow.m_uiCheck = roWindow.m_uiCheck == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            HWND hParent = roWindow.m_hParent;
            // The parent may destroy this button while handling the command, so nothing here
            // touches roWindow afterwards.
            SendMessage(hParent, WM_COMMAND, MAKEWPARAM(roWindow.m_iId, BN_CLICKED), reinterpret_cast<LPARAM>(_hWnd));
        };
        switch (_uiMsg)
        {
        case BM_GETCHECK:
            return roWindow.m_uiCheck;
        case BM_SETCHECK:
            roWindow.m_uiCheck = UINT(_wParam);
            return 0;
        case BM_CLICK:
            fnClick();
            return 0;
        case WM_LBUTTONDOWN:
            roWindow.m_bPressed = true;
            SetFocus(_hWnd);
            return 0;
        case WM_LBUTTONUP:
            // A release without a press on this button is no click. The mark is cleared before the
            // click runs, as the button may not outlive it.
            if (!roWindow.m_bPressed)
                return 0;
            roWindow.m_bPressed = false;
            fnClick();
            return 0;
        case WM_GETDLGCODE:
            if (uiType == BS_DEFPUSHBUTTON)
                return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (uiType == BS_PUSHBUTTON || uiType == BS_OWNERDRAW)
                return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            return DLGC_BUTTON;
        default:
            break;
        }
    }
    if (roClass == "COMBOBOX")
    {
        auto &roItems = roWindow.m_oItems;
        i32x iCount = i32x(roItems.size());
        // Cast through a signed type so that WPARAM(-1) becomes -1 and fails the range checks
        // below instead of turning into a huge index.
        i32x iIndex = i32x(intptr_t(_wParam));
        switch (_uiMsg)
        {
        case CB_ADDSTRING:
            roItems.push_back(_lParam ? reinterpret_cast<const char *>(_lParam) : "");
            // The count was taken before the append, so it is the new item's index.
            return iCount;
        case CB_DELETESTRING:
            if (iIndex < 0 || iIndex >= iCount)
                return CB_ERR;
            roItems.erase(roItems.begin() + iIndex);
            if (roWindow.m_iSelection == iIndex)
                roWindow.m_iSelection = -1;
            else if (roWindow.m_iSelection > iIndex)
                --roWindow.m_iSelection;
            return iCount - 1;
        case CB_GETCOUNT:
            return iCount;
        case CB_GETCURSEL:
            return roWindow.m_iSelection;
        case CB_SETCURSEL:
            if (iIndex < 0 || iIndex >= iCount)
            {
                // An index out of range clears the selection and still returns CB_ERR, so that
                // result does not mean that nothing changed.
                roWindow.m_iSelection = -1;
                return CB_ERR;
            }
            roWindow.m_iSelection = iIndex;
            return iIndex;
        case CB_GETLBTEXTLEN:
            return iIndex < 0 || iIndex >= iCount ? CB_ERR : LRESULT(roItems[iIndex].size());
        case CB_GETLBTEXT:
            // Like Windows, the buffer must hold CB_GETLBTEXTLEN characters and the end mark.
            if (iIndex < 0 || iIndex >= iCount || !_lParam)
                return CB_ERR;
            std::memcpy(reinterpret_cast<char *>(_lParam), roItems[iIndex].c_str(), roItems[iIndex].size() + 1);
            return LRESULT(roItems[iIndex].size());
        case CB_RESETCONTENT:
            roItems.clear();
            roWindow.m_iSelection = -1;
            return 0;
        case CB_FINDSTRINGEXACT:
        {
            if (!_lParam || iCount == 0)
                return CB_ERR;
            std::string oWanted = Win_fn_oUpper(reinterpret_cast<const char *>(_lParam));
            i32x iStart = iIndex < 0 || iIndex >= iCount ? -1 : iIndex;
            for (i32x i = 1; i <= iCount; ++i)
            {
                // The search starts after the given index, wraps round and tries that index last.
                // Of four items with a start of 1 it looks at 2, 3, 0, 1; with -1 it looks at 0,
                // 1, 2, 3.
                i32x iAt = (iStart + i) % iCount;
                if (Win_fn_oUpper(roItems[iAt].c_str()) == oWanted)
                    return iAt;
            }
            return CB_ERR;
        }
        default:
            break;
        }
    }
    return DefWindowProc(_hWnd, _uiMsg, _wParam, _lParam);
}

LRESULT s_fn_lDialogProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    Win_CWindow *poWindow = Win_fn_poWindow(_hWnd);
    if (!poWindow)
        return 0;
    if (poWindow->m_pfnDialog)
    {
        INT_PTR iHandled = poWindow->m_pfnDialog(_hWnd, _uiMsg, _wParam, _lParam);
        if (iHandled)
        {
            // For WM_INITDIALOG the dialog procedure's own return value is the answer. For other
            // handled messages it only means "handled", and the answer is what was last stored
            // under DWLP_MSGRESULT.
            if (_uiMsg == WM_INITDIALOG)
                return iHandled;
            // The dialog procedure may have destroyed the dialog, so the window is looked up again
            // before its result is read.
            poWindow = Win_fn_poWindow(_hWnd);
            return poWindow ? poWindow->m_lMsgResult : 0;
        }
    }
    // A dialog closes by its Cancel command, not by being destroyed.
    if (_uiMsg == WM_CLOSE)
    {
        // Takes the form of a click on a Cancel button, so one WM_COMMAND branch in the dialog
        // procedure serves both.
        SendMessage(_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    return DefWindowProc(_hWnd, _uiMsg, _wParam, _lParam);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Test hooks.

void Win_fn_vReset()
{
    auto &roState = Win_fn_roState();
    // The search starts afresh on every pass, because DestroyWindow and the handlers it calls
    // change the map.
    while (!roState.m_oWindows.empty())
    {
        // Top-level windows first; DestroyWindow takes their children along.
        HWND hFirst = reinterpret_cast<HWND>(roState.m_oWindows.begin()->first);
        for (auto &roEntry : roState.m_oWindows)
            if (!(roEntry.second->m_uiStyle & WS_CHILD))
            {
                hFirst = reinterpret_cast<HWND>(roEntry.first);
                break;
            }
        DestroyWindow(hFirst);
    }
    // Cleared after the windows are gone, since their WM_DESTROY handlers may still post messages
    // or a quit. Registered classes are kept, and handles go on counting, so an old handle does
    // not come to name a new window.
    roState.m_oQueue.clear();
    roState.m_bQuit = false;
    roState.m_iQuitCode = 0;
    std::fill(std::begin(roState.m_a_bKeys), std::end(roState.m_a_bKeys), false);
    roState.m_oCursor = {0, 0};
    roState.m_iCursorCount = 0;
    roState.m_hCursor = nullptr;
    roState.m_oColourAnswers.clear();
    roState.m_uiChooseColorCalls = 0;
    roState.m_uiFailCreate = 0;
    roState.m_iPriorityChanges = 0;
    roState.m_iPriority = THREAD_PRIORITY_NORMAL;
    roState.m_hFocus = nullptr;
    Win_fn_bUseSdl(false);
}

void Win_fn_vSetKeyState(i32x _iVirtualKey, bool _bDown)
{
    // Keys out of range are ignored. Only this one entry changes; GetAsyncKeyState joins the left
    // and right keys to the shared one.
    if (_iVirtualKey >= 0 && _iVirtualKey < 256)
        Win_fn_roState().m_a_bKeys[_iVirtualKey] = _bDown;
}

void Win_fn_vPostClick(HWND _hWnd)
{
    // Both halves are needed, as a button acts on the release and only after a press. Nothing
    // happens until the queue is read, and a dead window gets neither message.
    PostMessage(_hWnd, WM_LBUTTONDOWN, 0x0001, 0);
    PostMessage(_hWnd, WM_LBUTTONUP, 0, 0);
}

void Win_fn_vPostKey(HWND _hWnd, i32x _iVirtualKey)
{
    PostMessage(_hWnd, WM_KEYDOWN, WPARAM(_iVirtualKey), 1);
    PostMessage(_hWnd, WM_KEYUP, WPARAM(_iVirtualKey), LPARAM(0xC0000001u));
}

void Win_fn_vQueueChooseColor(bool _bConfirm, COLORREF _uiColour) { Win_fn_roState().m_oColourAnswers.emplace_back(_bConfirm, _uiColour); }
ui32x Win_fn_uiGetChooseColorCalls() { return Win_fn_roState().m_uiChooseColorCalls; }
void Win_fn_vFailNthCreateWindow(ui32x _uiN) { Win_fn_roState().m_uiFailCreate = _uiN; }
i32x Win_fn_iGetCursorCount() { return Win_fn_roState().m_iCursorCount; }
HCURSOR Win_fn_hGetCursor() { return Win_fn_roState().m_hCursor; }
ui32x Win_fn_uiGetWindowCount() { return ui32x(Win_fn_roState().m_oWindows.size()); }
ui32x Win_fn_uiGetQueueLength() { return ui32x(Win_fn_roState().m_oQueue.size()); }
i32x Win_fn_iGetPriorityChanges() { return Win_fn_roState().m_iPriorityChanges; }
