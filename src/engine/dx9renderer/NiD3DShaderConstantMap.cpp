// Shader constant maps: entries, the predefined tables, evaluation by kind, operators, the
// global-constant setter and the time-sync controller.
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiD3DShaderProgram.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiSCMExtraData.h"
#include "engine/main/NiTexturingProperty.h"
#include "engine/main/NiViewerStrings.h"
#include <cctype>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace
{
using Entry = NiD3DShaderConstantMapEntry;

// The engine's debug-output hook: nothing shows these texts.
void fn_vDebugOutput(const char *, ...) {}

// Each table fills one four-float register. SetupPredefinedEntry gives entries the address of a
// table and passes false for copying, so the tables need static storage.
constexpr f32x s_afTaylorSin[4] = {1.0f, -0.16161616f, 0.0083333f, -0.00019841f};
constexpr f32x s_afTaylorCos[4] = {-0.5f, -0.041666664f, -0.0013888889f, 0.000024801587f};

// One spelling of a predefined constant and the mapping number it stands for. Several spellings
// may share a number. The name pointer is not owned: it refers to a string literal or to a text
// held in the static s_kTexts.
struct PredefinedName
{
    const char *m_pcName;
    ui32x m_uiMapping;
};

// The vertex table: 107 names for 86 mappings.
const std::vector<PredefinedName> &fn_rkVertexNames()
{
    // Built once, on the first call. The numbers handed out here are a contract with
    // NiD3DSCM_Vertex, whose SetupPredefinedEntry and EvaluateDefined test them by range and
    // remainder, so renumbering a name means changing those tests as well.
    static const std::vector<PredefinedName> s_kNames = [] {
        std::vector<PredefinedName> k;
        // The row index plus one is the mapping, with each inverse directly after its plain
        // matrix. EvaluateDefined picks the matrix by halving that index, so the row order must
        // match its switch. The second column is a longer spelling, null where there is none.
        static const char *const s_apcMatrices[12][2] = {
            {"Proj", "Projection"}, {"InvProj", "InvProjection"}, {"View", nullptr}, {"InvView", nullptr},
            {"World", nullptr}, {"InvWorld", nullptr}, {"WorldView", nullptr}, {"InvWorldView", nullptr},
            {"ViewProj", "ViewProjection"}, {"InvViewProj", "InvViewProjection"}, {"WorldViewProj", "WorldViewProjection"},
            {"InvWorldViewProj", "InvWorldViewProjection"}};
        static std::vector<std::string> s_kTexts;
        // The table keeps c_str() pointers into these strings. If the vector grew past its
        // capacity it would move the strings, and short texts stored inside the string objects
        // would leave those pointers dangling. The reserve must therefore stay above the number of
        // names added below.
        s_kTexts.reserve(256);
        auto fnAdd = [&](const std::string &_rk, ui32x _uiMapping) {
            s_kTexts.push_back(_rk);
            k.push_back({s_kTexts.back().c_str(), _uiMapping});
        };
        for (ui32x ui = 0; ui < 12; ui++)
        {
            for (const char *pc : s_apcMatrices[ui])
            {
                if (!pc)
                    continue;
                // Transposed forms lie exactly 12 above their plain forms. "View" has index 2, so
                // "View" becomes 3 and "ViewTranspose" becomes 15; EvaluateDefined strips the 12
                // again with a remainder.
                fnAdd(pc, 1 + ui);
                fnAdd(std::string(pc) + "Transpose", 13 + ui);
            }
        }
        const char *const apcSkin[] = {"SkinWorldView", "InvSkinWorldView", "SkinWorldViewTranspose", "InvSkinWorldViewTranspose"};
        // Gives 25 to 28 in this order. EvaluateDefined reads inversion and transposition from the
        // number itself, so these names cannot be reordered without changing it.
        for (ui32x ui = 0; ui < 4; ui++)
            fnAdd(apcSkin[ui], 25 + ui);
        const char *const apcSkinProj[][2] = {{"SkinWorldViewProj", "SkinWorldViewProjection"},
                                              {"InvSkinWorldViewProj", "InvSkinWorldViewProjection"},
                                              {"SkinWorldViewProjTranspose", "SkinWorldViewProjectionTranspose"},
                                              {"InvSkinWorldViewProjTranspose", "InvSkinWorldViewProjectionTranspose"}};
        for (ui32x ui = 0; ui < 4; ui++)
        {
            fnAdd(apcSkinProj[ui][0], 29 + ui);
            fnAdd(apcSkinProj[ui][1], 29 + ui);
        }
        const char *const apcBones[] = {"BoneMatrix3", "BoneMatrix4", "SkinBoneMatrix3", "SkinBoneMatrix4"};
        // Gives 33 to 36. SetBoneMatrices decodes two facts from the number: the even ones use
        // four registers per bone instead of three, and 35 and 36 add the skin-to-world transform.
        for (ui32x ui = 0; ui < 4; ui++)
            fnAdd(apcBones[ui], 33 + ui);
        const char *const apcMaps[] = {"Base", "Dark", "Detail", "Gloss", "Glow", "Bump", "Decal", "Shader"};
        for (ui32x ui = 0; ui < 8; ui++)
        {
            // Each map takes four consecutive numbers. "Detail" has index 2, so it owns 45 to 48,
            // with 45 the plain transform and 48 the inverse transpose. The index is also what
            // fn_kTextureTransform receives, which treats 6 and 7 differently from the rest.
            std::string kMap = apcMaps[ui];
            fnAdd("TexTransform" + kMap, 37 + 4 * ui);
            fnAdd("InvTexTransform" + kMap, 38 + 4 * ui);
            fnAdd("TexTransform" + kMap + "Transpose", 39 + 4 * ui);
            fnAdd("InvTexTransform" + kMap + "Transpose", 40 + 4 * ui);
        }
        const char *const apcLights[] = {"LightPosWS", "LightDirWS", "LightPosOS", "LightDirOS"};
        for (ui32x ui = 0; ui < 4; ui++)
            fnAdd(apcLights[ui], 69 + ui);
        // The material block 73 to 77 and the time block 82 to 86 must stay contiguous and in this
        // order, because EvaluateDefined subtracts the first number of a block to get the selector
        // for fn_bMaterial or fn_vTime.
        const PredefinedName akRest[] = {{"MaterialDiffuse", 73}, {"Diffuse", 73},  {"MaterialAmbient", 74}, {"Ambient", 74},
                                         {"MaterialSpecular", 75}, {"Specular", 75}, {"MaterialEmissive", 76}, {"MaterialPower", 77},
                                         {"SpecularPower", 77},    {"EyePos", 78},   {"EyeDir", 79},          {"TaylorSin", 80},
                                         {"TaylorCos", 81},        {"time", 82},     {"sin_time", 83},        {"cos_time", 84},
                                         {"tan_time", 85},         {"time_sin_cos_tan", 86}};
        for (const PredefinedName &rk : akRest)
            fnAdd(rk.m_pcName, rk.m_uiMapping);
        return k;
    }();
    return s_kNames;
}

const std::vector<PredefinedName> &fn_rkPixelNames()
{
    // Pixel maps number their constants independently of the vertex table: "time" is 3 here and 82
    // there. A mapping is therefore meaningful only together with the kind of map that owns the
    // entry.
    static const std::vector<PredefinedName> s_kNames = {
        {"TaylorSin", 1},        {"TaylorCos", 2},    {"time", 3},           {"sin_time", 4},     {"cos_time", 5},
        {"tan_time", 6},         {"time_sin_cos_tan", 7}, {"MaterialDiffuse", 8}, {"Diffuse", 8},  {"MaterialAmbient", 9},
        {"Ambient", 9},          {"MaterialSpecular", 10}, {"Specular", 10},   {"MaterialEmissive", 11}, {"Emissive", 11},
        {"MaterialPower", 12},   {"SpecularPower", 12}};
    return s_kNames;
}

// The mapping of a key, and the register count its "_n" ending gives (0 without one).
ui32x fn_uiLookUp(const std::vector<PredefinedName> &_rkNames, const char *_pcKey, ui32x &_ruiCount)
{
    // Cleared before the early return, so the caller gets a defined count even for a null key. A
    // count found in the key is still reported when the name itself turns out to be unknown.
    _ruiCount = 0;
    if (!_pcKey)
        return 0;
    std::string kKey = _pcKey;
    size_t uLength = kKey.size();
    // Strips a single trailing digit after an underscore: "WorldViewProj_3" is looked up as
    // "WorldViewProj" with a count of 3. An ending such as "_12" does not fit the pattern, stays
    // in the key and so matches no name. The cast to ui8x keeps isdigit defined for characters
    // above 127.
    if (uLength >= 2 && kKey[uLength - 2] == '_' && std::isdigit(ui8x(kKey[uLength - 1])))
    {
        _ruiCount = ui32x(kKey[uLength - 1] - '0');
        kKey.resize(uLength - 2);
    }
    // Linear and case-insensitive, first match wins. The result 0 is free to mean "unknown"
    // because the mappings in both tables start at 1.
    for (const PredefinedName &rk : _rkNames)
    {
        if (strcasecmp(rk.m_pcName, kKey.c_str()) == 0)
            return rk.m_uiMapping;
    }
    return 0;
}

// Copies the raw float bits, so the destination needs room for 16 words. Values travel through
// this file as ui32x words because the same buffers also carry integers and booleans.
void fn_vStoreMatrix(const D3DMATRIX &_rk, ui32x *_puiWords)
{
    std::memcpy(_puiWords, &_rk, sizeof(D3DMATRIX));
}

void fn_vStoreFloats(const f32x *_pf, ui32x _uiCount, ui32x *_puiWords)
{
    std::memcpy(_puiWords, _pf, _uiCount * 4);
}

// The time value of the geometry's "NDL_UpdateTime".
bool fn_bGetTime(NiGeometry *_pkGeometry, f32x &_rfTime)
{
    if (!_pkGeometry)
        return false;
    // The cast gives null both when the extra data is missing and when an item of that name has
    // another type, so either case counts as having no time. NiD3DTimeSyncController::SetTarget
    // attaches the item and its Update keeps the value current.
    auto *pkTime = dynamic_cast<NiFloatExtraData *>(_pkGeometry->GetExtraData("NDL_UpdateTime"));
    if (!pkTime)
        return false;
    _rfTime = pkTime->m_fValue;
    return true;
}

// Time mappings 0..4 (time, sin, cos, tan, all four).
void fn_vTime(ui32x _uiWhich, f32x _fTime, ui32x *_puiWords)
{
    // The single-value selectors repeat their result in all four components, so a shader may read
    // whichever component it likes. The last selector packs time, sine, cosine and tangent into x,
    // y, z and w.
    f32x af[4];
    switch (_uiWhich)
    {
    case 0: af[0] = af[1] = af[2] = af[3] = _fTime; break;
    case 1: af[0] = af[1] = af[2] = af[3] = std::sin(_fTime); break;
    case 2: af[0] = af[1] = af[2] = af[3] = std::cos(_fTime); break;
    case 3: af[0] = af[1] = af[2] = af[3] = std::tan(_fTime); break;
    default: af[0] = _fTime, af[1] = std::sin(_fTime), af[2] = std::cos(_fTime), af[3] = std::tan(_fTime); break;
    }
    fn_vStoreFloats(af, 4, _puiWords);
}

// Material mappings 0..4 (diffuse, ambient, specular, emissive, power).
bool fn_bMaterial(ui32x _uiWhich, const NiPropertyState *_pkState, ui32x *_puiWords)
{
    // The static cast relies on the MATERIAL slot of the property state holding a material
    // property. Without a state or a material the function returns false and leaves the output
    // words untouched.
    auto *pkMaterial = _pkState ? static_cast<NiMaterialProperty *>(_pkState->GetProperty(NiProperty::MATERIAL)) : nullptr;
    if (!pkMaterial)
        return false;
    // The material has one alpha for its colours, and it goes into w of whichever colour is asked
    // for.
    f32x fAlpha = pkMaterial->GetAlpha();
    auto fnColour = [&](const NiColor &_rk) {
        f32x af[4] = {_rk.r, _rk.g, _rk.b, fAlpha};
        fn_vStoreFloats(af, 4, _puiWords);
    };
    switch (_uiWhich)
    {
    case 0: fnColour(pkMaterial->GetDiffuseColor()); break;
    case 1: fnColour(pkMaterial->GetAmbientColor()); break;
    case 2: fnColour(pkMaterial->GetSpecularColor()); break;
    case 3: fnColour(pkMaterial->GetEmittance()); break;
    default:
    {
        f32x f = pkMaterial->GetShineness();
        f32x af[4] = {f, f, f, f};
        fn_vStoreFloats(af, 4, _puiWords);
        break;
    }
    }
    return true;
}

// The 4x4 form of a map's 3x3 texture transform; the identity without map or transform.
D3DMATRIX fn_kTextureTransform(const NiPropertyState *_pkState, ui32x _uiMapIndex, ui32x _uiExtra)
{
    // Starts from the identity, so the early returns below give a shader untransformed texture
    // coordinates when the state, the property, the map or the transform is absent.
    D3DMATRIX k = {};
    k.m[0][0] = k.m[1][1] = k.m[2][2] = k.m[3][3] = 1.0f;
    auto *pkTexturing = _pkState ? static_cast<NiTexturingProperty *>(_pkState->GetProperty(NiProperty::TEXTURING)) : nullptr;
    if (!pkTexturing)
        return k;
    NiTexturingProperty::Map *pkMap = nullptr;
    // Indices 0 to 5 address the fixed maps directly. For index 6 the entry's extra value selects
    // the decal and is checked against the decal count first; for index 7 the same value is the
    // key that FindShaderMap searches for.
    if (_uiMapIndex < 6)
        pkMap = pkTexturing->GetMaps().GetAt(_uiMapIndex);
    else if (_uiMapIndex == 6)
        pkMap = _uiExtra < pkTexturing->GetDecalMapCount() ? pkTexturing->GetDecalMap(_uiExtra) : nullptr;
    else
        pkMap = pkTexturing->FindShaderMap(_uiExtra);
    NiTextureTransform *pkTransform = pkMap ? pkMap->GetTextureTransform() : nullptr;
    if (!pkTransform)
        return k;
    const f32x *pf = pkTransform->GetMatrix();
    k = D3DMATRIX{};
    // The first two rows of the source become the first two columns here, and the third value of
    // each row lands in the fourth row. That is where translations sit in this file's matrices,
    // which multiply row vectors from the right.
    k.m[0][0] = pf[0], k.m[1][0] = pf[1], k.m[3][0] = pf[2];
    k.m[0][1] = pf[3], k.m[1][1] = pf[4], k.m[3][1] = pf[5];
    return k;
}

// Operand kinds of operators.
enum OperandClass
{
    OPERAND_NONE,
    OPERAND_SCALAR,
    OPERAND_VECTOR,
    OPERAND_MATRIX,
};

// Sorts value types by how SetOperatorConstant can compute with them. Types not listed, such as
// VT_POINT3 or VT_MATRIX3, become OPERAND_NONE and make the operator fail. A key like "World_3" is
// set up as VT_MATRIX3 and so cannot serve as an operand.
OperandClass fn_eClassOf(ui32x _uiValueType)
{
    switch (_uiValueType)
    {
    case Entry::VT_UNSIGNEDINT:
    case Entry::VT_FLOAT: return OPERAND_SCALAR;
    case Entry::VT_POINT4:
    case Entry::VT_COLOR: return OPERAND_VECTOR;
    case Entry::VT_MATRIX4: return OPERAND_MATRIX;
    default: return OPERAND_NONE;
    }
}
} // namespace

