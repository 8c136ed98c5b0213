// The bank streams' chain, the ".dds"-first texture palette and the audience placements in
// the hard-drive cache.
#include "stagebuilder/BlocManagerStream.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "gameframework/GFHardDriveCache.h"
#include "platform/Plat_Debug.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/tests/BlocFixture.h"
#include <gtest/gtest.h>
#include <atomic>
#include <limits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// A failed ASSERT_NE returns from this helper only, so the calling test goes on without the file.
// The few bytes written are no real image: the palette tests look at names and existence, not at
// pixels.
void fn_vWriteFile(const std::string &_roPath, const std::string &_roBytes)
{
    FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "wb");
    ASSERT_NE(pFile, nullptr) << _roPath;
    fwrite(_roBytes.data(), 1, _roBytes.size(), pFile);
    fclose(pFile);
}

// Gives "" for a texture with no file name or of another kind, so the result can always go into a
// std::string.
const char *fn_szTextureFile(NiTexture *_pkTexture)
{
    auto *pkSource = NiDynamicCast<NiSourceTexture>(_pkTexture);
    return pkSource && pkSource->GetFilename() ? pkSource->GetFilename() : "";
}

class PaletteTest : public testing::Test
{
protected:
    void SetUp() override { NiInit(); }
    std::string Path(const char *_szName) const { return m_oFolder.m_fn_oPath(_szName); }
    Test_CTempFolder m_oFolder;
};

TEST_F(PaletteTest, TgaNamesPreferTheDdsOfTheirStemAndAreStoredUnderTheNameAsked)
{
    fn_vWriteFile(Path("rock.dds"), "dds");
    fn_vWriteFile(Path("plain.tga"), "tga");
    BlocDdsTexturePalettePtr spPalette = new BlocDdsTexturePalette;
    // Off by default, so a texture loaded elsewhere under the same name cannot stand in for the
    // bank's own file.
    EXPECT_FALSE(spPalette->GetSearchGlobalTextureList());

    // The ending is matched without regard to case. "rock.TGA" becomes "rock.dds", which exists,
    // while the map entry stays under the name asked for; otherwise the second lookup would miss
    // it.
    NiTexturePtr spRock = spPalette->GetTexture(Path("rock.TGA").c_str(), nullptr);
    ASSERT_TRUE(spRock);
    EXPECT_EQ(std::string(fn_szTextureFile(spRock)), Path("rock.dds"));
    EXPECT_EQ(spPalette->GetTexture(Path("rock.TGA").c_str(), nullptr), spRock) << "second lookup comes from the map";

    // Keys are case-sensitive: another spelling misses the map and loads again, through
    // the path layer's case-insensitive match.
    NiTexturePtr spUpper = spPalette->GetTexture(Path("ROCK.TGA").c_str(), nullptr);
    ASSERT_TRUE(spUpper);
    EXPECT_NE(spUpper, spRock);
    // One file on disk now has two entries, "rock.TGA" and "ROCK.TGA", each with a texture of its
    // own. Spelling names alike is what avoids the double load.
    EXPECT_EQ(spPalette->GetCount(), 2u);

    // There is no "plain.dds", so the lookup falls back to the name as given.
    NiTexturePtr spPlain = spPalette->GetTexture(Path("plain.tga").c_str(), nullptr);
    ASSERT_TRUE(spPlain);
    EXPECT_EQ(std::string(fn_szTextureFile(spPlain)), Path("plain.tga"));

    // Refused although "rock.dds" exists: the swap of endings applies to .tga names only.
    EXPECT_FALSE(spPalette->GetTexture(Path("rock.bmp").c_str(), nullptr)) << "not a .tga name";
    EXPECT_FALSE(spPalette->GetTexture(Path("missing.tga").c_str(), nullptr)) << "neither file exists";
    // Two spellings of rock plus "plain.tga". Failed lookups store nothing, so a file that turns
    // up later can still be found.
    EXPECT_EQ(spPalette->GetCount(), 3u);
}

