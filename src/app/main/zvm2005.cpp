// zvm2005: the game program. "--window" shows a real window; "--trace FILE" plays an input
// trace on the menus (the headless demo); the other arguments form the game's command line.
// The process ends with the entry's result and without static destructors, as the game ends
// once its services are down; a trace that fails ends it with 1.
#include "app/Zvm_InputTrace.h"
#include "app/Zvm_Main.h"
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

int main(int _iArgc, char **_aszArgv)
{
    std::vector<const char *> oArguments;
    const char *szTrace = nullptr;
    for (int i = 0; i < _iArgc; i++)
    {
        if (i > 0 && std::string(_aszArgv[i]) == "--trace" && i + 1 < _iArgc)
            szTrace = _aszArgv[++i];
        else
            oArguments.push_back(_aszArgv[i]);
    }
    std::unique_ptr<Zvm_CInputTracePlayer> poPlayer;
    if (szTrace)
    {
        std::vector<Zvm_SInputStep> oSteps;
        std::string oError;
        if (!Zvm_fn_bReadInputTrace(szTrace, oSteps, oError))
        {
            std::fprintf(stderr, "zvm2005: input trace %s: %s\n", szTrace, oError.c_str());
            return 2;
        }
        poPlayer = std::make_unique<Zvm_CInputTracePlayer>(std::move(oSteps));
    }
    bool bWindow = false;
    const std::string oCommandLine = Zvm_fn_oJoinArguments(int(oArguments.size()), oArguments.data(), bWindow);
    if (bWindow)
        Win_fn_bUseSdl(true);
    static char s_cInstance;
    i32x iResult = Zvm_fn_iWinMain(reinterpret_cast<HINSTANCE>(&s_cInstance), nullptr, oCommandLine.c_str(), 1);
    if (poPlayer && poPlayer->m_fn_bFailed() && iResult == 0)
        iResult = 1;
    std::fflush(nullptr);
    _exit(iResult);
}
