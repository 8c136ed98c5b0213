// The common base of the road and intersection border builders: where the place lies on the
// race route, its environment kind and street flag, and the services both use (the route
// factor that crowds the start and the finish, and the rigid placement of copies of a skin
// along a spline or a straight segment).
#pragma once
#include "engine/main/NiAVObject.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "platform/Types.h"

class CRoadSpline;
class NiNode;
class RoadBorderData;
class RoadBorderObject;
class RoadBorderObjectSkin;

enum
{
    RoadBorderBuilderBase_C_iNoEnvironment = 6
};

// What the route factor reads of the stage, gathered so that the rule can be checked alone.
struct RoadBorderRouteStage
{
    f32x m_fRouteLength = 0.0f;
    f32x m_fLeadIn = 0.0f;
    f32x m_fEndDistance = 0.0f;
    bool m_bCircuit = false;
    bool m_bFinishMonument = false;
};

class RoadBorderBuilderBase : public NiRefObject
{
public:
    // Lateral offsets of the five border rows from the lateral base offset (m).
    static const f32x ms_a5_fRowOffset[5];
    // How far a spectator or a sign on a pavement sits above the road.
    static constexpr f32x ms_fSidewalkRaise = 0.15f;
    // The most copies one rigid or continuous placement makes; a stretch asking for more is
    // reported and left empty, since a step that small cannot come from a real template.
    static const ui32x ms_uiMaxSteps = 10000;

    RoadBorderBuilderBase();
    ~RoadBorderBuilderBase() override;

    void fnSetRouteInfo(f32x _fRouteDistance, f32x _fRouteLength, i32x _bBackwards);
    // Raised by the pavement height in streets and cities, on the pavement side of the edge.
    void fnRaiseOnSidewalk(NiPoint3 &_rkPoint, f32x _fLateral) const;
    // The density corrected near the start and the finish: a value in [0, 10].
    f32x fnGetRouteFactor(f32x _fDensity, f32x _fDistance) const;
    static f32x s_fn_fRouteFactor(f32x _fDensity, f32x _fRoutePosition, bool _bOnRoute, const RoadBorderRouteStage &_roStage);

    bool fnPlaceAlongSpline(CRoadSpline *_poSpline, const RoadBorderObjectSkin *_poSkin, NiNode *_pkParent) const;
    bool fnPlaceAlongSegment(const NiPoint3 &_rkStart, const NiPoint3 &_rkEnd, const RoadBorderObjectSkin *_poSkin,
                             NiNode *_pkParent) const;

    // A clone of the skin's node with its own geometry data; null after the report.
    static NiAVObjectPtr s_fn_spClone(NiAVObject *_pkNode);
    // Whether a walk from 0 over the span by the step ends within ms_uiMaxSteps; a step that
    // cannot advance is reported under the template's name.
    static bool s_fn_bCanStep(f32x _fSpan, f32x _fStep, const RoadBorderObject *_poTemplate);
    // The reach of one object past its position: its length for a pivot at the extremity, half
    // of it for a centred one.
    static f32x s_fn_fReach(const RoadBorderObject *_poTemplate);

    RoadBorderData *m_poBorderData;
    i32x m_bOnRoute;
    i32x m_bBackwards;
    f32x m_fRouteDistance;
    f32x m_fRouteLength;
    i32x m_iEnvironmentKind;
    i32x m_bStreet;
};
typedef NiPointer<RoadBorderBuilderBase> RoadBorderBuilderBasePtr;
