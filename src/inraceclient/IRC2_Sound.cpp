// The race sound object: its samples and voices, the per-frame update of engines, crowd,
// rain, wind, helicopter, listener and freewheels, and the commentary by situation.
#include "inraceclient/IRC2_Sound.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceclient/IRC2_SoundEvent.h"
#include "inraceclient/IRC2_Vehicule.h"
#include "inraceserver/SplineInfo.h"
#include "memory/Mem_Block.h"
#include "sound/Sound_Multi_API.h"
#include "stagebuilder/RoadBorderAudienceControler.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Passed unchanged to the sample loader. The looping modes serve sounds that are started once and
// then paused or turned down; the start beep is the one sample loaded with the single-shot mode.
enum : ui32x
{
    C_uiMode3DLoop = 0x41112,
    C_uiMode3DOnce = 0x41111,
    C_uiMode2DLoop = 0x80132
};
// So large that no position in a race comes near it, which leaves the per-sample minimum distance
// as the value to tune.
constexpr f32x C_fMaxDistance = 1.0e9f;
// Shared by events and by the stage's profile sounds. A race running at exactly 2.5 still gets its
// commentary.
constexpr f32x C_fCommentaryMaxTimeFactor = 2.5f;

// A set of files with the same folder, mode and minimum distance. Unused file slots are null, and
// the loader stops at the first null, so names must be listed without gaps.
struct SSampleGroup
{
    const char *m_szFolder;
    const char *m_szFiles[10];
    ui32x m_uiMode;
    f32x m_fMinDistance; // 0: a 2D sample
};

// The riders' Cycle samples are absent because their names are built from a number. A file added
// here must also be added to the release list in the destructor.
const SSampleGroup g_a5_oSamples[] = {
    {"./Sound/Public", {"PublicLoop1.ogg", "PublicLoop2.ogg", "PublicLoop3.ogg", "PublicLoop4.ogg"}, C_uiMode3DLoop, 3.5f},
    {"./Sound/vehicles", {"CarNewLoop.ogg", "Moto.ogg"}, C_uiMode3DLoop, 5.5f},
    {"./Sound/Ambiances", {"BipCLM.ogg"}, C_uiMode3DOnce, 10.0f},
    {"./Sound/vehicles", {"Helico2Interieur.ogg"}, C_uiMode2DLoop, 0.0f},
    {"./Sound/Public", {"Podium.ogg"}, C_uiMode2DLoop, 0.0f},
    {"./Sound/Ambiances", {"Pluie.ogg", "Vent.ogg"}, C_uiMode2DLoop, 0.0f},
};

// The factor is not clamped. Callers pass the result of IRC2_fn_fRatio or a blend of such results,
// which stays within 0 and 1.
f32x fn_fLerp(f32x _fT, f32x _fA, f32x _fB)
{
    return (1.0f - _fT) * _fA + _fT * _fB;
}

// Counterpart of fn_poNewInBlock: it must get the same block, or null if the object was made
// without one, because that choice decides which allocator takes the storage back. The caller's
// pointer is cleared, so a second call does nothing.
template <class T> void fn_vDeleteInBlock(T *&_rpoObject, Mem_CBlock *_poBlock)
{
    if (!_rpoObject)
        return;
    _rpoObject->~T();
    if (_poBlock)
        fn_vMemFree(_rpoObject, _poBlock);
    else
        ::operator delete(static_cast<void *>(_rpoObject));
    _rpoObject = nullptr;
}

template <class T, class... A> T *fn_poNewInBlock(Mem_CBlock *_poBlock, A &&..._roArgs)
{
    if (_poBlock)
        return new (_poBlock) T(std::forward<A>(_roArgs)...);
    // Raw storage plus construction in place matches the explicit destructor call and the plain
    // operator delete used when there is no block.
    return new (::operator new(sizeof(T))) T(std::forward<A>(_roArgs)...);
}

const f32x g_a3_fZero[3] = {0.0f, 0.0f, 0.0f};
} // namespace

f32x IRC2_fn_fRatio(f32x _fX, f32x _fA, f32x _fB)
{
    // Written as a negated comparison so that a NaN input also gives 0.
    if (!(_fX > _fA))
        return 0.0f;
    // Past this test a < x < b holds, so the division below cannot meet an empty interval even
    // when both bounds are equal.
    if (_fX >= _fB)
        return 1.0f;
    return (_fX - _fA) / (_fB - _fA);
}

