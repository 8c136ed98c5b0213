// The rider scene: skeleton and bicycle nodes, the five skinned bodies, the frames, helmets,
// bottles, crank and pedals as rigid parts on their nodes, and the sequences keyed from the poses.
#include "tools/modelgen/MG_Bike.h"
#include "tools/modelgen/MG_Mesh.h"
#include "tools/modelgen/MG_Rider.h"
#include "engine/animation/NiAnimationKey.h"
#include "engine/animation/NiTransformController.h"
#include "engine/animation/NiTransformData.h"
#include "engine/animation/NiTransformInterpolator.h"
#include "engine/main/NiQuaternion.h"
#include <cmath>
#include <map>

namespace
{
// Turns the rest positions and poses declared in MG_Rider.h into a scene graph and its keyed
// sequences. One list of nodes, indexed by MG_ERiderNode, ties the work together: it gives the
// hierarchy, the bones of the skinned bodies and the nodes that most rigid parts hang from. Meshes
// are first laid out in model space at rest; bodies are then bound to the bones, while rigid parts
// are moved into the space of their node. The sequences find their targets by the names the scene
// builder gave the nodes, so the rider has to be built before a sequence is keyed.
const NiMatrix3 s_oIdentity(1, 0, 0, 0, 1, 0, 0, 0, 1);

// The parent's reference keeps the new node alive; the raw pointer returned is borrowed, good for
// as long as the parent holds the node. The offset is relative to the parent, not to the model.
NiNode *fn_poNode(NiNode *_poParent, const char *_szName, const NiPoint3 &_roLocal)
{
    NiNode *poNode = new NiNode;
    poNode->SetName(_szName);
    poNode->SetTranslate(_roLocal);
    _poParent->AttachChild(poNode);
    return poNode;
}

// A rigid part built in model space, hung from its node at _roNodeAt (model space, rest).
void fn_vHang(NiNode *_poNode, const char *_szName, MG_CMesh &_roMesh, const NiPoint3 &_roNodeAt)
{
    // Moves the caller's own mesh, so a mesh can be hung once and a second use needs a fresh one.
    // The position has to be the node's place in the model, not its offset from the parent;
    // otherwise the part would sit away from where it was laid out.
    _roMesh.m_fn_vShift(_roNodeAt);
    _poNode->AttachChild(_roMesh.m_fn_poBuildShape(_szName, true));
}

NiPoint3 fn_oMirrorX(const NiPoint3 &_ro)
{
    return NiPoint3(-_ro.x, _ro.y, _ro.z);
}

// ---------------------------------------------------------------- bodies

// Level of detail 0 (finest) to 4.
MG_CMesh fn_oBody(i32x _iLOD)
{
    // Indexed by the level, which has to be 0 to 4. The parts add to or take from these numbers,
    // so a smaller entry has effects further down: the hands use iRound - 2, which is 2 at level 3
    // and would be 1 at level 4, where they are left out.
    static const i32x s_a5_iSides[5] = {8, 7, 6, 5, 4};
    static const i32x s_a5_iRings[5] = {3, 2, 2, 1, 1};
    static const i32x s_a5_iRound[5] = {6, 5, 4, 4, 3};
    const i32x iSides = s_a5_iSides[_iLOD], iRings = s_a5_iRings[_iLOD], iRound = s_a5_iRound[_iLOD];
    const std::vector<NiPoint3> &rest = MG_fn_rvecRestPositions();
    MG_CMesh oMesh;
    // The trunk: on the pelvis at its base, on the spine and the upper spine above.
    const NiPoint3 oTrunkBase = rest[MG_PELVIS] + NiPoint3(0, 0.02f, 0.03f);
    const NiPoint3 oTrunkTop = rest[MG_NECK] + NiPoint3(0, -0.01f, -0.02f);
    oMesh.m_fn_vTube(oTrunkBase, oTrunkTop, 0.155f, 0.165f, iSides + 2, iRings + 2, MG_ATLAS_JERSEY_FRONT,
                     [](f32x _f) {
                         // _f runs from 0 at the pelvis to 1 at the neck. Each set of weights adds
                         // up to 1: at 0.25 the spine has 0.75 and the upper spine 0.25. The two
                         // ends are shared with the pelvis and the neck, so they follow the
                         // neighbouring parts when the rider bends.
                         if (_f <= 0.0f)
                             return MG_TWeights{{MG_PELVIS, 0.6f}, {MG_SPINE, 0.4f}};
                         if (_f < 0.45f)
                             return MG_TWeights{{MG_SPINE, 1.0f - _f}, {MG_SPINE1, _f}};
                         if (_f >= 1.0f)
                             return MG_TWeights{{MG_SPINE1, 0.7f}, {MG_NECK, 0.3f}};
                         return MG_TWeights{{MG_SPINE1, 1.0f}};
                     },
                     0.65f);
    oMesh.m_fn_vEllipsoid(rest[MG_PELVIS] + NiPoint3(0, 0.01f, 0.0f), NiPoint3(0.15f, 0.12f, 0.09f), s_oIdentity, iSides, iRound - 1,
                          MG_ATLAS_SHORTS, MG_fn_fnBone(MG_PELVIS));
    // The coarsest level does without neck, hands and shoes; the head ellipsoid then stands by
    // itself above the trunk.
    if (_iLOD < 4)
        oMesh.m_fn_vTube(rest[MG_NECK], rest[MG_HEAD] + NiPoint3(0, 0.01f, 0.03f), 0.05f, 0.045f, iSides, 1, MG_ATLAS_SKIN,
                         MG_fn_fnBlend(MG_NECK, MG_HEAD, 0.5f, 1.0f));
    oMesh.m_fn_vEllipsoid(rest[MG_HEAD] + NiPoint3(0, 0.03f, 0.09f), NiPoint3(0.085f, 0.10f, 0.11f), s_oIdentity, iSides + 2, iRound,
                          MG_ATLAS_FACE, MG_fn_fnBone(MG_HEAD));
    for (i32x iSide = 0; iSide < 2; ++iSide)
    {
        // The limbs count on the enum's order: from the clavicle, + 1 is the upper arm, + 2 the
        // forearm and + 3 the hand; from the thigh, + 1 is the calf and + 2 the foot. A node put
        // in between would bend the wrong joints.
        const i32x iArm = iSide == 0 ? MG_L_CLAVICLE : MG_R_CLAVICLE;
        const i32x iLeg = iSide == 0 ? MG_L_THIGH : MG_R_THIGH;
        // The weights name the bone before, the bone itself and the bone after, so that the skin
        // at a joint is shared and bends with both. The upper arm starts 0.01 above its joint and
        // the thigh 0.02, so that they reach into the body.
        oMesh.m_fn_vTube(rest[iArm + 1] + NiPoint3(0, 0, 0.01f), rest[iArm + 2], 0.052f, 0.04f, iSides, iRings, MG_ATLAS_SLEEVE,
                         MG_fn_fnLimb(iArm, iArm + 1, iArm + 2));
        oMesh.m_fn_vTube(rest[iArm + 2], rest[iArm + 3], 0.038f, 0.03f, iSides, iRings, MG_ATLAS_SKIN, MG_fn_fnLimb(iArm + 1, iArm + 2, iArm + 3));
        oMesh.m_fn_vTube(rest[iLeg] + NiPoint3(0, 0, 0.02f), rest[iLeg + 1], 0.075f, 0.055f, iSides, iRings, MG_ATLAS_SHORTS,
                         MG_fn_fnLimb(MG_PELVIS, iLeg, iLeg + 1));
        oMesh.m_fn_vTube(rest[iLeg + 1], rest[iLeg + 2], 0.052f, 0.034f, iSides, iRings, MG_ATLAS_SKIN, MG_fn_fnLimb(iLeg, iLeg + 1, iLeg + 2));
        if (_iLOD < 4)
        {
            // Gloved hands along the forearm; shoes from the ankle to past the pedal.
            const NiPoint3 oHandDir = MG_fn_oUnit(rest[iArm + 3] - rest[iArm + 2]);
            // The ellipsoid's longest radius, 0.055, is along y, and the rotation turns y onto the
            // forearm's direction. With its centre 0.045 past the wrist it begins 0.01 before it,
            // so glove and forearm overlap.
            oMesh.m_fn_vEllipsoid(rest[iArm + 3] + oHandDir * 0.045f, NiPoint3(0.03f, 0.055f, 0.02f), MG_fn_oRotationBetween(NiPoint3(0, 1, 0), oHandDir),
                                  iSides, iRound - 2, MG_ATLAS_GLOVES, MG_fn_fnBone(iArm + 3));
            const NiPoint3 oToe(0.0f, 0.13f, -0.08f);
            // oToe is about 0.153 long, so the centre lies 0.076 from the ankle, and the radius of
            // 0.12 takes the shoe from 0.044 behind the ankle to 0.196 ahead of it.
            oMesh.m_fn_vEllipsoid(rest[iLeg + 2] + oToe * 0.5f, NiPoint3(0.042f, 0.12f, 0.04f), MG_fn_oRotationBetween(NiPoint3(0, 1, 0), oToe),
                                  iSides, iRound - 2, MG_ATLAS_GLOVES, MG_fn_fnBone(iLeg + 2));
        }
    }
    return oMesh;
}

// ---------------------------------------------------------------- rigid parts

// Detail 0 round tubes, 1 square bars, 2 the fewest bars. Time-trial frames have wider tubes and
// extension bars.
MG_CMesh fn_oFrame(i32x _iDetail, bool _bTimeTrial)
{
    MG_CMesh o;
    const f32x fTube = _bTimeTrial ? 0.024f : 0.017f;
    // The frame's tubes go through here, so that detail and frame type are decided in one place. A
    // bar's sides are twice the radius, with one side cut to 0.6 for time trials: the 0.024 tube
    // becomes 0.0288 by 0.048, the road tube of 0.017 a square of 0.034. Frames are built into
    // shapes without a bone list, so bone 0 and the empty weights bind to nothing in the skeleton.
    auto fn_vTube = [&](const NiPoint3 &_roA, const NiPoint3 &_roB, f32x _fRadius, MG_EAtlas _eAtlas) {
        if (_iDetail == 0)
            o.m_fn_vTube(_roA, _roB, _fRadius, _fRadius, 6, 1, _eAtlas, MG_fn_fnBone(0), _bTimeTrial ? 0.55f : 1.0f);
        else
            o.m_fn_vBar(_roA, _roB, 2.0f * _fRadius * (_bTimeTrial ? 0.6f : 1.0f), 2.0f * _fRadius, _eAtlas, {});
    };
    const NiPoint3 oStay(0.04f, 0, 0), oBlade(0.045f, 0, 0);
    fn_vTube(MG_g_oBottomBracket, MG_g_oSeatCluster, fTube, MG_ATLAS_FRAME);
    fn_vTube(MG_g_oSeatCluster, MG_g_oHeadTop, fTube, MG_ATLAS_FRAME);
    fn_vTube(MG_g_oBottomBracket, MG_g_oHeadBottom, fTube * 1.2f, MG_ATLAS_FRAME);
    fn_vTube(MG_g_oHeadTop, MG_g_oHeadBottom, fTube * 1.1f, MG_ATLAS_FRAME);
    if (_iDetail < 2)
    {
        // Detail 0 has stays on both sides; detail 1 stops after the first, on the +x side. With
        // the four main tubes and the fork that makes 10 tubes at detail 0, 8 at detail 1 and 7 at
        // detail 2, before the seat post and bars.
        for (const NiPoint3 &roSide : {oStay, fn_oMirrorX(oStay)})
        {
            fn_vTube(MG_g_oBottomBracket + roSide, MG_g_oRearHub + roSide, 0.011f, MG_ATLAS_FRAME);
            fn_vTube(MG_g_oSeatCluster, MG_g_oRearHub + roSide, 0.01f, MG_ATLAS_FRAME);
            if (_iDetail == 1)
                break;
        }
        // The blades start at half their spread and widen toward the hub, from 0.0225 to 0.045 off
        // the middle, which leaves room for the wheel.
        for (const NiPoint3 &roSide : {oBlade, fn_oMirrorX(oBlade)})
            fn_vTube(MG_g_oHeadBottom + roSide * 0.5f, MG_g_oFrontHub + roSide, 0.012f, MG_ATLAS_FRAME);
    }
    else
    {
        // Single bars along the middle, thicker than the pairs they replace (0.014 against 0.011
        // for the lower one), to make up for the missing twin.
        fn_vTube(MG_g_oBottomBracket, MG_g_oRearHub, 0.014f, MG_ATLAS_FRAME);
        fn_vTube(MG_g_oSeatCluster, MG_g_oRearHub, 0.012f, MG_ATLAS_FRAME);
        fn_vTube(MG_g_oHeadBottom, MG_g_oFrontHub, 0.016f, MG_ATLAS_FRAME);
    }
    // Seat post, saddle, stem and bars.
    fn_vTube(MG_g_oSeatCluster, MG_g_oSaddle, 0.013f, MG_ATLAS_METAL);
    o.m_fn_vBox(MG_g_oSaddle + NiPoint3(0, 0.02f, 0.015f), NiPoint3(0.055f, 0.13f, 0.022f), s_oIdentity, MG_ATLAS_GLOVES, {});
    fn_vTube(MG_g_oHeadTop, MG_g_oBarCentre, 0.014f, MG_ATLAS_METAL);
    fn_vTube(MG_g_oBarCentre + NiPoint3(-0.21f, 0, 0), MG_g_oBarCentre + NiPoint3(0.21f, 0, 0), 0.013f, MG_ATLAS_GLOVES);
    for (f32x fSide : {-1.0f, 1.0f})
    {
        // 0.205 is just inside the bar's end at 0.21, so the parts that start here overlap it.
        const NiPoint3 oEnd = MG_g_oBarCentre + NiPoint3(0.205f * fSide, 0, 0);
        if (_bTimeTrial)
        {
            // Bull-horn ends and the extensions the forearms rest on.
            fn_vTube(oEnd, oEnd + NiPoint3(0, 0.10f, 0.03f), 0.013f, MG_ATLAS_GLOVES);
            // The pads stand 0.08 to each side and the extensions close in to 0.07 at the front;
            // multiplying by fSide mirrors the inward lean.
            const NiPoint3 oPad = MG_g_oBarCentre + NiPoint3(0.08f * fSide, -0.04f, 0.03f);
            fn_vTube(oPad, oPad + NiPoint3(-0.01f * fSide, 0.30f, 0.0f), 0.011f, MG_ATLAS_GLOVES);
            o.m_fn_vBox(oPad + NiPoint3(0, 0.02f, 0.012f), NiPoint3(0.035f, 0.05f, 0.01f), s_oIdentity, MG_ATLAS_GLOVES, {});
        }
        else if (_iDetail < 2)
        {
            // The drops under the hoods.
            const NiPoint3 oHood = oEnd + NiPoint3(0, 0.04f, 0.01f);
            // The curve goes forward and down from the hood, and the last piece runs back by 0.06
            // toward the rider. The coarsest road frame skips all this and has the straight bar
            // alone.
            const NiPoint3 oDrop = oEnd + NiPoint3(-0.01f * fSide, 0.07f, -0.11f);
            fn_vTube(oEnd, oHood, 0.016f, MG_ATLAS_GLOVES);
            fn_vTube(oHood, oDrop, 0.013f, MG_ATLAS_GLOVES);
            fn_vTube(oDrop, oDrop + NiPoint3(0, -0.06f, -0.01f), 0.013f, MG_ATLAS_GLOVES);
        }
    }
    return o;
}

MG_CMesh fn_oHelmet(i32x _iDetail, bool _bTimeTrial)
{
    MG_CMesh o;
    // 0.01 higher than the centre of the head in fn_oBody, and the helmets' radii are larger
    // (0.105 against 0.085 across), so the shell lies over the head. If the head's ellipsoid
    // changes, this one has to follow.
    const NiPoint3 oHead = MG_fn_rvecRestPositions()[MG_HEAD] + NiPoint3(0, 0.03f, 0.10f);
    const i32x iSides = _iDetail == 0 ? 10 : 6;
    if (_bTimeTrial)
        // The aero helmet's tail runs back over the neck.
        o.m_fn_vEllipsoid(oHead + NiPoint3(0, -0.04f, 0.0f), NiPoint3(0.105f, 0.17f, 0.12f), MG_fn_oRotateX(-0.35f), iSides, _iDetail == 0 ? 5 : 3,
                          MG_ATLAS_HELMET, MG_fn_fnBone(0), -0.25f, 1.0f);
    else
        o.m_fn_vEllipsoid(oHead, NiPoint3(0.105f, 0.13f, 0.125f), MG_fn_oRotateX(0.1f), iSides, _iDetail == 0 ? 4 : 2, MG_ATLAS_HELMET,
                          MG_fn_fnBone(0), 0.0f, 1.0f);
    return o;
}

MG_CMesh fn_oBottle(i32x _iDetail, const NiPoint3 &_roAt)
{
    MG_CMesh o;
    // Half the bottle's length, laid along the down tube, so the bottle is 0.2 long and keeps the
    // tube's slope if the frame's points change.
    const NiPoint3 oAlong = MG_fn_oUnit(MG_g_oHeadBottom - MG_g_oBottomBracket) * 0.10f;
    if (_iDetail == 0)
        o.m_fn_vTube(_roAt - oAlong, _roAt + oAlong, 0.034f, 0.03f, 8, 1, MG_ATLAS_BOTTLE, MG_fn_fnBone(0));
    else
        o.m_fn_vBar(_roAt - oAlong, _roAt + oAlong, 0.06f, 0.06f, MG_ATLAS_BOTTLE, {});
    return o;
}

MG_CMesh fn_oCrank()
{
    MG_CMesh o;
    const NiPoint3 oRing = MG_g_oBottomBracket + NiPoint3(0.05f, 0, 0);
    o.m_fn_vDisc(oRing, NiPoint3(0, 0.10f, 0), NiPoint3(0, 0, 0.10f), 12, true, MG_ATLAS_METAL);
    // fSide sets both the side and the direction: the +x arm points forward along +y and the -x
    // arm back, half a turn apart. The pedals take their places from the rest positions, so a
    // change to the arms' rest angle has to be made there too.
    for (f32x fSide : {-1.0f, 1.0f})
        o.m_fn_vBar(MG_g_oBottomBracket + NiPoint3(0.07f * fSide, 0, 0),
                    MG_g_oBottomBracket + NiPoint3(0.08f * fSide, MG_C_fCrankLength * fSide, 0), 0.015f, 0.03f, MG_ATLAS_METAL, {});
    return o;
}

MG_CMesh fn_oPedal(const NiPoint3 &_roAt)
{
    MG_CMesh o;
    o.m_fn_vBox(_roAt, NiPoint3(0.045f, 0.045f, 0.012f), s_oIdentity, MG_ATLAS_GLOVES, {});
    return o;
}
} // namespace

