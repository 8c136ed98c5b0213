// The small models around the riders: the wheel and the shadow the race batches, the selection
// markers, the wind sock, and the podium hostess with her one sequence.
#include "tools/modelgen/MG_Mesh.h"
#include "engine/animation/NiAnimationKey.h"
#include "engine/animation/NiTransformController.h"
#include "engine/animation/NiTransformData.h"
#include "engine/animation/NiTransformInterpolator.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiQuaternion.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include <cmath>

// Builds five small scenes in code and keys one looping animation. Each builder starts a named
// root, fills one or more meshes with tubes, discs or ellipsoids, turns them into shapes with a
// material or a texture, updates the tree and returns the root by smart pointer. The hostess adds
// a small skeleton, whose names, parents and rest positions sit in tables that share one index.
// Her sequence samples a pose function at fixed times and looks the bones up by those same names,
// so it has to be given a tree that MG_fn_spHostess made.
const char *const MG_g_szWheelTexture = "ZV_Textures/Cycliste/roue.tga";
const char *const MG_g_szShadowTexture = "ZV_Textures/Cycliste/shadow.tga";

namespace
{
const f32x s_fPi = 3.14159265358979f;
const NiMatrix3 s_oIdentity(1, 0, 0, 0, 1, 0, 0, 0, 1);

// The glow is the share of the colour that the surface gives off without light: at 0.8 the yellow
// (1, 0.85, 0.1) emits (0.8, 0.68, 0.08). Specular is black, so the shininess adds no highlight.
NiMaterialProperty *fn_poMaterial(const NiColor &_roColour, f32x _fGlow)
{
    NiMaterialProperty *poMaterial = new NiMaterialProperty;
    poMaterial->SetAmbientColor(_roColour);
    poMaterial->SetDiffuseColor(_roColour);
    poMaterial->SetSpecularColor(NiColor(0, 0, 0));
    poMaterial->SetEmittance(NiColor(_roColour.r * _fGlow, _roColour.g * _fGlow, _roColour.b * _fGlow));
    poMaterial->SetShineness(10.0f);
    poMaterial->SetAlpha(1.0f);
    return poMaterial;
}

NiTriShape *fn_poColoured(const MG_CMesh &_roMesh, const char *_szName, const NiColor &_roColour, f32x _fGlow)
{
    NiTriShape *poShape = _roMesh.m_fn_poBuildShape(_szName, false);
    poShape->AttachProperty(fn_poMaterial(_roColour, _fGlow));
    return poShape;
}

// Returned as a smart pointer, since a new node has no other owner until the caller takes it.
NiNodePtr fn_spRoot(const char *_szName)
{
    NiNodePtr spRoot = new NiNode;
    spRoot->SetName(_szName);
    return spRoot;
}

// Clamping on both axes keeps the filter from mixing in texels from the opposite edge of the
// picture, which would show as a fringe at the rim.
NiTexturingProperty *fn_poTextured(const char *_szFile)
{
    NiTexturingProperty *poTexturing = new NiTexturingProperty;
    poTexturing->SetBaseMap(new NiTexturingProperty::Map(NiSourceTexture::Create(_szFile), 0, NiTexturingProperty::CLAMP_S_CLAMP_T,
                                                         NiTexturingProperty::FILTER_TRILERP));
    return poTexturing;
}
} // namespace

NiNodePtr MG_fn_spWheel()
{
    NiNodePtr spRoot = fn_spRoot("roue2");
    // The disc's half-axes run along y and z, so the wheel stands upright with its axle along x
    // and its centre at the origin.
    MG_CMesh oDisc;
    // Both faces: the wheel is seen from either side of the road.
    oDisc.m_fn_vDisc(NiPoint3(0, 0, 0), NiPoint3(0, 0.35f, 0), NiPoint3(0, 0, 0.35f), 16, true);
    NiTriShape *poWheel = oDisc.m_fn_poBuildShape("Roue_av_LOD3", false);
    poWheel->AttachProperty(fn_poTextured(MG_g_szWheelTexture));
    // The glow of 0.3 keeps the side turned from the light from going black.
    poWheel->AttachProperty(fn_poMaterial(NiColor(1, 1, 1), 0.3f));
    spRoot->AttachChild(poWheel);
    spRoot->Update(0.0f);
    return spRoot;
}

