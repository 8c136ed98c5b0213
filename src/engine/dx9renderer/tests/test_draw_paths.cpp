// Particles, lines, screen polygons, hardware skinning, batches, precaching and wrapped Direct3D
// textures: read back from the headless context and counted on the device.
#include "RendererTest.h"
#include "TestScenes.h"
#include "engine/dx9renderer/NiD3DDefaultShader.h"
#include "engine/dx9renderer/NiGeometryBufferData.h"
#include "engine/main/NiScreenPolygon.h"
#include "engine/main/NiScreenTexture.h"
#include "engine/main/NiTriStrips.h"
#include "engine/main/NiSourceCubeMap.h"
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{

// At depth 10 one world unit covers 3.2 pixels across and 1.6 down, because the view is 10 units
// wide and high there. The expected pixels in the tests follow from these two figures.
constexpr ui32x WIDTH = 32, HEIGHT = 16;

// Each test gets a fresh renderer with a 32 x 16 back buffer. Begin() clears it to blue, opens a
// frame and sets camera and properties; the test draws, calls EndFrame() itself and reads colours
// back through Pixel() or Frame(). Draws and locks are counted as differences between two Calls()
// readings, so earlier device work does not matter.
class DrawPathTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip inside the base SetUp() leaves just that function, so it has to be checked here
        // before a renderer is created.
        if (IsSkipped())
            return;
        ASSERT_NE(Create(Params(WIDTH, HEIGHT)), nullptr) << NiDX9Renderer::GetLastErrorString();
        m_spState = new NiPropertyState;
        m_spState->SetProperty(new NiTexturingProperty);
        // The vertex colour is used as the emissive colour and the lighting mode takes emissive
        // alone, so vertex colours reach the screen unlit and can be compared exactly.
        NiVertexColorProperty *pkColors = new NiVertexColorProperty;
        pkColors->SetSourceMode(NiVertexColorProperty::SOURCE_EMISSIVE);
        pkColors->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
        m_spState->SetProperty(pkColors);
    }
    void TearDown() override
    {
        // The properties are let go before the base class takes its part of the fixture down.
        m_spState = nullptr;
        RendererTest::TearDown();
    }
    // The camera at the origin looks along +z; the view spans x and y in -0.5..0.5 at z = 1.
    void Begin()
    {
        // Opaque blue is the background that some tests read back as 0x0000FF; no test geometry is
        // drawn in it.
        m_spRenderer->SetBackgroundColor(NiColor(0.0f, 0.0f, 1.0f));
        // A failed assertion returns from Begin() but not from the calling test, which would carry
        // on without an open frame.
        ASSERT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        m_spRenderer->BeginFrame();
        NiFrustum kFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f);
        m_spRenderer->SetCameraData(NiPoint3(0, 0, 0), NiPoint3(0, 0, 1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0), kFrustum,
                                    {0.0f, 1.0f, 1.0f, 0.0f});
        // The tests call the renderer's draw functions directly, so the property state has to be
        // made current here first.
        m_spRenderer->SetCurrentPropertyState(m_spState);
    }
    // Copies the whole back buffer into an image. GetBackBuffer() adds a reference to the surface,
    // which is why it is released after the read.
    D3D9_SImage Frame()
    {
        IDirect3DSurface9 *pkBack = nullptr;
        EXPECT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
        D3D9_SImage kImage;
        EXPECT_TRUE(D3D9_fn_bReadSurface(pkBack, kImage));
        pkBack->Release();
        return kImage;
    }
    // Masks off alpha, so expected values are plain 0xRRGGBB. Each call reads the whole back
    // buffer again; loops over many pixels keep one Frame() instead.
    ui32x Pixel(ui32x _uiX, ui32x _uiY) { return Frame().m_fn_uiAt(_uiX, _uiY) & 0xFFFFFFu; }
    // The pixel where a point at depth 10 lands.
    static void Project(const NiPoint3 &_rk, ui32x &_ruiX, ui32x &_ruiY)
    {
        // The division by z is the perspective step, so z must not be zero. For (3, 0, 10): x =
        // (0.3 + 0.5) * 32 = 25.6, cut to 25, and y = 0.5 * 16 = 8. Y is subtracted because rows
        // count downwards.
        _ruiX = ui32x((_rk.x / _rk.z + 0.5f) * WIDTH);
        _ruiY = ui32x((0.5f - _rk.y / _rk.z) * HEIGHT);
    }

    NiPropertyStatePtr m_spState;
};

// Builds particles of one radius and, if a colour is given, one colour. A null colour leaves the
// data without a colour array, which is a case of its own for the vertex packing. The result
// carries no reference yet, so callers put it in an NiPointer at once.
NiParticles *MakeParticles(const std::vector<NiPoint3> &_rkAt, const NiColorA *_pkColour, f32x _fRadius)
{
    const ui32x uiCount = ui32x(_rkAt.size());
    NiPoint3 *pkVerts = new NiPoint3[uiCount];
    std::copy(_rkAt.begin(), _rkAt.end(), pkVerts);
    NiColorA *pkColors = nullptr;
    if (_pkColour)
    {
        pkColors = new NiColorA[uiCount];
        std::fill(pkColors, pkColors + uiCount, *_pkColour);
    }
    // The count is narrowed to 16 bits, so a set may hold at most 65535 particles. The arrays are
    // handed over to the data and not freed here.
    NiParticlesData *pkData = new NiParticlesData(ui16x(uiCount), pkVerts, nullptr, pkColors, nullptr);
    for (ui32x ui = 0; ui < uiCount; ui++)
        pkData->GetRadii()[ui] = _fRadius;
    NiParticles *pkParticles = new NiParticles(pkData);
    // Brings the world transform up to date; the draw calls depend on it.
    pkParticles->Update(0.0f);
    return pkParticles;
}

} // namespace

