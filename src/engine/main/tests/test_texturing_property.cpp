// Texturing property: slots and flags, decal and shader maps, the round trip at the current
// version, the old stream forms, bad input, cloning, viewer strings, the twelve defaults of a
// property state, and two scenes sharing a texture through their maps.
#include "RecordingRenderer.h"
#include "TestTextures.h"
#include "engine/main/NiDefaultTexturePalette.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include <functional>
#include <string>
#include <vector>

namespace
{
// Builds texturing properties in code and as hand-laid bytes, and checks what the engine makes of
// both. The byte helpers nest: fn_kPropertyFile writes a whole two-object stream and calls
// fn_vMapFields for the fields of a present map, and fn_spLoadProperty turns such bytes back into
// a property. The version decides which fields are written, so the conditions in the helpers and
// the versions named in the test tables must move together. The tests share no state with one
// another, but inside a test the steps often build on the property left by the step before.
typedef NiTexturingProperty TP;

// Compares whole strings, so the caller must give the exact spacing the viewer strings use. Null
// entries in the array are skipped, and the strings are freed only after the last comparison.
bool fn_bHasString(NiObject *_pkObject, const std::string &_kText)
{
    NiViewerStringsArray kStrings;
    _pkObject->GetViewerStrings(&kStrings);
    bool bFound = false;
    for (ui32x ui = 0; ui < kStrings.GetSize(); ui++)
        bFound = bFound || (kStrings.GetAt(ui) && _kText == kStrings.GetAt(ui));
    NiDeleteViewerStrings(&kStrings);
    return bFound;
}

// One map's fields in the layout of the version.
struct MapBytes
{
    // Has no default, so a braced initializer has to give at least this value. It is the index of
    // the texture object in the stream, or NULL_LINK for none.
    ui32x m_uiLink;
    ui32x m_uiClamp = 3;
    ui32x m_uiFilter = 1;
    ui32x m_uiTexCoord = 0;
    bool m_bTransform = false;
};

void fn_vMapFields(NifBytes &_rk, ui32x _uiVersion, const MapBytes &_rkMap)
{
    _rk.U32(_rkMap.m_uiLink).U32(_rkMap.m_uiClamp).U32(_rkMap.m_uiFilter).U32(_rkMap.m_uiTexCoord).U16(0).U16(ui16x(-75));
    if (_uiVersion < NifVersion(4, 1, 0, 16))
        _rk.U16(0xBEEF);
    if (_uiVersion >= NifVersion(10, 0, 1, 10))
    {
        _rk.U8(_rkMap.m_bTransform ? 1 : 0);
        if (_rkMap.m_bTransform)
            _rk.F32(0.5f).F32(0.25f).F32(2.0f).F32(3.0f).F32(1.0f).U32(1).F32(0.1f).F32(0.2f);
    }
}

// A texturing property (object 0) whose present maps (link -1 for absent slots, otherwise
// the given link) and shader maps are written in the version's layout, then one external
// texture (object 1).
std::string fn_kPropertyFile(ui32x _uiVersion, const std::vector<i64x> &_kMaps, const std::vector<i64x> &_kShaderMaps = {},
                             const char *_pcTexture = "wood.dds", ui32x _uiMapCount = ~0u)
{
    // The default ~0u for the map count means the size of _kMaps. Another value is written in its
    // place while the map data stays the same, which lets a test claim more maps than the stream
    // holds.
    NifBytes k(_uiVersion);
    k.Header(2).Tables({"NiTexturingProperty", "NiSourceTexture"}, {0, 1});
    k.Object("NiTexturingProperty").Named("texturing", {});
    if (_uiVersion < NifVersion(10, 0, 1, 2))
        k.U16(0);
    // The count covers slots, not present maps: {1, -1, 1} is written as 3, and the absent slot
    // still gets its flag.
    k.U32(2).U32(_uiMapCount == ~0u ? ui32x(_kMaps.size()) : _uiMapCount);
    for (size_t ui = 0; ui < _kMaps.size(); ui++)
    {
        ui32x uiHas = _kMaps[ui] >= 0 ? 1 : 0;
        if (_uiVersion < NifVersion(4, 1, 0, 0))
            k.U32(uiHas);
        else
            k.U8(ui8x(uiHas));
        if (!uiHas)
            continue;
        fn_vMapFields(k, _uiVersion, {ui32x(_kMaps[ui])});
        // After 3.3.0.12 the sixth slot is the bump map: luma scale and offset, the matrix.
        if (ui == 5 && _uiVersion > NifVersion(3, 3, 0, 12))
            k.F32(2.0f).F32(0.5f).F32(1.0f).F32(0.0f).F32(0.0f).F32(1.0f);
    }
    if (_uiVersion > NifVersion(5, 0, 0, 16))
    {
        k.U32(ui32x(_kShaderMaps.size()));
        for (i64x iLink : _kShaderMaps)
        {
            k.U8(iLink >= 0 ? 1 : 0);
            if (iLink >= 0)
            {
                fn_vMapFields(k, _uiVersion, {ui32x(iLink)});
                k.U32(7);
            }
        }
    }
    k.Object("NiSourceTexture").Named(nullptr, {});
    if (_uiVersion >= NifVersion(10, 0, 1, 4))
        k.U8(1).Str(_pcTexture).U32(NiStream::NULL_LINK);
    else
        k.U8(1).Str(_pcTexture);
    k.U32(6).U32(2).U32(3).U8(1);
    if (_uiVersion >= NifVersion(10, 1, 0, 103))
        k.U8(0);
    // Object 0, the property, is the only root, so LoadFirst hands back the property and the
    // texture is reached through its maps.
    return k.Roots({0}).Bytes();
}

// Gives null both when the load fails and when the first object is of another type. The caller
// supplies the stream so that its error message can still be read after a failure.
NiPointer<NiTexturingProperty> fn_spLoadProperty(NiStream &_rkStream, const std::string &_kBytes)
{
    return NiDynamicCast<NiTexturingProperty>(LoadFirst(_rkStream, _kBytes));
}
} // namespace

