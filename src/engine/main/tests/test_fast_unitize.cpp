// Normalisation through the square-root table: the three cases worked by hand, and agreement with
// the skinning code's array normalisation, which reads the same table.
#include "engine/main/NiInit.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiSkinInstance.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

TEST(NiPoint3FastUnitize, WorkedCases)
{
    NiInit();
    NiPoint3 kZero(0, 0, 0);
    kZero.FastUnitize();
    EXPECT_EQ(kZero, NiPoint3(0, 0, 0));
    // Seven mantissa bits of 25 pick the root: 0.6 and 0.8 within the table's step.
    NiPoint3 kFive(3, 0, 4);
    kFive.FastUnitize();
    EXPECT_NEAR(kFive.x, 0.6f, 0.6f / 128);
    EXPECT_EQ(kFive.y, 0.0f);
    EXPECT_NEAR(kFive.z, 0.8f, 0.8f / 128);
    // s = 0.01 has the odd negative exponent -7: it halves to -4 and reads the table's second half.
    NiPoint3 kTenth(0.1f, 0, 0);
    kTenth.FastUnitize();
    EXPECT_NEAR(kTenth.x, 1.0026f, 1e-4f);
    EXPECT_EQ(kTenth.y, 0.0f);
    EXPECT_EQ(kTenth.z, 0.0f);
    NiShutdown();
}

TEST(NiPoint3FastUnitize, AgreesWithTheArrayNormalisation)
{
    NiInit();
    std::vector<NiPoint3> kVectors = {
        NiPoint3(1e-12f, 2e-12f, -3e-12f), // tiny, the sum still a normal float
        NiPoint3(1e18f, -2e18f, 5e17f),    // huge, the sum still finite
        NiPoint3(-1, -2, -3),
        NiPoint3(-0.5f, 0.25f, -0.125f),
        NiPoint3(0, 0, 0),
        NiPoint3(0, -7, 0),
    };
    // Lengths across many octaves, both parities of the exponent and every table entry of each half.
    for (i32x i = 0; i < 2048; i++)
    {
        f32x f = std::ldexp(1.0f + f32x(i % 128) / 128.0f, (i / 128) - 8);
        kVectors.push_back(NiPoint3(f, f * 0.5f, -f * 0.25f));
    }
    std::vector<NiPoint3> kArray = kVectors;
    NiNormalizeArray(kArray.data(), ui32x(kArray.size()), sizeof(NiPoint3));
    for (size_t u = 0; u < kVectors.size(); u++)
    {
        NiPoint3 kFast = kVectors[u];
        kFast.FastUnitize();
        const f32x afFast[3] = {kFast.x, kFast.y, kFast.z};
        const f32x afArray[3] = {kArray[u].x, kArray[u].y, kArray[u].z};
        for (i32x i = 0; i < 3; i++)
            EXPECT_NEAR(afFast[i], afArray[i], std::fabs(afArray[i]) * 1e-6f) << "vector " << u << " component " << i;
        // Every non-zero result is unit length within the table's step.
        if (kVectors[u] != NiPoint3(0, 0, 0))
        {
            EXPECT_NEAR(kFast.Length(), 1.0f, 1.0f / 256) << "vector " << u;
        }
    }
    NiShutdown();
}

TEST(NiPoint3FastUnitize, SumsOutsideTheNormalRangeStillGiveUnitVectors)
{
    NiInit();
    const NiPoint3 akCases[] = {NiPoint3(3e-20f, 0, 4e-20f), NiPoint3(3e20f, 0, -4e20f)};
    for (const NiPoint3 &rk : akCases)
    {
        NiPoint3 k = rk;
        k.FastUnitize();
        EXPECT_NEAR(k.x, 0.6f, 0.6f / 128);
        EXPECT_NEAR(std::fabs(k.z), 0.8f, 0.8f / 128);
    }
    NiShutdown();
}
