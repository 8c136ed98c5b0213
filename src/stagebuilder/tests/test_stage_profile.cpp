// Tests of the profile stretches (points, paved sections, sounds and sprints between two
// road distances, as fractions running from begin to end) and of the sprints per lap.
#include "StageFixture.h"
#include <gtest/gtest.h>

using namespace StageFixture;

namespace
{
// A level profile with points every _fStep units up to _fLength, climbing 1 unit per 10.
StageDataPtr fn_spProfile(const std::vector<f32x> &_rvecLengths)
{
    // Points and lengths are parallel lists and must grow together, starting with the origin at
    // length 0. The length stored is the horizontal distance, not the slightly longer one along
    // the climb, so that distances and y compare directly.
    StageDataPtr spStage = new StageData();
    spStage->m_vecProfilePoint.push_back(NiPoint3(0.0f, 0.0f, 0.0f));
    spStage->m_vecProfileLength.push_back(0.0f);
    for (f32x fLength : _rvecLengths)
    {
        spStage->m_vecProfilePoint.push_back(NiPoint3(0.0f, fLength, fLength * 0.1f));
        spStage->m_vecProfileLength.push_back(fLength);
    }
    return spStage;
}

std::vector<f32x> fn_vecY(const std::vector<NiPoint3> &_rvecPoints)
{
    std::vector<f32x> vecY;
    for (const NiPoint3 &rkPoint : _rvecPoints)
        vecY.push_back(rkPoint.y);
    return vecY;
}
} // namespace

TEST(StageProfile, ProfileBetweenKeepsPointsMoreThanEightUnitsApart)
{
    struct Case
    {
        f32x fBegin, fEnd;
        std::vector<f32x> vecY; // relative horizontal distances (the profile runs 1:1 here)
    };
    // Profile points at 0, 100, 105 (5 after the last), 200, 300, 400.
    const Case a_oCases[] = {
        {50.0f, 250.0f, {0.0f, 50.0f, 150.0f, 200.0f}},   // 105 dropped: 5 units after 100
        {100.0f, 203.0f, {0.0f, 103.0f}},                 // end 3 after 200 replaces it; 105 dropped
        {-50.0f, 1000.0f, {0.0f, 100.0f, 200.0f, 300.0f, 400.0f}},
        {300.0f, 350.0f, {0.0f, 50.0f}},
    };
    // The third case reaches past both ends and is cut to 0..400, so its y counts from the
    // profile's start and not from -50. The last one has no profile point inside and returns just
    // its two ends.
    StageDataPtr spStage = fn_spProfile({100.0f, 105.0f, 200.0f, 300.0f, 400.0f});
    for (const Case &roCase : a_oCases)
    {
        const std::vector<NiPoint3> vecPoints = spStage->fnGetProfileBetween(roCase.fBegin, roCase.fEnd);
        const std::vector<f32x> vecY = fn_vecY(vecPoints);
        // The size is asserted, not merely expected, because the loop below indexes both lists by
        // it.
        ASSERT_EQ(vecY.size(), roCase.vecY.size()) << roCase.fBegin << " " << roCase.fEnd;
        for (size_t i = 0; i < vecY.size(); ++i)
            EXPECT_NEAR(vecY[i], roCase.vecY[i], 1e-3f) << roCase.fBegin << " " << roCase.fEnd << " #" << i;
        EXPECT_EQ(vecPoints.front().x, 0.0f);
    }
}

