// Msh_CModule: storage, the module's sub-chunks, building from meshes, merging, sorting,
// prelighting, normal stripping and the bit-packed wedge records.
#include "msh/Msh_CModule.h"
#include "msh/Msh_Scene.h"
#include "msh/Msh_Mesh.h"
#include "msh/Msh_Material.h"
#include "msh/Msh_Reader.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// With at most 7 bits of offset, a 24-bit field ends at bit 31 and fits the 32-bit word used for
// packing. A 24-bit whole number also converts to a 32-bit float without rounding.
const i32x s_iMaxFieldBits = 24;

// Mask of the low bits, so 5 gives 31. Widths of 0 and 32 are handled apart because shifting a
// 32-bit value by 32 is undefined.
ui32x s_fn_uiMask(i32x _iBits)
{
    return _iBits <= 0 ? 0u : (_iBits >= 32 ? 0xFFFFFFFFu : (1u << _iBits) - 1u);
}

// Built byte by byte, so the address need not be aligned and the packed records have the same byte
// order on each platform.
ui32x s_fn_uiLoadWord(const ui8x *_p)
{
    return (ui32x)_p[0] | ((ui32x)_p[1] << 8) | ((ui32x)_p[2] << 16) | ((ui32x)_p[3] << 24);
}

void s_fn_vStoreWord(ui8x *_p, ui32x _uiWord)
{
    _p[0] = (ui8x)_uiWord;
    _p[1] = (ui8x)(_uiWord >> 8);
    _p[2] = (ui8x)(_uiWord >> 16);
    _p[3] = (ui8x)(_uiWord >> 24);
}

// Fields are at most 24 bits and start at most 7 bits into their first byte, so one
// 32-bit word at the field's first byte always holds the whole field.
void s_fn_vPutBits(ui8x *_pRecords, ui64x &_ruiBit, ui32x _uiValue, i32x _iBits)
{
    // The field is OR-ed in, so its bits must still be zero: a record can be written once, not
    // overwritten. Bit 13 means byte 1 with a shift of 5. The word touches up to 3 bytes after the
    // field's first byte, which is why the record buffer has spare bytes at its end.
    ui8x *p = _pRecords + _ruiBit / 8;
    s_fn_vStoreWord(p, s_fn_uiLoadWord(p) | ((_uiValue & s_fn_uiMask(_iBits)) << (_ruiBit % 8)));
    _ruiBit += (ui64x)_iBits;
}

// Moves the position past the field just as s_fn_vPutBits does, so fields must be read in the
// order and with the widths they were written.
ui32x s_fn_uiGetBits(const ui8x *_pRecords, ui64x &_ruiBit, i32x _iBits)
{
    ui32x uiValue = (s_fn_uiLoadWord(_pRecords + _ruiBit / 8) >> (_ruiBit % 8)) & s_fn_uiMask(_iBits);
    _ruiBit += (ui64x)_iBits;
    return uiValue;
}

// Copied bytewise because a wedge component may lie at an address not aligned for a float.
f32x s_fn_fGet(const ui8x *_p)
{
    f32x f;
    memcpy(&f, _p, 4);
    return f;
}

void s_fn_vPut(ui8x *_p, f32x _f)
{
    memcpy(_p, &_f, 4);
}

// Scale of a fixed-point field: 2^precision - 1 (0 for precision 0, read back as 1 so that
// a stored 0 gives the minimum instead of a division by zero).
f32x s_fn_fScale(i32x _iPrecision)
{
    // Precision 10 gives 1023. The clamp keeps the shift defined for negative or very large
    // precisions.
    return (f32x)((1u << std::clamp(_iPrecision, 0, 24)) - 1u);
}

// Truncates instead of rounding: value 2.5 with minimum 2 and scale 1023 gives 511.5, stored as
// 511 and read back as about 2.4995. The negated test also sends an undefined value to 0, and the
// upper limit stops a large value from spilling into the next field.
ui32x s_fn_uiQuantise(f32x _fValue, f32x _fMin, f32x _fScale, i32x _iBits)
{
    f32x f = (_fValue - _fMin) * _fScale;
    if (!(f > 0.0f))
        return 0;
    f64x d = std::trunc((f64x)f);
    f64x dMax = (f64x)s_fn_uiMask(_iBits);
    return (ui32x)(d > dMax ? dMax : d);
}

// One decoded record.
struct SDecoded
{
    f32x m_a3_fPosition[3];
    f32x m_a2_fUV[2];
    ui8x m_a4_ui8BGRA[4];
};

// Maps 0 to 1 onto 0 to 255 by truncation, so 0.5 becomes 127, and anything above 1 is held at
// 255.
ui8x s_fn_ui8LightByte(f32x _fValue)
{
    if (_fValue > 1.0f)
        _fValue = 1.0f;
    // A negative or undefined light value is black, not an undefined conversion.
    if (!(_fValue > 0.0f))
        return 0;
    return (ui8x)(_fValue * 255.0f);
}
} // namespace

// The object is cleared as raw bytes, so any member added to the class must be valid as all zeros.
// The precisions and colour width set afterwards are the nonzero defaults, and Release has to
// restore the same ones.
Msh_CModule::Msh_CModule(Msh_Scene *_poScene)
{
    memset((void *)this, 0, sizeof(*this));
    m_poScene = _poScene;
    m_iXYZFloatPrecision = 10;
    m_iUVFloatPrecision = 8;
    m_iColourBits = 4;
}

Msh_CModule::~Msh_CModule()
{
    Release();
}

Mem_CBlock *Msh_CModule::m_fn_poBlock() const
{
    return m_poScene ? m_poScene->GetMemoryBlock() : nullptr;
}

// Frees what InitMeshFrames derives from the geometry: the start tables and the frame records.
// They point into the face, wedge and count arrays, so they have to go or be rebuilt whenever
// those arrays move or change shape.
void Msh_CModule::m_fn_vFreeStarts()
{
    Mem_CBlock *poBlock = m_fn_poBlock();
    Msh_fn_vFree(poBlock, m_dpFaceStarts);
    Msh_fn_vFree(poBlock, m_dpWedgeStarts);
    Msh_fn_vFree(poBlock, m_dllFirstWedge);
    m_dpFaceStarts = nullptr;
    m_dpWedgeStarts = nullptr;
    m_dllFirstWedge = nullptr;
    m_iStartEntries = 0;
    Msh_fn_vFree(poBlock, m_doFrames);
    m_doFrames = nullptr;
    m_iFrameRecords = 0;
}

// Returns the module to its state after construction, except that the scene is kept, since later
// allocations need its block. Clearing the bytes nulls each freed pointer, so Release may run
// again, as it does when the destructor follows an explicit call.
void Msh_CModule::Release()
{
    Mem_CBlock *poBlock = m_fn_poBlock();
    Msh_fn_vFree(poBlock, m_pcCompressionWedges);
    Msh_fn_vFree(poBlock, m_szName);
    m_fn_vFreeStarts();
    Msh_fn_vFree(poBlock, m_doFaces);
    Msh_fn_vFree(poBlock, m_doWedges);
    Msh_fn_vFree(poBlock, m_diMaterials);
    Msh_fn_vFree(poBlock, m_diWedgeFormats);
    Msh_fn_vFree(poBlock, m_diFaceCounts);
    Msh_fn_vFree(poBlock, m_diWedgeCounts);
    Msh_fn_vFree(poBlock, m_doFrameMatrices);
    Msh_Scene *poScene = m_poScene;
    memset((void *)this, 0, sizeof(*this));
    m_poScene = poScene;
    m_iXYZFloatPrecision = 10;
    m_iUVFloatPrecision = 8;
    m_iColourBits = 4;
}

void Msh_CModule::SetName(const char *_szName)
{
    if (_szName)
        Msh_fn_vReplaceText(m_fn_poBlock(), m_szName, _szName);
}

// Drops everything laid out per element. The count tables use the element count as their row
// length, so they cannot survive a change of it and are allocated again on demand. If either new
// table cannot be allocated, the module ends with 0 elements.
void Msh_CModule::SetNumElements(i32x _iNumElements)
{
    Mem_CBlock *poBlock = m_fn_poBlock();
    Msh_fn_vFree(poBlock, m_diMaterials);
    Msh_fn_vFree(poBlock, m_diWedgeFormats);
    Msh_fn_vFree(poBlock, m_diFaceCounts);
    Msh_fn_vFree(poBlock, m_diWedgeCounts);
    m_diMaterials = nullptr;
    m_diWedgeFormats = nullptr;
    m_diFaceCounts = nullptr;
    m_diWedgeCounts = nullptr;
    m_iCountRows = 0;
    m_fn_vFreeStarts();
    if (_iNumElements < 0)
        _iNumElements = 0;
    m_diMaterials = (i32x *)Msh_fn_pAlloc(poBlock, (size_t)_iNumElements * 4);
    m_diWedgeFormats = (ui32x *)Msh_fn_pAlloc(poBlock, (size_t)_iNumElements * 4);
    if (!m_diMaterials || !m_diWedgeFormats)
        _iNumElements = 0;
    for (i32x i = 0; i < _iNumElements; ++i)
        m_diWedgeFormats[i] = MSH_WEDGE_DEFAULT_FORMAT;
    m_iNumElements = _iNumElements;
    m_iElementCapacity = _iNumElements;
}

void Msh_CModule::SetFrameType(Msh_EFrameType _eFrameType)
{
    ZV_ASSERT(((m_eFrameType != Msh_EFrameType_MATRIX) || (_eFrameType != Msh_EFrameType_MESH)),
              fn_szFormat("Module %s has already a type", m_szName ? m_szName : ""));
    m_eFrameType = _eFrameType;
}

// Allocates one identity matrix for each frame and discards the former matrices. A negative count
// is taken as 0, and 0 resets the counts without touching the table. A failed allocation also ends
// with 0 frames, so loops over the frames do not run.
void Msh_CModule::SetNumFrames(i32x _iNumFrames)
{
    if (_iNumFrames < 0)
        _iNumFrames = 0;
    m_iNumFrames = _iNumFrames;
    m_iNumAllocatedFrames = _iNumFrames;
    if (_iNumFrames > 0)
    {
        ZV_ASSERT(m_doFrameMatrices == NULL, "memory reallocation");
        Msh_fn_vFree(m_fn_poBlock(), m_doFrameMatrices);
        m_doFrameMatrices = (CMatrix *)Msh_fn_pAlloc(m_fn_poBlock(), (size_t)_iNumFrames * sizeof(CMatrix));
        if (!m_doFrameMatrices)
        {
            m_iNumFrames = m_iNumAllocatedFrames = 0;
            return;
        }
        for (i32x i = 0; i < _iNumFrames; ++i)
            Msh_fn_vSetIdentity(m_doFrameMatrices[i]);
    }
}

// A face is three 16-bit wedge indices, hence 6 bytes. The old faces are not kept, and the count
// has to be 0 on entry, which is why Load clears it first. After a failed allocation the count is
// 0, so copies sized by it move nothing.
void Msh_CModule::SetNumFaces(i32x _iNumFaces)
{
    ZV_ASSERT(m_iNumFaces == 0, "can not set faces");
    Msh_fn_vFree(m_fn_poBlock(), m_doFaces);
    m_doFaces = (ui16x *)Msh_fn_pAlloc(m_fn_poBlock(), (size_t)std::max(_iNumFaces, 0) * 6);
    m_iNumFaces = m_doFaces ? std::max(_iNumFaces, 0) : 0;
}

