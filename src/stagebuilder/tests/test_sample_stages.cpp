// Every stage of the sample world built with every switch of the sample content on, headless:
// no assertion report, and the scene the build leaves (sun, sky, stage, terrain, junctions,
// forests, clouds where the terrain reaches the snow band, sea where the stage asks for it,
// isolated buildings and podium). Each stage is built once and every case is checked on it.
// Then one build with a camera on a headless device, drawn from "TopView"; the terrain's layers
// path with a "LandscapeLayers" shader of our own; repeated builds alike, cold and cached.
#include "stagebuilder/tests/RoadFixture.h"
#include "stagebuilder/tests/StageBuildFixture.h"
#include "engine/binaryshader/NSBShaderLib.h"
#include "engine/binaryshader/tests/NSBTestFiles.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "engine/main/NiAccumulators.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiTexturingProperty.h"
#include "stagebuilder/ForestController.h"
#include "stagebuilder/ForestTreeGroup.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/LandscapeConstraint.h"
#include "stagebuilder/RoadBorderAudienceControler.h"
#include "stagebuilder/StageSceneWalks.h"
#include "stagebuilder/ZV_ShaderLib.h"
#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace StageBuildFixture;

namespace
{
// Records every assertion and warning report of a scope, with its log line.
class CAssertRecorder
{
public:
    CAssertRecorder() : m_uiBefore((fn_vAssertResetSites(), fn_uiAssertGetReportCount())) {}
    ui32x Count() const { return fn_uiAssertGetReportCount() - m_uiBefore; }
    std::string Lines() const
    {
        std::string oLines;
        size_t uiAt = 0;
        while ((uiAt = m_oLog.m_oText.find(" ! ", uiAt)) != std::string::npos)
        {
            const size_t uiStart = m_oLog.m_oText.rfind('\n', uiAt);
            const size_t uiEnd = m_oLog.m_oText.find('\n', uiAt);
            oLines += m_oLog.m_oText.substr(uiStart == std::string::npos ? 0 : uiStart + 1,
                                            uiEnd == std::string::npos ? std::string::npos : uiEnd - uiStart) ;
            uiAt = uiEnd == std::string::npos ? m_oLog.m_oText.size() : uiEnd;
        }
        return oLines;
    }
    ui32x Occurrences(const std::string &_roText) const
    {
        ui32x ui = 0;
        for (size_t uiAt = m_oLog.m_oText.find(_roText); uiAt != std::string::npos; uiAt = m_oLog.m_oText.find(_roText, uiAt + 1))
            ++ui;
        return ui;
    }
    RoadFixture::CLogCapture m_oLog;

private:
    ui32x m_uiBefore;
};

std::vector<std::string> fn_vecSampleStages()
{
    std::vector<std::string> vecStages;
    for (const auto &roEntry : std::filesystem::directory_iterator(std::filesystem::path(ZV_CONTENT_DIR) / "ZV_Stages"))
        if (roEntry.is_regular_file() && roEntry.path().extension() == ".xml")
            vecStages.push_back(roEntry.path().filename().string());
    std::sort(vecStages.begin(), vecStages.end());
    return vecStages;
}

// The sample world with the rest of what a build with every switch on reads (the terrain's
// detail and cloud pictures, the shader library), the sample content's own switches, and the
// stage shader library loaded first, as the program does.
class CContentWorld : public CSampleWorld
{
public:
    // _roExtraShader: the name of a binary shader of our own written into the library first.
    explicit CContentWorld(const std::string &_roExtraShader = "")
    {
        namespace fs = std::filesystem;
        for (const char *szFolder : {"StageEditor", "Shaders"})
            fs::copy(fs::path(ZV_CONTENT_DIR) / szFolder, fs::path(m_oFolder.m_fn_oPath(szFolder)), fs::copy_options::recursive);
        fn_vWrite(m_oFolder.m_fn_oPath("Blocs/config/StageBuilder.xml"),
                  fn_oRead(std::string(ZV_CONTENT_DIR) + "/Blocs/config/StageBuilder.xml"));
        if (!_roExtraShader.empty())
        {
            NSBShaderPtr spShader = NSBTest_FullShader(_roExtraShader.c_str());
            const std::vector<ui8x> vecBytes = NSBTest_Save(*spShader);
            fn_vWrite(m_oFolder.m_fn_oPath("Shaders/Data/DX9/" + _roExtraShader + ".nsb"),
                      std::string(vecBytes.begin(), vecBytes.end()));
        }
        m_iShaderLibrary = ZV_ShaderLib::s_fn_iInit((m_oFolder.m_fn_roGet() + "/").c_str());
    }
    ~CContentWorld()
    {
        if (NiD3DShaderFactory *poFactory = NiD3DShaderFactory::GetD3DInstance())
            poFactory->RemoveLibrary("NSBShaderLib");
        NSBShader::SetCreateNiBinaryShaderCallback(nullptr);
        fn_roShaderLibBasePath() = "";
    }
    i32x m_iShaderLibrary = 0;
};

// The texturing of the terrain's shapes: the layers path gives shader maps (weights, climates,
// colour), the detail path a base map.
NiTexturingProperty *fn_poTerrainTexturing(NiAVObject *_pkShape)
{
    return _pkShape ? NiDynamicCast<NiTexturingProperty>(_pkShape->GetProperty(NiProperty::TEXTURING)) : nullptr;
}

ui32x fn_uiShapesUnder(NiNode *_pkNode)
{
    ui32x ui = 0;
    for (ui32x i = 0; _pkNode && i < _pkNode->GetSlotCount(); ++i)
        if (NiDynamicCast<NiGeometry>(_pkNode->GetAt(i)))
            ++ui;
    return ui;
}

// The race route the build leaves: samples every 2 units with no jump (a circuit's lap closes
// on itself, so its seams are as smooth as the rest), about as long as the profile rides,
// sprints in order and the finish on the route; on a circuit the finish closes the last lap.
void fn_vExpectRideableRoute(const StageData &_roStage)
{
    const std::vector<StageData::tdPointPair> &rvecSpline = _roStage.fnGetSpline();
    ASSERT_GT(rvecSpline.size(), 3u);
    f32x fLargest = 0.0f;
    size_t uiLargest = 0;
    for (size_t i = 1; i < rvecSpline.size(); ++i)
    {
        const NiPoint3 kA = (rvecSpline[i - 1].first + rvecSpline[i - 1].second) * 0.5f;
        const NiPoint3 kB = (rvecSpline[i].first + rvecSpline[i].second) * 0.5f;
        if ((kB - kA).Length() > fLargest)
            fLargest = (kB - kA).Length(), uiLargest = i;
    }
    EXPECT_LT(fLargest, 3.0f) << "a jump in the route at sample " << uiLargest;
    const f32x fLength = f32x(rvecSpline.size() - 3) * 2.0f;
    const bool bCircuit = _roStage.fnIsCircuit();
    const f32x fLeadIn = _roStage.fnGetCircuitLeadIn(), fLeadOut = _roStage.fnGetCircuitLeadOut();
    const f32x fRidden = bCircuit ? fLeadIn + _roStage.fnGetTotalProfileLength() + fLeadOut : _roStage.GetProfileLength();
    EXPECT_NEAR(fLength, fRidden, fRidden * 0.03f);
    ASSERT_GT(_roStage.fnGetNbSprints(), 0u);
    f32x fPrevious = 0.0f;
    for (ui32x i = 0; i < _roStage.fnGetNbSprints(); ++i)
    {
        const f32x fPosition = _roStage.fnGetSprint(i)->fnGetPosition();
        EXPECT_GT(fPosition, fPrevious) << "sprint " << i;
        EXPECT_LE(fPosition, fLength) << "sprint " << i;
        fPrevious = fPosition;
    }
    if (!bCircuit)
        return;
    // The layout: a duplicated sample at each end, the lead-in, the laps, the lead-out.
    const i32x iLaps = _roStage.fnGetNbLaps();
    const size_t uiLeadIn = size_t(fLeadIn / 2.0f), uiLeadOut = size_t(fLeadOut / 2.0f);
    ASSERT_GT(iLaps, 1);
    const size_t uiLapSamples = rvecSpline.size() - 2 - uiLeadIn - uiLeadOut;
    ASSERT_EQ(uiLapSamples % size_t(iLaps), 0u);
    const f32x fLap = f32x(uiLapSamples / size_t(iLaps)) * 2.0f;
    EXPECT_NEAR(fLap, _roStage.GetProfileLength(), _roStage.GetProfileLength() * 0.03f);
    EXPECT_EQ(_roStage.fnGetNbSprints(), (_roStage.fnGetNumProfileSprint() - 1) * ui32x(iLaps) + 1);
    EXPECT_NEAR(_roStage.fnGetSprint(_roStage.fnGetNbSprints() - 1)->fnGetPosition(), fLeadIn + f32x(iLaps) * fLap, 4.0f)
        << "the finish ends the last lap";
}

class SampleStageTest : public testing::TestWithParam<std::string>
{
};
} // namespace

