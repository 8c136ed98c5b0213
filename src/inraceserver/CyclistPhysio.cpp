// The physiology interface and what its three classes share.
#include "inraceserver/CyclistPhysio.h"
#include "basic/Assert.h"
#include "basic2/Math_tool.h"

namespace
{
i32x s_iSharedWord = 0;
}

CyclistPhysio::~CyclistPhysio() = default;

i32x *CyclistPhysio::m_fn_piGetSharedWord()
{
    return &s_iSharedWord;
}
