// Fuzz target: random sequences of the race client's script functions, each with any number of
// arguments of any tag (integers, floats, texts, and references into a script machine's objects),
// against a small running client race of six riders, with or without the race and its owner;
// the frame runs between calls and the race's camera, selection and groups stay sound.
#include "FuzzInput.h"
#include "basic/Assert.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_TableData.h"
#include "engine/main/NiCamera.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceclient/InRaceClient_Library.h"
#include "net/Net_Argument.h"
#include "net/Net_Manager.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Aborts by itself and does not go through the assert system, which SField turns off.
void fn_vCheckAt(bool _bCondition, i32x _iLine)
{
    if (_bCondition)
        return;
    fprintf(stderr, "check of line %d failed\n", _iLine);
    abort();
}
// A macro so that __LINE__ is the line of the failed check and not one inside the function.
#define fn_vCheck(condition) fn_vCheckAt((condition), __LINE__)

const i32x s_iRiders = 6;
const f32x s_fRoute = 400.0f;

// Two teams of three riders with the columns the library reads.
DBS_CDatabaseData *fn_poDatabase()
{
    // Built on first use and then shared by all inputs; it is not deleted.
    static DBS_CDatabaseData *s_poDatabase = [] {
        auto *poDatabase = new DBS_CDatabaseData(nullptr);
        poDatabase->AllocateTables(2);
        poDatabase->SetNumOriginalTables(0x30);
        // The number after the table name and the last number of each column combine into the
        // codes used below: table 0x11 and column 0x2F make 0x112F.
        poDatabase->DefineTable(0, "DYN_cyclist", 0x11,
                                {{"IDcyclist", EDATATYPE_Int, 0}, {"fkIDteam", EDATATYPE_Int, 0x05}, {"gene_sz_lastname", EDATATYPE_String, 0x1D},
                                 {"race_i_index", EDATATYPE_Int, 0x2F}, {"charac_f_plain", EDATATYPE_Float, 0x3A}});
        poDatabase->DefineTable(1, "DYN_team", 0x2D, {{"IDteam", EDATATYPE_Int, 0}, {"race_i_index", EDATATYPE_Int, 0x3C}});
        for (i32x t = 1; t <= 2; ++t)
        {
            DBS_CAccessor(poDatabase, 0x2D00).AddRow(EROW_Index, t);
            DBS_CAccessor(poDatabase, 0x2D3C).iSet(EROW_Key, t, t - 1);
        }
        // Keys start at 1 and race indices at 0. Integer division puts riders 1 to 3 in team 1 and
        // 4 to 6 in team 2, so rider 4 gets 1 + 3 / 3 = 2 and race index 3.
        for (i32x k = 1; k <= s_iRiders; ++k)
        {
            DBS_CAccessor(poDatabase, 0x1100).AddRow(EROW_Index, k);
            DBS_CAccessor(poDatabase, 0x1105).iSet(EROW_Key, k, 1 + (k - 1) / 3);
            DBS_CAccessor(poDatabase, 0x111D).szSet(EROW_Key, k, "Coureur");
            DBS_CAccessor(poDatabase, 0x112F).iSet(EROW_Key, k, k - 1);
            // Abilities far beyond 32 bits and not numbers at all.
            DBS_CAccessor(poDatabase, 0x113A).fSet(EROW_Key, k, k == 2 ? 1e20f : k == 3 ? NAN : 60.0f + f32x(k));
        }
        return poDatabase;
    }();
    return s_poDatabase;
}

// Compiled so that the parser is set up and its memory can hold the objects passed as arguments.
// Probe itself is not run here.
const char s_szScript[] = "extern func i32x IRC_IsClientRunning(..);\n"
                          "export func i32x Probe() { return IRC_IsClientRunning(); }\n";

