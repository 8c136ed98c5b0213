// The default fixed-function shader: the pass and stage structures it builds from the
// texturing, alpha and fog properties on a device with eight textures ("sm3") and with two
// and no texture-alpha blending ("ff2").
#include "RendererTest.h"
#include "engine/dx9renderer/NiD3DDefaultShader.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"
#include "engine/dx9renderer/NiDX9RenderState.h"
#include "engine/dx9renderer/NiGeometryBufferData.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiRenderedCubeMap.h"
#include <cmath>
#include <cstring>
#include <filesystem>
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/d3d9/D3DX9.h"
#include <string>
#include <vector>

namespace
{
// A 4 by 4 texture with each byte 0x80, alpha included. Each call makes a separate object, so
// tests can tell by pointer which map ended up in which stage.
NiSourceTexture *MakeTexture()
{
    NiPixelData *pkData = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
    std::memset(pkData->GetPixels(0), 0x80, pkData->GetSizeInBytes(0));
    return NiSourceTexture::Create(pkData);
}

// One triangle with vertex colours and _usSets texture coordinate sets; 0 passes a null coordinate
// array. Coordinates and colours get no explicit values, because the drawing tests take their
// vertices from a buffer of their own.
NiTriShape *MakeGeometry(ui16x _usSets)
{
    NiPoint3 *pkVerts = new NiPoint3[3]{NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)};
    NiColorA *pkColors = new NiColorA[3];
    NiPoint2 *pkTex = _usSets ? new NiPoint2[3 * _usSets] : nullptr;
    return new NiTriShape(new NiTriShapeData(3, pkVerts, nullptr, pkColors, pkTex, _usSets, 0, 1, new ui16x[3]{0, 1, 2}));
}

// Reads a state out of a stage's saved group instead of the device. If the pass or stage is
// missing, the result is 0xFFFFFFFF, so the comparison in the test fails instead of the test
// crashing.
ui32x StageState(NiD3DPass *_pkPass, ui32x _uiStage, ui32x _uiState)
{
    NiD3DTextureStage *pkStage = _pkPass ? _pkPass->GetStage(_uiStage) : nullptr;
    ui32x uiValue = 0xFFFFFFFFu;
    bool bSave = false;
    if (pkStage)
        pkStage->GetGroup()->GetStageState(_uiState, uiValue, bSave);
    return uiValue;
}

// The same for a pass's render states. A pass may have no group at all, as a first pass that
// blends by the properties does, and then 0xFFFFFFFF comes back.
ui32x GroupState(NiD3DPass *_pkPass, ui32x _uiState)
{
    ui32x uiValue = 0xFFFFFFFFu;
    bool bSave = false;
    if (_pkPass && _pkPass->GetRenderStateGroup())
        _pkPass->GetRenderStateGroup()->GetRenderState(_uiState, uiValue, bSave);
    return uiValue;
}

// Fixture for building passes from properties on a chosen device profile. A test calls Start()
// first, edits m_spTexturing, calls Build() and then inspects the passes. To change the profile
// within a test it resets the passes, clears m_pkShader, and runs TearDown(), SetUp() and Start()
// again.
class DefaultShaderTest : public RendererTest
{
protected:
    void Start(const char *_pcProfile)
    {
        // The profile has to be chosen before Create(), since the device and the shader's limits
        // follow from it.
        UseProfile(D3D9_fn_roPreset(_pcProfile));
        ASSERT_NE(Create(Params()), nullptr);
        // A plain pointer to a shader the renderer provides; it must not be used after the
        // renderer is gone.
        m_pkShader = dynamic_cast<NiD3DDefaultShader *>(m_spRenderer->GetDefaultShader());
        ASSERT_NE(m_pkShader, nullptr);
        m_spTexturing = new NiTexturingProperty;
        m_spState = new NiPropertyState;
        // The state refers to the property object, so maps a test sets later on m_spTexturing are
        // seen by the next build.
        m_spState->SetProperty(m_spTexturing);
        for (NiSourceTexturePtr &rsp : m_aspTextures)
            rsp = MakeTexture();
    }
    void TearDown() override
    {
        // The passes refer to textures, so they are dropped first. The pointer is null when
        // Start() was not reached or when the test has already cleared it.
        if (m_pkShader)
            m_pkShader->ResetPasses();
        m_spGeometry = nullptr;
        m_spState = nullptr;
        m_spTexturing = nullptr;
        for (NiSourceTexturePtr &rsp : m_aspTextures)
            rsp = nullptr;
        // The base comes last, after the geometry, properties and textures have been released, so
        // that none of them is still held here when the renderer goes.
        RendererTest::TearDown();
    }
    // Runs just the update step, which builds the passes without drawing. It returns 0 on success;
    // no effect state is passed.
    ui32x Build(ui16x _usSets = 1)
    {
        // Kept in a member because the shader is handed a plain pointer and a test may use the
        // same geometry again after the build.
        m_spGeometry = MakeGeometry(_usSets);
        NiTransform kWorld;
        NiBound kBound;
        return m_pkShader->UpdatePipeline(m_spGeometry, nullptr, &m_kBuffData, m_spState, nullptr, kWorld, kBound);
    }
    // Makes a new map for one of the six textures; it is handed straight to the texturing property
    // and not deleted by the tests.
    NiTexturingProperty::Map *Map(ui32x _uiTexture) { return new NiTexturingProperty::Map(m_aspTextures[_uiTexture], 0); }

    NiD3DDefaultShader *m_pkShader = nullptr;
    NiPointer<NiTexturingProperty> m_spTexturing;
    NiPropertyStatePtr m_spState;
    NiSourceTexturePtr m_aspTextures[6];
    NiTriShapePtr m_spGeometry;
    // Stays without streams, since building needs no vertices, but it must exist: UpdatePipeline()
    // returns -1 for null buffer data.
    NiGeometryBufferData m_kBuffData;
};
} // namespace

// The simplest case, which must come out the same on both devices: texture times diffuse colour,
// in colour and in alpha, in a single stage.
TEST_F(DefaultShaderTest, ABaseMapModulatedWithDiffuseIsOnePass)
{
    for (const char *pcProfile : {"sm3", "ff2"})
    {
        SCOPED_TRACE(pcProfile);
        Start(pcProfile);
        m_spTexturing->SetBaseMap(Map(0));
        m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
        ASSERT_EQ(Build(), 0u);
        ASSERT_EQ(m_pkShader->GetPassCount(), 1u);
        NiD3DPass *pkPass = m_pkShader->GetPass(0);
        EXPECT_EQ(pkPass->GetStageCount(), 1u);
        EXPECT_EQ(pkPass->GetStage(0)->GetTexture(), m_aspTextures[0]);
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLOROP), ui32x(D3DTOP_MODULATE));
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLORARG1), ui32x(D3DTA_TEXTURE));
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLORARG2), ui32x(D3DTA_DIFFUSE));
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_ALPHAOP), ui32x(D3DTOP_MODULATE));
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_ALPHAARG2), ui32x(D3DTA_DIFFUSE));
        EXPECT_EQ(pkPass->GetRenderStateGroup(), nullptr); // the first pass blends as the properties say
        m_pkShader->ResetPasses();
        // Cleared before TearDown() so that nothing uses the shader after its renderer is gone. It
        // matters after the last round too: the test framework calls TearDown() once more, and a
        // stale pointer would then be used to reset passes.
        m_pkShader = nullptr;
        TearDown();
        // Each round ends with a fresh SetUp(), which both the next Start() and the framework's
        // closing TearDown() need.
        SetUp();
    }
}

// Checks how four maps are shared out between passes when just two textures fit in one, and that
// the same maps fit in one pass on the larger device.
TEST_F(DefaultShaderTest, FourMapsOnTwoTexturesSplitIntoBlendedPasses)
{
    Start("ff2");
    m_spTexturing->SetBaseMap(Map(0));
    m_spTexturing->SetDarkMap(Map(1));
    m_spTexturing->SetDetailMap(Map(2));
    m_spTexturing->SetGlowMap(Map(3));
    ASSERT_EQ(Build(), 0u);
    // Four textures at two per pass need at least 4 / 2 = 2 passes. The exact number is left open;
    // the loop below checks what each pass may contain.
    ASSERT_GE(m_pkShader->GetPassCount(), 2u);
    // Every pass holds at most two textures; later passes blend (ZERO, SRCCOLOR) or (ONE, ONE).
    std::vector<NiTexture *> kTextures;
    for (ui32x ui = 0; ui < m_pkShader->GetPassCount(); ui++)
    {
        NiD3DPass *pkPass = m_pkShader->GetPass(ui);
        EXPECT_LE(pkPass->GetTexturedStageCount(), 2u) << ui;
        // The stage array can have empty slots, so the walk goes over its size and tests each
        // pointer.
        for (ui32x uj = 0; uj < pkPass->GetStageArraySize(); uj++)
        {
            if (pkPass->GetStage(uj) && pkPass->GetStage(uj)->GetTexture())
                kTextures.push_back(pkPass->GetStage(uj)->GetTexture());
        }
        if (ui == 0)
            continue;
        ui32x uiSource = GroupState(pkPass, D3DRS_SRCBLEND), uiDest = GroupState(pkPass, D3DRS_DESTBLEND);
        // (ZERO, SRCCOLOR) gives source times target, which continues a multiplication in the
        // frame buffer; (ONE, ONE) gives source plus target, which continues a sum. No other blend
        // would reproduce the stages of a single pass here.
        bool bModulate = uiSource == D3DBLEND_ZERO && uiDest == D3DBLEND_SRCCOLOR;
        bool bAdd = uiSource == D3DBLEND_ONE && uiDest == D3DBLEND_ONE;
        EXPECT_TRUE(bModulate || bAdd) << ui << ": " << uiSource << ", " << uiDest;
        EXPECT_EQ(GroupState(pkPass, D3DRS_ALPHABLENDENABLE), 1u) << ui;
    }
    // Each map is drawn once.
    for (ui32x ui = 0; ui < 4; ui++)
        EXPECT_EQ(std::count(kTextures.begin(), kTextures.end(), m_aspTextures[ui]), 1) << ui;
    // The glow map adds in the last pass.
    NiD3DPass *pkLast = m_pkShader->GetPass(m_pkShader->GetPassCount() - 1);
    // The glow has to come after the multiplying maps; added earlier, it would be darkened by
    // them.
    EXPECT_EQ(GroupState(pkLast, D3DRS_SRCBLEND), ui32x(D3DBLEND_ONE));
    EXPECT_EQ(GroupState(pkLast, D3DRS_DESTBLEND), ui32x(D3DBLEND_ONE));

    // On eight textures the same maps need two passes: all but the glow in the first.
    m_pkShader->ResetPasses();
    m_pkShader = nullptr;
    TearDown();
    SetUp();
    Start("sm3");
    m_spTexturing->SetBaseMap(Map(0));
    m_spTexturing->SetDarkMap(Map(1));
    m_spTexturing->SetDetailMap(Map(2));
    m_spTexturing->SetGlowMap(Map(3));
    ASSERT_EQ(Build(), 0u);
    ASSERT_EQ(m_pkShader->GetPassCount(), 1u); // the glow joins the open pass when it adds
    // One stage for each of the four maps, with the addition in the last one, stage 3.
    EXPECT_EQ(m_pkShader->GetPass(0)->GetStageCount(), 4u);
    EXPECT_EQ(StageState(m_pkShader->GetPass(0), 3, D3DTSS_COLOROP), ui32x(D3DTOP_ADD));
}

