// Textures put into the shader-map slots of built road geometry: the transparency map of the
// intersection surfaces and the per-road marking texture of shader map 3.
#pragma once
#include "platform/Types.h"

class NiAVObject;

// The framework's shader-map slots that carry the intersection transparency.
enum
{
    RoadTexture_C_uiTransparencySlotA = 3,
    RoadTexture_C_uiTransparencySlotB = 4,
    RoadTexture_C_uiMarkingSlot = 3
};

// Gives every "Route_Intersection" geometry of the subtree the transparency map in each of the
// two slots that is still empty.
void fn_vSetIntersectionTransparency(NiAVObject *_pkObject);
// Replaces shader map 3 of the geometry whose material name begins with the road-type prefix
// (0 to 4) by "Blocs/Roads/<name>.dds"; an empty name or a prefix outside 0-4 changes nothing.
void fn_vSetRoadTextureOnNode(i32x _iPrefix, const char *_szTexture, NiAVObject *_pkObject);
