// Road bloc variants: the town dressing, the variants kept under their blocs, the quarter
// split of bank meshes, triangle subsets, the transition filter and the bank piece copy.
#include "stagebuilder/RoadBlocVariants.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "gameframework/GFScene.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/BlocPreProcess.h"
#include "stagebuilder/StageConstant.h"
#include <algorithm>
#include <cstring>
#include <map>

namespace
{
const char *const s_szRoadFolder = "Blocs/Roads/";
// Indexed by quarter number: bit 0 is set on the positive X side, bit 1 on the positive Y side,
// and a capital letter marks the positive side. The split names its pieces from this table and
// fn_bSelected reads flags 2 to 5 in the same order, so the three must change together.
const char *const s_a4_szQuarter[4] = {"berge_xy", "berge_Xy", "berge_xY", "berge_XY"};
// The last characters of a marking file name after its marking name ("_d.dds").
constexpr size_t s_uiMarkingSuffix = 6;

// A null text begins with nothing, so callers may pass an object or material name that is not set.
bool fn_bBeginsWith(const char *_szText, const char *_szStart)
{
    return _szText && strncmp(_szText, _szStart, strlen(_szStart)) == 0;
}

bool fn_bNamed(NiAVObject *_pkObject, const char *_szName)
{
    return _pkObject->GetName() && strcmp(_pkObject->GetName(), _szName) == 0;
}

// The material name continues with _szWord right after its (non-empty) road prefix.
bool fn_bMaterialWord(NiAVObject *_pkObject, const char *_szWord, bool _bPrefixRequired)
{
    const char *szMaterial = fn_szGetMaterialName(_pkObject);
    if (!szMaterial)
        return false;
    // Without a required prefix, a material that has none gives an empty oPrefix, and the word is
    // then looked for at the very start of the name.
    const std::string oPrefix = fn_oGetRoadPrefix(szMaterial);
    if (_bPrefixRequired && oPrefix.empty())
        return false;
    return fn_bBeginsWith(szMaterial + oPrefix.size(), _szWord);
}

// The six selection flags in the dressing's order; _bComplement tests the cleared ones.
bool fn_bSelected(NiAVObject *_pkObject, const bool _a6_bFlags[6], bool _bComplement)
{
    // In the complement mode a cleared flag counts as set, so one set of flags can serve both to
    // dress some pieces and to copy the others.
    auto fn_bFlag = [&](i32x i) { return _bComplement ? !_a6_bFlags[i] : _a6_bFlags[i]; };
    if (fn_bFlag(0) && fn_bIsLeftMaterial(_pkObject))
        return true;
    if (fn_bFlag(1) && fn_bIsRightMaterial(_pkObject))
        return true;
    for (i32x i = 0; i < 4; ++i)
        if (fn_bFlag(2 + i) && fn_bNamed(_pkObject, s_a4_szQuarter[i]))
            return true;
    // Four counting quarter flags take in the whole bank, so a piece that was never split, and so
    // has no quarter name, is selected too. In the complement mode this is the case of four
    // cleared quarter flags, whatever the two side flags say.
    return fn_bFlag(2) && fn_bFlag(3) && fn_bFlag(4) && fn_bFlag(5);
}

NiTexturingProperty *fn_pkTexturing(NiAVObject *_pkObject)
{
    return NiDynamicCast<NiTexturingProperty>(_pkObject->GetProperty(NiProperty::TEXTURING));
}

// A shader map in place of the old one: new texture, the old coordinate set, clamp and filter.
void fn_vReplaceShaderMap(NiTexturingProperty *_pkTexturing, ui32x _uiIndex, const std::string &_roFile)
{
    // Only a slot that already holds a map is changed; a geometry without that shader map does not
    // gain one.
    NiTexturingProperty::ShaderTextureMap *pkOld = _pkTexturing->FindShaderMap(_uiIndex);
    if (!pkOld)
        return;
    auto *pkMap = new NiTexturingProperty::ShaderTextureMap(BlocManager::s_fn_GetPaletteTexture(_roFile.c_str()),
                                                            pkOld->GetTextureIndex(), 0);
    pkMap->SetClampMode(pkOld->GetClampMode());
    pkMap->SetFilterMode(pkOld->GetFilterMode());
    _pkTexturing->AssignShaderMap(_uiIndex, pkMap);
}

void fn_vDressBank(NiGeometry *_pkGeometry, const std::string &_roPrefix, const char *_szMaterial)
{
    // The town textures are found by name: the word after the road prefix is exchanged for the
    // town one and the rest of the material name is kept. The base map and shader maps 0 and 1
    // then take the files ending in _d, _n and _s.
    NiTexturingProperty *pkTexturing = fn_pkTexturing(_pkGeometry);
    if (!pkTexturing)
        return;
    // A bank named "berge_..." may carry a material too short to hold "berge" after its prefix:
    // there is nothing to cut, so the piece stays as it is.
    const size_t uiCut = _roPrefix.size() + strlen(CStageConstant::m_szMaterialBerge);
    // With a prefix of 2 characters and a word of 5, uiCut is 7: a material of 6 characters is
    // left alone, and one of 10 keeps its last 3 behind the town word. Without this test the
    // pointer below could start past the end of the name.
    if (strlen(_szMaterial) < uiCut)
        return;
    const std::string oBase = _roPrefix + CStageConstant::m_szMaterialBergeVille + (_szMaterial + uiCut);
    const std::string oFolderBase = std::string(s_szRoadFolder) + oBase;
    if (NiTexturingProperty::Map *pkOld = pkTexturing->GetBaseMap())
    {
        auto *pkMap = new NiTexturingProperty::Map(BlocManager::s_fn_GetPaletteTexture((oFolderBase + "_d.dds").c_str()),
                                                   pkOld->GetTextureIndex(), pkOld->GetClampMode(),
                                                   pkOld->GetFilterMode());
        // The new map gets a transform of its own, copied from the old one, so that the two maps
        // do not share a single object.
        if (NiTextureTransform *pkTransform = pkOld->GetTextureTransform())
            pkMap->SetTextureTransform(new NiTextureTransform(*pkTransform));
        pkTexturing->SetBaseMap(pkMap);
    }
    fn_vReplaceShaderMap(pkTexturing, 0, oFolderBase + "_n.dds");
    fn_vReplaceShaderMap(pkTexturing, 1, oFolderBase + "_s.dds");
}

// Swaps the marking texture in shader map 3 for the one in the same column of the marking table's
// second row. The texture's file name decides, not the material, and any missing link on the way
// to that name leaves the geometry as it is.
void fn_vDressMarkings(NiGeometry *_pkGeometry)
{
    NiTexturingProperty *pkTexturing = fn_pkTexturing(_pkGeometry);
    NiTexturingProperty::ShaderTextureMap *pkOld = pkTexturing ? pkTexturing->FindShaderMap(3) : nullptr;
    auto *pkSource = pkOld ? NiDynamicCast<NiSourceTexture>(pkOld->GetTexture()) : nullptr;
    const char *szFile = pkSource ? pkSource->GetFilename() : nullptr;
    if (!szFile)
        return;
    // The marking's own file name, whatever folder the texture was loaded from.
    for (const char *pc = szFile; *pc; ++pc)
        if (*pc == '/' || *pc == '\\')
            szFile = pc + 1;
    const char *szN = CStageConstant::m_a5_szRoadTypePrefix[CStageConstant_ERoadPrefix_N];
    // Only markings of the N road type are exchanged. The length test also keeps the subtraction
    // below from wrapping round: with a prefix of 2 characters, a name needs at least 8, and one
    // of 12 leaves a marking name of 4.
    if (!fn_bBeginsWith(szFile, szN) || strlen(szFile) < strlen(szN) + s_uiMarkingSuffix)
        return;
    const std::string oRest(szFile + strlen(szN), strlen(szFile) - strlen(szN) - s_uiMarkingSuffix);
    for (i32x i = 0; i < 7; ++i)
    {
        // This compares beginnings only, and the first match ends the search. If one marking name
        // begins with another, their order in the table decides which is taken.
        if (!fn_bBeginsWith(oRest.c_str(), CStageConstant::m_a3_a7_szMarkingTexture[0][i]))
            continue;
        fn_vReplaceShaderMap(pkTexturing, 3,
                             std::string(s_szRoadFolder) + szN + CStageConstant::m_a3_a7_szMarkingTexture[1][i] + "_d.dds");
        return;
    }
}

// Goes down through the child nodes and dresses the geometries it finds there. The object passed
// in must itself be a node, since a lone geometry is left untouched.
void fn_vSetupRoadBlocTexturesFlags(NiAVObject *_pkObject, const bool _a6_bFlags[6])
{
    NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject);
    if (!pkNode)
        return;
    for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ++ui)
    {
        NiAVObject *pkChild = pkNode->GetAt(ui);
        if (NiDynamicCast<NiNode>(pkChild))
        {
            fn_vSetupRoadBlocTexturesFlags(pkChild, _a6_bFlags);
            continue;
        }
        NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(pkChild);
        const char *szMaterial = pkGeometry ? fn_szGetMaterialName(pkGeometry) : nullptr;
        if (!szMaterial)
            continue;
        const std::string oPrefix = fn_oGetRoadPrefix(szMaterial);
        if (oPrefix.empty())
            continue;
        // The bank test comes first, so a geometry that counts as bank never reaches the marking
        // branch, even when it is not selected. The markings are exchanged whatever the flags say.
        if (fn_bIsBankGeometry(pkGeometry))
        {
            if (fn_bSelected(pkGeometry, _a6_bFlags, false))
                fn_vDressBank(pkGeometry, oPrefix, szMaterial);
        }
        else if (fn_bBeginsWith(szMaterial + oPrefix.size(), CStageConstant::m_szMaterialAsphalte))
        {
            fn_vDressMarkings(pkGeometry);
        }
    }
}

