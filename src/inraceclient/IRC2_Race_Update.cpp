// The client race's frame: the pre-render handler, the frame update in its eighteen steps,
// the keys, the selection and picking the scripts use, and the newspaper screenshot.
#include "inraceclient/IRC2_Race_Abstract.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "inraceclient/IRC2_Sound.h"
#include "inraceclient/IRC2_Vehicule.h"
#include "inraceclient/RainController.h"
#include "platform/Plat_Random.h"
#include "stagebuilder/RoadBorderAudienceControler.h"
#include "stagebuilder/Spline.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr i32x C_iActionTBB = 19;
constexpr i32x C_iActionRaceNotStarted = 20;

// Riders in either action are treated as not on the road: m_fn_iPreRenderTick moves the camera
// past them and m_fn_vPlaceCyclist gives them no node, so they have neither shadow nor marker.
bool fn_bIsWaitingAction(i32x _iAction)
{
    return _iAction == C_iActionTBB || _iAction == C_iActionRaceNotStarted;
}

NiMatrix3 fn_oGetRotation(const IRC2_CCyclist *_poCyclist)
{
    // The nine values are passed on in the order in which m_fn_vPlaceCyclist stores them, row by
    // row with entry (r, c) at r * 3 + c. Both places must change together.
    const f32x *a9 = _poCyclist->m_a9_fWorldRotation;
    return NiMatrix3(a9[0], a9[1], a9[2], a9[3], a9[4], a9[5], a9[6], a9[7], a9[8]);
}

NiPoint3 fn_oGetPosition(const IRC2_CCyclist *_poCyclist)
{
    return NiPoint3(_poCyclist->m_a3_fWorldPosition[0], _poCyclist->m_a3_fWorldPosition[1], _poCyclist->m_a3_fWorldPosition[2]);
}

NiTransform fn_oRouteTransform(f32x _fScale, f32x _fPosition, f32x _fLine, f32x _fHeight)
{
    // The scale goes only into the spline call, which fills translation and rotation;
    // oTransform.m_fScale keeps its constructed value. The last argument is the lean, zero here,
    // so shadows and marker positions ignore how far a rider tilts.
    NiTransform oTransform;
    IRC2_CWorld::s_fn_vGetSplineTransform(_fScale, oTransform.m_Translate, oTransform.m_Rotate, _fPosition, _fLine, _fHeight, 0.0f);
    return oTransform;
}

void fn_vHide(NiAVObject *_poNode)
{
    if (_poNode)
        _poNode->SetAppCulled(true);
}

RoadBorderAudienceControler *fn_poGetAudienceControler()
{
    NiNode *poNode = RoadBorderAudienceControler::s_fn_pkGetCurrentNode();
    return poNode ? static_cast<RoadBorderAudienceControler *>(poNode->GetController(&RoadBorderAudienceControler::ms_RTTI)) : nullptr;
}
} // namespace

// ---------------------------------------------------------------- frame

i32x IRC2_CAbstractRace::m_fn_iPreRenderTick(f32x _fDt)
{
    // 1. Riders still waiting to start give the camera to the nearest rider ahead that rides.
    IRC2_CCyclist *poActive = m_oCamera.m_poTarget;
    // The walk ends at the first rider who is not waiting, or at the head of the chain when
    // everybody ahead waits too. The target is therefore only null if it was null before.
    while (poActive && fn_bIsWaitingAction(poActive->m_iAction) && poActive->m_poPreviousInRoadOrder)
        poActive = poActive->m_poPreviousInRoadOrder;
    // An empty line-up has nobody to follow; that is no fault.
    if (m_oCyclistManager.m_fn_iGetNumCyclists() > 0)
        ZV_ASSERT(poActive != NULL, "should not be null");
    // Must be stored before the two updates below, since both pass a null active rider and fall
    // back on this target. The screenshot comes first because its update culls for another camera;
    // the normal update then sets visibility again for the race camera.
    m_oCamera.m_poTarget = poActive;
    // 2.
    m_fn_vTakeScreenShot();
    // 3.
    m_fn_vUpdate(_fDt, nullptr, nullptr, 1);
    return 0;
}

