// HLSL compilation: glslang's HLSL front end to SPIR-V, then SPIRV-Cross to GLSL 330. The code
// returned is a token stream: version token, constant table ("CTAB"), the GLSL ("GLSL"), end.
// Constant registers are assigned here, as Direct3D 9 assigns them: explicit registers kept, the
// others one register boundary each, after them in declaration order. The uniform block becomes a
// flat vec4 array (vs_c / ps_c) whose element N is register cN, so the device's float registers
// upload as they are.
#include "platform/d3d9/D3DX_Shader.h"
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/Plat_Path.h"
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// "register(cN)" of each global the source names, by name.
std::map<std::string, ui32x> s_fn_oExplicitRegisters(const std::string &_roSource, char _cKind)
{
    // Works on the raw text, since the registers are needed by name when the block is laid out.
    // For "float4 a[3] : register(c5)" it reads 5 forwards from the word "register", then walks
    // backwards over ':' and "[3]" to the name and stores a -> 5. A name found twice keeps the
    // later number.
    std::map<std::string, ui32x> o;
    for (size_t uiAt = _roSource.find("register"); uiAt != std::string::npos; uiAt = _roSource.find("register", uiAt + 8)) {
        size_t p = uiAt + 8;
        while (p < _roSource.size() && std::isspace((unsigned char)_roSource[p]))
            ++p;
        if (p >= _roSource.size() || _roSource[p] != '(')
            continue;
        ++p;
        while (p < _roSource.size() && std::isspace((unsigned char)_roSource[p]))
            ++p;
        // The kind letter is compared in lower case, so C5 and c5 are the same; registers of
        // another kind, such as s0 when 'c' is asked for, are passed over.
        if (p >= _roSource.size() || std::tolower((unsigned char)_roSource[p]) != _cKind)
            continue;
        ui32x uiRegister = (ui32x)std::strtoul(_roSource.c_str() + p + 1, nullptr, 10);
        // Back over ':' and an array size to the name.
        size_t q = uiAt;
        while (q > 0 && std::isspace((unsigned char)_roSource[q - 1]))
            --q;
        // Without a ':' before it the word is not a binding on a declaration, so nothing is
        // recorded.
        if (q == 0 || _roSource[q - 1] != ':')
            continue;
        --q;
        while (q > 0 && std::isspace((unsigned char)_roSource[q - 1]))
            --q;
        // One bracket pair is stepped over, so that the name found is that of the array and not
        // its size.
        if (q > 0 && _roSource[q - 1] == ']') {
            while (q > 0 && _roSource[q - 1] != '[')
                --q;
            if (q > 0)
                --q;
            while (q > 0 && std::isspace((unsigned char)_roSource[q - 1]))
                --q;
        }
        size_t uiEnd = q;
        while (q > 0 && (std::isalnum((unsigned char)_roSource[q - 1]) || _roSource[q - 1] == '_'))
            --q;
        if (q < uiEnd)
            o[_roSource.substr(q, uiEnd - q)] = uiRegister;
    }
    return o;
}

// Semantic name and index: "TEXCOORD3" -> ("TEXCOORD", 3); "COLOR" -> ("COLOR", 0).
std::pair<std::string, ui32x> s_fn_oSemantic(const char *_sz)
{
    // Upper case first, so that the callers can compare with plain string equality: "TexCoord3"
    // and "TEXCOORD3" give the same pair.
    std::string o;
    for (const char *p = _sz; *p; ++p)
        o += (char)std::toupper((unsigned char)*p);
    size_t uiDigits = o.size();
    while (uiDigits > 0 && std::isdigit((unsigned char)o[uiDigits - 1]))
        --uiDigits;
    ui32x uiIndex = uiDigits < o.size() ? (ui32x)std::strtoul(o.c_str() + uiDigits, nullptr, 10) : 0;
    return {o.substr(0, uiDigits), uiIndex};
}