// ---------------------------------------------------------------------------------------
// Slots, flags and maps

TEST_F(NifTest, NewTexturingPropertyAndItsBaseMap)
{
    NiPointer<TP> spProperty = new TP;
    EXPECT_EQ(spProperty->Type(), NiProperty::TEXTURING);
    // The seven standard slots exist from the start and are empty, so the slot count says nothing
    // about how many maps are present. GetUsedCount does that.
    EXPECT_EQ(spProperty->GetMaps().GetSize(), 7u);
    EXPECT_EQ(spProperty->GetMaps().GetUsedCount(), 0u);
    EXPECT_EQ(spProperty->GetShaderMapCount(), 0u);
    EXPECT_EQ(spProperty->FindShaderMap(0), nullptr);
    EXPECT_EQ(spProperty->GetApplyMode(), TP::APPLY_MODULATE);
    EXPECT_FALSE(spProperty->IsMultiTexture());
    EXPECT_EQ(spProperty->GetDecalMapCount(), 0u);

    NiSourceTexturePtr spTexture = NiSourceTexture::Create(MakePixels(2, 2));
    spProperty->AssignBaseTexture(spTexture);
    TP::Map *pkBase = spProperty->GetBaseMap();
    ASSERT_NE(pkBase, nullptr);
    EXPECT_EQ(pkBase->GetTexture(), spTexture.GetRaw());
    EXPECT_EQ(pkBase->GetClampMode(), TP::WRAP_S_WRAP_T);
    EXPECT_EQ(pkBase->GetFilterMode(), TP::FILTER_BILERP);
    EXPECT_EQ(pkBase->GetTextureIndex(), 0u);
    EXPECT_EQ(pkBase->GetL(), 0);
    EXPECT_EQ(pkBase->GetK(), -75);
    EXPECT_EQ(pkBase->GetTextureTransform(), nullptr);
    EXPECT_FALSE(spProperty->IsMultiTexture());
    // A second assignment keeps the map and replaces its texture.
    spProperty->AssignBaseTexture(nullptr);
    EXPECT_EQ(spProperty->GetBaseMap(), pkBase);
    EXPECT_EQ(spProperty->GetBaseTexture(), nullptr);
    // Only spTexture still holds the texture, which shows that the map let go of its reference
    // when the null texture was assigned.
    EXPECT_EQ(spTexture->GetRefCount(), 1u);
    spProperty->SetBaseClampMode(TP::CLAMP_S_CLAMP_T);
    EXPECT_EQ(pkBase->GetClampMode(), TP::CLAMP_S_CLAMP_T);
    spProperty->SetBaseFilterMode(TP::FILTER_NEAREST);
    EXPECT_EQ(pkBase->GetFilterMode(), TP::FILTER_NEAREST);
    // Both setters make the base map of a property that has none.
    NiPointer<TP> spBare = new TP;
    spBare->SetBaseFilterMode(TP::FILTER_TRILERP);
    ASSERT_NE(spBare->GetBaseMap(), nullptr);
    EXPECT_EQ(spBare->GetBaseMap()->GetFilterMode(), TP::FILTER_TRILERP);
    EXPECT_EQ(spBare->GetBaseTexture(), nullptr);
    NiPointer<TP> spBare2 = new TP;
    spBare2->SetBaseClampMode(TP::CLAMP_S_WRAP_T);
    ASSERT_NE(spBare2->GetBaseMap(), nullptr);
    EXPECT_EQ(spBare2->GetBaseMap()->GetClampMode(), TP::CLAMP_S_WRAP_T);

    // From a file name: a new source texture of that file in a new base map.
    NiPointer<TP> spNamed = new TP("textures\\grass.dds");
    ASSERT_NE(spNamed->GetBaseTexture(), nullptr);
    // GetBaseTexture returns the general texture type. The static_cast relies on the file name
    // constructor having made a NiSourceTexture.
    EXPECT_STREQ(static_cast<NiSourceTexture *>(spNamed->GetBaseTexture())->GetFilename(), "textures\\grass.dds");
    EXPECT_EQ(spNamed->GetMaps().GetUsedCount(), 1u);
}

