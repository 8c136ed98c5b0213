// The option loop of the game program's command line.
#include "app/Zvm_CommandLine.h"
#include "app/Zvm_Globals.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "data/String_tool.h"
#include "platform/Plat_Socket.h"
#include <climits>
#include <cstring>

namespace
{
// Turns the command line into start settings and program-wide switches. Zvm_fn_vReadCommandLine
// walks the tokens from left to right, compares each with the known names and lets an option that
// takes a value consume the token after it. Texts go through fn_vCopyValue, which fits them to
// their field, and the player count through fn_iReadDecimal. A repeated option overwrites what the
// earlier one stored. The names in this table serve lookup by index; the reading loop compares
// with its own literals, so a new option has to be added in both places.
const char *const s_a_szOptions[ZVM_C_iNumOptions] = {
    "-host",           "-join",        "-login",      "-key",         "-ladder",           "-max_players",   "-forcecompile",
    "-disablecompile", "-debugcompile", "-windowed",   "-mute",        "-nojournal",        "-gamename",      "-laddersaison",
    "-launchdebugrace", "-nopub",      "-massivead",  "-onetexturepercyclist", "-usexml",   "-lisere",        "-dossard",
    "-testmaillot",    "-minirace",    "-displaydebugpanels", "-english", "-loadsave",     "-flush"};

// Copies a value into its fixed field; a longer value is cut and said so.
void fn_vCopyValue(char *_szField, size_t _uiSize, const char *_szValue, const char *_szOption)
{
    const size_t uiLength = std::strlen(_szValue);
    if (uiLength >= _uiSize)
        Log::m_fn_poPrintLine("Command line: the value of %s is longer than %d characters and is cut", _szOption, i32x(_uiSize - 1));
    const size_t uiCopy = uiLength < _uiSize ? uiLength : _uiSize - 1;
    std::memcpy(_szField, _szValue, uiCopy);
    _szField[uiCopy] = 0;
}

// A decimal integer as the C library reads one (leading blanks, a sign, digits up to the first
// other character), held within the int range instead of overflowing.
i32x fn_iReadDecimal(const char *_szText)
{
    while (*_szText == ' ' || *_szText == '\t')
        _szText++;
    bool bNegative = false;
    if (*_szText == '-' || *_szText == '+')
        bNegative = *_szText++ == '-';
    i64x llValue = 0;
    for (; *_szText >= '0' && *_szText <= '9'; _szText++)
    {
        llValue = llValue * 10 + (*_szText - '0');
        // The limit is one above INT_MAX so that the lowest int, -2147483648, can still be formed.
        // Clamping after each digit keeps the next multiplication far inside 64 bits, however long
        // the text: "99999999999" ends as 2147483647 and "-99999999999" as -2147483648.
        if (llValue > i64x(INT_MAX) + 1)
            llValue = i64x(INT_MAX) + 1;
    }
    if (bNegative)
        llValue = -llValue;
    if (llValue > INT_MAX)
        llValue = INT_MAX;
    return i32x(llValue);
}
} // namespace

// An index outside 0 to 26 gives null, so a caller can loop until null.
const char *Zvm_fn_szGetOptionName(i32x _iIndex)
{
    return _iIndex >= 0 && _iIndex < ZVM_C_iNumOptions ? s_a_szOptions[_iIndex] : nullptr;
}

// Writes the same field as "-login", so it has to run before the command line is read or it would
// replace the player's choice.
void Zvm_fn_vDefaultLogin(Zvm_SStartSettings &_roSettings)
{
    char a256_cHost[256] = "";
    if (!Plat_fn_bGetHostName(a256_cHost, i32x(sizeof(a256_cHost))))
        a256_cHost[0] = 0;
    // Ends the text even if the host name filled the whole buffer. The login field is smaller, so
    // the copy keeps at most 127 characters.
    a256_cHost[sizeof(a256_cHost) - 1] = 0;
    fn_vCopyValue(_roSettings.m_a128_cLogin, sizeof(_roSettings.m_a128_cLogin), a256_cHost, "the host name");
}

