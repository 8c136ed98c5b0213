// Type records of the scene-graph fixtures.
#include "TestScene.h"

NiImplementRTTI(TestLeaf, NiAVObject);
NiImplementRTTI(TestSceneController, NiTimeController);
NiImplementRTTI(TestCollisionObject, NiCollisionObject);
