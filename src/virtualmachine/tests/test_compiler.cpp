// Tests of the script compiler: small programs compiled and run on the machine (results
// of expressions, control flow, functions, objects, arrays, strings, natives, includes)
// and wrong programs with their exact error lines.
#include "basic2/StringTools.h"
#include "net/Net_Argument.h"
#include "platform/Plat_Path.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// A value as the tests write it: tag and content.
struct SValue
{
    // The tag decides which one of the three contents counts; the helpers below leave the others
    // at zero or empty.
    i32x m_iTag;
    i32x m_iInteger;
    f32x m_fFloat;
    std::string m_oText;
};
SValue I(i32x _i) { return {i32t, _i, 0.0f, ""}; }
SValue F(f32x _f) { return {f32t, 0, _f, ""}; }
SValue S(const char *_sz) { return {szt, 0, 0.0f, _sz}; }
// Stands for "no result", the expected value of a void function.
SValue None() { return {eNoType, 0, 0.0f, ""}; }

// A value tagged eNoType matches no branch and leaves the argument as it was constructed, which is
// how None() gets its description.
void fn_vSet(Net_CArgument &_roArgument, const SValue &_roValue)
{
    if (_roValue.m_iTag == i32t)
        _roArgument.Set_i32Value(_roValue.m_iInteger);
    else if (_roValue.m_iTag == f32t)
        _roArgument.Set_f32Value(_roValue.m_fFloat);
    else if (_roValue.m_iTag == szt)
        _roArgument.Set_szValue(_roValue.m_oText.c_str());
}

// Turns tag and content into one text, so a single string comparison checks both: integer 3 gives
// "int 3" and float 3 gives "float 3", which differ.
std::string fn_oDescribe(const Net_CArgument &_roArgument)
{
    char acText[64];
    switch (_roArgument.GetType())
    {
    case i32t:
        snprintf(acText, sizeof(acText), "int %d", _roArgument.m_i32Value);
        return acText;
    case f32t:
        // %g prints six significant digits, so floats that differ only beyond those compare as
        // equal.
        snprintf(acText, sizeof(acText), "float %g", _roArgument.Get_f32Value());
        return acText;
    case szt:
        // Built as a std::string because a script text can be longer than the 64 bytes of acText.
        return std::string("string \"") + _roArgument.m_fn_szPeekText() + "\"";
    case eNoType:
        return "none";
    // A tag the tests don't expect is printed by number, so the failure message shows what came
    // back.
    default:
        snprintf(acText, sizeof(acText), "tag %d value %d", _roArgument.GetType(), _roArgument.m_i32Value);
        return acText;
    }
}

// Goes through a Net_CArgument so that expected and actual values are formatted by the same code;
// a rounding or a change of wording then affects both sides alike.
std::string fn_oDescribe(const SValue &_roValue)
{
    Net_CArgument oArgument;
    fn_vSet(oArgument, _roValue);
    return fn_oDescribe(oArgument);
}

// Compiles the source and calls the exported function; "" and the result on success, the
// compile error otherwise.
std::string fn_oRun(VM_CParser &_roParser, const std::string &_oSource, const char *_szFunction,
                    const std::vector<SValue> &_aoArgs, std::string &_roResult)
{
    _roParser.m_fn_vSetSizes(0x4000, 0x400, 1024);
    // The name given here is the prefix of the error lines that the wrong programs are compared
    // with. On failure _roResult is left untouched.
    if (!_roParser.m_fn_bCompileText("test.cnd", _oSource.data(), _oSource.size()))
        return _roParser.m_fn_szGetLastError();
    // Created at full size, then filled in place, so the arguments lie in one contiguous array in
    // the order of the script's parameters. An empty list passes a count of 0.
    std::vector<Net_CArgument> aoArgs(_aoArgs.size());
    for (size_t i = 0; i < _aoArgs.size(); i++)
        fn_vSet(aoArgs[i], _aoArgs[i]);
    Net_CArgument oResult;
    // The return value of the call is not looked at; the description of oResult is what the
    // callers check.
    _roParser.m_fn_iCallFunction(_szFunction, (ui32x)aoArgs.size(), aoArgs.data(), &oResult);
    _roResult = fn_oDescribe(oResult);
    // An empty text means that the program compiled, not that the result is right.
    return "";
}

// Compiles without running anything, since these programs are meant to fail before there is code
// to call.
std::string fn_oCompileError(const std::string &_oSource)
{
    VM_CParser oParser;
    oParser.m_fn_vSetSizes(0x4000, 0x400, 1024);
    // No expected error line reads "compiled", so a wrong program that gets through fails its
    // comparison with a telling text.
    if (oParser.m_fn_bCompileText("test.cnd", _oSource.data(), _oSource.size()))
        return "compiled";
    return oParser.m_fn_szGetLastError();
}
} // namespace

