// The emitter controller: how many particles an emitter makes since the last update, and of
// which ages, from a birth-rate interpolator and an emitter-active interpolator; and the key
// data in which older files kept both curves.
#pragma once
#include "engine/animation/NiAnimationKey.h"
#include "engine/particle/NiPSysModifierCtlr.h"
#include <vector>

class NiPSysEmitterCtlrData : public NiObject
{
    NiDeclareRTTI;

public:
    NiPSysEmitterCtlrData();
    ~NiPSysEmitterCtlrData() override;

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysEmitterCtlrData; }

    // Takes the keys over (float keys, then boolean keys).
    void SetBirthRateKeys(NiAnimationKey *_pkKeys, ui32x _uiCount, NiAnimationKey::KeyType _eType);
    void SetActiveKeys(NiAnimationKey *_pkKeys, ui32x _uiCount, NiAnimationKey::KeyType _eType);
    // Hands the keys to the caller and forgets them.
    NiAnimationKey *DetachBirthRateKeys(ui32x &_ruiCount, NiAnimationKey::KeyType &_reType);
    NiAnimationKey *DetachActiveKeys(ui32x &_ruiCount, NiAnimationKey::KeyType &_reType);
    ui32x GetNumBirthRateKeys() const { return m_uiNumBirthRateKeys; }
    ui32x GetNumActiveKeys() const { return m_uiNumActiveKeys; }

protected:
    ui32x m_uiNumBirthRateKeys;
    NiAnimationKey *m_pkBirthRateKeys;
    NiAnimationKey::KeyType m_eBirthRateKeyType;
    ui8x m_ucBirthRateKeySize;
    ui32x m_uiNumActiveKeys;
    NiAnimationKey *m_pkActiveKeys;
    NiAnimationKey::KeyType m_eActiveKeyType;
    ui8x m_ucActiveKeySize;
};

class NiPSysEmitterCtlr : public NiPSysModifierCtlr
{
    NiDeclareRTTI;

public:
    enum
    {
        BIRTHRATE_INDEX = 0,
        EMITTERACTIVE_INDEX = 1
    };

    NiPSysEmitterCtlr();
    ~NiPSysEmitterCtlr() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    // Old files: the key data becomes the two interpolators and is given up.
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    static NiObject *CreateObject() { return new NiPSysEmitterCtlr; }

    void Stop() override;
    void Update(f32x _fTime) override;

    ui16x GetInterpolatorCount() const override { return 2; }
    const char *GetInterpolatorID(ui16x _usIndex) override;
    // Ignores case.
    ui16x GetInterpolatorIndex(const char *_pcID) const override;
    NiInterpolator *GetInterpolator(ui16x _usIndex) const override;
    void SetInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) override;
    void ResetTimeExtrema() override;
    NiInterpolator *CreatePoseInterpolator(ui16x _usIndex) override;
    void SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) override;
    NiBlendInterpolator *CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool _bAccumulate, f32x _fWeightThreshold,
                                                 ui8x _ucArraySize) override;
    void GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime) override;
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x _usIndex) const override;

    // The key interpolators in charge: the interpolator itself, or a blend's heaviest entry.
    NiInterpolator *GetBirthRateInterpolator() const;
    NiInterpolator *GetVisibilityInterpolator() const;
    NiInterpolator *GetVisibilityInterpolatorSlot() const { return m_spVisibilityInterpolator; }
    f32x GetLastScaledTime() const { return m_fLastScaledTime; }

    static const f32x INVALID;

protected:
    bool ModifierIsCorrectType(NiPSysModifier *_pkModifier) const override;
    // One run's emission: particle k of the run is born k / rate after the run start; its age
    // is taken at the end of the window.
    void Emit(f32x _fEmitTime, f32x _fWindowEnd, f32x _fFrom, f32x _fRunStart, f32x _fRunEnd, f32x _fRate);
    void UpdatePosed(f32x _fT, f32x _fLast, NiInterpolator *_pkBirthRate);
    void UpdateKeyed(f32x _fT, f32x _fLast, NiInterpolator *_pkVisibility, NiInterpolator *_pkBirthRate);

    NiInterpolatorPtr m_spVisibilityInterpolator;
    NiInterpolator *m_pkLastBirthRateInterp;
    f32x m_fLastScaledTime;
    bool m_bLastActive;
    std::vector<f32x> m_kParticleAges;
};

typedef NiPointer<NiPSysEmitterCtlr> NiPSysEmitterCtlrPtr;
