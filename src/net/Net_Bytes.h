// Little-endian 16- and 32-bit fields of the wire formats (messages, framing, file packets,
// actor packets): one definition for every reader and writer of the network module.
#pragma once
#include "platform/Types.h"

inline void fn_vPut16(ui8x *_p, ui32x _uiValue)
{
    _p[0] = ui8x(_uiValue);
    _p[1] = ui8x(_uiValue >> 8);
}

inline void fn_vPut32(ui8x *_p, ui32x _uiValue)
{
    for (i32x i = 0; i < 4; ++i)
        _p[i] = ui8x(_uiValue >> (8 * i));
}

inline ui32x fn_uiGet16(const ui8x *_p)
{
    return ui32x(_p[0]) | (ui32x(_p[1]) << 8);
}

inline ui32x fn_uiGet32(const ui8x *_p)
{
    return ui32x(_p[0]) | (ui32x(_p[1]) << 8) | (ui32x(_p[2]) << 16) | (ui32x(_p[3]) << 24);
}
