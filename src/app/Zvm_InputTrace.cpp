// The input traces: the reader of their text and the player that posts them to the game's
// window, one frame at a time.
#include "app/Zvm_InputTrace.h"
#include "app/Velkrast.h"
#include "basic/Log.h"
#include "platform/Plat_Path.h"
#include "platform/win/Win_Test.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace
{
// Limit on both signs, in reference units: a trace may point outside the 1024 x 768 area, also to
// negative positions.
constexpr i32x s_iMaxCoordinate = 4096;
// Caps a wait and the frame limit of a state line, which keeps the player's frame counter far
// below the overflow of i32x.
constexpr i32x s_iMaxFrames = 1000000;

// A whole decimal number within [_iMin, _iMax].
bool fn_bNumber(const std::string &_roWord, i32x _iMin, i32x _iMax, i32x &_riValue)
{
    // The length counts a sign and leading zeros, so "00000000005" (11 characters) is refused
    // although 5 may be in range.
    if (_roWord.empty() || _roWord.size() > 10)
        return false;
    char *pEnd = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would reject a good number.
    errno = 0;
    const long lValue = std::strtol(_roWord.c_str(), &pEnd, 10);
    // A pEnd that stops before the terminator refuses "12x" and "abc". _riValue is written only
    // after all the checks, so a refused word leaves it alone.
    if (errno != 0 || !pEnd || *pEnd != 0 || lValue < _iMin || lValue > _iMax)
        return false;
    _riValue = i32x(lValue);
    return true;
}

// A word of the trace language with the fewest and most numbers that may follow it.
struct SCommand
{
    const char *m_szName;
    i32x m_iMinArgs, m_iMaxArgs;
};
// A name added here also needs its own branch where the parser builds the steps, since the last
// else there makes a key step. More than two numbers would not fit the parser's a2_i.
const SCommand s_a5_oCommands[] = {{"wait", 1, 1}, {"state", 1, 2}, {"move", 2, 2}, {"click", 2, 2}, {"key", 1, 1}};

// The game object seen through the window layer.
class CGameTarget : public Zvm_IInputTarget
{
public:
    // The game is looked up at each call because it may not exist yet. The -1 cannot satisfy a
    // state line, whose numbers start at 0.
    i32x m_fn_iGetState() override
    {
        CVelkrast *poGame = CVelkrast::s_fn_poPeekInstance();
        return poGame ? poGame->m_fn_iGetState() : -1;
    }
    void m_fn_vToPixels(i32x _iX, i32x _iY, f32x &_rfX, f32x &_rfY) override
    {
        CVelkrast *poGame = CVelkrast::s_fn_poPeekInstance();
        // Without a usable size the scale is 1 and reference units pass through unchanged. In a
        // 1280 x 960 window, 512,384 becomes 512 * 1280 / 1024 = 640 and 384 * 960 / 768 = 480.
        const i32x iWidth = poGame && poGame->GetWindowWidth() > 0 ? poGame->GetWindowWidth() : 1024;
        const i32x iHeight = poGame && poGame->GetWindowHeight() > 0 ? poGame->GetWindowHeight() : 768;
        _rfX = f32x(_iX) * f32x(iWidth) / 1024.0f;
        _rfY = f32x(_iY) * f32x(iHeight) / 768.0f;
    }
    void m_fn_vMoveCursor(f32x _fX, f32x _fY) override
    {
        CVelkrast *poGame = CVelkrast::s_fn_poPeekInstance();
        if (!poGame)
            return;
        POINT oPoint{i32x(_fX), i32x(_fY)};
        HWND hRender = poGame->GetRenderWindowHandle() ? poGame->GetRenderWindowHandle() : poGame->GetWindowHandle();
        // Converts oPoint in place, since SetCursorPos wants screen coordinates. WM_MOUSEMOVE
        // carries client coordinates, so the message below starts again from _fX and _fY.
        ClientToScreen(hRender, &oPoint);
        SetCursorPos(oPoint.x, oPoint.y);
        PostMessage(poGame->GetWindowHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(i32x(_fX), i32x(_fY)));
    }
    void m_fn_vPressLeft() override
    {
        // Only the window is passed, no position: where the click belongs is settled by the Move
        // step played before it.
        if (CVelkrast *poGame = CVelkrast::s_fn_poPeekInstance())
            Win_fn_vPostClick(poGame->GetWindowHandle());
    }
    void m_fn_vPressKey(i32x _iVirtualKey) override
    {
        if (CVelkrast *poGame = CVelkrast::s_fn_poPeekInstance())
            Win_fn_vPostKey(poGame->GetWindowHandle(), _iVirtualKey);
    }
    // WM_QUIT goes to the queue of the calling thread, so this has to run on the thread that pumps
    // the messages.
    void m_fn_vQuit() override { PostQuitMessage(1); }
};
} // namespace