// Runs one whole frame for a given camera, with null arguments falling back on the race camera and
// its target. The order matters: instance buffers are emptied, then filled while riders and
// vehicles are placed and posed, then committed, and the scene root is updated last.
void IRC2_CAbstractRace::m_fn_vUpdate(f32x _fDt, NiCamera *_poCamera, IRC2_CCyclist *_poActive, i32x _bMarkers)
{
    NiCamera *poCamera = _poCamera ? _poCamera : m_oCamera.m_poCamera;
    IRC2_CCyclist *poActive = _poActive ? _poActive : m_oCamera.m_poTarget;
    auto fn_vStep = [](i32x _iStep) {
        if (s_pfnFrameTrace)
            s_pfnFrameTrace(_iStep);
    };
    const i32x n = m_oCyclistManager.m_fn_iGetNumCyclists();

    // 1.
    fn_vStep(1);
    // Riders and vehicles get the race time as it was before this frame's step, next to the time
    // of the latest position packet.
    const f32x fPreviousTime = m_fLatestRaceTime;
    m_fLatestRaceTime += _fDt;
    f32x fDt = _fDt;
    // Race time advances by the raw step, while the client clock and the animations use the scaled
    // one. With a step of 0.02 and a factor of 4, m_fLatestRaceTime grows by 0.02 and
    // m_fClientClock by 0.08. On the podium both grow by the raw step.
    if (!m_bPodiumShown)
        fDt *= m_fTimeFactor;
    m_fClientClock += fDt;
    // 2.
    fn_vStep(2);
    if (m_poSound)
        m_poSound->m_fn_vUpdate(fDt);
    // 3.
    fn_vStep(3);
    // Steps 8, 10 and 13 append to these buffers every frame, so without the reset the instances
    // of earlier frames would pile up.
    m_oInRaceWorld.m_fn_vResetBuffers(m_oInRaceWorld.m_mapWheelBuffers);
    m_oInRaceWorld.m_fn_vResetBuffers(m_oInRaceWorld.m_mapGlassesBuffers);
    if (m_oInRaceWorld.m_poShadowBuffer)
        m_oInRaceWorld.m_poShadowBuffer->m_fn_vReset();
    // 4. The podium freezes the race.
    fn_vStep(4);
    if (m_bPodiumShown)
    {
        fn_vHide(m_oInRaceWorld.m_fn_spGetWindSock());
        // Nothing has been appended since the reset in step 3, so these commits clear the race's
        // wheels, glasses and shadows from the picture.
        m_oInRaceWorld.m_fn_vCommitBuffers(m_oInRaceWorld.m_mapWheelBuffers, m_fClientClock);
        m_oInRaceWorld.m_fn_vCommitBuffers(m_oInRaceWorld.m_mapGlassesBuffers, m_fClientClock);
        if (m_oInRaceWorld.m_poShadowBuffer)
            m_oInRaceWorld.m_poShadowBuffer->m_fn_vCommit(m_fClientClock);
        m_fn_vUpdatePodium(fDt);
        // Leaves out every later step, including the riders' placing and the update of the scene
        // root in step 18.
        return;
    }
    // 5.
    fn_vStep(5);
    // The camera moves before the riders are placed, because step 8 tests their visibility against
    // it.
    m_oCamera.m_fn_vUpdate(fDt);
    // 6.
    fn_vStep(6);
    for (i32x i = 0; i < n; ++i)
        m_oCyclistManager.m_fn_poGetCyclist(i)->m_iHighlight = 0;
    // Highlights stay at zero when the caller wants no markers, as the screenshot does, or when
    // the player has switched them off; step 8 then draws none.
    if (_bMarkers && !m_oInRaceWorld.m_bMarkersSwitch)
    {
        if (m_poUserTeam)
            for (i32x i = 0; i < m_poUserTeam->m_fn_iGetNumCyclists(); ++i)
                if (IRC2_CCyclist *poCyclist = m_poUserTeam->m_fn_poGetCyclist(i))
                    poCyclist->m_iHighlight = 2;
        // This assignment replaces the team's 2, while the active rider's bit below is added. A
        // selected team rider who is also active goes from 2 to 4 to 5, and so gets markers of
        // kinds 0 and 2 but not 1.
        for (IRC2_CCyclist *poCyclist : m_vecSelection)
            poCyclist->m_iHighlight = 4;
        if (poActive)
            poActive->m_iHighlight |= 1;
    }
    // 7.
    fn_vStep(7);
    // All markers start the frame hidden and uncounted; m_fn_vUseMarker shows again just those it
    // hands out. Slots can be null, which fn_vHide accepts.
    for (i32x k = 0; k < 3; ++k)
    {
        m_a3_iMarkersUsed[k] = 0;
        if (NiNode *poKind = m_oInRaceWorld.m_fn_poGetMarker(k))
            for (ui32x ui = 0; ui < poKind->GetSlotCount(); ++ui)
                fn_vHide(poKind->GetAt(ui));
    }
    // 8.
    fn_vStep(8);
    for (i32x i = 0; i < n; ++i)
        m_fn_vPlaceCyclist(m_oCyclistManager.m_fn_poGetCyclist(i), poCamera, fDt, fPreviousTime);
    // 9.
    fn_vStep(9);
    // Runs after all riders are placed and before m_fn_vPoseCyclist reads their detail class.
    // Without a camera there is no eye point and the step is skipped.
    if (poCamera)
    {
        const NiPoint3 &roEye = poCamera->GetWorldTranslate();
        const f32x a3_fEye[3] = {roEye.x, roEye.y, roEye.z};
        m_oCyclistManager.m_fn_vComputeLODs(a3_fEye);
    }
    // 10.
    fn_vStep(10);
    for (i32x i = 0; i < n; ++i)
        m_fn_vPoseCyclist(i, m_oCyclistManager.m_fn_poGetCyclist(i), fDt);
    // 11.
    fn_vStep(11);
    if (RainController *poRain = m_oInRaceWorld.m_fn_poGetRainController())
    {
        poRain->m_fn_vSetParameters(0.02f, 15.0f, m_fRainIntensity);
        if (NiTriShape *poShape = poRain->m_fn_poGetShape())
            poShape->Update(m_fClientClock);
    }
    // 12.
    fn_vStep(12);
    if (s_pfnSetForestCamera)
        s_pfnSetForestCamera(poCamera);
    if (RoadBorderAudienceControler *poAudience = fn_poGetAudienceControler())
        poAudience->fnSetCamera(poCamera);
    // 13.
    fn_vStep(13);
    // A hidden or absent vehicle root skips the vehicles' own update too, not just their shadows.
    NiNode *poVehicles = m_oInRaceWorld.m_fn_spGetVehiclesRoot();
    if (poVehicles && !poVehicles->GetAppCulled())
        for (i32x j = 0; j < m_oInRaceWorld.m_fn_iGetNumVehicles(); ++j)
        {
            IRC2_CVehicule *poVehicle = m_oInRaceWorld.m_fn_poGetVehicle(j);
            poVehicle->m_fn_vUpdate(fDt, m_a4_fPacketTime[eRacePacketId_Position], fPreviousTime, m_fTimeFactor);
            NiAVObject *poModel = poVehicle->m_fn_poGetModel();
            // The shadow is taken after the vehicle's update so that it uses this frame's position
            // and line. It is 1.5 times the scale of a rider's shadow.
            if (poModel && !poModel->GetAppCulled() && m_oInRaceWorld.m_poShadowBuffer)
                m_oInRaceWorld.m_poShadowBuffer->m_fn_vAppend(fn_oRouteTransform(1.5f, poVehicle->m_fPosition, poVehicle->m_fLine, 0.03f));
        }
    // 14.
    fn_vStep(14);
    // Has to follow the last append: wheels and glasses come from step 10, shadows from steps 8
    // and 13.
    m_oInRaceWorld.m_fn_vCommitBuffers(m_oInRaceWorld.m_mapWheelBuffers, m_fClientClock);
    m_oInRaceWorld.m_fn_vCommitBuffers(m_oInRaceWorld.m_mapGlassesBuffers, m_fClientClock);
    if (m_oInRaceWorld.m_poShadowBuffer)
        m_oInRaceWorld.m_poShadowBuffer->m_fn_vCommit(m_fClientClock);
    // 15.
    fn_vStep(15);
    m_oInRaceWorld.m_fn_vPlaceWindSock(poActive, fPreviousTime, m_oWind.m_fX, m_oWind.m_fY);
    // 16.
    fn_vStep(16);
    m_fn_vSortCyclists();
    // 17.
    fn_vStep(17);
    // Comes after step 10, which has by then asked the animation manager for the frames this
    // picture needs.
    m_oInRaceWorld.m_fn_roGetAnimationManager().m_fn_vReleaseUnusedFrames(fDt);
    // 18.
    fn_vStep(18);
    // Last, so that the transforms and visibility set in the steps above are carried through the
    // whole scene. Without the hook or a root nothing is updated.
    if (NiNode *poRoot = s_pfnGetGameRoot ? s_pfnGetGameRoot(m_poGameWorld) : nullptr)
        poRoot->Update(m_fClientClock);
}

