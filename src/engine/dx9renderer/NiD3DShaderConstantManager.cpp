// The shader constant manager's files, dirty ranges and commit.
#include "engine/dx9renderer/NiD3DShaderConstantManager.h"
#include <cstring>

// Buffers shader constants in six CPU arrays and sends the changed spans to the device on demand.
// The typed setters go through Set, which checks the range, copies the words and widens that
// file's dirty range. Commit passes the files to Upload, which makes one device call per dirty
// file and empties its range. The constructor fixes the file sizes from the capabilities, and a
// file of size 0 refuses every write of one or more registers. Until Commit runs, the device still
// has the older values.
NiD3DShaderConstantManager::NiD3DShaderConstantManager(IDirect3DDevice9 *_pkDevice, const D3DCAPS9 &_rkCaps, bool _bHardwareVertexProcessing)
    : m_pkDevice(_pkDevice)
{
    if (m_pkDevice)
        m_pkDevice->AddRef();
    ui32x uiVertexFloats = _rkCaps.MaxVertexShaderConst;
    if (uiVertexFloats == 0 && !_bHardwareVertexProcessing)
    {
        uiVertexFloats = 8192;
        // Remembered so that Commit can hold these registers back while the device processes
        // vertices in hardware.
        m_bSoftwareOnlyVertexFloats = true;
    }
    ui32x uiVertexInts = 0, uiVertexBools = 0;
    switch (D3DSHADER_VERSION_MAJOR(_rkCaps.VertexShaderVersion))
    {
    case 2:
        uiVertexInts = 16;
        uiVertexBools = _rkCaps.VS20Caps.DynamicFlowControlDepth != 0 ? 16 : 0;
        break;
    case 3:
        uiVertexInts = 16;
        uiVertexBools = 16;
        break;
    default:
        break;
    }
    ui32x uiPixelFloats = 0, uiPixelInts = 0, uiPixelBools = 0;
    switch (D3DSHADER_VERSION_MAJOR(_rkCaps.PixelShaderVersion))
    {
    case 1:
        uiPixelFloats = 8;
        break;
    case 2:
        uiPixelFloats = 32;
        uiPixelInts = 16;
        uiPixelBools = _rkCaps.PS20Caps.DynamicFlowControlDepth != 0 ? 16 : 0;
        break;
    case 3:
        uiPixelFloats = 224;
        uiPixelInts = 16;
        uiPixelBools = 16;
        break;
    default:
        break;
    }
    // The order has to follow the File enum, because the loop uses the same index for both.
    const ui32x auiCounts[FILE_COUNT] = {uiVertexFloats, uiPixelFloats, uiVertexInts, uiPixelInts, uiVertexBools, uiPixelBools};
    for (ui32x ui = 0; ui < FILE_COUNT; ui++)
    {
        ConstantFile &rkFile = m_akFiles[ui];
        rkFile.m_uiCount = auiCounts[ui];
        // Relies on the two boolean files being last in the enum. A boolean takes one word and
        // other registers four, so 224 float registers need 896 words.
        rkFile.m_uiWords = ui >= VERTEX_BOOL ? 1 : 4;
        rkFile.m_kCurrent.assign(size_t(rkFile.m_uiCount) * rkFile.m_uiWords, 0);
        rkFile.m_kSaved.assign(size_t(rkFile.m_uiCount) * rkFile.m_uiWords, 0);
        // Starting the empty range at (count, 0) lets the first write set both ends through the
        // plain comparisons in Set.
        rkFile.m_uiFirst = rkFile.m_uiCount;
        rkFile.m_uiEnd = 0;
    }
}

NiD3DShaderConstantManager::~NiD3DShaderConstantManager()
{
    if (m_pkDevice)
        m_pkDevice->Release();
}

bool NiD3DShaderConstantManager::Set(File _eFile, ui32x _uiFirst, const void *_pvData, ui32x _uiCount, bool _bSave)
{
    ConstantFile &rkFile = m_akFiles[_eFile];
    // The sum is made in 64 bits because a 32-bit one could wrap: first 0xFFFFFFFF with count 2
    // would give 1 and pass the check.
    if (ui64x(_uiFirst) + _uiCount > rkFile.m_uiCount || (!_pvData && _uiCount))
        return false;
    // An empty write succeeds even with null data, and leaves before an offset at the very end of
    // the array could be indexed.
    if (_uiCount == 0)
        return true;
    size_t uiOffset = size_t(_uiFirst) * rkFile.m_uiWords, uiWords = size_t(_uiCount) * rkFile.m_uiWords;
    // Has to precede the copy below, which overwrites the values being saved.
    if (_bSave)
        std::memcpy(&rkFile.m_kSaved[uiOffset], &rkFile.m_kCurrent[uiOffset], uiWords * 4);
    std::memcpy(&rkFile.m_kCurrent[uiOffset], _pvData, uiWords * 4);
    // There is one range per file, so writes to registers 0 and 10 make it [0, 11) and the
    // unchanged registers between them are uploaded too.
    if (_uiFirst < rkFile.m_uiFirst)
        rkFile.m_uiFirst = _uiFirst;
    if (_uiFirst + _uiCount > rkFile.m_uiEnd)
        rkFile.m_uiEnd = _uiFirst + _uiCount;
    return true;
}

