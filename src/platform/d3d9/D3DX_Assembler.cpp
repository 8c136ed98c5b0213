// Shader assembly: the subset below, assembled to Direct3D 9 instruction tokens, and those tokens
// translated to GLSL 330 for the linker. Anything outside the subset is refused with its line.
//
//   versions      vs_1_1 vs_2_0 ps_1_1 ps_1_2 ps_1_3 ps_1_4 ps_2_0
//   declarations  def cN, x, y, z, w     dcl_position|normal|color|texcoord|blendweight|...[n] vN
//                 dcl tN / vN (ps_2_0)   dcl_2d|cube|volume sN
//   arithmetic    mov add sub mul mad dp3 dp4 rcp rsq min max slt sge lrp pow nrm
//   matrices      m4x4 m4x3 m3x3 (source register and the ones after it)
//   pixel         cnd cmp tex texcoord (ps_1_1-1_3), texld texcrd (ps_1_4, texld with sN in ps_2_0)
//   addressing    mova a0.x (vs_2_0), mov a0.x (vs_1_1), c[a0.x + n]
//   registers     rN vN cN aN tN sN oPos oFog oPts oDn oTn oCn
//   modifiers     .xyzw swizzles and masks, -src, _sat, ps_1_x: _x2 _x4 _d2 dest; _bias _bx2 _x2 1-src; +co-issue
#include "platform/d3d9/D3DX_Shader.h"
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/Plat_Path.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

namespace {

// Turns shader assembly text into Direct3D 9 instruction tokens, and such tokens into GLSL 330
// source. Text goes line by line through SAssembler, which appends to one token vector and needs
// the version first, because later checks and the token layout depend on it. STranslator walks a
// token stream once, collecting statements along with the inputs, samplers and constants they
// touch, and writes the declarations from those records afterwards. Assembly finishes by
// translating its own output and discarding the GLSL, so a program is accepted when both halves
// know it. They share the opcode, register and operand-count tables, which must change together.
enum : ui32x {
    OP_MOV = 1, OP_ADD = 2, OP_SUB = 3, OP_MAD = 4, OP_MUL = 5, OP_RCP = 6, OP_RSQ = 7, OP_DP3 = 8, OP_DP4 = 9,
    OP_MIN = 10, OP_MAX = 11, OP_SLT = 12, OP_SGE = 13, OP_LRP = 18, OP_M4x4 = 20, OP_M4x3 = 21, OP_M3x3 = 23,
    OP_DCL = 31, OP_POW = 32, OP_NRM = 36, OP_MOVA = 46, OP_TEXCOORD = 64, OP_TEX = 66, OP_CND = 80, OP_DEF = 81,
    OP_CMP = 88, OP_END = 0xFFFF, OP_COMMENT = 0xFFFE
};
// RT_ADDR and RT_TEXTURE share the value 3, so the number alone does not name a register: it is aN
// in a vertex shader and tN in a pixel shader. Code that decodes type 3 has to look at m_bVertex
// too.
enum : ui32x {
    RT_TEMP = 0, RT_INPUT = 1, RT_CONST = 2, RT_ADDR = 3, RT_TEXTURE = 3, RT_RASTOUT = 4, RT_ATTROUT = 5,
    RT_TEXCRDOUT = 6, RT_COLOROUT = 8, RT_SAMPLER = 10
};
// Source modifiers as stored in bits 24-27 of a source token. NONE, BIAS, SIGN and X2 each have
// their negated form at the next value up, which is why 3, 5 and 8 have no name here; COMP has no
// negated form.
enum : ui32x { SM_NONE = 0, SM_NEG = 1, SM_BIAS = 2, SM_SIGN = 4, SM_COMP = 6, SM_X2 = 7 };

// m_uiSources counts the operands after the destination. The assembler expects one more than this
// on the line, and the translator reads this many source parameters. An entry with 0 sources would
// be refused by the translator, which takes 0 to mean that the opcode was not found.
struct SOp { const char *m_szName; ui32x m_uiCode, m_uiSources; };
const SOp s_aOps[] = {
    {"mov", OP_MOV, 1}, {"add", OP_ADD, 2}, {"sub", OP_SUB, 2}, {"mad", OP_MAD, 3}, {"mul", OP_MUL, 2},
    {"rcp", OP_RCP, 1}, {"rsq", OP_RSQ, 1}, {"dp3", OP_DP3, 2}, {"dp4", OP_DP4, 2}, {"min", OP_MIN, 2},
    {"max", OP_MAX, 2}, {"slt", OP_SLT, 2}, {"sge", OP_SGE, 2}, {"lrp", OP_LRP, 3}, {"m4x4", OP_M4x4, 2},
    {"m4x3", OP_M4x3, 2}, {"m3x3", OP_M3x3, 2}, {"pow", OP_POW, 2}, {"nrm", OP_NRM, 1}, {"mova", OP_MOVA, 1},
    {"cnd", OP_CND, 3}, {"cmp", OP_CMP, 3},
};

// The five-bit register type is split: its low three bits go to bits 28-30 and its high two to
// bits 11-12, with the number in bits 0-10 and bit 31 set on every parameter token. For s3 the
// type is 10, giving 0x20000000 and 0x800, so the token is 0xA0000803.
ui32x s_fn_uiRegisterToken(ui32x _uiType, ui32x _uiNumber)
{
    return 0x80000000u | ((_uiType & 7) << 28) | ((_uiType & 0x18) << 8) | (_uiNumber & 0x7FF);
}
// Undoes the split made by s_fn_uiRegisterToken: 0xA0000803 gives 2 from the upper field and 8
// from the lower one, so 10, a sampler.
ui32x s_fn_uiTypeOf(DWORD _dw) { return ((_dw >> 28) & 7) | ((_dw >> 8) & 0x18); }

// State of one assembly run. m_oCode grows as lines are accepted and may hold a half-written
// instruction after a failure, so it is usable only if no line failed. m_uiMajor stays 0 until the
// version line has been read. The caller advances m_uiLine before each line so that errors carry
// the right number.
struct SAssembler {
    std::vector<DWORD> m_oCode;
    std::string m_oError;
    bool m_bVertex = true;
    ui32x m_uiMajor = 0, m_uiMinor = 0;
    ui32x m_uiLine = 0;

    // Returns false so that a check can record its message and leave in one statement. A later
    // call replaces the earlier text, so callers stop at the first failure.
    bool m_fn_bFail(const std::string &_ro)
    {
        m_oError = "line " + std::to_string(m_uiLine) + ": " + _ro;
        return false;
    }

