// Border object templates: the border blocks file, the template's tags and defaults, skins
// bound to bank nodes, the priority walk, rows, the group rule and the offset arithmetic.
#include "stagebuilder/RoadBorderObjContainer.h"
#include "basic/Assert.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/tests/RoadFixture.h"
#include "basic/Random.h"
#include "engine/main/NiCamera.h"
#include <gtest/gtest.h>
#include <map>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using RoadFixture::CLogCapture;

// A valid object: name, model, size, priority, frequency and placement, then extra tags.
std::string fn_oObject(const std::string &_roName, const std::string &_roExtra = "", const std::string &_roAttributes = "")
{
    // The attributes are pasted straight after "<object", so the caller must begin them with a
    // space, as in " inherit=\"missing\"". The extra tags go last; since the first element of a
    // name is the one read, they cannot replace a tag set here, and a test that varies size or
    // placement has to write its own object text.
    return "<object" + _roAttributes + "><name>" + _roName + "</name><model_name>m_" + _roName +
           "</model_name><size>1</size><priority>1</priority><frequency_street>1</frequency_street>"
           "<placement>uniform</placement>" +
           _roExtra + "</object>";
}

std::string fn_oFile(const std::string &_roBody)
{
    return "<?xml version=\"1.0\"?><border_blocks>" + _roBody + "</border_blocks>";
}

// Fixture that drives a real container through text held in memory. Load replaces the templates of
// the previous call, so a table test can reuse the name "a" for each of its cases. Get and Names
// then read the container's map directly.
class TemplateTest : public testing::Test
{
protected:
    // Both random generators are created before a test touches the classes that own them. The
    // offset test depends on the one of RoadBorderObject being fresh here, because it compares its
    // draws from the first one on.
    void SetUp() override
    {
        NiInit();
        fn_vAssertResetSites();
        RoadBorderObject::s_fn_vCreateRandom();
        RoadBorderObjContainer::s_fn_vCreateRandom();
    }
    // The generators have to go before the next SetUp: creating the one of RoadBorderObject while
    // another exists files an assert report, as the last test shows.
    void TearDown() override
    {
        RoadBorderObject::s_fn_vDestroyRandom();
        RoadBorderObjContainer::s_fn_vDestroyRandom();
    }
    // Returns whether the file as a whole was accepted. An object that is rejected or filtered out
    // still gives true, so tests look at the map and at m_uiReports to learn what became of it.
    bool Load(const std::string &_roText, const char *_szKit = nullptr, bool _bGoodWeather = true)
    {
        // Set before the load, because the weather constraints are judged while objects are read
        // and not when they are used.
        m_oData.m_iGoodWeather = _bGoodWeather ? 1 : 0;
        // The report counter is a running total, so the difference around the call gives the
        // reports of this load alone.
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        const bool bLoaded = m_oContainer.fnLoadFromMemory(_roText.data(), _roText.size(), _szKit, &m_oData, false);
        m_uiReports = fn_uiAssertGetReportCount() - uiBefore;
        return bLoaded;
    }
    // The pointer is borrowed from the map's smart pointer and adds no reference, so it must not
    // be used after a load that replaces the templates. Null means the object was never stored:
    // rejected, filtered out or absent from the file.
    RoadBorderObject *Get(const std::string &_roName)
    {
        auto oEntry = m_oContainer.m_oTemplateMap.find(_roName);
        return oEntry == m_oContainer.m_oTemplateMap.end() ? nullptr : oEntry->second.GetRaw();
    }
    // Joins the names in map order with commas. Tests compare the whole string, which shows in one
    // check that the expected templates are there and that no others are.
    std::string Names() const
    {
        std::string oNames;
        for (const auto &roEntry : m_oContainer.m_oTemplateMap)
            oNames += (oNames.empty() ? "" : ",") + roEntry.first;
        return oNames;
    }

    // Declared before the container, so it is destroyed after it: the data handed to the container
    // by pointer outlives the container.
    RoadBorderData m_oData;
    RoadBorderObjContainer m_oContainer;
    // Written by Load alone. A test that calls fnLoadFromMemory or fnLoad directly has to count
    // reports by itself.
    ui32x m_uiReports = 0;
};

// ---- the file ----

TEST_F(TemplateTest, FilesThatAreNotBorderBlocksGiveFalse)
{
    // Three ways to fail: a root that is never closed, a well-formed document with another root,
    // and no text at all. The right root without any object is a success that leaves the map
    // empty.
    EXPECT_FALSE(Load("<border_blocks>"));
    EXPECT_FALSE(Load("<other/>"));
    EXPECT_FALSE(Load(""));
    EXPECT_TRUE(Load(fn_oFile("")));
    EXPECT_TRUE(m_oContainer.m_oTemplateMap.empty());
    // A path that cannot be opened gives false, just as bad content does.
    EXPECT_FALSE(m_oContainer.fnLoad("/no/such/border_blocks.xml", nullptr, &m_oData, false));

    Test_CTempFolder oFolder;
    const std::string oPath = oFolder.m_fn_oPath("bloc_borders_field.xml"), oText = fn_oFile(fn_oObject("a"));
    FILE *pFile = Plat_fn_pfOpen(oPath.c_str(), "wb");
    // A fatal check, since writing through a null FILE pointer would crash the run instead of
    // failing this test.
    ASSERT_NE(pFile, nullptr);
    fwrite(oText.data(), 1, oText.size(), pFile);
    // Closed before the load, because buffered bytes may not have reached the disk until then and
    // the loader opens the file on its own.
    fclose(pFile);
    ASSERT_TRUE(m_oContainer.fnLoad(oPath.c_str(), nullptr, &m_oData, false));
    EXPECT_EQ(Names(), "a");
}