TEST_F(PaletteTest, NamesShorterThanFourCharactersAreNeverTga)
{
    fn_vWriteFile(Path(".dds"), "dds");
    BlocDdsTexturePalettePtr spPalette = new BlocDdsTexturePalette;
    // Testing the last four characters of these names would read before the start of the string,
    // so the length has to be checked first. "tga" is the closest case, lacking only the dot.
    for (const char *szName : {"", "a", "tga", "tg"})
        EXPECT_FALSE(spPalette->GetTexture(szName, nullptr)) << szName;
    EXPECT_FALSE(spPalette->GetTexture(nullptr, nullptr));
}

TEST_F(PaletteTest, BaseTableSearchesTheGlobalListOnlyWhenAsked)
{
    NiSourceTexturePtr spGlobal = NiSourceTexture::Create("Blocs/Stone.tga");
    NiDefaultTexturePalettePtr spPalette = new NiDefaultTexturePalette(false);
    EXPECT_FALSE(spPalette->GetTexture("blocs/stone.TGA", nullptr));
    // The same request now succeeds although its case differs from the name of the texture
    // created. The global search ignores case, while the palette's own map does not.
    spPalette->SetSearchGlobalTextureList(true);
    EXPECT_EQ(spPalette->GetTexture("blocs/stone.TGA", nullptr), NiTexturePtr(spGlobal));
    EXPECT_FALSE(spPalette->GetTexture("blocs/stone.TGA", spGlobal)) << "the texture to skip is passed over";

    NiSourceTexturePtr spOwn = NiSourceTexture::Create("own.tga");
    // Entered under the very spelling used in the next lookup, since map keys must match exactly.
    // The global texture would match as well, so the result shows which source is asked first.
    spPalette->SetTexture("blocs/stone.TGA", spOwn);
    EXPECT_EQ(spPalette->GetTexture("blocs/stone.TGA", nullptr), NiTexturePtr(spOwn)) << "the map comes first";
    // One extra character at the end must fail: names are compared whole, not as prefixes.
    EXPECT_FALSE(spPalette->GetTexture("blocs/Stone.TGA2", nullptr));
}

TEST(PaletteBuckets, NamesHashTimes33OverSignedBytesModulo37)
{
    struct SCase
    {
        const char *m_szName;
        ui32x m_uiBucket;
    };
    // h = h * 33 + c (c a signed byte), wrapping in 32 bits, then h mod 37.
    const SCase a_oCases[] = {
        {"", 0},
        {"a", 97 % 37},
        {"ab", (97 * 33 + 98) % 37},
        {"rock.tga", 0xFFFFFFFFu},
        {"\xE9", ui32x(-23) % 37},
        {"a\xFF", ui32x(97 * 33 - 1) % 37},
    };
    for (const SCase &roCase : a_oCases)
    {
        ui32x uiExpected = roCase.m_uiBucket;
        // 0xFFFFFFFF cannot be a bucket, since those stay below 37. It marks the name whose value
        // overflows 32 bits and is worked out by the loop instead.
        if (uiExpected == 0xFFFFFFFFu)
        {
            ui32x h = 0;
            for (const char *pc = roCase.m_szName; *pc; pc++)
                h = h * 33u + ui32x(i32x(static_cast<signed char>(*pc)));
            uiExpected = h % 37;
        }
        EXPECT_EQ(NiTMapHashString(roCase.m_szName) % 37, uiExpected) << roCase.m_szName;
    }
    NiDefaultTexturePalette kPalette;
    EXPECT_EQ(kPalette.GetCount(), 0u);
}

// ---- the chain ----

// Records each load's start and end, and whether two ever ran at once.
struct LoadRecorder
{
    // Guards the event list, which several loading threads append to. The two atomics below are
    // touched outside the lock.
    std::mutex m_kMutex;
    std::vector<std::string> m_vecEvents;
    std::atomic<i32x> m_iActive{0};
    std::atomic<bool> m_bOverlap{false};
};

