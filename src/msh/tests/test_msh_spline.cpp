// Splines, spline zones, curves, actors and sets: written, read and written again; the
// spline's altitude and slope; the records' edge cases; the route profile.
#include "MshExtraTools.h"
#include "msh/Msh_Profile.h"
#include "basic/Assert.h"
#include <cmath>

using namespace msh_test;

namespace
{
class MshExtrasRoundTrip : public ::testing::TestWithParam<bool>
{
};
} // namespace

// A scene is written, read, compared and written again. The final byte comparison also catches
// differences that the comparing helpers do not look at, as long as they reach the file.
TEST_P(MshExtrasRoundTrip, SplinesZonesCurvesActorsAndSetsComeBackAsWritten)
{
    Msh_Scene oBuilt(nullptr);
    BuildExtrasScene(oBuilt);
    Bytes oFirst = Save(oBuilt, GetParam());
    Msh_Scene oRead(nullptr);
    ASSERT_EQ(Load(oRead, oFirst), 0);
    ExpectSameScene(oBuilt, oRead);
    ExpectSameExtras(oBuilt, oRead);
    // The box is widened by every point of table A.
    const Msh_Spline *poSpline = oRead.GetSpline();
    EXPECT_EQ(poSpline->m_a3_fBoxMin[1], 0.0f);
    EXPECT_EQ(poSpline->m_a3_fBoxMax[1], 30.0f);
    EXPECT_EQ(poSpline->m_a3_fBoxMax[0], 3.0f);
    EXPECT_EQ(poSpline->m_a3_fBoxMin[2], -3.0f);
    // A set saved without a name comes back with a null name, but a member without a description
    // comes back as an empty string, so callers must test the two differently.
    EXPECT_EQ(oRead.GetSet(1)->GetName(), nullptr);
    EXPECT_STREQ(oRead.GetSet(0)->GetMember(1), "");
    EXPECT_EQ(oRead.GetSpline()->FindZone("PAVES")->GetEntry(1)->m_fStart, 200.0f);
    EXPECT_EQ(Save(oRead, GetParam()), oFirst);
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressed, MshExtrasRoundTrip, ::testing::Values(false, true));

// With n points the position is u = t x (n - 1); the whole part picks the entry and the rest, s,
// is used inside it. Altitude is A + s x (B + s x C) and slope is B + 2 x s x C, on the y values
// of the tables. For t = 0.5 and 4 points, u = 1.5, so entry 1 gives 10 + 0.5 x 4.25 = 12.125 and
// a slope of 6.
TEST(MshSpline, AltitudeAndSlopeAlongTheCurve)
{
    Msh_Scene oScene(nullptr);
    Msh_Spline *poSpline = oScene.GetSpline();
    FillSpline(poSpline, 4, 90.0f); // A.y = 0, 10, 20, 30; B.y = 2 + 0.5 i; C.y = 3 + 0.5 i
    struct SCase
    {
        f32x m_fT;
        f32x m_fAltitude;
        f32x m_fSlope;
        bool m_bAsserts;
    };
    const SCase a_oCases[] = {
        {0.0f, 0.0f, 2.0f, false},                                        // A[0], B[0]
        {1.0f, 30.0f, 3.5f, false},                                       // A[n-1], B[n-1]
        {1.0f / 3.0f, 10.0f, 2.5f, false},                                // u exactly 1
        {0.5f, 10.0f + 0.5f * (2.5f + 0.5f * 3.5f), 2.5f + 3.5f, false}, // u = 1.5
        {-0.5f, 0.0f, 2.0f, true},                                        // held at the start
        {1.5f, 30.0f, 3.5f, true},                                        // held at the end
    };
    for (const SCase &ro : a_oCases)
    {
        ui32x uiBefore = fn_uiAssertGetReportCount();
        EXPECT_NEAR(poSpline->GetAltitude(ro.m_fT), ro.m_fAltitude, 1e-4f) << ro.m_fT;
        EXPECT_NEAR(poSpline->GetSlope(ro.m_fT), ro.m_fSlope, 1e-4f) << ro.m_fT;
        EXPECT_EQ(fn_uiAssertGetReportCount() > uiBefore, ro.m_bAsserts) << ro.m_fT;
    }
    // Short splines: none answers 0, one point answers its first entry.
    poSpline->SetNumPoints(0);
    EXPECT_EQ(poSpline->GetAltitude(0.5f), 0.0f);
    EXPECT_EQ(poSpline->GetSlope(0.5f), 0.0f);
    FillSpline(poSpline, 1, 1.0f);
    EXPECT_EQ(poSpline->GetAltitude(0.7f), 0.0f);
    EXPECT_EQ(poSpline->GetSlope(0.7f), 2.0f);
    // FillSpline leaves 0 here, which is also the answer of an empty spline. With 12 in its place,
    // the result shows that the entry itself was read.
    poSpline->m_a6_doTables[0][0].m_fY = 12.0f;
    EXPECT_EQ(poSpline->GetAltitude(1.0f), 12.0f);
}

