// The sample forests: the forest description, one tree file per kind in the tree library's own
// text format, and each kind's pictures. The billboard images are drawn from the tree the
// library grows from the file (seed 1, as the forests load it), seen from each side, so the far
// trees look like the near ones.
#include "tools/blocgen/BG_Blocs.h"
#include "basic/Random.h"
#include "platform/speedtree/SpeedTreeRT.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

// Heights and radii in metres, as the blocs are. Names are those of the borders' "tree::" markers.
const BG_STreeKind BG_g_aoTreeKinds[5] = {
    {"oak", "Oak", 5.0f, BG_ECrown_Round, 16.0f, 0.45f, 5.0f, 2, 5, 0, 400, 0.9f, {70, 118, 44}, {70, 118, 44}, {92, 78, 62}},
    {"poplar", "Poplar", 3.0f, BG_ECrown_Column, 22.0f, 0.35f, 3.0f, 2, 6, 0, 360, 0.7f, {96, 140, 58}, {96, 140, 58}, {120, 112, 96}},
    {"birch", "Birch", 3.5f, BG_ECrown_Round, 14.0f, 0.25f, 3.2f, 2, 4, 0, 300, 0.6f, {118, 156, 62}, {118, 156, 62}, {214, 210, 198}},
    {"pine", "Pine", 4.0f, BG_ECrown_Cone, 18.0f, 0.4f, 3.5f, 1, 8, 48, 160, 0.8f, {44, 86, 46}, {52, 92, 44}, {110, 78, 56}},
    {"fir", "Fir", 4.5f, BG_ECrown_Cone, 24.0f, 0.5f, 3.8f, 1, 10, 96, 120, 0.8f, {32, 72, 48}, {36, 78, 50}, {88, 70, 58}},
};
const char *const BG_g_szForestKit = "Temperate";

