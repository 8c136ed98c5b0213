// GFDictionary: products made on first request and found again by name. The name's hash
// orders the map, but a product is only handed out for its whole name: the hash folds long
// names and swaps of the first characters onto one key.
#pragma once
#include "basic/Assert.h"
#include "engine/main/NiPointer.h"
#include "platform/Types.h"
#include <map>
#include <string>
#include <utility>
#include <vector>

// h = 2h XOR c over the name's characters taken as signed bytes, 32-bit wrap-around.
inline ui32x GFDictionary_fn_uiHash(const char *_pcName)
{
    ui32x uiHash = 0;
    for (const char *pc = _pcName ? _pcName : ""; *pc; pc++)
        uiHash = (uiHash << 1) ^ ui32x(i32x(static_cast<signed char>(*pc)));
    return uiHash;
}

// TDesc gives the product's name by GFDictionary_fn_szName(desc).
template <class TProduct, class TDesc>
class GFDictionary
{
public:
    typedef NiPointer<TProduct> ProductPtr;
    typedef ProductPtr (*CreateFunction)(const TDesc &_rkDesc);

    explicit GFDictionary(CreateFunction _pfnCreate) : m_pfnCreate(_pfnCreate) {}
    virtual ~GFDictionary() = default;

    bool GetOrCreate(ProductPtr &_rspProduct, const TDesc &_rkDesc)
    {
        const char *pcName = GFDictionary_fn_szName(_rkDesc);
        const std::string oName = pcName ? pcName : "";
        std::vector<std::pair<std::string, ProductPtr>> &rkBucket = m_kMap[GFDictionary_fn_uiHash(oName.c_str())];
        for (auto &rkEntry : rkBucket)
            if (rkEntry.first == oName)
            {
                _rspProduct = rkEntry.second;
                return _rspProduct != nullptr;
            }
        _rspProduct = m_pfnCreate ? m_pfnCreate(_rkDesc) : ProductPtr();
        if (_rspProduct)
            rkBucket.emplace_back(oName, _rspProduct);
        else if (rkBucket.empty())
            m_kMap.erase(GFDictionary_fn_uiHash(oName.c_str()));
        ZV_ASSERT(_rspProduct, "L'objet n'a pas \xE9t\xE9 cr\xE9\xE9 dans le dictionnaire !");
        return _rspProduct != nullptr;
    }
    // The stored product of that name, or null.
    TProduct *Find(const char *_pcName) const
    {
        auto it = m_kMap.find(GFDictionary_fn_uiHash(_pcName));
        if (it == m_kMap.end())
            return nullptr;
        for (const auto &rkEntry : it->second)
            if (rkEntry.first == (_pcName ? _pcName : ""))
                return rkEntry.second;
        return nullptr;
    }
    void RemoveAll() { m_kMap.clear(); }
    ui32x GetCount() const
    {
        ui32x uiCount = 0;
        for (const auto &rkBucket : m_kMap)
            uiCount += ui32x(rkBucket.second.size());
        return uiCount;
    }

protected:
    std::map<ui32x, std::vector<std::pair<std::string, ProductPtr>>> m_kMap;
    CreateFunction m_pfnCreate;
};
