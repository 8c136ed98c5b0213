// Shared helpers of the network tests: a receiver that records what it is given, a library
// link that records the current client and sender, message builders and a bounded pump.
#pragma once
#include "net/Net_Client.h"
#include "net/Net_UDP.h"
#include "platform/Plat_Clock.h"
#include <functional>
#include <string>
#include <vector>

// Gives the network tests recorders for messages and senders, builders for wire bytes and a loop
// that drives the manager. Arriving messages are turned into text entries, which a test compares
// once the traffic is over. fn_bPumpUntil alternates socket events and updates on the calling
// thread until the test's condition holds, so tests wait for a result and not for a fixed time.
struct SReceived
{
    std::string m_oName;
    std::vector<std::string> m_oTexts; // every argument as text ("i:7", "f:2.5", "s:abc", "d:<handle>")
};

class CRecordingReceiver : public Net_CReceiver
{
public:
    i32x m_fn_iReceiveMessage(Net_CMessage &_roMessage) override
    {
        SReceived oEntry;
        oEntry.m_oName = _roMessage.m_fn_szName();
        for (ui32x i = 0; i < _roMessage.Get_ArgCount(); ++i)
        {
            const Net_CArgument &roArg = _roMessage.Get_Arg(i32x(i));
            switch (roArg.m_eType)
            {
            case i32t: oEntry.m_oTexts.push_back("i:" + std::to_string(roArg.Get_i32Value())); break;
            // std::to_string writes six decimals, so 2.5 is recorded as "f:2.500000".
            case f32t: oEntry.m_oTexts.push_back("f:" + std::to_string(roArg.Get_f32Value())); break;
            case szt: oEntry.m_oTexts.push_back(std::string("s:") + roArg.m_fn_szPeekText()); break;
            case dynamict: oEntry.m_oTexts.push_back("d:" + std::to_string(roArg.Get_dynamicValue())); break;
            default: oEntry.m_oTexts.push_back("?"); break;
            }
        }
        // The entry is stored before the callback runs, so the callback already finds the current
        // message in m_oMessages.
        m_oMessages.push_back(oEntry);
        if (m_fnOnMessage)
            m_fnOnMessage(_roMessage);
        return 1;
    }
    std::vector<std::string> m_fn_oNames() const
    {
        std::vector<std::string> oNames;
        for (const SReceived &roEntry : m_oMessages)
            oNames.push_back(roEntry.m_oName);
        return oNames;
    }
    i32x m_fn_iCount(const char *_szName) const
    {
        i32x iCount = 0;
        // Each comparison adds 1 or 0, so the sum is the number of messages with that name.
        for (const SReceived &roEntry : m_oMessages)
            iCount += roEntry.m_oName == _szName;
        return iCount;
    }
    std::vector<SReceived> m_oMessages;
    std::function<void(Net_CMessage &)> m_fnOnMessage;
};

class CRecordingLibrary : public Net_CLibraryLink
{
public:
    void m_fn_vSetCurrentClient(Net_CClient *_poClient) override { m_poCurrent = _poClient; }
    void m_fn_vSetCurrentSender(const char *_szAddress, ui32x _uiPort) override
    {
        m_oSender = _szAddress ? _szAddress : "";
        m_uiSenderPort = _uiPort;
        if (_szAddress)
            m_oSenders.push_back(m_oSender + ":" + std::to_string(_uiPort));
    }
    Net_CClient *m_poCurrent = nullptr;
    std::string m_oSender;
    ui32x m_uiSenderPort = 0;
    std::vector<std::string> m_oSenders;
};

inline std::vector<ui8x> fn_oWire(const Net_CMessage &_roMessage)
{
    // The buffer is larger than NET_MSGSIZEMAX, so size is no reason for failure here. A message
    // that cannot travel serialises to 0 bytes and gives an empty vector.
    std::vector<ui8x> oBuffer(0x10000);
    oBuffer.resize(_roMessage.Serialize(oBuffer.data(), ui32x(oBuffer.size())));
    return oBuffer;
}

inline std::vector<ui8x> fn_oWire(const char *_szName, i32x _iValue)
{
    Net_CMessage oMessage;
    oMessage.Add_szValue(_szName);
    oMessage.Add_i32Value(_iValue);
    return fn_oWire(oMessage);
}

inline void fn_vAppend(std::vector<ui8x> &_roTo, const std::vector<ui8x> &_roFrom)
{
    // The two vectors must be different objects, because insert may not take its range from the
    // vector it changes.
    _roTo.insert(_roTo.end(), _roFrom.begin(), _roFrom.end());
}

// Pumps socket events and updates until the condition holds or the time is over.
inline bool fn_bPumpUntil(Net_CManager &_roManager, const std::function<bool()> &_fnDone, ui32x _uiMaxMs = 3000)
{
    ui32x uiStart = Plat_fn_uiTimeGetTime();
    while (!_fnDone())
    {
        // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32. The condition is tested before the time, so one that already holds succeeds
        // without pumping.
        if (Plat_fn_uiTimeGetTime() - uiStart > _uiMaxMs)
            return false;
        _roManager.m_fn_iPumpEvents(5);
        _roManager.m_fn_vUpdate();
    }
    return true;
}
