// The race client's script library: the 109 natives in their groups, the status table of
// "IRC_GetCyclistAction", and their binding on the script parser.
#include "inraceclient/InRaceClient_Library.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Database.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceclient/IRC2_Sound.h"
#include "net/Net_Argument.h"
#include "stagebuilder/Spline.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_NativeArgs.h"
#include "virtualmachine/VM_Parser.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// ---------------------------------------------------------------- what every native uses

InRaceClient_ILibraryOwner *fn_poOwner(void *_pLibrary)
{
    // The pointer is the library itself, as handed over by the constructor's binding and by
    // m_fn_bCall. The cast is right only while both keep passing an InRaceClient_Library.
    const InRaceClient_Library *poLibrary = static_cast<const InRaceClient_Library *>(_pLibrary);
    return poLibrary ? poLibrary->m_fn_poGetOwner() : nullptr;
}

void fn_vInt(Net_CArgument *_poResult, i32x _iValue)
{
    // A null result means the caller wants no value; the native still does its work.
    if (_poResult)
        _poResult->Set_i32Value(_iValue);
}

void fn_vFloat(Net_CArgument *_poResult, f32x _fValue)
{
    if (_poResult)
        _poResult->Set_f32Value(_fValue);
}

void fn_vText(Net_CArgument *_poResult, const char *_szText)
{
    // A null text is stored as an empty one, so scripts do not have to tell the two apart.
    if (_poResult)
        _poResult->Set_szValue(_szText ? _szText : "");
}

// A float handed to the scripts as an integer: truncated, 0 when it is not a number or does not
// fit 32 bits (a rider's state or a database cell may hold anything).
i32x fn_iTruncate(f32x _fValue)
{
    // Converting an out-of-range float to an integer is undefined in C++, so the tests come before
    // the cast. For example 71.9 gives 71, -3.7 gives -3 and 3000000000 gives 0.
    if (!std::isfinite(_fValue) || _fValue >= 2147483648.0f || _fValue <= -2147483649.0f)
        return 0;
    return i32x(_fValue);
}

DBS_CDatabase *fn_poClientDatabase()
{
    // The database is asked for through the signal at each use and not kept, so a change of
    // database is picked up by the next call.
    return RegFire0(GetClientDB);
}

i32x fn_iPreRaceIndex(const IRC2_CCyclist *_poCyclist)
{
    // Turns a rider into the index the scripts work with, by reading the client database under the
    // rider's key. Null gives 0, so callers can pass on the result of a failed lookup directly.
    return _poCyclist ? IRC2_fn_iGetClientInt(fn_poClientDatabase(), _poCyclist->m_iKey, 0x112F) : 0;
}

i32x fn_iTeamPreRaceIndex(const IRC2_CTeam *_poTeam)
{
    // The team counterpart of fn_iPreRaceIndex, with the same 0 for null.
    return _poTeam ? IRC2_fn_iGetClientInt(fn_poClientDatabase(), _poTeam->m_iKey, 0x2D3C) : 0;
}

IRC2_CCyclist *fn_poCyclist(IRC2_CAbstractRace *_poRace, i32x _iIndex)
{
    // Every native that asks about one rider goes through this lookup, and treats null as an index
    // that names nobody.
    return _poRace ? _poRace->m_fn_poGetCyclist(_iIndex) : nullptr;
}

IRC2_CTeam *fn_poTeam(IRC2_CAbstractRace *_poRace, i32x _iIndex)
{
    // The race must not be null here, unlike in fn_poCyclist; callers have already passed the test
    // in IRC_RACE. An index below 0 or past the last team gives null.
    const std::vector<IRC2_CTeam *> &rvecTeams = _poRace->m_fn_roGetTeams();
    return _iIndex >= 0 && _iIndex < i32x(rvecTeams.size()) ? rvecTeams[size_t(_iIndex)] : nullptr;
}

// Only the groups in use: an index from a script never creates groups up to it.
IRC2_CGroup *fn_poGroup(IRC2_CAbstractRace *_poRace, i32x _iIndex)
{
    IRC2_CCyclistManager &roManager = _poRace->m_fn_roGetCyclistManager();
    return _iIndex >= 0 && _iIndex < roManager.m_fn_iGetNumGroups() ? roManager.m_fn_poGetGroup(_iIndex) : nullptr;
}

IRC2_CCyclist *fn_poFirstOfGroup(IRC2_CAbstractRace *_poRace, i32x _iIndex)
{
    IRC2_CGroup *poGroup = fn_poGroup(_poRace, _iIndex);
    // The front entry stands for the whole group in the time, altitude and route natives. An
    // unknown group and an empty one both give null.
    return poGroup && !poGroup->m_vecCyclists.empty() ? poGroup->m_vecCyclists.front() : nullptr;
}

IRC2_CCyclist *fn_poActive(IRC2_CAbstractRace *_poRace)
{
    // The active rider is whoever the race camera targets, so changing the active rider and moving
    // the camera are one and the same assignment.
    return _poRace->m_oCamera.m_poTarget;
}

CSpline *fn_poSpline(void *_pLibrary, IRC2_CAbstractRace *_poRace)
{
    // The owner's spline is preferred and the race's own is the fallback. Both may be missing, so
    // callers test the result.
    InRaceClient_ILibraryOwner *poOwner = fn_poOwner(_pLibrary);
    CSpline *poSpline = poOwner ? poOwner->m_fn_poGetRaceSpline() : nullptr;
    return poSpline ? poSpline : (_poRace ? _poRace->m_fn_poGetSpline() : nullptr);
}

NiCamera *fn_poViewportCamera(i32x _iViewport)
{
    // Cameras come from a function pointer set on the world class. While it is unset no viewport
    // has a camera, and the viewport natives return early.
    return IRC2_CWorld::s_pfnGetCamera ? IRC2_CWorld::s_pfnGetCamera(_iViewport) : nullptr;
}

NiPoint3 fn_oReferencePoint(const IRC2_CCyclist *_poCyclist)
{
    // The point lies 1.5 above the rider's world position on the third axis. The screen position
    // and the depth natives share it, so both speak of the same spot.
    return NiPoint3(_poCyclist->m_a3_fWorldPosition[0], _poCyclist->m_a3_fWorldPosition[1], _poCyclist->m_a3_fWorldPosition[2] + 1.5f);
}

// Gives a native its arguments under the name "a". Natives that take none write (void)a to keep
// the compiler quiet.
#define IRC_ARGS                                                                                                       \
    (void)_poMemory;                                                                                                   \
    const VM_SNativeArgs a{_uiNumArgs, _poArgs}
// The last statement has no semicolon, so the macro must be used as IRC_OWNER; with one. A missing
// owner ends the native before it writes any result.
#define IRC_OWNER                                                                                                      \
    IRC_ARGS;                                                                                                          \
    InRaceClient_ILibraryOwner *poOwner = fn_poOwner(_pOwner);                                                         \
    if (!poOwner)                                                                                                      \
    return 0
// Adds poRace to what IRC_OWNER declares. Without a running race the native returns at once and
// leaves its result as the caller passed it.
#define IRC_RACE                                                                                                       \
    IRC_OWNER;                                                                                                         \
    IRC2_CAbstractRace *poRace = poOwner->m_fn_poGetInRaceClient();                                                    \
    if (!poRace)                                                                                                       \
    return 0
// A rider's question: 0 (in the function's own type) when the index names nobody.
#define IRC_CYCLIST(zero)                                                                                              \
    IRC_RACE;                                                                                                          \
    IRC2_CCyclist *poCyclist = fn_poCyclist(poRace, a.I(0));                                                           \
    if (!poCyclist)                                                                                                    \
    {                                                                                                                  \
        zero;                                                                                                          \
        return 0;                                                                                                      \
    }
// The macro chosen must agree with the result type given in the table, because it decides whether
// an unknown rider is answered with an integer, a float or a text. Without a race none of the
// three writes anything.
#define IRC_INT_CYCLIST IRC_CYCLIST(fn_vInt(_poResult, 0))
#define IRC_FLOAT_CYCLIST IRC_CYCLIST(fn_vFloat(_poResult, 0.0f))
#define IRC_TEXT_CYCLIST IRC_CYCLIST(fn_vText(_poResult, ""))

