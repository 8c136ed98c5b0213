// Tests of the registry of named signals: entries and their default answers, providers that
// connect by name for their lifetime, and the two possible providers of "GetClientDB".
#include "basic/RegSignal.h"
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>

namespace
{
// Stands for the game manager: serves calendar and database names while it exists, and
// "GetClientDB" only in a debug race.
struct GameManager
{
    // Each slot is bound to its method before it is connected, since a signal refuses an unbound
    // slot. The slots keep the address of this object, so it must stay where it was built.
    explicit GameManager(bool _bLaunchDebugRace, DBS_CDatabase *_poDatabase) : m_poDatabase(_poDatabase)
    {
        m_oSlotYear.Bind0(this, &GameManager::m_fn_iGetCurrentYear, "GetCurrentYear");
        RegSignal_GetCurrentYear()->Connect(&m_oSlotYear, true);
        m_oSlotDB.Bind0(this, &GameManager::m_fn_poGetDatabase, "GetGameManagerDB");
        RegSignal_GetGameManagerDB()->Connect(&m_oSlotDB, true);
        m_oSlotCharac.Bind2(this, &GameManager::m_fn_fGetCharacWithRendement, "GetCharacWithRendement");
        RegSignal_GetCharacWithRendement()->Connect(&m_oSlotCharac, true);
        m_oSlotRank.Bind2(this, &GameManager::m_fn_vUpdateCyclistRank, "UpdateCyclistRank");
        RegSignal_UpdateCyclistRank()->Connect(&m_oSlotRank, true);
        m_oSlotRendement.Bind5(this, &GameManager::m_fn_fGetRendement, "GetRendement");
        RegSignal_GetRendement()->Connect(&m_oSlotRendement, true);
        // Without a debug race the slot stays unbound and unconnected, which leaves the name to
        // GameObject.
        if (_bLaunchDebugRace)
        {
            m_oSlotClientDB.Bind0(this, &GameManager::m_fn_poGetDatabase, "GetClientDB");
            RegSignal_GetClientDB()->Connect(&m_oSlotClientDB, true);
        }
    }
    i32x m_fn_iGetCurrentYear() { return 2005; }
    DBS_CDatabase *m_fn_poGetDatabase() { return m_poDatabase; }
    f32x m_fn_fGetCharacWithRendement(f32x _fCharac, f32x _fRendement)
    {
        // The second factor is a percentage, and the result is capped at 100: 80 at 110 percent
        // gives 88, while 100 at 111 percent gives 100 and not 111.
        const f32x fValue = _fCharac * _fRendement * 0.01f;
        return fValue > 100.0f ? 100.0f : fValue;
    }
    // Returns nothing although callers of the signal get a result, so its effect is checked
    // through m_oLastRank.
    void m_fn_vUpdateCyclistRank(const char *_szScore, const char *_szRank) { m_oLastRank = std::string(_szScore) + ">" + _szRank; }
    f32x m_fn_fGetRendement(DBS_CDatabase *_poDatabase, i32x _iCyclist, i32x _iStage, f32x _fValue, i32x _iNoBonus)
    {
        // Mixes all five arguments into the result, so one that is lost or altered changes the
        // answer. The -1 reports a database pointer that did not arrive as it was sent.
        return _poDatabase == m_poDatabase ? _fValue + f32x(_iCyclist + _iStage + _iNoBonus) : -1.0f;
    }

    DBS_CDatabase *m_poDatabase;
    std::string m_oLastRank;
    // The slots are members so that they are destroyed with the object, which takes them out of
    // the signals they were connected to. There is no explicit disconnect.
    RegSlot(GetCurrentYear) m_oSlotYear;
    RegSlot(GetGameManagerDB) m_oSlotDB;
    RegSlot(GetClientDB) m_oSlotClientDB;
    RegSlot(GetCharacWithRendement) m_oSlotCharac;
    RegSlot(UpdateCyclistRank) m_oSlotRank;
    RegSlot(GetRendement) m_oSlotRendement;
};

// Stands for the game object: answers "GetClientDB" unless the program runs a debug race.
struct GameObject
{
    GameObject(bool _bLaunchDebugRace, DBS_CDatabase *_poClientDatabase) : m_poClientDatabase(_poClientDatabase)
    {
        // The opposite condition to the one in GameManager. With the same flag given to both, one
        // of them connects to "GetClientDB" and the other does not.
        if (!_bLaunchDebugRace)
        {
            m_oSlotClientDB.Bind0(this, &GameObject::m_fn_poGetClientDB, "GetClientDB");
            RegSignal_GetClientDB()->Connect(&m_oSlotClientDB, true);
        }
        m_oSlotOption.Bind1(this, &GameObject::m_fn_fReadOption, "ReadOption");
        RegSignal_ReadOption()->Connect(&m_oSlotOption, true);
    }
    DBS_CDatabase *m_fn_poGetClientDB() { return m_poClientDatabase; }
    // The half makes every answer for a whole key differ from the 0 that an unconnected signal
    // gives.
    f32x m_fn_fReadOption(i32x _iKey) { return f32x(_iKey) + 0.5f; }

