// NiPalette: entries, the global list, the renderer hook and the stream form.
#include "engine/main/NiPalette.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiStream.h"
#include <cstring>

// Keeps each palette linked into the global list from construction to destruction, with the
// pointers guarded by ms_kListLock. The other constructors delegate to the default one, so linking
// happens once per object, and the destructor unlinks. Entry storage changes only through
// SetEntries, which both copying and loading use. Building from entries and loading from a stream
// end by handing the filled palette to the current renderer, if there is one; plain assignment
// drops the old renderer data instead.
NiImplementRTTI(NiPalette, NiObject);

NiPalette *NiPalette::ms_pkHead = nullptr;
NiPalette *NiPalette::ms_pkTail = nullptr;
NiCriticalSection NiPalette::ms_kListLock;

NiPalette::NiPalette()
    : m_ucHasAlpha(0), m_uiEntries(0), m_uiRevisionID(1), m_pkEntries(nullptr), m_pkRendererData(nullptr), m_pkPrev(nullptr), m_pkNext(nullptr)
{
    AddToList();
}

NiPalette::NiPalette(bool _bHasAlpha, ui32x _uiEntries, const PaletteEntry *_pkEntries) : NiPalette()
{
    m_ucHasAlpha = _bHasAlpha ? 1 : 0;
    SetEntries(_uiEntries, _pkEntries);
    if (NiRenderer *pkRenderer = NiRenderer::GetRenderer())
        pkRenderer->CreatePaletteRendererData(this);
}

NiPalette::NiPalette(const NiPalette &_rkOther) : NiPalette()
{
    *this = _rkOther;
}

// The list links are left alone, since they describe this object's own place in the list. Renderer
// data is not shared, because each palette deletes its own.
NiPalette &NiPalette::operator=(const NiPalette &_rkOther)
{
    if (this == &_rkOther)
        return *this;
    m_ucHasAlpha = _rkOther.m_ucHasAlpha;
    SetEntries(_rkOther.m_uiEntries, _rkOther.m_pkEntries);
    m_uiRevisionID = 1;
    SetRendererData(nullptr);
    return *this;
}

NiPalette::~NiPalette()
{
    delete[] m_pkEntries;
    delete m_pkRendererData;
    RemoveFromList();
}

NiObject *NiPalette::CreateObject()
{
    return new NiPalette;
}

// Reallocates only when the count changes, so an equal count keeps the array address and
// overwrites the contents. Going from 256 entries to 16 frees the old array; a count of 0 leaves a
// null pointer. A null source gives zeroed entries.
void NiPalette::SetEntries(ui32x _uiEntries, const PaletteEntry *_pkEntries)
{
    if (_uiEntries != m_uiEntries || (!m_pkEntries && _uiEntries))
    {
        delete[] m_pkEntries;
        m_pkEntries = _uiEntries ? new PaletteEntry[_uiEntries] : nullptr;
        m_uiEntries = _uiEntries;
    }
    if (_uiEntries)
    {
        if (_pkEntries)
            std::memcpy(m_pkEntries, _pkEntries, _uiEntries * sizeof(PaletteEntry));
        else
            std::memset(m_pkEntries, 0, _uiEntries * sizeof(PaletteEntry));
    }
}

void NiPalette::SetRendererData(RendererData *_pkData)
{
    // Setting the pointer already held must not delete it.
    if (_pkData != m_pkRendererData)
        delete m_pkRendererData;
    m_pkRendererData = _pkData;
}

void NiPalette::AddToList()
{
    NiCriticalSectionLock kLock(ms_kListLock);
    m_pkPrev = ms_pkTail;
    m_pkNext = nullptr;
    if (ms_pkTail)
        ms_pkTail->m_pkNext = this;
    else
        ms_pkHead = this;
    ms_pkTail = this;
}

void NiPalette::RemoveFromList()
{
    NiCriticalSectionLock kLock(ms_kListLock);
    // A missing neighbour means this palette was the head or tail. Removing the sole palette
    // therefore sets both ends to null.
    if (m_pkPrev)
        m_pkPrev->m_pkNext = m_pkNext;
    else
        ms_pkHead = m_pkNext;
    if (m_pkNext)
        m_pkNext->m_pkPrev = m_pkPrev;
    else
        ms_pkTail = m_pkPrev;
    m_pkPrev = m_pkNext = nullptr;
}

void NiPalette::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    ui32x uiEntries = 0;
    _rkStream.ReadUInt8(m_ucHasAlpha);
    // The count is checked before any allocation; on failure the palette keeps its present entries
    // and the renderer is not called.
    if (!_rkStream.ReadUInt32(uiEntries) || !_rkStream.CheckCount(uiEntries, sizeof(PaletteEntry)))
        return;
    SetEntries(uiEntries, nullptr);
    if (uiEntries)
        _rkStream.ReadBytes(m_pkEntries, uiEntries * ui32x(sizeof(PaletteEntry)));
    m_uiRevisionID = 1;
    if (NiRenderer *pkRenderer = NiRenderer::GetRenderer())
        pkRenderer->CreatePaletteRendererData(this);
}

void NiPalette::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    _rkStream.WriteUInt8(m_ucHasAlpha);
    _rkStream.WriteUInt32(m_uiEntries);
    if (m_uiEntries)
        _rkStream.WriteBytes(m_pkEntries, m_uiEntries * ui32x(sizeof(PaletteEntry)));
}

bool NiPalette::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiPalette *pkOther = static_cast<NiPalette *>(_pkObject);
    // The alpha byte is loaded unchanged, so it is compared as a truth value: 1 and 255 match.
    if ((m_ucHasAlpha != 0) != (pkOther->m_ucHasAlpha != 0) || m_uiEntries != pkOther->m_uiEntries)
        return false;
    // A count of zero answers first, keeping null arrays away from memcmp.
    return !m_uiEntries || std::memcmp(m_pkEntries, pkOther->m_pkEntries, m_uiEntries * sizeof(PaletteEntry)) == 0;
}

void NiPalette::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPalette::ms_RTTI.GetName()));
}
