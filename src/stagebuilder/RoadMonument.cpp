// Monuments: ready-made landmark stretches (squares, avenues, a velodrome) placed on a road
// node. The split turns the node into an entry and an exit node half a monument apart with
// their waypoints; the placement loads the monument's blocs and gives its section the road
// edges (from the monument's curve file or straight) and the flat ground band.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiStream.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/BlocManagerStream.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/RoadBlocVariants.h"
#include "stagebuilder/Road.h"
#include "stagebuilder/RoadSpline.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageSceneWalks.h"
#include <tinyxml2.h>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// Row numbers of the special town measurement table, whose columns are the monuments.
// s_fn_fMonument uses them directly as the first index, so they must follow the row order of the
// table.
enum
{
    s_iRowLength = 0,
    s_iRowForward = 1,
    s_iRowBandWidth = 2,
    s_iRowBandCentre = 3,
    s_iRowLateral = 4
};

f32x s_fn_fMonument(i32x _iRow, i32x _iMonument)
{
    // Monument 0 means none. It and an out-of-range index read as 0 in each row, which makes the
    // edge and band builders produce no pairs instead of reading outside the table.
    if (_iMonument <= 0 || _iMonument >= CStageConstant_ESpecialTown_Count)
        return 0.0f;
    return CStageConstant::m_a6_a7_fSpecialTown[_iRow][_iMonument];
}

bool s_fn_bValidMonument(i32x _iMonument)
{
    return _iMonument > 0 && _iMonument < CStageConstant_ESpecialTown_Count;
}

NiPoint3 s_fn_kUnit(const NiPoint3 &_rkV)
{
    const f32x fLength = _rkV.Length();
    // A vector without length stays zero instead of dividing by zero. For two nodes on the same
    // spot fnBuildMonument then gets atan2(0, 0), which is 0, and leaves the monument unrotated.
    return fLength > 0.0f ? _rkV * (1.0f / fLength) : NiPoint3(0.0f, 0.0f, 0.0f);
}

// Numbers with a point whatever the program's locale, for the duration of a read.
class CNumericLocale
{
public:
    CNumericLocale()
    {
        // A null argument only asks for the current locale. The name is copied into a string
        // because the next setlocale call may overwrite the buffer it points to.
        const char *szOld = std::setlocale(LC_NUMERIC, nullptr);
        m_oOld = szOld ? szOld : "C";
        std::setlocale(LC_NUMERIC, "C");
    }
    // The locale belongs to the whole process, so it is put back on each way out of the reading
    // scope, early returns included.
    ~CNumericLocale() { std::setlocale(LC_NUMERIC, m_oOld.c_str()); }

private:
    std::string m_oOld;
};

// The first object of a file, when it is a scene object.
NiAVObjectPtr s_fn_spLoad(const std::string &_roPath)
{
    NiStream kStream;
    kStream.SetTextureTable(new BlocDdsTexturePalette);
    if (!kStream.Load(_roPath.c_str()) || kStream.GetRootObjectCount() == 0)
        return nullptr;
    // The returned smart pointer takes its reference before the stream is destroyed, so the object
    // outlives the stream. A root of another type gives null, just like a failed load.
    return NiDynamicCast<NiAVObject>(kStream.GetRootObjectAt(0));
}

void s_fn_vPairsFromCurve(const std::vector<NiPoint3> &_rvecLeft, const std::vector<NiPoint3> &_rvecRight,
                          std::vector<EdgePair> &_rvecPairs)
{
    for (size_t i = 0; i < _rvecLeft.size() && i < _rvecRight.size(); ++i)
        _rvecPairs.push_back(EdgePair{_rvecLeft[i], _rvecRight[i]});
}
} // namespace

