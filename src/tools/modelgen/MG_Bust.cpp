// KitSnap's sample: the rider's bust (head, neck, shoulders and torso) as one surface of
// revolution whose texture wraps once round it, the jersey image's top third on the head, and three
// jerseys with their list. KitSnap frames the bust from 0.72 in front of it (-y), z up.
#include "tools/modelgen/MG_Mesh.h"
#include <cmath>

const char *const MG_g_szKitSnapFolder = "KitSnap";

namespace
{
const f32x s_fPi = 3.14159265358979f;

// The profile from the top of the head down: height, half width (x) and half depth (y).
struct SRing
{
    f32x m_fZ, m_fRx, m_fRy;
};
const SRing s_a_oProfile[] = {
    {0.300f, 0.000f, 0.000f}, {0.290f, 0.045f, 0.050f}, {0.265f, 0.075f, 0.082f}, {0.225f, 0.090f, 0.098f},
    {0.180f, 0.092f, 0.100f}, {0.135f, 0.085f, 0.092f}, {0.095f, 0.065f, 0.070f}, {0.070f, 0.048f, 0.050f},
    {0.040f, 0.050f, 0.052f}, {0.015f, 0.120f, 0.075f}, {-0.010f, 0.200f, 0.100f}, {-0.050f, 0.225f, 0.115f},
    {-0.120f, 0.225f, 0.120f}, {-0.250f, 0.205f, 0.115f}, {-0.380f, 0.190f, 0.105f}, {-0.440f, 0.185f, 0.100f},
};
const i32x s_iRings = i32x(sizeof(s_a_oProfile) / sizeof(s_a_oProfile[0]));
const i32x s_iSides = 32;
} // namespace

NiNodePtr MG_fn_spBust()
{
    MG_CMesh oMesh;
    const f32x fTop = s_a_oProfile[0].m_fZ, fBottom = s_a_oProfile[s_iRings - 1].m_fZ;
    // Rows from the bottom up and the angle counter-clockwise about +z keep the faces outwards;
    // u = 0.5 faces the camera, so the jersey's middle is the chest.
    for (i32x r = s_iRings - 1; r >= 0; --r)
    {
        const SRing &roRing = s_a_oProfile[r];
        const SRing &roAbove = s_a_oProfile[r > 0 ? r - 1 : r], &roBelow = s_a_oProfile[r + 1 < s_iRings ? r + 1 : r];
        const f32x fSlope = (roAbove.m_fRx + roAbove.m_fRy - roBelow.m_fRx - roBelow.m_fRy) * 0.5f / (roAbove.m_fZ - roBelow.m_fZ);
        for (i32x k = 0; k <= s_iSides; ++k)
        {
            const f32x fU = f32x(k) / f32x(s_iSides);
            const f32x fAngle = 2.0f * s_fPi * f32x(k % s_iSides) / f32x(s_iSides) + 0.5f * s_fPi;
            const f32x c = std::cos(fAngle), s = std::sin(fAngle);
            oMesh.m_vecPositions.push_back(NiPoint3(roRing.m_fRx * c, roRing.m_fRy * s, roRing.m_fZ));
            oMesh.m_vecNormals.push_back(MG_fn_oUnit(NiPoint3(c, s, r == 0 ? 4.0f : -fSlope)));
            oMesh.m_vecUVs.push_back(NiPoint2(fU, (fTop - roRing.m_fZ) / (fTop - fBottom)));
            oMesh.m_vecWeights.push_back({});
        }
    }
    for (i32x r = 0; r + 1 < s_iRings; ++r)
        for (i32x k = 0; k < s_iSides; ++k)
        {
            const i32x a = r * (s_iSides + 1) + k, b = a + 1, d = a + s_iSides + 1, e = d + 1;
            for (i32x i : {a, b, e, a, e, d})
                oMesh.m_vecIndices.push_back(ui16x(i));
        }
    NiNodePtr spRoot = new NiNode(0);
    spRoot->SetName("Buste");
    spRoot->AttachChild(oMesh.m_fn_poBuildShape("Buste_Mesh", false));
    return spRoot;
}

MG_SImage MG_fn_oJersey(i32x _iKind)
{
    // 256 x 128: KitSnap scales every jersey to 1024 x 512 itself.
    MG_SImage o;
    o.m_iWidth = 256;
    o.m_iHeight = 128;
    o.m_vecPixels.resize(size_t(o.m_iWidth * o.m_iHeight));
    static const ui32x s_a3_a2_uiColours[3][2] = {{0xFFD01E1Eu, 0xFFF5F5F5u}, {0xFF1E46B4u, 0xFFF0C81Eu}, {0xFF1E8C3Cu, 0xFFF5F5F5u}};
    const ui32x uiMain = s_a3_a2_uiColours[_iKind % 3][0], uiSecond = s_a3_a2_uiColours[_iKind % 3][1];
    for (i32x y = 0; y < o.m_iHeight; ++y)
        for (i32x x = 0; x < o.m_iWidth; ++x)
        {
            ui32x uiPixel = uiMain;
            // The head and neck take the top third: skin, with a helmet above the forehead. The self-lit
            // bust draws about half as bright again, so the skin is dark here.
            if (y < 16)
                uiPixel = 0xFF2A2A2Au;
            else if (y < 44)
                uiPixel = 0xFF9E7A64u;
            else if (_iKind % 3 == 0)
                uiPixel = (x / 16) % 2 ? uiSecond : uiMain; // stripes
            else if (_iKind % 3 == 1)
                uiPixel = ((y - 44) / 14) % 2 ? uiSecond : uiMain; // hoops
            else if (y >= 62 && y < 74)
                uiPixel = uiSecond; // a chest band
            o.m_vecPixels[size_t(y * o.m_iWidth + x)] = uiPixel;
        }
    return o;
}