// Wraps the real load with a "start" and an "end" event. The recorder is held by reference, so it
// must be declared before the streams and outlive them.
class RecordingStream : public BlocManagerStream
{
public:
    RecordingStream(LoadRecorder &_roRecorder, const char *_szTag) : m_roRecorder(_roRecorder), m_oTag(_szTag) {}
    bool Load(const char *_pcFileName) override
    {
        // fetch_add returns the count before the addition, so anything but 0 means another load is
        // still running.
        if (m_roRecorder.m_iActive.fetch_add(1) != 0)
            m_roRecorder.m_bOverlap = true;
        Record("start");
        bool bResult = BlocManagerStream::Load(_pcFileName);
        // Recorded before the active count drops, so a load that starts in between would still be
        // caught as an overlap.
        Record("end");
        m_roRecorder.m_iActive.fetch_sub(1);
        return bResult;
    }
    using NiStream::Load;

private:
    void Record(const char *_szWhat)
    {
        std::lock_guard<std::mutex> kLock(m_roRecorder.m_kMutex);
        m_roRecorder.m_vecEvents.push_back(m_oTag + " " + _szWhat);
    }
    LoadRecorder &m_roRecorder;
    std::string m_oTag;
};

class ChainTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("game").c_str(), 1, 1);
        // Keeps only the lines with the stream's tag. The hook may run on a loading thread while
        // the test thread reads the list, hence the lock on both sides.
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) {
            std::lock_guard<std::mutex> kLock(m_kLogMutex);
            if (std::strstr(_szText, "[BlocManagerStream]"))
                m_vecLog.push_back(_szText);
        });
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed. Removing it before the log closes also keeps closing output out of the list.
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
    }
    // A bank: a root node with one textured bloc, saved through the engine's writer.
    std::string SaveBank(const char *_szName, const char *_szBloc, const char *_szTexture)
    {
        NiNodePtr spRoot = BlocFixture::fn_pkNode("root");
        NiNode *pkBloc = BlocFixture::fn_pkNode(_szBloc);
        NiTriShape *pkShape = BlocFixture::fn_pkQuad();
        // The bank refers to its texture by file name, so the texture is looked up again through
        // the stream's palette when the bank is loaded.
        pkShape->AttachProperty(new NiTexturingProperty(m_oFolder.m_fn_oPath(_szTexture).c_str()));
        pkBloc->AttachChild(pkShape);
        spRoot->AttachChild(pkBloc);
        NiStream kStream;
        kStream.InsertObject(spRoot);
        std::string oPath = m_oFolder.m_fn_oPath(_szName);
        EXPECT_TRUE(kStream.Save(oPath.c_str()));
        return oPath;
    }
    std::vector<std::string> TakeLog()
    {
        std::lock_guard<std::mutex> kLock(m_kLogMutex);
        std::vector<std::string> vecLines;
        for (const std::string &roLine : m_vecLog)
        {
            // Cannot be null, because the hook stores only lines that contain the tag. Cutting the
            // line there drops whatever the log puts in front of it.
            const char *szStart = std::strstr(roLine.c_str(), "[BlocManagerStream]");
            std::string oLine = szStart;
            while (!oLine.empty() && (oLine.back() == '\n' || oLine.back() == '\r'))
                oLine.pop_back();
            vecLines.push_back(oLine);
        }
        // The list is emptied under the same lock as the copy, so a line that arrives meanwhile is
        // neither lost nor returned twice.
        m_vecLog.clear();
        return vecLines;
    }

    Test_CTempFolder m_oFolder;
    std::mutex m_kLogMutex;
    std::vector<std::string> m_vecLog;
};

