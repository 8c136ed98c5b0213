// The fixed-function pipeline as GLSL, generated from a state key: transforms and vertex blending,
// lights and material sources, texture-coordinate generation, the texture stages, alpha test and
// fog. Surfaces keep Direct3D's rows, so clip-space y is mirrored and Direct3D's pixel centres
// (integer coordinates) are met by a shift of half a pixel.
#include "platform/d3d9/D3D9_Internal.h"
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

std::string s_fn_oN(ui32x v) { return std::to_string(v); }

// Concatenation in one buffer (chains of operator+ on temporaries trip a false -Wrestrict in g++ 12).
std::string s_fn_oJoin(std::initializer_list<std::string_view> _oParts)
{
    std::string o;
    // The views may point into temporary strings built in the caller's argument list. Those live
    // only until the calling expression ends, so the text must be copied here and the views never
    // kept.
    for (std::string_view oPart : _oParts)
        o.append(oPart);
    return o;
}

// One stage argument: selector in the low bits, complement 0x10, alpha replicate 0x20.
std::string s_fn_oArg(ui32x _uiArg, ui32x _uiStage)
{
    std::string o;
    switch (_uiArg & 7) {
    case D3DTA_DIFFUSE: o = "v_Diffuse"; break;
    case D3DTA_CURRENT: o = "cur"; break;
    case D3DTA_TEXTURE: o = "t" + s_fn_oN(_uiStage); break;
    case D3DTA_TFACTOR: o = "u_TFactor"; break;
    case D3DTA_SPECULAR: o = "v_Specular"; break;
    case D3DTA_TEMP: o = "tmp"; break;
    case D3DTA_CONSTANT: o = "u_Const[" + s_fn_oN(_uiStage) + "]"; break;
    default: o = "cur"; break;
    }
    // Replication is applied before the complement, so each modifier wraps the text made so far.
    // For stage 0, 0x32 selects the texture with both flags and gives (vec4(1.0) - (t0).aaaa). The
    // brackets let the operations append swizzles or multiply without precedence trouble.
    if (_uiArg & D3DTA_ALPHAREPLICATE)
        o = s_fn_oJoin({"(", o, ").aaaa"});
    if (_uiArg & D3DTA_COMPLEMENT)
        o = s_fn_oJoin({"(vec4(1.0) - ", o, ")"});
    return o;
}

