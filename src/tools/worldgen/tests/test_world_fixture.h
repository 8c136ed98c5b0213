// One sample world per test program: written once into a temporary folder by the generator and
// loaded through the database manager as "DATABASE_LOCAL" and "DATABASE_SERVER".
#pragma once
#include "basic/tests/TempFolder.h"
#include "databaseserver/DBS_Manager.h"
#include "tools/worldgen/WG_World.h"
#include <memory>

struct TestWG_SWorld
{
    // Declared first so that it is destroyed last, after the manager that loaded its files.
    Test_CTempFolder m_oFolder;
    std::string m_oRoot;
    bool m_bWritten = false;
    std::string m_oError;
    std::unique_ptr<DBS_CManager> m_poManager;
    DBS_CDatabaseData *m_poGame = nullptr;
    DBS_CDatabaseData *m_poLocal = nullptr;
    WG_SWorld m_oPlan;

    TestWG_SWorld()
    {
        m_oRoot = m_oFolder.m_fn_oPath("content");
        m_bWritten = WG_fn_bWriteWorld(m_oRoot.c_str(), WG_DEFAULT_SEED, m_oError);
        m_oPlan = WG_fn_oPlanWorld(WG_DEFAULT_SEED);
        m_poManager = std::make_unique<DBS_CManager>(nullptr);
        m_poManager->CreateNamedDatabases((m_oRoot + "/database/local.cdb").c_str());
        m_poLocal = m_poManager->GetDatabaseData(m_poManager->FindDatabase(DBS_DATABASE_LOCAL));
        m_poGame = m_poManager->GetDatabaseData(m_poManager->FindDatabase(DBS_DATABASE_SERVER));
        // A failed load leaves m_poGame null, so a test checks the pointers and m_bWritten before
        // it reads anything.
        if (m_poGame && !m_poGame->Load((m_oRoot + "/database/original/database.cdb").c_str()))
            m_poGame = nullptr;
        // CreateNamedDatabases gives no result here, so a local database without tables counts as
        // not loaded.
        if (m_poLocal && m_poLocal->GetNumTables() == 0)
            m_poLocal = nullptr;
    }
};

inline TestWG_SWorld &TestWG_fn_roWorld()
{
    // Built on the first call and shared afterwards: what one test changes in it, the next one
    // sees.
    static TestWG_SWorld s_oWorld;
    return s_oWorld;
}
