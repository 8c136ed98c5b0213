// Geometry data: arrays and their allocation from object groups, vertex ordering, normals of
// triangle lists, and the stream forms of every version the reader accepts.
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiCriticalSection.h"
#include "engine/main/NiObjectBlockGroup.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiStreamValues.h"
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

// Owns the vertex arrays, triangle lists and line flags behind the drawable leaves, and reads and
// writes them in the stream's versions. An array is either carved from a block group that several
// objects can share or allocated alone, and a bit per array records which, so allocation and
// release must go through the same pair of methods. Loading reads sizes and flags first, checks a
// count against the stream, allocates, and then fills the array in one block. The derived classes
// append their own fields after the base's, and their loads reject indices and active counts that
// would reach outside the arrays.
NiImplementRTTI(NiGeometryData, NiObject);
NiImplementRTTI(NiTriBasedGeomData, NiGeometryData);
NiImplementRTTI(NiTriShapeData, NiTriBasedGeomData);
NiImplementRTTI(NiTriShapeDynamicData, NiTriShapeData);
NiImplementRTTI(NiLinesData, NiGeometryData);

namespace
{
// Before this version an array's presence was a 32-bit value, since then a single byte.
constexpr ui32x VERSION_PRESENCE_BYTES = NiStream::MakeVersion(4, 1, 0, 0);
// From here up to the next limit the full data flags stand after the colours; older files have a
// bare number of texture sets there. The consistency field at the end also starts with this
// version.
constexpr ui32x VERSION_OLD_DATA_FLAGS = NiStream::MakeVersion(5, 0, 0, 10);
// From here on the data flags stand before the normals instead of after the colours.
constexpr ui32x VERSION_DATA_FLAGS = NiStream::MakeVersion(10, 0, 0, 2);
constexpr ui32x VERSION_KEEP_FLAGS = NiStream::MakeVersion(10, 0, 1, 16);
// From here on the record opens with the index of the block group its arrays are carved from.
constexpr ui32x VERSION_OWN_GROUP = NiStream::MakeVersion(10, 1, 0, 114);
constexpr ui32x VERSION_TRILIST_PRESENCE = NiStream::MakeVersion(10, 0, 1, 17);

// IDs of data objects, shared by every thread that makes geometry (the background loader's too).
NiCriticalSection s_kIDLock;
// Starts at 1. The counter has 16 bits, so after 65535 it goes on with 0.
ui16x s_usNextID = 1;

ui16x fn_usTakeID()
{
    // Reading and incrementing must be one step, or two threads could take the same ID; the lock
    // is held until the value has been returned.
    NiCriticalSectionLock kLock(s_kIDLock);
    return s_usNextID++;
}

// Old files stored a pointer-sized value, of which only zero or not zero matters; its value is
// never used as an address.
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

// Arrays of floats and uint16 are stored little-endian, as this machine keeps them, so they
// move in one block rather than value by value.
static_assert(std::endian::native == std::endian::little);
// No padding may stand between or after the floats, because whole arrays are moved as raw bytes:
// three, four and two floats of 4 bytes.
static_assert(sizeof(NiPoint3) == 12 && sizeof(NiColorA) == 16 && sizeof(NiPoint2) == 8);

// On a failed read the whole array is zeroed, because the loaders allocate it without constructing
// its elements and it would otherwise hold leftover memory. Callers check the count first; the
// byte size is a 32-bit product.
template <class T>
void fn_vReadBlock(NiStream &_rkStream, T *_pArray, ui32x _uiCount)
{
    if (!_rkStream.ReadBytes(_pArray, ui32x(sizeof(T)) * _uiCount))
        std::memset(static_cast<void *>(_pArray), 0, sizeof(T) * _uiCount);
}

// Writes no count and no presence mark; those are the caller's, and a null array adds nothing to
// the stream.
template <class T>
void fn_vWriteBlock(NiStream &_rkStream, const T *_pArray, ui32x _uiCount)
{
    if (_pArray && _uiCount)
        _rkStream.WriteBytes(_pArray, ui32x(sizeof(T)) * _uiCount);
}

// Two null arrays are equal, one null array differs from a set one. The single count serves both
// sides, so callers compare the counts before coming here. Floats are compared with ==, so a NaN
// makes an array differ even from itself.
template <class T>
bool fn_bSameArrays(ui32x _uiCount, const T *_pA, const T *_pB)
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
// NiGeometryData

template <class T>
T *NiGeometryData::AllocateArray(ui32x _uiCount, ui8x _ucArray, bool _bConstruct)
{
    // Carved elements are not destroyed one by one, their memory simply goes with the group, so
    // the type must not need a destructor.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    // The bit describes the array about to be made; a stale one would later send a heap array down
    // the group's path.
    m_ucCarved = ui8x(m_ucCarved & ~_ucArray);
    if (!_uiCount)
        return nullptr;
    ui32x uiBytes = ui32x(sizeof(T)) * _uiCount;
    // Fits while the used part plus the new bytes stay within the group. With 1000 bytes and 600
    // used, 30 points of 12 bytes end at 960 and are carved, while 40 would end at 1080 and go to
    // the heap.
    if (m_pkGroup && m_pkGroup->m_pucBuffer && m_pkGroup->m_pucFill &&
        ui32x(m_pkGroup->m_pucFill - m_pkGroup->m_pucBuffer) + uiBytes <= m_pkGroup->m_uiSize)
    {
        void *pvFill = m_pkGroup->m_pucFill;
        T *pCarved = _bConstruct ? new (pvFill) T[_uiCount] : static_cast<T *>(pvFill);
        // Fill pointer, use count and bit change together: the count holds one use per carved
        // array and is what ReleaseGroupUse takes down again.
        m_pkGroup->m_pucFill += uiBytes;
        m_pkGroup->m_uiUseCount++;
        m_ucCarved = ui8x(m_ucCarved | _ucArray);
        return pCarved;
    }
    // Zero-filling the arrays a load then overwrites was a fifth of the load's time.
    return _bConstruct ? new T[_uiCount] : static_cast<T *>(::operator new[](uiBytes));
}

template <class T>
void NiGeometryData::ReleaseArray(T *&_rpArray, ui8x _ucArray)
{
    if (!_rpArray)
        return;
    if (m_ucCarved & _ucArray)
    {
        // Cleared before the call, because ReleaseGroupUse looks at the remaining bits to decide
        // whether this object still needs its group.
        m_ucCarved = ui8x(m_ucCarved & ~_ucArray);
        ReleaseGroupUse();
    }
    else
    {
        delete[] _rpArray;
    }
    _rpArray = nullptr;
}

// Derived data (strips, screen geometry) allocate through the same two doors.
template NiPoint3 *NiGeometryData::AllocateArray<NiPoint3>(ui32x, ui8x, bool);
// The template bodies exist in this file alone, so a derived class elsewhere can link just the
// element types listed here. A new type needs a line for both methods.
template NiColorA *NiGeometryData::AllocateArray<NiColorA>(ui32x, ui8x, bool);
template NiPoint2 *NiGeometryData::AllocateArray<NiPoint2>(ui32x, ui8x, bool);
template ui16x *NiGeometryData::AllocateArray<ui16x>(ui32x, ui8x, bool);
template void NiGeometryData::ReleaseArray<NiPoint3>(NiPoint3 *&, ui8x);
template void NiGeometryData::ReleaseArray<NiColorA>(NiColorA *&, ui8x);
template void NiGeometryData::ReleaseArray<NiPoint2>(NiPoint2 *&, ui8x);
template void NiGeometryData::ReleaseArray<ui16x>(ui16x *&, ui8x);

// Hands back one use. If two objects carved two arrays and one array, the count goes 3, 2, 1, 0
// and the object that releases last deletes the group, whichever it is.
void NiGeometryData::ReleaseGroupUse()
{
    // The last array handed back frees the group, which the stream left to its users.
    if (m_pkGroup && m_pkGroup->m_uiUseCount && --m_pkGroup->m_uiUseCount == 0)
        delete m_pkGroup;
    // With no carved array left the pointer is dropped: the group has either just been deleted or
    // lives on for others, who may delete it at any time.
    if (!m_ucCarved)
        m_pkGroup = nullptr;
}

NiGeometryData::NiGeometryData()
    : m_pkGroup(nullptr), m_usVertices(0), m_usID(fn_usTakeID()), m_kBound(), m_pkVertex(nullptr), m_pkNormal(nullptr),
      m_pkColor(nullptr), m_pkTexture(nullptr), m_usDataFlags(0), m_usDirtyFlags(0), m_ucKeepFlags(0), m_ucCompressFlags(0),
      m_pvRendererData(nullptr), m_ucCarved(0)
{
}

// Takes the arrays over, so they must come from new[] or be null. The bound is fitted at once when
// there are vertices; otherwise it keeps its initial value.
NiGeometryData::NiGeometryData(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiPoint2 *_pkTexture,
                               ui16x _usNumTextureSets, ui16x _usNBTMethod)
    : NiGeometryData()
{
    m_usVertices = _usVertices;
    m_pkVertex = _pkVertex;
    m_pkNormal = _pkNormal;
    m_pkColor = _pkColor;
    m_pkTexture = _pkTexture;
    // One field carries both values: the texture set count and the normal method each occupy their
    // own bits, and the masks keep an oversized argument from spilling into the other.
    m_usDataFlags = ui16x((_usNBTMethod & NBT_METHOD_MASK) | (_usNumTextureSets & TEXTURE_SET_MASK));
    if (m_usVertices && m_pkVertex)
        m_kBound.ComputeFromData(m_usVertices, m_pkVertex);
}

NiGeometryData::~NiGeometryData()
{
    // The renderer is told first, while the arrays it may have made copies of still exist.
    NiRenderer::RemoveGeometryData(this);
    ReleaseArray(m_pkVertex, CARVED_VERTEX);
    ReleaseArray(m_pkNormal, CARVED_NORMAL);
    ReleaseArray(m_pkColor, CARVED_COLOR);
    ReleaseArray(m_pkTexture, CARVED_TEXTURE);
}

// Affects later allocations only. Arrays that already exist stay where they are, and the group's
// use count does not change until something is carved.
void NiGeometryData::SetGroup(NiObjectBlockGroup *_pkGroup)
{
    m_pkGroup = _pkGroup;
}

// An existing array is kept. Initialising zeroes it even then, which ComputeNormals needs because
// it adds face normals onto the old values.
void NiGeometryData::CreateNormals(bool _bInitialize)
{
    if (!m_pkNormal)
        m_pkNormal = AllocateArray<NiPoint3>(GetNormalCount(), CARVED_NORMAL);
    if (_bInitialize && m_pkNormal)
        std::fill(m_pkNormal, m_pkNormal + GetNormalCount(), NiPoint3(0.0f, 0.0f, 0.0f));
}

void NiGeometryData::CreateTextures(bool _bInitialize, ui16x _usSets)
{
    _usSets &= TEXTURE_SET_MASK;
    // A different number of sets changes the size of the array and the place of the sets in it, so
    // the old one is useless. With the same number the array and its contents stay.
    if (_usSets != GetTextureSets())
        ReleaseArray(m_pkTexture, CARVED_TEXTURE);
    if (!m_pkTexture)
        m_pkTexture = AllocateArray<NiPoint2>(ui32x(_usSets) * m_usVertices, CARVED_TEXTURE);
    // Replaces just the set count and keeps the other flag bits. A count of 0 leaves no array,
    // since AllocateArray returns null for it.
    m_usDataFlags = ui16x((m_usDataFlags & ~TEXTURE_SET_MASK) | _usSets);
    if (_bInitialize && m_pkTexture)
        std::fill(m_pkTexture, m_pkTexture + ui32x(_usSets) * m_usVertices, NiPoint2{0.0f, 0.0f});
}

void NiGeometryData::CreateColors(bool _bInitialize)
{
    if (!m_pkColor)
        m_pkColor = AllocateArray<NiColorA>(m_usVertices, CARVED_COLOR);
    // Opaque black: the alpha of 1 keeps fresh colours from making the mesh transparent.
    if (_bInitialize && m_pkColor)
        std::fill(m_pkColor, m_pkColor + m_usVertices, NiColorA(0.0f, 0.0f, 0.0f, 1.0f));
}

NiPoint2 *NiGeometryData::GetTextureSet(ui16x _usSet) const
{
    if (_usSet >= GetTextureSets() || !m_pkTexture)
        return nullptr;
    // The sets lie one after another, not interleaved by vertex: with 100 vertices set 2 starts at
    // element 200.
    return m_pkTexture + ui32x(_usSet) * m_usVertices;
}

// Swaps the arrays and takes over the new ones. An array passed back unchanged is kept, so a
// caller can exchange the colours and hand in the current vertices again; without the comparisons
// it would be freed and then stored. A kept array also keeps its carved bit.
void NiGeometryData::Replace(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiPoint2 *_pkTexture,
                             ui16x _usNumTextureSets, ui16x _usNBTMethod)
{
    if (m_pkVertex != _pkVertex)
        ReleaseArray(m_pkVertex, CARVED_VERTEX);
    if (m_pkNormal != _pkNormal)
        ReleaseArray(m_pkNormal, CARVED_NORMAL);
    if (m_pkColor != _pkColor)
        ReleaseArray(m_pkColor, CARVED_COLOR);
    if (m_pkTexture != _pkTexture)
        ReleaseArray(m_pkTexture, CARVED_TEXTURE);
    m_usVertices = _usVertices;
    m_pkVertex = _pkVertex;
    m_pkNormal = _pkNormal;
    m_pkColor = _pkColor;
    m_pkTexture = _pkTexture;
    // A null vertex array leaves the old bound in place.
    if (m_pkVertex)
        m_kBound.ComputeFromData(m_usVertices, m_pkVertex);
    // Bits 6 to 11 belong to neither the set count nor the normal method and survive the exchange.
    m_usDataFlags = ui16x((m_usDataFlags & 0x0FC0) | (_usNBTMethod & NBT_METHOD_MASK) | (_usNumTextureSets & TEXTURE_SET_MASK));
}

void NiGeometryData::ReplaceTextures(NiPoint2 *_pkTexture, ui16x _usNumTextureSets)
{
    if (m_pkTexture != _pkTexture)
        ReleaseArray(m_pkTexture, CARVED_TEXTURE);
    m_pkTexture = _pkTexture;
    // A null array forces the count to 0 whatever was passed, because readers and SaveBinary take
    // the number of coordinates from this count.
    m_usDataFlags = ui16x((m_usDataFlags & ~TEXTURE_SET_MASK) | (_pkTexture ? (_usNumTextureSets & TEXTURE_SET_MASK) : 0));
    MarkAsChanged(TEXTURE_MASK);
}

// Orders two vertices by the parts chosen in the mask: 1 positions, 2 normals, 4 colours, 8
// texture coordinates. The first difference decides, so (1, 5, 0) comes after (1, 2, 9) on y and z
// is not reached. A part without an array is skipped, and 0 means equal in the chosen parts.
i32x NiGeometryData::CompareVertices(ui16x _usA, ui16x _usB, ui32x _uiMask) const
{
    // Returns 0 when neither value is smaller, which includes a NaN on either side.
    auto fnCompare = [](f32x _fA, f32x _fB) { return _fA < _fB ? -1 : (_fA > _fB ? 1 : 0); };
    auto fnPoint = [&](const NiPoint3 &_rkA, const NiPoint3 &_rkB) {
        if (i32x i = fnCompare(_rkA.x, _rkB.x))
            return i;
        if (i32x i = fnCompare(_rkA.y, _rkB.y))
            return i;
        return fnCompare(_rkA.z, _rkB.z);
    };
    if ((_uiMask & 1) && m_pkVertex)
    {
        if (i32x i = fnPoint(m_pkVertex[_usA], m_pkVertex[_usB]))
            return i;
    }
    if ((_uiMask & 2) && m_pkNormal)
    {
        if (i32x i = fnPoint(m_pkNormal[_usA], m_pkNormal[_usB]))
            return i;
    }
    if ((_uiMask & 4) && m_pkColor)
    {
        const NiColorA &rkA = m_pkColor[_usA];
        const NiColorA &rkB = m_pkColor[_usB];
        for (i32x i : {fnCompare(rkA.r, rkB.r), fnCompare(rkA.g, rkB.g), fnCompare(rkA.b, rkB.b), fnCompare(rkA.a, rkB.a)})
        {
            if (i)
                return i;
        }
    }
    if ((_uiMask & 8) && m_pkTexture)
    {
        // Two vertices that agree in the first set can still differ in a later one, so the sets
        // are all compared in turn.
        for (ui16x usSet = 0; usSet < GetTextureSets(); usSet++)
        {
            const NiPoint2 *pkSet = GetTextureSet(usSet);
            if (i32x i = fnCompare(pkSet[_usA].x, pkSet[_usB].x))
                return i;
            if (i32x i = fnCompare(pkSet[_usA].y, pkSet[_usB].y))
                return i;
        }
    }
    return 0;
}

namespace
{
// Median-of-three quicksort, recursive on the left part and iterative on the right.
void fn_SortIndices(const NiGeometryData &_rkData, ui16x *_pusOrder, i32x _iLo, i32x _iHi, ui32x _uiMask)
{
    while (_iLo < _iHi)
    {
        i32x iMid = (_iLo + _iHi) >> 1;
        ui16x usA = _pusOrder[_iLo], usM = _pusOrder[iMid], usB = _pusOrder[_iHi];
        ui16x usPivot;
        // Picks the middle of the first, middle and last vertex. For keys 3, 7, 5 the first is
        // below the second, 7 is not below 5, but 3 is, so the pivot is 5. This keeps input that
        // is already sorted from splitting badly.
        if (_rkData.CompareVertices(usA, usM, _uiMask) < 0)
            usPivot = _rkData.CompareVertices(usM, usB, _uiMask) < 0 ? usM : (_rkData.CompareVertices(usA, usB, _uiMask) < 0 ? usB : usA);
        else
            usPivot = _rkData.CompareVertices(usA, usB, _uiMask) < 0 ? usA : (_rkData.CompareVertices(usM, usB, _uiMask) < 0 ? usB : usM);
        // Both start one step outside the range because the scans move before they compare. An
        // element equal to the pivot stops either scan, which keeps them inside the range.
        i32x i = _iLo - 1, j = _iHi + 1;
        for (;;)
        {
            do
                j--;
            while (_rkData.CompareVertices(_pusOrder[j], usPivot, _uiMask) > 0);
            do
                i++;
            while (_rkData.CompareVertices(_pusOrder[i], usPivot, _uiMask) < 0);
            // Once the scans meet, nothing up to j is above the pivot and nothing after j is below
            // it, so the two parts can be sorted apart.
            if (i >= j)
                break;
            std::swap(_pusOrder[i], _pusOrder[j]);
        }
        // Here the left part would be the whole range and the recursion would not end. The scan
        // from the left has then passed nothing but smaller elements, so the last one is in its
        // place and can be dropped.
        if (j == _iHi)
        {
            _iHi--;
            continue;
        }
        fn_SortIndices(_rkData, _pusOrder, _iLo, j, _uiMask);
        _iLo = j + 1;
    }
}
} // namespace

// Builds two inverse tables: vertex by rank and rank by vertex. For x values 5, 1, 3 the order is
// {1, 2, 0} and the position {2, 0, 1}. Vertices equal under the mask end up side by side, in no
// promised order. The vertex arrays are not moved. The caller owns both tables and frees them with
// delete[].
void NiGeometryData::SortVertices(ui32x _uiMask, ui16x *&_rpusOrder, ui16x *&_rpusPosition) const
{
    // At least one element is allocated, so the caller gets two valid arrays even for data without
    // vertices.
    _rpusOrder = new ui16x[m_usVertices ? m_usVertices : 1];
    _rpusPosition = new ui16x[m_usVertices ? m_usVertices : 1];
    for (ui16x us = 0; us < m_usVertices; us++)
        _rpusOrder[us] = us;
    if (m_usVertices)
        fn_SortIndices(*this, _rpusOrder, 0, m_usVertices - 1, _uiMask);
    for (ui16x us = 0; us < m_usVertices; us++)
        _rpusPosition[_rpusOrder[us]] = us;
}

// The bytes the vertex arrays would take in a block group. 100 vertices with positions, 100
// normals, colours and one texture set need 1200 + 1200 + 1600 + 800 = 4800.
ui32x NiGeometryData::GetBlockAllocationSize() const
{
    ui32x uiSize = 0;
    if (m_pkVertex)
        uiSize += 12u * m_usVertices;
    if (m_pkNormal)
        uiSize += 12u * GetNormalCount();
    if (m_pkColor)
        uiSize += 16u * m_usVertices;
    if (m_pkTexture)
        uiSize += 8u * GetTextureSets() * m_usVertices;
    return uiSize;
}

void NiGeometryData::LoadBinary(NiStream &_rkStream)
{
    // The stream frees the groups nobody carved from; only a carving object may keep one.
    struct GroupGuard
    {
        NiGeometryData *m_pkData;
        ~GroupGuard()
        {
            // Runs on each early return as well, so a load that breaks off before carving does not
            // keep a pointer to a group the stream will free.
            if (!m_pkData->m_ucCarved)
                m_pkData->m_pkGroup = nullptr;
        }
    } kGuard{this};
    NiObject::LoadBinary(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    if (uiVersion >= VERSION_OWN_GROUP)
    {
        ui32x uiGroup = 0;
        NiObjectBlockGroup *pkGroup = nullptr;
        // An index the stream cannot resolve ends the load with no arrays. Older files skip this
        // block, have no group set here and take their arrays from the heap.
        if (!_rkStream.ReadUInt32(uiGroup) || !_rkStream.GetObjectGroup(uiGroup, pkGroup))
            return;
        SetGroup(pkGroup);
    }
    if (!_rkStream.ReadUInt16(m_usVertices))
        return;
    if (uiVersion >= VERSION_KEEP_FLAGS)
    {
        _rkStream.ReadUInt8(m_ucKeepFlags);
        _rkStream.ReadUInt8(m_ucCompressFlags);
    }
    // The presence mark is read before the vertex count is tested, because it is in the file even
    // for empty data; the other order would leave it unread and shift everything after it.
    if (fn_bReadPresence(_rkStream) && m_usVertices)
    {
        // The count comes from the file, so it is checked before memory is allocated for it.
        if (!_rkStream.CheckCount(m_usVertices, 12))
            return;
        m_pkVertex = AllocateArray<NiPoint3>(m_usVertices, CARVED_VERTEX, false);
        fn_vReadBlock(_rkStream, m_pkVertex, m_usVertices);
    }
    if (uiVersion >= VERSION_DATA_FLAGS)
        _rkStream.ReadUInt16(m_usDataFlags);
    if (fn_bReadPresence(_rkStream) && m_usVertices)
    {
        // The normals have their own count, which need not be taken as the vertex count; this is
        // the same one SaveBinary writes with.
        ui32x uiNormals = GetNormalCount();
        if (!_rkStream.CheckCount(uiNormals, 12))
            return;
        m_pkNormal = AllocateArray<NiPoint3>(uiNormals, CARVED_NORMAL, false);
        fn_vReadBlock(_rkStream, m_pkNormal, uiNormals);
    }
    NiPoint3 kCenter;
    f32x fRadius = 0.0f;
    // The bound is taken from the file, not computed from the vertices, and it stands there even
    // when no arrays do.
    NiReadPoint3(_rkStream, kCenter);
    _rkStream.ReadFloat(fRadius);
    m_kBound.SetCenterAndRadius(kCenter, fRadius);
    if (fn_bReadPresence(_rkStream) && m_usVertices)
    {
        if (!_rkStream.CheckCount(m_usVertices, 16))
            return;
        m_pkColor = AllocateArray<NiColorA>(m_usVertices, CARVED_COLOR, false);
        fn_vReadBlock(_rkStream, m_pkColor, m_usVertices);
    }
    if (uiVersion < VERSION_OLD_DATA_FLAGS)
    {
        ui16x usSets = 0;
        _rkStream.ReadUInt16(usSets);
        // The oldest files have a plain set count here, so the other flag bits become 0.
        m_usDataFlags = ui16x(usSets & TEXTURE_SET_MASK);
    }
    else if (uiVersion < VERSION_DATA_FLAGS)
    {
        _rkStream.ReadUInt16(m_usDataFlags);
    }
    if (uiVersion < VERSION_PRESENCE_BYTES)
    {
        // These files hold one more 32-bit value here. It is read to stay in step with the stream
        // and then dropped, since the set count decides about the coordinates.
        ui32x uiIgnored = 0;
        _rkStream.ReadUInt32(uiIgnored);
    }
    // There is no separate presence test for the coordinates: 2 sets of 500 vertices mean 1000
    // pairs, or 8000 bytes, and 0 sets mean no array.
    ui32x uiCoordinates = ui32x(GetTextureSets()) * m_usVertices;
    if (uiCoordinates)
    {
        if (!_rkStream.CheckCount(uiCoordinates, 8))
            return;
        m_pkTexture = AllocateArray<NiPoint2>(uiCoordinates, CARVED_TEXTURE, false);
        fn_vReadBlock(_rkStream, m_pkTexture, uiCoordinates);
    }
    if (uiVersion >= VERSION_OLD_DATA_FLAGS)
        _rkStream.ReadUInt16(m_usDirtyFlags);
    // Just the consistency setting belongs to the file; marks for changed arrays describe a
    // running program and start clear.
    m_usDirtyFlags &= CONSISTENCY_MASK;
}

bool NiGeometryData::RegisterStreamables(NiStream &_rkStream)
{
    return NiObject::RegisterStreamables(_rkStream);
}

// Writes the newest layout whatever version the data was loaded from, in the order LoadBinary
// reads it. A change here needs a new version limit there.
void NiGeometryData::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    // The stream numbers the groups it writes; the data's own index follows that table.
    _rkStream.WriteUInt32(_rkStream.GetGroupIndex(m_pkGroup));
    _rkStream.WriteUInt16(m_usVertices);
    _rkStream.WriteUInt8(m_ucKeepFlags);
    _rkStream.WriteUInt8(m_ucCompressFlags);
    _rkStream.WriteUInt8(m_pkVertex ? 1 : 0);
    fn_vWriteBlock(_rkStream, m_pkVertex, m_usVertices);
    _rkStream.WriteUInt16(m_usDataFlags);
    _rkStream.WriteUInt8(m_pkNormal ? 1 : 0);
    fn_vWriteBlock(_rkStream, m_pkNormal, GetNormalCount());
    NiWritePoint3(_rkStream, m_kBound.GetCenter());
    _rkStream.WriteFloat(m_kBound.GetRadius());
    _rkStream.WriteUInt8(m_pkColor ? 1 : 0);
    fn_vWriteBlock(_rkStream, m_pkColor, m_usVertices);
    // No presence byte goes with the coordinates, so the set count in the flags must be 0 when
    // there is no array, or a reader would take the following fields for coordinates.
    fn_vWriteBlock(_rkStream, m_pkTexture, ui32x(GetTextureSets()) * m_usVertices);
    _rkStream.WriteUInt16(ui16x(m_usDirtyFlags & CONSISTENCY_MASK));
}

// Compares contents, not identity: the ID, the group and the change marks are left out. The vertex
// count is tested before the arrays, because it is the length used for both sides, and the normal
// method matters only when there are normals.
bool NiGeometryData::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiGeometryData *pkOther = static_cast<NiGeometryData *>(_pkObject);
    if (m_usVertices != pkOther->m_usVertices || m_ucKeepFlags != pkOther->m_ucKeepFlags || m_ucCompressFlags != pkOther->m_ucCompressFlags ||
        !fn_bSameArrays(m_usVertices, m_pkVertex, pkOther->m_pkVertex))
        return false;
    if (!m_pkNormal != !pkOther->m_pkNormal)
        return false;
    if (m_pkNormal && (GetNormalBinormalTangentMethod() != pkOther->GetNormalBinormalTangentMethod() ||
                       !fn_bSameArrays(GetNormalCount(), m_pkNormal, pkOther->m_pkNormal)))
        return false;
    if (m_kBound != pkOther->m_kBound || !fn_bSameArrays(m_usVertices, m_pkColor, pkOther->m_pkColor))
        return false;
    if (!m_pkTexture != !pkOther->m_pkTexture)
        return false;
    return !m_pkTexture || (GetTextureSets() == pkOther->GetTextureSets() &&
                            fn_bSameArrays(ui32x(GetTextureSets()) * m_usVertices, m_pkTexture, pkOther->m_pkTexture));
}