// ---- matrices ----

D3DMATRIX NiD3DMatrixMultiply(const D3DMATRIX &_rkA, const D3DMATRIX &_rkB)
{
    // With row vectors, v * (A * B) applies A first and B second, which is why the callers write
    // world, view, projection from left to right. The result is built in a local, so it may be
    // assigned over either argument.
    D3DMATRIX k = {};
    for (ui32x i = 0; i < 4; i++)
    {
        for (ui32x j = 0; j < 4; j++)
        {
            f32x f = 0.0f;
            for (ui32x n = 0; n < 4; n++)
                f += _rkA.m[i][n] * _rkB.m[n][j];
            k.m[i][j] = f;
        }
    }
    return k;
}

// Builds a new matrix, so the source may be the variable that receives the result, as the callers
// here do.
D3DMATRIX NiD3DMatrixTranspose(const D3DMATRIX &_rk)
{
    D3DMATRIX k;
    for (ui32x i = 0; i < 4; i++)
    {
        for (ui32x j = 0; j < 4; j++)
            k.m[i][j] = _rk.m[j][i];
    }
    return k;
}

D3DMATRIX NiD3DMatrixInverse(const D3DMATRIX &_rk)
{
    // Gauss-Jordan in double precision with partial pivoting.
    double a[4][8];
    // Lays out the matrix beside the identity. The row operations that turn the left half into the
    // identity turn the right half into the inverse.
    for (ui32x i = 0; i < 4; i++)
    {
        for (ui32x j = 0; j < 4; j++)
        {
            a[i][j] = _rk.m[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    }
    for (ui32x c = 0; c < 4; c++)
    {
        // Picks the row at or below the diagonal with the largest value in this column. This
        // avoids dividing by a tiny or zero diagonal element when a usable row lies further down.
        ui32x p = c;
        for (ui32x r = c + 1; r < 4; r++)
        {
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        }
        // No usable pivot means the matrix has no inverse. The caller then gets the identity and
        // no error, so a failed inversion cannot be told from a true identity result.
        if (std::fabs(a[p][c]) < 1e-12)
        {
            D3DMATRIX kIdentity = {};
            kIdentity.m[0][0] = kIdentity.m[1][1] = kIdentity.m[2][2] = kIdentity.m[3][3] = 1.0f;
            return kIdentity;
        }
        if (p != c)
        {
            for (ui32x j = 0; j < 8; j++)
                std::swap(a[p][j], a[c][j]);
        }
        // Saved first because the loop overwrites a[c][c] with 1 when it reaches that column;
        // dividing by the live element would leave the later columns unscaled.
        double d = a[c][c];
        for (ui32x j = 0; j < 8; j++)
            a[c][j] /= d;
        for (ui32x r = 0; r < 4; r++)
        {
            if (r == c)
                continue;
            // Also saved before the loop, since a[r][c] itself becomes zero at j == c and the
            // columns after it still need the original factor. Clearing rows above the diagonal
            // too makes a separate back substitution unnecessary.
            double f = a[r][c];
            for (ui32x j = 0; j < 8; j++)
                a[r][j] -= f * a[c][j];
        }
    }
    D3DMATRIX k;
    for (ui32x i = 0; i < 4; i++)
    {
        for (ui32x j = 0; j < 4; j++)
            k.m[i][j] = f32x(a[i][j + 4]);
    }
    return k;
}

// Converts the engine's transform, which acts on column vectors, to the row-vector form. The
// swapped indices in GetEntry(j, i) transpose the rotation, the single scale factor multiplies its
// nine entries, and the translation becomes the fourth row. SetBoneMatrices writes its rows
// without this transposition.
D3DMATRIX NiD3DMatrixFromTransform(const NiTransform &_rk)
{
    D3DMATRIX k = {};
    for (ui32x i = 0; i < 3; i++)
    {
        for (ui32x j = 0; j < 3; j++)
            k.m[i][j] = _rk.m_Rotate.GetEntry(j, i) * _rk.m_fScale;
    }
    k.m[3][0] = _rk.m_Translate.x;
    k.m[3][1] = _rk.m_Translate.y;
    k.m[3][2] = _rk.m_Translate.z;
    k.m[3][3] = 1.0f;
    return k;
}

// ---- the map ----

NiD3DShaderConstantMap::NiD3DShaderConstantMap()
    : m_pkDevice(NiD3DProgramCreator::GetD3DDevice()), m_pkRenderer(NiD3DProgramCreator::GetD3DRenderer()),
      m_pkRenderState(NiD3DProgramCreator::GetD3DRenderState())
{
    // The map holds its own reference to the device, given back in the destructor. Both sides test
    // for null, so a map created before there is a device stays balanced.
    if (m_pkDevice)
        m_pkDevice->AddRef();
}

NiD3DShaderConstantMap::~NiD3DShaderConstantMap()
{
    // Entries release their global's reference as they go.
    m_kEntries.clear();
    if (m_pkDevice)
        m_pkDevice->Release();
}

bool NiD3DShaderConstantMap::SetGlobalShaderConstant(const char *_pcKey, ui32x _uiSize, const void *_pvData)
{
    // Only looks the constant up; a key that was never registered gives false and creates nothing.
    // Entries made by AddGlobalEntry hold the record itself, so they pick up the new value the
    // next time they are evaluated.
    NiD3DGlobalConstant *pkGlobal = NiD3DShaderFactory::GetGlobalShaderConstant(_pcKey);
    if (!pkGlobal)
        return false;
    pkGlobal->SetValue(_uiSize, _pvData);
    return true;
}

ui32x NiD3DShaderConstantMap::AddEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, i32x _iRegister, ui32x _uiRegisterCount,
                                       const char *_pcVariableName, ui32x _uiDataSize, ui32x _uiDataStride, const void *_pvData,
                                       bool _bCopyData)
{
    // Keys are unique within a map, ignoring case. The specific Add methods repeat this test, so
    // the rule also holds when one of them is called directly. Errors are both returned and kept
    // in m_uiLastError; success does not clear an earlier error.
    if (GetEntry(_pcKey))
        return m_uiLastError = NISHADERERR_DUPLICATEENTRYKEY;
    switch (_uiFlags & Entry::SCME_MAP_MASK)
    {
    case Entry::SCME_MAP_CONSTANT:
        return AddConstantEntry(_pcKey, _uiFlags, _uiExtra, _iRegister, _uiRegisterCount, _pcVariableName, _uiDataSize, _uiDataStride, _pvData,
                                _bCopyData);
    // Takes neither flags nor data: the value type, and the data where there is any, come from the
    // name when SetupPredefinedEntry recognises it.
    case Entry::SCME_MAP_DEFINED: return AddPredefinedEntry(_pcKey, _uiExtra, _iRegister, _uiRegisterCount, _pcVariableName);
    case Entry::SCME_MAP_ATTRIBUTE:
        return AddAttributeEntry(_pcKey, _uiFlags, _uiExtra, _iRegister, _uiRegisterCount, _pcVariableName, _uiDataSize, _uiDataStride,
                                 _pvData, _bCopyData);
    case Entry::SCME_MAP_GLOBAL:
        return AddGlobalEntry(_pcKey, _uiFlags, _uiExtra, _iRegister, _uiRegisterCount, _pcVariableName, _uiDataSize, _uiDataStride, _pvData,
                              _bCopyData);
    case Entry::SCME_MAP_OPERATOR: return AddOperatorEntry(_pcKey, _uiFlags, _uiExtra, _iRegister, _uiRegisterCount, _pcVariableName);
    default: return m_uiLastError = NISHADERERR_UNKNOWN;
    }
}

ui32x NiD3DShaderConstantMap::AddPredefinedEntry(const char *_pcKey, ui32x _uiExtra, i32x _iRegister, ui32x _uiRegisterCount,
                                                 const char *_pcVariableName)
{
    if (GetEntry(_pcKey))
        return m_uiLastError = NISHADERERR_DUPLICATEENTRYKEY;
    NiD3DShaderConstantMapEntryPtr spEntry =
        new Entry(_pcKey, Entry::SCME_MAP_DEFINED, _uiExtra, _iRegister, _uiRegisterCount, _pcVariableName, 0, 0, nullptr, false);
    // The derived map resolves the key to a mapping and fills in type and register count. This
    // must come before the insertion, so that an unknown name leaves the map unchanged; the smart
    // pointer then disposes of the entry.
    ui32x uiResult = SetupPredefinedEntry(spEntry);
    if (uiResult != NISHADERERR_OK)
        return m_uiLastError = uiResult;
    return InsertEntry(spEntry);
}

ui32x NiD3DShaderConstantMap::AddAttributeEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, i32x _iRegister, ui32x _uiRegisterCount,
                                                const char *_pcVariableName, ui32x _uiDataSize, ui32x _uiDataStride, const void *_pvData,
                                                bool _bCopyData)
{
    if (GetEntry(_pcKey))
        return m_uiLastError = NISHADERERR_DUPLICATEENTRYKEY;
    // The kind bits are replaced whatever the caller passed, so the entry's kind agrees with the
    // method used. The data given here is the default that EvaluateAttribute falls back on when
    // the geometry has no extra data under this key.
    return InsertEntry(new Entry(_pcKey, (_uiFlags & ~Entry::SCME_MAP_MASK) | Entry::SCME_MAP_ATTRIBUTE, _uiExtra, _iRegister,
                                 _uiRegisterCount, _pcVariableName, _uiDataSize, _uiDataStride, _pvData, _bCopyData));
}