    // "r0", "c[a0.x + 3]", "oPos", ... into a register token; relative addressing sets bit 13.
    bool m_fn_bRegister(std::string _oText, ui32x &_ruiToken, bool &_rbRelative)
    {
        // Spaces are dropped and letters lowered before matching, so "c[a0.x + 3]" and "C[A0.X+3]"
        // read the same and the tests below need one spelling.
        _rbRelative = false;
        std::string o;
        for (char ch : _oText)
            if (!std::isspace((unsigned char)ch))
                o += (char)std::tolower((unsigned char)ch);
        ui32x uiNumber = 0, uiType;
        // Accepts digits that run to the end of the text and a value below 2048, the most the
        // eleven-bit number field can hold. "r12" passes with 12; "r1x" and "r2048" do not, and
        // end up as unknown registers.
        auto fn_bNumber = [&](size_t uiAt) {
            if (uiAt >= o.size() || !std::isdigit((unsigned char)o[uiAt]))
                return false;
            uiNumber = (ui32x)std::strtoul(o.c_str() + uiAt, nullptr, 10);
            return o.find_first_not_of("0123456789", uiAt) == std::string::npos && uiNumber < 2048;
        };
        // The relative form is tested before the prefixes below. A bare c[a0.x] counts as offset
        // 0; otherwise a plus sign and a digit must follow, so a negative offset is refused.
        if (o.rfind("c[", 0) == 0 && o.back() == ']') {
            std::string oInside = o.substr(2, o.size() - 3);
            if (oInside.rfind("a0.x", 0) != 0)
                return m_fn_bFail("relative addressing is c[a0.x + n]");
            uiNumber = 0;
            if (oInside.size() > 4) {
                if (oInside[4] != '+' || !std::isdigit((unsigned char)oInside[5 < oInside.size() ? 5 : 4]))
                    return m_fn_bFail("relative addressing is c[a0.x + n]");
                uiNumber = (ui32x)std::strtoul(oInside.c_str() + 5, nullptr, 10);
            }
            _rbRelative = true;
            // Bit 13 marks the constant as relative and the number field holds the offset alone:
            // c[a0.x + 3] becomes 0xA0002003.
            _ruiToken = s_fn_uiRegisterToken(RT_CONST, uiNumber) | 0x2000;
            return uiNumber < 2048 || m_fn_bFail("constant out of range");
        }
        // These three have names instead of numbers but share one register type, with 0, 1 and 2
        // as the number that tells them apart. The translator maps the same numbers back.
        if (o == "opos" || o == "ofog" || o == "opts") {
            _ruiToken = s_fn_uiRegisterToken(RT_RASTOUT, o == "opos" ? 0 : o == "ofog" ? 1 : 2);
            return true;
        }
        struct SPrefix { const char *m_sz; ui32x m_uiType; };
        const SPrefix aPrefixes[] = {{"od", RT_ATTROUT}, {"ot", RT_TEXCRDOUT}, {"oc", RT_COLOROUT}, {"r", RT_TEMP},
                                     {"v", RT_INPUT}, {"c", RT_CONST}, {"a", RT_ADDR}, {"t", RT_TEXTURE}, {"s", RT_SAMPLER}};
        for (const SPrefix &p : aPrefixes) {
            size_t n = std::strlen(p.m_sz);
            if (o.compare(0, n, p.m_sz) == 0 && fn_bNumber(n)) {
                uiType = p.m_uiType;
                // Address registers exist in vertex shaders and texture registers in pixel
                // shaders. As both encode as type 3, letting the wrong one through would silently
                // name the other kind.
                if ((p.m_sz[0] == 'a' && !m_bVertex) || (p.m_sz[0] == 't' && m_bVertex))
                    return m_fn_bFail("register " + _oText + " does not exist here");
                _ruiToken = s_fn_uiRegisterToken(uiType, uiNumber);
                return true;
            }
        }
        return m_fn_bFail("unknown register '" + _oText + "'");
    }

    // Appends one destination token: register, write mask in bits 16-19, result modifiers from bit
    // 20 and shift from bit 24. For "add_x2_sat r0.xz" the mask is 5, the modifier 1 and the shift
    // 1, so the token is 0x81150000. Nothing is appended on failure.
    bool m_fn_bDestination(const std::string &_roText, ui32x _uiModifiers, ui32x _uiShift)
    {
        std::string oRegister = _roText, oMask;
        size_t uiDot = _roText.find('.');
        if (uiDot != std::string::npos)
            oRegister = _roText.substr(0, uiDot), oMask = _roText.substr(uiDot + 1);
        ui32x uiToken;
        bool bRelative;
        if (!m_fn_bRegister(oRegister, uiToken, bRelative))
            return false;
        if (bRelative)
            return m_fn_bFail("a destination cannot be addressed relatively");
        // No mask means all four lanes. With a mask given, the bits start from 0 and are added one
        // by one.
        ui32x uiMask = oMask.empty() ? 0xF : 0;
        const char *szOrder = "xyzw";
        size_t uiLast = 0;
        for (char ch : oMask) {
            const char *p = std::strchr(szOrder, std::tolower((unsigned char)ch) == 'r' ? 'x' : std::tolower((unsigned char)ch) == 'g' ? 'y' : std::tolower((unsigned char)ch) == 'b' ? 'z' : std::tolower((unsigned char)ch) == 'a' ? 'w' : std::tolower((unsigned char)ch));
            // Lanes must come in x, y, z, w order without repeats. The comparison with uiLast
            // rejects "yx"; the test of the bit already set rejects "xx", which the comparison
            // would let pass. A zero character is refused first, as strchr would find the string's
            // terminator.
            if (!ch || !p || (size_t)(p - szOrder) < uiLast || (uiMask >> (p - szOrder)) & 1)
                return m_fn_bFail("bad write mask '" + oMask + "'");
            uiLast = (size_t)(p - szOrder);
            uiMask |= 1u << (p - szOrder);
        }
        m_oCode.push_back(uiToken | (uiMask << 16) | (_uiModifiers << 20) | (_uiShift << 24));
        return true;
    }

