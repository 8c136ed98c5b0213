// The generated geometry as the stage draws it: every shape lit (normals that agree with its
// triangles' winding, colours in its vertices), the road blocs laid over the whole length the
// deformer gives them and raised over the ground they are cut into, and the settlement blocs on
// the side of the road where their footprints are cut.
#include "tools/blocgen/BG_Blocs.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiProperty.h"
#include "stagebuilder/RoadBuilder.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageSceneWalks.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
const ui32x s_uiSeed = BG_DEFAULT_SEED;

// The vertices of a shape in its parents' frame up to _pkRoot (the banks use translations only).
std::vector<NiPoint3> fn_vecPoints(NiGeometry *_pkShape, NiAVObject *_pkRoot)
{
    NiGeometryData *pkData = _pkShape->GetModelData();
    std::vector<NiPoint3> vecPoints(pkData->GetVertices(), pkData->GetVertices() + pkData->GetVertexCount());
    for (NiAVObject *pk = _pkShape; pk && pk != _pkRoot; pk = pk->GetParent())
        for (NiPoint3 &rkPoint : vecPoints)
            rkPoint = rkPoint + pk->GetTranslate();
    return vecPoints;
}

void fn_vForEachShape(NiAVObject *_pkRoot, const std::function<void(NiGeometry *)> &_fnVisit)
{
    fn_vWalkNodes(_pkRoot, [&_fnVisit](NiAVObject *_pkObject) -> i32x {
        if (NiGeometry *pkShape = NiDynamicCast<NiGeometry>(_pkObject))
            _fnVisit(pkShape);
        return 1;
    });
}

struct SScene
{
    std::string m_oName;
    NiNodePtr m_spRoot;
};

std::vector<SScene> fn_vecScenes()
{
    std::vector<SScene> vecScenes = {{"roads", BG_fn_spRoadsBank(s_uiSeed)},
                                     {"borders", BG_fn_spBordersBank(s_uiSeed)},
                                     {"audience", BG_fn_spAudienceBank(s_uiSeed)},
                                     {"streets", BG_fn_spStreetsBank(s_uiSeed, false)},
                                     {"village streets", BG_fn_spStreetsBank(s_uiSeed, true)},
                                     {"sprints", BG_fn_spSprintsBank(s_uiSeed)},
                                     {"villages", BG_fn_spVillageBank(s_uiSeed)},
                                     {"cone", BG_fn_spCone()}};
    for (i32x i = 1; i <= 3; i++)
        vecScenes.push_back({"city " + std::to_string(i), BG_fn_spCityBank(s_uiSeed, i)});
    for (i32x i = 0; i < 2; i++)
        vecScenes.push_back({BG_g_aszPodiums[i], BG_fn_spPodium(s_uiSeed, i)});
    for (i32x i = 0; i < 4; i++)
        vecScenes.push_back({BG_g_aszIsolatedModels[i], BG_fn_spIsolatedModel(s_uiSeed, i)});
    return vecScenes;
}

// A road-type bank's named piece, and one of its shapes by name.
NiNode *fn_pkPiece(NiNode *_pkBank, const char *_szType, const char *_szPiece)
{
    NiNode *pkType = NiDynamicCast<NiNode>(_pkBank->FindByName(_szType));
    return pkType ? NiDynamicCast<NiNode>(pkType->FindByName(_szPiece)) : nullptr;
}

struct SExtent
{
    f32x m_fMinX = FLT_MAX, m_fMaxX = -FLT_MAX, m_fMinY = FLT_MAX, m_fMaxY = -FLT_MAX, m_fMinZ = FLT_MAX,
         m_fMaxZ = -FLT_MAX;
    std::set<f32x> m_setRows;
    void Add(const std::vector<NiPoint3> &_rvecPoints)
    {
        for (const NiPoint3 &rk : _rvecPoints)
        {
            m_fMinX = std::min(m_fMinX, rk.x), m_fMaxX = std::max(m_fMaxX, rk.x);
            m_fMinY = std::min(m_fMinY, rk.y), m_fMaxY = std::max(m_fMaxY, rk.y);
            m_fMinZ = std::min(m_fMinZ, rk.z), m_fMaxZ = std::max(m_fMaxZ, rk.z);
            m_setRows.insert(rk.y);
        }
    }
};