// Works in two passes. The first reads tangents and neighbours by index and only records the new
// nodes; the second changes the point list. Inserting during the first pass would shift the
// indices and let one split alter the tangent and neighbours seen by the next.
void Road::fnSplitMonuments(StageData *_poStage)
{
    if (!_poStage)
        return;
    struct SSplit
    {
        RoadNodePtr m_spEntry;
        RoadNodePtr m_spExit;
        i32x m_iNodeID;
    };
    std::vector<SSplit> vecSplits;
    for (ui32x i = 0; i < m_vecPoints.size(); ++i)
    {
        RoadNode &roNode = *m_vecPoints[i];
        const i32x m = roNode.m_iMonument;
        // Nodes linked to a crossing keep their monument unsplit. The nodes made below carry
        // m_iMonumentIndex and leave m_iMonument at 0, so a second run passes over them.
        if (m == 0 || roNode.m_iIntersectingNode != 0)
            continue;
        if (!s_fn_bValidMonument(m))
            continue;
        const i32x iExpected = CStageConstant::m_a2_a7_iSpecialTownFlag[0][m];
        ZV_ASSERT(m_iRoadType == iExpected,
                  fn_szFormat("expecting %s for monument %s", CStageConstant::m_a7_szRoadTypeName[iExpected],
                              CStageConstant::m_a7_szSpecialTownDisplayName[m]));
        // Without a waypoint the entry and exit have no place on the route: left as it is.
        ZV_ASSERT(roNode.m_iWaypointID != 0, fn_szFormat("monument %s without waypoint",
                                                         CStageConstant::m_a7_szSpecialTownDisplayName[m]));
        if (roNode.m_iWaypointID == 0)
            continue;
        const NiPoint3 p = roNode.m_kPosition;
        const NiPoint3 t = fnGetTangent(i);
        // Half the monument's length on each side of the node: a length of 100 puts the entry 50
        // back along the tangent and the exit 50 ahead.
        const f32x h = s_fn_fMonument(s_iRowLength, m) * 0.5f;
        const NiPoint3 kA = p - t * h, kB = p + t * h;

        const ui32x uiWaypoint = ui32x(roNode.m_iWaypointID);
        CWaypoint *poOld = CWaypoint::s_fn_Find(uiWaypoint);
        // Read now, because the old waypoint is removed further down.
        const bool bCheckpoint = poOld && poOld->fnIsCheckpoint();
        CWaypoint *poA = new CWaypoint();
        poA->fnRegister(CWaypoint::m_oIDManager.s_fn_iGetFreeID());
        poA->fnSetPosition(kA);
        CWaypoint *poB = new CWaypoint();
        poB->fnRegister(CWaypoint::m_oIDManager.s_fn_iGetFreeID());
        poB->fnSetPosition(kB);
        // A is at the entry and B at the exit in road direction. When the route runs against the
        // road it meets B first, so the two swap places in the route while their positions stay.
        const bool bAgainst = fnIsAgainstRoute(_poStage, i32x(roNode.m_ID));
        CWaypoint *poFirst = bAgainst ? poB : poA, *poSecond = bAgainst ? poA : poB;
        // The later of the two in route order keeps a checkpoint the old waypoint was.
        poSecond->fnSetCheckpoint(bCheckpoint);
        // Both insertions name the old waypoint as their reference, so it can only be removed
        // after them.
        _poStage->fnInsertWaypoint(poFirst, uiWaypoint, 0);
        _poStage->fnInsertWaypoint(poSecond, uiWaypoint, 0);
        _poStage->fnRemoveWaypoint(uiWaypoint);

        SSplit oSplit;
        oSplit.m_iNodeID = i32x(roNode.m_ID);
        for (i32x iEnd = 0; iEnd < 2; ++iEnd)
        {
            RoadNodePtr spNode = new RoadNode();
            spNode->fnRegister(RoadNode::s_fn_roGetIDManager().s_fn_iGetFreeID());
            spNode->m_kPosition = iEnd == 0 ? kA : kB;
            spNode->m_iWaypointID = i32x(iEnd == 0 ? poA->m_ID : poB->m_ID);
            spNode->m_iMonumentIndex = m;
            spNode->m_iRoadID = i32x(m_ID);
            // The entry continues the building kind of the node before the monument and the exit
            // that of the node after it. At an end of the road there is no such neighbour and the
            // kind stays 0 from the constructor.
            if (iEnd == 0 && i > 0)
                spNode->m_iBuildingKind = m_vecPoints[i - 1]->m_iBuildingKind;
            if (iEnd == 1 && i + 1 < m_vecPoints.size())
                spNode->m_iBuildingKind = m_vecPoints[i + 1]->m_iBuildingKind;
            (iEnd == 0 ? oSplit.m_spEntry : oSplit.m_spExit) = spNode;
        }
        vecSplits.push_back(oSplit);
    }
    // Both new nodes are placed relative to the old one, looked up by ID since indices move with
    // each insertion. The old node therefore goes last.
    for (SSplit &roSplit : vecSplits)
    {
        fnInsertPoint(roSplit.m_spEntry, roSplit.m_iNodeID, false);
        fnInsertPoint(roSplit.m_spExit, roSplit.m_iNodeID, false);
        fnRemovePoint(roSplit.m_iNodeID);
    }
}