// A decal lies over the colour below it in proportion to its own alpha. The test covers both ways
// to get that: a stage operation where the device has it, and frame buffer blending where it does
// not.
TEST_F(DefaultShaderTest, DecalsOfAReplacedBaseBlendByTextureAlphaOrTakeTheirOwnPasses)
{
    Start("sm3");
    ASSERT_TRUE(m_pkShader->GetTextureAlphaBlending());
    m_spTexturing->SetBaseMap(Map(0));
    m_spTexturing->AssignDecalMap(0, Map(1));
    m_spTexturing->AssignDecalMap(1, Map(2));
    m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_REPLACE);
    ASSERT_EQ(Build(), 0u);
    ASSERT_EQ(m_pkShader->GetPassCount(), 1u);
    NiD3DPass *pkPass = m_pkShader->GetPass(0);
    EXPECT_EQ(pkPass->GetStageCount(), 3u);
    // With APPLY_REPLACE the base is selected alone and the diffuse colour plays no part.
    EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLOROP), ui32x(D3DTOP_SELECTARG1));
    // BLENDTEXTUREALPHA mixes by the stage's own texture: texture * a + current * (1 - a). Two
    // decals therefore stack in one pass, the second over the result of the first.
    EXPECT_EQ(StageState(pkPass, 1, D3DTSS_COLOROP), ui32x(D3DTOP_BLENDTEXTUREALPHA));
    EXPECT_EQ(StageState(pkPass, 2, D3DTSS_COLOROP), ui32x(D3DTOP_BLENDTEXTUREALPHA));

    m_pkShader->ResetPasses();
    m_pkShader = nullptr;
    TearDown();
    SetUp();
    Start("ff2");
    ASSERT_FALSE(m_pkShader->GetTextureAlphaBlending());
    m_spTexturing->SetBaseMap(Map(0));
    m_spTexturing->AssignDecalMap(0, Map(1));
    m_spTexturing->AssignDecalMap(1, Map(2));
    m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_REPLACE);
    ASSERT_EQ(Build(), 0u);
    // One pass for the base and one for each decal, 1 + 2 = 3. A decal cannot share the base's
    // pass even though two textures would fit, because the mixing has to happen in the frame
    // buffer.
    ASSERT_EQ(m_pkShader->GetPassCount(), 3u);
    for (ui32x ui = 1; ui < 3; ui++)
    {
        NiD3DPass *pkDecal = m_pkShader->GetPass(ui);
        // Source alpha and its inverse give the same mix as the stage operation above, with the
        // frame buffer as the colour below.
        EXPECT_EQ(GroupState(pkDecal, D3DRS_SRCBLEND), ui32x(D3DBLEND_SRCALPHA)) << ui;
        EXPECT_EQ(GroupState(pkDecal, D3DRS_DESTBLEND), ui32x(D3DBLEND_INVSRCALPHA)) << ui;
        EXPECT_EQ(pkDecal->GetStage(0)->GetTexture(), m_aspTextures[ui]) << ui;
        // The blend reads the alpha that leaves the pass, so it must be the decal's own alpha, not
        // multiplied with the diffuse one.
        EXPECT_EQ(StageState(pkDecal, 0, D3DTSS_ALPHAOP), ui32x(D3DTOP_SELECTARG1)) << ui;
    }
}

// Fog must be applied once to the finished colour, not once per pass. With fog factor f the
// earlier passes leave f * colour, by fogging to black, and the last pass adds (1 - f) * fog
// colour.
TEST_F(DefaultShaderTest, FogOverSeveralPassesAddsAFogColourPass)
{
    Start("ff2");
    m_spTexturing->SetBaseMap(Map(0));
    m_spTexturing->SetDarkMap(Map(1));
    m_spTexturing->SetDetailMap(Map(2));
    NiPointer<NiFogProperty> spFog = new NiFogProperty;
    spFog->SetFog(true);
    m_spState->SetProperty(spFog);
    // The shader takes the fog colour from the render-state cache, so it is set before the build;
    // the same value must turn up in the last pass.
    m_spRenderer->GetRenderState()->SetRenderState(D3DRS_FOGCOLOR, 0xFF336699u);
    ASSERT_EQ(Build(), 0u);
    ui32x uiPasses = m_pkShader->GetPassCount();
    // Three maps at two per pass take at least two passes, and the fog pass makes three.
    ASSERT_GE(uiPasses, 3u);
    // The last pass adds the fog colour over a black texture factor.
    NiD3DPass *pkFogPass = m_pkShader->GetPass(uiPasses - 1);
    // The pass draws black with fog on and adds the result, so just the fog's share arrives. For a
    // fog channel of 0x33 = 51 and f = 0.75 it adds about 0.25 * 51 = 13.
    EXPECT_EQ(GroupState(pkFogPass, D3DRS_DESTBLEND), ui32x(D3DBLEND_ONE));
    EXPECT_EQ(GroupState(pkFogPass, D3DRS_TEXTUREFACTOR), 0xFF000000u);
    EXPECT_EQ(GroupState(pkFogPass, D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(GroupState(pkFogPass, D3DRS_FOGCOLOR), 0xFF336699u);
    EXPECT_EQ(StageState(pkFogPass, 0, D3DTSS_COLOROP), ui32x(D3DTOP_SELECTARG1));
    EXPECT_EQ(StageState(pkFogPass, 0, D3DTSS_COLORARG1), ui32x(D3DTA_TFACTOR));
    // The earlier passes: black fog, or none for a modulating pass.
    const std::vector<ui32x> &rkFlags = m_pkShader->GetFogFlags();
    // The bound excludes the fog pass; written as ui + 1 it cannot wrap around for an unsigned
    // count.
    for (ui32x ui = 0; ui + 1 < uiPasses; ui++)
    {
        NiD3DPass *pkPass = m_pkShader->GetPass(ui);
        ui32x uiEnable = GroupState(pkPass, D3DRS_FOGENABLE);
        // A multiplying pass must not be fogged. The target already holds f * a, and times b that
        // is f * a * b; fogging b as well would darken it by f a second time.
        if (ui > 0 && GroupState(pkPass, D3DRS_SRCBLEND) == D3DBLEND_ZERO)
        {
            EXPECT_EQ(uiEnable, 0u) << ui;
        }
        // A flag of 1 marks a pass that fogs to black; for any other value the pass must have fog
        // switched off.
        if (rkFlags[ui] == 1)
        {
            EXPECT_EQ(uiEnable, 1u) << ui;
            EXPECT_EQ(GroupState(pkPass, D3DRS_FOGCOLOR), 0xFF000000u) << ui;
        }
        else
        {
            EXPECT_EQ(uiEnable, 0u) << ui;
        }
    }
}

// A map cannot be sampled without coordinates, so both maps are ignored and one untextured stage
// passes the diffuse colour on.
TEST_F(DefaultShaderTest, WithoutCoordinateSetsOnlyDiffuseStagesAreBuilt)
{
    Start("sm3");
    m_spTexturing->SetBaseMap(Map(0));
    m_spTexturing->SetGlowMap(Map(3));
    ASSERT_EQ(Build(0), 0u);
    ASSERT_EQ(m_pkShader->GetPassCount(), 1u);
    NiD3DPass *pkPass = m_pkShader->GetPass(0);
    ASSERT_EQ(pkPass->GetStageCount(), 1u);
    EXPECT_EQ(pkPass->GetStage(0)->GetTexture(), nullptr);
    EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLORARG1), ui32x(D3DTA_DIFFUSE));
    EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLOROP), ui32x(D3DTOP_SELECTARG1));
    // Missing inputs: nothing is built.
    NiTransform kWorld;
    NiBound kBound;
    // Null buffer data makes the update fail with -1 and also drops the pass built just before, so
    // a caller cannot draw stale passes.
    EXPECT_EQ(m_pkShader->UpdatePipeline(m_spGeometry, nullptr, nullptr, m_spState, nullptr, kWorld, kBound), ui32x(-1));
    EXPECT_EQ(m_pkShader->GetPassCount(), 0u);
}

