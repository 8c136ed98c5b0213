// The race server's script library: the eight natives and their binding on the script parser.
#include "inraceserver/IRS2_Library.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "inraceserver/IRS2_Race_Abstract.h"
#include "net/Net_Argument.h"
#include "virtualmachine/VM_NativeArgs.h"
#include "virtualmachine/VM_Parser.h"
#include <cmath>
#include <cstring>

namespace
{
// The owner pointer must be the library itself, as the constructor and m_fn_bCall pass it: the
// cast from void checks nothing. Null comes back without a library, an owner or a race, and the
// natives then return early.
IRS2_CAbstractRace *fn_poRace(void *_pOwner)
{
    const IRS2_Library *poLibrary = static_cast<const IRS2_Library *>(_pOwner);
    return poLibrary ? poLibrary->m_fn_poGetRace() : nullptr;
}

// A null result means the caller wants no answer. The assert expects a result that is still
// untyped or already an integer.
void fn_vSetIntResult(Net_CArgument *_poResult, i32x _iValue)
{
    if (!_poResult)
        return;
    ZV_ASSERT(_poResult->GetType() == Net_CArgument::eNoType || _poResult->GetType() == Net_CArgument::i32t, "type change ?");
    _poResult->Set_i32Value(_iValue);
}

// "RemoveClient", "StartClient", "AIBreak", "AIWithdrawal" and "AIAllWithdrawal".
VM_NATIVE(IRS2_fn_iNothing)
{
    (void)_pOwner, (void)_poMemory, (void)_uiNumArgs, (void)_poArgs, (void)_poResult;
    return 0;
}

// Arguments in order: team, rider mask, button, state, index, value. Bit i of the mask addresses
// the team's rider i, so mask 5 orders riders 0 and 2. An unknown team still answers 0; without a
// race or team manager the result is left unwritten.
VM_NATIVE(IRS2_fn_iIndividualOrder)
{
    (void)_poMemory;
    IRS2_CAbstractRace *poRace = fn_poRace(_pOwner);
    if (!poRace || !poRace->m_fn_poGetTeamManager())
        return 0;
    const VM_SNativeArgs oArgs{_uiNumArgs, _poArgs};
    const i32x iTeam = oArgs.I(0);
    const ui32x uiMask = ui32x(oArgs.I(1));
    const i32x iButton = oArgs.I(2), iState = oArgs.I(3), iIndex = oArgs.I(4);
    const f32x fValue = oArgs.F(5);
    IRS2_CTeamManager *poTeams = poRace->m_fn_poGetTeamManager();
    // The asserts count every team, the lookup below only the valid ones: an index between the two
    // counts passes here and is then logged and ignored.
    ZV_ASSERT(iTeam >= 0, "Bad parameter.");
    ZV_ASSERT(iTeam < poTeams->m_fn_iGetNumTeam(), "Bad parameter.");
    // Indexes name valid teams; one from the number of valid teams up names nobody.
    IRS2_CTeam *poTeam = iTeam >= 0 && iTeam < poTeams->m_fn_iGetNumValidTeam() ? poTeams->m_fn_poGetValidTeam(iTeam) : nullptr;
    if (!poTeam)
        Log::m_fn_poPrint("[server] IndividualOrder: no team %d among the %d of the race, order ignored\n", iTeam,
                          poTeams->m_fn_iGetNumValidTeam());
    // The mask has 32 bits, and shifting 1u by 32 or more is undefined, hence the bound. A null
    // team ends the loop at once.
    for (i32x i = 0; poTeam && i < poTeam->m_fn_iGetNumCyclists() && i < 32; ++i)
    {
        if (!(uiMask & (1u << i)))
            continue;
        if (IRS2_CAbstractCyclist *poCyclist = poTeam->m_fn_poGetCyclist(i))
            poCyclist->m_fn_roGetOrderInterface().m_fn_vGiveOrder(iButton, iState, iIndex, fValue);
    }
    fn_vSetIntResult(_poResult, 0);
    return 0;
}

VM_NATIVE(IRS2_fn_iAIFall)
{
    (void)_poMemory, (void)_uiNumArgs, (void)_poArgs;
    if (!fn_poRace(_pOwner))
        return 0;
    fn_vSetIntResult(_poResult, 0);
    return 0;
}

// The result is never written, whether the speed is taken or refused.
VM_NATIVE(IRS2_fn_iSetRaceSpeed)
{
    (void)_poMemory, (void)_poResult;
    IRS2_CAbstractRace *poRace = fn_poRace(_pOwner);
    if (!poRace)
        return 0;
    const f32x fSpeed = VM_SNativeArgs{_uiNumArgs, _poArgs}.F(0);
    // Cut to tenths towards zero: 1.27 becomes 1.2 and 0.05 becomes 0. A speed of -0.04 becomes
    // -0, which is not below 0, so the sign test below reads the speed as given.
    const f32x fTruncated = std::trunc(fSpeed * 10.0f) * 0.1f;
    // A negative speed would run the race backwards and a non-finite one (or one whose tenths
    // overflow) poisons every position: both are refused and the speed kept. 0 stays allowed
    // (the race stands still).
    if (!std::isfinite(fTruncated) || fSpeed < 0.0f)
    {
        Log::m_fn_poPrint("[server] SetRaceSpeed: speed %g refused, race speed stays %g\n", double(fSpeed),
                          double(poRace->m_fn_fGetRaceSpeed()));
        return 0;
    }
    poRace->m_fn_vSetRaceSpeed(fTruncated);
    return 0;
}

struct SNative
{
    const char *m_szName;
    VM_CExternalCallback m_pfnCallback;
};
// The order here is both the binding order and the index of s_fn_szGetFunctionName.
const SNative s_a8_oNatives[] = {
    {"RemoveClient", &IRS2_fn_iNothing},       {"StartClient", &IRS2_fn_iNothing},
    {"IndividualOrder", &IRS2_fn_iIndividualOrder}, {"AIBreak", &IRS2_fn_iNothing},
    {"AIWithdrawal", &IRS2_fn_iNothing},       {"AIAllWithdrawal", &IRS2_fn_iNothing},
    {"AIFall", &IRS2_fn_iAIFall},              {"SetRaceSpeed", &IRS2_fn_iSetRaceSpeed}};
static_assert(sizeof(s_a8_oNatives) / sizeof(s_a8_oNatives[0]) == 8, "the library binds 8 functions");
} // namespace

