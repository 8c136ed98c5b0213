// Random bloc choices from the stage's own generator, the locality tables and the podium files.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "data/FileIterator.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include <algorithm>

namespace
{
// These bound the indices into the town-file weights, and the number of files also limits the
// result that callers use as an index into m_aoCityFiles.
enum
{
    CStageConstant_NUM_CITY_SIZE = 3,
    CStageConstant_NUM_CITY_FILE = 3
};

// The stage constants' town-file weights: table 0 for buildings, table 1 for corner buildings.
enum
{
    s_C_iBuildingTable = 0,
    s_C_iCornerTable = 1
};

// The city file chosen by one float draw, or -1 (reported) for a size or draw out of range.
i32x fn_iChooseCityFile(CRandomUnique &_roRandom, i32x _iLocalitySize, i32x _iTable)
{
    // The first city size becomes row 0 of the table. A bad size returns before the draw, so it
    // does not advance the generator.
    const i32x iCitySize = _iLocalitySize - CStageConstant_ELocality_Small;
    ZV_ASSERT(iCitySize<CStageConstant_NUM_CITY_SIZE, "wrong city size");
    if (iCitySize < 0 || iCitySize >= CStageConstant_NUM_CITY_SIZE)
        return -1;
    const f32x fDraw = _roRandom.m_fn_fRand01();
    f32x fSum = 0.0f;
    i32x file = 0;
    for (; file < CStageConstant_NUM_CITY_FILE; file++)
    {
        // The weights are added up until the sum reaches the draw. With weights 0.5, 0.3 and 0.2,
        // a draw of 0.6 passes 0.5 and stops at 0.8, giving file 1. If the weights add up to less
        // than the draw, the loop runs out and -1 is returned.
        fSum += CStageConstant::m_a2_a3_a3_fTownFileWeight[_iTable][iCitySize][file];
        if (fDraw <= fSum)
            break;
    }
    ZV_ASSERT(file<CStageConstant_NUM_CITY_FILE, "pb de random ?");
    return file < CStageConstant_NUM_CITY_FILE ? file : -1;
}
} // namespace

// Sizes below Small pick evenly from the village map with one draw. Other sizes first draw a city
// file by weight, then pick evenly among its corners. The generator is shared, so changing the
// number or order of draws changes the later choices too.
NiAVObject *BlocManager::fnChooseCornerBuilding(const char *_szCorner, i32x _iLocalitySize)
{
    // A null name becomes an empty key, since building a std::string from null is undefined.
    const std::string oCorner = _szCorner ? _szCorner : "";
    if (_iLocalitySize < CStageConstant_ELocality_Small)
    {
        auto oRange = m_mapVillages.equal_range(oCorner);
        const ui32x uiCount = ui32x(std::distance(oRange.first, oRange.second));
        ZV_ASSERT(uiCount > 0, "failed to choose village corner");
        // A key that is not in the map gives an empty range, and the modulo below would then
        // divide by zero.
        if (uiCount == 0)
            return nullptr;
        std::advance(oRange.first, m_poRandom->m_fn_uiRandRaw() % uiCount);
        return oRange.first->second;
    }
    const i32x iFile = fn_iChooseCityFile(*m_poRandom, _iLocalitySize, s_C_iCornerTable);
    if (iFile < 0)
        return nullptr;
    auto oRange = m_aoCityFiles[iFile].m_mapIndex.equal_range(oCorner);
    const ui32x uiCount = ui32x(std::distance(oRange.first, oRange.second));
    ZV_ASSERT(uiCount > 0, "failed to choose building corner");
    if (uiCount == 0)
        return nullptr;
    std::advance(oRange.first, m_poRandom->m_fn_uiRandRaw() % uiCount);
    return oRange.first->second;
}

// Picks among the buildings of size 1 to _iSizes in a city file drawn by weight, trying not to
// repeat _pkPrevious.
NiAVObject *BlocManager::fnChooseCityBuilding(NiAVObject *_pkPrevious, i32x _iLocalitySize, i32x _iSizes)
{
    const i32x iFile = fn_iChooseCityFile(*m_poRandom, _iLocalitySize, s_C_iBuildingTable);
    if (iFile < 0)
        return nullptr;
    if (_iSizes < 1 || _iSizes > BlocManager_C_iNumBuildingSizes)
    {
        Log::m_fn_poPrintLine("[BlocManager] %d building sizes asked for: 1 to %d used", _iSizes,
                              BlocManager_C_iNumBuildingSizes);
        _iSizes = std::clamp(_iSizes, 1, i32x(BlocManager_C_iNumBuildingSizes));
    }
    const BlocManager_SCityFile &roFile = m_aoCityFiles[iFile];
    // The building list has to be sorted by size, as the choice uses a prefix of it: with counts
    // 4, 3 and 5 and _iSizes 2, the total is 7 and the indices 0 to 6 are used.
    ui32x uiTotal = 0;
    for (i32x n = 0; n < _iSizes && n < i32x(roFile.m_veciSizeCounts.size()); n++)
        uiTotal += ui32x(roFile.m_veciSizeCounts[size_t(n)]);
    // Guards the modulo against zero and the index against counts that add up to more than the
    // list holds.
    if (uiTotal == 0 || uiTotal > roFile.m_vecBuildings.size())
    {
        Log::m_fn_poPrintLine("[BlocManager] city file %d has no building of size 1 to %d", iFile + 1, _iSizes);
        return nullptr;
    }
    NiAVObject *pkChoice = nullptr;
    // Draws again while the previous building comes up. The limit ends the loop when there is
    // nothing else to pick, and the previous building is then returned.
    for (i32x iTry = 0; iTry < 64; iTry++)
    {
        pkChoice = roFile.m_vecBuildings[m_poRandom->m_fn_uiRandRaw() % uiTotal];
        if (pkChoice != _pkPrevious)
            break;
    }
    return pkChoice;
}

