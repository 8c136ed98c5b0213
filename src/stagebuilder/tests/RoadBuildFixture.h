// Road geometry tests: small bloc banks built in code, saved and read back through the
// engine's scene writer and indexed by the bloc library itself, a build site recording the
// groups and border builders, and straight or bent sections with their builders.
#pragma once
#include "basic/Assert.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiStream.h"
#include "stagebuilder/BlocDeformer.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/RoadBuilder.h"
#include "stagebuilder/RoadSpline.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/tests/BlocFixture.h"
#include "stagebuilder/tests/StageFixture.h"
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace RoadBuildFixture
{
// A bloc of the given length (along y) and width (along x) whose one piece is named
// "<_szPiece>", so that the placed pieces tell which bloc they came from.
inline NiNode *fn_pkBloc(const char *_szName, const char *_szPiece, f32x _fLength = 4.0f, f32x _fWidth = 2.0f)
{
    NiNode *pkBloc = BlocFixture::fn_pkNode(_szName);
    const f32x x = _fWidth * 0.5f, y = _fLength * 0.5f;
    NiTriShape *pkShape = BlocFixture::fn_pkShape({NiPoint3(-x, -y, 0), NiPoint3(x, -y, 0), NiPoint3(x, y, 0), NiPoint3(-x, y, 0)});
    pkShape->SetName(_szPiece);
    pkBloc->AttachChild(pkShape);
    return pkBloc;
}

inline void fn_vSetFloat(NiAVObject *_pkBloc, const char *_szName, f32x _fValue)
{
    _pkBloc->RemoveExtraData(_szName);
    _pkBloc->AddExtraDataByKey(_szName, new NiFloatExtraData(_fValue));
}

inline void fn_vSetInteger(NiAVObject *_pkBloc, const char *_szName, i32x _iValue)
{
    _pkBloc->RemoveExtraData(_szName);
    _pkBloc->AddExtraDataByKey(_szName, new NiIntegerExtraData(_iValue));
}

// The names of a node's children, counted.
inline std::map<std::string, i32x> fn_mapChildren(NiNode *_pkNode)
{
    std::map<std::string, i32x> mapNames;
    if (!_pkNode)
        return mapNames;
    for (ui32x i = 0; i < _pkNode->GetSlotCount(); ++i)
        if (NiAVObject *pkChild = _pkNode->GetAt(i))
            mapNames[pkChild->GetName() ? pkChild->GetName() : ""]++;
    return mapNames;
}

inline std::vector<std::string> fn_vecChildNames(NiNode *_pkNode)
{
    std::vector<std::string> vecNames;
    if (_pkNode)
        for (ui32x i = 0; i < _pkNode->GetSlotCount(); ++i)
            if (NiAVObject *pkChild = _pkNode->GetAt(i))
                vecNames.push_back(pkChild->GetName() ? pkChild->GetName() : "");
    return vecNames;
}

// The banks of a small world, written to files by the scene writer and read back.
class CBanks
{
public:
    CBanks()
    {
        NiInit();
        // Names copied by the library's own clones too (the corner variants), so that every
        // placed piece tells where it came from.
        const NiCloningProcess::CopyType eOld = NiCloningProcess::GetDefaultCopyType();
        NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_EXACT);
        m_poBlocs = std::make_unique<BlocManager>(nullptr);
        m_poBlocs->fnIndexRoads(Load(Roads(), "roads.nif"));
        m_poBlocs->fnIndexStreets(Load(Streets("C."), "streets.nif"), m_poBlocs->m_mapStreets, "streets");
        m_poBlocs->fnIndexStreets(Load(Streets("V."), "streets_villages.nif"), m_poBlocs->m_mapVillageStreets,
                                  "village streets");
        m_poBlocs->fnIndexSprints(Load(Sprints(), "sprints.nif"));
        m_poBlocs->fnIndexVillages(Load(Villages(), "villages.nif"));
        for (i32x i = 0; i < 3; ++i)
            m_poBlocs->fnIndexCityFile(i, Load(City(), "city" + std::to_string(i) + ".nif"));
        NiCloningProcess::SetDefaultCopyType(eOld);
    }

    static NiNodePtr Roads()
    {
        NiNodePtr spRoot = BlocFixture::fn_pkNode("roads");
        for (i32x t : {CStageConstant_ERoadType_Nationale, CStageConstant_ERoadType_Speciale})
        {
            NiNode *pkType = BlocFixture::fn_pkNode(CStageConstant::m_a7_szRoadTypeName[t]);
            NiNode *pkMain = BlocFixture::fn_pkNode("main");
            pkMain->AttachChild(fn_pkBloc("loop", "loop#", 40.0f, 9.0f));
            pkMain->AttachChild(fn_pkBloc("loop_High", "loop_High#", 40.0f, 9.0f));
            pkType->AttachChild(pkMain);
            spRoot->AttachChild(pkType);
        }
        NiNode *pkPaved = BlocFixture::fn_pkNode("Pave");
        pkPaved->AttachChild(fn_pkBloc("begin", "pave_begin#", 40.0f, 5.0f));
        pkPaved->AttachChild(fn_pkBloc("loop", "pave_loop#", 40.0f, 5.0f));
        pkPaved->AttachChild(fn_pkBloc("end", "pave_end#", 40.0f, 5.0f));
        spRoot->AttachChild(pkPaved);
        return spRoot;
    }
    // "street" and the corners, their pieces named with the bank's prefix.
    static NiNodePtr Streets(const std::string &_roPrefix)
    {
        NiNodePtr spRoot = BlocFixture::fn_pkNode("streets");
        spRoot->AttachChild(fn_pkBloc("street", (_roPrefix + "street#").c_str()));
        for (const char *szCorner : {"corner45", "corner90", "corner135"})
            spRoot->AttachChild(fn_pkBloc(szCorner, (_roPrefix + szCorner + "#").c_str()));
        return spRoot;
    }
    static NiNodePtr Sprints()
    {
        NiNodePtr spRoot = BlocFixture::fn_pkNode("sprints");
        for (const char *szBloc : {"Depart_1", "DKM_1", "Arrivee_1", "Ban_1", "departCLM_1"})
            spRoot->AttachChild(fn_pkBloc(szBloc, (std::string(szBloc) + "#").c_str(), 2.0f, 10.0f));
        return spRoot;
    }
    // Two village blocs of 20 m and the corners of both variants.
    static NiNodePtr Villages()
    {
        NiNodePtr spRoot = BlocFixture::fn_pkNode("villages");
        for (const char *szBloc : {"village_a", "village_b"})
        {
            NiNode *pkBloc = fn_pkBloc(szBloc, (std::string(szBloc) + "#").c_str(), 20.0f, 10.0f);
            fn_vSetFloat(pkBloc, "width", 20.0f);
            fn_vSetFloat(pkBloc, "length", 32.0f);
            fn_vSetInteger(pkBloc, "slope_max", 50);
            spRoot->AttachChild(pkBloc);
        }
        for (const char *szVariant : {"_primaire", "_secondaire"})
            for (const char *szCorner : {"corner45", "corner90", "corner135"})
            {
                const std::string oName = std::string(szCorner) + szVariant;
                spRoot->AttachChild(fn_pkBloc(oName.c_str(), ("V." + oName + "#").c_str()));
            }
        return spRoot;
    }
    // Buildings of one and two slots, and the corners.
    static NiNodePtr City()
    {
        NiNodePtr spRoot = BlocFixture::fn_pkNode("city");
        spRoot->AttachChild(fn_pkBloc("building1_a", "building1_a#", 6.0f, 8.0f));
        spRoot->AttachChild(fn_pkBloc("building1_b", "building1_b#", 6.0f, 8.0f));
        spRoot->AttachChild(fn_pkBloc("building2_a", "building2_a#", 12.0f, 8.0f));
        for (const char *szCorner : {"corner45", "corner90", "corner135"})
            spRoot->AttachChild(fn_pkBloc(szCorner, ("B." + std::string(szCorner) + "#").c_str()));
        return spRoot;
    }

    NiNodePtr Load(NiNode *_pkRoot, const std::string &_roFile)
    {
        const std::string oPath = m_oFolder.m_fn_oPath(_roFile);
        NiStream kOut;
        kOut.InsertObject(_pkRoot);
        EXPECT_TRUE(kOut.Save(oPath.c_str())) << _roFile;
        NiStream kIn;
        EXPECT_TRUE(kIn.Load(oPath.c_str())) << _roFile;
        if (kIn.GetRootObjectCount() == 0)
            return nullptr;
        return NiDynamicCast<NiNode>(kIn.GetRootObjectAt(0));
    }

    Test_CTempFolder m_oFolder;
    std::unique_ptr<BlocManager> m_poBlocs;
};

