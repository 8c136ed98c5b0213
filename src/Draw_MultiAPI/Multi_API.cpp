// The abstract draw device's shared records, its construction (memory block, command record,
// matrix stack, picture loader, unit quad) and the single-command entry.
#include "Draw_MultiAPI/Multi_API.h"
#include "basic/Assert.h"
#include "data/Pic_Tga.h"
#include "memory/Mem_Block.h"
#include <cstring>

// Builds and tears down the state that concrete draw devices share. The constructor creates one
// memory block and carves the command record, picture loader, matrix stack and unit quad from it;
// the destructor returns those pieces before deleting the block. Single commands go through the
// one shared record to the device's own display-list walker. The allocation helpers hand out
// zeroed memory or null, so the methods that use a carved piece check for null first.
void *DLC_fn_pAlloc(Mem_CBlock *_poBlock, size_t _uiBytes)
{
    // The upper limit keeps the size positive when it is cast to i32x below.
    if (!_poBlock || _uiBytes == 0 || _uiBytes > 0x7FFFFFF0u)
        return nullptr;
    void *p = _poBlock->m_fn_p_vAlloc((i32x)_uiBytes);
    if (p)
        memset(p, 0, _uiBytes);
    return p;
}

void DLC_fn_vFree(Mem_CBlock *_poBlock, void *_pData)
{
    if (_poBlock && _pData)
        _poBlock->m_fn_vFree(_pData);
}

DLC_SViewport::DLC_SViewport() : m_iX(0), m_iY(0), m_iWidth(640), m_iHeight(480), m_fMinZ(0.0f), m_fMaxZ(1.0f) {}

DLC_SVertexList::DLC_SVertexList() : m_iKind(1), m_uiVertexFormat(0), m_a8_iUnused{} {}

DLC_STextureDesc::DLC_STextureDesc()
    : m_iRequestKind(1), m_uiFlags(0), m_iWidth(0), m_iHeight(0), m_iLoadedWidth(0), m_iLoadedHeight(0), m_iIndex(-1),
      m_iImageIndex(-1), m_iWord9(0), m_iReleaseWord(0), m_iLoadWord(0), m_iWord12(0), m_iMshFlags(0), m_p_szName(nullptr),
      m_a6_iUnused{}
{
    for (f32x &f : m_a18_fUnused)
        f = -1.0f;
}

DLC_SMaterialStates::DLC_SMaterialStates() : m_iWord0(0)
{
    Reset();
}

void DLC_SMaterialStates::Reset()
{
    // m_iWord0 is left as it was; the constructor sets it before calling here.
    for (i32x i = 0; i < DLC_TEX_MAX_STAGE; ++i)
    {
        DLC_STextureStage &s = m_a4_oStages[i];
        s.m_iStage = i;
        s.m_uiColorOp = 17;
        s.m_uiAlphaOp = 17;
        s.m_uiFlags = 0;
        s.m_fLODBias = 0.0f;
        s.m_piTexture = nullptr;
        s.m_iTexCoordSet = 0;
        s.m_iTextureIndex = 0;
        s.m_iUnused = 0;
    }
    m_iAfterStages = -1;
    m_ucAlphaRef = 0;
    m_a3_ucPad[0] = m_a3_ucPad[1] = m_a3_ucPad[2] = 0;
    m_iBlendMode = DLC_BLEND_OPAQUE;
    // 3 sets both apply bits, so the mode and the compare below both take effect.
    m_oDepth.m_uiApply = 3;
    m_oDepth.m_iMode = 8;
    m_oDepth.m_iCompare = 2;
    m_iCullMode = DLC_CULL_CW;
    m_iWord8 = 0;
    m_uiFlags = 0;
    m_iNumStages = 0;
    m_iLast = -1;
}

