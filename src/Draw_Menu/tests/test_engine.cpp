// The menu engine on the recording device: the sprite pool and its free list, kit and
// material tables, quad batches, cursor and video commands, and the setup list.
#include "Draw_Menu/tests/MenuTestTools.h"
#include "Draw_3DGeom/3DCamera.h"
#include "basic2/Basic_BitArray.h"
#include "platform/win/Win.h"
#include "platform/win/Win_Test.h"
#include <cmath>

using namespace menu_test;

namespace
{
struct Engine : EngineFixture
{
    // Compared before and after an action, this shows whether a sprite's memory was really given
    // back or only kept for reuse.
    i32x Allocations() { return m_oEngine.m_fn_poGetMemBlock()->m_fn_iGetAllocationCount(); }
};
} // namespace

// Two things are handed out independently: the object, taken from a stack of released 2D sprites,
// and the pool index, the lowest one free. B had index 1 and is released last, so it returns first
// and now gets index 0.
TEST_F(Engine, ReleasedTwoDSpritesComeBackLastReleasedFirstUnderTheLowestIndex)
{
    Menu_CSprite2D *poA = m_oEngine.m_fn_poNewSprite2D();
    Menu_CSprite2D *poB = m_oEngine.m_fn_poNewSprite2D();
    ASSERT_TRUE(poA && poB);
    EXPECT_EQ(poA->m_fn_iGetPoolIndex(), 0);
    EXPECT_EQ(poB->m_fn_iGetPoolIndex(), 1);
    m_oEngine.m_fn_vReleaseSprite(poA);
    m_oEngine.m_fn_vReleaseSprite(poB);
    EXPECT_EQ(m_oEngine.m_i32NumSprites, 0);
    // The number is the top slot of the stack: two waiting sprites give 1, an empty stack gives
    // -1.
    EXPECT_EQ(m_oEngine.m_iLastFreeSprite, 1);

    m_oDevice.m_fn_vClear();
    Menu_CSprite2D *poFirst = m_oEngine.m_fn_poNewSprite2D();
    EXPECT_EQ(poFirst, poB) << "the sprite released last comes first";
    EXPECT_EQ(poFirst->m_fn_iGetPoolIndex(), 0) << "under the lowest free index";
    EXPECT_EQ(m_oEngine.m_apoSprite[0], poB);
    EXPECT_EQ(Types(), (std::vector<i32x>{DLC_Cmd_SetScreenVertexFormat})) << "its creation list runs again";
    // The command's data is the vertex list inside B itself, so the list that ran belongs to the
    // reused object.
    EXPECT_EQ(Last(DLC_Cmd_SetScreenVertexFormat)->m_p_vData, &poB->m_oVertexList);
    Menu_CSprite2D *poSecond = m_oEngine.m_fn_poNewSprite2D();
    EXPECT_EQ(poSecond, poA);
    EXPECT_EQ(poSecond->m_fn_iGetPoolIndex(), 1);
    EXPECT_EQ(m_oEngine.m_iLastFreeSprite, -1);
    // A slot is set to null when its sprite is taken out, so no stale pointer stays behind in the
    // stack.
    EXPECT_EQ(m_oEngine.m_apoFreeSprite[0], nullptr);

    // Graph and 3D sprites are deleted: nothing waits, their memory goes back.
    i32x iBefore = Allocations();
    Menu_CSprite *a2_po[2] = {m_oEngine.m_fn_poNewSpriteGraph(), m_oEngine.m_fn_poNewSprite3D()};
    // One allocation per sprite, which the release below must bring back to the starting count.
    EXPECT_EQ(Allocations(), iBefore + 2);
    for (Menu_CSprite *po : a2_po)
        m_oEngine.m_fn_vReleaseSprite(po);
    EXPECT_EQ(Allocations(), iBefore);
    EXPECT_EQ(m_oEngine.m_iLastFreeSprite, -1);
    // The two 2D sprites taken out again above are still in use.
    EXPECT_EQ(m_oEngine.m_i32NumSprites, 2);
}

