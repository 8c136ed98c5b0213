// The client race's construction and destruction in their order, its mode, the stage rule type,
// the sprint list and the texture paths of the client database.
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceclient/IRC2_Sound.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "engine/main/NiProperty.h"
#include "inraceserver/IRS2_Race_Abstract.h"
#include "inraceserver/SplineInfo.h"
#include "memory/Mem_Block.h"
#include "stagebuilder/ForestController.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"
#include <cstdio>
#include <cstring>

// Builds and tears down the client's view of one stage and holds the helpers those two steps use.
// The constructor runs in a fixed order: memory block and database first, then stage rule type and
// sprints, line-up, world, camera, packets and sound, with signal slots and the global pointer
// near the end. The destructor first cuts the links that lead into the race, then frees what the
// race owns, the block after the objects placed in it. Calls into the game world go through static
// function pointers, which have to be set before a race is constructed to take effect there.
IRC2_CAbstractRace *g_poInRaceClient = nullptr;
IRC2_SClientSwitches IRC2_CAbstractRace::s_oSwitches;
// These hooks start null, and the three used by the constructor and destructor are tested before
// each call. Without this one there is no game root, so the assertion in step 12 fires and the
// race world is not attached.
IRC2_CAbstractRace::GetGameRootFunction IRC2_CAbstractRace::s_pfnGetGameRoot = nullptr;
IRC2_CAbstractRace::GetMainCameraFunction IRC2_CAbstractRace::s_pfnGetMainCamera = nullptr;
IRC2_CAbstractRace::SetRaceCameraFunction IRC2_CAbstractRace::s_pfnSetRaceCamera = nullptr;
IRC2_CAbstractRace::TakeJournalScreenShotFunction IRC2_CAbstractRace::s_pfnTakeJournalScreenShot = nullptr;
// Unlike the other hooks, this one has a working target from program start, so nobody has to
// install it.
IRC2_CAbstractRace::SetForestCameraFunction IRC2_CAbstractRace::s_pfnSetForestCamera = &ForestController::s_fn_vSetCameraOfForests;
IRC2_CAbstractRace::FrameTraceFunction IRC2_CAbstractRace::s_pfnFrameTrace = nullptr;
IRC2_CAbstractRace::SetPodiumModeFunction IRC2_CAbstractRace::s_pfnSetPodiumMode = nullptr;

// Indexed directly by the mode value, so the order of the names must follow InRaceClient_eMode.
const char *const g_a4_szInRaceClientModeName[InRaceClient_eMode_Number] = {
    "InRaceClient_eMode_Waiting", "InRaceClient_eMode_Running", "InRaceClient_eMode_Stopped", "InRaceClient_eMode_Podium"};

namespace
{
// Counterpart of placement new in a block: plain delete would hand the memory to the wrong
// allocator. The block passed must be the one the object was created in, and it must still exist.
template <class T> void fn_vDeleteInBlock(T *&_rpoObject, Mem_CBlock *_poBlock)
{
    // Null is accepted, so an object that was never created, such as the zone info of a race
    // without a spline, needs no test at the call.
    if (!_rpoObject)
        return;
    _rpoObject->~T();
    fn_vMemFree(_rpoObject, _poBlock);
    // The pointer is taken by reference so the caller's own member becomes null and a second call
    // does nothing.
    _rpoObject = nullptr;
}
} // namespace

// ---------------------------------------------------------------- construction

