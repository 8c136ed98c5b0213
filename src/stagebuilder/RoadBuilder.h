// The geometry builder of one road section. Its build (plan, profile, splines, blocs) comes
// with the road geometry; until then a road's build data only holds references to it.
#pragma once
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"

class RoadBuilder : public NiRefObject
{
public:
    RoadBuilder() = default;
    ~RoadBuilder() override = default;
};
typedef NiPointer<RoadBuilder> RoadBuilderPtr;
