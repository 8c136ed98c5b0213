// Named objects and extra data: the sorted array, names made for nameless entries, the
// controller list, streaming in every form (old ones included), cloning and deep copies.
#include "TestNif.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiSCMExtraData.h"
#include <cmath>
#include <set>

namespace
{
// The names come back in array order, so comparing the result with a literal list checks the sort
// order as well as the contents. Every entry must have a name, because a std::string cannot be
// built from a null pointer; adding to the array sees to that by naming nameless entries.
std::vector<std::string> fn_kNames(const NiObjectNET &_rkObject)
{
    std::vector<std::string> kNames;
    for (ui32x ui = 0; ui < _rkObject.GetExtraDataCount(); ui++)
        kNames.push_back(_rkObject.ExtraDataAt(ui)->GetName());
    return kNames;
}

std::vector<std::string> fn_kViewerStrings(NiObject &_rkObject)
{
    NiViewerStringsArray kStrings(0, 8);
    _rkObject.GetViewerStrings(&kStrings);
    std::vector<std::string> kLines;
    for (ui32x ui = 0; ui < kStrings.GetSize(); ui++)
        kLines.push_back(kStrings.GetAt(ui));
    // The texts were copied into kLines first, because this call releases the strings that the
    // array points to.
    NiDeleteViewerStrings(&kStrings);
    return kLines;
}

// Hands back the pointer it was given, so that a new object can be named inside the call that
// passes it on. It takes no reference, so the caller must give the object to an owner.
NiExtraData *fn_pkNamed(NiExtraData *_pkExtra, const char *_pcName)
{
    _pkExtra->SetName(_pcName);
    return _pkExtra;
}

// One object of every streamable extra-data class, with values that are not defaults.
NiPointer<TestNamed> fn_spEveryClass()
{
    NiPointer<TestNamed> spRoot = new TestNamed;
    spRoot->SetName("Root");
    // Each entry below needs its own name, because AddExtraData refuses a second entry with a name
    // already present. The round-trip test counts on exactly 14 entries, so adding a class here
    // means changing that number too.
    spRoot->AddExtraData(fn_pkNamed(new NiExtraData, "base"));
    // The zero in the middle shows that the block goes by its size and not by a terminator: a
    // string copy would stop after one byte. The block is handed to the extra data and is not
    // freed here.
    char *pcBlock = new char[3]{'\x01', '\x00', '\xff'};
    spRoot->AddExtraData(fn_pkNamed(new NiBinaryExtraData(3, pcBlock), "binary"));
    spRoot->AddExtraData(fn_pkNamed(new NiBinaryExtraData, "binary empty"));
    spRoot->AddExtraData(fn_pkNamed(new NiFloatExtraData(-2.5f), "float"));
    spRoot->AddExtraData(fn_pkNamed(new NiIntegerExtraData(-7), "integer"));
    spRoot->AddExtraData(fn_pkNamed(new NiStringExtraData("text"), "string"));
    spRoot->AddExtraData(fn_pkNamed(new NiStringExtraData, "string none"));
    const f32x afFloats[] = {1.0f, 2.0f, 3.5f};
    spRoot->AddExtraData(fn_pkNamed(new NiFloatsExtraData(3, afFloats), "floats"));
    // A negative number, zero and a number that needs more than 16 bits, so that a lost sign or a
    // narrowed field changes the values.
    const i32x aiIntegers[] = {-1, 0, 65536};
    spRoot->AddExtraData(fn_pkNamed(new NiIntegersExtraData(3, aiIntegers), "integers"));
    // An empty text saves as length 0 and loads as none, so the fixture holds none.
    const char *const apcStrings[] = {"a", nullptr, "c"};
    spRoot->AddExtraData(fn_pkNamed(new NiStringsExtraData(3, apcStrings), "strings"));
    // The index must lie within the three strings. Cloning turns an index outside them into -1,
    // and the clone would then no longer equal its source.
    spRoot->AddExtraData(fn_pkNamed(new NiSwitchStringExtraData(3, apcStrings, 2), "switch"));
    NiColorExtraData *pkColor = new NiColorExtraData;
    // Four different values, each exact in binary, so that swapped channels break equality and
    // rounding cannot.
    pkColor->SetValue(0.25f, 0.5f, 0.75f, 0.125f);
    spRoot->AddExtraData(fn_pkNamed(pkColor, "colour"));
    NiVectorExtraData *pkVector = new NiVectorExtraData;
    pkVector->m_afVector[0] = 1.0f;
    pkVector->m_afVector[3] = -4.0f;
    spRoot->AddExtraData(fn_pkNamed(pkVector, "vector"));
    spRoot->AddExtraData(fn_pkNamed(new NiBooleanExtraData(true), "boolean"));
    return spRoot;
}
} // namespace

