// The engine's smart pointer: holds one reference on a reference-counted object (or none).
#pragma once
#include <cstddef>
#include <utility>

template <class T>
class NiPointer
{
public:
    NiPointer(T *_pkObject = nullptr) : m_pObject(_pkObject)
    {
        if (m_pObject)
            m_pObject->AddReference();
    }
    NiPointer(const NiPointer &_rkOther) : NiPointer(_rkOther.m_pObject) {}
    template <class U>
    NiPointer(const NiPointer<U> &_rkOther) : NiPointer(static_cast<T *>(_rkOther.GetRaw()))
    {
    }
    NiPointer(NiPointer &&_rkOther) noexcept : m_pObject(_rkOther.m_pObject) { _rkOther.m_pObject = nullptr; }
    ~NiPointer()
    {
        if (m_pObject)
            m_pObject->DropReference();
    }

    // The new object's reference is taken before the old one is dropped, so an object that
    // only the old one keeps alive survives being assigned.
    NiPointer &AssignRaw(T *_pkObject)
    {
        if (_pkObject != m_pObject)
        {
            if (_pkObject)
                _pkObject->AddReference();
            T *pkOld = m_pObject;
            m_pObject = _pkObject;
            if (pkOld)
                pkOld->DropReference();
        }
        return *this;
    }
    NiPointer &operator=(T *_pkObject) { return AssignRaw(_pkObject); }
    NiPointer &operator=(const NiPointer &_rkOther) { return AssignRaw(_rkOther.m_pObject); }
    NiPointer &operator=(NiPointer &&_rkOther) noexcept
    {
        if (this != &_rkOther)
        {
            T *pkOld = m_pObject;
            m_pObject = _rkOther.m_pObject;
            _rkOther.m_pObject = nullptr;
            if (pkOld)
                pkOld->DropReference();
        }
        return *this;
    }

    T *GetRaw() const { return m_pObject; }
    operator T *() const { return m_pObject; }
    T &operator*() const { return *m_pObject; }
    T *operator->() const { return m_pObject; }

    bool operator==(T *_pkObject) const { return m_pObject == _pkObject; }
    bool operator!=(T *_pkObject) const { return m_pObject != _pkObject; }
    bool operator==(const NiPointer &_rkOther) const { return m_pObject == _rkOther.m_pObject; }
    bool operator!=(const NiPointer &_rkOther) const { return m_pObject != _rkOther.m_pObject; }
    bool operator==(std::nullptr_t) const { return m_pObject == nullptr; }
    bool operator!=(std::nullptr_t) const { return m_pObject != nullptr; }

private:
    T *m_pObject;
};

// Smart-pointer name for a class, as the engine declares them: NiSmartPointer(NiNode) gives NiNodePtr.
#define NiSmartPointer(classname) \
    class classname;              \
    typedef NiPointer<classname> classname##Ptr
