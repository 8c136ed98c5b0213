// Settlement blocs on banks read back from the scene writer: street pieces per stretch, city
// buildings with their gaps and slope limit, the village leftover rule, corner pavements, and
// the bank data that would otherwise stall or break a pass.
#include "stagebuilder/tests/RoadBuildFixture.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

using namespace RoadBuildFixture;

namespace
{
// Most tests here lay a straight road section along x, let one RoadBuilder pass fill an empty
// parent node from the bloc library, and then measure what was placed. The extent of each piece
// along x shows whether the pieces meet, cover the stretch and leave the offsets at either end
// free. Since the choice of blocs is drawn from a generator, some tests repeat a pass and check
// what must hold for any draw. The fixture's switches and banks have to exist before a pass runs,
// and the tests change the library's blocs or replace the library where a case needs it.
class SettlementTest : public testing::Test
{
protected:
    CSwitches m_oSwitches;
    CBanks m_oBanks;
    // The pointer is read on each call, so a test that replaces the library gets the new one from
    // then on.
    BlocManager *Blocs() { return m_oBanks.m_poBlocs.get(); }
};

struct SPiece
{
    std::string m_oName;
    f32x m_fMin, m_fMax; // along x
};

// The placed pieces under a parent with their extent along the road (x).
std::vector<SPiece> fn_vecPieces(NiNode *_pkParent)
{
    // Extents are measured from the transformed vertices, as the passes may stretch a bloc to fit.
    // The local transform is enough because the results are compared within the parent's space.
    std::vector<SPiece> vecPieces;
    for (ui32x i = 0; i < _pkParent->GetSlotCount(); ++i)
    {
        auto *pkGeometry = NiDynamicCast<NiGeometry>(_pkParent->GetAt(i));
        if (!pkGeometry)
            continue;
        // The extent starts inside out, so the first vertex sets both ends.
        SPiece oPiece{pkGeometry->GetName() ? pkGeometry->GetName() : "", FLT_MAX, -FLT_MAX};
        NiGeometryData *pkData = pkGeometry->GetModelData();
        for (ui16x v = 0; v < pkData->GetVertexCount(); ++v)
        {
            const NiPoint3 kPoint = pkGeometry->GetLocalTransform() * pkData->GetVertices()[v];
            oPiece.m_fMin = std::min(oPiece.m_fMin, kPoint.x);
            oPiece.m_fMax = std::max(oPiece.m_fMax, kPoint.x);
        }
        vecPieces.push_back(oPiece);
    }
    // Sorting by the near end lets the tests count pieces along the road, whatever order they were
    // attached in.
    std::sort(vecPieces.begin(), vecPieces.end(), [](const SPiece &a, const SPiece &b) { return a.m_fMin < b.m_fMin; });
    return vecPieces;
}
} // namespace

TEST_F(SettlementTest, StreetStretchesAreCutIntoPiecesOfAboutFourMetres)
{
    struct SCase
    {
        f32x m_fStretch;
        i32x m_iSize;
        size_t m_uiPieces;
        const char *m_szPiece;
    };
    // The number of pieces is the stretch divided by 4, rounded to the nearest whole: 10 / 4 = 2.5
    // gives 3, 9 / 4 = 2.25 gives 2, and 1.9 / 4 = 0.475 gives none. The pieces then share the
    // stretch evenly, so 10 m becomes three of 3.33 m.
    const SCase a_oCases[] = {{10.0f, 4, 3, "C.street#"}, {9.0f, 4, 2, "C.street#"}, {10.0f, 2, 3, "V.street#"},
                              {1.9f, 3, 0, ""}};
    for (const SCase &roCase : a_oCases)
        for (bool bReversed : {false, true})
        {
            // A 30 m section: 12 m kept at the start and the rest at the end.
            RoadBuilderPtr spBuilder = fn_spStraight(30.0f);
            NiNodePtr spParent = BlocFixture::fn_pkNode("street");
            // The end offset is what remains of the 18 m behind the start: for a 10 m stretch it
            // is 8, and 30 - 12 - 8 = 10.
            spBuilder->fnBuildStreets(spParent, roCase.m_iSize, Blocs(), 1, 4.5f, 12.0f, 18.0f - roCase.m_fStretch,
                                      bReversed);
            const std::vector<SPiece> vecPieces = fn_vecPieces(spParent);
            ASSERT_EQ(vecPieces.size(), roCase.m_uiPieces) << roCase.m_fStretch;
            // The lower limit of 1 avoids a division by zero in the row that places nothing.
            const f32x fSlot = roCase.m_fStretch / f32x(std::max<size_t>(roCase.m_uiPieces, 1));
            // Reversed, the pieces run the other way over the same stretch.
            const f32x fFrom = 12.0f;
            for (size_t i = 0; i < vecPieces.size(); ++i)
            {
                EXPECT_EQ(vecPieces[i].m_oName, roCase.m_szPiece);
                EXPECT_NEAR(vecPieces[i].m_fMin, fFrom + fSlot * f32x(i), 0.02f) << roCase.m_fStretch << bReversed;
                EXPECT_NEAR(vecPieces[i].m_fMax, fFrom + fSlot * f32x(i + 1), 0.02f);
            }
        }
}

