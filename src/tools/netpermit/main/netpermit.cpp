// netpermit [title]: authorises the title (after asking), then the installation's own titles.
#include "tools/netpermit/NP_Authorize.h"
#include <string>

int main(int _iArgc, char **_a_szArgv)
{
    // Windows hands the program its command line whole; here the arguments are joined back.
    std::string oCommandLine;
    for (int i = 1; i < _iArgc; ++i)
    {
        if (i > 1)
            oCommandLine += ' ';
        oCommandLine += _a_szArgv[i];
    }
    return NP_fn_iRun(oCommandLine.c_str(), g_a_szNetPermitTitles, g_iNumNetPermitTitles);
}
