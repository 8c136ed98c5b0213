// Vertex buffer locking through the staging copy, vertex layouts, and the four packers.
#include "engine/dx9renderer/NiDX9VertexBufferManager.h"
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/dx9renderer/NiDX9PackingContext.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiScreenPolygon.h"
#include "platform/Plat_Debug.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Turns geometry, skin partitions and screen shapes into interleaved Direct3D vertices in stream 0
// of their buffer data. A packer works out the vertex format and stride, and BeginPack records
// them and finds the memory to write: the caller's own block, the present chip when it still fits,
// or a new chip. Chip memory is reached through LockVB, which hands out a staging copy and holds a
// lock until UnlockVB copies the bytes back, so a pack that locked must end in UnlockVB. The flags
// choose which vertex parts are rewritten, and a new chip turns all of the packer's parts on.
NiDX9VertexBufferManager::NiDX9VertexBufferManager(IDirect3DDevice9 *_pkDevice) : m_pkDevice(_pkDevice)
{
    // The manager keeps its own reference for its whole life, given back in the destructor; a null
    // device is tolerated in both places.
    if (m_pkDevice)
        m_pkDevice->AddRef();
}

NiDX9VertexBufferManager::~NiDX9VertexBufferManager()
{
    if (m_pkDevice)
        m_pkDevice->Release();
}

// Replaces the chip of one stream. The old chip is released before the new one is requested, so a
// chip pointer fetched earlier must not be used after this call; BeginPack reads it again from the
// buffer data for that reason.
bool NiDX9VertexBufferManager::CreateVertexBuffer(NiGeometryBufferData *_pkBuffData, ui32x _uiStream)
{
    NiDX9PackingContext *pkContext = _pkBuffData ? _pkBuffData->GetContext() : nullptr;
    if (!pkContext)
        return false;
    pkContext->ReleaseChip(_pkBuffData, _uiStream);
    NiDX9BufferChip *pkChip = pkContext->CreateChip(_pkBuffData, _uiStream);
    if (!pkChip)
        return false;
    _pkBuffData->SetChip(_uiStream, pkChip);
    return true;
}

// Returns staging memory, not the Direct3D pointer. On success the lock stays held after the
// return, because the staging block and the pending pointer and size are shared by all users of
// this manager; UnlockVB lets it go. A null result means nothing is locked and UnlockVB must not
// follow.
void *NiDX9VertexBufferManager::LockVB(IDirect3DVertexBuffer9 *_pkVB, ui32x _uiOffset, ui32x _uiSize, ui32x _uiFlags)
{
    void *pvLocked = nullptr;
    if (!_pkVB || FAILED(_pkVB->Lock(_uiOffset, _uiSize, &pvLocked, _uiFlags)) || !pvLocked)
        return nullptr;
    m_kLock.Lock();
    m_pvLocked = pvLocked;
    m_uiLockedSize = _uiSize;
    // The staging block only grows, so later locks of the same or a smaller size allocate nothing.
    if (m_kStaging.size() < _uiSize)
        m_kStaging.resize(_uiSize);
    // UnlockVB writes the whole range back, so the present contents are read first; otherwise a
    // pack of colors alone would overwrite the positions with old staging bytes. With the discard
    // or no-overwrite flag the old contents are not wanted, and the read, which can be slow on
    // such buffers, is skipped.
    if (!(_uiFlags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)))
        std::memcpy(m_kStaging.data(), pvLocked, _uiSize);
    return m_kStaging.data();
}

bool NiDX9VertexBufferManager::UnlockVB(IDirect3DVertexBuffer9 *_pkVB)
{
    // Without a pending lock there is nothing to copy and no lock to give up.
    if (!m_pvLocked)
        return false;
    // The pending pointer and size are used and cleared before the lock is released, since another
    // thread waiting in LockVB may set them at once. The Direct3D buffer is unlocked last, after
    // the copy into its memory is done.
    std::memcpy(m_pvLocked, m_kStaging.data(), m_uiLockedSize);
    m_pvLocked = nullptr;
    m_uiLockedSize = 0;
    m_kLock.Unlock();
    return _pkVB && SUCCEEDED(_pkVB->Unlock());
}

