// Simple rendering properties: defaults, round trips at the current version, the old flags
// word and depth-test forms, equality rules, material indexes, viewer strings.
#include "TestNif.h"
#include "engine/main/NiProperty.h"
#include <functional>
#include <string>
#include <vector>

namespace
{
// Matches a whole viewer string exactly, not a part of one, so callers must pass the full "name =
// value" text.
bool fn_bHasString(NiObject *_pkObject, const std::string &_kText)
{
    NiViewerStringsArray kStrings;
    _pkObject->GetViewerStrings(&kStrings);
    bool bFound = false;
    // The loop has no early return, so the strings are released on the same path whether or not a
    // match was found.
    for (ui32x ui = 0; ui < kStrings.GetSize(); ui++)
        bFound = bFound || _kText == kStrings.GetAt(ui);
    // Must come after the last comparison, since the loop reads the strings through this array.
    NiDeleteViewerStrings(&kStrings);
    return bFound;
}

// Loads a file that must hold exactly one root. A failed load and any other root count both give
// nullptr, so the tests can use nullptr as the sign of a rejected file.
NiPointer<NiObject> fn_spLoadOne(const std::string &_kBytes)
{
    NiStream kStream;
    if (!kStream.Load(_kBytes.data(), ui32x(_kBytes.size())) || kStream.GetRootObjectCount() != 1)
        return nullptr;
    // The returned smart pointer takes its reference before kStream is destroyed, which lets the
    // object outlive the stream that loaded it.
    return kStream.GetRootObjectAt(0);
}
} // namespace

TEST_F(NifTest, NewPropertiesHaveTheirDefaults)
{
    NiPointer<NiAlphaProperty> spAlpha = new NiAlphaProperty;
    // One word packs the settings: the getters below must read blending off, both blend modes,
    // testing off and the test mode back out of 236. Changing the bit layout or the default breaks
    // them together.
    EXPECT_EQ(spAlpha->GetFlags(), 236u);
    EXPECT_FALSE(spAlpha->GetAlphaBlending());
    EXPECT_EQ(spAlpha->GetSrcBlendMode(), NiAlphaProperty::ALPHA_SRCALPHA);
    EXPECT_EQ(spAlpha->GetDestBlendMode(), NiAlphaProperty::ALPHA_INVSRCALPHA);
    EXPECT_FALSE(spAlpha->GetAlphaTesting());
    EXPECT_EQ(spAlpha->GetTestMode(), NiAlphaProperty::TEST_ALWAYS);
    EXPECT_EQ(spAlpha->GetTestRef(), 0u);
    NiPointer<NiZBufferProperty> spZ = new NiZBufferProperty;
    EXPECT_TRUE(spZ->GetZBufferTest() && spZ->GetZBufferWrite());
    // The depth test shares the alpha property's comparison codes, while the stencil property
    // below has an enum of its own with different numbering, so the two sets of constants must not
    // be mixed.
    EXPECT_EQ(spZ->GetTestFunction(), NiAlphaProperty::TEST_LESSEQUAL);
    NiPointer<NiStencilProperty> spStencil = new NiStencilProperty;
    EXPECT_EQ(spStencil->GetStencilFunction(), NiStencilProperty::TEST_GREATER);
    EXPECT_EQ(spStencil->GetStencilMask(), 0xFFFFFFFFu);
    EXPECT_EQ(spStencil->GetStencilPassAction(), NiStencilProperty::ACTION_INCREMENT);
    // Code 0 never passes for the stencil test but always passes for the alpha test.
    EXPECT_EQ(int(NiStencilProperty::TEST_NEVER), 0);
    EXPECT_EQ(int(NiAlphaProperty::TEST_ALWAYS), 0);
    NiPointer<NiVertexColorProperty> spVertex = new NiVertexColorProperty;
    EXPECT_EQ(spVertex->GetLightingMode(), NiVertexColorProperty::LIGHTING_E_A_D);

    // Pairs each shared default object with the type code it must report.
    struct Case
    {
        NiProperty *m_pkProperty;
        i32x m_iType;
    } akCases[] = {{NiGetDefaultAlphaProperty(), NiProperty::ALPHA},
                   {NiGetDefaultMaterialProperty(), NiProperty::MATERIAL},
                   {NiGetDefaultStencilProperty(), NiProperty::STENCIL},
                   {NiGetDefaultVertexColorProperty(), NiProperty::VERTEX_COLOR},
                   {NiGetDefaultWireframeProperty(), NiProperty::WIREFRAME},
                   {NiGetDefaultZBufferProperty(), NiProperty::ZBUFFER}};
    for (const Case &rk : akCases)
    {
        // An ASSERT, because the next line calls through the pointer and a null default would
        // crash the run instead of failing it.
        ASSERT_NE(rk.m_pkProperty, nullptr);
        EXPECT_EQ(rk.m_pkProperty->Type(), rk.m_iType);
    }
}