void NiGeometryData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiGeometryData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_usVertices", m_usVertices));
    _pkStrings->Add(NiGetViewerString("m_pkVertex", static_cast<const void *>(m_pkVertex)));
    _pkStrings->Add(NiGetViewerString("m_pkNormal", static_cast<const void *>(m_pkNormal)));
    _pkStrings->Add(NiGetViewerString("NormalBinormalTangent", GetNormalBinormalTangentMethod()));
    _pkStrings->Add(m_kBound.GetViewerString("m_kBound"));
    _pkStrings->Add(NiGetViewerString("m_pkColor", static_cast<const void *>(m_pkColor)));
    _pkStrings->Add(NiGetViewerString("Num Texture Sets", GetTextureSets()));
    _pkStrings->Add(NiGetViewerString("m_pkTexture", static_cast<const void *>(m_pkTexture)));
    _pkStrings->Add(NiGetViewerString("m_usDirtyFlags", m_usDirtyFlags));
    _pkStrings->Add(NiGetViewerString("m_ucKeepFlags", m_ucKeepFlags));
    _pkStrings->Add(NiGetViewerString("m_ucCompressFlags", m_ucCompressFlags));
}

// ---------------------------------------------------------------------------------------
// NiTriBasedGeomData

void NiTriBasedGeomData::LoadBinary(NiStream &_rkStream)
{
    NiGeometryData::LoadBinary(_rkStream);
    // Stands directly after the base fields, so it is read once the base has finished;
    // NiTriShapeData later checks it against the index list.
    _rkStream.ReadUInt16(m_usTriangles);
}