// Looks at m_iMonument, which the nodes made by fnSplitMonuments do not carry, so an end monument
// has to be registered before the split replaces its node.
void Road::fnRegisterEndMonuments(StageData *_poStage) const
{
    if (!_poStage || m_vecPoints.empty())
        return;
    const i32x iCount = i32x(_poStage->fnGetNbWaypoints());
    for (const RoadNodePtr &rspNode : {m_vecPoints.front(), m_vecPoints.back()})
    {
        if (rspNode->m_iMonument == 0 || rspNode->m_iWaypointID == 0)
            continue;
        const i32x iIndex = fn_iFindWaypointIndex(_poStage, rspNode->m_iWaypointID);
        // With a single waypoint index 0 is both first and last, and the start wins. The test for
        // a negative index below matters with no waypoints, where iCount - 1 is -1 and would equal
        // an index of -1.
        if (iIndex == 0)
            _poStage->m_iStartKind = rspNode->m_iMonument;
        else if (iIndex >= 0 && iIndex == iCount - 1)
            _poStage->m_iFinishKind = rspNode->m_iMonument;
    }
}

bool Road::fnReadMonumentCurves(const char *_szFileName, std::vector<EdgePair> &_rvecPairs)
{
    if (!_szFileName)
        return false;
    FILE *poFile = Plat_fn_pfOpen(_szFileName, "rb");
    if (!poFile)
        return false;
    std::string oText;
    char a_cBuffer[4096];
    size_t uiRead;
    // The text is gathered in blocks with its length counted, so the parser needs no closing zero
    // and the file may be of any size.
    while ((uiRead = std::fread(a_cBuffer, 1, sizeof(a_cBuffer), poFile)) > 0)
        oText.append(a_cBuffer, uiRead);
    std::fclose(poFile);
    return fnReadMonumentCurvesText(oText.data(), oText.size(), _szFileName, _rvecPairs);
}

