// The recording test device (see the header).
#include "Draw_MultiAPI/tests/support/RecordingDevice.h"
#include <algorithm>
#include <cstring>

// Runs display lists without drawing: each executed command is copied, with the payload data worth
// checking, into m_oCommands, so it can be examined after the caller has reused its records. Lock
// commands hand out heap buffers keyed by the triangle list's address, and later draws read their
// vertices back from them. The vertex source and world matrix persist from one command to the
// next, so their order matters. Callbacks and nested lists really run, which places their commands
// in the same record.
DLC_CRecordingDevice::DLC_CRecordingDevice(const DLC_SDeviceCaps &_roCaps)
{
    m_oDeviceCaps = _roCaps;
    m_oWorldMatrix.m_fn_vSetIdentity();
}

DLC_CRecordingDevice::~DLC_CRecordingDevice() = default;

DLC_SDeviceCaps DLC_CRecordingDevice::s_fn_oFullCaps()
{
    // Value-initialised, so fields not assigned below are zero.
    DLC_SDeviceCaps o{};
    o.m_uibfDeviceFlags = DLC_DeviceFlag_HardwareTL;
    o.m_iNumTextureStages = 4;
    o.m_uibfTextureFormats = 0x1 | 0x4 | 0x8 | 0x10;
    o.m_i32bfTextureCaps = 0x1 | 0x8 | 0x10 | 0x40 | 0x200 | 0xC00 | 0x1000 | 0x2000 | 0x4000 | 0x400000 | 0x1000000;
    o.m_iMaxAnisotropy = 4;
    // All nine blend bits, from 1 to 256.
    o.m_uibfBlendCaps = 0x1FF;
    o.m_uibfTextureOpCaps = 0xFFFFFFF0u;
    o.m_uibfCullCaps = 7;
    o.m_iWord10 = 3;
    o.m_iWord11 = 15;
    o.m_uibfDepthCompareCaps = 0x1F;
    o.m_iWord14 = 64;
    return o;
}

DLC_SDeviceCaps DLC_CRecordingDevice::s_fn_oPoorCaps()
{
    // A minimal device for fallback paths: device flags stay zero, so no hardware transform, with
    // one texture stage and opaque blending as the sole blend mode.
    DLC_SDeviceCaps o{};
    o.m_iNumTextureStages = 1;
    o.m_uibfTextureFormats = 0x1;
    o.m_i32bfTextureCaps = 0x1;
    o.m_uibfBlendCaps = DLC_BLEND_OPAQUE;
    o.m_uibfTextureOpCaps = 0x10 | 0x80;
    o.m_uibfCullCaps = 7;
    return o;
}

i32x DLC_CRecordingDevice::m_fn_iGetVertexFormat(i32x _bTransformed, i32x _bNormals, i32x _bDiffuse, i32x _bSpecular,
                                                 i32x _iTextureSets)
{
    // The two position kinds exclude each other. A transformed, coloured vertex with one texture
    // set gives 0x4 | 0x40 | 0x100 = 0x144.
    i32x i = _bTransformed ? DLC_FVF_XYZRHW : DLC_FVF_XYZ;
    if (_bNormals)
        i |= DLC_FVF_NORMAL;
    if (_bDiffuse)
        i |= DLC_FVF_DIFFUSE;
    if (_bSpecular)
        i |= DLC_FVF_SPECULAR;
    return i | (_iTextureSets << DLC_FVF_TEXCOUNT_SHIFT);
}

i32x DLC_CRecordingDevice::m_fn_iGetVertexSize(i32x _iVertexFormat)
{
    // Sizes are in bytes: four floats for a transformed position, three otherwise. For 0x144 the
    // sum is 16 + 4 + 8 = 28, the size of DLC_SScreenVertex.
    i32x i = (_iVertexFormat & DLC_FVF_XYZRHW) ? 16 : 12;
    if (_iVertexFormat & DLC_FVF_NORMAL)
        i += 12;
    if (_iVertexFormat & DLC_FVF_DIFFUSE)
        i += 4;
    if (_iVertexFormat & DLC_FVF_SPECULAR)
        i += 4;
    // Each set counts as two floats, and the mask limits the count to 15.
    return i + 8 * ((_iVertexFormat >> DLC_FVF_TEXCOUNT_SHIFT) & 0xF);
}