// One program with its call and result. The name appears only in failure messages, so it should
// say which rule the program pins down. The arguments go in the order of the script function's
// parameters, and the function must be declared with export in the source.
struct SProgramCase
{
    const char *m_szName;
    std::string m_oSource;
    const char *m_szFunction;
    std::vector<SValue> m_aoArgs;
    SValue m_oExpected;
};

// Each row is a whole program that goes through compiler and machine, so a wrong result may come
// from either. Sources are chosen so that a wrong grouping or conversion gives another number: 1 |
// 2 == 2 is 1 | (2 == 2) = 1, while (1 | 2) == 2 would be 0.
TEST(ScriptCompiler, SmallProgramsGiveTheirResults)
{
    // Some expected values traced: (7 / -2) * 10 + -7 % 3 is -30 + -1 = -31, as division truncates
    // towards zero; -3 + ~0 + !5 + !0 is -3 - 1 + 0 + 1 = -3. The right operand takes the left
    // one's type, so 7 + 2.9 is 9 but 2.5 + 1 is 3.5. The character initializer gives 92, the code
    // of the backslash. In "if (a) - 3" the condition goes on after the parenthesis: 3 - 3 = 0, so
    // the branch is not taken.
    std::vector<SProgramCase> aCases = {
        // Expressions: precedence, associativity, conversions.
        {"constant", "export func i32x f() { return 42; }", "f", {}, I(42)},
        {"parameters", "export func i32x f(i32x a, i32x b) { return a - b; }", "f", {I(10), I(3)}, I(7)},
        {"multiplication before addition", "export func i32x f() { return 2 + 3 * 4; }", "f", {}, I(14)},
        {"left associative minus", "export func i32x f() { return 10 - 4 - 3; }", "f", {}, I(3)},
        {"left associative division", "export func i32x f() { return 100 / 10 / 5; }", "f", {}, I(2)},
        {"parentheses", "export func i32x f() { return (2 + 3) * 4; }", "f", {}, I(20)},
        {"comparison below additive", "export func i32x f() { return 1 + 2 == 3; }", "f", {}, I(1)},
        {"bitwise below comparison", "export func i32x f() { return 1 | 2 == 2; }", "f", {}, I(1)},
        {"logical lowest", "export func i32x f() { return 0 || 2 > 1; }", "f", {}, I(1)},
        {"and of both sides", "export func i32x f() { return 3 && 0; }", "f", {}, I(0)},
        {"remainder and division sign", "export func i32x f() { return (7 / -2) * 10 + -7 % 3; }", "f", {}, I(-31)},
        {"unary operators", "export func i32x f() { return -3 + ~0 + !5 + !0; }", "f", {}, I(-3)},
        {"xor and or", "export func i32x f() { return (5 ^ 1) | 8; }", "f", {}, I(12)},
        {"float arithmetic", "export func f32x f() { return 1.5 * 2.0 + 0.25; }", "f", {}, F(3.25f)},
        {"integer converted to float operand", "export func f32x f() { return 2.5 + 1; }", "f", {}, F(3.5f)},
        {"float converted to integer operand", "export func i32x f() { return 7 + 2.9; }", "f", {}, I(9)},
        {"float comparison", "export func i32x f() { return 2.5 > 2; }", "f", {}, I(1)},
        {"not of a float is an integer", "export func i32x f() { return !0.0; }", "f", {}, I(1)},
        {"large integer constant keeps its bits", "export func i32x f() { return 16777217; }", "f", {}, I(16777217)},
        {"point number is an integer", "export func i32x f() { return .5 + 1; }", "f", {}, I(1)},
        {"exponent float", "export func f32x f() { return 1e3 + 1.5e+1; }", "f", {}, F(1015.0f)},
        {"string concatenation", "export func szx f(szx a) { return a + \"-\" + \"b\"; }", "f", {S("a")}, S("a-b")},
        {"string ordering", "export func i32x f() { return (\"B\" < \"a\") + (\"ab\" > \"a\") * 2; }", "f", {}, I(3)},
        {"string equality", "export func i32x f(szx a) { return a == \"yes\"; }", "f", {S("yes")}, I(1)},
        {"true and false", "export func i32x f() { return true * 10 + false; }", "f", {}, I(10)},
        // Assignments and conversions on store.
        {"float stored in integer truncates", "export func i32x f() { var i32x a; a = 2.7; return a; }", "f", {}, I(2)},
        {"integer stored in float converts", "export func f32x f() { var f32x a; a = 3; return a; }", "f", {}, F(3.0f)},
        {"initializers", "var i32x g = 5, h = -2; var f32x x = 1.5; export func f32x f() { return x + g + h; }", "f", {}, F(4.5f)},
        {"char initializer takes the character after the quote", "var i32x c = '\\n'; export func i32x f() { return c; }", "f", {}, I(92)},
        {"initializer rounds through a float", "var i32x g = 16777217; export func i32x f() { return g; }", "f", {}, I(16777216)},
        {"initializer beyond the float range saturates", "var i32x g = 1e39, h = -1e39; export func i32x f() { return (g == 2147483647) + (h == -2147483647 - 1) * 2; }", "f", {}, I(3)},
        {"local initializer", "export func i32x f() { var i32x a = 4; var i32x b = 5; return a * b; }", "f", {}, I(20)},
        {"typedef alias takes numbers", "typedef i32x count; var count n = 3; export func i32x f() { return n + 1; }", "f", {}, I(4)},
        // Control flow.
        {"if else", "export func i32x f(i32x a) { if (a > 2) return 1; else return 2; }", "f", {I(1)}, I(2)},
        {"if without else", "export func i32x f(i32x a) { var i32x r = 0; if (a) r = 5; return r; }", "f", {I(3)}, I(5)},
        {"parenthesised condition with a tail", "export func i32x f(i32x a) { if (a) - 3 return 1; return 0; }", "f", {I(3)}, I(0)},
        {"while loop", "export func i32x f(i32x n) { var i32x s = 0; var i32x i = 1; while (i <= n) { s = s + i; i = i + 1; } return s; }", "f", {I(10)}, I(55)},
        {"nested blocks", "export func i32x f() { var i32x a = 1; { var i32x b = 2; { var i32x c = 3; a = a + b + c; } } return a; }", "f", {}, I(6)},
        {"function without return value gives nothing", "export func void f() { var i32x a = 1; }", "f", {}, None()},
        // Functions.
        {"call of a script function", "func i32x sq(i32x x) { return x * x; } export func i32x f() { return sq(3) + sq(4); }", "f", {}, I(25)},
        {"recursion", "export func i32x fact(i32x n) { if (n <= 1) return 1; return n * fact(n - 1); }", "fact", {I(10)}, I(3628800)},
        {"mutual recursion through a prototype", "func i32x odd(i32x n); func i32x even(i32x n) { if (n == 0) return 1; return odd(n - 1); } func i32x odd(i32x n) { if (n == 0) return 0; return even(n - 1); } export func i32x f(i32x n) { return even(n); }", "f", {I(7)}, I(0)},
        {"function pointer", "typedef func i32x op(i32x, i32x); func i32x add(i32x a, i32x b) { return a + b; } func i32x mul(i32x a, i32x b) { return a * b; } export func i32x f() { var op p; p = mul; return p(6, 7); }", "f", {}, I(42)},
        {"function pointer as an argument", "typedef func i32x op(i32x); func i32x twice(i32x a) { return a * 2; } func i32x apply(op p, i32x v) { return p(v); } export func i32x f() { return apply(twice, 21); }", "f", {}, I(42)},
        {"call statement drops its result", "var i32x g; func i32x set(i32x v) { g = v; return v; } export func i32x f() { set(9); return g; }", "f", {}, I(9)},
        // Arrays and objects.
        {"fixed local array", "export func i32x f() { var i32x a[3]; var i32x b = 7; a[0] = 1; a[1] = 2; a[2] = 3; return a[0] + a[1] * 10 + a[2] * 100 + b * 1000; }", "f", {}, I(7321)},
        {"fixed global array with a float index", "var i32x a[4]; export func i32x f() { a[3] = 8; a[2.9] = 5; return a[2] + a[3]; }", "f", {}, I(13)},
        {"dynamic array", "export func i32x f(i32x n) { var i32x a[]; var i32x i = 0; var i32x s = 0; a = new i32x[n]; while (i < n) { a[i] = i * i; i = i + 1; } i = 0; while (i < n) { s = s + a[i]; i = i + 1; } delete a; return s; }", "f", {I(5)}, I(30)},
        {"class object members", "class P { var i32x x; var f32x y; var szx name; }; export func szx f() { var P p; p = new P; p.x = 3; p.y = 1.5; p.name = \"pt\"; return p.name + \":\" ; }", "f", {}, S("pt:")},
        {"objects are references", "class P { var i32x x; }; func void bump(P p) { p.x = p.x + 1; } export func i32x f() { var P p; p = new P; p.x = 1; bump(p); bump(p); return p.x; }", "f", {}, I(3)},
        {"linked objects", "class N { var i32x v; var N next; }; export func i32x f() { var N a; var N b; a = new N; b = new N; a.v = 1; b.v = 2; a.next = b; return a.next.v * 10 + a.v; }", "f", {}, I(21)},
        {"array of objects", "class P { var i32x x; }; export func i32x f() { var P a[]; a = new P[2]; a[1] = new P; a[1].x = 5; return a[1].x; }", "f", {}, I(5)},
        {"class declared ahead", "class P; func P make() { var P p; p = new P; return p; } class P { var i32x a; var i32x b; }; export func i32x f() { var P p; p = make(); p.b = 4; return p.b; }", "f", {}, I(4)},
        {"object compared with an integer", "class P { var i32x x; }; export func i32x f() { var P p; p = new P; return (p == 0) * 10 + (p != 0); }", "f", {}, I(1)},
        {"structure members", "typedef struct S { i32x a; f32x b[3]; } S; var S s; var i32x after; export func f32x f() { s.a = 2; s.b[2] = 1.5; after = 9; return s.b[2] + s.a + after; }", "f", {}, F(12.5f)},
        {"alias of a structure takes the structure's slots", "typedef struct S { i32x a; i32x b; } S; typedef S T; var T t; var i32x after; export func i32x f() { var T u; var i32x next; after = 5; next = 6; t.b = 9; u.b = 8; return after * 1000 + next * 100 + t.b * 10 + u.b; }", "f", {}, I(5698)},
        {"alias of a function type calls with its parameters", "typedef func i32x op(i32x); typedef op op2; func i32x twice(i32x a) { return a * 2; } func i32x apply(op2 p, i32x v) { return p(v); } export func i32x f() { var op2 q; q = twice; return apply(q, 4) + q(1); }", "f", {}, I(10)},
        {"fixed array of objects", "class P { var i32x x; }; export func i32x f() { var P a[2]; a[1] = new P; a[1].x = 6; return a[1].x; }", "f", {}, I(6)},
        {"dynamic array member", "class C { var i32x items[]; }; export func i32x f() { var C c; c = new C; c.items = new i32x[4]; c.items[3] = 9; return c.items[3] + 1; }", "f", {}, I(10)},
        {"global function pointer initialized with a defined function", "typedef func i32x op(i32x); func i32x twice(i32x a) { return a * 2; } var op g = twice; export func i32x f() { return g(21); }", "f", {}, I(42)},
        {"member of a structure parameter passed on reaches the caller's structure", "typedef struct In { i32x x; i32x y; } In; typedef struct Out { i32x a; In inner; } Out; func void setIn(In q) { q.x = q.y + 1; } func i32x setOut(Out p, i32x k) { var i32x mine; mine = k; p.a = 1; p.inner.y = 6; setIn(p.inner); return mine * 10 + k; } export func i32x f() { var Out o; var i32x r; r = setOut(o, 4); return o.a * 10000 + o.inner.x * 1000 + o.inner.y * 100 + r; }", "f", {}, I(17644)},
        {"nested member of a global structure passed through several calls", "typedef struct In { i32x x; i32x y; } In; typedef struct Mid { i32x b; In inner; } Mid; typedef struct Out { i32x a; Mid m; } Out; var i32x before; var Out g; var i32x after; func void deep(In q) { q.y = q.x * 2; } func void mid(In q, i32x v) { q.x = v; deep(q); } func void top(Out p) { var i32x v = 5; mid(p.m.inner, v); } export func i32x f() { before = 3; after = 4; top(g); return g.m.inner.x * 1000 + g.m.inner.y * 100 + before * 10 + after; }", "f", {}, I(6034)},
        // Interfaces and messages.
        {"interface global holds its index", "func void h(i32x a) { } interface I { h onH; } export func i32x f() { var i32x r; r = I; return r; }", "f", {}, I(1)},
    };
    // Many programs weight their partial results by powers of ten, so that the digits of a wrong
    // answer show which part failed. In the fixed local array case 1 + 20 + 300 + 7000 = 7321, and
    // the leading 7 proves that the array writes did not reach the neighbour b. In the nested
    // structure case x = 5 and y = 10 give 5000 + 1000 + 30 + 4 = 6034, where 3 and 4 are the
    // untouched globals on either side.
    for (const auto &roCase : aCases)
    {
        // A new parser per row, so that names such as f, P or S, declared again and again, don't
        // collide and no global keeps a value from an earlier program.
        VM_CParser oParser;
        std::string oResult;
        std::string oError = fn_oRun(oParser, roCase.m_oSource, roCase.m_szFunction, roCase.m_aoArgs, oResult);
        // EXPECT rather than ASSERT, so that one broken row doesn't hide the rows after it.
        EXPECT_EQ(oError, "") << roCase.m_szName;
        // After a compile error oResult is still empty, which no description is, so such a row
        // reports both expectations.
        EXPECT_EQ(oResult, fn_oDescribe(roCase.m_oExpected)) << roCase.m_szName;
    }
}

