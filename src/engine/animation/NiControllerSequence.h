// A named animation: interpolators tied by ID tags to values of a scene's objects, with its
// own clock, text keys and playing state. A controller manager binds it into the scene's
// controllers and updates it; while active it feeds its interpolators, with its weight,
// priority and ease, into the blend interpolators that drive those values.
#pragma once
#include "engine/animation/NiBlendInterpolator.h"
#include "engine/animation/NiInterpController.h"
#include "engine/animation/NiPalettes.h"
#include "engine/animation/NiTextKeyExtraData.h"
#include <vector>

class NiControllerManager;
class NiSequence;

class NiControllerSequence : public NiObject
{
    NiDeclareRTTI;

public:
    enum AnimState : i32x
    {
        INACTIVE = 0,
        ANIMATING = 1,
        MORPHSOURCE = 3,
        MORPHDEST = 4,
        EASEIN = 7,
        EASEOUT = 8,
    };

    enum IDTagPart : ui32x
    {
        OBJECT_NAME = 0,
        PROPERTY_TYPE = 1,
        CTLR_TYPE = 2,
        CTLR_ID = 3,
        INTERP_ID = 4,
        TAG_PARTS = 5,
    };

    // Strings of one palette by offset; -1 is none.
    struct IDTag
    {
        NiStringPalettePtr m_spPalette;
        i32x m_aiOffset[TAG_PARTS] = {-1, -1, -1, -1, -1};

        const char *Get(IDTagPart _ePart) const;
        // Each part is added to the palette; none stays -1.
        void Set(NiStringPalette *_pkPalette, const char *_pcObject, const char *_pcProperty, const char *_pcCtlrType,
                 const char *_pcCtlrID, const char *_pcInterpID);
        void Clear();
    };

    struct InterpArrayItem
    {
        NiInterpolatorPtr m_spInterpolator;
        NiInterpControllerPtr m_spInterpCtlr;
        // The controller's, not counted.
        NiBlendInterpolator *m_pkBlendInterp = nullptr;
        ui8x m_ucBlendIdx = NiBlendInterpolator::INVALID_INDEX;
    };

    static constexpr f32x INVALID_TIME = NI_INVALID_FLOAT;
    static constexpr f32x MIN_BLEND_DURATION = 0.0001f;

    NiControllerSequence() = default;
    NiControllerSequence(const char *_pcName, ui32x _uiArraySize, ui32x _uiArrayGrowBy = 1,
                         NiStringPalette *_pkPalette = nullptr);
    ~NiControllerSequence() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    void PostLinkObject(NiStream &_rkStream) override;

    bool Activate(i32x _iPriority, bool _bStartOver, f32x _fWeight, f32x _fEaseInTime,
                  NiControllerSequence *_pkTimeSyncSeq);
    bool Deactivate(f32x _fEaseOutTime, bool _bTransition = false);
    void Update(f32x _fTime, bool _bUpdateInterpolators = true);
    f32x ComputeScaledTime(f32x _fTime, bool _bStoreResult);
    f32x TimeOfTextKey(const char *_pcKey, f32x _fTime);
    f32x GetKeyTime(const char *_pcKey) const;
    bool BlendInto(NiControllerSequence *_pkDest, f32x _fDuration, f32x _fDestFrame, i32x _iPriority,
                   f32x _fSourceWeight, f32x _fDestWeight, NiControllerSequence *_pkTimeSyncSeq);
    bool BlendIntoKey(NiControllerSequence *_pkDest, f32x _fDuration, const char *_pcDestKey, i32x _iPriority,
                      f32x _fSourceWeight, f32x _fDestWeight, NiControllerSequence *_pkTimeSyncSeq);
    bool StartMorph(NiControllerSequence *_pkDest, f32x _fDuration, i32x _iPriority, f32x _fSourceWeight,
                    f32x _fDestWeight);
    f32x MorphTime(NiControllerSequence *_pkOther, f32x _fOtherTime);
    // False only without an owner whose target can be bound to.
    bool Bind(NiControllerManager *_pkManager);
    void Unbind();
    // The slot used, -1 when the arrays cannot grow.
    i32x AddInterpolator(NiInterpolator *_pkInterpolator, const IDTag &_rkTag);
    bool AddFromController(const char *_pcName, NiTimeController *_pkController);
    // Forgets item controllers whose controller chain leads to the given controller: a file
    // may make an owner's own chain reach back to it, which would keep both alive for ever.
    void DropControllersReaching(const NiTimeController *_pkController);
    // The form of files before 5.0.0.0.
    static NiControllerSequence *CreateFromSequence(NiSequence *_pkSequence);

