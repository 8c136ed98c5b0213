// Meshes, their elements and the scene's lights, and their records in a file.
#include "msh/Msh_Mesh.h"
#include "msh/Msh_Scene.h"
#include "msh/Msh_Reader.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
// Keeps the geometry and lights of a scene in memory from the scene's block and fills them from
// nested chunks. A mesh owns its elements, and an element owns one face buffer and one wedge
// buffer. Msh_Mesh::Read makes the elements when their array opens, then hands them one at a time
// to m_fn_vReadElement, which sizes the buffers from counts the reader has checked. The wedge
// format has to be settled before wedges are allocated, since it fixes their size in bytes. Once
// the reader has failed, the chunk loops end and the objects keep what they hold.
Mem_CBlock *s_fn_poBlock(Msh_Scene *_poScene)
{
    // Without a scene the block is null for allocating and freeing alike, so the two stay matched.
    return _poScene ? _poScene->GetMemoryBlock() : nullptr;
}

// Each component is a read of its own: a chunk of 8 bytes gives the first two, sets the third to 0
// and marks the reader as damaged.
void s_fn_vReadVector(Msh_CReader &_roReader, f32x *_pfVector)
{
    for (i32x i = 0; i < 3; ++i)
        _pfVector[i] = _roReader.m_fn_fRead();
}
} // namespace

void Msh_SWorkingWedge::Clear()
{
    memset(this, 0, sizeof(*this));
    // The colour starts as opaque white, so only the other components are zero after a clear.
    memset(m_a4_ui8Colour, 255, sizeof(m_a4_ui8Colour));
}

// ---------------------------------------------------------------------------------------
// Elements

Msh_Element::Msh_Element(Msh_Scene *_poScene)
    : m_poScene(_poScene), m_iMaterialIndex(0), m_uiWedgeFormat(MSH_WEDGE_DEFAULT_FORMAT), m_iNumFaces(0),
      m_doFaces(nullptr), m_iNumWedges(0), m_doWedges(nullptr), m_iWedgeBytes(0)
{
}

Msh_Element::~Msh_Element()
{
    // The block is looked up through the scene, so the scene must outlive its elements.
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_doFaces);
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_doWedges);
}

// Replaces the face buffer; filling it is left to the caller. A face is three 16-bit indices, 6
// bytes, so 10 faces take 60 bytes, and a negative count is taken as 0.
void Msh_Element::AllocFaces(i32x _iNumFaces)
{
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_doFaces);
    m_doFaces = (ui16x *)Msh_fn_pAlloc(s_fn_poBlock(m_poScene), (size_t)std::max(_iNumFaces, 0) * 6);
    // The count follows the buffer: it is 0 after a failed allocation, so GetFace then gives null
    // rather than an offset from a null pointer.
    m_iNumFaces = m_doFaces ? std::max(_iNumFaces, 0) : 0;
}

// Replaces the wedge buffer, sized for the format as it is now. Adding a component afterwards does
// not enlarge it.
void Msh_Element::AllocWedges(i32x _iNumWedges)
{
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_doWedges);
    size_t uiBytes = (size_t)std::max(_iNumWedges, 0) * (size_t)GetWedgeSize();
    m_doWedges = (ui8x *)Msh_fn_pAlloc(s_fn_poBlock(m_poScene), uiBytes);
    m_iNumWedges = m_doWedges ? std::max(_iNumWedges, 0) : 0;
    // The byte size is stored beside the count because the format can change later; GetWedge and
    // HasWholeWedges compare against it.
    m_iWedgeBytes = m_doWedges ? (i32x)uiBytes : 0;
}

ui16x *Msh_Element::GetFace(i32x _iFaceIndex)
{
    ZV_ASSERT(_iFaceIndex < m_iNumFaces, "no such face");
    // The assert above tests only the upper bound; a negative index is caught here and gives null.
    return _iFaceIndex >= 0 && _iFaceIndex < m_iNumFaces ? m_doFaces + 3 * (size_t)_iFaceIndex : nullptr;
}

bool Msh_Element::HasWholeWedges() const
{
    // Multiplied in 64 bits so that a large count cannot wrap and pass the test.
    return (i64x)m_iNumWedges * GetWedgeSize() <= m_iWedgeBytes;
}

