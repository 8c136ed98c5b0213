// modelgen's rider inside: the skeleton and bicycle at rest, and the pose of every node of a code at
// a time, from which the sequences are keyed and the tests check the motions.
#pragma once
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiPoint3.h"
#include "tools/modelgen/MG_Models.h"
#include <string>
#include <vector>

// The animated nodes, in the order the sequences key them. The first ones are the skinned
// bodies' bones.
enum MG_ERiderNode : i32x
{
    MG_PELVIS,
    MG_SPINE,
    MG_SPINE1,
    MG_NECK,
    MG_HEAD,
    MG_L_CLAVICLE,
    MG_L_UPPERARM,
    MG_L_FOREARM,
    MG_L_HAND,
    MG_R_CLAVICLE,
    MG_R_UPPERARM,
    MG_R_FOREARM,
    MG_R_HAND,
    MG_L_THIGH,
    MG_L_CALF,
    MG_L_FOOT,
    MG_R_THIGH,
    MG_R_CALF,
    MG_R_FOOT,
    MG_NUM_BONES,
    MG_BIKE = MG_NUM_BONES,
    MG_CRANK,
    MG_PEDAL_L,
    MG_PEDAL_R,
    MG_NUM_ANIMATED
};
extern const char *const MG_g_a_szRiderNode[MG_NUM_ANIMATED];
// The parent of each animated node (-1: the skeleton's root "Bip01", at the origin).
extern const i32x MG_g_a_iRiderParent[MG_NUM_ANIMATED];

// A node's place: world rotation and position (model space, the rider standing at the origin).
struct MG_SPlace
{
    NiMatrix3 m_oRotate{1, 0, 0, 0, 1, 0, 0, 0, 1};
    NiPoint3 m_oTranslate;
};
// The rest pose (every rotation the identity): where the bodies are bound.
const std::vector<NiPoint3> &MG_fn_rvecRestPositions();
// Every animated node at a time of a code's sequence (0 to its length).
std::vector<MG_SPlace> MG_fn_vecRiderPose(i32x _iCode, f32x _fTime);
// The number of keys a code's sequence has (the last one equals the first for the loops).
i32x MG_fn_iRiderKeyCount(i32x _iCode);
