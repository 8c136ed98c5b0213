// The stage build's scene walks and StageData's lists of nodes to optimise and to cache.
#include "stagebuilder/StageSceneWalks.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiOptimize.h"
#include "engine/main/NiProperty.h"
#include "gameframework/GFHardDriveCache.h"
#include "gameframework/GFScene.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

// ---- user properties ----

namespace
{
// Prepares scene nodes for a stage and gathers what the stage needs from them. The per-node
// callbacks turn a text buffer into extra data, strip it again, reset render state, or collect
// spectators, trees and advert quads; each returns 1 whatever it found. StageData also keeps two
// queues, nodes to optimise and nodes to cache, each filled by its add method and emptied by the
// method that processes it. fn_vReparentChildren moves the children of one node under another,
// folding the source's rotation and translation into them.
const char *fn_szSkipPlus(const char *_szToken)
{
    return (_szToken[0] == '+' && _szToken[1] != '-') ? _szToken + 1 : _szToken;
}

void fn_vAttachProperty(NiAVObject *_pkNode, const char *_szName, NiExtraData *_pkExtra, bool _bSubtree)
{
    // Gives the newly made object an owner for the length of the call, whichever branch is taken.
    NiExtraDataPtr spExtra = _pkExtra;
    if (_bSubtree)
    {
        fn_vWalkNodes(_pkNode, CNamedExtraDataStamp(spExtra, _szName));
        return;
    }
    // Removing the key first lets a property named twice in the text end with its later value.
    _pkNode->RemoveExtraData(_szName);
    _pkNode->AddExtraDataByKey(_szName, spExtra);
}
} // namespace

bool fn_bReadUserPropInt(const char *_szToken, i32x &_riValue)
{
    // std::from_chars takes a leading minus but no plus, so one plus is skipped here. "+12" reads
    // as 12, while "+-12" keeps its plus and fails.
    const char *szBegin = fn_szSkipPlus(_szToken);
    const char *szEnd = szBegin + std::strlen(szBegin);
    i32x iValue = 0;
    auto oResult = std::from_chars(szBegin, szEnd, iValue);
    // The whole token must be a number: "12a" fails because reading stops at the a, and an
    // out-of-range value fails too. The caller's variable is written only on success.
    if (oResult.ec != std::errc() || oResult.ptr != szEnd || szBegin == szEnd)
        return false;
    _riValue = iValue;
    return true;
}

bool fn_bReadUserPropFloat(const char *_szToken, f32x &_rfValue)
{
    const char *szBegin = fn_szSkipPlus(_szToken);
    const char *szEnd = szBegin + std::strlen(szBegin);
    f32x fValue = 0.0f;
    auto oResult = std::from_chars(szBegin, szEnd, fValue);
    // The same whole-token rule as for integers: "1.5" is read and "1.5f" is refused.
    if (oResult.ec != std::errc() || oResult.ptr != szEnd || szBegin == szEnd)
        return false;
    _rfValue = fValue;
    return true;
}

i32x fn_bParseUserProperties(NiAVObject *_pkNode)
{
    NiStringExtraData *pkBuffer = NiDynamicCast<NiStringExtraData>(_pkNode->GetExtraData("UserPropBuffer"));
    if (!pkBuffer || !pkBuffer->GetValue())
        return 1;
    // The attachments below may replace the buffer's own extra data.
    std::string oText = pkBuffer->GetValue();
    // The equals sign is a delimiter like the blanks, so names and values are told apart only by
    // their order in the text.
    static const char s_szDelimiters[] = " =\n\r\t";
    CStringTokenizer oTokenizer(oText.c_str());
    while (!oTokenizer.IsEmpty())
    {
        NiStaticString oName = oTokenizer.fnGetNextToken(s_szDelimiters);
        if (oName.IsEmpty())
            continue;
        const CStageConstant_SUserProperty *poProperty = nullptr;
        for (const CStageConstant_SUserProperty &roProperty : CStageConstant::m_a13_oUserProperty)
            if (oName.EqualsNoCase(roProperty.m_szName))
            {
                poProperty = &roProperty;
                break;
            }
        // Only the unknown name is skipped. If a value follows it, the next turn takes that value
        // for a name.
        if (!poProperty)
        {
            ZV_ASSERT(poProperty, "failed to read user prop");
            continue;
        }

        NiExtraData *pkExtra = nullptr;
        if (poProperty->m_iType == CStageConstant_EPropType_None)
        {
            // A property without a type consumes no value token; its presence is the information.
            pkExtra = new NiExtraData(poProperty->m_szName);
        }
        else
        {
            ZV_ASSERT(!oTokenizer.IsEmpty(), "can not read value");
            // A name at the very end without a value stops the parse, and the properties attached
            // before it stay.
            if (oTokenizer.IsEmpty())
                break;
            NiStaticString oValue = oTokenizer.fnGetNextToken(s_szDelimiters);
            if (poProperty->m_iType == CStageConstant_EPropType_Float)
            {
                f32x fValue;
                bool bRead = fn_bReadUserPropFloat(oValue.c_str(), fValue);
                ZV_ASSERT(bRead, "failed to read float value");
                // Name and value are both consumed by now, so the next turn starts at the
                // following name.
                if (!bRead)
                    continue;
                pkExtra = new NiFloatExtraData(fValue);
            }
            else if (poProperty->m_iType == CStageConstant_EPropType_Integer)
            {
                i32x iValue;
                bool bRead = fn_bReadUserPropInt(oValue.c_str(), iValue);
                ZV_ASSERT(bRead, "failed to read int value");
                if (!bRead)
                    continue;
                pkExtra = new NiIntegerExtraData(iValue);
            }
            else
            {
                pkExtra = new NiStringExtraData(oValue.c_str());
            }
        }
        // The key is the table's spelling, not the text's, because names are matched without
        // regard to case. A nonzero flag stamps the whole subtree instead of this node alone.
        fn_vAttachProperty(_pkNode, poProperty->m_szName, pkExtra, poProperty->m_iFlag != 0);
    }
    return 1;
}

