// Drawn MSH scenes: construction of the drawing objects from an MSH scene, the callbacks
// their lists run, and their destruction.
#include "Draw_3DGeom/3DDraw.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "memory/Mem_Block.h"
#include "msh/Msh_Animation.h"
#include "msh/Msh_Frame.h"
#include "msh/Msh_CModule.h"
#include "msh/Msh_Material.h"
#include "msh/Msh_Mesh.h"
#include "msh/Msh_Profile.h"
#include "msh/Msh_Scene.h"
#include "msh/Msh_Spline.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Builds a tree of drawing objects over an MSH scene: a buffer owns animations, which own LODs,
// which own modules, which own elements. Constructors link display-list records embedded in these
// objects, so preparing, releasing and drawing are walks along command lists, with callbacks for
// the work that depends on the moment. A drawn instance sets its matrix, selects frames in its
// callback, then runs the module lists, whose callback draws the current mesh or an imposter quad.
// The tree lives in one memory block and keeps pointers into the MSH scene, so it must be
// destroyed before both.
DLC_SDisplayCommand Cmd(i32x _iType, void *_pData, DLC_SDisplayCommand *_poNext = nullptr)
{
    return DLC_SDisplayCommand{_iType, _pData, _poNext, 0};
}

// Gives the message formats and the block name a valid string when an MSH object has no name.
const char *s_fn_szName(const char *_sz)
{
    return _sz ? _sz : "";
}

// Whole frames elapsed, reduced into 0 .. count - 1 whatever the time.
i32x s_fn_iFrameIndex(f32x _fTime, f32x _fRate, i32x _iCount)
{
    if (_iCount <= 0)
        return 0;
    // Doubles keep a long time from overflowing an integer before the reduction. Time 2.6 at rate
    // 24 is 62.4, cut to 62, and with 10 frames the result is 2.
    f64x d = std::trunc((f64x)_fTime * (f64x)_fRate);
    // An infinite or NaN time cannot be converted to an index, so it selects frame 0.
    if (!std::isfinite(d))
        return 0;
    d = std::fmod(d, (f64x)_iCount);
    // fmod keeps the sign of its first operand: -3 with 10 frames stays -3 and becomes 7 here.
    if (d < 0)
        d += _iCount;
    i32x i = (i32x)d;
    return i >= 0 && i < _iCount ? i : 0;
}

// Bytes that Msh_CModule::Decompress writes for one element.
i64x s_fn_llDecompressedBytes(Msh_CModule *_poModule, i32x _iMesh, i32x _iElement)
{
    // For other frame types the module's m_iAllocatedWedges is used directly as the byte count,
    // without multiplying by a wedge size.
    if (_poModule->GetFrameType() != Msh_EFrameType_MESH)
        return _poModule->m_iAllocatedWedges;
    const i32x *pi = _poModule->GetWedgeCounts();
    if (!pi || _iMesh < 0 || _iMesh >= _poModule->GetCountRows())
        return 0;
    // Counts are stored mesh by mesh: with 3 elements per mesh, mesh 2 and element 1 is entry 7.
    // The product is taken in 64 bits so that a large count cannot wrap before the callers compare
    // it with the buffer size.
    return (i64x)pi[(size_t)_iMesh * _poModule->GetNumElements() + _iElement] *
           Msh_fn_iGetWedgeSize(_poModule->GetWedgeFormat(_iElement));
}
} // namespace

// ---------------------------------------------------------------------------------------
// Elements

Draw3D_CElement::Draw3D_CElement(Draw3D_CModule *_poModule, i32x _iMesh, const ui8x *_pWedges, i32x _iNumWedges,
                                 const ui16x *_pFaces, i32x _iNumFaces, i32x _bNormals, ui32x _uiWedgeFormat, i32x _iElement,
                                 DLC_SMaterialStates *_poMaterial, i32x _iVertexMode, i32x _iIndexMode,
                                 ui32x _uiReservedVertices, ui32x _uiReservedIndices, Draw3D_CProgress *_poProgress, i32x _bSort)
    : m_poModule(_poModule), m_iNumFaces(_iNumFaces), m_iNumWedges(_iNumWedges), m_iElement(_iElement), m_iMesh(_iMesh),
      m_iVertexMode(_iVertexMode), m_iIndexMode(_iIndexMode), m_uiWedgeFormat(_uiWedgeFormat)
{
    // Device and scene are reached through the module's animation buffer, so that buffer must have
    // both set before the first element is built.
    Draw3D_CAnimBuffer *poBuffer = _poModule->m_poAnimBuffer;
    DLC_CMultiAPIDevice *poDevice = poBuffer->m_poDevice;
    const char *szModule = s_fn_szName(_poModule->m_poModule->GetName());
    const char *szFile = s_fn_szName(poBuffer->m_poScene ? poBuffer->m_poScene->GetFileName() : nullptr);
    m_oVertexList.m_uiVertexFormat = (ui32x)poDevice->m_fn_iGetVertexFormat(0, _bNormals, 1, 0, 1);
    m_oList.m_poVertexList = &m_oVertexList;
    // The list borrows the vertex and index pointers and copies nothing. The MSH geometry has to
    // stay in place, or m_fn_vRefreshGeometry must be called with the new pointers.
    m_oList.m_lpvVertices = (void *)_pWedges;
    m_oList.m_uiNumVertices = (ui32x)_iNumWedges;
    // The stride is the wedge's own size: 36 bytes with normals.
    m_oList.m_uiStride = (ui32x)Msh_fn_iGetWedgeSize(_uiWedgeFormat);
    m_oList.m_lpi16Indices = (ui16x *)_pFaces;
    m_oList.m_uiNumIndicesToDraw = 3 * (ui32x)_iNumFaces;
    m_oList.m_uiFirstIndex = 0;
    m_oList.m_fn_vSetNumTriangles((ui32x)_iNumFaces);
    m_oList.m_uiReservedVertices = _uiReservedVertices;
    m_oList.m_uiReservedIndices = _uiReservedIndices;

    // A compressed element has no wedge pointer yet still needs its buffers prepared and released,
    // so the mode counts as well as the pointer.
    bool bWedges = _pWedges != nullptr || _iVertexMode != e_3DCompressionNo;
    if (bWedges && (poDevice->m_oDeviceCaps.m_uibfDeviceFlags & DLC_DeviceFlag_HardwareTL))
        m_oList.m_uiFlags |= DLC_ITL_HardwareTL;
    // Sorting is asked for only where blending makes the drawing order visible; opaque elements
    // and elements without a material skip it.
    if (_bSort && _poMaterial && _poMaterial->m_iBlendMode != DLC_BLEND_OPAQUE)
        m_oList.m_uiFlags |= DLC_ITL_SortMask;
    // The vertex mode and the wedge pointer must agree: uncompressed elements bring their
    // vertices, while compressed ones get theirs from Decompress later.
    if (_iVertexMode == e_3DCompressionNo)
        ZV_ASSERT(_pWedges != NULL, fn_szFormat("element should have pwedges for module %s in MSH %s\n", szModule, szFile));
    else
        ZV_ASSERT(_pWedges == NULL, fn_szFormat("Compressed vertices should not have pwedges for module %s in MSH %s\n", szModule, szFile));
    if (_iVertexMode == e_3DCompressionInGlobalVB)
        m_oList.m_uiFlags |= DLC_ITL_VerticesInGlobalVB;
    else if (_iVertexMode == e_3DCompressionPerElement)
        m_oList.m_uiFlags |= DLC_ITL_VerticesPerElement;
    if (_iIndexMode == e_3DCompressionInGlobalVB)
        m_oList.m_uiFlags |= DLC_ITL_IndicesInGlobalIB;
    else if (_iIndexMode == e_3DCompressionPerElement)
        m_oList.m_uiFlags |= DLC_ITL_IndicesPerElement;
    if (_iVertexMode == e_3DCompressionInGlobalVB)
    {
        // The shared buffer is compared in bytes because its stride may differ from the element's.
        // An element of 100 wedges at 36 bytes needs 3600 bytes, which takes 150 shared vertices
        // of 24 bytes.
        Draw3D_CCompressionVB *poVB = poBuffer->m_poCompressionVB;
        ZV_ASSERT(poVB != NULL, fn_szFormat("No compression VB in MSH %s\n", szFile));
        ZV_ASSERT(!poVB || (i64x)_iNumWedges * m_oList.m_uiStride <= (i64x)poVB->m_uiNumVertices * poVB->m_uiStride,
                  fn_szFormat("Error on compression VB size for module %s in MSH %s\n", szModule, szFile));
    }
    if (_iIndexMode == e_3DCompressionInGlobalVB)
        ZV_ASSERT(_iVertexMode == e_3DCompressionInGlobalVB,
                  fn_szFormat("Incompatible compresssion mode between VB and IB in MSH %s\n", szFile));

    // The callback members and the list records below hold addresses inside this element, so it
    // must stay where it was built. The step pointers decide which method each callback runs.
    m_oPrepareCallback.m_poElement = m_oReleaseCallback.m_poElement = m_oBufferHook.m_poElement = this;
    m_oPrepareCallback.m_pfnStep = &Draw3D_CElement::m_fn_vPrepare;
    m_oReleaseCallback.m_pfnStep = &Draw3D_CElement::m_fn_vRelease;
    if (_iVertexMode == e_3DCompressionInGlobalVB)
        m_oBufferHook.m_pfnStep = &Draw3D_CElement::m_fn_vSharedBufferHook;
    else if (_iVertexMode == e_3DCompressionPerElement)
        m_oBufferHook.m_pfnStep = &Draw3D_CElement::m_fn_vPerElementHook;
    // Uncompressed elements leave the hook unset, since their vertices come straight from the
    // borrowed pointer.
    if (m_oBufferHook.m_pfnStep)
        m_oList.m_poBufferHook = (DLC_CCallback *)&m_oBufferHook;

    Draw3D_CProgress *poCompanion = _poProgress ? _poProgress->m_fn_poGetCompanion() : nullptr;
    // A record without work becomes DLC_Cmd_None but keeps its place and its link, so slot 1 is
    // the tail of the prepare and release lists in every case. The module constructor relies on
    // this when it chains elements together.
    m_a2_oPrepareList[0] = Cmd(_poProgress ? DLC_Cmd_Callback : DLC_Cmd_None, (DLC_CCallback *)_poProgress, &m_a2_oPrepareList[1]);
    m_a2_oPrepareList[1] = Cmd(bWedges ? DLC_Cmd_Callback : DLC_Cmd_None, (DLC_CCallback *)&m_oPrepareCallback);
    m_a2_oReleaseList[0] = Cmd(poCompanion ? DLC_Cmd_Callback : DLC_Cmd_None, (DLC_CCallback *)poCompanion, &m_a2_oReleaseList[1]);
    m_a2_oReleaseList[1] = Cmd(bWedges ? DLC_Cmd_Callback : DLC_Cmd_None, (DLC_CCallback *)&m_oReleaseCallback);
    // Material states come before the triangles they apply to. The second record ends the list
    // until the module links the next element of the same mesh.
    m_a2_oDrawList[0] = Cmd(DLC_Cmd_SetMaterialStates, _poMaterial, &m_a2_oDrawList[1]);
    m_a2_oDrawList[1] = Cmd(DLC_Cmd_DrawIndexedTriangleList, &m_oList);
}

