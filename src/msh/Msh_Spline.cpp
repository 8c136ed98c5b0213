// Spline, spline zone and curves of an MSH scene, and their records.
#include "msh/Msh_Spline.h"
#include "msh/Msh_Material.h"
#include "msh/Msh_Reader.h"
#include "msh/Msh_Scene.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <cstring>

namespace
{
// Objects here keep a pointer to their scene, not to its memory block, so the scene must still
// exist when they allocate or free. Without a scene the memory helpers are handed a null block.
Mem_CBlock *s_fn_poBlock(const Msh_Scene *_poScene)
{
    return _poScene ? _poScene->GetMemoryBlock() : nullptr;
}

// Grows the table before creating the object, so a failed growth creates nothing that would need
// freeing. The count rises only once the object exists; after a failed creation the table may be
// larger, but its entries and count are unchanged and the caller gets null.
template <class T, class... A> T *s_fn_poAppend(Mem_CBlock *_poBlock, T **&_rdpTable, i32x &_riCount, i32x &_riCapacity, A &&..._roArgs)
{
    if (!Msh_fn_bGrowTable(_poBlock, (void **&)_rdpTable, _riCapacity, _riCount, _riCount + 1))
        return nullptr;
    T *po = Msh_fn_poNew<T>(_poBlock, std::forward<A>(_roArgs)...);
    if (po)
        _rdpTable[_riCount++] = po;
    return po;
}

// Deletes the objects as well as the table that points to them, so the table must own its entries.
// Pointer, count and capacity are cleared together, which lets the same table be filled again
// afterwards; the curve reader relies on this.
template <class T> void s_fn_vRelease(Mem_CBlock *_poBlock, T **&_rdpTable, i32x &_riCount, i32x &_riCapacity)
{
    for (i32x i = 0; i < _riCount; ++i)
        Msh_fn_vDelete(_poBlock, _rdpTable[i]);
    Msh_fn_vFree(_poBlock, _rdpTable);
    _rdpTable = nullptr;
    _riCount = _riCapacity = 0;
}
} // namespace

Msh_CZoneEntry::~Msh_CZoneEntry()
{
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_szName);
}

// The entries go first through the table helper, and each frees its own name in its destructor.
Msh_CZone::~Msh_CZone()
{
    s_fn_vRelease(s_fn_poBlock(m_poScene), m_dpoEntries, m_iNumZone, m_iMaxZone);
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_szName);
}

// Gives back the new entry so that the reader can fill in its range, or null when memory runs out.
// Names are not compared, so adding the same name twice makes two entries.
Msh_CZoneEntry *Msh_CZone::AddEntry(const char *_szName)
{
    Msh_CZoneEntry *po = s_fn_poAppend(s_fn_poBlock(m_poScene), m_dpoEntries, m_iNumZone, m_iMaxZone, m_poScene);
    if (po)
        po->m_szName = Msh_fn_szCopy(s_fn_poBlock(m_poScene), _szName);
    return po;
}

// An index outside the table gives null when assertions are compiled out, so the result has to be
// tested.
Msh_CZoneEntry *Msh_CZone::GetEntry(i32x iIndex) const
{
    ZV_ASSERT(iIndex < m_iNumZone, fn_szFormat("wrong index %d/%d", iIndex, m_iNumZone));
    return iIndex >= 0 && iIndex < m_iNumZone ? m_dpoEntries[iIndex] : nullptr;
}

