// The border data holder (audience ids, spectators, the ".audience" cache entry, the audience
// controller's creation) and the template selector with its street selection.
#include "stagebuilder/RoadBorderData.h"
#include "basic/Assert.h"
#include "basic/Random.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiInit.h"
#include "gameframework/GFHardDriveCache.h"
#include "platform/Plat_Random.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/RoadBorderAudienceControler.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/tests/RoadFixture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>

namespace
{
using RoadFixture::CLogCapture;

// Works by parsing a small config text, so the level lands in the shared stage builder
// configuration and outlives the call. TearDown sets it back to 0 so that a test which raised it
// does not affect the next one.
void fn_vSetAudienceLevel(i32x _iLevel)
{
    const std::string oText = "<stagebuilder><generate audience=\"" + std::to_string(_iLevel) + "\"/></stagebuilder>";
    fn_vReadStageBuilderConfigText(oText.c_str(), oText.size());
}

// Returns a bare pointer that nothing holds yet. The callers here pass it straight to a NiNodePtr,
// a parent node, a skin or a model list, and a new caller must do the same.
NiNode *fn_pkNamed(const std::string &_roName)
{
    NiNode *pkNode = new NiNode;
    pkNode->SetName(_roName.c_str());
    return pkNode;
}

class BorderDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        fn_vAssertResetSites();
        // Both generators are static, so they are created anew for each test. Their draws then
        // start from a known point, which the replay tests below depend on.
        RoadBorderObject::s_fn_vCreateRandom();
        RoadBorderObjContainer::s_fn_vCreateRandom();
        // The fixture owns the cache and BlocManager gets a plain pointer to it, so the two must
        // be set and cleared together.
        m_poCache = std::make_unique<GFHardDriveCache>(m_oFolder.m_fn_oPath("Cache").c_str(), m_oFolder.m_fn_roGet().c_str(),
                                                       1u << 20);
        ASSERT_TRUE(m_poCache->Initialize());
        BlocManager::m_poHDCache = m_poCache.get();
    }
    void TearDown() override
    {
        // Cleared here because the cache is destroyed with the fixture, right after TearDown, and
        // the static pointer would otherwise dangle.
        BlocManager::m_poHDCache = nullptr;
        RoadBorderObject::s_fn_vDestroyRandom();
        RoadBorderObjContainer::s_fn_vDestroyRandom();
        // The current node is static as well. The controller test sets it, and a leftover would
        // break the check for null in a later run of that test.
        RoadBorderAudienceControler::s_fn_vSetCurrentNode(nullptr);
        fn_vSetAudienceLevel(0);
    }
    // Tests compare counts taken before and after a call, so reports made earlier, even by other
    // tests, do not matter.
    static ui32x s_fn_uiReportsSince(ui32x _uiBefore) { return fn_uiAssertGetReportCount() - _uiBefore; }
    // A container of templates from objects' texts, bound to nodes of the given names.
    static bool s_fn_bFill(RoadBorderObjContainer &_roContainer, RoadBorderData &_roData, const std::string &_roObjects,
                           const std::vector<std::string> &_rvecNodes)
    {
        // Works in two steps that cannot be swapped: the templates are read from the text, then
        // the bank's child nodes are matched to them by name. A node "spec_a" becomes a skin of
        // template "spec" with suffix "_a"; a template without a matching node stays without
        // skins.
        const std::string oFile = "<border_blocks>" + _roObjects + "</border_blocks>";
        if (!_roContainer.fnLoadFromMemory(oFile.data(), oFile.size(), nullptr, &_roData, false))
            return false;
        // The root is local, so once this returns the child nodes live on only through references
        // taken during the binding.
        NiNodePtr spRoot = fn_pkNamed("bank");
        for (const std::string &roName : _rvecNodes)
            spRoot->AttachChild(fn_pkNamed(roName));
        return _roContainer.fnBindSkins(spRoot, &_roData, false);
    }

    // Declared before the cache so that it is destroyed after it: members go in reverse order, and
    // the cache still has its folder while it shuts down.
    Test_CTempFolder m_oFolder;
    std::unique_ptr<GFHardDriveCache> m_poCache;
};

// Builds the text of one template. The default frequency "1" makes every street take it, so a test
// that does not care about chance gets a fixed result; extra tags go in just before the closing
// tag.
std::string fn_oObject(const std::string &_roName, const std::string &_roExtra = "",
                       const char *_szPlacement = "uniform", const char *_szFrequency = "1")
{
    return "<object><name>" + _roName + "</name><model_name>" + _roName + "</model_name><size>1</size><priority>1</priority>"
           "<frequency_street>" + _szFrequency + "</frequency_street><placement>" + _szPlacement + "</placement>" + _roExtra +
           "</object>";
}

// ---- audience ids and spectators ----

