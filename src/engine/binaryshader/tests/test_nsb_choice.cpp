// Implementation choice against hardware snapshots and the stand-in's machine profiles, and
// the building of binary shaders from the chosen implementation.
#include "NSBRendererTest.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"

namespace
{
// Makes an implementation with one empty pass, so that a built shader has a pass to look at. The
// pixel version comes before the vertex version. With _bRequirements false the versions and the
// fallback flag are ignored and no requirements object is made at all.
std::unique_ptr<NSBImplementation> Implementation(const char *_pcName, ui32x _uiPS, ui32x _uiVS, bool _bFallback = false,
                                                  bool _bRequirements = true)
{
    auto sp = std::make_unique<NSBImplementation>();
    sp->m_kName = _pcName;
    if (_bRequirements)
    {
        sp->m_spRequirements = std::make_unique<NSBRequirements>();
        sp->m_spRequirements->m_uiPSVersion = _uiPS;
        sp->m_spRequirements->m_uiVSVersion = _uiVS;
        sp->m_spRequirements->m_bSoftwareVPFallback = _bFallback;
    }
    sp->m_kPasses.push_back(std::make_unique<NSBPass>());
    return sp;
}

// Goes from the most to the least demanding, and the tests rely on the positions: index 0 is SM3,
// which an sm2 machine cannot run, and index 2 has no requirements and suits a machine without
// shaders. SM2 alone allows the software fallback, which is what gets it chosen on the swvp
// profile.
NSBShaderPtr Tiered()
{
    NSBShaderPtr sp = new NSBShader;
    sp->m_kName = "Tiered";
    sp->m_kImplementations.push_back(Implementation("SM3", 0xFFFF0300, 0xFFFE0300));
    sp->m_kImplementations.push_back(Implementation("SM2", 0xFFFF0200, 0xFFFE0200, true));
    sp->m_kImplementations.push_back(Implementation("Fixed", 0, 0, false, false));
    return sp;
}

// Sets maximum and current versions alike and leaves the platform flags at their default. The
// cases below show that this default includes flag 2 and not flag 4.
NSBShader::Hardware Hardware(ui32x _uiPS, ui32x _uiVS, bool _bSoftware)
{
    NSBShader::Hardware k;
    k.m_uiMaxPS = k.m_uiCurrentPS = _uiPS;
    k.m_uiMaxVS = k.m_uiCurrentVS = _uiVS;
    k.m_bSoftwareVP = _bSoftware;
    return k;
}

// Walks from a type up through its bases. A type counts as its own kind, and a null type gives
// false because the loop never starts.
bool IsKindOf(const NiRTTI *_pkType, const NiRTTI *_pkOf)
{
    for (; _pkType; _pkType = _pkType->GetBaseRTTI())
    {
        if (_pkType == _pkOf)
            return true;
    }
    return false;
}
} // namespace