    const char *GetName() const { return m_pcName; }
    void SetName(const char *_pcName);
    const char *GetAccumRootName() const { return m_pcAccumRootName; }
    void SetAccumRootName(const char *_pcName);
    NiAVObject *GetAccumRoot() const { return m_pkAccumRoot; }
    NiControllerManager *GetOwner() const { return m_pkOwner; }
    void SetOwner(NiControllerManager *_pkOwner) { m_pkOwner = _pkOwner; }
    AnimState GetState() const { return m_eState; }
    f32x GetWeight() const { return m_fWeight; }
    void SetWeight(f32x _fWeight) { m_fWeight = _fWeight; }
    f32x GetEaseFactor() const { return m_fEaseFactor; }
    NiTextKeyExtraData *GetTextKeys() const { return m_spTextKeys; }
    void SetTextKeys(NiTextKeyExtraData *_pkKeys) { m_spTextKeys = _pkKeys; }
    NiTimeController::CycleType GetCycleType() const { return m_eCycleType; }
    void SetCycleType(NiTimeController::CycleType _eType) { m_eCycleType = _eType; }
    f32x GetFrequency() const { return m_fFrequency; }
    void SetFrequency(f32x _fFrequency) { m_fFrequency = _fFrequency; }
    f32x GetPhase() const { return m_fPhase; }
    void SetPhase(f32x _fPhase) { m_fPhase = _fPhase; }
    f32x GetBeginKeyTime() const { return m_fBeginKeyTime; }
    f32x GetEndKeyTime() const { return m_fEndKeyTime; }
    void SetKeyRange(f32x _fBegin, f32x _fEnd)
    {
        m_fBeginKeyTime = _fBegin;
        m_fEndKeyTime = _fEnd;
    }
    f32x GetLastTime() const { return m_fLastTime; }
    f32x GetLastScaledTime() const { return m_fLastScaledTime; }
    f32x GetOffset() const { return m_fOffset; }
    f32x GetDestFrame() const { return m_fDestFrame; }
    NiControllerSequence *GetPartner() const { return m_pkPartnerSequence; }
    NiStringPalette *GetStringPalette() const { return m_spStringPalette; }
    ui32x GetArraySize() const { return ui32x(m_kItems.size()); }
    ui32x GetArrayGrowBy() const { return m_uiArrayGrowBy; }
    const InterpArrayItem *GetItem(ui32x _uiIndex) const
    {
        return _uiIndex < m_kItems.size() ? &m_kItems[_uiIndex] : nullptr;
    }
    const IDTag *GetIDTag(ui32x _uiIndex) const { return _uiIndex < m_kTags.size() ? &m_kTags[_uiIndex] : nullptr; }

    static NiObject *CreateObject() { return new NiControllerSequence; }

private:
    void SetArraySize(ui32x _uiSize);
    void EnterItems(i32x _iPriority);
    void RemoveItems();
    bool MorphKeysMatch(NiControllerSequence *_pkOther) const;
    void ConvertOldForm();

    char *m_pcName = nullptr;
    ui32x m_uiArrayGrowBy = 0;
    std::vector<InterpArrayItem> m_kItems;
    std::vector<IDTag> m_kTags;
    f32x m_fWeight = 1.0f;
    NiPointer<NiTextKeyExtraData> m_spTextKeys;
    NiTimeController::CycleType m_eCycleType = NiTimeController::LOOP;
    f32x m_fFrequency = 1.0f;
    f32x m_fPhase = 0.0f;
    f32x m_fBeginKeyTime = FLT_MAX;
    f32x m_fEndKeyTime = -FLT_MAX;
    f32x m_fLastTime = -FLT_MAX;
    f32x m_fScaledElapsed = -FLT_MAX;
    f32x m_fLastScaledTime = -FLT_MAX;
    NiControllerManager *m_pkOwner = nullptr;
    AnimState m_eState = INACTIVE;
    f32x m_fOffset = -FLT_MAX;
    f32x m_fStartTime = -FLT_MAX;
    f32x m_fEndTime = -FLT_MAX;
    f32x m_fDestFrame = -FLT_MAX;
    f32x m_fEaseFactor = 0.0f;
    NiControllerSequence *m_pkPartnerSequence = nullptr;
    char *m_pcAccumRootName = nullptr;
    NiAVObject *m_pkAccumRoot = nullptr;
    NiStringPalettePtr m_spStringPalette;
    // Loading only: the old form is converted after linking; the owner link.
    bool m_bOldForm = false;
    bool m_bUpdating = false;
};

typedef NiPointer<NiControllerSequence> NiControllerSequencePtr;
