// Flag names, suffixes and the definition block; the geometry context record, its building
// from a geometry and its parent's user properties, and the pass's string extra-data test.
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiScreenGeometry.h"
#include "engine/main/NiSkinInstance.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "gfshader/GFContext.h"
#include "gfshader/GFPass.h"
#include "gfshader/GFShaderBank.h"
#include <functional>
#include <gtest/gtest.h>

namespace
{
// One row of the golden table: flag words and method numbers to load into a pass and a geometry
// context, and the text BuildDefines must give for them. The whole string is compared, so order,
// tabs and line ends count; a flag added to the block or renamed means editing each row.
struct DefinesCase
{
    // Printed when a row fails, because the long golden texts alone are hard to tell apart.
    const char *m_pcWhat;
    // The geometry flags number 33, so they need two words: flags 0 to 31 are bits of
    // m_uiGeometry, and flag 32 is bit 0 of m_uiGeometry2. The pass flags end at 26 and fit in one
    // word.
    ui32x m_uiPass, m_uiGeometry, m_uiGeometry2;
    // Unlike the flags, these come out as signed decimal values, not as 0 or 1; the last row
    // passes -1 and expects GLOWMETHOD -1.
    i32x m_iGlow, m_iPack, m_iPCF;
    const char *m_pcGolden;
};
// Layout that must be kept: the last pass definition shares its line with the geometry heading,
// the last three definitions have a tab after #define, and the block ends in an empty line. In the
// second row 0x04000002 is bits 1 and 26, so OUTPUTDEPTH and OMNILIGHT are 1, and the second
// geometry word 1 gives g_bMeasureDistanceToCamera 1. In the third, 0x07FFFFFF sets pass bits 0 to
// 26 while flag 32 stays 0.
const DefinesCase s_akDefines[] = {
    {"empty flag words", 0x00000000u, 0x00000000u, 0u, 0, 0, 0,
        " // PassContext Defines :\n"
        "#define NOTHING\t0\n"
        "#define OUTPUTDEPTH\t0\n"
        "#define SHADOW_MAPPING\t0\n"
        "#define PPIXELSPECULAR\t0\n"
        "#define RDNORMALS\t0\n"
        "#define PERTUBATE\t0\n"
        "#define DIFFUSE\t0\n"
        "#define AMBIENT\t0\n"
        "#define SPECULAR\t0\n"
        "#define DOF\t0\n"
        "#define TEXTURING\t0\n"
        "#define LIGHTING\t0\n"
        "#define XLIGHTSPASS\t0\n"
        "#define FOURLIGHTSPERPASS\t0\n"
        "#define FPTEXTURE\t0\n"
        "#define HWSHADOWMAP\t0\n"
        "#define FPDEPTHTEXTURE\t0\n"
        "#define OMNISHADOW\t0\n"
        "#define RDDEPTHMAP\t0\n"
        "#define RDILLUMINATION\t0\n"
        "#define OCCLUSIONCAMERA\t0\n"
        "#define RDFFP\t0\n"
        "#define RDALPHABLENDED\t0\n"
        "#define RDPERTURBATOR\t0\n"
        "#define DIRECTSHADOW\t0\n"
        "#define DIRECTLIGHT\t0\n"
        "#define OMNILIGHT\t0 // GeomsContext Defines :\n"
        "#define NONE\t0\n"
        "#define SKINNED\t0\n"
        "#define SMCASTER\t0\n"
        "#define EMISSIVE\t0\n"
        "#define GLITTERING\t0\n"
        "#define TRANSLUCENT\t0\n"
        "#define PARTICLE\t0\n"
        "#define SCREENALIGNED\t0\n"
        "#define LOWPRECISIONSHADOW\t0\n"
        "#define HIGHPRECISIONSHADOW\t0\n"
        "#define NO_SORTING\t0\n"
        "#define POSTEFFECTPERTURBATOR\t0\n"
        "#define FFP\t0\n"
        "#define ALPHABLENDED\t0\n"
        "#define SHADOW\t0\n"
        "#define FRESNEL\t0\n"
        "#define NDF\t0\n"
        "#define COLORPROCESS\t0\n"
        "#define COLORPROCESSINVERSION\t0\n"
        "#define COLORPROCESSGRADIENT\t0\n"
        "#define POSTPROCESS\t0\n"
        "#define REFLECTIONCUBE\t0\n"
        "#define REFRACTIONCUBE\t0\n"
        "#define REFRACTION\t0\n"
        "#define REFLECTION2D\t0\n"
        "#define REFLECTSCENE\t0\n"
        "#define NONEEDSCMEXTRADATA\t0\n"
        "#define GLOW\t0\n"
        "#define HALO\t0\n"
        "#define BUMPED\t0\n"
        "#define NOSHADER\t0\n"
        "#define BETWEENCAMERAPLAYER\t0\n"
        "#define g_bMeasureDistanceToCamera\t0\n"
        "#define\tGLOWMETHOD\t0\n"
        "#define\tPACKDEPACKMETHOD\t0\n"
        "#define\tNUMPCFSAMPLE\t0\n"
        "\n"
        ""},
    {"flag 32 only", 0x04000002u, 0x00000000u, 1u, 2, 1, 4,
        " // PassContext Defines :\n"
        "#define NOTHING\t0\n"
        "#define OUTPUTDEPTH\t1\n"
        "#define SHADOW_MAPPING\t0\n"
        "#define PPIXELSPECULAR\t0\n"
        "#define RDNORMALS\t0\n"
        "#define PERTUBATE\t0\n"
        "#define DIFFUSE\t0\n"
        "#define AMBIENT\t0\n"
        "#define SPECULAR\t0\n"
        "#define DOF\t0\n"
        "#define TEXTURING\t0\n"
        "#define LIGHTING\t0\n"
        "#define XLIGHTSPASS\t0\n"
        "#define FOURLIGHTSPERPASS\t0\n"
        "#define FPTEXTURE\t0\n"
        "#define HWSHADOWMAP\t0\n"
        "#define FPDEPTHTEXTURE\t0\n"
        "#define OMNISHADOW\t0\n"
        "#define RDDEPTHMAP\t0\n"
        "#define RDILLUMINATION\t0\n"
        "#define OCCLUSIONCAMERA\t0\n"
        "#define RDFFP\t0\n"
        "#define RDALPHABLENDED\t0\n"
        "#define RDPERTURBATOR\t0\n"
        "#define DIRECTSHADOW\t0\n"
        "#define DIRECTLIGHT\t0\n"
        "#define OMNILIGHT\t1 // GeomsContext Defines :\n"
        "#define NONE\t0\n"
        "#define SKINNED\t0\n"
        "#define SMCASTER\t0\n"
        "#define EMISSIVE\t0\n"
        "#define GLITTERING\t0\n"
        "#define TRANSLUCENT\t0\n"
        "#define PARTICLE\t0\n"
        "#define SCREENALIGNED\t0\n"
        "#define LOWPRECISIONSHADOW\t0\n"
        "#define HIGHPRECISIONSHADOW\t0\n"
        "#define NO_SORTING\t0\n"
        "#define POSTEFFECTPERTURBATOR\t0\n"
        "#define FFP\t0\n"
        "#define ALPHABLENDED\t0\n"
        "#define SHADOW\t0\n"
        "#define FRESNEL\t0\n"
        "#define NDF\t0\n"
        "#define COLORPROCESS\t0\n"
        "#define COLORPROCESSINVERSION\t0\n"
        "#define COLORPROCESSGRADIENT\t0\n"
        "#define POSTPROCESS\t0\n"
        "#define REFLECTIONCUBE\t0\n"
        "#define REFRACTIONCUBE\t0\n"
        "#define REFRACTION\t0\n"
        "#define REFLECTION2D\t0\n"
        "#define REFLECTSCENE\t0\n"
        "#define NONEEDSCMEXTRADATA\t0\n"
        "#define GLOW\t0\n"
        "#define HALO\t0\n"
        "#define BUMPED\t0\n"
        "#define NOSHADER\t0\n"
        "#define BETWEENCAMERAPLAYER\t0\n"
        "#define g_bMeasureDistanceToCamera\t1\n"
        "#define\tGLOWMETHOD\t2\n"
        "#define\tPACKDEPACKMETHOD\t1\n"
        "#define\tNUMPCFSAMPLE\t4\n"
        "\n"
        ""},
    {"every flag but 32", 0x07FFFFFFu, 0xFFFFFFFFu, 0u, -1, 3, 16,
        " // PassContext Defines :\n"
        "#define NOTHING\t1\n"
        "#define OUTPUTDEPTH\t1\n"
        "#define SHADOW_MAPPING\t1\n"
        "#define PPIXELSPECULAR\t1\n"
        "#define RDNORMALS\t1\n"
        "#define PERTUBATE\t1\n"
        "#define DIFFUSE\t1\n"
        "#define AMBIENT\t1\n"
        "#define SPECULAR\t1\n"
        "#define DOF\t1\n"
        "#define TEXTURING\t1\n"
        "#define LIGHTING\t1\n"
        "#define XLIGHTSPASS\t1\n"
        "#define FOURLIGHTSPERPASS\t1\n"
        "#define FPTEXTURE\t1\n"
        "#define HWSHADOWMAP\t1\n"
        "#define FPDEPTHTEXTURE\t1\n"
        "#define OMNISHADOW\t1\n"
        "#define RDDEPTHMAP\t1\n"
        "#define RDILLUMINATION\t1\n"
        "#define OCCLUSIONCAMERA\t1\n"
        "#define RDFFP\t1\n"
        "#define RDALPHABLENDED\t1\n"
        "#define RDPERTURBATOR\t1\n"
        "#define DIRECTSHADOW\t1\n"
        "#define DIRECTLIGHT\t1\n"
        "#define OMNILIGHT\t1 // GeomsContext Defines :\n"
        "#define NONE\t1\n"
        "#define SKINNED\t1\n"
        "#define SMCASTER\t1\n"
        "#define EMISSIVE\t1\n"
        "#define GLITTERING\t1\n"
        "#define TRANSLUCENT\t1\n"
        "#define PARTICLE\t1\n"
        "#define SCREENALIGNED\t1\n"
        "#define LOWPRECISIONSHADOW\t1\n"
        "#define HIGHPRECISIONSHADOW\t1\n"
        "#define NO_SORTING\t1\n"
        "#define POSTEFFECTPERTURBATOR\t1\n"
        "#define FFP\t1\n"
        "#define ALPHABLENDED\t1\n"
        "#define SHADOW\t1\n"
        "#define FRESNEL\t1\n"
        "#define NDF\t1\n"
        "#define COLORPROCESS\t1\n"
        "#define COLORPROCESSINVERSION\t1\n"
        "#define COLORPROCESSGRADIENT\t1\n"
        "#define POSTPROCESS\t1\n"
        "#define REFLECTIONCUBE\t1\n"
        "#define REFRACTIONCUBE\t1\n"
        "#define REFRACTION\t1\n"
        "#define REFLECTION2D\t1\n"
        "#define REFLECTSCENE\t1\n"
        "#define NONEEDSCMEXTRADATA\t1\n"
        "#define GLOW\t1\n"
        "#define HALO\t1\n"
        "#define BUMPED\t1\n"
        "#define NOSHADER\t1\n"
        "#define BETWEENCAMERAPLAYER\t1\n"
        "#define g_bMeasureDistanceToCamera\t0\n"
        "#define\tGLOWMETHOD\t-1\n"
        "#define\tPACKDEPACKMETHOD\t3\n"
        "#define\tNUMPCFSAMPLE\t16\n"
        "\n"
        ""},};

// Fixture for the tests that create engine objects. The plain TEST cases on flags need no engine
// and run without it.
class ShaderContextTest : public ::testing::Test
{
protected:
    // The engine must be running before a test body creates nodes, shaders or textures.
    void SetUp() override { NiInit(); }
    void TearDown() override
    {
        // The bank goes first, while the engine is still up, so that whatever it holds is released
        // before NiShutdown. The smart pointers local to a test body are already gone by then.
        GFShaderBank::DeleteInstance();
        // The current context may point at a local of the finished test, so it is reset to keep a
        // dangling pointer from reaching the next one.
        GFContext::SetCurrent(nullptr);
        NiShutdown();
    }
};

// Makes the shape most cases start from. It is returned as a raw pointer that nobody references
// yet, so the caller has to put it in a smart pointer or attach it to a node.
NiTriShape *Shape(bool _bShader = true)
{
    NiTriShape *pk = new NiTriShape;
    pk->SetName("Shape");
    // Having a shader or not is what Build branches on first: without one it sets FFP and leaves
    // the other flags as they were.
    if (_bShader)
        pk->SetShader(new NiShader("AnyLibraryShader"));
    return pk;
}
} // namespace

