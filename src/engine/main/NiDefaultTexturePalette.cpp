// NiDefaultTexturePalette: the name map and the global-list search.
#include "engine/main/NiDefaultTexturePalette.h"
#include "engine/main/NiSourceTexture.h"

namespace
{
// ASCII letters only, whatever the locale.
bool fn_bEqualIgnoringCase(const char *_pcA, const char *_pcB)
{
    if (!_pcA || !_pcB)
        return false;
    for (;; _pcA++, _pcB++)
    {
        char cA = *_pcA >= 'A' && *_pcA <= 'Z' ? char(*_pcA - 'A' + 'a') : *_pcA;
        char cB = *_pcB >= 'A' && *_pcB <= 'Z' ? char(*_pcB - 'A' + 'a') : *_pcB;
        if (cA != cB)
            return false;
        if (!cA)
            return true;
    }
}
} // namespace

NiDefaultTexturePalette::NiDefaultTexturePalette(bool _bSearchGlobalTextureList)
    : m_kHash(37), m_bSearchGlobalTextureList(_bSearchGlobalTextureList)
{
}

NiDefaultTexturePalette::~NiDefaultTexturePalette() = default;

NiTexturePtr NiDefaultTexturePalette::GetTexture(const char *_pcName, NiTexture *_pkSkip)
{
    if (!_pcName)
        return nullptr;
    NiTexturePtr spTexture;
    if (m_kHash.GetAt(_pcName, spTexture))
        return spTexture;
    if (!m_bSearchGlobalTextureList)
        return nullptr;
    NiCriticalSectionLock kLock(NiTexture::GetListLock());
    NiTexture *pk = NiTexture::GetListHead();
    while (pk)
    {
        // A texture whose last reference is gone is being destroyed on another thread; one
        // held here cannot be, so its class and name can be read.
        if (pk == _pkSkip || !pk->TryAddReference())
        {
            pk = pk->GetListNext();
            continue;
        }
        NiSourceTexture *pkSource = NiDynamicCast<NiSourceTexture>(pk);
        bool bMatch = pkSource && fn_bEqualIgnoringCase(pkSource->GetFilename(), _pcName);
        if (bMatch)
            spTexture = pk;
        // Dropping the last reference here unlinks the texture; its successor stays listed.
        NiTexture *pkNext = pk->GetListNext();
        pk->DropReference();
        if (bMatch)
            return spTexture;
        pk = pkNext;
    }
    return nullptr;
}

void NiDefaultTexturePalette::SetTexture(const char *_pcName, NiTexture *_pkTexture)
{
    if (_pcName)
        m_kHash.SetAt(_pcName, _pkTexture);
}

void NiDefaultTexturePalette::SetSearchGlobalTextureList(bool _bSearch)
{
    m_bSearchGlobalTextureList = _bSearch;
}

bool NiDefaultTexturePalette::GetSearchGlobalTextureList() const
{
    return m_bSearchGlobalTextureList;
}