NiAVObject *BlocManager::fnChooseBuilding(NiAVObject *_pkPrevious, i32x _iLocalitySize, i32x _iSizes, i32x,
                                          f32x _fSlope)
{
    if (_iLocalitySize >= CStageConstant_ELocality_Small)
        return fnChooseCityBuilding(_pkPrevious, _iLocalitySize, _iSizes);
    std::vector<NiAVObject *> vecCandidates;
    auto oRange = m_mapVillages.equal_range("village_");
    for (auto oIt = oRange.first; oIt != oRange.second; ++oIt)
    {
        // The extra data holds the steepest slope in hundredths, so 15 means 0.15. A bloc without
        // it fits any slope.
        auto *pkSlope = NiDynamicCast<NiIntegerExtraData>(oIt->second->GetExtraData("slope_max"));
        const f32x fTolerance = pkSlope ? f32x(pkSlope->m_iValue) * 0.01f : 0.0f;
        // Blocs whose tolerance equals m_fMaxVillageSlope are kept on steeper ground too, so such
        // a place still has candidates. The comparison is exact, so both values must come from the
        // same calculation.
        if (!pkSlope || fTolerance >= _fSlope || fTolerance == m_fMaxVillageSlope)
            vecCandidates.push_back(oIt->second);
    }
    if (vecCandidates.empty())
        return nullptr;
    const size_t uiChoice = m_poRandom->m_fn_uiRandRaw() % vecCandidates.size();
    // A repeat takes the next candidate, wrapping round, without a second draw: choice 2 of 3
    // becomes 0. A single candidate is returned again.
    if (vecCandidates[uiChoice] == _pkPrevious)
        return vecCandidates[(uiChoice + 1) % vecCandidates.size()];
    return vecCandidates[uiChoice];
}

NiAVObject *BlocManager::fnChooseSprintBloc(const char *_szKind)
{
    // An unknown kind is added to the map with an empty prefix by operator[], so this lookup can
    // change the map.
    const std::string &roPrefix = m_mapSprintKinds[_szKind ? _szKind : ""];
    auto oRange = m_mapSprints.equal_range(roPrefix);
    const ui32x uiCount = ui32x(std::distance(oRange.first, oRange.second));
    if (uiCount == 0)
        return nullptr;
    std::advance(oRange.first, m_poRandom->m_fn_uiRandRaw() % uiCount);
    return oRange.first->second;
}

f32x fn_fGetLocalityTableValue(i32x _iLocalitySize, i32x _iIndex)
{
    static const f32x s_a4_fVillage[4] = {0.0f, 40.0f, 32.0f, 40.0f};
    static const f32x s_a4_fCity[4] = {0.0f, 20.0f, 7.0f, 6.0f};
    ZV_ASSERT(_iIndex >= 0 && _iIndex < 4, "locality table index out of range");
    // An index outside 0 to 3 gives 0. For example, index 2 gives 32 for a village and 7 for a
    // city.
    if (_iIndex < 0 || _iIndex >= 4)
        return 0.0f;
    return _iLocalitySize < CStageConstant_ELocality_Small ? s_a4_fVillage[_iIndex] : s_a4_fCity[_iIndex];
}

void fn_vListFiles(const char *_szPattern, std::vector<std::string> &_rvecList)
{
    // Earlier entries are lost. The names keep the iterator's order, with no sorting here.
    _rvecList.clear();
    NiStaticString oPattern = fn_GetBasePath() + (_szPattern ? _szPattern : "");
    FileIterator oFiles(oPattern.c_str(), FileIterator_eKind_Files);
    for (i32x i = 0; i < oFiles.iGetNumFile(); i++)
        _rvecList.push_back(oFiles.szGetFilename(i));
}

void fn_vListPodiums(std::vector<std::string> &_rvecList)
{
    fn_vListFiles("Blocs\\Podiums\\*.nif", _rvecList);
}

// The folder is listed again on each call and the index is a position in that list, so it keeps
// its meaning only while the folder's files stay the same. Out of range gives an empty name.
std::string fn_vGetPodiumName(i32x _iIndex)
{
    std::vector<std::string> vecPodiums;
    fn_vListPodiums(vecPodiums);
    if (_iIndex < 0 || size_t(_iIndex) >= vecPodiums.size())
        return "";
    return vecPodiums[size_t(_iIndex)];
}
