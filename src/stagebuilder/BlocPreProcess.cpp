// Bank pre-processing: the node walk and its visitors, flattening, corner variants.
#include "stagebuilder/BlocPreProcess.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiOptimize.h"
#include "engine/main/NiProperty.h"
#include "gameframework/GFScene.h"
#include "stagebuilder/StageConstant.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

// Walks a scene tree parent first and hands each object to a visitor, which returns 0 to keep the
// walk out of that object's children. Stamping, measuring, advert naming and flattening are built
// on this walk. Pre-processing a bank names the advert children before it flattens the blocs,
// because flattening moves geometry out from under the nodes that give the names. Corner variants
// work on the finished index instead.
void fn_vWalkNodes(NiAVObject *_pkObject, const tdNodeVisitor &_roVisitor)
{
    if (!_pkObject)
        return;
    // Keeps the object alive if the visitor detaches it from its parent.
    NiAVObjectPtr spHold = _pkObject;
    if (!_roVisitor(_pkObject))
        return;
    NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject);
    if (!pkNode)
        return;
    ui32x uiCount = pkNode->GetSlotCount();
    for (ui32x i = 0; i < uiCount; i++)
    {
        // Goes from the last slot to the first, so 3 slots are visited as 2, 1, 0. The check below
        // skips slots that have gone if a visitor shortened the list.
        ui32x uiChild = uiCount - 1 - i;
        if (uiChild >= pkNode->GetSlotCount())
            continue;
        if (NiAVObject *pkChild = pkNode->GetAt(uiChild))
            fn_vWalkNodes(pkChild, _roVisitor);
    }
}

CNamedExtraDataStamp::CNamedExtraDataStamp(NiExtraData *_pkExtra, const char *_szName)
    : m_spExtra(_pkExtra), m_oName(_szName ? _szName : "")
{
    if (m_spExtra)
        m_spExtra->SetName(m_oName.c_str());
}

i32x CNamedExtraDataStamp::operator()(NiAVObject *_pkObject) const
{
    // Any earlier stamp of this name goes first, so stamping twice replaces the value. All visited
    // objects share the one extra data object.
    _pkObject->RemoveExtraData(m_oName.c_str());
    _pkObject->AddExtraData(m_spExtra);
    return 1;
}

i32x fn_iShowNode(NiAVObject *_pkObject)
{
    _pkObject->SetAppCulled(false);
    return 1;
}

tdNodeVisitor fn_oAlphaReference(ui8x _ucReference)
{
    return [_ucReference](NiAVObject *_pkObject) -> i32x {
        if (NiAlphaProperty *pkAlpha = static_cast<NiAlphaProperty *>(_pkObject->GetProperty(NiProperty::ALPHA)))
            pkAlpha->SetTestRef(_ucReference);
        return 1;
    };
}

i32x fn_iKeepEverything(NiAVObject *_pkObject)
{
    if (NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject))
        if (NiGeometryData *pkData = pkGeometry->GetModelData())
            pkData->SetKeepFlags(63);
    return 1;
}

// The limits start inverted, so the first vertex sets both. If no vertex is met, the minimum stays
// above the maximum.
CVertexBounds::CVertexBounds() : m_kMin(FLT_MAX, FLT_MAX, FLT_MAX), m_kMax(-FLT_MAX, -FLT_MAX, -FLT_MAX)
{
}

i32x CVertexBounds::operator()(NiAVObject *_pkObject)
{
    NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject);
    NiGeometryData *pkData = pkGeometry ? pkGeometry->GetModelData() : nullptr;
    if (!pkData || !pkData->GetVertices())
        return 1;
    // World transforms are read as last computed, so the tree must be updated before it is
    // measured.
    const NiMatrix3 &rkRotate = pkGeometry->GetWorldRotate();
    const NiPoint3 &rkTranslate = pkGeometry->GetWorldTranslate();
    const NiPoint3 *pkVertex = pkData->GetVertices();
    for (ui32x i = 0; i < pkData->GetVertexCount(); i++)
    {
        NiPoint3 kP = rkRotate * pkVertex[i] + rkTranslate;
        m_kMin.x = std::min(m_kMin.x, kP.x);
        m_kMin.y = std::min(m_kMin.y, kP.y);
        m_kMin.z = std::min(m_kMin.z, kP.z);
        m_kMax.x = std::max(m_kMax.x, kP.x);
        m_kMax.y = std::max(m_kMax.y, kP.y);
        m_kMax.z = std::max(m_kMax.z, kP.z);
    }
    return 1;
}