    // Peels the operand from the outside in: minus sign, "1-", swizzle, underscore suffix, then
    // the register. In a ps_1_x shader "-r1_bx2.a" leaves r1 with the negated SM_SIGN form, 5, and
    // a swizzle of w in all lanes, 0xFF, giving 0x85FF0001.
    bool m_fn_bSource(std::string _oText)
    {
        ui32x uiModifier = SM_NONE;
        auto fn_bTrim = [&]() {
            while (!_oText.empty() && std::isspace((unsigned char)_oText.front()))
                _oText.erase(0, 1);
            while (!_oText.empty() && std::isspace((unsigned char)_oText.back()))
                _oText.pop_back();
        };
        fn_bTrim();
        bool bNegate = false;
        if (!_oText.empty() && _oText[0] == '-') {
            bNegate = true;
            _oText.erase(0, 1);
            fn_bTrim();
        }
        if (_oText.rfind("1-", 0) == 0) {
            if (m_bVertex || m_uiMajor >= 2)
                return m_fn_bFail("1-x is a ps_1_x modifier");
            uiModifier = SM_COMP;
            _oText.erase(0, 2);
            fn_bTrim();
        }
        std::string oSwizzle;
        size_t uiBracket = _oText.find(']');
        // The search for the swizzle's dot starts at the closing bracket when there is one.
        // Otherwise the dot inside c[a0.x + 3].xyz would be taken for it.
        size_t uiDot = _oText.find('.', uiBracket == std::string::npos ? 0 : uiBracket);
        std::string oRegister = uiDot == std::string::npos ? _oText : _oText.substr(0, uiDot);
        if (uiDot != std::string::npos)
            oSwizzle = _oText.substr(uiDot + 1);
        // The swizzle is already cut off, so the suffix runs to the end of the register text, as
        // in "r0_bx2" from "r0_bx2.a".
        size_t uiUnderscore = oRegister.find('_');
        if (uiUnderscore != std::string::npos) {
            std::string oSuffix = oRegister.substr(uiUnderscore);
            oRegister = oRegister.substr(0, uiUnderscore);
            // uiModifier can only be SM_COMP by now, so this also stops "1-r0_bias": the token has
            // room for one modifier code. Negation is merged later because it has combined codes
            // of its own.
            if (m_bVertex || m_uiMajor >= 2 || uiModifier)
                return m_fn_bFail("source modifier " + oSuffix + " is ps_1_x only");
            if (oSuffix == "_bias") uiModifier = SM_BIAS;
            else if (oSuffix == "_bx2") uiModifier = SM_SIGN;
            else if (oSuffix == "_x2") uiModifier = SM_X2;
            else return m_fn_bFail("unknown source modifier " + oSuffix);
        }
        if (bNegate) {
            if (uiModifier == SM_COMP)
                return m_fn_bFail("1-x cannot be negated");
            uiModifier = uiModifier == SM_NONE ? SM_NEG : uiModifier + 1; // the negated form follows each
        }
        ui32x uiToken;
        bool bRelative;
        if (!m_fn_bRegister(oRegister, uiToken, bRelative))
            return false;
        // 0xE4 is the identity swizzle, two bits per lane from the bottom: x=0, y=1, z=2, w=3.
        ui32x uiSwizzle = 0xE4;
        if (!oSwizzle.empty()) {
            if (oSwizzle.size() > 4)
                return m_fn_bFail("bad swizzle '" + oSwizzle + "'");
            ui32x aLanes[4];
            for (size_t i = 0; i < 4; ++i) {
                // A short swizzle repeats its last letter. ".xy" is read as x, y, y, y and packs
                // to 0x54; ".x" spreads x over all lanes and packs to 0.
                char ch = (char)std::tolower((unsigned char)oSwizzle[std::min(i, oSwizzle.size() - 1)]);
                const char *p = std::strchr("xyzw", ch == 'r' ? 'x' : ch == 'g' ? 'y' : ch == 'b' ? 'z' : ch == 'a' ? 'w' : ch);
                if (!ch || !p)
                    return m_fn_bFail("bad swizzle '" + oSwizzle + "'");
                aLanes[i] = (ui32x)(p - "xyzw");
            }
            uiSwizzle = aLanes[0] | (aLanes[1] << 2) | (aLanes[2] << 4) | (aLanes[3] << 6);
        }
        m_oCode.push_back(uiToken | (uiSwizzle << 16) | (uiModifier << 24));
        // From version 2 on, a relative source is followed by a second token naming the address
        // register; version 1 has bit 13 alone. The translator skips this token under the same
        // condition, so the two must agree or the tokens after it would be misread.
        if (bRelative && m_uiMajor >= 2)
            m_oCode.push_back(s_fn_uiRegisterToken(RT_ADDR, 0) | (0 << 16)); // a0.x
        return true;
    }

    // Splits on commas outside square brackets and trims each piece. Empty pieces are kept, so
    // "r0,,r1" yields three operands and the stray comma is noticed by the checks on count or
    // register.
    static std::vector<std::string> s_fn_oOperands(const std::string &_ro)
    {
        std::vector<std::string> o;
        std::string oCurrent;
        i32x iDepth = 0;
        for (char ch : _ro) {
            if (ch == '[') ++iDepth;
            if (ch == ']') --iDepth;
            if (ch == ',' && iDepth == 0) {
                o.push_back(oCurrent);
                oCurrent.clear();
            } else {
                oCurrent += ch;
            }
        }
        // The last operand has no comma after it and is added here. The second test keeps an empty
        // one after a trailing comma instead of dropping it.
        if (!oCurrent.empty() || !o.empty())
            o.push_back(oCurrent);
        for (std::string &s : o) {
            while (!s.empty() && std::isspace((unsigned char)s.front())) s.erase(0, 1);
            while (!s.empty() && std::isspace((unsigned char)s.back())) s.pop_back();
        }
        return o;
    }

