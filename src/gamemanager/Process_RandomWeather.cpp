/*
 * A stage's weather and temperature come from a chain of random draws around two stored values.
 * The first value, shifted at random, gives a category; category and month give a weighted
 * temperature class, whose low and high bounds shape what is added to the base temperature. The
 * weather code comes last because it depends on the drawn temperature. The static steps receive
 * their draws as arguments, so only m_fn_vDrawWeather touches the random generator and the
 * database.
 */
#include "gamemanager/Process_RandomWeather.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/Common.h"
#include "gamemanager/SeasonTables.h"
#include "gamemanager/GameManager_Abstract.h"
#include <algorithm>

namespace
{
// Percent weights: a row per month 1 to 10, a column per temperature class 1 to 7. The lookup
// subtracts its way along a row, so each row must sum to 100.
const i32x s_a_iClassesCommon[10][7] = {
    {0, 0, 0, 20, 50, 25, 5}, {15, 50, 35, 0, 0, 0, 0}, {0, 20, 40, 40, 0, 0, 0}, {0, 5, 40, 55, 0, 0, 0},
    {0, 0, 20, 60, 20, 0, 0}, {0, 0, 0, 40, 60, 0, 0},  {0, 0, 0, 0, 60, 30, 10}, {0, 0, 0, 0, 60, 30, 10},
    {0, 0, 0, 60, 40, 0, 0},  {0, 0, 40, 60, 0, 0, 0}};
const i32x s_a_iClassesGood[10][7] = {
    {0, 0, 15, 60, 25, 0, 0}, {25, 50, 25, 0, 0, 0, 0}, {5, 25, 70, 0, 0, 0, 0}, {0, 15, 50, 35, 0, 0, 0},
    {0, 0, 35, 65, 0, 0, 0},  {0, 0, 0, 65, 35, 0, 0},  {0, 0, 0, 35, 65, 0, 0}, {0, 0, 0, 35, 65, 0, 0},
    {0, 0, 25, 75, 0, 0, 0},  {0, 10, 90, 0, 0, 0, 0}};
} // namespace

GM2_CGameProcess_RandomWeather::GM2_CGameProcess_RandomWeather()
{
    m_fn_vSetName("Random weather");
    m_oSlotDrawWeather.Bind1(this, &GM2_CGameProcess_RandomWeather::m_fn_vDrawWeather);
}

GM2_CGameProcess_RandomWeather::~GM2_CGameProcess_RandomWeather()
{
    m_oSlotDrawWeather.DisconnectAll();
}

i32x GM2_CGameProcess_RandomWeather::s_fn_iCategory(f32x _fValue)
{
    return _fValue < 25.0f ? 1 : _fValue < 50.0f ? 2 : _fValue < 75.0f ? 3 : 4;
}

i32x GM2_CGameProcess_RandomWeather::s_fn_iTemperatureClass(i32x _iCategory, i32x _iMonth, f32x _fDraw)
{
    if (_iMonth < 1 || _iMonth > 10 || _iCategory < 1 || _iCategory > 4)
        return 0;
    const i32x *piRow = _iCategory == 2 ? s_a_iClassesGood[_iMonth - 1] : s_a_iClassesCommon[_iMonth - 1];
    f32x f = _fDraw;
    // Walks the cumulated weights by subtraction. Category 2, month 1, draw 50: 50 exceeds 0, 0
    // and 15, leaving 35, which fits in the 60 of the fourth column, so the class is 4.
    for (i32x k = 0; k < 7; k++)
    {
        if (f <= f32x(piRow[k]))
            return k + 1;
        f -= f32x(piRow[k]);
        ZV_ASSERT(f >= 0.0f, fn_szFormat("Bad random : %f", f64x(f)));
    }
    // Reached only by a draw above 100, since the weights of a row add up to 100.
    return _iCategory + 1;
}

i32x GM2_CGameProcess_RandomWeather::s_fn_iTemperature(i32x _iBase, i32x _iLow, i32x _iHigh, i32x _iOffset)
{
    // The high bound caps the sum: base 10, low 3, high 5 and offset 4 give 10 + min(7, 5) = 15.
    return _iBase + std::min(_iLow + _iOffset, _iHigh);
}

i32x GM2_CGameProcess_RandomWeather::s_fn_iWeatherCode(i32x _iCategory, i32x _iTemperature, i32x _iMonth, f32x _fDraw)
{
    return _iTemperature <= 4 && _iMonth <= 4 && _iCategory == 4 && _fDraw <= 5.0f ? 5 : _iCategory;
}

i32x GM2_CGameProcess_RandomWeather::m_fn_vDrawWeather(i32x _iStage)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    m_fn_vLogStart();
    CRandom *poRandom = fn_poGetRandom();
    // The shift lies between -30 and +30: a stored 40 with a draw of 50 becomes 60, category 3.
    const f32x fValue = DBS_CAccessor(poDatabase, 0x9510).fGet(EROW_Key, _iStage) + poRandom->m_fn_fRandRange(0.0f, 60.0f) - 30.0f;
    const i32x iCategory = s_fn_iCategory(fValue);
    const i32x iMonth = DBS_CAccessor(poDatabase, 0x9503).iGet(EROW_Key, _iStage);
    // The result goes to another column, so drawing again for the same stage starts from the same
    // base and does not drift.
    const i32x iBase = DBS_CAccessor(poDatabase, 0x9520).iGet(EROW_Key, _iStage);
    i32x iTemperature = iBase;
    if (iMonth > 0 && iMonth <= 10)
    {
        const i32x iClass = s_fn_iTemperatureClass(iCategory, iMonth, poRandom->m_fn_fRandRange(0.0f, 100.0f));
        DBS_CAccessor oLow(poDatabase, 0x9A02), oHigh(poDatabase, 0x9A03);
        const i32x iHigh = oHigh.iGet(EROW_Key, iClass);
        // A negative high bound would turn the range upside down, so the offset is then held at 0.
        const i32x iOffset = poRandom->m_fn_iRandRange(0, std::max(0, iHigh));
        iTemperature = s_fn_iTemperature(iBase, oLow.iGet(EROW_Key, iClass), iHigh, iOffset);
    }
    else
    {
        // No temperature-class row for that month: the stage keeps its base temperature.
        ZV_ASSERT(iMonth > 0 && iMonth <= 10, fn_szFormat(" No stage for this month : %d", iMonth));
    }
    const i32x iWeather = s_fn_iWeatherCode(iCategory, iTemperature, iMonth, poRandom->m_fn_fRandRange(0.0f, 100.0f));
    DBS_CAccessor(poDatabase, 0x951E).iSet(EROW_Key, _iStage, iWeather);
    DBS_CAccessor(poDatabase, 0x951F).iSet(EROW_Key, _iStage, iTemperature);
    fn_vSendSynchronization(poDatabase);
    m_fn_vLogEnd();
    return 0;
}