// Builds one vec4 expression for a texture operation. The stage loop clamps the result, so sums
// and scaled products may leave 0 to 1 here. The alpha side uses the same text and takes .a from
// it, which is why arguments stay whole vectors.
std::string s_fn_oOp(ui32x _uiOp, const std::string &a1, const std::string &a2, const std::string &a0,
                     ui32x _uiStage, bool _bColour)
{
    std::string t = s_fn_oJoin({"t", s_fn_oN(_uiStage)});
    switch (_uiOp) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return s_fn_oJoin({a1, " * ", a2});
    case D3DTOP_MODULATE2X: return s_fn_oJoin({"2.0 * ", a1, " * ", a2});
    case D3DTOP_MODULATE4X: return s_fn_oJoin({"4.0 * ", a1, " * ", a2});
    case D3DTOP_ADD: return s_fn_oJoin({a1, " + ", a2});
    case D3DTOP_ADDSIGNED: return s_fn_oJoin({a1, " + ", a2, " - vec4(0.5)"});
    case D3DTOP_ADDSIGNED2X: return s_fn_oJoin({"2.0 * (", a1, " + ", a2, " - vec4(0.5))"});
    case D3DTOP_SUBTRACT: return s_fn_oJoin({a1, " - ", a2});
    case D3DTOP_ADDSMOOTH: return s_fn_oJoin({a1, " + ", a2, " - ", a1, " * ", a2});
    // For the blend operations the second argument comes first in mix, because the factor weights
    // the first argument: a factor of 0.25 gives a quarter of a1 and three quarters of a2.
    case D3DTOP_BLENDDIFFUSEALPHA: return s_fn_oJoin({"mix(", a2, ", ", a1, ", v_Diffuse.a)"});
    case D3DTOP_BLENDTEXTUREALPHA: return s_fn_oJoin({"mix(", a2, ", ", a1, ", ", t, ".a)"});
    case D3DTOP_BLENDFACTORALPHA: return s_fn_oJoin({"mix(", a2, ", ", a1, ", u_TFactor.a)"});
    case D3DTOP_BLENDTEXTUREALPHAPM: return s_fn_oJoin({a1, " + ", a2, " * (1.0 - ", t, ".a)"});
    case D3DTOP_BLENDCURRENTALPHA: return s_fn_oJoin({"mix(", a2, ", ", a1, ", cur.a)"});
    // Reads the next stage's texel. Stage 7 therefore names t8, which is why the fragment shader
    // declares nine t variables for eight stages.
    case D3DTOP_PREMODULATE: return s_fn_oJoin({a1, " * t", s_fn_oN(_uiStage + 1)});
    // This and the next three operations mix a colour with an alpha and have a meaning for colour
    // only. On the alpha side they pass the first argument through.
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return _bColour ? s_fn_oJoin({a1, " + ", a1, ".a * ", a2}) : a1;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return _bColour ? s_fn_oJoin({a1, " * ", a2, " + ", a1, ".aaaa"}) : a1;
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return _bColour ? s_fn_oJoin({"(1.0 - ", a1, ".a) * ", a2, " + ", a1}) : a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        return _bColour ? s_fn_oJoin({"(vec4(1.0) - ", a1, ") * ", a2, " + ", a1, ".aaaa"}) : a1;
    // A bump stage leaves the running colour alone. Its effect appears in the sampling loop, where
    // the following stage's coordinates are shifted.
    case D3DTOP_BUMPENVMAP: case D3DTOP_BUMPENVMAPLUMINANCE: return "cur";
    case D3DTOP_DOTPRODUCT3:
        // Arguments are unpacked from 0..1 around 0.5, and the factor 4 restores the scale: two
        // vectors (0.5, 0.5, 1.0) give 4 * 0.25 = 1. The scalar fills all four channels, alpha
        // included.
        return s_fn_oJoin({"vec4(clamp(4.0 * dot((", a1, ").rgb - vec3(0.5), (", a2, ").rgb - vec3(0.5)), 0.0, 1.0))"});
    case D3DTOP_MULTIPLYADD: return s_fn_oJoin({a0, " + ", a1, " * ", a2});
    case D3DTOP_LERP: return s_fn_oJoin({"mix(", a2, ", ", a1, ", ", a0, ")"});
    default: return "cur";
    }
}

// Returns the condition under which a pixel passes the alpha test. Both sides are on the 0 to 255
// scale, so the equality tests compare whole steps. The default covers D3DCMP_ALWAYS as well as
// values outside the enumeration.
const char *s_fn_szCompare(ui32x _uiFunc)
{
    switch (_uiFunc) {
    case D3DCMP_NEVER: return "false";
    case D3DCMP_LESS: return "a8 < u_AlphaRef";
    case D3DCMP_EQUAL: return "a8 == u_AlphaRef";
    case D3DCMP_LESSEQUAL: return "a8 <= u_AlphaRef";
    case D3DCMP_GREATER: return "a8 > u_AlphaRef";
    case D3DCMP_NOTEQUAL: return "a8 != u_AlphaRef";
    case D3DCMP_GREATEREQUAL: return "a8 >= u_AlphaRef";
    default: return "true";
    }
}

// Gives the share of the surface colour that survives: 1 is no fog, 0 is full fog. Callers clamp
// it and call only for a nonzero mode, so the default is the linear one. u_Fog holds start, end
// and density in x, y, z; start 10, end 50 and depth 20 give 30 / 40 = 0.75. The max avoids a
// division by zero when start equals end.
std::string s_fn_oFogFormula(ui32x _uiMode, const char *_szDepth)
{
    std::string d = _szDepth;
    switch (_uiMode) {
    case D3DFOG_EXP: return "exp(-(" + d + ") * u_Fog.z)";
    case D3DFOG_EXP2: return "exp(-((" + d + ") * u_Fog.z) * ((" + d + ") * u_Fog.z))";
    default: return "(u_Fog.y - (" + d + ")) / max(u_Fog.y - u_Fog.x, 1e-20)";
    }
}

} // namespace