TEST_F(NifTest, MultiTextureFlagAndDecalMaps)
{
    NiPointer<TP> spProperty = new TP;
    // The steps run in order on one property, and the expected values count on what earlier steps
    // left behind. Moving or removing a step changes the right answers for those after it.
    struct Step
    {
        const char *m_pcWhat;
        std::function<void(TP &)> m_fnDo;
        bool m_bMulti;
        ui32x m_uiDecals;
        ui32x m_uiSlots;
    } akSteps[] = {
        {"clearing with no maps", [](TP &r) { r.SetMultiTextureFlag(false); }, false, 0, 7},
        {"setting with no maps", [](TP &r) { r.SetMultiTextureFlag(true); }, true, 0, 7},
        {"clearing with only a base map",
         [](TP &r) {
             r.SetBaseMap(new TP::Map);
             // Clearing the flag works it out again from the maps present instead of forcing it to
             // false. With only a base map it becomes false; two steps later a detail map keeps it
             // true.
             r.SetMultiTextureFlag(false);
         },
         false, 0, 7},
        {"a detail map", [](TP &r) { r.SetDetailMap(new TP::Map(nullptr, 1)); }, true, 0, 7},
        {"clearing with a detail map", [](TP &r) { r.SetMultiTextureFlag(false); }, true, 0, 7},
        {"the detail map removed", [](TP &r) { r.SetDetailMap(nullptr); }, false, 0, 7},
        {"decal 0 in slot 6", [](TP &r) { r.AssignDecalMap(0, new TP::Map); }, true, 1, 7},
        {"decal 2 grows the slots", [](TP &r) { r.AssignDecalMap(2, new TP::Map); }, true, 2, 9},
        {"decal 2 replaced", [](TP &r) { r.AssignDecalMap(2, new TP::Map(nullptr, 3)); }, true, 2, 9},
        {"decal 0 removed", [](TP &r) { r.AssignDecalMap(0, nullptr); }, true, 1, 9},
        // The slots keep their number.
        {"decal 2 removed", [](TP &r) { r.AssignDecalMap(2, nullptr); }, false, 0, 9},
        {"a bump map", [](TP &r) { r.SetBumpMap(new TP::BumpMap); }, true, 0, 9},
    };
    for (const Step &rk : akSteps)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        rk.m_fnDo(*spProperty);
        // Decal n lives in slot 6 + n. Decal 2 therefore needs slot 8 and grows the array to 9
        // slots, while the decal count is 2 because decal 1 stays empty. Replacing decal 2 leaves
        // both numbers alone.
        EXPECT_EQ(spProperty->IsMultiTexture(), rk.m_bMulti);
        EXPECT_EQ(spProperty->GetDecalMapCount(), rk.m_uiDecals);
        EXPECT_EQ(spProperty->GetMaps().GetSize(), rk.m_uiSlots);
    }
    EXPECT_EQ(spProperty->GetDecalMap(1), nullptr);
    // An index far past the last slot must give null and not read outside the array. Decal 1 above
    // is the other case: a slot that exists but is empty.
    EXPECT_EQ(spProperty->GetDecalMap(1000), nullptr);
    TP::BumpMap *pkBump = spProperty->GetBumpMap();
    ASSERT_NE(pkBump, nullptr);
    EXPECT_EQ(pkBump->GetLumaScale(), 1.0f);
    EXPECT_EQ(pkBump->GetLumaOffset(), 0.0f);
    // A new bump map starts with 0.5 on the diagonal of its matrix and 0 elsewhere, not with the
    // identity.
    EXPECT_EQ(pkBump->GetBumpMat00(), 0.5f);
    EXPECT_EQ(pkBump->GetBumpMat01(), 0.0f);
    EXPECT_EQ(pkBump->GetBumpMat10(), 0.0f);
    EXPECT_EQ(pkBump->GetBumpMat11(), 0.5f);
}