namespace
{
// Each picture draws from its own generator, like the banks.
enum
{
    s_C_uiSaltForest = 0xB00,
    s_C_uiSaltTrees = 0xC00
};

// The climates of the kit by altitude in metres; above the last one nothing grows.
struct SClimate
{
    i32x m_iMin, m_iMax;
    struct
    {
        const char *m_szTree;
        i32x m_iProportion;
    } m_a3_oTrees[3];
};
const SClimate s_a3_oClimates[3] = {
    {0, 500, {{"oak", 4}, {"poplar", 2}, {"birch", 1}}},
    {500, 1100, {{"oak", 1}, {"birch", 2}, {"pine", 3}}},
    {1100, 1900, {{"pine", 2}, {"fir", 3}, {nullptr, 0}}},
};

// The composite map's rectangles (u0 v0 u1 v1), as the tree file gives them.
const f32x s_a4_fLeafRect[4] = {0.0f, 0.0f, 0.5f, 0.5f};
const f32x s_a4_fFrondRect[4] = {0.5f, 0.0f, 1.0f, 0.5f};
const i32x s_iBillboards = 4;

const ui32x s_C_uiComposite = 128, s_C_uiBark = 64, s_C_uiBillboardWidth = 64;

std::string fn_oFormat(const char *_szFormat, f64x _dA, f64x _dB = 0.0, f64x _dC = 0.0, f64x _dD = 0.0)
{
    char a_cBuffer[160];
    std::snprintf(a_cBuffer, sizeof(a_cBuffer), _szFormat, _dA, _dB, _dC, _dD);
    return a_cBuffer;
}

ui32x fn_uiShade(const i32x *_piRgb, f32x _fShade, i32x _iAlpha = 255)
{
    return BG_fn_uiArgb(i32x(f32x(_piRgb[0]) * _fShade + 0.5f), i32x(f32x(_piRgb[1]) * _fShade + 0.5f),
                        i32x(f32x(_piRgb[2]) * _fShade + 0.5f), _iAlpha);
}

// A sub-rectangle of a picture, in texels.
struct SRect
{
    ui32x m_uiX, m_uiY, m_uiWidth, m_uiHeight;
};
SRect fn_oRect(const BG_SImage &_roImage, const f32x *_pfRect)
{
    const ui32x uiX0 = ui32x(_pfRect[0] * f32x(_roImage.m_uiWidth) + 0.5f);
    const ui32x uiY0 = ui32x(_pfRect[1] * f32x(_roImage.m_uiHeight) + 0.5f);
    const ui32x uiX1 = ui32x(_pfRect[2] * f32x(_roImage.m_uiWidth) + 0.5f);
    const ui32x uiY1 = ui32x(_pfRect[3] * f32x(_roImage.m_uiHeight) + 0.5f);
    return {uiX0, uiY0, uiX1 - uiX0, uiY1 - uiY0};
}

// Leaf cards: a spray of leaves, or of needles for the conifers, on a transparent ground of the
// leaf colour (so filtered edges do not darken).
void fn_vDrawLeafImage(BG_SImage &_roImage, const SRect &_roRect, const BG_STreeKind &_roKind, ui32x _uiSeed)
{
    CRandomUnique oRandom(_uiSeed);
    const f32x fSize = f32x(_roRect.m_uiWidth);
    struct SBlade
    {
        f32x m_fX, m_fY, m_fDx, m_fDy, m_fLength, m_fWidth, m_fShade;
    };
    std::vector<SBlade> vecBlades;
    const bool bNeedles = _roKind.m_iCrown == BG_ECrown_Cone;
    const i32x iBlades = bNeedles ? 28 : 7;
    for (i32x b = 0; b < iBlades; b++)
    {
        const f32x fAngle = oRandom.m_fn_fRandRange(0.0f, 6.2831853f);
        const f32x fLength = bNeedles ? oRandom.m_fn_fRandRange(0.3f, 0.48f) : oRandom.m_fn_fRandRange(0.22f, 0.32f);
        const f32x fWidth = bNeedles ? 0.025f : oRandom.m_fn_fRandRange(0.09f, 0.13f);
        const f32x fShade = oRandom.m_fn_fRandRange(0.8f, 1.15f);
        const f32x fDx = std::cos(fAngle), fDy = std::sin(fAngle);
        const f32x fStart = bNeedles ? 0.0f : oRandom.m_fn_fRandRange(0.05f, 0.2f);
        vecBlades.push_back({0.5f + fDx * fStart, 0.5f + fDy * fStart, fDx, fDy, fLength, fWidth, fShade});
    }
    for (ui32x y = 0; y < _roRect.m_uiHeight; y++)
        for (ui32x x = 0; x < _roRect.m_uiWidth; x++)
        {
            const f32x fU = (f32x(x) + 0.5f) / fSize, fV = (f32x(y) + 0.5f) / fSize;
            ui32x uiTexel = fn_uiShade(_roKind.m_a3_iLeaf, 1.0f, 0);
            for (const SBlade &roBlade : vecBlades)
            {
                // Along and across the blade; a leaf is an ellipse, a needle a thin line.
                const f32x fAlong = (fU - roBlade.m_fX) * roBlade.m_fDx + (fV - roBlade.m_fY) * roBlade.m_fDy;
                const f32x fAcross = -(fU - roBlade.m_fX) * roBlade.m_fDy + (fV - roBlade.m_fY) * roBlade.m_fDx;
                if (fAlong < 0.0f || fAlong > roBlade.m_fLength)
                    continue;
                const f32x fT = 2.0f * fAlong / roBlade.m_fLength - 1.0f;
                const f32x fHalf = bNeedles ? roBlade.m_fWidth : roBlade.m_fWidth * (1.0f - fT * fT);
                if (std::fabs(fAcross) > fHalf)
                    continue;
                // The vein down the middle of a leaf is darker.
                const f32x fVein = !bNeedles && std::fabs(fAcross) < 0.012f ? 0.8f : 1.0f;
                uiTexel = fn_uiShade(_roKind.m_a3_iLeaf, roBlade.m_fShade * fVein);
            }
            _roImage.m_fn_vSet(_roRect.m_uiX + x, _roRect.m_uiY + y, uiTexel);
        }
}

// A frond blade: u across it, v from its root (top) to its tip, needles slanting back from a stem.
void fn_vDrawFrondImage(BG_SImage &_roImage, const SRect &_roRect, const BG_STreeKind &_roKind)
{
    for (ui32x y = 0; y < _roRect.m_uiHeight; y++)
        for (ui32x x = 0; x < _roRect.m_uiWidth; x++)
        {
            const f32x fU = (f32x(x) + 0.5f) / f32x(_roRect.m_uiWidth) - 0.5f;
            const f32x fV = (f32x(y) + 0.5f) / f32x(_roRect.m_uiHeight);
            const f32x fHalf = 0.48f * (1.0f - 0.7f * fV);
            ui32x uiTexel = fn_uiShade(_roKind.m_a3_iFrond, 1.0f, 0);
            if (std::fabs(fU) < 0.035f)
                uiTexel = fn_uiShade(_roKind.m_a3_iBark, 0.9f);
            else if (std::fabs(fU) < fHalf)
            {
                // Needles every eighth of the blade, leaning towards the tip.
                const f32x fPhase = (fV - std::fabs(fU) * 0.6f) * 16.0f;
                const f32x fFraction = fPhase - std::floor(fPhase);
                if (fFraction < 0.45f)
                    uiTexel = fn_uiShade(_roKind.m_a3_iFrond, 0.85f + 0.3f * fFraction);
            }
            _roImage.m_fn_vSet(_roRect.m_uiX + x, _roRect.m_uiY + y, uiTexel);
        }
}

// The tree seen from one side: the camera looks at it horizontally from the angle (anticlockwise
// from -y, seen from above), the picture spanning the library's billboard card: across, half the
// larger of the box's width and depth each side of the trunk; up, the box's height.
void fn_vDrawBillboard(BG_SImage &_roImage, const SRect &_roRect, CSpeedTreeRT &_roTree, const BG_STreeKind &_roKind,
                       f32x _fAngle)
{
    f32x a6_fBox[6];
    _roTree.GetBoundingBox(a6_fBox);
    const f32x fHalf = 0.5f * std::max(a6_fBox[3] - a6_fBox[0], a6_fBox[4] - a6_fBox[1]);
    const f32x fBottom = a6_fBox[2], fTop = a6_fBox[5];
    const f32x fRightX = std::cos(_fAngle), fRightY = std::sin(_fAngle);
    // Towards the viewer, and a sun over the viewer's left shoulder.
    const f32x fTowardX = std::sin(_fAngle), fTowardY = -std::cos(_fAngle);
    const ui32x uiW = _roRect.m_uiWidth, uiH = _roRect.m_uiHeight;
    std::vector<f32x> vecDepth(size_t(uiW) * uiH, std::numeric_limits<f32x>::max());
    const ui32x uiClear = fn_uiShade(_roKind.m_a3_iLeaf, 0.9f, 0);
    for (ui32x y = 0; y < uiH; y++)
        for (ui32x x = 0; x < uiW; x++)
            _roImage.m_fn_vSet(_roRect.m_uiX + x, _roRect.m_uiY + y, uiClear);

    auto fn_vProject = [&](const f32x *_pf, f32x &_rfX, f32x &_rfY, f32x &_rfDepth) {
        _rfX = (_pf[0] * fRightX + _pf[1] * fRightY + fHalf) / (2.0f * fHalf) * f32x(uiW);
        _rfY = (fTop - _pf[2]) / (fTop - fBottom) * f32x(uiH);
        _rfDepth = -(_pf[0] * fTowardX + _pf[1] * fTowardY);
    };
    auto fn_vPlot = [&](i32x _iX, i32x _iY, f32x _fDepth, ui32x _uiTexel) {
        if (_iX < 0 || _iY < 0 || _iX >= i32x(uiW) || _iY >= i32x(uiH))
            return;
        f32x &rfDepth = vecDepth[size_t(_iY) * uiW + ui32x(_iX)];
        if (_fDepth >= rfDepth)
            return;
        rfDepth = _fDepth;
        _roImage.m_fn_vSet(_roRect.m_uiX + ui32x(_iX), _roRect.m_uiY + ui32x(_iY), _uiTexel);
    };
    // A strip's triangles, filled at texel centres.
    auto fn_vStrip = [&](const CSpeedTreeRT::SGeometry::SIndexed &_rs, const i32x *_piRgb) {
        if (_rs.m_iStripCount < 1 || !_rs.m_pStripLengths || !_rs.m_ppStrips)
            return;
        const ui16x *pusStrip = _rs.m_ppStrips[0];
        for (i32x i = 0; i + 2 < _rs.m_pStripLengths[0]; i++)
        {
            f32x a3_fX[3], a3_fY[3], a3_fDepth[3];
            for (i32x k = 0; k < 3; k++)
                fn_vProject(_rs.m_pCoords + 3 * size_t(pusStrip[i + k]), a3_fX[k], a3_fY[k], a3_fDepth[k]);
            const f32x fArea = (a3_fX[1] - a3_fX[0]) * (a3_fY[2] - a3_fY[0]) - (a3_fX[2] - a3_fX[0]) * (a3_fY[1] - a3_fY[0]);
            if (std::fabs(fArea) < 1e-6f)
                continue;
            const i32x iX0 = std::max(0, i32x(std::floor(std::min({a3_fX[0], a3_fX[1], a3_fX[2]}))));
            const i32x iX1 = std::min(i32x(uiW) - 1, i32x(std::ceil(std::max({a3_fX[0], a3_fX[1], a3_fX[2]}))));
            const i32x iY0 = std::max(0, i32x(std::floor(std::min({a3_fY[0], a3_fY[1], a3_fY[2]}))));
            const i32x iY1 = std::min(i32x(uiH) - 1, i32x(std::ceil(std::max({a3_fY[0], a3_fY[1], a3_fY[2]}))));
            for (i32x iY = iY0; iY <= iY1; iY++)
                for (i32x iX = iX0; iX <= iX1; iX++)
                {
                    const f32x fPx = f32x(iX) + 0.5f, fPy = f32x(iY) + 0.5f;
                    f32x a3_fWeight[3];
                    for (i32x k = 0; k < 3; k++)
                    {
                        const i32x a = (k + 1) % 3, b = (k + 2) % 3;
                        a3_fWeight[k] = ((a3_fX[b] - a3_fX[a]) * (fPy - a3_fY[a]) - (fPx - a3_fX[a]) * (a3_fY[b] - a3_fY[a])) / fArea;
                    }
                    if (a3_fWeight[0] < 0.0f || a3_fWeight[1] < 0.0f || a3_fWeight[2] < 0.0f)
                        continue;
                    const f32x fDepth = a3_fWeight[0] * a3_fDepth[0] + a3_fWeight[1] * a3_fDepth[1] + a3_fWeight[2] * a3_fDepth[2];
                    // Lit from the left, shaded towards the right.
                    fn_vPlot(iX, iY, fDepth, fn_uiShade(_piRgb, 1.05f - 0.3f * fPx / f32x(uiW)));
                }
        }
    };

    CSpeedTreeRT::SGeometry sGeometry;
    _roTree.GetGeometry(sGeometry, CSpeedTreeRT::BRANCH_GEOMETRY, 0, -1, -1);
    fn_vStrip(sGeometry.m_sBranches, _roKind.m_a3_iBark);
    _roTree.GetGeometry(sGeometry, CSpeedTreeRT::FROND_GEOMETRY, -1, 0, -1);
    fn_vStrip(sGeometry.m_sFronds, _roKind.m_a3_iFrond);

    // Leaves as discs of the card's size, brighter on the sunny side and at the top.
    _roTree.GetGeometry(sGeometry, CSpeedTreeRT::LEAF_GEOMETRY, -1, -1, 0);
    const CSpeedTreeRT::SGeometry::SLeaves &rsLeaves = sGeometry.m_asLeaves[0];
    const f32x fRadius = 0.5f * _roKind.m_fLeafSize * f32x(uiW) / (2.0f * fHalf);
    for (i32x k = 0; k < rsLeaves.m_iLeafCount && rsLeaves.m_pCenters && rsLeaves.m_pColors; k++)
    {
        f32x fX, fY, fDepth;
        fn_vProject(rsLeaves.m_pCenters + 3 * size_t(k), fX, fY, fDepth);
        const ui32x uiColor = rsLeaves.m_pColors[k]; // red in the low byte
        const i32x a3_iRgb[3] = {i32x(uiColor & 0xFF), i32x((uiColor >> 8) & 0xFF), i32x((uiColor >> 16) & 0xFF)};
        const f32x fShade = 1.1f - 0.35f * fX / f32x(uiW) - 0.15f * fY / f32x(uiH);
        const ui32x uiTexel = fn_uiShade(a3_iRgb, fShade);
        const i32x iReach = i32x(std::ceil(fRadius));
        for (i32x iY = i32x(std::floor(fY)) - iReach; iY <= i32x(fY) + iReach; iY++)
            for (i32x iX = i32x(std::floor(fX)) - iReach; iX <= i32x(fX) + iReach; iX++)
            {
                const f32x fDx = f32x(iX) + 0.5f - fX, fDy = f32x(iY) + 0.5f - fY;
                if (fDx * fDx + fDy * fDy <= fRadius * fRadius + 0.25f)
                    fn_vPlot(iX, iY, fDepth, uiTexel);
            }
    }
}

void fn_vDrawBark(BG_SImage &_roImage, const BG_STreeKind &_roKind, ui32x _uiSeed)
{
    const bool bBirch = _roKind.m_a3_iBark[0] > 180;
    for (ui32x y = 0; y < _roImage.m_uiHeight; y++)
        for (ui32x x = 0; x < _roImage.m_uiWidth; x++)
        {
            const f32x fU = (f32x(x) + 0.5f) / f32x(_roImage.m_uiWidth), fV = (f32x(y) + 0.5f) / f32x(_roImage.m_uiHeight);
            // Furrows running up the trunk, broken by fine grain.
            const f32x fFurrow = BG_fn_fTileFractal(_uiSeed, fU, 0.5f, 8, 2);
            const f32x fGrain = BG_fn_fTileFractal(_uiSeed + 7u, fU, fV, 16, 2);
            f32x fShade = 0.65f + 0.45f * fFurrow + 0.2f * (fGrain - 0.5f);
            // A birch's dark bands across its white bark.
            if (bBirch && BG_fn_fTileNoise(_uiSeed + 13u, 0.5f, fV, 8) > 0.68f && BG_fn_fTileNoise(_uiSeed + 17u, fU, fV, 4) > 0.35f)
                fShade *= 0.35f;
            _roImage.m_fn_vSet(x, y, fn_uiShade(_roKind.m_a3_iBark, fShade));
        }
}
} // namespace

