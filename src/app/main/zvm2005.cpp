// zvm2005: the game program. "--window" shows a real window; the other arguments form the
// game's command line. The process ends with the entry's result and without static destructors,
// as the game ends once its services are down.
#include "app/Zvm_Main.h"
#include <cstdio>
#include <string>
#include <unistd.h>

int main(int _iArgc, char **_aszArgv)
{
    bool bWindow = false;
    const std::string oCommandLine = Zvm_fn_oJoinArguments(_iArgc, _aszArgv, bWindow);
    if (bWindow)
        Win_fn_bUseSdl(true);
    static char s_cInstance;
    const i32x iResult = Zvm_fn_iWinMain(reinterpret_cast<HINSTANCE>(&s_cInstance), nullptr, oCommandLine.c_str(), 1);
    std::fflush(nullptr);
    _exit(iResult);
}
