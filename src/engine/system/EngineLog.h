// The engine's log-file table: 16 slots of open log files and 32 message channels, each of
// which may name a slot. The system's start-up opens no log; callers open them by name.
#pragma once
#include "platform/Types.h"
#include <cstdio>

class EngineLog
{
public:
    static constexpr i32x MAX_LOGS = 16;
    static constexpr i32x MAX_CHANNELS = 32;

    enum
    {
        MODE_APPEND = 0, // text, appending ("a+t")
        MODE_WRITE = 1,  // text, replacing ("wt")
    };

    // The first free slot, or -1 when all are taken, the mode is unknown or the file does not
    // open. Writes the opening banner with the system time (UTC).
    static i32x OpenLog(const char *_pcName, i32x _iMode, bool _bFlush, bool _bCommit);
    // Writes the closing banner and closes the slot.
    static void CloseLog(i32x _iSlot);
    static void CloseAll();
    static bool IsOpen(i32x _iSlot);
    static i32x GetOpenCount();
    // Appends the text, flushing when the log was opened with the flush flag.
    static bool Write(i32x _iSlot, const char *_pcText);

    // Channel -> slot (-1 = none); a message on a channel goes to its slot.
    static void SetChannelLog(i32x _iChannel, i32x _iSlot);
    static i32x GetChannelLog(i32x _iChannel);
    static bool Message(i32x _iChannel, const char *_pcText);

    // Empties the table (no channel names a slot) and runs the log configuration's first step.
    static void Initialize();

    // The banner lines for a log event ("Opened" or "Closed") at the given UTC time.
    static void FormatBanner(char *_pcBuffer, size_t _uiSize, const char *_pcName, const char *_pcEvent, i64x _llTime);
};
