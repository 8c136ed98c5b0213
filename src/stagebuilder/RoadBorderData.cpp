// The road border data's placeholder operations.
#include "stagebuilder/RoadBorderData.h"
#include "basic/Log.h"

void RoadBorderData::fnAddRandomSpectator(const NiPoint3 &, const NiMatrix3 &)
{
    Log::m_fn_poPrintLine("[RoadBorderData] spectators are not built yet");
}

ui32x RoadBorderData::fnGetAudienceModelCount() const
{
    return 0;
}