// Chunk 2 holds an array of elements with id 16, and in each of them chunk 17 gives the start and
// chunk 18 the end. Other ids are opened and closed unread, so the reader's close has to move past
// whatever is left in a chunk.
void Msh_CZone::Read(Msh_CReader &_roReader)
{
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        if (_roReader.m_fn_uiGetId() == 2)
        {
            i32x iCount = 0;
            if (_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
            {
                for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(16); ++i)
                {
                    Msh_CZoneEntry *poEntry = AddEntry(_roReader.m_fn_szGetName());
                    // The sub-chunks are walked even when the entry could not be created, so that
                    // opens and closes stay paired and the next element is found.
                    while (_roReader.m_fn_bMoreChunks())
                    {
                        _roReader.m_fn_vOpenChunk(0);
                        ui32x uiId = _roReader.m_fn_uiGetId();
                        if (poEntry && uiId == 17)
                            poEntry->m_fStart = _roReader.m_fn_fRead();
                        else if (poEntry && uiId == 18)
                            poEntry->m_fEnd = _roReader.m_fn_fRead();
                        _roReader.m_fn_vCloseChunk(0);
                    }
                    _roReader.m_fn_vCloseChunk(0);
                }
                _roReader.m_fn_vCloseArray();
            }
        }
        _roReader.m_fn_vCloseChunk(0);
    }
}

Msh_CTypeLocator::~Msh_CTypeLocator()
{
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_szType);
}

// ---------------------------------------------------------------------------------------

Msh_Spline::Msh_Spline(Msh_Scene *_poScene)
    : m_poScene(_poScene), m_iNumZones(0), m_iMaxZones(0), m_dpoZones(nullptr), m_fLength(0.0f), m_iNumPoints(0),
      m_iNumLocators(0), m_iMaxLocators(0), m_dfLocators(nullptr), m_iNumTypeLocators(0), m_iMaxTypeLocators(0),
      m_dpoTypeLocators(nullptr), m_a6_doTables{}
{
    ResetBoundingBox();
}

Msh_Spline::~Msh_Spline()
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    s_fn_vRelease(poBlock, m_dpoZones, m_iNumZones, m_iMaxZones);
    s_fn_vRelease(poBlock, m_dpoTypeLocators, m_iNumTypeLocators, m_iMaxTypeLocators);
    Msh_fn_vFree(poBlock, m_dfLocators);
    m_fn_vReleaseTables();
}

// Drops all six tables together with the point count. They share one count, so none may outlive
// the others at a different length.
void Msh_Spline::m_fn_vReleaseTables()
{
    for (CVector *&rdo : m_a6_doTables)
    {
        Msh_fn_vFree(s_fn_poBlock(m_poScene), rdo);
        rdo = nullptr;
    }
    m_iNumPoints = 0;
}

// Starts with an inverted box, so the first point merged by min and max replaces both ends: y = 5
// turns 10000 and -10000 into 5 and 5. This works for coordinates between -10000 and 10000. A
// spline without points keeps the inverted box, where min is greater than max.
void Msh_Spline::ResetBoundingBox()
{
    for (i32x k = 0; k < 3; ++k)
    {
        m_a3_fBoxMin[k] = 10000.0f;
        m_a3_fBoxMax[k] = -10000.0f;
    }
}

// Sizes all six tables at once for the same number of points. Their old contents are lost if the
// number changes, and on failure the spline is left with no points rather than with some of its
// tables.
void Msh_Spline::SetNumPoints(i32x _iNumPoints)
{
    // Each table chunk calls this with its own count. Returning early for an unchanged count keeps
    // the tables read before; without it each chunk would wipe its predecessors.
    if (_iNumPoints == m_iNumPoints && (_iNumPoints == 0 || m_a6_doTables[0]))
        return;
    m_fn_vReleaseTables();
    if (_iNumPoints <= 0)
        return;
    for (CVector *&rdo : m_a6_doTables)
    {
        rdo = (CVector *)Msh_fn_pAlloc(s_fn_poBlock(m_poScene), (size_t)_iNumPoints * sizeof(CVector));
        if (!rdo)
        {
            m_fn_vReleaseTables();
            return;
        }
    }
    m_iNumPoints = _iNumPoints;
}

