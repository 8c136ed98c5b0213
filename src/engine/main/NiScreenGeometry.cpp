// Screen geometry: the element pool, elements into one triangle list, and the stream form
// with the old layout that carried its own triangle list.
#include "engine/main/NiScreenGeometry.h"
#include "engine/main/NiCriticalSection.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiStream.h"
#include <algorithm>
#include <memory>
#include <vector>

// Collects flat polygons as separate elements and packs them into the vertex, colour, texture and
// index arrays of one triangle shape. Elements come from a pool shared by all screen geometry data
// and guarded by one lock; Insert takes one and stores it in a slot, and RemoveAll or the
// destructor gives it back. Inserting or removing touches only the slots, so RebuildFromElements
// has to run afterwards before the packed arrays follow. Streams carry both the packed arrays and
// the elements, so a loaded object needs no rebuild first.
NiImplementRTTI(NiScreenGeometryData, NiTriShapeData);
NiImplementRTTI(NiScreenGeometry, NiTriShape);

namespace
{
// Files from this version on hold the whole triangle shape part; older ones hold the geometry
// part, then counts and an index list read here.
constexpr ui32x VERSION_TRISHAPE_PART = NiStream::MakeVersion(10, 0, 1, 15);
// The largest count a 16-bit vertex count can hold; the triangle list uses 16-bit indices too.
constexpr ui32x MAX_VERTICES = 65535;

// The blocks own the elements and the free list only points into them. Allocated minus free is the
// number of elements handed out.
struct ElementPool
{
    std::vector<NiScreenElement *> m_kFree;
    std::vector<std::unique_ptr<NiScreenElement[]>> m_kBlocks;
    // Size of the next block, doubled after each one: 8, 16, 32, so three blocks hold 56 elements.
    ui32x m_uiBlockSize = 8;
    ui32x m_uiAllocated = 0;
};

// Guards the pool pointer and everything behind it.
NiCriticalSection s_kPoolLock;
ElementPool *s_pkPool;

// Takes no lock itself, so the caller must hold s_kPoolLock. It builds the pool on first use,
// which makes NiScreenElementPool::Create optional and lets the pool come back after Destroy.
ElementPool &fn_rkPool()
{
    if (!s_pkPool)
        s_pkPool = new ElementPool;
    return *s_pkPool;
}

// Compares two optional arrays by value. Two null arrays are equal whatever the count, and one
// null array never equals a present one.
template <class T>
bool fn_bSame(ui32x _uiCount, const T *_pA, const T *_pB)
{
    if (!_pA != !_pB)
        return false;
    for (ui32x ui = 0; _pA && ui < _uiCount; ui++)
    {
        if (!(_pA[ui] == _pB[ui]))
            return false;
    }
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Elements and their pool

NiScreenElement::~NiScreenElement()
{
    FreeArrays();
}

// Leaves null pointers and zero counts behind, so it may run again, as it does when a released
// element is later destroyed with its block.
void NiScreenElement::FreeArrays()
{
    delete[] m_pkVertex;
    delete[] m_pkColor;
    delete[] m_pkTexture;
    m_pkVertex = nullptr;
    m_pkColor = nullptr;
    m_pkTexture = nullptr;
    m_usVertices = 0;
    m_usTextureSets = 0;
}

// Takes ownership of the arrays, which must come from new[] because they are freed with delete[].
// Colours need one entry per vertex, and texture coordinates one full run of vertices per set.
void NiScreenElement::SetArrays(ui16x _usVertices, NiPoint2 *_pkVertex, NiColorA *_pkColor, NiPoint2 *_pkTexture, ui16x _usTextureSets)
{
    // An array handed in again is kept, whatever the vertex count.
    if (m_pkVertex != _pkVertex)
        delete[] m_pkVertex;
    if (m_pkColor != _pkColor)
        delete[] m_pkColor;
    if (m_pkTexture != _pkTexture)
        delete[] m_pkTexture;
    m_usVertices = _usVertices;
    m_pkVertex = _pkVertex;
    m_pkColor = _pkColor;
    m_pkTexture = _pkTexture;
    // Without coordinates the set count is forced to 0, so a count above 0 always means an array
    // is there.
    m_usTextureSets = _pkTexture ? _usTextureSets : 0;
}

void NiScreenElementPool::Create()
{
    NiCriticalSectionLock kLock(s_kPoolLock);
    fn_rkPool();
}

void NiScreenElementPool::Destroy()
{
    NiCriticalSectionLock kLock(s_kPoolLock);
    // Elements still held by live screen geometry keep the pool for the program's life.
    if (s_pkPool && s_pkPool->m_kFree.size() == s_pkPool->m_uiAllocated)
    {
        delete s_pkPool;
        s_pkPool = nullptr;
    }
}

// Pops the last free element, allocating a new block only when none is left. The caller owes a
// Release for it.
NiScreenElement *NiScreenElementPool::Take()
{
    NiCriticalSectionLock kLock(s_kPoolLock);
    ElementPool &rkPool = fn_rkPool();
    if (rkPool.m_kFree.empty())
    {
        ui32x uiSize = rkPool.m_uiBlockSize;
        // Growing this vector moves only the block pointers, so elements already handed out keep
        // their addresses.
        rkPool.m_kBlocks.emplace_back(new NiScreenElement[uiSize]);
        NiScreenElement *pkBlock = rkPool.m_kBlocks.back().get();
        // Handed out from the block's start.
        for (ui32x ui = uiSize; ui-- > 0;)
            rkPool.m_kFree.push_back(pkBlock + ui);
        rkPool.m_uiAllocated += uiSize;
        rkPool.m_uiBlockSize = 2 * uiSize;
    }
    NiScreenElement *pkElement = rkPool.m_kFree.back();
    rkPool.m_kFree.pop_back();
    return pkElement;
}

// Accepts null, which lets callers pass empty slots. An element must be released only once, or the
// free list would hold it twice and Take would give it to two owners.
void NiScreenElementPool::Release(NiScreenElement *_pkElement)
{
    if (!_pkElement)
        return;
    // Done before the lock is taken: the element still belongs to the caller alone, so freeing its
    // arrays need not hold up other threads.
    _pkElement->FreeArrays();
    NiCriticalSectionLock kLock(s_kPoolLock);
    fn_rkPool().m_kFree.push_back(_pkElement);
}

// This and the counters below only look; unlike Take, they do not create a missing pool.
ui32x NiScreenElementPool::GetFreeCount()
{
    NiCriticalSectionLock kLock(s_kPoolLock);
    return s_pkPool ? ui32x(s_pkPool->m_kFree.size()) : 0;
}

ui32x NiScreenElementPool::GetBlockCount()
{
    NiCriticalSectionLock kLock(s_kPoolLock);
    return s_pkPool ? ui32x(s_pkPool->m_kBlocks.size()) : 0;
}

ui32x NiScreenElementPool::GetAllocatedCount()
{
    NiCriticalSectionLock kLock(s_kPoolLock);
    return s_pkPool ? s_pkPool->m_uiAllocated : 0;
}

ui32x NiScreenElementPool::GetNextBlockSize()
{
    NiCriticalSectionLock kLock(s_kPoolLock);
    // The 8 must match the initial m_uiBlockSize, the size a pool made now would start with.
    return s_pkPool ? s_pkPool->m_uiBlockSize : 8;
}

// ---------------------------------------------------------------------------------------
// NiScreenGeometryData

NiScreenGeometryData::NiScreenGeometryData() : m_bPixelAccurate(0), m_bFillEmptySlots(0), m_usActiveVertices(0), m_kElements(4, 4)
{
}

NiScreenGeometryData::~NiScreenGeometryData()
{
    RemoveAll();
}

// The slot chosen here also fixes the element's place in the triangle list, since the rebuild
// packs elements in slot order.
ui32x NiScreenGeometryData::Store(NiScreenElement *_pkElement)
{
    if (m_bFillEmptySlots)
        return m_kElements.AddFirstEmpty(_pkElement);
    return m_kElements.Add(_pkElement);
}

// Adds a rectangle and returns its slot. Colours, if given, need 4 entries and texture coordinates
// 4 per set, in the corner order below; both arrays then belong to the element.
ui32x NiScreenGeometryData::Insert(f32x _fX, f32x _fY, f32x _fWidth, f32x _fHeight, NiColorA *_pkColor, NiPoint2 *_pkTexture,
                                   ui16x _usTextureSets)
{
    NiScreenElement *pkElement = NiScreenElementPool::Take();
    NiPoint2 *pkVertex = pkElement->m_usVertices == 4 && pkElement->m_pkVertex ? pkElement->m_pkVertex : new NiPoint2[4];
    // For x 10, y 20, width 30, height 40 the corners are (10, 20), (10, 60), (40, 60), (40, 20),
    // and the rebuild's fan splits them into triangles 0 1 2 and 0 2 3.
    pkVertex[0] = NiPoint2(_fX, _fY);
    pkVertex[1] = NiPoint2(_fX, _fY + _fHeight);
    pkVertex[2] = NiPoint2(_fX + _fWidth, _fY + _fHeight);
    pkVertex[3] = NiPoint2(_fX + _fWidth, _fY);
    pkElement->SetArrays(4, pkVertex, _pkColor, _pkTexture, _usTextureSets);
    return Store(pkElement);
}

// Adds a polygon that is drawn as a fan from its first vertex, which suits any convex outline. The
// element takes over all three arrays.
ui32x NiScreenGeometryData::Insert(ui16x _usVertices, NiPoint2 *_pkVertex, NiColorA *_pkColor, NiPoint2 *_pkTexture, ui16x _usTextureSets)
{
    NiScreenElement *pkElement = NiScreenElementPool::Take();
    pkElement->SetArrays(_usVertices, _pkVertex, _pkColor, _pkTexture, _usTextureSets);
    return Store(pkElement);
}

void NiScreenGeometryData::RemoveAll()
{
    for (ui32x ui = 0; ui < m_kElements.GetSize(); ui++)
        NiScreenElementPool::Release(m_kElements.GetAt(ui));
    m_kElements.RemoveAll();
    m_kElements.SetSize(0);
}

// Works in two passes: the first counts vertices, triangles, colours and sets so the arrays can be
// sized, the second fills them. It returns false, with nothing changed, when the elements have too
// many vertices together.
bool NiScreenGeometryData::RebuildFromElements()
{
    ui32x uiVertices = 0;
    ui32x uiTriangles = 0;
    ui32x uiElements = 0;
    bool bColors = false;
    ui16x usSets = 0;
    for (ui32x ui = 0; ui < m_kElements.GetSize(); ui++)
    {
        NiScreenElement *pkElement = m_kElements.GetAt(ui);
        if (!pkElement)
            continue;
        uiElements++;
        uiVertices += pkElement->m_usVertices;
        // A fan of n vertices has n - 2 triangles, none below 3 vertices.
        uiTriangles += pkElement->m_usVertices > 2 ? pkElement->m_usVertices - 2u : 0u;
        bColors = bColors || pkElement->m_pkColor;
        if (pkElement->m_pkTexture)
            usSets = std::max(usSets, pkElement->m_usTextureSets);
    }
    // With no elements only the active count drops to 0; the packed arrays are left as they are.
    if (!uiElements)
    {
        m_usActiveVertices = 0;
        return true;
    }
    // Has to precede the narrowing to 16 bits below, which would wrap 65536 to 0.
    if (uiVertices > MAX_VERTICES)
        return false;
    usSets = std::min<ui16x>(usSets, TEXTURE_SET_MASK);

    // The vertex array only grows. After a rebuild with 40 vertices, one with 12 keeps room for 40
    // and sets the active count to 12.
    if (uiVertices > m_usVertices)
    {
        NiPoint3 *pkVertex = new NiPoint3[uiVertices];
        NiGeometryData::Replace(ui16x(uiVertices), pkVertex, nullptr, nullptr, nullptr, 0, 0);
    }
    m_usActiveVertices = ui16x(uiVertices);
    // One coloured element is enough to give the whole shape colours; the fill loop then writes
    // zero colours for the elements that have none.
    if (!bColors)
        ReleaseArray(m_pkColor, CARVED_COLOR);
    else
        CreateColors(false);
    if (usSets != GetTextureSets() || (usSets && !m_pkTexture))
        CreateTextures(false, usSets);

    // The index list also only grows, and gets at least one entry even when no element forms a
    // triangle.
    if (m_uiTriListLength < 3 * uiTriangles || !m_pusTriList)
    {
        delete[] m_pusTriList;
        ui32x uiIndices = 3 * uiTriangles;
        m_pusTriList = new ui16x[uiIndices ? uiIndices : 1];
        m_uiTriListLength = 3 * uiTriangles;
    }
    // The narrowing cannot lose anything: each fan has fewer triangles than vertices, and the
    // vertices were limited above.
    m_usTriangles = ui16x(uiTriangles);

    f32x fScaleX = 1.0f, fScaleY = 1.0f;
    // Without pixel accuracy, positions are fractions of the back buffer: x 0.5 on a width of 640
    // becomes 320. The size is baked into the vertices, so a new back buffer size shows only after
    // another rebuild. With no renderer the fractions stay unscaled.
    if (!m_bPixelAccurate)
    {
        NiRenderer *pkRenderer = NiRenderer::GetRenderer();
        fScaleX = pkRenderer ? f32x(pkRenderer->GetBackBufferWidth()) : 1.0f;
        fScaleY = pkRenderer ? f32x(pkRenderer->GetBackBufferHeight()) : 1.0f;
    }

    // Index of the current element's first vertex in the packed arrays; it turns the element's own
    // indices into shared ones.
    ui32x uiFirst = 0;
    ui16x *pusIndex = m_pusTriList;
    for (ui32x ui = 0; ui < m_kElements.GetSize(); ui++)
    {
        NiScreenElement *pkElement = m_kElements.GetAt(ui);
        if (!pkElement)
            continue;
        ui16x usCount = pkElement->m_usVertices;
        for (ui16x us = 0; us < usCount; us++)
        {
            NiPoint2 kP = pkElement->m_pkVertex ? pkElement->m_pkVertex[us] : NiPoint2();
            m_pkVertex[uiFirst + us] = NiPoint3(kP.x * fScaleX, kP.y * fScaleY, 0.0f);
            if (m_pkColor)
                m_pkColor[uiFirst + us] = pkElement->m_pkColor ? pkElement->m_pkColor[us] : NiColorA(0.0f, 0.0f, 0.0f, 0.0f);
        }
        for (ui16x usSet = 0; usSet < usSets; usSet++)
        {
            NiPoint2 *pkTo = GetTextureSet(usSet) + uiFirst;
            // Elements may have fewer sets than the shape, whose count is the largest found; the
            // missing ones are filled with default points.
            bool bHas = pkElement->m_pkTexture && usSet < pkElement->m_usTextureSets;
            // An element stores its sets one after another, so with 4 vertices, vertex 2 of set 1
            // is read from index 1 * 4 + 2 = 6.
            for (ui16x us = 0; us < usCount; us++)
                pkTo[us] = bHas ? pkElement->m_pkTexture[ui32x(usSet) * usCount + us] : NiPoint2();
        }
        // A quad whose first vertex is 4 gives 4 5 6 and 4 6 7. Adding 2 on the left, rather than
        // subtracting it from the count, keeps the test right for counts of 0 and 1.
        for (ui32x uiT = 0; uiT + 2 < usCount; uiT++)
        {
            *pusIndex++ = ui16x(uiFirst);
            *pusIndex++ = ui16x(uiFirst + uiT + 1);
            *pusIndex++ = ui16x(uiFirst + uiT + 2);
        }
        uiFirst += usCount;
    }
    m_kBound.ComputeFromData(m_usVertices, m_pkVertex);
    MarkAsChanged(DIRTY_MASK);
    return true;
}

// ---------------------------------------------------------------------------------------
// Streaming, equality, viewer strings

void NiScreenGeometryData::LoadBinary(NiStream &_rkStream)
{
    ui32x uiVersion = _rkStream.GetFileVersion();
    if (uiVersion >= VERSION_TRISHAPE_PART)
        NiTriShapeData::LoadBinary(_rkStream);
    else
        NiGeometryData::LoadBinary(_rkStream);
    if (_rkStream.HasFailed())
        return;
    _rkStream.ReadUInt8(m_bPixelAccurate);
    if (uiVersion < VERSION_TRISHAPE_PART)
    {
        ui16x usVertices = 0, usTriangles = 0, usIndices = 0;
        _rkStream.ReadUInt16(usVertices);
        _rkStream.ReadUInt16(usTriangles);
        _rkStream.ReadUInt16(usIndices);
        // The arrays read above have the geometry part's count; the list must index them.
        if (usVertices > m_usVertices || 3u * usTriangles > usIndices)
        {
            _rkStream.SetDamaged("a screen triangle list beyond its vertices");
            return;
        }
        if (usIndices)
        {
            if (!_rkStream.CheckCount(usIndices, 2))
                return;
            m_pusTriList = new ui16x[usIndices];
            m_uiTriListLength = usIndices;
            for (ui16x us = 0; us < usIndices; us++)
            {
                _rkStream.ReadUInt16(m_pusTriList[us]);
                // Each index is checked as it is read, so a list that loads fully never points
                // past the vertex arrays.
                if (m_pusTriList[us] >= m_usVertices)
                {
                    _rkStream.SetDamaged("a screen triangle index beyond the vertices");
                    return;
                }
            }
        }
        m_usTriangles = usTriangles;
    }
    ui32x uiSlots = 0;
    // A slot takes at least 2 bytes, the vertex count that stands alone for an empty one, so that
    // is the size the count is checked with.
    if (!_rkStream.ReadUInt32(uiSlots) || !_rkStream.CheckCount(uiSlots, 2))
        return;
    m_kElements.SetSize(uiSlots > 4 ? uiSlots : 4);
    for (ui32x ui = 0; ui < uiSlots && !_rkStream.HasFailed(); ui++)
    {
        ui16x usVertices = 0;
        _rkStream.ReadUInt16(usVertices);
        // The empty slot is skipped but still counted, so later elements keep the slot numbers
        // they were saved with.
        if (!usVertices)
            continue;
        NiPoint2 *pkVertex = nullptr;
        NiColorA *pkColor = nullptr;
        NiPoint2 *pkTexture = nullptr;
        ui8x ucHas = 0;
        _rkStream.ReadUInt8(ucHas);
        if (ucHas && _rkStream.CheckCount(usVertices, 8))
        {
            pkVertex = new NiPoint2[usVertices];
            _rkStream.ReadBytes(pkVertex, 8u * usVertices);
        }
        ucHas = 0;
        _rkStream.ReadUInt8(ucHas);
        if (ucHas && _rkStream.CheckCount(usVertices, 16))
        {
            pkColor = new NiColorA[usVertices];
            _rkStream.ReadBytes(pkColor, 16u * usVertices);
        }
        ui16x usSets = 0;
        _rkStream.ReadUInt16(usSets);
        // Widened before multiplying; even 65535 * 65535 fits in 32 bits.
        ui32x uiCoordinates = ui32x(usSets) * usVertices;
        if (uiCoordinates && _rkStream.CheckCount(uiCoordinates, 8))
        {
            pkTexture = new NiPoint2[uiCoordinates];
            _rkStream.ReadBytes(pkTexture, 8u * uiCoordinates);
        }
        // Reached even after a failed read in this slot, so arrays already allocated get an owner
        // that frees them.
        NiScreenElement *pkElement = NiScreenElementPool::Take();
        pkElement->SetArrays(usVertices, pkVertex, pkColor, pkTexture, pkTexture ? usSets : 0);
        m_kElements.SetAt(ui, pkElement);
    }
    // Not streamed: what was saved is what a loaded object draws.
    m_usActiveVertices = m_usVertices;
}

void NiScreenGeometryData::SaveBinary(NiStream &_rkStream)
{
    NiTriShapeData::SaveBinary(_rkStream);
    _rkStream.WriteUInt8(m_bPixelAccurate);
    ui32x uiSlots = m_kElements.GetSize();
    // Empty slots at the end are dropped, those in between are kept: element, empty, element,
    // empty is saved as 3 slots.
    while (uiSlots && !m_kElements.GetAt(uiSlots - 1))
        uiSlots--;
    _rkStream.WriteUInt32(uiSlots);
    for (ui32x ui = 0; ui < uiSlots; ui++)
    {
        NiScreenElement *pkElement = m_kElements.GetAt(ui);
        // An element without vertices is written like an empty slot and loads back as one.
        ui16x usVertices = pkElement ? pkElement->m_usVertices : 0;
        _rkStream.WriteUInt16(usVertices);
        if (!usVertices)
            continue;
        _rkStream.WriteUInt8(pkElement->m_pkVertex ? 1 : 0);
        if (pkElement->m_pkVertex)
            _rkStream.WriteBytes(pkElement->m_pkVertex, 8u * usVertices);
        _rkStream.WriteUInt8(pkElement->m_pkColor ? 1 : 0);
        if (pkElement->m_pkColor)
            _rkStream.WriteBytes(pkElement->m_pkColor, 16u * usVertices);
        ui16x usSets = pkElement->m_pkTexture ? pkElement->m_usTextureSets : 0;
        _rkStream.WriteUInt16(usSets);
        if (usSets)
            _rkStream.WriteBytes(pkElement->m_pkTexture, 8u * usSets * usVertices);
    }
}

bool NiScreenGeometryData::IsEqual(NiObject *_pkObject)
{
    if (!NiTriShapeData::IsEqual(_pkObject))
        return false;
    // Valid only after the base comparison has accepted the object.
    NiScreenGeometryData *pkOther = static_cast<NiScreenGeometryData *>(_pkObject);
    if (m_bPixelAccurate != pkOther->m_bPixelAccurate || m_kElements.GetUsedCount() != pkOther->m_kElements.GetUsedCount())
        return false;
    ui32x uiSlots = std::max(m_kElements.GetSize(), pkOther->m_kElements.GetSize());
    for (ui32x ui = 0; ui < uiSlots; ui++)
    {
        NiScreenElement *pkA = m_kElements.GetAt(ui);
        NiScreenElement *pkB = pkOther->m_kElements.GetAt(ui);
        // Position counts: the same elements in different slots compare as unequal.
        if (!pkA != !pkB)
            return false;
        if (!pkA)
            continue;
        if (pkA->m_usVertices != pkB->m_usVertices || pkA->m_usTextureSets != pkB->m_usTextureSets ||
            !fn_bSame(pkA->m_usVertices, pkA->m_pkVertex, pkB->m_pkVertex) || !fn_bSame(pkA->m_usVertices, pkA->m_pkColor, pkB->m_pkColor) ||
            !fn_bSame(ui32x(pkA->m_usTextureSets) * pkA->m_usVertices, pkA->m_pkTexture, pkB->m_pkTexture))
            return false;
    }
    return true;
}

void NiScreenGeometryData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiGeometryData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiScreenGeometryData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_bPixelAccurate", m_bPixelAccurate != 0));
    // Counts the filled slots, not the length of the slot array.
    _pkStrings->Add(NiGetViewerString("Num Elements", m_kElements.GetUsedCount()));
}

// ---------------------------------------------------------------------------------------
// NiScreenGeometry

NiObject *NiScreenGeometry::CreateClone(NiCloningProcess &_rkCloning)
{
    // Starts from an empty object, which CopyMembers then fills using the cloning process passed
    // in.
    NiScreenGeometry *pkClone = new NiScreenGeometry;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiScreenGeometry::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTriShape::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiScreenGeometry::ms_RTTI.GetName()));
}
