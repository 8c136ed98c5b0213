// The game-manager test world with a manager that answers the registry (the database, the
// date, the common rules, the news builder), plus readers of the news it wrote and the date
// objects the calendar handlers take.
#pragma once
#include "basic/Random.h"
#include "gamemanager/tests/GM_Fixture.h"
#include "platform/Plat_Random.h"

struct TestCareer_CWorld : public TestGM_CWorld
{
    explicit TestCareer_CWorld(i32x _iMode = GM2_MODE_Career) : TestGM_CWorld(_iMode), m_oManager(Get())
    {
        m_oManager.SelectStartDate(1, 1, 2005);
        fn_poGetRandom()->m_fn_vSetSeed(7);
        Plat_fn_vSrand(7);
    }

    // Keys of the news with a formatted text, in row order.
    std::vector<i32x> News(i32x _iText)
    {
        std::vector<i32x> aiNews;
        DBS_CAccessor oKey(Get(), 0x1F00), oText(Get(), 0x1F01);
        for (i32x i = 0; i < oKey.GetNumRows(); i++)
            if (oText.iGet(EROW_Index, i) == _iText)
                aiNews.push_back(oKey.iGet(EROW_Index, i));
        return aiNews;
    }
    // Every row of the news table read as its formatted text.
    i32x NumNews() { return Rows(0x1F); }

    TestGM_CManager m_oManager;
};

inline Timer_CTime TestCareer_fn_oDay(i32x _iDay, i32x _iMonth, i32x _iYear)
{
    Timer_CTime oTime;
    oTime.m_fn_vSetLocalTime(TestGM_fn_iDate(_iDay, _iMonth, _iYear));
    return oTime;
}
