// The NIF stream: versions read and refused, the saved layout, links, top-level objects,
// post-process functions, the registry, and damaged files.
#include "TestNif.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiMemStream.h"
#include "engine/main/NiObjectBlockGroup.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// One NiStringExtraData named "Tag" holding "hello", laid out for the version.
std::string fn_kStringFile(ui32x _uiVersion, ui32x _uiUser = 0, const char *_pcLine = "Tolvanek File Format, Version x\n",
                           ui32x _uiGroup = 0)
{
    NifBytes kFile(_uiVersion);
    kFile.Header(1, _uiUser, _pcLine).Tables({"NiStringExtraData"}, {0});
    kFile.Object("NiStringExtraData", _uiGroup).ExtraBase("Tag").Str("hello");
    return kFile.Roots({0}).Bytes();
}
} // namespace

// Error 0 in a case means that the load must succeed, and then the object is inspected. With
// another code, the code, the message and the empty root list are compared.
TEST_F(NifTest, VersionsReadAndRefused)
{
    struct Case
    {
        const char *m_pcWhat;
        std::string m_kBytes;
        ui32x m_uiError;
        const char *m_pcMessage;
    };
    // The table names a class that no loader is registered for, and no object bytes follow it. The
    // expected error is 5 and not a damaged file, so the class lookup has to fail before the
    // object's contents are read.
    NifBytes kUnknownClass(NifVersion(10, 2, 0, 0));
    kUnknownClass.Header(1).Tables({"NiMissingThing"}, {0}).Roots({0});
    NifBytes kUnknownOldClass(NifVersion(4, 2, 2, 0));
    kUnknownOldClass.Header(1).Object("NiOldMissing").Roots({0});
    const Case akCases[] = {
        {"10.2.0.0, user version 0", fn_kStringFile(NifVersion(10, 2, 0, 0)), 0, ""},
        {"10.1.0.0, no user version", fn_kStringFile(NifVersion(10, 1, 0, 0)), 0, ""},
        {"5.0.0.6, group index", fn_kStringFile(NifVersion(5, 0, 0, 6)), 0, ""},
        {"5.0.0.5, no group index", fn_kStringFile(NifVersion(5, 0, 0, 5)), 0, ""},
        {"10.1.0.113, group index", fn_kStringFile(NifVersion(10, 1, 0, 113)), 0, ""},
        {"10.1.0.114, no group index", fn_kStringFile(NifVersion(10, 1, 0, 114)), 0, ""},
        {"4.2.2.0, class names per object", fn_kStringFile(NifVersion(4, 2, 2, 0)), 0, ""},
        {"3.3.0.11, oldest read", fn_kStringFile(NifVersion(3, 3, 0, 11)), 0, ""},
        {"user version 1", fn_kStringFile(NifVersion(10, 2, 0, 0), 1), 4, "Unknown NIF user defined version."},
        {"3.3.0.10", fn_kStringFile(NifVersion(3, 3, 0, 10)), 3, "NIF version is too old."},
        {"10.2.0.1", fn_kStringFile(NifVersion(10, 2, 0, 1)), 4, "Unknown NIF version."},
        {"no File Format", fn_kStringFile(NifVersion(10, 2, 0, 0), 0, "Tolvanek Scene, Version 10.2.0.0\n"), 2,
         "Not a NIF file"},
        {"unregistered class", kUnknownClass.Bytes(), 5, "NiMissingThing: cannot find create function."},
        {"unregistered class, old file", kUnknownOldClass.Bytes(), 5, "NiOldMissing: cannot find create function."},
    };
    for (const Case &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcWhat);
        // Files that load are also dumped as seeds. The number in the name is the case's position,
        // found by subtracting the array's start from the element's address, so the third case
        // becomes version_2.nif. This needs the loop variable to be a reference; a copy would have
        // an unrelated address.
        if (!rkCase.m_uiError)
            NifDumpSeed(std::string("version_") + std::to_string(&rkCase - akCases) + ".nif", rkCase.m_kBytes);
        NiStream kStream;
        EXPECT_EQ(LoadBytes(kStream, rkCase.m_kBytes), rkCase.m_uiError == 0);
        EXPECT_EQ(kStream.GetLastError(), rkCase.m_uiError);
        EXPECT_STREQ(kStream.GetLastErrorMessage(), rkCase.m_pcMessage);
        if (rkCase.m_uiError)
        {
            // A refused file leaves no root object, so the checks below, which need exactly one,
            // are skipped.
            EXPECT_EQ(kStream.GetRootObjectCount(), 0u);
            continue;
        }
        ASSERT_EQ(kStream.GetRootObjectCount(), 1u);
        NiStringExtraData *pkString = NiDynamicCast<NiStringExtraData>(kStream.GetRootObjectAt(0));
        ASSERT_NE(pkString, nullptr);
        EXPECT_STREQ(pkString->GetValue(), "hello");
        // Before 5.0.0.11 the name's place holds the chain link: old files carry no names.
        if (kStream.GetFileVersion() >= NifVersion(5, 0, 0, 11))
        {
            EXPECT_STREQ(pkString->GetName(), "Tag");
        }
    }
}