// All kinds share one set of indices, so the 3D sprite fills the gap left by the 2DUT sprite at 1
// and does not go on to 3.
TEST_F(Engine, TheNextSpriteOfAnyKindTakesTheLowestFreeIndex)
{
    Menu_CSprite *a3_po[3] = {m_oEngine.m_fn_poNewSprite2D(), m_oEngine.m_fn_poNewSprite2DUT(), m_oEngine.m_fn_poNewSpriteViewport()};
    for (i32x i = 0; i < 3; ++i)
        EXPECT_EQ(a3_po[i]->m_fn_iGetPoolIndex(), i);
    m_oEngine.m_fn_vReleaseSprite(a3_po[1]);
    // The bit array marks the indices in use; a clear bit is what makes an index free to hand out.
    EXPECT_FALSE(Menu_fn_bGetBit(m_oEngine.m_poSpriteIndex, 1));
    Menu_CSprite *po = m_oEngine.m_fn_poNewSprite3D();
    ASSERT_TRUE(po);
    EXPECT_EQ(po->m_fn_iGetPoolIndex(), 1);
    EXPECT_TRUE(Menu_fn_bGetBit(m_oEngine.m_poSpriteIndex, 1));
    EXPECT_EQ(m_oEngine.m_i32NumSprites, 3);
    // Releasing null is accepted and must not lower the count.
    m_oEngine.m_fn_vReleaseSprite(nullptr);
    EXPECT_EQ(m_oEngine.m_i32NumSprites, 3);
}

// Sixteen is the capacity the fixture gives the engine. The seventeenth request must return null
// and leave the count as it was.
TEST_F(Engine, AFullPoolCreatesNothingAndASpriteGivenBackTwiceWaitsOnce)
{
    std::vector<Menu_CSprite *> o;
    for (i32x i = 0; i < 16; ++i)
        o.push_back(m_oEngine.m_fn_poNewSprite2D());
    EXPECT_EQ(m_oEngine.m_fn_poNewSprite2D(), nullptr);
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("Sprite buffer full"));
    EXPECT_EQ(m_oEngine.m_i32NumSprites, 16);
    m_oEngine.m_fn_vReleaseSprite(o[3]);
    // The second release must change nothing. Were the sprite stacked twice, two later requests
    // would share one object; a top slot of 0 and a count of 15 show that it waits once.
    m_oEngine.m_fn_vReleaseSprite(o[3]);
    EXPECT_EQ(m_oEngine.m_iLastFreeSprite, 0);
    EXPECT_EQ(m_oEngine.m_i32NumSprites, 15);
}

// The rows run on one engine, so each starts from the capacity the row before left. A first
// request for 32 gives 48, a full step of headroom; 48 then fits, 49 grows to 64, and 0 and 33 do
// not shrink it. A request past the limit is cut to MENU_C_iMaxBatchQuads.
TEST(MenuEngineBatches, ReservationGrowsInStepsOfSixteenAndWritesTheQuadPattern)
{
    Menu_CEngine oEngine;
    struct
    {
        ui32x m_uiAsk, m_uiCapacity;
    } a_oCases[] = {{32, 48}, {48, 48}, {49, 64}, {0, 64}, {33, 64}, {70000, MENU_C_iMaxBatchQuads}};
    for (auto &c : a_oCases)
    {
        oEngine.m_fn_vReserveTransformedQuads(c.m_uiAsk);
        EXPECT_EQ(oEngine.m_uiTransformedCapacity, c.m_uiCapacity) << c.m_uiAsk;
        // Each quad takes four vertices and six indices, for two triangles.
        EXPECT_EQ(oEngine.m_oTransformedBatch.m_uiReservedVertices, 4 * c.m_uiCapacity);
        EXPECT_EQ(oEngine.m_oTransformedBatch.m_uiReservedIndices, 6 * c.m_uiCapacity);
    }
    const ui16x *p = oEngine.m_oTransformedBatch.m_lpi16Indices;
    // The first quad, the second, the last of the first reservation, and quad 16383. That one uses
    // vertices 65532 to 65535, the highest number a 16-bit index can hold.
    for (ui32x k : {0u, 1u, 47u, 16383u})
    {
        ui16x b = (ui16x)(4 * k);
        std::vector<ui16x> oQuad(p + 6 * k, p + 6 * k + 6);
        // The two triangles share the edge between the second and third vertex. Quad 1 gives 4, 5,
        // 6 and 5, 7, 6.
        EXPECT_EQ(oQuad, (std::vector<ui16x>{b, (ui16x)(b + 1), (ui16x)(b + 2), (ui16x)(b + 1), (ui16x)(b + 3), (ui16x)(b + 2)})) << k;
    }
    oEngine.m_fn_vReserveUntransformedQuads(4);
    // The untransformed batch counts its own capacity, so the growth above does not show here.
    EXPECT_EQ(oEngine.m_uiUntransformedCapacity, 16u);
}