TEST_F(NifTest, ShaderMapsAreMadeOnFirstUse)
{
    NiPointer<TP> spProperty = new TP;
    EXPECT_EQ(spProperty->FindShaderMap(0), nullptr);
    spProperty->AssignShaderMap(3, nullptr); // nothing beyond the (new, empty) array
    EXPECT_EQ(spProperty->GetShaderMapCount(), 0u);
    TP::ShaderTextureMap *pkMap = new TP::ShaderTextureMap(nullptr, 0, 7);
    spProperty->AssignShaderMap(2, pkMap);
    // The count is the highest index used plus one, not the number of maps: one map at index 2
    // gives 3, with indices 0 and 1 empty.
    EXPECT_EQ(spProperty->GetShaderMapCount(), 3u);
    EXPECT_EQ(spProperty->FindShaderMap(2), pkMap);
    EXPECT_EQ(spProperty->FindShaderMap(0), nullptr);
    // Index 3 equals the count and so is the first one out of range. It gives null just as the
    // empty index 0 does.
    EXPECT_EQ(spProperty->FindShaderMap(3), nullptr);
    spProperty->AssignShaderMap(2, new TP::ShaderTextureMap(nullptr, 1, 9));
    EXPECT_EQ(spProperty->FindShaderMap(2)->GetID(), 9u);
    spProperty->AssignShaderMap(2, nullptr);
    EXPECT_EQ(spProperty->FindShaderMap(2), nullptr);
    // Shader maps do not make the property multi-textured.
    EXPECT_FALSE(spProperty->IsMultiTexture());
}

// ---------------------------------------------------------------------------------------
// Stream forms

TEST_F(NifTest, TexturingPropertyRoundTripsWithItsTextures)
{
    NiSourceTexturePtr spBase = NiSourceTexture::Create(MakePixels(4, 4, 1));
    NiSourceTexturePtr spExternal = NiSourceTexture::Create("textures\\missing_detail.dds");
    NiPointer<TP> spProperty = new TP;
    spProperty->SetName("ground");
    spProperty->SetApplyMode(TP::APPLY_REPLACE);
    spProperty->AssignBaseTexture(spBase);
    // The transform takes translation, rotation, scale, centre and method in that order. No two of
    // the point values are alike, so fields swapped in saving or loading would show up in the
    // checks below.
    TP::Map *pkDark = new TP::Map(spExternal, 1, TP::CLAMP_S_WRAP_T, TP::FILTER_TRILERP,
                                  new NiTextureTransform(NiPoint2(0.5f, 0.25f), 0.75f, NiPoint2(2.0f, 3.0f), NiPoint2(0.1f, 0.9f),
                                                         NiTextureTransform::METHOD_SCALE_ABOUT_CENTRE));
    pkDark->SetL(3);
    pkDark->SetK(-12);
    spProperty->SetDarkMap(pkDark);
    TP::BumpMap *pkBump = new TP::BumpMap;
    pkBump->SetTexture(spBase);
    pkBump->SetLumaScale(2.0f);
    pkBump->SetBumpMat(1.0f, 2.0f, 3.0f, 4.0f);
    spProperty->SetBumpMap(pkBump);
    // Decal 1 without decal 0 leaves slot 6 empty in front of a filled slot 7, so the round trip
    // also has to keep gaps between maps.
    spProperty->AssignDecalMap(1, new TP::Map(spExternal, 2));
    spProperty->AssignShaderMap(0, new TP::ShaderTextureMap(spBase, 0, 11));
    // Index 1 is left empty and this map has no texture, so an absent shader map and a present one
    // with a null texture link are both streamed.
    spProperty->AssignShaderMap(2, new TP::ShaderTextureMap(nullptr, 1, 12));

    std::string kFirst = SaveBytes({spProperty});
    NifDumpSeed("texturing_property.nif", kFirst);
    NiStream kStream;
    NiPointer<TP> spLoaded = fn_spLoadProperty(kStream, kFirst);
    ASSERT_NE(spLoaded, nullptr) << kStream.GetLastErrorMessage();
    EXPECT_TRUE(spProperty->IsEqual(spLoaded));
    // Saving the loaded property must give the same bytes again. This also catches a field that
    // IsEqual would not compare.
    EXPECT_EQ(SaveBytes({spLoaded}), kFirst);
    EXPECT_EQ(spLoaded->GetDecalMapCount(), 1u);
    EXPECT_TRUE(spLoaded->IsMultiTexture());
    // One texture object for the maps that shared one.
    EXPECT_EQ(spLoaded->GetBaseTexture(), spLoaded->GetBumpMap()->GetTexture());
    EXPECT_EQ(spLoaded->GetBaseTexture(), spLoaded->FindShaderMap(0)->GetTexture());
    NiTextureTransform *pkTransform = spLoaded->GetDarkMap()->GetTextureTransform();
    ASSERT_NE(pkTransform, nullptr);
    EXPECT_EQ(pkTransform->GetTranslate(), NiPoint2(0.5f, 0.25f));
    EXPECT_EQ(pkTransform->GetScale(), NiPoint2(2.0f, 3.0f));
    EXPECT_EQ(pkTransform->GetRotate(), 0.75f);
    EXPECT_EQ(pkTransform->GetCenter(), NiPoint2(0.1f, 0.9f));
    EXPECT_EQ(pkTransform->GetTransformMethod(), NiTextureTransform::METHOD_SCALE_ABOUT_CENTRE);
    // The stream holds the parts of the transform but no matrix, so after loading the matrix must
    // be marked as out of date.
    EXPECT_TRUE(pkTransform->IsMatrixChanged());

    // Each changed field makes a difference.
    struct Change
    {
        const char *m_pcWhat;
        std::function<void(TP &)> m_fnChange;
    } akChanges[] = {
        {"apply mode", [](TP &r) { r.SetApplyMode(TP::APPLY_DECAL); }},
        {"clamp", [](TP &r) { r.GetDarkMap()->SetClampMode(TP::WRAP_S_WRAP_T); }},
        {"filter", [](TP &r) { r.GetDarkMap()->SetFilterMode(TP::FILTER_NEAREST); }},
        {"coordinate set", [](TP &r) { r.GetDarkMap()->SetTextureIndex(5); }},
        {"L", [](TP &r) { r.GetDarkMap()->SetL(0); }},
        {"K", [](TP &r) { r.GetDarkMap()->SetK(-75); }},
        {"transform", [](TP &r) { r.GetDarkMap()->GetTextureTransform()->SetRotate(0.0f); }},
        {"no transform", [](TP &r) { r.GetDarkMap()->SetTextureTransform(nullptr); }},
        {"texture", [](TP &r) { r.GetDarkMap()->SetTexture(nullptr); }},
        {"luma", [](TP &r) { r.GetBumpMap()->SetLumaOffset(1.0f); }},
        {"bump matrix", [](TP &r) { r.GetBumpMap()->SetBumpMat(1.0f, 2.0f, 3.0f, 5.0f); }},
        {"decal", [](TP &r) { r.AssignDecalMap(1, nullptr); }},
        {"shader id", [](TP &r) { r.FindShaderMap(0)->SetID(1); }},
        {"shader map", [](TP &r) { r.AssignShaderMap(3, new TP::ShaderTextureMap); }},
    };
    for (const Change &rk : akChanges)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NiStream kCopy;
        // Each change starts from a fresh load, so a difference can come only from the one field
        // changed and not from an earlier entry.
        NiPointer<TP> spChanged = fn_spLoadProperty(kCopy, kFirst);
        ASSERT_NE(spChanged, nullptr);
        rk.m_fnChange(*spChanged);
        EXPECT_FALSE(spProperty->IsEqual(spChanged));
    }

    // A clone shares the textures and copies the transforms.
    NiCloningProcess kCloning;
    kCloning.m_eCopyType = NiCloningProcess::COPY_EXACT;
    NiPointer<TP> spClone = static_cast<TP *>(spProperty->CloneWithProcess(kCloning));
    EXPECT_TRUE(spProperty->IsEqual(spClone));
    EXPECT_EQ(spClone->GetBaseTexture(), spBase.GetRaw());
    // The clone must have its own map and transform objects: if they were shared, changing the
    // dark map of one property would change the other.
    EXPECT_NE(spClone->GetDarkMap(), spProperty->GetDarkMap());
    EXPECT_NE(spClone->GetDarkMap()->GetTextureTransform(), spProperty->GetDarkMap()->GetTextureTransform());
    EXPECT_EQ(spClone->GetDecalMapCount(), 1u);
    EXPECT_TRUE(spClone->IsMultiTexture());
}