std::string BG_fn_oTreeFile(const BG_STreeKind &_roKind)
{
    std::string oText = std::string("# ") + _roKind.m_szUKName + ": written by blocgen\n";
    oText += fn_oFormat("height %g\ntrunk_radius %g\ncrown_radius %g\n", _roKind.m_fHeight, _roKind.m_fTrunkRadius,
                        _roKind.m_fCrownRadius);
    oText += fn_oFormat("branch_levels %g\nbranch_count %g\nbranch_segments 8\nbranch_lods 3\n", _roKind.m_iBranchLevels,
                        _roKind.m_iBranchCount);
    if (_roKind.m_iFrondCount > 0)
        oText += fn_oFormat("frond_count %g\nfrond_lods 2\n", _roKind.m_iFrondCount);
    oText += fn_oFormat("frond_color %g %g %g\n", _roKind.m_a3_iFrond[0], _roKind.m_a3_iFrond[1], _roKind.m_a3_iFrond[2]);
    oText += fn_oFormat("leaf_count %g\nleaf_size %g\nleaf_lods 3\n", _roKind.m_iLeafCount, _roKind.m_fLeafSize);
    oText += fn_oFormat("leaf_color %g %g %g\n", _roKind.m_a3_iLeaf[0], _roKind.m_a3_iLeaf[1], _roKind.m_a3_iLeaf[2]);
    oText += "# where the pictures lie in the composite map\n";
    oText += fn_oFormat("leaf_rect %g %g %g %g\n", s_a4_fLeafRect[0], s_a4_fLeafRect[1], s_a4_fLeafRect[2], s_a4_fLeafRect[3]);
    oText += fn_oFormat("frond_rect %g %g %g %g\n", s_a4_fFrondRect[0], s_a4_fFrondRect[1], s_a4_fFrondRect[2],
                        s_a4_fFrondRect[3]);
    for (i32x i = 0; i < s_iBillboards; i++)
        oText += fn_oFormat("billboard_rect %g %g %g %g\n", 0.25 * i, 0.5, 0.25 * (i + 1), 1.0);
    return oText;
}

