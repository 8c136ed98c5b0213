// The bloc library's list of isolated-building models that are not vertical, and the
// audience placements in the hard-drive cache.
#include "stagebuilder/BlocManager.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "gameframework/GFHardDriveCache.h"
#include "engine/main/NiSourceTexture.h"
#include "stagebuilder/BlocManagerStream.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <cmath>
#include <cstring>
#include <memory>

GFHardDriveCache *BlocManager::m_poHDCache = nullptr;

namespace
{
BlocDdsTexturePalettePtr &fn_rspSharedPalette()
{
    static BlocDdsTexturePalettePtr *s_pspPalette = new BlocDdsTexturePalettePtr();
    return *s_pspPalette;
}
} // namespace

NiPointer<BlocDdsTexturePalette> BlocManager::s_fn_GetTexturePalette()
{
    return fn_rspSharedPalette();
}

void BlocManager::s_fn_vSetTexturePalette(BlocDdsTexturePalette *_poPalette)
{
    fn_rspSharedPalette() = _poPalette;
}

NiPointer<NiTexture> BlocManager::s_fn_GetPaletteTexture(const char *_szName)
{
    if (!_szName)
        return nullptr;
    BlocDdsTexturePalettePtr spPalette = fn_rspSharedPalette();
    NiTexturePtr spTexture;
    if (spPalette)
        spTexture = spPalette->GetTexture(_szName, nullptr);
    if (spTexture)
        return spTexture;
    NiStaticString oPath = fn_GetBasePath() + _szName;
    spTexture = NiSourceTexture::Create(oPath.c_str(), NiTexture::FormatPrefs());
    if (spTexture && spPalette)
        spPalette->SetTexture(_szName, spTexture);
    return spTexture;
}

std::vector<NiStaticString> &BlocManager::s_fn_roGetNotVerticalList()
{
    static std::vector<NiStaticString> *s_poList = new std::vector<NiStaticString>();
    return *s_poList;
}

bool BlocManager::s_fn_bIsVertical(const char *_szModel)
{
    for (const NiStaticString &roName : s_fn_roGetNotVerticalList())
        if (roName == _szModel)
            return false;
    return true;
}

bool BlocManager::s_fn_bStoreAudienceCache(const char *_szEntry, const RoadBorderData *_poBorder)
{
    ZV_ASSERT(m_poHDCache, "The cache manager is not yet instantiated");
    if (!m_poHDCache || !_poBorder || !_szEntry)
        return false;
    const std::vector<SAudienceRecord> &rvecRecords = _poBorder->m_vecAudience;
    return m_poHDCache->Write(_szEntry, rvecRecords.data(), ui32x(rvecRecords.size() * sizeof(SAudienceRecord)));
}

bool BlocManager::s_fn_bLoadAudienceCache(const char *_szEntry, RoadBorderData *_poBorder)
{
    ZV_ASSERT(m_poHDCache, "The cache manager is not yet instantiated");
    if (!m_poHDCache || !_poBorder || !_szEntry)
        return false;
    ui32x uiModels = _poBorder->fnGetAudienceModelCount();
    if (uiModels == 0)
    {
        // Every index would be reduced modulo 0.
        Log::m_fn_poPrintLine("[BlocManager] no audience model: cached placements %s not used", _szEntry);
        return false;
    }
    ui32x uiSize = 0;
    std::unique_ptr<ui8x[]> a_ucData(m_poHDCache->Read(_szEntry, uiSize));
    if (!a_ucData)
        return false;

    std::vector<SAudienceRecord> vecRecords(uiSize / sizeof(SAudienceRecord));
    if (!vecRecords.empty())
        std::memcpy(vecRecords.data(), a_ucData.get(), vecRecords.size() * sizeof(SAudienceRecord));
    for (SAudienceRecord &roRecord : vecRecords)
    {
        for (f32x fValue : roRecord.m_a_fPlacement)
            if (!std::isfinite(fValue))
            {
                Log::m_fn_poPrintLine("[BlocManager] cached placements %s hold a non-finite number", _szEntry);
                return false;
            }
        roRecord.m_uiModel %= uiModels;
    }
    _poBorder->m_vecAudience.swap(vecRecords);
    return true;
}