TEST_F(NifTest, OldTexturingPropertyForms)
{
    struct Case
    {
        const char *m_pcWhat;
        ui32x m_uiVersion;
        std::vector<i64x> m_kMaps;
        std::vector<i64x> m_kShaderMaps;
        // The checks return void because ASSERT_NE leaves the enclosing function with a plain
        // return. Inside a check it ends only the lambda, so the loop still goes on to the
        // shortened file.
        std::function<void(TP &)> m_fnCheck;
    } akCases[] = {
        {"3.3.0.12: six maps, the sixth the first decal", NifVersion(3, 3, 0, 12), {1, -1, -1, -1, -1, 1}, {},
         [](TP &r) {
             // The stream has six maps and no bump slot. An empty bump slot is put in at index 5,
             // which moves the sixth map to slot 6, the first decal, and makes seven slots.
             EXPECT_EQ(r.GetMaps().GetSize(), 7u);
             EXPECT_EQ(r.GetBumpMap(), nullptr);
             ASSERT_NE(r.GetDecalMap(0), nullptr);
             EXPECT_EQ(r.GetDecalMap(0)->GetTexture(), r.GetBaseTexture());
             EXPECT_NE(r.GetBaseTexture(), nullptr);
             EXPECT_EQ(r.GetDecalMapCount(), 1u);
             EXPECT_TRUE(r.IsMultiTexture());
         }},
        {"3.3.0.12: five maps and the missing bump slot", NifVersion(3, 3, 0, 12), {-1, -1, -1, -1, 1}, {},
         [](TP &r) {
             // Five streamed maps also gain the empty bump slot, giving six. The one present map,
             // at index 4, stays the glow map.
             EXPECT_EQ(r.GetMaps().GetSize(), 6u);
             EXPECT_NE(r.GetGlowMap()->GetTexture(), nullptr);
         }},
        {"4.0.0.2: word flags and the extra word", NifVersion(4, 0, 0, 2), {1, -1, -1, -1, -1, 1, 1}, {},
         [](TP &r) {
             // From this form on the bump map has its own place in the stream, so seven streamed
             // maps give seven slots with nothing put in between.
             EXPECT_EQ(r.GetMaps().GetSize(), 7u);
             ASSERT_NE(r.GetBumpMap(), nullptr);
             EXPECT_EQ(r.GetBumpMap()->GetLumaScale(), 2.0f);
             EXPECT_EQ(r.GetBumpMap()->GetLumaOffset(), 0.5f);
             EXPECT_EQ(r.GetBumpMap()->GetBumpMat00(), 1.0f);
             EXPECT_EQ(r.GetDecalMapCount(), 1u);
         }},
        {"4.1.0.12: byte flags, still the extra word", NifVersion(4, 1, 0, 12), {1}, {},
         [](TP &r) {
             EXPECT_EQ(r.GetBaseMap()->GetK(), -75);
             EXPECT_FALSE(r.IsMultiTexture());
         }},
        {"5.0.0.16: no shader maps", NifVersion(5, 0, 0, 16), {1, 1}, {},
         [](TP &r) { EXPECT_EQ(r.GetShaderMapCount(), 0u); }},
        {"5.0.0.17: shader maps", NifVersion(5, 0, 0, 17), {1}, {-1, 1},
         [](TP &r) {
             EXPECT_EQ(r.GetShaderMapCount(), 2u);
             EXPECT_EQ(r.FindShaderMap(0), nullptr);
             ASSERT_NE(r.FindShaderMap(1), nullptr);
             EXPECT_EQ(r.FindShaderMap(1)->GetID(), 7u);
             EXPECT_EQ(r.FindShaderMap(1)->GetTexture(), r.GetBaseTexture());
         }},
        {"10.0.1.9: no transform byte", NifVersion(10, 0, 1, 9), {1}, {},
         [](TP &r) { EXPECT_EQ(r.GetBaseMap()->GetTextureTransform(), nullptr); }},
        {"10.0.1.10: the transform byte", NifVersion(10, 0, 1, 10), {1}, {},
         [](TP &r) { EXPECT_EQ(r.GetBaseMap()->GetTextureTransform(), nullptr); }},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        std::string kBytes = fn_kPropertyFile(rk.m_uiVersion, rk.m_kMaps, rk.m_kShaderMaps);
        NifDumpSeed("texturing_old_" + std::to_string(rk.m_uiVersion) + "_" + std::to_string(rk.m_kMaps.size()) + ".nif", kBytes);
        NiStream kStream;
        NiPointer<TP> spLoaded = fn_spLoadProperty(kStream, kBytes);
        ASSERT_NE(spLoaded, nullptr) << kStream.GetLastErrorMessage();
        rk.m_fnCheck(*spLoaded);
        // A shortened file fails instead of reading past its end.
        NiStream kShort;
        EXPECT_EQ(LoadFirst(kShort, kBytes.substr(0, kBytes.size() - 30)), nullptr);
    }
}