    DBS_CDatabase *m_poClientDatabase;
    RegSlot(GetClientDB) m_oSlotClientDB;
    RegSlot(ReadOption) m_oSlotOption;
};

// Distinct addresses that stand for databases; never dereferenced.
alignas(8) char g_a_cManagerDB[8], g_a_cClientDB[8];
DBS_CDatabase *const g_poManagerDB = reinterpret_cast<DBS_CDatabase *>(g_a_cManagerDB);
DBS_CDatabase *const g_poClientDB = reinterpret_cast<DBS_CDatabase *>(g_a_cClientDB);
} // namespace

TEST(RegSignal, RegistryBuildsEveryNamedEntryOnceInOrder)
{
    // The registry holds two groups in a row, 135 names at 0 to 134 and 24 names at 135 to 158.
    // The names checked below lie at the ends of both groups, so an entry added or moved shifts at
    // least one of them.
    ASSERT_EQ(RegSignal_fn_iGetNumEntries(), 135 + 24);
    EXPECT_STREQ(RegSignal_fn_szGetEntryName(0), "PushOptions");
    EXPECT_STREQ(RegSignal_fn_szGetEntryName(28), "ReadOption");
    EXPECT_STREQ(RegSignal_fn_szGetEntryName(134), "GetRendement");
    EXPECT_STREQ(RegSignal_fn_szGetEntryName(135), "Loop");
    EXPECT_STREQ(RegSignal_fn_szGetEntryName(158), "TweakProperties");
    // An index just past either end gives a null pointer and not a name.
    EXPECT_EQ(RegSignal_fn_szGetEntryName(159), nullptr);
    EXPECT_EQ(RegSignal_fn_szGetEntryName(-1), nullptr);
    std::set<std::string> oNames;
    for (i32x i = 0; i < RegSignal_fn_iGetNumEntries(); ++i)
        oNames.insert(RegSignal_fn_szGetEntryName(i));
    // A set drops duplicates, so 159 distinct names mean that no name was registered twice.
    EXPECT_EQ(oNames.size(), 159u);
    // Asking twice must return the same object; otherwise a provider and a caller could end up on
    // different signals.
    EXPECT_EQ(RegSignal_GetCurrentYear(), RegSignal_GetCurrentYear());
    // The signal itself carries no name. The name belongs to the registry entry, and slots get
    // theirs when they are bound.
    EXPECT_STREQ(RegSignal_GetCurrentYear()->m_fn_szGetName(), "NoName-Signal");
}

TEST(RegSignal, NamesWithoutProviderAnswerZeroOfTheirType)
{
    // The signals outlive a single test, so these answers also depend on other tests having
    // destroyed their providers. Each default is the zero of the result type: 0, 0.0f or a null
    // pointer.
    EXPECT_EQ(RegFire0(GetCurrentYear), 0);
    EXPECT_EQ(RegFire0(GetGameManagerDB), nullptr);
    EXPECT_EQ(RegFire1(ReadOption, 3), 0.0f);
    EXPECT_EQ(RegFire1(GetTeamSumWages, 3), 0.0f);
    EXPECT_EQ(RegFire1(GetLocalizedKey, 12), nullptr);
    EXPECT_EQ(RegFire2(GetCharacWithRendement, 80.0f, 110.0f), 0.0f);
    EXPECT_EQ(RegFire2(UpdateCyclistRank, "score", "rank"), 0);
    EXPECT_EQ(RegFire3(SetCyclistCarac, 1, 2, 3.5f), 0);
    EXPECT_EQ(RegFire4(CreateNews, 1, 2, 3, 4), 0);
    EXPECT_EQ(RegFire5(TaskProgress, 1, 10, 0.0f, 1.0f, "Loading"), 0);
}

