// Shader descriptions: typed attribute values and ranges, binary forms of attributes of every
// type and of requirements, attribute lookup, and version ranges.
#include "engine/main/NiMemStream.h"
#include "engine/main/NiShaderDesc.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
// Taking the base class lets one helper serve attributes and requirements alike. The bytes are
// copied out because the stream and its buffer end with this function.
std::vector<ui8x> SaveBytes(const NiShaderDescBase &_rk)
{
    NiMemStream kStream;
    EXPECT_TRUE(_rk.SaveBinary(kStream));
    return std::vector<ui8x>(kStream.GetBuffer(), kStream.GetBuffer() + kStream.GetSize());
}

// The caller's function sets the value and, where wanted, the range; the ranged flag is added
// after it. The fixed description "about it" is eight characters long, which the size sum in the
// round-trip test counts on.
NiShaderAttributeDescPtr MakeAttribute(const char *_pcName, bool _bRanged, const std::function<void(NiShaderAttributeDesc &)> &_rfnSet)
{
    NiShaderAttributeDescPtr sp = new NiShaderAttributeDesc;
    sp->SetName(_pcName);
    sp->SetDescription("about it");
    _rfnSet(*sp);
    if (_bRanged)
        sp->SetFlags(NiShaderAttributeDesc::ATTRIB_FLAGS_RANGED);
    return sp;
}
} // namespace

TEST(ShaderDesc, TypedGettersAnswerOnlyForTheirOwnType)
{
    NiShaderAttributeDesc k;
    // Setting a value also sets the type, and the getters and range setters below answer according
    // to that type.
    k.SetValue_Point3(NiPoint3(1, 2, 3));
    // The 7 is a marker: a getter that refuses must leave its output as it was.
    f32x f = 7.0f;
    EXPECT_FALSE(k.GetValue_Float(f));
    EXPECT_EQ(f, 7.0f);
    NiPoint3 kPoint;
    ASSERT_TRUE(k.GetValue_Point3(kPoint));
    EXPECT_EQ(kPoint, NiPoint3(1, 2, 3));
    EXPECT_FALSE(k.SetRange_Float(0, 1));
    EXPECT_TRUE(k.SetRange_Point3(NiPoint3(0, 0, 0), NiPoint3(4, 4, 4)));
    // A new value of another kind retypes the attribute from point to string. The empty string
    // comes back as null, and pc starts as "x" so that the null must have come from the getter.
    k.SetValue_String("");
    const char *pc = "x";
    ASSERT_TRUE(k.GetValue_String(pc));
    EXPECT_EQ(pc, nullptr);
    // A string accepts a range of unsigned integers, although its value is text.
    EXPECT_TRUE(k.SetRange_UnsignedInt(1, 9));
}