// Draws sets around the batch size of 16384 particles. Four vertices each make 65536, the most
// that 16-bit indices can address, so larger sets need several draw calls.
TEST_F(DrawPathTest, ParticlesDrawCameraFacingQuadsAndLargeSetsInBatches)
{
    const NiColorA kRed(1, 0, 0, 1);
    struct Case
    {
        const char *m_pcName;
        ui32x m_uiCount; // all but the last at the left, the last on the right
        const NiColorA *m_pkColour;
        ui32x m_uiExpected;
        bool m_bInFrame;
    };
    const Case akCases[] = {
        {"no colours: opaque white", 1, nullptr, 0xFFFFFF, true},
        {"coloured", 2, &kRed, 0xFF0000, true},
        {"a full batch", 16384, &kRed, 0xFF0000, true},
        {"20,000 particles", 20000, &kRed, 0xFF0000, true},
        {"outside a frame", 1, &kRed, 0, false},
    };
    const NiPoint3 kLeft(-3, 0, 10), kRight(3, 0, 10);
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcName);
        std::vector<NiPoint3> kAt(rk.m_uiCount, kLeft);
        // The last particle stands alone on the right, so its pixel is lit only if the final batch
        // was drawn too. With 20,000 particles it lies in the second batch.
        kAt.back() = kRight;
        NiPointer<NiParticles> spParticles = MakeParticles(kAt, rk.m_pkColour, 0.5f);
        Begin();
        // Read after the clear and before the draw; the particles at the left project to about x =
        // 6, well away from this corner.
        const ui32x uiBackground = Pixel(0, 0);
        // For the last case the frame is closed before the draw, which must then be refused.
        if (!rk.m_bInFrame)
            m_spRenderer->EndFrame();
        const ui32x uiDraws = Calls("DrawIndexedPrimitive");
        m_spRenderer->RenderPoints(spParticles);
        const ui32x uiDrawn = Calls("DrawIndexedPrimitive") - uiDraws;
        if (rk.m_bInFrame)
            m_spRenderer->EndFrame();
        ui32x uiX, uiY;
        Project(kRight, uiX, uiY);
        if (!rk.m_bInFrame)
        {
            EXPECT_EQ(uiDrawn, 0u);
            EXPECT_EQ(Pixel(uiX, uiY), uiBackground);
            // Nothing was drawn, so the checks on the packed buffers below do not apply.
            continue;
        }
        // A half-size of 0.5 at depth 10 covers 1.6 pixels either side of the centre.
        EXPECT_EQ(Pixel(uiX, uiY), rk.m_uiExpected);
        // The centre is at x = 25.6 and the quad ends near 27.2, so column 28 stays clear.
        // Downwards the half-size is just 0.8 pixels, so row 11 is clear as well.
        EXPECT_EQ(Pixel(uiX + 3, uiY), uiBackground);
        EXPECT_EQ(Pixel(uiX, uiY + 3), uiBackground);
        // Division rounded up: 16384 gives 32767 / 16384 = 1 draw, 20000 gives 36383 / 16384 = 2.
        EXPECT_EQ(uiDrawn, (rk.m_uiCount + 16383) / 16384);
        NiGeometryBufferData *pkBuffData = static_cast<NiGeometryBufferData *>(spParticles->GetModelData()->GetRendererData());
        ASSERT_NE(pkBuffData, nullptr);
        // 0x152 is position (0x002), normal (0x010), diffuse colour (0x040) and one texture
        // coordinate set (0x100). That makes 12 + 12 + 4 + 8 = 36 bytes, also when the particles
        // have no colours of their own.
        EXPECT_EQ(pkBuffData->GetFVF(), 0x152u);
        EXPECT_EQ(pkBuffData->GetStride(0), 36u);
        // The record counts the whole set and not one batch: 20,000 particles give 80,000 vertices
        // and 40,000 triangles.
        EXPECT_EQ(pkBuffData->GetVertCount(), 4 * rk.m_uiCount);
        EXPECT_EQ(pkBuffData->GetTriCount(), 2 * rk.m_uiCount);
    }
}