ui32x NiD3DShaderConstantMap::AddConstantEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, i32x _iRegister, ui32x _uiRegisterCount,
                                               const char *_pcVariableName, ui32x _uiDataSize, ui32x _uiDataStride, const void *_pvData,
                                               bool _bCopyData)
{
    if (GetEntry(_pcKey))
        return m_uiLastError = NISHADERERR_DUPLICATEENTRYKEY;
    ui32x uiFlags = (_uiFlags & ~Entry::SCME_MAP_MASK) | Entry::SCME_MAP_CONSTANT;
    NiD3DShaderConstantMapEntryPtr spEntry =
        new Entry(_pcKey, uiFlags, _uiExtra, _iRegister, _uiRegisterCount, _pcVariableName, _uiDataSize, _uiDataStride, _pvData, _bCopyData);
    // Derives the value type from the byte size, overriding the type bits in the flags for the
    // sizes listed. Sending goes by size, so 48 bytes are typed VT_MATRIX4 yet fill three
    // registers. The type matters when the entry is an operand: 16 bytes count as a vector, while
    // 12 bytes are rejected.
    switch (_uiDataSize)
    {
    case 8: spEntry->SetValueType(Entry::VT_POINT2); break;
    case 12: spEntry->SetValueType(Entry::VT_POINT3); break;
    case 16: spEntry->SetValueType(Entry::VT_POINT4); break;
    case 32:
    case 48:
    case 64: spEntry->SetValueType(Entry::VT_MATRIX4); break;
    case 36: spEntry->SetValueType(Entry::VT_MATRIX3); break;
    default: break;
    }
    return InsertEntry(spEntry);
}

ui32x NiD3DShaderConstantMap::AddGlobalEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, i32x _iRegister, ui32x _uiRegisterCount,
                                             const char *_pcVariableName, ui32x _uiDataSize, ui32x _uiDataStride, const void *_pvData, bool)
{
    if (GetEntry(_pcKey))
        return m_uiLastError = NISHADERERR_DUPLICATEENTRYKEY;
    ui32x uiFlags = (_uiFlags & ~Entry::SCME_MAP_MASK) | Entry::SCME_MAP_GLOBAL;
    // Registration comes first because the record has to exist before the lookup below can fetch
    // it. If it fails, nothing is added to the map.
    if (!NiD3DShaderFactory::RegisterGlobalShaderConstant(_pcKey, uiFlags & Entry::SCME_ATTRIB_TYPE_MASK, _uiDataSize, _pvData))
        return m_uiLastError = NISHADERERR_ENTRYNOTADDED;
    NiD3DGlobalConstant *pkGlobal = NiD3DShaderFactory::GetGlobalShaderConstant(_pcKey);
    // Created with size 0 and no data, since the value stays in the shared record and is not
    // duplicated in the entry.
    NiD3DShaderConstantMapEntryPtr spEntry =
        new Entry(_pcKey, uiFlags, _uiExtra, _iRegister, _uiRegisterCount, _pcVariableName, 0, _uiDataStride, nullptr, false);
    // The entry holds the record (the registration's reference) and reads its current value
    // at each evaluation: a larger value later reallocates the buffer.
    spEntry->SetGlobal(pkGlobal);
    // Comes after SetGlobal, so the entry already holds the record when this reference is given
    // up. The opposite order could destroy a record that nothing else holds.
    NiD3DShaderFactory::ReleaseGlobalShaderConstant(pkGlobal);
    return InsertEntry(spEntry);
}