bool NiD3DShaderConstantManager::SetVertexShaderConstantF(ui32x _uiFirst, const f32x *_pfData, ui32x _uiCount, bool _bSave)
{
    return Set(VERTEX_FLOAT, _uiFirst, _pfData, _uiCount, _bSave);
}
bool NiD3DShaderConstantManager::SetVertexShaderConstantI(ui32x _uiFirst, const i32x *_piData, ui32x _uiCount, bool _bSave)
{
    return Set(VERTEX_INT, _uiFirst, _piData, _uiCount, _bSave);
}
bool NiD3DShaderConstantManager::SetVertexShaderConstantB(ui32x _uiFirst, const BOOL *_pbData, ui32x _uiCount, bool _bSave)
{
    return Set(VERTEX_BOOL, _uiFirst, _pbData, _uiCount, _bSave);
}
bool NiD3DShaderConstantManager::SetPixelShaderConstantF(ui32x _uiFirst, const f32x *_pfData, ui32x _uiCount, bool _bSave)
{
    return Set(PIXEL_FLOAT, _uiFirst, _pfData, _uiCount, _bSave);
}
bool NiD3DShaderConstantManager::SetPixelShaderConstantI(ui32x _uiFirst, const i32x *_piData, ui32x _uiCount, bool _bSave)
{
    return Set(PIXEL_INT, _uiFirst, _piData, _uiCount, _bSave);
}
bool NiD3DShaderConstantManager::SetPixelShaderConstantB(ui32x _uiFirst, const BOOL *_pbData, ui32x _uiCount, bool _bSave)
{
    return Set(PIXEL_BOOL, _uiFirst, _pbData, _uiCount, _bSave);
}

void NiD3DShaderConstantManager::Upload(File _eFile)
{
    ConstantFile &rkFile = m_akFiles[_eFile];
    if (rkFile.m_uiFirst >= rkFile.m_uiEnd)
        return;
    ui32x uiFirst = rkFile.m_uiFirst, uiCount = rkFile.m_uiEnd - rkFile.m_uiFirst;
    const ui32x *puiData = &rkFile.m_kCurrent[size_t(uiFirst) * rkFile.m_uiWords];
    // The range is emptied before the device test, so without a device the pending changes count
    // as handled.
    rkFile.m_uiFirst = rkFile.m_uiCount;
    rkFile.m_uiEnd = 0;
    if (!m_pkDevice)
        return;
    switch (_eFile)
    {
    // The counts are in registers, not words. The casts only reinterpret the bits that Set copied
    // in.
    case VERTEX_FLOAT: m_pkDevice->SetVertexShaderConstantF(uiFirst, reinterpret_cast<const f32x *>(puiData), uiCount); break;
    case PIXEL_FLOAT: m_pkDevice->SetPixelShaderConstantF(uiFirst, reinterpret_cast<const f32x *>(puiData), uiCount); break;
    case VERTEX_INT: m_pkDevice->SetVertexShaderConstantI(uiFirst, reinterpret_cast<const i32x *>(puiData), uiCount); break;
    case PIXEL_INT: m_pkDevice->SetPixelShaderConstantI(uiFirst, reinterpret_cast<const i32x *>(puiData), uiCount); break;
    case VERTEX_BOOL: m_pkDevice->SetVertexShaderConstantB(uiFirst, reinterpret_cast<const BOOL *>(puiData), uiCount); break;
    case PIXEL_BOOL: m_pkDevice->SetPixelShaderConstantB(uiFirst, reinterpret_cast<const BOOL *>(puiData), uiCount); break;
    default: break;
    }
}

void NiD3DShaderConstantManager::Commit(bool _bSoftwareVertexProcessing)
{
    // The dropped values remain in m_kCurrent, but they reach the device only after a later Set
    // covers their registers again.
    ConstantFile &rkVertexFloats = m_akFiles[VERTEX_FLOAT];
    if (m_bSoftwareOnlyVertexFloats && !_bSoftwareVertexProcessing)
    {
        // Only software vertex processing has that many registers.
        rkVertexFloats.m_uiFirst = rkVertexFloats.m_uiCount;
        rkVertexFloats.m_uiEnd = 0;
    }
    Upload(VERTEX_FLOAT);
    Upload(PIXEL_FLOAT);
    Upload(VERTEX_BOOL);
    Upload(PIXEL_BOOL);
    Upload(VERTEX_INT);
    Upload(PIXEL_INT);
}

// Null for a register outside the file. The arrays keep their size after construction, so the
// pointer stays valid as long as the manager, while later writes change what it shows.
const ui32x *NiD3DShaderConstantManager::GetCurrent(File _eFile, ui32x _uiRegister) const
{
    const ConstantFile &rkFile = m_akFiles[_eFile];
    return _uiRegister < rkFile.m_uiCount ? &rkFile.m_kCurrent[size_t(_uiRegister) * rkFile.m_uiWords] : nullptr;
}

// Reads zero until a Set with save has covered the register, then the value it held just before
// the latest such write.
const ui32x *NiD3DShaderConstantManager::GetSaved(File _eFile, ui32x _uiRegister) const
{
    const ConstantFile &rkFile = m_akFiles[_eFile];
    return _uiRegister < rkFile.m_uiCount ? &rkFile.m_kSaved[size_t(_uiRegister) * rkFile.m_uiWords] : nullptr;
}
