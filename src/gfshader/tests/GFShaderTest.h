// Shared by the framework's shader-side tests: the log captured line by line, and a renderer
// on a stand-in machine profile with the framework's device classification reset.
#pragma once
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "engine/system/NiSystem.h"
#include "gfshader/GFContext.h"
#include "gfshader/GFD3DHelper.h"
#include "platform/Plat_Debug.h"
#include <algorithm>
#include <string>
#include <vector>

// Catches what the framework prints and the message boxes it raises, so that tests can check both
// as plain lists. The log capture hooks the platform's debug output between its start and stop,
// and the renderer fixture wraps that span around each test together with a swapped message box
// hook. The box list is one static shared by all tests, so the fixture empties it during set-up.
class GFLogCapture
{
public:
    void Start(Test_CTempFolder &_roFolder)
    {
        Log::m_fn_vOpen(_roFolder.m_fn_oPath("gfshader").c_str(), 0, 1);
        // The hook holds this object's address, so the capture must not move or be destroyed
        // before Stop. Each call is stored as one entry: " ready\r\n" becomes "ready", and a null
        // pointer an empty line.
        Plat_fn_vSetDebugOutputHook([this](const char *_pc) {
            std::string o = _pc ? _pc : "";
            while (!o.empty() && (o.back() == '\n' || o.back() == '\r'))
                o.pop_back();
            while (!o.empty() && o.front() == ' ')
                o.erase(o.begin());
            m_kLines.push_back(o);
        });
    }
    void Stop()
    {
        // The hook goes before the log closes, so output from the closing itself is not recorded.
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
    }
    bool Has(const std::string &_roLine) const { return std::find(m_kLines.begin(), m_kLines.end(), _roLine) != m_kLines.end(); }
    ui32x Count(const std::string &_roLine) const { return ui32x(std::count(m_kLines.begin(), m_kLines.end(), _roLine)); }
    std::vector<std::string> m_kLines;
};

// Message boxes shown through the engine's hook.
struct GFMessageBoxes
{
    static std::vector<std::pair<std::string, std::string>> &Shown()
    {
        static std::vector<std::pair<std::string, std::string>> s_k;
        return s_k;
    }
    static i32x Hook(const char *_pcText, const char *_pcCaption, void *)
    {
        Shown().emplace_back(_pcText ? _pcText : "", _pcCaption ? _pcCaption : "");
        return 1;
    }
};

class GFRendererTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        m_kLog.Start(m_oFolder);
        GFD3D::ResetDeviceCaps();
        GFMessageBoxes::Shown().clear();
        m_pfnSavedBox = NiGetMessageBoxHook();
        NiSetMessageBoxHook(&GFMessageBoxes::Hook);
    }
    void TearDown() override
    {
        NiSetMessageBoxHook(m_pfnSavedBox);
        m_kLog.Stop();
        GFD3D::ResetDeviceCaps();
        RendererTest::TearDown();
    }
    // A renderer on the profile; the framework's classification run on it.
    NiDX9Renderer *Make(const D3D9_SProfile &_rkProfile, ui32x _uiWidth = 64, ui32x _uiHeight = 32)
    {
        // The old renderer is released before the profile changes, so the next one is created
        // entirely on _rkProfile.
        m_spRenderer = nullptr;
        UseProfile(_rkProfile);
        return Create(Params(_uiWidth, _uiHeight));
    }

    Test_CTempFolder m_oFolder;
    GFLogCapture m_kLog;
    NiMessageBoxFunction m_pfnSavedBox = nullptr;
};
