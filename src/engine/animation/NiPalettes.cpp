// Object palettes (names resolved in a scene and remembered) and string palettes (one
// buffer of strings by offset), with their stream forms.
#include "engine/animation/NiPalettes.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <cstring>

// Finds scene objects by name through a cache, and packs strings into one byte buffer. An object
// lookup tries the entry map first and searches the scene on a miss, so the map grows with use.
// Cloning takes two passes: CreateClone makes an empty palette, and ProcessClone fills it by
// asking the cloning process for the copies. In a string palette, offsets stay valid when
// AddString grows the buffer, but pointers from GetString do not, so offsets are what to keep.
NiImplementRTTI(NiAVObjectPalette, NiObject);
NiImplementRTTI(NiDefaultAVObjectPalette, NiAVObjectPalette);
NiImplementRTTI(NiStringPalette, NiObject);

void NiAVObjectPalette::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiAVObjectPalette::ms_RTTI.GetName()));
}

// ---------------------------------------------------------------------------------------
// NiDefaultAVObjectPalette

NiAVObject *NiDefaultAVObjectPalette::GetAVObject(const char *_pcName)
{
    // The map's key is a std::string, which must not be built from a null pointer.
    if (!_pcName)
        return nullptr;
    auto kFound = m_kEntries.find(_pcName);
    if (kFound != m_kEntries.end())
        return kFound->second;
    // Only a hit is entered. A failed search leaves no trace, so an object added to the scene
    // later is still found by the next call.
    NiAVObject *pkObject = m_pkScene ? m_pkScene->FindByName(_pcName) : nullptr;
    if (pkObject)
        SetAVObject(_pcName, pkObject);
    return pkObject;
}

// Entries are raw pointers that lookups return without another check, so an object's name must be
// removed, by passing null, before the object goes away.
void NiDefaultAVObjectPalette::SetAVObject(const char *_pcName, NiAVObject *_pkObject)
{
    if (!_pcName)
        return;
    if (!_pkObject)
        m_kEntries.erase(_pcName);
    else
        m_kEntries[_pcName] = _pkObject;
}

NiObject *NiDefaultAVObjectPalette::CreateClone(NiCloningProcess &_rkCloning)
{
    NiDefaultAVObjectPalette *pkClone = new NiDefaultAVObjectPalette;
    // The entries are not copied here, as they would lead to the source scene's objects.
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiDefaultAVObjectPalette::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiAVObjectPalette::ProcessClone(_rkCloning);
    NiObject *pkClone = nullptr;
    if (!_rkCloning.GetClone(this, pkClone) || !NiIsKindOf<NiDefaultAVObjectPalette>(pkClone))
        return;
    NiDefaultAVObjectPalette *pkPalette = static_cast<NiDefaultAVObjectPalette *>(pkClone);
    NiObject *pkSceneClone = nullptr;
    // If the scene was not cloned along with the palette, the clone's scene stays null and only
    // its entries can answer lookups.
    if (m_pkScene && _rkCloning.GetClone(m_pkScene, pkSceneClone))
        pkPalette->m_pkScene = NiDynamicCast<NiAVObject>(pkSceneClone);
    for (const auto &rkEntry : m_kEntries)
    {
        NiObject *pkObjectClone = nullptr;
        // An entry whose object has no clone is left out, so the clone can hold fewer names than
        // its source.
        if (_rkCloning.GetClone(rkEntry.second, pkObjectClone))
        {
            if (NiAVObject *pkObject = NiDynamicCast<NiAVObject>(pkObjectClone))
                pkPalette->m_kEntries[rkEntry.first] = pkObject;
        }
    }
}

void NiDefaultAVObjectPalette::LoadBinary(NiStream &_rkStream)
{
    NiAVObjectPalette::LoadBinary(_rkStream);
    NiObject *pkScene = _rkStream.ResolveLinkID();
    // The kind has to be checked before the static_cast below; a null link is accepted and means
    // no scene.
    if (pkScene && !NiIsKindOf<NiAVObject>(pkScene))
    {
        _rkStream.SetLinkError(pkScene);
        return;
    }
    m_pkScene = static_cast<NiAVObject *>(pkScene);
    ui32x uiCount = 0;
    // Each entry holds at least its name's length and its link.
    if (!_rkStream.ReadUInt32(uiCount) || !_rkStream.CheckCount(uiCount, 8))
        return;
    for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
    {
        char *pcName = _rkStream.LoadCString();
        NiObject *pkObject = _rkStream.ResolveLinkID();
        // Name and link are both read before either is judged, so a skipped entry still leaves the
        // stream at the start of the next one. When a name occurs twice, the later object wins.
        if (pkObject && !NiIsKindOf<NiAVObject>(pkObject))
            _rkStream.SetLinkError(pkObject);
        else if (pcName && pcName[0] && pkObject)
            m_kEntries[pcName] = static_cast<NiAVObject *>(pkObject);
        // The map has made its own copy of the name.
        delete[] pcName;
    }
}