void DLC_CRecordingDevice::m_fn_vGetDeviceCaps(DLC_SDeviceCaps *_poCaps, i32x, i32x, i32x, i32x)
{
    // The adapter and mode arguments are ignored; the answer is the record given at construction.
    if (_poCaps)
        *_poCaps = m_oDeviceCaps;
}

CMatrix *DLC_CRecordingDevice::m_fn_poGetWorldMatrix(CMatrix *_poMatrix)
{
    // With m_bHasWorldMatrix off, this plays a device that keeps no world matrix.
    if (!m_bHasWorldMatrix || !_poMatrix)
        return nullptr;
    *_poMatrix = m_oWorldMatrix;
    return _poMatrix;
}

void DLC_CRecordingDevice::m_fn_vExecuteDisplayList(DLC_SDisplayCommand *_poHead)
{
    // The link is read after the command has run, so the record must survive its own callback.
    for (DLC_SDisplayCommand *p = _poHead; p; p = p->m_poNext)
        m_fn_vExecute(p, 0);
}

std::vector<ui8x> *DLC_CRecordingDevice::m_fn_poVertexBuffer(const DLC_CIndexedTriangleList *_poList)
{
    auto it = m_oVertexBuffers.find(_poList);
    // Null means the list was never locked for vertices. find is used so that asking does not
    // create an entry.
    return it == m_oVertexBuffers.end() ? nullptr : it->second.get();
}

std::vector<i32x> DLC_CRecordingDevice::m_fn_oTypes(bool _bWithCallList) const
{
    std::vector<i32x> o;
    for (const DLC_SRecordedCommand &c : m_oCommands)
        if (_bWithCallList || c.m_iType != DLC_Cmd_CallList)
            o.push_back(c.m_iType);
    return o;
}

