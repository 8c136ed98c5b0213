// Visibility, texture-transform, roll, material, light, flip and extra-data controllers
// updated through small scenes; their poses, blends and stream forms old and new.
#include "AnimTest.h"
#include "engine/animation/NiPropertyControllers.h"
#include "engine/animation/NiSimpleControllers.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include <cmath>

namespace
{
// The key type goes in twice, once to lay out the key array and once to describe it to
// ReplaceAnim; both come from _eType, and the count comes from the same list, so the data object
// cannot disagree with its keys.
NiFloatData *FloatKeysData(ui32x _eType, const std::vector<std::pair<f32x, f32x>> &_kKeys)
{
    NiFloatData *pkData = new NiFloatData;
    pkData->ReplaceAnim(FloatKeys(_eType, _kKeys), ui32x(_kKeys.size()), NK::KeyType(_eType));
    return pkData;
}

// Fills a step-key array one pair at a time and hands it to a new data object with the matching
// count. Callers list the times in ascending order. Step keys hold their value until the next key,
// so {0, 1}, {1, 0} is true up to time 1 and false from there.
NiBoolData *BoolKeysData(const std::vector<std::pair<f32x, ui8x>> &_kKeys)
{
    NiBoolKey *pkKeys = NewKeys<NiBoolKey>(NK::BOOLKEY, NK::STEPKEY, ui32x(_kKeys.size()));
    for (ui32x ui = 0; ui < _kKeys.size(); ui++)
    {
        pkKeys[ui].m_fTime = _kKeys[ui].first;
        pkKeys[ui].m_ucValue = _kKeys[ui].second;
    }
    NiBoolData *pkData = new NiBoolData;
    pkData->ReplaceAnim(pkKeys, ui32x(_kKeys.size()), NK::STEPKEY);
    return pkData;
}

// Each call builds a new texture object, so tests can tell textures apart by pointer alone.
NiTexture *SmallTexture()
{
    return NiSourceTexture::Create(new NiPixelData(2, 2, NiPixelLayout::RGBA32));
}

// A texturing property with a base map and the given shader maps on a node.
struct TexturingScene
{
    // Tests update this node, not the property; the update reaches the controllers through the
    // attached property.
    NiPointer<NiNode> m_spNode = new NiNode;
    NiPointer<NiTexturingProperty> m_spProperty = new NiTexturingProperty;
    explicit TexturingScene(ui32x _uiShaderMaps = 0)
    {
        // Base and gloss are the standard maps set here, both without a texture. The tests use the
        // others, such as index 2, as absent maps, so adding one here would change their results.
        m_spProperty->SetBaseMap(new NiTexturingProperty::Map(nullptr, 0));
        m_spProperty->SetGlossMap(new NiTexturingProperty::Map(nullptr, 0));
        // Shader maps fill the slots from 0 upwards, with the slot number repeated as the last
        // argument. With a count of 2, slots 0 and 1 exist and slot 2 is the first one missing.
        for (ui32x ui = 0; ui < _uiShaderMaps; ui++)
            m_spProperty->AssignShaderMap(ui, new NiTexturingProperty::ShaderTextureMap(nullptr, 0, ui));
        m_spNode->AttachProperty(m_spProperty);
    }
    // The target is the property, not the node, because these controllers write to the property's
    // maps.
    void Attach(NiTimeController *_pkController) { _pkController->SetTarget(m_spProperty); }
};

typedef AnimTest PropertyControllers;
} // namespace

// Every step first sets the culled flag to the opposite of what a write would leave there, so an
// update that writes and one that is skipped give different results. The controller keeps its last
// update time from step to step, so the order of the rows matters.
TEST_F(PropertyControllers, VisibilityKeysAndTheGate)
{
    NiPointer<NiNode> spRoot = new NiNode;
    NiPointer<NiNode> spChild = new NiNode;
    spRoot->AttachChild(spChild);
    NiPointer<NiVisController> spController = new NiVisController;
    // Shown from 0 to 1, hidden from 1 to 2, shown again from 2 on.
    spController->SetInterpolator(new NiBoolInterpolator(BoolKeysData({{0.0f, 1}, {1.0f, 0}, {2.0f, 1}})));
    // Takes the time range from the keys, here 0 to 2, so it has to follow SetInterpolator. Times
    // 2.5 and 3.0 both clamp to 2, which is what the last step relies on.
    spController->ResetTimeExtrema();
    spController->SetTarget(spChild);
    struct Step
    {
        f32x m_fTime;
        bool m_bActive;
        bool m_bCulledBefore;
        bool m_bCulledAfter;
    };
    const Step akSteps[] = {
        {0.5f, true, true, false},  // shown
        {1.5f, true, false, true},  // hidden by a false key
        {2.5f, false, true, true},  // inactive: untouched
        {2.5f, true, true, false},  // active again: the time moved since the last update
        {2.5f, true, true, true},   // the same time: skipped
        {3.0f, true, true, true},   // clamped to the same controller time: skipped
    };
    for (const Step &rkStep : akSteps)
    {
        // The preset must come before the update; otherwise it would overwrite the result under
        // test.
        spChild->SetAppCulled(rkStep.m_bCulledBefore);
        spController->SetActive(rkStep.m_bActive);
        spRoot->Update(rkStep.m_fTime);
        EXPECT_EQ(spChild->GetAppCulled(), rkStep.m_bCulledAfter) << rkStep.m_fTime;
    }
    // The pose reads visibility.
    spChild->SetAppCulled(true);
    // The stored value is visibility, the inverse of the culled flag: a culled node gives a pose
    // of 0.
    NiPointer<NiInterpolator> spPose = spController->CreatePoseInterpolator(0);
    ASSERT_TRUE(NiIsKindOf<NiBoolInterpolator>(spPose));
    EXPECT_EQ(static_cast<NiBoolInterpolator *>((NiInterpolator *)spPose)->GetPoseValue(), 0);
    NiPointer<NiBlendInterpolator> spBlend = spController->CreateBlendInterpolator(0, false, false, 0.0f, 2);
    EXPECT_TRUE(NiIsKindOf<NiBlendBoolInterpolator>(spBlend));
}

