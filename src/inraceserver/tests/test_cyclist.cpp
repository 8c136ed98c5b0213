// The server rider: reading it from the sample world, its answers to the packets, the sprint
// lines it crosses, its slider and effort.
#include "inraceserver/CyclistNormalPhysio.h"
#include "inraceserver/CyclistPhysio.h"
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_CyclistManager.h"
#include "inraceserver/CyclistInfosPacket.h"
#include "inraceserver/IRS2_Peloton.h"
#include "inraceserver/IRS2_RaceMath.h"
#include "inraceserver/IRS2_Sprint.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "IRS_TestSupport.h"
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace IRS_Test;

namespace
{
// Returns a borrowed pointer: the sample world keeps ownership, and every caller gets the same
// database. A cell written through it stays changed for the tests that run later, so tests either
// restore what they alter or build a database of their own.
DBS_CDatabase *fn_poGame()
{
    return fn_roWorld().m_poGame.get();
}

// The key of the sample world's i-th rider.
i32x fn_iRider(i32x _iIndex)
{
    // Turns a row index into that row's key. The tests go through the key because the other
    // columns of a rider are then read and written with EROW_Key, and an index and a key are both
    // plain integers that the compiler cannot tell apart.
    return DBS_CAccessor(fn_poGame(), 0x11FF).GetRow(_iIndex, EROW_Index, EROW_Key);
}

// Gives the key of the first stage of that type in the plan's order. When no stage has the type,
// the first stage of the plan is returned without any notice, so a test that truly depends on the
// type has to check it itself.
i32x fn_iStage(i32x _iType)
{
    for (const WG_SStage &roStage : fn_roWorld().m_oPlan.m_oStages)
        if (roStage.m_iType == _iType)
            return roStage.m_iKey;
    // front() needs at least one stage: on an empty plan this call is undefined behaviour, not a
    // null key.
    return fn_roWorld().m_oPlan.m_oStages.front().m_iKey;
}

// Sets a game-database cell for the scope and puts the old value back.
class CCellOverride
{
public:
    // The flag has to match the type of the column, since it picks the accessor calls for reading,
    // writing and restoring alike. Overrides of one cell may be nested because C++ destroys locals
    // in reverse order, so the outer one puts back the first value.
    CCellOverride(i32x _iColumn, i32x _iKey, f32x _fValue, bool _bFloat)
        : m_oAccessor(fn_poGame(), _iColumn), m_iKey(_iKey), m_bFloat(_bFloat)
    {
        // The old value is read before Set overwrites it; swapping the two lines would make the
        // destructor restore the test's own value. Integers are held in a float here, which is
        // exact up to 16777216, enough for small cells such as a handicap number.
        m_fOld = _bFloat ? m_oAccessor.fGet(EROW_Key, _iKey) : f32x(m_oAccessor.iGet(EROW_Key, _iKey));
        Set(_fValue);
    }
    // Restoring in the destructor means the cell is put back even when a fatal assertion returns
    // early from the test. The database therefore has to outlive this object.
    ~CCellOverride() { Set(m_fOld); }

private:
    // Shared by the constructor and the destructor so that both write with the same type. For an
    // integer column the float is truncated toward zero, so 5.0 is stored as 5.
    void Set(f32x _fValue)
    {
        if (m_bFloat)
            m_oAccessor.fSet(EROW_Key, m_iKey, _fValue);
        else
            m_oAccessor.iSet(EROW_Key, m_iKey, i32x(_fValue));
    }
    DBS_CAccessor m_oAccessor;
    i32x m_iKey;
    bool m_bFloat;
    f32x m_fOld = 0.0f;
};

// A physiology whose answers the test sets.
class CTestPhysio : public CyclistPhysio
{
public:
    // Keeps the first and fifth arguments so that a test can tell whether initialisation ran and
    // with what. Both recorders start at 0, hence a fifth value still at 0 means that this was not
    // called.
    i32x m_fn_iInitPhysio(f32x _fEndurance, f32x, f32x, f32x, f32x _fSeventy, f32x) override
    {
        m_fInitEndurance = _fEndurance;
        m_fInitSeventy = _fSeventy;
        return 1;
    }
    void m_fn_vUpdatePhysio(f32x, f32x, eAI_Action, i32x, eSensationType, f32x, f32x, f32x, f32x, f32x) override {}
    // Eating and exhaustion are separate switches, so a test can raise both and see which one the
    // rider's answer prefers. Kinds other than these two answer 0.
    i32x m_fn_bCheck(i32x _iKind) override { return _iKind == IRS2_PHYSIO_CHECK_Eating ? m_bEating : _iKind == 0 ? m_bExhausted : 0; }
    // Kinds 1 and 2 return the two thresholds that the slider test moves: with 40 and 60 here,
    // slider positions 50 and 70 are expected to give 40 and 60. Unlisted kinds give 0.
    f32x m_fn_fGetValue(i32x _iKind) override
    {
        return _iKind == IRS2_PHYSIO_VALUE_HeartRate ? 150.0f : _iKind == 1 ? m_fL1 : _iKind == 2 ? m_fL2 : 0.0f;
    }
    i32x m_fn_iGetValue(i32x _iKind) override { return _iKind == IRS2_PHYSIO_VALUE_SuppliesLeft ? 4 : 0; }
    // The four stores have different values so that a gauge reading the wrong store is noticed.
    // The infos test expects each one times 0.07: energy 100 gives 7, boost 50 gives 3.5,
    // défaillance 20 gives 1.4 and sprint 10 gives 0.7.
    f32x m_fn_fGetEnergy() override { return 100.0f; }
    f32x m_fn_fGetBoost() override { return m_fBoost; }
    f32x m_fn_fGetDefaillance() override { return 20.0f; }
    f32x m_fn_fGetSprint() override { return 10.0f; }
    f32x m_fn_fGetHeartRateValue(i32x) override { return 0.0f; }

    i32x m_bEating = 0;
    i32x m_bExhausted = 0;
    f32x m_fBoost = 50.0f;
    f32x m_fL1 = 50.0f;
    f32x m_fL2 = 80.0f;
    f32x m_fInitEndurance = 0.0f;
    f32x m_fInitSeventy = 0.0f;
};

// A race around the riders of a test.
class CTestRace : public IRS2_CCyclistRace
{
public:
    // May be null, as the field starts that way. The tests that send riders over a sprint line set
    // it first.
    DBS_CDatabase *m_fn_poGetDatabase() const override { return m_poDatabase; }
    i32x m_fn_iGetStageId() const override { return 0; }
    f32x m_fn_fGetRaceTime() const override { return m_fRaceTime; }
    i32x m_fn_iGetRaceKind() const override { return m_iRaceKind; }
    // A rider counts as the player's when his address is in the set, so one and the same object
    // can be switched from computer rider to player's rider in the middle of a test by inserting
    // its pointer.
    bool m_fn_bIsHumanCyclist(const IRS2_CAbstractCyclist *_poCyclist) const override
    {
        return m_setHuman.count(_poCyclist) > 0;
    }
    bool m_fn_bGetFlagA() const override { return m_bFlagA; }
    bool m_fn_bRidesForNationalTeams() const override { return false; }
    // The getter is const but has to hand out a manager that can be changed, because crossings are
    // recorded in it. The cast is well defined as long as the race object itself is not declared
    // const, which holds for the races created here.
    IRS2_CSprintManager *m_fn_poGetSprints() const override { return const_cast<IRS2_CSprintManager *>(&m_oSprints); }
    // Packs the cue and its flag into one number so that a whole sequence can be compared as a
    // vector: cue 73 sent with flag 1 is stored as 731. This stays unambiguous while the flag is a
    // single digit.
    void m_fn_vSendSoundEvent(i32x _iCue, i32x _bAlways) override { m_vecCues.push_back(_iCue * 10 + _bAlways); }
    i32x m_fn_iGetBitField(ePropertyType) const override { return 0; }

    DBS_CDatabase *m_poDatabase = nullptr;
    f32x m_fRaceTime = 0.0f;
    i32x m_iRaceKind = 0;
    bool m_bFlagA = false;
    std::set<const IRS2_CAbstractCyclist *> m_setHuman;
    IRS2_CSprintManager m_oSprints;
    std::vector<i32x> m_vecCues;
};

// A road rider reset for the test race, with the given physiology.
void fn_vEnterRace(IRS2_CNormalCyclist &_roCyclist, CTestRace &_roRace, CyclistPhysio &_roPhysio)
{
    // The reset comes first so that it cannot undo what the next two calls attach. The final 0
    // attaches the physiology without initialising it, which keeps the values a test has already
    // put there. The rider refers to both objects by address, so they must live as long as he uses
    // them.
    _roCyclist.m_fn_vResetForRace();
    _roCyclist.m_fn_vSetRace(&_roRace);
    _roCyclist.m_fn_vSetPhysio(&_roPhysio, 0);
}

// Every info of a rider read through its getters one by one, in the infos' order; slot 0 (not an
// info) and those past the last asked for hold -99.
std::array<f32x, 16> fn_a16InfosByGetters(CCyclistInfosInterface &_roInfos, i32x _iLast = 15)
{
    // Every getter is called whatever the last info asked for; the limit takes effect only in the
    // copy below. The position in this list must equal the info's number, since the comparisons
    // index both arrays with the same value.
    const std::array<f32x, 16> a16_fAll = {-99.0f,
                                           f32x(_roInfos.m_fn_iGetAIAction()),
                                           f32x(_roInfos.m_fn_iGetNetAction()),
                                           f32x(_roInfos.m_fn_iGetSensation()),
                                           _roInfos.m_fn_fGetHeartRate(),
                                           _roInfos.m_fn_fGetPhysioGauge1(),
                                           _roInfos.m_fn_fGetPhysioGauge2(),
                                           _roInfos.m_fn_fGetPhysioGauge3(),
                                           _roInfos.m_fn_fGetPhysioGauge4(),
                                           f32x(_roInfos.m_fn_iGetPhysioLevel()),
                                           f32x(_roInfos.m_fn_bGetStatusFlag()),
                                           f32x(_roInfos.m_fn_bGetRelayActive()),
                                           f32x(_roInfos.m_fn_bGetSkipsRelays()),
                                           f32x(_roInfos.m_fn_iGetChainring()),
                                           f32x(_roInfos.m_fn_iGetSprocket()),
                                           f32x(_roInfos.m_fn_iGetCadence())};
    std::array<f32x, 16> a16_fInfo;
    a16_fInfo.fill(-99.0f);
    // The end of a copy range is exclusive, hence the + 1: with a last info of 10, slots 0 to 10
    // are copied and 11 to 15 keep -99. The last info must lie between 0 and 15 to stay inside
    // both arrays.
    std::copy(a16_fAll.begin(), a16_fAll.begin() + _iLast + 1, a16_fInfo.begin());
    return a16_fInfo;
}

class CyclistTest : public CTest
{
protected:
    // The base set-up runs first. If the world could not be built, the fatal assertion leaves
    // SetUp and GoogleTest skips the test body, so no test works on a half-built database.
    void SetUp() override
    {
        CTest::SetUp();
        ASSERT_TRUE(fn_roWorld().m_bBuilt);
        m_oSignals.m_poDatabase = fn_poGame();
    }
    // A fresh recorder comes with each test, because GoogleTest constructs a new fixture object
    // every time. Call counts therefore start at zero, and only tests that count twice need Clear.
    CSignalRecorder m_oSignals;
};
} // namespace

// ---- Reading a rider ----

TEST_F(CyclistTest, ReadsARiderThroughTheRendementSignals)
{
    // Follows one read from the signals it sends to the values it leaves. Twelve characteristics
    // are read: nine ask for a rendement, three for the endurance variant, and each of the twelve
    // then goes through the combining signal.
    const i32x iRider = fn_iRider(0), iStage = fn_iStage(1);
    IRS2_CNormalCyclist oCyclist;
    EXPECT_EQ(oCyclist.m_fn_iGetIdCyclist(), -1);
    oCyclist.m_fn_vInit(iRider, iStage, 3, fn_poGame());
    EXPECT_EQ(oCyclist.m_fn_iGetIdCyclist(), iRider);
    EXPECT_FALSE(oCyclist.m_oLastName.empty());
    // The opening parenthesis in the searched text matters: without it, "GetRendement" would also
    // match the calls to GetRendementEndurance and the count would be 12 instead of 9.
    EXPECT_EQ(m_oSignals.Calls("GetRendement(").size(), 9u);
    EXPECT_EQ(m_oSignals.Calls("GetRendementEndurance(").size(), 3u);
    EXPECT_EQ(m_oSignals.Calls("GetCharacWithRendement(").size(), 12u);
    // The first call has to carry the rider, the stage, the raw value straight from its column
    // and, last, the 3 that was given to m_fn_vInit. The format %g must match the recorder's own,
    // as whole strings are compared.
    EXPECT_EQ(m_oSignals.Calls("GetRendement(")[0], fn_szFormat("GetRendement(%d, %d, %g, 3)", iRider, iStage,
                                                                 DBS_CAccessor(fn_poGame(), 0x113A).fGet(EROW_Key, iRider)));
    // A computer team's riders do not feel their morale.
    EXPECT_EQ(m_oSignals.Calls("IsHumanTeam(").size(), 1u);
    EXPECT_TRUE(m_oSignals.Calls("GetCharacWithMoral(").empty());
    const IRS2_CAbstractCyclist::SCarac &roCarac = oCyclist.m_fn_roGetCarac();
    for (i32x i = 0; i < IRS2_CAbstractCyclist::NUM_CHARACS; ++i)
    {
        // Walks the structure as if it were an array starting at the flat value. This needs
        // m_fFlat to stay the first member and the characteristics to be consecutive floats; a
        // member of another type placed among them would shift what the loop reads.
        const f32x fValue = (&roCarac.m_fFlat)[i];
        EXPECT_TRUE(fValue >= 0.0f && fValue <= 100.0f) << i;
    }
}