TEST(MenuEngineLimits, TheProgramsArgumentsAndTheViewportFactors)
{
    struct
    {
        i32x m_iWidth, m_iHeight;
        // The size relative to 1024 x 768: 800 / 1024 and 600 / 768 both give 0.78125. A float
        // holds that value exactly, so the checks below can compare for equality.
        f32x m_fFactor;
    } a_oCases[] = {{1024, 768, 1.0f}, {800, 600, 0.78125f}};
    for (auto &c : a_oCases)
    {
        TestDevice oDevice;
        Menu_CEngine oEngine;
        ASSERT_TRUE(Menu_fn_bInitForProgram(&oEngine, &oDevice, c.m_iWidth, c.m_iHeight));
        EXPECT_EQ(oEngine.m_i32MaxKits, 128);
        // 32 materials for each of the 128 kits; the next test gets 32 from a single kit in the
        // same way.
        EXPECT_EQ(oEngine.m_i32MaxMaterials, 4096);
        EXPECT_EQ(oEngine.m_i32MaxSprites, 65535);
        EXPECT_EQ(oEngine.m_iTextureDepth, 32);
        EXPECT_EQ(oEngine.m_bMultiTexture, 1);
        EXPECT_EQ(oEngine.m_fn_fGetViewportFactorX(), c.m_fFactor);
        EXPECT_EQ(oEngine.m_fn_fGetViewportFactorY(), c.m_fFactor);
        EXPECT_EQ(oEngine.m_uiTransformedCapacity, 48u);
        EXPECT_EQ(oEngine.m_uiUntransformedCapacity, 16u);
        // The device chooses the format numbers. The two requests differ only in their first
        // argument.
        EXPECT_EQ(oEngine.m_uiTransformedVertexFormat, (ui32x)oDevice.m_fn_iGetVertexFormat(1, 0, 1, 0, 1));
        EXPECT_EQ(oEngine.m_uiUntransformedVertexFormat, (ui32x)oDevice.m_fn_iGetVertexFormat(0, 0, 1, 0, 1));
    }
}

// One kit gives room for 32 materials, so the indices run from 0 to 31 and the thirty-third
// creation fails with an assert and no change to the count.
TEST(MenuEngineLimits, SingleMaterialsStopAtTheirCapacityAndTablesCheckWhatIsGivenBack)
{
    AssertCatcher oAsserts;
    TestDevice oDevice;
    Menu_CEngine oEngine;
    DLC_SViewport oViewport;
    ASSERT_TRUE(oEngine.m_fn_bInit(&oDevice, &oViewport, 1, 4, 32, 1.0f, 100.0f, 1));
    std::vector<Menu_CSingleMaterial *> o;
    for (i32x i = 0; i < 32; ++i)
    {
        o.push_back(oEngine.m_fn_poCreateSingle("a.tga", 8, 8, 0, 0, 1, 1, 1));
        ASSERT_TRUE(o.back());
        EXPECT_EQ(o.back()->m_fn_iGetIndex(), i);
    }
    EXPECT_EQ(oEngine.m_fn_poCreateSingle("a.tga", 8, 8, 0, 0, 1, 1, 1), nullptr) << "index 32 is past the capacity";
    EXPECT_TRUE(oAsserts.m_fn_bSaw("bad index"));
    EXPECT_EQ(oEngine.m_i32NumMaterials, 32);
    // This opens a gap at index 5 while 31 others stay in use; the next creation must take it.
    oEngine.m_fn_vReleaseSingle(o[5]);
    EXPECT_EQ(oEngine.m_i32NumMaterials, 31);
    Menu_CSingleMaterial *po = oEngine.m_fn_poCreateSingle("b.tga", 8, 8, 0, 0, 1, 1, 1);
    ASSERT_TRUE(po);
    EXPECT_EQ(po->m_fn_iGetIndex(), 5);
    for (Menu_CSingleMaterial *p : o)
        if (p != o[5])
            oEngine.m_fn_vReleaseSingle(p);
    oEngine.m_fn_vReleaseSingle(po);
    EXPECT_EQ(oEngine.m_i32NumMaterials, 0);
    // A null material is reported by an assert, and the count stays at 0.
    oEngine.m_fn_vReleaseSingle(nullptr);
    EXPECT_TRUE(oAsserts.m_fn_bSaw("null material"));
    oEngine.m_fn_vDeleteKit(nullptr);
    EXPECT_EQ(oEngine.m_i32NumKits, 0);
}

