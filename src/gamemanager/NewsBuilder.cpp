// The news builder's 27 registry functions. A key that names no row makes a setter write
// nothing: the accessor refuses it.
#include "gamemanager/NewsBuilder.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/SystemTime.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include <set>
#include <vector>

namespace
{
// Builds news in the game database through functions bound to registry signals. CreateNews adds a
// row and returns its key, which the caller then passes to the setters to fill single columns, or
// to the list functions to fill list columns; FlushNews later removes rows. The database is asked
// for on each call, and without one nothing is written.
DBS_CDatabase *s_fn_poDatabase()
{
    return RegFire0(GetGameManagerDB);
}

// Display flag of a news kind.
i32x s_fn_iDisplay(i32x _iKind)
{
    return (_iKind == 1 || _iKind == 10 || _iKind == 11 || _iKind == 15) ? 0 : 1;
}
} // namespace

// The one name is pasted into the method, its slot and its signal accessor, so the three must be
// spelled alike. The arity selects the Bind function and has to equal the method's number of
// parameters. The slot is bound before it is connected, so the signal does not reach an unbound
// slot.
#define GM2_NEWS_BIND(Arity, Name)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        m_oSlot##Name.Bind##Arity(this, &GM2_CNews::Name, #Name);                                                      \
        RegSignal_##Name()->Connect(&m_oSlot##Name);                                                                   \
    } while (0)

GM2_CNews::GM2_CNews()
{
    GM2_NEWS_BIND(4, CreateNews);
    GM2_NEWS_BIND(3, SetNewsSender);
    GM2_NEWS_BIND(2, SetNewsCyclist);
    GM2_NEWS_BIND(2, SetNewsInjury);
    GM2_NEWS_BIND(2, SetNewsRace);
    GM2_NEWS_BIND(3, SetNewsPrivate);
    GM2_NEWS_BIND(2, SetNewsTeam);
    GM2_NEWS_BIND(2, SetNewsTeam2);
    GM2_NEWS_BIND(2, SetNewsTeam3);
    GM2_NEWS_BIND(2, SetNewsCountry);
    GM2_NEWS_BIND(2, SetNewsStaff);
    GM2_NEWS_BIND(2, SetNewsStage);
    GM2_NEWS_BIND(2, SetNewsSponsor);
    GM2_NEWS_BIND(2, SetNewsRank);
    GM2_NEWS_BIND(2, SetNewsPage);
    GM2_NEWS_BIND(3, SetNewsTeamList);
    GM2_NEWS_BIND(2, SetNewsMonth);
    GM2_NEWS_BIND(2, SetNewsDataInt1);
    GM2_NEWS_BIND(2, SetNewsDataFloat1);
    GM2_NEWS_BIND(2, SetNewsDataMoney1);
    GM2_NEWS_BIND(2, SetNewsDataMoney2);
    GM2_NEWS_BIND(2, SetNewsDataString1);
    GM2_NEWS_BIND(2, SetNewsDate2);
    GM2_NEWS_BIND(2, AddNewsCyclist);
    GM2_NEWS_BIND(2, AddNewsCyclistToList2);
    GM2_NEWS_BIND(2, SetNewsTrainingCampPlace);
    GM2_NEWS_BIND(1, FlushNews);
}

// The slots were bound to this object, so they are taken off their signals before it goes away, in
// the reverse order of the constructor. A function added there needs its line here too.
GM2_CNews::~GM2_CNews()
{
    m_oSlotFlushNews.DisconnectAll();
    m_oSlotSetNewsTrainingCampPlace.DisconnectAll();
    m_oSlotAddNewsCyclistToList2.DisconnectAll();
    m_oSlotAddNewsCyclist.DisconnectAll();
    m_oSlotSetNewsDate2.DisconnectAll();
    m_oSlotSetNewsDataString1.DisconnectAll();
    m_oSlotSetNewsDataMoney2.DisconnectAll();
    m_oSlotSetNewsDataMoney1.DisconnectAll();
    m_oSlotSetNewsDataFloat1.DisconnectAll();
    m_oSlotSetNewsDataInt1.DisconnectAll();
    m_oSlotSetNewsMonth.DisconnectAll();
    m_oSlotSetNewsTeamList.DisconnectAll();
    m_oSlotSetNewsPage.DisconnectAll();
    m_oSlotSetNewsRank.DisconnectAll();
    m_oSlotSetNewsSponsor.DisconnectAll();
    m_oSlotSetNewsStage.DisconnectAll();
    m_oSlotSetNewsStaff.DisconnectAll();
    m_oSlotSetNewsCountry.DisconnectAll();
    m_oSlotSetNewsTeam3.DisconnectAll();
    m_oSlotSetNewsTeam2.DisconnectAll();
    m_oSlotSetNewsTeam.DisconnectAll();
    m_oSlotSetNewsPrivate.DisconnectAll();
    m_oSlotSetNewsRace.DisconnectAll();
    m_oSlotSetNewsInjury.DisconnectAll();
    m_oSlotSetNewsCyclist.DisconnectAll();
    m_oSlotSetNewsSender.DisconnectAll();
    m_oSlotCreateNews.DisconnectAll();
}