TEST(NSBChoice, ValidityAgainstSnapshots)
{
    struct Case
    {
        const char *m_pcWhat;
        NSBRequirements m_kRequirements;
        NSBShader::Hardware m_kHardware;
        // In the cases below EXACT stands where both versions equal the hardware's current ones,
        // and VALID where the hardware offers more or software vertex processing steps in.
        ui32x m_uiExpected;
        // The check has a side effect: it sets m_bSoftwareVP on the implementation when vertex
        // work has to run in software, and GetD3DShader carries that mark to the passes.
        bool m_bMarkedSoftware;
    };
    auto Req = [](ui32x _uiPS, ui32x _uiVS, ui32x _uiUser, ui32x _uiPlatform, bool _bFallback, bool _bRequired) {
        NSBRequirements k;
        k.m_uiPSVersion = _uiPS, k.m_uiVSVersion = _uiVS, k.m_uiUserVersion = _uiUser, k.m_uiPlatformFlags = _uiPlatform;
        k.m_bSoftwareVPFallback = _bFallback, k.m_bSoftwareVPRequired = _bRequired;
        return k;
    };
    // Shader versions hold the major number in the second lowest byte and the minor in the lowest,
    // so 0xFFFE0300 is vertex shader 3.0 and lies above 0xFFFE0200. The fallback flag helps only
    // if the device can process vertices in software: the same requirement gives VALID on a
    // software device and INVALID on a hardware one. Platform flags are a mask: 6 is 4 | 2 and
    // shares flag 2 with the hardware, while 4 shares nothing.
    const Case akCases[] = {
        {"pixel version 0 is 0xFFFF0000", Req(0, 0xFFFE0200, 0, 0, false, false), Hardware(0xFFFF0000, 0xFFFE0200, false),
         NSBShader::EXACT, false},
        {"exact current versions", Req(0xFFFF0200, 0xFFFE0200, 0xFFFE0000, 0, false, false), Hardware(0xFFFF0200, 0xFFFE0200, false),
         NSBShader::EXACT, false},
        {"pixel above the maximum", Req(0xFFFF0300, 0, 0, 0, false, false), Hardware(0xFFFF0200, 0xFFFE0200, true), NSBShader::INVALID,
         false},
        {"vertex above, fallback, software device", Req(0, 0xFFFE0300, 0, 0, true, false), Hardware(0xFFFF0200, 0xFFFE0200, true),
         NSBShader::VALID, true},
        {"vertex above, fallback, hardware device", Req(0, 0xFFFE0300, 0, 0, true, false), Hardware(0xFFFF0200, 0xFFFE0200, false),
         NSBShader::INVALID, false},
        {"software required on a hardware device", Req(0, 0, 0, 0, false, true), Hardware(0xFFFF0200, 0xFFFE0200, false),
         NSBShader::INVALID, false},
        {"software required, marked", Req(0, 0, 0, 0, false, true), Hardware(0xFFFF0200, 0xFFFE0200, true), NSBShader::VALID, true},
        {"other platform only", Req(0, 0, 0, 4, false, false), Hardware(0xFFFF0200, 0xFFFE0200, false), NSBShader::INVALID, false},
        {"this platform among others", Req(0, 0, 0, 6, false, false), Hardware(0xFFFF0200, 0xFFFE0200, false), NSBShader::VALID, false},
        {"user version 0xFFFE0000", Req(0, 0, 0xFFFE0000, 0, false, false), Hardware(0xFFFF0200, 0xFFFE0200, false), NSBShader::VALID,
         false},
        {"user version 1 (unsigned)", Req(0, 0, 1, 0, false, false), Hardware(0xFFFF0200, 0xFFFE0200, false), NSBShader::INVALID, false},
    };
    NSBShaderPtr spShader = new NSBShader;
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        // A fresh implementation for each case, so a software mark cannot carry over from the case
        // before.
        NSBImplementation kImplementation;
        kImplementation.m_spRequirements = std::make_unique<NSBRequirements>(rk.m_kRequirements);
        EXPECT_EQ(spShader->IsImplementationValid(&kImplementation, rk.m_kHardware), rk.m_uiExpected);
        EXPECT_EQ(kImplementation.m_bSoftwareVP, rk.m_bMarkedSoftware);
    }
    // Without requirements: valid on every platform.
    NSBImplementation kBare;
    NSBShader::Hardware kOther = Hardware(0xFFFF0000, 0xFFFE0000, false);
    kOther.m_uiPlatformFlags = 8;
    // The lowest versions and a platform flag that no other case uses. The check is for "not
    // INVALID", so either EXACT or VALID will do.
    EXPECT_NE(spShader->IsImplementationValid(&kBare, kOther), ui32x(NSBShader::INVALID));
}

class NSBBuild : public NSBRendererTest
{
};

