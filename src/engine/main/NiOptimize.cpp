// The scene optimiser's passes: keep set, texture-coordinate sets, shared properties, bad
// texturing properties, and the node passes that rebuild a node's child list.
#include "engine/main/NiOptimize.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiParticles.h"
#include "engine/main/NiSkinInstance.h"
#include "engine/main/NiSwitchNode.h"
#include "engine/main/NiTimeController.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
// Simplifies a scene graph in place through separate passes. CollectObjectsToKeep fills the keep
// set that the node passes consult, so it has to run before them, and bad texturing properties are
// likewise collected first and detached second. The passes that remove nodes work bottom-up: each
// handles its child nodes, rebuilds its child list from their answers, then tells its caller
// whether it may be removed itself, so the root is never removed here. The collector list and the
// remapper are shared by all calls and are set up beforehand.
std::vector<NiOptimize::KeepCollector> s_kCollectors;
NiOptimize::UVSetRemapper s_pfnRemapper;

// Being in the set is what counts: the result is that of the lookup, and the stored flag is
// ignored.
bool fn_bKept(const NiAVObject *_pkObject, NiOptimize::KeepSet &_rkKeep)
{
    bool b = false;
    return _rkKeep.GetAt(_pkObject, b);
}

void fn_vKeep(const NiAVObject *_pkObject, NiOptimize::KeepSet &_rkKeep)
{
    if (_pkObject)
        _rkKeep.SetAt(_pkObject, true);
}

// Compares the record itself, so classes derived from NiNode, such as switch or LOD nodes, do not
// pass. Their child order or own data can carry meaning that a merge would lose.
bool fn_bIsPlainNode(const NiAVObject *_pkObject)
{
    return _pkObject && _pkObject->GetRTTI() == NiGetRTTI(NiNode);
}

bool fn_bChildHasControllers(const NiNode *_pkNode)
{
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ui++)
    {
        NiAVObject *pkChild = _pkNode->GetAt(ui);
        if (pkChild && pkChild->GetControllerHead())
            return true;
    }
    return false;
}

NiTexturingProperty *fn_pkTexturing(const NiAVObject *_pkObject)
{
    return static_cast<NiTexturingProperty *>(_pkObject->GetProperty(NiProperty::TEXTURING));
}

// The child's new transform when its parent's is folded into it.
void fn_vCombine(const NiTransform &_rkParent, NiAVObject *_pkChild)
{
    NiTransform kChild = _pkChild->GetLocalTransform();
    NiTransform kNew;
    kNew.m_Rotate = _rkParent.m_Rotate * kChild.m_Rotate;
    kNew.m_Translate = _rkParent.m_Translate + (_rkParent.m_Rotate * kChild.m_Translate) * _rkParent.m_fScale;
    kNew.m_fScale = std::fabs(_rkParent.m_fScale * kChild.m_fScale);
    _pkChild->SetLocalTransform(kNew);
}

// One node pass's rebuild: every child is detached; the decision gives the objects that take
// its place (itself when it stays, a removed node's children otherwise), attached in order.
void fn_vRebuildChildren(NiNode *_pkNode, const std::function<void(NiAVObject *, std::vector<NiAVObjectPtr> &)> &_rkDecide)
{
    // Remembered because emptying and refilling the child list can disturb the active level.
    NiLODNode *pkLOD = NiDynamicCast<NiLODNode>(_pkNode);
    i32x iIndex = pkLOD ? pkLOD->GetIndex() : -1;
    std::vector<NiAVObjectPtr> kWork;
    kWork.reserve(50);
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ui++)
    {
        // The smart pointer keeps the child alive between its removal here and its attachment
        // below. Slots are visited by index, so the gaps are closed only after the loop.
        NiAVObjectPtr spChild = _pkNode->RemoveChildAt(ui);
        if (spChild)
            _rkDecide(spChild, kWork);
    }
    _pkNode->CompactChildArray();
    for (const NiAVObjectPtr &sp : kWork)
        _pkNode->AttachChild(sp);
    // Put back only when it still names an existing child, as the new list may be shorter.
    if (pkLOD && _pkNode->GetChildCount() && iIndex >= 0 && ui32x(iIndex) < _pkNode->GetChildCount())
        pkLOD->SetIndex(iIndex);
}

