// Fuzz target: arbitrary race packets (id and payload, raw or built by the server's packets and
// then damaged) handed to a client race over a small synthetic field of six riders, each
// followed by the per-frame derivations; the riders' shown values stay finite and in range.
#include "FuzzInput.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_TableData.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "memory/Mem_Block.h"
#include "net/Net_Manager.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// Takes the line as an argument because __LINE__ used in here would name this function and not the
// failed check. abort() ends the process at once, which libFuzzer reports as a crash and keeps the
// input for.
void fn_vCheckAt(bool _bCondition, i32x _iLine)
{
    if (_bCondition)
        return;
    fprintf(stderr, "check of line %d failed\n", _iLine);
    abort();
}
// A macro only so that __LINE__ expands at the place of the check; the condition is still
// evaluated just once, as a function argument.
#define fn_vCheck(condition) fn_vCheckAt((condition), __LINE__)

// Tied to the two team rows in fn_poDatabase: a seventh rider would get team 1 + 6 / 3 = 3, which
// has no row.
const i32x s_iRiders = 6;
const f32x s_fRoute = 400.0f;

// Two teams of three riders, lined up as a server would have written them.
DBS_CDatabaseData *fn_poDatabase()
{
    // Built on the first call and never freed, since each GetClientDB signal hands out this same
    // pointer.
    static DBS_CDatabaseData *s_poDatabase = [] {
        auto *poDatabase = new DBS_CDatabaseData(nullptr);
        poDatabase->AllocateTables(2);
        poDatabase->SetNumOriginalTables(0x30);
        // Accessor ids join the table's byte and the column's: table 0x11 with column 0x05 is read
        // and written as 0x1105. A column changed here must be changed in the accessors below as
        // well.
        DBS_CTableData *poRiders = poDatabase->DefineTable(
            0, "DYN_cyclist", 0x11,
            {{"IDcyclist", EDATATYPE_Int, 0}, {"fkIDteam", EDATATYPE_Int, 0x05}, {"gene_sz_lastname", EDATATYPE_String, 0x1D},
             {"race_i_index", EDATATYPE_Int, 0x2F}});
        DBS_CTableData *poTeams =
            poDatabase->DefineTable(1, "DYN_team", 0x2D, {{"IDteam", EDATATYPE_Int, 0}, {"race_i_index", EDATATYPE_Int, 0x3C}});
        // The row has to be added before its columns are set by key. Keys count from 1 and race
        // indexes from 0, so team 1 gets race index 0.
        for (i32x t = 1; t <= 2; ++t)
        {
            DBS_CAccessor(poDatabase, 0x2D00).AddRow(EROW_Index, t);
            DBS_CAccessor(poDatabase, 0x2D3C).iSet(EROW_Key, t, t - 1);
        }
        // Integer division makes the teams: k = 3 gives 1 + 2 / 3 = 1 and k = 4 gives 1 + 3 / 3 =
        // 2. Race indexes are k - 1, so they run from 0 to 5 without a gap.
        for (i32x k = 1; k <= s_iRiders; ++k)
        {
            DBS_CAccessor(poDatabase, 0x1100).AddRow(EROW_Index, k);
            DBS_CAccessor(poDatabase, 0x1105).iSet(EROW_Key, k, 1 + (k - 1) / 3);
            DBS_CAccessor(poDatabase, 0x111D).szSet(EROW_Key, k, "Coureur");
            DBS_CAccessor(poDatabase, 0x112F).iSet(EROW_Key, k, k - 1);
        }
        (void)poRiders;
        (void)poTeams;
        return poDatabase;
    }();
    return s_poDatabase;
}

// What all the races of a run share: stage, spline, network manager and the answer to the database
// signal. The connected slot is bound to this object's address, so the object must neither move
// nor go away while races are made; the target keeps it in a static.
struct SField
{
    StageDataPtr m_spStage = new StageData();
    std::unique_ptr<CSpline> m_poSpline;
    // The argument is only a non-null value. There is no object at address 1, so nothing run from
    // this target may dereference it.
    Net_CManager m_oManager{reinterpret_cast<void *>(1)};
    RegSlot(GetClientDB) m_oSlot;
    DBS_CDatabase *GetClientDB() { return fn_poDatabase(); }

