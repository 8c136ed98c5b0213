// Fuzz target: an input trace through the reader, then its steps played on a target that
// checks every position and key it is given; a parse either fails with a line number or gives
// steps within the documented ranges.
#include "app/Zvm_InputTrace.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
class CCheckingTarget : public Zvm_IInputTarget
{
public:
    i32x m_iState = 0;
    i32x m_fn_iGetState() override { return m_iState++ % 40; }
    void m_fn_vToPixels(i32x _iX, i32x _iY, f32x &_rfX, f32x &_rfY) override
    {
        if (_iX < -4096 || _iX > 4096 || _iY < -4096 || _iY > 4096)
            __builtin_trap();
        _rfX = f32x(_iX);
        _rfY = f32x(_iY);
    }
    void m_fn_vMoveCursor(f32x, f32x) override {}
    void m_fn_vPressLeft() override {}
    void m_fn_vPressKey(i32x _iKey) override
    {
        if (_iKey < 1 || _iKey > 255)
            __builtin_trap();
    }
    void m_fn_vQuit() override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > ZVM_C_uiMaxInputTraceSize)
        return 0;
    const std::string oText(reinterpret_cast<const char *>(_pData), _uiSize);
    std::vector<Zvm_SInputStep> oSteps;
    std::string oError;
    if (!Zvm_fn_bParseInputTrace(oText, oSteps, oError))
    {
        if (oError.rfind("line ", 0) != 0 || !oSteps.empty())
            __builtin_trap();
        return 0;
    }
    CCheckingTarget oTarget;
    Zvm_CInputTracePlayer oPlayer(std::move(oSteps), &oTarget);
    // Enough frames for short waits; long ones are the player's business, not the reader's.
    for (i32x i = 0; i < 256 && !oPlayer.m_fn_bFinished() && !oPlayer.m_fn_bFailed(); i++)
        oPlayer.m_fn_iFrame();
    return 0;
}