// Covers inheritance together with its error paths. A mistake costs the element it stands in; the
// elements after it are still read and the load returns true.
TEST_F(TemplateTest, GenericObjectsAreInheritedAndMistakesSkipOnlyTheirElement)
{
    CLogCapture oLog;
    // "base" gives size 3, priority 4 and space 2. "heir" has its own size but no priority,
    // "plain" has neither, and both would fail validation without inheriting. "named" is refused
    // for its name tag, so the later object that inherits it fails as well, with a second message.
    const std::string oFile = fn_oFile(
        "<generic_object name=\"base\"><size>3</size><priority>4</priority><space>2</space></generic_object>"
        "<generic_object><size>9</size></generic_object>"
        "<generic_object name=\"named\"><name>x</name></generic_object>" +
        fn_oObject("orphan", "", " inherit=\"missing\"") + "<object inherit=\"base\"><name>heir</name><model_name>h</model_name><size>1</size>"
        "<frequency_street>1</frequency_street><placement>uniform</placement></object>" +
        "<object inherit=\"base\"><name>plain</name><model_name>p</model_name><frequency_street>0.5</frequency_street>"
        "<placement>chaotic</placement></object>" +
        "<object inherit=\"named\"><name>z</name></object>");
    ASSERT_TRUE(Load(oFile));
    // "orphan" carries all the required tags itself and is still dropped: an unknown generic
    // rejects the object instead of being ignored.
    EXPECT_EQ(Names(), "heir,plain");
    EXPECT_TRUE(oLog.Has("Border blocks Xml error : Unknown generic object \"missing\""));
    EXPECT_TRUE(oLog.Has("Border blocks Xml error : Generic objects can not have a \"name\" tag"));
    EXPECT_TRUE(oLog.Has("Border blocks Xml error : Unknown generic object \"named\""));
    EXPECT_EQ(m_oContainer.m_oGenericMap.size(), 1u) << "no name attribute: skipped silently";
    // One report each for the name tag inside a generic, for "missing" and for "named". The
    // generic without a name attribute adds none.
    EXPECT_EQ(m_uiReports, 3u);

    RoadBorderObject *poHeir = Get("heir");
    EXPECT_EQ(poHeir->m_fSize, 1.0f) << "its own tag overrides";
    EXPECT_EQ(poHeir->m_iPriority, 4);
    EXPECT_EQ(poHeir->m_fSpace, 2.0f) << "inherited";
    EXPECT_EQ(Get("plain")->m_fSize, 3.0f);
    EXPECT_EQ(Get("plain")->m_iPriority, 4);
    // The map holds the one reference, so nothing used while parsing or inheriting keeps the
    // template alive.
    EXPECT_EQ(Get("plain")->GetRefCount(), 1u);
}

// Pins the values a template has when its optional tags are absent. Border files that leave a tag
// out depend on them, so changing a default changes how those files behave.
TEST_F(TemplateTest, DefaultsOfAnObjectWithOnlyTheRequiredTags)
{
    ASSERT_TRUE(Load(fn_oFile(fn_oObject("a"))));
    const RoadBorderObject &ro = *Get("a");
    // -1 is also what the word "max" stores, so leaving the tag out and writing "max" mean the
    // same.
    EXPECT_EQ(ro.m_iSkinsPerCity, -1);
    EXPECT_EQ(ro.m_iSkinsPerStreet, -1);
    EXPECT_EQ(ro.m_iSkinAlternance, RoadBorderObject_ESkin_Altern);
    // The city frequency falls back to 1, while the street frequency is a required tag and has no
    // usable default.
    EXPECT_EQ(ro.m_fFrequencyCity, 1.0f);
    EXPECT_EQ(ro.m_fSlopeMin, 0.0f);
    // Pi is 180 degrees. The tags are written in degrees and the members hold radians, so with a
    // minimum of 0 the default range runs from 0 to 180 degrees.
    EXPECT_NEAR(ro.m_fSlopeMax, 3.14159265f, 1e-6f);
    EXPECT_EQ(ro.m_iOffsetMode, RoadBorderObject_EOffset_HalfDistance);
    EXPECT_EQ(ro.m_fIncrustation, 0.1f);
    EXPECT_EQ(ro.m_fNoiseStrength, 1.0f);
    EXPECT_EQ(ro.m_iIntersection, RoadBorderObject_EIntersection_Body);
    EXPECT_EQ(ro.m_iPivotPosition, RoadBorderObject_EPivot_Center);
    EXPECT_EQ(ro.m_iPlacementMethod, RoadBorderObject_EMethod_Deform);
    EXPECT_EQ(ro.m_uiConstraints, 0u);
    EXPECT_FALSE(ro.m_bHasBeginPiece);
    EXPECT_FALSE(ro.m_bHasEndPiece);
    EXPECT_EQ(ro.m_iSide, 0);
}

// One row of the tag table: the XML to insert, a reader for the member and the text expected from
// it. Reading everything as text lets integers, floats, flags and strings share one table.
struct STagCase
{
    const char *m_szTags;
    // Reads the member the tags set, as text.
    std::string (*m_pfnRead)(const RoadBorderObject &);
    const char *m_szExpected;
};

// Four fixed decimals make floats comparable as text: 90 degrees becomes 1.57079..., which prints
// as "1.5708". Differences too small for the fourth decimal go unnoticed.
std::string fn_oF(f32x _f)
{
    char a_cText[32];
    snprintf(a_cText, sizeof(a_cText), "%.4f", double(_f));
    return a_cText;
}

