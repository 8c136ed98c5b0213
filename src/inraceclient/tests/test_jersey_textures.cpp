// Jerseys as the renderer makes them: DXT1 textures with full chains kept in the hard-drive
// cache, byte-identical from one painting to the next, loaded by the next race without
// painting, painted again when their file is damaged, and close to the composed picture.
#include "IRC_JerseyFixture.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "gameframework/GFHardDriveCache.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceclient/IRC2_World.h"
#include "inraceserver/tests/RaceFrameSupport.h"
#include "platform/d3d9/D3D9_Format.h"
#include "stagebuilder/BlocManager.h"
#include <algorithm>
#include <cstdlib>
#include "IRC_Pictures.h"
#include <filesystem>

using namespace IRC_Jersey;
using IRS_Test::CLogCapture;

namespace
{
// Composes jerseys through worlds that store them in a hard-drive cache, then reads the files back
// to check their bytes, headers and decoded pixels, and how often a jersey had to be painted.
// SetUp needs the renderer before it can make the number image, the database and the blank
// picture. OpenCache hooks a cache into BlocManager, and Paint runs the whole table through a new
// world, so calling it twice on one cache shows what the files alone provide.
struct SJersey
{
    i32x m_iRider, m_iTeam, m_iNumber, m_iType;
};
// Team jerseys, then riders in leader's, champion's and border jerseys.
const SJersey s_a7_oJerseys[] = {{-1, 1, 0, 0}, {-1, 2, 1, 0}, {-1, 3, 2, 0}, {1, 1, 11, 1}, {3, 2, 21, 7}, {4, 2, 22, 9}, {5, 3, 31, 11}};

class JerseyTextures : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip in the base class does not end this method by itself. TearDown makes the same
        // check, so it releases only what was made here.
        if (IsSkipped())
            return;
        ASSERT_NE(Create(Params(64, 64)), nullptr);
        IRC2_CWorld::s_fn_vSetNumberImage(fn_spDigits());
        fn_riSharedTeamTextures() = 1;
        m_poDb = std::make_unique<CJerseyDatabase>();
        m_spBlank = fn_spBlank();
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            // BlocManager holds a plain pointer to a cache owned by the test body, which is gone
            // by now. The pictures and the database are released while the renderer still exists,
            // so the base TearDown comes last.
            BlocManager::m_poHDCache = nullptr;
            m_spBlank = nullptr;
            m_poDb.reset();
            IRC2_CWorld::s_fn_vSetNumberImage(nullptr);
        }
        RendererTest::TearDown();
    }
    std::unique_ptr<GFHardDriveCache> OpenCache(const std::string &_roFolder)
    {
        auto poCache = std::make_unique<GFHardDriveCache>((_roFolder + "/Cache").c_str(), _roFolder.c_str(), 64u << 20);
        EXPECT_TRUE(poCache->Initialize());
        // The caller owns the cache and must keep it alive as long as worlds compose with it; a
        // later call redirects BlocManager to the newer cache.
        BlocManager::m_poHDCache = poCache.get();
        return poCache;
    }
    // A race's jerseys composed by a world of its own; their names.
    std::vector<std::string> Paint(ui32x *_puiPaintings = nullptr)
    {
        // The painting count belongs to the world, so a new one starts at zero and is read before
        // the release. With a filled cache the jerseys have to come from the files.
        IRC2_CWorld oWorld(1);
        std::vector<std::string> vecNames;
        for (const SJersey &ro : s_a7_oJerseys)
        {
            NiTexturePtr spTexture = oWorld.m_fn_spComposeJersey(m_spBlank, ro.m_iRider, ro.m_iTeam, ro.m_iNumber, ro.m_iType, 1, RACE_KEY);
            EXPECT_NE(spTexture, nullptr);
            EXPECT_EQ(spTexture ? spTexture->GetWidth() : 0u, 512u);
            vecNames.push_back(oWorld.m_fn_oGetJerseyName(ro.m_iRider, ro.m_iTeam, ro.m_iNumber, ro.m_iType, 1, RACE_KEY));
        }
        if (_puiPaintings)
            *_puiPaintings = oWorld.m_fn_uiGetNumPaintings();
        oWorld.m_fn_vRelease();
        return vecNames;
    }
    static std::string Bytes(GFHardDriveCache &_roCache, const std::string &_roName)
    {
        ui32x uiSize = 0;
        // Read hands over an array that must be freed here. If it gives null, the result is an
        // empty string, which fails the callers' size checks.
        ui8x *pucData = _roCache.Read(_roName.c_str(), uiSize);
        std::string oBytes(reinterpret_cast<const char *>(pucData), pucData ? uiSize : 0);
        delete[] pucData;
        return oBytes;
    }
    static ui32x Le32(const std::string &_roBytes, size_t _uiAt)
    {
        ui32x ui = 0;
        memcpy(&ui, _roBytes.data() + _uiAt, 4);
        return ui;
    }

    std::unique_ptr<CJerseyDatabase> m_poDb;
    NiPixelDataPtr m_spBlank;
};
} // namespace

