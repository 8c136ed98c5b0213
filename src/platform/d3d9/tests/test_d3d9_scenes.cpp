// Two compound scenes compared with reviewed reference pictures (tests/pictures): a lit, fogged,
// textured scene in perspective, and a stack of texture stages, blending, alpha test and bump
// mapping on pretransformed quads. ZV_WRITE_REFERENCES=1 rewrites the references for review.
#include "D3D9_TestSupport.h"
#include <cmath>
#include <filesystem>
#include <vector>

namespace {

// Walks up from the working directory through at most eight folders and returns the first one that
// holds the relative path of the pictures. If none does, the folder next to the source path
// recorded by the compiler is returned without checking that it exists. The result has no trailing
// slash, so s_fn_vCompare adds one before the file name.
std::string s_fn_oPictureDir()
{
    // The build runs tests in its own tree: look upwards for the source folder.
    std::filesystem::path oDir = std::filesystem::current_path();
    for (i32x i = 0; i < 8; ++i) {
        std::filesystem::path oCandidate = oDir / "src/platform/d3d9/tests/pictures";
        if (std::filesystem::is_directory(oCandidate))
            return oCandidate.string();
        // The parent of a root folder is the root itself, so without the equality test the loop
        // would look at the same folder again until its count ran out.
        if (!oDir.has_parent_path() || oDir.parent_path() == oDir)
            break;
        oDir = oDir.parent_path();
    }
    return (std::filesystem::path(__FILE__).parent_path() / "pictures").string();
}

struct SVec { f32x x, y, z; };
SVec s_fn_oSub(SVec a, SVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
SVec s_fn_oCross(SVec a, SVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
f32x s_fn_fDot(SVec a, SVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Divides by the length, so a zero vector gives NaN components. s_fn_oLookAt therefore needs an
// eye that differs from the target and an up vector that is not parallel to the view direction.
SVec s_fn_oNorm(SVec a)
{
    f32x l = std::sqrt(s_fn_fDot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// Left-handed look-at and perspective, row-vector convention.
D3DMATRIX s_fn_oLookAt(SVec _oEye, SVec _oAt, SVec _oUp)
{
    // The axes are built in order: z from eye to target, x across up and z, y from the two. y
    // needs no normalizing because z and x are already perpendicular unit vectors. For eye (0,
    // 2.5, -5) and target (0, 0.5, 0), z is about (0, -0.371, 0.928), x is (1, 0, 0) and y is (0,
    // 0.928, 0.371).
    SVec z = s_fn_oNorm(s_fn_oSub(_oAt, _oEye)), x = s_fn_oNorm(s_fn_oCross(_oUp, z)), y = s_fn_oCross(z, x);
    D3DMATRIX m = {};
    // With row vectors on the left of the matrix, each camera axis has to fill a column, so that
    // the product takes the dot product of a point with that axis. The last row then moves the eye
    // to the origin.
    m.m[0][0] = x.x; m.m[0][1] = y.x; m.m[0][2] = z.x;
    m.m[1][0] = x.y; m.m[1][1] = y.y; m.m[1][2] = z.y;
    m.m[2][0] = x.z; m.m[2][1] = y.z; m.m[2][2] = z.z;
    m.m[3][0] = -s_fn_fDot(x, _oEye); m.m[3][1] = -s_fn_fDot(y, _oEye); m.m[3][2] = -s_fn_fDot(z, _oEye);
    m.m[3][3] = 1.0f;
    return m;
}

// There is no aspect ratio: x and y get the same scale, which suits a square target such as the 64
// by 64 one used here. View depth is copied into w and maps near to 0 and far to 1. With near 1
// and far 20, m[2][2] is 20/19 and m[3][2] is -20/19, so depth 1 gives 0 and depth 20 gives 20/20
// = 1 after the divide.
D3DMATRIX s_fn_oPerspective(f32x _fFov, f32x _fNear, f32x _fFar)
{
    D3DMATRIX m = {};
    f32x s = 1.0f / std::tan(_fFov / 2);
    m.m[0][0] = s;
    m.m[1][1] = s;
    m.m[2][2] = _fFar / (_fFar - _fNear);
    m.m[2][3] = 1.0f;
    m.m[3][2] = -_fNear * _fFar / (_fFar - _fNear);
    return m;
}

// The member order has to match D3DFVF_XYZ, D3DFVF_NORMAL and D3DFVF_TEX1, since the device reads
// the raw bytes by that format with sizeof(SLitTexVertex), 32 bytes, as the stride.
struct SLitTexVertex { f32x x, y, z, nx, ny, nz, u, v; };

// Allows a difference of 3 per channel, and lets one pixel in a hundred exceed it: 40 of the 4096
// pixels in a 64 by 64 picture. EXPECT is used so that the calling test goes on to release its
// textures after a mismatch.
void s_fn_vCompare(const D3D9_SImage &_roImage, const char *_szName)
{
    std::string oReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(_roImage, s_fn_oPictureDir() + "/" + _szName, 3, 0.01f, oReport)) << oReport;
}

} // namespace

TEST_F(D3D9Test, LitFoggedTexturedSceneMatchesItsReference)
{
    m_fn_vCreate(64, 64);
    ui32x aChecker[64];
    // The low bit of row plus column picks the colour. Texel 8 is row 1, column 0, sum 1, so
    // white; texel 9 is row 1, column 1, sum 2, so grey.
    for (ui32x i = 0; i < 64; ++i)
        aChecker[i] = ((i / 8 + i % 8) & 1) ? 0xFFFFFFFF : 0xFF606060;
    IDirect3DTexture9 *poChecker = m_fn_poTexture(8, 8, D3DFMT_X8R8G8B8, aChecker, 32);
    D3DMATRIX oView = s_fn_oLookAt({0, 2.5f, -5}, {0, 0.5f, 0}, {0, 1, 0});
    D3DMATRIX oProjection = s_fn_oPerspective(1.0471976f, 1.0f, 20.0f);
    D3DMATRIX oWorld = Test_fn_oIdentity();
    m_poDevice->SetTransform(D3DTS_VIEW, &oView);
    m_poDevice->SetTransform(D3DTS_PROJECTION, &oProjection);
    m_poDevice->SetTransform(D3DTS_WORLD, &oWorld);
    D3DLIGHT9 oSun = {};
    oSun.Type = D3DLIGHT_DIRECTIONAL;
    oSun.Diffuse = {0.7f, 0.7f, 0.7f, 1};
    oSun.Specular = {1, 1, 1, 1};
    // A light direction says where the light travels, here downwards, so upward-facing surfaces
    // are lit. It need not have unit length.
    oSun.Direction = {-0.5f, -1.0f, 0.5f};
    D3DLIGHT9 oSpot = {};
    oSpot.Type = D3DLIGHT_SPOT;
    oSpot.Diffuse = {0.4f, 0.4f, 1.0f, 1};
    oSpot.Position = {2, 3, -2};
    // The direction is the negated position, which aims the cone exactly at the world origin,
    // where the box stands.
    oSpot.Direction = {-2, -3, 2};
    oSpot.Range = 50;
    // With the other two attenuation factors left at zero, the spot does not fade with distance
    // inside its range. Its edge comes from the angles alone: full strength inside Theta, none
    // outside Phi, both being whole cone angles in radians.
    oSpot.Attenuation0 = 1;
    oSpot.Theta = 0.3f;
    oSpot.Phi = 0.8f;
    oSpot.Falloff = 1;
    m_poDevice->SetLight(0, &oSun);
    m_poDevice->SetLight(1, &oSpot);
    m_poDevice->LightEnable(0, TRUE);
    m_poDevice->LightEnable(1, TRUE);
    m_poDevice->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
    m_poDevice->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    m_poDevice->SetRenderState(D3DRS_FOGENABLE, TRUE);
    // Linear fog keeps (end - distance) / (end - start) of the surface colour. At distance 6 that
    // is (12 - 6) / 8, so three quarters of the surface and one quarter of the fog.
    m_poDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    // Render states are passed as DWORDs, but the device reads this one as the bits of a float. A
    // plain integer 4 would be taken for a number close to zero.
    m_poDevice->SetRenderState(D3DRS_FOGSTART, Test_fn_dwF(4.0f));
    m_poDevice->SetRenderState(D3DRS_FOGEND, Test_fn_dwF(12.0f));
    m_poDevice->SetRenderState(D3DRS_FOGCOLOR, 0xFF8090A0);
    // The background has the same colour as the fog, so ground that is fully fogged runs into it
    // without an edge.
    m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF8090A0, 1.0f, 0);
    ASSERT_EQ(m_poDevice->BeginScene(), D3D_OK);
    m_poDevice->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    // Ground: a textured plane at y = 0, the checker repeating every 2 units.
    D3DMATERIAL9 oGround = {};
    oGround.Diffuse = {0.6f, 0.6f, 0.6f, 1};
    oGround.Ambient = {1, 1, 1, 1};
    m_poDevice->SetMaterial(&oGround);
    m_poDevice->SetTexture(0, poChecker);
    m_poDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    m_poDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    std::vector<SLitTexVertex> oGroundVertices;
    const i32x N = 8;
    // Splits the ground, x from -8 to 8 and z from -4 to 12, into 64 cells of 2 by 2 units, 128
    // triangles in all. Fixed-function lighting is worked out per vertex, so the cell size decides
    // how finely the spot's cone shows on the ground.
    for (i32x j = 0; j < N; ++j)
        for (i32x i = 0; i < N; ++i) {
            f32x x0 = -8 + 16.0f * i / N, x1 = -8 + 16.0f * (i + 1) / N, z0 = -4 + 16.0f * j / N, z1 = -4 + 16.0f * (j + 1) / N;
            // a and b are the far corners, c and d the near ones. The triangles a b c and c b d
            // are both clockwise seen from above, which is the front side under Direct3D's default
            // culling.
            SLitTexVertex a = {x0, 0, z1, 0, 1, 0, x0 / 2, z1 / 2}, b = {x1, 0, z1, 0, 1, 0, x1 / 2, z1 / 2},
                          c = {x0, 0, z0, 0, 1, 0, x0 / 2, z0 / 2}, d = {x1, 0, z0, 0, 1, 0, x1 / 2, z0 / 2};
            for (const SLitTexVertex &v : {a, b, c, c, b, d})
                oGroundVertices.push_back(v);
        }
    ASSERT_EQ(m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (UINT)oGroundVertices.size() / 3, oGroundVertices.data(),
                                          sizeof(SLitTexVertex)), D3D_OK);
    // A box with a specular material, untextured.
    D3DMATERIAL9 oBox = {};
    oBox.Diffuse = {0.9f, 0.3f, 0.2f, 1};
    oBox.Ambient = {0.9f, 0.3f, 0.2f, 1};
    oBox.Specular = {1, 1, 1, 1};
    oBox.Power = 20;
    m_poDevice->SetMaterial(&oBox);
    m_poDevice->SetTexture(0, nullptr);
    // Switched on only after the ground has been drawn, so the highlight belongs to the box.
    // Lights, fog and filters stay as they were set for the ground.
    m_poDevice->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    D3DMATRIX oBoxWorld = Test_fn_oIdentity();
    f32x fAngle = 0.6f;
    // A turn about the y axis for row vectors. The lift of 0.75 equals the half edge h below, so
    // the bottom of the box lies exactly on the ground plane.
    oBoxWorld.m[0][0] = std::cos(fAngle); oBoxWorld.m[0][2] = -std::sin(fAngle);
    oBoxWorld.m[2][0] = std::sin(fAngle); oBoxWorld.m[2][2] = std::cos(fAngle);
    oBoxWorld.m[3][1] = 0.75f;
    m_poDevice->SetTransform(D3DTS_WORLD, &oBoxWorld);
    std::vector<SLitTexVertex> oBoxVertices;
    const f32x h = 0.75f;
    const SVec aNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const SVec &n : aNormals) {
        // Two axes across the face, ordered so the face is clockwise seen from outside.
        SVec u = std::fabs(n.y) > 0.5f ? SVec{1, 0, 0} : SVec{0, 1, 0};
        SVec v = s_fn_oCross(n, u);
        // Goes from the centre to the face along n, then sideways by a and b, all scaled by the
        // half edge. For the top face u is (1, 0, 0) and v is (0, 0, -1), so corner (-1, -1) lies
        // at (-0.75, 0.75, 0.75). Each face has its own corners, which keeps its normal flat.
        auto fn_oCorner = [&](f32x a, f32x b) {
            return SLitTexVertex{h * (n.x + a * u.x + b * v.x), h * (n.y + a * u.y + b * v.y), h * (n.z + a * u.z + b * v.z),
                                 n.x, n.y, n.z, 0, 0};
        };
        SLitTexVertex p00 = fn_oCorner(-1, -1), p10 = fn_oCorner(1, -1), p01 = fn_oCorner(-1, 1), p11 = fn_oCorner(1, 1);
        for (const SLitTexVertex &p : {p00, p10, p01, p01, p10, p11})
            oBoxVertices.push_back(p);
    }
    // With culling off the faces turned away from the camera are drawn too, and it is the depth
    // test that keeps them behind the near ones.
    m_poDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (UINT)oBoxVertices.size() / 3, oBoxVertices.data(),
                                          sizeof(SLitTexVertex)), D3D_OK);
    ASSERT_EQ(m_poDevice->EndScene(), D3D_OK);
    ASSERT_EQ(m_poDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    D3D9_SImage oImage;
    // The picture is taken from what was presented, so this has to follow Present. The next test
    // reads the back buffer instead and never presents.
    ASSERT_TRUE(D3D9_fn_bReadLastPresented(m_poDevice, oImage));
    s_fn_vCompare(oImage, "scene_lit.png");
    poChecker->Release();
}