SExtent fn_oExtent(NiNode *_pkPiece, const char *_szShape)
{
    SExtent oExtent;
    NiGeometry *pkShape = NiDynamicCast<NiGeometry>(_pkPiece ? _pkPiece->FindByName(_szShape) : nullptr);
    EXPECT_NE(pkShape, nullptr) << _szShape;
    if (pkShape)
        oExtent.Add(fn_vecPoints(pkShape, _pkPiece));
    return oExtent;
}
} // namespace

TEST(BlocGenGeometry, EveryShapeCarriesNormalsAlongItsWindingAndColoursInItsVertices)
{
    for (const SScene &roScene : fn_vecScenes())
    {
        ui32x uiShapes = 0;
        fn_vForEachShape(roScene.m_spRoot, [&](NiGeometry *_pkShape) {
            ++uiShapes;
            const std::string oWhere = roScene.m_oName + "/" + _pkShape->GetName();
            NiTriShapeData *pkData = NiDynamicCast<NiTriShapeData>(_pkShape->GetModelData());
            ASSERT_NE(pkData, nullptr) << oWhere;
            ASSERT_NE(pkData->GetNormals(), nullptr) << oWhere;
            ASSERT_NE(pkData->GetColors(), nullptr) << oWhere;
            const NiPoint3 *pkVertex = pkData->GetVertices(), *pkNormal = pkData->GetNormals();
            for (ui16x i = 0; i < pkData->GetVertexCount(); i++)
                EXPECT_NEAR(pkNormal[i].Length(), 1.0f, 1e-4f) << oWhere << " vertex " << i;
            // The material's colour lives in the vertices too: the stage's baking whitens it.
            auto *pkMaterial = NiDynamicCast<NiMaterialProperty>(_pkShape->GetProperty(NiProperty::MATERIAL));
            ASSERT_NE(pkMaterial, nullptr) << oWhere;
            const NiColorA &rkColour = pkData->GetColors()[0];
            EXPECT_EQ(rkColour.r, pkMaterial->GetDiffuseColor().r) << oWhere;
            EXPECT_EQ(rkColour.b, pkMaterial->GetDiffuseColor().b) << oWhere;
            // Every corner of a triangle faces the way the triangle turns: lit faces are the
            // faces drawn.
            const ui16x *pusList = pkData->GetTriList();
            for (ui32x t = 0; t < pkData->GetTriangleCount(); t++)
            {
                const ui16x a = pusList[3 * t], b = pusList[3 * t + 1], c = pusList[3 * t + 2];
                const NiPoint3 kFace = (pkVertex[b] - pkVertex[a]).Cross(pkVertex[c] - pkVertex[a]);
                ASSERT_GT(kFace.Length(), 0.0f) << oWhere << " triangle " << t;
                for (ui16x us : {a, b, c})
                    EXPECT_GT(kFace * pkNormal[us], 0.0f) << oWhere << " triangle " << t << " corner " << us;
            }
        });
        EXPECT_GT(uiShapes, 0u) << roScene.m_oName;
    }
}

