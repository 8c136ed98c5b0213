// Dialogs from library templates, their items, the colour chooser, modules and the system facts
// of the Win32 stand-in. Dialogs are headless under every backend.
#include "platform/win/Win_Internal.h"
#include "platform/Plat_Clock.h"
#include "platform/d3d9/D3D9_Test.h"
#include <cstring>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

// Builds dialogs from templates registered under a module handle and a number, and runs them on
// the thread's message queue. One helper turns a template into a window with child controls for
// both the modeless and the modal entry point; the modal loop then passes messages to
// IsDialogMessage until the dialog ends, disappears, or the queue runs dry or quits. Templates,
// windows, colour answers and the recorded priority live in the state behind Win_fn_roState.
// Templates are kept by pointer, so they must outlive their registration; a null one removes the
// entry. The remaining functions are thin wrappers over item lookup, modules, clocks and system
// facts.
void Win_fn_vAddDialogTemplate(HINSTANCE _hModule, WORD _uiId, const Win_SDialogTemplate *_poTemplate)
{
    if (_poTemplate)
        Win_fn_roState().m_oTemplates[{_hModule, _uiId}] = _poTemplate;
    else
        Win_fn_roState().m_oTemplates.erase({_hModule, _uiId});
}

void Win_fn_vRemoveDialogTemplates(HINSTANCE _hModule)
{
    auto &roTemplates = Win_fn_roState().m_oTemplates;
    // erase returns the next valid iterator, so the loop must not advance again after a removal.
    for (auto it = roTemplates.begin(); it != roTemplates.end();)
        it = it->first.first == _hModule ? roTemplates.erase(it) : std::next(it);
}

namespace
{
// Returns null if the template is unknown, if a window cannot be created, or if the procedure
// destroys the dialog during WM_INITDIALOG.
HWND s_fn_hCreateDialog(HINSTANCE _hInstance, LPCSTR _szTemplate, HWND _hParent, DLGPROC _pfnDialog, LPARAM _lInit)
{
    // Templates are found by number only, as the libraries here name them.
    if (!IS_INTRESOURCE(_szTemplate) || !_pfnDialog)
        return nullptr;
    auto &roTemplates = Win_fn_roState().m_oTemplates;
    auto it = roTemplates.find({_hInstance, WORD(reinterpret_cast<uintptr_t>(_szTemplate))});
    if (it == roTemplates.end())
        return nullptr;
    const Win_SDialogTemplate &roTemplate = *it->second;
    // The dialog stays hidden while its items are made and initialised; the template's own
    // WS_VISIBLE is applied at the end.
    DWORD uiStyle = roTemplate.m_uiStyle & ~WS_VISIBLE;
    HWND hDlg = CreateWindowEx(0, "#32770", roTemplate.m_szCaption, uiStyle, 0, 0, roTemplate.m_iWidth, roTemplate.m_iHeight, _hParent,
                               nullptr, _hInstance, nullptr);
    Win_CWindow *poDialog = Win_fn_poWindow(hDlg);
    if (!poDialog)
        return nullptr;
    for (ui32x i = 0; i < roTemplate.m_uiNumItems; ++i)
    {
        const Win_SDialogItem &roItem = roTemplate.m_p_oItems[i];
        // A child window's id travels in the menu argument, as in Win32. GetDlgItem finds the item
        // by it later.
        HWND hItem = CreateWindowEx(0, roItem.m_szClass, roItem.m_szText, roItem.m_uiStyle | WS_CHILD, roItem.m_iX, roItem.m_iY,
                                    roItem.m_iWidth, roItem.m_iHeight, hDlg, reinterpret_cast<HMENU>(uintptr_t(roItem.m_uiId)),
                                    _hInstance, nullptr);
        if (!hItem)
        {
            // A dialog with a missing item is not handed out: one failure takes down the whole
            // window.
            DestroyWindow(hDlg);
            return nullptr;
        }
    }
    poDialog = Win_fn_poWindow(hDlg);
    // Set only after the items exist, so the procedure cannot be reached through this field for
    // messages sent while they are created.
    poDialog->m_pfnDialog = _pfnDialog;
    // A dialog that does not place the focus itself starts on its first tab stop.
    if (SendMessage(hDlg, WM_INITDIALOG, 0, _lInit) && Win_fn_poWindow(hDlg))
        for (auto &roEntry : Win_fn_roState().m_oWindows)
            if (roEntry.second->m_hParent == hDlg && (roEntry.second->m_uiStyle & WS_TABSTOP))
            {
                // The loop has to stop here: SetFocus sends focus messages, and their handlers may
                // change the window map being walked.
                SetFocus(reinterpret_cast<HWND>(roEntry.first));
                break;
            }
    // Looked up again because the handlers called above may have destroyed the dialog.
    if (Win_fn_poWindow(hDlg) && (roTemplate.m_uiStyle & WS_VISIBLE))
        ShowWindow(hDlg, SW_SHOW);
    return Win_fn_poWindow(hDlg) ? hDlg : nullptr;
}
} // namespace