// A removed node's children, in their own order.
void fn_vTakeChildren(NiNode *_pkRemoved, std::vector<NiAVObjectPtr> &_rkWork)
{
    for (ui32x ui = 0; ui < _pkRemoved->GetSlotCount(); ui++)
    {
        // Each child is held by the work list once it leaves its node, so the node can be released
        // afterwards.
        if (NiAVObjectPtr spChild = _pkRemoved->RemoveChildAt(ui))
            _rkWork.push_back(spChild);
    }
}

// The node's child nodes processed first; the answers by child.
std::map<const NiAVObject *, bool> fn_kChildAnswers(NiNode *_pkNode, NiOptimize::KeepSet &_rkKeep,
                                                    bool (*_pfnPass)(NiNode *, NiOptimize::KeepSet &))
{
    std::map<const NiAVObject *, bool> kAnswers;
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ui++)
    {
        // Each child's subtree is finished before its answer is stored, so the answer reflects the
        // child's list after the pass. Children that are not nodes get no entry.
        if (NiNode *pkChild = NiDynamicCast<NiNode>(_pkNode->GetAt(ui)))
            kAnswers[pkChild] = _pfnPass(pkChild, _rkKeep);
    }
    return kAnswers;
}

// Without a child to remove the child list stays as it is (a BSP node keeps its two sides).
bool fn_bAnyAnswer(const std::map<const NiAVObject *, bool> &_rkAnswers)
{
    for (const auto &rk : _rkAnswers)
    {
        if (rk.second)
            return true;
    }
    return false;
}

bool fn_bAnswer(const std::map<const NiAVObject *, bool> &_rkAnswers, const NiAVObject *_pkChild)
{
    // A child without an entry is not a node and stays.
    auto it = _rkAnswers.find(_pkChild);
    return it != _rkAnswers.end() && it->second;
}

// Nodes that only add a transform and may merge with an equal sibling.
bool fn_bMergeable(NiAVObject *_pkObject, NiOptimize::KeepSet &_rkKeep)
{
    NiNode *pkNode = fn_bIsPlainNode(_pkObject) ? static_cast<NiNode *>(_pkObject) : nullptr;
    // Controllers, extra data, a keep tag or a place in the keep set each rule a node out, since
    // they would be lost or left dangling with it. Animated children do so too, because merging
    // rewrites their local transforms.
    return pkNode && !pkNode->GetControllerHead() && !pkNode->GetExtraDataCount() && !NiOptimize::HasKeepTag(pkNode) &&
           !fn_bKept(pkNode, _rkKeep) && !fn_bChildHasControllers(pkNode);
}

bool fn_bSameProperties(const NiAVObject *_pkA, const NiAVObject *_pkB)
{
    for (i32x i = 0; i < NiProperty::MAX_TYPES; i++)
    {
        NiProperty *pkA = _pkA->GetProperty(i);
        NiProperty *pkB = _pkB->GetProperty(i);
        // For each type both objects must lack the property, share the same one, or hold two that
        // compare equal.
        if (!pkA != !pkB || (pkA && pkA != pkB && !pkA->IsEqual(pkB)))
            return false;
    }
    return true;
}
} // namespace

void NiOptimize::AddKeepCollector(KeepCollector _pfnCollector)
{
    // Null and a collector already listed are ignored, so registering twice does not run it twice.
    if (_pfnCollector && std::find(s_kCollectors.begin(), s_kCollectors.end(), _pfnCollector) == s_kCollectors.end())
        s_kCollectors.push_back(_pfnCollector);
}

void NiOptimize::RemoveKeepCollector(KeepCollector _pfnCollector)
{
    // Does nothing for a collector that was never added.
    s_kCollectors.erase(std::remove(s_kCollectors.begin(), s_kCollectors.end(), _pfnCollector), s_kCollectors.end());
}