TEST_F(TemplateTest, EachTagAndValueWordSetsItsMember)
{
    // Some readers join two members without a separator. "01.5000" is offset mode 0 followed by
    // the offset 1.5000, "1.50000" is the space 1.5000 followed by policy 0, and "1b_" is the
    // begin flag 1 followed by the piece name "b_".
    const STagCase a_oCases[] = {
        {"<size>2.5</size>", [](const RoadBorderObject &o) { return fn_oF(o.m_fSize); }, "2.5000"},
        {"<priority>7</priority>", [](const RoadBorderObject &o) { return std::to_string(o.m_iPriority); }, "7"},
        {"<skins_per_city>max</skins_per_city>", [](const RoadBorderObject &o) { return std::to_string(o.m_iSkinsPerCity); }, "-1"},
        {"<skins_per_city>3</skins_per_city>", [](const RoadBorderObject &o) { return std::to_string(o.m_iSkinsPerCity); }, "3"},
        {"<skins_per_street>max</skins_per_street>", [](const RoadBorderObject &o) { return std::to_string(o.m_iSkinsPerStreet); }, "-1"},
        {"<skins_per_street>2</skins_per_street>", [](const RoadBorderObject &o) { return std::to_string(o.m_iSkinsPerStreet); }, "2"},
        {"<skin_alternance>random</skin_alternance>", [](const RoadBorderObject &o) { return std::to_string(o.m_iSkinAlternance); }, "1"},
        {"<skin_alternance>altern</skin_alternance>", [](const RoadBorderObject &o) { return std::to_string(o.m_iSkinAlternance); }, "2"},
        {"<frequency_city>0.25</frequency_city>", [](const RoadBorderObject &o) { return fn_oF(o.m_fFrequencyCity); }, "0.2500"},
        {"<distance>12</distance>", [](const RoadBorderObject &o) { return fn_oF(o.m_fDistance); }, "12.0000"},
        {"<density>0.5</density>", [](const RoadBorderObject &o) { return fn_oF(o.m_fDensity); }, "0.5000"},
        {"<length>4</length>", [](const RoadBorderObject &o) { return fn_oF(o.m_fLength); }, "4.0000"},
        {"<affinity_rang_bord>1</affinity_rang_bord><affinity_rang_0>2</affinity_rang_0><affinity_rang_1>3</affinity_rang_1>"
         "<affinity_rang_2>4</affinity_rang_2><affinity_rang_3>5</affinity_rang_3>",
         [](const RoadBorderObject &o) {
             // Walks the array in index order, so the expected text also fixes the layout: the
             // border affinity at index 0, then rang_0 to rang_3 at 1 to 4.
             std::string s;
             for (f32x f : o.m_a5_fAffinity)
                 s += fn_oF(f) + " ";
             return s;
         },
         "1.0000 2.0000 3.0000 4.0000 5.0000 "},
        {"<slope_min>90</slope_min>", [](const RoadBorderObject &o) { return fn_oF(o.m_fSlopeMin); }, "1.5708"},
        {"<slope_max>45</slope_max>", [](const RoadBorderObject &o) { return fn_oF(o.m_fSlopeMax); }, "0.7854"},
        {"<begin_object>b_</begin_object>", [](const RoadBorderObject &o) { return std::to_string(o.m_bHasBeginPiece) + o.m_szBeginPiece; }, "1b_"},
        {"<end_object>e_</end_object>", [](const RoadBorderObject &o) { return std::to_string(o.m_bHasEndPiece) + o.m_szEndPiece; }, "1e_"},
        {"<group>signs</group>", [](const RoadBorderObject &o) { return o.m_szGroup; }, "signs"},
        {"<offset>random</offset>", [](const RoadBorderObject &o) { return std::to_string(o.m_iOffsetMode); }, "2"},
        {"<offset>half_distance</offset>", [](const RoadBorderObject &o) { return std::to_string(o.m_iOffsetMode); }, "1"},
        {"<offset>center</offset>", [](const RoadBorderObject &o) { return std::to_string(o.m_iOffsetMode); }, "3"},
        {"<offset>half_space</offset>", [](const RoadBorderObject &o) { return std::to_string(o.m_iOffsetMode); }, "4"},
        {"<offset>1.5</offset>", [](const RoadBorderObject &o) { return std::to_string(o.m_iOffsetMode) + fn_oF(o.m_fOffset); }, "01.5000"},
        {"<incrustation>0.3</incrustation>", [](const RoadBorderObject &o) { return fn_oF(o.m_fIncrustation); }, "0.3000"},
        {"<small_gap_policy>do_nothing</small_gap_policy>", [](const RoadBorderObject &o) { return std::to_string(o.m_iSmallGapPolicy); }, "0"},
        {"<small_gap_policy>remove</small_gap_policy>", [](const RoadBorderObject &o) { return std::to_string(o.m_iSmallGapPolicy); }, "1"},
        {"<small_gap_policy>extend</small_gap_policy>", [](const RoadBorderObject &o) { return std::to_string(o.m_iSmallGapPolicy); }, "2"},
        {"<small_gap_threshold>3</small_gap_threshold>", [](const RoadBorderObject &o) { return fn_oF(o.m_fSmallGapThreshold); }, "3.0000"},
        {"<placement_method>deform</placement_method>", [](const RoadBorderObject &o) { return std::to_string(o.m_iPlacementMethod); }, "0"},
        {"<placement_method>transform</placement_method>", [](const RoadBorderObject &o) { return std::to_string(o.m_iPlacementMethod); }, "1"},
        {"<noise_strength>2</noise_strength>", [](const RoadBorderObject &o) { return fn_oF(o.m_fNoiseStrength); }, "2.0000"},
        {"<space>1.5</space>", [](const RoadBorderObject &o) { return fn_oF(o.m_fSpace) + std::to_string(o.m_iSpacePolicy); }, "1.50000"},
        {"<space policy=\"none\">1</space>", [](const RoadBorderObject &o) { return std::to_string(o.m_iSpacePolicy); }, "0"},
        {"<space policy=\"extend\">1</space>", [](const RoadBorderObject &o) { return std::to_string(o.m_iSpacePolicy); }, "1"},
        {"<border_offset>2</border_offset>", [](const RoadBorderObject &o) { return fn_oF(o.m_fBorderOffset); }, "2.0000"},
        {"<intersection>none</intersection>", [](const RoadBorderObject &o) { return std::to_string(o.m_iIntersection); }, "0"},
        {"<intersection>body</intersection>", [](const RoadBorderObject &o) { return std::to_string(o.m_iIntersection); }, "1"},
        {"<intersection>pivot</intersection>", [](const RoadBorderObject &o) { return std::to_string(o.m_iIntersection); }, "2"},
        {"<pivot_position>center</pivot_position>", [](const RoadBorderObject &o) { return std::to_string(o.m_iPivotPosition); }, "0"},
        {"<pivot_position>extremity</pivot_position>", [](const RoadBorderObject &o) { return std::to_string(o.m_iPivotPosition); }, "1"},
        // Text that is no number reads as 0, as atof reads it.
        {"<offset>middle</offset>", [](const RoadBorderObject &o) { return std::to_string(o.m_iOffsetMode) + fn_oF(o.m_fOffset); }, "00.0000"},
        {"<distance>12abc</distance>", [](const RoadBorderObject &o) { return fn_oF(o.m_fDistance); }, "12.0000"},
        {"<priority>high</priority>", [](const RoadBorderObject &o) { return std::to_string(o.m_iPriority); }, "0"},
    };
    for (const STagCase &roCase : a_oCases)
    {
        // The case's tags come after the base tags; the first element of a name is the one read.
        const std::string oFile = fn_oFile(std::string("<object><name>a</name>") + roCase.m_szTags +
                                           "<model_name>m</model_name><size>1</size><priority>1</priority>"
                                           "<frequency_street>1</frequency_street><placement>uniform</placement></object>");
        // Fatal checks here and on the next line, because the reader dereferences the template and
        // a rejected object would make Get return null.
        ASSERT_TRUE(Load(oFile)) << roCase.m_szTags;
        ASSERT_NE(Get("a"), nullptr) << roCase.m_szTags;
        EXPECT_EQ(roCase.m_pfnRead(*Get("a")), roCase.m_szExpected) << roCase.m_szTags;
        // No report even for text that is not a number: "high" as a priority is taken as 0 without
        // complaint, unlike an unknown word in a tag that accepts a fixed set of words.
        EXPECT_EQ(m_uiReports, 0u) << roCase.m_szTags;
    }
}

