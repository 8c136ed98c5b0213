// Net_CMessage: an ordered list of typed arguments (argument 0 names it) and its wire form.
#pragma once
#include "net/Net_Argument.h"

enum
{
    NET_MAX_ARGS = 32,         // slots; at most 31 are used
    NET_MSGSIZEMAX = 0x4000    // a serialised message stays below this
};

class Net_CMessage
{
public:
    Net_CMessage();
    ~Net_CMessage() = default;
    Net_CMessage(const Net_CMessage &) = default;
    Net_CMessage &operator=(const Net_CMessage &) = default;

    ui32x Get_ArgCount() const { return m_uiArgCount; }
    void Set_ArgCount(ui32x _uiCount);
    Net_CArgument &Get_Arg(i32x _iIndex);
    const Net_CArgument &Get_Arg(i32x _iIndex) const;

    void Add_i32Value(i32x _iValue);
    void Add_f32Value(f32x _fValue);
    void Add_szValue(const char *_szText);

    // Writes the wire form; returns its length, or 0 when nothing must be sent (the message
    // does not fit strictly inside the buffer, or holds an argument that cannot travel).
    ui32x Serialize(ui8x *_pBuffer, ui32x _uiSize) const;
    // Parses one message of exactly _uiSize bytes; false for anything malformed, without
    // ever reading outside the buffer.
    bool Deserialize(const ui8x *_pBuffer, ui32x _uiSize);

    // The text of argument 0 when it is a string, "" otherwise (for log lines).
    const char *m_fn_szName() const;

private:
    Net_CArgument m_a32_oArgs[NET_MAX_ARGS];
    ui8x m_uiArgCount;
};
