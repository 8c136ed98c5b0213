// What tests (and debug options) see of the Win32 stand-in: key and cursor state, the colour
// chooser's answers, injected creation failures, and a way back to a clean desktop.
#pragma once
#include "platform/win/Win.h"
#include <string>
#include <vector>

// Destroys every window, empties the queue, releases every key, puts the cursor at (0, 0),
// forgets queued colour answers and failures, and leaves the SDL backend.
void Win_fn_vReset();
// Headless key state as GetAsyncKeyState reports it (left/right keys also set the shared one).
void Win_fn_vSetKeyState(i32x _iVirtualKey, bool _bDown);
// The colour chooser answers these in order, then cancels.
void Win_fn_vQueueChooseColor(bool _bConfirm, COLORREF _uiColour = 0);
ui32x Win_fn_uiGetChooseColorCalls();
// Posts a left click (button down, then up) or a key press (down, then up) to a window: the
// way tests drive dialogs through their queue.
void Win_fn_vPostClick(HWND _hWnd);
void Win_fn_vPostKey(HWND _hWnd, i32x _iVirtualKey);
// The n-th next CreateWindowEx (1 = the next) fails.
void Win_fn_vFailNthCreateWindow(ui32x _uiN);
// ShowCursor's display counter and the last SetCursor handle.
i32x Win_fn_iGetCursorCount();
HCURSOR Win_fn_hGetCursor();
// Windows alive, and the number of messages waiting.
ui32x Win_fn_uiGetWindowCount();
ui32x Win_fn_uiGetQueueLength();
// The thread priority last set (the stand-in does not change the real one).
i32x Win_fn_iGetPriorityChanges();

// The scancode to virtual-key table of the SDL backend: the message key (left and right
// variants share VK_SHIFT, VK_CONTROL, VK_MENU), the key state set, and whether the key is
// extended (bit 24 of the key data).
struct Win_SKeyMapping
{
    i32x m_iScancode;
    i32x m_iMessageKey;
    i32x m_iStateKey;
    bool m_bExtended;
};
const Win_SKeyMapping *Win_fn_poFindScancode(i32x _iScancode);
// The SDL window behind a top-level window of the SDL backend (0 / null without one).
ui32x Win_fn_uiGetSdlWindowId(HWND _hWnd);
void *Win_fn_pGetSdlWindow(HWND _hWnd);
