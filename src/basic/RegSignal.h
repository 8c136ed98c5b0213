// Registry of named signals: one global signal per name, through which a subsystem calls a
// function of another without a link-time dependency on it. Callers fire by name, providers
// connect a slot bound with the registry name; a name without provider answers 0.
//
//   caller:   i32x iYear = RegFire0(GetCurrentYear);
//             RegFire2(SetNewsTeam, iNews, iTeam);
//   provider: RegSlot(GetCurrentYear) m_oSlotGetCurrentYear;            // a member
//             m_oSlotGetCurrentYear.Bind0(this, &CMine::m_fn_iGetCurrentYear, "GetCurrentYear");
//             RegSignal_GetCurrentYear()->Connect(&m_oSlotGetCurrentYear, true);
//   The slot disconnects itself when its owner is destroyed.
#pragma once
#include "basic/Signal.h"

// Turns lists of entries into typed declarations, so that one line in a list gives a registry name
// its signal type, slot type, argument count and accessor. The lists are macros that apply another
// macro to each entry. REGSIGNAL_FOR_EACH walks them in order, and RegSignal.cpp repeats the walk
// to define the accessors, build the signals and fill the name table. A call goes from a RegFire
// macro through a compile-time check of the argument count to the accessor, then to the signal's
// Fire function for that count. DBS_CDatabase occurs here only as a pointer, so a forward
// declaration is enough.
class DBS_CDatabase;

// Every entry in the order in which the registry builds them, grouped by the number of
// arguments its provider binds and its callers fire: (name, result, arguments...).
// Unused argument positions are i32x. Texts travel as const char*, objects whose class lives
// in a later module as void*.
#define REGSIGNAL_LIST_0(X)                                                                                                      \
    X(PushOptions, i32x)                                                                                                         \
    X(PopOptions, i32x)                                                                                                          \
    X(SyncOptionsFromDB, i32x)                                                                                                   \
    X(ResetCullableNodes, i32x)                                                                                                  \
    X(GetGameManagerDB, DBS_CDatabase *)                                                                                         \
    X(GetClientDB, DBS_CDatabase *)                                                                                              \
    X(TaskEnd, i32x)                                                                                                             \
    X(InRaceServerEnded, i32x)                                                                                                   \
    X(GetLadderMode, i32x)                                                                                                       \
    X(GetCurrentYear, i32x)                                                                                                      \
    X(GetCurrentMonth, i32x)                                                                                                     \
    X(GetCurrentDay, i32x)                                                                                                       \
    X(GetCurrentDate, i32x)                                                                                                      \
    X(GetCurrentRaceID, i32x)                                                                                                    \
    X(GetCurrentStageID, i32x)                                                                                                   \
    X(GetCurrentRaceIDOnClient, i32x)                                                                                            \
    X(GetCurrentStageIDOnClient, i32x)                                                                                           \
    X(GetPlayDock, void *)                                                                                                       \
    X(GetGameMode, i32x)                                                                                                         \
    X(DeleteOrphans, i32x)                                                                                                       \
    X(UpdateCyclistState, i32x)                                                                                                  \
    X(UpdateTeamRaceParticipation, i32x)                                                                                         \
    X(UpdateTopCyclists, i32x)                                                                                                   \
    X(MakeTeamPreInterSeasonProcess, i32x)                                                                                       \
    X(SelectLadderTeams, i32x)                                                                                                   \
    X(SetIACyclistStatut, i32x)                                                                                                  \
    X(GeneratePipoNationalChampions, i32x)                                                                                       \
    X(GetJournalTitleFormated, i32x)

