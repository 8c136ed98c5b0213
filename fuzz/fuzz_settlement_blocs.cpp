// Fuzz target: the bytes loaded as a bloc bank and indexed as villages, as a city file and as
// streets, then a road section dressed from it: road blocs, streets, city buildings and village
// blocs, whose sizes and widths come from the bank's extra data.
#include "basic/Assert.h"
#include "basic/Random.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiStream.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/RoadBuilder.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <cstddef>
#include <cstdint>

namespace
{
// Loads the same bytes four times, hands each tree to one index of the bloc manager, then builds a
// short road and runs each dressing step along it. Only the bank comes from the input: plan,
// profile, widths and this config text are constants.
const char s_szConfig[] = "<StageBuilder><generate city='1'/></StageBuilder>";

NiObjectPtr fn_spLoad(const uint8_t *_pData, size_t _uiSize)
{
    NiStream kStream;
    if (!kStream.Load((const char *)_pData, ui32x(_uiSize)) || kStream.GetRootObjectCount() == 0)
        return nullptr;
    // The smart pointer returned holds its own reference, so the root outlives the local stream.
    return kStream.GetRootObjectAt(0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    // The comma expression makes its calls once per process, left to right. Asserts and warnings
    // are off so that a malformed bank runs on into the code under test.
    static const bool s_bStarted = (NiInit(), fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff),
                                    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff),
                                    fn_vReadStageBuilderConfigText(s_szConfig, sizeof(s_szConfig) - 1), true);
    (void)s_bStarted;
    if (_uiSize > (1u << 20))
        return 0;
    NiObjectPtr spVillages = fn_spLoad(_pData, _uiSize);
    if (!spVillages)
        return 0;
    // A fresh load for each index gives it a tree of its own, so a change made through one cannot
    // reach another.
    NiObjectPtr spCity = fn_spLoad(_pData, _uiSize);
    NiObjectPtr spStreets = fn_spLoad(_pData, _uiSize);
    NiObjectPtr spRoads = fn_spLoad(_pData, _uiSize);

    BlocManager oBlocs;
    oBlocs.fnIndexVillages(NiDynamicCast<NiAVObject>(spVillages));
    for (i32x i = 0; i < BlocManager_C_iNumCityFiles; i++)
        oBlocs.fnIndexCityFile(i, i == 0 ? NiDynamicCast<NiAVObject>(spCity) : nullptr);
    oBlocs.fnIndexStreets(NiDynamicCast<NiAVObject>(spStreets), oBlocs.m_mapStreets, "streets");
    oBlocs.fnIndexRoads(NiDynamicCast<NiAVObject>(spRoads));

    RoadBuilder::s_fn_vDestroyRandom();
    RoadBuilder::s_fn_vCreateRandom();
    RoadBuilderPtr spBuilder = new RoadBuilder();
    spBuilder->m_iRoadType = 0;
    // Two legs of 60 at a right angle make 120, which is where the profile below ends, 12 higher.
    spBuilder->fnSetPlan({NiPoint3(0, 0, 0), NiPoint3(60, 0, 0), NiPoint3(60, 60, 0)});
    spBuilder->fnSetProfile({NiPoint3(0, 0, 0), NiPoint3(0, 120, 12)}, false, false, 0, 0, 0, 0, 0);
    spBuilder->fnBuildSplines();
    NiNodePtr spParent = new NiNode;
    spBuilder->fnBuildRoadBlocs(spParent, nullptr, &oBlocs, 0, true, false, 4);
    spBuilder->fnBuildStreets(spParent, 4, &oBlocs, 1, 4.5f, 5.0f, 5.0f, false);
    spBuilder->fnBuildCityBuildings(spParent, &oBlocs, 4, 2, 7.0f, 0.0f, 0.0f, true);
    spBuilder->fnBuildVillage(spParent, &oBlocs, nullptr, 6.5f, 0.0f, 10.0f, false);
    spBuilder->fnBuildVillage(spParent, &oBlocs, nullptr, 6.5f, 0.0f, 10.0f, true);
    RoadBuilder::s_fn_vDestroyRandom();
    return 0;
}
