// The engine's recursive lock: a recursive mutex with its owning thread and its depth.
#pragma once
#include "platform/Types.h"
#include <atomic>
#include <mutex>
#include <thread>

class NiCriticalSection
{
public:
    void Lock()
    {
        m_kMutex.lock();
        m_kOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        m_uiLockCount++;
    }
    void Unlock()
    {
        if (--m_uiLockCount == 0)
            m_kOwner.store(std::thread::id(), std::memory_order_relaxed);
        m_kMutex.unlock();
    }
    // The owner's id, or the empty id when nobody holds the lock.
    std::thread::id GetOwningThreadID() const { return m_kOwner.load(std::memory_order_relaxed); }
    // Meaningful only to the owning thread.
    ui32x GetCurrentLockCount() const { return m_uiLockCount; }

private:
    std::recursive_mutex m_kMutex;
    std::atomic<std::thread::id> m_kOwner{std::thread::id()};
    ui32x m_uiLockCount = 0;
};

// Holds a lock for one scope.
class NiCriticalSectionLock
{
public:
    explicit NiCriticalSectionLock(NiCriticalSection &_rkLock) : m_rkLock(_rkLock) { m_rkLock.Lock(); }
    ~NiCriticalSectionLock() { m_rkLock.Unlock(); }
    NiCriticalSectionLock(const NiCriticalSectionLock &) = delete;
    NiCriticalSectionLock &operator=(const NiCriticalSectionLock &) = delete;

private:
    NiCriticalSection &m_rkLock;
};
