// Hash maps of the engine: a bucket array of singly linked nodes {next, key, value}.
// NiTMapBase holds the buckets and the operations; the variants choose the hash, the key
// equality and where nodes come from (heap, or the shared node pool):
//   NiTMap / NiTPointerMap             integer or pointer keys, key modulo the bucket count
//   NiTStringMap / NiTStringPointerMap string keys, h = h * 33 + signed byte, keys optionally copied
// Iteration runs bucket by bucket from bucket 0, each bucket from its head.
#pragma once
#include "engine/main/NiNodePool.h"
#include "platform/Types.h"
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

typedef void *NiTMapIterator;

template <class TKEY, class TVAL>
struct NiTMapItem
{
    NiTMapItem *m_pkNext;
    TKEY m_key;
    TVAL m_val;
};

template <class TKEY, class TVAL>
class NiTMapBase
{
public:
    typedef NiTMapItem<TKEY, TVAL> Item;

    explicit NiTMapBase(ui32x _uiHashSize = 37) : m_uiHashSize(_uiHashSize ? _uiHashSize : 1), m_uiCount(0)
    {
        m_ppkHashTable = new Item *[m_uiHashSize]();
    }
    // Variants empty the map in their own destructors, where their node operations still apply.
    virtual ~NiTMapBase() { delete[] m_ppkHashTable; }

    NiTMapBase(const NiTMapBase &) = delete;
    NiTMapBase &operator=(const NiTMapBase &) = delete;

    ui32x GetCount() const { return m_uiCount; }
    bool IsEmpty() const { return m_uiCount == 0; }
    ui32x GetHashTableSize() const { return m_uiHashSize; }

    // Replaces the value of an equal key (the old value cleared first) or puts a new node at
    // the head of its bucket. Returns the entry count.
    ui32x SetAt(TKEY _key, const TVAL &_rVal)
    {
        ui32x uiBucket = HashOfKey(_key);
        for (Item *pkItem = m_ppkHashTable[uiBucket]; pkItem; pkItem = pkItem->m_pkNext)
        {
            if (KeysMatch(pkItem->m_key, _key))
            {
                ClearValue(pkItem);
                pkItem->m_val = _rVal;
                return m_uiCount;
            }
        }
        Item *pkItem = NewNode();
        SetValue(pkItem, _key, _rVal);
        pkItem->m_pkNext = m_ppkHashTable[uiBucket];
        m_ppkHashTable[uiBucket] = pkItem;
        return ++m_uiCount;
    }

    // The out value is left untouched when the key is absent.
    bool GetAt(TKEY _key, TVAL &_rVal) const
    {
        for (Item *pkItem = m_ppkHashTable[HashOfKey(_key)]; pkItem; pkItem = pkItem->m_pkNext)
        {
            if (KeysMatch(pkItem->m_key, _key))
            {
                _rVal = pkItem->m_val;
                return true;
            }
        }
        return false;
    }

    bool RemoveAt(TKEY _key)
    {
        ui32x uiBucket = HashOfKey(_key);
        Item *pkPrev = nullptr;
        for (Item *pkItem = m_ppkHashTable[uiBucket]; pkItem; pkPrev = pkItem, pkItem = pkItem->m_pkNext)
        {
            if (KeysMatch(pkItem->m_key, _key))
            {
                if (pkPrev)
                    pkPrev->m_pkNext = pkItem->m_pkNext;
                else
                    m_ppkHashTable[uiBucket] = pkItem->m_pkNext;
                ClearValue(pkItem);
                DeleteNode(pkItem);
                m_uiCount--;
                return true;
            }
        }
        return false;
    }

    void RemoveAll()
    {
        for (ui32x ui = 0; ui < m_uiHashSize; ui++)
        {
            while (Item *pkItem = m_ppkHashTable[ui])
            {
                m_ppkHashTable[ui] = pkItem->m_pkNext;
                ClearValue(pkItem);
                DeleteNode(pkItem);
            }
        }
        m_uiCount = 0;
    }

    // The first node of the lowest-numbered non-empty bucket, or null.
    NiTMapIterator GetFirstPos() const
    {
        for (ui32x ui = 0; ui < m_uiHashSize; ui++)
        {
            if (m_ppkHashTable[ui])
                return m_ppkHashTable[ui];
        }
        return nullptr;
    }

    // The key and value at the position; the position moves to the next node of the bucket,
    // else to the head of the next non-empty bucket (found by hashing the key again), else null.
    void GetNext(NiTMapIterator &_rkPos, TKEY &_rKey, TVAL &_rVal) const
    {
        Item *pkItem = static_cast<Item *>(_rkPos);
        _rKey = pkItem->m_key;
        _rVal = pkItem->m_val;
        if (pkItem->m_pkNext)
        {
            _rkPos = pkItem->m_pkNext;
            return;
        }
        for (ui32x ui = HashOfKey(pkItem->m_key) + 1; ui < m_uiHashSize; ui++)
        {
            if (m_ppkHashTable[ui])
            {
                _rkPos = m_ppkHashTable[ui];
                return;
            }
        }
        _rkPos = nullptr;
    }

protected:
    virtual ui32x HashOfKey(TKEY _key) const = 0;
    virtual bool KeysMatch(TKEY _key1, TKEY _key2) const = 0;
    virtual void SetValue(Item *_pkItem, TKEY _key, const TVAL &_rVal)
    {
        _pkItem->m_key = _key;
        _pkItem->m_val = _rVal;
    }
    virtual void ClearValue(Item *_pkItem) { _pkItem->m_val = TVAL(); }
    virtual Item *NewNode() = 0;
    virtual void DeleteNode(Item *_pkItem) = 0;