// A placement word is stored as its index in the word table, and a constraint word sets the bit of
// its index. Inserting a word in the middle of a table therefore shifts the values behind it.
TEST_F(TemplateTest, EveryPlacementAndConstraintWordHasItsValue)
{
    for (i32x i = 1; i < RoadBorderObject_EPlacement_Count; i++)
    {
        const std::string oFile = fn_oFile(std::string("<object><name>a</name><placement>") + RoadBorderObject_g_a12_szPlacement[i] +
                                           "</placement><model_name>m</model_name><size>1</size><priority>1</priority>"
                                           "<frequency_street>1</frequency_street></object>");
        ASSERT_TRUE(Load(oFile));
        ASSERT_NE(Get("a"), nullptr) << RoadBorderObject_g_a12_szPlacement[i];
        EXPECT_EQ(Get("a")->m_iPlacement, i);
    }
    // The loop above takes its words from the table itself, so it would pass whatever their order.
    // These two literal words tie positions 7 and 8 to fixed text.
    EXPECT_EQ(std::string(RoadBorderObject_g_a12_szPlacement[7]), "sign_priority");
    EXPECT_EQ(std::string(RoadBorderObject_g_a12_szPlacement[8]), "sign_plot");
    std::string oConstraints;
    // Twelve of the fourteen constraint words are put on one object, which shows that repeated
    // constraint tags add up instead of the first one winning.
    for (i32x i = 0; i < 14; i++)
        if (i != 9 && i != 10)
            oConstraints += std::string("<constraint>") + RoadBorderObject_g_a14_szConstraint[i] + "</constraint>";
    ASSERT_TRUE(Load(fn_oFile(fn_oObject("a", oConstraints + "<constraint></constraint>"))));
    // 0x3FFF is the fourteen bits 0 to 13 and 0x600 is bits 9 and 10, the two words left out
    // above, so the result is 0x39FF. The empty constraint tag sets no bit and files no report.
    EXPECT_EQ(Get("a")->m_uiConstraints, 0x3FFFu & ~0x600u);
    EXPECT_EQ(m_uiReports, 0u);
}

// Shared by two tests that use the first member differently: extra tags for an object in one, a
// complete object element in the other.
struct SRejectCase
{
    const char *m_szExtra;
    // The text after the common prefix "Border blocks Xml error : ", which both tests put in front
    // before they search the log.
    const char *m_szMessage;
};