    // Assembles one line: cuts comments, lowers the mnemonic, handles the version, strips co-issue
    // and modifier suffixes, then dispatches to def, dcl, the texture instructions or the s_aOps
    // table. Blank and comment-only lines succeed without adding tokens. Each instruction is
    // written opcode first, destination second, sources after it.
    bool m_fn_bLine(std::string _oLine)
    {
        for (const char *szComment : {"//", ";"}) {
            size_t uiAt = _oLine.find(szComment);
            if (uiAt != std::string::npos)
                _oLine.erase(uiAt);
        }
        std::istringstream oWords(_oLine);
        std::string oMnemonic;
        if (!(oWords >> oMnemonic))
            return true;
        std::string oRest;
        std::getline(oWords, oRest);
        for (char &ch : oMnemonic)
            ch = (char)std::tolower((unsigned char)ch);
        std::vector<std::string> oOperands = s_fn_oOperands(oRest);
        // Until a version has set m_uiMajor, no other instruction is accepted. The digits are
        // picked from fixed places in the name, which holds because only the seven listed
        // spellings get there: ps_1_4 gives 1 and 4 and the token 0xFFFF0104.
        if (!m_uiMajor) {
            bool bVertex = oMnemonic.rfind("vs_", 0) == 0;
            if (oMnemonic == "vs_1_1" || oMnemonic == "vs_2_0" || oMnemonic == "ps_1_1" || oMnemonic == "ps_1_2" ||
                oMnemonic == "ps_1_3" || oMnemonic == "ps_1_4" || oMnemonic == "ps_2_0") {
                m_bVertex = bVertex;
                m_uiMajor = (ui32x)(oMnemonic[3] - '0');
                m_uiMinor = (ui32x)(oMnemonic[5] - '0');
                m_oCode.push_back((bVertex ? 0xFFFE0000u : 0xFFFF0000u) | (m_uiMajor << 8) | m_uiMinor);
                return oOperands.empty() || m_fn_bFail("a version takes no operands");
            }
            return m_fn_bFail("the first instruction must be a version (vs_1_1, vs_2_0, ps_1_1-ps_1_4, ps_2_0)");
        }
        bool bCoIssue = false;
        // The plus sign goes first so that the suffix loop and the name lookups see the plain
        // mnemonic.
        if (oMnemonic[0] == '+') {
            if (m_bVertex || m_uiMajor >= 2)
                return m_fn_bFail("co-issue is ps_1_x only");
            bCoIssue = true;
            oMnemonic.erase(0, 1);
        }
        // Instruction modifiers: _sat, and the ps_1_x shifts.
        ui32x uiModifiers = 0, uiShift = 0;
        // Takes suffixes off the end one at a time, so add_x2_sat loses _sat, then _x2, and leaves
        // add. Mnemonics starting with dcl are left alone because their underscore introduces a
        // usage, as in dcl_texcoord1.
        for (size_t uiAt; (uiAt = oMnemonic.rfind('_')) != std::string::npos && oMnemonic.rfind("dcl", 0) != 0;) {
            std::string oSuffix = oMnemonic.substr(uiAt);
            if (oSuffix == "_sat")
                uiModifiers |= 1;
            else if ((oSuffix == "_x2" || oSuffix == "_x4" || oSuffix == "_d2") && !m_bVertex && m_uiMajor < 2)
                uiShift = oSuffix == "_x2" ? 1 : oSuffix == "_x4" ? 2 : 0xF;
            else
                return m_fn_bFail("unknown modifier " + oSuffix);
            oMnemonic.erase(uiAt);
        }
        size_t uiStart = m_oCode.size();
        // Called after the operands are in place, because the length is known only then. Version 2
        // stores the number of tokens after the opcode in bits 24 and up: "mov r0, c1" has two, so
        // its opcode token becomes 0x02000001. Version 1 tokens carry no length. Co-issue sets bit
        // 30.
        auto fn_vLength = [&]() {
            if (m_uiMajor >= 2)
                m_oCode[uiStart] |= (DWORD)((m_oCode.size() - uiStart - 1) << 24);
            if (bCoIssue)
                m_oCode[uiStart] |= 0x40000000u;
        };
        // def is followed by the constant's destination token and four raw float bit patterns, not
        // parameter tokens, so it bypasses the source parser.
        if (oMnemonic == "def") {
            if (oOperands.size() != 5)
                return m_fn_bFail("def takes a constant and four values");
            m_oCode.push_back(OP_DEF);
            if (!m_fn_bDestination(oOperands[0], 0, 0))
                return false;
            // The type can be checked only after parsing, so the token just appended is read back.
            // A wrong one may stay in m_oCode, since failure ends the run.
            if (s_fn_uiTypeOf(m_oCode.back()) != RT_CONST)
                return m_fn_bFail("def defines a c register");
            for (i32x i = 1; i < 5; ++i) {
                char *pEnd = nullptr;
                f32x f = std::strtof(oOperands[i].c_str(), &pEnd);
                // The whole operand must be a number: no progress by strtof means there was none,
                // and leftover text means something like "1.0x".
                if (pEnd == oOperands[i].c_str() || *pEnd)
                    return m_fn_bFail("bad number '" + oOperands[i] + "'");
                DWORD dw;
                std::memcpy(&dw, &f, 4);
                m_oCode.push_back(dw);
            }
            fn_vLength();
            return true;
        }
        if (oMnemonic.rfind("dcl", 0) == 0) {
            if (oOperands.size() != 1)
                return m_fn_bFail("dcl takes one register");
            std::string oUsage = oMnemonic.size() > 4 ? oMnemonic.substr(4) : "";
            // The order matters: a name's index in this table is the usage number written to the
            // token, and the translator compares it with the D3DDECLUSAGE values. The count 14
            // below must match the table's length.
            static const char *const s_aUsages[] = {"position", "blendweight", "blendindices", "normal", "psize",
                                                    "texcoord", "tangent", "binormal", "tessfactor", "positiont",
                                                    "color", "fog", "depth", "sample"};
            ui32x uiDcl = 0x80000000u;
            // Sampler kinds are tested before usage names because "2d" begins with a digit and
            // would be split into an empty name. The kind goes to bit 27 and up, so dcl_2d gives
            // 0x90000000.
            if (oUsage == "2d" || oUsage == "cube" || oUsage == "volume") {
                uiDcl |= (oUsage == "2d" ? 2u : oUsage == "cube" ? 3u : 4u) << 27;
            } else if (!oUsage.empty()) {
                // Splits a trailing index from the name: texcoord1 becomes usage 5 with index 1,
                // so 0x80010005. A name without digits has index 0, and the index may not exceed
                // 15, the largest value its four bits hold.
                size_t uiDigits = oUsage.find_first_of("0123456789");
                std::string oName = oUsage.substr(0, uiDigits);
                ui32x uiIndex = uiDigits == std::string::npos ? 0 : (ui32x)std::strtoul(oUsage.c_str() + uiDigits, nullptr, 10);
                ui32x uiUsage = 0;
                while (uiUsage < 14 && oName != s_aUsages[uiUsage])
                    ++uiUsage;
                if (uiUsage == 14 || uiIndex > 15)
                    return m_fn_bFail("unknown declaration " + oMnemonic);
                uiDcl |= uiUsage | (uiIndex << 16);
            }
            m_oCode.push_back(OP_DCL);
            m_oCode.push_back(uiDcl);
            if (!m_fn_bDestination(oOperands[0], 0, 0))
                return false;
            fn_vLength();
            return true;
        }
        if (oMnemonic == "tex" || oMnemonic == "texcoord" || oMnemonic == "texld" || oMnemonic == "texcrd") {
            // The texture instructions differ by version. ps_1_1 to ps_1_3 take a lone destination
            // whose number also selects the texture, ps_1_4 adds a coordinate source, and ps_2_0
            // names the sampler as a third operand. No vertex version has them.
            bool bOld = !m_bVertex && m_uiMajor == 1 && m_uiMinor <= 3;
            bool bOk = m_bVertex ? false
                       : bOld    ? (oMnemonic == "tex" || oMnemonic == "texcoord") && oOperands.size() == 1
                       : m_uiMajor == 1 ? (oMnemonic == "texld" || oMnemonic == "texcrd") && oOperands.size() == 2
                                        : oMnemonic == "texld" && oOperands.size() == 3;
            if (!bOk)
                return m_fn_bFail(oMnemonic + " is not available in this version or takes other operands");
            // tex and texld share one opcode, as do texcoord and texcrd. The translator tells them
            // apart again by the shader version.
            m_oCode.push_back(oMnemonic == "tex" || oMnemonic == "texld" ? OP_TEX : OP_TEXCOORD);
            if (!m_fn_bDestination(oOperands[0], uiModifiers, uiShift))
                return false;
            for (size_t i = 1; i < oOperands.size(); ++i)
                if (!m_fn_bSource(oOperands[i]))
                    return false;
            fn_vLength();
            return true;
        }
        // The operand count and the version are checked before the opcode is appended. pow and nrm
        // are refused for ps_1_x only.
        for (const SOp &o : s_aOps)
            if (oMnemonic == o.m_szName) {
                if (oOperands.size() != o.m_uiSources + 1)
                    return m_fn_bFail(oMnemonic + " takes " + std::to_string(o.m_uiSources + 1) + " operands");
                bool bPixelOnly = o.m_uiCode == OP_CND || o.m_uiCode == OP_CMP;
                bool bVertexOnly = o.m_uiCode == OP_M4x4 || o.m_uiCode == OP_M4x3 || o.m_uiCode == OP_M3x3 ||
                                   o.m_uiCode == OP_MOVA || o.m_uiCode == OP_SLT || o.m_uiCode == OP_SGE;
                if ((bPixelOnly && m_bVertex) || (bVertexOnly && !m_bVertex) ||
                    (o.m_uiCode == OP_MOVA && m_uiMajor < 2) ||
                    ((o.m_uiCode == OP_POW || o.m_uiCode == OP_NRM) && m_uiMajor < 2 && !m_bVertex))
                    return m_fn_bFail(oMnemonic + " is not available in this version");
                m_oCode.push_back(o.m_uiCode);
                if (!m_fn_bDestination(oOperands[0], uiModifiers, uiShift))
                    return false;
                for (ui32x i = 1; i <= o.m_uiSources; ++i)
                    if (!m_fn_bSource(oOperands[i]))
                        return false;
                fn_vLength();
                return true;
            }
        return m_fn_bFail("unknown instruction '" + oMnemonic + "'");
    }
};

// ---- Token streams to GLSL ----

struct STranslator {
    const DWORD *m_p = nullptr;
    size_t m_uiCount = 0, m_uiAt = 0;
    bool m_bVertex = true;
    ui32x m_uiMajor = 0, m_uiMinor = 0;
    std::string m_oBody, m_oError;
    std::map<ui32x, std::string> m_oDefs;      // cN with def values
    std::map<ui32x, i32x> m_oInputs;           // vN -> attribute location (vertex)
    std::map<ui32x, std::string> m_oSamplers;  // sN -> sampler type
    ui32x m_uiMaxConst = 0;
    bool m_bRelative = false, m_bUsesT[8] = {}, m_bUsesV[2] = {};
    bool m_bWritesResult = false; // oPos, oC0, or r0 in ps_1_x