TEST_P(SampleStageTest, BuildsWithEverySwitchOnWithoutAssertion)
{
    CContentWorld oWorld;
    EXPECT_EQ(oWorld.m_iShaderLibrary, 1);
    std::unique_ptr<CBuild> poBuild;
    CAssertRecorder oAsserts;
    poBuild = std::make_unique<CBuild>(oWorld, GetParam());
    CBuild &roBuild = *poBuild;
    StageData &roStage = *roBuild.m_spStage;
    EXPECT_EQ(oAsserts.Count(), 0u) << oAsserts.Lines();
    EXPECT_EQ(roStage.m_bBuilt, 1);
    fn_vExpectRideableRoute(roStage);
    for (const char *szName : {"Sun", "sky", "stage"})
        EXPECT_NE(roBuild.m_spRoot->FindByName(szName), nullptr) << szName;
    NiNode *pkStage = roBuild.Stage();
    ASSERT_NE(pkStage, nullptr);
    NiNode *pkTerrain = NiDynamicCast<NiNode>(pkStage->FindByName("Terrain"));
    ASSERT_NE(pkTerrain, nullptr);
    EXPECT_EQ(fn_uiShapesUnder(pkTerrain), 16u);
    // No "LandscapeLayers" in the sample library: the detail path.
    EXPECT_FALSE(roStage.m_poLandscape->m_bLayers);
    NiTexturingProperty *poTexturing = fn_poTerrainTexturing(pkTerrain->GetAt(0));
    ASSERT_NE(poTexturing, nullptr);
    EXPECT_NE(poTexturing->GetBaseMap(), nullptr);
    EXPECT_NE(poTexturing->GetDetailMap(), nullptr);
    for (const char *szName : {"Boolean geom group", "Isolated", "IRC_podium", "TopView"})
        EXPECT_NE(pkStage->FindByName(szName), nullptr) << szName;
    NiNode *pkForests = NiDynamicCast<NiNode>(pkStage->FindByName("Forests"));
    ASSERT_NE(pkForests, nullptr);
    ForestController *poForests = NiDynamicCast<ForestController>(pkForests->GetControllerHead());
    ASSERT_NE(poForests, nullptr);
    EXPECT_GT(poForests->fnGetKindCount(), 0u);
    // Trees: live ones, or the far trees' strip and group shapes under "Forests".
    size_t uiTrees = poForests->fnGetLiveTrees().size();
    fn_vWalkNodes(pkForests, [&uiTrees](NiAVObject *_pkObject) -> i32x {
        uiTrees += NiDynamicCast<NiGeometry>(_pkObject) ? 1 : 0;
        return 1;
    });
    EXPECT_GT(uiTrees, 0u);

    // The sea where the stage asks for it, clouds where the terrain reaches the snow band.
    const bool bSea = std::any_of(roStage.m_vecConstraint.begin(), roStage.m_vecConstraint.end(),
                                  [](const CLandscapeConstraintPtr &rsp) { return rsp->fnGetSea() != 0; });
    EXPECT_EQ(pkStage->FindByName("Sea") != nullptr, bSea);
    const Landscape &roLandscape = *roStage.m_poLandscape;
    const f32x fLow = (roLandscape.fnGetSnowHeight() - 300.0f) * 0.2f, fHigh = (roLandscape.fnGetSnowHeight() + 300.0f) * 0.2f;
    bool bSnow = false;
    for (i32x x = 0; x < roLandscape.m_iNumVertsX && !bSnow; ++x)
        for (i32x y = 0; y < roLandscape.m_iNumVertsY && !bSnow; ++y)
        {
            const f32x z = roLandscape.fnGetVertexPosition(x, y).z;
            bSnow = z > fLow && z < fHigh;
        }
    EXPECT_EQ(pkStage->FindByName("Fog Emitter Pos") != nullptr, bSnow);
}

