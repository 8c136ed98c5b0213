// The per-geometry cache of a shader's constant maps: records of (pass << 16 | entry, the
// geometry's extra data), read back pass by pass. Never saved, never cloned.
#pragma once
#include "engine/main/NiExtraData.h"

class NiSCMExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    struct Entry
    {
        ui32x m_uiKey;
        // Not counted: the extra data belong to the same geometry.
        NiExtraData *m_pkExtra;
    };

    NiSCMExtraData(const char *_pcName, ui32x _uiVertexEntries, ui32x _uiPixelEntries);
    ~NiSCMExtraData() override;

    bool CanBeSaved() const override;
    bool CanBeCloned() const override;

    ui32x m_uiNumVertexEntries;
    ui32x m_uiNumPixelEntries;
    ui32x m_uiVertexCursor;
    ui32x m_uiPixelCursor;
    Entry *m_pkVertexEntries;
    Entry *m_pkPixelEntries;
};