namespace
{
// Finds the folder of reference pictures. It tries the current directory and up to seven of its
// parents, then falls back to the folder next to this source file; that last path is returned
// without a check that it exists.
std::string PictureDir()
{
    // The build runs tests in its own tree: look upwards for the source folder.
    std::filesystem::path kDir = std::filesystem::current_path();
    for (ui32x ui = 0; ui < 8; ui++)
    {
        std::filesystem::path kCandidate = kDir / "src/engine/dx9renderer/tests/pictures";
        if (std::filesystem::is_directory(kCandidate))
            return kCandidate.string();
        // At the root the parent is the directory itself, so the search stops there instead of
        // testing it again.
        if (!kDir.has_parent_path() || kDir.parent_path() == kDir)
            break;
        kDir = kDir.parent_path();
    }
    return (std::filesystem::path(__FILE__).parent_path() / "pictures").string();
}

// Four quadrant colours, each channel at most 0.5 so no stage clamps.
NiSourceTexture *MakeQuadrants()
{
    NiPixelData *pkData = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
    ui8x *puc = pkData->GetPixels(0);
    // Bytes in the order red, green, blue, alpha. Quadrants 0 to 2 are mostly red, green and blue
    // and the fourth is grey, so a flipped or mirrored picture cannot pass.
    const ui8x aaucColours[4][4] = {{0x80, 0x20, 0x20, 0xFF}, {0x20, 0x80, 0x20, 0xFF}, {0x20, 0x20, 0x80, 0xFF}, {0x80, 0x80, 0x80, 0xFF}};
    // The quadrant index is (y / 2) * 2 + x / 2 and the byte offset (y * 4 + x) * 4. The texel x =
    // 3, y = 1 gives quadrant 0 * 2 + 1 = 1, green, at offset 28.
    for (ui32x uiY = 0; uiY < 4; uiY++)
    {
        for (ui32x uiX = 0; uiX < 4; uiX++)
            std::memcpy(puc + (uiY * 4 + uiX) * 4, aaucColours[(uiY / 2) * 2 + uiX / 2], 4);
    }
    return NiSourceTexture::Create(pkData);
}

// A 4 by 4 texture with the same value in all four channels, alpha included. It scales or adds
// evenly, so differences between pixels come from the base map and the vertex colours.
NiSourceTexture *MakeUniform(ui8x _ucValue)
{
    NiPixelData *pkData = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
    std::memset(pkData->GetPixels(0), _ucValue, pkData->GetSizeInBytes(0));
    return NiSourceTexture::Create(pkData);
}

// Vertex as it lies in the buffer. The order must match D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1:
// 12 bytes of position, 4 of colour and 8 of coordinates, a stride of 24.
struct QuadVertex
{
    f32x x, y, z;
    D3DCOLOR c;
    f32x u, v;
};
} // namespace

