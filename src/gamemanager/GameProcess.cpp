// The season process base: its name and the two log lines around each handler.
#include "gamemanager/GameProcess.h"
#include "basic/Log.h"
#include <chrono>
#include <cstring>

namespace
{
// Names a season process, logs the start and end of its handlers and adds the time between them to
// a program-wide table keyed by that name. The start call must come first, as it stores the
// instant that the end call subtracts; processes of the same name share one entry.
i64x fn_llNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

std::map<std::string, GM2_SProcessTime> &GM2_fn_roGetProcessTimes()
{
    static std::map<std::string, GM2_SProcessTime> s_oTimes;
    return s_oTimes;
}

GM2_CGameProcess::GM2_CGameProcess()
{
    m_a256_cName[0] = 0;
}

GM2_CGameProcess::~GM2_CGameProcess() = default;

void GM2_CGameProcess::m_fn_vSetName(const char *_szName)
{
    if (_szName == nullptr)
        _szName = "";
    // strncpy writes no terminator when the name has 255 characters or more, hence the explicit
    // zero after it.
    std::strncpy(m_a256_cName, _szName, GM2_PROCESS_NAME_SIZE - 1);
    m_a256_cName[GM2_PROCESS_NAME_SIZE - 1] = 0;
}

void GM2_CGameProcess::m_fn_vLogStart()
{
    Log::m_fn_poSetLocation(__LINE__, __FILE__);
    Log::m_fn_poPrint("starting process '%s'...\n", m_a256_cName);
    m_llStartNs = fn_llNowNs();
}

void GM2_CGameProcess::m_fn_vLogEnd()
{
    Log::m_fn_poSetLocation(__LINE__, __FILE__);
    Log::m_fn_poPrint("process '%s' has ended\n", m_a256_cName);
    // Zero means no start is pending: a second end in a row is logged but not counted.
    if (m_llStartNs == 0)
        return;
    GM2_SProcessTime &roTime = GM2_fn_roGetProcessTimes()[m_a256_cName];
    roTime.m_dSeconds += f64x(fn_llNowNs() - m_llStartNs) * 1e-9;
    roTime.m_llCalls++;
    m_llStartNs = 0;
}