void NiOptimize::SetUVSetRemapper(UVSetRemapper _pfnRemapper)
{
    s_pfnRemapper = _pfnRemapper;
}

bool NiOptimize::HasKeepTag(const NiAVObject *_pkObject)
{
    static const char *const s_apcTags[] = {"fiducial", "sgoKeep", "NiOptimizeKeep", "NiBoneLOD#"};
    // Null ends the loop at once and gives false. Only string extra data is looked at, and a tag
    // may stand anywhere in its text, in exactly this case.
    for (ui32x ui = 0; _pkObject && ui < _pkObject->GetExtraDataCount(); ui++)
    {
        const NiStringExtraData *pkString = NiDynamicCast<NiStringExtraData>(_pkObject->ExtraDataAt(ui));
        const char *pcText = pkString ? pkString->GetValue() : nullptr;
        for (const char *pcTag : s_apcTags)
        {
            if (pcText && std::strstr(pcText, pcTag))
                return true;
        }
    }
    return false;
}

void NiOptimize::CollectObjectsToKeep(NiAVObject *_pkObject, KeepSet &_rkKeep)
{
    if (!_pkObject)
        return;
    // The registered collectors see every object of the tree, as this function calls itself for
    // each child.
    for (KeepCollector pfnCollector : s_kCollectors)
        pfnCollector(_pkObject, _rkKeep);
    if (_pkObject->GetCollisionObject())
        fn_vKeep(_pkObject, _rkKeep);
    if (NiDynamicEffect *pkEffect = NiDynamicCast<NiDynamicEffect>(_pkObject))
    {
        // The effect refers to these nodes by pointer from outside the parent-child links, so
        // removing one would change what it affects.
        for (const NiNodeList *pkList : {&pkEffect->GetAffectedNodeList(), &pkEffect->GetUnaffectedNodeList()})
        {
            for (NiTListIterator kPos = pkList->GetHeadPos(); kPos; kPos = pkList->GetNextPos(kPos))
                fn_vKeep(pkList->Get(kPos), _rkKeep);
        }
    }
    if (NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject))
    {
        if (NiSkinInstance *pkSkin = pkGeometry->GetSkinInstance())
        {
            fn_vKeep(pkSkin->GetRootParent(), _rkKeep);
            // The smaller of the two counts bounds the loop, so neither the skin data nor the bone
            // array is overrun; without skin data no bone is added.
            ui32x uiBones = pkSkin->GetSkinData() ? std::min(pkSkin->GetSkinData()->GetBoneCount(), pkSkin->GetBoneCount()) : 0;
            for (ui32x ui = 0; pkSkin->GetBones() && ui < uiBones; ui++)
                fn_vKeep(pkSkin->GetBones()[ui], _rkKeep);
        }
    }
    if (const char *pcName = _pkObject->GetName())
    {
        for (const char *pcMark : {"NDLPR", "NDLRG", "NDLRM", "NDLWL", "NDLCD "})
        {
            // The mark may stand anywhere in the name. The last one includes its trailing space.
            if (std::strstr(pcName, pcMark))
                fn_vKeep(_pkObject, _rkKeep);
        }
    }
    NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject);
    if (!pkNode)
        return;
    NiNode *pkParent = pkNode->GetParent();
    // Under a parent named "Bip01", a child node named "Bip01 Footsteps" is kept.
    if (pkParent && pkParent->GetName() && pkNode->GetName() && std::string(pkParent->GetName()) + " Footsteps" == pkNode->GetName())
        fn_vKeep(pkNode, _rkKeep);
    for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
        CollectObjectsToKeep(pkNode->GetAt(ui), _rkKeep);
}

