// The sound manager: spoken sound events (numbered sets of sentences, each a sequence of
// recorded parts with variant files in the event's folder), configured from XML or by a
// derived class, queued by number or name and played once per frame as talk streams.
// Abstract: the race client's commentary supplies folders, device, source and references.
#pragma once
#include "platform/Types.h"
#include <list>
#include <map>
#include <string>
#include <vector>

class CDataElement;
class CRandom;
class CRandomPool;
class Sound_CMultiAPI;
class SoundManager;

typedef std::vector<std::string> SoundManager_tdParameters;

struct SoundManagerSentence
{
    CRandomPool *m_poVariantPool; // over 1 .. m_iHighestVariant, or null
    std::vector<std::string> m_oPartNames;
    i32x m_iHighestVariant; // of the files found; the pool's top when there is a pool
};

struct SoundManagerRequest
{
    i32x m_iEvent;
    i32x m_iSentence; // -1: the manager chooses
    i32x m_iVariant;  // -1: the manager chooses
    f32x m_fAge;      // seconds waited
    SoundManager_tdParameters m_oParameters;
};

class SoundManagerEvent
{
public:
    SoundManagerEvent();

    // Chooses when _iSentence or _iVariant is negative, then tries every sentence from it.
    bool m_fn_bChooseAndPlay(i32x _iSentence, i32x _iVariant, f32x *_p_fDuration, const SoundManager_tdParameters &_roParameters);
    bool m_fn_bPlay(i32x _iSentence, i32x _iVariant, f32x *_p_fDuration, const SoundManager_tdParameters &_roParameters);
    // Moves to the next part once the talk stream is over; 0 when the event is over.
    i32x m_fn_iNext();
    i32x m_fn_iPlayFile(const std::string &_roName);
    // The variant a part plays: part 0 the chosen one up to the sentence's highest, part j j + 1.
    i32x m_fn_iPartVariant(i32x _iSentence, i32x _iPart, i32x _iVariant) const;
    void m_fn_vEndSentence();
    void m_fn_vFreePools();

    i32x m_iPosition;
    i32x m_iSentence;
    i32x m_iVariant;
    SoundManager_tdParameters m_oParameters;
    f32x m_fProbability;
    f32x m_fWaitMax;
    f32x m_fLastPlayEnd;
    f32x m_fIntervalMin;
    std::string m_oFolder;
    std::string m_oName;
    CRandomPool *m_poSentencePool;
    std::vector<SoundManagerSentence> m_oSentences;
    std::string m_oCurrentFile;
    SoundManager *m_poManager;
};

class SoundManager
{
public:
    SoundManager();
    virtual ~SoundManager();
    SoundManager(const SoundManager &) = delete;
    SoundManager &operator=(const SoundManager &) = delete;

    virtual void m_fn_vReset();
    virtual void m_fn_vClearSounds();
    virtual void m_fn_vUpdateEvents(f32x _fNow, f32x _fElapsed);
    virtual bool m_fn_bPlayRequest(SoundManagerRequest &_roRequest, f32x *_p_fDuration);
    virtual bool m_fn_bPlaySoundExByName(const std::string &_roName, i32x _iSentence, i32x _iVariant,
                                         const SoundManager_tdParameters &_roParameters);
    virtual bool m_fn_bPlaySoundEx(i32x _iEvent, i32x _iSentence, i32x _iVariant, const SoundManager_tdParameters &_roParameters);
    virtual bool m_fn_bPlaySoundByName(const std::string &_roName, const SoundManager_tdParameters &_roParameters);
    virtual bool m_fn_bPlaySound(i32x _iEvent, const SoundManager_tdParameters &_roParameters);
    virtual f32x m_fn_fGetLastSoundEnd();
    // Answers the total number of sentences loaded.
    virtual i32x m_fn_bLoadConfig(const CDataElement *_poConfig);
    virtual i32x m_fn_bSetSound(i32x _iEvent, const std::string &_roName, f32x _fInterval, f32x _fWait, f32x _fProbability,
                                const std::vector<std::string> &_roDescriptions);
    virtual i32x m_fn_bLoadSoundFromSource(void *_pSource, i32x _iArgument);
    virtual i32x m_fn_bLoadSoundRow(i32x _iRow, const CDataElement *_poRow);
    virtual bool m_fn_bOpenTalk(const std::string &_roFile, const std::string &_roFolder);
    virtual i32x m_fn_iPlayTalk(const std::string &_roFile);
    virtual bool m_fn_bStopStream(const std::string &_roFile);
    virtual f32x m_fn_fGetTalkLength(const std::string &_roFile);
    virtual CRandom *m_fn_poGetRandom();
    virtual i32x m_fn_iGetMaxRequests();
    virtual std::string m_fn_szGetExtension();
    // Any output may be null.
    virtual bool m_fn_bBuildFileNames(const std::string &_roPart, const std::string &_roFolder, i32x _iSentence, i32x _iVariant,
                                      std::string *_poFileA, std::string *_poFolderA, std::string *_poFileB, std::string *_poFolderB,
                                      const SoundManager_tdParameters &_roParameters);
    // "%02d-%d-<part>.<ext>" (or "%02d-<part>.<ext>"); a name too short for that pattern gives
    // sentence 0. Any output may be null.
    virtual void m_fn_vParseFileName(const std::string &_roPath, i32x *_p_iSentence, i32x *_p_iVariant, std::string *_poPart);
    virtual bool m_fn_bIsSpecialRequest(const SoundManagerRequest &_roRequest);
    virtual bool m_fn_bPlaySpecialRequest(const SoundManagerRequest &_roRequest, f32x *_p_fDuration);
    virtual bool m_fn_bResolveReference(const std::string &_roReference, const SoundManager_tdParameters &_roParameters,
                                        std::string &_roFolderA, std::string &_roPrefixA, std::string &_roFolderB,
                                        std::string &_roPrefixB) = 0;
    virtual std::string m_fn_szGetFolder(const std::string &_roName) = 0;
    virtual void *m_fn_poGetSource() = 0;
    virtual Sound_CMultiAPI *m_fn_poGetDevice() = 0;
    virtual bool m_fn_bIsEnabled();

    SoundManagerEvent *m_poCurrentEvent;
    std::vector<SoundManagerEvent> m_oEvents;
    std::map<std::string, i32x> m_oNames;
    std::list<SoundManagerRequest> m_oRequests;
    f32x m_fProbabilityFactor;
    f32x m_fMinimumGap;
    f32x m_fLastEventEnd;
    i32x m_iSpare;
    i32x m_bChecksOff;
    i32x m_bVariantNumbering;
};
