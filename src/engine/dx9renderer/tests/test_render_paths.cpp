// Render paths: triangle shapes drawn through their shader's passes inside a frame only, read
// back from the headless context and counted on the device.
#include "RendererTest.h"
#include "engine/dx9renderer/NiGeometryBufferData.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiScreenTexture.h"
#include "engine/main/NiSourceTexture.h"
#include <cstring>
#include "engine/main/NiSkinInstance.h"
#include "engine/main/NiProperty.h"

namespace
{

// Two windings of one large triangle in front of the camera, so culling never hides it.
NiTriShape *MakeCovering(NiGeometryData::Consistency _eConsistency)
{
    // Begin's camera looks along +z with slopes of 0.5, so at z = 5 it sees x and y from -2.5 to
    // 2.5. At y = 2.5 the triangle still reaches 3.75 to each side of the axis, so it fills the
    // view and the centre pixel cannot miss it.
    NiPoint3 *pkVerts = new NiPoint3[3]{NiPoint3(-10, -10, 5), NiPoint3(10, -10, 5), NiPoint3(0, 10, 5)};
    NiColorA *pkColors = new NiColorA[3]{NiColorA(1, 0, 0, 1), NiColorA(1, 0, 0, 1), NiColorA(1, 0, 0, 1)};
    // Indices 0, 1, 2 and 0, 2, 1 make two triangles over the same three vertices. The arrays are
    // handed over to the data object and not deleted here.
    NiTriShapeData *pkData = new NiTriShapeData(3, pkVerts, nullptr, pkColors, nullptr, 0, 0, 2, new ui16x[6]{0, 1, 2, 0, 2, 1});
    pkData->SetConsistency(_eConsistency);
    return new NiTriShape(pkData);
}

// Fixture with a 32 by 16 renderer and one property state. A test calls Begin, draws, closes the
// frame itself with EndFrame and reads the result back with Pixel.
class RenderPathTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip raised in the base SetUp leaves only that function, so without this check the
        // renderer would still be created for a skipped test.
        if (IsSkipped())
            return;
        // Pixel's row width of 32 and CentrePixel's (16, 8) depend on this size; change them
        // together.
        ASSERT_NE(Create(Params(32, 16)), nullptr) << NiDX9Renderer::GetLastErrorString();
        m_spState = new NiPropertyState;
        m_spState->SetProperty(new NiTexturingProperty);
    }
    void TearDown() override
    {
        // The property state is let go before the base fixture tears down.
        m_spState = nullptr;
        RendererTest::TearDown();
    }
    // Clears the back buffer, opens a frame and leaves it open. A failed assertion in here ends
    // only this helper, not the test that called it.
    void Begin()
    {
        // Blue reads back as 0x0000FF, so red geometry is told apart from an untouched pixel.
        m_spRenderer->SetBackgroundColor(NiColor(0.0f, 0.0f, 1.0f));
        ASSERT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        m_spRenderer->BeginFrame();
        NiFrustum kFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f);
        m_spRenderer->SetCameraData(NiPoint3(0, 0, 0), NiPoint3(0, 0, 1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0), kFrustum,
                                    {0.0f, 1.0f, 1.0f, 0.0f});
        // Shapes are drawn with this state, and the screen texture test later checks that the same
        // object is current again.
        m_spRenderer->SetCurrentPropertyState(m_spState);
    }
    ui32x CentrePixel() { return Pixel(16, 8); }
    // Copies the whole back buffer and picks one pixel, row by row: (20, 10) is index 10 * 32 + 20
    // = 340. The mask drops the top byte, so results compare as RRGGBB. An image too short for the
    // index gives 0.
    ui32x Pixel(ui32x _uiX, ui32x _uiY)
    {
        IDirect3DSurface9 *pkBack = nullptr;
        EXPECT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
        D3D9_SImage kImage;
        EXPECT_TRUE(D3D9_fn_bReadSurface(pkBack, kImage));
        // GetBackBuffer added a reference to the surface, which has to be given back on each read.
        pkBack->Release();
        return kImage.m_oPixels.size() > _uiY * 32 + _uiX ? kImage.m_oPixels[_uiY * 32 + _uiX] & 0xFFFFFFu : 0u;
    }

    NiPropertyStatePtr m_spState;
};

} // namespace