// The same rider is read twice with his team marked as human. The first read expects one morale
// call for each of the twelve characteristics, the second expects none once the mode cell is set
// to 4.
TEST_F(CyclistTest, MoraleOnlyForAHumanTeamInCareer)
{
    const i32x iRider = fn_iRider(1);
    const i32x iTeam = DBS_CAccessor(fn_poGame(), 0x1105).iGet(EROW_Key, iRider);
    m_oSignals.m_setHumanTeams.insert(iTeam);
    {
        IRS2_CNormalCyclist oCyclist;
        oCyclist.m_fn_vInit(iRider, fn_iStage(1), 0, fn_poGame());
        EXPECT_EQ(m_oSignals.Calls("GetCharacWithMoral(").size(), 12u);
    }
    // Without this the twelve calls of the first block would still be in the record and the
    // emptiness check of the second block could not hold.
    m_oSignals.Clear();
    {
        // Declared before the rider so that the cell is already changed when he is read. Leaving
        // the block restores the mode for the tests that follow.
        CCellOverride oMode(0x3601, 1, 4.0f, false);
        IRS2_CNormalCyclist oCyclist;
        oCyclist.m_fn_vInit(iRider, fn_iStage(1), 0, fn_poGame());
        EXPECT_TRUE(m_oSignals.Calls("GetCharacWithMoral(").empty());
    }
}

// Checks two selections made while reading: which value a time trial rider uses for the flat, and
// how the stage's blend cell mixes hill and mountain. The blend is tested at its two ends, 0 and
// 1, where the result can be stated without repeating the mixing formula.
TEST_F(CyclistTest, TimeTrialFlatIsTheTimeTrialValueAndBlendZeroMakesMountainHill)
{
    const i32x iRider = fn_iRider(2), iStage = fn_iStage(1);
    IRS2_CTimeTrialCyclist oTimeTrial;
    oTimeTrial.m_fn_vInit(iRider, iStage, 0, fn_poGame());
    EXPECT_EQ(oTimeTrial.m_fn_roGetCarac().m_fFlat, oTimeTrial.m_fn_roGetCarac().m_fTimeTrial);

    IRS2_CNormalCyclist oNormal;
    oNormal.m_fn_vInit(iRider, iStage, 0, fn_poGame());
    // The road set's flat bonus lands on flat only.
    EXPECT_GE(oNormal.m_fn_roGetCarac().m_fFlat, oNormal.m_afRawCarac[0]);
    {
        CCellOverride oBlend(0x9522, iStage, 0.0f, true);
        IRS2_CNormalCyclist oHill;
        oHill.m_fn_vInit(iRider, iStage, 0, fn_poGame());
        EXPECT_EQ(oHill.m_fn_roGetCarac().m_fMountain, oHill.m_fn_roGetCarac().m_fHill);
    }
    {
        CCellOverride oBlend(0x9522, iStage, 1.0f, true);
        IRS2_CNormalCyclist oMountain;
        oMountain.m_fn_vInit(iRider, iStage, 0, fn_poGame());
        // The value before the blend has not been limited yet, so the test applies the 0 to 100
        // range itself. Comparing with the bare value would fail for a mountain figure outside
        // that range.
        EXPECT_FLOAT_EQ(oMountain.m_fn_roGetCarac().m_fMountain,
                        std::clamp(oMountain.m_fMountainBeforeBlend, 0.0f, 100.0f));
    }
}

// Reads one rider without and with a handicap and compares the effective values. The sample of
// checks covers three characteristics that are scaled and two, descent and baroudeur, that must
// come through exactly unchanged.
TEST_F(CyclistTest, HandicapRowScalesEightCharacteristics)
{
    const i32x iRider = fn_iRider(3), iStage = fn_iStage(1);
    IRS2_CNormalCyclist oPlain;
    // The reference is read before any override exists, so it shows the rider with the world's own
    // handicap cell. Both blocks below compare against it.
    oPlain.m_fn_vInit(iRider, iStage, 0, fn_poGame());
    {
        // Handicap 5: every factor 0.9, so 2x - 1 = 0.8.
        CCellOverride oHandicap(0x1194, iRider, 5.0f, false);
        IRS2_CNormalCyclist oHurt;
        oHurt.m_fn_vInit(iRider, iStage, 0, fn_poGame());
        const auto &roA = oPlain.m_fn_roGetCarac();
        const auto &roB = oHurt.m_fn_roGetCarac();
        EXPECT_EQ(oHurt.m_iHandicapRow, 5);
        // The factor is applied as 2x - 1, so 0.9 takes off twice its shortfall: an endurance of
        // 70 becomes 70 * 0.8 = 56, not 63. The small tolerance covers float rounding; the
        // untouched values further down are compared exactly.
        EXPECT_NEAR(roB.m_fEndurance, roA.m_fEndurance * 0.8f, 1e-3f);
        EXPECT_NEAR(roB.m_fSprint, roA.m_fSprint * 0.8f, 1e-3f);
        EXPECT_NEAR(roB.m_fCobble, roA.m_fCobble * 0.8f, 1e-3f);
        EXPECT_EQ(roB.m_fDescent, roA.m_fDescent);
        EXPECT_EQ(roB.m_fBaroudeur, roA.m_fBaroudeur);
    }
    {
        // A handicap that names no row counts as none.
        CCellOverride oHandicap(0x1194, iRider, 999.0f, false);
        IRS2_CNormalCyclist oUnknown;
        oUnknown.m_fn_vInit(iRider, iStage, 0, fn_poGame());
        // The unknown number has to be replaced by 0 and not merely ignored in the calculation,
        // because the rider's status flag later depends on whether this row is zero.
        EXPECT_EQ(oUnknown.m_iHandicapRow, 0);
        EXPECT_EQ(oUnknown.m_fn_roGetCarac().m_fEndurance, oPlain.m_fn_roGetCarac().m_fEndurance);
    }
}

// Puts three bad values into different columns of one rider and reads him once. The overrides
// touch separate cells, so the order in which they are undone does not matter.
TEST_F(CyclistTest, NonFiniteAndOutOfRangeCharacteristicsAreClamped)
{
    const i32x iRider = fn_iRider(4);
    // NaN needs handling of its own: every ordering comparison with it is false, so limiting by
    // comparisons alone can let it pass. It has to be turned into 0 already among the raw values,
    // before it can spread through later sums and products.
    CCellOverride oFlat(0x113A, iRider, NAN, true);
    CCellOverride oSprint(0x1144, iRider, 500.0f, true);
    CCellOverride oHill(0x1150, iRider, -40.0f, true);
    IRS2_CNormalCyclist oCyclist;
    oCyclist.m_fn_vInit(iRider, fn_iStage(1), 0, fn_poGame());
    EXPECT_EQ(oCyclist.m_afRawCarac[0], 0.0f);
    EXPECT_EQ(oCyclist.m_fn_roGetCarac().m_fSprint, 100.0f);
    // Only the lower limit is checked for the hill: the raw value is negative, and the steps after
    // it may still raise the result, so an exact number would tie this test to those steps.
    EXPECT_GE(oCyclist.m_fn_roGetCarac().m_fHill, 0.0f);
}

// Reads the classifications twice, first with no rows for this rider and then with two rows added
// by hand. The report counter tells the cases apart: it must rise when the time row is missing and
// stay still when it is there.
TEST_F(CyclistTest, RaceClassificationsInSecondsAndAMissingTimeRowReported)
{
    const i32x iRider = fn_iRider(0), iStage = fn_iStage(1);
    IRS2_CNormalCyclist oCyclist;
    oCyclist.m_fn_vInit(iRider, iStage, 0, fn_poGame());
    const ui32x uiBefore = fn_uiReports();
    oCyclist.m_fn_vReadRaceClassifications(fn_poGame(), iStage);
    EXPECT_GT(fn_uiReports(), uiBefore);
    // A missing time row is reported but still leaves a usable standing of 0, so callers need no
    // separate check before reading it.
    EXPECT_EQ(oCyclist.m_fn_roGetClassification(1).m_fStanding, 0.0f);

    // The rows are stored per race and not per stage, so the stage's race has to be looked up
    // before rows can be made that the reader will recognise.
    const i32x iRace = DBS_CAccessor(fn_poGame(), 0x9501).iGet(EROW_Key, iStage);
    DBS_CAccessor oTable(fn_poGame(), 0xC4FF);
    i32x aRows[2];
    const i32x a2_iType[2] = {1, 3}, a2_iValue[2] = {90500, 42};
    for (i32x i = 0; i < 2; ++i)
    {
        // AddRow gives back the index of the new row, which is why the cells below are filled by
        // index. The keys are fixed numbers so that the clean-up can find the rows again even if
        // their indices have moved.
        aRows[i] = oTable.AddRow(EROW_Index, 900000 + i);
        DBS_CAccessor(fn_poGame(), 0xC401).iSet(EROW_Index, aRows[i], iRace);
        DBS_CAccessor(fn_poGame(), 0xC402).iSet(EROW_Index, aRows[i], iRider);
        DBS_CAccessor(fn_poGame(), 0xC404).iSet(EROW_Index, aRows[i], a2_iType[i]);
        DBS_CAccessor(fn_poGame(), 0xC405).iSet(EROW_Index, aRows[i], a2_iValue[i]);
        DBS_CAccessor(fn_poGame(), 0xC406).iSet(EROW_Index, aRows[i], 7 + i);
    }
    const ui32x uiMiddle = fn_uiReports();
    oCyclist.m_fn_vReadRaceClassifications(fn_poGame(), iStage);
    EXPECT_EQ(fn_uiReports(), uiMiddle);
    // Type 1 is stored in thousandths and converted to seconds, 90500 / 1000 = 90.5, while type 3
    // keeps its stored 42. A conversion applied to both would give 0.042 for the latter.
    EXPECT_FLOAT_EQ(oCyclist.m_fn_roGetClassification(1).m_fStanding, 90.5f);
    EXPECT_EQ(oCyclist.m_fn_roGetClassification(1).m_iSecond, 7);
    EXPECT_EQ(oCyclist.m_fn_roGetClassification(3).m_fStanding, 42.0f);
    // Type 2 has no row here, yet the second read added no report: in this test it is the missing
    // time row that gets reported, and the other standing simply stays at 0.
    EXPECT_EQ(oCyclist.m_fn_roGetClassification(2).m_fStanding, 0.0f);
    // The database is shared, so the added rows have to go before the test ends. The checks above
    // are non-fatal EXPECT calls, which lets the run reach this clean-up even when one of them
    // fails.
    oTable.DeleteRow(900001, EROW_Key);
    oTable.DeleteRow(900000, EROW_Key);
    oTable.DeleteNow();
}

TEST_F(CyclistTest, TimeTrialDayFactorBands)
{
    i32x iWide = 0;
    for (ui32x uiSeed = 1; uiSeed <= 400; ++uiSeed)
    {
        // The day factor is drawn while the rider is constructed, so the generator has to be
        // seeded before the declaration below. With the seeds fixed, the count of wide days is the
        // same on every run.
        fn_vSeedGenerator(uiSeed);
        IRS2_CTimeTrialCyclist oCyclist;
        const f32x fFactor = oCyclist.m_fTimeTrialDayFactor;
        EXPECT_TRUE(fFactor >= 0.94f && fFactor <= 1.06f) << uiSeed;
        if (fFactor < 0.98f || fFactor > 1.02f)
            ++iWide;
    }
    // About one day in twenty is exceptional, and then only two thirds fall outside the narrow band.
    EXPECT_GT(iWide, 2);
    // The expected count is about 400 / 20 * 2 / 3 = 13. The two thirds come from the widths: the
    // full band spans 0.12 and the narrow one 0.04, so 0.08 of the 0.12 lies outside. The limits
    // leave room on both sides of 13.
    EXPECT_LT(iWide, 30);
    IRS2_CNormalCyclist oNormal;
    EXPECT_EQ(oNormal.m_fTimeTrialDayFactor, 1.0f);
}

// The second argument decides whether attaching also initialises. With 0 the recorder keeps its
// initial 0; with 1 it receives the effective endurance, after handicap and clamping, and the
// fixed 70 as fifth argument.
TEST_F(CyclistTest, PhysioInitialisedWithTheEffectiveCharacteristics)
{
    IRS2_CNormalCyclist oCyclist;
    oCyclist.m_fn_vInit(fn_iRider(0), fn_iStage(1), 0, fn_poGame());
    CTestPhysio oPhysio;
    oCyclist.m_fn_vSetPhysio(&oPhysio, 0);
    EXPECT_EQ(oPhysio.m_fInitSeventy, 0.0f);
    oCyclist.m_fn_vSetPhysio(&oPhysio, 1);
    EXPECT_EQ(oPhysio.m_fInitEndurance, oCyclist.m_fn_roGetCarac().m_fEndurance);
    EXPECT_EQ(oPhysio.m_fInitSeventy, 70.0f);
    EXPECT_EQ(oCyclist.m_fn_poGetPhysio(), &oPhysio);
}

// ---- Packets ----

