// The bound update modifier: empty systems, all particles at once, automatic subsets and
// the one-particle bound.
#include "PSysTest.h"
#include <cmath>

namespace
{
// The bound update of a system with these live particles (radius, size per particle).
struct BoundFixture
{
    NiParticleSystemPtr m_spSystem;
    NiPointer<NiPSysBoundUpdateModifier> m_spBound;
    BoundFixture(ui16x _usCapacity, i16x _sSkip)
        : m_spSystem(NewSystem(_usCapacity)), m_spBound(new NiPSysBoundUpdateModifier("bound", _sSkip))
    {
        m_spSystem->AddModifier(m_spBound);
    }
    NiPSysData *Data() const { return m_spSystem->GetPSysData(); }
};

bool Encloses(const NiBound &_rkOuter, const NiPoint3 &_rkP, f32x _fR)
{
    return (_rkP - _rkOuter.GetCenter()).Length() + _fR <= _rkOuter.GetRadius() * 1.0001f + 1e-5f;
}
} // namespace

TEST_F(PSysTest, BoundOfNoParticlesIsEmpty)
{
    BoundFixture kFix(10, 1);
    kFix.Data()->SetBound(NiBound(NiPoint3(5, 5, 5), 3));
    kFix.m_spSystem->UpdateSystem(0.0f);
    EXPECT_EQ(kFix.Data()->GetBound(), NiBound(NiPoint3(0, 0, 0), 0));
    EXPECT_EQ(kFix.m_spBound->GetUpdateIndex(), 0);
}

TEST_F(PSysTest, BoundOfOneParticleIsItsBoxsHalfDiagonal)
{
    BoundFixture kFix(4, 1);
    AddAt(kFix.Data(), NiPoint3(1, 2, 3), 2.0f, 0.5f);
    kFix.m_spSystem->UpdateSystem(0.0f);
    EXPECT_EQ(kFix.Data()->GetBound().GetCenter(), NiPoint3(1, 2, 3));
    EXPECT_FLOAT_EQ(kFix.Data()->GetBound().GetRadius(), std::sqrt(3.0f));
    EXPECT_EQ(kFix.m_spBound->GetOrder(), 7000u);
}

TEST_F(PSysTest, BoundWithSkipOneIsTheBoxAroundEveryParticle)
{
    BoundFixture kFix(8, 1);
    AddAt(kFix.Data(), NiPoint3(0, 0, 0), 1.0f, 1.0f);
    AddAt(kFix.Data(), NiPoint3(10, 0, 0), 2.0f, 0.5f);
    AddAt(kFix.Data(), NiPoint3(0, -4, 2), 3.0f, 1.0f);
    kFix.m_spSystem->UpdateSystem(0.0f);
    // x in [-3, 11], y in [-7, 1], z in [-1, 5].
    const NiBound &rkBound = kFix.Data()->GetBound();
    EXPECT_EQ(rkBound.GetCenter(), NiPoint3(4, -3, 2));
    EXPECT_FLOAT_EQ(rkBound.GetRadius(), 0.5f * std::sqrt(14.0f * 14.0f + 8.0f * 8.0f + 6.0f * 6.0f));
}

TEST_F(PSysTest, BoundWithAutomaticSkipMeasuresOneSubsetPerUpdate)
{
    BoundFixture kFix(100, -1);
    MakeLive(kFix.Data(), 99);
    AddAt(kFix.Data(), NiPoint3(0, 0, 0));
    // Particles at (i, 0, 0) but the last at the origin; the capacity gives 3 subsets, and
    // 100 live ones use all 3.
    kFix.m_spSystem->UpdateSystem(0.0f);
    EXPECT_EQ(kFix.m_spBound->GetUpdateSkip(), 3);
    ASSERT_EQ(kFix.m_spBound->GetSubsetBoundCount(), 3u);
    // Subset 0: particles 0, 3, ..., 96 and 99, each of radius 1: x in [-1, 97].
    EXPECT_FLOAT_EQ(kFix.m_spBound->GetSubsetBound(0).GetRadius(), 0.5f * std::sqrt(98.0f * 98.0f + 8.0f));
    EXPECT_EQ(kFix.m_spBound->GetUpdateIndex(), 1);
    kFix.m_spSystem->UpdateSystem(1.0f);
    // Subset 1: particles 1, 4, ..., 97 grown by their radius, with particle 0 as a point:
    // x in [0, 98].
    EXPECT_EQ(kFix.m_spBound->GetSubsetBound(1).GetCenter(), NiPoint3(49, 0, 0));
    kFix.m_spSystem->UpdateSystem(2.0f);
    EXPECT_EQ(kFix.m_spBound->GetUpdateIndex(), 0);
    const NiBound &rkWhole = kFix.Data()->GetBound();
    for (ui32x ui = 0; ui < 3; ui++)
    {
        const NiBound &rkSubset = kFix.m_spBound->GetSubsetBound(ui);
        EXPECT_TRUE(Encloses(rkWhole, rkSubset.GetCenter(), rkSubset.GetRadius())) << ui;
    }
    for (ui16x us = 0; us < 100; us++)
        EXPECT_TRUE(Encloses(rkWhole, kFix.Data()->GetVertices()[us], 1.0f)) << us;

    // With 20 live particles only one subset is in use: the others are cleared.
    kFix.m_spSystem->UpdateSystem(3.0f);
    for (ui16x us = 0; us < 80; us++)
        kFix.Data()->RemoveParticle(0);
    kFix.m_spSystem->UpdateSystem(4.0f);
    EXPECT_EQ(kFix.m_spBound->GetSubsetBound(1), NiBound(NiPoint3(0, 0, 0), 0));
    EXPECT_EQ(kFix.m_spBound->GetSubsetBound(2), NiBound(NiPoint3(0, 0, 0), 0));
    EXPECT_EQ(kFix.m_spBound->GetUpdateIndex(), 0);
}

TEST_F(PSysTest, ABoundModifierFromTheCreateFunctionUpdatesSafely)
{
    NiPointer<NiPSysBoundUpdateModifier> spBound = static_cast<NiPSysBoundUpdateModifier *>(NiPSysBoundUpdateModifier::CreateObject());
    EXPECT_EQ(spBound->GetUpdateSkip(), 0);
    EXPECT_EQ(spBound->GetOrder(), 0u);
    NiParticleSystemPtr spSystem = NewSystem(4);
    spSystem->AddModifier(spBound);
    AddAt(spSystem->GetPSysData(), NiPoint3(1, 1, 1), 0.0f);
    spSystem->UpdateSystem(0.0f);
    // A zero-size particle alone: its extent is its radius times its size.
    EXPECT_EQ(spSystem->GetPSysData()->GetBound(), NiBound(NiPoint3(1, 1, 1), 0));
    // A smaller skip afterwards leaves no index beyond the bounds.
    spBound->SetUpdateSkip(5);
    spSystem->UpdateSystem(1.0f);
    spBound->SetUpdateSkip(1);
    spSystem->UpdateSystem(2.0f);
    EXPECT_EQ(spBound->GetUpdateIndex(), 0);
}
