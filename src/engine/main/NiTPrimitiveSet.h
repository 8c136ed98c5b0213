// A plain growable set of small values (no virtual table): read back in insertion order.
#pragma once
#include "platform/Types.h"
#include <cstring>

template <class T>
class NiTPrimitiveSet
{
public:
    explicit NiTPrimitiveSet(ui32x _uiInitialSize = 0) : m_pBase(nullptr), m_uiAlloced(0), m_uiUsed(0)
    {
        if (_uiInitialSize)
            Realloc(_uiInitialSize);
    }
    ~NiTPrimitiveSet() { delete[] m_pBase; }

    NiTPrimitiveSet(const NiTPrimitiveSet &) = delete;
    NiTPrimitiveSet &operator=(const NiTPrimitiveSet &) = delete;

    ui32x GetSize() const { return m_uiUsed; }
    ui32x GetAllocatedSize() const { return m_uiAlloced; }
    T GetAt(ui32x _uiIndex) const { return m_pBase[_uiIndex]; }
    T *GetBase() { return m_pBase; }

    // Appends, doubling the allocation (from 1) when full. Returns the index.
    ui32x Add(T _value)
    {
        if (m_uiUsed == m_uiAlloced)
            Realloc(m_uiAlloced ? m_uiAlloced * 2 : 1);
        m_pBase[m_uiUsed] = _value;
        return m_uiUsed++;
    }

    // The index of the first equal value, or -1.
    i32x Find(T _value) const
    {
        for (ui32x ui = 0; ui < m_uiUsed; ui++)
        {
            if (m_pBase[ui] == _value)
                return i32x(ui);
        }
        return -1;
    }

    void RemoveAll() { m_uiUsed = 0; }

    // Values beyond a smaller allocation are dropped.
    void Realloc(ui32x _uiSize)
    {
        if (_uiSize == m_uiAlloced)
            return;
        T *pNew = _uiSize ? new T[_uiSize]() : nullptr;
        if (m_uiUsed > _uiSize)
            m_uiUsed = _uiSize;
        if (m_uiUsed)
            std::memcpy(pNew, m_pBase, m_uiUsed * sizeof(T));
        delete[] m_pBase;
        m_pBase = pNew;
        m_uiAlloced = _uiSize;
    }

private:
    T *m_pBase;
    ui32x m_uiAlloced;
    ui32x m_uiUsed;
};