// Builds the vertex format and the byte offsets together, in the order Direct3D fixes for such
// formats: position, blend weights, normal, diffuse color, texture coordinates. Example: no
// partition, with normals, colors and two texture sets gives the normal at 12, color at 24,
// coordinates at 28 and a stride of 28 + 16 = 44.
NiDX9VertexBufferManager::Layout NiDX9VertexBufferManager::GetVertexLayout(const NiGeometryData *_pkData,
                                                                           const NiSkinPartition::Partition *_pkPartition)
{
    Layout kLayout;
    kLayout.m_uiPositionOffset = 0;
    ui32x uiOffset = 12;
    if (_pkPartition && _pkPartition->m_usBonesPerVertex)
    {
        // Three weight floats are reserved whatever the bone count, so partitions with different
        // counts share one layout; PackSkinnedVB fills unused slots with zero.
        kLayout.m_uiFVF = D3DFVF_XYZB3;
        kLayout.m_bWeights = true;
        kLayout.m_uiWeightOffset = uiOffset;
        uiOffset += 12;
    }
    else
    {
        kLayout.m_uiFVF = D3DFVF_XYZ;
    }
    if (_pkData && _pkData->GetNormals())
    {
        kLayout.m_uiFVF |= D3DFVF_NORMAL;
        kLayout.m_bNormals = true;
        kLayout.m_uiNormalOffset = uiOffset;
        uiOffset += 12;
    }
    if (_pkData && _pkData->GetColors())
    {
        kLayout.m_uiFVF |= D3DFVF_DIFFUSE;
        kLayout.m_bColors = true;
        kLayout.m_uiColorOffset = uiOffset;
        uiOffset += 4;
    }
    ui32x uiLimit = NiD3DPass::GetMaxTextureStages();
    if (uiLimit)
    {
        ui32x uiSets = _pkData ? _pkData->GetTextureSets() : 0;
        // At least one set is laid out even for geometry without coordinates, and the packers fill
        // it with zeros. The upper bound is the stage limit, but no more than 15, because the set
        // count has just four bits in the vertex format. The test for a nonzero limit keeps the
        // clamp's bounds in order.
        uiSets = std::clamp(uiSets, 1u, std::min(uiLimit, 15u));
        kLayout.m_uiTextureSets = uiSets;
        kLayout.m_uiTextureOffset = uiOffset;
        // The count of texture sets sits in bits 8 to 11 of the format, so two sets add 0x200.
        // Each set is two floats, hence 8 bytes.
        kLayout.m_uiFVF |= uiSets << 8;
        uiOffset += 8 * uiSets;
    }
    kLayout.m_uiStride = uiOffset;
    return kLayout;
}

// Spreads a tightly packed array over interleaved vertices: the source advances by the element
// size, the destination by the full vertex stride. The bytes between elements are left alone.
void NiDX9VertexBufferManager::CopyStrided(void *_pvDest, const void *_pvSource, ui32x _uiDestStride, ui32x _uiElementSize, ui32x _uiCount)
{
    ui8x *pucDest = static_cast<ui8x *>(_pvDest);
    const ui8x *pucSource = static_cast<const ui8x *>(_pvSource);
    for (ui32x ui = 0; ui < _uiCount; ui++, pucDest += _uiDestStride, pucSource += _uiElementSize)
        std::memcpy(pucDest, pucSource, _uiElementSize);
}

