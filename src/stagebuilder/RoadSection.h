// One section of a road during its geometry build: what the road build works out at its two
// ends and hands on to the town continuation.
#pragma once
#include "engine/main/NiPoint3.h"
#include "stagebuilder/Intersection.h"
#include "stagebuilder/RoadBuilder.h"

class Road;
class NiNode;

struct RoadSection
{
    ui32x m_uiFirst = 0;
    ui32x m_uiLast = 0;
    RoadBuilder *m_poBuilder = nullptr;
    i32x m_iKind = 0; // building kind K of a town section
    NiPoint3 m_kStartDirection;
    NiPoint3 m_kEndDirection;
    // Final left edges at both ends and the corner codes (left, right).
    NiPoint3 m_kStartLeft;
    NiPoint3 m_kEndLeft;
    f32x m_fStartAngle = 0.0f; // radians, of the left code before the end mapping
    f32x m_fEndAngle = 0.0f;
    i32x m_a2_iStartCodes[2] = {0, 0};
    i32x m_a2_iEndCodes[2] = {0, 0};
    bool m_a2_bStartJoined[2] = {false, false};
    bool m_a2_bEndJoined[2] = {false, false};
    Road *m_poStartOther = nullptr;
    Road *m_poEndOther = nullptr;
    // The start and end building flags of the town test (left, right).
    bool m_a2_bStartTown[2] = {false, false};
    bool m_a2_bEndTown[2] = {false, false};
    NiNode *m_pkBorderNode = nullptr;
    Intersection *m_poIntersection = nullptr;
};