Draw3D_CElement::~Draw3D_CElement() = default;

// Compressed elements keep their null vertex pointer, because their vertices come from
// decompression; the index pointer is replaced in every mode.
void Draw3D_CElement::m_fn_vRefreshGeometry(const ui8x *_pWedges, const ui16x *_pFaces)
{
    if (m_iVertexMode == e_3DCompressionNo)
        m_oList.m_lpvVertices = (void *)_pWedges;
    m_oList.m_lpi16Indices = (ui16x *)_pFaces;
}

// Runs from the prepare list. It sets the vertex format, creates the buffers, and for face-sorted
// elements also records each face's centre, which needs readable vertices: from the borrowed
// pointer, the shared buffer or the element's own locked buffer, depending on the vertex mode.
void Draw3D_CElement::m_fn_vPrepare()
{
    DLC_CMultiAPIDevice *poDevice = m_poModule->m_poAnimBuffer->m_poDevice;
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_SetScreenVertexFormat, &m_oVertexList, nullptr);
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_CreateBuffers, &m_oList, nullptr);
    if (!(m_oList.m_uiFlags & DLC_ITL_SortFaces))
    {
        // Fills the element's own buffer now, so the first draw finds m_bHookDone set and does not
        // have to decompress.
        if (m_iVertexMode == e_3DCompressionPerElement)
            m_fn_vPerElementHook();
        return;
    }
    // Face data left from an earlier prepare is kept. Allocating again would lose the only
    // pointers to the existing arrays.
    if (m_oList.m_a_oTransparentFaceInfo)
    {
        ZV_ASSERT(false, fn_szFormat("Element of module%s already loaded in %s.\n", s_fn_szName(m_poModule->m_poModule->GetName()),
                                     s_fn_szName(m_poModule->m_poAnimBuffer->m_poScene->GetFileName())));
        return;
    }
    const ui8x *pVertices = (const ui8x *)m_oList.m_lpvVertices;
    const ui16x *pIndices = m_oList.m_lpi16Indices;
    ui32x uiStride = m_oList.m_uiStride;
    if (m_iVertexMode == e_3DCompressionInGlobalVB)
    {
        // The shared buffer holds whichever element was decompressed last, so this element is
        // decompressed into it before its positions are used.
        m_fn_vSharedBufferHook();
        Draw3D_CCompressionVB *poVB = m_poModule->m_poAnimBuffer->m_poCompressionVB;
        pVertices = poVB ? (const ui8x *)poVB->m_lpvLockedVertices : nullptr;
    }
    else if (m_iVertexMode == e_3DCompressionPerElement)
    {
        m_fn_vPerElementHook();
        // The hook unlocks the buffer once it is filled, so both buffers are locked again here for
        // reading. The borrowed indices stay in use if the index lock yields no pointer.
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_LockVertices, &m_oList, nullptr);
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_LockIndices, &m_oList, nullptr);
        pVertices = (const ui8x *)m_oList.m_lpvLockedVertices;
        if (m_oList.m_lpi16LockedIndices)
            pIndices = m_oList.m_lpi16LockedIndices;
    }
    // With no faces, vertices or indices nothing is allocated, which also keeps the division by
    // the face count below from meeting zero.
    if (m_iNumFaces > 0 && pVertices && pIndices)
    {
        m_oList.m_a_oTransparentFaceInfo = new DLC_STransparentFaceInfo[(size_t)m_iNumFaces];
        m_oList.m_a_poSortedTransparentFaceInfo = new DLC_STransparentFaceInfo *[(size_t)m_iNumFaces];
        f64x a3_dSum[3] = {0, 0, 0};
        for (i32x f = 0; f < m_iNumFaces; ++f)
        {
            DLC_STransparentFaceInfo &ro = m_oList.m_a_oTransparentFaceInfo[f];
            for (i32x k = 0; k < 3; ++k)
                ro.m_a3_fCentre[k] = 0.0f;
            for (i32x c = 0; c < 3; ++c)
            {
                ui16x uiIndex = pIndices[3 * f + c];
                // Indices past the element's wedge count are skipped, so no position is read
                // beyond its vertices.
                if (uiIndex >= (ui32x)m_iNumWedges)
                    continue;
                // The position is taken from the first three floats of a wedge, whatever the rest
                // of the stride holds.
                const f32x *pf = (const f32x *)(pVertices + (size_t)uiIndex * uiStride);
                for (i32x k = 0; k < 3; ++k)
                    ro.m_a3_fCentre[k] += pf[k];
            }
            for (i32x k = 0; k < 3; ++k)
            {
                // Averages the three corners: x values 0, 3 and 6 add up to 9 and give about 3.
                ro.m_a3_fCentre[k] *= 0.33333f;
                a3_dSum[k] += ro.m_a3_fCentre[k];
            }
            ro.m_fSortKey = -1.0f;
            ro.m_iFace = f;
            // The sorted table starts in face order and points into the info array, so sorting can
            // move pointers while m_iFace still names the original face.
            m_oList.m_a_poSortedTransparentFaceInfo[f] = &ro;
        }
        // The element's centre is the mean of its face centres. The sums are kept in double so
        // that many faces do not wear away precision.
        for (i32x k = 0; k < 3; ++k)
            m_oList.m_a3_fCentre[k] = (f32x)(a3_dSum[k] / m_iNumFaces);
        m_oList.m_fLastSortKey = -1.0f;
    }
    if (m_iVertexMode == e_3DCompressionPerElement)
    {
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_UnlockIndices, &m_oList, nullptr);
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_UnlockVertices, &m_oList, nullptr);
    }
}

void Draw3D_CElement::m_fn_vRelease()
{
    DLC_CMultiAPIDevice *poDevice = m_poModule->m_poAnimBuffer->m_poDevice;
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_ReleaseVertexList, &m_oVertexList, nullptr);
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_ReleaseIndexBuffer, &m_oList, nullptr);
    if (m_iVertexMode == e_3DCompressionPerElement)
        m_fn_vPerElementRelease();
}

// Makes the shared buffer hold this element's vertices, then binds it together with the element's
// own indices. It has to run before each draw in this mode, because another element may have
// overwritten the buffer since.
void Draw3D_CElement::m_fn_vSharedBufferHook()
{
    Draw3D_CAnimBuffer *poBuffer = m_poModule->m_poAnimBuffer;
    Draw3D_CCompressionVB *poVB = poBuffer->m_poCompressionVB;
    ZV_ASSERT(poVB != NULL, "No compression VB");
    if (!poVB)
        return;
    DLC_CMultiAPIDevice *poDevice = poBuffer->m_poDevice;
    if (m_oList.m_uiFlags & DLC_ITL_VerticesInGlobalVB)
    {
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_LockVertices, poVB, nullptr);
        // Nothing is written into a buffer too small for the element.
        i64x llNeed = s_fn_llDecompressedBytes(m_poModule->m_poModule, m_iMesh, m_iElement);
        i64x llRoom = (i64x)poVB->m_uiNumVertices * poVB->m_uiStride;
        ZV_ASSERT(llNeed <= llRoom, "Error on compression VB size");
        // A failed lock leaves a null pointer, and then nothing is decompressed; the unlock and
        // the bindings below still run.
        if (poVB->m_lpvLockedVertices && llNeed <= llRoom)
            m_poModule->m_poModule->Decompress(m_iMesh, m_iElement, poVB->m_lpvLockedVertices);
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_UnlockVertices, poVB, nullptr);
    }
    // The source commands take the address of a list pointer, not the list itself. The local has
    // the base type so that the address passed through the untyped parameter points at a pointer
    // of that type.
    DLC_CIndexedTriangleList *poShared = poVB;
    DLC_CIndexedTriangleList *poOwn = &m_oList;
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_SetVertexSource, &poShared, nullptr);
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_SetIndexSource, &poOwn, nullptr);
}

