// The game database of the sample world: static tables, the calendar's races and stages, teams,
// riders with their contracts, staff, sponsors and the human player's chain of rows.
#include "tools/worldgen/WG_Random.h"
#include "tools/worldgen/WG_Rows.h"
#include "tools/worldgen/WG_Schema.h"
#include "tools/worldgen/WG_World.h"
#include <algorithm>
#include <md5.h>
#include <array>
#include <cstdio>
#include <set>

// Builds the whole sample database in one pass and reports whether its writes succeeded. One
// SContext travels by reference through the fill steps in a fixed order: static tables, equipment,
// calendar, then teams with their staff and riders. It carries the random streams, the next free
// key of several tables and the failure count, so rows written early fix the keys and draws of
// later ones. The digest function here also serves the calendar, which stores one digest per
// stage.
std::string WG_fn_oLadderDigest(const std::string &_roFileBytes)
{
    // The game's stage digest key; the game checks ladder stages against these values.
    static const unsigned char s_a4_ucKey[4] = {0x5A, 0x17, 0xC3, 0x8E};
    // MD5Data writes the digest as 32 hexadecimal characters and a terminating zero, hence 33
    // bytes.
    char a33_cDigest[33] = {};
    MD5Data(reinterpret_cast<const unsigned char *>(_roFileBytes.data()), _roFileBytes.size(), a33_cDigest);
    std::string oScrambled(32, '\0');
    // The XOR runs over the hexadecimal text, not over the 16 raw digest bytes, and the key
    // repeats every four characters. No key byte equals the code of a hexadecimal digit, so no
    // result byte becomes zero and the value survives being handled as a C string. Applying the
    // same XOR again gives the digest text back.
    for (size_t i = 0; i < 32; i++)
        oScrambled[i] = char(static_cast<unsigned char>(a33_cDigest[i]) ^ s_a4_ucKey[i % 4]);
    return oScrambled;
}

namespace
{

// Key of the third division row, referenced by the national teams' plans. It has to differ from
// the two trade divisions, whose rows share the table.
const i32x s_iNationalDivision = 12;
// Bounds the marque rows, the branded equipment and the modulo that assigns brands to teams, so a
// brand given to a team has both a row and pieces.
const i32x s_iNumMarques = 4;

// The rider characteristic column of each characteristic index 0..13, and the training-point
// column of each of the first twelve.
const i32x s_aiCharacColumn[14] = {0x3C, 0x50, 0x4E, 0x4A, 0x4C, 0x3A, 0x44, 0x42, 0x40, 0x51, 0x46, 0x3E, 0x55, 0x60};
// Slot i belongs to the same characteristic as slot i above. Often the training column is the next
// id, as 0x3C and 0x3D, but slot 1 goes from 0x50 to 0x52 and slot 9 from 0x51 to 0x7D, so it
// can't be computed. Slots 12 and 13 have no entry, which is why loops over this table stop at 12.
const i32x s_aiTrainingColumn[12] = {0x3D, 0x52, 0x4F, 0x4B, 0x4D, 0x3B, 0x45, 0x43, 0x41, 0x7D, 0x47, 0x3F};

// Entries must be non-empty and start with a lower-case ASCII letter, because fn_oFirstName
// capitalises by arithmetic. Adding or removing one changes the range of the draws and with it the
// names generated from the same seed.
const char *const s_aszFirstSyllables[] = {"an", "be", "car", "da", "el", "fa", "gio", "ha", "il", "jo",
                                           "ka", "lu", "ma", "no", "os", "pa", "ro", "sa", "ti", "vi"};

// Takes three draws whatever the outcome: two syllables, which may be the same one, and a coin
// toss for a final "n". Draws of 2, 0 and 1 give "car" + "an" + "n", returned as "Carann".
std::string fn_oFirstName(WG_CRandom &_roRandom)
{
    // Counted from the table itself, so the draw range follows when syllables are added.
    const i32x n = i32x(sizeof(s_aszFirstSyllables) / sizeof(s_aszFirstSyllables[0]));
    std::string oName = s_aszFirstSyllables[_roRandom.Int(0, n - 1)];
    oName += s_aszFirstSyllables[_roRandom.Int(0, n - 1)];
    if (_roRandom.Int(0, 1))
        oName += "n";
    // Shifts the first letter from the lower-case to the upper-case range, which is right only for
    // 'a' to 'z'.
    oName[0] = char(oName[0] - 'a' + 'A');
    return oName;
}

// Draws are sequenced one statement at a time: the order in which a compiler evaluates the
// operands of one expression is its own, and the world must not depend on it.
std::string fn_oFullName(WG_CRandom &_roRandom)
{
    std::string oFirst = fn_oFirstName(_roRandom);
    return oFirst + " " + WG_fn_oMakeName(_roRandom, 2, 3);
}

// The state shared by the fill steps. It keeps references to the database and the world, so both
// must outlive it, and it is handed on by reference: a copy would restart keys and draws from the
// point where it was taken.
struct SContext
{
    // Both generators start from the world's seed and are told apart by the second argument, 2 or
    // 4.
    SContext(DBS_CDatabaseData &_roDatabase, const WG_SWorld &_roWorld)
        : m_roDatabase(_roDatabase), m_roWorld(_roWorld), m_oRandom(_roWorld.m_uiSeed, 2), m_oLateRandom(_roWorld.m_uiSeed, 4)
    {
    }
    DBS_CDatabaseData &m_roDatabase;
    const WG_SWorld &m_roWorld;
    // The main stream. A draw added or removed anywhere shifts the ones that come after it, so
    // even a small change to one table can rename teams and alter riders further down.
    WG_CRandom m_oRandom;
    // The draws of the races added to the calendar later, so that the others keep theirs.
    WG_CRandom m_oLateRandom;
    // Starts above the fixed pieces, whose keys run from 91 to 148. Four marques with seven pieces
    // each take 200 to 227.
    i32x m_iNextEquipment = 200;
    // Three of these keys are used up by each piece of equipment.
    i32x m_iNextDelta = 1;
    // Two per rider, the road selection first and then the time trial one: rider n holds 2n - 1
    // and 2n.
    i32x m_iNextSelection = 1;
    // Advances by one or two for a rider with a contract, since an ended contract may come before
    // the active one.
    i32x m_iNextContract = 1;
    // Advances once per rider, in step with m_iNextRider.
    i32x m_iNextFitness = 1;
    // Advances only for riders who get a contract.
    i32x m_iNextCareer = 1;
    i32x m_iNextRider = 1;
    // Indexed directly by team key and filled by fn_vTeam. fn_vRider reads it, so a team must be
    // written before its riders; 0 means no trainer.
    std::vector<i32x> m_oTrainers; // staff key per team key
    std::vector<i32x> m_oDoctors;
    // Handed by Row to each row it creates; WG_fn_bFillGameDatabase succeeds only if it is still 0
    // at the end.
    i32x m_iFailures = 0;

