// Border builder tests: templates and skins made in code, a selection holding them in chosen
// rows, road splines (straight, bends, climbs, descents), a landscape of known height, and
// a generator that answers a script.
#pragma once
#include "basic/Assert.h"
#include "basic/Random.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "platform/Plat_Clock.h"
#include "platform/Plat_Random.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/RoadBorderBuilder.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/RoadBorderIntersectionBuilder.h"
#include "stagebuilder/RoadBorderObjectsField.h"
#include "stagebuilder/RoadSpline.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace BorderFixture
{
const f32x s_fPi = 3.14159265f;

// Answers its values in turn (the last one again once they run out); ranges scale a value.
class CScriptedRandom : public CRandom
{
public:
    explicit CScriptedRandom(std::vector<f32x> _vecValues) : m_vecValues(std::move(_vecValues)) {}
    f32x Next()
    {
        const f32x f = m_vecValues.empty() ? 0.0f : m_vecValues[std::min(m_uiNext, m_vecValues.size() - 1)];
        m_uiNext++;
        return f;
    }
    f32x m_fn_fRand01() override { return Next(); }
    ui32x m_fn_uiRandRaw() override { return ui32x(Next() * f32x(0xFFFFFF)); }
    ui32x m_fn_uiGetMax() override { return 0xFFFFFF; }
    f32x m_fn_fRandRange(f32x _fMin, f32x _fMax) override { return _fMin + Next() * (_fMax - _fMin); }
    i32x m_fn_iRandRange(i32x _iMin, i32x _iMax) override { return _iMin + i32x(Next() * f32x(_iMax - _iMin) + 0.5f); }
    std::vector<f32x> m_vecValues;
    size_t m_uiNext = 0;
};

// A template with the placement and the few values the test gives; the rest as the file
// defaults them.
inline RoadBorderObjectPtr fn_spTemplate(const char *_szName, i32x _iPlacement, f32x _fSize = 1.0f, f32x _fSpace = 0.0f,
                                         f32x _fDistance = 0.0f, f32x _fDensity = 0.0f, f32x _fLength = 0.0f)
{
    RoadBorderObjectPtr spTemplate = new RoadBorderObject;
    spTemplate->m_szName = _szName;
    spTemplate->m_szModelName = _szName;
    spTemplate->m_iPlacement = _iPlacement;
    spTemplate->m_fSize = _fSize;
    spTemplate->m_fSpace = _fSpace;
    spTemplate->m_fDistance = _fDistance;
    spTemplate->m_fDensity = _fDensity;
    spTemplate->m_fLength = _fLength;
    spTemplate->m_iPriority = 1;
    spTemplate->m_fFrequencyStreet = 1.0f;
    spTemplate->m_fNoiseStrength = 0.0f;
    return spTemplate;
}

// A skin node holding one marker child at its origin.
inline NiNodePtr fn_spSkinNode(const std::string &_roName)
{
    NiNodePtr spNode = new NiNode;
    spNode->SetName(_roName.c_str());
    NiNode *pkMarker = new NiNode;
    pkMarker->SetName((_roName + "_marker").c_str());
    // Moved along the road by the deformer like a bank's instanced piece.
    pkMarker->AddExtraDataByKey("instance", new NiStringExtraData("1"));
    spNode->AttachChild(pkMarker);
    return spNode;
}

inline RoadBorderObjectSkinPtr fn_spSkin(const RoadBorderObject &_roTemplate, const char *_szSuffix = "",
                                         RoadBorderData *_poData = nullptr)
{
    RoadBorderObjectSkinPtr spSkin = new RoadBorderObjectSkin(_roTemplate);
    spSkin->fnBindNode(fn_spSkinNode(_roTemplate.m_szModelName + _szSuffix), _poData);
    return spSkin;
}

// Adds the template with one skin per suffix, in the row (-1 for none).
inline void fn_vAdd(RoadBorderObjSelection &_roSelection, RoadBorderObject *_poTemplate, i32x _iRow,
                    std::vector<const char *> _vecSuffixes = {""}, RoadBorderData *_poData = nullptr)
{
    _roSelection.fnAddTemplate(_poTemplate);
    for (const char *szSuffix : _vecSuffixes)
        _roSelection.fnAddSkin(fn_spSkin(*_poTemplate, szSuffix, _poData));
    if (_iRow >= 0)
        _roSelection.m_oRangMap[_poTemplate->m_szName] = ui32x(_iRow);
}

// Points of a road along x from the origin: straight for _fStraight, then a circular bend of
// the radius turning by _fAngle (positive: to the left), then straight for _fAfter; every
// point climbs by _fGrade × its horizontal distance.
inline std::vector<NiPoint3> fn_vecRoad(f32x _fStraight, f32x _fRadius = 0.0f, f32x _fAngle = 0.0f, f32x _fAfter = 0.0f,
                                        f32x _fGrade = 0.0f)
{
    std::vector<NiPoint3> vec;
    f32x fDistance = 0.0f;
    NiPoint3 kPoint(0, 0, 0);
    f32x fHeading = 0.0f;
    auto fn_vPush = [&]() { vec.push_back(NiPoint3(kPoint.x, kPoint.y, fDistance * _fGrade)); };
    fn_vPush();
    for (f32x s = 1.0f; s <= _fStraight + 0.001f; s += 1.0f)
    {
        kPoint.x += 1.0f;
        fDistance += 1.0f;
        fn_vPush();
    }
    if (_fRadius > 0.0f)
    {
        const i32x iSteps = std::max(2, i32x(std::fabs(_fAngle) * _fRadius));
        const f32x fStep = _fAngle / f32x(iSteps);
        const f32x fChord = 2.0f * _fRadius * std::sin(std::fabs(fStep) / 2.0f);
        for (i32x i = 0; i < iSteps; i++)
        {
            const f32x fMid = fHeading + fStep / 2.0f;
            kPoint.x += fChord * std::cos(fMid);
            kPoint.y += fChord * std::sin(fMid);
            fHeading += fStep;
            fDistance += fChord;
            fn_vPush();
        }
    }
    for (f32x s = 1.0f; s <= _fAfter + 0.001f; s += 1.0f)
    {
        kPoint.x += std::cos(fHeading);
        kPoint.y += std::sin(fHeading);
        fDistance += 1.0f;
        fn_vPush();
    }
    return vec;
}

// The same road moved sideways by _fLateral (positive: to the left), flat.
inline std::vector<NiPoint3> fn_vecOffset(const std::vector<NiPoint3> &_rvec, f32x _fLateral)
{
    std::vector<NiPoint3> vecOut;
    for (size_t i = 0; i < _rvec.size(); i++)
    {
        const NiPoint3 &rkA = _rvec[i == 0 ? 0 : i - 1];
        const NiPoint3 &rkB = _rvec[i + 1 < _rvec.size() ? i + 1 : i];
        NiPoint3 kT(rkB.x - rkA.x, rkB.y - rkA.y, 0.0f);
        kT.Unitize();
        vecOut.push_back(NiPoint3(_rvec[i].x - kT.y * _fLateral, _rvec[i].y + kT.x * _fLateral, 0.0f));
    }
    return vecOut;
}

inline std::vector<NiPoint3> fn_vecFlat(const std::vector<NiPoint3> &_rvec)
{
    return fn_vecOffset(_rvec, 0.0f);
}

// A section's four splines: profile (with the heights), centre, left and right edges.
struct SSection
{
    explicit SSection(const std::vector<NiPoint3> &_rvecRoad, f32x _fWidth = 9.0f)
        : m_oProfile(3, 0.0f, _rvecRoad), m_oCentre(3, 0.0f, fn_vecFlat(_rvecRoad)),
          m_oLeft(3, 0.0f, fn_vecOffset(_rvecRoad, _fWidth / 2.0f)), m_oRight(3, 0.0f, fn_vecOffset(_rvecRoad, -_fWidth / 2.0f))
    {
    }
    CRoadSpline m_oProfile;
    CRoadSpline m_oCentre;
    CRoadSpline m_oLeft;
    CRoadSpline m_oRight;
};

// A flat landscape of the given height over [-1000, 1000]².
inline std::unique_ptr<Landscape> fn_poFlatLandscape(f32x _fHeight)
{
    auto poLandscape = std::make_unique<Landscape>(nullptr, 0);
    poLandscape->Regen_terrain(-1000.0f, -1000.0f, 0.0f, 1000.0f, 1000.0f, 1000.0f, 25.0f, 150, 0);
    for (i32x x = 0; x < poLandscape->m_iNumVertsX; ++x)
        for (i32x y = 0; y < poLandscape->m_iNumVertsY; ++y)
            poLandscape->fnSetHeight(x, y, _fHeight);
    return poLandscape;
}

// Every module generator made as a stage build makes them, the field's at a set tick.
class BorderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        fn_vAssertResetSites();
        fn_vReadStageBuilderConfigText("", 0);
        Plat_fn_vSrand(1);
        Plat_fn_vSetTimeGetTime(1000);
        RoadBorderObject::s_fn_vCreateRandom();
        RoadBorderBuilder::s_fn_vCreateRandom();
        RoadBorderIntersectionBuilder::s_fn_vCreateRandom();
        RoadBorderObjectsField::s_fn_vCreateRandom();
        // Clones keep their names so that the tests can tell the placed objects apart.
        NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_EXACT);
    }
    void TearDown() override
    {
        NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_NONE);
        RoadBorderObject::s_fn_vDestroyRandom();
        RoadBorderBuilder::s_fn_vDestroyRandom();
        RoadBorderIntersectionBuilder::s_fn_vDestroyRandom();
        RoadBorderObjectsField::s_fn_vDestroyRandom();
        Plat_fn_vEndTimeGetTimeOverride();
        fn_vReadStageBuilderConfigText("", 0);
    }
    static void s_fn_vAudience(bool _bOn)
    {
        const char szOn[] = "<c><generate border='1' audience='1'/></c>";
        if (_bOn)
            fn_vReadStageBuilderConfigText(szOn, sizeof(szOn) - 1);
        else
            fn_vReadStageBuilderConfigText("", 0);
    }
    // Replaces a module generator by a script; the module deletes it at the end of the test.
    template <class T> static CScriptedRandom *s_fn_poScript(std::vector<f32x> _vecValues)
    {
        T::s_fn_vDestroyRandom();
        auto *poScript = new CScriptedRandom(std::move(_vecValues));
        T::m_poRandom = poScript;
        return poScript;
    }
    template <class F> static ui32x s_fn_uiReports(F _oCall)
    {
        fn_vAssertResetSites();
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        _oCall();
        return fn_uiAssertGetReportCount() - uiBefore;
    }

    RoadBorderData m_oData;
};

// The children the placements moved under a parent, by the name of their skin.
inline std::vector<NiAVObject *> fn_vecPlaced(NiNode *_pkParent, const std::string &_roSkin)
{
    std::vector<NiAVObject *> vec;
    for (ui32x ui = 0; ui < _pkParent->GetSlotCount(); ui++)
        if (NiAVObject *pkChild = _pkParent->GetAt(ui))
            if (pkChild->GetName() && _roSkin + "_marker" == pkChild->GetName())
                vec.push_back(pkChild);
    return vec;
}

// The angle of a rotation about z made by MakeZRotation.
inline f32x fn_fAngle(const NiMatrix3 &_rkRotation)
{
    return std::atan2(_rkRotation.m_pEntry[0][1], _rkRotation.m_pEntry[0][0]);
}

inline f32x fn_fWrap(f32x _fAngle)
{
    while (_fAngle > s_fPi)
        _fAngle -= 2.0f * s_fPi;
    while (_fAngle < -s_fPi)
        _fAngle += 2.0f * s_fPi;
    return _fAngle;
}
} // namespace BorderFixture