i32x fn_bStripUserProperties(NiAVObject *_pkNode)
{
    // Only geometry is stripped; other nodes keep their properties.
    if (NiIsKindOf<NiGeometry>(_pkNode))
        for (const CStageConstant_SUserProperty &roProperty : CStageConstant::m_a13_oUserProperty)
            _pkNode->RemoveExtraData(roProperty.m_szName);
    return 1;
}

i32x fn_iResetBlocNodeForRace(NiAVObject *_pkNode)
{
    NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkNode);
    if (!pkGeometry)
        return 1;
    pkGeometry->SetShader(nullptr);
    if (NiVertexColorProperty *pkColors = static_cast<NiVertexColorProperty *>(pkGeometry->GetProperty(NiProperty::VERTEX_COLOR)))
    {
        // With vertex colours ignored, the lighting colours come from the material, which is set
        // below to white without emittance.
        pkColors->SetSourceMode(NiVertexColorProperty::SOURCE_IGNORE);
        pkColors->SetLightingMode(NiVertexColorProperty::LIGHTING_E_A_D);
    }
    if (NiMaterialProperty *pkMaterial = static_cast<NiMaterialProperty *>(pkGeometry->GetProperty(NiProperty::MATERIAL)))
    {
        pkMaterial->SetAmbientColor(NiColor(1.0f, 1.0f, 1.0f));
        pkMaterial->SetDiffuseColor(NiColor(1.0f, 1.0f, 1.0f));
        pkMaterial->SetSpecularColor(NiColor(1.0f, 1.0f, 1.0f));
        pkMaterial->SetEmittance(NiColor(0.0f, 0.0f, 0.0f));
    }
    return 1;
}

// ---- instance markers ----

namespace
{
const char *fn_szInstanceText(NiAVObject *_pkNode)
{
    NiStringExtraData *pkInstance = NiDynamicCast<NiStringExtraData>(_pkNode->GetExtraData("instance"));
    return pkInstance ? pkInstance->GetValue() : nullptr;
}
} // namespace

i32x CSpectatorCollector::fn_bCollectSpectatorInstance(NiAVObject *_pkNode)
{
    const char *szText = fn_szInstanceText(_pkNode);
    if (!szText || std::strcmp(szText, "spectator") != 0)
        return 1;
    m_iCount++;
    // Markers are taken in runs of ten, by count. With m_iAudience at 2, counts 1 to 19 are added,
    // 20 to 39 are left out and 40 starts again. An audience of 4 or more takes all, and 0 or less
    // takes none.
    if ((m_iCount / 10) % 4 < std::min(m_iAudience, 4) && m_poBorder)
        m_poBorder->fnAddRandomSpectator(_pkNode->GetWorldTranslate(), _pkNode->GetWorldRotate());
    // The keep mark goes from every spectator marker, including those left out above.
    _pkNode->RemoveExtraData("NiOptimizeKeep");
    return 1;
}

i32x CTreeCollector::fn_bCollectTreeInstance(NiAVObject *_pkNode)
{
    const char *szText = fn_szInstanceText(_pkNode);
    static const char s_szPrefix[] = "tree::";
    // sizeof counts the terminating zero, hence the minus one: six characters are compared.
    // "tree::oak" passes "oak" on to the landscape.
    if (!szText || std::strncmp(szText, s_szPrefix, sizeof(s_szPrefix) - 1) != 0)
        return 1;
    if (m_poLandscape)
        m_poLandscape->fnAddTreeInstance(szText + sizeof(s_szPrefix) - 1, _pkNode->GetWorldTranslate());
    _pkNode->RemoveExtraData("NiOptimizeKeep");
    return 1;
}