// The same three-tier shader on four machines.
TEST_F(NSBBuild, TheBestImplementationPerProfile)
{
    struct Case
    {
        const char *m_pcProfile;
        ui32x m_uiKind;
        const char *m_pcChosen;
        bool m_bSoftware;
    };
    // On sm3 the top tier fits. On sm2 the 3.0 versions are too high, and on ff2 the 2.0 versions
    // are as well, which leaves the implementation without requirements. On swvp SM2 is taken
    // through its fallback, and its pass must then be marked for software processing.
    const Case akCases[] = {
        {"sm3", NiDX9Renderer::DEVDESC_HAL_HWVERTEX, "SM3", false},
        {"sm2", NiDX9Renderer::DEVDESC_HAL_HWVERTEX, "SM2", false},
        {"ff2", NiDX9Renderer::DEVDESC_HAL_HWVERTEX, "Fixed", false},
        {"swvp", NiDX9Renderer::DEVDESC_HAL_SWVERTEX, "SM2", true},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcProfile);
        ASSERT_NE(Make(rk.m_pcProfile, rk.m_uiKind), nullptr);
        NSBShaderPtr sp = Tiered();
        // The choice is checked on its own first, then again through GetD3DShader, which has to
        // arrive at the same implementation when asked to choose.
        NSBImplementation *pk = sp->GetBestImplementation(m_spRenderer);
        ASSERT_NE(pk, nullptr);
        EXPECT_EQ(pk->m_kName, rk.m_pcChosen);
        NiBinaryShaderPtr spBuilt = sp->GetD3DShader(m_spRenderer, NSBShader::IMPLEMENTATION_CHOOSE);
        ASSERT_NE(spBuilt, nullptr);
        // GetImplementation returns the number that was asked for, here the "choose" value, and
        // not the index of the implementation that was built.
        EXPECT_EQ(spBuilt->GetImplementation(), 0xFFFFFFFFu);
        ASSERT_EQ(spBuilt->GetPassCount(), 1u);
        EXPECT_EQ(spBuilt->GetPass(0)->GetSoftwareVertexProcessing(), rk.m_bSoftware);
        // The built shader is released before the renderer it was made on, and the renderer before
        // the next round makes one for another profile.
        spBuilt = nullptr;
        m_spRenderer = nullptr;
    }
}

TEST_F(NSBBuild, ARequestForAnUnsuitableOrMissingImplementationFallsToTheChoice)
{
    ASSERT_NE(Make("sm2"), nullptr);
    NSBShaderPtr sp = Tiered();
    // Request 0 exists but needs shader version 3.0 on an sm2 machine; request 7 lies past the
    // three implementations. Both end in the same message and a shader built from the automatic
    // choice.
    for (ui32x uiRequest : {0u, 7u})
    {
        SCOPED_TRACE(uiRequest);
        // Cleared in each round, so that a message found below belongs to this request.
        NSBTest_Messages().clear();
        NiBinaryShaderPtr spBuilt = sp->GetD3DShader(m_spRenderer, uiRequest);
        ASSERT_NE(spBuilt, nullptr);
        // The shader keeps the requested number even though another implementation was built.
        EXPECT_EQ(spBuilt->GetImplementation(), uiRequest);
        EXPECT_TRUE(NSBTest_HasMessage("NSBShader::GetD3DShader - Tiered - Requested implementation (" + std::to_string(uiRequest) +
                                       ") invalid on operating hardware.\n"));
    }
    // Nothing suits: reported, no shader.
    NSBShaderPtr spNone = new NSBShader;
    spNone->m_kName = "None";
    // The sole implementation needs 3.0 versions, so there is nothing to fall back to on this
    // machine.
    spNone->m_kImplementations.push_back(Implementation("SM3", 0xFFFF0300, 0xFFFE0300));
    NSBTest_Messages().clear();
    EXPECT_EQ(spNone->GetD3DShader(m_spRenderer, NSBShader::IMPLEMENTATION_CHOOSE), nullptr);
    EXPECT_TRUE(NSBTest_HasMessage("* ERROR: Unable to find usable implementation for None\n"));
    EXPECT_TRUE(NSBTest_HasMessage("Unable to find valid implementation for hardware"));
}

