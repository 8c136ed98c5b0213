// The hard-drive cache in a temporary folder with a budget of a few hundred bytes: round trips of
// bytes, scenes and textures, identifier escaping, least-recently-used eviction, the garbage file,
// restarts, and damaged or hostile index and configuration files.
#include "gameframework/GFHardDriveCache.h"
#include "basic/Assert.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiStream.h"
#include "platform/Plat_Path.h"
#include "platform/d3d9/D3DX9.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Runs GFHardDriveCache in a temporary folder of its own and checks its answers against the files
// it leaves there. The cache uses a subfolder and the configuration file lies beside it in the
// parent, so a test can prepare either before opening a cache. Most of the tests write a
// configuration, open a cache, store entries at chosen clock times and then look at the entry map,
// the files, or what a second cache reads back from them. The clock and the short-write injection
// are set through global calls, so SetUp puts both into a known state first.
class HDCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // With a fixed clock, access times are plain numbers that can be compared exactly; tests
        // move it by hand where age matters.
        Plat_fn_vSetTime64(1000);
        Plat_fn_vInjectShortWrite(-1);
    }
    void TearDown() override { Plat_fn_vSetTime64(-1); }

    std::string Cache() const { return m_oFolder.m_fn_oPath("Cache"); }
    std::string CachePath(const std::string &_roName) const { return Cache() + "/" + _roName; }
    void WriteConfig(const std::string &_roBody) { WriteFile(m_oFolder.m_fn_oPath("HDCacheConf.xml"), _roBody); }
    // The two switches are text and not bool, so that a test can also write values such as "yes"
    // or "1 ".
    void WriteConfig(ui32x _uiSize, const char *_szWrite = "1", const char *_szRead = "1")
    {
        WriteConfig("<?xml version=\"1.0\" encoding=\"UTF-8\"?><hdcache_params><cache_size>" + std::to_string(_uiSize) +
                    "</cache_size><write_access>" + _szWrite + "</write_access><read_access>" + _szRead +
                    "</read_access></hdcache_params>");
    }
    static void WriteFile(const std::string &_roPath, const std::string &_roBytes)
    {
        // A fatal check needs a function returning void. It leaves just this helper, and the
        // calling test carries on with the failure recorded.
        FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "wb");
        ASSERT_NE(pFile, nullptr) << _roPath;
        fwrite(_roBytes.data(), 1, _roBytes.size(), pFile);
        fclose(pFile);
    }
    // The time is text so that an unreadable one can be written. The index has no field for a
    // size; the cache takes that from the entry's file.
    static std::string IndexEntry(const std::string &_roId, const std::string &_roFile, const std::string &_roTime)
    {
        return "<file><identifier>" + _roId + "</identifier><file_name>" + _roFile +
               "</file_name><last_access_time>" + _roTime + "</last_access_time></file>";
    }
    // Replaces the whole index. Opening a file for writing does not create a missing folder, so
    // the cache folder is made first.
    void WriteIndex(const std::string &_roEntries)
    {
        Plat_fn_bMakeDirectory(Cache().c_str());
        WriteFile(CachePath("HDCache.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><hdcache_conf>" + _roEntries +
                                                "</hdcache_conf>");
    }
    // The budget counts only where the configuration gives no size: after WriteConfig(100) a plain
    // Open() has a budget of 100, not 1000. A failed Initialize is recorded, and the object is
    // still returned.
    std::unique_ptr<GFHardDriveCache> Open(ui32x _uiBudget = 1000)
    {
        auto poCache = std::make_unique<GFHardDriveCache>(Cache().c_str(), m_oFolder.m_fn_roGet().c_str(), _uiBudget);
        EXPECT_TRUE(poCache->Initialize());
        return poCache;
    }
    static std::string ReadBack(GFHardDriveCache &_roCache, const char *_szId)
    {
        ui32x uiSize = 0;
        ui8x *pData = _roCache.Read(_szId, uiSize);
        if (!pData)
            return "<none>";
        std::string o((const char *)pData, uiSize);
        delete[] pData;
        return o;
    }
    static bool Store(GFHardDriveCache &_roCache, const char *_szId, size_t _uiBytes, char _c = 'x')
    {
        std::string o(_uiBytes, _c);
        return _roCache.Write(_szId, o.data(), (ui32x)o.size());
    }
    // The identifiers come in the map's sorted order, so expected lists are alphabetical whatever
    // the order of storing.
    static std::vector<std::string> Ids(const GFHardDriveCache &_roCache)
    {
        std::vector<std::string> o;
        for (const auto &ro : _roCache.GetEntries())
            o.push_back(ro.first);
        return o;
    }

    Test_CTempFolder m_oFolder;
};