void NiOptimize::RemoveExtraUVSets(NiAVObject *_pkObject)
{
    if (!_pkObject)
        return;
    if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
    {
        for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
            RemoveExtraUVSets(pkNode->GetAt(ui));
        return;
    }
    NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject);
    if (!pkGeometry || NiIsKindOf<NiParticleMeshes>(pkGeometry) || !pkGeometry->GetModelData())
        return;
    NiGeometryData *pkData = pkGeometry->GetModelData();
    NiTexturingProperty *pkProperty = nullptr;
    // Walks up from the geometry and takes the nearest texturing property, as a property set on a
    // parent node applies to the geometry below it.
    for (const NiAVObject *pk = pkGeometry; pk && !pkProperty; pk = pk->GetParent())
        pkProperty = fn_pkTexturing(pk);
    if (!pkProperty)
    {
        // Nothing samples a texture here, so every coordinate set goes.
        pkData->ReplaceTextures(nullptr, 0);
        return;
    }
    // Shader maps may use sets that the ordinary maps do not show, so the data is left alone.
    if (pkProperty->GetShaderMapCount())
        return;
    ui32x uiSets = pkData->GetTextureSets();
    // Set index -> the maps using it, in ascending set order.
    std::map<ui32x, std::vector<NiTexturingProperty::Map *>> kGroups;
    const NiTexturingProperty::NiMapArray &rkMaps = pkProperty->GetMaps();
    for (ui32x uiSlot = 0; uiSlot < rkMaps.GetSize(); uiSlot++)
    {
        NiTexturingProperty::Map *pkMap = rkMaps.GetAt(uiSlot);
        if (!pkMap)
            continue;
        // A set at or beyond the count has no coordinates: the map could only draw garbage.
        if (pkMap->GetTextureIndex() >= uiSets)
            pkProperty->RemoveMapAt(uiSlot);
        else
            kGroups[pkMap->GetTextureIndex()].push_back(pkMap);
    }
    if (kGroups.empty())
        pkGeometry->DetachProperty(pkProperty);
    // Begins as the identity, old set number to new one; the sets in use are overwritten below.
    std::vector<ui32x> kRemap(uiSets);
    for (ui32x ui = 0; ui < uiSets; ui++)
        kRemap[ui] = ui;
    ui16x usVertices = pkData->GetVertexCount();
    ui32x uiNewSets = ui32x(kGroups.size());
    // Stays null when no set is used, the geometry has no vertices or it has no coordinates; the
    // last line then passes a count of 0.
    NiPoint2 *pkNew = uiNewSets && usVertices && pkData->GetTextures() ? new NiPoint2[uiNewSets * usVertices] : nullptr;
    ui32x uiNext = 0;
    // The map's ascending order packs the sets without gaps. When the maps use sets 0 and 2, they
    // become 0 and 1; with 100 vertices, old set 2 is copied to elements 100 to 199. Maps that
    // shared a set still share it.
    for (auto &rkGroup : kGroups)
    {
        if (pkNew)
        {
            const NiPoint2 *pkFrom = pkData->GetTextureSet(ui16x(rkGroup.first));
            std::copy(pkFrom, pkFrom + usVertices, pkNew + uiNext * usVertices);
        }
        kRemap[rkGroup.first] = uiNext;
        for (NiTexturingProperty::Map *pkMap : rkGroup.second)
            pkMap->SetTextureIndex(uiNext);
        uiNext++;
    }
    // Called before the data is replaced, so the remapper can still read the old sets, while the
    // maps already carry their new indices.
    if (s_pfnRemapper)
        s_pfnRemapper(pkGeometry, kRemap.data(), uiSets);
    pkData->ReplaceTextures(pkNew, ui16x(pkNew ? uiNewSets : 0));
}

