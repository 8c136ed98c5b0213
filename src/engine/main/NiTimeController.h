// The time-controller base: the controller list's next link, the target, and the turning of
// application time into the controller's own time (frequency, phase, start time, key range,
// cycle type, direction), with the common fields' streaming, cloning and comparison.
#pragma once
#include "engine/main/NiObject.h"
#include <cfloat>

class NiObjectNET;

class NiTimeController : public NiObject
{
    NiDeclareRTTI;

public:
    enum AnimType
    {
        APP_TIME = 0,
        APP_INIT = 1,
    };
    enum CycleType
    {
        LOOP = 0,
        REVERSE = 1,
        CLAMP = 2,
    };

    // Flag bits.
    static constexpr ui16x ANIMTYPE_MASK = 0x0001;
    static constexpr ui16x CYCLETYPE_MASK = 0x0006;
    static constexpr ui16x CYCLETYPE_POS = 1;
    static constexpr ui16x ACTIVE_MASK = 0x0008;
    static constexpr ui16x DIRECTION_MASK = 0x0010;
    static constexpr ui16x DERIVED_MASK = 0x0020;

    NiTimeController();
    ~NiTimeController() override;

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void PostLinkObject(NiStream &_rkStream) override;
    // The controller and, through the next links, the rest of the list.
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;

    virtual void Start(f32x _fTime);
    virtual void Stop();
    virtual void Update(f32x _fTime) = 0;
    virtual void SetTarget(NiObjectNET *_pkTarget);
    virtual bool AffectsTransform() const;
    virtual bool AffectsVertices() const;
    virtual f32x ToControllerTime(f32x _fTime);
    // Called by geometry just before it is drawn.
    virtual void BeforeDisplay();
    virtual bool IsStreamable() const;
    virtual bool AcceptsTarget(NiObjectNET *_pkTarget) = 0;
    // A load failed between linking and post-linking: drops the links that may close a loop
    // of references before the post-link checks cut it (the next controller; the keyframe
    // manager's sequences too), so that the discarded objects are freed.
    virtual void DropLoadLinks() { m_spNext = nullptr; }
    // The update gate of the controllers: true when the controller must not update at this
    // time (inactive, or neither the time nor the controller time moved, unless forced).
    // Otherwise the controller time it computed is kept (GetControllerTime).
    bool SkipUpdate(f32x _fTime);

    // Start on every controller of the object, in list order; for a scene object also on its
    // properties' controllers and, for a node, on its subtree.
    static void StartAnimations(NiObjectNET *_pkObject, f32x _fTime);

    NiTimeController *GetNext() const { return m_spNext; }
    void SetNext(NiTimeController *_pkNext) { m_spNext = _pkNext; }
    NiObjectNET *GetTarget() const { return m_pTarget; }

    ui16x GetFlags() const { return m_usFlags; }
    void SetFlags(ui16x _usFlags) { m_usFlags = _usFlags; }
    AnimType GetAnimType() const { return AnimType(m_usFlags & ANIMTYPE_MASK); }
    void SetAnimType(AnimType _eType) { m_usFlags = ui16x((m_usFlags & ~ANIMTYPE_MASK) | _eType); }
    CycleType GetCycleType() const { return CycleType((m_usFlags & CYCLETYPE_MASK) >> CYCLETYPE_POS); }
    void SetCycleType(CycleType _eType)
    {
        m_usFlags = ui16x((m_usFlags & ~CYCLETYPE_MASK) | ((ui16x(_eType) << CYCLETYPE_POS) & CYCLETYPE_MASK));
    }
    bool GetActive() const { return (m_usFlags & ACTIVE_MASK) != 0; }
    void SetActive(bool _bActive) { SetBit(ACTIVE_MASK, _bActive); }
    bool GetPlayBackwards() const { return (m_usFlags & DIRECTION_MASK) != 0; }
    void SetPlayBackwards(bool _bBackwards) { SetBit(DIRECTION_MASK, _bBackwards); }

    f32x GetFrequency() const { return m_fFrequency; }
    void SetFrequency(f32x _fFrequency) { m_fFrequency = _fFrequency; }
    f32x GetPhase() const { return m_fPhase; }
    void SetPhase(f32x _fPhase) { m_fPhase = _fPhase; }
    f32x GetBeginKeyTime() const { return m_fLoKeyTime; }
    void SetBeginKeyTime(f32x _fTime) { m_fLoKeyTime = _fTime; }
    f32x GetEndKeyTime() const { return m_fHiKeyTime; }
    void SetEndKeyTime(f32x _fTime) { m_fHiKeyTime = _fTime; }
    f32x GetStartTime() const { return m_fStartTime; }
    f32x GetLastTime() const { return m_fLastTime; }
    f32x GetScaledTime() const { return m_fScaledTime; }
    // The time the controller's values are taken at (the last SkipUpdate that let it run).
    f32x GetControllerTime() const { return m_fControllerTime; }
    void SetControllerTime(f32x _fTime) { m_fControllerTime = _fTime; }
    bool GetForceUpdate() const { return m_bForceUpdate; }
    void SetForceUpdate(bool _bForce) { m_bForceUpdate = _bForce; }
    // The flags as the file stored them, for derived classes reading files before 10.0.1.2.
    ui16x GetStreamedFlags() const { return m_usStreamedFlags; }

    // The scaled-time computation behind ToControllerTime, through the process-wide cache.
    static f32x ComputeScaledTime(CycleType _eCycle, bool _bBackwards, f32x _fLo, f32x _fHi, f32x _fScaled);

protected:
    void CopyMembers(NiTimeController *_pkClone, NiCloningProcess &_rkCloning);
    void SetBit(ui16x _usMask, bool _bOn) { m_usFlags = ui16x(_bOn ? (m_usFlags | _usMask) : (m_usFlags & ~_usMask)); }

    ui16x m_usFlags;
    ui16x m_usStreamedFlags;
    f32x m_fFrequency;
    f32x m_fPhase;
    f32x m_fLoKeyTime;
    f32x m_fHiKeyTime;
    f32x m_fStartTime;
    f32x m_fLastTime;
    f32x m_fScaledTime;
    f32x m_fControllerTime;
    // Kept for derived classes; the base neither streams, copies nor uses them.
    f32x m_fWeightedLastTime;
    bool m_bForceUpdate;
    bool m_bManagerControlled;
    NiObjectNET *m_pTarget;
    NiPointer<NiTimeController> m_spNext;
};

typedef NiPointer<NiTimeController> NiTimeControllerPtr;
