// Reads a fuzz target's input as the values it needs, answering 0 once the bytes run out.
#pragma once
#include "platform/Types.h"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct Fuzz_CInput
{
    const uint8_t *m_pData;
    size_t m_uiSize;
    ui8x Byte()
    {
        if (m_uiSize == 0)
            return 0;
        m_uiSize--;
        return *m_pData++;
    }
    i32x Int()
    {
        ui32x uiValue = 0;
        for (i32x i = 0; i < 4; i++)
            uiValue = (uiValue << 8) | Byte();
        return i32x(uiValue);
    }
    // Mostly small values, so that ids meet each other.
    i32x Small()
    {
        const ui8x ucKind = Byte();
        return ucKind < 200 ? ucKind % 40 : Int();
    }
    f32x Float()
    {
        const i32x iValue = Int();
        f32x fValue;
        std::memcpy(&fValue, &iValue, sizeof(fValue));
        return fValue;
    }
    std::vector<i32x> List(i32x _iMax)
    {
        std::vector<i32x> oList(Byte() % (_iMax + 1));
        for (i32x &riValue : oList)
            riValue = Small();
        return oList;
    }
};