// Engine clone with names copied as they are.
NiAVObjectPtr fn_spCloneExact(NiAVObject *_pkObject)
{
    // The default copy type is shared by the whole engine, so it is put back right after the
    // clone. Exact names matter here because the selection later compares the clone's piece names
    // with the quarter table.
    const NiCloningProcess::CopyType eOld = NiCloningProcess::GetDefaultCopyType();
    NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_EXACT);
    NiObjectPtr spClone = _pkObject->Clone();
    NiCloningProcess::SetDefaultCopyType(eOld);
    // The returned pointer takes its reference before spClone gives up its own. If the cast fails,
    // null is returned and the clone is released with spClone.
    return NiDynamicCast<NiAVObject>(spClone.GetRaw());
}

NiNode *fn_pkFindNode(NiNode *_pkParent, const std::string &_roName)
{
    return _pkParent ? NiDynamicCast<NiNode>(_pkParent->FindByName(_roName.c_str())) : nullptr;
}

NiNode *fn_pkFindBloc(NiNode *_pkParent, const char *_szName)
{
    NiNode *pkRoadBloc = fn_pkFindNode(_pkParent, _szName);
    // The assertion reports a missing bloc, but the null is still returned and the callers test
    // for it.
    ZV_ASSERT(pkRoadBloc, fn_szFormat("bloc %s not found", _szName));
    return pkRoadBloc;
}