TEST_F(NifTest, TexturingPropertyTransformsFromTenZeroOneTen)
{
    NifBytes k(NifVersion(10, 0, 1, 10));
    k.Header(1).Tables({"NiTexturingProperty"}, {0});
    k.Object("NiTexturingProperty").Named(nullptr, {}).U32(2).U32(1).U8(1);
    // With a null link the map needs no texture object, so the property can be the only object in
    // the stream.
    MapBytes kMap{NiStream::NULL_LINK};
    kMap.m_bTransform = true;
    fn_vMapFields(k, NifVersion(10, 0, 1, 10), kMap);
    // This zero is the shader map count, which has to be present at this version even with no
    // shader maps.
    k.U32(0).Roots({0});
    NifDumpSeed("texturing_transform_10.0.1.10.nif", k.Bytes());
    NiStream kStream;
    NiPointer<TP> spLoaded = fn_spLoadProperty(kStream, k.Bytes());
    ASSERT_NE(spLoaded, nullptr) << kStream.GetLastErrorMessage();
    NiTextureTransform *pk = spLoaded->GetBaseMap()->GetTextureTransform();
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->GetTranslate(), NiPoint2(0.5f, 0.25f));
    EXPECT_EQ(pk->GetScale(), NiPoint2(2.0f, 3.0f));
    EXPECT_EQ(pk->GetRotate(), 1.0f);
    EXPECT_EQ(pk->GetTransformMethod(), NiTextureTransform::METHOD_SCALE_ABOUT_CENTRE);
    EXPECT_EQ(pk->GetCenter(), NiPoint2(0.1f, 0.2f));
}