// ---------------------------------------------------------------------------------------
// The extra-data array

TEST_F(NifTest, ExtraDataStaySortedAndUniqueByName)
{
    TestNamed kObject;
    EXPECT_TRUE(kObject.AddExtraData(new NiIntegerExtraData(1) /* nameless */));
    EXPECT_TRUE(kObject.AddExtraData(fn_pkNamed(new NiIntegerExtraData(2), "B")));
    EXPECT_TRUE(kObject.AddExtraData(fn_pkNamed(new NiIntegerExtraData(3), "A")));
    // The nameless entry was added first but sorts last, as 'N' comes after 'A' and 'B'. Its name
    // was made when it was added to the empty array, hence the number 000.
    EXPECT_EQ(fn_kNames(kObject), (std::vector<std::string>{"A", "B", "NiIntegerED000"}));
    // The second add grows the array from 1 to 3, so the third finds a free slot.
    EXPECT_EQ(kObject.GetExtraDataCapacity(), 3u); // 0 -> 1 -> 3

    // A second A is refused and released; the first stays.
    std::atomic<i32x> iDestroyed{0};
    // Reports its destruction to a counter outside itself, which can still be read once the object
    // is gone. The counter must outlive the object.
    struct Counted : NiIntegerExtraData
    {
        std::atomic<i32x> *m_pi;
        explicit Counted(std::atomic<i32x> *_pi) : m_pi(_pi) {}
        ~Counted() override { m_pi->fetch_add(1); }
    };
    // Nothing else holds the new object, so the refusal has to destroy it or it would leak; the
    // counter shows that this happens at once.
    EXPECT_FALSE(kObject.AddExtraData(fn_pkNamed(new Counted(&iDestroyed), "A")));
    EXPECT_EQ(iDestroyed.load(), 1);
    // The value 3 belongs to the first A, so the refused entry did not replace it.
    EXPECT_EQ(static_cast<NiIntegerExtraData *>(kObject.GetExtraData("A"))->m_iValue, 3);
    EXPECT_FALSE(kObject.AddExtraData(nullptr));

    // Exact, case-sensitive lookups.
    EXPECT_EQ(kObject.GetExtraData("a"), nullptr);
    EXPECT_EQ(kObject.GetExtraData(nullptr), nullptr);
    EXPECT_NE(kObject.GetExtraData("B"), nullptr);

    // The keyed form: a different name is refused, a nameless one takes the key.
    NiPointer<NiExtraData> spOther = fn_pkNamed(new NiIntegerExtraData, "Other");
    // The smart pointer keeps the object alive through the refusal. The names "Other" and "Key"
    // disagree, and the count stays at 3.
    EXPECT_FALSE(kObject.AddExtraDataByKey("Key", spOther));
    EXPECT_EQ(kObject.GetExtraDataCount(), 3u);
    EXPECT_TRUE(kObject.AddExtraDataByKey("Key", new NiIntegerExtraData));
    EXPECT_NE(kObject.GetExtraData("Key"), nullptr);
    NiPointer<NiExtraData> spRefused = new NiIntegerExtraData;
    // Without a key the entry is refused, although AddExtraData would have made up a name for it.
    EXPECT_FALSE(kObject.AddExtraDataByKey(nullptr, spRefused));

    EXPECT_TRUE(kObject.RemoveExtraData("B"));
    EXPECT_FALSE(kObject.RemoveExtraData("B"));
    // Three entries are left at this point, so index 9 is out of range and gives false, just as a
    // name that is no longer there does.
    EXPECT_FALSE(kObject.RemoveExtraDataAt(9));
    EXPECT_EQ(fn_kNames(kObject), (std::vector<std::string>{"A", "Key", "NiIntegerED000"}));
    // With three entries the last index is 2; one past it gives null.
    EXPECT_EQ(kObject.ExtraDataAt(3), nullptr);

    // The capacity may not fall below the three entries held, so 0 and 2 are refused and leave
    // everything as it was, while 10 is taken.
    EXPECT_FALSE(kObject.SetExtraDataSize(0));
    EXPECT_FALSE(kObject.SetExtraDataSize(2));
    EXPECT_TRUE(kObject.SetExtraDataSize(10));
    EXPECT_EQ(kObject.GetExtraDataCapacity(), 10u);
    // Removing everything also gives up the storage: the capacity falls from 10 to 0. Removing
    // entries one at a time keeps it.
    kObject.RemoveAllExtraData();
    EXPECT_EQ(kObject.GetExtraDataCount(), 0u);
    EXPECT_EQ(kObject.GetExtraDataCapacity(), 0u);
}