// Each property is moved away from its defaults, then saved, loaded, saved again and cloned. The
// changed settings matter: with untouched objects, a field that is dropped on load would fall back
// to its default and go unnoticed.
TEST_F(NifTest, EveryPropertyRoundTripsAndSavesTheSameBytes)
{
    NiPointer<NiAlphaProperty> spAlpha = new NiAlphaProperty;
    spAlpha->SetAlphaBlending(true);
    spAlpha->SetTestMode(NiAlphaProperty::TEST_GREATER);
    spAlpha->SetTestRef(128);
    NiPointer<NiZBufferProperty> spZ = new NiZBufferProperty;
    spZ->SetZBufferWrite(false);
    spZ->SetTestFunction(NiAlphaProperty::TEST_NEVER);
    NiPointer<NiVertexColorProperty> spVertex = new NiVertexColorProperty;
    spVertex->SetSourceMode(NiVertexColorProperty::SOURCE_AMB_DIFF);
    // IsEqual does not look at this flags word, as PropertyEqualityIgnoresWhatIsNotDrawn shows, so
    // it is the byte comparison below that would catch a stored value being altered on load.
    spVertex->SetFlags(5);
    NiPointer<NiWireframeProperty> spWire = new NiWireframeProperty;
    spWire->SetWireframe(true);
    NiPointer<NiMaterialProperty> spMaterial = new NiMaterialProperty;
    spMaterial->SetDiffuseColor(NiColor(0.25f, 0.5f, 0.75f));
    spMaterial->SetShineness(12.0f);
    spMaterial->SetAlpha(0.5f);
    NiPointer<NiStencilProperty> spStencil = new NiStencilProperty;
    spStencil->SetStencilOn(true);
    spStencil->SetStencilReference(7);
    spStencil->SetDrawMode(NiStencilProperty::DRAW_BOTH);
    // Raw pointers only; the smart pointers above keep the objects alive for the length of the
    // loop.
    std::vector<NiProperty *> kAll = {spAlpha, spZ, spVertex, spWire, spMaterial, spStencil};
    for (NiProperty *pk : kAll)
    {
        SCOPED_TRACE(pk->GetClassName());
        pk->SetName("p");
        std::string kFirst = SaveBytes({pk});
        NifDumpSeed(std::string("property_") + pk->GetClassName() + ".nif", kFirst);
        NiPointer<NiObject> spLoaded = fn_spLoadOne(kFirst);
        ASSERT_NE(spLoaded, nullptr);
        EXPECT_EQ(spLoaded->GetRTTI(), pk->GetRTTI());
        EXPECT_TRUE(pk->IsEqual(spLoaded));
        // A stricter check than IsEqual: it also covers stored data that equality leaves out, such
        // as flags.
        EXPECT_EQ(SaveBytes({spLoaded}), kFirst);
        NiCloningProcess kCloning;
        // The clone is compared by IsEqual, which includes the name, so the copy has to keep "p"
        // as it is.
        kCloning.m_eCopyType = NiCloningProcess::COPY_EXACT;
        NiPointer<NiObject> spClone = pk->CloneWithProcess(kCloning);
        EXPECT_TRUE(pk->IsEqual(spClone));
        // A default object differs from each changed one.
        NiPointer<NiObject> spDefault = NiStream::CreateByClassName(pk->GetClassName());
        // Names count in IsEqual, so the default gets the same one. Without this the check below
        // would pass on the name alone and prove nothing about the settings.
        static_cast<NiProperty *>(static_cast<NiObject *>(spDefault))->SetName("p");
        EXPECT_FALSE(pk->IsEqual(spDefault));
    }
}

