// Doubly linked list whose nodes (next, previous, element) come from the shared node pool.
// The element is a plain pointer or value, or a smart pointer (NiTPointerList<NiPointer<T>>),
// in which case the list holds a reference on each element.
#pragma once
#include "engine/main/NiNodePool.h"
#include "platform/Types.h"
#include <new>
#include <utility>

typedef void *NiTListIterator;

template <class T>
class NiTPointerList
{
public:
    NiTPointerList() = default;
    virtual ~NiTPointerList() { RemoveAll(); }

    NiTPointerList(const NiTPointerList &) = delete;
    NiTPointerList &operator=(const NiTPointerList &) = delete;

    ui32x GetSize() const { return m_uiCount; }
    bool IsEmpty() const { return m_uiCount == 0; }

    NiTListIterator AddHead(const T &_rElement) { return InsertBefore(m_pkHead, _rElement); }
    NiTListIterator AddTail(const T &_rElement) { return InsertAfter(m_pkTail, _rElement); }

    // A null position inserts at the head.
    NiTListIterator InsertBefore(NiTListIterator _kPos, const T &_rElement)
    {
        Node *pkAt = static_cast<Node *>(_kPos);
        Node *pkNode = NewNode(_rElement);
        if (!pkAt)
            pkAt = m_pkHead;
        pkNode->m_pkNext = pkAt;
        pkNode->m_pkPrev = pkAt ? pkAt->m_pkPrev : nullptr;
        Link(pkNode);
        return pkNode;
    }
    // A null position inserts at the tail.
    NiTListIterator InsertAfter(NiTListIterator _kPos, const T &_rElement)
    {
        Node *pkAt = static_cast<Node *>(_kPos);
        Node *pkNode = NewNode(_rElement);
        if (!pkAt)
            pkAt = m_pkTail;
        pkNode->m_pkPrev = pkAt;
        pkNode->m_pkNext = pkAt ? pkAt->m_pkNext : nullptr;
        Link(pkNode);
        return pkNode;
    }

    // The element (and, for smart pointers, its reference) goes to the caller.
    T RemoveHead() { return m_pkHead ? Take(m_pkHead) : T(); }
    T RemoveTail() { return m_pkTail ? Take(m_pkTail) : T(); }

    // Unlinks the node at the position and returns the next position.
    NiTListIterator RemovePos(NiTListIterator _kPos)
    {
        Node *pkNode = static_cast<Node *>(_kPos);
        if (!pkNode)
            return nullptr;
        Node *pkNext = pkNode->m_pkNext;
        Take(pkNode);
        return pkNext;
    }

    // Unlinks the first node holding the element; returns the element either way.
    T Remove(const T &_rElement)
    {
        Node *pkNode = static_cast<Node *>(FindPos(_rElement));
        return pkNode ? Take(pkNode) : _rElement;
    }

    void RemoveAll()
    {
        while (m_pkHead)
            Take(m_pkHead);
    }

    NiTListIterator FindPos(const T &_rElement, NiTListIterator _kStart = nullptr) const
    {
        for (Node *pkNode = _kStart ? static_cast<Node *>(_kStart) : m_pkHead; pkNode; pkNode = pkNode->m_pkNext)
        {
            if (pkNode->m_kElement == _rElement)
                return pkNode;
        }
        return nullptr;
    }

    NiTListIterator GetHeadPos() const { return m_pkHead; }
    NiTListIterator GetTailPos() const { return m_pkTail; }
    NiTListIterator GetNextPos(NiTListIterator _kPos) const { return _kPos ? static_cast<Node *>(_kPos)->m_pkNext : nullptr; }
    NiTListIterator GetPrevPos(NiTListIterator _kPos) const { return _kPos ? static_cast<Node *>(_kPos)->m_pkPrev : nullptr; }
    const T &Get(NiTListIterator _kPos) const { return static_cast<Node *>(_kPos)->m_kElement; }
    T GetHead() const { return m_pkHead ? m_pkHead->m_kElement : T(); }
    T GetTail() const { return m_pkTail ? m_pkTail->m_kElement : T(); }
    // The element at the position; the position moves on (to the next or the previous node).
    T GetNext(NiTListIterator &_rkPos) const
    {
        Node *pkNode = static_cast<Node *>(_rkPos);
        _rkPos = pkNode->m_pkNext;
        return pkNode->m_kElement;
    }
    T GetPrev(NiTListIterator &_rkPos) const
    {
        Node *pkNode = static_cast<Node *>(_rkPos);
        _rkPos = pkNode->m_pkPrev;
        return pkNode->m_kElement;
    }

private:
    struct Node
    {
        Node *m_pkNext;
        Node *m_pkPrev;
        T m_kElement;
    };
    static_assert(sizeof(Node) <= sizeof(NiPoolNode), "a list element must fit in one pooled node");

    static Node *NewNode(const T &_rElement)
    {
        void *pv = NiNodePool::TakeNode();
        return new (pv) Node{nullptr, nullptr, _rElement};
    }

    void Link(Node *_pkNode)
    {
        if (_pkNode->m_pkPrev)
            _pkNode->m_pkPrev->m_pkNext = _pkNode;
        else
            m_pkHead = _pkNode;
        if (_pkNode->m_pkNext)
            _pkNode->m_pkNext->m_pkPrev = _pkNode;
        else
            m_pkTail = _pkNode;
        m_uiCount++;
    }

    T Take(Node *_pkNode)
    {
        if (_pkNode->m_pkPrev)
            _pkNode->m_pkPrev->m_pkNext = _pkNode->m_pkNext;
        else
            m_pkHead = _pkNode->m_pkNext;
        if (_pkNode->m_pkNext)
            _pkNode->m_pkNext->m_pkPrev = _pkNode->m_pkPrev;
        else
            m_pkTail = _pkNode->m_pkPrev;
        m_uiCount--;
        T kElement = std::move(_pkNode->m_kElement);
        _pkNode->~Node();
        NiNodePool::ReturnNode(reinterpret_cast<NiPoolNode *>(_pkNode));
        return kElement;
    }

    Node *m_pkHead = nullptr;
    Node *m_pkTail = nullptr;
    ui32x m_uiCount = 0;
};