// ---------------------------------------------------------------- lifecycle and podium

VM_NATIVE(IRC_fn_iRunInRaceClient)
{
    (void)_poResult;
    IRC_OWNER;
    (void)a;
    poOwner->m_fn_vRunInRaceClient();
    return 0;
}

VM_NATIVE(IRC_fn_iStopInRaceClient)
{
    (void)_poResult;
    IRC_OWNER;
    (void)a;
    poOwner->m_fn_vStopInRaceClient();
    return 0;
}

VM_NATIVE(IRC_fn_iIsClientRunning)
{
    IRC_OWNER;
    (void)a;
    // IRC_OWNER is used instead of IRC_RACE because a missing race is itself the answer here and
    // must be written as 0.
    fn_vInt(_poResult, poOwner->m_fn_poGetInRaceClient() ? 1 : 0);
    return 0;
}

VM_NATIVE(IRC_fn_iShowPodium)
{
    (void)_poResult;
    IRC_RACE;
    (void)a;
    poRace->m_fn_vShowPodium();
    return 0;
}

VM_NATIVE(IRC_fn_iPodiumSetCyclist)
{
    (void)_poResult;
    IRC_RACE;
    poRace->m_fn_vPodiumSetCyclist(a.I(0), a.I(1));
    return 0;
}

