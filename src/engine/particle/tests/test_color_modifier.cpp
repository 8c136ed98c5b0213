// The colour modifier: colours by relative age, clamped to the key range, and its link to
// the shared colour data through the stream.
#include "PSysTest.h"
#include "engine/animation/NiAnimationKey.h"
#include "engine/particle/NiPSysColorModifier.h"

namespace
{
// Keys at 0.2 (red) and 0.8 (blue), linear.
NiColorData *TwoColorKeys()
{
    typedef NiKeyFunctionTables NT;
    // The size of one linear colour key, used as the stride when GetKeyAt steps through an array
    // that is typed by its base class.
    ui8x ucSize = NT::KeySize(NiAnimationKey::COLORKEY, NiAnimationKey::LINKEY);
    NiAnimationKey *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NiAnimationKey::COLORKEY, NiAnimationKey::LINKEY)(2);
    NiColorKey *pkFirst = static_cast<NiColorKey *>(NiAnimationKey::GetKeyAt(pkKeys, 0, ucSize));
    NiColorKey *pkLast = static_cast<NiColorKey *>(NiAnimationKey::GetKeyAt(pkKeys, 1, ucSize));
    // Both keys stay inside 0 to 1, so relative ages below 0.2 and above 0.8 exist to test the
    // clamping.
    pkFirst->m_fTime = 0.2f;
    pkFirst->m_kColor = NiColorA(1, 0, 0, 1);
    pkLast->m_fTime = 0.8f;
    pkLast->m_kColor = NiColorA(0, 0, 1, 0);
    NiColorData *pkData = new NiColorData;
    pkData->SetAnim(pkKeys, 2, NiAnimationKey::LINKEY);
    return pkData;
}
} // namespace

TEST_F(PSysTest, ColoursFollowTheKeysByRelativeAge)
{
    struct Case
    {
        f32x m_fAge;
        NiColorA m_kColor;
    };
    NiParticleSystemPtr spSystem = NewSystem(8);
    NiPSysColorModifier *pkColor = new NiPSysColorModifier;
    pkColor->SetColorData(TwoColorKeys());
    spSystem->AddModifier(pkColor);
    // With the life span of 10 set below, the ages become relative ages 0, 0.2, 0.5, 0.8 and 2.
    // The middle one is (0.5 - 0.2) / (0.8 - 0.2) = 0.5 of the way from red to blue, which also
    // halves the alpha. The others sit on a key or beyond it and take that key's colour.
    const Case akCases[] = {{0.0f, NiColorA(1, 0, 0, 1)}, {2.0f, NiColorA(1, 0, 0, 1)}, {5.0f, NiColorA(0.5f, 0, 0.5f, 0.5f)},
                            {8.0f, NiColorA(0, 0, 1, 0)}, {20.0f, NiColorA(0, 0, 1, 0)}};
    for (const Case &rkCase : akCases)
    {
        ui16x us = AddAt(spSystem->GetPSysData(), NiPoint3());
        spSystem->GetPSysData()->GetParticleInfo()[us].m_fAge = rkCase.m_fAge;
        spSystem->GetPSysData()->GetParticleInfo()[us].m_fLifeSpan = 10.0f;
    }
    spSystem->UpdateSystem(0.0f);
    // Cases are matched to particles by slot, so this relies on AddAt filling an empty system in
    // order and on the particle of age 20 staying in its slot.
    for (ui16x us = 0; us < std::size(akCases); us++)
    {
        const NiColorA &rkC = spSystem->GetPSysData()->GetColors()[us];
        EXPECT_NEAR(rkC.r, akCases[us].m_kColor.r, 1e-5f) << us;
        EXPECT_NEAR(rkC.b, akCases[us].m_kColor.b, 1e-5f) << us;
        EXPECT_NEAR(rkC.a, akCases[us].m_kColor.a, 1e-5f) << us;
    }

    // Colour data without keys leaves the colours alone.
    pkColor->SetColorData(new NiColorData);
    // This grey has green in it, which no mix of the red and blue keys can give, so a write from
    // the former data would show.
    spSystem->GetPSysData()->GetColors()[0] = NiColorA(0.3f, 0.3f, 0.3f, 0.3f);
    spSystem->UpdateSystem(1.0f);
    EXPECT_EQ(spSystem->GetPSysData()->GetColors()[0], NiColorA(0.3f, 0.3f, 0.3f, 0.3f));
}

TEST_F(PSysTest, AColourModifierRoundTripsWithItsData)
{
    NiParticleSystemPtr spSystem = NewSystem(2);
    NiPSysColorModifier *pkColor = new NiPSysColorModifier;
    pkColor->SetName("colour");
    pkColor->SetColorData(TwoColorKeys());
    spSystem->AddModifier(pkColor);
    NiObjectPtr spLoaded = RoundTrip(spSystem, "psys_color_modifier.nif");
    NiParticleSystem *pkLoaded = NiDynamicCast<NiParticleSystem>(spLoaded);
    ASSERT_NE(pkLoaded, nullptr);
    // The name set before saving is what finds the modifier again, so a lost name fails here as
    // well as a lost modifier.
    NiPSysColorModifier *pkLoadedColor = NiDynamicCast<NiPSysColorModifier>(pkLoaded->GetModifierByName("colour"));
    ASSERT_NE(pkLoadedColor, nullptr);
    ASSERT_NE(pkLoadedColor->GetColorData(), nullptr);
    EXPECT_EQ(pkLoadedColor->GetColorData()->GetNumKeys(), 2u);
    // A clone shares the colour data.
    NiPointer<NiPSysColorModifier> spClone = static_cast<NiPSysColorModifier *>(pkColor->Clone());
    // Pointers are compared, not contents: a deep copy with equal keys would fail.
    EXPECT_EQ(spClone->GetColorData(), pkColor->GetColorData());
}
