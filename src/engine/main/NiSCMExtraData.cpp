// The shader-constant-map cache.
#include "engine/main/NiSCMExtraData.h"

// Owns two fixed-size entry tables, one for vertex and one for pixel entries, which start zeroed
// with their cursors at 0. A count of zero gives a null table, and the destructor frees the tables
// but not the extra data their entries point to.
NiImplementRTTI(NiSCMExtraData, NiExtraData);

NiSCMExtraData::NiSCMExtraData(const char *_pcName, ui32x _uiVertexEntries, ui32x _uiPixelEntries)
    : NiExtraData(_pcName), m_uiNumVertexEntries(_uiVertexEntries), m_uiNumPixelEntries(_uiPixelEntries),
      m_uiVertexCursor(0), m_uiPixelCursor(0),
      m_pkVertexEntries(_uiVertexEntries ? new Entry[_uiVertexEntries]() : nullptr),
      m_pkPixelEntries(_uiPixelEntries ? new Entry[_uiPixelEntries]() : nullptr)
{
}

NiSCMExtraData::~NiSCMExtraData()
{
    delete[] m_pkVertexEntries;
    delete[] m_pkPixelEntries;
}

bool NiSCMExtraData::CanBeSaved() const
{
    return false;
}

bool NiSCMExtraData::CanBeCloned() const
{
    return false;
}