// Turns a position from 0 to 1 into a table index and a fraction within that segment; n points
// make n - 1 segments. With 5 points, 0.6 gives u = 2.4, so index 2 and fraction about 0.4. A
// fraction of -1 tells the caller to use the entry without interpolation. With no points the index
// is -1, so callers must check the count before using it.
void Msh_Spline::m_fn_vSegment(f32x _fPercent, i32x &_riIndex, f32x &_rfFraction) const
{
    ZV_ASSERT(_fPercent >= 0.0f, "out of spline");
    ZV_ASSERT(_fPercent <= 1.0f, "out of spline");
    // Beyond the assertions the curve is held at its ends; NaN counts as the start.
    f32x t = _fPercent > 0.0f ? std::min(_fPercent, 1.0f) : 0.0f;
    if (t >= 1.0f || m_iNumPoints < 2)
    {
        _riIndex = m_iNumPoints - 1;
        _rfFraction = -1.0f; // the last entry, taken as it is
        if (m_iNumPoints == 1)
            _riIndex = 0;
        return;
    }
    f32x u = t * (f32x)(m_iNumPoints - 1);
    // Just below 1 the product can round up to n - 1. The limit keeps the index on the last
    // segment, and the fraction then becomes 1 instead of starting a segment that does not exist.
    _riIndex = std::min((i32x)u, m_iNumPoints - 2);
    _rfFraction = u - (f32x)_riIndex;
}

f32x Msh_Spline::GetAltitude(f32x _fPercent) const
{
    i32x i;
    f32x f;
    m_fn_vSegment(_fPercent, i, f);
    if (m_iNumPoints <= 0 || !m_a6_doTables[0])
        return 0.0f;
    const CVector *A = m_a6_doTables[0], *B = m_a6_doTables[1], *C = m_a6_doTables[2];
    if (f < 0.0f)
        return A[i].m_fY;
    return A[i].m_fY + f * (B[i].m_fY + f * C[i].m_fY);
}

// The derivative of the altitude polynomial by the fraction within the segment, not by the
// percentage along the whole spline. With coefficients 4 and 2 and a fraction of 0.5 it is 4 + 2 *
// 0.5 * 2 = 6.
f32x Msh_Spline::GetSlope(f32x _fPercent) const
{
    i32x i;
    f32x f;
    m_fn_vSegment(_fPercent, i, f);
    if (m_iNumPoints <= 0 || !m_a6_doTables[1])
        return 0.0f;
    const CVector *B = m_a6_doTables[1], *C = m_a6_doTables[2];
    if (f < 0.0f)
        return B[i].m_fY;
    return B[i].m_fY + 2.0f * f * C[i].m_fY;
}

// Adds one raw 32-bit value, doubling the table when it is full: 32, 64, 128 and so on. If no
// larger table can be had, the value is dropped and the existing ones stay. Growing moves the
// table, so a pointer from GetLocators must not be kept across this call.
void Msh_Spline::AppendLocator(ui32x _uiValue)
{
    if (m_iNumLocators >= m_iMaxLocators)
    {
        // Doubled in 64 bits so that the capacity cannot overflow before it is compared with the
        // limit.
        i64x llCapacity = std::max<i64x>(32, 2 * (i64x)m_iMaxLocators);
        ui32x *duiNew = llCapacity < INT32_MAX / 4 ? (ui32x *)Msh_fn_pAlloc(s_fn_poBlock(m_poScene), (size_t)llCapacity * 4) : nullptr;
        if (!duiNew)
            return;
        if (m_dfLocators && m_iNumLocators > 0)
            memcpy(duiNew, m_dfLocators, (size_t)m_iNumLocators * 4);
        Msh_fn_vFree(s_fn_poBlock(m_poScene), m_dfLocators);
        m_dfLocators = duiNew;
        m_iMaxLocators = (i32x)llCapacity;
    }
    m_dfLocators[m_iNumLocators++] = _uiValue;
}

