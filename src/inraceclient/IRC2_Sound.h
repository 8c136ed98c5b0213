// The race view's sound: freewheels of the ten riders nearest the listener, crowd loops at the
// nearest spectators, vehicle engines, the helicopter, rain, wind, the podium music, the
// time-trial beep, and the commentary triggered by the situation and the stage's profile.
#pragma once
#include "platform/Types.h"
#include <vector>

class IRC2_CAbstractRace;
class IRC2_CCyclist;
class IRC2_CSoundEventManager;
class Sound_CMultiAPI;

// The ten riders of highest priority, examined every frame from a wrapping cursor.
class IRC2_CVoicePool
{
public:
    explicit IRC2_CVoicePool(i32x _iVoices) : m_vecKept(size_t(_iVoices)) {}
    // Offers a rider with its priority: kept riders take the new priority, a full pool replaces
    // its lowest when the newcomer's is at least as high.
    void m_fn_vOffer(IRC2_CCyclist *_poCyclist, f32x _fPriority);
    IRC2_CCyclist *m_fn_poGetKept(i32x _iVoice) const { return m_vecKept[size_t(_iVoice)].m_poCyclist; }
    i32x m_fn_iGetNumVoices() const { return i32x(m_vecKept.size()); }

    i32x m_iCursor = 0;

private:
    struct SKept
    {
        IRC2_CCyclist *m_poCyclist = nullptr;
        f32x m_fPriority = 0.0f;
    };
    std::vector<SKept> m_vecKept;
};

// 0 at or below a, 1 at or above b, linear between.
f32x IRC2_fn_fRatio(f32x _fX, f32x _fA, f32x _fB);
// The engine's pitch target and volume factor of a vehicle at an engine-sound speed on a
// half-slope (the volume is then scaled by the effect volume).
void IRC2_fn_vEngineSound(f32x _fSpeed, f32x _fHalfSlope, f32x &_rfTargetPitch, f32x &_rfVolume);

// What the situation comments of a road race look at, at the followed rider's position.
struct IRC2_SSituation
{
    i32x m_iRelief = 0;
    f32x m_fGradient = 0.0f; // percent
    i32x m_iZoneType = 0;
    i32x m_a4_iZonesSoFar[4] = {};
    i32x m_a4_iZonesAfter[4] = {};
    i32x m_bPaved = 0;
    f32x m_fRaceTime = 0.0f;
};

class IRC2_CSound
{
public:
    explicit IRC2_CSound(IRC2_CAbstractRace *_poRace);
    ~IRC2_CSound();
    IRC2_CSound(const IRC2_CSound &) = delete;
    IRC2_CSound &operator=(const IRC2_CSound &) = delete;

    void m_fn_vUpdate(f32x _fDt);
    void m_fn_vUpdateEffectVolume();
    void m_fn_vPlaySoundEvent(i32x _iEvent, i32x _iArgument);
    void m_fn_vPlayTTStartBip();
    void m_fn_vPlayPodiumSound();
    // The descent, climb and cobbles comments a situation calls for (each at most every 120 s
    // of race time, the steep climb once), in the order they are given.
    std::vector<i32x> m_fn_vecSituationComments(const IRC2_SSituation &_roSituation);

    IRC2_CSoundEventManager *m_fn_poGetCommentary() const { return m_poCommentary; }

    i32x m_bIntroductionDone = 0;
    IRC2_CAbstractRace *m_poRace;
    Sound_CMultiAPI *m_poDevice = nullptr;
    IRC2_CSoundEventManager *m_poCommentary = nullptr;
    f32x m_fEffectVolume = 0.0f;
    i32x m_iHelicopterChannel = -1;
    i32x m_iWindChannel = -1;
    f32x m_fWindLevel = 0.0f;
    i32x m_iRainChannel = -1;
    f32x m_fRainLevel = 0.0f;
    i32x m_iPodiumChannel = -1;
    f32x m_fLastDescentComment = 0.0f;
    f32x m_fLastSteepnessComment = 0.0f;
    f32x m_fLastCobblesComment = 0.0f;
    i32x m_bSteepClimbCommented = 0;
    i32x m_bFirstListenerUpdate = 1;
    f32x m_a3_fListener[3] = {};
    f32x m_a3_fPreviousListener[3] = {};
    f32x m_a3_fListenerVelocity[3] = {};
    i32x m_a10_iCrowdVoices[10];
    i32x m_a10_iRiderVoices[10];
    IRC2_CVoicePool *m_poVoicePool = nullptr;
    // Profile sounds already played, by their index on the stage.
    std::vector<i32x> m_vecProfileSoundPlayed;

private:
    void m_fn_vLoadSamples();
    void m_fn_vCreateVoices();
    void m_fn_vUpdateCommentary();
    void m_fn_vUpdateIntroduction();
    void m_fn_vUpdateVehicles(f32x _fDt);
    void m_fn_vUpdateCrowd();
    void m_fn_vUpdateVoices();
    // A channel handed out by the device, or -1.
    static i32x s_fn_iChannel(i32x _iHandle) { return _iHandle > 0 ? _iHandle : -1; }
};