TEST_F(D3D9Test, StageStackBlendingAlphaTestAndBumpMatchTheirReference)
{
    m_fn_vCreate(64, 64);
    ui32x aChecker[64], aStripes[64], aDisc[256], aEnv[256];
    for (ui32x i = 0; i < 64; ++i) {
        aChecker[i] = ((i / 8 + i % 8) & 1) ? 0xFFFFE040 : 0xFFC02020;
        // Colour is the same in every texel; only alpha changes, 0 in the left four columns and
        // 0xC0, about three quarters, in the right four. The stripes thus appear through blending
        // by alpha alone.
        aStripes[i] = ((i % 8) < 4 ? 0x00000000 : 0xC0000000) | 0x2080FF;
    }
    for (ui32x y = 0; y < 16; ++y)
        for (ui32x x = 0; x < 16; ++x) {
            // The centre lies between texels 7 and 8, which makes the disc symmetric. Alpha falls
            // to 0 at radius 8, and the corners lie about 10.6 away, so the maximum is needed:
            // converting a negative float to an unsigned integer is undefined.
            f32x dx = x - 7.5f, dy = y - 7.5f;
            ui32x a = (ui32x)std::max(0.0f, 255.0f - 255.0f * std::sqrt(dx * dx + dy * dy) / 8.0f);
            aDisc[y * 16 + x] = a << 24 | 0x40FF40;
            aEnv[y * 16 + x] = (((x / 4) + (y / 4)) & 1) ? 0xFF30C0F0 : 0xFF103050;
        }
    ui16x aBump[256];
    for (ui32x y = 0; y < 16; ++y)
        for (ui32x x = 0; x < 16; ++x) {
            // V8U8 holds signed offsets with u in the low byte and v in the high byte. The cast
            // through ui8x stops a negative du from spreading its sign bits over dv. At x = 0, y =
            // 0 du is 0 and dv is 100, which gives 0x6400.
            i8x du = (i8x)(100.0f * std::sin(x * 0.8f)), dv = (i8x)(100.0f * std::cos(y * 0.8f));
            aBump[y * 16 + x] = (ui16x)((ui8x)du | (ui16x)(ui8x)dv << 8);
        }
    IDirect3DTexture9 *poChecker = m_fn_poTexture(8, 8, D3DFMT_A8R8G8B8, aChecker, 32);
    IDirect3DTexture9 *poStripes = m_fn_poTexture(8, 8, D3DFMT_A8R8G8B8, aStripes, 32);
    IDirect3DTexture9 *poDisc = m_fn_poTexture(16, 16, D3DFMT_A8R8G8B8, aDisc, 64);
    IDirect3DTexture9 *poEnv = m_fn_poTexture(16, 16, D3DFMT_X8R8G8B8, aEnv, 64);
    IDirect3DTexture9 *poBump = m_fn_poTexture(16, 16, D3DFMT_V8U8, aBump, 32);
    m_poDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // All quads lie at depth 0.5, so without the depth test the order of drawing alone decides
    // what covers what.
    m_poDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
    ASSERT_EQ(m_poDevice->BeginScene(), D3D_OK);
    // Position with rhw, colour and two coordinate pairs, in the order the FVF below demands.
    // XYZRHW positions are pixels already and pass by all transforms.
    struct SVertex2 { f32x x, y, z, rhw; D3DCOLOR c; f32x u0, v0, u1, v1; };
    m_poDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    // Corners run top left, top right, bottom left, bottom right, the order a two-triangle strip
    // needs, and c follows the same order. Coordinate set 0 runs up to fRepeat and set 1 up to 1.
    // A failing ASSERT leaves only this lambda, not the test.
    auto fn_vQuad = [&](f32x x0, f32x y0, f32x x1, f32x y1, const D3DCOLOR c[4], f32x fRepeat) {
        SVertex2 a[4] = {{x0, y0, 0.5f, 1, c[0], 0, 0, 0, 0}, {x1, y0, 0.5f, 1, c[1], fRepeat, 0, 1, 0},
                         {x0, y1, 0.5f, 1, c[2], 0, fRepeat, 0, 1}, {x1, y1, 0.5f, 1, c[3], fRepeat, fRepeat, 1, 1}};
        ASSERT_EQ(m_poDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, a, sizeof(SVertex2)), D3D_OK);
    };
    // Background: checker times a four-corner gradient, then stripes blended in by their alpha.
    const D3DCOLOR aGradient[4] = {0xFFFF8080, 0xFF80FF80, 0xFF8080FF, 0xFFFFFFFF};
    m_poDevice->SetTexture(0, poChecker);
    m_poDevice->SetTexture(1, poStripes);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_poDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Mixes by the alpha of the stage's own texture: where the stripes have alpha 0 the result of
    // stage 0 stays, where they have 0xC0 about three quarters of the stripe colour replaces it.
    m_poDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
    m_poDevice->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_poDevice->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    m_poDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift makes the quad
    // cover pixels 0 to 63 exactly and lines texels up with pixels.
    fn_vQuad(-0.5f, -0.5f, 63.5f, 63.5f, aGradient, 2.0f);
    // A translucent quad over the middle.
    m_poDevice->SetTexture(0, nullptr);
    m_poDevice->SetTexture(1, nullptr);
    // Stage 1 would otherwise go on mixing into the following quads.
    m_poDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_poDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_poDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    m_poDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_poDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_poDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The top corners are about half opaque, the bottom ones a quarter, and the device
    // interpolates both colour and alpha between them.
    const D3DCOLOR aGlass[4] = {0x802040C0, 0x802040C0, 0x40FFFFFF, 0x40FFFFFF};
    fn_vQuad(15.5f, 8.5f, 47.5f, 30.5f, aGlass, 1.0f);
    m_poDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // An alpha-tested disc.
    m_poDevice->SetTexture(0, poDisc);
    m_poDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_poDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    m_poDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // Texels pass with an alpha above 96, that is within 8 * 159 / 255, about 5 texels of the
    // centre. The quad shows 16 texels over 24 pixels, so the visible radius is about 7.5 pixels.
    m_poDevice->SetRenderState(D3DRS_ALPHAREF, 96);
    const D3DCOLOR aWhite[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    fn_vQuad(3.5f, 3.5f, 27.5f, 27.5f, aWhite, 1.0f);
    m_poDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // Bump mapping: the ripple map moves the coordinates of the environment texture.
    m_poDevice->SetTexture(0, poBump);
    m_poDevice->SetTexture(1, poEnv);
    // Stage 0 yields no colour here; it shifts the coordinates with which stage 1 samples. An
    // offset of 100 counts as 100 / 127, and times 0.25 it moves the lookup by about 0.2, some 3
    // texels of the 16.
    m_poDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    m_poDevice->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, Test_fn_dwF(0.25f));
    m_poDevice->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, Test_fn_dwF(0.25f));
    // Stage 1 was disabled after the background and has to be given an operation again, or the
    // shifted lookup would never be drawn.
    m_poDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_poDevice->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_poDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_poDevice->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    fn_vQuad(31.5f, 35.5f, 59.5f, 59.5f, aWhite, 1.0f);
    ASSERT_EQ(m_poDevice->EndScene(), D3D_OK);
    s_fn_vCompare(m_fn_oBackBuffer(), "scene_stages.png");
    // The device holds a reference to each bound texture, so they are unbound before the test
    // drops its own.
    m_poDevice->SetTexture(0, nullptr);
    m_poDevice->SetTexture(1, nullptr);
    for (IDirect3DTexture9 *po : {poChecker, poStripes, poDisc, poEnv, poBump})
        po->Release();
}