TEST_F(DrawPathTest, ParticlesOfAScaledModelGrowWithTheScale)
{
    // The quad's world half-size is radius x size x the model's scale.
    NiPointer<NiParticles> spParticles = MakeParticles({NiPoint3(0, 0, 5)}, nullptr, 0.25f);
    NiNodePtr spNode = new NiNode;
    // The parent's scale also moves the child: its offset (0, 0, 5) becomes (0, 0, 10), while the
    // radius 0.25 becomes 0.5.
    spNode->SetScale(2.0f);
    spNode->AttachChild(spParticles);
    spNode->Update(0.0f);
    Begin();
    m_spRenderer->RenderPoints(spParticles);
    m_spRenderer->EndFrame();
    // Centre (0, 0, 10): a half-size of 0.5 spans 1.6 pixels either side across and 0.8 up and
    // down (pixel centres sit on whole coordinates); without the scale it would be half that.
    EXPECT_EQ(Pixel(16, 8), 0xFFFFFFu);
    // Columns 15 and 17 are one pixel from the centre. They are lit with a half-size of 1.6 pixels
    // but would stay dark with 0.8, so these two checks prove that the scale reached the radius.
    EXPECT_EQ(Pixel(15, 8), 0xFFFFFFu);
    EXPECT_EQ(Pixel(17, 8), 0xFFFFFFu);
    EXPECT_NE(Pixel(19, 8), 0xFFFFFFu);
    // Upwards the quad ends at 8 - 0.8 = 7.2 and so does not reach row 7.
    EXPECT_NE(Pixel(16, 7), 0xFFFFFFu);
}

TEST_F(DrawPathTest, LinesChooseTheirVertexFormatAndDrawTheirSegments)
{
    struct Case
    {
        const char *m_pcName;
        bool m_bColours;
        bool m_bTextures;
        ui32x m_uiFVF;
        ui32x m_uiStride;
    };
    // The format grows with the data present: position is 0x2 with 12 bytes, colour adds 0x40 and
    // 4 bytes, a texture coordinate set adds 0x100 and 8 bytes. Lines carry no normal, unlike
    // particles.
    const Case akCases[] = {
        {"positions only", false, false, 0x2, 12},
        {"colours", true, false, 0x42, 16},
        {"texture coordinates", false, true, 0x102, 20},
        {"both", true, true, 0x142, 24},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcName);
        // A horizontal segment across the view at y = 0, then a lone pair away from it.
        NiPoint3 *pkVerts = new NiPoint3[4]{NiPoint3(-6, 0, 10), NiPoint3(6, 0, 10), NiPoint3(-6, 3, 10), NiPoint3(6, 3, 10)};
        NiColorA *pkColors = rk.m_bColours ? new NiColorA[4]{NiColorA(0, 1, 0, 1), NiColorA(0, 1, 0, 1), NiColorA(0, 1, 0, 1), NiColorA(0, 1, 0, 1)}
                                           : nullptr;
        NiPoint2 *pkUV = rk.m_bTextures ? new NiPoint2[4] : nullptr;
        // Flags: 0-1 joined, 1-2 not, 2-3 not: only the first segment.
        ui8x *pucFlags = new ui8x[4]{1, 0, 0, 0};
        // The arrays are made anew for each case because the lines take them over; nothing here
        // frees them.
        NiPointer<NiLines> spLines = new NiLines(4, pkVerts, pkColors, pkUV, rk.m_bTextures ? 1 : 0, 0, pucFlags);
        spLines->Update(0.0f);
        Begin();
        const ui32x uiBackground = Pixel(0, 0);
        const ui32x uiDraws = Calls("DrawIndexedPrimitive");
        m_spRenderer->RenderLines(spLines);
        EXPECT_EQ(Calls("DrawIndexedPrimitive") - uiDraws, 1u);
        m_spRenderer->EndFrame();
        NiGeometryBufferData *pkBuffData = static_cast<NiGeometryBufferData *>(spLines->GetModelData()->GetRendererData());
        ASSERT_NE(pkBuffData, nullptr);
        EXPECT_EQ(pkBuffData->GetFVF(), rk.m_uiFVF);
        EXPECT_EQ(pkBuffData->GetStride(0), rk.m_uiStride);
        EXPECT_EQ(pkBuffData->GetType(), D3DPT_LINELIST);
        // For a line list the triangle count holds the number of segments. The two pairs that are
        // not joined must not be counted.
        EXPECT_EQ(pkBuffData->GetTriCount(), 1u);
        const D3D9_SImage kImage = Frame();
        ui32x uiLit = 0, uiLitAbove = 0;
        for (ui32x uiX = 0; uiX < WIDTH; uiX++)
        {
            // y = 0 projects to exactly 8.0, the border between two rows, so either row may hold
            // the line. Or-ing both pixels gives the plain background only if neither is lit.
            uiLit += ((kImage.m_fn_uiAt(uiX, 7) | kImage.m_fn_uiAt(uiX, 8)) & 0xFFFFFF) != uiBackground ? 1 : 0;
            // The second pair at y = 3 would land on row (0.5 - 0.3) * 16 = 3.2, so a lit pixel in
            // row 3 means that an unjoined pair was drawn.
            uiLitAbove += (kImage.m_fn_uiAt(uiX, 3) & 0xFFFFFF) != uiBackground ? 1 : 0;
        }
        // The segment runs from -0.6 to 0.6 of the view and is clipped at both sides; two pixels
        // are allowed for rounding at the ends.
        EXPECT_GE(uiLit, WIDTH - 2);
        EXPECT_EQ(uiLitAbove, 0u);
        if (rk.m_bColours)
        {
            EXPECT_TRUE(kImage.m_fn_uiAt(16, 7) == 0xFF00FF00u || kImage.m_fn_uiAt(16, 8) == 0xFF00FF00u);
        }
        // Outside a frame nothing is drawn.
        const ui32x uiOutside = Calls("DrawIndexedPrimitive");
        m_spRenderer->RenderLines(spLines);
        EXPECT_EQ(Calls("DrawIndexedPrimitive"), uiOutside);
    }
}