// Returns at once and pumps nothing; the caller's message loop has to pass messages to
// IsDialogMessage for the dialog keys to work.
HWND CreateDialogParam(HINSTANCE _hInstance, LPCSTR _szTemplate, HWND _hParent, DLGPROC _pfnDialog, LPARAM _lInit)
{
    return s_fn_hCreateDialog(_hInstance, _szTemplate, _hParent, _pfnDialog, _lInit);
}

// Returns the value given to EndDialog, or -1 if creation fails, the window is destroyed, WM_QUIT
// arrives or the queue runs empty first.
INT_PTR DialogBoxParam(HINSTANCE _hInstance, LPCSTR _szTemplate, HWND _hParent, DLGPROC _pfnDialog, LPARAM _lInit)
{
    HWND hDlg = s_fn_hCreateDialog(_hInstance, _szTemplate, _hParent, _pfnDialog, _lInit);
    if (!hDlg)
        return -1;
    // A procedure may call EndDialog already in WM_INITDIALOG. Such a dialog is not shown again,
    // and the loop returns its result on the first pass.
    if (Win_CWindow *poDialog = Win_fn_poWindow(hDlg); poDialog && !poDialog->m_bEnded)
        ShowWindow(hDlg, SW_SHOW);
    // The modal loop runs on the thread's queue and never waits: an empty queue ends it.
    INT_PTR iResult = -1;
    for (;;)
    {
        // Fetched on each pass, since the message just handled may have destroyed the window.
        Win_CWindow *poDialog = Win_fn_poWindow(hDlg);
        if (!poDialog)
            break;
        // Tested before the queue is read, so messages still waiting when the dialog ends are left
        // for the caller's loop.
        if (poDialog->m_bEnded)
        {
            iResult = poDialog->m_iResult;
            break;
        }
        MSG oMsg;
        if (!PeekMessage(&oMsg, nullptr, 0, 0, PM_REMOVE))
            break;
        if (oMsg.message == WM_QUIT)
        {
            // PeekMessage has removed the quit message, so it is posted again for the outer loop
            // to see.
            PostQuitMessage(i32x(oMsg.wParam));
            break;
        }
        // The peek has no window filter, so messages for other windows arrive here too and are
        // dispatched as usual.
        if (!IsDialogMessage(hDlg, &oMsg))
        {
            TranslateMessage(&oMsg);
            DispatchMessage(&oMsg);
        }
    }
    DestroyWindow(hDlg);
    return iResult;
}

// Only marks and hides the dialog, so its window stays valid for the rest of the procedure;
// DialogBoxParam's loop picks up the result and destroys it. Fails on a window without a dialog
// procedure.
BOOL EndDialog(HWND _hDlg, INT_PTR _iResult)
{
    Win_CWindow *poDialog = Win_fn_poWindow(_hDlg);
    if (!poDialog || !poDialog->m_pfnDialog)
        return FALSE;
    poDialog->m_bEnded = true;
    poDialog->m_iResult = _iResult;
    ShowWindow(_hDlg, SW_HIDE);
    return TRUE;
}

namespace
{
bool s_fn_bIsInDialog(HWND _hDlg, HWND _hWnd)
{
    // Climbs from the window through its parents and stops at the first one that is not a child,
    // so a pop-up owned by the dialog does not count as part of it. The dialog itself is compared
    // before that style test.
    for (Win_CWindow *poWindow = Win_fn_poWindow(_hWnd); poWindow; poWindow = Win_fn_poWindow(_hWnd))
    {
        if (_hWnd == _hDlg)
            return true;
        if (!(poWindow->m_uiStyle & WS_CHILD))
            return false;
        _hWnd = poWindow->m_hParent;
    }
    return false;
}

// Tab stops in creation order, which is the template's order.
std::vector<HWND> s_fn_oTabStops(HWND _hDlg)
{
    // The handles are copied out, so callers can send messages while going through them without
    // walking the live window map.
    std::vector<HWND> oStops;
    for (auto &roEntry : Win_fn_roState().m_oWindows)
    {
        const Win_CWindow &roWindow = *roEntry.second;
        if (roWindow.m_hParent == _hDlg && (roWindow.m_uiStyle & WS_TABSTOP) && (roWindow.m_uiStyle & WS_VISIBLE) &&
            !(roWindow.m_uiStyle & WS_DISABLED))
            oStops.push_back(reinterpret_cast<HWND>(roEntry.first));
    }
    return oStops;
}
} // namespace