void NiTriBasedGeomData::SaveBinary(NiStream &_rkStream)
{
    NiGeometryData::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usTriangles);
}

bool NiTriBasedGeomData::IsEqual(NiObject *_pkObject)
{
    // The cast is reached only after the base comparison has succeeded.
    return NiGeometryData::IsEqual(_pkObject) && m_usTriangles == static_cast<NiTriBasedGeomData *>(_pkObject)->m_usTriangles;
}

void NiTriBasedGeomData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiGeometryData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTriBasedGeomData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_usTriangles", m_usTriangles));
}

// ---------------------------------------------------------------------------------------
// NiTriShapeData

NiTriShapeData::NiTriShapeData()
    : m_uiTriListLength(0), m_pusTriList(nullptr), m_pkSharedNormals(nullptr), m_usSharedNormalsArraySize(0), m_pkPools(nullptr)
{
}

// The list is taken over along with the vertex arrays and must hold three indices per triangle,
// allocated with new[].
NiTriShapeData::NiTriShapeData(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiPoint2 *_pkTexture,
                               ui16x _usNumTextureSets, ui16x _usNBTMethod, ui16x _usTriangles, ui16x *_pusTriList)
    : NiTriBasedGeomData(_usVertices, _pkVertex, _pkNormal, _pkColor, _pkTexture, _usNumTextureSets, _usNBTMethod, _usTriangles),
      m_uiTriListLength(3u * _usTriangles), m_pusTriList(_pusTriList), m_pkSharedNormals(nullptr), m_usSharedNormalsArraySize(0),
      m_pkPools(nullptr)
{
}

