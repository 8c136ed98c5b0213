// A small rider written in code for the animation tests: the scene with the 19 parts the race
// client looks for (skinned bodies on a spine and a head, rigid frame, helmet, bottle and
// pedals on their own nodes), a KF of sequences by code and the KFM set that names them.
// Options break it the ways a bad file could: missing parts, a body over 50 bones, a body over
// the merge limits, a sequence of zero length. The benchmark uses it too.
#pragma once
#include "engine/animation/NiAnimation.h"
#include "engine/animation/NiAnimationKey.h"
#include "engine/animation/NiControllerSequence.h"
#include "engine/animation/NiTransformController.h"
#include "engine/animation/NiTransformData.h"
#include "engine/animation/NiTransformInterpolator.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiSkinInstance.h"
#include "engine/main/NiStream.h"
#include "inraceclient/IRC2_OptimizeCyclist.h"
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace IRC_Test
{
// The defaults build a complete rider. Parts go by the numbers used in fn_poMakeRider: 0 to 2 are
// the crank and pedals, 3 to 7 the bodies from LOD 1 to 5, and 8 to 18 the frames, helmets and
// bottles.
struct SRiderOptions
{
    // Part numbers from 0 to 18 to leave out. The nodes that other parts or the sequences need,
    // such as "Pedalier", are built all the same.
    std::set<i32x> m_setMissingParts;
    // A part number, not a LOD number: 3 selects "cycliste_LOD1" and 7 selects "cycliste_LOD5".
    // The default of -1 matches no body.
    i32x m_iExtraBonesOnLOD = -1; // that body gets 51 bones
    // Also a part number from 3 to 7; the body becomes a grid of 50 x 100 vertices.
    i32x m_iOversizedLOD = -1;    // that body gets 5000 vertices
    // Adds a sequence with code 7 after the listed ones, so m_vecSequences should not use 7 itself
    // when this is set.
    bool m_bZeroLengthSequence = false;
    // Codes and lengths of the sequences (the spine's sway grows with the code).
    std::vector<std::pair<i32x, f32x>> m_vecSequences = {{0, 1.0f}, {1, 0.75f}, {2, 0.5f}, {3, 1.25f}};
};

// Builds a position key array with linear interpolation. The keys keep the order of the list, so
// the caller gives them by rising time.
inline NiAnimationKey *fn_poLinearKeys(const std::vector<std::pair<f32x, NiPoint3>> &_vecKeys)
{
    typedef NiAnimationKey NK;
    typedef NiKeyFunctionTables NT;
    const ui8x ucSize = NT::KeySize(NK::POSKEY, NK::LINKEY);
    // The array comes from the library's table for this content and key type, so its elements have
    // the concrete size that ucSize describes.
    NK *poKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, NK::LINKEY)(ui32x(_vecKeys.size()));
    for (size_t i = 0; i < _vecKeys.size(); ++i)
    {
        // Elements are reached by their byte size, because indexing the base class pointer would
        // step by the size of NiAnimationKey and miss the later keys.
        NiPosKey *poKey = static_cast<NiPosKey *>(NK::GetKeyAt(poKeys, ui32x(i), ucSize));
        poKey->m_fTime = _vecKeys[i].first;
        poKey->m_kPos = _vecKeys[i].second;
    }
    return poKeys;
}