BOOL IsDialogMessage(HWND _hDlg, MSG *_poMsg)
{
    if (!_poMsg || !Win_fn_poWindow(_hDlg) || !s_fn_bIsInDialog(_hDlg, _poMsg->hwnd))
        return FALSE;
    if (_poMsg->message == WM_KEYDOWN)
    {
        HWND hFocus = GetFocus();
        // Focus in another window counts as no focus here, so Enter and Tab start from the
        // dialog's defaults.
        if (!s_fn_bIsInDialog(_hDlg, hFocus))
            hFocus = nullptr;
        switch (_poMsg->wParam)
        {
        case VK_ESCAPE:
            // Sent even if the dialog has no cancel button; the control handle in lParam is then
            // null.
            SendMessage(_hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(_hDlg, IDCANCEL)));
            return TRUE;
        case VK_RETURN:
        {
            // A focused push button wins over the default one, so Enter presses the button the
            // user has tabbed to.
            if (hFocus && hFocus != _hDlg && (SendMessage(hFocus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
            {
                SendMessage(_hDlg, WM_COMMAND, MAKEWPARAM(GetWindowLongPtr(hFocus, GWL_ID), BN_CLICKED), reinterpret_cast<LPARAM>(hFocus));
                return TRUE;
            }
            i32x iDefault = IDOK;
            for (HWND hStop : s_fn_oTabStops(_hDlg))
                if (SendMessage(hStop, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
                {
                    iDefault = i32x(GetWindowLongPtr(hStop, GWL_ID));
                    break;
                }
            SendMessage(_hDlg, WM_COMMAND, MAKEWPARAM(iDefault, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(_hDlg, iDefault)));
            return TRUE;
        }
        case VK_TAB:
        {
            std::vector<HWND> oStops = s_fn_oTabStops(_hDlg);
            // Tab is still consumed when there is nowhere to go.
            if (oStops.empty())
                return TRUE;
            // The top bit of the key state means that the key is down now.
            bool bBack = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
            // The list's size stands for "no tab stop has the focus".
            size_t uiAt = oStops.size();
            for (size_t i = 0; i < oStops.size(); ++i)
                if (oStops[i] == hFocus)
                    uiAt = i;
            // With three stops, Tab from 2 gives 3 % 3 = 0 and Shift+Tab from 0 gives (0 + 3 - 1)
            // % 3 = 2; adding the size first keeps the unsigned index from going below zero.
            // Without a focused stop, Tab goes to 0 and Shift+Tab to 2.
            size_t uiNext = uiAt == oStops.size() ? (bBack ? oStops.size() - 1 : 0)
                                                  : (bBack ? (uiAt + oStops.size() - 1) : (uiAt + 1)) % oStops.size();
            SetFocus(oStops[uiNext]);
            return TRUE;
        }
        default:
            break;
        }
    }
    // The message is dispatched here, so a caller that gets TRUE must not dispatch it again.
    TranslateMessage(_poMsg);
    DispatchMessage(_poMsg);
    return TRUE;
}

HWND GetDlgItem(HWND _hDlg, i32x _iId)
{
    if (!Win_fn_poWindow(_hDlg))
        return nullptr;
    // Searches direct children only. If two share an id, the first in the map's order is returned.
    for (auto &roEntry : Win_fn_roState().m_oWindows)
        if (roEntry.second->m_hParent == _hDlg && (roEntry.second->m_uiStyle & WS_CHILD) && roEntry.second->m_iId == _iId)
            return reinterpret_cast<HWND>(roEntry.first);
    return nullptr;
}

BOOL SetDlgItemText(HWND _hDlg, i32x _iId, LPCSTR _szText)
{
    HWND hItem = GetDlgItem(_hDlg, _iId);
    return hItem ? SetWindowText(hItem, _szText) : FALSE;
}

UINT GetDlgItemText(HWND _hDlg, i32x _iId, LPSTR _szText, i32x _iMax)
{
    // Emptied first, so a missing item still leaves a terminated string in the buffer.
    if (_szText && _iMax > 0)
        _szText[0] = 0;
    HWND hItem = GetDlgItem(_hDlg, _iId);
    return hItem ? UINT(GetWindowText(hItem, _szText, _iMax)) : 0;
}

BOOL CheckDlgButton(HWND _hDlg, i32x _iId, UINT _uiCheck)
{
    HWND hItem = GetDlgItem(_hDlg, _iId);
    if (!hItem)
        return FALSE;
    // The reply is ignored: TRUE means that the item exists, not that it is a check box.
    SendMessage(hItem, BM_SETCHECK, _uiCheck, 0);
    return TRUE;
}

// A missing item gives 0, the same value as BST_UNCHECKED.
UINT IsDlgButtonChecked(HWND _hDlg, i32x _iId)
{
    HWND hItem = GetDlgItem(_hDlg, _iId);
    return hItem ? UINT(SendMessage(hItem, BM_GETCHECK, 0, 0)) : 0;
}

LRESULT SendDlgItemMessage(HWND _hDlg, i32x _iId, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    HWND hItem = GetDlgItem(_hDlg, _iId);
    // 0 for a missing item looks like an ordinary reply; for CB_GETCURSEL it equals the first
    // entry, while CB_ERR is -1.
    return hItem ? SendMessage(hItem, _uiMsg, _wParam, _lParam) : 0;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *_poInit) { return _poInit ? TRUE : FALSE; }

BOOL ChooseColor(CHOOSECOLOR *_poChoose)
{
    auto &roState = Win_fn_roState();
    // Counted before the checks, so cancelled calls and calls with a null argument are included.
    ++roState.m_uiChooseColorCalls;
    if (!_poChoose || roState.m_oColourAnswers.empty())
        return FALSE;
    auto oAnswer = roState.m_oColourAnswers.front();
    roState.m_oColourAnswers.pop_front();
    // The pair's first part says whether the user accepted. A cancel uses up its queued answer
    // too, but leaves rgbResult as it was.
    if (!oAnswer.first)
        return FALSE;
    _poChoose->rgbResult = oAnswer.second;
    return TRUE;
}

HMODULE LoadLibrary(LPCSTR _szName) { return Plat_fn_hLoadLibrary(_szName); }
BOOL FreeLibrary(HMODULE _hModule) { return Plat_fn_bFreeLibrary(_hModule) ? TRUE : FALSE; }

void GlobalMemoryStatus(MEMORYSTATUS *_poStatus)
{
    if (!_poStatus)
        return;
    long lPages = sysconf(_SC_PHYS_PAGES), lAvail = sysconf(_SC_AVPHYS_PAGES), lPageSize = sysconf(_SC_PAGESIZE);
    _poStatus->dwLength = sizeof(MEMORYSTATUS);
    // sysconf gives -1 for a value it cannot tell, which becomes 0 here. Both factors are widened
    // before they are multiplied.
    _poStatus->dwTotalPhys = lPages > 0 && lPageSize > 0 ? size_t(lPages) * size_t(lPageSize) : 0;
    _poStatus->dwAvailPhys = lAvail > 0 && lPageSize > 0 ? size_t(lAvail) * size_t(lPageSize) : 0;
    // The percentage in use: with 16 GB in total and 4 GB free, 100 - 400 / 16 = 75. An unknown
    // total gives 0 and avoids dividing by zero.
    _poStatus->dwMemoryLoad = _poStatus->dwTotalPhys ? DWORD(100 - _poStatus->dwAvailPhys * 100 / _poStatus->dwTotalPhys) : 0;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER *_poCount)
{
    if (!_poCount)
        return FALSE;
    // Read through the platform clock, so a scripted counter shows up here as well.
    _poCount->QuadPart = Plat_fn_llQueryPerformanceCounter();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER *_poFrequency)
{
    if (!_poFrequency)
        return FALSE;
    _poFrequency->QuadPart = Plat_fn_llQueryPerformanceFrequency();
    return _poFrequency->QuadPart > 0 ? TRUE : FALSE;
}

// A fixed pseudo handle that needs no closing; the priority functions below ignore the handle they
// get.
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(intptr_t(-2)); }

i32x GetThreadPriority(HANDLE) { return Win_fn_roState().m_iPriority; }

// Only recorded: raising a Linux thread's priority needs rights a game does not have.
BOOL SetThreadPriority(HANDLE, i32x _iPriority)
{
    Win_fn_roState().m_iPriority = _iPriority;
    ++Win_fn_roState().m_iPriorityChanges;
    return TRUE;
}

// The unit depends on the processor: time stamp counts on x86, performance counter ticks
// elsewhere. Only differences between readings on one machine mean anything.
ui64x Win_fn_ullReadTimeStampCounter()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return ui64x(Plat_fn_llQueryPerformanceCounter());
#endif
}

void Win_fn_vGetProcessorVendor(char _a_cVendor[13])
{
    // Seven letters, five spaces and the terminator fill all 13 bytes. This text remains if cpuid
    // is not available.
    std::memcpy(_a_cVendor, "Unknown     ", 13);
#if defined(__x86_64__) || defined(__i386__)
    unsigned int uiA = 0, uiB = 0, uiC = 0, uiD = 0;
    if (__get_cpuid(0, &uiA, &uiB, &uiC, &uiD))
    {
        // The text is spread over EBX, EDX and ECX in that order, four characters in each.
        std::memcpy(_a_cVendor, &uiB, 4);
        std::memcpy(_a_cVendor + 4, &uiD, 4);
        std::memcpy(_a_cVendor + 8, &uiC, 4);
        _a_cVendor[12] = 0;
    }
#endif
}