// Replaces both output strings with complete shaders. Only the key decides the text; matrices,
// colours, light parameters and fog distances are uniforms and need no new shader. Bytes 0 to 7 of
// the key hold the global state, followed by 12 bytes for each of eight stages. Any change to a
// bit position here must be matched where the key is built.
void D3D9_fn_vGenerateFixedFunction(const D3D9_SFixedKey &_roKey, std::string &_roVertex, std::string &_roFragment)
{
    const ui8x *k = _roKey.m_aBytes;
    bool bRhw = k[0] & 1, bLighting = k[0] & 2, bNormal = k[0] & 4, bColour0 = k[0] & 8, bColour1 = k[0] & 16;
    bool bSpecular = k[0] & 32, bLocalViewer = k[0] & 64, bNormalize = k[0] & 128;
    // Number of explicit blend weights. 1 to 3 use one matrix more than there are weights, while 0
    // and 4 use matrix 0 alone. Larger values would index past a_Weights and u_WorldView.
    ui32x uiBlend = k[1];
    bool bFog = k[6] & 1, bFogW = k[6] & 64;
    ui32x uiTableFog = (k[6] >> 1) & 3, uiVertexFog = (k[6] >> 3) & 3;
    bool bRangeFog = k[6] & 32;
    // The qualifier goes into both shaders, because GLSL 3.30 requires the interpolation
    // qualifiers of linked variables to agree.
    std::string oFlat = (k[7] & 0x80) ? "flat " : "";
    // The active stages end at the first zero colour operation, so nonzero bytes in later stages
    // have no effect.
    ui32x uiStages = 0;
    while (uiStages < 8 && k[8 + 12 * uiStages])
        ++uiStages;

    std::string &v = _roVertex;
    // The locations are a contract with the code that binds vertex attributes. Number 2 is left
    // out, and the texture coordinates take 7 to 14.
    v = "#version 330 core\n"
        "layout(location = 0) in vec4 a_Position;\n"
        "layout(location = 1) in vec4 a_Weights;\n"
        "layout(location = 3) in vec3 a_Normal;\n"
        "layout(location = 4) in vec4 a_PSize;\n"
        "layout(location = 5) in vec4 a_Color0;\n"
        "layout(location = 6) in vec4 a_Color1;\n";
    for (ui32x i = 0; i < 8; ++i)
        v += "layout(location = " + s_fn_oN(7 + i) + ") in vec4 a_Tex" + s_fn_oN(i) + ";\n";
    // Uniforms are declared whatever the key says. The linker may drop those a variant does not
    // use, so their location lookup can return -1.
    v += "uniform mat4 u_WorldView[4];\nuniform mat4 u_Normal[4];\nuniform mat4 u_Proj;\nuniform vec4 u_Viewport;\n"
         "uniform mat4 u_TexM[8];\nuniform vec4 u_Mat[4];\nuniform float u_Power;\nuniform vec4 u_Ambient;\n"
         "uniform vec4 u_LPos[8], u_LDir[8], u_LDiff[8], u_LSpec[8], u_LAmb[8], u_LAtt[8], u_LSpot[8];\n"
         "uniform vec4 u_Fog;\nuniform vec4 u_Point;\nuniform vec4 u_PointScale;\n" +
         oFlat + "out vec4 v_Diffuse;\n" + oFlat + "out vec4 v_Specular;\nout vec4 v_Tex0, v_Tex1, v_Tex2, v_Tex3, v_Tex4, v_Tex5, v_Tex6, v_Tex7;\n"
         "out float v_FogDepth;\n"
         "out float v_FogVertex;\nvoid main() {\n";
    // A vertex without colours counts as white diffuse and zero specular. The lighting sources
    // below read these variables too, so they get the same defaults.
    v += "  vec4 col0 = " + std::string(bColour0 ? "a_Color0" : "vec4(1.0)") + ";\n";
    v += "  vec4 col1 = " + std::string(bColour1 ? "a_Color1" : "vec4(0.0)") + ";\n";
    v += std::string("  float psize = ") + ((k[6] & 0x80) ? "a_PSize.x" : "u_Point.x") + ";\n";
    if (bRhw) {
        // Pretransformed vertices arrive in pixels. With a viewport 640 wide at 0, x = -0.5 maps
        // to -1 and x = 639.5 to +1. Multiplying by w cancels the hardware's division and keeps
        // interpolation perspective-correct. Here y needs no negation, since screen rows already
        // grow downwards. The zero pos and nrm exist because the point size and coordinate
        // generation code below may name them.
        v += "  float w = a_Position.w != 0.0 ? 1.0 / a_Position.w : 1.0;\n"
             "  vec2 ndc = (a_Position.xy + vec2(0.5) - u_Viewport.xy) / u_Viewport.zw * 2.0 - vec2(1.0);\n"
             "  gl_Position = vec4(ndc * w, (2.0 * a_Position.z - 1.0) * w, w);\n"
             "  vec3 pos = vec3(0.0); vec3 nrm = vec3(0.0);\n"
             "  v_Diffuse = col0; v_Specular = col1;\n"
             "  v_FogDepth = w; v_FogVertex = col1.a;\n";
    } else {
        v += "  vec4 p = vec4(a_Position.xyz, 1.0);\n";
        if (uiBlend == 0 || uiBlend == 4) {
            v += "  vec3 pos = (u_WorldView[0] * p).xyz;\n  vec3 nrm = mat3(u_Normal[0]) * a_Normal;\n";
        } else {
            // The last matrix takes whatever weight is left. With two weights 0.5 and 0.3,
            // matrices 0 and 1 use those and matrix 2 gets 0.2. Normals are blended the same way.
            v += "  float wl = 1.0; vec3 pos = vec3(0.0); vec3 nrm = vec3(0.0);\n";
            for (ui32x i = 0; i < uiBlend; ++i)
                v += "  pos += a_Weights[" + s_fn_oN(i) + "] * (u_WorldView[" + s_fn_oN(i) + "] * p).xyz;"
                     " nrm += a_Weights[" + s_fn_oN(i) + "] * (mat3(u_Normal[" + s_fn_oN(i) + "]) * a_Normal);"
                     " wl -= a_Weights[" + s_fn_oN(i) + "];\n";
            v += "  pos += wl * (u_WorldView[" + s_fn_oN(uiBlend) + "] * p).xyz; nrm += wl * (mat3(u_Normal[" +
                 s_fn_oN(uiBlend) + "]) * a_Normal);\n";
        }
        // A zero normal makes every nl below 0, so a lit vertex keeps only its ambient and
        // emissive parts.
        if (!bNormal)
            v += "  nrm = vec3(0.0);\n";
        // Normalizing a zero vector is undefined in GLSL, so a missing or cancelled normal stays
        // zero.
        if (bNormalize)
            v += "  if (dot(nrm, nrm) > 0.0) nrm = normalize(nrm);\n";
        // Adding clip.w / width becomes 1 / width after the division by w, which is half a pixel
        // because the clip range spans 2 units. Depth goes from Direct3D's 0..w to OpenGL's -w..w.
        v += "  vec4 clip = u_Proj * vec4(pos, 1.0);\n"
             "  gl_Position = vec4(clip.x + clip.w / u_Viewport.z, -clip.y + clip.w / u_Viewport.w,"
             " 2.0 * clip.z - clip.w, clip.w);\n";
        v += std::string("  v_FogDepth = ") + (bFogW ? "clip.w" : "clip.z / clip.w") + ";\n";
        v += std::string("  float fogDist = ") + (bRangeFog ? "length(pos)" : "abs(pos.z)") + ";\n";
        // Without a vertex fog mode the specular alpha supplies the fog factor, as for
        // pretransformed vertices.
        v += "  v_FogVertex = " + (uiVertexFog ? "clamp(" + s_fn_oFogFormula(uiVertexFog, "fogDist") + ", 0.0, 1.0)"
                                               : std::string("col1.a")) + ";\n";
        if (bLighting) {
            // Source 0 takes the material, 1 the first vertex colour and 2 the second. A value of
            // 3 must not occur, as the table has three entries.
            const char *aSources[3] = {"", "col0", "col1"};
            auto fn_oSource = [&](ui32x uiSource, const char *szMaterial) {
                return uiSource ? std::string(aSources[uiSource]) : std::string(szMaterial);
            };
            // The key orders the sources diffuse, specular, ambient, emissive, while u_Mat is
            // ordered diffuse, ambient, specular, emissive. Hence the indices 0, 2, 1, 3.
            v += "  vec4 md = " + fn_oSource(k[2] & 3, "u_Mat[0]") + ";\n";
            v += "  vec4 ms = " + fn_oSource((k[2] >> 2) & 3, "u_Mat[2]") + ";\n";
            v += "  vec4 ma = " + fn_oSource((k[2] >> 4) & 3, "u_Mat[1]") + ";\n";
            v += "  vec4 me = " + fn_oSource((k[2] >> 6) & 3, "u_Mat[3]") + ";\n";
            v += "  vec3 amb = u_Ambient.rgb; vec3 dif = vec3(0.0); vec3 spe = vec3(0.0);\n";
            // In camera space the eye is the origin and looks along +z, so a distant viewer lies
            // in the constant direction -z.
            v += std::string("  vec3 toEye = ") + (bLocalViewer ? "normalize(-pos)" : "vec3(0.0, 0.0, -1.0)") + ";\n";
            for (ui32x i = 0; i < 8; ++i) {
                if (!(k[3] & (1u << i)))
                    continue;
                // Light types take two bits each, four lights to a byte. Light 5 is read from bits
                // 2 and 3 of byte 5.
                ui32x uiType = (k[4 + i / 4] >> (2 * (i % 4))) & 3;
                std::string n = s_fn_oN(i);
                v += "  {\n    vec3 L; float att = 1.0;\n";
                if (uiType == D3DLIGHT_DIRECTIONAL) {
                    v += "    L = -u_LDir[" + n + "].xyz;\n";
                } else {
                    // The w component of u_LAtt is the range, beyond which the light contributes
                    // nothing. A vertex exactly at the light gets a fixed direction instead of a
                    // division by zero.
                    v += "    vec3 d = u_LPos[" + n + "].xyz - pos; float dist = length(d); L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);\n"
                         "    att = dist > u_LAtt[" + n + "].w ? 0.0 : 1.0 / max(u_LAtt[" + n + "].x + u_LAtt[" + n +
                         "].y * dist + u_LAtt[" + n + "].z * dist * dist, 1e-20);\n";
                    // The cone limits are cosines, inner in x and outer in y, with the falloff
                    // exponent in z. With limits 0.9 and 0.5, rho = 0.7 gives 0.5 before the
                    // exponent. rho is a true cosine only if u_LDir has unit length.
                    if (uiType == D3DLIGHT_SPOT)
                        v += "    float rho = dot(u_LDir[" + n + "].xyz, -L);\n"
                             "    float spot = rho > u_LSpot[" + n + "].x ? 1.0 : (rho <= u_LSpot[" + n + "].y ? 0.0 :"
                             " pow(clamp((rho - u_LSpot[" + n + "].y) / max(u_LSpot[" + n + "].x - u_LSpot[" + n +
                             "].y, 1e-20), 0.0, 1.0), u_LSpot[" + n + "].z));\n    att *= spot;\n";
                }
                v += "    float nl = max(dot(nrm, L), 0.0);\n"
                     "    amb += u_LAmb[" + n + "].rgb * att;\n"
                     "    dif += u_LDiff[" + n + "].rgb * nl * att;\n";
                // The highlight uses the vector halfway between light and eye. The test on nl
                // keeps it off surfaces turned away from the light.
                if (bSpecular)
                    v += "    if (nl > 0.0) spe += u_LSpec[" + n + "].rgb * pow(max(dot(nrm, normalize(L + toEye)), 0.0), u_Power) * att;\n";
                v += "  }\n";
            }
            // Diffuse alpha comes from the diffuse source alone; lights do not change it. The
            // alpha of v_Specular carries the fog factor, not a specular alpha.
            v += "  v_Diffuse = vec4(clamp(me.rgb + ma.rgb * amb + md.rgb * dif, 0.0, 1.0), clamp(md.a, 0.0, 1.0));\n"
                 "  v_Specular = vec4(clamp(ms.rgb * spe, 0.0, 1.0), v_FogVertex);\n";
        } else {
            v += "  v_Diffuse = col0; v_Specular = vec4(col1.rgb, v_FogVertex);\n";
        }
    }
    // Turns a world-sized point into pixels, before the clamp below. With viewport height 480,
    // size 1, factors (0, 0, 1) and distance 10, the result is 480 * 0.1 = 48.
    if (k[7] & 0x40)
        v += "  { float d = length(pos); psize = u_Viewport.w * psize * sqrt(1.0 / max(u_PointScale.x + u_PointScale.y * d"
             " + u_PointScale.z * d * d, 1e-20)); }\n";
    v += "  gl_PointSize = clamp(psize, u_Point.y, u_Point.z);\n";
    for (ui32x s = 0; s < uiStages; ++s) {
        const ui8x *p = k + 8 + 12 * s;
        ui32x uiTexgen = (p[8] >> 3) & 7, uiSet = p[9] & 7, uiCount = (p[9] >> 3) & 7, uiSize = p[10];
        std::string oIn;
        // The key keeps only the small generation number; the shift restores the D3DTSS_TCI
        // values. Zero, meaning the vertex's own coordinates, falls to the default.
        switch (uiTexgen << 16) {
        case D3DTSS_TCI_CAMERASPACENORMAL: oIn = "vec4(nrm, 1.0)"; break;
        case D3DTSS_TCI_CAMERASPACEPOSITION: oIn = "vec4(pos, 1.0)"; break;
        case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR:
        case D3DTSS_TCI_SPHEREMAP:
            // The stage number in the names lets several stages generate reflections within the
            // same main. This eye vector runs from the eye to the vertex, opposite to toEye above.
            v += std::string("  vec3 eye") + s_fn_oN(s) + " = " + (bLocalViewer ? "normalize(pos)" : "vec3(0.0, 0.0, 1.0)") +
                 ";\n  vec3 refl" + s_fn_oN(s) + " = eye" + s_fn_oN(s) + " - 2.0 * dot(eye" + s_fn_oN(s) +
                 ", nrm) * nrm;\n";
            // A normal facing the viewer, (0, 0, -1), reflects (0, 0, 1) to (0, 0, -1) and so
            // lands at the centre, (0.5, 0.5). The y term is negated because texture rows grow
            // downwards.
            if ((uiTexgen << 16) == D3DTSS_TCI_SPHEREMAP)
                oIn = "vec4(refl" + s_fn_oN(s) + ".x / (2.0 * length(refl" + s_fn_oN(s) + " - vec3(0.0, 0.0, 1.0))) + 0.5,"
                      " -refl" + s_fn_oN(s) + ".y / (2.0 * length(refl" + s_fn_oN(s) + " - vec3(0.0, 0.0, 1.0))) + 0.5, 1.0, 0.0)";
            else
                oIn = "vec4(refl" + s_fn_oN(s) + ", 1.0)";
            break;
        default: {
            // Missing coordinates: the first after the given ones is 1, the rest 0.
            std::string a = "a_Tex" + s_fn_oN(uiSet);
            if (uiSize == 0) oIn = "vec4(0.0, 0.0, 1.0, 0.0)";
            else if (uiSize == 1) oIn = "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
            else if (uiSize == 2) oIn = "vec4(" + a + ".xy, 1.0, 0.0)";
            else if (uiSize == 3) oIn = "vec4(" + a + ".xyz, 1.0)";
            else oIn = a;
        }
        }
        // A count of 0 means the texture matrix is off. With two given components the 1 sits in
        // third place, so the matrix's third Direct3D row acts as the translation.
        if (uiCount)
            v += "  v_Tex" + s_fn_oN(s) + " = u_TexM[" + s_fn_oN(s) + "] * " + oIn + ";\n";
        else
            v += "  v_Tex" + s_fn_oN(s) + " = " + oIn + ";\n";
    }
    v += "}\n";

    std::string &f = _roFragment;
    f = "#version 330 core\n" + oFlat + "in vec4 v_Diffuse;\n" + oFlat +
        "in vec4 v_Specular;\nin vec4 v_Tex0, v_Tex1, v_Tex2, v_Tex3, v_Tex4, v_Tex5, v_Tex6, v_Tex7;\nin float v_FogDepth;\nin float v_FogVertex;\n"
        "uniform vec4 u_TFactor;\nuniform vec4 u_Const[8];\nuniform vec4 u_Bump[8];\nuniform vec4 u_BumpL[8];\n"
        "uniform vec4 u_FogColor;\nuniform vec4 u_Fog;\nuniform float u_AlphaRef;\n"
        "layout(location = 0) out vec4 o_Color0;\nlayout(location = 1) out vec4 o_Color1;\n"
        "layout(location = 2) out vec4 o_Color2;\nlayout(location = 3) out vec4 o_Color3;\n";
    // Indexed by the stage's two-bit texture kind. Kind 0 means no texture, so no sampler is
    // declared and the sampling loop skips the stage.
    const char *aSamplers[4] = {"", "sampler2D", "samplerCube", "sampler3D"};
    for (ui32x s = 0; s < uiStages; ++s) {
        ui32x uiKind = (k[8 + 12 * s + 8] >> 1) & 3;
        if (uiKind)
            f += "uniform " + std::string(aSamplers[uiKind]) + " s_Tex" + s_fn_oN(s) + ";\n";
    }
    f += "void main() {\n  vec4 cur = v_Diffuse; vec4 tmp = vec4(0.0);\n";
    // Samples first (a bump stage moves the next stage's coordinates, a premodulate stage reads
    // the next stage's texel). A stage without a texture reads opaque white, so untextured
    // geometry shows its vertex colours under the default stage states.
    for (ui32x s = 0; s < 9; ++s)
        f += "  vec4 t" + s_fn_oN(s) + " = vec4(1.0);\n";
    for (ui32x s = 0; s < uiStages; ++s) {
        const ui8x *p = k + 8 + 12 * s;
        ui32x uiKind = (p[8] >> 1) & 3, uiCount = (p[9] >> 3) & 7;
        // The divisor is the last transformed component: count 3 divides by z, count 4 by w. A
        // single component cannot be projected.
        bool bProjected = (p[9] & 64) && uiCount >= 2;
        std::string n = s_fn_oN(s), c = "v_Tex" + n;
        if (!uiKind)
            continue;
        std::string oCoord;
        if (uiKind == 1) {
            oCoord = bProjected ? c + ".xy / " + c + "[" + s_fn_oN(uiCount - 1) + "]" : c + ".xy";
            if (k[7] & 0x20)
                oCoord = "gl_PointCoord";
            // The previous stage's red and green pass through a 2x2 matrix to form the offset.
            // With u_Bump (0.1, 0, 0, 0.1), red 0.5 and green 0.2 move the coordinates by (0.05,
            // 0.02). The loop must run upwards so that texel is already sampled.
            if (s > 0 && (k[8 + 12 * (s - 1)] == D3DTOP_BUMPENVMAP || k[8 + 12 * (s - 1)] == D3DTOP_BUMPENVMAPLUMINANCE)) {
                std::string b = s_fn_oN(s - 1);
                oCoord = "(" + oCoord + " + vec2(u_Bump[" + b + "].x * t" + b + ".r + u_Bump[" + b + "].z * t" + b +
                         ".g, u_Bump[" + b + "].y * t" + b + ".r + u_Bump[" + b + "].w * t" + b + ".g))";
            }
        } else {
            oCoord = bProjected ? c + ".xyz / " + c + "[" + s_fn_oN(uiCount - 1) + "]" : c + ".xyz";
        }
        f += "  t" + n + " = texture(s_Tex" + n + ", " + oCoord + ");\n";
        // Blue of the bump texel scales this texel's brightness: 0.5 with scale 1 and offset 0.25
        // gives 0.75. Alpha is untouched.
        if (s > 0 && k[8 + 12 * (s - 1)] == D3DTOP_BUMPENVMAPLUMINANCE) {
            std::string b = s_fn_oN(s - 1);
            f += "  t" + n + ".rgb *= clamp(t" + b + ".b * u_BumpL[" + b + "].x + u_BumpL[" + b + "].y, 0.0, 1.0);\n";
        }
    }
    for (ui32x s = 0; s < uiStages; ++s) {
        const ui8x *p = k + 8 + 12 * s;
        // A stage that writes tmp leaves cur as it was, so the next stage still sees the earlier
        // result.
        std::string oTarget = (p[8] & 1) ? "tmp" : "cur";
        std::string c1 = s_fn_oArg(p[2], s), c2 = s_fn_oArg(p[3], s), c0 = s_fn_oArg(p[4], s);
        std::string a1 = s_fn_oArg(p[5], s), a2 = s_fn_oArg(p[6], s), a0 = s_fn_oArg(p[7], s);
        // Colour and alpha are both worked out before the target is written, so the alpha
        // expression reads the incoming cur. The braces let every stage reuse the names rc and ra.
        f += "  {\n    vec4 rc = clamp(" + s_fn_oOp(p[0], c1, c2, c0, s, true) + ", 0.0, 1.0);\n";
        // The dot product also supplies alpha, whatever the alpha operation says. A disabled alpha
        // operation keeps the alpha of cur, even when the target is tmp.
        if (p[0] == D3DTOP_DOTPRODUCT3)
            f += "    float ra = rc.a;\n";
        else if (p[1] == D3DTOP_DISABLE)
            f += "    float ra = cur.a;\n";
        else
            f += "    float ra = clamp((" + s_fn_oOp(p[1], a1, a2, a0, s, false) + ").a, 0.0, 1.0);\n";
        f += "    " + oTarget + " = vec4(rc.rgb, ra);\n  }\n";
    }
    // Specular is added after the last stage and before fog. Only rgb is added, since the alpha
    // may hold the fog factor.
    if (bSpecular)
        f += "  cur.rgb = clamp(cur.rgb + v_Specular.rgb, 0.0, 1.0);\n";
    // Alpha is rounded to the nearest 8-bit step before comparing, so 0.5 becomes 128.
    if (k[7] & 1)
        f += "  float a8 = floor(clamp(cur.a, 0.0, 1.0) * 255.0 + 0.5);\n  if (!(" +
             std::string(s_fn_szCompare((k[7] >> 1) & 15)) + ")) discard;\n";
    // Table fog is computed per pixel from the depth and takes precedence over the interpolated
    // vertex factor. Fog changes only rgb, after the alpha test.
    if (bFog) {
        if (uiTableFog)
            f += "  float fog = clamp(" + s_fn_oFogFormula(uiTableFog, "v_FogDepth") + ", 0.0, 1.0);\n";
        else
            f += "  float fog = clamp(v_FogVertex, 0.0, 1.0);\n";
        f += "  cur.rgb = mix(u_FogColor.rgb, cur.rgb, fog);\n";
    }
    f += "  o_Color0 = cur; o_Color1 = cur; o_Color2 = cur; o_Color3 = cur;\n}\n";
}