// Words of a fixed set are matched with their case, so "Random" is refused where "random" is
// accepted. The spellings of nan and infinity need a check of their own: atof turns them into
// non-finite values, not into 0 as it does with ordinary text.
TEST_F(TemplateTest, UnknownWordsAndNonFiniteNumbersRejectTheObject)
{
    const SRejectCase a_oCases[] = {
        {"<placement>somewhere</placement>", "Unknown value \"somewhere\" for tag \"placement\" in object a"},
        {"<skin_alternance>Random</skin_alternance>", "Unknown value \"Random\" for tag \"skin_alternance\" in object a"},
        {"<small_gap_policy>grow</small_gap_policy>", "Unknown value \"grow\" for tag \"small_gap_policy\" in object a"},
        {"<placement_method>bend</placement_method>", "Unknown value \"bend\" for tag \"placement_method\" in object a"},
        {"<intersection>all</intersection>", "Unknown value \"all\" for tag \"intersection\" in object a"},
        {"<pivot_position>top</pivot_position>", "Unknown value \"top\" for tag \"pivot_position\" in object a"},
        {"<constraint>uphill</constraint>", "Unknown value \"uphill\" for tag \"constraint\" in object a"},
        {"<space policy=\"wide\">1</space>", "Unknown value \"wide\" for attribute \"policy\" of tag \"space\" in object a"},
        {"<distance>nan</distance>", "Unknown value \"nan\" for tag \"distance\" in object a"},
        {"<length>inf</length>", "Unknown value \"inf\" for tag \"length\" in object a"},
        {"<offset>-infinity</offset>", "Unknown value \"-infinity\" for tag \"offset\" in object a"},
        {"<slope_max>NAN</slope_max>", "Unknown value \"NAN\" for tag \"slope_max\" in object a"},
    };
    for (const SRejectCase &roCase : a_oCases)
    {
        // A new capture for each case, so that a message is looked for among those of its own
        // load.
        CLogCapture oLog;
        // The case's tag is read before the defaults' copies of it.
        const std::string oFile = fn_oFile(std::string("<object><name>a</name>") + roCase.m_szExtra +
                                           "<model_name>m</model_name><size>1</size><priority>1</priority>"
                                           "<frequency_street>1</frequency_street><placement>uniform</placement></object>" +
                                           fn_oObject("next"));
        // The load succeeds although its first object is bad, and "next", which follows it, is
        // still stored.
        ASSERT_TRUE(Load(oFile));
        EXPECT_EQ(Names(), "next") << roCase.m_szExtra;
        EXPECT_EQ(m_uiReports, 1u) << roCase.m_szExtra;
        EXPECT_TRUE(oLog.Has(std::string("Border blocks Xml error : ") + roCase.m_szMessage)) << roCase.m_szExtra;
    }
}

// The checks run in a fixed order: name, model, size, priority, frequency_street, placement. Each
// case supplies a little more and so reaches a later check. A size of -2 counts as undefined,
// while 0 is accepted for size, priority and street frequency.
TEST_F(TemplateTest, ValidationReportsTheFirstMissingRequiredTag)
{
    const SRejectCase a_oCases[] = {
        {"<object><model_name>m</model_name><size>1</size><priority>1</priority><frequency_street>1</frequency_street>"
         "<placement>uniform</placement></object>",
         "name undefined."},
        {"<object><name>a</name><size>1</size></object>", "model undefined for object a."},
        // An empty tag is absent: the first "size" holds no text.
        {"<object><name>a</name><model_name>m</model_name><size></size><size>1</size></object>", "size undefined for object a."},
        {"<object><name>a</name><model_name>m</model_name><size>-2</size></object>", "size undefined for object a."},
        {"<object><name>a</name><model_name>m</model_name><size>0</size></object>", "priority undefined for object a."},
        {"<object><name>a</name><model_name>m</model_name><size>0</size><priority>0</priority></object>",
         "frequency_street undefined for object a."},
        {"<object><name>a</name><model_name>m</model_name><size>0</size><priority>0</priority>"
         "<frequency_street>0</frequency_street></object>",
         "placement undefined for object a."},
    };
    for (const SRejectCase &roCase : a_oCases)
    {
        CLogCapture oLog;
        ASSERT_TRUE(Load(fn_oFile(roCase.m_szExtra)));
        EXPECT_TRUE(m_oContainer.m_oTemplateMap.empty()) << roCase.m_szMessage;
        // One report even when several tags are missing: the object with just a name and a size
        // lacks four required tags, and the model is the one named.
        EXPECT_EQ(m_uiReports, 1u) << roCase.m_szMessage;
        EXPECT_TRUE(oLog.Has(std::string("Border blocks Xml error : ") + roCase.m_szMessage)) << roCase.m_szMessage;
    }
}

// One filter case: the extra tags, the kit and weather the file is loaded for, and whether the
// object is expected to stay.
struct SFilterCase
{
    const char *m_szExtra;
    const char *m_szKit;
    bool m_bGoodWeather;
    bool m_bKept;
};

