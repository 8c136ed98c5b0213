// A game folder for the shell's tests: a copy of the sample content in a temporary folder with a
// script project beside it ("Sources/ZV/scripts/da5.cnd") whose entries and hooks log what they
// are given; the entry runs in-process inside the copy.
#pragma once
#include "app/Velkrast.h"
#include "app/Zvm_Globals.h"
#include "app/Zvm_Main.h"
#include "app/Zvm_Script.h"
#include "basic/tests/TempFolder.h"
#include "data/File.h"
#include "platform/Plat_Debug.h"
#include "platform/Plat_Path.h"
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// Entries and hooks that log their arguments as "entry NAME a b ..." lines.
inline const char *App_fn_szFixtureScript()
{
    return R"(
extern func void LOG(szx t);
extern func szx itoa(i32x v);
export func void CreateLocalDatabaseJoins(i32x a, i32x b, i32x c, i32x d) { LOG("entry CreateLocalDatabaseJoins " + itoa(a) + " " + itoa(b) + " " + itoa(c) + " " + itoa(d)); }
export func void DA5Constructor(i32x n, i32x h, i32x p, szx a, szx l, i32x m) { LOG("entry DA5Constructor " + itoa(n) + " " + itoa(h) + " " + itoa(p) + " " + a + " " + itoa(m)); }
export func void DA5Destructor() { LOG("entry DA5Destructor"); }
export func void DestroyLocalDatabaseJoins() { LOG("entry DestroyLocalDatabaseJoins"); }
export func void SetGameSaveToLoad(szx n, i32x l) { LOG("entry SetGameSaveToLoad " + n + " " + itoa(l)); }
export func void GameManager_FireStateLeave(i32x s) { LOG("hook leave " + itoa(s)); }
export func void GameManager_FireStateEnter(i32x s) { LOG("hook enter " + itoa(s)); }
export func void GameManager_FireDoAction(i32x a) { LOG("hook action " + itoa(a)); }
export func void SendEvent(i32x o, i32x a, i32x b, i32x c, i32x d, szx n) { LOG("entry SendEvent " + itoa(o) + " " + itoa(a) + " " + n); }
)";
}

class App_CGameFolder
{
public:
    explicit App_CGameFolder(const char *_szScript = App_fn_szFixtureScript())
    {
        std::error_code oError;
        std::filesystem::copy(ZV_APP_CONTENT_DIR, m_oRoot.m_fn_oPath("content"), std::filesystem::copy_options::recursive, oError);
        Plat_fn_bMakeDirectories(m_oRoot.m_fn_oPath("Sources/ZV/scripts").c_str());
        m_fn_vWrite("Sources/ZV/scripts/da5.cnd", _szScript);
    }
    std::string m_fn_oContent(const std::string &_roName) const { return m_oRoot.m_fn_oPath("content/" + _roName); }
    void m_fn_vWrite(const std::string &_roName, const std::string &_roText) const
    {
        FILE *pfFile = std::fopen(m_oRoot.m_fn_oPath(_roName).c_str(), "wb");
        if (pfFile)
        {
            std::fwrite(_roText.data(), 1, _roText.size(), pfFile);
            std::fclose(pfFile);
        }
    }
    const Test_CTempFolder &m_fn_roRoot() const { return m_oRoot; }

private:
    Test_CTempFolder m_oRoot;
};

// Runs the entry inside the game folder's content with the trace and the log collected.
class App_CRun
{
public:
    std::vector<std::string> m_oTrace;
    // What each frame did, apart from the start-up and shutdown ("frame ..." lines).
    std::vector<std::string> m_oFrames;
    std::vector<std::string> m_oLog;
    std::mutex m_oLogMutex;

    i32x m_fn_iRun(const App_CGameFolder &_roFolder, const char *_szCommandLine)
    {
        const std::string oBefore = Plat_fn_oGetCurrentDirectory();
        const std::string oRoot = fn_szGetRootDirectory();
        const std::string oContent = _roFolder.m_fn_oContent("");
        Plat_fn_bChangeDirectory(oContent.c_str());
        fn_vOverrideRootDirectory(Plat_fn_oGetCurrentDirectory().c_str());
        Zvm_fn_vSetTraceHook([this](const std::string &_roText) {
            if (_roText.rfind("frame ", 0) == 0)
                m_oFrames.push_back(_roText);
            else if (_roText != "loop")
                m_oTrace.push_back(_roText);
        });
        // The bloc manager's background loads log from their own threads.
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) {
            std::lock_guard<std::mutex> oLock(m_oLogMutex);
            std::string oLine = _szText ? _szText : "";
            while (!oLine.empty() && (oLine.back() == '\n' || oLine.back() == '\r'))
                oLine.pop_back();
            m_oLog.push_back(oLine);
        });
        static char s_cInstance;
        const i32x iResult = Zvm_fn_iWinMain(reinterpret_cast<HINSTANCE>(&s_cInstance), nullptr, _szCommandLine, 1);
        CVelkrast::s_fn_vDestroyInstance();
        Plat_fn_vSetDebugOutputHook(nullptr);
        Zvm_fn_vSetTraceHook(nullptr);
        Zvm_fn_vResetGlobals();
        fn_vOverrideRootDirectory(oRoot.c_str());
        Plat_fn_bChangeDirectory(oBefore.c_str());
        return iResult;
    }

    // The log lines that contain the text, in order.
    std::vector<std::string> m_fn_oLogWith(const std::string &_roText) const
    {
        std::vector<std::string> oLines;
        for (const std::string &roLine : m_oLog)
            if (roLine.find(_roText) != std::string::npos)
                oLines.push_back(roLine.substr(roLine.find(_roText)));
        return oLines;
    }
};