    SField()
    {
        // Each sample pairs the road's two edges, at 4 and -4, and climbs 0.02 per unit, which
        // makes a height of 8 at 400. The added 1.0 leaves room for a last sample at or just past
        // the route's end.
        for (f32x fX = 0.0f; fX <= s_fRoute + 1.0f; fX += CStageConstant::m_fSplineSample)
            m_spStage->m_vecSpline.push_back(StageData::tdPointPair(NiPoint3(fX, 4.0f, 0.02f * fX), NiPoint3(fX, -4.0f, 0.02f * fX)));
        // The first and last samples are doubled, which puts one extra entry at each end of the
        // list. This has to come after the loop and before the CSpline is made from the stage.
        m_spStage->m_vecSpline.insert(m_spStage->m_vecSpline.begin(), m_spStage->m_vecSpline.front());
        m_spStage->m_vecSpline.push_back(m_spStage->m_vecSpline.back());
        for (f32x fAt : {150.0f, 380.0f})
        {
            CStageSprintPtr spSprint = new CStageSprint();
            spSprint->fnSetType("finish");
            spSprint->fnSetPosition(fAt);
            m_spStage->m_vecSprint.push_back(spSprint);
        }
        m_poSpline = std::make_unique<CSpline>(m_spStage, 0);
        // Binding comes first, as the slot needs its object and method before the signal can reach
        // it. The field is complete before the target constructs a race, so the database answer is
        // in place by then.
        m_oSlot.Bind0(this, &SField::GetClientDB, "GetClientDB");
        RegSignal_GetClientDB()->Connect(&m_oSlot, true);
    }
};

// The server's side of the packets, writing what the input gives.
struct CSource : public CCyclistInfosInterface, public CPositionInterface, public CWeatherInterface
{
    // Set by the target before a packet is built; most getters dereference it. They consume input
    // at each call, so the order in which a packet asks decides which byte becomes which value,
    // and asking twice can give two answers.
    Fuzz_CInput *m_poInput = nullptr;
    // Values a server could hold; the bytes of the payload are damaged afterwards.
    f32x F() { return f32x(m_poInput->Byte()) / 16.0f; }
    i32x I() { return m_poInput->Byte() % 40; }
    i32x m_fn_iGetAIAction() override { return I(); }
    i32x m_fn_iGetNetAction() override { return I(); }
    i32x m_fn_iGetSensation() override { return I(); }
    f32x m_fn_fGetHeartRate() override { return F(); }
    f32x m_fn_fGetPhysioGauge1() override { return F(); }
    f32x m_fn_fGetPhysioGauge2() override { return F(); }
    f32x m_fn_fGetPhysioGauge3() override { return F(); }
    f32x m_fn_fGetPhysioGauge4() override { return F(); }
    i32x m_fn_iGetPhysioLevel() override { return I(); }
    // The getters named as booleans also give 0 to 39, so the packet writers meet values other
    // than 0 and 1.
    i32x m_fn_bGetStatusFlag() override { return I(); }
    i32x m_fn_bGetRelayActive() override { return I(); }
    i32x m_fn_bGetSkipsRelays() override { return I(); }
    i32x m_fn_iGetChainring() override { return I(); }
    i32x m_fn_iGetSprocket() override { return I(); }
    i32x m_fn_iGetCadence() override { return I(); }
    // The setters are empty because this object only supplies values to be written; the received
    // side is held by the race's own cyclists.
    void m_fn_vSetAIAction(i32x) override {}
    void m_fn_vSetNetAction(i32x) override {}
    void m_fn_vSetSensation(i32x) override {}
    void m_fn_vSetHeartRate(f32x) override {}
    void m_fn_vSetPhysioGauge1(f32x) override {}
    void m_fn_vSetPhysioGauge2(f32x) override {}
    void m_fn_vSetPhysioGauge3(f32x) override {}
    void m_fn_vSetPhysioGauge4(f32x) override {}
    void m_fn_vSetPhysioLevel(i32x) override {}
    void m_fn_vSetStatusFlag(i32x) override {}
    void m_fn_vSetRelayActive(i32x) override {}
    void m_fn_vSetSkipsRelays(i32x) override {}
    void m_fn_vSetChainring(i32x) override {}
    void m_fn_vSetSprocket(i32x) override {}
    void m_fn_vSetCadence(i32x) override {}
    // Reaches 510, beyond the 400 of the route: a byte of 220 gives 440. Received positions past
    // the end are therefore part of the test.
    f32x m_fn_fGetPosition() override { return f32x(m_poInput->Byte()) * 2.0f; }
    // Gives 0 to 39, so a received speed can exceed the upper bound that the target checks after a
    // moving frame.
    f32x m_fn_fGetSpeed() override { return f32x(m_poInput->Byte() % 40); }
    f32x m_fn_fGetAcceleration() override { return 0.0f; }
    f32x m_fn_fGetLine() override { return f32x(m_poInput->Byte()) / 255.0f; }
    void m_fn_vSetPosition(f32x) override {}
    void m_fn_vSetSpeed(f32x) override {}
    void m_fn_vSetAcceleration(f32x) override {}
    void m_fn_vSetLine(f32x) override {}
    f32x m_fn_fGetRainIntensity() override { return f32x(m_poInput->Byte()) / 255.0f; }
    f32x m_fn_fGetSnowIntensity() override { return 0.0f; }
    CVector &m_fn_vGetWind(CVector &_roWind) override { return _roWind = CVector{1.0f, 0.0f, 0.0f}; }
    // Mostly 255, the value for no winner. A first byte divisible by 8 draws a second one for 0 to
    // 9, of which 6 to 9 name no rider; the target checks that the race never reports those.
    i32x m_fn_iGetWinningCyclist() override { return m_poInput->Byte() % 8 == 0 ? m_poInput->Byte() % 10 : 255; }
    void m_fn_vSetRainIntensity(f32x) override {}
    void m_fn_vSetSnowIntensity(f32x) override {}
    void m_fn_vSetWind(const CVector &) override {}
    void m_fn_vSetWinningCyclist(i32x) override {}
};