// Moves one rider along the route, stores his world transform and decides whether he is drawn. A
// null m_poNode afterwards means not drawn this frame, and m_fn_vPoseCyclist relies on that.
void IRC2_CAbstractRace::m_fn_vPlaceCyclist(IRC2_CCyclist *_poCyclist, NiCamera *_poCamera, f32x _fDt, f32x _fPreviousTime)
{
    // 1. and 2.
    _poCyclist->m_fStatusTimer -= _fDt;
    _poCyclist->m_fn_vUpdate(_fDt, m_a4_fPacketTime[eRacePacketId_Position], _fPreviousTime, m_fTimeFactor);
    // 3.
    _poCyclist->m_fLeanInput =
        IRC2_CCyclist::s_fn_fSmoothLean(m_poSpline, _poCyclist->m_fPosition, _poCyclist->m_fLine, _poCyclist->m_fLeanInput, _fDt);
    const f32x fLean = IRC2_CCyclist::s_fn_fGetLeanAngle(_poCyclist->m_fSpeed, _poCyclist->m_fLeanInput);
    // 4.
    f32x fShake = 0.0f;
    // A new random height each frame, only where fnIsPaved holds for the rider's position; a draw
    // of 16384 gives 0.015. Elsewhere the shake stays zero.
    if (m_poSpline && m_poSpline->fnIsPaved(_poCyclist->m_fPosition))
        fShake = f32x(Plat_fn_iRand()) / 32768.0f * 0.03f;
    const f32x fSpeed = _poCyclist->m_fSpeed * m_fTimeFactor;
    // The shake fades in with the speed as seen on screen, time factor included: none up to 3,
    // full from 10, linear between. At 6.5 the ramp is 0.5, so a shake of 0.02 lifts the rider
    // from 0.11 to 0.12.
    const f32x fRamp = fSpeed <= 3.0f ? 0.0f : fSpeed >= 10.0f ? 1.0f : (fSpeed - 3.0f) / 7.0f;
    const f32x fHeight = 0.11f + fRamp * fShake;
    // 5.
    NiPoint3 oPoint;
    NiMatrix3 oRotation;
    IRC2_CWorld::s_fn_vGetSplineTransform(1.0f, oPoint, oRotation, _poCyclist->m_fPosition, _poCyclist->m_fLine, fHeight, fLean);
    // Stored for every rider, before the visibility test can end the method, because
    // m_fn_vSelectCyclistsInWindow reads the position of riders who are not drawn as well.
    _poCyclist->m_a3_fWorldPosition[0] = oPoint.x;
    _poCyclist->m_a3_fWorldPosition[1] = oPoint.y;
    _poCyclist->m_a3_fWorldPosition[2] = oPoint.z;
    for (ui32x r = 0; r < 3; ++r)
        for (ui32x c = 0; c < 3; ++c)
            _poCyclist->m_a9_fWorldRotation[r * 3 + c] = oRotation.GetEntry(r, c);
    // 6.
    m_fn_vUpdateEffort(_poCyclist, IRC2_CWorld::s_fn_fGetHalfSlope(_poCyclist->m_fPosition));
    m_fn_vUpdateStyle(_poCyclist, _poCyclist->m_fValueA);
    // 7.
    NiNode *poNode = nullptr;
    // No camera, a waiting action or a position out of view each leave poNode null. The node is
    // only fetched for riders who pass all three tests.
    if (_poCamera && !fn_bIsWaitingAction(_poCyclist->m_iAction) &&
        IRC2_CWorld::s_fn_bIsCyclistVisible(_poCamera, oRotation, oPoint, 0.0f, 1.5f, 1.0f, 1.5f))
        poNode = NiDynamicCast<NiNode>(m_oInRaceWorld.m_fn_spGetCyclistNode(_poCyclist));
    // The rider may be given a different node from last frame's, or none. The old one must be
    // hidden here, before m_poNode loses it, or it would stay visible where it was.
    if (_poCyclist->m_poNode && _poCyclist->m_poNode != poNode)
        fn_vHide(_poCyclist->m_poNode);
    _poCyclist->m_poNode = poNode;
    // Riders who are not drawn stop here and add no shadow or marker.
    if (!poNode)
        return;
    poNode->SetAppCulled(false);
    poNode->Update(_poCyclist->m_fAnimationClock);
    // 8.
    if (m_oInRaceWorld.m_poShadowBuffer)
        m_oInRaceWorld.m_poShadowBuffer->m_fn_vAppend(fn_oRouteTransform(1.0f, _poCyclist->m_fPosition, _poCyclist->m_fLine, 0.03f));
    // Bit k of the highlight asks for marker kind k, so 5 shows kinds 0 and 2.
    for (i32x k = 0; k < 3; ++k)
        if (_poCyclist->m_iHighlight & (1 << k))
        {
            // At 0.05 the marker lies above the shadow at 0.03. Its position comes from the route
            // without lean, but its rotation is the rider's own, lean included.
            const NiTransform oMarker = fn_oRouteTransform(1.0f, _poCyclist->m_fPosition, _poCyclist->m_fLine, 0.05f);
            m_fn_vUseMarker(k, _poCyclist, oMarker.m_Translate, oRotation);
        }
}