    bool m_fn_bFail(const std::string &_ro)
    {
        m_oError = _ro;
        return false;
    }

    // Gives the GLSL name of a register, or an empty string when its type or number is out of
    // range for this kind of shader, which callers turn into an error. It also records what it
    // names, so calling it has an effect: a constant or interpolator used without passing here
    // would be missing from the declarations.
    std::string m_fn_oRegister(DWORD _dw, bool _bRelative)
    {
        ui32x uiType = s_fn_uiTypeOf(_dw), n = _dw & 0x7FF;
        std::string sN = std::to_string(n);
        switch (uiType) {
        case RT_TEMP: return n < 32 ? "r[" + sN + "]" : "";
        case RT_INPUT:
            if (m_bVertex)
                return m_oInputs.count(n) ? "a_v" + sN : "vec4(0.0)";
            if (n < 2) {
                m_bUsesV[n] = true;
                return "v_COLOR" + sN;
            }
            return "";
        case RT_CONST:
            // The index is known only when the shader runs, so it is clamped to the array, and
            // m_bRelative makes the array full size: 256 vectors for vertex shaders, 32 for pixel
            // shaders.
            if (_bRelative) {
                m_bRelative = true;
                return std::string(m_bVertex ? "vs_c" : "ps_c") + "[clamp(a0.x + " + sN + ", 0, " +
                       std::to_string(m_bVertex ? 255 : 31) + ")]";
            }
            // A constant set by def is replaced by its literal text and does not count towards
            // m_uiMaxConst. The lookup sees only the defs read so far, so a def has to come before
            // the instructions that use it.
            if (m_oDefs.count(n))
                return m_oDefs[n];
            if (n >= (m_bVertex ? 256u : 32u))
                return "";
            m_uiMaxConst = std::max(m_uiMaxConst, n + 1);
            return std::string(m_bVertex ? "vs_c[" : "ps_c[") + sN + "]";
        case RT_ADDR:
            if (m_bVertex)
                return n == 0 ? "a0f" : "";
            if (n < 8) {
                m_bUsesT[n] = true;
                return "t" + sN;
            }
            return "";
        case RT_RASTOUT: return m_bVertex ? (n == 0 ? "oPos" : n == 1 ? "oFog" : n == 2 ? "oPts" : "") : "";
        case RT_ATTROUT: return m_bVertex && n < 2 ? "oD" + sN : "";
        case RT_TEXCRDOUT: return m_bVertex && n < 8 ? "oT" + sN : "";
        case RT_COLOROUT: return !m_bVertex && n < 4 ? "oC" + sN : "";
        case RT_SAMPLER: return !m_bVertex && n < 16 ? "s" + sN : ""; // named only; texld reads its unit
        default: return "";
        }
    }

    // Reads one source parameter and returns a complete vec4 expression. Everything with a
    // modifier is put in parentheses, so callers can append .x or join it with operators without
    // changing its meaning.
    bool m_fn_bSource(std::string &_ro)
    {
        if (m_uiAt >= m_uiCount)
            return m_fn_bFail("instruction runs past the end");
        DWORD dw = m_p[m_uiAt++];
        bool bRelative = (dw & 0x2000) != 0;
        // Steps over the address register token that version 2 places after a relative source. Its
        // contents are not read, since a0.x is the one form handled.
        if (bRelative && m_uiMajor >= 2) {
            if (m_uiAt >= m_uiCount)
                return m_fn_bFail("instruction runs past the end");
            ++m_uiAt;
        }
        std::string oRegister = m_fn_oRegister(dw, bRelative);
        if (oRegister.empty() || !(dw & 0x80000000u))
            return m_fn_bFail("bad source register");
        ui32x uiSwizzle = (dw >> 16) & 0xFF;
        std::string oSwizzle = ".";
        for (ui32x i = 0; i < 4; ++i)
            oSwizzle += "xyzw"[(uiSwizzle >> (2 * i)) & 3];
        std::string o = oRegister + oSwizzle;
        // These two are float variables in the generated code and cannot take a four-lane swizzle,
        // so they are widened to a vec4 instead.
        if (oRegister == "oFog" || oRegister == "oPts")
            o = "vec4(" + oRegister + ")";
        switch ((dw >> 24) & 0xF) {
        case SM_NONE: break;
        case SM_NEG: o = "(-" + o + ")"; break;
        case SM_BIAS: o = "(" + o + " - vec4(0.5))"; break;
        case SM_BIAS + 1: o = "(vec4(0.5) - " + o + ")"; break;
        case SM_SIGN: o = "(2.0 * " + o + " - vec4(1.0))"; break;
        case SM_SIGN + 1: o = "(vec4(1.0) - 2.0 * " + o + ")"; break;
        case SM_COMP: o = "(vec4(1.0) - " + o + ")"; break;
        case SM_X2: o = "(2.0 * " + o + ")"; break;
        case SM_X2 + 1: o = "(-2.0 * " + o + ")"; break;
        default: return m_fn_bFail("unsupported source modifier");
        }
        _ro = o;
        return true;
    }

    // Source register N + k for the matrix instructions.
    bool m_fn_bSourcePlus(DWORD _dwToken, ui32x _uiPlus, std::string &_ro)
    {
        DWORD dw = (_dwToken & ~0x7FFu) | ((_dwToken & 0x7FF) + _uiPlus);
        std::string oRegister = m_fn_oRegister(dw, (dw & 0x2000) != 0);
        if (oRegister.empty())
            return m_fn_bFail("bad matrix register");
        _ro = oRegister;
        return true;
    }

    // Reads the version, then instructions until the end token; tokens after that are not looked
    // at. Running out without an end token is an error, including when a comment's length carries
    // the position past the end.
    bool m_fn_bRun()
    {
        if (m_uiCount < 2)
            return m_fn_bFail("empty code");
        m_bVertex = (m_p[0] & 0xFFFF0000) == 0xFFFE0000;
        m_uiMajor = D3DSHADER_VERSION_MAJOR(m_p[0]);
        m_uiMinor = D3DSHADER_VERSION_MINOR(m_p[0]);
        if (m_bVertex ? !((m_uiMajor == 1 && m_uiMinor == 1) || (m_uiMajor == 2 && m_uiMinor == 0))
                      : !((m_uiMajor == 1 && m_uiMinor >= 1 && m_uiMinor <= 4) || (m_uiMajor == 2 && m_uiMinor == 0)))
            return m_fn_bFail("version outside the translated subset");
        for (m_uiAt = 1; m_uiAt < m_uiCount;) {
            DWORD dwInstruction = m_p[m_uiAt++];
            ui32x uiOp = dwInstruction & 0xFFFF;
            if (uiOp == OP_END)
                return true;
            if (uiOp == OP_COMMENT) {
                // A comment stores its length in bits 16-30, in tokens not counting itself.
                // Skipping it whole matters, since its data could otherwise be read as
                // instructions.
                m_uiAt += (dwInstruction >> 16) & 0x7FFF;
                continue;
            }
            if (!m_fn_bInstruction(uiOp))
                return false;
        }
        return m_fn_bFail("no end token");
    }