// Base, dark and detail maps with vertex colours: one pass on "sm3", two multiplied passes on
// "ff2"; both pictures equal the reviewed reference.
TEST_F(DefaultShaderTest, TheMultiPassSplitDrawsTheSinglePassPicture)
{
    // Set in the tests that draw; those that just inspect the built passes do without it.
    D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
    // Holds one picture per profile in loop order: index 0 from "sm3", index 1 from "ff2".
    std::vector<D3D9_SImage> kImages;
    for (const char *pcProfile : {"sm3", "ff2"})
    {
        SCOPED_TRACE(pcProfile);
        Start(pcProfile);
        NiSourceTexturePtr spBase = MakeQuadrants(), spDark = MakeUniform(0xC0), spDetail = MakeUniform(0x60);
        // Nearest filtering keeps the borders between texels hard, so the pictures do not depend
        // on how a device rounds blended texels.
        m_spTexturing->SetBaseMap(new NiTexturingProperty::Map(spBase, 0, NiTexturingProperty::WRAP_S_WRAP_T, NiTexturingProperty::FILTER_NEAREST));
        m_spTexturing->SetDarkMap(new NiTexturingProperty::Map(spDark, 0, NiTexturingProperty::WRAP_S_WRAP_T, NiTexturingProperty::FILTER_NEAREST));
        m_spTexturing->SetDetailMap(
            new NiTexturingProperty::Map(spDetail, 0, NiTexturingProperty::WRAP_S_WRAP_T, NiTexturingProperty::FILTER_NEAREST));
        m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
        // The shader takes the number of coordinate sets from this geometry; the vertices that are
        // drawn come from the buffer made below.
        m_spGeometry = MakeGeometry(1);

        IDirect3DDevice9 *pkDevice = m_spRenderer->GetD3DDevice();
        // The quad faces the camera (looking along +x, right +z, up +y) and fills the view.
        const QuadVertex akQuad[4] = {{0.5f, 0.5f, -0.5f, 0xFFFFFFFF, 0, 0},
                                      {0.5f, 0.5f, 0.5f, 0xFFFF8080, 1, 0},
                                      {0.5f, -0.5f, -0.5f, 0xFF80FF80, 0, 1},
                                      {0.5f, -0.5f, 0.5f, 0xFF8080FF, 1, 1}};
        // Two triangles that share the edge between vertices 1 and 2. Their winding does not
        // matter, because culling is switched off before the draw.
        const ui16x ausIndices[6] = {0, 1, 2, 2, 1, 3};
        IDirect3DVertexBuffer9 *pkVB = nullptr;
        IDirect3DIndexBuffer9 *pkIB = nullptr;
        ASSERT_EQ(pkDevice->CreateVertexBuffer(sizeof(akQuad), 0, 0, D3DPOOL_MANAGED, &pkVB, nullptr), D3D_OK);
        ASSERT_EQ(pkDevice->CreateIndexBuffer(sizeof(ausIndices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &pkIB, nullptr), D3D_OK);
        void *pv = nullptr;
        ASSERT_EQ(pkVB->Lock(0, 0, &pv, 0), D3D_OK);
        std::memcpy(pv, akQuad, sizeof(akQuad));
        pkVB->Unlock();
        ASSERT_EQ(pkIB->Lock(0, 0, &pv, 0), D3D_OK);
        std::memcpy(pv, ausIndices, sizeof(ausIndices));
        pkIB->Unlock();
        // Lives on the stack and is referred to by the buffer record, so it has to outlast the
        // record, which is deleted at the end of this round.
        NiDX9BufferChip kChip;
        kChip.m_pkVB = pkVB;
        NiGeometryBufferData *pkBuffData = new NiGeometryBufferData;
        pkBuffData->SetStreamCount(1);
        pkBuffData->SetStride(0, sizeof(QuadVertex));
        pkBuffData->SetChip(0, &kChip);
        pkBuffData->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        pkBuffData->SetIB(pkIB); // the record releases it

        NiTransform kWorld;
        NiBound kBound;
        NiDX9RenderState *pkCache = m_spRenderer->GetRenderState();
        // The passes start from opaque black and a far depth, so each round's picture depends on
        // its own draw alone.
        pkDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        pkDevice->BeginScene();
        ASSERT_EQ(m_pkShader->PreProcessPipeline(m_spGeometry, nullptr, pkBuffData, m_spState, nullptr, kWorld, kBound), 0u);
        // Set after PreProcessPipeline() so that whatever it sets for these two states is
        // replaced. The vertices have no normals; with lighting off their diffuse colour is used
        // as it is.
        pkCache->SetRenderState(D3DRS_LIGHTING, 0);
        pkCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        ASSERT_EQ(m_pkShader->UpdatePipeline(m_spGeometry, nullptr, pkBuffData, m_spState, nullptr, kWorld, kBound), 0u);
        // Three maps fit in one pass on eight textures; at two per pass they take two.
        EXPECT_EQ(m_pkShader->GetPassCount(), std::string(pcProfile) == "sm3" ? 1u : 2u);
        // The order of calls within a pass is fixed: pass states, transformations, geometry,
        // programs, constants, draw, and PostRender() before the walk moves on.
        for (ui32x uiLeft = m_pkShader->FirstPass(); uiLeft; uiLeft = m_pkShader->NextPass())
        {
            m_pkShader->SetupRenderingPass(m_spGeometry, nullptr, pkBuffData, m_spState, nullptr, kWorld, kBound);
            m_pkShader->SetupTransformations(m_spGeometry, nullptr, pkBuffData, m_spState, nullptr, kWorld, kBound);
            NiGeometryBufferData *pkDraw = m_pkShader->PrepareGeometryForRendering(m_spGeometry, nullptr, pkBuffData, m_spState);
            // The shader must hand back the same buffer record; this draw relies on the streams it
            // describes.
            ASSERT_EQ(pkDraw, pkBuffData);
            m_pkShader->SetupShaderPrograms(m_spGeometry, nullptr, pkBuffData, m_spState, nullptr, kWorld, kBound);
            // Constants set while preparing the pass have to be committed before the draw call
            // that uses them.
            pkCache->CommitShaderConstants();
            // Four vertices and two triangles. In later passes the blend state of the pass
            // combines the result with what is already in the target.
            EXPECT_EQ(pkDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
            m_pkShader->PostRender(m_spGeometry, nullptr, pkBuffData, m_spState, nullptr, kWorld, kBound);
        }
        m_pkShader->PostProcessPipeline(m_spGeometry, nullptr, pkBuffData, m_spState, nullptr, kWorld, kBound);
        pkDevice->EndScene();
        IDirect3DSurface9 *pkBack = nullptr;
        ASSERT_EQ(pkDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
        D3D9_SImage kImage;
        // The surface is copied into kImage, so the picture outlives the device; the reference
        // that GetBackBuffer() added is given back straight after.
        EXPECT_TRUE(D3D9_fn_bReadSurface(pkBack, kImage));
        pkBack->Release();
        kImages.push_back(kImage);

        // The passes hold the local textures in their stages, so they go before the textures do.
        m_pkShader->ResetPasses();
        // The device keeps references to bound buffers; unbinding them lets the releases below
        // actually free them.
        pkDevice->SetStreamSource(0, nullptr, 0, 0);
        pkDevice->SetIndices(nullptr);
        // Textures are unbound through the cache, not directly on the device, so the cache's idea
        // of what is bound stays correct.
        for (ui32x ui = 0; ui < 8; ui++)
            pkCache->SetTexture(ui, nullptr);
        delete pkBuffData;
        // The vertex buffer is released by hand, because the record is given just a pointer to the
        // chip; the index buffer went with the record.
        pkVB->Release();
        spBase = spDark = spDetail = nullptr;
        m_pkShader = nullptr;
        TearDown();
        SetUp();
    }
    ASSERT_EQ(kImages.size(), 2u);
    ASSERT_EQ(kImages[0].m_oPixels.size(), kImages[1].m_oPixels.size());
    // The single pass against the reference (a few pixels on texel edges may round either way);
    // the split within the rounding of the frame buffer between its passes.
    std::string kReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(kImages[0], PictureDir() + "/default_shader_maps.png", 3, 0.04f, kReport)) << kReport;
    ui32x uiWorst = 0;
    // Finds the largest difference in any of the four 8-bit channels over the whole picture.
    // Channels of 0x84 and 0x7F, for example, differ by 5.
    for (size_t u = 0; u < kImages[0].m_oPixels.size(); u++)
    {
        for (ui32x uiShift = 0; uiShift < 32; uiShift += 8)
        {
            i32x iA = i32x((kImages[0].m_oPixels[u] >> uiShift) & 0xFF), iB = i32x((kImages[1].m_oPixels[u] >> uiShift) & 0xFF);
            uiWorst = std::max(uiWorst, ui32x(std::abs(iA - iB)));
        }
    }
    // A channel of five bits has steps of 255 / 31, about 8, so the split may be off by one such
    // step and no more.
    EXPECT_LE(uiWorst, 8u);
}

// ---- texture effects ----

namespace
{
// A camera at (1, 2, 3) looking along +x, up +y, right -z; its inverse-view rows.
const NiPoint3 s_kCamLoc(1.0f, 2.0f, 3.0f), s_kCamDir(1.0f, 0.0f, 0.0f), s_kCamUp(0.0f, 1.0f, 0.0f), s_kCamRight(0.0f, 0.0f, -1.0f);

// Gives the renderer a fixed view. The defaults are the constants above, which CameraToWorld()
// also uses; a test that passes other vectors must not rely on that function.
void SetTestCamera(NiDX9Renderer *_pkRenderer, const NiPoint3 &_rkLoc = s_kCamLoc, const NiPoint3 &_rkDir = s_kCamDir,
                   const NiPoint3 &_rkUp = s_kCamUp, const NiPoint3 &_rkRight = s_kCamRight)
{
    // The half width and height are 0.5 at distance 1, so at distance 2 the view spans -1 to 1 in
    // both directions. The quads of the drawing tests are sized by this.
    NiFrustum kFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f);
    NiRendererRect kPort = {0.0f, 1.0f, 1.0f, 0.0f};
    _pkRenderer->SetCameraData(_rkLoc, _rkDir, _rkUp, _rkRight, kFrustum, kPort);
}

// A texture effect placed off the origin, rotated and scaled, so its world projection is not
// trivial.
NiTextureEffect *MakeEffect(NiTexture *_pkTexture, NiTextureEffect::TextureType _eType, NiTextureEffect::CoordGenType _eMode,
                            bool _bPlane = false)
{
    NiTextureEffect *pkEffect = new NiTextureEffect;
    pkEffect->SetEffectTexture(_pkTexture);
    pkEffect->SetTextureType(_eType);
    pkEffect->SetTextureCoordGen(_eMode);
    // The matrix is not symmetric, so a transposed product in the shader would give different
    // coordinates.
    pkEffect->SetModelProjectionMatrix(NiMatrix3(0.5f, 0.0f, 0.25f, 0.0f, 0.5f, 0.0f, 0.1f, 0.0f, 1.0f));
    pkEffect->SetModelProjectionTranslation(NiPoint3(0.5f, 0.5f, 0.0f));
    pkEffect->SetClippingPlaneEnable(_bPlane);
    // A plane across the y axis with constant 1.5. The effect's rotation, scale and translation
    // below carry it into the world, where the clipping test reads it back.
    pkEffect->SetModelClippingPlane(NiPlane(NiPoint3(0.0f, 1.0f, 0.0f), 1.5f));
    NiMatrix3 kRotate;
    kRotate.MakeZRotation(0.5f);
    pkEffect->SetRotate(kRotate);
    pkEffect->SetTranslate(NiPoint3(-2.0f, 1.0f, 0.5f));
    pkEffect->SetScale(2.0f);
    // Comes after the setters, so that the world projection and the world plane read by the tests
    // include them.
    pkEffect->Update(0.0f);
    // Returned without a reference held, so the caller has to put it in a smart pointer; Add()
    // does so at once.
    return pkEffect;
}

// A camera-space point (or direction) through a stage matrix in row-vector form.
NiPoint3 Through(const D3DMATRIX &_rk, const NiPoint3 &_rkCamera)
{
    f32x af[3];
    // Row vector times matrix with w = 1, so row 3 is added for directions as well. For them that
    // row must hold just the effect's own translation, which Project() adds too, and nothing of
    // the camera's location.
    for (ui32x uiCol = 0; uiCol < 3; uiCol++)
        af[uiCol] = _rkCamera.x * _rk.m[0][uiCol] + _rkCamera.y * _rk.m[1][uiCol] + _rkCamera.z * _rk.m[2][uiCol] + _rk.m[3][uiCol];
    return NiPoint3(af[0], af[1], af[2]);
}

// Camera space has x to the right, y up and z forward. The point (1, 0, 0) becomes (0, 0, -1) as a
// direction and, with the location (1, 2, 3) added, (1, 2, 2) as a position.
NiPoint3 CameraToWorld(const NiPoint3 &_rkCamera, bool _bPosition)
{
    NiPoint3 k = s_kCamRight * _rkCamera.x + s_kCamUp * _rkCamera.y + s_kCamDir * _rkCamera.z;
    return _bPosition ? k + s_kCamLoc : k;
}

// The expected result, computed directly in world space from the effect, with no use of the
// shader's matrices.
NiPoint3 Project(const NiTextureEffect *_pkEffect, const NiPoint3 &_rkWorld)
{
    return _pkEffect->GetWorldProjectionMatrix() * _rkWorld + _pkEffect->GetWorldProjectionTranslation();
}

// Absolute tolerance for each component, which suits the small coordinates used here; it is not
// scaled for large values.
bool Near(const NiPoint3 &_rkA, const NiPoint3 &_rkB)
{
    return std::fabs(_rkA.x - _rkB.x) < 1e-4f && std::fabs(_rkA.y - _rkB.y) < 1e-4f && std::fabs(_rkA.z - _rkB.z) < 1e-4f;
}

// Adds a camera and an effect state to the fixture. m_kEffects owns the effects in the order they
// were added, so tests can address them by index even after the state has been replaced or copied.
class EffectShaderTest : public DefaultShaderTest
{
protected:
    void StartEffects(const char *_pcProfile)
    {
        Start(_pcProfile);
        // Needs the renderer that Start() creates, and must precede a build, because the stage
        // matrices contain the inverse view.
        SetTestCamera(m_spRenderer);
        m_spEffects = new NiDynamicEffectState;
    }
    void TearDown() override
    {
        // The passes and the shader's effect lists are built from these effects, so the passes are
        // reset while the effects still exist.
        if (m_pkShader)
            m_pkShader->ResetPasses();
        m_spEffects = nullptr;
        m_kEffects.clear();
        DefaultShaderTest::TearDown();
    }
    NiTextureEffect *Add(NiTexture *_pkTexture, NiTextureEffect::TextureType _eType, NiTextureEffect::CoordGenType _eMode, bool _bPlane = false)
    {
        NiTextureEffect *pkEffect = MakeEffect(_pkTexture, _eType, _eMode, _bPlane);
        // The smart pointer in the vector takes the first reference to the new effect, before
        // anything else refers to it.
        m_kEffects.push_back(pkEffect);
        m_spEffects->AddEffect(pkEffect);
        return pkEffect;
    }
    // Like Build(), with the effect state added. That state may be null, which stands for no
    // effects.
    ui32x BuildWithEffects(ui16x _usSets = 1)
    {
        m_spGeometry = MakeGeometry(_usSets);
        NiTransform kWorld;
        NiBound kBound;
        return m_pkShader->UpdatePipeline(m_spGeometry, nullptr, &m_kBuffData, m_spState, m_spEffects, kWorld, kBound);
    }

    NiDynamicEffectStatePtr m_spEffects;
    std::vector<NiPointer<NiTextureEffect>> m_kEffects;
};
} // namespace

// Checks each generation mode in two ways: the states that choose source and coordinate count, and
// the matrix, by comparing points sent through it with the effect's own projection.
TEST_F(EffectShaderTest, EachCoordinateModeGeneratesFromItsSourceThroughTheEffectsProjection)
{
    StartEffects("sm3");
    // There is no base map, so with APPLY_REPLACE the light alone fills the single stage and its
    // states can be read in isolation.
    m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_REPLACE);
    struct Case
    {
        ui32x m_uiMode;
        ui32x m_uiSource;
        ui32x m_uiFlags;
        bool m_bPosition; // the source is a position (carried by the camera's location)
    } akCases[] = {
        {NiTextureEffect::WORLD_PARALLEL, D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT2, true},
        {NiTextureEffect::WORLD_PERSPECTIVE, D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, true},
        {NiTextureEffect::SPHERE_MAP, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3DTTFF_COUNT2, false},
        {NiTextureEffect::SPECULAR_CUBE_MAP, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3DTTFF_COUNT3, false},
        {NiTextureEffect::DIFFUSE_CUBE_MAP, D3DTSS_TCI_CAMERASPACENORMAL, D3DTTFF_COUNT3, false},
        {7, D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT2, true}, // a mode from a bad file projects as WORLD_PARALLEL
    };
    // The perspective row of the table expects these flags, so the renderer's choice is pinned
    // down first.
    ASSERT_EQ(NiDX9Renderer::GetProjectedTextureFlags(), ui32x(D3DTTFF_COUNT3 | D3DTTFF_PROJECTED));
    // The origin isolates the translation and (1, 0, 0) adds the first row; the other two points
    // mix all rows.
    const NiPoint3 akPoints[] = {NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0.5f, -2.0f, 4.0f), NiPoint3(-3.0f, 1.0f, 0.25f)};
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_uiMode);
        // Each case needs a new state object: the shader keeps its lists as long as it sees the
        // same state.
        m_spEffects = new NiDynamicEffectState;
        m_kEffects.clear();
        NiTextureEffect *pkEffect =
            Add(m_aspTextures[0], NiTextureEffect::PROJECTED_LIGHT, NiTextureEffect::CoordGenType(rk.m_uiMode));
        ASSERT_EQ(BuildWithEffects(), 0u);
        ASSERT_EQ(m_pkShader->GetEffects(NiD3DDefaultShader::LIGHTS).size(), 1u);
        ASSERT_EQ(m_pkShader->GetPassCount(), 1u);
        NiD3DPass *pkPass = m_pkShader->GetPass(0);
        ASSERT_EQ(pkPass->GetStageCount(), 1u);
        NiD3DTextureStage *pkStage = pkPass->GetStage(0);
        EXPECT_EQ(pkStage->GetTexture(), m_aspTextures[0]);
        // The value is the bare generation source with no coordinate set number added, since the
        // set is not read for generated coordinates.
        EXPECT_EQ(pkStage->GetTexCoordIndex(), rk.m_uiSource);
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_TEXTURETRANSFORMFLAGS), rk.m_uiFlags);
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLOROP), ui32x(D3DTOP_SELECTARG1));
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLORARG1), ui32x(D3DTA_TEXTURE));
        ASSERT_TRUE(pkStage->GetUseTransform());
        EXPECT_EQ(pkStage->GetTextureTransformFlags(), ui32x(NiD3DTextureStage::TRANSFORM_OWN));
        // Camera-space coordinates land where the effect projects their world position (or,
        // for directions, their world direction).
        for (const NiPoint3 &rkPoint : akPoints)
        {
            // For a direction the camera's location is left out of the expected value, so a matrix
            // that wrongly carried it would miss by that offset.
            NiPoint3 kExpected = Project(pkEffect, CameraToWorld(rkPoint, rk.m_bPosition));
            NiPoint3 kActual = Through(pkStage->GetTextureTransform(), rkPoint);
            EXPECT_TRUE(Near(kActual, kExpected)) << kActual.x << " " << kActual.y << " " << kActual.z << " / " << kExpected.x << " "
                                                  << kExpected.y << " " << kExpected.z;
        }
        const D3DMATRIX &rkM = pkStage->GetTextureTransform();
        // The fourth column must add up to zero. The flags in the table pass on two or three
        // coordinates, so nothing reads a fourth.
        EXPECT_EQ(rkM.m[0][3] + rkM.m[1][3] + rkM.m[2][3] + rkM.m[3][3], 0.0f);
        m_pkShader->ResetPasses();
    }
}

