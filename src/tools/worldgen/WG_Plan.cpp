// The season calendar of the sample world: races with their fixed keys, classes and months,
// and every stage's profile, drawn from the seed.
#include "tools/worldgen/WG_Random.h"
#include "tools/worldgen/WG_World.h"
#include <algorithm>
#include <cstdio>

f32x WG_SStage::GetLapLengthKm() const
{
    f32x fLength = 0.0f;
    for (const WG_SSection &roSection : m_oSections)
        fLength += roSection.m_fLengthKm;
    return fLength;
}

const WG_SStage *WG_SWorld::FindStage(i32x _iKey) const
{
    for (const WG_SStage &roStage : m_oStages)
        if (roStage.m_iKey == _iKey)
            return &roStage;
    return nullptr;
}

const WG_SRace *WG_SWorld::FindRace(i32x _iKey) const
{
    for (const WG_SRace &roRace : m_oRaces)
        if (roRace.m_iKey == _iKey)
            return &roRace;
    return nullptr;
}

i32x WG_fn_iGetDate(i32x _iDay, i32x _iMonth, i32x _iYear)
{
    // Days from the civil date (proleptic Gregorian), so no time zone enters the data.
    i32x y = _iYear - (_iMonth <= 2 ? 1 : 0);
    i32x era = (y >= 0 ? y : y - 399) / 400;
    i32x yoe = y - era * 400;
    i32x doy = (153 * (_iMonth + (_iMonth > 2 ? -3 : 9)) + 2) / 5 + _iDay - 1;
    i32x doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    i32x iDays = era * 146097 + doe - 719468;
    return iDays * 86400 + 12 * 3600;
}