// ---- advertising quads ----

i32x CMassiveAdCollector::fn_bCollectMassiveAdQuad(NiAVObject *_pkNode)
{
    ZV_ASSERT(m_poStage, "Bad parameter : Stage data invalid");
    if (!m_poStage)
        return 1;
    i32x iSlot;
    if (!fn_bIsAdvertZoneName(_pkNode->GetName(), iSlot))
        return 1;
    NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkNode);
    NiGeometryData *pkData = pkGeometry ? pkGeometry->GetModelData() : nullptr;
    if (!pkData)
        return 1;
    // A missing vertex array counts as zero vertices and is turned away by the next test.
    i32x iNumVertex = pkData->GetVertices() ? pkData->GetVertexCount() : 0;
    // Each run of four vertices is one quad: 8 vertices give quads starting at 0 and 4, while 6
    // are refused altogether.
    if (!((iNumVertex > 0) && (iNumVertex % 4 == 0)))
    {
        // The message is only formatted when warnings are switched on.
        if (g_a2_iAssertMode[ASSERT_C_iKindWarning] != 0)
        {
            char a_cMessage[512];
            std::snprintf(a_cMessage, sizeof(a_cMessage), "MassiveAd object %s not treated because it is not a quad.",
                          _pkNode->GetName() ? _pkNode->GetName() : "");
            ZV_WARNING((iNumVertex > 0) && (iNumVertex % 4 == 0), a_cMessage);
        }
        return 1;
    }
    const NiTransform &rkWorld = _pkNode->GetWorldTransform();
    auto fn_kWorld = [&rkWorld](const NiPoint3 &_rkP) {
        return rkWorld.m_Rotate * (_rkP * rkWorld.m_fScale) + rkWorld.m_Translate;
    };
    const NiPoint3 *pkVertex = pkData->GetVertices();
    for (i32x i = 0; i + 3 < iNumVertex; i += 4)
    {
        NiPoint3 kP0 = fn_kWorld(pkVertex[i]);
        NiPoint3 kP1 = fn_kWorld(pkVertex[i + 1]);
        NiPoint3 kP2 = fn_kWorld(pkVertex[i + 2]);
        CMassiveAdQuad oQuad;
        // The centre is the middle of the diagonal 0-2, so the vertices must run around the quad.
        // For (0, 0, 0), (4, 0, 0) and (4, 2, 0) it is (2, 1, 0) and the normal is (0, 0, 1). The
        // opposite winding flips the normal, and the fourth vertex is not read.
        oQuad.m_kCenter = (kP0 + kP2) * 0.5f;
        oQuad.m_kCorner0 = kP0;
        oQuad.m_kCorner2 = kP2;
        oQuad.m_kNormal = (kP1 - kP0).UnitCross(kP2 - kP0);
        oQuad.m_iSlot = iSlot;
        m_poStage->m_vecMassiveAd.push_back(oQuad);
    }
    return 1;
}

void StageData::fnBuildMassiveAdRoot(NiNode *_pkRoot)
{
    ZV_ASSERT(_pkRoot != nullptr, "Failed to build massive ad root not valid");
    if (!_pkRoot)
        return;
    NiNodePtr spHold = _pkRoot;
    // The collector reads world transforms, so they are brought up to date first.
    _pkRoot->Update(0.0f, true);
    // Naming has to come before collecting, because the collector recognises advert quads by node
    // name.
    fn_vWalkNodes(_pkRoot, fn_iNameAdvertChildren);
    fn_vWalkNodes(_pkRoot, CMassiveAdCollector(this));
}

// ---- re-parenting ----

void fn_vReparentChildren(NiNode *_pkTarget, NiAVObject *_pkSource)
{
    if (!_pkTarget || !_pkSource)
        return;
    // Keeps the source alive while it or its children change parents.
    NiAVObjectPtr spHold = _pkSource;
    NiNode *pkSource = NiDynamicCast<NiNode>(_pkSource);
    if (!pkSource)
    {
        _pkTarget->AttachChild(_pkSource);
        return;
    }
    // The children are copied out first, since attaching one elsewhere alters the slots being
    // walked. Empty slots are passed over.
    std::vector<NiAVObjectPtr> vecChildren;
    for (ui32x i = 0; i < pkSource->GetSlotCount(); i++)
        if (NiAVObject *pkChild = pkSource->GetAt(i))
            vecChildren.push_back(pkChild);
    // A target fills up bloc after bloc: its array grows geometrically, not by the bloc's share.
    const ui32x uiNeeded = _pkTarget->GetSlotCount() + ui32x(vecChildren.size());
    // With 100 slots, a capacity of 100 and 5 new children, 105 are needed and the capacity
    // becomes 200, so the next blocs fit without another resize.
    if (uiNeeded > _pkTarget->GetChildCapacity())
        _pkTarget->SetChildCapacity(std::max(uiNeeded, _pkTarget->GetChildCapacity() * 2));
    for (const NiAVObjectPtr &rspChild : vecChildren)
    {
        // The child's position moves from the source's frame to the frame of the source's parent.
        // With the source at (10, 0, 0) and a quarter turn taking x to y, a child at (1, 0, 0)
        // lands at (10, 1, 0).
        rspChild->SetTranslate(pkSource->GetRotate() * rspChild->GetTranslate() + pkSource->GetTranslate());
        rspChild->SetRotate(pkSource->GetRotate() * rspChild->GetRotate());
        _pkTarget->AttachChild(rspChild);
    }
}