// A clone of the bloc named and attached to the parent.
NiNode *fn_pkAttachClone(NiNode *_pkParent, NiNode *_pkBloc, const std::string &_roName)
{
    NiNodePtr spClone = NiDynamicCast<NiNode>(fn_spCloneExact(_pkBloc).GetRaw());
    if (!spClone)
        return nullptr;
    spClone->SetName(_roName.c_str());
    // Once attached, the parent holds a reference, which is why a plain pointer can be returned
    // after spClone goes out of scope. It stays valid as long as the clone remains in the scene.
    _pkParent->AttachChild(spClone);
    return spClone;
}
} // namespace

std::string fn_oGetRoadPrefix(const char *_szName)
{
    // Prefixes are tried in table order and the first that fits wins. No match, or a null name,
    // gives an empty string, which callers read as "not a road material".
    for (const char *szPrefix : CStageConstant::m_a5_szRoadTypePrefix)
        if (fn_bBeginsWith(_szName, szPrefix))
            return szPrefix;
    return std::string();
}

const char *fn_szGetMaterialName(NiAVObject *_pkObject)
{
    NiProperty *pkMaterial = _pkObject ? _pkObject->GetProperty(NiProperty::MATERIAL) : nullptr;
    return pkMaterial ? pkMaterial->GetName() : nullptr;
}

