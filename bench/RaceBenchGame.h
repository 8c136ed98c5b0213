// The game manager's answers the race server asks for, over the sample world's database:
// shared by the race benchmarks so that both ride the same riders.
#pragma once
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/BonusSprint.h"
#include "tools/worldgen/WG_World.h"
#include <algorithm>
#include <memory>

// Answers the game manager's signals from one object: the constructor fills a sample database from
// a fixed seed, then binds a slot to a method and connects it, signal by signal. The form and
// morale answers hand the given value back and endurance is a constant 1, so a rider's figures go
// into the race unchanged. The slots hold this object's address, so it must stay where it was
// built.
struct SGame
{
    // Declared before the slots, so it is destroyed after them.
    std::unique_ptr<DBS_CDatabaseData> m_poDb = std::make_unique<DBS_CDatabaseData>(nullptr);
    RegSlot(GetGameManagerDB) m_oDb;
    RegSlot(ConvertSprintType) m_oSprint;
    RegSlot(GetRendement) m_oRendement;
    RegSlot(GetCharacWithRendement) m_oCharac;
    RegSlot(GetRendementEndurance) m_oEndurance;
    RegSlot(GetCharacWithMoral) m_oMoral;
    SGame()
    {
        WG_fn_bBuildGameDatabase(*m_poDb, WG_DEFAULT_SEED);
        m_oDb.Bind0(this, &SGame::Db, "GetGameManagerDB");
        RegSignal_GetGameManagerDB()->Connect(&m_oDb, true);
        m_oSprint.Bind1(this, &SGame::Sprint, "ConvertSprintType");
        RegSignal_ConvertSprintType()->Connect(&m_oSprint, true);
        m_oRendement.Bind5(this, &SGame::Rendement, "GetRendement");
        RegSignal_GetRendement()->Connect(&m_oRendement, true);
        m_oCharac.Bind2(this, &SGame::Charac, "GetCharacWithRendement");
        RegSignal_GetCharacWithRendement()->Connect(&m_oCharac, true);
        m_oEndurance.Bind4(this, &SGame::Endurance, "GetRendementEndurance");
        RegSignal_GetRendementEndurance()->Connect(&m_oEndurance, true);
        m_oMoral.Bind2(this, &SGame::Charac, "GetCharacWithMoral");
        RegSignal_GetCharacWithMoral()->Connect(&m_oMoral, true);
    }
    DBS_CDatabase *Db() { return m_poDb.get(); }
    // A name that converts to 0 or less counts as type 1.
    i32x Sprint(const char *_szName) { return std::max(1, CBonusSprint::m_fn_iGetSprintTypeFromName(_szName)); }
    f32x Rendement(DBS_CDatabase *, i32x, i32x, f32x _fValue, i32x) { return _fValue; }
    f32x Charac(f32x _fValue, f32x) { return _fValue; }
    f32x Endurance(DBS_CDatabase *, i32x, i32x, i32x) { return 1.0f; }
};