NiNodePtr MG_fn_spShadow()
{
    NiNodePtr spRoot = fn_spRoot("shadow");
    MG_CMesh oBlob;
    // Long under the bicycle, a little off the ground so that the road does not hide it.
    oBlob.m_fn_vDisc(NiPoint3(0, 0, 0.02f), NiPoint3(0.36f, 0, 0), NiPoint3(0, 1.05f, 0), 4, false);
    NiTriShape *poShadow = oBlob.m_fn_poBuildShape("Editable Mesh", false);
    poShadow->AttachProperty(fn_poTextured(MG_g_szShadowTexture));
    spRoot->AttachChild(poShadow);
    spRoot->Update(0.0f);
    return spRoot;
}

NiNodePtr MG_fn_spMarker(i32x _iKind)
{
    static const char *const s_a3_szNames[3] = {"Picked", "NotSelected", "Selected"};
    static const NiColor s_a3_oColours[3] = {NiColor(1.0f, 0.85f, 0.1f), NiColor(0.9f, 0.9f, 0.9f), NiColor(0.2f, 0.9f, 0.3f)};
    // A kind outside 0 to 2 becomes 0, so 5 gives the yellow "Picked" marker and the tables are
    // not read out of bounds.
    const i32x iKind = _iKind < 0 || _iKind > 2 ? 0 : _iKind;
    NiNodePtr spRoot = fn_spRoot(s_a3_szNames[iKind]);
    MG_CMesh oMesh;
    // A point down over the rider's head; the unselected one is small and flat.
    const f32x fSize = iKind == 1 ? 0.08f : 0.14f;
    const f32x fTop = iKind == 1 ? 2.25f : 2.5f;
    // The tube narrows from fSize at fTop to 0.005 at height 2.05, with four sides, which makes a
    // spike standing on its tip. Kinds 0 and 2 are 0.45 high, kind 1 is 0.2 high. The disc that
    // follows lies across the wide end.
    oMesh.m_fn_vTube(NiPoint3(0, 0, fTop), NiPoint3(0, 0, 2.05f), fSize, 0.005f, 4, 1, MG_ATLAS_METAL, MG_fn_fnBone(0), iKind == 1 ? 0.3f : 1.0f);
    oMesh.m_fn_vDisc(NiPoint3(0, 0, fTop), NiPoint3(fSize, 0, 0), NiPoint3(0, fSize, 0), 4, false, MG_ATLAS_METAL);
    spRoot->AttachChild(fn_poColoured(oMesh, "Marker", s_a3_oColours[iKind], 0.8f));
    spRoot->Update(0.0f);
    return spRoot;
}