// Every one of the twelve types, plain and ranged, through its binary form and back.
TEST(ShaderDesc, AttributesOfEveryTypeRoundTripThroughTheirBinaryForm)
{
    const f32x af4[4] = {1, 2, 3, 4}, afLow[4] = {0, 0, 0, 0}, afHigh[4] = {9, 9, 9, 9};
    f32x af16[16];
    // The sixteen values differ (0.5 to 15.5), so a misplaced element would change the saved
    // bytes.
    for (ui32x ui = 0; ui < 16; ui++)
        af16[ui] = f32x(ui) + 0.5f;
    NiMatrix3 kM3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    struct Case
    {
        const char *m_pcName;
        bool m_bRanged;
        std::function<void(NiShaderAttributeDesc &)> m_fnSet;
        // Text takes a four-byte length plus its characters, so "abc" is 7 and the texture is 4 +
        // 4 + 9 = 17. A range usually adds a low and a high value, making a float 3 x 4 = 12. A
        // ranged string adds just four bytes (11), and the matrices add none even with the ranged
        // flag set.
        ui32x m_uiBytesAfterType; // value (and range) bytes
    };
    const Case akCases[] = {
        {"Undefined", false, [](NiShaderAttributeDesc &) {}, 0},
        {"Bool", false, [](NiShaderAttributeDesc &r) { r.SetValue_Bool(true); }, 4},
        {"String", false, [](NiShaderAttributeDesc &r) { r.SetValue_String("abc"); }, 7},
        {"RangedString", true, [](NiShaderAttributeDesc &r) { r.SetValue_String("abc"), r.SetRange_UnsignedInt(2, 5); }, 11},
        {"UInt", true, [](NiShaderAttributeDesc &r) { r.SetValue_UnsignedInt(5), r.SetRange_UnsignedInt(1, 10); }, 12},
        {"Float", true, [](NiShaderAttributeDesc &r) { r.SetValue_Float(0.5f), r.SetRange_Float(0, 1); }, 12},
        {"Point2", true, [](NiShaderAttributeDesc &r) { r.SetValue_Point2({1, 2}), r.SetRange_Point2({0, 0}, {3, 3}); }, 24},
        {"Point3", false, [](NiShaderAttributeDesc &r) { r.SetValue_Point3({1, 2, 3}); }, 12},
        {"Point4", true, [&](NiShaderAttributeDesc &r) { r.SetValue_Point4(af4), r.SetRange_Point4(afLow, afHigh); }, 48},
        {"Matrix3", true, [&](NiShaderAttributeDesc &r) { r.SetValue_Matrix3(kM3); }, 36},
        {"Matrix4", true, [&](NiShaderAttributeDesc &r) { r.SetValue_Matrix4(af16); }, 64},
        {"Colour", false, [](NiShaderAttributeDesc &r) { r.SetValue_Colour({0.1f, 0.2f, 0.3f, 0.4f}); }, 16},
        {"Texture", false, [](NiShaderAttributeDesc &r) { r.SetValue_Texture(3, "Water.dds"); }, 17},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcName);
        NiShaderAttributeDescPtr sp = MakeAttribute(rk.m_pcName, rk.m_bRanged, rk.m_fnSet);
        std::vector<ui8x> kBytes = SaveBytes(*sp);
        // The header is the name's length word and characters, the description's length word and
        // eight characters, then two words for flags and type. For "Bool" that is 4 + 4 + 4 + 8 +
        // 8 = 28, and 32 with its value.
        const ui32x uiHeader = 4 + ui32x(std::strlen(rk.m_pcName)) + 4 + 8 + 8;
        EXPECT_EQ(kBytes.size(), uiHeader + rk.m_uiBytesAfterType);
        NiMemStream kIn(kBytes.data(), ui32x(kBytes.size()));
        NiShaderAttributeDesc kBack;
        ASSERT_TRUE(kBack.LoadBinary(kIn));
        // Loading must use up exactly what saving wrote, or a record that follows in the same
        // stream would be read from the wrong place.
        EXPECT_EQ(kIn.GetBytesLeft(), 0u);
        // Saving the loaded copy again compares the whole record at once, without a getter for
        // each type.
        EXPECT_EQ(SaveBytes(kBack), kBytes);
        EXPECT_EQ(kBack.GetType(), sp->GetType());
        // One byte short anywhere fails.
        NiMemStream kShort(kBytes.data(), ui32x(kBytes.size()) - 1);
        // The cut takes the record's last byte. For the undefined type, which has no value, that
        // byte belongs to the header.
        NiShaderAttributeDesc kPartial;
        EXPECT_FALSE(kPartial.LoadBinary(kShort));
    }
    // The values themselves.
    NiShaderAttributeDescPtr spTexture = MakeAttribute("T", false, [](NiShaderAttributeDesc &r) { r.SetValue_Texture(3, "Water.dds"); });
    // Copy has to bring over the type along with both parts of the value, or the typed getter
    // below would refuse.
    NiShaderAttributeDesc kCopy;
    kCopy.Copy(*spTexture);
    ui32x uiSlot = 0;
    const char *pcName = nullptr;
    ASSERT_TRUE(kCopy.GetValue_Texture(uiSlot, pcName));
    EXPECT_EQ(uiSlot, 3u);
    EXPECT_STREQ(pcName, "Water.dds");
    NiShaderAttributeDescPtr spM3 = MakeAttribute("M", false, [&](NiShaderAttributeDesc &r) { r.SetValue_Matrix3(kM3); });
    NiMatrix3 kOut;
    ASSERT_TRUE(spM3->GetValue_Matrix3(kOut));
    // Entries are stored row by row from 0, so row 2, column 1 is element 3 x 2 + 1 = 7, which
    // holds 8. Read by columns it would be 6.
    EXPECT_EQ(kOut.GetEntry(2, 1), 8.0f);
}

TEST(ShaderDesc, AnUndefinedTypeConsumesOnlyNamesFlagsAndType)
{
    // The record is written by hand in the stored order: name, description, then flags and type,
    // both 0.
    NiMemStream kOut;
    NiShaderDescBase::SaveString(kOut, "A");
    NiShaderDescBase::SaveString(kOut, nullptr);
    kOut.WriteUInt32(0);
    kOut.WriteUInt32(0);
    kOut.WriteUInt32(0xDEADBEEF); // the next record
    NiMemStream kIn(kOut.GetBuffer(), kOut.GetSize());
    NiShaderAttributeDesc k;
    ASSERT_TRUE(k.LoadBinary(kIn));
    // The four bytes left are the marker word, so nothing was read past the type.
    EXPECT_EQ(kIn.GetBytesLeft(), 4u);
    EXPECT_STREQ(k.GetName(), "A");
    EXPECT_EQ(k.GetDescription(), nullptr);
}