IRC2_CAbstractRace::IRC2_CAbstractRace(CGameWorld *_poGameWorld, StageData *_poStage, CSpline *_poSpline, i32x _iStageKey,
                                       i32x _iStageType, Net_CManager *_poNetManager, IRS2_CAbstractRace *_poLocalServer,
                                       Sound_CMultiAPI *_poSoundDevice, ui32x _uiServerPort, ui32x _uiClientPort)
    : ActorClient(_poNetManager, _uiServerPort, _uiClientPort), m_poStage(_poStage), m_poSpline(_poSpline),
      m_oInRaceWorld(_iStageType), m_poLocalServer(_poLocalServer), m_poGameWorld(_poGameWorld), m_iStageType(_iStageType),
      m_iStageKey(_iStageKey)
{
    // 1. The race's own block; the slots wait for their step.
    m_poMemBlock = new Mem_CBlock(MEM_eBlockMode_WithFree, 1048576, "InRace Client Block");

    // 2.
    Log::m_fn_poPrint("[client] creating inrace client...\n");
    // Fetched before the rule type, the sprint list and the world parameters, all of which are
    // read from it.
    m_poClientDatabase = RegFire0(GetClientDB);

    // 3.
    if (m_poSpline)
        m_poZoneInfo = new (m_poMemBlock) CSplineInfo(m_poSpline);
    m_poSoundDevice = _poSoundDevice;

    // 4. The only mode change of the race's life.
    m_fn_vSetMode(InRaceClient_eMode_Stopped);

    // 5.
    const i32x iRelief = IRC2_fn_iGetClientInt(m_poClientDatabase, m_iStageKey, 0x9506);
    // Must precede the sprint list, because each sprint's zone length is computed from this rule
    // type. A missing stage counts as unpaved.
    m_iStageRuleType = s_fn_iComputeStageRuleType(iRelief, m_poStage && m_poStage->fnHasPavedSections());
    m_fn_vBuildSprintList();

    // 6.
    for (i32x &riHolder : m_a6_iJerseyHolders)
        riHolder = 0;
    m_fn_vInitJerseyHolders();

    // 7. The stage builder's background loads join with the race world.

    // 8.
    Log::m_fn_poPrint("[client] cyclists init...\n");
    m_fn_vInitTeamsAndCyclists();
    m_fn_vInitCyclistEquipment();
    Log::m_fn_poPrint("[client] cyclists init ok!\n");

    // 9.
    const i32x bTimeTrial = m_iStageType != 1;
    // Every stage type except 1 is handled as a time trial here, and the same flag goes to the
    // animation manager and the world.
    Log::m_fn_poPrint("[client] init anim manager...\n");
    m_oInRaceWorld.m_fn_roGetAnimationManager().m_fn_vInit(bTimeTrial);
    Log::m_fn_poPrint("[client] init anim manager ok!\n");

    // 10.
    const i32x iCountry = IRC2_fn_iGetClientInt(m_poClientDatabase, m_iStageKey, 0x9501, 0x8501, 0x4E0C);
    const i32x iWeather = IRC2_fn_iGetClientInt(m_poClientDatabase, m_iStageKey, 0x951E);
    NiNode *poGameRoot = s_pfnGetGameRoot ? s_pfnGetGameRoot(m_poGameWorld) : nullptr;
    // Runs before the root node is checked and attached in step 12.
    m_oInRaceWorld.m_fn_vInit(m_poSpline, m_poZoneInfo, bTimeTrial, iCountry, iWeather, m_iStageKey, poGameRoot);
    Log::m_fn_poPrint("[client] inrace world created!\n");

    // 11.
    m_fn_vPrepareCyclistNodes();

    // 12.
    ZV_ASSERT(poGameRoot != NULL, "world root node does not exist");
    ZV_ASSERT(m_oInRaceWorld.m_fn_spGetWorldRootNode() != NULL, "world root node does not exist");
    if (poGameRoot && m_oInRaceWorld.m_fn_spGetWorldRootNode())
        poGameRoot->AttachChild(m_oInRaceWorld.m_fn_spGetWorldRootNode());

    // 13. The camera follows rider 0; an empty line-up leaves it without a target.
    m_oCamera.m_poCamera = s_pfnGetMainCamera ? s_pfnGetMainCamera(m_poGameWorld) : nullptr;
    // The target is set before the camera is connected and updated once with a zero time step, so
    // the race camera handed to the game world has already been through an update.
    m_oCamera.m_poTarget = m_oCyclistManager.m_fn_poGetCyclist(0);
    m_oCamera.m_fn_vConnect();
    m_oCamera.m_fn_vUpdate(0.0f);
    if (s_pfnSetRaceCamera)
    {
        // The origin stands in as point of interest when there is no rider to follow.
        NiPoint3 oPoint(0.0f, 0.0f, 0.0f);
        if (IRC2_CCyclist *poTarget = m_oCamera.m_poTarget)
            oPoint = NiPoint3(poTarget->m_a3_fWorldPosition[0], poTarget->m_a3_fWorldPosition[1], poTarget->m_a3_fWorldPosition[2]);
        s_pfnSetRaceCamera(m_poGameWorld, &m_oCamera, oPoint);
    }

    // 14.
    m_fn_vCreatePackets();
    Log::m_fn_poBeginSection("m_fn_vInitPackets");
    // The local server is null when the race is run by a remote one; m_fn_vStartHandshake draws
    // the same distinction from this pointer.
    m_fn_vInitPackets(m_poLocalServer);
    Log::m_fn_poEndSection("m_fn_vInitPackets");
    Log::m_fn_poPrint("[client] packets created!\n");

    // 15.
    m_poSound = new (m_poMemBlock) IRC2_CSound(this);

    // 16. "-massivead" keeps the podium in view to look at its posters.
    if (!s_oSwitches.m_bMassiveAd)
        m_fn_vHidePodium();

    // 17.
    m_oSlotPreRenderTick.Bind1(this, &IRC2_CAbstractRace::m_fn_iPreRenderTick, "PreRenderTick");
    // Connected only now, after line-up, world, packets and sound exist, so a tick cannot reach a
    // half-built race. The signals are given the address of slots inside this object, which the
    // destructor disconnects again.
    RegSignal_PreRenderTick()->Connect(&m_oSlotPreRenderTick, true);
    m_oSlotPhysicTick.Bind1(this, &IRC2_CAbstractRace::m_fn_iPhysicTick, "PhysicTick");
    RegSignal_PhysicTick()->Connect(&m_oSlotPhysicTick, true);
    m_oSlotKeyUp.Bind1(this, &IRC2_CAbstractRace::m_fn_iOnKeyUp, "KeyUp");
    RegSignal_KeyUp()->Connect(&m_oSlotKeyUp, true);
    m_oSlotTakeScreenShot.Bind4(this, &IRC2_CAbstractRace::m_fn_iTakeScreenShot, "TakeFirstCyclistScreenShot");
    RegSignal_TakeFirstCyclistScreenShot()->Connect(&m_oSlotTakeScreenShot, true);

    // 18.
    Log::m_fn_poPrint("[client] inrace client created!\n");
    RegFire0(TaskEnd);

    // 19.
    if (NiNode *poWorldRoot = m_oInRaceWorld.m_fn_spGetWorldRootNode())
        poWorldRoot->SetAppCulled(false);
    // Set this late, so code called from the earlier steps cannot find this race through the
    // global.
    g_poInRaceClient = this;

    // 20.
    if (m_poClientDatabase)
    {
        // The high byte of an identifier selects the table and the low byte the column: 0x3618 is
        // column 0x18 of table 0x36. Table, first row and column are each checked before row 0 is
        // set to 0.
        DBS_CTable *poTable = m_poClientDatabase->GetTable(0x36FF);
        if (poTable && DBS_CAccessor(m_poClientDatabase, 0x3600).GetNumRows() > 0)
            for (i32x iId : {0x3618, 0x3617})
                if (poTable->HasColumnId(iId & 0xFF))
                    DBS_CAccessor(m_poClientDatabase, iId).iSet(EROW_Index, 0, 0);
    }

    // 21. Without a rendering context that reports "ps_1_4" the cube map is not used.
    Log::m_fn_poPrint("UseNormalizationCubeMap %d\n", 0);

    // 22.
    fn_iGiveDefaultMaterial(m_oInRaceWorld.m_fn_spGetCyclistRoot());
}