// Makes the table once, for a caller that then fills it directly; an existing table is left as it
// is. Count and capacity are equal afterwards, so a following AppendLocator has to grow it: 40
// values move to a table of 80.
void Msh_Spline::m_fn_vSetNumLocators(i32x _iNumLocators)
{
    if (_iNumLocators <= 0)
        return;
    ZV_ASSERT(m_dfLocators == NULL, "reallocation");
    if (m_dfLocators)
        return;
    m_dfLocators = (ui32x *)Msh_fn_pAlloc(s_fn_poBlock(m_poScene), (size_t)_iNumLocators * 4);
    if (m_dfLocators)
        m_iNumLocators = m_iMaxLocators = _iNumLocators;
}

ui32x *Msh_Spline::GetLocators()
{
    ZV_ASSERT(m_dfLocators != NULL, "missing call m_fn_vSetNumLocators ");
    return m_dfLocators;
}

// Creates the objects up front so that SetTypeLocator can fill them by index. An existing table is
// kept, whatever its size.
void Msh_Spline::SetNumTypeLocators(i32x _iNumTypeLocators)
{
    if (_iNumTypeLocators <= 0)
        return;
    ZV_ASSERT(m_dpoTypeLocators == NULL, "reallocation");
    if (m_dpoTypeLocators)
        return;
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    if (!Msh_fn_bReserveTable(poBlock, (void **&)m_dpoTypeLocators, m_iMaxTypeLocators, 0, _iNumTypeLocators))
        return;
    for (i32x i = 0; i < _iNumTypeLocators; ++i)
    {
        m_dpoTypeLocators[i] = Msh_fn_poNew<Msh_CTypeLocator>(poBlock, m_poScene);
        if (!m_dpoTypeLocators[i])
            break;
        // Raised after each success, so if a creation fails the count covers just the objects that
        // exist, and neither SetTypeLocator nor the destructor touches an unset pointer.
        m_iNumTypeLocators = i + 1;
    }
}

// The value may be replaced by a later call, but the type text is copied once and then kept.
void Msh_Spline::SetTypeLocator(i32x iIndex, i32x _iValue, const char *_szType)
{
    ZV_ASSERT(iIndex >= 0, "index must be positive");
    ZV_ASSERT(iIndex < m_iNumTypeLocators, fn_szFormat("index too large %d/%d", iIndex, m_iNumTypeLocators));
    if (iIndex < 0 || iIndex >= m_iNumTypeLocators)
        return;
    Msh_CTypeLocator *po = m_dpoTypeLocators[iIndex];
    po->m_iValue = _iValue;
    const char *m_szType = po->m_szType;
    ZV_ASSERT(m_szType == NULL, "reallocation");
    ZV_ASSERT(_szType != NULL, "no type");
    if (!m_szType && _szType)
        po->m_szType = Msh_fn_szCopy(s_fn_poBlock(m_poScene), _szType);
}

Msh_CZone *Msh_Spline::AddZone(const char *_szName)
{
    Msh_CZone *po = s_fn_poAppend(s_fn_poBlock(m_poScene), m_dpoZones, m_iNumZones, m_iMaxZones, m_poScene);
    if (po)
        po->m_szName = Msh_fn_szCopy(s_fn_poBlock(m_poScene), _szName);
    return po;
}

// The comparison is case-sensitive, and of several zones with one name the first added is
// returned. Zones without a name are passed over, and a null name finds nothing.
Msh_CZone *Msh_Spline::FindZone(const char *_szName) const
{
    for (i32x i = 0; _szName && i < m_iNumZones; ++i)
        if (m_dpoZones[i]->m_szName && !strcmp(m_dpoZones[i]->m_szName, _szName))
            return m_dpoZones[i];
    return nullptr;
}

