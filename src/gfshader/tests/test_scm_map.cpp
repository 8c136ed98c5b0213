// The framework's shader-constant-map extra data: its map, its NIF block in both name forms,
// cloning and equality.
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/tests/TestNif.h"
#include "gfshader/NiMapSCMExtraData.h"

// The engine's stream fixtures name this class; its record lives with the engine's own tests.
NiImplementRTTI(TestNamed, NiObjectNET);

namespace
{
// Adds to the stream fixture the one loader these tests need, plus a way to list a map's entries
// in walking order, so a test can compare order as well as content.
class ScmMapTest : public NifTest
{
protected:
    void SetUp() override
    {
        NifTest::SetUp();
        // A stream creates objects by the class name stored in the file, so the class needs a
        // loader before a block of that name can be read.
        NiStream::RegisterLoader("NiMapSCMExtraData", &NiMapSCMExtraData::CreateObject);
    }
    static std::vector<std::pair<ui32x, NiObject *>> Entries(const NiMapSCMExtraData &_rk)
    {
        // The pairs hold plain pointers without references, so the list is good only while the map
        // or the test keeps the values alive.
        std::vector<std::pair<ui32x, NiObject *>> k;
        // The position starts at 0 and GetNext moves it on; the loop ends when GetNext returns
        // false, not on a null value, so an entry like {2, nullptr} is listed too.
        ui32x uiPosition = 0, uiKey;
        NiObject *pkValue;
        while (_rk.GetNext(uiPosition, uiKey, pkValue))
            k.emplace_back(uiKey, pkValue);
        return k;
    }
};
} // namespace

TEST_F(ScmMapTest, EntriesKeepTheirPairingThroughASaveAndALoad)
{
    NiPointer<NiMapSCMExtraData> spMap = new NiMapSCMExtraData;
    spMap->SetName("scm");
    NiPointer<NiIntegerExtraData> spOne = new NiIntegerExtraData(5);
    NiPointer<NiStringExtraData> spTwo = new NiStringExtraData("x");
    spMap->SetAt(1, spOne);
    spMap->SetAt(38, spTwo); // the same bucket as 1, at its head
    spMap->SetAt(2, nullptr);
    EXPECT_EQ(Entries(*spMap), (std::vector<std::pair<ui32x, NiObject *>>{{38, spTwo}, {1, spOne}, {2, nullptr}}));
    const std::string oFirst = SaveBytes({spMap});
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, oFirst)) << kStream.GetLastErrorMessage();
    auto *pkLoaded = NiDynamicCast<NiMapSCMExtraData>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkLoaded, nullptr);
    EXPECT_STREQ(pkLoaded->GetName(), "scm");
    NiObject *pkValue = nullptr;
    ASSERT_TRUE(pkLoaded->GetAtRef(1, pkValue));
    ASSERT_NE(NiDynamicCast<NiIntegerExtraData>(pkValue), nullptr);
    EXPECT_EQ(static_cast<NiIntegerExtraData *>(pkValue)->m_iValue, 5);
    ASSERT_TRUE(pkLoaded->GetAtRef(38, pkValue));
    ASSERT_NE(NiDynamicCast<NiStringExtraData>(pkValue), nullptr);
    EXPECT_STREQ(static_cast<NiStringExtraData *>(pkValue)->GetValue(), "x");
    // A null value keeps its entry.
    ASSERT_TRUE(pkLoaded->GetAtRef(2, pkValue));
    EXPECT_EQ(pkValue, nullptr);
    EXPECT_TRUE(pkLoaded->IsEqual(spMap));
    // Stricter than IsEqual: the loaded map must also write its entries in the same order, with 38
    // still ahead of 1 in their shared bucket.
    EXPECT_EQ(SaveBytes({pkLoaded}), oFirst);
}