NiTriShapeData::~NiTriShapeData()
{
    // The index list has its own allocation and is not carved from the group, so it is deleted
    // directly; the base destructor handles the vertex arrays.
    delete[] m_pusTriList;
    FreeSharedNormals();
}

// The groups point into the pools' buffers, so both go together. Everything is left null or 0,
// which lets the method run again on empty data.
void NiTriShapeData::FreeSharedNormals()
{
    delete[] m_pkSharedNormals;
    m_pkSharedNormals = nullptr;
    m_usSharedNormalsArraySize = 0;
    while (m_pkPools)
    {
        IndexPool *pkNext = m_pkPools->m_pkNext;
        delete[] m_pkPools->m_pusBuffer;
        delete m_pkPools;
        m_pkPools = pkNext;
    }
}

// Hands out a run of indices from the first pool with enough room. Pools are not resized or moved,
// so runs handed out earlier stay valid; the memory comes back only with FreeSharedNormals.
ui16x *NiTriShapeData::CarveIndices(ui16x _usCount)
{
    for (IndexPool *pk = m_pkPools; pk; pk = pk->m_pkNext)
    {
        if (pk->m_uiFree >= _usCount)
        {
            ui16x *pus = pk->m_pusBuffer + pk->m_uiNext;
            pk->m_uiNext += _usCount;
            pk->m_uiFree -= _usCount;
            return pus;
        }
    }
    // The first pool holds as many indices as there are groups, later ones twice the newest pool,
    // and none less than the request. With 100 groups, a request for 60 leaves 40 free; the next
    // for 50 opens a pool of 200 and leaves 150.
    ui32x uiCapacity = m_pkPools ? 2u * m_pkPools->m_uiCapacity : m_usSharedNormalsArraySize;
    if (uiCapacity < _usCount)
        uiCapacity = _usCount;
    IndexPool *pkPool = new IndexPool{new ui16x[uiCapacity], _usCount, uiCapacity, uiCapacity - _usCount, m_pkPools};
    m_pkPools = pkPool;
    return pkPool->m_pusBuffer;
}

