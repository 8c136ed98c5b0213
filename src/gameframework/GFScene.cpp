// The scene step and the scene operations: cloning with unshared geometry data, and merging of
// sibling triangle shapes (per node, then grouped by equal extra data).
#include "gameframework/GFScene.h"
#include "basic/Assert.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiSkinInstance.h"
#include <cstring>
#include <map>
#include <set>

namespace
{
// Runs a tick step through a slot bound to a virtual update, and offers static operations that
// unshare or merge geometry in a scene graph, in place. MergeGeometry splits a node's shapes into
// runs with equal extra data and hands each run, under a temporary node, to MergeSiblingShapes.
// That one groups shapes that CanMergeShapes accepts, and MergeShapes joins their arrays into the
// first shape. MergeShapes takes the array layout from that first shape, so the compatibility test
// has to come before it.
void s_fn_vAssert(i32x _iLine, const char *_szCondition, const char *_szMessage)
{
    if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0 && fn_bAssertGeneral(ASSERT_C_iKindAssert, _iLine, "GFScene", _szCondition, _szMessage))
        fn_vAssertBreak();
}

// Two null texts count as equal and a null never equals a real text, so strcmp is not reached with
// a null.
bool s_fn_bSameText(const char *_szA, const char *_szB)
{
    if (!_szA || !_szB)
        return _szA == _szB;
    return std::strcmp(_szA, _szB) == 0;
}

// An alpha property that opts out of the sorter does not count as blended, so such an object can
// still be merged when alpha is respected.
bool s_fn_bIsAlphaBlended(NiAVObject *_pkObject)
{
    auto *pkAlpha = static_cast<NiAlphaProperty *>(_pkObject->GetProperty(NiProperty::ALPHA));
    return pkAlpha && pkAlpha->GetAlphaBlending() && !pkAlpha->GetNoSorter();
}

// Compares addresses, not values: two separate property objects with the same settings are
// different here.
bool s_fn_bHasProperty(NiAVObject *_pkObject, NiProperty *_pkProperty)
{
    NiPropertyList &rkList = _pkObject->GetPropertyList();
    for (NiTListIterator kPos = rkList.GetHeadPos(); kPos; kPos = rkList.GetNextPos(kPos))
    {
        if (rkList.Get(kPos) == _pkProperty)
            return true;
    }
    return false;
}

// The answer is whether the object is a key of the set; the value stored with it is ignored.
bool fn_bKept(const NiOptimize::KeepSet &_rkKeep, const NiAVObject *_pkObject)
{
    bool b = false;
    return _rkKeep.GetAt(_pkObject, b);
}

} // namespace

GFScene::GFScene() : m_pvData(nullptr)
{
}

GFScene::~GFScene()
{
    // Disconnects the slot but does not run Detach. A derived step that relies on Detach needs
    // DetachFromSignals before it is destroyed.
    m_oStepSlot.DisconnectAll();
}

i32x GFScene::Update(f32x)
{
    return 0;
}

void GFScene::AttachToSignal(GFSceneSignal *_poSignal, bool _bAtEnd)
{
    Attach();
    // The pointer names a virtual method, so a tick reaches the override of a derived step. Attach
    // has already run at this point, and with a null signal the slot is bound but not connected.
    m_oStepSlot.Bind1(this, &GFScene::Update, "NoName-Slot");
    if (_poSignal)
        _poSignal->Connect(&m_oStepSlot, _bAtEnd);
}

void GFScene::DetachFromSignals()
{
    // Detach runs while the slot is still connected, the reverse of the order used when attaching.
    Detach();
    m_oStepSlot.DisconnectAll();
}

// ---------------------------------------------------------------------------------------------
// Cloning

NiAVObjectPtr GFScene::Clone(NiObject *_pkObject)
{
    if (!_pkObject)
        return nullptr;
    NiObjectPtr spClone = _pkObject->Clone();
    // The cast yields null both for a failed clone and for a clone of another kind, so one test
    // below covers the two cases.
    NiAVObjectPtr spScene = NiDynamicCast<NiAVObject>(spClone.GetRaw());
    if (!spScene)
    {
        s_fn_vAssert(__LINE__, "spClone", "Probleme de clonage !");
        return nullptr;
    }
    CloneGeometryData(spScene);
    return spScene;
}