// A build site whose groups are plain nodes (all enabled unless switched off) and which keeps
// the border builders it is given.
class CSite : public RoadBuildSite
{
public:
    // The groups hang under a scene root, where the town nodes are looked up.
    CSite() : m_spRoot(BlocFixture::fn_pkNode("root"))
    {
        for (i32x i = 0; i < 8; ++i)
        {
            m_a8_spGroups[i] = BlocFixture::fn_pkNode(("group" + std::to_string(i)).c_str());
            m_a8_bEnabled[i] = true;
            m_spRoot->AttachChild(m_a8_spGroups[i]);
        }
        fn_vSetRoadBuildSite(this);
    }
    ~CSite() override { fn_vSetRoadBuildSite(nullptr); }
    NiNode *fnGetGroup(i32x _iGroup) override
    {
        return _iGroup >= 0 && _iGroup < 8 && m_a8_bEnabled[_iGroup] ? m_a8_spGroups[_iGroup].GetRaw() : nullptr;
    }
    bool fnHasBorderContainer() override { return true; }
    bool fnHasBorderNetwork() override { return true; }
    void fnPrepareNewRoad() override { m_iRoads++; }
    bool fnHasTemplates(i32x _iKind) override { return m_bTemplates || _iKind == 0; }
    bool fnAddBorderBuilder(StageData *, const RoadBuilder_SBorderSetup &_roSetup) override
    {
        if (m_iRoads == 0)
            return false;
        m_vecBorders.push_back(_roSetup);
        return true;
    }

