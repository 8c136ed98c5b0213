// nativedecl: writes the script declarations of the program's native functions.
#include "tools/nativedecl/ND_Natives.h"

int main(int _iArgc, char **_aszArgv) { return ND_fn_iMain(_iArgc, _aszArgv); }