TEST_F(NifTest, BadTexturingPropertyInputFailsTheLoad)
{
    struct Case
    {
        const char *m_pcWhat;
        std::string m_kBytes;
    };
    std::vector<Case> kCases;
    // One map is written but 0x40000000 are claimed. At one flag byte per slot that would take
    // 1,073,741,824 bytes, far more than the stream holds, so the load has to fail.
    kCases.push_back({"a map count beyond the bytes left",
                      fn_kPropertyFile(NifVersion(10, 2, 0, 0), {1}, {}, "wood.dds", 0x40000000u)});
    {
        // A shader-map count beyond the bytes left.
        NifBytes k(NifVersion(10, 2, 0, 0));
        k.Header(1).Tables({"NiTexturingProperty"}, {0});
        // The map count is 0 and the next word claims 0x10000000 shader maps, with no map data
        // behind it.
        k.Object("NiTexturingProperty").Named(nullptr, {}).U32(2).U32(0).U32(0x10000000u);
        kCases.push_back({"a shader-map count beyond the bytes left", k.Roots({0}).Bytes()});
    }
    {
        // An old map count whose 4-byte flags do not fit.
        NifBytes k(NifVersion(4, 0, 0, 2));
        k.Header(1).Tables({}, {});
        // Eight maps are claimed but only three flag words, 12 bytes, follow. At one byte per flag
        // eight would fit; at this version's four bytes they need 32. The case therefore depends
        // on the check using the right flag size.
        k.Object("NiTexturingProperty").Named(nullptr, {}).U16(0).U32(2).U32(8).U32(0).U32(0).U32(0);
        kCases.push_back({"old word flags beyond the bytes left", k.Roots({0}).Bytes()});
    }
    {
        // A map's texture link to an object that is not a texture.
        NifBytes k(NifVersion(10, 2, 0, 0));
        k.Header(2).Tables({"NiTexturingProperty", "TestNamed"}, {0, 1});
        k.Object("NiTexturingProperty").Named(nullptr, {}).U32(2).U32(1).U8(1);
        // Link 1 names the TestNamed object. The bytes are well formed and the link is in range,
        // so only the type of the linked object can make this load fail.
        fn_vMapFields(k, NifVersion(10, 2, 0, 0), {1});
        k.U32(0);
        k.Object("TestNamed").Named("not a texture", {});
        kCases.push_back({"a map texture that is not a texture", k.Roots({0}).Bytes()});
    }
    {
        NifBytes k(NifVersion(10, 2, 0, 0));
        k.Header(2).Tables({"NiTexturingProperty", "TestNamed"}, {0, 1});
        // No ordinary maps and one present shader map, so the wrong link is reached through the
        // shader map path instead.
        k.Object("NiTexturingProperty").Named(nullptr, {}).U32(2).U32(0).U32(1).U8(1);
        fn_vMapFields(k, NifVersion(10, 2, 0, 0), {1});
        k.U32(3);
        k.Object("TestNamed").Named("not a texture", {});
        kCases.push_back({"a shader-map texture that is not a texture", k.Roots({0}).Bytes()});
    }
    for (const Case &rk : kCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NifDumpSeed(std::string("texturing_bad_") + std::to_string(rk.m_kBytes.size()) + ".nif", rk.m_kBytes);
        NiStream kStream;
        EXPECT_EQ(LoadFirst(kStream, rk.m_kBytes), nullptr);
        // A null result alone could have other causes. The error code shows that the input itself
        // was refused as damaged.
        EXPECT_EQ(kStream.GetLastError(), ui32x(NiStream::DAMAGED_FILE)) << kStream.GetLastErrorMessage();
    }
}

TEST_F(NifTest, TexturingPropertyViewerStrings)
{
    NiPointer<TP> spProperty = new TP;
    // Assigning a null texture still makes the base map, and that map is what brings the "Base
    // Map" string into the list.
    spProperty->AssignBaseTexture(nullptr);
    spProperty->SetBumpMap(new TP::BumpMap);
    spProperty->AssignDecalMap(0, new TP::Map(nullptr, 2, TP::CLAMP_S_WRAP_T, TP::FILTER_BILERP_MIPNEAREST));
    spProperty->AssignShaderMap(0, new TP::ShaderTextureMap(nullptr, 0, 42));
    for (const char *pcText : {"--- NiTexturingProperty ---", "Base Map", "MultiTexture Bump Map", "m_fLumaScale = 1", "m_fBumpMat11 = 0.5",
                               "MultiTexture Decal Map", "m_eClamp  = CLAMP_S_WRAP_T", "m_eFilter  = FILTER_BILERP_MIPNEAREST",
                               "m_uiTexCoord  = 2", "m_sK = -75", "Shader Map", "m_uiID = 42", "m_eClamp  = WRAP_S_WRAP_T"})
    {
        EXPECT_TRUE(fn_bHasString(spProperty, pcText)) << pcText;
    }
    // Absent maps are left out of the strings altogether, not listed as empty.
    EXPECT_FALSE(fn_bHasString(spProperty, "MultiTexture Dark Map"));
}