// Copies the caller's lists, so they stay the caller's. The old lists are freed first, which is
// why the arguments must not point into this object's own groups.
void NiTriShapeData::SetSharedNormals(ui16x _usGroups, const ui16x *const *_ppusIndices, const ui16x *_pusCounts)
{
    FreeSharedNormals();
    if (!_usGroups)
        return;
    m_usSharedNormalsArraySize = _usGroups;
    m_pkSharedNormals = new SharedNormalArray[_usGroups];
    for (ui16x us = 0; us < _usGroups; us++)
    {
        ui16x usCount = _pusCounts[us];
        if (!usCount)
            continue;
        m_pkSharedNormals[us].m_usNumSharedNormals = usCount;
        m_pkSharedNormals[us].m_pusSharedNormalIndexArray = CarveIndices(usCount);
        std::memcpy(m_pkSharedNormals[us].m_pusSharedNormalIndexArray, _ppusIndices[us], usCount * sizeof(ui16x));
    }
}

void NiTriShapeData::Replace(ui16x _usTriangles, ui16x *_pusTriList)
{
    // Passing the current list keeps it and changes just the count; without the test it would be
    // freed and then stored.
    if (m_pusTriList != _pusTriList)
        delete[] m_pusTriList;
    m_usTriangles = _usTriangles;
    m_uiTriListLength = 3u * _usTriangles;
    m_pusTriList = _pusTriList;
}