// Code 1 is for a path that cannot be opened, and differs from codes 2 to 5 above, which concern
// the contents of a file that was read.
TEST_F(NifTest, MissingFileFailsWithCannotOpen)
{
    NiStream kStream;
    EXPECT_FALSE(kStream.Load("no/such/folder/scene.nif"));
    EXPECT_EQ(kStream.GetLastError(), 1u);
    EXPECT_STREQ(kStream.GetLastErrorMessage(), "Cannot open file.");
}

TEST_F(NifTest, ObjectGroupsAreReadAndLookedUp)
{
    // 5.0.0.6: a group table of one group, and the object names it.
    NifBytes kFile(NifVersion(5, 0, 0, 6));
    // The tables are written by hand here because a group table is wanted: one class name, class
    // index 0 for the one object, then a group count of 1 and that group's size, 16.
    kFile.Header(1).U16(1).Str("NiIntegerExtraData").U16(0).U32(1).U32(16);
    // The leading 1 is the object's group index. With one group in the table, 1 is accepted here
    // and 2 is refused below, so the highest valid index equals the group count.
    kFile.U32(1).ExtraBase("N").U32(7).Roots({0});
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kFile.Bytes()));
    // The unchecked cast relies on the class name written in the table above.
    EXPECT_EQ(static_cast<NiIntegerExtraData *>(kStream.GetRootObjectAt(0))->m_iValue, 7);

    // A group index beyond the table fails the load.
    NifBytes kBad(NifVersion(5, 0, 0, 6));
    kBad.Header(1).U16(1).Str("NiIntegerExtraData").U16(0).U32(1).U32(16);
    kBad.U32(2).ExtraBase("N").U32(7).Roots({0});
    // The stream still holds the objects of the first load, so this also covers a failing load
    // into a stream that has been used.
    EXPECT_FALSE(LoadBytes(kStream, kBad.Bytes()));
    EXPECT_EQ(kStream.GetLastError(), ui32x(NiStream::DAMAGED_FILE));
}