    // Consumes one instruction's operands and appends at most one GLSL statement to m_oBody; def
    // and dcl only fill the tables. m_uiAt stands just after the opcode on entry and must be at
    // the next instruction on success.
    bool m_fn_bInstruction(ui32x _uiOp)
    {
        if (_uiOp == OP_DEF) {
            // def occupies five more tokens, one register and four floats, and the check covers
            // them all before the copy below reads them.
            if (m_uiAt + 5 > m_uiCount)
                return m_fn_bFail("def runs past the end");
            ui32x n = m_p[m_uiAt] & 0x7FF;
            f32x a[4];
            std::memcpy(a, m_p + m_uiAt + 1, 16);
            char aText[256];
            // Nine significant digits are enough to bring back the same 32-bit float when the text
            // is parsed.
            std::snprintf(aText, sizeof(aText), "vec4(%.9g, %.9g, %.9g, %.9g)", a[0], a[1], a[2], a[3]);
            std::string oText = aText;
            // printf writes such values as words, which are not GLSL literals. The assembler's
            // strtof accepts "inf", so a def with it passes there and is stopped here.
            if (oText.find("nan") != std::string::npos || oText.find("inf") != std::string::npos)
                return m_fn_bFail("def with a value that is not a number");
            m_oDefs[n] = oText;
            m_uiAt += 5;
            return true;
        }
        if (_uiOp == OP_DCL) {
            if (m_uiAt + 2 > m_uiCount)
                return m_fn_bFail("dcl runs past the end");
            DWORD dwDcl = m_p[m_uiAt], dwRegister = m_p[m_uiAt + 1];
            m_uiAt += 2;
            ui32x n = dwRegister & 0x7FF, uiType = s_fn_uiTypeOf(dwRegister);
            // For samplers only the kind matters: 3 is a cube, 4 a volume, and anything else is
            // treated as 2D. Declarations of pixel shader inputs add nothing here, since those are
            // recorded when they are used.
            if (uiType == RT_SAMPLER) {
                ui32x uiKind = (dwDcl >> 27) & 0xF;
                if (n >= 16)
                    return m_fn_bFail("sampler out of range");
                m_oSamplers[n] = uiKind == 3 ? "samplerCube" : uiKind == 4 ? "sampler3D" : "sampler2D";
            } else if (m_bVertex && uiType == RT_INPUT) {
                // Indexed by usage number from position (0) to tangent (6), so the order must
                // follow D3DDECLUSAGE. Colour and texcoord are handled apart because they have
                // more than one slot; the others are accepted with index 0 only.
                static const i32x s_aLocations[] = {D3D9_LOCATION_POSITION, D3D9_LOCATION_BLENDWEIGHT,
                                                    D3D9_LOCATION_BLENDINDICES, D3D9_LOCATION_NORMAL,
                                                    D3D9_LOCATION_PSIZE, D3D9_LOCATION_TEXCOORD0, D3D9_LOCATION_TANGENT};
                ui32x uiUsage = dwDcl & 0x1F, uiIndex = (dwDcl >> 16) & 0xF;
                i32x iLocation = -1;
                if (uiUsage == D3DDECLUSAGE_COLOR && uiIndex < 2)
                    iLocation = D3D9_LOCATION_COLOR0 + (i32x)uiIndex;
                else if (uiUsage == D3DDECLUSAGE_TEXCOORD && uiIndex < 8)
                    iLocation = D3D9_LOCATION_TEXCOORD0 + (i32x)uiIndex;
                else if (uiUsage <= D3DDECLUSAGE_TANGENT && uiUsage != D3DDECLUSAGE_TEXCOORD && !uiIndex)
                    iLocation = s_aLocations[uiUsage];
                // -1 means that no rule above matched, for example a binormal or a third colour.
                // The limit of sixteen applies to the vN number itself, not to the location.
                if (iLocation < 0 || n >= 16)
                    return m_fn_bFail("vertex input declaration without a stream slot");
                m_oInputs[n] = iLocation;
            }
            return true;
        }
        if (m_uiAt >= m_uiCount)
            return m_fn_bFail("instruction runs past the end");
        DWORD dwDest = m_p[m_uiAt++];
        std::string oDest = m_fn_oRegister(dwDest, false);
        // A parameter token must have bit 31 set, and bit 13 would mean relative addressing, which
        // destinations do not support.
        if (oDest.empty() || !(dwDest & 0x80000000u) || (dwDest & 0x2000))
            return m_fn_bFail("bad destination register");
        ui32x uiMask = (dwDest >> 16) & 0xF;
        std::string a, b, c, e;
        ui32x uiSources = 0;
        for (const SOp &o : s_aOps)
            if (o.m_uiCode == _uiOp)
                uiSources = o.m_uiSources;
        // The texture opcodes are not in s_aOps because their source count depends on the version:
        // two from version 2, one in ps_1_4, none before. For other opcodes, 0 here means the
        // table has no entry.
        if (_uiOp == OP_TEX || _uiOp == OP_TEXCOORD)
            uiSources = m_uiMajor >= 2 ? 2 : (m_uiMinor == 4 ? 1 : 0);
        else if (!uiSources)
            return m_fn_bFail("instruction " + std::to_string(_uiOp) + " outside the translated subset");
        std::string *apSources[3] = {&a, &b, &c};
        // The raw tokens are kept beside the text because matrix and texture instructions need
        // register numbers, which cannot be taken back from a GLSL expression.
        DWORD adwTokens[3] = {};
        for (ui32x i = 0; i < uiSources; ++i) {
            adwTokens[i] = m_uiAt < m_uiCount ? m_p[m_uiAt] : 0;
            if (!m_fn_bSource(*apSources[i]))
                return false;
        }
        switch (_uiOp) {
        case OP_MOV: e = a; break;
        case OP_ADD: e = a + " + " + b; break;
        case OP_SUB: e = a + " - " + b; break;
        case OP_MUL: e = a + " * " + b; break;
        case OP_MAD: e = a + " * " + b + " + " + c; break;
        case OP_RCP: e = "vec4(1.0 / " + a + ".x)"; break;
        // The operand is made positive first, as inversesqrt is undefined for negative values. pow
        // below does the same for its base.
        case OP_RSQ: e = "vec4(inversesqrt(abs(" + a + ".x)))"; break;
        case OP_DP3: e = "vec4(dot(" + a + ".xyz, " + b + ".xyz))"; break;
        case OP_DP4: e = "vec4(dot(" + a + ", " + b + "))"; break;
        case OP_MIN: e = "min(" + a + ", " + b + ")"; break;
        case OP_MAX: e = "max(" + a + ", " + b + ")"; break;
        // The comparison works per lane, and the vec4 constructor turns true and false into 1.0
        // and 0.0, the result slt and sge give.
        case OP_SLT: e = "vec4(lessThan(" + a + ", " + b + "))"; break;
        case OP_SGE: e = "vec4(greaterThanEqual(" + a + ", " + b + "))"; break;
        // mix weights its second argument by the third, so the sources are turned round: lrp with
        // a = 0.25 gives 0.25 of b and 0.75 of c.
        case OP_LRP: e = "mix(" + c + ", " + b + ", " + a + ")"; break;
        case OP_POW: e = "vec4(pow(abs(" + a + ".x), " + b + ".x))"; break;
        // The length comes from x, y and z, but all four lanes are scaled. The lower bound keeps a
        // zero vector from a division by zero, so it stays zero.
        case OP_NRM: e = a + " * inversesqrt(max(dot(" + a + ".xyz, " + a + ".xyz), 1e-30))"; break;
        // The weight is 0 or 1 in each lane, so mix selects instead of blending: b where a is
        // above 0.5, otherwise c. cmp does the same with a test for zero or more.
        case OP_CND: e = "mix(" + c + ", " + b + ", vec4(greaterThan(" + a + ", vec4(0.5))))"; break;
        case OP_CMP: e = "mix(" + c + ", " + b + ", vec4(greaterThanEqual(" + a + ", vec4(0.0))))"; break;
        case OP_MOVA: e = a; break;
        // Each row becomes a dot product with the next register. m4x4 r0, v0, c4 takes its x from
        // c4 and its w from c7. The three-row forms put 0.0 in w merely to fill the vec4 and then
        // drop w from the write mask, so the destination keeps its old w.
        case OP_M4x4: case OP_M4x3: case OP_M3x3: {
            ui32x uiRows = _uiOp == OP_M4x4 ? 4 : 3;
            bool bThree = _uiOp == OP_M3x3;
            e = "vec4(";
            for (ui32x r = 0; r < 4; ++r) {
                std::string oRow;
                if (r < uiRows && !m_fn_bSourcePlus(adwTokens[1], r, oRow))
                    return false;
                e += r < uiRows ? (bThree ? "dot(" + a + ".xyz, " + oRow + ".xyz)" : "dot(" + a + ", " + oRow + ")") : "0.0";
                e += r < 3 ? ", " : ")";
            }
            if (uiRows == 3)
                uiMask &= 7;
            break;
        }
        case OP_TEX:
            if (m_uiMajor >= 2) {
                ui32x n = adwTokens[1] & 0x7FF;
                // A sampler without a declaration is taken as 2D, and the entry makes m_fn_oSource
                // declare its uniform. Cube and volume samplers need three coordinates, so the
                // swizzle follows the recorded type.
                if (!m_oSamplers.count(n))
                    m_oSamplers[n] = "sampler2D";
                e = "texture(s_Tex" + std::to_string(n) + ", " + a + (m_oSamplers[n] == "sampler2D" ? ".xy)" : ".xyz)");
            } else {
                ui32x n = dwDest & 0x7FF;
                // The register number comes from the code: ps_1_x has eight texture registers.
                if (n >= 8)
                    return m_fn_bFail("texture register out of range");
                m_oSamplers[n] = "sampler2D";
                // Before ps_1_4 the destination tN also names the coordinates, which are read from
                // the interpolator because the local tN holds the sampled result. ps_1_4 takes
                // them from its source operand.
                std::string oCoord = m_uiMinor == 4 ? a : "v_TEXCOORD" + std::to_string(n);
                // The interpolator was named here without m_fn_oRegister, so its use has to be
                // recorded by hand, or its declaration could be missing.
                if (m_uiMinor != 4)
                    m_bUsesT[n] = true;
                e = "texture(s_Tex" + std::to_string(n) + ", " + oCoord + ".xy)";
            }
            break;
        case OP_TEXCOORD:
            if ((dwDest & 0x7FF) >= 8)
                return m_fn_bFail("texture register out of range");
            // Before ps_1_4 the coordinates are limited to 0..1, while the ps_1_4 form passes its
            // source through unclamped.
            e = m_uiMinor == 4 ? a : "clamp(v_TEXCOORD" + std::to_string(dwDest & 0x7FF) + ", 0.0, 1.0)";
            if (m_uiMinor != 4)
                m_bUsesT[dwDest & 0x7FF] = true;
            break;
        default: return m_fn_bFail("instruction outside the translated subset");
        }
        // The shift comes before the clamp: with _x2_sat a result of 0.7 becomes 1.4 and then 1.0.
        // The other way round it would leave as 1.4.
        ui32x uiShift = (dwDest >> 24) & 0xF;
        if (uiShift)
            e = "(" + e + ") * " + std::string(uiShift == 1 ? "2.0" : uiShift == 2 ? "4.0" : uiShift == 3 ? "8.0" : uiShift == 0xF ? "0.5" : uiShift == 0xE ? "0.25" : "0.125");
        if ((dwDest >> 20) & 1)
            e = "clamp(" + e + ", 0.0, 1.0)";
        std::string oMask;
        for (ui32x i = 0; i < 4; ++i)
            if (uiMask & (1u << i))
                oMask += "xyzw"[i];
        // a0f is a marker from m_fn_oRegister, not a variable: the address register is the integer
        // vector a0, so a conversion is needed. A value of 2.6 gives 3 with mova and 2 with mov.
        if (oDest == "a0f") {
            // mova rounds; vs_1_1's mov to a0 floors.
            m_oBody += "  a0 = ivec4(" + std::string(_uiOp == OP_MOVA ? "floor(" + e + " + vec4(0.5))" : "floor(" + e + ")") + ");\n";
            return true;
        }
        // Both are floats, so x of the result is stored and the write mask plays no part.
        if (oDest == "oFog" || oDest == "oPts") {
            m_oBody += "  " + oDest + " = (" + e + ").x;\n";
            return true;
        }
        // The mask is applied on both sides to keep lanes paired. "add r0.xy, v0, c1", with v0
        // declared, becomes r[0].xy = (a_v0.xyzw + vs_c[1].xyzw).xy.
        m_oBody += "  " + oDest + "." + oMask + " = (" + e + ")." + oMask + ";\n";
        // Notes that the output was written at least once, in any lane. ps_1_x has no output
        // register; its colour is whatever r0 holds at the end.
        m_bWritesResult |= oDest == (m_bVertex ? "oPos" : m_uiMajor >= 2 ? "oC0" : "r[0]");
        return true;
    }