TEST_F(CyclistTest, InfosInterfaceAsATableOfStates)
{
    CTestRace oRace;
    CTestPhysio oPhysio;
    IRS2_CNormalCyclist oCyclist;
    // The reset state is checked first: leader bits of 1024 are 1 << 10, which is why the leader
    // type reads back as 10.
    fn_vEnterRace(oCyclist, oRace, oPhysio);
    EXPECT_EQ(oCyclist.m_iLeaderTypeBits, 1024);
    EXPECT_EQ(oCyclist.m_fn_eGetLeaderType(), 10);
    EXPECT_EQ(oCyclist.m_fn_iGetAIAction(), eAIAction_WaitingForStartRace);

    struct SCase
    {
        eAI_Action m_eAction;
        i32x m_iAIAction;
    };
    // Different actions can share one displayed number. Taking a relay and following a rider both
    // show 0, so the displayed action cannot be turned back into the rider's real one.
    const SCase a_oActions[] = {{eAI_Action_Attack, 12},     {eAI_Action_AttackCounter, 13}, {eAI_Action_FallLGoodUp, 10},
                                {eAI_Action_TBB, 19},        {eAI_Action_RelayTake, 0},      {eAI_Action_FollowCyclist, 0},
                                {eAI_Action_EndOfRace, 18},  {eAI_Action_RaceNotStarted, 20}};
    for (const SCase &roCase : a_oActions)
    {
        oCyclist.m_eAction = roCase.m_eAction;
        EXPECT_EQ(oCyclist.m_fn_iGetAIAction(), roCase.m_iAIAction) << roCase.m_eAction;
    }

    // Computer rider: sensation only for a défaillance, gauges while racing.
    oCyclist.m_eAction = eAI_Action_FollowCyclist;
    // The sensation is a field on the rider, but what the getter shows depends on who controls
    // him. For a computer rider a good day stays hidden as 0, and the défaillance that does show
    // is hidden as well while the race's flag is raised.
    oCyclist.m_eSensation = eSensationType_OnFire;
    EXPECT_EQ(oCyclist.m_fn_iGetSensation(), 0);
    oCyclist.m_eSensation = eSensationType_Defaillance;
    EXPECT_EQ(oCyclist.m_fn_iGetSensation(), 2);
    oRace.m_bFlagA = true;
    EXPECT_EQ(oCyclist.m_fn_iGetSensation(), 0);
    oRace.m_bFlagA = false;
    EXPECT_FLOAT_EQ(oCyclist.m_fn_fGetPhysioGauge1(), 7.0f);
    EXPECT_FLOAT_EQ(oCyclist.m_fn_fGetPhysioGauge2(), 3.5f);
    EXPECT_FLOAT_EQ(oCyclist.m_fn_fGetPhysioGauge3(), 1.4f);
    EXPECT_FLOAT_EQ(oCyclist.m_fn_fGetPhysioGauge4(), 0.7f);
    EXPECT_EQ(oCyclist.m_fn_fGetHeartRate(), 150.0f);
    // The physiology reports 4 supplies left, yet a computer rider shows 0. The same call returns
    // 4 further down, once the rider belongs to the player.
    EXPECT_EQ(oCyclist.m_fn_iGetPhysioLevel(), 0);
    EXPECT_EQ(oCyclist.m_fn_iGetNetAction(), 0);
    oPhysio.m_bExhausted = 1;
    EXPECT_EQ(oCyclist.m_fn_iGetNetAction(), eNetAction_CantFollow);
    oPhysio.m_bEating = 1;
    // Exhaustion is still switched on at this point, so the result proves the order of preference:
    // eating is shown ahead of being unable to follow.
    EXPECT_EQ(oCyclist.m_fn_iGetNetAction(), eNetAction_OrderEat);
    oPhysio.m_bEating = oPhysio.m_bExhausted = 0;

    // Player's rider.
    oRace.m_setHuman.insert(&oCyclist);
    oCyclist.m_eSensation = eSensationType_OnFire;
    EXPECT_EQ(oCyclist.m_fn_iGetSensation(), 1);
    EXPECT_EQ(oCyclist.m_fn_iGetPhysioLevel(), 4);
    EXPECT_EQ(oCyclist.m_fn_bGetStatusFlag(), 0);
    oCyclist.m_iHandicapRow = 3;
    // The status flag follows the handicap row, with any non-zero row expected to show as 1. The
    // field is set directly, so no database read is involved.
    EXPECT_EQ(oCyclist.m_fn_bGetStatusFlag(), 1);
    EXPECT_EQ(oCyclist.m_fn_bGetRelayActive(), 1);
    oCyclist.m_eAction = eAI_Action_RelayFollow;
    EXPECT_EQ(oCyclist.m_fn_bGetRelayActive(), 0);
    oCyclist.m_fn_vSetIntProperty(ePropertyType_TeamTTRelayer, 1);
    // The two meanings are opposite: a rider who takes part as a relayer does not skip relays, so
    // property 1 reads as 0 and property 0 reads as 1.
    EXPECT_EQ(oCyclist.m_fn_bGetSkipsRelays(), 0);
    oCyclist.m_fn_vSetIntProperty(ePropertyType_TeamTTRelayer, 0);
    EXPECT_EQ(oCyclist.m_fn_bGetSkipsRelays(), 1);
    EXPECT_EQ(oCyclist.m_fn_iGetChainring(), 0);

    // Not racing: everything racing-only falls to 0.
    oCyclist.m_eAction = eAI_Action_EndOfRace;
    // The on-fire sensation and handicap row 3 are still set on the player's rider, so the zeros
    // can only come from the action having left the race.
    EXPECT_EQ(oCyclist.m_fn_iGetSensation(), 0);
    EXPECT_EQ(oCyclist.m_fn_fGetPhysioGauge1(), 0.0f);
    EXPECT_EQ(oCyclist.m_fn_bGetStatusFlag(), 0);
    EXPECT_TRUE(oCyclist.m_fn_bIsOut());
}

TEST_F(CyclistTest, InfosReadAtOnceAreTheGettersOneByOne)
{
    // The packet reads every info of a rider in one call: across the states the getters look
    // at, each value must be the getter's, and slots not asked for stay as they were.
    CTestRace oRace;
    CTestPhysio oPhysio;
    IRS2_CNormalCyclist oCyclist;
    fn_vEnterRace(oCyclist, oRace, oPhysio);
    // Compares one state of the rider in three ways: all infos at once, a chosen few, and values
    // spread across rows. The rider is captured by reference, so each call sees the state the
    // loops below have just set.
    auto fn_vCompare = [&oCyclist](const char *_szState) {
        f32x a16_fInfo[16];
        for (f32x &rf : a16_fInfo)
            rf = -99.0f;
        // Bit 0 is part of this mask although slot 0 is no info. The slot must keep its -99, which
        // is also what the getter array holds there, so the loop can compare all sixteen slots
        // alike.
        oCyclist.m_fn_vGetInfos(0xFFFFu, a16_fInfo);
        const std::array<f32x, 16> a16_fGetter = fn_a16InfosByGetters(oCyclist);
        // Comparing the bytes is stricter than comparing floats: it tells 0 from -0 and accepts a
        // NaN that has the same bits on both sides.
        for (i32x i = 0; i < 16; ++i)
            EXPECT_EQ(std::memcmp(&a16_fInfo[i], &a16_fGetter[i], sizeof(f32x)), 0) << _szState << ", info " << i;
        // Only the slots asked for are written.
        f32x a16_fSome[16];
        for (f32x &rf : a16_fSome)
            rf = -99.0f;
        const ui32x uiSome = (1u << eCyclistInfo_NetAction) | (1u << eCyclistInfo_PhysioGauge3) | (1u << eCyclistInfo_StatusFlag);
        // Bits 0 and 20 name no info and must be ignored. Bit 20 lies beyond the sixteen slots, so
        // acting on it would write outside the array.
        oCyclist.m_fn_vGetInfos(uiSome | 1u | (1u << 20), a16_fSome);
        for (i32x i = 0; i < 16; ++i)
            EXPECT_EQ(a16_fSome[i], ((uiSome >> i) & 1u) ? a16_fGetter[i] : -99.0f) << _szState << ", info " << i;
        // Laid out across rows (the packet's way): the same values, those not asked read as 0,
        // nothing written between the rows' slots nor past the count.
        for (const ui32x uiAsked : {0xFFFFu, uiSome, ui32x(0x7FEu)})
            for (const i32x iCount : {15, 10, 3})
            {
                f32x a48_fRows[48];
                for (f32x &rf : a48_fRows)
                    rf = -99.0f;
                // The start is shifted by 1 and the stride is 3, so with 15 infos the written
                // cells are 1, 4, 7 and so on up to 43. The cells before, between and after them
                // keep -99 and reveal a write in the wrong place.
                oCyclist.m_fn_vGetInfosAcross(uiAsked, a48_fRows + 1, 3, iCount);
                for (i32x i = 0; i < 48; ++i)
                {
                    // Works back from a cell to its info: cell 7 gives (7 - 1) / 3 = 2, plus the
                    // first info's number 1, so info 3. Cells that are no slot may give numbers
                    // past the last info, which is why bSlot is tested before this number indexes
                    // the getter array.
                    const i32x iInfo = (i - 1) / 3 + eCyclistInfo_AIAction;
                    const bool bSlot = i >= 1 && (i - 1) % 3 == 0 && iInfo - eCyclistInfo_AIAction < iCount;
                    const f32x fExpected = !bSlot ? -99.0f : ((uiAsked >> iInfo) & 1u) ? a16_fGetter[iInfo] : 0.0f;
                    EXPECT_EQ(std::bit_cast<ui32x>(a48_fRows[i]), std::bit_cast<ui32x>(fExpected))
                        << _szState << ", asked " << uiAsked << ", count " << iCount << ", slot " << i;
                }
            }
    };
    // The computer case has to come first: the rider is added to the human set in the second round
    // and is not taken out again.
    for (const bool bHuman : {false, true})
    {
        if (bHuman)
            oRace.m_setHuman.insert(&oCyclist);
        for (const eAI_Action eAction : {eAI_Action_FollowCyclist, eAI_Action_AttackCounter, eAI_Action_RelayFollow,
                                         eAI_Action_EndOfRace, eAI_Action_RaceNotStarted})
            for (const eSensationType eSensation : {eSensationType_OnFire, eSensationType_Defaillance})
                for (i32x iFlags = 0; iFlags < 16; ++iFlags)
                {
                    oCyclist.m_eAction = eAction;
                    oCyclist.m_eSensation = eSensation;
                    oPhysio.m_bExhausted = iFlags & 1;
                    oPhysio.m_bEating = (iFlags >> 1) & 1;
                    oRace.m_bFlagA = ((iFlags >> 2) & 1) != 0;
                    oCyclist.m_iHandicapRow = (iFlags >> 3) & 1 ? 3 : 0;
                    // The relayer property shares bit 0 with exhaustion, so the two change
                    // together and both of its values still occur without doubling the number of
                    // states.
                    oCyclist.m_fn_vSetIntProperty(ePropertyType_TeamTTRelayer, iFlags & 1);
                    fn_vCompare(bHuman ? "human" : "computer");
                }
    }
    oPhysio.m_bEating = oPhysio.m_bExhausted = 0;
    oRace.m_bFlagA = false;
}

TEST_F(CyclistTest, InfosReadAtOnceFromTheRoadRacesPhysiologyAreTheGettersOneByOne)
{
    // With the road race's physiology the heart rate and the gauges are read without the calls
    // through its table: racing or not, the player's or not, over several states of its stores,
    // each value is the getter's, bit for bit.
    CTestRace oRace;
    CyclistNormalPhysio oPhysio;
    // The road physiology returns 0 from a successful initialisation. It has to run here because
    // the maxima it sets up are the basis of every store value below.
    ASSERT_EQ(oPhysio.m_fn_iInitPhysio(60.0f, 50.0f, 40.0f, 55.0f, 70.0f, 1.0f), 0);
    IRS2_CNormalCyclist oCyclist;
    fn_vEnterRace(oCyclist, oRace, oPhysio);
    // Makes sure the rider's physiology is recognised as the road kind. If it were not, the direct
    // reading would not be exercised and the comparisons would prove nothing about it.
    ASSERT_EQ(CyclistNormalPhysio::s_fn_poOf(oCyclist.m_fn_poGetPhysio()), &oPhysio);
    const f32x fEnergyMax = oPhysio.m_fEnergyMax, fBoostMax = oPhysio.m_fBoostMax;
    for (const bool bHuman : {false, true})
    {
        if (bHuman)
            oRace.m_setHuman.insert(&oCyclist);
        for (const eAI_Action eAction : {eAI_Action_FollowCyclist, eAI_Action_Attack, eAI_Action_EndOfRace, eAI_Action_RaceNotStarted})
            for (i32x iState = 0; iState < 5; ++iState)
            {
                oCyclist.m_eAction = eAction;
                // The stores are set as uneven shares so that a different order of float
                // operations is likely to show in the last bits. Energy goes from 0.13 to 0.97 of
                // its maximum, while the défaillance climbs to 7.3 * 16 = 116.8 and the sprint
                // reserve starts at 150, both past 100.
                oPhysio.m_fEnergy = fEnergyMax * (0.13f + 0.21f * f32x(iState));
                oPhysio.m_fBoost = fBoostMax * (0.9f - 0.17f * f32x(iState));
                oPhysio.m_fDefaillance = 7.3f * f32x(iState * iState);
                oPhysio.m_fSprintReserve = 150.0f - 31.7f * f32x(iState);
                oPhysio.m_fHeartRate = 95.0f + 17.5f * f32x(iState);
                f32x a16_fInfo[16];
                for (f32x &rf : a16_fInfo)
                    rf = -99.0f;
                oCyclist.m_fn_vGetInfos(0xFFFFu, a16_fInfo);
                // The getters are called through the interface, the way an outside reader would,
                // so that the direct route is checked against the ordinary virtual calls.
                CCyclistInfosInterface &roInfos = oCyclist;
                const f32x a5_fGetter[5] = {roInfos.m_fn_fGetHeartRate(), roInfos.m_fn_fGetPhysioGauge1(), roInfos.m_fn_fGetPhysioGauge2(),
                                            roInfos.m_fn_fGetPhysioGauge3(), roInfos.m_fn_fGetPhysioGauge4()};
                // The five values must lie in consecutive slots starting at the heart rate,
                // because the slot is found by adding the loop index to it.
                for (i32x i = 0; i < 5; ++i)
                    EXPECT_EQ(std::bit_cast<ui32x>(a16_fInfo[eCyclistInfo_HeartRate + i]), std::bit_cast<ui32x>(a5_fGetter[i]))
                        << bHuman << " " << eAction << " " << iState << ", info " << eCyclistInfo_HeartRate + i;
                EXPECT_EQ(a16_fInfo[eCyclistInfo_NetAction], f32x(roInfos.m_fn_iGetNetAction()));
                // Only the slots asked for are written.
                f32x a16_fSome[16];
                for (f32x &rf : a16_fSome)
                    rf = -99.0f;
                // Two gauges with one left out between them: writing the gauges as a block would
                // overwrite the slot of gauge 3 and be caught by the loop.
                oCyclist.m_fn_vGetInfos((1u << eCyclistInfo_PhysioGauge2) | (1u << eCyclistInfo_PhysioGauge4), a16_fSome);
                for (i32x i = 0; i < 16; ++i)
                    if (i != eCyclistInfo_PhysioGauge2 && i != eCyclistInfo_PhysioGauge4)
                        EXPECT_EQ(a16_fSome[i], -99.0f) << i;
                EXPECT_EQ(std::bit_cast<ui32x>(a16_fSome[eCyclistInfo_PhysioGauge4]), std::bit_cast<ui32x>(a5_fGetter[4]));
            }
    }
    oCyclist.m_fn_vSetPhysio(nullptr, 0);
}

