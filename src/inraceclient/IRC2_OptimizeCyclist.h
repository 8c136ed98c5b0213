// The rider model's optimisation: its parts renamed after their parents, its texture
// coordinates wrapped for clamping, and each level of detail merged into one skinned mesh of a
// base body and its rigid parts (frame, helmet, bottle, pedals).
#pragma once
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiTransform.h"
#include <vector>

// The vertices and triangles of one merged mesh. Every append keeps the totals below the
// limits, so a merged mesh has at most 4999 vertices and 15999 indices; an append that would
// not is refused whole.
class IRC2_CMergeBuffer
{
public:
    static constexpr i32x MAX_VERTICES = 5000;
    static constexpr i32x MAX_TRIS = 16000;

    // Appends the data, transformed when a transform is given, its indices raised by the
    // vertices already merged. False, with nothing appended, past the limits.
    bool m_fn_bAppend(const NiTriShapeData *_poData, const NiTransform *_poTransform);
    i32x m_fn_iGetNumVertices() const { return m_iVertexIndex; }
    i32x m_fn_iGetNumIndices() const { return m_iTriIndex; }
    // New shape data holding the merged arrays (normals, binormals, tangents, one UV set).
    NiTriShapeData *m_fn_poBuildData() const;

private:
    i32x m_iVertexIndex = 0;
    i32x m_iTriIndex = 0;
    std::vector<NiPoint3> m_vecVertices, m_vecNormals, m_vecBinormals, m_vecTangents;
    std::vector<NiPoint2> m_vecUVs;
    std::vector<ui16x> m_vecIndices;
};

// The bones of one merged mesh with their weighted vertices.
class IRC2_CBoneList
{
public:
    static constexpr i32x MAX_BONES = 50;
    static constexpr i32x MAX_VERTICES_PER_BONES = 3000;

    i32x m_fn_iFind(NiAVObject *_poBone) const;
    // The bone's index, added with its transform when new; -1 when the list is full.
    i32x m_fn_iFindOrAdd(NiAVObject *_poBone, const NiTransform &_roSkinToBone);
    // False when the bone already holds MAX_VERTICES_PER_BONES weights.
    bool m_fn_bAddWeight(i32x _iBoneIndex, i32x _iVertex, f32x _fWeight);
    i32x m_fn_iGetNumBones() const { return i32x(m_vecBones.size()); }
    i32x m_fn_iGetNumWeights(i32x _iBoneIndex) const { return i32x(m_vecBones[size_t(_iBoneIndex)].m_vecWeights.size()); }
    const NiTransform &m_fn_roGetTransform(i32x _iBoneIndex) const { return m_vecBones[size_t(_iBoneIndex)].m_oSkinToBone; }
    // The skin instance of a mesh of _iNumVertices vertices: one record per bone; weights that
    // name a vertex beyond the mesh are dropped (with a log line).
    NiSkinInstance *m_fn_poBuildSkin(i32x _iNumVertices, NiAVObject *_poRootParent, const NiTransform &_roRootParentToSkin,
                                     const NiPoint3 *_poVertices) const;

private:
    struct SBone
    {
        NiAVObject *m_poNode;
        NiTransform m_oSkinToBone;
        std::vector<std::pair<i32x, f32x>> m_vecWeights;
    };
    std::vector<SBone> m_vecBones;
};

enum : i32x
{
    IRC2_NUM_CYCLIST_PARTS = 19,
    IRC2_MAX_RIGID_PARTS = 6
};
extern const char *const g_a19_szCyclistPartName[IRC2_NUM_CYCLIST_PARTS];

// A level of detail: its base body and up to six rigid parts (part indices, -1 ends).
struct IRC2_SCyclistRecipe
{
    i32x m_iBase;
    i32x m_a6_iRigid[IRC2_MAX_RIGID_PARTS];
};

void fn_vPrepareNames(NiAVObject *_poObject);
void fn_vPrepareUVsForClamp(NiAVObject *_poObject);
// The recipes of a race, nearest first, with the LOD distances set for the riders.
std::vector<IRC2_SCyclistRecipe> fn_vecChooseCyclistRecipes(i32x _bTimeTrial, i32x _iOption5);
// The merged mesh of a recipe, null without its base body; parts that do not fit are left out.
NiTriShapePtr fn_spMergeCyclistParts(NiTriShape *const *_a19_poParts, const IRC2_SCyclistRecipe &_roRecipe);
// Renames, wraps the UVs, merges every recipe, attaches the merged meshes to the root and
// returns them nearest first. Option 5 is the rider detail option.
std::vector<NiTriShapePtr> fn_vOptimizeCyclist(NiNode *_poRoot, i32x _bTimeTrial, i32x _iOption5);