// The first type after the name is the result and the second is the argument: ReadOption takes an
// i32x and answers an f32x. The position of a line matters beyond this list, because it fixes the
// build order and the index in the name table. The 28 entries without arguments come first, so
// ReadOption has index 28, and a line inserted above it moves it and everything after it by one. A
// // comment cannot stand between entries: the backslashes join the lines before comments are
// removed, so it would swallow the rest of the list.
#define REGSIGNAL_LIST_1(X)                                                                                                      \
    X(ReadOption, f32x, i32x)                                                                                                    \
    X(ToggleCullableNode, i32x, i32x)                                                                                            \
    X(SetGameManagerDB, i32x, DBS_CDatabase *)                                                                                   \
    X(SetProgressType, i32x, i32x)                                                                                               \
    X(GetLocalizedKey, const char *, i32x)                                                                                       \
    X(SendPlayDockMsg, i32x, i32x)                                                                                               \
    X(GetCyclistCurrentStageID, i32x, i32x)                                                                                      \
    X(GetNumCyclistsInTeam, i32x, i32x)                                                                                          \
    X(DeleteSprint, i32x, i32x)                                                                                                  \
    X(IsHumanCyclist, i32x, i32x)                                                                                                \
    X(IsHumanTeam, i32x, i32x)                                                                                                   \
    X(IsNationalTeam, i32x, i32x)                                                                                                \
    X(GetManagerIdFromTeam, i32x, i32x)                                                                                          \
    X(IsPotentialOverpassed, i32x, i32x)                                                                                         \
    X(IsPotentialReached, i32x, i32x)                                                                                            \
    X(ConvertSprintType, i32x, const char *)                                                                                     \
    X(UpdateRaceDate, i32x, i32x)                                                                                                \
    X(InitRaceDate, i32x, i32x)                                                                                                  \
    X(GetRoster2, void *, i32x)                                                                                                  \
    X(SelectStage, i32x, i32x)                                                                                                   \
    X(SelectRace, i32x, i32x)                                                                                                    \
    X(AdjustDayOfFormPeak, i32x, i32x)                                                                                           \
    X(SetFavorisForStage, i32x, i32x)                                                                                            \
    X(SetCyclistTrainingRatio, i32x, i32x)                                                                                       \
    X(GetNumTrainingPointsForLevel, f32x, f32x)                                                                                  \
    X(GetTeamSumWages, f32x, i32x)                                                                                               \
    X(AddTeamToCyclistCareer, i32x, i32x)                                                                                        \
    X(GetMaxTeamForRace, i32x, i32x)                                                                                             \
    X(FlushNews, i32x, i32x)                                                                                                     \
    X(GetCyclistSignNow, i32x, i32x)                                                                                             \
    X(IsCyclistGotAContractForNextYear, i32x, i32x)                                                                              \
    X(GetTeamCyclistGotANewContractForNextYear, i32x, i32x)                                                                      \
    X(GetCyclistContractBreakUpValue, i32x, i32x)                                                                                \
    X(GetScoutAreaLength, i32x, i32x)                                                                                            \
    X(ValidCyclistsStatut, i32x, i32x)                                                                                           \
    X(GetAnswerCyclistForme, i32x, i32x)                                                                                         \
    X(GiveWarningToCyclist, i32x, i32x)                                                                                          \
    X(FillWantedRaceProgramForNextMonth, i32x, i32x)                                                                             \
    X(ExportLastResults, i32x, i32x)