ui8x *Msh_Element::GetWedge(i32x _iWedgeIndex)
{
    ZV_ASSERT(_iWedgeIndex < m_iNumWedges, "no such wedge");
    // The last test matters when the format has grown since allocation. With 240 bytes and a wedge
    // size of 36, index 5 ends at 216 and is given out, while index 6 would end at 252 and gives
    // null.
    if (_iWedgeIndex < 0 || _iWedgeIndex >= m_iNumWedges || (i64x)(_iWedgeIndex + 1) * GetWedgeSize() > m_iWedgeBytes)
        return nullptr;
    return m_doWedges + (size_t)_iWedgeIndex * GetWedgeSize();
}

// Packs a working wedge into the element's format. The position is at offset 0; other components
// are copied only if their format bit is set, each at the offset the format gives it. An index
// GetWedge refuses is ignored.
void Msh_Element::SetWedge(i32x _iWedgeIndex, const Msh_SWorkingWedge &_roWedge)
{
    ui8x *p = GetWedge(_iWedgeIndex);
    if (!p)
        return;
    memcpy(p, _roWedge.m_a3_fPosition, 12);
    if (m_uiWedgeFormat & MSH_WEDGE_NORMAL)
        memcpy(p + Msh_fn_iGetWedgeComponentOffset(m_uiWedgeFormat, MSH_WEDGE_NORMAL), _roWedge.m_a3_fNormal, 12);
    if (m_uiWedgeFormat & MSH_WEDGE_COLOUR)
        memcpy(p + Msh_fn_iGetWedgeComponentOffset(m_uiWedgeFormat, MSH_WEDGE_COLOUR), _roWedge.m_a4_ui8Colour, 4);
    if (m_uiWedgeFormat & MSH_WEDGE_UV)
        memcpy(p + Msh_fn_iGetWedgeComponentOffset(m_uiWedgeFormat, MSH_WEDGE_UV), _roWedge.m_a2_fUV, 8);
}

// ---------------------------------------------------------------------------------------
// Meshes

Msh_Mesh::Msh_Mesh(Msh_Scene *_poScene)
    : m_poScene(_poScene), m_szName(nullptr), m_iMaxElements(0), m_iNumElements(0), m_dpoElements(nullptr), m_iNumLights(0)
{
    memset(m_aiLightIndex, 0, sizeof(m_aiLightIndex));
    memset(m_a3_uiLocator, 0, sizeof(m_a3_uiLocator));
    memset(m_a3_fBoxMin, 0, sizeof(m_a3_fBoxMin));
    memset(m_a3_fBoxMax, 0, sizeof(m_a3_fBoxMax));
}

Msh_Mesh::~Msh_Mesh()
{
    m_fn_vReleaseElements();
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_szName);
}

void Msh_Mesh::m_fn_vReleaseElements()
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    // Only the first m_iNumElements pointers are set, even after AllocElements stopped early, so
    // the loop must not run to m_iMaxElements. The elements go before the array that holds their
    // pointers.
    for (i32x i = 0; i < m_iNumElements; ++i)
        Msh_fn_vDelete(poBlock, m_dpoElements[i]);
    Msh_fn_vFree(poBlock, m_dpoElements);
    m_dpoElements = nullptr;
    m_iNumElements = m_iMaxElements = 0;
}

void Msh_Mesh::SetName(const char *_szName)
{
    // A null name leaves the present one in place.
    if (_szName)
        Msh_fn_vReplaceText(s_fn_poBlock(m_poScene), m_szName, _szName);
}

// Makes the elements one by one and may end with fewer than asked for, so callers compare
// GetNumElements with what they need. Elements from an earlier call are released first.
void Msh_Mesh::AllocElements(i32x _iNumElements)
{
    ZV_ASSERT(m_dpoElements == NULL, "already allocated");
    m_fn_vReleaseElements();
    if (_iNumElements <= 0)
        return;
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    m_dpoElements = (Msh_Element **)Msh_fn_pAlloc(poBlock, (size_t)_iNumElements * sizeof(Msh_Element *));
    if (!m_dpoElements)
        return;
    for (i32x i = 0; i < _iNumElements; ++i)
    {
        m_dpoElements[i] = Msh_fn_poNew<Msh_Element>(poBlock, m_poScene);
        if (!m_dpoElements[i])
            break;
        // Raised only after the element exists, so every pointer below the count is valid.
        m_iNumElements = i + 1;
    }
    m_iMaxElements = _iNumElements;
}

