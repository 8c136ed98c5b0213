// Triangle strips: the strip walk, strip normals, the stream form and the strip and line
// leaves' drawing, cloning and links.
#include "engine/main/NiTriStrips.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiStream.h"
#include <cstring>

// Stores triangle strips as a table of strip lengths plus one flat index list, and turns a
// triangle number back into three vertex indices by walking the lengths. Loading, comparing and
// normal computation share one rule: the list holds 2 x strips + triangles indices, because a
// strip of n indices gives n - 2 triangles. LoadBinary marks a file that breaks it as damaged. The
// strip and line leaves check the class of their data when linked and hand themselves to the
// matching renderer call.
NiImplementRTTI(NiTriStripsData, NiTriBasedGeomData);
NiImplementRTTI(NiTriStrips, NiTriBasedGeom);
NiImplementRTTI(NiLines, NiGeometry);

namespace
{
constexpr ui32x VERSION_STRIP_LIST_PRESENCE = NiStream::MakeVersion(10, 0, 1, 17);
constexpr ui16x NO_CURSOR = 65535;

// Where the last triangle query on this thread ended; a query for the next triangle of the
// same data continues from here. Per thread, so that the background loader's queries and the
// main thread's do not disturb each other.
struct StripCursor
{
    ui16x m_usID = NO_CURSOR;
    ui16x m_usTriangle = NO_CURSOR;
    ui16x m_usStrip = 0;
    // Position in the index list where strip m_usStrip begins: the sum of the lengths before it.
    ui32x m_uiStart = 0;
    // Triangle number counted from the start of that strip; its lowest bit decides the winding.
    ui32x m_uiOffset = 0;
};
thread_local StripCursor t_kCursor;

// A strip shorter than three indices gives no triangle. Without the test a length of 1 would wrap
// to 4294967295 in unsigned arithmetic and the walk would stop in that strip.
ui32x fn_uiStripTriangles(ui16x _usLength)
{
    return _usLength > 2 ? _usLength - 2u : 0u;
}

template <class T>
bool fn_bSameArrays(ui32x _uiCount, const T *_pA, const T *_pB)
{
    if (!_pA != !_pB)
        return false;
    return !_pA || !_uiCount || std::memcmp(_pA, _pB, sizeof(T) * _uiCount) == 0;
}
} // namespace

NiTriStripsData::NiTriStripsData() : m_usStrips(0), m_pusStripLengths(nullptr), m_pusStripLists(nullptr)
{
}

NiTriStripsData::NiTriStripsData(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiPoint2 *_pkTexture,
                                 ui16x _usNumTextureSets, ui16x _usNBTMethod, ui16x _usTriangles, ui16x _usStrips,
                                 ui16x *_pusStripLengths, ui16x *_pusStripLists)
    : NiTriBasedGeomData(_usVertices, _pkVertex, _pkNormal, _pkColor, _pkTexture, _usNumTextureSets, _usNBTMethod, _usTriangles),
      m_usStrips(_usStrips), m_pusStripLengths(_pusStripLengths), m_pusStripLists(_pusStripLists)
{
}

NiTriStripsData::~NiTriStripsData()
{
    ReleaseArray(m_pusStripLengths, CARVED_STRIP_LENGTHS);
    ReleaseArray(m_pusStripLists, CARVED_STRIP_LISTS);
}

// m_usTriangles stays as it is, so the new lengths must describe the same number of triangles for
// GetStripListLength to fit the new list. The pointer tests let a caller pass an array that is
// already held, for example to change only the lists.
void NiTriStripsData::Replace(ui16x _usStrips, ui16x *_pusStripLengths, ui16x *_pusStripLists)
{
    if (m_pusStripLengths != _pusStripLengths)
        ReleaseArray(m_pusStripLengths, CARVED_STRIP_LENGTHS);
    if (m_pusStripLists != _pusStripLists)
        ReleaseArray(m_pusStripLists, CARVED_STRIP_LISTS);
    m_usStrips = _usStrips;
    m_pusStripLengths = _pusStripLengths;
    m_pusStripLists = _pusStripLists;
}

