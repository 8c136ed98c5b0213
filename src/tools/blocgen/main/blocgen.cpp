// blocgen: writes the sample bloc banks, podiums and isolated buildings into a content folder,
// the same bytes for the same seed.
#include "tools/blocgen/BG_Blocs.h"

int main(int _iArgc, char **_aszArgv)
{
    return BG_fn_iMain(_iArgc, _aszArgv);
}
