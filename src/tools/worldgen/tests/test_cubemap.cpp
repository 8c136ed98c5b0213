// The normalisation cube map: every texel of the six faces holds the unit direction through its
// centre, face centres point along their axes, and the committed content is what the tool writes.
#include "tools/worldgen/WG_Cubemap.h"
#include "basic/tests/TempFolder.h"
#include "data/Pic_Tga.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

TEST(NormalCubemap, TexelsHoldTheirUnitDirectionAndTheContentIsCurrent)
{
    Test_CTempFolder oFolder;
    std::string oError;
    ASSERT_TRUE(WG_fn_bWriteNormalCubemap(oFolder.m_fn_roGet().c_str(), oError)) << oError;
    // The axis each face centre points along, as (axis, sign).
    const i32x a2_iAxis[6][2] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}};
    const ui32x uiEdge = WG_C_uiCubemapEdge;
    for (ui32x f = 0; f < 6; ++f)
    {
        SCOPED_TRACE(WG_g_aszCubemapFaces[f]);
        std::string oPath = oFolder.m_fn_oPath(std::string("ZV_Textures/FX/") + WG_g_aszCubemapFaces[f] + ".tga");
        std::vector<ui32x> oTexels(uiEdge * uiEdge);
        Pic_CTga oTga;
        Pic_SLoadOptions oOptions = {};
        oOptions.m_fHue = -1.0f;
        ASSERT_TRUE(oTga.m_fn_bLoad(oPath.c_str(), 0, oTexels.data(), uiEdge, uiEdge, true, 0, &oOptions, nullptr,
                                    nullptr));
        for (ui32x y = 0; y < uiEdge; ++y)
            for (ui32x x = 0; x < uiEdge; ++x)
            {
                // The loader gives the bottom row first.
                ui32x uiTexel = oTexels[(size_t)(uiEdge - 1 - y) * uiEdge + x];
                f32x a_fDir[3];
                WG_fn_vCubemapDirection(f, x, y, uiEdge, a_fDir);
                f32x a_fRead[3] = {f32x((uiTexel >> 16) & 255) / 127.5f - 1.0f,
                                   f32x((uiTexel >> 8) & 255) / 127.5f - 1.0f, f32x(uiTexel & 255) / 127.5f - 1.0f};
                f32x fLength = std::sqrt(a_fRead[0] * a_fRead[0] + a_fRead[1] * a_fRead[1] + a_fRead[2] * a_fRead[2]);
                ASSERT_NEAR(fLength, 1.0f, 0.01f) << x << "," << y;
                for (i32x c = 0; c < 3; ++c)
                    ASSERT_NEAR(a_fRead[c], a_fDir[c], 0.005f) << x << "," << y;
                EXPECT_EQ(uiTexel >> 24, 255u);
            }
        f32x a_fCentre[3];
        WG_fn_vCubemapDirection(f, uiEdge / 2, uiEdge / 2, uiEdge, a_fCentre);
        EXPECT_GT(a_fCentre[a2_iAxis[f][0]] * f32x(a2_iAxis[f][1]), 0.99f);
        EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(oPath),
                  Test_CTempFolder::s_fn_oReadFile(std::string(ZV_CONTENT_DIR) + "/ZV_Textures/FX/" +
                                                   WG_g_aszCubemapFaces[f] + ".tga"))
            << "content/ZV_Textures/FX is stale: run normalcubemap";
    }
    // Neighbouring faces meet: the top-left corner of +X and the top-right corner of +Z point alike.
    f32x a_fPosX[3], a_fPosZ[3];
    WG_fn_vCubemapDirection(0, 0, 0, uiEdge, a_fPosX);
    WG_fn_vCubemapDirection(4, uiEdge - 1, 0, uiEdge, a_fPosZ);
    for (i32x c = 0; c < 3; ++c)
        EXPECT_NEAR(a_fPosX[c], a_fPosZ[c], 0.1f) << c;
}