TEST_F(RenderPathTest, ShapesDrawOnlyInsideAFrameAndOnlyWithVerticesInUse)
{
    struct Case
    {
        const char *m_pcName;
        bool m_bInFrame;
        bool m_bEmpty;
        NiGeometryData::Consistency m_eConsistency;
        // One flag drives three checks: a draw call was made, renderer data was attached and the
        // centre pixel changed.
        bool m_bDrawn;
    };
    const Case akCases[] = {
        {"in frame", true, false, NiGeometryData::MUTABLE, true},
        {"static", true, false, NiGeometryData::STATIC, true},
        {"volatile", true, false, NiGeometryData::VOLATILE, true},
        {"outside a frame", false, false, NiGeometryData::MUTABLE, false},
        {"no vertex in use", true, true, NiGeometryData::MUTABLE, false},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcName);
        // A fresh shape per case starts without renderer data, which the check after the draw
        // relies on.
        NiPointer<NiTriShape> spShape = MakeCovering(rk.m_eConsistency);
        // Room for three vertices and one triangle, but the last two arguments put the counts in
        // use at 0, so there is nothing to draw although the arrays exist.
        if (rk.m_bEmpty)
            spShape = new NiTriShape(new NiTriShapeDynamicData(3, new NiPoint3[3], nullptr, nullptr, nullptr, 0, 0, 1, new ui16x[3]{0, 1, 2}, 0, 0));
        spShape->Update(0.0f);
        Begin();
        // Taken after the clear and before the draw, so it is the colour an undrawn shape must
        // leave behind.
        ui32x uiBackground = CentrePixel();
        // Closing the frame early makes the RenderShape call below fall outside it.
        if (!rk.m_bInFrame)
            m_spRenderer->EndFrame();
        // Call counts add up over the cases, so only the difference from this value matters.
        ui32x uiDraws = Calls("DrawIndexedPrimitive");
        m_spRenderer->RenderShape(spShape);
        EXPECT_EQ(Calls("DrawIndexedPrimitive") > uiDraws, rk.m_bDrawn);
        // Nothing is packed for a shape that is not drawn.
        EXPECT_EQ(spShape->GetModelData()->GetRendererData() != nullptr, rk.m_bDrawn);
        if (rk.m_bInFrame)
            m_spRenderer->EndFrame();
        EXPECT_EQ(CentrePixel() != uiBackground, rk.m_bDrawn);
        if (rk.m_bDrawn)
        {
            // A second frame of unchanged data packs nothing again.
            ui32x uiLocks = Calls("Lock");
            Begin();
            m_spRenderer->RenderShape(spShape);
            m_spRenderer->EndFrame();
            // Volatile shapes go through the second frame too, but their locks are not checked.
            if (rk.m_eConsistency != NiGeometryData::VOLATILE)
            {
                EXPECT_EQ(Calls("Lock"), uiLocks);
            }
        }
        spShape = nullptr;
    }
}

TEST_F(RenderPathTest, SkinnedTransformsLoadOnlyThePartitionsOwnBones)
{
    NiNodePtr spRoot = new NiNode;
    NiPointer<NiNode> aspBones[3];
    NiAVObject *apkBones[3];
    // The components add up to 1, 2 and 3, so the sum x + y + z alone tells which bone a matrix
    // came from.
    const NiPoint3 akAt[3] = {NiPoint3(1, 0, 0), NiPoint3(0, 2, 0), NiPoint3(0, 0, 3)};
    for (ui32x ui = 0; ui < 3; ui++)
    {
        aspBones[ui] = new NiNode;
        aspBones[ui]->SetTranslate(akAt[ui]);
        spRoot->AttachChild(aspBones[ui]);
        // The skin gets bare pointers; aspBones and the root keep the nodes alive.
        apkBones[ui] = aspBones[ui];
    }
    // Works out the world transforms. The root has no translation of its own, so each bone's world
    // position equals its entry in akAt.
    spRoot->Update(0.0f);
    NiSkinInstancePtr spSkin = new NiSkinInstance(new NiSkinData(3, new NiSkinData::BoneData[3], NiTransform(), nullptr), spRoot, apkBones);

    struct Case
    {
        const char *m_pcName;
        std::vector<ui16x> m_kBones;
        // Translation x + y + z expected in world matrices 0..3; -1 keeps the marker.
        f32x m_afExpected[4];
    };
    // A bone's place in the list picks the world matrix: {2, 0} puts bone 2 (sum 3) in matrix 0
    // and bone 0 (sum 1) in matrix 1. Bone 9 does not exist, so its slot is passed over and bone 1
    // still lands in matrix 1.
    const Case akCases[] = {
        {"two bones", {2, 0}, {3, 1, -1, -1}},
        {"one bone", {1}, {2, -1, -1, -1}},
        {"four bones", {0, 1, 2, 1}, {1, 2, 3, 2}},
        {"a bone the skin lacks", {9, 1}, {-1, 2, -1, -1}},
        {"no bones", {}, {-1, -1, -1, -1}},
    };
    IDirect3DDevice9 *pkDevice = m_spRenderer->GetD3DDevice();
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcName);
        D3DMATRIX kMarker = {};
        // No bone has a sum of -1, so a slot still showing it was not written.
        kMarker.m[3][0] = -1.0f;
        for (ui32x ui = 0; ui < 4; ui++)
            pkDevice->SetTransform(D3DTS_WORLDMATRIX(ui), &kMarker);
        // Exactly sized, so reading past the list trips the address checker.
        NiSkinPartition::Partition kPartition;
        kPartition.m_usBones = ui16x(rk.m_kBones.size());
        kPartition.m_pusBones = rk.m_kBones.empty() ? nullptr : new ui16x[rk.m_kBones.size()];
        for (size_t u = 0; u < rk.m_kBones.size(); u++)
            kPartition.m_pusBones[u] = rk.m_kBones[u];
        // Read after the markers are set, so those calls are not counted.
        ui32x uiSets = Calls("SetTransform");
        m_spRenderer->SetSkinnedModelTransforms(spSkin, &kPartition, NiTransform());
        // The model transform, then one matrix per bone the skin has.
        ui32x uiLoaded = 0;
        for (f32x f : rk.m_afExpected)
            uiLoaded += f >= 0 ? 1u : 0u;
        // For {2, 0} this is 1 + 2 = 3 calls; for {9, 1} it is 1 + 1 = 2.
        EXPECT_EQ(Calls("SetTransform") - uiSets, 1 + uiLoaded);
        for (ui32x ui = 0; ui < 4; ui++)
        {
            D3DMATRIX k = {};
            // A pure device keeps its transforms to itself.
            if (pkDevice->GetTransform(D3DTS_WORLDMATRIX(ui), &k) != D3D_OK)
                break;
            if (ui == 0 && rk.m_afExpected[0] < 0)
                continue; // world matrix 0 is the model transform itself
            // Direct3D keeps the translation in the fourth row of the matrix.
            EXPECT_FLOAT_EQ(k.m[3][0] + k.m[3][1] + k.m[3][2], rk.m_afExpected[ui]) << "matrix " << ui;
        }
    }
}

