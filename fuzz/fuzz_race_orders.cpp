// Fuzz target: argument lists of any count, tags and values sent to the eight functions of the
// race server's script library in a small running race of the sample world (three teams of
// three on a straight kilometre); the race ticks between calls and is raced again once it stops.
#include "basic/Assert.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/BonusSprint.h"
#include "inraceserver/IRS2_Library.h"
#include "inraceserver/IRS2_Races.h"
#include "net/Net_Argument.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"
#include "tools/worldgen/WG_World.h"
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The game manager's answers the race asks for while it reads its riders.
struct CAnswers
{
    // Null until fn_roDay fills it; Database() hands it on as it is, so it must be set before a
    // race is created.
    DBS_CDatabase *m_poDatabase = nullptr;
    RegSlot(GetGameManagerDB) m_oDatabase;
    RegSlot(ConvertSprintType) m_oSprintType;
    RegSlot(GetRendement) m_oRendement;
    RegSlot(GetRendementEndurance) m_oEndurance;
    RegSlot(GetCharacWithRendement) m_oCharac;
    RegSlot(GetCharacWithMoral) m_oMoral;

    // The slots are bound to this address and stay connected, so the object must not be copied or
    // moved afterwards. It sits in the SRaceDay that fn_roDay allocates and never deletes.
    CAnswers()
    {
        m_oDatabase.Bind0(this, &CAnswers::Database, "GetGameManagerDB");
        RegSignal_GetGameManagerDB()->Connect(&m_oDatabase, true);
        m_oSprintType.Bind1(this, &CAnswers::SprintType, "ConvertSprintType");
        RegSignal_ConvertSprintType()->Connect(&m_oSprintType, true);
        m_oRendement.Bind5(this, &CAnswers::Rendement, "GetRendement");
        RegSignal_GetRendement()->Connect(&m_oRendement, true);
        m_oEndurance.Bind4(this, &CAnswers::Endurance, "GetRendementEndurance");
        RegSignal_GetRendementEndurance()->Connect(&m_oEndurance, true);
        m_oCharac.Bind2(this, &CAnswers::Value, "GetCharacWithRendement");
        RegSignal_GetCharacWithRendement()->Connect(&m_oCharac, true);
        m_oMoral.Bind2(this, &CAnswers::Value, "GetCharacWithMoral");
        RegSignal_GetCharacWithMoral()->Connect(&m_oMoral, true);
    }
    DBS_CDatabase *Database() { return m_poDatabase; }
    // Every sprint type becomes 8, the one key that fn_roDay enters in oMapRaceBonus. The two
    // numbers must change together.
    i32x SprintType(const char *) { return 8; }
    // This and the next two answers are neutral: values pass through unchanged and the endurance
    // factor is 1.
    f32x Rendement(DBS_CDatabase *, i32x, i32x, f32x _fValue, i32x) { return _fValue; }
    f32x Endurance(DBS_CDatabase *, i32x, i32x, i32x) { return 1.0f; }
    f32x Value(f32x _fValue, f32x) { return _fValue; }
};

class COwner : public IRS2_ILibraryOwner
{
public:
    // Returns whichever race is current, or null before the first one, so fn_vStartRace can
    // replace the race without setting the library's owner again.
    IRS2_CAbstractRace *m_fn_poGetInRaceServer() override { return m_poRace.get(); }
    std::unique_ptr<IRS2_CAbstractRace> m_poRace;
};

// m_oSetup points into the members above it. m_oOwner comes after them, so that the race would be
// destroyed before the database, stage and spline it was built on.
struct SRaceDay
{
    std::unique_ptr<DBS_CDatabaseData> m_poDb;
    CAnswers m_oAnswers;
    const WG_SStage *m_poStage = nullptr;
    StageDataPtr m_spStage;
    std::unique_ptr<CSpline> m_poSpline;
    CBonusSprint m_oBonus;
    IRS2_SRaceSetup m_oSetup;
    COwner m_oOwner;
    IRS2_Library m_oLibrary{nullptr};
};

