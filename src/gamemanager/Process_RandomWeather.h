// The weather and the temperature of each stage, drawn just before it is prepared.
#pragma once
#include "gamemanager/GameProcess.h"

class GM2_CGameProcess_RandomWeather : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_RandomWeather();
    ~GM2_CGameProcess_RandomWeather() override;

    i32x m_fn_vDrawWeather(i32x _iStage);

    // The steps of the draw, separated so that each can be checked on its own.
    // Category 1 to 4 of the value v (strict thresholds 25, 50, 75).
    static i32x s_fn_iCategory(f32x _fValue);
    // Temperature class 1 to 7 of a draw f in [0, 100] for a category and a month 1 to 10.
    static i32x s_fn_iTemperatureClass(i32x _iCategory, i32x _iMonth, f32x _fDraw);
    // Base plus min(low + o, high).
    static i32x s_fn_iTemperature(i32x _iBase, i32x _iLow, i32x _iHigh, i32x _iOffset);
    static i32x s_fn_iWeatherCode(i32x _iCategory, i32x _iTemperature, i32x _iMonth, f32x _fDraw);

    GM2_CSlotId m_oSlotDrawWeather;
};