bool fn_bIsBankGeometry(NiAVObject *_pkObject)
{
    if (!NiDynamicCast<NiGeometry>(_pkObject))
        return false;
    // Either the object's own name or its material is enough. Pieces made by the quarter split are
    // named "berge_xy" and the like, so they still count as bank afterwards.
    return fn_bBeginsWith(_pkObject->GetName(), "berge_") ||
           fn_bMaterialWord(_pkObject, CStageConstant::m_szMaterialBerge, true);
}

namespace
{
// The last three characters of the material name, or "" when it has fewer.
std::string fn_oMaterialSide(NiAVObject *_pkObject)
{
    const char *szMaterial = fn_szGetMaterialName(_pkObject);
    const size_t uiLength = szMaterial ? strlen(szMaterial) : 0;
    if (uiLength < 3)
        return std::string();
    const std::string oSide(szMaterial + uiLength - 3);
    // An ending that is neither side is reported and still returned, so both the left and the
    // right test then answer false.
    ZV_ASSERT(oSide == "_ga" || oSide == "_dr", "wrong material name");
    return oSide;
}
} // namespace

bool fn_bIsLeftMaterial(NiAVObject *_pkObject)
{
    return fn_oMaterialSide(_pkObject) == "_ga";
}

bool fn_bIsRightMaterial(NiAVObject *_pkObject)
{
    return fn_oMaterialSide(_pkObject) == "_dr";
}

void fn_vSetupRoadBlocTextures(NiAVObject *_pkObject, bool _bLeft, bool _bRight, bool _bXy, bool _bBigXy, bool _bXBigY,
                               bool _bBigXBigY)
{
    const bool a6_bFlags[6] = {_bLeft, _bRight, _bXy, _bBigXy, _bXBigY, _bBigXBigY};
    fn_vSetupRoadBlocTexturesFlags(_pkObject, a6_bFlags);
}

// Variants are built on first demand and kept under the parent by name, so later calls find the
// same node. With neither side in town the bloc itself is returned, not a clone, so a change made
// to it reaches all its users.
NiNode *BlocManager::fnGetRoadBloc(NiNode *_pkParent, const char *_szName, bool _bLeft, bool _bRight)
{
    if (!_pkParent || !_szName)
        return nullptr;
    if (!_bLeft && !_bRight)
        return fn_pkFindBloc(_pkParent, _szName);
    // For a left side alone, a bloc "a" gives "a_leftcity"; for both sides it gives "a_city". The
    // name is the only key to the kept variant.
    const std::string oName = std::string(_szName) + (_bLeft && _bRight ? "_city" : (_bLeft ? "_leftcity" : "_rightcity"));
    if (NiNode *pkVariant = fn_pkFindNode(_pkParent, oName))
        return pkVariant;
    NiNode *pkBloc = fn_pkFindBloc(_pkParent, _szName);
    if (!pkBloc)
        return nullptr;
    NiNode *pkClone = fn_pkAttachClone(_pkParent, pkBloc, oName);
    if (pkClone)
        fn_vSetupRoadBlocTextures(pkClone, _bLeft, _bRight, false, false, false, false);
    return pkClone;
}