i32x CBuildingMeasure::operator()(NiAVObject *_pkObject)
{
    if (!_pkObject->GetExtraData("building"))
        return 1;
    CVertexBounds oBounds;
    // std::ref is needed because the visitor type would otherwise hold a copy, and the bounds
    // gathered there would be lost.
    fn_vWalkNodes(_pkObject, std::ref(oBounds));
    // The whole building gets the same two values: vertices from y = -2 to y = 6 stamp -2 and 6
    // and count as a depth of 8.
    fn_vWalkNodes(_pkObject, CNamedExtraDataStamp(new NiFloatExtraData(oBounds.m_kMin.y), "building_min"));
    fn_vWalkNodes(_pkObject, CNamedExtraDataStamp(new NiFloatExtraData(oBounds.m_kMax.y), "building_max"));
    m_bFound = true;
    m_fMaxDepth = std::max(m_fMaxDepth, oBounds.m_kMax.y - oBounds.m_kMin.y);
    // Stops the descent, so a "building" tag nested inside this one is not measured separately.
    return 0;
}

bool fn_bIsAdvertZoneName(const char *_szName, i32x &_riIndex)
{
    if (!_szName)
        return false;
    // The comparison is exact, including case, and the index is written only on a match.
    for (i32x i = 0; i < 27; i++)
        if (std::strcmp(_szName, CStageConstant::m_a27_szAdZone[i]) == 0)
        {
            _riIndex = i;
            return true;
        }
    return false;
}

i32x fn_iNameAdvertChildren(NiAVObject *_pkObject)
{
    i32x iZone;
    NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject);
    if (pkNode && fn_bIsAdvertZoneName(_pkObject->GetName(), iZone))
    {
        // The walk reaches parents first, so a child node renamed here passes the name on to its
        // own children in turn.
        for (ui32x i = 0; i < pkNode->GetSlotCount(); i++)
            if (NiAVObject *pkChild = pkNode->GetAt(i))
                pkChild->SetName(_pkObject->GetName());
    }
    return 1;
}

void fn_vOptimizeNode(NiNode *_pkNode)
{
    if (!_pkNode)
        return;
    NiOptimize::KeepSet kKeep(37);
    // The objects to keep must be gathered before the removal, which consults this set.
    NiOptimize::CollectObjectsToKeep(_pkNode, kKeep);
    NiOptimize::RemoveChildlessNodes(_pkNode, kKeep);
}

void fn_vFlattenNode(NiAVObject *_pkObject)
{
    NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject);
    if (!pkNode)
        return;
    NiNodePtr spHold = pkNode;
    // Drops the bloc's own position, then updates so that the world transforms read below no
    // longer contain it.
    pkNode->SetTranslate(NiPoint3(0.0f, 0.0f, 0.0f));
    pkNode->Update(0.0f, false);

    std::vector<NiAVObjectPtr> vecCollected;
    fn_vWalkNodes(pkNode, [&vecCollected](NiAVObject *_pkVisited) -> i32x {
        if (NiIsKindOf<NiGeometry>(_pkVisited))
        {
            NiTransform kLocal;
            // The world transform becomes the local one, since the object will hang directly under
            // the bloc. Changing it during the walk does not disturb the objects below, whose
            // world values stay as they are until the next update.
            kLocal.m_Rotate = _pkVisited->GetWorldRotate();
            kLocal.m_Translate = _pkVisited->GetWorldTranslate();
            kLocal.m_fScale = std::fabs(_pkVisited->GetWorldScale());
            _pkVisited->SetLocalTransform(kLocal);
            vecCollected.push_back(_pkVisited);
        }
        else if (_pkVisited->GetExtraData("instance"))
        {
            // Named after its text, so the spectator and tree walks can take it off again.
            _pkVisited->RemoveExtraData("NiOptimizeKeep");
            _pkVisited->AddExtraDataByKey("NiOptimizeKeep", new NiStringExtraData("NiOptimizeKeep"));
            vecCollected.push_back(_pkVisited);
        }
        return 1;
    });
    // Attaching waits until the walk is over, so the child lists do not change under it. The bloc
    // itself can be in the list when it carries "instance", and must not become its own child.
    for (const NiAVObjectPtr &rspObject : vecCollected)
        if (rspObject != pkNode)
            pkNode->AttachChild(rspObject);

    // The bloc's rotation is already part of the collected geometry's transforms, so it is reset
    // here or it would apply twice.
    pkNode->SetRotate(NiMatrix3::IDENTITY);
    pkNode->Update(0.0f, false);
    fn_vOptimizeNode(pkNode);
}

