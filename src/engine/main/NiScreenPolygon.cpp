// Screen polygons: the vertex arrays, the property state (all twelve properties are saved,
// defaults included), drawing through the renderer, and the stream forms.
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiStreamValues.h"
#include <cstring>

// Keeps one polygon's own copies of its positions, optional texture coordinates and colours beside
// a property state, and hands the whole to the renderer. An optional array is either null or as
// long as the position array, and the copying, comparing and saving code relies on that. Loading
// takes two steps: vertex data and link IDs are read first, and the properties are attached once
// the links can be resolved. The same arrays feed drawing, saving, cloning and comparison.
NiImplementRTTI(NiScreenPolygon, NiObject);

namespace
{
constexpr ui32x VERSION_PRESENCE_BYTES = NiStream::MakeVersion(4, 1, 0, 0);

// Allocates with new[], so the result must be released with delete[]. Null or zero-length input
// gives null. The bytes are copied as they stand, so T must be a plain value type that owns
// nothing.
template <class T>
T *fn_pCopy(ui16x _usCount, const T *_pSource)
{
    if (!_pSource || !_usCount)
        return nullptr;
    T *pCopy = new T[_usCount];
    std::memcpy(static_cast<void *>(pCopy), _pSource, sizeof(T) * _usCount);
    return pCopy;
}

// Two null arrays count as equal, and a null one never equals a present one. The single count
// serves both arrays, so the caller must compare the vertex counts first.
template <class T>
bool fn_bSameArrays(ui16x _usCount, const T *_pA, const T *_pB)
{
    if (!_pA != !_pB)
        return false;
    for (ui16x us = 0; _pA && us < _usCount; us++)
    {
        if (!(_pA[us] == _pB[us]))
            return false;
    }
    return true;
}

bool fn_bReadPresence(NiStream &_rkStream)
{
    if (_rkStream.GetFileVersion() >= VERSION_PRESENCE_BYTES)
    {
        ui8x ucPresent = 0;
        _rkStream.ReadUInt8(ucPresent);
        return ucPresent != 0;
    }
    ui32x uiPointer = 0;
    _rkStream.ReadUInt32(uiPointer);
    return uiPointer != 0;
}
} // namespace

NiScreenPolygon::NiScreenPolygon()
    : m_spPropertyState(new NiPropertyState), m_usVertices(0), m_pkVertex(nullptr), m_pkTexture(nullptr), m_pkColor(nullptr),
      m_usChangeFlags(0), m_pvRendererData(nullptr)
{
}

NiScreenPolygon::NiScreenPolygon(ui16x _usVertices, const NiPoint3 *_pkVertex, const NiPoint2 *_pkTexture, const NiColorA *_pkColor)
    : NiScreenPolygon()
{
    Replace(_usVertices, _pkVertex, _pkTexture, _pkColor);
}

NiScreenPolygon::~NiScreenPolygon()
{
    // Runs first, while the arrays are still in place.
    NiRenderer::RemoveScreenPolygonRendererData(this);
    delete[] m_pkVertex;
    delete[] m_pkTexture;
    delete[] m_pkColor;
}

void NiScreenPolygon::Replace(ui16x _usVertices, const NiPoint3 *_pkVertex, const NiPoint2 *_pkTexture, const NiColorA *_pkColor)
{
    // All three copies are made before the old arrays are freed, so the arguments may point at
    // this polygon's own arrays.
    NiPoint3 *pkVertex = fn_pCopy(_usVertices, _pkVertex);
    NiPoint2 *pkTexture = fn_pCopy(_usVertices, _pkTexture);
    NiColorA *pkColor = fn_pCopy(_usVertices, _pkColor);
    delete[] m_pkVertex;
    delete[] m_pkTexture;
    delete[] m_pkColor;
    // A polygon without positions is empty: a count of 4 with a null position array ends as 0
    // vertices, and the texture and colour copies are freed below instead of being kept.
    m_usVertices = pkVertex ? _usVertices : 0;
    m_pkVertex = pkVertex;
    m_pkTexture = m_usVertices ? pkTexture : nullptr;
    m_pkColor = m_usVertices ? pkColor : nullptr;
    if (!m_usVertices)
    {
        delete[] pkTexture;
        delete[] pkColor;
    }
}

void NiScreenPolygon::Draw(NiRenderer *_pkRenderer)
{
    if (!_pkRenderer)
        return;
    // Both states must be current before the polygon is submitted. The null effect state replaces
    // whatever the renderer held from earlier drawing.
    _pkRenderer->SetCurrentPropertyState(m_spPropertyState);
    _pkRenderer->SetCurrentEffectState(nullptr);
    _pkRenderer->RenderScreenPolygon(this);
}

// ---------------------------------------------------------------------------------------
// Streaming