// L and R stand for the negative and positive X side, 0 and 1 for the negative and positive Y
// side, as the call that dresses the clone shows. Each mix of flags becomes a variant of its own,
// cloned from one shared bloc whose banks are already split.
NiNode *BlocManager::fnGetQuarterRoadBloc(NiNode *_pkParent, const char *_szName, bool _bL0, bool _bR0, bool _bL1,
                                          bool _bR1, i32x _iSplitMode)
{
    if (!_pkParent || !_szName)
        return nullptr;
    // Four equal flags need no split, so the plain bloc or its "_city" variant serves. The
    // remaining 14 combinations go on below.
    if (_bL0 == _bR0 && _bL1 == _bR1 && _bL0 == _bL1)
        return fnGetRoadBloc(_pkParent, _szName, _bL0, _bL0);
    std::string oSuffix;
    if (_bL0)
        oSuffix += "_L0";
    if (_bL1)
        oSuffix += "_L1";
    if (_bR0)
        oSuffix += "_R0";
    if (_bR1)
        oSuffix += "_R1";
    // The suffixes are added in the fixed order L0, L1, R0, R1, so a combination has just one
    // name: L0 with R1 gives "_L0_R1".
    const std::string oName = std::string(_szName) + oSuffix;
    if (NiNode *pkVariant = fn_pkFindNode(_pkParent, oName))
        return pkVariant;
    // The split bloc stays undressed, because every mixed variant is cloned from it. The split
    // mode counts only when this bloc is first made and is not part of any name, so a given bloc
    // under one parent has to be asked for with the same mode each time.
    const std::string oQuarterName = std::string(_szName) + "_quarter";
    NiNode *pkQuarter = fn_pkFindNode(_pkParent, oQuarterName);
    if (!pkQuarter)
    {
        NiNode *pkBloc = fn_pkFindBloc(_pkParent, _szName);
        if (!pkBloc)
            return nullptr;
        pkQuarter = fn_pkAttachClone(_pkParent, pkBloc, oQuarterName);
        if (!pkQuarter)
            return nullptr;
        fn_vSplitBankQuadrants(pkQuarter, _iSplitMode);
    }
    NiNode *pkClone = fn_pkAttachClone(_pkParent, pkQuarter, oName);
    if (pkClone)
        fn_vSetupRoadBlocTextures(pkClone, false, false, _bL0, _bR0, _bL1, _bR1);
    return pkClone;
}

void fn_vFilterTransitionGeometry(NiNode *_pkNode, bool _bKeepTransitionsOnly)
{
    if (!_pkNode)
        return;
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ++ui)
    {
        NiAVObject *pkChild = _pkNode->GetAt(ui);
        if (NiNode *pkNode = NiDynamicCast<NiNode>(pkChild))
        {
            fn_vFilterTransitionGeometry(pkNode, _bKeepTransitionsOnly);
            continue;
        }
        if (!NiDynamicCast<NiGeometry>(pkChild))
            continue;
        const bool bTransition = fn_bMaterialWord(pkChild, CStageConstant::m_szMaterialTransition, false);
        // One flag serves both ways: true removes all geometries but the transitions, false
        // removes just the transitions. A geometry without a material counts as no transition.
        if (bTransition != _bKeepTransitionsOnly)
            _pkNode->RemoveChildAt(ui);
    }
}

// Copies the bank pieces that the flags do not select, the opposite choice to the dressing, and
// hangs them all directly under the target, however deep they were found.
void fn_vCopyBankPieces(NiNode *_pkRoot, NiNode *_pkTarget, bool _bLeft, bool _bRight, bool _bXy, bool _bBigXy,
                        bool _bXBigY, bool _bBigXBigY, NiNode *_pkReference)
{
    if (!_pkRoot || !_pkTarget)
        return;
    NiNode *pkReference = _pkReference ? _pkReference : _pkRoot;
    const bool a6_bFlags[6] = {_bLeft, _bRight, _bXy, _bBigXy, _bXBigY, _bBigXBigY};
    for (ui32x ui = 0; ui < _pkRoot->GetSlotCount(); ++ui)
    {
        NiAVObject *pkChild = _pkRoot->GetAt(ui);
        if (NiNode *pkNode = NiDynamicCast<NiNode>(pkChild))
        {
            // This node is passed on as the reference, so a piece found inside a child node takes
            // its placement from the node above that child.
            fn_vCopyBankPieces(pkNode, _pkTarget, _bLeft, _bRight, _bXy, _bBigXy, _bXBigY, _bBigXBigY, _pkRoot);
            continue;
        }
        if (!fn_bIsBankGeometry(pkChild) || !fn_bSelected(pkChild, a6_bFlags, true))
            continue;
        NiAVObjectPtr spCopy = GFScene::Clone(pkChild);
        if (!spCopy)
            continue;
        // The copy's own rotation and translation are overwritten by the reference's; its scale is
        // left as cloned.
        spCopy->SetRotate(pkReference->GetRotate());
        spCopy->SetTranslate(pkReference->GetTranslate());
        _pkTarget->AttachChild(spCopy);
    }
}