TEST_F(BorderDataTest, SkinSuffixesShareAudienceIdsInOrderOfFirstAppearance)
{
    RoadBorderData oData;
    RoadBorderObjContainer oContainer;
    ASSERT_TRUE(s_fn_bFill(oContainer, oData, fn_oObject("spec", "", "audience") + fn_oObject("fan", "", "audience") + fn_oObject("sign"),
                           {"spec_a", "spec_b", "fan_a", "sign_a"}));
    std::vector<i32x> vecIds;
    // The skin map can hold several skins under one template name, and entries with equal keys
    // keep their insertion order, so the ids come out in bank order.
    for (const char *szName : {"spec", "fan"})
    {
        auto oRange = oContainer.m_oSkinMap.equal_range(szName);
        for (auto o = oRange.first; o != oRange.second; ++o)
            vecIds.push_back(o->second->m_iAudienceID);
    }
    // Bank order: spec_a (0), spec_b (1), fan_a (shares "_a").
    EXPECT_EQ(vecIds, (std::vector<i32x>{0, 1, 0}));
    // One model is stored per id, taken from the first skin that brought the suffix. Id 0
    // therefore shows "spec_a", although "fan_a" has the same id.
    ASSERT_EQ(oData.m_AudienceGfxObjects.size(), 2u);
    EXPECT_STREQ(oData.m_AudienceGfxObjects[0]->GetName(), "spec_a");
    EXPECT_STREQ(oData.m_AudienceGfxObjects[1]->GetName(), "spec_b");
    EXPECT_EQ(oData.m_oAudienceIDs.size(), 2u);

    // Models out of step with the ids: reported, nothing stored.
    oData.m_AudienceGfxObjects.clear();
    RoadBorderObjectSkin oSkin(*oContainer.m_oTemplateMap["spec"]);
    oSkin.m_szSuffix = "_z";
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    // Two suffixes are still known, so "_z" gets id 2, but the model list is now empty. Adding the
    // model would put it at index 0, where id 2 would not find it; an id must equal the index of
    // its model.
    EXPECT_EQ(oData.fnGetAudienceID(&oSkin), 2);
    EXPECT_EQ(s_fn_uiReportsSince(uiBefore), 1u);
    EXPECT_TRUE(oData.m_AudienceGfxObjects.empty());
}

TEST_F(BorderDataTest, RandomSpectatorsNeedASpeciesAndDrawFromTheRunTimeGenerator)
{
    RoadBorderData oData;
    const NiPoint3 kAt(1.0f, 2.0f, 3.0f);
    NiMatrix3 kTurn;
    kTurn.MakeZRotation(0.5f);
    ui32x uiBefore = fn_uiAssertGetReportCount();
    // With no models there is no valid index to draw, so the call gives one report and adds no
    // record.
    oData.fnAddRandomSpectator(kAt, kTurn);
    EXPECT_TRUE(oData.m_vecAudience.empty());
    EXPECT_EQ(s_fn_uiReportsSince(uiBefore), 1u);

    for (i32x i = 0; i < 3; i++)
        oData.m_AudienceGfxObjects.push_back(fn_pkNamed("s" + std::to_string(i)));
    // The expected models are drawn first from seed 7, then the same seed is set again for the
    // real calls. The match holds only if each call takes exactly one number from the platform
    // generator and reduces it modulo the 3 models.
    Plat_fn_vSrand(7);
    std::vector<ui32x> vecExpected;
    for (i32x i = 0; i < 6; i++)
        vecExpected.push_back(ui32x(Plat_fn_iRand()) % 3);
    Plat_fn_vSrand(7);
    for (i32x i = 0; i < 6; i++)
        oData.fnAddRandomSpectator(kAt, kTurn);
    ASSERT_EQ(oData.m_vecAudience.size(), 6u);
    for (i32x i = 0; i < 6; i++)
    {
        EXPECT_EQ(oData.m_vecAudience[i].m_uiModel, vecExpected[i]);
        EXPECT_EQ(oData.m_vecAudience[i].fnGetPosition(), kAt);
        EXPECT_EQ(oData.m_vecAudience[i].fnGetRotation(), kTurn);
        // The placement has 13 floats: 0 to 8 for the rotation, 9 to 11 for the position, and this
        // last one, which is 1.
        EXPECT_EQ(oData.m_vecAudience[i].m_a_fPlacement[12], 1.0f);
    }
}

// ---- the ".audience" cache entry ----