TEST(HDCacheEscape, IdentifiersMapToDistinctPlainFileNames)
{
    // The dollar sign starts an escape and is itself doubled, which keeps names apart: "a:b"
    // becomes "a$Db", while an identifier that already reads "a$Db" becomes "a$$Db". The
    // characters ? and * pass unchanged.
    const struct
    {
        const char *m_szIn, *m_szOut;
    } a_oCases[] = {
        {"a:b", "a$Db"},   {"a$Db", "a$$Db"},   {"x\\y", "x$By"},       {"<>:\"/\\|", "$L$R$D$Q$S$B$P"},
        {"A?*b", "A?*b"},  {"$", "$$"},         {"plain.nif", "plain.nif"}, {"", ""},
    };
    for (const auto &ro : a_oCases)
        EXPECT_EQ(GFHardDriveCache::EscapeIdentifier(ro.m_szIn), ro.m_szOut) << ro.m_szIn;
}

TEST_F(HDCacheTest, BytesRoundTripUnderEscapedNamesAndCaseInsensitiveLookups)
{
    auto poCache = Open();
    EXPECT_EQ(poCache->GetCacheFolder(), Plat_fn_oGetFullPath(Cache().c_str()));
    ASSERT_TRUE(poCache->Write("a:b", "first", 5));
    ASSERT_TRUE(poCache->Write("a$Db", "second", 6));
    EXPECT_TRUE(Plat_fn_bFileExists(CachePath("a$Db.hdc").c_str()));
    EXPECT_TRUE(Plat_fn_bFileExists(CachePath("a$$Db.hdc").c_str()));
    EXPECT_EQ(ReadBack(*poCache, "a:b"), "first");
    EXPECT_EQ(ReadBack(*poCache, "A:B"), "first");
    EXPECT_EQ(ReadBack(*poCache, "a$Db"), "second");
    // Case is ignored in the identifier as the caller gives it, before any escaping, so "A$dB"
    // finds the entry "a$Db".
    EXPECT_TRUE(poCache->IsCached("A$dB"));
    EXPECT_FALSE(poCache->IsCached("other"));
    EXPECT_EQ(ReadBack(*poCache, "other"), "<none>");

    // Storing under ABC after abc reuses abc's entry and file, with a fresh time.
    ASSERT_TRUE(poCache->Write("abc", "old", 3));
    Plat_fn_vSetTime64(2000);
    ASSERT_TRUE(poCache->Write("ABC", "newer", 5));
    // The key keeps the spelling of the first store, while time and size are those of the second.
    ASSERT_EQ(poCache->GetEntries().count("abc"), 1u);
    EXPECT_EQ(poCache->GetEntries().count("ABC"), 0u);
    EXPECT_EQ(poCache->GetEntries().at("abc").m_i64LastAccessTime, 2000);
    EXPECT_EQ(poCache->GetEntries().at("abc").m_uiSize, 5u);
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(CachePath("abc.hdc")), "newer");

    // A read refreshes the time in memory only; Delete removes the file and the entry.
    Plat_fn_vSetTime64(3000);
    EXPECT_EQ(ReadBack(*poCache, "a:b"), "first");
    EXPECT_EQ(poCache->GetEntries().at("a:b").m_i64LastAccessTime, 3000);
    EXPECT_TRUE(poCache->Delete("A:b"));
    EXPECT_FALSE(Plat_fn_bFileExists(CachePath("a$Db.hdc").c_str()));
    EXPECT_FALSE(poCache->IsCached("a:b"));
    // The entry is already gone, and Delete reports that nothing was removed.
    EXPECT_FALSE(poCache->Delete("a:b"));
}

