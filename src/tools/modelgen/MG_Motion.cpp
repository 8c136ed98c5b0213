// The rider's motions: the skeleton at rest on the bicycle, and for every code a pose at every time
// built from a few parameters (crank angle, bicycle lean, pelvis, torso bend, head, where the hands
// and feet go), with the limbs reaching their targets by two-bone solutions.
#include "tools/modelgen/MG_Bike.h"
#include "tools/modelgen/MG_Mesh.h"
#include "tools/modelgen/MG_Rider.h"
#include <algorithm>
#include <cmath>

const char *const MG_g_a_szRiderNode[MG_NUM_ANIMATED] = {
    "Bip01 Pelvis",     "Bip01 Spine",     "Bip01 Spine1",      "Bip01 Neck",      "Bip01 Head",       "Bip01 L Clavicle",
    "Bip01 L UpperArm", "Bip01 L Forearm", "Bip01 L Hand",      "Bip01 R Clavicle", "Bip01 R UpperArm", "Bip01 R Forearm",
    "Bip01 R Hand",     "Bip01 L Thigh",   "Bip01 L Calf",      "Bip01 L Foot",    "Bip01 R Thigh",    "Bip01 R Calf",
    "Bip01 R Foot",     "Dummy_Velo",      "Pedalier",          "Pedale_G",        "Pedale_D"};

const i32x MG_g_a_iRiderParent[MG_NUM_ANIMATED] = {
    -1,           MG_PELVIS,     MG_SPINE,      MG_SPINE1,     MG_NECK,       MG_SPINE1,      MG_L_CLAVICLE, MG_L_UPPERARM,
    MG_L_FOREARM, MG_SPINE1,     MG_R_CLAVICLE, MG_R_UPPERARM, MG_R_FOREARM,  MG_PELVIS,      MG_L_THIGH,    MG_L_CALF,
    MG_PELVIS,    MG_R_THIGH,    MG_R_CALF,     -1,            MG_BIKE,       MG_CRANK,       MG_CRANK};

