// Fuzz target: bytes read as a border blocks file in either weather, with and without a kit;
// the templates are bound to a fixed bank, then selected for every environment kind, walked
// by priority, thinned by group, and their offsets computed. Every template then goes through
// a border objects field, a road border builder on a fixed 200 m section with a bend, and an
// intersection builder on a turning and a straight route; libFuzzer's timeout catches a
// placement that does not advance.
#include "basic/Assert.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiCloningProcess.h"
#include "platform/Plat_Clock.h"
#include "platform/Plat_Random.h"
#include "stagebuilder/Intersection.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/RoadBorderBuilder.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/RoadBorderIntersectionBuilder.h"
#include "stagebuilder/RoadBorderObjectsField.h"
#include "stagebuilder/RoadSpline.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"
#include <cmath>
#include <vector>
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
// Parses the input once for each combination of weather flag and kit name and binds what loads to
// a shared bank of named nodes. The first combination also drives the placement builders over a
// fixed scene; each one that loads then fills six containers and checks selection, the walk by
// priority and the thinning by group. Bank and scene are built once and kept between inputs, while
// the clock, the seed and the random generators are set anew on each call. A broken expectation
// traps.
NiNodePtr fn_spBank()
{
    NiNodePtr spRoot = new NiNode;
    spRoot->SetName("bank");
    for (const char *szName : {"wall", "wall_a", "wall_b", "start_a", "end_a", "post_1", "post_2", "spectator_a",
                               "spectator_b", "m", "m_x", "sign", "lamp_1", "a", ""})
    {
        NiNode *pkNode = new NiNode;
        // The empty string in the list leaves its node with no name set, so binding also meets an
        // unnamed node.
        if (szName[0])
            pkNode->SetName(szName);
        spRoot->AttachChild(pkNode);
    }
    return spRoot;
}

// A road along x: 80 m straight, a 20 m radius bend of 90 degrees, then straight to about
// 200 m, climbing gently; offset sideways for its edges.
std::vector<NiPoint3> fn_vecRoad(f32x _fLateral)
{
    std::vector<NiPoint3> vec;
    f32x x = 0.0f, y = 0.0f, fHeading = 0.0f;
    for (i32x i = 0; i <= 200; i++)
    {
        // The offset follows the left normal (-sin, cos) of the heading: at heading 0 a lateral of
        // 4.5 gives y = 4.5. Height grows by 0.02 a step, reaching 4 at i = 200.
        vec.push_back(NiPoint3(x - std::sin(fHeading) * _fLateral, y + std::cos(fHeading) * _fLateral, 0.02f * f32x(i)));
        // Steps 80 to 110 make 31 turns of about 0.0507 rad, which add up to 90 degrees; 31 m of
        // arc over 1.5708 rad gives a radius of about 19.7 m.
        if (i >= 80 && i < 111)
            fHeading += 1.5707963f / 31.0f;
        x += std::cos(fHeading);
        y += std::sin(fHeading);
    }
    return vec;
}

// Geometry shared by all inputs: a centre line, edges 4.5 m to its left and right, a terrain and a
// stage. Builders receive it by reference, so whatever they change in it is still there for the
// next input.
struct SScene
{
    SScene()
        : m_oProfile(3, 0.0f, fn_vecRoad(0.0f)), m_oCentre(3, 0.0f, fn_vecRoad(0.0f)), m_oLeft(3, 0.0f, fn_vecRoad(4.5f)),
          m_oRight(3, 0.0f, fn_vecRoad(-4.5f)), m_poLandscape(new Landscape(nullptr, 0)), m_spStage(new StageData())
    {
        m_poLandscape->Regen_terrain(-300.0f, -300.0f, 0.0f, 300.0f, 300.0f, 1000.0f, 25.0f, 150, 0);
        // Heights cycle through -0.2, 0 and 0.2 along both axes, so the ground under the borders
        // is never flat from one vertex to the next.
        for (i32x x = 0; x < m_poLandscape->m_iNumVertsX; ++x)
            for (i32x y = 0; y < m_poLandscape->m_iNumVertsY; ++y)
                m_poLandscape->fnSetHeight(x, y, f32x((x + y) % 3) * 0.2f - 0.2f);
        m_spStage->m_vecProfileLength = {0.0f, 3000.0f};
    }
    CRoadSpline m_oProfile, m_oCentre, m_oLeft, m_oRight;
    Landscape *m_poLandscape;
    StageDataPtr m_spStage;
};