// Flag numbers past the last name must give UNDEFINED instead of reading beyond the name table.
// The edges are checked on both sides: 32 and 33 for geometry, 26 and 27 for the pass, plus far
// larger numbers.
TEST(ShaderFlagsTest, NamesStopAtUndefined)
{
    const struct
    {
        // Chooses the function under test: true asks for a geometry flag name, false for a pass
        // flag name.
        bool m_bGeometry;
        ui32x m_uiFlag;
        const char *m_pcName;
    } akCases[] = {{true, 0, "NONE"},          {true, 10, "NO_SORTING"},       {true, 32, "g_bMeasureDistanceToCamera"},
                   {true, 33, "UNDEFINED"},    {true, 0xFFFFFFFF, "UNDEFINED"}, {false, 0, "NOTHING"},
                   {false, 26, "OMNILIGHT"},   {false, 27, "UNDEFINED"},       {false, 1000, "UNDEFINED"}};
    for (const auto &rk : akCases)
        EXPECT_STREQ(rk.m_bGeometry ? GFGetGeometryFlagName(rk.m_uiFlag) : GFGetPassFlagName(rk.m_uiFlag), rk.m_pcName) << rk.m_uiFlag;
}

// Each set flag adds an underscore and at most the first seven characters of its name in lower
// case, so SMCASTER gives _smcaste and the shorter FFP gives _ffp. Different flags can therefore
// share a suffix: the three COLORPROCESS flags all give _colorpr, so a suffix alone doesn't
// identify the flags.
TEST(ShaderFlagsTest, SuffixesTakeSevenLowerCaseCharactersPerFlag)
{
    const struct
    {
        // The order in this list doesn't matter, since the suffix follows the flag numbers:
        // BETWEENCAMERAPLAYER (31) is listed before NO_SORTING (10), yet _no_sort comes first in
        // the result.
        std::vector<ui32x> m_kFlags;
        const char *m_pcSuffix;
    } akCases[] = {
        {{}, ""},
        {{GFGEOM_SKINNED, GFGEOM_SMCASTER}, "_skinned_smcaste"},
        {{GFGEOM_MEASUREDISTANCETOCAMERA}, "_g_bmeas"},
        {{GFGEOM_NONE, GFGEOM_FFP}, "_none_ffp"},
        {{GFGEOM_COLORPROCESS}, "_colorpr"},
        {{GFGEOM_COLORPROCESSINVERSION}, "_colorpr"},
        {{GFGEOM_COLORPROCESSGRADIENT}, "_colorpr"},
        {{GFGEOM_BETWEENCAMERAPLAYER, GFGEOM_NO_SORTING}, "_no_sort_between"},
    };
    for (const auto &rk : akCases)
    {
        GFGeometryContext k;
        // SetFlag takes a flag number, not a mask, and picks the word itself; flag 32 in the third
        // row lands in the second word.
        for (ui32x ui : rk.m_kFlags)
            k.SetFlag(ui, true);
        EXPECT_EQ(k.GetFlagsSuffix(), rk.m_pcSuffix);
    }
}