// A clipping plane is drawn as a second texture: the distance to the plane becomes the coordinate
// u, and the border between the two texels, at u = 0.5, falls on the plane.
TEST_F(EffectShaderTest, ClippingStagesMapTheEffectsPlaneAroundTheMiddleOfTheTwoTexelTexture)
{
    StartEffects("sm3");
    m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_REPLACE);
    NiTextureEffect *pkLight = Add(m_aspTextures[0], NiTextureEffect::PROJECTED_LIGHT, NiTextureEffect::WORLD_PARALLEL, true);
    ASSERT_EQ(BuildWithEffects(), 0u);
    // An effect with its plane enabled goes into a list of its own, apart from the plain lights.
    ASSERT_EQ(m_pkShader->GetEffects(NiD3DDefaultShader::LIGHTS_CLIPPED).size(), 1u);
    ASSERT_EQ(m_pkShader->GetPassCount(), 1u);
    NiD3DPass *pkPass = m_pkShader->GetPass(0);
    ASSERT_EQ(pkPass->GetStageCount(), 2u);
    EXPECT_EQ(pkPass->GetStage(0)->GetTexture(), m_aspTextures[0]);
    EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLOROP), ui32x(D3DTOP_SELECTARG1));
    NiD3DTextureStage *pkClip = pkPass->GetStage(1);
    EXPECT_EQ(pkClip->GetTexture(), m_spRenderer->GetTwoTexelTexture());
    EXPECT_EQ(pkClip->GetTexCoordIndex(), ui32x(D3DTSS_TCI_CAMERASPACEPOSITION));
    EXPECT_EQ(StageState(pkPass, 1, D3DTSS_TEXTURETRANSFORMFLAGS), ui32x(D3DTTFF_COUNT2));
    EXPECT_EQ(StageState(pkPass, 1, D3DTSS_COLOROP), ui32x(D3DTOP_MODULATE));
    // The colour is multiplied by the clipping texture, but alpha is not: the operation hands
    // argument 2 through.
    EXPECT_EQ(StageState(pkPass, 1, D3DTSS_ALPHAOP), ui32x(D3DTOP_SELECTARG2));

    // u = n . world + 0.5 - d; negated for a shadow (its plane faces the other way).
    NiTextureEffect *pkShadow = Add(m_aspTextures[1], NiTextureEffect::PROJECTED_SHADOW, NiTextureEffect::WORLD_PARALLEL, true);
    const NiPlane &rkPlane = pkLight->GetWorldClippingPlane();
    // With a constant of zero a matrix that forgot it would still pass, so the test makes sure it
    // is there.
    ASSERT_NE(rkPlane.GetConstant(), 0.0f);
    for (const NiPoint3 &rkPoint : {NiPoint3(0, 0, 0), NiPoint3(2.0f, -1.0f, 5.0f), NiPoint3(-4.0f, 3.0f, 1.0f)})
    {
        f32x fDistance = rkPlane.Distance(CameraToWorld(rkPoint, true));
        D3DMATRIX kLight = pkClip->GetTextureTransform();
        D3DMATRIX kShadow = NiD3DDefaultShader::ComputeClipMatrix(pkShadow, m_spRenderer->GetInverseViewMatrix());
        // On the plane u is 0.5, one unit in front 1.5 and one unit behind -0.5, so the two sides
        // fall on different texels. For the shadow the signs swap.
        EXPECT_NEAR(Through(kLight, rkPoint).x, 0.5f + fDistance, 1e-4f);
        EXPECT_NEAR(Through(kShadow, rkPoint).x, 0.5f - fDistance, 1e-4f);
        EXPECT_EQ(Through(kLight, rkPoint).y, 0.0f);
    }
}

// Checks the order of operations with lights: their sum has to be complete before the base and the
// diffuse colour multiply it.
TEST_F(EffectShaderTest, ProjectedLightsModulateTheBaseInOnePassOrSumBeforeItInTwo)
{
    for (const char *pcProfile : {"sm3", "ff2"})
    {
        SCOPED_TRACE(pcProfile);
        StartEffects(pcProfile);
        m_spTexturing->SetBaseMap(Map(0));
        Add(m_aspTextures[1], NiTextureEffect::PROJECTED_LIGHT, NiTextureEffect::WORLD_PARALLEL);
        // One light: it takes the diffuse colour as the first stage, the base modulates it.
        ASSERT_EQ(BuildWithEffects(), 0u);
        ASSERT_EQ(m_pkShader->GetPassCount(), 1u);
        NiD3DPass *pkPass = m_pkShader->GetPass(0);
        ASSERT_EQ(pkPass->GetStageCount(), 2u);
        EXPECT_EQ(pkPass->GetStage(0)->GetTexture(), m_aspTextures[1]);
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLOROP), ui32x(D3DTOP_MODULATE));
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLORARG2), ui32x(D3DTA_DIFFUSE));
        EXPECT_EQ(pkPass->GetStage(1)->GetTexture(), m_aspTextures[0]);
        EXPECT_EQ(StageState(pkPass, 1, D3DTSS_COLOROP), ui32x(D3DTOP_MODULATE));

        // Two lights: summed; on two textures the base and the diffuse colour multiply in a
        // second pass.
        Add(m_aspTextures[2], NiTextureEffect::PROJECTED_LIGHT, NiTextureEffect::WORLD_PARALLEL);
        // Copying also makes the shader rebuild its lists; with the old state object it would go
        // on using the single light.
        m_spEffects = m_spEffects->Copy(); // the scene hands each update a new state
        m_pkShader->ResetPasses();
        ASSERT_EQ(BuildWithEffects(), 0u);
        ASSERT_EQ(m_pkShader->GetEffects(NiD3DDefaultShader::LIGHTS).size(), 2u);
        pkPass = m_pkShader->GetPass(0);
        // With two lights the first no longer takes the diffuse colour. Multiplied there, it would
        // scale just that light: L1 * d + L2 instead of (L1 + L2) * d.
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLOROP), ui32x(D3DTOP_SELECTARG1));
        EXPECT_EQ(StageState(pkPass, 1, D3DTSS_COLOROP), ui32x(D3DTOP_ADD));
        if (std::string(pcProfile) == "sm3")
        {
            ASSERT_EQ(m_pkShader->GetPassCount(), 1u);
            // Two lights, the base and the diffuse colour make four stages. The last needs no
            // texture, so it costs a stage but no sampler.
            ASSERT_EQ(pkPass->GetStageCount(), 4u);
            EXPECT_EQ(StageState(pkPass, 2, D3DTSS_COLOROP), ui32x(D3DTOP_MODULATE)); // the base
            EXPECT_EQ(pkPass->GetStage(3)->GetTexture(), nullptr);                  // the diffuse colour
            EXPECT_EQ(StageState(pkPass, 3, D3DTSS_COLOROP), ui32x(D3DTOP_MODULATE));
        }
        else
        {
            // The two lights use up both textures of the first pass. The second draws base times
            // diffuse and multiplies the target, which holds the lights' sum, by it.
            ASSERT_EQ(m_pkShader->GetPassCount(), 2u);
            NiD3DPass *pkSecond = m_pkShader->GetPass(1);
            EXPECT_EQ(GroupState(pkSecond, D3DRS_SRCBLEND), ui32x(D3DBLEND_ZERO));
            EXPECT_EQ(GroupState(pkSecond, D3DRS_DESTBLEND), ui32x(D3DBLEND_SRCCOLOR));
            ASSERT_EQ(pkSecond->GetStageCount(), 1u);
            EXPECT_EQ(pkSecond->GetStage(0)->GetTexture(), m_aspTextures[0]);
            EXPECT_EQ(StageState(pkSecond, 0, D3DTSS_COLORARG2), ui32x(D3DTA_DIFFUSE));
        }
        m_pkShader->ResetPasses();
        m_pkShader = nullptr;
        TearDown();
        SetUp();
    }
}