// The saved file is compared byte by byte with one built by hand, which pins the order of objects,
// the order of class names and the numbering of links. A change to any of them fails here even if
// the loader still reads its own output.
TEST_F(NifTest, SmallGraphSavesToTheGoldenBytes)
{
    NiPointer<TestNamed> spA = new TestNamed;
    NiPointer<TestNamed> spB = new TestNamed;
    spA->SetName("A");
    spB->SetName("B");
    NiPointer<NiStringExtraData> spShared = new NiStringExtraData("v");
    spShared->SetName("X");
    // Both named objects hold the same extra data, so it must be written once and linked twice.
    spA->AddExtraData(spShared);
    spB->AddExtraData(spShared);

    NifBytes kGolden(NifVersion(10, 2, 0, 0));
    // After the text line come the version as a number, the user version 0 and the object count 3:
    // A, the shared X, and B.
    kGolden.Raw("Tolvanek File Format, Version 10.2.0.0\n").U32(0x0A020000).U32(0).U32(3);
    // Two class names in order of first use, then one class index per object: A is 0, X is 1, B is
    // 0 again. The closing 32-bit zero is the group count.
    kGolden.U16(2).Str("TestNamed").Str("NiStringExtraData").U16(0).U16(1).U16(0).U32(0);
    // An object's extra data follows it before the next top-level object is written. So A is
    // object 0, X is 1 and B is 2, and both link lists hold 1.
    kGolden.Named("A", {1}).ExtraBase("X").Str("v").Named("B", {1});
    // A null top-level entry keeps its place as NULL_LINK, so B is still the third root after
    // loading.
    kGolden.Roots({0, NiStream::NULL_LINK, 2});

    std::string kSaved = SaveBytes({spA, nullptr, spB});
    EXPECT_EQ(kSaved, kGolden.Bytes());
    NifDumpSeed("golden_graph.nif", kSaved);

    // Loaded back: three top-level entries, the middle one null, one shared child.
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kSaved));
    ASSERT_EQ(kStream.GetRootObjectCount(), 3u);
    EXPECT_EQ(kStream.GetRootObjectAt(1), nullptr);
    TestNamed *pkA = NiDynamicCast<TestNamed>(kStream.GetRootObjectAt(0));
    TestNamed *pkB = NiDynamicCast<TestNamed>(kStream.GetRootObjectAt(2));
    ASSERT_TRUE(pkA && pkB);
    EXPECT_TRUE(pkA->IsEqual(spA));
    EXPECT_TRUE(pkB->IsEqual(spB));
    EXPECT_EQ(pkA->GetExtraData("X"), pkB->GetExtraData("X"));
    // The two references are those of A and B. A second copy of X, or a reference left behind by
    // the loader, would change the count.
    EXPECT_EQ(pkA->GetExtraData("X")->GetRefCount(), 2u);
}

namespace
{
// The callback receives nothing but the stream and the object, so its results go through this
// global. It holds plain pointers without references, which are good for comparing only while the
// stream keeps the objects.
std::vector<NiObject *> g_kProcessed;
void fn_vRecordPostProcess(NiStream &, NiObject *_pkObject)
{
    g_kProcessed.push_back(_pkObject);
}
} // namespace

TEST_F(NifTest, PostProcessFunctionsSeeEveryNonNullTopLevelObject)
{
    NiPointer<NiIntegerExtraData> spOne = new NiIntegerExtraData(1);
    NiPointer<NiIntegerExtraData> spTwo = new NiIntegerExtraData(2);
    std::string kBytes = SaveBytes({spOne, nullptr, spTwo});

    g_kProcessed.clear();
    // Registration is static and so concerns every stream, not just the one declared next. It is
    // undone below so that later loads in the same program do not call this function.
    NiStream::RegisterPostProcessFunction(&fn_vRecordPostProcess);
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kBytes));
    // Three entries were saved but two calls are expected, since the null one is passed over. The
    // second call therefore matches root 2, not root 1.
    ASSERT_EQ(g_kProcessed.size(), 2u);
    EXPECT_EQ(g_kProcessed[0], kStream.GetRootObjectAt(0));
    EXPECT_EQ(g_kProcessed[1], kStream.GetRootObjectAt(2));

    NiStream::UnregisterPostProcessFunction(&fn_vRecordPostProcess);
    // Emptied before the second load, so that an empty list afterwards shows that the removed
    // function was not called.
    g_kProcessed.clear();
    ASSERT_TRUE(LoadBytes(kStream, kBytes));
    EXPECT_TRUE(g_kProcessed.empty());
}