DLC_CIndexedTriangleList::DLC_CIndexedTriangleList()
    : m_iBufferHandle(-1), m_uiNumTriangles(0), m_uiNumIndices(0), m_poVertexList(nullptr), m_lpvVertices(nullptr),
      m_uiNumVertices(0), m_uiStride(0), m_uiFlags(0), m_iWord9(0), m_uiReservedVertices(0), m_iWord11(0),
      m_a_oTransparentFaceInfo(nullptr), m_a_poSortedTransparentFaceInfo(nullptr), m_a3_fCentre{}, m_fLastSortKey(0.0f),
      m_iWord18(0), m_poSortHook(nullptr), m_poBufferHook(nullptr), m_lpi16Indices(nullptr), m_uiNumIndicesToDraw(0),
      m_uiFirstIndex(0), m_iWord24(0), m_uiReservedIndices(0), m_lpi16LockedIndices(nullptr), m_lpvLockedVertices(nullptr)
{
}

DLC_CIndexedTriangleList::~DLC_CIndexedTriangleList()
{
    // Both arrays belong to the list and must come from new[]. The second holds pointers, and what
    // they point at is not deleted through it. Vertex and index memory is left to whoever supplied
    // it.
    delete[] m_a_oTransparentFaceInfo;
    delete[] m_a_poSortedTransparentFaceInfo;
}

void DLC_CIndexedTriangleList::m_fn_vSetNumTriangles(ui32x _uiNumTriangles)
{
    m_uiNumTriangles = _uiNumTriangles;
    // Three indices per triangle, so 2 triangles give 6. m_uiNumIndicesToDraw is separate and must
    // be set by the caller.
    m_uiNumIndices = 3 * _uiNumTriangles;
}

DLC_SLightSelection::DLC_SLightSelection() : m_poLightScene(nullptr), m_a4_iEnable{} {}

// Two triangles, 0-2-1 and 2-3-1, share the edge between corners 1 and 2 and wind the same way, so
// culling treats them alike.
static const ui16x s_a6_uiQuadIndices[6] = {0, 2, 1, 2, 3, 1};

DLC_CMultiAPIDevice::DLC_CMultiAPIDevice()
    : m_poCommand(nullptr), m_poUnitQuad(nullptr), m_poMemoryBlock(nullptr), m_poMatrixStack(nullptr), m_a2_pAuxiliary{},
      m_poPictureLoader(nullptr), m_uibfFlags(0xFFFFFFFFu), m_bAllowDXT(0), m_oDeviceCaps{}, m_poUnitQuadFormat(nullptr)
{
    // The block must come first because the pieces below are carved from it.
    m_poMemoryBlock = new Mem_CBlock(MEM_eBlockMode_WithFree, 16 * 1024 * 1024, "Multi API Memory Block");
    m_poCommand = DLC_fn_poNew<DLC_SDisplayCommand>(m_poMemoryBlock);
    m_poPictureLoader = DLC_fn_poNew<Pic_CTga>(m_poMemoryBlock);
    // The first block is the one to carve from; the second and the 16 are passed on to the stack's
    // constructor.
    m_poMatrixStack = DLC_fn_poNew<Basic_MatrixStack>(m_poMemoryBlock, m_poMemoryBlock, 16);

    m_poUnitQuadFormat = DLC_fn_poNew<DLC_SVertexList>(m_poMemoryBlock);
    m_poUnitQuad = DLC_fn_poNew<DLC_CIndexedTriangleList>(m_poMemoryBlock);
    DLC_SScreenVertex *a_oVertices = (DLC_SScreenVertex *)DLC_fn_pAlloc(m_poMemoryBlock, 4 * sizeof(DLC_SScreenVertex));
    ui16x *a_uiIndices = (ui16x *)DLC_fn_pAlloc(m_poMemoryBlock, sizeof(s_a6_uiQuadIndices));
    // After this early return the quad, if it exists, still has null vertices, which
    // m_fn_vSetQuadUV tests for.
    if (!m_poUnitQuad || !m_poUnitQuadFormat || !a_oVertices || !a_uiIndices)
        return;
    static_assert(sizeof(DLC_SScreenVertex) == 28, "the unit quad's vertices are 28 bytes");
    for (i32x i = 0; i < 4; ++i)
    {
        DLC_SScreenVertex &v = a_oVertices[i];
        // Bit 0 of the index picks the right side and bit 1 the far Y side: corner 2 lies at
        // (-0.5, 31.5), corner 3 at (31.5, 31.5).
        v.m_fX = (i & 1) ? 31.5f : -0.5f;
        v.m_fY = (i & 2) ? 31.5f : -0.5f;
        v.m_fZ = 0.01f;
        v.m_fRHW = 1.0f;
        v.m_uiColour = 0xFFFFFFFFu;
    }
    memcpy(a_uiIndices, s_a6_uiQuadIndices, sizeof(s_a6_uiQuadIndices));
    DLC_CIndexedTriangleList &q = *m_poUnitQuad;
    q.m_poVertexList = m_poUnitQuadFormat;
    q.m_lpvVertices = a_oVertices;
    q.m_uiNumVertices = 4;
    q.m_uiStride = sizeof(DLC_SScreenVertex);
    q.m_lpi16Indices = a_uiIndices;
    q.m_fn_vSetNumTriangles(2);
    q.m_uiNumIndicesToDraw = 6;
    q.m_uiFirstIndex = 0;
    q.m_uiFlags = 0;
    // Needs m_lpvVertices set above, otherwise it returns without writing.
    m_fn_vSetQuadUV(0.0f, 0.0f, 1.0f, 1.0f);
}

