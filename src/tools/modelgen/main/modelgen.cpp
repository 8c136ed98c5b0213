// modelgen: writes the sample rider, hostess, wheel, shadow, selection markers and wind sock
// with their textures into a content folder, the same bytes for the same seed.
#include "tools/modelgen/MG_Models.h"

int main(int _iArgc, char **_aszArgv)
{
    return MG_fn_iMain(_iArgc, _aszArgv);
}