// Builds small files in older layouts by hand and checks the values the loader converts them to. A
// new case supplies only the fields of its own class; the loop writes everything around them.
TEST_F(NifTest, OldPropertyFormsLoadAsTheCurrentOnes)
{
    struct Case
    {
        const char *m_pcWhat;
        ui32x m_uiVersion;
        const char *m_pcClass;
        // Writes the class's own fields in the order and sizes of m_uiVersion. They follow the
        // name block directly, so one value too many or too few shifts everything read after it.
        std::function<void(NifBytes &)> m_fnFields;
        // Gets the loaded object as a plain NiObject and casts it without a check, so the cast
        // must agree with m_pcClass.
        std::function<void(NiObject *)> m_fnCheck;
    } akCases[] = {
        {"alpha before 10.0.1.2", NifVersion(10, 0, 1, 0), "NiAlphaProperty",
         [](NifBytes &k) { k.U16(0xFFFF).U8(77); },
         [](NiObject *pk) {
             auto *p = static_cast<NiAlphaProperty *>(pk);
             // All 16 bits are set in the file and 0x3FFF comes back: the top two bits are dropped
             // on load.
             EXPECT_EQ(p->GetFlags(), 0x3FFF);
             EXPECT_EQ(p->GetTestRef(), 77u);
         }},
        {"z-buffer before 4.1.0.5", NifVersion(4, 0, 0, 2), "NiZBufferProperty", [](NifBytes &k) { k.U16(0xFFFE); },
         [](NiObject *pk) {
             auto *p = static_cast<NiZBufferProperty *>(pk);
             // Only the two low bits are kept: 0xFFFE & 3 = 2.
             EXPECT_EQ(p->GetFlags(), 2u);
             // This version stores no test function, so the default stays, even though the higher
             // bits of the flags word were set.
             EXPECT_EQ(p->GetTestFunction(), NiAlphaProperty::TEST_LESSEQUAL);
         }},
        {"z-buffer 4.1.0.5", NifVersion(4, 1, 0, 5), "NiZBufferProperty", [](NifBytes &k) { k.U16(1).U32(7); },
         [](NiObject *pk) {
             auto *p = static_cast<NiZBufferProperty *>(pk);
             // The function is a separate 32-bit value here and must not leak into the flags,
             // which stay 1.
             EXPECT_EQ(p->GetFlags(), 1u);
             EXPECT_EQ(p->GetTestFunction(), NiAlphaProperty::TEST_NEVER);
         }},
        {"vertex colour before 10.0.1.2", NifVersion(10, 0, 1, 0), "NiVertexColorProperty",
         [](NifBytes &k) { k.U16(0xFF).U32(1).U32(0); },
         [](NiObject *pk) {
             auto *p = static_cast<NiVertexColorProperty *>(pk);
             // The low three bits survive: 0xFF & 7 = 7.
             EXPECT_EQ(p->GetFlags(), 7u);
             EXPECT_EQ(p->GetSourceMode(), NiVertexColorProperty::SOURCE_EMISSIVE);
             // The default is LIGHTING_E_A_D, so getting LIGHTING_E shows that the stored 0 was
             // really read.
             EXPECT_EQ(p->GetLightingMode(), NiVertexColorProperty::LIGHTING_E);
         }},
        {"wireframe before 10.0.1.2", NifVersion(10, 0, 1, 0), "NiWireframeProperty", [](NifBytes &k) { k.U16(3); },
         [](NiObject *pk) { EXPECT_EQ(static_cast<NiWireframeProperty *>(pk)->GetFlags(), 1u); }},
        {"material before 10.0.1.2", NifVersion(10, 0, 1, 0), "NiMaterialProperty",
         [](NifBytes &k) {
             k.U16(9);
             // Four colours of three floats, numbered 0 to 11 so that every component is different
             // and a shifted read shows up in the values.
             for (int i = 0; i < 12; i++)
                 k.F32(f32x(i));
             k.F32(8.0f).F32(0.25f);
         },
         [](NiObject *pk) {
             auto *p = static_cast<NiMaterialProperty *>(pk);
             // The fourth colour takes floats 9, 10 and 11. A read that is one float off would
             // give 8, 9, 10 or run into the shineness value 8.
             EXPECT_EQ(p->GetEmittance(), NiColor(9.0f, 10.0f, 11.0f));
             EXPECT_EQ(p->GetShineness(), 8.0f);
             EXPECT_EQ(p->GetAlpha(), 0.25f);
         }},
        {"stencil before 10.0.1.2", NifVersion(10, 0, 1, 0), "NiStencilProperty",
         [](NifBytes &k) { k.U16(1).U8(1).U32(0).U32(5).U32(0xFF).U32(1).U32(2).U32(3).U32(2); },
         [](NiObject *pk) {
             auto *p = static_cast<NiStencilProperty *>(pk);
             EXPECT_TRUE(p->GetStencilOn());
             EXPECT_EQ(p->GetStencilFunction(), NiStencilProperty::TEST_NEVER);
             EXPECT_EQ(p->GetStencilReference(), 5u);
             EXPECT_EQ(p->GetStencilMask(), 0xFFu);
             // The draw mode is the last value written, after the mask and three more 32-bit
             // values that are not checked here. Reading 2 as DRAW_CW therefore also shows that
             // the fields before it were consumed at the right size.
             EXPECT_EQ(p->GetDrawMode(), NiStencilProperty::DRAW_CW);
         }},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NifBytes k(rk.m_uiVersion);
        // One object, one class name, and type index 0 linking the two. The calls from here to
        // Roots append in file order, so they cannot be rearranged.
        k.Header(1).Tables({rk.m_pcClass}, {0});
        k.Object(rk.m_pcClass).Named("old", {});
        rk.m_fnFields(k);
        // Lists object 0 as the only root, which is what fn_spLoadOne insists on.
        k.Roots({0});
        NiPointer<NiObject> spLoaded = fn_spLoadOne(k.Bytes());
        ASSERT_NE(spLoaded, nullptr);
        rk.m_fnCheck(spLoaded);
        // A truncated file fails instead of reading past its end.
        std::string kShort = k.Bytes().substr(0, k.Bytes().size() - 6);
        // Either a failed load or a missing root satisfies this, since fn_spLoadOne returns
        // nullptr for both.
        EXPECT_EQ(fn_spLoadOne(kShort), nullptr);
    }
}