// Despite its name, m_iAllocatedWedges holds a number of bytes, not of wedges, because elements
// may have wedges of different sizes.
void Msh_CModule::SetWedgeBytes(i32x _iBytes)
{
    ZV_ASSERT(m_iAllocatedWedges == 0, "can not set wedges");
    Msh_fn_vFree(m_fn_poBlock(), m_doWedges);
    m_doWedges = (ui8x *)Msh_fn_pAlloc(m_fn_poBlock(), (size_t)std::max(_iBytes, 0));
    m_iAllocatedWedges = m_doWedges ? std::max(_iBytes, 0) : 0;
}

// Four bytes are added after the records, because fields are read and written as whole 32-bit
// words and the last one may reach past the final record. m_iCompressionBytes leaves them out. The
// compression flag is set even when the allocation fails, so the caller has to test the pointer.
void Msh_CModule::AllocCompressionWedges(i32x _iBytes)
{
    ZV_ASSERT(m_pcCompressionWedges == NULL, "already allocated");
    Msh_fn_vFree(m_fn_poBlock(), m_pcCompressionWedges);
    m_bCompression = 1;
    m_pcCompressionWedges = (ui8x *)Msh_fn_pAlloc(m_fn_poBlock(), (size_t)std::max(_iBytes, 0) + 4);
    m_iCompressionBytes = m_pcCompressionWedges ? std::max(_iBytes, 0) : 0;
}

void Msh_CModule::SetNumLights(i32x _iNumLights)
{
    ZV_ASSERT(_iNumLights <= MSH_MESH_NUM_MAX_LIGHTS, fn_szFormat("num lights %d greater than max number of lights %d",
                                                                  _iNumLights, (i32x)MSH_MESH_NUM_MAX_LIGHTS));
    m_iNumLights = _iNumLights;
}

i32x Msh_CModule::GetLightIndex(i32x _iLocalIndex) const
{
    ZV_ASSERT(_iLocalIndex < m_iNumLights,
              fn_szFormat("light index %d greater than number of lights %d", _iLocalIndex, m_iNumLights));
    return _iLocalIndex >= 0 && _iLocalIndex < MSH_MESH_NUM_MAX_LIGHTS ? m_aiLightIndex[_iLocalIndex] : 0;
}

void Msh_CModule::SetLightIndex(i32x _iLocalIndex, i32x _iLightIndex)
{
    ZV_ASSERT(_iLocalIndex < m_iNumLights,
              fn_szFormat("light index %d greater than number of lights %d", _iLocalIndex, m_iNumLights));
    if (_iLocalIndex >= 0 && _iLocalIndex < MSH_MESH_NUM_MAX_LIGHTS)
        m_aiLightIndex[_iLocalIndex] = _iLightIndex;
}

// The flag only silences the assertion on the material number, for use while the scene's materials
// are not read yet. The element index is checked in any case and an index out of range changes
// nothing.
void Msh_CModule::SetMaterial(i32x _iElement, i32x _iMaterial, bool _bNoAssert)
{
    bool bNoAssert = _bNoAssert;
    ZV_ASSERT(m_diMaterials != NULL, "can not set material");
    ZV_ASSERT(_iElement < m_iNumElements, fn_szFormat("can not set material element:%d:%d", _iElement, m_iNumElements));
    ZV_ASSERT((bNoAssert || (_iMaterial < m_poScene->GetNumMaterials())), "can not set material");
    if (m_diMaterials && _iElement >= 0 && _iElement < m_iNumElements)
        m_diMaterials[_iElement] = _iMaterial;
}

i32x Msh_CModule::GetMaterial(i32x _iElement) const
{
    ZV_ASSERT(m_diMaterials != NULL, "can not get material");
    ZV_ASSERT(_iElement < m_iNumElements, fn_szFormat("can not get material element:%d:%d", _iElement, m_iNumElements));
    return m_diMaterials && _iElement >= 0 && _iElement < m_iNumElements ? m_diMaterials[_iElement] : 0;
}

bool Msh_CModule::HasNormals(i32x _iElement) const
{
    ZV_ASSERT(_iElement < m_iNumElements, fn_szFormat("can not get material property:%d:%d", _iElement, m_iNumElements));
    return (GetWedgeFormat(_iElement) & MSH_WEDGE_NORMAL) != 0;
}

// Gives 0 for an element out of range, so HasNormals then answers false.
ui32x Msh_CModule::GetWedgeFormat(i32x _iElement) const
{
    ZV_ASSERT(_iElement < m_iNumElements, fn_szFormat("can not get wedge format:%d:%d", _iElement, m_iNumElements));
    return m_diWedgeFormats && _iElement >= 0 && _iElement < m_iNumElements ? m_diWedgeFormats[_iElement] : 0;
}

void Msh_CModule::SetWedgeFormat(i32x _iElement, ui32x _uiFormat)
{
    ZV_ASSERT(_iElement < m_iNumElements, fn_szFormat("can not get wedge format:%d:%d", _iElement, m_iNumElements));
    if (m_diWedgeFormats && _iElement >= 0 && _iElement < m_iNumElements)
        m_diWedgeFormats[_iElement] = _uiFormat;
}

// Number of separate geometries, which is also the number of rows in the count tables. A MESH
// module has one for each frame, while a MATRIX module moves a single one with its matrices and
// has it only once there are faces. With 20 frames that is 20 meshes against 1.
i32x Msh_CModule::GetNumMesh() const
{
    switch (m_eFrameType)
    {
    case Msh_EFrameType_MESH: return m_iNumFrames;
    case Msh_EFrameType_MATRIX: return m_iNumFaces > 0 ? 1 : 0;
    default: return 0;
    }
}

// Makes the count tables at least _iRows long, keeping the rows already there. On failure the old
// tables stay as they were, so callers have to compare m_iCountRows with what they need.
void Msh_CModule::m_fn_vEnsureCountRows(i32x _iRows)
{
    i32x iElements = m_iNumElements;
    if (iElements <= 0 || _iRows <= 0)
        return;
    if (m_diFaceCounts && m_diWedgeCounts && _iRows <= m_iCountRows)
        return;
    // A mesh module gets rows for its full frame capacity at once, so adding frames one by one
    // does not copy the tables each time.
    if (m_eFrameType == Msh_EFrameType_MESH && _iRows < m_iNumAllocatedFrames)
        _iRows = m_iNumAllocatedFrames;
    if (_iRows < m_iCountRows)
        _iRows = m_iCountRows;
    Mem_CBlock *poBlock = m_fn_poBlock();
    size_t uiEntries = (size_t)_iRows * (size_t)iElements;
    i32x *diFaces = (i32x *)Msh_fn_pAlloc(poBlock, uiEntries * 4);
    i32x *diWedges = (i32x *)Msh_fn_pAlloc(poBlock, uiEntries * 4);
    if (!diFaces || !diWedges)
    {
        Msh_fn_vFree(poBlock, diFaces);
        Msh_fn_vFree(poBlock, diWedges);
        return;
    }
    // The old rows can be copied as one block because the row length has not changed:
    // SetNumElements drops the tables when it changes the element count.
    if (m_diFaceCounts && m_diWedgeCounts)
    {
        memcpy(diFaces, m_diFaceCounts, (size_t)m_iCountRows * iElements * 4);
        memcpy(diWedges, m_diWedgeCounts, (size_t)m_iCountRows * iElements * 4);
    }
    Msh_fn_vFree(poBlock, m_diFaceCounts);
    Msh_fn_vFree(poBlock, m_diWedgeCounts);
    m_diFaceCounts = diFaces;
    m_diWedgeCounts = diWedges;
    m_iCountRows = _iRows;
}

// Creates or extends the tables before handing out the first row, so the result can be written to
// directly. It may be null if memory ran out, and it is stale once the tables grow again.
i32x *Msh_CModule::GetFaceCounts()
{
    ZV_ASSERT(GetNumMesh() > 0, fn_szFormat("can not init faces array frames:%d", GetNumMesh()));
    ZV_ASSERT(m_iNumElements > 0, fn_szFormat("can not init faces array elements:%d", m_iNumElements));
    m_fn_vEnsureCountRows(GetNumMesh());
    return m_diFaceCounts;
}

i32x *Msh_CModule::GetWedgeCounts()
{
    ZV_ASSERT(GetNumMesh() > 0, fn_szFormat("can not init faces array frames:%d", GetNumMesh()));
    ZV_ASSERT(m_iNumElements > 0, fn_szFormat("can not init faces array elements:%d", m_iNumElements));
    m_fn_vEnsureCountRows(GetNumMesh());
    return m_diWedgeCounts;
}

// Frame records exist per mesh, not per frame: for a MATRIX module only index 0 has one and higher
// frames give null, though their matrices are available from GetFrameMatrix.
Msh_CFrame *Msh_CModule::GetFrame(i32x _iFrameIndex)
{
    ZV_ASSERT(_iFrameIndex < m_iNumFrames, fn_szFormat("can not get frame %d:%d", _iFrameIndex, m_iNumFrames));
    return _iFrameIndex >= 0 && _iFrameIndex < m_iFrameRecords ? &m_doFrames[_iFrameIndex] : nullptr;
}

CMatrix *Msh_CModule::GetFrameMatrix(i32x _iFrameIndex)
{
    ZV_ASSERT(_iFrameIndex >= 0 && _iFrameIndex < m_iNumFrames, "Bad parameter.");
    return m_doFrameMatrices && _iFrameIndex >= 0 && _iFrameIndex < m_iNumFrames ? &m_doFrameMatrices[_iFrameIndex]
                                                                                 : nullptr;
}

// A missing table and an index out of range both count as 0, so loops over meshes and elements
// need no check of their own.
i32x Msh_CModule::m_fn_iCountsFor(i32x _iMesh, i32x _iElement, bool _bWedges) const
{
    const i32x *diTable = _bWedges ? m_diWedgeCounts : m_diFaceCounts;
    if (!diTable || _iMesh < 0 || _iMesh >= m_iCountRows || _iElement < 0 || _iElement >= m_iNumElements)
        return 0;
    // The table has one row per mesh and one column per element: with 3 elements, mesh 2 and
    // element 1 are at entry 2 * 3 + 1 = 7.
    return diTable[(size_t)_iMesh * m_iNumElements + _iElement];
}

// Size of one packed wedge, rounded up to whole bytes so that record n starts at n times this
// size. With 13-bit positions, 9-bit texture coordinates and 4-bit colours without alpha it is 39
// + 18 + 12 = 69 bits, so 9 bytes. Grey colours store one channel instead of three.
i32x Msh_CModule::GetCompressionRecordBytes() const
{
    i32x iR = m_iXYZIntBits + m_iXYZFloatPrecision;
    i32x iV = m_iUVIntBits + m_iUVFloatPrecision;
    i32x iQ = m_iColourBits;
    i32x iT = 3 * iR + 2 * iV + (m_bGreyColours ? iQ : 3 * iQ) + (m_bAlphaColours ? iQ : 0);
    return (iT + 7) / 8;
}