// A plain shadow is one more factor and can join the open pass; one with a plane cannot, as the
// second half shows.
TEST_F(EffectShaderTest, ShadowsMultiplyInTheOpenPassOrOpenTheirOwnWithAPlane)
{
    StartEffects("sm3");
    m_spTexturing->SetBaseMap(Map(0));
    Add(m_aspTextures[1], NiTextureEffect::PROJECTED_SHADOW, NiTextureEffect::WORLD_PARALLEL);
    ASSERT_EQ(BuildWithEffects(), 0u);
    ASSERT_EQ(m_pkShader->GetPassCount(), 1u);
    NiD3DPass *pkPass = m_pkShader->GetPass(0);
    ASSERT_EQ(pkPass->GetStageCount(), 2u);
    EXPECT_EQ(pkPass->GetStage(1)->GetTexture(), m_aspTextures[1]);
    EXPECT_EQ(StageState(pkPass, 1, D3DTSS_COLOROP), ui32x(D3DTOP_MODULATE));

    // A shadow with a clipping plane starts a multiplying pass: its stage, then the clipping
    // stage that adds white on the far side of the plane, then the plain shadow.
    Add(m_aspTextures[2], NiTextureEffect::PROJECTED_SHADOW, NiTextureEffect::WORLD_PARALLEL, true);
    m_spEffects = m_spEffects->Copy();
    m_pkShader->ResetPasses();
    ASSERT_EQ(BuildWithEffects(), 0u);
    // The new pass is not due to a lack of textures, since eight are available. The clipping stage
    // adds white to the shadow's factor; in the open pass it would add white to the base colour as
    // well.
    ASSERT_EQ(m_pkShader->GetPassCount(), 2u);
    NiD3DPass *pkShadows = m_pkShader->GetPass(1);
    EXPECT_EQ(GroupState(pkShadows, D3DRS_SRCBLEND), ui32x(D3DBLEND_ZERO));
    EXPECT_EQ(GroupState(pkShadows, D3DRS_DESTBLEND), ui32x(D3DBLEND_SRCCOLOR));
    ASSERT_EQ(pkShadows->GetStageCount(), 3u);
    EXPECT_EQ(pkShadows->GetStage(0)->GetTexture(), m_aspTextures[2]);
    EXPECT_EQ(pkShadows->GetStage(1)->GetTexture(), m_spRenderer->GetTwoTexelTexture());
    EXPECT_EQ(StageState(pkShadows, 1, D3DTSS_COLOROP), ui32x(D3DTOP_ADD));
    // The plain shadow has moved here from the first pass. It comes after the clipping stage, so
    // the white added there does not cancel it: (clipped shadow + white) * plain shadow.
    EXPECT_EQ(pkShadows->GetStage(2)->GetTexture(), m_aspTextures[1]);
    EXPECT_EQ(StageState(pkShadows, 2, D3DTSS_COLOROP), ui32x(D3DTOP_MODULATE));
}

// An environment map can bring two helpers: a bump map that shifts its coordinates in the stage
// before it, and a gloss map that scales it in the stage after it.
TEST_F(EffectShaderTest, AnEnvironmentMapAddsWithItsBumpAndGlossMaps)
{
    StartEffects("sm3");
    ASSERT_EQ(m_pkShader->GetBumpOperation(), ui32x(D3DTOP_BUMPENVMAPLUMINANCE));
    m_spTexturing->SetBaseMap(Map(0));
    m_spTexturing->SetGlossMap(Map(1));
    NiTexturingProperty::BumpMap *pkBump = new NiTexturingProperty::BumpMap;
    pkBump->SetTexture(m_aspTextures[2]);
    // The six values all differ, so swapped matrix entries would show, and all are exact in
    // binary, so they can be compared for equality.
    pkBump->SetBumpMat(0.5f, -0.25f, 0.125f, 2.0f);
    pkBump->SetLumaScale(0.75f);
    pkBump->SetLumaOffset(0.0625f);
    m_spTexturing->SetBumpMap(pkBump);
    Add(m_aspTextures[3], NiTextureEffect::ENVIRONMENT_MAP, NiTextureEffect::SPECULAR_CUBE_MAP);
    ASSERT_EQ(BuildWithEffects(), 0u);
    ASSERT_EQ(m_pkShader->GetEffects(NiD3DDefaultShader::ENVIRONMENT_MAPS).size(), 1u);
    // The gloss map weights the environment, so it has a pass of its own, added.
    ASSERT_EQ(m_pkShader->GetPassCount(), 2u);
    NiD3DPass *pkPass = m_pkShader->GetPass(1);
    EXPECT_EQ(GroupState(pkPass, D3DRS_SRCBLEND), ui32x(D3DBLEND_ONE));
    EXPECT_EQ(GroupState(pkPass, D3DRS_DESTBLEND), ui32x(D3DBLEND_ONE));
    // Bump map, environment map and gloss map, in this order: a bump stage changes the lookup of
    // the stage that follows it, and the gloss must multiply the finished lookup.
    ASSERT_EQ(pkPass->GetStageCount(), 3u);
    EXPECT_EQ(pkPass->GetStage(0)->GetTexture(), m_aspTextures[2]);
    EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLOROP), ui32x(D3DTOP_BUMPENVMAPLUMINANCE));
    struct Case
    {
        ui32x m_uiState;
        f32x m_fValue;
    } akCases[] = {{D3DTSS_BUMPENVMAT00, 0.5f},   {D3DTSS_BUMPENVMAT01, -0.25f},   {D3DTSS_BUMPENVMAT10, 0.125f},
                   {D3DTSS_BUMPENVMAT11, 2.0f},   {D3DTSS_BUMPENVLSCALE, 0.75f},   {D3DTSS_BUMPENVLOFFSET, 0.0625f}};
    for (const Case &rk : akCases)
    {
        // Texture stage states are 32-bit integers and Direct3D expects these floats as raw bits.
        // Copying the bytes gets the value back; a numeric cast would not.
        ui32x uiBits = StageState(pkPass, 0, rk.m_uiState);
        f32x f;
        std::memcpy(&f, &uiBits, 4);
        EXPECT_EQ(f, rk.m_fValue) << rk.m_uiState;
    }
    EXPECT_EQ(pkPass->GetStage(1)->GetTexture(), m_aspTextures[3]);
    EXPECT_EQ(StageState(pkPass, 1, D3DTSS_COLOROP), ui32x(D3DTOP_ADD));
    EXPECT_EQ(pkPass->GetStage(1)->GetTexCoordIndex(), ui32x(D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR));
    EXPECT_EQ(pkPass->GetStage(2)->GetTexture(), m_aspTextures[1]);
    EXPECT_EQ(StageState(pkPass, 2, D3DTSS_COLOROP), ui32x(D3DTOP_MODULATE));

    // Without a gloss map the environment joins the open pass.
    m_spTexturing->SetGlossMap(nullptr);
    m_spTexturing->SetBumpMap(nullptr);
    m_pkShader->ResetPasses();
    ASSERT_EQ(BuildWithEffects(), 0u);
    ASSERT_EQ(m_pkShader->GetPassCount(), 1u);
    EXPECT_EQ(StageState(m_pkShader->GetPass(0), 1, D3DTSS_COLOROP), ui32x(D3DTOP_ADD));
}

// A fog map covers the colour below it by its own alpha, as a decal does, and has the same two
// implementations depending on the device.
TEST_F(EffectShaderTest, FogMapsBlendByTextureAlphaInTheFirstPassOrInAPassOfTheirOwn)
{
    StartEffects("sm3");
    m_spTexturing->SetBaseMap(Map(0));
    Add(m_aspTextures[1], NiTextureEffect::FOG_MAP, NiTextureEffect::WORLD_PARALLEL);
    ASSERT_EQ(BuildWithEffects(), 0u);
    ASSERT_EQ(m_pkShader->GetPassCount(), 1u);
    EXPECT_EQ(m_pkShader->GetPass(0)->GetStage(1)->GetTexture(), m_aspTextures[1]);
    EXPECT_EQ(StageState(m_pkShader->GetPass(0), 1, D3DTSS_COLOROP), ui32x(D3DTOP_BLENDTEXTUREALPHA));

    m_pkShader->ResetPasses();
    m_pkShader = nullptr;
    TearDown();
    SetUp();
    // Without texture-alpha blending the fog map never replaces the first pass's colour: it
    // blends over it in its own pass.
    StartEffects("ff2");
    m_spTexturing->SetBaseMap(Map(0));
    Add(m_aspTextures[1], NiTextureEffect::FOG_MAP, NiTextureEffect::WORLD_PARALLEL);
    ASSERT_EQ(BuildWithEffects(), 0u);
    // Both textures would fit in one pass on this device; the second pass is needed for the blend,
    // not for room.
    ASSERT_EQ(m_pkShader->GetPassCount(), 2u);
    EXPECT_EQ(m_pkShader->GetPass(0)->GetStageCount(), 1u);
    NiD3DPass *pkFog = m_pkShader->GetPass(1);
    EXPECT_EQ(GroupState(pkFog, D3DRS_SRCBLEND), ui32x(D3DBLEND_SRCALPHA));
    EXPECT_EQ(GroupState(pkFog, D3DRS_DESTBLEND), ui32x(D3DBLEND_INVSRCALPHA));
    ASSERT_EQ(pkFog->GetStageCount(), 1u);
    EXPECT_EQ(pkFog->GetStage(0)->GetTexture(), m_aspTextures[1]);
    // The fog map's alpha must reach the blend unchanged, because it alone decides how much of the
    // first pass remains.
    EXPECT_EQ(StageState(pkFog, 0, D3DTSS_ALPHAOP), ui32x(D3DTOP_SELECTARG1));
}