// Attribute location of a vertex input, or -1 when the device has none for it, which s_fn_bToGlsl
// turns into an error. The index counts for POSITION (0 alone), COLOR (0-1) and TEXCOORD (0-7);
// for the other semantics it is ignored.
i32x s_fn_iInputLocation(const std::pair<std::string, ui32x> &_ro)
{
    const std::string &s = _ro.first;
    if (s == "POSITION" || s == "POSITIONT") return _ro.second ? -1 : D3D9_LOCATION_POSITION;
    if (s == "BLENDWEIGHT") return D3D9_LOCATION_BLENDWEIGHT;
    if (s == "BLENDINDICES") return D3D9_LOCATION_BLENDINDICES;
    if (s == "NORMAL") return D3D9_LOCATION_NORMAL;
    if (s == "PSIZE") return D3D9_LOCATION_PSIZE;
    if (s == "COLOR") return _ro.second < 2 ? D3D9_LOCATION_COLOR0 + (i32x)_ro.second : -1;
    if (s == "TEXCOORD") return _ro.second < 8 ? D3D9_LOCATION_TEXCOORD0 + (i32x)_ro.second : -1;
    if (s == "TANGENT") return D3D9_LOCATION_TANGENT;
    return -1;
}

// What s_fn_bToGlsl gives back beside the GLSL itself: the constants for the table, uniforms first
// and samplers after them, and the error text. The text can stay empty on a failure, and the
// caller then puts in a general message.
struct SCompiled {
    std::vector<DWORD> m_oCode;
    std::vector<D3DX_SConstant> m_oConstants;
    std::string m_oErrors;
};

// Parses, links and emits one stage. On failure the info log goes to _roErrors; a result without
// any words also counts as a failure, though it leaves no text.
bool s_fn_bToSpirv(const std::string &_roSource, const char *_szEntry, bool _bVertex, std::vector<ui32x> &_roSpirv,
                   std::string &_roErrors)
{
    // glslang's process-wide set-up must come before the first TShader and is wanted once, also
    // when several threads compile at the same time.
    static std::once_flag s_oInit;
    std::call_once(s_oInit, [] { glslang::InitializeProcess(); });
    EShLanguage eStage = _bVertex ? EShLangVertex : EShLangFragment;
    glslang::TShader oShader(eStage);
    const char *szSource = _roSource.c_str();
    int iLength = (int)_roSource.size();
    // glslang keeps these pointers and does not copy the text, so szSource, iLength and the source
    // string must live until parse has run.
    oShader.setStringsWithLengths(&szSource, &iLength, 1);
    oShader.setEntryPoint(_szEntry);
    oShader.setSourceEntryPoint(_szEntry);
    oShader.setEnvInput(glslang::EShSourceHlsl, eStage, glslang::EShClientVulkan, 100);
    oShader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    oShader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes glslang write the HLSL semantics into the SPIR-V as UserSemantic decorations.
    // s_fn_bToGlsl finds inputs and outputs through them; without this call each would look
    // nameless and be skipped.
    oShader.setEnvTargetHlslFunctionality1();
    oShader.setHlslIoMapping(true);
    // Samplers declared without a register get a binding from this, which later serves as their
    // texture unit.
    oShader.setAutoMapBindings(true);
    oShader.setAutoMapLocations(true);
    EShMessages eMessages = (EShMessages)(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl |
                                          EShMsgHlslDX9Compatible | EShMsgHlslLegalization);
    if (!oShader.parse(GetDefaultResources(), 100, false, eMessages)) {
        _roErrors = oShader.getInfoLog();
        return false;
    }
    // Declared after oShader so that it is destroyed before it: glslang wants a linked program
    // gone before its shaders.
    glslang::TProgram oProgram;
    oProgram.addShader(&oShader);
    // mapIO has to run before the SPIR-V is generated, because it settles the bindings and
    // locations that are written there.
    if (!oProgram.link(eMessages) || !oProgram.mapIO()) {
        _roErrors = oProgram.getInfoLog();
        return false;
    }
    glslang::SpvOptions oOptions;
    glslang::GlslangToSpv(*oProgram.getIntermediate(eStage), _roSpirv, &oOptions);
    return !_roSpirv.empty();
}

