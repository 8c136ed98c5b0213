// The script machine beside Lua 5.4 on the same small programs: recursive Fibonacci, a
// numeric loop over an array, building and comparing strings, and a loop of calls into a
// bound native function. Prints each pair and the ratio (script time / Lua time).
#include "net/Net_Argument.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include <benchmark/benchmark.h>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace
{
// The largest square in arrayloop(20000) is 19999 * 19999 = 399960001 and the final sum stays
// below 20000 * 999 * 10 = 199800000, so both fit in 32 bits. An n above 46341 would overflow the
// square.
const char *s_szScript =
    "extern func i32x nadd(i32x a, i32x b);\n"
    "export func i32x fib(i32x n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
    "export func i32x arrayloop(i32x n) {\n"
    "  var i32x a[]; var i32x i = 0; var i32x s = 0; var i32x r = 0;\n"
    "  a = new i32x[n];\n"
    "  while (i < n) { a[i] = i * i % 1000; i = i + 1; }\n"
    "  while (r < 10) { i = 0; while (i < n) { s = s + a[i]; i = i + 1; } r = r + 1; }\n"
    "  delete a; return s; }\n"
    "export func i32x strings(i32x n) {\n"
    "  var szx s; var i32x i = 0; var i32x c = 0;\n"
    "  s = \"\";\n"
    "  while (i < n) { s = s + \"ab\"; if (s > \"aa\") c = c + 1; if (s == \"zz\") c = c + 100; i = i + 1; }\n"
    "  return c; }\n"
    "export func i32x natives(i32x n) {\n"
    "  var i32x i = 0; var i32x s = 0;\n"
    "  while (i < n) { s = nadd(s, i & 7); i = i + 1; }\n"
    "  return s; }\n";

// Must do the same work as the script text, or the ratio means nothing. Lua arrays start at 1
// here, so the fill uses i - 1 to store the same values. strings(2000) returns 2000: the text is
// greater than 'aa' after every append and never equals 'zz'.
const char *s_szLua =
    "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
    "function arrayloop(n)\n"
    "  local a = {}\n"
    "  for i = 1, n do a[i] = ((i - 1) * (i - 1)) % 1000 end\n"
    "  local s = 0\n"
    "  for r = 1, 10 do for i = 1, n do s = s + a[i] end end\n"
    "  return s end\n"
    "function strings(n)\n"
    "  local s, c = '', 0\n"
    "  for i = 1, n do s = s .. 'ab'; if s > 'aa' then c = c + 1 end; if s == 'zz' then c = c + 100 end end\n"
    "  return c end\n"
    "function natives(n)\n"
    "  local s = 0\n"
    "  for i = 0, n - 1 do s = nadd(s, i & 7) end\n"
    "  return s end\n";

// Native side of the script's extern nadd. The sum goes out through _poResult, while the return
// value is 0 in either case; with an argument count other than 2 the result is left untouched.
i32x s_fn_iNativeAdd(void *, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    if (_uiNumArgs == 2)
        _poResult->Set_i32Value(_poArgs[0].Get_i32Value() + _poArgs[1].Get_i32Value());
    return 0;
}

// Arguments sit at stack positions 1 and 2, and the returned 1 tells Lua how many results were
// pushed. A value that is no integer raises a Lua error.
int s_fn_iLuaAdd(lua_State *_poLua)
{
    lua_pushinteger(_poLua, luaL_checkinteger(_poLua, 1) + luaL_checkinteger(_poLua, 2));
    return 1;
}

// Compiles the script text once, then runs its exported functions by name. A compile error ends
// the program, so no timing is ever taken from a program that failed to build.
struct SScript
{
    VM_CParser m_oParser;
    SScript()
    {
        m_oParser.m_fn_vSetSizes(0x10000, 0x400, 4096);
        if (!m_oParser.m_fn_bCompileText("bench.cnd", s_szScript, strlen(s_szScript)))
        {
            fprintf(stderr, "%s\n", m_oParser.m_fn_szGetLastError());
            abort();
        }
        // The name has to match the extern declaration in the script text. It is linked here,
        // before natives is first called.
        m_oParser.m_fn_bLinkExternalFunction(nullptr, "nadd", s_fn_iNativeAdd);
    }
    // The function is passed by name on every call, so finding it is part of the measured time, as
    // the global lookup is on the Lua side.
    i32x m_fn_iCall(const char *_szName, i32x _iArg)
    {
        Net_CArgument oArg, oResult;
        oArg.Set_i32Value(_iArg);
        m_oParser.m_fn_iCallFunction(_szName, 1, &oArg, &oResult);
        return oResult.Get_i32Value();
    }
};

struct SLua
{
    lua_State *m_poLua;
    SLua()
    {
        m_poLua = luaL_newstate();
        luaL_openlibs(m_poLua);
        // The Lua functions look nadd up as a global when they run, so it must be registered
        // before natives is called.
        lua_register(m_poLua, "nadd", s_fn_iLuaAdd);
        // Running the chunk is what defines the four global functions that m_fn_llCall fetches
        // later.
        if (luaL_dostring(m_poLua, s_szLua) != LUA_OK)
        {
            fprintf(stderr, "%s\n", lua_tostring(m_poLua, -1));
            abort();
        }
    }
    ~SLua() { lua_close(m_poLua); }
    // lua_call takes the function and its argument off the stack and leaves one result, which is
    // popped after reading. The stack thus ends at the height it began with; a leftover value per
    // call would make it grow over the iterations.
    long long m_fn_llCall(const char *_szName, i32x _iArg)
    {
        lua_getglobal(m_poLua, _szName);
        lua_pushinteger(m_poLua, _iArg);
        lua_call(m_poLua, 1, 1);
        long long llResult = lua_tointeger(m_poLua, -1);
        lua_pop(m_poLua, 1);
        return llResult;
    }
};

struct SWork
{
    const char *m_szName;
    i32x m_iArg;
};
// The benchmarks' range argument is an index into this table, so a new entry also needs a wider
// DenseRange below. fib(25) makes 242785 calls, and natives(100000) crosses into native code
// 100000 times.
const SWork s_a4_oWork[] = {{"fib", 25}, {"arrayloop", 20000}, {"strings", 2000}, {"natives", 100000}};

void BM_Script(benchmark::State &_roState)
{
    // Built on the first call and kept for all four programs, so compiling stays outside the timed
    // loop.
    static SScript s_oScript;
    const SWork &roWork = s_a4_oWork[_roState.range(0)];
    for (auto _ : _roState)
        benchmark::DoNotOptimize(s_oScript.m_fn_iCall(roWork.m_szName, roWork.m_iArg));
    // The reporter files times under this label, and main looks them up by the same m_szName.
    _roState.SetLabel(roWork.m_szName);
}

void BM_Lua(benchmark::State &_roState)
{
    static SLua s_oLua;
    const SWork &roWork = s_a4_oWork[_roState.range(0)];
    for (auto _ : _roState)
        benchmark::DoNotOptimize(s_oLua.m_fn_llCall(roWork.m_szName, roWork.m_iArg));
    _roState.SetLabel(roWork.m_szName);
}

// Both ends of the range count, giving indices 0 to 3. Both sides must keep the same time unit,
// because the reporter stores times unconverted and main prints them as microseconds.
BENCHMARK(BM_Script)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lua)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration by work name, to print the ratios at the end.
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> m_oScript, m_oLua;
    void ReportRuns(const std::vector<Run> &_roRuns) override
    {
        benchmark::ConsoleReporter::ReportRuns(_roRuns);
        for (const Run &roRun : _roRuns)
        {
            if (roRun.run_type != Run::RT_Iteration)
                continue;
            std::string oName = roRun.benchmark_name();
            double dTime = roRun.GetAdjustedRealTime();
            // rfind with position 0 is a starts-with test, so "BM_Script/2" matches whatever its
            // argument is.
            if (oName.rfind("BM_Script", 0) == 0)
                m_oScript[roRun.report_label] = dTime;
            else if (oName.rfind("BM_Lua", 0) == 0)
                m_oLua[roRun.report_label] = dTime;
        }
    }
};
} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    CRatioReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    printf("\n%-12s %14s %14s %8s\n", "program", "script (us)", "Lua 5.4 (us)", "ratio");
    for (const SWork &roWork : s_a4_oWork)
    {
        auto oS = oReporter.m_oScript.find(roWork.m_szName);
        auto oL = oReporter.m_oLua.find(roWork.m_szName);
        // A program that a command-line filter left out on either side gets no row.
        if (oS == oReporter.m_oScript.end() || oL == oReporter.m_oLua.end())
            continue;
        // Above 1 the script is slower: 300 us against 100 us prints 3.00.
        printf("%-12s %14.1f %14.1f %8.2f\n", roWork.m_szName, oS->second, oL->second, oS->second / oL->second);
    }
    return 0;
}