// The locator count can be set once: 3 stays when 5 is asked for, though a count of 0 before it
// does not use up the chance. A type locator keeps its first type but takes the newer value, so
// "a" with 1 followed by "b" with 2 ends as "a" with 2. Indices outside the table leave entry 0 as
// it is.
TEST(MshSpline, LocatorsAndTypeLocatorsAreSetOnce)
{
    Msh_Scene oScene(nullptr);
    Msh_Spline *poSpline = oScene.GetSpline();
    ui32x uiBefore = fn_uiAssertGetReportCount();
    poSpline->m_fn_vSetNumLocators(0);
    EXPECT_EQ(poSpline->GetNumLocators(), 0);
    poSpline->m_fn_vSetNumLocators(3);
    poSpline->m_fn_vSetNumLocators(5);
    EXPECT_EQ(poSpline->GetNumLocators(), 3);
    poSpline->SetNumTypeLocators(1);
    poSpline->SetTypeLocator(0, 1, "a");
    poSpline->SetTypeLocator(0, 2, "b");
    poSpline->SetTypeLocator(1, 3, "c");
    poSpline->SetTypeLocator(-1, 3, "c");
    EXPECT_STREQ(poSpline->m_dpoTypeLocators[0]->m_szType, "a");
    EXPECT_EQ(poSpline->m_dpoTypeLocators[0]->m_iValue, 2);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 4);
    // Appending is not held to the count set before: the 40 new entries follow the 3 existing
    // ones, so the last, value 39, lands at index 3 + 39 = 42.
    for (i32x i = 0; i < 40; ++i)
        poSpline->AppendLocator((ui32x)i);
    EXPECT_EQ(poSpline->GetNumLocators(), 43);
    EXPECT_EQ(poSpline->GetLocators()[42], 39u);
}

namespace
{
// A file whose only top-level chunk is written by the step.
Bytes OneTopLevel(ui32x _uiId, const std::function<void(Chk_CSave &)> &_roBody)
{
    return Craft([&](Chk_CSave &roSave) {
        roSave.vOpenChunk(99);
        roSave.vOpenChunk(_uiId);
        _roBody(roSave);
        roSave.vCloseChunk(_uiId);
        roSave.vCloseChunk(99);
    });
}

void Table(Chk_CSave &_roSave, ui32x _uiId, i32x _iCount, f32x _fY)
{
    std::vector<CVector> oPoints((size_t)_iCount, CVector{1.0f, _fY, 2.0f});
    Array(_roSave, _uiId, (ui32x)_iCount, oPoints.data(), (ui32x)_iCount * 12);
}

void Words(Chk_CSave &_roSave, ui32x _uiId, std::vector<ui32x> _oWords)
{
    Array(_roSave, _uiId, (ui32x)_oWords.size(), _oWords.data(), (ui32x)_oWords.size() * 4);
}
} // namespace