    ui32x m_uiHashSize;
    Item **m_ppkHashTable;
    ui32x m_uiCount;
};

// Integer or pointer key as the unsigned number it hashes by.
template <class TKEY>
inline uintptr_t NiTMapKeyNumber(TKEY _key)
{
    if constexpr (std::is_pointer_v<TKEY>)
        return reinterpret_cast<uintptr_t>(_key);
    else if constexpr (std::is_enum_v<TKEY>)
        return static_cast<uintptr_t>(static_cast<ui32x>(_key));
    else
        return static_cast<uintptr_t>(static_cast<std::make_unsigned_t<TKEY>>(_key));
}

template <class TKEY, class TVAL>
class NiTMap : public NiTMapBase<TKEY, TVAL>
{
public:
    typedef typename NiTMapBase<TKEY, TVAL>::Item Item;
    explicit NiTMap(ui32x _uiHashSize = 37) : NiTMapBase<TKEY, TVAL>(_uiHashSize) {}
    ~NiTMap() override { this->RemoveAll(); }

protected:
    ui32x HashOfKey(TKEY _key) const override { return ui32x(NiTMapKeyNumber(_key) % this->m_uiHashSize); }
    bool KeysMatch(TKEY _key1, TKEY _key2) const override { return _key1 == _key2; }
    Item *NewNode() override { return new Item{nullptr, TKEY(), TVAL()}; }
    void DeleteNode(Item *_pkItem) override { delete _pkItem; }
};

// Nodes from the shared pool: key and value must fit beside the link in three words.
template <class TKEY, class TVAL>
class NiTPointerMap : public NiTMap<TKEY, TVAL>
{
public:
    typedef typename NiTMapBase<TKEY, TVAL>::Item Item;
    static_assert(sizeof(Item) <= sizeof(NiPoolNode), "a pooled map node must fit in one pooled node");
    explicit NiTPointerMap(ui32x _uiHashSize = 37) : NiTMap<TKEY, TVAL>(_uiHashSize) {}
    ~NiTPointerMap() override { this->RemoveAll(); }

protected:
    Item *NewNode() override { return new (NiNodePool::TakeNode()) Item{nullptr, TKEY(), TVAL()}; }
    void DeleteNode(Item *_pkItem) override
    {
        _pkItem->~Item();
        NiNodePool::ReturnNode(reinterpret_cast<NiPoolNode *>(_pkItem));
    }
};

// Signed characters and 32-bit wrap-around, as the engine's files and palettes expect.
inline ui32x NiTMapHashString(const char *_szKey)
{
    ui32x uiHash = 0;
    if (_szKey)
    {
        for (const char *pc = _szKey; *pc; pc++)
            uiHash = uiHash * 33u + ui32x(i32x(static_cast<signed char>(*pc)));
    }
    return uiHash;
}

template <class TVAL>
class NiTStringMap : public NiTMapBase<const char *, TVAL>
{
public:
    typedef typename NiTMapBase<const char *, TVAL>::Item Item;
    explicit NiTStringMap(ui32x _uiHashSize = 37, bool _bCopy = true)
        : NiTMapBase<const char *, TVAL>(_uiHashSize), m_bCopy(_bCopy)
    {
    }
    ~NiTStringMap() override { this->RemoveAll(); }
    bool CopiesKeys() const { return m_bCopy; }

protected:
    ui32x HashOfKey(const char *_szKey) const override { return NiTMapHashString(_szKey) % this->m_uiHashSize; }
    bool KeysMatch(const char *_szKey1, const char *_szKey2) const override
    {
        if (!_szKey1 || !_szKey2)
            return _szKey1 == _szKey2;
        return std::strcmp(_szKey1, _szKey2) == 0;
    }
    void SetValue(Item *_pkItem, const char *_szKey, const TVAL &_rVal) override
    {
        if (m_bCopy && _szKey)
        {
            size_t uiLength = std::strlen(_szKey) + 1;
            char *pcCopy = new char[uiLength];
            std::memcpy(pcCopy, _szKey, uiLength);
            _pkItem->m_key = pcCopy;
        }
        else
        {
            _pkItem->m_key = _szKey;
        }
        _pkItem->m_val = _rVal;
    }
    Item *NewNode() override { return new Item{nullptr, nullptr, TVAL()}; }
    void DeleteNode(Item *_pkItem) override
    {
        FreeKey(_pkItem);
        delete _pkItem;
    }
    void FreeKey(Item *_pkItem)
    {
        if (m_bCopy)
            delete[] _pkItem->m_key;
        _pkItem->m_key = nullptr;
    }

    bool m_bCopy;
};

template <class TVAL>
class NiTStringPointerMap : public NiTStringMap<TVAL>
{
public:
    typedef typename NiTMapBase<const char *, TVAL>::Item Item;
    static_assert(sizeof(Item) <= sizeof(NiPoolNode), "a pooled map node must fit in one pooled node");
    explicit NiTStringPointerMap(ui32x _uiHashSize = 37, bool _bCopy = true) : NiTStringMap<TVAL>(_uiHashSize, _bCopy) {}
    ~NiTStringPointerMap() override { this->RemoveAll(); }

protected:
    Item *NewNode() override { return new (NiNodePool::TakeNode()) Item{nullptr, nullptr, TVAL()}; }
    void DeleteNode(Item *_pkItem) override
    {
        this->FreeKey(_pkItem);
        _pkItem->~Item();
        NiNodePool::ReturnNode(reinterpret_cast<NiPoolNode *>(_pkItem));
    }
};