// The engine holds a use on the map whose material is the cursor. Setting a map takes that use and
// sends one command, setting the same one again does nothing, and setting null gives the use back.
TEST_F(Engine, CursorCommandsOnlyForANewMapAndAnAreaPastTheMapKeepsTheRectangle)
{
    Menu_CSingleMaterial *poSingle = m_oEngine.m_fn_poCreateSingle("cursor.tga", 32, 32, 0.25f, 0.0f, 0.5f, 0.5f, 1);
    ASSERT_TRUE(poSingle);
    Menu_CSpriteMap *poMap = poSingle->m_fn_poGetMap();
    m_oDevice.m_fn_vClear();
    m_oEngine.m_fn_vSetMouseMaterial(poMap);
    EXPECT_EQ(Types(), (std::vector<i32x>{DLC_Cmd_SetMouseMaterial}));
    EXPECT_EQ(m_oDevice.m_oCommands[0].m_p_vData, m_oEngine.m_poMouse);
    // The cursor points at the states inside the map and holds no copy of its own, so the map has
    // to outlive its time as the cursor.
    EXPECT_EQ(m_oEngine.m_poMouse->m_poMaterial, &poMap->m_oMaterial);
    EXPECT_EQ(poMap->m_oMaterial.m_iBlendMode, DLC_BLEND_ALPHA);
    EXPECT_EQ(m_oEngine.m_poMouse->m_bEngineUse, 1);
    EXPECT_EQ(poMap->m_fn_iGetUseCount(), 1);

    m_oDevice.m_fn_vClear();
    m_oEngine.m_fn_vSetMouseMaterial(poMap);
    EXPECT_TRUE(Types().empty()) << "the current map: nothing";

    // The area goes into the texture coordinates of the device's unit quad, so the test reads
    // those vertices directly and looks for no command.
    const DLC_SScreenVertex *v = (const DLC_SScreenVertex *)m_oDevice.m_poUnitQuad->m_lpvVertices;
    m_oEngine.m_fn_vSetMouseArea(poMap, 0);
    // Corner 0 carries the left edge of the area and corner 3 its bottom edge.
    EXPECT_EQ(v[0].m_fU, 0.25f);
    EXPECT_EQ(v[3].m_fV, 0.5f);
    // The full rectangle is put back first, so that any write by the next call would show. The map
    // has one area, number 0, which makes 1 the first number past it.
    m_oDevice.m_fn_vSetQuadUV(0.0f, 0.0f, 1.0f, 1.0f);
    m_oEngine.m_fn_vSetMouseArea(poMap, 1);
    EXPECT_EQ(v[0].m_fU, 0.0f) << "an area past the map keeps the rectangle";
    EXPECT_EQ(v[3].m_fU, 1.0f);

    m_oDevice.m_fn_vClear();
    m_oEngine.m_fn_vSetMouseMaterial(nullptr);
    EXPECT_TRUE(Types().empty()) << "null: forgotten without a command";
    EXPECT_EQ(m_oEngine.m_poMouse->m_poMap, nullptr);
    EXPECT_EQ(poMap->m_fn_iGetUseCount(), 0) << "the engine gave its use back";

    m_oEngine.m_fn_vSetMousePosition(12, 34);
    m_oEngine.m_fn_vShowMouse();
    m_oEngine.m_fn_vHideMouse();
    // Setting null recorded nothing, so the list holds just these three calls, which also work
    // without a cursor map.
    EXPECT_EQ(Types(), (std::vector<i32x>{DLC_Cmd_SetMousePosition, DLC_Cmd_ShowMouse, DLC_Cmd_HideMouse}));
    EXPECT_EQ(m_oEngine.m_poMouse->m_iX, 12);
    EXPECT_EQ(m_oEngine.m_poMouse->m_iY, 34);
    // The map belongs to this material, so it is released only after the engine has let go of the
    // map.
    m_oEngine.m_fn_vReleaseSingle(poSingle);
}