DLC_CMultiAPIDevice::~DLC_CMultiAPIDevice()
{
    DLC_fn_vDelete(m_poMemoryBlock, m_poCommand);
    DLC_fn_vDelete(m_poMemoryBlock, m_poMatrixStack);
    for (void *&p : m_a2_pAuxiliary)
    {
        DLC_fn_vFree(m_poMemoryBlock, p);
        p = nullptr;
    }
    DLC_fn_vDelete(m_poMemoryBlock, m_poPictureLoader);
    if (m_poUnitQuad)
    {
        // The quad's destructor does not free these two, and their addresses are lost once the
        // quad is gone.
        DLC_fn_vFree(m_poMemoryBlock, m_poUnitQuad->m_lpvVertices);
        DLC_fn_vFree(m_poMemoryBlock, m_poUnitQuad->m_lpi16Indices);
        DLC_fn_vDelete(m_poMemoryBlock, m_poUnitQuad);
    }
    DLC_fn_vDelete(m_poMemoryBlock, m_poUnitQuadFormat);
    // Last, since the calls above still hand memory back to this block.
    delete m_poMemoryBlock;
}

void DLC_CMultiAPIDevice::m_fn_vSetOption(i32x) {}

bool DLC_CMultiAPIDevice::m_fn_bIsFullScreen()
{
    ZV_ASSERT(m_uibfFlags != 0xFFFFFFFFu, "FULLSCREEN FLAG NOT INITIALIZED");
    // All ones means the flags were never set; where the assertion lets execution continue, the
    // answer is windowed.
    if (m_uibfFlags == 0xFFFFFFFFu)
        return false;
    return (m_uibfFlags & 1) != 0;
}

void DLC_CMultiAPIDevice::m_fn_vExecuteCommand(i32x _iType, void *_p_vData, DLC_SDisplayCommand *_poNext)
{
    if (!m_poCommand)
        return;
    // The same record is refilled on each call, so its contents hold only until the next one. A
    // non-null _poNext makes the command run ahead of an existing list.
    m_poCommand->m_iType = _iType;
    m_poCommand->m_p_vData = _p_vData;
    m_poCommand->m_poNext = _poNext;
    m_fn_vExecuteDisplayList(m_poCommand);
}

void DLC_CMultiAPIDevice::m_fn_vSetQuadUV(f32x _fA, f32x _fB, f32x _fC, f32x _fD)
{
    if (!m_poUnitQuad || !m_poUnitQuad->m_lpvVertices)
        return;
    DLC_SScreenVertex *a_oVertices = (DLC_SScreenVertex *)m_poUnitQuad->m_lpvVertices;
    // A and C are the U values at the low and high X sides, B and D the V values at the low and
    // high Y sides.
    a_oVertices[0].m_fU = _fA, a_oVertices[0].m_fV = _fB;
    a_oVertices[1].m_fU = _fC, a_oVertices[1].m_fV = _fB;
    a_oVertices[2].m_fU = _fA, a_oVertices[2].m_fV = _fD;
    a_oVertices[3].m_fU = _fC, a_oVertices[3].m_fV = _fD;
}
