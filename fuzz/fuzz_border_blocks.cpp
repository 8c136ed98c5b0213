// Fuzz target: bytes read as a border blocks file in either weather, with and without a kit;
// the templates are bound to a fixed bank, then selected for every environment kind, walked
// by priority, thinned by group, and their offsets computed.
#include "basic/Assert.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "stagebuilder/RoadBorderData.h"
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
NiNodePtr fn_spBank()
{
    NiNodePtr spRoot = new NiNode;
    spRoot->SetName("bank");
    for (const char *szName : {"wall", "wall_a", "wall_b", "start_a", "end_a", "post_1", "post_2", "spectator_a",
                               "spectator_b", "m", "m_x", "sign", "lamp_1", "a", ""})
    {
        NiNode *pkNode = new NiNode;
        if (szName[0])
            pkNode->SetName(szName);
        spRoot->AttachChild(pkNode);
    }
    return spRoot;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 16))
        return 0;
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    NiInit();
    static NiNodePtr *s_pspBank = new NiNodePtr(fn_spBank());
    RoadBorderObject::s_fn_vDestroyRandom();
    RoadBorderObjContainer::s_fn_vDestroyRandom();
    RoadBorderObject::s_fn_vCreateRandom();
    RoadBorderObjContainer::s_fn_vCreateRandom();

    for (i32x iCase = 0; iCase < 4; iCase++)
    {
        RoadBorderData oData;
        oData.m_iGoodWeather = iCase & 1;
        RoadBorderObjContainer a6_oContainers[6];
        if (!a6_oContainers[0].fnLoadFromMemory((const char *)_pData, _uiSize, (iCase & 2) ? "Center" : nullptr, &oData, false))
            continue;
        a6_oContainers[0].fnBindSkins(*s_pspBank, &oData, false);
        a6_oContainers[0].fnBindSkins(*s_pspBank, &oData, true);
        if (oData.m_AudienceGfxObjects.size() != oData.m_oAudienceIDs.size())
            __builtin_trap();
        for (i32x k = 1; k < 6; k++)
        {
            for (const auto &roEntry : a6_oContainers[0].m_oTemplateMap)
                a6_oContainers[k].fnAddTemplate(roEntry.second);
            for (const auto &roEntry : a6_oContainers[0].m_oSkinMap)
                a6_oContainers[k].fnAddSkin(roEntry.second);
        }

        RoadBorderSelector oSelector;
        for (i32x k = 0; k < 6; k++)
            oSelector.m_a6_poContainers[k] = &a6_oContainers[k];
        for (i32x k : {3, 0, 5, 1, 3, 2, 4})
        {
            RoadBorderObjSelection *poSelection = oSelector.fnSelect(k);
            if (!poSelection)
                continue;
            ui32x uiSteps = 0;
            for (auto o = poSelection->fnFirstByPriority(); o != poSelection->m_oTemplateMap.end() && uiSteps < 10000;
                 o = poSelection->fnNextByPriority(o), uiSteps++)
            {
                const RoadBorderObject &ro = *o->second;
                const i32x iRang = poSelection->fnGetRang(o->first);
                if (iRang >= 5)
                    __builtin_trap();
                (void)poSelection->fnCountSkins(o->first);
                for (f32x fStretch : {0.0f, 0.5f, 10.0f, 1000.0f, -3.0f})
                {
                    (void)ro.fnGetFirstOffset(fStretch);
                    (void)ro.fnGetGap(fStretch);
                }
                (void)ro.fnGetPivotHalfLength();
            }
            if (uiSteps >= 10000)
                __builtin_trap();
        }
        a6_oContainers[0].fnKeepOnePerGroup();
        for (const auto &roEntry : a6_oContainers[0].m_oTemplateMap)
            if (!roEntry.second->m_szGroup.empty())
            {
                for (const auto &roOther : a6_oContainers[0].m_oTemplateMap)
                    if (roOther.first != roEntry.first && roOther.second->m_szGroup == roEntry.second->m_szGroup)
                        __builtin_trap();
            }
    }
    return 0;
}