namespace
{
// Goes down the tree with one list per property type. The first property of each kind found
// becomes the shared one, and later equal ones are swapped for it.
void fn_vMergeProperties(NiAVObject *_pkObject, std::vector<NiProperty *> (&_rakLists)[NiProperty::MAX_TYPES])
{
    // A copy of the list, since detaching and attaching below change the original while it would
    // be walked. It also keeps a detached property alive until the loop ends.
    std::vector<NiPropertyPtr> kOwn;
    NiPropertyList &rkList = _pkObject->GetPropertyList();
    for (NiTListIterator kPos = rkList.GetHeadPos(); kPos; kPos = rkList.GetNextPos(kPos))
        kOwn.push_back(rkList.Get(kPos));
    for (const NiPropertyPtr &spProperty : kOwn)
    {
        i32x iType = spProperty->Type();
        // The type indexes the array of lists, so one outside the range is left as it is.
        if (iType < 0 || iType >= NiProperty::MAX_TYPES)
            continue;
        NiProperty *pkShared = nullptr;
        for (NiProperty *pkListed : _rakLists[iType])
        {
            // The pointer test comes first, so a property already shared is recognised without a
            // full comparison.
            if (pkListed == spProperty || pkListed->IsEqual(spProperty))
            {
                pkShared = pkListed;
                break;
            }
        }
        if (!pkShared)
        {
            _rakLists[iType].push_back(spProperty);
        }
        else if (pkShared != spProperty)
        {
            // The old one leaves before its replacement of the same type is attached.
            _pkObject->DetachProperty(spProperty);
            _pkObject->AttachProperty(pkShared);
        }
    }
    if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
    {
        for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
        {
            if (NiAVObject *pkChild = pkNode->GetAt(ui))
                fn_vMergeProperties(pkChild, _rakLists);
        }
    }
}
} // namespace

void NiOptimize::MergeDuplicateProperties(NiAVObject *_pkObject)
{
    if (!_pkObject)
        return;
    // The listed properties stay referenced by the objects that carry them.
    std::vector<NiProperty *> akLists[NiProperty::MAX_TYPES];
    fn_vMergeProperties(_pkObject, akLists);
}

// Returns whether the set holds anything at all, including entries it had before the call, so the
// caller can skip the removal pass.
bool NiOptimize::CollectBadTexturingProperties(NiAVObject *_pkObject, PropertySet &_rkBad)
{
    if (!_pkObject)
        return _rkBad.GetCount() != 0;
    NiTexturingProperty *pkProperty = fn_pkTexturing(_pkObject);
    if (pkProperty && !NiIsKindOf<NiParticleMeshes>(_pkObject))
    {
        NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject);
        // A geometry without model data counts as having no sets, so any map it uses, apart from
        // the bump map, makes the property bad.
        ui32x uiSets = pkGeometry && pkGeometry->GetModelData() ? pkGeometry->GetModelData()->GetTextureSets() : 0;
        const NiTexturingProperty::NiMapArray &rkMaps = pkProperty->GetMaps();
        bool bBad = false;
        for (ui32x uiSlot = 0; uiSlot < rkMaps.GetSize() && !bBad; uiSlot++)
        {
            NiTexturingProperty::Map *pkMap = rkMaps.GetAt(uiSlot);
            if (!pkMap || uiSlot == NiTexturingProperty::BUMP_INDEX)
                continue;
            // On a node only a missing texture counts, because there are no coordinates to check
            // the index against.
            bBad = !pkMap->GetTexture() || (pkGeometry && pkMap->GetTextureIndex() >= uiSets);
        }
        if (bBad)
            _rkBad.SetAt(pkProperty, true);
    }
    if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
    {
        for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
            CollectBadTexturingProperties(pkNode->GetAt(ui), _rkBad);
    }
    return _rkBad.GetCount() != 0;
}

// Runs after collecting is complete: a property is judged per user but detached from every object
// in the tree that carries it, so one bad use found late still reaches the objects visited
// earlier.
void NiOptimize::RemoveBadTexturingProperties(NiAVObject *_pkObject, PropertySet &_rkBad)
{
    if (!_pkObject)
        return;
    bool b = false;
    if (NiTexturingProperty *pkProperty = fn_pkTexturing(_pkObject); pkProperty && _rkBad.GetAt(pkProperty, b))
        _pkObject->DetachProperty(pkProperty);
    if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
    {
        for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
            RemoveBadTexturingProperties(pkNode->GetAt(ui), _rkBad);
    }
}