// Guards the text that is put together from a pass and a geometry context. The fields are written
// directly, without the setters, so a failure here points to the text and not to the flag
// handling.
TEST(ShaderFlagsTest, TheDefinitionBlockIsTheGoldenText)
{
    for (const DefinesCase &rk : s_akDefines)
    {
        GFPassContext kPass;
        kPass.m_uiFlags = rk.m_uiPass;
        kPass.m_iGlowMethod = rk.m_iGlow;
        kPass.m_iPackDepackMethod = rk.m_iPack;
        kPass.m_iPCFSamples = rk.m_iPCF;
        GFGeometryContext kContext;
        kContext.m_uiFlags = rk.m_uiGeometry;
        kContext.m_uiFlags2 = rk.m_uiGeometry2;
        EXPECT_EQ(GFShaderBank::BuildDefines(kPass, kContext), rk.m_pcGolden) << rk.m_pcWhat;
    }
}

// Starting from a full word shows a setter that clears too much, which a start from zero would
// hide.
TEST(ShaderFlagsTest, SettersTouchTheirOwnBitOnly)
{
    GFGeometryContext k;
    k.m_uiFlags = 0xFFFFFFFF;
    k.SetFFP(false);
    // FFP is flag 12, so clearing it may take away only 0x1000 from the full word.
    EXPECT_EQ(k.m_uiFlags, ~0x1000u);
    k.SetFFP(true);
    k.SetMeasureDistanceToCamera(true);
    // Flag 32 belongs to the second word; setting it must leave the first one as it is and not
    // wrap round to bit 0.
    EXPECT_EQ(k.m_uiFlags, 0xFFFFFFFFu);
    EXPECT_EQ(k.m_uiFlags2, 1u);
    k.SetFlag(64, true); // beyond both words: nothing
    EXPECT_EQ(k.m_uiFlags2, 1u);
}