// Entries with the same types get the very same C++ signal and slot types. SetNewsRace and
// SetNewsTeam are such a pair, so the compiler accepts a slot meant for one when it is connected
// to the other; only the name written at the accessor keeps them apart. Where an object travels as
// void*, as in SetRoster2, the type check is lost too: the receiver must cast back to exactly the
// pointer type the sender converted from, since a base class pointer can hold another address than
// the derived one. This list covers indexes 67 to 113.
#define REGSIGNAL_LIST_2(X)                                                                                                      \
    X(CreateInraceInjury, i32x, i32x, i32x)                                                                                      \
    X(SendSoundEvent, i32x, i32x, i32x)                                                                                          \
    X(UpdateTeamRank, i32x, const char *, const char *)                                                                          \
    X(UpdateTeamRankNoDivision, i32x, const char *, const char *)                                                                \
    X(UpdateCyclistRank, i32x, const char *, const char *)                                                                       \
    X(DeleteRace, i32x, i32x, i32x)                                                                                              \
    X(DeleteStage, i32x, i32x, i32x)                                                                                             \
    X(GetDateFromDayAndMonth, i32x, i32x, i32x)                                                                                  \
    X(GetCharacWithRendement, f32x, f32x, f32x)                                                                                  \
    X(GetCharacWithMoral, f32x, f32x, f32x)                                                                                      \
    X(GetCyclistCaracWithForme, f32x, i32x, i32x)                                                                                \
    X(GetManagerCarac, i32x, i32x, i32x)                                                                                         \
    X(GetCyclistGrilleSalaire, f32x, i32x, i32x)                                                                                 \
    X(IsInNoParticipationList, i32x, i32x, i32x)                                                                                 \
    X(GetRoster, void *, i32x, i32x)                                                                                             \
    X(SetRoster2, i32x, i32x, void *)                                                                                            \
    X(GetInvitationState, i32x, i32x, i32x)                                                                                      \
    X(GetTransportChargesPerDay, i32x, i32x, i32x)                                                                               \
    X(GetCyclistCarac, f32x, i32x, i32x)                                                                                         \
    X(SetNewsCyclist, i32x, i32x, i32x)                                                                                          \
    X(SetNewsInjury, i32x, i32x, i32x)                                                                                           \
    X(SetNewsRace, i32x, i32x, i32x)                                                                                             \
    X(SetNewsTeam, i32x, i32x, i32x)                                                                                             \
    X(SetNewsTeam2, i32x, i32x, i32x)                                                                                            \
    X(SetNewsTeam3, i32x, i32x, i32x)                                                                                            \
    X(SetNewsCountry, i32x, i32x, i32x)                                                                                          \
    X(SetNewsStaff, i32x, i32x, i32x)                                                                                            \
    X(SetNewsStage, i32x, i32x, i32x)                                                                                            \
    X(SetNewsSponsor, i32x, i32x, i32x)                                                                                          \
    X(SetNewsRank, i32x, i32x, i32x)                                                                                             \
    X(SetNewsPage, i32x, i32x, i32x)                                                                                             \
    X(SetNewsMonth, i32x, i32x, i32x)                                                                                            \
    X(SetNewsDataInt1, i32x, i32x, i32x)                                                                                         \
    X(SetNewsDataFloat1, i32x, i32x, f32x)                                                                                       \
    X(SetNewsDataMoney1, i32x, i32x, i32x)                                                                                       \
    X(SetNewsDataMoney2, i32x, i32x, i32x)                                                                                       \
    X(SetNewsDataString1, i32x, i32x, const char *)                                                                              \
    X(SetNewsDate2, i32x, i32x, i32x)                                                                                            \
    X(AddNewsCyclist, i32x, i32x, i32x)                                                                                          \
    X(AddNewsCyclistToList2, i32x, i32x, i32x)                                                                                   \
    X(SetNewsTrainingCampPlace, i32x, i32x, i32x)                                                                                \
    X(IsTeamOkForContractBreakup, i32x, i32x, i32x)                                                                              \
    X(AskingForSecondarySponsor, i32x, i32x, i32x)                                                                               \
    X(SendScoutToTeam, i32x, i32x, i32x)                                                                                         \
    X(SendScoutToArea, i32x, i32x, i32x)                                                                                         \
    X(SetCyclistStatut, i32x, i32x, i32x)                                                                                        \
    X(ProcessSecondAnswerCyclistForme, i32x, i32x, i32x)

// A name cannot be overloaded by its number of arguments, because the name alone forms the
// generated identifiers. That is why GetDateFromDayAndMonthAndYear stands here under a longer name
// than the two-argument GetDateFromDayAndMonth. Check the last position when firing these entries,
// as it varies: SetCyclistCarac ends in an f32x, SetRoster in a void*, others in an i32x.
// SetNewsTeamList passes a pointer to i32x values, and the pointer type itself says nothing about
// how many there are.
#define REGSIGNAL_LIST_3(X)                                                                                                      \
    X(CyclistWithdrawal, i32x, i32x, i32x, i32x)                                                                                 \
    X(CheckObjectifStage, i32x, i32x, i32x, i32x)                                                                                \
    X(CheckObjectifRace, i32x, i32x, i32x, i32x)                                                                                 \
    X(GetDateFromDayAndMonthAndYear, i32x, i32x, i32x, i32x)                                                                     \
    X(SetCyclistCarac, i32x, i32x, i32x, f32x)                                                                                   \
    X(SetRoster, i32x, i32x, i32x, void *)                                                                                       \
    X(SetInvitationState, i32x, i32x, i32x, i32x)                                                                                \
    X(SubscribeTeams, i32x, i32x, i32x, i32x)                                                                                    \
    X(SelectStartDate, i32x, i32x, i32x, i32x)                                                                                   \
    X(OfferYoungSponsor, i32x, i32x, i32x, i32x)                                                                                 \
    X(SetNewsSender, i32x, i32x, i32x, i32x)                                                                                     \
    X(SetNewsPrivate, i32x, i32x, i32x, i32x)                                                                                    \
    X(SetNewsTeamList, i32x, i32x, const i32x *, i32x)