// The node's own answer is given after its children are dealt with. An inner multi-material node
// first hands its children to the outer one, which then hands them on to its own parent.
bool NiOptimize::CollapseMultiMaterialNodes(NiNode *_pkNode, KeepSet &_rkKeep)
{
    if (!_pkNode)
        return false;
    std::map<const NiAVObject *, bool> kAnswers = fn_kChildAnswers(_pkNode, _rkKeep, &CollapseMultiMaterialNodes);
    if (fn_bAnyAnswer(kAnswers))
        fn_vRebuildChildren(_pkNode, [&](NiAVObject *_pkChild, std::vector<NiAVObjectPtr> &_rkWork) {
        if (!fn_bAnswer(kAnswers, _pkChild))
        {
            _rkWork.push_back(_pkChild);
            return;
        }
        NiNode *pkDissolved = static_cast<NiNode *>(_pkChild);
        // Marks where this node's children begin in the shared work list, so children of earlier
        // siblings are not touched.
        size_t uiFirst = _rkWork.size();
        fn_vTakeChildren(pkDissolved, _rkWork);
        // A hidden node hid its children; each takes the flag over so that it does not appear once
        // the node is gone.
        for (size_t ui = uiFirst; ui < _rkWork.size(); ui++)
            _rkWork[ui]->SetAppCulled(_rkWork[ui]->GetAppCulled() || pkDissolved->GetAppCulled());
    });
    const char *pcName = _pkNode->GetName();
    return pcName && std::strcmp(pcName, "__NDL_MultiMtl_Node") == 0 && !HasKeepTag(_pkNode) && !fn_bKept(_pkNode, _rkKeep) &&
           !_pkNode->GetControllerHead();
}

// Working bottom-up clears whole chains in one call: when C is the only child of B, B the only
// child of A, and none is kept, C goes first, which leaves B empty, and then A.
bool NiOptimize::RemoveChildlessNodes(NiNode *_pkNode, KeepSet &_rkKeep)
{
    if (!_pkNode)
        return false;
    std::map<const NiAVObject *, bool> kAnswers = fn_kChildAnswers(_pkNode, _rkKeep, &RemoveChildlessNodes);
    if (fn_bAnyAnswer(kAnswers))
        fn_vRebuildChildren(_pkNode, [&](NiAVObject *_pkChild, std::vector<NiAVObjectPtr> &_rkWork) {
        if (fn_bAnswer(kAnswers, _pkChild))
            fn_vTakeChildren(static_cast<NiNode *>(_pkChild), _rkWork);
        else
            _rkWork.push_back(_pkChild);
    });
    return _pkNode->GetChildCount() == 0 && !HasKeepTag(_pkNode) && !fn_bKept(_pkNode, _rkKeep);
}

