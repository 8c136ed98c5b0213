// Controllers that take their values from interpolators: the common base (interpolator
// slots, posed and blending interpolators, the manager-controlled flag), the one-interpolator
// base, the bool, float and point bases that fix the value type, the extra-data base and the
// material alpha controller.
#pragma once
#include "engine/animation/NiBlendInterpolator.h"
#include "engine/animation/NiValueInterpolators.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiTimeController.h"

// Cuts a controller chain that loops back to this controller, failing the load. Controllers
// whose later links may fail call it right after the time controller's links: a load that
// fails while linking never reaches the check after linking.
void NiCutLoopingControllerChain(NiTimeController *_pkController, NiStream &_rkStream);

class NiInterpController : public NiTimeController
{
    NiDeclareRTTI;

public:
    static constexpr ui16x MANAGER_CONTROLLED_MASK = 0x0020;
    static constexpr ui16x INVALID_INDEX = 0xFFFF;

    NiInterpController();

    // Abstract: a clone of the base is the object itself.
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    virtual ui16x GetInterpolatorCount() const = 0;
    virtual const char *GetInterpolatorID(ui16x _usIndex) = 0;
    virtual ui16x GetInterpolatorIndex(const char *_pcID) const = 0;
    virtual NiInterpolator *GetInterpolator(ui16x _usIndex) const = 0;
    virtual void SetInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) = 0;
    virtual void ResetTimeExtrema();
    // Names the animated item for sequences (null: the controller's class is enough).
    virtual const char *GetCtlrID();
    // The caller takes the reference of what the Create functions return.
    virtual NiInterpolator *CreatePoseInterpolator(ui16x _usIndex) = 0;
    virtual void SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) = 0;
    virtual NiBlendInterpolator *CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool _bAccumulate,
                                                         f32x _fWeightThreshold, ui8x _ucArraySize) = 0;
    virtual void GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime) = 0;
    virtual bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x _usIndex) const = 0;

    bool GetManagerControlled() const { return (m_usFlags & MANAGER_CONTROLLED_MASK) != 0; }
    void SetManagerControlled(bool _bOn) { SetBit(MANAGER_CONTROLLED_MASK, _bOn); }

protected:
    // Steps 1 and 2 of every interpolator-driven update: true when the value is to be asked
    // for; the time to ask at is then GetControllerTime().
    bool BeginUpdate(f32x _fTime, NiInterpolator *_pkInterpolator);
};

typedef NiPointer<NiInterpController> NiInterpControllerPtr;

class NiSingleInterpController : public NiInterpController
{
    NiDeclareRTTI;

public:
    ~NiSingleInterpController() override;

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;

    bool AcceptsTarget(NiObjectNET *_pkTarget) override { return InterpTargetIsCorrectType(_pkTarget); }
    ui16x GetInterpolatorCount() const override { return 1; }
    const char *GetInterpolatorID(ui16x) override { return nullptr; }
    ui16x GetInterpolatorIndex(const char *) const override { return 0; }
    NiInterpolator *GetInterpolator(ui16x) const override { return m_spInterpolator; }
    void SetInterpolator(NiInterpolator *_pkInterpolator, ui16x) override { m_spInterpolator = _pkInterpolator; }
    void ResetTimeExtrema() override;
    void GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime) override;

    virtual bool InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const = 0;

    NiInterpolator *GetInterpolator() const { return m_spInterpolator; }
    void SetInterpolator(NiInterpolator *_pkInterpolator) { m_spInterpolator = _pkInterpolator; }

protected:
    void CopyMembers(NiSingleInterpController *_pkClone, NiCloningProcess &_rkCloning);
    // Files before interpolators: the controller's key-data link becomes an interpolator
    // over that data, collapsed. Each class reads the link where its form has it.
    static bool HasOldKeyDataLink(NiStream &_rkStream);
    template <class DATA, class INTERP>
    void LinkOldKeyData(NiStream &_rkStream)
    {
        DATA *pkData = _rkStream.GetObjectFromLinkIDAs<DATA>();
        if (!pkData)
            return;
        m_spInterpolator = new INTERP(pkData);
        m_spInterpolator->Collapse();
    }
    // The value at the controller time, when there is an interpolator that gives one.
    template <class V>
    bool SampleValue(V &_rkValue)
    {
        return m_spInterpolator && m_spInterpolator->Update(m_fControllerTime, m_pTarget, _rkValue);
    }

    NiInterpolatorPtr m_spInterpolator;
};

typedef NiPointer<NiSingleInterpController> NiSingleInterpControllerPtr;

class NiBoolInterpController : public NiSingleInterpController
{
    NiDeclareRTTI;

public:
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    NiInterpolator *CreatePoseInterpolator(ui16x _usIndex) override;
    void SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) override;
    NiBlendInterpolator *CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool _bAccumulate,
                                                 f32x _fWeightThreshold, ui8x _ucArraySize) override;
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x _usIndex) const override;
    virtual void GetTargetBoolValue(bool &_rbValue) = 0;
};

class NiFloatInterpController : public NiSingleInterpController
{
    NiDeclareRTTI;

public:
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    NiInterpolator *CreatePoseInterpolator(ui16x _usIndex) override;
    void SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) override;
    NiBlendInterpolator *CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool _bAccumulate,
                                                 f32x _fWeightThreshold, ui8x _ucArraySize) override;
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x _usIndex) const override;
    virtual void GetTargetFloatValue(f32x &_rfValue) = 0;
};

class NiPoint3InterpController : public NiSingleInterpController
{
    NiDeclareRTTI;

public:
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    NiInterpolator *CreatePoseInterpolator(ui16x _usIndex) override;
    void SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) override;
    NiBlendInterpolator *CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool _bAccumulate,
                                                 f32x _fWeightThreshold, ui8x _ucArraySize) override;
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x _usIndex) const override;
    virtual void GetTargetPoint3Value(NiPoint3 &_rkValue) = 0;
};

class NiExtraDataController : public NiSingleInterpController
{
    NiDeclareRTTI;

public:
    ~NiExtraDataController() override;

    void LoadBinary(NiStream &_rkStream) override;
    void PostLinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    void SetTarget(NiObjectNET *_pkTarget) override;
    const char *GetCtlrID() override { return m_pcExtraDataName; }
    bool InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const override;

    const char *GetExtraDataName() const { return m_pcExtraDataName; }
    // Takes a copy; the extra data is looked up again on the target.
    void SetExtraDataName(const char *_pcName);
    NiExtraData *GetExtraData() const { return m_spExtraData; }

protected:
    void CopyMembers(NiExtraDataController *_pkClone, NiCloningProcess &_rkCloning);
    void FindExtraData();

    char *m_pcExtraDataName = nullptr;
    NiExtraDataPtr m_spExtraData;
};

class NiAlphaController : public NiFloatInterpController
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    bool InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const override;
    void GetTargetFloatValue(f32x &_rfValue) override;

    static NiObject *CreateObject() { return new NiAlphaController; }
};