// Summed in 64 bits and capped, so that a huge total gives the largest i32x instead of wrapping to
// a negative number.
i32x Msh_CModule::GetNumWedgesTotal() const
{
    i64x llTotal = 0;
    for (i32x m = 0; m < GetNumMesh(); ++m)
        for (i32x e = 0; e < m_iNumElements; ++e)
            llTotal += m_fn_iCountsFor(m, e, true);
    return (i32x)std::min<i64x>(llTotal, INT_MAX);
}

// Largest unpacked element, for sizing the buffer that Decompress fills: 100 wedges of 24 bytes
// need 2400. An uncompressed module gives 0.
i32x Msh_CModule::GetMaxElementBytes() const
{
    if (!m_bCompression || m_iNumFrames == 0)
        return 0;
    i32x iMax = 0;
    for (i32x m = 0; m < GetNumMesh(); ++m)
        for (i32x e = 0; e < m_iNumElements; ++e)
        {
            i64x ll = (i64x)Msh_fn_iGetWedgeSize(GetWedgeFormat(e)) * m_fn_iCountsFor(m, e, true);
            iMax = (i32x)std::max<i64x>(iMax, std::min<i64x>(ll, INT_MAX));
        }
    return iMax;
}

// ---------------------------------------------------------------------------------------
// Reading

bool Msh_CModule::Load(Msh_CReader &_roReader)
{
    bool bBox = false;
    // Some chunks depend on earlier ones. The element list must precede the count tables, which
    // need its length, and in a MATRIX module the faces must precede them too, because GetNumMesh
    // is 0 until there are faces.
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        switch (_roReader.m_fn_uiGetId())
        {
        case 0xD1:
        {
            // Without an explicit type from chunk 0xD8, an element list makes the module a MESH
            // one and a matrix chunk makes it a MATRIX one, whichever comes first.
            if (m_eFrameType == Msh_EFrameType_NULL)
                m_eFrameType = Msh_EFrameType_MESH;
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
                break;
            SetNumElements(iCount);
            // Runs to m_iNumElements rather than the count of the file, since it is 0 when the
            // element tables could not be allocated.
            for (i32x i = 0; i < m_iNumElements && _roReader.m_fn_bOpenElement(0x20); ++i)
            {
                while (_roReader.m_fn_bMoreChunks())
                {
                    _roReader.m_fn_vOpenChunk(0);
                    if (_roReader.m_fn_uiGetId() == 0x23)
                        // Materials may come later in the file: checked once it is all read.
                        SetMaterial(i, _roReader.m_fn_iRead(), true);
                    else if (_roReader.m_fn_uiGetId() == 0x25)
                    {
                        ui32x uiFormat = (ui32x)_roReader.m_fn_iRead();
                        // The value was read as signed, so the cast turns a negative format into a
                        // very large one and this single test rejects it as well.
                        if (uiFormat >= MSH_WEDGE_NUM_FORMATS)
                            _roReader.m_fn_vDamage("wedge format out of range");
                        else
                            SetWedgeFormat(i, uiFormat);
                    }
                    _roReader.m_fn_vCloseChunk(0);
                }
                _roReader.m_fn_vCloseChunk(0x20);
            }
            _roReader.m_fn_vCloseArray();
            break;
        }
        case 0xD2:
        case 0xD3:
        {
            i32x iRows = GetNumMesh();
            ZV_ASSERT(iRows > 0, fn_szFormat("can not init faces array frames:%d", iRows));
            ZV_ASSERT(m_iNumElements > 0, fn_szFormat("can not init faces array elements:%d", m_iNumElements));
            if (iRows <= 0 || m_iNumElements <= 0)
                break;
            // The size is worked out in 64 bits and compared with the bytes left before the tables
            // are allocated, so a damaged count cannot ask for a huge block. For 10 meshes of 3
            // elements it is 120 bytes, read in one go because the file uses the same row order as
            // memory.
            ui64x ullBytes = (ui64x)iRows * (ui64x)m_iNumElements * 4;
            if (ullBytes > _roReader.m_fn_uiGetRemaining())
            {
                _roReader.m_fn_vDamage("count table beyond its chunk");
                break;
            }
            i32x *diTable = _roReader.m_fn_uiGetId() == 0xD2 ? GetWedgeCounts() : GetFaceCounts();
            if (diTable)
                _roReader.m_fn_bRead(diTable, (ui32x)ullBytes);
            break;
        }
        case 0xD4:
        {
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, 1))
                break;
            // Cleared first because SetWedgeBytes expects no wedges yet; a second chunk of this
            // kind then replaces the first. The read is sized by the value set there, which is 0
            // after a failed allocation.
            m_iAllocatedWedges = 0;
            SetWedgeBytes(iCount);
            _roReader.m_fn_bRead(m_doWedges, (ui32x)m_iAllocatedWedges);
            _roReader.m_fn_vCloseArray();
            break;
        }
        case 0xD5:
        {
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, 6))
                break;
            m_iNumFaces = 0;
            SetNumFaces(iCount);
            _roReader.m_fn_bRead(m_doFaces, (ui32x)m_iNumFaces * 6);
            _roReader.m_fn_vCloseArray();
            break;
        }
        case 0xD6:
            if (m_eFrameType == Msh_EFrameType_NULL)
                m_eFrameType = Msh_EFrameType_MATRIX;
            // A module without frames has no matrices to fill.
            if (m_iNumFrames > 0 && m_doFrameMatrices)
                _roReader.m_fn_bRead(m_doFrameMatrices, (ui32x)m_iNumFrames * (ui32x)sizeof(CMatrix));
            break;
        case 0xD7:
        {
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, 4))
                break;
            SetNumLights(std::min<i32x>(iCount, MSH_MESH_NUM_MAX_LIGHTS));
            // The whole array is read even if it has more lights than the module can hold, and the
            // extra indices are dropped.
            for (i32x i = 0; i < iCount; ++i)
            {
                i32x iIndex = _roReader.m_fn_iRead();
                if (i < MSH_MESH_NUM_MAX_LIGHTS)
                    m_aiLightIndex[i] = iIndex;
            }
            _roReader.m_fn_vCloseArray();
            break;
        }
        case 0xD8:
        {
            i32x iType = _roReader.m_fn_iRead();
            // Checked before the cast, because the value selects the branch in GetNumMesh and so
            // the layout of everything else.
            if (iType < Msh_EFrameType_NULL || iType > Msh_EFrameType_MATRIX)
                _roReader.m_fn_vDamage("frame type out of range");
            else
                SetFrameType((Msh_EFrameType)iType);
            break;
        }
        case 0xD9:
            _roReader.m_fn_bRead(&m_oBoundingBox, sizeof(m_oBoundingBox));
            bBox = true;
            break;
        case 0xDA:
        {
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, 1))
                break;
            // The former records are released here because AllocCompressionWedges expects none.
            // That call also marks the module as compressed, which makes the checks after the loop
            // test these records instead of the raw wedges.
            Msh_fn_vFree(m_fn_poBlock(), m_pcCompressionWedges);
            m_pcCompressionWedges = nullptr;
            AllocCompressionWedges(iCount);
            _roReader.m_fn_bRead(m_pcCompressionWedges, (ui32x)m_iCompressionBytes);
            _roReader.m_fn_vCloseArray();
            break;
        }
        case 0xE0:
            // The field widths are stored as they come; m_fn_bCheckTables refuses bad ones after
            // the loop, before any record is unpacked.
            m_iXYZIntBits = _roReader.m_fn_iRead();
            m_iXYZFloatPrecision = _roReader.m_fn_iRead();
            break;
        case 0xE1:
            m_iColourBits = _roReader.m_fn_iRead();
            m_bGreyColours = _roReader.m_fn_iRead();
            m_bAlphaColours = _roReader.m_fn_iRead();
            break;
        case 0xE2:
            m_iUVIntBits = _roReader.m_fn_iRead();
            m_iUVFloatPrecision = _roReader.m_fn_iRead();
            break;
        case 0xE3:
            for (i32x i = 0; i < 3; ++i)
                m_afCompressionMin[i] = _roReader.m_fn_fRead();
            break;
        case 0xE4:
            for (i32x i = 3; i < 5; ++i)
                m_afCompressionMin[i] = _roReader.m_fn_fRead();
            break;
        default: break;
        }
        _roReader.m_fn_vCloseChunk(0);
    }
    // The order matters from here on. InitMeshFrames and ComputeBoundingBox step through the
    // arrays by the counts without testing the ends, so the counts must have passed
    // m_fn_bCheckTables first. The box is computed only when the file brought none.
    if (_roReader.m_fn_bFailed())
        return false;
    const char *szWhy = nullptr;
    if (!m_fn_bCheckTables(szWhy))
    {
        _roReader.m_fn_vDamage(szWhy);
        return false;
    }
    InitMeshFrames();
    if (!bBox)
        ComputeBoundingBox();
    return true;
}

// Tests whether the counts agree with the arrays they describe and names the first problem in
// _rszWhy, which is left alone on success. Material, light and face indices are left to
// CheckIndices.
bool Msh_CModule::m_fn_bCheckTables(const char *&_rszWhy)
{
    for (i32x e = 0; e < m_iNumElements; ++e)
        if (m_diWedgeFormats[e] >= MSH_WEDGE_NUM_FORMATS)
        {
            _rszWhy = "wedge format out of range";
            return false;
        }
    if (m_bCompression)
    {
        // Position and texture fields must take 1 to 24 bits and colours 1 to 8. The widest record
        // is then 3 * 24 + 2 * 24 + 4 * 8 = 152 bits, or 19 bytes.
        i32x iR = m_iXYZIntBits + m_iXYZFloatPrecision;
        i32x iV = m_iUVIntBits + m_iUVFloatPrecision;
        if (m_iXYZIntBits < 0 || m_iXYZFloatPrecision < 0 || m_iUVIntBits < 0 || m_iUVFloatPrecision < 0 || iR < 1 ||
            iR > s_iMaxFieldBits || iV < 1 || iV > s_iMaxFieldBits || m_iColourBits < 1 || m_iColourBits > 8)
        {
            _rszWhy = "compressed field widths out of range";
            return false;
        }
    }
    i32x iMeshes = GetNumMesh();
    if (iMeshes <= 0 || m_iNumElements <= 0)
        return true;
    if (!m_diFaceCounts || !m_diWedgeCounts || m_iCountRows < iMeshes)
    {
        _rszWhy = "module without its face and wedge counts";
        return false;
    }
    // Sums are kept in 64 bits, since many valid-looking counts together could wrap a 32-bit total
    // and seem to fit.
    i64x llFaces = 0, llBytes = 0, llWedges = 0;
    for (i32x m = 0; m < iMeshes; ++m)
        for (i32x e = 0; e < m_iNumElements; ++e)
        {
            i32x iFaces = m_fn_iCountsFor(m, e, false), iWedges = m_fn_iCountsFor(m, e, true);
            if (iFaces < 0 || iWedges < 0)
            {
                _rszWhy = "negative face or wedge count";
                return false;
            }
            llFaces += iFaces;
            llWedges += iWedges;
            llBytes += (i64x)iWedges * Msh_fn_iGetWedgeSize(m_diWedgeFormats[e]);
        }
    // Only counts that exceed the array are refused; faces left over after the counted ones are
    // accepted, and the same goes for wedges below.
    if (llFaces > m_iNumFaces)
    {
        _rszWhy = "face counts beyond the faces";
        return false;
    }
    // Compressed modules are measured in packed records of one fixed size, raw ones in bytes that
    // depend on each element's format. For example, 1000 wedges in 9-byte records need 9000 bytes.
    if (m_bCompression ? llWedges * GetCompressionRecordBytes() > m_iCompressionBytes : llBytes > m_iAllocatedWedges)
    {
        _rszWhy = "wedge counts beyond the wedges";
        return false;
    }
    return true;
}

