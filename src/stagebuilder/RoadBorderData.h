// The road border data as the bloc walks and the audience cache see it: spectators added at
// marker nodes, the audience placement records and the border-object node. The border
// builders fill it; until then this base only reports that it is missing.
#pragma once
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"
#include <vector>

// One placed spectator, 56 bytes as stored in the ".audience" cache entry.
struct SAudienceRecord
{
    ui32x m_uiModel; // index into the audience's model list
    f32x m_a_fPlacement[13];
};
static_assert(sizeof(SAudienceRecord) == 56, "the cache entry holds 56-byte records");

class RoadBorderData
{
public:
    RoadBorderData() = default;
    virtual ~RoadBorderData() = default;
    RoadBorderData(const RoadBorderData &) = delete;
    RoadBorderData &operator=(const RoadBorderData &) = delete;

    // Adds a spectator of a random audience species at the world placement.
    virtual void fnAddRandomSpectator(const NiPoint3 &_rkPosition, const NiMatrix3 &_rkRotation);
    // The number of audience models the records index.
    virtual ui32x fnGetAudienceModelCount() const;

    std::vector<SAudienceRecord> m_vecAudience;
    NiNodePtr m_spBorderObjNode;
};