void NiDefaultAVObjectPalette::SaveBinary(NiStream &_rkStream)
{
    NiAVObjectPalette::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_pkScene);
    // LoadBinary expects this order: scene, count, then name and link in pairs. The map is sorted,
    // so the entries are written in name order.
    _rkStream.WriteUInt32(ui32x(m_kEntries.size()));
    for (const auto &rkEntry : m_kEntries)
    {
        _rkStream.SaveCString(rkEntry.first.c_str());
        _rkStream.SaveLinkID(rkEntry.second);
    }
}

bool NiDefaultAVObjectPalette::IsEqual(NiObject *_pkObject)
{
    if (!NiAVObjectPalette::IsEqual(_pkObject))
        return false;
    NiDefaultAVObjectPalette *pkOther = static_cast<NiDefaultAVObjectPalette *>(_pkObject);
    if (m_kEntries.size() != pkOther->m_kEntries.size())
        return false;
    // Names are what counts here; the objects behind them are not compared.
    for (const auto &rkEntry : m_kEntries)
    {
        if (!pkOther->GetAVObject(rkEntry.first.c_str()))
            return false;
    }
    return true;
}

void NiDefaultAVObjectPalette::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiAVObjectPalette::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiDefaultAVObjectPalette::ms_RTTI.GetName()));
}

// ---------------------------------------------------------------------------------------
// NiStringPalette

NiStringPalette::NiStringPalette(ui32x _uiSize) : m_uiSize(_uiSize)
{
    if (_uiSize)
        m_pcBuffer = new char[_uiSize]();
}

NiStringPalette::~NiStringPalette()
{
    delete[] m_pcBuffer;
}

NiObject *NiStringPalette::CreateClone(NiCloningProcess &)
{
    return this;
}

ui32x NiStringPalette::AddString(const char *_pcString)
{
    // Null is stored as an empty string and still takes one byte for its zero.
    if (!_pcString)
        _pcString = "";
    ui32x uiLength = ui32x(std::strlen(_pcString));
    if (m_uiUsed + uiLength + 1 > m_uiSize)
    {
        // An empty palette starts at exactly the needed size, as doubling 0 would never end.
        // Otherwise the size doubles until the string fits: with 10 of 16 bytes used, a string of
        // 8 characters needs 19, so the buffer grows to 32.
        ui32x uiSize = m_uiSize ? m_uiSize : uiLength + 1;
        while (m_uiUsed + uiLength + 1 > uiSize)
            uiSize *= 2;
        // The spare room is zeroed because IsEqual compares the whole buffer, not just the used
        // part.
        char *pcBuffer = new char[uiSize]();
        if (m_pcBuffer)
            std::memcpy(pcBuffer, m_pcBuffer, m_uiSize);
        delete[] m_pcBuffer;
        m_pcBuffer = pcBuffer;
        m_uiSize = uiSize;
    }
    ui32x uiOffset = m_uiUsed;
    std::memcpy(m_pcBuffer + uiOffset, _pcString, uiLength + 1);
    m_uiUsed += uiLength + 1;
    return uiOffset;
}

const char *NiStringPalette::GetString(ui32x _uiOffset) const
{
    // Loading checked that the used bytes end with a zero, so every offset inside them
    // ends within them.
    return _uiOffset < m_uiUsed ? m_pcBuffer + _uiOffset : nullptr;
}

void NiStringPalette::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    ui32x uiSize = 0;
    if (!_rkStream.ReadUInt32(uiSize) || !_rkStream.CheckCount(uiSize, 1))
        return;
    delete[] m_pcBuffer;
    m_pcBuffer = uiSize ? new char[uiSize]() : nullptr;
    m_uiSize = uiSize;
    // Stays 0 until the length has passed its check, so after a failed load GetString returns null
    // for every offset.
    m_uiUsed = 0;
    if (uiSize && !_rkStream.ReadBytes(m_pcBuffer, uiSize))
        return;
    ui32x uiUsed = 0;
    _rkStream.ReadUInt32(uiUsed);
    // Strings are read by offset up to their zero: the used bytes must lie in the buffer
    // and end with one.
    if (uiUsed > uiSize || (uiUsed > 0 && m_pcBuffer[uiUsed - 1] != '\0'))
    {
        _rkStream.SetDamaged("string palette used length");
        return;
    }
    m_uiUsed = uiUsed;
}

void NiStringPalette::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    // The used length stands in for the buffer size, and is written again below as the used length
    // that LoadBinary reads after the bytes.
    _rkStream.WriteUInt32(m_uiUsed);
    if (m_uiUsed)
        _rkStream.WriteBytes(m_pcBuffer, m_uiUsed);
    _rkStream.WriteUInt32(m_uiUsed);
}

bool NiStringPalette::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiStringPalette *pkOther = static_cast<NiStringPalette *>(_pkObject);
    // The buffer size counts too: two palettes with the same strings but different spare room are
    // not equal.
    return m_uiSize == pkOther->m_uiSize && m_uiUsed == pkOther->m_uiUsed &&
           (m_uiSize == 0 || std::memcmp(m_pcBuffer, pkOther->m_pcBuffer, m_uiSize) == 0);
}