TEST_F(NifTest, RegistryAndVersionText)
{
    NiPointer<NiObject> spObject = NiStream::CreateByClassName("NiFloatExtraData");
    EXPECT_TRUE(NiIsExactKindOf<NiFloatExtraData>(spObject));
    EXPECT_EQ(NiStream::CreateByClassName("NiNoSuchClass"), nullptr);
    // This changes the registry for the whole program, not for one stream. Other tests here load
    // TestNamed and need its loader to be registered when they start.
    NiStream::UnregisterLoader("TestNamed");
    EXPECT_EQ(NiStream::CreateByClassName("TestNamed"), nullptr);

    struct
    {
        const char *m_pcText;
        ui32x m_uiVersion;
    } const akVersions[] = {
        {"10.2.0.0", 0x0A020000}, {"3.3.0.11", 0x0303000B}, {"5.0.0.6", 0x05000006},
        {"4.2", 0x04020000},      {"", 0},                  {"10.1.0.113", 0x0A010071},
    };
    for (const auto &rkCase : akVersions)
        EXPECT_EQ(NiStream::GetVersionFromString(rkCase.m_pcText), rkCase.m_uiVersion) << rkCase.m_pcText;
}

TEST_F(NifTest, SavesAndLoadsThroughFiles)
{
    NiPointer<NiFloatExtraData> spValue = new NiFloatExtraData(2.5f);
    spValue->SetName("F");
    std::string kPath = ::testing::TempDir() + "nif_stream_file.nif";
    {
        // The saving stream ends with this block, so the load below cannot draw on anything it
        // held.
        NiStream kStream;
        kStream.InsertObject(spValue);
        ASSERT_TRUE(kStream.Save(kPath.c_str()));
        EXPECT_STREQ(kStream.GetFileName(), kPath.c_str());
    }
    NiStream kStream;
    ASSERT_TRUE(kStream.Load(kPath.c_str()));
    ASSERT_EQ(kStream.GetRootObjectCount(), 1u);
    EXPECT_TRUE(spValue->IsEqual(kStream.GetRootObjectAt(0)));
    // A path that cannot be created makes Save return false.
    EXPECT_FALSE(kStream.Save("no/such/folder/out.nif"));
}

namespace
{
// Hands out its bytes in pieces of an awkward size, and is neither a file nor memory.
class PieceStream : public NiBinaryStream
{
public:
    // The bytes are taken by value and kept, so the stream may be built from a temporary string,
    // as the cut copy below is.
    explicit PieceStream(std::string _kBytes) : m_kBytes(std::move(_kBytes)) {}
    // Stays true at the end of the bytes as well, so a reader learns of the end only from a count
    // of 0.
    bool IsGood() const override { return true; }
    ui32x Read(void *_pvBuffer, ui32x _uiBytes) override
    {
        // The least of what is asked, 1000, and what is left. A request for 2500 bytes out of 2500
        // gives 1000, and repeated reads give 1000, 500 and then 0. A short count is thus not the
        // end, and a loader that took it for the end would lose the rest.
        size_t uCount = std::min<size_t>({_uiBytes, 1000, m_kBytes.size() - m_uPos});
        std::memcpy(_pvBuffer, m_kBytes.data() + m_uPos, uCount);
        m_uPos += uCount;
        return ui32x(uCount);
    }
    // Reports that nothing was written; the stream serves loading alone.
    ui32x Write(const void *, ui32x) override { return 0; }

private:
    std::string m_kBytes;
    size_t m_uPos = 0;
};
} // namespace

