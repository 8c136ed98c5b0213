// gamerun: plays a game headless on a content folder, a day turn at a time, simulating each
// stage with the race server's quick simulation, and writes the databases at the end.
#include "tools/gamerun/GR_Run.h"

int main(int _iArgc, char **_aszArgv)
{
    return GR_fn_iMain(_iArgc, _aszArgv);
}