void GM2_CNews::m_fn_vSetInt(i32x _iNews, i32x _iJoin, i32x _iValue)
{
    if (DBS_CDatabase *poDatabase = s_fn_poDatabase())
        DBS_CAccessor(poDatabase, _iJoin).iSet(EROW_Key, _iNews, _iValue);
}

void GM2_CNews::m_fn_vAppend(i32x _iNews, i32x _iJoin, i32x _iValue)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return;
    DBS_CAccessor oList(poDatabase, _iJoin);
    // Tested first because an unknown key has no list whose size could be read or changed.
    if (!oList.IsKey(_iNews))
        return;
    // The old size is the index of the new last entry: a list of 3 grows to 4 and the value goes
    // to index 3. If the growth is refused, nothing is written.
    const i32x iSize = oList.GetListSize(EROW_Key, _iNews);
    if (oList.SetListSize(EROW_Key, _iNews, iSize + 1))
        oList.iListSet(EROW_Key, _iNews, iSize, _iValue);
}

// Returns the key of the new row, or 0 when there is no database or the row could not be added.
// Callers need that key for each later setter.
i32x GM2_CNews::CreateNews(i32x _iCategory, i32x _iIdFormattedText, i32x _iIdFormattedObject, i32x _iKind)
{
    ZV_ASSERT(_iIdFormattedText != 0, "CreateNews : Bad formated ID");
    ZV_ASSERT(_iIdFormattedObject != 0, "CreateNews : Bad object formated ID");
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return 0;
    const i32x iNews = DBS_CAccessor(poDatabase, 0x1FFF).AddRow(EROW_Key, 0);
    if (iNews <= 0)
        return 0;
    m_fn_vSetInt(iNews, 0x1F01, _iIdFormattedText);
    m_fn_vSetInt(iNews, 0x1F04, _iCategory);
    // The stored date is the day after the current one: news created on the 10th carries the 11th.
    Timer_CTime oDate;
    oDate.m_fn_vSetLocalTime(RegFire0(GetCurrentDate));
    oDate.m_fn_vAddDays(1);
    m_fn_vSetInt(iNews, 0x1F1D, oDate.m_fn_iGetTime());
    m_fn_vSetInt(iNews, 0x1F1F, _iIdFormattedObject);
    m_fn_vSetInt(iNews, 0x1F24, s_fn_iDisplay(_iKind));
    // News starts with no private team, so a partial flush leaves it alone until SetNewsPrivate
    // gives it one.
    m_fn_vSetInt(iNews, 0x1F15, 0);
    m_fn_vSetInt(iNews, 0x1F16, 0);
    m_fn_vSetInt(iNews, 0x1F23, _iKind);
    return iNews;
}

void GM2_CNews::SetNewsSender(i32x _iNews, i32x _iIdTypeSender, i32x _iIdSender)
{
    ZV_ASSERT(_iIdSender != 0, "m_fn_vSetNewsSender : Bad sender ID");
    ZV_ASSERT(_iIdTypeSender >= 0, "m_fn_vSetNewsSender : Bad sender type");
    // (kind, column of the id or 0, sender code)
    static const i32x s_a6x3_iSenders[6][3] = {{1, 0x1F05, 172}, {2, 0x1F21, 129}, {3, 0x1F20, 128},
                                               {4, 0x1F0F, 135}, {5, 0, 261},      {6, 0, 91}};
    // Type 2, for example, writes the sender's id to column 0x1F21 and the code 129 to 0x1F1C.
    // Types 5 and 6 have no id column, so only their code is stored.
    for (const auto &raiSender : s_a6x3_iSenders)
        if (raiSender[0] == _iIdTypeSender)
        {
            if (raiSender[1] != 0)
                m_fn_vSetInt(_iNews, raiSender[1], _iIdSender);
            m_fn_vSetInt(_iNews, 0x1F1C, raiSender[2]);
            return;
        }
    // Reached by a type outside 1 to 6, with no column written. Type 0 passes the check above but
    // still ends here.
    ZV_ASSERT(false, "CreateNews : C'est quoi ce type de sender ???");
}

