// A game object on the sample content's databases without the program entry: the local
// database from the content, a game database with one game row, the script hooks seen through
// the trace (no parser: the calls are traced and go nowhere).
#pragma once
#include "app/Velkrast.h"
#include "app/Zvm_Globals.h"
#include "app/Zvm_Script.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "data/File.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_Manager.h"
#include "platform/Plat_Path.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class App_CGameObjectTest : public testing::Test
{
protected:
    Test_CTempFolder m_oFolder;
    std::string m_oBefore, m_oRoot;
    std::unique_ptr<DBS_CManager> m_poDatabases;
    std::vector<std::string> m_oTrace;
    CVelkrast *m_poGame = nullptr;

    void SetUp() override
    {
        m_oBefore = Plat_fn_oGetCurrentDirectory();
        m_oRoot = fn_szGetRootDirectory();
        Plat_fn_bChangeDirectory(m_oFolder.m_fn_roGet().c_str());
        fn_vOverrideRootDirectory(Plat_fn_oGetCurrentDirectory().c_str());
        // A log reopened keeps counting its lines into continuation parts: tests read part 0.
        Log::m_fn_vResetPartCounter();
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("test").c_str(), 0, 1);
        Zvm_fn_vResetGlobals();
        m_poDatabases = std::make_unique<DBS_CManager>(nullptr);
        EXPECT_TRUE(m_poDatabases->CreateNamedDatabases((std::string(ZV_APP_CONTENT_DIR) + "/database/local.cdb").c_str()));
        g_poDatabaseManager = m_poDatabases.get();
        g_poLocalDatabase = m_poDatabases->GetDatabaseData(1);
        g_poServerDatabase = m_poDatabases->GetDatabaseData(2);
        g_poClientDatabase = m_poDatabases->GetDatabaseData(3);
        Zvm_fn_vSetTraceHook([this](const std::string &_roText) { m_oTrace.push_back(_roText); });
        m_poGame = CVelkrast::s_fn_poGetInstance();
        ASSERT_NE(m_poGame, nullptr);
    }

    void TearDown() override
    {
        CVelkrast::s_fn_vDestroyInstance();
        Zvm_fn_vSetTraceHook(nullptr);
        Zvm_fn_vResetGlobals();
        m_poDatabases.reset();
        Log::m_fn_vClose();
        fn_vOverrideRootDirectory(m_oRoot.c_str());
        Plat_fn_bChangeDirectory(m_oBefore.c_str());
    }

    // The game database of the sample content, loaded into the server database.
    void m_fn_vLoadGameDatabase(DBS_CDatabaseData *_poDatabase)
    {
        ASSERT_TRUE(_poDatabase->Load((std::string(ZV_APP_CONTENT_DIR) + "/database/original/database.cdb").c_str()));
    }

    std::vector<std::string> m_fn_oTakeTrace()
    {
        std::vector<std::string> oTrace;
        oTrace.swap(m_oTrace);
        return oTrace;
    }
};