// The entry point names are chosen when a context is constructed, from the profile of the
// rendering context that is current at that moment. Only ps_1_1 gives the special pair; without a
// current context the ordinary names are used whatever the profile says.
TEST_F(ShaderContextTest, GeometryContextDefaultsFollowTheRenderingContext)
{
    // The count is compared with its value at the start, so contexts that are alive elsewhere
    // don't disturb the test.
    const i32x iLive = GFGeometryContext::GetLiveCount();
    GFContext kRendering;
    const struct
    {
        const char *m_pcProfile;
        bool m_bCurrent;
        const char *m_pcPixel, *m_pcVertex;
    } akCases[] = {{"ps_1_1", true, "ps_main_1_1", "vs_main_VS11"},
                   {"ps_1_4", true, "ps_main", "vs_main"},
                   {"ps_2_0", true, "ps_main", "vs_main"},
                   {"ps_1_1", false, "ps_main", "vs_main"}};
    for (const auto &rk : akCases)
    {
        kRendering.m_oPSProfile = rk.m_pcProfile;
        // This has to happen before k is constructed on the next line, since the constructor is
        // what reads the current context. The last row sets null, so no pointer to kRendering is
        // left when the test ends.
        GFContext::SetCurrent(rk.m_bCurrent ? &kRendering : nullptr);
        GFGeometryContext k;
        EXPECT_EQ(k.m_sPixelShader, rk.m_pcPixel) << rk.m_pcProfile;
        EXPECT_EQ(k.m_sVertexShader, rk.m_pcVertex) << rk.m_pcProfile;
        EXPECT_EQ(k.m_uiFlags, 0u);
        EXPECT_EQ(k.m_bBuilt, 0);
        EXPECT_EQ(GFGeometryContext::GetLiveCount(), iLive + 1);
    }
    // Each k died at the end of its round, so the count must be back where it started; a higher
    // number would mean a destructor that doesn't count down.
    EXPECT_EQ(GFGeometryContext::GetLiveCount(), iLive);
}