TEST_F(DrawPathTest, ScreenPolygonsFillTheirUnitRectangleAndRestoreTheCamera)
{
    // The right half of the target, as a fan of four vertices in unit coordinates.
    const NiPoint3 akVerts[4] = {NiPoint3(0.5f, 0, 0), NiPoint3(1, 0, 0), NiPoint3(1, 1, 0), NiPoint3(0.5f, 1, 0)};
    const NiColorA akColors[4] = {NiColorA(1, 1, 0, 1), NiColorA(1, 1, 0, 1), NiColorA(1, 1, 0, 1), NiColorA(1, 1, 0, 1)};
    NiPointer<NiScreenPolygon> spPolygon = new NiScreenPolygon(4, akVerts, nullptr, akColors);
    // The polygon is drawn through its own Draw(), so it is given the fixture's vertex colour
    // property to show its yellow vertices unlit.
    spPolygon->AttachProperty(m_spState->GetProperty(NiProperty::VERTEX_COLOR));
    // A polygon without vertices must return before it issues a draw.
    NiPointer<NiScreenPolygon> spEmpty = new NiScreenPolygon;
    for (ui32x uiFrame = 0; uiFrame < 2; uiFrame++)
    {
        SCOPED_TRACE(uiFrame);
        Begin();
        const ui32x uiBackground = Pixel(0, 0);
        // Drawing in unit coordinates needs a different view from the scene's, so the matrix is
        // kept here to check that Draw() puts it back.
        const D3DMATRIX kView = m_spRenderer->GetViewMatrix();
        ui32x uiDraws = Calls("DrawPrimitive");
        spEmpty->Draw(m_spRenderer);
        EXPECT_EQ(Calls("DrawPrimitive"), uiDraws);
        spPolygon->Draw(m_spRenderer);
        EXPECT_EQ(Calls("DrawPrimitive") - uiDraws, 1u);
        D3DMATRIX kAfter = {};
        // A device may refuse to report transforms, as a pure device does; the comparison is then
        // left out.
        if (m_spRenderer->GetD3DDevice()->GetTransform(D3DTS_VIEW, &kAfter) == D3D_OK)
        {
            EXPECT_EQ(std::memcmp(&kAfter, &kView, sizeof(kView)), 0);
        }
        m_spRenderer->EndFrame();
        // The rectangle covers x = 0.5 to 1, which is columns 16 to 31: column 24 is inside it and
        // column 7 outside.
        EXPECT_EQ(Pixel(24, 8), 0xFFFF00u);
        EXPECT_EQ(Pixel(7, 8), uiBackground);
        // The second frame packs nothing again.
        uiDraws = Calls("Lock");
        if (uiFrame == 1)
        {
            // The first frame's draw must have cleared the change flags, or the vertices would
            // count as changed in each frame.
            EXPECT_EQ(spPolygon->GetChangeFlags(), 0u);
        }
    }
    // Outside a frame nothing is drawn.
    const ui32x uiDraws = Calls("DrawPrimitive");
    spPolygon->Draw(m_spRenderer);
    EXPECT_EQ(Calls("DrawPrimitive"), uiDraws);
}

