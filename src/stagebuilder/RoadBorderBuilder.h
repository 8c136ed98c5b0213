// The road border builder: places the border objects along one side of one road section. It
// describes the section by samples (turn, slope and climb classes), places the templates of
// its environment kind in priority order into five row lists by their placement policy, the
// spectators through the border objects field, and finally clones and bends the placed
// objects onto the road. The builders of a stage wait in the border builder road network
// until the road network is built.
#pragma once
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiNode.h"
#include "stagebuilder/BlocDeformer.h"
#include "stagebuilder/RoadBorderBuilderBase.h"
#include "stagebuilder/RoadBorderObject.h"
#include <map>
#include <memory>
#include <vector>

class CRandom;
class Landscape;
class RoadBorderObjContainer;
class RoadBorderObjSelection;
class RoadBorderSelector;

// One sample of a section: 16 bytes.
struct RoadBorderSample
{
    f32x m_fPosition;
    f32x m_fTurn;
    f32x m_fSlope;
    // Byte 0 turn class 1 to 4, byte 1 slope class 1 or 2, byte 2 climb class 1 or 2.
    ui32x m_uiFlags;

    ui32x fnTurnClass() const { return m_uiFlags & 0xFFu; }
    ui32x fnSlopeClass() const { return (m_uiFlags >> 8) & 0xFFu; }
    ui32x fnClimbClass() const { return (m_uiFlags >> 16) & 0xFFu; }
    void fnSetTurnClass(ui32x _uiClass) { m_uiFlags = (m_uiFlags & ~0xFFu) | (_uiClass & 0xFFu); }
    static ui32x s_fn_uiFlags(ui32x _uiTurn, ui32x _uiSlope, ui32x _uiClimb) { return _uiTurn | (_uiSlope << 8) | (_uiClimb << 16); }
};
static_assert(sizeof(RoadBorderSample) == 16, "a sample is 16 bytes");

// A row list: the skins placed in one row by position, equal positions in insertion order.
typedef std::multimap<f32x, RoadBorderObjectSkinPtr> tdBorderRowList;

class RoadBorderBuilder;
typedef NiPointer<RoadBorderBuilder> RoadBorderBuilderPtr;

// The builders of every road of the stage, road by road, in build order.
class RoadBorderBuilderNetwork
{
public:
    // Appended to the last road; a builder arriving before any road opens one (reported).
    void fnAddBuilder(RoadBorderBuilder *_poBuilder);
    std::vector<std::vector<RoadBorderBuilderPtr>> m_vecRoads;
};

class RoadBorderBuilder : public RoadBorderBuilderBase
{
public:
    // Bends of these turn angles (radians over a 2 m chord) make turn classes 4, 3 and 2.
    static constexpr f32x ms_fHardTurn = 0.09817477f;  // pi / 32
    static constexpr f32x ms_fMediumTurn = 0.032724924f; // pi / 96
    static constexpr f32x ms_fLightTurn = 0.012271847f;  // pi / 256
    static constexpr f32x ms_fSteepSlope = 0.10471976f;  // 6 degrees
    // The longest section the sampling walks (m); a longer or undefined one is refused.
    static constexpr f32x ms_fMaxSectionLength = 200000.0f;
    // The smallest chaotic step that counts as moving forward (m).
    static constexpr f32x ms_fMinChaoticStep = 0.001f;

    RoadBorderBuilder();
    ~RoadBorderBuilder() override;

    static void fnAddRoad(RoadBorderBuilderNetwork *_poNetwork);
    // What the road bloc placement hands over; the section length is measured on the centre
    // spline. The splines stay owned by the caller and must outlive the builder's run.
    void fnSetup(i32x _iEnvironmentKind, i32x _iSide, f32x _fStartMargin, f32x _fEndMargin, CRoadSpline *_poProfile,
                 CRoadSpline *_poCentre, CRoadSpline *_poLeft, CRoadSpline *_poRight, f32x _fLateralBaseOffset,
                 i32x _iRoadType, bool _bOnRoute, NiNode *_pkParent);