// Walks the subtree depth first and adds up the materials given. A node over three geometries, one
// of which already has a material, returns 2.
i32x IRC2_CAbstractRace::fn_iGiveDefaultMaterial(NiAVObject *_poObject)
{
    // Child slots of a node can be empty, so null is an ordinary input of the recursion.
    if (!_poObject)
        return 0;
    i32x iGiven = 0;
    if (NiIsKindOf<NiGeometry>(_poObject) && !_poObject->GetProperty(NiProperty::MATERIAL))
    {
        NiMaterialProperty *poMaterial = new NiMaterialProperty;
        poMaterial->SetAmbientColor(NiColor(1.0f, 1.0f, 1.0f));
        poMaterial->SetDiffuseColor(NiColor(1.0f, 1.0f, 1.0f));
        poMaterial->SetSpecularColor(NiColor(1.0f, 1.0f, 1.0f));
        poMaterial->SetEmittance(NiColor(0.0f, 0.0f, 0.0f));
        _poObject->AttachProperty(poMaterial);
        iGiven = 1;
    }
    // The index is tested before it is decremented, which keeps the unsigned counter correct: two
    // slots visit 1 then 0, and no slots visit nothing.
    if (NiNode *poNode = NiDynamicCast<NiNode>(_poObject))
        for (ui32x ui = poNode->GetSlotCount(); ui-- > 0;)
            iGiven += fn_iGiveDefaultMaterial(poNode->GetAt(ui));
    return iGiven;
}