INSTANTIATE_TEST_SUITE_P(SampleWorld, SampleStageTest, testing::ValuesIn(fn_vecSampleStages()),
                         [](const testing::TestParamInfo<std::string> &_roInfo) {
                             std::string oName = _roInfo.param.substr(0, _roInfo.param.size() - 4);
                             for (char &rc : oName)
                                 if (!isalnum(static_cast<unsigned char>(rc)))
                                     rc = '_';
                             return oName;
                         });

namespace
{
// The shortest stage of the sample world.
const char *const s_szShortStage = "tour_of_ostel_stage_1.xml";

// Every assertion of a build, with the C run-time generator and the border field's clock set
// alike before it, on a freshly loaded stage.
std::unique_ptr<CBuild> fn_poBuildAlike(const CSampleWorld &_roWorld, const std::string &_roStage, NiCamera *_pkCamera = nullptr)
{
    Plat_fn_vSetTimeGetTime(4242);
    Plat_fn_vSrand(17);
    StageDataPtr spStage = _roWorld.fnLoad(_roStage);
    auto poBuild = std::make_unique<CBuild>(_roWorld, _roStage, spStage, _pkCamera);
    Plat_fn_vEndTimeGetTimeOverride();
    return poBuild;
}

void fn_vEmptyCache(CSampleWorld &_roWorld)
{
    BlocManager::m_poHDCache = nullptr;
    _roWorld.m_poCache.reset();
    std::filesystem::remove_all(_roWorld.m_oFolder.m_fn_oPath("Cache"));
    _roWorld.m_poCache = std::make_unique<GFHardDriveCache>(_roWorld.m_oFolder.m_fn_oPath("Cache").c_str(),
                                                            _roWorld.m_oFolder.m_fn_roGet().c_str(), 256u << 20);
    ASSERT_TRUE(_roWorld.m_poCache->Initialize());
    BlocManager::m_poHDCache = _roWorld.m_poCache.get();
}
} // namespace

