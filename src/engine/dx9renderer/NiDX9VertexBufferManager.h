// NiDX9VertexBufferManager: locks vertex buffers through a system-memory staging copy and packs
// engine geometry, skin partitions, screen-texture quads and screen polygons into
// flexible-vertex-format buffers. The lock is recursive and held from LockVB to UnlockVB.
#pragma once
#include "engine/dx9renderer/NiGeometryBufferData.h"
#include "engine/main/NiCriticalSection.h"
#include "engine/main/NiSkinInstance.h"
#include <vector>

class NiGeometryData;
class NiColorA;
class NiScreenPolygon;

class NiDX9VertexBufferManager
{
public:
    // Component bits of the packers' flags (a new buffer packs them all).
    enum : ui32x
    {
        PACK_POSITIONS = 1,
        PACK_NORMALS = 2,
        PACK_COLORS = 4,
        PACK_TEXTURES = 8,
        // Screen-texture quads.
        QUAD_POSITIONS = 1,
        QUAD_TEXTURES = 2,
        QUAD_COLORS = 4,
        // Screen polygons.
        POLY_POSITIONS = 1,
        POLY_COLORS = 2,
        POLY_TEXTURES = 4,
        MAX_PACKED_SETS = 8,
        // Blend weights the XYZB3 layout has room for: three slots and the implied last one.
        MAX_BONES_PER_VERTEX = 4,
    };
    struct Layout
    {
        ui32x m_uiFVF = 0;
        ui32x m_uiStride = 0;
        ui32x m_uiPositionOffset = 0;
        ui32x m_uiWeightOffset = 0;
        ui32x m_uiNormalOffset = 0;
        ui32x m_uiColorOffset = 0;
        ui32x m_uiTextureOffset = 0;
        ui32x m_uiTextureSets = 0;
        bool m_bWeights = false;
        bool m_bNormals = false;
        bool m_bColors = false;
    };

    explicit NiDX9VertexBufferManager(IDirect3DDevice9 *_pkDevice);
    ~NiDX9VertexBufferManager();

    // Re-creates the stream's chip through the record's packing context.
    bool CreateVertexBuffer(NiGeometryBufferData *_pkBuffData, ui32x _uiStream);
    // The staging buffer to write into, or null when the Direct3D lock fails.
    void *LockVB(IDirect3DVertexBuffer9 *_pkVB, ui32x _uiOffset, ui32x _uiSize, ui32x _uiFlags);
    bool UnlockVB(IDirect3DVertexBuffer9 *_pkVB);

    static Layout GetVertexLayout(const NiGeometryData *_pkData, const NiSkinPartition::Partition *_pkPartition);

    NiDX9BufferChip *PackUntransformedVB(NiGeometryData *_pkData, NiSkinInstance *_pkSkin, ui32x _uiFlags, NiDX9BufferChip *_pkChip,
                                         void *_pvDest);
    // Null (with a debug message) for a partition of more than four bones per vertex or one
    // whose vertex map leaves the geometry.
    NiDX9BufferChip *PackSkinnedVB(NiGeometryData *_pkData, NiSkinInstance *_pkSkin, NiSkinPartition::Partition *_pkPartition,
                                   ui32x _uiFlags, NiDX9BufferChip *_pkChip, void *_pvDest);
    // Positions and texture coordinates are two floats per vertex.
    NiDX9BufferChip *PackScreenTextureVB(NiGeometryBufferData *_pkBuffData, ui32x _uiVertices, const f32x *_pfPositions,
                                         const NiColorA *_pkColors, const f32x *_pfTextures, ui32x _uiFlags, NiDX9BufferChip *_pkChip,
                                         void *_pvDest);
    // Each vertex (x, y, z) becomes (x w, y w, w) with w = a + b z.
    NiDX9BufferChip *PackScreenPolygonVB(NiScreenPolygon *_pkPolygon, f32x _fA, f32x _fB, ui32x _uiFlags, NiDX9BufferChip *_pkChip,
                                         void *_pvDest);

    static void CopyStrided(void *_pvDest, const void *_pvSource, ui32x _uiDestStride, ui32x _uiElementSize, ui32x _uiCount);
    // A colour as A << 24 | R << 16 | G << 8 | B, each channel x 255 rounded and kept in 0..255.
    static ui32x PackColor(const NiColorA &_rkColor);

    // Device loss: nothing is pooled here, the packers re-create chips on demand.
    void ReleaseBuffers() {}
    void AdvanceFrame() { m_uiFrame++; }
    ui32x GetFrame() const { return m_uiFrame; }
    ui32x GetStagingCapacity() const { return ui32x(m_kStaging.size()); }

private:
    // Stores format and stride, then finds the bytes to write: the destination, or a locked
    // chip (reused when it still fits, else re-created with every component forced).
    ui8x *BeginPack(NiGeometryBufferData *_pkBuffData, ui32x _uiFVF, ui32x _uiStride, ui32x _uiCount, bool _bMayReuse,
                    NiDX9BufferChip *&_rpkChip, void *_pvDest, ui32x &_ruiFlags, ui32x _uiAllFlags);

    IDirect3DDevice9 *m_pkDevice;
    std::vector<ui8x> m_kStaging;
    void *m_pvLocked = nullptr;
    ui32x m_uiLockedSize = 0;
    NiCriticalSection m_kLock;
    ui32x m_uiFrame = 0;
};