// Checks which effects enter the shader's lists and when the lists are built again.
TEST_F(EffectShaderTest, UnusableEffectsAreLeftOutAndTheListsFollowTheEffectState)
{
    StartEffects("sm3");
    m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_REPLACE);
    Add(m_aspTextures[0], NiTextureEffect::PROJECTED_LIGHT, NiTextureEffect::WORLD_PARALLEL);
    // Switched off when the lists are first built, so this second light has to be missing from
    // them.
    Add(m_aspTextures[1], NiTextureEffect::PROJECTED_LIGHT, NiTextureEffect::WORLD_PARALLEL)->SetSwitch(false);
    // An effect without a texture has nothing to sample; it must appear in neither shadow list.
    Add(nullptr, NiTextureEffect::PROJECTED_SHADOW, NiTextureEffect::WORLD_PARALLEL);
    Add(m_aspTextures[2], NiTextureEffect::PROJECTED_SHADOW, NiTextureEffect::WORLD_PARALLEL, true);
    ASSERT_EQ(BuildWithEffects(), 0u);
    // Compared as exact lists of pointers. Index 0 is the first effect added and index 3 the
    // fourth, the shadow with a plane.
    EXPECT_EQ(m_pkShader->GetEffects(NiD3DDefaultShader::LIGHTS), std::vector<NiTextureEffect *>{m_kEffects[0]});
    EXPECT_TRUE(m_pkShader->GetEffects(NiD3DDefaultShader::SHADOWS).empty());
    EXPECT_EQ(m_pkShader->GetEffects(NiD3DDefaultShader::SHADOWS_CLIPPED), std::vector<NiTextureEffect *>{m_kEffects[3]});
    // The same state keeps its lists; another state brings its own.
    m_kEffects[1]->SetSwitch(true);
    m_pkShader->ResetPasses();
    ASSERT_EQ(BuildWithEffects(), 0u);
    // The second light is on by now, yet the count stays at 1: the lists depend on the identity of
    // the state, not on later changes to its effects.
    EXPECT_EQ(m_pkShader->GetEffects(NiD3DDefaultShader::LIGHTS).size(), 1u);
    NiDynamicEffectStatePtr spOther = m_spEffects->Copy();
    m_spEffects = spOther;
    m_pkShader->ResetPasses();
    ASSERT_EQ(BuildWithEffects(), 0u);
    // The copy holds the same effects but is a new object, so the switch is read again and both
    // lights are found.
    EXPECT_EQ(m_pkShader->GetEffects(NiD3DDefaultShader::LIGHTS).size(), 2u);
    // No state: no effects.
    m_spEffects = nullptr;
    m_pkShader->ResetPasses();
    // A null state empties the lists instead of leaving those of the previous state in place, and
    // the update still succeeds.
    ASSERT_EQ(BuildWithEffects(), 0u);
    for (ui32x ui = 0; ui < NiD3DDefaultShader::EFFECT_LISTS; ui++)
        EXPECT_TRUE(m_pkShader->GetEffects(ui).empty()) << ui;
}

namespace
{
// Vertex with a normal, which the modes that generate coordinates from normals need. The order
// must match D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1: 12 + 12 + 4 + 8 = 36
// bytes.
struct NormalVertex
{
    f32x x, y, z;
    f32x nx, ny, nz;
    D3DCOLOR c;
    f32x u, v;
};

// Draws one quad through the shader's passes into the back buffer and reads it back.
bool DrawQuad(NiDX9Renderer *_pkRenderer, NiD3DDefaultShader *_pkShader, NiGeometry *_pkGeometry, const NiPropertyState *_pkState,
              const NiDynamicEffectState *_pkEffects, const NormalVertex (&_rakQuad)[4], D3D9_SImage &_rkImage)
{
    IDirect3DDevice9 *pkDevice = _pkRenderer->GetD3DDevice();
    const ui16x ausIndices[6] = {0, 1, 2, 2, 1, 3};
    IDirect3DVertexBuffer9 *pkVB = nullptr;
    IDirect3DIndexBuffer9 *pkIB = nullptr;
    if (FAILED(pkDevice->CreateVertexBuffer(sizeof(_rakQuad), 0, 0, D3DPOOL_MANAGED, &pkVB, nullptr)))
        return false;
    if (FAILED(pkDevice->CreateIndexBuffer(sizeof(ausIndices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &pkIB, nullptr)))
    {
        // No record owns the vertex buffer yet, so this early exit has to release it.
        pkVB->Release();
        return false;
    }
    void *pv = nullptr;
    pkVB->Lock(0, 0, &pv, 0);
    std::memcpy(pv, _rakQuad, sizeof(_rakQuad));
    pkVB->Unlock();
    pkIB->Lock(0, 0, &pv, 0);
    std::memcpy(pv, ausIndices, sizeof(ausIndices));
    pkIB->Unlock();
    NiDX9BufferChip kChip;
    kChip.m_pkVB = pkVB;
    NiGeometryBufferData *pkBuffData = new NiGeometryBufferData;
    pkBuffData->SetStreamCount(1);
    pkBuffData->SetStride(0, sizeof(NormalVertex));
    pkBuffData->SetChip(0, &kChip);
    pkBuffData->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    pkBuffData->SetIB(pkIB); // the record releases it

    NiTransform kWorld;
    NiBound kBound;
    NiDX9RenderState *pkCache = _pkRenderer->GetRenderState();
    pkDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    pkDevice->BeginScene();
    // From here on failures are gathered in bOk instead of returning, so that EndScene(), the
    // unbinding and the releases below run in each case.
    bool bOk = _pkShader->PreProcessPipeline(_pkGeometry, nullptr, pkBuffData, _pkState, _pkEffects, kWorld, kBound) == 0;
    // Lighting is off, so the normals do not change the colour; they serve just to generate
    // coordinates. Both states are set after the pre-processing so that they hold for the draw.
    pkCache->SetRenderState(D3DRS_LIGHTING, 0);
    pkCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    bOk = bOk && _pkShader->UpdatePipeline(_pkGeometry, nullptr, pkBuffData, _pkState, _pkEffects, kWorld, kBound) == 0;
    // After a failed update the count starts at 0, so no pass is drawn with incomplete states.
    for (ui32x uiLeft = bOk ? _pkShader->FirstPass() : 0; uiLeft; uiLeft = _pkShader->NextPass())
    {
        _pkShader->SetupRenderingPass(_pkGeometry, nullptr, pkBuffData, _pkState, _pkEffects, kWorld, kBound);
        _pkShader->SetupTransformations(_pkGeometry, nullptr, pkBuffData, _pkState, _pkEffects, kWorld, kBound);
        _pkShader->PrepareGeometryForRendering(_pkGeometry, nullptr, pkBuffData, _pkState);
        _pkShader->SetupShaderPrograms(_pkGeometry, nullptr, pkBuffData, _pkState, _pkEffects, kWorld, kBound);
        pkCache->CommitShaderConstants();
        // The draw stands to the left of &&, so it runs even after an earlier failure, while bOk
        // keeps that failure.
        bOk = SUCCEEDED(pkDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2)) && bOk;
        _pkShader->PostRender(_pkGeometry, nullptr, pkBuffData, _pkState, _pkEffects, kWorld, kBound);
    }
    _pkShader->PostProcessPipeline(_pkGeometry, nullptr, pkBuffData, _pkState, _pkEffects, kWorld, kBound);
    pkDevice->EndScene();
    IDirect3DSurface9 *pkBack = nullptr;
    bOk = SUCCEEDED(pkDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack)) && bOk;
    if (pkBack)
    {
        bOk = D3D9_fn_bReadSurface(pkBack, _rkImage) && bOk;
        pkBack->Release();
    }
    // The passes are dropped before returning, so a caller that wants to inspect them has to do so
    // before calling this function.
    _pkShader->ResetPasses();
    // Buffers and textures are unbound before the releases, because the device holds references to
    // whatever is bound.
    pkDevice->SetStreamSource(0, nullptr, 0, 0);
    pkDevice->SetIndices(nullptr);
    for (ui32x ui = 0; ui < 8; ui++)
        pkCache->SetTexture(ui, nullptr);
    delete pkBuffData;
    pkVB->Release();
    return bOk;
}
} // namespace