// Blends three speed curves by slope: climbing reaches high pitch at a lower speed, descending at
// a higher one. At speed 12.5 on the level the ratio is 0.5, giving pitch 0.9 and volume 0.93. At
// half-slope 0.07 the same speed gives 1.2 and 1.0, and at -0.07 it gives 0.6 and 0.8.
void IRC2_fn_vEngineSound(f32x _fSpeed, f32x _fHalfSlope, f32x &_rfTargetPitch, f32x &_rfVolume)
{
    const f32x fA = IRC2_fn_fRatio(_fSpeed, 5.555556f, 19.444445f);
    const f32x fB = IRC2_fn_fRatio(_fSpeed, 2.222222f, 11.111112f);
    const f32x fC = IRC2_fn_fRatio(_fSpeed, 13.888889f, 27.777779f);
    // Both branches give fA at zero slope, so the pitch target does not jump where the road passes
    // from climb to descent.
    const f32x fK = _fHalfSlope > 0.0f ? fn_fLerp(IRC2_fn_fRatio(_fHalfSlope, 0.0f, 0.07f), fA, fB)
                                       : fn_fLerp(IRC2_fn_fRatio(_fHalfSlope, -0.07f, 0.0f), fC, fA);
    _rfTargetPitch = fn_fLerp(fK, 0.6f, 1.2f);
    // Full volume comes at pitch 1.05, which is fK = 0.75, before the pitch itself tops out at
    // 1.2.
    _rfVolume = fn_fLerp(IRC2_fn_fRatio(_rfTargetPitch, 0.6f, 1.05f), 0.8f, 1.0f);
}

// ---------------------------------------------------------------- voice pool

void IRC2_CVoicePool::m_fn_vOffer(IRC2_CCyclist *_poCyclist, f32x _fPriority)
{
    // One pass looks for the rider itself and, at the same time, for the slot to give up. An empty
    // slot is preferred to an occupied one, and among occupied slots the lowest priority is
    // chosen.
    SKept *poLowest = nullptr;
    for (SKept &roKept : m_vecKept)
    {
        if (roKept.m_poCyclist == _poCyclist)
        {
            // Returning here, even if a slot to give up was already found, keeps a rider from
            // holding two slots.
            roKept.m_fPriority = _fPriority;
            return;
        }
        if (!roKept.m_poCyclist)
        {
            if (!poLowest || poLowest->m_poCyclist)
                poLowest = &roKept;
        }
        else if (!poLowest || (poLowest->m_poCyclist && roKept.m_fPriority < poLowest->m_fPriority))
            poLowest = &roKept;
    }
    // Kept priorities date from each rider's last offer, so a newcomer may be compared with a
    // value from the previous frame. A rider displaced that way can win a slot back when its own
    // turn comes in the same pass.
    if (poLowest && (!poLowest->m_poCyclist || _fPriority >= poLowest->m_fPriority))
    {
        poLowest->m_poCyclist = _poCyclist;
        poLowest->m_fPriority = _fPriority;
    }
}

// ---------------------------------------------------------------- construction

IRC2_CSound::IRC2_CSound(IRC2_CAbstractRace *_poRace) : m_poRace(_poRace)
{
    // -1 means no channel. It is set before the device is looked at, so the arrays are valid even
    // when construction stops early.
    for (i32x i = 0; i < 10; ++i)
        m_a10_iCrowdVoices[i] = m_a10_iRiderVoices[i] = -1;
    m_poDevice = m_poRace ? m_poRace->m_fn_poGetSoundDevice() : nullptr;
    // The option is a percentage: 80 gives a factor of 0.8.
    m_fEffectVolume = RegFire1(ReadOption, 23) * 0.01f;
    Log::m_fn_poPrint("Sound Effect Volume=%f\n", m_fEffectVolume * 100.0f);
    // Without a device the voice pool and the commentary stay null; the other methods test for
    // that instead of assuming a complete object.
    if (!m_poDevice)
        return;
    // Must come first, since everything below starts a sample by its file name.
    m_fn_vLoadSamples();
    m_iHelicopterChannel = s_fn_iChannel(m_poDevice->m_fn_iPlaySampleNoLength("Helico2Interieur.ogg", 0.2f, 0.0f));
    IRC2_CWorld &roWorld = m_poRace->m_fn_roGetWorld();
    // Each vehicle's loop starts at volume 0 and its channel is stored on the vehicle, where
    // m_fn_vUpdateVehicles finds it to set pitch, place and volume.
    for (i32x j = 0; j < roWorld.m_fn_iGetNumVehicles(); ++j)
    {
        IRC2_CVehicule *poVehicle = roWorld.m_fn_poGetVehicle(j);
        const i32x iKind = poVehicle->m_fn_iGetKind();
        poVehicle->m_iSoundChannel =
            s_fn_iChannel(m_poDevice->m_fn_iPlaySampleNoLength(iKind == 0 || iKind == 1 ? "Moto.ogg" : "CarNewLoop.ogg", 0.0f, 0.0f));
        // A muted game's silent device plays nothing by choice: only a working device's refusal
        // is a fault worth the assertion.
        if (poVehicle->m_iSoundChannel < 0 && m_poDevice->m_bInitialised)
            ZV_ASSERT(0, fn_szFormat("Cannot load sound for vehicle %d\n", j));
    }
    m_fn_vCreateVoices();
    // Allocated in the race's memory block, so the destructor has to hand it back to that same
    // block.
    m_poCommentary = fn_poNewInBlock<IRC2_CSoundEventManager>(m_poRace->m_fn_poGetMemBlock(), m_poDevice);
    const f32x fComment = RegFire1(ReadOption, 25) * 0.01f;
    Log::m_fn_poPrint("Sound Comment Volume=%f\n", fComment * 100.0f);
    // Commentary volume is separate from the effect volume and is read here once;
    // m_fn_vUpdateEffectVolume does not refresh it.
    m_poDevice->m_fn_vSetTalkVolume(fComment);
}