// To give an entry one argument more or less, move it to the neighbouring list and adapt both
// sides. The callers are found by the compiler, since a RegFire macro with the old count no longer
// passes the check. The provider must be changed by hand with the same care: RegSlot yields only a
// type, and for SignASponsorWithTeam, whose arguments are all i32x, that type stays the same with
// three arguments as with four. Moving an entry also changes its index; the five here hold 127 to
// 131.
#define REGSIGNAL_LIST_4(X)                                                                                                      \
    X(RegisterCullableNode, i32x, i32x, void *, i32x, i32x)                                                                      \
    X(TakeFirstCyclistScreenShot, i32x, f32x, f32x, f32x, const char *)                                                          \
    X(GetRendementEndurance, f32x, DBS_CDatabase *, i32x, i32x, i32x)                                                            \
    X(CreateNews, i32x, i32x, i32x, i32x, i32x)                                                                                  \
    X(SignASponsorWithTeam, i32x, i32x, i32x, i32x, i32x)

// Five arguments are the ceiling, since these entries use every position that the signal and slot
// types are given. A sixth would need wider Signal and Slot templates, a further parameter in the
// declaring and defining macros, a new suffix form of each macro passed to REGSIGNAL_FOR_EACH, and
// one more RegFire macro. In TaskProgress and SendEvent the text comes last, while GetRendement
// starts with the database pointer and ends with an i32x. The three entries hold indexes 132 to
// 134, and the mixed group that follows starts with Loop at 135.
#define REGSIGNAL_LIST_5(X)                                                                                                      \
    X(TaskProgress, i32x, i32x, i32x, f32x, f32x, const char *)                                                                  \
    X(SendEvent, i32x, i32x, i32x, i32x, i32x, const char *)                                                                     \
    X(GetRendement, f32x, DBS_CDatabase *, i32x, i32x, f32x, i32x)

// The game framework's window, frame loop and tweak dialog: input, window queries, the tick
// signals and the tweak registrations, in one group of mixed arities (X_n for n arguments).
// Window handles travel as void*, the tweak dialog's objects and property lists as void*.
#define REGSIGNAL_LIST_GAMEFRAMEWORK(X)                                                                                          \
    X##_0(Loop, i32x)                                                                                                            \
    X##_0(GetWindowHandle, void *)                                                                                               \
    X##_0(GetWindowWidth, i32x)                                                                                                  \
    X##_0(GetWindowHeight, i32x)                                                                                                 \
    X##_0(EndRender, i32x)                                                                                                       \
    X##_0(EndGame, i32x)                                                                                                         \
    X##_0(ResetTick, i32x)                                                                                                       \
    X##_1(ShowMouse, i32x, i32x)                                                                                                 \
    X##_1(MouseRoll, i32x, f32x)                                                                                                 \
    X##_1(KeyUp, i32x, i32x)                                                                                                     \
    X##_1(KeyState, i32x, i32x)                                                                                                  \
    X##_1(MousePos, f32x *, f32x *)                                                                                              \
    X##_1(AltTab, i32x, i32x)                                                                                                    \
    X##_1(PrePhysicTick, i32x, f32x)                                                                                             \
    X##_1(PhysicTick, i32x, f32x)                                                                                                \
    X##_1(PreRenderTick, i32x, f32x)                                                                                             \
    X##_1(RenderTick, i32x, f32x)                                                                                                \
    X##_1(PostRenderTick, i32x, f32x)                                                                                            \
    X##_1(CancelTweakProperties, i32x, void *)                                                                                   \
    X##_2(MouseMove, i32x, f32x, f32x)                                                                                           \
    X##_2(RelMouseMove, i32x, f32x, f32x)                                                                                        \
    X##_2(KeyDown, i32x, i32x, i32x)                                                                                             \
    X##_2(DebugDisplay, i32x, i32x, const char *)                                                                                \
    X##_3(TweakProperties, i32x, void *, void *, const char *)