TEST_F(ChainTest, BanksLoadOneAfterAnotherAndAFailedLoadStillStartsTheNext)
{
    // Only the .dds exists for the second bank's "road.tga", while the third bank's "grass.tga"
    // exists under its own name. Between them the banks use both paths through the palette.
    fn_vWriteFile(m_oFolder.m_fn_oPath("road.dds"), "dds");
    fn_vWriteFile(m_oFolder.m_fn_oPath("grass.tga"), "tga");
    std::string oMissing = m_oFolder.m_fn_oPath("missing.nif");
    std::string oSecond = SaveBank("second.nif", "second_bloc", "road.tga");
    std::string oThird = SaveBank("third.nif", "third_bloc", "grass.tga");

    LoadRecorder oRecorder;
    BlocDdsTexturePalettePtr spPalette = new BlocDdsTexturePalette;
    RecordingStream oFirst(oRecorder, "first"), oSecondStream(oRecorder, "second"), oThirdStream(oRecorder, "third");
    // The casts give the list a single element type, without which the loop over it would not
    // compile.
    for (BlocManagerStream *poStream : {(BlocManagerStream *)&oFirst, (BlocManagerStream *)&oSecondStream,
                                        (BlocManagerStream *)&oThirdStream})
        poStream->SetTextureTable(spPalette);
    // The links are made before the first load begins, because the end of one load starts the next
    // with the path given here. Nothing else in the test starts the second and third streams.
    oFirst.fnSetNext(&oSecondStream, oSecond.c_str());
    oSecondStream.fnSetNext(&oThirdStream, oThird.c_str());
    EXPECT_EQ(oThirdStream.fnGetNext(), nullptr);
    // True means only that the load was started. The missing file shows up as false from
    // BackgroundLoadFinish.
    ASSERT_TRUE(oFirst.BackgroundLoadBegin(oMissing.c_str()));

    // The main thread goes on with textures of its own meanwhile: the global texture list and
    // the map node pool are shared with the workers.
    NiDefaultTexturePalettePtr spMain = new NiDefaultTexturePalette(true);
    // Setting, searching in another case and removing keep the shared lists changing while the
    // banks load. The results are not checked here; the point is that the chain still ends
    // correctly.
    for (i32x i = 0; i < 200; i++)
    {
        std::string oName = "main" + std::to_string(i % 7) + ".tga";
        NiSourceTexturePtr spTexture = NiSourceTexture::Create(oName.c_str());
        spMain->SetTexture(oName.c_str(), spTexture);
        spMain->GetTexture(("MAIN" + std::to_string(i % 5) + ".TGA").c_str(), nullptr);
        if (i % 3 == 0)
            spMain->RemoveTexture(oName.c_str(), spTexture);
    }

    // Finished in chain order, because a later stream has begun only once the one before it is
    // done. The first result is false, and yet the second stream loads.
    EXPECT_FALSE(oFirst.BackgroundLoadFinish());
    EXPECT_TRUE(oSecondStream.BackgroundLoadFinish());
    EXPECT_TRUE(oThirdStream.BackgroundLoadFinish());
    ASSERT_EQ(oSecondStream.GetRootObjectCount(), 1u);
    ASSERT_EQ(oThirdStream.GetRootObjectCount(), 1u);
    auto *pkSecondRoot = NiDynamicCast<NiNode>(oSecondStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkSecondRoot);
    ASSERT_TRUE(pkSecondRoot->GetAt(0));
    EXPECT_STREQ(pkSecondRoot->GetAt(0)->GetName(), "second_bloc");

    EXPECT_FALSE(oRecorder.m_bOverlap.load());
    EXPECT_EQ(oRecorder.m_vecEvents, (std::vector<std::string>{"first start", "first end", "second start", "second end",
                                                              "third start", "third end"}));
    // Five lines for three loads: the first was begun by the test itself, so it has no "starting"
    // line. The failed load still logs "finished", since that is the point from which the next one
    // starts.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"[BlocManagerStream] finished background loading",
                                                   "[BlocManagerStream] starting background loading " + oSecond,
                                                   "[BlocManagerStream] finished background loading",
                                                   "[BlocManagerStream] starting background loading " + oThird,
                                                   "[BlocManagerStream] finished background loading"}));
    // The banks' textures went through the chain's palette, ".dds" first.
    NiTexturePtr spRoad = spPalette->GetTexture(m_oFolder.m_fn_oPath("road.tga").c_str(), nullptr);
    ASSERT_TRUE(spRoad);
    EXPECT_EQ(std::string(fn_szTextureFile(spRoad)), m_oFolder.m_fn_oPath("road.dds"));
}