// Copying shares the referenced objects instead of duplicating them, and the reference counts must
// stay balanced through copy, assignment, reset and destruction.
TEST_F(ShaderContextTest, CopiesShareTheTechniqueShadersAndTextures)
{
    NiShaderPtr spShader = new NiShader("Generated");
    NiTexturePtr spTexture = new NiSourceTexture;
    GFGeometryContext kSource;
    kSource.m_uiFlags = 0x1234;
    kSource.m_bBuilt = 1;
    kSource.m_aspTechniqueShader[2] = spShader;
    kSource.m_abTechniqueResolved[2] = 1;
    kSource.m_aspTextures[1] = spTexture;
    kSource.m_auiTextureNumbers[1] = 7;
    // Taken after kSource has its reference, so only the two contexts made below can change the
    // number.
    const i32x iShaderRefs = spShader->GetRefCount();
    {
        GFGeometryContext kCopy(kSource), kAssigned;
        // Assignment is tested apart from the copy constructor because it writes into a context
        // that already exists.
        kAssigned = kSource;
        // One more reference for kCopy and one for kAssigned. A lower number would mean a pointer
        // copied without counting it.
        EXPECT_EQ(spShader->GetRefCount(), iShaderRefs + 2);
        EXPECT_EQ(kAssigned.m_uiFlags, 0x1234u);
        EXPECT_EQ(kAssigned.m_aspTechniqueShader[2], spShader);
        EXPECT_EQ(kCopy.m_auiTextureNumbers[1], 7u);
        EXPECT_EQ(kCopy.m_aspTextures[1], spTexture);
        // A reset keeps the technique shaders but lets the textures go.
        kCopy.Reset();
        EXPECT_EQ(kCopy.m_aspTextures[1], nullptr);
        EXPECT_EQ(kCopy.m_auiTextureNumbers[1], 0u);
        EXPECT_EQ(kCopy.m_bBuilt, 0);
        EXPECT_EQ(kCopy.m_aspTechniqueShader[2], spShader);
    }
    // Both copies are gone and must have given back exactly one reference each, also the one that
    // was reset in between.
    EXPECT_EQ(spShader->GetRefCount(), iShaderRefs);

    // Cloning the extra data copies the context with it.
    NiPointer<GFGeomContextExtraData> spExtra = new GFGeomContextExtraData;
    spExtra->SetName("GFGeometryContext");
    spExtra->m_kContext = kSource;
    NiCloningProcess kCloning;
    // The clone is held by a smart pointer to the base type, and the cast below is checked with
    // ASSERT because the lines after it dereference the result.
    NiPointer<NiObject> spClone = spExtra->CreateClone(kCloning);
    auto *pkClone = NiDynamicCast<GFGeomContextExtraData>(spClone);
    ASSERT_NE(pkClone, nullptr);
    EXPECT_STREQ(pkClone->GetName(), "GFGeometryContext");
    EXPECT_EQ(pkClone->m_kContext.m_uiFlags, 0x1234u);
    EXPECT_EQ(pkClone->m_kContext.m_aspTechniqueShader[2], spShader);
}