ui32x NiD3DShaderConstantMap::AddOperatorEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, i32x _iRegister, ui32x _uiRegisterCount,
                                               const char *_pcVariableName)
{
    if (GetEntry(_pcKey))
        return m_uiLastError = NISHADERERR_DUPLICATEENTRYKEY;
    // The entry has no data of its own. Its extra value names two other entries by index, and
    // nothing about them is checked here; missing or unsuitable operands show up when
    // SetOperatorConstant evaluates the entry.
    return InsertEntry(new Entry(_pcKey, (_uiFlags & ~Entry::SCME_MAP_MASK) | Entry::SCME_MAP_OPERATOR, _uiExtra, _iRegister,
                                 _uiRegisterCount, _pcVariableName, 0, 0, nullptr, false));
}

ui32x NiD3DShaderConstantMap::RemoveEntry(const char *_pcKey)
{
    i32x iIndex = GetEntryIndex(_pcKey);
    if (iIndex < 0)
        return m_uiLastError = NISHADERERR_ENTRYNOTFOUND;
    // Empties the slot instead of erasing it. Operator entries refer to their operands by index,
    // so closing the gap would make them point at the wrong entries. Code that walks or indexes
    // m_kEntries must therefore expect null slots.
    m_kEntries[ui32x(iIndex)] = nullptr;
    return NISHADERERR_OK;
}

NiD3DShaderConstantMapEntry *NiD3DShaderConstantMap::GetEntry(const char *_pcKey) const
{
    i32x iIndex = GetEntryIndex(_pcKey);
    return iIndex < 0 ? nullptr : m_kEntries[ui32x(iIndex)];
}

// Returns null for an index past the end and also for a slot emptied by RemoveEntry.
// SetOperatorConstant depends on both to detect missing operands.
NiD3DShaderConstantMapEntry *NiD3DShaderConstantMap::GetEntryAt(ui32x _uiIndex) const
{
    return _uiIndex < m_kEntries.size() ? m_kEntries[_uiIndex] : nullptr;
}

// Case-insensitive search that skips emptied slots and entries without a key. A null key gives -1,
// so the duplicate tests in the Add methods let entries without a key through.
i32x NiD3DShaderConstantMap::GetEntryIndex(const char *_pcKey) const
{
    if (!_pcKey)
        return -1;
    for (ui32x ui = 0; ui < m_kEntries.size(); ui++)
    {
        if (m_kEntries[ui] && m_kEntries[ui]->GetKey() && strcasecmp(m_kEntries[ui]->GetKey(), _pcKey) == 0)
            return i32x(ui);
    }
    return -1;
}

ui32x NiD3DShaderConstantMap::InsertEntry(NiD3DShaderConstantMapEntry *_pkEntry)
{
    if (!_pkEntry)
        return m_uiLastError = NISHADERERR_ENTRYNOTADDED;
    // Appending gives the entry its permanent index. The container stores smart pointers, so this
    // also takes the reference that keeps an entry alive when the caller passed a plain new
    // expression.
    m_kEntries.push_back(_pkEntry);
    return NISHADERERR_OK;
}

// ---- conversions ----

ui32x NiD3DShaderConstantMap::ConvertBySize(const void *_pvData, ui32x _uiSize, ui32x _uiValueType, ui32x *_puiWords)
{
    // Turns raw data into register words by its size; the value type only settles boolean and
    // integer details. Returns the number of registers filled, with 0 meaning the value cannot be
    // used. The caller must supply 16 words, enough for a 4x4 matrix.
    if (!_pvData)
        return 0;
    const ui8x *puc = static_cast<const ui8x *>(_pvData);
    ui32x auiIn[16] = {};
    ui32x uiWords = _uiSize / 4;
    // A one-byte boolean would otherwise count as zero words and be refused.
    if (uiWords == 0 && _uiSize >= 1 && _uiValueType == Entry::VT_BOOL)
        uiWords = 1;
    // The cap protects the 16-word buffer from larger sources. Sizes of 68 bytes and up give 17
    // words or more, match no case and return 0.
    std::memcpy(auiIn, puc, std::min<ui32x>(_uiSize, 64));
    // The w component added to a three-component value must be a one of the same kind, since the
    // words are passed on as raw bits.
    const ui32x uiOne = _uiValueType == Entry::VT_UNSIGNEDINT ? 1u : 0x3F800000u; // 1 or 1.0f
    switch (uiWords)
    {
    case 1:
        if (_uiValueType == Entry::VT_BOOL)
        {
            _puiWords[0] = puc[0];
            return 1;
        }
        // A single value is repeated in all four components so that the shader can read it from
        // any of them.
        for (ui32x ui = 0; ui < 4; ui++)
            _puiWords[ui] = auiIn[0];
        return 1;
    case 2:
        // Two components are repeated as x, y, x, y, which fills the register without leaving
        // stale or zero components.
        _puiWords[0] = auiIn[0], _puiWords[1] = auiIn[1], _puiWords[2] = auiIn[0], _puiWords[3] = auiIn[1];
        return 1;
    case 3:
        _puiWords[0] = auiIn[0], _puiWords[1] = auiIn[1], _puiWords[2] = auiIn[2], _puiWords[3] = uiOne;
        return 1;
    case 4: std::memcpy(_puiWords, auiIn, 16); return 1;
    case 8: std::memcpy(_puiWords, auiIn, 32); return 2;
    case 12: std::memcpy(_puiWords, auiIn, 48); return 3;
    case 9:
        // Each row of three is widened to a full register with a zero in w. Input word 3, the
        // start of the second row, moves to output word 4.
        for (ui32x uiRow = 0; uiRow < 3; uiRow++)
        {
            for (ui32x uiCol = 0; uiCol < 3; uiCol++)
                _puiWords[uiRow * 4 + uiCol] = auiIn[uiRow * 3 + uiCol];
            _puiWords[uiRow * 4 + 3] = 0;
        }
        return 3;
    case 16: std::memcpy(_puiWords, auiIn, 64); return 4;
    default: return 0;
    }
}

ui32x NiD3DShaderConstantMap::ConvertByType(const void *_pvData, ui32x _uiSize, ui32x _uiValueType, ui32x *_puiWords)
{
    if (!_pvData)
        return 0;
    // Never read past the value: missing bytes count as zeros.
    ui32x auiIn[16] = {};
    // Here the declared type decides the layout and the size only limits the copy. A 4-byte float
    // read as VT_POINT3 gives (f, 0, 0, 1), where ConvertBySize would have repeated it four times.
    std::memcpy(auiIn, _pvData, std::min<ui32x>(_uiSize, 64));
    switch (_uiValueType)
    {
    // Normalises a non-zero byte to exactly 1, whereas ConvertBySize passes the byte on as it is.
    // An empty value returns 0 registers.
    case Entry::VT_BOOL: _puiWords[0] = static_cast<const ui8x *>(_pvData)[0] && _uiSize ? 1 : 0; return _uiSize ? 1 : 0;
    case Entry::VT_UNSIGNEDINT:
    case Entry::VT_FLOAT:
        for (ui32x ui = 0; ui < 4; ui++)
            _puiWords[ui] = auiIn[0];
        return 1;
    case Entry::VT_POINT2:
        _puiWords[0] = auiIn[0], _puiWords[1] = auiIn[1], _puiWords[2] = auiIn[0], _puiWords[3] = auiIn[1];
        return 1;
    case Entry::VT_POINT3:
        _puiWords[0] = auiIn[0], _puiWords[1] = auiIn[1], _puiWords[2] = auiIn[2], _puiWords[3] = 0x3F800000u;
        return 1;
    case Entry::VT_POINT4:
    case Entry::VT_COLOR: std::memcpy(_puiWords, auiIn, 16); return 1;
    case Entry::VT_MATRIX3:
        for (ui32x uiRow = 0; uiRow < 3; uiRow++)
        {
            for (ui32x uiCol = 0; uiCol < 3; uiCol++)
                _puiWords[uiRow * 4 + uiCol] = auiIn[uiRow * 3 + uiCol];
            _puiWords[uiRow * 4 + 3] = 0;
        }
        return 3;
    // Reports four registers whatever the source size, so a 48-byte value arrives with a fourth
    // row of zeros.
    case Entry::VT_MATRIX4: std::memcpy(_puiWords, auiIn, 64); return 4;
    default: return 0;
    }
}

const void *NiD3DShaderConstantMap::GetExtraDataValue(const NiExtraData *_pkExtra, ui32x &_ruiSize)
{
    // Finds the concrete class by trying casts in turn and returns a pointer into the object, not
    // a copy, so it must not outlive the extra data. A null argument or an unsupported class fails
    // every cast and gives null with size 0.
    _ruiSize = 0;
    if (auto *pk = dynamic_cast<const NiFloatExtraData *>(_pkExtra))
        return _ruiSize = 4, &pk->m_fValue;
    if (auto *pk = dynamic_cast<const NiIntegerExtraData *>(_pkExtra))
        return _ruiSize = 4, &pk->m_iValue;
    if (auto *pk = dynamic_cast<const NiBooleanExtraData *>(_pkExtra))
        return _ruiSize = 1, &pk->m_bValue;
    if (auto *pk = dynamic_cast<const NiColorExtraData *>(_pkExtra))
        return _ruiSize = 16, &pk->m_kColor;
    if (auto *pk = dynamic_cast<const NiVectorExtraData *>(_pkExtra))
        return _ruiSize = 16, pk->m_afVector;
    if (auto *pk = dynamic_cast<const NiFloatsExtraData *>(_pkExtra))
        return _ruiSize = pk->m_uiSize * 4, pk->m_pfValue;
    return nullptr;
}

// ---- evaluation ----