TEST_F(BorderDataTest, SavedRecordsAre56LittleEndianBytesAndReadBackEqual)
{
    RoadBorderData oData;
    oData.m_AudienceGfxObjects = {fn_pkNamed("a"), fn_pkNamed("b"), fn_pkNamed("c")};
    NiMatrix3 kTurn;
    kTurn.MakeZRotation(1.25f);
    EXPECT_EQ(oData.fnAddSpectator(2, NiPoint3(10.5f, -4.0f, 0.25f), kTurn), 1);
    oData.fnAddSpectator(0, NiPoint3(1.0f, 2.0f, 3.0f), NiMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    ASSERT_TRUE(oData.fnSaveAudience("sig.stage.xml.audience"));

    ui32x uiSize = 0;
    // Read hands over a new array that the caller must free, hence the unique_ptr, and gives the
    // length through uiSize.
    std::unique_ptr<ui8x[]> a_ucRaw(m_poCache->Read("sig.stage.xml.audience", uiSize));
    ASSERT_EQ(uiSize, 112u);
    // Puts the word together from single bytes, lowest first, so the check is on the stored byte
    // order and does not depend on the machine's own.
    auto fn_uiWord = [&](ui32x _uiOffset) {
        return ui32x(a_ucRaw[_uiOffset]) | ui32x(a_ucRaw[_uiOffset + 1]) << 8 | ui32x(a_ucRaw[_uiOffset + 2]) << 16 |
               ui32x(a_ucRaw[_uiOffset + 3]) << 24;
    };
    auto fn_fWord = [&](ui32x _uiOffset) {
        const ui32x uiBits = fn_uiWord(_uiOffset);
        f32x fValue;
        // Copying the bits is the defined way to view them as a float; a pointer cast would break
        // the aliasing rules.
        std::memcpy(&fValue, &uiBits, 4);
        return fValue;
    };
    EXPECT_EQ(fn_uiWord(0), 2u);
    // The rotation follows the 4-byte model index, row by row. Entry (1, 2) is at 4 + 4 * (3 + 2)
    // = 24, and the last one ends at byte 40, where the position starts.
    for (ui32x r = 0; r < 3; r++)
        for (ui32x c = 0; c < 3; c++)
            EXPECT_EQ(fn_fWord(4 + 4 * (3 * r + c)), kTurn.GetEntry(r, c));
    EXPECT_EQ(fn_fWord(40), 10.5f);
    EXPECT_EQ(fn_fWord(44), -4.0f);
    EXPECT_EQ(fn_fWord(48), 0.25f);
    EXPECT_EQ(fn_fWord(52), 1.0f);
    // The second record starts right at byte 56, with no header or gap between records. Its z is
    // at 56 + 48 = 104.
    EXPECT_EQ(fn_uiWord(56), 0u);
    EXPECT_EQ(fn_fWord(56 + 48), 3.0f);

    RoadBorderData oLoaded;
    // The loading side needs its models first, because species are wrapped into their number. With
    // three of them, species 2 stays 2 and the bytes can match.
    oLoaded.m_AudienceGfxObjects = {fn_pkNamed("a"), fn_pkNamed("b"), fn_pkNamed("c")};
    ASSERT_TRUE(oLoaded.fnLoadAudience("sig.stage.xml.audience"));
    ASSERT_EQ(oLoaded.m_vecAudience.size(), 2u);
    // A byte comparison is valid here because a record is one 4-byte index and 13 floats, 4 + 52 =
    // 56 bytes, which leaves no room for padding.
    EXPECT_EQ(std::memcmp(oLoaded.m_vecAudience.data(), oData.m_vecAudience.data(), 112), 0);
}

// One cache entry to write and what loading it must give: the entry's size, the species put in its
// records, the number of models in the holder, then the expected result and record count.
struct SCacheCase
{
    ui32x m_uiBytes;
    i32x m_iSpecies;
    ui32x m_uiModels;
    bool m_bLoaded;
    ui32x m_uiRecords;
};

TEST_F(BorderDataTest, CachedEntriesGiveWholeRecordsWithSpeciesWrappedIntoTheModels)
{
    // 130 bytes are two records and 18 left over, which are dropped. Species 7 becomes 7 % 3 = 1,
    // and -1 is stored as 4294967295, which becomes 0. An entry of 55 bytes holds no whole record
    // but still loads, with an empty result. Without models there is nothing to wrap into, so
    // loading fails.
    const SCacheCase a_oCases[] = {
        {112, 0, 3, true, 2}, {130, 0, 3, true, 2}, {112, 7, 3, true, 2}, {112, -1, 3, true, 2},
        {55, 0, 3, true, 0},  {112, 1, 0, false, 0},
    };
    for (const SCacheCase &roCase : a_oCases)
    {
        std::string oBytes(roCase.m_uiBytes, '\0');
        // Writes whole records only; any tail stays zero bytes. For 55 bytes the loop does not run
        // at all.
        for (size_t uiAt = 0; uiAt + 56 <= oBytes.size(); uiAt += 56)
        {
            SAudienceRecord oRecord = fn_oMakeAudienceRecord(ui32x(roCase.m_iSpecies), NiPoint3(1.0f, 2.0f, 3.0f),
                                                             NiMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1));
            std::memcpy(&oBytes[uiAt], &oRecord, 56);
        }
        ASSERT_TRUE(m_poCache->Write("case.audience", oBytes.data(), ui32x(oBytes.size())));
        RoadBorderData oData;
        for (ui32x i = 0; i < roCase.m_uiModels; i++)
            oData.m_AudienceGfxObjects.push_back(fn_pkNamed("m"));
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        EXPECT_EQ(oData.fnLoadAudience("case.audience"), roCase.m_bLoaded) << roCase.m_uiBytes << " " << roCase.m_iSpecies;
        EXPECT_EQ(oData.m_vecAudience.size(), roCase.m_uiRecords);
        EXPECT_EQ(s_fn_uiReportsSince(uiBefore), roCase.m_uiModels == 0 ? 1u : 0u) << "no species: reported";
        // Holds for every loaded record, since the species is later used as an index into the
        // models.
        for (const SAudienceRecord &roRecord : oData.m_vecAudience)
            EXPECT_LT(roRecord.m_uiModel, roCase.m_uiModels);
        if (roCase.m_iSpecies == 7)
        {
            EXPECT_EQ(oData.m_vecAudience[0].m_uiModel, 1u);
        }
    }

    // A missing entry, or one holding a non-finite number, leaves the records alone.
    RoadBorderData oData;
    oData.m_AudienceGfxObjects.push_back(fn_pkNamed("m"));
    // This record is the witness: both failed loads below must leave it as it is, so an entry has
    // to be checked in full before the old records are replaced.
    oData.fnAddSpectator(0, NiPoint3(5.0f, 5.0f, 5.0f), NiMatrix3());
    EXPECT_FALSE(oData.fnLoadAudience("absent.audience"));
    // The size is right and the species valid, so the infinite x alone makes the load fail.
    SAudienceRecord oBad = fn_oMakeAudienceRecord(0, NiPoint3(std::numeric_limits<f32x>::infinity(), 0.0f, 0.0f), NiMatrix3());
    ASSERT_TRUE(m_poCache->Write("bad.audience", &oBad, 56));
    EXPECT_FALSE(oData.fnLoadAudience("bad.audience"));
    ASSERT_EQ(oData.m_vecAudience.size(), 1u);
    EXPECT_EQ(oData.m_vecAudience[0].fnGetPosition(), NiPoint3(5.0f, 5.0f, 5.0f));
}