// Hands out the next free marker of a kind. The kind's child slots act as a pool, in which the
// slots below m_a3_iMarkersUsed are taken for this frame.
void IRC2_CAbstractRace::m_fn_vUseMarker(i32x _iKind, IRC2_CCyclist *, const NiPoint3 &_roPoint, const NiMatrix3 &_roRotation)
{
    NiNode *poKind = m_oInRaceWorld.m_fn_poGetMarker(_iKind);
    // An empty kind has no marker to copy, so nothing can be shown.
    if (!poKind || poKind->GetChildCount() == 0)
        return;
    i32x &riUsed = m_a3_iMarkersUsed[_iKind];
    // The pool grows only when every marker of the kind is in use this frame.
    if (ui32x(riUsed) >= poKind->GetSlotCount() || !poKind->GetAt(ui32x(riUsed)))
    {
        NiAVObject *poLast = nullptr;
        // Slots may hold null, so the search runs backwards to the last real marker and uses it as
        // the pattern for the clone.
        for (ui32x ui = poKind->GetSlotCount(); ui-- > 0 && !poLast;)
            poLast = poKind->GetAt(ui);
        NiAVObject *poClone = poLast ? NiDynamicCast<NiAVObject>(poLast->Clone()) : nullptr;
        if (!poClone)
            return;
        poClone->RefreshEffects();
        poClone->RefreshProperties();
        // The count rises by one at a time, so this index either fills a hole or is the first slot
        // past the end: with three slots all in use, the clone goes into slot 3.
        poKind->SetAt(ui32x(riUsed), poClone);
    }
    NiAVObject *poMarker = poKind->GetAt(ui32x(riUsed));
    // Counted only once a marker exists; a failed clone returns earlier and leaves the slot free
    // for the next call.
    ++riUsed;
    poMarker->SetAppCulled(false);
    poMarker->SetTranslate(_roPoint);
    poMarker->SetRotate(_roRotation);
    poMarker->Update(m_fClientClock);
}