// A switch to true and back between two updates that both see false still shows it once.
TEST_F(PropertyControllers, VisibilityTimelineSwitch)
{
    NiPointer<NiNode> spNode = new NiNode;
    NiPointer<NiVisController> spController = new NiVisController;
    // Sampled alone, both 0.5 and 1.5 give false; the value is true just between 1.0 and 1.2. The
    // timeline interpolator looks at the keys passed since the previous update and so reports that
    // switch. The key at 3.0 extends the range so that 1.5 is not clamped back to 1.2.
    spController->SetInterpolator(new NiBoolTimelineInterpolator(BoolKeysData({{0.0f, 0}, {1.0f, 1}, {1.2f, 0}, {3.0f, 0}})));
    spController->ResetTimeExtrema();
    spController->SetTarget(spNode);
    // This first update also sets the time from which the next one looks for passed keys.
    spNode->Update(0.5f);
    EXPECT_TRUE(spNode->GetAppCulled());
    spNode->Update(1.5f);
    EXPECT_FALSE(spNode->GetAppCulled());
}

// Each case drives one member with 0.3 and expects the other members at their neutral values:
// translation 0, rotation 0, scale 1. A write that lands in the wrong member therefore fails two
// checks.
TEST_F(PropertyControllers, TextureTransformMembers)
{
    struct Case
    {
        NiTextureTransformController::TransformMember m_eMember;
        NiPoint2 m_kTranslate;
        f32x m_fRotate;
        NiPoint2 m_kScale;
        // The ID joins the shader-map flag, the map index and the member name, so "0-3-TT_ROTATE"
        // is the rotation of standard map 3.
        const char *m_pcID;
    };
    const Case akCases[] = {
        {NiTextureTransformController::TT_TRANSLATE_U, {0.3f, 0.0f}, 0.0f, {1.0f, 1.0f}, "0-3-TT_TRANSLATE_U"},
        {NiTextureTransformController::TT_TRANSLATE_V, {0.0f, 0.3f}, 0.0f, {1.0f, 1.0f}, "0-3-TT_TRANSLATE_V"},
        {NiTextureTransformController::TT_ROTATE, {0.0f, 0.0f}, 0.3f, {1.0f, 1.0f}, "0-3-TT_ROTATE"},
        {NiTextureTransformController::TT_SCALE_U, {0.0f, 0.0f}, 0.0f, {0.3f, 1.0f}, "0-3-TT_SCALE_U"},
        {NiTextureTransformController::TT_SCALE_V, {0.0f, 0.0f}, 0.0f, {1.0f, 0.3f}, "0-3-TT_SCALE_V"},
    };
    for (const Case &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcID);
        TexturingScene kScene;
        NiPointer<NiTextureTransformController> spController = new NiTextureTransformController;
        spController->SetMapIndex(NiTexturingProperty::GLOSS_INDEX);
        spController->SetAffectedMember(rkCase.m_eMember);
        spController->SetInterpolator(new NiFloatInterpolator(0.3f));
        kScene.Attach(spController);
        // Starts at 7 so that a getter that leaves its argument alone cannot pass for one that
        // returns 0.
        f32x fBefore = 7.0f;
        // Without a transform the getter gives 0 for every member, even for the scales, whose
        // neutral value is 1. The check after it makes sure that reading did not create a
        // transform.
        spController->GetTargetFloatValue(fBefore);
        EXPECT_EQ(fBefore, 0.0f); // no transform yet
        ASSERT_EQ(kScene.m_spProperty->GetGlossMap()->GetTextureTransform(), nullptr);
        // The first update creates the transform on demand; the pointer must be fetched after it,
        // since it was null before.
        kScene.m_spNode->Update(1.0f);
        NiTextureTransform *pkTransform = kScene.m_spProperty->GetGlossMap()->GetTextureTransform();
        ASSERT_NE(pkTransform, nullptr);
        // A transform made by the controller is centred on the middle of the texture, so rotation
        // and scale work about (0.5, 0.5) and not about a corner.
        EXPECT_EQ(pkTransform->GetCenter().x, 0.5f);
        EXPECT_EQ(pkTransform->GetCenter().y, 0.5f);
        EXPECT_EQ(pkTransform->GetTranslate().x, rkCase.m_kTranslate.x);
        EXPECT_EQ(pkTransform->GetTranslate().y, rkCase.m_kTranslate.y);
        EXPECT_EQ(pkTransform->GetRotate(), rkCase.m_fRotate);
        EXPECT_EQ(pkTransform->GetScale().x, rkCase.m_kScale.x);
        EXPECT_EQ(pkTransform->GetScale().y, rkCase.m_kScale.y);
        EXPECT_STREQ(spController->GetCtlrID(), rkCase.m_pcID);
        // Now that the transform exists, the getter must read the same member that the update
        // wrote.
        f32x fAfter = 0.0f;
        spController->GetTargetFloatValue(fAfter);
        EXPECT_EQ(fAfter, 0.3f);
    }
}