// A grid of _iColumns x _iRows vertices in the xz plane from z 0 to 2, with normals,
// binormals and tangents; UVs run past [0, 1] so that the wrap has work.
inline NiTriShapeData *fn_poMakeGrid(i32x _iColumns, i32x _iRows, f32x _fWidth, f32x _fHeight)
{
    // Needs at least 2 columns and 2 rows, since the positions divide by one less than each. The
    // vertex count must also fit in 16 bits, as the indices do.
    const i32x iNum = _iColumns * _iRows;
    NiPoint3 *poVertices = new NiPoint3[iNum];
    // One block holds three runs of iNum vectors: normals first, binormals from iNum, tangents
    // from 2 * iNum.
    NiPoint3 *poNormals = new NiPoint3[3 * iNum];
    NiPoint2 *poUVs = new NiPoint2[iNum];
    for (i32x r = 0; r < _iRows; ++r)
        for (i32x c = 0; c < _iColumns; ++c)
        {
            const i32x i = r * _iColumns + c;
            // x is centred on 0 and z starts at 0. Odd columns stand 0.1 forward in y, so the grid
            // is pleated rather than flat.
            poVertices[i] = NiPoint3(_fWidth * f32x(c) / f32x(_iColumns - 1) - _fWidth / 2, 0.1f * f32x(c % 2),
                                     _fHeight * f32x(r) / f32x(_iRows - 1));
            poNormals[i] = NiPoint3(0, -1, 0);
            poNormals[iNum + i] = NiPoint3(0, 0, 1);
            poNormals[2 * iNum + i] = NiPoint3(1, 0, 0);
            // U runs from -0.25 to 1.25 and V from 0 down to -1.
            poUVs[i] = NiPoint2(1.5f * f32x(c) / f32x(_iColumns - 1) - 0.25f, -f32x(r) / f32x(_iRows - 1));
        }
    const i32x iTriangles = 2 * (_iColumns - 1) * (_iRows - 1);
    ui16x *pusIndices = new ui16x[3 * iTriangles];
    i32x k = 0;
    for (i32x r = 0; r + 1 < _iRows; ++r)
        for (i32x c = 0; c + 1 < _iColumns; ++c)
        {
            const ui16x us = ui16x(r * _iColumns + c);
            // Two triangles share the cell's diagonal and have the same winding. With 6 columns
            // the first cell gives 0, 1, 7 and 0, 7, 6.
            const ui16x a6_us[6] = {us, ui16x(us + 1), ui16x(us + _iColumns + 1), us, ui16x(us + _iColumns + 1), ui16x(us + _iColumns)};
            for (ui16x u : a6_us)
                pusIndices[k++] = u;
        }
    return new NiTriShapeData(ui16x(iNum), poVertices, poNormals, nullptr, poUVs, 1, 0x1000, ui16x(iTriangles), pusIndices);
}

// The parent takes the new node as a child, so the returned pointer is for further building and
// not for the caller to delete.
inline NiNode *fn_poChildNode(NiNode *_poParent, const char *_szName, const NiPoint3 &_roAt = NiPoint3(0, 0, 0))
{
    NiNode *poNode = new NiNode;
    poNode->SetName(_szName);
    poNode->SetTranslate(_roAt);
    _poParent->AttachChild(poNode);
    return poNode;
}

// A single quad of 2 x 2 vertices. The fixed turn of 0.3 radians means that its local transform is
// never the identity, even at the origin, so code that drops a part's rotation gives different
// vertices.
inline NiTriShape *fn_poRigidPart(NiNode *_poParent, const char *_szName, const NiPoint3 &_roAt, f32x _fSize)
{
    NiTriShape *poShape = new NiTriShape(fn_poMakeGrid(2, 2, _fSize, _fSize));
    poShape->SetName(_szName);
    poShape->SetTranslate(_roAt);
    NiMatrix3 oTurn;
    oTurn.MakeZRotation(0.3f);
    poShape->SetRotate(oTurn);
    _poParent->AttachChild(poShape);
    return poShape;
}

