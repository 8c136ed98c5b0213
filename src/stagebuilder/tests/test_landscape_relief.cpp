// The relief cache: heights and road fields after alignment, noise and mountains, saved by a
// cold build and taken back by a later one of the same inputs; other inputs miss, damaged or
// outdated entries are dropped and the steps run again.
#include "basic/Random.h"
#include "basic/tests/TempFolder.h"
#include "gameframework/GFHardDriveCache.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageHolder.h"
#include "stagebuilder/tests/LandscapeFixture.h"
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace LandscapeFixture;

namespace
{
// Saves the relief of one landscape and checks when another may take it over instead of computing
// it. The fixture supplies the road points and mountains; together with the landscape's own
// settings they make a key that is passed to both fnSaveRelief and fnLoadRelief. A load is tried
// on a fresh landscape, and when it returns false the alignment, noise and mountain steps are run
// and saved as usual. Results are compared bit for bit, so a cached build must not differ from a
// cold one at all. The cache is reached through a global pointer, set in SetUp and cleared in
// TearDown.
class ReliefCacheTest : public LandscapeTest
{
public:
    void SetUp() override
    {
        LandscapeTest::SetUp();
        m_poCache = std::make_unique<GFHardDriveCache>(m_oFolder.m_fn_oPath("Cache").c_str(), m_oFolder.m_fn_roGet().c_str(),
                                                       8u << 20);
        ASSERT_TRUE(m_poCache->Initialize());
        BlocManager::m_poHDCache = m_poCache.get();
        // A road across the box and a second one bending up a slope; a hill and a basin.
        for (i32x i = 0; i <= 200; ++i)
        {
            // The two roads alternate in one list, 201 points each. This one runs from (100, 2500)
            // to (5100, 3100), the other from (2600, 400) to (3000, 4400).
            m_vecRoad.emplace_back(100.0f + 25.0f * f32x(i), 2500.0f + 3.0f * f32x(i), 160.0f + 0.1f * f32x(i));
            m_vecRoad.emplace_back(2600.0f + 2.0f * f32x(i), 400.0f + 20.0f * f32x(i), 100.0f + 0.5f * f32x(i));
        }
        // A centre, whose z is the height to reach, paired with a radius.
        m_vecMountains = {{NiPoint3(1000.0f, 4000.0f, 400.0f), 800.0f}, {NiPoint3(4200.0f, 1200.0f, 20.0f), 500.0f}};
    }
    void TearDown() override
    {
        // Cleared first, as m_poCache is only destroyed with the members afterwards.
        BlocManager::m_poHDCache = nullptr;
        LandscapeTest::TearDown();
    }
    // Alignment, noise and mountains as the build driver runs them without the cache.
    void fn_vColdRelief(Landscape &_roLandscape) const
    {
        _roLandscape.AlignTerrain(m_vecRoad);
        _roLandscape.Deformation();
        for (const Landscape::tdMountain &roMountain : m_vecMountains)
            _roLandscape.fnAddMountain(roMountain.first, roMountain.second);
    }
    // Computed from the present road, mountains and landscape settings, so it has to be called
    // after a change to show it.
    ui64x fn_uiKey(const Landscape &_roLandscape) const { return _roLandscape.fnGetReliefKey(m_vecRoad, m_vecMountains); }
    static std::string fn_oEntry()
    {
        // The name holds no key. Builds of one stage with different inputs meet at the same entry,
        // and the key given to the load has to tell them apart.
        return std::string(fn_GetCacheSignature().c_str()) + fn_oGetCurrentStageName().c_str() + ".relief";
    }
    // Heights and road fields alike, bit for bit.
    static void fn_vExpectSameRelief(const Landscape &_roA, const Landscape &_roB)
    {
        // A different grid size ends the helper here, before memcmp could read past the smaller
        // array.
        ASSERT_EQ(_roA.m_iNumVertsX, _roB.m_iNumVertsX);
        ASSERT_EQ(_roA.m_iNumVertsY, _roB.m_iNumVertsY);
        const size_t n = size_t(_roA.m_iNumVertsX) * size_t(_roA.m_iNumVertsY);
        // Stricter than comparing floats: 0.0 and -0.0 count as different, and a NaN matches its
        // own bits.
        EXPECT_EQ(std::memcmp(_roA.m_pfHeights, _roB.m_pfHeights, n * sizeof(f32x)), 0);
        size_t uiDiffer = 0;
        for (size_t v = 0; v < n; ++v)
        {
            // The three road fields are compared one by one, so other members of QuadRecord do not
            // affect the result. Counting the vertices that differ gives one failure instead of
            // one per vertex.
            const QuadRecord &roA = _roA.m_pData[v], &roB = _roB.m_pData[v];
            uiDiffer += std::memcmp(&roA.m_fRoadDistance, &roB.m_fRoadDistance, sizeof(f32x)) != 0 ||
                        std::memcmp(&roA.m_fRoadWeight, &roB.m_fRoadWeight, sizeof(f32x)) != 0 ||
                        std::memcmp(&roA.m_fWeightedRoadHeight, &roB.m_fWeightedRoadHeight, sizeof(f32x)) != 0;
        }
        EXPECT_EQ(uiDiffer, 0u);
    }