void Zvm_fn_vReadCommandLine(const char *_szCommandLine, Zvm_SStartSettings &_roSettings)
{
    if (!_szCommandLine)
        return;
    String_CArgs oArgs;
    oArgs.m_fn_vParse(_szCommandLine);
    const i32x iArgc = oArgs.m_fn_iGetArgc();
    // Starts at token 0: the first token is read as an option like the others. The index also
    // moves inside the body when a value is consumed.
    for (i32x i = 0; i < iArgc; i++)
    {
        const char *szOption = oArgs.m_fn_szGetArg(i);
        // The value of an option that takes one; null when the option is the last token.
        auto fn_szValue = [&]() -> const char * { return i + 1 < iArgc ? oArgs.m_fn_szGetArg(++i) : nullptr; };
        // The whole token must match, case included: "-Host" or "-hosts" is not "-host".
        auto fn_bIs = [&](const char *_szName) { return std::strcmp(szOption, _szName) == 0; };
        if (fn_bIs("-host"))
            _roSettings.m_iNetwork = 1;
        else if (fn_bIs("-join"))
        {
            // Joining is also a network game but clears the host flag, which starts at 1. "-host"
            // does not set that flag again, so with both options given the result is a join in
            // either order.
            _roSettings.m_iNetwork = 1;
            _roSettings.m_iHost = 0;
            // The next token is taken whatever it looks like, even if it is an option name.
            // Without one the default address stays.
            if (const char *szValue = fn_szValue())
                fn_vCopyValue(_roSettings.m_a104_cJoinAddress, sizeof(_roSettings.m_a104_cJoinAddress), szValue, szOption);
        }
        else if (fn_bIs("-login"))
        {
            if (const char *szValue = fn_szValue())
                fn_vCopyValue(_roSettings.m_a128_cLogin, sizeof(_roSettings.m_a128_cLogin), szValue, szOption);
        }
        else if (fn_bIs("-key"))
        {
            // The flag is set even when no key text follows, so it tells "option given" and not
            // "key present".
            _roSettings.m_iGameKeyGiven = 1;
            if (const char *szValue = fn_szValue())
                fn_vCopyValue(_roSettings.m_a32_cGameKey, sizeof(_roSettings.m_a32_cGameKey), szValue, szOption);
        }
        else if (fn_bIs("-ladder"))
            _roSettings.m_iLadder = 1;
        else if (fn_bIs("-max_players"))
        {
            if (const char *szValue = fn_szValue())
            {
                // Digits stop at the first other character, and a value with none reads as 0,
                // below the minimum of 2 checked next.
                const i32x iNumMaxPlayer = fn_iReadDecimal(szValue);
                ZV_ASSERT(iNumMaxPlayer>=2, "iNumMaxPlayer Must be >= 2");
                _roSettings.m_iMaxPlayers = iNumMaxPlayer;
            }
        }
        else if (fn_bIs("-forcecompile"))
            _roSettings.m_iForceCompile = 1;
        else if (fn_bIs("-disablecompile"))
            _roSettings.m_iForceCompile = 0;
        else if (fn_bIs("-debugcompile"))
            _roSettings.m_iDebugCompile = 1;
        else if (fn_bIs("-mute"))
            _roSettings.m_iMute = 1;
        else if (fn_bIs("-nojournal"))
            g_bNoJournal = 1;
        else if (fn_bIs("-gamename"))
        {
            if (const char *szValue = fn_szValue())
                fn_vCopyValue(_roSettings.m_a1024_cGameName, sizeof(_roSettings.m_a1024_cGameName), szValue, szOption);
        }
        else if (fn_bIs("-laddersaison"))
        {
            // Shares the game name field with "-gamename"; when both are given the later one wins.
            g_bLadderSeason = 1;
            if (const char *szValue = fn_szValue())
                fn_vCopyValue(_roSettings.m_a1024_cGameName, sizeof(_roSettings.m_a1024_cGameName), szValue, szOption);
        }
        else if (fn_bIs("-launchdebugrace"))
            g_bLaunchDebugRace = 1;
        else if (fn_bIs("-massivead"))
            g_bAdVerbose = 1;
        else if (fn_bIs("-onetexturepercyclist"))
            g_bSharedTeamTextures = 0;
        else if (fn_bIs("-usexml"))
            g_bUseXml = 1;
        else if (fn_bIs("-testmaillot"))
            g_bTestJersey = 1;
        else if (fn_bIs("-minirace"))
            g_bMiniRace = 1;
        else if (fn_bIs("-displaydebugpanels"))
        {
            // The option alone turns the panels on.
            g_bDisplayDebugPanels = 1;
            if (i + 1 < iArgc)
            {
                // The next token is only looked at here and is consumed when it is exactly "on" or
                // "off". In "-displaydebugpanels -mute" the panels are on and "-mute" is read in
                // the next turn.
                const char *szNext = oArgs.m_fn_szGetArg(i + 1);
                if (std::strcmp(szNext, "on") == 0)
                    i++;
                else if (std::strcmp(szNext, "off") == 0)
                {
                    g_bDisplayDebugPanels = 0;
                    i++;
                }
            }
        }
        else if (fn_bIs("-english"))
            _roSettings.m_iEnglish = 1;
        else if (fn_bIs("-loadsave"))
        {
            // The switch is set even without a name; the saved game field then keeps what it held.
            g_bLoadSave = 1;
            if (const char *szValue = fn_szValue())
                fn_vCopyValue(_roSettings.m_a1024_cSavedGame, sizeof(_roSettings.m_a1024_cSavedGame), szValue, szOption);
        }
        else if (fn_bIs("-flush"))
            _roSettings.m_iFlush = 1;
        // "-windowed", "-nopub", "-lisere", "-dossard" and every other token: nothing.
    }
}