// ---------------------------------------------------------------- the scene

NiNodePtr MG_fn_spRider(ui32x)
{
    const std::vector<NiPoint3> &rest = MG_fn_rvecRestPositions();
    NiNodePtr spRoot = new NiNode;
    spRoot->SetName("cycliste2");
    NiNode *poBip = fn_poNode(spRoot, "Bip01", NiPoint3(0, 0, 0));
    std::vector<NiNode *> vecNodes(MG_NUM_ANIMATED, nullptr);
    // A parent has to come earlier in the list than its children, because its slot in vecNodes is
    // null until it is made. The rest pose has no rotations, so the difference of two model
    // positions is the local offset.
    for (i32x i = 0; i < MG_NUM_ANIMATED; ++i)
    {
        const i32x iParent = MG_g_a_iRiderParent[i];
        NiNode *poParent = iParent < 0 ? poBip : vecNodes[size_t(iParent)];
        vecNodes[size_t(i)] = fn_poNode(poParent, MG_g_a_szRiderNode[i], rest[size_t(i)] - (iParent < 0 ? NiPoint3(0, 0, 0) : rest[size_t(iParent)]));
    }
    NiNode *poBike = vecNodes[MG_BIKE];
    NiNode *poHead = vecNodes[MG_HEAD];
    // The hubs, frames and bottles are given to the bicycle's node in model coordinates, without
    // taking off its rest position. That works as long as MG_BIKE rests at the origin.
    fn_poNode(poBike, "RourAvDummy", MG_g_oFrontHub);
    fn_poNode(poBike, "RoueArDummy", MG_g_oRearHub);

    // The bodies, finest first, skinned to the skeleton.
    NiNode *poLODs = fn_poNode(spRoot, "LODGroup01", NiPoint3(0, 0, 0));
    // Copies the first 19 nodes, from the pelvis to the right foot, so that a weight's bone number
    // is its MG_ERiderNode value. The bicycle, crank and pedals come after them and carry no skin.
    std::vector<NiAVObject *> vecBones(vecNodes.begin(), vecNodes.begin() + MG_NUM_BONES);
    const std::vector<NiPoint3> vecBonePositions(rest.begin(), rest.begin() + MG_NUM_BONES);
    for (i32x i = 0; i < 5; ++i)
    {
        // Levels count from 0 but names from 1: level 0 is "cycliste_LOD1".
        const std::string oName = "cycliste_LOD" + std::to_string(i + 1);
        poLODs->AttachChild(fn_oBody(i).m_fn_poBuildSkinned(oName.c_str(), spRoot, vecBones, vecBonePositions));
    }

    // Frames: road frames on nodes of their own, time-trial frames straight on the bicycle.
    const char *const a3_szFrames[3] = {"cadre_LOD_1", "cadre_LOD_2", "cadre_LOD_3"};
    for (i32x i = 0; i < 3; ++i)
    {
        MG_CMesh oFrame = fn_oFrame(i, false);
        fn_vHang(fn_poNode(poBike, a3_szFrames[i], NiPoint3(0, 0, 0)), i == 0 ? "Editable Poly" : "Editable Mesh", oFrame, NiPoint3(0, 0, 0));
    }
    for (i32x i = 0; i < 2; ++i)
    {
        MG_CMesh oFrame = fn_oFrame(i, true);
        // Here the name goes on the shape, whereas a road frame has it on its node, so a search by
        // name ends at a different kind of object for the two.
        fn_vHang(poBike, i == 0 ? "cadreCLM_LOD1" : "cadreCLM_LOD2", oFrame, NiPoint3(0, 0, 0));
    }
    // Helmets on the head.
    const char *const a4_szHelmets[4] = {"Casque_LOD1", "Casque_LOD2", "casqueCLM_LOD1", "casqueCLM_LOD2"};
    for (i32x i = 0; i < 4; ++i)
    {
        // The index holds both choices: i = 3 gives detail 1 and the time-trial shape, which is
        // "casqueCLM_LOD2". The order of the names has to match.
        MG_CMesh oHelmet = fn_oHelmet(i % 2, i >= 2);
        // The helmet's node adds no offset of its own, so its place in the model is that of the
        // head.
        fn_vHang(fn_poNode(poHead, a4_szHelmets[i], NiPoint3(0, 0, 0)), i % 2 == 0 ? "Editable Poly" : "Editable Mesh", oHelmet,
                 rest[MG_HEAD]);
    }
    // The bottle on the down tube.
    const NiPoint3 oBottle = MG_g_oBottomBracket + (MG_g_oHeadBottom - MG_g_oBottomBracket) * 0.45f + NiPoint3(0, -0.02f, 0.045f);
    MG_CMesh oBottle1 = fn_oBottle(0, oBottle), oBottle2 = fn_oBottle(1, oBottle);
    fn_vHang(fn_poNode(poBike, "BidonDummy01", oBottle), "Bidon_LOD1", oBottle1, oBottle);
    fn_vHang(fn_poNode(poBike, "Bidon_LOD2", oBottle), "Editable Mesh", oBottle2, oBottle);
    // The crank and the pedals turn with their nodes.
    MG_CMesh oCrank = fn_oCrank();
    // Shifting by the node's rest position makes the crank turn about that point; without it, the
    // mesh would swing round the node at a distance.
    fn_vHang(vecNodes[MG_CRANK], "Editable Poly", oCrank, rest[MG_CRANK]);
    for (i32x iPedal : {MG_PEDAL_L, MG_PEDAL_R})
    {
        MG_CMesh oPedal = fn_oPedal(rest[size_t(iPedal)]);
        fn_vHang(vecNodes[size_t(iPedal)], "Editable Poly", oPedal, rest[size_t(iPedal)]);
    }
    spRoot->Update(0.0f);
    return spRoot;
}