TEST(SampleStageRepeat, TwoBuildsOfAStageAreAliveByteForByteColdAndCached)
{
    CContentWorld oWorld;
    std::string a4_oScene[4];
    for (i32x i = 0; i < 4; ++i)
    {
        // Builds 0 and 1 from an empty cache; 2 and 3 from what build 1 left.
        if (i < 2)
            fn_vEmptyCache(oWorld);
        CAssertRecorder oAsserts;
        std::unique_ptr<CBuild> poBuild = fn_poBuildAlike(oWorld, s_szShortStage);
        EXPECT_EQ(oAsserts.Count(), 0u) << i << oAsserts.Lines();
        if (i >= 2)
            EXPECT_TRUE(poBuild->m_spStage->m_poRoadNetwork->fnIsGroupCached(RoadNetwork_EGroup_Border)) << i;
        EXPECT_EQ(oAsserts.Occurrences("* using landscape relief cache"), i >= 2 ? 1u : 0u) << i;
        a4_oScene[i] = fn_oSaveBytes(poBuild->m_spRoot);
        EXPECT_GT(a4_oScene[i].size(), 100000u) << i;
    }
    EXPECT_TRUE(a4_oScene[0] == a4_oScene[1]) << "cold builds differ";
    EXPECT_TRUE(a4_oScene[2] == a4_oScene[3]) << "cached builds differ";
    EXPECT_TRUE(a4_oScene[1] == a4_oScene[2]) << "a cached build differs from a cold one";

    // A damaged relief entry: that part takes the cold path, and the scene is the same again.
    std::string oRelief;
    for (const auto &roEntry : oWorld.m_poCache->GetEntries())
        if (roEntry.first.size() > 7 && roEntry.first.compare(roEntry.first.size() - 7, 7, ".relief") == 0)
            oRelief = roEntry.first;
    ASSERT_FALSE(oRelief.empty());
    const char a_cJunk[] = "not a relief";
    ASSERT_TRUE(oWorld.m_poCache->Write(oRelief.c_str(), a_cJunk, sizeof(a_cJunk)));
    CAssertRecorder oAsserts;
    std::unique_ptr<CBuild> poBuild = fn_poBuildAlike(oWorld, s_szShortStage);
    EXPECT_EQ(oAsserts.Count(), 0u) << oAsserts.Lines();
    EXPECT_EQ(oAsserts.Occurrences("* using landscape relief cache"), 0u);
    EXPECT_TRUE(fn_oSaveBytes(poBuild->m_spRoot) == a4_oScene[0]) << "a build past a damaged relief differs";
}

namespace
{
// The name of the one cache entry with this suffix.
std::string fn_oEntryWithSuffix(CSampleWorld &_roWorld, const std::string &_roSuffix)
{
    for (const auto &roEntry : _roWorld.m_poCache->GetEntries())
        if (roEntry.first.size() > _roSuffix.size() &&
            roEntry.first.compare(roEntry.first.size() - _roSuffix.size(), _roSuffix.size(), _roSuffix) == 0)
            return roEntry.first;
    return "";
}

// A well-formed placement entry (magic, version, digest, its own digest) vouching for a digest.
std::string fn_oPlacementEntry(ui64x _uiDigest)
{
    std::string oEntry("ZVPL", 4);
    const ui32x uiVersion = 1;
    oEntry.append(reinterpret_cast<const char *>(&uiVersion), 4);
    oEntry.append(reinterpret_cast<const char *>(&_uiDigest), 8);
    ui64x uiOwn = 0xCBF29CE484222325ull;
    for (char c : oEntry)
        uiOwn = (uiOwn ^ ui8x(c)) * 0x100000001B3ull;
    oEntry.append(reinterpret_cast<const char *>(&uiOwn), 8);
    return oEntry;
}
} // namespace

TEST(SampleStageRepeat, SettlementGroupsComeFromTheCacheOnlyForTheSamePlacements)
{
    CContentWorld oWorld;
    fn_vEmptyCache(oWorld);
    std::string oCold;
    {
        CAssertRecorder oAsserts;
        std::unique_ptr<CBuild> poBuild = fn_poBuildAlike(oWorld, s_szShortStage);
        EXPECT_EQ(oAsserts.Occurrences("* using settlement nif cache"), 0u);
        EXPECT_FALSE(poBuild->m_spStage->m_poRoadNetwork->fnIsGroupCached(RoadNetwork_EGroup_City));
        ASSERT_NE(poBuild->m_spStage->m_poRoadNetwork->fnGetGroupNode(RoadNetwork_EGroup_Street, false), nullptr);
        EXPECT_GT(poBuild->m_spStage->m_poRoadNetwork->fnGetGroupNode(RoadNetwork_EGroup_Street, false)->GetChildCount(), 0u);
        oCold = fn_oSaveBytes(poBuild->m_spRoot);
    }
    const std::string oPlacement = fn_oEntryWithSuffix(oWorld, ".placement");
    ASSERT_FALSE(oPlacement.empty());
    for (const char *szSuffix : {".city.nif", ".village.nif", ".street.nif"})
        EXPECT_FALSE(fn_oEntryWithSuffix(oWorld, szSuffix).empty()) << szSuffix;

    // The same placements: the groups are taken whole, and the scene is the cold one.
    {
        CAssertRecorder oAsserts;
        std::unique_ptr<CBuild> poBuild = fn_poBuildAlike(oWorld, s_szShortStage);
        EXPECT_EQ(oAsserts.Count(), 0u) << oAsserts.Lines();
        EXPECT_EQ(oAsserts.Occurrences("* using settlement nif cache"), 1u);
        EXPECT_FALSE(poBuild->m_spStage->m_poRoadNetwork->fnIsGroupCached(RoadNetwork_EGroup_Sprint));
        for (ui32x g : {ui32x(RoadNetwork_EGroup_City), ui32x(RoadNetwork_EGroup_Village), ui32x(RoadNetwork_EGroup_Street)})
            EXPECT_TRUE(poBuild->m_spStage->m_poRoadNetwork->fnIsGroupCached(g)) << g;
        EXPECT_TRUE(fn_oSaveBytes(poBuild->m_spRoot) == oCold) << "groups from the cache differ from placed ones";
    }

    // A damaged entry, then one that vouches for other placements: the blocs are placed (the
    // kept placements run in their order), and the scene is the cold one again.
    for (const std::string &roEntry : {std::string("not a placement"), fn_oPlacementEntry(0x1234u)})
    {
        ASSERT_TRUE(oWorld.m_poCache->Write(oPlacement.c_str(), roEntry.data(), ui32x(roEntry.size())));
        CAssertRecorder oAsserts;
        std::unique_ptr<CBuild> poBuild = fn_poBuildAlike(oWorld, s_szShortStage);
        EXPECT_EQ(oAsserts.Count(), 0u) << oAsserts.Lines();
        EXPECT_EQ(oAsserts.Occurrences("* using settlement nif cache"), 0u);
        EXPECT_FALSE(poBuild->m_spStage->m_poRoadNetwork->fnIsGroupCached(RoadNetwork_EGroup_City));
        EXPECT_TRUE(fn_oSaveBytes(poBuild->m_spRoot) == oCold) << "a build past a bad placement entry differs";
    }
    // That build wrote its entry again.
    CAssertRecorder oAsserts;
    std::unique_ptr<CBuild> poBuild = fn_poBuildAlike(oWorld, s_szShortStage);
    EXPECT_EQ(oAsserts.Occurrences("* using settlement nif cache"), 1u);
    EXPECT_TRUE(fn_oSaveBytes(poBuild->m_spRoot) == oCold);
}