// Odd but acceptable records: each load must return 0, and the flag says whether at least one
// report is raised on the way. A chunk id has its meaning from the chunk around it: 96 holds type
// locators inside a spline but is an actor sector in its own list.
TEST(MshSplineFile, RecordEdgeCases)
{
    struct SCase
    {
        const char *m_szWhat;
        Bytes m_oBytes;
        std::function<void(const Msh_Scene &)> m_oCheck;
        bool m_bAsserts;
    };
    std::vector<SCase> oCases;
    oCases.push_back({"a spline without tables keeps an empty box",
                      OneTopLevel(4, [](Chk_CSave &ro) { Floats(ro, 81, {12.0f}); }),
                      [](const Msh_Scene &ro) {
                          EXPECT_EQ(ro.GetSpline()->GetLength(), 12.0f);
                          // With no point to widen it, the box keeps its smallest x above its
                          // largest, which tells an empty box from one around a single point.
                          EXPECT_GT(ro.GetSpline()->m_a3_fBoxMin[0], ro.GetSpline()->m_a3_fBoxMax[0]);
                      },
                      false});
    oCases.push_back({"a table of another count clears the tables before it",
                      OneTopLevel(4,
                                  [](Chk_CSave &ro) {
                                      Table(ro, 85, 3, 5.0f);
                                      Table(ro, 87, 2, 7.0f);
                                  }),
                      [](const Msh_Scene &ro) {
                          const Msh_Spline *po = ro.GetSpline();
                          // The second table has 2 points, not 3, so the spline is resized and the
                          // first table's y of 5 is gone. The box top of 0 shows that the box is
                          // taken from the tables as they end up, not as they were read.
                          ASSERT_EQ(po->GetNumPoints(), 2);
                          EXPECT_EQ(po->m_a6_doTables[0][1].m_fY, 0.0f);
                          EXPECT_EQ(po->m_a6_doTables[1][1].m_fY, 7.0f);
                          EXPECT_EQ(po->m_a3_fBoxMax[1], 0.0f);
                      },
                      false});
    // The marker count comes from the positions. Values that arrive first find no markers, so they
    // are reported and dropped, and the positions that follow leave the values at 0.
    oCases.push_back({"values before positions",
                      OneTopLevel(240,
                                  [](Chk_CSave &ro) {
                                      Words(ro, 242, {1, 2});
                                      Words(ro, 241, {5, 6});
                                  }),
                      [](const Msh_Scene &ro) {
                          ASSERT_EQ(ro.GetSplineZone()->m_fn_iGetNumMarker(), 2);
                          EXPECT_EQ(ro.GetSplineZone()->m_duiPositions[1], 6u);
                          EXPECT_EQ(ro.GetSplineZone()->m_duiValues[1], 0u);
                      },
                      true});
    oCases.push_back({"more values than markers store only the markers",
                      OneTopLevel(240,
                                  [](Chk_CSave &ro) {
                                      Words(ro, 241, {5, 6});
                                      Words(ro, 242, {1, 2, 3, 4});
                                      Int(ro, 77, 0); // an unknown chunk after them is still reached
                                  }),
                      [](const Msh_Scene &ro) {
                          ASSERT_EQ(ro.GetSplineZone()->m_fn_iGetNumMarker(), 2);
                          EXPECT_EQ(ro.GetSplineZone()->m_duiValues[0], 1u);
                          EXPECT_EQ(ro.GetSplineZone()->m_duiValues[1], 2u);
                      },
                      true});
    // A count of 655537 is one past the limit: the load still succeeds, but the zone is left
    // without markers and a report is raised. The next case uses 655536, the largest count
    // accepted, to pin the exact boundary.
    oCases.push_back({"more markers than the format allows",
                      OneTopLevel(240, [](Chk_CSave &ro) { Words(ro, 241, std::vector<ui32x>(655537, 1u)); }),
                      [](const Msh_Scene &ro) { EXPECT_EQ(ro.GetSplineZone()->m_fn_iGetNumMarker(), 0); }, true});
    oCases.push_back({"the largest marker count",
                      OneTopLevel(240, [](Chk_CSave &ro) { Words(ro, 241, std::vector<ui32x>(655536, 1u)); }),
                      [](const Msh_Scene &ro) { EXPECT_EQ(ro.GetSplineZone()->m_fn_iGetNumMarker(), 655536); }, false});
    oCases.push_back({"a second spline zone replaces the first",
                      Craft([](Chk_CSave &ro) {
                          ro.vOpenChunk(99);
                          for (ui32x ui : {3u, 4u})
                          {
                              ro.vOpenChunk(240);
                              Words(ro, 241, std::vector<ui32x>(ui, ui));
                              ro.vCloseChunk(240);
                          }
                          ro.vCloseChunk(99);
                      }),
                      [](const Msh_Scene &ro) { EXPECT_EQ(ro.GetSplineZone()->m_fn_iGetNumMarker(), 4); }, true});
    // The position is the sole field written, so type and value must show their defaults of 0. The
    // description of the actor's chunk is not taken as a name, which stays null.
    oCases.push_back({"an actor with only a position",
                      TopLevel(6, 96, 1,
                               [](Chk_CSave &ro, i32x) {
                                   ro.vOpenChunk(99);
                                   ro.vOpenArray(1);
                                   ro.vOpenChunk(112, "not kept");
                                   Floats(ro, 114, {1.0f, 2.0f, 3.0f});
                                   ro.vCloseChunk(112);
                                   ro.vCloseArray();
                                   ro.vCloseChunk(99);
                               }),
                      [](const Msh_Scene &ro) {
                          const Msh_CActor *po = ro.GetActorSector(0)->GetActor(0);
                          EXPECT_EQ(po->m_iTypeIndex, 0);
                          EXPECT_EQ(po->m_uiValue, 0u);
                          EXPECT_EQ(po->m_oPosition.m_fZ, 3.0f);
                          EXPECT_EQ(po->m_szName, nullptr);
                      },
                      false});
    oCases.push_back({"a set without a name and a member without a description",
                      TopLevel(10, 48, 1,
                               [](Chk_CSave &ro, i32x) {
                                   ro.vOpenArray(2);
                                   Empty(ro, 49, "tree");
                                   Empty(ro, 49);
                                   ro.vCloseArray();
                               }),
                      [](const Msh_Scene &ro) {
                          const Msh_CSet *po = ro.GetSet(0);
                          EXPECT_EQ(po->GetName(), nullptr);
                          ASSERT_EQ(po->GetNumMembers(), 2);
                          EXPECT_STREQ(po->GetMember(0), "tree");
                          EXPECT_STREQ(po->GetMember(1), "");
                      },
                      false});
    oCases.push_back({"actor types from descriptions, bodies skipped",
                      TopLevel(5, 128, 2, [](Chk_CSave &ro, i32x) { Int(ro, 1, 5); }, "crowd"),
                      [](const Msh_Scene &ro) {
                          ASSERT_EQ(ro.m_iNumActorTypes, 2);
                          EXPECT_STREQ(ro.m_dpoActorTypes[1]->GetDescription(), "crowd");
                      },
                      false});
    // "b" is written before "a", so the result shows that the attributes are not sorted. An array
    // of 0 vertices must leave the pointer null.
    oCases.push_back({"a curve holds the attributes of its file, in order; no vertices for 0",
                      TopLevel(11, 64, 1,
                               [](Chk_CSave &ro, i32x) {
                                   Array(ro, 66, 0, nullptr, 0);
                                   ro.vOpenChunk(67);
                                   ro.vOpenArray(2);
                                   ro.vOpenChunk(228, "b");
                                   Int(ro, 225, 4);
                                   ro.vCloseChunk(228);
                                   ro.vOpenChunk(228, "a");
                                   Empty(ro, 224, "text");
                                   ro.vCloseChunk(228);
                                   ro.vCloseArray();
                                   ro.vCloseChunk(67);
                               }),
                      [](const Msh_Scene &ro) {
                          const Msh_CCurve *po = ro.GetCurve(0);
                          EXPECT_EQ(po->m_doControlVertices, nullptr);
                          ASSERT_EQ(po->m_iNumAttributes, 2);
                          EXPECT_STREQ(po->m_dpoAttributes[0]->GetName(), "b");
                          EXPECT_EQ(po->m_dpoAttributes[0]->GetInt(), 4);
                          EXPECT_STREQ(po->m_dpoAttributes[1]->GetString(), "text");
                      },
                      false});
    for (const SCase &ro : oCases)
    {
        Msh_Scene oScene(nullptr);
        ui32x uiBefore = fn_uiAssertGetReportCount();
        ASSERT_EQ(Load(oScene, ro.m_oBytes), 0) << ro.m_szWhat;
        EXPECT_EQ(fn_uiAssertGetReportCount() > uiBefore, ro.m_bAsserts) << ro.m_szWhat;
        ro.m_oCheck(oScene);
    }
}