namespace
{
const f32x s_fPi = 3.14159265358979f;

// Where the hands hold the bars (right hand; the left one mirrors x), in the bicycle's frame.
enum EGrip : i32x
{
    GRIP_HOODS,
    GRIP_DROPS,
    GRIP_TOPS,
    GRIP_AERO,
    GRIP_FREE // a target of the pose's own, in the torso's frame from the shoulder
};
const NiPoint3 s_a4_oGrip[4] = {{0.20f, 0.45f, 0.98f}, {0.19f, 0.50f, 0.85f}, {0.12f, 0.39f, 0.98f}, {0.07f, 0.66f, 0.98f}};

// The joints of the rest pose (right side; the left mirrors x).
const NiPoint3 s_oPelvis(0.0f, -0.21f, 1.00f);
const NiPoint3 s_oSpine(0.0f, -0.17f, 1.06f);
const NiPoint3 s_oSpine1(0.0f, -0.03f, 1.19f);
const NiPoint3 s_oNeck(0.0f, 0.12f, 1.31f);
const NiPoint3 s_oHead(0.0f, 0.18f, 1.37f);
const NiPoint3 s_oClavicle(0.04f, 0.10f, 1.30f);
const NiPoint3 s_oShoulder(0.18f, 0.09f, 1.29f);
const NiPoint3 s_oHip(0.10f, -0.21f, 0.99f);
// The ankle sits behind and above the pedal's spindle, in the bicycle's frame.
const NiPoint3 s_oAnkleFromPedal(0.0f, -0.07f, 0.08f);

struct SPose
{
    f32x m_fBikeRoll = 0.0f;
    NiPoint3 m_oBikeShift;
    f32x m_fCrank = 0.0f;
    NiPoint3 m_oPelvisShift;
    f32x m_fPelvisRoll = 0.0f;
    f32x m_fBend = 0.0f; // forward, spread over the two spine bones
    f32x m_fTwist = 0.0f;
    f32x m_fSide = 0.0f;
    f32x m_fHeadPitch = 0.0f; // down
    f32x m_fHeadYaw = 0.0f;   // to the rider's left
    i32x m_a2_iGrip[2] = {GRIP_HOODS, GRIP_HOODS};
    NiPoint3 m_a2_oHand[2];  // GRIP_FREE: from the shoulder, torso frame (right-side x, mirrored for the left)
    bool m_a2_bFootDown[2] = {false, false};
    NiPoint3 m_a2_oFoot[2]; // a foot off its pedal: the ankle, model space
};

NiPoint3 fn_oMirror(const NiPoint3 &_ro, i32x _iSide)
{
    return NiPoint3(_iSide == 0 ? -_ro.x : _ro.x, _ro.y, _ro.z);
}

// The pedal spindle of a side (0 left, 1 right) at a crank angle, in the bicycle's frame.
NiPoint3 fn_oPedal(f32x _fCrank, i32x _iSide)
{
    const f32x fAngle = _fCrank + (_iSide == 1 ? 0.0f : s_fPi);
    return MG_g_oBottomBracket + NiPoint3(_iSide == 1 ? MG_C_fPedalOffset : -MG_C_fPedalOffset, MG_C_fCrankLength * std::cos(fAngle),
                                          MG_C_fCrankLength * std::sin(fAngle));
}

struct SRest
{
    std::vector<NiPoint3> m_vecPositions;
    SRest()
    {
        m_vecPositions.resize(MG_NUM_ANIMATED);
        std::vector<NiPoint3> &v = m_vecPositions;
        v[MG_PELVIS] = s_oPelvis;
        v[MG_SPINE] = s_oSpine;
        v[MG_SPINE1] = s_oSpine1;
        v[MG_NECK] = s_oNeck;
        v[MG_HEAD] = s_oHead;
        for (i32x iSide = 0; iSide < 2; ++iSide)
        {
            const i32x iArm = iSide == 0 ? MG_L_CLAVICLE : MG_R_CLAVICLE;
            v[iArm] = fn_oMirror(s_oClavicle, iSide);
            v[iArm + 1] = fn_oMirror(s_oShoulder, iSide);
            const NiPoint3 oGrip = fn_oMirror(s_a4_oGrip[GRIP_HOODS], iSide);
            v[iArm + 2] = MG_fn_oReach(v[iArm + 1], oGrip, MG_C_fUpperArm, MG_C_fForearm, fn_oMirror(NiPoint3(0.8f, -0.4f, -0.45f), iSide));
            v[iArm + 3] = v[iArm + 2] + MG_fn_oUnit(oGrip - v[iArm + 2]) * MG_C_fForearm;
            const i32x iLeg = iSide == 0 ? MG_L_THIGH : MG_R_THIGH;
            v[iLeg] = fn_oMirror(s_oHip, iSide);
            v[iLeg + 2] = fn_oPedal(0.0f, iSide) + s_oAnkleFromPedal;
            v[iLeg + 1] = MG_fn_oReach(v[iLeg], v[iLeg + 2], MG_C_fThigh, MG_C_fCalf, NiPoint3(0, 1, 0.1f));
            v[iLeg + 2] = v[iLeg + 1] + MG_fn_oUnit(v[iLeg + 2] - v[iLeg + 1]) * MG_C_fCalf;
        }
        v[MG_BIKE] = NiPoint3(0, 0, 0);
        v[MG_CRANK] = MG_g_oBottomBracket;
        v[MG_PEDAL_L] = fn_oPedal(0.0f, 0);
        v[MG_PEDAL_R] = fn_oPedal(0.0f, 1);
    }
};

const SRest &fn_roRest()
{
    static const SRest s_oRest;
    return s_oRest;
}

// ---------------------------------------------------------------- the motions

enum EFamily : i32x
{
    FAMILY_SEATED,
    FAMILY_STANDING,
    FAMILY_SPRINT,
    FAMILY_TUCK,
    FAMILY_AERO,
    FAMILY_WAITING,
    FAMILY_FALL,
    FAMILY_FLAT,
    FAMILY_CELEBRATION,
    FAMILY_LOOK_BACK,
    FAMILY_DRINK,
    FAMILY_PODIUM
};

struct SMotion
{
    EFamily m_eFamily;
    f32x m_fLength;   // seconds
    i32x m_iTurns;    // crank turns in the length (loops end where they start)
    i32x m_iKeys;     // samples, the last equal to the first
    i32x m_iVariant;  // the code's own touch
    i32x m_iGrip;
    f32x m_fBend;
    f32x m_fHeadYaw;
};

// Every code shows a motion of its own: the named ones follow what the race plays them for
// (riding, climbing, attacking, sprinting, the time trial, the start, falls, flat tyres and
// celebrations), the others are riding variants, each with its own bend, head and hands.
SMotion fn_oMotion(i32x _iCode)
{
    const i32x c = std::clamp(_iCode, 0, MG_NUM_RIDER_CODES - 1);
    // Bend and head turn come from the code alone (c mod 63 tells them apart), so that two codes
    // of one family and grip never pose alike.
    SMotion o{FAMILY_SEATED, 0.0f, 1, 9, c, c % 3, 0.06f * f32x((c * 7) % 9 - 4), 0.15f * f32x((c * 5) % 7 - 3)};
    auto fn_vCadence = [&](f32x _fRpm, i32x _iTurns) {
        o.m_iTurns = _iTurns;
        o.m_fLength = 60.0f * f32x(_iTurns) / _fRpm;
        o.m_iKeys = 6 * _iTurns + 1;
    };
    // A motion without pedalling.
    auto fn_vStill = [&](EFamily _eFamily, f32x _fLength, i32x _iKeys) {
        o.m_eFamily = _eFamily;
        o.m_fLength = _fLength;
        o.m_iTurns = 0;
        o.m_iKeys = _iKeys;
    };
    switch (c)
    {
    case 34: // level riding, the most common
        o.m_iGrip = GRIP_HOODS;
        fn_vCadence(90.0f, 1);
        return o;
    case 31:
        o.m_iGrip = GRIP_DROPS;
        fn_vCadence(95.0f, 1);
        return o;
    case 0: // climbing seated, hands on the tops
    case 3:
        o.m_iGrip = c == 0 ? GRIP_TOPS : GRIP_HOODS;
        fn_vCadence(c == 0 ? 70.0f : 74.0f, 1);
        return o;
    case 2: // climbing out of the saddle
    case 28:
    case 29:
        o.m_eFamily = FAMILY_STANDING;
        fn_vCadence(c == 2 ? 64.0f : (c == 28 ? 68.0f : 72.0f), 1);
        return o;
    case 38: // attack
        o.m_eFamily = FAMILY_STANDING;
        o.m_iGrip = GRIP_DROPS;
        fn_vCadence(100.0f, 2);
        return o;
    case 5: // final sprint
        o.m_eFamily = FAMILY_SPRINT;
        o.m_iGrip = GRIP_DROPS;
        fn_vCadence(115.0f, 2);
        return o;
    case 45: // time trial
    case 46:
    case 47:
    case 48:
        o.m_eFamily = FAMILY_AERO;
        o.m_iGrip = GRIP_AERO;
        fn_vCadence(88.0f + 4.0f * f32x(c - 45), 1);
        return o;
    case 6:
        o.m_eFamily = FAMILY_LOOK_BACK;
        fn_vCadence(80.0f, 2);
        return o;
    case 7:
        o.m_eFamily = FAMILY_DRINK;
        fn_vCadence(80.0f, 2);
        return o;
    case 23:
        fn_vStill(FAMILY_WAITING, 2.0f, 9);
        return o;
    case 25:
        fn_vStill(FAMILY_FLAT, 2.0f, 9);
        return o;
    case 58:
        fn_vStill(FAMILY_FALL, 2.5f, 11);
        return o;
    case 56: // on the podium, off the bicycle
    case 57:
        fn_vStill(FAMILY_PODIUM, 3.0f, 13);
        o.m_iVariant = c - 56;
        return o;
    case 15:
    case 16:
    case 19:
    case 20:
    case 22:
    case 54:
    case 55:
        fn_vStill(FAMILY_CELEBRATION, 2.0f, 9);
        o.m_iVariant = c == 15 ? 0 : c == 16 ? 1 : c == 19 ? 2 : c == 20 ? 3 : c == 22 ? 4 : c == 54 ? 5 : 6;
        return o;
    default:
        break;
    }
    // The other codes: seated, standing or freewheeling variants.
    switch (c % 4)
    {
    case 1:
        o.m_eFamily = FAMILY_STANDING;
        break;
    case 2:
        fn_vStill(FAMILY_TUCK, 1.0f, 5);
        return o;
    default:
        break;
    }
    fn_vCadence(70.0f + f32x((c * 13) % 40), 1);
    return o;
}

SPose fn_oPoseParameters(const SMotion &_roMotion, f32x _fTime)
{
    SPose p;
    const f32x s = _roMotion.m_fLength > 0.0f ? std::clamp(_fTime / _roMotion.m_fLength, 0.0f, 1.0f) : 0.0f;
    const f32x fWave = std::sin(2.0f * s_fPi * s);
    // The crank turns forward: the top pedal moves towards +y.
    p.m_fCrank = -2.0f * s_fPi * f32x(_roMotion.m_iTurns) * s;
    const f32x fStroke = std::sin(p.m_fCrank); // the right pedal's height
    p.m_a2_iGrip[0] = p.m_a2_iGrip[1] = _roMotion.m_iGrip;
    p.m_fBend = _roMotion.m_fBend;
    p.m_fHeadYaw = _roMotion.m_fHeadYaw;
    switch (_roMotion.m_eFamily)
    {
    case FAMILY_SEATED:
        p.m_fPelvisRoll = 0.03f * fStroke;
        p.m_fSide = -0.03f * fStroke;
        p.m_oPelvisShift = NiPoint3(0, 0, 0.008f * std::cos(2.0f * p.m_fCrank));
        break;
    case FAMILY_STANDING:
    case FAMILY_SPRINT:
    {
        const bool bSprint = _roMotion.m_eFamily == FAMILY_SPRINT;
        // Out of the saddle, the bicycle swings under the rider towards the rising pedal.
        p.m_fBikeRoll = (bSprint ? 0.22f : 0.14f) * std::cos(p.m_fCrank);
        p.m_oPelvisShift = NiPoint3(0.02f * std::cos(p.m_fCrank), bSprint ? 0.17f : 0.12f, (bSprint ? 0.07f : 0.11f) + 0.02f * std::cos(2.0f * p.m_fCrank));
        p.m_fBend += bSprint ? 0.25f : 0.08f;
        p.m_fPelvisRoll = -0.05f * std::cos(p.m_fCrank);
        p.m_fHeadPitch = bSprint ? 0.35f : 0.1f;
        break;
    }
    case FAMILY_TUCK:
        p.m_fCrank = 0.0f;
        p.m_a2_iGrip[0] = p.m_a2_iGrip[1] = GRIP_DROPS;
        p.m_oPelvisShift = NiPoint3(0, -0.04f, -0.02f);
        p.m_fBend += 0.3f;
        p.m_fHeadPitch = -0.25f + 0.03f * fWave;
        break;
    case FAMILY_AERO:
        p.m_oPelvisShift = NiPoint3(0, 0.04f, -0.01f);
        p.m_fBend = 0.38f + 0.05f * f32x(_roMotion.m_iVariant - 45);
        p.m_fHeadPitch = -0.45f + 0.1f * f32x(_roMotion.m_iVariant - 45);
        p.m_fPelvisRoll = 0.02f * fStroke;
        p.m_fHeadYaw = 0.0f;
        break;
    case FAMILY_WAITING:
        // Astride at the start: off the saddle, the left foot on the ground, the right pedal up.
        p.m_fCrank = 0.9f;
        p.m_fBikeRoll = -0.08f;
        p.m_oPelvisShift = NiPoint3(-0.03f, 0.10f, -0.06f + 0.01f * fWave);
        p.m_fBend = -0.2f;
        p.m_a2_iGrip[0] = p.m_a2_iGrip[1] = GRIP_TOPS;
        p.m_a2_bFootDown[0] = true;
        p.m_a2_oFoot[0] = NiPoint3(-0.30f, 0.0f, 0.09f);
        p.m_fHeadYaw = 0.3f * fWave;
        break;
    case FAMILY_FLAT:
        // Stopped with a flat tyre: a foot down, looking back at the wheel, an arm up for the car.
        p.m_fCrank = 0.9f;
        p.m_fBikeRoll = -0.08f;
        p.m_oPelvisShift = NiPoint3(-0.03f, 0.10f, -0.06f);
        p.m_fBend = -0.3f;
        p.m_fTwist = 0.35f;
        p.m_fHeadYaw = 0.8f;
        p.m_fHeadPitch = 0.3f;
        p.m_a2_bFootDown[0] = true;
        p.m_a2_oFoot[0] = NiPoint3(-0.30f, 0.0f, 0.09f);
        p.m_a2_iGrip[1] = GRIP_FREE;
        p.m_a2_oHand[1] = NiPoint3(0.15f + 0.06f * fWave, 0.05f, 0.52f);
        p.m_a2_iGrip[0] = GRIP_TOPS;
        break;
    case FAMILY_FALL:
    {
        // Over to the left in the first 40 %, then lying with the legs still moving a little.
        const f32x fDown = std::clamp(s / 0.4f, 0.0f, 1.0f);
        const f32x fEase = fDown * fDown * (3.0f - 2.0f * fDown);
        p.m_fBikeRoll = -1.45f * fEase;
        p.m_oBikeShift = NiPoint3(0, 0.3f * fEase, 0.02f * fEase);
        p.m_fCrank = 0.5f + 0.6f * fEase + 0.2f * std::sin(6.0f * s_fPi * s) * fEase;
        p.m_fBend = -0.3f * fEase;
        p.m_fSide = 0.3f * fEase;
        p.m_fHeadPitch = -0.4f * fEase;
        p.m_a2_iGrip[0] = p.m_a2_iGrip[1] = GRIP_FREE;
        p.m_a2_oHand[0] = NiPoint3(0.05f + 0.35f * fEase, 0.35f - 0.2f * fEase, -0.2f + 0.35f * fEase);
        p.m_a2_oHand[1] = NiPoint3(0.1f + 0.3f * fEase, 0.3f, -0.25f + 0.15f * fEase);
        break;
    }
    case FAMILY_CELEBRATION:
    {
        // Freewheeling, sitting up; the hands say the rest.
        p.m_fCrank = 0.0f;
        p.m_fBend = -0.45f;
        p.m_fHeadPitch = -0.2f;
        p.m_a2_iGrip[0] = p.m_a2_iGrip[1] = GRIP_FREE;
        const f32x fPump = 0.5f + 0.5f * std::sin(4.0f * s_fPi * s);
        switch (_roMotion.m_iVariant)
        {
        case 0: // both arms up
            p.m_a2_oHand[0] = p.m_a2_oHand[1] = NiPoint3(0.22f, 0.05f, 0.50f + 0.04f * fWave);
            break;
        case 1: // a punch of the right fist, the left hand on the bars
            p.m_a2_iGrip[0] = GRIP_TOPS;
            p.m_a2_oHand[1] = NiPoint3(0.08f, 0.10f + 0.1f * fPump, 0.30f + 0.25f * fPump);
            break;
        case 2: // hands on the helmet
            p.m_a2_oHand[0] = p.m_a2_oHand[1] = NiPoint3(-0.04f, 0.12f, 0.26f);
            p.m_fHeadPitch = 0.3f * fWave;
            break;
        case 3: // a finger to the sky
            p.m_a2_iGrip[0] = GRIP_TOPS;
            p.m_a2_oHand[1] = NiPoint3(0.05f, 0.12f, 0.55f);
            p.m_fHeadPitch = -0.6f;
            break;
        case 4: // closing the jersey for the photograph
            p.m_a2_oHand[0] = NiPoint3(0.10f, 0.22f, -0.25f + 0.25f * s);
            p.m_a2_oHand[1] = NiPoint3(0.08f, 0.22f, -0.27f + 0.25f * s);
            break;
        case 5: // a kiss blown to the crowd
            p.m_a2_iGrip[0] = GRIP_TOPS;
            p.m_a2_oHand[1] = NiPoint3(-0.05f + 0.3f * fPump, 0.22f + 0.2f * fPump, 0.10f + 0.1f * fPump);
            p.m_fHeadYaw = -0.5f;
            break;
        default: // both fists pumping
            p.m_a2_oHand[0] = p.m_a2_oHand[1] = NiPoint3(0.25f, 0.15f, 0.05f + 0.35f * fPump);
            p.m_fTwist = 0.15f * fWave;
            break;
        }
        break;
    }
    case FAMILY_PODIUM:
    {
        // Standing upright on the step, feet under the hips (the bicycle is hidden there):
        // both arms up to the crowd, or the right one waving and the left hand at the side.
        // The free hands are given in the upright torso's frame, turned back into the rest
        // torso's, which leans forward over the bars.
        p.m_fBend = -0.8f;
        p.m_fHeadPitch = -0.35f + 0.05f * fWave;
        p.m_oPelvisShift = NiPoint3(0.0f, 0.0f, -0.06f);
        for (i32x iSide = 0; iSide < 2; ++iSide)
        {
            p.m_a2_bFootDown[iSide] = true;
            p.m_a2_oFoot[iSide] = NiPoint3(iSide == 0 ? -0.13f : 0.13f, -0.20f, 0.09f);
            p.m_a2_iGrip[iSide] = GRIP_FREE;
        }
        const NiMatrix3 oUpright = MG_fn_oRotateX(-0.8f);
        if (_roMotion.m_iVariant == 0)
            p.m_a2_oHand[0] = p.m_a2_oHand[1] = oUpright * NiPoint3(0.22f + 0.04f * fWave, 0.06f, 0.47f);
        else
        {
            p.m_a2_oHand[1] = oUpright * NiPoint3(0.20f + 0.10f * fWave, 0.08f, 0.46f);
            p.m_a2_oHand[0] = oUpright * NiPoint3(0.06f, 0.02f, -0.54f);
        }
        p.m_fHeadYaw = 0.25f * std::sin(s_fPi * s) * (_roMotion.m_iVariant == 0 ? 1.0f : -1.0f);
        break;
    }
    case FAMILY_LOOK_BACK:
    {
        const f32x fTurn = std::sin(s_fPi * s);
        p.m_fPelvisRoll = 0.03f * fStroke;
        p.m_fTwist = 0.35f * fTurn;
        p.m_fHeadYaw = 1.0f * fTurn;
        p.m_a2_iGrip[0] = GRIP_TOPS;
        break;
    }
    case FAMILY_DRINK:
    {
        const f32x fLift = std::sin(s_fPi * s);
        p.m_fBend = -0.2f * fLift;
        p.m_fHeadPitch = -0.5f * fLift;
        p.m_a2_iGrip[0] = GRIP_TOPS;
        p.m_a2_iGrip[1] = GRIP_FREE;
        p.m_a2_oHand[1] = NiPoint3(0.12f - 0.16f * fLift, 0.30f - 0.05f * fLift, -0.30f + 0.42f * fLift);
        break;
    }
    }
    return p;
}

NiMatrix3 fn_oBend(f32x _fBend, f32x _fSide, f32x _fTwist)
{
    return MG_fn_oRotateX(-_fBend) * MG_fn_oRotateY(_fSide) * MG_fn_oRotateZ(_fTwist);
}
} // namespace