namespace
{
// The sample world's stage with a sea constraint.
const char *const s_szSeaStage = "tour_of_ostel_stage_2.xml";
constexpr ui32x s_uiPictureSide = 512;

std::string fn_oPictureDir()
{
    return (std::filesystem::path(ZV_CONTENT_DIR).parent_path() / "src/stagebuilder/tests/pictures").string();
}

i32x fn_iRed(ui32x _ui) { return i32x((_ui >> 16) & 0xFF); }
i32x fn_iGreen(ui32x _ui) { return i32x((_ui >> 8) & 0xFF); }
i32x fn_iBlue(ui32x _ui) { return i32x(_ui & 0xFF); }
// The clear colour, magenta: nothing drawn there.
bool fn_bBackground(ui32x _ui)
{
    return fn_iRed(_ui) > 240 && fn_iGreen(_ui) < 16 && fn_iBlue(_ui) > 240;
}
// The asphalt: a dark, even grey.
bool fn_bAsphalt(ui32x _ui)
{
    const i32x r = fn_iRed(_ui), g = fn_iGreen(_ui), b = fn_iBlue(_ui);
    return !fn_bBackground(_ui) && std::max({r, g, b}) - std::min({r, g, b}) < 16 && std::max({r, g, b}) < 150;
}
// Grass: green above red and blue.
bool fn_bGrass(ui32x _ui)
{
    const i32x r = fn_iRed(_ui), g = fn_iGreen(_ui), b = fn_iBlue(_ui);
    return g > r + 12 && g > b + 12;
}

// Where a world point lands in a picture, when it lands inside it.
bool fn_bProject(NiCamera *_pkCamera, const NiPoint3 &_rkPoint, const D3D9_SImage &_roImage, i32x &_riX, i32x &_riY)
{
    f32x fX = 0.0f, fY = 0.0f;
    if (!_pkCamera->WorldToScreenPoint(_rkPoint, fX, fY))
        return false;
    _riX = i32x(fX * f32x(_roImage.m_uiWidth));
    _riY = i32x((1.0f - fY) * f32x(_roImage.m_uiHeight));
    return _riX >= 2 && _riY >= 2 && _riX < i32x(_roImage.m_uiWidth) - 2 && _riY < i32x(_roImage.m_uiHeight) - 2;
}

class SampleStageOnDevice : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!Test_fn_bHaveDevice())
            GTEST_SKIP() << "no GL context for a Direct3D device on this machine";
        NiInit();
        NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
        D3D9_fn_vResetHooks();
        NiDX9Renderer::ReleaseDirect3D();
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X8R8G8B8);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_R5G6B5);
        NiDX9SystemDesc::RegisterAdapterFormat(D3DFMT_X1R5G5B5);
        NiDX9Renderer::CreateParams oParams;
        oParams.m_uiWidth = s_uiPictureSide;
        oParams.m_uiHeight = s_uiPictureSide;
        m_spRenderer = NiDX9Renderer::Create(oParams);
        ASSERT_NE(m_spRenderer, nullptr) << NiDX9Renderer::GetLastErrorString();
    }
    void TearDown() override
    {
        if (!Test_fn_bHaveDevice())
            return;
        // The program-wide audience node holds the built stage, whose geometry the renderer
        // knows: it goes before the renderer.
        RoadBorderAudienceControler::s_fn_vSetCurrentNode(nullptr);
        m_spRenderer = nullptr;
        NiDX9Renderer::ReleaseDirect3D();
    }
    // One frame of the scene from the camera, on the magenta background, blended objects last.
    D3D9_SImage m_fn_oDraw(NiCamera *_pkCamera, NiNode *_pkScene)
    {
        _pkCamera->SetScene(_pkScene);
        _pkCamera->SetRenderer(m_spRenderer);
        m_spRenderer->SetSorter(new NiAlphaAccumulator);
        m_spRenderer->SetBackgroundColor(NiColor(1.0f, 0.0f, 1.0f));
        D3D9_SImage oImage;
        EXPECT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        _pkCamera->Click();
        IDirect3DSurface9 *poBack = nullptr;
        EXPECT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &poBack), D3D_OK);
        if (poBack)
        {
            EXPECT_TRUE(D3D9_fn_bReadSurface(poBack, oImage));
            poBack->Release();
        }
        _pkCamera->SetScene(nullptr);
        _pkCamera->SetRenderer(nullptr);
        return oImage;
    }
    NiDX9RendererPtr m_spRenderer;
};
} // namespace