TEST_F(NifTest, PropertyEqualityIgnoresWhatIsNotDrawn)
{
    NiPointer<NiAlphaProperty> spA = new NiAlphaProperty, spB = new NiAlphaProperty;
    // The sorter setting is stored in the property but left out of equality.
    spB->SetNoSorter(true);
    EXPECT_TRUE(spA->IsEqual(spB));
    // The source blend mode counts even though blending is switched off in both objects.
    spB->SetSrcBlendMode(NiAlphaProperty::ALPHA_ONE);
    EXPECT_FALSE(spA->IsEqual(spB));
    NiPointer<NiVertexColorProperty> spV = new NiVertexColorProperty, spW = new NiVertexColorProperty;
    spW->SetFlags(3);
    // For vertex colours the flags word is not compared, so 3 against the default still counts as
    // equal.
    EXPECT_TRUE(spV->IsEqual(spW));
    NiPointer<NiAlphaProperty> spNamed = new NiAlphaProperty;
    spNamed->SetName("other");
    // Both objects hold default settings, so the name alone makes them differ.
    EXPECT_FALSE(spA->IsEqual(spNamed));
    EXPECT_FALSE(spA->IsEqual(NiGetDefaultZBufferProperty()));
}

// Indexes must be unique per object, including for clones, which must not inherit the index of
// their source.
TEST_F(NifTest, EveryMaterialGetsItsOwnIndex)
{
    NiPointer<NiMaterialProperty> spA = new NiMaterialProperty, spB = new NiMaterialProperty;
    EXPECT_NE(spA->GetIndex(), spB->GetIndex());
    NiPointer<NiObject> spClone = spA->Clone();
    // The smart pointer is first turned into a raw NiObject pointer, and only that can be cast
    // down to the material class.
    auto *pkClone = static_cast<NiMaterialProperty *>(static_cast<NiObject *>(spClone));
    EXPECT_NE(pkClone->GetIndex(), spA->GetIndex());
    EXPECT_NE(pkClone->GetIndex(), spB->GetIndex());
    // The index must stay out of IsEqual; otherwise no two materials could ever compare equal.
    EXPECT_TRUE(spA->IsEqual(pkClone));
    EXPECT_EQ(pkClone->GetRevisionID(), 1u);
}