// The scenery shared by all inputs: a short straight stage, its spline, two cameras, a script
// machine and the slot that answers database requests. The slot is bound to this object's address,
// so the object must stay where it is for as long as the signal can fire.
struct SField
{
    StageDataPtr m_spStage = new StageData();
    std::unique_ptr<CSpline> m_poSpline;
    Net_CManager m_oManager{reinterpret_cast<void *>(1)};
    NiCameraPtr m_spCamera = new NiCamera;
    NiCameraPtr m_spSquare = new NiCamera;
    VM_CParser m_oParser;
    RegSlot(GetClientDB) m_oSlot;
    DBS_CDatabase *GetClientDB() { return fn_poDatabase(); }

    SField()
    {
        fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
        fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff);
        // Lays a straight road along X, 8 units wide, rising 0.02 per unit and so reaching 8 at
        // 400. The bound lies one unit beyond the route, so a last step that rounds to just over
        // 400 still gets its point.
        for (f32x fX = 0.0f; fX <= s_fRoute + 1.0f; fX += CStageConstant::m_fSplineSample)
            m_spStage->m_vecSpline.push_back(StageData::tdPointPair(NiPoint3(fX, 4.0f, 0.02f * fX), NiPoint3(fX, -4.0f, 0.02f * fX)));
        // Repeats the first and last pairs, giving the spline an extra point at each end. This has
        // to be done before the spline is built from the stage.
        m_spStage->m_vecSpline.insert(m_spStage->m_vecSpline.begin(), m_spStage->m_vecSpline.front());
        m_spStage->m_vecSpline.push_back(m_spStage->m_vecSpline.back());
        // Two finish sprints, both placed within the 400 units of the route.
        for (f32x fAt : {150.0f, 380.0f})
        {
            CStageSprintPtr spSprint = new CStageSprint();
            spSprint->fnSetType("finish");
            spSprint->fnSetPosition(fAt);
            m_spStage->m_vecSprint.push_back(spSprint);
        }
        m_poSpline = std::make_unique<CSpline>(m_spStage, 0);
        m_oSlot.Bind0(this, &SField::GetClientDB, "GetClientDB");
        // From here on a GetClientDB request is answered with the rider and team tables built
        // above.
        RegSignal_GetClientDB()->Connect(&m_oSlot, true);
        for (NiCamera *poCamera : {m_spCamera.GetRaw(), m_spSquare.GetRaw()})
        {
            // The view is 2 wide and 1.5 high, the same 4:3 shape as the 1024 by 768 screen that
            // the owner reports.
            poCamera->SetViewVolume(NiFrustum(-1.0f, 1.0f, 0.75f, -0.75f, 1.0f, 1000.0f));
            poCamera->Update(0.0f);
        }
        m_oParser.m_fn_vSetSizes(0x4000, 0x400, 1024);
        if (!m_oParser.m_fn_bCompileText("probe.cnd", s_szScript, strlen(s_szScript)))
            abort();
    }
};

// The camera hooks are lambdas without captures and cannot carry the field with them, so they and
// the owner reach it through this pointer. It must be set before either is used.
SField *g_poField = nullptr;

// Stands for the game around the library. Clearing m_bRace hides the race from the natives while
// the object stays alive, so calls without a race can be tried between calls with one.
class COwner : public InRaceClient_ILibraryOwner
{
public:
    IRC2_CAbstractRace *m_poRace = nullptr;
    i32x m_bRace = 1;
    IRC2_CAbstractRace *m_fn_poGetInRaceClient() override { return m_bRace ? m_poRace : nullptr; }
    void m_fn_vRunInRaceClient() override {}
    void m_fn_vStopInRaceClient() override {}
    CSpline *m_fn_poGetRaceSpline() override { return g_poField->m_poSpline.get(); }
    i32x m_fn_iGetScreenWidth() override { return 1024; }
    i32x m_fn_iGetScreenHeight() override { return 768; }
    // Two elements; the second's records hold sizes of every sign.
    i32x m_fn_iGetNumAdElements() override { return 2; }
    const char *m_fn_szGetAdElementName(i32x _i) override { return _i == 0 ? "Ruvuroz_Ad_01_Logo" : "Ruvuroz_Ad_02_Banner"; }
    i32x m_fn_iGetAdElementNumTargets(i32x _i) override { return _i == 0 ? 3 : 40; }
    bool m_fn_bGetAdElementTarget(i32x _i, i32x _t, i32x &_riSize, f32x &_rfFacing) override
    {
        // The second element's sizes run from -5 to 5: target 0 gives -5, target 1 gives 37 % 11 -
        // 5 = -1, target 2 gives 3 and target 4 gives 0.
        _riSize = _i == 0 ? 100 : (_t * 37) % 11 - 5;
        _rfFacing = 0.5f;
        return true;
    }
    i32x m_fn_iGotoNextPub() override { return 0; }
};