void IRC2_CAbstractRace::m_fn_vPoseCyclist(i32x _iIndex, IRC2_CCyclist *_poCyclist, f32x _fDt)
{
    // Animation choice and time run on for riders who are not drawn too, so they are at the right
    // moment when they come into view.
    _poCyclist->m_fn_vChooseAnimation();
    _poCyclist->m_fn_vAdvanceAnimationTime(_fDt);
    NiNode *poNode = _poCyclist->m_poNode;
    if (!poNode)
    {
        // With nothing to show, the rider goes straight to the chosen animation; setting current
        // and next alike leaves no change pending.
        _poCyclist->m_fn_vSetCurrentAnimation(_poCyclist->m_iChosenAnimation);
        _poCyclist->m_iNextAnimation = _poCyclist->m_iChosenAnimation;
        return;
    }
    // 1.
    NiTransform oM;
    oM.m_Rotate = fn_oGetRotation(_poCyclist);
    oM.m_Translate = fn_oGetPosition(_poCyclist);
    // Uses the transform m_fn_vPlaceCyclist stored in this same frame, so placing must come first.
    poNode->SetTranslate(oM.m_Translate);
    poNode->SetRotate(oM.m_Rotate);
    // 2. A transform the frame does not give keeps its mark (a negative scale).
    NiTransform a3_oParts[3];
    for (NiTransform &roPart : a3_oParts)
        roPart.m_fScale = -1.0f;
    // Fills the rider's mesh, taken from the node's first child, and the part transforms: entries
    // 0 and 1 are the wheels, entry 2 the glasses. They are relative to the rider, hence the
    // products with oM below.
    m_oInRaceWorld.m_fn_roGetAnimationManager().m_fn_vSetCyclistFrame(_iIndex, _poCyclist, NiDynamicCast<NiTriShape>(poNode->GetAt(0)),
                                                                      a3_oParts);
    auto fn_bPresent = [](const NiTransform &_roPart) { return _roPart.m_fScale >= 0.0f; };
    // 3.
    NiNode *poWheels = m_oInRaceWorld.m_fn_spGetWheelRoot();
    // Detail class 2 gets no wheels, and the pair is appended only if the frame gives both.
    if (_poCyclist->m_iDetailClass != 2 && poWheels && !poWheels->GetAppCulled() && fn_bPresent(a3_oParts[0]) && fn_bPresent(a3_oParts[1]))
        m_oInRaceWorld.m_fn_vAppendWheels(_poCyclist, oM * a3_oParts[0], oM * a3_oParts[1]);
    // 4.
    NiNode *poGlasses = m_oInRaceWorld.m_fn_spGetGlassesRoot();
    if (_poCyclist->m_iGlassesKey > 0 && poGlasses && !poGlasses->GetAppCulled() && fn_bPresent(a3_oParts[2]))
    {
        auto itBuffer = m_oInRaceWorld.m_mapGlassesBuffers.find(_poCyclist->m_iGlassesKey);
        // A glasses key without a buffer is passed over, and the rider is drawn without glasses.
        if (itBuffer != m_oInRaceWorld.m_mapGlassesBuffers.end() && itBuffer->second)
            itBuffer->second->m_fn_vAppend(oM * a3_oParts[2]);
    }
    // 5.
    poNode->Update(_poCyclist->m_fAnimationClock);
}

