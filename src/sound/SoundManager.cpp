// The sound manager: events and their configuration, requests, the choice of sentence and
// variant, file names (references to other recordings included) and talk-stream playback.
#include "sound/SoundManager.h"
#include "sound/Sound_FilePath.h"
#include "sound/Sound_Multi_API.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "data/DataDocument.h"
#include "data/FileSystem.h"
#include <algorithm>
#include <climits>
#include <cstdlib>

// The prefix is set again before each line. The comma keeps the macro a single expression, so it
// can be the body of an if without braces.
#define SOUNDMANAGER_LOG(...) (Log::m_fn_poSetPrefix("Sound manager > "), LOG_LINE(__VA_ARGS__))

namespace
{
enum : ui32x
{
    SOUNDMANAGER_C_uiTalkMode = 0x80151
};

enum
{
    // The same number is given when a talk stream is opened and when the device is asked whether
    // one is playing. If the two differed, m_fn_iNext would not see its own part playing and would
    // cut it off.
    SOUNDMANAGER_C_iTalkKind = 2
};

// The C run-time's atoi without its overflow: texts come from the events file.
i32x s_fn_iToInt(const std::string &_roText)
{
    // Reading stops at the first character that is no digit and text without digits gives 0. A
    // number too large is held at the limit: "99999999999" becomes 2147483647.
    long long llValue = strtoll(_roText.c_str(), nullptr, 10);
    return (i32x)std::clamp<long long>(llValue, INT_MIN, INT_MAX);
}

// An exact match wins; only then are the names compared without regard to case, two names being
// equal when neither sorts before the other. The pointer leads into the element's own map and is
// valid only as long as that entry.
const std::string *s_fn_poFindAttribute(const CDataElement *_poElement, const std::string &_roName)
{
    auto oIt = _poElement->m_oAttributes.find(_roName);
    if (oIt != _poElement->m_oAttributes.end())
        return &oIt->second;
    for (oIt = _poElement->m_oAttributes.begin(); oIt != _poElement->m_oAttributes.end(); ++oIt)
        if (!fn_bLessNoCase(oIt->first, _roName) && !fn_bLessNoCase(_roName, oIt->first))
            return &oIt->second;
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Events

SoundManagerEvent::SoundManagerEvent()
    : m_iPosition(0), m_iSentence(0), m_iVariant(0), m_fProbability(0.0f), m_fWaitMax(0.0f), m_fLastPlayEnd(-3600.0f),
      m_fIntervalMin(0.0f), m_poSentencePool(nullptr), m_poManager(nullptr)
{
}

// The pools are owned through plain pointers, so this has to run before the sentences or events
// holding them are cleared. The pointers are set to null, which makes a second call harmless.
void SoundManagerEvent::m_fn_vFreePools()
{
    delete m_poSentencePool;
    m_poSentencePool = nullptr;
    for (SoundManagerSentence &roSentence : m_oSentences)
    {
        delete roSentence.m_poVariantPool;
        roSentence.m_poVariantPool = nullptr;
    }
}

// Sentence 0 is outside the valid range, so a later m_fn_iNext finds nothing to continue. The
// stream in m_oCurrentFile is not touched here.
void SoundManagerEvent::m_fn_vEndSentence()
{
    m_iPosition = 0;
    m_iSentence = 0;
    m_iVariant = 0;
    m_oParameters.clear();
}

// Only the first part uses the chosen variant, limited to the highest one the sentence has: 5
// becomes 3 when there are three. Later parts are numbered by position, so the second part, index
// 1, asks for variant 2. Without a variant pool the limit is 1.
i32x SoundManagerEvent::m_fn_iPartVariant(i32x _iSentence, i32x _iPart, i32x _iVariant) const
{
    if (_iPart > 0)
        return _iPart + 1;
    i32x iHighest = 1;
    if (_iSentence >= 1 && (size_t)_iSentence <= m_oSentences.size() && m_oSentences[(size_t)_iSentence - 1].m_poVariantPool)
        iHighest = m_oSentences[(size_t)_iSentence - 1].m_iHighestVariant;
    return std::min(_iVariant, iHighest);
}

// Tries the wanted sentence and then the following ones, going back to 1 after the last, until one
// plays. With three sentences and a start at 3 the order is 3, 1, 2. The number of tries is
// limited to the number of sentences, so an event without playable files ends with false.
bool SoundManagerEvent::m_fn_bChooseAndPlay(i32x _iSentence, i32x _iVariant, f32x *_p_fDuration,
                                            const SoundManager_tdParameters &_roParameters)
{
    if (m_oSentences.empty())
        return false;
    const i32x iCount = (i32x)m_oSentences.size();
    // One negative number is enough to have both drawn; a sentence given together with a negative
    // variant is not kept.
    if (_iSentence < 0 || _iVariant < 0)
    {
        _iSentence = m_poSentencePool ? m_poSentencePool->m_fn_iDraw(nullptr) : 1;
        _iVariant = 1;
        if (_iSentence >= 1 && _iSentence <= iCount && m_oSentences[(size_t)_iSentence - 1].m_poVariantPool)
            _iVariant = m_oSentences[(size_t)_iSentence - 1].m_poVariantPool->m_fn_iDraw(nullptr);
    }
    for (i32x iTry = 0; iTry < iCount; ++iTry)
    {
        if (m_fn_bPlay(_iSentence, _iVariant, _p_fDuration, _roParameters))
            return true;
        // The variant stays the same for the next sentence; m_fn_iPartVariant lowers it where that
        // sentence has fewer.
        if (++_iSentence > iCount)
            _iSentence = 1;
    }
    return false;
}

// Opens every part before starting the first, so that a missing file rejects the whole sentence
// instead of breaking it off midway. Only the first part is started here; m_fn_iNext plays the
// rest.
bool SoundManagerEvent::m_fn_bPlay(i32x _iSentence, i32x _iVariant, f32x *_p_fDuration, const SoundManager_tdParameters &_roParameters)
{
    // Set before any return, so a caller reads 0 after a refusal.
    if (_p_fDuration)
        *_p_fDuration = 0.0f;
    size_t uiParts = 0;
    if (_iSentence >= 1 && (size_t)_iSentence <= m_oSentences.size())
        uiParts = m_oSentences[(size_t)_iSentence - 1].m_oPartNames.size();
    if (uiParts == 0)
        return false;
    // Comes after the check for parts: asking for an empty sentence leaves the running one alone.
    if (!m_oCurrentFile.empty())
    {
        m_poManager->m_fn_bStopStream(m_oCurrentFile);
        m_oCurrentFile.clear();
    }
    const std::vector<std::string> &roParts = m_oSentences[(size_t)_iSentence - 1].m_oPartNames;
    // One slot for each part, holding the file name that really opened, A or B. It serves both the
    // clean-up after a failure and the sum of the lengths.
    std::vector<std::string> oOpened(uiParts);
    bool bOk = true;
    for (size_t j = 0; j < uiParts && bOk; ++j)
    {
        std::string oFileA, oFolderA, oFileB, oFolderB;
        if (!m_poManager->m_fn_bBuildFileNames(roParts[j], m_oFolder, _iSentence, m_fn_iPartVariant(_iSentence, (i32x)j, _iVariant),
                                               &oFileA, &oFolderA, &oFileB, &oFolderB, _roParameters))
            bOk = false;
        else if (m_poManager->m_fn_bOpenTalk(oFileA, oFolderA))
            oOpened[j] = oFileA;
        else if (m_poManager->m_fn_bOpenTalk(oFileB, oFolderB))
            oOpened[j] = oFileB;
        else
        {
            SOUNDMANAGER_LOG("Cannot load sounds : %s/%s and %s/%s", oFolderA.c_str(), oFileA.c_str(), oFolderB.c_str(),
                             oFileB.c_str());
            bOk = false;
        }
    }
    if (!bOk)
    {
        SOUNDMANAGER_LOG("Cannot play event : %s (%d)", m_oName.c_str(), _iSentence);
        // Closes the parts that did open, so a refused sentence keeps no streams.
        // m_fn_bChooseAndPlay may go straight on to the next sentence.
        for (const std::string &roName : oOpened)
            m_poManager->m_fn_bStopStream(roName);
        return false;
    }
    // From here m_fn_vUpdateEvents drives this event. Sentence, variant and parameters are stored
    // because m_fn_iNext builds the later file names from them again and must arrive at the names
    // opened above.
    m_poManager->m_poCurrentEvent = this;
    m_iPosition = 0;
    m_iSentence = _iSentence;
    m_iVariant = _iVariant;
    m_oParameters = _roParameters;
    // Adds up all parts, not just the one about to start: parts of 1.5 and 2 seconds give 3.5. The
    // manager works out the end of the sentence from this.
    if (_p_fDuration)
        for (const std::string &roName : oOpened)
            *_p_fDuration += m_poManager->m_fn_fGetTalkLength(roName);
    m_oCurrentFile = oOpened[0];
    return m_fn_iPlayFile(m_oCurrentFile) > 0;
}

// Callers count only a handle above 0 as success. A missing device gives -1, which is not logged.
i32x SoundManagerEvent::m_fn_iPlayFile(const std::string &_roName)
{
    i32x iHandle = m_poManager->m_fn_iPlayTalk(_roName);
    if (iHandle == 0)
        SOUNDMANAGER_LOG("Cannot play sound : %s", _roName.c_str());
    return iHandle;
}

// Called on each update for the current event. 1 means it still holds the talk channel; 0 tells
// the manager to let go of it.
i32x SoundManagerEvent::m_fn_iNext()
{
    Sound_CMultiAPI *poDevice = m_poManager->m_fn_poGetDevice();
    if (!poDevice)
        return 0;
    // Asks about the kind, not about this event's file, so any playing talk stream delays the next
    // part.
    if (poDevice->m_fn_bIsKindPlaying(SOUNDMANAGER_C_iTalkKind))
        return 1;
    if (!m_oCurrentFile.empty())
    {
        m_poManager->m_fn_bStopStream(m_oCurrentFile);
        m_oCurrentFile.clear();
    }
    // With two parts, the position goes from 0 to 1 and the second part plays; at 2 it equals the
    // number of parts and the sentence ends.
    ++m_iPosition;
    if (m_iSentence < 1 || (size_t)m_iSentence > m_oSentences.size() ||
        (size_t)m_iPosition >= m_oSentences[(size_t)m_iSentence - 1].m_oPartNames.size())
    {
        m_fn_vEndSentence();
        return 0;
    }
    std::string oFileA, oFileB;
    // The folders are not asked for, because m_fn_bPlay has already opened all parts and a stream
    // is played by file name alone.
    if (!m_poManager->m_fn_bBuildFileNames(m_oSentences[(size_t)m_iSentence - 1].m_oPartNames[(size_t)m_iPosition], m_oFolder,
                                           m_iSentence, m_fn_iPartVariant(m_iSentence, m_iPosition, m_iVariant), &oFileA, nullptr,
                                           &oFileB, nullptr, m_oParameters))
    {
        SOUNDMANAGER_LOG("Could not get next sound filename !");
        return 0;
    }
    // Which of the two names was opened is not stored, so A is tried first and B when A does not
    // play.
    m_oCurrentFile = oFileA;
    if (m_fn_iPlayFile(m_oCurrentFile) <= 0)
    {
        m_oCurrentFile = oFileB;
        if (m_fn_iPlayFile(m_oCurrentFile) <= 0)
        {
            m_fn_vEndSentence();
            return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Manager

SoundManager::SoundManager()
    : m_poCurrentEvent(nullptr), m_fProbabilityFactor(1.0f), m_fMinimumGap(0.0f), m_fLastEventEnd(0.0f), m_iSpare(0), m_bChecksOff(0),
      m_bVariantNumbering(1)
{
}

SoundManager::~SoundManager()
{
    // The deriving class is gone by now: no device call, only what the manager owns.
    m_oRequests.clear();
    m_oNames.clear();
    for (SoundManagerEvent &roEvent : m_oEvents)
        roEvent.m_fn_vFreePools();
    m_oEvents.clear();
    m_poCurrentEvent = nullptr;
}

// The requests and the name table are left as they are. Event numbers that no longer exist are
// turned away by the range checks in m_fn_bPlaySoundEx and m_fn_vUpdateEvents.
void SoundManager::m_fn_vReset()
{
    m_fn_vClearSounds();
    m_iSpare = 0;
    m_fLastEventEnd = 0.0f;
    m_fMinimumGap = 0.0f;
    m_fProbabilityFactor = 1.0f;
}

// Streams are stopped while the events still know their file names, and pools are freed while the
// events still hold the pointers; only then is the list emptied.
void SoundManager::m_fn_vClearSounds()
{
    for (SoundManagerEvent &roEvent : m_oEvents)
    {
        if (!roEvent.m_oCurrentFile.empty())
            m_fn_bStopStream(roEvent.m_oCurrentFile);
        roEvent.m_oCurrentFile.clear();
        roEvent.m_fn_vFreePools();
        roEvent.m_oFolder.clear();
    }
    m_oEvents.clear();
    // The current event was one of them.
    m_poCurrentEvent = nullptr;
}

// Moves the current sentence on and, when the talk channel is free, starts at most one queued
// request. Times are in seconds. While the manager is disabled nothing happens, and the requests
// do not age either.
void SoundManager::m_fn_vUpdateEvents(f32x _fNow, f32x _fElapsed)
{
    if (!m_fn_bIsEnabled())
        return;
    if (m_poCurrentEvent && !m_poCurrentEvent->m_fn_iNext())
        m_poCurrentEvent = nullptr;
    // Requests also age while another sentence is playing, so one can lapse without ever having
    // had its turn.
    for (SoundManagerRequest &roRequest : m_oRequests)
        roRequest.m_fAge += _fElapsed;
    Sound_CMultiAPI *poDevice = m_fn_poGetDevice();
    // m_fLastEventEnd is a calculated end and may lie ahead of _fNow. The difference is then
    // negative and blocks a start even with a gap of 0. With an end at 10 and a gap of 2, nothing
    // starts before 12.
    if (!poDevice || m_poCurrentEvent || _fNow - m_fLastEventEnd < m_fMinimumGap || poDevice->m_fn_bIsKindPlaying(SOUNDMANAGER_C_iTalkKind))
        return;
    for (auto oIt = m_oRequests.begin(); oIt != m_oRequests.end();)
    {
        // Events can be reloaded while requests wait, so the number is checked again here.
        if (oIt->m_iEvent < 1 || (size_t)oIt->m_iEvent > m_oEvents.size())
        {
            oIt = m_oRequests.erase(oIt);
            continue;
        }
        SoundManagerEvent &roEvent = m_oEvents[(size_t)oIt->m_iEvent - 1];
        // Too soon after the event's last sentence: the request stays queued and goes on ageing,
        // while requests behind it may still play.
        if (_fNow - roEvent.m_fLastPlayEnd < roEvent.m_fIntervalMin)
        {
            ++oIt;
            continue;
        }
        if (!m_bChecksOff)
        {
            if (oIt->m_fAge > roEvent.m_fWaitMax)
            {
                oIt = m_oRequests.erase(oIt);
                continue;
            }
            // The chance is rolled once, since the request leaves the queue whatever the result.
            // With a probability of 0.3 and a factor of 1, a draw of 0.5 drops it and 0.2 lets it
            // through. Without a generator it always passes.
            if (CRandom *poRandom = m_fn_poGetRandom())
                if (poRandom->m_fn_fRand01() > roEvent.m_fProbability * m_fProbabilityFactor)
                {
                    oIt = m_oRequests.erase(oIt);
                    continue;
                }
        }
        f32x fDuration = 0.0f;
        bool bPlayed = m_fn_bPlayRequest(*oIt, &fDuration);
        // Removed whether it played or not, and only after the call that still uses it. After a
        // failure the loop goes on with the next request.
        oIt = m_oRequests.erase(oIt);
        if (bPlayed)
        {
            // Counted from the end of the sentence, not its start: played at 100 for 3.5 seconds
            // with an interval of 10, the event is free again at 113.5.
            roEvent.m_fLastPlayEnd = _fNow + fDuration;
            m_fLastEventEnd = _fNow + fDuration;
            break;
        }
    }
}

bool SoundManager::m_fn_bPlayRequest(SoundManagerRequest &_roRequest, f32x *_p_fDuration)
{
    if (_roRequest.m_iEvent < 1 || (size_t)_roRequest.m_iEvent > m_oEvents.size())
        return false;
    // Special requests are asked about first and then bypass the event's own choice. With the
    // bodies given below, no request is special.
    if (m_fn_bIsSpecialRequest(_roRequest))
        return m_fn_bPlaySpecialRequest(_roRequest, _p_fDuration);
    return m_oEvents[(size_t)_roRequest.m_iEvent - 1].m_fn_bChooseAndPlay(_roRequest.m_iSentence, _roRequest.m_iVariant, _p_fDuration,
                                                                           _roRequest.m_oParameters);
}

bool SoundManager::m_fn_bPlaySoundExByName(const std::string &_roName, i32x _iSentence, i32x _iVariant,
                                           const SoundManager_tdParameters &_roParameters)
{
    auto oIt = m_oNames.find(_roName);
    return oIt != m_oNames.end() && m_fn_bPlaySoundEx(oIt->second, _iSentence, _iVariant, _roParameters);
}

// Only queues the request. True means accepted, not played: it can still be dropped for its age,
// by the chance roll, by newer requests or because no file opens.
bool SoundManager::m_fn_bPlaySoundEx(i32x _iEvent, i32x _iSentence, i32x _iVariant, const SoundManager_tdParameters &_roParameters)
{
    if (!m_fn_bIsEnabled())
        return false;
    Sound_CMultiAPI *poDevice = m_fn_poGetDevice();
    // Written as "not above 0" so that a volume that is not a number is refused too.
    if (!poDevice || !(poDevice->m_fn_fGetTalkVolume() > 0.0f))
        return false;
    if (_iEvent < 1 || (size_t)_iEvent > m_oEvents.size())
        return false;
    const i32x iMax = m_fn_iGetMaxRequests();
    // The oldest requests make room. With a limit of 3 and three waiting, the first is dropped and
    // the new one becomes the third. The check for empty ends the loop even for a limit of 0.
    while (!m_oRequests.empty() && (i32x)m_oRequests.size() >= iMax)
        m_oRequests.pop_front();
    m_oRequests.push_back(SoundManagerRequest{_iEvent, _iSentence, _iVariant, 0.0f, _roParameters});
    return true;
}

bool SoundManager::m_fn_bPlaySoundByName(const std::string &_roName, const SoundManager_tdParameters &_roParameters)
{
    auto oIt = m_oNames.find(_roName);
    return oIt != m_oNames.end() && m_fn_bPlaySound(oIt->second, _roParameters);
}

// The two -1 values make m_fn_bChooseAndPlay draw both sentence and variant.
bool SoundManager::m_fn_bPlaySound(i32x _iEvent, const SoundManager_tdParameters &_roParameters)
{
    return m_fn_bPlaySoundEx(_iEvent, -1, -1, _roParameters);
}

// While a sentence plays this lies in the future, as it is set at the start from the total length.
f32x SoundManager::m_fn_fGetLastSoundEnd()
{
    return m_fLastEventEnd;
}

// Returns the number of sentences over all rows, not the number of rows. A missing node returns 0
// before anything is cleared, so the loaded events stay.
i32x SoundManager::m_fn_bLoadConfig(const CDataElement *_poConfig)
{
    SOUNDMANAGER_LOG("Load sounds from config file");
    if (!_poConfig || _poConfig->IsNull())
    {
        ZV_ASSERT(_poConfig && !_poConfig->IsNull(), "Invalid xml node");
        return 0;
    }
    i32x iCount = 0;
    // Past the last row GetChild has to give a null element, not a null pointer; the loop relies
    // on this to end.
    while (!_poConfig->GetChild("row", iCount)->IsNull())
        ++iCount;
    m_fn_vClearSounds();
    // There are as many events as rows, so only an "Id" from 1 to that count has a place. With
    // three rows, an "Id" of 7 is turned away by m_fn_bSetSound.
    m_oEvents.assign((size_t)iCount, SoundManagerEvent());
    i32x iTotal = 0;
    for (i32x i = 1; i <= iCount; ++i)
        iTotal += m_fn_bLoadSoundRow(i, _poConfig->GetChild("row", i - 1));
    return iTotal;
}

i32x SoundManager::m_fn_bLoadSoundRow(i32x, const CDataElement *_poRow)
{
    if (!_poRow || _poRow->IsNull())
    {
        ZV_ASSERT(_poRow && !_poRow->IsNull(), "Could not find Event row in SoundEvent table from XML file");
        return 0;
    }
    i32x iEvent = 0;
    const CDataElement *poId = _poRow->GetChild("Id", 0);
    // A child element "Id" goes before an attribute of that name. With neither, the number stays
    // 0, which m_fn_bSetSound refuses.
    if (!poId->IsNull())
        iEvent = s_fn_iToInt(poId->GetValue());
    else if (const std::string *poAttribute = s_fn_poFindAttribute(_poRow, "Id"))
        iEvent = s_fn_iToInt(*poAttribute);
    std::vector<std::string> oDescriptions;
    for (i32x k = 1; k <= 9; ++k)
    {
        const CDataElement *poDescription = _poRow->GetChild("Desc" + std::to_string(k), 0);
        // The position in the list is the sentence number, so the texts must follow without a gap.
        // If "Desc2" is missing or "NULL", the list holds one text when k is 3, and "Desc3" and
        // all later ones are skipped.
        if (poDescription->IsNull() || (i32x)oDescriptions.size() != k - 1)
            continue;
        std::string oText = poDescription->GetValue();
        if (!oText.empty() && oText != "NULL")
            oDescriptions.push_back(oText);
    }
    std::string oName = _poRow->GetChild("Name", 0)->GetValue();
    // The table holds whole percent and milliseconds: 75 becomes 0.75, and 2500 becomes 2.5
    // seconds.
    f32x fProbability = s_fn_iToInt(_poRow->GetChild("Proba", 0)->GetValue()) * 0.01f;
    f32x fWait = s_fn_iToInt(_poRow->GetChild("WaitMax", 0)->GetValue()) * 0.001f;
    f32x fInterval = s_fn_iToInt(_poRow->GetChild("IntervalMin", 0)->GetValue()) * 0.001f;
    return m_fn_bSetSound(iEvent, oName, fInterval, fWait, fProbability, oDescriptions);
}

// Fills one event from the files in its folder and from the descriptions, and returns its number
// of sentences. The event must already have its place in m_oEvents; the list is not extended here.
i32x SoundManager::m_fn_bSetSound(i32x _iEvent, const std::string &_roName, f32x _fInterval, f32x _fWait, f32x _fProbability,
                                  const std::vector<std::string> &_roDescriptions)
{
    // Event numbers count from 1: a row without "Id" reads 0 and would write before the events.
    if (_iEvent < 1 || (size_t)_iEvent - 1 >= m_oEvents.size())
        return 0;
    // When two rows share a name, the later one decides which event the name leads to.
    m_oNames[_roName] = _iEvent;
    SoundManagerEvent &roEvent = m_oEvents[(size_t)_iEvent - 1];
    // The sentence being played is about to be cleared, so the manager must not go on stepping
    // through it.
    if (m_poCurrentEvent == &roEvent)
        m_poCurrentEvent = nullptr;
    roEvent.m_fn_vFreePools();
    roEvent.m_oSentences.clear();
    roEvent.m_fn_vEndSentence();
    roEvent.m_poManager = this;
    roEvent.m_fProbability = _fProbability;
    roEvent.m_fWaitMax = _fWait;
    roEvent.m_fIntervalMin = _fInterval;
    roEvent.m_oName = _roName;
    // An hour before time 0, so an event with a shorter interval can play right from the start.
    roEvent.m_fLastPlayEnd = -3600.0f;
    roEvent.m_oFolder = m_fn_szGetFolder(_roName);

    struct SFile
    {
        i32x m_iSentence, m_iVariant;
        std::string m_oPart;
    };
    std::vector<std::string> oPaths;
    if (!roEvent.m_oFolder.empty())
        ListFolderEx(roEvent.m_oFolder.c_str(), nullptr, &oPaths, true);
    // The order NTFS lists a folder in, whatever the file system here.
    std::sort(oPaths.begin(), oPaths.end(), fn_bLessNoCase);
    std::vector<SFile> oKept;
    i32x iSentences = 0;
    for (const std::string &roPath : oPaths)
    {
        SFile oFile{0, 0, std::string()};
        m_fn_vParseFileName(roPath, &oFile.m_iSentence, &oFile.m_iVariant, &oFile.m_oPart);
        // m_fn_vParseFileName leaves 0 for names outside the pattern, which sorts out foreign
        // files. The variant only matters when names carry one.
        if (oFile.m_iSentence > 0 && (!m_bVariantNumbering || oFile.m_iVariant > 0))
        {
            iSentences = std::max(iSentences, oFile.m_iSentence);
            oKept.push_back(oFile);
        }
    }
    // Sized by the highest sentence number, not by the number of files. Files for 01 and 03 give
    // three sentences, the second without parts; m_fn_bPlay refuses it and m_fn_bChooseAndPlay
    // moves on.
    roEvent.m_oSentences.assign((size_t)iSentences, SoundManagerSentence{nullptr, {}, 0});
    for (const SFile &roFile : oKept)
    {
        SoundManagerSentence &roSentence = roEvent.m_oSentences[(size_t)roFile.m_iSentence - 1];
        roSentence.m_iHighestVariant = std::max(roSentence.m_iHighestVariant, roFile.m_iVariant);
    }
    CRandom *poRandom = m_fn_poGetRandom();
    // Pools are made only after all files were seen, as each needs the final highest variant for
    // its range. Without a generator there are none, and variant 1 is used.
    for (SoundManagerSentence &roSentence : roEvent.m_oSentences)
        if (roSentence.m_iHighestVariant >= 1 && poRandom)
        {
            roSentence.m_poVariantPool = new CRandomPool(poRandom);
            roSentence.m_poVariantPool->m_fn_vSetInterval(1, roSentence.m_iHighestVariant);
        }
    // Each file adds one part, in sorted order: 01-1-a.ogg and 01-2-b.ogg give the parts a and b.
    // m_fn_iPartVariant later gives the second part the number 2 again, so the order must not
    // change.
    for (const SFile &roFile : oKept)
        roEvent.m_oSentences[(size_t)roFile.m_iSentence - 1].m_oPartNames.push_back(roFile.m_oPart);
    for (size_t k = 1; k <= _roDescriptions.size(); ++k)
    {
        // Descriptions may number more sentences than the folder has. Growing the list keeps the
        // sentences and pools already there.
        if (roEvent.m_oSentences.size() < k)
            roEvent.m_oSentences.resize(k, SoundManagerSentence{nullptr, {}, 0});
        SoundManagerSentence &roSentence = roEvent.m_oSentences[k - 1];
        fn_vParseNameList(_roDescriptions[k - 1], roSentence.m_oPartNames);
        SOUNDMANAGER_LOG("Load sound event sentence : %s %s (%02d-%d)", _roName.c_str(), _roDescriptions[k - 1].c_str(), (i32x)k,
                         roSentence.m_poVariantPool ? roSentence.m_iHighestVariant : 0);
    }
    // Draws cover only the sentence numbers found in files. Sentences added by descriptions are
    // reached by number or by the walk in m_fn_bChooseAndPlay.
    if (iSentences >= 1 && poRandom)
    {
        roEvent.m_poSentencePool = new CRandomPool(poRandom);
        roEvent.m_poSentencePool->m_fn_vSetInterval(1, iSentences);
    }
    return (i32x)roEvent.m_oSentences.size();
}

i32x SoundManager::m_fn_bLoadSoundFromSource(void *, i32x)
{
    return 0;
}

bool SoundManager::m_fn_bOpenTalk(const std::string &_roFile, const std::string &_roFolder)
{
    Sound_CMultiAPI *poDevice = m_fn_poGetDevice();
    return poDevice && poDevice->m_fn_bOpenStreamFromFolders(_roFile, fn_oMakeFolderList(_roFolder), SOUNDMANAGER_C_uiTalkMode,
                                                             SOUNDMANAGER_C_iTalkKind, false);
}

i32x SoundManager::m_fn_iPlayTalk(const std::string &_roFile)
{
    Sound_CMultiAPI *poDevice = m_fn_poGetDevice();
    return poDevice ? poDevice->m_fn_iPlayStreamNoLength(_roFile, 1.0f, 0.0f) : -1;
}

// Stops and closes the stream in one go. The result only says that there was a device, not that
// the stream was playing.
bool SoundManager::m_fn_bStopStream(const std::string &_roFile)
{
    Sound_CMultiAPI *poDevice = m_fn_poGetDevice();
    if (!poDevice)
        return false;
    poDevice->m_fn_vStopStream(_roFile, 0.0f);
    poDevice->m_fn_vCloseStream(_roFile);
    return true;
}

f32x SoundManager::m_fn_fGetTalkLength(const std::string &_roFile)
{
    Sound_CMultiAPI *poDevice = m_fn_poGetDevice();
    // The device counts in milliseconds: 1500 gives 1.5 seconds.
    return poDevice ? poDevice->m_fn_iGetStreamLengthMs(_roFile) * 0.001f : 0.0f;
}

// With no generator, m_fn_bSetSound makes no pools and m_fn_vUpdateEvents skips the chance roll.
CRandom *SoundManager::m_fn_poGetRandom()
{
    return nullptr;
}

i32x SoundManager::m_fn_iGetMaxRequests()
{
    return 0x7fffffff;
}

// Given without the dot, which m_fn_bBuildFileNames adds. m_fn_vParseFileName recognises only
// extensions of three letters.
std::string SoundManager::m_fn_szGetExtension()
{
    return "ogg";
}

// Turns a part name into two candidate files, A and B. A plain name gives the same file for both;
// a name starting with '$' refers to another recording, which the parameters help to find. Each
// output pointer may be null, but file names are built only when both are given.
bool SoundManager::m_fn_bBuildFileNames(const std::string &_roPart, const std::string &_roFolder, i32x _iSentence, i32x _iVariant,
                                        std::string *_poFileA, std::string *_poFolderA, std::string *_poFileB, std::string *_poFolderB,
                                        const SoundManager_tdParameters &_roParameters)
{
    std::string oPrefixA = "default", oPrefixB = "default";
    std::string oFolderA = _roFolder, oFolderB = _roFolder;
    // The outputs get values before anything can fail, so they are defined even when false is
    // returned.
    if (_poFileA)
        *_poFileA = oPrefixA;
    if (_poFileB)
        *_poFileB = oPrefixB;
    if (_poFolderA)
        *_poFolderA = oFolderA;
    if (_poFolderB)
        *_poFolderB = oFolderB;
    if (_roPart.empty())
        return false;
    const std::string oExtension = m_fn_szGetExtension();
    if (_roPart[0] != '$')
    {
        if (_poFileA && _poFileB)
        {
            std::string oName;
            if (m_bVariantNumbering)
                fn_vStringPrintf(oName, "%02d-%d-%s.%s", _iSentence, _iVariant, _roPart.c_str(), oExtension.c_str());
            else
                fn_vStringPrintf(oName, "%02d-%s.%s", _iSentence, _roPart.c_str(), oExtension.c_str());
            *_poFileA = oName;
            *_poFileB = oName;
        }
        return true;
    }
    // "$name$tail" splits into the key "name" and the rest "$tail", which keeps its '$'. Without a
    // second '$' everything after the first is the key and the rest is empty.
    size_t uiSecond = _roPart.find('$', 1);
    std::string oKey = _roPart.substr(1, uiSecond == std::string::npos ? std::string::npos : uiSecond - 1);
    std::string oRest;
    if (uiSecond != std::string::npos)
        oRest.append(1, '$').append(_roPart, uiSecond + 1, std::string::npos);
    if (!m_fn_bResolveReference(oKey, _roParameters, oFolderA, oPrefixA, oFolderB, oPrefixB))
        return false;
    // References live below one common folder, so the resolved folders are placed under it before
    // any file is looked for.
    const std::string oHoles = m_fn_szGetFolder("Trous");
    oFolderA = oHoles + "/" + oFolderA;
    oFolderB = oHoles + "/" + oFolderB;
    if (_poFileA && _poFileB)
    {
        // The tail is an optional refinement: for the prefix "bob" and the rest "$tail",
        // bob$tail.ogg is used if it exists, otherwise bob.ogg. A and B are decided separately.
        if (FileExists((oFolderA + "/" + oPrefixA + oRest + "." + oExtension).c_str()))
            oPrefixA += oRest;
        if (FileExists((oFolderB + "/" + oPrefixB + oRest + "." + oExtension).c_str()))
            oPrefixB += oRest;
        *_poFileA = oPrefixA + "." + oExtension;
        *_poFileB = oPrefixB + "." + oExtension;
    }
    if (_poFolderA)
        *_poFolderA = oFolderA;
    if (_poFolderB)
        *_poFolderB = oFolderB;
    return true;
}

// Splits by fixed positions: "talk/03-2-hello.ogg" gives sentence 3, variant 2 and part "hello".
// Any other shape gives 0, 0 and an empty part, which m_fn_bSetSound takes as no sentence file.
void SoundManager::m_fn_vParseFileName(const std::string &_roPath, i32x *_p_iSentence, i32x *_p_iVariant, std::string *_poPart)
{
    i32x iSentence = 0, iVariant = 0;
    std::string oPart;
    size_t uiSeparator = _roPath.find_last_of("/\\");
    std::string oName = uiSeparator == std::string::npos ? _roPath : _roPath.substr(uiSeparator + 1);
    // The length of what precedes the part name: "03-2-" is 5 characters, "03-" is 3.
    const size_t uiPartStart = m_bVariantNumbering ? 5 : 3;
    // The fixed offsets of the pattern need the digits, at least one character of part name
    // and a four-character extension; a shorter name is no sentence file.
    if (oName.size() >= uiPartStart + 1 + 4 && oName[oName.size() - 4] == '.')
    {
        iSentence = s_fn_iToInt(oName.substr(0, 2));
        // One digit only, so variants end at 9. With numbering off this is the first character of
        // the part name, and a letter gives 0.
        iVariant = s_fn_iToInt(oName.substr(3, 1));
        // For "03-2-hello.ogg", 14 characters, this takes 14 - 4 - 5 = 5 from position 5.
        oPart = oName.substr(uiPartStart, oName.size() - 4 - uiPartStart);
    }
    if (_p_iSentence)
        *_p_iSentence = iSentence;
    if (_p_iVariant)
        *_p_iVariant = iVariant;
    if (_poPart)
        *_poPart = oPart;
}

bool SoundManager::m_fn_bIsSpecialRequest(const SoundManagerRequest &)
{
    return false;
}

bool SoundManager::m_fn_bPlaySpecialRequest(const SoundManagerRequest &, f32x *)
{
    return false;
}

// Without a source, m_fn_bPlaySoundEx accepts no requests and m_fn_vUpdateEvents does nothing.
bool SoundManager::m_fn_bIsEnabled()
{
    return m_fn_poGetSource() != nullptr;
}