TEST_F(NifTest, InputsOfAnySizeLoadFromFilesAndOtherStreams)
{
    // Larger than the first read buffer, so that a stream without a length grows it.
    std::vector<f32x> kValues(40000);
    for (size_t u = 0; u < kValues.size(); u++)
        kValues[u] = f32x(u) * 0.5f;
    NiPointer<NiFloatsExtraData> spLarge = new NiFloatsExtraData(ui32x(kValues.size()), kValues.data());
    NiPointer<NiFloatExtraData> spSmall = new NiFloatExtraData(1.5f);
    std::string kPath = ::testing::TempDir() + "nif_stream_sizes.nif";
    // The list in braces needs a single element type, hence the casts to the common base. The two
    // smart pointers keep the objects alive during the loop.
    for (NiExtraData *pkObject : {static_cast<NiExtraData *>(spLarge), static_cast<NiExtraData *>(spSmall)})
    {
        // The same object is saved to memory for the piecewise stream and to disk for the file
        // load. Both rounds use one path, so the small file is saved over the large one.
        std::string kBytes = SaveBytes({pkObject});
        {
            NiStream kSaver;
            kSaver.InsertObject(pkObject);
            ASSERT_TRUE(kSaver.Save(kPath.c_str()));
        }
        NiStream kFromFile;
        ASSERT_TRUE(kFromFile.Load(kPath.c_str()));
        EXPECT_TRUE(pkObject->IsEqual(kFromFile.GetRootObjectAt(0)));
        PieceStream kPieces(kBytes);
        NiStream kFromPieces;
        ASSERT_TRUE(kFromPieces.Load(&kPieces));
        EXPECT_TRUE(pkObject->IsEqual(kFromPieces.GetRootObjectAt(0)));
        // A cut stream still fails as a damaged file.
        PieceStream kCut(kBytes.substr(0, kBytes.size() - 2));
        NiStream kFromCut;
        EXPECT_FALSE(kFromCut.Load(&kCut));
        EXPECT_EQ(kFromCut.GetLastError(), ui32x(NiStream::DAMAGED_FILE));
    }
    std::remove(kPath.c_str());
}

// ---------------------------------------------------------------------------------------
// Damaged files

namespace
{
// A file with a named object, two extra data and an array, for cutting and corrupting.
std::string fn_kRichFile()
{
    // Object 0 links to objects 1 and 2 and is the only root, so a cut can fall in the header, the
    // tables, any of the three objects or the root list.
    NifBytes kFile(NifVersion(10, 2, 0, 0));
    kFile.Header(3).Tables({"TestNamed", "NiStringExtraData", "NiFloatsExtraData"}, {0, 1, 2});
    kFile.Named("Root", {1, 2});
    kFile.ExtraBase("S").Str("text");
    kFile.ExtraBase("F").U32(2).F32(1.0f).F32(2.0f);
    return kFile.Roots({0}).Bytes();
}
} // namespace

TEST_F(NifTest, EveryShortenedFileFailsAndKeepsNothing)
{
    std::string kFull = fn_kRichFile();
    NifDumpSeed("rich.nif", kFull);
    // Declared before the count is taken and used for all the loads, so the objects that belong to
    // the stream itself are on both sides of the comparison.
    NiStream kStream;
    // Counted with the stream's own texture palette.
    ui32x uiObjectsBefore = NiRefObject::GetTotalObjectCount();
    // The whole file has to load first; otherwise the failures below would say nothing about the
    // cuts. Its objects are then removed, since they would upset the count.
    ASSERT_TRUE(LoadBytes(kStream, kFull));
    kStream.RemoveAllObjects();
    // Runs from an empty file to one that lacks a single byte.
    for (size_t uiLength = 0; uiLength < kFull.size(); uiLength++)
    {
        SCOPED_TRACE(uiLength);
        EXPECT_FALSE(LoadBytes(kStream, kFull.substr(0, uiLength)));
        // The exact code is left open, because a cut in the opening text need not give the same
        // error as a cut further in.
        EXPECT_NE(kStream.GetLastError(), 0u);
        EXPECT_EQ(kStream.GetRootObjectCount(), 0u);
        // Objects already created when the bytes ran out must be released too, even those that no
        // root has reached yet.
        EXPECT_EQ(NiRefObject::GetTotalObjectCount(), uiObjectsBefore);
    }
}

