// The rider model's optimisation into one skinned mesh per level of detail. The rigid parts
// hang from a bone of the skeleton; merged, each becomes vertices bound to that bone alone.
#include "inraceclient/IRC2_OptimizeCyclist.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/main/NiSkinInstance.h"
#include "inraceclient/IRC2_CyclistManager.h"
#include <algorithm>
#include <cmath>
#include <string>

// Turns a loaded rider model into a few skinned shapes, one per recipe. fn_vOptimizeCyclist
// renames the shapes, wraps their texture coordinates, looks the parts up by the names in this
// table and hands the array to fn_spMergeCyclistParts for each recipe. That function gathers
// geometry in an IRC2_CMergeBuffer and bones in an IRC2_CBoneList, which must agree on vertex
// numbers, and builds the new shape from both. Renaming has to come before the lookup, as the
// names here have the form parent/shape. Recipes refer to parts by position in this table, so its
// order must not change.
const char *const g_a19_szCyclistPartName[IRC2_NUM_CYCLIST_PARTS] = {
    "Pedalier/Editable Poly",     "Pedale_G/Editable Poly",       "Pedale_D/Editable Poly",       "LODGroup01/cycliste_LOD1",
    "LODGroup01/cycliste_LOD2",   "LODGroup01/cycliste_LOD3",     "LODGroup01/cycliste_LOD4",     "LODGroup01/cycliste_LOD5",
    "cadre_LOD_1/Editable Poly",  "cadre_LOD_2/Editable Mesh",    "cadre_LOD_3/Editable Mesh",    "Dummy_Velo/cadreCLM_LOD1",
    "Dummy_Velo/cadreCLM_LOD2",   "Casque_LOD1/Editable Poly",    "Casque_LOD2/Editable Mesh",    "casqueCLM_LOD1/Editable Poly",
    "casqueCLM_LOD2/Editable Mesh", "BidonDummy01/Bidon_LOD1",    "Bidon_LOD2/Editable Mesh"};

// ---------------------------------------------------------------- merge buffer

bool IRC2_CMergeBuffer::m_fn_bAppend(const NiTriShapeData *_poData, const NiTransform *_poTransform)
{
    if (!_poData)
        return false;
    const i32x iNumVertices = _poData->GetVertexCount();
    const i32x iNumIndices = i32x(_poData->GetTriangleCount()) * 3;
    // Tested before anything is pushed, so a refused mesh leaves the buffer as it was. MAX_TRIS
    // counts indices, not triangles: 5333 triangles give 15999 indices and fit an empty buffer,
    // 5334 give 16002 and do not.
    if (m_iVertexIndex + iNumVertices >= MAX_VERTICES || m_iTriIndex + iNumIndices >= MAX_TRIS)
    {
        Log::m_fn_poPrint("out of bound: %d + %d vertices, %d + %d indices\n", m_iVertexIndex, iNumVertices, m_iTriIndex, iNumIndices);
        return false;
    }
    const NiPoint3 *poVertices = _poData->GetVertices();
    const NiPoint3 *poNormals = _poData->GetNormals();
    // The normal array holds up to three blocks of iNumVertices entries: normals, binormals,
    // tangents. The last two are read only when the method is not 0.
    const bool bTangents = poNormals && _poData->GetNormalBinormalTangentMethod() != 0;
    const NiPoint2 *poUVs = _poData->GetTextures();
    NiMatrix3 oRotate;
    oRotate.MakeIdentity();
    NiMatrix3 oScaled = oRotate;
    NiPoint3 oTranslate(0, 0, 0);
    if (_poTransform)
    {
        oRotate = _poTransform->m_Rotate;
        // The scale goes into the matrix for positions alone; normals, binormals and tangents use
        // the plain rotation and so keep their length.
        oScaled = _poTransform->m_Rotate * _poTransform->m_fScale;
        oTranslate = _poTransform->m_Translate;
    }
    for (i32x i = 0; i < iNumVertices; ++i)
    {
        // Each vertex pushes one entry to all five arrays, with a default where the source has
        // none, so that the arrays stay equally long and one index serves them all.
        m_vecVertices.push_back(poVertices ? oScaled * poVertices[i] + oTranslate : oTranslate);
        m_vecNormals.push_back(poNormals ? oRotate * poNormals[i] : NiPoint3(0, 0, 1));
        m_vecBinormals.push_back(bTangents ? oRotate * poNormals[iNumVertices + i] : NiPoint3(0, 0, 0));
        m_vecTangents.push_back(bTangents ? oRotate * poNormals[2 * iNumVertices + i] : NiPoint3(0, 0, 0));
        m_vecUVs.push_back(poUVs ? poUVs[i] : NiPoint2(0, 0));
    }
    const ui16x *pusIndices = _poData->GetTriList();
    for (i32x i = 0; i < iNumIndices; ++i)
    {
        // Without an index list the triangles all collapse onto the mesh's first vertex, but the
        // index count still matches m_iTriIndex.
        const i32x iIndex = pusIndices ? pusIndices[i] : 0;
        // An index beyond its own mesh would point into another part: it is folded onto vertex 0.
        m_vecIndices.push_back(ui16x((iIndex < iNumVertices ? iIndex : 0) + m_iVertexIndex));
    }
    // Raised after the index loop, which needs the old count as its offset: with 1500 vertices
    // already merged, index 3 of the new mesh becomes 1503.
    m_iVertexIndex += iNumVertices;
    m_iTriIndex += iNumIndices;
    return true;
}