TEST_F(BorderDataTest, TakingTheAudienceLeavesAnEmptyHolder)
{
    RoadBorderData oData;
    // The braces matter: with round brackets after RoadBorderObject this line would declare a
    // function instead of a skin.
    RoadBorderObjectSkin oSkin(RoadBorderObject{});
    oSkin.m_szSuffix = "_a";
    oSkin.m_spNode = fn_pkNamed("s_a");
    EXPECT_EQ(oData.fnGetAudienceID(&oSkin), 0);
    oData.fnAddSpectator(0, NiPoint3(), NiMatrix3());
    // The caller owns what is handed over, models and records together, so that the model indices
    // in the records stay valid.
    std::unique_ptr<RoadBorderAudienceData> poData(oData.fnTakeAudienceData());
    EXPECT_EQ(poData->m_AudienceGfxObjects.size(), 1u);
    EXPECT_EQ(poData->m_vecAudience.size(), 1u);
    EXPECT_TRUE(oData.m_AudienceGfxObjects.empty());
    EXPECT_TRUE(oData.m_vecAudience.empty());
    EXPECT_TRUE(oData.m_oAudienceIDs.empty());
    oSkin.m_szSuffix = "_b";
    // The suffix map must be emptied along with the models. If "_a" were remembered, "_b" would
    // get id 1 while the model list starts again at 0.
    EXPECT_EQ(oData.fnGetAudienceID(&oSkin), 0) << "ids start over";
}