TEST_F(ScmMapTest, BlocksInEachForm)
{
    struct Case
    {
        const char *m_pcName;
        std::string m_oBytes;
        bool m_bLoads;
        ui32x m_uiCount;
    };
    // Builds two blocks, the map as block 0 and an integer of 42 as block 1. The words in _kRest
    // are key and link pairs, so {7, 1} ties key 7 to block 1.
    auto Current = [](ui32x _uiCount, std::vector<ui32x> _kRest) {
        NifBytes k(NifVersion(10, 2, 0, 0));
        k.Header(2).Tables({"NiMapSCMExtraData", "NiIntegerExtraData"}, {0, 1});
        k.Object(nullptr).ExtraBase("m").U32(_uiCount);
        for (ui32x ui : _kRest)
            k.U32(ui);
        k.Object(nullptr).ExtraBase(nullptr).U32(42);
        k.Roots({0});
        return k.Bytes();
    };
    // The same pair under the older version: count 1, key 7, link 1. The map has no name here.
    NifBytes kOld(NifVersion(5, 0, 0, 10));
    kOld.Header(2).Tables({"NiMapSCMExtraData", "NiIntegerExtraData"}, {0, 1});
    kOld.Object(nullptr).ExtraBase(nullptr).U32(1).U32(7).U32(1);
    kOld.Object(nullptr).ExtraBase(nullptr).U32(42);
    kOld.Roots({0});
    // At eight bytes a pair, 0x40000000 entries need 0x200000000 bytes, which is 0 in 32 bits, so
    // a size check done in 32 bits would let that count pass. With count 2 and one pair written,
    // the second pair would be read out of the integer's block.
    const Case akCases[] = {
        {"empty", Current(0, {}), true, 0},
        {"one entry", Current(1, {7, 1}), true, 1},
        {"before 5.0.0.11", kOld.Bytes(), true, 1},
        // A count beyond the bytes left fails before anything is made for it.
        {"count beyond the block", Current(0x40000000u, {7, 1}), false, 0},
        {"count one past", Current(2, {7, 1}), false, 0},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcName);
        NiStream kStream;
        ASSERT_EQ(LoadBytes(kStream, rk.m_oBytes), rk.m_bLoads) << kStream.GetLastErrorMessage();
        if (!rk.m_bLoads)
            continue;
        auto *pkMap = NiDynamicCast<NiMapSCMExtraData>(kStream.GetRootObjectAt(0));
        ASSERT_NE(pkMap, nullptr);
        EXPECT_EQ(pkMap->GetCount(), rk.m_uiCount);
        if (rk.m_uiCount)
        {
            NiObject *pkValue = nullptr;
            ASSERT_TRUE(pkMap->GetAtRef(7, pkValue));
            ASSERT_NE(NiDynamicCast<NiIntegerExtraData>(pkValue), nullptr);
            EXPECT_EQ(static_cast<NiIntegerExtraData *>(pkValue)->m_iValue, 42);
        }
    }
    // Count 0 saves back to the same block.
    NiPointer<NiMapSCMExtraData> spEmpty = new NiMapSCMExtraData;
    spEmpty->SetName("m");
    // Just the name and the count; it is searched for inside the saved bytes because the file puts
    // its header and tables around the block.
    NifBytes kExpected(NifVersion(10, 2, 0, 0));
    kExpected.Str("m").U32(0);
    EXPECT_NE(SaveBytes({spEmpty}).find("NiMapSCMExtraData"), std::string::npos);
    EXPECT_NE(SaveBytes({spEmpty}).find(kExpected.Bytes()), std::string::npos);
}

TEST_F(ScmMapTest, ClonesShareTheirValues)
{
    NiPointer<NiMapSCMExtraData> spMap = new NiMapSCMExtraData;
    spMap->SetName("c");
    NiPointer<NiIntegerExtraData> spValue = new NiIntegerExtraData(3);
    spMap->SetAt(4, spValue);
    // Taken after SetAt, so the original map's own reference is already in the number and the
    // clone's share shows as exactly one more.
    const ui32x uiBefore = spValue->GetRefCount();
    NiCloningProcess kCloning;
    NiPointer<NiObject> spClone = spMap->CreateClone(kCloning);
    auto *pkClone = NiDynamicCast<NiMapSCMExtraData>(spClone);
    ASSERT_NE(pkClone, nullptr);
    EXPECT_EQ(spValue->GetRefCount(), uiBefore + 1);
    NiObject *pkValue = nullptr;
    ASSERT_TRUE(pkClone->GetAtRef(4, pkValue));
    EXPECT_EQ(pkValue, spValue);
    EXPECT_STREQ(pkClone->GetName(), "c");
    EXPECT_TRUE(pkClone->IsEqual(spMap));
    // Equality looks at every key and value.
    pkClone->SetAt(4, new NiIntegerExtraData(9));
    EXPECT_FALSE(pkClone->IsEqual(spMap));
    // Puts the shared value back so that key 5 is the sole difference: an extra key must break
    // equality even when its value is null.
    pkClone->SetAt(4, spValue);
    pkClone->SetAt(5, nullptr);
    EXPECT_FALSE(pkClone->IsEqual(spMap));
    // Drops the last reference to the clone, which must give back its hold on the value; pkClone
    // is not usable after this.
    spClone = nullptr;
    EXPECT_EQ(spValue->GetRefCount(), uiBefore);
}