TEST_F(SettlementTest, TheLastThreeSlotsAreAlwaysBuildings)
{
    // Over many draws of the module's generator, the end of every row is built up.
    for (i32x iRun = 0; iRun < 12; ++iRun)
    {
        // The section has 10 slots of 6 m, so the last three cover 42 m to 60 m.
        RoadBuilderPtr spBuilder = fn_spStraight(60.0f);
        NiNodePtr spParent = BlocFixture::fn_pkNode("building");
        spBuilder->fnBuildCityBuildings(spParent, Blocs(), 4, 2, 0.0f, 0.0f, 0.0f, false);
        const std::vector<SPiece> vecPieces = fn_vecPieces(spParent);
        ASSERT_FALSE(vecPieces.empty());
        // Pieces are contiguous from 42 m (slot 7 of 10) to the end.
        f32x fCovered = 60.0f;
        // The row is followed from its far end backwards, and each piece must end where the one
        // behind it began. A building several slots wide may reach back past 42 m, so the walk
        // stops at the first piece that ends before that point.
        for (auto oIt = vecPieces.rbegin(); oIt != vecPieces.rend() && oIt->m_fMax > 42.0f - 0.01f; ++oIt)
        {
            EXPECT_NEAR(oIt->m_fMax, fCovered, 0.05f) << iRun;
            fCovered = oIt->m_fMin;
        }
        EXPECT_LE(fCovered, 42.0f + 0.05f) << iRun;
    }
}

TEST_F(SettlementTest, ASteepStretchAsksForOneSlotBuildingsOnly)
{
    // 60 m rising 12.5 m: a slope of about 0.21, so 2 / (6 x slope) is below 2.
    std::map<std::string, i32x> mapSteep, mapFlat;
    // One draw might miss the wide building by chance, so the counts are summed over eight builds
    // for each kind of ground.
    for (i32x iRun = 0; iRun < 8; ++iRun)
    {
        for (f32x fRise : {12.5f, 0.0f})
        {
            // With a slope of 12.5 / 60 = 0.208 the limit is 2 / (6 x 0.208) = 1.6 slots, which
            // leaves room for one-slot buildings and none of two.
            RoadBuilderPtr spBuilder = fn_spStraight(60.0f, 0, fRise);
            NiNodePtr spParent = BlocFixture::fn_pkNode("building");
            spBuilder->fnBuildCityBuildings(spParent, Blocs(), 4, 2, 7.0f, 0.0f, 0.0f, false);
            for (const auto &roEntry : fn_mapChildren(spParent))
                (fRise > 0.0f ? mapSteep : mapFlat)[roEntry.first] += roEntry.second;
        }
    }
    // count() looks the name up without adding it, whereas the brackets used below insert a
    // missing name with zero.
    EXPECT_EQ(mapSteep.count("building2_a#"), 0u);
    EXPECT_GT(mapSteep["building1_a#"] + mapSteep["building1_b#"], 0);
    EXPECT_GT(mapFlat["building2_a#"], 0) << "flat ground allows wider buildings";
}