VM_NATIVE(IRC_fn_iStartHandshake)
{
    IRC_RACE;
    // The two texts are arguments 0 and 2; argument 1 is not read.
    poRace->m_fn_vStartHandshake(a.S(0), a.S(2));
    fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(IRC_fn_iGetMSSpeed)
{
    IRC_RACE;
    (void)a;
    fn_vFloat(_poResult, poRace->m_fn_fGetTimeFactor());
    return 0;
}

VM_NATIVE(IRC_fn_iGetDisplayNames)
{
    IRC_RACE;
    (void)a;
    // The switch works in reverse: when it is set, scripts are told 0.
    fn_vInt(_poResult, poRace->m_fn_roGetWorld().m_bNamesSwitch ? 0 : 1);
    return 0;
}

// ---------------------------------------------------------------- selection and navigation

VM_NATIVE(IRC_fn_iHighlightCyclist)
{
    // Argument 0 is not read; the values passed on are arguments 1 and 2.
    IRC_RACE;
    fn_vInt(_poResult, poRace->m_fn_iHighlightCyclist(a.I(1), a.I(2)));
    return 0;
}

VM_NATIVE(IRC_fn_iPickCyclist)
{
    IRC_RACE;
    // Any result from 0 up counts as a hit, 0 included, and scripts see just 1 or 0.
    fn_vInt(_poResult, poRace->m_fn_iPickCyclist(a.I(1), a.I(2)) >= 0 ? 1 : 0);
    return 0;
}

VM_NATIVE(IRC_fn_iSelectCyclistInWindow)
{
    (void)_poResult;
    IRC_RACE;
    // The two corners may come in any order, as when a window is dragged up and to the left.
    // Corners (300, 200) and (100, 50) are passed on as 100, 50, 300, 200.
    const i32x iX1 = a.I(1), iY1 = a.I(2), iX2 = a.I(3), iY2 = a.I(4);
    poRace->m_fn_vSelectCyclistsInWindow(std::min(iX1, iX2), std::min(iY1, iY2), std::max(iX1, iX2), std::max(iY1, iY2));
    return 0;
}

VM_NATIVE(IRC_fn_iGetSelectionBitField)
{
    IRC_RACE;
    (void)a;
    fn_vInt(_poResult, poRace->m_fn_iGetSelectionBitField());
    return 0;
}

VM_NATIVE(IRC_fn_iSetSelectionBitField)
{
    (void)_poResult;
    IRC_RACE;
    poRace->m_fn_vSetSelectionBitField(a.I(0));
    return 0;
}

VM_NATIVE(IRC_fn_iSetUserTeam)
{
    (void)_poResult;
    IRC_RACE;
    // An index that names no team is passed on as null, whereas IRC_SetActiveCyclist ignores an
    // unknown index.
    poRace->m_fn_vSetUserTeam(fn_poTeam(poRace, a.I(0)));
    return 0;
}

VM_NATIVE(IRC_fn_iSetActiveCyclist)
{
    (void)_poResult;
    IRC_RACE;
    // An unknown index leaves the camera on its present rider.
    if (IRC2_CCyclist *poCyclist = fn_poCyclist(poRace, a.I(0)))
        poRace->m_oCamera.m_poTarget = poCyclist;
    return 0;
}

VM_NATIVE(IRC_fn_iGoToNextCyclist)
{
    (void)_poResult;
    IRC_RACE;
    (void)a;
    IRC2_CCyclist *poActive = fn_poActive(poRace);
    // At the end of the road order there is no next rider and the camera stays where it is; it
    // does not wrap round to the other end.
    if (poActive && poActive->m_poNextInRoadOrder)
        poRace->m_oCamera.m_poTarget = poActive->m_poNextInRoadOrder;
    return 0;
}

VM_NATIVE(IRC_fn_iGoToPreviousCyclist)
{
    (void)_poResult;
    IRC_RACE;
    (void)a;
    IRC2_CCyclist *poActive = fn_poActive(poRace);
    if (poActive && poActive->m_poPreviousInRoadOrder)
        poRace->m_oCamera.m_poTarget = poActive->m_poPreviousInRoadOrder;
    return 0;
}

// The team variants walk the road order the other way round, restricted to one team.
void fn_vGoInTeam(IRC2_CAbstractRace *_poRace, i32x _iTeam, bool _bAhead)
{
    // Both the team and an active rider are needed: the active rider is where the walk starts, and
    // need not belong to the team.
    IRC2_CTeam *poTeam = fn_poTeam(_poRace, _iTeam);
    IRC2_CCyclist *poActive = fn_poActive(_poRace);
    if (!poTeam || !poActive)
        return;
    // The links form a list, but a broken one must not hold the script for ever.
    i32x iSteps = _poRace->m_fn_iGetNumCyclists();
    // The walk starts at the neighbour, so the active rider is not found as his own successor. If
    // no rider of the team lies in that direction, the camera keeps its target.
    for (IRC2_CCyclist *po = _bAhead ? poActive->m_poPreviousInRoadOrder : poActive->m_poNextInRoadOrder; po && iSteps-- > 0;
         po = _bAhead ? po->m_poPreviousInRoadOrder : po->m_poNextInRoadOrder)
        if (po->m_poTeam == poTeam)
        {
            _poRace->m_oCamera.m_poTarget = po;
            return;
        }
}

VM_NATIVE(IRC_fn_iGoToNextCyclistInTeam)
{
    (void)_poResult;
    IRC_RACE;
    fn_vGoInTeam(poRace, a.I(0), true);
    return 0;
}

VM_NATIVE(IRC_fn_iGoToPreviousCyclistInTeam)
{
    (void)_poResult;
    IRC_RACE;
    fn_vGoInTeam(poRace, a.I(0), false);
    return 0;
}

// ---------------------------------------------------------------- riders, teams and indexes

VM_NATIVE(IRC_fn_iGetNbCyclists)
{
    IRC_RACE;
    (void)a;
    fn_vInt(_poResult, poRace->m_fn_iGetNumCyclists());
    return 0;
}

VM_NATIVE(IRC_fn_iGetActiveCyclistIndex)
{
    IRC_RACE;
    (void)a;
    // Scripts get the pre-race index from the database, not the rider's key, and 0 when the camera
    // has no target.
    fn_vInt(_poResult, fn_iPreRaceIndex(fn_poActive(poRace)));
    return 0;
}

VM_NATIVE(IRC_fn_iGetCyclistIDFromIndex)
{
    IRC_INT_CYCLIST;
    // The result is the rider's database key, which is not the same number as the index passed in.
    fn_vInt(_poResult, poCyclist->m_iKey);
    return 0;
}

VM_NATIVE(IRC_fn_iGetTeamNumCyclists)
{
    IRC_RACE;
    const i32x iIndex = a.I(0);
    // The assertion covers only negative indexes. One past the last team passes it and is answered
    // with 0 riders below.
    ZV_ASSERT(iIndex>=0, fn_szFormat("IRC_GetTeamNumCyclists wronf paramater, Index = %d", iIndex));
    IRC2_CTeam *poTeam = fn_poTeam(poRace, iIndex);
    fn_vInt(_poResult, poTeam ? poTeam->m_fn_iGetNumCyclists() : 0);
    return 0;
}

VM_NATIVE(IRC_fn_iGetTeamIdFromIndex)
{
    IRC_RACE;
    IRC2_CTeam *poTeam = fn_poTeam(poRace, a.I(0));
    fn_vInt(_poResult, poTeam ? poTeam->m_iKey : 0);
    return 0;
}

VM_NATIVE(IRC_fn_iGetCyclistIndexFromTeamAndIndexInTeam)
{
    IRC_RACE;
    IRC2_CTeam *poTeam = fn_poTeam(poRace, a.I(0));
    // The position within the team is not checked here: if m_fn_poGetCyclist returns null,
    // fn_iPreRaceIndex turns it into 0.
    fn_vInt(_poResult, poTeam ? fn_iPreRaceIndex(poTeam->m_fn_poGetCyclist(a.I(1))) : 0);
    return 0;
}

VM_NATIVE(IRC_fn_iGetCyclistTeamIndexFromIndex)
{
    IRC_INT_CYCLIST;
    // A rider without a team gives 0, through the null test in fn_iTeamPreRaceIndex.
    fn_vInt(_poResult, fn_iTeamPreRaceIndex(poCyclist->m_poTeam));
    return 0;
}

VM_NATIVE(IRC_fn_iGetCyclistIndexInTeam)
{
    IRC_INT_CYCLIST;
    fn_vInt(_poResult, poCyclist->m_fn_iGetIndexInTeam());
    return 0;
}

VM_NATIVE(IRC_fn_iGetInTeamSortedCyclistIndexInTeam)
{
    IRC_RACE;
    IRC2_CTeam *poTeam = fn_poTeam(poRace, a.I(0));
    fn_vInt(_poResult, poTeam ? poTeam->m_fn_iGetRoadOrderEntry(a.I(1)) : 0);
    return 0;
}

VM_NATIVE(IRC_fn_iGetCyclistFirstName)
{
    IRC_TEXT_CYCLIST;
    fn_vText(_poResult, poCyclist->m_oFirstName.c_str());
    return 0;
}

VM_NATIVE(IRC_fn_iGetCyclistName)
{
    IRC_TEXT_CYCLIST;
    fn_vText(_poResult, poCyclist->m_oLastName.c_str());
    return 0;
}

VM_NATIVE(IRC_fn_iGetCyclistTeamName)
{
    IRC_TEXT_CYCLIST;
    // A rider may have no team, and is then answered with an empty text just like an unknown
    // rider.
    fn_vText(_poResult, poCyclist->m_poTeam ? poCyclist->m_poTeam->m_oName.c_str() : "");
    return 0;
}

VM_NATIVE(IRC_fn_iGetCyclistTeamNameAbbreviation)
{
    IRC_TEXT_CYCLIST;
    fn_vText(_poResult, poCyclist->m_poTeam ? poCyclist->m_poTeam->m_oAbbreviation.c_str() : "");
    return 0;
}

// ---------------------------------------------------------------- viewports

VM_NATIVE(IRC_fn_iSetViewPort)
{
    (void)_poResult;
    IRC_RACE;
    (void)poRace;
    NiCamera *poCamera = fn_poViewportCamera(a.I(0));
    const f32x fX = a.F(1), fY = a.F(2), fWidth = a.F(3), fHeight = a.F(4);
    // An empty or inverted rectangle (or one that is not a number) would divide by zero below.
    if (!poCamera || !(fWidth > 0.0f) || !(fHeight > 0.0f) || !std::isfinite(fX) || !std::isfinite(fY) ||
        !std::isfinite(fWidth) || !std::isfinite(fHeight))
        return 0;
    // Scripts measure in a 1024 by 768 screen with y going down, while the renderer's rectangle
    // runs from 0 to 1 with y going up. A window at (256, 192) of 512 by 384 becomes left 0.25,
    // right 0.75, top 0.75, bottom 0.25.
    NiRendererRect oPort;
    oPort.m_fLeft = fX / 1024.0f;
    oPort.m_fRight = (fX + fWidth) / 1024.0f;
    oPort.m_fTop = (768.0f - fY) / 768.0f;
    oPort.m_fBottom = (768.0f - fY - fHeight) / 768.0f;
    poCamera->SetViewPort(oPort);
    // This is a reference into the camera, but the new frustum is fully built from its near and
    // far distances before SetViewVolume replaces the old one.
    const NiFrustum &roOld = poCamera->GetViewVolume();
    // The view is always 1 wide, from -0.5 to 0.5, and its height follows the window's shape so
    // that nothing is stretched. For 512 by 384 the half height is 0.5 * 384 / 512 = 0.375.
    const f32x fHalf = 0.5f * fHeight / fWidth;
    poCamera->SetViewVolume(NiFrustum(-0.5f, 0.5f, fHalf, -fHalf, roOld.m_fNear, roOld.m_fFar, false));
    return 0;
}

// Where the rider's reference point falls in the viewport's camera; false when it does not
// project (behind the camera or off the screen).
bool fn_bProject(IRC2_CCyclist *_poCyclist, NiCamera *_poCamera, f32x &_rfX, f32x &_rfY)
{
    // Both pointers must be valid. The position natives guarantee this by returning early for an
    // unknown rider or a missing camera.
    return _poCamera->WorldToScreenPoint(fn_oReferencePoint(_poCyclist), _rfX, _rfY);
}

// A point that does not project gives -1: outside the viewport for any script that checks.
VM_NATIVE(IRC_fn_iGetCyclistPosXInViewport)
{
    IRC_FLOAT_CYCLIST;
    // There are three outcomes besides a position: an unknown rider gives 0, a missing camera
    // leaves the result unwritten, and a point that does not project gives -1.
    NiCamera *poCamera = fn_poViewportCamera(a.I(1));
    if (!poCamera)
        return 0;
    f32x fX = 0.0f, fY = 0.0f;
    const NiRendererRect &roPort = poCamera->GetPortRect();
    const f32x fWidth = roPort.m_fRight - roPort.m_fLeft;
    // The projection has to come first in the condition, because it fills fX and fY. The screen
    // position is then rescaled to the viewport: with a port from 0.25 to 0.75, an fX of 0.5 gives
    // 0.5, its middle.
    fn_vFloat(_poResult, fn_bProject(poCyclist, poCamera, fX, fY) && fWidth != 0.0f ? (fX - roPort.m_fLeft) / fWidth : -1.0f);
    return 0;
}

VM_NATIVE(IRC_fn_iGetCyclistPosYInViewport)
{
    IRC_FLOAT_CYCLIST;
    NiCamera *poCamera = fn_poViewportCamera(a.I(1));
    if (!poCamera)
        return 0;
    f32x fX = 0.0f, fY = 0.0f;
    const NiRendererRect &roPort = poCamera->GetPortRect();
    const f32x fHeight = roPort.m_fTop - roPort.m_fBottom;
    // Same rescaling as for X, then flipped so that 0 is the top edge. With the port from 0.25 to
    // 0.75, an fY of 0.65 gives 1 - 0.4 / 0.5 = 0.2.
    fn_vFloat(_poResult, fn_bProject(poCyclist, poCamera, fX, fY) && fHeight != 0.0f ? 1.0f - (fY - roPort.m_fBottom) / fHeight : -1.0f);
    return 0;
}

VM_NATIVE(IRC_fn_iGetCyclistZBufferInViewport)
{
    IRC_FLOAT_CYCLIST;
    NiCamera *poCamera = fn_poViewportCamera(a.I(1));
    if (!poCamera)
        return 0;
    // The depth is taken at the same raised point whose X and Y the two natives above report, so
    // the three values belong together.
    fn_vFloat(_poResult, IRC2_CAbstractRace::s_fn_fGetZBufferDepth(poCamera, fn_oReferencePoint(poCyclist)));
    return 0;
}

VM_NATIVE(IRC_fn_iIsCyclistInViewport)
{
    IRC_INT_CYCLIST;
    // The answer depends only on whether the rider has a scene node; the viewport argument is not
    // read.
    fn_vInt(_poResult, poCyclist->m_poNode ? 1 : 0);
    return 0;
}

// ---------------------------------------------------------------- groups

VM_NATIVE(IRC_fn_iGetNbGroups)
{
    IRC_RACE;
    (void)a;
    fn_vInt(_poResult, poRace->m_fn_roGetCyclistManager().m_fn_iGetNumGroups());
    return 0;
}

VM_NATIVE(IRC_fn_iGetGroupName)
{
    IRC_RACE;
    IRC2_CGroup *poGroup = fn_poGroup(poRace, a.I(0));
    fn_vText(_poResult, poGroup ? poGroup->m_oName.c_str() : "");
    return 0;
}

VM_NATIVE(IRC_fn_iGetGroupNameFromCyclistIndex)
{
    IRC_TEXT_CYCLIST;
    fn_vText(_poResult, poCyclist->m_poGroup ? poCyclist->m_poGroup->m_oName.c_str() : "");
    return 0;
}

VM_NATIVE(IRC_fn_iGetGroupFromCyclistIndex)
{
    IRC_INT_CYCLIST;
    // A rider without a group is answered with 0, the same as an unknown rider.
    fn_vInt(_poResult, poCyclist->m_poGroup ? poCyclist->m_poGroup->m_iIndex : 0);
    return 0;
}

VM_NATIVE(IRC_fn_iGetActiveGroupIndex)
{
    IRC_RACE;
    (void)a;
    IRC2_CCyclist *poActive = fn_poActive(poRace);
    // Two things can be missing, the active rider and his group, and either gives 0.
    fn_vInt(_poResult, poActive && poActive->m_poGroup ? poActive->m_poGroup->m_iIndex : 0);
    return 0;
}

VM_NATIVE(IRC_fn_iGetFirstCyclistPreRaceIndexFromGroup)
{
    IRC_RACE;
    // An unknown or empty group passes null through fn_iPreRaceIndex and comes out as 0.
    fn_vInt(_poResult, fn_iPreRaceIndex(fn_poFirstOfGroup(poRace, a.I(0))));
    return 0;
}

VM_NATIVE(IRC_fn_iGetNbCyclistsInGroup)
{
    IRC_RACE;
    IRC2_CGroup *poGroup = fn_poGroup(poRace, a.I(0));
    fn_vInt(_poResult, poGroup ? i32x(poGroup->m_vecCyclists.size()) : 0);
    return 0;
}

VM_NATIVE(IRC_fn_iGetGroupTimeAdvance)
{
    IRC_RACE;
    const i32x iGroup = a.I(0);
    const i32x iNumGroups = poRace->m_fn_roGetCyclistManager().m_fn_iGetNumGroups();
    IRC2_CCyclist *poFirst = fn_poFirstOfGroup(poRace, iGroup);
    // The group is compared with the one after it, so the last group has no partner and answers 0.
    // With five groups, group 3 is measured against group 4.
    IRC2_CCyclist *poNext = iGroup < iNumGroups - 1 ? fn_poFirstOfGroup(poRace, iGroup + 1) : nullptr;
    f32x fAdvance = 0.0f;
    if (poFirst && poNext)
    {
        // The gap runs from the first rider of this group to the first rider of the next: advances
        // of 12 and 45 give 33. The order of the subtraction relies on later groups having the
        // larger value, which the assertion checks.
        fAdvance = poNext->m_fn_fGetTimeAdvance() - poFirst->m_fn_fGetTimeAdvance();
        ZV_ASSERT(fAdvance>=0.0f, "Bad Time Advance");
    }
    fn_vFloat(_poResult, fAdvance);
    return 0;
}

VM_NATIVE(IRC_fn_iGetGroupSplinePercentageDone)
{
    IRC_RACE;
    IRC2_CCyclist *poFirst = fn_poFirstOfGroup(poRace, a.I(0));
    CSpline *poSpline = fn_poSpline(_pOwner, poRace);
    // The group's place on the route is that of its first rider. Without a rider or a spline the
    // result is 0.
    fn_vFloat(_poResult, poFirst && poSpline ? poSpline->m_fn_fGetPercentageDone(poFirst->m_fPosition) : 0.0f);
    return 0;
}

VM_NATIVE(IRC_fn_iGetAltitudeFromGroup)
{
    IRC_RACE;
    IRC2_CCyclist *poFirst = fn_poFirstOfGroup(poRace, a.I(0));
    CSpline *poSpline = fn_poSpline(_pOwner, poRace);
    fn_vFloat(_poResult, poFirst && poSpline ? poSpline->fnGetAltitude(poFirst->m_fPosition) : 0.0f);
    return 0;
}

// ---------------------------------------------------------------- route, sprints and weather

VM_NATIVE(IRC_fn_iGetNbSprints)
{
    IRC_RACE;
    (void)a;
    fn_vInt(_poResult, poRace->m_fn_roGetSprints().m_fn_iGetNumSprints());
    return 0;
}

VM_NATIVE(IRC_fn_iGetSprintDistance)
{
    IRC_RACE;
    const IRC2_CSprint *poSprint = poRace->m_fn_roGetSprints().m_fn_poGetSprint(a.I(0));
    // The sprint's position is returned as stored; a null sprint gives 0.
    fn_vFloat(_poResult, poSprint ? poSprint->m_fPosition : 0.0f);
    return 0;
}

VM_NATIVE(IRC_fn_iGetStartOfRace)
{
    IRC_RACE;
    (void)a;
    CSpline *poSpline = fn_poSpline(_pOwner, poRace);
    // The first race mark is the start and the last one the end, so a spline with a single mark
    // gives the same value for both. With no marks each native answers 0.
    fn_vFloat(_poResult, poSpline && !poSpline->m_vecRaceMarks.empty() ? poSpline->m_vecRaceMarks.front() : 0.0f);
    return 0;
}

VM_NATIVE(IRC_fn_iGetEndOfRace)
{
    IRC_RACE;
    (void)a;
    CSpline *poSpline = fn_poSpline(_pOwner, poRace);
    fn_vFloat(_poResult, poSpline && !poSpline->m_vecRaceMarks.empty() ? poSpline->m_vecRaceMarks.back() : 0.0f);
    return 0;
}

VM_NATIVE(IRC_fn_iGetWindSpeed)
{
    IRC_RACE;
    (void)a;
    // The vector starts at zero, so the speed is 0 if the race leaves it unset.
    CVector oWind{0.0f, 0.0f, 0.0f};
    poRace->m_fn_vGetWind(oWind);
    // The strength is the length of the wind in X and Y alone; the third component is left out.
    // Components 3 and 4 give 5.
    fn_vFloat(_poResult, std::sqrt(oWind.m_fX * oWind.m_fX + oWind.m_fY * oWind.m_fY));
    return 0;
}

VM_NATIVE(IRC_fn_iGetCyclistSplinePosition)
{
    IRC_FLOAT_CYCLIST;
    fn_vFloat(_poResult, poCyclist->m_fPosition);
    return 0;
}

f32x fn_fHalfSlope(void *_pOwner, IRC2_CAbstractRace *_poRace, const IRC2_CCyclist *_poCyclist)
{
    CSpline *poSpline = fn_poSpline(_pOwner, _poRace);
    // Both spline angle natives report half of the slope the spline gives at the rider's position:
    // a slope of 0.08 comes back as 0.04. Without a spline it is 0.
    return poSpline ? 0.5f * poSpline->fnGetSlope(_poCyclist->m_fPosition) : 0.0f;
}

VM_NATIVE(IRC_fn_iGetCyclistSplineAngle)
{
    IRC_FLOAT_CYCLIST;
    fn_vFloat(_poResult, fn_fHalfSlope(_pOwner, poRace, poCyclist));
    return 0;
}

VM_NATIVE(IRC_fn_iGetActiveCyclistSplineAngle)
{
    IRC_RACE;
    (void)a;
    IRC2_CCyclist *poActive = fn_poActive(poRace);
    fn_vFloat(_poResult, poActive ? fn_fHalfSlope(_pOwner, poRace, poActive) : 0.0f);
    return 0;
}

// ---------------------------------------------------------------- rider state

#define IRC_INT_FIELD(name, expression)                                                                                \
    VM_NATIVE(name)                                                                                                    \
    {                                                                                                                  \
        IRC_INT_CYCLIST;                                                                                               \
        fn_vInt(_poResult, (expression));                                                                              \
        return 0;                                                                                                      \
    }
// The expression is pasted in after the rider lookup, so it may use poCyclist without a null test.
// It must be a float here, and an integer in the macro above.
#define IRC_FLOAT_FIELD(name, expression)                                                                              \
    VM_NATIVE(name)                                                                                                    \
    {                                                                                                                  \
        IRC_FLOAT_CYCLIST;                                                                                             \
        fn_vFloat(_poResult, (expression));                                                                            \
        return 0;                                                                                                      \
    }

// Float state shown as a whole number goes through fn_iTruncate, so it is cut and not rounded: a
// speed of 11 times 3.6 is 39.6 and reads 39. The expressions index fixed slots of the rider's
// arrays, so reordering those arrays changes what each native returns.
IRC_INT_FIELD(IRC_fn_iGetCyclistHRValue, fn_iTruncate(poCyclist->m_fValueA))
IRC_FLOAT_FIELD(IRC_fn_iGetCyclistEnergy, poCyclist->m_a4_fValue[0])
IRC_FLOAT_FIELD(IRC_fn_iGetCyclistBoost, poCyclist->m_a4_fValue[1])
IRC_FLOAT_FIELD(IRC_fn_iGetCyclistDefaillance, poCyclist->m_a4_fValue[2])
IRC_FLOAT_FIELD(IRC_fn_iGetCyclistSprint, poCyclist->m_a4_fValue[3])
IRC_INT_FIELD(IRC_fn_iGetCyclistNumSupplies, poCyclist->m_a7_iFurther[0])
IRC_INT_FIELD(IRC_fn_iGetCyclistHandicap, poCyclist->m_a7_iFurther[1])
IRC_INT_FIELD(IRC_fn_iIsCyclistLeavingRelay, poCyclist->m_a7_iFurther[2])
IRC_INT_FIELD(IRC_fn_iIsCyclistTakingRelay, poCyclist->m_a7_iFurther[3])
IRC_INT_FIELD(IRC_fn_iGetCyclistPlateau, poCyclist->m_a7_iFurther[4])
IRC_INT_FIELD(IRC_fn_iGetCyclistPignon, poCyclist->m_a7_iFurther[5])
IRC_INT_FIELD(IRC_fn_iGetCyclistFrequence, poCyclist->m_a7_iFurther[6])
IRC_INT_FIELD(IRC_fn_iGetCyclistSensation, poCyclist->m_iRole)
IRC_INT_FIELD(IRC_fn_iGetCyclistSpeedValue, fn_iTruncate(poCyclist->m_fSpeed * 3.6f))
IRC_INT_FIELD(IRC_fn_iIsAttackingCyclist, (poCyclist->m_iAction == 12 || poCyclist->m_iAction == 13) && poCyclist->m_iStatus != 5 &&
                                              poCyclist->m_iStatus != 12)
IRC_INT_FIELD(IRC_fn_iGetCyclistCanSprint, poCyclist->m_fn_bCanSprint() ? 1 : 0)
IRC_INT_FIELD(IRC_fn_iGetCyclistCanFollowSprinter, poCyclist->m_fn_bCanFollowSprinter() ? 1 : 0)
IRC_INT_FIELD(IRC_fn_iGetCyclistCanAttack, poCyclist->m_fn_bCanAttack() ? 1 : 0)
IRC_FLOAT_FIELD(IRC_fn_iGetCyclistElapsedTime, poCyclist->m_fn_fGetElapsedTime())

VM_NATIVE(IRC_fn_iIsCyclistRunning)
{
    IRC_RACE;
    IRC2_CCyclist *poCyclist = fn_poCyclist(poRace, a.I(0));
    // Only actions 18 and 20 give 0. An unknown rider gives 1, which is why this native does its
    // own lookup instead of using IRC_INT_CYCLIST, whose answer would be 0.
    fn_vInt(_poResult, poCyclist && (poCyclist->m_iAction == 18 || poCyclist->m_iAction == 20) ? 0 : 1);
    return 0;
}

// Statuses 0 to 12 as the scripts' actions; any other status is 23.
i32x fn_iScriptAction(i32x _iStatus)
{
    // The table is copied into place on the first call and only read afterwards. The status is the
    // position in it: 3 gives 0, 5 gives 6 and 12 gives 14.
    static i32x s_a13_iActions[13];
    static bool s_bFilled = false;
    if (!s_bFilled)
    {
        const i32x a13_iTable[13] = {23, 2, 3, 0, 1, 6, 4, 5, 9, 8, 21, 20, 14};
        std::copy(std::begin(a13_iTable), std::end(a13_iTable), s_a13_iActions);
        s_bFilled = true;
    }
    // The range is tested before the table is read; status 13 or -1 gives 23, the same value as
    // status 0.
    return _iStatus >= 0 && _iStatus < 13 ? s_a13_iActions[_iStatus] : 23;
}

// The action told to scripts comes from the rider's status, not from m_iAction, which
// IRC_IsCyclistRunning and IRC_IsAttackingCyclist look at.
IRC_INT_FIELD(IRC_fn_iGetCyclistAction, fn_iScriptAction(poCyclist->m_iStatus))

// ---------------------------------------------------------------- abilities

#define IRC_ABILITY(name, id)                                                                                          \
    IRC_INT_FIELD(name, fn_iTruncate(IRC2_fn_fGetClientFloat(fn_poClientDatabase(), poCyclist->m_iKey, (id))))

IRC_ABILITY(IRC_fn_iGetCyclistFlatCarac, 0x113A)
IRC_ABILITY(IRC_fn_iGetCyclistMountainCarac, 0x113C)
IRC_ABILITY(IRC_fn_iGetCyclistDescentCarac, 0x113E)
IRC_ABILITY(IRC_fn_iGetCyclistSprintCarac, 0x1144)
IRC_ABILITY(IRC_fn_iGetCyclistAccelerationCarac, 0x1146)
IRC_ABILITY(IRC_fn_iGetCyclistEnduranceCarac, 0x114A)
IRC_ABILITY(IRC_fn_iGetCyclistRecoveryCarac, 0x114C)
IRC_ABILITY(IRC_fn_iGetCyclistRecupCarac, 0x114E)
IRC_ABILITY(IRC_fn_iGetCyclistBaroudeurCarac, 0x1151)
IRC_ABILITY(IRC_fn_iGetCyclistFormeCarac, 0x1155)

// ---------------------------------------------------------------- sound

VM_NATIVE(IRC_fn_iPlaySoundEvent)
{
    (void)_poResult;
    IRC_RACE;
    IRC2_CSound *poSound = poRace->m_fn_poGetSound();
    // Sound events are dropped while the race runs faster than 2.5 times; at exactly 2.5 they
    // still play. The start signal and the volume update below have no such limit.
    if (poSound && poRace->m_fn_fGetTimeFactor() <= 2.5f)
        poSound->m_fn_vPlaySoundEvent(a.I(0), a.I(1));
    return 0;
}

VM_NATIVE(IRC_fn_iPlayTTStartBip)
{
    (void)_poResult;
    IRC_RACE;
    (void)a;
    if (IRC2_CSound *poSound = poRace->m_fn_poGetSound())
        poSound->m_fn_vPlayTTStartBip();
    return 0;
}

VM_NATIVE(IRC_fn_iUpdateEffectVolume)
{
    (void)_poResult;
    IRC_RACE;
    (void)a;
    // A race may have no sound object, and the call then does nothing.
    if (IRC2_CSound *poSound = poRace->m_fn_poGetSound())
        poSound->m_fn_vUpdateEffectVolume();
    return 0;
}

// ---------------------------------------------------------------- race camera

VM_NATIVE(IRC_fn_iCameraZoom)
{
    IRC_RACE;
    // This is a reference to the race's own camera, so the changes below take effect without being
    // written back.
    IRC2_CCamera &roCamera = poRace->m_oCamera;
    // A delta that is not a number, or that overflows, would leave the camera nowhere: it
    // changes nothing.
    if (std::isfinite(roCamera.m_fDistance + a.F(0)))
        roCamera.m_fDistance += a.F(0);
    // The limits of 2 and 25 apply only while the camera is not in look-at mode: a distance of 24
    // with a delta of 3 stops at 25. In look-at mode the distance is free, and the clamp takes
    // hold at the first zoom after leaving it.
    if (!roCamera.m_bLookAt)
        roCamera.m_fDistance = std::clamp(roCamera.m_fDistance, 2.0f, 25.0f);
    fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(IRC_fn_iCameraRoll)
{
    IRC_RACE;
    IRC2_CCamera &roCamera = poRace->m_oCamera;
    // The pitch is kept between 0 and a quarter turn in radians, so 1.4 plus 0.5 stops at
    // 1.5707964. Testing the delta is enough, since the clamp bounds the sum; a NaN would pass
    // through the clamp.
    if (std::isfinite(a.F(0)))
        roCamera.m_fPitch = std::clamp(roCamera.m_fPitch + a.F(0), 0.0f, 1.5707964f);
    fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(IRC_fn_iCameraTurn)
{
    IRC_RACE;
    // The sum is tested before it is stored, so a bad delta leaves the heading as it was. The
    // angle is not wrapped here and may grow past a full turn.
    if (std::isfinite(poRace->m_oCamera.m_fHeading + a.F(0)))
        poRace->m_oCamera.m_fHeading += a.F(0);
    fn_vInt(_poResult, 0);
    return 0;
}

// ---------------------------------------------------------------- advertising

VM_NATIVE(IRC_fn_iMMTDebugVersion)
{
    // The advertising natives need only the owner, so they answer even when no race is running.
    IRC_OWNER;
    (void)a;
    fn_vInt(_poResult, poOwner->m_fn_bIsAdVerbose() ? 1 : 0);
    return 0;
}

VM_NATIVE(IRC_fn_iMMTGetScreenWidth)
{
    IRC_OWNER;
    (void)a;
    fn_vInt(_poResult, poOwner->m_fn_iGetScreenWidth());
    return 0;
}

VM_NATIVE(IRC_fn_iMMTGetScreenHeight)
{
    IRC_OWNER;
    (void)a;
    fn_vInt(_poResult, poOwner->m_fn_iGetScreenHeight());
    return 0;
}

VM_NATIVE(IRC_fn_iMMTGetNumIE)
{
    IRC_OWNER;
    (void)a;
    fn_vInt(_poResult, poOwner->m_fn_iGetNumAdElements());
    return 0;
}

VM_NATIVE(IRC_fn_iMMTGotoNextPub)
{
    IRC_OWNER;
    (void)a;
    fn_vInt(_poResult, poOwner->m_fn_iGotoNextPub());
    return 0;
}

// The slots of the script's values that a dynamic argument names (its object from the element
// offset on); null with no count when it names none.
Net_CArgument *fn_poSlots(VM_CMemory *_poMemory, const Net_CArgument *_poReference, ui32x &_ruiCount)
{
    // The count is cleared first so that each refusal below returns null together with 0, and a
    // loop bounded by the count then does nothing.
    _ruiCount = 0;
    if (!_poMemory || !_poReference || _poReference->GetType() != dynamict)
        return nullptr;
    ui32x uiCount = 0;
    // The reference holds two things: the object's number in its integer value and the first
    // element in its extra field. With an object of 10 values and an offset of 4, the caller gets
    // a pointer to the fifth value and a count of 6.
    Net_CArgument *poValues = _poMemory->m_fn_poGetObject(ui32x(_poReference->m_i32Value), &uiCount);
    const ui32x uiFirst = _poReference->m_ui16Extra;
    // The offset must lie inside the object. This also keeps the unsigned subtraction below from
    // wrapping, so a returned pointer comes with a count of at least 1.
    if (!poValues || uiFirst >= uiCount)
        return nullptr;
    _ruiCount = uiCount - uiFirst;
    return poValues + uiFirst;
}

void fn_vStoreInt(Net_CArgument &_roSlot, i32x _iValue)
{
    // The slot belongs to the script and may hold a value of another type, so it is reset before
    // the integer goes in.
    _roSlot.Reset();
    _roSlot.Set_i32Value(_iValue);
}

void fn_vStoreFloat(Net_CArgument &_roSlot, f32x _fValue)
{
    _roSlot.Reset();
    _roSlot.Set_f32Value(_fValue);
}

// The record: name, capacity c (read), number of targets, the pair list (two slots per pair:
// size, facing) and the number of pairs written. Only slots the script's objects hold are
// written, and never more pairs than the list holds.
VM_NATIVE(IRC_fn_iMMTGetIEInfo)
{
    (void)_poResult;
    IRC_OWNER;
    const i32x iElement = a.I(0);
    // An element outside the range leaves the script's record exactly as it was, so the script
    // cannot tell this from the slots alone.
    if (iElement < 0 || iElement >= poOwner->m_fn_iGetNumAdElements())
        return 0;
    ui32x uiRecord = 0;
    Net_CArgument *poRecord = fn_poSlots(_poMemory, a.A(1), uiRecord);
    // Slots 0 to 4 are used below, so a record with fewer than five is refused before anything is
    // written.
    if (!poRecord || uiRecord < 5)
        return 0;
    poRecord[0].Reset();
    poRecord[0].Set_szValue(poOwner->m_fn_szGetAdElementName(iElement) ? poOwner->m_fn_szGetAdElementName(iElement) : "");
    // The capacity is what the script claims its list can hold; a negative one counts as 0.
    const i32x iCapacity = std::max(poRecord[1].Get_i32Value(), 0);
    const i32x iNumTargets = poOwner->m_fn_iGetAdElementNumTargets(iElement);
    // This is the element's full number of targets. It can be larger than the number of pairs
    // written, which goes into slot 4.
    fn_vStoreInt(poRecord[2], iNumTargets);
    ui32x uiList = 0;
    // Slot 3 is only read, as the reference to the pair list. If it names nothing, uiList is 0,
    // there is no room, and neither loop below touches the null poList.
    Net_CArgument *poList = fn_poSlots(_poMemory, &poRecord[3], uiList);
    // The room is the smaller of the script's capacity and what the list really holds at two slots
    // a pair: capacity 8 with 10 slots gives 5. The inner limit keeps the count within a signed
    // integer.
    const i32x iRoom = std::min(iCapacity, i32x(std::min<ui32x>(uiList / 2, 0x7FFFFFFF)));
    i32x iWritten = 0;
    for (i32x t = 0; t < iNumTargets && iWritten < iRoom; ++t)
    {
        i32x iSize = 0;
        f32x fFacing = 0.0f;
        // A target without data or with no positive size is skipped and uses up no pair. The list
        // is therefore indexed by iWritten and not by t, which leaves no holes.
        if (!poOwner->m_fn_bGetAdElementTarget(iElement, t, iSize, fFacing) || iSize <= 0)
            continue;
        fn_vStoreInt(poList[2 * iWritten], iSize);
        fn_vStoreFloat(poList[2 * iWritten + 1], fFacing);
        ++iWritten;
    }
    // The pairs left over are zeroed so that nothing from an earlier element stays in the list.
    // With room for 5 and 2 written, pairs 2 to 4 are cleared.
    for (i32x i = iWritten; i < iRoom; ++i)
    {
        fn_vStoreInt(poList[2 * i], 0);
        fn_vStoreFloat(poList[2 * i + 1], 0.0f);
    }
    // The count is stored last and tells the script how many leading pairs are real, as opposed to
    // the zeroed ones behind them.
    fn_vStoreInt(poRecord[4], iWritten);
    return 0;
}

// ---------------------------------------------------------------- kept for the scripts

VM_NATIVE(IRC_fn_iNothing)
{
    (void)_pOwner, (void)_poMemory, (void)_uiNumArgs, (void)_poArgs, (void)_poResult;
    // The result is left untouched, so a script sees whatever the caller put there. IRC_fn_iZero
    // and IRC_fn_iEmptyText are for names that need a definite answer.
    return 0;
}

VM_NATIVE(IRC_fn_iZero)
{
    (void)_pOwner, (void)_poMemory, (void)_uiNumArgs, (void)_poArgs;
    // Unlike IRC_fn_iNothing, this overwrites the result with a real 0.
    fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(IRC_fn_iEmptyText)
{
    (void)_pOwner, (void)_poMemory, (void)_uiNumArgs, (void)_poArgs;
    fn_vText(_poResult, "");
    return 0;
}

// ---------------------------------------------------------------- the table

struct SNative
{
    // This is the exact name the scripts call. It is both the key for fn_poFind and the name bound
    // on the parser, so it should appear only once in the table.
    const char *m_szName;
    VM_CExternalCallback m_pfnCallback;
    // The type is information for s_fn_szGetResultType; nothing checks it against what the
    // callback writes, so the two have to be kept in step by hand.
    const char *m_szResultType;
};
// These three spell the result types as text. The calls a.I, a.F and a.S in the natives are
// members of the argument object and do not clash with them.
constexpr const char *I = "i32x";
constexpr const char *F = "f32x";
constexpr const char *S = "szx";

// The order of the entries is the index order of s_fn_szGetFunctionName. Several names share one
// callback, such as those bound to IRC_fn_iNothing, and natives that write no result are still
// listed as integer.
const SNative s_a109_oNatives[] = {
    {"IRC_HighlightCyclist", &IRC_fn_iHighlightCyclist, I},
    {"IRC_PickCyclist", &IRC_fn_iPickCyclist, I},
    {"IRC_SelectCyclistInWindow", &IRC_fn_iSelectCyclistInWindow, I},
    {"IRC_GetSelectionBitField", &IRC_fn_iGetSelectionBitField, I},
    {"IRC_SetSelectionBitField", &IRC_fn_iSetSelectionBitField, I},
    {"IRC_IsClientRunning", &IRC_fn_iIsClientRunning, I},
    {"IRC_RunInRaceClient", &IRC_fn_iRunInRaceClient, I},
    {"IRC_StopInRaceClient", &IRC_fn_iStopInRaceClient, I},
    {"IRC_ShowPodium", &IRC_fn_iShowPodium, I},
    {"IRC_PodiumSetCyclist", &IRC_fn_iPodiumSetCyclist, I},
    {"IRC_GetMSSpeed", &IRC_fn_iGetMSSpeed, F},
    {"IRC_ToggleDisplayArrow", &IRC_fn_iNothing, I},
    {"IRC_GetClientLag", &IRC_fn_iNothing, I},
    {"IRC_GetActiveCyclistAIState", &IRC_fn_iEmptyText, S},
    {"IRC_IsAIDebug", &IRC_fn_iZero, I},
    {"IRC_GoToNextCyclist", &IRC_fn_iGoToNextCyclist, I},
    {"IRC_GoToPreviousCyclist", &IRC_fn_iGoToPreviousCyclist, I},
    {"IRC_GoToNextCyclistInTeam", &IRC_fn_iGoToNextCyclistInTeam, I},
    {"IRC_GoToPreviousCyclistInTeam", &IRC_fn_iGoToPreviousCyclistInTeam, I},
    {"IRC_SetUserTeam", &IRC_fn_iSetUserTeam, I},
    {"IRC_GetNbCyclists", &IRC_fn_iGetNbCyclists, I},
    {"IRC_GetActiveCyclistIndex", &IRC_fn_iGetActiveCyclistIndex, I},
    {"IRC_SetActiveCyclist", &IRC_fn_iSetActiveCyclist, I},
    {"IRC_GetCyclistIDFromIndex", &IRC_fn_iGetCyclistIDFromIndex, I},
    {"IRC_GetTeamNumCyclists", &IRC_fn_iGetTeamNumCyclists, I},
    {"IRC_GetTeamIdFromIndex", &IRC_fn_iGetTeamIdFromIndex, I},
    {"IRC_GetCyclistIndexFromTeamAndIndexInTeam", &IRC_fn_iGetCyclistIndexFromTeamAndIndexInTeam, I},
    {"IRC_GetCyclistTeamIndexFromIndex", &IRC_fn_iGetCyclistTeamIndexFromIndex, I},
    {"IRC_GetCyclistIndexInTeam", &IRC_fn_iGetCyclistIndexInTeam, I},
    {"IRC_GetInTeamSortedCyclistIndexInTeam", &IRC_fn_iGetInTeamSortedCyclistIndexInTeam, I},
    {"IRC_SetViewPort", &IRC_fn_iSetViewPort, I},
    {"IRC_GetCyclistPosXInViewport", &IRC_fn_iGetCyclistPosXInViewport, F},
    {"IRC_GetCyclistPosYInViewport", &IRC_fn_iGetCyclistPosYInViewport, F},
    {"IRC_GetCyclistPosZInViewport", &IRC_fn_iNothing, I},
    {"IRC_GetCyclistZBufferInViewport", &IRC_fn_iGetCyclistZBufferInViewport, F},
    {"IRC_IsCyclistInViewport", &IRC_fn_iIsCyclistInViewport, I},
    {"IRC_CyclistSelectedInWindow", &IRC_fn_iNothing, I},
    {"IRC_GetNbGroups", &IRC_fn_iGetNbGroups, I},
    {"IRC_GetGroupName", &IRC_fn_iGetGroupName, S},
    {"IRC_GetGroupNameFromCyclistIndex", &IRC_fn_iGetGroupNameFromCyclistIndex, S},
    {"IRC_GetGroupFromCyclistIndex", &IRC_fn_iGetGroupFromCyclistIndex, I},
    {"IRC_GetFirstCyclistPreRaceIndexFromGroup", &IRC_fn_iGetFirstCyclistPreRaceIndexFromGroup, I},
    {"IRC_GetActiveGroupIndex", &IRC_fn_iGetActiveGroupIndex, I},
    {"IRC_GetGroupTimeAdvance", &IRC_fn_iGetGroupTimeAdvance, F},
    {"IRC_GetNbCyclistsInGroup", &IRC_fn_iGetNbCyclistsInGroup, I},
    {"IRC_GetNbCyclistsInGroupFromTeam", &IRC_fn_iNothing, I},
    {"IRC_GetGroupSplinePercentageDone", &IRC_fn_iGetGroupSplinePercentageDone, F},
    {"IRC_GetNbSprints", &IRC_fn_iGetNbSprints, I},
    {"IRC_GetSprintDistance", &IRC_fn_iGetSprintDistance, F},
    {"IRC_GetStartOfRace", &IRC_fn_iGetStartOfRace, F},
    {"IRC_GetEndOfRace", &IRC_fn_iGetEndOfRace, F},
    {"IRC_GetWindSpeed", &IRC_fn_iGetWindSpeed, F},
    {"IRC_GetWeather", &IRC_fn_iNothing, I},
    {"IRC_GetAltitudeFromSplinePercentageDone", &IRC_fn_iNothing, I},
    {"IRC_GetAltitudeFromGroup", &IRC_fn_iGetAltitudeFromGroup, F},
    {"IRC_GetActiveCyclistSplineAngle", &IRC_fn_iGetActiveCyclistSplineAngle, F},
    {"IRC_GetCyclistSplinePosition", &IRC_fn_iGetCyclistSplinePosition, F},
    {"IRC_GetCyclistFirstName", &IRC_fn_iGetCyclistFirstName, S},
    {"IRC_GetCyclistName", &IRC_fn_iGetCyclistName, S},
    {"IRC_GetCyclistTeamName", &IRC_fn_iGetCyclistTeamName, S},
    {"IRC_GetCyclistTeamNameAbbreviation", &IRC_fn_iGetCyclistTeamNameAbbreviation, S},
    {"IRC_GetCyclistFlatCarac", &IRC_fn_iGetCyclistFlatCarac, I},
    {"IRC_GetCyclistMountainCarac", &IRC_fn_iGetCyclistMountainCarac, I},
    {"IRC_GetCyclistDescentCarac", &IRC_fn_iGetCyclistDescentCarac, I},
    {"IRC_GetCyclistSprintCarac", &IRC_fn_iGetCyclistSprintCarac, I},
    {"IRC_GetCyclistEnduranceCarac", &IRC_fn_iGetCyclistEnduranceCarac, I},
    {"IRC_GetCyclistRecoveryCarac", &IRC_fn_iGetCyclistRecoveryCarac, I},
    {"IRC_GetCyclistRecupCarac", &IRC_fn_iGetCyclistRecupCarac, I},
    {"IRC_GetCyclistBaroudeurCarac", &IRC_fn_iGetCyclistBaroudeurCarac, I},
    {"IRC_GetCyclistAccelerationCarac", &IRC_fn_iGetCyclistAccelerationCarac, I},
    {"IRC_GetCyclistFormeCarac", &IRC_fn_iGetCyclistFormeCarac, I},
    {"IRC_GetDisplayNames", &IRC_fn_iGetDisplayNames, I},
    {"IRC_GetCyclistCanSprint", &IRC_fn_iGetCyclistCanSprint, I},
    {"IRC_GetCyclistCanFollowSprinter", &IRC_fn_iGetCyclistCanFollowSprinter, I},
    {"IRC_GetCyclistCanAttack", &IRC_fn_iGetCyclistCanAttack, I},
    {"IRC_GetCyclistSplineAngle", &IRC_fn_iGetCyclistSplineAngle, F},
    {"IRC_GetCyclistElapsedTime", &IRC_fn_iGetCyclistElapsedTime, F},
    {"IRC_GetCyclistEffort", &IRC_fn_iNothing, I},
    {"IRC_GetCyclistHRValue", &IRC_fn_iGetCyclistHRValue, I},
    {"IRC_GetCyclistNumSupplies", &IRC_fn_iGetCyclistNumSupplies, I},
    {"IRC_GetCyclistHandicap", &IRC_fn_iGetCyclistHandicap, I},
    {"IRC_GetCyclistRegimeAuto", &IRC_fn_iNothing, I},
    {"IRC_GetCyclistPlateau", &IRC_fn_iGetCyclistPlateau, I},
    {"IRC_GetCyclistPignon", &IRC_fn_iGetCyclistPignon, I},
    {"IRC_GetCyclistFrequence", &IRC_fn_iGetCyclistFrequence, I},
    {"IRC_GetCyclistEnergy", &IRC_fn_iGetCyclistEnergy, F},
    {"IRC_GetCyclistBoost", &IRC_fn_iGetCyclistBoost, F},
    {"IRC_GetCyclistDefaillance", &IRC_fn_iGetCyclistDefaillance, F},
    {"IRC_GetCyclistSprint", &IRC_fn_iGetCyclistSprint, F},
    {"IRC_GetCyclistSpeedValue", &IRC_fn_iGetCyclistSpeedValue, I},
    {"IRC_IsCyclistLeavingRelay", &IRC_fn_iIsCyclistLeavingRelay, I},
    {"IRC_IsCyclistTakingRelay", &IRC_fn_iIsCyclistTakingRelay, I},
    {"IRC_IsCyclistRunning", &IRC_fn_iIsCyclistRunning, I},
    {"IRC_GetCyclistAction", &IRC_fn_iGetCyclistAction, I},
    {"IRC_IsAttackingCyclist", &IRC_fn_iIsAttackingCyclist, I},
    {"IRC_GetCyclistSensation", &IRC_fn_iGetCyclistSensation, I},
    {"IRC_PlaySoundEvent", &IRC_fn_iPlaySoundEvent, I},
    {"IRC_PlayTTStartBip", &IRC_fn_iPlayTTStartBip, I},
    {"IRC_UpdateEffectVolume", &IRC_fn_iUpdateEffectVolume, I},
    {"IRC_MMT_DebugVersion", &IRC_fn_iMMTDebugVersion, I},
    {"IRC_MMT_GetScreenWidth", &IRC_fn_iMMTGetScreenWidth, I},
    {"IRC_MMT_GetScreenHeight", &IRC_fn_iMMTGetScreenHeight, I},
    {"IRC_MMT_GetNumIE", &IRC_fn_iMMTGetNumIE, I},
    {"IRC_MMT_GetIEInfo", &IRC_fn_iMMTGetIEInfo, I},
    {"IRC_MMT_GotoNextPub", &IRC_fn_iMMTGotoNextPub, I},
    {"IRC_StartHandshake", &IRC_fn_iStartHandshake, I},
    {"IRC_CameraZoom", &IRC_fn_iCameraZoom, I},
    {"IRC_CameraRoll", &IRC_fn_iCameraRoll, I},
    {"IRC_CameraTurn", &IRC_fn_iCameraTurn, I}};
// Adding or removing an entry stops the build here until the count is changed too, which keeps the
// script interface from changing by accident.
static_assert(sizeof(s_a109_oNatives) / sizeof(s_a109_oNatives[0]) == 109, "the library binds 109 functions");

const SNative *fn_poFind(const char *_szName)
{
    // strcmp must not be given null, so a null name is answered as unknown. The comparison is
    // exact, including upper and lower case.
    if (!_szName)
        return nullptr;
    for (const SNative &ro : s_a109_oNatives)
        if (std::strcmp(ro.m_szName, _szName) == 0)
            return &ro;
    return nullptr;
}
} // namespace

i32x InRaceClient_ILibraryOwner::m_fn_bIsAdVerbose()
{
    // The answer comes from the switches shared by all races, so it can be given before a race
    // exists.
    return IRC2_CAbstractRace::s_oSwitches.m_bMassiveAd;
}

InRaceClient_Library::InRaceClient_Library(VM_CParser *_poParser) : m_poOwner(nullptr)
{
    // Without a parser nothing is bound, but the natives can still be reached by name through
    // m_fn_bCall. The owner starts as null either way, and until it is set the natives that need
    // it return without doing anything.
    if (!_poParser)
        return;
    // The library passes itself as the pointer that fn_poOwner later casts back, so it must live
    // as long as the parser can call these functions.
    for (const SNative &ro : s_a109_oNatives)
        _poParser->m_fn_bLinkExternalFunction(this, ro.m_szName, ro.m_pfnCallback);
}

i32x InRaceClient_Library::s_fn_iGetNumFunctions()
{
    return i32x(sizeof(s_a109_oNatives) / sizeof(s_a109_oNatives[0]));
}

const char *InRaceClient_Library::s_fn_szGetFunctionName(i32x _iIndex)
{
    // The lower and upper bounds are both checked, so a caller may count up from 0 and stop at the
    // first null.
    return _iIndex >= 0 && _iIndex < s_fn_iGetNumFunctions() ? s_a109_oNatives[_iIndex].m_szName : nullptr;
}

const char *InRaceClient_Library::s_fn_szGetResultType(const char *_szName)
{
    const SNative *po = fn_poFind(_szName);
    // Null means that the name is not in the library; a known name always has a type, even when
    // its native writes nothing.
    return po ? po->m_szResultType : nullptr;
}

bool InRaceClient_Library::m_fn_bCall(const char *_szName, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult,
                                     VM_CMemory *_poMemory)
{
    const SNative *po = fn_poFind(_szName);
    // The return value only says whether the name exists. A native that gave up for want of an
    // owner, a race or a rider still counts as called.
    if (!po)
        return false;
    // Outside a script call and without a machine the record of "IRC_MMT_GetIEInfo" names nothing.
    po->m_pfnCallback(this, _poMemory ? _poMemory : VM_CMemory::s_fn_poGetRunning(), _uiNumArgs, _poArgs, _poResult);
    return true;
}