TEST(StageProfile, AReversedStretchGivesTheSamePointsBackwards)
{
    // Neighbouring points are at least 50 apart here, so none is dropped for being too close.
    // Dropping depends on the point kept before, so it could otherwise differ between the two
    // directions.
    StageDataPtr spStage = fn_spProfile({100.0f, 150.0f, 200.0f, 300.0f, 400.0f});
    const std::vector<NiPoint3> vecForward = spStage->fnGetProfileBetween(100.0f, 300.0f);
    const std::vector<NiPoint3> vecBackward = spStage->fnGetProfileBetween(300.0f, 100.0f);
    ASSERT_EQ(vecForward.size(), vecBackward.size());
    ASSERT_EQ(vecForward.size(), 4u);
    // Heights are compared mirrored: the first point forward is the last one backward. Here z is
    // the height on the profile itself and is not counted from the stretch's begin, unlike y.
    for (size_t i = 0; i < vecForward.size(); ++i)
        EXPECT_FLOAT_EQ(vecForward[i].z, vecBackward[vecBackward.size() - 1 - i].z);
    // y grows from 0 at the stretch's begin, 300.
    const std::vector<f32x> vecY = fn_vecY(vecBackward);
    // Going back from 300, the points at 200, 150 and 100 lie 100, 150 and 200 away.
    EXPECT_EQ(vecY, (std::vector<f32x>{0.0f, 100.0f, 150.0f, 200.0f}));
    EXPECT_FLOAT_EQ(vecBackward.front().z, 30.0f);
}

TEST(StageProfile, ANullStretchGivesOnePointAndReports)
{
    StageDataPtr spStage = fn_spProfile({100.0f, 200.0f});
    const ui32x uiBefore = fn_uiReports();
    const std::vector<NiPoint3> vecPoints = spStage->fnGetProfileBetween(50.0f, 50.0f);
    // Begin and end coincide, so a second point would lie 0 units after the first; a caller has to
    // cope with a result of one point, which has no length to divide by.
    EXPECT_EQ(vecPoints.size(), 1u);
    EXPECT_EQ(fn_uiReports() - uiBefore, 2u); // "null length section", "incorrect profile"

    StageDataPtr spEmpty = new StageData();
    // Without any profile points the result is empty, so front() may not be called on it
    // unchecked.
    EXPECT_TRUE(spEmpty->fnGetProfileBetween(0.0f, 10.0f).empty());
}

TEST(StageProfile, PavedSectionsAsFractionsOfTheStretch)
{
    struct Case
    {
        f32x fBegin, fEnd;
        // Ranges run from the lower fraction to the higher one, also on a reversed stretch.
        std::vector<StageData::tdRange> vecExpected;
    };
    // For 15 to 35 the section 10..20 is cut to 15..20, giving (15 - 15) / 20 = 0 and (20 - 15) /
    // 20 = 0.25. From 35 to 15 the same piece gives (35 - 20) / 20 = 0.75 and (35 - 15) / 20 = 1.
    // A mere touch at one end yields no range, and a stretch wholly inside a section yields 0..1.
    const Case a_oCases[] = {
        {15.0f, 35.0f, {{0.0f, 0.25f}}},
        {35.0f, 15.0f, {{0.75f, 1.0f}}},
        {20.0f, 40.0f, {}},                         // the section ends where the stretch begins
        {0.0f, 10.0f, {}},                          // and begins where this one ends
        {0.0f, 100.0f, {{0.1f, 0.2f}, {0.5f, 0.6f}}},
        {100.0f, 0.0f, {{0.8f, 0.9f}, {0.4f, 0.5f}}}, // file order, not stretch order
        {12.0f, 14.0f, {{0.0f, 1.0f}}},
    };
    StageDataPtr spStage = new StageData();
    spStage->m_vecPavementSection = {{10.0f, 20.0f}, {50.0f, 60.0f}};
    for (const Case &roCase : a_oCases)
    {
        // The list starts with one entry because results are appended and not put in its place;
        // hence the sizes one larger and the index i + 1 below.
        std::vector<StageData::tdRange> vecResult{{-1.0f, -1.0f}};
        spStage->fnGetPavedSectionsBetween(roCase.fBegin, roCase.fEnd, vecResult);
        ASSERT_EQ(vecResult.size(), roCase.vecExpected.size() + 1) << roCase.fBegin << " " << roCase.fEnd;
        for (size_t i = 0; i < roCase.vecExpected.size(); ++i)
        {
            EXPECT_NEAR(vecResult[i + 1].first, roCase.vecExpected[i].first, 1e-6f);
            EXPECT_NEAR(vecResult[i + 1].second, roCase.vecExpected[i].second, 1e-6f);
        }
    }
}