void IRC2_CAbstractRace::m_fn_vSetMode(InRaceClient_eMode _eMode)
{
    // The range test protects the name table below, and asking for the current mode leaves no log
    // line.
    if (_eMode == m_eMode || _eMode < 0 || _eMode >= InRaceClient_eMode_Number)
        return;
    Log::m_fn_poPrint("[client] switching mode from %s to %s\n", g_a4_szInRaceClientModeName[m_eMode],
                      g_a4_szInRaceClientModeName[_eMode]);
    m_eMode = _eMode;
}

void IRC2_CAbstractRace::m_fn_vStartHandshake(const char *_szServerAddress, const char *_szLogin)
{
    m_fn_bStart(_szLogin, _szServerAddress, m_poLocalServer != nullptr);
}

// Relief 1 is flat and 4 is mountain; any other value, including 0, falls to hill. Paved stages
// have no mountain type, so relief 4 asserts and then yields the cobbled hill type.
i32x IRC2_CAbstractRace::s_fn_iComputeStageRuleType(i32x _iReliefType, bool _bPaved)
{
    if (!_bPaved)
        return _iReliefType == 1 ? eAIRuleType_Stage_Flat : _iReliefType == 4 ? eAIRuleType_Stage_Mountain : eAIRuleType_Stage_Hill;
    ZV_ASSERT(_iReliefType != 4, "Une etape de montagne en pav\xe9s, \xe7\x61 devient un peu dur...");
    return _iReliefType == 1 ? eAIRuleType_Stage_Cobble_Flat : eAIRuleType_Stage_Cobble_Hill;
}

// Text and code are two columns of the same row, so the row index of the first matching text also
// reads its code. A null type is searched as an empty text.
i32x IRC2_CAbstractRace::s_fn_iGetSprintTypeCode(DBS_CDatabase *_poDatabase, const char *_szType)
{
    const char *szType = _szType ? _szType : "";
    DBS_CTable *poTable = _poDatabase ? _poDatabase->GetTable(0xC7FF) : nullptr;
    if (poTable && poTable->HasColumnId(0x01))
    {
        DBS_CAccessor oText(_poDatabase, 0xC701), oCode(_poDatabase, 0xC700);
        for (i32x i = 0; i < oText.GetNumRows(); ++i)
        {
            const char *szText = oText.szGet(EROW_Index, i);
            if (szText && strcmp(szText, szType) == 0)
                return oCode.iGet(EROW_Index, i);
        }
    }
    // Reached when the database, the table or its text column is missing as well as when no row
    // matches.
    ZV_ASSERT(0, fn_szFormat("sprint %s not found", szType));
    return 8;
}

void IRC2_CAbstractRace::m_fn_vBuildSprintList()
{
    // A missing stage gives zero sprints, so the loop below does not run and the stage pointer is
    // not used.
    const i32x iNumSprints = m_poStage ? i32x(m_poStage->fnGetNbSprints()) : 0;
    ZV_ASSERT(iNumSprints > 0, fn_szFormat("Stage has %d sprints, need at least one for finish", iNumSprints));
    // The list holds 15; a longer stage keeps its first 14 and its finish.
    i32x iKept = iNumSprints;
    if (iNumSprints > MAX_SPRINTS - 1)
    {
        Log::m_fn_poPrint("[client] stage has %d sprints, only %d are kept\n", iNumSprints, MAX_SPRINTS - 1);
        iKept = MAX_SPRINTS - 1;
    }
    m_oSprints.m_fn_vSetNumSprints(iKept);
    for (i32x i = 0; i < iKept; ++i)
    {
        // The last kept slot always takes the stage's last sprint, since that is the finish. With
        // 20 sprints and 14 kept, slots 0 to 12 read sprints 0 to 12 and slot 13 reads sprint 19.
        const i32x iSource = (i == iKept - 1) ? iNumSprints - 1 : i;
        const CStageSprint *poSprint = m_poStage->fnGetSprint(ui32x(iSource));
        m_oSprints.m_fn_vSetSprint(i, poSprint->fnGetPosition(),
                                   s_fn_iGetSprintTypeCode(m_poClientDatabase, poSprint->fnGetType().c_str()));
        // Called after position and type are stored in the entry; the first argument marks the
        // finish.
        m_oSprints.m_fn_poGetSprint(i)->m_fn_vComputeZoneLength(i == iKept - 1, m_iStageRuleType, m_iStageKey,
                                                                m_poClientDatabase);
    }
}