TEST_F(NifTest, PropertyViewerStrings)
{
    NiPointer<NiAlphaProperty> spAlpha = new NiAlphaProperty;
    EXPECT_TRUE(fn_bHasString(spAlpha, "m_eSrcBlend = ALPHA_SRCALPHA"));
    EXPECT_TRUE(fn_bHasString(spAlpha, "m_bAlpha = false"));
    EXPECT_TRUE(fn_bHasString(NiGetDefaultZBufferProperty(), "m_eTest = TEST_LESSEQUAL"));
    EXPECT_TRUE(fn_bHasString(NiGetDefaultVertexColorProperty(), "m_eLighting = LIGHTING_E_A_D"));
    EXPECT_TRUE(fn_bHasString(NiGetDefaultStencilProperty(), "m_ePassAct = ACTION_INCREMENT"));
    EXPECT_TRUE(fn_bHasString(NiGetDefaultStencilProperty(), "m_eDrawMode = DRAW_CCW_OR_BOTH"));
    NiPointer<NiStencilProperty> spBad = new NiStencilProperty;
    // The cast forces in a draw mode outside the enum, which the text lookup has to handle without
    // failing.
    spBad->SetDrawMode(NiStencilProperty::DrawMode(9));
    EXPECT_TRUE(fn_bHasString(spBad, ""));
    // Codes 0 to 2 are the known fog functions; 3 and -1 lie just outside the range on either
    // side.
    struct Case
    {
        i32x m_iCode;
        const char *m_pcText;
    } akFog[] = {{0, "f = FOG_Z_LINEAR"}, {1, "f = FOG_RANGE_SQ"}, {2, "f = FOG_VERTEX_ALPHA"}, {3, ""}, {-1, ""}};
    for (const Case &rk : akFog)
    {
        char *pc = NiGetFogFunctionViewerString("f", rk.m_iCode);
        EXPECT_STREQ(pc, rk.m_pcText);
        // The caller owns the text and frees it with delete[]. The check above is an EXPECT, not
        // an ASSERT, so a mismatch still reaches this line and nothing leaks.
        delete[] pc;
    }
}

