// Tree library stand-in.
//
// Tree file format (text; one "key value ..." per line; '#' starts a comment; numbers in the
// C locale; a key given twice keeps its last value, except billboard_rect, which adds an image):
//
//   height H              tree height along z                       0.1 .. 1000      (10)
//   trunk_radius R        trunk radius at the ground                0.001 .. 100     (0.3)
//   crown_radius C        radius of the crown round the top third   0.01 .. 1000     (3)
//   branch_levels N       levels of branches beyond the trunk       0 .. 3           (2)
//   branch_count N        branches grown from each branch           0 .. 64          (5)
//   branch_segments N     sides of the nearest level's tubes        3 .. 64          (8)
//   branch_lods N         branch levels of detail                   1 .. 8           (3)
//   frond_count N         fronds round the crown                    0 .. 1024        (0)
//   frond_lods N          frond levels of detail                    1 .. 8           (2)
//   frond_color R G B     frond colour                              0 .. 255 each    (60 110 40)
//   leaf_count N          leaves of the nearest level               0 .. 16383       (200)
//   leaf_size S           width of a nearest-level leaf card        0.01 .. 100      (0.5)
//   leaf_lods N           leaf levels of detail                     1 .. 8           (3)
//   leaf_color R G B      leaf colour                               0 .. 255 each    (70 130 50)
//   leaf_rect U0 V0 U1 V1     the leaf image in the composite map     0 .. 1         (0 0 0.5 0.5)
//   frond_rect U0 V0 U1 V1    the frond image in the composite map    0 .. 1         (0.5 0 1 0.5)
//   billboard_rect U0 V0 U1 V1  one image seen from around the tree, the first from -y and the
//                         others going round anticlockwise seen from above; 0 .. 64 of them
//
// Levels of detail: level l of branches has max(3, sides >> l) sides and max(1, 4 >> l)
// rings per tube, fronds max(1, 4 >> l) rows, leaves max(1, count >> l) cards grown to cover
// the same crown. A file whose shapes would not fit 16-bit indices is refused before
// anything is built.
#include "platform/speedtree/SpeedTreeRT.h"
#include "platform/Plat_Path.h"
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

