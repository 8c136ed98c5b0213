// The bloc library's list of isolated-building models that are not vertical, and the
// audience placements in the hard-drive cache.
#include "stagebuilder/BlocManager.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "gameframework/GFHardDriveCache.h"
#include "engine/main/NiSourceTexture.h"
#include "stagebuilder/BlocManagerStream.h"
#include "stagebuilder/BlocPreProcess.h"
#include "platform/Plat_Path.h"
#include <tinyxml2.h>
#include <string>
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <cmath>
#include <cstring>
#include <memory>

// Keeps the state shared by the whole program (the cache pointer, the texture palette and the
// not-vertical list) and loads isolated models into a map held by each object.
// fn_vLoadNotVerticalList fills the list that s_fn_bIsVertical searches, so until it has run every
// model counts as vertical unless the list was filled directly. The two audience methods copy
// records to and from the cache as raw bytes and fail when no cache has been set.
GFHardDriveCache *BlocManager::m_poHDCache = nullptr;

namespace
{
BlocDdsTexturePalettePtr &fn_rspSharedPalette()
{
    // The holder is made on the first call and never deleted, so no destructor at program exit
    // releases the palette. Only assigning another palette, or null, drops the reference.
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
    // A reference of its own keeps the palette alive for the whole call, even if the shared one is
    // replaced meanwhile.
    BlocDdsTexturePalettePtr spPalette = fn_rspSharedPalette();
    NiTexturePtr spTexture;
    // This lookup can itself load a file for a ".tga" name, taking the name as it stands. The base
    // path is added only when it finds nothing.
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

bool BlocManager::s_fn_bReadNotVerticalList(const char *_szText, size_t _uiLength, std::vector<NiStaticString> &_rvecList)
{
    tinyxml2::XMLDocument oDocument;
    if (!_szText || oDocument.Parse(_szText, _uiLength) != tinyxml2::XML_SUCCESS)
        return false;
    const tinyxml2::XMLElement *poRoot = oDocument.FirstChildElement();
    // A document that parses but has no root element is valid and adds no names.
    if (!poRoot)
        return true;
    // The model name is the tag of each child, not its text or attributes. Several "not_vertical"
    // lists under the root are read one after another.
    for (const tinyxml2::XMLElement *poList = poRoot->FirstChildElement("not_vertical"); poList;
         poList = poList->NextSiblingElement("not_vertical"))
        for (const tinyxml2::XMLElement *poModel = poList->FirstChildElement(); poModel;
             poModel = poModel->NextSiblingElement())
            _rvecList.push_back(NiStaticString(poModel->Value()));
    return true;
}

void BlocManager::fn_vLoadNotVerticalList()
{
    static bool s_bLoaded = false;
    if (s_bLoaded)
        return;
    // Set before the file is opened, so a missing or unreadable file is not tried again.
    s_bLoaded = true;
    // Element names only: nothing here depends on the numeric locale, so none is set.
    NiStaticString oPath = fn_GetBasePath() + "Blocs\\IsolatedBuildings\\IsolatedConfig.xml";
    FILE *pFile = Plat_fn_pfOpen(oPath.c_str(), "rb");
    if (!pFile)
        return;
    std::string oText;
    char a_cBuffer[4096];
    size_t uiRead;
    while ((uiRead = fread(a_cBuffer, 1, sizeof(a_cBuffer), pFile)) > 0)
        oText.append(a_cBuffer, uiRead);
    fclose(pFile);
    // Parsing goes to a local list, so a broken document leaves the shared one as it was.
    std::vector<NiStaticString> vecList;
    if (s_fn_bReadNotVerticalList(oText.data(), oText.size(), vecList))
        s_fn_roGetNotVerticalList() = vecList;
}

NiAVObjectPtr BlocManager::fnGetIsolatedBuilding(const char *_szModel)
{
    if (!_szModel)
        return nullptr;
    NiStaticString oName(_szModel);
    auto oFound = m_mapIsolated.find(oName);
    if (oFound != m_mapIsolated.end())
        return oFound->second;

    NiStaticString oPath = fn_GetBasePath() + "Blocs\\IsolatedBuildings\\" + oName + ".nif";
    NiAVObjectPtr spModel;
    {
        // The stream and its own palette live only in this block; spModel's reference keeps the
        // model after they are gone.
        NiStream kStream;
        kStream.SetTextureTable(new BlocDdsTexturePalette);
        if (!kStream.Load(oPath.c_str()) || kStream.GetRootObjectCount() == 0)
            return nullptr;
        spModel = NiDynamicCast<NiAVObject>(kStream.GetRootObjectAt(0));
    }
    // A file whose first object is no scene object counts as not loaded.
    if (!spModel)
        return nullptr;
    // The map and the caller share one object, so the flattening below also serves later requests,
    // which return early and do not repeat it.
    m_mapIsolated[oName] = spModel;
    fn_vFlattenNode(spModel);
    spModel->RefreshProperties();
    spModel->Update(0.0f, true);
    return spModel;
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

    // The division drops an incomplete last record: at 56 bytes each, 130 bytes give 2 records and
    // the last 18 bytes are ignored.
    std::vector<SAudienceRecord> vecRecords(uiSize / sizeof(SAudienceRecord));
    if (!vecRecords.empty())
        std::memcpy(vecRecords.data(), a_ucData.get(), vecRecords.size() * sizeof(SAudienceRecord));
    // Checks and index changes work on the local copy, so a rejected entry leaves the border's own
    // records in place.
    for (SAudienceRecord &roRecord : vecRecords)
    {
        for (f32x fValue : roRecord.m_a_fPlacement)
            if (!std::isfinite(fValue))
            {
                Log::m_fn_poPrintLine("[BlocManager] cached placements %s hold a non-finite number", _szEntry);
                return false;
            }
        // Keeps the index below the current model count: with 3 models, a stored 7 becomes 1.
        roRecord.m_uiModel %= uiModels;
    }
    _poBorder->m_vecAudience.swap(vecRecords);
    return true;
}
