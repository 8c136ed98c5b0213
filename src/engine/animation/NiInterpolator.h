// The interpolator bases: an interpolator computes one value (transform, colour, point,
// rotation, float or bool) at a time for a target; the key-based base describes its key
// channels so that sequences and tools can read keys without knowing the class.
#pragma once
#include "engine/animation/NiAnimationKey.h"
#include "engine/animation/NiQuatTransform.h"
#include "engine/main/NiColor.h"
#include "engine/main/NiObject.h"

class NiObjectNET;
class NiAVObjectPalette;

class NiInterpolator : public NiObject
{
    NiDeclareRTTI;

public:
    // The invalid boolean: neither false (0) nor true (1).
    static constexpr ui8x INVALID_BOOL = 2;

    NiInterpolator() = default;

    // The bases are abstract: a clone of either is the object itself.
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    // True when a value was produced; each class supplies the overload of its value type.
    virtual bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiQuatTransform &_rkValue);
    virtual bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiColorA &_rkValue);
    virtual bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiPoint3 &_rkValue);
    virtual bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiQuaternion &_rkValue);
    virtual bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, f32x &_rfValue);
    virtual bool Update(f32x _fTime, NiObjectNET *_pkInterpTarget, bool &_rbValue);
    virtual bool IsBoolValueSupported() const;
    virtual bool IsFloatValueSupported() const;
    virtual bool IsQuaternionValueSupported() const;
    virtual bool IsPoint3ValueSupported() const;
    virtual bool IsColorAValueSupported() const;
    virtual bool IsTransformValueSupported() const;
    // Replaces key data that cannot change the value by a posed value.
    virtual void Collapse();
    // First and last key time over all channels.
    virtual void GetActiveTimeRange(f32x &_rfBeginKeyTime, f32x &_rfEndKeyTime) const;
    // Keys exist at both ends of the interval afterwards.
    virtual void GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime);
    // The interpolator a sequence playing [start, end] uses: here a clone on which
    // SetUpDependencies ran. The caller takes the reference.
    virtual NiInterpolator *GetSequenceInterpolator(f32x _fStartTime, f32x _fEndTime);
    virtual bool ResolveDependencies(NiAVObjectPalette *_pkPalette);
    virtual bool SetUpDependencies();
    // True when the value must be asked for even if the controller's time did not change.
    virtual bool AlwaysUpdate() const;

    f32x GetLastTime() const { return m_fLastTime; }
    void SetLastTime(f32x _fTime) { m_fLastTime = _fTime; }

protected:
    f32x m_fLastTime = NI_INVALID_FLOAT;
};

typedef NiPointer<NiInterpolator> NiInterpolatorPtr;

class NiKeyBasedInterpolator : public NiInterpolator
{
    NiDeclareRTTI;

public:
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    // Smallest first-key and largest last-key time of the channels that have keys; (0, 0)
    // when none has.
    void GetActiveTimeRange(f32x &_rfBeginKeyTime, f32x &_rfEndKeyTime) const override;

    virtual ui16x GetKeyChannelCount() const = 0;
    virtual ui32x GetKeyCount(ui16x _usChannel) const = 0;
    virtual NiAnimationKey::KeyType GetKeyType(ui16x _usChannel) const = 0;
    virtual NiAnimationKey::KeyContent GetKeyContent(ui16x _usChannel) const = 0;
    virtual NiAnimationKey *GetKeyArray(ui16x _usChannel) const = 0;
    virtual ui8x GetKeyStride(ui16x _usChannel) const = 0;
    virtual bool GetChannelPosed(ui16x _usChannel) const = 0;

    // The channel's key at an index (by the channel's stride).
    NiAnimationKey *GetKeyAt(ui32x _uiIndex, ui16x _usChannel) const;
};

typedef NiPointer<NiKeyBasedInterpolator> NiKeyBasedInterpolatorPtr;