// A rendered cube map, each face drawn in its own colour, seen as a diffuse environment map
// on quads that face the camera: each quad shows the face its normal points to.
TEST_F(EffectShaderTest, ARenderedCubeMapSeenThroughItsNormalsShowsTheFacingFace)
{
    D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
    StartEffects("sm3");
    NiRenderedCubeMapPtr spCube = NiRenderedCubeMap::Create(8, m_spRenderer);
    ASSERT_NE(spCube, nullptr);
    const NiColor akColours[6] = {NiColor(1, 0, 0), NiColor(0, 1, 0), NiColor(0, 0, 1), NiColor(1, 1, 0), NiColor(0, 1, 1), NiColor(1, 0, 1)};
    // The same six colours as above in the form 0xRRGGBB, in which pixels are compared. The index
    // is the face number in both tables: entry 3 is (1, 1, 0) and 0xFFFF00.
    const ui32x auiColours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
    for (ui32x uiFace = 0; uiFace < 6; uiFace++)
    {
        // The face is chosen before the cube becomes the render target, so that the clear colours
        // this face.
        ASSERT_TRUE(spCube->SetCurrentCubeFace(uiFace));
        ASSERT_TRUE(m_spRenderer->SetRenderTarget(spCube));
        m_spRenderer->SetBackgroundColor(akColours[uiFace]);
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_BACKBUFFER);
    }
    // Back to the default target before the cube is read as a texture; it must not be drawn to and
    // sampled at once.
    ASSERT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
    m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_REPLACE);
    // Made without MakeEffect(), whose rotation and projection would turn the normals away from
    // the faces they point to.
    NiPointer<NiTextureEffect> spEnvironment = new NiTextureEffect;
    spEnvironment->SetEffectTexture(spCube);
    spEnvironment->SetTextureType(NiTextureEffect::ENVIRONMENT_MAP);
    spEnvironment->SetTextureCoordGen(NiTextureEffect::DIFFUSE_CUBE_MAP);
    spEnvironment->Update(0.0f);
    m_spEffects->AddEffect(spEnvironment);
    m_spGeometry = MakeGeometry(1);

    // The expected face is opposite to the view direction: a camera looking along +x sees a quad
    // whose normal is -x.
    struct Case
    {
        NiPoint3 m_kDir, m_kUp;
        ui32x m_uiFace; // the face the quad's normal (towards the camera) looks at
    } akCases[] = {
        {NiPoint3(1, 0, 0), NiPoint3(0, 1, 0), NiRenderedCubeMap::FACE_NEG_X}, {NiPoint3(-1, 0, 0), NiPoint3(0, 1, 0), NiRenderedCubeMap::FACE_POS_X},
        {NiPoint3(0, 1, 0), NiPoint3(0, 0, 1), NiRenderedCubeMap::FACE_NEG_Y}, {NiPoint3(0, -1, 0), NiPoint3(0, 0, 1), NiRenderedCubeMap::FACE_POS_Y},
        {NiPoint3(0, 0, 1), NiPoint3(0, 1, 0), NiRenderedCubeMap::FACE_NEG_Z}, {NiPoint3(0, 0, -1), NiPoint3(0, 1, 0), NiRenderedCubeMap::FACE_POS_Z},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_uiFace);
        // Up cross direction gives the right-hand vector of this left-handed camera: (0, 1, 0) x
        // (1, 0, 0) = (0, 0, -1), the same as s_kCamRight.
        NiPoint3 kRight = rk.m_kUp.Cross(rk.m_kDir);
        SetTestCamera(m_spRenderer, NiPoint3(0, 0, 0), rk.m_kDir, rk.m_kUp, kRight);
        NiPoint3 kCentre = rk.m_kDir * 2.0f, kNormal = -rk.m_kDir;
        NormalVertex akQuad[4];
        // At distance 2 the view reaches from -1 to 1, so a quad of half size 1.5 covers it
        // entirely and a pixel near the corner lies on the quad too.
        const f32x afCorners[4][2] = {{-1.5f, 1.5f}, {1.5f, 1.5f}, {-1.5f, -1.5f}, {1.5f, -1.5f}};
        for (ui32x ui = 0; ui < 4; ui++)
        {
            NiPoint3 k = kCentre + kRight * afCorners[ui][0] + rk.m_kUp * afCorners[ui][1];
            // The four normals are equal, so the whole quad looks up one direction of the cube and
            // must show one colour.
            akQuad[ui] = {k.x, k.y, k.z, kNormal.x, kNormal.y, kNormal.z, 0xFFFFFFFF, 0, 0};
        }
        D3D9_SImage kImage;
        ASSERT_TRUE(DrawQuad(m_spRenderer, m_pkShader, m_spGeometry, m_spState, m_spEffects, akQuad, kImage));
        ASSERT_EQ(kImage.m_uiWidth, 32u);
        // The mask drops alpha, which the colour table does not contain.
        EXPECT_EQ(kImage.m_fn_uiAt(16, 8) & 0xFFFFFF, auiColours[rk.m_uiFace]) << std::hex << kImage.m_fn_uiAt(16, 8);
        EXPECT_EQ(kImage.m_fn_uiAt(2, 2) & 0xFFFFFF, auiColours[rk.m_uiFace]) << std::hex << kImage.m_fn_uiAt(2, 2);
    }
    // The state holds the effect and the effect holds the cube map; all three are let go while the
    // renderer still exists.
    m_spEffects = nullptr;
    spEnvironment = nullptr;
    spCube = nullptr;
}

// Two projected lights over a base map with white vertex colours: summed and modulated in one
// pass on "sm3", summed in a first pass and multiplied by the base in a second on "ff2"; both
// give the lights' sum times the base.
TEST_F(EffectShaderTest, TheLightPassSplitDrawsTheSinglePassPicture)
{
    D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
    // Red, green and blue of the quadrants made by MakeQuadrants(), in the same order, for
    // computing the expected colours.
    const ui8x aaucQuadrants[4][3] = {{0x80, 0x20, 0x20}, {0x20, 0x80, 0x20}, {0x20, 0x20, 0x80}, {0x80, 0x80, 0x80}};
    // One sample in the middle of each quadrant of the 32 by 16 picture, away from the borders
    // where rounding could choose either texel.
    const ui32x auiX[4] = {8, 24, 8, 24}, auiY[4] = {4, 4, 12, 12};
    std::vector<D3D9_SImage> kImages;
    for (const char *pcProfile : {"sm3", "ff2"})
    {
        SCOPED_TRACE(pcProfile);
        StartEffects(pcProfile);
        // Replaces the camera from StartEffects() with one at the origin, so that the quad two
        // units along +x is straight ahead.
        SetTestCamera(m_spRenderer, NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0), NiPoint3(0, 0, -1));
        // The lights add up to 0x40 + 0x30 = 0x70, well below 0xFF, so the sum does not clamp in a
        // stage or in the frame buffer.
        NiSourceTexturePtr spBase = MakeQuadrants(), spFirst = MakeUniform(0x40), spSecond = MakeUniform(0x30);
        m_spTexturing->SetBaseMap(new NiTexturingProperty::Map(spBase, 0, NiTexturingProperty::WRAP_S_WRAP_T, NiTexturingProperty::FILTER_NEAREST));
        Add(spFirst, NiTextureEffect::PROJECTED_LIGHT, NiTextureEffect::WORLD_PARALLEL);
        Add(spSecond, NiTextureEffect::PROJECTED_LIGHT, NiTextureEffect::WORLD_PARALLEL);
        m_spGeometry = MakeGeometry(1);
        NormalVertex akQuad[4];
        // At distance 2 these corners are exactly the edges of the view, so each quarter of the
        // picture shows one quadrant of the base.
        const f32x afCorners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
        for (ui32x ui = 0; ui < 4; ui++)
        {
            NiPoint3 k = NiPoint3(2, 0, 0) + NiPoint3(0, 0, -1) * afCorners[ui][0] + NiPoint3(0, 1, 0) * afCorners[ui][1];
            // Maps the corners from -1..1 to 0..1 and turns v round, because v grows downwards:
            // the upper left corner (-1, 1) gets u = 0 and v = 0.
            akQuad[ui] = {k.x, k.y, k.z, -1, 0, 0, 0xFFFFFFFF, (afCorners[ui][0] + 1.0f) / 2.0f, (1.0f - afCorners[ui][1]) / 2.0f};
        }
        D3D9_SImage kImage;
        ASSERT_TRUE(DrawQuad(m_spRenderer, m_pkShader, m_spGeometry, m_spState, m_spEffects, akQuad, kImage));
        ASSERT_EQ(kImage.m_uiWidth, 32u);
        // "ff2" draws into a back buffer of five bits a channel: steps of about 8.
        const i32x iTolerance = std::string(pcProfile) == "sm3" ? 2 : 8;
        EXPECT_EQ(m_pkShader->GetPassCount(), 0u); // the passes went with the draw
        for (ui32x uiQuadrant = 0; uiQuadrant < 4; uiQuadrant++)
        {
            ui32x uiPixel = kImage.m_fn_uiAt(auiX[uiQuadrant], auiY[uiQuadrant]);
            for (ui32x uiChannel = 0; uiChannel < 3; uiChannel++)
            {
                // The lights' sum times the base, scaled back to 0..255. For a base of 0x80 this
                // is 112 * 128 / 255 = 56.2, rounded to 56; for 0x20 it is 14.
                i32x iExpected = i32x(std::lround(0x70 * aaucQuadrants[uiQuadrant][uiChannel] / 255.0));
                // Red lies in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so channels 0, 1
                // and 2 shift by 16, 8 and 0.
                i32x iActual = i32x((uiPixel >> (16 - 8 * uiChannel)) & 0xFF);
                EXPECT_NEAR(iActual, iExpected, iTolerance) << uiQuadrant << " " << uiChannel;
            }
        }
        kImages.push_back(kImage);
        m_pkShader->ResetPasses();
        m_spEffects = nullptr;
        // The effects hold the two light textures, so they are cleared along with the local
        // pointers before the renderer is torn down.
        m_kEffects.clear();
        spBase = spFirst = spSecond = nullptr;
        m_pkShader = nullptr;
        TearDown();
        SetUp();
    }
    ASSERT_EQ(kImages.size(), 2u);
    ui32x uiWorst = 0;
    for (size_t u = 0; u < kImages[0].m_oPixels.size(); u++)
    {
        // Stops at 24 bits, so just the three colour channels are compared and alpha is left out.
        for (ui32x uiShift = 0; uiShift < 24; uiShift += 8)
        {
            i32x iA = i32x((kImages[0].m_oPixels[u] >> uiShift) & 0xFF), iB = i32x((kImages[1].m_oPixels[u] >> uiShift) & 0xFF);
            uiWorst = std::max(uiWorst, ui32x(std::abs(iA - iB)));
        }
    }
    // Tighter than the two tolerances above taken together, which would let the pictures differ by
    // 2 + 8 = 10.
    EXPECT_LE(uiWorst, 8u);
}