void DLC_CRecordingDevice::m_fn_vExecute(DLC_SDisplayCommand *_poCommand, i32x _iDepth)
{
    // Placeholders leave no trace in the record.
    if (_poCommand->m_iType == DLC_Cmd_None)
        return;
    DLC_SRecordedCommand c{};
    c.m_iType = _poCommand->m_iType;
    c.m_p_vData = _poCommand->m_p_vData;
    void *p = _poCommand->m_p_vData;
    // Only a cast; it may be dereferenced just in the cases whose payload really is a triangle
    // list.
    DLC_CIndexedTriangleList *poList = (DLC_CIndexedTriangleList *)p;
    switch (c.m_iType)
    {
    case DLC_Cmd_SetWorldMatrix:
    case DLC_Cmd_SetViewMatrix:
    case DLC_Cmd_SetProjectionMatrix:
    case DLC_Cmd_SetFrameMatrix:
        if (p)
            c.m_oMatrix = *(const CMatrix *)p;
        // Just the world matrix is kept, for m_fn_poGetWorldMatrix; the others survive in the
        // recorded command alone.
        if (p && c.m_iType == DLC_Cmd_SetWorldMatrix)
            m_oWorldMatrix = c.m_oMatrix;
        break;
    case DLC_Cmd_SetCullMode:
    case DLC_Cmd_SetBlendMode:
        if (p)
            c.m_iValue = *(const i32x *)p;
        break;
    case DLC_Cmd_SetMaterialStates:
        // A copy by value, but its stages still point at the live texture handles, which may
        // change later.
        if (p)
            c.m_oMaterial = *(const DLC_SMaterialStates *)p;
        break;
    case DLC_Cmd_LoadTexture:
    case DLC_Cmd_LoadTextureTemp:
        if (p)
        {
            DLC_STextureDesc *d = (DLC_STextureDesc *)p;
            // Each load takes a fresh handle, even for a descriptor that already has one.
            d->m_iIndex = m_iNextTextureHandle++;
            d->m_iLoadWord = -1;
        }
        break;
    case DLC_Cmd_ReleaseTexture:
        if (p)
        {
            DLC_STextureDesc *d = (DLC_STextureDesc *)p;
            d->m_iIndex = -1;
            d->m_iReleaseWord = 0;
        }
        break;
    case DLC_Cmd_SetScreenVertexFormat:
        break;
    case DLC_Cmd_LockVertices:
        if (poList)
        {
            // The first lock of a list creates an empty entry here, which is filled below.
            std::unique_ptr<std::vector<ui8x>> &ro = m_oVertexBuffers[poList];
            size_t uiCount = std::max(poList->m_uiNumVertices, poList->m_uiReservedVertices);
            // At least one byte, so that an empty list still gets a real address. With 4 vertices,
            // 10 reserved and a stride of 28, the buffer is 280 bytes.
            size_t uiBytes = std::max<size_t>(uiCount * poList->m_uiStride, 1);
            if (!ro)
                ro = std::make_unique<std::vector<ui8x>>(uiBytes);
            else if (ro->size() < uiBytes)
                ro->resize(uiBytes);
            // A buffer grows but never shrinks and keeps its contents. Growth may move it, so an
            // address from an earlier lock must not be used after this.
            poList->m_lpvLockedVertices = ro->data();
        }
        break;
    case DLC_Cmd_LockIndices:
        if (poList)
        {
            std::unique_ptr<std::vector<ui16x>> &ro = m_oIndexBuffers[poList];
            size_t uiCount = std::max<size_t>(std::max(poList->m_uiNumIndices, poList->m_uiReservedIndices), 1);
            if (!ro)
                ro = std::make_unique<std::vector<ui16x>>(uiCount);
            else if (ro->size() < uiCount)
                ro->resize(uiCount);
            // The lock starts out with the list's own indices. The copy fits because the buffer
            // holds at least m_uiNumIndices entries.
            if (poList->m_lpi16Indices)
                memcpy(ro->data(), poList->m_lpi16Indices, poList->m_uiNumIndices * sizeof(ui16x));
            poList->m_lpi16LockedIndices = ro->data();
        }
        break;
    case DLC_Cmd_SetVertexSource:
        // The payload is the address of a list pointer, hence the extra dereference. Later draws
        // with global vertices read from this list's buffer.
        if (p)
            m_poVertexSource = *(DLC_CIndexedTriangleList **)p;
        break;
    case DLC_Cmd_DrawIndexedTriangleList:
        if (poList)
        {
            // A list whose vertices live in a device buffer fills it through its hook first.
            if (poList->m_poBufferHook && m_bCallBufferHooks)
                ((DLC_CCallback *)poList->m_poBufferHook)->m_fn_vCall();
            // Read after the hook, so changes the hook makes to the list are captured. Commands
            // the hook issues are recorded ahead of this draw, which is stored at the end.
            c.m_uiFlags = poList->m_uiFlags;
            const ui8x *pVertices = (const ui8x *)poList->m_lpvVertices;
            if (poList->m_uiFlags & (DLC_ITL_VerticesInGlobalVB | DLC_ITL_VerticesPerElement))
            {
                // The list's own buffer wins when both flags are set.
                const DLC_CIndexedTriangleList *poSource =
                    (poList->m_uiFlags & DLC_ITL_VerticesPerElement) ? poList : m_poVertexSource;
                std::vector<ui8x> *po = poSource ? m_fn_poVertexBuffer(poSource) : nullptr;
                // With no source, or one never locked, the recorded vertex bytes stay empty.
                pVertices = po ? po->data() : nullptr;
            }
            if (pVertices)
                c.m_oVertexBytes.assign(pVertices, pVertices + (size_t)poList->m_uiNumVertices * poList->m_uiStride);
            // Stores the whole index array, not just the range chosen by m_uiFirstIndex and
            // m_uiNumIndicesToDraw.
            if (poList->m_lpi16Indices)
                c.m_oIndices.assign(poList->m_lpi16Indices, poList->m_lpi16Indices + poList->m_uiNumIndices);
        }
        break;
    default:
        break;
    }
    // The list's flags are noted as they stand when its buffers are requested.
    if (poList && (c.m_iType == DLC_Cmd_CreateBuffers || c.m_iType == DLC_Cmd_CreateBuffersDynamic))
        c.m_uiFlags = poList->m_uiFlags;
    // Stored before any callback or nested list runs, so a parent comes ahead of the commands it
    // causes.
    m_oCommands.push_back(c);
    // A nested list is entered up to 64 levels deep; a call found at depth 64 is recorded but not
    // followed, which ends the descent of a list that calls itself.
    if (c.m_iType == DLC_Cmd_Callback && p)
        ((DLC_CCallback *)p)->m_fn_vCall();
    else if (c.m_iType == DLC_Cmd_CallList && _iDepth < 64)
        for (DLC_SDisplayCommand *q = (DLC_SDisplayCommand *)p; q; q = q->m_poNext)
            m_fn_vExecute(q, _iDepth + 1);
}