// Several exclusive_kit tags are alternatives, so one match keeps the object, and an empty tag
// matches nothing. A null or empty kit turns the kit filter off. The weather constraints must all
// hold, so an object with both words is dropped in either weather.
TEST_F(TemplateTest, KitAndWeatherFiltersDropObjectsSilently)
{
    const SFilterCase a_oCases[] = {
        {"<exclusive_kit>Alps</exclusive_kit><exclusive_kit>Center</exclusive_kit>", "Center", true, true},
        {"<exclusive_kit>Alps</exclusive_kit><exclusive_kit>Center</exclusive_kit>", "Alps", true, true},
        {"<exclusive_kit>Alps</exclusive_kit><exclusive_kit>Center</exclusive_kit>", "North", true, false},
        {"<exclusive_kit>Alps</exclusive_kit><exclusive_kit></exclusive_kit>", "North", true, false},
        {"<exclusive_kit>Alps</exclusive_kit>", nullptr, true, true},
        {"<exclusive_kit>Alps</exclusive_kit>", "", true, true},
        {"", "North", true, true},
        {"<constraint>weather_good</constraint>", nullptr, true, true},
        {"<constraint>weather_good</constraint>", nullptr, false, false},
        {"<constraint>weather_bad</constraint>", nullptr, true, false},
        {"<constraint>weather_bad</constraint>", nullptr, false, true},
        {"<constraint>weather_good</constraint><constraint>weather_bad</constraint>", nullptr, true, false},
        {"<constraint>weather_good</constraint><constraint>weather_bad</constraint>", nullptr, false, false},
    };
    for (const SFilterCase &roCase : a_oCases)
    {
        ASSERT_TRUE(Load(fn_oFile(fn_oObject("a", roCase.m_szExtra)), roCase.m_szKit, roCase.m_bGoodWeather));
        EXPECT_EQ(Get("a") != nullptr, roCase.m_bKept) << roCase.m_szExtra << " kit " << (roCase.m_szKit ? roCase.m_szKit : "(none)")
                                                        << " good " << roCase.m_bGoodWeather;
        // A filtered object is not a mistake in the file, so unlike a rejected one it leaves no
        // report.
        EXPECT_EQ(m_uiReports, 0u);
    }
}

// The distance tells which of the objects named "a" was stored. Within one file, 1 wins over 2.
// Keeping the old templates adds "b" but leaves "a" at 1, and without keeping, the map starts over
// and "a" becomes 3.
TEST_F(TemplateTest, TheFirstObjectOfANameStaysAndKeepAddsToWhatIsThere)
{
    ASSERT_TRUE(Load(fn_oFile(fn_oObject("a", "<distance>1</distance>") + fn_oObject("a", "<distance>2</distance>"))));
    EXPECT_EQ(Get("a")->m_fDistance, 1.0f);
    const std::string oMore = fn_oFile(fn_oObject("a", "<distance>3</distance>") + fn_oObject("b"));
    // Called directly, because Load passes false for the last argument, the one that keeps the
    // templates already stored.
    ASSERT_TRUE(m_oContainer.fnLoadFromMemory(oMore.data(), oMore.size(), nullptr, &m_oData, true));
    EXPECT_EQ(Names(), "a,b");
    EXPECT_EQ(Get("a")->m_fDistance, 1.0f);
    ASSERT_TRUE(m_oContainer.fnLoadFromMemory(oMore.data(), oMore.size(), nullptr, &m_oData, false));
    EXPECT_EQ(Get("a")->m_fDistance, 3.0f);
}

// ---- skins ----

NiNode *fn_pkNamed(const char *_szName)
{
    // The node comes back as a plain pointer, so the caller has to take ownership of it, by a
    // NiNodePtr or by attaching it to a parent.
    NiNode *pkNode = new NiNode;
    pkNode->SetName(_szName);
    return pkNode;
}

// A child of the bank becomes a skin of a template when its name is the model name plus an
// optional suffix. The same suffix finds the matching begin piece: "wall_a" goes with "start_a",
// while "wall" and "wall_b" have no partner and keep a null begin piece.
TEST_F(TemplateTest, BankNodesBecomeSkinsWithTheirSuffixesAndBeginPieces)
{
    // Written out in full because fn_oObject would name the model "m_wall". The "post" template
    // does use that form, so its skin comes from the node "m_post".
    ASSERT_TRUE(Load(fn_oFile("<object><name>wall</name><model_name>wall</model_name><size>1</size><priority>1</priority>"
                              "<frequency_street>1</frequency_street><placement>continuous</placement>"
                              "<begin_object>start</begin_object></object>" +
                              fn_oObject("post"))));
    NiNodePtr spRoot = fn_pkNamed("bank");
    for (const char *szName : {"wall", "wall_a", "wall_b", "start_a", "m_post"})
        spRoot->AttachChild(fn_pkNamed(szName));
    spRoot->AttachChild(new NiNode); // no name: no skin
    // A camera can be attached to a node but is not a NiNode itself. Its name fits the wall model,
    // so the count of three walls shows that the type is checked as well as the name.
    NiCamera *pkNotANode = new NiCamera;
    pkNotANode->SetName("wall_c");
    spRoot->AttachChild(pkNotANode);
    ASSERT_TRUE(m_oContainer.fnBindSkins(spRoot, &m_oData, false));

    // The skin map is keyed by template name and not by node name, and holds several skins under
    // one key.
    auto oWalls = m_oContainer.m_oSkinMap.equal_range("wall");
    std::vector<std::string> vecSuffixes;
    for (auto o = oWalls.first; o != oWalls.second; ++o)
    {
        const RoadBorderObjectSkin &roSkin = *o->second;
        vecSuffixes.push_back(roSkin.m_szSuffix);
        EXPECT_EQ(roSkin.m_spBeginPiece != nullptr, roSkin.m_szSuffix == "_a") << roSkin.m_szNodeName;
        EXPECT_EQ(roSkin.m_spEndPiece, nullptr);
        EXPECT_EQ(std::string(roSkin.m_spNode->GetName()), roSkin.m_szNodeName);
        EXPECT_EQ(roSkin.m_iAudienceID, 0);
    }
    // Compared with the order, so the skins of a template must come out in the order in which
    // their nodes were attached to the bank.
    EXPECT_EQ(vecSuffixes, (std::vector<std::string>{"", "_a", "_b"}));
    EXPECT_EQ(m_oContainer.fnCountSkins("post"), 1u);
    EXPECT_TRUE(m_oData.m_AudienceGfxObjects.empty()) << "no audience template";
    // Appending binds again; without append the skins start over.
    ASSERT_TRUE(m_oContainer.fnBindSkins(spRoot, &m_oData, true));
    EXPECT_EQ(m_oContainer.fnCountSkins("wall"), 6u);
    ASSERT_TRUE(m_oContainer.fnBindSkins(spRoot, &m_oData, false));
    EXPECT_EQ(m_oContainer.fnCountSkins("wall"), 3u);
}