// Binds the element's own buffer on each call, but creates and fills it only on the first one
// after construction or release; m_bHookDone tells the two cases apart.
void Draw3D_CElement::m_fn_vPerElementHook()
{
    DLC_CMultiAPIDevice *poDevice = m_poModule->m_poAnimBuffer->m_poDevice;
    DLC_CIndexedTriangleList *poOwn = &m_oList;
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_SetVertexSource, &poOwn, nullptr);
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_SetVertexFormat, &m_oList, nullptr);
    if (m_bHookDone)
        return;
    // The storage flags are cleared only while the buffers are created, so that this creation
    // differs from the one made with the mode flags set. They are restored afterwards because the
    // release step tests them.
    ui32x uiFlags = m_oList.m_uiFlags;
    if (m_bDynamic)
    {
        m_oList.m_uiFlags &= ~(ui32x)DLC_ITL_VerticesPerElement;
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_CreateBuffersDynamic, &m_oList, nullptr);
    }
    else
    {
        m_oList.m_uiFlags &= ~(ui32x)(DLC_ITL_VerticesInGlobalVB | DLC_ITL_VerticesPerElement | DLC_ITL_IndicesInGlobalIB |
                                      DLC_ITL_IndicesPerElement);
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_CreateBuffers, &m_oList, nullptr);
    }
    m_oList.m_uiFlags = uiFlags;
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_LockVertices, &m_oList, nullptr);
    i64x llNeed = s_fn_llDecompressedBytes(m_poModule->m_poModule, m_iMesh, m_iElement);
    // The room covers the larger of the used and the reserved vertex counts. For example, 100 used
    // and 300 reserved at 36 bytes give 10800 bytes.
    i64x llRoom = (i64x)std::max(m_oList.m_uiNumVertices, m_oList.m_uiReservedVertices) * m_oList.m_uiStride;
    ZV_ASSERT(llNeed <= llRoom, "Error on element VB size");
    if (m_oList.m_lpvLockedVertices && llNeed <= llRoom)
        m_poModule->m_poModule->Decompress(m_iMesh, m_iElement, m_oList.m_lpvLockedVertices);
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_UnlockVertices, &m_oList, nullptr);
    // Set once the fill step is over; later calls return right after binding.
    m_bHookDone = 1;
}

// Undoes the per-element hook. The element's vertex source and format are bound first, then the
// buffer commands run according to the storage flags.
void Draw3D_CElement::m_fn_vPerElementRelease()
{
    DLC_CMultiAPIDevice *poDevice = m_poModule->m_poAnimBuffer->m_poDevice;
    DLC_CIndexedTriangleList *poOwn = &m_oList;
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_SetVertexSource, &poOwn, nullptr);
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_SetVertexFormat, &m_oList, nullptr);
    if ((m_oList.m_uiFlags & DLC_ITL_IndicesPerElement) && m_oList.m_lpi16Indices)
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_ReleaseIndexBuffer, &m_oList, nullptr);
    else if ((m_oList.m_uiFlags & DLC_ITL_VerticesPerElement) && m_bHookDone)
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_ReleaseVertexBuffer, &m_oList, nullptr);
    // Clearing the mark makes the next hook call create and fill the buffer again, so an element
    // can be prepared anew after a release.
    m_bHookDone = 0;
}

// ---------------------------------------------------------------------------------------
// Modules

