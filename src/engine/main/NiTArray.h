// Growable arrays with holes: NiTArray of plain values (pointers) and NiTObjectArray of smart
// pointers. The size is a high-water mark, one past the last slot ever used; slots below it
// may be empty (null), and the used count tells how many are not.
#pragma once
#include "engine/main/NiPointer.h"
#include "platform/Types.h"
#include <utility>

template <class T>
class NiTArray
{
public:
    explicit NiTArray(ui32x _uiCapacity = 0, ui32x _uiGrowBy = 1)
        : m_pBase(nullptr), m_uiCapacity(_uiCapacity), m_uiSize(0), m_uiUsed(0), m_uiGrowBy(_uiGrowBy)
    {
        if (m_uiCapacity)
            m_pBase = new T[m_uiCapacity]();
    }
    virtual ~NiTArray() { delete[] m_pBase; }

    NiTArray(const NiTArray &) = delete;
    NiTArray &operator=(const NiTArray &) = delete;

    ui32x GetSize() const { return m_uiSize; }
    ui32x GetUsedCount() const { return m_uiUsed; }
    ui32x GetEffectiveSize() const { return m_uiUsed; }
    ui32x GetCapacity() const { return m_uiCapacity; }
    ui32x GetAllocatedSize() const { return m_uiCapacity; }
    ui32x GetGrowBy() const { return m_uiGrowBy; }
    void SetGrowBy(ui32x _uiGrowBy) { m_uiGrowBy = _uiGrowBy; }
    T *GetBase() { return m_pBase; }
    const T *GetBase() const { return m_pBase; }

    // Empty (null) at or beyond the capacity.
    T GetAt(ui32x _uiIndex) const { return _uiIndex < m_uiCapacity ? m_pBase[_uiIndex] : T(); }

    // Changes the capacity; slots dropped from the end are emptied and uncounted first.
    void SetSize(ui32x _uiCapacity)
    {
        if (_uiCapacity == m_uiCapacity)
            return;
        if (_uiCapacity < m_uiSize)
        {
            for (ui32x ui = _uiCapacity; ui < m_uiSize; ui++)
            {
                if (m_pBase[ui] != T())
                {
                    m_pBase[ui] = T();
                    m_uiUsed--;
                }
            }
            m_uiSize = _uiCapacity;
        }
        T *pNew = _uiCapacity ? new T[_uiCapacity]() : nullptr;
        for (ui32x ui = 0; ui < m_uiSize; ui++)
            pNew[ui] = std::move(m_pBase[ui]);
        delete[] m_pBase;
        m_pBase = pNew;
        m_uiCapacity = _uiCapacity;
    }

    // An index at or beyond the capacity is ignored. Returns the index.
    ui32x SetAt(ui32x _uiIndex, const T &_rElement)
    {
        if (_uiIndex >= m_uiCapacity)
            return _uiIndex;
        bool bNew = _rElement != T();
        if (_uiIndex >= m_uiSize)
        {
            m_uiSize = _uiIndex + 1;
            if (bNew)
                m_uiUsed++;
        }
        else
        {
            bool bOld = m_pBase[_uiIndex] != T();
            if (!bOld && bNew)
                m_uiUsed++;
            else if (bOld && !bNew)
                m_uiUsed--;
        }
        m_pBase[_uiIndex] = _rElement;
        return _uiIndex;
    }

    // Appends at the high-water size, growing by the grow-by step when full.
    ui32x Add(const T &_rElement)
    {
        if (m_uiSize >= m_uiCapacity)
            SetSize(m_uiSize + (m_uiGrowBy ? m_uiGrowBy : 1));
        return SetAt(m_uiSize, _rElement);
    }

    // A null element changes nothing and gives -1.
    ui32x AddFirstEmpty(const T &_rElement)
    {
        if (_rElement == T())
            return ui32x(-1);
        for (ui32x ui = 0; ui < m_uiSize; ui++)
        {
            if (m_pBase[ui] == T())
                return SetAt(ui, _rElement);
        }
        return Add(_rElement);
    }

    // Takes the element out; the size drops when it was the last slot.
    T RemoveAt(ui32x _uiIndex)
    {
        if (_uiIndex >= m_uiSize)
            return T();
        T element = std::move(m_pBase[_uiIndex]);
        m_pBase[_uiIndex] = T();
        if (element != T())
            m_uiUsed--;
        if (_uiIndex == m_uiSize - 1)
            m_uiSize--;
        return element;
    }

    void RemoveAll()
    {
        for (ui32x ui = 0; ui < m_uiSize; ui++)
            m_pBase[ui] = T();
        m_uiSize = 0;
        m_uiUsed = 0;
    }

    // Moves the non-empty slots down in order, so that size equals the used count.
    void Compact()
    {
        ui32x uiTo = 0;
        for (ui32x ui = 0; ui < m_uiSize; ui++)
        {
            if (m_pBase[ui] != T())
            {
                if (ui != uiTo)
                {
                    m_pBase[uiTo] = std::move(m_pBase[ui]);
                    m_pBase[ui] = T();
                }
                uiTo++;
            }
        }
        m_uiSize = uiTo;
    }

protected:
    T *m_pBase;
    ui32x m_uiCapacity;
    ui32x m_uiSize;
    ui32x m_uiUsed;
    ui32x m_uiGrowBy;
};

// Counted elements: storing takes a reference, emptying a slot releases one.
template <class T>
class NiTObjectArray : public NiTArray<NiPointer<T>>
{
public:
    explicit NiTObjectArray(ui32x _uiCapacity = 0, ui32x _uiGrowBy = 1) : NiTArray<NiPointer<T>>(_uiCapacity, _uiGrowBy) {}
};
