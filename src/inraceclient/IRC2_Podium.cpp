// The podium ceremony of the client race: the stage's podium scene, a rider dressed in the
// jersey of the classification shown and two hostesses, seen through six podium cameras in turn.
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceclient/IRC2_OptimizeCyclist.h"
#include "inraceclient/IRC2_Sound.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiShader.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "engine/main/NiTexturingProperty.h"
#include "platform/Plat_Random.h"
#include "stagebuilder/StageSceneWalks.h"
#include <cmath>
#include <cstdio>

namespace
{
// Stages the podium scene inside the running race. m_fn_vShowPodium reveals the scene node, sets
// the camera and hides the race's own roots; m_fn_vPodiumSetCyclist loads the figures on first
// use, picks the rider, moves to the next camera, places everyone and has the rider dressed by
// m_fn_vDressPodiumCyclist. m_fn_vUpdatePodium then advances the figures from the client clock,
// and m_fn_vReleasePodium detaches and drops them. Actors, roots and dummies are kept in members
// between calls, and a null member means that it has yet to be loaded or found.
const char *const C_szPodiumNode = "IRC_podium";
const char *const C_szCyclistFile = "./ZV_Meshes/Cycliste/cycliste2.kfm";
const char *const C_szHostessFile = "./ZV_Meshes/Hotesse/Hotesse.kfm";
const char *const C_a2_szHostessDummy[2] = {"PodiumHotesseDummy01", "PodiumHotesseDummy02"};
// The second hostess runs ahead so that the two do not move in step.
constexpr f32x C_a2_fHostessOffset[2] = {0.0f, 0.5f};

NiPoint3 fn_oFirstColumn(const NiMatrix3 &_roRotation)
{
    // The first column is where the rotation sends the x axis. It is brought to length 1 so that
    // callers can multiply it by a distance; a zero column is returned as it is, which avoids a
    // division by zero.
    NiPoint3 oColumn(_roRotation.GetEntry(0, 0), _roRotation.GetEntry(1, 0), _roRotation.GetEntry(2, 0));
    const f32x fLength = std::sqrt(oColumn.SqrLength());
    return fLength > 0.0f ? oColumn * (1.0f / fLength) : oColumn;
}

// Places the camera at the eye and turns it to the point (up (0, 0, 1)), updated before and after.
void fn_vAimCamera(NiCamera *_poCamera, const NiPoint3 &_roEye, const NiPoint3 &_roPoint)
{
    IRC2_CCamera::s_fn_vLookAt(_poCamera, _roEye, _roPoint, 0.0f);
}

void fn_vShow(NiAVObject *_poObject, bool _bShown)
{
    // Null is accepted, so the result of FindByName can be passed straight in.
    if (_poObject)
        _poObject->SetAppCulled(!_bShown);
}

// Attaches a figure's root under "stage" and puts it where the dummy is in the world.
bool fn_bPlaceOnDummy(NiNode *_poStage, NiAVObject *_poRoot, NiAVObject *_poDummy, f32x _fTime)
{
    if (!_poStage || !_poRoot || !_poDummy)
        return false;
    // The test keeps a figure from being attached again each time the podium is set.
    if (_poRoot->GetParent() != _poStage)
        _poStage->AttachChild(_poRoot);
    // The dummy is updated first so that the world position and rotation read below are current.
    _poDummy->Update(_fTime);
    // The dummy's world values become the root's local ones, which puts the figure on the dummy as
    // long as "stage" has no transform of its own. The scale is not copied.
    _poRoot->SetTranslate(_poDummy->GetWorldTranslate());
    _poRoot->SetRotate(_poDummy->GetWorldRotate());
    return true;
}

bool fn_bAffects(const NiDynamicEffect *_poLight, NiNode *_poNode)
{
    return _poLight->GetAffectedNodeList().FindPos(_poNode) != nullptr;
}

// The condition the assertions of a missing file or node report.
constexpr bool falsex = false;
} // namespace

NiNode *IRC2_CAbstractRace::m_fn_poGetGameRoot() const
{
    // Null when the hook is not set; callers treat that like a scene without the node they look
    // for.
    return s_pfnGetGameRoot ? s_pfnGetGameRoot(m_poGameWorld) : nullptr;
}