TEST_F(NSBBuild, AFallbackOnAMixedDeviceProcessesEveryPassInSoftware)
{
    ASSERT_NE(Make("sm2", NiDX9Renderer::DEVDESC_HAL_MIXEDVERTEX), nullptr);
    ASSERT_TRUE(m_spRenderer->GetMixedVertexProcessing());
    NSBShaderPtr sp = new NSBShader;
    sp->m_kName = "Fallback";
    // The vertex version is above what sm2 offers and pixel version 0 asks for nothing. Only the
    // fallback flag, together with a device that can switch to software, makes this implementation
    // usable.
    sp->m_kImplementations.push_back(Implementation("VS3", 0, 0xFFFE0300, true));
    // A second pass shows that the software mark reaches more than the first one.
    sp->m_kImplementations[0]->m_kPasses.push_back(std::make_unique<NSBPass>());
    NiBinaryShaderPtr spBuilt = sp->GetD3DShader(m_spRenderer, NSBShader::IMPLEMENTATION_CHOOSE);
    ASSERT_NE(spBuilt, nullptr);
    ASSERT_EQ(spBuilt->GetPassCount(), 2u);
    EXPECT_TRUE(spBuilt->GetPass(0)->GetSoftwareVertexProcessing());
    EXPECT_TRUE(spBuilt->GetPass(1)->GetSoftwareVertexProcessing());
}

TEST_F(NSBBuild, PackingDefinitionsBecomeDeclarations)
{
    ASSERT_NE(Make("sm3"), nullptr);
    NSBShaderPtr sp = Tiered();
    // The definition goes on implementation 0, which the sm3 machine can run, so the request for 0
    // below builds this one and not a substitute.
    sp->m_kImplementations[0]->m_kPackingDef = "Three";
    auto spDef = std::make_unique<NSBPackingDef>();
    spDef->m_kName = "Three";
    // The first number of an entry is its stream and the third its parameter. An entry with
    // parameter 0xFFFFFFFF is described by its usage instead; usage 3 is read back below as 3,
    // D3DDECLUSAGE_NORMAL.
    spDef->m_kEntries.push_back({0, 0, 0, 2, 0, 14, 0});                        // position, float3
    spDef->m_kEntries.push_back({0, 3, 0xFFFFFFFF, 2, 0, 3, 0});                // normal by usage
    spDef->m_kEntries.push_back({1, 7, 5, 1, 0, 14, 0});                        // texture set 0, float2
    sp->m_kPackingDefs["Three"] = std::move(spDef);
    NiBinaryShaderPtr spBuilt = sp->GetD3DShader(m_spRenderer, 0);
    ASSERT_NE(spBuilt, nullptr);
    NiD3DShaderDeclaration *pkDecl = spBuilt->GetShaderDecl();
    ASSERT_NE(pkDecl, nullptr);
    // Checked before the lines below go through the entry pointers.
    ASSERT_NE(pkDecl->GetEntry(0, 1), nullptr);
    EXPECT_EQ(pkDecl->GetEntry(0, 0)->m_uiParameter, 0u);
    EXPECT_EQ(pkDecl->GetEntry(0, 1)->m_uiUsage, 3u);
    EXPECT_EQ(pkDecl->GetEntry(1, 0)->m_uiParameter, 5u);
    // The stored 7 is not what comes out: the texture set entry is read back with usage 5, which
    // is D3DDECLUSAGE_TEXCOORD.
    EXPECT_EQ(pkDecl->GetEntry(1, 0)->m_uiUsage, 5u);
    // Stream 0 has two entries and stream 1 has one, yet the second slot of stream 1 exists as
    // well. It is marked unused, so code that walks a stream has to check for this value.
    EXPECT_EQ(pkDecl->GetEntry(1, 1)->m_uiParameter, ui32x(NiD3DShaderDeclaration::PARAM_UNUSED));

    // A name that matches no definition, and streams a declaration cannot count: no shader.
    sp->m_kImplementations[0]->m_kPackingDef = "Missing";
    NSBTest_Messages().clear();
    // The implementation suits the hardware, so this is a failed build and not an unsuitable
    // request. GetD3DShader returns null and does not go on to the other two tiers, although they
    // would suit this machine too.
    EXPECT_EQ(sp->GetD3DShader(m_spRenderer, 0), nullptr);
    EXPECT_TRUE(NSBTest_HasMessage("Failed to find packing definition for implementation"));
    sp->m_kImplementations[0]->m_kPackingDef = "Wide";
    auto spWide = std::make_unique<NSBPackingDef>();
    spWide->m_kName = "Wide";
    spWide->m_kEntries.push_back({64, 0, 0, 2, 0, 14, 0});
    sp->m_kPackingDefs["Wide"] = std::move(spWide);
    EXPECT_EQ(sp->GetD3DShader(m_spRenderer, 0), nullptr);
    EXPECT_TRUE(NSBTest_HasMessage("Failed to convert packing definition to NiD3DShaderDeclaration"));
}