// Each array announces a count and is closed without any elements. The count has to be compared
// with what the chunk can hold before it is relied on, and the load must fail with the damaged
// code, leaving no points, zone or curves behind.
TEST(MshSplineFile, CountsBeyondTheirChunkDamageTheFile)
{
    const Bytes a_oFiles[] = {
        // Spline table, type locators, markers and curve vertices each claiming more than the chunk holds.
        OneTopLevel(4,
                    [](Chk_CSave &ro) {
                        ro.vOpenChunk(85);
                        ro.vOpenArray(1000);
                        ro.vCloseArray();
                        ro.vCloseChunk(85);
                    }),
        OneTopLevel(4,
                    [](Chk_CSave &ro) {
                        ro.vOpenChunk(96);
                        ro.vOpenArray(100000);
                        ro.vCloseArray();
                        ro.vCloseChunk(96);
                    }),
        OneTopLevel(240,
                    [](Chk_CSave &ro) {
                        ro.vOpenChunk(241);
                        // 600000 is below the marker limit of 655536, so the limit does not turn
                        // it away and the size of the chunk has to decide. A count over the limit
                        // takes another path: that load succeeds with no markers.
                        ro.vOpenArray(600000);
                        ro.vCloseArray();
                        ro.vCloseChunk(241);
                    }),
        TopLevel(11, 64, 1,
                 [](Chk_CSave &ro, i32x) {
                     ro.vOpenChunk(66);
                     // In 32 bits this count wraps: times 4 it is 0x100000000, which leaves 0, and
                     // the same goes for any element size that is a multiple of 4. A size check in
                     // 32 bits would therefore see nothing to refuse.
                     ro.vOpenArray(0x40000000);
                     ro.vCloseArray();
                     ro.vCloseChunk(66);
                 }),
    };
    for (const Bytes &ro : a_oFiles)
    {
        Msh_Scene oScene(nullptr);
        EXPECT_EQ(Load(oScene, ro), MSH_C_iLoadErrorDamaged);
        EXPECT_EQ(oScene.GetSpline()->GetNumPoints(), 0);
        EXPECT_EQ(oScene.GetSplineZone(), nullptr);
        EXPECT_EQ(oScene.m_iNumCurves, 0);
    }
}