TEST_F(CyclistTest, TheRoadPacketsInfosReadAtOnceAreTheGettersOneByOne)
{
    // The road race's packet asks its ten infos of every rider at once, written without a test
    // per info: eating, exhausted or neither, racing or not, the player's or not, each value is
    // the getter's bit for bit and the slots not asked for stay as they were.
    CTestRace oRace;
    CyclistNormalPhysio oPhysio;
    ASSERT_EQ(oPhysio.m_fn_iInitPhysio(60.0f, 50.0f, 40.0f, 55.0f, 70.0f, 1.0f), 0);
    IRS2_CNormalCyclist oCyclist;
    fn_vEnterRace(oCyclist, oRace, oPhysio);
    // Builds the mask from the first to the last info of the road packet. Bits 1 to 10 are set,
    // which is 0x7FE, the same mask that the earlier table test uses as a literal.
    ui32x uiRoad = 0;
    for (i32x i = eCyclistInfo_AIAction; i <= eCyclistInfo_StatusFlag; ++i)
        uiRoad |= 1u << i;
    const f32x fEnergyMax = oPhysio.m_fEnergyMax, fBoostMax = oPhysio.m_fBoostMax;
    for (const bool bHuman : {false, true})
    {
        if (bHuman)
            oRace.m_setHuman.insert(&oCyclist);
        for (const eAI_Action eAction : {eAI_Action_FollowCyclist, eAI_Action_AttackCounter, eAI_Action_EndOfRace, eAI_Action_RaceNotStarted})
            for (const eSensationType eSensation : {eSensationType_OnFire, eSensationType_Defaillance})
                for (i32x iState = 0; iState < 6; ++iState)
                {
                    // One state number drives several inputs at once: odd states carry a handicap,
                    // state 4 alone raises the race's flag, and the halves of the number choose
                    // between eating and exhausted.
                    oCyclist.m_eAction = eAction;
                    oCyclist.m_eSensation = eSensation;
                    oCyclist.m_iHandicapRow = iState & 1 ? 3 : 0;
                    oRace.m_bFlagA = iState == 4;
                    // 0 and 1: neither; 2 and 3: eating; 4 and 5: exhausted.
                    oPhysio.m_fEatingTimeLeft = iState / 2 == 1 ? 2.5f : 0.0f;
                    // States 4 and 5 drop the energy to one percent of the maximum to bring about
                    // exhaustion. The others stay between 0.2 and 0.59 of it, so that low energy
                    // does not interfere with the states meant to be eating or neither.
                    oPhysio.m_fEnergy = iState / 2 == 2 ? fEnergyMax * 0.01f : fEnergyMax * (0.2f + 0.13f * f32x(iState));
                    oPhysio.m_fBoost = fBoostMax * (0.9f - 0.17f * f32x(iState));
                    oPhysio.m_fDefaillance = 7.3f * f32x(iState * iState);
                    oPhysio.m_fSprintReserve = 150.0f - 23.1f * f32x(iState);
                    oPhysio.m_fHeartRate = 95.0f + 17.5f * f32x(iState);
                    oPhysio.m_iSuppliesLeft = iState;
                    f32x a16_fInfo[16];
                    for (f32x &rf : a16_fInfo)
                        rf = -99.0f;
                    oCyclist.m_fn_vGetInfos(uiRoad, a16_fInfo);
                    // Stopping at the status flag leaves slots 11 to 15 at -99 in the expected
                    // array, which matches the slots that the mask did not ask for.
                    const std::array<f32x, 16> a16_fGetter = fn_a16InfosByGetters(oCyclist, eCyclistInfo_StatusFlag);
                    for (i32x i = 0; i < 16; ++i)
                        EXPECT_EQ(std::bit_cast<ui32x>(a16_fInfo[i]), std::bit_cast<ui32x>(a16_fGetter[i]))
                            << bHuman << " " << eAction << " " << eSensation << " " << iState << ", info " << i;
                    // Written straight into the packet's rows (a row of 200 per info): the same bits.
                    static f32x s_a10_a200_fRows[10][MAX_MANAGED_CYCLISTS];
                    // Spreads the states over the columns: 0, 31, 62 and so on up to 155, which
                    // stays below the 200 riders of a row. A mistake in the stride would then land
                    // in another column and leave the expected cell unwritten.
                    const i32x iSlot = iState * 31;
                    // The rows are static and keep their contents between iterations, so the ten
                    // cells are marked first. Otherwise a correct value left by an earlier state
                    // could hide a write that did not happen.
                    for (i32x i = 0; i < 10; ++i)
                        s_a10_a200_fRows[i][iSlot] = -99.0f;
                    // The start address is the rider's column in the first row, and a stride of
                    // one full row moves to the same column of the next. The values of one info
                    // for all riders thus lie next to each other.
                    oCyclist.m_fn_vGetInfosAcross(uiRoad, &s_a10_a200_fRows[0][iSlot], MAX_MANAGED_CYCLISTS, 10);
                    for (i32x i = 0; i < 10; ++i)
                        EXPECT_EQ(std::bit_cast<ui32x>(s_a10_a200_fRows[i][iSlot]),
                                  std::bit_cast<ui32x>(a16_fGetter[eCyclistInfo_AIAction + i]))
                            << bHuman << " " << eAction << " " << eSensation << " " << iState << ", row " << i;
                }
    }
    oRace.m_bFlagA = false;
    oCyclist.m_fn_vSetPhysio(nullptr, 0);
}

namespace
{
// A player's handler with a chosen current order.
class COrderHandler : public IRS2_CComputerOrderHandler
{
public:
    // Answering 0 marks the rider as driven by orders, so his net action is taken from m_eOrder.
    // The tests change that field between calls without attaching the handler again.
    i32x m_fn_bIsComputerControlled() const override { return 0; }
    IRS_eIndivOrderType m_fn_eGetCurrentOrder() const override { return m_eOrder; }
    IRS_eIndivOrderType m_eOrder = IRS_eIndivOrderTypeRelay;
};
} // namespace

TEST_F(CyclistTest, NetActionMapsTheOrderAndShowsACounterAttackAsAnAttackUntilRidden)
{
    CTestRace oRace;
    CTestPhysio oPhysio;
    IRS2_CNormalCyclist oCyclist;
    fn_vEnterRace(oCyclist, oRace, oPhysio);
    oRace.m_setHuman.insert(&oCyclist);
    COrderHandler oHandler;
    oCyclist.m_fn_roGetOrderInterface().m_fn_vSetHandler(&oHandler);
    oCyclist.m_eAction = eAI_Action_FollowCyclist;
    // Each pair holds an order and the number shown for it. An attack and a counter-attack share 3
    // while the rider is merely following, and a plain effort order shows nothing.
    const std::pair<IRS_eIndivOrderType, i32x> a_oOrders[] = {
        {IRS_eIndivOrderTypeAttack, 3},      {IRS_eIndivOrderTypeAttackCounter, 3}, {IRS_eIndivOrderTypeSprint, 1},
        {IRS_eIndivOrderTypeSprintAndFollow, 2}, {IRS_eIndivOrderTypeRelay, 6},     {IRS_eIndivOrderTypeInfiniteRelay, 7},
        {IRS_eIndivOrderTypeSupply, 5},      {IRS_eIndivOrderTypeAttackPosition, 9}, {IRS_eIndivOrderTypeFreeEffort, 8},
        {IRS_eIndivOrderTypeFollowPilote, 11}, {IRS_eIndivOrderTypeProtectCyclist, 10}, {IRS_eIndivOrderTypeEffort, 0}};
    for (const auto &roCase : a_oOrders)
    {
        oHandler.m_eOrder = roCase.first;
        EXPECT_EQ(oCyclist.m_fn_iGetNetAction(), roCase.second) << roCase.first;
    }
    oHandler.m_eOrder = IRS_eIndivOrderTypeAttackCounter;
    // The order has been a counter-attack before and showed 3. Now that the action is one too, the
    // number becomes 4, so the display depends on both the order and what the rider is doing.
    oCyclist.m_eAction = eAI_Action_AttackCounter;
    EXPECT_EQ(oCyclist.m_fn_iGetNetAction(), 4);
    // A null handler brings back a default one that counts as computer controlled, so the getter
    // below can be used without a null check. Detaching also matters for lifetimes: oHandler is
    // declared after the rider and is destroyed before him.
    oCyclist.m_fn_roGetOrderInterface().m_fn_vSetHandler(nullptr);
    EXPECT_EQ(oCyclist.m_fn_roGetOrderInterface().m_fn_poGetHandler()->m_fn_bIsComputerControlled(), 1);
    EXPECT_EQ(oCyclist.m_fn_iGetNetAction(), 0);
}

// These setters belong to the shared interface but have no effect on the server rider. Each call
// must leave the state alone and add exactly one report, hence three reports for three calls.
TEST_F(CyclistTest, SettersAreNotUsefulOnServer)
{
    IRS2_CNormalCyclist oCyclist;
    oCyclist.m_fSplinePosition = 12.0f;
    const ui32x uiBefore = fn_uiReports();
    oCyclist.m_fn_vSetAIAction(3);
    oCyclist.m_fn_vSetPosition(50.0f);
    oCyclist.m_fn_vSetCadence(2);
    EXPECT_EQ(fn_uiReports(), uiBefore + 3);
    EXPECT_EQ(oCyclist.m_fn_fGetPosition(), 12.0f);
    // This rider was not reset for a race, so his action is the one from construction. After a
    // reset the same getter would give the waiting state instead.
    EXPECT_EQ(oCyclist.m_fn_iGetAIAction(), eAIAction_RaceNotStarted);
}

// ---- Sprint lines ----

namespace
{
// The common course of the crossing tests: index 0 lies at 1000 and index 1 at 5000. Being the
// last one, the second line is treated as the finish, which decides about the winner's cue and the
// screenshot.
void fn_vTwoSprints(CTestRace &_roRace)
{
    _roRace.m_oSprints.m_fn_vSetNumSprints(2);
    _roRace.m_oSprints.m_fn_poGetSprint(0)->m_fn_vSetSprint(1000.0f, 8);
    _roRace.m_oSprints.m_fn_poGetSprint(1)->m_fn_vSetSprint(5000.0f, 8);
}
} // namespace

// Sends four riders over the first line and two over the finish. Riders are told apart by the
// identifiers 100 to 103, and the order of the calls decides their places, as the race time does
// not change within a group.
TEST_F(CyclistTest, SprintCrossingEventsScreenshotAndWinnerCue)
{
    CTestRace oRace;
    oRace.m_poDatabase = fn_poGame();
    fn_vTwoSprints(oRace);
    oRace.m_oSprints.m_fn_poGetSprint(1)->m_fn_vSetBonusValue(eSprintBonusKind_Time, 0, 10.0f);
    std::vector<std::unique_ptr<IRS2_CNormalCyclist>> vecCyclists;
    for (i32x i = 0; i < 4; ++i)
    {
        vecCyclists.push_back(std::make_unique<IRS2_CNormalCyclist>());
        vecCyclists.back()->m_iIdCyclist = 100 + i;
        vecCyclists.back()->m_fn_vSetRace(&oRace);
    }
    oRace.m_fRaceTime = 61.5f;
    // One unit short of the line: the rider's next sprint must stay at index 0, so that the call
    // at 1001 is the one which records him.
    vecCyclists[0]->m_fn_vCheckSprint(999.0f);
    EXPECT_EQ(vecCyclists[0]->m_iNextSprint, 0);
    for (auto &rpoCyclist : vecCyclists)
        rpoCyclist->m_fn_vCheckSprint(1001.0f);
    // All four riders cross, but an event goes out for the first three only. The fourth still
    // passes the line without a signal.
    EXPECT_EQ(m_oSignals.Calls("SendEvent").size(), 3u);
    // The second rider's event. The third field fits sprint index * 256 + place counted from zero,
    // which gives 1 here and 256 for the winner of sprint 1. The time is in ten-thousandths: 61.5
    // * 10000 = 615000.
    EXPECT_EQ(m_oSignals.Calls("SendEvent")[1], "SendEvent(7, 101, 1, 615000, )");
    // The sprint itself keeps the time in thousandths, 61.5 * 1000 = 61500, so its records and the
    // event's time field must not be mixed without converting.
    EXPECT_EQ(oRace.m_oSprints.m_fn_poGetSprint(0)->m_fn_iGetRecordedValue(0), 61500);
    m_oSignals.Clear();

    // The finish: the winner rode in a break of two, 3 groups ahead of the main group.
    vecCyclists[2]->m_iGroupDistanceToMain = 3;
    vecCyclists[2]->m_iGroupSize = 2;
    oRace.m_fRaceTime = 200.0f;
    // Rider 102 is sent over the line first and wins, though he was third at the first sprint.
    // That separates the finishing order from both the earlier order and the order of creation.
    vecCyclists[2]->m_fn_vCheckSprint(5001.0f);
    vecCyclists[0]->m_fn_vCheckSprint(5001.0f);
    EXPECT_EQ(m_oSignals.Calls("SendEvent")[0], "SendEvent(7, 102, 256, 2000000, )");
    EXPECT_EQ(m_oSignals.Calls("TakeFirstCyclistScreenShot").size(), 1u);
    EXPECT_EQ(oRace.m_vecCues, std::vector<i32x>{731});
    // The bonus of 10 was set for place 0 of the finish alone, so the winner gains it and the
    // second rider gains nothing.
    EXPECT_EQ(vecCyclists[2]->m_fn_roGetClassification(1).m_fGained, 10.0f);
    EXPECT_EQ(vecCyclists[0]->m_fn_roGetClassification(1).m_fGained, 0.0f);
    // Past the last sprint nothing more happens.
    vecCyclists[2]->m_fn_vCheckSprint(9000.0f);
    // The index now equals the number of sprints, the state of a rider with no line left. A
    // further check must neither advance it nor read past the last sprint.
    EXPECT_EQ(vecCyclists[2]->m_iNextSprint, 2);
}

