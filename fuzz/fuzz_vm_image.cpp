// Fuzz target for the compiled script image loader: any bytes, plain or whole-file
// compressed, must load or fail cleanly; what loads must stay inside its limits, and its
// exported functions must run to a result or a reported fault without touching memory
// outside the machine (each run is bounded by a step limit).
#include "basic/Assert.h"
#include "platform/Plat_Path.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_StringTable.h"
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pucData, size_t _uiSize)
{
    static bool s_bQuiet = (fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff),
                            fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff), true);
    (void)s_bQuiet;
    static const std::string s_oPath = Plat_fn_oMakeTempFile("fuzz_vm_image");
    FILE *pfFile = Plat_fn_pfOpen(s_oPath.c_str(), "wb");
    if (!pfFile)
        return 0;
    fwrite(_pucData, 1, _uiSize, pfFile);
    fclose(pfFile);

    VM_CMemory oMemory(nullptr, 256);
    if (oMemory.m_fn_iLoadImage(s_oPath.c_str()) != 0)
        return 0;
    // Every table entry the image brought can be read back.
    VM_CStringTable *poStrings = oMemory.m_fn_poGetStringTable();
    for (i32x i = 0; i < poStrings->m_fn_iGetNumStrings(); i++)
        (void)poStrings->m_fn_szGet(i);
    for (i32x i = 0; i < oMemory.m_fn_iGetNumInterfaces(); i++)
    {
        VM_CInterface *poInterface = oMemory.GetInterface(i);
        for (i32x j = 0; j < poInterface->m_fn_iGetNumMessages(); j++)
        {
            VM_CMessage *poMessage = poInterface->m_fn_poGetMessage(j);
            for (i32x k = 0; k < poMessage->m_fn_iGetFunctionNumParameters(); k++)
                (void)poMessage->GetParameterType((ui32x)k);
        }
    }
    for (ui32x i = 0; i < oMemory.m_fn_uiGetHeapSize(); i++)
        (void)oMemory.m_fn_poGetHeap()[i].m_fn_szPeekText();

    // Run what the image exports, with integer arguments.
    oMemory.m_fn_vSetStepLimit(2000);
    VM_CInterface *poExport = oMemory.m_fn_iGetNumInterfaces() > 0 ? oMemory.GetInterface(0) : nullptr;
    for (i32x j = 0; poExport && j < poExport->m_fn_iGetNumMessages() && j < 8; j++)
    {
        VM_CMessage *poMessage = poExport->m_fn_poGetMessage(j);
        i32x iParams = poMessage->m_fn_iGetFunctionNumParameters();
        if (iParams < 0 || iParams > 16)
            continue;
        std::vector<Net_CArgument> oArgs((size_t)iParams);
        for (i32x k = 0; k < iParams; k++)
            oArgs[k].Set_i32Value(k + 1);
        Net_CArgument oResult;
        oMemory.m_fn_iExecute(poMessage->m_fn_uiGetFunctionPointer(), (ui32x)iParams, oArgs.data(), &oResult);
        if (oMemory.m_fn_uiGetStackPointer() != 0)
            __builtin_trap(); // every call, finished or ended by a fault, leaves the stack as it found it
    }
    return 0;
}