TEST_F(SampleStageOnDevice, TheSeaStageBuiltWithACameraSeenFromTopView)
{
    std::unique_ptr<CBuild> poBuild;
    NiCameraPtr spCamera = new NiCamera;
    spCamera->SetName("race camera");
    {
        CContentWorld oWorld;
        CAssertRecorder oAsserts;
        poBuild = fn_poBuildAlike(oWorld, s_szSeaStage, spCamera);
        EXPECT_EQ(oAsserts.Count(), 0u) << oAsserts.Lines();
    }
    StageData &roStage = *poBuild->m_spStage;
    NiNode *pkStage = poBuild->Stage();
    ASSERT_NE(pkStage, nullptr);
    // The camera reached the sky, the forests and the audience.
    ASSERT_NE(roStage.m_spSkyRoot, nullptr);
    EXPECT_GT(roStage.m_spSkyRoot->GetChildCount(), 0u);
    NiNode *pkForests = NiDynamicCast<NiNode>(pkStage->FindByName("Forests"));
    ASSERT_NE(pkForests, nullptr);
    ForestController *poForests = NiDynamicCast<ForestController>(pkForests->GetControllerHead());
    ASSERT_NE(poForests, nullptr);
    EXPECT_EQ(poForests->fnGetCamera(), spCamera);
    EXPECT_NE(roStage.m_spAudienceController, nullptr);
    NiNode *pkSea = NiDynamicCast<NiNode>(pkStage->FindByName("Sea"));
    ASSERT_NE(pkSea, nullptr);
    // On a device, the sample library has no "LandscapeLayers": the detail path.
    EXPECT_FALSE(roStage.m_poLandscape->m_bLayers);
    NiNode *pkTerrain = NiDynamicCast<NiNode>(pkStage->FindByName("Terrain"));
    ASSERT_NE(pkTerrain, nullptr);
    NiTexturingProperty *poTexturing = fn_poTerrainTexturing(pkTerrain->GetAt(0));
    ASSERT_NE(poTexturing, nullptr);
    EXPECT_NE(poTexturing->GetBaseMap(), nullptr);
    EXPECT_EQ(poTexturing->GetShaderMapCount(), 0u);

    // The frame from "TopView", the sky dome (made for the race camera) left out.
    NiCamera *pkTop = NiDynamicCast<NiCamera>(pkStage->FindByName("TopView"));
    ASSERT_NE(pkTop, nullptr);
    roStage.m_spSkyRoot->SetAppCulled(true);
    poBuild->m_spRoot->Update(0.0f, true);
    pkTop->SetScene(poBuild->m_spRoot);
    pkTop->SetRenderer(m_spRenderer);
    // Blended objects last, back to front, as the race view draws them.
    m_spRenderer->SetSorter(new NiAlphaAccumulator);
    m_spRenderer->SetBackgroundColor(NiColor(1.0f, 0.0f, 1.0f));
    ASSERT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
    m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
    pkTop->Click();
    D3D9_SImage oImage;
    IDirect3DSurface9 *poBack = nullptr;
    ASSERT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &poBack), D3D_OK);
    EXPECT_TRUE(D3D9_fn_bReadSurface(poBack, oImage));
    poBack->Release();
    pkTop->SetScene(nullptr);
    pkTop->SetRenderer(nullptr);
    ASSERT_EQ(oImage.m_uiWidth, s_uiPictureSide);

    // Pixel rules on the terrain's own vertices: those well under the sea level show the sea's
    // colours (its sky reflection: bright and grey), those of dry land away from the roads the
    // terrain's (grass or earth: coloured); the background shows nowhere. Shallow water
    // shows its sandy bottom: four sea samples in five are enough.
    const Landscape &roLandscape = *roStage.m_poLandscape;
    ui32x a2_uiSamples[2] = {0, 0}, a2_uiHits[2] = {0, 0};
    for (i32x x = 0; x < roLandscape.m_iNumVertsX; ++x)
        for (i32x y = 0; y < roLandscape.m_iNumVertsY; ++y)
        {
            const QuadRecord *poQuad = roLandscape.fnGetQuad(x, y);
            if (!poQuad || poQuad->m_ucRemoved)
                continue;
            const NiPoint3 kVertex = roLandscape.fnGetVertexPosition(x, y);
            const bool bSea = poQuad->m_iClimate == 0 && kVertex.z < poQuad->m_fSeaLevel - 5.0f;
            const bool bLand = poQuad->m_iClimate != 0 && poQuad->m_fRoadDistance > 40.0f;
            if (!bSea && !bLand)
                continue;
            f32x fX = 0.0f, fY = 0.0f;
            if (!pkTop->WorldToScreenPoint(NiPoint3(kVertex.x, kVertex.y, bSea ? poQuad->m_fSeaLevel : kVertex.z), fX, fY))
                continue;
            const i32x iX = i32x(fX * f32x(s_uiPictureSide)), iY = i32x((1.0f - fY) * f32x(s_uiPictureSide));
            if (iX < 2 || iY < 2 || iX >= i32x(s_uiPictureSide) - 2 || iY >= i32x(s_uiPictureSide) - 2)
                continue;
            const ui32x uiPixel = oImage.m_fn_uiAt(ui32x(iX), ui32x(iY));
            const i32x r = i32x((uiPixel >> 16) & 0xFF), g = i32x((uiPixel >> 8) & 0xFF), b = i32x(uiPixel & 0xFF);
            const bool bBackground = r > 240 && g < 16 && b > 240;
            const i32x iSpread = std::max({r, g, b}) - std::min({r, g, b});
            const bool bSeaColour = !bBackground && iSpread < 20 && std::min({r, g, b}) > 120;
            const bool bLandColour = !bBackground && iSpread >= 20;
            const i32x k = bSea ? 0 : 1;
            ++a2_uiSamples[k];
            a2_uiHits[k] += (bSea ? bSeaColour : bLandColour) ? 1 : 0;
        }
    EXPECT_GT(a2_uiSamples[0], 20u);
    EXPECT_GT(a2_uiSamples[1], 300u);
    EXPECT_GE(a2_uiHits[0] * 100, a2_uiSamples[0] * 80) << a2_uiHits[0] << " of " << a2_uiSamples[0] << " sea samples";
    EXPECT_GE(a2_uiHits[1] * 100, a2_uiSamples[1] * 95) << a2_uiHits[1] << " of " << a2_uiSamples[1] << " land samples";
    std::string oReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(oImage, fn_oPictureDir() + "/sea_stage_top_view.png", 3, 0.01f, oReport)) << oReport;

    // Along the race route the road shows, whole: its centre is the asphalt's grey, neither the
    // background through a hole nor the grass.
    const std::vector<StageData::tdPointPair> &rvecRoute = roStage.fnGetSpline();
    ASSERT_GT(rvecRoute.size(), 200u);
    ui32x uiRouteSamples = 0, uiRouteHits = 0;
    for (size_t i = 0; i < rvecRoute.size(); i += 2)
    {
        const NiPoint3 kCentre = (rvecRoute[i].first + rvecRoute[i].second) * 0.5f;
        i32x iX = 0, iY = 0;
        if (!fn_bProject(pkTop, kCentre, oImage, iX, iY))
            continue;
        ++uiRouteSamples;
        uiRouteHits += fn_bAsphalt(oImage.m_fn_uiAt(ui32x(iX), ui32x(iY))) ? 1 : 0;
    }
    EXPECT_GT(uiRouteSamples, 100u);
    EXPECT_GE(uiRouteHits * 100, uiRouteSamples * 90) << uiRouteHits << " of " << uiRouteSamples << " route samples";

    // Close over the route, looking down: the carriageway is asphalt from edge to edge and over
    // the bloc joins; just beyond its edges, inside the road's corridor where the terrain is cut
    // away, the banks cover the cut (no background, no grass in steps through them); further
    // out the terrain.
    NiCameraPtr spClose = new NiCamera;
    spClose->SetViewVolume(NiFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 2000.0f, false));
    ui32x a3_uiSamples[3] = {0, 0, 0}, a3_uiHits[3] = {0, 0, 0};
    for (f32x fAt : {0.2f, 0.4f, 0.6f, 0.8f})
    {
        const size_t i = size_t(fAt * f32x(rvecRoute.size() - 1));
        const NiPoint3 kLeft = rvecRoute[i].first, kRight = rvecRoute[i].second;
        const NiPoint3 kCentre = (kLeft + kRight) * 0.5f;
        NiPoint3 kAcross = kRight - kLeft;
        kAcross.z = 0.0f;
        const f32x fHalf = kAcross.Unitize() * 0.5f;
        const NiPoint3 kAlong(-kAcross.y, kAcross.x, 0.0f);
        spClose->SetTranslate(kCentre + NiPoint3(0.0f, 0.0f, 30.0f));
        // Looking down (the first column), the road's direction up the picture.
        spClose->SetRotate(NiMatrix3(NiPoint3(0.0f, 0.0f, -1.0f), kAlong, NiPoint3(0.0f, 0.0f, -1.0f).Cross(kAlong)));
        spClose->Update(0.0f, true);
        const D3D9_SImage oClose = m_fn_oDraw(spClose, poBuild->m_spRoot);
        for (f32x fAlong = -8.0f; fAlong <= 8.0f; fAlong += 0.5f)
        {
            // Carriageway, bank, terrain: how far across from the centre, and the rule.
            const f32x a3_fFrom[3] = {0.0f, fHalf + 0.2f, fHalf + 8.0f}, a3_fTo[3] = {fHalf - 0.4f, fHalf + 0.8f, fHalf + 10.0f};
            for (i32x k = 0; k < 3; k++)
                for (f32x fSide : {-1.0f, 1.0f})
                    for (f32x fAcross = a3_fFrom[k]; fAcross <= a3_fTo[k]; fAcross += 0.2f)
                    {
                        i32x iX = 0, iY = 0;
                        if (!fn_bProject(spClose, kCentre + kAlong * fAlong + kAcross * (fSide * fAcross), oClose, iX, iY))
                            continue;
                        const ui32x uiPixel = oClose.m_fn_uiAt(ui32x(iX), ui32x(iY));
                        const bool bHit = k == 0 ? fn_bAsphalt(uiPixel)
                                        : k == 1 ? !fn_bBackground(uiPixel) && !fn_bGrass(uiPixel)
                                                 : !fn_bBackground(uiPixel) && !fn_bAsphalt(uiPixel);
                        ++a3_uiSamples[k];
                        a3_uiHits[k] += bHit ? 1 : 0;
                    }
        }
    }
    static const char *const s_a3_szWhat[3] = {"carriageway", "bank", "terrain"};
    for (i32x k = 0; k < 3; k++)
    {
        EXPECT_GT(a3_uiSamples[k], 200u) << s_a3_szWhat[k];
        EXPECT_GE(a3_uiHits[k] * 100, a3_uiSamples[k] * 95) << a3_uiHits[k] << " of " << a3_uiSamples[k] << " "
                                                            << s_a3_szWhat[k] << " samples";
    }
}