    Test_CTempFolder m_oFolder;
    std::unique_ptr<GFHardDriveCache> m_poCache;
    std::vector<NiPoint3> m_vecRoad;
    Landscape::tdMountains m_vecMountains;
};
} // namespace

TEST_F(ReliefCacheTest, ALaterLandscapeOfTheSameInputsTakesTheSavedRelief)
{
    auto poCold = fn_poMake();
    // The cache is still empty, so the first build has to miss.
    EXPECT_FALSE(poCold->fnLoadRelief(fn_uiKey(*poCold)));
    fn_vColdRelief(*poCold);
    // The key is taken after the steps have run, while a loader takes it from an untouched grid.
    // It must therefore not depend on the heights.
    ASSERT_TRUE(poCold->fnSaveRelief(fn_uiKey(*poCold)));
    // A copy, because the table is shared and gets overwritten below.
    std::vector<i32x> vecPermutation(fn_piNoisePermutation(), fn_piNoisePermutation() + 514);

    // Anything else the noise tables might hold meanwhile: the load leaves them as a Deformation does.
    CRandomUnique oOther(99);
    // Fills the shared table from another seed, so a match after the load is not just what the
    // cold run left behind.
    fn_vInitNoise(oOther);
    auto poCached = fn_poMake();
    ASSERT_TRUE(poCached->fnLoadRelief(fn_uiKey(*poCached)));
    fn_vExpectSameRelief(*poCold, *poCached);
    EXPECT_TRUE(std::equal(vecPermutation.begin(), vecPermutation.end(), fn_piNoisePermutation()));
    // The relief really came from the road: not a flat or untouched grid.
    EXPECT_NE(poCached->fnGetHeight(0, 0), poCached->fnGetHeight(128, 128));
    // At 20 units per quad, (5, 125) is the point (100, 2500), where the first road starts, so its
    // distance is exactly 0.
    EXPECT_EQ(poCached->fnGetQuad(5, 125)->m_fRoadDistance, 0.0f);

    // Cache flags other than 0 leave the entry unread.
    auto poFlagged = fn_poMake();
    poFlagged->fnSetCacheFlags(4);
    // The key is the right one, so the flags alone cause the refusal.
    EXPECT_FALSE(poFlagged->fnLoadRelief(fn_uiKey(*poFlagged)));
    EXPECT_TRUE(m_poCache->IsCached(fn_oEntry().c_str()));
}

TEST_F(ReliefCacheTest, ChangedInputsMissTheEntry)
{
    auto poCold = fn_poMake();
    fn_vColdRelief(*poCold);
    ASSERT_TRUE(poCold->fnSaveRelief(fn_uiKey(*poCold)));
    const ui64x uiKey = fn_uiKey(*poCold);
    struct SChange
    {
        const char *m_szWhat;
        // Receives both the fixture and the new landscape, since some inputs live in one and some
        // in the other.
        std::function<void(ReliefCacheTest &, Landscape &)> m_fnChange;
    };
    // Each entry alters a single input. Point 77 of the 402 belongs to the second road, and a
    // shift of 0.01 in its height must already change the key.
    const SChange a_oChanges[] = {
        {"a road point moved", [](ReliefCacheTest &_ro, Landscape &) { _ro.m_vecRoad[77].z += 0.01f; }},
        {"one road point less", [](ReliefCacheTest &_ro, Landscape &) { _ro.m_vecRoad.pop_back(); }},
        {"a mountain's radius", [](ReliefCacheTest &_ro, Landscape &) { _ro.m_vecMountains[1].second += 1.0f; }},
        {"no mountain", [](ReliefCacheTest &_ro, Landscape &) { _ro.m_vecMountains.clear(); }},
        {"the average height", [](ReliefCacheTest &, Landscape &_rl) { _rl.fnSetStageAvgHeight(801.0f); }},
        {"the noise scale", [](ReliefCacheTest &, Landscape &_rl) { _rl.fnSetNoiseScale(1999.0f); }},
        {"the persistance", [](ReliefCacheTest &, Landscape &_rl) { _rl.fnSetNoisePersistance(0.6f); }},
        {"the octaves", [](ReliefCacheTest &, Landscape &_rl) { _rl.fnSetNoiseOctaves(7); }},
        {"the bounds", [](ReliefCacheTest &, Landscape &_rl) {
             _rl.Regen_terrain(0.0f, 0.0f, 0.0f, 5121.0f, 5120.0f, 1000.0f, 25.0f, 150, 0);
         }},
    };
    // The changes edit the fixture's members directly, so the originals are kept aside.
    const std::vector<NiPoint3> vecRoad = m_vecRoad;
    const Landscape::tdMountains vecMountains = m_vecMountains;
    for (const SChange &roChange : a_oChanges)
    {
        // Restored before each case; otherwise earlier changes would pile up and hide an input
        // that the key leaves out.
        m_vecRoad = vecRoad;
        m_vecMountains = vecMountains;
        auto poOther = fn_poMake();
        roChange.m_fnChange(*this, *poOther);
        EXPECT_NE(fn_uiKey(*poOther), uiKey) << roChange.m_szWhat;
        EXPECT_FALSE(poOther->fnLoadRelief(fn_uiKey(*poOther))) << roChange.m_szWhat;
        // Another stage's relief is not damaged: it stays for its own builds.
        EXPECT_TRUE(m_poCache->IsCached(fn_oEntry().c_str())) << roChange.m_szWhat;
    }
}

