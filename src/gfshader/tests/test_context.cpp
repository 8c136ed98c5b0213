// "GraphicConfig.xml": every key, the value rules and the lookup rules.
#include "basic/tests/TempFolder.h"
#include "gfshader/GFContext.h"
#include <fstream>
#include <gtest/gtest.h>

namespace
{
// Writes small XML texts to a temporary file, loads each into a fresh context and compares the
// members with expected values. Most tests share one list of defaults, which leaves out the
// full-screen flag because the tests set that flag to prove whether a file was read at all. The
// table of value rules covers number parsing, duplicates, letter case and sections. The last test
// looks at a context that was never loaded, where the defaults from loading are not yet present.
class ContextFileTest : public ::testing::Test
{
protected:
    // Each call overwrites the same file, so a test can load several bodies in turn. The unnamed
    // stream is destroyed at the end of its statement, which flushes and closes the file before
    // the path is handed out. Binary mode writes the body's bytes as given.
    std::string Write(const std::string &_roBody)
    {
        std::string oPath = m_oFolder.m_fn_oPath("GraphicConfig.xml");
        std::ofstream(oPath, std::ios::binary) << _roBody;
        return oPath;
    }
    // A new context for each body means that no value from an earlier file can pass for a default.
    GFContext Load(const std::string &_roBody)
    {
        GFContext kContext;
        kContext.Load(Write(_roBody).c_str());
        return kContext;
    }
    Test_CTempFolder m_oFolder;
};

// Checks what loading leaves in place when a key is absent. The caller checks m_bFullScreen
// itself, as its expected value differs from test to test.
void ExpectDefaultsExceptFullScreen(const GFContext &_rk)
{
    EXPECT_EQ(_rk.m_iResolutionWidth, 1024);
    EXPECT_EQ(_rk.m_iResolutionHeight, 768);
    EXPECT_EQ(_rk.m_iBitDepth, 32);
    EXPECT_EQ(_rk.m_iAdapter, 0);
    EXPECT_EQ(_rk.m_iMultisampleType, 0);
    EXPECT_EQ(_rk.m_oVSProfile, "vs_1_1");
    EXPECT_EQ(_rk.m_oPSProfile, "ps_2_0");
    EXPECT_EQ(_rk.m_bHardwareMouse, 1);
    EXPECT_EQ(_rk.m_bShaderRenderer, 1);
    EXPECT_EQ(_rk.m_iDepthMapSize, 256);
    EXPECT_EQ(_rk.m_iDepthMapSizeCUBE, 512);
    EXPECT_EQ(_rk.m_iShadowPCFSample, 1);
    EXPECT_EQ(_rk.m_iFPEncodingMethod, 1);
    EXPECT_EQ(_rk.m_iGlowMethod, 1);
    EXPECT_FLOAT_EQ(_rk.m_fNearBlur, 1.0f);
    EXPECT_FLOAT_EQ(_rk.m_fFarBlur, 10.0f);
    EXPECT_FLOAT_EQ(_rk.m_fCubeShadowBias, 0.98f);
    EXPECT_FLOAT_EQ(_rk.m_fDirectionalShadowBias, 0.003f);
    EXPECT_FLOAT_EQ(_rk.m_fBiasIncrement, 0.0001f);
    EXPECT_EQ(_rk.m_iDefaultColorFPFormat, 113);
    EXPECT_EQ(_rk.m_iDefaultDepthFPFormat, 114);
    // One sum stands for six flags. Flags load as 0 or 1, as the value rules below show for 2 and
    // -1, so the sum is 0 only if each flag is 0.
    EXPECT_EQ(_rk.m_bShadows + _rk.m_bDof + _rk.m_bHDR + _rk.m_bSceneGlow + _rk.m_bHeatHaze + _rk.m_bShowShadowBias, 0);
    // The sun-light defaults are not white.
    const f32x afSun[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    // afSun holds three colour triples in a row: ambient from index 0, diffuse from 3, specular
    // from 6. For ui = 2 the ambient value is afSun[2] = 1, so ambient is blue, diffuse red and
    // specular green.
    for (ui32x ui = 0; ui < 3; ui++)
    {
        EXPECT_EQ(_rk.m_afSunAmbient[ui], afSun[ui]);
        EXPECT_EQ(_rk.m_afSunDiffuse[ui], afSun[3 + ui]);
        EXPECT_EQ(_rk.m_afSunSpecular[ui], afSun[6 + ui]);
    }
}
} // namespace

TEST_F(ContextFileTest, EveryKeyAtANonDefaultValueReadsBack)
{
    // The values are picked to differ from the defaults, so a key that is not read shows up:
    // DepthMapSize is 1024 against 256, and DepthMapSizeCUBE 128 against 512. A new key needs an
    // entry here and in the matching array below.
    GFContext k = Load(R"(<?xml version="1.0"?>
<Config>
  <FullScreen>1</FullScreen><ResolutionHeight>600</ResolutionHeight><ResolutionWidth>800</ResolutionWidth>
  <BitDepth>16</BitDepth><Adapter>2</Adapter><MultisampleType>4</MultisampleType><OcclusionCamera>1</OcclusionCamera>
  <RenderScene>1</RenderScene><ShaderRenderer>0</ShaderRenderer><Dof>1</Dof><Shadows>1</Shadows>
  <PostProcessing>1</PostProcessing><HeatHaze>1</HeatHaze><SceneGlow>1</SceneGlow><DynamicSceneGlow>1</DynamicSceneGlow>
  <LiveSetupGlow>1</LiveSetupGlow><GlowMethod>3</GlowMethod><FPTexture>1</FPTexture><HardwareMouse>0</HardwareMouse>
  <DefaultDepthFPFormat>111</DefaultDepthFPFormat><DefaultColorFPFormat>116</DefaultColorFPFormat>
  <DebugMode><Active>1</Active><ShowShaderCreation>1</ShowShaderCreation><ShowRenderTarget>1</ShowRenderTarget><ShowShadowBias>1</ShowShadowBias></DebugMode>
  <LightingModel><HDR>1</HDR><Specular>1</Specular><Diffuse>1</Diffuse><Ambient>1</Ambient><OnePassPerLight>1</OnePassPerLight><FourLightsPerPass>1</FourLightsPerPass></LightingModel>
  <ShaderModel><VSProfile>vs_3_0</VSProfile><PSProfile>ps_1_4</PSProfile><ForceGeforceFxPS14>1</ForceGeforceFxPS14></ShaderModel>
  <ShadowParam><BiasIncrement>0.5</BiasIncrement><DepthMapSize>1024</DepthMapSize><FPDepthMap>1</FPDepthMap><LISPCalculation>1</LISPCalculation>
    <HardwareShadowMap>1</HardwareShadowMap><CWBackFaceCulling>1</CWBackFaceCulling><DepthMapSizeCUBE>128</DepthMapSizeCUBE>
    <ShadowPCFSample>4</ShadowPCFSample><FPEncodingMethod>2</FPEncodingMethod><CubeMapShadow>1</CubeMapShadow>
    <CubeShadowBias>0.25</CubeShadowBias><DirectionalShadowBias>1.5e-2</DirectionalShadowBias></ShadowParam>
  <DofParam><MaxCOCx>2.5</MaxCOCx><MaxCOCy>3.5</MaxCOCy><NearBlur>-4</NearBlur><FarBlur>40.25</FarBlur></DofParam>
  <SunLightParam><AmbientR>0.1</AmbientR><AmbientG>0.2</AmbientG><AmbientB>0.3</AmbientB><DiffuseR>0.4</DiffuseR><DiffuseG>0.5</DiffuseG>
    <DiffuseB>0.6</DiffuseB><SpecularR>0.7</SpecularR><SpecularG>0.8</SpecularG><SpecularB>0.9</SpecularB></SunLightParam>
</Config>)");
    const i32x aiBooleans[] = {k.m_bFullScreen, k.m_bOcclusionCamera, k.m_bRenderScene, k.m_bDof, k.m_bShadows, k.m_bPostProcessing,
                               k.m_bHeatHaze, k.m_bSceneGlow, k.m_bDynamicSceneGlow, k.m_bLiveSetupGlow, k.m_bFPTexture, k.m_bDebugActive,
                               k.m_bShowShaderCreation, k.m_bShowRenderTarget, k.m_bShowShadowBias, k.m_bHDR, k.m_bSpecular, k.m_bDiffuse,
                               k.m_bAmbient, k.m_bOnePassPerLight, k.m_bFourLightsPerPass, k.m_bForceGeforceFxPS14, k.m_bFPDepthMap,
                               k.m_bLISPCalculation, k.m_bHardwareShadowMap, k.m_bCWBackFaceCulling, k.m_bCubeMapShadow};
    for (i32x i : aiBooleans)
        EXPECT_EQ(i, 1);
    // These two flags default to 1, so only a 0 proves that their keys are read.
    EXPECT_EQ(k.m_bShaderRenderer, 0);
    EXPECT_EQ(k.m_bHardwareMouse, 0);
    // Each pair is the loaded value and then the expected one. The failure message shows only the
    // two numbers, so distinct expected values help to find the key.
    const i32x aiInts[][2] = {{k.m_iResolutionHeight, 600}, {k.m_iResolutionWidth, 800}, {k.m_iBitDepth, 16}, {k.m_iAdapter, 2},
                              {k.m_iMultisampleType, 4}, {k.m_iGlowMethod, 3}, {k.m_iDefaultDepthFPFormat, 111}, {k.m_iDefaultColorFPFormat, 116},
                              {k.m_iDepthMapSize, 1024}, {k.m_iDepthMapSizeCUBE, 128}, {k.m_iShadowPCFSample, 4}, {k.m_iFPEncodingMethod, 2}};
    for (const auto &ai : aiInts)
        EXPECT_EQ(ai[0], ai[1]);
    // The floats also cover number forms: a negative value in NearBlur, and an exponent in
    // DirectionalShadowBias, where 1.5e-2 must give 0.015.
    const f32x afFloats[][2] = {{k.m_fBiasIncrement, 0.5f}, {k.m_fCubeShadowBias, 0.25f}, {k.m_fDirectionalShadowBias, 0.015f},
                                {k.m_fMaxCOCx, 2.5f}, {k.m_fMaxCOCy, 3.5f}, {k.m_fNearBlur, -4.0f}, {k.m_fFarBlur, 40.25f},
                                {k.m_afSunAmbient[0], 0.1f}, {k.m_afSunAmbient[1], 0.2f}, {k.m_afSunAmbient[2], 0.3f},
                                {k.m_afSunDiffuse[0], 0.4f}, {k.m_afSunDiffuse[1], 0.5f}, {k.m_afSunDiffuse[2], 0.6f},
                                {k.m_afSunSpecular[0], 0.7f}, {k.m_afSunSpecular[1], 0.8f}, {k.m_afSunSpecular[2], 0.9f}};
    for (const auto &af : afFloats)
        EXPECT_FLOAT_EQ(af[0], af[1]);
    EXPECT_EQ(k.m_oVSProfile, "vs_3_0");
    EXPECT_EQ(k.m_oPSProfile, "ps_1_4");
    // The context keeps the path it was given, folder included.
    EXPECT_EQ(k.m_oFileName, m_oFolder.m_fn_oPath("GraphicConfig.xml"));
}

TEST_F(ContextFileTest, AFileWithOnlyFullScreenKeepsEveryOtherDefault)
{
    GFContext k = Load("<Config><FullScreen>1</FullScreen></Config>");
    EXPECT_EQ(k.m_bFullScreen, 1);
    ExpectDefaultsExceptFullScreen(k);
}

TEST_F(ContextFileTest, MissingOrBrokenFilesGiveTheDefaults)
{
    // The bodies are an empty file, a file cut off inside an end tag, a file with another root
    // element and bytes that are not XML. The second holds a complete value of 1 before the break,
    // yet the flag must be 0: a file that does not parse contributes nothing, not even the part
    // before the error.
    for (const char *pcBody : {"", "<Config><FullScreen>1</Full", "<Other><FullScreen>1</FullScreen></Other>", "\xFF\xFE<"})
    {
        GFContext k = Load(pcBody);
        EXPECT_EQ(k.m_bFullScreen, 0) << pcBody;
        ExpectDefaultsExceptFullScreen(k);
    }
    GFContext kMissing;
    // Loading a path with no file behind it also has to fill in the defaults, such as the profile
    // names, which are empty in a context that was never loaded.
    kMissing.Load(m_oFolder.m_fn_oPath("none.xml").c_str());
    ExpectDefaultsExceptFullScreen(kMissing);
}

TEST_F(ContextFileTest, ValueAndLookupRules)
{
    // Each row names the expected flag, integer and float, so a body that touches one key also
    // proves that the other two keep 0, 256 and 1.0.
    struct Case
    {
        const char *m_pcBody;
        i32x m_iFullScreen;
        i32x m_iDepthMapSize;
        f32x m_fNearBlur;
    };
    // Numbers are read from the front and the tail is ignored: "  1x" gives 1, "512abc" gives 512,
    // "2.5e" gives 2.5 and ".5E+1x" gives 0.5 * 10 = 5. Text without a number gives 0 and not the
    // default, as "abc" does for NearBlur, whereas an empty element keeps the default. A flag
    // becomes 1 for 2 and for -1, and an integer too large for 32 bits stops at 2147483647.
    const Case akCases[] = {
        {"<Config><FullScreen>2</FullScreen></Config>", 1, 256, 1.0f},
        {"<Config><FullScreen>-1</FullScreen></Config>", 1, 256, 1.0f},
        {"<Config><FullScreen>yes</FullScreen></Config>", 0, 256, 1.0f},
        {"<Config><FullScreen>  1x</FullScreen></Config>", 1, 256, 1.0f},
        // A comment as first child keeps the default; so does an empty element.
        {"<Config><FullScreen><!-- c -->1</FullScreen><ShadowParam><DepthMapSize></DepthMapSize></ShadowParam></Config>", 0, 256, 1.0f},
        // The first of two equal elements wins, for keys and for sections.
        {"<Config><FullScreen>1</FullScreen><FullScreen>0</FullScreen></Config>", 1, 256, 1.0f},
        {"<Config><ShadowParam><DepthMapSize>64</DepthMapSize></ShadowParam><ShadowParam><DepthMapSize>32</DepthMapSize></ShadowParam></Config>", 0, 64, 1.0f},
        // Wrong case is ignored.
        {"<Config><fullscreen>1</fullscreen><shadowparam><DepthMapSize>64</DepthMapSize></shadowparam><DofParam><nearblur>3</nearblur></DofParam></Config>", 0, 256, 1.0f},
        {"<Config><ShadowParam><DepthMapSize>512abc</DepthMapSize></ShadowParam><DofParam><NearBlur>abc</NearBlur></DofParam></Config>", 0, 512, 0.0f},
        {"<Config><ShadowParam><DepthMapSize>99999999999</DepthMapSize></ShadowParam><DofParam><NearBlur>2.5e</NearBlur></DofParam></Config>", 0, 2147483647, 2.5f},
        {"<Config><DofParam><NearBlur>.5E+1x</NearBlur></DofParam></Config>", 0, 256, 5.0f},
        // A key outside its section is not the section's key.
        {"<Config><DepthMapSize>64</DepthMapSize></Config>", 0, 256, 1.0f},
    };
    for (const Case &rk : akCases)
    {
        GFContext k = Load(rk.m_pcBody);
        EXPECT_EQ(k.m_bFullScreen, rk.m_iFullScreen) << rk.m_pcBody;
        EXPECT_EQ(k.m_iDepthMapSize, rk.m_iDepthMapSize) << rk.m_pcBody;
        EXPECT_FLOAT_EQ(k.m_fNearBlur, rk.m_fNearBlur) << rk.m_pcBody;
    }
}

// The constructor and Load set different things: the sun colours are 0 and the profile names empty
// here, while Load brings the coloured sun and "vs_1_1" even without a usable file. Code that
// needs the defaults must therefore call Load first.
TEST(ContextTest, BeforeLoadingOnlyTheMouseTextsAndSunAreSet)
{
    GFContext k;
    EXPECT_EQ(k.m_bHardwareMouse, 1);
    EXPECT_TRUE(k.m_oPSProfile.empty() && k.m_oVSProfile.empty() && k.m_oFileName.empty());
    for (ui32x ui = 0; ui < 3; ui++)
        EXPECT_EQ(k.m_afSunAmbient[ui] + k.m_afSunDiffuse[ui] + k.m_afSunSpecular[ui], 0.0f);
}