    // Builds the full GLSL text around m_oBody from the records of the run. Every register the
    // body can name as a local is declared with a start value, so a program that leaves an output
    // unwritten still yields defined results.
    std::string m_fn_oSource()
    {
        std::string o = "#version 330\n";
        if (m_bVertex) {
            for (const auto &roInput : m_oInputs)
                o += "layout(location = " + std::to_string(roInput.second) + ") in vec4 a_v" + std::to_string(roInput.first) + ";\n";
            // GLSL does not allow an array of size zero, so at least one vector is declared even
            // when the program reads no constants. D3DX_fn_bTranslate reports the size by the same
            // formula, and the two must stay alike.
            o += "uniform vec4 vs_c[" + std::to_string(m_bRelative ? 256u : std::max(m_uiMaxConst, 1u)) + "];\n"
                 "uniform vec4 d3d9_Viewport;\nout vec4 v_COLOR0;\nout vec4 v_COLOR1;\nout float v_FOG0;\n";
            // All eight coordinates are written whether the program uses them or not, so any pixel
            // shader made here finds the inputs it declares.
            for (i32x i = 0; i < 8; ++i)
                o += "out vec4 v_TEXCOORD" + std::to_string(i) + ";\n";
            o += "void main()\n{\n  vec4 r[32];\n  for (int i = 0; i < 32; ++i) r[i] = vec4(0.0);\n  ivec4 a0 = ivec4(0);\n"
                 "  vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0); vec4 oD0 = vec4(1.0); vec4 oD1 = vec4(0.0); float oFog = 1.0;"
                 " float oPts = 1.0;\n";
            for (i32x i = 0; i < 8; ++i)
                o += "  vec4 oT" + std::to_string(i) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
            o += m_oBody;
            o += "  v_COLOR0 = oD0; v_COLOR1 = oD1; v_FOG0 = oFog;\n";
            for (i32x i = 0; i < 8; ++i)
                o += "  v_TEXCOORD" + std::to_string(i) + " = oT" + std::to_string(i) + ";\n";
            // Converts from Direct3D clip space to OpenGL's. Depth of 0..w is stretched to -w..w:
            // z = 0 gives -w and z = w gives w. y changes sign, and x and y gain an offset
            // multiplied by w, so that after the divide it is the constant 1/d3d9_Viewport.z in x
            // and 1/d3d9_Viewport.w in y.
            o += "  gl_PointSize = oPts;\n"
                 "  gl_Position = vec4(oPos.x + oPos.w / d3d9_Viewport.z, -oPos.y + oPos.w / d3d9_Viewport.w,"
                 " 2.0 * oPos.z - oPos.w, oPos.w);\n}\n";
            return o;
        }
        o += "uniform vec4 ps_c[" + std::to_string(m_bRelative ? 32u : std::max(m_uiMaxConst, 1u)) + "];\n";
        for (i32x i = 0; i < 2; ++i)
            if (m_bUsesV[i])
                o += "in vec4 v_COLOR" + std::to_string(i) + ";\n";
        // In ps_1_4 and ps_2_0 the tN registers start out holding the interpolated coordinates. In
        // earlier versions they hold what tex or texcoord writes, so they start at zero.
        bool bTexturesAreInputs = m_uiMajor >= 2 || m_uiMinor == 4;
        for (i32x i = 0; i < 8; ++i)
            if (m_bUsesT[i])
                o += "in vec4 v_TEXCOORD" + std::to_string(i) + ";\n";
        for (const auto &roSampler : m_oSamplers)
            o += "uniform " + roSampler.second + " s_Tex" + std::to_string(roSampler.first) + ";\n";
        o += "layout(location = 0) out vec4 o_Color0;\nvoid main()\n{\n  vec4 r[32];\n"
             "  for (int i = 0; i < 32; ++i) r[i] = vec4(0.0);\n  vec4 oC0 = vec4(0.0), oC1 = vec4(0.0), oC2 = vec4(0.0), oC3 = vec4(0.0);\n";
        for (i32x i = 0; i < 8; ++i)
            if (m_bUsesT[i])
                o += "  vec4 t" + std::to_string(i) + " = " + (bTexturesAreInputs ? "v_TEXCOORD" + std::to_string(i) : "vec4(0.0)") + ";\n";
        o += m_oBody;
        o += std::string("  o_Color0 = ") + (m_uiMajor >= 2 ? "oC0" : "r[0]") + ";\n}\n";
        return o;
    }
};

} // namespace