namespace
{
// Text of a name drawn from syllables: two or three of them, the first letter upper case.
const char *const s_aszPlaceSyllables[] = {"val", "mor", "ten", "bra", "sel", "cor", "lun", "dar", "vin",
                                           "ost", "ber", "gal", "rin", "tol", "mar", "quen", "so", "la",
                                           "ka", "ve", "do", "ri", "an", "el"};

struct SRaceSpec
{
    i32x m_iKey;
    WG_ERACE m_eKind;
    i32x m_iClass;
    i32x m_iMonth;
    i32x m_iDay;
    i32x m_iNumStages;
    const char *m_szFilePrefix; // null: from the race's name
};

// The calendar. Race 25 comes first so that its stages take the keys from 601 and stage 604 is
// its fourth (the template of custom tours). Races 135, 25 and 18 are the three stage races
// whose wildcards are decided on 31 March, 24 May and 24 July: each starts after its decision
// and in the month its riders are programmed for. Race 84 is the one-day race limited to 20
// teams; 175 and 248 are the world championships whose national teams are selected in
// September.
const SRaceSpec s_aRaces[] = {
    {25, WG_ERACE_StageRace, 2, 5, 25, 8, nullptr},
    {15, WG_ERACE_OneDay, 4, 1, 23, 1, nullptr},
    {4, WG_ERACE_OneDay, 3, 2, 27, 1, nullptr},
    {11, WG_ERACE_OneDay, 3, 3, 6, 1, nullptr},
    {135, WG_ERACE_StageRace, 2, 4, 2, 6, nullptr},
    {38, WG_ERACE_OneDay, 3, 4, 10, 1, nullptr},
    {84, WG_ERACE_OneDay, 3, 4, 17, 1, nullptr},
    {42, WG_ERACE_OneDay, 4, 4, 24, 1, nullptr},
    {49, WG_ERACE_OneDay, 3, 6, 5, 1, nullptr},
    {140, WG_ERACE_National, 14, 6, 26, 1, nullptr},
    {18, WG_ERACE_StageRace, 1, 7, 25, 10, "top_france_grandtour"},
    {77, WG_ERACE_OneDay, 3, 8, 14, 1, nullptr},
    {91, WG_ERACE_OneDay, 4, 8, 28, 1, nullptr},
    {248, WG_ERACE_WorldTimeTrial, 13, 9, 22, 1, nullptr},
    {175, WG_ERACE_WorldRoad, 12, 9, 25, 1, nullptr},
    {87, WG_ERACE_OneDay, 3, 10, 9, 1, nullptr},
};
// Planned after the calendar above, from their own stream. Race 5 is the stage race whose
// sprint bonuses the debug race takes (its stage is the grand tour's ninth).
const SRaceSpec s_aLateRaces[] = {
    {5, WG_ERACE_StageRace, 2, 10, 16, 2, nullptr},
};
const i32x s_iPavedRace = 38;   // a cobbled classic
const i32x s_iCircuitRace = 91; // a city circuit
const i32x s_iFirstStageKey = 601;

std::string fn_oSlug(const std::string &_roName)
{
    std::string oSlug;
    for (char c : _roName)
    {
        if (c >= 'A' && c <= 'Z')
            oSlug += char(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            oSlug += c;
        else if (!oSlug.empty() && oSlug.back() != '_')
            oSlug += '_';
    }
    while (!oSlug.empty() && oSlug.back() == '_')
        oSlug.pop_back();
    return oSlug;
}

// Whether a race already planned has this place in its name.
bool fn_bNameTaken(const WG_SWorld &_roWorld, const std::string &_roPlace)
{
    for (const WG_SRace &roRace : _roWorld.m_oRaces)
        if (roRace.m_oName.find(_roPlace) != std::string::npos)
            return true;
    return false;
}

void fn_vDayAfter(i32x &_riDay, i32x &_riMonth)
{
    static const i32x s_aiDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (++_riDay > s_aiDays[_riMonth - 1])
    {
        _riDay = 1;
        _riMonth++;
    }
}

// Profiles. Every stretch between checkpoints holds at least two sections so that the route
// drawn from it has a waypoint between its checkpoints.
void fn_vAddSection(WG_SStage &_roStage, f32x _fLength, f32x _fSlope)
{
    WG_SSection oSection;
    oSection.m_fLengthKm = _fLength;
    oSection.m_fSlope = _fSlope;
    _roStage.m_oSections.push_back(oSection);
}

void fn_vRoadProfile(WG_CRandom &_roRandom, WG_SStage &_roStage, i32x _iTotalKm, bool _bLastOfRace)
{
    // Lengths in tenths of a kilometre, so that the profile adds up exactly.
    i32x iRelief = _roStage.m_iRelief;
    i32x iTotal = _iTotalKm * 10;
    i32x iDone = 0;
    i32x iCount = 0;
    bool bSprintDone = false;
    while (iDone < iTotal)
    {
        i32x iLength = std::min(_roRandom.Int(40, 120), iTotal - iDone);
        if (iTotal - iDone - iLength < 20)
            iLength = iTotal - iDone;
        bool bClimb = iRelief >= 2 && _roRandom.Int(0, 9) < iRelief * 2;
        i32x iSlope = bClimb ? _roRandom.Int(iRelief * 10, iRelief * 20 + 10) : _roRandom.Int(-20 - iRelief * 10, 15);
        fn_vAddSection(_roStage, f32x(iLength) * 0.1f, f32x(iSlope) * 0.1f);
        iDone += iLength;
        iCount++;
        if (!bClimb && !bSprintDone && iDone > iTotal / 2)
        {
            _roStage.m_oSections.back().m_szSprint = "sprint_bonif";
            bSprintDone = true;
        }
        if (iCount % 3 == 0 && iDone < iTotal - 150)
            _roStage.m_oSections.back().m_bCheckpoint = true;
    }
    // Summits at the top of every climb that ends before the run-in.
    for (size_t i = 0; i + 1 < _roStage.m_oSections.size(); i++)
    {
        WG_SSection &roSection = _roStage.m_oSections[i];
        f32x fSlope = roSection.m_fSlope;
        if (fSlope >= 4.0f && _roStage.m_oSections[i + 1].m_fSlope < 2.0f && !roSection.m_szSprint)
            roSection.m_szSprint = iRelief == 4 ? (fSlope >= 7.0f ? "mountain_hc" : "mountain_1")
                                                : (fSlope >= 5.0f ? "mountain_2" : "mountain_3");
    }
    // The finish: a last flat run-in, or the final climb of a mountain stage.
    if (iRelief == 4)
    {
        fn_vAddSection(_roStage, 6.0f, 7.5f);
        fn_vAddSection(_roStage, 4.0f, 8.5f);
        _roStage.m_oSections.back().m_szSprint = _bLastOfRace ? "finish_race" : "finish_mountain_1";
    }
    else
    {
        fn_vAddSection(_roStage, 5.0f, 0.5f);
        fn_vAddSection(_roStage, 3.0f, -0.5f);
        const char *szFinish = iRelief == 1 ? "finish_flatstage" : "finish_hillstage";
        if (_roStage.m_iNumber == 0 || _bLastOfRace)
            szFinish = _bLastOfRace ? "finish_race" : "finish_classic";
        _roStage.m_oSections.back().m_szSprint = szFinish;
    }
    // The checkpoint of the run-in, so that the last stretch holds the two run-in sections.
    _roStage.m_oSections[_roStage.m_oSections.size() - 3].m_bCheckpoint = true;
}

void fn_vTimeTrialProfile(WG_CRandom &_roRandom, WG_SStage &_roStage, f32x _fTotalKm)
{
    i32x iParts = _fTotalKm < 10.0f ? 4 : 6;
    i32x iTenths = i32x(_fTotalKm * 10.0f);
    for (i32x i = 0; i < iParts; i++)
    {
        i32x iLength = i < iParts - 1 ? iTenths / iParts : iTenths - (iTenths / iParts) * (iParts - 1);
        fn_vAddSection(_roStage, f32x(iLength) * 0.1f, f32x(_roRandom.Int(-15, 25)) * 0.1f);
        if (i == iParts / 2 - 1)
        {
            _roStage.m_oSections.back().m_bCheckpoint = true;
            _roStage.m_oSections.back().m_szSprint = "timetrial_split";
        }
    }
    _roStage.m_oSections.back().m_szSprint = _roStage.m_iType == 3 ? "finish_ttt" : "finish_itt";
}

void fn_vCircuitProfile(WG_CRandom &_roRandom, WG_SStage &_roStage, f32x _fLapKm)
{
    // Eight equal stretches (a lap of a whole number of 0.8 km, so that each is a whole number
    // of tenths): the route is a regular octagon with checkpoints at its third and sixth corners.
    for (i32x i = 0; i < 8; i++)
    {
        f32x fSlope = i == 2 ? 6.0f : (i == 3 ? -5.0f : f32x(_roRandom.Int(-10, 10)) * 0.1f);
        fn_vAddSection(_roStage, _fLapKm / 8.0f, fSlope);
        if (i == 1 || i == 4)
            _roStage.m_oSections.back().m_bCheckpoint = true;
    }
    // A race keeps at most 15 sprints with its finish: a circuit of more laps than that gives no
    // prize on its climb (the world championship's sixteen laps).
    if (_roStage.m_iLoops + 1 <= 15)
        _roStage.m_oSections[2].m_szSprint = "mountain_3";
    _roStage.m_oSections.back().m_szSprint = "finish_classic";
}
// One race of the calendar and its stages, drawn from the stream; stage keys follow on.
void fn_vPlanRace(WG_SWorld &_roWorld, const SRaceSpec &_roSpec, WG_CRandom &_roRandom, i32x &_riStageKey, bool _bLate)
{
    WG_SWorld &oWorld = _roWorld;
    const SRaceSpec &roSpec = _roSpec;
    WG_CRandom &oRandom = _roRandom;
    i32x &iStageKey = _riStageKey;
    WG_SRace oRace;
    oRace.m_iKey = roSpec.m_iKey;
    oRace.m_eKind = roSpec.m_eKind;
    oRace.m_iClass = roSpec.m_iClass;
    oRace.m_iCountry = oRandom.Int(1, WG_NUM_COUNTRIES);
    std::string oPlace = WG_fn_oMakeName(oRandom, 2, 3);
    if (_bLate)
        // A late race keeps the names, and so the files, of the races planned before it.
        while (fn_bNameTaken(oWorld, oPlace))
            oPlace = WG_fn_oMakeName(oRandom, 2, 3);
    switch (roSpec.m_eKind)
    {
    case WG_ERACE_StageRace:
        oRace.m_oName = roSpec.m_iClass == 1 ? "Grand Tour of " + oWorld.m_oCountries[oRace.m_iCountry - 1]
                                             : "Tour of " + oPlace;
        oRace.m_oClassificationFile = roSpec.m_iClass == 1 ? "grand_tour.xml" : "stage_race.xml";
        break;
    case WG_ERACE_National:
        oRace.m_oName = "National Championships";
        oRace.m_oClassificationFile = "championship.xml";
        break;
    case WG_ERACE_WorldRoad:
        oRace.m_oName = "World Road Championship";
        oRace.m_oClassificationFile = "championship.xml";
        break;
    case WG_ERACE_WorldTimeTrial:
        oRace.m_oName = "World Time Trial Championship";
        oRace.m_oClassificationFile = "championship.xml";
        break;
    default:
        oRace.m_oName = oPlace + (roSpec.m_iKey == s_iCircuitRace ? " Criterium" : " Classic");
        oRace.m_oClassificationFile = "one_day.xml";
        break;
    }
    std::string oPrefix = roSpec.m_szFilePrefix ? roSpec.m_szFilePrefix : fn_oSlug(oRace.m_oName);
    i32x iDay = roSpec.m_iDay;
    i32x iMonth = roSpec.m_iMonth;
    for (i32x n = 1; n <= roSpec.m_iNumStages; n++)
    {
        WG_SStage oStage;
        oStage.m_iKey = iStageKey++;
        oStage.m_iRace = oRace.m_iKey;
        oStage.m_iNumber = roSpec.m_iNumStages > 1 ? n : 0;
        oStage.m_iDay = iDay;
        oStage.m_iMonth = iMonth;
        oStage.m_fStartAltitude = f32x(oRandom.Int(2, 40)) * 10.0f;
        bool bLast = n == roSpec.m_iNumStages && roSpec.m_iNumStages > 1;
        if (roSpec.m_iNumStages > 1)
        {
            char szFile[96];
            std::snprintf(szFile, sizeof(szFile), "%s_stage_%d.xml", oPrefix.c_str(), n);
            oStage.m_oFile = szFile;
            oStage.m_oName = "Stage " + std::to_string(n);
            // Stage 1 is a prologue, stage 3 the team time trial, the second-to-last the
            // long time trial; the last two of the grand tour are mountain stages.
            if (n == 1)
                oStage.m_iType = 2;
            else if (n == 3)
                oStage.m_iType = 3;
            else if (n == roSpec.m_iNumStages - 2 && roSpec.m_iNumStages > 6)
                oStage.m_iType = 2;
            if (oStage.m_iType != 1)
                oStage.m_iRelief = 1;
            else if (roSpec.m_iClass == 1 && n >= roSpec.m_iNumStages - 1)
                oStage.m_iRelief = 4;
            else
                oStage.m_iRelief = oRandom.Int(1, 3 + (n > roSpec.m_iNumStages / 2 ? 1 : 0));
            if (oStage.m_iType == 2)
                fn_vTimeTrialProfile(oRandom, oStage, n == 1 ? 6.0f : f32x(oRandom.Int(30, 45)));
            else if (oStage.m_iType == 3)
                fn_vTimeTrialProfile(oRandom, oStage, f32x(oRandom.Int(30, 45)));
            else
                fn_vRoadProfile(oRandom, oStage, oRandom.Int(140, 200), bLast);
        }
        else
        {
            oStage.m_oFile = oPrefix + ".xml";
            oStage.m_oName = oRace.m_oName;
            if (roSpec.m_eKind == WG_ERACE_WorldTimeTrial)
            {
                oStage.m_iType = 2;
                fn_vTimeTrialProfile(oRandom, oStage, 42.0f);
            }
            else if (roSpec.m_eKind == WG_ERACE_WorldRoad || roSpec.m_iKey == s_iCircuitRace)
            {
                oStage.m_iRelief = 2;
                oStage.m_iLoops = roSpec.m_eKind == WG_ERACE_WorldRoad ? 16 : 10;
                fn_vCircuitProfile(oRandom, oStage, roSpec.m_eKind == WG_ERACE_WorldRoad ? 16.0f : 12.0f);
            }
            else
            {
                oStage.m_iRelief = oRandom.Int(1, 3);
                fn_vRoadProfile(oRandom, oStage, oRandom.Int(180, 250), false);
                if (roSpec.m_iKey == s_iPavedRace)
                {
                    // Two cobbled stretches in the second half.
                    oStage.m_bPaved = true;
                    size_t uiHalf = oStage.m_oSections.size() / 2;
                    oStage.m_oSections[uiHalf].m_bPavedBegin = true;
                    oStage.m_oSections[uiHalf].m_bPavedEnd = true;
                    oStage.m_oSections[uiHalf + 2].m_bPavedBegin = true;
                    oStage.m_oSections[uiHalf + 3].m_bPavedEnd = true;
                }
            }
        }
        oRace.m_oStages.push_back(oStage.m_iKey);
        oWorld.m_oStages.push_back(oStage);
        fn_vDayAfter(iDay, iMonth);
    }
    oRace.m_bLate = _bLate;
    oWorld.m_oRaces.push_back(oRace);
}
} // namespace

std::string WG_fn_oMakeName(WG_CRandom &_roRandom, i32x _iMinSyllables, i32x _iMaxSyllables)
{
    const i32x iNum = i32x(sizeof(s_aszPlaceSyllables) / sizeof(s_aszPlaceSyllables[0]));
    std::string oName;
    i32x n = _roRandom.Int(_iMinSyllables, _iMaxSyllables);
    for (i32x i = 0; i < n; i++)
        oName += s_aszPlaceSyllables[_roRandom.Int(0, iNum - 1)];
    oName[0] = char(oName[0] - 'a' + 'A');
    return oName;
}

WG_SWorld WG_fn_oPlanWorld(ui32x _uiSeed)
{
    WG_SWorld oWorld;
    oWorld.m_uiSeed = _uiSeed;
    WG_CRandom oRandom(_uiSeed, 1);
    for (i32x c = 0; c < WG_NUM_COUNTRIES; c++)
    {
        std::string oName;
        do
            oName = WG_fn_oMakeName(oRandom, 2, 3) + "ia";
        while ([&] {
            for (const std::string &roOther : oWorld.m_oCountries)
                if (roOther == oName)
                    return true;
            return false;
        }());
        oWorld.m_oCountries.push_back(oName);
    }

    i32x iStageKey = s_iFirstStageKey;
    for (const SRaceSpec &roSpec : s_aRaces)
        fn_vPlanRace(oWorld, roSpec, oRandom, iStageKey, false);
    // Races added to the calendar later draw from a stream of their own once everything
    // else is planned, so that the rest of the world stays as it was.
    WG_CRandom oLateRandom(_uiSeed, 3);
    for (const SRaceSpec &roSpec : s_aLateRaces)
        fn_vPlanRace(oWorld, roSpec, oLateRandom, iStageKey, true);
    // The first long flat road stage gets a sea: no draw, so nothing else changes.
    for (WG_SStage &roStage : oWorld.m_oStages)
        if (roStage.m_iRelief == 1 && roStage.m_iLoops == 0 && roStage.m_iType == 1 && roStage.m_oSections.size() >= 10)
        {
            roStage.m_bSea = true;
            break;
        }
    return oWorld;
}