TEST(ShaderDesc, AStringLengthBeyondTheStreamFailsWithoutAllocating)
{
    NiMemStream kOut;
    // The length claims 4294967295 characters while four bytes follow. It has to be checked
    // against the bytes left before memory is requested; adding one for a terminator would even
    // wrap it to 0 in 32 bits.
    kOut.WriteUInt32(0xFFFFFFFF);
    kOut.WriteUInt32(0x41414141);
    NiMemStream kIn(kOut.GetBuffer(), kOut.GetSize());
    char *pc = nullptr;
    EXPECT_FALSE(NiShaderDescBase::LoadString(kIn, pc));
    // After a failure the output is still null, so the caller has nothing to free.
    EXPECT_EQ(pc, nullptr);
}

TEST(ShaderDesc, AttributeLookupFindsTheFirstOfANameExactly)
{
    NiShaderDescPtr spDesc = new NiShaderDesc;
    // A null attribute is ignored, which is why the count is 2 after three calls.
    spDesc->AddAttribute(nullptr);
    NiShaderAttributeDescPtr spFirst = MakeAttribute("Gloss", false, [](NiShaderAttributeDesc &r) { r.SetValue_Float(1); });
    NiShaderAttributeDescPtr spSecond = MakeAttribute("Gloss", false, [](NiShaderAttributeDesc &r) { r.SetValue_Float(2); });
    spDesc->AddAttribute(spFirst);
    spDesc->AddAttribute(spSecond);
    EXPECT_EQ(spDesc->GetAttributeCount(), 2u);
    // Equal names are both kept, and the order of adding decides which one the lookup returns.
    EXPECT_EQ(spDesc->GetAttribute("Gloss"), spFirst);
    EXPECT_EQ(spDesc->GetAttribute("gloss"), nullptr);
    EXPECT_EQ(spDesc->GetAttribute(nullptr), nullptr);
}

TEST(ShaderDesc, RequirementsWidenTheirRangesAndRoundTrip)
{
    NiShaderRequirementDesc k;
    k.SetName("Impl");
    // The higher version goes in first, so the second call has to lower the minimum and leave the
    // maximum alone.
    k.AddVertexShaderVersion(0xFFFE0300);
    k.AddVertexShaderVersion(0xFFFE0101);
    EXPECT_EQ(k.GetMinVertexShaderVersion(), 0xFFFE0101u);
    EXPECT_EQ(k.GetMaxVertexShaderVersion(), 0xFFFE0300u);
    // No pixel shader version was added. The minimum rests at all ones, so that a first real
    // version would be lower and replace it.
    EXPECT_EQ(k.GetMinPixelShaderVersion(), 0xFFFFFFFFu);
    // 6 is 2 + 4. Clearing bit 1 takes away the 2 and leaves 4, the value that bit 2 reads.
    k.SetPlatformFlags(6);
    k.SetPlatformBit1(false);
    EXPECT_EQ(k.GetPlatformFlags(), 4u);
    EXPECT_TRUE(k.GetPlatformBit2());
    k.SetBonesPerPartition(6);
    k.SetSoftwareVPRequired(true);
    std::vector<ui8x> kBytes = SaveBytes(k);
    // The name takes 4 + 4 bytes, the unset description its length word of 4, and the remaining 44
    // are eleven words.
    EXPECT_EQ(kBytes.size(), 8u + 4 + 44);
    // Any non-zero word reads back as true.
    kBytes.back() = 7;
    // The changed byte lies in the last word of the record. The fallback flag must still read as
    // false, so the change may not spill into its neighbour.
    NiMemStream kIn(kBytes.data(), ui32x(kBytes.size()));
    NiShaderRequirementDesc kBack;
    ASSERT_TRUE(kBack.LoadBinary(kIn));
    EXPECT_TRUE(kBack.GetSoftwareVPRequired());
    EXPECT_FALSE(kBack.GetSoftwareVPFallback());
    EXPECT_EQ(kBack.GetBonesPerPartition(), 6u);
    EXPECT_EQ(kBack.GetMaxVertexShaderVersion(), 0xFFFE0300u);

    NiShaderLibraryDescPtr spLibrary = new NiShaderLibraryDesc;
    // A null description is refused and not counted, so one remains after two calls.
    EXPECT_FALSE(spLibrary->AddShaderDesc(nullptr));
    EXPECT_TRUE(spLibrary->AddShaderDesc(new NiShaderDesc));
    EXPECT_EQ(spLibrary->GetShaderDescCount(), 1u);
}