TEST_F(NifTest, OneBitAndFogPropertiesLoadTheirOldForms)
{
    struct Case
    {
        const char *m_pcWhat;
        ui32x m_uiVersion;
        const char *m_pcClass;
        std::function<void(NifBytes &)> m_fnFields;
        std::function<void(NiObject *)> m_fnCheck;
    } akCases[] = {
        {"fog before 5.0.0.22", NifVersion(4, 2, 2, 0), "NiFogProperty",
         [](NifBytes &k) { k.U16(0x000A).F32(2.0f).F32(0.5f).F32(0.25f).F32(1.0f); },
         [](NiObject *pk) {
             auto *p = static_cast<NiFogProperty *>(pk);
             EXPECT_EQ(p->GetFlags(), 3u);
             EXPECT_TRUE(p->GetFog());
             EXPECT_EQ(p->GetFogFunction(), NiFogProperty::FOG_RANGE_SQ);
             EXPECT_EQ(p->GetDepth(), 2.0f);
             EXPECT_EQ(p->GetFogColor(), NiColor(0.5f, 0.25f, 1.0f));
         }},
        {"fog from 5.0.0.22", NifVersion(5, 0, 0, 22), "NiFogProperty",
         [](NifBytes &k) { k.U16(0x00FD).F32(1.0f).F32(0).F32(0).F32(0); },
         [](NiObject *pk) { EXPECT_EQ(static_cast<NiFogProperty *>(pk)->GetFlags(), 5u); }},
        {"shade 10.0.1.0 flat", NifVersion(10, 0, 1, 0), "NiShadeProperty", [](NifBytes &k) { k.U16(0); },
         [](NiObject *pk) { EXPECT_FALSE(static_cast<NiShadeProperty *>(pk)->GetSmooth()); }},
        {"dither 10.0.1.0", NifVersion(10, 0, 1, 0), "NiDitherProperty", [](NifBytes &k) { k.U16(0xFF); },
         [](NiObject *pk) { EXPECT_EQ(static_cast<NiDitherProperty *>(pk)->GetFlags(), 1u); }},
        {"specular 10.2.0.0", NifVersion(10, 2, 0, 0), "NiSpecularProperty", [](NifBytes &k) { k.U16(0x11); },
         [](NiObject *pk) { EXPECT_EQ(static_cast<NiSpecularProperty *>(pk)->GetFlags(), 0x11u); }},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NifBytes k(rk.m_uiVersion);
        k.Header(1).Tables({rk.m_pcClass}, {0});
        k.Object(rk.m_pcClass).Named("old", {});
        rk.m_fnFields(k);
        k.Roots({0});
        NifDumpSeed(std::string("property_old_") + rk.m_pcClass + ".nif", k.Bytes());
        NiPointer<NiObject> spLoaded = fn_spLoadOne(k.Bytes());
        ASSERT_NE(spLoaded, nullptr);
        rk.m_fnCheck(spLoaded);
    }
}

namespace
{
// Renderer data whose copies can be told apart from the original by their number.
struct TestRendererData : NiRendererSpecificData
{
    explicit TestRendererData(i32x _i) : m_i(_i) {}
    // Adding one makes each call countable: 4 would mean shared data, 5 one copy and 6 a copy of a
    // copy.
    NiRendererSpecificData *Copy(NiCloningProcess &) const override { return new TestRendererData(m_i + 1); }
    i32x m_i;
};
} // namespace

