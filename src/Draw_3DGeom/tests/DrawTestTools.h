// Helpers of the drawing-layer tests: assertion texts caught through the debugger output.
#pragma once
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "platform/Plat_Debug.h"
#include <string>
#include <vector>

// Collects the assertion texts raised while it lives, by hooking the debugger output and keeping
// messages that contain "ASSERT !". The log is opened in a temporary folder of its own, and tests
// then search the kept texts by substring. Create it before the code expected to assert.
class AssertCatcher
{
public:
    AssertCatcher()
    {
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("draw").c_str(), 0, 1);
        Plat_fn_vSetDebugOutputHook([this](const char *_sz) {
            std::string o = _sz ? _sz : "";
            if (o.find("ASSERT !") != std::string::npos)
                m_oTexts.push_back(o);
        });
    }
    ~AssertCatcher()
    {
        // The hook holds this object's address, so it is removed before the members go.
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
    }
    bool m_fn_bSaw(const std::string &_roText) const
    {
        for (const std::string &o : m_oTexts)
            if (o.find(_roText) != std::string::npos)
                return true;
        return false;
    }
    size_t m_fn_uiCount(const std::string &_roText) const
    {
        size_t n = 0;
        for (const std::string &o : m_oTexts)
            n += o.find(_roText) != std::string::npos;
        return n;
    }
    Test_CTempFolder m_oFolder;
    std::vector<std::string> m_oTexts;
};