// ---- priorities, rows, groups ----

std::string fn_oPriorityFile(const std::vector<i32x> &_rveciPriorities)
{
    // Templates are named t0, t1 and so on after their position, so the walk text shows which
    // entry was visited. Name order equals position order up to t9, which is enough for these
    // cases.
    std::string oBody;
    for (size_t i = 0; i < _rveciPriorities.size(); i++)
        oBody += "<object><name>t" + std::to_string(i) + "</name><model_name>m</model_name><size>1</size><priority>" +
                 std::to_string(_rveciPriorities[i]) +
                 "</priority><frequency_street>1</frequency_street><placement>uniform</placement></object>";
    return fn_oFile(oBody);
}

struct SPriorityCase
{
    std::vector<i32x> m_veciPriorities;
    const char *m_szWalk;
};

// For priorities 1, 3, 3, 2 the walk gives t0, then t3 with 2, then t1 and t2, which share 3 and
// follow by name. Gaps are stepped over, as from 1 to 5. A walk need not reach all templates: for
// 0 and 1 it begins at 1 and t0 is never visited.
TEST_F(TemplateTest, PriorityWalkStartsAtOneAndClimbsInNameOrder)
{
    const SPriorityCase a_oCases[] = {
        {{1, 3, 3, 2}, "t0:1 t3:2 t1:3 t2:3"},
        {{0, 2}, "t0:0 t1:2"},
        {{0, 1}, "t1:1"},
        {{5, 1, 5, 7}, "t1:1 t0:5 t2:5 t3:7"},
        {{-3, 2}, "t1:2 t0:-3"},
        {{}, ""},
    };
    for (const SPriorityCase &roCase : a_oCases)
    {
        ASSERT_TRUE(Load(fn_oPriorityFile(roCase.m_veciPriorities)));
        std::string oWalk;
        for (auto o = m_oContainer.fnFirstByPriority(); o != m_oContainer.m_oTemplateMap.end(); o = m_oContainer.fnNextByPriority(o))
            oWalk += (oWalk.empty() ? "" : " ") + o->first + ":" + std::to_string(o->second->m_iPriority);
        EXPECT_EQ(oWalk, roCase.m_szWalk);
    }
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    // Stepping on from the end is reported once and gives the end again, so a caller's loop still
    // terminates.
    EXPECT_EQ(m_oContainer.fnNextByPriority(m_oContainer.m_oTemplateMap.end()), m_oContainer.m_oTemplateMap.end());
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1) << "Unvalid Iterator";
}

TEST_F(TemplateTest, RowsFollowTheAffinitiesOfTheAllowedRows)
{
    auto fn_oAff = [](const char *_szTag, const char *_szValue) {
        return std::string("<") + _szTag + ">" + _szValue + "</" + _szTag + ">";
    };
    // The border affinity is row 0 and rang_0 to rang_3 are rows 1 to 4. With three rows allowed,
    // "second" can stand in row 1 alone, since its other affinity belongs to row 4. That makes the
    // expected row certain, although the template names two.
    ASSERT_TRUE(Load(fn_oFile(fn_oObject("none") + fn_oObject("far", fn_oAff("affinity_rang_2", "1")) +
                              fn_oObject("edge", fn_oAff("affinity_rang_bord", "1")) +
                              fn_oObject("second", fn_oAff("affinity_rang_0", "1") + fn_oAff("affinity_rang_3", "4")) +
                              fn_oObject("noskin", fn_oAff("affinity_rang_bord", "1")))));
    NiNodePtr spRoot = fn_pkNamed("bank");
    for (const char *szName : {"m_none", "m_far", "m_edge", "m_second"})
        spRoot->AttachChild(fn_pkNamed(szName));
    ASSERT_TRUE(m_oContainer.fnBindSkins(spRoot, &m_oData, false));

    RoadBorderObjSelection oSelection;
    EXPECT_EQ(oSelection.fnGetNumRang(), 5u);
    // Five rows is the upper limit, matching the five affinities; asking for 7 leaves the count at
    // 5.
    oSelection.fnSetNumRang(7);
    EXPECT_EQ(oSelection.fnGetNumRang(), 5u);
    oSelection.fnSetNumRang(3);
    ASSERT_TRUE(oSelection.fnSelect(m_oContainer, false));
    std::string oNames;
    // Each entry reads name, row, number of skins. "none" has no affinity at all and is still
    // selected, with -1 as its row.
    for (const auto &ro : oSelection.m_oTemplateMap)
        oNames += ro.first + ":" + std::to_string(oSelection.fnGetRang(ro.first)) + ":" +
                  std::to_string(oSelection.fnCountSkins(ro.first)) + " ";
    // "far" stands only in row 3, beyond the three allowed; "noskin" has no skin.
    EXPECT_EQ(oNames, "edge:0:1 none:-1:1 second:1:1 ");

    // Rows stay for the selection's life, even when more rows become allowed.
    oSelection.fnSetNumRang(5);
    ASSERT_TRUE(oSelection.fnSelect(m_oContainer, false));
    // Row 4 is now allowed and "second" has the larger affinity there, yet it keeps the row 1
    // given by the first selection. "far" had no row before, so it gets row 3 now.
    EXPECT_EQ(oSelection.fnGetRang("second"), 1);
    EXPECT_EQ(oSelection.fnGetRang("far"), 3);
    EXPECT_EQ(oSelection.m_oTemplateMap.size(), 4u);
}