void fn_vPreProcessBank(NiAVObject *_pkObject)
{
    NiNode *pkBank = NiDynamicCast<NiNode>(_pkObject);
    if (!pkBank)
        return;
    NiNodePtr spHold = pkBank;
    fn_vWalkNodes(pkBank, fn_iNameAdvertChildren);
    // Each direct child node is flattened on its own, which keeps its geometry under that bloc;
    // children that are not nodes are left alone.
    for (ui32x i = 0; i < pkBank->GetSlotCount(); i++)
        if (NiNode *pkBloc = NiDynamicCast<NiNode>(pkBank->GetAt(i)))
            fn_vFlattenNode(pkBloc);
}

// Replaces each plain corner entry by two: the original under the "N" name and a turned clone
// under the "S" name. With the suffix "_x", "corner90_x" gives "corner90N_x" and "corner90S_x".
void fn_vMakeCornerVariants(tdBlocIndex &_roIndex, NiNode *_pkRoot, const char *_szSuffix)
{
    static const char *const s_a3_szKind[3] = {"corner45", "corner90", "corner135"};
    const f32x fPi = std::atan(1.0f) * 4.0f;
    const f32x a3_fAngle[3] = {fPi / 4.0f, fPi / 2.0f, 3.0f * fPi / 4.0f};
    std::string oSuffix = _szSuffix ? _szSuffix : "";
    for (i32x k = 0; k < 3; k++)
    {
        std::string oKey = s_a3_szKind[k] + oSuffix;
        std::string oNorth = s_a3_szKind[k] + ("N" + oSuffix);
        std::string oSouth = s_a3_szKind[k] + ("S" + oSuffix);
        // These references hold the corners while the index is changed below.
        std::vector<NiAVObjectPtr> vecCorners;
        auto oRange = _roIndex.equal_range(oKey);
        for (auto oIt = oRange.first; oIt != oRange.second; ++oIt)
            vecCorners.push_back(oIt->second);
        for (const NiAVObjectPtr &rspCorner : vecCorners)
        {
            if (!rspCorner)
                continue;
            _roIndex.emplace(oNorth, rspCorner);
            rspCorner->SetName(oNorth.c_str());
            NiAVObjectPtr spClone = GFScene::Clone(rspCorner);
            // When cloning fails, the corner keeps its "N" entry and has no "S" one.
            if (!spClone)
                continue;
            if (_pkRoot)
                _pkRoot->AttachChild(spClone);
            NiMatrix3 kTurn;
            kTurn.MakeZRotation(a3_fAngle[k]);
            // Sets the rotation outright, replacing the one copied from the original: a quarter of
            // pi for "corner45", half of pi for "corner90".
            spClone->SetRotate(kTurn);
            _roIndex.emplace(oSouth, spClone);
            spClone->SetName(oSouth.c_str());
        }
        // Removes all entries under the plain name, null ones included, so only the "N" and "S"
        // names remain for this kind.
        _roIndex.erase(oKey);
    }
}
