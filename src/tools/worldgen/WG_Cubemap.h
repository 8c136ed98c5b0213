// The normalisation cube map of the bump-mapping shaders: six TGA faces whose texels hold the unit
// direction through their centre, as colour (0..255 for -1..1), in Direct3D's cube-face layout.
#pragma once
#include "platform/Types.h"
#include <string>

enum : ui32x
{
    WG_C_uiCubemapEdge = 32
};

// "NormalCubemapPositiveX" ... "NormalCubemapNegativeZ", in Direct3D's face order.
extern const char *const WG_g_aszCubemapFaces[6];
// The unit direction through the centre of texel (x, y) (row 0 at the top) of a face.
void WG_fn_vCubemapDirection(ui32x _uiFace, ui32x _uiX, ui32x _uiY, ui32x _uiEdge, f32x _a_fDir[3]);
// Writes the six faces as "<folder>/ZV_Textures/FX/<face>.tga", making the folders.
bool WG_fn_bWriteNormalCubemap(const char *_szContent, std::string &_roError);