void NiTriShapeData::GetTriangleIndices(ui16x _usTriangle, ui16x &_rus0, ui16x &_rus1, ui16x &_rus2) const
{
    // Computed in 32 bits: triangle 30000 starts at index 90000, which a 16-bit number cannot
    // hold. The triangle must be below the count, as nothing is checked here.
    ui32x ui = 3u * _usTriangle;
    _rus0 = m_pusTriList[ui];
    _rus1 = m_pusTriList[ui + 1];
    _rus2 = m_pusTriList[ui + 2];
}

void NiTriShapeData::GetStripData(ui16x &_rusStrips, const ui16x *&_rpusStripLengths, const ui16x *&_rpusTriList,
                                  ui32x &_ruiTriListLength) const
{
    // A plain list has no strip lengths, hence the null. The length follows the triangle count and
    // not the stored list, which may be longer: 10 triangles over 36 stored indices give 30.
    _rusStrips = m_usTriangles;
    _rpusStripLengths = nullptr;
    _rpusTriList = m_pusTriList;
    _ruiTriListLength = 3u * m_usTriangles;
}

void NiTriShapeData::ComputeNormals()
{
    if (!m_pkVertex || !m_pusTriList)
        return;
    // The array is made if missing and zeroed, because the loop below only adds to it.
    CreateNormals(true);
    // The groups are used only when there is one for each vertex, since they are looked up by
    // vertex number.
    bool bShared = m_pkSharedNormals && m_usSharedNormalsArraySize == m_usVertices;
    auto fnAddShared = [&](ui16x _usVertex, const NiPoint3 &_rkFace) {
        const SharedNormalArray &rkGroup = m_pkSharedNormals[_usVertex];
        for (ui16x us = 0; us < rkGroup.m_usNumSharedNormals; us++)
            m_pkNormal[rkGroup.m_pusSharedNormalIndexArray[us]] += _rkFace;
    };
    for (ui16x usT = 0; usT < m_usTriangles; usT++)
    {
        ui16x us0, us1, us2;
        GetTriangleIndices(usT, us0, us1, us2);
        // Crosses two successive edges. For (0,0,0), (1,0,0), (0,1,0) the edges are (1,0,0) and
        // (-1,1,0) and the result is (0,0,1), so counter-clockwise corners face the viewer on +z.
        NiPoint3 kFace = (m_pkVertex[us1] - m_pkVertex[us0]).Cross(m_pkVertex[us2] - m_pkVertex[us1]);
        // The cross product grows with the area; making it a unit vector lets a small face count
        // as much as a large one.
        kFace.Unitize();
        m_pkNormal[us0] += kFace;
        m_pkNormal[us1] += kFace;
        m_pkNormal[us2] += kFace;
        // Vertices split for colours or texture coordinates share a place but not an index. Adding
        // the face to the normals named in the group smooths across such a seam.
        if (bShared)
        {
            fnAddShared(us0, kFace);
            fnAddShared(us1, kFace);
            fnAddShared(us2, kFace);
        }
    }
    // The sum of the face normals is brought back to unit length, which gives their average
    // direction.
    for (ui16x us = 0; us < m_usVertices; us++)
        m_pkNormal[us].Unitize();
    MarkAsChanged(NORMAL_MASK);
}