// Builds a shape holding only the listed triangles and the vertices they use; the source shape is
// not changed. Null comes back for missing data or an index out of range, and those tests all run
// before the first array is allocated, so there is nothing to free.
NiTriShape *fn_MakeTriangleSubset(NiTriShape *_pkShape, const std::vector<ui16x> &_rvecTriangles)
{
    auto *pkData = _pkShape ? NiDynamicCast<NiTriShapeData>(_pkShape->GetModelData()) : nullptr;
    if (!pkData || !pkData->GetVertices())
        return nullptr;
    const ui16x usOldCount = pkData->GetVertexCount();
    // Old index -> new index, in ascending order of the old ones.
    std::map<ui16x, ui16x> mapIndex;
    std::vector<ui16x> vecCorners;
    for (ui16x usTriangle : _rvecTriangles)
    {
        if (usTriangle >= pkData->GetTriangleCount())
            return nullptr;
        ui16x a3_us[3];
        pkData->GetTriangleIndices(usTriangle, a3_us[0], a3_us[1], a3_us[2]);
        for (ui16x us : a3_us)
        {
            if (us >= usOldCount)
                return nullptr;
            mapIndex.emplace(us, 0);
            vecCorners.push_back(us);
        }
    }
    ui16x usCount = 0;
    // The map is sorted, so new numbers follow the old order: used vertices 4, 7, 9 and 12 become
    // 0, 1, 2 and 3, and a triangle 9, 4, 12 is written as 2, 0, 3.
    for (auto &roEntry : mapIndex)
        roEntry.second = usCount++;

    auto *pkVertex = new NiPoint3[usCount];
    const NiPoint3 *pkOldNormal = pkData->GetNormals();
    const ui16x usNBT = pkData->GetNormalBinormalTangentMethod();
    // With a binormal and tangent method set, the normal array holds three blocks one after
    // another, each as long as the vertex count. Going from 100 vertices to 4, the third block's
    // entry for old vertex 7, now 1, moves from 207 to 9. Texture sets are laid out the same way.
    const ui32x uiBlocks = usNBT ? 3 : 1;
    NiPoint3 *pkNormal = pkOldNormal ? new NiPoint3[uiBlocks * usCount] : nullptr;
    const ui16x usSets = pkData->GetTextures() ? pkData->GetTextureSets() : 0;
    NiPoint2 *pkTexture = usSets ? new NiPoint2[ui32x(usSets) * usCount] : nullptr;
    const NiColorA *pkOldColor = pkData->GetColors();
    NiColorA *pkColor = pkOldColor ? new NiColorA[usCount] : nullptr;
    for (const auto &roEntry : mapIndex)
    {
        const ui16x usOld = roEntry.first, usNew = roEntry.second;
        pkVertex[usNew] = pkData->GetVertices()[usOld];
        for (ui32x ui = 0; pkNormal && ui < uiBlocks; ++ui)
            pkNormal[ui * usCount + usNew] = pkOldNormal[ui * usOldCount + usOld];
        for (ui16x usSet = 0; usSet < usSets; ++usSet)
            pkTexture[ui32x(usSet) * usCount + usNew] = pkData->GetTextures()[ui32x(usSet) * usOldCount + usOld];
        if (pkColor)
            pkColor[usNew] = pkOldColor[usOld];
    }
    const ui16x usTriangles = ui16x(_rvecTriangles.size());
    auto *pusList = new ui16x[3 * size_t(usTriangles ? usTriangles : 1)];
    for (size_t ui = 0; ui < vecCorners.size(); ++ui)
        pusList[ui] = mapIndex[vecCorners[ui]];
    // The new data object takes over the arrays allocated above, so they are not deleted here.
    NiTriShapeData *pkNewData = new NiTriShapeData(usCount, pkVertex, pkNormal, pkColor, pkTexture, usSets, usNBT,
                                                   usTriangles, pusList);
    // The clone comes back unreferenced, as the caller takes it.
    NiObject *pkObject = _pkShape->Clone();
    NiTriShape *pkClone = NiDynamicCast<NiTriShape>(pkObject);
    if (!pkClone)
    {
        // Neither object has an owner yet; holding each in a smart pointer for a moment releases
        // both on return.
        NiObjectPtr spObject = pkObject, spData = pkNewData;
        return nullptr;
    }
    pkClone->SetModelData(pkNewData);
    return pkClone;
}