// Each case breaks one count, length, index or link, and all of them must end in DAMAGED_FILE with
// nothing kept. Several counts are chosen so that a size worked out in 32 bits would wrap to a
// small number and seem to fit.
TEST_F(NifTest, DamagedCountsLengthsAndLinksFailTheLoad)
{
    const ui32x uiV = NifVersion(10, 2, 0, 0);
    struct Case
    {
        const char *m_pcWhat;
        std::string m_kBytes;
    };
    std::vector<Case> kCases;
    {
        NifBytes k(uiV);
        k.Header(0xFFFFFFFF);
        kCases.push_back({"object count", k.Bytes()});
    }
    {
        NifBytes k(uiV);
        k.Header(1).U16(0xFFFF).Str("NiStringExtraData");
        kCases.push_back({"block-type count", k.Bytes()});
    }
    {
        NifBytes k(uiV);
        // 300 characters are over the limit of 255. A name of exactly 255 passes this check in
        // ErrorMessagesAreCutToTheirBuffer and fails later, at the class lookup.
        k.Header(1).U16(1).Str(std::string(300, 'N').c_str()).U16(0).U32(0);
        kCases.push_back({"class name over 255 characters", k.Bytes()});
    }
    {
        NifBytes k(uiV);
        k.Header(1).U16(1).U32(0x7FFFFFFF).Raw("Ni");
        kCases.push_back({"class name length", k.Bytes()});
    }
    {
        NifBytes k(uiV);
        // The table has one entry, so 0 is the one valid index.
        k.Header(1).U16(1).Str("NiStringExtraData").U16(3).U32(0);
        kCases.push_back({"class index beyond the table", k.Bytes()});
    }
    {
        NifBytes k(NifVersion(5, 0, 0, 6));
        // 0x40000000 groups of four bytes each come to 2^32, which is 0 in 32 bits.
        k.Header(1).U16(1).Str("NiStringExtraData").U16(0).U32(0x40000000);
        kCases.push_back({"group count", k.Bytes()});
    }
    {
        NifBytes k(NifVersion(5, 0, 0, 6));
        // The group count is fine, but the size is 16 below 2^32, so adding 16 or more to it in 32
        // bits wraps around.
        k.Header(1).U16(1).Str("NiStringExtraData").U16(0).U32(1).U32(0xFFFFFFF0).U32(0).Str("a").Str("b").Roots({0});
        kCases.push_back({"group size", k.Bytes()});
    }
    {
        NifBytes k(uiV);
        k.Header(1).Tables({"NiStringExtraData"}, {0}).Str("S").U32(0xFFFFFFF0).Raw("abc").Roots({0});
        kCases.push_back({"string length", k.Bytes()});
    }
    {
        NifBytes k(uiV);
        // 0x3FFFFFFF links of four bytes take 0xFFFFFFFC bytes. This is the largest such count
        // that does not wrap, so it must be refused for exceeding the bytes left.
        k.Header(1).Tables({"TestNamed"}, {0}).Str("R").U32(0x3FFFFFFF).U32(0).U32(0).Roots({0});
        kCases.push_back({"link list count", k.Bytes()});
    }
    {
        NifBytes k(uiV);
        // One more than the count above: times four it wraps to 0, while a single value follows.
        k.Header(1).Tables({"NiFloatsExtraData"}, {0}).Str("F").U32(0x40000000).F32(1.0f).Roots({0});
        kCases.push_back({"float array count", k.Bytes()});
    }
    {
        NifBytes k(uiV);
        // Each string needs at least its four length bytes, so this count calls for 2 GB, and one
        // string is present.
        k.Header(1).Tables({"NiStringsExtraData"}, {0}).Str("S").U32(0x20000000).Str("a").Roots({0});
        kCases.push_back({"string array count", k.Bytes()});
    }
    {
        NifBytes k(uiV);
        // One more than this size wraps to 0 in 32 bits.
        k.Header(1).Tables({"NiBinaryExtraData"}, {0}).Str("B").U32(0xFFFFFFFF).Raw("xy").Roots({0});
        kCases.push_back({"binary size", k.Bytes()});
    }
    {
        NifBytes k(uiV);
        k.Header(1).Tables({"TestNamed"}, {0}).Named("R", {5}).Roots({0});
        kCases.push_back({"extra-data link beyond the object list", k.Bytes()});
    }
    {
        NifBytes k(uiV);
        // Link 1 is within the object list, but it leads to a TestNamed, which is not extra data.
        // A range check alone would let it through, so the kind has to be checked as well.
        k.Header(2).Tables({"TestNamed"}, {0, 0}).Named("R", {1}).Named("S", {}).Roots({0});
        kCases.push_back({"extra-data link to a named object", k.Bytes()});
    }
    {
        NifBytes k(uiV);
        // The third argument of Named is the controller link. It points to object 1, which exists
        // but is extra data.
        k.Header(2).Tables({"TestNamed", "NiIntegerExtraData"}, {0, 1}).Named("R", {}, 1).Str("I").U32(3).Roots({0});
        kCases.push_back({"controller link to extra data", k.Bytes()});
    }
    {
        NifBytes k(uiV);
        k.Header(1).Tables({"NiIntegerExtraData"}, {0}).Str("I").U32(3).Roots({4});
        kCases.push_back({"top-level link beyond the object list", k.Bytes()});
    }
    {
        NifBytes k(uiV);
        k.Header(1).Tables({"NiIntegerExtraData"}, {0}).Str("I").U32(3).U32(0x40000000).U32(0);
        kCases.push_back({"top-level count", k.Bytes()});
    }
    {
        NifBytes k(NifVersion(5, 0, 0, 10));
        k.Header(2).Tables({"NiStringExtraData"}, {0, 0});
        k.Object(nullptr).U32(7).U32(0).Str("a").Object(nullptr).U32(NiStream::NULL_LINK).U32(0).Str("b").Roots({0});
        kCases.push_back({"old chain link beyond the object list", k.Bytes()});
    }

    ui32x uiObjectsBefore = NiRefObject::GetTotalObjectCount();
    for (const Case &rkCase : kCases)
    {
        SCOPED_TRACE(rkCase.m_pcWhat);
        // Made after the count was taken and anew for each case, unlike in the test of shortened
        // files, which is why one more object is expected below.
        NiStream kStream;
        EXPECT_FALSE(LoadBytes(kStream, rkCase.m_kBytes));
        EXPECT_EQ(kStream.GetLastError(), ui32x(NiStream::DAMAGED_FILE));
        // 18 is the length of the fixed beginning; the detail after it is free to differ between
        // cases.
        EXPECT_EQ(std::strncmp(kStream.GetLastErrorMessage(), "Damaged NIF file: ", 18), 0) << kStream.GetLastErrorMessage();
        EXPECT_EQ(kStream.GetRootObjectCount(), 0u);
        // The stream's own texture palette is the one object beyond those before.
        EXPECT_EQ(NiRefObject::GetTotalObjectCount(), uiObjectsBefore + 1);
    }
}