// ---------------------------------------------------------------- keys and screenshot

i32x IRC2_CAbstractRace::m_fn_iOnKeyUp(i32x _iKey)
{
    // Each release flips a switch, so the state lasts until the next one. A set m_bMarkersSwitch
    // turns off the highlights in step 6 of m_fn_vUpdate. Other keys do nothing, and the result is
    // 0 either way.
    if (_iKey == 9)
        m_oInRaceWorld.m_bNamesSwitch = !m_oInRaceWorld.m_bNamesSwitch;
    else if (_iKey == 222)
        m_oInRaceWorld.m_bMarkersSwitch = !m_oInRaceWorld.m_bMarkersSwitch;
    return 0;
}

// Only notes the request; m_fn_iPreRenderTick takes the picture on its next call. A second request
// before then replaces the first. The three numbers are the eye's offsets from the road's centre
// at the leader, the first along the road and the third upwards.
void IRC2_CAbstractRace::m_fn_vRequestScreenShot(f32x _fA, f32x _fB, f32x _fC, const char *_szFile)
{
    m_a3_fScreenShot[0] = _fA;
    m_a3_fScreenShot[1] = _fB;
    m_a3_fScreenShot[2] = _fC;
    m_oScreenShotFile = _szFile ? _szFile : "";
    m_bScreenShotPending = 1;
}