TEST_F(SampleStageOnDevice, ALandscapeLayersShaderInTheLibraryTakesTheLayersPath)
{
    CContentWorld oWorld("LandscapeLayers");
    ASSERT_EQ(oWorld.m_iShaderLibrary, 1);
    auto *poLibrary = dynamic_cast<NSBShaderLib *>(NiD3DShaderFactory::GetD3DInstance()->FindLibrary("NSBShaderLib"));
    ASSERT_NE(poLibrary, nullptr);
    ASSERT_NE(poLibrary->FindShader("LandscapeLayers"), nullptr);
    CAssertRecorder oAsserts;
    std::unique_ptr<CBuild> poBuild = fn_poBuildAlike(oWorld, s_szShortStage);
    EXPECT_EQ(oAsserts.Count(), 0u) << oAsserts.Lines();
    EXPECT_TRUE(poBuild->m_spStage->m_poLandscape->m_bLayers);
    NiNode *pkTerrain = NiDynamicCast<NiNode>(poBuild->Stage()->FindByName("Terrain"));
    ASSERT_NE(pkTerrain, nullptr);
    ASSERT_EQ(fn_uiShapesUnder(pkTerrain), 16u);
    NiTexturingProperty *poTexturing = fn_poTerrainTexturing(pkTerrain->GetAt(0));
    ASSERT_NE(poTexturing, nullptr);
    // Two weight maps, the six climates and the colour, no base map.
    EXPECT_EQ(poTexturing->GetBaseMap(), nullptr);
    EXPECT_GE(poTexturing->GetShaderMapCount(), 9u);
    for (ui32x ui : {0u, 1u, 8u})
        EXPECT_NE(poTexturing->FindShaderMap(ui), nullptr) << ui;
}