// ---------------------------------------------------------------- sequences

namespace
{
// The caller gets a raw array and has to pass the count along with it, since the array does not
// carry its length. The step between keys comes from the key tables, because NK is the base class
// and its size is not that of a NiRotKey.
NiAnimationKey *fn_poRotKeys(const std::vector<std::pair<f32x, NiQuaternion>> &_rvecKeys)
{
    typedef NiAnimationKey NK;
    typedef NiKeyFunctionTables NT;
    const ui8x ucSize = NT::KeySize(NK::ROTKEY, NK::LINKEY);
    NK *poKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::ROTKEY, NK::LINKEY)(ui32x(_rvecKeys.size()));
    for (size_t i = 0; i < _rvecKeys.size(); ++i)
    {
        NiRotKey *poKey = static_cast<NiRotKey *>(NK::GetKeyAt(poKeys, ui32x(i), ucSize));
        poKey->m_fTime = _rvecKeys[i].first;
        poKey->m_kQuat = _rvecKeys[i].second;
    }
    return poKeys;
}

// The same steps for positions. The key type has to agree in the size, the allocation and the
// cast; a mix of ROTKEY and POSKEY would write keys at the wrong distances.
NiAnimationKey *fn_poPosKeys(const std::vector<std::pair<f32x, NiPoint3>> &_rvecKeys)
{
    typedef NiAnimationKey NK;
    typedef NiKeyFunctionTables NT;
    const ui8x ucSize = NT::KeySize(NK::POSKEY, NK::LINKEY);
    NK *poKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, NK::LINKEY)(ui32x(_rvecKeys.size()));
    for (size_t i = 0; i < _rvecKeys.size(); ++i)
    {
        NiPosKey *poKey = static_cast<NiPosKey *>(NK::GetKeyAt(poKeys, ui32x(i), ucSize));
        poKey->m_fTime = _rvecKeys[i].first;
        poKey->m_kPos = _rvecKeys[i].second;
    }
    return poKeys;
}