// Accepts exactly two curves with the same number of points, at least three each. Pairs are
// appended only after all checks, so a refused file leaves the caller's list untouched. The file
// name serves the messages only.
bool Road::fnReadMonumentCurvesText(const char *_szText, size_t _uiLength, const char *_szFileName,
                                    std::vector<EdgePair> &_rvecPairs)
{
    // Must live until the last attribute is read, as tinyxml2 converts the numbers in
    // FloatAttribute and not in Parse. Under a locale with a decimal comma, "1.5" could be read as
    // 1.
    CNumericLocale oLocale;
    tinyxml2::XMLDocument oDocument;
    if (!_szText || oDocument.Parse(_szText, _uiLength) != tinyxml2::XML_SUCCESS || !oDocument.RootElement())
        return false;
    std::vector<std::vector<NiPoint3>> vecCurves;
    for (const tinyxml2::XMLElement *poCurve = oDocument.RootElement()->FirstChildElement(); poCurve;
         poCurve = poCurve->NextSiblingElement())
    {
        if (std::string(poCurve->Name()) != "curve")
            continue;
        vecCurves.emplace_back();
        for (const tinyxml2::XMLElement *poPoint = poCurve->FirstChildElement(); poPoint;
             poPoint = poPoint->NextSiblingElement())
        {
            if (std::string(poPoint->Name()) != "point")
                continue;
            // A missing or unreadable coordinate comes back as 0, so it passes the range check
            // below.
            NiPoint3 kPoint(poPoint->FloatAttribute("x"), poPoint->FloatAttribute("y"), poPoint->FloatAttribute("z"));
            // A point the builders cannot place makes the file unusable.
            if (!std::isfinite(kPoint.x) || !std::isfinite(kPoint.y) || !std::isfinite(kPoint.z) ||
                std::fabs(kPoint.x) > ms_fWorldBound || std::fabs(kPoint.y) > ms_fWorldBound ||
                std::fabs(kPoint.z) > ms_fWorldBound)
            {
                ZV_ASSERT(false, fn_szFormat("monument %s has a point out of range", _szFileName));
                return false;
            }
            vecCurves.back().push_back(kPoint);
        }
    }
    if (vecCurves.size() != 2)
    {
        ZV_ASSERT(false, fn_szFormat("monument %s does not have 2 curves", _szFileName));
        return false;
    }
    const std::vector<NiPoint3> &P = vecCurves[0], &Q = vecCurves[1];
    if (P.size() != Q.size())
    {
        ZV_ASSERT(false, fn_szFormat("monument %s does not have symetric curves", _szFileName));
        return false;
    }
    if (P.size() <= 2)
    {
        ZV_ASSERT(false, fn_szFormat("spline too short %s", _szFileName));
        return false;
    }
    // The sign of the cross product tells which curve is on the left, whatever their order in the
    // file. With P going from (0,0) to (0,10) and Q starting at (-5,0), u is (0,10), v is (-5,0)
    // and the result is 50: Q is the left edge. On 0 the file order stands.
    const NiPoint3 u = P[1] - P[0], v = Q[0] - P[0];
    if (u.x * v.y - u.y * v.x > 0.0f)
        s_fn_vPairsFromCurve(Q, P, _rvecPairs);
    else
        s_fn_vPairsFromCurve(P, Q, _rvecPairs);
    return true;
}

void Road::fnResampleMonumentCurves(const std::vector<EdgePair> &_rvecIn, std::vector<EdgePair> &_rvecOut)
{
    std::vector<NiPoint3> vecLeft, vecRight, vecMiddle;
    for (const EdgePair &roPair : _rvecIn)
    {
        vecLeft.push_back(roPair.m_kLeft);
        vecRight.push_back(roPair.m_kRight);
        vecMiddle.push_back((roPair.m_kLeft + roPair.m_kRight) * 0.5f);
    }
    // Three splines share one parameter: the middle one decides where to sample, and left and
    // right are read at the same values. That keeps the two points of a pair opposite each other
    // even where one side of a bend is longer.
    CRoadSpline oLeft(3, 0.0f, vecLeft), oRight(3, 0.0f, vecRight), oMiddle(3, 0.0f, vecMiddle);
    // One sample for every 2 units of the middle line: a length of 60 asks for 30. Below a length
    // of 1 this rounds to 0 and no pairs are added.
    const f32x fSamples = std::round(oMiddle.fnGetLength(0.0f, 1.0f) / 2.0f);
    // A monument is a few hundred metres long; curves far longer come from a broken file.
    ZV_ASSERT(fSamples <= f32x(ms_iMaxMonumentSamples), "monument curves too long");
    // The limits are tested before the cast, since converting a non-finite or far too large float
    // to an integer is undefined. Such a length counts as 0 samples.
    const i32x n = std::isfinite(fSamples) && fSamples <= f32x(ms_iMaxMonumentSamples) ? i32x(fSamples) : 0;
    if (n == 0)
        return;
    std::vector<f32x> vecParameters;
    oMiddle.fnSample(0.0f, 1.0f, n, vecParameters);
    for (f32x t : vecParameters)
    {
        EdgePair oPair;
        oLeft.fnGetPointAt(t, &oPair.m_kLeft);
        oRight.fnGetPointAt(t, &oPair.m_kRight);
        _rvecOut.push_back(oPair);
    }
}