// Runs Build on small geometries and compares the whole flag word, so an unexpected extra flag
// fails as well as a missing one. Nearly every row expects SMCASTER, which Build sets for any
// geometry here that has a shader.
TEST_F(ShaderContextTest, BuildDerivesTheFlagsFromTheGeometry)
{
    struct Case
    {
        const char *m_pcWhat;
        // A factory instead of a ready object, so that each geometry is made when its turn comes
        // and is released at the end of its round.
        std::function<NiGeometry *()> m_fnMake;
        // The start value shows which flags Build decides anew and which it leaves alone.
        // NO_SORTING (0x400) stays, while a SKINNED bit (0x2) on a shape without a skin instance
        // goes, unless there is no shader.
        ui32x m_uiStart, m_uiExpected;
        const char *m_pcPixel, *m_pcVertex;
    };
    // Builds a shape whose texturing property is filled in by the caller, so a row has to name
    // only the map it is about.
    auto fnTextured = [](std::function<void(NiTexturingProperty *)> _fn) {
        NiTriShape *pk = Shape();
        NiTexturingProperty *pkTexturing = new NiTexturingProperty;
        _fn(pkTexturing);
        pk->AttachProperty(pkTexturing);
        // An attached property is not seen by the geometry until its property state is refreshed,
        // so without this call Build would find no texturing property.
        pk->RefreshProperties();
        return pk;
    };
    // The two switches are separate because blending sets ALPHABLENDED only when the property
    // doesn't also say no sorter. When blending is off Build leaves the bit alone: a start value
    // of 0x2000 comes back as 0x2000.
    auto fnAlpha = [](bool _bBlend, bool _bNoSorter) {
        NiTriShape *pk = Shape();
        NiAlphaProperty *pkAlpha = new NiAlphaProperty;
        pkAlpha->SetAlphaBlending(_bBlend);
        pkAlpha->SetNoSorter(_bNoSorter);
        pk->AttachProperty(pkAlpha);
        pk->RefreshProperties();
        return pk;
    };
    // Spelled as a number and not built from the flag constant, so the test also notices when the
    // flag moves to another bit.
    const ui32x SMCASTER = 0x4;
    const Case akCases[] = {
        {"no shader: FFP and nothing else", [] { return Shape(false); }, 0x2, 0x2 | 0x1000, "ps_main", "vs_main"},
        {"a plain shaded shape", [] { return Shape(); }, 0, SMCASTER, "ps_main", "vs_main"},
        {"kept flags (NO_SORTING) stay", [] { return Shape(); }, 0x400, 0x400 | SMCASTER, "ps_main", "vs_main"},
        {"skinned",
         [] {
             NiTriShape *pk = Shape();
             pk->SetSkinInstance(new NiSkinInstance);
             return pk;
         },
         0, 0x2 | SMCASTER, "ps_main", "vs_main"},
        {"a stale SKINNED goes", [] { return Shape(); }, 0x2, SMCASTER, "ps_main", "vs_main"},
        {"glow map: EMISSIVE",
         [&] { return fnTextured([](NiTexturingProperty *_pk) { _pk->SetGlowMap(new NiTexturingProperty::Map()); }); }, 0,
         0x8 | SMCASTER, "ps_main", "vs_main"},
        {"map in slot 3: NDF",
         [&] { return fnTextured([](NiTexturingProperty *_pk) { _pk->AssignShaderMap(3, new NiTexturingProperty::ShaderTextureMap); }); },
         0, 0x10000 | SMCASTER, "ps_main", "vs_main"},
        {"map in slot 0: BUMPED",
         [&] { return fnTextured([](NiTexturingProperty *_pk) { _pk->AssignShaderMap(0, new NiTexturingProperty::ShaderTextureMap); }); },
         0, 0x20000000 | SMCASTER, "ps_main", "vs_main"},
        {"screen geometry",
         [] {
             NiScreenGeometry *pk = new NiScreenGeometry;
             pk->SetShader(new NiShader("HLSL_FullScreenQuad"));
             return pk;
         },
         0, 0x80 | SMCASTER, "ps_main", "vs_quad"},
        {"blending: ALPHABLENDED", [&] { return fnAlpha(true, false); }, 0, 0x2000 | SMCASTER, "ps_main", "vs_main"},
        {"blending without sorter: nothing", [&] { return fnAlpha(true, true); }, 0, SMCASTER, "ps_main", "vs_main"},
        {"no blending never clears the bit", [&] { return fnAlpha(false, false); }, 0x2000, 0x2000 | SMCASTER, "ps_main", "vs_main"},
    };
    for (const Case &rk : akCases)
    {
        // Takes the first reference to the new geometry, which keeps it alive through Build and
        // frees it when the round ends.
        NiGeometryPtr spGeometry = rk.m_fnMake();
        GFGeometryContext k;
        k.m_uiFlags = rk.m_uiStart;
        GFGeometryContext::Build(spGeometry, k);
        EXPECT_EQ(k.m_uiFlags, rk.m_uiExpected) << rk.m_pcWhat;
        EXPECT_EQ(k.m_sPixelShader, rk.m_pcPixel) << rk.m_pcWhat;
        EXPECT_EQ(k.m_sVertexShader, rk.m_pcVertex) << rk.m_pcWhat;
    }
}

