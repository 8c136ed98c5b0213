// The scene graph's create functions, registered by the scene library's start-up.
#include "engine/main/NiSceneGraphClasses.h"
#include "engine/main/NiAccumulators.h"
#include "engine/main/NiBSPNode.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiParticles.h"
#include "engine/main/NiScreenGeometry.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiScreenSpaceCamera.h"
#include "engine/main/NiScreenTexture.h"
#include "engine/main/NiSkinInstance.h"
#include "engine/main/NiSwitchNode.h"
#include "engine/main/NiTriStrips.h"

namespace
{
// Ties class names to create functions in one constant table, which the two functions below walk
// to register every name with NiStream and to take the same names out again. Registration has to
// come before a stream can create these classes by name. Because both loops read the same table,
// adding a row covers start-up and shutdown together.
struct SceneClass
{
    const char *m_pcName;
    NiStream::CreateFunction m_pfnCreate;
};

// Each name appears once, but several names may share a create function. The name is the key
// looked up for a stored object, while the function decides the class that is really built:
// "NiCollisionSwitch" gives a plain NiNode. The names are string literals, so the pointers stay
// valid for the whole run.
const SceneClass s_akClasses[] = {
    {"NiNode", &NiNode::CreateObject},
    {"NiBillboardNode", &NiBillboardNode::CreateObject},
    {"NiCamera", &NiCamera::CreateObject},
    {"NiAmbientLight", &NiAmbientLight::CreateObject},
    {"NiDirectionalLight", &NiDirectionalLight::CreateObject},
    {"NiPointLight", &NiPointLight::CreateObject},
    {"NiSpotLight", &NiSpotLight::CreateObject},
    {"NiTextureEffect", &NiTextureEffect::CreateObject},
    {"NiScreenPolygon", &NiScreenPolygon::CreateObject},
    {"NiScreenTexture", &NiScreenTexture::CreateObject},
    {"NiTriShape", &NiTriShape::CreateObject},
    {"NiTriShapeData", &NiTriShapeData::CreateObject},
    {"NiTriShapeDynamicData", &NiTriShapeDynamicData::CreateObject},
    {"NiLinesData", &NiLinesData::CreateObject},
    {"NiSkinInstance", &NiSkinInstance::CreateObject},
    {"NiSkinData", &NiSkinData::CreateObject},
    {"NiSkinPartition", &NiSkinPartition::CreateObject},
    {"NiAlphaAccumulator", &NiAlphaAccumulator::CreateObject},
    {"NiTriStrips", &NiTriStrips::CreateObject},
    {"NiTriStripsData", &NiTriStripsData::CreateObject},
    {"NiLines", &NiLines::CreateObject},
    {"NiScreenGeometry", &NiScreenGeometry::CreateObject},
    {"NiScreenGeometryData", &NiScreenGeometryData::CreateObject},
    {"NiScreenSpaceCamera", &NiScreenSpaceCamera::CreateObject},
    {"NiParticles", &NiParticles::CreateObject},
    {"NiParticlesData", &NiParticlesData::CreateObject},
    {"NiParticleMeshes", &NiParticleMeshes::CreateObject},
    {"NiParticleMeshesData", &NiParticleMeshesData::CreateObject},
    // Old particle classes load into the current ones and are saved under their names.
    {"NiAutoNormalParticles", &NiParticles::CreateObject},
    {"NiRotatingParticles", &NiParticles::CreateObject},
    {"NiAutoNormalParticlesData", &NiParticlesData::CreateObject},
    {"NiRotatingParticlesData", &NiParticlesData::CreateRotatingObject},
    {"NiBSPNode", &NiBSPNode::CreateObject},
    {"NiSortAdjustNode", &NiSortAdjustNode::CreateObject},
    {"NiSwitchNode", &NiSwitchNode::CreateObject},
    {"NiLODNode", &NiLODNode::CreateObject},
    {"NiRangeLODData", &NiRangeLODData::CreateObject},
    {"NiScreenLODData", &NiScreenLODData::CreateObject},
    // Names of older files that load as another class (and are saved under its name).
    {"NiClusterAccumulator", &NiAlphaAccumulator::CreateObject},
    {"NiCollisionSwitch", &NiNode::CreateObject},
};
} // namespace

// Hands over name and function row by row, in table order; no result is checked.
void NiRegisterSceneGraphClasses()
{
    for (const SceneClass &rk : s_akClasses)
        NiStream::RegisterLoader(rk.m_pcName, rk.m_pfnCreate);
}

// Needs only the names. An alias such as "NiClusterAccumulator" is removed by its own name,
// independently of "NiAlphaAccumulator", which shares its function.
void NiUnregisterSceneGraphClasses()
{
    for (const SceneClass &rk : s_akClasses)
        NiStream::UnregisterLoader(rk.m_pcName);
}