// Compares each key with the first, not with its neighbour, so a slow drift is noticed too. The
// absolute value lets a quaternion match its negative. The dot product is the cosine of half the
// angle between the two, so the limit forgives a turn of about a thousandth of a radian. An empty
// list gives true.
bool fn_bSameKeys(const std::vector<std::pair<f32x, NiQuaternion>> &_rvecKeys)
{
    for (const auto &roKey : _rvecKeys)
        if (std::fabs(NiQuaternion::Dot(roKey.second, _rvecKeys.front().second)) < 1.0f - 1e-7f)
            return false;
    return true;
}
} // namespace

std::string MG_fn_oRiderSequenceName(i32x _iCode)
{
    return "cycliste_" + std::to_string(_iCode);
}

// Poses are keyed as local transforms: the rotation about the parent, and for the pelvis and the
// bicycle their place too. A node that does not move in a sequence gets one key, so that every
// sequence still sets every node a previous one may have moved.
NiControllerSequencePtr MG_fn_spRiderSequence(NiNode *_pkRider, ui32x, i32x _iCode)
{
    const f32x fLength = MG_fn_fRiderSequenceLength(_iCode);
    const i32x iKeys = MG_fn_iRiderKeyCount(_iCode);
    // Sampled for all nodes first, because a node's local rotation needs its parent's place at the
    // same key. The key count has to be at least 2, as iKeys - 1 is the divisor; the first key is
    // at 0 and the last at fLength.
    std::vector<std::vector<MG_SPlace>> vecPoses;
    for (i32x k = 0; k < iKeys; ++k)
        vecPoses.push_back(MG_fn_vecRiderPose(_iCode, fLength * f32x(k) / f32x(iKeys - 1)));
    NiControllerSequencePtr spSequence = new NiControllerSequence(MG_fn_oRiderSequenceName(_iCode).c_str(), MG_NUM_ANIMATED, 1);
    spSequence->SetCycleType(NiTimeController::LOOP);
    spSequence->SetKeyRange(0.0f, fLength);
    for (i32x iNode = 0; iNode < MG_NUM_ANIMATED; ++iNode)
    {
        const i32x iParent = MG_g_a_iRiderParent[iNode];
        std::vector<std::pair<f32x, NiQuaternion>> vecRot;
        std::vector<std::pair<f32x, NiPoint3>> vecPos;
        for (i32x k = 0; k < iKeys; ++k)
        {
            const MG_SPlace &roPlace = vecPoses[size_t(k)][size_t(iNode)];
            const NiMatrix3 oParent = iParent < 0 ? s_oIdentity : vecPoses[size_t(k)][size_t(iParent)].m_oRotate;
            NiQuaternion oQuat;
            // The poses are in model space, where world = parent * local, so the inverse of the
            // parent's rotation, which is its transpose, gives the local one: a forearm turned 50
            // degrees on an upper arm turned 30 about the same axis is keyed at 20.
            oQuat.FromRotation(MG_fn_oTranspose(oParent) * roPlace.m_oRotate);
            oQuat.Normalize();
            // Neighbouring keys on the same side of the sphere: the interpolation takes the short way.
            if (!vecRot.empty() && NiQuaternion::Dot(vecRot.back().second, oQuat) < 0.0f)
                oQuat = -oQuat;
            // The same formula as for the sampling above, so that a key's time is that of its
            // pose.
            const f32x fTime = fLength * f32x(k) / f32x(iKeys - 1);
            vecRot.push_back({fTime, oQuat});
            vecPos.push_back({fTime, roPlace.m_oTranslate});
        }
        if (fn_bSameKeys(vecRot))
            vecRot.resize(1);
        // Positions have to be exactly equal, while the rotations have a small tolerance; the
        // slightest move keeps the full list.
        bool bStill = true;
        for (const auto &roKey : vecPos)
            bStill = bStill && roKey.second == vecPos.front().second;
        if (bStill)
            vecPos.resize(1);
        NiTransformData *poData = new NiTransformData;
        poData->ReplaceRotAnim(fn_poRotKeys(vecRot), ui32x(vecRot.size()), NiAnimationKey::LINKEY);
        // vecPos holds model positions, and for these two nodes they serve as local ones, which is
        // right while both hang from "Bip01" at the origin. The other nodes keep the offsets the
        // scene builder gave them, so their lists are not used.
        if (iNode == MG_PELVIS || iNode == MG_BIKE)
            poData->ReplacePosAnim(fn_poPosKeys(vecPos), ui32x(vecPos.size()), NiAnimationKey::LINKEY);
        NiAVObject *poTarget = _pkRider->FindByName(MG_g_a_szRiderNode[iNode]);
        NiPointer<NiTransformController> spController = new NiTransformController;
        spController->SetInterpolator(new NiTransformInterpolator(poData));
        // SetTarget ties the controller to the node, and it has to come off again once the
        // sequence has been filled from it; otherwise one more would stay on the node for each
        // code that is keyed. spController keeps it alive across the removal.
        spController->SetTarget(poTarget);
        spSequence->AddFromController(MG_g_a_szRiderNode[iNode], spController);
        if (poTarget)
            poTarget->RemoveController(spController);
    }
    return spSequence;
}