// A straight, flat road of the stage's sprints squeezed into one kilometre after a lead-in.
void fn_vLayRoute(SRaceDay &_roDay)
{
    StageData *poStage = _roDay.m_spStage;
    const f32x fTotal = poStage->fnGetTotalProfileLength();
    poStage->m_iStartKind = 0;
    poStage->fnSetStartOffset(100.0f);
    const f32x fStart = poStage->fnGetStartOffset(), fLength = 1000.0f;
    // With a start offset of 100 the road is 1500 long: the lead-in, the kilometre and 400 more
    // beyond the finish.
    const size_t uiSamples = size_t((fStart + fLength + 400.0f) / CStageConstant::m_fSplineSample);
    poStage->m_vecSpline.clear();
    for (size_t i = 0; i < uiSamples; ++i)
    {
        const f32x fX = CStageConstant::m_fSplineSample * f32x(i);
        poStage->m_vecSpline.push_back(StageData::tdPointPair(NiPoint3(fX, 4.0f, 0.0f), NiPoint3(fX, -4.0f, 0.0f)));
    }
    // As the spline expects its end points doubled in this target's other use of it, this comes
    // after the last sample is added and before CSpline reads the list.
    poStage->m_vecSpline.insert(poStage->m_vecSpline.begin(), poStage->m_vecSpline.front());
    poStage->m_vecSpline.push_back(poStage->m_vecSpline.back());
    for (ui32x i = 0; i < poStage->fnGetNbSprints(); ++i)
    {
        CStageSprint *poSprint = poStage->fnGetSprint(i);
        // The sprint keeps its share of the whole profile: one at 150 of 200 has 0.75 and lands at
        // 100 + 750 = 850. Shares are held within 0 and 1, and a profile without length puts every
        // sprint at the finish.
        const f32x fShare = fTotal > 0.0f ? std::fmin(std::fmax(poSprint->m_fFirstValue / fTotal, 0.0f), 1.0f) : 1.0f;
        poSprint->fnSetPosition(fStart + fShare * fLength);
    }
    _roDay.m_poSpline = std::make_unique<CSpline>(poStage, 0);
}

// Three teams of three ride the stage's race, nobody withdrawn.
void fn_vEnterRiders(SRaceDay &_roDay)
{
    DBS_CDatabase *poDb = _roDay.m_poDb.get();
    const i32x iRace = _roDay.m_poStage->m_iRace;
    // All rows are cleared first, so that no entry from an earlier race remains and only the
    // riders chosen below carry this race's id.
    DBS_CAccessor(poDb, 0x2D0B).iSetAllRows(0);
    DBS_CAccessor(poDb, 0x1101).iSetAllRows(0);
    DBS_CAccessor(poDb, 0x1130).iSetAllRows(0);
    DBS_CAccessor oTeamRace(poDb, 0x2D0B), oRiderRace(poDb, 0x1101), oRiderTeam(poDb, 0x1105), oRiderKey(poDb, 0x1100);
    for (i32x iTeam = 1; iTeam <= 3; ++iTeam)
    {
        oTeamRace.iSet(EROW_Key, iTeam, iRace);
        i32x iEntered = 0;
        // Takes the first three riders of the team in row order; a smaller team enters those it
        // has. The search goes by row index while the entry is written by key, hence the lookup
        // through oRiderKey.
        for (i32x i = 0; i < oRiderTeam.GetNumRows() && iEntered < 3; ++i)
            if (oRiderTeam.iGet(EROW_Index, i) == iTeam)
            {
                oRiderRace.iSet(EROW_Key, oRiderKey.iGet(EROW_Index, i), iRace);
                ++iEntered;
            }
    }
}

SRaceDay &fn_roDay()
{
    // Prepared once and kept until the process ends, so that an input pays only for its own calls
    // and, when needed, a new race.
    static SRaceDay *s_poDay = nullptr;
    if (s_poDay)
        return *s_poDay;
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff);
    s_poDay = new SRaceDay;
    SRaceDay &roDay = *s_poDay;
    roDay.m_poDb = std::make_unique<DBS_CDatabaseData>(nullptr);
    if (!WG_fn_bBuildGameDatabase(*roDay.m_poDb, WG_DEFAULT_SEED))
        __builtin_trap();
    roDay.m_oAnswers.m_poDatabase = roDay.m_poDb.get();
    // Static because m_poStage points into its list of stages. It is planned from the same seed as
    // the database, so that the stage's keys belong to the rows there.
    static const WG_SWorld s_oWorld = WG_fn_oPlanWorld(WG_DEFAULT_SEED);
    for (const WG_SStage &roStage : s_oWorld.m_oStages)
        if (roStage.m_iType == 1 && !roDay.m_poStage)
            roDay.m_poStage = &roStage;
    if (!roDay.m_poStage)
        __builtin_trap();
    roDay.m_spStage = new StageData();
    const std::string oXml = WG_fn_oStageXml(*roDay.m_poStage);
    // Zero means success. A failure here or in the steps above is one of the setup and not of the
    // input, so it stops the run.
    if (LoadStageXmlFromMemory(roDay.m_spStage, oXml.data(), oXml.size(), roDay.m_poStage->m_oFile.c_str()) != 0)
        __builtin_trap();
    fn_vLayRoute(roDay);
    // The bare subscript has an effect: it inserts a default entry under 8, the type that CAnswers
    // gives to every sprint.
    roDay.m_oBonus.oMapRaceBonus[8];
    // Taken only after fn_vLayRoute, which creates the spline; laying the route again would leave
    // this pointer dangling.
    roDay.m_oSetup.m_poSpline = roDay.m_poSpline.get();
    roDay.m_oSetup.m_poStage = roDay.m_spStage;
    roDay.m_oSetup.m_poSprintBonus = &roDay.m_oBonus;
    roDay.m_oSetup.m_iStageId = roDay.m_poStage->m_iKey;
    roDay.m_oSetup.m_uiPort = 0;
    roDay.m_oLibrary.m_fn_vSetOwner(&roDay.m_oOwner);
    return roDay;
}

