// Lights and texture effects: defaults, world data and revisions, projections, the effect
// state's sorted lists, and the effects' stream forms old and new.
#include "TestScene.h"
#include "engine/main/NiSourceTexture.h"
#include <cmath>

namespace
{
// A quarter turn in radians, typed f32x to match what MakeZRotation is given.
constexpr f32x HALF_PI = 1.5707964f;

// Hangs _pkChild under a new node that carries a quarter turn, a scale and a position, then
// updates that node so the child's world values already include all three when the caller reads
// them. The caller keeps the returned pointer for as long as it needs the parent. With the default
// arguments only the turn has an effect.
NiNodePtr fn_spTurnedParent(NiAVObject *_pkChild, f32x _fScale = 1.0f, const NiPoint3 &_rkAt = NiPoint3::ZERO)
{
    NiNodePtr spParent = new NiNode;
    NiMatrix3 kTurn;
    // The engine's z rotation by -pi/2 takes the x axis to the y axis.
    kTurn.MakeZRotation(-HALF_PI);
    spParent->SetRotate(kTurn);
    spParent->SetScale(_fScale);
    spParent->SetTranslate(_rkAt);
    spParent->AttachChild(_pkChild);
    // The update must come last. It carries the rotation, scale and position set above down to the
    // child, and the tests read the child's world data straight after this call.
    spParent->Update(0.0f);
    return spParent;
}
} // namespace

TEST_F(SceneTest, NewLightsHaveTheirDefaults)
{
    NiPointer<NiPointLight> spPoint = new NiPointLight;
    EXPECT_EQ(spPoint->GetConstantAttenuation(), 0.0f);
    EXPECT_EQ(spPoint->GetLinearAttenuation(), 1.0f);
    EXPECT_EQ(spPoint->GetQuadraticAttenuation(), 0.0f);
    EXPECT_EQ(spPoint->GetRevisionID(), 1u);
    EXPECT_EQ(spPoint->GetDimmer(), 1.0f);
    EXPECT_EQ(spPoint->GetDiffuseColor(), NiColor(1, 1, 1));
    EXPECT_TRUE(spPoint->GetSwitch());
    NiPointer<NiSpotLight> spSpot = new NiSpotLight;
    // No Update has run yet, so this is the direction a spot light holds from construction and not
    // one worked out from a transform.
    EXPECT_EQ(spSpot->GetWorldDirection(), NiPoint3::UNIT_X);
    EXPECT_EQ(spSpot->GetSpotAngle(), 0.0f);
    EXPECT_EQ(spSpot->GetSpotExponent(), 1.0f);
    NiPointer<NiTextureEffect> spEffect = new NiTextureEffect;
    EXPECT_EQ(spEffect->GetTextureClamp(), 3);
    EXPECT_EQ(spEffect->GetK(), -75);
    // Every effect gets an index of its own.
    EXPECT_NE(spPoint->GetIndex(), spSpot->GetIndex());

    // Pairs an effect with the type it must report. The ambient and directional lights are created
    // right in the table, so until the loop takes hold of them only a raw pointer refers to them.
    struct Case
    {
        NiDynamicEffect *m_pkEffect;
        NiDynamicEffect::EffectType m_eType;
    } akCases[] = {{new NiAmbientLight, NiDynamicEffect::AMBIENT_LIGHT}, {new NiDirectionalLight, NiDynamicEffect::DIR_LIGHT},
                   {spPoint, NiDynamicEffect::POINT_LIGHT}, {spSpot, NiDynamicEffect::SPOT_LIGHT}, {spEffect, NiDynamicEffect::TEXTURE_EFFECT}};
    for (const Case &rk : akCases)
    {
        // Takes a reference for this pass. It keeps the two lights made in the table alive through
        // the check and its message, then releases them; the other three live on through their own
        // smart pointers.
        NiDynamicEffectPtr spHold = rk.m_pkEffect;
        EXPECT_EQ(rk.m_pkEffect->GetEffectType(), rk.m_eType) << rk.m_pkEffect->GetClassName();
    }
}