// A missing map or an unknown member must turn the update into a no-op, without creating a
// transform elsewhere. The ID depends on the settings alone: a missing map still has one, while a
// member outside 0 to 4 has no name and gives null.
TEST_F(PropertyControllers, TextureTransformWithoutMapOrMember)
{
    struct Case
    {
        const char *m_pcWhat;
        bool m_bShader;
        ui32x m_uiMap;
        ui32x m_uiMember;
        bool m_bWrites;
        const char *m_pcID;
    };
    // The scene has shader maps 0 and 1, so index 1 is the last valid one and index 2 is just past
    // the end. Standard index 2 is a real slot left empty, while 40 lies beyond the slots. The
    // member cases use map 0, which exists, so the member alone stops the write.
    const Case akCases[] = {
        {"shader map 1 of 2", true, 1, 2, true, "1-1-TT_ROTATE"},
        {"shader map 2 of 2", true, 2, 2, false, "1-2-TT_ROTATE"},
        {"standard map absent", false, 2, 2, false, "0-2-TT_ROTATE"},
        {"standard map beyond", false, 40, 2, false, "0-40-TT_ROTATE"},
        {"member 5", false, 0, 5, false, nullptr},
        {"member 0xFFFFFFFF", false, 0, 0xFFFFFFFF, false, nullptr},
    };
    for (const Case &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcWhat);
        TexturingScene kScene(2);
        NiPointer<NiTextureTransformController> spController = new NiTextureTransformController;
        spController->SetShaderMap(rkCase.m_bShader);
        spController->SetMapIndex(rkCase.m_uiMap);
        // The cast lets values outside the enumeration reach the controller, as the last two cases
        // need.
        spController->SetAffectedMember(NiTextureTransformController::TransformMember(rkCase.m_uiMember));
        spController->SetInterpolator(new NiFloatInterpolator(0.75f));
        kScene.Attach(spController);
        kScene.m_spNode->Update(1.0f);
        // These transforms start out null and come into being with the first write, so a non-null
        // pointer is the sign that a write took place.
        bool bWritten = kScene.m_spProperty->GetBaseMap()->GetTextureTransform() ||
                        kScene.m_spProperty->FindShaderMap(0)->GetTextureTransform() ||
                        kScene.m_spProperty->FindShaderMap(1)->GetTextureTransform();
        EXPECT_EQ(bWritten, rkCase.m_bWrites);
        if (rkCase.m_pcID)
        {
            EXPECT_STREQ(spController->GetCtlrID(), rkCase.m_pcID);
        }
        else
        {
            EXPECT_EQ(spController->GetCtlrID(), nullptr);
        }
    }
}

TEST_F(PropertyControllers, RollTurnsOnEveryUpdate)
{
    NiPointer<NiNode> spNode = new NiNode;
    NiPointer<NiRollController> spController = new NiRollController;
    // Both keys hold 0.5, so each turn has the same size whatever the time. What is left to
    // measure is how many updates turned the node, not how much time passed.
    spController->SetFloatData(FloatKeysData(NK::LINKEY, {{0.0f, 0.5f}, {10.0f, 0.5f}}));
    // The range is set by hand to match the keys, which keeps the update times 1, 2 and 3 inside
    // it and distinct; clamped times would count as repeats.
    spController->SetBeginKeyTime(0.0f);
    spController->SetEndKeyTime(10.0f);
    spController->SetTarget(spNode);
    EXPECT_TRUE(spController->AffectsTransform());
    // Three updates at new times: three turns of −0.5 about z; a repeated time turns nothing.
    for (f32x fTime : {1.0f, 2.0f, 2.0f, 3.0f})
        spNode->Update(fTime);
    // Three turns of 0.5 add up to 1.5. Had the repeated time 2.0 turned the node too, the angle
    // would be 2.0.
    NiMatrix3 kExpected;
    kExpected.MakeZRotation(-1.5f);
    const NiMatrix3 &rkRotate = spNode->GetRotate();
    // The controller multiplies three rotations while the expected matrix is built in one step, so
    // rounding differs and exact equality would be too strict.
    for (int iRow = 0; iRow < 3; iRow++)
        for (int iCol = 0; iCol < 3; iCol++)
            EXPECT_NEAR(rkRotate.GetEntry(iRow, iCol), kExpected.GetEntry(iRow, iCol), 1e-5f) << iRow << iCol;
}

// Each selector must change its own colour and leave the other three grey. The case with no field
// checks that an unmatched selector changes nothing, revision included.
TEST_F(PropertyControllers, MaterialColours)
{
    struct Case
    {
        ui16x m_usSelector;
        const char *m_pcID;
        int m_iField; // -1: none
    };
    // The last two cases show which selector bits count. 0x0A acts as 2, so bit 3 is ignored; 5
    // matches nothing and does not fall back to 1, so bit 2 is not ignored.
    const Case akCases[] = {{0, "AMB", 0}, {1, "DIFF", 1}, {2, "SPEC", 2}, {3, "SELF_ILLUM", 3}, {5, nullptr, -1},
                            {0x0A, "SPEC", 2}};
    for (const Case &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_usSelector);
        NiPointer<NiNode> spNode = new NiNode;
        NiPointer<NiMaterialProperty> spMaterial = new NiMaterialProperty;
        const NiColor kGrey(0.2f, 0.2f, 0.2f);
        spMaterial->SetAmbientColor(kGrey);
        spMaterial->SetDiffuseColor(kGrey);
        spMaterial->SetSpecularColor(kGrey);
        spMaterial->SetEmittance(kGrey);
        spNode->AttachProperty(spMaterial);
        NiPointer<NiMaterialColorController> spController = new NiMaterialColorController;
        spController->SetSelector(rkCase.m_usSelector);
        // Components are clamped to the range 0 to 1 on writing: 1.5 becomes 1, -0.2 becomes 0 and
        // 0.5 stays. None of the results equals the grey 0.2, so a write shows in every component.
        spController->SetInterpolator(new NiPoint3Interpolator(NiPoint3(1.5f, -0.2f, 0.5f)));
        spController->SetTarget(spMaterial);
        // Read after the colours have been set, so that the difference below counts the
        // controller's write alone.
        ui32x uiRevision = spMaterial->GetRevisionID();
        spNode->Update(1.0f);
        // The order of this array is what m_iField refers to: ambient, diffuse, specular,
        // emittance.
        const NiColor *apkColors[] = {&spMaterial->GetAmbientColor(), &spMaterial->GetDiffuseColor(),
                                      &spMaterial->GetSpecularColor(), &spMaterial->GetEmittance()};
        for (int i = 0; i < 4; i++)
        {
            NiColor kExpected = i == rkCase.m_iField ? NiColor(1.0f, 0.0f, 0.5f) : kGrey;
            EXPECT_EQ(apkColors[i]->r, kExpected.r) << i;
            EXPECT_EQ(apkColors[i]->g, kExpected.g) << i;
            EXPECT_EQ(apkColors[i]->b, kExpected.b) << i;
        }
        // One colour written raises the revision by exactly one.
        EXPECT_EQ(spMaterial->GetRevisionID() - uiRevision, rkCase.m_iField < 0 ? 0u : 1u);
        if (rkCase.m_pcID)
        {
            EXPECT_STREQ(spController->GetCtlrID(), rkCase.m_pcID);
        }
        else
        {
            EXPECT_EQ(spController->GetCtlrID(), nullptr);
        }
        NiPointer<NiInterpolator> spPose = spController->CreatePoseInterpolator(0);
        ASSERT_TRUE(NiIsKindOf<NiPoint3Interpolator>(spPose));
        NiPoint3 kPose = static_cast<NiPoint3Interpolator *>((NiInterpolator *)spPose)->GetPoseValue();
        // The pose is read back from the material, so it holds the clamped 1 and not the
        // interpolator's 1.5. With no matching colour it is 0.
        EXPECT_EQ(kPose.x, rkCase.m_iField < 0 ? 0.0f : 1.0f);
    }
}