void NiTriStripsData::GetTriangleIndices(ui16x _usTriangle, ui16x &_rus0, ui16x &_rus1, ui16x &_rus2) const
{
    _rus0 = _rus1 = _rus2 = 0;
    StripCursor &rkCursor = t_kCursor;
    ui16x usStrip = 0;
    ui32x uiStart = 0;
    ui32x uiOffset = _usTriangle;
    // Continues only for the same data and the very next number. The NO_CURSOR test is needed
    // because 65535 + 1 wraps to 0 and could make an empty cursor look like the step to triangle
    // 0.
    if (rkCursor.m_usID == m_usID && rkCursor.m_usTriangle != NO_CURSOR && _usTriangle == ui16x(rkCursor.m_usTriangle + 1))
    {
        usStrip = rkCursor.m_usStrip;
        uiStart = rkCursor.m_uiStart;
        // The offset may now lie one past the strip's last triangle; the loop below then moves on
        // to the next strip.
        uiOffset = rkCursor.m_uiOffset + 1;
    }
    // Cleared before the early returns, so a failed query leaves nothing to continue from and the
    // next one walks from the first strip.
    rkCursor.m_usID = NO_CURSOR;
    rkCursor.m_usTriangle = NO_CURSOR;
    if (!m_pusStripLengths || !m_pusStripLists)
        return;
    // With strips of 5 and 4 indices (3 and 2 triangles), triangle 4 leaves the first strip with
    // offset 1 and start 5, and stops in the second because 1 < 2. Its indices are list entries 6,
    // 7 and 8, the last of the 2 x 2 + 5 = 9 stored.
    while (usStrip < m_usStrips && uiOffset >= fn_uiStripTriangles(m_pusStripLengths[usStrip]))
    {
        uiOffset -= fn_uiStripTriangles(m_pusStripLengths[usStrip]);
        uiStart += m_pusStripLengths[usStrip];
        usStrip++;
    }
    // Past the last strip, or a strip that would reach beyond the stored list.
    if (usStrip >= m_usStrips || uiStart + uiOffset + 2 >= GetStripListLength())
        return;
    const ui16x *pus = m_pusStripLists + uiStart + uiOffset;
    // Each triangle of a strip turns the other way from the one before it, so the first two
    // indices are swapped on odd offsets to keep one winding.
    if (uiOffset & 1)
    {
        _rus0 = pus[1];
        _rus1 = pus[0];
    }
    else
    {
        _rus0 = pus[0];
        _rus1 = pus[1];
    }
    _rus2 = pus[2];
    rkCursor = {m_usID, _usTriangle, usStrip, uiStart, uiOffset};
}

void NiTriStripsData::GetStripData(ui16x &_rusStrips, const ui16x *&_rpusStripLengths, const ui16x *&_rpusTriList,
                                   ui32x &_ruiTriListLength) const
{
    _rusStrips = m_usStrips;
    _rpusStripLengths = m_pusStripLengths;
    _rpusTriList = m_pusStripLists;
    _ruiTriListLength = GetStripListLength();
}

