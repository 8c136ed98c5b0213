// Fuzz target: the bytes loaded as a bloc bank, then the first construction's indexing and
// pre-processing run on the bank as roads, as city streets and as villages (each on a fresh
// load, since pre-processing changes the scene), followed by the lookups and random choices.
#include "basic/Assert.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStream.h"
#include "stagebuilder/BlocManager.h"
#include <cstddef>
#include <cstdint>

namespace
{
NiObjectPtr fn_spLoad(const uint8_t *_pData, size_t _uiSize)
{
    NiStream kStream;
    if (!kStream.Load((const char *)_pData, ui32x(_uiSize)) || kStream.GetRootObjectCount() == 0)
        return nullptr;
    return kStream.GetRootObjectAt(0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    static const bool s_bStarted = (NiInit(), fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff),
                                    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff), true);
    (void)s_bStarted;
    if (_uiSize > (1u << 20))
        return 0;
    NiObjectPtr spRoads = fn_spLoad(_pData, _uiSize);
    if (!spRoads)
        return 0;
    NiObjectPtr spStreets = fn_spLoad(_pData, _uiSize);
    NiObjectPtr spVillages = fn_spLoad(_pData, _uiSize);

    BlocManager oBlocs;
    oBlocs.fnIndexRoads(NiDynamicCast<NiAVObject>(spRoads));
    oBlocs.fnIndexStreets(NiDynamicCast<NiAVObject>(spStreets), oBlocs.m_mapStreets, "streets");
    oBlocs.fnIndexVillages(NiDynamicCast<NiAVObject>(spVillages));
    // Indexed again, as a later stage does: the marker is there now.
    BlocManager oLater;
    oLater.fnIndexRoads(NiDynamicCast<NiAVObject>(spRoads));
    oLater.fnIndexVillages(NiDynamicCast<NiAVObject>(spVillages));

    for (i32x t = 0; t < 7; t++)
    {
        (void)oBlocs.fnGetRoadTypeBloc(t, false);
        (void)oBlocs.fnGetIntersectionBloc(t, 6 - t);
    }
    (void)oBlocs.fnGetRoadTypeBloc(3, true);
    (void)oBlocs.fnGetDefaultStreetBloc(4);
    (void)oBlocs.fnChooseCornerBuilding("corner90N_primaire", 2);
    NiAVObject *pkPrevious = nullptr;
    for (i32x i = 0; i < 4; i++)
        pkPrevious = oBlocs.fnChooseBuilding(pkPrevious, 2, 1, 0, 0.25f * f32x(i));
    return 0;
}
