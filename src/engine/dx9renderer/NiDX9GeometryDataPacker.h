// NiDX9GeometryDataPacker: owns the packing contexts and asks the right one to create or release
// the buffer record of a geometry, skin partition, screen texture or screen polygon.
#pragma once
#include "engine/dx9renderer/NiDX9PackingContext.h"
#include "engine/dx9renderer/NiGeometryDataPacker.h"
#include <vector>

class NiDX9VertexBufferManager;

class NiDX9GeometryDataPacker : public NiGeometryDataPacker
{
public:
    NiDX9GeometryDataPacker(IDirect3DDevice9 *_pkDevice, NiDX9VertexBufferManager *_pkVBManager);
    // Deletes every context it still holds, then the static contexts' free lists.
    ~NiDX9GeometryDataPacker() override;

    // Kind 0: a new static context; 1 and 2: the process-wide unshared and dynamic ones.
    NiDX9PackingContext *CreateContext(ui32x _uiKind, ui32x _uiDescription) override;
    bool DestroyContext(NiDX9PackingContext *_pkContext) override;
    bool IsContextEmpty(NiDX9PackingContext *_pkContext) override;
    bool AddScreenTexture(NiDX9PackingContext *_pkContext, NiScreenTexture *_pkTexture, ui32x _uiDescription) override;
    bool AddScreenPolygon(NiDX9PackingContext *_pkContext, NiScreenPolygon *_pkPolygon, ui32x _uiDescription) override;
    bool AddGeometry(NiDX9PackingContext *_pkContext, NiGeometryData *_pkData, NiSkinInstance *_pkSkin, ui32x _uiDescription) override;
    bool RemoveScreenTexture(NiScreenTexture *_pkTexture) override;
    bool RemoveScreenPolygon(NiScreenPolygon *_pkPolygon) override;
    bool RemoveGeometry(NiGeometryData *_pkData, NiSkinInstance *_pkSkin) override;

    bool PrepareGeometry(NiDX9PackingContext *_pkContext, NiGeometryData *_pkData, NiSkinInstance *_pkSkin, ui32x _uiDescription,
                         bool _bUsePartitions);
    void SetHardwareSkinning(bool _bOn) { m_bHardwareSkinning = _bOn; }
    bool GetHardwareSkinning() const { return m_bHardwareSkinning; }
    NiDX9VertexBufferManager *GetVBManager() const { return m_pkVBManager; }
    ui32x GetContextCount() const { return ui32x(m_kContexts.size()); }
    NiDX9PackingContext *GetContextAt(ui32x _uiIndex) const { return _uiIndex < m_kContexts.size() ? m_kContexts[_uiIndex] : nullptr; }

private:
    std::vector<NiDX9PackingContext *> m_kContexts;
    IDirect3DDevice9 *m_pkDevice;
    NiDX9VertexBufferManager *m_pkVBManager;
    bool m_bHardwareSkinning = false;
};