TEST_F(Engine, VideoRecordCarriesTheNameAndTheEndedFlagAsTheDeviceWroteIt)
{
    DLC_STextureDesc oTexture;
    // 1023 characters and the terminator fill the 1024-byte name field exactly.
    std::string oName(1023, 'v');
    m_oDevice.m_fn_vClear();
    m_oEngine.m_fn_vInitVideo(&oTexture, oName.c_str());
    EXPECT_EQ(std::string(m_oEngine.m_poVideo->m_a1024_cFileName), oName);
    EXPECT_EQ(m_oEngine.m_poVideo->m_poTexture, &oTexture);
    // Each query sends its command and then returns the flag in the record, so the second one sees
    // what the device wrote in between.
    EXPECT_EQ(m_oEngine.m_fn_bIsVideoEnded(), 0) << "before the device writes it";
    m_oDevice.m_iEnded = 1;
    EXPECT_EQ(m_oEngine.m_fn_bIsVideoEnded(), 1);
    m_oEngine.m_fn_vPlayVideo();
    m_oEngine.m_fn_vStopVideo();
    // A value other than zero, so that the reset by the uninit call can be seen.
    m_oEngine.m_poVideo->m_dTime = 3.0;
    m_oEngine.m_fn_vUninitVideo();
    // The numbers follow the calls above in order: init, the ended query twice, play, stop and
    // uninit.
    EXPECT_EQ(Types(), (std::vector<i32x>{12, 17, 17, 13, 16, 18}));
    // All the commands pass the same record, so the recording holds one address several times and
    // not the contents at each call.
    for (const DLC_SRecordedCommand &c : m_oDevice.m_oCommands)
        EXPECT_EQ(c.m_p_vData, m_oEngine.m_poVideo);
    EXPECT_EQ(m_oEngine.m_poVideo->m_poTexture, nullptr);
    EXPECT_EQ(m_oEngine.m_poVideo->m_dTime, 0.0);

    std::string oLong(1500, 'w');
    m_oEngine.m_fn_vInitVideo(&oTexture, oLong.c_str());
    EXPECT_EQ(strlen(m_oEngine.m_poVideo->m_a1024_cFileName), 1023u) << "a longer name is cut";
    m_oEngine.m_fn_vPlayVideo();
    m_oEngine.m_fn_vUninitVideo();
    m_oDevice.m_fn_vClear();
    m_oEngine.m_fn_vPlayVideo();
    // Playing after the uninit raises the assert but does not hold the command back.
    EXPECT_TRUE(m_oAsserts.m_fn_bSaw("Video not initialized"));
    EXPECT_EQ(Types(), (std::vector<i32x>{13})) << "still reaches the device";
}

// The nodes point at the engine's own viewport, settings and camera matrices, so a value changed
// there reaches the device without building the list again.
TEST_F(Engine, SetupListHasSixNodesInOrder)
{
    DLC_SDisplayCommand *p = m_oEngine.m_fn_poGetSetupList();
    const struct
    {
        i32x m_iType;
        const void *m_pData;
    } a_oNodes[] = {{47, m_oEngine.m_poViewport},
                    {56, m_oEngine.m_piSetupCull},
                    {62, m_oEngine.m_piSetupWord},
                    {36, &m_oEngine.m_poCamera->m_oViewMatrix},
                    {37, &m_oEngine.m_poCamera->m_oProjectionMatrix},
                    {27, nullptr}};
    for (auto &c : a_oNodes)
    {
        // Ends the test if the list is too short, before the null pointer is read. The check after
        // the loop catches a list that is too long.
        ASSERT_TRUE(p);
        EXPECT_EQ(p->m_iType, c.m_iType);
        EXPECT_EQ(p->m_p_vData, c.m_pData) << c.m_iType;
        p = p->m_poNext;
    }
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(*m_oEngine.m_piSetupCull, 4);
    EXPECT_EQ(*m_oEngine.m_piSetupWord, 64);
    EXPECT_EQ(m_oEngine.m_poViewport->m_iWidth, 1024);

    // A list of one node plays the GUI's part. Its 61 must come after the six setup types, so that
    // its drawing finds the viewport and the matrices already set.
    DLC_SDisplayCommand oRoot{DLC_Cmd_SetBlendMode, m_oEngine.m_piSetupWord, nullptr, 0};
    m_oDevice.m_fn_vClear();
    Menu_fn_vRunFrameLists(&m_oEngine, &oRoot);
    EXPECT_EQ(Types(), (std::vector<i32x>{47, 56, 62, 36, 37, 27, 61})) << "the setup list, then the GUI's root node";
}

