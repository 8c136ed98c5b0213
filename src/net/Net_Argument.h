// Net_CArgument: the one eight-byte typed value of the system (script values, message fields).
// Strings live in one process-wide pool and an argument keeps only its pool index.
#pragma once
#include "platform/Types.h"
#include <deque>
#include <string>
#include <vector>

enum Net_eArgType : ui8x
{
    eNoType = 0,   // nothing yet: reads as 0, 0.0 or ""
    szt = 1,       // string, by pool index
    i32t = 2,      // signed 32-bit integer
    f32t = 3,      // IEEE 32-bit float bits
    pointert = 4,  // script-machine pointer: offset, segment, extra word
    dynamict = 5,  // handle of a dynamic object
    debugtype = 7  // type-name entry inside a dynamic object (script machine only)
};

class Net_CArgument
{
public:
    using enum Net_eArgType;

    Net_CArgument();
    Net_CArgument(const Net_CArgument &_roOther);
    ~Net_CArgument();
    Net_CArgument &operator=(const Net_CArgument &_roOther);

    void Reset();
    Net_eArgType GetType() const { return Net_eArgType(m_eType); }

    void Set_i32Value(i32x _iValue);
    void Set_f32Value(f32x _fValue);
    void Set_dynamicValue(ui32x _uiHandle);
    void Set_i32FromFloat(f32x _fValue);
    void Set_ValueFromFloat(Net_eArgType _eType, f32x _fValue);
    void Set_pointerValue(i32x _iOffset, ui8x _uiSegment, ui16x _uiExtra);
    void Set_szValue(const char *_szText);

    i32x Get_i32Value() const;
    f32x Get_f32Value() const;
    // An eNoType argument becomes the empty string on reading. The characters stay valid
    // until this argument's string changes or is released.
    const char *Get_szValue();
    ui32x Get_dynamicValue() const;
    i32x Get_pointerValue() const;
    ui8x Get_pointerSegment() const { return m_ui8Segment; }
    ui16x Get_pointerExtra() const { return m_ui16Extra; }

    // The text of a szt argument without changing anything, "" for any other tag.
    const char *m_fn_szPeekText() const;

    // Pool introspection for tests and leak reports.
    static i32x s_fn_iGetPoolSize();
    static i32x s_fn_iGetFreeCount();

    i32x m_i32Value;
    ui8x m_eType;
    ui8x m_ui8Segment;  // segment of a pointert value, 0xFF when unset
    ui16x m_ui16Extra;  // extra word of a pointert value

    // Entries are never removed, only reused; a deque keeps each entry in place so that
    // returned characters survive the pool's growth.
    static std::deque<std::string> &s_dszStringPool;
    static std::vector<i32x> &s_diFreeStrings;

private:
    void m_fn_vReleaseString();
    i32x m_fn_iCheckedIndex();
};

static_assert(sizeof(Net_CArgument) == 8, "a typed argument is eight bytes");