TEST_F(NifTest, ErrorMessagesAreCutToTheirBuffer)
{
    // A registered-name miss with the longest class name a file may carry.
    std::string kName(255, 'Q');
    NifBytes k(NifVersion(10, 2, 0, 0));
    // With the 30 characters of ": cannot find create function." the full message would have 285.
    // The length expected below is one less than the buffer, which leaves the last place for the
    // terminating zero.
    k.Header(1).Tables({kName}, {0}).Roots({0});
    NiStream kStream;
    EXPECT_FALSE(LoadBytes(kStream, k.Bytes()));
    EXPECT_EQ(kStream.GetLastError(), 5u);
    EXPECT_EQ(std::strlen(kStream.GetLastErrorMessage()), NiStream::MESSAGE_SIZE - 1);
}

// ---------------------------------------------------------------------------------------
// The memory stream

TEST(NiMemStream, GrowsReadsAndRefusesWritesToACallersBuffer)
{
    // The capacity grows to twice its size or to what is needed, whichever is larger. 1500 bytes
    // take it from 1024 to 2048; 5000 more need 6500, which is above 4096, so it becomes exactly
    // 6500.
    NiMemStream kGrowable;
    EXPECT_EQ(kGrowable.GetCapacity(), 1024u);
    std::vector<char> kBytes(5000, 'x');
    EXPECT_EQ(kGrowable.Write(kBytes.data(), 1500), 1500u);
    EXPECT_EQ(kGrowable.GetCapacity(), 2048u);
    EXPECT_EQ(kGrowable.Write(kBytes.data(), 5000), 5000u);
    EXPECT_EQ(kGrowable.GetCapacity(), 6500u);
    EXPECT_EQ(kGrowable.GetSize(), 6500u);
    // Detaching hands the buffer to the caller, who must free it with delete[].
    char *pcDetached = kGrowable.DetachBuffer();
    EXPECT_EQ(pcDetached[6499], 'x');
    delete[] pcDetached;

    char acFixed[4] = {'a', 'b', 'c', 'd'};
    // Over a caller's buffer, a read gives what is there, 4 of 10 bytes and then 0. A write takes
    // nothing and leaves the buffer as it was, and neither makes the stream bad.
    NiMemStream kReader(acFixed, 4);
    char acOut[10] = {};
    EXPECT_EQ(kReader.Read(acOut, 10), 4u);
    EXPECT_EQ(std::string(acOut, 4), "abcd");
    EXPECT_EQ(kReader.Read(acOut, 10), 0u);
    EXPECT_EQ(kReader.Write("zz", 2), 0u);
    EXPECT_EQ(acFixed[0], 'a');
    EXPECT_TRUE(kReader.IsGood());
}