TEST(BlocGenGeometry, RoadBlocsFillTheirNominalLengthInTheRowsOfTheirEdgesAboveTheGround)
{
    NiNodePtr spRoads = BG_fn_spRoadsBank(s_uiSeed);
    const f32x fHalf = RoadBuilder::ms_fRoadBlocLength * 0.5f;
    struct SCase
    {
        i32x m_iRoadType;
        const char *m_szType, *m_szPiece;
        i32x m_iRows;
    };
    std::vector<SCase> vecCases;
    for (i32x t = 0; t < CStageConstant_ERoadType_Count; t++)
    {
        vecCases.push_back({t, CStageConstant::m_a7_szRoadTypeName[t], "loop", RoadBuilder::ms_iStraightRows});
        vecCases.push_back({t, CStageConstant::m_a7_szRoadTypeName[t], "loop_High", RoadBuilder::ms_iCurvedRows});
    }
    for (const char *szPiece : {"begin", "loop", "end"})
        vecCases.push_back({CStageConstant_ERoadType_Speciale, "Pave", szPiece, RoadBuilder::ms_iCurvedRows});
    for (const SCase &roCase : vecCases)
    {
        const std::string oWhere = std::string(roCase.m_szType) + "/" + roCase.m_szPiece;
        NiNode *pkPiece = roCase.m_szType == std::string("Pave")
                              ? NiDynamicCast<NiNode>(NiDynamicCast<NiNode>(spRoads->FindByName("Pave"))->FindByName(roCase.m_szPiece))
                              : fn_pkPiece(spRoads, roCase.m_szType, roCase.m_szPiece);
        ASSERT_NE(pkPiece, nullptr) << oWhere;
        const f32x fCarriage = CStageConstant::m_a7_fRoadWidth[roCase.m_iRoadType] * 0.5f;
        const f32x fCorridor = CStageConstant::m_a7_fRoadBlocWidth[roCase.m_iRoadType] * 0.5f;
        // The asphalt: the carriageway over the whole nominal length, one row per edge sample,
        // above the altitude the ground takes beside the road.
        const SExtent oAsphalt = fn_oExtent(pkPiece, "asphalte");
        EXPECT_FLOAT_EQ(oAsphalt.m_fMinY, -fHalf) << oWhere;
        EXPECT_FLOAT_EQ(oAsphalt.m_fMaxY, fHalf) << oWhere;
        EXPECT_EQ(oAsphalt.m_setRows.size(), size_t(roCase.m_iRows + 1)) << oWhere;
        EXPECT_FLOAT_EQ(oAsphalt.m_fMinX, -fCarriage) << oWhere;
        EXPECT_FLOAT_EQ(oAsphalt.m_fMaxX, fCarriage) << oWhere;
        EXPECT_GT(oAsphalt.m_fMinZ, 0.05f) << oWhere;
        // Each bank: from the asphalt's edge at its height, over the corridor's edge still
        // above the ground, down under it further out.
        for (const char *szBank : {"berge_ga", "berge_dr"})
        {
            const SExtent oBank = fn_oExtent(pkPiece, szBank);
            const bool bLeft = szBank == std::string("berge_ga");
            EXPECT_FLOAT_EQ(oBank.m_fMinY, -fHalf) << oWhere << szBank;
            EXPECT_FLOAT_EQ(oBank.m_fMaxY, fHalf) << oWhere << szBank;
            EXPECT_FLOAT_EQ(bLeft ? oBank.m_fMaxX : -oBank.m_fMinX, -fCarriage) << oWhere << szBank;
            EXPECT_GT(bLeft ? -oBank.m_fMinX : oBank.m_fMaxX, fCorridor + 1.0f) << oWhere << szBank;
            EXPECT_FLOAT_EQ(oBank.m_fMaxZ, oAsphalt.m_fMinZ) << oWhere << szBank;
            EXPECT_LT(oBank.m_fMinZ, -0.2f) << oWhere << szBank;
        }
    }
    // The crossings stand at the asphalt's height too.
    NiNode *pkCross = NiDynamicCast<NiNode>(spRoads->FindByName("intersection_Nationale_Nationale"));
    ASSERT_NE(pkCross, nullptr);
    const SExtent oCross = fn_oExtent(pkCross, "crossing");
    const SExtent oAsphalt = fn_oExtent(fn_pkPiece(spRoads, "Nationale", "loop"), "asphalte");
    EXPECT_FLOAT_EQ(oCross.m_fMaxZ, oAsphalt.m_fMaxZ);
}