void NiScreenPolygon::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    ui16x usCount = 0;
    // 12 bytes is one position of three floats. The check stands before the deletes, so a rejected
    // count leaves the existing arrays untouched.
    if (!_rkStream.ReadUInt16(usCount) || !_rkStream.CheckCount(usCount, 12))
        return;
    delete[] m_pkVertex;
    delete[] m_pkTexture;
    delete[] m_pkColor;
    m_pkVertex = nullptr;
    m_pkTexture = nullptr;
    m_pkColor = nullptr;
    m_usVertices = usCount;
    if (usCount)
    {
        m_pkVertex = new NiPoint3[usCount];
        for (ui16x us = 0; us < usCount; us++)
            NiReadPoint3(_rkStream, m_pkVertex[us]);
    }
    // The presence mark is read before the count is tested, because SaveBinary writes it even for
    // zero vertices; swapping the operands would leave it unread. Each entry takes 8 bytes, two
    // floats.
    if (fn_bReadPresence(_rkStream) && usCount && _rkStream.CheckCount(usCount, 8))
    {
        m_pkTexture = new NiPoint2[usCount];
        for (ui16x us = 0; us < usCount; us++)
        {
            _rkStream.ReadFloat(m_pkTexture[us].x);
            _rkStream.ReadFloat(m_pkTexture[us].y);
        }
    }
    // Same order as above, with 16 bytes for the four floats of a colour.
    if (fn_bReadPresence(_rkStream) && usCount && _rkStream.CheckCount(usCount, 16))
    {
        m_pkColor = new NiColorA[usCount];
        for (ui16x us = 0; us < usCount; us++)
            NiReadColorA(_rkStream, m_pkColor[us]);
    }
    // Takes in the link count and the links that SaveBinary writes last; LinkObject resolves them
    // later.
    _rkStream.ReadMultipleLinkIDs();
}

void NiScreenPolygon::LinkObject(NiStream &_rkStream)
{
    NiObject::LinkObject(_rkStream);
    ui32x uiCount = _rkStream.GetNumberOfLinkIDs();
    for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
    {
        // A link that yields no property is skipped and leaves its slot in the state as it was.
        if (NiProperty *pkProperty = _rkStream.GetObjectFromLinkIDAs<NiProperty>())
            m_spPropertyState->SetProperty(pkProperty);
    }
}

bool NiScreenPolygon::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiObject::RegisterStreamables(_rkStream))
        return false;
    for (i32x i = 0; i < NiProperty::MAX_TYPES; i++)
    {
        // Registered here so that the links written by SaveBinary refer to objects that are part
        // of the stream.
        if (NiProperty *pkProperty = m_spPropertyState->GetProperty(i))
            pkProperty->RegisterStreamables(_rkStream);
    }
    return true;
}

void NiScreenPolygon::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usVertices);
    for (ui16x us = 0; us < m_usVertices; us++)
        NiWritePoint3(_rkStream, m_pkVertex[us]);
    _rkStream.WriteUInt8(m_pkTexture ? 1 : 0);
    for (ui16x us = 0; m_pkTexture && us < m_usVertices; us++)
    {
        _rkStream.WriteFloat(m_pkTexture[us].x);
        _rkStream.WriteFloat(m_pkTexture[us].y);
    }
    _rkStream.WriteUInt8(m_pkColor ? 1 : 0);
    for (ui16x us = 0; m_pkColor && us < m_usVertices; us++)
        NiWriteColorA(_rkStream, m_pkColor[us]);
    // The slot count is fixed and empty slots are written too, so the count matches the number of
    // links that follow.
    _rkStream.WriteUInt32(NiProperty::MAX_TYPES);
    for (i32x i = 0; i < NiProperty::MAX_TYPES; i++)
        _rkStream.SaveLinkID(m_spPropertyState->GetProperty(i));
}

// ---------------------------------------------------------------------------------------
// Cloning, equality, viewer strings

NiObject *NiScreenPolygon::CreateClone(NiCloningProcess &_rkCloning)
{
    NiScreenPolygon *pkClone = new NiScreenPolygon(m_usVertices, m_pkVertex, m_pkTexture, m_pkColor);
    CopyMembers(pkClone, _rkCloning);
    // The clone gets a state object of its own, so attaching a property to one polygon does not
    // change the other's slots. Its renderer data stays null from the constructor.
    pkClone->m_spPropertyState = new NiPropertyState(*m_spPropertyState);
    pkClone->m_usChangeFlags = m_usChangeFlags;
    return pkClone;
}

// Compares vertex data and properties; change flags and renderer data play no part.
bool NiScreenPolygon::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiScreenPolygon *pkOther = static_cast<NiScreenPolygon *>(_pkObject);
    if (m_usVertices != pkOther->m_usVertices || !fn_bSameArrays(m_usVertices, m_pkVertex, pkOther->m_pkVertex) ||
        !fn_bSameArrays(m_usVertices, m_pkTexture, pkOther->m_pkTexture) || !fn_bSameArrays(m_usVertices, m_pkColor, pkOther->m_pkColor))
        return false;
    for (i32x i = 0; i < NiProperty::MAX_TYPES; i++)
    {
        NiProperty *pkMine = m_spPropertyState->GetProperty(i);
        NiProperty *pkTheirs = pkOther->m_spPropertyState->GetProperty(i);
        // Covers a shared property as well as a slot that is empty on both sides.
        if (pkMine == pkTheirs)
            continue;
        if (!pkMine || !pkMine->IsEqual(pkTheirs))
            return false;
    }
    return true;
}

void NiScreenPolygon::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiScreenPolygon::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_usVertices", m_usVertices));
    _pkStrings->Add(NiGetViewerString("m_pkVertex", static_cast<const void *>(m_pkVertex)));
    _pkStrings->Add(NiGetViewerString("m_pkTexture", static_cast<const void *>(m_pkTexture)));
    _pkStrings->Add(NiGetViewerString("m_pkColor", static_cast<const void *>(m_pkColor)));
    for (i32x i = 0; i < NiProperty::MAX_TYPES; i++)
    {
        if (NiProperty *pkProperty = m_spPropertyState->GetProperty(i))
            _pkStrings->Add(NiGetViewerString(pkProperty->GetClassName(), static_cast<const void *>(pkProperty)));
    }
}