NiTriShapeData *IRC2_CMergeBuffer::m_fn_poBuildData() const
{
    const i32x iNum = m_iVertexIndex;
    // The arrays are handed to the new shape data and not freed here. An empty buffer still gets
    // arrays of at least one element.
    NiPoint3 *poVertices = new NiPoint3[iNum > 0 ? iNum : 1];
    NiPoint3 *poNormals = new NiPoint3[iNum > 0 ? 3 * iNum : 3];
    NiPoint2 *poUVs = new NiPoint2[iNum > 0 ? iNum : 1];
    for (i32x i = 0; i < iNum; ++i)
    {
        poVertices[i] = m_vecVertices[size_t(i)];
        poNormals[i] = m_vecNormals[size_t(i)];
        // Same block layout as m_fn_bAppend reads: with 100 vertices, normals are at 0 to 99,
        // binormals at 100 to 199 and tangents at 200 to 299.
        poNormals[iNum + i] = m_vecBinormals[size_t(i)];
        poNormals[2 * iNum + i] = m_vecTangents[size_t(i)];
        poUVs[i] = m_vecUVs[size_t(i)];
    }
    ui16x *pusIndices = new ui16x[m_iTriIndex > 0 ? m_iTriIndex : 3]();
    for (i32x i = 0; i < m_iTriIndex; ++i)
        pusIndices[i] = m_vecIndices[size_t(i)];
    // The narrowing to 16 bits loses nothing, as m_fn_bAppend holds the totals to 4999 vertices
    // and 15999 indices, which is 5333 triangles.
    return new NiTriShapeData(ui16x(iNum), poVertices, poNormals, nullptr, poUVs, 1, 0x1000, ui16x(m_iTriIndex / 3), pusIndices);
}

// ---------------------------------------------------------------- bone list

i32x IRC2_CBoneList::m_fn_iFind(NiAVObject *_poBone) const
{
    // Bones are matched by node pointer, not by name, so two nodes with the same name remain two
    // bones.
    for (size_t i = 0; i < m_vecBones.size(); ++i)
        if (m_vecBones[i].m_poNode == _poBone)
            return i32x(i);
    return -1;
}

i32x IRC2_CBoneList::m_fn_iFindOrAdd(NiAVObject *_poBone, const NiTransform &_roSkinToBone)
{
    const char *szName = _poBone && _poBone->GetName() ? _poBone->GetName() : "";
    const i32x iFound = m_fn_iFind(_poBone);
    // A bone already in the list keeps its first transform and the one passed in is ignored. This
    // test precedes the one for a full list, so a known bone is still found when there are 50.
    if (iFound >= 0)
    {
        Log::m_fn_poPrint("bone '%s' was already present at index %i!\n", szName, iFound);
        return iFound;
    }
    if (i32x(m_vecBones.size()) >= MAX_BONES)
    {
        Log::m_fn_poPrint("bone '%s' refused: the skin already has %i bones\n", szName, MAX_BONES);
        return -1;
    }
    Log::m_fn_poPrint("bone '%s' not present: adding it...\n", szName);
    m_vecBones.push_back({_poBone, _roSkinToBone, {}});
    return i32x(m_vecBones.size()) - 1;
}

