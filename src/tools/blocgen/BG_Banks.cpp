// The sample banks and stage assets as scenes: boxes and quads with named materials, the bloc
// names and the extra data the bloc library and the builders read.
#include "tools/blocgen/BG_Blocs.h"
#include "basic/Random.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiProperty.h"
#include "stagebuilder/RoadBuilder.h"
#include "stagebuilder/StageConstant.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const char *const BG_g_szKit = "Center";
const char *const BG_g_aszPodiums[2] = {"Podium_Commun_Small", "Podium_Commun_Large"};
const char *const BG_g_aszIsolatedModels[4] = {"church", "farm", "mill", "tower"};
const char *const BG_g_szNotVerticalModel = "farm";

namespace
{
// Each scene draws from its own generator, so adding a bloc to one bank leaves the others as
// they were.
enum
{
    s_C_uiSaltRoads = 0x100,
    s_C_uiSaltBorders = 0x200,
    s_C_uiSaltAudience = 0x300,
    s_C_uiSaltStreets = 0x400,
    s_C_uiSaltVillageStreets = 0x500,
    s_C_uiSaltSprints = 0x600,
    s_C_uiSaltVillages = 0x700,
    s_C_uiSaltCities = 0x800,
    s_C_uiSaltPodiums = 0x900,
    s_C_uiSaltIsolated = 0xA00
};

std::string fn_oFormat(const char *_szFormat, i32x _iA, i32x _iB = 0)
{
    char a_cBuffer[128];
    std::snprintf(a_cBuffer, sizeof(a_cBuffer), _szFormat, _iA, _iB);
    return a_cBuffer;
}

NiNode *fn_pkNode(const std::string &_roName)
{
    NiNode *pkNode = new NiNode;
    pkNode->SetName(_roName.c_str());
    return pkNode;
}

// The surfaces a player sees along every road keep colours of their own: grey asphalt, an
// earthen verge, grass; the rest keeps the generator's colour.
bool fn_bKnownColour(const std::string &_roMaterial, NiColor &_rkColour)
{
    static const struct
    {
        const char *m_szWord;
        NiColor m_kColour;
    } s_a9_oColours[] = {{"asphalte", NiColor(0.30f, 0.30f, 0.31f)}, {"berge", NiColor(0.52f, 0.46f, 0.34f)},
                         {"transition", NiColor(0.33f, 0.46f, 0.21f)}, {"herbe", NiColor(0.31f, 0.49f, 0.20f)},
                         {"paves", NiColor(0.50f, 0.45f, 0.40f)}, {"barriere", NiColor(0.86f, 0.86f, 0.84f)},
                         {"toit", NiColor(0.58f, 0.24f, 0.16f)}, {"skin", NiColor(0.88f, 0.69f, 0.56f)},
                         {"pierre", NiColor(0.62f, 0.60f, 0.56f)}};
    for (const auto &roEntry : s_a9_oColours)
        if (_roMaterial.find(roEntry.m_szWord) != std::string::npos)
        {
            _rkColour = roEntry.m_kColour;
            return true;
        }
    return false;
}

NiMaterialProperty *fn_pkMaterial(CRandom &_roRandom, const std::string &_roName)
{
    auto *pkMaterial = new NiMaterialProperty;
    pkMaterial->SetName(_roName.c_str());
    // One draw per statement: the order of a call's arguments differs between compilers. The
    // draws are made for every material, so a fixed colour leaves the later draws as they were.
    const f32x fRed = _roRandom.m_fn_fRandRange(0.3f, 1.0f);
    const f32x fGreen = _roRandom.m_fn_fRandRange(0.3f, 1.0f);
    const f32x fBlue = _roRandom.m_fn_fRandRange(0.3f, 1.0f);
    NiColor kColour(fRed, fGreen, fBlue);
    fn_bKnownColour(_roName, kColour);
    pkMaterial->SetDiffuseColor(kColour);
    // Lit from the side away from the sun a surface keeps its own hue, darker.
    pkMaterial->SetAmbientColor(kColour);
    return pkMaterial;
}

// The shape's vertex colours repeat its material's colour: the stage bakes the sun into vertex
// colours and sets the material white, so the colour must live in the vertices too.
NiTriShape *fn_pkShape(CRandom &_roRandom, const std::string &_roName, const std::string &_roMaterial,
                       const std::vector<NiPoint3> &_rvecVertex, const std::vector<NiPoint3> &_rvecNormal,
                       const std::vector<ui16x> &_rvecTriangles)
{
    NiMaterialProperty *pkMaterial = fn_pkMaterial(_roRandom, _roMaterial);
    const ui16x usVertices = ui16x(_rvecVertex.size());
    auto *pkVertex = new NiPoint3[usVertices];
    auto *pkNormal = new NiPoint3[usVertices];
    auto *pkColor = new NiColorA[usVertices];
    const NiColor &rkColour = pkMaterial->GetDiffuseColor();
    for (ui16x i = 0; i < usVertices; i++)
    {
        pkVertex[i] = _rvecVertex[i];
        pkNormal[i] = _rvecNormal[i];
        pkColor[i] = NiColorA(rkColour.r, rkColour.g, rkColour.b, 1.0f);
    }
    auto *pusList = new ui16x[_rvecTriangles.size()];
    std::copy(_rvecTriangles.begin(), _rvecTriangles.end(), pusList);
    NiTriShape *pkShape = new NiTriShape(usVertices, pkVertex, pkNormal, pkColor, nullptr, 0, 0,
                                         ui16x(_rvecTriangles.size() / 3), pusList);
    pkShape->SetName(_roName.c_str());
    pkShape->AttachProperty(pkMaterial);
    return pkShape;
}

// An axis-aligned box from the two corners, added to a shape's lists: four vertices of its own
// per face, so that each face carries its own normal and is lit as a flat side. With a turn,
// the box is then turned by it about the origin.
void fn_vAddBox(std::vector<NiPoint3> &_rvecVertex, std::vector<NiPoint3> &_rvecNormal, std::vector<ui16x> &_rvecTriangles,
                const NiPoint3 &_rkMin, const NiPoint3 &_rkMax, const NiMatrix3 *_pkTurn = nullptr)
{
    // Per face: the outward normal and two edges whose cross product points along it.
    static const f32x s_a6x3_fNormal[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    const NiPoint3 a2_kCorner[2] = {_rkMin, _rkMax};
    for (const auto &roNormal : s_a6x3_fNormal)
    {
        const NiPoint3 kNormal(roNormal[0], roNormal[1], roNormal[2]);
        // The face's fixed axis and the two axes it spans, in right-handed order about the normal.
        const i32x iAxis = roNormal[0] != 0.0f ? 0 : roNormal[1] != 0.0f ? 1 : 2;
        const i32x iU = (iAxis + 1) % 3, iV = (iAxis + 2) % 3;
        const bool bPositive = roNormal[iAxis] > 0.0f;
        const ui16x usFirst = ui16x(_rvecVertex.size());
        for (i32x k = 0; k < 4; k++)
        {
            const bool bU = k == 1 || k == 2, bV = k >= 2;
            f32x a3_f[3];
            a3_f[iAxis] = bPositive ? _rkMax[iAxis] : _rkMin[iAxis];
            a3_f[iU] = a2_kCorner[bU ? 1 : 0][iU];
            a3_f[iV] = a2_kCorner[bV ? 1 : 0][iV];
            const NiPoint3 kVertex(a3_f[0], a3_f[1], a3_f[2]);
            _rvecVertex.push_back(_pkTurn ? *_pkTurn * kVertex : kVertex);
            _rvecNormal.push_back(_pkTurn ? *_pkTurn * kNormal : kNormal);
        }
        // (u, v) runs counter-clockwise seen from the positive axis; the other face turns back.
        static const ui16x s_a6_usFront[6] = {0, 1, 2, 0, 2, 3}, s_a6_usBack[6] = {0, 2, 1, 0, 3, 2};
        for (ui16x us : bPositive ? s_a6_usFront : s_a6_usBack)
            _rvecTriangles.push_back(ui16x(usFirst + us));
    }
}

NiTriShape *fn_pkBox(CRandom &_roRandom, const std::string &_roName, const NiPoint3 &_rkMin, const NiPoint3 &_rkMax,
                     const std::string &_roMaterial)
{
    std::vector<NiPoint3> vecVertex, vecNormal;
    std::vector<ui16x> vecTriangles;
    fn_vAddBox(vecVertex, vecNormal, vecTriangles, _rkMin, _rkMax);
    return fn_pkShape(_roRandom, _roName, _roMaterial, vecVertex, vecNormal, vecTriangles);
}

// A vertical quad of four vertices in the x-z plane, facing -y: an advertising surface.
NiTriShape *fn_pkQuad(CRandom &_roRandom, const std::string &_roName, const NiPoint3 &_rkOrigin, f32x _fWidth,
                      f32x _fHeight)
{
    const std::vector<NiPoint3> vecVertex = {_rkOrigin, _rkOrigin + NiPoint3(_fWidth, 0.0f, 0.0f),
                                             _rkOrigin + NiPoint3(_fWidth, 0.0f, _fHeight),
                                             _rkOrigin + NiPoint3(0.0f, 0.0f, _fHeight)};
    const std::vector<NiPoint3> vecNormal(4, NiPoint3(0.0f, -1.0f, 0.0f));
    return fn_pkShape(_roRandom, _roName, "advert", vecVertex, vecNormal, {0, 1, 2, 0, 2, 3});
}

// A vertical panel in the y-z plane of a barrier, facing +x or -x.
NiTriShape *fn_pkPanel(CRandom &_roRandom, const std::string &_roName, const NiPoint3 &_rkOrigin, f32x _fWidth,
                       f32x _fHeight, bool _bFacingPlusX)
{
    const NiPoint3 kAlong(0.0f, _fWidth, 0.0f), kUp(0.0f, 0.0f, _fHeight);
    const std::vector<NiPoint3> vecVertex = {_rkOrigin, _rkOrigin + kAlong, _rkOrigin + kAlong + kUp, _rkOrigin + kUp};
    const std::vector<NiPoint3> vecNormal(4, NiPoint3(_bFacingPlusX ? 1.0f : -1.0f, 0.0f, 0.0f));
    if (_bFacingPlusX)
        return fn_pkShape(_roRandom, _roName, "advert", vecVertex, vecNormal, {0, 1, 2, 0, 2, 3});
    return fn_pkShape(_roRandom, _roName, "advert", vecVertex, vecNormal, {0, 2, 1, 0, 3, 2});
}

// A surface along y, from -length/2 to +length/2 in as many rows as the road's edge samples of
// the bloc, with the cross profile (x rising, z) at every row: it bends with the road.
NiTriShape *fn_pkStrip(CRandom &_roRandom, const std::string &_roName, const std::string &_roMaterial,
                       const std::vector<NiPoint2> &_rvecProfile, f32x _fLength, i32x _iRows)
{
    const size_t uiAcross = _rvecProfile.size();
    // Each profile point's normal: the mean of the normals of the slopes beside it.
    std::vector<NiPoint3> vecAcrossNormal(uiAcross, NiPoint3(0.0f, 0.0f, 0.0f));
    for (size_t k = 0; k + 1 < uiAcross; k++)
    {
        NiPoint3 kSlope(-(_rvecProfile[k + 1].y - _rvecProfile[k].y), 0.0f, _rvecProfile[k + 1].x - _rvecProfile[k].x);
        kSlope.Unitize();
        vecAcrossNormal[k] += kSlope;
        vecAcrossNormal[k + 1] += kSlope;
    }
    for (NiPoint3 &rkNormal : vecAcrossNormal)
        rkNormal.Unitize();
    std::vector<NiPoint3> vecVertex, vecNormal;
    std::vector<ui16x> vecTriangles;
    for (i32x r = 0; r <= _iRows; r++)
    {
        const f32x y = _fLength * (f32x(r) / f32x(_iRows) - 0.5f);
        for (size_t k = 0; k < uiAcross; k++)
        {
            vecVertex.emplace_back(_rvecProfile[k].x, y, _rvecProfile[k].y);
            vecNormal.push_back(vecAcrossNormal[k]);
        }
    }
    for (i32x r = 0; r < _iRows; r++)
        for (size_t k = 0; k + 1 < uiAcross; k++)
        {
            const ui16x a = ui16x(size_t(r) * uiAcross + k), b = ui16x(a + 1), c = ui16x(a + uiAcross), d = ui16x(c + 1);
            for (ui16x us : {a, b, d, a, d, c})
                vecTriangles.push_back(us);
        }
    return fn_pkShape(_roRandom, _roName, _roMaterial, vecVertex, vecNormal, vecTriangles);
}

void fn_vSetString(NiAVObject *_pkObject, const char *_szName, const std::string &_roValue)
{
    _pkObject->AddExtraDataByKey(_szName, new NiStringExtraData(_roValue.c_str()));
}

// The exporter's form: user properties as one text, read by the bloc library.
void fn_vSetUserProperties(NiAVObject *_pkObject, const std::string &_roText)
{
    fn_vSetString(_pkObject, "UserPropBuffer", _roText);
}

// A marker node placed along a bloc: a spectator or a tree.
NiNode *fn_pkInstance(const std::string &_roName, const std::string &_roText, const NiPoint3 &_rkAt)
{
    NiNode *pkNode = fn_pkNode(_roName);
    pkNode->SetTranslate(_rkAt);
    fn_vSetString(pkNode, "instance", _roText);
    return pkNode;
}

const char *fn_szRoadPrefix(i32x _iRoadType)
{
    return CStageConstant::m_a5_szRoadTypePrefix[_iRoadType < CStageConstant_ERoadPrefix_Count ? _iRoadType
                                                                                              : CStageConstant_ERoadPrefix_S2];
}

// How far the road surface stands above the altitude the terrain takes beside the road: the
// asphalt never shares a plane with the ground, and the banks slope down into it.
const f32x s_C_fRoadLift = 0.15f;
// The depth a bank reaches at its outer edge, under the ground beside the road.
const f32x s_C_fBankFoot = -0.5f;

// A road bloc of the nominal length along y, centred on the origin as the deformer lays it:
// the carriageway's asphalt, a bank on each side from the asphalt's edge over the corridor's
// edge down into the ground, and the transitions beyond, each in as many rows as the road's
// edge samples so that the surface follows the bends and the profile.
NiNode *fn_pkRoadPiece(CRandom &_roRandom, const char *_szName, const char *_szPrefix, f32x _fCarriageway,
                       f32x _fCorridor, i32x _iRows)
{
    const std::string oPrefix = _szPrefix;
    const f32x fLength = RoadBuilder::ms_fRoadBlocLength;
    const f32x a = _fCarriageway * 0.5f, c = std::max(_fCorridor * 0.5f, a + 0.5f);
    const f32x fBank = _roRandom.m_fn_fRandRange(2.0f, 4.0f);
    const f32x fEdge = s_C_fRoadLift * 0.6f, fOuter = c + fBank;
    NiNode *pkPiece = fn_pkNode(_szName);
    pkPiece->AttachChild(fn_pkStrip(_roRandom, "asphalte", oPrefix + "asphalte",
                                    {NiPoint2(-a, s_C_fRoadLift), NiPoint2(a, s_C_fRoadLift)}, fLength, _iRows));
    pkPiece->AttachChild(fn_pkStrip(_roRandom, "berge_ga", oPrefix + "berge_ga",
                                    {NiPoint2(-fOuter, s_C_fBankFoot), NiPoint2(-c, fEdge), NiPoint2(-a, s_C_fRoadLift)},
                                    fLength, _iRows));
    pkPiece->AttachChild(fn_pkStrip(_roRandom, "berge_dr", oPrefix + "berge_dr",
                                    {NiPoint2(a, s_C_fRoadLift), NiPoint2(c, fEdge), NiPoint2(fOuter, s_C_fBankFoot)},
                                    fLength, _iRows));
    pkPiece->AttachChild(fn_pkStrip(_roRandom, "transition_ga", oPrefix + "transition",
                                    {NiPoint2(-fOuter - 1.0f, s_C_fBankFoot - 0.2f), NiPoint2(-fOuter, s_C_fBankFoot)},
                                    fLength, _iRows));
    pkPiece->AttachChild(fn_pkStrip(_roRandom, "transition_dr", oPrefix + "transition",
                                    {NiPoint2(fOuter, s_C_fBankFoot), NiPoint2(fOuter + 1.0f, s_C_fBankFoot - 0.2f)},
                                    fLength, _iRows));
    return pkPiece;
}

// A street bloc: a stretch of pavement of the street bloc's length, from the road's edge
// (x = 0, overlapping it a little) outwards to -x, raised like a kerb.
NiNode *fn_pkStreetPiece(CRandom &_roRandom, const char *_szName, f32x _fWidth)
{
    const f32x fHalf = CStageConstant::m_a3_fRoadBlocLength[1] * 0.5f;
    NiNode *pkPiece = fn_pkNode(_szName);
    pkPiece->AttachChild(fn_pkBox(_roRandom, "trottoir", NiPoint3(-_fWidth, -fHalf, s_C_fBankFoot),
                                  NiPoint3(0.3f, fHalf, s_C_fRoadLift + 0.12f), "L_paves"));
    return pkPiece;
}

// A building of the given footprint and height, its "building" node holding the walls. The
// corner goes into the walls, not the node: the bloc library sets a bloc's own translation to
// the origin when it flattens the bloc.
NiNode *fn_pkBuilding(CRandom &_roRandom, const std::string &_roName, const NiPoint3 &_rkAt, f32x _fWidth,
                      f32x _fDepth, f32x _fHeight)
{
    NiNode *pkBuilding = fn_pkNode(_roName);
    pkBuilding->AttachChild(fn_pkBox(_roRandom, "walls", _rkAt, _rkAt + NiPoint3(_fWidth, _fDepth, _fHeight), "facade"));
    pkBuilding->AttachChild(fn_pkBox(_roRandom, "roof", _rkAt + NiPoint3(0.0f, 0.0f, _fHeight),
                                     _rkAt + NiPoint3(_fWidth, _fDepth, _fHeight + 0.3f * _fWidth), "toit"));
    return pkBuilding;
}

// The corners of a street or town bank, two of each angle.
void fn_vAddCorners(CRandom &_roRandom, NiNode *_pkRoot, const char *_szSuffix, f32x _fSize)
{
    static const char *const s_a3_szCorner[3] = {"corner90", "corner45", "corner135"};
    for (const char *szCorner : s_a3_szCorner)
        for (i32x k = 1; k <= 2; k++)
        {
            NiNode *pkCorner = fn_pkNode(std::string(szCorner) + _szSuffix + fn_oFormat("_%d", k));
            pkCorner->AttachChild(fn_pkBuilding(_roRandom, "corner_house", NiPoint3(0.0f, 0.0f, 0.0f), _fSize, _fSize,
                                                _roRandom.m_fn_fRandRange(5.0f, 12.0f)));
            _pkRoot->AttachChild(pkCorner);
        }
}
} // namespace

NiNodePtr BG_fn_spRoadsBank(ui32x _uiSeed)
{
    CRandomUnique oRandom(_uiSeed ^ s_C_uiSaltRoads);
    NiNodePtr spRoot = fn_pkNode("bloc_roads");
    for (i32x t = 0; t < CStageConstant_ERoadType_Count; t++)
    {
        const f32x fWidth = CStageConstant::m_a7_fRoadWidth[t] > 0.0f ? CStageConstant::m_a7_fRoadWidth[t] : 6.0f;
        const f32x fCorridor = CStageConstant::m_a7_fRoadBlocWidth[t];
        NiNode *pkType = fn_pkNode(CStageConstant::m_a7_szRoadTypeName[t]);
        NiNode *pkMain = fn_pkNode("main");
        // "loop" for straight stretches, "loop_High" with finer rows for the bends.
        pkMain->AttachChild(fn_pkRoadPiece(oRandom, "loop", fn_szRoadPrefix(t), fWidth, fCorridor,
                                           RoadBuilder::ms_iStraightRows));
        pkMain->AttachChild(fn_pkRoadPiece(oRandom, "loop_High", fn_szRoadPrefix(t), fWidth, fCorridor,
                                           RoadBuilder::ms_iCurvedRows));
        pkType->AttachChild(pkMain);
        spRoot->AttachChild(pkType);
    }
    NiNode *pkPaved = fn_pkNode("Pave");
    const char *szPavedPrefix = fn_szRoadPrefix(CStageConstant_ERoadType_Speciale);
    for (const char *szPiece : {"begin", "loop", "end"})
        pkPaved->AttachChild(fn_pkRoadPiece(oRandom, szPiece, szPavedPrefix,
                                            CStageConstant::m_a7_fRoadWidth[CStageConstant_ERoadType_Speciale],
                                            CStageConstant::m_a7_fRoadBlocWidth[CStageConstant_ERoadType_Speciale],
                                            RoadBuilder::ms_iCurvedRows));
    spRoot->AttachChild(pkPaved);
    for (i32x t = 0; t < CStageConstant_ERoadType_Count; t++)
        for (i32x u = t; u < CStageConstant_ERoadType_Count; u++)
        {
            std::string oName = std::string("intersection_") + CStageConstant::m_a7_szRoadTypeName[t] + "_" +
                                CStageConstant::m_a7_szRoadTypeName[u];
            NiNode *pkCross = fn_pkNode(oName);
            const f32x fSize = oRandom.m_fn_fRandRange(10.0f, 16.0f);
            pkCross->AttachChild(fn_pkBox(oRandom, "crossing", NiPoint3(-fSize, -fSize, s_C_fBankFoot),
                                          NiPoint3(fSize, fSize, s_C_fRoadLift),
                                          std::string(fn_szRoadPrefix(t)) + "asphalte"));
            // The crossing as the road network asks for it by form and direction ("X_W",
            // "T_E", ...), drawn from a generator of their own so that the bank's other pieces
            // keep theirs. The roads stop where the crossing's cross sections lie, half a road
            // bloc from its centre along each arm: the first road (t) runs along y through it,
            // the second (u) along y turned by the direction's eighths of a turn (its code less
            // 3), through it for an X and from the centre out for a T. Each is a strip of its
            // road's corridor width, so that no arm leaves a gap of cut terrain before its road.
            CRandomUnique oForms((_uiSeed ^ s_C_uiSaltRoads) + ui32x(t * CStageConstant_ERoadType_Count + u + 1) * 7919u);
            const f32x fArm = 0.5f * RoadBuilder::ms_fRoadBlocLength;
            const f32x fHalf0 = 0.5f * CStageConstant::m_a7_fRoadBlocWidth[t], fHalf1 = 0.5f * CStageConstant::m_a7_fRoadBlocWidth[u];
            const std::string oAsphalt = std::string(fn_szRoadPrefix(t)) + "asphalte";
            for (const char *szForm : {"X", "T"})
                for (i32x d = 0; d < 7; d++)
                {
                    NiNode *pkForm = fn_pkNode(std::string(szForm) + "_" + CStageConstant::m_a7_szDirection[d]);
                    std::vector<NiPoint3> vecVertex, vecNormal;
                    std::vector<ui16x> vecTriangles;
                    fn_vAddBox(vecVertex, vecNormal, vecTriangles, NiPoint3(-fHalf0, -fArm, s_C_fBankFoot),
                               NiPoint3(fHalf0, fArm, s_C_fRoadLift));
                    NiMatrix3 kTurn;
                    kTurn.MakeZRotation(f32x(d - 3) * 0.25f * f32x(M_PI));
                    fn_vAddBox(vecVertex, vecNormal, vecTriangles, NiPoint3(-fHalf1, szForm[0] == 'X' ? -fArm : 0.0f, s_C_fBankFoot),
                               NiPoint3(fHalf1, fArm, s_C_fRoadLift), &kTurn);
                    pkForm->AttachChild(fn_pkShape(oForms, "crossing", oAsphalt, vecVertex, vecNormal, vecTriangles));
                    pkCross->AttachChild(pkForm);
                }
            spRoot->AttachChild(pkCross);
        }
    return spRoot;
}

NiNodePtr BG_fn_spBordersBank(ui32x _uiSeed)
{
    CRandomUnique oRandom(_uiSeed ^ s_C_uiSaltBorders);
    NiNodePtr spRoot = fn_pkNode("bloc_borders");
    // One barrier per kind of surface, each surface a node named after its zone.
    static const char *const s_a4_szKind[4] = {"Logo", "Banner", "Board", "Panel"};
    for (const char *szKind : s_a4_szKind)
    {
        NiNode *pkBarrier = fn_pkNode(std::string("barrier_") + szKind);
        // A barrier runs along the road (y), one section of the templates' length centred on
        // its pivot; its surfaces share the section, each shown on both faces of the frame.
        std::vector<std::string> vecZones;
        for (i32x z = 0; z < 27; z++)
        {
            const std::string oZone = CStageConstant::m_a27_szAdZone[z];
            if (oZone.compare(oZone.size() - std::strlen(szKind), std::string::npos, szKind) == 0)
                vecZones.push_back(oZone);
        }
        const f32x fSection = 3.5f, fGap = 0.1f;
        const f32x fZone = (fSection - fGap * f32x(vecZones.size() + 1)) / f32x(std::max<size_t>(vecZones.size(), 1));
        f32x fY = -0.5f * fSection + fGap;
        for (const std::string &roZone : vecZones)
        {
            NiNode *pkZone = fn_pkNode(roZone);
            oRandom.m_fn_fRandRange(2.0f, 4.0f); // the width the surfaces once drew
            pkZone->AttachChild(fn_pkPanel(oRandom, roZone, NiPoint3(0.01f, fY, 0.2f), fZone, 1.0f, true));
            pkZone->AttachChild(fn_pkPanel(oRandom, roZone, NiPoint3(-0.11f, fY, 0.2f), fZone, 1.0f, false));
            pkBarrier->AttachChild(pkZone);
            fY += fZone + fGap;
        }
        pkBarrier->AttachChild(fn_pkBox(oRandom, "frame", NiPoint3(-0.1f, -0.5f * fSection, 0.0f),
                                        NiPoint3(0.0f, 0.5f * fSection, 1.3f), "barriere"));
        spRoot->AttachChild(pkBarrier);
    }
    for (i32x k = 1; k <= 2; k++)
    {
        NiNode *pkStand = fn_pkNode(fn_oFormat("spectators_%d", k));
        // The stand's ground lies just under the terrain's surface, never in its plane.
        pkStand->AttachChild(fn_pkBox(oRandom, "ground", NiPoint3(0.0f, 0.0f, -0.3f), NiPoint3(20.0f, 4.0f, -0.05f), "herbe"));
        for (i32x s = 0; s < 10; s++)
            pkStand->AttachChild(fn_pkInstance(fn_oFormat("spectator_%d", s), "spectator",
                                               NiPoint3(2.0f * f32x(s) + oRandom.m_fn_fRandRange(0.0f, 1.0f), 1.0f, 0.0f)));
        spRoot->AttachChild(pkStand);
    }
    static const char *const s_a3_szTree[3] = {"tree::oak", "tree::pine", "tree::poplar"};
    for (i32x k = 0; k < 3; k++)
    {
        NiNode *pkHedge = fn_pkNode(fn_oFormat("trees_%d", k + 1));
        pkHedge->AttachChild(fn_pkBox(oRandom, "ground", NiPoint3(0.0f, 0.0f, -0.3f), NiPoint3(30.0f, 6.0f, -0.05f), "herbe"));
        for (i32x s = 0; s < 4; s++)
            pkHedge->AttachChild(fn_pkInstance(fn_oFormat("tree_%d", s), s_a3_szTree[k],
                                               NiPoint3(7.5f * f32x(s) + oRandom.m_fn_fRandRange(0.0f, 3.0f), 3.0f, 0.0f)));
        spRoot->AttachChild(pkHedge);
    }
    return spRoot;
}

NiNodePtr BG_fn_spAudienceBank(ui32x _uiSeed)
{
    CRandomUnique oRandom(_uiSeed ^ s_C_uiSaltAudience);
    NiNodePtr spRoot = fn_pkNode("audience");
    for (i32x k = 1; k <= 4; k++)
    {
        NiNode *pkSpectator = fn_pkNode(fn_oFormat("spectator_%d", k));
        const f32x fHeight = oRandom.m_fn_fRandRange(1.55f, 1.95f);
        pkSpectator->AttachChild(fn_pkBox(oRandom, "body", NiPoint3(-0.25f, -0.15f, 0.0f), NiPoint3(0.25f, 0.15f, fHeight - 0.25f),
                                          fn_oFormat("clothes_%d", k)));
        pkSpectator->AttachChild(fn_pkBox(oRandom, "head", NiPoint3(-0.1f, -0.1f, fHeight - 0.25f),
                                          NiPoint3(0.1f, 0.1f, fHeight), "skin"));
        spRoot->AttachChild(pkSpectator);
    }
    return spRoot;
}

NiNodePtr BG_fn_spStreetsBank(ui32x _uiSeed, bool _bVillage)
{
    CRandomUnique oRandom(_uiSeed ^ (_bVillage ? s_C_uiSaltVillageStreets : s_C_uiSaltStreets));
    NiNodePtr spRoot = fn_pkNode(_bVillage ? "bloc_streets_villages" : "bloc_streets");
    fn_vAddCorners(oRandom, spRoot, "", _bVillage ? 6.0f : 10.0f);
    for (i32x k = 0; k < 3; k++)
    {
        NiNode *pkStreet = fn_pkNode(k == 0 ? std::string("street") : fn_oFormat("street_%d", k));
        pkStreet->AttachChild(fn_pkStreetPiece(oRandom, "pavement", _bVillage ? 2.5f : 3.5f));
        spRoot->AttachChild(pkStreet);
    }
    return spRoot;
}

NiNodePtr BG_fn_spSprintsBank(ui32x _uiSeed)
{
    CRandomUnique oRandom(_uiSeed ^ s_C_uiSaltSprints);
    NiNodePtr spRoot = fn_pkNode("bloc_sprints");
    struct SSprint
    {
        const char *m_szPrefix;
        i32x m_iCount;
        f32x m_fHeight;
    };
    static const SSprint s_a5_oSprint[5] = {
        {"DKM_", 1, 4.0f}, {"Depart_", 2, 5.0f}, {"Arrivee_", 2, 6.0f}, {"Ban_", 3, 4.5f}, {"departCLM_", 1, 2.0f}};
    for (const SSprint &roSprint : s_a5_oSprint)
        for (i32x k = 1; k <= roSprint.m_iCount; k++)
        {
            NiNode *pkGate = fn_pkNode(roSprint.m_szPrefix + fn_oFormat("%d", k));
            const f32x fSpan = oRandom.m_fn_fRandRange(12.0f, 16.0f);
            pkGate->AttachChild(fn_pkBox(oRandom, "post_ga", NiPoint3(-fSpan * 0.5f - 0.4f, -0.4f, 0.0f),
                                         NiPoint3(-fSpan * 0.5f, 0.4f, roSprint.m_fHeight), "portique"));
            pkGate->AttachChild(fn_pkBox(oRandom, "post_dr", NiPoint3(fSpan * 0.5f, -0.4f, 0.0f),
                                         NiPoint3(fSpan * 0.5f + 0.4f, 0.4f, roSprint.m_fHeight), "portique"));
            NiNode *pkBanner = fn_pkNode(CStageConstant::m_a27_szAdZone[9 + k]);
            pkBanner->AttachChild(fn_pkQuad(oRandom, "banner", NiPoint3(-fSpan * 0.5f, 0.0f, roSprint.m_fHeight - 1.0f),
                                            fSpan, 1.0f));
            pkGate->AttachChild(pkBanner);
            spRoot->AttachChild(pkGate);
        }
    return spRoot;
}

NiNodePtr BG_fn_spVillageBank(ui32x _uiSeed)
{
    CRandomUnique oRandom(_uiSeed ^ s_C_uiSaltVillages);
    NiNodePtr spRoot = fn_pkNode(std::string("bloc_village_") + BG_g_szKit);
    fn_vAddCorners(oRandom, spRoot, "_primaire", 8.0f);
    fn_vAddCorners(oRandom, spRoot, "_secondaire", 6.0f);
    // Deeper buildings tolerate less slope; the last village has none and takes any slope.
    static const f32x s_a6_fDepth[6] = {4.0f, 5.0f, 8.0f, 10.0f, 12.5f, 0.0f};
    for (i32x k = 0; k < 6; k++)
    {
        NiNode *pkVillage = fn_pkNode(fn_oFormat("village_%d", k + 1));
        const f32x fLength = oRandom.m_fn_fRandRange(60.0f, 120.0f);
        std::string oProperties = fn_oFormat("priority = %d\n", k % 5);
        char a_cSize[96];
        std::snprintf(a_cSize, sizeof(a_cSize), "length = %.1f\nwidth = 40.0\n", f64x(fLength));
        oProperties += a_cSize;
        fn_vSetUserProperties(pkVillage, oProperties);
        // The bloc lies where the road builder cuts its footprint: from the road's side (x = 0)
        // "length" metres away (-x), over its "width" centred along the road (y).
        pkVillage->AttachChild(fn_pkBox(oRandom, "square", NiPoint3(-fLength, -20.0f, s_C_fBankFoot),
                                        NiPoint3(0.0f, 20.0f, s_C_fRoadLift), "paves"));
        if (s_a6_fDepth[k] > 0.0f)
            for (i32x b = 0; b < 3; b++)
            {
                NiNode *pkHouse = fn_pkBuilding(oRandom, fn_oFormat("house_%d", b),
                                                NiPoint3(-11.0f, -19.0f + 12.5f * f32x(b), s_C_fRoadLift), 8.0f,
                                                s_a6_fDepth[k] - f32x(b), oRandom.m_fn_fRandRange(5.0f, 9.0f));
                fn_vSetUserProperties(pkHouse, "building");
                pkVillage->AttachChild(pkHouse);
            }
        spRoot->AttachChild(pkVillage);
    }
    return spRoot;
}

NiNodePtr BG_fn_spCityBank(ui32x _uiSeed, i32x _iFile)
{
    CRandomUnique oRandom(_uiSeed ^ (s_C_uiSaltCities + ui32x(_iFile)));
    NiNodePtr spRoot = fn_pkNode(std::string(CStageConstant::m_a3_szTownBlocFile[(_iFile - 1) % 3]) + "_" + BG_g_szKit);
    fn_vAddCorners(oRandom, spRoot, "", 10.0f + 2.0f * f32x(_iFile));
    for (i32x n = 1; n <= 8; n++)
        for (i32x k = 1; k <= 2; k++)
        {
            // n building slots along the road (y, centred), 10 m deep away from it (-x).
            const f32x fAlong = CStageConstant::m_a3_fRoadBlocLength[2] * f32x(n);
            NiNode *pkBuilding = fn_pkBuilding(oRandom, fn_oFormat("building%d_%d", n, k),
                                               NiPoint3(-10.0f, -0.5f * fAlong, 0.0f), 10.0f, fAlong,
                                               oRandom.m_fn_fRandRange(6.0f, 6.0f + 4.0f * f32x(_iFile)));
            fn_vSetUserProperties(pkBuilding, fn_oFormat("priority = %d", i32x(oRandom.m_fn_uiRandRaw() % 5)));
            spRoot->AttachChild(pkBuilding);
        }
    return spRoot;
}

// The ceremony's names in a podium: the rider's dummy on the top step, the two hostesses'
// dummies on the ground in front of it, all facing the audience (-y: the rider model looks
// along its +y, the hostess model along its +x), and six cameras around the front, each
// looking at the top step along minus its first column.
// Nothing here draws from the generator, so the steps keep their colours.
void BG_fn_vAddPodiumCeremony(NiNode *_pkPodium, f32x _fScale)
{
    const NiMatrix3 kHostessFacing(NiPoint3(0.0f, -1.0f, 0.0f), NiPoint3(1.0f, 0.0f, 0.0f), NiPoint3(0.0f, 0.0f, 1.0f));
    const NiMatrix3 kRiderFacing(NiPoint3(-1.0f, 0.0f, 0.0f), NiPoint3(0.0f, -1.0f, 0.0f), NiPoint3(0.0f, 0.0f, 1.0f));
    const NiPoint3 kTop(1.5f * _fScale, 0.5f * _fScale, 1.5f * _fScale);
    struct
    {
        const char *m_szName;
        NiPoint3 m_kAt;
        const NiMatrix3 *m_pkFacing;
    } a3_oDummies[3] = {{"PodiumCyclisteDummy", kTop, &kRiderFacing},
                        {"PodiumHotesseDummy01", NiPoint3(_fScale + 0.1f, -0.6f, 0.0f), &kHostessFacing},
                        {"PodiumHotesseDummy02", NiPoint3(2.0f * _fScale - 0.1f, -0.6f, 0.0f), &kHostessFacing}};
    for (const auto &roDummy : a3_oDummies)
    {
        NiNode *pkDummy = fn_pkNode(roDummy.m_szName);
        pkDummy->SetTranslate(roDummy.m_kAt);
        pkDummy->SetRotate(*roDummy.m_pkFacing);
        _pkPodium->AttachChild(pkDummy);
    }
    // Left to right in front, then higher and further: distance, height and angle from -y.
    static const f32x s_a6x3_fCameras[6][3] = {{6.0f, 1.8f, 0.0f},  {5.0f, 2.0f, -0.5f}, {5.0f, 2.0f, 0.5f},
                                               {9.0f, 3.5f, 0.0f},  {4.0f, 1.2f, -0.9f}, {4.0f, 1.2f, 0.9f}};
    const NiPoint3 kLookAt = kTop + NiPoint3(0.0f, 0.0f, 1.0f);
    for (i32x c = 0; c < 6; c++)
    {
        const f32x fDistance = s_a6x3_fCameras[c][0] * _fScale, fAngle = s_a6x3_fCameras[c][2];
        const NiPoint3 kEye(kTop.x + fDistance * std::sin(fAngle), kTop.y - fDistance * std::cos(fAngle),
                            s_a6x3_fCameras[c][1] * _fScale);
        NiPoint3 kBack = kEye - kLookAt;
        kBack = kBack * (1.0f / std::sqrt(kBack.SqrLength()));
        NiPoint3 kSide = NiPoint3(0.0f, 0.0f, 1.0f).Cross(kBack);
        kSide = kSide * (1.0f / std::sqrt(kSide.SqrLength()));
        NiNode *pkCamera = fn_pkNode(fn_oFormat("PodiumCamera%d", c + 1));
        pkCamera->SetTranslate(kEye);
        pkCamera->SetRotate(NiMatrix3(kBack, kBack.Cross(kSide), kSide * -1.0f));
        _pkPodium->AttachChild(pkCamera);
    }
}

NiNodePtr BG_fn_spPodium(ui32x _uiSeed, i32x _iPodium)
{
    CRandomUnique oRandom(_uiSeed ^ (s_C_uiSaltPodiums + ui32x(_iPodium)));
    NiNodePtr spRoot = fn_pkNode(BG_g_aszPodiums[_iPodium % 2]);
    NiNode *pkPodium = fn_pkNode(CStageConstant::m_szPodiumNode);
    const f32x fScale = _iPodium == 0 ? 1.0f : 1.6f;
    static const f32x s_a3_fStep[3] = {1.0f, 1.5f, 0.7f}; // second, first, third
    for (i32x s = 0; s < 3; s++)
        pkPodium->AttachChild(fn_pkBox(oRandom, fn_oFormat("step_%d", s), NiPoint3(fScale * f32x(s), 0.0f, 0.0f),
                                       NiPoint3(fScale * f32x(s + 1), fScale, fScale * s_a3_fStep[s]), "podium"));
    pkPodium->AttachChild(fn_pkQuad(oRandom, CStageConstant::m_a27_szAdZone[16], NiPoint3(0.0f, fScale + 1.0f, 0.0f),
                                    3.0f * fScale, 2.5f * fScale));
    BG_fn_vAddPodiumCeremony(pkPodium, fScale);
    spRoot->AttachChild(pkPodium);
    return spRoot;
}

NiNodePtr BG_fn_spIsolatedModel(ui32x _uiSeed, i32x _iModel)
{
    CRandomUnique oRandom(_uiSeed ^ (s_C_uiSaltIsolated + ui32x(_iModel)));
    NiNodePtr spRoot = fn_pkNode(BG_g_aszIsolatedModels[_iModel % 4]);
    NiNode *pkPart = fn_pkNode("model");
    pkPart->SetTranslate(NiPoint3(0.0f, 0.0f, 0.5f));
    const f32x fSize = oRandom.m_fn_fRandRange(8.0f, 14.0f);
    pkPart->AttachChild(fn_pkBuilding(oRandom, "body", NiPoint3(-fSize * 0.5f, -fSize * 0.5f, 0.0f), fSize, fSize * 0.7f,
                                      oRandom.m_fn_fRandRange(6.0f, 10.0f)));
    if (_iModel == 0 || _iModel == 3)
        pkPart->AttachChild(fn_pkBox(oRandom, "spire", NiPoint3(-1.5f, -1.5f, 0.0f), NiPoint3(1.5f, 1.5f, 3.0f * fSize), "pierre"));
    spRoot->AttachChild(pkPart);
    return spRoot;
}

NiNodePtr BG_fn_spCone()
{
    // A traffic cone 0.8 high on a 0.3 radius base, its tip on the z axis; the flat colour of
    // a marker, without a random draw. The side and the base have rings of their own, so that
    // each carries its own normals.
    const i32x iSides = 12;
    const f32x fRadius = 0.3f, fHeight = 0.8f;
    NiNodePtr spRoot = fn_pkNode("cone");
    const ui16x usVertices = ui16x(3 * iSides + 1);
    auto *pkVertex = new NiPoint3[usVertices];
    auto *pkNormal = new NiPoint3[usVertices];
    const f32x fStep = 2.0f * 3.14159265f / f32x(iSides);
    // The side's normals lean up by the cone's slope: (h cos, h sin, r) normalised.
    const f32x fSlant = std::sqrt(fHeight * fHeight + fRadius * fRadius);
    for (i32x i = 0; i < iSides; i++)
    {
        const f32x fCos = std::cos(fStep * f32x(i)), fSin = std::sin(fStep * f32x(i));
        pkVertex[i] = pkVertex[iSides + i] = NiPoint3(fRadius * fCos, fRadius * fSin, 0.0f);
        pkNormal[i] = NiPoint3(fHeight * fCos / fSlant, fHeight * fSin / fSlant, fRadius / fSlant);
        pkNormal[iSides + i] = NiPoint3(0.0f, 0.0f, -1.0f);
        // One tip per side, leaning as the side does half-way round.
        const f32x fMidCos = std::cos(fStep * (f32x(i) + 0.5f)), fMidSin = std::sin(fStep * (f32x(i) + 0.5f));
        pkVertex[2 * iSides + i] = NiPoint3(0.0f, 0.0f, fHeight);
        pkNormal[2 * iSides + i] = NiPoint3(fHeight * fMidCos / fSlant, fHeight * fMidSin / fSlant, fRadius / fSlant);
    }
    pkVertex[3 * iSides] = NiPoint3(0.0f, 0.0f, 0.0f);
    pkNormal[3 * iSides] = NiPoint3(0.0f, 0.0f, -1.0f);
    auto *pusList = new ui16x[iSides * 6];
    for (i32x i = 0; i < iSides; i++)
    {
        const ui16x a = ui16x(i), b = ui16x((i + 1) % iSides);
        ui16x *pus = pusList + 6 * i;
        pus[0] = a, pus[1] = b, pus[2] = ui16x(2 * iSides + i);
        pus[3] = ui16x(iSides + b), pus[4] = ui16x(iSides + a), pus[5] = ui16x(3 * iSides);
    }
    auto *pkColor = new NiColorA[usVertices];
    for (ui16x i = 0; i < usVertices; i++)
        pkColor[i] = NiColorA(1.0f, 0.45f, 0.0f, 1.0f);
    NiTriShape *pkShape = new NiTriShape(usVertices, pkVertex, pkNormal, pkColor, nullptr, 0, 0, ui16x(2 * iSides), pusList);
    pkShape->SetName("cone_body");
    auto *pkMaterial = new NiMaterialProperty;
    pkMaterial->SetName("cone");
    pkMaterial->SetDiffuseColor(NiColor(1.0f, 0.45f, 0.0f));
    pkMaterial->SetAmbientColor(NiColor(1.0f, 0.45f, 0.0f));
    pkMaterial->SetEmittance(NiColor(0.4f, 0.18f, 0.0f));
    pkShape->AttachProperty(pkMaterial);
    spRoot->AttachChild(pkShape);
    return spRoot;
}

std::string BG_fn_oIsolatedConfigXml()
{
    return std::string("<IsolatedConfig>\n\t<not_vertical>\n\t\t<") + BG_g_szNotVerticalModel +
           "/>\n\t</not_vertical>\n</IsolatedConfig>\n";
}