TEST_F(HDCacheTest, ConfigurationSwitchesSidesAndDefaultsAreWritten)
{
    // Missing: the default file is written from the constructor's budget, both sides on.
    {
        // This cache is closed at the end of the block, before the loop below rewrites the
        // configuration.
        auto poCache = Open(777);
        EXPECT_EQ(poCache->GetCacheSize(), 777u);
        std::string oConfig = Test_CTempFolder::s_fn_oReadFile(m_oFolder.m_fn_oPath("HDCacheConf.xml"));
        EXPECT_NE(oConfig.find("<cache_size>777</cache_size>"), std::string::npos) << oConfig;
        EXPECT_NE(oConfig.find("<write_access>1</write_access>"), std::string::npos);
    }
    const struct
    {
        // Among these values only the exact text "1" turns a side on; "yes", and even "1 " with a
        // trailing blank, leave it off.
        const char *m_szWrite, *m_szRead;
        bool m_bWrite, m_bRead;
    } a_oCases[] = {{"1", "1", true, true}, {"1", "0", true, false}, {"0", "1", false, true}, {"yes", "1 ", false, false}};
    for (const auto &ro : a_oCases)
    {
        SCOPED_TRACE(std::string(ro.m_szWrite) + "/" + ro.m_szRead);
        WriteConfig(500, ro.m_szWrite, ro.m_szRead);
        auto poCache = Open(9999);
        // The size in the file, 500, wins over the constructor's 9999.
        EXPECT_EQ(poCache->GetCacheSize(), 500u);
        EXPECT_EQ(poCache->HasWriteAccess(), ro.m_bWrite);
        EXPECT_EQ(poCache->HasReadAccess(), ro.m_bRead);
        EXPECT_EQ(poCache->Write("k", "v", 1), ro.m_bWrite);
        // A hit needs both sides. With reading off, an entry that was stored is still reported as
        // not cached; with writing off, there is none to find.
        EXPECT_EQ(poCache->IsCached("k"), ro.m_bRead && ro.m_bWrite);
        EXPECT_EQ(ReadBack(*poCache, "k"), ro.m_bRead && ro.m_bWrite ? "v" : "<none>");
        // The write-only case stores k, and the read-only case after it expects no hit. With the
        // file gone, the next cache drops whatever the index says about k.
        Plat_fn_bRemoveFile(CachePath("k.hdc").c_str());
    }
    // Missing access elements disable that side; a missing size keeps the constructor's.
    WriteConfig("<hdcache_params><read_access>1</read_access></hdcache_params>");
    auto poCache = Open(321);
    EXPECT_EQ(poCache->GetCacheSize(), 321u);
    EXPECT_FALSE(poCache->HasWriteAccess());
    EXPECT_TRUE(poCache->HasReadAccess());
}

TEST_F(HDCacheTest, UninitialisedUseAssertsAndFails)
{
    GFHardDriveCache oCache(Cache().c_str(), m_oFolder.m_fn_roGet().c_str(), 100);
    ui32x uiBefore = fn_uiAssertGetReportCount();
    fn_vAssertResetSites();
    // Starts at 7 so that the check for 0 shows Read sets the size on failure too.
    ui32x uiSize = 7;
    EXPECT_FALSE(oCache.IsCached("a"));
    EXPECT_EQ(oCache.Read("a", uiSize), nullptr);
    EXPECT_EQ(uiSize, 0u);
    EXPECT_FALSE(oCache.Write("a", "b", 1));
    EXPECT_FALSE(oCache.Delete("a"));
    EXPECT_GT(fn_uiAssertGetReportCount(), uiBefore);
    EXPECT_FALSE(Plat_fn_bFileExists(Cache().c_str())); // the constructor touches no file
}