void NiTriStripsData::ComputeNormals()
{
    if (!m_pkVertex || !m_pusStripLengths || !m_pusStripLists)
        return;
    CreateNormals(true);
    ui32x uiLength = GetStripListLength();
    const ui16x *pusStrip = m_pusStripLists;
    ui32x uiStart = 0;
    for (ui16x usS = 0; usS < m_usStrips; usS++)
    {
        ui16x usLength = m_pusStripLengths[usS];
        // A strip reaching past the list ends the whole pass, since the strips after it would
        // start even further on.
        if (uiStart + usLength > uiLength)
            break;
        for (ui32x uiJ = 2; uiJ < usLength; uiJ++)
        {
            ui16x usA = pusStrip[uiJ - 2];
            // On odd steps the last two indices swap: step 3 uses entries 1, 3, 2, the same
            // turning sense as the 2, 1, 3 that GetTriangleIndices gives for that triangle.
            ui16x usB = (uiJ & 1) ? pusStrip[uiJ] : pusStrip[uiJ - 1];
            ui16x usC = (uiJ & 1) ? pusStrip[uiJ - 1] : pusStrip[uiJ];
            if (usA >= m_usVertices || usB >= m_usVertices || usC >= m_usVertices)
                continue;
            NiPoint3 kFace = (m_pkVertex[usB] - m_pkVertex[usA]).Cross(m_pkVertex[usC] - m_pkVertex[usB]);
            // Unit length before adding makes each face count the same whatever its area; the
            // final Unitize turns the sums into directions.
            kFace.Unitize();
            m_pkNormal[usA] += kFace;
            m_pkNormal[usB] += kFace;
            m_pkNormal[usC] += kFace;
        }
        pusStrip += usLength;
        uiStart += usLength;
    }
    for (ui16x us = 0; us < m_usVertices; us++)
        m_pkNormal[us].Unitize();
    MarkAsChanged(NORMAL_MASK);
}

ui32x NiTriStripsData::GetBlockAllocationSize() const
{
    ui32x uiSize = NiTriBasedGeomData::GetBlockAllocationSize();
    if (m_pusStripLengths)
        uiSize += 2u * m_usStrips;
    if (m_pusStripLists)
        uiSize += 2u * GetStripListLength();
    return uiSize;
}

void NiTriStripsData::LoadBinary(NiStream &_rkStream)
{
    NiTriBasedGeomData::LoadBinary(_rkStream);
    // Zero strips ends the record right after the count, as SaveBinary writes it.
    if (_rkStream.HasFailed() || !_rkStream.ReadUInt16(m_usStrips) || !m_usStrips)
        return;
    if (!_rkStream.CheckCount(m_usStrips, 2))
        return;
    m_pusStripLengths = AllocateArray<ui16x>(m_usStrips, CARVED_STRIP_LENGTHS);
    ui32x uiSum = 0;
    for (ui16x us = 0; us < m_usStrips; us++)
    {
        _rkStream.ReadUInt16(m_pusStripLengths[us]);
        uiSum += m_pusStripLengths[us];
    }
    // Every walk and every draw relies on the lengths covering the index list exactly.
    ui32x uiLength = GetStripListLength();
    // For strips of 5 and 4 indices and 5 triangles, both sides are 9. The sum cannot wrap, as
    // 65535 x 65535 still fits 32 bits.
    if (uiSum != uiLength)
    {
        _rkStream.SetDamaged("strip lengths that do not add up to the index count");
        return;
    }
    bool bLists = true;
    // Older files have no presence byte and go straight on to the list, hence the default of true.
    if (_rkStream.GetFileVersion() >= VERSION_STRIP_LIST_PRESENCE)
    {
        ui8x ucLists = 0;
        _rkStream.ReadUInt8(ucLists);
        bLists = ucLists != 0;
    }
    if (!bLists || !uiLength || !_rkStream.CheckCount(uiLength, 2))
        return;
    m_pusStripLists = AllocateArray<ui16x>(uiLength, CARVED_STRIP_LISTS);
    if (!_rkStream.ReadBytes(m_pusStripLists, 2u * uiLength))
        return;
    for (ui32x ui = 0; ui < uiLength; ui++)
    {
        // GetTriangle adds these indices to the vertex pointer without a check of its own, so a
        // bad one has to be caught here.
        if (m_pusStripLists[ui] >= m_usVertices)
        {
            _rkStream.SetDamaged("a strip index beyond the vertices");
            return;
        }
    }
}

void NiTriStripsData::SaveBinary(NiStream &_rkStream)
{
    NiTriBasedGeomData::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usStrips);
    if (!m_usStrips)
        return;
    for (ui16x us = 0; us < m_usStrips; us++)
        _rkStream.WriteUInt16(m_pusStripLengths ? m_pusStripLengths[us] : 0);
    _rkStream.WriteUInt8(m_pusStripLists ? 1 : 0);
    if (m_pusStripLists)
        _rkStream.WriteBytes(m_pusStripLists, 2u * GetStripListLength());
}

