// kitsnap: renders a preview of the rider bust in each jersey of "kit_snap_input.txt".
#include "tools/kitsnap/KitSnap.h"
#include <string>

int main(int _iArgc, char **_ppcArgv)
{
    std::string szCommand;
    for (int i = 1; i < _iArgc; i++)
        szCommand += std::string(i > 1 ? " " : "") + _ppcArgv[i];
    static int s_iInstance;
    return AppFrame_fn_iMain(&KitSnap_fn_pkCreate, reinterpret_cast<HINSTANCE>(&s_iInstance), szCommand.c_str(), SW_SHOW);
}