TEST_F(BorderDataTest, StageFiguresAndTheLogSection)
{
    RoadBorderData oData;
    EXPECT_EQ(oData.m_fDensityFactor, 1.0f);
    EXPECT_EQ(oData.m_fAudienceLevelFactor, 5.0f);
    EXPECT_EQ(oData.m_iGoodWeather, 1);
    EXPECT_EQ(oData.m_iCircuit, 0);
    // Without a stage the answer is plain false, so the question may be asked before the stage is
    // set.
    EXPECT_FALSE(oData.fnHasFinishKind());
    StageDataPtr spStage = new StageData;
    spStage->m_vecProfileLength = {0.0f, 500.0f, 1200.0f};
    spStage->m_iFinishKind = 2;
    spStage->m_iStartKind = 1;
    oData.m_poStage = spStage;
    EXPECT_TRUE(oData.fnHasFinishKind());
    EXPECT_EQ(oData.fnGetLeadIn(), spStage->fnGetCircuitLeadIn());
    // The end is the last profile length less the lead-out. This first call also fixes the value
    // for the holder's lifetime.
    EXPECT_EQ(oData.fnGetEndDistance(), 1200.0f - spStage->fnGetCircuitLeadOut());
    // Changing the stage afterwards has no effect on the end distance: it still counts from 1200,
    // not 9000. A holder must therefore not ask before the stage's profile is complete.
    spStage->m_vecProfileLength.back() = 9000.0f;
    EXPECT_EQ(oData.fnGetEndDistance(), 1200.0f - spStage->fnGetCircuitLeadOut()) << "kept from the first use";

    oData.m_iRoadBuildTime = 30;
    oData.m_iIntersectionBuildTime = 12;
    // Accepted although the holder has no models, which is why the log below counts one audience
    // object but no skins. The total of 42 ms is the sum 30 + 12.
    oData.fnAddSpectator(0, NiPoint3(), NiMatrix3());
    CLogCapture oLog;
    oData.fnLogTimes();
    EXPECT_TRUE(oLog.Has("Border objects info."));
    EXPECT_TRUE(oLog.Has("Total time to build border objects: 42 ms"));
    EXPECT_TRUE(oLog.Has("Time to build road border objects: 30 ms"));
    EXPECT_TRUE(oLog.Has("Time to build intersection border objects: 12 ms"));
    EXPECT_TRUE(oLog.Has("Number of Audience object: 1"));
    EXPECT_TRUE(oLog.Has("Number of Audience skins: 0"));
    // spStage was declared after oData and so is destroyed first; the holder lets go of the stage
    // before that happens.
    oData.m_poStage = nullptr;
}

TEST_F(BorderDataTest, NoAudienceSwitchNoControllerNorNode)
{
    RoadBorderData oData;
    oData.m_AudienceGfxObjects.push_back(fn_pkNamed("s_a"));
    oData.fnAddSpectator(0, NiPoint3(1.0f, 1.0f, 0.0f), NiMatrix3());
    NiNodePtr spParent = fn_pkNamed("stage");
    fn_vSetAudienceLevel(0);
    // At level 0 the call returns before touching anything: no node under the parent, no current
    // node, and the records are not taken.
    EXPECT_EQ(oData.fnCreateAudienceController(spParent, nullptr).GetRaw(), nullptr);
    EXPECT_EQ(spParent->GetChildCount(), 0u);
    EXPECT_EQ(RoadBorderAudienceControler::s_fn_pkGetCurrentNode(), nullptr);
    EXPECT_EQ(oData.m_vecAudience.size(), 1u) << "the data stay with the holder";

    fn_vSetAudienceLevel(1);
    NiCameraPtr spCamera = new NiCamera;
    RoadBorderAudienceControlerPtr spController = oData.fnCreateAudienceController(spParent, spCamera);
    ASSERT_NE(spController.GetRaw(), nullptr);
    // The new node is found through the parent, which shows that it was attached there. Node and
    // controller must point at each other, and the node must also be the static current one.
    NiAVObject *pkNode = spParent->FindByName("AudienceControlerNode");
    ASSERT_NE(pkNode, nullptr);
    EXPECT_EQ(RoadBorderAudienceControler::s_fn_pkGetCurrentNode(), pkNode);
    EXPECT_EQ(spController->GetTarget(), pkNode);
    EXPECT_EQ(pkNode->GetControllerHead(), spController.GetRaw());
    EXPECT_EQ(spController->m_spCamera.GetRaw(), spCamera.GetRaw());
    // The record has moved into the controller's quad tree, so the holder is left empty and cannot
    // supply a second controller with the same audience.
    EXPECT_EQ(spController->fnGetQuadTree()->m_vecAudience.size(), 1u);
    EXPECT_TRUE(oData.m_vecAudience.empty());
    // Unhooks the controller from its node before the local pointers let go of both.
    spController->SetTarget(nullptr);
}

// ---- street selection and selector ----