void IRC2_CSound::m_fn_vLoadSamples()
{
    char szName[32];
    // One loop per rider voice: voice i later plays Cycle(i+1).ogg.
    for (i32x i = 1; i <= 10; ++i)
    {
        snprintf(szName, sizeof(szName), "Cycle%d.ogg", i);
        m_poDevice->m_fn_bLoadSample(szName, "./Sound/cyclists", C_uiMode3DLoop, true);
        m_poDevice->m_fn_bSetSampleMinMaxDistance(szName, 1.6f, C_fMaxDistance);
    }
    for (const SSampleGroup &roGroup : g_a5_oSamples)
        for (const char *szFile : roGroup.m_szFiles)
        {
            // Slots left out of the initialiser are null and mark the end of the group.
            if (!szFile)
                break;
            m_poDevice->m_fn_bLoadSample(szFile, roGroup.m_szFolder, roGroup.m_uiMode, true);
            // 2D samples have no place in the world, so they get no distances.
            if (roGroup.m_fMinDistance > 0.0f)
                m_poDevice->m_fn_bSetSampleMinMaxDistance(szFile, roGroup.m_fMinDistance, C_fMaxDistance);
        }
}

// Starts the crowd and rider loops once and pauses them. The updates then only move, pause and
// resume these channels, so no loop is started anew when a spectator or rider comes into range.
void IRC2_CSound::m_fn_vCreateVoices()
{
    char szName[32];
    for (i32x i = 0; i < 10; ++i)
    {
        // Ten voices share four samples. Voice 5 plays PublicLoop2 from offset 25000 and voice 9
        // the same file from 50000, so voices with the same sample do not sound in unison.
        snprintf(szName, sizeof(szName), "PublicLoop%i.ogg", i % 4 + 1);
        const i32x iChannel = s_fn_iChannel(m_poDevice->m_fn_iPlaySampleNoLength(szName, 0.58f * m_fEffectVolume, 0.0f));
        m_a10_iCrowdVoices[i] = iChannel;
        // A refused voice keeps -1 in its slot, and later code skips it.
        if (iChannel < 0)
            continue;
        m_poDevice->m_fn_vSetSoundPosition(iChannel, 25000 * (i / 4));
        m_poDevice->m_fn_vPauseSound(iChannel, 1);
        m_poDevice->m_fn_vSetSoundVolume(iChannel, 0.58f * m_fEffectVolume);
    }
    for (i32x i = 0; i < 10; ++i)
    {
        snprintf(szName, sizeof(szName), "Cycle%i.ogg", i + 1);
        const i32x iChannel = s_fn_iChannel(m_poDevice->m_fn_iPlaySampleNoLength(szName, 0.89f * m_fEffectVolume, 0.0f));
        m_a10_iRiderVoices[i] = iChannel;
        if (iChannel < 0)
            continue;
        m_poDevice->m_fn_vSetFrequency(iChannel, 44100);
        m_poDevice->m_fn_vPauseSound(iChannel, 1);
        m_poDevice->m_fn_vSetSoundVolume(iChannel, 0.89f * m_fEffectVolume);
    }
    // The size must match the rider channel array, because m_fn_vUpdateVoices uses one index for
    // both.
    m_poVoicePool = new IRC2_CVoicePool(10);
}

// The device belongs to the race and is not deleted here. It must still be alive at this point,
// since the commentary's own destructor stops its streams through it.
IRC2_CSound::~IRC2_CSound()
{
    delete m_poVoicePool;
    m_poVoicePool = nullptr;
    if (m_poDevice)
    {
        // Playing channels are stopped before the samples they play are released.
        m_poDevice->m_fn_vStopAllSounds(0.0f);
        char szName[32];
        for (i32x i = 1; i <= 10; ++i)
        {
            snprintf(szName, sizeof(szName), "Cycle%d.ogg", i);
            m_poDevice->m_fn_vReleaseSample(szName);
        }
        // Must name the same files as g_a5_oSamples.
        for (const char *szFile : {"PublicLoop1.ogg", "PublicLoop2.ogg", "PublicLoop3.ogg", "PublicLoop4.ogg", "CarNewLoop.ogg", "Moto.ogg",
                                   "BipCLM.ogg", "Helico2Interieur.ogg", "Podium.ogg", "Pluie.ogg", "Vent.ogg"})
            m_poDevice->m_fn_vReleaseSample(szFile);
    }
    fn_vDeleteInBlock(m_poCommentary, m_poRace ? m_poRace->m_fn_poGetMemBlock() : nullptr);
}

// ---------------------------------------------------------------- operations

void IRC2_CSound::m_fn_vUpdateEffectVolume()
{
    // Vehicles, crowd and riders take the new factor at their next update; rain and wind take it
    // when their level next moves by more than 0.05.
    m_fEffectVolume = RegFire1(ReadOption, 23) * 0.01f;
}