void Road::fnTransformPairs(const NiPoint3 &_rkPosition, const NiPoint3 &_rkDirection, std::vector<EdgePair> &_rvecPairs)
{
    NiMatrix3 kRotate;
    // Pairs are built along +Y around the origin. Passing x first measures the angle from +Y: 0
    // for direction (0,1), a quarter turn for (1,0). Rotation comes before the shift, or the pairs
    // would swing around the world origin.
    kRotate.MakeZRotation(std::atan2(_rkDirection.x, _rkDirection.y));
    for (EdgePair &roPair : _rvecPairs)
    {
        roPair.m_kLeft = kRotate * roPair.m_kLeft + _rkPosition;
        roPair.m_kRight = kRotate * roPair.m_kRight + _rkPosition;
    }
}

void Road::fnStraightMonumentEdges(i32x _iMonument, i32x _iRoadType, std::vector<EdgePair> &_rvecPairs)
{
    const f32x fLength = s_fn_fMonument(s_iRowLength, _iMonument);
    // An unknown road type has width 0, which puts both edges on the centre line.
    const f32x w = _iRoadType >= 0 && _iRoadType < CStageConstant_ERoadType_Count
                       ? CStageConstant::m_a7_fRoadWidth[_iRoadType]
                       : 0.0f;
    const i32x c = i32x(fLength / 2.0f);
    // One pair has no spacing (c - 1 is 0): nothing then.
    if (c == 1)
        return;
    for (i32x i = 0; i < c; ++i)
    {
        // Dividing by c - 1 puts the first and last pair exactly on the two ends. A length of 10
        // gives c = 5 and y = -5, -2.5, 0, 2.5, 5. With c = 0 the loop does not run.
        const f32x y = fLength * f32x(i) / f32x(c - 1) - fLength / 2.0f;
        _rvecPairs.push_back(EdgePair{NiPoint3(-w / 2.0f, y, 0.0f), NiPoint3(w / 2.0f, y, 0.0f)});
    }
}

void Road::fnMonumentBand(i32x _iMonument, std::vector<EdgePair> &_rvecPairs)
{
    const f32x b = s_fn_fMonument(s_iRowBandWidth, _iMonument);
    if (b == 0.0f)
        return;
    const f32x fLength = s_fn_fMonument(s_iRowLength, _iMonument);
    // The band reaches 0.1 past both ends of the monument.
    const f32x H = fLength / 2.0f + 0.1f;
    const f32x c = s_fn_fMonument(s_iRowBandCentre, _iMonument);
    const i32x j = i32x(fLength * 0.1f);
    for (i32x i = 0; i <= j; ++i)
    {
        // Runs from +H down to -H, the opposite way to the straight road edges. A length of 100
        // gives j = 10, so 11 pairs from 50.1 to -50.1 in steps of 10.02. Below a length of 10, j
        // is 0 and the guard avoids a division by zero, leaving one pair at +H.
        const f32x f = j > 0 ? f32x(i) / f32x(j) : 0.0f;
        const f32x y = H - 2.0f * f * H;
        _rvecPairs.push_back(EdgePair{NiPoint3(c - b / 2.0f, y, 0.0f), NiPoint3(c + b / 2.0f, y, 0.0f)});
    }
}