// Runs once for the ambient mode and once for the diffuse mode. In both the controller writes all
// three light colours, setting those it drives and blacking out the rest.
TEST_F(PropertyControllers, LightColours)
{
    for (bool bAmbient : {true, false})
    {
        NiPointer<NiPointLight> spLight = new NiPointLight;
        // What an update of the light adds to its revision by itself.
        ui32x uiBefore = spLight->GetRevisionID();
        // This has to run before the controller gets its target; otherwise the controller's own
        // writes would end up in the baseline.
        spLight->Update(0.0f);
        const ui32x uiOwn = spLight->GetRevisionID() - uiBefore;
        const NiColor kGrey(0.2f, 0.2f, 0.2f);
        NiPointer<NiLightColorController> spController = new NiLightColorController;
        spController->SetAmbient(bAmbient);
        spController->SetBeginKeyTime(0.0f);
        spController->SetEndKeyTime(10.0f);
        // Clamped on writing to (0.5, 1, 0), the value of kSet below.
        spController->SetInterpolator(new NiPoint3Interpolator(NiPoint3(0.5f, 2.0f, -1.0f)));
        // Without a light the pose yields nothing.
        NiPointer<NiInterpolator> spNoPose = spController->CreatePoseInterpolator(0);
        NiPoint3 kValue;
        EXPECT_FALSE(spNoPose->Update(0.0f, nullptr, kValue));
        spController->SetTarget(spLight);
        EXPECT_STREQ(spController->GetCtlrID(), bAmbient ? "Ambient" : "Diffuse");
        // Two different times, so the second update is not skipped as a repeat and must do the
        // same work as the first.
        for (f32x fTime : {1.0f, 2.0f})
        {
            // Back to grey on each pass, so the second pass cannot succeed on colours left by the
            // first.
            spLight->SetAmbientColor(kGrey);
            spLight->SetDiffuseColor(kGrey);
            spLight->SetSpecularColor(kGrey);
            // Taken after the three setters, so their changes do not count.
            ui32x uiRevision = spLight->GetRevisionID();
            spLight->Update(fTime);
            const NiColor kSet(0.5f, 1.0f, 0.0f);
            const NiColor kBlack(0.0f, 0.0f, 0.0f);
            // Ambient mode gives ambient = kSet with diffuse and specular black; the other mode
            // gives ambient black with diffuse and specular = kSet.
            NiColor kAmb = bAmbient ? kSet : kBlack;
            NiColor kOther = bAmbient ? kBlack : kSet;
            EXPECT_TRUE(spLight->GetAmbientColor() == kAmb);
            EXPECT_TRUE(spLight->GetDiffuseColor() == kOther);
            EXPECT_TRUE(spLight->GetSpecularColor() == kOther);
            // Each of the three colours written adds one to the revision, on top of what the
            // light's update adds by itself.
            EXPECT_EQ(spLight->GetRevisionID() - uiRevision, uiOwn + 3u);
        }
    }
}