// In a race that runs too fast the event is dropped, not kept for later. An argument of 0 is sent
// on as no argument at all.
void IRC2_CSound::m_fn_vPlaySoundEvent(i32x _iEvent, i32x _iArgument)
{
    if (m_poCommentary && m_poRace && m_poRace->m_fn_fGetTimeFactor() <= C_fCommentaryMaxTimeFactor)
        m_poCommentary->m_fn_vSendEvent(_iEvent, _iArgument);
}

void IRC2_CSound::m_fn_vPlayTTStartBip()
{
    // A stricter limit than the commentary's: the beep is left out above a time factor of 1.5.
    if (!m_poCommentary || !m_poDevice || m_poRace->m_fn_fGetTimeFactor() > 1.5f)
        return;
    CSpline *poSpline = m_poRace->m_fn_poGetSpline();
    // The first race mark is taken as the start; without marks the beep sits at position 0 of the
    // spline.
    const f32x fStart = poSpline && !poSpline->m_vecRaceMarks.empty() ? poSpline->m_vecRaceMarks[0] : 0.0f;
    NiPoint3 oRight(0, 0, 0), oLeft(0, 0, 0);
    if (poSpline)
        poSpline->fnGetPositions(fStart, &oRight, &oLeft);
    // The midpoint between the two road edges, so the beep comes from the middle of the road.
    const f32x a3_fPosition[3] = {0.5f * (oRight.x + oLeft.x), 0.5f * (oRight.y + oLeft.y), 0.5f * (oRight.z + oLeft.z)};
    m_poDevice->m_fn_iPlaySample3DNoLength("BipCLM.ogg", a3_fPosition, g_a3_fZero);
}

// Silences helicopter, vehicles and riders under the podium music; crowd, rain and wind are left
// alone. The pauses last until the next full m_fn_vUpdate, which resumes vehicle and rider
// channels.
void IRC2_CSound::m_fn_vPlayPodiumSound()
{
    if (!m_poDevice)
        return;
    if (m_iHelicopterChannel >= 0)
        m_poDevice->m_fn_vPauseSound(m_iHelicopterChannel, 1);
    IRC2_CWorld &roWorld = m_poRace->m_fn_roGetWorld();
    for (i32x j = 0; j < roWorld.m_fn_iGetNumVehicles(); ++j)
        if (roWorld.m_fn_poGetVehicle(j)->m_iSoundChannel >= 0)
            m_poDevice->m_fn_vPauseSound(roWorld.m_fn_poGetVehicle(j)->m_iSoundChannel, 1);
    for (i32x iChannel : m_a10_iRiderVoices)
        if (iChannel >= 0)
            m_poDevice->m_fn_vPauseSound(iChannel, 1);
    // Keeping the channel means repeated calls do not stack a second copy of the music.
    if (m_iPodiumChannel < 0)
        m_iPodiumChannel = s_fn_iChannel(m_poDevice->m_fn_iPlaySampleNoLength("Podium.ogg", 0.75f * m_fEffectVolume, 0.0f));
}

// ---------------------------------------------------------------- per-frame update