TEST(RegSignal, ProviderAnswersByNameOnlyWhileItExists)
{
    EXPECT_EQ(RegFire0(GetCurrentYear), 0); // before the game manager exists
    {
        GameManager oManager(false, g_poManagerDB);
        EXPECT_STREQ(oManager.m_oSlotYear.m_fn_szGetName(), "GetCurrentYear");
        EXPECT_EQ(RegFire0(GetCurrentYear), 2005);
        EXPECT_EQ(RegFire0(GetGameManagerDB), g_poManagerDB);
        EXPECT_EQ(RegFire2(GetCharacWithRendement, 80.0f, 110.0f), 88.0f);
        EXPECT_EQ(RegFire2(GetCharacWithRendement, 100.0f, 111.0f), 100.0f);
        // 70.5 + 1 + 2 + 1 is 74.5, and only if the database pointer is the manager's own.
        EXPECT_EQ(RegFire5(GetRendement, g_poManagerDB, 1, 2, 70.5f, 1), 74.5f);
        RegFire2(UpdateCyclistRank, "score_col", "rank_col");
        EXPECT_EQ(oManager.m_oLastRank, "score_col>rank_col");
    }
    EXPECT_EQ(RegFire0(GetCurrentYear), 0);
    EXPECT_EQ(RegFire0(GetGameManagerDB), nullptr);
    EXPECT_EQ(RegFire2(GetCharacWithRendement, 80.0f, 110.0f), 0.0f);
    // The entry is back to no links at all, so the zero above comes from the default and not from
    // a slot that points to a destroyed manager.
    EXPECT_EQ(RegSignal_GetCurrentYear()->m_fn_iGetNumPeers(), 0);
}

TEST(RegSignal, ClientDatabaseComesFromExactlyOneProvider)
{
    struct Case
    {
        bool bLaunchDebugRace;
        DBS_CDatabase *poExpected;
    };
    const Case a_oCases[] = {{false, g_poClientDB}, {true, g_poManagerDB}};
    for (const Case &roCase : a_oCases)
    {
        GameObject oGame(roCase.bLaunchDebugRace, g_poClientDB);
        // In a debug race the game object stays out, so nobody answers until the manager exists.
        const DBS_CDatabase *poWithoutManager = roCase.bLaunchDebugRace ? nullptr : g_poClientDB;
        EXPECT_EQ(RegFire0(GetClientDB), poWithoutManager) << "before the game manager";
        {
            GameManager oManager(roCase.bLaunchDebugRace, g_poManagerDB);
            // A firing returns the result of the last slot, so with two providers the answer would
            // depend on which connected later. One link rules that out.
            EXPECT_EQ(RegSignal_GetClientDB()->m_fn_iGetNumPeers(), 1);
            EXPECT_EQ(RegFire0(GetClientDB), roCase.poExpected) << roCase.bLaunchDebugRace;
        }
        // Destroying the manager removes only its own link. The game object's answer, if it gave
        // one, must remain as before.
        EXPECT_EQ(RegFire0(GetClientDB), poWithoutManager) << "after the game manager";
        // "ReadOption" is served in both modes, independent of who provides the database.
        EXPECT_EQ(RegFire1(ReadOption, 3), 3.5f);
    }
    // Both game objects have gone with their loop passes, so the default is back.
    EXPECT_EQ(RegFire1(ReadOption, 3), 0.0f);
}

namespace
{
// Binds "IsHumanTeam" with two arguments although the entry takes one.
struct WrongArity
{
    // Answers 1, so the 0 expected below cannot have come from this method.
    i32x m_fn_iIsHumanTeam(i32x, i32x) { return 1; }
    RegSlot(IsHumanTeam) m_oSlot;
};
} // namespace

TEST(RegSignal, ProviderBoundWithAnotherArityAnswersZero)
{
    WrongArity oProvider;
    // Bind2 and Connect both accept the binding, and the link is counted. The mismatch shows only
    // when the signal fires: a slot bound for two arguments is not called with one and contributes
    // 0.
    oProvider.m_oSlot.Bind2(&oProvider, &WrongArity::m_fn_iIsHumanTeam, "IsHumanTeam");
    RegSignal_IsHumanTeam()->Connect(&oProvider.m_oSlot, true);
    EXPECT_EQ(RegSignal_IsHumanTeam()->m_fn_iGetNumPeers(), 1);
    EXPECT_EQ(RegFire1(IsHumanTeam, 4), 0);
}