TEST_F(SceneTest, TurnedLightsPointAlongTheirTurnedXAxis)
{
    NiPointer<NiDirectionalLight> spSun = new NiDirectionalLight;
    EXPECT_EQ(spSun->GetWorldDirection(), NiPoint3::UNIT_X);
    // Read before the light gets its parent, because the update that must raise the revision runs
    // inside fn_spTurnedParent.
    ui32x uiBefore = spSun->GetRevisionID();
    NiNodePtr spParent = fn_spTurnedParent(spSun);
    // Compared with a tolerance: a float rotation by a quarter turn leaves tiny remainders where
    // the exact result has zeros.
    EXPECT_TRUE(NearlyEqual(spSun->GetWorldDirection(), NiPoint3::UNIT_Y));
    EXPECT_GT(spSun->GetRevisionID(), uiBefore);

    NiPointer<NiSpotLight> spSpot = new NiSpotLight;
    NiNodePtr spSpotParent = fn_spTurnedParent(spSpot);
    EXPECT_TRUE(NearlyEqual(spSpot->GetWorldDirection(), NiPoint3(0, 1, 0)));
    // The point light's update and the spot light's own: two steps per update.
    ui32x uiSpot = spSpot->GetRevisionID();
    // Nothing has moved since the last update, and the revision still has to rise. Each update
    // counts, not each change.
    spSpot->Update(0.0f);
    EXPECT_EQ(spSpot->GetRevisionID(), uiSpot + 2);
}

// Covers three things that an update derives from the effect's transform: the world projection for
// several modes, the world clipping plane, and the agreement of model and world projection under a
// parent with turn, scale and position.
TEST_F(SceneTest, TextureEffectProjections)
{
    // One projection mode with the effect's own scale and position, and the world matrix and
    // translation expected after an update. In the parallel case scale 2 at (4, 0, 0) is undone,
    // so the diagonal is 1/2 and the translation is -4/2 = -2. The sphere map turns a component
    // from -1..1 into 0..1: 0.5 * 1 + 0.5 = 1 and 0.5 * -1 + 0.5 = 0.
    struct Case
    {
        const char *m_pcWhat;
        NiTextureEffect::CoordGenType m_eMode;
        f32x m_fScale;
        NiPoint3 m_kAt;
        NiMatrix3 m_kMatrix;
        NiPoint3 m_kTranslate;
    } akCases[] = {
        {"sphere map", NiTextureEffect::SPHERE_MAP, 1.0f, NiPoint3::ZERO, NiMatrix3(0, 0, 0.5f, 0, -0.5f, 0, 0, 0, 0), NiPoint3(0.5f, 0.5f, 0)},
        {"parallel, scaled and moved", NiTextureEffect::WORLD_PARALLEL, 2.0f, NiPoint3(4, 0, 0), NiMatrix3(0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f),
         NiPoint3(-2, 0, 0)},
        {"cube map ignores the translation", NiTextureEffect::SPECULAR_CUBE_MAP, 2.0f, NiPoint3(4, 0, 0), NiMatrix3::IDENTITY, NiPoint3::ZERO},
    };
    for (const Case &rk : akCases)
    {
        NiPointer<NiTextureEffect> spEffect = new NiTextureEffect;
        spEffect->SetTextureCoordGen(rk.m_eMode);
        spEffect->SetScale(rk.m_fScale);
        spEffect->SetTranslate(rk.m_kAt);
        // Read after the setters, so the expected step of one belongs to the Update call alone,
        // whatever the setters did to the revision.
        ui32x uiBefore = spEffect->GetRevisionID();
        spEffect->Update(0.0f);
        EXPECT_TRUE(NearlyEqual(spEffect->GetWorldProjectionMatrix(), rk.m_kMatrix)) << rk.m_pcWhat;
        EXPECT_TRUE(NearlyEqual(spEffect->GetWorldProjectionTranslation(), rk.m_kTranslate)) << rk.m_pcWhat;
        EXPECT_EQ(spEffect->GetRevisionID(), uiBefore + 1) << rk.m_pcWhat;
    }

    // The clipping plane follows: normal (1, 0, 0), constant 1, scale 2 at (3, 0, 0) gives 5.
    NiPointer<NiTextureEffect> spClip = new NiTextureEffect;
    spClip->SetModelClippingPlane(NiPlane(NiPoint3::UNIT_X, 1.0f));
    spClip->SetScale(2.0f);
    spClip->SetTranslate(NiPoint3(3, 0, 0));
    spClip->Update(0.0f);
    // The model point (1, 0, 0) lies on the plane. Scaled by 2 and moved by 3 it lands on (5, 0,
    // 0), and its product with the unchanged normal is 5.
    EXPECT_FLOAT_EQ(spClip->GetWorldClippingPlane().m_fConstant, 5.0f);
    EXPECT_EQ(spClip->GetWorldClippingPlane().m_kNormal, NiPoint3::UNIT_X);

    // A world point maps to the projection of the model point it came from.
    NiPointer<NiTextureEffect> spMapped = new NiTextureEffect;
    // The matrix is neither diagonal nor symmetric and the three offsets differ, so a transposed
    // matrix or swapped components would change the result.
    spMapped->SetModelProjectionMatrix(NiMatrix3(1, 2, 0, 0, 1, 3, 1, 0, 1));
    spMapped->SetModelProjectionTranslation(NiPoint3(0.25f, -1, 2));
    NiNodePtr spParent = fn_spTurnedParent(spMapped, 3.0f, NiPoint3(1, 2, 3));
    NiPoint3 kModel(0.5f, -0.25f, 2.0f);
    // The quarter turn takes (0.5, -0.25, 2) to (0.25, 0.5, 2), scale 3 gives (0.75, 1.5, 6), and
    // the parent's position gives (1.75, 3.5, 9).
    NiPoint3 kWorld = spMapped->GetWorldTransform() * kModel;
    // The expected value, found without any world data: the matrix gives (0, 5.75, 2.5), and
    // adding the translation gives (0.25, 4.75, 4.5).
    NiPoint3 kFromModel = spMapped->GetModelProjectionMatrix() * kModel + spMapped->GetModelProjectionTranslation();
    NiPoint3 kFromWorld = spMapped->GetWorldProjectionMatrix() * kWorld + spMapped->GetWorldProjectionTranslation();
    // The world route passes through a rotation, a scale of 3 and their inverse in float
    // arithmetic, so the test allows a wider tolerance here.
    EXPECT_TRUE(NearlyEqual(kFromModel, kFromWorld, 1e-3f));
}