namespace
{
class GameShader : public NiBinaryShader
{
};
// Returning null means "not mine", and the build then goes on with a plain NiBinaryShader, as the
// default callback shows below. The name must not be null, since it is turned into a std::string.
NiBinaryShader *CreateGameShader(const char *_pcClassName)
{
    return std::string(_pcClassName) == "GameShader" ? new GameShader : nullptr;
}
} // namespace

TEST_F(NSBBuild, AFullFileBuildsEverythingItDescribes)
{
    ASSERT_NE(Make("sm3"), nullptr);
    // The shader is saved and loaded before it is built, so the checks below cover the file format
    // as well as the build.
    NSBShaderPtr sp = NSBTest_Load(NSBTest_Save(*NSBTest_FullShader()));
    ASSERT_NE(sp, nullptr);
    // The texture stage takes its transform from the global attribute of that name.
    sp->GetImplementation(0)->m_kPasses[0]->m_kStages[0]->m_uiTransformFlags = NiD3DTextureStage::TRANSFORM_GLOBAL;
    sp->GetImplementation(0)->m_kPasses[0]->m_kStages[0]->m_kGlobalName = "WaterTransform";

    // The default creation callback makes nothing and says so for a class name.
    NiBinaryShaderPtr spPlain = sp->GetD3DShader(m_spRenderer, 0);
    ASSERT_NE(spPlain, nullptr);
    EXPECT_EQ(dynamic_cast<GameShader *>(spPlain.operator NiBinaryShader *()), nullptr);
    EXPECT_TRUE(NSBTest_HasMessage("DefaultCreateNiBinaryShader called for class name GameShader"));
    // Released before the second build: its stage takes a hold on WaterTransform too, and the
    // reference count checked below has to be 1.
    spPlain = nullptr;

    // The callback is static, so it serves all NSBShader objects until another one is set.
    NSBShader::SetCreateNiBinaryShaderCallback(&CreateGameShader);
    NiBinaryShaderPtr spBuilt = sp->GetD3DShader(m_spRenderer, 0);
    ASSERT_NE(spBuilt, nullptr);
    EXPECT_NE(dynamic_cast<GameShader *>(spBuilt.operator NiBinaryShader *()), nullptr);
    EXPECT_STREQ(spBuilt->GetName(), "Full");
    EXPECT_TRUE(spBuilt->GetApplyProperties());
    EXPECT_EQ(spBuilt->GetBonesPerPartition(), 6u);
    EXPECT_EQ(spBuilt->GetBoneMatrixRegisters(), 3u);
    // The built shader refers to the same user data sets as the NSBShader and its records, so a
    // change to a set is seen from both sides.
    EXPECT_EQ(spBuilt->GetUserDefinedDataSet(), sp->GetUserData());
    EXPECT_EQ(spBuilt->GetImplementationUserDefinedDataSet(), sp->GetImplementation(0)->m_spUserData);
    EXPECT_EQ(spBuilt->GetPassUserDefinedDataSet(0), sp->GetImplementation(0)->m_kPasses[0]->m_spUserData);
    // The shader's group is made, not pooled; the attribute-bound entry is not in it.
    NiD3DRenderStateGroup *pkGroup = spBuilt->GetRenderStateGroup();
    ASSERT_NE(pkGroup, nullptr);
    EXPECT_FALSE(pkGroup->IsPooled());
    ui32x uiValue = 0;
    bool bSave = false;
    // The group answers in Direct3D's numbers; the file's state 77 with value 0 has become
    // D3DRS_CULLMODE with D3DCULL_NONE.
    ASSERT_TRUE(pkGroup->GetRenderState(D3DRS_CULLMODE, uiValue, bSave));
    EXPECT_EQ(uiValue, ui32x(D3DCULL_NONE));
    EXPECT_FALSE(pkGroup->GetRenderState(D3DRS_ZWRITEENABLE, uiValue, bSave));
    // The pixel map: the colour attribute and the platform-2 constant, not the others.
    ASSERT_NE(spBuilt->GetPixelConstantMap(), nullptr);
    EXPECT_EQ(spBuilt->GetPixelConstantMap()->GetEntryCount(), 2u);
    EXPECT_NE(spBuilt->GetPixelConstantMap()->GetEntry("Tint"), nullptr);
    NiD3DPass *pkPass = spBuilt->GetPass(0);
    ASSERT_NE(pkPass, nullptr);
    EXPECT_FALSE(pkPass->IsPooled());
    ASSERT_NE(pkPass->GetRenderStateGroup(), nullptr);
    // A pass differs from the shader here: the pass itself is not pooled but its render state
    // group is, while the shader's own group is not.
    EXPECT_TRUE(pkPass->GetRenderStateGroup()->IsPooled());
    EXPECT_STREQ(pkPass->GetVertexProgramFileName(), "Shaders/skin");
    EXPECT_STREQ(pkPass->GetVertexProgramEntryPoint(), "main");
    EXPECT_STREQ(pkPass->GetPixelProgramFileName(), "water.fx");
    ASSERT_NE(pkPass->GetVertexConstantMap(), nullptr);
    NiD3DTextureStage *pkStage = pkPass->GetStage(0);
    ASSERT_NE(pkStage, nullptr);
    EXPECT_EQ(pkStage->GetTextureSelector(), 0x00200000u);
    // The stage keeps its own matrix from the file, 0.25, next to the global transform, whose
    // value at the same place is 0.5.
    EXPECT_EQ(pkStage->GetTextureTransform().m[3][0], 0.25f);
    // Stored as state 0 with value 3 in the fixture; both numbers are translated on the way.
    ASSERT_TRUE(pkStage->GetGroup()->GetStageState(D3DTSS_COLOROP, uiValue, bSave));
    EXPECT_EQ(uiValue, 4u);
    ASSERT_TRUE(pkStage->GetGroup()->GetSamplerState(4, uiValue, bSave));
    EXPECT_EQ(uiValue, 2u);
    // The global transform: the stage holds it; the build's own registration is gone.
    ASSERT_NE(pkStage->GetGlobalConstant(), nullptr);
    EXPECT_EQ(NiD3DShaderFactory::GetGlobalShaderConstantReferences("WaterTransform"), 1u);
    ASSERT_NE(spBuilt->GetShaderDecl(), nullptr);

    // Its type record: kind of the shader interfaces, not an engine object.
    EXPECT_STREQ(spBuilt->GetRTTI()->GetName(), "NiBinaryShader");
    const NiRTTI *pkType = &NiBinaryShader::ms_RTTI;
    EXPECT_TRUE(IsKindOf(pkType, &NiD3DShader::ms_RTTI));
    EXPECT_TRUE(IsKindOf(pkType, &NiD3DShaderInterface::ms_RTTI));
    EXPECT_TRUE(IsKindOf(pkType, &NiShader::ms_RTTI));
    EXPECT_FALSE(IsKindOf(pkType, &NiObject::ms_RTTI));
}

TEST_F(NSBBuild, TooManyTextureStagesFailTheBuild)
{
    ASSERT_NE(Make("sm3"), nullptr);
    NSBShaderPtr sp = Tiered();
    NSBPass *pkPass = sp->GetImplementation(0)->m_kPasses[0].get();
    // The "<=" is intended: the loop adds one stage more than the maximum, so a limit of 8 would
    // give 9 stages.
    for (ui32x ui = 0; ui <= NiD3DPass::GetMaxTextureStages(); ui++)
        pkPass->m_kStages.push_back(std::make_unique<NSBTextureStage>());
    NSBTest_Messages().clear();
    // As with a bad packing definition, a failed build ends in null without a try at the other
    // implementations.
    EXPECT_EQ(sp->GetD3DShader(m_spRenderer, 0), nullptr);
    EXPECT_TRUE(NSBTest_HasMessage("Failed to setup the binary shader"));
}
