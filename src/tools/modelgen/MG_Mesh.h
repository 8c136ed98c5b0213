// modelgen's geometry: a mesh builder of tubes, ellipsoids and boxes with texture coordinates in
// atlas rectangles and per-vertex bone weights, the engine shapes and skins built from it, and the
// small rotation and two-bone reach helpers the poses use. Rotations here turn counter-clockwise
// about their axis (right-handed); the engine takes them as they are.
#pragma once
#include "engine/main/NiGeometry.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiPoint2.h"
#include "engine/main/NiPoint3.h"
#include "tools/modelgen/MG_Models.h"
#include <functional>
#include <vector>

struct MG_SWeight
{
    i32x m_iBone;
    f32x m_fWeight;
};
typedef std::vector<MG_SWeight> MG_TWeights;
// The weights of a vertex from its place along a part (0 at its start, 1 at its end).
typedef std::function<MG_TWeights(f32x)> MG_TWeightsAlong;

class MG_CMesh
{
public:
    // A tube from _roA to _roB with radii _fRadiusA and _fRadiusB (_fFlatten squeezes the section
    // along one of its axes), its texture wrapped round once over the rectangle, without ends.
    void m_fn_vTube(const NiPoint3 &_roA, const NiPoint3 &_roB, f32x _fRadiusA, f32x _fRadiusB, i32x _iSides, i32x _iRings,
                    MG_EAtlas _eAtlas, const MG_TWeightsAlong &_rfWeights, f32x _fFlatten = 1.0f);
    // An ellipsoid of radii along the rotation's columns; _fFrom and _fTo (-1 to 1) cut it to a
    // band of latitudes (a helmet is the upper half).
    void m_fn_vEllipsoid(const NiPoint3 &_roCentre, const NiPoint3 &_roRadii, const NiMatrix3 &_roRotation, i32x _iSides, i32x _iRings,
                         MG_EAtlas _eAtlas, const MG_TWeightsAlong &_rfWeights, f32x _fFrom = -1.0f, f32x _fTo = 1.0f);
    // A box of half extents along the rotation's columns, each face over the whole rectangle.
    void m_fn_vBox(const NiPoint3 &_roCentre, const NiPoint3 &_roHalf, const NiMatrix3 &_roRotation, MG_EAtlas _eAtlas, const MG_TWeights &_roWeights);
    // A box from _roA to _roB, _fWidth across (x) and _fHeight thick.
    void m_fn_vBar(const NiPoint3 &_roA, const NiPoint3 &_roB, f32x _fWidth, f32x _fHeight, MG_EAtlas _eAtlas, const MG_TWeights &_roWeights);
    // A flat polygon facing _roU x _roV (both sides when asked), its texture over the rectangle
    // (MG_ATLAS_COUNT: the whole texture).
    void m_fn_vDisc(const NiPoint3 &_roCentre, const NiPoint3 &_roU, const NiPoint3 &_roV, i32x _iSides, bool _bTwoSided,
                    MG_EAtlas _eAtlas = MG_ATLAS_COUNT, const MG_TWeights &_roWeights = {});

    i32x m_fn_iGetNumVertices() const { return i32x(m_vecPositions.size()); }
    // Every vertex moved by -_roOffset (parts are built in model space, then hung from their node).
    void m_fn_vShift(const NiPoint3 &_roOffset);

    // The engine data: positions, normals (with binormals and tangents when asked), one UV set.
    NiTriShapeData *m_fn_poBuildData(bool _bTangents) const;
    // A shape of its own name, with the data.
    NiTriShape *m_fn_poBuildShape(const char *_szName, bool _bTangents) const;
    // A skinned shape on the bones, bound where they stand at rest (identity rotations, at
    // _rvecBonePositions); only the bones that weigh something join the skin.
    NiTriShape *m_fn_poBuildSkinned(const char *_szName, NiAVObject *_poRootParent, const std::vector<NiAVObject *> &_rvecBones,
                                    const std::vector<NiPoint3> &_rvecBonePositions) const;

    std::vector<NiPoint3> m_vecPositions;
    std::vector<NiPoint3> m_vecNormals;
    std::vector<NiPoint2> m_vecUVs;
    std::vector<ui16x> m_vecIndices;
    std::vector<MG_TWeights> m_vecWeights;

private:
    i32x m_fn_iAdd(const NiPoint3 &_roPosition, const NiPoint3 &_roNormal, const NiPoint2 &_roUV, const MG_TWeights &_roWeights);
    void m_fn_vGrid(i32x _iFirst, i32x _iColumns, i32x _iRows);
};

// UV of a point of an atlas rectangle, (0, 0) its top-left corner.
NiPoint2 MG_fn_oAtlasUV(MG_EAtlas _eAtlas, f32x _fU, f32x _fV);

// Right-handed rotations.
NiMatrix3 MG_fn_oRotation(const NiPoint3 &_roAxis, f32x _fAngle);
NiMatrix3 MG_fn_oRotateX(f32x _fAngle);
NiMatrix3 MG_fn_oRotateY(f32x _fAngle);
NiMatrix3 MG_fn_oRotateZ(f32x _fAngle);
// The smallest rotation taking direction _roFrom to direction _roTo.
NiMatrix3 MG_fn_oRotationBetween(const NiPoint3 &_roFrom, const NiPoint3 &_roTo);
NiMatrix3 MG_fn_oTranspose(const NiMatrix3 &_roM);
NiPoint3 MG_fn_oUnit(const NiPoint3 &_ro);
NiPoint3 MG_fn_oCross(const NiPoint3 &_roA, const NiPoint3 &_roB);
f32x MG_fn_fLength(const NiPoint3 &_ro);
// The middle joint of a two-bone limb from _roRoot reaching for _roTarget, bending towards _roPole.
NiPoint3 MG_fn_oReach(const NiPoint3 &_roRoot, const NiPoint3 &_roTarget, f32x _fUpper, f32x _fLower, const NiPoint3 &_roPole);

// Weights: one bone, or a blend of two along the part.
MG_TWeightsAlong MG_fn_fnBone(i32x _iBone);
MG_TWeightsAlong MG_fn_fnBlend(i32x _iBoneA, i32x _iBoneB, f32x _fFrom, f32x _fTo);
// A limb segment: half on the parent at its start, half on the child at its end (-1: no blend).
MG_TWeightsAlong MG_fn_fnLimb(i32x _iParent, i32x _iBone, i32x _iChild);