NiNodePtr MG_fn_spWindSock()
{
    NiNodePtr spRoot = fn_spRoot("wind");
    MG_CMesh oPole;
    // The pole runs from -2 to 0.25, so the root's origin is near its top, by the mouth of the
    // sock. Placing the model means placing that point, not the foot.
    oPole.m_fn_vTube(NiPoint3(0, 0, -2.0f), NiPoint3(0, 0, 0.25f), 0.025f, 0.02f, 6, 1, MG_ATLAS_METAL, MG_fn_fnBone(0));
    spRoot->AttachChild(fn_poColoured(oPole, "mat", NiColor(0.6f, 0.6f, 0.62f), 0.2f));
    // The sock blows along +x in three bands, red, white, red, narrowing and sagging.
    for (i32x i = 0; i < 3; ++i)
    {
        MG_CMesh oBand;
        // Each band ends where the next begins, in place, height and radius: band 0 runs from x
        // 0.03 to 0.31, falls from 0.2 to 0.16 and narrows from 0.13 to 0.105, and band 1 starts
        // from those last values. A step changed in one of its two uses alone would open a gap.
        const f32x fFrom = 0.28f * f32x(i), fTo = 0.28f * f32x(i + 1);
        oBand.m_fn_vTube(NiPoint3(0.03f + fFrom, 0, 0.2f - 0.04f * f32x(i)), NiPoint3(0.03f + fTo, 0, 0.2f - 0.04f * f32x(i + 1)),
                         0.13f - 0.025f * f32x(i), 0.13f - 0.025f * f32x(i + 1), 10, 1, MG_ATLAS_METAL, MG_fn_fnBone(0));
        spRoot->AttachChild(fn_poColoured(oBand, i == 1 ? "manche_blanc" : "manche_rouge", i == 1 ? NiColor(0.95f, 0.95f, 0.95f) : NiColor(0.9f, 0.15f, 0.1f),
                                          0.3f));
    }
    spRoot->Update(0.0f);
    return spRoot;
}

// ---------------------------------------------------------------- the hostess

namespace
{
// The values index the three tables below, the bone list and the skin weights, so a new bone needs
// an entry at the same place in each table. A forearm has to follow its upper arm directly,
// because the arms are built with iUpper + 1.
enum EHostessBone : i32x
{
    H_PELVIS,
    H_SPINE,
    H_NECK,
    H_HEAD,
    H_L_UPPERARM,
    H_L_FOREARM,
    H_R_UPPERARM,
    H_R_FOREARM,
    H_COUNT
};
const char *const s_a_szHostessBone[H_COUNT] = {"Bip01 Pelvis",     "Bip01 Spine",     "Bip01 Neck",       "Bip01 Head",
                                                "Bip01 L UpperArm", "Bip01 L Forearm", "Bip01 R UpperArm", "Bip01 R Forearm"};
// Each parent comes before its children, since MG_fn_spHostess looks the parent up among the bones
// already made. -1 hangs the bone from "Bip01".
const i32x s_a_iHostessParent[H_COUNT] = {-1, H_PELVIS, H_SPINE, H_NECK, H_SPINE, H_L_UPPERARM, H_SPINE, H_R_UPPERARM};
// Positions in model space, not relative to the parent; the builder takes the difference, and the
// skinning uses them as they are.
const NiPoint3 s_a_oHostessRest[H_COUNT] = {{0, 0, 0.95f},       {0, 0, 1.10f},       {0, 0, 1.44f},      {0, 0, 1.52f},
                                            {-0.17f, 0, 1.40f}, {-0.19f, 0, 1.13f}, {0.17f, 0, 1.40f}, {0.19f, 0, 1.13f}};
const f32x s_fHostessLength = 2.4f;

// The local rotation of a bone at a time: a gentle sway, the head turning, the right hand waving.
NiMatrix3 fn_oHostessLocal(i32x _iBone, f32x _fTime)
{
    // s goes from 0 to 1 over the loop. Both sines are 0 at either end, so the last pose equals
    // the first and the loop closes without a jump. At time 0.6 s is 0.25: fWave is 1, fFast is 0,
    // and the head is turned by its full 0.3 radians.
    const f32x s = _fTime / s_fHostessLength;
    const f32x fWave = std::sin(2.0f * s_fPi * s), fFast = std::sin(4.0f * s_fPi * s);
    switch (_iBone)
    {
    case H_PELVIS:
        return MG_fn_oRotateY(0.04f * fWave);
    case H_SPINE:
        return MG_fn_oRotateY(-0.05f * fWave) * MG_fn_oRotateZ(0.08f * fWave);
    case H_HEAD:
        return MG_fn_oRotateZ(0.3f * fWave) * MG_fn_oRotateX(0.05f * fFast);
    case H_L_UPPERARM:
        return MG_fn_oRotateY(0.12f) * MG_fn_oRotateX(0.25f);
    case H_L_FOREARM:
        return MG_fn_oRotateX(0.9f);
    case H_R_UPPERARM:
        return MG_fn_oRotateY(-2.3f);
    case H_R_FOREARM:
        // Twice the frequency of the sway, so the hand goes to and fro two times in a loop while
        // the raised upper arm holds its angle.
        return MG_fn_oRotateY(0.45f * fFast);
    default:
        return s_oIdentity;
    }
}
} // namespace

