// Look-at animation: an object turned so that one of its axes points at another scene object.
// The interpolator adds an animated translation, roll and scale from sub-interpolators; the
// older controller writes the aiming rotation straight into its target.
#pragma once
#include "engine/animation/NiInterpolator.h"
#include "engine/main/NiAVObject.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiTimeController.h"

class NiLookAtFlags
{
public:
    static constexpr ui16x FLIP_MASK = 0x0001;
    static constexpr ui16x AXIS_MASK = 0x0006;
    static constexpr ui16x AXIS_POS = 1;

    enum Axis : ui16x
    {
        X = 0,
        Y = 1,
        Z = 2,
    };

    static ui16x Make(Axis _eAxis, bool _bFlip)
    {
        return ui16x(((ui16x(_eAxis) << AXIS_POS) & AXIS_MASK) | (_bFlip ? FLIP_MASK : 0));
    }
};

// The local rotation that aims an object at world position _rkObject towards _rkLookAt
// under a parent (or none). False, with the identity, when the two are too close to give a
// direction (or the axis bits name no axis).
bool NiComputeLookAtRotation(const NiPoint3 &_rkObject, const NiPoint3 &_rkLookAt, const NiAVObject *_pkParent,
                             ui16x _usFlags, NiMatrix3 &_rkRotate);

// True when _pkTarget is _pkFrom or an input of it, through look-at sub-interpolators and
// blend entries; a chain too deep to follow counts as reaching it.
bool NiInterpolatorReaches(NiInterpolator *_pkFrom, const NiInterpolator *_pkTarget);

class NiLookAtInterpolator : public NiInterpolator
{
    NiDeclareRTTI;

public:
    enum SubInterp
    {
        TRANSLATE = 0,
        ROLL = 1,
        SCALE = 2,
        SUB_COUNT = 3,
    };

    NiLookAtInterpolator() = default;
    NiLookAtInterpolator(NiAVObject *_pkLookAt, NiLookAtFlags::Axis _eAxis, bool _bFlip);
    ~NiLookAtInterpolator() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;

    using NiInterpolator::Update;
    bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiQuatTransform &_rkValue) override;
    bool IsTransformValueSupported() const override { return true; }
    void Collapse() override;
    void GetActiveTimeRange(f32x &_rfBeginKeyTime, f32x &_rfEndKeyTime) const override;
    void GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime) override;
    NiInterpolator *GetSequenceInterpolator(f32x _fStartTime, f32x _fEndTime) override;
    // The look-at target by its stored name; true when there is one.
    bool ResolveDependencies(NiAVObjectPalette *_pkPalette) override;
    // Keeps the target's name and lets the target go.
    bool SetUpDependencies() override;
    // The look-at target moves on its own: every update recomputes.
    bool AlwaysUpdate() const override { return true; }

    ui16x GetFlags() const { return m_usFlags; }
    void SetFlags(ui16x _usFlags) { m_usFlags = _usFlags; }
    NiAVObject *GetLookAt() const { return m_pkLookAt; }
    void SetLookAt(NiAVObject *_pkLookAt) { m_pkLookAt = _pkLookAt; }
    const char *GetLookAtName() const { return m_pcLookAtName; }
    NiInterpolator *GetSubInterpolator(SubInterp _eSub) const { return m_aspInterps[_eSub]; }
    void SetSubInterpolator(SubInterp _eSub, NiInterpolator *_pkInterp) { m_aspInterps[_eSub] = _pkInterp; }
    const NiQuatTransform &GetTransformValue() const { return m_kTransformValue; }

    static NiObject *CreateObject() { return new NiLookAtInterpolator; }

private:
    void SetLookAtName(const char *_pcName);
    bool Fail(NiQuatTransform &_rkValue);

    ui16x m_usFlags = 0;
    NiAVObject *m_pkLookAt = nullptr;
    char *m_pcLookAtName = nullptr;
    NiQuatTransform m_kTransformValue;
    NiInterpolatorPtr m_aspInterps[SUB_COUNT];
};

typedef NiPointer<NiLookAtInterpolator> NiLookAtInterpolatorPtr;

class NiLookAtController : public NiTimeController
{
    NiDeclareRTTI;

public:
    NiLookAtController() = default;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    void Update(f32x _fTime) override;
    bool AffectsTransform() const override { return true; }
    bool AcceptsTarget(NiObjectNET *_pkTarget) override { return NiIsKindOf<NiAVObject>(_pkTarget); }

    ui16x GetLookAtFlags() const { return m_usLookAtFlags; }
    void SetLookAtFlags(ui16x _usFlags) { m_usLookAtFlags = _usFlags; }
    NiAVObject *GetLookAt() const { return m_pkLookAt; }
    void SetLookAt(NiAVObject *_pkLookAt) { m_pkLookAt = _pkLookAt; }

    static NiObject *CreateObject() { return new NiLookAtController; }

private:
    ui16x m_usLookAtFlags = 0;
    // The scene owns it.
    NiAVObject *m_pkLookAt = nullptr;
};

typedef NiPointer<NiLookAtController> NiLookAtControllerPtr;