bool IRC2_CBoneList::m_fn_bAddWeight(i32x _iBoneIndex, i32x _iVertex, f32x _fWeight)
{
    // The range test also catches the -1 that m_fn_iFindOrAdd returns for a full list. The vertex
    // number is not checked here but in m_fn_poBuildSkin.
    if (_iBoneIndex < 0 || _iBoneIndex >= i32x(m_vecBones.size()))
        return false;
    SBone &roBone = m_vecBones[size_t(_iBoneIndex)];
    if (i32x(roBone.m_vecWeights.size()) >= MAX_VERTICES_PER_BONES)
        return false;
    roBone.m_vecWeights.push_back({_iVertex, _fWeight});
    return true;
}

NiSkinInstance *IRC2_CBoneList::m_fn_poBuildSkin(i32x _iNumVertices, NiAVObject *_poRootParent, const NiTransform &_roRootParentToSkin,
                                                 const NiPoint3 *_poVertices) const
{
    const ui32x uiBones = ui32x(m_vecBones.size());
    NiSkinData::BoneData *poBoneData = new NiSkinData::BoneData[uiBones > 0 ? uiBones : 1];
    // Nodes and bone records are filled with the same index, so entry n of one belongs to entry n
    // of the other.
    std::vector<NiAVObject *> vecNodes(uiBones > 0 ? uiBones : 1, nullptr);
    for (ui32x ui = 0; ui < uiBones; ++ui)
    {
        const SBone &roBone = m_vecBones[ui];
        vecNodes[ui] = roBone.m_poNode;
        poBoneData[ui].m_kSkinToBone = roBone.m_oSkinToBone;
        std::vector<NiSkinData::BoneVertData> vecKept;
        for (const auto &roWeight : roBone.m_vecWeights)
        {
            // Checked while the number is still 32 bits wide; after the cast to 16 bits a value
            // such as 65537 would pass as vertex 1.
            if (roWeight.first >= _iNumVertices || roWeight.first < 0)
            {
                Log::m_fn_poPrint("fucked indice: bone %u weights vertex %i of %i\n", ui, roWeight.first, _iNumVertices);
                continue;
            }
            vecKept.push_back({ui16x(roWeight.first), roWeight.second});
        }
        // The count comes from the filtered list, so it matches the records written below even
        // when some weights were dropped.
        poBoneData[ui].m_usVerts = ui16x(vecKept.size());
        poBoneData[ui].m_pkBoneVertData = new NiSkinData::BoneVertData[vecKept.empty() ? 1 : vecKept.size()];
        for (size_t i = 0; i < vecKept.size(); ++i)
            poBoneData[ui].m_pkBoneVertData[i] = vecKept[i];
    }
    NiSkinData *poSkinData = new NiSkinData(uiBones, poBoneData, _roRootParentToSkin, _poVertices);
    return new NiSkinInstance(poSkinData, _poRootParent, vecNodes.data());
}

// ---------------------------------------------------------------- model preparation

namespace
{
// Walks the tree depth first and calls the visitor on each shape. Empty child slots reach the
// recursion as null and end there.
template <class F> void fn_vForEachShape(NiAVObject *_poObject, F &&_rfVisit)
{
    if (!_poObject)
        return;
    if (NiTriShape *poShape = NiDynamicCast<NiTriShape>(_poObject))
        _rfVisit(poShape);
    if (NiNode *poNode = NiDynamicCast<NiNode>(_poObject))
        for (ui32x ui = 0; ui < poNode->GetSlotCount(); ++ui)
            fn_vForEachShape(poNode->GetAt(ui), _rfVisit);
}

f32x fn_fWrapUV(f32x _fValue)
{
    // fmod keeps the sign of its argument, hence the correction: 1.25 gives 0.25, while -0.25
    // stays -0.25 and becomes 0.75. A tiny negative value can round up to exactly 1.0, which is
    // why the caller's range includes 1.
    f32x fWrapped = std::fmod(_fValue, 1.0f);
    if (fWrapped < 0.0f)
        fWrapped += 1.0f;
    return fWrapped;
}
} // namespace