TEST_F(BorderDataTest, FrequencyStreetDecidesWhetherARoadTakesTheTemplate)
{
    RoadBorderData oData;
    RoadBorderObjContainer oContainer;
    // Three frequencies are tried, plus "bare", which has frequency 1 but no node in the bank and
    // therefore no skin.
    ASSERT_TRUE(s_fn_bFill(oContainer, oData,
                           fn_oObject("never", "", "uniform", "0") + fn_oObject("always", "", "uniform", "1") +
                               fn_oObject("half", "", "uniform", "0.5") + fn_oObject("bare", "", "uniform", "1"),
                           {"never_a", "always_a", "half_a"}));
    RoadBorderStreetSelection oStreet;
    i32x iHalf = 0;
    for (i32x i = 0; i < 200; i++)
    {
        // The same selection object is filled again and again, so each fill must drop what the one
        // before left; otherwise "half" would stay in after its first success.
        ASSERT_TRUE(oStreet.fnFill(&oContainer, false));
        EXPECT_EQ(oStreet.m_oTemplateMap.count("never"), 0u);
        EXPECT_EQ(oStreet.m_oTemplateMap.count("always"), 1u);
        EXPECT_EQ(oStreet.m_oTemplateMap.count("bare"), 0u) << "no skin";
        iHalf += i32x(oStreet.m_oTemplateMap.count("half"));
    }
    // About 100 of 200 fills are expected, with a standard deviation near 7, so the bounds are
    // more than five deviations away. The generator also starts afresh in SetUp, so the count does
    // not vary between runs.
    EXPECT_GT(iHalf, 60);
    EXPECT_LT(iHalf, 140);
    EXPECT_FALSE(oStreet.fnFill(nullptr, false));
}

// A setting for skins per street, kept as text because "max" is allowed too, and the number of the
// five skins that must remain.
struct SSkinsCase
{
    const char *m_szPerStreet;
    ui32x m_uiKept;
};

TEST_F(BorderDataTest, SkinsPerStreetKeepsThatManyDistinctSkinsInContainerOrder)
{
    // A number up to 5 is taken as it is and 7 is cut to the five skins there are. "max" and
    // negative numbers set no limit.
    const SSkinsCase a_oCases[] = {{"2", 2}, {"1", 1}, {"4", 4}, {"5", 5}, {"7", 5}, {"max", 5}, {"-1", 5}, {"-3", 5}};
    for (const SSkinsCase &roCase : a_oCases)
    {
        RoadBorderData oData;
        RoadBorderObjContainer oContainer;
        ASSERT_TRUE(s_fn_bFill(oContainer, oData,
                               fn_oObject("post", std::string("<skins_per_street>") + roCase.m_szPerStreet + "</skins_per_street>"),
                               {"post_1", "post_2", "post_3", "post_4", "post_5"}));
        RoadBorderStreetSelection oStreet;
        // Filled ten times because the skins kept may differ from one fill to the next, while
        // their number, order and distinctness must not.
        for (i32x iRun = 0; iRun < 10; iRun++)
        {
            ASSERT_TRUE(oStreet.fnFill(&oContainer, false));
            std::vector<std::string> vecSuffixes;
            for (const auto &ro : oStreet.m_oSkinMap)
                vecSuffixes.push_back(ro.second->m_szSuffix);
            EXPECT_EQ(vecSuffixes.size(), roCase.m_uiKept) << roCase.m_szPerStreet;
            // The suffixes run from "_1" to "_5" in bank order, so sorted suffixes mean that
            // picking a subset did not reorder the skins.
            EXPECT_TRUE(std::is_sorted(vecSuffixes.begin(), vecSuffixes.end()));
            EXPECT_EQ(std::set<std::string>(vecSuffixes.begin(), vecSuffixes.end()).size(), vecSuffixes.size());
        }
    }
    RoadBorderData oData;
    RoadBorderObjContainer oContainer;
    ASSERT_TRUE(s_fn_bFill(oContainer, oData, fn_oObject("post", "<skins_per_street>0</skins_per_street>"), {"post_1"}));
    RoadBorderStreetSelection oStreet;
    // The fill itself still succeeds. A limit of 0 leaves the template out altogether, so a street
    // never holds a template without skins.
    ASSERT_TRUE(oStreet.fnFill(&oContainer, false));
    EXPECT_TRUE(oStreet.m_oTemplateMap.empty()) << "no skin per street: not taken";
}

TEST_F(BorderDataTest, OneSideTemplatesGetASideFromTheDrawsParity)
{
    RoadBorderData oData;
    RoadBorderObjContainer oContainer;
    ASSERT_TRUE(s_fn_bFill(oContainer, oData, fn_oObject("lamp", "<constraint>one_side</constraint>"), {"lamp_a"}));
    // A second generator with the same seed as the container's, used to foresee its draws. It
    // stays in step only while a fill draws exactly two numbers here: one for the frequency, then
    // one for the side. A further draw in the fill would break this test.
    CRandomUnique oReplay(1);
    RoadBorderStreetSelection oStreet;
    std::set<i32x> setSides;
    for (i32x i = 0; i < 30; i++)
    {
        ASSERT_TRUE(oStreet.fnFill(&oContainer, false));
        (void)oReplay.m_fn_fRand01();
        // An odd draw gives side 1, an even one side 2.
        const i32x iExpected = (oReplay.m_fn_uiRandRaw() & 1) ? 1 : 2;
        // The side is read from the container, not from the street: both refer to the same
        // template object, so each new fill overwrites the side that the previous street was
        // given.
        EXPECT_EQ(oContainer.m_oTemplateMap["lamp"]->m_iSide, iExpected) << "shared with the container";
        setSides.insert(iExpected);
    }
    EXPECT_EQ(setSides, (std::set<i32x>{1, 2}));
}