ui32x NiTriShapeData::GetBlockAllocationSize() const
{
    return NiGeometryData::GetBlockAllocationSize();
}

void NiTriShapeData::LoadBinary(NiStream &_rkStream)
{
    NiTriBasedGeomData::LoadBinary(_rkStream);
    if (_rkStream.HasFailed() || !_rkStream.ReadUInt32(m_uiTriListLength))
        return;
    // Files before the presence byte have the list whenever its length is not 0.
    bool bPresent = true;
    if (_rkStream.GetFileVersion() >= VERSION_TRILIST_PRESENCE)
    {
        ui8x ucPresent = 0;
        _rkStream.ReadUInt8(ucPresent);
        bPresent = ucPresent != 0;
    }
    if (bPresent && m_uiTriListLength)
    {
        if (!_rkStream.CheckCount(m_uiTriListLength, 2))
            return;
        m_pusTriList = new ui16x[m_uiTriListLength];
        fn_vReadBlock(_rkStream, m_pusTriList, m_uiTriListLength);
        // The largest index in one pass without an early exit, which the compiler vectorises.
        ui16x usLargest = 0;
        for (ui32x ui = 0; ui < m_uiTriListLength; ui++)
            usLargest = m_pusTriList[ui] > usLargest ? m_pusTriList[ui] : usLargest;
        // Drawing and ComputeNormals use the indices without a check, so a bad one must stop here.
        // With 100 vertices the largest allowed index is 99.
        if (usLargest >= m_usVertices)
        {
            _rkStream.SetDamaged("a triangle index beyond the vertices");
            return;
        }
    }
    // The drawn triangles must lie inside the stored list.
    if (m_pusTriList && 3u * m_usTriangles > m_uiTriListLength)
    {
        _rkStream.SetDamaged("more triangles than indices");
        return;
    }
    ui16x usGroups = 0;
    if (!_rkStream.ReadUInt16(usGroups) || !usGroups)
        return;
    if (!_rkStream.CheckCount(usGroups, 2))
        return;
    m_usSharedNormalsArraySize = usGroups;
    m_pkSharedNormals = new SharedNormalArray[usGroups];
    for (ui16x us = 0; us < usGroups; us++)
    {
        // A group is its count followed by its indices. Empty groups have just the count and take
        // no pool space.
        ui16x usCount = 0;
        if (!_rkStream.ReadUInt16(usCount))
            return;
        if (!usCount)
            continue;
        if (!_rkStream.CheckCount(usCount, 2))
            return;
        ui16x *pusIndices = CarveIndices(usCount);
        m_pkSharedNormals[us].m_usNumSharedNormals = usCount;
        m_pkSharedNormals[us].m_pusSharedNormalIndexArray = pusIndices;
        for (ui16x usI = 0; usI < usCount; usI++)
        {
            _rkStream.ReadUInt16(pusIndices[usI]);
            // ComputeNormals writes to the normals through these numbers, so one beyond the
            // vertices would write outside the array.
            if (pusIndices[usI] >= m_usVertices)
            {
                _rkStream.SetDamaged("a shared-normal index beyond the vertices");
                return;
            }
        }
    }
}

void NiTriShapeData::SaveBinary(NiStream &_rkStream)
{
    NiTriBasedGeomData::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(m_uiTriListLength);
    _rkStream.WriteUInt8(m_pusTriList ? 1 : 0);
    // Writes the whole stored list, including indices beyond the triangle count, to match the
    // length written before it.
    fn_vWriteBlock(_rkStream, m_pusTriList, m_uiTriListLength);
    _rkStream.WriteUInt16(m_usSharedNormalsArraySize);
    for (ui16x us = 0; us < m_usSharedNormalsArraySize; us++)
    {
        const SharedNormalArray &rkGroup = m_pkSharedNormals[us];
        _rkStream.WriteUInt16(rkGroup.m_usNumSharedNormals);
        for (ui16x usI = 0; usI < rkGroup.m_usNumSharedNormals; usI++)
            _rkStream.WriteUInt16(rkGroup.m_pusSharedNormalIndexArray[usI]);
    }
}