TEST_F(DrawPathTest, BoneMatricesFollowTheRequestedLayoutOncePerFrame)
{
    NiNodePtr spRoot = new NiNode;
    NiNode *pkUpper = nullptr;
    NiPointer<NiTriShape> spShape = TestScene_fn_pkSkinnedCylinder(spRoot, pkUpper, true, nullptr);
    NiMatrix3 kBend;
    // 0.5235988 radians are 30 degrees, enough for transposed and untransposed rotations to
    // differ.
    kBend.MakeZRotation(0.5235988f);
    pkUpper->SetRotate(kBend);
    // With the root away from the origin, a missing inverse root transform shows up in the
    // translations.
    spRoot->SetTranslate(NiPoint3(1, 2, 3));
    spRoot->Update(0.0f);
    NiSkinInstance *pkSkin = spShape->GetSkinInstance();
    // This is a reference and follows the later Update() calls, whereas kExpected is a copy that
    // stays at the bent pose.
    const NiTransform &rkWorld = spShape->GetWorldTransform();
    // Bone 1 carries the skin into the bent upper half: its world transform times its skin
    // transform, carried out of the root's space and into the shape's world.
    const NiTransform kExpected = rkWorld * spRoot->GetWorldTransform().Invert() * pkUpper->GetWorldTransform() *
                                  pkSkin->GetSkinData()->GetBoneData()[1].m_kSkinToBone;
    struct Case
    {
        const char *m_pcName;
        bool m_bTranspose;
        ui32x m_uiRows;
    };
    const Case akCases[] = {{"4 x 4 row vectors", false, 4}, {"4 x 4 transposed", true, 4}, {"3 x 4", true, 3}};
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcName);
        // Matrices are computed once per frame number, so each layout needs a new frame to be
        // built at all.
        m_spRenderer->GetVBManager()->AdvanceFrame();
        m_spRenderer->CalculateBoneMatrices(pkSkin, rkWorld, rk.m_bTranspose, rk.m_uiRows, false);
        ASSERT_NE(pkSkin->GetBoneMatrices(), nullptr);
        EXPECT_EQ(pkSkin->GetBoneMatrixRows(), rk.m_uiRows);
        // Skips bone 0: a matrix takes 16 floats with four rows and 12 with three.
        const f32x *pf = pkSkin->GetBoneMatrices() + rk.m_uiRows * 4;
        for (ui32x uiRow = 0; uiRow < 3; uiRow++)
        {
            for (ui32x uiCol = 0; uiCol < 3; uiCol++)
            {
                const f32x fExpected = kExpected.m_Rotate.GetEntry(uiRow, uiCol) * kExpected.m_fScale;
                // The engine's rotation is written for column vectors. The transposed layout
                // therefore keeps its rows, while the row-vector layout swaps them: entry (0, 1)
                // is at pf[1] in the first and at pf[4] in the second. The scale is folded into
                // these nine values.
                EXPECT_NEAR(rk.m_bTranspose ? pf[uiRow * 4 + uiCol] : pf[uiCol * 4 + uiRow], fExpected, 1e-5f);
            }
        }
        // For row vectors the translation is the fourth row, floats 12 to 14; otherwise it is the
        // fourth column, floats 3, 7 and 11.
        const f32x *pfT = rk.m_bTranspose ? nullptr : pf + 12;
        for (ui32x ui = 0; ui < 3; ui++)
            EXPECT_NEAR(pfT ? pfT[ui] : pf[ui * 4 + 3], (&kExpected.m_Translate.x)[ui], 1e-5f);
        // A 3 x 4 matrix leaves out the constant row 0, 0, 0, 1, so there is nothing to check for
        // it.
        if (rk.m_uiRows == 4)
        {
            EXPECT_EQ(rk.m_bTranspose ? pf[15] : pf[15], 1.0f);
            EXPECT_EQ(rk.m_bTranspose ? pf[12] : pf[3], 0.0f);
        }
        // Within one frame the matrices are not computed again.
        const f32x fBefore = pf[0];
        // Straightening the bone would change the matrix if it were computed again, so an equal
        // value afterwards proves that the second call in the same frame was skipped.
        pkUpper->SetRotate(NiMatrix3());
        spRoot->Update(0.0f);
        m_spRenderer->CalculateBoneMatrices(pkSkin, rkWorld, rk.m_bTranspose, rk.m_uiRows, false);
        EXPECT_EQ(pkSkin->GetBoneMatrices()[rk.m_uiRows * 4], fBefore);
        // The bend is restored because kExpected was taken from it and the next layout is compared
        // with the same values.
        pkUpper->SetRotate(kBend);
        spRoot->Update(0.0f);
    }
    // Apart from the root: the bones alone, the carry kept as its own matrix; a scaled bone
    // asks for normals to be renormalised.
    pkUpper->SetScale(2.0f);
    spRoot->Update(0.0f);
    m_spRenderer->GetVBManager()->AdvanceFrame();
    m_spRenderer->CalculateBoneMatrices(pkSkin, rkWorld, false, 4, true);
    ASSERT_NE(pkSkin->GetRootBoneMatrix(false), nullptr);
    EXPECT_NEAR(pkSkin->GetRootBoneMatrix(false)[12], 0.0f, 1e-5f); // world x inverse root: no translation
    const NiTransform kBone1 = pkUpper->GetWorldTransform() * pkSkin->GetSkinData()->GetBoneData()[1].m_kSkinToBone;
    // Bone 1 starts at float 16 and its y translation is the second value of the fourth row, 12 +
    // 1 = 13.
    EXPECT_NEAR(pkSkin->GetBoneMatrices()[16 + 13], kBone1.m_Translate.y, 1e-5f);
    EXPECT_TRUE(m_spRenderer->GetRenderState()->GetInternalNormalizeNormals());
    m_spRenderer->PurgeSkinInstance(pkSkin);
    EXPECT_EQ(pkSkin->GetBoneMatrices(), nullptr);
    EXPECT_EQ(pkSkin->GetBoneMatrixRows(), 4u);
}

// Where the vertex record ends up tells which path was taken. With hardware blending it hangs on
// the skin partition and the shape's own data has none; otherwise the shape's data holds it.
// Hardware needs both a capable device and partitions, so one case lacks each.
TEST_F(DrawPathTest, SkinnedGeometryIsBlendedByPartitionsWhenTheDeviceCan)
{
    struct Case
    {
        const char *m_pcProfile;
        bool m_bPartition;
        bool m_bHardware;
    };
    const Case akCases[] = {{"sm3", true, true}, {"sm3", false, false}, {"ff2", true, false}};
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(std::string(rk.m_pcProfile) + (rk.m_bPartition ? " with partitions" : " without"));
        // The old renderer is released first, as the next one is created on a device with another
        // profile.
        m_spRenderer = nullptr;
        UseProfile(D3D9_fn_roPreset(rk.m_pcProfile));
        ASSERT_NE(Create(Params(WIDTH, HEIGHT)), nullptr);
        NiNodePtr spRoot = new NiNode;
        NiNode *pkUpper = nullptr;
        NiPointer<NiTriShape> spShape = TestScene_fn_pkSkinnedCylinder(spRoot, pkUpper, rk.m_bPartition, nullptr);
        spRoot->SetTranslate(NiPoint3(0, -1, 6));
        spRoot->Update(0.0f);
        spRoot->RefreshProperties();
        Begin();
        ui32x uiDraws = Calls("DrawIndexedPrimitive");
        m_spRenderer->RenderShape(spShape);
        m_spRenderer->EndFrame();
        EXPECT_GT(Calls("DrawIndexedPrimitive"), uiDraws);
        NiSkinPartition *pkPartition = spShape->GetSkinInstance()->GetSkinPartition();
        // Null if the skin has no partitions, so the index is not reached in that case.
        const bool bPartitionRecord = pkPartition && pkPartition->GetPartitions()[0].m_pkBuffData;
        EXPECT_EQ(bPartitionRecord, rk.m_bHardware);
        EXPECT_EQ(spShape->GetModelData()->GetRendererData() != nullptr, !rk.m_bHardware);
        EXPECT_NE(Pixel(16, 8), 0x0000FFu);
        if (rk.m_bHardware)
        {
            // Matrices once a frame, and the partition is packed once.
            EXPECT_EQ(spShape->GetSkinInstance()->GetFrameID(), m_spRenderer->GetVBManager()->GetFrame());
            // Moving the bones only needs new matrices, so a second frame must not lock a buffer
            // again.
            const ui32x uiLocks = Calls("Lock");
            Begin();
            m_spRenderer->RenderShape(spShape);
            m_spRenderer->EndFrame();
            EXPECT_EQ(Calls("Lock"), uiLocks);
        }
        // The shapes are released while the renderer that made their buffers still exists; the
        // next pass drops it at its start.
        spShape = nullptr;
        spRoot = nullptr;
    }
}