// Sets up six containers, one per kind, that differ only in their "kind0" to "kind5" template.
// That template tells which container a selection came from, while the shared ones show what is
// kept when the kind changes.
class SelectorTest : public BorderDataTest
{
protected:
    void SetUp() override
    {
        BorderDataTest::SetUp();
        for (i32x k = 0; k < 6; k++)
        {
            // "edge" has weight for every row, so its row is a real draw. "lamp" needs a side and
            // one of three skins, the signs compete within a group, and "maybe" is taken about
            // half the time.
            const std::string oObjects =
                fn_oObject("edge", "<affinity_rang_bord>1</affinity_rang_bord><affinity_rang_0>1</affinity_rang_0>"
                                   "<affinity_rang_1>1</affinity_rang_1><affinity_rang_2>1</affinity_rang_2><affinity_rang_3>1</affinity_rang_3>") +
                fn_oObject("lamp", "<constraint>one_side</constraint><skins_per_street>1</skins_per_street>") +
                fn_oObject("sign_a", "<group>signs</group>") + fn_oObject("sign_b", "<group>signs</group>") +
                fn_oObject("sign_c", "<group>signs</group>") + fn_oObject("maybe", "<offset>random</offset><distance>4</distance>", "uniform", "0.5") +
                fn_oObject("kind" + std::to_string(k));
            ASSERT_TRUE(s_fn_bFill(m_a6_oContainers[k], m_oData, oObjects,
                                   {"edge_1", "edge_2", "lamp_1", "lamp_2", "lamp_3", "sign_a1", "sign_b1", "sign_c1", "maybe_1",
                                    "kind" + std::to_string(k)}));
        }
        // The selector gets plain pointers to the fixture's containers, so these must outlive it.
        for (i32x k = 0; k < 6; k++)
            m_oSelector.m_a6_poContainers[k] = &m_a6_oContainers[k];
    }
    // Everything a selection decided, as text.
    static std::string s_fn_oDescribe(const RoadBorderObjSelection *_poSelection)
    {
        if (!_poSelection)
            return "null";
        std::string o;
        // Writes name, row and side of each template, then the skins' node names. Equal texts
        // therefore mean that all the drawn choices agree.
        for (const auto &ro : _poSelection->m_oTemplateMap)
            o += ro.first + "/" + std::to_string(_poSelection->fnGetRang(ro.first)) + "/" + std::to_string(ro.second->m_iSide) + " ";
        for (const auto &ro : _poSelection->m_oSkinMap)
            o += ro.second->m_szNodeName + " ";
        return o;
    }
    RoadBorderData m_oData;
    RoadBorderObjContainer m_a6_oContainers[6];
    RoadBorderSelector m_oSelector;
};

TEST_F(SelectorTest, TheSameKindDrawsOnceAndRowsStayWhenTheKindChanges)
{
    // The valid kinds are 0 to 5, so 6 stands for nothing selected yet and the first call cannot
    // be mistaken for a repeat.
    EXPECT_EQ(m_oSelector.m_iCurrentKind, 6);
    RoadBorderObjSelection *poFirst = m_oSelector.fnSelect(3);
    ASSERT_NE(poFirst, nullptr);
    EXPECT_EQ(poFirst->fnGetNumRang(), 3u);
    const i32x iEdgeRow = poFirst->fnGetRang("edge");
    EXPECT_GE(iEdgeRow, 0);
    EXPECT_LT(iEdgeRow, 3);
    const std::string oFirst = s_fn_oDescribe(poFirst);
    EXPECT_EQ(m_oSelector.fnSelect(3), poFirst);
    EXPECT_EQ(s_fn_oDescribe(poFirst), oFirst);
    {
        // The generator stands where one draw left it: a second selector's first draw after
        // a fresh start and one selection of kind 3 gives the same next value.
        const ui32x uiNext = RoadBorderObjContainer::m_poRandom->m_fn_uiRandRaw();
        // Only the containers' generator is restarted, and the second selector must still arrive
        // at the same text as the first.
        RoadBorderObjContainer::s_fn_vDestroyRandom();
        RoadBorderObjContainer::s_fn_vCreateRandom();
        RoadBorderSelector oOther;
        for (i32x k = 0; k < 6; k++)
            oOther.m_a6_poContainers[k] = &m_a6_oContainers[k];
        EXPECT_EQ(s_fn_oDescribe(oOther.fnSelect(3)), oFirst);
        EXPECT_EQ(RoadBorderObjContainer::m_poRandom->m_fn_uiRandRaw(), uiNext) << "asking again drew nothing";
    }

    // The selector has one selection object and refills it. An earlier pointer stays valid, but
    // its contents change with every new kind.
    EXPECT_EQ(m_oSelector.fnSelect(0), poFirst);
    EXPECT_EQ(poFirst->fnGetNumRang(), 5u);
    EXPECT_EQ(poFirst->fnGetRang("edge"), iEdgeRow) << "kept from the first draw";
    EXPECT_EQ(poFirst->m_oTemplateMap.count("kind0"), 1u);
    EXPECT_EQ(poFirst->m_oTemplateMap.count("kind3"), 0u);
    ASSERT_NE(m_oSelector.fnSelect(3), nullptr);
    EXPECT_EQ(poFirst->fnGetRang("edge"), iEdgeRow);
    EXPECT_EQ(poFirst->fnGetNumRang(), 3u);

    // A kind of one row still takes the template (its row 0 has weight) and keeps its row.
    ASSERT_NE(m_oSelector.fnSelect(1), nullptr);
    EXPECT_EQ(poFirst->fnGetNumRang(), 1u);
    EXPECT_EQ(poFirst->m_oTemplateMap.count("edge"), 1u);
    // The kept row is not cut to the new number of rows: "edge" may be in row 2 while this kind
    // has just one. Code that uses the row must compare it with fnGetNumRang.
    EXPECT_EQ(poFirst->fnGetRang("edge"), iEdgeRow);
    EXPECT_EQ(m_oSelector.fnSelect(-1), nullptr);
    EXPECT_EQ(m_oSelector.fnSelect(6), nullptr);
    // A kind outside 0 to 5 gives null and leaves the last valid selection current.
    EXPECT_EQ(m_oSelector.m_iCurrentKind, 1);
}