    // Goes through here rather than building a WG_CRow directly, so that the row is tied to the
    // shared failure count.
    WG_CRow Row(i32x _iTableId, i32x _iKey) { return WG_CRow(m_roDatabase, _iTableId, _iKey, m_iFailures); }
};

// An integer already written (by join id and key).
i32x IntOf(SContext &_roContext, i32x _iJoinId, i32x _iKey)
{
    // A join id names a table and a column at once, with the column in the low byte: 0x2D6E is
    // column 0x6E of table 0x2D.
    DBS_CTable *poTable = _roContext.m_roDatabase.GetTable(_iJoinId);
    DBS_CTableData *poData = poTable ? poTable->GetTableData() : nullptr;
    // A missing table, missing data or an unknown column reads as 0, which the caller can't tell
    // from a stored 0.
    if (!poData || !poData->HasColumnId(_iJoinId & 0xFF))
        return 0;
    // The row of _iKey must already be written, because the key is turned into an index and read
    // at once.
    return poData->GetColumn(poData->GetColumnIndexFromId(_iJoinId & 0xFF))->GetInt(poData->GetIndexFromKey(_iKey));
}

// Rows are keyed from 1, so the arrays are read at key - 1. Only the marque names and the two name
// lists at the end draw random values; as the first draws of the main stream, they influence
// everything generated afterwards.
void fn_vStaticTables(SContext &_roContext)
{
    const WG_SWorld &roWorld = _roContext.m_roWorld;
    for (i32x c = 1; c <= WG_NUM_COUNTRIES; c++)
    {
        // The code is the first three characters of the country's name, or the whole name if it is
        // shorter. Names that begin alike therefore share a code.
        std::string oCode = roWorld.m_oCountries[c - 1].substr(0, 3);
        for (char &rc : oCode)
            rc = char(rc >= 'a' ? rc - 'a' + 'A' : rc);
        // The last column cycles through 1 to 4 with the key: countries 1 and 5 both get 1.
        _roContext.Row(0x4E, c).s(0x01, roWorld.m_oCountries[c - 1]).s(0x02, oCode).i(0x04, 1 + (c - 1) % 4);
    }
    // Division rows come before the teams that refer to them by key.
    _roContext.Row(WG_T_DIVISION, WG_DIVISION_FIRST).s(0x01, "First division");
    _roContext.Row(WG_T_DIVISION, WG_DIVISION_SECOND).s(0x01, "Second division");
    _roContext.Row(WG_T_DIVISION, s_iNationalDivision).s(0x01, "National selections");
    // State 1 goes to the trade and national teams, state 2 to the two teams that merely hold
    // riders without a contract.
    _roContext.Row(WG_T_TEAM_STATE, 1).s(0x01, "active");
    _roContext.Row(WG_T_TEAM_STATE, 2).s(0x01, "inactive");

    // Rider states 1..7: can race, can train, injury eligible, rosterable, search filter.
    struct SState { const char *m_szName; i32x a[5]; };
    // The five flags follow the order of the comment above, not the column ids: the name sits
    // between them in column 3, so a[2] lands in column 4. For "light_injury", {1, 1, 0, 1, 1}
    // means able to race and train, not injury eligible, rosterable and found by the search.
    const SState aStates[] = {{"race", {1, 0, 1, 1, 1}},    {"injured", {0, 0, 0, 0, 1}},
                              {"fit", {1, 1, 1, 1, 1}},     {"light_injury", {1, 1, 0, 1, 1}},
                              {"retired", {0, 0, 0, 0, 0}}, {"no_race_points", {0, 1, 1, 0, 1}},
                              {"training_camp", {0, 1, 1, 0, 1}}};
    for (i32x s = 0; s < 7; s++)
        _roContext.Row(0x53, s + 1)
            .i(0x01, aStates[s].a[0])
            .i(0x02, aStates[s].a[1])
            .s(0x03, aStates[s].m_szName)
            .i(0x04, aStates[s].a[2])
            .i(0x05, aStates[s].a[3])
            .i(0x06, aStates[s].a[4]);
    // The second table mirrors the first: key 1 holds 9 and key 9 holds 1.
    for (i32x s = 1; s <= 9; s++)
    {
        _roContext.Row(WG_T_CYCLIST_STATUT, s).i(0x01, s);
        _roContext.Row(0x54, s).i(0x01, 10 - s);
    }
    // Invitation states 1..10: 3 (direct) and 10 take part.
    const char *const aszInvitations[] = {"none",    "asked",  "direct",   "refused", "wildcard_asked",
                                          "pending", "waived", "reserved", "removed", "invited"};
    for (i32x s = 1; s <= 10; s++)
        _roContext.Row(WG_T_INVITATION_STATE, s).i(0x01, s == 3 || s == 10 ? 1 : 0).s(0x02, aszInvitations[s - 1]);

    // UCI classes: category, name, race points, 0x410A, secondary classifications, top division,
    // invitation type. Class 4 is the minor class with 0x410A clear; the championships (12 to 14)
    // have it clear too: national teams ride them, and a Season's line-ups are trade teams.
    struct SClass { i32x m_iKey, m_iCategory; const char *m_szName; f32x m_fPoints; i32x m_iFlag, m_iSecondary, m_iTop, m_iInvitation; };
    // The list feeds two tables, the class rows here and the bonus rows further down. There the
    // category sets the size of the points and the key picks out the stage races.
    const SClass aClasses[] = {{1, 1, "Grand tour", 60.0f, 1, 1, 1, 4},         {2, 1, "Major stage race", 40.0f, 1, 1, 1, 4},
                               {3, 2, "Classic", 30.0f, 1, 0, 1, 3},            {4, 3, "Minor race", 15.0f, 0, 0, 0, 3},
                               {12, 1, "World road championship", 30.0f, 0, 0, 0, 3},
                               {13, 1, "World time trial championship", 20.0f, 0, 0, 0, 3},
                               {14, 2, "National championship", 20.0f, 0, 0, 0, 3}};
    for (const SClass &roClass : aClasses)
        _roContext.Row(0x41, roClass.m_iKey)
            .i(0x01, roClass.m_iCategory)
            .s(0x02, roClass.m_szName)
            .f(0x05, roClass.m_fPoints)
            .i(0x0A, roClass.m_iFlag)
            .i(0x0B, roClass.m_iSecondary)
            .i(0x0C, roClass.m_iTop)
            .i(0x0D, roClass.m_iInvitation);
    // A classification's key is its place in this list plus one, so TIME is 1, MOUNTAIN 2 and
    // POINTS 3. The bonus rows below use bare numbers and depend on this order.
    const char *const aszClassifications[] = {"TIME", "MOUNTAIN", "POINTS", "YOUNG", "TEAM", "MONEY"};
    for (i32x c = 1; c <= 6; c++)
        _roContext.Row(WG_T_CLASSIFICATION, c).s(0x01, aszClassifications[c - 1]);
    // Written apart from the loop because its key is 11; keys 7 to 10 have no row.
    _roContext.Row(WG_T_CLASSIFICATION, 11).s(0x01, "LADDER");

    // UCI bonus rows: stage and final points by class, in classification TIME; final
    // points and mountain rows for the stage races.
    i32x iBonus = 1;
    // Each class gets one row of final points, and classes 1 and 2 get four more. With seven
    // classes that makes 15 rows, numbered without gaps by iBonus.
    for (const SClass &roClass : aClasses)
    {
        // Category 1 triples the points, category 2 doubles them and the rest keep the base. The
        // base falls by 9 per place from 100 to 19, so a grand tour gives 300 for first place and
        // 57 for tenth, a minor race 100 and 19.
        i32x iScale = roClass.m_iCategory == 1 ? 2 : (roClass.m_iCategory == 2 ? 1 : 0);
        std::vector<i32x> oFinal;
        for (i32x r = 0; r < 10; r++)
            oFinal.push_back((100 - r * 9) * (iScale + 1));
        _roContext.Row(WG_T_UCI_BONUS, iBonus++).i(0x01, roClass.m_iKey).i(0x02, 1).i(0x03, 4).li(0x04, oFinal);
        // Tests the key and not the category: championships 12 and 13 are category 1 too, but must
        // not receive the stage race rows.
        if (roClass.m_iKey <= 2)
        {
            _roContext.Row(WG_T_UCI_BONUS, iBonus++).i(0x01, roClass.m_iKey).i(0x02, 1).i(0x03, 2).li(0x04, {20, 15, 10, 6, 3});
            _roContext.Row(WG_T_UCI_BONUS, iBonus++).i(0x01, roClass.m_iKey).i(0x02, 1).i(0x03, 3).li(0x04, {5, 3, 1});
            _roContext.Row(WG_T_UCI_BONUS, iBonus++).i(0x01, roClass.m_iKey).i(0x02, 3).i(0x03, 4).li(0x04, {40, 25, 15});
            _roContext.Row(WG_T_UCI_BONUS, iBonus++).i(0x01, roClass.m_iKey).i(0x02, 2).i(0x03, 4).li(0x04, {30, 20, 10});
        }
    }
    // Newspaper titles by category 1..14, never empty.
    for (i32x c = 1; c <= 14; c++)
        _roContext.Row(WG_T_JOURNAL_TITLE, c).li(0x01, {1000 + c * 10, 1001 + c * 10, 1002 + c * 10});

    static const char *const aszMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
    // February has 28 days, so the day table always has 365 rows. The cumulative days in
    // fn_vCalendar rest on the same year and have to change together with these.
    static const i32x aiDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Runs on across the months, which makes it the day of the year: 1 March is 31 + 28 + 1 = 60.
    i32x iDayKey = 1;
    for (i32x m = 1; m <= 12; m++)
    {
        _roContext.Row(WG_T_MONTH, m).s(0x01, aszMonths[m - 1]);
        for (i32x d = 1; d <= aiDays[m - 1]; d++)
            _roContext.Row(0x16, iDayKey++).i(0x01, m);
    }
    // Sprint types 1..19 as the stage files name them (8 is the fallback).
    const char *const aszSprints[] = {"mountain_hc",    "mountain_1",           "mountain_2",         "mountain_3",
                                      "mountain_4",     "sprint_bonif",         "timetrial_split",    "finish_classic",
                                      "finish_flatstage", "finish_hillstage",   "finish_mountainstage", "finish_mountain_hc",
                                      "finish_mountain_1", "finish_mountain_2", "finish_mountain_3",  "finish_race",
                                      "ladder_bonus",   "finish_itt",           "finish_ttt"};
    // The type number is just the position in the list, so a name inserted in the middle would
    // renumber those after it.
    for (i32x s = 1; s <= 19; s++)
        _roContext.Row(0xC7, s).s(0x01, aszSprints[s - 1]);
    // Each band starts where the one before it ends, so the seven bands cover -10 to 45 without a
    // gap.
    const i32x aiTemperatures[7][2] = {{-10, 0}, {0, 8}, {8, 14}, {14, 20}, {20, 26}, {26, 32}, {32, 45}};
    for (i32x t = 1; t <= 7; t++)
        _roContext.Row(0x9A, t).i(0x02, aiTemperatures[t - 1][0]).i(0x03, aiTemperatures[t - 1][1]);
    // Form curves 1..3: early, middle and late peaks over ten weeks.
    for (i32x c = 1; c <= 3; c++)
    {
        // The row object is kept because its ten columns are filled one by one in the loop.
        WG_CRow oRow = _roContext.Row(0x80, c);
        for (i32x w = 1; w <= 10; w++)
        {
            // The peak lies in week c * 3 - 1, which is week 2, 5 or 8.
            i32x iDistance = w - (c * 3 - 1);
            // The value drops with the square of the distance from the peak. Curve 2 holds 1.0 in
            // week 5, 0.96 in weeks 4 and 6 and 0.84 in weeks 3 and 7.
            oRow.f(w, f32x(100 - iDistance * iDistance * 4) * 0.01f);
        }
    }
    // Injuries: every origin and level the draws give (origins 2 and 3 up to level 4, origin 4
    // up to 3), with their label lists.
    i32x iInjury = 1;
    // iInjury advances with the inner loop but isn't reset by the outer one, so origin 2 takes
    // keys 1 to 4, origin 3 takes 5 to 8 and origin 4 takes 9 to 11.
    for (i32x o = 2; o <= 4; o++)
        for (i32x l = 1; l <= (o == 4 ? 3 : 4); l++, iInjury++)
        {
            // Both figures grow with the square of the level: level 1 gives 3 and 8, level 3 gives
            // 27 and 72.
            _roContext.Row(0x67, iInjury).i(0x01, o).i(0x02, l).f(0x04, f32x(l * l * 3)).f(0x05, f32x(l * l * 8));
            // Written under the same key, origin and level as the row above. The three label ids
            // are spaced by ten per injury, 3010 to 3012 for the first, and the three fractions
            // match them one for one and add up to 1.
            _roContext.Row(0x68, iInjury)
                .i(0x01, o)
                .i(0x02, l)
                .li(0x03, {3000 + iInjury * 10, 3001 + iInjury * 10, 3002 + iInjury * 10})
                .lf(0x04, {0.5f, 0.3f, 0.2f});
        }
    // Handicaps 1..15 fade one step at a time to none.
    for (i32x h = 1; h <= 15; h++)
    {
        WG_CRow oRow = _roContext.Row(0xD0, h);
        // Eight columns get the same factor, 0.98 for handicap 1 down to 0.70 for handicap 15.
        for (i32x c = 0x0B; c <= 0x12; c++)
            oRow.f(c, 1.0f - f32x(h) * 0.02f);
        // Links to the next milder handicap. The chain ends with handicap 1, which holds 0, a key
        // without a row.
        oRow.i(0x13, h - 1);
    }
    // These keys are the type numbers passed to fn_vPiece, which treats type 2 specially as a
    // wheel.
    _roContext.Row(WG_T_EQUIPMENT_TYPE, 1).s(0x01, "frame");
    _roContext.Row(WG_T_EQUIPMENT_TYPE, 2).s(0x01, "wheel");
    _roContext.Row(WG_T_EQUIPMENT_TYPE, 3).s(0x01, "helmet");
    // The first draws of the main stream.
    for (i32x m = 1; m <= s_iNumMarques; m++)
        _roContext.Row(WG_T_EQUIPMENT_MARQUE, m).s(0x01, WG_fn_oMakeName(_roContext.m_oRandom, 2, 2) + " Cycles");

    // Training types 1..7 with intensities 0..3 by characteristic slot.
    for (i32x t = 1; t <= 7; t++)
    {
        WG_CRow oRow = _roContext.Row(0xA1, t);
        // Gives each type a shifted pattern of the four intensities: type 1 starts with 2, 3, 0, 1
        // and type 2 with 3, 0, 1, 2. Twelve slots hold each intensity exactly three times.
        for (i32x c = 1; c <= 12; c++)
            oRow.i(c, (t + c) % 4);
    }
    // Rider types 1..7: weights and generation bounds.
    for (i32x t = 1; t <= 7; t++)
    {
        WG_CRow oRow = _roContext.Row(0xAA, t);
        for (i32x c = 0x03; c <= 0x0B; c++)
            oRow.f(c, c - 3 == t ? 2.0f : 1.0f);
        oRow.f(0x24, 1.0f);
        // Twelve pairs of lower and upper bound, which is why c moves by two; the last pair is
        // 0x22 and 0x23, just short of the weight in 0x24. The pair of slot t - 1 has the higher
        // upper bound: 0x0C and 0x0D for type 1, 0x18 and 0x19 for type 7.
        for (i32x c = 0x0C; c <= 0x23; c += 2)
        {
            oRow.f(c, 50.0f);
            oRow.f(c + 1, c - 0x0C == (t - 1) * 2 ? 85.0f : 75.0f);
        }
        oRow.f(0x25, 50.0f).f(0x26, 75.0f);
    }
    const char *const aszCamps[] = {"Altitude camp", "Coast camp", "Track camp", "Mountain camp"};
    for (i32x c = 1; c <= 4; c++)
        _roContext.Row(0x9E, c).s(0x01, aszCamps[c - 1]).i(0x02, c).i(0x05, 1 + c % 3);
    // Salary grids by budget class 1..6: 22 monthly salaries each.
    for (i32x g = 1; g <= 6; g++)
    {
        // The list rises by 400 per step and by 250 per class: class 1 runs from 1750 to 10150,
        // class 6 from 3000 to 11400.
        std::vector<i32x> oSalaries;
        for (i32x s = 0; s < 22; s++)
            oSalaries.push_back(1500 + s * 400 + g * 250);
        _roContext.Row(0xBA, g).li(0x01, oSalaries);
        // Budget rows share the keys 1 to 6 with the salary grids, and fn_vTeam picks a team's
        // class from the same range.
        _roContext.Row(WG_T_BUDGET, g).f(0x01, f32x(g) * 1000000.0f);
    }
    // Young-rider areas: three groups of four countries.
    for (i32x a = 1; a <= 3; a++)
    {
        // Area 2 covers countries 5 to 8. fn_vRider computes a young rider's area with the
        // matching division by four, so the group size has to change in both places.
        WG_CRow oRow = _roContext.Row(0x76, a);
        oRow.s(0x01, "Area " + std::to_string(a))
            .li(0x02, {a * 4 - 3, a * 4 - 2, a * 4 - 1, a * 4})
            .i(0x03, 2)
            .i(0x04, 3)
            .i(0x05, 5);
        const f32x afPotential[7] = {25.0f, 25.0f, 20.0f, 12.0f, 8.0f, 6.0f, 3.0f};
        for (i32x p = 0; p < 7; p++)
            oRow.f(0x06 + p, afPotential[p]);
        for (i32x t = 0; t < 6; t++)
            oRow.f(0x0E + t, 15.0f);
    }
    // Fills the first name and last name lists side by side. Equal keys carry the same country,
    // and the countries take turns as n grows, so the names are spread evenly over them.
    for (i32x n = 1; n <= 48; n++)
    {
        i32x iCountry = 1 + (n - 1) % WG_NUM_COUNTRIES;
        _roContext.Row(0x78, n).s(0x01, fn_oFirstName(_roContext.m_oRandom)).i(0x02, iCountry);
        _roContext.Row(0x79, n).s(0x01, WG_fn_oMakeName(_roContext.m_oRandom, 2, 3)).i(0x02, iCountry);
    }
}

// The fixed fallback pieces of equipment and one range per brand.
void fn_vEquipment(SContext &_roContext)
{
    // Stores a value in a row of its own and returns the new key, because a piece refers to its
    // bonuses by key instead of holding the numbers.
    auto fn_iDelta = [&](f32x _fValue) {
        i32x iKey = _roContext.m_iNextDelta++;
        _roContext.Row(0x5A, iKey).f(0x01, _fValue);
        return iKey;
    };
    // Writes one piece together with its three bonus rows. Column 0x19 is set only for wheels that
    // are not lenticular.
    auto fn_vPiece = [&](i32x _iKey, i32x _iType, const std::string &_roName, i32x _iTimeTrial, i32x _iLenticular,
                         i32x _iMarque, i32x _iRating) {
        // A tenth per rating point. A road piece of rating 3 gets 0.3 in the first bonus and 0 in
        // the second; a time trial piece gets 0 and the doubled 0.6. The third bonus is 0.3 for
        // both.
        f32x fBonus = f32x(_iRating) * 0.1f;
        _roContext.Row(0x59, _iKey)
            .i(0x01, _iType)
            .i(0x02, 0)
            .s(0x05, _roName)
            .i(0x06, _iTimeTrial)
            .i(0x07, _iLenticular)
            .i(0x08, fn_iDelta(_iTimeTrial ? 0.0f : fBonus))
            .i(0x09, fn_iDelta(_iTimeTrial ? fBonus * 2.0f : 0.0f))
            .i(0x0A, fn_iDelta(fBonus))
            .i(0x0E, _iRating)
            .i(0x14, _iMarque)
            .i(0x19, _iType == 2 && !_iLenticular ? 1 : 0);
    };
    // The keys of these ten pieces are fixed because fn_vRider writes some of them as literals
    // into every rider's selections: 91, 96 and 119 for the road, 95, 147, 126 and 148 for time
    // trials. Renumbering one here means changing it there.
    fn_vPiece(91, 1, "Standard frame", 0, 0, 1, 1);
    fn_vPiece(93, 1, "Road frame", 0, 0, 1, 1);
    fn_vPiece(95, 1, "Time trial frame", 1, 0, 1, 1);
    fn_vPiece(96, 2, "Standard wheel", 0, 0, 1, 1);
    fn_vPiece(119, 3, "Standard helmet", 0, 0, 1, 1);
    fn_vPiece(125, 3, "Road helmet", 0, 0, 1, 1);
    fn_vPiece(126, 3, "Aero helmet", 1, 0, 1, 1);
    fn_vPiece(146, 2, "Road wheel", 0, 0, 1, 1);
    fn_vPiece(147, 2, "Time trial front wheel", 1, 0, 1, 1);
    fn_vPiece(148, 2, "Disc wheel", 1, 1, 1, 1);
    for (i32x m = 1; m <= s_iNumMarques; m++)
    {
        std::string oBrand = "Brand " + std::to_string(m);
        // Brands are rated 3 to 6, above the rating of 1 that the fallback pieces have.
        i32x iRating = 2 + m;
        // Seven pieces per brand in a fixed order: brand 1 takes keys 200 to 206, brand 4 takes
        // 221 to 227.
        fn_vPiece(_roContext.m_iNextEquipment++, 1, oBrand + " road frame", 0, 0, m, iRating);
        fn_vPiece(_roContext.m_iNextEquipment++, 1, oBrand + " time trial frame", 1, 0, m, iRating);
        fn_vPiece(_roContext.m_iNextEquipment++, 2, oBrand + " road wheel", 0, 0, m, iRating);
        fn_vPiece(_roContext.m_iNextEquipment++, 2, oBrand + " aero wheel", 1, 0, m, iRating);
        fn_vPiece(_roContext.m_iNextEquipment++, 2, oBrand + " disc", 1, 1, m, iRating);
        fn_vPiece(_roContext.m_iNextEquipment++, 3, oBrand + " helmet", 0, 0, m, iRating);
        fn_vPiece(_roContext.m_iNextEquipment++, 3, oBrand + " aero helmet", 1, 0, m, iRating);
    }
}

// Each race is written with its stages, and the charges, programmes and objectives follow. A race
// must have at least one stage, since the first and last are read without a test, and each of its
// stage keys must be found by FindStage, whose result is dereferenced.
void fn_vCalendar(SContext &_roContext)
{
    const WG_SWorld &roWorld = _roContext.m_roWorld;
    for (const WG_SRace &roRace : roWorld.m_oRaces)
    {
        // Stays empty for the other races, whose row then gets an empty list. Only championships
        // name their teams here, one national team per country.
        std::vector<i32x> oTeams;
        if (roRace.m_eKind == WG_ERACE_National || roRace.m_eKind == WG_ERACE_WorldRoad ||
            roRace.m_eKind == WG_ERACE_WorldTimeTrial)
            for (i32x c = 0; c < WG_NUM_COUNTRIES; c++)
                oTeams.push_back(WG_FIRST_NATIONAL_TEAM + c);
        // Counts stages by relief: 1, 2 and all the rest together. Stages of relief 1, 1, 2 and 4
        // give 2, 1 and 1, and the three counts always add up to the number of stages.
        i32x aiRelief[3] = {0, 0, 0};
        for (i32x iStage : roRace.m_oStages)
        {
            i32x iRelief = roWorld.FindStage(iStage)->m_iRelief;
            aiRelief[iRelief == 1 ? 0 : (iRelief == 2 ? 1 : 2)]++;
        }
        // The first and last stage come from the two ends of m_oStages, so the order of that list
        // matters and not just its contents.
        _roContext.Row(0x85, roRace.m_iKey)
            .i(0x01, roRace.m_iCountry)
            .i(0x03, roRace.m_iClass)
            .i(0x0B, roRace.m_oStages.front())
            .i(0x0C, roRace.m_oStages.back())
            .i(0x0D, 0)
            .i(0x12, i32x(roRace.m_oStages.size()))
            .i(0x13, aiRelief[0])
            .i(0x14, aiRelief[1])
            .i(0x15, aiRelief[2])
            // A team's roster: no minimum (a team rides with its programmed leaders and the
            // helpers it has), at most 9 riders in a grand tour and 8 elsewhere.
            .i(0x17, 0)
            .i(0x18, roRace.m_iClass == 1 ? 9 : 8)
            .li(0x1B, oTeams)
            .s(0x1D, roRace.m_oName)
            .s(0x21, roRace.m_oName)
            .i(0x2A, 0)
            .i(0x30, 0)
            .i(0x31, roRace.m_iClass <= 3 ? WG_DIVISION_FIRST : 0)
            .s(0x32, roRace.m_oClassificationFile)
            .i(0x33, i32x(roRace.m_oStages.size()));
        for (i32x iStageKey : roRace.m_oStages)
        {
            const WG_SStage &roStage = *roWorld.FindStage(iStageKey);
            // Days before each month in a year of 365 days, read at month - 1. Adding the day
            // gives the same numbering as the keys of the day table: 1 March is 59 + 1 = 60.
            static const i32x aiCumulative[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
            // Grows by two per month. With the 5 added below, March gives 15 and July 23, written
            // to both columns.
            i32x iBase = 4 + roStage.m_iMonth * 2;
            // Column 0x10 costs one draw per stage, and for a late race it comes from the late
            // stream, so such a race leaves the main stream's riders and teams as they were. A
            // stage number of 0 is stored as 1. The digest in 0x36 is taken from the text
            // WG_fn_oStageXml returns, so a stage file matches it only if it holds exactly those
            // bytes.
            _roContext.Row(0x95, roStage.m_iKey)
                .i(0x01, roRace.m_iKey)
                .i(0x02, roStage.m_iDay)
                .i(0x03, roStage.m_iMonth)
                .i(0x04, WG_fn_iGetDate(roStage.m_iDay, roStage.m_iMonth, WG_SEASON_YEAR))
                .i(0x05, roStage.m_iType)
                .i(0x06, roStage.m_iRelief)
                .f(0x10, (roRace.m_bLate ? _roContext.m_oLateRandom : _roContext.m_oRandom).Hundredths(0, 100))
                .i(0x12, roStage.m_iNumber > 0 ? roStage.m_iNumber : 1)
                .f(0x13, roStage.GetLengthKm())
                .i(0x17, roStage.m_iType == 1 ? 2 : 0)
                .f(0x18, roStage.m_iType == 1 ? f32x(roStage.m_iRelief * 5 + 5) : 0.0f)
                .i(0x1B, 1)
                .i(0x1E, 2)
                .i(0x1F, iBase + 5)
                .i(0x20, iBase + 5)
                .f(0x22, roStage.m_iRelief == 4 ? 1.0f : 0.0f)
                .i(0x23, roStage.m_bPaved ? 1 : 0)
                .i(0x28, aiCumulative[roStage.m_iMonth - 1] + roStage.m_iDay)
                .s(0x29, roStage.m_oFile)
                .s(0x2A, roStage.m_oName)
                .s(0x35, roStage.m_oFile)
                .s(0x36, WG_fn_oLadderDigest(WG_fn_oStageXml(roStage)))
                .i(0x37, 0);
        }
    }
    // Transport charges for every team country to every race's country and class, one row
    // per triple: the team manager reads the first and reports a second.
    i32x iCharge = 1;
    // Remembers the pairs of country and class already charged. Two races of one class in the same
    // country would otherwise repeat the same triples.
    std::set<std::pair<i32x, i32x>> oCharged;
    for (const WG_SRace &roRace : roWorld.m_oRaces)
    {
        // insert reports false in second when the pair was there before.
        if (!oCharged.insert({roRace.m_iCountry, roRace.m_iClass}).second)
            continue;
        for (i32x c = 1; c <= WG_NUM_COUNTRIES; c++)
            _roContext.Row(WG_T_TRANSPORT_CHARGES, iCharge++)
                .i(0x01, c)
                .i(0x02, roRace.m_iCountry)
                .i(0x03, roRace.m_iClass)
                .i(0x04, c == roRace.m_iCountry ? 800 : 1500);
    }
    // Programme options: one per race, keyed by the race (its first race); programme rows by
    // leader type 15..33 and month 1..10 list the options of their month.
    for (const WG_SRace &roRace : roWorld.m_oRaces)
        _roContext.Row(0xCF, roRace.m_iKey)
            .li(0x01, {roRace.m_iKey})
            .f(0x02, f32x(roWorld.FindStage(roRace.m_oStages.front())->m_iNumber > 0 ? 60 : 20));
    // Advances only when a row is written, so months without a race leave no gap in the keys.
    i32x iProgram = 1;
    // The same range from which fn_vRider draws a rider's leader type, so each type finds its
    // rows. All types get the same options.
    for (i32x iLeader = 15; iLeader <= 33; iLeader++)
        for (i32x m = 1; m <= 10; m++)
        {
            std::vector<i32x> oOptions;
            // A race counts for the month of its first stage, even if it runs into the next one.
            // One that starts in November or December falls outside the months covered.
            for (const WG_SRace &roRace : roWorld.m_oRaces)
                if (roWorld.FindStage(roRace.m_oStages.front())->m_iMonth == m)
                    oOptions.push_back(roRace.m_iKey);
            // A month without a race gets no row at all rather than one with an empty list.
            if (oOptions.empty())
                continue;
            _roContext.Row(0xCE, iProgram++)
                .i(0x01, iLeader)
                .i(0x02, m)
                .f(0x03, 0.0f)
                .f(0x04, 1000.0f)
                .li(0x05, oOptions)
                .f(0x06, 0.0f)
                .f(0x07, 1000.0f);
        }
    // Objectives: win a race, a stage, a top ten.
    const i32x aiObjectiveRaces[] = {18, 25, 135, 84, 4};
    // Two objectives per race, so race 18 takes keys 1 and 2 and race 25 takes 3 and 4. The race
    // keys are literals and are not looked up in the world, so they must follow any renumbering of
    // the calendar.
    i32x iObjective = 1;
    for (i32x iRace : aiObjectiveRaces)
    {
        _roContext.Row(0x7D, iObjective++).i(0x01, 1).i(0x02, iRace).i(0x05, 10).f(0x07, 50000.0f).i(0x08, 20);
        _roContext.Row(0x7D, iObjective++).i(0x01, 5).i(0x02, iRace).i(0x05, 1).f(0x07, 20000.0f).i(0x08, 10);
    }
}

// What fn_vTeam needs to know about a team before it is written. The plans are built with
// positional braces, so the order of the fields matters.
struct STeamPlan
{
    i32x m_iKey;
    // A division key, stored in two columns of the team's row.
    i32x m_iDivision;
    i32x m_iCountry;
    // When true, the team gets no sponsor, staff or money apart from the token half in its bank
    // account.
    bool m_bNational;
    // Key of a team state row: 1 is active, 2 is inactive.
    i32x m_iState;
};

// Draws the name first and the rating second; level and both amounts of money follow from the
// rating. WG_TEAM_LOOSER as the team marks someone free on the market.
void fn_vStaff(SContext &_roContext, i32x _iKey, i32x _iTeam, i32x _iRole, i32x _iCountry)
{
    std::string oName = fn_oFullName(_roContext.m_oRandom);
    // A rating of 50 gives level 50 / 32 + 1 = 2, then 10000 and 3500 in the two money columns.
    // Over the range 20 to 95 the level is 1, 2 or 3.
    i32x iRating = _roContext.m_oRandom.Int(20, 95);
    // Someone without an employer gets 0 as the contract's end instead of a date.
    bool bEmployed = _iTeam != WG_TEAM_LOOSER;
    _roContext.Row(0x2B, _iKey)
        .i(0x01, _iTeam)
        .s(0x02, oName)
        .i(0x03, _iRole)
        .i(0x04, iRating / 32 + 1)
        .i(0x05, _iCountry)
        .f(0x06, f32x(iRating * 200))
        .f(0x07, f32x(1500 + iRating * 40))
        .f(0x08, f32x(iRating))
        .i(0x09, bEmployed ? WG_fn_iGetDate(31, 12, WG_SEASON_YEAR + 1) : 0)
        .i(0x0A, 0);
}

// Writes the team's row and, for a trade team, its three staff members and its sponsor. Most
// values come from the key by modulo; only the staff draw random numbers, so national and holding
// teams leave the stream untouched here.
void fn_vTeam(SContext &_roContext, const STeamPlan &_roTeam, const std::string &_roName)
{
    i32x iKey = _roTeam.m_iKey;
    // False for national teams and for the two teams that hold riders without a contract. Nearly
    // every amount and link below depends on it.
    bool bTrade = !_roTeam.m_bNational && iKey != WG_TEAM_LOOSER && iKey != WG_TEAM_YOUNG_FREE_RIDERS;
    // First division teams get classes 4 to 6, second division teams 1 to 3: key 1 gives 5 in the
    // first division. The result must be a key of the budget and salary tables.
    i32x iBudget = bTrade ? (_roTeam.m_iDivision == WG_DIVISION_FIRST ? 4 + iKey % 3 : 1 + iKey % 3) : 1;
    WG_CRow oRow = _roContext.Row(0x2D, iKey);
    // With budget class 5, the columns 0x88, 0x89 and 0x8A hold 2500000, 5000000 and 400000. The
    // two brands in 0x44 and 0x45 are neighbours in a circle and so never equal: key 3 gets 4 and
    // 1. Column 0x6E is read back later for the manager's contract. The value 21 - iKey stays
    // positive only up to key 20.
    oRow.i(0x01, _roTeam.m_iState)
        .i(0x08, _roTeam.m_iDivision)
        .i(0x0A, _roTeam.m_iCountry)
        .i(0x0B, 0)
        .s(0x1D, _roName)
        .i(0x21, 0)
        .i(0x22, bTrade ? (iKey - 1) % 10 + 1 : 0)
        .i(0x23, bTrade ? iKey : 0)
        .f(0x27, 0.0f)
        .f(0x2A, 0.0f)
        .i(0x2B, 0)
        .i(0x3C, -1)
        .i(0x40, iKey == WG_HUMAN_TEAM ? 1 : 0)
        .i(0x42, _roTeam.m_bNational ? 1 : 0)
        .i(0x43, bTrade ? iKey : 0)
        .i(0x44, bTrade ? 1 + iKey % s_iNumMarques : 0)
        .i(0x45, bTrade ? 1 + (iKey + 1) % s_iNumMarques : 0)
        .i(0x56, 0)
        .i(0x5A, bTrade ? 21 - iKey : 0)
        .li(0x6A, bTrade ? std::vector<i32x>{1 + iKey % 3} : std::vector<i32x>{})
        .i(0x6E, iBudget)
        .i(0x70, bTrade ? 30 : 0)
        .i(0x73, bTrade ? 1 + iKey % 4 : 0)
        .i(0x74, _roTeam.m_iDivision)
        .i(0x75, 0)
        .i(0x81, 0)
        .f(0x84, 0.0f)
        .f(0x85, 0.0f)
        .i(0x86, 0)
        .i(0x87, 0)
        .f(0x88, bTrade ? f32x(iBudget) * 500000.0f : 0.0f)
        // The balance at the start: the bank account and the balance's half.
        .f(0xA5, bTrade ? f32x(iBudget) * 500000.0f + 0.5f : 0.5f)
        .f(0x89, bTrade ? f32x(iBudget) * 1000000.0f : 0.0f)
        .f(0x8A, bTrade ? f32x(iBudget) * 80000.0f : 0.0f)
        .i(0x8B, 0)
        .i(0x8C, 0)
        .i(0x8D, 0)
        .i(0x90, bTrade ? iKey : 0)
        .f(0xA6, bTrade ? f32x(iBudget) * 1000000.0f : 0.0f)
        .f(0xA7, bTrade ? f32x(iBudget) * 80000.0f : 0.0f);
    if (bTrade)
    {
        // Staff: a trainer, a doctor and a directeur sportif.
        const i32x aiRoles[] = {5, 4, 14}; // trainer, doctor, supervisor
        for (i32x s = 0; s < 3; s++)
        {
            // Three consecutive keys per team: team 1 has 1 to 3, team 2 has 4 to 6. The free
            // staff are numbered after the last team's three.
            i32x iStaff = (iKey - 1) * 3 + s + 1;
            fn_vStaff(_roContext, iStaff, iKey, aiRoles[s], _roTeam.m_iCountry);
            (s == 0 ? _roContext.m_oTrainers : _roContext.m_oDoctors)[size_t(iKey)] = iStaff;
        }
        // The sponsor shares the key and the name of its team, and its amount equals the team's
        // yearly budget.
        _roContext.Row(WG_T_SPONSOR, iKey).s(0x01, _roName).i(0x02, iKey).f(0x03, f32x(iBudget) * 1000000.0f);
    }
}

// A rider; iContractTeam 0 gives no contract.
void fn_vRider(SContext &_roContext, i32x _iTeam, i32x _iCountry, i32x _iAge, bool _bYoung)
{
    // The shared stream, not a copy. The number of draws varies between riders, for example with
    // the contract, so changing one rider changes those who follow.
    WG_CRandom &roRandom = _roContext.m_oRandom;
    i32x iKey = _roContext.m_iNextRider++;
    // Riders of the two holding teams get no contract, no career row and no trainer.
    bool bContract = _iTeam != WG_TEAM_LOOSER && _iTeam != WG_TEAM_YOUNG_FREE_RIDERS;

    // Characteristics 0..11 and 13 around a rider type's strengths; form (12) apart.
    i32x iType = roRandom.Int(1, 7);
    std::array<f32x, 14> afCarac{};
    // The base is 52 to 72, or 45 to 66 for a young rider. Slot 12 is drawn here as well and
    // replaced below.
    for (i32x c = 0; c < 14; c++)
        afCarac[size_t(c)] = f32x(roRandom.Int(_bYoung ? 45 : 52, _bYoung ? 66 : 72));
    // Types 1 to 7 strengthen slots 0 to 6, so the bonus never touches the form in slot 12.
    afCarac[size_t(iType - 1)] += f32x(roRandom.Int(4, _bYoung ? 8 : 12));
    afCarac[12] = f32x(roRandom.Int(40, 70));
    // A copy of the first nine values, because sorting afCarac itself would mix up which value
    // belongs to which characteristic.
    std::array<f32x, 9> afBest{};
    for (i32x c = 0; c < 9; c++)
        afBest[size_t(c)] = afCarac[size_t(c)];
    std::sort(afBest.begin(), afBest.end());
    // After the ascending sort, places 4 to 8 are the five best of nine. Their sum is the rider's
    // level.
    f32x fBest = afBest[4] + afBest[5] + afBest[6] + afBest[7] + afBest[8];
    // Potential class: the first whose threshold lies above the rider's level, maybe one more.
    const i32x aiThresholds[8] = {305, 325, 342, 355, 370, 385, 410, 420};
    // Kept when the level reaches the last threshold. Best values of 70, 68, 66, 65 and 64 add up
    // to 333; the first threshold above that is 342, the third, so the class is 3, or 4 after the
    // extra draw.
    i32x iPotential = 8;
    for (i32x p = 0; p < 8; p++)
        if (fBest < f32x(aiThresholds[p]))
        {
            iPotential = p + 1;
            break;
        }
    // The limit keeps a rider already in class 8 from moving to a ninth.
    iPotential = std::min(8, iPotential + roRandom.Int(0, 1));

    // Stays 0, meaning no contract, for riders of the holding teams.
    i32x iContract = 0;
    if (bContract)
    {
        // An ended contract with another team for some, then the one active contract, which
        // ends on 31 October of the first season for about a third of the riders (they go on
        // the market in the summer) and of one of the two next seasons for the others.
        if (roRandom.Int(0, 3) == 0)
            _roContext.Row(0x0F, _roContext.m_iNextContract++)
                .i(0x01, iKey)
                .i(0x02, 1 + (_iTeam % WG_NUM_TRADE_TEAMS))
                .f(0x04, 3000.0f)
                .i(0x05, WG_fn_iGetDate(31, 12, WG_SEASON_YEAR - 1))
                .i(0x07, WG_fn_iGetDate(1, 1, WG_SEASON_YEAR - 2))
                .i(0x0A, 0)
                .i(0x0B, WG_fn_iGetDate(1, 1, WG_SEASON_YEAR - 2));
        // Taken after the ended contract, if there was one, so the rider's row points to the
        // active contract. The ended one names the next team key, with the last team wrapping
        // round to 1.
        iContract = _roContext.m_iNextContract++;
        // Drawn once and kept, because two columns must hold the same date. It lies at most two
        // years back and the end is never before October of the first season, so a contract can't
        // end before it begins.
        i32x iBegin = WG_fn_iGetDate(1, 1, WG_SEASON_YEAR - roRandom.Int(0, 2));
        _roContext.Row(0x0F, iContract)
            .i(0x01, iKey)
            .i(0x02, _iTeam)
            .f(0x04, f32x(2000 + roRandom.Int(0, 60) * 100))
            .i(0x05, WG_fn_iGetDate(31, 10, WG_SEASON_YEAR + roRandom.Int(0, 2)))
            .i(0x07, iBegin)
            .i(0x0A, 1)
            .i(0x0B, iBegin);
        _roContext.Row(0x12, _roContext.m_iNextCareer++).i(0x01, iKey).i(0x02, _iTeam).i(0x03, WG_SEASON_YEAR - 1);
    }
    i32x iFitness = _roContext.m_iNextFitness++;
    // Days counted from 1 January. The ranges keep the second peak at least 20 days after the
    // first, and even with 14 days on either side both periods stay inside the year.
    i32x iPeak1 = roRandom.Int(60, 150);
    i32x iPeak2 = roRandom.Int(170, 260);
    // Dates count seconds, so a day is 86400: a peak on day 60 lies 5184000 after the start of the
    // year.
    i32x iYearStart = WG_fn_iGetDate(1, 1, WG_SEASON_YEAR);
    _roContext.Row(0x1A, iFitness)
        .i(0x01, iKey)
        .i(0x02, iYearStart + iPeak1 * 86400)
        .i(0x03, iYearStart + iPeak2 * 86400)
        .i(0x04, iYearStart + iPeak1 * 86400)
        .i(0x05, iYearStart + iPeak2 * 86400)
        .i(0x06, iYearStart + (iPeak1 - 14) * 86400)
        .i(0x07, iYearStart + (iPeak1 + 14) * 86400)
        .i(0x08, iYearStart + (iPeak2 - 14) * 86400)
        .i(0x09, iYearStart + (iPeak2 + 14) * 86400)
        .i(0x0A, roRandom.Int(1, 3));
    // Both selections refer to fallback pieces by the fixed keys from fn_vEquipment: frame, wheel,
    // helmet, wheel. On the road the same wheel fills both places; the time trial has the front
    // wheel 147 and the disc 148.
    i32x iRoad = _roContext.m_iNextSelection++;
    _roContext.Row(0x18, iRoad).i(0x01, 91).i(0x02, 96).i(0x03, 119).i(0x04, 96);
    i32x iTimeTrial = _roContext.m_iNextSelection++;
    _roContext.Row(0x18, iTimeTrial).i(0x01, 95).i(0x02, 147).i(0x03, 126).i(0x04, 148);

    // The names are drawn into variables since the full last name and the initial are used again
    // for the short form, such as "C. " before the last name.
    std::string oFirst = fn_oFirstName(roRandom);
    std::string oLast = WG_fn_oMakeName(roRandom, 2, 3);
    i32x iBirthYear = WG_SEASON_YEAR - _iAge;
    // One draw for four columns, which therefore start out equal.
    i32x iStatut = roRandom.Int(1, 9);
    // At most 6, so that iTemperature + 1 still is one of the seven temperature bands. The single
    // value in column 0x37 is never one of the rider's two.
    i32x iTemperature = roRandom.Int(2, 6);
    WG_CRow oRow = _roContext.Row(0x11, iKey);
    // Column 0x28 is the year the rider turned 21, but at most 15 years back: an age of 30 gives
    // nine years before the season, an age of 37 is limited to 15. Column 0x35 relies on the
    // national teams being numbered in country order.
    oRow.i(0x01, 0)
        .i(0x02, 0)
        .i(0x03, 0)
        .i(0x04, 0)
        .i(0x05, _iTeam)
        .i(0x06, roRandom.Int(0, 2))
        .i(0x07, 0)
        .i(0x08, _iCountry)
        .i(0x0A, 3)
        .i(0x0B, _bYoung ? 0 : roRandom.Int(15, 33))
        .i(0x0C, 0)
        .i(0x0D, iStatut)
        .i(0x0E, iStatut)
        .i(0x0F, iStatut)
        .i(0x10, iStatut)
        .i(0x11, roRandom.Int(1, 3))
        .i(0x12, roRandom.Int(1, 3))
        .i(0x13, roRandom.Int(1, 3))
        .i(0x14, iContract)
        .i(0x16, 0)
        .i(0x17, 0)
        .i(0x18, roRandom.Int(1, 6))
        .f(0x19, 0.5f)
        .f(0x1A, 0.5f)
        .i(0x1B, 74)
        .s(0x1D, oLast)
        .s(0x1E, oFirst)
        .s(0x1F, oFirst.substr(0, 1) + ". " + oLast)
        .i(0x21, 0)
        .i(0x23, roRandom.Int(1, 28))
        .i(0x24, roRandom.Int(1, 12))
        .i(0x25, iBirthYear)
        .i(0x26, _iAge)
        .i(0x27, roRandom.Int(26, 29))
        .i(0x28, _bYoung ? 0 : std::max(WG_SEASON_YEAR - _iAge + 21, WG_SEASON_YEAR - 15))
        .f(0x2A, 0.0f)
        .i(0x2C, 0)
        .i(0x2F, -1)
        .i(0x30, 0)
        .i(0x31, iRoad)
        .i(0x32, iTimeTrial)
        .i(0x33, 0)
        .i(0x34, bContract ? _roContext.m_oTrainers[size_t(_iTeam)] : 0)
        .i(0x35, WG_FIRST_NATIONAL_TEAM + _iCountry - 1)
        .li(0x36, {iTemperature, iTemperature + 1})
        .li(0x37, {iTemperature == 2 ? 7 : 1})
        .li(0x38, {1 + roRandom.Int(0, 1)})
        .li(0x39, {4 + roRandom.Int(0, 1)});
    for (i32x c = 0; c < 14; c++)
        oRow.f(s_aiCharacColumn[c], afCarac[size_t(c)]);
    for (i32x c = 0; c < 12; c++)
        oRow.f(s_aiTrainingColumn[c], 0.0f);
    // Column 0x70 puts a young rider in the area of his country: (5 - 1) / 4 + 1 = 2 for country
    // 5. Column 0x84 grades the level, so 333 gives 1 and 360 gives 2.
    oRow.i(0x53, iPotential)
        .f(0x54, fBest)
        .f(0x56, 0.0f)
        .f(0x58, f32x(roRandom.Int(0, 200)))
        .f(0x59, f32x(roRandom.Int(50, 80)))
        .f(0x5A, 99.0f)
        .f(0x5B, 0.0f)
        .f(0x5C, 0.0f)
        .f(0x5D, 0.0f)
        .i(0x5E, 0)
        .i(0x69, 0)
        .i(0x6A, 0)
        .i(0x6C, 0)
        .i(0x6D, 1)
        .f(0x6E, 0.0f)
        .i(0x6F, iFitness)
        .i(0x70, _bYoung ? 1 + (_iCountry - 1) / 4 : 0)
        .i(0x71, iType)
        .i(0x72, 0)
        .i(0x73, 0)
        .f(0x74, 0.0f)
        .i(0x75, 0)
        .i(0x77, 0)
        .i(0x78, 0)
        .i(0x79, 0)
        .i(0x7F, 0)
        .i(0x81, 0)
        // Retirement is decided during a career; a rider marked at the start would retire at
        // the game's first inter-season turn, on the first day.
        .i(0x82, 0)
        .i(0x83, 2)
        .i(0x84, fBest >= 385.0f ? 3 : (fBest >= 355.0f ? 2 : (fBest >= 330.0f ? 1 : 0)))
        .i(0x85, 0)
        .i(0x86, 0)
        .i(0x87, 0)
        .f(0x8A, 0.0f)
        .i(0x90, roRandom.Int(1, 4))
        .i(0x91, 0)
        .i(0x94, 0)
        .i(0x9A, 0)
        .i(0x9B, 0)
        .i(0xA0, 0)
        .i(0xA1, 0)
        .i(0xA2, 0)
        .f(0xA3, 0.0f)
        .i(0xA4, 0)
        .i(0xA5, 0)
        .i(0xA6, 0)
        .i(0xA7, 0)
        .i(0xA8, 0)
        .i(0xA9, 0)
        .i(0xAA, bContract ? _roContext.m_oDoctors[size_t(_iTeam)] : 0);
    // Young riders are listed a second time, under their own key.
    if (_bYoung)
        _roContext.Row(0x25, iKey).i(0x01, iKey);
}

// The order is binding: teams come before riders, who look up their team's staff, and before the
// managers' contracts, which read a value back from the team rows.
void fn_vTeamsAndRiders(SContext &_roContext)
{
    const WG_SWorld &roWorld = _roContext.m_roWorld;
    WG_CRandom &roRandom = _roContext.m_oRandom;
    // Sized for the highest team key in use and set to 0 before any team is written, because
    // fn_vTeam stores by index and does not grow the lists.
    _roContext.m_oTrainers.assign(WG_TEAM_YOUNG_FREE_RIDERS + 1, 0);
    _roContext.m_oDoctors.assign(WG_TEAM_YOUNG_FREE_RIDERS + 1, 0);
    std::vector<STeamPlan> oTeams;
    // The first half of the trade teams forms the first division, the rest the second. Countries
    // are handed out in turn.
    for (i32x t = 1; t <= WG_NUM_TRADE_TEAMS; t++)
        oTeams.push_back({t, t <= WG_NUM_TRADE_TEAMS / 2 ? WG_DIVISION_FIRST : WG_DIVISION_SECOND,
                          1 + (t - 1) % WG_NUM_COUNTRIES, false, 1});
    // Keys follow the country order, which the race team lists and the riders' national team
    // column both count on.
    for (i32x c = 1; c <= WG_NUM_COUNTRIES; c++)
        oTeams.push_back({WG_FIRST_NATIONAL_TEAM + c - 1, s_iNationalDivision, c, true, 1});
    // The two holding teams are inactive and belong to country 1 only for form's sake.
    oTeams.push_back({WG_TEAM_LOOSER, WG_DIVISION_SECOND, 1, false, 2});
    oTeams.push_back({WG_TEAM_YOUNG_FREE_RIDERS, WG_DIVISION_SECOND, 1, false, 2});
    for (const STeamPlan &roTeam : oTeams)
    {
        // Only trade teams draw a name; the others have a fixed one or their country's.
        std::string oName;
        if (roTeam.m_bNational)
            oName = roWorld.m_oCountries[size_t(roTeam.m_iCountry - 1)];
        else if (roTeam.m_iKey == WG_TEAM_LOOSER)
            oName = "Without team";
        else if (roTeam.m_iKey == WG_TEAM_YOUNG_FREE_RIDERS)
            oName = "Young riders";
        else
            oName = WG_fn_oMakeName(roRandom, 2, 3) + (roTeam.m_iKey % 2 ? " Cycling" : " Pro Team");
        fn_vTeam(_roContext, roTeam, oName);
    }
    for (i32x t = 1; t <= WG_NUM_TRADE_TEAMS; t++)
    {
        // Must stay the same formula as in the team plans, so that the first five riders come from
        // the team's own country.
        i32x iCountry = 1 + (t - 1) % WG_NUM_COUNTRIES;
        i32x iRiders = roRandom.Int(10, 12);
        for (i32x r = 0; r < iRiders; r++)
        {
            // The first five riders skip this draw, so the number of draws depends on r as well.
            i32x iRiderCountry = r < 5 ? iCountry : roRandom.Int(1, WG_NUM_COUNTRIES);
            fn_vRider(_roContext, t, iRiderCountry, roRandom.Int(21, 37), false);
        }
    }
    for (i32x r = 0; r < 6; r++)
    {
        // Drawn in a statement of its own, because the age is drawn in the call below and the
        // order of two draws among one call's arguments is not fixed.
        i32x iCountry = roRandom.Int(1, WG_NUM_COUNTRIES);
        fn_vRider(_roContext, WG_TEAM_LOOSER, iCountry, roRandom.Int(24, 34), false);
    }
    // Countries are dealt out by index here, so only the age is drawn before the rider.
    for (i32x r = 0; r < 15; r++)
        fn_vRider(_roContext, WG_TEAM_YOUNG_FREE_RIDERS, 1 + r % WG_NUM_COUNTRIES, roRandom.Int(18, 20), true);

    // The player: user 1 runs team 1 with manager 1 under contract 1 (0x2D40 -> 0x3A14 ->
    // 0x1E02 -> DYN_contract_manager); every trade team has a manager and its contract.
    for (i32x t = 1; t <= WG_NUM_TRADE_TEAMS; t++)
    {
        // The manager's contract for team t has key t and copies the team's budget class from
        // column 0x6E, which fn_vTeam wrote.
        _roContext.Row(0x10, t)
            .i(0x01, t)
            .i(0x02, t)
            .i(0x03, WG_SEASON_YEAR)
            .i(0x04, IntOf(_roContext, 0x2D6E, t))
            .i(0x05, 0)
            .i(0x08, 0)
            .i(0x09, 0)
            .i(0x0A, 0);
        // Manager, contract and team share one key. The human team's manager is named without a
        // draw, so moving the player to another team would shift the names and abilities of
        // managers after it.
        _roContext.Row(0x1E, t)
            .i(0x02, t)
            .s(0x04, t == WG_HUMAN_TEAM ? std::string("Player") : fn_oFullName(roRandom))
            .i(0x0B, roRandom.Int(3, 8))
            .i(0x0C, roRandom.Int(3, 8))
            .i(0x0D, roRandom.Int(3, 8))
            .i(0x0E, roRandom.Int(3, 8))
            .i(0x0F, 0)
            .i(0x10, roRandom.Int(10, 60))
            .i(0x11, 0)
            .i(0x12, roRandom.Int(1, 5))
            .i(0x13, roRandom.Int(1, 5))
            .i(0x14, roRandom.Int(1, 5))
            .i(0x15, 3)
            .i(0x16, 3);
    }
    // Staff free on the market, and secondary sponsors looking for a team.
    for (i32x s = 0; s < 6; s++)
    {
        i32x iCountry = roRandom.Int(1, WG_NUM_COUNTRIES);
        // Keys continue after the three staff members of each trade team. Even s gives a trainer,
        // odd s a doctor, so there are three of each.
        fn_vStaff(_roContext, WG_NUM_TRADE_TEAMS * 3 + s + 1, WG_TEAM_LOOSER, s % 2 ? 4 : 5, iCountry);
    }
    // Twelve sponsors whose attributes cycle with the key at different lengths, so that they
    // combine differently. Every third one is called a "Group".
    for (i32x s = 1; s <= 12; s++)
    {
        std::string oName = WG_fn_oMakeName(roRandom, 2, 3) + (s % 3 ? " Industries" : " Group");
        _roContext.Row(WG_T_SECONDARY_SPONSOR, s)
            .s(0x01, oName)
            .i(0x02, 0)
            .i(0x03, s)
            .i(0x04, 1 + s % WG_NUM_COUNTRIES)
            .i(0x05, 1 + (s + 5) % WG_NUM_COUNTRIES)
            .i(0x06, 1 + s % 5)
            .i(0x07, 0)
            .i(0x08, 1 + s % 7)
            .i(0x09, 1 + s % 4)
            .i(0x0A, 0)
            .i(0x0B, 0)
            .i(0x0C, 0)
            .li(0x0D, {})
            .i(0x0E, 4);
    }
    // The user's key 1 is what column 0x40 of the human team's row points to. The manager key in
    // 0x14 is written as 1, which fits as long as the human team is team 1, since managers are
    // keyed by team.
    _roContext.Row(0x3A, 1)
        .i(0x0B, WG_HUMAN_TEAM)
        .i(0x0D, 0)
        .i(0x14, 1)
        .s(0x15, "Player")
        .i(0x16, 1)
        .i(0x17, WG_HUMAN_TEAM)
        .i(0x18, 1);
    // The single row of the career's own state, with the first day of the season as its date.
    _roContext.Row(0x36, 1)
        .i(0x01, 1)
        .i(0x04, 0)
        .i(0x06, 0)
        .i(0x0B, 0)
        .i(0x11, 0)
        .i(0x18, 0)
        .i(0x1A, WG_fn_iGetDate(1, 1, WG_SEASON_YEAR))
        .i(0x1B, 0)
        .i(0x1C, 0)
        .i(0x1D, 0);
    // The favourites row: nobody yet.
    WG_CRow oFavorites = _roContext.Row(0x2C, 1);
    // All 21 columns are written explicitly as 0.
    for (i32x c = 1; c <= 0x15; c++)
        oFavorites.i(c, 0);
}
} // namespace

// Runs each step even if an earlier one failed, so a false result can leave a partly filled
// database behind. The steps share one context and must keep their order, because keys and random
// draws carry over from one to the next.
bool WG_fn_bFillGameDatabase(DBS_CDatabaseData &_roDatabase, const WG_SWorld &_roWorld)
{
    SContext oContext(_roDatabase, _roWorld);
    fn_vStaticTables(oContext);
    fn_vEquipment(oContext);
    fn_vCalendar(oContext);
    fn_vTeamsAndRiders(oContext);
    return oContext.m_iFailures == 0;
}