// Owner of what the SPIRV-Cross C interface hands out. The parsed code, the compiler, the resource
// lists and the returned strings belong to the context and go with it, so the early returns need
// no clean-up of their own.
struct SContext {
    spvc_context m_p = nullptr;
    ~SContext() { if (m_p) spvc_context_destroy(m_p); }
};

// Rewrites names, offsets and locations in the reflected SPIR-V first and compiles last, since the
// GLSL is produced from those decorations. _roSource is needed as well because the explicit
// constant registers are read from the text. On false, _roOut and _roGlsl may be partly filled.
bool s_fn_bToGlsl(const std::vector<ui32x> &_roSpirv, const std::string &_roSource, bool _bVertex, SCompiled &_roOut,
                  D3DX_SGlsl &_roGlsl)
{
    SContext oContext;
    spvc_parsed_ir pIr;
    spvc_compiler pCompiler;
    // No error text here: there is no context yet that could be asked for one.
    if (spvc_context_create(&oContext.m_p) != SPVC_SUCCESS)
        return false;
    auto fn_bFail = [&]() {
        _roOut.m_oErrors = spvc_context_get_last_error_string(oContext.m_p);
        return false;
    };
    // With ownership taken, the parsed code belongs to the compiler, and pIr must not be used
    // again afterwards.
    if (spvc_context_parse_spirv(oContext.m_p, _roSpirv.data(), _roSpirv.size(), &pIr) != SPVC_SUCCESS ||
        spvc_context_create_compiler(oContext.m_p, SPVC_BACKEND_GLSL, pIr, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &pCompiler) !=
            SPVC_SUCCESS)
        return fn_bFail();
    spvc_resources pResources;
    spvc_compiler_create_shader_resources(pCompiler, &pResources);
    const spvc_reflected_resource *pList;
    size_t uiList;
    const char *szBlock = _bVertex ? "vs_c" : "ps_c";

    // Constants: registers as Direct3D 9 gives them, written as member offsets.
    std::map<std::string, ui32x> oExplicit = s_fn_oExplicitRegisters(_roSource, 'c');
    spvc_resources_get_resource_list_for_type(pResources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &pList, &uiList);
    // One past the highest register in use, which is the length the flat vec4 array needs.
    ui32x uiRegisters = 0;
    for (size_t b = 0; b < uiList; ++b) {
        spvc_type pBlock = spvc_compiler_get_type_handle(pCompiler, pList[b].base_type_id);
        ui32x uiMembers = spvc_type_get_num_member_types(pBlock);
        // One constant on its way to a register. m_uiRegister means nothing until the second pass
        // below unless m_bExplicit is set.
        struct SMember { std::string m_oName; ui32x m_uiRegisters, m_uiRegister; D3DX_SConstant m_oConstant; bool m_bExplicit; };
        std::vector<SMember> oMembers;
        for (ui32x m = 0; m < uiMembers; ++m) {
            spvc_type pType = spvc_compiler_get_type_handle(pCompiler, spvc_type_get_member_type(pBlock, m));
            D3DX_SConstant c;
            c.m_oName = spvc_compiler_get_member_name(pCompiler, pList[b].base_type_id, m);
            spvc_basetype eBase = spvc_type_get_basetype(pType);
            // The block is flattened to an array of vec4, which needs one basic type throughout,
            // so integer and bool constants stop the compilation.
            if (eBase != SPVC_BASETYPE_FP32) {
                _roOut.m_oErrors = "constant '" + c.m_oName + "': only float constants are supported";
                return false;
            }
            ui32x uiVector = spvc_type_get_vector_size(pType), uiColumns = spvc_type_get_columns(pType);
            // An array without a stated size reports 0 and is counted as one element.
            c.m_uiElements = spvc_type_get_num_array_dimensions(pType) ? std::max(spvc_type_get_array_dimension(pType, 0), 1u) : 1;
            ui32x uiPerElement = 1;
            if (uiColumns > 1) {
                // glslang turns HLSL's rows into SPIR-V columns; a column-major HLSL matrix keeps
                // one register per HLSL column.
                bool bRowMajor = spvc_compiler_has_member_decoration(pCompiler, pList[b].base_type_id, m, SpvDecorationRowMajor);
                // A float4x3 arrives as four SPIR-V columns of three components, so uiColumns = 4
                // gives its rows and uiVector = 3 its columns. Decorated RowMajor it takes 3
                // registers, one per HLSL column; otherwise it takes 4. An array of two such
                // matrices doubles that to 6 or 8.
                c.m_uiRows = uiColumns;
                c.m_uiColumns = uiVector;
                c.m_eClass = bRowMajor ? D3DXPC_MATRIX_COLUMNS : D3DXPC_MATRIX_ROWS;
                uiPerElement = bRowMajor ? uiVector : uiColumns;
            } else {
                // Scalars and short vectors also take a whole register each, as uiPerElement stays
                // 1.
                c.m_uiRows = 1;
                c.m_uiColumns = uiVector;
                c.m_eClass = uiVector == 1 ? D3DXPC_SCALAR : D3DXPC_VECTOR;
            }
            c.m_uiCount = uiPerElement * c.m_uiElements;
            auto it = oExplicit.find(c.m_oName);
            oMembers.push_back({c.m_oName, c.m_uiCount, it != oExplicit.end() ? it->second : 0, c, it != oExplicit.end()});
        }
        // The automatic registers start after the end of the highest explicit range. With a
        // four-register matrix at c4, uiNext becomes 8: a following float gets c8 and the matrix
        // after it starts at c9. Gaps below the explicit ranges are not filled. This needs its own
        // pass, because an explicit constant may be declared after an automatic one.
        ui32x uiNext = 0;
        for (const SMember &o : oMembers)
            if (o.m_bExplicit)
                uiNext = std::max(uiNext, o.m_uiRegister + o.m_uiRegisters);
        for (ui32x m = 0; m < uiMembers; ++m) {
            SMember &o = oMembers[m];
            if (!o.m_bExplicit) {
                o.m_uiRegister = uiNext;
                uiNext += o.m_uiRegisters;
            }
            o.m_oConstant.m_uiIndex = o.m_uiRegister;
            // A register is 16 bytes, so a constant at c5 gets offset 80 and lands in element 5 of
            // the flattened array. The table entry takes the same number, which keeps lookup by
            // name and the shader in step.
            spvc_compiler_set_member_decoration(pCompiler, pList[b].base_type_id, m, SpvDecorationOffset, 16 * o.m_uiRegister);
            uiRegisters = std::max(uiRegisters, o.m_uiRegister + o.m_uiRegisters);
            _roOut.m_oConstants.push_back(o.m_oConstant);
        }
        // Variable and type both get the name, so that the flattened array is called vs_c or ps_c.
        // The names differ per stage because GLSL treats equally named uniforms of a linked
        // program as one.
        spvc_compiler_set_name(pCompiler, pList[b].id, szBlock);
        spvc_compiler_set_name(pCompiler, pList[b].base_type_id, szBlock);
        // Has to follow the new offsets and the naming, and come before the compile, which then
        // emits array accesses in place of a uniform block.
        if (spvc_compiler_flatten_buffer_block(pCompiler, pList[b].id) != SPVC_SUCCESS)
            return fn_bFail();
    }
    _roGlsl.m_uiFloatRegisters = uiRegisters;

    // Samplers: bound to the units of their registers.
    spvc_resources_get_resource_list_for_type(pResources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &pList, &uiList);
    for (size_t i = 0; i < uiList; ++i) {
        // The binding is the number from register(sN), or one that glslang chose.
        ui32x uiUnit = spvc_compiler_get_decoration(pCompiler, pList[i].id, SpvDecorationBinding);
        std::string oName = pList[i].name;
        if (oName.empty() || uiUnit >= 16) {
            _roOut.m_oErrors = "sampler '" + oName + "' outside s0-s15";
            return false;
        }
        spvc_type pType = spvc_compiler_get_type_handle(pCompiler, pList[i].type_id);
        SpvDim eDim = spvc_type_get_image_dimension(pType);
        D3DX_SConstant c;
        c.m_oName = oName;
        c.m_eSet = D3DXRS_SAMPLER;
        c.m_uiIndex = uiUnit;
        c.m_uiCount = 1;
        c.m_eClass = D3DXPC_OBJECT;
        // Anything that is neither a cube nor a volume is listed as a 2D sampler.
        c.m_eType = eDim == SpvDimCube ? D3DXPT_SAMPLERCUBE : eDim == SpvDim3D ? D3DXPT_SAMPLER3D : D3DXPT_SAMPLER2D;
        _roOut.m_oConstants.push_back(c);
        // The unit travels beside the source, because the GLSL is generated without binding
        // qualifiers and the text alone does not tell it.
        _roGlsl.m_oSamplers.push_back({oName, uiUnit});
    }

    // Inputs and outputs by semantic: vertex inputs at the device's attribute locations, the
    // values between the stages named after their semantics.
    auto fn_bVariables = [&](spvc_resource_type eType, bool bInput) {
        // Reuses the outer pList and uiList; the sampler loop is finished with them by now.
        spvc_resources_get_resource_list_for_type(pResources, eType, &pList, &uiList);
        for (size_t i = 0; i < uiList; ++i) {
            const char *szSemantic = spvc_compiler_get_decoration_string(pCompiler, pList[i].id, SpvDecorationUserSemantic);
            // Variables without a semantic keep the decorations glslang gave them.
            if (!szSemantic || !*szSemantic)
                continue;
            std::pair<std::string, ui32x> oSemantic = s_fn_oSemantic(szSemantic);
            if (_bVertex && bInput) {
                i32x iLocation = s_fn_iInputLocation(oSemantic);
                if (iLocation < 0) {
                    _roOut.m_oErrors = std::string("vertex input semantic ") + szSemantic + " has no stream slot";
                    return false;
                }
                spvc_compiler_set_decoration(pCompiler, pList[i].id, SpvDecorationLocation, (ui32x)iLocation);
            } else if (!_bVertex && !bInput) {
                // The index picks the render target: COLOR1 goes to location 1. Other pixel
                // outputs are left as they are.
                if (oSemantic.first == "COLOR" || oSemantic.first == "SV_TARGET")
                    spvc_compiler_set_decoration(pCompiler, pList[i].id, SpvDecorationLocation, oSemantic.second);
            } else if (_bVertex && oSemantic.first == "POSITION") {
                // A built-in may not carry a location, so that goes first; the output is then
                // written as gl_Position.
                spvc_compiler_unset_decoration(pCompiler, pList[i].id, SpvDecorationLocation);
                spvc_compiler_set_decoration(pCompiler, pList[i].id, SpvDecorationBuiltIn, SpvBuiltInPosition);
            } else {
                // GLSL 330 matches the values between the stages by name. Both stages build it
                // from the semantic, so the vertex output and the pixel input for TEXCOORD3 are
                // both v_TEXCOORD3, whatever order either shader declares them in. The location is
                // dropped because version 330 does not allow it on these variables.
                spvc_compiler_unset_decoration(pCompiler, pList[i].id, SpvDecorationLocation);
                std::string oName = "v_" + oSemantic.first + std::to_string(oSemantic.second);
                spvc_compiler_set_name(pCompiler, pList[i].id, oName.c_str());
            }
        }
        return true;
    };
    if (!fn_bVariables(SPVC_RESOURCE_TYPE_STAGE_INPUT, true) || !fn_bVariables(SPVC_RESOURCE_TYPE_STAGE_OUTPUT, false))
        return false;

    spvc_compiler_options pOptions;
    spvc_compiler_create_compiler_options(pCompiler, &pOptions);
    spvc_compiler_options_set_uint(pOptions, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(pOptions, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    // Without this extension no binding qualifiers are emitted, which plain GLSL 330 would not
    // accept.
    spvc_compiler_options_set_bool(pOptions, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    if (_bVertex) {
        // Direct3D clips z to 0..w and OpenGL to -w..w. The fix-up appends z = 2z - w, so that 0
        // becomes -w and w stays w.
        spvc_compiler_options_set_bool(pOptions, SPVC_COMPILER_OPTION_FIXUP_DEPTH_CONVENTION, SPVC_TRUE);
        spvc_compiler_options_set_bool(pOptions, SPVC_COMPILER_OPTION_FLIP_VERTEX_Y, SPVC_TRUE);
    }
    spvc_compiler_install_compiler_options(pCompiler, pOptions);
    const char *szGlsl = nullptr;
    if (spvc_compiler_compile(pCompiler, &szGlsl) != SPVC_SUCCESS || !szGlsl)
        return fn_bFail();
    // Copied because the returned text belongs to the context, which is destroyed on return.
    std::string oGlsl = szGlsl;
    if (_bVertex) {
        // Direct3D 9's pixel centres: half a pixel, after the y mirror SPIRV-Cross appended.
        size_t uiMain = oGlsl.find("void main()");
        // The last brace of the text closes main, which makes it the place for a statement that
        // must run after everything else in the shader.
        size_t uiLast = oGlsl.rfind('}');
        if (uiMain == std::string::npos || uiLast == std::string::npos || uiLast < uiMain) {
            _roOut.m_oErrors = "no entry point in the generated code";
            return false;
        }
        // On a viewport 640 pixels wide a pixel spans 2/640 of the clip range, so 1/640 is half of
        // it; the factor w cancels the later perspective divide. This insertion comes before the
        // one at uiMain, which would otherwise move the position held in uiLast.
        oGlsl.insert(uiLast, "    gl_Position.xy += gl_Position.w * vec2(1.0 / d3d9_Viewport.z, 1.0 / d3d9_Viewport.w);\n");
        oGlsl.insert(uiMain, "uniform vec4 d3d9_Viewport;\n\n");
    }
    _roGlsl.m_oSource = oGlsl;
    return true;
}

// "vs_2_0" -> version token; 0 for a profile this stand-in does not compile to.
DWORD s_fn_dwProfile(const char *_szProfile, bool &_rbVertex)
{
    // The fixed length and the two underscores make the digit positions below valid to read.
    if (!_szProfile || std::strlen(_szProfile) != 6 || _szProfile[2] != '_' || _szProfile[4] != '_')
        return 0;
    // A character below '0' wraps to a huge number and one above '9' gives more than 9, so both
    // fail the range tests: "vs_2_a" has the right length but yields 0.
    ui32x uiMajor = (ui32x)(_szProfile[3] - '0'), uiMinor = (ui32x)(_szProfile[5] - '0');
    if (!std::strncmp(_szProfile, "vs", 2)) {
        _rbVertex = true;
        return (uiMajor == 1 && uiMinor == 1) || ((uiMajor == 2 || uiMajor == 3) && uiMinor == 0) ? D3DVS_VERSION(uiMajor, uiMinor) : 0;
    }
    if (!std::strncmp(_szProfile, "ps", 2)) {
        _rbVertex = false;
        return (uiMajor == 1 && uiMinor >= 1 && uiMinor <= 4) || ((uiMajor == 2 || uiMajor == 3) && uiMinor == 0)
                   ? D3DPS_VERSION(uiMajor, uiMinor) : 0;
    }
    return 0;
}

} // namespace

// Runs the whole chain: profile, macros, SPIR-V, GLSL, token stream. The outputs are nulled first,
// and *ppShader is filled as the last step, so a failed call leaves it null. The include handler
// and the flags are not used.
HRESULT D3DXCompileShader(const char *pSrcData, UINT SrcDataLen, const D3DXMACRO *pDefines, ID3DXInclude *,
                          const char *pFunctionName, const char *pProfile, DWORD, ID3DXBuffer **ppShader,
                          ID3DXBuffer **ppErrorMsgs, ID3DXConstantTable **ppConstantTable)
{
    if (ppShader)
        *ppShader = nullptr;
    if (ppErrorMsgs)
        *ppErrorMsgs = nullptr;
    if (ppConstantTable)
        *ppConstantTable = nullptr;
    SCompiled oCompiled;
    // The size includes the terminating zero, so the buffer can be read as a C string.
    auto fn_hFail = [&](const std::string &roText) {
        if (ppErrorMsgs)
            *ppErrorMsgs = D3DX_fn_poNewBuffer(roText.c_str(), roText.size() + 1);
        return E_FAIL;
    };
    if (!pSrcData || !ppShader)
        return D3DERR_INVALIDCALL;
    bool bVertex = true;
    DWORD dwVersion = s_fn_dwProfile(pProfile, bVertex);
    if (!dwVersion)
        return fn_hFail(std::string("unknown profile ") + (pProfile ? pProfile : "(null)"));
    std::string oSource;
    // Macros become #define lines ahead of the source, so "A" with "1" gives "#define A 1". The
    // list ends at an entry with a null name, and a null definition becomes an empty one.
    for (const D3DXMACRO *p = pDefines; p && p->Name; ++p)
        oSource += std::string("#define ") + p->Name + " " + (p->Definition ? p->Definition : "") + "\n";
    // Stops at the first zero byte or at SrcDataLen, whichever comes first, so the source needs no
    // terminator.
    oSource.append(pSrcData, strnlen(pSrcData, SrcDataLen));
    std::vector<ui32x> oSpirv;
    std::string oErrors;
    const char *szEntry = pFunctionName && *pFunctionName ? pFunctionName : "main";
    if (!s_fn_bToSpirv(oSource, szEntry, bVertex, oSpirv, oErrors))
        return fn_hFail(oErrors.empty() ? "compilation failed" : oErrors);
    D3DX_SGlsl oGlsl;
    if (!s_fn_bToGlsl(oSpirv, oSource, bVertex, oCompiled, oGlsl))
        return fn_hFail(oCompiled.m_oErrors.empty() ? "translation failed" : oCompiled.m_oErrors);
    std::vector<DWORD> oCode = {dwVersion};
    std::vector<DWORD> oTable = D3DX_fn_oWriteCtab("Zvm2005 HLSL", dwVersion, pProfile, oCompiled.m_oConstants);
    std::vector<DWORD> oText = D3DX_fn_oWriteGlsl(oGlsl);
    // The length field of a Direct3D 9 comment token has 15 bits, so a block of more than 0x7FFF
    // DWORDs cannot be described.
    if (oTable.size() > 0x7FFF || oText.size() > 0x7FFF)
        return fn_hFail("shader too large");
    oCode.insert(oCode.end(), oTable.begin(), oTable.end());
    oCode.insert(oCode.end(), oText.begin(), oText.end());
    // The end token must be in place before the table is read back below: that call gets no
    // length.
    oCode.push_back(0x0000FFFF);
    // The table is read from the finished stream, not from oCompiled, so it is built from the same
    // data that the shader carries.
    if (ppConstantTable && FAILED(D3DXGetShaderConstantTable(oCode.data(), ppConstantTable)))
        return fn_hFail("constant table");
    *ppShader = D3DX_fn_poNewBuffer(oCode.data(), oCode.size() * 4);
    return D3D_OK;
}

// A null path or a file that does not open returns before the outputs are touched; they are nulled
// in D3DXCompileShader, not here.
HRESULT D3DXCompileShaderFromFileA(const char *pSrcFile, const D3DXMACRO *pDefines, ID3DXInclude *pInclude,
                                   const char *pFunctionName, const char *pProfile, DWORD Flags, ID3DXBuffer **ppShader,
                                   ID3DXBuffer **ppErrorMsgs, ID3DXConstantTable **ppConstantTable)
{
    FILE *pf = pSrcFile ? Plat_fn_pfOpen(pSrcFile, "rb") : nullptr;
    if (!pf)
        return D3DERR_INVALIDCALL;
    std::string oSource;
    char aBuffer[4096];
    // Read in binary and in pieces, so the file's size need not be known beforehand; the loop ends
    // when a read brings no bytes.
    for (size_t n; (n = std::fread(aBuffer, 1, sizeof(aBuffer), pf)) > 0;)
        oSource.append(aBuffer, n);
    std::fclose(pf);
    return D3DXCompileShader(oSource.c_str(), (UINT)oSource.size(), pDefines, pInclude, pFunctionName, pProfile, Flags,
                             ppShader, ppErrorMsgs, ppConstantTable);
}