// The messages are compared in full, with their spelling, punctuation and, in one row, a trailing
// newline. Changing a text or a position in the compiler therefore means changing the row here
// too. The number in parentheses is the source line, which is why several programs place the
// mistake after a \n.
TEST(ScriptCompiler, WrongProgramsStopWithTheirErrorLine)
{
    // The rows have no name of their own; the source itself identifies them.
    struct
    {
        std::string m_oSource;
        const char *m_szError;
    } aCases[] = {
        {"var i32x a;\nvar f32x a;\n", "test.cnd(2): error [12]: a function or variable already defined with that name."},
        {"var i32x g;\nfunc void f() { var i32x g; }\n", "test.cnd(2): error [28]: g function or variable already defined with that name."},
        {"var foo a;", "test.cnd(1): error [9]: Expecting a type name, got 'foo'."},
        {"var i32x a[x];", "test.cnd(1): error [14]: incorrect array declaration."},
        {"var i32x a[3;", "test.cnd(1): error [15]: expecting a closing bracket (']') instead of ';' ."},
        {"var i32x a b;", "test.cnd(1): error [14]: expecting an indentifier list instead of 'b' (check your variables declarations)."},
        {"var boolx b = 1;", "test.cnd(1): error [17]: This identifer isn't a function pointer."},
        {"var szx s = 1;", "test.cnd(1): error [15]: Can not initialize string"},
        {"var i32x a = x;", "test.cnd(1): error [16]: Expecting a valid initial value, not 'x'."},
        {"var i32x a = -x;", "test.cnd(1): error [17]: expecting a number, not 'x'."},
        {"typedef func i32x op(i32x); var op p = nothing;", "test.cnd(1): error [48]: 'nothing' is not declared!"},
        {"typedef i32x int;\ntypedef f32x int;", "test.cnd(2): error [18]: there is allready a type with that name : 'int'."},
        {"typedef blah x;", "test.cnd(1): error [14]: undefined type 'blah'."},
        {"typedef 3;", "test.cnd(1): error [11]: '3' is not valid in a type definition."},
        {"export var i32x a;", "test.cnd(1): error [12]: Expecting func, got 'var'."},
        {"func i32x f() { return 1; }\nfunc i32x f() { return 2; }", "test.cnd(2): error [13]: 'f' function already defined..."},
        {"func i32x f(i32x a);\nfunc f32x f(i32x a) { return 1.0; }", "test.cnd(2): error [23]: 'f' function type changed since its prototype declaration."},
        {"func i32x f(i32x a);\nfunc i32x f(f32x a) { return 1; }", "test.cnd(2): error [23]: 'f' function is not coherent with predeclaration"},
        {"extern func i32x n(i32x a);\nexport func i32x n(i32x a);", "test.cnd(2): error [20]: n function or variable already defined with that name."},
        {"extern func void n();\nextern func void n() { }", "test.cnd(2): error [24]: external function 'n' can not have body"},
        {"func i32x f(i32x a, i32x a) { return 1; }", "test.cnd(1): error [29]: identifier 'a' already defined."},
        {"func void f() { x = 1; }", "test.cnd(1): error [19]: unknown identifier 'x'"},
        {"func void f() { var i32x a; a + 1; }", "test.cnd(1): error [33]: '=' or '<<' expected, got +."},
        {"func void f() { var i32x a; a = 1 }", "test.cnd(1): error [37]: '}' : Expecting ';'"},
        {"func void f() { var i32x a; a = \"s\"; }", "test.cnd(1): error [38]: bad type in affectation to a."},
        {"func void f() { var szx s; s = s + 1; }", "test.cnd(1): error [39]: type checking error."},
        {"func void f() { var boolx b; var i32x a; a = -b; }", "test.cnd(1): error [50]: Cannot negate a value that is not a number."},
        {"func void f() { var i32x a; a = ~1.5; }", "test.cnd(1): error [39]: Type checking error: expecting an integer."},
        {"func void f() { var i32x a; a = 1 % 2.0; }", "test.cnd(1): error [42]: Expecting an integral type (integers...)."},
        {"func void f() { var szx a; a = \"x\" * \"y\"; }", "test.cnd(1): error [43]: The type of the expression is not correct."},
        {"func void f() { var i32x a; a = 'c'; }", "test.cnd(1): error [37]: unexpected 'c'!"},
        {"func void f() { var i32x a; a = (1 + 2; }", "test.cnd(1): error [41]: expecting ')', got ';'."},
        {"func i32x f() { return 1.5; }", "test.cnd(1): error [29]: Please, pay attention to the return types..."},
        {"func i32x f() { return; }", "test.cnd(1): error [25]: unexpected ;!"},
        {"func i32x f() { return 1 }", "test.cnd(1): error [28]: expecting a semi colon after a return, got '}'."},
        {"func i32x g(i32x a, i32x b) { return a; }\nfunc void f() { g(1); }", "test.cnd(2): error [22]: expecting ',', got ')'."},
        {"func i32x g(i32x a) { return a; }\nfunc void f() { g(1, 2); }", "test.cnd(2): error [22]: expecting ')' in call to function g, found ','.\n"},
        {"func void f() { var i32x a; a(); }", "test.cnd(1): error [32]: The 'a' identifier is not a function or a pointer to a function."},
        {"func void f() { var i32x a; a[0] = 1; }", "test.cnd(1): error [32]: The variable 'a' is not an array."},
        {"func void f() { var i32x a; a.x = 1; }", "test.cnd(1): error [32]: The variable 'a' is not a structure or a class."},
        {"class P { var i32x x; };\nfunc void f() { var P p; p.y = 1; }", "test.cnd(2): error [30]: The structure have no member y."},
        {"class P { var i32x x; };\nclass Q { var i32x x; };\nfunc void f() { var P p; p = new Q; }", "test.cnd(3): error [36]: Type mismatch (Q)."},
        {"func void f() { var i32x a; a = new i32x; }", "test.cnd(1): error [42]: not a class or a dynamic array"},
        {"func void f() { var i32x a[]; a = new i32x(3); }", "test.cnd(1): error [45]: Expecting an array, got '('."},
        {"func void f() { var i32x a; delete a; }", "test.cnd(1): error [39]: can not delete  (not an object or a dynamic array)'a'"},
        {"func void f() { if 1 { } }", "test.cnd(1): error [22]: Expecting '(', got '1'."},
        {"func void f() { while 1 { } }", "test.cnd(1): error [25]: expecting '(', got '1'."},
        {"func void f() { assert(1, \"x\"); }", "test.cnd(1): error [26]: Expecting '(', got '1'."},
        {"func void f() { assert((1), 2); }", "test.cnd(1): error [32]: Expecting string"},
        {"func void f() { 3; }", "test.cnd(1): error [19]: Unexpected 3."},
        {"func void f() { var i32x a; a = 1; ", "test.cnd(1): error [37]: Unexpected EOF."},
        {"3;", "test.cnd(1): error [3]: Unexpected 3."},
        {"var i32x a", "test.cnd(1): error [12]: Unexpected end of file found while looking for a number."},
        {"class C { i32x x; };", "test.cnd(1): error [16]: expecting var or func got 'i32x'."},
        {"class C { var i32x x[2]; };", "test.cnd(1): error [26]: class member 'x' must take one value (no fixed array or structure)."},
        {"message M(i32x a);\nfunc void f() { M(1); }", "test.cnd(2): error [20]: 'M' : is not a function"},
        {"message M(i32x a);\nfunc void f() { var i32x t; t << M(1); }", "test.cnd(2): error [34]: Wrong type, expecting a Client or a component..."},
        {"class Gui_Component;\nmessage M(i32x a);\nfunc void f() { var Gui_Component c; c << M(1); }", "test.cnd(3): error [49]: Network or Gui library haven't been linked with the compiler..."},
        {"message M(i32x a);\nfunc void f() { var i32x a; a = M(1); }", "test.cnd(2): error [36]: 'M' : is not a function"},
        {"class P;\nfunc void f() { var P p; var i32x a; a = p < 1; }", "test.cnd(2): error [49]: The type of the expression is not correct."},
        {"typedef struct S { i32x a; } S;\ntypedef S T;\nfunc T f();", "test.cnd(3): error [8]: Returning a complex type is not permited (no structures, no table)."},
        {"typedef struct S { i32x a; i32x b; } S;\ntypedef S T;\nclass C { var T t; };", "test.cnd(3): error [20]: class member 't' must take one value (no fixed array or structure)."},
        {"typedef struct S { i32x a; } S;\nclass S { var i32x x; var i32x y; };", "test.cnd(2): error [9]: there is already a type with that name : 'S'."},
        {"class i32x;", "test.cnd(1): error [12]: there is already a type with that name : 'i32x'."},
        {"func void f() { var i32x a; a = 1 @ 2; }", "test.cnd(1): error [36]: unexpected character '@' (code 64)."},
        {"func void f() { var f32x a; a = 1.2.3; }", "test.cnd(1): error [37]: Syntax Error : can't have two points in a floating point number."},
    };
    // A std::string is compared with a char pointer here, which compares the characters and not
    // the addresses.
    for (const auto &roCase : aCases)
        EXPECT_EQ(fn_oCompileError(roCase.m_oSource), roCase.m_szError) << roCase.m_oSource;
}

