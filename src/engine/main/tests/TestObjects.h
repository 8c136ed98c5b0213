// Small engine classes for the tests: one without members, one that counts its destructions
// and copies itself when cloned.
#pragma once
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiObject.h"
#include <atomic>

class TestBare : public NiObject
{
    NiDeclareRTTI;
};

class TestOtherBare : public NiObject
{
    NiDeclareRTTI;
};

class TestCounted : public NiObject
{
    NiDeclareRTTI;

public:
    explicit TestCounted(std::atomic<i32x> *_piDestroyed = nullptr) : m_piDestroyed(_piDestroyed) {}
    ~TestCounted() override
    {
        if (m_piDestroyed)
            m_piDestroyed->fetch_add(1);
    }
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override
    {
        TestCounted *pkClone = new TestCounted(m_piDestroyed);
        CopyMembers(pkClone, _rkCloning);
        pkClone->m_iValue = m_iValue;
        return pkClone;
    }

    std::atomic<i32x> *m_piDestroyed;
    i32x m_iValue = 0;
    NiPointer<TestCounted> m_spChild;
};

class TestDerivedCounted : public TestCounted
{
    NiDeclareRTTI;
};