TEST_F(SceneTest, EffectStateKeepsSortedListsWithoutDuplicates)
{
    NiPointer<NiPointLight> spA = new NiPointLight;
    NiPointer<NiSpotLight> spB = new NiSpotLight;
    NiPointer<NiAmbientLight> spC = new NiAmbientLight;
    NiPointer<NiTextureEffect> spEnv = new NiTextureEffect, spShadow = new NiTextureEffect;
    spEnv->SetTextureType(NiTextureEffect::ENVIRONMENT_MAP);
    spShadow->SetTextureType(NiTextureEffect::PROJECTED_SHADOW);

    NiDynamicEffectStatePtr spState = new NiDynamicEffectState;
    // The casts give the braced list one element type, which the different smart pointers would
    // not. The order is C, A, B, A, null: the second A and the null must add nothing, which leaves
    // three lights.
    for (NiDynamicEffect *pk : {static_cast<NiDynamicEffect *>(spC), static_cast<NiDynamicEffect *>(spA), static_cast<NiDynamicEffect *>(spB),
                                static_cast<NiDynamicEffect *>(spA), static_cast<NiDynamicEffect *>(nullptr)})
        spState->AddEffect(pk);
    EXPECT_FALSE(spState->HasTextureEffects()) << "lights never set the byte";
    ASSERT_EQ(spState->GetLightList().GetSize(), 3u);

    // Walks the list and demands strictly rising indices. Starting from -1 lets index 0 pass as
    // the first entry, and the <= also rejects equal neighbours, so indices 4, 7, 7 fail at the
    // third entry.
    auto fn_bAscending = [](const NiTPointerList<NiDynamicEffect *> &_rkList) {
        i32x iLast = -1;
        for (NiTListIterator kPos = _rkList.GetHeadPos(); kPos; kPos = _rkList.GetNextPos(kPos))
        {
            if (_rkList.Get(kPos)->GetIndex() <= iLast)
                return false;
            iLast = _rkList.Get(kPos)->GetIndex();
        }
        return true;
    };
    EXPECT_TRUE(fn_bAscending(spState->GetLightList()));
    // Copied while the state still holds all three lights. The removals further down empty the
    // original, and the copy's size is then checked again.
    NiDynamicEffectStatePtr spCopy = spState->Copy();
    EXPECT_TRUE(fn_bAscending(spCopy->GetLightList()));
    EXPECT_EQ(spCopy->GetLightList().GetSize(), 3u);

    spState->AddEffect(spEnv);
    spState->AddEffect(spShadow);
    EXPECT_TRUE(spState->HasTextureEffects());
    EXPECT_EQ(spState->GetEnvironmentMap(), spEnv.GetRaw());
    // With two texture effects present, removing one must not clear the answer of
    // HasTextureEffects. It may turn false only after the last one has gone.
    spState->RemoveEffect(spEnv);
    EXPECT_TRUE(spState->HasTextureEffects()) << "the shadow is still there";
    spState->RemoveEffect(spShadow);
    EXPECT_FALSE(spState->HasTextureEffects());
    for (NiDynamicEffect *pk : {static_cast<NiDynamicEffect *>(spA), static_cast<NiDynamicEffect *>(spB), static_cast<NiDynamicEffect *>(spC)})
        spState->RemoveEffect(pk);
    EXPECT_TRUE(spState->GetLightList().IsEmpty());
    EXPECT_EQ(spCopy->GetLightList().GetSize(), 3u) << "the copy has nodes of its own";
}