// Puts the parent's name before each shape's name, so that shapes which share a name such as
// "Editable Poly" can be told apart: under "Pedalier" it becomes "Pedalier/Editable Poly". Run it
// once per model, because a second run would add the prefix again and the part table would no
// longer match.
void fn_vPrepareNames(NiAVObject *_poObject)
{
    std::vector<NiTriShape *> vecShapes;
    fn_vForEachShape(_poObject, [&](NiTriShape *_poShape) { vecShapes.push_back(_poShape); });
    for (NiTriShape *poShape : vecShapes)
    {
        // Copied before SetName, since the log line below still prints the old name.
        const std::string oOld = poShape->GetName() ? poShape->GetName() : "";
        const NiNode *poParent = poShape->GetParent();
        const std::string oNew = std::string(poParent && poParent->GetName() ? poParent->GetName() : "") + "/" + oOld;
        poShape->SetName(oNew.c_str());
        Log::m_fn_poPrint("\tnode '%s' is now '%s'\n", oOld.c_str(), oNew.c_str());
    }
}

void fn_vPrepareUVsForClamp(NiAVObject *_poObject)
{
    fn_vForEachShape(_poObject, [](NiTriShape *_poShape) {
        NiGeometryData *poData = _poShape->GetModelData();
        NiPoint2 *poUVs = poData ? poData->GetTextures() : nullptr;
        if (!poUVs)
            return;
        // The texture sets lie one after the other in a single array: 300 vertices with 2 sets
        // make 600 coordinates. They are rewritten in place, in the model's own data.
        const ui32x uiCount = ui32x(poData->GetVertexCount()) * poData->GetTextureSets();
        for (ui32x i = 0; i < uiCount; ++i)
        {
            poUVs[i].x = fn_fWrapUV(poUVs[i].x);
            poUVs[i].y = fn_fWrapUV(poUVs[i].y);
            ZV_ASSERT(0.0f <= poUVs[i].x && poUVs[i].x <= 1.0f, "fucked UV");
            ZV_ASSERT(0.0f <= poUVs[i].y && poUVs[i].y <= 1.0f, "fucked UV");
            // A coordinate that is not a number stays out of [0, 1] after the wrap.
            if (!(0.0f <= poUVs[i].x && poUVs[i].x <= 1.0f))
                poUVs[i].x = 0.0f;
            if (!(0.0f <= poUVs[i].y && poUVs[i].y <= 1.0f))
                poUVs[i].y = 0.0f;
        }
    });
}

std::vector<IRC2_SCyclistRecipe> fn_vecChooseCyclistRecipes(i32x _bTimeTrial, i32x _iOption5)
{
    // The first number is the base body, the others are rigid parts, all indices into
    // g_a19_szCyclistPartName. This one joins cycliste_LOD2 (4) with cadreCLM_LOD2 (12),
    // casqueCLM_LOD2 (16) and Pedalier (0).
    static const IRC2_SCyclistRecipe s_oA = {4, {12, 16, 0, -1, -1, -1}};
    static const IRC2_SCyclistRecipe s_oB = {6, {10, 14, 18, -1, -1, -1}};
    static const IRC2_SCyclistRecipe s_oC = {5, {9, 14, 18, -1, -1, -1}};
    // The simplest level has a base body and no rigid parts.
    static const IRC2_SCyclistRecipe s_oD = {7, {-1, -1, -1, -1, -1, -1}};
    static const IRC2_SCyclistRecipe s_oE = {3, {11, 15, 0, 1, 2, -1}};
    static const IRC2_SCyclistRecipe s_oF = {4, {8, 13, 0, 1, 2, 17}};
    static const IRC2_SCyclistRecipe s_oG = {3, {8, 13, 0, 1, 2, 17}};
    if (_bTimeTrial)
    {
        // Each branch sets one distance fewer than it returns recipes, here 1 for 2. Change both
        // together.
        fn_vSetLODDistances(1, 10.0);
        return {s_oE, s_oA};
    }
    if (_iOption5 == 1 || _iOption5 == 2)
    {
        fn_vSetLODDistances(3, 10.0, 20.0, 40.0);
        // Options 1 and 2 differ only in the base body of the nearest level, part 4 or part 3.
        return {_iOption5 == 1 ? s_oF : s_oG, s_oC, s_oB, s_oD};
    }
    fn_vSetLODDistances(2, 20.0, 40.0);
    return {s_oC, s_oB, s_oD};
}