// When a spline has a length but no locators, loading fills them in from the meshes, one per mesh
// in order and from slot 0; the 77 in slot 1 must not turn up. Locators of its own are kept as
// they are, and with length 0 the list stays empty.
TEST(MshSplineFile, ALongSplineWithoutLocatorsTakesTheMeshLocators)
{
    struct SCase
    {
        f32x m_fLength;
        bool m_bLocators;
        std::vector<ui32x> m_oExpected;
    };
    const SCase a_oCases[] = {
        {50.0f, false, {11, 12, 13}},
        {50.0f, true, {99}},
        {0.0f, false, {}},
    };
    for (const SCase &roCase : a_oCases)
    {
        Msh_Scene oBuilt(nullptr);
        oBuilt.AddMaterial("m");
        oBuilt.AllocMeshes(3);
        for (i32x i = 0; i < 3; ++i)
        {
            oBuilt.GetMesh(i)->m_a3_uiLocator[0] = 11u + i;
            oBuilt.GetMesh(i)->m_a3_uiLocator[1] = 77u;
        }
        oBuilt.GetSpline()->SetLength(roCase.m_fLength);
        if (roCase.m_bLocators)
            oBuilt.GetSpline()->AppendLocator(99);
        Msh_Scene oRead(nullptr);
        ASSERT_EQ(Load(oRead, Save(oBuilt)), 0);
        const Msh_Spline *po = oRead.GetSpline();
        ASSERT_EQ(po->GetNumLocators(), (i32x)roCase.m_oExpected.size());
        for (size_t i = 0; i < roCase.m_oExpected.size(); ++i)
            EXPECT_EQ(po->m_dfLocators[i], roCase.m_oExpected[i]);
    }
}

// ---------------------------------------------------------------------------------------
// Route profile