// Takes the text line by line: cuts the comment, splits the words, checks count and ranges against
// the command, then appends the steps. Text without commands succeeds with no steps; a failure
// leaves none.
bool Zvm_fn_bParseInputTrace(const std::string &_roText, std::vector<Zvm_SInputStep> &_roSteps, std::string &_roError)
{
    _roSteps.clear();
    std::istringstream oLines(_roText);
    std::string oLine;
    i32x iLine = 0;
    while (std::getline(oLines, oLine))
    {
        // Counted before blank lines are skipped, so the reports match the numbering of the file.
        iLine++;
        const size_t uiHash = oLine.find('#');
        if (uiHash != std::string::npos)
            oLine.resize(uiHash);
        std::istringstream oWords(oLine);
        std::vector<std::string> oWord;
        // Eight words are enough to see that a line has too many numbers, so a very long line is
        // still refused without being stored whole.
        for (std::string o; oWords >> o && oWord.size() < 8;)
            oWord.push_back(o);
        if (oWord.empty())
            continue;
        const SCommand *poCommand = nullptr;
        for (const SCommand &ro : s_a5_oCommands)
            if (oWord[0] == ro.m_szName)
                poCommand = &ro;
        const auto fn_bFail = [&](const std::string &_roWhat) {
            _roError = std::string("line ") + std::to_string(iLine) + ": " + _roWhat;
            _roSteps.clear();
            return false;
        };
        if (!poCommand)
            return fn_bFail(std::string("unknown command '") + oWord[0].substr(0, 32) + "'");
        const i32x iArgs = i32x(oWord.size()) - 1;
        if (iArgs < poCommand->m_iMinArgs || iArgs > poCommand->m_iMaxArgs)
            return fn_bFail(std::string(poCommand->m_szName) + " takes " + std::to_string(poCommand->m_iMinArgs) +
                            (poCommand->m_iMaxArgs > poCommand->m_iMinArgs ? " or " + std::to_string(poCommand->m_iMaxArgs) : "") +
                            " numbers");
        i32x a2_i[2] = {0, 0};
        const std::string oName = poCommand->m_szName;
        for (i32x i = 0; i < iArgs; i++)
        {
            // The default range serves wait and the second number of state; the branches below
            // narrow or move it for the others.
            i32x iMin = 0, iMax = s_iMaxFrames;
            if (oName == "move" || oName == "click")
                iMin = -s_iMaxCoordinate, iMax = s_iMaxCoordinate;
            else if (oName == "key")
                iMin = 1, iMax = 255;
            else if (oName == "state" && i == 0)
                iMax = 1000;
            if (!fn_bNumber(oWord[size_t(i) + 1], iMin, iMax, a2_i[i]))
                return fn_bFail(std::string("'") + oWord[size_t(i) + 1].substr(0, 32) + "' is not a number from " + std::to_string(iMin) + " to " +
                                std::to_string(iMax));
        }
        if (oName == "wait")
            _roSteps.push_back({Zvm_EInputStep::Wait, a2_i[0], 0, iLine});
        else if (oName == "state")
            _roSteps.push_back({Zvm_EInputStep::State, a2_i[0], iArgs > 1 ? a2_i[1] : ZVM_C_iDefaultStateFrames, iLine});
        else if (oName == "move")
            _roSteps.push_back({Zvm_EInputStep::Move, a2_i[0], a2_i[1], iLine});
        else if (oName == "click")
        {
            // The player finishes at most one step per frame, so two steps put a pass of the main
            // loop between the move and the press.
            _roSteps.push_back({Zvm_EInputStep::Move, a2_i[0], a2_i[1], iLine});
            _roSteps.push_back({Zvm_EInputStep::Press, 0, 0, iLine});
        }
        else
            _roSteps.push_back({Zvm_EInputStep::Key, a2_i[0], 0, iLine});
    }
    return true;
}