NiTriShapePtr fn_spMergeCyclistParts(NiTriShape *const *_a19_poParts, const IRC2_SCyclistRecipe &_roRecipe)
{
    NiTriShape *poBase = _roRecipe.m_iBase >= 0 && _roRecipe.m_iBase < IRC2_NUM_CYCLIST_PARTS ? _a19_poParts[_roRecipe.m_iBase] : nullptr;
    NiSkinInstance *poBaseSkin = poBase ? poBase->GetSkinInstance() : nullptr;
    NiTriShapeData *poBaseData = poBase ? NiDynamicCast<NiTriShapeData>(poBase->GetModelData()) : nullptr;
    NiSkinData *poBaseSkinData = poBaseSkin ? poBaseSkin->GetSkinData() : nullptr;
    if (!poBaseData || !poBaseSkinData)
    {
        Log::m_fn_poPrint("cyclist LOD skipped: its base body %d is missing or not skinned\n", _roRecipe.m_iBase);
        return nullptr;
    }
    IRC2_CMergeBuffer oBuffer;
    IRC2_CBoneList oBones;
    // The base body goes in first and untransformed, so its vertices keep their numbers and its
    // skin weights can be copied as they are.
    if (!oBuffer.m_fn_bAppend(poBaseData, nullptr))
    {
        Log::m_fn_poPrint("cyclist LOD skipped: its base body '%s' is too large\n", poBase->GetName());
        return nullptr;
    }
    // A base body beyond the limits cannot be merged: its LOD is left out.
    const NiSkinData::BoneData *poBoneData = poBaseSkinData->GetBoneData();
    // Nodes and bone records are read with one index, so the loop stops at the shorter of the two
    // lists.
    const ui32x uiBaseBones = std::min(poBaseSkin->GetBoneCount(), poBaseSkinData->GetBoneCount());
    const i32x iBaseVertices = poBaseData->GetVertexCount();
    for (ui32x ui = 0; ui < uiBaseBones; ++ui)
    {
        const i32x iBone = oBones.m_fn_iFindOrAdd(poBaseSkin->GetBones()[ui], poBoneData[ui].m_kSkinToBone);
        if (iBone < 0)
        {
            Log::m_fn_poPrint("cyclist LOD skipped: '%s' has more than %d bones\n", poBase->GetName(), IRC2_CBoneList::MAX_BONES);
            return nullptr;
        }
        for (ui16x us = 0; poBoneData[ui].m_pkBoneVertData && us < poBoneData[ui].m_usVerts; ++us)
        {
            const NiSkinData::BoneVertData &roWeight = poBoneData[ui].m_pkBoneVertData[us];
            // A bad weight in the base body drops the whole level, whereas a rigid part that fails
            // further down is merely left out.
            if (roWeight.m_usVert >= iBaseVertices)
            {
                Log::m_fn_poPrint("cyclist LOD skipped: '%s' weights vertex %d of %d\n", poBase->GetName(), roWeight.m_usVert, iBaseVertices);
                return nullptr;
            }
            if (!oBones.m_fn_bAddWeight(iBone, roWeight.m_usVert, roWeight.m_fWeight))
            {
                Log::m_fn_poPrint("cyclist LOD skipped: too many data for bone %d of '%s'\n", iBone, poBase->GetName());
                return nullptr;
            }
        }
    }
    for (i32x iRigid : _roRecipe.m_a6_iRigid)
    {
        // An unused slot (-1) or a part not found in the model is skipped and the loop goes on to
        // the next slot.
        if (iRigid < 0 || iRigid >= IRC2_NUM_CYCLIST_PARTS || !_a19_poParts[iRigid])
            continue;
        NiTriShape *poPart = _a19_poParts[iRigid];
        NiTriShapeData *poData = NiDynamicCast<NiTriShapeData>(poPart->GetModelData());
        NiAVObject *poBone = poPart->GetParent();
        if (!poData || !poBone)
            continue;
        const i32x iNumVertices = poData->GetVertexCount();
        // The part's vertices go to its bone's space; a bone the base body already uses keeps
        // its own skin-to-bone transform, so the part is carried into the skin's space first.
        NiTransform oToSkin = poPart->GetLocalTransform();
        i32x iBone = oBones.m_fn_iFind(poBone);
        // Skinning will apply the bone's skin-to-bone transform S to the stored vertex, so the
        // inverse of S is applied here first and the two cancel. With plain shifts, if S moves z
        // by -2 and the part's local transform by 0.5, a vertex at 0 is stored at 2.5 and S brings
        // it back to 0.5.
        if (iBone >= 0)
            oToSkin = oBones.m_fn_roGetTransform(iBone).Invert() * oToSkin;
        else if (oBones.m_fn_iGetNumBones() >= IRC2_CBoneList::MAX_BONES)
        {
            Log::m_fn_poPrint("part '%s' left out: its bone would be bone %d\n", poPart->GetName(), IRC2_CBoneList::MAX_BONES + 1);
            continue;
        }
        else if (iNumVertices > IRC2_CBoneList::MAX_VERTICES_PER_BONES)
        {
            Log::m_fn_poPrint("part '%s' left out: too many data for bone\n", poPart->GetName());
            continue;
        }
        // Bone limits are tested before the geometry is appended, because an append cannot be
        // undone and would leave vertices without weights. A bone with 2900 weights can take a
        // part of 100 vertices, but not one of 101.
        if (iBone >= 0 && oBones.m_fn_iGetNumWeights(iBone) + iNumVertices > IRC2_CBoneList::MAX_VERTICES_PER_BONES)
        {
            Log::m_fn_poPrint("part '%s' left out: too many data for bone\n", poPart->GetName());
            continue;
        }
        // Read before the append raises the count: it is the merged number of the part's first
        // vertex.
        const i32x iOffset = oBuffer.m_fn_iGetNumVertices();
        if (!oBuffer.m_fn_bAppend(poData, &oToSkin))
        {
            Log::m_fn_poPrint("part '%s' left out of the merged cyclist\n", poPart->GetName());
            continue;
        }
        // A new bone is added only once the geometry is in, so a refused part leaves no unused
        // bone. The vertices are already in that bone's space, so it gets a default transform.
        if (iBone < 0)
            iBone = oBones.m_fn_iFindOrAdd(poBone, NiTransform());
        // Full weight on a single bone keeps the part rigid. The results need no test, as the
        // checks above made sure of the bone index and the room.
        for (i32x i = 0; i < iNumVertices; ++i)
            oBones.m_fn_bAddWeight(iBone, iOffset + i, 1.0f);
    }
    NiTriShapeData *poMergedData = oBuffer.m_fn_poBuildData();
    NiTriShapePtr spMerged = new NiTriShape(poMergedData);
    // The merged shape takes the name of its base body, so a later search by that name can meet
    // either of them.
    spMerged->SetName(poBase->GetName());
    spMerged->SetSkinInstance(oBones.m_fn_poBuildSkin(oBuffer.m_fn_iGetNumVertices(), poBaseSkin->GetRootParent(),
                                                     poBaseSkinData->GetRootParentToSkin(), poMergedData->GetVertices()));
    return spMerged;
}