void GM2_CNews::SetNewsPrivate(i32x _iNews, i32x _iFlag, i32x _iTeam)
{
    m_fn_vSetInt(_iNews, 0x1F15, _iFlag);
    // The team is dropped when the flag is 0, so a team in this column means private news.
    // FlushNews relies on that, as it reads this column and not the flag.
    m_fn_vSetInt(_iNews, 0x1F16, _iFlag != 0 ? _iTeam : 0);
}

void GM2_CNews::SetNewsTeamList(i32x _iNews, const i32x *_aiTeams, i32x _iCount)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return;
    // A count of 0 is valid even with a null pointer, and empties the list.
    if (_iCount < 0 || (_iCount > 0 && _aiTeams == nullptr))
    {
        ZV_ASSERT(false, fn_szFormat("SetNewsTeamList : bad team list of %d teams", _iCount));
        return;
    }
    DBS_CAccessor oList(poDatabase, 0x1F14);
    // The list takes exactly the new size before it is filled, so old entries do not survive: 2
    // teams written over a list of 5 leave 2.
    if (!oList.IsKey(_iNews) || !oList.SetListSize(EROW_Key, _iNews, _iCount))
        return;
    for (i32x k = 0; k < _iCount; k++)
        oList.iListSet(EROW_Key, _iNews, k, _aiTeams[k]);
}

void GM2_CNews::SetNewsDataFloat1(i32x _iNews, f32x _fValue)
{
    if (DBS_CDatabase *poDatabase = s_fn_poDatabase())
        DBS_CAccessor(poDatabase, 0x1F18).fSet(EROW_Key, _iNews, _fValue);
}

void GM2_CNews::SetNewsDataString1(i32x _iNews, const char *_szText)
{
    // A null text is stored as an empty string.
    if (DBS_CDatabase *poDatabase = s_fn_poDatabase())
        DBS_CAccessor(poDatabase, 0x1F1B).szSet(EROW_Key, _iNews, _szText ? _szText : "");
}

void GM2_CNews::AddNewsCyclist(i32x _iNews, i32x _iCyclistID)
{
    ZV_ASSERT(_iCyclistID != 0, "m_fn_vAddNewsCyclist : Bad argument");
    // The append does not look for duplicates, so adding the same rider twice gives two entries.
    m_fn_vAppend(_iNews, 0x1F13, _iCyclistID);
}

void GM2_CNews::AddNewsCyclistToList2(i32x _iNews, i32x _iCyclistID)
{
    ZV_ASSERT(_iCyclistID != 0, "m_fn_vAddNewsCyclistToList2 : Bad argument");
    m_fn_vAppend(_iNews, 0x1F26, _iCyclistID);
}

// A non-zero argument deletes all the news. With zero, only news private to a team outside the
// kept set goes.
void GM2_CNews::FlushNews(i32x _iAll)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return;
    // The news private to a team that a player drives stay: the first user's, and on a host
    // every active player's, whose news would otherwise vanish with another player's flush.
    std::set<i32x> oKept;
    if (!_iAll)
    {
        DBS_CAccessor oUserTeam(poDatabase, 0x3A0B);
        DBS_CAccessor oUserActive(poDatabase, "GAM_user.game_i_active");
        const i32x iNumUsers = oUserTeam.GetNumRows();
        for (i32x u = 0; u < iNumUsers; u++)
            if (u == 0 || oUserActive.iGet(EROW_Index, u) != 0)
                oKept.insert(oUserTeam.iGet(EROW_Index, u));
    }
    // Both accessors must number the rows alike, because an index found through the first is used
    // to delete through the second.
    DBS_CAccessor oPrivate(poDatabase, 0x1F16);
    DBS_CAccessor oNews(poDatabase, 0x1FFF);
    std::vector<i32x> oDeleted;
    const i32x iNumRows = oPrivate.GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
    {
        const i32x iTeam = oPrivate.iGet(EROW_Index, i);
        // With only team 12 kept, a row of team 0 stays as public news, a row of team 12 stays,
        // and a row of team 30 is deleted.
        if (_iAll || (iTeam != 0 && oKept.count(iTeam) == 0))
            oDeleted.push_back(i);
    }
    // Rows are removed in a second pass so that the scan does not run over a table that is
    // changing. DeleteNow stays after the loop, since the gathered indices refer to the table as
    // it was scanned.
    for (i32x iIndex : oDeleted)
        oNews.DeleteRow(iIndex, EROW_Index);
    poDatabase->DeleteNow();
}