// Checks how a float becomes a texture index and which map receives the texture. The pointer of
// the shown texture is compared with the list, so an index that is right with a texture that is
// wrong still fails.
TEST_F(PropertyControllers, FlipShowsTextures)
{
    struct Case
    {
        f32x m_fValue;
        // Values from 1024 up mean shader maps, so 1025 is shader map 1. Below that they are
        // standard maps: 0 is the base map and 3 the gloss map.
        ui32x m_uiAffected;
        ui32x m_uiShown; // texture index
    };
    // A value just under a whole number counts as that number, otherwise the fraction is cut:
    // 2.995 gives 3, but 1.985 gives 1. The sign is dropped, so -3 gives 3 and -0.5 gives 0. A
    // value past the four textures still gives a valid index: 7 gives 3.
    const Case akCases[] = {{2.995f, 0, 3}, {7.0f, 0, 3}, {1.985f, 0, 1}, {0.0f, 0, 0}, {-0.5f, 0, 0},
                            {-3.0f, 0, 3},  {1.0f, 1025, 1}, {2.0f, 3, 2}};
    for (const Case &rkCase : akCases)
    {
        SCOPED_TRACE(testing::Message() << rkCase.m_fValue << " map " << rkCase.m_uiAffected);
        TexturingScene kScene(2);
        NiPointer<NiFlipController> spController = new NiFlipController;
        std::vector<NiTexturePtr> kTextures;
        for (ui32x ui = 0; ui < 4; ui++)
        {
            // The list holds a reference to each texture, which keeps the pointers valid for the
            // comparison below.
            kTextures.push_back(SmallTexture());
            spController->SetTexture(kTextures.back(), ui);
        }
        spController->SetAffectedMap(rkCase.m_uiAffected);
        spController->SetInterpolator(new NiFloatInterpolator(rkCase.m_fValue));
        kScene.Attach(spController);
        kScene.m_spNode->Update(1.0f);
        EXPECT_EQ(spController->GetCurrentIndex(), rkCase.m_uiShown);
        NiTexture *pkShown = nullptr;
        if (rkCase.m_uiAffected >= 1024)
            pkShown = kScene.m_spProperty->FindShaderMap(rkCase.m_uiAffected - 1024)->GetTexture();
        else if (rkCase.m_uiAffected == 3)
            pkShown = kScene.m_spProperty->GetGlossMap()->GetTexture();
        else
            pkShown = kScene.m_spProperty->GetBaseMap()->GetTexture();
        EXPECT_EQ(pkShown, kTextures[rkCase.m_uiShown]);
        // The pose is the index of the texture shown and not the raw value: for 2.995 it is 3.
        f32x fPose = 0.0f;
        spController->GetTargetFloatValue(fPose);
        EXPECT_EQ(fPose, f32x(rkCase.m_uiShown));
    }

    // No textures: nothing is written.
    TexturingScene kScene;
    // The base map starts with a known texture, so a write of null would show as a change.
    NiPointer<NiTexture> spKept = SmallTexture();
    kScene.m_spProperty->GetBaseMap()->SetTexture(spKept);
    NiPointer<NiFlipController> spEmpty = new NiFlipController;
    spEmpty->SetInterpolator(new NiFloatInterpolator(1.0f));
    kScene.Attach(spEmpty);
    kScene.m_spNode->Update(1.0f);
    EXPECT_EQ(kScene.m_spProperty->GetBaseMap()->GetTexture(), spKept);
    EXPECT_STREQ(spEmpty->GetCtlrID(), "0");
    NiPointer<NiBlendInterpolator> spBlend = spEmpty->CreateBlendInterpolator(0, false, false, 0.0f, 2);
    // Texture indices cannot be averaged: an even mix of 1 and 3 would show texture 2, which
    // neither source asked for. The blend therefore takes the source with the highest weight.
    EXPECT_TRUE(spBlend->GetOnlyUseHighestWeight());
}

