// menugen: writes the sample game's menus into a content folder.
#include "tools/menugen/MN_Menus.h"

int main(int _iArgc, char **_aszArgv) { return MN_fn_iMain(_iArgc, _aszArgv); }