void IRC2_CSound::m_fn_vUpdate(f32x _fDt)
{
    // 1.
    m_fn_vUpdateCommentary();
    // 2.
    const IRC2_CCamera &roCamera = m_poRace->m_oCamera;
    // The commentary step above needs a followed rider but no camera, so it runs before this test.
    // Everything below needs both the camera and the device.
    if (!roCamera.m_poCamera || !m_poDevice)
        return;
    // 3.
    m_fn_vUpdateVehicles(_fDt);
    // 4.
    m_fn_vUpdateCrowd();
    // 5.
    const f32x fRain = std::clamp(m_poRace->m_fn_fGetRainIntensity(), 0.0f, 1.0f);
    // The comparison is with the last applied level, so slow changes add up: from 0.40, a value of
    // 0.43 is ignored and 0.46 is applied. In a dry race the loop is never started.
    if (std::fabs(fRain - m_fRainLevel) > 0.05f)
    {
        if (m_iRainChannel < 0)
            m_iRainChannel = s_fn_iChannel(m_poDevice->m_fn_iPlaySampleNoLength("Pluie.ogg", fRain, 0.0f));
        if (m_iRainChannel >= 0)
            m_poDevice->m_fn_vSetSoundVolume(m_iRainChannel, fRain * m_fEffectVolume * 0.3f);
        // Stored even if the device refused the channel, so a new attempt waits for the next
        // change of level.
        m_fRainLevel = fRain;
    }
    // 6.
    CVector oWind{0.0f, 0.0f, 0.0f};
    m_poRace->m_fn_vGetWind(oWind);
    // Only the horizontal wind counts; it reaches full volume at a strength of 20.
    const f32x fWind = IRC2_fn_fRatio(std::sqrt(oWind.m_fX * oWind.m_fX + oWind.m_fY * oWind.m_fY), 0.0f, 20.0f);
    if (std::fabs(fWind - m_fWindLevel) > 0.05f)
    {
        if (m_iWindChannel < 0)
            m_iWindChannel = s_fn_iChannel(m_poDevice->m_fn_iPlaySampleNoLength("Vent.ogg", fWind, 0.0f));
        if (m_iWindChannel >= 0)
            m_poDevice->m_fn_vSetSoundVolume(m_iWindChannel, fWind * m_fEffectVolume);
        m_fWindLevel = fWind;
    }
    // 7.
    if (m_iHelicopterChannel >= 0)
        m_poDevice->m_fn_vSetSoundVolume(m_iHelicopterChannel,
                                         IRC2_fn_fRatio(roCamera.m_oEye.z - roCamera.m_oTarget.z, 8.0f, 25.0f) * m_fEffectVolume);
    // 8.
    const NiPoint3 &roPosition = roCamera.m_poCamera->GetWorldTranslate();
    const NiMatrix3 &roRotation = roCamera.m_poCamera->GetWorldRotate();
    NiPoint3 oForward, oUp;
    // Column 0 of the camera's rotation is its viewing direction and column 1 its up vector, both
    // needed by the device to orient the listener.
    roRotation.GetCol(0, oForward);
    roRotation.GetCol(1, oUp);
    oForward.Unitize();
    oUp.Unitize();
    const f32x a3_fPosition[3] = {roPosition.x, roPosition.y, roPosition.z};
    // Starting from the current place makes the first displacement zero; otherwise the jump from
    // the origin would show up as listener speed.
    if (m_bFirstListenerUpdate)
    {
        m_bFirstListenerUpdate = 0;
        std::copy(a3_fPosition, a3_fPosition + 3, m_a3_fPreviousListener);
        std::fill(m_a3_fListenerVelocity, m_a3_fListenerVelocity + 3, 0.0f);
    }
    // m_a3_fListener has to be filled before m_fn_vUpdateVoices runs, because rider priorities are
    // measured from it.
    for (i32x k = 0; k < 3; ++k)
    {
        const f32x fDisplacement = a3_fPosition[k] - m_a3_fPreviousListener[k];
        m_a3_fPreviousListener[k] = a3_fPosition[k];
        m_a3_fListener[k] = a3_fPosition[k];
        // A zero step keeps the last velocity.
        if (_fDt > 0.0f)
            m_a3_fListenerVelocity[k] = (_fDt * fDisplacement + 0.1f * 0.1f * m_a3_fListenerVelocity[k]) / (_fDt + 0.1f);
    }
    // 9.
    m_fn_vUpdateVoices();
    // 10.
    m_poDevice->m_fn_vSetListener(m_a3_fListener, m_a3_fListenerVelocity, oForward.x, oForward.y, oForward.z, oUp.x, oUp.y, oUp.z);
    // Comes after all positions and volumes of this frame have been set.
    m_poDevice->m_fn_vUpdate(_fDt);
    if (m_poCommentary)
        m_poCommentary->m_fn_vUpdate(_fDt);
}

void IRC2_CSound::m_fn_vUpdateVehicles(f32x _fDt)
{
    IRC2_CWorld &roWorld = m_poRace->m_fn_roGetWorld();
    NiNode *poRoot = roWorld.m_fn_spGetVehiclesRoot();
    // With the vehicles hidden or absent, their channels keep the settings of the last update.
    if (!poRoot || poRoot->GetAppCulled())
        return;
    for (i32x j = 0; j < roWorld.m_fn_iGetNumVehicles(); ++j)
    {
        IRC2_CVehicule *poVehicle = roWorld.m_fn_poGetVehicle(j);
        if (poVehicle->m_iSoundChannel < 0)
            continue;
        const f32x fSlope = IRC2_CWorld::s_fn_fGetHalfSlope(poVehicle->m_fPosition);
        NiPoint3 oPoint;
        NiMatrix3 oRotation;
        IRC2_CWorld::s_fn_vGetSplineTransform(1.0f, oPoint, oRotation, poVehicle->m_fPosition, poVehicle->m_fLine, 0.4f, 0.0f);
        // Guards the division. During a zero step the speed used for the engine stays as it was.
        if (_fDt > 0.0f)
        {
            const f32x fMeasured = (poVehicle->m_fSpeed - poVehicle->m_fSoundPreviousSpeed) / _fDt;
            // Moves a third of the gap per second toward the measured value: a step of 0.03 closes
            // 1 % of it. Capping the step at 3 makes the factor at most 1, so it cannot overshoot.
            poVehicle->m_fSoundAcceleration += (fMeasured - poVehicle->m_fSoundAcceleration) * std::min(_fDt, 3.0f) / 3.0f;
            poVehicle->m_fSoundPreviousSpeed = poVehicle->m_fSpeed;
            poVehicle->m_fSoundSpeed = poVehicle->m_fSpeed;
        }
        f32x fTarget = 0.0f, fVolume = 0.0f;
        IRC2_fn_vEngineSound(poVehicle->m_fSoundSpeed, fSlope, fTarget, fVolume);
        // The same kind of easing, at 0.4 of the gap per second. From 0.6 toward 1.2, a step of
        // 0.05 gives 0.612. The cap of 2.5 makes the largest factor exactly 1, and a negative step
        // counts as 0.
        poVehicle->m_fSoundPitch += (fTarget - poVehicle->m_fSoundPitch) * std::min(std::max(_fDt, 0.0f), 2.5f) * 0.4f;
        const f32x a3_fPosition[3] = {oPoint.x, oPoint.y, oPoint.z};
        // Pitch 1.0 corresponds to a playback rate of 44100.
        m_poDevice->m_fn_vSetFrequency(poVehicle->m_iSoundChannel, i32x(poVehicle->m_fSoundPitch * 44100.0f));
        m_poDevice->m_fn_vSet3DAttributes(poVehicle->m_iSoundChannel, a3_fPosition, g_a3_fZero);
        m_poDevice->m_fn_vPauseSound(poVehicle->m_iSoundChannel, 0);
        m_poDevice->m_fn_vSetSoundVolume(poVehicle->m_iSoundChannel, fVolume * m_fEffectVolume * 1.0f);
    }
}