Draw3D_CModule::Draw3D_CModule(Draw3D_CLod *_poLod, Msh_CModule *_poModule, f32x _fFrameRate)
    : m_poLod(_poLod), m_poAnimBuffer(_poLod->m_poAnim->m_poAnimBuffer), m_poModule(_poModule), m_fFrameRate(_fFrameRate),
      m_iNumElements(_poModule->GetNumElements()), m_iNumFrames(_poModule->GetNumFrames()), m_iNumMesh(_poModule->GetNumMesh()),
      m_dpoElements(nullptr), m_iCurrentMesh(0), m_uibfAnimate(3), m_iVertexMode(e_3DCompressionNo),
      m_iIndexMode(e_3DCompressionNo), m_bImposter(0), m_bImpostersEnabled(0), m_szImposterFile("Textures/FX/lac01.tga"),
      m_a24_fImposterVertices{}, m_a6_uiImposterIndices{0, 1, 2, 2, 1, 3}, m_oImposterEye{0, 0, 0},
      m_oImposterAxis{0, 0, 1}, m_bImposterRefresh(0)
{
    // The identity matrix stands in for modules that bring no frame matrices.
    m_oIdentity.m_fn_vSetIdentity();
    Draw3D_CAnimBuffer *poBuffer = m_poAnimBuffer;
    DLC_CMultiAPIDevice *poDevice = poBuffer->m_poDevice;
    const char *szFile = s_fn_szName(poBuffer->m_poScene->GetFileName());
    const char *szModule = s_fn_szName(_poModule->GetName());

    // Imposter records.
    DLC_STextureStage &roStage = m_oImposterMaterial.m_a4_oStages[0];
    roStage.m_uiColorOp = roStage.m_uiAlphaOp = 17;
    roStage.m_fLODBias = 0.0f;
    // The stage keeps the address of the texture's index rather than its value, so an index
    // assigned later is picked up without changing the material.
    roStage.m_piTexture = &m_oImposterTexture.m_iIndex;
    m_oImposterMaterial.m_iBlendMode = DLC_BLEND_OPAQUE;
    m_oImposterMaterial.m_oDepth.m_uiApply = 3;
    m_oImposterMaterial.m_oDepth.m_iCompare = 2;
    m_oImposterMaterial.m_iCullMode = DLC_CULL_NONE;
    m_oImposterMaterial.m_uiFlags = 0x20;
    m_oImposterMaterial.m_iNumStages = 1;
    m_oImposterTexture.m_iRequestKind = 2;
    m_oImposterTexture.m_uiFlags = 0x800000;
    m_oImposterTexture.m_p_szName = &m_szImposterFile;
    m_oImposterVertexList.m_uiVertexFormat = (ui32x)poDevice->m_fn_iGetVertexFormat(0, 0, 1, 0, 1);
    m_oImposterQuad.m_poVertexList = &m_oImposterVertexList;
    // The quad draws from the module's own vertex array, which m_fn_vCall rewrites before each
    // imposter draw. Four vertices of 24 bytes are 6 floats each: three for position, one slot for
    // colour and two for texture coordinates, 24 floats in all.
    m_oImposterQuad.m_lpvVertices = m_a24_fImposterVertices;
    m_oImposterQuad.m_uiNumVertices = 4;
    m_oImposterQuad.m_uiStride = 24;
    m_oImposterQuad.m_lpi16Indices = m_a6_uiImposterIndices;
    m_oImposterQuad.m_fn_vSetNumTriangles(2);
    m_oImposterQuad.m_uiNumIndicesToDraw = 6;

    // Normals: one flag when the elements agree.
    i32x iNormals = -1;
    // Stays true only if the elements agree on having normals and the module is not compressed.
    // Only then are vertex and index reservations worked out for the module as a whole.
    bool bShared = true;
    for (i32x e = 0; e < m_iNumElements; ++e)
    {
        i32x b = _poModule->HasNormals(e) ? 1 : 0;
        if (iNormals >= 0 && b != iNormals)
            bShared = false;
        // The first element sets the reference value and later ones are only compared with it.
        iNormals = iNormals < 0 ? b : iNormals;
    }
    // Compression picks one of two homes for the decompressed vertices: a buffer per element,
    // filled once, or the buffer shared by the whole scene, refilled for each draw.
    if (_poModule->m_bCompression)
    {
        if (poBuffer->m_bPerElement)
            m_iVertexMode = e_3DCompressionPerElement;
        else
        {
            ZV_ASSERT(poBuffer->m_poCompressionVB != NULL,
                      fn_szFormat("You must activate compression in MSH %s for anim %s", szFile, szModule));
            m_iVertexMode = e_3DCompressionInGlobalVB;
        }
        bShared = false;
    }
    i64x llTotalWedges = 0, llTotalIndices = 0;
    const i32x *piWedges = m_iNumMesh > 0 && m_iNumElements > 0 ? _poModule->GetWedgeCounts() : nullptr;
    const i32x *piFaces = m_iNumMesh > 0 && m_iNumElements > 0 ? _poModule->GetFaceCounts() : nullptr;
    // The count tables may have fewer rows than the module has meshes, so only rows present in
    // both are added up.
    i32x iRows = std::min(m_iNumMesh, _poModule->GetCountRows());
    if (bShared && piWedges && piFaces)
    {
        for (i32x k = 0; k < iRows * m_iNumElements; ++k)
        {
            llTotalWedges += piWedges[k];
            llTotalIndices += 3 * (i64x)piFaces[k];
        }
        // Indices are 16 bits wide and reach vertices 0 to 65535, so a shared run has to stay
        // below 65536 wedges.
        ZV_ASSERT(llTotalWedges < (1 << 16), fn_szFormat("Bcp de vertices dans ce module %d", (i32x)llTotalWedges));
    }

    i32x iCount = m_iNumMesh * m_iNumElements;
    if (iCount > 0)
        m_dpoElements = (Draw3D_CElement **)DLC_fn_pAlloc(poBuffer->m_poBlock, sizeof(Draw3D_CElement *) * (size_t)iCount);
    // Each element is told how much is left from itself onward. Wedge counts of 10, 20 and 30
    // total 60, so the elements reserve 60, 50 and 20, and the remainder ends at 0. The first
    // reservation therefore covers the whole module.
    i64x llVertexLeft = llTotalWedges, llIndexLeft = llTotalIndices;
    Draw3D_CElement *poPrevious = nullptr;
    for (i32x m = 0; m_dpoElements && m < m_iNumMesh; ++m)
    {
        Msh_CFrame *poFrame = _poModule->GetFrame(m);
        for (i32x e = 0; e < m_iNumElements; ++e)
        {
            i32x iMaterial = _poModule->GetMaterial(e);
            Draw3D_CMaterialKit *poKit = poBuffer->m_poMaterialKit;
            // A missing kit or a material index outside it selects the default states below
            // instead of reading past the kit.
            bool bKnown = poKit && iMaterial >= 0 && iMaterial < poKit->m_iNbMaterials;
            ZV_ASSERT(bKnown, "Bad parameter.");
            // An element whose material the kit lacks draws with the default states.
            DLC_SMaterialStates *poMaterial = bKnown ? poKit->m_fn_poGetMaterial(iMaterial) : &poBuffer->m_oDefaultMaterial;
            const ui8x *pWedges = poFrame ? poFrame->GetWedges(e) : nullptr;
            const ui16x *pFaces = poFrame ? poFrame->GetFaces(e) : nullptr;
            i32x iWedges = poFrame ? poFrame->GetNumWedges(e) : 0;
            i32x iFaces = poFrame ? poFrame->GetNumFaces(e) : 0;
            ui32x uiReservedVertices = 0, uiReservedIndices = 0;
            if (bShared)
            {
                uiReservedVertices = (ui32x)std::max<i64x>(llVertexLeft, 0);
                uiReservedIndices = (ui32x)std::max<i64x>(llIndexLeft, 0);
                llVertexLeft -= iWedges;
                llIndexLeft -= 3 * (i64x)iFaces;
            }
            // Compressed modes pass no wedge pointer even if the frame has one, as the element
            // constructor requires.
            Draw3D_CElement *po = DLC_fn_poNew<Draw3D_CElement>(
                poBuffer->m_poBlock, this, m, m_iVertexMode == e_3DCompressionNo ? pWedges : nullptr, iWedges, pFaces, iFaces,
                _poModule->HasNormals(e) ? 1 : 0, _poModule->GetWedgeFormat(e), e, poMaterial, m_iVertexMode, m_iIndexMode,
                uiReservedVertices, uiReservedIndices, poBuffer->m_poProgress, poBuffer->m_bSortTransparent);
            m_dpoElements[m * m_iNumElements + e] = po;
            // A failed allocation leaves a null slot in the table; the chains simply continue from
            // the last element that was built.
            if (!po)
                continue;
            if (poPrevious)
            {
                // Prepare and release run through the elements of all meshes in one chain, since
                // each mesh needs its buffers before it can be shown.
                poPrevious->m_a2_oPrepareList[1].m_poNext = po->m_a2_oPrepareList;
                poPrevious->m_a2_oReleaseList[1].m_poNext = po->m_a2_oReleaseList;
            }
            poPrevious = po;
            // Draw lists are joined only within one mesh. Starting at a mesh's element 0 thus
            // draws that mesh and stops at its last element.
            if (e > 0 && m_dpoElements[m * m_iNumElements + e - 1])
                m_dpoElements[m * m_iNumElements + e - 1]->m_a2_oDrawList[1].m_poNext = po->m_a2_oDrawList;
        }
    }
    // A remainder other than zero would mean that the frames and the count tables disagree about
    // the module's size.
    if (bShared)
        ZV_ASSERT(llVertexLeft == 0 && llIndexLeft == 0, "Accum Vertex !");

    // Lights: each index naming one of the light scene's lights.
    m_oLightSelection.m_poLightScene = poBuffer->m_poLightScene ? &poBuffer->m_poLightScene->m_oLightScene : nullptr;
    i32x iLights = poBuffer->m_poLightScene ? poBuffer->m_poLightScene->m_oLightScene.m_a2_oSets[0].m_iNumLights : 0;
    for (i32x i = 0; i < _poModule->GetNumLights(); ++i)
    {
        i32x iLight = _poModule->GetLightIndex(i);
        ZV_ASSERT(iLight < DLC_LIGHTS_MAX, "MenuEngine : Bad parameters");
        // The light index must fit the selection table and also name a light the scene has; others
        // leave the table unchanged.
        if (iLight >= 0 && iLight < DLC_LIGHTS_MAX && iLight < iLights)
            m_oLightSelection.m_a4_iEnable[iLight] = 1;
    }

    // The frame list hangs on the first element: without it the records become DLC_Cmd_None, and
    // the module keeps its place in the chain without drawing.
    Draw3D_CElement *poFirst = m_dpoElements ? m_dpoElements[0] : nullptr;
    bool bDraws = poFirst != nullptr;
    // The record points into the module's matrix array, so choosing another frame only means
    // changing this pointer.
    CMatrix *poMatrix = _poModule->m_doFrameMatrices && m_iNumFrames > 0 ? &_poModule->m_doFrameMatrices[0] : &m_oIdentity;
    // The slot positions are fixed: m_fn_vSelectFrame repoints slot 0, slot 4 calls back into this
    // module to draw, and the LOD constructor links slot 7 to the next module. Matrix and lights
    // are set before the callback, and the matrix is ended after it.
    m_a8_oFrameList[0] = Cmd(bDraws ? DLC_Cmd_SetFrameMatrix : DLC_Cmd_None, poMatrix, &m_a8_oFrameList[1]);
    m_a8_oFrameList[1] = Cmd(DLC_Cmd_None, nullptr, &m_a8_oFrameList[2]);
    m_a8_oFrameList[2] = Cmd(bDraws ? DLC_Cmd_SetFrameLights : DLC_Cmd_None, nullptr, &m_a8_oFrameList[3]);
    m_a8_oFrameList[3] = Cmd(bDraws ? DLC_Cmd_SetLights : DLC_Cmd_None, &m_oLightSelection, &m_a8_oFrameList[4]);
    m_a8_oFrameList[4] = Cmd(bDraws ? DLC_Cmd_Callback : DLC_Cmd_None, (DLC_CCallback *)this, &m_a8_oFrameList[5]);
    m_a8_oFrameList[5] = Cmd(DLC_Cmd_None, nullptr, &m_a8_oFrameList[6]);
    m_a8_oFrameList[6] = Cmd(bDraws ? DLC_Cmd_EndFrameMatrix : DLC_Cmd_None, nullptr, &m_a8_oFrameList[7]);
    m_a8_oFrameList[7] = Cmd(DLC_Cmd_None, nullptr);
    // Calling the first element's list is enough, because the loop above chained the others behind
    // it.
    m_oPrepareList = Cmd(bDraws ? DLC_Cmd_CallList : DLC_Cmd_None, poFirst ? poFirst->m_a2_oPrepareList : nullptr);
    m_oReleaseList = Cmd(bDraws ? DLC_Cmd_CallList : DLC_Cmd_None, poFirst ? poFirst->m_a2_oReleaseList : nullptr);
}

// Elements go back to the block they came from before their table does. The table has one slot per
// mesh and element, so both counts must still be those used at construction.
Draw3D_CModule::~Draw3D_CModule()
{
    Mem_CBlock *poBlock = m_poAnimBuffer->m_poBlock;
    if (m_dpoElements)
        for (i32x i = 0; i < m_iNumMesh * m_iNumElements; ++i)
            DLC_fn_vDelete(poBlock, m_dpoElements[i]);
    DLC_fn_vFree(poBlock, m_dpoElements);
}

// Elements lie mesh by mesh: with 4 elements per mesh, mesh 2 and element 1 is slot 9. Indices out
// of range give null, as does a slot whose element could not be built.
Draw3D_CElement *Draw3D_CModule::m_fn_poGetElement(i32x _iMesh, i32x _iElement)
{
    if (!m_dpoElements || _iMesh < 0 || _iMesh >= m_iNumMesh || _iElement < 0 || _iElement >= m_iNumElements)
        return nullptr;
    return m_dpoElements[_iMesh * m_iNumElements + _iElement];
}

