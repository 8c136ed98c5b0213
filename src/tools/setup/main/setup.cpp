// setup: the options dialog over "./Database/Local.cdb". The platform's dialogs are headless,
// so without queued input it closes at once and changes nothing.
#include "tools/setup/SU_OptionsDialog.h"

int main()
{
    SetupApp oApp(nullptr);
    oApp.InitInstance();
    return 0;
}