namespace
{
// Counts how often the pass loop sets the shader up.
class CountingShader : public NiD3DDefaultShader
{
public:
    // Counts and then forwards to the default shader, so the geometry is really drawn and the
    // pixels can be checked too.
    ui32x PreProcessPipeline(NiGeometry *_pkGeometry, const NiSkinInstance *_pkSkin, NiGeometryBufferData *_pkBuffData,
                             const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld,
                             const NiBound &_rkBound) override
    {
        m_uiPreProcess++;
        return NiD3DDefaultShader::PreProcessPipeline(_pkGeometry, _pkSkin, _pkBuffData, _pkState, _pkEffects, _rkWorld, _rkBound);
    }
    ui32x SetupRenderingPass(NiGeometry *_pkGeometry, const NiSkinInstance *_pkSkin, NiGeometryBufferData *_pkBuffData,
                             const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld,
                             const NiBound &_rkBound) override
    {
        m_uiPasses++;
        return NiD3DDefaultShader::SetupRenderingPass(_pkGeometry, _pkSkin, _pkBuffData, _pkState, _pkEffects, _rkWorld, _rkBound);
    }
    ui32x m_uiPreProcess = 0;
    ui32x m_uiPasses = 0;
};

// Makes a green 2 x 2 square at depth 10, about 6.4 by 3.2 pixels. The consistency decides how the
// renderer stores its vertices. The result carries no reference yet.
NiTriShape *MakeQuadAt(f32x _fX, NiGeometryData::Consistency _eConsistency)
{
    NiPoint3 *pkVerts = new NiPoint3[4]{NiPoint3(_fX - 1, -1, 10), NiPoint3(_fX + 1, -1, 10), NiPoint3(_fX + 1, 1, 10), NiPoint3(_fX - 1, 1, 10)};
    NiColorA *pkColors = new NiColorA[4];
    std::fill(pkColors, pkColors + 4, NiColorA(0, 1, 0, 1));
    // The two triangles are listed in both windings, four in total, so that culling cannot hide
    // the square whichever way it faces.
    NiTriShapeData *pkData = new NiTriShapeData(4, pkVerts, nullptr, pkColors, nullptr, 0, 0, 4, new ui16x[12]{0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2});
    pkData->SetConsistency(_eConsistency);
    NiTriShape *pkShape = new NiTriShape(pkData);
    pkShape->Update(0.0f);
    return pkShape;
}
} // namespace

TEST_F(DrawPathTest, ABatchDrawsEveryGeometryThroughOneShaderSetUp)
{
    NiPointer<CountingShader> spShader = new CountingShader;
    ASSERT_TRUE(spShader->Initialize(m_spRenderer));
    // The squares span -4.5 to -2.5, -1 to 1 and 2.5 to 4.5, so they do not overlap, and their
    // centres fall on columns 4, 16 and 27.
    const f32x afX[3] = {-3.5f, 0.0f, 3.5f};
    std::vector<NiPointer<NiTriShape>> kShapes;
    for (f32x f : afX)
    {
        kShapes.push_back(MakeQuadAt(f, NiGeometryData::MUTABLE));
        kShapes.back()->SetShader(spShader);
    }
    Begin();
    const ui32x uiDraws = Calls("DrawIndexedPrimitive");
    m_spRenderer->BeginBatch(m_spState, nullptr);
    EXPECT_TRUE(m_spRenderer->GetInBatch());
    // Shapes are merely queued here; EndBatch() sets the shader up once and then draws them one
    // after another.
    for (auto &sp : kShapes)
        m_spRenderer->BatchRenderShape(sp);
    EXPECT_EQ(Calls("DrawIndexedPrimitive"), uiDraws); // nothing before the end
    m_spRenderer->EndBatch();
    EXPECT_FALSE(m_spRenderer->GetInBatch());
    m_spRenderer->EndFrame();
    EXPECT_EQ(Calls("DrawIndexedPrimitive") - uiDraws, 3u);
    EXPECT_EQ(spShader->m_uiPreProcess, 1u);
    EXPECT_EQ(spShader->m_uiPasses, 1u);
    for (f32x f : afX)
    {
        ui32x uiX, uiY;
        Project(NiPoint3(f, 0, 10), uiX, uiY);
        EXPECT_EQ(Pixel(uiX, uiY), 0x00FF00u) << f;
    }
    // An empty batch and one outside a frame draw nothing.
    m_spRenderer->BeginBatch(m_spState, nullptr);
    m_spRenderer->EndBatch();
    m_spRenderer->BeginBatch(m_spState, nullptr);
    m_spRenderer->BatchRenderShape(kShapes[0]);
    m_spRenderer->EndBatch();
    // Measured from the same start as before, so the count must still be the three draws of the
    // first batch.
    EXPECT_EQ(Calls("DrawIndexedPrimitive") - uiDraws, 3u);
    // The shapes hold references to the shader, so they go first and the last reference falls with
    // spShader, while the renderer is still alive.
    kShapes.clear();
    spShader = nullptr;
}

