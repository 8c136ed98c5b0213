// Helpers for the machine's tests: a tiny assembler that writes functions through the
// memory's own emitters and link step, and a log capture that collects what is reported.
#pragma once
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "net/Net_Argument.h"
#include "platform/Plat_Debug.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_StringTable.h"
#include "virtualmachine/VM_Symbol.h"
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Everything the log and the assertion facility write while the capture lives.
class VmLogCapture
{
public:
    VmLogCapture()
    {
        m_iSavedMode = g_a2_iAssertMode[ASSERT_C_iKindAssert];
        g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeLog;
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("vm").c_str(), 0, 1);
        fn_vAssertResetSites();
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) { m_oText += _szText; });
    }
    ~VmLogCapture()
    {
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
        g_a2_iAssertMode[ASSERT_C_iKindAssert] = m_iSavedMode;
    }
    bool m_fn_bHas(const std::string &_roText) const { return m_oText.find(_roText) != std::string::npos; }
    void m_fn_vClear() { m_oText.clear(); }
    const std::string &m_fn_roText() const { return m_oText; }
    const Test_CTempFolder &m_fn_roFolder() const { return m_oFolder; }

private:
    Test_CTempFolder m_oFolder;
    std::string m_oText;
    i32x m_iSavedMode;
};

inline Net_CArgument VmInt(i32x _iValue)
{
    Net_CArgument oArg;
    oArg.Set_i32Value(_iValue);
    return oArg;
}

inline Net_CArgument VmFloat(f32x _fValue)
{
    Net_CArgument oArg;
    oArg.Set_f32Value(_fValue);
    return oArg;
}

inline Net_CArgument VmString(const char *_szText)
{
    Net_CArgument oArg;
    oArg.Set_szValue(_szText);
    return oArg;
}

inline f32x VmFloatOf(const Net_CArgument &_roArg)
{
    f32x fValue;
    memcpy(&fValue, &_roArg.m_i32Value, 4);
    return fValue;
}

// A program assembled into a compile memory that then runs in place.
class VmProgram
{
public:
    explicit VmProgram(ui32x _uiHeapSize = 16, ui32x _uiCodeSize = 2048) : m_oMemory(nullptr, _uiCodeSize, _uiHeapSize) {}

    VM_CMemory &Memory() { return m_oMemory; }

    // Starts a function: its symbol, then "enter".
    VM_CSymbol *Function(const char *_szName, i32x _iParams, i32x _iLocals)
    {
        VM_CSymbol *poSymbol = NewSymbol(_szName);
        poSymbol->SetReference(refCode);
        poSymbol->SetAddress(m_oMemory.m_fn_uiGetCodePointer());
        poSymbol->SetParameterNumber(_iParams);
        poSymbol->SetLocalSize(_iParams + _iLocals);
        poSymbol->SetInitialized(1);
        m_poCurrent = poSymbol;
        m_oMemory.m_fn_poEmitSymbol(VM_EOPCODE_enter, poSymbol);
        return poSymbol;
    }
    // A function known by name before its body is written (forward calls).
    VM_CSymbol *Declare(const char *_szName, i32x _iParams, i32x _iLocals)
    {
        VM_CSymbol *poSymbol = NewSymbol(_szName);
        poSymbol->SetReference(refCode);
        poSymbol->SetParameterNumber(_iParams);
        poSymbol->SetLocalSize(_iParams + _iLocals);
        return poSymbol;
    }
    void Body(VM_CSymbol *_poSymbol)
    {
        _poSymbol->SetAddress(m_oMemory.m_fn_uiGetCodePointer());
        _poSymbol->SetInitialized(1);
        m_poCurrent = _poSymbol;
        m_oMemory.m_fn_poEmitSymbol(VM_EOPCODE_enter, _poSymbol);
    }
    void Return() { m_oMemory.m_fn_poEmitSymbol(VM_EOPCODE_return, m_poCurrent); }
    void ReturnValue() { m_oMemory.m_fn_poEmitSymbol(VM_EOPCODE_returnValue, m_poCurrent); }

    // A variable: kind 0 global (heap slot), 1 frame slot, 2 offset from the stack top.
    VM_CSymbol *Var(i32x _iKind, i32x _iAddress)
    {
        VM_CSymbol *poSymbol = NewSymbol("v");
        poSymbol->SetReference(_iKind);
        poSymbol->SetAddress((ui32x)_iAddress);
        return poSymbol;
    }
    void Int(i32x _iValue) { m_oMemory.m_fn_poEmitConstant(VM_EOPCODE_pushConst, VmInt(_iValue)); }
    void Float(f32x _fValue) { m_oMemory.m_fn_poEmitConstant(VM_EOPCODE_pushConst, VmFloat(_fValue)); }
    void Str(const char *_szText) { m_oMemory.m_fn_poEmitString(VM_EOPCODE_pushString, _szText); }
    void Op(ui32x _uiOpcode, i32x _iValue = 0) { m_oMemory.m_fn_poEmit(_uiOpcode, _iValue); }
    void Sym(ui32x _uiOpcode, VM_CSymbol *_poSymbol) { m_oMemory.m_fn_poEmitSymbol(_uiOpcode, _poSymbol); }
    void Call(VM_CSymbol *_poFunction) { m_oMemory.m_fn_poEmitSymbol(VM_EOPCODE_call, _poFunction); }
    void External(i32x _iIndex, i32x _iArgs)
    {
        m_oMemory.m_fn_poEmitValueExtra(VM_EOPCODE_callExternal, _iIndex, (ui32x)_iArgs);
    }
    // A raw instruction, as a damaged image could hold.
    VM_CInstruction *Raw(ui32x _uiOpcode, i32x _iValue = 0, ui8x _ucType = 0, ui8x _ucSegment = 0, ui16x _uwExtra = 0)
    {
        VM_CInstruction *poInstruction = m_oMemory.m_fn_poEmit(VM_EOPCODE_nop);
        poInstruction->m_iOpcode = _uiOpcode;
        poInstruction->m_i32Value = _iValue;
        poInstruction->m_eType = _ucType;
        poInstruction->m_ucSegment = _ucSegment;
        poInstruction->m_uwExtra = _uwExtra;
        return poInstruction;
    }
    ui32x Here() const { return m_oMemory.m_fn_uiGetCodePointer(); }

    // Links and gives the memory a stack, so that it runs where it was assembled.
    void Finish(ui32x _uiStackSize = 256)
    {
        m_oMemory.m_fn_vLink();
        m_oMemory.m_fn_vCreateStack(_uiStackSize);
    }

    Net_CArgument Run(const VM_CSymbol *_poFunction, const std::vector<Net_CArgument> &_roArgs = {})
    {
        Net_CArgument oResult;
        m_oMemory.m_fn_iExecute(_poFunction->GetAddress(), (ui32x)_roArgs.size(), _roArgs.data(), &oResult);
        return oResult;
    }

private:
    VM_CSymbol *NewSymbol(const char *_szName)
    {
        m_oSymbols.push_back(std::make_unique<VM_CSymbol>(_szName));
        return m_oSymbols.back().get();
    }

    std::vector<std::unique_ptr<VM_CSymbol>> m_oSymbols;
    VM_CMemory m_oMemory;
    VM_CSymbol *m_poCurrent = nullptr;
};