TEST_F(JerseyTextures, PaintingsAreByteIdenticalDxt1FilesWithFullChainsCloseToThePicture)
{
    // Two folders keep the caches apart, so the second run cannot load the first run's files and
    // has to paint everything itself.
    Test_CTempFolder oFirst, oSecond;
    std::vector<std::string> vecNames;
    {
        auto poCache = OpenCache(oFirst.m_fn_roGet());
        vecNames = Paint();
        BlocManager::m_poHDCache = nullptr;
    }
    auto poSecond = OpenCache(oSecond.m_fn_roGet());
    EXPECT_EQ(Paint(), vecNames);
    BlocManager::m_poHDCache = nullptr;
    // The first cache was closed at the end of its block; opening its folder again checks that the
    // entries outlive the object that wrote them.
    auto poFirst = std::make_unique<GFHardDriveCache>((oFirst.m_fn_roGet() + "/Cache").c_str(), oFirst.m_fn_roGet().c_str(), 64u << 20);
    ASSERT_TRUE(poFirst->Initialize());
    for (const std::string &roName : vecNames)
    {
        const std::string oBytes = Bytes(*poFirst, roName);
        // This has to stop the test before the header is read: substr throws when it starts past
        // the end, and Le32 checks no bounds.
        ASSERT_GT(oBytes.size(), 128u) << roName;
        EXPECT_EQ(oBytes, Bytes(*poSecond, roName)) << roName;
        EXPECT_EQ(oBytes.substr(0, 4), "DDS ");
        EXPECT_EQ(oBytes.substr(84, 4), "DXT1") << roName;
        EXPECT_EQ(Le32(oBytes, 28), 10u) << roName; // 512 down to 1
    }

    // The top level against the composed picture: a small mean error, and nearly every texel
    // within its block's colour range widened by the 5:6:5 steps (the encoder's end points
    // follow the block's main axis, which may leave that range).
    IRC2_CWorld oWorld(1);
    i32x a22_iIds[IRC2_NUM_JERSEY_LAYERS];
    // Rider 5, team 3, type 11 and number 31 below must match entry 6 of the table, whose file is
    // compared with this picture.
    oWorld.m_fn_vGetJerseyIds(5, 3, 11, 1, RACE_KEY, a22_iIds);
    bool bAllDrawn = false;
    NiPixelDataPtr spPicture = oWorld.m_fn_spPaintJersey(m_spBlank, a22_iIds, 31, &bAllDrawn);
    EXPECT_TRUE(bAllDrawn);
    const std::string oBytes = Bytes(*poFirst, vecNames[6]);
    // DXT1 packs 4 x 4 texels into 8 bytes, half a byte per texel: 128 + 131072 = 131200 bytes up
    // to the end of level 0. A row of 128 blocks takes the 1024 bytes passed to the decoder.
    ASSERT_GE(oBytes.size(), 128u + 512u * 512u / 2u);
    std::vector<f32x> vecRgba(4u * 512u * 512u);
    D3D9_fn_vDecode(D3DFMT_DXT1, reinterpret_cast<const ui8x *>(oBytes.data()) + 128, 1024, 512, 512, vecRgba.data());
    f64x fTotal = 0.0;
    i32x iOutside = 0, iWorst = 0;
    for (ui32x by = 0; by < 128; ++by)
        for (ui32x bx = 0; bx < 128; ++bx)
        {
            i32x a3_iMin[3] = {255, 255, 255}, a3_iMax[3] = {0, 0, 0};
            for (ui32x i = 0; i < 16; ++i)
            {
                const ui8x *puc = spPicture->GetPixel(4 * bx + i % 4, 4 * by + i / 4);
                for (i32x c = 0; c < 3; ++c)
                    a3_iMin[c] = std::min<i32x>(a3_iMin[c], puc[c]), a3_iMax[c] = std::max<i32x>(a3_iMax[c], puc[c]);
            }
            for (ui32x i = 0; i < 16; ++i)
            {
                const ui32x x = 4 * bx + i % 4, y = 4 * by + i / 4;
                const ui8x *puc = spPicture->GetPixel(x, y);
                for (i32x c = 0; c < 3; ++c)
                {
                    const i32x iDecoded = i32x(vecRgba[4 * (size_t(y) * 512 + x) + size_t(c)] * 255.0f + 0.5f);
                    fTotal += std::abs(iDecoded - i32x(puc[c]));
                    // Channel values are counted, not texels. For a block range of 100 to 120, a
                    // decoded 131 lies above 128 and counts as outside, while iWorst takes the
                    // full distance of 11 without the allowance of 8.
                    iOutside += iDecoded < a3_iMin[c] - 8 || iDecoded > a3_iMax[c] + 8;
                    iWorst = std::max(iWorst, std::max(a3_iMin[c] - iDecoded, iDecoded - a3_iMax[c]));
                }
            }
        }
    // One percent of the 786432 channel values, so at most 7863 may lie outside.
    EXPECT_LT(iOutside, 3 * 512 * 512 / 100) << "worst " << iWorst;
    EXPECT_LT(iWorst, 64);
    EXPECT_LT(fTotal / (3.0 * 512 * 512), 6.0);
    oWorld.m_fn_vRelease();
}