// A new race, past its start countdown.
void fn_vStartRace(SRaceDay &_roDay)
{
    // The old race goes first, before the rows it was built from are rewritten.
    _roDay.m_oOwner.m_poRace.reset();
    // Seeded again for each race, before it is created, so that every race starts from the same
    // random sequence.
    fn_poGetRandom()->m_fn_vSetSeed(7);
    fn_vEnterRiders(_roDay);
    _roDay.m_oOwner.m_poRace = IRS2_fn_poCreateRace(1, _roDay.m_oSetup);
    if (!_roDay.m_oOwner.m_poRace)
        __builtin_trap();
    _roDay.m_oOwner.m_poRace->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    // 1010 ticks of 0.02 advance the race by 20.2, which has to stay longer than the start
    // countdown.
    for (i32x i = 0; i < 1010; ++i)
        _roDay.m_oOwner.m_poRace->m_fn_iPhysicTick(0.02f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    SRaceDay &roDay = fn_roDay();
    // A race that still runs is kept from one input to the next, so an input meets it as the
    // earlier ones left it.
    if (!roDay.m_oOwner.m_poRace || roDay.m_oOwner.m_poRace->m_fn_eGetRunningMode() == InRaceServer_C_eRunningMode_Stopped)
        fn_vStartRace(roDay);
    // Stays valid for the whole input, since only fn_vStartRace replaces the race and the loop
    // does not call it.
    IRS2_CAbstractRace *poRace = roDay.m_oOwner.m_poRace.get();
    size_t uiAt = 0;
    // Gives 0 once the input is used up, so a call that has begun is completed with zeros.
    auto Byte = [&]() -> ui8x { return uiAt < _uiSize ? _pData[uiAt++] : 0; };
    for (i32x iCalls = 0; uiAt < _uiSize && iCalls < 16; iCalls++)
    {
        const char *szName = IRS2_Library::s_fn_szGetFunctionName(Byte() % IRS2_Library::s_fn_iGetNumFunctions());
        const ui32x uiCount = Byte() % 8;
        std::vector<Net_CArgument> aoArgs(uiCount);
        for (Net_CArgument &roArg : aoArgs)
        {
            // Tags 0 to 2 make an integer, a float and a text; 3 leaves the argument as
            // constructed, so uninitialised ones are sent too.
            const ui8x ucTag = Byte() % 4;
            const i32x iValue = i32x(Byte() | (Byte() << 8) | (Byte() << 16) | (ui32x(Byte()) << 24));
            if (ucTag == 0)
                roArg.Set_i32Value(iValue);
            else if (ucTag == 1)
            {
                f32x fValue;
                // Copies the bits instead of converting the number, so that infinities and NaNs
                // occur: 0x7F800000 becomes infinity.
                std::memcpy(&fValue, &iValue, sizeof(fValue));
                roArg.Set_f32Value(fValue);
            }
            else if (ucTag == 2)
                roArg.Set_szValue(std::to_string(iValue).c_str());
        }
        // Results arrive empty or holding an integer, as a script leaves them.
        Net_CArgument oResult;
        if (Byte() & 1)
            oResult.Set_i32Value(1);
        // The result is ignored, because refusing a call is a valid outcome; what counts is the
        // state of the race afterwards.
        roDay.m_oLibrary.m_fn_bCall(szName, uiCount, aoArgs.data(), &oResult);
        // Read before the speed is set back to normal below, which would hide a bad value. The
        // test for finite is needed because a NaN is not less than 0.
        const f32x fSpeed = poRace->m_fn_fGetRaceSpeed();
        if (!std::isfinite(fSpeed) || fSpeed < 0.0f)
            __builtin_trap();
        // Ticks at the normal speed, so that the orders given play out.
        Net_CArgument oNormal;
        oNormal.Set_f32Value(1.0f);
        roDay.m_oLibrary.m_fn_bCall("SetRaceSpeed", 1, &oNormal, &oResult);
        // Five ticks per call make at most 80 for an input of 16 calls.
        for (i32x i = 0; i < 5; ++i)
            poRace->m_fn_iPhysicTick(0.02f);
    }
    return 0;
}
