// The typed viewer-string formatters and the stream forms of the maths value types.
#include "TestStream.h"
#include "engine/main/NiBound.h"
#include "engine/main/NiColor.h"
#include "engine/main/NiPlane.h"
#include "engine/main/NiPoint2.h"
#include "engine/main/NiTransform.h"
#include "engine/main/NiViewerStrings.h"
#include <gtest/gtest.h>
#include <memory>

// Checks that the viewer-string formatters produce exact text, that a string array grows and
// empties as expected, and that the maths value types survive a trip through a binary stream. The
// formatter cases sit in one table whose strings are freed as they are compared. The stream test
// writes its values into one shared byte stream and reads them back in the same order, so a type
// that reads or writes the wrong number of floats upsets the ones after it.
TEST(NiViewerStrings, TypedFormatters)
{
    struct Case
    {
        char *pcText;
        const char *pcExpected;
    };
    // The casts on nullptr choose between the string overload, which prints NULL, and the pointer
    // overload. The Bool and Byte forms take a wider integer but look at its low byte: 256 is
    // 0x100, so its low byte is 0 and reads false, 257 reads true, and 0x1FF prints 255.
    const Case a_kCases[] = {
        {NiGetViewerStringHeader("NiFogProperty"), "--- NiFogProperty ---"},
        {NiGetViewerString("m_pcName", static_cast<const char *>(nullptr)), "m_pcName = NULL"},
        {NiGetViewerString("m_pcName", ""), "m_pcName = "},
        {NiGetViewerString("m_pcName", "Sun"), "m_pcName = Sun"},
        {NiGetViewerStringBool("m_bOn", 256), "m_bOn = false"},
        {NiGetViewerStringBool("m_bOn", 257), "m_bOn = true"},
        {NiGetViewerString("m_bOn", true), "m_bOn = true"},
        {NiGetViewerStringByte("m_ucFlags", 0x1FF), "m_ucFlags = 255"},
        {NiGetViewerString("m_ucFlags", ui8x(7)), "m_ucFlags = 7"},
        {NiGetViewerString("m_sValue", i16x(-3)), "m_sValue = -3"},
        {NiGetViewerString("m_usCount", ui16x(65535)), "m_usCount = 65535"},
        {NiGetViewerString("m_iValue", i32x(-12)), "m_iValue = -12"},
        {NiGetViewerString("m_uiSize", ui32x(4000000000u)), "m_uiSize = 4000000000"},
        {NiGetViewerString("m_fValue", 0.5f), "m_fValue = 0.5"},
        {NiGetViewerString("m_pkData", static_cast<const void *>(nullptr)), "m_pkData = (nil)"},
        {NiGetViewerStringFogFunction("m_eFunction", 1), "m_eFunction = FOG_RANGE_SQ"},
        {NiGetViewerStringFogFunction("m_eFunction", 2), "m_eFunction = FOG_VERTEX_ALPHA"},
    };
    for (const Case &rkCase : a_kCases)
    {
        // Each formatter returns a new char array that the caller must free with delete[], so
        // ownership is taken before the comparison.
        std::unique_ptr<char[]> pcText(rkCase.pcText);
        EXPECT_STREQ(pcText.get(), rkCase.pcExpected);
    }
}

// Capacity starts at 1 and grows by 3 when full, so five strings take it from 1 to 4 to 7.
TEST(NiViewerStrings, TheArrayOwnsItsStringsAndGrowsByItsStep)
{
    NiViewerStringsArray kStrings(1, 3);
    for (i32x i = 0; i < 5; i++)
        kStrings.Add(NiGetViewerString("m_i", i));
    EXPECT_EQ(kStrings.GetSize(), 5u);
    EXPECT_EQ(kStrings.GetCapacity(), 7u);
    EXPECT_STREQ(kStrings.GetAt(4), "m_i = 4");
    NiDeleteViewerStrings(&kStrings);
    EXPECT_EQ(kStrings.GetSize(), 0u);
}

TEST(NiStreamForms, ValueTypesRoundTripAsTheirFloats)
{
    TestByteStream kStream;
    NiPoint2 kUV(0.25f, -1.0f);
    NiMatrix3 kM(1, 5e-9f, 0, 0, 1, 0, 0, 0, 1);
    NiTransform kT;
    kT.m_Translate = NiPoint3(1, 2, 3);
    kT.m_fScale = 2.0f;
    NiPlane kPlane(NiPoint3(0, 1, 0), 3.0f);
    NiColorA kColor(0.1f, 0.2f, 0.3f, 0.4f);
    NiBound kBound(NiPoint3(4, 5, 6), 7.0f);
    ASSERT_TRUE(kUV.SaveBinary(kStream));
    // The explicit length of 8 is needed because the expected bytes contain zeros, which would
    // otherwise end the string early.
    EXPECT_EQ(kStream.m_kBytes, std::string("\x00\x00\x80\x3E\x00\x00\x80\xBF", 8)); // u then v
    ASSERT_TRUE(kM.SaveBinary(kStream));
    EXPECT_EQ(kM.m_pEntry[0][1], 0.0f); // snapped in place before saving
    ASSERT_TRUE(kT.SaveBinary(kStream) && kPlane.SaveBinary(kStream) && kColor.SaveBinary(kStream) &&
                kBound.SaveBinary(kStream) && NiColor(1, 0, 1).SaveBinary(kStream));
    // Counts floats per value at 4 bytes each: the transform's 13 are 9 for rotation, 3 for
    // translation and 1 for scale. The total is 39 floats, or 156 bytes.
    EXPECT_EQ(kStream.m_kBytes.size(), size_t(4 * (2 + 9 + 13 + 4 + 4 + 4 + 3)));

    NiPoint2 kUV2;
    NiMatrix3 kM2;
    NiTransform kT2;
    NiPlane kPlane2;
    NiColorA kColor2;
    NiBound kBound2;
    NiColor kRgb;
    ASSERT_TRUE(kUV2.LoadBinary(kStream) && kM2.LoadBinary(kStream) && kT2.LoadBinary(kStream) &&
                kPlane2.LoadBinary(kStream) && kColor2.LoadBinary(kStream) && kBound2.LoadBinary(kStream) &&
                kRgb.LoadBinary(kStream));
    EXPECT_EQ(kUV2, kUV);
    // The 5e-9 entry was snapped to zero by the save, so the matrix comes back as the exact
    // identity.
    EXPECT_EQ(kM2, NiMatrix3::IDENTITY);
    EXPECT_EQ(kT2, kT);
    EXPECT_EQ(kPlane2, kPlane);
    EXPECT_EQ(kColor2, kColor);
    EXPECT_EQ(kBound2, kBound);
    EXPECT_EQ(kRgb, NiColor(1, 0, 1));
    NiPoint3 kP;
    // All 156 bytes have been consumed, so a further load must report failure.
    EXPECT_FALSE(kP.LoadBinary(kStream));
}
