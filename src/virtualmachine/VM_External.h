// Native functions bound by name (external-function descriptors) and the script interfaces
// and messages through which native code calls script functions by name.
#pragma once
#include "platform/Types.h"
#include <string>
#include <vector>

class Net_CArgument;
class VM_CMemory;
class VM_CSymbol;

// A native script function: owner given at link time, the running memory, the number of
// arguments passed, the first argument (on the script stack) and the result. The return
// value is ignored.
typedef i32x (*VM_CExternalCallback)(void *_pOwner, VM_CMemory *_poMemory, ui32x _uiNumArgs, Net_CArgument *_poArgs,
                                     Net_CArgument *_poResult);

class VM_CExternalFunction
{
public:
    // A null name is reported and stored as "".
    VM_CExternalFunction(VM_CMemory *_poMemory, const char *_szName, i32x _iNumParameters);

    const char *GetName() const { return m_oName.c_str(); }
    VM_CMemory *GetMemory() const { return m_poMemory; }
    VM_CExternalCallback m_fn_GetCallback() const { return m_pfnCallback; }
    void *m_fn_pGetOwner() const { return m_pOwner; }
    i32x m_fn_iGetNumParameters() const { return m_iNumParameters; }
    void m_fn_vSetNumParameters(i32x _iNumParameters) { m_iNumParameters = _iNumParameters; }
    void m_fn_vBind(void *_pOwner, VM_CExternalCallback _pfnCallback)
    {
        m_pOwner = _pOwner;
        m_pfnCallback = _pfnCallback;
    }

private:
    std::string m_oName;
    VM_CMemory *m_poMemory;
    VM_CExternalCallback m_pfnCallback;
    void *m_pOwner;
    i32x m_iNumParameters;
};

class VM_CInterface;

class VM_CMessage
{
public:
    // A null name is reported and stored as "".
    VM_CMessage(VM_CInterface *_poInterface, const char *_szName);

    const char *GetName() const { return m_oName.c_str(); }
    VM_CInterface *GetInterface() const { return m_poInterface; }
    // Type id of a parameter (negative: dynamic array); out of range is reported and gives 0.
    i32x GetParameterType(ui32x _uiParameter) const;
    i32x m_fn_iGetFunctionNumParameters() const { return m_uiFunctionNumParameter; }
    ui32x m_fn_uiGetFunctionPointer() const { return m_uiFunctionPointer; }
    const VM_CSymbol *m_fn_poGetFunctionSymbol() const { return m_poFunctionSymbol; }
    bool m_fn_bHasParameterTypes() const { return m_bHasTypes; }

    void m_fn_vSetFunctionSymbol(const VM_CSymbol *_poSymbol) { m_poFunctionSymbol = _poSymbol; }
    void m_fn_vSetFunctionPointer(ui32x _uiAddress) { m_uiFunctionPointer = _uiAddress; }
    void m_fn_vSetParameters(ui32x _uiCount, const i32x *_piTypes);

private:
    VM_CInterface *m_poInterface;
    std::string m_oName;
    const VM_CSymbol *m_poFunctionSymbol; // compile time only
    ui32x m_uiFunctionPointer;
    i32x m_uiFunctionNumParameter;
    std::vector<i32x> m_oParameterTypes;
    bool m_bHasTypes;
};

class VM_CInterface
{
public:
    // A null name is reported and stored as "".
    explicit VM_CInterface(const char *_szInterfaceName);
    ~VM_CInterface();
    VM_CInterface(const VM_CInterface &) = delete;
    VM_CInterface &operator=(const VM_CInterface &) = delete;

    const char *GetName() const { return m_oName.c_str(); }
    // The first message of that exact name, or null.
    VM_CMessage *FindMessage(const char *_szName) const;
    // Appends a message for a script function (its parameter count and types copied).
    i32x m_fn_iAddMessage(const VM_CSymbol *_poFunctionSymbol, const char *_szMessageName);
    // Appends a message built elsewhere (image loading); takes ownership.
    i32x m_fn_iAppendMessage(VM_CMessage *_poMessage);
    i32x m_fn_iGetNumMessages() const { return (i32x)m_oMessages.size(); }
    VM_CMessage *m_fn_poGetMessage(i32x _iIndex) const;

private:
    std::string m_oName;
    std::vector<VM_CMessage *> m_oMessages;
};