// To be called once the scene's materials and lights are all read, because it compares indices
// with their numbers. On failure _rszWhy names the reason.
bool Msh_CModule::CheckIndices(const char *&_rszWhy)
{
    i32x iMaterials = m_poScene->GetNumMaterials();
    for (i32x e = 0; e < m_iNumElements; ++e)
        if (m_diMaterials[e] < 0 || m_diMaterials[e] >= std::max(iMaterials, 1))
        {
            _rszWhy = "material index names no material";
            return false;
        }
    for (i32x i = 0; i < m_iNumLights && i < MSH_MESH_NUM_MAX_LIGHTS; ++i)
        if (m_aiLightIndex[i] < 0 || m_aiLightIndex[i] >= m_poScene->GetNumLights())
        {
            _rszWhy = "light index names no light";
            return false;
        }
    i64x llFace = 0;
    for (i32x m = 0; m < GetNumMesh(); ++m)
        for (i32x e = 0; e < m_iNumElements; ++e)
        {
            i32x iFaces = m_fn_iCountsFor(m, e, false), iWedges = m_fn_iCountsFor(m, e, true);
            // Face indices count from the first wedge of their own element, not of the module:
            // with 4 wedges, 0 to 3 are valid. The faces of all elements lie one after another,
            // mesh by mesh, so a running face count finds each group.
            const ui16x *pFaces = m_doFaces + 3 * llFace;
            for (i64x i = 0; i < 3 * (i64x)iFaces; ++i)
                if (pFaces[i] >= iWedges)
                {
                    _rszWhy = "face index beyond its element's wedges";
                    return false;
                }
            llFace += iFaces;
        }
    return true;
}

// ---------------------------------------------------------------------------------------
// Building

void Msh_CModule::InitMeshFrames()
{
    // Rebuilds the tables that say where each element of each mesh begins and hands one row to
    // each frame record. It has to run again after any change to the faces, wedges, counts or
    // formats, since the old pointers would still lead to the former layout.
    ZV_ASSERT(m_eFrameType != Msh_EFrameType_NULL && m_doFaces != NULL && ((m_doWedges != NULL) || (m_bCompression)),
              "can not init mesh frames");
    Mem_CBlock *poBlock = m_fn_poBlock();
    i32x iMeshes = GetNumMesh();
    i32x iElements = m_iNumElements;
    if (iMeshes <= 0)
    {
        m_fn_vFreeStarts();
        return;
    }
    if (iElements > 0)
        m_fn_vEnsureCountRows(iMeshes);
    if (iElements > 0 && (!m_diFaceCounts || m_iCountRows < iMeshes))
        return;
    // One entry for each element of each mesh. Tables of the right size are reused, but their
    // contents are always written again below.
    i32x iEntries = iMeshes * iElements;
    if (iEntries != m_iStartEntries || !m_dpFaceStarts || !m_dpWedgeStarts || !m_dllFirstWedge)
    {
        Msh_fn_vFree(poBlock, m_dpFaceStarts);
        Msh_fn_vFree(poBlock, m_dpWedgeStarts);
        Msh_fn_vFree(poBlock, m_dllFirstWedge);
        m_dpFaceStarts = (ui16x **)Msh_fn_pAlloc(poBlock, (size_t)iEntries * sizeof(ui16x *));
        m_dpWedgeStarts = (ui8x **)Msh_fn_pAlloc(poBlock, (size_t)iEntries * sizeof(ui8x *));
        m_dllFirstWedge = (i64x *)Msh_fn_pAlloc(poBlock, (size_t)iEntries * sizeof(i64x));
        m_iStartEntries = iEntries;
    }
    if (iMeshes != m_iFrameRecords || !m_doFrames)
    {
        Msh_fn_vFree(poBlock, m_doFrames);
        m_doFrames = (Msh_CFrame *)Msh_fn_pAlloc(poBlock, (size_t)iMeshes * sizeof(Msh_CFrame));
        m_iFrameRecords = m_doFrames ? iMeshes : 0;
        for (i32x i = 0; i < m_iFrameRecords; ++i)
            new (&m_doFrames[i]) Msh_CFrame();
    }
    if (!m_dpFaceStarts || !m_dpWedgeStarts || !m_dllFirstWedge || !m_doFrames)
        return;
    // The arrays have no gaps, so running sums in storage order give each start. If element 0 has
    // 10 faces, element 1 begins 30 indices further on. The loop order must match the one in which
    // AddMesh, Append and Compress write.
    i64x llFaces = 0, llBytes = 0, llWedges = 0;
    for (i32x m = 0; m < iMeshes; ++m)
    {
        for (i32x e = 0; e < iElements; ++e)
        {
            i32x k = m * iElements + e;
            m_dpFaceStarts[k] = m_doFaces ? m_doFaces + 3 * llFaces : nullptr;
            // Packed wedges have no raw bytes to point at, so the entry is null and the record
            // number in m_dllFirstWedge is used instead.
            m_dpWedgeStarts[k] = (!m_bCompression && m_doWedges) ? m_doWedges + llBytes : nullptr;
            m_dllFirstWedge[k] = llWedges;
            llWedges += m_diWedgeCounts[k];
            llFaces += m_diFaceCounts[k];
            llBytes += (i64x)Msh_fn_iGetWedgeSize(m_diWedgeFormats[e]) * m_diWedgeCounts[k];
        }
        if (iElements > 0)
            m_doFrames[m].Init(iElements, m_dpFaceStarts + m * iElements, m_dpWedgeStarts + m * iElements,
                               m_diFaceCounts + m * iElements, m_diWedgeCounts + m * iElements);
        else
            m_doFrames[m].Init(0, nullptr, nullptr, nullptr, nullptr);
    }
}

// Adds one mesh behind those already stored and returns 1, or 0 if it is refused. The starts are
// later derived from the counts in index order, so meshes must come with consecutive indices from
// 0. InitMeshFrames has to run after the last one, because the arrays are replaced here.
i32x Msh_CModule::AddMesh(Msh_Mesh *_poMesh, i32x _iMeshIndex)
{
    if (!_poMesh || _iMeshIndex < 0)
        return 0;
    i32x iElements = _poMesh->GetNumElements();
    for (i32x i = 0; i < iElements; ++i)
        if (!_poMesh->GetElement(i)->HasWholeWedges())
            return 0;
    // The first mesh decides the number of elements, their formats and their materials.
    if (m_iNumElements == 0)
    {
        SetNumElements(iElements);
        if (m_iNumElements != iElements)
            return 0;
        for (i32x i = 0; i < iElements; ++i)
        {
            const Msh_Element *poElement = _poMesh->GetElement(i);
            m_diWedgeFormats[i] = MSH_WEDGE_DEFAULT_FORMAT | (poElement->HasNormals() ? MSH_WEDGE_NORMAL : 0);
            m_diMaterials[i] = poElement->GetMaterialIndex();
        }
    }
    else
    {
        ZV_ASSERT(m_eFrameType == Msh_EFrameType_MESH, fn_szFormat("Module %s has matrices", m_szName ? m_szName : ""));
        // Formats are held once per element for all meshes, so a later mesh needs the same number
        // of elements and normals on the same ones; otherwise its wedge size would not match.
        if (iElements != m_iNumElements)
            return 0;
        for (i32x i = 0; i < m_iNumElements; ++i)
        {
            bool bFound = false;
            for (i32x j = 0; j < iElements && !bFound; ++j)
                bFound = _poMesh->GetElement(j)->GetMaterialIndex() == m_diMaterials[i];
            if (!bFound || _poMesh->GetElement(i)->HasNormals() != HasNormals(i))
                return 0;
        }
    }
    // The lights come from the first mesh that has any, cut to the number the module can hold.
    if (m_iNumLights == 0 && _poMesh->GetNumLights() > 0)
    {
        m_iNumLights = std::min<i32x>(_poMesh->GetNumLights(), MSH_MESH_NUM_MAX_LIGHTS);
        for (i32x i = 0; i < m_iNumLights; ++i)
            m_aiLightIndex[i] = _poMesh->m_aiLightIndex[i];
    }
    i64x llFaces = 0, llBytes = 0;
    for (i32x i = 0; i < iElements; ++i)
    {
        llFaces += _poMesh->GetElement(i)->m_iNumFaces;
        llBytes += (i64x)_poMesh->GetElement(i)->m_iNumWedges * Msh_fn_iGetWedgeSize(m_diWedgeFormats[i]);
    }
    // Keeps the 6 bytes per face and the wedge bytes within a signed 32-bit count, which is how
    // both totals are stored.
    if (m_iNumFaces + llFaces > INT_MAX / 6 || m_iAllocatedWedges + llBytes > INT_MAX)
        return 0;
    // Done before the arrays are replaced, so that running out of memory for the row leaves the
    // stored faces and wedges as they were.
    m_fn_vEnsureCountRows(_iMeshIndex + 1);
    if (iElements > 0 && (!m_diFaceCounts || m_iCountRows <= _iMeshIndex))
        return 0;
    Mem_CBlock *poBlock = m_fn_poBlock();
    ui16x *doFaces = (ui16x *)Msh_fn_pAlloc(poBlock, (size_t)(m_iNumFaces + llFaces) * 6);
    ui8x *doWedges = (ui8x *)Msh_fn_pAlloc(poBlock, (size_t)(m_iAllocatedWedges + llBytes));
    if (!doFaces || !doWedges)
    {
        Msh_fn_vFree(poBlock, doFaces);
        Msh_fn_vFree(poBlock, doWedges);
        return 0;
    }
    if (m_doFaces)
        memcpy(doFaces, m_doFaces, (size_t)m_iNumFaces * 6);
    if (m_doWedges)
        memcpy(doWedges, m_doWedges, (size_t)m_iAllocatedWedges);
    Msh_fn_vFree(poBlock, m_doFaces);
    Msh_fn_vFree(poBlock, m_doWedges);
    m_doFaces = doFaces;
    m_doWedges = doWedges;
    // m_iNumFaces and m_iAllocatedWedges serve as write positions and move on after each element,
    // so they end at the new totals.
    for (i32x i = 0; i < iElements; ++i)
    {
        const Msh_Element *poElement = _poMesh->GetElement(i);
        i32x iBytes = poElement->m_iNumWedges * Msh_fn_iGetWedgeSize(m_diWedgeFormats[i]);
        m_diMaterials[i] = poElement->GetMaterialIndex();
        m_diFaceCounts[(size_t)_iMeshIndex * m_iNumElements + i] = poElement->m_iNumFaces;
        m_diWedgeCounts[(size_t)_iMeshIndex * m_iNumElements + i] = poElement->m_iNumWedges;
        if (poElement->m_iNumFaces > 0)
            memcpy(m_doFaces + 3 * (size_t)m_iNumFaces, poElement->m_doFaces, (size_t)poElement->m_iNumFaces * 6);
        if (iBytes > 0)
            memcpy(m_doWedges + m_iAllocatedWedges, poElement->m_doWedges, (size_t)iBytes);
        m_iNumFaces += poElement->m_iNumFaces;
        m_iAllocatedWedges += iBytes;
    }
    return 1;
}

