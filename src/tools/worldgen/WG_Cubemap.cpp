// The normalisation cube map's faces, written through the TGA writer of the data layer.
#include "tools/worldgen/WG_Cubemap.h"
#include "data/Pic_Tga.h"
#include "platform/Plat_Path.h"
#include <cmath>
#include <vector>

// The order must match the cases of WG_fn_vCubemapDirection, because the writer uses one index for
// both the direction and the file name.
const char *const WG_g_aszCubemapFaces[6] = {"NormalCubemapPositiveX", "NormalCubemapNegativeX",
                                             "NormalCubemapPositiveY", "NormalCubemapNegativeY",
                                             "NormalCubemapPositiveZ", "NormalCubemapNegativeZ"};

// The edge must not be 0, since it is a divisor. Any face above 4 is treated as negative Z.
void WG_fn_vCubemapDirection(ui32x _uiFace, ui32x _uiX, ui32x _uiY, ui32x _uiEdge, f32x _a_fDir[3])
{
    // s runs left to right and t top to bottom across the face, both -1..1 at texel centres.
    f32x s = 2.0f * ((f32x)_uiX + 0.5f) / (f32x)_uiEdge - 1.0f;
    // With an edge of 32, texel 0 gives 2 * 0.5 / 32 - 1 = -0.96875 and texel 31 gives 0.96875, so
    // the borders -1 and 1 are never reached.
    f32x t = 2.0f * ((f32x)_uiY + 0.5f) / (f32x)_uiEdge - 1.0f;
    f32x x = 0.0f, y = 0.0f, z = 0.0f;
    switch (_uiFace)
    {
    case 0: x = 1.0f, y = -t, z = -s; break;
    case 1: x = -1.0f, y = -t, z = s; break;
    case 2: x = s, y = 1.0f, z = t; break;
    case 3: x = s, y = -1.0f, z = -t; break;
    case 4: x = s, y = -t, z = 1.0f; break;
    default: x = -s, y = -t, z = -1.0f; break;
    }
    // One component is always 1 or -1, so the length is at least 1 and the divisions below cannot
    // meet a zero.
    f32x fLength = std::sqrt(x * x + y * y + z * z);
    _a_fDir[0] = x / fLength;
    _a_fDir[1] = y / fLength;
    _a_fDir[2] = z / fLength;
}

// Stops at the first face that fails; faces written before it stay on disk.
bool WG_fn_bWriteNormalCubemap(const char *_szContent, std::string &_roError)
{
    std::string oFolder = std::string(_szContent ? _szContent : ".") + "/ZV_Textures/FX";
    if (!Plat_fn_bMakeDirectories(oFolder.c_str()))
    {
        _roError = "cannot make " + oFolder;
        return false;
    }
    // Maps -1 to 0 and 1 to 255; a component of 0 gives 127.5, which lround takes up to 128.
    auto fn_uiChannel = [](f32x _f) { return (ui32x)std::lround((_f * 0.5f + 0.5f) * 255.0f); };
    Pic_CTga oTga;
    for (ui32x f = 0; f < 6; ++f)
    {
        std::vector<ui32x> oTexels((size_t)WG_C_uiCubemapEdge * WG_C_uiCubemapEdge);
        for (ui32x y = 0; y < WG_C_uiCubemapEdge; ++y)
            for (ui32x x = 0; x < WG_C_uiCubemapEdge; ++x)
            {
                f32x a_fDir[3];
                WG_fn_vCubemapDirection(f, x, y, WG_C_uiCubemapEdge, a_fDir);
                // Opaque alpha on top, then x in red, y in green and z in blue.
                oTexels[(size_t)y * WG_C_uiCubemapEdge + x] = 0xFF000000u | fn_uiChannel(a_fDir[0]) << 16 |
                                                               fn_uiChannel(a_fDir[1]) << 8 | fn_uiChannel(a_fDir[2]);
            }
        std::string oPath = oFolder + "/" + WG_g_aszCubemapFaces[f] + ".tga";
        oTga.m_fn_vSaveFlipped(oPath.c_str(), 0, oTexels.data(), (i32x)WG_C_uiCubemapEdge, (i32x)WG_C_uiCubemapEdge, 0);
        // Success is judged by the size on disk: an 18-byte TGA header and four bytes a texel, 18
        // + 4 * 32 * 32 = 4114 bytes.
        if (Plat_fn_llGetFileSize(oPath.c_str()) != 18 + 4 * (i64x)WG_C_uiCubemapEdge * WG_C_uiCubemapEdge)
        {
            _roError = "cannot write " + oPath;
            return false;
        }
    }
    return true;
}