    NiNodePtr m_spRoot;
    NiNodePtr m_a8_spGroups[8];
    bool m_a8_bEnabled[8];
    bool m_bTemplates = true;
    i32x m_iRoads = 0;
    std::vector<RoadBuilder_SBorderSetup> m_vecBorders;
};

// The stage builder's switches for one test, with the module generator fresh from seed 1.
class CSwitches
{
public:
    explicit CSwitches(const std::string &_roGenerate = "city='1' border='1'", const std::string &_roDebug = "")
    {
        const std::string oText = "<StageBuilder><generate " + _roGenerate + "/><debug " + _roDebug + "/></StageBuilder>";
        fn_vReadStageBuilderConfigText(oText.c_str(), oText.size());
        RoadBuilder::s_fn_vDestroyRandom();
        RoadBuilder::s_fn_vCreateRandom();
    }
    ~CSwitches()
    {
        RoadBuilder::s_fn_vDestroyRandom();
        fn_vReadStageBuilderConfigText("<c/>", 4);
    }
};

// A builder over a plan and a flat (or sloped) profile of the plan's length, splines built.
inline RoadBuilderPtr fn_spBuilder(const std::vector<NiPoint3> &_rvecPlan, i32x _iRoadType = 0, f32x _fRise = 0.0f)
{
    RoadBuilderPtr spBuilder = new RoadBuilder();
    spBuilder->m_iRoadType = _iRoadType;
    spBuilder->fnSetPlan(_rvecPlan);
    f32x fLength = 0.0f;
    for (size_t i = 1; i < _rvecPlan.size(); ++i)
        fLength += (_rvecPlan[i] - _rvecPlan[i - 1]).Length();
    spBuilder->fnSetProfile({NiPoint3(0, 0, 0), NiPoint3(0, fLength, _fRise)}, false, false, 0, 0, 0, 0, 0);
    spBuilder->fnBuildSplines();
    return spBuilder;
}

inline RoadBuilderPtr fn_spStraight(f32x _fLength, i32x _iRoadType = 0, f32x _fRise = 0.0f)
{
    return fn_spBuilder({NiPoint3(0, 0, 0), NiPoint3(_fLength, 0, 0)}, _iRoadType, _fRise);
}

inline ui32x fn_uiReportsOf(const std::function<void()> &_oCall)
{
    fn_vAssertResetSites();
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    _oCall();
    return fn_uiAssertGetReportCount() - uiBefore;
}
} // namespace RoadBuildFixture