TEST(StageProfile, SoundsFromTheLowEndUpToButNotTheHighEnd)
{
    StageDataPtr spStage = new StageData();
    for (f32x fPosition : {10.0f, 20.0f, 30.0f})
    {
        CStageSoundPtr spSound = new CStageSound();
        spSound->m_fPosition = fPosition;
        spStage->m_vecSound.push_back(spSound);
    }
    std::vector<CStageSoundPtr> vecSounds;
    // 10 is inside and 30 is not, so two adjoining stretches do not both return a sound on their
    // common border. The fractions are (10 - 10) / 20 = 0 and (20 - 10) / 20 = 0.5.
    spStage->fnGetSoundsBetween(10.0f, 30.0f, vecSounds);
    ASSERT_EQ(vecSounds.size(), 2u);
    EXPECT_EQ(vecSounds[0], spStage->m_vecSound[0]); // shared, not copied
    // The fraction is kept in the shared sound itself, so a later query over another stretch
    // overwrites it; it has to be read before that.
    EXPECT_FLOAT_EQ(vecSounds[0]->fnGetFraction(), 0.0f);
    EXPECT_FLOAT_EQ(vecSounds[1]->fnGetFraction(), 0.5f);

    vecSounds.clear();
    // The low end is 15 whatever the direction, so 20 is found and 30 is still left out. Its
    // fraction counts from the begin at 30: (30 - 20) / 15, about 0.667.
    spStage->fnGetSoundsBetween(30.0f, 15.0f, vecSounds);
    ASSERT_EQ(vecSounds.size(), 1u);
    EXPECT_FLOAT_EQ(vecSounds[0]->fnGetFraction(), 1.0f - 5.0f / 15.0f);
}

TEST(StageProfile, SprintsOfAStretchAreCopiesWithTheirFraction)
{
    StageDataPtr spStage = fn_spLoad(fn_oStage("<section length=\"0.5\" slope=\"0\"/><sprint type=\"mountain_1\"/>"
                                               "<section length=\"3\" slope=\"0\"/><sprint type=\"finish_race\"/>",
                                               "<top><point x=\"0\" y=\"0\"/><point x=\"300\" y=\"0\"/></top>"));
    // The route is 300 long; the finish's profile distance 350 counts as 300.
    struct Case
    {
        f32x fBegin, fEnd;
        std::vector<f32x> vecFractions;
    };
    // The sprint at 50 belongs to the stretch that starts there, 50..100, and not to 0..50 which
    // ends there, so it is returned once. The finish is the exception: no stretch follows the
    // route's end, and 200..300 includes it with fraction 1. Reversed, the same finish lies at the
    // begin, fraction 0.
    const Case a_oCases[] = {
        {0.0f, 100.0f, {0.5f}},
        {100.0f, 0.0f, {0.5f}},
        {50.0f, 100.0f, {0.0f}},
        {0.0f, 50.0f, {}},
        {200.0f, 300.0f, {1.0f}},
        {300.0f, 200.0f, {0.0f}},
        {100.0f, 299.0f, {}},
    };
    for (const Case &roCase : a_oCases)
    {
        std::vector<CStageSprintPtr> vecSprints;
        spStage->fnGetSprintsBetween(roCase.fBegin, roCase.fEnd, vecSprints);
        ASSERT_EQ(vecSprints.size(), roCase.vecFractions.size()) << roCase.fBegin << " " << roCase.fEnd;
        for (size_t i = 0; i < vecSprints.size(); ++i)
        {
            // The copy's m_fFirstValue holds a fraction, where the stage's own sprint holds a
            // profile distance. Writing to the shared object would lose that distance, so the
            // pointers must differ.
            EXPECT_FLOAT_EQ(vecSprints[i]->m_fFirstValue, roCase.vecFractions[i]);
            EXPECT_NE(vecSprints[i].GetRaw(), spStage->fnGetSecondListSprint(0));
            EXPECT_NE(vecSprints[i].GetRaw(), spStage->fnGetSecondListSprint(1));
        }
    }
    // The stage's own sprints keep their profile distances.
    EXPECT_FLOAT_EQ(spStage->fnGetSecondListSprint(0)->m_fFirstValue, 50.0f);
}