TEST_F(ReliefCacheTest, DamagedOrOutdatedEntriesAreDroppedAndTheStepsRunAgain)
{
    auto poCold = fn_poMake();
    fn_vColdRelief(*poCold);
    ASSERT_TRUE(poCold->fnSaveRelief(fn_uiKey(*poCold)));
    ui32x uiSize = 0;
    // Read hands over a new[] buffer that the caller owns, hence the array form of unique_ptr.
    std::unique_ptr<ui8x[]> spSaved(m_poCache->Read(fn_oEntry().c_str(), uiSize));
    ASSERT_TRUE(spSaved);
    const std::vector<ui8x> vecSaved(spSaved.get(), spSaved.get() + uiSize);
    // FNV-1a 64 of the bytes, as the entry's trailer holds it.
    auto fn_vReseal = [](std::vector<ui8x> &_rvec) {
        ui64x uiHash = 0xCBF29CE484222325ull;
        // Covers all but the last 8 bytes, which hold the hash itself. The entry must be at least
        // 8 bytes long, or the copy below would start before the buffer.
        for (size_t i = 0; i + 8 < _rvec.size(); ++i)
            uiHash = (uiHash ^ _rvec[i]) * 0x100000001B3ull;
        std::memcpy(_rvec.data() + _rvec.size() - 8, &uiHash, 8);
    };
    struct SDamage
    {
        const char *m_szWhat;
        std::function<void(std::vector<ui8x> &)> m_fnDamage;
    };
    // The first three leave the old trailer alone or cut it off. The last three are resealed:
    // their hash is right again, so the check of version, grid or leading bytes has to refuse them
    // by itself.
    const SDamage a_oDamages[] = {
        {"a height flipped", [](std::vector<ui8x> &_rvec) { _rvec[24 + 4 * 1000] ^= 0x40; }},
        {"cut short", [](std::vector<ui8x> &_rvec) { _rvec.resize(_rvec.size() / 2); }},
        {"empty", [](std::vector<ui8x> &_rvec) { _rvec.clear(); }},
        {"another layout's version", [&](std::vector<ui8x> &_rvec) {
             _rvec[4] ^= 0x7F;
             fn_vReseal(_rvec);
         }},
        {"another grid", [&](std::vector<ui8x> &_rvec) {
             _rvec[16] ^= 0x01;
             fn_vReseal(_rvec);
         }},
        {"not an entry of ours", [&](std::vector<ui8x> &_rvec) {
             _rvec[0] = 'X';
             fn_vReseal(_rvec);
         }},
    };
    for (const SDamage &roDamage : a_oDamages)
    {
        // Each damage starts from the intact bytes, so the cases do not add up.
        std::vector<ui8x> vecBytes = vecSaved;
        roDamage.m_fnDamage(vecBytes);
        ASSERT_TRUE(m_poCache->Write(fn_oEntry().c_str(), vecBytes.data(), ui32x(vecBytes.size()))) << roDamage.m_szWhat;
        auto poBuild = fn_poMake();
        // The inputs are unchanged and the key still fits, so the damage is the only reason to
        // refuse.
        EXPECT_FALSE(poBuild->fnLoadRelief(fn_uiKey(*poBuild))) << roDamage.m_szWhat;
        // Unlike an entry with another key, a damaged one is removed.
        EXPECT_FALSE(m_poCache->IsCached(fn_oEntry().c_str())) << roDamage.m_szWhat;
        // The cold path, as the driver then runs it, gives the same relief and a sound entry again.
        fn_vColdRelief(*poBuild);
        // Also shows that the failed load left nothing behind in the landscape that would alter
        // the cold steps.
        fn_vExpectSameRelief(*poCold, *poBuild);
        ASSERT_TRUE(poBuild->fnSaveRelief(fn_uiKey(*poBuild)));
        auto poNext = fn_poMake();
        // The entry just saved in place of the damaged one loads again.
        EXPECT_TRUE(poNext->fnLoadRelief(fn_uiKey(*poNext))) << roDamage.m_szWhat;
    }
}
