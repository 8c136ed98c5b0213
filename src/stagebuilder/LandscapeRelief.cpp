// The relief cache: the heights and the road fields of the quad records as the alignment, the
// noise and the mountains leave them, kept in the hard-drive cache beside the junction and the
// textures. These steps read nothing but the grid, the road points, the relief parameters and
// the mountains, so an entry made from the same inputs (its key, a digest of them) holds
// exactly what the steps would compute again.
#include "stagebuilder/Landscape.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "gameframework/GFHardDriveCache.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageHolder.h"
#include <cstring>
#include <memory>
#include <string>

namespace
{
const char s_a4_cMagic[4] = {'Z', 'V', 'R', 'L'};
// Raised whenever the steps or the layout change, so entries of an older build miss.
const ui32x s_uiVersion = 1;
// Per vertex: the height, then the road distance, road weight and weighted road height.
const ui32x s_uiFloatsPerVertex = 4;
// Magic, version, key, the two vertex counts; the payload; its digest.
const size_t s_uiHeaderBytes = 4 + 4 + 8 + 4 + 4;
const size_t s_uiTrailerBytes = 8;

// FNV-1a, 64 bits.
class CDigest
{
public:
    void fnAdd(const void *_pData, size_t _uiSize)
    {
        const ui8x *puc = static_cast<const ui8x *>(_pData);
        for (size_t i = 0; i < _uiSize; ++i)
            m_uiHash = (m_uiHash ^ puc[i]) * 0x100000001B3ull;
    }
    template <class T> void fnAddValue(const T &_rValue) { fnAdd(&_rValue, sizeof(T)); }
    ui64x m_uiHash = 0xCBF29CE484222325ull;
};

std::string s_fn_oEntryName()
{
    return std::string(fn_GetCacheSignature().c_str()) + fn_oGetCurrentStageName().c_str() + ".relief";
}

template <class T> void s_fn_vPut(std::vector<ui8x> &_rvecOut, const T &_rValue)
{
    const ui8x *puc = reinterpret_cast<const ui8x *>(&_rValue);
    _rvecOut.insert(_rvecOut.end(), puc, puc + sizeof(T));
}

template <class T> T s_fn_Get(const ui8x *_puc)
{
    T value;
    std::memcpy(&value, _puc, sizeof(T));
    return value;
}
} // namespace

ui64x Landscape::fnGetReliefKey(const std::vector<NiPoint3> &_rvecRoadPoints, const tdMountains &_rvecMountains) const
{
    CDigest oDigest;
    oDigest.fnAddValue(s_uiVersion);
    for (f32x f : {m_fMinX, m_fMinY, m_fMaxX, m_fMaxY, m_fMinZ, m_fMaxZ, m_fStageAvgHeight, m_fNoiseScale,
                   m_fNoisePersistance})
        oDigest.fnAddValue(f);
    for (i32x i : {m_iNumTileX, m_iNumTileY, m_iNumVertsX, m_iNumVertsY, m_iNoiseOctaves})
        oDigest.fnAddValue(i);
    oDigest.fnAddValue(ui64x(_rvecRoadPoints.size()));
    for (const NiPoint3 &rkPoint : _rvecRoadPoints)
        for (f32x f : {rkPoint.x, rkPoint.y, rkPoint.z})
            oDigest.fnAddValue(f);
    oDigest.fnAddValue(ui64x(_rvecMountains.size()));
    for (const tdMountain &roMountain : _rvecMountains)
        for (f32x f : {roMountain.first.x, roMountain.first.y, roMountain.first.z, roMountain.second})
            oDigest.fnAddValue(f);
    return oDigest.m_uiHash;
}