// Packs to the Direct3D color order, alpha in the top byte, then red, green and blue. Example: red
// 1, green 0.5, blue 0, alpha 1 gives 0xFFFF8000, as 0.5 * 255 + 0.5 is exactly 128.
ui32x NiDX9VertexBufferManager::PackColor(const NiColorA &_rkColor)
{
    // Rounded to nearest, halves up, clamped to 0..255: above 1 truncation is the floor, so
    // no library call per channel (this runs for every vertex uploaded); not a number gives 0.
    auto fnChannel = [](f32x _f) -> ui32x {
        const f32x f = _f * 255.0f + 0.5f;
        // The comparison is negated so that a value that is not a number fails it and yields 0;
        // both range tests come before the conversion, which is undefined for values out of range.
        return !(f >= 1.0f) ? 0u : (f >= 255.0f ? 255u : ui32x(f));
    };
    return fnChannel(_rkColor.a) << 24 | fnChannel(_rkColor.r) << 16 | fnChannel(_rkColor.g) << 8 | fnChannel(_rkColor.b);
}

// Common start of the packers. It may replace the caller's chip pointer and flags through the
// references, so both must be read again afterwards. Null means no memory was obtained and no lock
// is held.
ui8x *NiDX9VertexBufferManager::BeginPack(NiGeometryBufferData *_pkBuffData, ui32x _uiFVF, ui32x _uiStride, ui32x _uiCount, bool _bMayReuse,
                                          NiDX9BufferChip *&_rpkChip, void *_pvDest, ui32x &_ruiFlags, ui32x _uiAllFlags)
{
    if (_pkBuffData->GetStreamCount() < 1)
        _pkBuffData->SetStreamCount(1);
    _pkBuffData->SetFVF(_uiFVF);
    // The vertex format code alone describes these vertices, so a declaration set earlier is
    // cleared.
    _pkBuffData->SetVertexDeclaration(nullptr);
    _pkBuffData->SetStride(0, _uiStride);
    _pkBuffData->SetVertCount(_uiCount);
    // Memory supplied by the caller is neither locked nor checked for size here, and the flags
    // stay as given: it must hold count times stride bytes, and parts not flagged keep what they
    // had.
    if (_pvDest)
        return static_cast<ui8x *>(_pvDest);
    ui32x uiBytes = _uiCount * _uiStride;
    bool bReuse = false;
    if (_bMayReuse && _rpkChip && _rpkChip->m_pkVB)
    {
        D3DVERTEXBUFFER_DESC kDesc;
        // The chip's own size counts too: a chip of a shared buffer must not spill into its
        // neighbour's vertices.
        bReuse = SUCCEEDED(_rpkChip->m_pkVB->GetDesc(&kDesc)) && kDesc.Format == D3DFMT_VERTEXDATA && kDesc.FVF == _uiFVF &&
                 kDesc.Size >= uiBytes && _rpkChip->m_uiSize >= uiBytes;
    }
    // A fresh buffer holds no earlier vertex data, so a partial update is widened to a full one.
    if (!bReuse)
    {
        if (!CreateVertexBuffer(_pkBuffData, 0))
            return nullptr;
        _rpkChip = _pkBuffData->GetChip(0);
        _ruiFlags = _uiAllFlags;
    }
    return static_cast<ui8x *>(LockVB(_rpkChip->m_pkVB, _rpkChip->m_uiOffset, uiBytes, _rpkChip->m_uiLockFlags));
}

