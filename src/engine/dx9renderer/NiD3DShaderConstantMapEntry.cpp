// Constant-map entries.
#include "engine/dx9renderer/NiD3DShaderConstantMapEntry.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include <cstring>

// Entry set-up, value replacement and teardown: the entry owns its two strings, while SetData
// alone decides whether the value bytes are owned or borrowed.
NiD3DShaderConstantMapEntry::NiD3DShaderConstantMapEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, i32x _iRegister,
                                                         ui32x _uiRegisterCount, const char *_pcVariableName, ui32x _uiDataSize,
                                                         ui32x _uiDataStride, const void *_pvData, bool _bCopyData)
    : m_uiFlags(_uiFlags), m_uiExtra(_uiExtra), m_iRegister(_iRegister), m_uiRegisterCount(_uiRegisterCount)
{
    NiD3DShaderFactory::SetOwnedString(m_pcKey, _pcKey);
    NiD3DShaderFactory::SetOwnedString(m_pcVariableName, _pcVariableName);
    SetData(_uiDataSize, _uiDataStride, _pvData, _bCopyData);
}

NiD3DShaderConstantMapEntry::~NiD3DShaderConstantMapEntry()
{
    // A null source frees the bytes only if the entry had copied them.
    SetData(0, 0, nullptr, false);
    SetGlobal(nullptr);
    delete[] m_pcKey;
    delete[] m_pcVariableName;
}

void NiD3DShaderConstantMapEntry::SetData(ui32x _uiSize, ui32x _uiStride, const void *_pvData, bool _bCopy)
{
    // The old copy is freed before the new bytes are read, so _pvData must not point into it.
    if (m_bOwnData)
        delete[] static_cast<const ui8x *>(m_pvData);
    m_pvData = nullptr;
    m_bOwnData = false;
    m_uiDataSize = _pvData ? _uiSize : 0;
    m_uiDataStride = _uiStride;
    if (!_pvData)
        return;
    if (_bCopy && _uiSize)
    {
        ui8x *pucCopy = new ui8x[_uiSize];
        std::memcpy(pucCopy, _pvData, _uiSize);
        m_pvData = pucCopy;
        m_bOwnData = true;
    }
    else
    {
        // Borrowed bytes must outlive their use here; a copy request with size 0 also ends up in
        // this branch.
        m_pvData = _pvData;
    }
}

void NiD3DShaderConstantMapEntry::SetGlobal(NiD3DGlobalConstant *_pkGlobal)
{
    // Referencing first keeps the record alive when the same global is set again.
    if (_pkGlobal)
        _pkGlobal->AddReference();
    NiD3DShaderFactory::ReleaseGlobalShaderConstant(m_pkGlobal);
    m_pkGlobal = _pkGlobal;
}

ui32x NiD3DShaderConstantMapEntry::GetRegistersPerElement(ui32x _uiValueType)
{
    // Two VT_MATRIX3 elements cover 2 * 3 = 6 registers, while even a single VT_BOOL takes a whole
    // one.
    return _uiValueType == VT_MATRIX3 ? 3 : _uiValueType == VT_MATRIX4 ? 4 : 1;
}
