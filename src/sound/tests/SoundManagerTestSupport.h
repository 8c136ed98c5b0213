// What the sound manager tests share: a test manager in the place of the race client's
// commentary (folders under a test root, a device, a reference resolver, an optional random
// generator) and a silent device that records the talk-stream calls the manager makes.
#pragma once
#include "sound/SoundManager.h"
#include "sound/Sound_Multi_API.h"
#include "basic/Random.h"
#include <map>
#include <set>
#include <string>
#include <vector>

class CTestSoundManager : public SoundManager
{
public:
    CTestSoundManager(Sound_CMultiAPI *_poDevice, const std::string &_roRoot, CRandom *_poRandom)
        : m_poDevice(_poDevice), m_oRoot(_roRoot), m_poRandom(_poRandom)
    {
    }
    ~CTestSoundManager() override { m_fn_vClearSounds(); }

    // "$key$rest": folders A and B become key (B "fallback" for the key "two"); the prefixes
    // stay "default"; the key "fail" cannot be resolved.
    bool m_fn_bResolveReference(const std::string &_roReference, const SoundManager_tdParameters &_roParameters, std::string &_roFolderA,
                                std::string &_roPrefixA, std::string &_roFolderB, std::string &_roPrefixB) override
    {
        m_oResolved.push_back(_roReference + (_roParameters.empty() ? "" : "(" + _roParameters[0] + ")"));
        if (_roReference == "fail")
            return false;
        _roFolderA = _roReference == "two" ? "missing" : _roReference;
        _roFolderB = _roReference == "two" ? "crowd" : _roReference;
        (void)_roPrefixA;
        (void)_roPrefixB;
        return true;
    }
    std::string m_fn_szGetFolder(const std::string &_roName) override { return m_oRoot + "/" + _roName; }
    void *m_fn_poGetSource() override { return m_bEnabled ? this : nullptr; }
    Sound_CMultiAPI *m_fn_poGetDevice() override { return m_poDevice; }
    CRandom *m_fn_poGetRandom() override { return m_poRandom; }
    i32x m_fn_iGetMaxRequests() override { return m_iMaxRequests > 0 ? m_iMaxRequests : SoundManager::m_fn_iGetMaxRequests(); }

    Sound_CMultiAPI *m_poDevice;
    std::string m_oRoot;
    CRandom *m_poRandom;
    bool m_bEnabled = true;
    i32x m_iMaxRequests = 0;
    std::vector<std::string> m_oResolved;
};

// Opens the files it was told exist (folder/name), plays every open stream for as long as
// the test says talk plays, and logs each call.
class CRecordingDevice : public Sound_CMultiAPI
{
public:
    CRecordingDevice() : Sound_CMultiAPI(0) {}

    bool m_fn_bOpenStream(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode, i32x _iKind, bool) override
    {
        m_oCalls.push_back("open " + _roFolder + "/" + _roName);
        m_uiLastMode = _uiMode;
        m_iLastKind = _iKind;
        if (!m_oExisting.count(_roFolder + "/" + _roName))
            return false;
        m_oOpen.insert(_roName);
        return true;
    }
    i32x m_fn_iPlayStream(const std::string &_roName, f32x, f32x, i32x *) override
    {
        m_oCalls.push_back("play " + _roName);
        return m_oOpen.count(_roName) && !m_oUnplayable.count(_roName) ? ++m_iHandles : 0;
    }
    void m_fn_vStopStream(const std::string &_roName, f32x) override { m_oCalls.push_back("stop " + _roName); }
    void m_fn_vCloseStream(const std::string &_roName) override
    {
        m_oCalls.push_back("close " + _roName);
        m_oOpen.erase(_roName);
    }
    i32x m_fn_iGetStreamLengthMs(const std::string &_roName) override
    {
        auto oIt = m_oLengths.find(_roName);
        return oIt == m_oLengths.end() ? 1000 : oIt->second;
    }
    bool m_fn_bIsKindPlaying(i32x _iKind) override { return _iKind == 2 && m_bTalkPlaying; }
    f32x m_fn_fGetTalkVolume() override { return m_fTalkVolume; }

    std::string m_fn_oTakeCalls()
    {
        std::string oText;
        for (const std::string &roCall : m_oCalls)
            oText += (oText.empty() ? "" : ", ") + roCall;
        m_oCalls.clear();
        return oText;
    }

    std::set<std::string> m_oExisting, m_oOpen, m_oUnplayable;
    std::map<std::string, i32x> m_oLengths;
    std::vector<std::string> m_oCalls;
    bool m_bTalkPlaying = false;
    f32x m_fTalkVolume = 1.0f;
    i32x m_iHandles = 0;
    ui32x m_uiLastMode = 0;
    i32x m_iLastKind = -1;
};