NiDX9BufferChip *NiDX9VertexBufferManager::PackUntransformedVB(NiGeometryData *_pkData, NiSkinInstance *_pkSkin, ui32x _uiFlags,
                                                               NiDX9BufferChip *_pkChip, void *_pvDest)
{
    NiGeometryBufferData *pkBuffData = _pkData ? static_cast<NiGeometryBufferData *>(_pkData->GetRendererData()) : nullptr;
    if (!pkBuffData)
        return nullptr;
    ui32x uiCount = _pkData->GetActiveVertexCount();
    if (!uiCount || !_pkData->GetVertices())
        return nullptr;
    Layout kLayout = GetVertexLayout(_pkData, nullptr);
    // Volatile geometry gets a new chip for each pack into a buffer; other geometry rewrites its
    // chip while format and size still fit.
    bool bMayReuse = _pkData->GetConsistency() != NiGeometryData::VOLATILE;
    ui8x *pucDest = BeginPack(pkBuffData, kLayout.m_uiFVF, kLayout.m_uiStride, uiCount, bMayReuse, _pkChip, _pvDest, _uiFlags,
                              PACK_POSITIONS | PACK_NORMALS | PACK_COLORS | PACK_TEXTURES);
    if (!pucDest)
        return nullptr;
    ui32x uiStride = kLayout.m_uiStride;
    if (_uiFlags & PACK_POSITIONS)
    {
        if (_pkSkin)
        {
            // Normals are deformed in the same call as positions and written straight into the
            // interleaved vertices. That is why the normals step below leaves skinned geometry
            // out, as it would overwrite the deformed normals with the undeformed ones.
            NiPoint3 *pkNormals = (kLayout.m_bNormals && _pkData->GetNormals()) ? reinterpret_cast<NiPoint3 *>(pucDest + kLayout.m_uiNormalOffset)
                                                                                : nullptr;
            _pkSkin->Deform(_pkData->GetVertices(), pkNormals ? _pkData->GetNormals() : nullptr, ui16x(uiCount),
                            reinterpret_cast<NiPoint3 *>(pucDest + kLayout.m_uiPositionOffset), pkNormals, nullptr, nullptr, uiStride);
        }
        else
        {
            CopyStrided(pucDest + kLayout.m_uiPositionOffset, _pkData->GetVertices(), uiStride, 12, uiCount);
        }
    }
    if ((_uiFlags & PACK_NORMALS) && kLayout.m_bNormals && !_pkSkin)
        CopyStrided(pucDest + kLayout.m_uiNormalOffset, _pkData->GetNormals(), uiStride, 12, uiCount);
    if ((_uiFlags & PACK_COLORS) && kLayout.m_bColors)
    {
        const NiColorA *pkColors = _pkData->GetColors();
        for (ui32x ui = 0; ui < uiCount; ui++)
        {
            ui32x uiColor = PackColor(pkColors[ui]);
            std::memcpy(pucDest + ui * uiStride + kLayout.m_uiColorOffset, &uiColor, 4);
        }
    }
    if ((_uiFlags & PACK_TEXTURES) && kLayout.m_uiTextureSets)
    {
        ui32x uiSets = std::min<ui32x>(kLayout.m_uiTextureSets, MAX_PACKED_SETS);
        for (ui32x uiSet = 0; uiSet < uiSets; uiSet++)
        {
            const NiPoint2 *pkSet = _pkData->GetTextureSet(ui16x(uiSet));
            ui8x *pucSet = pucDest + kLayout.m_uiTextureOffset + 8 * uiSet;
            if (pkSet)
                CopyStrided(pucSet, pkSet, uiStride, 8, uiCount);
            else
            {
                // The one set a geometry without coordinates still gets reads as zeros.
                for (ui32x ui = 0; ui < uiCount; ui++)
                    std::memset(pucSet + ui * uiStride, 0, 8);
            }
        }
    }
    // Only memory obtained through LockVB is unlocked. If that fails the caller gets null, even
    // though the vertices were written to staging.
    if (!_pvDest && !UnlockVB(_pkChip->m_pkVB))
        return nullptr;
    return _pvDest ? (_pkChip ? _pkChip : pkBuffData->GetChip(0)) : _pkChip;
}