// The skinned body of a LOD: the lower half on the spine, the upper half on the head, the
// middle row on both. _iExtraBones adds bones that weight nothing.
inline NiTriShape *fn_poSkinnedBody(NiNode *_poRoot, NiNode *_poParent, const char *_szName, i32x _iColumns, i32x _iRows,
                                    NiAVObject *_poSpine, NiAVObject *_poHead, i32x _iExtraBones)
{
    NiTriShapeData *poData = fn_poMakeGrid(_iColumns, _iRows, 0.6f, 2.0f);
    NiTriShape *poBody = new NiTriShape(poData);
    poBody->SetName(_szName);
    _poParent->AttachChild(poBody);
    const i32x iNum = poData->GetVertexCount();
    std::vector<NiSkinData::BoneVertData> vecSpine, vecHead;
    for (i32x i = 0; i < iNum; ++i)
    {
        const f32x fZ = poData->GetVertices()[i].z;
        // The two weights of a vertex always add up to 1. With 7 rows over a height of 2, only row
        // 3 (z = 1) falls in the shared band; with the 100 rows of an oversized body, rows 45 to
        // 54 do.
        const f32x fHead = fZ < 0.9f ? 0.0f : fZ > 1.1f ? 1.0f : 0.5f;
        if (fHead < 1.0f)
            vecSpine.push_back({ui16x(i), 1.0f - fHead});
        // A vertex in the shared band enters both lists, so the two lists together are longer than
        // the vertex count.
        if (fHead > 0.0f)
            vecHead.push_back({ui16x(i), fHead});
    }
    // Bone 0 is the spine, bone 1 the head, and the extra bones follow from 2. poBones and
    // vecNodes must keep this same order, as they are matched by index.
    const ui32x uiBones = 2 + ui32x(_iExtraBones);
    NiSkinData::BoneData *poBones = new NiSkinData::BoneData[uiBones];
    std::vector<NiAVObject *> vecNodes = {_poSpine, _poHead};
    poBones[0].m_usVerts = ui16x(vecSpine.size());
    poBones[0].m_pkBoneVertData = new NiSkinData::BoneVertData[vecSpine.size()];
    std::copy(vecSpine.begin(), vecSpine.end(), poBones[0].m_pkBoneVertData);
    // The head sits 1 m above the spine at rest.
    poBones[1].m_kSkinToBone.m_Translate = NiPoint3(0, 0, -1);
    poBones[1].m_usVerts = ui16x(vecHead.size());
    poBones[1].m_pkBoneVertData = new NiSkinData::BoneVertData[vecHead.size()];
    std::copy(vecHead.begin(), vecHead.end(), poBones[1].m_pkBoneVertData);
    for (i32x i = 0; i < _iExtraBones; ++i)
    {
        // The extra bones hang under the spine, so _poSpine must really be a NiNode for this cast
        // to hold.
        NiNode *poExtra = fn_poChildNode(static_cast<NiNode *>(_poSpine), ("Bip01 Extra" + std::to_string(i)).c_str());
        vecNodes.push_back(poExtra);
        // One entry for vertex 0 with weight 0: the bone counts towards the body's total without
        // moving a vertex or upsetting the sum of its weights.
        poBones[2 + i].m_usVerts = 1;
        poBones[2 + i].m_pkBoneVertData = new NiSkinData::BoneVertData[1]{{0, 0.0f}};
    }
    NiSkinData *poSkinData = new NiSkinData(uiBones, poBones, NiTransform(), poData->GetVertices());
    // Only a bare pointer to the nodes is passed, so vecNodes must hold exactly uiBones entries by
    // now.
    poBody->SetSkinInstance(new NiSkinInstance(poSkinData, _poRoot, vecNodes.data()));
    return poBody;
}

