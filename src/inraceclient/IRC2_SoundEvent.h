// The race commentary: the sound manager of events specialised for the race view. Its event
// table comes from "SoundEvents.xml" or the client database, its folders follow the language
// option, and the sentences that name a rider play his recorded last name.
#pragma once
#include "basic/Random.h"
#include "sound/SoundManager.h"
#include <string>

// The C run-time's generator, as the commentary draws: an integer in [a, b] is a + rand()
// modulo (b - a + 1), a uniform value rand() / 32767.
class IRC2_CCrtRandom : public CRandom
{
public:
    ui32x m_fn_uiRand(ui32x _uiMax) override;
    ui32x m_fn_uiRandRaw() override;
    f32x m_fn_fRand01() override;
    i32x m_fn_iRandRange(i32x _iMin, i32x _iMax) override;
    ui32x m_fn_uiGetMax() override { return 32767; }
};

class IRC2_CSoundEventManager : public SoundManager
{
public:
    explicit IRC2_CSoundEventManager(Sound_CMultiAPI *_poOwner);
    ~IRC2_CSoundEventManager() override;

    i32x m_fn_iLoadFromConfigFile();
    i32x m_fn_iLoadFromDatabase();
    bool m_fn_bLoadEventFromDatabase(i32x _iRow);

    void m_fn_vUpdate(f32x _fDt);
    // Requests with the argument's decimal text (none for 0), or with one or two integers.
    void m_fn_vSendEvent(i32x _iEvent, i32x _iArgument);
    void m_fn_vSendEvent1(i32x _iEvent, i32x _iValue);
    void m_fn_vSendEvent2(i32x _iEvent, i32x _iValueA, i32x _iValueB);
    void m_fn_vSendEvent0(i32x _iEvent);

    static bool s_fn_bIsCyclistEvent(i32x _iEvent);
    bool m_fn_bIsCyclistEvent(const SoundManagerRequest &_roRequest);
    bool m_fn_bPlayCyclistEvent(const SoundManagerRequest &_roRequest, f32x *_p_fDuration);
    bool m_fn_bPlayNamedSound(const std::string &_roName);
    // The commentary folder of a sub-folder; empty for a name that would leave it.
    std::string m_fn_vGetFolder(const std::string &_roName);
    // "fra", "ger", "esp", "rus" or "eng" from option row 27.
    static const char *s_fn_szGetLanguage();
    // A name that may become one component of a path: no separator, drive colon, "..", or
    // control character, and not empty.
    static bool s_fn_bIsSafeName(const std::string &_roName);

    // The sound manager's slots.
    bool m_fn_bIsSpecialRequest(const SoundManagerRequest &_roRequest) override { return m_fn_bIsCyclistEvent(_roRequest); }
    bool m_fn_bPlaySpecialRequest(const SoundManagerRequest &_roRequest, f32x *_p_fDuration) override
    {
        return m_fn_bPlayCyclistEvent(_roRequest, _p_fDuration);
    }
    i32x m_fn_bLoadSoundFromSource(void *, i32x _iRow) override { return m_fn_bLoadEventFromDatabase(_iRow) ? 1 : 0; }
    bool m_fn_bResolveReference(const std::string &, const SoundManager_tdParameters &, std::string &, std::string &, std::string &,
                                std::string &) override
    {
        return true;
    }
    std::string m_fn_szGetFolder(const std::string &_roName) override { return m_fn_vGetFolder(_roName); }
    void *m_fn_poGetSource() override { return m_poOwner; }
    Sound_CMultiAPI *m_fn_poGetDevice() override { return m_poOwner; }
    CRandom *m_fn_poGetRandom() override { return &m_oRandom; }
    i32x m_fn_iGetMaxRequests() override { return 2147483647; }

    Sound_CMultiAPI *m_poOwner;
    i32x m_iCapacity = 8;
    IRC2_CCrtRandom m_oRandom;
    f32x m_fClock = 0.0f;
    std::string m_oCyclistSample; // rider sentences and named samples
    std::string m_oEventSample;

private:
    // Plays one of the files "<name>-NN.ogg" probed before; true when it plays.
    bool m_fn_bPlayDrawn(const std::string &_roFolder, const std::string &_roPrefix, i32x _iCount, f32x *_p_fDuration);
    i32x m_fn_iLoadRows(const class CDataElement *_poEvents);
};