// Checks both sides of the limit: nesting of 200 must still compile and run, nesting of 100000
// must end in an ordinary compile error and not in exhaustion of the call stack.
TEST(ScriptCompiler, NestingIsBoundedWithAClearError)
{
    // Repeats the opening text, adds the core once and repeats the closing text as often: depth 2
    // with "(", "1", ")" gives "((1))". An empty closing text suits constructs that need none,
    // such as a chain of ifs.
    auto fn_oNested = [](int _iDepth, const char *_szOpen, const char *_szInner, const char *_szClose) {
        std::string oText;
        for (int i = 0; i < _iDepth; i++)
            oText += _szOpen;
        oText += _szInner;
        for (int i = 0; i < _iDepth; i++)
            oText += _szClose;
        return oText;
    };
    // The two groups of 200 follow one another and are not nested in each other, so the depth
    // stays below 256 although there are 400 openings. This also shows that the depth is counted
    // down again when a group closes.
    std::string oDeepOk = "export func i32x f() { var i32x a; a = " + fn_oNested(200, "(", "1", ")") + "; " +
                          fn_oNested(200, "{", "a = a + 1;", "}") + " return a; }";
    VM_CParser oParser;
    std::string oResult;
    EXPECT_EQ(fn_oRun(oParser, oDeepOk, "f", {}, oResult), "");
    // The parentheses leave a at 1 and the statement inside the blocks runs once, so 1 + 1 = 2.
    EXPECT_EQ(oResult, "int 2");

    // Four ways to nest: parentheses, blocks, an if as the body of an if, and a unary minus before
    // each parenthesis. Each needs its own row, since a limit that guards one construct says
    // nothing about the others.
    for (const std::string &oTooDeep :
         {"func void f() { var i32x a; a = " + fn_oNested(100000, "(", "1", ")") + "; }",
          "func void f() " + fn_oNested(100000, "{", "", "}"),
          "func void f() { " + fn_oNested(100000, "if (1) ", ";", "") + " }",
          "func void f() { var i32x a; a = " + fn_oNested(100000, "-(", "1", ")") + "; }"})
    {
        std::string oError = fn_oCompileError(oTooDeep);
        // Only the core of the message is searched for, because the file and position in front of
        // it depend on the program.
        EXPECT_NE(oError.find("nested too deeply (more than 256 levels)"), std::string::npos) << oError;
    }
}