// A made-up name is the class name with "ExtraData" shortened to "ED", followed by three digits.
// The digits follow the number of entries already held, whatever their class.
TEST_F(NifTest, NamelessExtraDataAreNamedFromTheirClass)
{
    TestNamed kObject;
    for (int i = 0; i < 3; i++)
        kObject.AddExtraData(new NiFloatExtraData);
    EXPECT_EQ(fn_kNames(kObject), (std::vector<std::string>{"NiFloatED000", "NiFloatED001", "NiFloatED002"}));
    // "ExtraData" at the very start, or nowhere: no prefix.
    kObject.AddExtraData(new NiExtraData);
    // The part before "ExtraData" is "Ni", and three floats are already there, so the name is
    // "NiED" with 003 although this is the first entry of its class.
    EXPECT_NE(kObject.GetExtraData("NiED003"), nullptr);

    TestNamed kOnly;
    kOnly.AddExtraData(fn_pkNamed(new NiStringExtraData, "only"));
    EXPECT_TRUE(kOnly.RemoveExtraData("only"));
    EXPECT_EQ(kOnly.GetExtraDataCount(), 0u);
    // The array is empty but its one slot stays allocated, unlike after RemoveAllExtraData.
    EXPECT_EQ(kOnly.GetExtraDataCapacity(), 1u);
}

// Each controller is put in front of the head, so prepending C, B and A gives the list A, B, C.
// The test then removes from the middle, from the head and finally everything.
TEST_F(NifTest, ControllerListLinksAndUnlinks)
{
    // The least a controller needs to be created. It declares no type information of its own, so
    // it is looked up below as a NiTimeController.
    struct TestController : NiTimeController
    {
        void Update(f32x) override {}
        bool AcceptsTarget(NiObjectNET *) override { return true; }
    };
    TestNamed kObject;
    // These pointers keep the controllers alive after the list lets go of them, so that their
    // links and reference counts can still be read.
    NiTimeControllerPtr spA = new TestController, spB = new TestController, spC = new TestController;
    kObject.PrependController(spC);
    kObject.PrependController(spB);
    kObject.PrependController(spA);
    // A null controller is ignored; the head is still A afterwards.
    kObject.PrependController(nullptr);
    EXPECT_EQ(kObject.GetControllerHead(), spA);
    EXPECT_EQ(spA->GetNext(), spB);
    // The search goes by type and returns the first match from the head. All three would match,
    // and A is in front.
    EXPECT_EQ(kObject.GetController(NiGetRTTI(NiTimeController)), spA);
    EXPECT_EQ(kObject.GetController(NiGetRTTI(NiExtraData)), nullptr);

    // Taking B out of the middle must join A to C and also clear B's own link, or B would still
    // point into a list it has left.
    kObject.RemoveController(spB);
    EXPECT_EQ(spA->GetNext(), spC);
    EXPECT_EQ(spB->GetNext(), nullptr);
    kObject.RemoveController(spA);
    EXPECT_EQ(kObject.GetControllerHead(), spC);
    // One reference is the local pointer's own, so the list has dropped the one it held.
    EXPECT_EQ(spA->GetRefCount(), 1u);
    kObject.ClearControllers();
    EXPECT_EQ(spC->GetRefCount(), 1u);
}

// ---------------------------------------------------------------------------------------
// Streaming

