// The news builder: every message the simulation sends to the players is one DYN_news row,
// created and filled through these 27 registry functions, which the processes fire by name.
#pragma once
#include "basic/RegSignal.h"

// Turns each setter call into a write of one column of the news row named by _iNews, so a caller
// first needs the id that CreateNews returns and passes it to the setters that follow. Plain
// integer fields go straight through m_fn_vSetInt with a fixed column code, while the sender,
// private, list, float, text and flush functions have bodies of their own. Each public function is
// paired with a RegSlot member, which is how it is reached from the registry.
class GM2_CNews
{
public:
    GM2_CNews();
    ~GM2_CNews();
    // Copying is disabled because the slots below belong to one particular builder; a second
    // object holding copies of them would blur which instance answers a call.
    GM2_CNews(const GM2_CNews &) = delete;
    GM2_CNews &operator=(const GM2_CNews &) = delete;

    i32x CreateNews(i32x _iCategory, i32x _iIdFormattedText, i32x _iIdFormattedObject, i32x _iKind);
    void SetNewsSender(i32x _iNews, i32x _iIdTypeSender, i32x _iIdSender);
    // The codes given to m_fn_vSetInt share the high byte 0x1F and differ in the low byte, so
    // 0x1F0A here and 0x1F10 for the injury never overwrite each other.
    void SetNewsCyclist(i32x _iNews, i32x _iCyclist) { m_fn_vSetInt(_iNews, 0x1F0A, _iCyclist); }
    void SetNewsInjury(i32x _iNews, i32x _iInjury) { m_fn_vSetInt(_iNews, 0x1F10, _iInjury); }
    void SetNewsRace(i32x _iNews, i32x _iRace) { m_fn_vSetInt(_iNews, 0x1F0F, _iRace); }
    void SetNewsPrivate(i32x _iNews, i32x _iFlag, i32x _iTeam);
    void SetNewsTeam(i32x _iNews, i32x _iTeam) { m_fn_vSetInt(_iNews, 0x1F05, _iTeam); }
    // Codes 0x1F05 to 0x1F07 are three separate fields, so one message can carry three teams at
    // once, and setting one leaves the other two alone.
    void SetNewsTeam2(i32x _iNews, i32x _iTeam) { m_fn_vSetInt(_iNews, 0x1F06, _iTeam); }
    void SetNewsTeam3(i32x _iNews, i32x _iTeam) { m_fn_vSetInt(_iNews, 0x1F07, _iTeam); }
    void SetNewsCountry(i32x _iNews, i32x _iCountry) { m_fn_vSetInt(_iNews, 0x1F08, _iCountry); }
    void SetNewsStaff(i32x _iNews, i32x _iStaff) { m_fn_vSetInt(_iNews, 0x1F0D, _iStaff); }
    void SetNewsStage(i32x _iNews, i32x _iStage) { m_fn_vSetInt(_iNews, 0x1F0E, _iStage); }
    void SetNewsSponsor(i32x _iNews, i32x _iSponsor) { m_fn_vSetInt(_iNews, 0x1F09, _iSponsor); }
    void SetNewsRank(i32x _iNews, i32x _iRank) { m_fn_vSetInt(_iNews, 0x1F12, _iRank); }
    void SetNewsPage(i32x _iNews, i32x _iPage) { m_fn_vSetInt(_iNews, 0x1F22, _iPage); }
    // The array arrives as a bare pointer, so _iCount must not exceed the number of readable
    // entries.
    void SetNewsTeamList(i32x _iNews, const i32x *_aiTeams, i32x _iCount);
    void SetNewsMonth(i32x _iNews, i32x _iMonth) { m_fn_vSetInt(_iNews, 0x1F03, _iMonth); }
    void SetNewsDataInt1(i32x _iNews, i32x _iValue) { m_fn_vSetInt(_iNews, 0x1F17, _iValue); }
    // This cannot share m_fn_vSetInt: that helper takes an i32x, and a value such as 2.75 would be
    // cut to 2 on the way in.
    void SetNewsDataFloat1(i32x _iNews, f32x _fValue);
    void SetNewsDataMoney1(i32x _iNews, i32x _iAmount) { m_fn_vSetInt(_iNews, 0x1F19, _iAmount); }
    void SetNewsDataMoney2(i32x _iNews, i32x _iAmount) { m_fn_vSetInt(_iNews, 0x1F1A, _iAmount); }
    void SetNewsDataString1(i32x _iNews, const char *_szText);
    void SetNewsDate2(i32x _iNews, i32x _iTime) { m_fn_vSetInt(_iNews, 0x1F28, _iTime); }
    void AddNewsCyclist(i32x _iNews, i32x _iCyclistID);
    void AddNewsCyclistToList2(i32x _iNews, i32x _iCyclistID);
    void SetNewsTrainingCampPlace(i32x _iNews, i32x _iPlace) { m_fn_vSetInt(_iNews, 0x1F11, _iPlace); }
    void FlushNews(i32x _iAll);

private:
    // The inline setters above all pass through here, so a change to how an integer is stored
    // reaches every one of them.
    void m_fn_vSetInt(i32x _iNews, i32x _iJoin, i32x _iValue);
    void m_fn_vAppend(i32x _iNews, i32x _iJoin, i32x _iValue);

    RegSlot(CreateNews) m_oSlotCreateNews;
    RegSlot(SetNewsSender) m_oSlotSetNewsSender;
    RegSlot(SetNewsCyclist) m_oSlotSetNewsCyclist;
    RegSlot(SetNewsInjury) m_oSlotSetNewsInjury;
    RegSlot(SetNewsRace) m_oSlotSetNewsRace;
    RegSlot(SetNewsPrivate) m_oSlotSetNewsPrivate;
    RegSlot(SetNewsTeam) m_oSlotSetNewsTeam;
    RegSlot(SetNewsTeam2) m_oSlotSetNewsTeam2;
    RegSlot(SetNewsTeam3) m_oSlotSetNewsTeam3;
    RegSlot(SetNewsCountry) m_oSlotSetNewsCountry;
    RegSlot(SetNewsStaff) m_oSlotSetNewsStaff;
    RegSlot(SetNewsStage) m_oSlotSetNewsStage;
    RegSlot(SetNewsSponsor) m_oSlotSetNewsSponsor;
    RegSlot(SetNewsRank) m_oSlotSetNewsRank;
    RegSlot(SetNewsPage) m_oSlotSetNewsPage;
    RegSlot(SetNewsTeamList) m_oSlotSetNewsTeamList;
    RegSlot(SetNewsMonth) m_oSlotSetNewsMonth;
    RegSlot(SetNewsDataInt1) m_oSlotSetNewsDataInt1;
    RegSlot(SetNewsDataFloat1) m_oSlotSetNewsDataFloat1;
    RegSlot(SetNewsDataMoney1) m_oSlotSetNewsDataMoney1;
    RegSlot(SetNewsDataMoney2) m_oSlotSetNewsDataMoney2;
    RegSlot(SetNewsDataString1) m_oSlotSetNewsDataString1;
    RegSlot(SetNewsDate2) m_oSlotSetNewsDate2;
    RegSlot(AddNewsCyclist) m_oSlotAddNewsCyclist;
    RegSlot(AddNewsCyclistToList2) m_oSlotAddNewsCyclistToList2;
    RegSlot(SetNewsTrainingCampPlace) m_oSlotSetNewsTrainingCampPlace;
    RegSlot(FlushNews) m_oSlotFlushNews;
};