// An argument of any tag; a dynamic one names an object of the machine (made here, of any
// size, its members of any kind) or anything at all.
void fn_vArgument(Fuzz_CInput &_roInput, Net_CArgument &_roArg, VM_CMemory *_poMemory, std::vector<ui32x> &_rvecObjects)
{
    switch (_roInput.Byte() % 6)
    {
    case 0:
        // The shift by 5 brings small negative numbers in among the likely indices.
        _roArg.Set_i32Value(_roInput.Small() - 5);
        break;
    case 1:
        _roArg.Set_i32Value(_roInput.Int());
        break;
    case 2:
        _roArg.Set_f32Value(_roInput.Float());
        break;
    case 3:
        _roArg.Set_szValue(std::to_string(_roInput.Small()).c_str());
        break;
    case 4:
    {
        // Zero to 11 members. With zero no object is made and the argument carries handle 0.
        const ui32x uiCount = _roInput.Byte() % 12;
        const ui32x uiHandle = uiCount ? _poMemory->m_fn_uiNewObject(uiCount, _roInput.Byte() & 1 ? uiCount : 0) : 0;
        ui32x uiValues = 0;
        // The loop below goes by the size reported here, not by the one requested.
        Net_CArgument *poValues = uiHandle ? _poMemory->m_fn_poGetObject(uiHandle, &uiValues) : nullptr;
        for (ui32x i = 0; poValues && i < uiValues; ++i)
        {
            // Kind 3, or kind 2 while no object exists yet, leaves the member as the machine
            // created it.
            const ui8x ucKind = _roInput.Byte() % 4;
            if (ucKind == 0)
                poValues[i].Set_i32Value(_roInput.Small() - 3);
            else if (ucKind == 1)
                poValues[i].Set_f32Value(_roInput.Float());
            else if (ucKind == 2 && !_rvecObjects.empty())
                poValues[i].Set_dynamicValue(_rvecObjects[_roInput.Byte() % _rvecObjects.size()]);
        }
        // Added only after its members are filled, so a member set here can refer to earlier
        // objects but not to its own.
        if (uiHandle)
            _rvecObjects.push_back(uiHandle);
        _roArg.Set_dynamicValue(uiHandle);
        _roArg.m_ui16Extra = ui16x(_roInput.Byte() % 4);
        break;
    }
    // Any integer serves as a handle, and the extra field takes a full byte where the case above
    // stays within 0 to 3.
    default:
        _roArg.Set_dynamicValue(ui32x(_roInput.Int()));
        _roArg.m_ui16Extra = ui16x(_roInput.Byte());
        break;
    }
}
} // namespace