// Nine templates shrink to four: one of g0, g2, g4 and g6, one of g1, g3 and g5, the single member
// of "solo", and "alone", which has no group and is counted under the empty name. Which member of
// a group survives is left open.
TEST_F(TemplateTest, OneTemplatePerGroupIsKept)
{
    std::string oBody;
    for (i32x i = 0; i < 7; i++)
        oBody += fn_oObject(std::string("g").append(std::to_string(i)), i % 2 ? "<group>odd</group>" : "<group>even</group>");
    oBody += fn_oObject("alone") + fn_oObject("single", "<group>solo</group>");
    for (i32x iRun = 0; iRun < 20; iRun++)
    {
        // Loaded again in each run, because fnKeepOnePerGroup removes templates from the
        // container's own map and a second call would find nothing left to choose from.
        ASSERT_TRUE(Load(fn_oFile(oBody)));
        ASSERT_TRUE(m_oContainer.fnKeepOnePerGroup());
        std::map<std::string, i32x> mapGroups;
        for (const auto &ro : m_oContainer.m_oTemplateMap)
            mapGroups[ro.second->m_szGroup]++;
        EXPECT_EQ(mapGroups, (std::map<std::string, i32x>{{"", 1}, {"even", 1}, {"odd", 1}, {"solo", 1}}));
    }
}

// ---- offsets ----

struct SOffsetCase
{
    const char *m_szTags;
    f32x m_fStretch;
    f32x m_fFirst;
    f32x m_fGap;
};

// The first offset is the mode's start plus half the length when the pivot is in the center; an
// extremity pivot leaves that half out. So a distance of 6 gives 6 / 2 + 1 = 4, a half space of 3
// gives 1.5 + 1 = 2.5, and the fixed offset -0.5 gives 0.5, or -0.5 with the pivot at the
// extremity.
TEST_F(TemplateTest, OffsetsAndGapsOfEachMode)
{
    // The gap shares what the objects leave free. On a stretch of 10 with length 2 and space 1,
    // three objects fit and leave 4, so each gets 4 / 3. The case with length and space both 0 has
    // a step of zero and must still give a finite result.
    const SOffsetCase a_oCases[] = {
        // center: n = 2, (8 - 6) / 2 + 1 + 0.5
        {"<length>2</length><space>1</space><offset>center</offset>", 10.0f, 2.5f, 4.0f / 3.0f},
        {"<length>2</length><space>1</space><offset>center</offset><pivot_position>extremity</pivot_position>", 10.0f, 1.5f, 4.0f / 3.0f},
        // A stretch shorter than one object: n = 0, and the gap is the stretch.
        {"<length>4</length><space>1</space><offset>center</offset>", 3.0f, 2.0f, 3.0f},
        {"<length>0</length><space>0</space><offset>center</offset>", 3.0f, 1.5f, 3.0f},
        {"<length>2</length><distance>6</distance>", 10.0f, 4.0f, 0.0f},
        {"<length>2</length><space>3</space><offset>half_space</offset>", 10.0f, 2.5f, 3.0f},
        {"<length>2</length><offset>-0.5</offset>", 10.0f, 0.5f, 0.0f},
        {"<length>2</length><offset>-0.5</offset><pivot_position>extremity</pivot_position>", 1.0f, -0.5f, 1.0f},
    };
    for (const SOffsetCase &roCase : a_oCases)
    {
        ASSERT_TRUE(Load(fn_oFile(fn_oObject("a", roCase.m_szTags))));
        const RoadBorderObject &ro = *Get("a");
        // Compared with a few units of tolerance in the last place, because values such as 4 / 3
        // have no exact float form.
        EXPECT_FLOAT_EQ(ro.fnGetFirstOffset(roCase.m_fStretch), roCase.m_fFirst) << roCase.m_szTags;
        EXPECT_FLOAT_EQ(ro.fnGetGap(roCase.m_fStretch), roCase.m_fGap) << roCase.m_szTags;
    }
}

// A random offset is a draw from 0 to 1 times the distance, plus half the length: with 10 and 2 it
// starts at 1 and goes up to 11. The stretch of 50 does not enter into it.
TEST_F(TemplateTest, RandomOffsetDrawsFromTheTemplateModuleGenerator)
{
    ASSERT_TRUE(Load(fn_oFile(fn_oObject("a", "<length>2</length><distance>10</distance><offset>random</offset>"))));
    // The module's generator starts like one seeded with 1, so this twin yields the same sequence.
    // The two stay in step as long as loading takes no draw from the module's generator and each
    // offset takes exactly one.
    CRandomUnique oSame(1);
    for (i32x i = 0; i < 5; i++)
        EXPECT_FLOAT_EQ(Get("a")->fnGetFirstOffset(50.0f), oSame.m_fn_fRand01() * 10.0f + 1.0f);
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    // Creating the generator while one exists is reported but still carried out. The sequence
    // starts over, so the next offset uses the first draw of seed 1 again and not the sixth.
    RoadBorderObject::s_fn_vCreateRandom();
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1) << "unique random error";
    EXPECT_FLOAT_EQ(Get("a")->fnGetFirstOffset(50.0f), CRandomUnique(1).m_fn_fRand01() * 10.0f + 1.0f) << "replaced";
}

} // namespace