TEST_F(CyclistTest, TheSprintReadsWithoutTheCallsAnswerAsTheCalls)
{
    // The mover calls the sprint check only where it may record a crossing, and the update
    // reads the finish alone: on a race that keeps a fixed sprint manager and on one that does
    // not, over indices before, at, between and beyond the two sprints and positions around them.
    const f32x a_fPosition[] = {-1.0f, 999.0f, 1000.0f, 1001.0f, 4999.0f, 5000.0f, 5001.0f, 9000.0f, std::nanf("")};
    // Runs through 2 * 5 * 9 = 90 combinations, each with a new race and rider, since a recorded
    // crossing changes the sprint as well as the rider.
    for (const bool bFixed : {false, true})
        for (const i32x iNext : {-1, 0, 1, 2, 3})
            for (const f32x fPosition : a_fPosition)
            {
                CTestRace oRace;
                oRace.m_poDatabase = fn_poGame();
                fn_vTwoSprints(oRace);
                // The fixed pointer is an optional shortcut to the same manager. When it is null
                // the rider has to ask the race through its virtual call, and both ways must lead
                // to the same sprints.
                oRace.m_poFixedSprints = bFixed ? &oRace.m_oSprints : nullptr;
                IRS2_CNormalCyclist oCyclist;
                oCyclist.m_iIdCyclist = 100;
                oCyclist.m_fn_vSetRace(&oRace);
                oCyclist.m_iNextSprint = iNext;

                // Builds the expected answer from the ordinary calls: the next sprint, replaced by
                // null unless it is the finish. For index 0 the line exists but is not the last,
                // so null is expected.
                IRS2_CSprint *poFinish = oCyclist.m_fn_poGetNextSprint();
                if (!oCyclist.m_fn_bIsNextSprintFinish())
                    poFinish = nullptr;
                EXPECT_EQ(IRS2_CAbstractCyclistManager::s_fn_poGetNextSprintIfFinish(oCyclist), poFinish)
                    << bFixed << " " << iNext;

                // The prediction has to be taken before the check, because the check may move the
                // next sprint index on which the prediction depends.
                const bool bMay = oCyclist.m_fn_bMayCrossSprint(fPosition);
                oCyclist.m_fn_vCheckSprint(fPosition);
                const bool bCrossed = oCyclist.m_iNextSprint != iNext;
                // With a fixed manager the prediction must be exact. Without one the rider cannot
                // look ahead cheaply, so it has to answer true every time: a needless check costs
                // a call, whereas a wrong false would lose a crossing.
                if (bFixed)
                    EXPECT_EQ(bMay, bCrossed) << iNext << " " << fPosition;
                else
                    EXPECT_TRUE(bMay) << iNext << " " << fPosition;
            }
}

TEST_F(CyclistTest, WinnerCueByGroup)
{
    struct SCase
    {
        i32x m_iDistance, m_iSize, m_iCue;
    };
    // The cue depends on how the winner's group stood to the main group. Level with it or behind
    // gives 76 whatever the size; ahead of it gives 75 for a lone rider and 73 for a larger group.
    for (const SCase &roCase : {SCase{0, 40, 76}, SCase{-1, 1, 76}, SCase{2, 1, 75}, SCase{1, 3, 73}})
    {
        CTestRace oRace;
        oRace.m_poDatabase = fn_poGame();
        fn_vTwoSprints(oRace);
        IRS2_CNormalCyclist oCyclist;
        oCyclist.m_fn_vSetRace(&oRace);
        // Starts the rider at the finish, so the single call at 6000 crosses that line alone and
        // exactly one cue is expected.
        oCyclist.m_iNextSprint = 1;
        oCyclist.m_iGroupDistanceToMain = roCase.m_iDistance;
        oCyclist.m_iGroupSize = roCase.m_iSize;
        oCyclist.m_fn_vCheckSprint(6000.0f);
        EXPECT_EQ(oRace.m_vecCues, std::vector<i32x>{roCase.m_iCue * 10 + 1}) << roCase.m_iDistance;
    }
}

TEST_F(CyclistTest, TimeTrialRidersWriteSplitRowsAndTheTeamsFifthRiderItsTime)
{
    // Crossings in time trials add rows, so this test builds a database of its own and leaves the
    // shared one untouched. Rider keys still come from the shared world, which works because the
    // riders have the same keys in both.
    DBS_CDatabaseData oDatabase(nullptr);
    ASSERT_TRUE(WG_fn_bBuildGameDatabase(oDatabase, WG_DEFAULT_SEED));
    CTestRace oRace;
    oRace.m_poDatabase = &oDatabase;
    oRace.m_iRaceKind = 1;
    fn_vTwoSprints(oRace);
    IRS2_CTimeTrialCyclist oRider;
    oRider.m_iIdCyclist = fn_iRider(0);
    oRider.m_fn_vSetRace(&oRace);
    oRider.m_fStartTime = 100.0f;
    oRace.m_fRaceTime = 160.0f;
    const i32x iSplitsBefore = DBS_CAccessor(&oDatabase, 0x09FF).GetNumRows();
    oRider.m_fn_vCheckSprint(1200.0f);
    EXPECT_EQ(m_oSignals.Calls("SendEvent").size(), 1u);
    ASSERT_EQ(DBS_CAccessor(&oDatabase, 0x09FF).GetNumRows(), iSplitsBefore + 1);
    // New rows go to the end of the table, so the count taken before the crossing is the index of
    // the added row.
    const i32x iRow = iSplitsBefore;
    EXPECT_EQ(DBS_CAccessor(&oDatabase, 0x0902).iGet(EROW_Index, iRow), oRider.m_iIdCyclist);
    EXPECT_EQ(DBS_CAccessor(&oDatabase, 0x0901).iGet(EROW_Index, iRow), 0);
    // The split is measured from the rider's own start: (160 - 100) * 10000 = 600000. Using the
    // race time alone would have given 1600000.
    EXPECT_EQ(DBS_CAccessor(&oDatabase, 0x0903).fGet(EROW_Index, iRow), 600000.0f);

    // Team time trial: seven riders of one team at the first split.
    oRace.m_iRaceKind = 2;
    const i32x iTeam = DBS_CAccessor(&oDatabase, 0x1105).iGet(EROW_Key, fn_iRider(0));
    std::vector<i32x> vecTeam;
    // Collects the first seven riders of the team in table order. The loop also ends at the last
    // row, and the assertion after it stops the test if the team is too small, since a fifth and
    // later riders are needed.
    for (i32x i = 0; vecTeam.size() < 7 && i < DBS_CAccessor(&oDatabase, 0x11FF).GetNumRows(); ++i)
        if (DBS_CAccessor(&oDatabase, 0x1105).iGet(EROW_Index, i) == iTeam)
            vecTeam.push_back(DBS_CAccessor(&oDatabase, 0x11FF).GetRow(i, EROW_Index, EROW_Key));
    ASSERT_EQ(vecTeam.size(), 7u);
    const i32x iTeamRowsBefore = DBS_CAccessor(&oDatabase, 0x08FF).GetNumRows();
    for (size_t i = 0; i < vecTeam.size(); ++i)
    {
        IRS2_CTeamTimeTrialCyclist oTeamRider;
        oTeamRider.m_iIdCyclist = vecTeam[i];
        oTeamRider.m_fn_vSetRace(&oRace);
        // The riders arrive one second apart, from 300 to 306, so each place has its own time and
        // the row shows which rider's was taken.
        oRace.m_fRaceTime = 300.0f + f32x(i);
        oTeamRider.m_fn_vCheckSprint(1500.0f);
    }
    // One row per sprint, the first sprint's closed with the fifth rider's time.
    ASSERT_EQ(DBS_CAccessor(&oDatabase, 0x08FF).GetNumRows(), iTeamRowsBefore + 2);
    // After seven crossings the first sprint's cell reads 6. The second sprint's row already
    // exists but keeps 0, since none of these riders has reached that line.
    EXPECT_EQ(DBS_CAccessor(&oDatabase, 0x0804).iGet(EROW_Index, iTeamRowsBefore), 6);
    // The fifth rider crosses at 304 seconds, and 304 * 10000 = 3040000. The sixth and seventh
    // must leave this time as it is.
    EXPECT_EQ(DBS_CAccessor(&oDatabase, 0x0803).fGet(EROW_Index, iTeamRowsBefore), 3040000.0f);
    EXPECT_EQ(DBS_CAccessor(&oDatabase, 0x0804).iGet(EROW_Index, iTeamRowsBefore + 1), 0);
}

// Times are converted to ten-thousandths in a 32-bit integer. Converting a float that does not
// fit, or a NaN, to an integer is undefined in C++, so the limits and the 0 for NaN have to be
// decided before the cast.
TEST(CyclistTime, SplitTimeSaturates)
{
    EXPECT_EQ(fn_iSplitTime(1.5f), 15000);
    EXPECT_EQ(fn_iSplitTime(1e9f), 2147483647);
    // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit int,
    // so the literal with a minus sign in front would have a wider type.
    EXPECT_EQ(fn_iSplitTime(-1e9f), -2147483647 - 1);
    EXPECT_EQ(fn_iSplitTime(NAN), 0);
}

// ---- Effort ----

TEST_F(CyclistTest, SliderAndEffortAdjustment)
{
    IRS2_CNormalCyclist oCyclist;
    oCyclist.m_fn_vResetForRace();
    oCyclist.m_eAction = eAI_Action_FollowCyclist;
    // The points lie on straight pieces. From 0 to 30 the power rises by 10 per step, from -300 to
    // 0. From 30 to 50 it reaches the first threshold, from 50 to 70 the second, and from 70 to
    // 100 it ends at 100, so 85 gives (80 + 100) / 2 = 90.
    const std::pair<f32x, f32x> a_oSlider[] = {{0.0f, -300.0f}, {15.0f, -150.0f}, {30.0f, 0.0f}, {40.0f, 25.0f},
                                               {50.0f, 50.0f},  {70.0f, 80.0f},    {85.0f, 90.0f}, {100.0f, 100.0f}};
    for (const auto &roCase : a_oSlider)
        EXPECT_FLOAT_EQ(oCyclist.m_fn_fGetPowerFromSlider(roCase.first), roCase.second) << roCase.first;
    // Without a physiology the joints sat at 50 and 80. Once one is attached its own thresholds
    // take their place, and the same slider positions give 40 and 60.
    CTestPhysio oPhysio;
    oPhysio.m_fL1 = 40.0f;
    oPhysio.m_fL2 = 60.0f;
    oCyclist.m_fn_vSetPhysio(&oPhysio, 0);
    EXPECT_FLOAT_EQ(oCyclist.m_fn_fGetPowerFromSlider(50.0f), 40.0f);
    EXPECT_FLOAT_EQ(oCyclist.m_fn_fGetPowerFromSlider(70.0f), 60.0f);

    // A counter-attack on the flat far from the finish.
    oCyclist.m_fAttackPower = 120.0f;
    oCyclist.m_eAction = eAI_Action_AttackCounter;
    // The slider is at 100, but a counter-attack takes its effort from the attack power: 120 * 1.1
    // = 132. The result may exceed 100, unlike the effort of a following rider, which is capped
    // below.
    oCyclist.m_fn_vSetRoleWithSlider(eAI_Role_AttackCounter, nullptr, 100.0f, 10.0f, 1.0f, 0.1f);
    EXPECT_FLOAT_EQ(oCyclist.m_fRequestedEffort, 132.0f);
    EXPECT_EQ(oCyclist.m_eRequestedRole, eAI_Role_AttackCounter);
    oCyclist.m_eAction = eAI_Action_Sprint;
    EXPECT_FLOAT_EQ(oCyclist.m_fn_fAdjustEffort(50.0f), 117.0f);
    oCyclist.m_eAction = eAI_Action_FollowCyclist;
    EXPECT_EQ(oCyclist.m_fn_fAdjustEffort(150.0f), 100.0f);

    // Time trials keep the effort as asked.
    IRS2_CTimeTrialCyclist oTimeTrial;
    // The time trial rider replaces the adjustment, so a request of 150 is returned whole where
    // the road rider in the same situation was cut to 100.
    EXPECT_EQ(oTimeTrial.m_fn_fAdjustEffort(150.0f), 150.0f);

    // A rider waiting for his bicycle only takes a new bicycle.
    oCyclist.m_eRequestedRole = eAI_Role_FRWFB;
    oCyclist.m_fn_vSetRole(eAI_Role_Follower, nullptr, 50.0f, 10.0f, 1.0f, 0.1f);
    EXPECT_EQ(oCyclist.m_eRequestedRole, eAI_Role_FRWFB);
    EXPECT_FALSE(oCyclist.m_fn_bCanRequestRole(eAI_Role_Follower));
    EXPECT_TRUE(oCyclist.m_fn_bCanRequestRole(eAI_Role_TBB));
    oCyclist.m_fn_vSetRole(eAI_Role_TBB, nullptr, 0.0f, 10.0f, 1.0f, 0.1f);
    EXPECT_EQ(oCyclist.m_eRequestedRole, eAI_Role_TBB);
}

// ---- Roles, actions, ceiling ----

TEST_F(CyclistTest, RoleTransitionsAndDelays)
{
    struct SCase
    {
        eAI_Role m_eRequested, m_eCurrent, m_eResult;
    };
    // Each case lists the requested role, the current one and the role that really follows. A
    // rider lying after a good fall has to get up first, so asking for Follower yields the
    // getting-up role, while a finished rider stays finished whatever is asked.
    const SCase a_oCases[] = {
        {eAI_Role_Follower, eAI_Role_Attacker, eAI_Role_Follower},   {eAI_Role_Follower, eAI_Role_FallRGood, eAI_Role_FallRGoodUp},
        {eAI_Role_TBB, eAI_Role_FallLGood, eAI_Role_FallLGoodUp},   {eAI_Role_Attacker, eAI_Role_EndOfRace, eAI_Role_EndOfRace},
        {eAI_Role_Attacker, eAI_Role_TBB, eAI_Role_TBB},            {eAI_Role_Attacker, eAI_Role_WFB, eAI_Role_WFB},
        {eAI_Role_TBB, eAI_Role_FRWFB, eAI_Role_TBB},               {eAI_Role_Sprinter, eAI_Role_FLWFB, eAI_Role_FLWFB}};
    // The first index is the requested role and the second the current one. Both are plain enum
    // values, so swapping them would compile and quietly read another cell.
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(IRS2_CAbstractCyclist::s_a32_a32_eRoleTransition[roCase.m_eRequested][roCase.m_eCurrent], roCase.m_eResult)
            << roCase.m_eRequested << " " << roCase.m_eCurrent;
    // The delays are seconds that a role is held before the next may follow: 8 for a flat tyre or
    // a bad fall, 3 for getting up and none for an attacker, who can be given another role at
    // once.
    EXPECT_EQ(IRS2_CAbstractCyclist::s_a32_fRoleDelay[eAI_Role_FlatTire], 8.0f);
    EXPECT_EQ(IRS2_CAbstractCyclist::s_a32_fRoleDelay[eAI_Role_FallLBad], 8.0f);
    EXPECT_EQ(IRS2_CAbstractCyclist::s_a32_fRoleDelay[eAI_Role_FallRGoodUp], 3.0f);
    EXPECT_EQ(IRS2_CAbstractCyclist::s_a32_fRoleDelay[eAI_Role_Attacker], 0.0f);
}