TEST_F(NifTest, EveryClassRoundTripsAndSavesTheSameBytesTwice)
{
    NiPointer<TestNamed> spRoot = fn_spEveryClass();
    // Vertex weights are dropped from an object's array on loading, so they can only make the
    // round trip as a root of their own.
    NiPointer<NiExtraData> spWeights = new NiVertWeightsExtraData;
    NiPointer<NiExtraData> spBareExtra = new NiExtraData("bare");
    std::string kFirst = SaveBytes({spRoot, spWeights, spBareExtra});
    NifDumpSeed("every_class.nif", kFirst);

    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kFirst));
    ASSERT_EQ(kStream.GetRootObjectCount(), 3u);
    // The roots come back in the order they were saved, so each is compared with the object at the
    // same position.
    EXPECT_TRUE(spRoot->IsEqual(kStream.GetRootObjectAt(0)));
    EXPECT_TRUE(spWeights->IsEqual(kStream.GetRootObjectAt(1)));
    EXPECT_TRUE(spBareExtra->IsEqual(kStream.GetRootObjectAt(2)));
    EXPECT_EQ(static_cast<TestNamed *>(kStream.GetRootObjectAt(0))->GetExtraDataCount(), 14u);

    // Comparing bytes catches what IsEqual passes over: two float entries with different names
    // count as equal, for one. The loaded objects belong to kStream, which has to live until this
    // save is done.
    std::string kSecond =
        SaveBytes({kStream.GetRootObjectAt(0), kStream.GetRootObjectAt(1), kStream.GetRootObjectAt(2)});
    EXPECT_EQ(kFirst, kSecond);
}

// The expected file is built by hand down to its header and tables, so each case checks the whole
// layout and not just the value's own fields.
TEST_F(NifTest, ValueFormsOnTheWire)
{
    struct Case
    {
        const char *m_pcWhat;
        NiPointer<NiExtraData> m_spExtra;
        std::string m_kFields; // after the name
    };
    // Left at its defaults, which are black with alpha 1; that is why the expected bytes end in a
    // float of 1.
    NiColorExtraData *pkColor = new NiColorExtraData;
    const char *const apcNull[] = {nullptr};
    // A null string and an empty text share the same form, a length of 0. In the last case there
    // are no strings, and the default index of -1 appears as 0xFFFFFFFF after the count of 0.
    const Case akCases[] = {
        {"binary of size 0: only the size", new NiBinaryExtraData, NifBytes(0).U32(0).Bytes()},
        {"null string entry: length 0", new NiStringsExtraData(1, apcNull), NifBytes(0).U32(1).U32(0).Bytes()},
        {"colour: four floats", pkColor, NifBytes(0).F32(0).F32(0).F32(0).F32(1).Bytes()},
        {"boolean: one byte", new NiBooleanExtraData(true), NifBytes(0).U8(1).Bytes()},
        {"floats of none: count 0", new NiFloatsExtraData, NifBytes(0).U32(0).Bytes()},
        {"switch string: index after", new NiSwitchStringExtraData, NifBytes(0).U32(0).U32(0xFFFFFFFF).Bytes()},
    };
    for (const Case &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcWhat);
        rkCase.m_spExtra->SetName("n");
        NifBytes kExpected(NifVersion(10, 2, 0, 0));
        kExpected.Raw("Tolvanek File Format, Version 10.2.0.0\n").U32(0x0A020000).U32(0).U32(1);
        // The tables are the list of class names and then, for each object, an index into that
        // list. The single object uses class 0.
        kExpected.Tables({rkCase.m_spExtra->GetClassName()}, {0}).Str("n").Raw(rkCase.m_kFields).Roots({0});
        EXPECT_EQ(SaveBytes({rkCase.m_spExtra}), kExpected.Bytes());
    }
}

