// gamerun: plays a game headless on a content folder, a day turn at a time, racing each stage
// with a stand-in race, and writes the databases at the end.
#include "tools/gamerun/GR_Run.h"

int main(int _iArgc, char **_aszArgv)
{
    return GR_fn_iMain(_iArgc, _aszArgv);
}