// ---------------------------------------------------------------------------------------
// Defaults and the property state

TEST_F(NifTest, PropertyStateHoldsTheTwelveDefaults)
{
    NiPropertyStatePtr spState = new NiPropertyState;
    for (i32x i = 0; i < NiProperty::MAX_TYPES; i++)
    {
        SCOPED_TRACE(i);
        NiProperty *pk = spState->GetProperty(i);
        ASSERT_NE(pk, nullptr);
        // The state hands out the shared default objects themselves, so pointers are compared and
        // not contents.
        EXPECT_EQ(pk, NiGetDefaultProperty(i));
        EXPECT_EQ(pk->Type(), i);
    }
    TP *pkTexturing = NiGetDefaultTexturingProperty();
    ASSERT_NE(pkTexturing, nullptr);
    EXPECT_EQ(spState->GetProperty(NiProperty::TEXTURING), pkTexturing);
    // The temporary smart pointer keeps the new property alive until the comparison is over and
    // then releases it.
    EXPECT_TRUE(pkTexturing->IsEqual(NiPointer<TP>(new TP)));
    NiPointer<TP> spMine = new TP;
    // No slot is named here: the property's own Type decides which entry of the state it replaces.
    spState->SetProperty(spMine);
    EXPECT_EQ(spState->GetProperty(NiProperty::TEXTURING), spMine.GetRaw());
    // Reset puts back the same shared default object, not a copy of it.
    spState->Reset();
    EXPECT_EQ(spState->GetProperty(NiProperty::TEXTURING), pkTexturing);
}

// ---------------------------------------------------------------------------------------
// Sharing

TEST_F(NifTest, TwoScenesMapOneExternalTextureThroughOneTable)
{
    // Declared first and therefore destroyed last, after the texture table and both streams have
    // let go of what they hold.
    RecordingRenderer kRenderer;
    std::string kDir = TextureTestDir("texturing/");
    // Called for its effect alone: the returned path is dropped, and the image is then written
    // below maps/.
    TextureTestDir("texturing/maps/");
    WriteNifImage(kDir + "maps/stone.nif", 8, 8, 4);
    // Slots 0 and 2, base and detail, link to the same texture object, and slot 1 is absent.
    std::string kScene = fn_kPropertyFile(NifVersion(10, 2, 0, 0), {1, -1, 1}, {}, "maps\\stone.nif");
    NifDumpSeed("texturing_external_map.nif", kScene);
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // Load opens the file. Binary mode keeps newline translation from altering them.
    std::ofstream(kDir + "one.nif", std::ios::binary) << kScene;
    std::ofstream(kDir + "two.nif", std::ios::binary) << kScene;
    NiDefaultTexturePalettePtr spTable = new NiDefaultTexturePalette;
    NiStream kOne, kTwo;
    // Both streams must have the same table before they load, since the table is the only thing
    // that links the two loads.
    kOne.SetTextureTable(spTable);
    kTwo.SetTextureTable(spTable);
    ASSERT_TRUE(kOne.Load((kDir + "one.nif").c_str())) << kOne.GetLastErrorMessage();
    ASSERT_TRUE(kTwo.Load((kDir + "two.nif").c_str())) << kTwo.GetLastErrorMessage();
    TP *pkOne = NiDynamicCast<TP>(kOne.GetRootObjectAt(0));
    TP *pkTwo = NiDynamicCast<TP>(kTwo.GetRootObjectAt(0));
    ASSERT_NE(pkOne, nullptr);
    ASSERT_NE(pkTwo, nullptr);
    NiSourceTexture *pkTexture = NiDynamicCast<NiSourceTexture>(pkOne->GetBaseTexture());
    ASSERT_NE(pkTexture, nullptr);
    // Same pointer, not just same file name: the second load found the texture of the first in the
    // table instead of keeping its own.
    EXPECT_EQ(pkTwo->GetBaseTexture(), pkTexture);
    EXPECT_EQ(pkTwo->GetDetailMap()->GetTexture(), pkTexture);
    // The relative name is resolved against the directory of the scene file, and its backslash is
    // kept as written. Both sides are strings so that the text is compared and not the pointers.
    EXPECT_EQ(std::string(pkTexture->GetPlatformFilename()), kDir + "maps\\stone.nif");
    // The width matches the 8 by 8 image written above, so the resolved path led to the real file.
    EXPECT_EQ(pkTexture->GetWidth(), 8u);
}