// Appends a mesh as the next frame, with its matrix when one is given. The frame count rises only
// after AddMesh accepts the mesh, so a refused mesh leaves the frames unchanged.
i32x Msh_CModule::AddFrame(Msh_Mesh *_poMesh, const CMatrix *_poMatrix)
{
    if (m_iNumFrames >= m_iNumAllocatedFrames)
    {
        // Capacity starts at 32 and doubles to 64, 128 and so on, which keeps copying rare when
        // frames are added one at a time.
        i32x iCapacity = std::max(m_iNumAllocatedFrames * 2, 32);
        CMatrix *doMatrices = (CMatrix *)Msh_fn_pAlloc(m_fn_poBlock(), (size_t)iCapacity * sizeof(CMatrix));
        if (!doMatrices)
            return 0;
        if (m_doFrameMatrices)
            memcpy(doMatrices, m_doFrameMatrices, (size_t)m_iNumFrames * sizeof(CMatrix));
        Msh_fn_vFree(m_fn_poBlock(), m_doFrameMatrices);
        m_doFrameMatrices = doMatrices;
        m_iNumAllocatedFrames = iCapacity;
        if (m_diFaceCounts)
            m_fn_vEnsureCountRows(iCapacity);
    }
    if (!AddMesh(_poMesh, m_iNumFrames))
        return 0;
    if (_poMatrix)
        m_doFrameMatrices[m_iNumFrames] = *_poMatrix;
    ++m_iNumFrames;
    return 1;
}

// Deep copy that first empties this module, which is why copying from itself is refused: it would
// destroy its own source.
void Msh_CModule::CopyFrom(Msh_CModule *_poOther)
{
    if (!_poOther || _poOther == this)
        return;
    Release();
    SetName(_poOther->m_szName);
    SetNumElements(_poOther->m_iNumElements);
    m_eFrameType = _poOther->m_eFrameType;
    SetNumFrames(_poOther->m_iNumFrames);
    m_iNumLights = _poOther->m_iNumLights;
    m_oBoundingBox = _poOther->m_oBoundingBox;
    i32x iMeshes = _poOther->GetNumMesh();
    // Geometry is copied only if the source has a mesh and the element tables could be allocated.
    // Otherwise the name, frames and matrices are still taken over.
    if (iMeshes > 0 && m_iNumElements == _poOther->m_iNumElements)
    {
        memcpy(m_aiLightIndex, _poOther->m_aiLightIndex, sizeof(m_aiLightIndex));
        for (i32x e = 0; e < m_iNumElements; ++e)
        {
            SetMaterial(e, _poOther->m_diMaterials[e]);
            m_diWedgeFormats[e] = _poOther->m_diWedgeFormats[e];
        }
        // The faces must be set before InitMeshFrames runs below, because a MATRIX module without
        // faces reports no mesh and would get no starts.
        SetNumFaces(_poOther->m_iNumFaces);
        if (m_doFaces && _poOther->m_doFaces)
            memcpy(m_doFaces, _poOther->m_doFaces, (size_t)m_iNumFaces * 6);
        if (_poOther->m_bCompression)
        {
            AllocCompressionWedges(_poOther->m_iCompressionBytes);
            // The four spare bytes after the records are copied too, so the buffer is the same to
            // its end.
            if (m_pcCompressionWedges && _poOther->m_pcCompressionWedges)
                memcpy(m_pcCompressionWedges, _poOther->m_pcCompressionWedges, (size_t)m_iCompressionBytes + 4);
            m_bGreyColours = _poOther->m_bGreyColours;
            m_bAlphaColours = _poOther->m_bAlphaColours;
            m_iXYZIntBits = _poOther->m_iXYZIntBits;
            m_iXYZFloatPrecision = _poOther->m_iXYZFloatPrecision;
            m_iUVIntBits = _poOther->m_iUVIntBits;
            m_iUVFloatPrecision = _poOther->m_iUVFloatPrecision;
            m_iColourBits = _poOther->m_iColourBits;
            memcpy(m_afCompressionMin, _poOther->m_afCompressionMin, sizeof(m_afCompressionMin));
        }
        else
        {
            SetWedgeBytes(_poOther->m_iAllocatedWedges);
            if (m_doWedges && _poOther->m_doWedges)
                memcpy(m_doWedges, _poOther->m_doWedges, (size_t)m_iAllocatedWedges);
        }
        m_fn_vEnsureCountRows(iMeshes);
        if (m_diFaceCounts && m_iCountRows >= iMeshes && _poOther->m_iCountRows >= iMeshes)
        {
            memcpy(m_diFaceCounts, _poOther->m_diFaceCounts, (size_t)iMeshes * m_iNumElements * 4);
            memcpy(m_diWedgeCounts, _poOther->m_diWedgeCounts, (size_t)iMeshes * m_iNumElements * 4);
        }
        InitMeshFrames();
    }
    if (_poOther->m_iNumFrames > 0 && m_doFrameMatrices && _poOther->m_doFrameMatrices)
        memcpy(m_doFrameMatrices, _poOther->m_doFrameMatrices, (size_t)m_iNumFrames * sizeof(CMatrix));
}

// Turns the sums collected by AddCounts into empty storage for Append. Sums of 100 and 50 faces
// give room for 150, with 0 in use. Any former geometry is lost.
void Msh_CModule::InitAsMesh()
{
    Mem_CBlock *poBlock = m_fn_poBlock();
    // Taken first, because SetNumElements below may change the element count and the totals are
    // reset at the end.
    i32x iFaces = m_iNumFaces, iBytes = m_iAllocatedWedges, iElements = m_iNumElements;
    m_eFrameType = Msh_EFrameType_MESH;
    Msh_fn_vFree(poBlock, m_doFrameMatrices);
    m_doFrameMatrices = nullptr;
    SetNumFrames(1);
    Msh_fn_vFree(poBlock, m_doFaces);
    Msh_fn_vFree(poBlock, m_doWedges);
    m_doFaces = (ui16x *)Msh_fn_pAlloc(poBlock, (size_t)iFaces * 6);
    m_doWedges = (ui8x *)Msh_fn_pAlloc(poBlock, (size_t)iBytes);
    SetNumElements(iElements);
    Msh_fn_vFree(poBlock, m_diFaceCounts);
    Msh_fn_vFree(poBlock, m_diWedgeCounts);
    // One row is enough, as the merged module has a single mesh.
    m_diFaceCounts = (i32x *)Msh_fn_pAlloc(poBlock, (size_t)iElements * 4);
    m_diWedgeCounts = (i32x *)Msh_fn_pAlloc(poBlock, (size_t)iElements * 4);
    m_iCountRows = 1;
    m_iFaceCapacity = m_doFaces ? iFaces : 0;
    m_iWedgeCapacity = m_doWedges ? iBytes : 0;
    // The element tables are allocated at full length, and only then does the count go back to 0,
    // so that Append can use it as its write position.
    m_iElementCapacity = m_iNumElements;
    m_iNumFaces = 0;
    m_iNumElements = 0;
    m_iAllocatedWedges = 0;
}

// Only adds three totals and allocates nothing. Until InitAsMesh has run, the counts of this
// module say more than its arrays hold, so nothing else may use it in between.
void Msh_CModule::AddCounts(const Msh_CModule *_poOther)
{
    if (!_poOther)
        return;
    m_iNumFaces += _poOther->m_iNumFaces;
    m_iNumElements += _poOther->m_iNumElements;
    m_iAllocatedWedges += _poOther->m_iAllocatedWedges;
}

// Copies mesh 0 of the source behind what is already here. Elements stay separate and their face
// indices are relative to their own wedges, so the indices need no change. The starts are not
// rebuilt here; SortElements or InitMeshFrames does that once the last module is in.
void Msh_CModule::Append(const Msh_CModule *_poOther)
{
    if (!_poOther || _poOther->GetNumMesh() <= 0 || _poOther->m_iNumElements <= 0)
        return;
    ZV_ASSERT(!_poOther->m_bCompression, "can not append compressed wedges");
    if (_poOther->m_bCompression || !_poOther->m_doWedges)
        return;
    i32x iElements = _poOther->m_iNumElements;
    i64x llFaces = 0, llBytes = 0;
    for (i32x e = 0; e < iElements; ++e)
    {
        llFaces += _poOther->m_fn_iCountsFor(0, e, false);
        llBytes += (i64x)_poOther->m_fn_iCountsFor(0, e, true) * Msh_fn_iGetWedgeSize(_poOther->m_diWedgeFormats[e]);
    }
    // Everything is checked against the capacities before the first byte is copied, so a module
    // that does not fit is left out whole rather than in part.
    bool bFits = m_iNumElements + iElements <= m_iElementCapacity && m_iNumFaces + llFaces <= m_iFaceCapacity &&
                 m_iAllocatedWedges + llBytes <= m_iWedgeCapacity && m_diFaceCounts && m_diWedgeCounts;
    ZV_ASSERT(bFits, "appended module beyond the counts added");
    if (!bFits)
        return;
    if (llFaces > 0)
        memcpy(m_doFaces + 3 * (size_t)m_iNumFaces, _poOther->m_doFaces, (size_t)llFaces * 6);
    if (llBytes > 0)
        memcpy(m_doWedges + m_iAllocatedWedges, _poOther->m_doWedges, (size_t)llBytes);
    for (i32x e = 0; e < iElements; ++e)
    {
        m_diMaterials[m_iNumElements + e] = _poOther->m_diMaterials[e];
        m_diWedgeFormats[m_iNumElements + e] = _poOther->m_diWedgeFormats[e];
        m_diFaceCounts[m_iNumElements + e] = _poOther->m_fn_iCountsFor(0, e, false);
        m_diWedgeCounts[m_iNumElements + e] = _poOther->m_fn_iCountsFor(0, e, true);
    }
    m_iNumElements += iElements;
    m_iNumFaces += (i32x)llFaces;
    m_iAllocatedWedges += (i32x)llBytes;
}