// Hands the ten crowd voices to the nearest spectators, nearest first. Voices are reassigned from
// scratch at each call, so a channel may move from one spectator to another.
void IRC2_CSound::m_fn_vUpdateCrowd()
{
    NiNode *poNode = RoadBorderAudienceControler::s_fn_pkGetCurrentNode();
    RoadBorderAudienceControler *poControler =
        poNode ? static_cast<RoadBorderAudienceControler *>(poNode->GetController(&RoadBorderAudienceControler::ms_RTTI)) : nullptr;
    if (!poControler || !poControler->m_QTAudience || !poControler->m_QTAudience->m_poRoot)
        return;
    // A box 30 m either side of the camera in x and y stands for its culling planes.
    const NiPoint3 &roCamera = m_poRace->m_oCamera.m_poCamera->GetWorldTranslate();
    CQuadTreeCuller oCuller;
    oCuller.m_kPosition = roCamera;
    oCuller.m_a6_kPlanes[0] = NiPlane(NiPoint3(1, 0, 0), roCamera.x - 30.0f);
    // Upper limits use a reversed normal and a negated constant. With the camera at x = 100 the
    // first plane keeps x >= 70 and this one keeps x <= 130.
    oCuller.m_a6_kPlanes[1] = NiPlane(NiPoint3(-1, 0, 0), -(roCamera.x + 30.0f));
    oCuller.m_a6_kPlanes[2] = NiPlane(NiPoint3(0, 1, 0), roCamera.y - 30.0f);
    oCuller.m_a6_kPlanes[3] = NiPlane(NiPoint3(0, -1, 0), -(roCamera.y + 30.0f));
    // Binary 1111: the four planes filled in above are active, and the last two, left unset, are
    // not.
    oCuller.m_uiActiveMask = 15;
    std::vector<CQuadTreeCollected> vecFound;
    poControler->m_QTAudience->fnCollectByDistance(poControler->m_QTAudience->m_poRoot, oCuller, vecFound);
    // Spectators at equal distance keep their collection order.
    std::stable_sort(vecFound.begin(), vecFound.end(), [](const CQuadTreeCollected &_roA, const CQuadTreeCollected &_roB) {
        return _roA.m_fSquaredDistance < _roB.m_fSquaredDistance;
    });
    const RoadBorderAudienceData *poData = poControler->fnGetQuadTree();
    i32x n = 0;
    for (const CQuadTreeCollected &roFound : vecFound)
    {
        if (n >= 10)
            break;
        // A payload that does not index the audience list is passed over without using up a voice.
        if (!poData || roFound.m_iPayload < 0 || size_t(roFound.m_iPayload) >= poData->m_vecAudience.size())
            continue;
        const NiPoint3 oPosition = poData->m_vecAudience[size_t(roFound.m_iPayload)].fnGetPosition();
        // The voice is counted before its channel is checked, so a refused channel leaves that
        // spectator silent and the next one takes the next voice.
        const i32x iChannel = m_a10_iCrowdVoices[n++];
        if (iChannel < 0)
            continue;
        const f32x a3_fPosition[3] = {oPosition.x, oPosition.y, oPosition.z};
        m_poDevice->m_fn_vSet3DAttributes(iChannel, a3_fPosition, g_a3_fZero);
        m_poDevice->m_fn_vPauseSound(iChannel, 0);
        m_poDevice->m_fn_vSetSoundVolume(iChannel, 0.58f * m_fEffectVolume);
    }
    // Goes on from the first unused voice: with six spectators found, voices 6 to 9 are paused.
    for (; n < 10; ++n)
        if (m_a10_iCrowdVoices[n] >= 0)
            m_poDevice->m_fn_vPauseSound(m_a10_iCrowdVoices[n], 1);
}