bool Zvm_fn_bReadInputTrace(const char *_szPath, std::vector<Zvm_SInputStep> &_roSteps, std::string &_roError)
{
    FILE *pfFile = _szPath ? Plat_fn_pfOpen(_szPath, "rb") : nullptr;
    if (!pfFile)
    {
        _roError = std::string("cannot read ") + (_szPath ? _szPath : "(none)");
        return false;
    }
    std::string oText;
    char a4096_c[4096];
    size_t uiRead;
    // Stops once the limit is passed, so an oversized file costs at most the limit plus one
    // 4096-byte block. A file of exactly the limit is accepted.
    while ((uiRead = std::fread(a4096_c, 1, sizeof(a4096_c), pfFile)) > 0 && oText.size() <= ZVM_C_uiMaxInputTraceSize)
        oText.append(a4096_c, uiRead);
    std::fclose(pfFile);
    if (oText.size() > ZVM_C_uiMaxInputTraceSize)
    {
        _roError = std::string(_szPath) + " is larger than an input trace may be";
        return false;
    }
    return Zvm_fn_bParseInputTrace(oText, _roSteps, _roError);
}

std::unique_ptr<Zvm_IInputTarget> Zvm_fn_poCreateGameInputTarget() { return std::make_unique<CGameTarget>(); }

// A target passed in stays the caller's and must outlive the player; with null the player creates
// and owns one that talks to the game.
Zvm_CInputTracePlayer::Zvm_CInputTracePlayer(std::vector<Zvm_SInputStep> _oSteps, Zvm_IInputTarget *_poTarget)
    : m_oSteps(std::move(_oSteps)), m_poTarget(_poTarget), m_uiNext(0), m_iStepFrames(0), m_iFrames(0), m_bFailed(false)
{
    if (!m_poTarget)
    {
        m_poOwnTarget = Zvm_fn_poCreateGameInputTarget();
        m_poTarget = m_poOwnTarget.get();
    }
    m_oSlotLoop.Bind0(this, &Zvm_CInputTracePlayer::m_fn_iFrame, "Loop");
    RegSignal_Loop()->Connect(&m_oSlotLoop, true);
}

Zvm_CInputTracePlayer::~Zvm_CInputTracePlayer() = default;

void Zvm_CInputTracePlayer::m_fn_vFail(const std::string &_roText)
{
    // The first failure is the one kept and reported, and the quit is requested once.
    if (m_bFailed)
        return;
    m_bFailed = true;
    m_oFailure = _roText;
    Log::m_fn_poPrintLine("[trace] %s", _roText.c_str());
    std::fprintf(stderr, "zvm2005: input trace: %s\n", _roText.c_str());
    m_poTarget->m_fn_vQuit();
}

// Plays the current step and moves on when it is done, so a call completes one step at most.
i32x Zvm_CInputTracePlayer::m_fn_iFrame()
{
    m_iFrames++;
    if (m_bFailed)
        return 0;
    if (m_uiNext >= m_oSteps.size())
    {
        // The counter was zeroed when the last step finished, so it now measures the time since
        // then. This failure can occur with m_fn_bFinished true, so success needs m_fn_bFailed
        // checked too.
        if (++m_iStepFrames > s_iFramesAfterEnd)
            m_fn_vFail("the game did not end after the last step");
        return 0;
    }
    const Zvm_SInputStep &roStep = m_oSteps[m_uiNext];
    bool bDone = true;
    switch (roStep.m_eKind)
    {
    case Zvm_EInputStep::Wait:
        // "wait 30" holds for 30 calls and finishes on the 31st; "wait 0" still takes one call.
        bDone = ++m_iStepFrames > roStep.m_iA;
        break;
    case Zvm_EInputStep::State:
        if (m_poTarget->m_fn_iGetState() != roStep.m_iA)
        {
            bDone = false;
            // With a limit of 2000 the 2001st call without a match fails. The step stays current,
            // so m_fn_bFinished remains false.
            if (++m_iStepFrames > roStep.m_iB)
                m_fn_vFail(std::string("line ") + std::to_string(roStep.m_iLine) + ": state " + std::to_string(roStep.m_iA) + " not reached after " +
                           std::to_string(roStep.m_iB) + " frames (state " + std::to_string(m_poTarget->m_fn_iGetState()) + ")");
        }
        break;
    case Zvm_EInputStep::Move:
    {
        f32x fX = 0.0f, fY = 0.0f;
        // Scaled when played, not when parsed, so the window size of this frame counts.
        m_poTarget->m_fn_vToPixels(roStep.m_iA, roStep.m_iB, fX, fY);
        m_poTarget->m_fn_vMoveCursor(fX, fY);
        break;
    }
    case Zvm_EInputStep::Press:
        m_poTarget->m_fn_vPressLeft();
        break;
    case Zvm_EInputStep::Key:
        m_poTarget->m_fn_vPressKey(roStep.m_iA);
        break;
    }
    if (bDone)
    {
        m_uiNext++;
        // Wait, state and the time after the end share this counter, so each has to begin at zero.
        m_iStepFrames = 0;
    }
    return 0;
}