Msh_Element *Msh_Mesh::GetElement(i32x _iElementIndex)
{
    ZV_ASSERT(_iElementIndex < m_iNumElements, "no such element");
    return _iElementIndex >= 0 && _iElementIndex < m_iNumElements ? m_dpoElements[_iElementIndex] : nullptr;
}

const Msh_Element *Msh_Mesh::GetElement(i32x _iElementIndex) const
{
    // The cast only reuses the lookup and its checks; the result is const again for the caller.
    return const_cast<Msh_Mesh *>(this)->GetElement(_iElementIndex);
}

void Msh_Mesh::SetNumLights(i32x _iNumLights)
{
    ZV_ASSERT(_iNumLights <= MSH_MESH_NUM_MAX_LIGHTS, fn_szFormat("num lights %d greater than max number of lights %d",
                                                                  _iNumLights, (i32x)MSH_MESH_NUM_MAX_LIGHTS));
    // The clamp holds where the assert does not stop, and keeps the other light methods inside
    // m_aiLightIndex. The indices themselves are not touched.
    m_iNumLights = std::clamp<i32x>(_iNumLights, 0, MSH_MESH_NUM_MAX_LIGHTS);
}

i32x Msh_Mesh::GetLightIndex(i32x _iLocalIndex) const
{
    ZV_ASSERT(_iLocalIndex < m_iNumLights, fn_szFormat("light index %d greater than number of lights %d", _iLocalIndex,
                                                       (i32x)MSH_MESH_NUM_MAX_LIGHTS));
    // Outside the range the answer is 0, which a caller cannot tell from a real index 0.
    return _iLocalIndex >= 0 && _iLocalIndex < m_iNumLights ? m_aiLightIndex[_iLocalIndex] : 0;
}

void Msh_Mesh::SetLightIndex(i32x _iLocalIndex, i32x _iLightIndex)
{
    ZV_ASSERT(_iLocalIndex < m_iNumLights, fn_szFormat("light index %d greater than number of lights %d", _iLocalIndex,
                                                       (i32x)MSH_MESH_NUM_MAX_LIGHTS));
    if (_iLocalIndex >= 0 && _iLocalIndex < m_iNumLights)
        m_aiLightIndex[_iLocalIndex] = _iLightIndex;
}

// Fills one element from its open chunk. The index must be below m_iNumElements, which Read checks
// before the call.
void Msh_Mesh::m_fn_vReadElement(Msh_CReader &_roReader, i32x _iIndex)
{
    Msh_Element *poElement = m_dpoElements[_iIndex];
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        switch (_roReader.m_fn_uiGetId())
        {
        case 33:
        {
            i32x iCount = 0;
            // A refused array means the reader has failed: the close below then does nothing and
            // the loop ends.
            if (!_roReader.m_fn_bOpenArray(iCount, 6))
                break;
            poElement->AllocFaces(iCount);
            // Uses the element's own count, which is 0 if the allocation failed, so no more is
            // read than the buffer holds.
            _roReader.m_fn_bRead(poElement->m_doFaces, (ui32x)poElement->m_iNumFaces * 6);
            _roReader.m_fn_vCloseArray();
            break;
        }
        case 34:
        {
            i32x iCount = 0;
            // The size of a wedge is taken from the format at this moment, so a chunk 36 that adds
            // normals must come before the wedges.
            if (!_roReader.m_fn_bOpenArray(iCount, (ui32x)poElement->GetWedgeSize()))
                break;
            poElement->AllocWedges(iCount);
            _roReader.m_fn_bRead(poElement->m_doWedges, (ui32x)poElement->m_iWedgeBytes);
            _roReader.m_fn_vCloseArray();
            const i32x iNumWedges = iCount;
            ZV_WARNING(iNumWedges, fn_szFormat("mesh %s has element %d without wedges", m_szName ? m_szName : "", _iIndex));
            break;
        }
        case 35: poElement->SetMaterialIndex(_roReader.m_fn_iRead()); break;
        case 36: poElement->SetNormals(); break;
        default: break;
        }
        _roReader.m_fn_vCloseChunk(0);
    }
}