TEST_F(SceneTest, EffectViewerStringsListAffectedThenUnaffectedNodes)
{
    NiPointer<NiPointLight> spLight = new NiPointLight;
    NiNodePtr spA = new NiNode, spB = new NiNode;
    // The unaffected node goes in first, so the first check below runs with a filled unaffected
    // list and an empty affected one.
    spLight->AddUnaffectedNode(spB);
    // Fetches a new set of viewer strings on each call, counts the lines that begin with the
    // prefix and frees the strings before returning. Matching at the line start ignores the values
    // that follow, and keeps "unaffected node[0]" from counting as "affected node[0]".
    auto fn_uiLines = [&](const char *_pcPrefix) {
        NiViewerStringsArray kStrings;
        spLight->GetViewerStrings(&kStrings);
        ui32x uiCount = 0;
        for (ui32x ui = 0; ui < kStrings.GetSize(); ui++)
            uiCount += std::strncmp(kStrings.GetAt(ui), _pcPrefix, std::strlen(_pcPrefix)) == 0;
        NiDeleteViewerStrings(&kStrings);
        return uiCount;
    };
    EXPECT_EQ(fn_uiLines("unaffected node["), 0u) << "without affected nodes neither list is shown";
    spLight->AddAffectedNode(spA);
    EXPECT_EQ(fn_uiLines("affected node[0]"), 1u);
    // The numbering runs on from the affected list: its one node has number 0, so the first
    // unaffected node has number 1.
    EXPECT_EQ(fn_uiLines("unaffected node[1]"), 1u);
    EXPECT_EQ(fn_uiLines("m_fAtten2"), 1u);
}

// ---------------------------------------------------------------------------------------
// Stream forms