// ---- audience placements ----

class RecordingBorder : public RoadBorderData
{
public:
    // The model count can be set by the test, because loading depends on how many audience models
    // there are now, not on how many there were at saving.
    ui32x fnGetAudienceModelCount() const override { return m_uiModels; }
    void fnAddRandomSpectator(const NiPoint3 &_rkPosition, const NiMatrix3 &) override
    {
        m_vecSpectators.push_back(_rkPosition);
    }
    ui32x m_uiModels = 5;
    std::vector<NiPoint3> m_vecSpectators;
};

SAudienceRecord fn_oRecord(ui32x _uiModel, f32x _fX)
{
    // The braces set every field to zero, which keeps the placement finite and the byte
    // comparisons repeatable. The two values set below sit at either end of the placement, so a
    // shifted or shortened copy would show.
    SAudienceRecord oRecord{};
    oRecord.m_uiModel = _uiModel;
    oRecord.m_a_fPlacement[0] = _fX;
    oRecord.m_a_fPlacement[12] = -_fX;
    return oRecord;
}

class AudienceCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        m_poCache = std::make_unique<GFHardDriveCache>(m_oFolder.m_fn_oPath("Cache").c_str(), m_oFolder.m_fn_roGet().c_str(),
                                                       1u << 20);
        ASSERT_TRUE(m_poCache->Initialize());
        // BlocManager keeps a plain pointer that does not own the cache. TearDown clears it, and
        // the cache itself is destroyed after that with the fixture.
        BlocManager::m_poHDCache = m_poCache.get();
    }
    void TearDown() override { BlocManager::m_poHDCache = nullptr; }
    Test_CTempFolder m_oFolder;
    std::unique_ptr<GFHardDriveCache> m_poCache;
};

TEST_F(AudienceCacheTest, RecordsRoundTripWithIndexesReducedToTheModelsLeft)
{
    RecordingBorder oSaved;
    oSaved.m_vecAudience = {fn_oRecord(0, 1.5f), fn_oRecord(4, 2.5f), fn_oRecord(2, -3.0f)};
    ASSERT_TRUE(BlocManager::s_fn_bStoreAudienceCache("sig.stage.xml.audience", &oSaved));
    ui32x uiSize = 0;
    // Read hands over an array that the caller must free, so it goes straight into a unique_ptr.
    std::unique_ptr<ui8x[]> a_ucRaw(m_poCache->Read("sig.stage.xml.audience", uiSize));
    // A record takes 56 bytes: a 4-byte model index and 13 floats of 4 bytes. The entry holds
    // nothing else, so its size gives the number of records: 168 / 56 = 3.
    EXPECT_EQ(uiSize, 3u * 56u);

    RecordingBorder oLoaded;
    ASSERT_TRUE(BlocManager::s_fn_bLoadAudienceCache("sig.stage.xml.audience", &oLoaded));
    ASSERT_EQ(oLoaded.m_vecAudience.size(), 3u);
    EXPECT_EQ(0, std::memcmp(oLoaded.m_vecAudience.data(), oSaved.m_vecAudience.data(), 3 * 56));

    // The index is reduced modulo the current number of models: 4 % 3 = 1, while 0 and 2 stay as
    // they are. The load replaces the records already held, or the second one would still have
    // index 4.
    oLoaded.m_uiModels = 3;
    ASSERT_TRUE(BlocManager::s_fn_bLoadAudienceCache("sig.stage.xml.audience", &oLoaded));
    EXPECT_EQ(oLoaded.m_vecAudience[1].m_uiModel, 1u) << "index 4 of 5 models becomes 1 of 3";
    EXPECT_EQ(oLoaded.m_vecAudience[1].m_a_fPlacement[0], 2.5f);
}