const std::vector<NiPoint3> &MG_fn_rvecRestPositions()
{
    return fn_roRest().m_vecPositions;
}

i32x MG_fn_iRiderKeyCount(i32x _iCode)
{
    return fn_oMotion(_iCode).m_iKeys;
}

f32x MG_fn_fRiderSequenceLength(i32x _iCode)
{
    return fn_oMotion(_iCode).m_fLength;
}

std::vector<MG_SPlace> MG_fn_vecRiderPose(i32x _iCode, f32x _fTime)
{
    const std::vector<NiPoint3> &rest = MG_fn_rvecRestPositions();
    const SPose p = fn_oPoseParameters(fn_oMotion(_iCode), _fTime);
    std::vector<MG_SPlace> w(MG_NUM_ANIMATED);
    // The bicycle leans about its line on the ground.
    w[MG_BIKE].m_oRotate = MG_fn_oRotateY(p.m_fBikeRoll);
    w[MG_BIKE].m_oTranslate = p.m_oBikeShift;
    const MG_SPlace &bike = w[MG_BIKE];
    auto fn_oOnBike = [&](const NiPoint3 &_ro) { return bike.m_oRotate * _ro + bike.m_oTranslate; };
    w[MG_CRANK].m_oRotate = bike.m_oRotate * MG_fn_oRotateX(p.m_fCrank);
    w[MG_CRANK].m_oTranslate = fn_oOnBike(rest[MG_CRANK]);
    for (i32x iSide = 0; iSide < 2; ++iSide)
    {
        MG_SPlace &roPedal = w[iSide == 0 ? MG_PEDAL_L : MG_PEDAL_R];
        roPedal.m_oRotate = bike.m_oRotate; // the pedals stay level
        roPedal.m_oTranslate = fn_oOnBike(fn_oPedal(p.m_fCrank, iSide));
    }
    // The trunk, from the pelvis up.
    auto fn_vChild = [&](i32x _iNode, const NiMatrix3 &_roLocal) {
        const i32x iParent = MG_g_a_iRiderParent[_iNode];
        w[_iNode].m_oRotate = w[iParent].m_oRotate * _roLocal;
        w[_iNode].m_oTranslate = w[iParent].m_oTranslate + w[iParent].m_oRotate * (rest[_iNode] - rest[iParent]);
    };
    w[MG_PELVIS].m_oRotate = bike.m_oRotate * MG_fn_oRotateY(p.m_fPelvisRoll);
    w[MG_PELVIS].m_oTranslate = fn_oOnBike(rest[MG_PELVIS] + p.m_oPelvisShift);
    const NiMatrix3 oHalfBend = fn_oBend(p.m_fBend * 0.5f, p.m_fSide * 0.5f, p.m_fTwist * 0.5f);
    fn_vChild(MG_SPINE, oHalfBend);
    fn_vChild(MG_SPINE1, oHalfBend);
    fn_vChild(MG_NECK, MG_fn_oRotateX(-0.3f * p.m_fHeadPitch));
    fn_vChild(MG_HEAD, MG_fn_oRotateX(-0.7f * p.m_fHeadPitch) * MG_fn_oRotateZ(p.m_fHeadYaw));
    const NiMatrix3 oIdentity(1, 0, 0, 0, 1, 0, 0, 0, 1);
    for (i32x iSide = 0; iSide < 2; ++iSide)
    {
        // The arm reaches its grip or its free target.
        const i32x iArm = iSide == 0 ? MG_L_CLAVICLE : MG_R_CLAVICLE;
        fn_vChild(iArm, oIdentity);
        fn_vChild(iArm + 1, oIdentity);
        const NiPoint3 oShoulder = w[iArm + 1].m_oTranslate;
        const i32x iGrip = p.m_a2_iGrip[iSide];
        const NiPoint3 oTarget = iGrip == GRIP_FREE ? oShoulder + w[MG_SPINE1].m_oRotate * fn_oMirror(p.m_a2_oHand[iSide], iSide)
                                                    : fn_oOnBike(fn_oMirror(s_a4_oGrip[iGrip], iSide));
        const NiPoint3 oPole = iGrip == GRIP_FREE ? fn_oMirror(NiPoint3(1.0f, -0.2f, -0.3f), iSide) : fn_oMirror(NiPoint3(0.8f, -0.4f, -0.45f), iSide);
        const NiPoint3 oElbow = MG_fn_oReach(oShoulder, oTarget, MG_C_fUpperArm, MG_C_fForearm, w[MG_SPINE1].m_oRotate * oPole);
        w[iArm + 1].m_oRotate = MG_fn_oRotationBetween(rest[iArm + 2] - rest[iArm + 1], oElbow - oShoulder);
        fn_vChild(iArm + 2, oIdentity);
        w[iArm + 2].m_oRotate = MG_fn_oRotationBetween(rest[iArm + 3] - rest[iArm + 2], oTarget - oElbow);
        fn_vChild(iArm + 3, oIdentity);
        // The leg reaches its pedal or the ground.
        const i32x iLeg = iSide == 0 ? MG_L_THIGH : MG_R_THIGH;
        fn_vChild(iLeg, oIdentity);
        const NiPoint3 oHip = w[iLeg].m_oTranslate;
        const NiPoint3 oAnkle =
            p.m_a2_bFootDown[iSide] ? p.m_a2_oFoot[iSide] : fn_oOnBike(fn_oPedal(p.m_fCrank, iSide) + s_oAnkleFromPedal);
        const NiPoint3 oKnee = MG_fn_oReach(oHip, oAnkle, MG_C_fThigh, MG_C_fCalf, bike.m_oRotate * fn_oMirror(NiPoint3(0.08f, 1.0f, 0.1f), iSide));
        w[iLeg].m_oRotate = MG_fn_oRotationBetween(rest[iLeg + 1] - rest[iLeg], oKnee - oHip);
        fn_vChild(iLeg + 1, oIdentity);
        w[iLeg + 1].m_oRotate = MG_fn_oRotationBetween(rest[iLeg + 2] - rest[iLeg + 1], oAnkle - oKnee);
        fn_vChild(iLeg + 2, oIdentity);
        w[iLeg + 2].m_oRotate = p.m_a2_bFootDown[iSide] ? oIdentity : bike.m_oRotate;
    }
    return w;
}