// Packs one partition for blending on the device: vertices are picked through the partition's map
// and written undeformed with their weights, and the skin instance is not used. The buffer data
// belongs to the partition, not to the geometry.
NiDX9BufferChip *NiDX9VertexBufferManager::PackSkinnedVB(NiGeometryData *_pkData, NiSkinInstance *, NiSkinPartition::Partition *_pkPartition,
                                                         ui32x _uiFlags, NiDX9BufferChip *_pkChip, void *_pvDest)
{
    if (!_pkData || !_pkPartition || !_pkData->GetVertices())
        return nullptr;
    NiGeometryBufferData *pkBuffData = static_cast<NiGeometryBufferData *>(_pkPartition->m_pkBuffData);
    ui32x uiCount = _pkPartition->m_usVertices;
    if (!pkBuffData || !uiCount || !_pkPartition->m_pusVertexMap)
        return nullptr;
    ui32x uiWeights = _pkPartition->m_usBonesPerVertex;
    if (uiWeights > MAX_BONES_PER_VERTEX)
    {
        char acText[128];
        std::snprintf(acText, sizeof(acText), "NiDX9VertexBufferManager::PackSkinnedVB> %u bones per vertex; at most %u can be blended\n",
                      uiWeights, ui32x(MAX_BONES_PER_VERTEX));
        Plat_fn_vOutputDebugString(acText);
        return nullptr;
    }
    if (uiWeights && !_pkPartition->m_pfWeights)
        return nullptr;
    const ui16x *pusMap = _pkPartition->m_pusVertexMap;
    ui32x uiDataVertices = _pkData->GetVertexCount();
    // The whole map is checked before BeginPack, so a bad index is refused without a lock to undo
    // and the copy loops can index the geometry arrays unchecked. A map of {5, 2} makes geometry
    // vertex 5 the first packed vertex and vertex 2 the second.
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        if (pusMap[ui] >= uiDataVertices)
        {
            Plat_fn_vOutputDebugString("NiDX9VertexBufferManager::PackSkinnedVB> vertex map leaves the geometry\n");
            return nullptr;
        }
    }
    Layout kLayout = GetVertexLayout(_pkData, _pkPartition);
    bool bMayReuse = _pkData->GetConsistency() != NiGeometryData::VOLATILE;
    ui8x *pucDest = BeginPack(pkBuffData, kLayout.m_uiFVF, kLayout.m_uiStride, uiCount, bMayReuse, _pkChip, _pvDest, _uiFlags,
                              PACK_POSITIONS | PACK_NORMALS | PACK_COLORS | PACK_TEXTURES);
    if (!pucDest)
        return nullptr;
    ui32x uiStride = kLayout.m_uiStride;
    if (_uiFlags & PACK_POSITIONS)
    {
        const NiPoint3 *pkVerts = _pkData->GetVertices();
        for (ui32x ui = 0; ui < uiCount; ui++)
            std::memcpy(pucDest + ui * uiStride + kLayout.m_uiPositionOffset, &pkVerts[pusMap[ui]], 12);
        // Weights have no flag of their own and are refreshed together with the positions.
        if (kLayout.m_bWeights)
        {
            const f32x *pfWeights = _pkPartition->m_pfWeights;
            // The weight left out is implied by the device as one minus the others.
            ui32x uiWritten = (uiWeights == 3 || uiWeights == 1) ? uiWeights : uiWeights - 1;
            for (ui32x ui = 0; ui < uiCount; ui++)
            {
                // Weights are stored per partition vertex, so they are indexed directly and not
                // through the vertex map.
                const f32x *pfVertex = pfWeights + ui * uiWeights;
                f32x fSum = 0.0f;
                for (ui32x uiW = 0; uiW < uiWeights; uiW++)
                    fSum += pfVertex[uiW];
                f32x fRest = 1.0f - fSum;
                // A wrong sum is only reported; the vertex is still packed with its weights
                // unchanged. Weights 0.5 and 0.4 leave a rest of 0.1 and print the message, while
                // rounding errors up to 0.00001 pass silently.
                if (std::fabs(fRest) > 0.00001f)
                {
                    char acText[96];
                    std::snprintf(acText, sizeof(acText), "ILLEGAL WEIGHTS! Vertex %4d - Weight Sum %8.5f  (%8.5f)\n", i32x(ui), fSum, fRest);
                    Plat_fn_vOutputDebugString(acText);
                }
                f32x afSlots[3] = {0.0f, 0.0f, 0.0f};
                for (ui32x uiW = 0; uiW < uiWritten; uiW++)
                    afSlots[uiW] = pfVertex[uiW];
                std::memcpy(pucDest + ui * uiStride + kLayout.m_uiWeightOffset, afSlots, 12);
            }
        }
    }
    if ((_uiFlags & PACK_NORMALS) && kLayout.m_bNormals)
    {
        const NiPoint3 *pkNormals = _pkData->GetNormals();
        for (ui32x ui = 0; ui < uiCount; ui++)
            std::memcpy(pucDest + ui * uiStride + kLayout.m_uiNormalOffset, &pkNormals[pusMap[ui]], 12);
    }
    if ((_uiFlags & PACK_COLORS) && kLayout.m_bColors)
    {
        const NiColorA *pkColors = _pkData->GetColors();
        for (ui32x ui = 0; ui < uiCount; ui++)
        {
            ui32x uiColor = PackColor(pkColors[pusMap[ui]]);
            std::memcpy(pucDest + ui * uiStride + kLayout.m_uiColorOffset, &uiColor, 4);
        }
    }
    if ((_uiFlags & PACK_TEXTURES) && kLayout.m_uiTextureSets)
    {
        ui32x uiSets = std::min<ui32x>(kLayout.m_uiTextureSets, MAX_PACKED_SETS);
        for (ui32x uiSet = 0; uiSet < uiSets; uiSet++)
        {
            const NiPoint2 *pkSet = _pkData->GetTextureSet(ui16x(uiSet));
            ui8x *pucSet = pucDest + kLayout.m_uiTextureOffset + 8 * uiSet;
            for (ui32x ui = 0; ui < uiCount; ui++)
            {
                if (pkSet)
                    std::memcpy(pucSet + ui * uiStride, &pkSet[pusMap[ui]], 8);
                else
                    std::memset(pucSet + ui * uiStride, 0, 8);
            }
        }
    }
    if (!_pvDest && !UnlockVB(_pkChip->m_pkVB))
        return nullptr;
    return _pvDest ? (_pkChip ? _pkChip : pkBuffData->GetChip(0)) : _pkChip;
}