// A payload of packet _iId as a server with the input's values writes it.
std::vector<ui8x> fn_oBuild(i32x _iId, Fuzz_CInput &_roInput, Mem_CBlock *_poBlock, CSource &_roSource)
{
    std::unique_ptr<CInRacePacket> poPacket;
    const i32x iLOD = _roInput.Byte() & 1;
    if (_iId == 0)
    {
        // Drawn apart from the 1 to 3 that the race is constructed with, so the two choices can be
        // combined freely.
        const i32x iKind = _roInput.Byte() % 3;
        std::unique_ptr<CCyclistInfosPacket> poInfos;
        if (iKind == 0)
            poInfos = std::make_unique<CNormalCyclistInfosPacket>(_poBlock, s_iRiders);
        else if (iKind == 1)
            poInfos = std::make_unique<CTimeTrialCyclistInfosPacket>(_poBlock, s_iRiders);
        else
            poInfos = std::make_unique<CTeamTimeTrialCyclistInfosPacket>(_poBlock, s_iRiders);
        // All six riders share one source and still differ, since each getter call takes fresh
        // input. They must be registered before the packet is written.
        for (i32x i = 0; i < s_iRiders; ++i)
            poInfos->m_fn_iRegisterCyclist(i, &_roSource);
        poInfos->m_fn_vSetPacketLOD(iLOD);
        poPacket = std::move(poInfos);
    }
    else if (_iId == 1 || _iId == 2)
    {
        // Id 1 registers the six riders as actors. Id 2 passes 0 where id 1 passes the rider
        // count, registers nobody and takes its weather from the source.
        std::unique_ptr<CPositionPacket> poPositions;
        if (_iId == 1)
        {
            poPositions = std::make_unique<CPositionPacket>(_poBlock, 1, s_iRiders);
            for (i32x i = 0; i < s_iRiders; ++i)
                poPositions->m_fn_iRegisterActor(i, &_roSource);
        }
        else
            poPositions = std::make_unique<CPositionAndWeatherPacket>(_poBlock, 2, 0, &_roSource);
        poPositions->m_fn_vSetLayout(iLOD, -1, -1, false);
        poPacket = std::move(poPositions);
    }
    else
        return std::vector<ui8x>(size_t(16 + _roInput.Byte()), 0);
    poPacket->m_oHeader.m_fValue1 = f32x(_roInput.Byte()) / 64.0f;
    poPacket->m_fn_vWriteLocal(f32x(_roInput.Byte()));
    // The payload is the fixed header, then the optional additional header, then the written bits.
    // It is assembled after m_fn_vWriteLocal, because the writer holds this packet's bits only
    // from then on.
    std::vector<ui8x> vecPayload(NETACTOR_HEADER_SIZE);
    memcpy(vecPayload.data(), &poPacket->m_oHeader, NETACTOR_HEADER_SIZE);
    i32x iLength = 0;
    // The call fills iLength; a null result means that this packet has no additional header.
    const ui8x *pHeader = static_cast<const ui8x *>(poPacket->m_fn_pGetAdditionalHeader(iLength));
    if (pHeader)
        vecPayload.insert(vecPayload.end(), pHeader, pHeader + iLength);
    const BitData *poBits = poPacket->m_fn_poGetWriter();
    // Only the bytes to send are taken, not the whole buffer. They are copied because the packet
    // that owns the writer is destroyed on return.
    vecPayload.insert(vecPayload.end(), poBits->pGetBuffer(), poBits->pGetBuffer() + poBits->iGetNumBytesToSend());
    return vecPayload;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    // At most 16384 bytes, which together with the 32 rounds below bounds the time one input
    // takes.
    if (_uiSize > (1u << 14))
        return 0;
    // Both statics outlive every race: the race is a local that is given pointers to the field's
    // spline and manager.
    static SField s_oField;
    static Mem_CBlock s_oBlock(MEM_eBlockMode_WithFree, 1 << 22, "fuzz race client packets");
    Fuzz_CInput oInput{_pData, _uiSize};
    CSource oSource;
    oSource.m_poInput = &oInput;
    IRC2_CAbstractRace oRace(nullptr, s_oField.m_spStage, s_oField.m_poSpline.get(), 1, 1 + oInput.Byte() % 3, &s_oField.m_oManager,
                             nullptr, nullptr);
    // Shows that the race read all six riders from the database; the loops below index cyclists up
    // to s_iRiders without asking again.
    fn_vCheck(oRace.m_fn_iGetNumCyclists() == s_iRiders);
    f32x fClock = 0.0f;
    for (i32x iRound = 0; iRound < 32 && oInput.m_uiSize > 0; ++iRound)
    {
        const ui8x uiMode = oInput.Byte();
        std::vector<ui8x> vecPayload;
        // Modes below 160 build a packet of id 0 to 3 and damage it. From 160 to 249 the bytes are
        // raw and the id is -1 to 4: 162 % 6 = 0 gives -1. From 250 on the id is any integer.
        i32x iId = uiMode % 4;
        if (uiMode < 160)
        {
            vecPayload = fn_oBuild(iId, oInput, &s_oBlock, oSource);
            // Zero to three bytes are changed. The modulo brings any integer into the payload's
            // range, and the test for empty keeps it from dividing by zero.
            for (i32x iFlips = oInput.Byte() % 4; iFlips > 0 && !vecPayload.empty(); --iFlips)
                vecPayload[size_t(oInput.Int()) % vecPayload.size()] ^= oInput.Byte();
        }
        else
        {
            iId = uiMode < 250 ? i32x(uiMode % 6) - 1 : oInput.Int();
            // The size is 0 to 255 plus up to three blocks of 256, so at most 1023. An empty
            // payload is wanted too, and data() may then be null.
            vecPayload.resize(oInput.Byte() + 256u * (oInput.Byte() % 4));
            for (ui8x &ruiByte : vecPayload)
                ruiByte = oInput.Byte();
        }
        const ui32x uiMaskBefore = oRace.m_fn_uiGetReceivedPackets();
        oRace.m_fn_vOnNetPacket(iId, vecPayload.data(), i32x(vecPayload.size()));
        // Only the low four bits may ever be set, also after ids such as -1 or 4.
        fn_vCheck((oRace.m_fn_uiGetReceivedPackets() & ~0xFu) == 0);
        // Bits are only added: a mask of 5 before the packet must still contain both of its bits
        // afterwards.
        fn_vCheck((oRace.m_fn_uiGetReceivedPackets() & uiMaskBefore) == uiMaskBefore);
        fn_vCheck(oRace.m_fn_iGetWinningCyclist() == 255 ||
                  (oRace.m_fn_iGetWinningCyclist() >= 0 && oRace.m_fn_iGetWinningCyclist() < s_iRiders));

        // The frame's derivations, as the frame update runs them.
        const f32x fDt = f32x(oInput.Byte() % 50) * 0.01f;
        fClock += fDt;
        for (i32x k = 0; k < s_iRiders; ++k)
        {
            IRC2_CCyclist *poCyclist = oRace.m_fn_poGetCyclist(k);
            // Lowered before the update, so that the update sees the timer as it stands in this
            // frame.
            poCyclist->m_fStatusTimer -= fDt;
            poCyclist->m_fn_vUpdate(fDt, oRace.m_fn_fGetPacketTime(1), oRace.m_fn_fGetRaceTime(), oRace.m_fn_fGetTimeFactor());
            // Uses the position and line that the update has just produced and feeds the previous
            // lean back in, so the field carries the smoothing from frame to frame.
            poCyclist->m_fLeanInput = IRC2_CCyclist::s_fn_fSmoothLean(s_oField.m_poSpline.get(), poCyclist->m_fPosition,
                                                                       poCyclist->m_fLine, poCyclist->m_fLeanInput, fDt);
            oRace.m_fn_vUpdateEffort(poCyclist, 0.5f * s_oField.m_poSpline->fnGetSlope(poCyclist->m_fPosition));
            oRace.m_fn_vUpdateStyle(poCyclist, poCyclist->m_fn_fGetHeartRate());
            // The choice is stored in m_iChosenAnimation, which the next call makes current; only
            // then does time advance, so it counts for the new animation.
            poCyclist->m_fn_vChooseAnimation();
            poCyclist->m_fn_vSetCurrentAnimation(poCyclist->m_iChosenAnimation);
            poCyclist->m_fn_vAdvanceAnimationTime(fDt);
            // Checked for a zero time step as well, where the range check below is skipped.
            fn_vCheck(std::isfinite(poCyclist->m_fPosition) && std::isfinite(poCyclist->m_fSpeed));
            // A snap shows the received values as they are; a moving frame bounds them.
            if (fDt > 0.0f)
                fn_vCheck(poCyclist->m_fPosition >= 0.0f && poCyclist->m_fPosition <= s_oField.m_poSpline->fnGetLength() &&
                          poCyclist->m_fSpeed >= -2.777778f && poCyclist->m_fSpeed <= 27.777779f);
            fn_vCheck(poCyclist->m_iEffort >= 0 && poCyclist->m_iEffort <= 2 && poCyclist->m_iStyle >= 0 && poCyclist->m_iStyle <= 2);
            (void)poCyclist->m_fn_bCanFollowSprinter();
            (void)poCyclist->m_fn_fGetTimeAdvance();
        }
        // Sorting waits until every rider has moved. The check after it allows m_iNextSprint to
        // equal the number of sprints, one past the last index.
        oRace.m_fn_vSortCyclists();
        for (i32x k = 0; k < s_iRiders; ++k)
            fn_vCheck(oRace.m_fn_poGetCyclist(k)->m_iNextSprint <= oRace.m_fn_roGetSprints().m_fn_iGetNumSprints());
        const f32x a3_fCamera[3] = {0.0f, 0.0f, 0.0f};
        oRace.m_fn_roGetCyclistManager().m_fn_vComputeLODs(a3_fCamera);
    }
    (void)fClock;
    return 0;
}
