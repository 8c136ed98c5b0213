// Fixtures of the particle tests: the engine started with the particle library, systems of
// a given capacity, a modifier that logs its calls, and stream round trips.
#pragma once
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiStream.h"
#include "engine/particle/NiPSysControllers.h"
#include "engine/particle/NiPSysEmitter.h"
#include "engine/particle/NiParticleLibrary.h"
#include "engine/particle/NiParticleSystem.h"
#include "platform/Plat_Random.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Logs "name:call" for each call it receives into a shared log.
class LogModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    LogModifier(const char *_pcName, ui32x _uiOrder, std::vector<std::string> *_pkLog) : NiPSysModifier(_pcName, _uiOrder), m_pkLog(_pkLog) {}
    bool Update(f32x _fTime, NiPSysData *_pkData) override
    {
        m_kUpdateTimes.push_back(_fTime);
        m_usActiveAtUpdate = _pkData->GetActiveVertexCount();
        Note("update");
        return true;
    }
    void InitializeNewParticle(NiPSysData *, ui16x _usIndex) override
    {
        m_kInitialized.push_back(_usIndex);
        Note("init");
    }
    void ResetModifier() override { Note("reset"); }
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override
    {
        LogModifier *pkClone = new LogModifier(nullptr, 0, m_pkLog);
        CopyMembers(pkClone, _rkCloning);
        return pkClone;
    }

    std::vector<f32x> m_kUpdateTimes;
    std::vector<ui16x> m_kInitialized;
    ui16x m_usActiveAtUpdate = 0;

private:
    void Note(const char *_pcCall)
    {
        if (m_pkLog)
            m_pkLog->push_back(std::string(GetName() ? GetName() : "?") + ":" + _pcCall);
    }
    std::vector<std::string> *m_pkLog;
};


// A system of that capacity with colours, no live particles, in world space or not.
inline NiParticleSystem *NewSystem(ui16x _usCapacity, bool _bWorldSpace = true, bool _bColors = true)
{
    return new NiParticleSystem(_usCapacity, new NiPoint3[_usCapacity], _bColors ? new NiColorA[_usCapacity] : nullptr, nullptr,
                                new NiParticleInfo[_usCapacity], _bWorldSpace);
}

// Adds a particle at that position and radius through the data's own slots (live after the
// next resolve); the slot.
inline ui16x AddAt(NiPSysData *_pkData, const NiPoint3 &_rkP, f32x _fRadius = 1.0f, f32x _fSize = 1.0f)
{
    ui16x us = _pkData->AddParticle();
    if (us != NiPSysData::INVALID_PARTICLE)
    {
        _pkData->GetVertices()[us] = _rkP;
        _pkData->GetRadii()[us] = _fRadius;
        _pkData->GetSizes()[us] = _fSize;
    }
    return us;
}

// Makes n particles live at once, at (i, 0, 0).
inline void MakeLive(NiPSysData *_pkData, ui16x _usCount)
{
    for (ui16x us = 0; us < _usCount; us++)
        AddAt(_pkData, NiPoint3(f32x(us), 0.0f, 0.0f));
    _pkData->ResolveAddedParticles();
}

// The generator's draws after a seed, computed here from its constants.
class KnownRand
{
public:
    explicit KnownRand(ui32x _uiSeed) : m_uiState(_uiSeed) {}
    i32x Next()
    {
        m_uiState = m_uiState * 214013u + 2531011u;
        return i32x((m_uiState >> 16) & 0x7FFF);
    }
    f32x Unit() { return f32x(Next()) * 3.0518509e-5f; }
    f32x Symmetric() { return f32x(Next()) * 6.1037019e-5f - 1.0f; }

private:
    ui32x m_uiState;
};

// A clone that keeps names, so that it can compare equal to its original.
template <class T>
NiPointer<T> ExactClone(T *_pkObject)
{
    NiCloningProcess kCloning;
    kCloning.m_eCopyType = NiCloningProcess::COPY_EXACT;
    return static_cast<T *>(_pkObject->CloneWithProcess(kCloning));
}

inline void DumpSeed(const std::string &_kName, const std::string &_kBytes)
{
    if (const char *pcDir = std::getenv("ZV_NIF_SEED_DIR"))
        std::ofstream(std::string(pcDir) + "/" + _kName, std::ios::binary) << _kBytes;
}

class PSysTest : public ::testing::Test
{
protected:
    void SetUp() override { NiInit(); }
    void TearDown() override { NiShutdown(); }

    static std::string Save(const std::vector<NiObject *> &_kObjects)
    {
        NiStream kStream;
        for (NiObject *pkObject : _kObjects)
            kStream.InsertObject(pkObject);
        char *pcBuffer = nullptr;
        ui32x uiSize = 0;
        EXPECT_TRUE(kStream.Save(pcBuffer, uiSize));
        std::string kBytes(pcBuffer ? pcBuffer : "", uiSize);
        delete[] pcBuffer;
        return kBytes;
    }
    static bool Load(NiStream &_rkStream, const std::string &_kBytes) { return _rkStream.Load(_kBytes.data(), ui32x(_kBytes.size())); }
    // Saves, loads back, checks IsEqual and a byte-identical second save; the loaded root.
    static NiObjectPtr RoundTrip(NiObject *_pkObject, const char *_pcSeed = nullptr)
    {
        std::string kBytes = Save({_pkObject});
        NiStream kStream;
        EXPECT_TRUE(Load(kStream, kBytes)) << kStream.GetLastErrorMessage();
        NiObjectPtr spLoaded = kStream.GetRootObjectCount() ? kStream.GetRootObjectAt(0) : nullptr;
        EXPECT_TRUE(_pkObject->IsEqual(spLoaded));
        if (spLoaded)
        {
            EXPECT_EQ(Save({spLoaded}), kBytes);
        }
        if (_pcSeed)
            DumpSeed(_pcSeed, kBytes);
        return spLoaded;
    }
};
