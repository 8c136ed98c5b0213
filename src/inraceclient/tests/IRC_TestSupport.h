// What the race client's tests share: the race server's sample-world fixtures, the registry
// answers the client race asks for (client database, options), a client race over a sample
// stage with or without its server, and the reference decoding of what a server sent.
#pragma once
#include "inraceserver/tests/ClockRaceSupport.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceserver/IRS2_Races.h"
#include "net/Net_Manager.h"
#include "platform/Plat_Random.h"
#include <map>
#include <memory>

namespace IRC_Test
{
using namespace IRS_Test;

// Answers "GetClientDB" and "ReadOption" as the game would, while it lives.
class CClientSignals
{
public:
    explicit CClientSignals(DBS_CDatabase *_poDatabase) : m_poDatabase(_poDatabase)
    {
        m_oGetClientDB.Bind0(this, &CClientSignals::GetClientDB, "GetClientDB");
        RegSignal_GetClientDB()->Connect(&m_oGetClientDB, true);
        m_oReadOption.Bind1(this, &CClientSignals::ReadOption, "ReadOption");
        RegSignal_ReadOption()->Connect(&m_oReadOption, true);
        m_oTaskProgress.Bind5(this, &CClientSignals::TaskProgress, "TaskProgress");
        RegSignal_TaskProgress()->Connect(&m_oTaskProgress, true);
    }
    CClientSignals(const CClientSignals &) = delete;
    CClientSignals &operator=(const CClientSignals &) = delete;

    DBS_CDatabase *m_poDatabase;
    std::map<i32x, f32x> m_mapOptions;
    std::vector<std::string> m_vecProgress;

private:
    DBS_CDatabase *GetClientDB() { return m_poDatabase; }
    f32x ReadOption(i32x _iOption)
    {
        const auto it = m_mapOptions.find(_iOption);
        return it != m_mapOptions.end() ? it->second : 0.0f;
    }
    i32x TaskProgress(i32x _iIndex, i32x _iCount, i32x, f32x, const char *_szText)
    {
        // A route the race support builds on first use reports its own progress.
        if (IRS_Test::fn_rbBuildingRoute())
            return 0;
        m_vecProgress.push_back(std::to_string(_iIndex) + "/" + std::to_string(_iCount) + " " + (_szText ? _szText : ""));
        return 0;
    }
    RegSlot(GetClientDB) m_oGetClientDB;
    RegSlot(ReadOption) m_oReadOption;
    RegSlot(TaskProgress) m_oTaskProgress;
};

// The sample stage of a race type (1 road, 2 time trial, 3 team time trial).
inline const WG_SStage &fn_roStageOfType(i32x _iType)
{
    const WG_SStage *poStage = fn_poFindStage([&](const WG_SStage &s) { return s.m_iType == _iType; });
    EXPECT_NE(poStage, nullptr);
    return *poStage;
}

// A process-wide network manager for the client races of the tests (its hidden window is a
// dummy handle, as in the network tests).
inline Net_CManager &fn_roNetManager()
{
    static Net_CManager s_oManager(reinterpret_cast<void *>(1));
    return s_oManager;
}

// A test's world: its own sample database answering server and client alike.
class CTest : public IRS_Test::CTest
{
protected:
    SRaceDatabase m_oDb;
    CSignalRecorder m_oSignals{m_oDb.get()};
    CClientSignals m_oClient{m_oDb.get()};
    DBS_CDatabase *Db() const { return m_oDb.get(); }

    void SetUp() override
    {
        IRS_Test::CTest::SetUp();
        Plat_fn_vSrand(1);
        IRC2_CAbstractRace::s_oSwitches = IRC2_SClientSwitches();
    }
    void TearDown() override { IRC2_CAbstractRace::s_oSwitches = IRC2_SClientSwitches(); }

    // A race day of a sample stage on a short straight road.
    std::unique_ptr<SRaceDay> Day(const WG_SStage &_roStage, f32x _fLength = 1000.0f)
    {
        auto poDay = std::make_unique<SRaceDay>(_roStage, false);
        fn_vCutRoute(*poDay, _fLength);
        return poDay;
    }
    // The client race of a race day, watching a server in the same process (or none).
    std::unique_ptr<IRC2_CAbstractRace> Client(SRaceDay &_roDay, i32x _iStageType, IRS2_CAbstractRace *_poServer,
                                               ui32x _uiServerPort = NETACTOR_SERVER_PORT, ui32x _uiClientPort = NETACTOR_CLIENT_PORT)
    {
        return std::make_unique<IRC2_CAbstractRace>(nullptr, _roDay.m_oRoute.m_spStage, _roDay.m_oRoute.get(), _roDay.m_oSetup.m_iStageId,
                                                    _iStageType, &fn_roNetManager(), _poServer, nullptr, _uiServerPort,
                                                    _uiClientPort);
    }
};

// What a viewer reading the server's packets in place decodes: the server packets' last
// contents handed to recording objects.
inline void fn_vDecodeServerPackets(IRS2_CAbstractRace &_roServer, CLocalViewer &_roReference)
{
    CInRacePacket *a4_poClient[4] = {_roReference.m_fn_poGetCyclistInfosPacket(), _roReference.m_fn_poGetPositionPacket(),
                                     _roReference.m_fn_poGetPositionAndWeatherPacket(), _roReference.m_fn_poGetCameraPacket()};
    for (i32x i = 0; i < 4; ++i)
        if (_roServer.m_a4_poPackets[i])
            a4_poClient[i]->m_fn_vTakeLocalPacket(_roServer.m_a4_poPackets[i]);
}
} // namespace IRC_Test
