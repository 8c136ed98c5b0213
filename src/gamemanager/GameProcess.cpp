// The season process base: its name and the two log lines around each handler.
#include "gamemanager/GameProcess.h"
#include "basic/Log.h"
#include <cstring>

GM2_CGameProcess::GM2_CGameProcess()
{
    m_a256_cName[0] = 0;
}

GM2_CGameProcess::~GM2_CGameProcess() = default;

void GM2_CGameProcess::m_fn_vSetName(const char *_szName)
{
    if (_szName == nullptr)
        _szName = "";
    std::strncpy(m_a256_cName, _szName, GM2_PROCESS_NAME_SIZE - 1);
    m_a256_cName[GM2_PROCESS_NAME_SIZE - 1] = 0;
}

void GM2_CGameProcess::m_fn_vLogStart()
{
    Log::m_fn_poSetLocation(__LINE__, __FILE__);
    Log::m_fn_poPrint("starting process '%s'...\n", m_a256_cName);
}

void GM2_CGameProcess::m_fn_vLogEnd()
{
    Log::m_fn_poSetLocation(__LINE__, __FILE__);
    Log::m_fn_poPrint("process '%s' has ended\n", m_a256_cName);
}
