// Fuzz target: texts and maxima of any size through the text shell's script functions
// (variables and markups set and deleted, evaluation, markupped sending to a live container,
// StringReplace), with argument lists of any count.
#include "basic/Assert.h"
#include "FuzzInput.h"
#include "gui/Gui_Manager.h"
#include "gui/Gui_Shell.h"
#include "net/Net_Argument.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
// A first byte below 200 is the length itself; from 200 up, a second byte joins in, so 210
// followed by 5 gives 10 * 80 + 5 = 805, and the longest text is 4655. Zero bytes are read but
// dropped, so the result can be shorter, and it ends early when the input does.
std::string s_fn_oText(Fuzz_CInput &_roInput)
{
    size_t uiLength = _roInput.Byte();
    if (uiLength >= 200)
        uiLength = (uiLength - 200) * 80 + _roInput.Byte();
    std::string o;
    for (size_t i = 0; i < uiLength && _roInput.m_uiSize > 0; ++i)
    {
        const char c = char(_roInput.Byte());
        if (c)
            o += c;
    }
    return o;
}

// The caller picks an entry with a remainder of 9, which must change along with this list.
const char *const s_a9_szFunctions[] = {"StringReplace", "SetEnvironmentVariable", "SetEnvironmentMarkup",
                                        "SetEnvironmentMarkupId", "DeleteEnvironmentVariable",
                                        "DeleteEnvironmentMarkup", "EvalFormatedString",
                                        "EvalFormatedStringLeaveMarkups", "EvalFormatedStringMarkupped"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    // The manager and its container are made once and kept, while the shell is built anew for each
    // run.
    static Gui_CManager *s_poManager = new Gui_CManager(0);
    static Gui_CContainer *s_poReceiver = s_poManager->m_fn_poNewContainer(nullptr, nullptr);
    Fuzz_CInput oInput{_pData, _uiSize};
    GUI_CShell oShell(16);
    for (i32x iStep = 0; iStep < 64 && oInput.m_uiSize > 0; ++iStep)
    {
        const char *szFunction = s_a9_szFunctions[oInput.Byte() % 9];
        // Zero to four arguments, with kinds chosen without regard to what the function expects.
        std::vector<Net_CArgument> aoArgs(oInput.Byte() % 5);
        for (Net_CArgument &ro : aoArgs)
        {
            switch (oInput.Byte() % 4)
            {
            case 0:
                ro.Set_szValue(s_fn_oText(oInput).c_str());
                break;
            case 1:
                // Multiples of 64 from -64 to 2432, meant for maxima: one negative, one zero, the
                // others around the lengths of the texts.
                ro.Set_i32Value(i32x(oInput.Byte() % 40) * 64 - 64);
                break;
            case 2:
                // A real handle, as a random number would hardly ever name the live container.
                ro.Set_i32Value(i32x(s_poReceiver->m_fn_uiGetHandle()));
                break;
            default:
                ro.Set_i32Value(oInput.Int());
                break;
            }
        }
        Net_CArgument oResult;
        oShell.m_fn_bCall(szFunction, ui32x(aoArgs.size()), aoArgs.data(), &oResult);
    }
    const std::string oText = s_fn_oText(oInput);
    // Runs from -40 to 3120 in steps of 40. The buffer has one byte more than a positive maximum
    // and a single byte otherwise, so a write further on is out of bounds.
    const i32x iMax = i32x(oInput.Byte() % 80) * 40 - 40;
    std::vector<char> oBuffer(size_t(iMax > 0 ? iMax : 0) + 1);
    oShell.m_fn_vEvaluate(oText.c_str(), oBuffer.data(), iMax, oInput.Byte() & 1);
    oShell.m_fn_vSendMarkupped(oText.c_str(), s_poReceiver);
    return 0;
}