ui32x NiD3DShaderConstantMap::Send(NiD3DShaderConstantMapEntry *_pkEntry, const ui32x *_puiWords, ui32x _uiRegisters)
{
    // The program is set just for the duration of SetShaderConstants, so a call made outside that
    // pass fails here instead of using an old pointer.
    if (!m_pkProgram)
        return NISHADERERR_SETCONSTANTFAILED;
    bool bOk = IsVertexMap() ? m_pkProgram->SetVertexShaderConstant(_pkEntry, _puiWords, _uiRegisters)
                             : m_pkProgram->SetPixelShaderConstant(_pkEntry, _puiWords, _uiRegisters);
    return bOk ? NISHADERERR_OK : NISHADERERR_SETCONSTANTFAILED;
}

ui32x NiD3DShaderConstantMap::SetShaderConstants(NiD3DShaderProgram *_pkProgram, NiGeometry *_pkGeometry,
                                                 const NiSkinPartition::Partition *_pkPartition, NiGeometryBufferData *,
                                                 const NiPropertyState *_pkState, const NiDynamicEffectState *, const NiTransform &_rkWorld,
                                                 const NiBound &, ui32x, bool _bShaderMap)
{
    // Kept in members so that Send and SetBoneMatrices can reach them without passing them through
    // each evaluation method. Both are cleared at the end of the pass because the map does not own
    // them.
    m_pkProgram = _pkProgram;
    m_pkPartition = _pkPartition;
    ui32x uiOverall = 0;
    for (const NiD3DShaderConstantMapEntryPtr &spEntry : m_kEntries)
    {
        // An entry with neither a register nor a variable name has nowhere to go. Such entries can
        // still exist in the map as operands, which SetOperatorConstant evaluates by index.
        if (!spEntry || (spEntry->GetShaderRegister() < 0 && !spEntry->GetVariableName()))
            continue;
        ui32x uiResult;
        switch (spEntry->GetKind())
        {
        case Entry::SCME_MAP_DEFINED: uiResult = SetDefinedConstant(spEntry, _pkGeometry, _pkState, _rkWorld); break;
        case Entry::SCME_MAP_CONSTANT: uiResult = SetConstantConstant(spEntry); break;
        case Entry::SCME_MAP_ATTRIBUTE: uiResult = SetAttributeConstant(spEntry, _pkGeometry, _bShaderMap); break;
        case Entry::SCME_MAP_GLOBAL: uiResult = SetGlobalConstant(spEntry); break;
        case Entry::SCME_MAP_OPERATOR: uiResult = SetOperatorConstant(spEntry, _pkGeometry, _pkState, _rkWorld); break;
        default: uiResult = NISHADERERR_UNKNOWN; break;
        }
        // A failing entry does not stop the pass; the ones after it are still set. The return
        // value merely says that something failed, while m_uiLastError keeps the code of the last
        // failure.
        if (uiResult == NISHADERERR_OK)
            continue;
        uiOverall = 1;
        m_uiLastError = uiResult;
        if (uiResult == NISHADERERR_ENTRYNOTFOUND)
            fn_vDebugOutput("NiD3DShaderConstantMap::SetShaderConstants - Constant %s has invalid mapping 0x%8x\n", spEntry->GetKey(),
                            spEntry->GetShaderMapping());
        else if (uiResult == NISHADERERR_UNKNOWN)
            fn_vDebugOutput("NiD3DShaderConstantMap::SetShaderConstants - Constant %s has unknown entry 0x%8x\n", spEntry->GetKey(),
                            spEntry->GetKind());
        else if (uiResult == NISHADERERR_SETCONSTANTFAILED)
            fn_vDebugOutput("NiD3DShaderConstantMap::SetShaderConstants - Constant %s failed to be set\n", spEntry->GetKey());
        else
            fn_vDebugOutput("NiD3DShaderConstantMap::SetShaderConstants - Constant %s failed to be set with unknown error\n",
                            spEntry->GetKey());
    }
    m_pkProgram = nullptr;
    m_pkPartition = nullptr;
    return uiOverall;
}

ui32x NiD3DShaderConstantMap::SetDefinedConstant(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry,
                                                 const NiPropertyState *_pkState, const NiTransform &_rkWorld)
{
    // Bone arrays take a separate route because they can exceed the 16 words that the buffer below
    // holds.
    if (IsVertexMap() && _pkEntry->GetShaderMapping() >= 33 && _pkEntry->GetShaderMapping() <= 36)
        return SetBoneMatrices(_pkEntry, _pkGeometry, _rkWorld);
    ui32x auiWords[16] = {};
    ui32x uiRegisters = 0;
    ui32x uiResult = EvaluateDefined(_pkEntry, _pkGeometry, _pkState, _rkWorld, auiWords, uiRegisters);
    // Success with zero registers means the constant does not apply to this geometry, for example
    // a material colour without a material. Nothing is sent and the pass does not count it as an
    // error.
    if (uiResult != NISHADERERR_OK || uiRegisters == 0)
        return uiResult;
    return Send(_pkEntry, auiWords, uiRegisters);
}

// Read from right to left: the inverse of the root parent's world transform takes a world position
// into the skeleton's space, the next factor takes it into skin space, and _rkWorld places it in
// the world again. Returns false without touching the output when the skin, its data or the root
// parent is missing.
bool NiD3DSkinToWorld(const NiGeometry *_pkGeometry, const NiTransform &_rkWorld, NiTransform &_rkSkinToWorld)
{
    const NiSkinInstance *pkSkin = _pkGeometry ? _pkGeometry->GetSkinInstance() : nullptr;
    if (!pkSkin || !pkSkin->GetSkinData() || !pkSkin->GetRootParent())
        return false;
    _rkSkinToWorld = _rkWorld * pkSkin->GetSkinData()->GetRootParentToSkin() * pkSkin->GetRootParent()->GetWorldTransform().Invert();
    return true;
}

ui32x NiD3DShaderConstantMap::SetBoneMatrices(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry, const NiTransform &_rkWorld)
{
    // Nothing to set without a skinned geometry and the partition drawn.
    const NiSkinInstance *pkSkin = _pkGeometry ? _pkGeometry->GetSkinInstance() : nullptr;
    const NiSkinData *pkSkinData = pkSkin ? pkSkin->GetSkinData() : nullptr;
    if (!pkSkinData || !m_pkPartition || !m_pkPartition->m_pusBones || !m_pkPartition->m_usBones)
        return NISHADERERR_OK;
    ui32x uiMapping = _pkEntry->GetShaderMapping();
    bool bFour = uiMapping == 34 || uiMapping == 36;
    // The skin variants carry the skin-to-world transform in every bone.
    NiTransform kSkinToWorld;
    bool bSkin = uiMapping >= 35;
    if (bSkin && !NiD3DSkinToWorld(_pkGeometry, _rkWorld, kSkinToWorld))
        return NISHADERERR_OK;
    // The entry's bone count (when it names one) bounds the registers the program reserved.
    ui32x uiBones = m_pkPartition->m_usBones;
    // The bone count sits in the upper 16 bits of the extra value: 0x00140000 reserves 20 bones.
    // Zero sets no limit. Without the bound, a larger partition would write over registers that
    // follow the array.
    if (ui32x uiReserved = _pkEntry->GetExtra() >> 16)
        uiBones = std::min(uiBones, uiReserved);
    ui32x uiPer = bFour ? 4 : 3;
    // Sized as bones times registers times four floats, so 20 bones of three registers need 240.
    // The zero fill also supplies the first three values of the fourth row in the four-register
    // form.
    std::vector<f32x> kData(size_t(uiBones) * uiPer * 4, 0.0f);
    NiAVObject *const *ppkBones = pkSkin->GetBones();
    // The same index is used for the bone pointers and for the bone data, so it has to lie within
    // the smaller of the two counts.
    ui32x uiSkinBones = std::min(pkSkin->GetBoneCount(), pkSkinData->GetBoneCount());
    for (ui32x ui = 0; ui < uiBones; ui++)
    {
        // Slot ui in the shader array corresponds to the partition's bone ui, and this list
        // translates it to an index into the whole skin. Vertex bone indices thus stay small even
        // when the skeleton is large.
        ui32x uiBone = m_pkPartition->m_pusBones[ui];
        // A partition naming a bone the skin lacks (a damaged file) sets nothing.
        if (uiBone >= uiSkinBones || !ppkBones || !ppkBones[uiBone])
            return NISHADERERR_INVALIDINPUT;
        // The rightmost factor applies first: a bind-pose position goes into the bone's space and
        // then to where the bone is now. For the skin variants, kSkinToWorld is applied after
        // both.
        NiTransform kBone = ppkBones[uiBone]->GetWorldTransform() * pkSkinData->GetBoneData()[uiBone].m_kSkinToBone;
        if (bSkin)
            kBone = kSkinToWorld * kBone;
        // Rows that a vertex shader dots with the bind-pose position: (R s | t), then (0 0 0 1).
        f32x *pf = kData.data() + size_t(ui) * uiPer * 4;
        // Three rows with the translation in w let a shader transform a position with three dot
        // products, so a bone costs three registers instead of four.
        const f32x afTranslate[3] = {kBone.m_Translate.x, kBone.m_Translate.y, kBone.m_Translate.z};
        for (ui32x uiRow = 0; uiRow < 3; uiRow++)
        {
            for (ui32x uiCol = 0; uiCol < 3; uiCol++)
                pf[uiRow * 4 + uiCol] = kBone.m_Rotate.GetEntry(uiRow, uiCol) * kBone.m_fScale;
            pf[uiRow * 4 + 3] = afTranslate[uiRow];
        }
        if (bFour)
            pf[15] = 1.0f;
    }
    // Tested here because the array upload below does not pass through Send, which makes the same
    // test for the other constants.
    if (!m_pkProgram)
        return NISHADERERR_SETCONSTANTFAILED;
    return m_pkProgram->SetVertexShaderConstantArray(_pkEntry, kData.data(), uiBones, uiPer, nullptr) ? NISHADERERR_OK
                                                                                                     : NISHADERERR_SETCONSTANTFAILED;
}

