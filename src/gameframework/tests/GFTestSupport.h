// Shared by the game framework's tests: a clean desktop with the application's window class,
// a scripted clock in seconds, and recorders that log what a signal fires with.
#pragma once
#include "gameframework/GFWindow.h"
#include "gameframework/GFResource.h"
#include "platform/Plat_Clock.h"
#include "platform/win/Win_Test.h"
#include "engine/system/NiSystem.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

inline GFWindow *&GFTest_rpoWindow()
{
    static GFWindow *s_poWindow = nullptr;
    return s_poWindow;
}

// The application's window procedure: what the game does before the framework, here nothing.
inline LRESULT GFTest_lAppProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    return GFWindow::WndProc(GFTest_rpoWindow(), _hWnd, _uiMsg, _wParam, _lParam);
}

class GFDesktopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Win_fn_vReset();
        WNDCLASSEX oClass = {};
        oClass.cbSize = sizeof(oClass);
        oClass.lpfnWndProc = &GFTest_lAppProc;
        oClass.lpszClassName = GFWindow::GetClassName();
        RegisterClassEx(&oClass);
    }
    void TearDown() override
    {
        GFTest_rpoWindow() = nullptr;
        Win_fn_vReset();
        UnregisterClass(GFWindow::GetClassName(), nullptr);
        GFResource_fn_vUninstall();
        Plat_fn_vEndPerformanceCounterScript();
    }
};

// The clock reads these seconds in order (microsecond counter); the first is taken here, as the
// engine clock's origin, so the frames read the rest.
inline void GFTest_vScriptSeconds(std::vector<double> _oSeconds)
{
    std::vector<i64x> oReadings;
    oReadings.push_back(0);
    for (double dSeconds : _oSeconds)
        oReadings.push_back(i64x(dSeconds * 1000000.0 + 0.5));
    Plat_fn_vScriptPerformanceCounter(oReadings.data(), ui32x(oReadings.size()), 1000000);
    NiGetCurrentTimeInSec();
}

template <class TSignal>
struct GFTest_SSlotOf;
template <class R, class... A>
struct GFTest_SSlotOf<Signal<R, A...>>
{
    using Type = Slot<R, A...>;
};

inline std::string GFTest_oText(i32x _iValue) { return std::to_string(_iValue); }
inline std::string GFTest_oText(f32x _fValue)
{
    char a_cText[32];
    std::snprintf(a_cText, sizeof(a_cText), "%g", double(_fValue));
    return a_cText;
}
inline std::string GFTest_oText(const char *_szValue) { return _szValue ? _szValue : "(null)"; }
inline std::string GFTest_oText(void *_pValue) { return _pValue ? "ptr" : "null"; }
inline std::string GFTest_oText(f32x *_pValue) { return _pValue ? "ptr" : "null"; }

// Logs "<name> <args...>" each time its signal fires, answering _iAnswer.
template <class TSignal, class... TArgs>
class GFTest_CRecorder
{
public:
    GFTest_CRecorder(TSignal *_poSignal, std::string _oName, std::vector<std::string> &_roLog, i32x _iAnswer = 0)
        : m_oName(std::move(_oName)), m_roLog(_roLog), m_iAnswer(_iAnswer)
    {
        constexpr size_t N = sizeof...(TArgs);
        if constexpr (N == 0)
            m_oSlot.Bind0(this, &GFTest_CRecorder::m_fn_iRecord, "Recorder");
        else if constexpr (N == 1)
            m_oSlot.Bind1(this, &GFTest_CRecorder::m_fn_iRecord, "Recorder");
        else if constexpr (N == 2)
            m_oSlot.Bind2(this, &GFTest_CRecorder::m_fn_iRecord, "Recorder");
        else
            m_oSlot.Bind3(this, &GFTest_CRecorder::m_fn_iRecord, "Recorder");
        _poSignal->Connect(&m_oSlot, true);
    }
    i32x m_fn_iRecord(TArgs... _a)
    {
        std::string oLine = m_oName;
        ((oLine.append(1, ' ').append(GFTest_oText(_a))), ...);
        m_roLog.push_back(oLine);
        return m_iAnswer;
    }
    typename GFTest_SSlotOf<TSignal>::Type m_oSlot;

private:
    std::string m_oName;
    std::vector<std::string> &m_roLog;
    i32x m_iAnswer;
};

// A bag of recorders of any signals.
class GFTest_CRecorders
{
public:
    template <class... TArgs, class TSignal>
    void m_fn_vAdd(TSignal *_poSignal, const char *_szName, i32x _iAnswer = 0)
    {
        m_oKeep.push_back(std::make_shared<GFTest_CRecorder<TSignal, TArgs...>>(_poSignal, _szName, m_oLog, _iAnswer));
    }
    std::vector<std::string> m_oLog;

private:
    std::vector<std::shared_ptr<void>> m_oKeep;
};