// Matrix and mesh are chosen separately, by bits 1 and 2 of m_uibfAnimate, and each wraps at its
// own count. Time 0.5 at rate 24 is step 12: with 20 matrices it takes matrix 12, with 10 meshes
// mesh 2. A cleared bit leaves the earlier choice in place.
void Draw3D_CModule::m_fn_vSelectFrame(f32x _fTime)
{
    i32x iFrame = s_fn_iFrameIndex(_fTime, m_fFrameRate, m_iNumFrames);
    if ((m_uibfAnimate & 1) && m_poModule->m_doFrameMatrices && m_iNumFrames > 0)
        m_a8_oFrameList[0].m_p_vData = &m_poModule->m_doFrameMatrices[iFrame];
    if ((m_uibfAnimate & 2) && m_iNumMesh > 0)
        m_iCurrentMesh = s_fn_iFrameIndex(_fTime, m_fFrameRate, m_iNumMesh);
}

// Runs from slot 4 of the frame list. Ordinary modules draw the current mesh at once; imposter
// modules first measure the distance to the viewer, and draw the mesh when near or a textured quad
// facing the viewer when far.
void Draw3D_CModule::m_fn_vCall()
{
    DLC_CMultiAPIDevice *poDevice = m_poAnimBuffer->m_poDevice;
    Draw3D_CElement *poFirst = m_fn_poGetElement(m_iCurrentMesh, 0);
    DLC_SDisplayCommand *poDraw = poFirst ? poFirst->m_a2_oDrawList : nullptr;
    if (!m_bImposter)
    {
        poDevice->m_fn_vExecuteDisplayList(poDraw);
        return;
    }
    CMatrix oWorld, oInverse;
    // A device that keeps no world matrix cannot place the viewer: the elements are drawn.
    if (!poDevice->m_fn_poGetWorldMatrix(&oWorld))
    {
        poDevice->m_fn_vExecuteDisplayList(poDraw);
        return;
    }
    oInverse.m_fn_vSetIdentity();
    // Inverting the device's matrix brings the viewer into the space of the LOD's box, where row 3
    // is the eye position. Distances and angles can then be taken directly against the LOD's
    // centre.
    CMatrix::Invert(oInverse, oWorld);
    CVector oEye{oInverse(3, 0), oInverse(3, 1), oInverse(3, 2)};
    const f32x *pfCentre = m_poLod->m_a3_fCentre;
    CVector oToCentre{pfCentre[0] - oEye.m_fX, pfCentre[1] - oEye.m_fY, pfCentre[2] - oEye.m_fZ};
    f32x fDistance = Draw3D_fn_fNorm(oToCentre);
    // At the centre itself there is no viewing direction to build a quad from, and nothing is
    // drawn.
    if (fDistance <= 0.01f)
        return;
    f32x fRadius = m_poLod->m_fRadius;
    // The limit grows with the object: a radius of 100 keeps the real geometry up to a distance of
    // 2700.
    if (fDistance <= fRadius + 2600.0f)
    {
        poDevice->m_fn_vExecuteDisplayList(poDraw);
        return;
    }
    // While imposters are not enabled, a distant module only raises the refresh flag and draws
    // nothing.
    if (!m_bImpostersEnabled)
    {
        m_bImposterRefresh = 1;
        return;
    }
    // Two angles tell how stale the recorded picture is: one between the present viewing direction
    // and the one from the recorded eye, the other between the present direction and the recorded
    // axis.
    CVector oNow = Draw3D_fn_oNormalise(oToCentre);
    CVector oRecorded = Draw3D_fn_oNormalise(CVector{pfCentre[0] - m_oImposterEye.m_fX, pfCentre[1] - m_oImposterEye.m_fY,
                                                     pfCentre[2] - m_oImposterEye.m_fZ});
    CVector oAxis = Draw3D_fn_oNormalise(m_oImposterAxis);
    // Rounding can push the dot product of two unit vectors slightly past 1, where acosf returns
    // NaN; the clamp prevents that.
    f32x fAngle1 = acosf(std::clamp(Draw3D_fn_fDot(oNow, oRecorded), -1.0f, 1.0f));
    f32x fAngle2 = acosf(std::clamp(Draw3D_fn_fDot(oNow, oAxis), -1.0f, 1.0f));
    i32x iSetting = poDevice->m_fn_iGetImposterSetting(0);
    // A setting of 0 counts as 1 to avoid dividing by zero. With 1 the limit is 0.94, so a refresh
    // is asked for beyond about 1.11 radians; with 2 it is half that angle.
    f32x fLimit = 0.94f / (f32x)(iSetting != 0 ? iSetting : 1);
    // This only raises the flag. The quad below is still drawn with the picture at hand.
    if (fAngle1 * 0.85f > fLimit || fAngle2 * 0.85f > fLimit)
        m_bImposterRefresh = 1;

    // S lies in the horizontal plane at right angles to the view, and V is at right angles to
    // both. Looking along (0,0,10), S is (1,0,0) and V is (0,1,0), so the quad faces the viewer.
    CVector S = Draw3D_fn_oNormalise(CVector{oToCentre.m_fZ, 0.0f, -oToCentre.m_fX});
    CVector V = Draw3D_fn_oNormalise(Draw3D_fn_oCross(oToCentre, S));
    // The two percent margin makes the quad slightly larger than the bounding sphere: a radius of
    // 100 gives 102 from the centre along each axis.
    f32x r = 1.02f * fRadius;
    const f32x a4x2_fSigns[4][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}}; // (V, S) factors of the corners
    const f32x a4x2_fUV[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (i32x i = 0; i < 4; ++i)
    {
        f32x *pf = &m_a24_fImposterVertices[6 * i];
        f32x fV = a4x2_fSigns[i][0], fS = a4x2_fSigns[i][1];
        pf[0] = pfCentre[0] + r * (fV * V.m_fX + fS * S.m_fX);
        pf[1] = pfCentre[1] + r * (fV * V.m_fY + fS * S.m_fY);
        pf[2] = pfCentre[2] + r * (fV * V.m_fZ + fS * S.m_fZ);
        ui32x uiWhite = 0xFFFFFFFFu;
        // The colour is a 32-bit pattern in a slot of a float array. Copying the bytes keeps the
        // pattern, while assigning the number would convert it.
        memcpy(&pf[3], &uiWhite, 4);
        pf[4] = a4x2_fUV[i][0];
        pf[5] = a4x2_fUV[i][1];
    }
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_BeginElements, nullptr, nullptr);
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_SetMaterialStates, &m_oImposterMaterial, nullptr);
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_DrawIndexedTriangleList, &m_oImposterQuad, nullptr);
    // The closing command is sent only when the device's flag asks for it, after the quad has been
    // drawn.
    if (poDevice->m_fn_iGetClosingFlag(0))
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_EndElements, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------
// LODs and animations

Draw3D_CLod::Draw3D_CLod(Draw3D_CAnim *_poAnim, Msh_CAnimationLod *_poLod)
    : m_poAnim(_poAnim), m_iNumModule(0), m_dpoModules(nullptr), m_a6_fBox{}, m_a3_fCentre{}, m_fRadius(0.0f),
      m_a4_fBoundingSphere{}
{
    // This matrix serves lists run from record 0 of m_a2_oFirstList; instances enter at record 1
    // and keep their own.
    m_oIdentity.m_fn_vSetIdentity();
    Mem_CBlock *poBlock = _poAnim->m_poAnimBuffer->m_poBlock;
    i32x iModules = _poLod->GetNumModules();
    if (iModules > 0)
        m_dpoModules = (Draw3D_CModule **)DLC_fn_pAlloc(poBlock, sizeof(Draw3D_CModule *) * (size_t)iModules);
    Draw3D_CModule *poPrevious = nullptr, *poFirst = nullptr;
    for (i32x i = 0; m_dpoModules && i < iModules; ++i)
    {
        Msh_CModule *poMsh = _poLod->GetModule(i);
        Draw3D_CModule *po = poMsh ? DLC_fn_poNew<Draw3D_CModule>(poBlock, this, poMsh, _poLod->GetFrameRate()) : nullptr;
        if (!po)
            continue;
        // Modules that are missing or could not be built are skipped and the table is filled
        // without gaps, so m_iNumModule counts usable entries and indices may differ from the MSH
        // order.
        m_dpoModules[m_iNumModule++] = po;
        if (poPrevious)
        {
            // Joins the end of the previous module's frame list, slot 7, to the start of this one,
            // and chains the prepare and release records alike. Running the first module's list
            // then covers the whole LOD.
            poPrevious->m_a8_oFrameList[7].m_poNext = po->m_a8_oFrameList;
            poPrevious->m_oPrepareList.m_poNext = &po->m_oPrepareList;
            poPrevious->m_oReleaseList.m_poNext = &po->m_oReleaseList;
        }
        else
            poFirst = po;
        poPrevious = po;
    }
    memcpy(m_a6_fBox, _poLod->m_oBoundingBox.m_a6_fValue, sizeof(m_a6_fBox));
    f32x fSquare = 0.0f;
    for (i32x k = 0; k < 3; ++k)
    {
        // The box holds its minimum in values 0 to 2 and its maximum in 3 to 5. From (0,0,0) to
        // (2,4,4) the centre is (1,2,2), the diagonal is 6 and the radius 3.
        m_a3_fCentre[k] = (m_a6_fBox[k] + m_a6_fBox[k + 3]) * 0.5f;
        f32x f = m_a6_fBox[k + 3] - m_a6_fBox[k];
        fSquare += f * f;
        m_a4_fBoundingSphere[k] = m_a3_fCentre[k];
    }
    m_fRadius = 0.5f * sqrtf(fSquare);
    m_a4_fBoundingSphere[3] = m_fRadius;
    m_a2_oFirstList[0] = Cmd(DLC_Cmd_SetWorldMatrix, &m_oIdentity, &m_a2_oFirstList[1]);
    m_a2_oFirstList[1] = Cmd(poFirst ? DLC_Cmd_CallList : DLC_Cmd_None, poFirst ? poFirst->m_a8_oFrameList : nullptr);
    m_oSecondList = Cmd(poFirst ? DLC_Cmd_CallList : DLC_Cmd_None, poFirst ? &poFirst->m_oPrepareList : nullptr);
    m_oThirdList = Cmd(poFirst ? DLC_Cmd_CallList : DLC_Cmd_None, poFirst ? &poFirst->m_oReleaseList : nullptr);
}

