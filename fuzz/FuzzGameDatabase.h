// The game database the game-manager fuzz targets fill from their input: the game schema, with
// assertions and warnings logged for the whole run rather than stopping it.
#pragma once
#include "basic/Assert.h"
#include "databaseserver/DBS_Database.h"
#include "tools/worldgen/WG_Schema.h"

inline bool Fuzz_fn_bDefineGameDatabase(DBS_CDatabaseData &_roDatabase)
{
    static const bool s_bLogMode = (fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog),
                                    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeLog), true);
    (void)s_bLogMode;
    return WG_fn_bDefineSchema(_roDatabase, WG_EDATABASE_Game);
}
