// worldgen: writes the sample world (game and local databases, stage descriptions,
// classification definitions) into a content folder, the same bytes for the same seed.
#include "tools/worldgen/WG_World.h"

int main(int _iArgc, char **_aszArgv)
{
    return WG_fn_iMain(_iArgc, _aszArgv);
}