// ---------------------------------------------------------------- destruction

IRC2_CAbstractRace::~IRC2_CAbstractRace()
{
    // 1.
    m_fn_vHidePodium();
    // Done while the world and the game world link are still in place.
    m_fn_vReleasePodium();
    // 2.
    if (g_poInRaceClient == this)
        g_poInRaceClient = nullptr;
    // Sent after the global is cleared, so a handler that looks there no longer finds this race.
    RegFire0(ResetCullableNodes);
    // 3.
    if (s_pfnSetRaceCamera)
        s_pfnSetRaceCamera(m_poGameWorld, nullptr, NiPoint3(0.0f, 0.0f, 0.0f));
    // The root leaves the game's scene before m_fn_vRelease runs. It has no parent if step 12 of
    // the construction could not attach it.
    if (NiNode *poWorldRoot = m_oInRaceWorld.m_fn_spGetWorldRootNode())
        if (NiNode *poParent = poWorldRoot->GetParent())
            poParent->DetachChild(poWorldRoot);
    // 4.
    m_oInRaceWorld.m_mapWheelBuffers.clear();
    m_oInRaceWorld.m_mapGlassesBuffers.clear();
    // 5.
    if (m_poLocalServer)
        m_poLocalServer->m_fn_vSetClientRace(nullptr);
    // The client interface hands out raw packet pointers, so the server has to let go of this race
    // before step 9 deletes the packets.
    m_poLocalServer = nullptr;
    // 6.
    fn_vDeleteInBlock(m_poSound, m_poMemBlock);
    // 7.
    m_oSlotTakeScreenShot.DisconnectAll();
    // All four slots are disconnected before the world is released, so no later tick or key enters
    // a race that is being taken apart.
    m_oSlotKeyUp.DisconnectAll();
    m_oSlotPhysicTick.DisconnectAll();
    m_oSlotPreRenderTick.DisconnectAll();
    // 8.
    m_oInRaceWorld.m_fn_vRelease();
    // The selection and the camera target are plain rider pointers; dropping them frees no rider.
    m_vecSelection.clear();
    m_oCamera.m_fn_vDisconnect();
    m_oCamera.m_poTarget = nullptr;
    // 9. Everything allocated in the block goes back before the block reports what is left.
    m_fn_vDeletePackets();
    // The block is needed to free this, so it must come before the block's own deletion.
    fn_vDeleteInBlock(m_poZoneInfo, m_poMemBlock);
    delete m_poMemBlock;
    m_poMemBlock = nullptr;
    // 10.
    for (IRC2_CTeam *poTeam : m_vecTeams)
        delete poTeam;
    m_vecTeams.clear();
}

// Needs m_poMemBlock alive. Packets that were never created are skipped, and the pointers end up
// null.
void IRC2_CAbstractRace::m_fn_vDeletePackets()
{
    fn_vDeleteInBlock(m_poCyclistInfosPacket, m_poMemBlock);
    fn_vDeleteInBlock(m_poPositionPacket, m_poMemBlock);
    fn_vDeleteInBlock(m_poVehiclePacket, m_poMemBlock);
    fn_vDeleteInBlock(m_poCameraPacket, m_poMemBlock);
}

// ---------------------------------------------------------------- texture paths

const char *fn_szGetTexturePath(i32x _iTextureId)
{
    static char s_a1024_cPath[1024];
    s_a1024_cPath[0] = 0;
    DBS_CDatabase *poDatabase = RegFire0(GetClientDB);
    const char *szFolder = IRC2_fn_szGetClientString(poDatabase, _iTextureId, 0x3F01, 0x5701);
    const char *szFile = IRC2_fn_szGetClientString(poDatabase, _iTextureId, 0x3F02);
    // snprintf returns the length the full path would need, so 1024 or more means it was cut. A
    // folder of 1000 characters, the slash and a file name of 22 make 1023 and fit; one more
    // character does not.
    const i32x iLength = snprintf(s_a1024_cPath, sizeof(s_a1024_cPath), "%s/%s", szFolder, szFile);
    if (iLength < 0 || iLength >= i32x(sizeof(s_a1024_cPath)))
    {
        Log::m_fn_poPrint("[client] texture path of %d does not fit in %d characters\n", _iTextureId,
                          i32x(sizeof(s_a1024_cPath)) - 1);
        // A shortened path could name a different file, so an empty one is returned instead.
        s_a1024_cPath[0] = 0;
    }
    return s_a1024_cPath;
}