TEST_F(HDCacheTest, EvictionTakesTheOldestTiesInMapOrderAndUnreadableTimesFirst)
{
    WriteConfig(100);
    auto poCache = Open();
    // Four entries of 25 bytes fill the budget of 100 exactly. They are stored out of order by
    // name and by time, so the order of storing cannot pass for the eviction order.
    const struct
    {
        const char *m_szId;
        i64x m_llTime;
    } a_oStores[] = {{"d", 50}, {"b", 40}, {"c", 40}, {"a", 60}};
    for (const auto &ro : a_oStores)
    {
        Plat_fn_vSetTime64(ro.m_llTime);
        ASSERT_TRUE(Store(*poCache, ro.m_szId, 25));
    }
    EXPECT_EQ(Ids(*poCache), (std::vector<std::string>{"a", "b", "c", "d"}));
    // One more: b and c share the oldest time, b sorts first.
    Plat_fn_vSetTime64(70);
    ASSERT_TRUE(Store(*poCache, "e", 25));
    EXPECT_EQ(Ids(*poCache), (std::vector<std::string>{"a", "c", "d", "e"}));
    EXPECT_FALSE(Plat_fn_bFileExists(CachePath("b.hdc").c_str()));
    Plat_fn_vSetTime64(80);
    // With 100 bytes in use, dropping c (time 40) leaves 75, and 75 + 40 = 115 is still too much.
    // So d (time 50) goes as well, and the total ends at 90.
    ASSERT_TRUE(Store(*poCache, "f", 40));
    EXPECT_EQ(Ids(*poCache), (std::vector<std::string>{"a", "e", "f"}));
    EXPECT_LE(poCache->GetTotalSize(), 100u);

    // An index time that is not a number reads as 0: that entry goes first and blocks nothing.
    poCache.reset();
    // The files hold 25 + 25 + 40 = 90 bytes, so a store of 40 needs room. f was stored last, but
    // its time reads as 0, so it goes before a (60) and e (70), and 50 + 40 fits.
    WriteIndex(IndexEntry("a", "a.hdc", "60") + IndexEntry("e", "e.hdc", "70") + IndexEntry("f", "f.hdc", "junk"));
    poCache = Open();
    EXPECT_EQ(poCache->GetEntries().at("f").m_i64LastAccessTime, 0);
    Plat_fn_vSetTime64(90);
    ASSERT_TRUE(Store(*poCache, "g", 40));
    EXPECT_EQ(Ids(*poCache), (std::vector<std::string>{"a", "e", "g"}));
}

TEST_F(HDCacheTest, AnEntryLargerThanTheBudgetIsRefusedAndEvictsNothing)
{
    WriteConfig(100);
    auto poCache = Open();
    ASSERT_TRUE(Store(*poCache, "small", 30));
    // 101 bytes would not fit even into an empty cache of 100. The size has to be checked before
    // anything is evicted, or "small" would be lost for nothing.
    EXPECT_FALSE(Store(*poCache, "huge", 101));
    EXPECT_FALSE(Plat_fn_bFileExists(CachePath("huge.hdc").c_str()));
    EXPECT_EQ(Ids(*poCache), (std::vector<std::string>{"small"}));
    // Exactly the budget fits, and evicts the older rest.
    Plat_fn_vSetTime64(2000);
    EXPECT_TRUE(Store(*poCache, "full", 100));
    EXPECT_EQ(Ids(*poCache), (std::vector<std::string>{"full"}));
    // A too-large store under an existing identifier drops that entry as any failed store does.
    EXPECT_FALSE(Store(*poCache, "full", 200));
    EXPECT_TRUE(Ids(*poCache).empty());
}