void IRC2_CAbstractRace::m_fn_vTakeScreenShot()
{
    if (!m_bScreenShotPending)
        return;
    // 1.
    m_bScreenShotPending = 0;
    // The flag is already cleared at this point, so a shot that fails here or further down is
    // dropped and not tried again each frame.
    NiCamera *poCamera = IRC2_CWorld::s_pfnGetCamera ? IRC2_CWorld::s_pfnGetCamera(1) : nullptr;
    if (!poCamera)
    {
        Log::m_fn_poPrint("[client] screenshot '%s' not taken: no camera for viewport 1\n", m_oScreenShotFile.c_str());
        return;
    }
    // 2.
    IRC2_CCyclist *poLeader = m_oCyclistManager.m_poFirstInRoadOrder;
    const f32x fLeader = poLeader ? poLeader->m_fPosition : 0.0f;
    // These values serve when there is no spline: the centre is then the origin and the road runs
    // along x. Without a leader the route's position 0 is used.
    NiPoint3 oRight(0, 0, 0), oLeft(0, 0, 0), oRightTangent(1, 0, 0), oLeftTangent(1, 0, 0);
    if (m_poSpline)
    {
        m_poSpline->fnGetPositions(fLeader, &oRight, &oLeft);
        m_poSpline->fnGetDirections(fLeader, &oRightTangent, &oLeftTangent);
    }
    const NiPoint3 oC = (oRight + oLeft) * 0.5f;
    NiPoint3 oD = (oRightTangent + oLeftTangent) * 0.5f;
    oD.Unitize();
    NiPoint3 oS(oD.y, oD.x, 0.0f);
    oS.Unitize();
    const NiPoint3 oU(0.0f, 0.0f, 1.0f);
    // 3.
    const NiPoint3 oEye = oC + oD * m_a3_fScreenShot[0] + oS * m_a3_fScreenShot[1] + oU * m_a3_fScreenShot[2];
    // The camera has to stand in place before the update below, which culls riders against it.
    // That update gets a step of 0, so race time and client clock do not move, and 0 for the
    // markers, which keeps highlights out of the picture.
    IRC2_CCamera::s_fn_vLookAt(poCamera, oEye, oC, 0.0f);
    // 4.
    m_fn_vUpdate(0.0f, poCamera, nullptr, 0);
    // 5.
    DBS_CDatabase *poDatabase = RegFire0(GetGameManagerDB);
    ZV_ASSERT(poDatabase, "Aucune DB");
    if (!poDatabase)
        return;
    // 6.
    const std::string oFile = m_oScreenShotFile;
    // Without the hook the result is 0, and the database is told that no picture was saved.
    const i32x iSaved = s_pfnTakeJournalScreenShot ? s_pfnTakeJournalScreenShot(poCamera, oFile.c_str()) : 0;
    // 7.
    const i32x iColumn = oFile.find("start") != std::string::npos ? 0x3618 : 0x3617;
    DBS_CTable *poTable = poDatabase->GetTable(0x36FF);
    // The table must have the column, looked up by the id's low byte (0x18 for 0x3618), and at
    // least one row, because the result is written to row 0.
    if (poTable && poTable->HasColumnId(iColumn & 0xFF) && DBS_CAccessor(poDatabase, 0x3600).GetNumRows() > 0)
        DBS_CAccessor(poDatabase, iColumn).iSet(EROW_Index, 0, iSaved ? 1 : 0);
}

// ---------------------------------------------------------------- selection

void IRC2_CAbstractRace::m_fn_vSelect(IRC2_CCyclist *_poCyclist)
{
    // Keeps the selection free of nulls and duplicates, so code that walks it can use each pointer
    // directly. New riders go to the end.
    if (_poCyclist && std::find(m_vecSelection.begin(), m_vecSelection.end(), _poCyclist) == m_vecSelection.end())
        m_vecSelection.push_back(_poCyclist);
}

i32x IRC2_CAbstractRace::m_fn_iHighlightCyclist(i32x _iX, i32x _iY)
{
    const i32x iPicked = m_oInRaceWorld.m_fn_iPickCyclist(0, _iX, _iY);
    // Records what is under the pointer, including a negative index for no rider, and leaves
    // camera and selection alone.
    m_oInRaceWorld.m_iPickedCyclist = iPicked;
    return iPicked;
}