TEST_F(SelectorTest, EachSelectionKeepsOneTemplatePerGroupAndOneLampSkin)
{
    for (i32x k = 0; k < 6; k++)
    {
        // A new selector for each kind, so nothing is carried over and every pass makes its own
        // draws.
        RoadBorderSelector oSelector;
        for (i32x i = 0; i < 6; i++)
            oSelector.m_a6_poContainers[i] = &m_a6_oContainers[i];
        RoadBorderObjSelection *poSelection = oSelector.fnSelect(k);
        ASSERT_NE(poSelection, nullptr);
        i32x iSigns = 0;
        for (const auto &ro : poSelection->m_oTemplateMap)
            iSigns += ro.second->m_szGroup == "signs" ? 1 : 0;
        EXPECT_EQ(iSigns, 1);
        // One of the three lamp skins is kept because of its limit, while "edge" has no limit and
        // keeps both of its skins.
        EXPECT_EQ(poSelection->fnCountSkins("lamp"), 1u);
        EXPECT_EQ(poSelection->fnCountSkins("edge"), 2u);
        // 0 means that no side was given, which must not happen to a one-sided template.
        EXPECT_NE(poSelection->m_oTemplateMap.at("lamp")->m_iSide, 0);
    }
    // The group rule thinned the street selection, not the stage's containers.
    EXPECT_EQ(m_a6_oContainers[0].m_oTemplateMap.size(), 7u);
}

TEST_F(SelectorTest, FreshGeneratorsGiveTheSameSelections)
{
    // Restarts both generators, then plays four roads and returns all their choices as one text.
    // The containers are not rebuilt, so sides left in the shared templates by an earlier run must
    // not influence the result.
    auto fn_oRun = [this]() {
        RoadBorderObject::s_fn_vDestroyRandom();
        RoadBorderObjContainer::s_fn_vDestroyRandom();
        RoadBorderObject::s_fn_vCreateRandom();
        RoadBorderObjContainer::s_fn_vCreateRandom();
        std::string o;
        for (i32x iRoad = 0; iRoad < 4; iRoad++)
        {
            RoadBorderSelector oSelector;
            for (i32x i = 0; i < 6; i++)
                oSelector.m_a6_poContainers[i] = &m_a6_oContainers[i];
            // Returns to kind 3 after others, so refilling for an earlier kind is covered as well
            // as first selections.
            for (i32x k : {3, 0, 5, 3, 1})
                o += s_fn_oDescribe(oSelector.fnSelect(k)) + "| ";
            // Adds the first offsets to the text. "maybe" has a random offset, so these draws must
            // repeat too, not just the selection's.
            for (const auto &ro : m_a6_oContainers[2].m_oTemplateMap)
                o += std::to_string(ro.second->fnGetFirstOffset(25.0f)) + " ";
        }
        return o;
    };
    const std::string oFirst = fn_oRun();
    EXPECT_EQ(fn_oRun(), oFirst);
    // Guards against an empty success: two runs that selected nothing would also be equal.
    EXPECT_NE(oFirst.find("lamp"), std::string::npos);
}

} // namespace