TEST_F(JerseyTextures, TheNextRaceLoadsEveryJerseyAndADamagedFileIsPaintedAgain)
{
    Test_CTempFolder oFolder;
    auto poCache = OpenCache(oFolder.m_fn_roGet());
    ui32x uiPaintings = 0;
    const std::vector<std::string> vecNames = Paint(&uiPaintings);
    EXPECT_EQ(uiPaintings, 7u);
    for (const std::string &roName : vecNames)
        EXPECT_TRUE(poCache->IsCached(roName.c_str())) << roName;
    const size_t uiEntries = poCache->GetEntries().size();
    EXPECT_EQ(Paint(&uiPaintings), vecNames);
    EXPECT_EQ(uiPaintings, 0u);

    // Riders whose layers give the same identifiers share one name and one file.
    {
        IRC2_CWorld oWorld(1);
        // Number 5 is not in the table, so this name is new to the cache: the first rider's jersey
        // is painted and adds one entry, and the second rider's adds neither a painting nor an
        // entry.
        const std::string oA = oWorld.m_fn_oGetJerseyName(3, 2, 5, 7, 1, RACE_KEY), oB = oWorld.m_fn_oGetJerseyName(4, 2, 5, 7, 1, RACE_KEY);
        EXPECT_EQ(oA, oB);
        EXPECT_NE(oWorld.m_fn_spComposeJersey(m_spBlank, 3, 2, 5, 7, 1, RACE_KEY), nullptr);
        EXPECT_NE(oWorld.m_fn_spComposeJersey(m_spBlank, 4, 2, 5, 7, 1, RACE_KEY), nullptr);
        EXPECT_EQ(oWorld.m_fn_uiGetNumPaintings(), 1u);
        EXPECT_EQ(poCache->GetEntries().size(), uiEntries + 1);
        oWorld.m_fn_vRelease();
    }

    // A damaged file is deleted and painted again; a jersey with a missing picture is painted
    // but not cached.
    ASSERT_TRUE(poCache->Write(vecNames[3].c_str(), "junk", 4));
    CLogCapture oLog;
    EXPECT_EQ(Paint(&uiPaintings), vecNames);
    EXPECT_EQ(uiPaintings, 1u);
    EXPECT_TRUE(oLog.Has("does not load: painted again"));
    EXPECT_GT(Bytes(*poCache, vecNames[3]).size(), 128u);
    Plat_fn_bRemoveFile(m_poDb->Path(203).c_str());
    {
        // Source pictures stay in a world once read, so a new world is needed to notice that
        // picture 203 of team 3 is gone. Number 9 and the switch at 0 give a name not cached
        // before, which forces a painting.
        IRC2_CWorld oWorld(1);
        EXPECT_NE(oWorld.m_fn_spComposeJersey(m_spBlank, -1, 3, 9, 0, 0, RACE_KEY), nullptr);
        const std::string oName = oWorld.m_fn_oGetJerseyName(-1, 3, 9, 0, 0, RACE_KEY);
        EXPECT_FALSE(poCache->IsCached(oName.c_str())) << oName;
        EXPECT_TRUE(oLog.Has("has undrawn layers: not cached"));
        oWorld.m_fn_vRelease();
    }
}

