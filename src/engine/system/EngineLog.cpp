// Engine log files with their opening and closing banners, and the message channels.
#include "engine/system/EngineLog.h"
#include "platform/Plat_Path.h"
#include <cstring>
#include <ctime>
#include <string>

namespace
{
// A slot counts as taken while m_pkFile is non-null: OpenLog looks for a null one, and CloseLog,
// IsOpen and Write test it through fn_bValidSlot before touching the slot.
struct EngineLogFile
{
    std::string m_kName;
    bool m_bFlush = false;
    FILE *m_pkFile = nullptr;
};

EngineLogFile s_akLogs[EngineLog::MAX_LOGS];
i32x s_iOpenLogs;
// The empty value is -1 because 0 is a real slot. The list has to keep pace with MAX_CHANNELS: an
// omitted entry would become 0 and tie that channel to the first log.
i32x s_aiChannelSlot[EngineLog::MAX_CHANNELS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

bool fn_bValidSlot(i32x _iSlot)
{
    return _iSlot >= 0 && _iSlot < EngineLog::MAX_LOGS && s_akLogs[_iSlot].m_pkFile;
}

void fn_vWriteBanner(EngineLogFile &_rkLog, const char *_pcEvent)
{
    char acBanner[1024];
    EngineLog::FormatBanner(acBanner, sizeof(acBanner), _rkLog.m_kName.c_str(), _pcEvent, i64x(std::time(nullptr)));
    std::fputs(acBanner, _rkLog.m_pkFile);
    if (_rkLog.m_bFlush)
        std::fflush(_rkLog.m_pkFile);
}
} // namespace

void EngineLog::FormatBanner(char *_pcBuffer, size_t _uiSize, const char *_pcName, const char *_pcEvent, i64x _llTime)
{
    std::time_t kTime = std::time_t(_llTime);
    std::tm kUtc{};
    gmtime_r(&kTime, &kUtc);
    // tm_mon counts from 0 and tm_year from 1900, hence the two additions. Time 0 gives
    // "01/01/1970 -  0:00:00", the hour being padded with a space instead of a zero. Text that
    // exceeds the buffer is cut but still terminated.
    std::snprintf(_pcBuffer, _uiSize,
                  "/******************************************************\n"
                  "* %s - Log File %s\n"
                  "*     %02d/%02d/%04d - %2d:%02d:%02d\n"
                  "******************************************************/\n",
                  _pcName, _pcEvent, kUtc.tm_mon + 1, kUtc.tm_mday, kUtc.tm_year + 1900, kUtc.tm_hour, kUtc.tm_min,
                  kUtc.tm_sec);
}

i32x EngineLog::OpenLog(const char *_pcName, i32x _iMode, bool _bFlush, bool _bCommit)
{
    if (!_pcName || (_iMode != MODE_APPEND && _iMode != MODE_WRITE))
        return -1;
    i32x iSlot = 0;
    // Takes the lowest free slot, so a number is handed out again once its log is closed.
    while (iSlot < MAX_LOGS && s_akLogs[iSlot].m_pkFile)
        iSlot++;
    if (iSlot == MAX_LOGS)
        return -1;
    char acMode[8];
    std::snprintf(acMode, sizeof(acMode), "%s%s", _iMode == MODE_APPEND ? "a+t" : "wt", _bCommit ? "c" : "");
    FILE *pkFile = Plat_fn_pfOpen(_pcName, acMode);
    if (!pkFile)
        return -1;
    // The slot is filled only after the file has opened, so a failed open leaves it free. The file
    // pointer must be set before the banner is written through it.
    EngineLogFile &rkLog = s_akLogs[iSlot];
    rkLog.m_kName = _pcName;
    rkLog.m_bFlush = _bFlush;
    rkLog.m_pkFile = pkFile;
    s_iOpenLogs++;
    fn_vWriteBanner(rkLog, "Opened");
    return iSlot;
}

void EngineLog::CloseLog(i32x _iSlot)
{
    if (!fn_bValidSlot(_iSlot))
        return;
    EngineLogFile &rkLog = s_akLogs[_iSlot];
    fn_vWriteBanner(rkLog, "Closed");
    std::fclose(rkLog.m_pkFile);
    // Resetting the entry nulls the file pointer and so frees the slot; the banner and fclose
    // still need the pointer and come first.
    rkLog = EngineLogFile();
    s_iOpenLogs--;
    // Channels naming this slot are detached, or their messages would end up in whichever log
    // takes the number next.
    for (i32x &riSlot : s_aiChannelSlot)
    {
        if (riSlot == _iSlot)
            riSlot = -1;
    }
}

void EngineLog::CloseAll()
{
    for (i32x i = 0; i < MAX_LOGS; i++)
        CloseLog(i);
}

bool EngineLog::IsOpen(i32x _iSlot)
{
    return fn_bValidSlot(_iSlot);
}

i32x EngineLog::GetOpenCount()
{
    return s_iOpenLogs;
}

bool EngineLog::Write(i32x _iSlot, const char *_pcText)
{
    if (!fn_bValidSlot(_iSlot) || !_pcText)
        return false;
    EngineLogFile &rkLog = s_akLogs[_iSlot];
    bool bOk = std::fputs(_pcText, rkLog.m_pkFile) >= 0;
    if (rkLog.m_bFlush)
        std::fflush(rkLog.m_pkFile);
    return bOk;
}

void EngineLog::SetChannelLog(i32x _iChannel, i32x _iSlot)
{
    // The slot itself is not checked here; Write tests it at the time of each message.
    if (_iChannel >= 0 && _iChannel < MAX_CHANNELS)
        s_aiChannelSlot[_iChannel] = _iSlot;
}

i32x EngineLog::GetChannelLog(i32x _iChannel)
{
    return _iChannel >= 0 && _iChannel < MAX_CHANNELS ? s_aiChannelSlot[_iChannel] : -1;
}

bool EngineLog::Message(i32x _iChannel, const char *_pcText)
{
    // An unassigned or out-of-range channel yields -1, which Write rejects, so the message is
    // dropped with false.
    return Write(GetChannelLog(_iChannel), _pcText);
}

void EngineLog::Initialize()
{
    // The table starts empty; logs still open from an earlier run are closed properly.
    CloseAll();
    // CloseAll detaches only the channels of slots that were open, so a channel set to an unopened
    // slot is cleared here.
    for (i32x &riSlot : s_aiChannelSlot)
        riSlot = -1;
    // The configuration's first step: its memory and profile logs ("NiMemory.log",
    // "NiProfile.log") are opened only by its later steps, which this system does not run.
}