TEST_F(RenderPathTest, ScreenTexturesDrawTheirRectanglesAndLargeSetsInBatches)
{
    NiPixelData *pkPixels = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
    // White texels leave the rectangle's colour as it is, so the red passed in is the red read
    // back.
    std::memset(pkPixels->GetPixels(0), 0xFF, pkPixels->GetSizeInBytes(0));
    NiPointer<NiSourceTexture> spWhite = NiSourceTexture::Create(pkPixels);
    const NiColorA kRed(1, 0, 0, 1);
    struct Case
    {
        const char *m_pcName;
        ui32x m_uiRects; // all but the last cover pixel (0, 0); the last covers (20, 10)
    };
    // 16,384 is the largest count that still fits in one batch; 20,000 needs a second.
    const Case akCases[] = {{"one rectangle", 1}, {"just below a batch", 16384}, {"20,000 rectangles", 20000}};
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcName);
        NiPointer<NiScreenTexture> spScreen = new NiScreenTexture(spWhite);
        for (ui32x ui = 0; ui + 1 < rk.m_uiRects; ui++)
            spScreen->AppendRectangle(0, 0, 1, 1, 0, 0, kRed);
        // The row comes first: 10 down and 20 across is pixel (20, 10). Being appended last, this
        // rectangle sits in the final batch, so its pixel shows that the final batch was drawn.
        spScreen->AppendRectangle(10, 20, 1, 1, 0, 0, kRed);
        Begin();
        ui32x uiBackground = Pixel(20, 10);
        ui32x uiDraws = Calls("DrawIndexedPrimitive");
        m_spRenderer->RenderScreenTexture(spScreen);
        ui32x uiDrawn = Calls("DrawIndexedPrimitive") - uiDraws;
        m_spRenderer->EndFrame();
        EXPECT_NE(uiBackground, 0xFF0000u);
        EXPECT_EQ(Pixel(20, 10), 0xFF0000u);
        // The neighbours to the right and below must keep the background, which pins the rectangle
        // to exactly one pixel.
        EXPECT_EQ(Pixel(21, 10), uiBackground);
        EXPECT_EQ(Pixel(20, 11), uiBackground);
        // One draw per 16,384 rectangles and pass.
        ui32x uiBatches = (rk.m_uiRects + 16383) / 16384;
        EXPECT_GE(uiDrawn, uiBatches);
        EXPECT_EQ(uiDrawn % uiBatches, 0u);
        // The current states come back.
        EXPECT_EQ(m_spRenderer->GetCurrentPropertyState(), static_cast<NiPropertyState *>(m_spState));
        // Outside a frame nothing is drawn.
        uiDraws = Calls("DrawIndexedPrimitive");
        m_spRenderer->RenderScreenTexture(spScreen);
        EXPECT_EQ(Calls("DrawIndexedPrimitive"), uiDraws);
        spScreen = nullptr;
    }
}