// These controllers target the node and find their extra data by name, so the names given to the
// data and to the controllers must match. The raw pointers stay usable because the node holds the
// extra data until the test ends.
TEST_F(PropertyControllers, ExtraDataControllers)
{
    NiPointer<NiNode> spNode = new NiNode;
    NiFloatExtraData *pkFloat = new NiFloatExtraData(1.0f);
    pkFloat->SetName("Float");
    const f32x afValues[] = {1.0f, 2.0f, 3.0f, 4.0f};
    NiFloatsExtraData *pkFloats = new NiFloatsExtraData(4, afValues);
    pkFloats->SetName("Floats");
    NiColorExtraData *pkColor = new NiColorExtraData;
    pkColor->SetName("Colour");
    spNode->AddExtraData(pkFloat);
    spNode->AddExtraData(pkFloats);
    spNode->AddExtraData(pkColor);

    NiPointer<NiFloatExtraDataController> spFloat = new NiFloatExtraDataController;
    spFloat->SetExtraDataName("Float");
    spFloat->SetInterpolator(new NiFloatInterpolator(9.0f));
    spFloat->SetTarget(spNode);
    struct IndexCase
    {
        i32x m_iIndex;
        const char *m_pcID;
        f32x m_afAfter[4];
    };
    // Index 2 replaces 3 with 9. Indices 7 and -1 lie outside the four values and must leave all
    // of them alone, yet they still appear in the ID as given, sign included.
    const IndexCase akIndices[] = {
        {2, "Floats[2]", {1.0f, 2.0f, 9.0f, 4.0f}},
        {7, "Floats[7]", {1.0f, 2.0f, 3.0f, 4.0f}},
        {-1, "Floats[-1]", {1.0f, 2.0f, 3.0f, 4.0f}},
    };
    for (const IndexCase &rkCase : akIndices)
    {
        SCOPED_TRACE(rkCase.m_pcID);
        // The case with index 2 leaves a 9 in the array, so the values are restored before each
        // case.
        for (ui32x ui = 0; ui < 4; ui++)
            pkFloats->SetValue(ui, afValues[ui]);
        NiPointer<NiFloatsExtraDataController> spFloats = new NiFloatsExtraDataController;
        spFloats->SetExtraDataName("Floats");
        spFloats->SetFloatsExtraDataIndex(rkCase.m_iIndex);
        spFloats->SetInterpolator(new NiFloatInterpolator(9.0f));
        spFloats->SetTarget(spNode);
        // Taken before the update, so a valid index reads the original 3 and not the 9. An index
        // out of range still yields a valid pose of 0, unlike missing extra data, where the pose
        // yields nothing.
        NiPointer<NiInterpolator> spPose = spFloats->CreatePoseInterpolator(0);
        f32x fPose = -1.0f;
        EXPECT_TRUE(spPose->Update(0.0f, nullptr, fPose));
        EXPECT_EQ(fPose, rkCase.m_iIndex == 2 ? 3.0f : 0.0f);
        // The time is the same in each case, but each case has a new controller, for which it is
        // the first update and so not a repeat.
        spNode->Update(1.0f);
        for (ui32x ui = 0; ui < 4; ui++)
            EXPECT_EQ(pkFloats->GetValue(ui), rkCase.m_afAfter[ui]) << ui;
        EXPECT_STREQ(spFloats->GetCtlrID(), rkCase.m_pcID);
        // Detaches the controller so that it takes no part in the next case's updates.
        spFloats->SetTarget(nullptr);
    }
    // The single-float controller was attached before the loop and has been updated along with the
    // node there.
    EXPECT_EQ(pkFloat->m_fValue, 9.0f);

    NiPointer<NiColorExtraDataController> spColor = new NiColorExtraDataController;
    spColor->SetExtraDataName("Colour");
    spColor->SetInterpolator(new NiColorInterpolator(NiColorA(0.1f, 0.2f, 0.3f, 0.4f)));
    spColor->SetTarget(spNode);
    // A later time than in the loop, so the controllers already attached see the time move as
    // well.
    spNode->Update(2.0f);
    EXPECT_TRUE(pkColor->m_kColor == NiColorA(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_STREQ(spColor->GetCtlrID(), "Colour");

    // Poses and blends; a controller whose extra data is missing poses nothing.
    struct PoseCase
    {
        NiExtraDataController *m_pkController;
        const NiRTTI *m_pkPose;
        const NiRTTI *m_pkBlend;
    };
    // Compares the exact run-time class of the pose and blend interpolators, not just a common
    // base.
    for (const PoseCase &rkCase : {PoseCase{spFloat, &NiFloatInterpolator::ms_RTTI, &NiBlendFloatInterpolator::ms_RTTI},
                                   PoseCase{spColor, &NiColorInterpolator::ms_RTTI, &NiBlendColorInterpolator::ms_RTTI}})
    {
        NiPointer<NiInterpolator> spPose = rkCase.m_pkController->CreatePoseInterpolator(0);
        EXPECT_EQ(spPose->GetRTTI(), rkCase.m_pkPose);
        NiPointer<NiBlendInterpolator> spBlend = rkCase.m_pkController->CreateBlendInterpolator(0, true, false, 0.1f, 4);
        EXPECT_EQ(spBlend->GetRTTI(), rkCase.m_pkBlend);
        // A controller must accept the interpolator it made itself, or its pose could not be put
        // back in place.
        EXPECT_TRUE(rkCase.m_pkController->InterpolatorIsCorrectType(spPose, 0));
    }
    NiPointer<NiFloatExtraDataController> spMissing = new NiFloatExtraDataController;
    spMissing->SetExtraDataName("Missing");
    spMissing->SetTarget(spNode);
    NiPointer<NiInterpolator> spNoPose = spMissing->CreatePoseInterpolator(0);
    f32x fValue = 0.0f;
    EXPECT_FALSE(spNoPose->Update(0.0f, nullptr, fValue));
    // The casts give the list one element type, as a range over a braced list needs. Detaching
    // here leaves the node without controllers before the smart pointers go out of scope.
    for (NiExtraDataController *pk : {(NiExtraDataController *)spFloat, (NiExtraDataController *)spColor,
                                      (NiExtraDataController *)spMissing})
        pk->SetTarget(nullptr);
}

// One controller of each class, most with settings chosen to differ from one another. Some have no
// interpolator, so that form passes through the stream as well. No controller has a target, which
// keeps each one apart from any scene.
TEST_F(PropertyControllers, RoundTrips)
{
    NiPointer<NiVisController> spVis = new NiVisController;
    spVis->SetInterpolator(new NiBoolInterpolator(BoolKeysData({{0.0f, 1}, {1.0f, 0}})));
    NiPointer<NiTextureTransformController> spTT = new NiTextureTransformController;
    spTT->SetShaderMap(true);
    spTT->SetMapIndex(3);
    spTT->SetAffectedMember(NiTextureTransformController::TT_SCALE_V);
    spTT->SetInterpolator(new NiFloatInterpolator(2.0f));
    NiPointer<NiRollController> spRoll = new NiRollController;
    spRoll->SetFloatData(FloatKeysData(NK::LINKEY, {{0.0f, 0.0f}, {1.0f, 3.0f}}));
    NiPointer<NiMaterialColorController> spMaterial = new NiMaterialColorController;
    spMaterial->SetSelector(3);
    spMaterial->SetInterpolator(new NiPoint3Interpolator(NiPoint3(1.0f, 2.0f, 3.0f)));
    NiPointer<NiLightColorController> spLight = new NiLightColorController;
    spLight->SetAmbient(true);
    NiPointer<NiFlipController> spFlip = new NiFlipController;
    spFlip->SetAffectedMap(1025);
    spFlip->SetTexture(SmallTexture(), 0);
    spFlip->SetTexture(SmallTexture(), 1);
    spFlip->SetInterpolator(new NiFloatInterpolator(1.0f));
    NiPointer<NiFloatExtraDataController> spFloat = new NiFloatExtraDataController;
    spFloat->SetExtraDataName("Float");
    NiPointer<NiFloatsExtraDataController> spFloats = new NiFloatsExtraDataController;
    spFloats->SetExtraDataName("Floats");
    spFloats->SetFloatsExtraDataIndex(7);
    NiPointer<NiColorExtraDataController> spColor = new NiColorExtraDataController;
    // Sets a flag of the base controller, so that state beyond the extra-data name is covered too.
    spColor->SetManagerControlled(true);
    spColor->SetInterpolator(new NiColorInterpolator(NiColorA(0.5f, 0.5f, 0.5f, 1.0f)));
    const std::pair<NiObject *, const char *> akObjects[] = {
        {spVis, "anim_vis_controller.nif"},       {spTT, "anim_texture_transform_controller.nif"},
        {spRoll, "anim_roll_controller.nif"},     {spMaterial, "anim_material_color_controller.nif"},
        {spLight, "anim_light_color_controller.nif"}, {spFlip, "anim_flip_controller.nif"},
        {spFloat, "anim_float_extra_data_controller.nif"}, {spFloats, "anim_floats_extra_data_controller.nif"},
        {spColor, "anim_color_extra_data_controller.nif"},
    };
    for (const auto &rkObject : akObjects)
    {
        SCOPED_TRACE(rkObject.second);
        RoundTrip(rkObject.first, rkObject.second);
    }
    // What IsEqual compares beyond the base.
    NiPointer<NiObject> spOther = spFloats->Clone();
    static_cast<NiFloatsExtraDataController *>((NiObject *)spOther)->SetFloatsExtraDataIndex(6);
    EXPECT_FALSE(spOther->IsEqual(spFloats));
    NiPointer<NiObject> spFlipClone = spFlip->Clone();
    // Cloning copies the references: both controllers point to the same texture object.
    EXPECT_EQ(static_cast<NiFlipController *>((NiObject *)spFlipClone)->GetTextureAt(1), spFlip->GetTextureAt(1));
}

// The 10.0.1.0 flip controller: start 0, step 0.5, 3 textures.
TEST_F(PropertyControllers, OldFlipController)
{
    const ui32x uiVersion = NiStream::MakeVersion(10, 0, 1, 0);
    // A texture link to an object of another class fails the load.
    AnimNif kWrong(uiVersion);
    kWrong.Objects({"NiFlipController", "NiFloatData"});
    // After the controller fields come the affected map, the start time, the step, the texture
    // count and the links. The single link is 1, the index of the NiFloatData object.
    kWrong.ObjectStart().Controller(0x0008, 0.0f, 0.0f).U32(0).F32(0.0f).F32(0.5f).U32(1).U32(1);
    // A key count of 0 ends the object, with no key kind after it. It is well formed, so the class
    // of the linked object is what makes the load fail.
    kWrong.ObjectStart().U32(0).Roots({0});
    NiStream kWrongStream;
    EXPECT_FALSE(Load(kWrongStream, kWrong.Bytes()));

    // With no textures the data stays empty; a count beyond the bytes fails.
    AnimNif kEmpty(uiVersion);
    kEmpty.Objects({"NiFlipController"});
    // Start 1, step 0.5, no textures: the end is 1 + 0 * 0.5 = 1, the same as the start.
    kEmpty.ObjectStart().Controller(0x0008, 0.0f, 0.0f).U32(0).F32(1.0f).F32(0.5f).U32(0).Roots({0});
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kEmpty.Bytes())) << kStream.GetLastErrorMessage();
    NiFlipController *pkEmpty = NiDynamicCast<NiFlipController>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkEmpty, nullptr);
    EXPECT_EQ(pkEmpty->GetBeginKeyTime(), 1.0f);
    EXPECT_EQ(pkEmpty->GetEndKeyTime(), 1.0f);

    AnimNif kHuge(uiVersion);
    kHuge.Objects({"NiFlipController"});
    // At four bytes a link, 0x40000000 links take 2^32 bytes, which wraps to 0 in 32 bits. The
    // count has to be refused without relying on such a product.
    kHuge.ObjectStart().Controller(0x0008, 0.0f, 0.0f).U32(0).F32(1.0f).F32(0.5f).U32(0x40000000).Roots({0});
    NiStream kHugeStream;
    EXPECT_FALSE(Load(kHugeStream, kHuge.Bytes()));
}

