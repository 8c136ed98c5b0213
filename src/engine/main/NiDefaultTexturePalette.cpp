// NiDefaultTexturePalette: the name map and the global-list search.
#include "engine/main/NiDefaultTexturePalette.h"
#include "engine/main/NiSourceTexture.h"

namespace
{
// ASCII letters only, whatever the locale.
bool fn_bEqualIgnoringCase(const char *_pcA, const char *_pcB)
{
    // Null matches nothing, not even another null.
    if (!_pcA || !_pcB)
        return false;
    for (;; _pcA++, _pcB++)
    {
        char cA = *_pcA >= 'A' && *_pcA <= 'Z' ? char(*_pcA - 'A' + 'a') : *_pcA;
        char cB = *_pcB >= 'A' && *_pcB <= 'Z' ? char(*_pcB - 'A' + 'a') : *_pcB;
        // The terminator is compared like any other character, so names of different length part
        // here before either pointer runs past its end.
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
    // A map entry wins over the global list, and _pkSkip is not compared with it.
    if (m_kHash.GetAt(_pcName, spTexture))
        return spTexture;
    if (!m_bSearchGlobalTextureList)
        return nullptr;
    // Held for the whole walk and released on return, when spTexture already has its own
    // reference.
    NiCriticalSectionLock kLock(NiTexture::GetListLock());
    for (NiTexture *pk = NiTexture::GetListHead(); pk; pk = pk->GetListNext())
    {
        // Only source textures have a list name. One whose last reference is gone is being
        // destroyed on another thread and is passed over.
        if (pk != _pkSkip && fn_bEqualIgnoringCase(pk->GetListName(), _pcName) && pk->TryAddReference())
        {
            // TryAddReference has taken one reference and the smart pointer takes another, so the
            // first is dropped only afterwards; the other way round the count could reach zero in
            // between.
            spTexture = pk;
            pk->DropReference();
            return spTexture;
        }
    }
    return nullptr;
}

void NiDefaultTexturePalette::SetTexture(const char *_pcName, NiTexture *_pkTexture)
{
    if (_pcName)
        m_kHash.SetAt(_pcName, _pkTexture);
}

void NiDefaultTexturePalette::RemoveTexture(const char *_pcName, NiTexture *_pkTexture)
{
    NiTexturePtr spTexture;
    // An entry since replaced by another texture stays. The local pointer also keeps the texture
    // alive while the map gives up its reference.
    if (_pcName && m_kHash.GetAt(_pcName, spTexture) && spTexture == _pkTexture)
        m_kHash.RemoveAt(_pcName);
}

void NiDefaultTexturePalette::SetSearchGlobalTextureList(bool _bSearch)
{
    m_bSearchGlobalTextureList = _bSearch;
}

bool NiDefaultTexturePalette::GetSearchGlobalTextureList() const
{
    return m_bSearchGlobalTextureList;
}