// ---- nodes to optimise and to cache ----

void StageData::fnAddNodeToOptimize(NiAVObject *_pkNode)
{
    m_vecNodeToOptimize.push_back(_pkNode);
}

void StageData::fnOptimizeNodes()
{
    i32x iCount = i32x(m_vecNodeToOptimize.size());
    for (i32x i = 0; i < iCount; i++)
    {
        RegFire5(TaskProgress, i, iCount, 0.0f, 1.0f, "optimize");
        NiAVObject *pkObject = m_vecNodeToOptimize[size_t(i)];
        if (!pkObject)
            continue;
        NiOptimize::RemoveExtraUVSets(pkObject);
        NiOptimize::MergeDuplicateProperties(pkObject);
        NiOptimize::PropertySet kBad(37);
        if (NiOptimize::CollectBadTexturingProperties(pkObject, kBad))
            NiOptimize::RemoveBadTexturingProperties(pkObject, kBad);
        NiNode *pkNode = NiDynamicCast<NiNode>(pkObject);
        // A queued object that is not a node only gets the property clean-up above; the passes
        // below work on a tree.
        if (!pkNode)
            continue;
        {
            // The keep set is collected afresh for each pass, because the pass before may have
            // changed the tree it describes.
            NiOptimize::KeepSet kKeep(37);
            NiOptimize::CollectObjectsToKeep(pkNode, kKeep);
            NiOptimize::CollapseMultiMaterialNodes(pkNode, kKeep);
        }
        {
            NiOptimize::KeepSet kKeep(37);
            NiOptimize::CollectObjectsToKeep(pkNode, kKeep);
            NiOptimize::RemoveChildlessNodes(pkNode, kKeep);
        }
        {
            NiOptimize::KeepSet kKeep(37);
            NiOptimize::CollectObjectsToKeep(pkNode, kKeep);
            NiOptimize::RemoveSingleChildNodes(pkNode, kKeep);
        }
        {
            NiOptimize::KeepSet kKeep(37);
            NiOptimize::CollectObjectsToKeep(pkNode, kKeep);
            NiOptimize::MergeSiblingNodes(pkNode, kKeep);
        }
        // Follows the four structural passes, so that sorting and merging work with properties
        // that match the new tree.
        pkNode->RefreshProperties();
        NiOptimize::SortChildrenByTexture(pkNode);
        GFScene::MergeGeometry(pkNode, true);
    }
    // Also releases the queue's references; a second call without new nodes does nothing.
    m_vecNodeToOptimize.clear();
}

void StageData::fnAddCachedNode(const char *_szFileName, NiAVObject *_pkNode)
{
    m_vecCachedNode.push_back({NiStaticString(_szFileName ? _szFileName : ""), _pkNode});
}

void StageData::fnSaveCachedNodes()
{
    GFHardDriveCache *poCache = BlocManager::m_poHDCache;
    // One report, nothing saved: there is nowhere to put the nodes.
    ZV_ASSERT(poCache, "The cache manager is not yet instantiated");
    if (poCache)
    {
        for (const CCachedNode &roEntry : m_vecCachedNode)
        {
            poCache->SaveScene(roEntry.m_szFileName.c_str(), roEntry.m_spNode);
            // The audience is stored only along with the border node itself. The test for a null
            // entry matters: two null pointers would otherwise compare equal and store an audience
            // for no node.
            if (m_poRoadBorderData && roEntry.m_spNode && roEntry.m_spNode.GetRaw() == m_poRoadBorderData->m_spBorderObjNode.GetRaw())
            {
                // The key joins the cache signature, the stage file name and a suffix, so each
                // stage has its own audience entry.
                NiStaticString oEntry = fn_roCacheSignature() + m_szFileName + ".audience";
                BlocManager::s_fn_bStoreAudienceCache(oEntry.c_str(), m_poRoadBorderData);
            }
        }
    }
    // Emptied even without a cache, so these nodes are not held or saved later.
    m_vecCachedNode.clear();
}