// ---------------------------------------------------------------- show and hide

void IRC2_CAbstractRace::m_fn_vShowPodium()
{
    Log::m_fn_poPrint("ShowPodium \n");
    NiNode *poRoot = m_fn_poGetGameRoot();
    NiAVObject *poPodium = poRoot ? poRoot->FindByName(C_szPodiumNode) : nullptr;
    // Without a podium node nothing changes: no flag, no sound, and the race stays visible.
    if (!poPodium)
        return;
    m_bPodiumShown = 1;
    if (m_poSound)
        m_poSound->m_fn_vPlayPodiumSound();
    if (s_pfnSetPodiumMode)
        s_pfnSetPodiumMode(m_poGameWorld, 1);
    fn_vShow(poPodium, true);

    if (NiCamera *poCamera = m_oCamera.m_poCamera)
    {
        NiRendererRect oPort;
        // The viewport is given in fractions of the window, with top above bottom, so these values
        // cover all of it.
        oPort.m_fLeft = 0.0f, oPort.m_fRight = 1.0f, oPort.m_fTop = 1.0f, oPort.m_fBottom = 0.0f;
        poCamera->SetViewPort(oPort);
        // Aims 1.2 above the podium's origin from 7 units along its first axis and 1.7 higher. For
        // a podium at the origin without rotation the camera stands at (7, 0, 2.9) and looks at
        // (0, 0, 1.2).
        const NiPoint3 oLookAt = poPodium->GetWorldTranslate() + NiPoint3(0.0f, 0.0f, 1.2f);
        const NiPoint3 oEye = oLookAt + fn_oFirstColumn(poPodium->GetWorldRotate()) * 7.0f + NiPoint3(0.0f, 0.0f, 1.7f);
        fn_vAimCamera(poCamera, oEye, oLookAt);
    }
    for (NiAVObject *poNode : {static_cast<NiAVObject *>(m_oInRaceWorld.m_fn_spGetCyclistRoot()),
                               static_cast<NiAVObject *>(m_oInRaceWorld.m_fn_spGetWheelRoot()),
                               static_cast<NiAVObject *>(m_oInRaceWorld.m_fn_spGetGlassesRoot()),
                               static_cast<NiAVObject *>(m_oInRaceWorld.m_fn_spGetSelectionRoot()),
                               static_cast<NiAVObject *>(m_oInRaceWorld.m_fn_spGetVehiclesRoot())})
        fn_vShow(poNode, false);
}

// Puts back the podium node, the flag and the mode hook, the last two even when the node is not
// found. The camera, its viewport and the race roots that m_fn_vShowPodium hid are left as they
// are.
void IRC2_CAbstractRace::m_fn_vHidePodium()
{
    Log::m_fn_poPrint("HidePodium \n");
    NiNode *poRoot = m_fn_poGetGameRoot();
    if (NiAVObject *poPodium = poRoot ? poRoot->FindByName(C_szPodiumNode) : nullptr)
        fn_vShow(poPodium, false);
    m_bPodiumShown = 0;
    if (s_pfnSetPodiumMode)
        s_pfnSetPodiumMode(m_poGameWorld, 0);
}

void IRC2_CAbstractRace::m_fn_vReleasePodium()
{
    // The figures leave the stage's scene with the race: the stage outlives nothing of ours.
    for (NiAVObject *poRoot : {m_spPodiumCyclistRoot.GetRaw(), m_a2_spHostessRoot[0].GetRaw(), m_a2_spHostessRoot[1].GetRaw()})
        if (poRoot && poRoot->GetParent())
            poRoot->GetParent()->DetachChild(poRoot);
    // Clearing the actors makes the next m_fn_vPodiumSetCyclist load them again.
    m_spPodiumCyclist = nullptr;
    m_spPodiumCyclistRoot = nullptr;
    m_spPodiumNode = nullptr;
    m_spPodiumCyclistDummy = nullptr;
    for (i32x i = 0; i < 2; ++i)
    {
        m_a2_spHostess[i] = nullptr;
        m_a2_spHostessRoot[i] = nullptr;
        m_a2_spHostessDummy[i] = nullptr;
    }
    m_poPodiumCyclist = nullptr;
}

// ---------------------------------------------------------------- the podium rider