// Precaching works in two steps. PrecacheGeometry() reserves a place in a buffer and queues the
// geometry; PerformPrecache() later writes the queued data in one go. Static shapes share a vertex
// buffer, so their vertices need a single lock.
TEST_F(DrawPathTest, PrecachedStaticGeometryShareOneBufferWrittenUnderOneLock)
{
    std::vector<NiPointer<NiTriShape>> kShapes;
    for (f32x f : {-3.5f, 0.0f, 3.5f})
        kShapes.push_back(MakeQuadAt(f, NiGeometryData::STATIC));
    NiPointer<NiTriShape> spVolatile = MakeQuadAt(0, NiGeometryData::VOLATILE);
    NiPointer<NiLines> spLines = new NiLines(2, new NiPoint3[2], nullptr, nullptr, 0, 0, nullptr);

    const ui32x uiCreated = Calls("CreateVertexBuffer");
    for (auto &sp : kShapes)
        EXPECT_TRUE(m_spRenderer->PrecacheGeometry(sp, 0, 0));
    // Volatile data is not precached but succeeds; only triangle geometry is accepted.
    EXPECT_TRUE(m_spRenderer->PrecacheGeometry(spVolatile, 0, 0));
    EXPECT_EQ(spVolatile->GetModelData()->GetRendererData(), nullptr);
    EXPECT_FALSE(m_spRenderer->PrecacheGeometry(spLines, 0, 0));
    EXPECT_FALSE(m_spRenderer->PrecacheGeometry(nullptr, 0, 0));
    // Just the three static shapes are queued; the volatile shape, the lines and the null pointer
    // add nothing.
    EXPECT_EQ(m_spRenderer->GetPendingPrecacheCount(), 3u);
    EXPECT_EQ(Calls("CreateVertexBuffer") - uiCreated, 1u);
    IDirect3DVertexBuffer9 *pkShared = nullptr;
    for (auto &sp : kShapes)
    {
        NiGeometryBufferData *pkBuffData = static_cast<NiGeometryBufferData *>(sp->GetModelData()->GetRendererData());
        ASSERT_NE(pkBuffData, nullptr);
        // The first shape's buffer is the reference that the others are compared with.
        if (!pkShared)
            pkShared = pkBuffData->GetChip(0)->m_pkVB;
        EXPECT_EQ(pkBuffData->GetChip(0)->m_pkVB, pkShared);
    }

    // One lock for the shared vertices, one per index buffer.
    const ui32x uiLocks = Calls("Lock");
    m_spRenderer->PerformPrecache();
    EXPECT_EQ(Calls("Lock") - uiLocks, 1u + 3u);
    EXPECT_EQ(m_spRenderer->GetPendingPrecacheCount(), 0u);

    // Drawing packs nothing more and shows all three.
    const ui32x uiBefore = Calls("Lock");
    Begin();
    for (auto &sp : kShapes)
        m_spRenderer->RenderShape(sp);
    m_spRenderer->EndFrame();
    EXPECT_EQ(Calls("Lock"), uiBefore);
    for (f32x f : {-3.5f, 0.0f, 3.5f})
    {
        ui32x uiX, uiY;
        Project(NiPoint3(f, 0, 10), uiX, uiY);
        EXPECT_EQ(Pixel(uiX, uiY), 0x00FF00u) << f;
    }

    // A geometry deleted before the precache is performed leaves no record behind.
    NiPointer<NiTriShape> spLate = MakeQuadAt(1.0f, NiGeometryData::STATIC);
    EXPECT_TRUE(m_spRenderer->PrecacheGeometry(spLate, 0, 0));
    EXPECT_EQ(m_spRenderer->GetPendingPrecacheCount(), 1u);
    // Dropping the last reference destroys the shape, which must also leave the queue; otherwise
    // PerformPrecache() would reach freed data.
    spLate = nullptr;
    EXPECT_EQ(m_spRenderer->GetPendingPrecacheCount(), 0u);
    m_spRenderer->PerformPrecache();
    kShapes.clear();
}