TEST_F(SettlementTest, TwoBuildsFromFreshGeneratorsPlaceTheSameBlocs)
{
    // The switches, the road and the parent are made anew inside the lambda, so the second build
    // does not carry on from the first one's state.
    auto fnBuild = [this] {
        CSwitches oSwitches;
        RoadBuilderPtr spBuilder = fn_spStraight(120.0f);
        NiNodePtr spParent = BlocFixture::fn_pkNode("building");
        spBuilder->fnBuildCityBuildings(spParent, Blocs(), 5, 2, 7.0f, 0.0f, 0.0f, false);
        spBuilder->fnBuildVillage(spParent, Blocs(), nullptr, 6.5f, 0.0f, 0.0f, true);
        return fn_vecChildNames(spParent);
    };
    const std::vector<std::string> vecFirst = fnBuild();
    // Without a fair number of blocs, the comparison at the end could pass on two empty lists.
    EXPECT_GT(vecFirst.size(), 10u);
    // The library's own generator moved on: a fresh library as well.
    m_oBanks.m_poBlocs.reset();
    CBanks oOther;
    // Just the library is moved over. The other banks object stays alive to the end of the test,
    // together with whatever else it holds.
    m_oBanks.m_poBlocs = std::move(oOther.m_poBlocs);
    // The names are compared in child order, so the same blocs placed in another order would fail.
    EXPECT_EQ(fnBuild(), vecFirst);
}

TEST_F(SettlementTest, VillageLeftoversAddABlocWhenOverHalfAndTheBlocsFillTheStretch)
{
    struct SCase
    {
        f32x m_fStretch;
        size_t m_uiBlocs;
    };
    // The counts fit blocs of 20 m: 49 leaves 9 m over after two, which is under half a bloc and
    // is spread over them, while 51 leaves 11 m and gets a third. The blocs are then scaled to
    // fill the stretch, to 24.5 m and 17 m each.
    for (const SCase &roCase : {SCase{49.0f, 2}, SCase{51.0f, 3}, SCase{20.0f, 1}, SCase{69.0f, 3}, SCase{71.0f, 4}})
    {
        // The section is 10 m longer than the stretch, and the start offset of 10 passed below
        // takes that up.
        RoadBuilderPtr spBuilder = fn_spStraight(roCase.m_fStretch + 10.0f);
        NiNodePtr spParent = BlocFixture::fn_pkNode("village");
        spBuilder->fnBuildVillage(spParent, Blocs(), nullptr, 6.5f, 10.0f, 0.0f, false);
        const std::vector<SPiece> vecPieces = fn_vecPieces(spParent);
        ASSERT_EQ(vecPieces.size(), roCase.m_uiBlocs) << roCase.m_fStretch;
        const f32x fEach = roCase.m_fStretch / f32x(roCase.m_uiBlocs);
        for (size_t i = 0; i < vecPieces.size(); ++i)
        {
            EXPECT_NEAR(vecPieces[i].m_fMin, 10.0f + fEach * f32x(i), 0.05f) << roCase.m_fStretch;
            EXPECT_NEAR(vecPieces[i].m_fMax, 10.0f + fEach * f32x(i + 1), 0.05f) << roCase.m_fStretch;
        }
        // A footprint is a quad of four points, so three blocs add twelve.
        EXPECT_EQ(spBuilder->m_vecFlatQuads.size(), 4 * roCase.m_uiBlocs) << "one footprint per bloc";
    }
}