// Packs vertices already in screen space, two floats per position. Colors and texture coordinates
// are optional; leaving one out changes the format and stride, so a chip made with it is not
// reused.
NiDX9BufferChip *NiDX9VertexBufferManager::PackScreenTextureVB(NiGeometryBufferData *_pkBuffData, ui32x _uiVertices, const f32x *_pfPositions,
                                                               const NiColorA *_pkColors, const f32x *_pfTextures, ui32x _uiFlags,
                                                               NiDX9BufferChip *_pkChip, void *_pvDest)
{
    if (!_pkBuffData || !_uiVertices || !_pfPositions)
        return nullptr;
    ui32x uiFVF = D3DFVF_XYZRHW;
    ui32x uiStride = 16;
    ui32x uiColorOffset = 0, uiTextureOffset = 0;
    if (_pkColors)
    {
        uiFVF |= D3DFVF_DIFFUSE;
        uiColorOffset = uiStride;
        uiStride += 4;
    }
    if (_pfTextures)
    {
        uiFVF |= D3DFVF_TEX1;
        uiTextureOffset = uiStride;
        uiStride += 8;
    }
    ui8x *pucDest = BeginPack(_pkBuffData, uiFVF, uiStride, _uiVertices, true, _pkChip, _pvDest, _uiFlags, QUAD_POSITIONS | QUAD_TEXTURES | QUAD_COLORS);
    if (!pucDest)
        return nullptr;
    for (ui32x ui = 0; ui < _uiVertices; ui++)
    {
        ui8x *pucVertex = pucDest + ui * uiStride;
        if (_uiFlags & QUAD_POSITIONS)
        {
            // Depth 0 and a reciprocal w of 1 complete the pretransformed position, which the
            // device takes without applying its matrices.
            const f32x afPosition[4] = {_pfPositions[2 * ui], _pfPositions[2 * ui + 1], 0.0f, 1.0f};
            std::memcpy(pucVertex, afPosition, 16);
        }
        if ((_uiFlags & QUAD_COLORS) && _pkColors)
        {
            ui32x uiColor = PackColor(_pkColors[ui]);
            std::memcpy(pucVertex + uiColorOffset, &uiColor, 4);
        }
        if ((_uiFlags & QUAD_TEXTURES) && _pfTextures)
            std::memcpy(pucVertex + uiTextureOffset, _pfTextures + 2 * ui, 8);
    }
    if (!_pvDest && !UnlockVB(_pkChip->m_pkVB))
        return nullptr;
    return _pvDest ? (_pkChip ? _pkChip : _pkBuffData->GetChip(0)) : _pkChip;
}