TEST_F(NifTest, OldFilesLoadIntoTheCurrentForms)
{
    // 5.0.0.10: one extra-data link starts a chain of two; names are made on arrival.
    {
        NifBytes k(NifVersion(5, 0, 0, 10));
        k.Header(3).Tables({"TestNamed", "NiStringExtraData", "NiIntegerExtraData"}, {0, 1, 2});
        k.Object(nullptr).Named("Root", {1});
        // Root links only to object 1, and object 1 links on to object 2. The loader has to walk
        // the chain to find the integer.
        k.Object(nullptr).ExtraBase(nullptr, 2).Str("first");
        k.Object(nullptr).ExtraBase(nullptr).U32(42);
        k.Roots({0});
        NifDumpSeed("old_chain_5.0.0.10.nif", k.Bytes());
        NiStream kStream;
        ASSERT_TRUE(LoadBytes(kStream, k.Bytes()));
        TestNamed *pkRoot = NiDynamicCast<TestNamed>(kStream.GetRootObjectAt(0));
        ASSERT_NE(pkRoot, nullptr);
        // Numbers are given in chain order, string 000 and integer 001, and the array is then
        // sorted by name, which puts the integer first.
        EXPECT_EQ(fn_kNames(*pkRoot), (std::vector<std::string>{"NiIntegerED001", "NiStringED000"}));
        // Once the entries are in the array the old links must be gone, or a second, unsorted path
        // to the same objects would remain.
        EXPECT_EQ(pkRoot->ExtraDataAt(0)->GetNextLink(), nullptr);
        EXPECT_EQ(pkRoot->ExtraDataAt(1)->GetNextLink(), nullptr);
    }
    // A chain that loops back to its start ends.
    {
        NifBytes k(NifVersion(5, 0, 0, 10));
        k.Header(3).Tables({"TestNamed", "NiIntegerExtraData"}, {0, 1, 1});
        k.Object(nullptr).Named("Root", {1});
        k.Object(nullptr).ExtraBase(nullptr, 2).U32(1);
        // Object 2 points back to object 1. The walk has to notice this and stop, leaving each of
        // the two in the array once.
        k.Object(nullptr).ExtraBase(nullptr, 1).U32(2);
        k.Roots({0});
        NiStream kStream;
        ASSERT_TRUE(LoadBytes(kStream, k.Bytes()));
        EXPECT_EQ(static_cast<TestNamed *>(kStream.GetRootObjectAt(0))->GetExtraDataCount(), 2u);
    }
    // 4.2.2.0: colour and vector of three components; a plain extra datum with bytes is binary.
    {
        NifBytes k(NifVersion(4, 2, 2, 0));
        // There are no tables in this form; each object is preceded by its class name instead. The
        // chain runs from colour to vector to the plain entry.
        k.Header(4);
        k.Object("TestNamed").Named("Root", {1});
        k.Object("NiColorExtraData").ExtraBase(nullptr, 2).F32(0.5f).F32(0.25f).F32(1.0f);
        k.Object("NiVectorExtraData").ExtraBase(nullptr, 3).F32(1).F32(2).F32(3);
        // The null link ends the chain. After it come a size of 2 and that many bytes, which is
        // what turns this plain entry into a binary one.
        k.Object("NiExtraData").U32(NiStream::NULL_LINK).U32(2).Raw("xy");
        k.Roots({0});
        NifDumpSeed("old_forms_4.2.2.0.nif", k.Bytes());
        NiStream kStream;
        ASSERT_TRUE(LoadBytes(kStream, k.Bytes()));
        TestNamed *pkRoot = NiDynamicCast<TestNamed>(kStream.GetRootObjectAt(0));
        ASSERT_NE(pkRoot, nullptr);
        // Chain order gave the numbers 000 for colour, 001 for vector and 002 for binary; sorting
        // by name then puts the binary first.
        ASSERT_EQ(fn_kNames(*pkRoot), (std::vector<std::string>{"NiBinaryED002", "NiColorED000", "NiVectorED001"}));
        NiBinaryExtraData *pkBinary = NiDynamicCast<NiBinaryExtraData>(pkRoot->ExtraDataAt(0));
        ASSERT_NE(pkBinary, nullptr);
        EXPECT_EQ(std::string(pkBinary->GetData(), pkBinary->GetSize()), "xy");
        NiColorExtraData *pkColor = NiDynamicCast<NiColorExtraData>(pkRoot->ExtraDataAt(1));
        ASSERT_NE(pkColor, nullptr);
        // The old form has no alpha, which is filled in as 1. The vector's missing fourth
        // component becomes 0 instead.
        EXPECT_EQ(pkColor->m_kColor, NiColorA(0.5f, 0.25f, 1.0f, 1.0f));
        NiVectorExtraData *pkVector = NiDynamicCast<NiVectorExtraData>(pkRoot->ExtraDataAt(2));
        ASSERT_NE(pkVector, nullptr);
        EXPECT_EQ(pkVector->m_afVector[2], 3.0f);
        EXPECT_EQ(pkVector->m_afVector[3], 0.0f);

        // Saved with four components.
        NifBytes kColorSaved(NifVersion(10, 2, 0, 0));
        kColorSaved.F32(0.5f).F32(0.25f).F32(1.0f).F32(1.0f);
        // The fields follow the name directly, so finding the name joined to four floats shows
        // that the alpha is now written as well.
        EXPECT_NE(SaveBytes({pkColor}).find("NiColorED000" + kColorSaved.Bytes()), std::string::npos);
    }
}