// Groups the elements by material and joins neighbours that can be drawn as one. It works on a
// single uncompressed mesh and leaves any other module untouched.
void Msh_CModule::SortElements()
{
    i32x iElements = m_iNumElements;
    if (GetNumMesh() != 1 || iElements <= 0 || m_bCompression || !m_diFaceCounts || !m_doWedges)
        return;
    // Everything about an element is copied out first, because the module's tables are overwritten
    // while groups are formed. Face offsets count 16-bit indices and wedge offsets count bytes.
    struct SRecord
    {
        i32x m_iMaterial;
        ui32x m_uiFormat;
        i32x m_iFaces, m_iWedges;
        size_t m_uiFaceOffset, m_uiWedgeOffset, m_uiWedgeBytes;
    };
    std::vector<SRecord> oRecords((size_t)iElements);
    size_t uiFace = 0, uiByte = 0;
    for (i32x e = 0; e < iElements; ++e)
    {
        SRecord &ro = oRecords[(size_t)e];
        ro.m_iMaterial = m_diMaterials[e];
        ro.m_uiFormat = m_diWedgeFormats[e];
        ro.m_iFaces = m_diFaceCounts[e];
        ro.m_iWedges = m_diWedgeCounts[e];
        ro.m_uiFaceOffset = uiFace;
        ro.m_uiWedgeOffset = uiByte;
        ro.m_uiWedgeBytes = (size_t)ro.m_iWedges * Msh_fn_iGetWedgeSize(ro.m_uiFormat);
        uiFace += (size_t)ro.m_iFaces * 3;
        uiByte += ro.m_uiWedgeBytes;
    }
    // The stable sort keeps elements of one material in their former order. The format is not part
    // of the key, so two elements of equal format stay apart if a different format of the same
    // material lies between them.
    std::stable_sort(oRecords.begin(), oRecords.end(),
                     [](const SRecord &_roA, const SRecord &_roB) { return _roA.m_iMaterial < _roB.m_iMaterial; });
    Mem_CBlock *poBlock = m_fn_poBlock();
    ui16x *doFaces = (ui16x *)Msh_fn_pAlloc(poBlock, (size_t)m_iNumFaces * 6);
    ui8x *doWedges = (ui8x *)Msh_fn_pAlloc(poBlock, (size_t)m_iAllocatedWedges);
    if (!doFaces || !doWedges)
    {
        Msh_fn_vFree(poBlock, doFaces);
        Msh_fn_vFree(poBlock, doWedges);
        return;
    }
    // Faces past the counted ones (none in a consistent module) stay where they were.
    // A module without faces has no face array: nothing to copy from it.
    if (m_doFaces)
        memcpy(doFaces, m_doFaces, (size_t)m_iNumFaces * 6);
    memcpy(doWedges, m_doWedges, (size_t)m_iAllocatedWedges);
    // Second walk, now in sorted order: the data goes to its new place and the face offset is
    // changed to point into the new array, where the merge step looks for it.
    uiFace = uiByte = 0;
    for (SRecord &ro : oRecords)
    {
        if (m_doFaces && ro.m_iFaces > 0)
            memcpy(doFaces + uiFace, m_doFaces + ro.m_uiFaceOffset, (size_t)ro.m_iFaces * 6);
        memcpy(doWedges + uiByte, m_doWedges + ro.m_uiWedgeOffset, ro.m_uiWedgeBytes);
        ro.m_uiFaceOffset = uiFace;
        uiFace += (size_t)ro.m_iFaces * 3;
        uiByte += ro.m_uiWedgeBytes;
    }
    Msh_fn_vFree(poBlock, m_doFaces);
    Msh_fn_vFree(poBlock, m_doWedges);
    m_doFaces = doFaces;
    m_doWedges = doWedges;
    // Merge runs of one material and format, but never past what 16-bit indices reach.
    i32x iGroup = -1;
    for (const SRecord &ro : oRecords)
    {
        // A 16-bit index reaches 65535, so a group may hold up to 65536 wedges. A group of 40000
        // takes 20000 more to reach 60000, but another 10000 would start a new group.
        if (iGroup >= 0 && ro.m_iMaterial == m_diMaterials[iGroup] && ro.m_uiFormat == m_diWedgeFormats[iGroup] &&
            (i64x)m_diWedgeCounts[iGroup] + ro.m_iWedges <= 65536)
        {
            ui16x *pFaces = m_doFaces + ro.m_uiFaceOffset;
            // The added wedges now follow those of the group, so their indices move up by its
            // wedge count: index 5 becomes 40005 in a group of 40000. This must come before the
            // count itself is raised.
            for (size_t i = 0; i < (size_t)ro.m_iFaces * 3; ++i)
                pFaces[i] = (ui16x)(pFaces[i] + m_diWedgeCounts[iGroup]);
            m_diFaceCounts[iGroup] += ro.m_iFaces;
            m_diWedgeCounts[iGroup] += ro.m_iWedges;
        }
        else
        {
            // Groups are never more numerous than the records read so far, so these writes stay
            // inside the existing tables.
            ++iGroup;
            m_diMaterials[iGroup] = ro.m_iMaterial;
            m_diWedgeFormats[iGroup] = ro.m_uiFormat;
            m_diFaceCounts[iGroup] = ro.m_iFaces;
            m_diWedgeCounts[iGroup] = ro.m_iWedges;
        }
    }
    // The count tables keep their stride: one row of the new element count.
    m_iNumElements = iGroup + 1;
    InitMeshFrames();
}

// Reads from one of two sources: raw wedges use _pRaw and ignore the wedge number, packed ones use
// the number and ignore _pRaw, which may then be null.
void Msh_CModule::m_fn_vReadPosition(i32x _iWedge, ui32x _uiFormat, const ui8x *_pRaw, f32x *_pfPosition) const
{
    if (!m_bCompression)
    {
        for (i32x i = 0; i < 3; ++i)
            _pfPosition[i] = s_fn_fGet(_pRaw + 4 * i);
        return;
    }
    // Position is the first thing in a record, so the start of the record is also the start of x.
    ui64x uiBit = (ui64x)_iWedge * (ui64x)GetCompressionRecordBytes() * 8;
    i32x iR = m_iXYZIntBits + m_iXYZFloatPrecision;
    f32x fScale = std::max(s_fn_fScale(m_iXYZFloatPrecision), 1.0f);
    for (i32x i = 0; i < 3; ++i)
        _pfPosition[i] = m_afCompressionMin[i] + (f32x)s_fn_uiGetBits(m_pcCompressionWedges, uiBit, iR) / fScale;
}

// Covers the wedges as the frames place them, not as they are stored. A mesh is moved by the
// matrix of its own frame, and the single mesh of a MATRIX module is tried under its frame
// matrices. If there are no wedges, the old box stays.
void Msh_CModule::ComputeBoundingBox()
{
    i32x iMeshes = GetNumMesh();
    if (iMeshes <= 0 || m_iNumElements <= 0 || !m_diWedgeCounts || m_iCountRows < iMeshes)
        return;
    if (m_bCompression ? !m_pcCompressionWedges : !m_doWedges)
        return;
    bool bFirst = true;
    CMatrix oIdentity;
    Msh_fn_vSetIdentity(oIdentity);
    // Start of every mesh: its first wedge record and its first raw byte.
    std::vector<i64x> oFirstWedge((size_t)iMeshes + 1), oFirstByte((size_t)iMeshes + 1);
    for (i32x m = 0; m < iMeshes; ++m)
    {
        i64x llWedges = 0, llBytes = 0;
        for (i32x e = 0; e < m_iNumElements; ++e)
        {
            llWedges += m_fn_iCountsFor(m, e, true);
            llBytes += (i64x)m_fn_iCountsFor(m, e, true) * Msh_fn_iGetWedgeSize(m_diWedgeFormats[e]);
        }
        oFirstWedge[(size_t)m + 1] = oFirstWedge[(size_t)m] + llWedges;
        oFirstByte[(size_t)m + 1] = oFirstByte[(size_t)m] + llBytes;
    }
    // Walks the wedges of one mesh under one matrix, moving the record number and the byte
    // position together so that either storage form can be read. The first point of the whole call
    // replaces the old box and later ones widen it.
    auto oVisit = [&](i32x _iMesh, const CMatrix &_roMatrix) {
        i64x llWedge = oFirstWedge[(size_t)_iMesh], llByte = oFirstByte[(size_t)_iMesh];
        for (i32x e = 0; e < m_iNumElements; ++e)
        {
            i32x iSize = Msh_fn_iGetWedgeSize(m_diWedgeFormats[e]);
            for (i32x w = 0; w < m_fn_iCountsFor(_iMesh, e, true); ++w, ++llWedge, llByte += iSize)
            {
                CVertex oIn, oOut;
                m_fn_vReadPosition((i32x)llWedge, m_diWedgeFormats[e], m_doWedges ? m_doWedges + llByte : nullptr, &oIn.m_fX);
                CVertex::MultiplyMatrix(oOut, _roMatrix, oIn);
                f32x a3_f[3] = {oOut.m_fX, oOut.m_fY, oOut.m_fZ};
                for (i32x i = 0; i < 3; ++i)
                {
                    if (bFirst || a3_f[i] < m_oBoundingBox.m_a6_fValue[i])
                        m_oBoundingBox.m_a6_fValue[i] = a3_f[i];
                    if (bFirst || a3_f[i] > m_oBoundingBox.m_a6_fValue[3 + i])
                        m_oBoundingBox.m_a6_fValue[3 + i] = a3_f[i];
                }
                bFirst = false;
            }
        }
    };
    if (m_eFrameType == Msh_EFrameType_MATRIX)
    {
        if (m_iNumFrames <= 0 || !m_doFrameMatrices)
            oVisit(0, oIdentity);
        // A frame moved like the one before adds nothing: frames without matrices of their
        // own cost one pass, not one per frame.
        for (i32x f = 0; f < m_iNumFrames && m_doFrameMatrices; ++f)
            if (f == 0 || memcmp(&m_doFrameMatrices[f], &m_doFrameMatrices[f - 1], sizeof(CMatrix)))
                oVisit(0, m_doFrameMatrices[f]);
    }
    else
        for (i32x m = 0; m < iMeshes; ++m)
            oVisit(m, m < m_iNumFrames && m_doFrameMatrices ? m_doFrameMatrices[m] : oIdentity);
}

// Bakes one light into the colours of wedges that have both a normal and a colour. It needs raw
// wedges with normals, so it must run before StripNormals and Compress.
void Msh_CModule::ComputeLighting(const Msh_CLight *_poLight)
{
    if (!_poLight || m_bCompression || !m_doWedges || !m_diWedgeCounts)
        return;
    const bool bTint = m_poScene && m_poScene->m_bHeightTint;
    const f32x fHeight = m_poScene ? m_poScene->m_fTintHeight : 0.0f;
    i64x llByte = 0;
    for (i32x m = 0; m < GetNumMesh(); ++m)
        for (i32x e = 0; e < m_iNumElements; ++e)
        {
            ui32x uiFormat = m_diWedgeFormats[e];
            i32x iSize = Msh_fn_iGetWedgeSize(uiFormat);
            i32x iWedges = m_fn_iCountsFor(m, e, true);
            bool bLit = (uiFormat & MSH_WEDGE_NORMAL) && (uiFormat & MSH_WEDGE_COLOUR);
            for (i32x w = 0; bLit && w < iWedges; ++w)
            {
                ui8x *p = m_doWedges + llByte + (i64x)w * iSize;
                // The direction is the way the light travels, so a surface facing it has a
                // negative dot product. Normal (0, 1, 0) with direction (0, -1, 0) gives -1 and
                // full diffuse light; surfaces turned away get only the ambient part.
                f32x fDot = s_fn_fGet(p + 12) * _poLight->m_a3_fDirection[0] + s_fn_fGet(p + 16) * _poLight->m_a3_fDirection[1] +
                            s_fn_fGet(p + 20) * _poLight->m_a3_fDirection[2];
                f32x fI = std::max(0.0f, -fDot);
                f32x a3_fChannel[3];
                for (i32x k = 0; k < 3; ++k)
                    a3_fChannel[k] = _poLight->m_a3_fAmbient[k] + _poLight->m_a3_fDiffuse[k] * fI;
                f32x fR, fG, fB;
                if (!bTint)
                {
                    fR = a3_fChannel[0];
                    fG = a3_fChannel[1];
                    fB = a3_fChannel[2];
                }
                else
                {
                    f32x fY = s_fn_fGet(p + 4);
                    f32x fT = 0.0f;
                    // The tint grows with the square of the height above the limit: 20 units above
                    // gives 400 * 0.001 = 0.4, and from about 32 units on it is complete. At the
                    // same time the light itself counts only half.
                    if (fY > fHeight)
                        fT = std::clamp((fY - fHeight) * (fY - fHeight) * 0.001f, 0.0f, 1.0f);
                    fR = 0.5f * a3_fChannel[0] + 0.74f * fT;
                    fG = 0.5f * a3_fChannel[1] + 0.78f * fT;
                    fB = 0.5f * a3_fChannel[2] + 0.84f * fT;
                }
                ui8x *pColour = p + Msh_fn_iGetWedgeComponentOffset(uiFormat, MSH_WEDGE_COLOUR);
                // Colours are stored blue, green, red. The fourth byte is left as it was, so
                // lighting does not change alpha.
                pColour[0] = s_fn_ui8LightByte(fB);
                pColour[1] = s_fn_ui8LightByte(fG);
                pColour[2] = s_fn_ui8LightByte(fR);
            }
            // Unlit elements must be stepped over too, or the following ones would be read from
            // the wrong place.
            llByte += (i64x)iWedges * iSize;
        }
}

