// External-function descriptors, script interfaces and their messages; binding natives by
// name and calling exported script functions by name.
#include "virtualmachine/VM_External.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "net/Net_Argument.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Symbol.h"
#include <cstring>

// Two name-keyed tables link scripts and native code. Descriptors start without a callback;
// m_fn_bLinkExternalFunction later finds one by name and binds the callback and its owner. In the
// other direction, m_fn_vAddExport turns a function symbol into a message of interface 0, and
// m_fn_iCallExported finds that message, checks the argument count and executes its function
// pointer. Interface 0 must therefore be added before the first export. Lookups are linear and
// compare names exactly, so the earliest entry of a repeated name is the one found.
VM_CExternalFunction::VM_CExternalFunction(VM_CMemory *_poMemory, const char *_szName, i32x _iNumParameters)
    : m_poMemory(_poMemory), m_pfnCallback(nullptr), m_pOwner(nullptr), m_iNumParameters(_iNumParameters)
{
    ZV_ASSERT(_szName!=NULL, "function name null");
    // A std::string built from a null pointer is undefined behaviour, hence the fallback; GetName
    // then always has text for strcmp.
    m_oName = _szName ? _szName : "";
}

// Until m_fn_vSetParameters runs, the parameter count is 0 and GetParameterType refuses every
// index.
VM_CMessage::VM_CMessage(VM_CInterface *_poInterface, const char *_szMessageName)
    : m_poInterface(_poInterface), m_poFunctionSymbol(nullptr), m_uiFunctionPointer(0), m_uiFunctionNumParameter(0),
      m_bHasTypes(false)
{
    ZV_ASSERT(_szMessageName!=NULL, "message name null");
    m_oName = _szMessageName ? _szMessageName : "";
}

i32x VM_CMessage::GetParameterType(ui32x _uiParameter) const
{
    if (_uiParameter >= (ui32x)m_uiFunctionNumParameter || _uiParameter >= m_oParameterTypes.size())
    {
        ZV_ASSERT(_uiParameter<(ui32x)m_uiFunctionNumParameter,
                  fn_szFormat("parameter %d out of range %d", (i32x)_uiParameter, m_uiFunctionNumParameter));
        return 0;
    }
    return m_oParameterTypes[_uiParameter];
}

// Count and type list are replaced together so that they agree. Without a type array the list
// still gets its full length, filled with type 0.
void VM_CMessage::m_fn_vSetParameters(ui32x _uiCount, const i32x *_piTypes)
{
    m_uiFunctionNumParameter = (i32x)_uiCount;
    m_oParameterTypes.assign(_uiCount, 0);
    if (_piTypes && _uiCount)
        memcpy(m_oParameterTypes.data(), _piTypes, sizeof(i32x) * _uiCount);
    // Raised for a count of zero too, which tells a function without parameters from a message
    // whose types were never set.
    m_bHasTypes = true;
}

VM_CInterface::VM_CInterface(const char *_szInterfaceName)
{
    ZV_ASSERT(_szInterfaceName!=NULL, "interface name null");
    m_oName = _szInterfaceName ? _szInterfaceName : "";
    m_oMessages.reserve(32);
}

// The interface owns its messages, so pointers obtained from FindMessage or m_fn_poGetMessage end
// with it.
VM_CInterface::~VM_CInterface()
{
    for (VM_CMessage *poMessage : m_oMessages)
        delete poMessage;
}

VM_CMessage *VM_CInterface::FindMessage(const char *_szName) const
{
    if (!_szName)
        return nullptr;
    for (VM_CMessage *poMessage : m_oMessages)
        if (strcmp(poMessage->GetName(), _szName) == 0)
            return poMessage;
    return nullptr;
}