TEST_F(SceneTest, EffectsRoundTripWithTheirNodeLists)
{
    NiNodePtr spRoot = new NiNode;
    NiNodePtr spLeft = new NiNode, spRight = new NiNode;
    // The two nodes are attached before the effects and so take child slots 0 and 1. The effects
    // follow in slots 2 to 5: spot, projector, ambient, sun. The checks after loading rely on
    // these positions.
    spRoot->AttachChild(spLeft);
    spRoot->AttachChild(spRight);
    NiPointer<NiSpotLight> spSpot = new NiSpotLight;
    spSpot->SetSpotAngle(0.6f);
    spSpot->SetSpotExponent(3.0f);
    spSpot->SetSwitch(false);
    spSpot->SetDimmer(0.5f);
    NiPointer<NiTextureEffect> spProjector = new NiTextureEffect;
    spProjector->SetTextureType(NiTextureEffect::FOG_MAP);
    spProjector->SetTextureCoordGen(NiTextureEffect::WORLD_PERSPECTIVE);
    spProjector->SetModelClippingPlane(NiPlane(NiPoint3(0, 1, 0), 2.0f));
    spProjector->SetClippingPlaneEnable(true);
    spProjector->SetL(7);
    spProjector->SetEffectTexture(NiSourceTexture::Create("projector.tga"));
    NiPointer<NiAmbientLight> spAmbient = new NiAmbientLight;
    NiPointer<NiDirectionalLight> spSun = new NiDirectionalLight;
    for (NiDynamicEffect *pk : {static_cast<NiDynamicEffect *>(spSpot), static_cast<NiDynamicEffect *>(spProjector),
                                static_cast<NiDynamicEffect *>(spAmbient), static_cast<NiDynamicEffect *>(spSun)})
    {
        spRoot->AttachChild(pk);
        spRoot->AttachEffect(pk);
    }
    // Gives the spot light a second affected node beside the root, which accounts for the size of
    // 2 expected after loading.
    spLeft->AttachEffect(spSpot);
    // The right node is added first and the left one second, yet the loaded list must have the
    // left one at its head: a newly added node goes to the front.
    spSpot->AddUnaffectedNode(spRight);
    spSpot->AddUnaffectedNode(spLeft);
    spSun->AddUnaffectedNode(spRight);

    std::string kBytes = SaveBytes({spRoot});
    NifDumpSeed("scene_effects.nif", kBytes);
    NiNodePtr spLoaded = LoadRoot<NiNode>(kBytes);
    ASSERT_TRUE(spLoaded);
    EXPECT_TRUE(spRoot->IsEqual(spLoaded));
    // Saving the loaded scene must give the same bytes, which also checks the order of objects and
    // list entries as the file holds them.
    EXPECT_EQ(SaveBytes({spLoaded}), kBytes);
    NiSpotLight *pkSpot = NiDynamicCast<NiSpotLight>(spLoaded->GetAt(2));
    ASSERT_TRUE(pkSpot);
    EXPECT_FALSE(pkSpot->GetSwitch());
    EXPECT_EQ(pkSpot->GetAffectedNodeList().GetSize(), 2u);
    // The unaffected list keeps its order: head first.
    ASSERT_EQ(pkSpot->GetUnaffectedNodeList().GetSize(), 2u);
    EXPECT_EQ(pkSpot->GetUnaffectedNodeList().GetHead(), spLoaded->GetAt(0));
    NiTextureEffect *pkProjector = NiDynamicCast<NiTextureEffect>(spLoaded->GetAt(3));
    ASSERT_TRUE(pkProjector && pkProjector->GetEffectTexture());
    EXPECT_EQ(pkProjector->GetL(), 7);
    // Effect order of the node survives as well.
    EXPECT_EQ(spLoaded->GetEffectList().GetHead(), spLoaded->GetAt(5));

    // A light's clone copies the light but not the node lists.
    NiPointer<NiSpotLight> spClone = static_cast<NiSpotLight *>(spSpot->Clone());
    EXPECT_EQ(spClone->GetSpotAngle(), 0.6f);
    EXPECT_EQ(spClone->GetAffectedNodeList().GetSize(), 0u);
    EXPECT_NE(spClone->GetIndex(), spSpot->GetIndex());
}

namespace
{
// One effect at the top of a file, with its base fields for the version.
std::string fn_kEffectFile(ui32x _uiVersion, const char *_pcClass, const std::function<void(SceneBytes &)> &_kFields)
{
    SceneBytes kBytes(_uiVersion);
    kBytes.Header(1).Tables({_pcClass}, {0}).Object(_pcClass).Named("fx", {});
    // Flags whose old propagation mode is 2 carry no collision settings.
    kBytes.AV(4);
    kBytes.EffectPart();
    _kFields(kBytes);
    kBytes.Roots({0});
    return kBytes.Bytes();
}
} // namespace