namespace
{
class CIncidentRace : public CTestRace
{
public:
    // Packs the type and the severity into one number, as the cues do: a bad incident of type 4 is
    // stored as 41. Plain attacks are merely counted.
    void m_fn_vRecordIncident(IRS2_CAbstractCyclist *, i32x _iType, bool _bBad) override
    {
        m_vecIncidents.push_back(_iType * 10 + (_bBad ? 1 : 0));
    }
    void m_fn_vRecordAttack(IRS2_CAbstractCyclist *) override { ++m_iAttacks; }
    std::vector<i32x> m_vecIncidents;
    i32x m_iAttacks = 0;
};
} // namespace

TEST_F(CyclistTest, RoleChangesSendTheirCuesAndEvents)
{
    CIncidentRace oRace;
    IRS2_CNormalCyclist oCyclist;
    oCyclist.m_fn_vResetForRace();
    oCyclist.m_fn_vSetRace(&oRace);
    // A fall: event, then 8 s before the rider gets up.
    oCyclist.m_fn_vRequestRole(eAI_Role_FallRBad, 0.0f, 10.0f, nullptr);
    // A request does nothing by itself; the role changes in the update. Each step below therefore
    // requests first and updates afterwards.
    oCyclist.m_fn_vUpdateRole(0.1f);
    EXPECT_EQ(oCyclist.m_eRole, eAI_Role_FallRBad);
    EXPECT_EQ(oRace.m_vecIncidents, std::vector<i32x>{41});
    oCyclist.m_fn_vRequestRole(eAI_Role_Follower, 0.0f, 10.0f, nullptr);
    // The delay of 8 seconds runs down over the updates: after 7.0 one second is left and the
    // rider stays down, and 1.5 more brings the total to 8.5 and lets the pending request through.
    oCyclist.m_fn_vUpdateRole(7.0f);
    EXPECT_EQ(oCyclist.m_eRole, eAI_Role_FallRBad);
    oCyclist.m_fn_vUpdateRole(1.5f);
    EXPECT_EQ(oCyclist.m_eRole, eAI_Role_Follower);

    // Flat tyres: cue 56, then 57 once more than two were counted.
    for (i32x i = 0; i < 4; ++i)
    {
        // The role and the delay are put back by hand, otherwise each new flat tyre would have to
        // wait until the 8 seconds of the previous one had passed.
        oCyclist.m_eRole = eAI_Role_Follower;
        oCyclist.m_fRoleDelay = 0.0f;
        oCyclist.m_fn_vRequestRole(eAI_Role_FlatTire, 0.0f, 7.0f, nullptr);
        oCyclist.m_fn_vUpdateRole(0.1f);
    }
    // The fourth tyre is the first one with more than two counted before it, so it brings the
    // other cue. The count is kept on the race and not on the rider.
    EXPECT_EQ(oRace.m_vecCues, (std::vector<i32x>{561, 561, 561, 571}));
    EXPECT_EQ(oRace.m_iFlatTires, 4);

    // Bicycle changes: the cue at most every 120 s.
    oRace.m_vecCues.clear();
    // The pause is measured from the last cue given. At 100 only 90 seconds have passed since the
    // one at 10, so none is sent and the clock is not restarted; at 131 it is 121 seconds and the
    // second cue goes out.
    for (f32x fTime : {10.0f, 100.0f, 131.0f})
    {
        oRace.m_fRaceTime = fTime;
        oCyclist.m_eRole = eAI_Role_Follower;
        oCyclist.m_fRoleDelay = 0.0f;
        oCyclist.m_fn_vRequestRole(eAI_Role_TBB, 0.0f, 7.0f, nullptr);
        oCyclist.m_fn_vUpdateRole(0.1f);
    }
    EXPECT_EQ(oRace.m_vecCues, (std::vector<i32x>{11, 11}));
}

TEST_F(CyclistTest, ActionsSetExtentsTimersAndAttackEvents)
{
    CIncidentRace oRace;
    IRS2_CNormalCyclist oCyclist;
    oCyclist.m_fn_vResetForRace();
    oCyclist.m_fn_vSetRace(&oRace);
    // The action is set twice because the extents and the timer react to the action already in
    // force. The first call starts the relay with 20 seconds, the second one sees a relay going
    // on, sets its extents and takes off 0.1, leaving 19.9.
    oCyclist.m_fn_vSetAction(eAI_Action_RelayTake, nullptr, 0, 0, 0, 0, 0, 20.0f, 0.1f);
    oCyclist.m_fn_vSetAction(eAI_Action_RelayTake, nullptr, 0, 0, 0, 0, 0, 20.0f, 0.1f);
    EXPECT_EQ(oCyclist.m_afExtent[3], 1.05f);
    EXPECT_FLOAT_EQ(oCyclist.m_fActionTimeLeft, 19.9f);
    oCyclist.m_fn_vSetAction(eAI_Action_FallRGood, nullptr, 0, 0, 0, 0, 0, 1.0f, 0.1f);
    // The step of 2.0 is longer than the 1.0 second given to the fall, so its time runs out within
    // this call. The rider then asks for the getting-up role and his effort is set to the stopping
    // power.
    oCyclist.m_fn_vSetAction(eAI_Action_FallRGood, nullptr, 0, 0, 0, 0, 0, 1.0f, 2.0f);
    EXPECT_EQ(oCyclist.m_afExtent[0], 1.75f);
    EXPECT_EQ(oCyclist.m_eRequestedRole, eAI_Role_FallRGoodUp);
    EXPECT_EQ(oCyclist.m_fRequestedEffort, IRS2_CAbstractCyclist_STOP_POWER);

    // An attack at the head of a group ahead of the main group is told every 10 s.
    oCyclist.m_iGroupDistanceToMain = 1;
    oCyclist.m_fn_vSetAction(eAI_Action_Attack, nullptr, 0, 0, 0, 0, 0, 100.0f, 0.1f);
    // One call and 150 repeats of 0.1 second make about 15 seconds of attacking. That is enough
    // for one telling and too short for a second one.
    for (i32x i = 0; i < 150; ++i)
        oCyclist.m_fn_vSetAction(eAI_Action_Attack, nullptr, 0, 0, 0, 0, 0, 100.0f, 0.1f);
    EXPECT_EQ(oRace.m_iAttacks, 1);
    EXPECT_TRUE(oCyclist.m_fn_bIsAttacking());
    oCyclist.m_iGroupDistanceToMain = -1;
    // The countdown is forced below zero, so a telling would be due at once. The attack count
    // stays at 1 because the group is no longer ahead of the main one.
    oCyclist.m_fAttackCheckCountdown = -1.0f;
    oCyclist.m_fn_vSetAction(eAI_Action_Attack, nullptr, 0, 0, 0, 0, 0, 100.0f, 0.1f);
    EXPECT_EQ(oRace.m_iAttacks, 1);
}

TEST(CyclistActions, ExtentsFollowTheActionBeingLeftAtEachBoundOfItsKind)
{
    // The four sets of extents differ between the kinds in at least one value, so a case that
    // picks the wrong set is noticed. They are compared to the bit, which works because the same
    // literals are expected to be stored unchanged.
    constexpr f32x a4_fCommon[4] = {0.7f, 0.7f, 1.0f, 1.5f}, a4_fRelay[4] = {0.35f, 0.35f, 0.2f, 1.05f};
    constexpr f32x a4_fStanding[4] = {1.4f, 1.4f, 1.0f, 8.0f}, a4_fFallen[4] = {1.75f, 1.75f, 1.0f, 8.0f};
    struct SCase
    {
        eAI_Action m_eLeft;
        const f32x *m_pfExpected;
    };
    // Each kind at its first and last action and the actions just outside it; the count of
    // actions itself (no action) keeps the common extents.
    const SCase a_oCases[] = {
        {eAI_Action_FollowCyclist, a4_fCommon}, {eAI_Action_ProtectCyclist, a4_fCommon}, {eAI_Action_RelayAscend, a4_fRelay},
        {eAI_Action_RelayTake, a4_fRelay},      {eAI_Action_RelayExit, a4_fRelay},       {eAI_Action_RelayFollow, a4_fCommon},
        {eAI_Action_Attack, a4_fCommon},        {eAI_Action_TBB, a4_fCommon},            {eAI_Action_FlatTire, a4_fStanding},
        {eAI_Action_FallRGood, a4_fFallen},     {eAI_Action_FallLBad, a4_fFallen},       {eAI_Action_FallRGoodUp, a4_fStanding},
        {eAI_Action_FallLGoodUp, a4_fStanding}, {eAI_Action_EndOfRace, a4_fCommon},      {eAI_Action_EndingRace, a4_fCommon},
        {eAI_Action_Number, a4_fCommon}};
    for (const SCase &roCase : a_oCases)
    {
        IRS2_CNormalCyclist oCyclist;
        oCyclist.m_fn_vResetForRace();
        // The action being left is written straight into the field, then another action is set.
        // Going through m_fn_vSetAction for it would have set extents of its own first and blurred
        // which call produced the result.
        oCyclist.m_eAction = roCase.m_eLeft;
        oCyclist.m_fn_vSetAction(eAI_Action_FollowCyclist, nullptr, 0, 0, 0, 0, 0, 10.0f, 0.1f);
        for (i32x k = 0; k < 4; ++k)
            EXPECT_EQ(std::bit_cast<ui32x>(oCyclist.m_afExtent[k]), std::bit_cast<ui32x>(roCase.m_pfExpected[k]))
                << "action left " << i32x(roCase.m_eLeft) << ", extent " << k;
    }
}

TEST(CyclistCeiling, TerrainAbilityBySlopeBandAndEnduranceMix)
{
    IRS2_CAbstractCyclist::SCarac oCarac{};
    oCarac.m_fFlat = 85.0f;     // flat part 77
    oCarac.m_fMountain = 65.0f; // mountain part 44
    oCarac.m_fDescent = 60.0f;
    oCarac.m_fEndurance = 80.0f;
    struct SCase
    {
        f32x m_fSlope, m_fDistance, m_fExpected;
    };
    // Between the level road and the slope limits the parts are mixed in a straight line: at 0.025
    // the result is (77 + 44) / 2 = 60.5, and at -0.03 it is (77 + 60) / 2 = 68.5. Up to 15000 the
    // distance has no effect; at 30000 the mix gives 0.24 + 53.9 = 54.14.
    const SCase a_oCases[] = {{0.0f, 0.0f, 77.0f},      {0.06f, 0.0f, 44.0f},   {0.025f, 0.0f, 60.5f},
                              {-0.07f, 0.0f, 60.0f},    {-0.03f, 0.0f, 68.5f},  {0.0f, 15000.0f, 77.0f},
                              {0.0f, 16000.0f, 0.025f * 0.8f + 0.975f * 77.0f}, {0.0f, 30000.0f, 0.3f * 0.8f + 0.7f * 77.0f}};
    for (const SCase &roCase : a_oCases)
        EXPECT_NEAR(IRS2_CAbstractCyclist::s_fn_fTerrainAbility(oCarac, roCase.m_fSlope, roCase.m_fDistance),
                    roCase.m_fExpected, 1e-3f)
            << roCase.m_fSlope << " " << roCase.m_fDistance;
}

TEST(CyclistCeiling, DefaillanceCapsTheCeiling)
{
    // 25 s left: 15 %; after 20 s (5 s left): 30 %; none: full.
    EXPECT_NEAR(IRS2_CAbstractCyclist::s_fn_fDefaillanceFactor(1.0f), 0.15f, 1e-6f);
    EXPECT_NEAR(IRS2_CAbstractCyclist::s_fn_fDefaillanceFactor(0.2f), 0.3f, 1e-6f);
    EXPECT_NEAR(IRS2_CAbstractCyclist::s_fn_fDefaillanceFactor(0.04f), 0.86f, 1e-5f);
    EXPECT_EQ(IRS2_CAbstractCyclist::s_fn_fDefaillanceFactor(0.0f), 1.0f);
    EXPECT_LT(IRS2_CAbstractCyclist::s_fn_fDefaillanceFactor(1.0f), 1.0f / 6.0f);
    IRS2_CNormalCyclist oCyclist;
    oCyclist.m_oCarac.m_fFlat = 85.0f;
    // The fresh ceiling is measured first on the same rider, so the second value can be checked as
    // a ratio and does not depend on how the flat value turns into power.
    const f32x fFresh = oCyclist.m_fn_fComputeMaxPower(0.0f);
    oCyclist.m_fDefaillanceTimeLeft = 25.0f;
    EXPECT_NEAR(oCyclist.m_fn_fComputeMaxPower(0.0f), 0.15f * fFresh, 1e-3f);
}

namespace
{
// A flat road with cobbled sections where the test says, a sprint at 5000 m and the race's
// float setting.
class CCeilingRace : public CTestRace
{
public:
    bool m_fn_bHasPavedSections() const override { return m_bCobbleStage; }
    // Ignores the position, so the rider is on or off a cobbled section wherever a case places
    // him. Being on a cobbled stage is a separate answer, because such a stage also changes the
    // ceiling between its sections.
    bool m_fn_bIsPaved(f32x) const override { return m_bPaved; }
    bool m_fn_bIsClimbFinish() const override { return m_bClimbFinish; }
    f32x m_fn_fGetComputerFactor() const override { return m_fFactor; }
    bool m_bCobbleStage = false;
    bool m_bPaved = false;
    bool m_bClimbFinish = false;
    f32x m_fFactor = 1.0f;
};
} // namespace