bool NiTriShapeData::IsEqual(NiObject *_pkObject)
{
    if (!NiTriBasedGeomData::IsEqual(_pkObject))
        return false;
    NiTriShapeData *pkOther = static_cast<NiTriShapeData *>(_pkObject);
    // The shared-normal groups are not compared, so two data objects that differ only there are
    // equal.
    return m_uiTriListLength == pkOther->m_uiTriListLength && fn_bSameArrays(m_uiTriListLength, m_pusTriList, pkOther->m_pusTriList);
}

void NiTriShapeData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTriBasedGeomData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTriShapeData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_uiTriListLength", m_uiTriListLength));
    _pkStrings->Add(NiGetViewerString("m_pusTriList", static_cast<const void *>(m_pusTriList)));
}

// ---------------------------------------------------------------------------------------
// NiTriShapeDynamicData

NiTriShapeDynamicData::NiTriShapeDynamicData(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor,
                                             NiPoint2 *_pkTexture, ui16x _usNumTextureSets, ui16x _usNBTMethod, ui16x _usTriangles,
                                             ui16x *_pusTriList, ui16x _usActiveVertices, ui16x _usActiveTriangles)
    : NiTriShapeData(_usActiveVertices, _pkVertex, _pkNormal, _pkColor, _pkTexture, _usNumTextureSets, _usNBTMethod, _usActiveTriangles,
                     _pusTriList),
      m_usActiveVertices(_usActiveVertices), m_usActiveTriangles(_usActiveTriangles)
{
    // The base was built with the active counts, so its bound covers the vertices in use and not
    // the unused rest. The members are then raised to the full size: with room for 1000 vertices
    // and 200 active, the bound is fitted to 200 and the count becomes 1000.
    m_usVertices = _usVertices;
    m_usTriangles = _usTriangles;
    m_uiTriListLength = 3u * _usTriangles;
}

void NiTriShapeDynamicData::GetStripData(ui16x &_rusStrips, const ui16x *&_rpusStripLengths, const ui16x *&_rpusTriList,
                                         ui32x &_ruiTriListLength) const
{
    // Reports the active triangles, so the unused tail of the list is not drawn.
    _rusStrips = m_usActiveTriangles;
    _rpusStripLengths = nullptr;
    _rpusTriList = m_pusTriList;
    _ruiTriListLength = 3u * m_usActiveTriangles;
}

void NiTriShapeDynamicData::LoadBinary(NiStream &_rkStream)
{
    // The base must come first: it reads the full counts that the active ones are checked against.
    NiTriShapeData::LoadBinary(_rkStream);
    _rkStream.ReadUInt16(m_usActiveVertices);
    _rkStream.ReadUInt16(m_usActiveTriangles);
    // The renderer draws the active part: it must lie inside the arrays.
    if (!_rkStream.HasFailed() && (m_usActiveVertices > m_usVertices || m_usActiveTriangles > m_usTriangles))
        _rkStream.SetDamaged("active counts beyond the arrays");
}

void NiTriShapeDynamicData::SaveBinary(NiStream &_rkStream)
{
    NiTriShapeData::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usActiveVertices);
    _rkStream.WriteUInt16(m_usActiveTriangles);
}

bool NiTriShapeDynamicData::IsEqual(NiObject *_pkObject)
{
    if (!NiTriShapeData::IsEqual(_pkObject))
        return false;
    NiTriShapeDynamicData *pkOther = static_cast<NiTriShapeDynamicData *>(_pkObject);
    return m_usActiveVertices == pkOther->m_usActiveVertices && m_usActiveTriangles == pkOther->m_usActiveTriangles;
}

void NiTriShapeDynamicData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTriShapeData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTriShapeDynamicData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_usActiveVertices", m_usActiveVertices));
    _pkStrings->Add(NiGetViewerString("m_usActiveTriangles", m_usActiveTriangles));
}

// ---------------------------------------------------------------------------------------
// NiLinesData

NiLinesData::NiLinesData(ui16x _usVertices, NiPoint3 *_pkVertex, NiColorA *_pkColor, NiPoint2 *_pkTexture, ui16x _usNumTextureSets,
                         ui16x _usNBTMethod, ui8x *_pkFlags)
    : NiGeometryData(_usVertices, _pkVertex, nullptr, _pkColor, _pkTexture, _usNumTextureSets, _usNBTMethod), m_pkFlags(_pkFlags)
{
    // Without flags from the caller, the even vertices get 1 and the odd ones 0: four vertices
    // give 1, 0, 1, 0, one marked vertex to a pair. Flags that are passed in are taken over and
    // later freed with delete[].
    if (!m_pkFlags && _usVertices)
    {
        m_pkFlags = new ui8x[_usVertices];
        for (ui16x us = 0; us < _usVertices; us++)
            m_pkFlags[us] = (us & 1) ? 0 : 1;
    }
}

NiLinesData::~NiLinesData()
{
    delete[] m_pkFlags;
}

void NiLinesData::LoadBinary(NiStream &_rkStream)
{
    NiGeometryData::LoadBinary(_rkStream);
    // There is no presence byte for the flags; one byte per vertex follows whenever there are
    // vertices.
    if (_rkStream.HasFailed() || !m_usVertices || !_rkStream.CheckCount(m_usVertices, 1))
        return;
    m_pkFlags = new ui8x[m_usVertices];
    _rkStream.ReadBytes(m_pkFlags, m_usVertices);
}

void NiLinesData::SaveBinary(NiStream &_rkStream)
{
    // Missing flags are written as zeros, because the reader expects a byte for each vertex and
    // would otherwise run into the next field.
    NiGeometryData::SaveBinary(_rkStream);
    for (ui16x us = 0; us < m_usVertices; us++)
        _rkStream.WriteUInt8(m_pkFlags ? m_pkFlags[us] : 0);
}

bool NiLinesData::IsEqual(NiObject *_pkObject)
{
    return NiGeometryData::IsEqual(_pkObject) && fn_bSameArrays(m_usVertices, m_pkFlags, static_cast<NiLinesData *>(_pkObject)->m_pkFlags);
}

void NiLinesData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiGeometryData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiLinesData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_pkFlags", static_cast<const void *>(m_pkFlags)));
}