ui32x NiD3DShaderConstantMap::SetConstantConstant(NiD3DShaderConstantMapEntry *_pkEntry)
{
    ui32x auiWords[16] = {};
    // The size decides the register count, so 16 bytes fill one register and 64 fill four. A size
    // with no matching layout, such as 20 bytes, gives no registers and is reported as invalid
    // input.
    ui32x uiRegisters = ConvertBySize(_pkEntry->GetDataSource(), _pkEntry->GetDataSize(), _pkEntry->GetValueType(), auiWords);
    if (!uiRegisters)
        return NISHADERERR_INVALIDINPUT;
    return Send(_pkEntry, auiWords, uiRegisters);
}

ui32x NiD3DShaderConstantMap::EvaluateAttribute(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry, bool _bShaderMap,
                                                bool _bCursor, ui32x *_puiWords, ui32x &_ruiRegisters)
{
    // Tries three sources in order: the geometry's cached record, extra data named by the entry's
    // key, and the entry's own default. Operators call this with _bCursor false, because their
    // operands are evaluated out of entry order and must not advance the shared cursor.
    _ruiRegisters = 0;
    NiExtraData *pkExtra = nullptr;
    if (_pkGeometry && _bCursor)
    {
        // The geometry's cache first: the record at the cursor, when it is this entry's.
        if (auto *pkCache = dynamic_cast<NiSCMExtraData *>(_pkGeometry->GetExtraData("__NDL_SCMData")))
        {
            bool bVertex = IsVertexMap();
            ui32x uiCount = bVertex ? pkCache->m_uiNumVertexEntries : pkCache->m_uiNumPixelEntries;
            // A reference, so that advancing it below updates the cache object on the geometry.
            // Vertex and pixel maps have separate cursors and do not disturb each other.
            ui32x &ruiCursor = bVertex ? pkCache->m_uiVertexCursor : pkCache->m_uiPixelCursor;
            NiSCMExtraData::Entry *pkEntries = bVertex ? pkCache->m_pkVertexEntries : pkCache->m_pkPixelEntries;
            // The marker bit separates constants of the shader's map from others that use the same
            // register, so one cache can hold both.
            ui32x uiKey = ui32x(_pkEntry->GetShaderRegister()) | (_bShaderMap ? NiD3DShaderConstantMap::SHADER_MAP_MARKER : 0);
            // The cursor moves only on a match, so the cached records must follow the order in
            // which the entries are evaluated. An entry without a record leaves the cursor in
            // place for the next one and falls back to the search by name.
            if (pkEntries && ruiCursor < uiCount && pkEntries[ruiCursor].m_uiKey == uiKey)
                pkExtra = pkEntries[ruiCursor++].m_pkExtra;
        }
    }
    if (!pkExtra && _pkGeometry && _pkEntry->GetKey())
        pkExtra = _pkGeometry->GetExtraData(_pkEntry->GetKey());
    if (pkExtra)
    {
        ui32x uiSize = 0;
        const void *pvValue = GetExtraDataValue(pkExtra, uiSize);
        // Once extra data is found, it settles the outcome: a value of an unsupported kind is an
        // error and does not fall back to the entry's default.
        if (!pvValue || _pkEntry->GetValueType() == Entry::VT_STRING)
            return NISHADERERR_UNKNOWN;
        // Geometry data is shaped by the type the entry declares, while the default below is
        // shaped by its size. A single float supplied for a VT_POINT4 entry therefore gives (f, 0,
        // 0, 0).
        _ruiRegisters = ConvertByType(pvValue, uiSize, _pkEntry->GetValueType(), _puiWords);
        return _ruiRegisters ? NISHADERERR_OK : NISHADERERR_UNKNOWN;
    }
    if (!_pkEntry->GetDataSource())
        return NISHADERERR_ENTRYNOTFOUND;
    _ruiRegisters = ConvertBySize(_pkEntry->GetDataSource(), _pkEntry->GetDataSize(), _pkEntry->GetValueType(), _puiWords);
    return _ruiRegisters ? NISHADERERR_OK : NISHADERERR_INVALIDINPUT;
}

ui32x NiD3DShaderConstantMap::SetAttributeConstant(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry, bool _bShaderMap)
{
    ui32x auiWords[16] = {};
    ui32x uiRegisters = 0;
    // Passes true for the cursor, since entries reach this point in map order, which is the order
    // the cached records are matched in.
    ui32x uiResult = EvaluateAttribute(_pkEntry, _pkGeometry, _bShaderMap, true, auiWords, uiRegisters);
    if (uiResult != NISHADERERR_OK)
        return uiResult;
    return Send(_pkEntry, auiWords, uiRegisters);
}

ui32x NiD3DShaderConstantMap::SetGlobalConstant(NiD3DShaderConstantMapEntry *_pkEntry)
{
    NiD3DGlobalConstant *pkGlobal = _pkEntry->GetGlobal();
    // Reads the pointer and size from the record on each pass and does not keep them, because
    // setting a larger value can move the buffer.
    if (!pkGlobal || !pkGlobal->GetData())
        return NISHADERERR_ENTRYNOTFOUND;
    ui32x auiWords[16] = {};
    ui32x uiRegisters = ConvertByType(pkGlobal->GetData(), pkGlobal->GetDataSize(), _pkEntry->GetValueType(), auiWords);
    if (!uiRegisters)
        return NISHADERERR_UNKNOWN;
    return Send(_pkEntry, auiWords, uiRegisters);
}