// Imposter textures and vertex lists are released through the device before their modules are
// deleted, since the commands read records inside the modules. The device must therefore outlive
// the LODs.
Draw3D_CLod::~Draw3D_CLod()
{
    Mem_CBlock *poBlock = m_poAnim->m_poAnimBuffer->m_poBlock;
    DLC_CMultiAPIDevice *poDevice = m_poAnim->m_poAnimBuffer->m_poDevice;
    for (i32x i = 0; i < m_iNumModule; ++i)
    {
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_ReleaseTexture, &m_dpoModules[i]->m_oImposterTexture, nullptr);
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_ReleaseVertexList, &m_dpoModules[i]->m_oImposterVertexList, nullptr);
        DLC_fn_vDelete(poBlock, m_dpoModules[i]);
    }
    DLC_fn_vFree(poBlock, m_dpoModules);
}

Draw3D_CAnim::Draw3D_CAnim(Draw3D_CAnimBuffer *_poAnimBuffer, Msh_CAnimation *_poAnimation)
    : m_poAnimBuffer(_poAnimBuffer), m_ucNumLOD(0), m_dpoLODs(nullptr), m_fDuration(_poAnimation->GetDuration()),
      m_fSecondValue(0.0f), m_szCullingDesc(nullptr), m_poPrepareLists(nullptr), m_poReleaseLists(nullptr)
{
    i32x iLods = _poAnimation->GetNumLods();
    ZV_ASSERT(_poAnimation->GetNumLods() >= 0 && _poAnimation->GetNumLods() < 128, "Bad parameter.");
    // Past 127 LODs the rest are left out.
    iLods = std::clamp(iLods, 0, 127);
    // The description stays owned by the attribute and is only pointed at. An attribute of another
    // type counts as having no description.
    if (Msh_CAttribute *poAttribute = _poAnimation->FindAttribute("ostr_zv2_cullingdesc"))
        m_szCullingDesc = poAttribute->GetType() == Msh_EAttributeType_STRING ? poAttribute->GetString() : nullptr;
    if (iLods == 0)
        return;
    Mem_CBlock *poBlock = _poAnimBuffer->m_poBlock;
    m_dpoLODs = (Draw3D_CLod **)DLC_fn_pAlloc(poBlock, sizeof(Draw3D_CLod *) * (size_t)iLods);
    m_poPrepareLists = (DLC_SDisplayCommand *)DLC_fn_pAlloc(poBlock, sizeof(DLC_SDisplayCommand) * (size_t)iLods);
    m_poReleaseLists = (DLC_SDisplayCommand *)DLC_fn_pAlloc(poBlock, sizeof(DLC_SDisplayCommand) * (size_t)iLods);
    // If an allocation fails, the LOD count stays 0, so lookups return null and the destructor
    // frees only the tables.
    if (!m_dpoLODs || !m_poPrepareLists || !m_poReleaseLists)
        return;
    for (i32x i = 0; i < iLods; ++i)
    {
        Msh_CAnimationLod *poMsh = _poAnimation->GetLod(i);
        Draw3D_CLod *po = poMsh ? DLC_fn_poNew<Draw3D_CLod>(poBlock, this, poMsh) : nullptr;
        // Stopping at the first failure keeps the table free of gaps: entries 0 to m_ucNumLOD - 1
        // are valid, and LOD numbers still match those of the MSH animation.
        if (!po)
            break;
        m_dpoLODs[i] = po;
        m_ucNumLOD = (ui8x)(i + 1);
        // The LOD's own lists are called through separate records here, so that LODs can be
        // chained without changing the lists inside them.
        m_poPrepareLists[i] = Cmd(DLC_Cmd_CallList, &po->m_oSecondList);
        m_poReleaseLists[i] = Cmd(DLC_Cmd_CallList, &po->m_oThirdList);
        if (i > 0)
        {
            m_poPrepareLists[i - 1].m_poNext = &m_poPrepareLists[i];
            m_poReleaseLists[i - 1].m_poNext = &m_poReleaseLists[i];
        }
    }
}

Draw3D_CAnim::~Draw3D_CAnim()
{
    Mem_CBlock *poBlock = m_poAnimBuffer->m_poBlock;
    for (i32x i = 0; i < m_ucNumLOD; ++i)
        DLC_fn_vDelete(poBlock, m_dpoLODs[i]);
    DLC_fn_vFree(poBlock, m_dpoLODs);
    DLC_fn_vFree(poBlock, m_poPrepareLists);
    DLC_fn_vFree(poBlock, m_poReleaseLists);
}

// Out-of-range requests get the nearest LOD: with 3 LODs, 5 gives LOD 2 and -1 gives LOD 0. An
// animation without LODs gives null.
Draw3D_CLod *Draw3D_CAnim::m_fn_poGetLOD(i32x _iLOD)
{
    i32x _iMin = 0, _iMax = (i32x)m_ucNumLOD - 1;
    ZV_ASSERT(_iMin <= _iMax, "Bad parameter.");
    if (_iMax < 0)
        return nullptr;
    return m_dpoLODs[std::clamp(_iLOD, _iMin, _iMax)];
}

// ---------------------------------------------------------------------------------------
// Animation buffer