TEST_F(CyclistTest, CeilingWithCobbleAndSprintTermsAndTheRaceFactor)
{
    // Flat 85 gives a terrain ability of 77 on the flat.
    struct SCase
    {
        const char *m_szName;
        bool m_bCobbleStage, m_bPaved;
        f32x m_fCobble;
        i32x m_iSprintType;
        f32x m_fToSprint;
        bool m_bClimbFinish, m_bHuman;
        f32x m_fFactor, m_fExpected;
    };
    // Near a line the sprint ability counts three times against the terrain once. A sprint value
    // of 90 enters as 100, so the ceiling is (300 + 77) / 4 = 94.25.
    const f32x fSprint100 = (3.0f * 100.0f + 77.0f) / 4.0f;
    // On a cobbled section the terrain keeps only 0.15 of the weight: a weak rider gets 11.55 + 17
    // = 28.55 and a strong one 96.55. For sprints L is 300: the weight is 3 up to 240, falls in a
    // straight line and is gone at 450, so at 345 it is 1.5 and the ceiling 227 / 2.5 = 90.8.
    const SCase a_oCases[] = {
        {"plain", false, false, 90.0f, 8, 4000.0f, false, false, 1.0f, 77.0f},
        {"cobble stage, on a section, weak", true, true, 50.0f, 8, 4000.0f, false, false, 1.0f, 0.15f * 77.0f + 0.85f * 20.0f},
        {"cobble stage, on a section, strong", true, true, 85.0f, 8, 4000.0f, false, false, 1.0f, 0.15f * 77.0f + 0.85f * 100.0f},
        {"cobble stage, between sections", true, false, 85.0f, 8, 4000.0f, false, false, 1.0f, 0.65f * 77.0f + 0.35f * 100.0f},
        {"cobble under 50", true, true, 0.0f, 8, 4000.0f, false, false, 1.0f, 0.15f * 77.0f + 0.85f * 20.0f},
        {"within 0.8 L of a sprint", false, false, 0.0f, 8, 200.0f, false, false, 1.0f, fSprint100},
        {"at 1.15 L of a sprint", false, false, 0.0f, 8, 345.0f, false, false, 1.0f, (1.5f * 100.0f + 77.0f) / 2.5f},
        {"beyond 1.5 L", false, false, 0.0f, 8, 450.0f, false, false, 1.0f, 77.0f},
        {"mountain prize", false, false, 0.0f, 3, 200.0f, false, false, 1.0f, 77.0f},
        {"climb finish", false, false, 0.0f, 8, 200.0f, true, false, 1.0f, 77.0f},
        {"computer rider scaled", false, false, 0.0f, 8, 4000.0f, false, false, 0.9f, 0.9f * 77.0f},
        {"player's rider not scaled", false, false, 0.0f, 8, 4000.0f, false, true, 0.9f, 77.0f}};
    // Each case with the sprints asked of the race and read from its fixed manager.
    for (const bool bFixed : {false, true})
        for (const SCase &roCase : a_oCases)
        {
            CCeilingRace oRace;
            // With the null pointer the rider asks the race for its sprints, otherwise he reads
            // them directly. Running every case both ways shows that the shortcut does not change
            // the ceiling.
            oRace.m_poFixedSprints = bFixed ? &oRace.m_oSprints : nullptr;
            oRace.m_bCobbleStage = roCase.m_bCobbleStage;
            oRace.m_bPaved = roCase.m_bPaved;
            oRace.m_bClimbFinish = roCase.m_bClimbFinish;
            oRace.m_fFactor = roCase.m_fFactor;
            oRace.m_oSprints.m_fn_vSetNumSprints(1);
            oRace.m_oSprints.m_fn_poGetSprint(0)->m_fn_vSetSprint(5000.0f, roCase.m_iSprintType);
            oRace.m_oSprints.m_fn_poGetSprint(0)->m_fLaunchDistance = 300.0f;
            IRS2_CNormalCyclist oCyclist;
            oCyclist.m_fn_vSetRace(&oRace);
            if (roCase.m_bHuman)
                oRace.m_setHuman.insert(&oCyclist);
            oCyclist.m_oCarac.m_fFlat = 85.0f;
            oCyclist.m_oCarac.m_fCobble = roCase.m_fCobble;
            oCyclist.m_oCarac.m_fSprint = 90.0f;
            EXPECT_NEAR(oCyclist.m_fn_fComputeMaxPower(5000.0f - roCase.m_fToSprint), roCase.m_fExpected, 1e-3f)
                << roCase.m_szName << (bFixed ? " (fixed sprints)" : "");
        }
    // A sprint line without launch distance (an intermediate sprint, a mountain prize): its
    // weight is a step at the line, and a rider standing on the line keeps a finite ceiling.
    struct SLine
    {
        i32x m_iSprintType;
        f32x m_fToSprint, m_fExpected;
    };
    // With a launch distance of 0 the fade has no width, and dividing by it would give 0 / 0 on
    // the line itself. The rider on the line gets the full sprint weight, one unit before it he
    // gets none, and a mountain prize adds nothing even there.
    for (const SLine &roCase : {SLine{8, 0.0f, fSprint100}, SLine{8, 1.0f, 77.0f}, SLine{3, 0.0f, 77.0f}})
    {
        CCeilingRace oRace;
        oRace.m_oSprints.m_fn_vSetNumSprints(1);
        oRace.m_oSprints.m_fn_poGetSprint(0)->m_fn_vSetSprint(5000.0f, roCase.m_iSprintType);
        oRace.m_oSprints.m_fn_poGetSprint(0)->m_fLaunchDistance = 0.0f;
        IRS2_CNormalCyclist oCyclist;
        oCyclist.m_fn_vSetRace(&oRace);
        oCyclist.m_oCarac.m_fFlat = 85.0f;
        oCyclist.m_oCarac.m_fSprint = 90.0f;
        EXPECT_NEAR(oCyclist.m_fn_fComputeMaxPower(5000.0f - roCase.m_fToSprint), roCase.m_fExpected, 1e-3f)
            << roCase.m_iSprintType << " " << roCase.m_fToSprint;
    }
}

// One rider whose characteristics change between two steps gets, bit for bit, the ceiling of a
// fresh rider with the new ones: on a cobbled section near a sprint, where the terrain, the
// cobbles and the sprint all read the abilities.
TEST_F(CyclistTest, TheCeilingFollowsAChangeOfTheCharacteristics)
{
    CCeilingRace oRace;
    oRace.m_bCobbleStage = true;
    oRace.m_bPaved = true;
    oRace.m_oSprints.m_fn_vSetNumSprints(1);
    oRace.m_oSprints.m_fn_poGetSprint(0)->m_fn_vSetSprint(5000.0f, 8);
    oRace.m_oSprints.m_fn_poGetSprint(0)->m_fLaunchDistance = 300.0f;
    const auto fn_vSetCarac = [](IRS2_CAbstractCyclist &_roRider, f32x _fFlat, f32x _fCobble, f32x _fSprint) {
        _roRider.m_oCarac.m_fFlat = _fFlat;
        _roRider.m_oCarac.m_fCobble = _fCobble;
        _roRider.m_oCarac.m_fSprint = _fSprint;
    };
    // The sets are chosen so that some values stay while others change: the third keeps the flat
    // and cobble values of the first and alters the sprint, and the fourth keeps that sprint and
    // alters the other two. Something remembered from only part of the values would show up here.
    const f32x a3_a3_fCaracs[][3] = {{85.0f, 60.0f, 90.0f}, {70.0f, 80.0f, 55.0f}, {85.0f, 60.0f, 75.0f}, {62.0f, 88.0f, 75.0f}};
    IRS2_CNormalCyclist oRider;
    oRider.m_fn_vSetRace(&oRace);
    // The three distances put the rider where the sprint has its full weight, half of it and none,
    // so a change of the sprint value is tried both where it matters and where it must not.
    for (const f32x fToSprint : {200.0f, 345.0f, 1000.0f})
        for (const auto &ra3_fCarac : a3_a3_fCaracs)
        {
            fn_vSetCarac(oRider, ra3_fCarac[0], ra3_fCarac[1], ra3_fCarac[2]);
            const f32x fCeiling = oRider.m_fn_fComputeMaxPower(5000.0f - fToSprint);
            // The fresh rider has no earlier ceiling behind him. Any value the first rider still
            // carried over from the previous set would make the two results differ in their bits.
            IRS2_CNormalCyclist oFresh;
            oFresh.m_fn_vSetRace(&oRace);
            fn_vSetCarac(oFresh, ra3_fCarac[0], ra3_fCarac[1], ra3_fCarac[2]);
            const f32x fFresh = oFresh.m_fn_fComputeMaxPower(5000.0f - fToSprint);
            EXPECT_EQ(std::bit_cast<ui32x>(fCeiling), std::bit_cast<ui32x>(fFresh))
                << fToSprint << " " << ra3_fCarac[0] << " " << ra3_fCarac[1] << " " << ra3_fCarac[2] << ": " << fCeiling
                << " for " << fFresh;
        }
}

TEST(CyclistRelay, RelayScoreTable)
{
    struct SCase
    {
        f32x m_fBoost, m_fMaxPower, m_fEffort;
        eAI_Action m_eAction;
        bool m_bGroup;
        f32x m_fBehind, m_fExpected;
    };
    // The sum is the mean of boost and maximum power, six times the effort, a part for the action
    // and a part for the distance from the head, divided by 9. The first case is 590 / 9, about
    // 65.6. The distance part falls from 100 to 50 at 12 and to 0 at 30, but is full without a
    // group. An empty boost multiplies everything by 0.9, giving 54 in the last case.
    const SCase a_oCases[] = {
        {100.0f, 80.0f, 50.0f, eAI_Action_RelayTake, true, 0.0f, (90.0f + 300.0f + 100.0f + 100.0f) / 9.0f},
        {100.0f, 80.0f, 50.0f, eAI_Action_RelayAscend, true, 12.0f, (90.0f + 300.0f + 100.0f + 50.0f) / 9.0f},
        {100.0f, 80.0f, 50.0f, eAI_Action_RelayFollow, true, 30.0f, (90.0f + 300.0f + 80.0f) / 9.0f},
        {100.0f, 80.0f, 50.0f, eAI_Action_FreeEffort, false, 30.0f, (90.0f + 300.0f + 90.0f + 100.0f) / 9.0f},
        {0.0f, 80.0f, 50.0f, eAI_Action_RelayTake, true, 0.0f, 0.9f * (40.0f + 300.0f + 100.0f + 100.0f) / 9.0f}};
    for (const SCase &roCase : a_oCases)
    {
        IRS2_CNormalCyclist oCyclist;
        CTestPhysio oPhysio;
        oPhysio.m_fBoost = roCase.m_fBoost;
        oCyclist.m_poPhysio = &oPhysio;
        oCyclist.m_fMaxPower = roCase.m_fMaxPower;
        oCyclist.m_fRequestedEffort = roCase.m_fEffort;
        oCyclist.m_eAction = roCase.m_eAction;
        IRS2_CPeloton oGroup;
        oCyclist.m_poGroup = roCase.m_bGroup ? &oGroup : nullptr;
        oCyclist.m_fDistanceFromGroupHead = roCase.m_fBehind;
        EXPECT_NEAR(oCyclist.m_fn_fGetRelayScore(), roCase.m_fExpected, 1e-3f) << g_a35_szAI_ActionName[roCase.m_eAction];
    }
    // To the bit, the boost blend is the rider's a + (b - a) t: at 2.7, 4.5 and 9 the race's
    // (1 - t) a + t b gives another score.
    for (const f32x fBoost : {0.9f, 2.7f, 4.5f, 6.7f, 9.0f, 50.0f})
    {
        IRS2_CNormalCyclist oCyclist;
        CTestPhysio oPhysio;
        oPhysio.m_fBoost = fBoost;
        oCyclist.m_poPhysio = &oPhysio;
        oCyclist.m_fMaxPower = 80.0f;
        oCyclist.m_fRequestedEffort = 50.0f;
        oCyclist.m_eAction = eAI_Action_RelayTake;
        const f32x fT = IRS2_RaceMath::fn_fRatio(fBoost, 0.0f, 100.0f);
        // Both forms of the blend are equal in exact arithmetic, but floats round after each
        // operation. The expected value therefore has to repeat the rider's order of operations,
        // and rearranging this line or the next could break the comparison without any change in
        // the score itself.
        const f32x fBlend = 0.9f + (1.0f - 0.9f) * fT;
        const f32x fExpected = fBlend * ((fBoost + 80.0f) / 2.0f + 6.0f * 50.0f + 100.0f + 100.0f * (1.0f - 0.0f)) / 9.0f;
        EXPECT_EQ(std::bit_cast<ui32x>(oCyclist.m_fn_fGetRelayScore()), std::bit_cast<ui32x>(fExpected)) << fBoost;
    }
}

