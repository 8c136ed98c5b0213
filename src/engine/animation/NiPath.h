// Path animation: an object moved along a curve of position keys at a progress given by float
// keys, optionally turned to follow the curve and banked in turns. The interpolator yields a
// transform value; the older controller writes its target's translation and rotation.
#pragma once
#include "engine/animation/NiInterpolator.h"
#include "engine/animation/NiKeyData.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiTimeController.h"

// What both path classes hold and compute; the key search indices and the arc-length table
// are the object's own, the key data is shared.
class NiPathState
{
public:
    static constexpr ui16x NOT_COMPUTED_MASK = 0x0001;
    static constexpr ui16x OPEN_CURVE_MASK = 0x0002;
    static constexpr ui16x FRENET_MASK = 0x0004;
    static constexpr ui16x BANK_MASK = 0x0008;
    static constexpr ui16x CONSTANT_VELOCITY_MASK = 0x0010;
    static constexpr ui16x FOLLOW_MASK = 0x0020;
    static constexpr ui16x FLIP_MASK = 0x0040;
    // The bits copied by clones and compared by IsEqual besides bit 0.
    static constexpr ui16x COPIED_MASK = 0x007E;

    NiPathState() = default;
    ~NiPathState();
    NiPathState(const NiPathState &) = delete;
    NiPathState &operator=(const NiPathState &) = delete;

    bool GetFlag(ui16x _usMask) const { return (m_usFlags & _usMask) != 0; }
    void SetFlag(ui16x _usMask, bool _bOn)
    {
        m_usFlags = ui16x(_bOn ? (m_usFlags | _usMask) : (m_usFlags & ~_usMask));
    }

    // True when there are percent keys and path keys to move by.
    bool CanMove() const;
    // The path fraction at a time, from the percent keys.
    f32x PathFraction(f32x _fTime);
    // Segment (i, i + 1) and its parameter for a path fraction; false for a single key.
    bool FindSegment(f32x _fFraction, ui32x &_ruiI, f32x &_rfU);
    NiPoint3 Position(ui32x _uiI, f32x _fU) const;
    NiPoint3 KeyPosition(ui32x _uiIndex) const;
    // The follow frame at (i, i + 1, u): columns the object's axes in its parent's space.
    NiMatrix3 FollowMatrix(ui32x _uiI, f32x _fU) const;
    void BuildArcLengthTable();
    // Length of segment i from parameter 0 to u, by five-point Gauss-Legendre.
    f32x SegmentLength(ui32x _uiI, f32x _fU) const;
    ui32x PathKeyCount() const { return m_spPathData ? m_spPathData->GetNumKeys() : 0; }

    void Load(NiStream &_rkStream, bool _bReadFlags);
    void Link(NiStream &_rkStream);
    void Save(NiStream &_rkStream);
    bool RegisterStreamables(NiStream &_rkStream);
    bool IsEqual(const NiPathState &_rkOther) const;
    void CopyTo(NiPathState &_rkClone) const;

    ui16x m_usFlags = NOT_COMPUTED_MASK | OPEN_CURVE_MASK;
    ui32x m_uiLastPathIdx = 0;
    ui32x m_uiLastPctIdx = 0;
    NiPosDataPtr m_spPathData;
    NiFloatDataPtr m_spPctData;
    f32x *m_pfPartialLength = nullptr;
    f32x m_fTotalLength = -1.0f;
    f32x m_fMaxBankAngle = 0.0f;
    f32x m_fSmoothing = 0.0f;
    i16x m_sFollowAxis = 0;
    f32x m_fMaxCurvature = 0.0f;
    i32x m_iBankDir = 1;
    // Newton corrections of the last arc-length lookup.
    ui32x m_uiNewtonSteps = 0;

private:
    void LookupArcLength(f32x _fFraction, ui32x &_ruiI, f32x &_rfU);
    NiPoint3 Derivative(ui32x _uiI, f32x _fU) const;
    void Frame(ui32x _uiI, f32x _fU, NiPoint3 &_rkT, NiPoint3 &_rkN, NiPoint3 &_rkB, f32x &_rfC) const;
};

class NiPathInterpolator : public NiKeyBasedInterpolator
{
    NiDeclareRTTI;

public:
    NiPathInterpolator() = default;
    NiPathInterpolator(NiPosData *_pkPathData, NiFloatData *_pkPctData);

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    using NiInterpolator::Update;
    bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiQuatTransform &_rkValue) override;
    bool IsTransformValueSupported() const override { return true; }
    void Collapse() override {}
    void GetActiveTimeRange(f32x &_rfBeginKeyTime, f32x &_rfEndKeyTime) const override;
    void GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime) override;
    NiInterpolator *GetSequenceInterpolator(f32x _fStartTime, f32x _fEndTime) override;

    ui16x GetKeyChannelCount() const override { return 2; }
    ui32x GetKeyCount(ui16x _usChannel) const override;
    NiAnimationKey::KeyType GetKeyType(ui16x _usChannel) const override;
    NiAnimationKey::KeyContent GetKeyContent(ui16x _usChannel) const override;
    NiAnimationKey *GetKeyArray(ui16x _usChannel) const override;
    ui8x GetKeyStride(ui16x _usChannel) const override;
    bool GetChannelPosed(ui16x) const override { return false; }

    NiPathState &GetPath() { return m_kPath; }
    const NiPathState &GetPath() const { return m_kPath; }
    // Builds the arc-length table when it is not built yet.
    void BuildArcLengthTableIfNeeded();

    static NiObject *CreateObject() { return new NiPathInterpolator; }

private:
    const NiKeyChannelData *ChannelData(ui16x _usChannel) const;

    NiPathState m_kPath;
    NiQuaternion m_kRotation = NI_INVALID_QUATERNION;
    NiPoint3 m_kPosition = NiPoint3(NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT);
};

typedef NiPointer<NiPathInterpolator> NiPathInterpolatorPtr;

class NiPathController : public NiTimeController
{
    NiDeclareRTTI;

public:
    NiPathController() = default;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    bool AffectsTransform() const override { return true; }
    bool AcceptsTarget(NiObjectNET *_pkTarget) override;

    NiPathState &GetPath() { return m_kPath; }
    const NiPathState &GetPath() const { return m_kPath; }

    static NiObject *CreateObject() { return new NiPathController; }

private:
    NiPathState m_kPath;
};

typedef NiPointer<NiPathController> NiPathControllerPtr;