namespace
{
// Grows a tree from a short text description and hands out its geometry at several levels of
// detail. Loading parses and checks the text, Compute builds a new model from a seed, and
// GetGeometry returns pointers into that model. Instances share the model but keep their own
// position and level of detail, while the camera, the error text and the drop-to-billboard switch
// are common to all trees. Load comes first, then Compute, then the camera, position and
// ComputeLodLevel before GetGeometry; another successful load discards the tree's model.
const f32x ALPHA_SHOWN = 84.0f;
const f32x ALPHA_HIDDEN = 255.0f;
// Bounds both the vertex total of an indexed part and the length of a strip; with 65535 vertices
// the highest index is 65534, which fits ui16x.
const ui32x MAX_INDEX = 65535;
const size_t MAX_FILE = 1u << 20;

// Holds the latest failure of whichever tree failed. Only a successful load clears it, so a good
// Compute leaves an older message standing.
std::string s_szError;
bool s_bDropToBillboard = true;
bool s_bNonFiniteLeaves = false;
i32x s_iBranchLevelWithoutStrips = -1;
f32x s_a3_fCameraPosition[3] = {0, 0, 0};
f32x s_a3_fCameraDirection[3] = {0, -1, 0};

// The tree's own generator: the same seed gives the same tree, and the program's generators
// are left alone.
class CTreeRandom
{
public:
    // The addend starts seed 0 from 0x9E3779B9 rather than 0, a state the shifts and xors in
    // fnNext could not leave.
    explicit CTreeRandom(ui32x _uiSeed) : m_uiState(_uiSeed * 2654435761u + 0x9E3779B9u) {}
    // Uniform in [0, 1).
    f32x fnNext()
    {
        m_uiState ^= m_uiState << 13;
        m_uiState ^= m_uiState >> 17;
        m_uiState ^= m_uiState << 5;
        // Keeps the top 24 bits, which a float holds exactly, so the largest result is 16777215 /
        // 16777216 and does not round up to 1.
        return (f32x)(m_uiState >> 8) * (1.0f / 16777216.0f);
    }
    f32x fnRange(f32x _fLow, f32x _fHigh) { return _fLow + (_fHigh - _fLow) * fnNext(); }

private:
    ui32x m_uiState;
};

struct SVec
{
    f32x x, y, z;
    SVec operator+(const SVec &o) const { return {x + o.x, y + o.y, z + o.z}; }
    SVec operator-(const SVec &o) const { return {x - o.x, y - o.y, z - o.z}; }
    SVec operator*(f32x s) const { return {x * s, y * s, z * s}; }
};
f32x fnDot(const SVec &a, const SVec &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
SVec fnCross(const SVec &a, const SVec &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Returns the fallback unscaled when the vector is no longer than 1e-6 or not a number, so callers
// pass one that already has unit length.
SVec fnUnit(const SVec &a, const SVec &_rkFallback)
{
    f32x f = std::sqrt(fnDot(a, a));
    return f > 1e-6f ? a * (1.0f / f) : _rkFallback;
}

// Packs red in the low byte, then green, blue and full alpha: 70 130 50 at shade 1 gives
// 0xFF328246.
ui32x fnColor(const f32x *_pfRgb, f32x _fShade)
{
    ui32x uiColor = 0xFF000000u;
    for (i32x i = 0; i < 3; i++)
    {
        // Clamped before rounding: the most that can arise is 255.5, which truncates to 255 and
        // cannot spill into the next colour's byte.
        f32x f = std::clamp(_pfRgb[i] * _fShade, 0.0f, 255.0f);
        uiColor |= (ui32x)(f + 0.5f) << (8 * i);
    }
    return uiColor;
}

// With fewer than three sides a tube would be flat; 8 segments give 8, 4, 3, 3 over the levels.
i32x fnSides(i32x _iSegments, i32x _iLevel)
{
    return std::max(3, _iSegments >> _iLevel);
}
// Gives 4, 2, 1, 1 and so on. The loader's limits and Compute's loops both use these helpers, so a
// change here keeps them in step.
i32x fnRings(i32x _iLevel)
{
    return std::max(1, 4 >> _iLevel);
}
// A tree with leaves keeps at least one at each level, one without stays at zero: 200 gives 200,
// 100, 50.
i32x fnLeaves(i32x _iCount, i32x _iLevel)
{
    return _iCount == 0 ? 0 : std::max(1, _iCount >> _iLevel);
}

// A straight tube; the direction has unit length, and the radius runs linearly from start to end.
struct STube
{
    SVec m_kStart, m_kDirection;
    f32x m_fLength, m_fRadiusStart, m_fRadiusEnd;
};

// Vertices shared by the levels, and one strip per level.
struct SIndexedData
{
    // Parallel arrays: a vertex has three floats in m_afCoords, two in m_afTexCoords and one entry
    // in m_auiColors, whose size serves as the vertex count.
    std::vector<f32x> m_afCoords, m_afTexCoords;
    std::vector<ui32x> m_auiColors;
    std::vector<std::vector<ui16x>> m_aoStrips;
    std::vector<i32x> m_aiLengths;
    std::vector<const ui16x *> m_apStrips;

    // The cast to 16 bits loses nothing because LoadTreeFromText refuses descriptions that need
    // more than 65535 vertices.
    ui16x fnAdd(const SVec &_rkPosition, f32x _fU, f32x _fV, ui32x _uiColor)
    {
        ui16x usIndex = (ui16x)(m_auiColors.size());
        m_afCoords.insert(m_afCoords.end(), {_rkPosition.x, _rkPosition.y, _rkPosition.z});
        m_afTexCoords.insert(m_afTexCoords.end(), {_fU, _fV});
        m_auiColors.push_back(_uiColor);
        return usIndex;
    }
    // Must run after the last strip is in place: m_apStrips points into the strips' own buffers,
    // and fnFillIndexed hands out addresses inside both arrays built here.
    void fnFinish()
    {
        m_aiLengths.clear();
        m_apStrips.clear();
        for (const std::vector<ui16x> &roStrip : m_aoStrips)
        {
            m_aiLengths.push_back((i32x)roStrip.size());
            m_apStrips.push_back(roStrip.data());
        }
    }
};

// Appends a row of a strip, joined to the rows before by two degenerate indices.
void fnAppendRow(std::vector<ui16x> &_roStrip, const std::vector<ui16x> &_roRow)
{
    if (!_roStrip.empty() && !_roRow.empty())
    {
        // Repeating the last old and the first new index makes triangles without area: 0 1 2 3 and
        // row 4 5 6 7 become 0 1 2 3 3 4 4 5 6 7. Rows have even length, so each starts at an even
        // place and keeps its winding.
        _roStrip.push_back(_roStrip.back());
        _roStrip.push_back(_roRow.front());
    }
    _roStrip.insert(_roStrip.end(), _roRow.begin(), _roRow.end());
}

// A rectangle 0 0 0.5 0.5 gives (0, 0.5), (0.5, 0.5), (0.5, 0), (0, 0). GetGeometry builds card
// corners in the same order, so the two must change together.
void fnSetQuadTexCoords(f32x *_pfOut, const f32x *_pfRect)
{
    // Corners 0-3: bottom left, bottom right, top right, top left (v grows downwards).
    const f32x a8_f[8] = {_pfRect[0], _pfRect[3], _pfRect[2], _pfRect[3],
                          _pfRect[2], _pfRect[1], _pfRect[0], _pfRect[1]};
    memcpy(_pfOut, a8_f, sizeof(a8_f));
}
} // namespace

// The members start at the file format's defaults, so a key left out keeps its value and an empty
// text describes a complete tree.
struct CSpeedTreeRT::SDescription
{
    f32x m_fHeight = 10.0f, m_fTrunkRadius = 0.3f, m_fCrownRadius = 3.0f;
    i32x m_iBranchLevels = 2, m_iBranchCount = 5, m_iBranchSegments = 8, m_iBranchLods = 3;
    i32x m_iFrondCount = 0, m_iFrondLods = 2;
    f32x m_a3_fFrondColor[3] = {60, 110, 40};
    i32x m_iLeafCount = 200;
    f32x m_fLeafSize = 0.5f;
    i32x m_iLeafLods = 3;
    f32x m_a3_fLeafColor[3] = {70, 130, 50};
    f32x m_a4_fLeafRect[4] = {0, 0, 0.5f, 0.5f};
    f32x m_a4_fFrondRect[4] = {0.5f, 0, 1, 0.5f};
    std::vector<std::array<f32x, 4>> m_aoBillboardRects;
};

// Built by Compute and shared by instances. The meshes then stay as built, but GetGeometry
// rewrites the leaf and billboard corners for the current camera, so pointers handed out earlier
// show the new corners.
struct CSpeedTreeRT::SModel
{
    SIndexedData m_oBranches, m_oFronds;
    struct SLeafLevel
    {
        i32x m_iCount = 0;
        f32x m_fHalfSize = 0;
        // Per leaf: three floats for the centre, eight for texture corners and twelve for card
        // corners, which are offsets from the centre.
        std::vector<f32x> m_afCenters, m_afTexCoords, m_afCorners;
        std::vector<ui32x> m_auiColors;
    };
    std::vector<SLeafLevel> m_aoLeaves;
    std::vector<std::array<f32x, 8>> m_aoBillboardTexCoords;
    f32x m_a12_fBillboardCorners[12] = {};
    f32x m_a6_fBox[6] = {0, 0, 0, 0, 0, 0};
    f32x m_a13_fLeafMaterial[13] = {};
    f32x m_a13_fFrondMaterial[13] = {};
};

namespace
{
const f32x s_a13_fDefaultBranchMaterial[13] = {0.6f, 0.5f, 0.4f, 0.3f, 0.25f, 0.2f, 0, 0, 0, 0, 0, 0, 5.0f};

void fnMaterial(f32x *_pfOut, const f32x *_pfRgb)
{
    for (i32x i = 0; i < 3; i++)
    {
        _pfOut[i] = _pfRgb[i] / 255.0f;
        _pfOut[3 + i] = _pfRgb[i] / 510.0f;
        _pfOut[6 + i] = 0.0f;
        _pfOut[9 + i] = 0.0f;
    }
    _pfOut[12] = 5.0f;
}

// One key: its name, its values and their range.
struct SKey
{
    const char *m_szName;
    // At most 4, the size of the array LoadTreeFromText parses into.
    i32x m_iValues;
    f64x m_dLow, m_dHigh;
    bool m_bInteger;
};
// A key added here also needs a branch in LoadTreeFromText, where a key that no branch claims is
// stored as a billboard image.
const SKey s_a_oKeys[] = {
    {"height", 1, 0.1, 1000, false},        {"trunk_radius", 1, 0.001, 100, false},
    {"crown_radius", 1, 0.01, 1000, false}, {"branch_levels", 1, 0, 3, true},
    {"branch_count", 1, 0, 64, true},       {"branch_segments", 1, 3, 64, true},
    {"branch_lods", 1, 1, 8, true},         {"frond_count", 1, 0, 1024, true},
    {"frond_lods", 1, 1, 8, true},          {"frond_color", 3, 0, 255, false},
    {"leaf_count", 1, 0, 16383, true},      {"leaf_size", 1, 0.01, 100, false},
    {"leaf_lods", 1, 1, 8, true},           {"leaf_color", 3, 0, 255, false},
    {"leaf_rect", 4, 0, 1, false},          {"frond_rect", 4, 0, 1, false},
    {"billboard_rect", 4, 0, 1, false},
};

// Accepts a token only if all of it is one finite number. For integer keys the value counts, not
// the spelling: 8.0 and 1e1 pass, 8.5 does not.
bool fnParseNumber(const std::string &_szText, bool _bInteger, f64x &_rdValue)
{
    // Made once and kept, so a program locale with a decimal comma cannot change how files are
    // read.
    static locale_t s_oLocale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    // strtod_l stops at a zero byte, so text hidden behind one would otherwise go unnoticed.
    if (_szText.find('\0') != std::string::npos)
        return false;
    const char *_szToken = _szText.c_str();
    char *pcEnd = nullptr;
    // A successful strtod_l does not clear errno, so an older ERANGE would reject a good number.
    errno = 0;
    _rdValue = strtod_l(_szToken, &pcEnd, s_oLocale);
    // Turns down tokens without a number, trailing characters, values out of range, and inf and
    // nan, which strtod_l itself accepts.
    if (pcEnd == _szToken || *pcEnd != '\0' || errno == ERANGE || !std::isfinite(_rdValue))
        return false;
    return !_bInteger || _rdValue == std::floor(_rdValue);
}

bool fnFail(const std::string &_szText)
{
    s_szError = _szText;
    return false;
}

// The number of branch tubes: the trunk and every level's branches.
ui64x fnTubes(i32x _iLevels, i32x _iCount)
{
    // Two levels of 5 branches sum to 1 + 5 + 25 = 31; the largest file reaches 1 + 64 + 4096 +
    // 262144 = 266305. A count of 0 leaves just the trunk.
    ui64x ulTubes = 1, ulLevel = 1;
    for (i32x i = 0; i < _iLevels; i++)
    {
        ulLevel *= (ui64x)_iCount;
        ulTubes += ulLevel;
    }
    return ulTubes;
}
} // namespace

CSpeedTreeRT::CSpeedTreeRT()
{
    memcpy(m_a13_fBranchMaterial, s_a13_fDefaultBranchMaterial, sizeof(m_a13_fBranchMaterial));
}

CSpeedTreeRT::~CSpeedTreeRT() = default;

void CSpeedTreeRT::SetLightAttributes(ui32x, const f32x *) {}
void CSpeedTreeRT::SetLightState(ui32x, bool) {}
void CSpeedTreeRT::SetTextureFlip(bool) {}
void CSpeedTreeRT::SetDropToBillboard(bool _bDrop)
{
    s_bDropToBillboard = _bDrop;
}

void CSpeedTreeRT::SetCamera(const f32x *_pfPosition, const f32x *_pfDirection)
{
    for (i32x i = 0; i < 3; i++)
    {
        s_a3_fCameraPosition[i] = std::isfinite(_pfPosition[i]) ? _pfPosition[i] : 0.0f;
        s_a3_fCameraDirection[i] = std::isfinite(_pfDirection[i]) ? _pfDirection[i] : 0.0f;
    }
}

const char *CSpeedTreeRT::GetCurrentError()
{
    return s_szError.c_str();
}

void CSpeedTreeRT::TestHook_SetBranchLevelWithoutStrips(i32x _iLevel)
{
    s_iBranchLevelWithoutStrips = _iLevel;
}

void CSpeedTreeRT::TestHook_SetNonFiniteLeaves(bool _bOn)
{
    s_bNonFiniteLeaves = _bOn;
}

void CSpeedTreeRT::SetWindStrength(f32x, f32x, f32x) {}
void CSpeedTreeRT::SetLocalMatrices(ui32x, ui32x) {}
void CSpeedTreeRT::SetBranchLightingMethod(i32x) {}
void CSpeedTreeRT::SetLeafLightingMethod(i32x) {}
void CSpeedTreeRT::SetFrondLightingMethod(i32x) {}
void CSpeedTreeRT::SetStaticLightingStyle(i32x) {}
void CSpeedTreeRT::SetBranchWindMethod(i32x) {}
void CSpeedTreeRT::SetLeafWindMethod(i32x) {}
void CSpeedTreeRT::SetFrondWindMethod(i32x) {}
void CSpeedTreeRT::SetNumLeafRockingGroups(ui32x) {}
void CSpeedTreeRT::SetLeafRockingState(bool) {}

bool CSpeedTreeRT::LoadTree(const char *_szFile)
{
    FILE *pFile = _szFile ? Plat_fn_pfOpen(_szFile, "rb") : nullptr;
    if (!pFile)
        return fnFail(std::string("cannot open the tree file '") + (_szFile ? _szFile : "") + "'");
    std::string szText;
    char a_cBuffer[4096];
    size_t uiRead;
    // Stops at most one buffer past the limit, so a huge file is found too large without being
    // read whole.
    while ((uiRead = fread(a_cBuffer, 1, sizeof(a_cBuffer), pFile)) > 0 && szText.size() <= MAX_FILE)
        szText.append(a_cBuffer, uiRead);
    // Asked because fread returns 0 both at the end and on an error, and before fclose, after
    // which the stream is gone.
    const bool bReadError = ferror(pFile) != 0;
    fclose(pFile);
    if (bReadError)
        return fnFail(std::string("cannot read the tree file '") + _szFile + "'");
    if (szText.size() > MAX_FILE)
        return fnFail("the tree file is larger than 1 MiB");
    return LoadTreeFromText(szText.data(), szText.size());
}

// Parses into a fresh description and installs it only after the checks have passed, so a bad text
// changes nothing but the error message.
bool CSpeedTreeRT::LoadTreeFromText(const char *_szText, size_t _uiLength)
{
    if (!_szText || _uiLength > MAX_FILE)
        return fnFail("the tree file is larger than 1 MiB");
    auto pDescription = std::make_unique<SDescription>();
    std::string szText(_szText, _uiLength);
    size_t uiStart = 0;
    // When no newline is left, uiStart becomes size + 1 and the loop ends. The line counter sits
    // in the loop header, so blank and comment lines still count in messages.
    for (i32x iLine = 1; uiStart <= szText.size(); iLine++)
    {
        size_t uiEnd = szText.find('\n', uiStart);
        if (uiEnd == std::string::npos)
            uiEnd = szText.size();
        std::string szLine = szText.substr(uiStart, uiEnd - uiStart);
        uiStart = uiEnd + 1;
        size_t uiComment = szLine.find('#');
        if (uiComment != std::string::npos)
            szLine.resize(uiComment);
        std::vector<std::string> aszTokens;
        for (size_t i = 0; i < szLine.size();)
        {
            // strchr also finds the zero that ends its set, hence the extra test: a zero byte
            // stays in its token, which then matches no key or number. Having '\r' in the set
            // takes care of CRLF line ends.
            while (i < szLine.size() && strchr(" \t\r\v\f", szLine[i]) && szLine[i] != '\0')
                i++;
            size_t uiTokenStart = i;
            while (i < szLine.size() && !(strchr(" \t\r\v\f", szLine[i]) && szLine[i] != '\0'))
                i++;
            if (i > uiTokenStart)
                aszTokens.push_back(szLine.substr(uiTokenStart, i - uiTokenStart));
        }
        if (aszTokens.empty())
            continue;
        const SKey *poKey = nullptr;
        for (const SKey &roKey : s_a_oKeys)
            if (aszTokens[0] == roKey.m_szName)
                poKey = &roKey;
        if (!poKey)
            return fnFail("line " + std::to_string(iLine) + ": unknown key '" + aszTokens[0].substr(0, 64) + "'");
        // Checked before the loop below, which indexes the tokens by the key's count.
        if ((i32x)aszTokens.size() != poKey->m_iValues + 1)
            return fnFail("line " + std::to_string(iLine) + ": '" + poKey->m_szName + "' takes " +
                          std::to_string(poKey->m_iValues) + " value(s)");
        f64x a4_dValue[4];
        for (i32x i = 0; i < poKey->m_iValues; i++)
            if (!fnParseNumber(aszTokens[i + 1], poKey->m_bInteger, a4_dValue[i]) ||
                a4_dValue[i] < poKey->m_dLow || a4_dValue[i] > poKey->m_dHigh)
                return fnFail("line " + std::to_string(iLine) + ": bad value for '" + poKey->m_szName + "'");

        SDescription &ro = *pDescription;
        std::string szKey = poKey->m_szName;
        f32x f = (f32x)a4_dValue[0];
        i32x i = (i32x)a4_dValue[0];
        if (szKey == "height")
            ro.m_fHeight = f;
        else if (szKey == "trunk_radius")
            ro.m_fTrunkRadius = f;
        else if (szKey == "crown_radius")
            ro.m_fCrownRadius = f;
        else if (szKey == "branch_levels")
            ro.m_iBranchLevels = i;
        else if (szKey == "branch_count")
            ro.m_iBranchCount = i;
        else if (szKey == "branch_segments")
            ro.m_iBranchSegments = i;
        else if (szKey == "branch_lods")
            ro.m_iBranchLods = i;
        else if (szKey == "frond_count")
            ro.m_iFrondCount = i;
        else if (szKey == "frond_lods")
            ro.m_iFrondLods = i;
        else if (szKey == "leaf_count")
            ro.m_iLeafCount = i;
        else if (szKey == "leaf_size")
            ro.m_fLeafSize = f;
        else if (szKey == "leaf_lods")
            ro.m_iLeafLods = i;
        else
        {
            f32x *pfOut = szKey == "frond_color" ? ro.m_a3_fFrondColor
                          : szKey == "leaf_color" ? ro.m_a3_fLeafColor
                          : szKey == "leaf_rect"  ? ro.m_a4_fLeafRect
                          : szKey == "frond_rect" ? ro.m_a4_fFrondRect
                                                  : nullptr;
            // No branch claimed the key, which leaves billboard_rect; it appends where the others
            // overwrite.
            if (!pfOut)
            {
                if (ro.m_aoBillboardRects.size() >= 64)
                    return fnFail("line " + std::to_string(iLine) + ": more than 64 billboard images");
                ro.m_aoBillboardRects.push_back({});
                pfOut = ro.m_aoBillboardRects.back().data();
            }
            for (i32x k = 0; k < poKey->m_iValues; k++)
                pfOut[k] = (f32x)a4_dValue[k];
        }
    }

    // Every shape must fit 16-bit indices: count before anything is built.
    const SDescription &ro = *pDescription;
    ui64x ulTubes = fnTubes(ro.m_iBranchLevels, ro.m_iBranchCount);
    ui64x ulBranchVertices = 0;
    for (i32x l = 0; l < ro.m_iBranchLods; l++)
    {
        ui64x ulSides = (ui64x)fnSides(ro.m_iBranchSegments, l), ulRings = (ui64x)fnRings(l);
        // A ring repeats its first vertex at the seam, hence sides + 1. The defaults give 31 * 5 *
        // 9 = 1395, 31 * 3 * 5 = 465 and 31 * 2 * 4 = 248, together 2108 vertices.
        ulBranchVertices += ulTubes * (ulRings + 1) * (ulSides + 1);
        // A row costs two indices per ring vertex and two to join it. The first row needs no join,
        // so the default nearest level counts 2480 here and really has 2478.
        if (ulTubes * ulRings * (2 * (ulSides + 1) + 2) > MAX_INDEX)
            return fnFail("too many branches: a branch strip would pass 65535 indices");
    }
    if (ulBranchVertices > MAX_INDEX)
        return fnFail("too many branches: " + std::to_string(ulBranchVertices) + " vertices (at most 65535)");
    ui64x ulFrondVertices = 0;
    for (i32x l = 0; l < ro.m_iFrondLods; l++)
    {
        ui64x ulRows = (ui64x)fnRings(l);
        ulFrondVertices += (ui64x)ro.m_iFrondCount * (ulRows + 1) * 2;
        if ((ui64x)ro.m_iFrondCount * (2 * (ulRows + 1) + 2) > MAX_INDEX)
            return fnFail("too many fronds: a frond strip would pass 65535 indices");
    }
    if (ulFrondVertices > MAX_INDEX)
        return fnFail("too many fronds: " + std::to_string(ulFrondVertices) + " vertices (at most 65535)");

    // Nothing fails from here on. Dropping the model makes Compute necessary again, while
    // instances made earlier hold their own share of the old one.
    m_pDescription = std::move(pDescription);
    m_pModel.reset();
    s_szError.clear();
    return true;
}

// Takes effect at the next Compute; a size that is not positive and finite keeps the file's own
// height.
void CSpeedTreeRT::SetTreeSize(f32x _fSize, f32x _fVariance)
{
    m_fSize = _fSize;
    m_fVariance = _fVariance;
}

const f32x *CSpeedTreeRT::GetBranchMaterial() const
{
    return m_a13_fBranchMaterial;
}

void CSpeedTreeRT::SetBranchMaterial(const f32x *_pfMaterial)
{
    memcpy(m_a13_fBranchMaterial, _pfMaterial, sizeof(m_a13_fBranchMaterial));
}

const f32x *CSpeedTreeRT::GetLeafMaterial() const
{
    return m_pModel ? m_pModel->m_a13_fLeafMaterial : s_a13_fDefaultBranchMaterial;
}

const f32x *CSpeedTreeRT::GetFrondMaterial() const
{
    return m_pModel ? m_pModel->m_a13_fFrondMaterial : s_a13_fDefaultBranchMaterial;
}

// Installs the new model only at the end, so instances of an earlier one are untouched. The order
// of random draws is part of the result: adding or moving one changes what is drawn after it for
// the same seed.
bool CSpeedTreeRT::Compute(const f32x *, ui32x _uiSeed, bool)
{
    if (!m_pDescription)
        return fnFail("Compute needs a loaded tree");
    const SDescription &ro = *m_pDescription;
    CTreeRandom oRandom(_uiSeed);
    auto pModel = std::make_shared<SModel>();

    // A requested size scales the whole tree, its variance drawn from the tree's seed.
    f32x fScale = 1.0f;
    if (m_fSize > 0.0f && std::isfinite(m_fSize))
    {
        f32x fVariance = std::isfinite(m_fVariance) ? std::max(0.0f, m_fVariance) : 0.0f;
        // Draws even with a variance of 0, so the same seed grows a different shape with and
        // without a size. Size 12 and variance 2 give 10 to 14; the floor of 0.1 keeps the scale
        // positive.
        f32x fHeight = std::max(0.1f, m_fSize + fVariance * oRandom.fnRange(-1.0f, 1.0f));
        fScale = fHeight / ro.m_fHeight;
    }
    const f32x fHeight = ro.m_fHeight * fScale, fCrown = ro.m_fCrownRadius * fScale;
    // Height 10 and crown radius 3 put the centre at 7.6 and the top of the ball at 10.6.
    const SVec kCrownCenter = {0, 0, fHeight - fCrown * 0.8f};
    const SVec kUp = {0, 0, 1};

    // The skeleton: the trunk, then each level's branches grown from the level before.
    std::vector<STube> aoTubes = {{{0, 0, 0}, kUp, fHeight, ro.m_fTrunkRadius * fScale, ro.m_fTrunkRadius * fScale * 0.3f}};
    size_t uiParentsBegin = 0;
    for (i32x iLevel = 0; iLevel < ro.m_iBranchLevels; iLevel++)
    {
        // Fixed before appending, so a level does not grow from tubes it is adding itself. The
        // defaults go over tube 0, then tubes 1 to 5, and end with the 31 that fnTubes counts.
        size_t uiParentsEnd = aoTubes.size();
        for (size_t p = uiParentsBegin; p < uiParentsEnd; p++)
        {
            // A copy, because push_back below may move the storage and leave a reference dangling.
            const STube oParent = aoTubes[p];
            for (i32x b = 0; b < ro.m_iBranchCount; b++)
            {
                f32x fAlong = oRandom.fnRange(0.35f, 0.9f);
                f32x fAzimuth = oRandom.fnRange(0.0f, 6.2831853f);
                f32x fRise = oRandom.fnRange(0.2f, 0.8f);
                SVec kOut = {std::cos(fAzimuth), std::sin(fAzimuth), fRise};
                SVec kDirection = fnUnit(kOut + oParent.m_kDirection * 0.3f, kUp);
                // Only the first level draws its length, so its branches use four random numbers
                // and deeper ones three.
                f32x fLength = iLevel == 0 ? fCrown * oRandom.fnRange(0.6f, 1.0f) : oParent.m_fLength * 0.5f;
                // Half the parent's radius at the joint: on a trunk from 0.3 to 0.09, a branch at
                // 0.5 starts with 0.0975.
                f32x fRadius = (oParent.m_fRadiusStart + (oParent.m_fRadiusEnd - oParent.m_fRadiusStart) * fAlong) * 0.5f;
                aoTubes.push_back({oParent.m_kStart + oParent.m_kDirection * (oParent.m_fLength * fAlong), kDirection,
                                   fLength, fRadius, fRadius * 0.3f});
            }
        }
        uiParentsBegin = uiParentsEnd;
    }

    // Branch levels: the same tubes with fewer sides and rings.
    SIndexedData &roBranches = pModel->m_oBranches;
    const ui32x uiBark = 0xFFFFFFFFu;
    // Draws no random numbers: each level rebuilds the same skeleton and appends its own vertices
    // to the shared arrays.
    for (i32x l = 0; l < ro.m_iBranchLods; l++)
    {
        i32x iSides = fnSides(ro.m_iBranchSegments, l), iRings = fnRings(l);
        std::vector<ui16x> oStrip;
        for (const STube &roTube : aoTubes)
        {
            // kU and kV span the tube's cross section. A tube along x has no cross product with x,
            // hence the fallback; the upright trunk gets {0, 1, 0} and {-1, 0, 0}.
            SVec kU = fnUnit(fnCross(roTube.m_kDirection, {1, 0, 0}), {0, 1, 0});
            SVec kV = fnCross(roTube.m_kDirection, kU);
            ui16x usBase = (ui16x)roBranches.m_auiColors.size();
            for (i32x r = 0; r <= iRings; r++)
            {
                f32x t = (f32x)r / (f32x)iRings;
                SVec kCenter = roTube.m_kStart + roTube.m_kDirection * (roTube.m_fLength * t);
                f32x fRadius = roTube.m_fRadiusStart + (roTube.m_fRadiusEnd - roTube.m_fRadiusStart) * t;
                // Inclusive: the last vertex lies on the first but has u = 1, so the texture ends
                // at the seam instead of running back across the last side.
                for (i32x s = 0; s <= iSides; s++)
                {
                    f32x fAngle = 6.2831853f * (f32x)s / (f32x)iSides;
                    roBranches.fnAdd(kCenter + (kU * std::cos(fAngle) + kV * std::sin(fAngle)) * fRadius,
                                     (f32x)s / (f32x)iSides, t, uiBark);
                }
            }
            for (i32x r = 0; r < iRings; r++)
            {
                std::vector<ui16x> oRow;
                for (i32x s = 0; s <= iSides; s++)
                {
                    // Pairs a vertex with its neighbour on the next ring. With 8 sides and usBase
                    // 0, row 1 starts 9, 18, 10, 19.
                    oRow.push_back((ui16x)(usBase + r * (iSides + 1) + s));
                    oRow.push_back((ui16x)(usBase + (r + 1) * (iSides + 1) + s));
                }
                fnAppendRow(oStrip, oRow);
            }
        }
        roBranches.m_aoStrips.push_back(std::move(oStrip));
    }
    roBranches.fnFinish();

    // Fronds: blades hanging out of the crown, fewer rows at lower levels.
    struct SBlade
    {
        SVec m_kRoot, m_kDirection, m_kSide;
    };
    std::vector<SBlade> aoBlades;
    for (i32x f = 0; f < ro.m_iFrondCount; f++)
    {
        f32x fAzimuth = oRandom.fnRange(0.0f, 6.2831853f), fRise = oRandom.fnRange(-0.6f, 0.4f);
        SVec kOut = fnUnit({std::cos(fAzimuth), std::sin(fAzimuth), fRise}, {1, 0, 0});
        // The side vector is level and half a blade wide: a leaf size of 0.5 at scale 1 makes a
        // blade 0.75 wide.
        aoBlades.push_back({kCrownCenter + kOut * (fCrown * 0.5f), kOut,
                            fnUnit(fnCross(kOut, kUp), {0, 1, 0}) * (ro.m_fLeafSize * fScale * 0.75f)});
    }
    SIndexedData &roFronds = pModel->m_oFronds;
    const ui32x uiFrondColor = fnColor(ro.m_a3_fFrondColor, 1.0f);
    const f32x *pfRect = ro.m_a4_fFrondRect;
    for (i32x l = 0; l < ro.m_iFrondLods; l++)
    {
        i32x iRows = fnRings(l);
        std::vector<ui16x> oStrip, oRow;
        for (const SBlade &roBlade : aoBlades)
        {
            oRow.clear();
            for (i32x r = 0; r <= iRows; r++)
            {
                f32x t = (f32x)r / (f32x)iRows;
                // Reaches three leaf sizes out, and t squared bends it down by one at the tip: 1.5
                // along and 0.5 down for a leaf size of 0.5.
                SVec kCenter = roBlade.m_kRoot + roBlade.m_kDirection * (ro.m_fLeafSize * fScale * 3.0f * t) +
                               SVec{0, 0, -t * t * ro.m_fLeafSize * fScale};
                f32x fV = pfRect[1] + (pfRect[3] - pfRect[1]) * t;
                oRow.push_back(roFronds.fnAdd(kCenter - roBlade.m_kSide, pfRect[0], fV, uiFrondColor));
                oRow.push_back(roFronds.fnAdd(kCenter + roBlade.m_kSide, pfRect[2], fV, uiFrondColor));
            }
            fnAppendRow(oStrip, oRow);
        }
        // Stored even when there are no fronds, so the number of frond levels still follows the
        // file.
        roFronds.m_aoStrips.push_back(std::move(oStrip));
    }
    roFronds.fnFinish();

    // Leaves: the nearest level's centres fill the crown; lower levels keep a prefix of them
    // with larger cards, so the crown stays covered.
    std::vector<SVec> akCenters;
    std::vector<ui32x> auiLeafColors;
    for (i32x k = 0; k < ro.m_iLeafCount; k++)
    {
        SVec kOffset;
        // Retries until the point lies in the unit ball, which spreads the centres evenly. Braces
        // evaluate left to right, so x, y and z take their draws in a fixed order.
        do
            kOffset = {oRandom.fnRange(-1, 1), oRandom.fnRange(-1, 1), oRandom.fnRange(-1, 1)};
        while (fnDot(kOffset, kOffset) > 1.0f);
        akCenters.push_back(kCrownCenter + kOffset * fCrown);
        auiLeafColors.push_back(fnColor(ro.m_a3_fLeafColor, oRandom.fnRange(0.85f, 1.15f)));
    }
    // Applied after the draws, so colours, branches and fronds stay the same with the hook on.
    if (s_bNonFiniteLeaves)
        for (SVec &rk : akCenters)
            rk.x = rk.y = rk.z = std::nanf("");
    for (i32x l = 0; l < ro.m_iLeafLods; l++)
    {
        SModel::SLeafLevel oLevel;
        oLevel.m_iCount = fnLeaves(ro.m_iLeafCount, l);
        // Cards grow with the square root of the thinning, which keeps their total area: 200
        // leaves of half size 0.25 become 50 of 0.5. Zero leaves would divide by 0.
        oLevel.m_fHalfSize = oLevel.m_iCount == 0 ? 0.0f
                                                  : 0.5f * ro.m_fLeafSize * fScale *
                                                        std::sqrt((f32x)ro.m_iLeafCount / (f32x)oLevel.m_iCount);
        for (i32x k = 0; k < oLevel.m_iCount; k++)
        {
            oLevel.m_afCenters.insert(oLevel.m_afCenters.end(), {akCenters[k].x, akCenters[k].y, akCenters[k].z});
            oLevel.m_auiColors.push_back(auiLeafColors[k]);
            oLevel.m_afTexCoords.resize(oLevel.m_afTexCoords.size() + 8);
            // The address is taken after the resize, which may move the array.
            fnSetQuadTexCoords(&oLevel.m_afTexCoords[oLevel.m_afTexCoords.size() - 8], ro.m_a4_fLeafRect);
        }
        // Zeros until GetGeometry fills them for the camera.
        oLevel.m_afCorners.resize(12 * (size_t)oLevel.m_iCount);
        pModel->m_aoLeaves.push_back(std::move(oLevel));
    }

    for (const std::array<f32x, 4> &roRect : ro.m_aoBillboardRects)
    {
        std::array<f32x, 8> oTexCoords;
        fnSetQuadTexCoords(oTexCoords.data(), roRect.data());
        pModel->m_aoBillboardTexCoords.push_back(oTexCoords);
    }

    // The box holds the branches, the fronds and the leaf cards (finite ones).
    f32x *pfBox = pModel->m_a6_fBox;
    // Starts inside out, so the first finite point sets both ends; an axis without any is still
    // reversed afterwards and becomes 0.
    for (i32x i = 0; i < 3; i++)
        pfBox[i] = 1e30f, pfBox[3 + i] = -1e30f;
    auto Grow = [pfBox](const SVec &_rk, f32x _fReach) {
        const f32x a3_f[3] = {_rk.x, _rk.y, _rk.z};
        for (i32x i = 0; i < 3; i++)
            if (std::isfinite(a3_f[i]))
            {
                pfBox[i] = std::min(pfBox[i], a3_f[i] - _fReach);
                pfBox[3 + i] = std::max(pfBox[3 + i], a3_f[i] + _fReach);
            }
    };
    for (const SIndexedData *po : {&roBranches, &roFronds})
        for (size_t v = 0; v + 2 < po->m_afCoords.size(); v += 3)
            Grow({po->m_afCoords[v], po->m_afCoords[v + 1], po->m_afCoords[v + 2]}, 0.0f);
    // A card may turn any way towards the camera, so its reach is the distance to a corner, half
    // size times the square root of 2.
    if (!pModel->m_aoLeaves.empty())
        for (i32x k = 0; k < pModel->m_aoLeaves[0].m_iCount; k++)
            Grow(akCenters[k], pModel->m_aoLeaves[0].m_fHalfSize * 1.4142135f);
    for (i32x i = 0; i < 3; i++)
        if (pfBox[i] > pfBox[3 + i])
            pfBox[i] = pfBox[3 + i] = 0.0f;

    fnMaterial(pModel->m_a13_fLeafMaterial, ro.m_a3_fLeafColor);
    fnMaterial(pModel->m_a13_fFrondMaterial, ro.m_a3_fFrondColor);
    m_pModel = std::move(pModel);
    return true;
}

void CSpeedTreeRT::GetBoundingBox(f32x *_pfBox) const
{
    for (i32x i = 0; i < 6; i++)
        _pfBox[i] = m_pModel ? m_pModel->m_a6_fBox[i] : 0.0f;
}

void CSpeedTreeRT::SetLodLimits(f32x _fNear, f32x _fFar)
{
    m_fNear = _fNear;
    m_fFar = _fFar;
}

// The caller owns the result. Limits, level of detail and branch material are copied as they are
// now, the position is not. Without a description of its own, an instance cannot run Compute.
CSpeedTreeRT *CSpeedTreeRT::MakeInstance()
{
    if (!m_pModel)
    {
        fnFail("MakeInstance needs a computed tree");
        return nullptr;
    }
    CSpeedTreeRT *poInstance = new CSpeedTreeRT;
    poInstance->m_pModel = m_pModel;
    poInstance->m_fNear = m_fNear;
    poInstance->m_fFar = m_fFar;
    poInstance->m_fLod = m_fLod;
    memcpy(poInstance->m_a13_fBranchMaterial, m_a13_fBranchMaterial, sizeof(m_a13_fBranchMaterial));
    return poInstance;
}

void CSpeedTreeRT::SetTreePosition(f32x _fX, f32x _fY, f32x _fZ)
{
    m_a3_fPosition[0] = _fX;
    m_a3_fPosition[1] = _fY;
    m_a3_fPosition[2] = _fZ;
}

// Falls from 1 at the near limit to 0 at the far one: limits 100 and 500 and a distance of 200
// give 1 - 100 / 400 = 0.75. Run it again after the camera, position or limits change.
void CSpeedTreeRT::ComputeLodLevel()
{
    f32x fSqr = 0.0f;
    for (i32x i = 0; i < 3; i++)
    {
        f32x f = m_a3_fPosition[i] - s_a3_fCameraPosition[i];
        fSqr += f * f;
    }
    f32x fDistance = std::sqrt(fSqr);
    // Tested first, so the division is reached only with distinct limits. If near is not below
    // far, the near limit alone decides between 1 and 0.
    if (!std::isfinite(fDistance) || fDistance >= m_fFar)
        m_fLod = fDistance <= m_fNear ? 1.0f : 0.0f;
    else if (fDistance <= m_fNear)
        m_fLod = 1.0f;
    else
        m_fLod = 1.0f - (fDistance - m_fNear) / (m_fFar - m_fNear);
    // Catches limits that are not numbers, for which the comparisons above are false.
    if (!std::isfinite(m_fLod))
        m_fLod = 0.0f;
}

f32x CSpeedTreeRT::GetLodLevel() const
{
    return m_fLod;
}

void CSpeedTreeRT::SetLodLevel(f32x _fLod)
{
    m_fLod = std::isfinite(_fLod) ? std::clamp(_fLod, 0.0f, 1.0f) : 0.0f;
}

namespace
{
i32x fnDiscreteLevel(f32x _fLod, i32x _iLevels)
{
    if (_iLevels <= 0 || (_fLod <= 0.0f && s_bDropToBillboard))
        return -1;
    return std::min(_iLevels - 1, (i32x)((1.0f - std::clamp(_fLod, 0.0f, 1.0f)) * (f32x)_iLevels));
}
} // namespace

// A negative argument asks for the tree's own stored level of detail.
i32x CSpeedTreeRT::GetDiscreteBranchLodLevel(f32x _fLod) const
{
    return fnDiscreteLevel(_fLod < 0.0f ? m_fLod : _fLod, GetNumBranchLodLevels());
}

i32x CSpeedTreeRT::GetDiscreteFrondLodLevel(f32x _fLod) const
{
    return fnDiscreteLevel(_fLod < 0.0f ? m_fLod : _fLod, GetNumFrondLodLevels());
}

i32x CSpeedTreeRT::GetNumBranchLodLevels() const
{
    return m_pModel ? (i32x)m_pModel->m_oBranches.m_aoStrips.size() : 0;
}

i32x CSpeedTreeRT::GetNumFrondLodLevels() const
{
    return m_pModel ? (i32x)m_pModel->m_oFronds.m_aoStrips.size() : 0;
}

i32x CSpeedTreeRT::GetNumLeafLodLevels() const
{
    return m_pModel ? (i32x)m_pModel->m_aoLeaves.size() : 0;
}

namespace
{
// Resets first, so a level out of range leaves vertices without a strip. The vertex pointers span
// all levels, and the strip alone selects one. They point into the model and last no longer than
// it.
void fnFillIndexed(CSpeedTreeRT::SGeometry::SIndexed &_rs, const SIndexedData &_ro, i32x _iLevel)
{
    _rs = CSpeedTreeRT::SGeometry::SIndexed();
    _rs.m_iVertexCount = (i32x)_ro.m_auiColors.size();
    if (_rs.m_iVertexCount > 0)
    {
        _rs.m_pCoords = _ro.m_afCoords.data();
        _rs.m_pTexCoords = _ro.m_afTexCoords.data();
        _rs.m_pColors = _ro.m_auiColors.data();
    }
    if (_iLevel >= 0 && _iLevel < (i32x)_ro.m_aoStrips.size())
    {
        _rs.m_iLevel = _iLevel;
        _rs.m_iStripCount = _ro.m_aiLengths[_iLevel] > 0 ? 1 : 0;
        _rs.m_pStripLengths = &_ro.m_aiLengths[_iLevel];
        _rs.m_ppStrips = &_ro.m_apStrips[_iLevel];
    }
    _rs.m_fAlphaTestValue = ALPHA_SHOWN;
}

// The camera's right and up in the tree's frame (z up), for cards facing the camera.
void fnCameraFrame(SVec &_rkRight, SVec &_rkUp)
{
    SVec kDirection = fnUnit({s_a3_fCameraDirection[0], s_a3_fCameraDirection[1], s_a3_fCameraDirection[2]},
                             {0, -1, 0});
    // Looking straight up or down has no cross product with z, so right falls back to x; looking
    // down then makes up {0, 1, 0}. Looking along {0, -1, 0} gives right {-1, 0, 0} and up {0, 0,
    // 1}.
    _rkRight = fnUnit(fnCross(kDirection, {0, 0, 1}), {1, 0, 0});
    _rkUp = fnUnit(fnCross(_rkRight, kDirection), {0, 0, 1});
}
} // namespace

// Fills the parts the mask names and leaves the others alone, except without a model, when the
// whole struct is reset. A level of 0 or more is taken as given, even at level of detail 0; a
// negative one follows m_fLod.
void CSpeedTreeRT::GetGeometry(SGeometry &_rsGeometry, ui32x _uiMask, i16x _sBranchLevel, i16x _sFrondLevel,
                               i16x _sLeafLevel)
{
    if (!m_pModel)
    {
        _rsGeometry = SGeometry();
        return;
    }
    SModel &ro = *m_pModel;
    if (_uiMask & BRANCH_GEOMETRY)
        fnFillIndexed(_rsGeometry.m_sBranches, ro.m_oBranches,
                      _sBranchLevel >= 0 ? _sBranchLevel : GetDiscreteBranchLodLevel());
    if ((_uiMask & BRANCH_GEOMETRY) && s_iBranchLevelWithoutStrips >= 0 &&
        _rsGeometry.m_sBranches.m_iLevel == s_iBranchLevelWithoutStrips)
        _rsGeometry.m_sBranches.m_iStripCount = 0;
    if (_uiMask & FROND_GEOMETRY)
        fnFillIndexed(_rsGeometry.m_sFronds, ro.m_oFronds, _sFrondLevel >= 0 ? _sFrondLevel : GetDiscreteFrondLodLevel());

    if (_uiMask & LEAF_GEOMETRY)
    {
        SGeometry::SLeaves *ps = _rsGeometry.m_asLeaves;
        ps[0] = ps[1] = SGeometry::SLeaves();
        i32x iLevels = (i32x)ro.m_aoLeaves.size();
        i32x a2_iLevel[2] = {-1, -1};
        f32x a2_fAlpha[2] = {ALPHA_HIDDEN, ALPHA_HIDDEN};
        if (_sLeafLevel >= 0)
        {
            if (_sLeafLevel < iLevels)
                a2_iLevel[0] = _sLeafLevel, a2_fAlpha[0] = ALPHA_SHOWN;
        }
        else if (iLevels > 0 && !(m_fLod <= 0.0f && s_bDropToBillboard))
        {
            // Between two levels both are shown, their alpha tests crossing over.
            f32x fPosition = (1.0f - std::clamp(m_fLod, 0.0f, 1.0f)) * (f32x)(iLevels - 1);
            i32x iLow = std::min(iLevels - 1, (i32x)fPosition);
            f32x fFraction = fPosition - (f32x)iLow;
            a2_iLevel[0] = iLow;
            a2_fAlpha[0] = ALPHA_SHOWN + (ALPHA_HIDDEN - ALPHA_SHOWN) * fFraction;
            // Leaves the second slot off when the fade has barely begun or the last level is
            // reached.
            if (fFraction > 1e-4f && iLow + 1 < iLevels)
            {
                a2_iLevel[1] = iLow + 1;
                a2_fAlpha[1] = ALPHA_HIDDEN - (ALPHA_HIDDEN - ALPHA_SHOWN) * fFraction;
            }
        }
        SVec kRight, kUp;
        fnCameraFrame(kRight, kUp);
        for (i32x k = 0; k < 2; k++)
        {
            if (a2_iLevel[k] < 0 || ro.m_aoLeaves[a2_iLevel[k]].m_iCount == 0)
                continue;
            SModel::SLeafLevel &roLevel = ro.m_aoLeaves[a2_iLevel[k]];
            // Offsets from a leaf's centre, in the corner order of fnSetQuadTexCoords. One set
            // serves the whole level, since its cards share the camera's direction.
            const SVec a4_kCorner[4] = {(kRight * -1.0f - kUp) * roLevel.m_fHalfSize, (kRight - kUp) * roLevel.m_fHalfSize,
                                        (kRight + kUp) * roLevel.m_fHalfSize, (kUp - kRight) * roLevel.m_fHalfSize};
            for (i32x l = 0; l < roLevel.m_iCount; l++)
                for (i32x c = 0; c < 4; c++)
                {
                    f32x *pf = &roLevel.m_afCorners[12 * (size_t)l + 3 * (size_t)c];
                    pf[0] = a4_kCorner[c].x;
                    pf[1] = a4_kCorner[c].y;
                    pf[2] = a4_kCorner[c].z;
                }
            ps[k].m_bIsActive = true;
            ps[k].m_iLevel = a2_iLevel[k];
            ps[k].m_fAlphaTestValue = a2_fAlpha[k];
            ps[k].m_iLeafCount = roLevel.m_iCount;
            ps[k].m_pCenters = roLevel.m_afCenters.data();
            ps[k].m_pColors = roLevel.m_auiColors.data();
            ps[k].m_pTexCoords = roLevel.m_afTexCoords.data();
            ps[k].m_pCorners = roLevel.m_afCorners.data();
        }
    }

    if (_uiMask & BILLBOARD_GEOMETRY)
    {
        _rsGeometry.m_pBillboardCoords = nullptr;
        _rsGeometry.m_asBillboards[0] = _rsGeometry.m_asBillboards[1] = SGeometry::SBillboard();
        i32x iImages = (i32x)ro.m_aoBillboardTexCoords.size();
        if (iImages > 0)
        {
            // A card across the tree, facing the camera, standing on the box's floor.
            SVec kRight, kUp;
            fnCameraFrame(kRight, kUp);
            const f32x *pfBox = ro.m_a6_fBox;
            // Half the larger of the box's x and y extents; the card is centred on the trunk at x
            // = y = 0.
            f32x fHalf = 0.5f * std::max(pfBox[3] - pfBox[0], pfBox[4] - pfBox[1]);
            SVec kSide = fnUnit({kRight.x, kRight.y, 0.0f}, {1, 0, 0}) * fHalf;
            const SVec a4_k[4] = {SVec{0, 0, pfBox[2]} - kSide, SVec{0, 0, pfBox[2]} + kSide,
                                  SVec{0, 0, pfBox[5]} + kSide, SVec{0, 0, pfBox[5]} - kSide};
            for (i32x c = 0; c < 4; c++)
            {
                ro.m_a12_fBillboardCorners[3 * c] = a4_k[c].x;
                ro.m_a12_fBillboardCorners[3 * c + 1] = a4_k[c].y;
                ro.m_a12_fBillboardCorners[3 * c + 2] = a4_k[c].z;
            }
            _rsGeometry.m_pBillboardCoords = ro.m_a12_fBillboardCorners;

            // The two images nearest the direction the camera looks at the tree from.
            f32x fView = std::atan2(-s_a3_fCameraDirection[0], s_a3_fCameraDirection[1]);
            f32x fStep = 6.2831853f / (f32x)iImages;
            // atan2 may be negative, so iImages is added before fmod: looking along {1, 0, 0} with
            // 4 images gives -1 + 4 = 3.
            f32x fPosition = std::fmod(fView / fStep + (f32x)iImages, (f32x)iImages);
            if (!std::isfinite(fPosition))
                fPosition = 0.0f;
            i32x iLow = std::min(iImages - 1, (i32x)fPosition);
            f32x fFraction = fPosition - (f32x)iLow;
            // The image after the last is the first: of 4 images, position 3.7 has image 0
            // nearest, image 3 as the other and an offset of 0.3.
            i32x iNear = fFraction <= 0.5f ? iLow : (iLow + 1) % iImages;
            i32x iOther = fFraction <= 0.5f ? (iLow + 1) % iImages : iLow;
            f32x fOff = fFraction <= 0.5f ? fFraction : 1.0f - fFraction; // 0 .. 0.5
            // Billboards show only at level of detail 0, where the other parts stop choosing a
            // level if the drop is on.
            bool bShown = m_fLod <= 0.0f;
            SGeometry::SBillboard *ps = _rsGeometry.m_asBillboards;
            ps[0].m_pTexCoords = ro.m_aoBillboardTexCoords[iNear].data();
            ps[0].m_bIsActive = bShown;
            // An offset of 0.3 gives 135.3 here and 203.7 for the other image. At 0.5 both are
            // 169.5, so swapping the nearest image makes no jump.
            ps[0].m_fAlphaTestValue = bShown ? ALPHA_SHOWN + (ALPHA_HIDDEN - ALPHA_SHOWN) * fOff : ALPHA_HIDDEN;
            ps[1].m_pTexCoords = ro.m_aoBillboardTexCoords[iOther].data();
            // With a single image iOther is that same image, so the second card stays off.
            ps[1].m_bIsActive = bShown && iImages > 1;
            ps[1].m_fAlphaTestValue =
                ps[1].m_bIsActive ? ALPHA_HIDDEN - (ALPHA_HIDDEN - ALPHA_SHOWN) * fOff : ALPHA_HIDDEN;
        }
    }
}