// Copies what a call needs out of the symbol and returns the new message's index. With a null
// symbol the message is still appended, with no parameters and function pointer 0.
i32x VM_CInterface::m_fn_iAddMessage(const VM_CSymbol *_poFunctionSymbol, const char *_szMessageName)
{
    ZV_ASSERT(_poFunctionSymbol!=NULL, "function symbol null");
    VM_CMessage *poMessage = new VM_CMessage(this, _szMessageName);
    poMessage->m_fn_vSetFunctionSymbol(_poFunctionSymbol);
    if (_poFunctionSymbol)
    {
        i32x iCount = _poFunctionSymbol->GetParameterNumber();
        // A negative count cast to size_t would ask for an enormous vector.
        if (iCount < 0)
            iCount = 0;
        std::vector<i32x> oTypes((size_t)iCount, 0);
        for (i32x i = 0; i < iCount; i++)
        {
            const VM_CSymbol *poParameter = _poFunctionSymbol->GetParameter(i);
            // A missing parameter symbol takes type 0 instead of being skipped, so later types
            // keep their positions.
            oTypes[i] = poParameter ? poParameter->GetTypeId() : 0;
        }
        poMessage->m_fn_vSetParameters((ui32x)iCount, oTypes.data());
        // The address is copied once, and only when the symbol is initialized. Otherwise the
        // pointer stays 0 until m_fn_vSetFunctionPointer is called.
        if (_poFunctionSymbol->GetInitialized())
            poMessage->m_fn_vSetFunctionPointer(_poFunctionSymbol->GetAddress());
    }
    return m_fn_iAppendMessage(poMessage);
}

// The message must not be null, because FindMessage dereferences each entry. The returned index
// stays valid, as messages are only ever appended.
i32x VM_CInterface::m_fn_iAppendMessage(VM_CMessage *_poMessage)
{
    m_oMessages.push_back(_poMessage);
    return (i32x)m_oMessages.size() - 1;
}

// Unlike GetInterface, an index out of range gives null without a report.
VM_CMessage *VM_CInterface::m_fn_poGetMessage(i32x _iIndex) const
{
    if (_iIndex < 0 || _iIndex >= (i32x)m_oMessages.size())
        return nullptr;
    return m_oMessages[_iIndex];
}

// ---- the memory's side ----

i32x VM_CMemory::m_fn_iAddExternalFunction(VM_CExternalFunction *_poFunction)
{
    // Grows by doubling: the first add reserves 32 entries, and an add that finds 32 of 32 in use
    // reserves 64.
    if (m_dpoExternalFunctions.size() == m_dpoExternalFunctions.capacity())
        m_dpoExternalFunctions.reserve(m_dpoExternalFunctions.empty() ? 32 : m_dpoExternalFunctions.size() * 2);
    m_dpoExternalFunctions.push_back(_poFunction);
    // The loops and range checks use this count instead of the vector's size, so it has to follow
    // each push.
    m_iNumExternalFunctions = (i32x)m_dpoExternalFunctions.size();
    return m_iNumExternalFunctions - 1;
}

// Gives the index that m_fn_poGetExternalFunction takes, or -1. Only a null name is reported; an
// unknown one is an ordinary answer.
i32x VM_CMemory::m_fn_iFindExternalFunction(const char *szFunctionName) const
{
    if (!szFunctionName)
    {
        ZV_ASSERT(szFunctionName!=NULL, "function name null");
        return -1;
    }
    for (i32x i = 0; i < m_iNumExternalFunctions; i++)
        if (strcmp(m_dpoExternalFunctions[i]->GetName(), szFunctionName) == 0)
            return i;
    return -1;
}

VM_CExternalFunction *VM_CMemory::m_fn_poGetExternalFunction(i32x _iExternalFunctionIndex) const
{
    if (_iExternalFunctionIndex < 0 || _iExternalFunctionIndex >= m_iNumExternalFunctions)
    {
        ZV_ASSERT(_iExternalFunctionIndex<m_iNumExternalFunctions,
                  fn_szFormat("index %d out of range %d", _iExternalFunctionIndex, m_iNumExternalFunctions));
        return nullptr;
    }
    return m_dpoExternalFunctions[_iExternalFunctionIndex];
}