// Builds the skeleton first and then hangs the wanted parts on it, because the bodies need the
// spine and head nodes as bones. The root comes back as a raw pointer; fn_oWriteRider puts it in
// an NiPointer at once.
inline NiNode *fn_poMakeRider(const SRiderOptions &_roOptions)
{
    NiNode *poRoot = new NiNode;
    poRoot->SetName("Scene Root");
    NiNode *poBip = fn_poChildNode(poRoot, "Bip01");
    NiNode *poSpine = fn_poChildNode(poBip, "Bip01 Spine");
    NiNode *poHead = fn_poChildNode(poSpine, "Bip01 Head", NiPoint3(0, 0, 1));
    NiNode *poBike = fn_poChildNode(poBip, "Dummy_Velo");
    fn_poChildNode(poBike, "RourAvDummy", NiPoint3(0, 0.5f, 0.35f));
    fn_poChildNode(poBike, "RoueArDummy", NiPoint3(0, -0.5f, 0.35f));
    // Made even when part 0 is missing, since the pedals hang on it and fn_poMakeRiderSequence
    // looks it up by name.
    NiNode *poCrank = fn_poChildNode(poBike, "Pedalier", NiPoint3(0, 0, 0.3f));
    NiNode *poLODs = fn_poChildNode(poRoot, "LODGroup01");
    auto fn_bWanted = [&](i32x _iPart) { return _roOptions.m_setMissingParts.count(_iPart) == 0; };
    // Rigid parts: under a node of their own name, or (the two time-trial frames and the first
    // bottle) straight under their bone.
    struct SRigid
    {
        i32x m_iPart;
        NiNode *m_poParent;
        const char *m_szNode;
        const char *m_szShape;
        NiPoint3 m_oAt;
    };
    // A null parent marks the pedals and the first bottle, whose nodes the loop below creates with
    // an offset of their own. A null node name puts the shape directly under its parent.
    const SRigid a_oRigid[] = {
        {0, poCrank, "Pedalier", "Editable Poly", {0, 0, 0}},
        {1, nullptr, "Pedale_G", "Editable Poly", {0.1f, 0, 0}},
        {2, nullptr, "Pedale_D", "Editable Poly", {-0.1f, 0, 0}},
        {8, poBike, "cadre_LOD_1", "Editable Poly", {0, 0, 0.5f}},
        {9, poBike, "cadre_LOD_2", "Editable Mesh", {0, 0, 0.5f}},
        {10, poBike, "cadre_LOD_3", "Editable Mesh", {0, 0, 0.5f}},
        {11, poBike, nullptr, "cadreCLM_LOD1", {0, 0, 0.5f}},
        {12, poBike, nullptr, "cadreCLM_LOD2", {0, 0, 0.5f}},
        {13, poHead, "Casque_LOD1", "Editable Poly", {0, 0, 0.2f}},
        {14, poHead, "Casque_LOD2", "Editable Mesh", {0, 0, 0.2f}},
        {15, poHead, "casqueCLM_LOD1", "Editable Poly", {0, 0, 0.2f}},
        {16, poHead, "casqueCLM_LOD2", "Editable Mesh", {0, 0, 0.2f}},
        {17, nullptr, "BidonDummy01", "Bidon_LOD1", {0, 0.2f, 0.6f}},
        {18, poBike, "Bidon_LOD2", "Editable Mesh", {0, 0.2f, 0.6f}},
    };
    for (const SRigid &roRigid : a_oRigid)
    {
        if (!fn_bWanted(roRigid.m_iPart))
            continue;
        NiNode *poParent = roRigid.m_poParent;
        // The pedals sit 0.15 to either side of the crank and are its children, so they follow
        // when the sequence moves it.
        if (roRigid.m_iPart == 1 || roRigid.m_iPart == 2)
            poParent = fn_poChildNode(poCrank, roRigid.m_szNode, NiPoint3(roRigid.m_iPart == 1 ? 0.15f : -0.15f, 0, 0));
        else if (roRigid.m_iPart == 17)
            poParent = fn_poChildNode(poBike, roRigid.m_szNode, NiPoint3(0, 0.2f, 0.6f));
        else if (roRigid.m_szNode && roRigid.m_iPart != 0)
            poParent = fn_poChildNode(roRigid.m_poParent, roRigid.m_szNode);
        const char *szShape = roRigid.m_szShape;
        // For the crank, the pedals and the first bottle the node already carries the position, so
        // the shape stays at its origin; adding the offset here would apply it twice.
        fn_poRigidPart(poParent, szShape, roRigid.m_iPart == 17 || roRigid.m_iPart <= 2 ? NiPoint3(0, 0, 0) : roRigid.m_oAt, 0.2f);
    }
    // The bodies of LOD 1 to 5: finer first.
    static const i32x s_a5_iColumns[5] = {6, 5, 4, 3, 2};
    // Index i stands for part 3 + i and the name "cycliste_LOD" followed by i + 1. The normal
    // bodies have 7 rows, so they go from 42 vertices down to 14.
    for (i32x i = 0; i < 5; ++i)
    {
        if (!fn_bWanted(3 + i))
            continue;
        const std::string oName = "cycliste_LOD" + std::to_string(i + 1);
        const bool bOversized = _roOptions.m_iOversizedLOD == 3 + i;
        // 49 extra bones and the two real ones make 51, one more than the limit of 50.
        fn_poSkinnedBody(poRoot, poLODs, oName.c_str(), bOversized ? 50 : s_a5_iColumns[i], bOversized ? 100 : 7, poSpine, poHead,
                         _roOptions.m_iExtraBonesOnLOD == 3 + i ? 49 : 0);
    }
    return poRoot;
}

// The spine sways sideways and the crank turns forward; the amplitude grows with the code, so
// every code poses the rider differently.
inline NiControllerSequence *fn_poMakeRiderSequence(NiNode *_poRider, i32x _iCode, f32x _fLength)
{
    const std::string oName = "code" + std::to_string(_iCode);
    NiControllerSequence *poSequence = new NiControllerSequence(oName.c_str(), 2, 1);
    poSequence->SetCycleType(NiTimeController::LOOP);
    poSequence->SetKeyRange(0.0f, _fLength);
    // Code 0 sways by 0.05, code 3 by 0.2 and the zero-length code 7 by 0.4.
    const f32x fSway = 0.05f * f32x(_iCode + 1);
    const char *a2_szTargets[2] = {"Bip01 Spine", "Pedalier"};
    for (i32x iTarget = 0; iTarget < 2; ++iTarget)
    {
        // Both names must exist in the rider, as the result is used without a check;
        // fn_poMakeRider creates both nodes whatever the options are.
        NiAVObject *poTarget = _poRider->FindByName(a2_szTargets[iTarget]);
        // The keys hold whole translations, not offsets, so each starts from the node's rest
        // position; otherwise the crank would drop to its parent's origin.
        const NiPoint3 oRest = poTarget->GetTranslate();
        std::vector<std::pair<f32x, NiPoint3>> vecKeys;
        // The first and last key are equal, so the looped sequence joins without a jump.
        if (iTarget == 0)
            vecKeys = {{0.0f, oRest}, {_fLength / 2, oRest + NiPoint3(fSway, 0, 0)}, {_fLength, oRest}};
        else
            vecKeys = {{0.0f, oRest}, {_fLength / 2, oRest + NiPoint3(0, fSway, -fSway)}, {_fLength, oRest}};
        // With no length, the three keys would all fall on time 0. A single key replaces them,
        // moved sideways for both targets, so that the pose still differs from rest.
        if (_fLength <= 0.0f)
            vecKeys = {{0.0f, oRest + NiPoint3(fSway, 0, 0)}};
        NiTransformData *poData = new NiTransformData;
        poData->ReplacePosAnim(fn_poLinearKeys(vecKeys), ui32x(vecKeys.size()), NiAnimationKey::LINKEY);
        // The smart pointer keeps the controller alive until the end of the pass, also after the
        // target has let go of it.
        NiPointer<NiTransformController> spController = new NiTransformController;
        spController->SetInterpolator(new NiTransformInterpolator(poData));
        spController->SetTarget(poTarget);
        poSequence->AddFromController(a2_szTargets[iTarget], spController);
        // The controller is only needed to fill the sequence. Left on the node, it would be saved
        // into rider.nif with the scene, because fn_oWriteRider makes the sequences before it
        // saves the rider.
        poTarget->RemoveController(spController);
    }
    return poSequence;
}