TEST_F(JerseyTextures, ATeamJerseyALeadersJerseyAndAChampionsBorderMatchTheirPicture)
{
    // Level 2 (128 x 128) of each cached chain, side by side: team 2's jersey, rider 3 in the
    // general leader's jersey, rider 3 with a former world champion's border.
    Test_CTempFolder oFolder;
    auto poCache = OpenCache(oFolder.m_fn_roGet());
    const SJersey a3_oJerseys[3] = {{-1, 2, 1, 0}, {3, 2, 21, 1}, {3, 2, 21, 11}};
    D3D9_SImage oPicture;
    oPicture.m_uiWidth = 3 * 128;
    oPicture.m_uiHeight = 128;
    oPicture.m_oPixels.assign(size_t(oPicture.m_uiWidth) * 128, 0u);
    IRC2_CWorld oWorld(1);
    for (i32x j = 0; j < 3; ++j)
    {
        const SJersey &ro = a3_oJerseys[j];
        ASSERT_NE(oWorld.m_fn_spComposeJersey(m_spBlank, ro.m_iRider, ro.m_iTeam, ro.m_iNumber, ro.m_iType, 1, RACE_KEY), nullptr);
        const std::string oBytes = Bytes(*poCache, oWorld.m_fn_oGetJerseyName(ro.m_iRider, ro.m_iTeam, ro.m_iNumber, ro.m_iType, 1, RACE_KEY));
        // Header, level 0 and level 1 come first: 128 + 131072 + 32768 = 163968. Level 2 itself
        // takes 8192 bytes in rows of 32 blocks, 256 bytes each.
        const size_t uiLevel2 = 128 + 512 * 512 / 2 + 256 * 256 / 2;
        ASSERT_GE(oBytes.size(), uiLevel2 + 128 * 128 / 2);
        std::vector<f32x> vecRgba(4u * 128u * 128u);
        D3D9_fn_vDecode(D3DFMT_DXT1, reinterpret_cast<const ui8x *>(oBytes.data()) + uiLevel2, 256, 128, 128, vecRgba.data());
        for (ui32x y = 0; y < 128; ++y)
            for (ui32x x = 0; x < 128; ++x)
            {
                const f32x *pf = &vecRgba[4 * (size_t(y) * 128 + x)];
                auto fn_ui = [](f32x _f) { return ui32x(std::clamp(_f, 0.0f, 1.0f) * 255.0f + 0.5f); };
                // The decoder gives red, green, blue, alpha as floats; the picture wants them
                // packed with alpha in the top byte. Jersey j starts at column 128 * j.
                oPicture.m_oPixels[size_t(y) * oPicture.m_uiWidth + 128 * ui32x(j) + x] =
                    fn_ui(pf[3]) << 24 | fn_ui(pf[0]) << 16 | fn_ui(pf[1]) << 8 | fn_ui(pf[2]);
            }
    }
    oWorld.m_fn_vRelease();
    std::string oReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(oPicture, IRC_Test::fn_oPictureDir() + "/jerseys.png", 2, 0.0f, oReport)) << oReport;
}