bool Landscape::fnLoadRelief(ui64x _uiKey)
{
    GFHardDriveCache *poCache = BlocManager::m_poHDCache;
    if (m_uiCacheFlags != 0 || !poCache || !m_pData || !m_pfHeights)
        return false;
    const std::string oName = s_fn_oEntryName();
    ui32x uiSize = 0;
    std::unique_ptr<ui8x[]> spBuffer(poCache->Read(oName.c_str(), uiSize));
    if (!spBuffer)
        return false;
    const size_t uiVertices = size_t(m_iNumVertsX) * size_t(m_iNumVertsY);
    const size_t uiPayload = uiVertices * s_uiFloatsPerVertex * sizeof(f32x);
    const ui8x *puc = spBuffer.get();
    CDigest oDigest;
    oDigest.fnAdd(puc, uiSize >= s_uiTrailerBytes ? uiSize - s_uiTrailerBytes : 0);
    // Anything but an intact entry of these inputs is dropped and the steps run again.
    const bool bIntact = uiSize == s_uiHeaderBytes + uiPayload + s_uiTrailerBytes &&
                         std::memcmp(puc, s_a4_cMagic, 4) == 0 && s_fn_Get<ui32x>(puc + 4) == s_uiVersion &&
                         s_fn_Get<i32x>(puc + 16) == m_iNumVertsX && s_fn_Get<i32x>(puc + 20) == m_iNumVertsY &&
                         s_fn_Get<ui64x>(puc + uiSize - s_uiTrailerBytes) == oDigest.m_uiHash;
    if (!bIntact)
    {
        poCache->Delete(oName.c_str());
        return false;
    }
    // Another stage's inputs (or changed ones): a miss; the build writes its own entry.
    if (s_fn_Get<ui64x>(puc + 8) != _uiKey)
        return false;
    Log::m_fn_poPrintLine("* using landscape relief cache");
    RegFire5(TaskProgress, 2, ms_iProgressSteps, 0.0f, 1.0f, "Landscape::AlignTerrain");
    RegFire5(TaskProgress, 3, ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Deformation");
    const ui8x *pucVertex = puc + s_uiHeaderBytes;
    for (size_t v = 0; v < uiVertices; ++v, pucVertex += s_uiFloatsPerVertex * sizeof(f32x))
    {
        m_pfHeights[v] = s_fn_Get<f32x>(pucVertex);
        m_pData[v].m_fRoadDistance = s_fn_Get<f32x>(pucVertex + 4);
        m_pData[v].m_fRoadWeight = s_fn_Get<f32x>(pucVertex + 8);
        m_pData[v].m_fWeightedRoadHeight = s_fn_Get<f32x>(pucVertex + 12);
    }
    // The noise tables are the program's, left by every Deformation: they stay as one leaves them.
    CRandomUnique oGenerator;
    fn_vInitNoise(oGenerator);
    return true;
}

bool Landscape::fnSaveRelief(ui64x _uiKey) const
{
    GFHardDriveCache *poCache = BlocManager::m_poHDCache;
    if (!poCache || !m_pData || !m_pfHeights)
        return false;
    const size_t uiVertices = size_t(m_iNumVertsX) * size_t(m_iNumVertsY);
    std::vector<ui8x> vecOut;
    vecOut.reserve(s_uiHeaderBytes + uiVertices * s_uiFloatsPerVertex * sizeof(f32x) + s_uiTrailerBytes);
    vecOut.insert(vecOut.end(), s_a4_cMagic, s_a4_cMagic + 4);
    s_fn_vPut(vecOut, s_uiVersion);
    s_fn_vPut(vecOut, _uiKey);
    s_fn_vPut(vecOut, m_iNumVertsX);
    s_fn_vPut(vecOut, m_iNumVertsY);
    for (size_t v = 0; v < uiVertices; ++v)
    {
        s_fn_vPut(vecOut, m_pfHeights[v]);
        s_fn_vPut(vecOut, m_pData[v].m_fRoadDistance);
        s_fn_vPut(vecOut, m_pData[v].m_fRoadWeight);
        s_fn_vPut(vecOut, m_pData[v].m_fWeightedRoadHeight);
    }
    CDigest oDigest;
    oDigest.fnAdd(vecOut.data(), vecOut.size());
    s_fn_vPut(vecOut, oDigest.m_uiHash);
    return poCache->Write(s_fn_oEntryName().c_str(), vecOut.data(), ui32x(vecOut.size()));
}