void GFScene::CloneGeometryData(NiObject *_pkObject)
{
    // Each geometry gets a copy of its own, even where two of them shared one data object, so
    // instancing inside the given graph ends too. If the deep copy is not geometry data, the
    // geometry keeps what it had.
    if (NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject))
    {
        if (NiGeometryData *pkData = pkGeometry->GetModelData())
        {
            NiObjectPtr spCopy = pkData->CreateDeepCopy();
            if (NiGeometryData *pkCopy = NiDynamicCast<NiGeometryData>(spCopy.GetRaw()))
                pkGeometry->SetModelData(pkCopy);
        }
        return;
    }
    if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
    {
        for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
        {
            if (NiAVObject *pkChild = pkNode->GetAt(ui))
                CloneGeometryData(pkChild);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Keep set and tags of the scene optimiser

bool GFScene::CheckStringExtraData(NiObjectNET *_pkObject, const std::vector<const char *> &_rkTags)
{
    // Looks through the string extra data alone; other kinds and null values are passed over. One
    // matching tag is enough.
    if (!_pkObject)
        return false;
    for (ui32x ui = 0; ui < _pkObject->GetExtraDataCount(); ui++)
    {
        auto *pkString = NiDynamicCast<NiStringExtraData>(_pkObject->ExtraDataAt(ui));
        if (!pkString || !pkString->GetValue())
            continue;
        for (const char *szTag : _rkTags)
        {
            // The tag may stand anywhere in the value, so "A NiWalkabout B" matches "NiWalkabout".
            if (std::strstr(pkString->GetValue(), szTag))
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Merging

bool GFScene::CanMergeShapes(NiTriShape *_pkA, NiTriShape *_pkB)
{
    // Tells whether one shape can stand for both with nothing lost but their separate identity.
    // Local transforms are not compared, because MergeShapes works them into the vertices. Skin,
    // controllers and the culling flag are left to MergeSiblingShapesInNode.
    if (!_pkA || !_pkB)
        return false;
    NiShader *pkShaderA = _pkA->GetShader(), *pkShaderB = _pkB->GetShader();
    // Past this test the shaders are both null or both set, which is why the next one checks just
    // the first.
    if ((pkShaderA == nullptr) != (pkShaderB == nullptr))
        return false;
    if (pkShaderA && (!s_fn_bSameText(pkShaderA->GetName(), pkShaderB->GetName()) ||
                      pkShaderA->GetImplementation() != pkShaderB->GetImplementation()))
        return false;

    NiGeometryData *pkA = _pkA->GetModelData(), *pkB = _pkB->GetModelData();
    if (!pkA || !pkB || pkA->GetConsistency() != pkB->GetConsistency())
        return false;
    // Keep flags must agree for static data; for the other kinds MergeShapes forms their union.
    if (pkA->GetConsistency() == NiGeometryData::STATIC && pkA->GetKeepFlags() != pkB->GetKeepFlags())
        return false;
    if (pkA->GetCompressFlags() != pkB->GetCompressFlags())
        return false;

    // Equal list sizes plus finding each property of the first in the second means the same set,
    // as long as a list holds no property twice. The order does not matter: {P, Q} matches {Q, P}.
    NiPropertyList &rkPropertiesA = _pkA->GetPropertyList();
    if (rkPropertiesA.GetSize() != _pkB->GetPropertyList().GetSize())
        return false;
    for (NiTListIterator kPos = rkPropertiesA.GetHeadPos(); kPos; kPos = rkPropertiesA.GetNextPos(kPos))
    {
        if (!s_fn_bHasProperty(_pkB, rkPropertiesA.Get(kPos)))
            return false;
    }

    // MergeShapes carries over geometry alone, so the collision object of an absorbed shape would
    // be lost.
    if (_pkA->GetCollisionObject() || _pkB->GetCollisionObject())
        return false;

    // The merged arrays are allocated from the first shape's layout, so both shapes must have the
    // same arrays, tangent method and number of texture sets. The set count is compared only when
    // textures exist.
    if ((pkA->GetVertices() == nullptr) != (pkB->GetVertices() == nullptr) ||
        (pkA->GetNormals() == nullptr) != (pkB->GetNormals() == nullptr) ||
        pkA->GetNormalBinormalTangentMethod() != pkB->GetNormalBinormalTangentMethod() ||
        (pkA->GetTextures() == nullptr) != (pkB->GetTextures() == nullptr) ||
        (pkA->GetTextures() && pkA->GetTextureSets() != pkB->GetTextureSets()) ||
        (pkA->GetColors() == nullptr) != (pkB->GetColors() == nullptr))
        return false;

    // The prefix test is case-sensitive and looks at the start of the name: "ABV_1" is refused,
    // "xABV" is not.
    for (NiTriShape *pkShape : {_pkA, _pkB})
    {
        if (pkShape->GetName() && std::strncmp(pkShape->GetName(), "ABV", 3) == 0)
            return false;
    }
    return !CheckStringExtraData(_pkA, {"NiWalkabout", "NiOptimizeDontMerge"}) &&
           !CheckStringExtraData(_pkB, {"NiWalkabout", "NiOptimizeDontMerge"});
}

NiTriShape *GFScene::MergeShapes(const std::vector<NiTriShape *> &_rkShapes)
{
    // Works in two passes: the first totals the sizes and gives each part its vertex offset, the
    // second copies into arrays of the final size. Null shapes and shapes without triangle data
    // are skipped.
    if (_rkShapes.empty())
        return nullptr;
    NiTriShape *pkFirst = _rkShapes[0];
    if (_rkShapes.size() == 1)
        return pkFirst;

    struct Part
    {
        NiTriShape *m_pkShape;
        NiTriBasedGeomData *m_pkData;
        // Sum of the vertex counts of the parts before this one. Parts of 4, 3 and 5 vertices
        // start at 0, 4 and 7, with 12 in total.
        ui32x m_uiFirstVertex;
    };
    std::vector<Part> kParts;
    ui32x uiVertices = 0, uiTriangles = 0;
    bool bVolatile = false, bMutable = false;
    // Compress flags are intersected and so start with bits 0 to 4 set (31); a bit survives when
    // each part has it. Keep flags are united and so start at 0.
    ui8x ucCompress = 31, ucKeep = 0;
    for (NiTriShape *pkShape : _rkShapes)
    {
        auto *pkData = pkShape ? NiDynamicCast<NiTriBasedGeomData>(pkShape->GetModelData()) : nullptr;
        if (!pkData)
            continue;
        kParts.push_back({pkShape, pkData, uiVertices});
        uiVertices += pkData->GetVertexCount();
        uiTriangles += pkData->GetTriangleCount();
        bVolatile |= pkData->GetConsistency() == NiGeometryData::VOLATILE;
        bMutable |= pkData->GetConsistency() == NiGeometryData::MUTABLE;
        ucCompress &= pkData->GetCompressFlags();
        ucKeep |= pkData->GetKeepFlags();
    }
    // The data of every part must stay addressable with 16-bit counts and indices.
    if (kParts.empty() || kParts[0].m_pkShape != pkFirst || uiVertices > 0xFFFF || uiTriangles > 0xFFFF)
        return pkFirst;
    // The most changeable part decides: one volatile part makes the result volatile, otherwise one
    // mutable part makes it mutable.
    ui16x usConsistency = bVolatile ? NiGeometryData::VOLATILE : bMutable ? NiGeometryData::MUTABLE : NiGeometryData::STATIC;

    // From here the first part's data decides which arrays the result has; an array found only in
    // a later part is not copied.
    NiGeometryData *pkModel = kParts[0].m_pkData;
    ui16x usSets = pkModel->GetTextures() ? pkModel->GetTextureSets() : 0;
    // With a tangent method the normal array is three blocks long, each with one entry per vertex.
    ui32x uiNormalBlocks = pkModel->GetNormalBinormalTangentMethod() ? 3 : 1;
    NiPoint3 *pkVertex = pkModel->GetVertices() ? new NiPoint3[uiVertices]() : nullptr;
    NiPoint3 *pkNormal = pkModel->GetNormals() ? new NiPoint3[uiNormalBlocks * uiVertices]() : nullptr;
    NiPoint2 *pkTexture = usSets ? new NiPoint2[ui32x(usSets) * uiVertices]() : nullptr;
    NiColorA *pkColor = pkModel->GetColors() ? new NiColorA[uiVertices]() : nullptr;
    ui16x *pusTriList = new ui16x[3 * uiTriangles + 1];

    ui32x uiIndex = 0;
    for (const Part &rkPart : kParts)
    {
        NiTriBasedGeomData *pkData = rkPart.m_pkData;
        ui32x uiCount = pkData->GetVertexCount(), uiBase = rkPart.m_uiFirstVertex;
        const NiTransform &rkLocal = rkPart.m_pkShape->GetLocalTransform();
        // An untransformed part is copied as it is, which also spares its vertices any rounding.
        bool bIdentity = rkLocal.m_Translate == NiPoint3(0.0f, 0.0f, 0.0f) && rkLocal.m_Rotate == NiMatrix3::IDENTITY &&
                         rkLocal.m_fScale == 1.0f;
        // Normals take the rotation alone: they are directions, so the translation does not apply,
        // and the scale would change their length.
        bool bRotated = rkLocal.m_Rotate != NiMatrix3::IDENTITY;
        if (pkVertex && pkData->GetVertices())
        {
            for (ui32x ui = 0; ui < uiCount; ui++)
                pkVertex[uiBase + ui] = bIdentity ? pkData->GetVertices()[ui] : rkLocal * pkData->GetVertices()[ui];
        }
        if (pkNormal && pkData->GetNormals())
        {
            ui32x uiBlocks = pkData->GetNormalBinormalTangentMethod() ? 3 : 1;
            for (ui32x uiBlock = 0; uiBlock < uiNormalBlocks && uiBlock < uiBlocks; uiBlock++)
            {
                for (ui32x ui = 0; ui < uiCount; ui++)
                {
                    const NiPoint3 &rkNormal = pkData->GetNormals()[uiBlock * uiCount + ui];
                    // Blocks are spaced by the part's vertex count in the source and by the total
                    // in the result. For a part of 4 vertices starting at 6 of 10, the first entry
                    // of block 1 is read at 4 and written at 16.
                    pkNormal[uiBlock * uiVertices + uiBase + ui] = bRotated ? rkLocal.m_Rotate * rkNormal : rkNormal;
                }
            }
        }
        for (ui16x usSet = 0; pkTexture && usSet < usSets; usSet++)
        {
            // The sets also lie one after another: set 1 of a 10-vertex result starts at entry 10.
            if (NiPoint2 *pkSet = pkData->GetTextureSet(usSet))
            {
                for (ui32x ui = 0; ui < uiCount; ui++)
                    pkTexture[usSet * uiVertices + uiBase + ui] = pkSet[ui];
            }
        }
        if (pkColor && pkData->GetColors())
        {
            for (ui32x ui = 0; ui < uiCount; ui++)
                pkColor[uiBase + ui] = pkData->GetColors()[ui];
        }
        for (ui16x usTriangle = 0; usTriangle < pkData->GetTriangleCount(); usTriangle++)
        {
            ui16x us0, us1, us2;
            pkData->GetTriangleIndices(usTriangle, us0, us1, us2);
            // Indices move by the part's offset: triangle 0, 1, 2 of a part starting at 4 becomes
            // 4, 5, 6. The narrowing loses nothing, because the total was limited to 65535 above.
            pusTriList[uiIndex++] = ui16x(us0 + uiBase);
            pusTriList[uiIndex++] = ui16x(us1 + uiBase);
            pusTriList[uiIndex++] = ui16x(us2 + uiBase);
        }
    }

    // The merged vertices are already in the parent's space, so the first shape's own transform
    // must become the identity. This has to follow the copy loop, which reads that transform by
    // reference.
    pkFirst->SetLocalTransform(NiTransform());
    auto *pkMerged = new NiTriShapeData(ui16x(uiVertices), pkVertex, pkNormal, pkColor, pkTexture, usSets,
                                        pkModel->GetNormalBinormalTangentMethod(), ui16x(uiTriangles), pusTriList);
    pkMerged->SetConsistency(usConsistency);
    pkMerged->SetKeepFlags(ucKeep);
    pkMerged->SetCompressFlags(ucCompress);
    // Replaces the data pkModel points to, so its layout is read before this. The other shapes
    // keep their own data, and taking them out of the scene is the caller's task.
    pkFirst->SetModelData(pkMerged);
    return pkFirst;
}

void GFScene::MergeSiblingShapes(NiNode *_pkNode, bool _bRespectAlpha)
{
    if (!_pkNode)
        return;
    // Collected once from the top node and passed down, so the recursion applies one keep set to
    // the whole subtree.
    NiOptimize::KeepSet kKeep;
    NiOptimize::CollectObjectsToKeep(_pkNode, kKeep);
    MergeSiblingShapesInNode(_pkNode, _bRespectAlpha, kKeep);
}

void GFScene::MergeSiblingShapesInNode(NiNode *_pkNode, bool _bRespectAlpha, const NiOptimize::KeepSet &_rkKeep)
{
    // With alpha respected, a blended node excludes its whole subtree, since the return comes
    // before the recursion.
    if (_bRespectAlpha && s_fn_bIsAlphaBlended(_pkNode))
        return;
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ui++)
    {
        if (NiNode *pkChild = NiDynamicCast<NiNode>(_pkNode->GetAt(ui)))
            MergeSiblingShapesInNode(pkChild, _bRespectAlpha, _rkKeep);
    }
    // Derived node kinds, such as a switch node that chooses children by index, had their child
    // nodes handled above, but their own slots must not be emptied or renumbered.
    if (!NiIsExactKindOf<NiNode>(_pkNode))
        return;

    // Candidates, then every candidate whose data another candidate shares (instances) dropped.
    std::set<NiTriShape *> kCandidates;
    // Counts uses among this node's candidates. Shapes without data meet under the null key.
    std::map<NiGeometryData *, ui32x> kDataUse;
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ui++)
    {
        NiTriShape *pkShape = NiDynamicCast<NiTriShape>(_pkNode->GetAt(ui));
        // Extra data, controllers and skins would not survive a merge, so their owners stay out.
        // MergeGeometry therefore strips the extra data before it comes here.
        if (!pkShape || pkShape->GetExtraDataCount() != 0 || pkShape->GetControllerHead() || NiOptimize::HasKeepTag(pkShape) ||
            fn_bKept(_rkKeep, pkShape) || pkShape->GetSkinInstance() || (_bRespectAlpha && s_fn_bIsAlphaBlended(pkShape)))
            continue;
        kCandidates.insert(pkShape);
        kDataUse[pkShape->GetModelData()]++;
    }
    for (auto it = kCandidates.begin(); it != kCandidates.end();)
        it = kDataUse[(*it)->GetModelData()] > 1 ? kCandidates.erase(it) : std::next(it);

    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ui++)
    {
        NiTriShape *pkFirst = NiDynamicCast<NiTriShape>(_pkNode->GetAt(ui));
        // Erasing both tests and consumes the candidate: a shape already absorbed, or one placed
        // as a merged chunk, is not taken up again.
        if (!pkFirst || !kCandidates.erase(pkFirst))
            continue;
        // The node's references are dropped as shapes leave it; the group keeps them alive.
        std::vector<NiTriShapePtr> kGroup = {pkFirst};
        // Runs parallel to kGroup: the slot each member had in the node.
        std::vector<ui32x> kSlots = {ui};
        // Searching the later slots is enough, because a candidate in an earlier slot has had its
        // own turn as first shape.
        for (ui32x uj = ui + 1; uj < _pkNode->GetSlotCount(); uj++)
        {
            NiTriShape *pkShape = NiDynamicCast<NiTriShape>(_pkNode->GetAt(uj));
            // The merged shape has a single culling flag, so hidden and shown shapes must not mix.
            if (!pkShape || !kCandidates.count(pkShape) || pkShape->GetAppCulled() != pkFirst->GetAppCulled() ||
                !CanMergeShapes(pkFirst, pkShape))
                continue;
            kCandidates.erase(pkShape);
            kGroup.push_back(pkShape);
            kSlots.push_back(uj);
            // The slot is left empty and the others keep their numbers; uj and the indices in
            // kSlots depend on that.
            _pkNode->RemoveChildAt(uj);
        }
        if (kGroup.size() < 2)
            continue;

        // Fills chunks in order and opens a new one when either total would reach MERGE_LIMIT.
        // With 20000, 10000 and 5000 vertices the first two make 30000, and the third would make
        // 35000, so it starts a second chunk. The test for an empty chunk lets a shape above the
        // limit have one to itself.
        std::vector<std::vector<NiTriShape *>> kChunks(1);
        ui32x uiVertices = 0, uiTriangles = 0;
        for (NiTriShape *pkShape : kGroup)
        {
            auto *pkData = NiDynamicCast<NiTriBasedGeomData>(pkShape->GetModelData());
            ui32x uiV = pkData ? pkData->GetVertexCount() : 0, uiT = pkData ? pkData->GetTriangleCount() : 0;
            if (!kChunks.back().empty() && (uiVertices + uiV >= MERGE_LIMIT || uiTriangles + uiT >= MERGE_LIMIT))
            {
                kChunks.emplace_back();
                uiVertices = uiTriangles = 0;
            }
            kChunks.back().push_back(pkShape);
            uiVertices += uiV;
            uiTriangles += uiT;
        }
        for (size_t uiChunk = 0; uiChunk < kChunks.size(); uiChunk++)
        {
            NiTriShape *pkMerged = MergeShapes(kChunks[uiChunk]);
            // The first chunk's result is pkFirst, still in its slot. A later chunk goes to the
            // slot of the group member with the same number, which was emptied above: for slots 2,
            // 5, 7 and two chunks, the results sit in 2 and 5.
            if (uiChunk > 0)
                _pkNode->SetAt(kSlots[uiChunk], pkMerged);
        }
    }

    // Compaction: every child taken out from the last slot down, then put back in order.
    std::vector<NiAVObjectPtr> kChildren;
    for (ui32x ui = _pkNode->GetSlotCount(); ui-- > 0;)
    {
        // The list holds a reference, so a child survives the time between leaving the node and
        // returning. Slots A, empty, C are collected as C, A and attached again as A, C.
        if (NiAVObjectPtr spChild = _pkNode->RemoveChildAt(ui))
            kChildren.push_back(spChild);
    }
    for (size_t ui = kChildren.size(); ui-- > 0;)
        _pkNode->AttachChild(kChildren[ui]);
}

void GFScene::MergeGeometry(NiNode *_pkNode, bool _bRespectAlpha)
{
    // Handles the child nodes first, then this node's own shapes in two phases: the slots are
    // scanned into groups, and then each group is merged and attached back.
    if (!_pkNode)
        return;
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ui++)
    {
        if (NiNode *pkChild = NiDynamicCast<NiNode>(_pkNode->GetAt(ui)))
            MergeGeometry(pkChild, _bRespectAlpha);
    }
    if (!NiIsExactKindOf<NiNode>(_pkNode))
        return;

    // Holds references to the extra data and the shapes, which keeps both alive while they are off
    // their owners.
    struct Group
    {
        NiNodePtr m_spNode;
        std::vector<NiExtraDataPtr> m_kExtra;
        std::vector<NiTriShapePtr> m_kShapes;
    };
    std::vector<Group> kGroups;
    ui32x ui = 0;
    // A run goes on until a shape does not fit; children that are not shapes are passed over
    // without ending it. Shapes with extra data a, a, b, a give three groups, because the last one
    // is not next to the first two.
    while (ui < _pkNode->GetSlotCount())
    {
        NiTriShape *pkFirst = NiDynamicCast<NiTriShape>(_pkNode->GetAt(ui));
        if (!pkFirst)
        {
            ui++;
            continue;
        }
        Group kGroup;
        kGroup.m_spNode = new NiNode;
        // The extra data move to the group's node.
        std::vector<NiExtraDataPtr> kExtra;
        // The references are taken before the removal, which could otherwise destroy the extra
        // data.
        for (ui32x uiE = 0; uiE < pkFirst->GetExtraDataCount(); uiE++)
            kExtra.push_back(pkFirst->ExtraDataAt(uiE));
        pkFirst->RemoveAllExtraData();
        for (NiExtraData *pkExtra : kExtra)
            kGroup.m_spNode->AddExtraData(pkExtra);
        kGroup.m_kExtra = kExtra;
        kGroup.m_kShapes.push_back(pkFirst);

        NiGeometryData *pkData = pkFirst->GetModelData();
        // The limit follows from the first shape's layout, and a joined total must stay below it:
        // at most 65535 vertices without normals, 32767 with normals, 16383 with a tangent method.
        // The first shape itself is not tested, so an oversized one forms a group of its own.
        ui32x uiLimit = !pkData || !pkData->GetNormals()                ? 65536
                        : pkData->GetNormalBinormalTangentMethod() == 0 ? 32768
                                                                        : 16384;
        auto fn_uiTriangles = [](NiTriShape *_pkShape) {
            auto *pkTri = NiDynamicCast<NiTriBasedGeomData>(_pkShape->GetModelData());
            return pkTri ? ui32x(pkTri->GetTriangleCount()) : 0u;
        };
        ui32x uiVertices = pkData ? pkData->GetVertexCount() : 0;
        ui32x uiTriangles = fn_uiTriangles(pkFirst);

        ui32x uj = ui + 1;
        for (; uj < _pkNode->GetSlotCount(); uj++)
        {
            NiAVObject *pkChild = _pkNode->GetAt(uj);
            NiTriShape *pkShape = NiDynamicCast<NiTriShape>(pkChild);
            if (!pkShape)
                continue;
            // Extra data are compared position by position, so equal ones in a different order do
            // not join.
            bool bJoins = pkShape->GetExtraDataCount() == kGroup.m_spNode->GetExtraDataCount();
            for (ui32x uiE = 0; bJoins && uiE < pkShape->GetExtraDataCount(); uiE++)
                bJoins = pkShape->ExtraDataAt(uiE)->IsEqual(kGroup.m_spNode->ExtraDataAt(uiE));
            NiGeometryData *pkShapeData = pkShape->GetModelData();
            ui32x uiV = uiVertices + (pkShapeData ? pkShapeData->GetVertexCount() : 0);
            ui32x uiT = uiTriangles + fn_uiTriangles(pkShape);
            if (!bJoins || uiV >= uiLimit || uiT > 65535)
                break;
            uiVertices = uiV;
            uiTriangles = uiT;
            // Nothing is lost: the group holds an equal set, which is given back after the merge.
            pkShape->RemoveAllExtraData();
            kGroup.m_kShapes.push_back(pkShape);
        }
        kGroups.push_back(std::move(kGroup));
        // The scan resumes at the shape that ended the run, which then opens the next group.
        ui = uj;
    }

    // Waits until the scan is over, because moving shapes between nodes changes the slots that the
    // scan walks.
    for (Group &rkGroup : kGroups)
    {
        // The group's node is made again at the size of its shapes, with the same extra data
        // added in the same order: its child array is then not regrown for every shape.
        rkGroup.m_spNode = new NiNode(ui32x(rkGroup.m_kShapes.size()));
        for (NiExtraData *pkExtra : rkGroup.m_kExtra)
            rkGroup.m_spNode->AddExtraData(pkExtra);
        for (NiTriShape *pkShape : rkGroup.m_kShapes)
            rkGroup.m_spNode->AttachChild(pkShape);
        // The shapes now carry no extra data and can be candidates; differences in shader,
        // properties or layout may still leave several shapes.
        MergeSiblingShapes(rkGroup.m_spNode, _bRespectAlpha);
        // A separate list is needed because attaching a child to _pkNode takes it out of the node
        // being read.
        std::vector<NiAVObjectPtr> kChildren;
        for (ui32x uiC = 0; uiC < rkGroup.m_spNode->GetSlotCount(); uiC++)
        {
            if (NiAVObject *pkChild = rkGroup.m_spNode->GetAt(uiC))
                kChildren.push_back(pkChild);
        }
        for (NiAVObject *pkChild : kChildren)
        {
            // The surviving shapes of a group share the same extra data objects, so a later change
            // to one shows on each of them.
            for (ui32x uiE = 0; uiE < rkGroup.m_spNode->GetExtraDataCount(); uiE++)
                pkChild->AddExtraData(rkGroup.m_spNode->ExtraDataAt(uiE));
            _pkNode->AttachChild(pkChild);
        }
    }
}
