// A system whose particles the force, field and collider tests place by hand, with a scene
// object that places the force.
#pragma once
#include "PSysTest.h"

struct ForceFixture
{
    NiNodePtr m_spRoot = new NiNode;
    NiNodePtr m_spObject = new NiNode;
    NiParticleSystemPtr m_spSystem = NewSystem(16);

    ForceFixture()
    {
        m_spRoot->AttachChild(m_spObject);
        m_spRoot->AttachChild(m_spSystem);
        m_spObject->SetName("force object");
        m_spSystem->SetName("system");
        m_spRoot->Update(0.0f);
    }
    NiPSysData *Data() const { return m_spSystem->GetPSysData(); }
    NiParticleInfo &Info(ui16x _us) const { return Data()->GetParticleInfo()[_us]; }
    NiPoint3 &Position(ui16x _us) const { return Data()->GetVertices()[_us]; }
    // A live particle there with that velocity, last updated at that time.
    ui16x Add(const NiPoint3 &_rkP, const NiPoint3 &_rkV = NiPoint3(0, 0, 0), f32x _fLastUpdate = 0.0f)
    {
        ui16x us = AddAt(Data(), _rkP);
        Info(us).m_kVelocity = _rkV;
        Info(us).m_fLastUpdate = _fLastUpdate;
        Data()->ResolveAddedParticles();
        return us;
    }
    void Place(const NiPoint3 &_rkAt, const NiMatrix3 &_rkRotate = NiMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1), f32x _fScale = 1.0f)
    {
        m_spObject->SetTranslate(_rkAt);
        m_spObject->SetRotate(_rkRotate);
        m_spObject->SetScale(_fScale);
        m_spRoot->Update(0.0f);
    }
};

inline void ExpectPoint(const NiPoint3 &_rkA, const NiPoint3 &_rkB, f32x _fTolerance = 1e-5f)
{
    EXPECT_NEAR(_rkA.x, _rkB.x, _fTolerance);
    EXPECT_NEAR(_rkA.y, _rkB.y, _fTolerance);
    EXPECT_NEAR(_rkA.z, _rkB.z, _fTolerance);
}