void IRC2_CAbstractRace::m_fn_vPodiumSetCyclist(i32x _iKey, i32x _iType)
{
    // The steps run in order and a missing file or node ends the call. What was loaded or found so
    // far is kept, so the next call resumes with what is still null. _iKey is a team key for type
    // 5 and a rider key otherwise.
    NiNode *poGameRoot = m_fn_poGetGameRoot();
    // 1. The rider figure, once.
    if (!m_spPodiumCyclist)
    {
        m_spPodiumCyclist = NiKFMActorManager::Create(C_szCyclistFile, false);
        NiAVObject *poRoot = m_spPodiumCyclist ? m_spPodiumCyclist->GetNIFRoot() : nullptr;
        if (!poRoot)
        {
            // Set back to null so that the next call tries the file again and does not go on with
            // an actor that has no root.
            m_spPodiumCyclist = nullptr;
            ZV_ASSERT(falsex, "missing cyclist file");
            return;
        }
        ++m_iPodiumLoads;
        m_spPodiumCyclistRoot = poRoot;
        Log::m_fn_poBeginSection("fn_vPrepareUVsForClamp");
        // Done once, right after loading, because it rewrites the coordinates in the model itself.
        // The jersey map is clamped in m_fn_vDressPodiumCyclist and needs them within 0 to 1.
        fn_vPrepareUVsForClamp(poRoot);
        Log::m_fn_poEndSection("fn_vPrepareUVsForClamp");
        fn_vShow(poRoot, true);
        poRoot->Update(0.0f);
        poRoot->RefreshEffects();
        poRoot->RefreshProperties();
        poRoot->Update(0.0f);
        // Hidden once for good: the later calls show and hide the root, which leaves this node's
        // own flag alone.
        fn_vShow(poRoot->FindByName("Dummy_Velo"), false);
    }
    // 2. The hostesses, once.
    if (!m_a2_spHostess[0])
    {
        for (i32x i = 0; i < 2; ++i)
        {
            m_a2_spHostess[i] = NiKFMActorManager::Create(C_szHostessFile, false);
            if (!m_a2_spHostess[i])
            {
                // Hostess 0 stands for both in the test above, so a failure of either clears the
                // two; otherwise the second would never be tried again.
                m_a2_spHostess[0] = m_a2_spHostess[1] = nullptr;
                ZV_ASSERT(falsex, "missing hotesses file");
                return;
            }
            NiAVObject *poRoot = m_a2_spHostess[i]->GetNIFRoot();
            if (!poRoot)
            {
                m_a2_spHostess[0] = m_a2_spHostess[1] = nullptr;
                ZV_ASSERT(falsex, "hotesse not found");
                return;
            }
            m_a2_spHostessRoot[i] = poRoot;
            Log::m_fn_poBeginSection("fn_vPrepareUVsForClamp");
            fn_vPrepareUVsForClamp(poRoot);
            Log::m_fn_poEndSection("fn_vPrepareUVsForClamp");
            fn_vShow(poRoot, true);
            poRoot->Update(0.0f);
            m_a2_spHostess[i]->Reset();
            m_a2_spHostess[i]->SetTargetAnimation(0);
        }
        // Without a rendering context that reports "ps_1_4" the cube map is not used.
        Log::m_fn_poPrint("UseNormalizationCubeMap %d\n", 0);
    }
    // 3.
    if (!m_spPodiumNode)
    {
        // Kept until the release, so the scene is searched by name once.
        m_spPodiumNode = poGameRoot ? NiDynamicCast<NiNode>(poGameRoot->FindByName(C_szPodiumNode)) : nullptr;
        if (!m_spPodiumNode)
            return;
    }
    // 4. The last rider that matches, as the list is walked.
    m_poPodiumCyclist = nullptr;
    // The loop has no break, so a later match replaces an earlier one. For a team key this yields
    // the last of the team's riders in the list.
    for (i32x i = 0; i < m_oCyclistManager.m_fn_iGetNumCyclists(); ++i)
    {
        IRC2_CCyclist *poCyclist = m_oCyclistManager.m_fn_poGetCyclist(i);
        const i32x iKey = _iType == 5 ? (poCyclist->m_poTeam ? poCyclist->m_poTeam->m_iKey : 0) : poCyclist->m_iKey;
        // A rider without a team compares as key 0 for type 5; the second test keeps him from
        // matching when _iKey is 0.
        if (iKey == _iKey && (_iType != 5 || poCyclist->m_poTeam))
            m_poPodiumCyclist = poCyclist;
    }
    // 5. The next camera, or camera 1 when the next one is missing.
    m_iPodiumCamera = (m_iPodiumCamera + 1) % 6;
    char a32_cName[32];
    // The index runs from 0 to 5 and the node names from 1 to 6: after index 5 comes (5 + 1) % 6 =
    // 0, which is PodiumCamera1.
    snprintf(a32_cName, sizeof(a32_cName), "PodiumCamera%d", m_iPodiumCamera + 1);
    NiAVObject *poCameraNode = m_spPodiumNode->FindByName(a32_cName);
    if (!poCameraNode)
    {
        // The index follows the fallback, so the next call tries PodiumCamera2.
        m_iPodiumCamera = 0;
        poCameraNode = m_spPodiumNode->FindByName("PodiumCamera1");
    }
    if (poCameraNode && m_oCamera.m_poCamera)
    {
        const NiPoint3 oEye = poCameraNode->GetWorldTranslate();
        // The view runs against the node's first axis: for an unrotated node at (10, 0, 2) the
        // point looked at is (9, 0, 2).
        fn_vAimCamera(m_oCamera.m_poCamera, oEye, oEye - fn_oFirstColumn(poCameraNode->GetWorldRotate()));
    }
    // 6.
    if (!m_spPodiumCyclistDummy)
    {
        m_spPodiumCyclistDummy = m_spPodiumNode->FindByName("PodiumCyclisteDummy");
        // Ends the call before any figure is placed; the rider and the hostesses wait for a call
        // that finds the dummy.
        if (!m_spPodiumCyclistDummy)
            return;
    }
    NiNode *poStage = poGameRoot ? NiDynamicCast<NiNode>(poGameRoot->FindByName("stage")) : nullptr;
    // 7.
    if (m_poPodiumCyclist)
    {
        m_spPodiumCyclist->Reset();
        // Picks one of two animations at random, 56 for an even number and 57 for an odd one.
        m_spPodiumCyclist->SetTargetAnimation(Plat_fn_iRand() % 2 == 0 ? 56 : 57);
        if (!fn_bPlaceOnDummy(poStage, m_spPodiumCyclistRoot, m_spPodiumCyclistDummy, m_fClientClock))
            return;
        // Dressing swaps texturing properties, so it comes before RefreshProperties, which carries
        // the change down to the geometry.
        m_fn_vDressPodiumCyclist(m_poPodiumCyclist, _iType);
        m_spPodiumCyclistRoot->RefreshEffects();
        m_spPodiumCyclistRoot->RefreshProperties();
        fn_vShow(m_spPodiumCyclistRoot, true);
        // The actor poses the nodes first; the root's update then works out their world transforms
        // from that pose.
        m_spPodiumCyclist->Update(m_fClientClock);
        m_spPodiumCyclistRoot->Update(m_fClientClock);
    }
    else
        fn_vShow(m_spPodiumCyclistRoot, false);
    // 8, 9. The hostesses on their dummies.
    for (i32x i = 0; i < 2; ++i)
    {
        if (!m_a2_spHostessDummy[i])
        {
            m_a2_spHostessDummy[i] = m_spPodiumNode->FindByName(C_a2_szHostessDummy[i]);
            // A missing dummy ends the call here, so the sun is not linked to the figures this
            // time either.
            if (!m_a2_spHostessDummy[i])
                return;
        }
        NiAVObject *poRoot = m_a2_spHostessRoot[i];
        if (!m_a2_spHostess[i] || !poRoot)
            continue;
        // The offset must be the same as in m_fn_vUpdatePodium, or the animation would jump on the
        // next frame. At clock 12.0 the first hostess is at 12.0 and the second at 12.5.
        const f32x fTime = m_fClientClock + C_a2_fHostessOffset[i];
        if (!fn_bPlaceOnDummy(poStage, poRoot, m_a2_spHostessDummy[i], fTime))
            continue;
        poRoot->RefreshEffects();
        poRoot->RefreshProperties();
        fn_vShow(poRoot, true);
        m_a2_spHostess[i]->Update(fTime);
        poRoot->Update(fTime);
    }
    // 10. The sun lights the figures.
    NiDirectionalLight *poSun = poGameRoot ? NiDynamicCast<NiDirectionalLight>(poGameRoot->FindByName("Sun")) : nullptr;
    // This runs on each call, so the list of affected nodes is checked first and a figure is not
    // added twice.
    if (poSun)
        for (NiAVObject *poRoot : {m_spPodiumCyclistRoot.GetRaw(), m_a2_spHostessRoot[0].GetRaw(), m_a2_spHostessRoot[1].GetRaw()})
            if (NiNode *poNode = NiDynamicCast<NiNode>(poRoot))
                if (!fn_bAffects(poSun, poNode))
                    poSun->AddAffectedNode(poNode);
}

