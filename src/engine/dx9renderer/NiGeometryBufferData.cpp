// The buffer record's streams, validity and index buffer.
#include "engine/dx9renderer/NiGeometryBufferData.h"
#include "engine/dx9renderer/NiDX9PackingContext.h"

// Ties each stream's stride and chip together by index in two arrays that are resized as one.
// Chips go back through the packing context, which may be null, while the index buffer is a COM
// reference that the record drops itself.
NiGeometryBufferData::~NiGeometryBufferData()
{
    if (m_pkContext)
    {
        for (ui32x ui = 0; ui < m_kChips.size(); ui++)
            m_pkContext->ReleaseChip(this, ui);
    }
    ReleaseIndexBuffer();
}

void NiGeometryBufferData::SetStreamCount(ui32x _uiCount)
{
    if (_uiCount < m_kChips.size() && m_pkContext)
    {
        // Must run before the resize, which discards the chip entries: going from 3 streams to 1
        // releases streams 1 and 2.
        for (ui32x ui = _uiCount; ui < m_kChips.size(); ui++)
            m_pkContext->ReleaseChip(this, ui);
    }
    m_kStrides.resize(_uiCount, 0);
    m_kChips.resize(_uiCount, nullptr);
}

bool NiGeometryBufferData::IsValid() const
{
    if (m_kChips.empty())
        return false;
    for (NiDX9BufferChip *pkChip : m_kChips)
    {
        if (!pkChip || !pkChip->m_pkVB)
            return false;
    }
    return true;
}

void NiGeometryBufferData::ReleaseIndexBuffer()
{
    m_uiIBSize = 0;
    if (m_pkIB)
        m_pkIB->Release();
    m_pkIB = nullptr;
}

void NiGeometryBufferData::ZeroChips()
{
    for (NiDX9BufferChip *&rpkChip : m_kChips)
        rpkChip = nullptr;
}