TEST_F(SceneTest, OldEffectFormsLoad)
{
    auto fn_vLight = [](SceneBytes &_rk) { _rk.LightPart(0.75f); };
    auto fn_vTexture = [](SceneBytes &_rk) {
        // An identity matrix in nine values, followed by a zero translation in three.
        _rk.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
        _rk.U32(1).U32(2).U32(1).U32(2).U32(NiStream::NULL_LINK).U8(1);
        // The plane's normal and its constant 4, which is checked after loading. The cast stores
        // -9 as the 16-bit value 65527, and GetK must give back the signed -9.
        _rk.Floats({0, 0, 1, 4}).U16(5).U16(ui16x(-9));
        if (_rk.Version() < NifVersion(4, 1, 0, 16))
            _rk.U16(0xBEEF);
    };
    struct Case
    {
        const char *m_pcWhat;
        ui32x m_uiVersion;
        const char *m_pcClass;
        std::function<void(SceneBytes &)> m_kFields;
    } akCases[] = {
        {"before 4.1.0.0 the ignored values", NifVersion(4, 0, 0, 2), "NiPointLight", [&](SceneBytes &_rk) {
             fn_vLight(_rk);
             _rk.Floats({0, 1, 0});
         }},
        {"4.1.0.15 texture effect with the extra word", NifVersion(4, 1, 0, 15), "NiTextureEffect", fn_vTexture},
        {"4.1.0.16 texture effect without it", NifVersion(4, 1, 0, 16), "NiTextureEffect", fn_vTexture},
        {"10.0.1.13 without unaffected nodes", NifVersion(10, 0, 1, 13), "NiAmbientLight", fn_vLight},
        {"10.0.1.14 with unaffected nodes", NifVersion(10, 0, 1, 14), "NiDirectionalLight", fn_vLight},
        {"10.1.0.101 without the switch", NifVersion(10, 1, 0, 101), "NiAmbientLight", fn_vLight},
        {"10.1.0.102 with the switch", NifVersion(10, 1, 0, 102), "NiSpotLight", [&](SceneBytes &_rk) {
             fn_vLight(_rk);
             // A spot light stores the point light's three attenuations first and then its own two
             // values. The last one, 2, is the exponent checked below.
             _rk.Floats({0, 1, 0, 0.5f, 2});
         }},
    };
    for (const Case &rk : akCases)
    {
        std::string kBytes = fn_kEffectFile(rk.m_uiVersion, rk.m_pcClass, rk.m_kFields);
        // A new stream for each row. The loaded effect is used through a raw pointer only while
        // this stream exists.
        NiStream kStream;
        ASSERT_TRUE(LoadBytes(kStream, kBytes)) << rk.m_pcWhat << ": " << kStream.GetLastErrorMessage();
        NiDynamicEffect *pkEffect = NiDynamicCast<NiDynamicEffect>(kStream.GetRootObjectAt(0));
        ASSERT_TRUE(pkEffect) << rk.m_pcWhat;
        EXPECT_STREQ(pkEffect->GetClassName(), rk.m_pcClass);
        // The casts give null for other classes, so each block runs only for the kinds it fits. A
        // spot light passes both the light block and the spot light block.
        if (NiLight *pkLight = NiDynamicCast<NiLight>(pkEffect))
        {
            EXPECT_EQ(pkLight->GetDimmer(), 0.75f) << rk.m_pcWhat;
        }
        if (NiTextureEffect *pkTexture = NiDynamicCast<NiTextureEffect>(pkEffect))
        {
            EXPECT_EQ(pkTexture->GetK(), -9) << rk.m_pcWhat;
            EXPECT_EQ(pkTexture->GetTextureType(), NiTextureEffect::PROJECTED_SHADOW) << rk.m_pcWhat;
            EXPECT_EQ(pkTexture->GetModelClippingPlane().m_fConstant, 4.0f) << rk.m_pcWhat;
        }
        if (NiSpotLight *pkSpot = NiDynamicCast<NiSpotLight>(pkEffect))
        {
            EXPECT_EQ(pkSpot->GetSpotExponent(), 2.0f) << rk.m_pcWhat;
        }
        // The version is part of the file name because some classes occur in two rows, which would
        // otherwise share one name.
        NifDumpSeed(std::string("scene_effect_") + rk.m_pcClass + "_" + std::to_string(rk.m_uiVersion) + ".nif", kBytes);
    }
}