// Covers the flags read from the text stored on the parent node. As soon as a buffer exists Build
// decides ALPHABLENDED from the NoOccluderAtLevel element: the value 2 sets it, while an empty
// element, a child element or text that isn't XML clears it. PostProcess, on the other hand, is
// searched for in the raw text, so it counts even inside a comment.
TEST_F(ShaderContextTest, UserPropertiesOfTheParentSetTheirFlags)
{
    const ui32x ALPHA = 0x2000, PERTURB = 0x800, FRESNEL = 0x8000, SMCASTER = 0x4;
    const struct
    {
        const char *m_pcWhat;
        const char *m_pcText; // null: no "UserPropBuffer"
        // Adds FresnelFactor to the shape itself, not to the parent. The first row sets it without
        // a buffer and expects no FRESNEL, so the factor is considered only when the parent has a
        // buffer.
        bool m_bFresnel;
        // The first row starts with ALPHA and PERTURB and must keep both, because without a buffer
        // these flags are not decided anew.
        ui32x m_uiStart, m_uiExpected;
    } akCases[] = {
        {"no buffer leaves the user flags", nullptr, true, ALPHA | PERTURB, ALPHA | PERTURB | SMCASTER},
        {"words before the element", "name=tree <Behavior><NoOccluderAtLevel>2</NoOccluderAtLevel></Behavior>", false, 0, ALPHA | SMCASTER},
        {"an empty level clears", "x <Behavior><NoOccluderAtLevel></NoOccluderAtLevel></Behavior>", false, ALPHA, SMCASTER},
        {"a child element is no text", "<Behavior><NoOccluderAtLevel><a/></NoOccluderAtLevel></Behavior>", false, ALPHA, SMCASTER},
        {"not XML clears", "Behavior NoOccluderAtLevel 3", false, ALPHA, SMCASTER},
        {"PostProcess in a comment", "<!-- PostProcess --><Behavior/>", false, 0, PERTURB | SMCASTER},
        {"PostProcess in plain text", "this is PostProcess", false, 0, PERTURB | SMCASTER},
        {"FresnelFactor on the geometry", "<Behavior/>", true, 0, FRESNEL | SMCASTER},
        {"only the first Behavior counts", "<Behavior/><Behavior><NoOccluderAtLevel>1</NoOccluderAtLevel></Behavior>", false, 0, SMCASTER},
    };
    for (const auto &rk : akCases)
    {
        NiNodePtr spParent = new NiNode;
        NiTriShape *pkShape = Shape();
        // The node now owns the shape, so the raw pointer stays valid for as long as spParent
        // does.
        spParent->AttachChild(pkShape);
        if (rk.m_pcText)
            spParent->AddExtraDataByKey("UserPropBuffer", new NiStringExtraData(rk.m_pcText));
        if (rk.m_bFresnel)
            pkShape->AddExtraDataByKey("FresnelFactor", new NiFloatExtraData(0.5f));
        GFGeometryContext k;
        k.m_uiFlags = rk.m_uiStart;
        GFGeometryContext::Build(pkShape, k);
        EXPECT_EQ(k.m_uiFlags, rk.m_uiExpected) << rk.m_pcWhat;
        if (k.m_uiFlags & FRESNEL)
        {
            // The factor of 0.5 put on the shape must not show up in these two entries, which are
            // 0 and 1 whenever the flag is set.
            EXPECT_EQ(k.m_afFresnel[0], 0.0f);
            EXPECT_EQ(k.m_afFresnel[1], 1.0f);
        }
    }
}

// The name serves twice: it is the key of the extra data and must also occur somewhere in its
// text. A substring is enough, as in xxPostProcessyy, but Post Process with a space doesn't match.
TEST_F(ShaderContextTest, HasStringExtraDataLooksForTheNameInTheText)
{
    const struct
    {
        const char *m_pcText; // null: another kind of extra data
        bool m_bExpected;
    } akCases[] = {{"PostProcess and more", true}, {"xxPostProcessyy", true}, {"Post Process", false}, {"", false}, {nullptr, false}};
    for (const auto &rk : akCases)
    {
        NiNodePtr spNode = new NiNode;
        if (rk.m_pcText)
            spNode->AddExtraDataByKey("PostProcess", new NiStringExtraData(rk.m_pcText));
        else
            spNode->AddExtraDataByKey("PostProcess", new NiFloatExtraData(1.0f));
        GFPassPtr spPass = new GFPass;
        EXPECT_EQ(spPass->HasStringExtraData(spNode, "PostProcess"), rk.m_bExpected) << (rk.m_pcText ? rk.m_pcText : "(float)");
        // No extra data has this key, so the answer must be false whatever the stored text is.
        EXPECT_FALSE(spPass->HasStringExtraData(spNode, "Other"));
    }
}