// ---------------------------------------------------------------- dressing

void IRC2_CAbstractRace::m_fn_vDressPodiumCyclist(IRC2_CCyclist *_poCyclist, i32x _iType)
{
    if (!_poCyclist)
        return;
    static const char *const s_a4_szLines[4] = {
        "Podium: %s porte le maillot g\xe9n\xe9ral au temps\n", "Podium: %s porte le maillot g\xe9n\xe9ral de la montagne\n",
        "Podium: %s porte le maillot g\xe9n\xe9ral aux points\n", "Podium: %s porte le maillot g\xe9n\xe9ral de jeunes\n"};
    // Types 1 to 4 (time, mountains, points, young) give the kinds 1, 3, 2, 4.
    static const i32x s_a4_iKinds[4] = {1, 3, 2, 4};
    // Reset first, so that a type outside 1 to 4, such as the team type 5, leaves kind 0. The kind
    // must be set before the jersey is requested below, as that call is given the rider. It is
    // written to the race's own rider and stays there.
    _poCyclist->m_iJerseyKind = 0;
    if (_iType >= 1 && _iType <= 4)
    {
        // Types 2 and 3 change places: type 2 takes entry 1 and gives kind 3, type 3 gives kind 2.
        _poCyclist->m_iJerseyKind = s_a4_iKinds[_iType - 1];
        Log::m_fn_poPrint(s_a4_szLines[_iType - 1], IRC2_fn_szGetClientString(m_poClientDatabase, _poCyclist->m_iKey, 0x111D));
    }

    // 2. A fresh reference image through a converter of our own.
    NiPointer<NiStandardPictureConverter> spConverter = new NiStandardPictureConverter;
    NiPixelDataPtr spImage = spConverter->ReadPicture("ZV_Textures/cycliste/cycliste_ref_d.tga", nullptr);
    const i32x iRace = IRC2_fn_iGetClientInt(m_poClientDatabase, m_iStageKey, 0x9501);
    NiTexturePtr spJersey = m_oInRaceWorld.m_fn_spGetCyclistJersey(spImage, _poCyclist, 0, iRace);
    NiAVObject *poFigure = m_spPodiumCyclistRoot;
    NiNode *poGroup = poFigure ? NiDynamicCast<NiNode>(poFigure->FindByName("LODGroup01")) : nullptr;
    // Without a jersey or the group the figure keeps the textures it has.
    if (!spJersey || !poGroup)
        return;

    // 3.
    const i32x bRoadRace = IRC2_fn_iGetClientInt(m_poClientDatabase, m_iStageKey, 0x9505) == 1;
    NiTexturingProperty *poOwn = m_oInRaceWorld.m_fn_spGetTexturingProperty(_poCyclist);
    bool bFirst = true;
    for (ui32x ui = 0; ui < poGroup->GetSlotCount(); ++ui)
    {
        NiAVObject *poChild = poGroup->GetAt(ui);
        if (!poChild)
            continue;
        NiTexturingProperty *poUsed = nullptr;
        // A child without a texturing property gets no jersey, but is still refreshed and shown
        // below.
        if (NiTexturingProperty *poProperty = static_cast<NiTexturingProperty *>(poChild->GetProperty(NiProperty::TEXTURING)))
        {
            if (poOwn)
            {
                if (poProperty != poOwn)
                {
                    // Holds a reference so that the old property outlives its removal from the
                    // child.
                    NiPropertyPtr spKeep = poProperty;
                    poChild->DetachProperty(poProperty);
                    poChild->AttachProperty(poOwn);
                }
                poUsed = poOwn;
                // The same property ends up on each textured child, so they all show one jersey,
                // and so does anything else that uses it. A new map clamps in both directions,
                // which suits the wrapped coordinates.
                if (NiTexturingProperty::Map *poBase = poOwn->GetBaseMap())
                    poBase->SetTexture(spJersey);
                else
                    poOwn->SetBaseMap(new NiTexturingProperty::Map(spJersey, 0, NiTexturingProperty::CLAMP_S_CLAMP_T));
                NiGeometry *poGeometry = NiDynamicCast<NiGeometry>(poChild);
                // A shader already on the geometry is kept.
                if (poGeometry && !poGeometry->GetShader())
                    NiShaderFactory::StaticApplyShader(poGeometry, "HLSL_Dot3BumpMap", 0);
            }
            else
            {
                fn_iResetBlocNodeForRace(poFigure);
                // Without a property of the rider's own, the child keeps the one it has and only
                // the base texture in it is replaced.
                poUsed = poProperty;
                if (NiTexturingProperty::Map *poBase = poProperty->GetBaseMap())
                    poBase->SetTexture(spJersey);
                else
                    poProperty->SetBaseMap(new NiTexturingProperty::Map(spJersey, 0));
            }
            // The helmets wear what the first child wears; a time trial shows the aero ones.
            if (bFirst)
            {
                static const char *const s_a4_szHelmets[4] = {"Casque_LOD1", "Casque_LOD2", "casqueCLM_LOD1", "casqueCLM_LOD2"};
                for (i32x h = 0; h < 4; ++h)
                {
                    NiNode *poHelmet = NiDynamicCast<NiNode>(poFigure->FindByName(s_a4_szHelmets[h]));
                    // The geometry is the first child of the named helmet node; a node that is
                    // missing or empty is passed over.
                    NiGeometry *poGeometry = poHelmet && poHelmet->GetSlotCount() > 0 ? NiDynamicCast<NiGeometry>(poHelmet->GetAt(0)) : nullptr;
                    if (!poGeometry)
                        continue;
                    // The old property is taken off by type first, so the helmet does not end up
                    // with two texturing properties.
                    NiPropertyPtr spOld = poGeometry->RemoveProperty(NiProperty::TEXTURING);
                    poGeometry->AttachProperty(poUsed);
                    // bRoadRace is exactly 0 or 1 and can be compared with a bool. In a road race
                    // helmets 0 and 1 give 1 == 1 and are shown, while 2 and 3 give 0 == 1 and are
                    // hidden; otherwise it is the reverse.
                    fn_vShow(poGeometry, (h < 2) == bRoadRace);
                }
            }
        }
        // Cleared after the first child that exists, textured or not, so the helmets change only
        // if that very child has a texturing property.
        bFirst = false;
        poChild->RefreshProperties();
        fn_vShow(poChild, true);
    }
}

// ---------------------------------------------------------------- per frame

void IRC2_CAbstractRace::m_fn_vUpdatePodium(f32x)
{
    // Figures run on the client clock, not on the time passed in. Each pointer is tested because
    // this can run before the figures are loaded or after they are released.
    if (m_spPodiumCyclist)
        m_spPodiumCyclist->Update(m_fClientClock);
    if (m_spPodiumCyclistRoot)
        m_spPodiumCyclistRoot->Update(m_fClientClock);
    for (i32x i = 0; i < 2; ++i)
    {
        const f32x fTime = m_fClientClock + C_a2_fHostessOffset[i];
        if (m_a2_spHostess[i])
            m_a2_spHostess[i]->Update(fTime);
        if (m_a2_spHostessRoot[i])
            m_a2_spHostessRoot[i]->Update(fTime);
    }
    // The whole scene is updated after the figures have been posed, and the camera last.
    if (NiNode *poRoot = m_fn_poGetGameRoot())
        poRoot->Update(m_fClientClock);
    if (m_oCamera.m_poCamera)
        m_oCamera.m_poCamera->Update(0.0f);
}