bool Road::fnBuildMonument(StageData *_poStage, BlocManager *_poBlocs, ui32x _uiFirst, ui32x _uiLast,
                           const std::vector<NiPoint3> &_rvecProfile, RoadBuilder *_poBuilder)
{
    std::vector<EdgePair> vecEdges, vecBand;
    if (!fnBuildMonument(_poStage, _poBlocs, _uiFirst, _uiLast, _rvecProfile, vecEdges, vecBand))
        return false;
    if (_poBuilder)
    {
        // Mind the names: the ground band goes into m_vecRoadEdgeSamples, and the road edges into
        // m_vecCarriagewayEdges. On failure the builder keeps what it had.
        _poBuilder->m_vecRoadEdgeSamples = vecBand;
        _poBuilder->m_vecCarriagewayEdges = vecEdges;
    }
    return true;
}

// Returns false before anything is placed or either output list is cleared when an index, the
// monument or its main bloc is not usable. The road, border and city blocs are optional and simply
// left out if they do not load.
bool Road::fnBuildMonument(StageData *_poStage, BlocManager *, ui32x _uiFirst, ui32x _uiLast,
                           const std::vector<NiPoint3> &_rvecProfile, std::vector<EdgePair> &_rvecRoadEdges,
                           std::vector<EdgePair> &_rvecBand)
{
    if (!_poStage || _uiFirst >= m_vecPoints.size() || _uiLast >= m_vecPoints.size())
        return false;
    const RoadNode &roEntry = *m_vecPoints[_uiFirst], &roExit = *m_vecPoints[_uiLast];
    // Set by fnSplitMonuments on the entry and exit nodes; a node that was not split has 0 here
    // and is refused.
    const i32x m = roEntry.m_iMonumentIndex;
    if (!s_fn_bValidMonument(m))
        return false;
    const std::string oName = CStageConstant::m_a7_szSpecialTownFileName[m];
    const std::string oBase = fn_GetBasePath().c_str();

    // 1. The blocs.
    NiAVObjectPtr spMonument = s_fn_spLoad(oBase + "Blocs\\Monuments\\" + oName + "\\" + oName + ".nif");
    if (!spMonument)
        return false;
    NiAVObjectPtr spRoad = s_fn_spLoad(oBase + "Blocs\\Roads\\" + oName + "_ROAD.nif");
    NiAVObjectPtr spBorders = s_fn_spLoad(oBase + "Blocs\\Borders\\" + oName + "_BORDERS.nif");
    NiAVObjectPtr spCity;
    if (fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_City) != 0)
    {
        const std::string oRegion = _poStage->m_szKit.Length() ? _poStage->m_szKit.c_str() : "Center";
        spCity = s_fn_spLoad(oBase + "Blocs\\Cities\\" + oRegion + "\\" + oName + "_CITY.nif");
    }

    // 2. The monument node.
    fn_vWalkNodes(spMonument, fn_bParseUserProperties);
    fn_vFlattenNode(spMonument);
    spMonument->SetName(oName.c_str());

    // 3. The frame.
    NiPoint3 kCentre = (roEntry.m_kPosition + roExit.m_kPosition) * 0.5f;
    // With a profile, the height comes from the mean of its two ends instead of the nodes' own
    // heights.
    if (!_rvecProfile.empty())
        kCentre.z = (_rvecProfile.front().z + _rvecProfile.back().z) * 0.5f;
    NiPoint3 E = roExit.m_kPosition - roEntry.m_kPosition;
    // Only the heading counts: a height difference between entry and exit must not shorten the
    // horizontal unit vector or tilt the monument.
    E.z = 0.0f;
    E = s_fn_kUnit(E);
    NiMatrix3 kRotate;
    kRotate.MakeZRotation(std::atan2(E.x, E.y));
    // E turned a quarter to the right: for E = (0,1), N is (1,0).
    const NiPoint3 N(E.y, -E.x, 0.0f);
    // The point at (lateral, forward) in the monument's own model has to land on kCentre, so the
    // rotated offsets are taken off the centre.
    const NiPoint3 kOrigin =
        kCentre - E * s_fn_fMonument(s_iRowForward, m) - N * s_fn_fMonument(s_iRowLateral, m);

    // 4. Placed under the city and village streets.
    RoadBuildSite *poSite = fn_poGetRoadBuildSite();
    NiNode *pkGroup = poSite ? poSite->fnGetGroup(4) : nullptr;
    // Gives each bloc the same rotation and origin, so pieces modelled in one frame fit together.
    // Without a build site they are placed but not attached to a group.
    auto fnPlace = [&](NiAVObject *_pkBloc) {
        _pkBloc->SetRotate(kRotate);
        _pkBloc->SetTranslate(kOrigin);
        _pkBloc->Update(0.0f, false);
        if (pkGroup)
            pkGroup->AttachChild(_pkBloc);
    };
    fnPlace(spMonument);
    _poStage->fnAddNodeToOptimize(spMonument);
    for (NiAVObject *pkBloc : {spRoad.GetRaw(), spBorders.GetRaw(), spCity.GetRaw()})
    {
        if (!pkBloc)
            continue;
        fn_vFlattenNode(pkBloc);
        // Only the road bloc gets the road textures, and only for monuments flagged in row 1 of
        // the table.
        if (pkBloc == spRoad.GetRaw() && CStageConstant::m_a2_a7_iSpecialTownFlag[1][m] != 0)
            fn_vSetupRoadBlocTextures(pkBloc, true, true, true, true, true, true);
        fnPlace(pkBloc);
    }

    // 5. Its landscape material.
    fn_vRegisterLandscapeMaterialNodes(spMonument, _poStage);

    // 6. The road edges: the curve file's, or straight.
    const f32x fForward = s_fn_fMonument(s_iRowForward, m), fLateral = s_fn_fMonument(s_iRowLateral, m);
    std::vector<EdgePair> vecCurves;
    _rvecRoadEdges.clear();
    // Any refusal of the curve file, missing file included, falls back to straight edges. A file
    // that is accepted but resamples to nothing leaves the edges empty.
    if (fnReadMonumentCurves((oBase + "Blocs\\Monuments\\" + oName + "\\" + oName + ".xml").c_str(), vecCurves))
    {
        fnResampleMonumentCurves(vecCurves, _rvecRoadEdges);
        // Curve points are in the model's frame, so they lose the same offsets as the blocs; with
        // the transform around kCentre below they line up with the placed model. Straight edges
        // are already centred and need no shift.
        for (EdgePair &roPair : _rvecRoadEdges)
            for (NiPoint3 *pkPoint : {&roPair.m_kLeft, &roPair.m_kRight})
                pkPoint->x -= fLateral, pkPoint->y -= fForward;
    }
    else
        fnStraightMonumentEdges(m, m_iRoadType, _rvecRoadEdges);
    fnTransformPairs(kCentre, E, _rvecRoadEdges);

    // 7. The ground band.
    _rvecBand.clear();
    fnMonumentBand(m, _rvecBand);
    fnTransformPairs(kCentre, E, _rvecBand);
    return true;
}

void fn_vRegisterLandscapeMaterialNodes(NiAVObject *_pkObject, StageData *_poStage)
{
    if (!_pkObject || !_poStage)
        return;
    fn_vWalkNodes(_pkObject, [_poStage](NiAVObject *_pkNode) -> i32x {
        if (NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkNode))
        {
            NiProperty *pkMaterial = pkGeometry->GetProperty(NiProperty::MATERIAL);
            // The material name must match exactly. Geometry without a material, or with an
            // unnamed one, is passed over.
            if (pkMaterial && pkMaterial->GetName() && std::string(pkMaterial->GetName()) == "__Landscape")
                _poStage->m_setLandscapeGeometry.insert(pkGeometry);
        }
        return 1;
    });
}