Draw3D_CAnimBuffer::Draw3D_CAnimBuffer(Mem_CBlock *_poBlock, DLC_CMultiAPIDevice *_poDevice, const char *_szMSHFileName,
                                       const Draw3D_SAnimBufferOptions &_roOptions)
    : m_poBlock(_poBlock), m_poDevice(_poDevice), m_poMaterialKit(nullptr), m_poLightScene(nullptr), m_poScene(nullptr),
      m_poProfile(nullptr), m_iNumAnims(0), m_dpoAnims(nullptr), m_poCompressionVB(nullptr), m_bExecute(_roOptions.m_bExecute),
      m_bBuildSharedBuffer(_roOptions.m_bBuildSharedBuffer), m_bPerElement(_roOptions.m_bPerElement),
      m_bSortTransparent(_roOptions.m_bSortTransparent), m_poProgress(_roOptions.m_poProgress), m_poPrepareLists(nullptr),
      m_poReleaseLists(nullptr), m_iLoadResult(0)
{
    ZV_ASSERT(_szMSHFileName != NULL, "3D Engine error : Null name for world MSH file.");
    m_poScene = DLC_fn_poNew<Msh_Scene>(m_poBlock, m_poBlock);
    // An early return leaves the tables null and the counts at zero; m_fn_vDestroy copes with that
    // state.
    if (!m_poScene || !m_poDevice)
        return;
    m_poScene->SetDirectoryMode(_roOptions.m_iDirectoryMode);
    // A larger bias starts at a lower LOD number: bias 0 gives 3 and bias 2 gives 1. Like the
    // other settings here, it has to be in place before the file is loaded.
    m_poScene->SetFirstLod(3 - _roOptions.m_iLODBias);
    m_poScene->SetProgressListener(m_poProgress ? m_poProgress->m_fn_poGetListener() : nullptr);
    m_poScene->m_bHeightTint = _roOptions.m_bHeightTint;
    m_poScene->m_fTintHeight = _roOptions.m_fTintHeight;
    m_poScene->m_bDimLight = _roOptions.m_bDimLight;
    // Loading the file takes the progress display up to one half; building and preparing take it
    // from there to the end.
    if (m_poProgress)
        m_poProgress->m_fn_vSetEnd(0.5f);
    if (_szMSHFileName)
        m_iLoadResult = m_poScene->m_fn_iLoad(_szMSHFileName, nullptr);
    if (m_poProgress)
        m_poProgress->m_fn_vSetEnd(1.0f);

    Msh_Spline *poSpline = m_poScene->GetSpline();
    // A file holding only a spline has nothing to draw, so a profile is built along the spline and
    // its scene is used instead.
    if (poSpline && poSpline->GetLength() > 0.0f && m_poScene->GetNumMeshes() == 0 && m_poScene->GetNumAnimations() == 0)
    {
        m_poProfile = DLC_fn_poNew<Msh_Profile>(m_poBlock, m_poBlock);
        if (m_poProfile)
        {
            m_poProfile->SetSpline(poSpline);
            m_poProfile->SetNumVertices(1000);
            // If the profile cannot be built it is dropped, and the loaded scene is used as it is.
            if (!m_poProfile->Build())
            {
                DLC_fn_vDelete(m_poBlock, m_poProfile);
                m_poProfile = nullptr;
            }
        }
    }
    // From here on poScene may be the profile's scene. The loaded scene is kept as well, since it
    // owns the spline the profile was given.
    Msh_Scene *poScene = m_poProfile ? m_poProfile->GetScene() : m_poScene;
    poScene->ConvertMeshesToAnimations();

    i32x iLargest = poScene->GetMaxElementBytes();
    // The shared buffer has to exist before the animations are built, because compressed modules
    // and their elements check for it in their constructors.
    if (m_bBuildSharedBuffer && iLargest > 0)
    {
        m_poCompressionVB = DLC_fn_poNew<Draw3D_CCompressionVB>(m_poBlock);
        if (m_poCompressionVB)
        {
            Draw3D_CCompressionVB &ro = *m_poCompressionVB;
            ro.m_oVertexList.m_uiVertexFormat = (ui32x)m_poDevice->m_fn_iGetVertexFormat(0, 0, 1, 0, 1);
            ro.m_poVertexList = &ro.m_oVertexList;
            ro.m_uiStride = 24;
            // The buffer is sized for the largest element in bytes, counted in 24-byte vertices.
            // The extra one covers the remainder of the division: 3590 bytes give 149 + 1 = 150
            // vertices, or 3600 bytes.
            ro.m_uiNumVertices = (ui32x)(iLargest / 24 + 1);
            ro.m_fn_vSetNumTriangles(0);
            ro.m_uiFlags = ((m_poDevice->m_oDeviceCaps.m_uibfDeviceFlags & DLC_DeviceFlag_HardwareTL) ? 7u : 0u) | DLC_ITL_SharedBuffer;
            m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_CreateBuffers, m_poCompressionVB, nullptr);
        }
    }
    // A scene still without animations after the earlier conversion gets a second attempt, either
    // as a flip book at 24 frames per second or by the plain conversion.
    if (poScene->GetNumAnimations() == 0)
    {
        if (_roOptions.m_bBuildAnimations)
            poScene->ConvertMeshesToFlipBook("animation", "module", 24.0f);
        else
            poScene->ConvertMeshesToAnimations();
    }
    // Material kit and light scene come before the animations, since module constructors look up
    // materials and count lights while they build their elements.
    m_poMaterialKit = DLC_fn_poNew<Draw3D_CMaterialKit>(m_poBlock, m_poBlock, m_poDevice, poScene, _roOptions.m_iRequestKind,
                                                         _roOptions.m_iTextureKind, m_poProgress, _roOptions.m_bMultiStage,
                                                         _roOptions.m_bTextureFlag, _roOptions.m_uiStageFlags,
                                                         _roOptions.m_iKitLoadMode);
    m_poLightScene = DLC_fn_poNew<Draw3D_CLightScene>(m_poBlock, poScene, this);

    i32x iAnims = poScene->GetNumAnimations();
    if (iAnims > 0)
    {
        m_dpoAnims = (Draw3D_CAnim **)DLC_fn_pAlloc(m_poBlock, sizeof(Draw3D_CAnim *) * (size_t)iAnims);
        m_poPrepareLists = (DLC_SDisplayCommand *)DLC_fn_pAlloc(m_poBlock, sizeof(DLC_SDisplayCommand) * (size_t)iAnims);
        m_poReleaseLists = (DLC_SDisplayCommand *)DLC_fn_pAlloc(m_poBlock, sizeof(DLC_SDisplayCommand) * (size_t)iAnims);
    }
    i32x iMaterials = m_poMaterialKit ? m_poMaterialKit->m_fn_iGetNumMaterial() : 0;
    const char *szFile = s_fn_szName(poScene->GetFileName());
    for (i32x i = 0; m_dpoAnims && m_poPrepareLists && m_poReleaseLists && i < iAnims; ++i)
    {
        // The option and the file must agree: a caller that expects materials should get some, and
        // one that does not should get none.
        ZV_ASSERT(!(_roOptions.m_bUseMaterialKit && iMaterials == 0), fn_szFormat("MSH should contain materials :%s.", szFile));
        ZV_ASSERT(!(!_roOptions.m_bUseMaterialKit && iMaterials > 0), fn_szFormat("MSH should not contain materials :%s.", szFile));
        Draw3D_CAnim *po = DLC_fn_poNew<Draw3D_CAnim>(m_poBlock, this, poScene->GetAnimation(i));
        if (!po)
            break;
        m_dpoAnims[i] = po;
        m_iNumAnims = i + 1;
        // An animation without LODs gets a DLC_Cmd_None record, so the chain to the animations
        // after it stays whole.
        m_poPrepareLists[i] = Cmd(po->m_ucNumLOD ? DLC_Cmd_CallList : DLC_Cmd_None, po->m_poPrepareLists);
        m_poReleaseLists[i] = Cmd(po->m_ucNumLOD ? DLC_Cmd_CallList : DLC_Cmd_None, po->m_poReleaseLists);
        if (i > 0)
        {
            m_poPrepareLists[i - 1].m_poNext = &m_poPrepareLists[i];
            m_poReleaseLists[i - 1].m_poNext = &m_poReleaseLists[i];
        }
    }
    if (m_bExecute)
    {
        // The lists run only now that the whole tree is linked. Run earlier, they would miss
        // animations not yet chained.
        m_poDevice->m_fn_vExecuteDisplayList(m_fn_poGetPrepareList());
        if (m_poMaterialKit)
            m_poDevice->m_fn_vExecuteDisplayList(m_poMaterialKit->m_fn_poGetLoadList());
    }
    if (m_poProgress)
        m_poProgress->m_fn_vFinish();
    // Geometry in memory is given up only if the option asks for it and the device has hardware
    // transform.
    if (_roOptions.m_bReleaseGeometry && (m_poDevice->m_oDeviceCaps.m_uibfDeviceFlags & DLC_DeviceFlag_HardwareTL))
    {
        poScene->ReleaseGeometry(false, true);
        // The elements must not keep pointers to what was released.
        for (i32x a = 0; a < m_iNumAnims; ++a)
            for (i32x l = 0; l < m_dpoAnims[a]->m_ucNumLOD; ++l)
            {
                Draw3D_CLod *poLod = m_dpoAnims[a]->m_dpoLODs[l];
                for (i32x m = 0; m < poLod->m_iNumModule; ++m)
                {
                    Draw3D_CModule *poModule = poLod->m_dpoModules[m];
                    for (i32x k = 0; k < poModule->m_iNumMesh; ++k)
                    {
                        // The frame is asked again for its pointers after the release, and each
                        // element takes the new values, null included.
                        Msh_CFrame *poFrame = poModule->m_poModule->GetFrame(k);
                        for (i32x e = 0; e < poModule->m_iNumElements; ++e)
                            if (Draw3D_CElement *poElement = poModule->m_fn_poGetElement(k, e))
                                poElement->m_fn_vRefreshGeometry(poFrame ? poFrame->GetWedges(e) : nullptr,
                                                                 poFrame ? poFrame->GetFaces(e) : nullptr);
                    }
                }
            }
    }
}

Draw3D_CAnimBuffer::~Draw3D_CAnimBuffer()
{
    m_fn_vDestroy();
}

// The scene pointer marks a live buffer, so a second call, such as the destructor's after an
// explicit destroy, returns at once. The device's release lists run first, because they lead
// through records inside the objects deleted below.
void Draw3D_CAnimBuffer::m_fn_vDestroy()
{
    if (!m_poScene)
        return;
    if (m_bExecute && m_poDevice)
    {
        m_poDevice->m_fn_vExecuteDisplayList(m_fn_poGetReleaseList());
        if (m_poMaterialKit)
            m_poDevice->m_fn_vExecuteDisplayList(m_poMaterialKit->m_fn_poGetReleaseList());
    }
    DLC_fn_vDelete(m_poBlock, m_poMaterialKit);
    DLC_fn_vDelete(m_poBlock, m_poLightScene);
    m_poMaterialKit = nullptr;
    m_poLightScene = nullptr;
    // Animations go before the profile and the scene, whose modules and geometry they point at.
    // Their LODs also need the device and the block during destruction.
    for (i32x i = 0; i < m_iNumAnims; ++i)
        DLC_fn_vDelete(m_poBlock, m_dpoAnims[i]);
    m_iNumAnims = 0;
    DLC_fn_vFree(m_poBlock, m_dpoAnims);
    DLC_fn_vFree(m_poBlock, m_poPrepareLists);
    DLC_fn_vFree(m_poBlock, m_poReleaseLists);
    m_dpoAnims = nullptr;
    m_poPrepareLists = m_poReleaseLists = nullptr;
    // The profile was given the scene's spline, so it is deleted before the scene.
    DLC_fn_vDelete(m_poBlock, m_poProfile);
    DLC_fn_vDelete(m_poBlock, m_poScene);
    m_poProfile = nullptr;
    m_poScene = nullptr;
    if (m_poCompressionVB)
    {
        // The shared buffer goes last, when no element is left that could bind it. Its device
        // buffer is released before the object describing it is deleted.
        m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_ReleaseIndexBuffer, m_poCompressionVB, nullptr);
        DLC_fn_vDelete(m_poBlock, m_poCompressionVB);
        m_poCompressionVB = nullptr;
    }
}