TEST_F(NifTest, SimplePropertiesRoundTripAndRendererDataSurvivesOnlyCloning)
{
    NiPointer<NiFogProperty> spFog = new NiFogProperty;
    spFog->SetFog(true);
    spFog->SetFogFunction(NiFogProperty::FOG_VERTEX_ALPHA);
    spFog->SetDepth(0.5f);
    NiPointer<NiShadeProperty> spShade = new NiShadeProperty;
    // Smooth is the default, so it is turned off here, while the other one-bit properties are
    // turned on; each has to differ from a fresh object.
    spShade->SetSmooth(false);
    NiPointer<NiDitherProperty> spDither = new NiDitherProperty;
    spDither->SetDithering(true);
    NiPointer<NiSpecularProperty> spSpec = new NiSpecularProperty;
    spSpec->SetSpecular(true);
    NiPointer<NiRendererSpecificProperty> spRenderer = new NiRendererSpecificProperty;
    spRenderer->SetRendererData(new TestRendererData(4));
    for (NiProperty *pk : std::vector<NiProperty *>{spFog, spShade, spDither, spSpec, spRenderer})
    {
        SCOPED_TRACE(pk->GetClassName());
        std::string kFirst = SaveBytes({pk});
        NiPointer<NiObject> spLoaded = fn_spLoadOne(kFirst);
        ASSERT_NE(spLoaded, nullptr);
        // Holds for the renderer property too, although its loaded twin has no data, so equality
        // does not take the data into account.
        EXPECT_TRUE(pk->IsEqual(spLoaded));
        EXPECT_EQ(SaveBytes({spLoaded}), kFirst);
        // The renderer property is left out of the comparison with a default object: its only
        // change is the data, which IsEqual ignores, so the two would be equal.
        if (pk != static_cast<NiProperty *>(spRenderer))
        {
            NiPointer<NiObject> spDefault = NiStream::CreateByClassName(pk->GetClassName());
            EXPECT_FALSE(pk->IsEqual(spDefault));
        }
        else
        {
            // Renderer data is not written to the stream, so the loaded property starts without
            // any.
            EXPECT_EQ(static_cast<NiRendererSpecificProperty *>(static_cast<NiObject *>(spLoaded))->GetRendererData(),
                      nullptr);
        }
    }
    NiPointer<NiObject> spClone = spRenderer->Clone();
    auto *pkData = static_cast<TestRendererData *>(
        static_cast<NiRendererSpecificProperty *>(static_cast<NiObject *>(spClone))->GetRendererData());
    ASSERT_NE(pkData, nullptr);
    // Cloning went through Copy exactly once: 4 + 1 = 5.
    EXPECT_EQ(pkData->m_i, 5);
    EXPECT_TRUE(fn_bHasString(spFog, "Function = FOG_VERTEX_ALPHA"));
    EXPECT_TRUE(fn_bHasString(NiGetDefaultProperty(NiProperty::SHADE), "m_bSmooth = true"));
}

// A state has one slot per property type, and a slot index is the same number as the Type() of the
// property in it.
TEST_F(NifTest, PropertyStateStartsWithTheDefaults)
{
    NiPropertyStatePtr spState = new NiPropertyState;
    for (i32x i = 0; i < NiProperty::MAX_TYPES; i++)
    {
        SCOPED_TRACE(i);
        // Compares addresses: a new state points at the shared default objects and does not make
        // its own.
        EXPECT_EQ(spState->GetProperty(i), NiGetDefaultProperty(i));
        // A type may have no default, in which case both sides above are null and there is no
        // Type() to check.
        if (NiProperty *pk = spState->GetProperty(i))
        {
            EXPECT_EQ(pk->Type(), i);
        }
    }
    auto *pkFog = NiDynamicCast<NiFogProperty>(spState->GetProperty(NiProperty::FOG));
    ASSERT_NE(pkFog, nullptr);
    EXPECT_FALSE(pkFog->GetFog());
    EXPECT_EQ(pkFog->GetDepth(), 1.0f);
    // One wireframe class serves both the default and the stream.
    EXPECT_EQ(spState->GetProperty(NiProperty::WIREFRAME)->GetRTTI(), NiGetRTTI(NiWireframeProperty));

    NiPointer<NiWireframeProperty> spWire = new NiWireframeProperty;
    spState->SetProperty(spWire);
    // Setting null has no effect. A null pointer carries no type, so it could not say which slot
    // to clear; the wireframe set above must remain.
    spState->SetProperty(nullptr);
    EXPECT_EQ(spState->GetProperty(NiProperty::WIREFRAME), spWire);
    NiPropertyStatePtr spCopy = new NiPropertyState(*spState);
    EXPECT_EQ(spCopy->GetProperty(NiProperty::WIREFRAME), spWire);
    // One reference each from spWire, spState and spCopy. Copying a state shares its properties
    // and does not clone them.
    EXPECT_EQ(spWire->GetRefCount(), 3u);
    spState->Reset();
    EXPECT_EQ(spState->GetProperty(NiProperty::WIREFRAME), NiGetDefaultWireframeProperty());
    // Valid slots run from 0 to MAX_TYPES - 1; an index on either side gives nullptr and does not
    // read outside the slots.
    EXPECT_EQ(spState->GetProperty(-1), nullptr);
    EXPECT_EQ(spState->GetProperty(NiProperty::MAX_TYPES), nullptr);
}