// The field is shared, but race, owner and library are made anew for each input, so riders and
// camera start fresh. Every call is followed by one frame and then by the checks, which ties a
// broken rule to the call just before it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 12))
        return 0;
    static SField s_oField;
    g_poField = &s_oField;
    // Both hooks are set before the race is constructed, so a camera can be found from its first
    // use. Viewport 1 gets the square camera and all others the main one.
    IRC2_CAbstractRace::s_pfnGetMainCamera = [](CGameWorld *) -> NiCamera * { return g_poField->m_spCamera; };
    IRC2_CWorld::s_pfnGetCamera = [](i32x _iViewport) -> NiCamera * { return _iViewport == 1 ? g_poField->m_spSquare : g_poField->m_spCamera; };
    Fuzz_CInput oInput{_pData, _uiSize};
    IRC2_CAbstractRace oRace(nullptr, s_oField.m_spStage, s_oField.m_poSpline.get(), 1, 1 + oInput.Byte() % 3, &s_oField.m_oManager,
                             nullptr, nullptr);
    for (i32x i = 0; i < oRace.m_fn_iGetNumCyclists(); ++i)
        oRace.m_fn_poGetCyclist(i)->m_fPosition = f32x(oInput.Byte());
    // The positions, 0 to 255, were written straight into the riders, so the race order has to be
    // worked out again before a native reads it.
    oRace.m_fn_vSortCyclists();
    COwner oOwner;
    oOwner.m_poRace = &oRace;
    InRaceClient_Library oLibrary(nullptr);
    VM_CMemory *poMemory = s_oField.m_oParser.m_fn_poGetMemory();
    std::vector<ui32x> vecObjects;
    // Taken once the race is ready and used as the fixed value for the group check after each
    // call.
    const i32x iGroups = oRace.m_fn_roGetCyclistManager().m_fn_iGetNumGroups();
    for (i32x iCall = 0; iCall < 24 && oInput.m_uiSize > 0; ++iCall)
    {
        // Modes 0 to 7 leave the library without an owner, 8 to 15 give an owner that reports no
        // race, and from 16 on both are there. Most calls thus reach a running race.
        const ui8x ucMode = oInput.Byte();
        oLibrary.m_fn_vSetOwner(ucMode < 8 ? nullptr : &oOwner);
        oOwner.m_bRace = ucMode >= 16;
        const char *szName = InRaceClient_Library::s_fn_szGetFunctionName(oInput.Byte() % InRaceClient_Library::s_fn_iGetNumFunctions());
        // The handshake would send to whatever address the input names.
        if (std::strcmp(szName, "IRC_StartHandshake") == 0)
            continue;
        const ui32x uiCount = oInput.Byte() % 8;
        std::vector<Net_CArgument> vecArgs(uiCount);
        for (Net_CArgument &roArg : vecArgs)
            fn_vArgument(oInput, roArg, poMemory, vecObjects);
        Net_CArgument oResult;
        oLibrary.m_fn_bCall(szName, uiCount, vecArgs.data(), &oResult, poMemory);
        // Advances the race by 0.05 even when the native refused its arguments, so a bad value
        // stored by the call has a chance to spread before the checks.
        oRace.m_fn_vUpdate(0.05f, nullptr, nullptr, 1);
        // Whatever the scripts asked, the camera stays in its bounds and no group was made.
        fn_vCheck(oRace.m_oCamera.m_fPitch >= 0.0f && oRace.m_oCamera.m_fPitch <= 1.5707964f);
        // Heading has no range check of its own, so this is where an infinite or NaN value would
        // show.
        fn_vCheck(std::isfinite(oRace.m_oCamera.m_fDistance) && std::isfinite(oRace.m_oCamera.m_fHeading));
        // The limits of 2 to 25 hold for the camera's own distance; in look-at mode only the
        // finite check above applies.
        fn_vCheck(oRace.m_oCamera.m_bLookAt || (oRace.m_oCamera.m_fDistance >= 2.0f && oRace.m_oCamera.m_fDistance <= 25.0f));
        fn_vCheck(oRace.m_fn_roGetCyclistManager().m_fn_iGetNumGroups() == iGroups);
        // The square camera belongs to the shared field, so a broken port rectangle would also
        // carry over to later inputs.
        const NiRendererRect &roPort = s_oField.m_spSquare->GetPortRect();
        fn_vCheck(std::isfinite(roPort.m_fLeft) && std::isfinite(roPort.m_fRight) && std::isfinite(roPort.m_fTop) &&
                  std::isfinite(roPort.m_fBottom));
    }
    // The script memory outlives the input, so the objects made for arguments are given back here.
    // A handle's result is ignored, since a call may have changed what it names.
    for (ui32x uiHandle : vecObjects)
        poMemory->m_fn_bDeleteObject(uiHandle);
    // Unhooks the cameras at the end of the run; the next input sets both again.
    IRC2_CAbstractRace::s_pfnGetMainCamera = nullptr;
    IRC2_CWorld::s_pfnGetCamera = nullptr;
    return 0;
}
