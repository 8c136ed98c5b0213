// What the race sound tests share: a sound device that records every call the race sound
// object and the commentary make (samples, channels, talk streams) with the state of each
// channel, and a working folder with the commentary's files built in it.
#pragma once
#include "sound/Sound_Multi_API.h"
#include "basic/tests/TempFolder.h"
#include "platform/Plat_Path.h"
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace IRC_Test
{
// Nothing sounds here: an override either appends a line of text to m_vecCalls or changes the
// state kept for a handle, and a test reads the public members afterwards. Samples, 3D samples and
// talk streams draw their handles from the one counter m_iHandles, so a handle is not reused.
class CSoundRecorder : public Sound_CMultiAPI
{
public:
    // The values last set on a handle. What a play call does not store keeps the default given
    // here until a setter changes it.
    struct SChannel
    {
        std::string m_oSample;
        f32x m_fVolume = 0.0f;
        i32x m_bPaused = 0;
        i32x m_iFrequency = 0;
        i32x m_iSamplePosition = 0;
        f32x m_a3_fPosition[3] = {};
    };

    CSoundRecorder() : Sound_CMultiAPI(0) { m_bInitialised = 1; } // a working device

    // The mode is written in upper-case hexadecimal without a prefix, so mode 26 ends the recorded
    // text with "1A".
    bool m_fn_bLoadSample(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode, bool) override
    {
        char szMode[16];
        snprintf(szMode, sizeof(szMode), "%X", _uiMode);
        m_fn_vCall("load " + _roFolder + "/" + _roName + " " + szMode);
        return true;
    }
    // The %g format drops trailing zeros: distances 5.0 and 100.0 are recorded as " 5 100", which
    // is the form an expected text must have.
    bool m_fn_bSetSampleMinMaxDistance(const std::string &_roName, f32x _fMin, f32x _fMax) override
    {
        char szText[96];
        snprintf(szText, sizeof(szText), " %g %g", _fMin, _fMax);
        m_fn_vCall("distance " + _roName + szText);
        return true;
    }
    i32x m_fn_iPlaySample(const std::string &_roName, f32x _fVolume, f32x, i32x *) override
    {
        // Recorded before the failure check, so a refused play still shows up among the calls.
        m_fn_vCall("play " + _roName);
        if (m_setFailing.count(_roName))
            return 0;
        // The counter is raised before use, so the first handle is 1 and 0 stays free to mean
        // failure.
        SChannel &roChannel = m_mapChannels[++m_iHandles];
        roChannel.m_oSample = _roName;
        roChannel.m_fVolume = _fVolume;
        return m_iHandles;
    }
    i32x m_fn_iPlaySample3D(const std::string &_roName, const f32x *_p_fPosition, const f32x *, i32x *) override
    {
        char szText[96];
        snprintf(szText, sizeof(szText), " %g %g %g", _p_fPosition[0], _p_fPosition[1], _p_fPosition[2]);
        m_fn_vCall("play3d " + _roName + szText);
        // Position goes into the call text alone; the channel's m_a3_fPosition stays zero until
        // m_fn_vSet3DAttributes is called. m_setFailing is not consulted on this path.
        m_mapChannels[++m_iHandles].m_oSample = _roName;
        return m_iHandles;
    }
    void m_fn_vPauseSound(i32x _iHandle, i32x _iPause) override { m_fn_roChannel(_iHandle).m_bPaused = _iPause; }
    void m_fn_vSetSoundVolume(i32x _iHandle, f32x _fVolume) override
    {
        m_fn_roChannel(_iHandle).m_fVolume = _fVolume;
        ++m_mapVolumeCalls[_iHandle];
    }
    void m_fn_vSetFrequency(i32x _iHandle, i32x _iFrequency) override { m_fn_roChannel(_iHandle).m_iFrequency = _iFrequency; }
    void m_fn_vSetSoundPosition(i32x _iHandle, i32x _iPosition) override { m_fn_roChannel(_iHandle).m_iSamplePosition = _iPosition; }
    void m_fn_vSet3DAttributes(i32x _iHandle, const f32x *_p_fPosition, const f32x *) override
    {
        SChannel &roChannel = m_fn_roChannel(_iHandle);
        for (i32x k = 0; k < 3; ++k)
            roChannel.m_a3_fPosition[k] = _p_fPosition[k];
    }
    void m_fn_vSetListener(const f32x *_p_fPosition, const f32x *, f32x, f32x, f32x, f32x, f32x, f32x) override
    {
        for (i32x k = 0; k < 3; ++k)
            m_a3_fListener[k] = _p_fPosition[k];
        ++m_iListenerCalls;
    }
    void m_fn_vSetTalkVolume(f32x _fVolume) override { m_fTalkVolume = _fVolume; }
    f32x m_fn_fGetTalkVolume() override { return m_fTalkVolume; }
    void m_fn_vUpdate(f32x) override { ++m_iUpdates; }
    void m_fn_vStopAllSounds(f32x) override { m_fn_vCall("stop all"); }
    void m_fn_vReleaseSample(const std::string &_roName) override { m_fn_vCall("release " + _roName); }

    // Talk streams: every file that exists opens.
    bool m_fn_bOpenStream(const std::string &_roName, const std::string &_roFolder, ui32x, i32x, bool) override
    {
        // The path is tested as given, so a relative folder is resolved against the working
        // directory, which CCommentaryFolder sets. A failed open is recorded too.
        m_fn_vCall("open " + _roFolder + "/" + _roName);
        if (!Plat_fn_bFileExists((_roFolder + "/" + _roName).c_str()))
            return false;
        m_setOpen.insert(_roName);
        return true;
    }
    i32x m_fn_iPlayStream(const std::string &_roName, f32x, f32x, i32x *) override
    {
        m_fn_vCall("talk " + _roName);
        // A stream that is not open gives 0. An open one takes a handle but gets no entry in
        // m_mapChannels, so m_fn_vecChannelsOf does not list it.
        return m_setOpen.count(_roName) ? ++m_iHandles : 0;
    }
    void m_fn_vStopStream(const std::string &, f32x) override {}
    void m_fn_vCloseStream(const std::string &_roName) override { m_setOpen.erase(_roName); }
    i32x m_fn_iGetStreamLengthMs(const std::string &) override { return 1000; }
    bool m_fn_bIsKindPlaying(i32x) override { return false; }

    // Looking up an unknown handle creates a channel with an empty sample name. Handles of 0 or
    // below are counted as well, so a test can tell that a failed play's result was used as a
    // channel.
    SChannel &m_fn_roChannel(i32x _iHandle)
    {
        if (_iHandle <= 0)
            ++m_iBadHandles;
        return m_mapChannels[_iHandle];
    }
    // The channels playing a sample, in the order they were started.
    std::vector<i32x> m_fn_vecChannelsOf(const std::string &_roSample) const
    {
        std::vector<i32x> vecResult;
        // The map is sorted by handle and handles only rise, which is what makes this the starting
        // order.
        for (const auto &roEntry : m_mapChannels)
            if (roEntry.second.m_oSample == _roSample)
                vecResult.push_back(roEntry.first);
        return vecResult;
    }
    // The calls that start with a prefix, in order.
    std::vector<std::string> m_fn_vecCalls(const std::string &_roPrefix) const
    {
        std::vector<std::string> vecResult;
        // A plain prefix match: "play" also finds the "play3d" lines, while "play " with its space
        // does not.
        for (const std::string &roCall : m_vecCalls)
            if (roCall.compare(0, _roPrefix.size(), _roPrefix) == 0)
                vecResult.push_back(roCall);
        return vecResult;
    }

    std::vector<std::string> m_vecCalls;
    std::map<i32x, SChannel> m_mapChannels;
    // How many times the volume was set on each handle, which the last value in the channel cannot
    // tell.
    std::map<i32x, i32x> m_mapVolumeCalls;
    // Sample names a test puts here make m_fn_iPlaySample return 0.
    std::set<std::string> m_setFailing;
    std::set<std::string> m_setOpen;
    f32x m_a3_fListener[3] = {};
    f32x m_fTalkVolume = 1.0f;
    i32x m_iHandles = 0;
    i32x m_iUpdates = 0;
    i32x m_iListenerCalls = 0;
    i32x m_iBadHandles = 0;

private:
    void m_fn_vCall(const std::string &_roCall) { m_vecCalls.push_back(_roCall); }
};

// The program's working folder for one test: "data" beside "Sound/Comment", as installed.
class CCommentaryFolder
{
public:
    CCommentaryFolder() : m_oSaved(std::filesystem::current_path())
    {
        std::filesystem::create_directories(m_oFolder.m_fn_roGet() + "/data");
        // Where the file system ignores case this is the folder just made, and create_directories
        // accepts one that exists.
        std::filesystem::create_directories(m_oFolder.m_fn_roGet() + "/Data");
        std::filesystem::create_directories(m_oFolder.m_fn_roGet() + "/Sound/Comment");
        std::filesystem::current_path(m_oFolder.m_fn_roGet());
    }
    // The body runs before the members are destroyed, so the process has left the folder by the
    // time m_oFolder goes.
    ~CCommentaryFolder() { std::filesystem::current_path(m_oSaved); }
    CCommentaryFolder(const CCommentaryFolder &) = delete;
    CCommentaryFolder &operator=(const CCommentaryFolder &) = delete;

    // A file under "Sound/Comment", its folders made.
    void m_fn_vWrite(const std::string &_roRelative, const std::string &_roText = "ogg")
    {
        const std::filesystem::path oPath = std::filesystem::path(m_oFolder.m_fn_roGet()) / "Sound/Comment" / _roRelative;
        std::filesystem::create_directories(oPath.parent_path());
        // Binary mode keeps the "\r\n" of the event rows as written. The temporary stream closes
        // at the end of the statement, so the file is complete on return.
        std::ofstream(oPath, std::ios::binary) << _roText;
    }
    // "SoundEvents.xml" with these rows (each the inside of one "row" element).
    void m_fn_vWriteEvents(const std::vector<std::string> &_rvecRows)
    {
        std::string oText = "<Root>\r\n<Zelvane5>\r\n<SoundEvents>\r\n";
        for (const std::string &roRow : _rvecRows)
            oText += "<row>" + roRow + "</row>\r\n";
        m_fn_vWrite("SoundEvents.xml", oText + "</SoundEvents>\r\n</Zelvane5>\r\n</Root>\r\n");
    }
    // Values are joined in without escaping, so a name holding XML special characters must come
    // already escaped. The descriptions are passed as finished elements, which lets a row carry
    // several or none.
    static std::string s_fn_oRow(i32x _iId, const std::string &_roName, i32x _iInterval = 0, i32x _iWait = 10000, i32x _iProba = 100,
                                 const std::string &_roDescriptions = "<Desc1>s</Desc1>")
    {
        return "<Id>" + std::to_string(_iId) + "</Id><Name>" + _roName + "</Name><IntervalMin>" + std::to_string(_iInterval) +
               "</IntervalMin><WaitMax>" + std::to_string(_iWait) + "</WaitMax><Proba>" + std::to_string(_iProba) + "</Proba>" +
               _roDescriptions;
    }

    Test_CTempFolder m_oFolder;

private:
    std::filesystem::path m_oSaved;
};
} // namespace IRC_Test