ui32x NiD3DShaderConstantMap::SetOperatorConstant(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry,
                                                  const NiPropertyState *_pkState, const NiTransform &_rkWorld)
{
    // Packs the whole operation: bits 0 to 11 and 12 to 23 are the operand indices, bit 24 asks
    // for the inverse, bit 25 for the transpose, and the top four bits select the operation.
    // 0x30002001 adds entry 1 and entry 2. The indices limit operands to the first 4096 slots.
    ui32x uiExtra = _pkEntry->GetExtra();
    NiD3DShaderConstantMapEntry *apkOperands[2] = {GetEntryAt(uiExtra & 0xFFF), GetEntryAt((uiExtra >> 12) & 0xFFF)};
    if (!apkOperands[0] || !apkOperands[1])
    {
        NiShaderFactory::ReportError(1, false, "Invalid entries in OperatorConstant\n");
        return NISHADERERR_INVALIDINPUT;
    }
    f32x aafValue[2][16] = {};
    OperandClass aeClass[2] = {OPERAND_NONE, OPERAND_NONE};
    for (ui32x uiSide = 0; uiSide < 2; uiSide++)
    {
        NiD3DShaderConstantMapEntry *pkOperand = apkOperands[uiSide];
        ui32x auiWords[16] = {};
        ui32x uiRegisters = 0;
        // Stays an error unless a case below produces a value. An operand that is itself an
        // operator reaches the default case, so operators cannot be nested.
        ui32x uiResult = NISHADERERR_UNKNOWN;
        switch (pkOperand->GetKind())
        {
        case Entry::SCME_MAP_DEFINED:
        {
            ui32x uiMapping = pkOperand->GetShaderMapping();
            // Admits the mappings that can take part in arithmetic. For vertex maps this leaves
            // out the bone arrays, the light and eye names and the Taylor tables; for pixel maps
            // the two Taylor tables, numbered 1 and 2.
            bool bUsable = IsVertexMap() ? (uiMapping <= 32 || (uiMapping >= 37 && uiMapping <= 68) || (uiMapping >= 73 && uiMapping <= 77) ||
                                            (uiMapping >= 82 && uiMapping <= 86))
                                         : uiMapping >= 3;
            if (bUsable)
                uiResult = EvaluateDefined(pkOperand, _pkGeometry, _pkState, _rkWorld, auiWords, uiRegisters);
            break;
        }
        case Entry::SCME_MAP_ATTRIBUTE: uiResult = EvaluateAttribute(pkOperand, _pkGeometry, false, false, auiWords, uiRegisters); break;
        case Entry::SCME_MAP_GLOBAL:
            if (NiD3DGlobalConstant *pkGlobal = pkOperand->GetGlobal())
            {
                uiRegisters = ConvertByType(pkGlobal->GetData(), pkGlobal->GetDataSize(), pkOperand->GetValueType(), auiWords);
                uiResult = uiRegisters ? NISHADERERR_OK : NISHADERERR_UNKNOWN;
            }
            break;
        case Entry::SCME_MAP_CONSTANT:
            // The first operand is looked up on the geometry like an attribute, the second
            // taken from its own data: shader files with constant operands rely on this.
            if (uiSide == 0)
                uiResult = EvaluateAttribute(pkOperand, _pkGeometry, false, false, auiWords, uiRegisters);
            else
            {
                uiRegisters = ConvertBySize(pkOperand->GetDataSource(), pkOperand->GetDataSize(), pkOperand->GetValueType(), auiWords);
                uiResult = uiRegisters ? NISHADERERR_OK : NISHADERERR_INVALIDINPUT;
            }
            break;
        default: break;
        }
        // The class comes from the declared type and not from the number of registers produced. An
        // operand with a value but no usable class fails in the same way as one without a value.
        aeClass[uiSide] = fn_eClassOf(pkOperand->GetValueType());
        if (uiResult != NISHADERERR_OK || aeClass[uiSide] == OPERAND_NONE)
        {
            NiShaderFactory::ReportError(1, false, "Invalid operands in OperatorConstant\n");
            return NISHADERERR_INVALIDINPUT;
        }
        std::memcpy(aafValue[uiSide], auiWords, sizeof(auiWords));
    }
    const f32x *pfA = aafValue[0], *pfB = aafValue[1];
    f32x afResult[16] = {};
    OperandClass eResult = OPERAND_NONE;
    // Lets a scalar stand for a vector with four equal components, so the loops below need no
    // separate scalar branch.
    auto fnAt = [](const f32x *_pf, OperandClass _e, ui32x _ui) { return _e == OPERAND_SCALAR ? _pf[0] : _pf[_ui]; };
    D3DMATRIX kA, kB;
    std::memcpy(&kA, pfA, 64);
    std::memcpy(&kB, pfB, 64);
    // Multiplies a row vector by a matrix, the convention of NiD3DMatrixMultiply. The output must
    // not overlap the input, because the input is read again for each component.
    auto fnTransform = [](const f32x *_pfVector, const D3DMATRIX &_rkM, f32x *_pfOut) {
        for (ui32x j = 0; j < 4; j++)
            _pfOut[j] = _pfVector[0] * _rkM.m[0][j] + _pfVector[1] * _rkM.m[1][j] + _pfVector[2] * _rkM.m[2][j] + _pfVector[3] * _rkM.m[3][j];
    };
    switch (uiExtra >> 28)
    {
    case 1: // multiply
        // Vector times vector works component by component and is not a dot product. In mixed
        // products the scalar has to be the second operand: scalar times vector or scalar times
        // matrix matches no branch and ends as invalid input.
        if (aeClass[0] == OPERAND_VECTOR && aeClass[1] != OPERAND_MATRIX)
        {
            for (ui32x ui = 0; ui < 4; ui++)
                afResult[ui] = pfA[ui] * fnAt(pfB, aeClass[1], ui);
            eResult = OPERAND_VECTOR;
        }
        else if (aeClass[0] == OPERAND_VECTOR && aeClass[1] == OPERAND_MATRIX)
        {
            fnTransform(pfA, kB, afResult);
            eResult = OPERAND_VECTOR;
        }
        else if (aeClass[0] == OPERAND_MATRIX && aeClass[1] == OPERAND_SCALAR)
        {
            for (ui32x ui = 0; ui < 16; ui++)
                afResult[ui] = pfA[ui] * pfB[0];
            eResult = OPERAND_MATRIX;
        }
        else if (aeClass[0] == OPERAND_MATRIX && aeClass[1] == OPERAND_VECTOR)
        {
            // Uses the same row-vector product as vector times matrix, so swapping a matrix and a
            // vector does not change the result.
            fnTransform(pfB, kA, afResult);
            eResult = OPERAND_VECTOR;
        }
        else if (aeClass[0] == OPERAND_MATRIX && aeClass[1] == OPERAND_MATRIX)
        {
            D3DMATRIX k = NiD3DMatrixMultiply(kA, kB);
            std::memcpy(afResult, &k, 64);
            eResult = OPERAND_MATRIX;
        }
        break;
    case 2: // divide
        // The second operand can be a scalar or, for a vector, another vector divided component by
        // component. Combinations without a branch leave eResult at OPERAND_NONE.
        if (aeClass[0] == OPERAND_VECTOR && aeClass[1] != OPERAND_MATRIX)
        {
            for (ui32x ui = 0; ui < 4; ui++)
                afResult[ui] = aeClass[1] == OPERAND_SCALAR ? pfA[ui] * (1.0f / pfB[0]) : pfA[ui] / pfB[ui];
            eResult = OPERAND_VECTOR;
        }
        else if (aeClass[0] == OPERAND_MATRIX && aeClass[1] == OPERAND_SCALAR)
        {
            for (ui32x ui = 0; ui < 16; ui++)
                afResult[ui] = pfA[ui] * (1.0f / pfB[0]);
            eResult = OPERAND_MATRIX;
        }
        break;
    case 3: // add
    case 4: // subtract
        // Matrices are excluded here. Scalars are spread over the components, so the scalar 2 plus
        // (1, 2, 3, 4) gives (3, 4, 5, 6). Two scalars still fill all four components with the
        // same result.
        if (aeClass[0] != OPERAND_MATRIX && aeClass[1] != OPERAND_MATRIX)
        {
            bool bAdd = (uiExtra >> 28) == 3;
            for (ui32x ui = 0; ui < 4; ui++)
                afResult[ui] = bAdd ? fnAt(pfA, aeClass[0], ui) + fnAt(pfB, aeClass[1], ui) : fnAt(pfA, aeClass[0], ui) - fnAt(pfB, aeClass[1], ui);
            eResult = aeClass[0] == OPERAND_SCALAR && aeClass[1] == OPERAND_SCALAR ? OPERAND_SCALAR : OPERAND_VECTOR;
        }
        break;
    default: break;
    }
    if (eResult == OPERAND_NONE)
        return NISHADERERR_INVALIDINPUT;
    ui32x uiRegisters = 1;
    // Inverse and transpose apply to matrix results alone; for vectors and scalars the two bits
    // have no effect. The inverse is taken first, as in EvaluateDefined.
    if (eResult == OPERAND_MATRIX)
    {
        D3DMATRIX k;
        std::memcpy(&k, afResult, 64);
        if (uiExtra & 0x01000000)
            k = NiD3DMatrixInverse(k);
        if (uiExtra & 0x02000000)
            k = NiD3DMatrixTranspose(k);
        std::memcpy(afResult, &k, 64);
        // Limits the count to the four rows available and sends at least one. With three registers
        // and the transpose bit, the rows sent are the first three columns of the product.
        uiRegisters = std::max(1u, std::min(4u, _pkEntry->GetRegisterCount()));
    }
    ui32x auiOut[16];
    std::memcpy(auiOut, afResult, 64);
    return Send(_pkEntry, auiOut, uiRegisters);
}

// ---- vertex maps ----

ui32x NiD3DSCM_Vertex::SetupPredefinedEntry(NiD3DShaderConstantMapEntry *_pkEntry)
{
    ui32x uiNameCount = 0;
    ui32x uiMapping = fn_uiLookUp(fn_rkVertexNames(), _pkEntry->GetKey(), uiNameCount);
    if (!uiMapping)
        return NISHADERERR_UNKNOWN;
    _pkEntry->SetShaderMapping(uiMapping);
    ui32x uiType, uiCount;
    // AddPredefinedEntry passes the extra value through unchanged, so a bone array needs its bone
    // count in the upper 16 bits before the entry is added. A count of 20 reserves 60 registers
    // for mapping 33 and 80 for mapping 34.
    ui32x uiBones = _pkEntry->GetExtra() >> 16;
    if (uiMapping >= 25 && uiMapping <= 32)
        uiType = Entry::VT_MATRIX4, uiCount = 4;
    else if (uiMapping == 33 || uiMapping == 35)
        uiType = Entry::VT_MATRIX3, uiCount = 3 * uiBones;
    else if (uiMapping == 34 || uiMapping == 36)
        uiType = Entry::VT_MATRIX4, uiCount = 4 * uiBones;
    else if (uiMapping >= 69)
        uiType = Entry::VT_POINT4, uiCount = _pkEntry->GetRegisterCount() ? _pkEntry->GetRegisterCount() : 1;
    else
    {
        // Covers the plain matrices and the texture transforms. The digit in the key replaces any
        // count the caller gave: "World_3" takes three registers and "World" takes four. The skin
        // matrices above ignore the digit and use four.
        uiCount = uiNameCount ? uiNameCount : 4;
        uiType = uiCount == 3 ? Entry::VT_MATRIX3 : Entry::VT_MATRIX4;
    }
    _pkEntry->SetValueType(uiType);
    _pkEntry->SetRegisterCount(uiCount);
    if (uiMapping == 80)
        _pkEntry->SetData(16, 16, s_afTaylorSin, false);
    else if (uiMapping == 81)
        _pkEntry->SetData(16, 16, s_afTaylorCos, false);
    return NISHADERERR_OK;
}