TEST_F(SettlementTest, ANinetyDegreeCityCornerGivesOnePavementQuad)
{
    RoadBuilderPtr spBuilder = new RoadBuilder();
    // The two unit directions stand at a right angle. The expected quad is 6 m by 1.5 m and begins
    // half a metre from the corner along both.
    spBuilder->fnAddCornerPavement(4, 2, NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0));
    const std::vector<NiPoint3> vecExpected = {NiPoint3(0.5f, 0.5f, 0), NiPoint3(6.5f, 0.5f, 0), NiPoint3(6.5f, 2.0f, 0),
                                               NiPoint3(0.5f, 2.0f, 0)};
    ASSERT_EQ(spBuilder->m_vecFlatQuads.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR((spBuilder->m_vecFlatQuads[i] - vecExpected[i]).Length(), 0.0f, 1e-5f) << i;

    // Kinds 1 and 3 give two quads; kind 0 has no corner and adds nothing.
    struct SCase
    {
        i32x m_iSize, m_iKind;
        size_t m_uiPoints;
    };
    // Points come in fours, so 8 means two quads. Kind 9 is outside the known kinds and must add
    // nothing, just as kind 0 does.
    for (const SCase &roCase : {SCase{4, 1, 8}, SCase{2, 3, 8}, SCase{1, 2, 4}, SCase{3, 0, 0}, SCase{3, 9, 0}})
    {
        RoadBuilderPtr spCorner = new RoadBuilder();
        // Cosine and sine of 45 degrees, which keep the slanted directions at unit length: 45
        // degrees from the first direction for kind 1 and 135 for the others.
        const f32x fC = 0.70710677f;
        spCorner->fnAddCornerPavement(roCase.m_iSize, roCase.m_iKind, NiPoint3(0, 0, 0), NiPoint3(1, 0, 0),
                                      roCase.m_iKind == 1 ? NiPoint3(fC, fC, 0) : NiPoint3(-fC, fC, 0));
        EXPECT_EQ(spCorner->m_vecFlatQuads.size(), roCase.m_uiPoints) << roCase.m_iKind;
        for (const NiPoint3 &rkPoint : spCorner->m_vecFlatQuads)
            EXPECT_TRUE(std::isfinite(rkPoint.x) && std::isfinite(rkPoint.y));
    }
}

TEST_F(SettlementTest, PassesWithoutBlocOrRoomEndWithTheirReport)
{
    RoadBuilderPtr spBuilder = fn_spStraight(30.0f);
    NiNodePtr spParent = BlocFixture::fn_pkNode("parent");
    // Offsets larger than the section: nothing, and the village reports its negative length.
    EXPECT_EQ(fn_uiReportsOf([&] { spBuilder->fnBuildStreets(spParent, 4, Blocs(), 1, 4.5f, 20, 20, false); }), 0u);
    EXPECT_EQ(fn_uiReportsOf([&] { spBuilder->fnBuildCityBuildings(spParent, Blocs(), 4, 2, 7, 20, 20, false); }), 0u);
    EXPECT_EQ(fn_uiReportsOf([&] { spBuilder->fnBuildVillage(spParent, Blocs(), nullptr, 6.5f, 20, 20, false); }), 1u);
    EXPECT_EQ(spParent->GetChildCount(), 0u);

    // A library without street, building or village blocs.
    BlocManager oEmpty(nullptr);
    // The offsets are zero from here on, so the full section is free and the missing blocs are
    // what stops each pass.
    EXPECT_EQ(fn_uiReportsOf([&] { spBuilder->fnBuildStreets(spParent, 4, &oEmpty, 1, 4.5f, 0, 0, false); }), 1u);
    EXPECT_EQ(fn_uiReportsOf([&] { spBuilder->fnBuildCityBuildings(spParent, &oEmpty, 4, 2, 7, 0, 0, false); }), 1u)
        << "no building, so no building size";
    EXPECT_EQ(fn_uiReportsOf([&] { spBuilder->fnBuildVillage(spParent, &oEmpty, nullptr, 6.5f, 0, 0, false); }), 1u);
    EXPECT_EQ(spParent->GetChildCount(), 0u);

    // The "city" switch off: the three passes do nothing.
    CSwitches oOff("city='0' border='1'");
    // These are the banks and the free length that would otherwise be built on, so nothing but the
    // switch can keep the parent empty.
    spBuilder->fnBuildStreets(spParent, 4, Blocs(), 1, 4.5f, 0, 0, false);
    spBuilder->fnBuildCityBuildings(spParent, Blocs(), 4, 2, 7, 0, 0, false);
    spBuilder->fnBuildVillage(spParent, Blocs(), nullptr, 6.5f, 0, 0, false);
    EXPECT_EQ(spParent->GetChildCount(), 0u);
}