// Reads one of the six tables. The first one read sets the number of points; a later one with
// another count discards those already read, so a spline's tables should all have the same count.
void Msh_Spline::m_fn_vReadTable(Msh_CReader &_roReader, i32x _iTable)
{
    i32x iCount = 0;
    if (!_roReader.m_fn_bOpenArray(iCount, sizeof(CVector)))
        return;
    SetNumPoints(iCount);
    // If memory ran out or the array is empty there is no table to fill, and the data is skipped
    // so that the array is still consumed in full.
    if (iCount == m_iNumPoints && m_a6_doTables[_iTable])
        _roReader.m_fn_bRead(m_a6_doTables[_iTable], (ui32x)iCount * sizeof(CVector));
    else
        _roReader.m_fn_vSkip((ui32x)iCount * sizeof(CVector));
    _roReader.m_fn_vCloseArray();
}

// Table chunks may come in any order, since each names its own table. Even ids 84, 86 and 88 fill
// tables 3 to 5; odd ids 85, 87 and 89 fill tables 0 to 2, which altitude and slope use. The box
// is computed after the loop because it needs the points of chunk 85.
void Msh_Spline::Read(Msh_CReader &_roReader)
{
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        switch (_roReader.m_fn_uiGetId())
        {
        case 81: m_fLength = _roReader.m_fn_fRead(); break;
        case 84: m_fn_vReadTable(_roReader, 3); break;
        case 85: m_fn_vReadTable(_roReader, 0); break;
        case 86: m_fn_vReadTable(_roReader, 4); break;
        case 87: m_fn_vReadTable(_roReader, 1); break;
        case 88: m_fn_vReadTable(_roReader, 5); break;
        case 89: m_fn_vReadTable(_roReader, 2); break;
        case 90:
        {
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, 4))
                break;
            // Noted before the allocation, because afterwards a new table cannot be told from an
            // old one. Values already present are not overwritten; the chunk's data is skipped
            // instead.
            bool bFresh = m_dfLocators == nullptr;
            m_fn_vSetNumLocators(iCount);
            if (bFresh && m_dfLocators && m_iNumLocators == iCount)
                _roReader.m_fn_bRead(m_dfLocators, (ui32x)iCount * 4);
            else
                _roReader.m_fn_vSkip((ui32x)iCount * 4);
            _roReader.m_fn_vCloseArray();
            break;
        }
        case 96:
        {
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
                break;
            SetNumTypeLocators(iCount);
            for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(224); ++i)
            {
                i32x iValue = _roReader.m_fn_iRead();
                // Fewer objects than elements may exist after a failed allocation. The surplus
                // elements are still read and closed, just not stored.
                if (i < m_iNumTypeLocators)
                    SetTypeLocator(i, iValue, _roReader.m_fn_szGetName());
                _roReader.m_fn_vCloseChunk(224);
            }
            _roReader.m_fn_vCloseArray();
            break;
        }
        case 97:
        {
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
                break;
            // Zones of a further chunk 97 are added to the existing ones. The larger of both sizes
            // is asked for so that the capacity never shrinks: with room for 8 and 3 zones, 4 more
            // ask for 8 and 10 more for 13. A failure can be ignored here, as AddZone grows the
            // table itself.
            Msh_fn_bReserveTable(s_fn_poBlock(m_poScene), (void **&)m_dpoZones, m_iMaxZones, m_iNumZones,
                                 std::max(m_iMaxZones, m_iNumZones + iCount));
            for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(1); ++i)
            {
                Msh_CZone *poZone = AddZone(_roReader.m_fn_szGetName());
                if (poZone)
                    poZone->Read(_roReader);
                _roReader.m_fn_vCloseChunk(0);
            }
            _roReader.m_fn_vCloseArray();
            break;
        }
        default: break;
        }
        _roReader.m_fn_vCloseChunk(0);
    }
    // Reset first, so that the box describes the current points and nothing from an earlier read.
    ResetBoundingBox();
    for (i32x i = 0; m_a6_doTables[0] && i < m_iNumPoints; ++i)
    {
        const f32x a3_f[3] = {m_a6_doTables[0][i].m_fX, m_a6_doTables[0][i].m_fY, m_a6_doTables[0][i].m_fZ};
        for (i32x k = 0; k < 3; ++k)
        {
            m_a3_fBoxMin[k] = std::min(m_a3_fBoxMin[k], a3_f[k]);
            m_a3_fBoxMax[k] = std::max(m_a3_fBoxMax[k], a3_f[k]);
        }
    }
}