ui32x NiD3DSCM_Vertex::EvaluateDefined(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry, const NiPropertyState *_pkState,
                                       const NiTransform &_rkWorld, ui32x *_puiWords, ui32x &_ruiRegisters)
{
    _ruiRegisters = 0;
    ui32x uiMapping = _pkEntry->GetShaderMapping();
    // Keeps the number of rows sent within the matrix, even if the register count was changed
    // after setup.
    ui32x uiMatrixRegisters = std::max(1u, std::min(4u, _pkEntry->GetRegisterCount()));
    if (uiMapping >= 1 && uiMapping <= 24)
    {
        // Mapping 12 gives 11: halved it is 5, the full world-view-projection product, and being
        // odd it is inverted. Mapping 23 gives 10, the same product without inversion, and is
        // transposed because it lies above 12.
        ui32x uiBase = (uiMapping - 1) % 12; // 0 P, 2 V, 4 W, 6 WV, 8 VP, 10 WVP; odd: inverse
        D3DMATRIX kP = {}, kV = {};
        // Without a renderer, both matrices stay zero and so do the products that use them.
        if (m_pkRenderer)
            kP = m_pkRenderer->GetProjectionMatrix(), kV = m_pkRenderer->GetViewMatrix();
        D3DMATRIX kW = NiD3DMatrixFromTransform(_rkWorld);
        D3DMATRIX k;
        switch (uiBase / 2)
        {
        case 0: k = kP; break;
        case 1: k = kV; break;
        case 2: k = kW; break;
        case 3: k = NiD3DMatrixMultiply(kW, kV); break;
        case 4: k = NiD3DMatrixMultiply(kV, kP); break;
        default: k = NiD3DMatrixMultiply(NiD3DMatrixMultiply(kW, kV), kP); break;
        }
        // The combined matrix is inverted as a whole, so the inverse factors need not be
        // multiplied in reverse order by hand.
        if (uiBase & 1)
            k = NiD3DMatrixInverse(k);
        if (uiMapping > 12)
            k = NiD3DMatrixTranspose(k);
        fn_vStoreMatrix(k, _puiWords);
        _ruiRegisters = uiMatrixRegisters;
        return NISHADERERR_OK;
    }
    if (uiMapping >= 25 && uiMapping <= 32)
    {
        NiTransform kSkinToWorld;
        if (!NiD3DSkinToWorld(_pkGeometry, _rkWorld, kSkinToWorld))
            return NISHADERERR_OK; // not a skinned geometry: nothing is set
        // 25-28 S V, 29-32 S V P; even mappings inverted, the last two of each four transposed.
        D3DMATRIX kP = {}, kV = {};
        if (m_pkRenderer)
            kP = m_pkRenderer->GetProjectionMatrix(), kV = m_pkRenderer->GetViewMatrix();
        // The same chain as for an ordinary geometry, with the skin-to-world transform in place of
        // the world matrix. The projection is added before any inversion or transposition, so both
        // act on the complete product.
        D3DMATRIX k = NiD3DMatrixMultiply(NiD3DMatrixFromTransform(kSkinToWorld), kV);
        if (uiMapping >= 29)
            k = NiD3DMatrixMultiply(k, kP);
        if ((uiMapping & 1) == 0)
            k = NiD3DMatrixInverse(k);
        if ((uiMapping - 25) % 4 >= 2)
            k = NiD3DMatrixTranspose(k);
        fn_vStoreMatrix(k, _puiWords);
        _ruiRegisters = 4;
        return NISHADERERR_OK;
    }
    if (uiMapping >= 33 && uiMapping <= 36)
        return NISHADERERR_OK; // bone arrays are set whole by SetBoneMatrices
    if (uiMapping >= 37 && uiMapping <= 68)
    {
        // The quotient by 4 is the map and the remainder is the variant. Mapping 46,
        // "InvTexTransformDetail", has offset 9: map 2 and remainder 1. The extra value selects a
        // decal or shader map, as fn_kTextureTransform describes.
        ui32x uiOffset = uiMapping - 37;
        D3DMATRIX k = fn_kTextureTransform(_pkState, uiOffset / 4, _pkEntry->GetExtra());
        if (uiOffset % 4 == 1 || uiOffset % 4 == 3)
            k = NiD3DMatrixInverse(k);
        if (uiOffset % 4 >= 2)
            k = NiD3DMatrixTranspose(k);
        fn_vStoreMatrix(k, _puiWords);
        _ruiRegisters = uiMatrixRegisters;
        return NISHADERERR_OK;
    }
    if (uiMapping >= 73 && uiMapping <= 77)
    {
        // A geometry without a material reports success with no registers, so the register is left
        // as it was and no error is recorded.
        if (fn_bMaterial(uiMapping - 73, _pkState, _puiWords))
            _ruiRegisters = 1;
        return NISHADERERR_OK;
    }
    if (uiMapping == 80 || uiMapping == 81)
    {
        // The data is the 16-byte table attached during setup, which converts to exactly one
        // register.
        _ruiRegisters = ConvertBySize(_pkEntry->GetDataSource(), _pkEntry->GetDataSize(), Entry::VT_POINT4, _puiWords);
        return NISHADERERR_OK;
    }
    if (uiMapping >= 82 && uiMapping <= 86)
    {
        f32x fTime;
        // Unlike a missing material, a missing time is an error. The geometry needs the
        // "NDL_UpdateTime" extra data, which NiD3DTimeSyncController attaches when it is given its
        // target.
        if (!fn_bGetTime(_pkGeometry, fTime))
            return NISHADERERR_ENTRYNOTFOUND;
        fn_vTime(uiMapping - 82, fTime, _puiWords);
        _ruiRegisters = 1;
        return NISHADERERR_OK;
    }
    return uiMapping >= 69 && uiMapping <= 79 ? NISHADERERR_OK : NISHADERERR_ENTRYNOTFOUND;
}

// ---- pixel maps ----

ui32x NiD3DSCM_Pixel::SetupPredefinedEntry(NiD3DShaderConstantMapEntry *_pkEntry)
{
    // The count from a "_n" ending is read but not used, since the pixel constants are
    // four-component vectors. The register count is the caller's, or 1 when none was given.
    ui32x uiNameCount = 0;
    ui32x uiMapping = fn_uiLookUp(fn_rkPixelNames(), _pkEntry->GetKey(), uiNameCount);
    if (!uiMapping)
        return NISHADERERR_UNKNOWN;
    _pkEntry->SetShaderMapping(uiMapping);
    _pkEntry->SetValueType(Entry::VT_POINT4);
    if (!_pkEntry->GetRegisterCount())
        _pkEntry->SetRegisterCount(1);
    // The table data must be attached here because EvaluateDefined reads these two constants from
    // the entry's data source.
    if (uiMapping == 1)
        _pkEntry->SetData(16, 16, s_afTaylorSin, false);
    else if (uiMapping == 2)
        _pkEntry->SetData(16, 16, s_afTaylorCos, false);
    return NISHADERERR_OK;
}

ui32x NiD3DSCM_Pixel::EvaluateDefined(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry, const NiPropertyState *_pkState,
                                      const NiTransform &, ui32x *_puiWords, ui32x &_ruiRegisters)
{
    _ruiRegisters = 0;
    ui32x uiMapping = _pkEntry->GetShaderMapping();
    // Follows the vertex version with its own numbers. There are no matrix mappings in this table,
    // so the world transform goes unused.
    if (uiMapping == 1 || uiMapping == 2)
    {
        _ruiRegisters = ConvertBySize(_pkEntry->GetDataSource(), _pkEntry->GetDataSize(), Entry::VT_POINT4, _puiWords);
        return NISHADERERR_OK;
    }
    if (uiMapping >= 3 && uiMapping <= 7)
    {
        f32x fTime;
        if (!fn_bGetTime(_pkGeometry, fTime))
            return NISHADERERR_ENTRYNOTFOUND;
        // Subtracting 3 turns mappings 3 to 7 into the selectors 0 to 4; "cos_time" is 5 and
        // selects 2.
        fn_vTime(uiMapping - 3, fTime, _puiWords);
        _ruiRegisters = 1;
        return NISHADERERR_OK;
    }
    // Mappings 8 to 12 become the material selectors 0 to 4. As in the vertex map, a missing
    // material means that nothing is sent.
    if (uiMapping >= 8 && uiMapping <= 12)
    {
        if (fn_bMaterial(uiMapping - 8, _pkState, _puiWords))
            _ruiRegisters = 1;
        return NISHADERERR_OK;
    }
    return NISHADERERR_ENTRYNOTFOUND;
}

// ---- time sync controller ----

NiImplementRTTI(NiD3DTimeSyncController, NiD3DController);

bool NiD3DTimeSyncController::AcceptsTarget(NiObjectNET *_pkTarget)
{
    // Restricts targets to geometries, because fn_bGetTime looks for the time on the geometry
    // being drawn. A null target is refused as well.
    return dynamic_cast<NiGeometry *>(_pkTarget) != nullptr;
}

void NiD3DTimeSyncController::SetTarget(NiObjectNET *_pkTarget)
{
    NiD3DController::SetTarget(_pkTarget);
    // Cleared before anything else can return, so that Update does not write through a pointer
    // belonging to the former target. Clearing the target ends here and leaves the old object's
    // extra data in place.
    m_pkTime = nullptr;
    if (!_pkTarget)
        return;
    // Reuses an existing float item, so several controllers on one geometry share a single time
    // value.
    m_pkTime = dynamic_cast<NiFloatExtraData *>(_pkTarget->GetExtraData("NDL_UpdateTime"));
    if (!m_pkTime)
    {
        // Reached when the name is free or taken by another type. Removing such an item first
        // clears the name for the float item added below.
        _pkTarget->RemoveExtraData("NDL_UpdateTime");
        NiFloatExtraData *pkTime = new NiFloatExtraData(0.0f);
        pkTime->SetName("NDL_UpdateTime");
        // The pointer is kept only if the target accepted the item. Otherwise m_pkTime stays null
        // and Update does nothing.
        if (_pkTarget->AddExtraData(pkTime))
            m_pkTime = pkTime;
    }
}

void NiD3DTimeSyncController::Update(f32x _fTime)
{
    // Without a target or a time item there is nothing to write, and the base class may decide to
    // skip this update. In these cases the previous value stays in place.
    if (!GetTarget() || !m_pkTime || SkipUpdate(_fTime))
        return;
    // Writes straight into the item attached to the geometry. The time mappings read it from there
    // at the next SetShaderConstants call, so this update has to run before drawing for shaders to
    // see the new time.
    m_pkTime->m_fValue = _fTime;
}

NiObject *NiD3DTimeSyncController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiD3DTimeSyncController *pkClone = new NiD3DTimeSyncController;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiD3DTimeSyncController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    // The base class adds its strings first, so this class's header follows them in the list.
    NiD3DController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiD3DTimeSyncController::ms_RTTI.GetName()));
}