TEST_F(PropertyControllers, OldFlipKeys)
{
    // Textures saved at the current version, then a 10.0.1.0 flip controller pointing at them
    // is not possible in one file of two versions: the keys are checked on a controller
    // whose links point at nothing.
    const ui32x uiVersion = NiStream::MakeVersion(10, 0, 1, 0);
    AnimNif kNif(uiVersion);
    kNif.Objects({"NiFlipController"});
    kNif.ObjectStart().Controller(0x0008, 0.0f, 0.0f).U32(0).F32(0.0f).F32(0.5f).U32(3);
    // Three empty links. They still count as textures, so the keys are built from the count and
    // not from what the links reach.
    kNif.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0xFFFFFFFF).Roots({0});
    AnimDumpSeed("anim_flip_controller_old.nif", kNif.Bytes());
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kNif.Bytes())) << kStream.GetLastErrorMessage();
    NiFlipController *pkFlip = NiDynamicCast<NiFlipController>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkFlip, nullptr);
    EXPECT_EQ(pkFlip->GetTextureCount(), 3u);
    EXPECT_EQ(pkFlip->GetBeginKeyTime(), 0.0f);
    // Start plus count times step: 0 + 3 * 0.5.
    EXPECT_EQ(pkFlip->GetEndKeyTime(), 1.5f);
    NiFloatInterpolator *pkInterp = NiDynamicCast<NiFloatInterpolator>(pkFlip->GetInterpolator());
    ASSERT_NE(pkInterp, nullptr);
    ASSERT_NE(pkInterp->GetData(), nullptr);
    NiFloatData *pkData = pkInterp->GetData();
    // One key for each texture and a closing one at the end time.
    ASSERT_EQ(pkData->GetNumKeys(), 4u);
    EXPECT_EQ(pkData->GetKeyType(), NK::STEPKEY);
    const f32x afTimes[] = {0.0f, 0.5f, 1.0f, 1.5f};
    // Each key's value is a texture index. The closing key repeats the last index, 2, so the third
    // texture also stays for a full step, from 1.0 to 1.5, and no key names a texture 3.
    const f32x afValues[] = {0.0f, 1.0f, 2.0f, 2.0f};
    for (ui32x ui = 0; ui < 4; ui++)
    {
        // Keys are reached by the data's own key size, since the size of a key depends on its
        // type.
        NiFloatKey *pkKey = static_cast<NiFloatKey *>(NK::GetKeyAt(pkData->GetKeys(), ui, pkData->GetKeySize()));
        EXPECT_EQ(pkKey->m_fTime, afTimes[ui]);
        EXPECT_EQ(pkKey->m_fValue, afValues[ui]);
    }
}

