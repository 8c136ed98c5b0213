// Morphing: complete vertex sets (targets) blended with animated weights into a geometry's
// vertices just before it is drawn.
#pragma once
#include "engine/animation/NiInterpController.h"
#include "engine/main/NiGeometry.h"
#include <vector>

// Stores sets of morph vertices and drives their weights with interpolators on behalf of a
// geometry. NiMorphData owns the array of targets, which all share one vertex count, and
// SetTargets sizes them together. NiGeomMorpherController refers to that data through a smart
// pointer and keeps one interpolator entry per target, so a target's index is also its
// interpolator's index. SetMorphData pairs the two up, and loading takes two steps, LoadBinary and
// then LinkObject.
class NiMorphData : public NiObject
{
    NiDeclareRTTI;

public:
    // One vertex set with its name and current weight. The vertex count is not kept here, since it
    // is the same for the whole NiMorphData.
    class MorphTarget
    {
    public:
        MorphTarget() = default;
        ~MorphTarget();
        // The vertex array and the name are held by raw pointers, so a member-wise copy would
        // leave two targets holding the same memory. Code outside therefore works on targets in
        // place, through the pointer from GetTarget.
        MorphTarget(const MorphTarget &) = delete;
        MorphTarget &operator=(const MorphTarget &) = delete;

        // Null until an array is handed over. The owner's GetNumVertsPerTarget tells how many
        // points may be read.
        NiPoint3 *GetTargetVerts() const { return m_pkTargetVerts; }
        // Takes the array over.
        void ReplaceTargetVerts(NiPoint3 *_pkVerts);
        const char *GetName() const { return m_pcName; }
        // Takes a copy.
        void SetName(const char *_pcName);
        f32x GetWeight() const { return m_fWeight; }
        void SetWeight(f32x _fWeight) { m_fWeight = _fWeight; }
        // Only for data converted from files that kept weight keys in the data.
        NiInterpolator *GetLegacyInterpolator() const { return m_spLegacyInterp; }
        // Assigning to the smart pointer releases the interpolator held before, and null simply
        // clears it.
        void SetLegacyInterpolator(NiInterpolator *_pkInterp) { m_spLegacyInterp = _pkInterp; }

    private:
        NiPoint3 *m_pkTargetVerts = nullptr;
        // Null for a target without a name, so users of GetName must allow for that.
        char *m_pcName = nullptr;
        f32x m_fWeight = 0.0f;
        NiInterpolatorPtr m_spLegacyInterp;
    };

    NiMorphData() = default;
    ~NiMorphData() override;

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    ui32x GetNumTargets() const { return m_uiNumTargets; }
    ui32x GetNumVertsPerTarget() const { return m_uiNumVertsPerTarget; }
    // Every target gets a zeroed vertex array of the given size; names and weights cleared.
    void SetTargets(ui32x _uiNumTargets, ui32x _uiNumVertsPerTarget);
    // With three targets, index 2 gives the last one and index 3 gives null. The result points
    // into the array, so it lives no longer than the array does.
    MorphTarget *GetTarget(ui32x _uiIndex) const { return _uiIndex < m_uiNumTargets ? &m_pkTargets[_uiIndex] : nullptr; }
    bool GetRelativeTargets() const { return m_bRelativeTargets; }
    void SetRelativeTargets(bool _bRelative) { m_bRelativeTargets = _bRelative; }

    static NiObject *CreateObject() { return new NiMorphData; }

private:
    void FreeTargets();

    ui32x m_uiNumTargets = 0;
    ui32x m_uiNumVertsPerTarget = 0;
    // Has m_uiNumTargets elements; the two must change together, because GetTarget checks its
    // index against the count alone.
    MorphTarget *m_pkTargets = nullptr;
    bool m_bRelativeTargets = false;
};

typedef NiPointer<NiMorphData> NiMorphDataPtr;

class NiGeomMorpherController : public NiInterpController
{
    NiDeclareRTTI;

public:
    static constexpr ui16x UPDATE_NORMALS = 0x0001;

    NiGeomMorpherController() = default;
    explicit NiGeomMorpherController(NiMorphData *_pkData);
    ~NiGeomMorpherController() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;

    void Update(f32x _fTime) override;
    void SetTarget(NiObjectNET *_pkTarget) override;
    bool AffectsVertices() const override { return true; }
    void BeforeDisplay() override;
    // Geometry and classes derived from it pass; other objects are refused, as they have no
    // vertices to morph.
    bool AcceptsTarget(NiObjectNET *_pkTarget) override { return NiIsKindOf<NiGeometry>(_pkTarget); }

    ui16x GetInterpolatorCount() const override;
    const char *GetInterpolatorID(ui16x _usIndex) override;
    // The first target whose name matches in any letter case.
    ui16x GetInterpolatorIndex(const char *_pcID) const override;
    NiInterpolator *GetInterpolator(ui16x _usIndex) const override;
    void SetInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) override;
    void ResetTimeExtrema() override;
    NiInterpolator *CreatePoseInterpolator(ui16x _usIndex) override;
    void SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) override;
    NiBlendInterpolator *CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool _bAccumulate,
                                                 f32x _fWeightThreshold, ui8x _ucArraySize) override;
    void GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime) override;
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x _usIndex) const override;

    // The controller keeps its own reference, so a caller that needs the data for longer than the
    // controller lives must hold a NiMorphDataPtr.
    NiMorphData *GetMorphData() const { return m_spMorphData; }
    // One empty interpolator entry per target; the bound follows the targets when asked.
    void SetMorphData(NiMorphData *_pkData, bool _bUpdateBound);
    // The target geometry's model bound becomes that of all targets.
    void UpdateBound();
    // The target geometry's vertices, null without one.
    NiPoint3 *GetTargetVertices() const;

    ui16x GetMorphFlags() const { return m_usMorphFlags; }
    void SetMorphFlags(ui16x _usFlags) { m_usMorphFlags = _usFlags; }
    bool GetAlwaysUpdate() const { return m_bAlwaysUpdate; }
    void SetAlwaysUpdate(bool _bAlways) { m_bAlwaysUpdate = _bAlways; }
    // There is no public setter for this or for the bound flag: outside code can watch the two
    // states but not change them.
    bool GetUpdatePending() const { return m_bUpdatePending; }
    bool GetBoundUpdated() const { return m_bBoundUpdated; }

    static NiObject *CreateObject() { return new NiGeomMorpherController; }

private:
    NiGeometry *GetGeometry() const;

    ui16x m_usMorphFlags = 0;
    NiMorphDataPtr m_spMorphData;
    // Runs parallel to the targets, and an entry may be null while its target has no interpolator.
    std::vector<NiInterpolatorPtr> m_kInterps;
    bool m_bUpdatePending = false;
    bool m_bAlwaysUpdate = false;
    bool m_bBoundUpdated = false;
    // Link IDs the file listed; only while loading.
    ui32x m_uiStreamedInterps = 0;
};

typedef NiPointer<NiGeomMorpherController> NiGeomMorpherControllerPtr;