// Pins down which locals count as unreferenced. 'read' is warned about although the third line
// reads it: it is never given a value, while 'set' is assigned and 'used' has an initializer. The
// parameter p is unused too, yet no warning is expected for it.
TEST(ScriptCompiler, UnreferencedLocalsAreWarnedAbout)
{
    VM_CParser oParser;
    oParser.m_fn_vSetSizes(0x4000, 0x400, 1024);
    std::string oSource = "func i32x f(i32x p) {\n var i32x used = 1; var i32x read; var i32x set;\n set = read;\n"
                          " { var f32x inner; }\n return used + set; }";
    // ASSERT, because the warnings of a failed compilation would prove nothing.
    ASSERT_TRUE(oParser.m_fn_bCompileText("w.cnd", oSource.data(), oSource.size()));
    // The whole list is compared, so an extra warning fails as well as a missing one. 'inner'
    // comes first although it is declared later: its block closes before the function's.
    EXPECT_EQ(oParser.m_fn_aoGetWarnings(),
              (std::vector<std::string>{"w.cnd(4) : warning : 'inner' : unreferenced local variable",
                                        "w.cnd(2) : warning : 'read' : unreferenced local variable"}));
}

// Measures generated code by difference: the size of an empty function is the base, and the same
// function with one statement is compared with it. No absolute size is written down, so a change
// to function entry or exit code doesn't disturb the test.
TEST(ScriptCompiler, AssertAndPrintStatementsAreCheckedButGenerateNothing)
{
    // Hands back the code size and, through the reference, whether compilation worked. The size is
    // copied out before the local parser, and the memory it gives access to, go away.
    auto fn_uiCodeOf = [](const std::string &_oSource, bool &_rbCompiled) {
        VM_CParser oParser;
        oParser.m_fn_vSetSizes(0x4000, 0x400, 1024);
        _rbCompiled = oParser.m_fn_bCompileText("t.cnd", _oSource.data(), _oSource.size());
        // A failed compilation gives 0, which is not an error mark in itself; the flag is what
        // tells.
        return _rbCompiled ? oParser.m_fn_poGetMemory()->m_fn_uiGetCodeSize() : 0u;
    };
    bool bCompiled = false;
    ui32x uiEmpty = fn_uiCodeOf("func void f() { }", bCompiled);
    // Without a valid base the comparisons below would mean nothing, so the test stops here.
    ASSERT_TRUE(bCompiled);
    // The condition is false and still nothing may be generated: same size as the empty function.
    // The flag is checked on its own line, after the call has written it.
    EXPECT_EQ(fn_uiCodeOf("func void f() { assert((1 == 2), \"never\"); }", bCompiled), uiEmpty);
    EXPECT_TRUE(bCompiled);
    // Unlike the assert, this statement does add code, two units more than the empty function. The
    // flag needs no check: a failed compilation would give 0, which can't equal uiEmpty + 2.
    EXPECT_EQ(fn_uiCodeOf("func void f() { FOO 1; }", bCompiled), uiEmpty + 2); // pushConst, printValue
}

