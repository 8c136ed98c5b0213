// Border objects field and builder base: the lattice rows and their walk, the density, the
// jitter and heading of objects; the route factor and the rigid placements.
#include "stagebuilder/tests/BorderFixture.h"
#include "stagebuilder/StageData.h"
#include <map>

namespace
{
using namespace BorderFixture;

// Places border objects along one straight road and reads them back. Init builds the road section
// and binds the field to its splines. A test then picks a stretch with fnSetSection, calls
// PreCompute to fill the per-cell tables, and drains the field through Walk. The order matters,
// since PreCompute works on the section and row count set before it.
class FieldTest : public BorderTest
{
protected:
    // A field on a straight flat road along x, objects in rows on the left (side 1).
    void Init(RoadBorderObject &_roTemplate, f32x _fLength = 100.0f, i32x _iSide = 1, f32x _fGrade = 0.0f)
    {
        // The field is handed the addresses of this section's splines, so the section is a member
        // and outlives Init. A local would leave the field pointing at dead splines during the
        // walk.
        m_poSection = std::make_unique<SSection>(fn_vecRoad(_fLength, 0.0f, 0.0f, 0.0f, _fGrade));
        // A failing ASSERT leaves Init alone, not the calling test, which then goes on with a
        // field that is not set up.
        ASSERT_TRUE(m_oField.fnInitOnSplines(&m_oData, &_roTemplate, _fLength, &m_poSection->m_oCentre,
                                             &m_poSection->m_oCentre, &m_poSection->m_oProfile, _iSide));
    }
    struct SCoord
    {
        NiPoint3 m_kPosition;
        NiMatrix3 m_kRotation;
        f32x m_fParameter;
        f32x m_fLateral;
        ui32x m_uiRow;
    };
    // Draws until GetNextCoord returns false, so the walk is used up afterwards; a second one
    // needs the section set and precomputed again, as the tests with loops do.
    std::vector<SCoord> Walk()
    {
        std::vector<SCoord> vec;
        SCoord o;
        while (m_oField.GetNextCoord(&o.m_kPosition, &o.m_kRotation, &o.m_fParameter, &o.m_fLateral))
        {
            // The row is not among the out parameters. It is read from the field straight after
            // the draw, before the next call moves on.
            o.m_uiRow = m_oField.m_uiRow;
            vec.push_back(o);
        }
        return vec;
    }
    std::unique_ptr<SSection> m_poSection;
    RoadBorderObjectsField m_oField;
};

TEST_F(FieldTest, RowsFollowTheTemplateAndTheHexagonalSpacing)
{
    // Size 1.5 plus space 0.5 gives the spacing 2, and the space is also the jitter radius. Rows
    // stand 2 * sqrt(3) / 2 = 1.732 apart, so a depth of 7 holds 4.04 rows, cut to 4.
    RoadBorderObjectPtr spTemplate = fn_spTemplate("crowd", RoadBorderObject_EPlacement_Audience, 1.5f, 0.5f, 7.0f, 2.0f);
    Init(*spTemplate);
    EXPECT_FLOAT_EQ(m_oField.m_fSpacing, 2.0f);
    EXPECT_FLOAT_EQ(m_oField.m_fJitterRadius, 0.5f);
    EXPECT_NEAR(m_oField.m_fRowSpacing, 1.7320508f, 1e-5f);
    EXPECT_EQ(m_oField.m_uiNumRows, 4u); // 7 / 1.732
    EXPECT_NEAR(m_oField.m_fSplineLength, 100.0f, 0.01f);
    EXPECT_EQ(m_oField.m_fOffsetBegin, 0.0f);

    m_oField.m_fDepth = 1.7f; // below one row spacing: nothing at all
    // The row count is stored, not worked out on demand, so a depth written directly takes effect
    // only through this call.
    m_oField.fnUpdateRows();
    EXPECT_EQ(m_oField.m_uiNumRows, 0u);
    // A field without rows still accepts a valid section; it is the walk that comes out empty.
    ASSERT_TRUE(m_oField.fnSetSection(0.0f, 50.0f));
    m_oField.PreCompute();
    EXPECT_TRUE(Walk().empty());
}

TEST_F(FieldTest, SectionsOutsideTheSplineOrEmptyAreRefused)
{
    RoadBorderObjectPtr spTemplate = fn_spTemplate("crowd", RoadBorderObject_EPlacement_Audience, 1.0f, 1.0f, 5.0f, 2.0f);
    Init(*spTemplate);
    // The measured length can differ from 100 by a hair. The cases that touch the end need the
    // exact value, or {0, Z} could fall just outside the spline.
    const f32x Z = m_oField.m_fSplineLength;
    // A section must satisfy 0 <= begin < end <= length. Both bounds may be touched together, but
    // a section of zero length is refused, even at the very end.
    struct SCase
    {
        f32x m_fBegin, m_fEnd;
        bool m_bAccepted;
    } a_oCases[] = {{0.0f, Z, true}, {-0.1f, 10.0f, false}, {Z, Z, false}, {10.0f, 0.0f, false},
                    {5.0f, Z + 1.0f, false}, {20.0f, 20.0f, false}, {30.0f, 20.0f, false}, {20.0f, 30.0f, true}};
    for (const SCase &o : a_oCases)
    {
        // A known good section goes in first, so a refusal can be seen to leave the old one in
        // place: after (-0.1, 10) the begin is still 1.
        m_oField.fnSetSection(1.0f, 2.0f);
        EXPECT_EQ(m_oField.fnSetSection(o.m_fBegin, o.m_fEnd), o.m_bAccepted) << o.m_fBegin << " " << o.m_fEnd;
        EXPECT_EQ(m_oField.m_fOffsetBegin, o.m_bAccepted ? o.m_fBegin : 1.0f);
    }
}

TEST_F(FieldTest, AShortSectionStillGetsOneCellPerRow)
{
    RoadBorderObjectPtr spTemplate = fn_spTemplate("crowd", RoadBorderObject_EPlacement_Audience, 1.0f, 1.0f, 5.0f, 2.0f);
    Init(*spTemplate);
    // 1.5 m at a spacing of 2 is 0.75 of a cell, which would round down to none; the field raises
    // it to one.
    ASSERT_TRUE(m_oField.fnSetSection(10.0f, 11.5f));
    m_oField.PreCompute();
    ASSERT_EQ(m_oField.m_aParamsXYFirstRow.size(), 1u);
    ASSERT_EQ(m_oField.m_aParamsXYSecondRow.size(), 1u);
    ASSERT_EQ(m_oField.m_aZSecondRow.size(), 1u);
    NiPoint3 kFirst, kSecond;
    // The tables hold spline parameters, not metres, so they are turned back into points before
    // being compared with positions on the road.
    m_poSection->m_oCentre.fnGetPointAt(m_oField.m_aParamsXYFirstRow[0], &kFirst);
    m_poSection->m_oCentre.fnGetPointAt(m_oField.m_aParamsXYSecondRow[0], &kSecond);
    EXPECT_NEAR(kFirst.x, 10.0f, 0.02f);
    EXPECT_NEAR(kSecond.x, 11.0f, 0.02f); // half a spacing on
}

TEST_F(FieldTest, TheLastCellIsTakenOnlyOnADrawOfExactlyZero)
{
    // One row, one cell a row: the only cell read is cell 0 of row 1, whose falloff is 0.
    RoadBorderObjectPtr spTemplate = fn_spTemplate("crowd", RoadBorderObject_EPlacement_Audience, 1.0f, 1.0f, 2.0f, 100.0f);
    Init(*spTemplate);
    // A depth of 2 over 1.732 gives one row, yet the walk also visits the row whose index equals
    // the count, here row 1. The falloff reaches 0 there.
    ASSERT_EQ(m_oField.m_uiNumRows, 1u);
    // A cell is taken when the draw does not exceed the density. Against density 0 a draw of 0
    // passes, while 1e-7 already fails, which tells "<=" from "<".
    for (f32x fDraw : {0.0f, 1e-7f, 0.5f})
    {
        // Scripted values stand in for the random draws, so whether the cell is taken depends on
        // fDraw. They must be in place before the walk starts.
        s_fn_poScript<RoadBorderObjectsField>({fDraw, 0.5f});
        ASSERT_TRUE(m_oField.fnSetSection(10.0f, 11.0f));
        m_oField.PreCompute();
        const std::vector<SCoord> vec = Walk();
        ASSERT_EQ(vec.size(), fDraw == 0.0f ? 1u : 0u) << fDraw;
        if (!vec.empty())
        {
            EXPECT_EQ(vec[0].m_uiRow, 1u);
            EXPECT_EQ(m_oField.fnGetDensity(), 0.0f);
        }
    }
}

TEST_F(FieldTest, DensityExtremesTakeEveryCellOrNone)
{
    // Spacing 2 over 20 m: 10 cells; the walk starts at cell 1 of row 0.
    for (f32x fDensity : {100.0f, 0.0f})
    {
        RoadBorderObjectPtr spTemplate = fn_spTemplate("crowd", RoadBorderObject_EPlacement_Audience, 1.0f, 1.0f, 2.0f, fDensity);
        Init(*spTemplate);
        ASSERT_TRUE(m_oField.fnSetSection(0.0f, 20.0f));
        m_oField.PreCompute();
        // 20 / 2 = 10 cells, less cell 0 of row 0, leaves 9. Row 1 has falloff 0 and adds nothing
        // unless a draw is exactly 0.
        EXPECT_EQ(Walk().size(), fDensity > 0.0f ? 9u : 0u) << fDensity;
    }
    // The audience level caps the density before the falloff.
    RoadBorderObjectPtr spTemplate = fn_spTemplate("crowd", RoadBorderObject_EPlacement_Audience, 1.0f, 1.0f, 2.0f, 100.0f);
    Init(*spTemplate);
    // Set after Init and still effective, because the field looks the level up in the border data
    // later on.
    m_oData.m_fAudienceLevelFactor = 0.25f;
    m_oField.fnSetSection(0.0f, 20.0f);
    m_oField.PreCompute();
    // The density belongs to the current cell, so the field has to be moved onto one first. In row
    // 0 the falloff takes nothing away: min(100, 0.25) stays 0.25.
    ASSERT_TRUE(m_oField.fnAdvance());
    EXPECT_FLOAT_EQ(m_oField.fnGetDensity(), 0.25f + 0.0f);
}

TEST_F(FieldTest, RowZeroJitterNeverPointsAtTheRoad)
{
    for (i32x iSide : {1, 2})
    {
        RoadBorderObjectPtr spTemplate =
            fn_spTemplate("crowd", RoadBorderObject_EPlacement_Audience, 0.5f, 1.5f, 10.0f, 100.0f);
        // The border offset is the lateral distance of row 0, so it must be subtracted before a
        // sideways shift can be read as jitter.
        spTemplate->m_fBorderOffset = 0.3f;
        Init(*spTemplate, 400.0f, iSide);
        ASSERT_TRUE(m_oField.fnSetSection(0.0f, 400.0f));
        m_oField.PreCompute();
        const f32x fAway = iSide == 1 ? 1.0f : -1.0f; // side 1 lies to the left (+y)
        ui32x uiRow0 = 0, uiInward = 0;
        for (const SCoord &o : Walk())
        {
            // The road runs along y = 0, so what remains is the jitter across it, positive away
            // from the road. On side 2 an object at y = -0.9 with lateral 0.3 gives 0.9 - 0.3 =
            // 0.6.
            const f32x fAcross = o.m_kPosition.y * fAway - o.m_fLateral;
            if (o.m_uiRow == 0)
            {
                uiRow0++;
                EXPECT_GE(fAcross, -1e-3f) << o.m_kPosition.x;
                EXPECT_NEAR(o.m_fLateral, 0.3f, 1e-6f);
            }
            else
                uiInward += fAcross < 0.0f;
        }
        // Guards against an empty pass: without objects in row 0 the checks in the loop would hold
        // for nothing. 400 m at spacing 2 has 200 cells in that row.
        EXPECT_GT(uiRow0, 100u);
        EXPECT_GT(uiInward, 20u); // other rows jitter in the whole disk
    }
}

TEST_F(FieldTest, OddRowsStartHalfASpacingOnWithTheSecondRows)
{
    // No jitter (space 0), spacing 2, a climbing road so the heights tell the rows apart.
    RoadBorderObjectPtr spTemplate = fn_spTemplate("crowd", RoadBorderObject_EPlacement_Audience, 2.0f, 0.0f, 4.0f, 100.0f);
    Init(*spTemplate, 60.0f, 1, 0.1f);
    m_oData.m_fAudienceLevelFactor = 100.0f; // dense enough to take every cell of row 1
    ASSERT_TRUE(m_oField.fnSetSection(10.0f, 30.0f));
    m_oField.PreCompute();
    // (30 - 10) / 2 = 10 cells, with first-row points at x = 10, 12, ... 28.
    ASSERT_EQ(m_oField.m_aParamsXYFirstRow.size(), 10u);
    // Second-row entries are midpoints of neighbouring first-row entries. The last one has no
    // right neighbour, so the loop stops at index 8.
    for (size_t i = 0; i + 1 < 10; i++)
    {
        EXPECT_FLOAT_EQ(m_oField.m_aParamsXYSecondRow[i], (m_oField.m_aParamsXYFirstRow[i] + m_oField.m_aParamsXYFirstRow[i + 1]) / 2);
        EXPECT_FLOAT_EQ(m_oField.m_aZSecondRow[i], (m_oField.m_aZFirstRow[i] + m_oField.m_aZFirstRow[i + 1]) / 2);
    }
    // The last entry mirrors the previous midpoint about the last first-row point. At grade 0.1
    // that is about 2 * 2.8 - 2.7 = 2.9, the height at x = 29.
    EXPECT_FLOAT_EQ(m_oField.m_aZSecondRow[9], 2 * m_oField.m_aZFirstRow[9] - m_oField.m_aZSecondRow[8]);
    // The parameter is extrapolated in the same way and could run past the spline's end, so it
    // must stay within 1.
    EXPECT_LE(m_oField.m_aParamsXYSecondRow[9], 1.0f);
    // Grouping keeps the walk's order inside a row. Index i is therefore cell i as long as no cell
    // was skipped, which the size check on row 1 confirms.
    std::map<ui32x, std::vector<SCoord>> oRows;
    for (const SCoord &o : Walk())
        oRows[o.m_uiRow].push_back(o);
    ASSERT_EQ(oRows[1].size(), 10u);
    for (size_t i = 0; i < 10; i++)
    {
        const SCoord &o = oRows[1][i];
        EXPECT_NEAR(o.m_kPosition.x, 11.0f + 2.0f * f32x(i), 0.05f);
        EXPECT_NEAR(o.m_kPosition.y, m_oField.m_fRowSpacing, 1e-3f);
        EXPECT_FLOAT_EQ(o.m_kPosition.z, m_oField.m_aZSecondRow[i]);
        EXPECT_NEAR(o.m_kPosition.z, 0.1f * o.m_kPosition.x, 0.03f);
    }
    // Row 0 begins at cell 1, so it has one object fewer than row 1, and its first stands at 10 +
    // 2 = 12.
    ASSERT_EQ(oRows[0].size(), 9u);
    EXPECT_NEAR(oRows[0][0].m_kPosition.x, 12.0f, 0.05f);
}

TEST_F(FieldTest, FourInFiveObjectsTurnOneWayAndTheFifthTheOther)
{
    for (i32x iSide : {1, 2})
    {
        RoadBorderObjectPtr spTemplate = fn_spTemplate("crowd", RoadBorderObject_EPlacement_Audience, 1.0f, 0.0f, 3.0f, 100.0f);
        Init(*spTemplate, 1000.0f, iSide);
        ASSERT_TRUE(m_oField.fnSetSection(0.0f, 1000.0f));
        m_oField.PreCompute();
        // The heading faces the road: -3π/2 on the left of a road along x, -π/2 on its right.
        const f32x fBase = iSide == 1 ? -1.5f * s_fPi : -0.5f * s_fPi;
        ui32x uiMain = 0, uiOther = 0;
        for (const SCoord &o : Walk())
        {
            // Raw angles can differ by a whole turn for the same heading, so the difference is
            // wrapped before its sign is used.
            const f32x fTurn = fn_fWrap(fn_fAngle(o.m_kRotation) - fBase);
            // The two sides mirror each other. Flipping the sign on side 2 makes the common turn
            // positive for both.
            const f32x fMain = iSide == 1 ? fTurn : -fTurn;
            // Turns close to zero count as the common way; the tolerance keeps rounding from
            // moving them to the other group.
            if (fMain >= -1e-4f)
            {
                EXPECT_LE(fMain, s_fPi / 6.0f + 1e-4f);
                uiMain++;
            }
            else
            {
                // The rarer turn has a smaller range: up to 18 degrees, against 30 for the common
                // one.
                EXPECT_GE(fMain, -0.1f * s_fPi - 1e-4f);
                uiOther++;
            }
        }
        const f32x fShare = f32x(uiOther) / f32x(uiMain + uiOther);
        EXPECT_GT(uiMain + uiOther, 1000u);
        // With 1000 objects the share has a standard deviation of sqrt(0.2 * 0.8 / 1000), about
        // 0.013, so 0.03 allows for a little over two of them.
        EXPECT_NEAR(fShare, 0.2f, 0.03f) << iSide;
    }
}

TEST_F(FieldTest, StepsThatCannotAdvanceAreRefusedWithAReport)
{
    // A spacing of 0.01 or less, or a depth asking for too many rows: an empty field.
    struct SCase
    {
        // Spacing is size plus space: 0.005 + 0.005 sits right on the 0.01 limit and is refused,
        // as are 0 and -0.5. With spacing 1 a depth of 1e9 asks for over a billion rows.
        f32x m_fSize, m_fSpace, m_fDistance;
    } a_oCases[] = {{0.005f, 0.005f, 5.0f}, {0.0f, 0.0f, 5.0f}, {-1.0f, 0.5f, 5.0f}, {1.0f, 0.0f, 1e9f},
                    {1.0f, 0.0f, NAN}, {NAN, 0.0f, 3.0f}};
    for (const SCase &o : a_oCases)
    {
        RoadBorderObjectPtr spTemplate =
            fn_spTemplate("crowd", RoadBorderObject_EPlacement_Audience, o.m_fSize, o.m_fSpace, o.m_fDistance, 100.0f);
        // Init still asserts success here, so an unusable template does not fail the
        // initialisation; it merely leaves zero rows.
        ui32x uiReports = s_fn_uiReports([&] { Init(*spTemplate); });
        EXPECT_EQ(m_oField.m_uiNumRows, 0u);
        m_oField.fnSetSection(0.0f, 50.0f);
        // The report may come from Init or from PreCompute, so both are added up.
        uiReports += s_fn_uiReports([&] { m_oField.PreCompute(); });
        EXPECT_TRUE(Walk().empty());
        // A NaN depth may pass without a report; there the empty walk is what counts.
        EXPECT_GE(uiReports, std::isnan(o.m_fDistance) ? 0u : 1u) << o.m_fSize << " " << o.m_fDistance;
    }
}

TEST_F(FieldTest, TheSameTickGivesTheSameFieldAndAnotherTickAnother)
{
    RoadBorderObjectPtr spTemplate = fn_spTemplate("crowd", RoadBorderObject_EPlacement_Audience, 1.0f, 1.0f, 6.0f, 0.6f);
    spTemplate->m_fNoiseStrength = 1.0f;
    auto fn_vecRun = [&](ui32x _uiTick) {
        // The generators are shared by the fields and take their seed from the clock when created.
        // The order destroy, set the tick, create is therefore needed for the new tick to have any
        // effect.
        RoadBorderObjectsField::s_fn_vDestroyRandom();
        Plat_fn_vSetTimeGetTime(_uiTick);
        RoadBorderObjectsField::s_fn_vCreateRandom();
        // The plain generator is restarted with the same seed in both kinds of run, leaving the
        // tick as the one thing that differs.
        Plat_fn_vSrand(1);
        RoadBorderObjectsField oField;
        SSection oSection(fn_vecRoad(200.0f));
        oField.fnInitOnSplines(&m_oData, spTemplate, 200.0f, &oSection.m_oCentre, &oSection.m_oCentre, &oSection.m_oProfile, 1);
        oField.fnSetSection(0.0f, 200.0f);
        oField.PreCompute();
        std::vector<f32x> vec;
        NiPoint3 P;
        NiMatrix3 R;
        // The parameter and lateral outputs are optional and may be null.
        while (oField.GetNextCoord(&P, &R, nullptr, nullptr))
            vec.insert(vec.end(), {P.x, P.y, fn_fAngle(R)});
        return vec;
    };
    const std::vector<f32x> vecFirst = fn_vecRun(1234);
    // Three numbers per object, so more than ten objects. Two empty runs would otherwise compare
    // as equal.
    EXPECT_GT(vecFirst.size(), 30u);
    EXPECT_EQ(fn_vecRun(1234), vecFirst);
    EXPECT_NE(fn_vecRun(98765), vecFirst);
}

// ---- builder base ----

TEST(RouteFactor, CrowdsTheStartAndTheFinish)
{
    // An open route of 5000 m that the cases below vary: its near end is cut off below 100 m and
    // its far end beyond 4800 + 80 = 4880 m.
    RoadBorderRouteStage oLine;
    oLine.m_fRouteLength = 5000.0f;
    oLine.m_fLeadIn = 200.0f;
    oLine.m_fEndDistance = 4800.0f;
    // On a circuit neither cut applies, so 50 m and even 6000 m still give a crowd.
    RoadBorderRouteStage oCircuit = oLine;
    oCircuit.m_bCircuit = true;
    // A finish monument lifts the cut at the far end, so 5000 m gives the full 10 instead of
    // 0.0001.
    RoadBorderRouteStage oMonument = oLine;
    oMonument.m_bFinishMonument = true;
    RoadBorderRouteStage oShort = oLine;
    oShort.m_fRouteLength = 1500.0f;
    oShort.m_fEndDistance = 1300.0f;
    // Near the start the factor is 8 - (8 - d) * t² with t = x / 600: at 300 m and d = 2 that is 8
    // - 6 / 4 = 6.5. Near the finish it is 10 - (10 - d) * t² with t = (5000 - x) / 1000: at 4500
    // m, 10 - 8 / 4 = 8. Between them d is clamped to 0..10, and NaN becomes 0. The 1500 m route
    // gets 10 between its cuts.
    struct SCase
    {
        const RoadBorderRouteStage *m_poStage;
        bool m_bOnRoute;
        f32x m_fX, m_fD, m_fExpected;
    } a_oCases[] = {
        {&oLine, true, 50.0f, 2.0f, 0.0001f},
        {&oLine, true, 99.99f, 2.0f, 0.0001f},
        {&oLine, true, 100.0f, 2.0f, 8.0f * (1.0f - 1.0f / 36.0f) + 2.0f / 36.0f},
        {&oLine, true, 300.0f, 2.0f, 6.5f},
        {&oLine, true, 600.0f, 2.0f, 2.0f},
        {&oLine, true, 2000.0f, 2.0f, 2.0f},
        {&oLine, true, 2000.0f, 12.0f, 10.0f},
        {&oLine, true, 4000.0f, 2.0f, 2.0f},
        {&oLine, true, 4500.0f, 2.0f, 8.0f},
        {&oLine, true, 4880.0f, 2.0f, 10.0f * 0.9856f + 0.0144f * 2.0f},
        {&oLine, true, 4880.5f, 2.0f, 0.0001f},
        {&oLine, true, 5000.0f, 2.0f, 0.0001f},
        {&oMonument, true, 5000.0f, 2.0f, 10.0f},
        {&oCircuit, true, 50.0f, 2.0f, 8.0f * (1.0f - 1.0f / 144.0f) + 2.0f / 144.0f},
        {&oCircuit, true, 6000.0f, 2.0f, 10.0f},
        {&oShort, true, 50.0f, 2.0f, 0.0001f},
        {&oShort, true, 100.0f, 2.0f, 10.0f},
        {&oShort, true, 1380.0f, 2.0f, 10.0f},
        {&oShort, true, 1381.0f, 2.0f, 0.0001f},
        {&oLine, false, 50.0f, 2.0f, 2.0f},
        {&oLine, false, 50.0f, 12.0f, 10.0f},
        {&oLine, false, 50.0f, -1.0f, 0.0f},
        {&oLine, true, 2000.0f, NAN, 0.0f},
    };
    for (const SCase &o : a_oCases)
        EXPECT_NEAR(RoadBorderBuilderBase::s_fn_fRouteFactor(o.m_fD, o.m_fX, o.m_bOnRoute, *o.m_poStage), o.m_fExpected, 1e-4f)
            << o.m_fX << " " << o.m_fD << " on route " << o.m_bOnRoute;
}

TEST(RouteFactor, ReadsTheStageThroughTheBorderDataAndAddsTheRouteStart)
{
    // No fixture runs for a plain TEST, so the Ni library is initialised here, before the first of
    // its objects is created.
    NiInit();
    StageDataPtr spStage = new StageData();
    spStage->m_vecProfileLength = {0.0f, 5000.0f};
    RoadBorderData oData;
    oData.m_poStage = spStage;
    RoadBorderBuilderBasePtr spBase = new RoadBorderBuilderBase;
    EXPECT_EQ(spBase->m_iEnvironmentKind, 6);
    EXPECT_FLOAT_EQ(spBase->fnGetRouteFactor(12.0f, 50.0f), 10.0f); // off the route: clamped only
    spBase->m_poBorderData = &oData;
    spBase->m_bOnRoute = 1;
    // The route start is added to the distance asked for: 250 + 50 = 300 m gives 6.5, and 250 +
    // 4700 = 4950 m lies past the cut at 4880.
    spBase->fnSetRouteInfo(250.0f, 5000.0f, 0);
    EXPECT_NEAR(spBase->fnGetRouteFactor(2.0f, 50.0f), 6.5f, 1e-5f);
    EXPECT_NEAR(spBase->fnGetRouteFactor(2.0f, 4700.0f), 0.0001f, 1e-7f); // beyond 5000 - 200 + 80
    // The circuit flag is picked up from the border data at the next call, without setting the
    // route info again. At 4950 m t is 0.05, hence the weight 0.0025.
    oData.m_iCircuit = 1;
    EXPECT_NEAR(spBase->fnGetRouteFactor(2.0f, 4700.0f), 10.0f * 0.9975f + 0.0025f * 2.0f, 1e-4f);
}

class RigidTest : public BorderTest
{
protected:
    NiNodePtr m_spParent = new NiNode;
};

TEST_F(RigidTest, SegmentPlacementFacesHalfATurnFromSplinePlacement)
{
    RoadBorderObjectPtr spTemplate = fn_spTemplate("rail", RoadBorderObject_EPlacement_IntersectionBarrier, 1.0f, 0.0f, 0.0f, 0.0f, 2.0f);
    spTemplate->m_iOffsetMode = RoadBorderObject_EOffset_Numeric;
    RoadBorderObjectSkinPtr spSkin = fn_spSkin(*spTemplate);
    RoadBorderBuilderBasePtr spBase = new RoadBorderBuilderBase;
    // The directions have unit length, so multiplying by a number of metres gives a true distance
    // along the line.
    for (const NiPoint3 &rkDirection : {NiPoint3(1, 0, 0), NiPoint3(0, 1, 0), NiPoint3(0, -1, 0), NiPoint3(-0.6f, 0.8f, 0)})
    {
        // 19.9 m is just short of ten objects of 2 m. Nine take up 18 m, and the tenth would end
        // at 20.
        const NiPoint3 kStart(5, 5, 1), kEnd = kStart + rkDirection * 19.9f;
        NiNodePtr spAlongSpline = new NiNode, spAlongSegment = new NiNode;
        CRoadSpline oSpline(2, 0.5f, {kStart, kEnd});
        spBase->fnPlaceAlongSpline(&oSpline, spSkin, spAlongSpline);
        spBase->fnPlaceAlongSegment(kStart, kEnd, spSkin, spAlongSegment);
        // Objects at 1, 3, ... 17: the next would reach past the end.
        ASSERT_EQ(spAlongSpline->GetChildCount(), 9u);
        ASSERT_EQ(spAlongSegment->GetChildCount(), 9u);
        for (ui32x i = 0; i < 9; i++)
        {
            NiAVObject *pkA = spAlongSpline->GetAt(i);
            NiAVObject *pkB = spAlongSegment->GetAt(i);
            const NiPoint3 kExpected = kStart + rkDirection * (1.0f + 2.0f * f32x(i));
            EXPECT_NEAR((pkB->GetTranslate() - kExpected).Length(), 0.0f, 1e-3f);
            EXPECT_NEAR((pkA->GetTranslate() - kExpected).Length(), 0.0f, 0.05f);
            // Half a turn can come out as plus or minus pi after wrapping, so the absolute value
            // is compared. The two placement calls are not interchangeable for objects with a
            // front.
            EXPECT_NEAR(std::fabs(fn_fWrap(fn_fAngle(pkA->GetRotate()) - fn_fAngle(pkB->GetRotate()))), s_fPi, 1e-3f);
        }
    }
}

TEST_F(RigidTest, ShortStretchesAndStepsThatCannotAdvancePlaceNothing)
{
    RoadBorderBuilderBasePtr spBase = new RoadBorderBuilderBase;
    RoadBorderObjectPtr spLong = fn_spTemplate("rail", RoadBorderObject_EPlacement_IntersectionBarrier, 1.0f, 0.0f, 0.0f, 0.0f, 12.0f);
    spLong->m_iOffsetMode = RoadBorderObject_EOffset_Numeric;
    CRoadSpline oShort(2, 0.5f, {NiPoint3(0, 0, 0), NiPoint3(11.9f, 0, 0)});
    // A stretch shorter than one object, 11.9 m against 12, is a normal case: the call returns
    // true and adds no child.
    EXPECT_TRUE(spBase->fnPlaceAlongSpline(&oShort, fn_spSkin(*spLong), m_spParent));
    EXPECT_EQ(m_spParent->GetChildCount(), 0u);

    RoadBorderObjectPtr spFlat = fn_spTemplate("rail", RoadBorderObject_EPlacement_IntersectionBarrier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    spFlat->m_iOffsetMode = RoadBorderObject_EOffset_Numeric;
    spFlat->m_fOffset = 0.5f;
    CRoadSpline oSpline(2, 0.5f, {NiPoint3(0, 0, 0), NiPoint3(50, 0, 0)});
    RoadBorderObjectSkinPtr spSkin = fn_spSkin(*spFlat);
    // Length 0 with space 0 gives a step that never gets further. It is refused before the loop,
    // with one report per call rather than one per object.
    EXPECT_EQ(s_fn_uiReports([&] { spBase->fnPlaceAlongSpline(&oSpline, spSkin, m_spParent); }), 1u);
    EXPECT_EQ(s_fn_uiReports([&] { spBase->fnPlaceAlongSegment(NiPoint3(0, 0, 0), NiPoint3(50, 0, 0), spSkin, m_spParent); }), 1u);
    spSkin->m_fSpace = -1.0f;
    EXPECT_EQ(s_fn_uiReports([&] { spBase->fnPlaceAlongSegment(NiPoint3(0, 0, 0), NiPoint3(50, 0, 0), spSkin, m_spParent); }), 1u);
    // A positive step can be too small as well: at about 1e-6 m, 50 m would take some fifty
    // million objects.
    spSkin->m_fSpace = 1e-6f;
    EXPECT_EQ(s_fn_uiReports([&] { spBase->fnPlaceAlongSegment(NiPoint3(0, 0, 0), NiPoint3(50, 0, 0), spSkin, m_spParent); }), 1u);
    EXPECT_EQ(m_spParent->GetChildCount(), 0u);
}

TEST_F(RigidTest, SidewalkRaiseInStreetsAndCitiesOnThePavementSide)
{
    RoadBorderBuilderBasePtr spBase = new RoadBorderBuilderBase;
    struct SCase
    {
        // Of the kinds tried, 3, 5 and 6 raise by themselves, while 0 and 2 need the street flag.
        // Lateral 0 already counts as pavement; anything negative stays at road level.
        i32x m_iKind, m_bStreet;
        f32x m_fLateral, m_fZ;
    } a_oCases[] = {{0, 0, 1.0f, 0.0f}, {2, 0, 1.0f, 0.0f}, {3, 0, 1.0f, 0.15f}, {5, 0, 0.0f, 0.15f},
                    {5, 0, -0.2f, 0.0f}, {0, 1, 0.5f, 0.15f}, {0, 1, -0.01f, 0.0f}, {6, 0, 1.0f, 0.15f}};
    for (const SCase &o : a_oCases)
    {
        spBase->m_iEnvironmentKind = o.m_iKind;
        spBase->m_bStreet = o.m_bStreet;
        NiPoint3 kPoint(1, 2, 0);
        spBase->fnRaiseOnSidewalk(kPoint, o.m_fLateral);
        EXPECT_FLOAT_EQ(kPoint.z, o.m_fZ) << o.m_iKind << " " << o.m_bStreet << " " << o.m_fLateral;
    }
}
} // namespace