TEST_F(D3D9Test, PictureComparerReportsAndWritesTheDifference)
{
    D3D9_SImage oImage;
    oImage.m_uiWidth = 4;
    oImage.m_uiHeight = 2;
    // Eight pixels make one pixel exactly 0.125 of the picture, the share the checks below turn
    // on.
    oImage.m_oPixels.assign(8, 0xFF102030);
    std::string oPath = (std::filesystem::temp_directory_path() / "zv_d3d9_comparer.png").string();
    ASSERT_TRUE(D3D9_fn_bWritePng(oImage, oPath));
    std::string oReport;
    D3D9_SImage oNear = oImage;
    // Red goes from 0x10 to 0x12. A difference equal to the tolerance of 2 does not count, so the
    // comparison passes even with no pixels allowed to differ.
    oNear.m_oPixels[0] = 0xFF122030;
    EXPECT_TRUE(D3D9_fn_bComparePicture(oNear, oPath, 2, 0.0f, oReport));
    // Blue goes from 0x30 to 0x38, 8 more than the reference and over the tolerance. One pixel in
    // eight is more than the allowed 0.1 but not more than 0.125, which shows that the limit
    // itself still passes.
    oNear.m_oPixels[1] = 0xFF102038;
    EXPECT_FALSE(D3D9_fn_bComparePicture(oNear, oPath, 2, 0.1f, oReport));
    EXPECT_NE(oReport.find("1 pixels differ"), std::string::npos) << oReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(oNear, oPath, 2, 0.125f, oReport)) << "one of eight may differ";
    D3D9_SImage oDiff;
    // The comparer writes its pictures next to the reference. The difference picture marks the
    // failing pixel in pure red, and the actual picture holds the tested colour unchanged.
    ASSERT_TRUE(D3D9_fn_bReadPng(oPath + ".diff.png", oDiff));
    EXPECT_EQ(oDiff.m_fn_uiAt(1, 0), 0xFFFF0000u);
    EXPECT_TRUE(D3D9_fn_bReadPng(oPath + ".actual.png", oDiff));
    EXPECT_EQ(oDiff.m_fn_uiAt(1, 0), 0xFF102038u);
    // Begins like a PNG signature but departs from it at the fifth byte, so a reader that checked
    // only the first four would accept it.
    const ui8x aJunk[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
    EXPECT_FALSE(D3D9_fn_bReadPngMemory(aJunk, sizeof(aJunk), oDiff));
    for (const char *szSuffix : {"", ".diff.png", ".actual.png"})
        std::filesystem::remove(oPath + szSuffix);
}