TEST(MenuEngineCamera, ThePlaneZZeroFillsTheViewportOneUnitPerPixel)
{
    // Both sizes must give one unit per pixel, so the camera has to depend on the viewport and
    // cannot be fixed for 1024 x 768.
    for (auto a2_i : {std::array<i32x, 2>{1024, 768}, std::array<i32x, 2>{800, 600}})
    {
        TestDevice oDevice;
        Menu_CEngine oEngine;
        ASSERT_TRUE(Menu_fn_bInitForProgram(&oEngine, &oDevice, a2_i[0], a2_i[1]));
        f32x W = (f32x)a2_i[0], H = (f32x)a2_i[1];
        const CMatrix &V = oEngine.m_poCamera->m_oViewMatrix, &P = oEngine.m_poCamera->m_oProjectionMatrix;
        // Corners of the plane z = 0 and where they land in pixels (y up in the plane, down on screen).
        const f32x a4x4_f[4][4] = {{0, 0, 0, H}, {W, 0, W, H}, {0, H, 0, 0}, {W, H, W, 0}};
        for (auto &c : a4x4_f)
        {
            // Points are row vectors: component j sums the input k times the matrix element (k,
            // j), first through the view and then through the projection.
            f32x a4_fIn[4] = {c[0], c[1], 0.0f, 1.0f}, a4_fView[4] = {}, a4_fClip[4] = {};
            for (i32x j = 0; j < 4; ++j)
                for (i32x k = 0; k < 4; ++k)
                    a4_fView[j] += a4_fIn[k] * V(k, j);
            for (i32x j = 0; j < 4; ++j)
                for (i32x k = 0; k < 4; ++k)
                    a4_fClip[j] += a4_fView[k] * P(k, j);
            // Dividing by w gives -1 to 1 across the screen, which maps to 0 to W. On the y axis
            // the sign turns round, so 1 lands on pixel row 0 and -1 on row H.
            f32x fX = (a4_fClip[0] / a4_fClip[3] + 1.0f) * 0.5f * W;
            f32x fY = (1.0f - a4_fClip[1] / a4_fClip[3]) * 0.5f * H;
            EXPECT_NEAR(fX, c[2], 0.01f) << W << " " << c[0] << "," << c[1];
            EXPECT_NEAR(fY, c[3], 0.01f) << W << " " << c[0] << "," << c[1];
        }
    }
}

TEST_F(Engine, ScreenPositionsBecomeClientPositionsOfTheWindow)
{
    Win_fn_vReset();
    WNDCLASSEX oClass = {};
    oClass.cbSize = sizeof(oClass);
    oClass.lpfnWndProc = &DefWindowProc;
    oClass.lpszClassName = "Menu Test";
    ASSERT_NE(RegisterClassEx(&oClass), 0);
    // A popup window has no border or caption, so its client area starts at the window's own
    // corner (200, 100). The screen point (250, 130) is then (50, 30) in the client area.
    HWND h = CreateWindowEx(0, "Menu Test", "", WS_POPUP, 200, 100, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    m_oDevice.m_fn_vClear();
    m_oEngine.m_fn_vSetMouseScreenPosition(h, 250, 130);
    EXPECT_EQ(m_oEngine.m_poMouse->m_iX, 50);
    EXPECT_EQ(m_oEngine.m_poMouse->m_iY, 30);
    EXPECT_EQ(Types(), (std::vector<i32x>{DLC_Cmd_SetMousePosition}));
    DestroyWindow(h);
    // Comes after DestroyWindow, because a class cannot be unregistered while a window of it
    // exists.
    UnregisterClass("Menu Test", nullptr);
    Win_fn_vReset();
}