// ---------------------------------------------------------------------------------------

Msh_CSplineZone::Msh_CSplineZone(Msh_Scene *_poScene)
    : m_uiReserved0(0), m_poScene(_poScene), m_iNumMarkers(0), m_uiReserved1(0), m_duiValues(nullptr), m_duiPositions(nullptr)
{
}

Msh_CSplineZone::~Msh_CSplineZone()
{
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_duiValues);
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_duiPositions);
}

// Values and positions are two parallel arrays under one count. A new count discards both, while
// an unchanged or refused count leaves them alone. If either allocation fails the count stays 0;
// an array that was obtained is freed by the next resize or by the destructor.
void Msh_CSplineZone::SetNumMarkers(i32x _iNumMarkers)
{
    ZV_ASSERT(_iNumMarkers >= 0 && _iNumMarkers <= 655536, "Bad parameter.");
    if (_iNumMarkers < 0 || _iNumMarkers > s_iMaxMarkers || _iNumMarkers == m_iNumMarkers)
        return;
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    Msh_fn_vFree(poBlock, m_duiValues);
    Msh_fn_vFree(poBlock, m_duiPositions);
    m_duiValues = m_duiPositions = nullptr;
    m_iNumMarkers = 0;
    if (_iNumMarkers == 0)
        return;
    m_duiValues = (ui32x *)Msh_fn_pAlloc(poBlock, (size_t)_iNumMarkers * 4);
    m_duiPositions = (ui32x *)Msh_fn_pAlloc(poBlock, (size_t)_iNumMarkers * 4);
    if (m_duiValues && m_duiPositions)
        m_iNumMarkers = _iNumMarkers;
}

// Positions in chunk 241 must come before values in chunk 242, because the positions set the
// number of markers. Values that come first find no markers and are skipped.
void Msh_CSplineZone::Read(Msh_CReader &_roReader)
{
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        ui32x uiId = _roReader.m_fn_uiGetId();
        i32x iNumMarkers = 0;
        if ((uiId == 241 || uiId == 242) && _roReader.m_fn_bOpenArray(iNumMarkers, 4))
        {
            i32x iStored = 0;
            if (uiId == 241)
            {
                SetNumMarkers(iNumMarkers);
                // The counts differ when the size was refused or memory ran out; nothing is stored
                // then.
                if (m_iNumMarkers == iNumMarkers)
                    iStored = iNumMarkers;
                if (iStored > 0)
                    _roReader.m_fn_bRead(m_duiPositions, (ui32x)iStored * 4);
            }
            else
            {
                ZV_ASSERT(iNumMarkers == m_fn_iGetNumMarker(), "Zone Positions not loaded yet.");
                // Never stored past the markers the positions made room for.
                iStored = std::min(iNumMarkers, m_iNumMarkers);
                if (iStored > 0)
                    _roReader.m_fn_bRead(m_duiValues, (ui32x)iStored * 4);
            }
            // Consumes what was not stored. With 10 markers and 12 values, 10 are read and 2 * 4 =
            // 8 bytes are skipped.
            _roReader.m_fn_vSkip((ui32x)(iNumMarkers - iStored) * 4);
            _roReader.m_fn_vCloseArray();
        }
        _roReader.m_fn_vCloseChunk(0);
    }
}

// ---------------------------------------------------------------------------------------

Msh_CCurve::Msh_CCurve(Msh_Scene *_poScene)
    : m_poScene(_poScene), m_szName(nullptr), m_iKind(0), m_iNumControlVertices(0), m_doControlVertices(nullptr),
      m_iNumAttributes(0), m_iMaxAttributes(0), m_dpoAttributes(nullptr)
{
}