Draw3D_CAnim *Draw3D_CAnimBuffer::m_fn_poGetAnim(i32x _iAnim)
{
    ZV_ASSERT(_iAnim >= 0 && _iAnim < m_iNumAnims, "Bad parameter.");
    return _iAnim >= 0 && _iAnim < m_iNumAnims ? m_dpoAnims[_iAnim] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Instances and scenes

Draw3D_CInstance::Draw3D_CInstance(Draw3D_CAnimBuffer *_poAnimBuffer)
    : m_iAnim(-1), m_iLOD(0), m_poAnimBuffer(_poAnimBuffer), m_fTime(-1.0f), m_poLOD(nullptr), m_a3_fWorldCentre{},
      m_fWorldRadius(0.0f)
{
    m_oMatrix.m_fn_vSetIdentity();
    // World matrix first, then the callback that selects the frames, then the LOD's list. The
    // callback has to come before the last record, so that the modules draw the frame chosen for
    // this instance's time.
    m_a3_oList[0] = Cmd(DLC_Cmd_SetWorldMatrix, &m_oMatrix, &m_a3_oList[1]);
    m_a3_oList[1] = Cmd(DLC_Cmd_Callback, (DLC_CCallback *)this, &m_a3_oList[2]);
    m_a3_oList[2] = Cmd(DLC_Cmd_CallList, nullptr);
}

// Instances may share a LOD, and the frame choice is stored in its modules. It is therefore made
// again each time an instance is drawn.
void Draw3D_CInstance::m_fn_vCall()
{
    if (!m_poLOD)
        return;
    for (i32x i = 0; i < m_poLOD->m_iNumModule; ++i)
        m_poLOD->m_dpoModules[i]->m_fn_vSelectFrame(m_fTime);
}

// Only the animation and the time change here; the LOD pointer keeps its earlier value. Call
// m_fn_vSetLOD afterwards to take a LOD from the new animation.
void Draw3D_CInstance::m_fn_vSetAnim(i32x _iAnim, f32x _fTime)
{
    ZV_ASSERT(_iAnim >= 0 && _iAnim < m_poAnimBuffer->m_fn_iGetNumAnim(), "Bad parameter");
    m_iAnim = _iAnim;
    m_fn_vSetTime(_fTime);
}

void Draw3D_CInstance::m_fn_vSetTime(f32x _fTime)
{
    Draw3D_CAnim *poAnim =
        m_iAnim >= 0 && m_iAnim < m_poAnimBuffer->m_fn_iGetNumAnim() ? m_poAnimBuffer->m_dpoAnims[m_iAnim] : nullptr;
    f32x fDuration = poAnim ? poAnim->m_fDuration : 0.0f;
    // An infinite or NaN time starts the animation from the beginning.
    if (!std::isfinite(_fTime))
        _fTime = 0.0f;
    // Whole durations removed at once; negative times wrap too.
    if (fDuration > 0.0f && (_fTime >= fDuration || _fTime < 0.0f))
    {
        // With a duration of 2, time 5 becomes 1, and time -0.5 stays -0.5 until the duration is
        // added, giving 1.5.
        _fTime = (f32x)std::fmod((f64x)_fTime, (f64x)fDuration);
        if (_fTime < 0.0f)
            _fTime += fDuration;
        // A tiny negative time plus the duration can round to the duration itself, which lies just
        // outside the range, so it wraps to 0.
        if (_fTime >= fDuration || _fTime < 0.0f)
            _fTime = 0.0f;
    }
    m_fTime = _fTime;
}

// Looks up the LOD in the current animation, so the animation has to be set first. Without one the
// last record becomes DLC_Cmd_None, and the instance draws nothing.
void Draw3D_CInstance::m_fn_vSetLOD(i32x _iLOD)
{
    Draw3D_CAnim *poAnim =
        m_iAnim >= 0 && m_iAnim < m_poAnimBuffer->m_fn_iGetNumAnim() ? m_poAnimBuffer->m_dpoAnims[m_iAnim] : nullptr;
    ZV_ASSERT(poAnim && _iLOD >= 0 && _iLOD < poAnim->m_fn_iGetNumLOD(), "Bad parameter.");
    m_iLOD = _iLOD;
    m_poLOD = poAnim && poAnim->m_ucNumLOD ? poAnim->m_fn_poGetLOD(_iLOD) : nullptr;
    // Enters the LOD's list at its second record. The first one would set an identity world matrix
    // over the instance's own.
    m_a3_oList[2].m_p_vData = m_poLOD ? &m_poLOD->m_a2_oFirstList[1] : nullptr;
    m_a3_oList[2].m_iType = m_poLOD ? DLC_Cmd_CallList : DLC_Cmd_None;
}

Draw3D_CScene::Draw3D_CScene(const char *_szMSHFullName, DLC_CMultiAPIDevice *_poDevice, i32x _iBlockSize,
                             const Draw3D_SAnimBufferOptions &_roOptions)
    : m_poBlock(nullptr), m_poDevice(_poDevice), m_poAnimBuffer(nullptr), m_iNumInstance(0), m_dpoInstances(nullptr)
{
    // The buffer, its tree and the instances are allocated from this block, which itself comes
    // from new and is deleted last.
    m_poBlock = new Mem_CBlock(MEM_eBlockMode_WithFree, _iBlockSize, s_fn_szName(_szMSHFullName));
    ZV_ASSERT(_szMSHFullName != NULL, "3D Engine error : Null name for world MSH file.");
    m_poAnimBuffer = DLC_fn_poNew<Draw3D_CAnimBuffer>(m_poBlock, m_poBlock, _poDevice, _szMSHFullName, _roOptions);
    if (!m_poAnimBuffer || !m_poAnimBuffer->m_poScene)
        return;
    // Instances must come from the same scene the animations were built from, so the profile's
    // scene is taken when there is one.
    Msh_Scene *poScene = m_poAnimBuffer->m_poProfile ? m_poAnimBuffer->m_poProfile->GetScene() : m_poAnimBuffer->m_poScene;
    i32x iInstances = poScene->GetNumAnimationInstances();
    if (iInstances <= 0)
        return;
    m_dpoInstances = (Draw3D_CInstance **)DLC_fn_pAlloc(m_poBlock, sizeof(Draw3D_CInstance *) * (size_t)iInstances);
    for (i32x i = 0; m_dpoInstances && i < iInstances; ++i)
    {
        Msh_CAnimationInstance *poMsh = poScene->GetAnimationInstance(i);
        Draw3D_CInstance *po = poMsh ? DLC_fn_poNew<Draw3D_CInstance>(m_poBlock, m_poAnimBuffer) : nullptr;
        if (!po)
            continue;
        m_dpoInstances[m_iNumInstance++] = po;
        // The order matters: the LOD lookup uses the animation index set here, and the world
        // centre below needs both the matrix and the LOD.
        po->m_fn_vSetAnim(poMsh->GetAnimationIndex(), 0.0f);
        po->m_oMatrix = poMsh->GetMatrix();
        po->m_fn_vSetLOD(0);
        if (po->m_poLOD)
        {
            CVertex oCentre{po->m_poLOD->m_a3_fCentre[0], po->m_poLOD->m_a3_fCentre[1], po->m_poLOD->m_a3_fCentre[2]};
            CVertex oWorld;
            // The LOD's centre is in its own space; the instance matrix moves it to where this
            // instance stands.
            CVertex::MultiplyMatrix(oWorld, po->m_oMatrix, oCentre);
            po->m_a3_fWorldCentre[0] = oWorld.m_fX;
            po->m_a3_fWorldCentre[1] = oWorld.m_fY;
            po->m_a3_fWorldCentre[2] = oWorld.m_fZ;
            po->m_fWorldRadius = po->m_poLOD->m_fRadius;
        }
    }
}

Draw3D_CScene::~Draw3D_CScene()
{
    m_fn_vDestroy();
}

// Instances go first, then the animation buffer, which still needs the block and the device to
// release its contents, and the block last. The null block pointer makes a repeated call return at
// once.
void Draw3D_CScene::m_fn_vDestroy()
{
    if (!m_poBlock)
        return;
    for (i32x i = 0; i < m_iNumInstance; ++i)
        DLC_fn_vDelete(m_poBlock, m_dpoInstances[i]);
    DLC_fn_vFree(m_poBlock, m_dpoInstances);
    m_dpoInstances = nullptr;
    m_iNumInstance = 0;
    DLC_fn_vDelete(m_poBlock, m_poAnimBuffer);
    m_poAnimBuffer = nullptr;
    delete m_poBlock;
    m_poBlock = nullptr;
}

// Valid numbers run over the instances that were built, which may be fewer than the MSH scene
// lists; others give null.
Draw3D_CInstance *Draw3D_CScene::m_fn_poGetInstance(i32x _iInstance)
{
    ZV_ASSERT(_iInstance >= 0 && _iInstance < m_iNumInstance, "Bad parameter");
    return _iInstance >= 0 && _iInstance < m_iNumInstance ? m_dpoInstances[_iInstance] : nullptr;
}