std::vector<NiTriShapePtr> fn_vOptimizeCyclist(NiNode *_poRoot, i32x _bTimeTrial, i32x _iOption5)
{
    std::vector<NiTriShapePtr> vecLODs;
    if (!_poRoot)
        return vecLODs;
    Log::m_fn_poPrint("fn_vPrepareNames:\n");
    fn_vPrepareNames(_poRoot);
    fn_vPrepareUVsForClamp(_poRoot);
    NiTriShape *a19_poParts[IRC2_NUM_CYCLIST_PARTS] = {};
    for (i32x i = 0; i < IRC2_NUM_CYCLIST_PARTS; ++i)
    {
        // All parts are looked up before a merged shape is attached, since those shapes reuse part
        // names. A part not found stays null: as a base body it costs the level, as a rigid part
        // just itself.
        a19_poParts[i] = NiDynamicCast<NiTriShape>(_poRoot->FindByName(g_a19_szCyclistPartName[i]));
        ZV_ASSERT(a19_poParts[i] != NULL, fn_szFormat("could not find object '%s' in cyclist", g_a19_szCyclistPartName[i]));
        if (!a19_poParts[i])
            Log::m_fn_poPrint("could not find object '%s' in cyclist\n", g_a19_szCyclistPartName[i]);
    }
    for (const IRC2_SCyclistRecipe &roRecipe : fn_vecChooseCyclistRecipes(_bTimeTrial, _iOption5))
    {
        NiTriShapePtr spMerged = fn_spMergeCyclistParts(a19_poParts, roRecipe);
        // A level that could not be merged is left out, so a position in the returned list need
        // not equal the recipe's position.
        if (!spMerged)
            continue;
        _poRoot->AttachChild(spMerged);
        vecLODs.push_back(spMerged);
    }
    Log::m_fn_poPrint("cyclist skinning optimized!\n");
    return vecLODs;
}