TEST_F(HDCacheTest, AShortWriteFailsTheStoreDeletesTheFileAndDropsTheEntry)
{
    WriteConfig(1000);
    auto poCache = Open();
    ASSERT_TRUE(Store(*poCache, "kept", 10));
    ASSERT_TRUE(Store(*poCache, "lost", 10));
    // Cuts the write short at 4 bytes, less than the 10 to be stored. It is armed again before the
    // second failing store.
    Plat_fn_vInjectShortWrite(4);
    EXPECT_FALSE(Store(*poCache, "new", 10));
    EXPECT_FALSE(Plat_fn_bFileExists(CachePath("new.hdc").c_str()));
    Plat_fn_vInjectShortWrite(4);
    // Here the failing store replaces an entry that was complete. Its earlier 10 bytes are not
    // brought back: file and entry both go, so a later lookup misses and cannot return
    // half-written data.
    EXPECT_FALSE(Store(*poCache, "lost", 20));
    EXPECT_FALSE(Plat_fn_bFileExists(CachePath("lost.hdc").c_str()));
    EXPECT_EQ(Ids(*poCache), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(ReadBack(*poCache, "kept"), std::string(10, 'x'));
}

TEST_F(HDCacheTest, GarbageFileReservesTheRestOfTheBudgetWithRealBlocks)
{
    WriteConfig(4096);
    // A garbage file left from an earlier run, sparse and of another length, is reused.
    Plat_fn_bMakeDirectory(Cache().c_str());
    WriteFile(CachePath("Garbage.hdg"), "left over");
    auto poCache = Open();
    std::string oGarbage = CachePath("Garbage.hdg");
    EXPECT_EQ(Plat_fn_llGetFileSize(oGarbage.c_str()), 4096);
    // A sparse file could have the right length without taking up disk space, so the allocated
    // size is checked as well.
    EXPECT_GE(Plat_fn_llGetAllocatedSize(oGarbage.c_str()), 4096);
    ASSERT_TRUE(Store(*poCache, "a", 1000));
    // The garbage file gives up what the entries take: 4096 - 1000 = 3096. The index file is not
    // counted.
    EXPECT_EQ(Plat_fn_llGetFileSize(oGarbage.c_str()), 3096);
    EXPECT_GE(Plat_fn_llGetAllocatedSize(oGarbage.c_str()), 3096);
    // Entries filling the budget delete it.
    ASSERT_TRUE(Store(*poCache, "b", 3096));
    EXPECT_FALSE(Plat_fn_bFileExists(oGarbage.c_str()));
    ASSERT_TRUE(poCache->Delete("b"));
    ASSERT_TRUE(Store(*poCache, "c", 96));
    // The entries are now a and c, 1000 + 96 bytes, so the file comes back with 4096 - 1096 =
    // 3000.
    EXPECT_EQ(Plat_fn_llGetFileSize(oGarbage.c_str()), 3000);
}

TEST_F(HDCacheTest, ARestartReReadsTheIndexAndDeletesOnlyStrayEntryFiles)
{
    WriteConfig(1000);
    {
        // Closed at the end of this block, so the second cache has nothing but the files to go by.
        auto poCache = Open();
        Plat_fn_vSetTime64(111);
        ASSERT_TRUE(poCache->Write("one", "1", 1));
        Plat_fn_vSetTime64(222);
        ASSERT_TRUE(poCache->Write("dir/two", "22", 2));
    }
    // The first file has the extension of an entry but no place in the index, and is removed at
    // the next start. The other two do not end in .hdc and stay.
    WriteFile(CachePath("stray.hdc"), "s");
    WriteFile(CachePath("notes.txt"), "n");
    WriteFile(CachePath("stray.hdc.old"), "o");
    // Differs from both stored times, so an entry stamped while loading would show 999 in place of
    // 111.
    Plat_fn_vSetTime64(999);
    auto poCache = Open();
    EXPECT_EQ(Ids(*poCache), (std::vector<std::string>{"dir/two", "one"}));
    EXPECT_EQ(poCache->GetEntries().at("one").m_i64LastAccessTime, 111);
    EXPECT_EQ(poCache->GetEntries().at("dir/two").m_uiSize, 2u);
    EXPECT_EQ(ReadBack(*poCache, "dir/two"), "22");
    EXPECT_FALSE(Plat_fn_bFileExists(CachePath("stray.hdc").c_str()));
    for (const char *szKept : {"notes.txt", "stray.hdc.old", "HDCache.xml", "Garbage.hdg", "one.hdc", "dir$Stwo.hdc"})
        EXPECT_TRUE(Plat_fn_bFileExists(CachePath(szKept).c_str())) << szKept;

    // An entry whose file went missing or is empty is dropped at the next start.
    poCache.reset();
    Plat_fn_bRemoveFile(CachePath("one.hdc").c_str());
    WriteFile(CachePath("dir$Stwo.hdc"), "");
    poCache = Open();
    EXPECT_TRUE(Ids(*poCache).empty());
}

TEST_F(HDCacheTest, HostileIndexEntriesNeverReachOutsideTheFolder)
{
    WriteConfig(100);
    // Five times the budget: if an index entry could bring this file in, the cache would be over
    // its limit and eviction would delete it.
    WriteFile(m_oFolder.m_fn_oPath("canary.hdc"), std::string(500, 'c'));
    Plat_fn_bMakeDirectory(Cache().c_str());
    Plat_fn_bMakeDirectory(CachePath("sub").c_str());
    WriteFile(CachePath("sub/inner.hdc"), std::string(500, 'i'));
    WriteFile(CachePath("ok.hdc"), "ok");
    // The names cover a parent folder, an absolute path, a backslash path, a subfolder, "..", and
    // another extension; one element lacks its file name and time. Only ok.hdc, a plain entry file
    // directly in the folder, is accepted.
    WriteIndex(IndexEntry("up", "../canary.hdc", "1") + IndexEntry("abs", m_oFolder.m_fn_oPath("canary.hdc"), "1") +
               IndexEntry("back", "..\\canary.hdc", "1") + IndexEntry("sub", "sub/inner.hdc", "1") +
               IndexEntry("dots", "..", "1") + IndexEntry("txt", "notes.txt", "1") + IndexEntry("ok", "ok.hdc", "5") +
               "<file><identifier>partial</identifier></file><junk/>");
    auto poCache = Open();
    EXPECT_EQ(Ids(*poCache), (std::vector<std::string>{"ok"}));
    // Five stores of 40 force evictions. With the 2 bytes of "ok" two of them make 82; the third
    // would make 122, so "ok" (time 5) goes, and then n0, since 120 is still over 100.
    for (i32x i = 0; i < 5; ++i)
    {
        std::string oId = std::to_string(i);
        oId.insert(0, "n");
        Store(*poCache, oId.c_str(), 40);
    }
    EXPECT_EQ(Test_CTempFolder::s_fn_oReadFile(m_oFolder.m_fn_oPath("canary.hdc")), std::string(500, 'c'));
    EXPECT_TRUE(Plat_fn_bFileExists(CachePath("sub/inner.hdc").c_str()));

    // Damaged files of every kind start an empty cache or the default configuration.
    for (const char *szText : {"", "<", "<hdcache_conf>", "\xff\xfe<x/>", "<other/>", "<?xml version=\"1.0\"?>"})
    {
        poCache.reset();
        WriteIndex("");
        // The same text serves as index and as configuration, so both readers meet it, and the
        // size falls back to the 200 passed to Open.
        WriteFile(CachePath("HDCache.xml"), szText);
        WriteConfig(szText);
        poCache = Open(200);
        EXPECT_TRUE(Ids(*poCache).empty()) << szText;
        EXPECT_EQ(poCache->GetCacheSize(), 200u);
    }
}

// Scenes are engine objects, so these tests need NiInit before them and NiShutdown after. The
// engine starts after the base fixture and stops before it.
class HDCacheEngineTest : public HDCacheTest
{
protected:
    void SetUp() override
    {
        HDCacheTest::SetUp();
        NiInit();
    }
    void TearDown() override
    {
        NiShutdown();
        HDCacheTest::TearDown();
    }
};

TEST_F(HDCacheEngineTest, ScenesRoundTripAndAStaleEntryIsLeftInPlace)
{
    WriteConfig(4096);
    auto poCache = Open();
    NiPointer<NiNode> spRoot = new NiNode;
    spRoot->SetName("Root");
    NiPointer<NiNode> spChild = new NiNode;
    spChild->SetName("Child");
    // A child with a translation other than zero gives IsEqual more to compare than two names.
    spChild->SetTranslate(NiPoint3(1.0f, 2.0f, 3.0f));
    spRoot->AttachChild(spChild);
    ASSERT_TRUE(poCache->SaveScene("scene:root", spRoot));
    NiPointer<NiObject> spLoaded;
    Plat_fn_vSetTime64(5000);
    // Loading a scene counts as an access, so the entry takes the time 5000.
    ASSERT_TRUE(poCache->LoadScene("scene:root", spLoaded));
    ASSERT_NE(spLoaded, nullptr);
    EXPECT_TRUE(spRoot->IsEqual(spLoaded));
    EXPECT_EQ(poCache->GetEntries().at("scene:root").m_i64LastAccessTime, 5000);

    // A source file newer than the entry file makes it stale; an older one does not.
    std::string oSource = m_oFolder.m_fn_oPath("source.nif");
    WriteFile(oSource, "src");
    std::string oEntry = CachePath("scene$Droot.hdc");
    // The file times are set outright, so the result does not depend on how quickly the files were
    // written: the entry has 1000000 and the source 2000000, which makes the entry stale.
    ASSERT_TRUE(Plat_fn_bSetModifyTime(oEntry.c_str(), 1000000));
    ASSERT_TRUE(Plat_fn_bSetModifyTime(oSource.c_str(), 2000000));
    NiPointer<NiObject> spStale;
    EXPECT_FALSE(poCache->LoadScene("scene:root", spStale, nullptr, nullptr, oSource.c_str()));
    EXPECT_EQ(spStale, nullptr);
    // A stale entry is refused but not deleted. Once the source's time is 500000, older than the
    // entry, the same file loads again.
    EXPECT_TRUE(poCache->IsCached("scene:root"));
    EXPECT_TRUE(Plat_fn_bFileExists(oEntry.c_str()));
    ASSERT_TRUE(Plat_fn_bSetModifyTime(oSource.c_str(), 500000));
    EXPECT_TRUE(poCache->LoadScene("scene:root", spStale, "Textures\\Here", nullptr, oSource.c_str()));
    // The load leaves the given folder set as the default search path, so the next line clears it
    // for the tests that follow.
    EXPECT_STREQ(NiDefaultSearchPath(), "Textures\\Here");
    FileSearchPath::SetDefaultFolder("");

    // Bytes that are no scene stream fail to load.
    ASSERT_TRUE(poCache->Write("bad", "not a nif", 9));
    NiPointer<NiObject> spBad;
    // As bytes the entry was stored without complaint; the failure comes when they are read as a
    // scene.
    EXPECT_FALSE(poCache->LoadScene("bad", spBad));
    EXPECT_FALSE(poCache->SaveScene("null", nullptr));
    // A refused null scene leaves no entry behind.
    EXPECT_FALSE(poCache->IsCached("null"));
}

TEST_F(HDCacheTest, TexturesRoundTripWithTheSameTexels)
{
    WriteConfig(4096);
    auto poCache = Open();
    IDirect3D9 *poD3D = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(poD3D, nullptr);
    D3DPRESENT_PARAMETERS oParams = {};
    // Nothing is drawn, so a small windowed device will do; it is there to create and lock
    // textures.
    oParams.BackBufferWidth = oParams.BackBufferHeight = 16;
    oParams.BackBufferFormat = D3DFMT_A8R8G8B8;
    oParams.BackBufferCount = 1;
    oParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    oParams.Windowed = TRUE;
    IDirect3DDevice9 *poDevice = nullptr;
    ASSERT_EQ(poD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &oParams, &poDevice),
              D3D_OK);
    IDirect3DTexture9 *poTexture = nullptr;
    // Three levels with edges of 4, 2 and 1 texels bring the mip chain into the test. Textures in
    // the managed pool can be locked directly.
    ASSERT_EQ(poDevice->CreateTexture(4, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &poTexture, nullptr), D3D_OK);
    std::vector<std::vector<ui32x>> oTexels;
    for (ui32x l = 0; l < 3; ++l)
    {
        ui32x uiEdge = 4 >> l;
        D3DLOCKED_RECT oLock = {};
        ASSERT_EQ(poTexture->LockRect(l, &oLock, nullptr, 0), D3D_OK);
        std::vector<ui32x> oLevel;
        for (ui32x y = 0; y < uiEdge; ++y)
            for (ui32x x = 0; x < uiEdge; ++x)
            {
                // Alpha carries the column, red the row, green their exclusive or and blue the
                // level, so a swapped row, column or level shows up. For x = 3, y = 2 on level 0
                // the texel is 0x04200100.
                ui32x uiTexel = 0x01000000u * (x + 1) + 0x00010000u * (y * 16) + 0x33u * l + 0x0100u * (x ^ y);
                ((ui32x *)((ui8x *)oLock.pBits + y * oLock.Pitch))[x] = uiTexel;
                oLevel.push_back(uiTexel);
            }
        poTexture->UnlockRect(l);
        oTexels.push_back(oLevel);
    }
    ASSERT_TRUE(poCache->SaveTexture("tex", poTexture));
    // The original is released before the load, so the texels compared below come from the cache's
    // copy.
    poTexture->Release();
    IDirect3DTexture9 *poLoaded = nullptr;
    ASSERT_TRUE(poCache->LoadTexture("TEX", poLoaded, poDevice));
    ASSERT_NE(poLoaded, nullptr);
    EXPECT_EQ(poLoaded->GetLevelCount(), 3u);
    for (ui32x l = 0; l < 3; ++l)
    {
        ui32x uiEdge = 4 >> l;
        D3DLOCKED_RECT oLock = {};
        // Rows lie Pitch bytes apart, which may be more than the texels take, while the expected
        // values are packed without gaps at y * uiEdge + x.
        ASSERT_EQ(poLoaded->LockRect(l, &oLock, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (ui32x y = 0; y < uiEdge; ++y)
            for (ui32x x = 0; x < uiEdge; ++x)
                EXPECT_EQ(((const ui32x *)((const ui8x *)oLock.pBits + y * oLock.Pitch))[x], oTexels[l][y * uiEdge + x]);
        poLoaded->UnlockRect(l);
    }
    poLoaded->Release();
    // Bytes that are no image fail; the entry stays.
    ASSERT_TRUE(poCache->Write("junk", "junk", 4));
    IDirect3DTexture9 *poJunk = nullptr;
    EXPECT_FALSE(poCache->LoadTexture("junk", poJunk, poDevice));
    // The output pointer is still null after the failure, so there is nothing to release.
    EXPECT_EQ(poJunk, nullptr);
    EXPECT_FALSE(poCache->SaveTexture("none", nullptr));
    // Release returns the number of references left. 0 shows that neither the cache nor a texture
    // still holds the device, so the textures must be released before this line.
    EXPECT_EQ(poDevice->Release(), 0u);
    poD3D->Release();
}

} // namespace