// Every list in build order, each entry as (name, arity, result, arguments...).
#define REGSIGNAL_FOR_EACH(X)                                                                                                    \
    REGSIGNAL_LIST_0(X##_0)                                                                                                      \
    REGSIGNAL_LIST_1(X##_1)                                                                                                      \
    REGSIGNAL_LIST_2(X##_2)                                                                                                      \
    REGSIGNAL_LIST_3(X##_3)                                                                                                      \
    REGSIGNAL_LIST_4(X##_4)                                                                                                      \
    REGSIGNAL_LIST_5(X##_5)                                                                                                      \
    REGSIGNAL_LIST_GAMEFRAMEWORK(X)

// Per entry: the signal type RegSignal_<Name>_Signal, the matching slot type
// RegSignal_<Name>_Slot, the arity constant RegSignal_<Name>_iArity and the accessor.
#define REGSIGNAL_DECLARE(Name, Arity, R, A1, A2, A3, A4, A5)                                                                    \
    using RegSignal_##Name##_Signal = Signal<R, A1, A2, A3, A4, A5>;                                                             \
    using RegSignal_##Name##_Slot = Slot<R, A1, A2, A3, A4, A5>;                                                                 \
    constexpr i32x RegSignal_##Name##_iArity = Arity;                                                                            \
    RegSignal_##Name##_Signal *RegSignal_##Name();
// The form with the right suffix is picked by pasting: REGSIGNAL_FOR_EACH appends _0 to _5 to the
// macro name it receives, and the mixed group does so entry by entry. A macro passed to it
// therefore needs all six forms, even if they do the same, as the name and build macros in
// RegSignal.cpp show. This form adds the count 0 and puts i32x in all five argument positions.
// GetCurrentYear becomes REGSIGNAL_DECLARE(GetCurrentYear, 0, i32x, i32x, i32x, i32x, i32x, i32x),
// where the first i32x is the result and the other five only complete the type.
#define REGSIGNAL_DECLARE_0(Name, R) REGSIGNAL_DECLARE(Name, 0, R, i32x, i32x, i32x, i32x, i32x)
// One real argument type is followed by four fillers: GetLocalizedKey gets the result const char
// *, a first argument i32x and then four more i32x that stand for nothing. A type may contain
// spaces and asterisks, but no comma outside parentheses, because the preprocessor would split it
// there and shift every later position. A template type with two parameters needs an alias first.
#define REGSIGNAL_DECLARE_1(Name, R, A1) REGSIGNAL_DECLARE(Name, 1, R, A1, i32x, i32x, i32x, i32x)
// The name passes through this form as an ordinary macro argument before REGSIGNAL_DECLARE pastes
// it, so a macro that happens to have the same name would be replaced on the way. The RegFire
// macros paste the name at once and would still use the written spelling, so the two would no
// longer match. A registry name must therefore not be defined as a macro where this header is
// included.
#define REGSIGNAL_DECLARE_2(Name, R, A1, A2) REGSIGNAL_DECLARE(Name, 2, R, A1, A2, i32x, i32x, i32x)
// The count has to be passed as a number, because the fillers hide it: DeleteRace with two
// arguments and CheckObjectifRace with three both end up as an i32x result with five i32x
// positions. Without the 3 given here, nothing in the type would tell them apart.
#define REGSIGNAL_DECLARE_3(Name, R, A1, A2, A3) REGSIGNAL_DECLARE(Name, 3, R, A1, A2, A3, i32x, i32x)
// A single filler remains. For RegisterCullableNode the positions are i32x, void *, i32x and i32x,
// then the i32x added here. The order of the types in the list is the order in which callers pass
// the values, so swapping two types in an entry means changing its callers and its provider
// together.
#define REGSIGNAL_DECLARE_4(Name, R, A1, A2, A3, A4) REGSIGNAL_DECLARE(Name, 4, R, A1, A2, A3, A4, i32x)
// No position is left to fill, so this form only inserts the count. It still has to exist, because
// the list of five-argument entries looks for a macro with the suffix _5 like the other lists do
// for theirs.
#define REGSIGNAL_DECLARE_5(Name, R, A1, A2, A3, A4, A5) REGSIGNAL_DECLARE(Name, 5, R, A1, A2, A3, A4, A5)

// Declares the four identifiers of all 159 entries. GetCurrentYear, for example, gets
// RegSignal_GetCurrentYear_Signal, RegSignal_GetCurrentYear_Slot, RegSignal_GetCurrentYear_iArity
// with the value 0, and the function RegSignal_GetCurrentYear(). No semicolon follows, as each
// expansion ends its own declarations. The constants are constexpr and so private to each source
// file, which lets many files include this header; the accessors are only declared here and have
// their one definition in RegSignal.cpp. A name must be unique across all lists, the mixed group
// included, because a second entry would define its constant twice and stop the build.
REGSIGNAL_FOR_EACH(REGSIGNAL_DECLARE)

// The slot type a provider declares for a name.
#define RegSlot(Name) RegSignal_##Name##_Slot

template <i32x iEntryArity, i32x iFiredArity>
constexpr i32x RegSignal_fn_iCheckArity()
{
    // Both counts are template arguments, so the comparison happens when a RegFire macro
    // instantiates the function and needs no test at run time. RegFire2(SetNewsTeam, iNews, iTeam)
    // instantiates it with 2 and 2 and compiles; RegFire1 on the same name gives 2 and 1 and stops
    // here. The check is needed because the signal type always has five argument positions and
    // cannot show how many of them are real. The function returns a value only so that its call
    // can stand as an operand in the firing expression.
    static_assert(iEntryArity == iFiredArity, "registry name fired with another number of arguments than its entry");
    return 0;
}

// Firing by name; a name fired with another number of arguments than its entry does not compile.
#define RegFire0(Name) (RegSignal_fn_iCheckArity<RegSignal_##Name##_iArity, 0>(), RegSignal_##Name()->Fire0())
// The comma operator runs the check, drops its 0 and leaves the result of Fire1 as the value of
// the whole expression, so RegFire1(ReadOption, iOption) is an f32x. The outer parentheses let it
// stand inside a larger expression or as one argument of a call without its comma being taken for
// a separator. A result of 0 does not tell a caller whether a provider answered 0 or none is
// connected, and for entries that return a pointer, such as GetLocalizedKey or GetRoster2, the
// result must be tested for null before use.
#define RegFire1(Name, a) (RegSignal_fn_iCheckArity<RegSignal_##Name##_iArity, 1>(), RegSignal_##Name()->Fire1(a))
// Each argument appears once in the expansion, so an expression with a side effect, such as a
// counter that is increased, takes effect once per call. The language does not fix whether a or b
// is evaluated first, so the two must not depend on each other. They are evaluated before Fire2 is
// entered, whether or not a provider is connected.
#define RegFire2(Name, a, b) (RegSignal_fn_iCheckArity<RegSignal_##Name##_iArity, 2>(), RegSignal_##Name()->Fire2((a), (b)))
// The check compares only the number of arguments. Entries such as GetDateFromDayAndMonthAndYear
// take three i32x, and two of them given in the wrong order still compile, so compare the call
// with what the provider's function expects in each position.
#define RegFire3(Name, a, b, c) (RegSignal_fn_iCheckArity<RegSignal_##Name##_iArity, 3>(), RegSignal_##Name()->Fire3((a), (b), (c)))
// TakeFirstCyclistScreenShot shows a mixed call: three f32x values and then a text. The entry's
// type passes the text as a bare pointer, so the characters must stay valid at least until the
// call returns. A buffer from fn_szFormat meets this as long as fewer than 16 further formatting
// calls happen in the meantime.
#define RegFire4(Name, a, b, c, d)                                                                                               \
    (RegSignal_fn_iCheckArity<RegSignal_##Name##_iArity, 4>(), RegSignal_##Name()->Fire4((a), (b), (c), (d)))
// The result type comes from the entry, not from the macro: GetRendement answers an f32x,
// TaskProgress and SendEvent an i32x. Firing GetRendement with RegFire4 because one argument was
// forgotten is stopped by the check with the counts 5 and 4. An argument that itself contains a
// comma outside parentheses would be split by the preprocessor and has to be wrapped in
// parentheses.
#define RegFire5(Name, a, b, c, d, e)                                                                                            \
    (RegSignal_fn_iCheckArity<RegSignal_##Name##_iArity, 5>(), RegSignal_##Name()->Fire5((a), (b), (c), (d), (e)))

// Number of entries the registry builds, and the name of entry i in build order (tests, traces).
i32x RegSignal_fn_iGetNumEntries();
// Valid indexes run from 0 to RegSignal_fn_iGetNumEntries() - 1, and anything outside gives null
// instead of a name. With the present lists, 0 is PushOptions, 28 is ReadOption and 158 is
// TweakProperties, while -1 and 159 give null. The count and the names both come from one array
// made from the same lists, so they follow a change of the lists by themselves. An index is no
// lasting identifier, though, since an inserted entry shifts the later ones; keep the name
// instead. The returned text is a string literal that lives as long as the program and must not be
// freed.
const char *RegSignal_fn_szGetEntryName(i32x _iIndex);
