// Linked into every test program: assertions and warnings report in log mode whatever the
// build's own setting, so that tests see an assumption of the code broken where they did not
// expect it, in release builds as in the sanitized test build.
#include "basic/Assert.h"

namespace
{
const bool s_bLogMode = (fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog),
                         fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeLog), true);
}