// The library gives its own address as the callbacks' owner, so it has to stay in place while the
// parser can call them. Until m_fn_vSetOwner is called they find no race.
IRS2_Library::IRS2_Library(VM_CParser *_poParser) : m_poOwner(nullptr)
{
    if (!_poParser)
        return;
    for (const SNative &ro : s_a8_oNatives)
        _poParser->m_fn_bLinkExternalFunction(this, ro.m_szName, ro.m_pfnCallback);
}

// Asked of the owner at each call and not kept, so a race that is replaced or ended is noticed by
// the next native.
IRS2_CAbstractRace *IRS2_Library::m_fn_poGetRace() const
{
    return m_poOwner ? m_poOwner->m_fn_poGetInRaceServer() : nullptr;
}

i32x IRS2_Library::s_fn_iGetNumFunctions()
{
    return i32x(sizeof(s_a8_oNatives) / sizeof(s_a8_oNatives[0]));
}

const char *IRS2_Library::s_fn_szGetFunctionName(i32x _iIndex)
{
    return _iIndex >= 0 && _iIndex < s_fn_iGetNumFunctions() ? s_a8_oNatives[_iIndex].m_szName : nullptr;
}

// True says only that the name is bound, not that the order had an effect. The natives get no
// script memory, which none of them reads.
bool IRS2_Library::m_fn_bCall(const char *_szName, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    for (const SNative &ro : s_a8_oNatives)
        if (_szName && std::strcmp(ro.m_szName, _szName) == 0)
        {
            ro.m_pfnCallback(this, nullptr, _uiNumArgs, _poArgs, _poResult);
            return true;
        }
    return false;
}