// Makes one selection from the container and hands it to the fields, the two road sides and the
// intersection, so they all work on the same templates. The caller's _roData keeps the stage
// pointer set here.
void fn_vRunBuilders(RoadBorderObjContainer &_roContainer, RoadBorderData &_roData, SScene &_roScene)
{
    _roData.m_poStage = _roScene.m_spStage;
    RoadBorderObjSelection oSelection;
    oSelection.fnSelect(_roContainer, false);

    for (const auto &roEntry : oSelection.m_oTemplateMap)
    {
        RoadBorderObjectsField oField;
        // The section from 70 m to 110 m starts on the straight and takes in nearly the whole
        // bend, which begins at 80 m.
        if (oField.fnInitOnSplines(&_roData, roEntry.second, 200.0f, &_roScene.m_oCentre, &_roScene.m_oLeft,
                                   &_roScene.m_oProfile, 1) &&
            oField.fnSetSection(70.0f, 110.0f))
        {
            oField.PreCompute();
            NiPoint3 P;
            NiMatrix3 R;
            f32x t = 0.0f, w = 0.0f;
            while (oField.GetNextCoord(&P, &R, &t, &w))
                if (!std::isfinite(t))
                    __builtin_trap();
        }
        // The same field object is initialised a second time, in its other mode, so it must not
        // depend on what the first walk left behind. The null outputs below check that a caller
        // may walk the positions without asking for any result.
        if (oField.fnInitConstantZ(&_roData, roEntry.second, 0.0f, &_roScene.m_oRight, 3.0f, 2) &&
            oField.fnSetSection(0.0f, 12.0f))
        {
            oField.PreCompute();
            while (oField.GetNextCoord(nullptr, nullptr, nullptr, nullptr))
            {
            }
        }
    }

    NiNodePtr spParent = new NiNode;
    for (i32x iSide : {1, 2})
    {
        RoadBorderBuilderPtr spBuilder = new RoadBorderBuilder;
        // The passes differ in more than the side: the second one also changes the first argument,
        // lowers the third from 0 to -2, clears the flag before the parent and is marked as a
        // street.
        spBuilder->fnSetup(iSide == 1 ? 0 : 4, iSide, iSide == 1 ? 0.0f : -2.0f, 3.0f, &_roScene.m_oProfile,
                           &_roScene.m_oCentre, &_roScene.m_oLeft, &_roScene.m_oRight, 4.5f, 0, iSide == 1, spParent);
        spBuilder->fnSetRouteInfo(100.0f, 3000.0f, iSide == 2);
        spBuilder->m_bStreet = iSide == 2;
        spBuilder->fnRunWithSelection(&_roData, &oSelection, _roScene.m_poLandscape);
    }

    IntersectionPtr spIntersection = new Intersection;
    NiNodePtr spBorderNode = new NiNode;
    spIntersection->m_pkBorderNode = spBorderNode;
    spIntersection->fnSetDirection(NiPoint3(0.6f, 0.8f, 0.0f));
    spIntersection->fnSetPosition(NiPoint3(10.0f, 20.0f, 1.0f));
    // U and V are perpendicular unit vectors (0.48 - 0.48 = 0), so each section lies 20 m from P
    // and is 9 m wide. For example P - U * 20 is (-2, 4, 1), and its two ends are (-5.6, 6.7, 1)
    // and (1.6, 1.3, 1).
    const NiPoint3 P(10.0f, 20.0f, 1.0f), U(0.6f, 0.8f, 0.0f), V(0.8f, -0.6f, 0.0f);
    spIntersection->fnSetCrossSections(0, {{P - U * 20.0f - V * 4.5f, P - U * 20.0f + V * 4.5f},
                                           {P + U * 20.0f - V * 4.5f, P + U * 20.0f + V * 4.5f}});
    // Each pair starts with the point on the left when facing along the road: -V for the road
    // along U, +U for the road along V. The signs therefore differ between the two calls.
    spIntersection->fnSetCrossSections(1, {{P - V * 20.0f + U * 4.5f, P - V * 20.0f - U * 4.5f},
                                           {P + V * 20.0f + U * 4.5f, P + V * 20.0f - U * 4.5f}});
    RoadBorderIntersectionBuilderPtr spBuilder = new RoadBorderIntersectionBuilder;
    // Each row marks two of the four arms as used by the route; m_iType also serves as the
    // environment kind.
    struct SCase
    {
        i32x m_iType, m_iCode, m_iRoad0, m_iRoad1;
        ui8x m_a4_ucArms[4];
    } a_oCases[] = {{0, 2, 0, 2, {1, 1, 0, 0}}, {1, 4, 2, 3, {0, 1, 0, 1}}, {2, 5, 1, 1, {0, 0, 1, 1}}, {0, 0, 3, 3, {1, 0, 0, 1}}};
    for (const SCase &o : a_oCases)
    {
        spIntersection->fnSetType(o.m_iType, 0, 0, o.m_iCode);
        spIntersection->fnSetRoadType(0, o.m_iRoad0);
        spIntersection->fnSetRoadType(1, o.m_iRoad1);
        for (i32x i = 0; i < 4; i++)
            spIntersection->m_a4_ucRouteArms[i] = o.m_a4_ucArms[i];
        spIntersection->m_iEnvironmentKind = o.m_iType;
        // One builder serves all the cases, so it is reset before the route information and the
        // build of each.
        spBuilder->fnReset();
        spBuilder->fnSetRouteInfo(0.0f, 3000.0f, 0);
        spBuilder->fnBuild(&_roData, spIntersection, &oSelection);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 16))
        return 0;
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    NiInit();
    // Created on the first call, after NiInit, and held through plain pointers so that no
    // destructor runs for them at exit.
    static NiNodePtr *s_pspBank = new NiNodePtr(fn_spBank());
    static SScene *s_poScene = new SScene;
    static const char s_szSwitches[] = "<c><generate border='1' audience='1'/></c>";
    fn_vReadStageBuilderConfigText(s_szSwitches, sizeof(s_szSwitches) - 1);
    NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_EXACT);
    // Clock and seed are fixed before the generators are recreated. Generators kept from the
    // previous call would make the result depend on the inputs that ran before.
    Plat_fn_vSetTimeGetTime(77);
    Plat_fn_vSrand(1);
    RoadBorderObject::s_fn_vDestroyRandom();
    RoadBorderObjContainer::s_fn_vDestroyRandom();
    RoadBorderBuilder::s_fn_vDestroyRandom();
    RoadBorderIntersectionBuilder::s_fn_vDestroyRandom();
    RoadBorderObjectsField::s_fn_vDestroyRandom();
    RoadBorderObject::s_fn_vCreateRandom();
    RoadBorderObjContainer::s_fn_vCreateRandom();
    RoadBorderBuilder::s_fn_vCreateRandom();
    RoadBorderIntersectionBuilder::s_fn_vCreateRandom();
    RoadBorderObjectsField::s_fn_vCreateRandom();

    for (i32x iCase = 0; iCase < 4; iCase++)
    {
        RoadBorderData oData;
        oData.m_iGoodWeather = iCase & 1;
        // Declared after oData, so the containers are destroyed before the data they were loaded
        // with.
        RoadBorderObjContainer a6_oContainers[6];
        if (!a6_oContainers[0].fnLoadFromMemory((const char *)_pData, _uiSize, (iCase & 2) ? "Center" : nullptr, &oData, false))
            continue;
        a6_oContainers[0].fnBindSkins(*s_pspBank, &oData, false);
        a6_oContainers[0].fnBindSkins(*s_pspBank, &oData, true);
        // Audience models and their IDs are parallel lists, so they must still match in length
        // after both binding passes.
        if (oData.m_AudienceGfxObjects.size() != oData.m_oAudienceIDs.size())
            __builtin_trap();
        if (iCase == 0)
            fn_vRunBuilders(a6_oContainers[0], oData, *s_poScene);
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
        // Kind 3 comes twice, the second time after other kinds have been selected in between.
        for (i32x k : {3, 0, 5, 1, 3, 2, 4})
        {
            RoadBorderObjSelection *poSelection = oSelector.fnSelect(k);
            if (!poSelection)
                continue;
            ui32x uiSteps = 0;
            // The cap ends a walk whose next-by-priority step runs in a circle; reaching 10000
            // steps is then treated as a failure below.
            for (auto o = poSelection->fnFirstByPriority(); o != poSelection->m_oTemplateMap.end() && uiSteps < 10000;
                 o = poSelection->fnNextByPriority(o), uiSteps++)
            {
                const RoadBorderObject &ro = *o->second;
                const i32x iRang = poSelection->fnGetRang(o->first);
                if (iRang >= 5)
                    __builtin_trap();
                (void)poSelection->fnCountSkins(o->first);
                // Zero, negative and very large stretches must all be accepted; the results are
                // discarded, so only a crash or a hang would show here.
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
        // After thinning, two different keys may not share a group name. Templates with an empty
        // group belong to none and may be many.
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