// In each case an integer of 9 stands behind the weights. If the reader took one byte too many or
// too few for the weights, that integer would come out wrong or the load would fail.
TEST_F(NifTest, VertexWeightsAreReadAndNeverKept)
{
    struct Case
    {
        const char *m_pcWhat;
        std::string m_kBytes;
    };
    NifBytes kBefore(NifVersion(5, 0, 0, 15));
    kBefore.Header(3).Tables({"TestNamed", "NiVertWeightsExtraData", "NiIntegerExtraData"}, {0, 1, 2});
    // In this version the root links to both entries directly, with no chain between them.
    kBefore.Object(nullptr).Named("Root", {1, 2});
    kBefore.Object(nullptr).Str("weights").U32(2).F32(0.5f).F32(0.5f);
    kBefore.Object(nullptr).Str("kept").U32(9).Roots({0});
    NifBytes kAfter(NifVersion(10, 2, 0, 0));
    kAfter.Header(3).Tables({"TestNamed", "NiVertWeightsExtraData", "NiIntegerExtraData"}, {0, 1, 2});
    // The integer's name follows the root at once: the weights are in the tables and linked, yet
    // have no bytes of their own.
    kAfter.Named("Root", {1, 2}).Str("kept").U32(9).Roots({0});
    NifBytes kOld(NifVersion(4, 2, 2, 0));
    kOld.Header(3).Object("TestNamed").Named("Root", {1});
    // The weights sit between the root and the integer, so their link to object 2 must still be
    // followed although they are thrown away themselves.
    kOld.Object("NiVertWeightsExtraData").ExtraBase(nullptr, 2).U32(1).F32(1.0f);
    kOld.Object("NiIntegerExtraData").ExtraBase(nullptr).U32(9).Roots({0});
    const Case akCases[] = {
        {"5.0.0.15: name, count and weights", kBefore.Bytes()},
        {"10.2.0.0: no bytes at all", kAfter.Bytes()},
        {"4.2.2.0: inside the old chain", kOld.Bytes()},
    };
    for (const Case &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcWhat);
        // The position in the table gives the number, so the files are weights_0.nif to
        // weights_2.nif in the order of the cases.
        NifDumpSeed(std::string("weights_") + std::to_string(&rkCase - akCases) + ".nif", rkCase.m_kBytes);
        NiStream kStream;
        ASSERT_TRUE(LoadBytes(kStream, rkCase.m_kBytes)) << kStream.GetLastErrorMessage();
        TestNamed *pkRoot = NiDynamicCast<TestNamed>(kStream.GetRootObjectAt(0));
        ASSERT_NE(pkRoot, nullptr);
        ASSERT_EQ(pkRoot->GetExtraDataCount(), 1u);
        EXPECT_EQ(static_cast<NiIntegerExtraData *>(pkRoot->ExtraDataAt(0))->m_iValue, 9);
    }
}

TEST_F(NifTest, ShaderConstantCacheIsNeitherSavedNorCloned)
{
    // Three vertex entries and no pixel entries: a count of 0 leaves its array null rather than
    // allocating an empty one.
    NiSCMExtraData *pkCache = new NiSCMExtraData("__NDL_SCMData", 3, 0);
    EXPECT_NE(pkCache->m_pkVertexEntries, nullptr);
    EXPECT_EQ(pkCache->m_pkPixelEntries, nullptr);
    NiPointer<TestNamed> spRoot = new TestNamed;
    spRoot->AddExtraData(pkCache);
    // An ordinary neighbour, to show that only the cache is left out and not the whole array.
    spRoot->AddExtraData(fn_pkNamed(new NiIntegerExtraData(4), "kept"));

    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, SaveBytes({spRoot})));
    TestNamed *pkLoaded = static_cast<TestNamed *>(kStream.GetRootObjectAt(0));
    EXPECT_EQ(fn_kNames(*pkLoaded), (std::vector<std::string>{"kept"}));

    // The clone therefore holds one entry fewer than its source, so code that pairs the two arrays
    // by index cannot be used with a cache present.
    NiPointer<NiObject> spClone = spRoot->Clone();
    EXPECT_EQ(fn_kNames(*static_cast<TestNamed *>(spClone.GetRaw())), (std::vector<std::string>{"kept"}));
}

// ---------------------------------------------------------------------------------------
// Values, equality, cloning, viewer strings