bool BG_fn_bTreePictures(const BG_STreeKind &_roKind, ui32x _uiSeed, BG_SImage &_roComposite, BG_SImage &_roBark,
                         BG_SImage &_roBillboard)
{
    const std::string oFile = BG_fn_oTreeFile(_roKind);
    CSpeedTreeRT oTree;
    if (!oTree.LoadTreeFromText(oFile.data(), oFile.size()) || !oTree.Compute(nullptr, 1, true))
        return false;
    const ui32x uiSeed = _uiSeed ^ s_C_uiSaltTrees ^ ui32x(_roKind.m_szName[0]) << 16 ^ ui32x(_roKind.m_szName[1]) << 24;

    _roComposite = BG_SImage(s_C_uiComposite, s_C_uiComposite);
    fn_vDrawLeafImage(_roComposite, fn_oRect(_roComposite, s_a4_fLeafRect), _roKind, uiSeed);
    fn_vDrawFrondImage(_roComposite, fn_oRect(_roComposite, s_a4_fFrondRect), _roKind);
    for (i32x i = 0; i < s_iBillboards; i++)
    {
        const f32x a4_fRect[4] = {0.25f * f32x(i), 0.5f, 0.25f * f32x(i + 1), 1.0f};
        fn_vDrawBillboard(_roComposite, fn_oRect(_roComposite, a4_fRect), oTree, _roKind,
                          6.2831853f * f32x(i) / f32x(s_iBillboards));
    }
    _roBark = BG_SImage(s_C_uiBark, s_C_uiBark);
    fn_vDrawBark(_roBark, _roKind, uiSeed);
    // The strips repeat one picture along a row of trees: the tree from the front, finer.
    _roBillboard = BG_SImage(s_C_uiBillboardWidth, 2 * s_C_uiBillboardWidth);
    fn_vDrawBillboard(_roBillboard, {0, 0, _roBillboard.m_uiWidth, _roBillboard.m_uiHeight}, oTree, _roKind, 0.0f);
    return true;
}