// Before 10.0.1.2 the selector and light flags come from the flag word; before 10.1.0.104 each
// controller's key-data link becomes its collapsed interpolator.
TEST_F(PropertyControllers, OldControllerForms)
{
    struct Case
    {
        const char *m_pcClass;
        const char *m_pcData;
        ui32x m_uiVersion;
        ui16x m_usFlags;
        bool m_bOwnField;   // selector or light flags as their own 16 bits
        int m_iExtra;       // 0 none, 1 extra data name, 2 name and index, 3 texture transform fields
        ui16x m_usExpected; // selector or light flags
    };
    const ui32x v10012 = NiStream::MakeVersion(10, 0, 1, 2);
    const ui32x v10011 = NiStream::MakeVersion(10, 0, 1, 1);
    // In the older version the value sits in the flag word from bit 5 up: 0x0048 >> 5 = 2 and
    // 0x0028 >> 5 = 1. The newer rows use 0x0008, whose upper bits are 0, so their expected 3 and
    // 1 can come just from the separate field.
    const Case akCases[] = {
        {"NiMaterialColorController", "NiPosData", v10011, 0x0048, false, 0, 2},
        {"NiMaterialColorController", "NiPosData", v10012, 0x0008, true, 0, 3},
        {"NiLightColorController", "NiPosData", v10011, 0x0028, false, 0, 1},
        {"NiLightColorController", "NiPosData", v10012, 0x0008, true, 0, 1},
        {"NiVisController", "NiVisData", v10012, 0x0008, false, 0, 0},
        {"NiAlphaController", "NiFloatData", v10012, 0x0008, false, 0, 0},
        {"NiTextureTransformController", "NiFloatData", v10012, 0x0008, false, 3, 0},
        {"NiFloatExtraDataController", "NiFloatData", v10012, 0x0008, false, 1, 0},
        {"NiFloatsExtraDataController", "NiFloatData", v10012, 0x0008, false, 2, 0},
        {"NiColorExtraDataController", "NiColorData", v10012, 0x0008, false, 1, 0},
    };
    for (const Case &rkCase : akCases)
    {
        SCOPED_TRACE(testing::Message() << rkCase.m_pcClass << " " << std::hex << rkCase.m_uiVersion);
        AnimNif kNif(rkCase.m_uiVersion);
        kNif.Objects({rkCase.m_pcClass, rkCase.m_pcData});
        // The fields must be written in stream order: controller fields, direction byte,
        // extra-data name and index or transform fields, selector or light flags, and last the
        // data link. One field out of place shifts all that follow.
        kNif.ObjectStart().Controller(rkCase.m_usFlags, 0.0f, 1.0f);
        if (rkCase.m_uiVersion == v10011)
            kNif.U8(0); // the direction byte of that version
        if (rkCase.m_iExtra == 1 || rkCase.m_iExtra == 2)
            kNif.Str("Name");
        if (rkCase.m_iExtra == 2)
            kNif.U32(1);
        // No shader map, map 0, member 2.
        if (rkCase.m_iExtra == 3)
            kNif.U8(0).U32(0).U32(2);
        if (rkCase.m_bOwnField)
            kNif.U16(rkCase.m_usExpected);
        // Links are object indices, so 1 is the key data written next.
        kNif.U32(1);
        // One key of each content at time 0, linear (bool: step, no kind field before
        // 10.1.0.104).
        kNif.ObjectStart();
        // Each form holds two keys, at times 0 and 1. Bool keys follow the count directly as a
        // time and a byte; the others have the key kind first. A float key is then two floats, a
        // position key four and a colour key five, time included.
        if (std::strcmp(rkCase.m_pcData, "NiVisData") == 0)
            kNif.U32(2).F32(0.0f).U8(1).F32(1.0f).U8(0);
        else if (std::strcmp(rkCase.m_pcData, "NiFloatData") == 0)
            kNif.U32(2).U32(NK::LINKEY).F32(0.0f).F32(0.0f).F32(1.0f).F32(1.0f);
        else if (std::strcmp(rkCase.m_pcData, "NiPosData") == 0)
            kNif.U32(2).U32(NK::LINKEY).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f).F32(1.0f).F32(1.0f).F32(1.0f);
        else
            kNif.U32(2).U32(NK::LINKEY).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f).F32(1.0f).F32(1.0f)
                .F32(1.0f).F32(1.0f);
        kNif.Roots({0});
        NiStream kStream;
        ASSERT_TRUE(Load(kStream, kNif.Bytes())) << kStream.GetLastErrorMessage();
        // All the classes in the table share this base, so one body can check the interpolator of
        // each.
        NiSingleInterpController *pkController = NiDynamicCast<NiSingleInterpController>(kStream.GetRootObjectAt(0));
        ASSERT_NE(pkController, nullptr);
        NiKeyBasedInterpolator *pkInterp = NiDynamicCast<NiKeyBasedInterpolator>(pkController->GetInterpolator());
        ASSERT_NE(pkInterp, nullptr);
        // Both keys must have arrived in the interpolator that replaced the data link.
        EXPECT_EQ(pkInterp->GetKeyCount(0), 2u);
        // The expected value is compared for material and light controllers only; in the other
        // rows its 0 is not used.
        if (NiMaterialColorController *pkMaterial = NiDynamicCast<NiMaterialColorController>(pkController))
        {
            EXPECT_EQ(pkMaterial->GetSelector(), rkCase.m_usExpected);
        }
        if (NiLightColorController *pkLight = NiDynamicCast<NiLightColorController>(pkController))
        {
            EXPECT_EQ(pkLight->GetLightFlags(), rkCase.m_usExpected);
        }
        AnimDumpSeed(std::string("anim_old_") + rkCase.m_pcClass + ".nif", kNif.Bytes());
    }
}