    static bool fnBuild(RoadBorderBuilderNetwork *_poNetwork, RoadBorderData *_poBorderData,
                        RoadBorderObjContainer *const *_ppoContainers, Landscape *_poLandscape);
    bool fnRun(RoadBorderData *_poBorderData, RoadBorderSelector *_poSelector, Landscape *_poLandscape);
    // The run after the selection is chosen (what fnRun does once it has it).
    bool fnRunWithSelection(RoadBorderData *_poBorderData, RoadBorderObjSelection *_poSelection, Landscape *_poLandscape);

    bool fnIsReady() const;
    bool fnSampleSection();
    void fnSmoothTurnClasses();
    f32x fnGetSlope(f32x _fX, bool *_pbClimb) const;
    f32x fnGetTurn(f32x _fX) const;
    ui32x fnMakeFlags(f32x _fTurn, f32x _fSlope, bool _bClimb) const;
    // True for side 1 in a positive turn and side 2 in a negative one.
    bool fnIsInnerSide(f32x _fTurn) const;

    // Creates the deformer and the five empty rows (false when the deformer cannot bend).
    bool fnBeginPlacement();
    void fnEndPlacement();
    void fnPlaceTemplate(const RoadBorderObject *_poTemplate);
    bool fnSkipTemplate(const RoadBorderObject *_poTemplate) const;
    RoadBorderObjectSkin *fnChooseSkin(const RoadBorderObject *_poTemplate, ui32x _uiCounter) const;
    bool fnRejectPosition(const RoadBorderObject *_poTemplate, f32x _fX, const RoadBorderSample &_roSample, i32x _iRow);
    bool fnRowConflict(const RoadBorderObject *_poTemplate, f32x _fX, i32x _iRow) const;
    void fnPlaceScattered(const RoadBorderObject *_poTemplate, i32x _iRow);
    void fnPlaceContinuous(const RoadBorderObject *_poTemplate, i32x _iRow);
    void fnPlaceTurnSigns(const RoadBorderObject *_poTemplate, i32x _iRow);
    void fnInstantiate();
    // Adds to a row, keeping the row's reach up to date.
    void fnAddToRow(i32x _iRow, f32x _fX, RoadBorderObjectSkin *_poSkin);
    // The placed objects of a row that can come within the given reach of [_fFrom, _fTo].
    std::pair<tdBorderRowList::const_iterator, tdBorderRowList::const_iterator> fnNear(i32x _iRow, f32x _fFrom, f32x _fTo,
                                                                                       f32x _fReach) const;

    // Roadside spectators (the audience placement).
    bool fnPlaceAudience(const RoadBorderObject *_poTemplate);
    f32x fnGetAudienceDensity(f32x _fWindowStart);
    bool fnAudienceConflict(const RoadBorderObject *_poTemplate, f32x _fX, f32x _fLateral) const;

    // The ground under a point; false where the landscape has none.
    bool fnGetGround(const NiPoint3 &_rkPoint, f32x *_pfHeight) const;
    f32x fnGetRatio(f32x _fX) const;
    f32x fnGetCorridorWidth() const;

    static void s_fn_vCreateRandom();
    static void s_fn_vDestroyRandom();
    static CRandom *m_poRandom;

    RoadBorderObjSelection *m_poSelection;
    Landscape *m_poLandscape;
    i32x m_iSide;
    f32x m_fSectionLength;
    f32x m_fUsableLength;
    f32x m_fStartMargin;
    f32x m_fEndMargin;
    CRoadSpline *m_poProfileSpline;
    CRoadSpline *m_poCentreSpline;
    CRoadSpline *m_poBorderSpline;
    CRoadSpline *m_poOtherBorderSpline;
    f32x m_fLateralBaseOffset;
    i32x m_iRoadType;
    NiNodePtr m_spParentNode;
    std::vector<RoadBorderSample> m_vecSamples;
    std::unique_ptr<BlocDeformer> m_poDeformer;
    f32x m_fLastSpectatorDensity;
    tdBorderRowList m_a5_oRows[5];
    // Per row, the largest extent plus clearance of a placed object: conflicts are looked for
    // only that far from a candidate.
    f32x m_a5_fRowReach[5];
};