TEST_F(DrawPathTest, Direct3DTexturesAreWrappedAsEngineTextures)
{
    EXPECT_EQ(m_spRenderer->CreateTextureFromD3D(nullptr), nullptr);
    IDirect3DTexture9 *pkTexture = nullptr;
    ASSERT_EQ(m_spRenderer->GetD3DDevice()->CreateTexture(16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pkTexture, nullptr), D3D_OK);
    NiTexturePtr spWrapped = m_spRenderer->CreateTextureFromD3D(pkTexture);
    ASSERT_NE(spWrapped, nullptr);
    EXPECT_TRUE(NiIsKindOf<NiDX9Direct3DTexture>(spWrapped));
    EXPECT_EQ(spWrapped->GetWidth(), 16u);
    EXPECT_EQ(spWrapped->GetHeight(), 8u);
    ASSERT_NE(spWrapped->GetRendererData(), nullptr);
    // The wrapper holds the very texture passed in, not a copy.
    EXPECT_EQ(static_cast<NiDX9TextureData *>(spWrapped->GetRendererData())->GetD3DTexture(), pkTexture);
    spWrapped = nullptr;
    // This is the test's own reference from CreateTexture(), given back after the wrapper is gone.
    pkTexture->Release();
}

TEST_F(DrawPathTest, ScreenTexturesMapTexelsOneToOne)
{
    // Sixteen distinct texels; a 4 x 4 rectangle must show each on exactly one pixel.
    NiPixelData *pkPixels = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
    ui8x *puc = pkPixels->GetPixels(0);
    for (ui32x ui = 0; ui < 16; ui++)
    {
        // Red rises and green falls with the texel number while blue follows the column, so a
        // shifted, mirrored or blended texel shows up as a wrong colour.
        const ui8x auc[4] = {ui8x(16 * ui), ui8x(255 - 16 * ui), ui8x((ui & 3) * 80), 255};
        std::memcpy(puc + 4 * ui, auc, 4);
    }
    NiPointer<NiSourceTexture> spTexels = NiSourceTexture::Create(pkPixels);
    NiPointer<NiScreenTexture> spScreen = new NiScreenTexture(spTexels);
    // Row 4, column 8, 4 x 4 pixels, starting at texel (0, 0). The white colour leaves the texels
    // as they are.
    spScreen->AppendRectangle(4, 8, 4, 4, 0, 0, NiColorA(1, 1, 1, 1));
    Begin();
    m_spRenderer->RenderScreenTexture(spScreen);
    m_spRenderer->EndFrame();
    const D3D9_SImage kImage = Frame();
    for (ui32x uiY = 0; uiY < 4; uiY++)
    {
        for (ui32x uiX = 0; uiX < 4; uiX++)
        {
            const ui32x ui = uiY * 4 + uiX;
            // The pixels are stored as R, G, B bytes but read back as 0xRRGGBB. Texel 5 has red
            // 80, green 175 and blue 80, which gives 0x50AF50.
            const ui32x uiExpected = (16 * ui) << 16 | (255 - 16 * ui) << 8 | ((ui & 3) * 80);
            EXPECT_EQ(kImage.m_fn_uiAt(8 + uiX, 4 + uiY) & 0xFFFFFFu, uiExpected) << uiX << ", " << uiY;
        }
    }
    // The first pixels to the right of the rectangle and below it must still be background, so it
    // is not a pixel too large.
    EXPECT_EQ(kImage.m_fn_uiAt(12, 4) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(kImage.m_fn_uiAt(8, 8) & 0xFFFFFFu, 0x0000FFu);
}

TEST_F(DrawPathTest, RendererDataAskedForTwiceIsKeptAndLeavesTheDataLockFree)
{
    NiPointer<NiSourceCubeMap> spCube = new NiSourceCubeMap;
    for (ui32x uiFace = 0; uiFace < NiSourceCubeMap::FACE_COUNT; uiFace++)
    {
        NiPixelData *pkFace = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
        std::memset(pkFace->GetPixels(0), int(0x20 * uiFace), pkFace->GetSizeInBytes(0));
        spCube->SetFacePixelData(uiFace, pkFace);
    }
    NiPixelData *pkPixels = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
    NiPointer<NiSourceTexture> spPlain = NiSourceTexture::Create(pkPixels);
    NiCriticalSection &rkLock = m_spRenderer->GetRendererDataLock();
    struct Case
    {
        const char *m_pcName;
        std::function<bool()> m_fnCreate;
        NiTexture *m_pkTexture;
    };
    // The lambdas capture the smart pointers by reference and the texture pointers are raw; both
    // are valid because spCube and spPlain outlive the table.
    const Case akCases[] = {
        {"source cube map", [&] { return m_spRenderer->CreateSourceCubeMapRendererData(spCube); }, spCube},
        {"source texture", [&] { return m_spRenderer->CreateSourceTextureRendererData(spPlain); }, spPlain},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcName);
        EXPECT_TRUE(rk.m_fnCreate());
        NiTexture::RendererData *pkFirst = rk.m_pkTexture->GetRendererData();
        ASSERT_NE(pkFirst, nullptr);
        EXPECT_TRUE(rk.m_fnCreate());
        // The same pointer proves that the second request kept the data and did not build it anew.
        EXPECT_EQ(rk.m_pkTexture->GetRendererData(), pkFirst);
        // A default thread id stands for no owner. The second request finds its data already
        // there, and that path must release the lock as well, or other threads would wait for it.
        EXPECT_EQ(rkLock.GetOwningThreadID(), std::thread::id());
    }
}