NiNodePtr MG_fn_spHostess(ui32x)
{
    NiNodePtr spRoot = fn_spRoot("Hotesse");
    NiNode *poBip = new NiNode;
    poBip->SetName("Bip01");
    spRoot->AttachChild(poBip);
    std::vector<NiAVObject *> vecBones;
    std::vector<NiPoint3> vecRest(s_a_oHostessRest, s_a_oHostessRest + H_COUNT);
    for (i32x i = 0; i < H_COUNT; ++i)
    {
        NiNode *poBone = new NiNode;
        poBone->SetName(s_a_szHostessBone[i]);
        const i32x iParent = s_a_iHostessParent[i];
        // The bones have no rotation at rest, so a plain difference gives the local offset: the
        // head sits 1.52 - 1.44 = 0.08 above the neck.
        poBone->SetTranslate(vecRest[size_t(i)] - (iParent < 0 ? NiPoint3(0, 0, 0) : vecRest[size_t(iParent)]));
        (iParent < 0 ? poBip : static_cast<NiNode *>(vecBones[size_t(iParent)]))->AttachChild(poBone);
        vecBones.push_back(poBone);
    }
    // The dress and the skin are two skinned shapes of their own colours.
    MG_CMesh oDress, oSkin;
    // There are no leg bones: the whole skirt is bound to the pelvis and swings with it as one
    // stiff bell.
    oDress.m_fn_vTube(NiPoint3(0, 0, 0.05f), vecRest[H_PELVIS], 0.30f, 0.15f, 12, 2, MG_ATLAS_JERSEY_FRONT, MG_fn_fnBone(H_PELVIS));
    oDress.m_fn_vTube(vecRest[H_PELVIS], vecRest[H_NECK] - NiPoint3(0, 0, 0.02f), 0.15f, 0.17f, 12, 2, MG_ATLAS_JERSEY_FRONT,
                      MG_fn_fnBlend(H_PELVIS, H_SPINE, 0.0f, 0.3f), 0.6f);
    oSkin.m_fn_vTube(vecRest[H_NECK], vecRest[H_HEAD], 0.045f, 0.045f, 8, 1, MG_ATLAS_SKIN, MG_fn_fnBlend(H_NECK, H_HEAD, 0.5f, 1.0f));
    oSkin.m_fn_vEllipsoid(vecRest[H_HEAD] + NiPoint3(0, 0.01f, 0.11f), NiPoint3(0.08f, 0.095f, 0.115f), s_oIdentity, 10, 6, MG_ATLAS_FACE,
                          MG_fn_fnBone(H_HEAD));
    for (i32x iSide = 0; iSide < 2; ++iSide)
    {
        const i32x iUpper = iSide == 0 ? H_L_UPPERARM : H_R_UPPERARM;
        // There is no hand bone either, so the arm ends at a point 0.25 below the elbow, and the
        // -1 in the last tube's weights stands where the next bone would be.
        const NiPoint3 oHand = vecRest[size_t(iUpper + 1)] + NiPoint3(0, 0.02f, -0.25f);
        oSkin.m_fn_vTube(vecRest[size_t(iUpper)], vecRest[size_t(iUpper + 1)], 0.045f, 0.035f, 8, 1, MG_ATLAS_SKIN,
                         MG_fn_fnLimb(H_SPINE, iUpper, iUpper + 1));
        oSkin.m_fn_vTube(vecRest[size_t(iUpper + 1)], oHand, 0.035f, 0.025f, 8, 1, MG_ATLAS_SKIN, MG_fn_fnLimb(iUpper, iUpper + 1, -1));
    }
    // The bone numbers in the weights refer to places in vecBones and vecRest, so both lists have
    // to keep the enum's order.
    NiTriShape *poDress = oDress.m_fn_poBuildSkinned("Robe", spRoot, vecBones, vecRest);
    poDress->AttachProperty(fn_poMaterial(NiColor(0.85f, 0.1f, 0.15f), 0.1f));
    NiTriShape *poSkin = oSkin.m_fn_poBuildSkinned("Peau", spRoot, vecBones, vecRest);
    poSkin->AttachProperty(fn_poMaterial(NiColor(0.9f, 0.7f, 0.58f), 0.1f));
    spRoot->AttachChild(poDress);
    spRoot->AttachChild(poSkin);
    spRoot->Update(0.0f);
    return spRoot;
}

