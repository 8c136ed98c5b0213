// The particle system's data: the sprite arrays of NiParticlesData plus one simulation
// record per slot, with particles added during an update kept apart until the next one.
#pragma once
#include "engine/main/NiParticles.h"

struct NiParticleInfo
{
    NiPoint3 m_kVelocity = NiPoint3(0.0f, 0.0f, 0.0f);
    NiPoint3 m_kRotationAxis = NiPoint3(1.0f, 0.0f, 0.0f);
    f32x m_fAge = 0.0f;
    f32x m_fLifeSpan = 0.0f;
    f32x m_fLastUpdate = 0.0f;
    ui16x m_usGeneration = 0;
    ui16x m_usCode = 0;

    static constexpr ui32x STREAM_SIZE = 40;
    void LoadBinary(NiStream &_rkStream);
    void SaveBinary(NiStream &_rkStream) const;
    bool operator==(const NiParticleInfo &_rkOther) const;
};

class NiPSysData : public NiParticlesData
{
    NiDeclareRTTI;

public:
    static constexpr ui16x INVALID_PARTICLE = 0xFFFF;

    NiPSysData();
    // Takes every array over; no particle is live.
    NiPSysData(ui16x _usMaxNumParticles, NiPoint3 *_pkVertex, NiColorA *_pkColor, NiQuaternion *_pkRotations, NiParticleInfo *_pkInfo);
    ~NiPSysData() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiPSysData; }

    // The dead slot's info follows the particle moved into it.
    void RemoveParticle(ui16x _usIndex) override;
    // The added particles become live, filling any holes that removals left.
    virtual void ResolveAddedParticles();
    // A slot for a new particle (live from the next resolve), or INVALID_PARTICLE when full.
    ui16x AddParticle();

    NiParticleInfo *GetParticleInfo() const { return m_pkParticleInfo; }
    ui16x GetNumAddedParticles() const { return m_usNumAddedParticles; }
    ui16x GetAddedParticlesBase() const { return m_usAddedParticlesBase; }
    void ClearAddedParticles()
    {
        m_usNumAddedParticles = 0;
        m_usAddedParticlesBase = 0;
    }

protected:
    void CopyMembers(NiPSysData *_pkClone, NiCloningProcess &_rkCloning);

    NiParticleInfo *m_pkParticleInfo;
    ui16x m_usNumAddedParticles;
    ui16x m_usAddedParticlesBase;
};

typedef NiPointer<NiPSysData> NiPSysDataPtr;