void IRC2_CSound::m_fn_vUpdateVoices()
{
    if (!m_poVoicePool)
        return;
    const i32x iRiders = m_poRace->m_fn_iGetNumCyclists();
    // As many steps as riders, with a wrapping cursor, so each rider is offered once per update.
    for (i32x i = 0; i < iRiders; ++i)
    {
        // The cursor can also lie past the end when the number of riders has fallen since the last
        // update.
        if (m_poVoicePool->m_iCursor >= iRiders || m_poVoicePool->m_iCursor < 0)
            m_poVoicePool->m_iCursor = 0;
        IRC2_CCyclist *poCyclist = m_poRace->m_fn_poGetCyclist(m_poVoicePool->m_iCursor++);
        const f32x fX = poCyclist->m_a3_fWorldPosition[0] - m_a3_fListener[0];
        const f32x fY = poCyclist->m_a3_fWorldPosition[1] - m_a3_fListener[1];
        // The same 0.4 is added where the sound is placed below, so the priority reflects the
        // distance to the actual source.
        const f32x fZ = poCyclist->m_a3_fWorldPosition[2] + 0.4f - m_a3_fListener[2];
        // Falls with the square of the distance: 1 at the listener, 0.1 at 3 m. It stays above 0
        // and needs no square root.
        m_poVoicePool->m_fn_vOffer(poCyclist, 1.0f / (1.0f + fX * fX + fY * fY + fZ * fZ));
    }
    const f32x fTimeFactor = m_poRace->m_fn_fGetTimeFactor();
    for (i32x k = 0; k < m_poVoicePool->m_fn_iGetNumVoices(); ++k)
    {
        IRC2_CCyclist *poCyclist = m_poVoicePool->m_fn_poGetKept(k);
        const i32x iChannel = m_a10_iRiderVoices[k];
        if (!poCyclist || iChannel < 0)
            continue;
        const f32x a3_fPosition[3] = {poCyclist->m_a3_fWorldPosition[0], poCyclist->m_a3_fWorldPosition[1],
                                      poCyclist->m_a3_fWorldPosition[2] + 0.4f};
        m_poDevice->m_fn_vSet3DAttributes(iChannel, a3_fPosition, g_a3_fZero);
        // Silent while race time stands still. Otherwise the freewheel grows with speed up to
        // 1.388889: half that speed gives a factor of 0.46 before the effect volume.
        const f32x fVolume = fTimeFactor == 0.0f ? 0.0f : IRC2_fn_fRatio(poCyclist->m_fSpeed, 0.0f, 1.388889f) * m_fEffectVolume * 0.92f;
        m_poDevice->m_fn_vSetSoundVolume(iChannel, fVolume);
        m_poDevice->m_fn_vPauseSound(iChannel, 0);
    }
}

// ---------------------------------------------------------------- commentary

void IRC2_CSound::m_fn_vUpdateIntroduction()
{
    // Set before anything can return, so the introduction is tried once; events dropped for a high
    // time factor are not repeated.
    m_bIntroductionDone = 1;
    // A stage whose first profile sound has "Depart" in its file name brings its own opening, and
    // the general one is skipped.
    StageData *poStage = m_poRace->m_fn_poGetStage();
    // A stage without profile sounds has no first sound to read: it gets the introduction.
    if (poStage && !poStage->fnGetSounds().empty() && poStage->fnGetSounds()[0] &&
        strstr(poStage->fnGetSounds()[0]->fnGetFile(), "Depart"))
        return;
    DBS_CDatabase *poDatabase = m_poRace->m_fn_poGetClientDatabase();
    const i32x iKey = m_poRace->m_fn_iGetStageKey();
    m_fn_vPlaySoundEvent(62, 0);
    const i32x iRelief = IRC2_fn_iGetClientInt(poDatabase, iKey, 0x9506);
    // Paved sections take precedence over the relief value, and at most one of these four events
    // is sent.
    if (poStage && poStage->fnHasPavedSections())
        m_fn_vPlaySoundEvent(82, 0);
    else if (iRelief == 1)
        m_fn_vPlaySoundEvent(83, 0);
    else if (iRelief == 2)
        m_fn_vPlaySoundEvent(84, 0);
    else if (iRelief == 4)
        m_fn_vPlaySoundEvent(80, 0);
    const i32x iWeather = IRC2_fn_iGetClientInt(poDatabase, iKey, 0x951E);
    const i32x iTemperature = IRC2_fn_iGetClientInt(poDatabase, iKey, 0x951F);
    // Only this weather value looks at the temperature: 29 sends event 65 and 30 sends event 66.
    if (iWeather == 1)
        m_fn_vPlaySoundEvent(iTemperature >= 30 ? 66 : 65, 0);
    else if (iWeather == 4)
        m_fn_vPlaySoundEvent(63, 0);
    else if (iWeather == 5)
        m_fn_vPlaySoundEvent(64, 0);
}