TEST(ScriptCompiler, IntegerTextsBeyondThe32BitRangeSaturateLikeAtoi)
{
    // One rule for one text: a literal in an expression, an initial value, atoi and the
    // integer read of a text argument all give the same value.
    const struct
    {
        // The rows are picked to expose wrapping: 4294967296 is 2^32 and would wrap to 0,
        // 4294967297 to 1. The 23-digit text doesn't fit 64 bits either, so going through a wider
        // integer is no way out. "00012" must give 12, as a leading zero doesn't mean octal.
        const char *m_szText;
        i32x m_iExpected;
    } aCases[] = {
        {"2147483647", INT32_MAX},          {"2147483648", INT32_MAX},
        {"3000000000", INT32_MAX},          {"4294967296", INT32_MAX},
        {"4294967297", INT32_MAX},          {"99999999999999999999999", INT32_MAX},
        {"0", 0},                           {"00012", 12},
    };
    for (const auto &roCase : aCases)
    {
        // Adds the text to each failure message inside this pass, since the checks themselves
        // don't all print it.
        SCOPED_TRACE(roCase.m_szText);
        // A std::string is needed to join the digits with the literals of the sources below.
        std::string oText = roCase.m_szText;
        // The first two checks don't involve the compiler; they fix the rule that the three
        // programs after them must follow.
        EXPECT_EQ(fn_iAtoiSaturated(roCase.m_szText), roCase.m_iExpected);
        Net_CArgument oArgument;
        oArgument.Set_szValue(roCase.m_szText);
        EXPECT_EQ(oArgument.Get_i32Value(), roCase.m_iExpected);

        // Each program has its own parser, because all three define a function f. oResult is
        // shared: ASSERT_EQ makes sure that a run succeeded, and so wrote it, before it is read.
        VM_CParser oParser;
        std::string oResult;
        ASSERT_EQ(fn_oRun(oParser, "export func i32x f() { return " + oText + "; }", "f", {}, oResult), "");
        EXPECT_EQ(oResult, fn_oDescribe(I(roCase.m_iExpected))) << "literal";
        VM_CParser oNegated;
        // The minus is applied after the literal has saturated, so "2147483648" gives -2147483647
        // here and not the smallest 32-bit integer. Negating INT32_MAX in the expected value can't
        // overflow.
        ASSERT_EQ(fn_oRun(oNegated, "export func i32x f() { return -" + oText + "; }", "f", {}, oResult), "");
        EXPECT_EQ(oResult, fn_oDescribe(I(-roCase.m_iExpected))) << "negated literal: minus of the saturated value";
        VM_CParser oGlobal;
        // The number is an initial value this time, which the compiler reads by another path than
        // a literal in an expression.
        ASSERT_EQ(fn_oRun(oGlobal, "var i32x g = " + oText + ";\nexport func i32x f() { return g; }", "f", {}, oResult),
                  "");
        // Initial values pass through a 32-bit float: exact below 2^24, and saturated above.
        if (roCase.m_iExpected == INT32_MAX || roCase.m_iExpected < (1 << 24))
        {
            EXPECT_EQ(oResult, fn_oDescribe(I(roCase.m_iExpected))) << "initial value";
        }
    }
}
