// Baking the stage's sun into vertex colours: the static parts of a stage (roads, borders,
// buildings) are lit once at build time and then drawn with their vertex colours as emissive
// colour only, without normals or shaders.
#pragma once
#include "engine/main/NiAVObject.h"

class NiDirectionalLight;
class NiGeometry;

// Updates the object (so world rotations are current) and lights every geometry below it
// that still has normals and is not set to keep its data (the audience bank).
void fn_vPrepareVertexColors(NiAVObject *_pkObject, NiDirectionalLight *_pkSun);
// The same for one geometry with the sun's colours and world direction; non-zero lets a walk
// descend.
i32x fn_iPrepareGeometryColors(NiGeometry *_pkGeometry, const NiColor &_rkAmbient, const NiColor &_rkDiffuse,
                               const NiPoint3 &_rkDirection);