// A node with exactly one child is replaced by that child, which takes over what the node
// contributed. The answer is true only when nothing would be lost that way.
bool NiOptimize::RemoveSingleChildNodes(NiNode *_pkNode, KeepSet &_rkKeep)
{
    if (!_pkNode)
        return false;
    std::map<const NiAVObject *, bool> kAnswers = fn_kChildAnswers(_pkNode, _rkKeep, &RemoveSingleChildNodes);
    if (fn_bAnyAnswer(kAnswers))
        fn_vRebuildChildren(_pkNode, [&](NiAVObject *_pkChild, std::vector<NiAVObjectPtr> &_rkWork) {
        if (!fn_bAnswer(kAnswers, _pkChild))
        {
            _rkWork.push_back(_pkChild);
            return;
        }
        NiNode *pkRemoved = static_cast<NiNode *>(_pkChild);
        size_t uiFirst = _rkWork.size();
        fn_vTakeChildren(pkRemoved, _rkWork);
        // The handover below makes sense for one child only; with another number the children are
        // passed up unchanged.
        if (_rkWork.size() != uiFirst + 1)
            return;
        NiAVObject *pkOnly = _rkWork.back();
        for (i32x i = 0; i < NiProperty::MAX_TYPES; i++)
        {
            NiProperty *pkProperty = pkRemoved->GetProperty(i);
            // A property on the child overrides one of the same type on its parent, so the
            // parent's is copied only where the child has none.
            if (pkProperty && !pkOnly->GetProperty(i))
                pkOnly->AttachProperty(pkProperty);
        }
        // The child now hangs directly under the grandparent, so it needs both transforms to stay
        // in place.
        fn_vCombine(pkRemoved->GetLocalTransform(), pkOnly);
        for (ui32x ui = 0; ui < pkRemoved->GetExtraDataCount(); ui++)
            pkOnly->AddExtraData(pkRemoved->ExtraDataAt(ui));
        // Lookups by the removed node's name now find the child, whose own name is replaced unless
        // it carries a keep tag.
        if (!HasKeepTag(pkOnly))
            pkOnly->SetName(pkRemoved->GetName());
        if (pkRemoved->GetAppCulled())
            pkOnly->SetAppCulled(true);
    });
    // Child controllers count here because folding the transform would change a local transform
    // that a controller may write.
    if (_pkNode->GetControllerHead() || !fn_bIsPlainNode(_pkNode) || _pkNode->GetChildCount() != 1 || HasKeepTag(_pkNode) ||
        fn_bKept(_pkNode, _rkKeep) || fn_bChildHasControllers(_pkNode))
        return false;
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ui++)
    {
        NiAVObject *pkChild = _pkNode->GetAt(ui);
        for (ui32x uiExtra = 0; pkChild && uiExtra < pkChild->GetExtraDataCount(); uiExtra++)
        {
            const char *pcName = pkChild->ExtraDataAt(uiExtra)->GetName();
            // AddExtraData refuses a name that is already present, so the node's entry would be
            // lost in the handover.
            if (pcName && _pkNode->GetExtraData(pcName))
                return false;
        }
    }
    return true;
}

// Moves the children of equal sibling nodes under the first of them. Deeper levels are merged
// first, and only a plain node's children are merged, since others may address children by slot.
void NiOptimize::MergeSiblingNodes(NiNode *_pkNode, KeepSet &_rkKeep)
{
    if (!_pkNode)
        return;
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ui++)
    {
        if (NiNode *pkChild = NiDynamicCast<NiNode>(_pkNode->GetAt(ui)))
            MergeSiblingNodes(pkChild, _rkKeep);
    }
    if (!fn_bIsPlainNode(_pkNode))
        return;
    for (ui32x uiP = 0; uiP < _pkNode->GetSlotCount(); uiP++)
    {
        // Smart pointers hold both nodes, as DetachChild below may drop the last other reference
        // to the second.
        NiNodePtr spP = NiDynamicCast<NiNode>(_pkNode->GetAt(uiP));
        if (!spP || !fn_bMergeable(spP, _rkKeep))
            continue;
        for (ui32x uiQ = uiP + 1; uiQ < _pkNode->GetSlotCount(); uiQ++)
        {
            NiNodePtr spQ = NiDynamicCast<NiNode>(_pkNode->GetAt(uiQ));
            // Different culling or properties would change how the moved children are drawn, so
            // such a pair stays separate.
            if (!spQ || !fn_bMergeable(spQ, _rkKeep) || spQ->GetAppCulled() != spP->GetAppCulled() || !fn_bSameProperties(spP, spQ))
                continue;
            NiTransform kP = spP->GetLocalTransform();
            // P's transform is pushed into its children so that children from a node with another
            // transform can join them. With P at (1,0,0) and Q at (5,0,0), Q's child at (2,0,0)
            // ends at (7,0,0) under P.
            for (ui32x ui = 0; ui < spP->GetSlotCount(); ui++)
            {
                if (NiAVObject *pkChild = spP->GetAt(ui))
                    fn_vCombine(kP, pkChild);
            }
            // The default transform has to be the identity for the children to stay in place; it
            // also makes the fold harmless when a further sibling joins the same node.
            spP->SetLocalTransform(NiTransform());
            NiTransform kQ = spQ->GetLocalTransform();
            std::vector<NiAVObjectPtr> kMoved;
            fn_vTakeChildren(spQ, kMoved);
            for (const NiAVObjectPtr &spChild : kMoved)
            {
                fn_vCombine(kQ, spChild);
                spP->AttachChild(spChild);
            }
            _pkNode->DetachChild(spQ);
        }
    }
    // Left until both loops are done, so that slot indices stay valid while siblings are detached.
    _pkNode->CompactChildArray();
}