namespace
{
struct SProfileWedge
{
    f32x x, y, u, v;
    ui8x a;
};

// Decodes the first wedge group of the first module into named fields. The offsets come from the
// wedge format, and memcpy is used because the bytes need not be aligned for floats. The position
// is at the start, and alpha is the fourth byte of the colour.
std::vector<SProfileWedge> ProfileWedges(const Msh_Scene &_roScene)
{
    std::vector<SProfileWedge> oWedges;
    const Msh_CModule *poModule = _roScene.GetAnimation(0)->GetLod(0)->GetModule(0);
    ui32x uiFormat = poModule->m_diWedgeFormats[0];
    EXPECT_EQ(uiFormat, 3u);
    i32x iSize = Msh_fn_iGetWedgeSize(uiFormat), iUV = Msh_fn_iGetWedgeComponentOffset(uiFormat, MSH_WEDGE_UV);
    i32x iColour = Msh_fn_iGetWedgeComponentOffset(uiFormat, MSH_WEDGE_COLOUR);
    for (i32x w = 0; w < poModule->m_diWedgeCounts[0]; ++w)
    {
        const ui8x *p = poModule->m_doWedges + (size_t)w * iSize;
        SProfileWedge o;
        memcpy(&o.x, p, 4);
        memcpy(&o.y, p + 4, 4);
        memcpy(&o.u, p + iUV, 4);
        memcpy(&o.v, p + iUV + 4, 4);
        o.a = p[iColour + 3];
        oWedges.push_back(o);
    }
    return oWedges;
}

// A spline of n points whose altitude is a0 + slope x t.
void LinearSpline(Msh_Spline *_poSpline, f32x _fA0, f32x _fRise, f32x _fLength)
{
    // Eleven points make ten segments. A climbs by rise / 10 from point to point and B holds the
    // same step, so A + s x B is a straight line: a rise of 30 gives 3 per segment.
    const i32x n = 11;
    _poSpline->SetLength(_fLength);
    _poSpline->SetNumPoints(n);
    for (i32x i = 0; i < n; ++i)
    {
        _poSpline->m_a6_doTables[0][i].m_fY = _fA0 + _fRise * i / (f32x)(n - 1);
        _poSpline->m_a6_doTables[1][i].m_fY = _fRise / (f32x)(n - 1);
    }
}
} // namespace

// Height is stored as (altitude + 200) / 3000, so the three routes give 0.1, 0 and 1: one value
// inside and both ends of the range that needs no shift. 1000 vertices give two wedges each, 2000
// in all, and as a strip 2000 - 2 = 1998 faces.
TEST(MshProfile, AFlatRouteOfAThousandVertices)
{
    struct SCase
    {
        f32x m_fA0;
        bool m_bPaves;
    };
    for (const SCase &roCase : {SCase{100.0f, false}, SCase{-200.0f, true}, SCase{2800.0f, false}})
    {
        Msh_Scene oHost(nullptr);
        LinearSpline(oHost.GetSpline(), roCase.m_fA0, 0.0f, 1000.0f);
        if (roCase.m_bPaves)
        {
            Msh_CZoneEntry *po = oHost.GetSpline()->AddZone("PAVES")->AddEntry("cobbles");
            // The length of 1000 is spread over 500 steps of 2 units, so the zone from 100 to 120
            // covers steps 100 / 2 = 50 to 120 / 2 = 60, with both ends included.
            po->m_fStart = 100.0f; // steps 50 to 60
            po->m_fEnd = 120.0f;
        }
        Msh_Profile oProfile(nullptr);
        oProfile.SetSpline(oHost.GetSpline());
        oProfile.SetNumVertices(1000);
        ASSERT_TRUE(oProfile.Build());
        const Msh_Scene *poScene = oProfile.GetScene();
        ASSERT_EQ(poScene->GetNumAnimations(), 1);
        EXPECT_STREQ(poScene->GetAnimation(0)->GetName(), "Profile2D");
        EXPECT_EQ(poScene->GetNumAnimationInstances(), 1);
        EXPECT_EQ(poScene->GetNumMeshes(), 0);
        EXPECT_STREQ(poScene->m_dpoTextures[0]->GetStoredFile(0), "./Textures/box/profil.tga");
        EXPECT_EQ(poScene->GetMaterial(0)->GetBlendingMode(), 1);
        EXPECT_EQ(poScene->GetMaterial(0)->GetStage(0)->m_iAddressMode2, 3);
        std::vector<SProfileWedge> oWedges = ProfileWedges(*poScene);
        ASSERT_EQ(oWedges.size(), 2000u);
        EXPECT_EQ(poScene->GetAnimation(0)->GetLod(0)->GetModule(0)->m_diFaceCounts[0], 1998);
        const f32x fTop = (roCase.m_fA0 + 200.0f) / 3000.0f;
        for (i32x w = 0; w < 1992; ++w)
        {
            const SProfileWedge &ro = oWedges[(size_t)w];
            // Four wedges belong to a step: top and bottom at i / 500, then top and bottom at (i +
            // 2) / 500. Wedges 40 to 43 are step 10, at x 0.02 and 0.024. Even wedges carry the
            // height and odd ones lie at 0.
            i32x i = w / 4;
            bool bCobbled = roCase.m_bPaves && i >= 50 && i <= 60;
            ASSERT_NEAR(ro.y, w % 2 == 0 ? fTop : 0.0f, 1e-5f) << w;
            ASSERT_EQ(ro.v, ro.y) << w;
            ASSERT_EQ(ro.u, bCobbled ? 0.75f : 0.25f) << w;
            ASSERT_EQ(ro.x, (f32x)(i + (w % 4 >= 2 ? 2 : 0)) / 500.0f) << w;
            ASSERT_EQ(ro.a, 255) << w;
        }
        // The 498 steps checked above use 498 x 4 = 1992 wedges. The 8 that remain still belong to
        // the strip's count and must be zeroed and fully transparent.
        for (i32x w = 1992; w < 2000; ++w)
        {
            EXPECT_EQ(oWedges[(size_t)w].x, 0.0f);
            EXPECT_EQ(oWedges[(size_t)w].u, 0.0f);
            EXPECT_EQ(oWedges[(size_t)w].a, 0);
        }
    }
}