TEST_F(NifTest, ExtraDataEdgeCases)
{
    // An empty name is stored as no name at all, both by the constructor and by SetName.
    NiExtraData kEmpty("");
    EXPECT_EQ(kEmpty.GetName(), nullptr);
    NiExtraData kNamed("x");
    kNamed.SetName("");
    EXPECT_EQ(kNamed.GetName(), nullptr);

    struct Pair
    {
        const char *m_pcWhat;
        NiPointer<NiExtraData> m_spA, m_spB;
        bool m_bEqual;
    };
    const f32x afA[] = {1.0f, 2.0f};
    const char *const apcEmpty[] = {""};
    const char *const apcNull[] = {nullptr};
    // Entries with a value compare that value and ignore the name; the plain base and the vertex
    // weights compare names. Not-a-number differs from itself, so two such floats are never equal.
    // A null text and an empty one are different in memory, though both are saved as length 0.
    const Pair akPairs[] = {
        {"floats with different names", fn_pkNamed(new NiFloatExtraData(1.5f), "a"),
         fn_pkNamed(new NiFloatExtraData(1.5f), "b"), true},
        {"float not-a-number", new NiFloatExtraData(std::nanf("")), new NiFloatExtraData(std::nanf("")), false},
        {"strings without text", new NiStringExtraData, new NiStringExtraData, true},
        {"no text and empty text", new NiStringExtraData, new NiStringExtraData(""), false},
        {"float arrays with different names", fn_pkNamed(new NiFloatsExtraData(2, afA), "a"),
         fn_pkNamed(new NiFloatsExtraData(2, afA), "b"), true},
        {"float arrays of different sizes", new NiFloatsExtraData(2, afA), new NiFloatsExtraData(1, afA), false},
        {"null entry and empty entry", new NiStringsExtraData(1, apcNull), new NiStringsExtraData(1, apcEmpty), false},
        {"switch indexes differ", new NiSwitchStringExtraData(1, apcEmpty, 0), new NiSwitchStringExtraData(1, apcEmpty, -1),
         false},
        {"float and integer", new NiFloatExtraData, new NiIntegerExtraData, false},
        {"base: names compared", fn_pkNamed(new NiExtraData, "a"), fn_pkNamed(new NiExtraData, "b"), false},
        {"vertex weights: names compared", fn_pkNamed(new NiVertWeightsExtraData, "a"), new NiVertWeightsExtraData, false},
    };
    for (const Pair &rkPair : akPairs)
    {
        SCOPED_TRACE(rkPair.m_pcWhat);
        EXPECT_EQ(rkPair.m_spA->IsEqual(rkPair.m_spB), rkPair.m_bEqual);
        // Nothing equals null, whatever the class.
        EXPECT_FALSE(rkPair.m_spA->IsEqual(nullptr));
    }

    const f32x afThree[] = {1.0f, 2.0f, 3.0f};
    NiFloatsExtraData kFloats(3, afThree);
    // With three values the valid indexes are 0 to 2. Reading beyond them gives 0, and writing at
    // 3 changes nothing and returns false.
    EXPECT_EQ(kFloats.GetValue(5), 0.0f);
    EXPECT_FALSE(kFloats.SetValue(3, 9.0f));
    EXPECT_TRUE(kFloats.SetValue(1, 9.0f));
    EXPECT_EQ(kFloats.GetValue(1), 9.0f);
}

// The copy type decides only the name of the cloned object: none, the same, or the same with '$'
// added. The extra data keep their own names in all three cases, which the "base" entry proves,
// since it compares by name.
TEST_F(NifTest, ClonesCopyValuesAndNamesByCopyType)
{
    NiPointer<TestNamed> spRoot = fn_spEveryClass();
    spRoot->SetName("Bone");
    struct
    {
        NiCloningProcess::CopyType m_eType;
        const char *m_pcName;
    } const akCases[] = {
        {NiCloningProcess::COPY_NONE, nullptr},
        {NiCloningProcess::COPY_EXACT, "Bone"},
        {NiCloningProcess::COPY_UNIQUE, "Bone$"},
    };
    for (const auto &rkCase : akCases)
    {
        NiCloningProcess kProcess;
        kProcess.m_eCopyType = rkCase.m_eType;
        NiPointer<TestNamed> spClone = static_cast<TestNamed *>(spRoot->CloneWithProcess(kProcess));
        if (rkCase.m_pcName)
            EXPECT_STREQ(spClone->GetName(), rkCase.m_pcName);
        else
            EXPECT_EQ(spClone->GetName(), nullptr);
        // Must stop the test on failure, because the loop below indexes the clone with the
        // source's count.
        ASSERT_EQ(spClone->GetExtraDataCount(), spRoot->GetExtraDataCount());
        for (ui32x ui = 0; ui < spRoot->GetExtraDataCount(); ui++)
        {
            // The clone has to own new entries; sharing the source's would pass the equality check
            // below.
            EXPECT_NE(spClone->ExtraDataAt(ui), spRoot->ExtraDataAt(ui));
            EXPECT_TRUE(spClone->ExtraDataAt(ui)->IsEqual(spRoot->ExtraDataAt(ui))) << ui;
        }
    }

    NiPointer<NiBinaryExtraData> spEmpty = new NiBinaryExtraData;
    NiPointer<NiBinaryExtraData> spEmptyClone = static_cast<NiBinaryExtraData *>(spEmpty->Clone());
    EXPECT_EQ(spEmptyClone->GetSize(), 0u);
    // An empty block is cloned as null data, not as an allocation of no bytes.
    EXPECT_EQ(spEmptyClone->GetData(), nullptr);

    const char *const apcThree[] = {"a", "b", "c"};
    // Index 7 lies outside the three strings, so the clone gets -1, while 2, the last valid index,
    // is copied unchanged.
    NiPointer<NiSwitchStringExtraData> spSwitch = new NiSwitchStringExtraData(3, apcThree, 7);
    NiPointer<NiObject> spOutOfRange = spSwitch->Clone();
    EXPECT_EQ(static_cast<NiSwitchStringExtraData *>(spOutOfRange.GetRaw())->m_iIndex, -1);
    spSwitch->m_iIndex = 2;
    NiPointer<NiObject> spSwitchClone = spSwitch->Clone();
    EXPECT_EQ(static_cast<NiSwitchStringExtraData *>(spSwitchClone.GetRaw())->m_iIndex, 2);
}

