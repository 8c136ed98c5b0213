// The framework's own shader library files: "HLSL_ConstantMap" (the named constants every
// generated program is transposed against) and the templates "HLSL_FullScreenQuad",
// "HLSL_Dot3BumpMap" and "Route_Intersection" whose states and texture stages the generated
// shaders take. Written by the gfshaderlib program into the content's shader folder.
#pragma once
#include "engine/binaryshader/NSBShader.h"
#include "platform/Types.h"
#include <string>
#include <vector>

// A global constant the framework sets by name, with the value it starts with.
struct GFGlobalConstantDesc
{
    const char *m_pcName;
    ui32x m_uiValueType; // the constant-map value types: 4 float, 6 point3, 7 point4, 9 matrix4
    std::vector<f32x> m_kValue;
};
const std::vector<GFGlobalConstantDesc> &GFGetFrameworkGlobals();

// The library's shaders, named as the framework looks them up.
std::vector<NSBShaderPtr> GFMakeShaderLibrary();
// One "<name>.nsb" per shader in the folder (which must exist); false at the first failure.
bool GFWriteShaderLibrary(const char *_pcFolder);

// The camera-occlusion texture ("cameraocclusion.tga"): white, its alpha a soft grid between
// 1/4 and 1/2, so geometry between the camera and the player shows what is behind it.
enum : ui32x
{
    GF_OCCLUSION_TEXTURE_EDGE = 32
};
// Texels as 0xAARRGGBB, row 0 the top row.
std::vector<ui32x> GFMakeOcclusionTexels();
// Writes "<folder>/cameraocclusion.tga" (the folder must exist); false when it is not whole.
bool GFWriteOcclusionTexture(const char *_pcFolder);