// The three starts lie outside -200 to 2800, so the route is moved until its lowest sample is
// drawn as altitude 0, that is at 200 / 3000. The starting altitude cancels out, and the same two
// results hold for all three. The route from -250 climbs back into the range, but its low start is
// enough to cause the shift.
TEST(MshProfile, AHighOrLowRouteIsShiftedToItsLowestSample)
{
    // z(t) = a0 + 5 x rise x t; the lowest sample is the start.
    for (f32x fA0 : {3000.0f, -400.0f, -250.0f})
    {
        Msh_Scene oHost(nullptr);
        LinearSpline(oHost.GetSpline(), fA0, 30.0f, 500.0f);
        Msh_Profile oProfile(nullptr);
        oProfile.SetSpline(oHost.GetSpline());
        oProfile.SetNumVertices(100);
        ASSERT_TRUE(oProfile.Build());
        std::vector<SProfileWedge> oWedges = ProfileWedges(*oProfile.GetScene());
        EXPECT_NEAR(oWedges[0].y, 200.0f / 3000.0f, 1e-6f) << fA0;
        // 100 vertices make 50 steps, and wedge 40 is the top of step 10. There the route is 150 x
        // 10 / 50 = 30 above its start, so the height is 230 / 3000, about 0.0767.
        EXPECT_NEAR(oWedges[4 * 10].y, (150.0f * 10.0f / 50.0f + 200.0f) / 3000.0f, 1e-5f) << fA0;
    }
}

// Build needs a spline and at least 2 vertices; on refusal it returns false and there is no scene
// to fetch.
TEST(MshProfile, RefusesTooFewVerticesOrNoSpline)
{
    Msh_Scene oHost(nullptr);
    LinearSpline(oHost.GetSpline(), 0.0f, 0.0f, 10.0f);
    struct SCase
    {
        i32x m_iVertices;
        bool m_bSpline;
        bool m_bBuilds;
    };
    for (const SCase &ro : {SCase{0, true, false}, SCase{1, true, false}, SCase{-5, true, false}, SCase{10, false, false},
                            SCase{2, true, true}, SCase{5, true, true}})
    {
        Msh_Profile oProfile(nullptr);
        oProfile.SetSpline(ro.m_bSpline ? oHost.GetSpline() : nullptr);
        oProfile.SetNumVertices(ro.m_iVertices);
        EXPECT_EQ(oProfile.Build(), ro.m_bBuilds) << ro.m_iVertices;
        EXPECT_EQ(oProfile.GetScene() != nullptr, ro.m_bBuilds) << ro.m_iVertices;
        if (ro.m_bBuilds)
        {
            // TakeScene hands the scene over to the caller, so it has to be deleted here.
            Msh_Scene *poScene = oProfile.TakeScene();
            // With 2 vertices there are 4 wedges, fewer than the 8 blank ones that end the long
            // route, so the smallest build must not count on room for them.
            EXPECT_EQ(ProfileWedges(*poScene).size(), (size_t)(2 * ro.m_iVertices));
            Msh_fn_vDelete<Msh_Scene>(nullptr, poScene);
        }
    }
}
