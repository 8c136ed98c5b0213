// The shadow-casting lights of a frame as the rendering process hands them to the depth-map and
// illumination passes, and the framework signals those passes query: the process's shadow
// records and the point of interest (the player) the shadow fit and camera occlusion centre on.
#pragma once
#include "basic/Signal.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"
#include <vector>

struct GFShadowRecord
{
    ui32x m_uiDepthMapSize = 0;
    ui32x m_uiWord1 = 0;
    // 0-3: "DepthMap_0" to "DepthMap_3".
    ui32x m_uiTargetIndex = 0;
    ui32x m_uiWord2 = 0;
    // "LightMatrix" then "LightTextureMatrix", row-major 4 x 4 each.
    f32x m_afMatrices[32] = {};
    ui32x m_uiWord3 = 0;
    NiDynamicEffectPtr m_spLight;
    NiCameraPtr m_spViewCamera;

    const f32x *GetLightMatrix() const { return m_afMatrices; }
    const f32x *GetLightTextureMatrix() const { return m_afMatrices + 16; }
};

typedef std::vector<GFShadowRecord> GFShadowRecordArray;

// Target name of a record's index; null outside 0-3.
const char *GFGetDepthMapName(ui32x _uiIndex);

// "RetrieveShadows": the out array becomes a copy of the rendering process's records.
typedef Signal<i32x, GFShadowRecordArray *> GFRetrieveShadowsSignal;
GFRetrieveShadowsSignal *GFSignal_RetrieveShadows();

// "GetReferencePoint": the provider fills the three floats with the point of interest in world
// space and answers 1. Nobody answering gives 0.
typedef Signal<i32x, f32x *> GFGetReferencePointSignal;
GFGetReferencePointSignal *GFSignal_GetReferencePoint();
// The point, or the origin with false when nobody answered: never left undefined.
bool GFQueryReferencePoint(NiPoint3 &_rkPoint);
