// The junction mesher over points, segments and hole seeds taken from the input (road
// geometry comes from stage files): any value, numbers or not, gives a mesh or null.
#include "FuzzInput.h"
#include "basic/Assert.h"
#include "engine/main/NiInit.h"
#include "stagebuilder/TriangleWrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    static const bool s_bReady = (NiInit(), g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff,
                                  g_a2_iAssertMode[ASSERT_C_iKindWarning] = ASSERT_C_iModeOff, true);
    (void)s_bReady;
    Fuzz_CInput oInput{_pData, _uiSize};
    TriangleWrapper oWrapper(nullptr);
    const NiPoint3 kUp(0.0f, 0.0f, 1.0f);
    // Coordinates either small whole steps (so that points meet, merge and segments cross)
    // or raw floats.
    auto fn_fValue = [&oInput]() {
        const ui8x ucKind = oInput.Byte();
        return ucKind < 224 ? f32x(ucKind % 16) * 0.5f : oInput.Float();
    };
    i32x iCount = 0;
    while (oInput.m_uiSize > 0 && iCount++ < 400)
    {
        const ui8x ucOp = oInput.Byte() % 3;
        const NiPoint3 kA(fn_fValue(), fn_fValue(), fn_fValue());
        if (ucOp == 0)
            oWrapper.fnAddPoint(kA, kUp);
        else if (ucOp == 1)
            oWrapper.fnAddSegment(kA, NiPoint3(fn_fValue(), fn_fValue(), fn_fValue()), kUp, kUp);
        else
            oWrapper.fnAddHole(kA);
    }
    NiNodePtr spResult = oWrapper.fnBuild();
    return 0;
}