void fn_vSplitBankQuadrants(NiNode *_pkBloc, i32x _iSplitMode)
{
    if (!_pkBloc)
        return;
    // Pieces are gathered first and attached after the walk, so the walk does not meet them as new
    // bank shapes and split them again.
    std::vector<NiAVObjectPtr> vecPieces;
    fn_vWalkNodes(_pkBloc, [&](NiAVObject *_pkObject) -> i32x {
        NiTriShape *pkShape = NiDynamicCast<NiTriShape>(_pkObject);
        if (!pkShape || !fn_bIsBankGeometry(pkShape))
            return 1;
        auto *pkData = NiDynamicCast<NiTriShapeData>(pkShape->GetModelData());
        if (!pkData || !pkData->GetVertices())
            return 1;
        // Modes 0 to 2 and 4 to 6 are accepted, and the second group cuts like the first because
        // only the remainder by 4 is used. With any other mode the shape stays whole and in place.
        if (_iSplitMode < 0 || _iSplitMode > 6 || _iSplitMode == 3)
        {
            ZV_ASSERT(0, "not coded?");
            return 1;
        }
        // Lists by quarter: 0 xy, 1 Xy, 2 xY, 3 XY (bit 0: X, bit 1: Y).
        std::vector<ui16x> a4_vecList[4];
        const NiPoint3 *pkVertex = pkData->GetVertices();
        const ui16x usTriangles = pkData->GetTriangleCount();
        for (ui16x usTriangle = 0; usTriangle < usTriangles; ++usTriangle)
        {
            ui16x a, b, c;
            pkData->GetTriangleIndices(usTriangle, a, b, c);
            if (a >= pkData->GetVertexCount() || b >= pkData->GetVertexCount() || c >= pkData->GetVertexCount())
                continue;
            // The corner sums stand for the triangle's centre: only their signs and comparison
            // matter, so dividing by three is not needed. A triangle is never cut but goes whole
            // to one quarter.
            const f32x fSx = pkVertex[a].x + pkVertex[b].x + pkVertex[c].x;
            const f32x fSy = pkVertex[a].y + pkVertex[b].y + pkVertex[c].y;
            const bool bX = fSx > 0.0f;
            const i32x iMode = _iSplitMode % 4;
            // Mode 0 divides along the line y = x, mode 1 along y = 0 and mode 2 along y = -x.
            // Sums of 3 and 1 give bX true; mode 0 finds 1 - 3 below zero and chooses list 1,
            // while modes 1 and 2 choose list 3. A sum exactly on the line goes to the lower side.
            const bool bY = iMode == 0 ? fSy - fSx > 0.0f : (iMode == 1 ? fSy > 0.0f : fSy + fSx > 0.0f);
            a4_vecList[(bX ? 1 : 0) | (bY ? 2 : 0)].push_back(usTriangle);
        }
        // Holds the shape while it is detached below, since its parent's reference may be the last
        // one.
        NiAVObjectPtr spKeep = pkShape;
        for (i32x iQuarter : {3, 0, 2, 1})
        {
            const std::vector<ui16x> &rvecList = a4_vecList[iQuarter];
            if (rvecList.empty())
                continue;
            // When a single quarter holds all the triangles, the shape itself is reused and
            // renamed instead of being copied.
            NiAVObjectPtr spPiece =
                rvecList.size() == usTriangles ? NiAVObjectPtr(pkShape) : NiAVObjectPtr(fn_MakeTriangleSubset(pkShape, rvecList));
            if (!spPiece)
                continue;
            spPiece->SetName(s_a4_szQuarter[iQuarter]);
            vecPieces.push_back(spPiece);
        }
        // The source leaves its parent in every case, even when no quarter received a triangle. A
        // reused shape comes back under the bloc in the loop after the walk.
        if (NiNode *pkParent = pkShape->GetParent())
            pkParent->DetachChild(pkShape);
        return 1;
    });
    for (const NiAVObjectPtr &spPiece : vecPieces)
        _pkBloc->AttachChild(spPiece);
}