// Removes the normals in place by moving the wedges together. A wedge of position, normal, colour
// and texture coordinates shrinks from 36 to 24 bytes. The write position never passes the read
// position, so nothing is overwritten before it has been moved.
void Msh_CModule::StripNormals()
{
    if (!m_bCompression && m_doWedges && m_diWedgeCounts)
    {
        i64x llRead = 0, llWrite = 0;
        for (i32x m = 0; m < GetNumMesh(); ++m)
            for (i32x e = 0; e < m_iNumElements; ++e)
            {
                ui32x uiFormat = m_diWedgeFormats[e];
                ui32x uiNew = uiFormat & ~(ui32x)MSH_WEDGE_NORMAL;
                i32x iOld = Msh_fn_iGetWedgeSize(uiFormat), iNew = Msh_fn_iGetWedgeSize(uiNew);
                i32x iTail = iNew - 12; // colour and uv, which follow the normal when there is one
                i32x iTailFrom = Msh_fn_iGetWedgeComponentOffset(uiFormat, MSH_WEDGE_COLOUR);
                for (i32x w = 0; w < m_fn_iCountsFor(m, e, true); ++w)
                {
                    ui8x *pFrom = m_doWedges + llRead + (i64x)w * iOld;
                    ui8x *pTo = m_doWedges + llWrite + (i64x)w * iNew;
                    // Source and target may overlap, as they do for the very first wedge, so
                    // memmove is required here.
                    memmove(pTo, pFrom, 12);
                    memmove(pTo + 12, pFrom + iTailFrom, (size_t)iTail);
                }
                llRead += (i64x)m_fn_iCountsFor(m, e, true) * iOld;
                llWrite += (i64x)m_fn_iCountsFor(m, e, true) * iNew;
            }
        // Only the byte count shrinks; the array keeps its allocation.
        m_iAllocatedWedges = (i32x)llWrite;
    }
    // The flags are cleared after all meshes are done, because every mesh shares these formats and
    // the loop above needs the old ones to find its wedges.
    for (i32x e = 0; e < m_iNumElements; ++e)
        m_diWedgeFormats[e] &= ~(ui32x)MSH_WEDGE_NORMAL;
    // Most starts have moved and the wedge sizes have changed, so the tables are built again.
    if (m_eFrameType != Msh_EFrameType_NULL)
        InitMeshFrames();
}

// Packs the wedges into fixed-size bit records in two passes: the first finds the value ranges and
// which colour channels are needed, the second writes. The raw wedges are freed only at the end,
// so each early return leaves a module that can still be used.
void Msh_CModule::Compress(i32x _iXYZPrecision, i32x _iUVPrecision, i32x _iColourBits)
{
    if (m_eFrameType != Msh_EFrameType_MESH || m_iNumFrames <= 0 || m_iNumElements <= 0)
        return;
    if (m_bCompression || !m_doWedges || !m_diWedgeCounts || m_iCountRows < m_iNumFrames)
        return;
    // Records hold no normal: strip them first, or Decompress would leave them unwritten.
    bool bNormals = false;
    for (i32x e = 0; e < m_iNumElements; ++e)
        bNormals = bNormals || (m_diWedgeFormats[e] & MSH_WEDGE_NORMAL);
    if (bNormals)
        StripNormals();

    f32x a5_fMin[5], a5_fMax[5];
    bool bPosition = false, bUV = false;
    // Grey holds until a colour with unequal channels is found, and alpha is stored only if some
    // colour is not fully opaque. One such wedge decides for the whole module, because all records
    // share one layout.
    i32x bGrey = 1, bAlpha = 0;
    i64x llByte = 0, llWedges = 0;
    for (i32x m = 0; m < m_iNumFrames; ++m)
        for (i32x e = 0; e < m_iNumElements; ++e)
        {
            ui32x uiFormat = m_diWedgeFormats[e];
            i32x iSize = Msh_fn_iGetWedgeSize(uiFormat);
            for (i32x w = 0; w < m_fn_iCountsFor(m, e, true); ++w, llByte += iSize, ++llWedges)
            {
                const ui8x *p = m_doWedges + llByte;
                for (i32x i = 0; i < 3; ++i)
                {
                    f32x f = s_fn_fGet(p + 4 * i);
                    a5_fMin[i] = bPosition ? std::min(a5_fMin[i], f) : f;
                    a5_fMax[i] = bPosition ? std::max(a5_fMax[i], f) : f;
                }
                bPosition = true;
                if (uiFormat & MSH_WEDGE_UV)
                {
                    const ui8x *pUV = p + Msh_fn_iGetWedgeComponentOffset(uiFormat, MSH_WEDGE_UV);
                    for (i32x i = 0; i < 2; ++i)
                    {
                        f32x f = s_fn_fGet(pUV + 4 * i);
                        a5_fMin[3 + i] = bUV ? std::min(a5_fMin[3 + i], f) : f;
                        a5_fMax[3 + i] = bUV ? std::max(a5_fMax[3 + i], f) : f;
                    }
                    bUV = true;
                }
                if (uiFormat & MSH_WEDGE_COLOUR)
                {
                    const ui8x *pC = p + Msh_fn_iGetWedgeComponentOffset(uiFormat, MSH_WEDGE_COLOUR);
                    if (pC[0] != pC[1] || pC[1] != pC[2])
                        bGrey = 0;
                    if (pC[3] != 255)
                        bAlpha = 1;
                }
            }
        }
    // Texture coordinates may be absent from all elements; their range then becomes 0 to 0 instead
    // of being left unset.
    for (i32x i = 0; i < 5; ++i)
        if (!(i < 3 ? bPosition : bUV))
            a5_fMin[i] = a5_fMax[i] = 0.0f;
    f32x fXYZExtent = 0.0f, fUVExtent = 0.0f;
    for (i32x i = 0; i < 5; ++i)
    {
        // Ranges are widened to whole numbers: -1.3 to 2.4 becomes -2 to 3, an extent of 5, which
        // takes 3 integer bits. The largest of the three axes sets the width for all of them, and
        // the two texture coordinates share one width as well.
        a5_fMin[i] = std::floor(a5_fMin[i]);
        f32x fExtent = std::ceil(a5_fMax[i]) - a5_fMin[i];
        if (i < 3)
            fXYZExtent = std::max(fXYZExtent, fExtent);
        else
            fUVExtent = std::max(fUVExtent, fExtent);
    }
    // All values on one whole number give an extent of 0, which needs no integer bit.
    auto oIntBits = [](f32x _fExtent) {
        if (!(_fExtent > 0.0f))
            return 0;
        // An extent of 1 needs no integer bit either, as its logarithm is 0. The limit of 64 keeps
        // the conversion defined for an endless extent, which the test for packable fields then
        // refuses.
        f64x d = std::ceil(std::log2((f64x)_fExtent));
        return d > 64.0 ? 64 : (i32x)d;
    };
    i32x iXYZInt = oIntBits(fXYZExtent), iUVInt = oIntBits(fUVExtent);
    i32x iXYZPrecision = _iXYZPrecision, iUVPrecision = _iUVPrecision;
    // If a field would be too wide, precision gives way and the range is kept: 16 integer bits
    // with a wanted precision of 10 leave 24 - 16 = 8.
    if (iXYZInt + iXYZPrecision > s_iMaxFieldBits)
    {
        iXYZPrecision = s_iMaxFieldBits - iXYZInt;
        ZV_ASSERT(iXYZPrecision >= 0, "too much precision for xyz compression");
        iXYZPrecision = std::max(iXYZPrecision, 0);
    }
    if (iUVInt + iUVPrecision > s_iMaxFieldBits)
    {
        iUVPrecision = s_iMaxFieldBits - iUVInt;
        ZV_ASSERT(iUVPrecision >= 0, "too much precision for uv compression");
        iUVPrecision = std::max(iUVPrecision, 0);
    }
    // Fields that cannot be packed in 1 to 24 bits (or colours outside 1 to 8 bits) would
    // make records no reader accepts: the module then stays uncompressed.
    i32x iR = iXYZInt + iXYZPrecision, iV = iUVInt + iUVPrecision;
    bool bPackable = iR >= 1 && iR <= s_iMaxFieldBits && iV >= 1 && iV <= s_iMaxFieldBits && _iColourBits >= 1 &&
                     _iColourBits <= 8 && iXYZPrecision >= 0 && iUVPrecision >= 0;
    ZV_ASSERT(bPackable, "wedges can not be packed in 24-bit fields");
    if (!bPackable)
        return;
    // The widths are stored before the size is computed, because GetCompressionRecordBytes works
    // from these members.
    m_iXYZFloatPrecision = iXYZPrecision;
    m_iUVFloatPrecision = iUVPrecision;
    m_iColourBits = _iColourBits;
    m_iXYZIntBits = iXYZInt;
    m_iUVIntBits = iUVInt;
    m_bGreyColours = bGrey;
    m_bAlphaColours = bAlpha;
    memcpy(m_afCompressionMin, a5_fMin, sizeof(m_afCompressionMin));
    i64x llRecords = llWedges * GetCompressionRecordBytes();
    if (llRecords > INT_MAX - 8)
        return;
    Msh_fn_vFree(m_fn_poBlock(), m_pcCompressionWedges);
    m_pcCompressionWedges = nullptr;
    AllocCompressionWedges((i32x)llRecords);
    // The allocation call has already set the compression flag, so it is taken back here and the
    // module goes on with its raw wedges.
    if (!m_pcCompressionWedges)
    {
        m_bCompression = 0;
        return;
    }
    const f32x fXYZScale = s_fn_fScale(m_iXYZFloatPrecision), fUVScale = s_fn_fScale(m_iUVFloatPrecision);
    const i32x iQ = m_iColourBits;
    const ui32x uiQMax = s_fn_uiMask(iQ);
    const i32x iB = GetCompressionRecordBytes();
    // The second pass visits the wedges in the same order as the first, so record n belongs to
    // wedge n of the module.
    llByte = 0;
    i64x llRecord = 0;
    for (i32x m = 0; m < m_iNumFrames; ++m)
        for (i32x e = 0; e < m_iNumElements; ++e)
        {
            ui32x uiFormat = m_diWedgeFormats[e];
            i32x iSize = Msh_fn_iGetWedgeSize(uiFormat);
            for (i32x w = 0; w < m_fn_iCountsFor(m, e, true); ++w, llByte += iSize, ++llRecord)
            {
                const ui8x *p = m_doWedges + llByte;
                ui64x uiBit = (ui64x)llRecord * (ui64x)iB * 8;
                for (i32x i = 0; i < 3; ++i)
                    s_fn_vPutBits(m_pcCompressionWedges, uiBit, s_fn_uiQuantise(s_fn_fGet(p + 4 * i), a5_fMin[i], fXYZScale, iR), iR);
                for (i32x i = 0; i < 2; ++i)
                {
                    // An element without texture coordinates stores the minimum, which packs to 0.
                    // The field is still written, since each record has the same layout.
                    f32x f = a5_fMin[3 + i];
                    if (uiFormat & MSH_WEDGE_UV)
                        f = s_fn_fGet(p + Msh_fn_iGetWedgeComponentOffset(uiFormat, MSH_WEDGE_UV) + 4 * i);
                    s_fn_vPutBits(m_pcCompressionWedges, uiBit, s_fn_uiQuantise(f, a5_fMin[3 + i], fUVScale, iV), iV);
                }
                // Elements without colour are packed as opaque white.
                ui8x a4_ui8BGRA[4] = {255, 255, 255, 255};
                if (uiFormat & MSH_WEDGE_COLOUR)
                    memcpy(a4_ui8BGRA, p + Msh_fn_iGetWedgeComponentOffset(uiFormat, MSH_WEDGE_COLOUR), 4);
                // Scales a byte to the colour width by truncation: with 4 bits, 200 becomes 200 *
                // 15 / 255 = 11, which Decompress widens to 187.
                auto oChannel = [&](ui8x _ui8) { return uiQMax * _ui8 / 255u; };
                if (m_bGreyColours)
                    s_fn_vPutBits(m_pcCompressionWedges, uiBit, oChannel(a4_ui8BGRA[2]), iQ);
                else
                {
                    // Red, green, blue and then alpha is the order in which Decompress reads them
                    // back; changing one side means changing the other.
                    s_fn_vPutBits(m_pcCompressionWedges, uiBit, oChannel(a4_ui8BGRA[2]), iQ);
                    s_fn_vPutBits(m_pcCompressionWedges, uiBit, oChannel(a4_ui8BGRA[1]), iQ);
                    s_fn_vPutBits(m_pcCompressionWedges, uiBit, oChannel(a4_ui8BGRA[0]), iQ);
                }
                if (m_bAlphaColours)
                    s_fn_vPutBits(m_pcCompressionWedges, uiBit, oChannel(a4_ui8BGRA[3]), iQ);
            }
        }
    Msh_fn_vFree(m_fn_poBlock(), m_doWedges);
    m_doWedges = nullptr;
    m_iAllocatedWedges = 0;
    InitMeshFrames();
}