std::string BG_fn_oForestDescXml(ui32x _uiSeed)
{
    CRandomUnique oRandom(_uiSeed ^ s_C_uiSaltForest);
    std::string oText = std::string("<Forests DefaultKit=\"") + BG_g_szForestKit + "\">\n\t<Trees>\n";
    for (const BG_STreeKind &roKind : BG_g_aoTreeKinds)
    {
        oText += std::string("\t\t<Tree Name=\"") + roKind.m_szName + "\" UKName=\"" + roKind.m_szUKName + "\"";
        oText += fn_oFormat(" Radius=\"%.1f\"", roKind.m_fRadius);
        for (i32x s = 1; s <= 3; s++)
        {
            const i32x iSeed = oRandom.m_fn_iRandRange(1, 9999);
            oText += fn_oFormat(" Seed%g=\"%g\"", s, iSeed);
        }
        oText += "/>\n";
    }
    oText += "\t</Trees>\n\t<Kits>\n";
    oText += std::string("\t\t<Kit Name=\"") + BG_g_szForestKit + "\" Density=\"40\">\n";
    oText += std::string("\t\t\t<KitCity Name=\"") + BG_g_szKit + "\"/>\n";
    for (const SClimate &roClimate : s_a3_oClimates)
    {
        oText += fn_oFormat("\t\t\t<KitClimat AltitudeMin=\"%g\" AltitudeMax=\"%g\">\n", roClimate.m_iMin, roClimate.m_iMax);
        for (const auto &roTree : roClimate.m_a3_oTrees)
            if (roTree.m_szTree)
                oText += std::string("\t\t\t\t<Tree Name=\"") + roTree.m_szTree + "\"" +
                         fn_oFormat(" Proportion=\"%g\"/>\n", roTree.m_iProportion);
        oText += "\t\t\t</KitClimat>\n";
    }
    oText += "\t\t</Kit>\n\t</Kits>\n</Forests>\n";
    return oText;
}
