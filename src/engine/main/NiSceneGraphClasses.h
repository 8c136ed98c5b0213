// The scene graph's create functions (nodes, cameras, lights and effects, screen overlays).
#pragma once
#include "engine/main/NiStream.h"

void NiRegisterSceneGraphClasses();
void NiUnregisterSceneGraphClasses();