TEST(NiMemStream, ReserveKeepsTheBytesAndReadExactlyTakesAllOrNothing)
{
    NiMemStream kGrowing;
    ASSERT_EQ(kGrowing.Write("abcd", 4), 4u);
    kGrowing.Reserve(100000);
    // Compared with at least, since growth may round the capacity above the request.
    EXPECT_GE(kGrowing.GetCapacity(), 100000u);
    kGrowing.Reserve(10); // never shrinks
    EXPECT_GE(kGrowing.GetCapacity(), 100000u);
    ASSERT_EQ(kGrowing.GetSize(), 4u);
    // The earlier bytes must have been carried over into the larger buffer.
    EXPECT_EQ(std::memcmp(kGrowing.GetBuffer(), "abcd", 4), 0);

    const char acBytes[] = {1, 2, 3};
    NiMemStream kFixed(acBytes, 3);
    kFixed.Reserve(1000);
    // A capacity of 0 marks a buffer that the stream may not grow, though three bytes can be read
    // from it. Reserve has no effect on it.
    EXPECT_EQ(kFixed.GetCapacity(), 0u);
    char acOut[4] = {9, 9, 9, 9};
    // Four bytes are asked for and three are there, so nothing is taken: the position stays 0 and
    // the output keeps its 9s.
    EXPECT_FALSE(kFixed.ReadExactly(acOut, 4));
    EXPECT_EQ(kFixed.GetPosition(), 0u);
    EXPECT_EQ(acOut[0], 9);
    EXPECT_TRUE(kFixed.ReadExactly(acOut, 2));
    EXPECT_EQ(acOut[1], 2);
    EXPECT_FALSE(kFixed.ReadExactly(acOut, 2));
    // The refused read before this one must not have moved the position, or the last byte could
    // not be read now.
    EXPECT_TRUE(kFixed.ReadExactly(acOut, 1));
    EXPECT_EQ(kFixed.GetBytesLeft(), 0u);
}