// Instruction tokens to GLSL (for the linker); false with the reason for anything outside the subset.
bool D3DX_fn_bTranslate(const DWORD *_pTokens, size_t _uiCount, D3DX_SGlsl &_roGlsl, std::string &_roError,
                        bool _bComplete)
{
    STranslator o;
    o.m_p = _pTokens;
    o.m_uiCount = _uiCount;
    if (!o.m_fn_bRun()) {
        _roError = o.m_oError;
        return false;
    }
    if (_bComplete && !o.m_bWritesResult) {
        _roError = o.m_bVertex ? "the program never writes oPos" : "the program never writes its colour";
        return false;
    }
    _roGlsl = D3DX_SGlsl();
    _roGlsl.m_oSource = o.m_fn_oSource();
    _roGlsl.m_uiFloatRegisters = o.m_bRelative ? (o.m_bVertex ? 256u : 32u) : std::max(o.m_uiMaxConst, 1u);
    // The uniform names must match those declared in m_fn_oSource. The unit stored with each is
    // the sampler number itself, so s_Tex3 goes with unit 3.
    for (const auto &roSampler : o.m_oSamplers)
        _roGlsl.m_oSamplers.push_back({"s_Tex" + std::to_string(roSampler.first), roSampler.first});
    return true;
}

// Both assembly entry points end up here. The outputs are cleared before anything can fail, so a
// caller never sees an old pointer after an error. ppShader is required and ppErrorMsgs optional.
static HRESULT s_fn_hAssemble(const char *_pSrc, size_t _uiLength, ID3DXBuffer **ppShader, ID3DXBuffer **ppErrorMsgs)
{
    if (ppShader)
        *ppShader = nullptr;
    if (ppErrorMsgs)
        *ppErrorMsgs = nullptr;
    if (!_pSrc || !ppShader)
        return D3DERR_INVALIDCALL;
    SAssembler oAssembler;
    // Reading stops at the given length or at the first zero byte, whichever comes first, so the
    // text need not be terminated.
    std::istringstream oLines(std::string(_pSrc, strnlen(_pSrc, _uiLength)));
    bool bOk = true;
    for (std::string oLine; bOk && std::getline(oLines, oLine);) {
        ++oAssembler.m_uiLine;
        bOk = oAssembler.m_fn_bLine(oLine);
    }
    // Text with nothing but blank lines and comments passes line by line yet leaves no tokens, not
    // even a version.
    if (bOk && oAssembler.m_oCode.empty()) {
        oAssembler.m_oError = "no version";
        bOk = false;
    }
    if (bOk) {
        // The end token must be in place before the trial translation, which fails without one.
        oAssembler.m_oCode.push_back(OP_END);
        D3DX_SGlsl oGlsl;
        std::string oError;
        // The GLSL is thrown away; the call is a check for what the line parser lets through, such
        // as r40 when there are 32 temporaries. Completeness is not asked for, so a program
        // without an output write still assembles. Messages from this step carry no line number.
        if (!D3DX_fn_bTranslate(oAssembler.m_oCode.data(), oAssembler.m_oCode.size(), oGlsl, oError, false)) {
            oAssembler.m_oError = oError;
            bOk = false;
        }
    }
    if (!bOk) {
        // The extra byte includes the terminating zero, so the buffer can be used directly as a C
        // string.
        if (ppErrorMsgs)
            *ppErrorMsgs = D3DX_fn_poNewBuffer(oAssembler.m_oError.c_str(), oAssembler.m_oError.size() + 1);
        return D3DXERR_INVALIDDATA;
    }
    *ppShader = D3DX_fn_poNewBuffer(oAssembler.m_oCode.data(), oAssembler.m_oCode.size() * 4);
    return D3D_OK;
}

HRESULT D3DXAssembleShader(const char *pSrcData, UINT SrcDataLen, const D3DXMACRO *, ID3DXInclude *, DWORD,
                           ID3DXBuffer **ppShader, ID3DXBuffer **ppErrorMsgs)
{
    return s_fn_hAssemble(pSrcData, SrcDataLen, ppShader, ppErrorMsgs);
}

// Reads the whole file into memory and assembles it like any other text. A null name or a file
// that cannot be opened gives D3DERR_INVALIDCALL, while an empty file gets as far as the assembler
// and fails there with "no version".
HRESULT D3DXAssembleShaderFromFileA(const char *pSrcFile, const D3DXMACRO *pDefines, ID3DXInclude *pInclude,
                                    DWORD Flags, ID3DXBuffer **ppShader, ID3DXBuffer **ppErrorMsgs)
{
    FILE *pf = pSrcFile ? Plat_fn_pfOpen(pSrcFile, "rb") : nullptr;
    if (!pf)
        return D3DERR_INVALIDCALL;
    std::string oSource;
    char aBuffer[4096];
    // fread returns 0 at the end of the file and on a read error alike, so either one ends the
    // loop with the text gathered so far.
    for (size_t n; (n = std::fread(aBuffer, 1, sizeof(aBuffer), pf)) > 0;)
        oSource.append(aBuffer, n);
    std::fclose(pf);
    return D3DXAssembleShader(oSource.c_str(), (UINT)oSource.size(), pDefines, pInclude, Flags, ppShader, ppErrorMsgs);
}
