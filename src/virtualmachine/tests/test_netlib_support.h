// Helpers for tests that drive the network (and database) script libraries through compiled
// scripts: a receiver that hands each message to the exported script function it names, as a
// GUI component does, and one compiled script with its standard and network libraries.
#pragma once
#include "basic/Handle.h"
#include "net/Net_Argument.h"
#include "net/Net_Manager.h"
#include "net/Net_Network.h"
#include "platform/Plat_Clock.h"
#include "virtualmachine/VM_External.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_NetLib.h"
#include "virtualmachine/VM_Parser.h"
#include "virtualmachine/VM_StdLib.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Calls the exported function named by argument 0 with the other arguments when the script
// has one with that many parameters; records every message name it is given.
class CScriptReceiver : public Net_CReceiver
{
public:
    explicit CScriptReceiver(VM_CParser *_poParser) : m_poParser(_poParser)
    {
        m_uiHandle = Handle_fn_uiCreate(this, Handle_eKind_NetReceiver);
    }
    ~CScriptReceiver() override { Handle_fn_bRelease(m_uiHandle); }
    CScriptReceiver(const CScriptReceiver &) = delete;
    CScriptReceiver &operator=(const CScriptReceiver &) = delete;

    i32x m_fn_iReceiveMessage(Net_CMessage &_roMessage) override
    {
        std::string oName = _roMessage.m_fn_szName();
        m_aoNames.push_back(oName);
        ui32x uiCount = _roMessage.Get_ArgCount();
        m_auiArgCounts.push_back(uiCount);
        VM_CMemory *poMemory = m_poParser->m_fn_poGetMemory();
        VM_CInterface *poExports = poMemory ? poMemory->m_fn_poGetExportInterface() : nullptr;
        VM_CMessage *poHandler = poExports ? poExports->FindMessage(oName.c_str()) : nullptr;
        if (!poHandler || uiCount == 0 || (ui32x)poHandler->m_fn_iGetFunctionNumParameters() != uiCount - 1)
            return 0;
        std::vector<Net_CArgument> aoArgs;
        for (ui32x i = 1; i < uiCount; ++i)
            aoArgs.push_back(_roMessage.Get_Arg((i32x)i));
        Net_CArgument oResult;
        m_poParser->m_fn_iCallFunction(oName.c_str(), (ui32x)aoArgs.size(), aoArgs.data(), &oResult);
        return oResult.GetType() == Net_CArgument::i32t && oResult.m_i32Value != 0;
    }
    i32x m_fn_iCount(const std::string &_roName) const
    {
        i32x iCount = 0;
        for (const std::string &roName : m_aoNames)
            iCount += roName == _roName;
        return iCount;
    }

    ui32x m_uiHandle = 0;
    std::vector<std::string> m_aoNames;
    std::vector<ui32x> m_auiArgCounts;

private:
    VM_CParser *m_poParser;
};

inline Net_CArgument NetInt(i32x _iValue)
{
    Net_CArgument oArg;
    oArg.Set_i32Value(_iValue);
    return oArg;
}

inline Net_CArgument NetFloat(f32x _fValue)
{
    Net_CArgument oArg;
    oArg.Set_f32Value(_fValue);
    return oArg;
}

inline Net_CArgument NetString(const std::string &_roText)
{
    Net_CArgument oArg;
    oArg.Set_szValue(_roText.c_str());
    return oArg;
}

// One compiled script with the standard and network libraries bound, and a receiver that
// dispatches into it.
class CNetScript
{
public:
    CNetScript(const std::string &_roSource, Net_CManager *_poManager)
    {
        m_poParser = std::make_unique<VM_CParser>();
        m_poParser->m_fn_vSetSizes(0x8000, 0x800, 2048);
        m_bCompiled = m_poParser->m_fn_bCompileText("net.cnd", _roSource.data(), _roSource.size());
        m_oError = m_poParser->m_fn_szGetLastError();
        if (!m_bCompiled)
            return;
        m_poStandard = std::make_unique<VM_CStandardLibrary>(m_poParser.get());
        m_poNet = std::make_unique<Net_CLibrary>(m_poParser.get(), _poManager);
        m_poReceiver = std::make_unique<CScriptReceiver>(m_poParser.get());
    }
    ~CNetScript()
    {
        m_poReceiver.reset();
        m_poNet.reset();
        m_poStandard.reset();
        m_poParser.reset();
    }

    Net_CArgument Call(const char *_szName, std::vector<Net_CArgument> _aoArgs = {})
    {
        Net_CArgument oResult;
        m_poParser->m_fn_iCallFunction(_szName, (ui32x)_aoArgs.size(), _aoArgs.data(), &oResult);
        return oResult;
    }
    i32x CallInt(const char *_szName, std::vector<Net_CArgument> _aoArgs = {})
    {
        return Call(_szName, std::move(_aoArgs)).m_i32Value;
    }
    std::string CallText(const char *_szName, std::vector<Net_CArgument> _aoArgs = {})
    {
        Net_CArgument oResult = Call(_szName, std::move(_aoArgs));
        return oResult.GetType() == Net_CArgument::szt ? oResult.m_fn_szPeekText() : "<not a string>";
    }
    Net_CArgument Receiver() const { return NetInt((i32x)m_poReceiver->m_uiHandle); }

    bool m_bCompiled = false;
    std::string m_oError;
    std::unique_ptr<VM_CParser> m_poParser;
    std::unique_ptr<VM_CStandardLibrary> m_poStandard;
    std::unique_ptr<Net_CLibrary> m_poNet;
    std::unique_ptr<CScriptReceiver> m_poReceiver;
};

// Pumps socket events and updates until the condition holds or about three seconds pass.
inline bool NetPumpUntil(Net_CManager &_roManager, const std::function<bool()> &_fnDone)
{
    ui32x uiStart = Plat_fn_uiTimeGetTime();
    while (!_fnDone())
    {
        if (Plat_fn_uiTimeGetTime() - uiStart > 3000)
            return false;
        _roManager.m_fn_iPumpEvents(5);
        _roManager.m_fn_vUpdate();
    }
    return true;
}

// Deletes every component left in the manager (they must go before it does).
inline void NetDeleteComponents(Net_CManager &_roManager)
{
    for (i32x i = 0; i < _roManager.m_fn_iGetTableCapacity(); ++i)
        if (Net_CNetwork *poComponent = _roManager.m_fn_poGetComponent(i))
        {
            delete poComponent;
            i = -1; // a deletion may close or remove others: look again from the start
        }
}

// A loopback port for this test process, different for each call.
inline ui32x NetTestPort()
{
    static ui32x s_uiNext = 0;
    return 20000 + (ui32x)(Plat_fn_uiTimeGetTime() % 20000) + (s_uiNext++ * 7);
}