TEST_F(CyclistTest, FivePilotRequestsMakeAChainOrderedBySprintDuels)
{
    IRS2_CNormalCyclist oPilote;
    oPilote.m_fSplinePosition = 100.0f;
    std::vector<std::unique_ptr<IRS2_CNormalCyclist>> vecRiders;
    for (i32x i = 0; i < 5; ++i)
    {
        vecRiders.push_back(std::make_unique<IRS2_CNormalCyclist>());
        vecRiders.back()->m_fn_vResetForRace();
        vecRiders.back()->m_oCarac.m_fSprint = 20.0f * f32x(i);
        vecRiders.back()->m_iSprintLaunchStyle = 0;
        vecRiders.back()->m_fSplinePosition = 98.0f;
    }
    oPilote.m_fn_vResetForRace();
    // All five ask for the same pilot, who can have one direct follower. The requests come in
    // rising order of sprint value, 0 to 80, so an arrangement that merely kept the order of
    // asking would not pass.
    for (auto &rpoRider : vecRiders)
        rpoRider->m_fn_vSetPilote(&oPilote, 0);
    // Walk the chain from the pilot: each pilot has one following sprinter, all five are in it.
    std::set<IRS2_CSplineActor *> setSeen;
    IRS2_CSplineActor *poCurrent = &oPilote;
    // Starts above every sprint value in the test so that the first rider in the chain passes the
    // comparison, whoever he is.
    f32x fPreviousSprint = 1000.0f;
    for (i32x i = 0; i < 5; ++i)
    {
        auto *poNext = static_cast<IRS2_CAbstractCyclist *>(
            static_cast<IRS2_CAbstractCyclist *>(poCurrent)->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter));
        ASSERT_NE(poNext, nullptr) << i;
        // The link is stored on both sides, as follower on one rider and as pilot on the other.
        // Checking the way back at each step catches a rider who was moved in the chain with only
        // one side updated.
        EXPECT_EQ(poNext->m_fn_poGetCyclistProperty(ePropertyType_Pilote), poCurrent);
        // insert reports false for a rider already in the set, so a chain that turns back on
        // itself is caught here, before the last check for an empty follower.
        EXPECT_TRUE(setSeen.insert(poNext).second);
        // Sprint values 20 apart: the duel's random half cannot reverse them.
        EXPECT_LT(poNext->m_oCarac.m_fSprint, fPreviousSprint);
        fPreviousSprint = poNext->m_oCarac.m_fSprint;
        poCurrent = poNext;
    }
    EXPECT_EQ(static_cast<IRS2_CAbstractCyclist *>(poCurrent)->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter),
              nullptr);
}

// An attack's effort near the finish: full power beyond 1 km from the end or on a climb (half
// slope 0.05 and up), none of the extra within 500 m on the flat, linear between.
TEST_F(CyclistTest, AttackEffortFadesInTheLastKilometreOffTheClimbs)
{
    class CAttackRace : public CTestRace
    {
    public:
        // The slope is the same at every position, and the route end is fixed at 10000, so each
        // case is set by its distance to the end and its slope alone.
        f32x m_fn_fGetHalfSlope(f32x) const override { return m_fSlope; }
        f32x m_fn_fGetRouteEnd() const override { return 10000.0f; }
        f32x m_fSlope = 0.0f;
    };
    struct SCase
    {
        eAI_Action m_eAction;
        f32x m_fToEnd, m_fSlope, m_fExpected;
    };
    // What fades is the part above 100. With a power of 120 and 400 to go, half the limiting slope
    // keeps half of the extra 20, giving 110, and so does a flat road at 750, halfway between 500
    // and 1000. A counter-attack peaks at 132, so half of its extra 32 gives 116.
    const SCase a_oCases[] = {{eAI_Action_Attack, 2000.0f, 0.0f, 120.0f},      {eAI_Action_Attack, 400.0f, 0.0f, 100.0f},
                              {eAI_Action_Attack, 400.0f, 0.05f, 120.0f},      {eAI_Action_Attack, 400.0f, 0.025f, 110.0f},
                              {eAI_Action_Attack, 750.0f, 0.0f, 110.0f},       {eAI_Action_AttackCounter, 400.0f, 0.025f, 116.0f},
                              {eAI_Action_AttackCounter, 2000.0f, -0.1f, 132.0f}};
    for (const SCase &roCase : a_oCases)
    {
        CAttackRace oRace;
        oRace.m_fSlope = roCase.m_fSlope;
        IRS2_CNormalCyclist oCyclist;
        oCyclist.m_fn_vResetForRace();
        oCyclist.m_fn_vSetRace(&oRace);
        oCyclist.m_fSplinePosition = 10000.0f - roCase.m_fToEnd;
        oCyclist.m_fAttackPower = 120.0f;
        oCyclist.m_eAction = roCase.m_eAction;
        // The requested 50 appears in none of the expected values: during an attack or a
        // counter-attack the effort comes from the attack power.
        EXPECT_NEAR(oCyclist.m_fn_fAdjustEffort(50.0f), roCase.m_fExpected, 1e-3f)
            << g_a35_szAI_ActionName[roCase.m_eAction] << " " << roCase.m_fToEnd << " " << roCase.m_fSlope;
    }
}

// Lead-out trains that would close into a ring, or links a follower left behind: every train
// stays a line, walked from any rider to its head without a report.
TEST_F(CyclistTest, APilotFromTheRidersOwnTrainOrAStaleLinkMakesNoRing)
{
    // The letters are merely indices into the list of four riders, also used in the case table to
    // name who asks whom.
    enum
    {
        A,
        B,
        C,
        D
    };
    auto fn_poPilote = [](IRS2_CNormalCyclist &_roRider) { return _roRider.m_fn_poGetCyclistProperty(ePropertyType_Pilote); };
    struct SCase
    {
        const char *m_szWhat;
        std::function<void(std::vector<std::unique_ptr<IRS2_CNormalCyclist>> &)> m_fnBuild;
        i32x m_iRider, m_iPilote; // then rider takes pilot
    };
    // Each case first builds some links and then makes the request that would close them. In the
    // first one B already follows A; if A then took B as pilot with the old link kept, each would
    // lead the other and a walk along the pilots would not end.
    const SCase a_oCases[] = {
        {"own follower", [](auto &v) { v[B]->m_fn_vSetPilote(v[A].get(), 0); }, A, B},
        {"two back",
         [](auto &v) {
             v[B]->m_fn_vSetPilote(v[A].get(), 0);
             v[C]->m_fn_vSetPilote(v[B].get(), 0);
         },
         A, C},
        {"self", [](auto &v) { v[B]->m_fn_vSetPilote(v[A].get(), 0); }, A, A},
        // A and B name each other as following sprinter, though neither has the other as pilot.
        {"stale ring",
         [](auto &v) {
             // The properties are written directly, past m_fn_vSetPilote, since that call is
             // expected not to leave such a state. D then asks for A, whose follower links go
             // round between A and B.
             v[A]->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, v[B].get());
             v[B]->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, v[A].get());
         },
         D, A},
    };
    for (const SCase &roCase : a_oCases)
    {
        std::vector<std::unique_ptr<IRS2_CNormalCyclist>> vecRiders;
        for (i32x i = 0; i < 4; ++i)
        {
            vecRiders.push_back(std::make_unique<IRS2_CNormalCyclist>());
            vecRiders.back()->m_fn_vResetForRace();
            vecRiders.back()->m_fSplinePosition = 100.0f - f32x(i);
        }
        roCase.m_fnBuild(vecRiders);
        // The counter is read after the links have been built, so only reports made by the request
        // itself and by the later one count against the case.
        const ui32x uiBefore = fn_uiReports();
        IRS2_CNormalCyclist &roRider = *vecRiders[size_t(roCase.m_iRider)], &roWanted = *vecRiders[size_t(roCase.m_iPilote)];
        roRider.m_fn_vSetPilote(&roWanted, 0);
        EXPECT_EQ(fn_uiReports(), uiBefore) << roCase.m_szWhat;
        // A rider who asks for himself ends without a pilot. In the other cases the request is
        // honoured and the older link has to give way, with both sides of the new link in place.
        if (&roRider == &roWanted)
            EXPECT_EQ(fn_poPilote(roRider), nullptr) << roCase.m_szWhat;
        else
        {
            EXPECT_EQ(fn_poPilote(roRider), &roWanted) << roCase.m_szWhat;
            EXPECT_EQ(roWanted.m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter), &roRider) << roCase.m_szWhat;
        }
        // Pilots from every rider lead to a head in fewer steps than there are riders.
        for (auto &rpoStart : vecRiders)
        {
            i32x iSteps = 0;
            // The limit of 4 steps ends the walk even if there were a ring. A line of four riders
            // has at most three links, so fewer than 4 steps proves that a head was reached.
            for (auto *po = fn_poPilote(*rpoStart); po && iSteps <= 4; po = fn_poPilote(*static_cast<IRS2_CNormalCyclist *>(po)))
                ++iSteps;
            EXPECT_LT(iSteps, 4) << roCase.m_szWhat;
        }
        // A fifth request on the train's head meets no ring either.
        vecRiders[D]->m_fn_vSetPilote(vecRiders[A].get(), 0);
        EXPECT_EQ(fn_uiReports(), uiBefore) << roCase.m_szWhat;
    }
}

TEST_F(CyclistTest, SensationFollowsFormEpisodesAndDefaillance)
{
    CTestRace oRace;
    IRS2_CNormalCyclist oCyclist;
    oCyclist.m_fn_vResetForRace();
    oCyclist.m_fn_vSetRace(&oRace);
    // The episode lasts 1.0 second and starts at 500. At 400 it has not begun; the first update at
    // 600 uses half of it and shows it.
    oCyclist.m_fn_vAddFormEpisode({1.0f, 500.0f, eSensationType_OnFire});
    oCyclist.m_eAction = eAI_Action_FollowCyclist;
    oCyclist.m_fSplinePosition = 400.0f;
    oCyclist.m_fn_vUpdateSensation(0.5f);
    EXPECT_EQ(oCyclist.m_eSensation, eSensationType_Normal);
    oCyclist.m_fSplinePosition = 600.0f;
    oCyclist.m_fn_vUpdateSensation(0.5f);
    EXPECT_EQ(oCyclist.m_eSensation, eSensationType_OnFire);
    oCyclist.m_fDefaillanceTimeLeft = 3.0f;
    // A défaillance takes precedence over the episode, but the episode keeps running underneath.
    // This half second uses up its remainder, which is why the sensation falls back to normal
    // afterwards.
    oCyclist.m_fn_vUpdateSensation(0.5f);
    EXPECT_EQ(oCyclist.m_eSensation, eSensationType_Defaillance);
    oCyclist.m_fDefaillanceTimeLeft = 0.0f;
    oCyclist.m_fn_vUpdateSensation(0.5f);
    EXPECT_EQ(oCyclist.m_eSensation, eSensationType_Normal); // the episode has run out
    // Ten plans are more than the list can take. The count has to stop at its maximum and the
    // surplus must be dropped, because the episodes live in a fixed array. Entry 1 then holds a
    // planned one, with a duration between 25 and 35.
    for (i32x i = 0; i < 10; ++i)
        oCyclist.m_fn_vPlanFormEpisode(eSensationType_OnFire);
    EXPECT_EQ(oCyclist.m_iNumFormEpisodes, IRS2_CAbstractCyclist::MAX_FORM_EPISODES);
    EXPECT_GE(oCyclist.m_a7_oFormEpisode[1].m_fDuration, 25.0f);
    EXPECT_LT(oCyclist.m_a7_oFormEpisode[1].m_fDuration, 35.0f);
}

// The sensation skips the episodes short of the nearest one with time left: that bound must
// follow every episode added (also behind the rider, or after one that never starts), run out
// or cleared, and with two under way only the first in the list counts down.
TEST_F(CyclistTest, FormEpisodesStartRunOutAndTakeTurnsAlongTheRoute)
{
    CTestRace oRace;
    IRS2_CNormalCyclist oCyclist;
    oCyclist.m_fn_vResetForRace();
    oCyclist.m_fn_vSetRace(&oRace);
    oCyclist.m_eAction = eAI_Action_FollowCyclist;
    // A position compared with NaN gives false each time, so an episode starting there does not
    // begin. It must not upset the nearest start either, or the valid episode behind it in the
    // list would be skipped.
    const f32x fNaN = std::numeric_limits<f32x>::quiet_NaN();
    typedef IRS2_CAbstractCyclist::SFormEpisode SEpisode;
    constexpr eSensationType N = eSensationType_Normal, F = eSensationType_OnFire;
    // One step is carried out in a fixed order: clear if asked, add the episodes, move the rider,
    // update by half a second, compare. An episode of 1.0 therefore shows in two steps and one of
    // 0.5 in a single step.
    struct SStep
    {
        bool m_bClearFirst;
        std::vector<SEpisode> m_vecAdd; // added before the step
        f32x m_fPosition;
        eSensationType m_eExpected;
    };
    // Where two are under way at 330, the entry added first runs although it starts further along
    // the route: its 0.5 covers one step, then the 1.0 of the other covers 331 and 332. Had both
    // counted down together, the step at 332 would already be normal.
    const SStep a_oStep[] = {
        // One never starts (its start is no number), one has no time: the one at 300 bounds.
        {false, {{1.0f, fNaN, F}, {0.0f, 50.0f, F}, {1.0f, 300.0f, F}}, 80.0f, N},
        {false, {}, 299.0f, N},
        {false, {}, 300.0f, N}, // not yet past its start
        {false, {}, 301.0f, F},
        {false, {}, 302.0f, F},
        {false, {}, 303.0f, N}, // two half-second steps took its second
        // One behind the rider starts at once.
        {false, {{0.5f, 200.0f, F}}, 304.0f, F},
        {false, {}, 305.0f, N},
        // Two under way: the earlier in the list runs first, the other waits its turn.
        {false, {{0.5f, 320.0f, F}, {1.0f, 310.0f, F}}, 330.0f, F},
        {false, {}, 331.0f, F},
        {false, {}, 332.0f, F},
        {false, {}, 333.0f, N},
        // Cleared, the list starts again from nothing.
        {true, {{0.5f, 400.0f, F}}, 350.0f, N},
        {false, {}, 401.0f, F},
        {false, {}, 402.0f, N},
        {true, {}, 500.0f, N},
    };
    i32x iStep = 0;
    for (const SStep &roStep : a_oStep)
    {
        // Clearing has to come before adding, otherwise the step that clears the list and gives it
        // a new episode at 400 would lose that episode and stay normal at 401.
        if (roStep.m_bClearFirst)
            oCyclist.m_fn_vClearFormEpisodes();
        for (const SEpisode &roEpisode : roStep.m_vecAdd)
            oCyclist.m_fn_vAddFormEpisode(roEpisode);
        oCyclist.m_fSplinePosition = roStep.m_fPosition;
        // The update runs once per step, after the position is set. The rider and his list carry
        // over from step to step, so the cases depend on their order and cannot be run singly.
        oCyclist.m_fn_vUpdateSensation(0.5f);
        EXPECT_EQ(oCyclist.m_eSensation, roStep.m_eExpected) << "step " << iStep << " at " << roStep.m_fPosition;
        ++iStep;
    }
}