TEST_F(SettlementTest, BankDataOutOfRangeNeverStallsAPass)
{
    // Every building and village bloc of the banks gets the same value.
    std::vector<NiAVObjectPtr> vecBuildings, vecVillages;
    // The blocs are gathered by pointer from the library itself, so a value set on them is what
    // the passes read, whichever bloc is drawn.
    for (BlocManager_SCityFile &roFile : Blocs()->m_aoCityFiles)
        vecBuildings.insert(vecBuildings.end(), roFile.m_vecBuildings.begin(), roFile.m_vecBuildings.end());
    for (const auto &roEntry : Blocs()->m_mapVillages)
        if (roEntry.first == "village_")
            vecVillages.push_back(roEntry.second);
    // With an empty list the loops below would change no bloc and prove nothing.
    ASSERT_FALSE(vecBuildings.empty());
    ASSERT_FALSE(vecVillages.empty());
    // Zero and negative sizes could keep a pass from moving forward, and the largest could
    // overflow when added to a slot number. The sizes 1 and 3 are ordinary ones for comparison.
    const i32x a_iSizes[] = {0, -5, 1, 3, INT_MAX, INT_MIN};
    const f32x a_fValues[] = {0.0f, -1.0f, 1e-30f, 1e30f, FLT_MAX, NAN, INFINITY, -INFINITY, 7.0f};
    for (i32x iSize : a_iSizes)
    {
        for (const NiAVObjectPtr &rspBuilding : vecBuildings)
            fn_vSetInteger(rspBuilding, "building size", iSize);
        RoadBuilderPtr spBuilder = fn_spStraight(60.0f);
        NiNodePtr spParent = BlocFixture::fn_pkNode("building");
        spBuilder->fnBuildCityBuildings(spParent, Blocs(), 4, 2, 7.0f, 0.0f, 0.0f, false);
        // The 60 m row has 10 slots, so even buildings one slot wide cannot number more than 10,
        // and at least one must be placed whatever size the bank gives.
        EXPECT_GE(spParent->GetChildCount(), 1u) << iSize;
        EXPECT_LE(spParent->GetChildCount(), 10u) << iSize;
    }
    for (f32x fValue : a_fValues)
    {
        for (const NiAVObjectPtr &rspVillage : vecVillages)
        {
            // Width and length get the same value, so the case holds whichever of them a bloc lays
            // along the road.
            fn_vSetFloat(rspVillage, "width", fValue);
            fn_vSetFloat(rspVillage, "length", fValue);
        }
        RoadBuilderPtr spBuilder = fn_spStraight(100.0f);
        NiNodePtr spParent = BlocFixture::fn_pkNode("village");
        spBuilder->fnBuildVillage(spParent, Blocs(), nullptr, 6.5f, 0.0f, 0.0f, false);
        // The ordinary value 7 gives 100 / 7 = 14 blocs with 2 m left, under half a bloc. The
        // bound of 15 sits just above that and also limits what tiny or non-finite lengths may
        // produce.
        EXPECT_LE(spParent->GetChildCount(), 15u) << fValue;
        for (const NiPoint3 &rkPoint : spBuilder->m_vecFlatQuads)
            EXPECT_TRUE(std::isfinite(rkPoint.x) && std::isfinite(rkPoint.y)) << fValue;
    }
    // A "building size" of the wrong kind counts as missing.
    for (const NiAVObjectPtr &rspBuilding : vecBuildings)
    {
        // The integer is removed first, so the float is the one value left under this key.
        rspBuilding->RemoveExtraData("building size");
        rspBuilding->AddExtraDataByKey("building size", new NiFloatExtraData(2.0f));
    }
    RoadBuilderPtr spBuilder = fn_spStraight(60.0f);
    NiNodePtr spParent = BlocFixture::fn_pkNode("building");
    // The result is the same as for a library without buildings: one report and nothing placed.
    EXPECT_EQ(fn_uiReportsOf([&] { spBuilder->fnBuildCityBuildings(spParent, Blocs(), 4, 2, 7, 0, 0, false); }), 1u);
    EXPECT_EQ(spParent->GetChildCount(), 0u);
}