TEST_F(SampleStageOnDevice, ACrossingCoversTheCutTerrainUpToItsRoads)
{
    // The sample classic whose side road leaves the route at a T crossing: seen from above, the
    // crossing and the first metres of its roads show no hole through the terrain's cut (the
    // roads begin half a road bloc from its centre). The town's crossings on the side road are
    // left out: their buildings leave slits of their own.
    std::unique_ptr<CBuild> poBuild;
    {
        CContentWorld oWorld;
        poBuild = fn_poBuildAlike(oWorld, "braval_classic.xml");
    }
    NiNode *pkCrossings = NiDynamicCast<NiNode>(poBuild->Stage()->FindByName("Intersection"));
    ASSERT_NE(pkCrossings, nullptr);
    poBuild->m_spStage->m_spSkyRoot->SetAppCulled(true);
    poBuild->m_spRoot->Update(0.0f, true);
    NiCameraPtr spAbove = new NiCamera;
    spAbove->SetViewVolume(NiFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 2000.0f, false));
    ui32x uiCrossings = 0;
    for (ui32x i = 0; i < pkCrossings->GetChildCount(); ++i)
    {
        NiAVObject *pkCrossing = pkCrossings->GetAt(i);
        if (!pkCrossing || std::strstr(pkCrossing->GetName(), "_city"))
            continue;
        ++uiCrossings;
        // 60 m above its centre, 60 m across: the crossing and its roads' first 10 m or more.
        const NiPoint3 kCentre = pkCrossing->GetWorldTranslate();
        spAbove->SetTranslate(kCentre + NiPoint3(0.0f, 0.0f, 60.0f));
        const NiPoint3 kUp(0.0f, 1.0f, 0.0f);
        spAbove->SetRotate(NiMatrix3(NiPoint3(0.0f, 0.0f, -1.0f), kUp, NiPoint3(0.0f, 0.0f, -1.0f).Cross(kUp)));
        spAbove->Update(0.0f, true);
        const D3D9_SImage oImage = m_fn_oDraw(spAbove, poBuild->m_spRoot);
        ui32x uiHoles = 0;
        for (f32x dx = -22.0f; dx <= 22.0f; dx += 0.25f)
            for (f32x dy = -22.0f; dy <= 22.0f; dy += 0.25f)
            {
                i32x iX = 0, iY = 0;
                if (fn_bProject(spAbove, kCentre + NiPoint3(dx, dy, 0.0f), oImage, iX, iY))
                    uiHoles += fn_bBackground(oImage.m_fn_uiAt(ui32x(iX), ui32x(iY))) ? 1 : 0;
            }
        EXPECT_EQ(uiHoles, 0u) << pkCrossing->GetName() << " at " << kCentre.x << ", " << kCentre.y;
    }
    EXPECT_EQ(uiCrossings, 1u);
}