TEST(BlocGenGeometry, SettlementBlocsLieAwayFromTheRoadCentredOnTheirLength)
{
    // City buildings of n slots: 6 m each along the road, on the far side of x = 0.
    for (i32x iFile = 1; iFile <= 3; iFile++)
    {
        NiNodePtr spCity = BG_fn_spCityBank(s_uiSeed, iFile);
        for (i32x n = 1; n <= 8; n++)
        {
            NiAVObject *pkBuilding = spCity->FindByName(("building" + std::to_string(n) + "_1").c_str());
            ASSERT_NE(pkBuilding, nullptr) << iFile << " " << n;
            // The library drops a bloc's own translation when it flattens it: the place is
            // in the shapes.
            EXPECT_EQ(pkBuilding->GetTranslate(), NiPoint3(0.0f, 0.0f, 0.0f)) << iFile << " " << n;
            SExtent oExtent;
            fn_vForEachShape(pkBuilding, [&](NiGeometry *_pkShape) { oExtent.Add(fn_vecPoints(_pkShape, pkBuilding)); });
            EXPECT_FLOAT_EQ(oExtent.m_fMaxX, 0.0f) << iFile << " " << n;
            EXPECT_LT(oExtent.m_fMinX, -5.0f) << iFile << " " << n;
            EXPECT_FLOAT_EQ(oExtent.m_fMinY, -3.0f * f32x(n)) << iFile << " " << n;
            EXPECT_FLOAT_EQ(oExtent.m_fMaxY, 3.0f * f32x(n)) << iFile << " " << n;
        }
    }
    // Village blocs: their square is the footprint the builder cuts, "length" away from the
    // road and "width" along it.
    NiNodePtr spVillages = BG_fn_spVillageBank(s_uiSeed);
    for (i32x k = 1; k <= 6; k++)
    {
        NiNode *pkVillage = NiDynamicCast<NiNode>(spVillages->FindByName(("village_" + std::to_string(k)).c_str()));
        ASSERT_NE(pkVillage, nullptr) << k;
        auto *pkText = NiDynamicCast<NiStringExtraData>(pkVillage->GetExtraData("UserPropBuffer"));
        ASSERT_NE(pkText, nullptr) << k;
        f32x fLength = 0.0f, fWidth = 0.0f;
        const std::string oText = pkText->GetValue();
        ASSERT_EQ(std::sscanf(oText.c_str() + oText.find("length"), "length = %f", &fLength), 1) << oText;
        ASSERT_EQ(std::sscanf(oText.c_str() + oText.find("width"), "width = %f", &fWidth), 1) << oText;
        const SExtent oSquare = fn_oExtent(pkVillage, "square");
        EXPECT_NEAR(oSquare.m_fMinX, -fLength, 0.05f) << k;
        EXPECT_FLOAT_EQ(oSquare.m_fMaxX, 0.0f) << k;
        EXPECT_FLOAT_EQ(oSquare.m_fMinY, -0.5f * fWidth) << k;
        EXPECT_FLOAT_EQ(oSquare.m_fMaxY, 0.5f * fWidth) << k;
        SExtent oHouses;
        fn_vForEachShape(pkVillage, [&](NiGeometry *_pkShape) {
            if (std::string(_pkShape->GetName()) != "square")
                oHouses.Add(fn_vecPoints(_pkShape, pkVillage));
        });
        if (oHouses.m_setRows.empty())
            continue;
        EXPECT_LT(oHouses.m_fMaxX, 0.0f) << k;
        EXPECT_GT(oHouses.m_fMinX, oSquare.m_fMinX) << k;
        EXPECT_GE(oHouses.m_fMinY, oSquare.m_fMinY) << k;
        EXPECT_LE(oHouses.m_fMaxY, oSquare.m_fMaxY) << k;
    }
}

TEST(BlocGenGeometry, BarriersRunAlongTheRoadWithTheirSurfacesOnBothFaces)
{
    NiNodePtr spBorders = BG_fn_spBordersBank(s_uiSeed);
    for (const char *szKind : {"Logo", "Banner", "Board", "Panel"})
    {
        NiNode *pkBarrier = NiDynamicCast<NiNode>(spBorders->FindByName((std::string("barrier_") + szKind).c_str()));
        ASSERT_NE(pkBarrier, nullptr) << szKind;
        SExtent oFrame = fn_oExtent(pkBarrier, "frame");
        // Along y, as the border builder lays its templates' length; thin across.
        EXPECT_FLOAT_EQ(oFrame.m_fMaxY - oFrame.m_fMinY, 3.5f) << szKind;
        EXPECT_LT(oFrame.m_fMaxX - oFrame.m_fMinX, 0.2f) << szKind;
        ui32x a2_uiFacing[2] = {0, 0};
        fn_vForEachShape(pkBarrier, [&](NiGeometry *_pkShape) {
            if (std::string(_pkShape->GetName()).find(szKind) == std::string::npos)
                return;
            SExtent oPanel;
            oPanel.Add(fn_vecPoints(_pkShape, pkBarrier));
            EXPECT_GE(oPanel.m_fMinY, oFrame.m_fMinY) << _pkShape->GetName();
            EXPECT_LE(oPanel.m_fMaxY, oFrame.m_fMaxY) << _pkShape->GetName();
            // Each surface stands off the frame's face it shows on, never in its plane.
            const f32x fNormalX = _pkShape->GetModelData()->GetNormals()[0].x;
            ++a2_uiFacing[fNormalX > 0.0f ? 1 : 0];
            EXPECT_GT(fNormalX > 0.0f ? oPanel.m_fMinX - oFrame.m_fMaxX : oFrame.m_fMinX - oPanel.m_fMaxX, 0.0f)
                << _pkShape->GetName();
        });
        EXPECT_GT(a2_uiFacing[0], 0u) << szKind;
        EXPECT_EQ(a2_uiFacing[0], a2_uiFacing[1]) << szKind;
    }
}
