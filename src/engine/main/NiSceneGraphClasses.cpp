// The scene graph's create functions, registered by the scene library's start-up.
#include "engine/main/NiSceneGraphClasses.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiScreenTexture.h"

namespace
{
struct SceneClass
{
    const char *m_pcName;
    NiStream::CreateFunction m_pfnCreate;
};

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
};
} // namespace

void NiRegisterSceneGraphClasses()
{
    for (const SceneClass &rk : s_akClasses)
        NiStream::RegisterLoader(rk.m_pcName, rk.m_pfnCreate);
}

void NiUnregisterSceneGraphClasses()
{
    for (const SceneClass &rk : s_akClasses)
        NiStream::UnregisterLoader(rk.m_pcName);
}
