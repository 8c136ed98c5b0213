// The game program's entry: command line, start-up in one ordered list of steps, the main
// loop and the shutdown. Tests call it in-process; the program's main ends the process with
// its result without running static destructors.
#pragma once
#include "platform/win/Win.h"
#include <string>

// The 21 start-up steps run in order, each saying what it did in the start-up trace; a service
// that a later part of the game brings (the race client's script library) is a named seam of
// its step.
// Returns the process's exit code: 0 after a normal shutdown, non-zero when the game object
// cannot be created or DirectX 9 is missing, -1 when the renderer cannot be created.
i32x Zvm_fn_iWinMain(HINSTANCE _hInstance, HINSTANCE _hPrevious, const char *_szCommandLine, i32x _iCmdShow);

// The window procedure registered with the window class.
LRESULT Zvm_fn_iWindowProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);

// The program's own switch: "--window" shows a real window (SDL2) instead of the headless
// layer; every other argument joins the command line, blank-separated, arguments with blanks
// in double quotes. Returns the joined command line and says whether "--window" was given.
std::string Zvm_fn_oJoinArguments(int _iArgc, const char *const *_aszArgv, bool &_rbWindow);