i32x IRC2_CAbstractRace::m_fn_iPickCyclist(i32x _iX, i32x _iY)
{
    const i32x iPicked = m_oInRaceWorld.m_fn_iPickCyclist(0, _iX, _iY);
    IRC2_CCyclist *poCyclist = iPicked >= 0 ? m_oCyclistManager.m_fn_poGetCyclist(iPicked) : nullptr;
    // A miss changes nothing. Any rider hit takes the camera and empties the selection, but only
    // one of the user's team is then selected.
    if (poCyclist)
    {
        m_vecSelection.clear();
        m_oCamera.m_poTarget = poCyclist;
        if (m_poUserTeam && poCyclist->m_poTeam == m_poUserTeam)
            m_fn_vSelect(poCyclist);
    }
    return iPicked;
}

void IRC2_CAbstractRace::m_fn_vSelectCyclistsInWindow(i32x _iX1, i32x _iY1, i32x _iX2, i32x _iY2)
{
    if (!m_poUserTeam)
        return;
    // Cleared before the search, so a window that catches nobody leaves the selection empty.
    m_vecSelection.clear();
    for (i32x i = 0; i < m_poUserTeam->m_fn_iGetNumCyclists(); ++i)
    {
        IRC2_CCyclist *poCyclist = m_poUserTeam->m_fn_poGetCyclist(i);
        // Tests the single point stored when the rider was last placed, not his whole figure.
        if (poCyclist && IRC2_CWorld::s_fn_bIsInScreenRect(0, fn_oGetPosition(poCyclist), f32x(_iX1), f32x(_iY1), f32x(_iX2), f32x(_iY2)))
            m_fn_vSelect(poCyclist);
    }
}

// Packs the selection into bits by index in the team: riders 0 and 3 give 1 + 8 = 9.
// m_fn_vSetSelectionBitField reads the same layout.
i32x IRC2_CAbstractRace::m_fn_iGetSelectionBitField() const
{
    ui32x uiBits = 0;
    for (const IRC2_CCyclist *poCyclist : m_vecSelection)
    {
        // A rider outside his team's nine places has no bit (a shift by -1 is undefined).
        const i32x iIndex = poCyclist->m_fn_iGetIndexInTeam();
        if (iIndex >= 0 && iIndex < 32)
            uiBits |= 1u << iIndex;
    }
    return i32x(uiBits);
}

void IRC2_CAbstractRace::m_fn_vSetSelectionBitField(i32x _iBits)
{
    if (!m_poUserTeam)
        return;
    // The bits replace the old selection: 9 selects riders 0 and 3, and 0 selects nobody. A null
    // from the team's lookup is dropped by m_fn_vSelect.
    m_vecSelection.clear();
    // A bit past the team's riders selects nobody (the team's lookup would clamp it to its last).
    for (i32x i = 0; i <= 8 && i < m_poUserTeam->m_fn_iGetNumCyclists(); ++i)
        if (_iBits & (1 << i))
            m_fn_vSelect(m_poUserTeam->m_fn_poGetCyclist(i));
}

f32x IRC2_CAbstractRace::s_fn_fGetZBufferDepth(const NiCamera *_poCamera, const NiPoint3 &_roPoint)
{
    if (!_poCamera)
        return 0.0f;
    const f32x(*a4x4)[4] = _poCamera->GetWorldToCameraMatrix();
    // The matrix's third row gives the depth and its fourth the divisor: a depth of 5 with fW of
    // 10 gives 0.5. A zero fW skips the division, and the clamp keeps points outside the depth
    // range at 0 or 1.
    f32x fDepth = a4x4[2][0] * _roPoint.x + a4x4[2][1] * _roPoint.y + a4x4[2][2] * _roPoint.z + a4x4[2][3];
    const f32x fW = a4x4[3][0] * _roPoint.x + a4x4[3][1] * _roPoint.y + a4x4[3][2] * _roPoint.z + a4x4[3][3];
    if (fW != 0.0f)
        fDepth /= fW;
    return std::clamp(fDepth, 0.0f, 1.0f);
}