// The objects are inserted in list order, which the INDEX entries of the KFM rely on. The caller
// must keep them alive during the call.
inline std::string fn_oSaveObjects(const std::vector<NiObject *> &_vecObjects)
{
    NiStream oStream;
    for (NiObject *poObject : _vecObjects)
        oStream.InsertObject(poObject);
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    oStream.Save(pcBuffer, uiSize);
    // The explicit size keeps zero bytes inside the data, and the copy is made before the stream's
    // buffer is deleted here.
    std::string oBytes(pcBuffer ? pcBuffer : "", uiSize);
    delete[] pcBuffer;
    return oBytes;
}

// Writes rider.nif, rider.kf and rider.kfm into the folder; returns the KFM path.
inline std::string fn_oWriteRider(const std::string &_oDir, const SRiderOptions &_roOptions = SRiderOptions())
{
    std::filesystem::create_directories(_oDir);
    NiPointer<NiNode> spRider = fn_poMakeRider(_roOptions);
    // A copy, because the options are const and the zero-length sequence may be added to the list.
    std::vector<std::pair<i32x, f32x>> vecSequences = _roOptions.m_vecSequences;
    if (_roOptions.m_bZeroLengthSequence)
        vecSequences.push_back({7, 0.0f});
    // vecObjects holds plain pointers, so this list of smart pointers keeps the sequences alive
    // until they have been saved.
    std::vector<NiPointer<NiControllerSequence>> vecKeep;
    std::vector<NiObject *> vecObjects;
    for (const auto &roSequence : vecSequences)
    {
        vecKeep.push_back(fn_poMakeRiderSequence(spRider, roSequence.first, roSequence.second));
        vecObjects.push_back(vecKeep.back());
    }
    // Each file stream is a temporary that closes at the end of its statement, so the files are
    // complete before the path is returned.
    std::ofstream(_oDir + "/rider.nif", std::ios::binary) << fn_oSaveObjects({spRider});
    std::ofstream(_oDir + "/rider.kf", std::ios::binary) << fn_oSaveObjects(vecObjects);
    // The KFM names its NIF and KF without a folder. fn_vWriteRaceModels can therefore rename the
    // KFM alone, as long as the other two stay beside it under these names.
    std::string oKfm = ";Tolvanek KFM File Version 1.1\r\nDEFAULTPATHS#1\r\nDEFAULTNIFPATH#NULL\r\nDEFAULTKFPATH#NULL\r\n"
                       "MODEL#rider.nif#Bip01\r\n";
    // INDEX is the sequence's position in rider.kf, not its code: with the default list and the
    // zero-length option, code 7 gets INDEX 4. Both files must therefore be written from the same
    // order of vecSequences.
    for (size_t i = 0; i < vecSequences.size(); ++i)
        oKfm += "ANIMATION#EVENTCODE " + std::to_string(vecSequences[i].first) + "#code" + std::to_string(vecSequences[i].first) +
                "#rider.kf#INDEX " + std::to_string(i) + "\r\n";
    oKfm += "END_KFM_FILE\r\n";
    std::ofstream(_oDir + "/rider.kfm", std::ios::binary) << oKfm;
    return _oDir + "/rider.kfm";
}

} // namespace IRC_Test
