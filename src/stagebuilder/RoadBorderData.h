// The border data shared by the border builders during one stage build: the stage's
// parameters for border objects, the build timers, and the audience (the spectator species
// and every spectator placed), which is kept in the hard-drive cache as a ".audience" entry and
// handed to the audience controller at the end. Also the per-road template selector that
// turns the six border containers into the selection of an environment kind.
#pragma once
#include "engine/main/NiCamera.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"
#include "stagebuilder/RoadBorderObjContainer.h"
#include <map>
#include <memory>
#include <string>
#include <vector>

class RoadBorderAudienceControler;
class RoadBorderObjectSkin;
class StageData;

// One placed spectator, 56 bytes as stored in the ".audience" cache entry: the species, the
// rotation (the engine's matrix, row by row), the position and a closing 1.0.
struct SAudienceRecord
{
    ui32x m_uiModel; // species: index into the audience's model list
    f32x m_a_fPlacement[13];

    NiMatrix3 fnGetRotation() const;
    NiPoint3 fnGetPosition() const { return NiPoint3(m_a_fPlacement[9], m_a_fPlacement[10], m_a_fPlacement[11]); }
};
static_assert(sizeof(SAudienceRecord) == 56, "the cache entry holds 56-byte records");

SAudienceRecord fn_oMakeAudienceRecord(ui32x _uiSpecies, const NiPoint3 &_rkPosition, const NiMatrix3 &_rkRotation);

// The species models (one per audience id) and the spectators, as the controller takes them.
struct RoadBorderAudienceData
{
    std::vector<NiAVObjectPtr> m_AudienceGfxObjects;
    std::vector<SAudienceRecord> m_vecAudience;
};

enum
{
    RoadBorderData_C_iNumEnvironments = 6
};

class RoadBorderData
{
public:
    RoadBorderData();
    virtual ~RoadBorderData();
    RoadBorderData(const RoadBorderData &) = delete;
    RoadBorderData &operator=(const RoadBorderData &) = delete;

    f32x fnGetLeadIn() const;
    f32x fnGetEndDistance();
    bool fnHasFinishKind() const;

    void fnStartTimer();
    void fnStopRoadTimer();
    void fnStopIntersectionTimer();

    // The id of the skin's suffix, new suffixes numbered in order; the skin's node becomes
    // that species' model.
    i32x fnGetAudienceID(const RoadBorderObjectSkin *_poSkin);
    i32x fnAddSpectator(i32x _iSpecies, const NiPoint3 &_rkPosition, const NiMatrix3 &_rkRotation);
    // A spectator of a species drawn from the C run-time generator; none without a species.
    virtual void fnAddRandomSpectator(const NiPoint3 &_rkPosition, const NiMatrix3 &_rkRotation);
    virtual ui32x fnGetAudienceModelCount() const;

    // The ".audience" cache entry, through the bloc library's store.
    bool fnLoadAudience(const char *_szEntry);
    bool fnSaveAudience(const char *_szEntry) const;

    // The caller owns what it gets; the holder starts empty again (ids included).
    RoadBorderAudienceData *fnTakeAudienceData();
    // Null when the "audience" switch is 0.
    NiPointer<RoadBorderAudienceControler> fnCreateAudienceController(NiNode *_pkParent, NiCamera *_pkCamera);
    void fnLogTimes() const;

    f32x m_fProfileLength;
    std::map<std::string, i32x> m_oAudienceIDs;
    // The audience data the holder owns until it is taken.
    std::vector<NiAVObjectPtr> m_AudienceGfxObjects;
    std::vector<SAudienceRecord> m_vecAudience;
    f32x m_fDensityFactor;
    f32x m_fAudienceLevelFactor;
    StageData *m_poStage;
    i32x m_iGoodWeather;
    i32x m_iCircuit;
    i32x m_iRoadBuildTime;
    i32x m_iIntersectionBuildTime;
    i32x m_iTimerStart;
    // The road network's border-object node (its cache save carries the audience entry).
    NiNodePtr m_spBorderObjNode;
};

// Which templates a road uses, with which skins and sides.
class RoadBorderStreetSelection : public RoadBorderObjMaps
{
public:
    virtual bool fnFill(RoadBorderObjContainer *_poContainer, bool _bKeep);
};

class RoadBorderSelector
{
public:
    RoadBorderSelector();
    virtual ~RoadBorderSelector();
    RoadBorderSelector(const RoadBorderSelector &) = delete;
    RoadBorderSelector &operator=(const RoadBorderSelector &) = delete;

    // The selection for an environment kind 0 to 5, drawn again only when the kind changes;
    // null when it cannot be filled.
    virtual RoadBorderObjSelection *fnSelect(i32x _iKind);

    RoadBorderObjContainer *m_a6_poContainers[RoadBorderData_C_iNumEnvironments];
    i32x m_iCurrentKind;
    RoadBorderStreetSelection m_oStreetSelection;
    std::unique_ptr<RoadBorderObjSelection> m_poSelection;

    // Rows allowed per environment kind.
    static const ui32x s_a6_uiRows[RoadBorderData_C_iNumEnvironments];
};