TEST(StageProfile, SprintsRepeatOverTheLapsInProfileDistances)
{
    struct Case
    {
        const char *szCircuit;
        std::vector<f32x> vecDistances;
    };
    // The sections end at 10, 40 and 100, so a lap is 100. Over 3 laps the two intermediate
    // sprints appear three times, shifted by 0, 100 and 200, and the finish once at 300: 2 * 3 + 1
    // = 7. One lap gives the same list as no circuit.
    const Case a_oCases[] = {
        {"<circuit loop=\"3\"/>", {10.0f, 40.0f, 110.0f, 140.0f, 210.0f, 240.0f, 300.0f}},
        {"<circuit loop=\"1\"/>", {10.0f, 40.0f, 100.0f}},
        {"", {10.0f, 40.0f, 100.0f}},
    };
    for (const Case &roCase : a_oCases)
    {
        StageDataPtr spStage = fn_spLoad(fn_oStage(
            std::string(roCase.szCircuit) +
            "<section length=\"0.1\" slope=\"1\"/><sprint type=\"sprint_bonif\" name=\"a\"/>"
            "<section length=\"0.3\" slope=\"1\"/><sprint type=\"mountain_4\" name=\"b\"/>"
            "<section length=\"0.6\" slope=\"-1\"/><sprint type=\"finish_classic\" name=\"f\"/>"));
        ASSERT_EQ(spStage->fnGetNbSprints(), roCase.vecDistances.size()) << roCase.szCircuit;
        for (ui32x i = 0; i < spStage->fnGetNbSprints(); ++i)
            EXPECT_NEAR(spStage->fnGetSprint(i)->m_fFirstValue, roCase.vecDistances[i], 1e-3f) << i;
        EXPECT_STREQ(spStage->fnGetSprint(spStage->fnGetNbSprints() - 1)->fnGetName().c_str(), "f");
        // The second list keeps the sprints as read, once each, so its finish stays at the end of
        // the first lap, 100, whatever the number of laps.
        EXPECT_EQ(spStage->fnGetSecondSprintListSize(), 3u);
        EXPECT_NEAR(spStage->fnGetSecondListSprint(2)->m_fFirstValue, 100.0f, 1e-3f);
    }
}

TEST(StageProfile, SprintsRepeatOverTheLapsInRouteDistances)
{
    // The lists are filled by hand, so the repetition is tested without a profile or a built road.
    // The last argument of the sprint helper is the route position.
    StageDataPtr spStage = new StageData();
    spStage->m_bCircuit = true;
    spStage->m_iNbLaps = 3;
    const f32x a_fFirstLap[] = {20.0f, 60.0f};
    for (f32x fRoute : a_fFirstLap)
        spStage->m_vecSprintAsRead.push_back(fn_spSprint("sprint_bonif", 0.0f, fRoute));
    spStage->m_vecSprintAsRead.push_back(fn_spSprint("finish_classic", 0.0f, 90.0f));
    // The profile reader left (n - 1) x laps + 1 sprints; the road build set the first lap's.
    for (i32x i = 0; i < 7; ++i)
        spStage->m_vecSprint.push_back(fn_spSprint("sprint_bonif", 0.0f, i < 2 ? a_fFirstLap[i] : -1.0f));
    // The loop gave the last sprint -1 as well; the finish needs its first-lap position, from
    // which the later one is derived.
    spStage->m_vecSprint.back()->fnSetPosition(90.0f);
    spStage->fnRepeatSprintsPerLap(100.0f, false);
    // With a lap of 100, 20 becomes 120 and 220, and 60 becomes 160 and 260. The finish moves by
    // the two laps before its own: 90 + 2 * 100 = 290. The -1 entries are replaced.
    const f32x a_fExpected[] = {20.0f, 60.0f, 120.0f, 160.0f, 220.0f, 260.0f, 290.0f};
    for (ui32x i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(spStage->fnGetSprint(i)->fnGetPosition(), a_fExpected[i]) << i;
}