// Packs a polygon given in projected coordinates so that the ordinary perspective transform can
// draw it; the two factors turn its stored depth into a view depth.
NiDX9BufferChip *NiDX9VertexBufferManager::PackScreenPolygonVB(NiScreenPolygon *_pkPolygon, f32x _fA, f32x _fB, ui32x _uiFlags,
                                                               NiDX9BufferChip *_pkChip, void *_pvDest)
{
    NiGeometryBufferData *pkBuffData = _pkPolygon ? static_cast<NiGeometryBufferData *>(_pkPolygon->GetRendererData()) : nullptr;
    if (!pkBuffData || !_pkPolygon->GetVertexCount() || !_pkPolygon->GetVertices())
        return nullptr;
    ui32x uiCount = _pkPolygon->GetVertexCount();
    const NiColorA *pkColors = _pkPolygon->GetColors();
    const NiPoint2 *pkTextures = _pkPolygon->GetTextures();
    ui32x uiFVF = D3DFVF_XYZ;
    ui32x uiStride = 12;
    ui32x uiColorOffset = 0, uiTextureOffset = 0;
    if (pkColors)
    {
        uiFVF |= D3DFVF_DIFFUSE;
        uiColorOffset = uiStride;
        uiStride += 4;
    }
    if (pkTextures)
    {
        uiFVF |= D3DFVF_TEX1;
        uiTextureOffset = uiStride;
        uiStride += 8;
    }
    ui8x *pucDest = BeginPack(pkBuffData, uiFVF, uiStride, uiCount, true, _pkChip, _pvDest, _uiFlags, POLY_POSITIONS | POLY_COLORS | POLY_TEXTURES);
    if (!pucDest)
        return nullptr;
    const NiPoint3 *pkVerts = _pkPolygon->GetVertices();
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        ui8x *pucVertex = pucDest + ui * uiStride;
        if (_uiFlags & POLY_POSITIONS)
        {
            // The stored z is mapped linearly to fW, and x and y are multiplied by it so that a
            // later division by depth gives them back. With _fA 1, _fB 2 and a vertex (0.5, 0.25,
            // 3), fW is 7 and the packed position is (3.5, 1.75, 7).
            f32x fW = _fA + _fB * pkVerts[ui].z;
            const f32x afPosition[3] = {pkVerts[ui].x * fW, pkVerts[ui].y * fW, fW};
            std::memcpy(pucVertex, afPosition, 12);
        }
        if ((_uiFlags & POLY_COLORS) && pkColors)
        {
            ui32x uiColor = PackColor(pkColors[ui]);
            std::memcpy(pucVertex + uiColorOffset, &uiColor, 4);
        }
        if ((_uiFlags & POLY_TEXTURES) && pkTextures)
            std::memcpy(pucVertex + uiTextureOffset, &pkTextures[ui], 8);
    }
    if (!_pvDest && !UnlockVB(_pkChip->m_pkVB))
        return nullptr;
    // With caller memory BeginPack made no chip, so the result is the chip passed in or else the
    // one stream 0 already has.
    return _pvDest ? (_pkChip ? _pkChip : pkBuffData->GetChip(0)) : _pkChip;
}