Msh_CCurve::~Msh_CCurve()
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    s_fn_vRelease(poBlock, m_dpoAttributes, m_iNumAttributes, m_iMaxAttributes);
    Msh_fn_vFree(poBlock, m_doControlVertices);
    Msh_fn_vFree(poBlock, m_szName);
}

void Msh_CCurve::SetName(const char *_szName)
{
    Msh_fn_vReplaceText(s_fn_poBlock(m_poScene), m_szName, _szName);
}

// Frees the old vertices even when the number is unchanged, so pointers from GetControlVertex are
// invalid after this call. On failure the curve has no vertices.
void Msh_CCurve::SetNumControlVertices(i32x _iNumControlVertices)
{
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_doControlVertices);
    m_doControlVertices = nullptr;
    m_iNumControlVertices = 0;
    if (_iNumControlVertices <= 0)
        return;
    m_doControlVertices = (CVector *)Msh_fn_pAlloc(s_fn_poBlock(m_poScene), (size_t)_iNumControlVertices * sizeof(CVector));
    if (m_doControlVertices)
        m_iNumControlVertices = _iNumControlVertices;
}

CVector *Msh_CCurve::GetControlVertex(i32x _iIndex)
{
    ZV_ASSERT(_iIndex < m_iNumControlVertices, fn_szFormat("control vertex %d out of range %d", _iIndex, m_iNumControlVertices));
    return _iIndex >= 0 && _iIndex < m_iNumControlVertices ? &m_doControlVertices[_iIndex] : nullptr;
}

// A null name is allowed and leaves the attribute without a call to SetName; the result is null
// when memory runs out.
Msh_CAttribute *Msh_CCurve::AddAttribute(const char *_szName)
{
    Msh_CAttribute *po = s_fn_poAppend(s_fn_poBlock(m_poScene), m_dpoAttributes, m_iNumAttributes, m_iMaxAttributes, m_poScene);
    if (po && _szName)
        po->SetName(_szName);
    return po;
}

void Msh_CCurve::Read(Msh_CReader &_roReader)
{
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        switch (_roReader.m_fn_uiGetId())
        {
        case 65: m_iKind = _roReader.m_fn_iRead(); break;
        case 66:
        {
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, sizeof(CVector)))
                break;
            // An empty array leaves the vertices of an earlier chunk 66 in place, whereas
            // SetNumControlVertices(0) would drop them.
            if (iCount > 0)
                SetNumControlVertices(iCount);
            if (iCount > 0 && m_iNumControlVertices == iCount)
                _roReader.m_fn_bRead(m_doControlVertices, (ui32x)iCount * sizeof(CVector));
            else
                _roReader.m_fn_vSkip((ui32x)iCount * sizeof(CVector));
            _roReader.m_fn_vCloseArray();
            break;
        }
        case 67:
        {
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
                break;
            // The curve holds exactly the attributes of its last chunk 67.
            s_fn_vRelease(s_fn_poBlock(m_poScene), m_dpoAttributes, m_iNumAttributes, m_iMaxAttributes);
            // The table was just released, so the reservation starts from no entries. It spares
            // repeated growth, and AddAttribute can still grow the table if it fails.
            Msh_fn_bReserveTable(s_fn_poBlock(m_poScene), (void **&)m_dpoAttributes, m_iMaxAttributes, 0, iCount);
            for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(228); ++i)
            {
                Msh_CAttribute *po = AddAttribute(_roReader.m_fn_szGetName());
                if (po)
                    po->Read(_roReader);
                _roReader.m_fn_vCloseChunk(228);
            }
            _roReader.m_fn_vCloseArray();
            break;
        }
        default: break;
        }
        _roReader.m_fn_vCloseChunk(0);
    }
}