// Not a pure query: it advances the timers and the climb flag. A returned comment counts as given
// even if m_fn_vPlaySoundEvent then drops it.
std::vector<i32x> IRC2_CSound::m_fn_vecSituationComments(const IRC2_SSituation &_roSituation)
{
    std::vector<i32x> vecEvents;
    const f32x fNow = _roSituation.m_fRaceTime;
    // Tests and restarts a timer in one go, so it must be called last in a condition, once
    // everything else holds. Timers start at 0: at race time 119 the answer is no, at 120 it is
    // yes.
    auto fn_bEvery120 = [fNow](f32x &_rfLast) {
        if (_rfLast + 120.0f > fNow)
            return false;
        _rfLast = fNow;
        return true;
    };
    // An unknown zone type becomes 3, which keeps the index into the four-element zone arrays
    // valid.
    const i32x iType = _roSituation.m_iZoneType >= 0 && _roSituation.m_iZoneType < 4 ? _roSituation.m_iZoneType : 3;
    const f32x fGradient = _roSituation.m_fGradient;
    if (_roSituation.m_iRelief == 4)
    {
        if (fGradient <= -7.0f && iType == eZoneType_Descent && _roSituation.m_a4_iZonesSoFar[eZoneType_Descent] >= 1)
        {
            if (fn_bEvery120(m_fLastDescentComment))
                vecEvents.push_back(90);
        }
        else if (fGradient >= 7.0f && iType == eZoneType_Climb && _roSituation.m_a4_iZonesAfter[iType] == 1 && !m_bSteepClimbCommented)
        {
            m_bSteepClimbCommented = 1;
            vecEvents.push_back(88);
        }
    }
    // Independent of the relief, so a steep climb can give 88 and 92 in the same call.
    if (fGradient >= 10.0f && fn_bEvery120(m_fLastSteepnessComment))
        vecEvents.push_back(92);
    if (iType == eZoneType_Flat && _roSituation.m_bPaved && fn_bEvery120(m_fLastCobblesComment))
        vecEvents.push_back(95);
    return vecEvents;
}

void IRC2_CSound::m_fn_vUpdateCommentary()
{
    IRC2_CCyclist *poTarget = m_poRace->m_oCamera.m_poTarget;
    CSpline *poSpline = m_poRace->m_fn_poGetSpline();
    if (!poTarget || !poSpline || !m_poCommentary)
        return;
    // 1.
    if (!m_bIntroductionDone)
        m_fn_vUpdateIntroduction();
    // 2.
    if (m_poRace->m_fn_iGetStageType() == 1)
    {
        // Without zone information the type stays flat and the counts stay zero, which rules out
        // the climb and descent comments.
        IRC2_SSituation oSituation;
        const f32x fPosition = poTarget->m_fPosition;
        eZoneType eType = eZoneType_Flat;
        f32x fToEnd = 0.0f;
        f32x a4_fAhead[4] = {};
        if (CSplineInfo *poZones = m_poRace->m_fn_poGetZoneInfo())
            poZones->m_fn_vGetZoneInfos(fPosition, &eType, &fToEnd, oSituation.m_a4_iZonesAfter, a4_fAhead, oSituation.m_a4_iZonesSoFar);
        oSituation.m_iZoneType = i32x(eType);
        // The spline's slope is twice the gradient: 0.14 becomes 7 percent.
        oSituation.m_fGradient = 0.5f * poSpline->fnGetSlope(fPosition) * 100.0f;
        oSituation.m_iRelief = IRC2_fn_iGetClientInt(m_poRace->m_fn_poGetClientDatabase(), m_poRace->m_fn_iGetStageKey(), 0x9506);
        oSituation.m_bPaved = poSpline->fnIsPaved(fPosition);
        oSituation.m_fRaceTime = m_poRace->m_fn_fGetRaceTime();
        for (i32x iEvent : m_fn_vecSituationComments(oSituation))
            m_fn_vPlaySoundEvent(iEvent, 0);
    }
    // 3.
    StageData *poStage = m_poRace->m_fn_poGetStage();
    // Nothing is marked as played here, so profile sounds passed at high speed are still played,
    // in order, once the race slows down.
    if (!poStage || m_poRace->m_fn_fGetTimeFactor() > C_fCommentaryMaxTimeFactor)
        return;
    const std::vector<CStageSoundPtr> &rvecSounds = poStage->fnGetSounds();
    // Growing the list keeps the flags already set; new entries start as not played.
    m_vecProfileSoundPlayed.resize(rvecSounds.size(), 0);
    for (size_t i = 0; i < rvecSounds.size(); ++i)
    {
        // Finds the first sound not yet played, and the loop ends with that one. At most one sound
        // starts per update, and a later entry waits for the earlier ones even if the rider has
        // passed it.
        if (m_vecProfileSoundPlayed[i])
            continue;
        if (!rvecSounds[i])
        {
            ZV_ASSERT(0, "NULL commentary pointer");
            return;
        }
        if (poTarget->m_fPosition > rvecSounds[i]->fnGetPosition())
        {
            m_poCommentary->m_fn_bPlayNamedSound(rvecSounds[i]->fnGetFile());
            // Set whether or not the sound could be played, so a missing file is not searched for
            // again in each frame.
            m_vecProfileSoundPlayed[i] = 1;
        }
        return;
    }
}