NiControllerSequencePtr MG_fn_spHostessSequence(NiNode *_pkHostess, ui32x)
{
    typedef NiAnimationKey NK;
    typedef NiKeyFunctionTables NT;
    // Nine keys over 2.4 are 0.3 apart. That puts a key on each peak and each zero of the fast
    // sine (0, 1, 0, -1, 0 and again), so linear keys keep the full wave. Five keys would land on
    // its zeros alone and the hand would stop waving.
    const i32x iKeys = 9;
    NiControllerSequencePtr spSequence = new NiControllerSequence("hotesse_0", H_COUNT, 1);
    spSequence->SetCycleType(NiTimeController::LOOP);
    spSequence->SetKeyRange(0.0f, s_fHostessLength);
    for (i32x iBone = 0; iBone < H_COUNT; ++iBone)
    {
        // The array holds NiRotKey objects behind a base-class pointer, so plain indexing would
        // step by the wrong size; GetKeyAt steps by this one.
        const ui8x ucSize = NT::KeySize(NK::ROTKEY, NK::LINKEY);
        NK *poKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::ROTKEY, NK::LINKEY)(ui32x(iKeys));
        NiQuaternion oPrevious(1, 0, 0, 0);
        for (i32x k = 0; k < iKeys; ++k)
        {
            const f32x fTime = s_fHostessLength * f32x(k) / f32x(iKeys - 1);
            NiQuaternion oQuat;
            oQuat.FromRotation(fn_oHostessLocal(iBone, fTime));
            oQuat.Normalize();
            // A quaternion and its negative are the same rotation. Taking the sign nearer to the
            // previous key makes the interpolation turn the short way.
            if (k > 0 && NiQuaternion::Dot(oPrevious, oQuat) < 0.0f)
                oQuat = -oQuat;
            oPrevious = oQuat;
            NiRotKey *poKey = static_cast<NiRotKey *>(NK::GetKeyAt(poKeys, ui32x(k), ucSize));
            poKey->m_fTime = fTime;
            poKey->m_kQuat = oQuat;
        }
        NiTransformData *poData = new NiTransformData;
        // No positions are keyed, as the offsets between her bones do not change.
        poData->ReplaceRotAnim(poKeys, ui32x(iKeys), NK::LINKEY);
        NiAVObject *poTarget = _pkHostess->FindByName(s_a_szHostessBone[iBone]);
        // The controller is just a carrier: it needs its interpolator and target before
        // AddFromController, and is then taken off the bone, so that the bone is not left with a
        // controller beside the sequence.
        NiPointer<NiTransformController> spController = new NiTransformController;
        spController->SetInterpolator(new NiTransformInterpolator(poData));
        spController->SetTarget(poTarget);
        spSequence->AddFromController(s_a_szHostessBone[iBone], spController);
        if (poTarget)
            poTarget->RemoveController(spController);
    }
    return spSequence;
}