bool NiTriStripsData::IsEqual(NiObject *_pkObject)
{
    if (!NiTriBasedGeomData::IsEqual(_pkObject))
        return false;
    NiTriStripsData *pkOther = static_cast<NiTriStripsData *>(_pkObject);
    return m_usStrips == pkOther->m_usStrips && fn_bSameArrays(m_usStrips, m_pusStripLengths, pkOther->m_pusStripLengths) &&
           fn_bSameArrays(GetStripListLength(), m_pusStripLists, pkOther->m_pusStripLists);
}

void NiTriStripsData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTriBasedGeomData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTriStripsData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_usStrips", m_usStrips));
    _pkStrings->Add(NiGetViewerString("m_pusStripLengths", static_cast<const void *>(m_pusStripLengths)));
    _pkStrings->Add(NiGetViewerString("m_pusStripLists", static_cast<const void *>(m_pusStripLists)));
}

// ---------------------------------------------------------------------------------------
// NiTriStrips

NiObject *NiTriStrips::CreateClone(NiCloningProcess &_rkCloning)
{
    NiTriStrips *pkClone = new NiTriStrips;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiTriStrips::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTriBasedGeom::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTriStrips::ms_RTTI.GetName()));
}

void NiTriStrips::LinkObject(NiStream &_rkStream)
{
    NiGeometry::LinkObject(_rkStream);
    // The renderer draws strips from strip data only.
    if (m_spModelData && !NiIsKindOf<NiTriStripsData>(m_spModelData))
    {
        // Reported before the pointer is cleared, because clearing drops this leaf's reference to
        // the object the error names.
        _rkStream.SetLinkError(m_spModelData);
        m_spModelData = nullptr;
    }
}

// Needs model data to be set. The results point into the data's own vertex array, so they last no
// longer than it does; a triangle the strips do not hold gives three pointers to vertex 0.
void NiTriStrips::GetTriangle(ui16x _usTriangle, NiPoint3 *&_rpkP0, NiPoint3 *&_rpkP1, NiPoint3 *&_rpkP2)
{
    NiTriStripsData *pkData = static_cast<NiTriStripsData *>(static_cast<NiGeometryData *>(m_spModelData));
    ui16x us0, us1, us2;
    pkData->GetTriangleIndices(_usTriangle, us0, us1, us2);
    NiPoint3 *pkVertex = pkData->GetVertices();
    _rpkP0 = pkVertex + us0;
    _rpkP1 = pkVertex + us1;
    _rpkP2 = pkVertex + us2;
}

void NiTriStrips::RenderWith(NiRenderer *_pkRenderer)
{
    _pkRenderer->RenderTristrips(this);
}

// ---------------------------------------------------------------------------------------
// NiLines

NiLines::NiLines(ui16x _usVertices, NiPoint3 *_pkVertex, NiColorA *_pkColor, NiPoint2 *_pkTexture, ui16x _usNumTextureSets,
                 ui16x _usNBTMethod, ui8x *_pkFlags)
    : NiGeometry(new NiLinesData(_usVertices, _pkVertex, _pkColor, _pkTexture, _usNumTextureSets, _usNBTMethod, _pkFlags))
{
}

NiObject *NiLines::CreateClone(NiCloningProcess &_rkCloning)
{
    NiLines *pkClone = new NiLines;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiLines::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiGeometry::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiLines::ms_RTTI.GetName()));
}

void NiLines::LinkObject(NiStream &_rkStream)
{
    NiGeometry::LinkObject(_rkStream);
    // Missing data passes without an error; only data of another class is reported and dropped.
    if (m_spModelData && !NiIsKindOf<NiLinesData>(m_spModelData))
    {
        _rkStream.SetLinkError(m_spModelData);
        m_spModelData = nullptr;
    }
}

void NiLines::PropagateEffects(NiDynamicEffectState *_pkState)
{
    PropagateLightsOnly(_pkState);
}

void NiLines::RenderWith(NiRenderer *_pkRenderer)
{
    _pkRenderer->RenderLines(this);
}