// Reads the chunks of a mesh in whatever order they come. Unknown ids are opened and closed
// without being read, and a field whose chunk is absent keeps its earlier value.
void Msh_Mesh::Read(Msh_CReader &_roReader)
{
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        switch (_roReader.m_fn_uiGetId())
        {
        case 17: _roReader.m_fn_bRead(m_a3_uiLocator, 12); break;
        case 18: s_fn_vReadVector(_roReader, m_a3_fBoxMin); break;
        case 19: s_fn_vReadVector(_roReader, m_a3_fBoxMax); break;
        case 20:
        {
            i32x iCount = 0;
            // An element takes at least one smallest chunk, so a count too large for the array is
            // refused before memory is asked for.
            if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
                break;
            AllocElements(iCount);
            for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(32); ++i)
            {
                // Elements that could not be allocated are still opened and closed, which keeps
                // the reader in step with the array.
                if (i < m_iNumElements)
                    m_fn_vReadElement(_roReader, i);
                _roReader.m_fn_vCloseChunk(32);
            }
            _roReader.m_fn_vCloseArray();
            break;
        }
        case 21:
        {
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, 4))
                break;
            // A third index and beyond is read past: a mesh has room for two.
            SetNumLights(iCount);
            // Runs over the count in the file, not the clamped one, so that every index is
            // consumed before the array closes.
            for (i32x i = 0; i < iCount; ++i)
            {
                i32x iLight = _roReader.m_fn_iRead();
                if (i < MSH_MESH_NUM_MAX_LIGHTS)
                    m_aiLightIndex[i] = iLight;
            }
            _roReader.m_fn_vCloseArray();
            break;
        }
        default: break;
        }
        _roReader.m_fn_vCloseChunk(0);
    }
}

// ---------------------------------------------------------------------------------------
// Lights

Msh_CLight::Msh_CLight(Msh_Scene *_poScene) : m_poScene(_poScene), m_szName(nullptr), m_iType(0)
{
    memset(m_a3_fAmbient, 0, sizeof(m_a3_fAmbient));
    memset(m_a3_fDiffuse, 0, sizeof(m_a3_fDiffuse));
    memset(m_a3_fExtra, 0, sizeof(m_a3_fExtra));
    memset(m_a3_fPosition, 0, sizeof(m_a3_fPosition));
    memset(m_a3_fDirection, 0, sizeof(m_a3_fDirection));
}

Msh_CLight::~Msh_CLight()
{
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_szName);
}

void Msh_CLight::SetName(const char *_szName)
{
    if (_szName)
        Msh_fn_vReplaceText(s_fn_poBlock(m_poScene), m_szName, _szName);
}

void Msh_CLight::SetAmbient(f32x _fR, f32x _fG, f32x _fB)
{
    m_a3_fAmbient[0] = _fR;
    m_a3_fAmbient[1] = _fG;
    m_a3_fAmbient[2] = _fB;
}

void Msh_CLight::SetDiffuse(f32x _fR, f32x _fG, f32x _fB)
{
    m_a3_fDiffuse[0] = _fR;
    m_a3_fDiffuse[1] = _fG;
    m_a3_fDiffuse[2] = _fB;
}

void Msh_CLight::SetDirection(f32x _fX, f32x _fY, f32x _fZ)
{
    m_a3_fDirection[0] = _fX;
    m_a3_fDirection[1] = _fY;
    m_a3_fDirection[2] = _fZ;
}

// Each chunk sets one field, and a missing one leaves the zero from the constructor. The name is
// not among them and comes through SetName.
void Msh_CLight::Read(Msh_CReader &_roReader)
{
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        switch (_roReader.m_fn_uiGetId())
        {
        case 161: m_iType = _roReader.m_fn_iRead(); break;
        case 162: s_fn_vReadVector(_roReader, m_a3_fPosition); break;
        case 163: s_fn_vReadVector(_roReader, m_a3_fDirection); break;
        case 164: s_fn_vReadVector(_roReader, m_a3_fAmbient); break;
        case 165: s_fn_vReadVector(_roReader, m_a3_fDiffuse); break;
        case 166: s_fn_vReadVector(_roReader, m_a3_fExtra); break;
        default: break;
        }
        _roReader.m_fn_vCloseChunk(0);
    }
}