TEST_F(AudienceCacheTest, UnusableEntriesChangeNothing)
{
    RecordingBorder oBorder;
    oBorder.m_vecAudience = {fn_oRecord(1, 7.0f)};
    const std::vector<SAudienceRecord> vecHeld = oBorder.m_vecAudience;
    // The size is compared first, so that the 56 bytes read by memcmp are known to exist.
    auto fn_bUnchanged = [&]() {
        return oBorder.m_vecAudience.size() == vecHeld.size() &&
               std::memcmp(oBorder.m_vecAudience.data(), vecHeld.data(), 56) == 0;
    };

    EXPECT_FALSE(BlocManager::s_fn_bLoadAudienceCache("absent.audience", &oBorder));
    EXPECT_TRUE(fn_bUnchanged());

    RecordingBorder oOther;
    oOther.m_vecAudience = {fn_oRecord(3, 1.0f), fn_oRecord(2, 2.0f)};
    ASSERT_TRUE(BlocManager::s_fn_bStoreAudienceCache("two.audience", &oOther));
    // With no models there is nothing to take the index modulo of, so the load must give up before
    // it reaches that step.
    oBorder.m_uiModels = 0;
    EXPECT_FALSE(BlocManager::s_fn_bLoadAudienceCache("two.audience", &oBorder)) << "no model to index";
    EXPECT_TRUE(fn_bUnchanged());

    oBorder.m_uiModels = 5;
    SAudienceRecord oBad = fn_oRecord(1, 1.0f);
    oBad.m_a_fPlacement[5] = std::numeric_limits<f32x>::quiet_NaN();
    // Written straight to the cache, so that only the loading side has to notice the bad value.
    // One placement float that is not finite is enough to refuse the entry.
    ASSERT_TRUE(m_poCache->Write("nan.audience", &oBad, sizeof(oBad)));
    EXPECT_FALSE(BlocManager::s_fn_bLoadAudienceCache("nan.audience", &oBorder));
    oBad.m_a_fPlacement[5] = std::numeric_limits<f32x>::infinity();
    ASSERT_TRUE(m_poCache->Write("inf.audience", &oBad, sizeof(oBad)));
    EXPECT_FALSE(BlocManager::s_fn_bLoadAudienceCache("inf.audience", &oBorder));
    EXPECT_TRUE(fn_bUnchanged());

    // A trailing partial record is dropped.
    std::string oBytes(56 + 13, '\0');
    // 69 bytes hold one whole record and 13 bytes over. The zero bytes make a valid record, model
    // 0 with finite floats, so the load succeeds with a single entry.
    ASSERT_TRUE(m_poCache->Write("partial.audience", oBytes.data(), ui32x(oBytes.size())));
    EXPECT_TRUE(BlocManager::s_fn_bLoadAudienceCache("partial.audience", &oBorder));
    EXPECT_EQ(oBorder.m_vecAudience.size(), 1u);
}

TEST_F(AudienceCacheTest, WithoutACacheTheAssertionFiresAndTheResultIsFalse)
{
    BlocManager::m_poHDCache = nullptr;
    RecordingBorder oBorder;
    oBorder.m_vecAudience = {fn_oRecord(1, 7.0f)};
    fn_vAssertResetSites();
    ui32x uiBefore = fn_uiAssertGetReportCount();
    EXPECT_FALSE(BlocManager::s_fn_bStoreAudienceCache("x.audience", &oBorder));
    EXPECT_FALSE(BlocManager::s_fn_bLoadAudienceCache("x.audience", &oBorder));
    // One report from the store and one from the load. Both return before touching the border,
    // whose single record is still there.
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 2);
    EXPECT_EQ(oBorder.m_vecAudience.size(), 1u);
}

} // namespace
