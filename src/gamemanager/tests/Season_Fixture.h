// The game-manager test world completed with what the season processes read: invitation and
// rider states, and helpers to add riders and team-race rows and to read rosters back.
#pragma once
#include "gamemanager/tests/GM_Fixture.h"
#include "tools/worldgen/WG_Schema.h"

struct TestSeason_CWorld : public TestGM_CWorld
{
    explicit TestSeason_CWorld(i32x _iMode = GM2_MODE_Career) : TestGM_CWorld(_iMode)
    {
        for (i32x s = 2; s <= 10; s++)
            Row(WG_T_INVITATION_STATE, s).i(0x01, s == 3 ? 1 : 0);
        // State 3 races, state 4 may not; both may be put in a roster and searched.
        Row(0x53, 3).i(0x01, 1).i(0x05, 1).i(0x06, 1);
        Row(0x53, 4).i(0x01, 0).i(0x05, 0).i(0x06, 1);
        EXPECT_EQ(m_iFailures, 0);
    }

    // A rider of a team with a country, state 3 and the given mountain value.
    WG_CRow Cyclist(i32x _iKey, i32x _iTeam, i32x _iCountry = 1)
    {
        return Row(0x11, _iKey).i(0x05, _iTeam).i(0x08, _iCountry).i(0x0A, 3);
    }
    i32x TeamRace(i32x _iKey, i32x _iTeam, i32x _iRace, i32x _iState)
    {
        Row(0x2E, _iKey).i(0x01, _iTeam).i(0x02, _iRace).i(0x03, _iState);
        return _iKey;
    }
    std::vector<i32x> Roster(i32x _iTeamRace)
    {
        DBS_CAccessor oRoster(Get(), 0x2E04);
        std::vector<i32x> aiRoster;
        for (i32x i = 0; i < oRoster.GetListSize(EROW_Key, _iTeamRace); i++)
            aiRoster.push_back(oRoster.iListGet(EROW_Key, _iTeamRace, i));
        return aiRoster;
    }
};
