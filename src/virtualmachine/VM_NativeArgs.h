// The arguments of a native script function as its body reads them: an argument the call
// did not pass reads as an empty value (0, 0.0, ""), never from past the script's stack.
#pragma once
#include "net/Net_Argument.h"

class VM_CMemory;

struct VM_SNativeArgs
{
    ui32x m_uiCount;
    Net_CArgument *m_poArgs;

    i32x I(ui32x _uiIndex) const { return _uiIndex < m_uiCount ? m_poArgs[_uiIndex].Get_i32Value() : 0; }
    // A handle (files, buffers, components...) as the unsigned value it is.
    ui32x H(ui32x _uiIndex) const { return (ui32x)I(_uiIndex); }
    f32x F(ui32x _uiIndex) const { return _uiIndex < m_uiCount ? m_poArgs[_uiIndex].Get_f32Value() : 0.0f; }
    const char *S(ui32x _uiIndex) const
    {
        if (_uiIndex >= m_uiCount)
            return "";
        const char *szText = m_poArgs[_uiIndex].Get_szValue();
        return szText ? szText : "";
    }
    const Net_CArgument *A(ui32x _uiIndex) const { return _uiIndex < m_uiCount ? &m_poArgs[_uiIndex] : nullptr; }
};

// The signature every native of a script library has.
#define VM_NATIVE(name)                                                                                    \
    i32x name(void *_pOwner, VM_CMemory *_poMemory, ui32x _uiNumArgs, Net_CArgument *_poArgs,              \
              Net_CArgument *_poResult)