TEST_F(NifTest, DeepCopySharesNothing)
{
    NiPointer<TestNamed> spRoot = fn_spEveryClass();
    NiPointer<NiObject> spCopy = spRoot->CreateDeepCopy();
    ASSERT_NE(spCopy, nullptr);
    EXPECT_NE(spCopy, spRoot.GetRaw());
    EXPECT_TRUE(spRoot->IsEqual(spCopy));
    TestNamed *pkCopy = static_cast<TestNamed *>(spCopy.GetRaw());
    // Holds the addresses of the source's entries; a copied entry found among them would be
    // shared.
    std::set<const void *> kOriginal;
    for (ui32x ui = 0; ui < spRoot->GetExtraDataCount(); ui++)
    {
        kOriginal.insert(spRoot->ExtraDataAt(ui));
        // One reference means that only the array holds the entry, so making the copy left none
        // behind on the source. The same is asked of the copy's entries and of the copy itself.
        EXPECT_EQ(spRoot->ExtraDataAt(ui)->GetRefCount(), 1u);
    }
    for (ui32x ui = 0; ui < pkCopy->GetExtraDataCount(); ui++)
    {
        EXPECT_EQ(kOriginal.count(pkCopy->ExtraDataAt(ui)), 0u);
        EXPECT_EQ(pkCopy->ExtraDataAt(ui)->GetRefCount(), 1u);
    }
    EXPECT_EQ(spCopy->GetRefCount(), 1u);
}

TEST_F(NifTest, ViewerStringsOfNamedObjectsAndExtraData)
{
    TestNamed kObject;
    kObject.SetName("Box");
    NiVectorExtraData *pkVector = new NiVectorExtraData;
    pkVector->m_afVector[0] = 1.0f;
    kObject.AddExtraData(fn_pkNamed(pkVector, "v"));
    std::vector<std::string> kLines = fn_kViewerStrings(kObject);
    // The entry's lines follow the object's own: eight for the object, indexes 0 to 7, and then
    // four for the vector.
    ASSERT_EQ(kLines.size(), 12u);
    EXPECT_EQ(kLines[3], "--- NiObjectNET ---");
    EXPECT_EQ(kLines[4], "m_pcName = Box");
    EXPECT_EQ(kLines[8], "--- NiExtraData ---");
    EXPECT_EQ(kLines[9], "m_pcName = v");
    EXPECT_EQ(kLines[10], "--- NiVectorExtraData ---");
    EXPECT_EQ(kLines[11], "Vector = (1.000,0.000,0.000,0.000)");

    const f32x afValues[] = {0.5f};
    NiFloatsExtraData kFloats(1, afValues);
    kLines = fn_kViewerStrings(kFloats);
    // An extra datum on its own starts with lines from its base classes, so its own values come
    // last, at indexes 6 and 7.
    ASSERT_EQ(kLines.size(), 8u);
    EXPECT_EQ(kLines[6], "m_uiSize = 1");
    EXPECT_EQ(kLines[7], "m_pfValue[0] = 0.5");
    NiColorExtraData kColor;
    EXPECT_EQ(fn_kViewerStrings(kColor).back(), "Color = (0.000,0.000,0.000,1.000)");
}