// Writes the wedges of one element in their raw format, whether they are stored packed or not. The
// caller supplies the buffer, which must hold the element's wedge count times its wedge size;
// GetMaxElementBytes gives that for the largest element of a compressed module.
void Msh_CModule::Decompress(i32x _iMeshIndex, i32x _iElement, void *_pDestination)
{
    if (!_pDestination)
        return;
    // Outside the MESH type both indices are ignored and the whole raw wedge array is copied, so
    // the buffer must be large enough for all elements.
    if (m_eFrameType != Msh_EFrameType_MESH)
    {
        if (m_doWedges && m_iAllocatedWedges > 0)
            memcpy(_pDestination, m_doWedges, (size_t)m_iAllocatedWedges);
        return;
    }
    bool bInRange = _iMeshIndex >= 0 && _iMeshIndex < GetNumMesh() && _iElement >= 0 && _iElement < m_iNumElements;
    ZV_ASSERT(bInRange, fn_szFormat("can not decompress mesh %d element %d", _iMeshIndex, _iElement));
    if (!bInRange || !m_diWedgeCounts || m_iCountRows < GetNumMesh())
        return;
    i64x llRecord = 0, llByte = 0;
    // Entry in the start tables, which use the same row order as the counts.
    i64x llEntry = (i64x)_iMeshIndex * m_iNumElements + _iElement;
    // Packed records never move once written: the table made with them holds.
    if (m_bCompression && m_dllFirstWedge && llEntry < m_iStartEntries)
        llRecord = m_dllFirstWedge[llEntry];
    else
        for (i32x m = 0; m <= _iMeshIndex; ++m)
            for (i32x e = 0; e < m_iNumElements && !(m == _iMeshIndex && e == _iElement); ++e)
            {
                llRecord += m_fn_iCountsFor(m, e, true);
                llByte += (i64x)m_fn_iCountsFor(m, e, true) * Msh_fn_iGetWedgeSize(m_diWedgeFormats[e]);
            }
    ui32x uiFormat = m_diWedgeFormats[_iElement];
    i32x iSize = Msh_fn_iGetWedgeSize(uiFormat);
    i32x iWedges = m_fn_iCountsFor(_iMeshIndex, _iElement, true);
    ui8x *pOut = (ui8x *)_pDestination;
    if (!m_bCompression)
    {
        if (m_doWedges && iWedges > 0)
            memcpy(pOut, m_doWedges + llByte, (size_t)iWedges * iSize);
        return;
    }
    if (!m_pcCompressionWedges)
        return;
    const i32x iR = m_iXYZIntBits + m_iXYZFloatPrecision, iV = m_iUVIntBits + m_iUVFloatPrecision, iQ = m_iColourBits;
    // The scale is at least 1, matching a precision of 0, where Compress stored 0 and the minimum
    // is to come back.
    const f32x fXYZScale = std::max(s_fn_fScale(m_iXYZFloatPrecision), 1.0f);
    const f32x fUVScale = std::max(s_fn_fScale(m_iUVFloatPrecision), 1.0f);
    const ui32x uiQMax = std::max<ui32x>(s_fn_uiMask(iQ), 1u);
    const i32x iB = GetCompressionRecordBytes();
    const i32x iColour = Msh_fn_iGetWedgeComponentOffset(uiFormat, MSH_WEDGE_COLOUR);
    const i32x iUV = Msh_fn_iGetWedgeComponentOffset(uiFormat, MSH_WEDGE_UV);
    for (i32x w = 0; w < iWedges; ++w)
    {
        ui8x *p = pOut + (i64x)w * iSize;
        ui64x uiBit = (ui64x)(llRecord + w) * (ui64x)iB * 8;
        SDecoded o;
        for (i32x i = 0; i < 3; ++i)
            o.m_a3_fPosition[i] = m_afCompressionMin[i] + (f32x)s_fn_uiGetBits(m_pcCompressionWedges, uiBit, iR) / fXYZScale;
        for (i32x i = 0; i < 2; ++i)
            o.m_a2_fUV[i] = m_afCompressionMin[3 + i] + (f32x)s_fn_uiGetBits(m_pcCompressionWedges, uiBit, iV) / fUVScale;
        // Widens a colour to a byte so that the highest stored value gives exactly 255: with 4
        // bits, 15 * 255 / 15.
        auto oChannel = [&]() { return (ui8x)std::min<ui32x>(s_fn_uiGetBits(m_pcCompressionWedges, uiBit, iQ) * 255u / uiQMax, 255u); };
        if (m_bGreyColours)
            o.m_a4_ui8BGRA[0] = o.m_a4_ui8BGRA[1] = o.m_a4_ui8BGRA[2] = oChannel();
        else
        {
            o.m_a4_ui8BGRA[2] = oChannel();
            o.m_a4_ui8BGRA[1] = oChannel();
            o.m_a4_ui8BGRA[0] = oChannel();
        }
        // Alpha is left out of the records when every packed colour was opaque, so 255 restores
        // it.
        o.m_a4_ui8BGRA[3] = m_bAlphaColours ? oChannel() : 255;
        for (i32x i = 0; i < 3; ++i)
            s_fn_vPut(p + 4 * i, o.m_a3_fPosition[i]);
        // The texture and colour bits were read in any case, because the next field's position
        // depends on it; they are written out only if the element's format has room for them.
        if (uiFormat & MSH_WEDGE_UV)
        {
            s_fn_vPut(p + iUV, o.m_a2_fUV[0]);
            s_fn_vPut(p + iUV + 4, o.m_a2_fUV[1]);
        }
        if (uiFormat & MSH_WEDGE_COLOUR)
            memcpy(p + iColour, o.m_a4_ui8BGRA, 4);
    }
}

// Frees the raw wedges and, if asked, the faces. Counts, matrices and packed records stay, so a
// compressed module can still be unpacked element by element afterwards.
void Msh_CModule::ReleaseGeometry(bool _bIgnoreTransparency, bool _bDropFaces)
{
    bool bTransparent = false;
    if (!_bIgnoreTransparency && m_diMaterials)
        for (i32x e = 0; e < m_iNumElements; ++e)
        {
            i32x iMaterial = m_diMaterials[e];
            if (iMaterial >= 0 && iMaterial < m_poScene->GetNumMaterials())
            {
                i32x iMode = m_poScene->GetMaterial(iMaterial)->GetBlendingMode();
                // One element with a blending mode from 3 to 9 keeps the faces of the whole
                // module, since they share a single array. _bIgnoreTransparency skips this test.
                bTransparent = bTransparent || (iMode >= 3 && iMode <= 9);
            }
        }
    Mem_CBlock *poBlock = m_fn_poBlock();
    if (_bDropFaces && !bTransparent)
    {
        Msh_fn_vFree(poBlock, m_doFaces);
        Msh_fn_vFree(poBlock, m_dpFaceStarts);
        // m_iNumFaces is not reset, so GetNumMesh still reports the mesh of a MATRIX module whose
        // faces are gone.
        m_doFaces = nullptr;
        m_dpFaceStarts = nullptr;
    }
    Msh_fn_vFree(poBlock, m_doWedges);
    Msh_fn_vFree(poBlock, m_dpWedgeStarts);
    m_doWedges = nullptr;
    m_dpWedgeStarts = nullptr;
    m_iAllocatedWedges = 0;
    // Frames see the released tables as absent instead of pointing into freed memory.
    for (i32x i = 0; i < m_iFrameRecords; ++i)
    {
        m_doFrames[i].m_dpWedges = nullptr;
        if (!m_dpFaceStarts)
            m_doFrames[i].m_dpFaces = nullptr;
    }
    // With no entries left, InitMeshFrames allocates the tables anew and Decompress finds its
    // record by adding up the counts.
    if (!m_dpFaceStarts && !m_dpWedgeStarts)
        m_iStartEntries = 0;
}