namespace
{
// The texturing properties at the start and end of a child's sorted content; both are the same for
// a geometry and null where there is none.
typedef std::pair<NiTexturingProperty *, NiTexturingProperty *> TextureRange;

bool fn_bLower(const NiTexturingProperty *_pkA, const NiTexturingProperty *_pkB)
{
    // std::less gives a total order even for pointers to unrelated objects, which the plain
    // operator does not promise. The order follows addresses, so it groups equal textures but can
    // differ from run to run.
    return std::less<const NiTexturingProperty *>()(_pkA, _pkB);
}
} // namespace

std::pair<NiTexturingProperty *, NiTexturingProperty *> NiOptimize::SortChildrenByTexture(NiNode *_pkNode)
{
    // A node of a derived class keeps its order and reports no range, and so does an empty one.
    if (!fn_bIsPlainNode(_pkNode) || !_pkNode->GetChildCount())
        return {nullptr, nullptr};
    struct Entry
    {
        NiAVObjectPtr m_spChild;
        TextureRange m_kRange;
    };
    std::vector<Entry> kList;
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ui++)
    {
        NiAVObject *pkChild = _pkNode->GetAt(ui);
        if (!pkChild)
            continue;
        TextureRange kRange{nullptr, nullptr};
        if (NiNode *pkNode = NiDynamicCast<NiNode>(pkChild))
        {
            kRange = SortChildrenByTexture(pkNode);
        }
        else if (NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(pkChild))
        {
            // Reads the geometry's property state, not its own list, so inherited properties
            // count; the state must be up to date before this is called.
            NiPropertyState *pkState = pkGeometry->GetPropertyState();
            NiTexturingProperty *pkTexturing =
                pkState ? static_cast<NiTexturingProperty *>(pkState->GetProperty(NiProperty::TEXTURING)) : nullptr;
            // A property without a single map draws no texture and is treated as none.
            bool bMaps = false;
            for (ui32x uiSlot = 0; pkTexturing && uiSlot < pkTexturing->GetMaps().GetSize() && !bMaps; uiSlot++)
                bMaps = pkTexturing->GetMaps().GetAt(uiSlot) != nullptr;
            if (bMaps)
                kRange = {pkTexturing, pkTexturing};
        }
        Entry kNew{pkChild, kRange};
        size_t uiAt = 0;
        for (; uiAt < kList.size(); uiAt++)
        {
            const Entry &rkE = kList[uiAt];
            if (fn_bLower(kNew.m_kRange.first, rkE.m_kRange.first))
            {
                // Does not split neighbours that end with the same texture. Writing properties as
                // numbers, with ranges 1-3 and 3-3 listed, a new 2-2 is lower than the second
                // start, but both end in 3, so it goes behind them.
                if (uiAt > 0 && kList[uiAt - 1].m_kRange.second == rkE.m_kRange.second)
                    continue;
                break;
            }
            // The new child starts with the texture this entry ends with, so it goes right behind
            // it and the texture need not change between them.
            if (kNew.m_kRange.first == rkE.m_kRange.second)
            {
                uiAt++;
                break;
            }
        }
        kList.insert(kList.begin() + std::ptrdiff_t(uiAt), kNew);
    }
    // The entries hold references, so the children survive being detached before they are attached
    // in the new order.
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ui++)
        _pkNode->RemoveChildAt(ui);
    _pkNode->CompactChildArray();
    for (const Entry &rk : kList)
        _pkNode->AttachChild(rk.m_spChild);
    // The list cannot be empty, because a node without children returned at the top. The parent's
    // call uses this range to place the whole node among its siblings.
    return {kList.front().m_kRange.first, kList.back().m_kRange.second};
}