// Order matters: the interface added first gets index 0 and becomes the export table.
i32x VM_CMemory::m_fn_iAddInterface(VM_CInterface *_poInterface)
{
    if (m_oInterfaces.size() == m_oInterfaces.capacity())
        m_oInterfaces.reserve(m_oInterfaces.empty() ? 32 : m_oInterfaces.size() * 2);
    m_oInterfaces.push_back(_poInterface);
    m_iNumInterfaces = (i32x)m_oInterfaces.size();
    return m_iNumInterfaces - 1;
}

VM_CInterface *VM_CMemory::GetInterface(i32x _iInterfaceIndex) const
{
    if (_iInterfaceIndex < 0 || _iInterfaceIndex >= m_iNumInterfaces)
    {
        ZV_ASSERT(_iInterfaceIndex<m_iNumInterfaces,
                  fn_szFormat("index %d out of range %d", _iInterfaceIndex, m_iNumInterfaces));
        return nullptr;
    }
    return m_oInterfaces[_iInterfaceIndex];
}

// Without an interface 0 the export is dropped silently.
void VM_CMemory::m_fn_vAddExport(const VM_CSymbol *_poFunctionSymbol)
{
    VM_CInterface *poExport = m_iNumInterfaces > 0 ? m_oInterfaces[0] : nullptr;
    if (!poExport || !_poFunctionSymbol)
        return;
    // The first symbol exported under a name keeps it; a second message of that name could not be
    // reached through FindMessage.
    if (poExport->FindMessage(_poFunctionSymbol->GetName()))
        return;
    poExport->m_fn_iAddMessage(_poFunctionSymbol, _poFunctionSymbol->GetName());
}

// The owner is kept as a raw pointer and handed to the callback, so it must live as long as
// scripts can call the function.
bool VM_CMemory::m_fn_bLinkExternalFunction(void *_pOwner, const char *_szName, VM_CExternalCallback _pfnCallback)
{
    bool bFound = false;
    if (_szName)
    {
        for (i32x iFunction = 0; iFunction < m_iNumExternalFunctions; iFunction++)
        {
            VM_CExternalFunction *poFunction = m_dpoExternalFunctions[iFunction];
            if (strcmp(poFunction->GetName(), _szName) != 0)
                continue;
            VM_REPORT(poFunction->m_fn_GetCallback() == NULL, "m_dpoExternalFunctions[function]->m_fn_GetCallback()==NULL",
                      fn_szFormat("external function aldready linked! : %s", _szName));
            // A function that already has a callback is reported above but bound again, so the
            // last link wins.
            poFunction->m_fn_vBind(_pOwner, _pfnCallback);
            bFound = true;
            break;
        }
    }
    ZV_ASSERT(bFound, fn_szFormat("function %s not found", _szName ? _szName : "(null)"));
    return bFound;
}

i32x VM_CMemory::m_fn_iCallExported(const char *_szName, ui32x _uiParams, const Net_CArgument *_poArgs,
                                    Net_CArgument *_poResult)
{
    // Cleared before any check, so a refused call does not leave an earlier result behind.
    if (_poResult)
        _poResult->Reset();
    VM_CInterface *poExport = m_iNumInterfaces > 0 ? m_oInterfaces[0] : nullptr;
    VM_CMessage *poMessage = poExport ? poExport->FindMessage(_szName) : nullptr;
    if (!poMessage)
    {
        ZV_ASSERT(poMessage, fn_szFormat("function '%s' is not an exported function", _szName ? _szName : "(null)"));
        return 0;
    }
    ui32x uiParams = _uiParams;
    if (uiParams != (ui32x)poMessage->m_fn_iGetFunctionNumParameters())
    {
        VM_REPORT(false, "uiParams==poMessage->m_fn_iGetFunctionNumParameters()",
                  fn_szFormat("expecting %d parameters for function %s got %d",
                              poMessage->m_fn_iGetFunctionNumParameters(), _szName, (i32x)uiParams));
        // Running it would unbalance the stack or read past the caller's array.
        return 0;
    }
    // A null argument array is accepted only for a function without parameters.
    if (uiParams && !_poArgs)
        return 0;
    return m_fn_iExecute(poMessage->m_fn_uiGetFunctionPointer(), uiParams, _poArgs, _poResult);
}
